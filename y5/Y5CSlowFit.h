// The second, slower component of the C-slow transient: two exponentials
// fitted to an uncompensated response by the simplex, the slower one kept
// as CSlow2 and RSeries2 of the state, and its modelled current taken off
// later averaged responses. Main thread only.
#pragma once

#include <cstdint>

void InitModule_Y5CSlowFit();
// `sums`: the averaged period as the difference of its half-periods; `ampl`
// the step size in V; `scale` converts a sum to amperes. FALSE, with CSlow2
// and RSeries2 as they were, when the fit gives no valid numbers.
bool DoFit_Y5CSlowFit(const int32_t* sums, double ampl, double interval, double scale, int32_t count,
                      int32_t latency);
// Takes the second component's current off sums[latency .. count-1] (not
// while a second-component request is pending); FALSE when CSlow2 or
// RSeries2 is not a positive number.
bool DoSubtract_Y5CSlowFit(int32_t* sums, double ampl, double interval, double scale, int32_t count,
                           int32_t latency);
