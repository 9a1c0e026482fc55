// Conversions shared by the vector kernels, the fits and the parser: the
// program's rounding (nearest, halves away from zero) and truncation into
// 32-bit integers, and the wrap-around into 16 bits. Also the pieces the
// kernels build their loops from: the choice of AVX2 variants, vector types
// and the counting behind the histograms.
//
// Real values outside the int32 range are held at its limits and invalid
// values (NaN, infinities) give 0, so no conversion is ever undefined.
#pragma once

#include "base/LongMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The hottest kernels are built twice, for plain x86-64 and for AVX2, and the
// loader picks the variant the processor runs; elsewhere they build once.
// QB_VECTOR_CLONES compiles one body twice. Where the compiler needs AVX2
// intrinsics to do well, a helper comes as two overloads instead, one marked
// QB_TARGET_DEFAULT (plain C++) and one QB_TARGET_AVX2 (only where
// QB_AVX2_VARIANTS is defined), and the same loader-time choice picks one.
// Not under ThreadSanitizer: the loader runs the choice before the sanitizer's
// run time is up, and the program stops before main.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
// Kernels that convert whole sample arrays on every store and load of a
// trace take a third variant for processors with 64-byte vectors.
#define QB_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#define QB_AVX2_VARIANTS 1
#define QB_TARGET_DEFAULT __attribute__((target("default")))
#define QB_TARGET_AVX2 __attribute__((target("avx2")))
#define QB_TARGET_WIDE __attribute__((target("arch=x86-64-v4")))
#else
#define QB_VECTOR_CLONES
#define QB_WIDE_CLONES
#define QB_TARGET_DEFAULT
#endif

namespace vectorcommon {

// 32-byte vectors of the compiler's vector extension: one register in the
// AVX2 clone of a kernel, two halves on plain x86-64. They are passed by
// reference between always-inlined helpers, because a 32-byte vector as a
// value would depend on whether AVX is enabled.
typedef int16_t Short16 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef int64_t Long4 __attribute__((vector_size(32)));
typedef float Float8 __attribute__((vector_size(32)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int16_t Short4 __attribute__((vector_size(8)));
typedef int16_t Short8 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));

// An unaligned load of a whole vector.
template <typename V, typename T>
[[gnu::always_inline]] inline void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}

// Branch-free forms for the per-element loops, so the compiler can keep them
// in vector registers. The value is held to [lo, hi] first; NaN gives nan.
inline double Clamp(double v, double lo, double hi, double nan) {
  double c = v < hi ? v : hi;
  c = c > lo ? c : lo;
  return v == v ? c : nan;
}

// Halves away from zero for a value already inside the int32 range.
inline int32_t RoundInRange(double c) { return static_cast<int32_t>(c + std::copysign(0.49999999999999994, c)); }

// 0.49999999999999994 is the largest double below one half: adding it and
// truncating rounds halves away from zero without lifting 0.49999999999999994
// itself to 1.
inline int32_t RoundToInt32(double x) {
  if (x != x) return 0;
  if (x <= -2147483648.5) return x == -INFINITY ? 0 : INT32_MIN;
  if (x >= 2147483647.5) return x == INFINITY ? 0 : INT32_MAX;
  return static_cast<int32_t>(x + std::copysign(0.49999999999999994, x));
}

inline int32_t TruncToInt32(double x) {
  if (x != x) return 0;
  if (x <= -2147483649.0) return x == -INFINITY ? 0 : INT32_MIN;
  if (x >= 2147483648.0) return x == INFINITY ? 0 : INT32_MAX;
  return static_cast<int32_t>(x);
}

inline int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

inline int16_t Saturate16(int32_t v) { return static_cast<int16_t>(v <= -32768 ? -32768 : (v >= 32767 ? 32767 : v)); }

// The histogram slot of a bin quotient q (truncated toward zero): 0 below,
// 1 + the bin, nBins + 1 above. Only q > -1 reaches a bin, so values less
// than one bin width below the start still fall in bin 0; NaN is below.
inline int32_t HistogramSlot(double q, int32_t nBins) {
  double c = q >= nBins ? static_cast<double>(nBins) : q;
  c = c > -1.0 ? c : -1.0;
  return static_cast<int32_t>(c) + 1;
}

// Histograms of more than kPairBins (below) and up to kHistogramBins bins
// count in kSubHistograms int32 sub-histograms that take the samples in turn,
// so that neighbouring samples in the same bin do not wait on each other's
// store; the sums then go to the bin array. quotients(k, q) gives the bin
// quotients of samples k .. k + 3 in one vector, so that the divisions run
// four at a time, and quotient(k) that of sample k alone. Larger histograms
// count straight into the bin array.
constexpr int32_t kHistogramBins = 512;
constexpr int32_t kSubHistograms = 4;

// The sub-histograms' counts of slot 1 + b into bins[b], and those below and
// above the bins into lows and highs.
template <typename B>
[[gnu::always_inline]] inline void AddSubHistograms(const int32_t (&counts)[kSubHistograms][kHistogramBins + 2],
                                                    B* bins, int32_t nBins, int32_t& lows, int32_t& highs) {
  for (int32_t l = 0; l < kSubHistograms; ++l) {
    lows += counts[l][0];
    highs += counts[l][nBins + 1];
  }
  for (int32_t b = 0; b < nBins; ++b) {
    int32_t n = 0;
    for (int32_t l = 0; l < kSubHistograms; ++l) n += counts[l][b + 1];
    bins[b] = static_cast<B>(n);
  }
}

// Histograms of up to kPairBins bins count two samples with one store: the
// slots of two samples make one index into a table of 16-bit counters, one
// for every pair of slots, which go to the counts of both slots before any
// of them could wrap. Counting costs one increment for two samples instead
// of one a sample, and the table of a hundred bins still fits the core's
// first cache. The indices wait in a short queue and are counted together:
// an increment whose address comes straight from the vector arithmetic
// would hold up the loads after it until that address is known.
constexpr int32_t kPairSlots = 128;
constexpr int32_t kPairBins = kPairSlots - 2;
constexpr int32_t kPairQueue = 64;

struct PairCounts {
  int32_t slots = 0;  // nBins + 2
  int32_t pending = 0;
  int32_t queued = 0;
  int32_t counts[kPairSlots] = {};
  uint16_t queue[kPairQueue];
  uint16_t pairs[kPairSlots * kPairSlots];

  explicit PairCounts(int32_t nBins) : slots(nBins + 2) {
    for (int32_t a = 0; a < slots; ++a) std::memset(pairs + a * kPairSlots, 0, sizeof(uint16_t) * slots);
  }
};

// The pairs counted so far into the counts of their two slots.
inline void FlushPairs(PairCounts& c) {
  for (int32_t a = 0; a < c.slots; ++a) {
    uint16_t* row = c.pairs + a * kPairSlots;
    int32_t sum = 0;
    for (int32_t b = 0; b < c.slots; ++b) {
      sum += row[b];
      c.counts[b] += row[b];
    }
    c.counts[a] += sum;
    std::memset(row, 0, sizeof(uint16_t) * c.slots);
  }
  c.pending = 0;
}

[[gnu::always_inline]] inline void CountQueue(PairCounts& c) {
  if (c.pending > 65535 - c.queued) FlushPairs(c);
  c.pending += c.queued;
  int32_t i = 0;
  if (c.queued == kPairQueue) {
    for (; i < kPairQueue; i += 4) {
      ++c.pairs[c.queue[i]];
      ++c.pairs[c.queue[i + 1]];
      ++c.pairs[c.queue[i + 2]];
      ++c.pairs[c.queue[i + 3]];
    }
  }
  for (; i < c.queued; ++i) ++c.pairs[c.queue[i]];
  c.queued = 0;
}

// Lane l of first and lane l of second, slots below kPairSlots, as one pair.
template <typename V>
[[gnu::always_inline]] inline void AddPairs(const V& first, const V& second, PairCounts& c) {
  constexpr int32_t kLanes = sizeof(V) / sizeof(first[0]);
  static_assert(kPairQueue % kLanes == 0, "whole vectors fill the queue");
  static_assert(kPairSlots == 1 << 7, "the first slot of a pair is shifted by 7");
  const V index = (first << 7) | second;
  for (int32_t l = 0; l < kLanes; ++l) c.queue[c.queued + l] = static_cast<uint16_t>(index[l]);
  c.queued += kLanes;
  if (c.queued == kPairQueue) CountQueue(c);
}

// The counts of slot 1 + b into bins[b], and those below and above the bins.
template <typename B>
[[gnu::always_inline]] inline void FinishPairs(PairCounts& c, B* bins, int32_t nBins, int32_t& below, int32_t& above) {
  CountQueue(c);
  FlushPairs(c);
  below = c.counts[0];
  above = c.counts[nBins + 1];
  for (int32_t b = 0; b < nBins; ++b) bins[b] = static_cast<B>(c.counts[b + 1]);
}

// HistogramSlot, four at a time.
[[gnu::always_inline]] inline void Slots(const Double4& quotients, int32_t nBins, Int4& s) {
  const Double4 top = Double4{} + static_cast<double>(nBins);
  const Double4 bottom = Double4{} - 1.0;
  Double4 q = quotients >= top ? top : quotients;
  q = q > bottom ? q : bottom;
  s = __builtin_convertvector(q, Int4) + 1;
}

// With up to kPairBins bins, head(c) may count the first samples into c
// its own way and give how many it counted; the rest follow.
template <typename B, typename Quotients, typename Quotient, typename Head>
[[gnu::always_inline]] inline void CountBins(int32_t count, B* bins, int32_t nBins, int32_t& below, int32_t& above,
                                             Quotients quotients, Quotient quotient, Head head) {
  auto slot = [&](int32_t k) { return HistogramSlot(quotient(k), nBins); };
  if (nBins <= kPairBins) {
    PairCounts c(nBins);
    int32_t k = head(c);
    for (; k + 8 <= count; k += 8) {
      Double4 q0, q1;
      quotients(k, q0);
      quotients(k + 4, q1);
      Int4 s0, s1;
      Slots(q0, nBins, s0);
      Slots(q1, nBins, s1);
      AddPairs(s0, s1, c);
    }
    for (; k < count; ++k) ++c.counts[slot(k)];
    FinishPairs(c, bins, nBins, below, above);
    return;
  }
  int32_t lows = 0, highs = 0;
  if (nBins > kHistogramBins) {
    for (int32_t b = 0; b < nBins; ++b) bins[b] = 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t s = slot(k);
      if (s == 0) {
        ++lows;
      } else if (s > nBins) {
        ++highs;
      } else {
        bins[s - 1] += 1;
      }
    }
  } else {
    int32_t counts[kSubHistograms][kHistogramBins + 2];
    for (auto& c : counts) std::memset(c, 0, sizeof(int32_t) * static_cast<size_t>(nBins + 2));
    int32_t k = 0;
    static_assert(kSubHistograms == 4, "one vector of quotients per round");
    for (; k + kSubHistograms <= count; k += kSubHistograms) {
      Double4 q;
      quotients(k, q);
      Int4 s;
      Slots(q, nBins, s);
      for (int32_t l = 0; l < kSubHistograms; ++l) ++counts[l][s[l]];
    }
    for (; k < count; ++k) ++counts[0][slot(k)];
    AddSubHistograms(counts, bins, nBins, lows, highs);
  }
  below = lows;
  above = highs;
}

template <typename B, typename Quotients, typename Quotient>
[[gnu::always_inline]] inline void CountBins(int32_t count, B* bins, int32_t nBins, int32_t& below, int32_t& above,
                                             Quotients quotients, Quotient quotient) {
  CountBins(count, bins, nBins, below, above, quotients, quotient, [](PairCounts&) { return 0; });
}

}  // namespace vectorcommon
