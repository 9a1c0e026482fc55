// The probe (headstage) tests of the active board: the sequence of the
// input, offset, test-input and noise measurements; the requests that ask
// the user to connect the model circuit, set its switch or free the probe
// input, each confirmed by measuring the probe's switch gain; and the
// reference-gain-trim adjustment of 'Y' boards, which searches the trim DAC
// for which a step on the red probe input (DA 0 through the model circuit's
// special cable) leaves the current monitor where it was.
#pragma once

#include <cstdint>
#include <string>

#include "amptest/Protocol.h"
#include "y5test/NoiseSpectrum.h"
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
// Both ranges (the amplifier reset first, the extended range first), each
// stored in its scale file or record, or the active range without storing;
// the DAC values (-1 for a failed search) to the report under
// "RefGainTrimDac", then the spans under "RefGainTrimSpan". FALSE when a
// range failed.
bool DoAdjustRefGainTrimDac_15(bool bothRanges, Y5MainResults& main);
// One range into its DAC value; error set when its search failed.
void AdjustOneRefGainTrimDac_13(bool extended, bool store, bool& error, Y5MainResults& main);
// The stimulus range to `extended`, the matching scale file loaded when it
// changes ("Changing Stimulus Range: scale file failed to load!" when that
// fails).
void SetVrefX2_14(bool extended);
// The calibration run's entry: both ranges stored.
bool CalibrateRefGainTrimDac_Y5TestProbe(Y5MainResults& main);
// Asks for the model circuit on the external probe and the cables to the
// red probe input; TRUE for Continue.
bool RequestRefGainTrimDac_Y5TestProbe();

// The chirp and transfer function, and the sampled blocks, of the noise
// measurement.
inline constexpr int32_t kProbeArray_Y5TestProbe = 4096;
extern float ChirpArray_Y5TestProbe[kProbeArray_Y5TestProbe];
extern int16_t IntArray_Y5TestProbe[kProbeArray_Y5TestProbe];

// The whole sequence into the slot's probe block and the report: the 10
// MOhm request first when asked to (Cancel offered after a failed check
// when asked to), the input check (a gain off 0.5 by 0.2 or more asks to go
// on, try again or abort), the request to free the probe, common-mode
// rejection, offsets, probe output, test inputs, the noise of every range
// from the high one down and, on 'Y' boards, the trim of the active
// stimulus range. A YMP3-type probe (output beyond 2 V or an input gain
// beyond 10) fails the input and has no low range but in the 10 pF test.
// TRUE when every range was measured, nobody aborted and the input passed;
// the board ends at its power-on values.
bool All_Y5TestProbe(Y5MainResults& main, bool ask10MOhm, bool offerCancel);
// The probe output at 0 V and 5 V on the stimulus DAC and their difference.
void ProbeOut_Y5TestProbe(Y5MainResults& main);
// The tau, HF and probe-offset DACs and switches at the middle values the
// probe measurements take.
void SetDefaultHFComp_19();
// Brings the probe output of a probe far off zero back by the pipette
// offset DAC (16 passes at most, "Error in VpOffset adjustment" in the
// notebook when they were not enough); FALSE then.
bool DoAutoVpOffset_18();

// The noise of one gain range (0 low .. 2 high) into the block's four band
// densities, noiseScale turning monitor volts into the result's unit; with
// pause the gain passes repeat until the user presses Continue. FALSE, and
// nothing stored, when the user aborted.
bool MeasureNoise_Y5TestProbe(int32_t range, double noiseScale, bool pause, Y5MainResults& main);
// TRUE when every sample lies within bound of the samples' mean (truncated),
// the bounds clamped at +-8192.
bool InBounds_17(const int16_t* samples, int32_t count, int32_t bound);
// The mean of bands first .. first + count - 1.
double AvgSpectrum_16(const CompressedSpectrum& spectrum, int32_t first, int32_t count);

// The gain of a square wave of `volts` (half period 50 samples, 10 cycles)
// from dac to adc, from the plateaus' last 25 samples.
double MeasureGain_20(int32_t dac, int32_t adc, double interval, double volts, bool quickTestDac, bool quickMux);
// The board at its power-on values, then the gain from the stimulus DAC to
// the current monitor at 1 V: at least 3 with the model circuit's switch at
// 10 MOhm, 0.05 up to 3 at 0.5 GOhm, below 0.24 with nothing connected.
double MQ5_SwitchGain_Y5TestProbe();
// "MQ16" on the YMP16 kinds, else "MQ5"; and " (2. amplifier, 3. probe)" on
// racks of several boards and with probe selectors.
void Append_MQ5_Name_21(std::string& text);
void AppendID_23(std::string& text);

// What a request checks the switch gain for: the model circuit at 10 MOhm,
// at 0.5 GOhm, or nothing on the probe.
enum class Y5ProbeSwitch : uint8_t { TenMOhm, HalfGOhm, Nothing };
bool SwitchGainHolds_Y5TestProbe(Y5ProbeSwitch position, double gain);

// The requests: Continue checks the switch gain and asks again (with the
// reason) until it holds; FALSE when the user chose Abort. The 10 MOhm
// request offers Cancel after a failed check when asked to, which accepts
// without checking.
bool DoRequest10MOhmResistor_24(bool offerCancel);
bool Request10MOhmResistor_Y5TestProbe();
bool Request500MOhmResistor_Y5TestProbe();
bool RequestRemoveAndShield_Y5TestProbe(bool mentionModelCircuit, bool allProbes);
