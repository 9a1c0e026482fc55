// One-pass conversions between the stored sample formats and real32 samples
// in memory, scaled on the way: each reads its source and writes its
// destination once, where a conversion followed by a scaling would pass over
// the destination twice.
//
// They give exactly the bits of the two-step forms they replace: the product
// is formed in double precision, an int32 or real64 source goes through its
// real32 value first, and nothing is contracted into fused multiply-adds.
// Source and destination must not overlap. No nullptr test: the caller passes
// valid arrays; a count of 0 or less does nothing.
#pragma once

#include <cstdint>

// dest = real32(factor × source + offset).
void Int16ToReal_VectorConvert(const int16_t* source, float* dest, int32_t count, double factor, double offset);
// dest = real32(dest + (factor × source + offset)): samples added to those of
// earlier pulses, the sum rounded once.
void Int16AddToReal_VectorConvert(const int16_t* source, float* dest, int32_t count, double factor, double offset);
// dest = real32(factor × real32(source) + offset).
void Int32ToReal_VectorConvert(const int32_t* source, float* dest, int32_t count, double factor, double offset);
void LongRealToReal_VectorConvert(const double* source, float* dest, int32_t count, double factor, double offset);

// dest = factor × source + offset in double precision.
void RealToLongReal_VectorConvert(const float* source, double* dest, int32_t count, double factor, double offset);
// dest = factor × source + offset rounded half away from zero and held to the
// int32 range; NaN gives 0, an infinity the nearer limit.
void RealToInt32_VectorConvert(const float* source, int32_t* dest, int32_t count, double factor, double offset);
// dest = factor × source + offset rounded half away from zero and held to
// the int16 range; an invalid source gives 0. Factor and offset must be
// finite: the result is then that of ScaleAndRound_VectorInt with saturation.
void RealToInt16_VectorConvert(const float* source, int16_t* dest, int32_t count, double factor, double offset);
