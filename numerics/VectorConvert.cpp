#include "numerics/VectorConvert.h"

#include "numerics/VectorCommon.h"

#include <cmath>

QB_VECTOR_CLONES void Int16ToReal_VectorConvert(const int16_t* source, float* dest, int32_t count, double factor,
                                                double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = static_cast<float>(factor * static_cast<double>(source[k]) + offset);
}

QB_VECTOR_CLONES void Int32ToReal_VectorConvert(const int32_t* source, float* dest, int32_t count, double factor,
                                                double offset) {
  for (int32_t k = 0; k < count; ++k) {
    const float real = static_cast<float>(source[k]);
    dest[k] = static_cast<float>(factor * static_cast<double>(real) + offset);
  }
}

QB_VECTOR_CLONES void LongRealToReal_VectorConvert(const double* source, float* dest, int32_t count, double factor,
                                                   double offset) {
  for (int32_t k = 0; k < count; ++k) {
    const float real = static_cast<float>(source[k]);
    dest[k] = static_cast<float>(factor * static_cast<double>(real) + offset);
  }
}

QB_VECTOR_CLONES void RealToLongReal_VectorConvert(const float* source, double* dest, int32_t count, double factor,
                                                   double offset) {
  for (int32_t k = 0; k < count; ++k) dest[k] = factor * static_cast<double>(source[k]) + offset;
}

// Holding the value to the int32 range before rounding gives what rounding
// first and then saturating gives: no value inside the range rounds out of it.
QB_VECTOR_CLONES void RealToInt32_VectorConvert(const float* source, int32_t* dest, int32_t count, double factor,
                                                double offset) {
  for (int32_t k = 0; k < count; ++k) {
    const double v = factor * static_cast<double>(source[k]) + offset;
    dest[k] = vectorcommon::RoundInRange(vectorcommon::Clamp(v, -2147483648.0, 2147483647.0, 0.0));
  }
}
