// What the amplifier layer asks of the Kelo40 beyond its start: which AD
// and DA channels carry the amplifier's signals, with their names, units,
// scales and offsets in the configuration and the live channel description;
// the program's recording mode and holding following the clamp mode; the
// gain shown; the channel lists of other windows; the end of the hardware
// start. Main thread only.
#pragma once

#include "amplifier/Monitor.h"
#include "dialog/DialogTypes.h"

#include <cstdint>

// The multiplexer's entries read "Mux" in volts (TRUE) or "I-comp" in
// amperes; the amplifier window's service items switch it.
extern bool DebugItems_KeFacade;

// The configuration's channels and scales of the Kelo40.
void InitAdcAndDac_KeFacade();
// The channels' live scales and offsets for the gain, clamp mode and
// polarity in force, copied into the configuration's channel entries.
void UpdateAdcAndDacValues_KeFacade();
// The configuration's channels and their parameter entries.
void UpdateSettings_KeFacade();
// The Kelo40's channels after another amplifier or board, the scales and
// the recording mode always. TRUE.
bool SetDefaultSettings_KeFacade();
// Voltage clamp is the whole-cell mode holding VHold (volts), current clamp
// the current-clamp mode holding IHold in nanoamperes.
void SyncRecordingMode_KeFacade();
// The current electrode's potential of the last monitor reading, with the
// V-cel input scaled for its divider (1 enabled, 15 disabled).
double GetVcelValue_KeFacade();
// The gain list shows the state's gain index.
void GainUpdate_KeFacade();
// The gain list's entry becomes the amplifier's gain, the channels scaled
// for it.
void SetGain_KeFacade();
// What the parameter monitor takes from the amplifier: the cell-current
// filter's bandwidth; FALSE for the values the Kelo40 does not have.
bool DriverValue_KeFacade(MonitorValue which, double& value);
// Names and enables the Kelo40's entries of an AD or DA channel list
// (entries are channel + 1).
void UpdateAdcMenu_KeFacade(DialogRecord* dialog, int32_t item, bool disable);
void UpdateDacMenu_KeFacade(DialogRecord* dialog, int32_t item, bool disable);
// After the hardware start: a closed interface of a configuration stored
// with the Kelo40 takes the channel counts that amplifier had; the window
// title.
void FinishInitialization_KeFacade();
