/*
 * Forward and reverse transforms of 32-bit float records held in separate real and imaginary
 * arrays. Each call goes through one of the Transform variants.
 */
#include "numerics/FFTReal.h"

#include "numerics/FFTKernel.h"

namespace {

// The loader picks the variant the processor runs.
#if QB_AVX2_VARIANTS
QB_TARGET_WIDE void Transform(int32_t n, float* re, float* im, double sign) {
  fftkernel::DoFFT<fftkernel::Wide>(n, re, im, sign);
}

QB_TARGET_AVX2 void Transform(int32_t n, float* re, float* im, double sign) {
  fftkernel::DoFFT<fftkernel::Plain>(n, re, im, sign);
}
#endif

QB_TARGET_DEFAULT void Transform(int32_t n, float* re, float* im, double sign) {
  fftkernel::DoFFT<fftkernel::Plain>(n, re, im, sign);
}

}  // namespace

// The sign is the exponent's: -1 forward, +1 reverse.
void Forward_FFTReal(int32_t n, float* re, float* im) { Transform(n, re, im, -1.0); }

void Reverse_FFTReal(int32_t n, float* re, float* im) { Transform(n, re, im, 1.0); }
