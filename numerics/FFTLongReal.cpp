/*
 * Entry points of the 64-bit transform. Run checks the arguments, then sends records under 64
 * points to the short kernel and longer ones to the blocked long kernel. Short and Long each come
 * in a variant per instruction set.
 */
#include "numerics/FFTLongReal.h"

#include "numerics/FFTKernel.h"
#include "numerics/FFTShortKernel.h"

namespace {

// The loader picks the variants the processor runs.
#if QB_AVX2_VARIANTS
QB_TARGET_WIDE void Short(int32_t n, double* re, double* im, bool reverse) {
  fftkernel::DoShort<fftkernel::Wide>(n, re, im, reverse);
}

QB_TARGET_AVX2 void Short(int32_t n, double* re, double* im, bool reverse) {
  fftkernel::DoShort<fftkernel::Plain>(n, re, im, reverse);
}

QB_TARGET_WIDE void Long(int32_t n, double* re, double* im, bool reverse) {
  fftkernel::DoLong<fftkernel::Wide>(n, re, im, reverse);
}

QB_TARGET_AVX2 void Long(int32_t n, double* re, double* im, bool reverse) {
  fftkernel::DoLong<fftkernel::Plain>(n, re, im, reverse);
}
#endif

QB_TARGET_DEFAULT void Short(int32_t n, double* re, double* im, bool reverse) {
  fftkernel::DoShort<fftkernel::Plain>(n, re, im, reverse);
}

QB_TARGET_DEFAULT void Long(int32_t n, double* re, double* im, bool reverse) {
  fftkernel::DoLong<fftkernel::Plain>(n, re, im, reverse);
}

void Run(int32_t n, double* re, double* im, bool reverse) {
  // Null arrays and N of 0, 1 or below return at once, leaving both arrays as they were. A
  // non-power of two is refused too, and only that case writes the notebook line.
  if (re == nullptr || im == nullptr || !fftkernel::Accept(n)) return;
  // The cutoff 64 is LongTransform's tile, which BitReverseBlocks and Tile need whole.
  if (fftkernel::IsShort(n)) {
    Short(n, re, im, reverse);
  } else {
    Long(n, re, im, reverse);
  }
}

}  // namespace

// Forward uses exponent sign -1, reverse +1.
void Forward_FFTLongReal(int32_t n, double* re, double* im) { Run(n, re, im, false); }

void Reverse_FFTLongReal(int32_t n, double* re, double* im) { Run(n, re, im, true); }
