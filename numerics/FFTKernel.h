// The radix-2 decimation-in-time transform shared by the 32- and 64-bit FFT
// modules. Private to numerics/: include only from FFTReal.cpp and
// FFTLongReal.cpp.
//
// The twiddle factors follow the classic trigonometric recurrence in 64 bits;
// they are produced in chunks and the butterflies walk the array block by
// block, so every stage streams through memory once instead of once per
// twiddle, while every butterfly still sees the very factor the recurrence
// gives for it.
#pragma once

#include "base/TermIO.h"
#include "numerics/VectorCommon.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace fftkernel {

inline bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Refusal keeps callers that pass a wrong length from corrupting memory past
// element N-1.
inline bool Accept(int32_t n) {
  if (n <= 1) return false;
  if (!IsPowerOfTwo(n)) {
    WriteLine_TermIO("FFT: the number of points is not a power of two.");
    return false;
  }
  return true;
}

template <typename T>
void BitReverse(int32_t n, T* re, T* im) {
  int32_t j = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int32_t m = n >> 1;
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
}

// One butterfly group: the arrays a (lower) and b (upper half of the block),
// count twiddles w. The products are formed in 64 bits and stored in T; the
// sums in T, which for float keeps the 32-bit module's rounding.
template <typename T>
[[gnu::always_inline]] inline void Butterflies(T* __restrict aRe, T* __restrict aIm, T* __restrict bRe,
                                               T* __restrict bIm, const double* __restrict wr,
                                               const double* __restrict wi, int32_t count) {
  for (int32_t m = 0; m < count; ++m) {
    T tr = static_cast<T>(wr[m] * static_cast<double>(bRe[m]) - wi[m] * static_cast<double>(bIm[m]));
    T ti = static_cast<T>(wr[m] * static_cast<double>(bIm[m]) + wi[m] * static_cast<double>(bRe[m]));
    T xr = aRe[m];
    T xi = aIm[m];
    bRe[m] = xr - tr;
    bIm[m] = xi - ti;
    aRe[m] = xr + tr;
    aIm[m] = xi + ti;
  }
}

template <typename T>
[[gnu::always_inline]] inline void DoFFT(int32_t n, T* re, T* im, double sign) {
  if (re == nullptr || im == nullptr || !Accept(n)) return;
  BitReverse(n, re, im);
  constexpr int32_t kChunk = 256;
  double wrTable[kChunk];
  double wiTable[kChunk];
  for (int32_t mmax = 1; mmax < n; mmax <<= 1) {
    double theta = sign * 3.141592653589793 / mmax;
    double s = std::sin(0.5 * theta);
    double wpr = -2.0 * s * s;
    double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    int32_t step = mmax << 1;
    for (int32_t m0 = 0; m0 < mmax; m0 += kChunk) {
      int32_t count = mmax - m0 < kChunk ? mmax - m0 : kChunk;
      for (int32_t m = 0; m < count; ++m) {
        wrTable[m] = wr;
        wiTable[m] = wi;
        double wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
      }
      for (int32_t i = m0; i < n; i += step) {
        Butterflies(re + i, im + i, re + i + mmax, im + i + mmax, wrTable, wiTable, count);
      }
    }
  }
}

}  // namespace fftkernel
