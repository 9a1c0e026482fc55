/*
 * Converts admittance samples into CV = |Y|²/(omega·Imag Y) and GP = |Y|²/Real Y, computing in
 * double and storing float.
 */
#include "measure/LockInCV.h"

#include <limits>

void ComputeCV_LockInCV(const float* realY, const float* imagY, int32_t count, double omega, float* cv) {
  for (int32_t k = 0; k < count; ++k) {
    const double r = realY[k], i = imagY[k];
    // Example: Real 3, Imag 4, omega 5 gives 25/20 = 1.25.
    cv[k] = i == 0.0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>((r * r + i * i) / (omega * i));
  }
}

void ComputeGP_LockInCV(const float* realY, const float* imagY, int32_t count, float* gp) {
  for (int32_t k = 0; k < count; ++k) {
    const double r = realY[k], i = imagY[k];
    gp[k] = r == 0.0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>((r * r + i * i) / r);
  }
}
