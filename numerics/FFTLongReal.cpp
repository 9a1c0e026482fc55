#include "numerics/FFTLongReal.h"

#include "numerics/FFTKernel.h"

QB_WIDE_CLONES void Forward_FFTLongReal(int32_t n, double* re, double* im) { fftkernel::DoFFT(n, re, im, -1.0); }

QB_WIDE_CLONES void Reverse_FFTLongReal(int32_t n, double* re, double* im) { fftkernel::DoFFT(n, re, im, 1.0); }
