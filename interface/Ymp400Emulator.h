// The emulated YMP400 (hardware/Ymp400Emu) plugged into the USB HID layer:
// one more attached device with the YMP400's ids beside the machine's own
// hidraw devices, which keep working. Every output report the program sends
// it is one command line; its replies come back as input reports through the
// event loop, as a real unit's do. The unit is held under a lock: the port
// test of the USB layer sends from a thread of its own.
#pragma once

#include <functional>

#include "hardware/Ymp400Emu.h"

// Installs the layer's backend with the emulated unit attached and switched
// on (a fresh unit each time).
void Attach_Ymp400Emulator();
// The unit unplugged: its open links hang up and it leaves the list.
void Unplug_Ymp400Emulator();
// The backend back to the machine's hidraw devices alone.
void Detach_Ymp400Emulator();
// Runs `edit` on the unit under the lock (front-panel changes, busy or
// silent units in tests).
void Edit_Ymp400Emulator(const std::function<void(Ymp400Emu&)>& edit);
