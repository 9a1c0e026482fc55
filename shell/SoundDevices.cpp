#include "shell/SoundDevices.h"

#include "base/Strings.h"
#include "shell/Alert.h"

namespace {

bool SilentStart(double, double) { return true; }
void SilentStop() {}
bool SilentIsOn() { return false; }

bool NeverOpen(StrVar error) {
  Assign_Strings(error, "device not available");
  return false;
}

ToneDevice_SoundDevices usbDevice{nullptr, NeverOpen, nullptr, nullptr, nullptr};
ToneDevice_SoundDevices interfaceDevice{nullptr, NeverOpen, nullptr, nullptr, nullptr};

void Silent() { Redirect_ModSound(SilentStart, SilentStop, SilentIsOn); }

void RedirectTo(const ToneDevice_SoundDevices& d) { Redirect_ModSound(d.start, d.stop, d.isOn); }

bool Refuse(StrRef message) {
  Silent();
  OK_Alert(message);
  return false;
}

}  // namespace

void InstallDevices_SoundDevices(const ToneDevice_SoundDevices& usbTone, const ToneDevice_SoundDevices& interfaceTone) {
  usbDevice = usbTone;
  interfaceDevice = interfaceTone;
  if (!usbDevice.open) usbDevice.open = NeverOpen;
  if (!interfaceDevice.open) interfaceDevice.open = NeverOpen;
}

bool Install_SoundDevices(int32_t code) {
  Off_ModSound();
  char error[256] = "";
  switch (code) {
    case 0:
      Silent();
      return true;
    case 2:
      if (!usbDevice.open(StrVar(error))) return Refuse(error);
      RedirectTo(usbDevice);
      return true;
    case 3: {
      int32_t tries = 0;
      while (!(interfaceDevice.isOpen && interfaceDevice.isOpen())) {
        error[0] = '\0';
        if (interfaceDevice.open(StrVar(error))) break;
        char message[300] = "Initializing Sound - KYV 4+4 error: ";
        Concat_Strings(message, error);
        // Button 1 Abort, button 2 Retry (the default).
        if (++tries >= kMaxInterfaceRetries_SoundDevices || Choice_Alert(message, "Abort", "Retry", "", 2) == 1) {
          Reset_ModSound();
          return false;
        }
      }
      RedirectTo(interfaceDevice);
      return true;
    }
    case 1:
      return Refuse("No system sound for CARBON !");
    default:
      return Refuse("Unknown Sound Device specified!");
  }
}
