// The radix-2 decimation-in-time transform shared by the 32- and 64-bit FFT
// modules, for records of 64 points and more. Private to numerics/: include
// only from FFTShortKernel.h, FFTReal.cpp and FFTLongReal.cpp.
//
// Every butterfly is the one of the textbook loop, with the same factor and
// the same operations in the same precision, so the transform gives the bits
// the plain loop gives; only the order in which butterflies run differs.
// After the bit-reversal permutation (8 × 8 blocks swapped through
// registers), tiles of 64 points run their six first stages in registers,
// stages up to kBlock run block by block while the block sits in the cache,
// and the later stages go two at a time, so each pass over memory does the
// work of two stages. The products are formed in 64
// bits and stored in T; the sums in T, which for float keeps the 32-bit
// module's rounding. Bit for bit means up to NaN: which of two NaN operands
// an operation passes on is left to the compiler, in the plain loop too.
#pragma once

#include "base/TermIO.h"
#include "numerics/FFTTwiddle.h"
#include "numerics/VectorCommon.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace fftkernel {

typedef double Double8 __attribute__((vector_size(64)));

template <typename T>
struct Lanes;
template <>
struct Lanes<double> {
  using V = Double8;
};
template <>
struct Lanes<float> {
  using V = vectorcommon::Float8;
};

// Stages below it run block by block: a block of doubles (both arrays)
// stays within the second-level cache.
constexpr int32_t kBlock = int32_t{1} << 13;
// Factors computed per run of the recurrence, for stages beyond the table.
constexpr int32_t kChunk = 512;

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

template <typename V, typename T>
[[gnu::always_inline]] inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// The instruction set a variant is built for: Wide where the processor has
// 64-byte vectors, Plain elsewhere.
struct Plain {};
struct Wide {};

#if QB_AVX2_VARIANTS
// GCC 12 widens eight floats to doubles in two halves even where one
// instruction does it; only the Wide variant, built for 64-byte vectors,
// instantiates this.
template <typename V>
[[gnu::always_inline]] inline void WidenWide(Double8& d, const V& v) {
  asm("vcvtps2pd %1, %0" : "=v"(d) : "v"(v));
}
#endif

template <typename Isa, typename D, typename V>
[[gnu::always_inline]] inline void Widen(D& d, const V& v) {
  if constexpr (std::is_same_v<V, D>) {
    d = v;
#if QB_AVX2_VARIANTS
  } else if constexpr (std::is_same_v<Isa, Wide> && std::is_same_v<D, Double8>) {
    WidenWide(d, v);
#endif
  } else {
    d = __builtin_convertvector(v, D);
  }
}

// Butterflies side by side, the same operations lane by lane; D holds as
// many doubles as V holds elements.
template <typename Isa, typename V, typename D>
[[gnu::always_inline]] inline void Butterfly(V& aRe, V& aIm, V& bRe, V& bIm, const D& wr, const D& wi) {
  D br, bi;
  Widen<Isa>(br, bRe);
  Widen<Isa>(bi, bIm);
  V tr = __builtin_convertvector(wr * br - wi * bi, V);
  V ti = __builtin_convertvector(wr * bi + wi * br, V);
  V xr = aRe;
  V xi = aIm;
  bRe = xr - tr;
  bIm = xi - ti;
  aRe = xr + tr;
  aIm = xi + ti;
}

// The reverse transform's factor from a forward one: the imaginary part
// subtracted from zero, exact, and +0 for the first factor 1 + 0i as the
// reverse recurrence starts it (a plain negation would give -0).
template <bool Reverse, typename D>
[[gnu::always_inline]] inline void Direct(D& wi) {
  if constexpr (Reverse) wi = D{} - wi;
}

// Eight forward factors from p, for the direction.
template <bool Reverse>
[[gnu::always_inline]] inline void LoadFactors(Double8& wr, Double8& wi, const double* re, const double* im) {
  vectorcommon::Load(wr, re);
  vectorcommon::Load(wi, im);
  Direct<Reverse>(wi);
}

// Rows become columns: r[k][l] takes r[l][k].
template <typename V>
[[gnu::always_inline]] inline void Transpose8(V* r) {
  V u[8];
  V v[8];
  for (int k = 0; k < 8; k += 2) {
    u[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    u[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  for (int k = 0; k < 8; k += 4) {
    for (int j = 0; j < 2; ++j) {
      v[k + j] = __builtin_shufflevector(u[k + j], u[k + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      v[k + j + 2] = __builtin_shufflevector(u[k + j], u[k + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  }
  for (int k = 0; k < 4; ++k) {
    r[k] = __builtin_shufflevector(v[k], v[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[k + 4] = __builtin_shufflevector(v[k], v[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

constexpr int kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline int32_t ReverseBits(int32_t x, int bits) {
  int32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((x >> b) & 1) << (bits - 1 - b);
  return r;
}

// The bit-reversal permutation of one array of n >= 64 points. An index is
// [high 3 bits | middle | low 3 bits]; the 64 points of one middle value go
// to the 64 of the reversed middle, the 8 × 8 block transposed with its rows
// and lanes in bit-reversed order.
template <typename T>
[[gnu::always_inline]] inline void BitReverseBlocks(int32_t n, T* x, int log2n) {
  using V = typename Lanes<T>::V;
  const int midBits = log2n - 6;
  const int32_t row = n >> 3;
  for (int32_t mid = 0; mid < (int32_t{1} << midBits); ++mid) {
    const int32_t other = ReverseBits(mid, midBits);
    if (other < mid) continue;
    V a[8];
    V b[8];
    for (int h = 0; h < 8; ++h) {
      vectorcommon::Load(a[h], x + h * row + mid * 8);
      vectorcommon::Load(b[h], x + h * row + other * 8);
    }
    Transpose8(a);
    Transpose8(b);
    for (int h = 0; h < 8; ++h) {
      const V& fromB = b[kReverse3[h]];
      const V& fromA = a[kReverse3[h]];
      Store(x + h * row + mid * 8, __builtin_shufflevector(fromB, fromB, 0, 4, 2, 6, 1, 5, 3, 7));
      Store(x + h * row + other * 8, __builtin_shufflevector(fromA, fromA, 0, 4, 2, 6, 1, 5, 3, 7));
    }
  }
}

// The factors of the six first stages: 0..6 one factor of stage 1, 2 or 4 in
// every lane (index h - 1 + m), 7..13 eight consecutive factors of stage 8,
// 16 or 32 (index 7 + h/8 - 1 + m/8).
struct TileFactors {
  Double8 re[14];
  Double8 im[14];
};

template <bool Reverse>
[[gnu::always_inline]] inline void MakeTileFactors(TileFactors& f, ffttwiddle::Table t) {
  for (int32_t h = 1; h <= 4; h <<= 1) {
    for (int32_t m = 0; m < h; ++m) {
      const double wr = t.re[h + m];
      double wi = t.im[h + m];
      Direct<Reverse>(wi);
      f.re[h - 1 + m] = Double8{wr, wr, wr, wr, wr, wr, wr, wr};
      f.im[h - 1 + m] = Double8{wi, wi, wi, wi, wi, wi, wi, wi};
    }
  }
  for (int32_t h = 8; h <= 32; h <<= 1) {
    for (int32_t m = 0; m < h; m += 8) {
      LoadFactors<Reverse>(f.re[7 + h / 8 - 1 + m / 8], f.im[7 + h / 8 - 1 + m / 8], t.re + h + m, t.im + h + m);
    }
  }
}

// Stages 1 to 32 of 64 consecutive points. Transposed, a register holds the
// same point of eight blocks of 8, so stages 1, 2 and 4 pair whole
// registers; transposed back, stages 8, 16 and 32 do too.
template <typename Isa, typename T>
[[gnu::always_inline]] inline void Tile(T* re, T* im, const TileFactors& f) {
  using V = typename Lanes<T>::V;
  V r[8];
  V i[8];
  for (int b = 0; b < 8; ++b) {
    vectorcommon::Load(r[b], re + 8 * b);
    vectorcommon::Load(i[b], im + 8 * b);
  }
  Transpose8(r);
  Transpose8(i);
  for (int h = 1; h <= 4; h <<= 1) {
    for (int q = 0; q < 8; ++q) {
      if ((q & h) != 0) continue;
      const int w = h - 1 + (q & (h - 1));
      Butterfly<Isa>(r[q], i[q], r[q + h], i[q + h], f.re[w], f.im[w]);
    }
  }
  Transpose8(r);
  Transpose8(i);
  for (int h = 1; h <= 4; h <<= 1) {
    for (int b = 0; b < 8; ++b) {
      if ((b & h) != 0) continue;
      const int w = 7 + h - 1 + (b & (h - 1));
      Butterfly<Isa>(r[b], i[b], r[b + h], i[b + h], f.re[w], f.im[w]);
    }
  }
  for (int b = 0; b < 8; ++b) {
    Store(re + 8 * b, r[b]);
    Store(im + 8 * b, i[b]);
  }
}

// The forward factors of one stage from a start index on, handed out run by
// run: straight from the table, or from the recurrence for a stage beyond it.
class Cursor {
 public:
  Cursor(ffttwiddle::Table t, int32_t h, int32_t start) : rec_(h) {
    fromTable_ = h < ffttwiddle::kTableSize;
    if (fromTable_) {
      re_ = t.re + h + start;
      im_ = t.im + h + start;
    } else {
      for (int32_t m = 0; m < start; ++m) rec_.Next();
    }
  }

  // The next count (<= kChunk) factors.
  [[gnu::always_inline]] void Next(int32_t count, const double*& re, const double*& im) {
    if (fromTable_) {
      re = re_;
      im = im_;
      re_ += count;
      im_ += count;
      return;
    }
    for (int32_t m = 0; m < count; ++m) {
      bufRe_[m] = rec_.wr;
      bufIm_[m] = rec_.wi;
      rec_.Next();
    }
    re = bufRe_;
    im = bufIm_;
  }

 private:
  bool fromTable_;
  const double* re_ = nullptr;
  const double* im_ = nullptr;
  ffttwiddle::Recurrence rec_;
  double bufRe_[kChunk];
  double bufIm_[kChunk];
};

// Stage h over len points (h >= 8).
template <typename Isa, bool Reverse, typename T>
[[gnu::always_inline]] inline void Radix2(T* re, T* im, int32_t len, int32_t h, ffttwiddle::Table t) {
  using V = typename Lanes<T>::V;
  Cursor c(t, h, 0);
  for (int32_t m0 = 0; m0 < h; m0 += kChunk) {
    const int32_t count = h - m0 < kChunk ? h - m0 : kChunk;
    const double *wRe, *wIm;
    c.Next(count, wRe, wIm);
    for (int32_t i0 = m0; i0 < len; i0 += 2 * h) {
      for (int32_t k = 0; k < count; k += 8) {
        T* pr = re + i0 + k;
        T* pi = im + i0 + k;
        V ar, ai, br, bi;
        vectorcommon::Load(ar, pr);
        vectorcommon::Load(ai, pi);
        vectorcommon::Load(br, pr + h);
        vectorcommon::Load(bi, pi + h);
        Double8 wr, wi;
        LoadFactors<Reverse>(wr, wi, wRe + k, wIm + k);
        Butterfly<Isa>(ar, ai, br, bi, wr, wi);
        Store(pr, ar);
        Store(pi, ai);
        Store(pr + h, br);
        Store(pi + h, bi);
      }
    }
  }
}

// Stages h and 2h together over len points (h >= 8): four points a quarter
// block apart take their two butterflies of stage h, then their two of 2h.
template <typename Isa, bool Reverse, typename T>
[[gnu::always_inline]] inline void Radix4(T* re, T* im, int32_t len, int32_t h, ffttwiddle::Table t) {
  using V = typename Lanes<T>::V;
  Cursor c1(t, h, 0);
  Cursor c2(t, 2 * h, 0);
  Cursor c3(t, 2 * h, h);
  for (int32_t m0 = 0; m0 < h; m0 += kChunk) {
    const int32_t count = h - m0 < kChunk ? h - m0 : kChunk;
    const double *w1Re, *w1Im, *w2Re, *w2Im, *w3Re, *w3Im;
    c1.Next(count, w1Re, w1Im);
    c2.Next(count, w2Re, w2Im);
    c3.Next(count, w3Re, w3Im);
    for (int32_t i0 = m0; i0 < len; i0 += 4 * h) {
      for (int32_t k = 0; k < count; k += 8) {
        T* pr = re + i0 + k;
        T* pi = im + i0 + k;
        V r0, r1, r2, r3, i0v, i1, i2, i3;
        vectorcommon::Load(r0, pr);
        vectorcommon::Load(r1, pr + h);
        vectorcommon::Load(r2, pr + 2 * h);
        vectorcommon::Load(r3, pr + 3 * h);
        vectorcommon::Load(i0v, pi);
        vectorcommon::Load(i1, pi + h);
        vectorcommon::Load(i2, pi + 2 * h);
        vectorcommon::Load(i3, pi + 3 * h);
        Double8 wr, wi;
        LoadFactors<Reverse>(wr, wi, w1Re + k, w1Im + k);
        Butterfly<Isa>(r0, i0v, r1, i1, wr, wi);
        Butterfly<Isa>(r2, i2, r3, i3, wr, wi);
        LoadFactors<Reverse>(wr, wi, w2Re + k, w2Im + k);
        Butterfly<Isa>(r0, i0v, r2, i2, wr, wi);
        LoadFactors<Reverse>(wr, wi, w3Re + k, w3Im + k);
        Butterfly<Isa>(r1, i1, r3, i3, wr, wi);
        Store(pr, r0);
        Store(pr + h, r1);
        Store(pr + 2 * h, r2);
        Store(pr + 3 * h, r3);
        Store(pi, i0v);
        Store(pi + h, i1);
        Store(pi + 2 * h, i2);
        Store(pi + 3 * h, i3);
      }
    }
  }
}

// Stages from <= h < to over len points, two at a time while two remain.
template <typename Isa, bool Reverse, typename T>
[[gnu::always_inline]] inline void Stages(T* re, T* im, int32_t len, int32_t from, int32_t to, ffttwiddle::Table t) {
  int32_t h = from;
  while (h < to) {
    if (2 * h < to) {
      Radix4<Isa, Reverse>(re, im, len, h, t);
      h *= 4;
    } else {
      Radix2<Isa, Reverse>(re, im, len, h, t);
      h *= 2;
    }
  }
}

// Records of 64 points and more.
template <typename Isa, bool Reverse, typename T>
[[gnu::always_inline]] inline void LongTransform(int32_t n, T* re, T* im) {
  const ffttwiddle::Table t = ffttwiddle::Ready(n < ffttwiddle::kTableSize ? n : ffttwiddle::kTableSize);
  const int log2n = __builtin_ctz(static_cast<uint32_t>(n));
  BitReverseBlocks(n, re, log2n);
  BitReverseBlocks(n, im, log2n);
  TileFactors f;
  MakeTileFactors<Reverse>(f, t);
  const int32_t block = n < kBlock ? n : kBlock;
  for (int32_t b0 = 0; b0 < n; b0 += block) {
    for (int32_t p = b0; p < b0 + block; p += 64) Tile<Isa>(re + p, im + p, f);
    Stages<Isa, Reverse>(re + b0, im + b0, block, 64, block, t);
  }
  Stages<Isa, Reverse>(re, im, n, block, n, t);
}

// Short and long records build as separate functions: the long one's frame
// (factor registers, buffers of the recurrence) would slow the short one.
template <typename Isa, typename T>
[[gnu::always_inline]] inline void DoLong(int32_t n, T* re, T* im, bool reverse) {
  if (reverse) {
    LongTransform<Isa, true>(n, re, im);
  } else {
    LongTransform<Isa, false>(n, re, im);
  }
}

// Whether FFTShortKernel takes a record of n points.
inline bool IsShort(int32_t n) { return n < 64; }

}  // namespace fftkernel
