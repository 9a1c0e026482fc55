// The FFT of records of 2 to 32 points, shared by the 32- and 64-bit
// modules. Private to numerics/: include only from FFTReal.cpp and
// FFTLongReal.cpp.
//
// A record shorter than a tile of FFTKernel runs each stage's butterflies
// side by side in two registers, with every index known when the program is
// built. Every butterfly is the one of the textbook loop, as in FFTKernel.
#pragma once

#include "numerics/FFTKernel.h"
#include "numerics/FFTTwiddle.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace fftkernel {

// One butterfly, scalar: a (lower) and b (upper), factor (wr, wi).
template <typename T>
[[gnu::always_inline]] inline void ButterflyOne(T& aRe, T& aIm, T& bRe, T& bIm, double wr, double wi) {
  T tr = static_cast<T>(wr * static_cast<double>(bRe) - wi * static_cast<double>(bIm));
  T ti = static_cast<T>(wr * static_cast<double>(bIm) + wi * static_cast<double>(bRe));
  T xr = aRe;
  T xi = aIm;
  bRe = xr - tr;
  bIm = xi - ti;
  aRe = xr + tr;
  aIm = xi + ti;
}

// A butterfly whose factor is exactly 1 + 0i (stage 1's only factor, in
// either direction): a product with 1 or 0 is exact in any precision and so
// is adding ±0, so forming the products in T gives the bits the 64-bit
// products give, without widening.
template <typename V>
[[gnu::always_inline]] inline void UnitButterfly(V& aRe, V& aIm, V& bRe, V& bIm) {
  const V zero{};
  V tr = bRe - zero * bIm;
  V ti = bIm + zero * bRe;
  V xr = aRe;
  V xi = aIm;
  bRe = xr - tr;
  bIm = xi - ti;
  aRe = xr + tr;
  aIm = xi + ti;
}

constexpr int32_t ReverseIndex(int32_t k, int32_t n) {
  int32_t r = 0;
  for (int32_t b = 1; b < n; b <<= 1) r = (r << 1) | ((k & b) != 0 ? 1 : 0);
  return r;
}

// A record shorter than a tile, with every loop bound known: the compiler
// lays the whole transform out in registers.
template <int32_t N, bool Reverse, typename T>
[[gnu::always_inline]] inline void Short(T* re, T* im, ffttwiddle::Table t) {
  T r[N];
  T i[N];
#pragma GCC unroll 32
  for (int32_t k = 0; k < N; ++k) {
    r[k] = re[ReverseIndex(k, N)];
    i[k] = im[ReverseIndex(k, N)];
  }
#pragma GCC unroll 5
  for (int32_t h = 1; h < N; h <<= 1) {
    // Butterfly b joins a = b / h · 2h + b mod h and a + h.
#pragma GCC unroll 16
    for (int32_t b = 0; b < N / 2; ++b) {
      const int32_t m = b % h;
      const int32_t a = b / h * 2 * h + m;
      double wi = t.im[h + m];
      Direct<Reverse>(wi);
      ButterflyOne(r[a], i[a], r[a + h], i[a + h], t.re[h + m], wi);
    }
  }
#pragma GCC unroll 32
  for (int32_t k = 0; k < N; ++k) {
    re[k] = r[k];
    im[k] = i[k];
  }
}

// A record of N = 2L points as two registers of L lanes, each stage's L
// butterflies side by side. Which point a lane holds changes from stage to
// stage; the register pairs are only ever rearranged by fixed shuffles: the
// bit reversal and each stage's pairing folded into one per stage.
template <int32_t N>
struct ShortOrder {
  static constexpr int32_t kLanes = N / 2;
  static constexpr int32_t kStages = N == 4 ? 2 : N == 8 ? 3 : N == 16 ? 4 : 5;
  // Lane b of stage s takes lane gatherA (upper: gatherB) of the previous
  // register pair (0 .. N-1, the second register from L on).
  int32_t gatherA[kStages][kLanes] = {};
  int32_t gatherB[kStages][kLanes] = {};
  // Point p of the result is lane out[p] of the last pair.
  int32_t out[N] = {};

  constexpr ShortOrder() {
    // source[p]: where point p of the bit-reversed record sits now.
    int32_t source[N] = {};
    for (int32_t p = 0; p < N; ++p) source[p] = ReverseIndex(p, N);
    for (int32_t s = 0, h = 1; s < kStages; ++s, h *= 2) {
      int32_t next[N] = {};
      for (int32_t b = 0; b < kLanes; ++b) {
        const int32_t a = b / h * 2 * h + b % h;
        gatherA[s][b] = source[a];
        gatherB[s][b] = source[a + h];
        next[a] = b;
        next[a + h] = kLanes + b;
      }
      for (int32_t p = 0; p < N; ++p) source[p] = next[p];
    }
    for (int32_t p = 0; p < N; ++p) out[p] = source[p];
  }
};

template <int32_t N>
inline constexpr ShortOrder<N> kShortOrder{};

template <typename V, int32_t N, int32_t S, size_t... B>
[[gnu::always_inline]] inline void GatherStage(V& a, V& b, const V& x, const V& y, std::index_sequence<B...>) {
  a = __builtin_shufflevector(x, y, kShortOrder<N>.gatherA[S][B]...);
  b = __builtin_shufflevector(x, y, kShortOrder<N>.gatherB[S][B]...);
}

template <typename V, int32_t N, size_t... P>
[[gnu::always_inline]] inline void Ungather(V& lo, V& hi, const V& x, const V& y, std::index_sequence<P...>) {
  lo = __builtin_shufflevector(x, y, kShortOrder<N>.out[P]...);
  hi = __builtin_shufflevector(x, y, kShortOrder<N>.out[N / 2 + P]...);
}

// Lane b takes factor b mod h of stage h, from the table's row of stage h.
template <typename D, int32_t H, size_t... B>
[[gnu::always_inline]] inline void StageFactors(D& w, const double* row, std::index_sequence<B...>) {
  D v;
  vectorcommon::Load(v, row);
  w = __builtin_shufflevector(v, v, static_cast<int32_t>(B % H)...);
}

template <typename Isa, int32_t N, bool Reverse, typename T, typename V, typename D, int32_t S>
[[gnu::always_inline]] inline void ShortStage(V& x, V& y, V& u, V& v, ffttwiddle::Table t) {
  constexpr int32_t h = int32_t{1} << S;
  using Lanes = std::make_index_sequence<N / 2>;
  V aRe, bRe, aIm, bIm;
  GatherStage<V, N, S>(aRe, bRe, x, y, Lanes{});
  GatherStage<V, N, S>(aIm, bIm, u, v, Lanes{});
  if constexpr (S == 0) {
    UnitButterfly(aRe, aIm, bRe, bIm);
  } else {
    D wr, wi;
    StageFactors<D, h>(wr, t.re + h, Lanes{});
    StageFactors<D, h>(wi, t.im + h, Lanes{});
    Direct<Reverse>(wi);
    Butterfly<Isa>(aRe, aIm, bRe, bIm, wr, wi);
  }
  x = aRe;
  y = bRe;
  u = aIm;
  v = bIm;
}

template <typename Isa, int32_t N, bool Reverse, typename T, size_t... S>
[[gnu::always_inline]] inline void ShortLanes(T* re, T* im, ffttwiddle::Table t, std::index_sequence<S...>) {
  typedef T V __attribute__((vector_size(sizeof(T) * N / 2)));
  typedef double D __attribute__((vector_size(sizeof(double) * N / 2)));
  V x, y, u, v;
  vectorcommon::Load(x, re);
  vectorcommon::Load(y, re + N / 2);
  vectorcommon::Load(u, im);
  vectorcommon::Load(v, im + N / 2);
  (ShortStage<Isa, N, Reverse, T, V, D, static_cast<int32_t>(S)>(x, y, u, v, t), ...);
  V lo, hi;
  Ungather<V, N>(lo, hi, x, y, std::make_index_sequence<N / 2>{});
  Store(re, lo);
  Store(re + N / 2, hi);
  Ungather<V, N>(lo, hi, u, v, std::make_index_sequence<N / 2>{});
  Store(im, lo);
  Store(im + N / 2, hi);
}

// Records of 2 to 32 points.
template <typename Isa, bool Reverse, typename T>
[[gnu::always_inline]] inline void ShortTransform(int32_t n, T* re, T* im) {
  const ffttwiddle::Table t = ffttwiddle::Ready(n);
  switch (n) {
    case 2:
      return UnitButterfly(re[0], im[0], re[1], im[1]);
    case 4:
      return ShortLanes<Isa, 4, Reverse>(re, im, t, std::make_index_sequence<2>{});
    case 8:
      return ShortLanes<Isa, 8, Reverse>(re, im, t, std::make_index_sequence<3>{});
    case 16:
      return ShortLanes<Isa, 16, Reverse>(re, im, t, std::make_index_sequence<4>{});
    case 32:
      // Sixteen doubles make two registers a side, which the shuffles
      // handle worse than plain code.
      if constexpr (std::is_same_v<T, double>) return Short<32, Reverse>(re, im, t);
      return ShortLanes<Isa, 32, Reverse>(re, im, t, std::make_index_sequence<5>{});
    default:
      return;
  }
}

// Each direction its own code.
template <typename Isa, typename T>
[[gnu::always_inline]] inline void DoShort(int32_t n, T* re, T* im, bool reverse) {
  if (reverse) {
    ShortTransform<Isa, true>(n, re, im);
  } else {
    ShortTransform<Isa, false>(n, re, im);
  }
}

}  // namespace fftkernel
