// Least-squares coefficients of a linear combination of given basis functions
// sampled at the same points as the data, through the normal equations and
// the matrix inversion. Module state (the last inverted matrix, right-hand
// side and determinant): main thread only.
#pragma once

#include "numerics/Matrix.h"

#include <cstdint>

extern RealMatrix M_LeastSquares;
extern float Y_LeastSquares[Size_Matrix];
extern double Determinant_LeastSquares;

// basis holds nf addresses of arrays of npoints samples; data has npoints,
// coeffs nf elements. FALSE, with a notebook line, when the basis functions
// are linearly dependent (or nearly so for 32-bit arithmetic): the normal
// equations then have no meaningful solution and coeffs are left unchanged.
bool Fit_LeastSquares(int32_t nf, const float* const* basis, const float* data, int32_t npoints, float* coeffs);
// Builds the Gram matrix of the basis and inverts it into m.
bool MakeMatrix_LeastSquares(int32_t nf, const float* const* basis, int32_t npoints, RealMatrix& m);
void ComputeCoefficients_LeastSquares(int32_t nf, const float* const* basis, const float* data, int32_t npoints,
                                      const RealMatrix& m, float* coeffs);
// out := Σ coeffs[i]·basis[i].
void ComputeFittedFunction_LeastSquares(int32_t nf, const float* const* basis, int32_t npoints, const float* coeffs,
                                        float* out);
