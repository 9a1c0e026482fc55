// Element-wise kernels over 16-bit integer arrays (with a few between 16- and
// 32-bit integers and reals) and byte checksums over memory.
//
// Every kernel takes plain arrays and a count, keeps no state and allocates
// nothing: the acquisition polling thread calls them beside the main thread.
// A nullptr array or a count of 0 or less does nothing (reductions give 0); a
// destination may be the very array of a same-typed source.
#pragma once

#include <cstdint>

// Filling and moving.
void Set_VectorInt(int16_t* dest, int32_t count, int16_t value);
void SetSkip_VectorInt(int16_t* dest, int32_t count, int32_t step, int16_t value);
void Copy_VectorInt(const int16_t* source, int16_t* dest, int32_t count);
void CopySkip_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int32_t sourceStep, int32_t destStep);

// Conversions; rounding takes halves away from zero and keeps the low 16 bits,
// an invalid real gives 0.
void Float_VectorInt(const int16_t* source, float* dest, int32_t count);
void LFloat_VectorInt(const int16_t* source, double* dest, int32_t count);
void Round_VectorInt(const float* source, int16_t* dest, int32_t count);
void LRound_VectorInt(const double* source, int16_t* dest, int32_t count);
// Samples at or beyond full scale (raw or offset-corrected ±32767) give
// ±32767·factor.
void FloatAndScale_VectorInt(const int16_t* source, float* dest, int32_t count, double factor, int16_t offset);
void ScaleAndRound_VectorInt(const float* source, int16_t* dest, int32_t count, double factor, double offset,
                             bool saturate);

// Arithmetic; without saturation a result keeps its low 16 bits.
void Scale_VectorInt(const int16_t* source, int16_t* dest, int32_t count, double factor, double offset, bool saturate);
void Offset_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int16_t offset, bool saturate);
void Negate_VectorInt(const int16_t* source, int16_t* dest, int32_t count);
void ScaleAndAdd_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count, double factor);
void Add_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count);
void Subtract_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count);
// Product (a·b) shifted right by shift places (left for a negative shift).
void Multiply_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count, int32_t shift);
// Quotient of a shifted left by shift places (right, logically, when negative)
// and b. A zero divisor gives 32767 for a positive, -32768 for a negative and
// 0 for a zero dividend.
void Divide_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count, int32_t shift);
// Logical shift of each 16-bit word; 16 places or more give 0.
void Shift_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int32_t shift);
void And_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count);
void Or_VectorInt(const int16_t* a, const int16_t* b, int16_t* dest, int32_t count);
void Mask_VectorInt(const int16_t* source, int16_t* dest, int32_t count, uint16_t andMask, uint16_t orMask,
                    uint16_t xorMask);
void AccumArray32_VectorInt(const int16_t* source, const int32_t* acc, int32_t* dest, int32_t count);
// Divisor 0 fills 32767, a divisor beyond ±32767 fills 0.
void DivArray32_VectorInt(const int32_t* source, int16_t* dest, int32_t count, int32_t divisor);

// Group averages: n source elements make one destination element.
void Compress_VectorInt(const int16_t* source, float* dest, int32_t count, int32_t n, double factor, double offset);
void CompressAndAdd_VectorInt(const int16_t* source, float* dest, int32_t count, int32_t n, double factor,
                              double offset);
void CompressInt_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int32_t n);
// The exact sums of the count / n whole groups of n samples, for callers that
// form their own averages; n is at most 65536, so that every sum fits int32.
void GroupSums_VectorInt(const int16_t* source, int32_t count, int32_t n, int32_t* sums);

// Reductions.
double Sum_VectorInt(const int16_t* source, int32_t count);
double Mean_VectorInt(const int16_t* source, int32_t count);
// Sample variance; mean is written only when count > 1.
double Variance_VectorInt(const int16_t* source, int32_t count, double& mean);
double ScalarProduct_VectorInt(const int16_t* a, const int16_t* b, int32_t count);
// The first occurrence of an extreme wins; zeros count only with includeZeros.
void Limits_VectorInt(const int16_t* source, int32_t count, int32_t& min, int32_t& max, int32_t& minIndex,
                      int32_t& maxIndex, bool includeZeros);
// Extremes without their indices, zeros included; 0 and 0 for no element.
void Extremes_VectorInt(const int16_t* source, int32_t count, int32_t& min, int32_t& max);
void Clip_VectorInt(const int16_t* source, int16_t* dest, int32_t count, int16_t low, int16_t lowValue,
                    int32_t& lowCount, int16_t high, int16_t highValue, int32_t& highCount);
int32_t Search_VectorInt(const int16_t* source, int32_t count, int32_t value);
void Histogram_VectorInt(const int16_t* source, int32_t count, int32_t offset, int32_t width, float* bins,
                         int32_t nBins, int32_t& below, int32_t& above);
void InsertSort_VectorInt(int16_t* array, int32_t count);

// Wrapping sums of the bytes, host-order 16-bit or 32-bit words of memory.
int32_t Checksum8_VectorInt(const void* address, int32_t length);
int32_t Checksum16_VectorInt(const void* address, int32_t length);
int32_t Checksum32_VectorInt(const void* address, int32_t length);
