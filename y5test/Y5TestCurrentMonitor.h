// The current-measuring chain of the active board from the probe input to
// the current monitor: filter 1, the probe offset DAC, the probe's tau
// compensation, the HF compensation, the output amplifier and its filter,
// filter 2 and the clipping detector.
#pragma once

#include "amptest/Protocol.h"
#include "y5test/Y5TestRecords.h"

// FALSE when the mux check fails or the user aborts at a pause point. It
// ends with the hardware at its power-on values (the clipping search leaves
// the test DAC at full scale otherwise).
bool CurrentMonitor_Y5Tester(Y5MainResults& main);

// The probe offset DAC's span takes the bipolar record's limits for its
// maximum and minimum when it swings both ways: minimum at most -0.6 V and
// maximum above 0.6 V.
void ProbeOffsetLimits_Y5Tester(TestSpan& span, const TestSpan& bipolar);
// The HF gain normalised by the third HF-compensation record's gain when
// that is above 0.1.
double NormalisedHFGain_Y5Tester(double gain, double hfComp2Gain);
