// Conversions shared by the vector kernels, the fits and the parser: the
// program's rounding (nearest, halves away from zero) and truncation into
// 32-bit integers, and the wrap-around into 16 bits.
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
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QB_VECTOR_CLONES
#endif

namespace vectorcommon {

// 32-byte vectors of the compiler's vector extension: one register in the
// AVX2 clone of a kernel, two halves on plain x86-64. They are passed by
// reference between always-inlined helpers, because a 32-byte vector as a
// value would depend on whether AVX is enabled.
typedef int16_t Short16 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef uint32_t UInt8 __attribute__((vector_size(32)));
typedef int64_t Long4 __attribute__((vector_size(32)));
typedef uint64_t ULong4 __attribute__((vector_size(32)));
typedef float Float8 __attribute__((vector_size(32)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int16_t Short8 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t UInt4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));

// Unaligned loads and stores of whole vectors.
template <typename V, typename T>
[[gnu::always_inline]] inline void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}
template <typename V, typename T>
[[gnu::always_inline]] inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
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

}  // namespace vectorcommon
