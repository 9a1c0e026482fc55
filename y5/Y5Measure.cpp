/*
 * Each wrapper first sets the quick test-DAC and quick mux-ADC paths and then calls the matching
 * measurement routine; the mean-and-rms wrapper sets only the mux path. The paths stay as set
 * after the measurement until something else sets them again.
 */
#include "y5/Y5Measure.h"

#include "interface/ADMeasure.h"
#include "y5/Y5Panel.h"

namespace {

// Each of the two setters writes to the hardware only when the wish differs from the record.
void Route(bool quickTestDac, bool quickMux) {
  SetQTestDac_Y5Panel(quickTestDac);
  SetQMuxAdc_Y5Panel(quickMux);
}

}  // namespace

void DataArrayInfo_Y5Measure(StrRef label) { DataArrayInfo_ADMeasure(label); }

double Gain_Y5Measure(int32_t dac, int32_t adc, double volts, bool quickTestDac, bool quickMux) {
  Route(quickTestDac, quickMux);
  // The sampling interval is fixed at 100 us for this gain measurement.
  return Gain_ADMeasure(dac, adc, volts, 1e-4);
}

bool MeanAndRms_Y5Measure(int32_t adc, double interval, int32_t points, double& mean, double& rms, bool quickMux) {
  SetQMuxAdc_Y5Panel(quickMux);
  return MeanAndRms_ADMeasure(adc, interval, points, mean, rms);
}

bool TimeConstant_Y5Measure(int32_t dac, int32_t adc, double volts, double interval, int32_t start, double& tau,
                            double& amplitude, double& base, bool quickTestDac, bool quickMux) {
  Route(quickTestDac, quickMux);
  return TimeConstant_ADMeasure(dac, adc, volts, interval, start, true, tau, amplitude, base);
}

bool GainAndPhase_Y5Measure(int32_t dac, int32_t adc, double volts, double interval, int32_t points,
                            int32_t cycles, double& gain, double& phase, bool quickTestDac, bool quickMux) {
  Route(quickTestDac, quickMux);
  return GainAndPhase_ADMeasure(dac, adc, volts, interval, points, cycles, gain, phase);
}

bool RiseTime_Y5Measure(int32_t dac, int32_t adc, double volts, double interval, double& gain, double& r1,
                        double& r2, double& r3, bool quickTestDac, bool quickMux) {
  Route(quickTestDac, quickMux);
  return RiseTime_ADMeasure(dac, adc, volts, interval, gain, r1, r2, r3);
}
