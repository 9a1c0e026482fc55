/*
 * Keeps the two installed tone devices and the current kind code, and points ModSound's start,
 * stop and is-on procedures at the chosen device or at silent stubs. Install_SoundDevices switches
 * the sound off first, then tries the requested device. A failure falls back to silence with an
 * alert, except for the interface device, which asks Abort or Retry.
 */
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

// Until InstallDevices_SoundDevices runs, each open fails with a message and every other procedure
// is null; the callers test for null before use.
ToneDevice_SoundDevices usbDevice{nullptr, NeverOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
ToneDevice_SoundDevices interfaceDevice{nullptr, NeverOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
int32_t kind = 0;

void Silent() { Redirect_ModSound(SilentStart, SilentStop, SilentIsOn); }

void RedirectTo(const ToneDevice_SoundDevices& d) { Redirect_ModSound(d.start, d.stop, d.isOn); }

// After a refused install, the kind is 0 and the sound switch is silent, whatever device was
// active before.
bool Refuse(StrRef message) {
  kind = 0;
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
      kind = 0;
      Silent();
      return true;
    case 2:
      if (!usbDevice.open(StrVar(error))) return Refuse(error);
      kind = 2;
      RedirectTo(usbDevice);
      return true;
    case 3: {
      int32_t tries = 0;
      // An open already reported by isOpen skips the loop; a null isOpen means open is always
      // tried. A failure on the 20th try ends as if Abort had been chosen, without asking, so at
      // most 19 alerts appear.
      while (!(interfaceDevice.isOpen && interfaceDevice.isOpen())) {
        error[0] = '\0';
        if (interfaceDevice.open(StrVar(error))) break;
        char message[300] = "Initializing Sound - KYV 4+4 error: ";
        Concat_Strings(message, error);
        // Button 1 Abort, button 2 Retry (the default).
        if (++tries >= kMaxInterfaceRetries_SoundDevices || Choice_Alert(message, "Abort", "Retry", "", 2) == 1) {
          // Abort leaves kind 1 and ModSound's own procedures through Reset_ModSound rather than
          // any redirected device.
          kind = 1;
          Reset_ModSound();
          return false;
        }
      }
      kind = 3;
      RedirectTo(interfaceDevice);
      return true;
    }
    case 1:
      return Refuse("No system sound for CARBON !");
    default:
      return Refuse("Unknown Sound Device specified!");
  }
}

void InitModule_SoundDevices() { kind = 0; }

int32_t GetType_SoundDevices() { return kind; }

bool Available_SoundDevices(int32_t code) {
  switch (code) {
    case 0:
      return true;
    case 2:
      return usbDevice.available != nullptr && usbDevice.available();
    case 3:
      return interfaceDevice.available != nullptr && interfaceDevice.available();
    default:
      return false;
  }
}

void PeriodicTask_SoundDevices() {
  if (usbDevice.periodic != nullptr) usbDevice.periodic();
}

// Only the interface device is stopped and closed here; for the USB device only the shared
// Off_ModSound applies.
void Shutdown_SoundDevices() {
  Off_ModSound();
  if (interfaceDevice.isOpen != nullptr && interfaceDevice.isOpen()) {
    if (interfaceDevice.stop != nullptr) interfaceDevice.stop();
    if (interfaceDevice.close != nullptr) interfaceDevice.close();
  }
}
