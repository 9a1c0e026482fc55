// The 64-byte vector pieces shared by the kernels that scale reals and
// round them to integers: the processor variant for x86-64-v4 only (see
// QB_TARGET_WIDE in VectorCommon.h). Private to numerics/.
#pragma once

#include "numerics/VectorCommon.h"

#if QB_AVX2_VARIANTS
#include <immintrin.h>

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
  const __m512i bits = _mm512_ternarylogic_epi64(_mm512_castpd_si512(c), _mm512_castpd_si512(w.sign),
                                                 _mm512_castpd_si512(w.half), 0xEA);
  return _mm512_add_pd(c, _mm512_castsi512_pd(bits));
}

}  // namespace vectorwide
#endif
