// The values the method panes show without storing them: the square wave's
// frequency and potential step, the durations of a square-wave, cyclic or
// impedance run, and the frequencies per decade behind a list choice. Both
// the editor and the "Acquisition Method" window fill their derived items
// from these.
#pragma once

#include "protocol/ProtPayload.h"

#include <cstdint>
#include <string>

// The list of frequencies per decade: choice 0 to 6 stands for 1, 2, 5, 10,
// 20, 50 and 100; any other choice for 10.
inline constexpr int32_t FreqPerDecadeChoices_ProtEdit = 7;
int32_t FreqPerDecade_ProtEdit(int32_t choice);
// The choice of a count; a count the list does not offer reads as 10.
int32_t FreqPerDecadeChoice_ProtEdit(int32_t count);

// 1 / period; 0 without a period.
double WaveFrequency_ProtEdit(const SqrVoltammPayload& p);
// The potential gained per period at the scan rate.
double PotentialStep_ProtEdit(const SqrVoltammPayload& p);
// Seconds of a whole run; 0 when the scan cannot move (no rate, no
// frequency).
double SquareWaveDuration_ProtEdit(const SqrVoltammPayload& p);
double CyclicDuration_ProtEdit(const CvPayload& p);
double ImpedanceDuration_ProtEdit(const EisPayload& p);
// "hh:mm:ss", or "--:--:--" for no duration.
std::string TimeText_ProtEdit(double seconds);
