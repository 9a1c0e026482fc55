/*
 * Converts sample arrays between 16- and 32-bit integers and 32- and 64-bit reals through factor·x
 * + offset, computed in double. Conversions to reals are plain loops built in up to three
 * processor variants. Conversions to integers hold the value to the target range, round halves
 * away from zero and give 0 for NaN. They run through RealToInt32Loop and RealToInt16Loop
 * overloads, of which the loader picks one, and the exported entry points skip the call when count
 * is not positive.
 */
#include "numerics/VectorConvert.h"

#include "numerics/VectorCommon.h"
#include "numerics/VectorWide.h"

#include <cmath>

#if QB_AVX2_VARIANTS
#include <immintrin.h>
#endif

QB_WIDE_CLONES void Int16ToReal_VectorConvert(const int16_t* source, float* dest, int32_t count, double factor,
                                                double offset) {
  // The scaling happens in double, and the value is rounded to float only once, at the store.
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<float>(factor * static_cast<double>(source[k]) + offset);
}

QB_WIDE_CLONES void Int16AddToReal_VectorConvert(const int16_t* source, float* dest, int32_t count, double factor,
                                                   double offset) {
  for (int32_t k = 0; k < count; ++k) {
    // The scaled sample is added to what dest already holds, in double.
    dest[k] = static_cast<float>(static_cast<double>(dest[k]) + (factor * static_cast<double>(source[k]) + offset));
  }
}

QB_WIDE_CLONES void Int32ToReal_VectorConvert(const int32_t* source, float* dest, int32_t count, double factor,
                                                double offset) {
  for (int32_t k = 0; k < count; ++k) {
    // The integer is rounded to float before scaling, so values above 2^24 lose their low bits
    // first: 16777217 becomes 16777216.
    const float real = static_cast<float>(source[k]);
    dest[k] = static_cast<float>(factor * static_cast<double>(real) + offset);
  }
}

QB_WIDE_CLONES void LongRealToReal_VectorConvert(const double* source, float* dest, int32_t count, double factor,
                                                   double offset) {
  for (int32_t k = 0; k < count; ++k) {
    // The double source is likewise rounded to float before scaling.
    const float real = static_cast<float>(source[k]);
    dest[k] = static_cast<float>(factor * static_cast<double>(real) + offset);
  }
}

QB_WIDE_CLONES void RealToLongReal_VectorConvert(const float* source, double* dest, int32_t count, double factor,
                                                   double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = factor * static_cast<double>(source[k]) + offset;
}

namespace {

// Holding the value to the target's range before rounding gives what rounding
// first and then saturating gives: no value inside the range rounds out of it.
[[gnu::always_inline]] inline int32_t RealToInt32(float source, double factor, double offset) {
  const double v = factor * static_cast<double>(source) + offset;
  // A NaN gives 0. Source 1.25 with factor 2 and offset 0 gives 2.5, which rounds to 3.
  return vectorcommon::RoundInRange(vectorcommon::Clamp(v, -2147483648.0, 2147483647.0, 0.0));
}

[[gnu::always_inline]] inline int16_t RealToInt16(float source, double factor, double offset) {
  const double x = source;
  // Validity is judged on the source, not on the scaled value: an infinite or NaN sample gives 0
  // after clamping. Source -1.25 with factor 2 gives -2.5, which rounds to -3.
  double c = factor * x + offset;
  c = c < 32767.0 ? c : 32767.0;
  c = c > -32768.0 ? c : -32768.0;
  // x - x is 0 exactly for a valid x.
  c = x - x == 0.0 ? c : 0.0;
  return static_cast<int16_t>(vectorcommon::RoundInRange(c));
}

// The plain x86-64 overloads, which are also the only build where QB_TARGET_DEFAULT is empty.
QB_TARGET_DEFAULT void RealToInt32Loop(const float* source, int32_t* dest, int32_t count, double factor,
                                       double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = RealToInt32(source[k], factor, offset);
}

QB_TARGET_DEFAULT void RealToInt16Loop(const float* source, int16_t* dest, int32_t count, double factor,
                                       double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = RealToInt16(source[k], factor, offset);
}

#if QB_AVX2_VARIANTS
QB_TARGET_AVX2 void RealToInt32Loop(const float* source, int32_t* dest, int32_t count, double factor,
                                    double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = RealToInt32(source[k], factor, offset);
}

QB_TARGET_AVX2 void RealToInt16Loop(const float* source, int16_t* dest, int32_t count, double factor,
                                    double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = RealToInt16(source[k], factor, offset);
}

QB_TARGET_WIDE void RealToInt32Loop(const float* source, int32_t* dest, int32_t count, double factor,
                                    double offset) {
  const vectorwide::WideRound w = vectorwide::MakeWideRound(factor, offset);
  const __m512d lo = _mm512_set1_pd(-2147483648.0), hi = _mm512_set1_pd(2147483647.0);
  int32_t k = 0;
  // Each round takes sixteen samples as two vectors of eight doubles, a for dest + k and b for
  // dest + k + 8. A tail of fewer than 16 goes through RealToInt32.
  for (; k + 16 <= count; k += 16) {
    __m512d a, b;
    vectorwide::ScaleWide(source + k, w, a, b);
    // Masks of the lanes that are not NaN, taken before clamping; the zero-masking conversion
    // writes 0 in all other lanes.
    const __mmask8 validA = _mm512_cmp_pd_mask(a, a, _CMP_ORD_Q), validB = _mm512_cmp_pd_mask(b, b, _CMP_ORD_Q);
    a = vectorwide::AwayFromZero(_mm512_max_pd(_mm512_min_pd(a, hi), lo), w);
    b = vectorwide::AwayFromZero(_mm512_max_pd(_mm512_min_pd(b, hi), lo), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + k), _mm512_maskz_cvttpd_epi32(validA, a));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + k + 8), _mm512_maskz_cvttpd_epi32(validB, b));
  }
  for (; k < count; ++k) dest[k] = RealToInt32(source[k], factor, offset);
}

QB_TARGET_WIDE void RealToInt16Loop(const float* source, int16_t* dest, int32_t count, double factor,
                                    double offset) {
  const vectorwide::WideRound w = vectorwide::MakeWideRound(factor, offset);
  const __m512d hi = _mm512_set1_pd(32767.0);
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    // Quiet and signalling NaN, plus and minus infinity.
    const __mmask16 invalid = _mm512_fpclass_ps_mask(_mm512_loadu_ps(source + k), 0x99);
    __m512d a, b;
    vectorwide::ScaleWide(source + k, w, a, b);
    // The lower limit comes from the saturating narrowing: what rounds below
    // -32768 becomes -32768, and what lies below the int32 range converts
    // to its lowest value, which narrows to -32768 as well.
    a = vectorwide::AwayFromZero(_mm512_min_pd(a, hi), w);
    b = vectorwide::AwayFromZero(_mm512_min_pd(b, hi), w);
    // The eight int32 of a fill the lower half and those of b the upper half; the saturating
    // narrowing to int16 then zeroes the invalid lanes.
    const __m512i r =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a)), _mm512_cvttpd_epi32(b), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + k),
                        _mm512_maskz_cvtsepi32_epi16(static_cast<__mmask16>(~invalid), r));
  }
  for (; k < count; ++k) dest[k] = RealToInt16(source[k], factor, offset);
}
#endif

}  // namespace

// A count of 0 or below writes nothing; otherwise the overload chosen at load time runs.
void RealToInt32_VectorConvert(const float* source, int32_t* dest, int32_t count, double factor, double offset) {
  if (count > 0) RealToInt32Loop(source, dest, count, factor, offset);
}

void RealToInt16_VectorConvert(const float* source, int16_t* dest, int32_t count, double factor, double offset) {
  if (count > 0) RealToInt16Loop(source, dest, count, factor, offset);
}
