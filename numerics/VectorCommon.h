// Conversions shared by the vector kernels, the fits and the parser: the
// program's rounding (nearest, halves away from zero) and truncation into
// 32-bit integers, and the wrap-around into 16 bits.
//
// Real values outside the int32 range are held at its limits and invalid
// values (NaN, infinities) give 0, so no conversion is ever undefined.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The hottest kernels are built twice, for plain x86-64 and for AVX2, and the
// loader picks the variant the processor runs; elsewhere they build once.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QB_VECTOR_CLONES
#endif

namespace vectorcommon {

// The program's validity test (exponent bits not all set), the same as
// IsValidNumber_LongMath; inline here because the kernels apply it to every
// element and an out-of-line call per element would cost most of their time.
inline bool IsValid(double x) { return (std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }
inline bool IsValid(float x) { return (std::bit_cast<uint32_t>(x) & 0x7F800000u) != 0x7F800000u; }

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
