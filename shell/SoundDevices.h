// Choosing the device behind the sound switch: silent, the USB tone device or
// the tone output of the acquisition interface. The device layer installs how
// its devices open and sound; until then neither is available, neither can
// be opened and the switch stays silent.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "shell/ModSound.h"

struct ToneDevice_SoundDevices {
  bool (*isOpen)();            // nullptr: never open before the first try
  bool (*open)(StrVar error);  // TRUE when open; otherwise words in error
  StartProc_ModSound start;
  StopProc_ModSound stop;
  IsOnProc_ModSound isOn;
  bool (*available)();  // nullptr: not available
  void (*periodic)();   // the device's share of the main loop's periodic work
  void (*close)();      // at program end, after stop, when it is open
};

void InstallDevices_SoundDevices(const ToneDevice_SoundDevices& usbTone, const ToneDevice_SoundDevices& interfaceTone);

// The kind is 0 (silent) after InitModule; no procedures are installed there.
void InitModule_SoundDevices();
int32_t GetType_SoundDevices();
// 0 always; 2 and 3 when their device is available; 1 never (no system sound).
bool Available_SoundDevices(int32_t code);
// The USB tone device's pacing, whatever the kind.
void PeriodicTask_SoundDevices();
// Silences the tone and closes the interface's output when it is open.
void Shutdown_SoundDevices();

// Codes: 0 silent, 2 USB tone device, 3 interface tone (Abort/Retry while it
// cannot be opened; Abort leaves kind 1 and the built-in procedures), 1 and
// above 3 silent with an alert. TRUE when installed.
bool Install_SoundDevices(int32_t code);

// How many times code 3 tries before it gives up as if Abort had been chosen,
// so an unattended desktop whose questions answer "Retry" cannot loop forever.
inline constexpr int32_t kMaxInterfaceRetries_SoundDevices = 20;
