#include "numerics/FFTLongReal.h"

#include "numerics/FFTKernel.h"

namespace {

// The loader picks the variant the processor runs.
#if QB_AVX2_VARIANTS
QB_TARGET_WIDE void Transform(int32_t n, double* re, double* im, double sign) {
  fftkernel::DoFFT<fftkernel::Wide>(n, re, im, sign);
}

QB_TARGET_AVX2 void Transform(int32_t n, double* re, double* im, double sign) {
  fftkernel::DoFFT<fftkernel::Plain>(n, re, im, sign);
}
#endif

QB_TARGET_DEFAULT void Transform(int32_t n, double* re, double* im, double sign) {
  fftkernel::DoFFT<fftkernel::Plain>(n, re, im, sign);
}

}  // namespace

void Forward_FFTLongReal(int32_t n, double* re, double* im) { Transform(n, re, im, -1.0); }

void Reverse_FFTLongReal(int32_t n, double* re, double* im) { Transform(n, re, im, 1.0); }
