#include "numerics/VectorInt.h"

#include "numerics/VectorCommon.h"
#include "numerics/VectorWide.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#if QB_AVX2_VARIANTS
#include <immintrin.h>
#endif

using vectorcommon::Clamp;
using vectorcommon::Load;
using vectorcommon::Low16;
using vectorcommon::RoundInRange;
using vectorcommon::RoundToInt32;
using vectorcommon::Saturate16;
using vectorcommon::Short16;
using vectorcommon::TruncToInt32;

namespace {

// 32766 samples of at most 32768 in magnitude stay inside int32.
constexpr int32_t kPartialSum = 32766;

// Sum of one block of at most kPartialSum samples, and with it the sum of
// the squares (each at most 2^30, formed exactly in 32 bits).
QB_TARGET_DEFAULT int32_t BlockSum(const int16_t* p, int32_t n) {
  int32_t s = 0;
  for (int32_t k = 0; k < n; ++k) s += p[k];
  return s;
}

QB_TARGET_DEFAULT void BlockMoments(const int16_t* p, int32_t n, int32_t& sum, uint64_t& squares) {
  int32_t s = 0;
  uint64_t q = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = p[k];
    s += x;
    q += static_cast<uint32_t>(x * x);
  }
  sum = s;
  squares = q;
}

#if QB_AVX2_VARIANTS
// vpmaddwd adds the products of neighbouring samples into 32-bit lanes: with
// ones it sums pairs, with the samples themselves it sums pairs of squares
// (at most 2^31, so read as unsigned).
QB_TARGET_AVX2 inline int32_t AddLanes32(__m256i v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

QB_TARGET_AVX2 inline uint64_t AddLanes64(__m256i v) {
  __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s));
}

QB_TARGET_AVX2 inline __m256i Load16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QB_TARGET_AVX2 int32_t BlockSum(const int16_t* p, int32_t n) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
  int32_t k = 0;
  for (; k + 32 <= n; k += 32) {
    a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(Load16(p + k), ones));
    a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(Load16(p + k + 16), ones));
  }
  int32_t s = AddLanes32(_mm256_add_epi32(a0, a1));
  for (; k < n; ++k) s += p[k];
  return s;
}

QB_TARGET_AVX2 void BlockMoments(const int16_t* p, int32_t n, int32_t& sum, uint64_t& squares) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i s = _mm256_setzero_si256(), q0 = _mm256_setzero_si256(), q1 = _mm256_setzero_si256();
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256i x = Load16(p + k);
    s = _mm256_add_epi32(s, _mm256_madd_epi16(x, ones));
    const __m256i pairs = _mm256_madd_epi16(x, x);
    q0 = _mm256_add_epi64(q0, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(pairs)));
    q1 = _mm256_add_epi64(q1, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(pairs, 1)));
  }
  int32_t s1 = AddLanes32(s);
  uint64_t q = AddLanes64(_mm256_add_epi64(q0, q1));
  for (; k < n; ++k) {
    const int32_t x = p[k];
    s1 += x;
    q += static_cast<uint32_t>(x * x);
  }
  sum = s1;
  squares = q;
}
#endif

int64_t ExactSum(const int16_t* source, int32_t count) {
  int64_t total = 0;
  for (int32_t start = 0; start < count; start += kPartialSum) {
    total += BlockSum(source + start, count - start < kPartialSum ? count - start : kPartialSum);
  }
  return total;
}

// Full-scale samples (see FloatAndScale_VectorInt) and the rest scaled.
struct FullScale {
  double factor;
  int32_t offset;
  int32_t lo, hi;
  float low, high;
};

inline float FloatAndScale1(int32_t x, const FullScale& c) {
  return x <= c.lo ? c.low : (x >= c.hi ? c.high : static_cast<float>(c.factor * static_cast<double>(x + c.offset)));
}

QB_TARGET_DEFAULT void FloatAndScaleLoop(const int16_t* source, float* dest, int32_t count, const FullScale& c) {
  for (int32_t k = 0; k < count; ++k) dest[k] = FloatAndScale1(source[k], c);
}

// Factor·x + Offset truncated, for a factor and offset whose every result
// is finite: held to int16 with saturate, else the low 16 bits of the
// value held to int32.
inline int16_t ScaleTruncate1(int32_t x, double factor, double offset, bool saturate) {
  const double v = factor * x + offset;
  if (saturate) return static_cast<int16_t>(static_cast<int32_t>(Clamp(v, -32768.0, 32767.0, 0.0)));
  return Low16(static_cast<int32_t>(Clamp(v, -2147483648.0, 2147483647.0, 0.0)));
}

QB_TARGET_DEFAULT void ScaleTruncateLoop(const int16_t* source, int16_t* dest, int32_t count, double factor,
                                         double offset, bool saturate) {
  if (saturate) {
    for (int32_t k = 0; k < count; ++k) dest[k] = ScaleTruncate1(source[k], factor, offset, true);
  } else {
    for (int32_t k = 0; k < count; ++k) dest[k] = ScaleTruncate1(source[k], factor, offset, false);
  }
}

// Factor·x + Offset rounded, for a finite factor and offset; an invalid x
// gives 0. x - x is 0 exactly for a valid x; the test stays in the lanes of
// the double arithmetic instead of being narrowed to 16-bit lanes.
inline int16_t ScaleRound1(float source, double factor, double offset, bool saturate) {
  const double x = source;
  const double v = factor * x + offset;
  if (saturate) {
    // Clamping first is exact: rounding an in-range value cannot leave int16.
    double c = v < 32767.0 ? v : 32767.0;
    c = c > -32768.0 ? c : -32768.0;
    c = x - x == 0.0 ? c : 0.0;
    return static_cast<int16_t>(RoundInRange(c));
  }
  double c = v < 2147483647.0 ? v : 2147483647.0;
  c = c > -2147483648.0 ? c : -2147483648.0;
  c = x - x == 0.0 && v - v == 0.0 ? c : 0.0;
  return Low16(RoundInRange(c));
}

QB_TARGET_DEFAULT void ScaleRoundLoop(const float* source, int16_t* dest, int32_t count, double factor, double offset,
                                      bool saturate) {
  if (saturate) {
    for (int32_t k = 0; k < count; ++k) dest[k] = ScaleRound1(source[k], factor, offset, true);
  } else {
    for (int32_t k = 0; k < count; ++k) dest[k] = ScaleRound1(source[k], factor, offset, false);
  }
}

QB_TARGET_DEFAULT void SaturatedOffsetLoop(const int16_t* source, int16_t* dest, int32_t count, int16_t offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = Saturate16(source[k] + offset);
}

#if QB_AVX2_VARIANTS
// A saturating 16-bit addition is x + Offset held to [-32768, 32767].
QB_TARGET_AVX2 void SaturatedOffsetLoop(const int16_t* source, int16_t* dest, int32_t count, int16_t offset) {
  const __m256i o = _mm256_set1_epi16(offset);
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + k), _mm256_adds_epi16(Load16(source + k), o));
  }
  for (; k < count; ++k) dest[k] = Saturate16(source[k] + offset);
}

// Eight samples as two vectors of doubles.
QB_TARGET_AVX2 inline void ToDouble(__m256i x32, __m256d& lo, __m256d& hi) {
  lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(x32));
  hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(x32, 1));
}

QB_TARGET_AVX2 inline __m256i Load8(const int16_t* p) {
  return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Eight int32 values that already fit int16, packed and stored.
QB_TARGET_AVX2 inline void Store8(int16_t* p, __m128i lo, __m128i hi) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(lo, hi));
}

// Eight int32 values whose low 16 bits are stored.
QB_TARGET_AVX2 inline void StoreLow16(int16_t* p, __m128i lo, __m128i hi) {
  const __m128i mask = _mm_set1_epi32(0xFFFF);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_packus_epi32(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask)));
}

QB_TARGET_AVX2 void FloatAndScaleLoop(const int16_t* source, float* dest, int32_t count, const FullScale& c) {
  const __m256d factor = _mm256_set1_pd(c.factor);
  const __m256i offset = _mm256_set1_epi32(c.offset);
  // x <= lo and x >= hi as strict comparisons with lo + 1 and hi - 1.
  const __m256i loLimit = _mm256_set1_epi32(c.lo + 1);
  const __m256i hiLimit = _mm256_set1_epi32(c.hi - 1);
  const __m256 low = _mm256_set1_ps(c.low), high = _mm256_set1_ps(c.high);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i x = Load8(source + k);
    __m256d lo, hi;
    ToDouble(_mm256_add_epi32(x, offset), lo, hi);
    __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(hi, factor)), _mm256_cvtpd_ps(_mm256_mul_pd(lo, factor)));
    v = _mm256_blendv_ps(v, high, _mm256_castsi256_ps(_mm256_cmpgt_epi32(x, hiLimit)));
    v = _mm256_blendv_ps(v, low, _mm256_castsi256_ps(_mm256_cmpgt_epi32(loLimit, x)));
    _mm256_storeu_ps(dest + k, v);
  }
  for (; k < count; ++k) dest[k] = FloatAndScale1(source[k], c);
}

// Below the int32 range vcvttpd2dq gives INT32_MIN, which is what holding
// the value to the range gives, so only the upper limit needs an instruction.
QB_TARGET_AVX2 void ScaleTruncateLoop(const int16_t* source, int16_t* dest, int32_t count, double factor,
                                      double offset, bool saturate) {
  const __m256d f = _mm256_set1_pd(factor), o = _mm256_set1_pd(offset);
  const __m256d highest = _mm256_set1_pd(saturate ? 32767.0 : 2147483647.0);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    __m256d lo, hi;
    ToDouble(Load8(source + k), lo, hi);
    lo = _mm256_min_pd(_mm256_add_pd(_mm256_mul_pd(lo, f), o), highest);
    hi = _mm256_min_pd(_mm256_add_pd(_mm256_mul_pd(hi, f), o), highest);
    const __m128i rl = _mm256_cvttpd_epi32(lo), rh = _mm256_cvttpd_epi32(hi);
    // Packing with signed saturation is the lower limit of the saturated form.
    if (saturate) {
      Store8(dest + k, rl, rh);
    } else {
      StoreLow16(dest + k, rl, rh);
    }
  }
  for (; k < count; ++k) dest[k] = ScaleTruncate1(source[k], factor, offset, saturate);
}

// Halves away from zero: add 0.49999999999999994 with the value's sign, then
// truncate (see RoundInRange).
QB_TARGET_AVX2 inline __m128i RoundLanes(__m256d c) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d half = _mm256_set1_pd(0.49999999999999994);
  return _mm256_cvttpd_epi32(_mm256_add_pd(c, _mm256_or_pd(_mm256_and_pd(c, sign), half)));
}

QB_TARGET_AVX2 void ScaleRoundLoop(const float* source, int16_t* dest, int32_t count, double factor, double offset,
                                   bool saturate) {
  const __m256d f = _mm256_set1_pd(factor), o = _mm256_set1_pd(offset);
  // As in ScaleTruncateLoop, the lower limits come from the conversion and
  // from the saturating pack.
  const __m256d highest = _mm256_set1_pd(saturate ? 32767.0 : 2147483647.0);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m256d infinity = _mm256_set1_pd(INFINITY);
  const __m256i exponent = _mm256_set1_epi32(0x7F800000);
  // Only a factor or offset near the double range can take a valid sample
  // to infinity.
  const bool mayOverflow =
      !saturate && !IsValidNumber_LongMath(std::fabs(factor) * 3.4028234663852886e38 + std::fabs(offset));
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
    // Invalid samples are zeroed before the arithmetic and their results after it.
    const __m256i bad = _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent);
    const __m256 x = _mm256_castsi256_ps(_mm256_andnot_si256(bad, bits));
    __m256d lo = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), f), o);
    __m256d hi = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), f), o);
    if (mayOverflow) {
      // A result that overflowed to infinity gives 0, as RoundToInt32 does.
      lo = _mm256_and_pd(lo, _mm256_cmp_pd(_mm256_and_pd(lo, magnitude), infinity, _CMP_LT_OQ));
      hi = _mm256_and_pd(hi, _mm256_cmp_pd(_mm256_and_pd(hi, magnitude), infinity, _CMP_LT_OQ));
    }
    __m128i rl = RoundLanes(_mm256_min_pd(lo, highest));
    __m128i rh = RoundLanes(_mm256_min_pd(hi, highest));
    rl = _mm_andnot_si128(_mm256_castsi256_si128(bad), rl);
    rh = _mm_andnot_si128(_mm256_extracti128_si256(bad, 1), rh);
    if (saturate) {
      Store8(dest + k, rl, rh);
    } else {
      StoreLow16(dest + k, rl, rh);
    }
  }
  for (; k < count; ++k) dest[k] = ScaleRound1(source[k], factor, offset, saturate);
}

// GCC 12 takes the deliberately undefined pass-through vectors inside these
// intrinsics for uninitialised ones here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen samples at a time in 64-byte vectors: one narrowing instruction
// saturates or keeps the low 16 bits, and its mask gives invalid samples
// (and results that overflowed) their 0.
template <bool kSaturate, bool kMayOverflow>
QB_TARGET_WIDE inline int32_t ScaleRoundWide(const float* source, int16_t* dest, int32_t count, double factor,
                                             double offset) {
  const vectorwide::WideRound w = vectorwide::MakeWideRound(factor, offset);
  const __m512d highest = _mm512_set1_pd(kSaturate ? 32767.0 : 2147483647.0);
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    // Quiet and signalling NaN, plus and minus infinity.
    __mmask16 keep = static_cast<__mmask16>(~_mm512_fpclass_ps_mask(_mm512_loadu_ps(source + k), 0x99));
    __m512d a, b;
    vectorwide::ScaleWide(source + k, w, a, b);
    if constexpr (kMayOverflow) {
      const __mmask16 infinite =
          static_cast<__mmask16>(_mm512_fpclass_pd_mask(a, 0x18) | (_mm512_fpclass_pd_mask(b, 0x18) << 8));
      keep = static_cast<__mmask16>(keep & ~infinite);
    }
    // The lower limits come from the conversion and, with saturation, from
    // the saturating narrowing, as in the loop above.
    a = vectorwide::AwayFromZero(_mm512_min_pd(a, highest), w);
    b = vectorwide::AwayFromZero(_mm512_min_pd(b, highest), w);
    const __m512i r = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a)), _mm512_cvttpd_epi32(b), 1);
    const __m256i narrow = kSaturate ? _mm512_maskz_cvtsepi32_epi16(keep, r) : _mm512_maskz_cvtepi32_epi16(keep, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + k), narrow);
  }
  return k;
}

QB_TARGET_WIDE void ScaleRoundLoop(const float* source, int16_t* dest, int32_t count, double factor, double offset,
                                   bool saturate) {
  // As in the loop above, only a factor or offset near the double range can
  // take a valid sample to infinity.
  const bool mayOverflow =
      !saturate && !IsValidNumber_LongMath(std::fabs(factor) * 3.4028234663852886e38 + std::fabs(offset));
  int32_t k;
  if (saturate) {
    k = ScaleRoundWide<true, false>(source, dest, count, factor, offset);
  } else if (mayOverflow) {
    k = ScaleRoundWide<false, true>(source, dest, count, factor, offset);
  } else {
    k = ScaleRoundWide<false, false>(source, dest, count, factor, offset);
  }
  for (; k < count; ++k) dest[k] = ScaleRound1(source[k], factor, offset, saturate);
}

// ScaleTruncateLoop sixteen samples a round in 64-byte vectors.
template <bool kSaturate>
QB_TARGET_WIDE inline int32_t ScaleTruncateWide(const int16_t* source, int16_t* dest, int32_t count, double factor,
                                                double offset) {
  const __m512d f = _mm512_set1_pd(factor), o = _mm512_set1_pd(offset);
  const __m512d highest = _mm512_set1_pd(kSaturate ? 32767.0 : 2147483647.0);
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512i x = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k)));
    __m512d a = _mm512_cvtepi32_pd(_mm512_castsi512_si256(x));
    __m512d b = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(x, 1));
    a = _mm512_min_pd(_mm512_add_pd(_mm512_mul_pd(a, f), o), highest);
    b = _mm512_min_pd(_mm512_add_pd(_mm512_mul_pd(b, f), o), highest);
    // The lower limits come from the conversion and, with saturation, from
    // the saturating narrowing, as in the loop above.
    const __m512i r = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a)), _mm512_cvttpd_epi32(b), 1);
    const __m256i narrow = kSaturate ? _mm512_cvtsepi32_epi16(r) : _mm512_cvtepi32_epi16(r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + k), narrow);
  }
  return k;
}

QB_TARGET_WIDE void ScaleTruncateLoop(const int16_t* source, int16_t* dest, int32_t count, double factor,
                                      double offset, bool saturate) {
  int32_t k = saturate ? ScaleTruncateWide<true>(source, dest, count, factor, offset)
                       : ScaleTruncateWide<false>(source, dest, count, factor, offset);
  for (; k < count; ++k) dest[k] = ScaleTruncate1(source[k], factor, offset, saturate);
}
#pragma GCC diagnostic pop
#endif

// Groups of up to 65536 samples cannot leave int32, which vectorises far
// better than a 64-bit sum.
[[gnu::always_inline]] inline int64_t GroupSum(const int16_t* source, int32_t n) {
  if (n <= 65536) {
    int32_t s = 0;
    for (int32_t k = 0; k < n; ++k) s += source[k];
    return s;
  }
  int64_t s = 0;
  for (int32_t k = 0; k < n; ++k) s += source[k];
  return s;
}

// The group averages of Compress_VectorInt (f is Factor / N), stored or,
// with add, added to the destination.
inline float Compress1(double sum, double f, double offset, const float* dest, bool add) {
  return static_cast<float>(add ? *dest + f * sum + offset : f * sum + offset);
}

// Groups of at most 65536 samples are summed into a chunk of int32 sums
// first, which then becomes floats in one vector loop: the same sums and the
// same double arithmetic per group as Compress1, so the same floats.
constexpr int32_t kSumChunk = 256;

[[gnu::always_inline]] inline void StoreGroups(const int32_t* sums, float* dest, int32_t groups, double f,
                                               double offset, bool add) {
  if (add) {
    for (int32_t g = 0; g < groups; ++g) dest[g] = static_cast<float>(dest[g] + f * sums[g] + offset);
  } else {
    for (int32_t g = 0; g < groups; ++g) dest[g] = static_cast<float>(f * sums[g] + offset);
  }
}

QB_TARGET_DEFAULT void GroupSums(const int16_t* source, int32_t* sums, int32_t groups, int32_t n) {
  for (int32_t g = 0; g < groups; ++g) {
    sums[g] = static_cast<int32_t>(GroupSum(source + static_cast<int64_t>(g) * n, n));
  }
}

QB_TARGET_DEFAULT void StoreGroupsLoop(const int32_t* sums, float* dest, int32_t groups, double f, double offset,
                                       bool add) {
  StoreGroups(sums, dest, groups, f, offset, add);
}

#if QB_AVX2_VARIANTS
// Eight groups of 2, 4 or 8 samples at a time: vpmaddwd against ones sums
// neighbouring pairs, and horizontal additions the pairs of pairs; a
// permutation puts the groups back in order.
QB_TARGET_AVX2 inline __m256i EightGroupSums(const int16_t* p, int32_t n) {
  const __m256i ones = _mm256_set1_epi16(1);
  if (n == 2) return _mm256_madd_epi16(Load16(p), ones);
  const __m256i a = _mm256_madd_epi16(Load16(p), ones), b = _mm256_madd_epi16(Load16(p + 16), ones);
  const __m256i ab = _mm256_hadd_epi32(a, b);
  if (n == 4) return _mm256_permute4x64_epi64(ab, 0xD8);
  const __m256i c = _mm256_madd_epi16(Load16(p + 32), ones), d = _mm256_madd_epi16(Load16(p + 48), ones);
  const __m256i all = _mm256_hadd_epi32(ab, _mm256_hadd_epi32(c, d));
  return _mm256_permutevar8x32_epi32(all, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Each group summed with vpmaddwd against ones, sixteen and then eight
// samples at a time.
QB_TARGET_AVX2 void GroupSums(const int16_t* source, int32_t* sums, int32_t groups, int32_t n) {
  int32_t g = 0;
  if (n == 2 || n == 4 || n == 8) {
    for (; g + 8 <= groups; g += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + g),
                          EightGroupSums(source + static_cast<int64_t>(g) * n, n));
    }
  }
  const __m256i ones = _mm256_set1_epi16(1);
  for (; g < groups; ++g) {
    const int16_t* p = source + static_cast<int64_t>(g) * n;
    __m256i acc = _mm256_setzero_si256();
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(Load16(p + k), ones));
    __m128i a = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    if (k + 8 <= n) {
      a = _mm_add_epi32(a, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                          _mm256_castsi256_si128(ones)));
      k += 8;
    }
    a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
    a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0xB1));
    int32_t sum = _mm_cvtsi128_si32(a);
    for (; k < n; ++k) sum += p[k];
    sums[g] = sum;
  }
}

QB_TARGET_AVX2 void StoreGroupsLoop(const int32_t* sums, float* dest, int32_t groups, double f, double offset,
                                    bool add) {
  StoreGroups(sums, dest, groups, f, offset, add);
}
#endif

void CompressLoop(const int16_t* source, float* dest, int32_t groups, int32_t n, double f, double offset,
                  bool add) {
  if (n > 65536) {
    for (int32_t g = 0; g < groups; ++g) {
      const double sum = static_cast<double>(GroupSum(source + static_cast<int64_t>(g) * n, n));
      dest[g] = Compress1(sum, f, offset, dest + g, add);
    }
    return;
  }
  int32_t sums[kSumChunk];
  for (int32_t g = 0; g < groups; g += kSumChunk) {
    const int32_t m = groups - g < kSumChunk ? groups - g : kSumChunk;
    GroupSums(source + static_cast<int64_t>(g) * n, sums, m, n);
    StoreGroupsLoop(sums, dest + g, m, f, offset, add);
  }
}

// Splitting interleaved channels: a step known at compile time lets the
// compiler load whole vectors and shuffle.
template <int32_t kStep>
[[gnu::always_inline]] inline void GatherFixedStep(const int16_t* source, int16_t* dest, int32_t count) {
  for (int32_t k = 0; k < count; ++k) dest[k] = source[static_cast<int64_t>(k) * kStep];
}

int16_t SaturatedRound(double v) {
  if (!IsValidNumber_LongMath(v)) return v > 0.0 ? 32767 : (v < 0.0 ? -32768 : 0);
  return static_cast<int16_t>(RoundInRange(Clamp(v, -32768.0, 32767.0, 0.0)));
}

int16_t SaturatedOrTruncated(double v) {
  const double c = Clamp(v, -32768.0, 32767.0, 0.0);
  return IsValidNumber_LongMath(v) ? static_cast<int16_t>(static_cast<int32_t>(c)) : 0;
}

int16_t TruncatedLow16(double v) {
  const double c = Clamp(v, -2147483648.0, 2147483647.0, 0.0);
  return IsValidNumber_LongMath(v) ? Low16(static_cast<int32_t>(c)) : 0;
}

// Index of the first of n elements equal to v, which the caller knows is
// present; whole vectors are compared at once.
[[gnu::always_inline]] inline int32_t FirstEqual(const int16_t* source, int32_t n, int32_t v) {
  const Short16 target = Short16{} + static_cast<int16_t>(v);
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Short16 x;
    Load(x, source + k);
    const Short16 hit = x == target;
    uint64_t any[4];
    std::memcpy(any, &hit, sizeof any);
    if ((any[0] | any[1] | any[2] | any[3]) != 0) break;
  }
  while (source[k] != v) ++k;
  return k;
}

// Limits scan blocks of kLimitsBlock samples: the extremes of each block in
// 16-bit vector lanes, and the first block that holds each final extreme.
// Only that block is read again for the index.
constexpr int32_t kLimitsBlock = 8192;

// The lanes of a vector folded in halves, for the extremes of a block.
[[gnu::always_inline]] inline void FoldLimits(Short16& lo, Short16& hi) {
  Short16 l = __builtin_shufflevector(lo, lo, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  Short16 h = __builtin_shufflevector(hi, hi, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  lo = l < lo ? l : lo;
  hi = h > hi ? h : hi;
  l = __builtin_shufflevector(lo, lo, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11);
  h = __builtin_shufflevector(hi, hi, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11);
  lo = l < lo ? l : lo;
  hi = h > hi ? h : hi;
  l = __builtin_shufflevector(lo, lo, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  h = __builtin_shufflevector(hi, hi, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  lo = l < lo ? l : lo;
  hi = h > hi ? h : hi;
  l = __builtin_shufflevector(lo, lo, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  h = __builtin_shufflevector(hi, hi, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  lo = l < lo ? l : lo;
  hi = h > hi ? h : hi;
}

// Extremes of the counted samples of one block; false when none counts.
// Left-out zeros stand in as 32767 for the minimum and -32768 for the
// maximum, which cannot change the extremes of a block with a counted sample.
// One vector of samples into the running extremes; `any` collects the bits
// of every sample, so that it stays 0 while only zeros were seen.
template <bool kKeepZeros>
[[gnu::always_inline]] inline void StepLimits(const int16_t* p, Short16& lo, Short16& hi, Short16& any) {
  const Short16 top = Short16{} + int16_t{32767}, bottom = Short16{} + int16_t{-32768};
  Short16 x;
  Load(x, p);
  Short16 forLo = x, forHi = x;
  if constexpr (!kKeepZeros) {
    const Short16 zero = x == 0;
    forLo = zero ? top : x;
    forHi = zero ? bottom : x;
    any |= x;
  }
  lo = forLo < lo ? forLo : lo;
  hi = forHi > hi ? forHi : hi;
}

// Extremes of the counted samples of one block; false when none counts.
// Left-out zeros stand in as 32767 for the minimum and -32768 for the
// maximum, which cannot change the extremes of a block with a counted sample.
template <bool kKeepZeros>
[[gnu::always_inline]] inline bool BlockLimits(const int16_t* p, int32_t n, int32_t& low, int32_t& high) {
  const Short16 top = Short16{} + int16_t{32767}, bottom = Short16{} + int16_t{-32768};
  Short16 lo = top, hi = bottom, lo1 = top, hi1 = bottom, any = {};
  int32_t k = 0;
  for (; k + 32 <= n; k += 32) {
    StepLimits<kKeepZeros>(p + k, lo, hi, any);
    StepLimits<kKeepZeros>(p + k + 16, lo1, hi1, any);
  }
  if (k + 16 <= n) {
    StepLimits<kKeepZeros>(p + k, lo, hi, any);
    k += 16;
  }
  lo = lo1 < lo ? lo1 : lo;
  hi = hi1 > hi ? hi1 : hi;
  FoldLimits(lo, hi);
  int32_t l0 = lo[0], h0 = hi[0];
  uint64_t bits[4];
  std::memcpy(bits, &any, sizeof bits);
  bool counted = (kKeepZeros && k > 0) || (bits[0] | bits[1] | bits[2] | bits[3]) != 0;
  for (; k < n; ++k) {
    const int32_t x = p[k];
    if (!kKeepZeros && x == 0) continue;
    l0 = x < l0 ? x : l0;
    h0 = x > h0 ? x : h0;
    counted = true;
  }
  low = l0;
  high = h0;
  return counted;
}

template <bool kKeepZeros>
[[gnu::always_inline]] inline bool ScanLimits(const int16_t* source, int32_t count, int32_t& low, int32_t& high,
                                              int32_t& lowIndex, int32_t& highIndex) {
  // Beyond every int16, so that the first block with a counted sample sets both.
  int32_t lowest = 32768, highest = -32769;
  int32_t lowBlock = 0, highBlock = 0;
  for (int32_t start = 0; start < count; start += kLimitsBlock) {
    int32_t l, h;
    if (!BlockLimits<kKeepZeros>(source + start, count - start > kLimitsBlock ? kLimitsBlock : count - start, l, h)) {
      continue;
    }
    // Strict comparisons: a later block that only ties keeps the earlier one.
    if (l < lowest) {
      lowest = l;
      lowBlock = start;
    }
    if (h > highest) {
      highest = h;
      highBlock = start;
    }
  }
  if (lowest == 32768) return false;
  low = lowest;
  high = highest;
  lowIndex = lowBlock + FirstEqual(source + lowBlock, count - lowBlock, lowest);
  highIndex = highBlock + FirstEqual(source + highBlock, count - highBlock, highest);
  return true;
}

// A histogram of many samples takes the slot of every value between the
// samples' extremes once, into a table, and then counts each sample by its
// value's slot: a load a sample instead of a division. The slots are those
// CountBins gives (HistogramSlot of the same quotient), so are the counts.
constexpr int32_t kSlotTableSamples = 4096;

// False, with nothing counted, when there is no memory for the table.
bool CountBySlotTable(const int16_t* source, int32_t count, int32_t low, int32_t high, int32_t offset, double w,
                      float* bins, int32_t nBins, int32_t& below, int32_t& above) {
  using vectorcommon::kHistogramBins;
  using vectorcommon::kSubHistograms;
  const std::unique_ptr<uint16_t[]> slots(new (std::nothrow) uint16_t[static_cast<size_t>(high - low + 1)]);
  if (slots == nullptr) return false;
  for (int32_t v = low; v <= high; ++v) {
    slots[static_cast<size_t>(v - low)] =
        static_cast<uint16_t>(vectorcommon::HistogramSlot((static_cast<double>(v) + offset) / w, nBins));
  }
  const uint16_t* slot = slots.get();
  int32_t counts[kSubHistograms][kHistogramBins + 2];
  for (auto& c : counts) std::memset(c, 0, sizeof(int32_t) * static_cast<size_t>(nBins + 2));
  int32_t k = 0;
  static_assert(kSubHistograms == 4, "four samples a round");
  for (; k + kSubHistograms <= count; k += kSubHistograms) {
    ++counts[0][slot[source[k] - low]];
    ++counts[1][slot[source[k + 1] - low]];
    ++counts[2][slot[source[k + 2] - low]];
    ++counts[3][slot[source[k + 3] - low]];
  }
  for (; k < count; ++k) ++counts[0][slot[source[k] - low]];
  int32_t lows = 0, highs = 0;
  vectorcommon::AddSubHistograms(counts, bins, nBins, lows, highs);
  below = lows;
  above = highs;
  return true;
}

// A histogram of at most kPairBins bins takes its slots in 16-bit integer
// arithmetic, sixteen samples to a vector, and counts them in pairs. With
// t = x + Offset, the slot is 0 for t <= -Width, 1 + min(t / Width, nBins)
// for t >= 0 and 1 between: the integer quotient is what the double quotient
// of the plain loop truncates to. The quotient comes from a 16-bit multiply
// high by 2^16 / Width, which is low by at most one, and one correction.
struct IntSlotSteps {
  uint16_t start;  // the sample (offset by 32768) where t is 0, or 65535 when t < 0 throughout
  uint16_t multiplier;
  uint16_t width;
  uint16_t top;       // nBins
  int16_t threshold;  // samples above it have a slot from 1 on
  int16_t always;     // -1 when every sample does
};

// False when the 16-bit form does not reach: a start below the smallest
// sample, or a width beyond 32767.
bool MakeIntSlotSteps(int32_t offset, int32_t width, int32_t nBins, IntSlotSteps& c) {
  const int64_t zero = -int64_t{offset};
  if (nBins > vectorcommon::kPairBins || width > 32767 || zero < -32768) return false;
  const int64_t first = zero - width + 1;  // the smallest sample with a slot from 1 on
  c.start = static_cast<uint16_t>((zero < 32767 ? zero : 32767) + 32768);
  c.multiplier = static_cast<uint16_t>(width == 1 ? 65535 : 65536 / width);
  c.width = static_cast<uint16_t>(width);
  c.top = static_cast<uint16_t>(nBins);
  c.threshold = static_cast<int16_t>(first - 1 < -32768 ? -32768 : (first - 1 > 32767 ? 32767 : first - 1));
  c.always = static_cast<int16_t>(first <= -32768 ? -1 : 0);
  return true;
}

inline int32_t IntSlot(int32_t x, const IntSlotSteps& c) {
  const int32_t biased = x + 32768;
  const uint32_t y = biased > c.start ? static_cast<uint32_t>(biased - c.start) : 0u;
  uint32_t q = (y * c.multiplier) >> 16;
  q += y - q * c.width >= c.width;
  q = q < c.top ? q : c.top;
  return static_cast<int32_t>(q) + (x > c.threshold || c.always != 0);
}

// Counts whole groups of samples into pairs, which must hold no queued
// pair, and gives how many samples that was; the caller counts the rest.
QB_TARGET_DEFAULT int32_t CountIntPairs(const int16_t* source, int32_t count, const IntSlotSteps& c,
                                        vectorcommon::PairCounts& pairs) {
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    vectorcommon::Short8 first, second;
    for (int32_t l = 0; l < 8; ++l) {
      first[l] = static_cast<int16_t>(IntSlot(source[k + l], c));
      second[l] = static_cast<int16_t>(IntSlot(source[k + 8 + l], c));
    }
    vectorcommon::AddPairs(first, second, pairs);
  }
  return k;
}

#if QB_AVX2_VARIANTS
QB_TARGET_AVX2 int32_t CountIntPairs(const int16_t* source, int32_t count, const IntSlotSteps& c,
                                     vectorcommon::PairCounts& pairs) {
  const __m256i bias = _mm256_set1_epi16(-32768);
  const __m256i start = _mm256_set1_epi16(static_cast<int16_t>(c.start));
  const __m256i multiplier = _mm256_set1_epi16(static_cast<int16_t>(c.multiplier));
  const __m256i width = _mm256_set1_epi16(static_cast<int16_t>(c.width));
  const __m256i widthLess1 = _mm256_set1_epi16(static_cast<int16_t>(c.width - 1));
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(c.top));
  const __m256i threshold = _mm256_set1_epi16(c.threshold);
  const __m256i always = _mm256_set1_epi16(c.always);
  // Rounds of sixteen samples fill the queue of pairs; the queue's place
  // stays in a register meanwhile.
  constexpr int32_t kRounds = vectorcommon::kPairQueue / 8;
  int32_t k = 0;
  for (; k + 16 * kRounds <= count; k += 16 * kRounds) {
    for (int32_t r = 0; r < kRounds; ++r) {
      const __m256i x = Load16(source + k + 16 * r);
      const __m256i y = _mm256_subs_epu16(_mm256_xor_si256(x, bias), start);
      __m256i q = _mm256_mulhi_epu16(y, multiplier);
      const __m256i rest = _mm256_sub_epi16(y, _mm256_mullo_epi16(q, width));
      q = _mm256_add_epi16(q, _mm256_min_epu16(_mm256_subs_epu16(rest, widthLess1), one));
      q = _mm256_min_epu16(q, top);
      // Subtracting all-ones adds the 1 of the samples with a slot from 1 on.
      const __m256i slots = _mm256_sub_epi16(q, _mm256_or_si256(_mm256_cmpgt_epi16(x, threshold), always));
      // Lane l and lane l + 8 make a pair.
      const __m128i index =
          _mm_or_si128(_mm_slli_epi16(_mm256_castsi256_si128(slots), 7), _mm256_extracti128_si256(slots, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs.queue + 8 * r), index);
    }
    pairs.queued = vectorcommon::kPairQueue;
    vectorcommon::CountQueue(pairs);
  }
  return k;
}

// The same slots thirty-two samples a round, the pairs counted through a ring
// of their counters' addresses; no counter of pairs may have reached 32768
// before. Where every sample has a slot from 1 on, the 1 of both slots of a
// pair goes into the counters' base address instead. (The pragma as for
// ScaleRoundWide above.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool kEveryCounted>
QB_TARGET_WIDE inline int32_t CountIntPairsWide(const int16_t* source, int32_t count, const IntSlotSteps& c,
                                                vectorcommon::PairCounts& pairs) {
  const __m512i bias = _mm512_set1_epi16(-32768);
  const __m512i start = _mm512_set1_epi16(static_cast<int16_t>(c.start));
  const __m512i multiplier = _mm512_set1_epi16(static_cast<int16_t>(c.multiplier));
  const __m512i width = _mm512_set1_epi16(static_cast<int16_t>(c.width));
  const __m512i widthLess1 = _mm512_set1_epi16(static_cast<int16_t>(c.width - 1));
  const __m512i one = _mm512_set1_epi16(1);
  const __m512i top = _mm512_set1_epi16(static_cast<int16_t>(c.top));
  const __m512i threshold = _mm512_set1_epi16(c.threshold);
  // The counter of slots (1, 1) lies (1 << 8) + 2 bytes on.
  const __m512i addresses =
      _mm512_add_epi64(vectorwide::PairsBase(pairs), _mm512_set1_epi64(kEveryCounted ? (1 << 8) + 2 : 0));
  vectorwide::PairRing ring;
  // Each round fills two places of the ring, so one turn takes this many.
  constexpr int32_t kRounds = vectorwide::PairRing::kPlaces / 2;
  int32_t k = 0;
  for (; k + 32 * kRounds <= count; k += 32 * kRounds) {
    for (int32_t r = 0; r < kRounds; ++r) {
      const int16_t* p = source + k + 32 * r;
      // The counting leaves the loads too few cache lines ahead on their own.
      __builtin_prefetch(p + 1024);
      const __m512i x = _mm512_loadu_si512(p);
      const __m512i y = _mm512_subs_epu16(_mm512_xor_si512(x, bias), start);
      __m512i q = _mm512_mulhi_epu16(y, multiplier);
      const __m512i rest = _mm512_sub_epi16(y, _mm512_mullo_epi16(q, width));
      q = _mm512_add_epi16(q, _mm512_min_epu16(_mm512_subs_epu16(rest, widthLess1), one));
      __m512i slots = _mm512_min_epu16(q, top);
      if constexpr (!kEveryCounted) {
        slots = _mm512_mask_add_epi16(slots, _mm512_cmpgt_epi16_mask(x, threshold), slots, one);
      }
      // Lane l and lane l + 16 make a pair, given as its counter's byte offset.
      const __m256i offset = _mm256_or_si256(_mm256_slli_epi16(_mm512_castsi512_si256(slots), 8),
                                             _mm256_slli_epi16(_mm512_extracti64x4_epi64(slots, 1), 1));
      vectorwide::RingOffsets(_mm256_castsi256_si128(offset), addresses, ring, 2 * r);
      vectorwide::RingOffsets(_mm256_extracti128_si256(offset, 1), addresses, ring, 2 * r + 1);
    }
    vectorwide::RingTurned(pairs, ring);
  }
  vectorwide::FinishRing(pairs, ring);
  return k;
}

QB_TARGET_WIDE int32_t CountIntPairs(const int16_t* source, int32_t count, const IntSlotSteps& c,
                                     vectorcommon::PairCounts& pairs) {
  return c.always != 0 ? CountIntPairsWide<true>(source, count, c, pairs)
                       : CountIntPairsWide<false>(source, count, c, pairs);
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void Set_VectorInt(int16_t* dest, int32_t count, int16_t value) {
  if (dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = value;
}

void SetSkip_VectorInt(int16_t* dest, int32_t count, int32_t step, int16_t value) {
  if (dest == nullptr) return;
  int16_t* p = dest;
  for (int32_t k = 0; k < count; ++k, p += step) *p = value;
}

void Copy_VectorInt(const int16_t* source, int16_t* dest, int32_t count) {
  if (source == nullptr || dest == nullptr || count <= 0 || source == dest) return;
  std::memmove(dest, source, static_cast<size_t>(count) * sizeof(int16_t));
}

QB_VECTOR_CLONES void CopySkip_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int32_t sourceStep,
                                         int32_t destStep) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  if (sourceStep == 1 && destStep == 1) {
    Copy_VectorInt(source, dest, count);
    return;
  }
  if (destStep == 1) {
    switch (sourceStep) {
      case 2:
        GatherFixedStep<2>(source, dest, count);
        return;
      case 3:
        GatherFixedStep<3>(source, dest, count);
        return;
      case 4:
        GatherFixedStep<4>(source, dest, count);
        return;
      case 8:
        GatherFixedStep<8>(source, dest, count);
        return;
      case 16:
        GatherFixedStep<16>(source, dest, count);
        return;
      default:
        break;
    }
  }
  const int16_t* s = source;
  int16_t* d = dest;
  for (int32_t k = 0; k < count; ++k, s += sourceStep, d += destStep) *d = *s;
}

void Float_VectorInt(const int16_t* source, float* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<float>(source[k]);
}

void LFloat_VectorInt(const int16_t* source, double* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<double>(source[k]);
}

void Round_VectorInt(const float* source, int16_t* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = Low16(RoundToInt32(source[k]));
}

void LRound_VectorInt(const double* source, int16_t* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = Low16(RoundToInt32(source[k]));
}

void FloatAndScale_VectorInt(const int16_t* source, float* dest, int32_t count, double factor, int16_t offset) {
  if (source == nullptr || dest == nullptr) return;
  if (factor == 0.0) {
    for (int32_t k = 0; k < count; ++k) dest[k] = 0.0f;
    return;
  }
  int32_t lo = -32767 - offset > -32767 ? -32767 - offset : -32767;
  int32_t hi = 32767 - offset < 32767 ? 32767 - offset : 32767;
  const FullScale c = {factor, offset, Low16(lo), Low16(hi), static_cast<float>(-32767.0 * factor),
                       static_cast<float>(32767.0 * factor)};
  FloatAndScaleLoop(source, dest, count, c);
}

void ScaleAndRound_VectorInt(const float* source, int16_t* dest, int32_t count, double factor, double offset,
                             bool saturate) {
  if (source == nullptr || dest == nullptr) return;
  if (factor == 0.0) {
    int16_t o = Low16(RoundToInt32(offset));
    for (int32_t k = 0; k < count; ++k) dest[k] = o;
    return;
  }
  // A NaN or infinite factor or offset takes the exact scalar path; with both
  // finite, Factor·x + Offset is never NaN and the loop runs without branches.
  if (!IsValidNumber_LongMath(factor) || !IsValidNumber_LongMath(offset)) {
    for (int32_t k = 0; k < count; ++k) {
      const double v = factor * source[k] + offset;
      int32_t r = saturate ? static_cast<int32_t>(SaturatedRound(v)) : RoundToInt32(v);
      dest[k] = IsValidNumber_LongMath(source[k]) ? Low16(r) : 0;
    }
    return;
  }
  if (count > 0) ScaleRoundLoop(source, dest, count, factor, offset, saturate);
}

void Scale_VectorInt(const int16_t* source, int16_t* dest, int32_t count, double factor, double offset,
                     bool saturate) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  int16_t o = Low16(RoundToInt32(offset));
  if (factor == 0.0) {
    Set_VectorInt(dest, count, o);
    return;
  }
  if (!saturate && factor == 1.0) {
    Offset_VectorInt(source, dest, count, o, false);
    return;
  }
  if (!saturate && factor == -1.0) {
    for (int32_t k = 0; k < count; ++k) dest[k] = Low16(o - source[k]);
    return;
  }
  const double off = saturate || o != 0 ? offset : 0.0;
  // When no Factor·x + Offset can overflow (nor be NaN), the loop needs no
  // validity test per element.
  if (IsValidNumber_LongMath(std::fabs(factor) * 32768.0 + std::fabs(off))) {
    ScaleTruncateLoop(source, dest, count, factor, off, saturate);
  } else if (saturate) {
    for (int32_t k = 0; k < count; ++k) dest[k] = SaturatedOrTruncated(factor * source[k] + off);
  } else {
    for (int32_t k = 0; k < count; ++k) dest[k] = TruncatedLow16(factor * source[k] + off);
  }
}

QB_VECTOR_CLONES void Offset_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int16_t offset,
                                       bool saturate) {
  if (source == nullptr || dest == nullptr) return;
  if (offset == 0) {
    Copy_VectorInt(source, dest, count);
  } else if (saturate) {
    if (count > 0) SaturatedOffsetLoop(source, dest, count, offset);
  } else {
    for (int32_t k = 0; k < count; ++k) dest[k] = Low16(source[k] + offset);
  }
}

void Negate_VectorInt(const int16_t* source, int16_t* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = Low16(-source[k]);
}

void ScaleAndAdd_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count, double factor) {
  if (a == nullptr || b == nullptr || dest == nullptr || count <= 0) return;
  if (factor == 0.0) {
    Copy_VectorInt(b, dest, count);
  } else if (factor == 1.0) {
    Add_VectorInt(a, b, dest, count);
  } else if (factor == -1.0) {
    Subtract_VectorInt(b, a, dest, count);
  } else {
    for (int32_t k = 0; k < count; ++k) {
      dest[k] =
          Low16(static_cast<int32_t>(static_cast<uint32_t>(b[k]) + static_cast<uint32_t>(TruncToInt32(factor * a[k]))));
    }
  }
}

void Add_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = Low16(a[k] + b[k]);
}

void Subtract_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = Low16(a[k] - b[k]);
}

void Multiply_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count, int32_t shift) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  if (shift == 0) {
    for (int32_t k = 0; k < count; ++k) dest[k] = Low16(a[k] * b[k]);
  } else if (shift >= 32 || shift <= -32) {
    Set_VectorInt(dest, count, 0);
  } else if (shift > 0) {
    for (int32_t k = 0; k < count; ++k)
      dest[k] = Low16(static_cast<int32_t>(static_cast<uint32_t>(a[k] * b[k]) >> shift));
  } else {
    for (int32_t k = 0; k < count; ++k)
      dest[k] = Low16(static_cast<int32_t>(static_cast<uint32_t>(a[k] * b[k]) << -shift));
  }
}

void Divide_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count, int32_t shift) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    uint32_t pattern = static_cast<uint32_t>(static_cast<int32_t>(a[k]));
    int64_t numerator;
    if (shift >= 0) {
      numerator = shift >= 32 ? 0 : static_cast<int32_t>(pattern << shift);
    } else {
      numerator = shift <= -32 ? 0 : static_cast<int64_t>(pattern >> -shift);
    }
    int32_t divisor = b[k];
    if (divisor == 0) {
      dest[k] = numerator > 0 ? 32767 : (numerator < 0 ? -32768 : 0);
    } else {
      dest[k] = Low16(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(numerator / divisor))));
    }
  }
}

void Shift_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int32_t shift) {
  if (source == nullptr || dest == nullptr) return;
  if (shift == 0) {
    Copy_VectorInt(source, dest, count);
  } else if (shift >= 16 || shift <= -16) {
    Set_VectorInt(dest, count, 0);
  } else if (shift > 0) {
    for (int32_t k = 0; k < count; ++k)
      dest[k] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(source[k]) << shift));
  } else {
    for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<int16_t>(static_cast<uint16_t>(source[k]) >> -shift);
  }
}

void And_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<int16_t>(a[k] & b[k]);
}

void Or_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<int16_t>(a[k] | b[k]);
}

void Mask_VectorInt(const int16_t* source, int16_t* dest, int32_t count, uint16_t andMask, uint16_t orMask,
                    uint16_t xorMask) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    dest[k] = static_cast<int16_t>(((static_cast<uint16_t>(source[k]) & andMask) | orMask) ^ xorMask);
  }
}

void AccumArray32_VectorInt(const int16_t* source, const int32_t* acc, int32_t* dest, int32_t count) {
  if (source == nullptr || acc == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    dest[k] =
        static_cast<int32_t>(static_cast<uint32_t>(acc[k]) + static_cast<uint32_t>(static_cast<int32_t>(source[k])));
  }
}

void DivArray32_VectorInt(const int32_t* source, int16_t* dest, int32_t count, int32_t divisor) {
  if (source == nullptr || dest == nullptr) return;
  if (divisor == 0) {
    Set_VectorInt(dest, count, 32767);
  } else if (divisor > 32767 || divisor < -32767) {
    Set_VectorInt(dest, count, 0);
  } else {
    for (int32_t k = 0; k < count; ++k) {
      dest[k] = Low16(static_cast<int32_t>(static_cast<int64_t>(source[k]) / divisor));
    }
  }
}

void Compress_VectorInt(const int16_t* source, float* dest, int32_t count, int32_t n, double factor,
                        double offset) {
  if (source == nullptr || dest == nullptr || n <= 0 || count < n) return;
  CompressLoop(source, dest, count / n, n, factor / n, offset, false);
}

void CompressAndAdd_VectorInt(const int16_t* source, float* dest, int32_t count, int32_t n, double factor,
                              double offset) {
  if (source == nullptr || dest == nullptr || count <= 0 || n <= 0) return;
  CompressLoop(source, dest, count / n, n, factor / n, offset, true);
}

void GroupSums_VectorInt(const int16_t* source, int32_t count, int32_t n, int32_t* sums) {
  if (source == nullptr || sums == nullptr || n <= 0 || n > 65536 || count < n) return;
  GroupSums(source, sums, count / n, n);
}

void CompressInt_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int32_t n) {
  if (source == nullptr || dest == nullptr || count <= 0 || n <= 0) return;
  if (n == 1) {
    Copy_VectorInt(source, dest, count);
    return;
  }
  int32_t groups = count / n;
  for (int32_t g = 0; g < groups; ++g) {
    dest[g] = Low16(static_cast<int32_t>(GroupSum(source + static_cast<int64_t>(g) * n, n) / n));
  }
}

double Sum_VectorInt(const int16_t* source, int32_t count) {
  if (source == nullptr || count <= 0) return 0.0;
  return static_cast<double>(ExactSum(source, count));
}

double Mean_VectorInt(const int16_t* source, int32_t count) {
  if (source == nullptr || count <= 0) return 0.0;
  return static_cast<double>(ExactSum(source, count)) / count;
}

double Variance_VectorInt(const int16_t* source, int32_t count, double& mean) {
  if (source == nullptr || count <= 1) return 0.0;
  // Squares of int16 reach 2^30: sum them in 64-bit integers, which is exact.
  int64_t sum = 0;
  uint64_t squares = 0;
  for (int32_t start = 0; start < count; start += kPartialSum) {
    int32_t s;
    uint64_t q;
    BlockMoments(source + start, count - start < kPartialSum ? count - start : kPartialSum, s, q);
    sum += s;
    squares += q;
  }
  const double s = static_cast<double>(sum);
  mean = s / count;
  return (static_cast<double>(squares) - s * mean) / (count - 1);
}

double ScalarProduct_VectorInt(const int16_t* a, const int16_t* b, int32_t count) {
  if (a == nullptr || b == nullptr || count <= 0) return 0.0;
  int64_t s = 0;
  for (int32_t k = 0; k < count; ++k) s += static_cast<int32_t>(a[k]) * static_cast<int32_t>(b[k]);
  return static_cast<double>(s);
}

QB_VECTOR_CLONES void Extremes_VectorInt(const int16_t* source, int32_t count, int32_t& min, int32_t& max) {
  min = 0;
  max = 0;
  if (source == nullptr || count <= 0) return;
  BlockLimits<true>(source, count, min, max);
}

// One pass over blocks, then the first index of each extreme within the
// first block that holds it.
QB_VECTOR_CLONES void Limits_VectorInt(const int16_t* source, int32_t count, int32_t& min, int32_t& max,
                                       int32_t& minIndex, int32_t& maxIndex, bool includeZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (source == nullptr || count <= 0) return;
  min = source[0];
  max = source[0];
  int32_t low, high, lowIndex, highIndex;
  const bool found = includeZeros ? ScanLimits<true>(source, count, low, high, lowIndex, highIndex)
                                  : ScanLimits<false>(source, count, low, high, lowIndex, highIndex);
  if (!found) return;
  min = low;
  max = high;
  minIndex = lowIndex;
  maxIndex = highIndex;
}

void Clip_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int16_t low, int16_t lowValue,
                    int32_t& lowCount, int16_t high, int16_t highValue, int32_t& highCount) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  if (low >= high) {
    Set_VectorInt(dest, count, lowValue);
    return;
  }
  int32_t lows = 0;
  int32_t highs = 0;
  for (int32_t k = 0; k < count; ++k) {
    int16_t x = source[k];
    lows += x <= low;
    highs += x > low && x >= high;
    dest[k] = x <= low ? lowValue : (x >= high ? highValue : x);
  }
  lowCount += lows;
  highCount += highs;
}

int32_t Search_VectorInt(const int16_t* source, int32_t count, int32_t value) {
  if (source == nullptr) return -1;
  for (int32_t k = 0; k < count; ++k) {
    if (source[k] == value) return k;
  }
  return -1;
}

QB_VECTOR_CLONES void Histogram_VectorInt(const int16_t* source, int32_t count, int32_t offset, int32_t width,
                                          float* bins, int32_t nBins, int32_t& below, int32_t& above) {
  if (source == nullptr || bins == nullptr || count <= 0 || nBins <= 0 || width <= 0) return;
  // x + Offset stays below 2^33 in magnitude, so the double quotient
  // truncates to the integer quotient: rounding could only reach the next
  // integer for a dividend beyond 2^53.
  const double w = width;
  IntSlotSteps steps;
  if (MakeIntSlotSteps(offset, width, nBins, steps)) {
    vectorcommon::PairCounts pairs(nBins);
    for (int32_t k = CountIntPairs(source, count, steps, pairs); k < count; ++k)
      ++pairs.counts[IntSlot(source[k], steps)];
    vectorcommon::FinishPairs(pairs, bins, nBins, below, above);
    return;
  }
  if (count >= kSlotTableSamples && nBins <= vectorcommon::kHistogramBins) {
    int32_t low = 0, high = 0;
    Extremes_VectorInt(source, count, low, high);
    if (high - low < count && CountBySlotTable(source, count, low, high, offset, w, bins, nBins, below, above)) {
      return;
    }
  }
  vectorcommon::CountBins(
      count, bins, nBins, below, above,
      [&](int32_t k, vectorcommon::Double4& q) {
        vectorcommon::Short4 x;
        Load(x, source + k);
        const vectorcommon::Int4 wide = __builtin_convertvector(x, vectorcommon::Int4);
        q = (__builtin_convertvector(wide, vectorcommon::Double4) + offset) / w;
      },
      [&](int32_t k) { return (static_cast<double>(source[k]) + offset) / w; });
}

void InsertSort_VectorInt(int16_t* array, int32_t count) {
  if (array == nullptr) return;
  for (int32_t i = 1; i < count; ++i) {
    int16_t x = array[i];
    int32_t j = i;
    while (j > 0 && array[j - 1] > x) {
      array[j] = array[j - 1];
      --j;
    }
    array[j] = x;
  }
}

int32_t Checksum8_VectorInt(const void* address, int32_t length) {
  if (length <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(address);
  uint32_t s = 0;
  for (int32_t k = 0; k < length; ++k) s += p[k];
  return static_cast<int32_t>(s);
}

int32_t Checksum16_VectorInt(const void* address, int32_t length) {
  if (length <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(address);
  uint32_t s = 0;
  int32_t words = length / 2;
  for (int32_t k = 0; k < words; ++k) {
    uint16_t w;
    std::memcpy(&w, p + 2 * k, 2);
    s += w;
  }
  if (length & 1) s += p[length - 1];
  return static_cast<int32_t>(s);
}

QB_VECTOR_CLONES int32_t Checksum32_VectorInt(const void* address, int32_t length) {
  if (length <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(address);
  uint32_t s = 0;
  int32_t words = length / 4;
  for (int32_t k = 0; k < words; ++k) {
    uint32_t w;
    std::memcpy(&w, p + 4 * k, 4);
    s += w;
  }
  const uint8_t* tail = p + 4 * words;
  int32_t rest = length & 3;
  if (rest >= 2) {
    uint16_t w;
    std::memcpy(&w, tail, 2);
    s += w;
    if (rest == 3) s += tail[2];
  } else if (rest == 1) {
    s += tail[0];
  }
  return static_cast<int32_t>(s);
}
