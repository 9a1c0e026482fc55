#include "numerics/VectorInt.h"

#include "numerics/VectorCommon.h"

#include <cstring>

using vectorcommon::Clamp;
using vectorcommon::IsValid;
using vectorcommon::Low16;
using vectorcommon::RoundInRange;
using vectorcommon::RoundToInt32;
using vectorcommon::Saturate16;
using vectorcommon::TruncToInt32;

namespace {

// 32766 samples of at most 32768 in magnitude stay inside int32.
constexpr int32_t kPartialSum = 32766;

int64_t ExactSum(const int16_t* source, int32_t count) {
  int64_t total = 0;
  for (int32_t start = 0; start < count; start += kPartialSum) {
    int32_t end = count - start < kPartialSum ? count : start + kPartialSum;
    int32_t partial = 0;
    for (int32_t k = start; k < end; ++k) partial += source[k];
    total += partial;
  }
  return total;
}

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

// Splitting interleaved channels: a step known at compile time lets the
// compiler load whole vectors and shuffle.
template <int32_t kStep>
[[gnu::always_inline]] inline void GatherFixedStep(const int16_t* source, int16_t* dest, int32_t count) {
  for (int32_t k = 0; k < count; ++k) dest[k] = source[static_cast<int64_t>(k) * kStep];
}

int16_t SaturatedRound(double v) {
  if (!IsValid(v)) return v > 0.0 ? 32767 : (v < 0.0 ? -32768 : 0);
  return static_cast<int16_t>(RoundInRange(Clamp(v, -32768.0, 32767.0, 0.0)));
}

int16_t SaturatedOrTruncated(double v) {
  const double c = Clamp(v, -32768.0, 32767.0, 0.0);
  return IsValid(v) ? static_cast<int16_t>(static_cast<int32_t>(c)) : 0;
}

int16_t TruncatedLow16(double v) {
  const double c = Clamp(v, -2147483648.0, 2147483647.0, 0.0);
  return IsValid(v) ? Low16(static_cast<int32_t>(c)) : 0;
}

// Index of the first element equal to v, which the caller knows is present;
// blocks are tested whole so that the test vectorises.
int32_t FirstEqual(const int16_t* source, int32_t count, int32_t v) {
  constexpr int32_t kBlock = 16;
  int32_t k = 0;
  for (; k + kBlock <= count; k += kBlock) {
    bool hit = false;
    for (int32_t l = 0; l < kBlock; ++l) hit |= source[k + l] == v;
    if (hit) break;
  }
  while (source[k] != v) ++k;
  return k;
}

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

QB_VECTOR_CLONES void FloatAndScale_VectorInt(const int16_t* source, float* dest, int32_t count, double factor,
                                              int16_t offset) {
  if (source == nullptr || dest == nullptr) return;
  if (factor == 0.0) {
    for (int32_t k = 0; k < count; ++k) dest[k] = 0.0f;
    return;
  }
  int32_t lo = -32767 - offset > -32767 ? -32767 - offset : -32767;
  int32_t hi = 32767 - offset < 32767 ? 32767 - offset : 32767;
  int16_t lo16 = Low16(lo);
  int16_t hi16 = Low16(hi);
  float low = static_cast<float>(-32767.0 * factor);
  float high = static_cast<float>(32767.0 * factor);
  for (int32_t k = 0; k < count; ++k) {
    int16_t x = source[k];
    float v = static_cast<float>(factor * static_cast<double>(x + offset));
    dest[k] = x <= lo16 ? low : (x >= hi16 ? high : v);
  }
}

QB_VECTOR_CLONES void ScaleAndRound_VectorInt(const float* source, int16_t* dest, int32_t count, double factor,
                                              double offset, bool saturate) {
  if (source == nullptr || dest == nullptr) return;
  if (factor == 0.0) {
    int16_t o = Low16(RoundToInt32(offset));
    for (int32_t k = 0; k < count; ++k) dest[k] = o;
    return;
  }
  // A NaN or infinite factor or offset takes the exact scalar path; with both
  // finite, Factor·x + Offset is never NaN and the loops below run without
  // branches (and so as vector code).
  if (!IsValid(factor) || !IsValid(offset)) {
    for (int32_t k = 0; k < count; ++k) {
      const double v = factor * source[k] + offset;
      int32_t r = saturate ? static_cast<int32_t>(SaturatedRound(v)) : RoundToInt32(v);
      dest[k] = IsValid(source[k]) ? Low16(r) : 0;
    }
    return;
  }
  if (saturate) {
    for (int32_t k = 0; k < count; ++k) {
      const double x = source[k];
      // Clamping first is exact: rounding an in-range value cannot leave int16.
      // x - x is 0 exactly for a valid x; the test stays in the lanes of
      // the double arithmetic instead of being narrowed to 16-bit lanes.
      double c = factor * x + offset;
      c = c < 32767.0 ? c : 32767.0;
      c = c > -32768.0 ? c : -32768.0;
      c = x - x == 0.0 ? c : 0.0;
      dest[k] = static_cast<int16_t>(RoundInRange(c));
    }
  } else {
    for (int32_t k = 0; k < count; ++k) {
      const double x = source[k];
      const double v = factor * x + offset;
      double c = v < 2147483647.0 ? v : 2147483647.0;
      c = c > -2147483648.0 ? c : -2147483648.0;
      c = x - x == 0.0 && v - v == 0.0 ? c : 0.0;
      dest[k] = Low16(RoundInRange(c));
    }
  }
}

QB_VECTOR_CLONES void Scale_VectorInt(const int16_t* source, int16_t* dest, int32_t count, double factor, double offset,
                                      bool saturate) {
  if (source == nullptr || dest == nullptr || count <= 0) return;
  int16_t o = Low16(RoundToInt32(offset));
  if (factor == 0.0) {
    Set_VectorInt(dest, count, o);
    return;
  }
  if (saturate) {
    for (int32_t k = 0; k < count; ++k) dest[k] = SaturatedOrTruncated(factor * source[k] + offset);
    return;
  }
  if (factor == 1.0) {
    Offset_VectorInt(source, dest, count, o, false);
  } else if (factor == -1.0) {
    for (int32_t k = 0; k < count; ++k) dest[k] = Low16(o - source[k]);
  } else {
    double off = o == 0 ? 0.0 : offset;
    for (int32_t k = 0; k < count; ++k) dest[k] = TruncatedLow16(factor * source[k] + off);
  }
}

QB_VECTOR_CLONES void Offset_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int16_t offset,
                                       bool saturate) {
  if (source == nullptr || dest == nullptr) return;
  if (offset == 0) {
    Copy_VectorInt(source, dest, count);
  } else if (saturate) {
    for (int32_t k = 0; k < count; ++k) dest[k] = Saturate16(source[k] + offset);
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

QB_VECTOR_CLONES void Compress_VectorInt(const int16_t* source, float* dest, int32_t count, int32_t n, double factor,
                                         double offset) {
  if (source == nullptr || dest == nullptr || n <= 0 || count < n) return;
  int32_t groups = count / n;
  double f = factor / n;
  for (int32_t g = 0; g < groups; ++g) {
    dest[g] = static_cast<float>(f * static_cast<double>(GroupSum(source + static_cast<int64_t>(g) * n, n)) + offset);
  }
}

void CompressAndAdd_VectorInt(const int16_t* source, float* dest, int32_t count, int32_t n, double factor,
                              double offset) {
  if (source == nullptr || dest == nullptr || count <= 0 || n <= 0) return;
  int32_t groups = count / n;
  double f = factor / n;
  for (int32_t g = 0; g < groups; ++g) {
    double s = static_cast<double>(GroupSum(source + static_cast<int64_t>(g) * n, n));
    dest[g] = static_cast<float>(dest[g] + f * s + offset);
  }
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

QB_VECTOR_CLONES double Sum_VectorInt(const int16_t* source, int32_t count) {
  if (source == nullptr || count <= 0) return 0.0;
  return static_cast<double>(ExactSum(source, count));
}

double Mean_VectorInt(const int16_t* source, int32_t count) {
  if (source == nullptr || count <= 0) return 0.0;
  return static_cast<double>(ExactSum(source, count)) / count;
}

double Variance_VectorInt(const int16_t* source, int32_t count, double& mean) {
  if (source == nullptr || count <= 1) return 0.0;
  double s = static_cast<double>(ExactSum(source, count));
  // Squares of int16 reach 2^30: sum them in 64-bit integers, which is exact.
  int64_t q = 0;
  for (int32_t k = 0; k < count; ++k) q += static_cast<int32_t>(source[k]) * static_cast<int32_t>(source[k]);
  mean = s / count;
  return (static_cast<double>(q) - s * mean) / (count - 1);
}

double ScalarProduct_VectorInt(const int16_t* a, const int16_t* b, int32_t count) {
  if (a == nullptr || b == nullptr || count <= 0) return 0.0;
  int64_t s = 0;
  for (int32_t k = 0; k < count; ++k) s += static_cast<int32_t>(a[k]) * static_cast<int32_t>(b[k]);
  return static_cast<double>(s);
}

// Two passes, as for the real kernels: the extremes in vectorisable lanes,
// then the first index of each.
QB_VECTOR_CLONES void Limits_VectorInt(const int16_t* source, int32_t count, int32_t& min, int32_t& max,
                                       int32_t& minIndex, int32_t& maxIndex, bool includeZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (source == nullptr || count <= 0) return;
  min = source[0];
  max = source[0];
  constexpr int32_t kLanes = 16;
  // Zeros left out stand in as values beyond every int16.
  int32_t lo[kLanes], hi[kLanes];
  for (int32_t l = 0; l < kLanes; ++l) {
    lo[l] = 32768;
    hi[l] = -32769;
  }
  int32_t k = 0;
  for (; k + kLanes <= count; k += kLanes) {
    for (int32_t l = 0; l < kLanes; ++l) {
      const int32_t x = source[k + l];
      const bool skip = x == 0 && !includeZeros;
      const int32_t forLo = skip ? 32768 : x;
      const int32_t forHi = skip ? -32769 : x;
      lo[l] = forLo < lo[l] ? forLo : lo[l];
      hi[l] = forHi > hi[l] ? forHi : hi[l];
    }
  }
  for (; k < count; ++k) {
    const int32_t x = source[k];
    if (x == 0 && !includeZeros) continue;
    lo[0] = x < lo[0] ? x : lo[0];
    hi[0] = x > hi[0] ? x : hi[0];
  }
  int32_t low = 32768, high = -32769;
  for (int32_t l = 0; l < kLanes; ++l) {
    low = lo[l] < low ? lo[l] : low;
    high = hi[l] > high ? hi[l] : high;
  }
  if (low == 32768) return;
  minIndex = FirstEqual(source, count, low);
  maxIndex = FirstEqual(source, count, high);
  min = low;
  max = high;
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

void Histogram_VectorInt(const int16_t* source, int32_t count, int32_t offset, int32_t width, float* bins,
                         int32_t nBins, int32_t& below, int32_t& above) {
  if (source == nullptr || bins == nullptr || count <= 0 || nBins <= 0 || width <= 0) return;
  below = 0;
  above = 0;
  for (int32_t b = 0; b < nBins; ++b) bins[b] = 0.0f;
  for (int32_t k = 0; k < count; ++k) {
    int64_t b = (static_cast<int64_t>(source[k]) + offset) / width;
    if (b < 0) {
      ++below;
    } else if (b >= nBins) {
      ++above;
    } else {
      bins[b] += 1.0f;
    }
  }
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
