/*
 * Exports the 64-bit real vector operations as functions over double arrays, each forwarding to
 * the vectorreal template kernel instantiated for double. Those kernels are marked always_inline,
 * so every exported function holds its own copy of the loop rather than a call. Only the histogram
 * adds logic here: it gives the kernel a callback that, in builds with QB_AVX2_VARIANTS, may count
 * the leading elements by multiplying with the width's reciprocal, and otherwise counts none.
 */
#include "numerics/VectorLongReal.h"

#include "numerics/VectorRealKernels.h"
#include "numerics/VectorWide.h"

void Set_VectorLongReal(double* dest, int32_t count, double value) { vectorreal::Set(dest, count, value); }

void Copy_VectorLongReal(const double* source, double* dest, int32_t count) { vectorreal::Copy(source, dest, count); }

// Steps count in elements; with both steps 1 this becomes the memmove of Copy. For example count
// 3, sourceStep 2, destStep 1 gathers source[0], source[2] and source[4] into dest[0..2].
void CopySkip_VectorLongReal(const double* source, double* dest, int32_t count, int32_t sourceStep, int32_t destStep) {
  vectorreal::CopySkip(source, dest, count, sourceStep, destStep);
}

void FromInt32_VectorLongReal(const int32_t* source, double* dest, int32_t count) {
  vectorreal::FromInt32(source, dest, count);
}

void ToInt32_VectorLongReal(const double* source, int32_t* dest, int32_t count) {
  vectorreal::ToInt32(source, dest, count);
}

QB_VECTOR_CLONES void Scale_VectorLongReal(const double* source, double* dest, int32_t count, double factor,
                                           double offset) {
  vectorreal::Scale(source, dest, count, factor, offset);
}

QB_VECTOR_CLONES void Offset_VectorLongReal(const double* source, double* dest, int32_t count, double offset) {
  vectorreal::Offset(source, dest, count, offset);
}

void Negate_VectorLongReal(const double* source, double* dest, int32_t count) {
  vectorreal::Negate(source, dest, count);
}

QB_VECTOR_CLONES void ScaleAndAdd_VectorLongReal(const double* a, const double* b, double* dest, int32_t count,
                                                 double factor) {
  vectorreal::ScaleAndAdd(a, b, dest, count, factor);
}

QB_VECTOR_CLONES void Add_VectorLongReal(const double* a, const double* b, double* dest, int32_t count) {
  vectorreal::Add(a, b, dest, count);
}

QB_VECTOR_CLONES void Subtract_VectorLongReal(const double* a, const double* b, double* dest, int32_t count) {
  vectorreal::Subtract(a, b, dest, count);
}

QB_VECTOR_CLONES void Multiply_VectorLongReal(const double* a, const double* b, double* dest, int32_t count) {
  vectorreal::Multiply(a, b, dest, count);
}

void Divide_VectorLongReal(const double* a, const double* b, double* dest, int32_t count) {
  vectorreal::Divide(a, b, dest, count);
}

QB_VECTOR_CLONES void Accumulate_VectorLongReal(const int16_t* source, const double* acc, double* dest, int32_t count) {
  vectorreal::Accumulate(source, acc, dest, count);
}

void Inverse_VectorLongReal(const double* source, double* dest, int32_t count, double numerator) {
  vectorreal::Inverse(source, dest, count, numerator);
}

void Power_VectorLongReal(const double* source, double* dest, int32_t count, double exponent) {
  vectorreal::Power(source, dest, count, exponent);
}

void PowerInt_VectorLongReal(const double* source, double* dest, int32_t count, int32_t exponent) {
  vectorreal::PowerInt(source, dest, count, exponent);
}

void ln_VectorLongReal(const double* source, double* dest, int32_t count) { vectorreal::Ln(source, dest, count); }

void exp_VectorLongReal(const double* source, double* dest, int32_t count) { vectorreal::Exp(source, dest, count); }

void sqrt_VectorLongReal(const double* source, double* dest, int32_t count) { vectorreal::Sqrt(source, dest, count); }

// Nothing happens unless n > 0 and count is a positive multiple of n. The factor is divided by n
// once: count 6, n 3, factor 2, offset 1 on 1..6 gives group sums 6 and 15, so dest becomes 5 and
// 11.
QB_VECTOR_CLONES void Compress_VectorLongReal(const double* source, double* dest, int32_t count, int32_t n,
                                              double factor, double offset) {
  vectorreal::Compress(source, dest, count, n, factor, offset);
}

QB_VECTOR_CLONES void CompressAndAdd_VectorLongReal(const double* source, double* dest, int32_t count, int32_t n,
                                                    double factor, double offset) {
  vectorreal::CompressAndAdd(source, dest, count, n, factor, offset);
}

QB_VECTOR_CLONES double Sum_VectorLongReal(const double* source, int32_t count, bool skipInvalid) {
  return vectorreal::Sum(source, count, skipInvalid);
}

QB_VECTOR_CLONES double Mean_VectorLongReal(const double* source, int32_t count, bool skipInvalid) {
  return vectorreal::Mean(source, count, skipInvalid);
}

// mean is written only for count > 1, as s / count, and the result is (Σx² − s·mean)/(count − 1).
// For 1, 2, 3: s 6, Σx² 14, mean 2, variance (14 − 12)/2 = 1.
QB_VECTOR_CLONES double Variance_VectorLongReal(const double* source, int32_t count, double& mean) {
  return vectorreal::Variance(source, count, mean);
}

QB_VECTOR_CLONES double ScalarProduct_VectorLongReal(const double* a, const double* b, int32_t count) {
  return vectorreal::ScalarProduct(a, b, count);
}

// Each dest[i] is stored after reading all of a and b, so dest must be neither source; without
// circular, lag i sums only count − i products.
void Correlate_VectorLongReal(const double* a, const double* b, double* dest, int32_t count, bool circular) {
  vectorreal::Correlate(a, b, dest, count, circular);
}

// minIndex and maxIndex are reset to 0 and, once count > 0, min and max to source[0]; they keep
// those values when no element counts.
QB_VECTOR_CLONES void Limits_VectorLongReal(const double* source, int32_t count, double& min, double& max,
                                            int32_t& minIndex, int32_t& maxIndex, bool includeZeros) {
  vectorreal::Limits(source, count, min, max, minIndex, maxIndex, includeZeros);
}

// With low ≥ high every element becomes lowValue and the counters are untouched; otherwise an
// element ≤ low counts as low before it is tested against high.
QB_VECTOR_CLONES void Clip_VectorLongReal(const double* source, double* dest, int32_t count, double low,
                                          double lowValue, int32_t& lowCount, double high, double highValue,
                                          int32_t& highCount) {
  vectorreal::Clip(source, dest, count, low, lowValue, lowCount, high, highValue, highCount);
}

int32_t Search_VectorLongReal(const double* source, int32_t count, double low, double high) {
  return vectorreal::Search(source, count, low, high);
}

namespace {

// The histogram's count by reciprocal on processors with 64-byte vectors;
// elsewhere nothing is counted here and every element is divided.
#if QB_AVX2_VARIANTS
QB_TARGET_WIDE int32_t WidePairs(const double* source, int32_t count, double offset, double width, int32_t nBins,
                                 vectorcommon::PairCounts& c) {
  // Returns how many leading elements it counted into c; the kernel's callback returns 0 without
  // calling it unless 1/width is a normal, finite number.
  return vectorwide::CountByReciprocal(source, count, offset, width, nBins, c);
}
#endif

// Counting nothing leaves every element to the kernel's division path.
QB_TARGET_DEFAULT int32_t WidePairs(const double*, int32_t, double, double, int32_t, vectorcommon::PairCounts&) {
  return 0;
}

}  // namespace

QB_VECTOR_CLONES void Histogram_VectorLongReal(const double* source, int32_t count, double offset, double width,
                                               double* bins, int32_t nBins, int32_t& below, int32_t& above) {
  // Returns at once for a nullptr array, a count or nBins of 0 or less, or a width that is not
  // above 0, NaN included. The quotient is (x + offset)/width: x 2.5, offset 0.5, width 1 gives
  // 3.0.
  vectorreal::Histogram(source, count, offset, width, bins, nBins, below, above,
                        [](const double* s, int32_t n, double o, double w, int32_t b, vectorcommon::PairCounts& c) {
                          return WidePairs(s, n, o, w, b, c);
                        });
}

// Stable because only a strictly greater predecessor is moved; a comparison with NaN is false, so
// a NaN stops the shift.
void InsertSort_VectorLongReal(double* array, int32_t count) { vectorreal::InsertSort(array, count); }
