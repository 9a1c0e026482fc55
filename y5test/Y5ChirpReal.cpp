/*
 * Sets the amplifier panel's quick test-DAC and quick mux flags from the caller first, then runs
 * the library's averaged chirp acquisition with every other argument passed through unchanged and
 * returns its result.
 */
#include "y5test/Y5ChirpReal.h"

#include "interface/ChirpReal.h"
#include "y5/Y5Panel.h"

bool AcquireAverage_Y5ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n,
                                int32_t repetitions, int32_t averages, float* chirp, int32_t chirpBound,
                                int16_t* samples, int32_t samplesBound, double& units, bool quickTestDac,
                                bool quickMux) {
  SetQTestDac_Y5Panel(quickTestDac);
  SetQMuxAdc_Y5Panel(quickMux);
  return AcquireAverage_ChirpReal(dac, adc, amplitude, interval, n, repetitions, averages, chirp, chirpBound, samples,
                                  samplesBound, units);
}
