#include "numerics/LeastSquares.h"

#include "base/TermIO.h"
#include "numerics/VectorReal.h"

#include <cmath>

RealMatrix M_LeastSquares;
float Y_LeastSquares[Size_Matrix];
double Determinant_LeastSquares = 0.0;

namespace {

// Beyond this 1-norm condition number a 32-bit inverse has no correct digit.
constexpr double kMaxCondition = 1.0e6;

// The condition is judged on the Gram matrix of the basis functions scaled to
// unit length, S = D^-1/2 G D^-1/2 with D the diagonal of G, whose inverse is
// D^1/2 G^-1 D^1/2. Scaling a basis function changes neither, so a well-posed
// fit is never refused for the units of its functions, while functions that
// are (nearly) multiples of each other still are.
double ScaledNorm1(const RealMatrix& m, const double* root, int32_t n, bool inverse) {
  double best = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double scale = inverse ? root[i] * root[j] : 1.0 / (root[i] * root[j]);
      s += std::fabs(static_cast<double>(m[i][j])) * scale;
    }
    if (!(s <= best)) best = s;
  }
  return best;
}

}  // namespace

bool MakeMatrix_LeastSquares(int32_t nf, const float* const* basis, int32_t npoints, RealMatrix& m) {
  if (basis == nullptr || nf < 1 || nf >= Size_Matrix) {
    WriteLine_TermIO(" Matrix- Index out of range!");
    return false;
  }
  for (int32_t i = 0; i < nf; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      float v = static_cast<float>(ScalarProduct_VectorReal(basis[i], basis[j], npoints));
      m[i][j] = v;
      m[j][i] = v;
    }
  }
  // A function that is zero everywhere is dependent on any other.
  double root[Size_Matrix];
  bool zero = false;
  for (int32_t i = 0; i < nf; ++i) {
    root[i] = std::sqrt(static_cast<double>(m[i][i]));
    if (!(root[i] > 0.0) || !std::isfinite(root[i])) zero = true;
  }
  const double before = zero ? 0.0 : ScaledNorm1(m, root, nf, false);
  Determinant_LeastSquares = InvertMat_Matrix(m, nf);
  const double after = zero ? 0.0 : ScaledNorm1(m, root, nf, true);
  if (zero || Determinant_LeastSquares == 0.0 || !std::isfinite(after) || !(before * after < kMaxCondition)) {
    WriteLine_TermIO("LeastSquares: the basis functions are linearly dependent.");
    return false;
  }
  return true;
}

void ComputeCoefficients_LeastSquares(int32_t nf, const float* const* basis, const float* data, int32_t npoints,
                                      const RealMatrix& m, float* coeffs) {
  if (basis == nullptr || data == nullptr || coeffs == nullptr || nf < 1 || nf >= Size_Matrix) return;
  for (int32_t i = 0; i < nf; ++i) {
    Y_LeastSquares[i] = static_cast<float>(ScalarProduct_VectorReal(basis[i], data, npoints));
  }
  for (int32_t i = 0; i < nf; ++i) {
    double s = 0.0;
    for (int32_t j = 0; j < nf; ++j) s += static_cast<double>(m[i][j]) * static_cast<double>(Y_LeastSquares[j]);
    coeffs[i] = static_cast<float>(s);
  }
}

bool Fit_LeastSquares(int32_t nf, const float* const* basis, const float* data, int32_t npoints, float* coeffs) {
  if (!MakeMatrix_LeastSquares(nf, basis, npoints, M_LeastSquares)) return false;
  ComputeCoefficients_LeastSquares(nf, basis, data, npoints, M_LeastSquares, coeffs);
  return true;
}

void ComputeFittedFunction_LeastSquares(int32_t nf, const float* const* basis, int32_t npoints, const float* coeffs,
                                        float* out) {
  if (basis == nullptr || coeffs == nullptr || out == nullptr) return;
  Set_VectorReal(out, npoints, 0.0);
  for (int32_t i = 0; i < nf; ++i) ScaleAndAdd_VectorReal(basis[i], out, out, npoints, coeffs[i]);
}
