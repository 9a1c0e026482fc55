/*
 * Exports the 32-bit real vector operations over float arrays, most forwarding to the vectorreal
 * kernels instantiated for float, with double used for scalars and reductions. Written here
 * instead are the shift-and-scale pair, the extremes without indices, the widening and narrowing
 * between float and double arrays, and a histogram callback that first tries a single-precision
 * count by reciprocal and falls back to the double one.
 */
#include "numerics/VectorReal.h"

#include "numerics/VectorRealKernels.h"
#include "numerics/VectorWide.h"

void Set_VectorReal(float* dest, int32_t count, double value) { vectorreal::Set(dest, count, value); }

void Copy_VectorReal(const float* source, float* dest, int32_t count) { vectorreal::Copy(source, dest, count); }

void CopySkip_VectorReal(const float* source, float* dest, int32_t count, int32_t sourceStep, int32_t destStep) {
  vectorreal::CopySkip(source, dest, count, sourceStep, destStep);
}

// No nullptr test here or in the kernel: both arrays must hold count elements.
void FromInt32_VectorReal(const int32_t* source, float* dest, int32_t count) {
  vectorreal::FromInt32(source, dest, count);
}

void ToInt32_VectorReal(const float* source, int32_t* dest, int32_t count) { vectorreal::ToInt32(source, dest, count); }

// Each element becomes factor·x + offset in double, rounded to float once; factor 2, offset 1 maps
// 3 to 7.
QB_WIDE_CLONES void Scale_VectorReal(const float* source, float* dest, int32_t count, double factor, double offset) {
  vectorreal::Scale(source, dest, count, factor, offset);
}

QB_VECTOR_CLONES void Offset_VectorReal(const float* source, float* dest, int32_t count, double offset) {
  vectorreal::Offset(source, dest, count, offset);
}

void Negate_VectorReal(const float* source, float* dest, int32_t count) { vectorreal::Negate(source, dest, count); }

QB_WIDE_CLONES void ShiftAndScale_VectorReal(const float* source, float* dest, int32_t count, double shift,
                                             double factor) {
  if (source == nullptr || dest == nullptr) return;
  // The subtraction of shift and the product stay in double, so only the final store rounds:
  // source 5, shift 1, factor 0.5 stores 2.
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<float>((static_cast<double>(source[k]) - shift) * factor);
}

QB_WIDE_CLONES void ShiftScaleAndSubtract_VectorReal(float* b, float* dest, int32_t count, double shift,
                                                     double factor) {
  if (b == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    // scaled is rounded to float before both uses, so the value subtracted from dest equals the
    // value kept in b: b 5, shift 1, factor 0.5 gives b 2, and dest 10 becomes 8. If dest is b,
    // each element ends at 0.
    const float scaled = static_cast<float>((static_cast<double>(b[k]) - shift) * factor);
    b[k] = scaled;
    dest[k] -= scaled;
  }
}

QB_VECTOR_CLONES void ScaleAndAdd_VectorReal(const float* a, const float* b, float* dest, int32_t count,
                                             double factor) {
  vectorreal::ScaleAndAdd(a, b, dest, count, factor);
}

QB_VECTOR_CLONES void Add_VectorReal(const float* a, const float* b, float* dest, int32_t count) {
  vectorreal::Add(a, b, dest, count);
}

QB_VECTOR_CLONES void Subtract_VectorReal(const float* a, const float* b, float* dest, int32_t count) {
  vectorreal::Subtract(a, b, dest, count);
}

QB_VECTOR_CLONES void Multiply_VectorReal(const float* a, const float* b, float* dest, int32_t count) {
  vectorreal::Multiply(a, b, dest, count);
}

void Divide_VectorReal(const float* a, const float* b, float* dest, int32_t count) {
  vectorreal::Divide(a, b, dest, count);
}

QB_VECTOR_CLONES void Accumulate_VectorReal(const int16_t* source, const float* acc, float* dest, int32_t count) {
  vectorreal::Accumulate(source, acc, dest, count);
}

void Inverse_VectorReal(const float* source, float* dest, int32_t count, double numerator) {
  vectorreal::Inverse(source, dest, count, numerator);
}

void Power_VectorReal(const float* source, float* dest, int32_t count, double exponent) {
  vectorreal::Power(source, dest, count, exponent);
}

void PowerInt_VectorReal(const float* source, float* dest, int32_t count, int32_t exponent) {
  vectorreal::PowerInt(source, dest, count, exponent);
}

void ln_VectorReal(const float* source, float* dest, int32_t count) { vectorreal::Ln(source, dest, count); }

void exp_VectorReal(const float* source, float* dest, int32_t count) { vectorreal::Exp(source, dest, count); }

void sqrt_VectorReal(const float* source, float* dest, int32_t count) { vectorreal::Sqrt(source, dest, count); }

QB_VECTOR_CLONES void Compress_VectorReal(const float* source, float* dest, int32_t count, int32_t n, double factor,
                                          double offset) {
  vectorreal::Compress(source, dest, count, n, factor, offset);
}

QB_VECTOR_CLONES void CompressAndAdd_VectorReal(const float* source, float* dest, int32_t count, int32_t n,
                                                double factor, double offset) {
  vectorreal::CompressAndAdd(source, dest, count, n, factor, offset);
}

QB_VECTOR_CLONES double Sum_VectorReal(const float* source, int32_t count, bool skipInvalid) {
  // With skipInvalid, whole blocks of sixteen have their invalid elements zeroed and counted off,
  // and the remaining elements are tested one by one.
  return vectorreal::Sum(source, count, skipInvalid);
}

QB_VECTOR_CLONES double Mean_VectorReal(const float* source, int32_t count, bool skipInvalid) {
  return vectorreal::Mean(source, count, skipInvalid);
}

QB_VECTOR_CLONES double Variance_VectorReal(const float* source, int32_t count, double& mean) {
  return vectorreal::Variance(source, count, mean);
}

QB_VECTOR_CLONES double ScalarProduct_VectorReal(const float* a, const float* b, int32_t count) {
  return vectorreal::ScalarProduct(a, b, count);
}

void Correlate_VectorReal(const float* a, const float* b, float* dest, int32_t count, bool circular) {
  vectorreal::Correlate(a, b, dest, count, circular);
}

QB_WIDE_CLONES bool Extremes_VectorReal(const float* source, int32_t count, float& min, float& max) {
  // min and max are untouched on this early return; when no element is valid, ScanExtremes still
  // writes +inf to min and −inf to max before returning false.
  if (source == nullptr || count <= 0) return false;
  return vectorreal::ScanExtremes<float, true>(source, count, min, max);
}

QB_VECTOR_CLONES void Limits_VectorReal(const float* source, int32_t count, double& min, double& max, int32_t& minIndex,
                                        int32_t& maxIndex, bool includeZeros) {
  // The scan keeps the first block of 2048 elements holding each extreme and rereads only that
  // block, so the first index is found without tracking indices per element.
  vectorreal::Limits(source, count, min, max, minIndex, maxIndex, includeZeros);
}

QB_VECTOR_CLONES void Clip_VectorReal(const float* source, float* dest, int32_t count, double low, double lowValue,
                                      int32_t& lowCount, double high, double highValue, int32_t& highCount) {
  vectorreal::Clip(source, dest, count, low, lowValue, lowCount, high, highValue, highCount);
}

int32_t Search_VectorReal(const float* source, int32_t count, double low, double high) {
  return vectorreal::Search(source, count, low, high);
}

namespace {

// The histogram's count by reciprocal on processors with 64-byte vectors;
// elsewhere nothing is counted here and every element is divided.
#if QB_AVX2_VARIANTS
QB_TARGET_WIDE int32_t WidePairs(const float* source, int32_t count, double offset, double width, int32_t nBins,
                                 vectorcommon::PairCounts& c) {
  int32_t counted;
  // When the single-precision count reports false, the double-precision count is used instead.
  if (vectorwide::CountSingleByReciprocal(source, count, offset, width, nBins, c, counted)) return counted;
  return vectorwide::CountByReciprocal(source, count, offset, width, nBins, c);
}
#endif

// Counting nothing leaves every element to the division path.
QB_TARGET_DEFAULT int32_t WidePairs(const float*, int32_t, double, double, int32_t, vectorcommon::PairCounts&) {
  return 0;
}

}  // namespace

QB_VECTOR_CLONES void Histogram_VectorReal(const float* source, int32_t count, double offset, double width, float* bins,
                                           int32_t nBins, int32_t& below, int32_t& above) {
  // The kernel calls this lambda only when 1/width is a normal, finite number; otherwise every
  // element is divided by width.
  vectorreal::Histogram(source, count, offset, width, bins, nBins, below, above,
                        [](const float* s, int32_t n, double o, double w, int32_t b, vectorcommon::PairCounts& c) {
                          return WidePairs(s, n, o, w, b, c);
                        });
}

void InsertSort_VectorReal(float* array, int32_t count) { vectorreal::InsertSort(array, count); }

// Each double store covers the bytes of floats 2k and 2k+1, both at or above k and so already read
// when walking downwards; memcpy moves bytes rather than typed objects, since the same memory may
// hold both types.
void ShortToLong_VectorReal(const float* source, double* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  // Read before write at each index, highest first: in-place widening works.
  for (int32_t k = count - 1; k >= 0; --k) {
    float x;
    std::memcpy(&x, source + k, sizeof x);
    double v = x;
    std::memcpy(dest + k, &v, sizeof v);
  }
}

// Walking upwards, the float store at k lands inside double element k/2, which was read at or
// before this step; for example k 3 writes bytes 12 to 15, inside element 1.
void LongToShort_VectorReal(const double* source, float* dest, int32_t count) {
  if (source == nullptr || dest == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    double x;
    std::memcpy(&x, source + k, sizeof x);
    float v = static_cast<float>(x);
    std::memcpy(dest + k, &v, sizeof v);
  }
}
