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

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vectorreal {

// Every kernel is inlined into its exported function, so that the AVX2 clone
// of that function gets an AVX2 body.
#define QB_KERNEL [[gnu::always_inline]] inline

using vectorcommon::IsValid;

// Sums run in eight independent lanes that are added at the end: the loop
// becomes vector code instead of one long dependency chain, and the result
// is as accurate as a sequential sum or more.
constexpr int32_t kLanes = 8;

inline double AddLanes(const double (&lanes)[kLanes]) {
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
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

template <typename T>
QB_KERNEL double GroupSum(const T* source, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += static_cast<double>(source[k]);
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

// Sum in 64 bits and the number of elements it holds.
template <typename T>
QB_KERNEL double ComputeSum(const T* source, int32_t count, bool skipInvalid, int32_t& summed) {
  double lanes[kLanes] = {};
  int32_t k = 0;
  if (!skipInvalid) {
    for (; k + kLanes <= count; k += kLanes) {
      for (int32_t l = 0; l < kLanes; ++l) lanes[l] += static_cast<double>(source[k + l]);
    }
    double s = AddLanes(lanes);
    for (; k < count; ++k) s += static_cast<double>(source[k]);
    summed = count;
    return s;
  }
  int32_t n = 0;
  for (; k + kLanes <= count; k += kLanes) {
    for (int32_t l = 0; l < kLanes; ++l) {
      const T x = source[k + l];
      const bool ok = IsValid(x);
      lanes[l] += ok ? static_cast<double>(x) : 0.0;
      n += ok;
    }
  }
  double s = AddLanes(lanes);
  for (; k < count; ++k) {
    const T x = source[k];
    const bool ok = IsValid(x);
    s += ok ? static_cast<double>(x) : 0.0;
    n += ok;
  }
  summed = n;
  return s;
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

// Four elements widened to doubles, as one vector of the compiler's vector
// extension.
typedef double Double4 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));

// Written to a reference: a 32-byte vector as a return value would depend
// on whether AVX is enabled.
QB_KERNEL void LoadWide(const double* p, Double4& v) { std::memcpy(&v, p, sizeof v); }

QB_KERNEL void LoadWide(const float* p, Double4& v) {
  Float4 f;
  std::memcpy(&f, p, sizeof f);
  v = __builtin_convertvector(f, Double4);
}

template <typename T>
QB_KERNEL double Variance(const T* source, int32_t count, double& mean) {
  if (source == nullptr || count <= 1) return 0.0;
  Double4 s0 = {}, s1 = {}, q0 = {}, q1 = {};
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    Double4 x0, x1;
    LoadWide(source + k, x0);
    LoadWide(source + k + 4, x1);
    s0 += x0;
    s1 += x1;
    q0 += x0 * x0;
    q1 += x1 * x1;
  }
  const Double4 sv = s0 + s1;
  const Double4 qv = q0 + q1;
  double s = (sv[0] + sv[1]) + (sv[2] + sv[3]);
  double q = (qv[0] + qv[1]) + (qv[2] + qv[3]);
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

// Index of the first element equal to v, which the caller knows is present;
// blocks are tested whole so that the test vectorises.
template <typename T>
QB_KERNEL int32_t FirstEqual(const T* source, int32_t count, T v) {
  int32_t k = 0;
  for (; k + kLanes <= count; k += kLanes) {
    bool hit = false;
    for (int32_t l = 0; l < kLanes; ++l) hit |= source[k + l] == v;
    if (hit) break;
  }
  while (source[k] != v) ++k;
  return k;
}

// Running minima and maxima of the counted elements, in 32-byte vectors of
// the compiler's vector extension (two halves on plain x86-64, one register
// in the AVX2 clone). Elements that do not count become NaN, which a strict
// comparison never selects: x + (x - x) is NaN for NaN and infinities, and
// x * (x / x) also for zero.
template <typename T>
struct Vector32;
template <>
struct Vector32<float> {
  typedef float Type __attribute__((vector_size(32)));
};
template <>
struct Vector32<double> {
  typedef double Type __attribute__((vector_size(32)));
};

template <typename T, bool kKeepZeros>
QB_KERNEL void ScanLimits(const T* source, int32_t count, T& low, T& high) {
  using Vec = typename Vector32<T>::Type;
  constexpr int32_t kWidth = static_cast<int32_t>(32 / sizeof(T));
  constexpr T kInf = std::numeric_limits<T>::infinity();
  Vec lo, hi;
  for (int32_t l = 0; l < kWidth; ++l) {
    lo[l] = kInf;
    hi[l] = -kInf;
  }
  int32_t k = 0;
  for (; k + kWidth <= count; k += kWidth) {
    Vec x;
    std::memcpy(&x, source + k, sizeof x);
    const Vec y = kKeepZeros ? x + (x - x) : x * (x / x);
    lo = y < lo ? y : lo;
    hi = y > hi ? y : hi;
  }
  T l0 = kInf, h0 = -kInf;
  for (int32_t l = 0; l < kWidth; ++l) {
    l0 = lo[l] < l0 ? lo[l] : l0;
    h0 = hi[l] > h0 ? hi[l] : h0;
  }
  for (; k < count; ++k) {
    const T x = source[k];
    if (!(x - x == T(0)) || (!kKeepZeros && x == T(0))) continue;
    l0 = x < l0 ? x : l0;
    h0 = x > h0 ? x : h0;
  }
  low = l0;
  high = h0;
}

// Two passes: the extreme values first (lanes of running minima and maxima,
// which vectorise), then the first index holding each. The first occurrence
// of an extreme wins, as it does in a single scan with strict comparisons.
template <typename T>
QB_KERNEL void Limits(const T* source, int32_t count, double& min, double& max, int32_t& minIndex, int32_t& maxIndex,
                      bool includeZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (source == nullptr || count <= 0) return;
  min = source[0];
  max = source[0];
  constexpr T kInf = std::numeric_limits<T>::infinity();
  T low, high;
  if (includeZeros) {
    ScanLimits<T, true>(source, count, low, high);
  } else {
    ScanLimits<T, false>(source, count, low, high);
  }
  // Counted elements are finite, so an infinite extreme means none counted.
  if (low == kInf) return;
  // Only counted elements can equal a finite extreme that is not a left-out zero.
  minIndex = FirstEqual(source, count, low);
  maxIndex = FirstEqual(source, count, high);
  min = low;
  max = high;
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
    if (IsValid(x) && low <= x && x <= high) return k;
  }
  return -1;
}

template <typename T, typename B>
QB_KERNEL void Histogram(const T* source, int32_t count, double offset, double width, B* bins, int32_t nBins,
                         int32_t& below, int32_t& above) {
  if (source == nullptr || bins == nullptr || count <= 0 || nBins <= 0 || !(width > 0.0)) return;
  below = 0;
  above = 0;
  for (int32_t b = 0; b < nBins; ++b) bins[b] = 0;
  int32_t lows = 0;
  int32_t highs = 0;
  for (int32_t k = 0; k < count; ++k) {
    const T x = source[k];
    // Truncation toward zero puts everything above -1 bin widths into bin 0.
    const double q = (static_cast<double>(x) + offset) / width;
    if (!IsValid(x) || !(q > -1.0)) {
      ++lows;
    } else if (q >= nBins) {
      ++highs;
    } else {
      bins[static_cast<int32_t>(q)] += 1;
    }
  }
  below = lows;
  above = highs;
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
