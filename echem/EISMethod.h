// Impedance spectroscopy ("EIS"), the parts built so far: the sequence of
// one frequency, and the current range found before a run by stimulating
// one period of the start frequency's sine and sampling the current,
// stepping the gain until the amplifier keeps it.
#pragma once

#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

#include <cstdint>
#include <vector>

// The sequence "EIS" for frequency `index` of the payload's plan: a rest of
// 0.05 s at the holding potential, then the lock-in sine of the event's
// amplitude for at least 1 s, sampled as the plan says; the current (with a
// break at 95 % of its range) and the potential recorded, the lock-in's
// admittance, phase and impedance traces computed; in calibration mode
// nothing is stored. nullptr after an alert or when the stimulus check
// refuses it.
TreeNode CreateSequence_EISMethod(const EisPayload& eis, int32_t index);

// One period stimulated on the holding output while the current input is
// sampled: the smallest and largest current monitor reading (V). FALSE when
// the interface could not.
using Measure_EISMethod = bool (*)(const std::vector<int16_t>& dacCodes, double interval, double& low, double& high);
// The interface's: the holding output and the current input of the
// configuration, one period at a time.
bool MeasurePeriod_EISMethod(const std::vector<int16_t>& dacCodes, double interval, double& low, double& high);

// The most rounds the range search takes: an amplifier whose range steps
// kept alternating would otherwise hold the start for ever.
inline constexpr int32_t kMostRangeRounds_EISMethod = 12;
// The range search before a run: FALSE (nothing to start) when the start
// frequency needs more than 1024 points a period or the interface cannot
// measure; a range that does not settle within the rounds is told in the
// notebook and kept as it is.
bool RangeSearch_EISMethod(const EisPayload& eis, Measure_EISMethod measure);
