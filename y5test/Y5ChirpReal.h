// The averaged chirp acquisition of the measurement library with the
// amplifier's quick test-DAC and quick mux paths set first, as every chirp
// step of the self-test takes it.
#pragma once

#include <cstdint>

// The interval is handed on by reference: later steps use the one the
// interface took. FALSE when the averaged response fails the saturation check.
bool AcquireAverage_Y5ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n,
                                int32_t repetitions, int32_t averages, float* chirp, int32_t chirpBound,
                                int16_t* samples, int32_t samplesBound, double& units, bool quickTestDac,
                                bool quickMux);
