// The current-monitor gain of the amplifier and the channel scaling that
// follows from it: the gain list of the amplifier windows (20 entries, 6 and
// 13 separate the three ranges), and the rescaling of the live current
// monitor, voltage monitor and stimulus DA channels after every change of
// gain, recording mode, board, monitor or pipette offset. Gains travel as
// their reciprocal: amperes per volt at the monitor output. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kGainEntries_AmplGain = 20;

// The list entry of the gain whose reciprocal is `amperesPerVolt`.
int32_t GainToEnum_AmplGain(double amperesPerVolt);
// The reciprocal gain of a list entry; separators and entries past the end
// give 1 / 2e12.
double EnumToGain_AmplGain(int32_t index);
bool IsSeparator_AmplGain(int32_t index);

// The YMP5/16 and Kelo40 drivers scale their own channels; the default (no
// driver) scales as an amplifier without one does.
using DriverScaling_AmplGain = void (*)();
void InstallDriverScaling_AmplGain(DriverScaling_AmplGain proc);

// Rewrites the live scale, offset, name and unit of "CurrentIn",
// "VoltageIn" and "HoldOut" and copies them into the configured channels.
void UpdateAdcAndDacValues_AmplGain();

// What the gain field shows in V/A; 0 when the stored gain is not usable
// (a zero stored scale would show 1/0).
double DisplayedGain_AmplGain();
// A typed gain in V/A; refused (FALSE) unless it is a positive number.
bool SetTypedGain_AmplGain(double voltsPerAmpere);

// The largest current the monitor input can show (signed).
double MaxImonCurrent_Amplifier();
// |scale x AD range| of an AD input (above 15: "CurrentIn"), reduced by its
// input range.
double GetYRange_Amplifier(int32_t adc);
