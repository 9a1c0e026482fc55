// Least-squares polynomials of degree 0 to 3 through equally spaced samples
// (x is the sample index), and the first zero crossing of sampled data by
// linear interpolation.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// y = c[0] + c[1]·x + c[2]·x² + c[3]·x³; coefficients above the degree are 0.
struct PolynomialCoefficients {
  double c[4] = {};
};

// FALSE, writing nothing, for nullptr, fewer than 3 samples, a degree outside
// 0..3, or fewer valid samples than the degree needs for a unique fit.
// Invalid samples (NaN, infinities) are left out of the fit.
bool DoFit_PolynomialFit(const float* y, int32_t count, int32_t degree, PolynomialCoefficients& coefficients);

// typeName "REAL" makes x and y 32-bit reals, "LONGREAL" 64-bit; any other
// name gives result 0. *x is read as the x of the first sample and advanced
// by step per sample passed; n samples are searched. Result 0 when no
// crossing lies within them. verbose writes the search to the notebook.
void CalcXzero_PolynomialFit(void* x, const void* y, double step, int32_t n, StrRef typeName, double& result,
                             bool verbose);
