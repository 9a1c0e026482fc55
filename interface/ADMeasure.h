// Small, self-contained measurements of one analog path, from a DAC output to
// an ADC input of the acquisition interface: gains, step time constants,
// delays, gain and phase at one frequency, rise behaviour, ramp means, offsets
// and noise. Calibration, the amplifier self-tests, the amplifier drivers and
// the lock-in call them.
//
// Every complete measurement builds a periodic stimulus in DAC units in the
// shared work arrays, runs one stimulate-and-sample through the facade
// (interface/JVT.h), averages the periodic response and evaluates the average.
// The module also owns the interface timing corrections per interface type and
// the test-write level that switches diagnostic traces in the notebook.
//
// A measurement whose acquisition did not succeed (a closed interface, a
// failed or timed-out acquisition) reports failure and gives zeros, never the
// numbers of a stale or looped-back array: callers must not store them.
//
// Bounds are upper indices (1201 for the 1202-element work arrays); a
// template's capacity is the number of samples it may write.
//
// Main thread only. The work arrays, LastPoints_ADMeasure and the corrections
// are module globals without locks: a caller must not start a measurement
// while another still needs the arrays' content.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

inline constexpr int32_t kArrayHigh_ADMeasure = 1201;

// Raw ADC samples, stimulus in DAC units, per-phase sums of the averaged
// periods and the averaged period of the last measurement.
extern int16_t DataArray_ADMeasure[kArrayHigh_ADMeasure + 1];
extern int16_t StimArray_ADMeasure[kArrayHigh_ADMeasure + 1];
extern int32_t SumArray_ADMeasure[kArrayHigh_ADMeasure + 1];
extern int16_t AvgArray_ADMeasure[kArrayHigh_ADMeasure + 1];
// Samples of the last acquisition (for DataArrayInfo_ADMeasure).
extern int32_t LastPoints_ADMeasure;
// 0 off; 2 the data-array summary; above 2 the detailed traces.
extern uint8_t TestWriteMode_ADMeasure;
// Interface timing corrections: seconds, except the sample correction, which
// counts sample intervals.
extern double DacToAdcDelay_ADMeasure;
extern double InputFilterTau_ADMeasure;
extern double OutputFilterTau_ADMeasure;
extern double SampleCorrection_ADMeasure;
// TRUE when the acquisition of the last complete measurement succeeded.
extern bool LastAcquisitionOk_ADMeasure;

// Corrections to 0, no points, test-write level off.
void InitModule_ADMeasure();

// ---- Corrections and phase ------------------------------------------------

// The corrections of interface type `type` (0 JVT21, 1 JVT23, 2 KYV3200,
// 3 KYV44); zeros for any other type.
void GetCorrections_ADMeasure(uint8_t type, double& delay, double& inputTau, double& outputTau,
                              double& sampleCorrection);
// ADC latency in samples at `interval` (none of the interfaces has one).
int32_t GetAdcLatency_ADMeasure(double interval);
// Seconds from a DAC update to the ADC sample that belongs to it: the frame
// offsets of the two channels plus the interface's delay and sample
// correction.
double GetDacToAdcPhase_ADMeasure(int32_t dac, int32_t adc, double interval);

// ---- Stimulus templates ---------------------------------------------------

// Lead-in of H samples of A div 2, N + 1 periods of H x -A and H x +A, lead-out
// of H x -(A div 2); sample 0 (and, when a period was copied, the last
// sample) 0. 1200 samples for H = 50, N = 10. Values beyond the 16-bit range
// (the negative of -32768 among them) are held at its limits.
void MakeSquareWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* dest,
                              int32_t capacity);
// H zeros, then up to N + 1 periods of -A sin(pi j / H); needs a capacity of
// at least 3H, else only zeros are written. Values are held inside 16 bits.
void MakeSineWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* dest,
                            int32_t capacity);

// ---- Evaluation building blocks -------------------------------------------

// Averages N periods of 2H samples from sample 2H: sums (32-bit) and their
// integer means. Periods beyond the data's bound are left out (N shrinks).
void AverageCycles_ADMeasure(int32_t halfPeriod, int32_t cycles, const int16_t* data, int32_t dataBound,
                             int32_t* sums, int32_t sumsBound, int16_t* average, int32_t averageBound);
// Half the difference of the two plateau means over a centred window of M.
double PeakAmplitude_ADMeasure(const int16_t* average, int32_t bound, int32_t halfPeriod, int32_t window);
// Time constant (samples), amplitude and base of the exponential in the sums
// of a square-wave response, from three equally spaced points starting at S.
// With a free asymptote the final value is extrapolated; otherwise the third
// point is taken as settled.
bool GetTauFromSquareWave_ADMeasure(int32_t start, int32_t halfPeriod, int32_t cycles, double interval,
                                    bool freeAsymptote, const int32_t* sums, int32_t bound, double& tau,
                                    double& amplitude, double& base);
// Seconds from the edge to the half-way crossing of the first half-period,
// interface phase included; 0 when no crossing is found.
double DelayTime_ADMeasure(const int32_t* sums, int32_t bound, int32_t start, int32_t halfPeriod, int32_t dac,
                           int32_t adc, double interval);

// Magnitude and angle (radians, in about (-3 pi / 2, pi / 2]); near +-pi/2
// the angle is expanded to first order.
void ConvertToPolar_ADMeasure(double x, double y, double& magnitude, double& angle);

// ---- Complete measurements -------------------------------------------------

// Output volts per input volt of a 1200-sample square wave; 1e-10 for 0 V,
// 0 when the acquisition failed.
double Gain_ADMeasure(int32_t dac, int32_t adc, double volts, double interval);
bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, int32_t start,
                            bool freeAsymptote, double& tau, double& amplitude, double& base);
// Gain and, for the first three samples after the rising edge, the fraction
// of the step not yet reached (0 settled, 1 still at the previous level).
bool RiseTime_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, double& gain, double& r1,
                        double& r2, double& r3);
// Sine of P samples per period, C periods averaged after two settling ones;
// phase in degrees.
bool GainAndPhase_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, int32_t points,
                            int32_t cycles, double& gain, double& phase);
// Mean (volts) of the triangle response between two fractions of the ramp,
// rising and falling ramps combined; 0 when the acquisition failed.
double MeanFromRamp_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, double startFraction,
                              double endFraction);
bool MeanAndRms_ADMeasure(int32_t adc, double interval, int32_t points, double& mean, double& rms);
// Within-block and between-block variance of 10 x 8 blocks of 64 samples, in
// ADC units squared.
bool Variance_ADMeasure(int32_t adc, double interval, double& within, double& between);
double SampleMean_ADMeasure(int32_t adc);
void Sample2Means_ADMeasure(int32_t adcA, int32_t adcB, double& meanA, double& meanB);
// The data-array summary line (test-write level 2 only).
void DataArrayInfo_ADMeasure(StrRef name);
