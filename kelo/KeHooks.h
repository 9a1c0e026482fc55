// What the program takes of the Kelo40 driver: its procedures installed into
// the amplifier layer's Kelo40 fields (the start of the amplifier and its
// end, the channel settings and defaults, the flush of the panel's commands,
// the monitor inputs, the state block of a series, the stimulus multiplier).
// The channel scaling the program installs itself (KeFacade), since the
// amplifier layer holds one scaling for two drivers. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <vector>

// Installs the driver's procedures into amplifier/, keeping what other
// drivers installed in the same hook records.
void Install_KeHooks();

// The monitor inputs the traces are told by: cell current, potential
// electrode, compensation current (the multiplexer, -1 when it is no AD
// channel of the interface) and current-electrode potential.
bool Inputs_KeHooks(int32_t& imon, int32_t& vmon, int32_t& icomp, int32_t& vcel);

// The holding the amplifier layer puts out goes into the state of the
// clamp mode in force, so that a stored series carries it.
void Holding_KeHooks(double voltageClamp, double currentClamp);

// The amplifier's start; TRUE when it failed. Without `initialise`, or when
// the user declines `question`, the driver runs on its defaults without
// hardware. A failed start is told on the alert line and leaves the driver
// on its defaults without hardware too. Either way the configuration gets
// the interface kind, board version and serial number the driver ends with.
bool Initialize_KeHooks(StrRef deviceNumber, bool initialise, bool noQuestion, bool atStartUp, StrRef question);

// What a calibrated amplifier holds in its serial EEPROM, for an emulated
// one (the caller owns the emulator): a descriptor naming the analog inputs
// its monitors are cabled to, and the default calibration record with the
// command path's gain. FALSE, `memory` untouched, when it is too small.
bool StockEeprom_KeHooks(int16_t vpelAdc, int16_t icelAdc, int16_t vcelAdc, std::vector<uint8_t>& memory);
