// The Kelo40's start as the amplifier layer asks for it: with the user's
// agreement the life check (the configured KYV44 unit present, the device
// started, the user deciding after a failure: "Exit", "Use Last Found" or
// "Continue", "Repeat"), the calibration date and its age in the notebook,
// and the identity of the hardware it ended with copied into the
// configuration. Main thread only.
#pragma once

#include "base/BaseTypes.h"

// The start; TRUE when it failed (no hardware). `deviceNumber` is the
// configured KYV44 unit; a start stores the full number of the unit in use
// into the configuration.
bool InitializeHardware_KeStart(StrRef deviceNumber, bool initialise, bool noQuestion, bool exitAllowed,
                                StrRef question);
// TRUE when the user chose "Exit" in the last life check.
bool ExitRequested_KeStart();
// The interface kind, board version and serial number the driver ended with
// into the configuration.
void IdentityToSettings_KeStart();

// The configured unit is the one connected (always TRUE with the interface
// open or another interface kind); `lastFound` when it is missing but
// another unit is there.
bool CheckDeviceNumber_KeStart(StrVar deviceNumber, StrVar message, bool& lastFound);

// ": " and the date, or " unavailable - should be recalibrated.", with the
// age beyond the limit; FALSE when missing or too old.
bool WriteCalibrationDate_KeStart(const char* date);
