// Element-wise kernels over 32-bit real arrays: filling, moving, conversions,
// arithmetic, group averages, reductions, limits, clipping, histograms, sorting.
//
// Every kernel takes plain arrays and a count, keeps no state and allocates
// nothing: the acquisition polling thread calls them beside the main thread.
// A nullptr array or a count of 0 or less does nothing (reductions give 0); a
// destination may be the very array of a same-typed source.
#pragma once

#include <cstdint>

// Filling and moving; copies are memory moves (overlap allowed).
void Set_VectorReal(float* dest, int32_t count, double value);
void Copy_VectorReal(const float* source, float* dest, int32_t count);
void CopySkip_VectorReal(const float* source, float* dest, int32_t count, int32_t sourceStep, int32_t destStep);

// No nullptr test: the caller passes valid arrays. ToInt32 truncates; values
// beyond the int32 range are held at its limits and invalid values give 0.
void FromInt32_VectorReal(const int32_t* source, float* dest, int32_t count);
void ToInt32_VectorReal(const float* source, int32_t* dest, int32_t count);

// Arithmetic (IEEE: a division by zero gives an infinity or NaN).
void Scale_VectorReal(const float* source, float* dest, int32_t count, double factor, double offset);
void Offset_VectorReal(const float* source, float* dest, int32_t count, double offset);
void Negate_VectorReal(const float* source, float* dest, int32_t count);
// dest := (source − shift)·factor, in double precision and rounded once.
void ShiftAndScale_VectorReal(const float* source, float* dest, int32_t count, double shift, double factor);
// The same for b in place, and then dest := dest − b with the new b, in
// single precision: a mean formed and subtracted in one pass.
void ShiftScaleAndSubtract_VectorReal(float* b, float* dest, int32_t count, double shift, double factor);

// dest := b + factor·a
void ScaleAndAdd_VectorReal(const float* a, const float* b, float* dest, int32_t count, double factor);
void Add_VectorReal(const float* a, const float* b, float* dest, int32_t count);
void Subtract_VectorReal(const float* a, const float* b, float* dest, int32_t count);
void Multiply_VectorReal(const float* a, const float* b, float* dest, int32_t count);
void Divide_VectorReal(const float* a, const float* b, float* dest, int32_t count);
void Accumulate_VectorReal(const int16_t* source, const float* acc, float* dest, int32_t count);
void Inverse_VectorReal(const float* source, float* dest, int32_t count, double numerator);

// Exponent 0 gives 1 for every element, NaN included.
void Power_VectorReal(const float* source, float* dest, int32_t count, double exponent);
void PowerInt_VectorReal(const float* source, float* dest, int32_t count, int32_t exponent);
void ln_VectorReal(const float* source, float* dest, int32_t count);
void exp_VectorReal(const float* source, float* dest, int32_t count);
void sqrt_VectorReal(const float* source, float* dest, int32_t count);

// Group means of n elements, scaled; count must be a multiple of n.
void Compress_VectorReal(const float* source, float* dest, int32_t count, int32_t n, double factor, double offset);
void CompressAndAdd_VectorReal(const float* source, float* dest, int32_t count, int32_t n, double factor,
                               double offset);

// Reductions in 64 bits. With skipInvalid, NaN and infinities are left out;
// a mean over no valid element is then NaN.
double Sum_VectorReal(const float* source, int32_t count, bool skipInvalid);
double Mean_VectorReal(const float* source, int32_t count, bool skipInvalid);

// Sample variance; mean is written only when count > 1.
double Variance_VectorReal(const float* source, int32_t count, double& mean);
double ScalarProduct_VectorReal(const float* a, const float* b, int32_t count);

// dest[i] := Σ a[j]·b[i+j], wrapped when circular; dest must not be a source.
void Correlate_VectorReal(const float* a, const float* b, float* dest, int32_t count, bool circular);

// Extremes of the valid (and, without includeZeros, non-zero) elements; the
// first occurrence wins.
void Limits_VectorReal(const float* source, int32_t count, double& min, double& max, int32_t& minIndex,
                       int32_t& maxIndex, bool includeZeros);

// Extremes of the valid elements (zeros included) without their indices, for
// callers that look at short stretches one by one; FALSE when none is valid.
bool Extremes_VectorReal(const float* source, int32_t count, float& min, float& max);

// Counters are added to, not reset.
void Clip_VectorReal(const float* source, float* dest, int32_t count, double low, double lowValue, int32_t& lowCount,
                     double high, double highValue, int32_t& highCount);

// Index of the first valid element within [low, high], or -1.
int32_t Search_VectorReal(const float* source, int32_t count, double low, double high);

// Bin of x is trunc((x + offset) / width); invalid elements count as below.
void Histogram_VectorReal(const float* source, int32_t count, double offset, double width, float* bins, int32_t nBins,
                          int32_t& below, int32_t& above);

// Stable ascending insertion sort.
void InsertSort_VectorReal(float* array, int32_t count);

// Widening runs from the last element down, so dest may be the source's memory;
// narrowing runs upwards for the same reason.
void ShortToLong_VectorReal(const float* source, double* dest, int32_t count);
void LongToShort_VectorReal(const double* source, float* dest, int32_t count);
