// The element-wise kernels shared by the 32-bit and the 64-bit real vector
// modules, written once over the element type T. Private to numerics/: only
// VectorReal.cpp and VectorLongReal.cpp include it.
//
// Element operations between arrays of T (add, subtract, multiply, divide,
// accumulate, square, cube) compute in T; everything else widens to double,
// computes there and rounds to T on store.
#pragma once

#include "base/LongMath.h"
#include "numerics/VectorCommon.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vectorreal {

// Every kernel is inlined into its exported function, so that the AVX2 clone
// of that function gets an AVX2 body.
#define QB_KERNEL [[gnu::always_inline]] inline

using vectorcommon::Double4;
using vectorcommon::Float4;
using vectorcommon::Float8;
using vectorcommon::Int4;
using vectorcommon::Int8;
using vectorcommon::Load;
using vectorcommon::Long4;

// Sums run in eight independent lanes that are added at the end: the loop
// becomes vector code instead of one long dependency chain, and the result
// is as accurate as a sequential sum or more.
constexpr int32_t kLanes = 8;

inline double AddLanes(const double (&lanes)[kLanes]) {
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

QB_KERNEL double AddLanes(const Double4& v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// The element type's view as one 32-byte vector: its bits as integers of the
// same width, and the exponent field that marks an invalid value.
template <typename T>
struct Lanes;
template <>
struct Lanes<float> {
  typedef Float8 Vec;
  typedef Int8 Bits;
  typedef Int8 Count;
  static constexpr int32_t kWidth = 8;
  static constexpr int32_t kExponent = 0x7F800000;
  static constexpr int32_t kMagnitude = 0x7FFFFFFF;
};
template <>
struct Lanes<double> {
  typedef Double4 Vec;
  typedef Long4 Bits;
  typedef Long4 Count;
  static constexpr int32_t kWidth = 4;
  static constexpr int64_t kExponent = 0x7FF0000000000000LL;
  static constexpr int64_t kMagnitude = 0x7FFFFFFFFFFFFFFFLL;
};

// All-ones in the lanes that hold an invalid value. The test on the bits
// runs in the integer units, which leaves the floating-point units to the sums.
template <typename Bits, typename E>
QB_KERNEL void InvalidMask(const Bits& bits, E exponent, Bits& bad) {
  bad = (bits & exponent) == exponent;
}

// Four floats widened to doubles. Element by element, because the compiler
// turns this into one widening instruction where it splits a whole-vector
// conversion into halves.
QB_KERNEL void Widen4(const Float4& f, Double4& d) {
  d[0] = f[0];
  d[1] = f[1];
  d[2] = f[2];
  d[3] = f[3];
}

// Eight elements widened to two vectors of doubles. With kSkip, invalid
// elements become 0 and each counts -1 in `invalid`.
template <bool kSkip>
QB_KERNEL void Widen8(const float* p, Double4& lo, Double4& hi, Int8& invalid) {
  Int8 bits;
  Load(bits, p);
  if constexpr (kSkip) {
    Int8 bad;
    InvalidMask(bits, Lanes<float>::kExponent, bad);
    bits &= ~bad;
    invalid += bad;
  }
  Widen4(std::bit_cast<Float4>(__builtin_shufflevector(bits, bits, 0, 1, 2, 3)), lo);
  Widen4(std::bit_cast<Float4>(__builtin_shufflevector(bits, bits, 4, 5, 6, 7)), hi);
}

template <bool kSkip>
QB_KERNEL void Widen8(const double* p, Double4& lo, Double4& hi, Long4& invalid) {
  Long4 a, b;
  Load(a, p);
  Load(b, p + 4);
  if constexpr (kSkip) {
    Long4 badA, badB;
    InvalidMask(a, Lanes<double>::kExponent, badA);
    InvalidMask(b, Lanes<double>::kExponent, badB);
    a &= ~badA;
    b &= ~badB;
    invalid += badA + badB;
  }
  std::memcpy(&lo, &a, sizeof lo);
  std::memcpy(&hi, &b, sizeof hi);
}

template <typename T>
QB_KERNEL void Set(T* dest, int32_t count, double value) {
  if (dest == nullptr) return;
  T v = static_cast<T>(value);
  for (int32_t k = 0; k < count; ++k) dest[k] = v;
}

template <typename T>
QB_KERNEL void Copy(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr || count <= 0 || source == dest) return;
  std::memmove(dest, source, static_cast<size_t>(count) * sizeof(T));
}

template <typename T>
QB_KERNEL void CopySkip(const T* source, T* dest, int32_t count, int32_t sourceStep, int32_t destStep) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  if (sourceStep == 1 && destStep == 1) {
    Copy(source, dest, count);
    return;
  }
  const T* s = source;
  T* d = dest;
  for (int32_t k = 0; k < count; ++k, s += sourceStep, d += destStep) *d = *s;
}

template <typename T>
QB_KERNEL void FromInt32(const int32_t* source, T* dest, int32_t count) {
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(source[k]);
}

template <typename T>
QB_KERNEL void ToInt32(const T* source, int32_t* dest, int32_t count) {
  for (int32_t k = 0; k < count; ++k) dest[k] = vectorcommon::TruncToInt32(source[k]);
}

template <typename T>
QB_KERNEL void Scale(const T* source, T* dest, int32_t count, double factor, double offset) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(factor * static_cast<double>(source[k]) + offset);
}

template <typename T>
QB_KERNEL void Offset(const T* source, T* dest, int32_t count, double offset) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  if (offset == 0.0) {
    Copy(source, dest, count);
    return;
  }
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(static_cast<double>(source[k]) + offset);
}

template <typename T>
QB_KERNEL void Negate(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = -source[k];
}

template <typename T>
QB_KERNEL void ScaleAndAdd(const T* a, const T* b, T* dest, int32_t count, double factor) {
  if (a == nullptr || b == nullptr || dest == nullptr || count <= 0) return;
  if (factor == 0.0) {
    Copy(b, dest, count);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    dest[k] = static_cast<T>(static_cast<double>(b[k]) + factor * static_cast<double>(a[k]));
  }
}

template <typename T>
QB_KERNEL void Add(const T* a, const T* b, T* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = a[k] + b[k];
}

template <typename T>
QB_KERNEL void Subtract(const T* a, const T* b, T* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = a[k] - b[k];
}

template <typename T>
QB_KERNEL void Multiply(const T* a, const T* b, T* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = a[k] * b[k];
}

template <typename T>
QB_KERNEL void Divide(const T* a, const T* b, T* dest, int32_t count) {
  if (a == nullptr || b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = a[k] / b[k];
}

template <typename T>
QB_KERNEL void Accumulate(const int16_t* source, const T* acc, T* dest, int32_t count) {
  if (source == nullptr || acc == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = acc[k] + static_cast<T>(source[k]);
}

template <typename T>
QB_KERNEL void Inverse(const T* source, T* dest, int32_t count, double numerator) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(numerator / static_cast<double>(source[k]));
}

template <typename T>
QB_KERNEL void Power(const T* source, T* dest, int32_t count, double exponent) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  if (exponent == 0.0) {
    Set(dest, count, 1.0);
  } else if (exponent == 1.0) {
    Copy(source, dest, count);
  } else if (exponent == -1.0) {
    Inverse(source, dest, count, 1.0);
  } else {
    for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(std::pow(static_cast<double>(source[k]), exponent));
  }
}

template <typename T>
QB_KERNEL void Square(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = source[k] * source[k];
}

template <typename T>
QB_KERNEL void PowerOfThree(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = source[k] * source[k] * source[k];
}

template <typename T>
QB_KERNEL void PowerInt(const T* source, T* dest, int32_t count, int32_t exponent) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  switch (exponent) {
    case 0:
      Set(dest, count, 1.0);
      break;
    case 1:
      Copy(source, dest, count);
      break;
    case 2:
      Square(source, dest, count);
      break;
    case 3:
      PowerOfThree(source, dest, count);
      break;
    case -1:
      Inverse(source, dest, count, 1.0);
      break;
    default:
      Power(source, dest, count, static_cast<double>(exponent));
      break;
  }
}

template <typename T>
QB_KERNEL void Ln(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(std::log(static_cast<double>(source[k])));
}

template <typename T>
QB_KERNEL void Exp(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(std::exp(static_cast<double>(source[k])));
}

template <typename T>
QB_KERNEL void Sqrt(const T* source, T* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<T>(std::sqrt(static_cast<double>(source[k])));
}

// Four elements widened to doubles.
QB_KERNEL void LoadWide(const double* p, Double4& v) { Load(v, p); }

QB_KERNEL void LoadWide(const float* p, Double4& v) {
  Float4 f;
  Load(f, p);
  Widen4(f, v);
}

// One group's sum in 64 bits: lanes over whole chunks of four elements, then
// the rest in order. Long groups take four accumulators, so that the latency
// of one chain of additions does not set the pace. Short groups of doubles
// are summed in order: there the widening that the lanes save is absent and
// their 32-byte loads often straddle cache lines.
template <typename T>
QB_KERNEL double GroupSum(const T* p, int32_t n) {
  double s = 0.0;
  int32_t k = 0;
  if (sizeof(T) == sizeof(double) && n < 16) {
    for (; k < n; ++k) s += static_cast<double>(p[k]);
    return s;
  }
  if (n >= 16) {
    Double4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (; k + 16 <= n; k += 16) {
      Double4 x0, x1, x2, x3;
      LoadWide(p + k, x0);
      LoadWide(p + k + 4, x1);
      LoadWide(p + k + 8, x2);
      LoadWide(p + k + 12, x3);
      a0 += x0;
      a1 += x1;
      a2 += x2;
      a3 += x3;
    }
    for (; k + 4 <= n; k += 4) {
      Double4 x;
      LoadWide(p + k, x);
      a0 += x;
    }
    s = AddLanes((a0 + a1) + (a2 + a3));
  } else if (n >= 4) {
    Double4 a;
    LoadWide(p, a);
    for (k = 4; k + 4 <= n; k += 4) {
      Double4 x;
      LoadWide(p + k, x);
      a += x;
    }
    s = AddLanes(a);
  }
  for (; k < n; ++k) s += static_cast<double>(p[k]);
  return s;
}

template <typename T>
QB_KERNEL void Compress(const T* source, T* dest, int32_t count, int32_t n, double factor, double offset) {
  if (source == nullptr || dest == nullptr || n <= 0 || count < n || count % n != 0) return;
  if (n == 1) {
    Scale(source, dest, count, factor, offset);
    return;
  }
  int32_t groups = count / n;
  double f = factor / n;
  for (int32_t g = 0; g < groups; ++g) {
    dest[g] = static_cast<T>(f * GroupSum(source + static_cast<int64_t>(g) * n, n) + offset);
  }
}

template <typename T>
QB_KERNEL void CompressAndAdd(const T* source, T* dest, int32_t count, int32_t n, double factor, double offset) {
  if (source == nullptr || dest == nullptr || count <= 0 || n <= 0 || count % n != 0) return;
  int32_t groups = count / n;
  double f = factor / n;
  for (int32_t g = 0; g < groups; ++g) {
    double s = GroupSum(source + static_cast<int64_t>(g) * n, n);
    dest[g] = static_cast<T>(static_cast<double>(dest[g]) + f * s + offset);
  }
}

// Sum in 64 bits over sixteen lanes, and the number of elements it holds.
template <typename T, bool kSkip>
QB_KERNEL double SumLanes(const T* source, int32_t count, int32_t& summed) {
  Double4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  typename Lanes<T>::Count invalid = {};
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    Double4 x0, x1, x2, x3;
    Widen8<kSkip>(source + k, x0, x1, invalid);
    Widen8<kSkip>(source + k + 8, x2, x3, invalid);
    a0 += x0;
    a1 += x1;
    a2 += x2;
    a3 += x3;
  }
  double s = AddLanes((a0 + a1) + (a2 + a3));
  int64_t n = k;
  for (int32_t l = 0; l < Lanes<T>::kWidth; ++l) n += invalid[l];
  for (; k < count; ++k) {
    const double x = source[k];
    const bool ok = !kSkip || IsValidNumber_LongMath(x);
    s += ok ? x : 0.0;
    n += ok;
  }
  summed = kSkip ? static_cast<int32_t>(n) : count;
  return s;
}

template <typename T>
QB_KERNEL double ComputeSum(const T* source, int32_t count, bool skipInvalid, int32_t& summed) {
  if (skipInvalid) return SumLanes<T, true>(source, count, summed);
  return SumLanes<T, false>(source, count, summed);
}

template <typename T>
QB_KERNEL double Sum(const T* source, int32_t count, bool skipInvalid) {
  if (source == nullptr || count <= 0) return 0.0;
  int32_t n;
  return ComputeSum(source, count, skipInvalid, n);
}

template <typename T>
QB_KERNEL double Mean(const T* source, int32_t count, bool skipInvalid) {
  if (source == nullptr || count <= 0) return 0.0;
  int32_t n;
  double s = ComputeSum(source, count, skipInvalid, n);
  if (n > 0) return s / n;
  return skipInvalid ? NaN_LongMath : 0.0;
}

// Sixteen lanes of sums and of sums of squares: with fewer, the latency of
// the additions rather than the loads would set the pace.
template <typename T>
QB_KERNEL double Variance(const T* source, int32_t count, double& mean) {
  if (source == nullptr || count <= 1) return 0.0;
  Double4 s0 = {}, s1 = {}, s2 = {}, s3 = {}, q0 = {}, q1 = {}, q2 = {}, q3 = {};
  typename Lanes<T>::Count unused;
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    Double4 x0, x1, x2, x3;
    Widen8<false>(source + k, x0, x1, unused);
    Widen8<false>(source + k + 8, x2, x3, unused);
    s0 += x0;
    s1 += x1;
    s2 += x2;
    s3 += x3;
    q0 += x0 * x0;
    q1 += x1 * x1;
    q2 += x2 * x2;
    q3 += x3 * x3;
  }
  double s = AddLanes((s0 + s1) + (s2 + s3));
  double q = AddLanes((q0 + q1) + (q2 + q3));
  for (; k < count; ++k) {
    const double x = source[k];
    s += x;
    q += x * x;
  }
  mean = s / count;
  return (q - s * mean) / (count - 1);
}

template <typename T>
QB_KERNEL double ScalarProduct(const T* a, const T* b, int32_t count) {
  if (a == nullptr || b == nullptr || count <= 0) return 0.0;
  double lanes[kLanes] = {};
  int32_t k = 0;
  for (; k + kLanes <= count; k += kLanes) {
    for (int32_t l = 0; l < kLanes; ++l) lanes[l] += static_cast<double>(a[k + l]) * static_cast<double>(b[k + l]);
  }
  double s = AddLanes(lanes);
  for (; k < count; ++k) s += static_cast<double>(a[k]) * static_cast<double>(b[k]);
  return s;
}

template <typename T>
QB_KERNEL void Correlate(const T* a, const T* b, T* dest, int32_t count, bool circular) {
  if (a == nullptr || b == nullptr || dest == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    double s = 0.0;
    if (circular) {
      for (int32_t j = 0; j < count - i; ++j) s += static_cast<double>(a[j]) * static_cast<double>(b[i + j]);
      for (int32_t j = count - i; j < count; ++j)
        s += static_cast<double>(a[j]) * static_cast<double>(b[i + j - count]);
    } else {
      for (int32_t j = 0; j < count - i; ++j) s += static_cast<double>(a[j]) * static_cast<double>(b[i + j]);
    }
    dest[i] = static_cast<T>(s);
  }
}

// Index of the first element equal to v, which the caller knows is present.
template <typename T>
QB_KERNEL int32_t FirstEqual(const T* source, T v) {
  int32_t k = 0;
  while (source[k] != v) ++k;
  return k;
}

// Limits scan blocks of kLimitsBlock elements: the extremes of each block in
// vector lanes, and the first block that holds each final extreme. Only
// that block is read again for the index, so the array is read about once.
constexpr int32_t kLimitsBlock = 2048;

// One vector into the running extremes. Elements that do not count become
// +inf for the minimum and -inf for the maximum; counted elements are finite,
// so an infinite result means none counted.
template <typename T, bool kKeepZeros>
QB_KERNEL void StepLimits(const T* p, typename Lanes<T>::Vec& lo, typename Lanes<T>::Vec& hi) {
  using L = Lanes<T>;
  using Vec = typename L::Vec;
  using Bits = typename L::Bits;
  constexpr T kInf = std::numeric_limits<T>::infinity();
  Bits bits;
  Load(bits, p);
  Bits left;
  InvalidMask(bits, L::kExponent, left);
  if constexpr (!kKeepZeros) left |= (bits & L::kMagnitude) == 0;
  Vec x;
  Load(x, p);
  const Vec forLo = left ? Vec{} + kInf : x;
  const Vec forHi = left ? Vec{} - kInf : x;
  lo = forLo < lo ? forLo : lo;
  hi = forHi > hi ? forHi : hi;
}

// Extremes of the counted elements of one block of whole vectors, in two
// sets of lanes so that neighbouring vectors do not wait on each other.
template <typename T, bool kKeepZeros>
QB_KERNEL void BlockLimits(const T* p, int32_t n, T& low, T& high) {
  using L = Lanes<T>;
  using Vec = typename L::Vec;
  constexpr T kInf = std::numeric_limits<T>::infinity();
  const Vec inf = Vec{} + kInf;
  const Vec minusInf = Vec{} - kInf;
  Vec lo = inf, hi = minusInf, lo1 = inf, hi1 = minusInf;
  int32_t k = 0;
  for (; k + 2 * L::kWidth <= n; k += 2 * L::kWidth) {
    StepLimits<T, kKeepZeros>(p + k, lo, hi);
    StepLimits<T, kKeepZeros>(p + k + L::kWidth, lo1, hi1);
  }
  if (k < n) StepLimits<T, kKeepZeros>(p + k, lo, hi);
  lo = lo1 < lo ? lo1 : lo;
  hi = hi1 > hi ? hi1 : hi;
  T l0 = kInf, h0 = -kInf;
  for (int32_t i = 0; i < L::kWidth; ++i) {
    l0 = lo[i] < l0 ? lo[i] : l0;
    h0 = hi[i] > h0 ? hi[i] : h0;
  }
  low = l0;
  high = h0;
}

// The scalar form of BlockLimits, for the elements after the last whole vector.
template <typename T, bool kKeepZeros>
QB_KERNEL void TailLimits(const T* p, int32_t n, T& low, T& high) {
  T l0 = std::numeric_limits<T>::infinity(), h0 = -l0;
  for (int32_t k = 0; k < n; ++k) {
    const T x = p[k];
    if (!IsValidNumber_LongMath(x) || (!kKeepZeros && x == T(0))) continue;
    l0 = x < l0 ? x : l0;
    h0 = x > h0 ? x : h0;
  }
  low = l0;
  high = h0;
}

// Extremes of the counted elements, without their indices; false when no
// element counts.
template <typename T, bool kKeepZeros>
QB_KERNEL bool ScanExtremes(const T* source, int32_t count, T& low, T& high) {
  constexpr int32_t kWidth = Lanes<T>::kWidth;
  T l = std::numeric_limits<T>::infinity(), h = -l;
  const int32_t whole = count - count % kWidth;
  if (whole > 0) BlockLimits<T, kKeepZeros>(source, whole, l, h);
  if (whole < count) {
    T lt, ht;
    TailLimits<T, kKeepZeros>(source + whole, count - whole, lt, ht);
    l = lt < l ? lt : l;
    h = ht > h ? ht : h;
  }
  low = l;
  high = h;
  return l != std::numeric_limits<T>::infinity();
}

// Extremes and the first index holding each; false when no element counts.
template <typename T, bool kKeepZeros>
QB_KERNEL bool ScanLimits(const T* source, int32_t count, int32_t& lowIndex, int32_t& highIndex) {
  constexpr int32_t kWidth = Lanes<T>::kWidth;
  T low = std::numeric_limits<T>::infinity(), high = -low;
  int32_t lowBlock = 0, highBlock = 0;
  const int32_t whole = count - count % kWidth;
  for (int32_t start = 0; start < count; start += kLimitsBlock) {
    const int32_t end = count - start > kLimitsBlock ? start + kLimitsBlock : count;
    T l, h;
    if (end <= whole) {
      BlockLimits<T, kKeepZeros>(source + start, end - start, l, h);
    } else {
      T lt, ht;
      BlockLimits<T, kKeepZeros>(source + start, whole - start, l, h);
      TailLimits<T, kKeepZeros>(source + whole, end - whole, lt, ht);
      l = lt < l ? lt : l;
      h = ht > h ? ht : h;
    }
    // Strict comparisons: a later block that only ties keeps the earlier one.
    if (l < low) {
      low = l;
      lowBlock = start;
    }
    if (h > high) {
      high = h;
      highBlock = start;
    }
  }
  if (low == std::numeric_limits<T>::infinity()) return false;
  // Only counted elements can equal a finite extreme that is not a left-out zero.
  lowIndex = lowBlock + FirstEqual(source + lowBlock, low);
  highIndex = highBlock + FirstEqual(source + highBlock, high);
  return true;
}

// The first occurrence of an extreme wins, as in a single scan with strict
// comparisons. Min and Max are read back from the elements at their indices,
// so a zero keeps the sign of its first occurrence.
template <typename T>
QB_KERNEL void Limits(const T* source, int32_t count, double& min, double& max, int32_t& minIndex, int32_t& maxIndex,
                      bool includeZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (source == nullptr || count <= 0) return;
  min = source[0];
  max = source[0];
  int32_t lowIndex, highIndex;
  const bool found = includeZeros ? ScanLimits<T, true>(source, count, lowIndex, highIndex)
                                  : ScanLimits<T, false>(source, count, lowIndex, highIndex);
  if (!found) return;
  minIndex = lowIndex;
  maxIndex = highIndex;
  min = source[lowIndex];
  max = source[highIndex];
}

template <typename T>
QB_KERNEL void Clip(const T* source, T* dest, int32_t count, double low, double lowValue, int32_t& lowCount,
                    double high, double highValue, int32_t& highCount) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  T lv = static_cast<T>(lowValue);
  T hv = static_cast<T>(highValue);
  if (low >= high) {
    for (int32_t k = 0; k < count; ++k) dest[k] = lv;
    return;
  }
  int32_t lows = 0;
  int32_t highs = 0;
  for (int32_t k = 0; k < count; ++k) {
    T x = source[k];
    double v = x;
    bool isLow = v <= low;
    bool isHigh = !isLow && v >= high;
    lows += isLow;
    highs += isHigh;
    dest[k] = isLow ? lv : (isHigh ? hv : x);
  }
  lowCount += lows;
  highCount += highs;
}

template <typename T>
QB_KERNEL int32_t Search(const T* source, int32_t count, double low, double high) {
  if (source == nullptr) return -1;
  for (int32_t k = 0; k < count; ++k) {
    const double x = source[k];
    if (IsValidNumber_LongMath(x) && low <= x && x <= high) return k;
  }
  return -1;
}

// widePairs(c) may count the first elements of a histogram of up to
// kPairBins bins into c (see CountBins) and gives how many it counted.
template <typename T, typename B, typename WidePairs>
QB_KERNEL void Histogram(const T* source, int32_t count, double offset, double width, B* bins, int32_t nBins,
                         int32_t& below, int32_t& above, WidePairs widePairs) {
  if (source == nullptr || bins == nullptr || count <= 0 || nBins <= 0 || !(width > 0.0)) return;
  // An invalid element counts as below: its quotient is made NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Double4 nans = Double4{} + nan;
  // The products stand in for the quotients only with a normal reciprocal.
  const double reciprocal = 1.0 / width;
  const bool multiply = reciprocal >= std::numeric_limits<double>::min() && IsValidNumber_LongMath(reciprocal);
  vectorcommon::CountBins(
      count, bins, nBins, below, above,
      [&](int32_t k, Double4& q) {
        Double4 x;
        LoadWide(source + k, x);
        Long4 bits;
        std::memcpy(&bits, &x, sizeof bits);
        Long4 bad;
        InvalidMask(bits, Lanes<double>::kExponent, bad);
        q = bad ? nans : (x + offset) / width;
      },
      [&](int32_t k) {
        const double x = source[k];
        return IsValidNumber_LongMath(x) ? (x + offset) / width : nan;
      },
      [&](vectorcommon::PairCounts& c) { return multiply ? widePairs(source, count, offset, width, nBins, c) : 0; });
}

template <typename T>
QB_KERNEL void InsertSort(T* array, int32_t count) {
  if (array == nullptr) return;
  for (int32_t i = 1; i < count; ++i) {
    T x = array[i];
    int32_t j = i;
    while (j > 0 && array[j - 1] > x) {
      array[j] = array[j - 1];
      --j;
    }
    array[j] = x;
  }
}

}  // namespace vectorreal
