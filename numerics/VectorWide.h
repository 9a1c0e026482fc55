// The 64-byte vector pieces shared by the kernels that scale reals and
// round them to integers, the histogram count of real elements and the
// counting of the histograms' pairs: the processor variant for x86-64-v4
// only (see QB_TARGET_WIDE in VectorCommon.h). Private to numerics/.
#pragma once

#include "numerics/VectorCommon.h"

#if QB_AVX2_VARIANTS
#include <immintrin.h>

#include <cmath>

// GCC 12 takes the deliberately undefined pass-through vectors inside the
// 64-byte intrinsics for uninitialised ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vectorwide {

// The compiler writes the selections of the plain loops as compares and
// blends; minimum and maximum are the same selections in one instruction
// each (both give their second operand for NaN).
struct WideRound {
  __m512d factor, offset, sign, half;
};

QB_TARGET_WIDE inline WideRound MakeWideRound(double factor, double offset) {
  return WideRound{_mm512_set1_pd(factor), _mm512_set1_pd(offset), _mm512_set1_pd(-0.0),
                   _mm512_set1_pd(0.49999999999999994)};
}

// Sixteen samples scaled in two vectors of doubles.
QB_TARGET_WIDE inline void ScaleWide(const float* p, const WideRound& w, __m512d& a, __m512d& b) {
  a = _mm512_cvtps_pd(_mm256_loadu_ps(p));
  b = _mm512_cvtps_pd(_mm256_loadu_ps(p + 8));
  a = _mm512_add_pd(_mm512_mul_pd(a, w.factor), w.offset);
  b = _mm512_add_pd(_mm512_mul_pd(b, w.factor), w.offset);
}

// Halves away from zero once truncated: the largest double below one half,
// with the value's sign, added ((c AND sign) OR half in one instruction).
// Beyond the int32 range the sum stays beyond it.
QB_TARGET_WIDE inline __m512d AwayFromZero(__m512d c, const WideRound& w) {
  const __m512i bits =
      _mm512_ternarylogic_epi64(_mm512_castpd_si512(c), _mm512_castpd_si512(w.sign), _mm512_castpd_si512(w.half), 0xEA);
  return _mm512_add_pd(c, _mm512_castsi512_pd(bits));
}

// Sixteen elements as two vectors of doubles, and which of them are invalid
// (quiet and signalling NaN, plus and minus infinity).
QB_TARGET_WIDE inline void LoadDoubles(const float* p, __m512d& a, __m512d& b, __mmask8& badA, __mmask8& badB) {
  const __m512 x = _mm512_loadu_ps(p);
  const __mmask16 bad = _mm512_fpclass_ps_mask(x, 0x99);
  a = _mm512_cvtps_pd(_mm512_castps512_ps256(x));
  b = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)));
  badA = static_cast<__mmask8>(bad);
  badB = static_cast<__mmask8>(bad >> 8);
}

QB_TARGET_WIDE inline void LoadDoubles(const double* p, __m512d& a, __m512d& b, __mmask8& badA, __mmask8& badB) {
  a = _mm512_loadu_pd(p);
  b = _mm512_loadu_pd(p + 8);
  badA = _mm512_fpclass_pd_mask(a, 0x99);
  badB = _mm512_fpclass_pd_mask(b, 0x99);
}

// The histogram slots of eight elements from their bin quotients
// (x + Offset) / Width, as HistogramSlot gives them: the quotient held to
// nBins, NaN and what lies at or below -1 to -1, truncated, plus 1. An
// invalid element counts as below.
QB_TARGET_WIDE inline __m256i DividedSlots(__m512d x, __mmask8 invalid, __m512d offset, __m512d width, __m512d top) {
  __m512d q = _mm512_div_pd(_mm512_add_pd(x, offset), width);
  q = _mm512_mask_mov_pd(q, _mm512_cmp_pd_mask(q, top, _CMP_GE_OQ), top);
  // The maximum gives its second operand for NaN.
  q = _mm512_mask_mov_pd(_mm512_max_pd(q, _mm512_set1_pd(-1.0)), invalid, _mm512_set1_pd(-1.0));
  return _mm256_add_epi32(_mm512_cvttpd_epi32(q), _mm256_set1_epi32(1));
}

// The pairs of the 64-byte variants are counted through the addresses of
// their counters: the address waits in a ring for one turn, so that the
// increment neither waits on the arithmetic that made it nor needs an index
// register (one load and one increment a pair). The ring has kPlaces places
// of eight pairs, filled in turn by the callers' unrolled rounds. A counter
// can take 32768 pairs between two drains without wrapping, since every
// drain leaves each counter below 32768 (and the ring starts on counters
// below that).
struct PairRing {
  static constexpr int32_t kPlaces = 8;
  static constexpr int32_t kPairs = kPlaces * 8;
  // Turns between drains: with the pairs the ring holds at the end, at most
  // 32768 pairs are counted between two drains.
  static constexpr int32_t kDrainTurns = 32768 / kPairs - 1;
  alignas(64) uint16_t* ring[kPairs];
  uint16_t sink = 0;  // where the ring points before it holds pairs
  int32_t untilDrain = kDrainTurns;

  PairRing() {
    for (uint16_t*& p : ring) p = &sink;
  }
};

// The counters that reached 32768 into the counts of their two slots.
QB_TARGET_WIDE inline void DrainPairs(vectorcommon::PairCounts& c) {
  const __m512i half = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
  for (int32_t a = 0; a < c.slots; ++a) {
    uint16_t* row = c.pairs + a * vectorcommon::kPairSlots;
    for (int32_t b = 0; b < c.slots; b += 32) {
      const __mmask32 lanes = c.slots - b >= 32 ? ~__mmask32{0} : (__mmask32{1} << (c.slots - b)) - 1;
      uint32_t full = _mm512_mask_cmpge_epu16_mask(lanes, _mm512_maskz_loadu_epi16(lanes, row + b), half);
      for (; full != 0; full &= full - 1) {
        const int32_t t = b + __builtin_ctz(full);
        c.counts[a] += row[t];
        c.counts[t] += row[t];
        row[t] = 0;
      }
    }
  }
}

// Eight pairs, as the byte offsets of their counters (16 or 32 bits each)
// from the address in every lane of base, into one place of the ring; the
// eight pairs that were there are counted.
QB_TARGET_WIDE inline void RingAddresses(__m512i offsets, __m512i base, PairRing& r, int32_t place) {
  uint16_t** at = r.ring + 8 * place;
  for (int32_t l = 0; l < 8; ++l) ++*at[l];
  _mm512_store_si512(at, _mm512_add_epi64(base, offsets));
}

QB_TARGET_WIDE inline void RingOffsets(__m128i offsets, __m512i base, PairRing& r, int32_t place) {
  RingAddresses(_mm512_cvtepu16_epi64(offsets), base, r, place);
}

QB_TARGET_WIDE inline void RingOffsets(__m256i offsets, __m512i base, PairRing& r, int32_t place) {
  RingAddresses(_mm512_cvtepu32_epi64(offsets), base, r, place);
}

// The address of c.pairs in every lane.
QB_TARGET_WIDE inline __m512i PairsBase(const vectorcommon::PairCounts& c) {
  return _mm512_set1_epi64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(c.pairs)));
}

// After every place of the ring was filled once more.
QB_TARGET_WIDE inline void RingTurned(vectorcommon::PairCounts& c, PairRing& r) {
  if (--r.untilDrain == 0) {
    DrainPairs(c);
    r.untilDrain = PairRing::kDrainTurns;
  }
}

// The pairs still in the ring, then a drain, so that the counters can take
// the pairs of the plain loops after.
QB_TARGET_WIDE inline void FinishRing(vectorcommon::PairCounts& c, PairRing& r) {
  for (uint16_t* p : r.ring) ++*p;
  DrainPairs(c);
}

// Histograms of up to kPairBins bins take the bin quotient from a
// multiplication by the reciprocal of the width: the divider would set the
// pace of the loop. In the range that decides a bin the product is within
// 2^-44 of the quotient, so it truncates to the same bin unless it lies that
// close to a whole number; sixteen elements with a product that close are
// divided after all. The products are held to [-1.5, nBins + 0.5] first,
// which keeps every bin and puts those beyond far from a whole number.
// Counts whole groups of elements into c, which must hold no queued pair
// and no counter of 32768 or more (as a new one), and gives how many
// elements that was.
template <typename T>
QB_TARGET_WIDE inline int32_t CountByReciprocal(const T* source, int32_t count, double offset, double width,
                                                int32_t nBins, vectorcommon::PairCounts& c) {
  const __m512d shift = _mm512_set1_pd(offset), divisor = _mm512_set1_pd(width);
  const __m512d reciprocal = _mm512_set1_pd(1.0 / width);
  const __m512d lowest = _mm512_set1_pd(-1.5), highest = _mm512_set1_pd(nBins + 0.5);
  const __m512d near = _mm512_set1_pd(0x1p-40), nearBelow = _mm512_set1_pd(-0x1p-40);
  const __m512d top = _mm512_set1_pd(static_cast<double>(nBins));
  // Slot s + 1 of the first element and t + 1 of the second make the pair
  // whose counter lies at byte offset ((s + 1) << 8) + 2 (t + 1).
  const __m256i pairOne = _mm256_set1_epi32((1 << 8) + 2), minusOne = _mm256_set1_epi32(-1);
  // Each round of sixteen elements fills one place of the ring.
  constexpr int32_t kRounds = PairRing::kPlaces;
  const __m512i base = PairsBase(c);
  PairRing ring;
  int32_t k = 0;
  for (; k + 16 * kRounds <= count; k += 16 * kRounds) {
    for (int32_t r = 0; r < kRounds; ++r) {
      const T* p = source + k + 16 * r;
      // The loop does enough work a cache line that the processor would run
      // too few lines ahead on its own.
      __builtin_prefetch(p + 2048 / sizeof(T));
      __m512d x[2];
      __mmask8 invalid[2], unsure = 0;
      __m256i whole[2];
      LoadDoubles(p, x[0], x[1], invalid[0], invalid[1]);
      for (int32_t v = 0; v < 2; ++v) {
        __m512d held = _mm512_mul_pd(_mm512_add_pd(x[v], shift), reciprocal);
        held = _mm512_min_pd(_mm512_max_pd(held, lowest), highest);
        // Invalid elements take -1, below (their products were held to -1.5
        // or nBins + 0.5, far from a whole number).
        whole[v] = _mm256_mask_blend_epi32(invalid[v], _mm512_cvttpd_epi32(held), minusOne);
        // The signed distance to the nearest whole number.
        const __m512d part = _mm512_reduce_pd(held, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        unsure = static_cast<__mmask8>(
            unsure | _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(part, near, _CMP_LE_OQ), part, nearBelow, _CMP_GE_OQ));
      }
      __m256i offsets;
      if (unsure == 0) {
        const __m256i first = _mm256_slli_epi32(whole[0], 8);
        offsets = _mm256_add_epi32(_mm256_add_epi32(first, _mm256_add_epi32(whole[1], whole[1])), pairOne);
      } else {
        const __m256i first = DividedSlots(x[0], invalid[0], shift, divisor, top);
        const __m256i second = DividedSlots(x[1], invalid[1], shift, divisor, top);
        offsets = _mm256_or_si256(_mm256_slli_epi32(first, 8), _mm256_slli_epi32(second, 1));
      }
      RingOffsets(offsets, base, ring, r);
    }
    RingTurned(c, ring);
  }
  FinishRing(c, ring);
  return k;
}

// Float elements whose quotients need less: the same count in single
// precision, sixteen elements a vector. With s = |Offset| / Width, the
// single-precision product lies within 2^-24 (1.02 s + 390) of the exact
// quotient wherever that decides a bin (|quotient| <= 128); sixteen elements
// with a product within twice that of a whole number are divided in double
// precision after all. False, with nothing counted, where that margin would
// be too wide to be rare or the single-precision operands do not exist.
QB_TARGET_WIDE inline bool CountSingleByReciprocal(const float* source, int32_t count, double offset, double width,
                                                   int32_t nBins, vectorcommon::PairCounts& c, int32_t& counted) {
  const double spread = std::fabs(offset) / width;
  const double reciprocal = 1.0 / width;
  const double margin = (spread + 512.0) * 0x1p-22;
  if (!(margin <= 0x1p-6) || !(reciprocal >= 0x1p-126 && reciprocal <= 0x1p127) || !(std::fabs(offset) <= 0x1p127)) {
    return false;
  }
  const __m512 shift = _mm512_set1_ps(static_cast<float>(offset));
  const __m512 factor = _mm512_set1_ps(static_cast<float>(reciprocal));
  const __m512 lowest = _mm512_set1_ps(-1.5f), highest = _mm512_set1_ps(static_cast<float>(nBins) + 0.5f);
  const __m512 near = _mm512_set1_ps(static_cast<float>(margin)),
               nearBelow = _mm512_set1_ps(-static_cast<float>(margin));
  const __m512d shiftWide = _mm512_set1_pd(offset), divisor = _mm512_set1_pd(width);
  const __m512d top = _mm512_set1_pd(static_cast<double>(nBins));
  const __m512i minusOne = _mm512_set1_epi32(-1);
  const __m256i pairOne = _mm256_set1_epi32((1 << 8) + 2);
  constexpr int32_t kRounds = PairRing::kPlaces;
  const __m512i base = PairsBase(c);
  PairRing ring;
  int32_t k = 0;
  for (; k + 16 * kRounds <= count; k += 16 * kRounds) {
    for (int32_t r = 0; r < kRounds; ++r) {
      const float* p = source + k + 16 * r;
      __builtin_prefetch(p + 2048 / sizeof(float));
      const __m512 x = _mm512_loadu_ps(p);
      // Quiet and signalling NaN, plus and minus infinity.
      const __mmask16 invalid = _mm512_fpclass_ps_mask(x, 0x99);
      __m512 held = _mm512_mul_ps(_mm512_add_ps(x, shift), factor);
      held = _mm512_min_ps(_mm512_max_ps(held, lowest), highest);
      const __m512i whole = _mm512_mask_blend_epi32(invalid, _mm512_cvttps_epi32(held), minusOne);
      const __m512 part = _mm512_reduce_ps(held, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      const __mmask16 unsure =
          _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(part, near, _CMP_LE_OQ), part, nearBelow, _CMP_GE_OQ);
      __m256i offsets;
      if (unsure == 0) {
        const __m256i second = _mm512_extracti64x4_epi64(whole, 1);
        offsets = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(_mm512_castsi512_si256(whole), 8), _mm256_add_epi32(second, second)),
            pairOne);
      } else {
        __m512d a, b;
        __mmask8 badA, badB;
        LoadDoubles(p, a, b, badA, badB);
        const __m256i first = DividedSlots(a, badA, shiftWide, divisor, top);
        const __m256i second = DividedSlots(b, badB, shiftWide, divisor, top);
        offsets = _mm256_or_si256(_mm256_slli_epi32(first, 8), _mm256_slli_epi32(second, 1));
      }
      RingOffsets(offsets, base, ring, r);
    }
    RingTurned(c, ring);
  }
  FinishRing(c, ring);
  counted = k;
  return true;
}
}  // namespace vectorwide

#pragma GCC diagnostic pop
#endif
