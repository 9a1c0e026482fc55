// The BRV25 tone device: a USB HID device that sounds a tone of a given
// loudness and pitch, told by two text commands ("SetToneVolume n", 0..100,
// and "SetToneFrequency n", 100..4000). A command goes out only when its
// value changed, one per periodic pass and at least 0.01 s apart, volume
// before frequency, so a tone that follows a measured value on every sweep
// does not flood the device. Main thread only.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

using DetachProc_Brv25Device = void (*)();

// The device code is present (whether a device is plugged in shows only when
// it is opened): always TRUE.
bool Active_Brv25Device();
// Opens and tests the first BRV25; forgets the values last sent, so the next
// tone sends both again (also when it was open already). The message on
// failure: "BRV25 failed to initialize!" or "BRV25: USB port does not respond.".
bool Initialize_Brv25Device(DetachProc_Brv25Device detach, StrVar message);
void Shutdown_Brv25Device();
bool IsOpen_Brv25Device();
// Open, and volume and frequency both set since the last reset.
bool IsOn_Brv25Device();
// Asks for a tone: frequency in hertz, volume from 0 to 1 (rounded, halves
// away from zero, and limited to the device's ranges; a value that is not a
// number counts as the lowest). Sends the first waiting command at once.
bool SetTone_Brv25Device(double frequency, double volume, StrVar message);
void PeriodicTask_Brv25Device();
void GetReply_Brv25Device(StrVar text);
int32_t GetVersion_Brv25Device();
void Flush_Brv25Device();

// The procedures the sound switch uses for the BRV25. Start opens the device
// first when it is closed (so a device plugged in again is taken up) and
// gives FALSE with the words in message when it cannot; stop asks for volume
// 0 (and frequency 100); Removed_Brv25Device is the unplug notice, an alert
// line in the notebook.
bool SoundStart_Brv25Device(double frequency, double volume, StrVar message);
void SoundStop_Brv25Device();
void Removed_Brv25Device();

// The clock of the pacing (TimeSeconds); the default is GetTime_RealTime.
void InstallClock_Brv25Device(double (*now)());
