// In-place complex Fourier transform of 64-bit reals held in separate real
// and imaginary arrays. Forward uses the exponent sign -1, reverse +1; neither
// divides by N, so forward then reverse returns the input times N.
// N must be a power of two; any other N is refused with a notebook line and
// the arrays are left untouched.
#pragma once

#include <cstdint>

void Forward_FFTLongReal(int32_t n, double* re, double* im);
void Reverse_FFTLongReal(int32_t n, double* re, double* im);
