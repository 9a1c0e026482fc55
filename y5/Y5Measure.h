// The measurements of the calibration and self-test: each first routes the
// amplifier's test DAC and mux ADC through their quick paths or not, then
// measures with the measurement library.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

void DataArrayInfo_Y5Measure(StrRef label);
// Input volts per DAC volt of a square wave sampled at 100 us; 1e-10 for 0 V.
double Gain_Y5Measure(int32_t dac, int32_t adc, double volts, bool quickTestDac, bool quickMux);
// Mean and rms in volts; the test DAC's path is left as it is.
bool MeanAndRms_Y5Measure(int32_t adc, double interval, int32_t points, double& mean, double& rms, bool quickMux);
bool TimeConstant_Y5Measure(int32_t dac, int32_t adc, double volts, double interval, int32_t start, double& tau,
                            double& amplitude, double& base, bool quickTestDac, bool quickMux);
bool GainAndPhase_Y5Measure(int32_t dac, int32_t adc, double volts, double interval, int32_t points,
                            int32_t cycles, double& gain, double& phase, bool quickTestDac, bool quickMux);
bool RiseTime_Y5Measure(int32_t dac, int32_t adc, double volts, double interval, double& gain, double& r1,
                        double& r2, double& r3, bool quickTestDac, bool quickMux);
