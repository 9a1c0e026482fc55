// The series-equivalent capacitance (CV) and conductance (GP) of measured
// admittances, recomputed from stored Real(Y) and Imag(Y) samples.
#pragma once

#include <cstdint>

// NaN where Imag(Y) is 0.
void ComputeCV_LockInCV(const float* realY, const float* imagY, int32_t count, double omega, float* cv);
// NaN where Real(Y) is 0.
void ComputeGP_LockInCV(const float* realY, const float* imagY, int32_t count, float* gp);
