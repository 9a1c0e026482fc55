// The twiddle factors of the FFT's trigonometric recurrence, shared by the
// 32- and 64-bit modules. Private to numerics/: include only from FFTKernel.h and FFTTwiddle.cpp.
//
// Stage h (butterflies h apart) steps its factor w_m = e^(-iπm/h) through a
// recurrence in 64 bits; every factor is the exact double the recurrence
// gives, so a table of them changes no bit of a transform. The table holds
// the stages below kTableSize (one megabyte, built once and kept); larger
// stages run the recurrence again on each transform. The reverse transform's
// factors are these with the imaginary part subtracted from zero: the
// recurrence with the opposite sign gives exactly that, +0 included.
#pragma once

#include <atomic>
#include <cstdint>

namespace ffttwiddle {

// The factors of stage h sit at [h, 2h): the stages h < kTableSize fit.
constexpr int32_t kTableSize = int32_t{1} << 16;

struct Table {
  const double* re;
  const double* im;
};

extern double gRe[kTableSize];
extern double gIm[kTableSize];
// Every stage h < gBuilt is in the table and is never written again.
extern std::atomic<int32_t> gBuilt;

void Build(int32_t limit);

// The table with every stage h < limit built (limit a power of two no
// larger than kTableSize). Safe from any thread.
inline Table Ready(int32_t limit) {
  if (gBuilt.load(std::memory_order_acquire) < limit) Build(limit);
  return Table{gRe, gIm};
}

// The recurrence of one stage, factor by factor from w_0 = 1.
struct Recurrence {
  double wr = 1.0;
  double wi = 0.0;
  double wpr;
  double wpi;

  explicit Recurrence(int32_t h);
  void Next() {
    double wtemp = wr;
    wr = wtemp * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
  }
};

}  // namespace ffttwiddle
