// The Kelo40's self-test measurements: readings referred back through the
// multiplexer's measured transfer, and the measurements of its signal paths
// whose values go into the results record. Main thread only; each blocks
// for its stimulation and readings.
#pragma once

#include <cstdint>

struct TestTransfer;

// Every register to its start value with the amplifier active.
void InitHW_KeTest();

// A reading of the multiplexer's AD channel referred back to the
// multiplexer's input with the transfer last measured; other channels as
// read. Before any transfer was measured (gain 0) the reading stays as read.
void CorrectedMeanAndRms_KeTest(int32_t adc, double interval, int32_t points, double& mean, double& rms);
// The corrected mean of the multiplexer's channel over 512 samples 50 µs
// apart, and the same into a record's offset and noise: the self-test's
// standard reading of a signal routed to the multiplexer.
double MuxReading_KeTest();
void MuxReadingAndNoise_KeTest(TestTransfer& record);
// The corrected mean of 500 samples over `seconds`.
double CorrectedMean_KeTest(int32_t adc, double seconds);
// The square-wave gain from a DA to an AD channel, corrected likewise.
double CorrectedGain_KeTest(int32_t dac, int32_t adc, double volts, double interval);

// Measurements; each leaves its values in the results record.
// The multiplexer's own transfer from the test stimulus.
void MeasureMuxTransfer_KeTest();
// The offset (volts) that zeroes a controller's output in P operation on the
// grounded test input, searched from `offset`: at most 27 settings. FALSE
// leaves `offset` as it was (the last setting tried stays on the DAC).
bool MeasurePClampCtrlOffset_KeTest(double& offset);
bool MeasurePCompCtrlOffset_KeTest(double& offset);
// The scale offset that zeroes the compensation scale's error.
bool MeasureCompScaleOffset_KeTest(double& offset);
// Gain, offset, noise and corner frequency of every stimulus filter; the
// gains of the filters relative to the bypassed one.
void MeasureStimFilter_KeTest();
// The corner (Hz) of the first-order stimulus filter `index` (1 to 10)
// whose chirp response, as that measurement samples it, falls by 3 dB at
// `minus3dB`; a frequency outside the chirp's bins is given back as it is.
double StimFilterCorner_KeTest(int32_t index, double minus3dB);
void MeasureClampCtrlErrorAmp_KeTest();
// The P controllers' transfers at 32 gain settings (4, 12, ... 252).
void MeasurePClampCtrl_KeTest();
void MeasurePCompCtrl_KeTest();
// The current probe's gain; the success of the offset zeroing before it.
bool MeasureIcelProbeGain_KeTest();
// The -3 dB frequencies of the cell-current filter in both ranges (-1 where
// none is found).
void MeasureIcelFilterFreq_KeTest();
// The -3 dB frequency (Hz) of the cell-current filter at frequency setting
// `setting` (0 to 7) of range `range` whose chirp response, as that
// measurement samples it, falls by 3 dB at `minus3dB`; a frequency outside
// the chirp's bins is given back as it is.
double IcelFilterMinus3dB_KeTest(int32_t range, int32_t setting, double minus3dB);
