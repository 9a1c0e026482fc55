// The probe (headstage) tests of the active board. So far: the
// reference-gain-trim adjustment of 'Y' boards, which searches the trim DAC
// for which a step on the red probe input (DA 0 through the model circuit's
// special cable) leaves the current monitor where it was.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"
#include "y5test/Y5TestRecords.h"

// The current monitor's level at 0 V (left) and at a step of amplitude
// volts (right) on dac, sampled at 100 us; both NaN when the acquisition
// failed.
void RefGainTrimResponse_12(int32_t dac, int32_t adc, double amplitude, double& left, double& right);
// Searches the trim DAC of the active stimulus range (at most 100 passes);
// value is NaN on failure and on boards without the extended stimulus range.
// Bath sense and the trim are put back from the amplifier state after.
bool AdjustRefGainTrimDac_Y5TestProbe(bool verbose, double& value);
// The response's span (right - left) at DAC 3995 and at DAC 100; untouched
// on boards without the extended stimulus range.
void RefGainTrimDacMinMax_Y5TestProbe(double& spanAt3995, double& spanAt100);
// Adjusts the active range (without storing) into its DAC value, -1 on
// failure, and measures the spans; each to the report under
// "RefGainTrimDac" and "RefGainTrimSpan". FALSE when the adjustment failed.
bool AdjustActiveRefGainTrim_Y5TestProbe(Y5MainResults& main);
