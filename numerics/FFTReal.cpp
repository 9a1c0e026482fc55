#include "numerics/FFTReal.h"

#include "numerics/FFTKernel.h"

QB_WIDE_CLONES void Forward_FFTReal(int32_t n, float* re, float* im) { fftkernel::DoFFT(n, re, im, -1.0); }

QB_WIDE_CLONES void Reverse_FFTReal(int32_t n, float* re, float* im) { fftkernel::DoFFT(n, re, im, 1.0); }
