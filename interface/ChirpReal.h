// Frequency responses measured with a chirp: a periodic real stimulus of n
// samples (n a power of two, the FFT length) whose spectrum has unit
// magnitude in every bin and a quadratic phase. The chirp is played through
// one DAC channel while one ADC channel samples; the averaged period is
// Fourier-transformed and divided by the chirp's spectrum, giving gain and
// phase per bin, corrected for the interface's DAC-to-ADC delay, its
// staircase output and its first-order input and output filters (the
// corrections of interface/ADMeasure.h). Searches on a transfer function find
// a corner frequency and Q at a phase, the frequency where the gain falls to a
// fraction of its low-frequency value (-3 dB), the frequency of maximum gain
// and the gain at a frequency.
//
// A chirp buffer holds 4n 32-bit reals in four quarters of n: the averaged
// response (then the gain), scratch (then the phase), the unit chirp, and the
// chirp in DAC units. A transfer function of chirp length n has gain[k] =
// buf[k] and phase[k] = buf[n + k] in degrees, valid for k = 1 .. n/2 - 1;
// bin k is the frequency k / (n x interval). Order on one buffer:
// MakeChirp_ChirpReal once, then AcquireAverage_ChirpReal and
// TransformResponse_ChirpReal per measurement, then any searches.
//
// Bounds are upper indices of the arrays passed; an operation whose buffer is
// too small for n writes nothing and reports failure. Phases are kept in a
// caller's window [low, low + 360).
//
// Main thread only; no two operations may interleave.
#pragma once

#include <cstdint>

// The chirp into quarter 3 (rms sqrt((n-1)/(2n)), peak about 1.07). FALSE,
// and nothing written, unless n is a power of two from 4 and the buffer holds
// 4n values.
bool MakeChirp_ChirpReal(int32_t n, float* buffer, int32_t bound);

// Plays the chirp R + 1 times per sweep (the first period settles) for S
// sweeps and averages the R x S periods into quarter 1, in ADC units.
// `amplitude` is the DAC amplitude used, in DAC units; it is held where the
// chirp's peak stays inside the 16-bit range. FALSE when an acquisition
// failed (quarter 1 is then 0), when the averaged response comes within 767
// units of the 16-bit limits, or when the buffers are too small.
bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double volts, double& interval, int32_t n,
                              int32_t repetitions, int32_t sweeps, float* buffer, int32_t bound, int16_t* samples,
                              int32_t samplesBound, double& amplitude);

// The transfer function of the averaged response in quarter 1, written over
// quarters 1 (gain) and 2 (phase); `amplitude` is the stimulus amplitude in
// the response's input units.
bool TransformResponse_ChirpReal(int32_t n, double amplitude, double low, int32_t dac, int32_t adc,
                                 double interval, float* buffer, int32_t bound);
// The same on separate arrays of n values: `re` holds the response on entry;
// gain and phase may be re and im themselves. Every caller passes spacing 2.
bool TransformResponseExt_ChirpReal(int32_t n, double amplitude, double low, int32_t dac, int32_t adc,
                                    double interval, float* re, float* im, float* gain, float* phase,
                                    int32_t spacing);
// The same for bins 1 .. lastBin only (at most n/2 - 1): the per-bin
// corrections cost more than the transform when a caller needs few bins.
bool TransformResponseBins_ChirpReal(int32_t n, int32_t lastBin, double amplitude, double low, int32_t dac,
                                     int32_t adc, double interval, float* re, float* im, float* gain, float* phase,
                                     int32_t spacing);

// a := a / b for bins 0 .. n/2: gains divided, phases subtracted.
bool TransferFunctionRatio_ChirpReal(int32_t n, float* a, int32_t boundA, const float* b, int32_t boundB, double low);
void TransferFunctionRatioExt_ChirpReal(int32_t n, float* gainA, float* phaseA, const float* gainB,
                                        const float* phaseB, double low);

// Magnitude and phase in degrees in (-360, 0]; a zero magnitude leaves the
// phase as it was.
void ConvertToPolar_ChirpReal(double re, double im, double& magnitude, double& phase);
// 1 / sqrt(1 + (omega tau)^2): the magnitude of a first-order low-pass.
double TimeConstant_ChirpReal(double tau, double omega);
// Brings `phase` into [low, low + 360). A phase or bound that is not finite,
// or a bound too large for a turn of 360 to change it, gives NaN.
void KeepInBounds_ChirpReal(double& phase, double low);

// The searches start at the bin of `startHz` (n/4 from a quarter of the
// sample rate on) and are FALSE when they end at a limit of 1 .. n/2 - 1; the
// result is then the bin where they stopped.
bool FindCornerFrequencyAndQ_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double seekPhase,
                                       double startHz, double& frequency, double& q);
bool FindFrequency_ChirpReal(double fraction, double interval, int32_t n, const float* tf, int32_t bound,
                             double startHz, double& frequency);
bool FindMinus3db_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double startHz,
                            double& frequency);
// The bin whose window of w gains (cut at n/2 - 1) has the highest mean; the
// lower bin wins a tie.
void FindFrequencyAtMaximum_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double startHz,
                                      int32_t window, double& frequency);
// The gain of the bin nearest `targetHz`; FALSE with gain 0 outside bins
// 1 .. n/2 - 1.
bool FindGainFromFreq_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double targetHz,
                                double& gain);
