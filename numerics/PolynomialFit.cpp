/*
 * Fits least-squares polynomials of degree 0 to 3 to samples at x = 0, 1, 2, and so on, and finds
 * the first zero crossing of sampled data. DoFit_PolynomialFit sums powers and moments of a scaled
 * abscissa, solves the normal equations with Solve and scales the coefficients back to x.
 * PowerSums stands in for the per-sample power sums when every sample is valid.
 * CalcXzero_PolynomialFit picks the element type by name and hands the untyped arrays to XzeroOf,
 * which moves the caller's x along as it scans.
 */
#include "numerics/PolynomialFit.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "base/TermIO.h"

#include <cmath>

namespace {

// Solves the (d+1)×(d+1) system in place by Gaussian elimination with partial
// pivoting; false when a pivot vanishes.
bool Solve(double a[4][4], double b[4], int32_t size) {
  for (int32_t col = 0; col < size; ++col) {
    int32_t pivot = col;
    for (int32_t r = col + 1; r < size; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // Written as a negated comparison so that a NaN pivot fails just as an exact zero does.
    if (!(std::fabs(a[pivot][col]) > 0.0)) return false;
    if (pivot != col) {
      for (int32_t k = 0; k < size; ++k) std::swap(a[col][k], a[pivot][k]);
      std::swap(b[col], b[pivot]);
    }
    for (int32_t r = col + 1; r < size; ++r) {
      double f = a[r][col] / a[col][col];
      for (int32_t k = col; k < size; ++k) a[r][k] -= f * a[col][k];
      b[r] -= f * b[col];
    }
  }
  for (int32_t r = size - 1; r >= 0; --r) {
    double s = b[r];
    for (int32_t k = r + 1; k < size; ++k) s -= a[r][k] * b[k];
    b[r] = s / a[r][r];
  }
  return true;
}

// Closed-form power sums S_k = Σ i^k, i = 0 .. n-1, of the full index range.
void PowerSums(double n, double s[7]) {
  // The sums run up to m = n - 1. For n = 3: s[1] = 3·2/2 = 3 = 0+1+2, s[2] = 3·2·5/6 = 5 = 0+1+4,
  // and s[3] = 9·4/4 = 9 = 0+1+8.
  const double m = n - 1.0;
  s[0] = n;
  s[1] = n * m / 2.0;
  s[2] = n * m * (2.0 * n - 1.0) / 6.0;
  s[3] = n * n * m * m / 4.0;
  s[4] = n * m * (2.0 * n - 1.0) * (3.0 * m * m + 3.0 * m - 1.0) / 30.0;
  s[5] = n * n * m * m * (2.0 * m * m + 2.0 * m - 1.0) / 12.0;
  s[6] = n * m * (2.0 * n - 1.0) * (3.0 * m * m * m * m + 6.0 * m * m * m - 3.0 * m + 1.0) / 42.0;
}

template <typename T>
void XzeroOf(T* x, const T* y, double step, int32_t n, double& result, bool verbose, bool longForm) {
  if (verbose) {
    char stars[80];
    for (int32_t i = 0; i < 79; ++i) stars[i] = '*';
    stars[79] = '\0';
    WriteLn_TermIO();
    WriteLine_TermIO(stars);
    WriteLine_TermIO("CALCULATE XZERO");
    WriteLine_TermIO(stars);
    WriteString_TermIO("START VALUE X: ");
    WriteReal_TermIO(*x, 15, 5);
    WriteLn_TermIO();
    WriteString_TermIO("START VALUE Y: ");
    WriteReal_TermIO(n > 0 ? static_cast<double>(y[0]) : 0.0, 15, 5);
    WriteLn_TermIO();
  }
  result = 0.0;
  double xPrev = *x;
  double yPrev = n > 0 ? static_cast<double>(y[0]) : 0.0;
  for (int32_t k = 0; k < n; ++k) {
    double yk = y[k];
    // This tests for a sign change between the previous sample and this one, or for this sample
    // reaching 0 from a nonzero value. At k = 0 both values are y[0], so the scan never stops
    // there. When the test holds, yPrev is nonzero, so yk - yPrev never vanishes.
    if ((yk >= 0.0 && yPrev < 0.0) || (yk <= 0.0 && yPrev > 0.0)) {
      double xk = *x;
      // Linear interpolation between (xPrev, yPrev) and (xk, yk). With x0 = 0, step 1 and y = -1,
      // 1 it gives (0·1 - 1·(-1)) / 2 = 0.5. On this break, *x keeps the x of sample k.
      result = (xPrev * yk - xk * yPrev) / (yk - yPrev);
      break;
    }
    xPrev = *x;
    yPrev = yk;
    *x = static_cast<T>(*x + step);
  }
  if (verbose) {
    char stars[80];
    for (int32_t i = 0; i < 79; ++i) stars[i] = '*';
    stars[79] = '\0';
    if (longForm) WriteLn_TermIO();
    WriteString_TermIO("XZero VAUE   : ");
    WriteReal_TermIO(result, 15, 5);
    WriteLn_TermIO();
    WriteLine_TermIO(stars);
  }
}

}  // namespace

bool DoFit_PolynomialFit(const float* y, int32_t count, int32_t degree, PolynomialCoefficients& coefficients) {
  if (y == nullptr || count < 3 || degree < 0 || degree > 3) return false;
  int32_t valid = 0;
  for (int32_t i = 0; i < count; ++i) valid += IsValidNumber_LongMath(y[i]) ? 1 : 0;
  // A fit needs more points than coefficients to be unique; fewer leave the
  // normal equations singular.
  if (valid < degree + 1) return false;

  // x is scaled to t = x / (count - 1) in [0, 1] so that the normal equations
  // of a cubic over long records stay well conditioned; the coefficients are
  // scaled back afterwards.
  const double scale = count > 1 ? 1.0 / (count - 1) : 1.0;
  double s[7] = {};
  double moment[4] = {};
  // With every sample valid, the closed forms give Σ i^k, and Σ (i·scale)^k = scale^k·Σ i^k.
  // Otherwise s is summed sample by sample below.
  if (valid == count) {
    PowerSums(count, s);
    for (int32_t k = 0; k <= 6; ++k) s[k] *= std::pow(scale, k);
  }
  for (int32_t i = 0; i < count; ++i) {
    double v = y[i];
    if (!IsValidNumber_LongMath(v)) continue;
    double t = i * scale;
    double p = 1.0;
    for (int32_t k = 0; k <= 3; ++k) {
      moment[k] += p * v;
      p *= t;
    }
    if (valid != count) {
      double q = 1.0;
      for (int32_t k = 0; k <= 6; ++k) {
        s[k] += q;
        q *= t;
      }
    }
  }
  PolynomialCoefficients result;
  if (degree == 0) {
    result.c[0] = moment[0] / valid;
  } else {
    const int32_t size = degree + 1;
    double a[4][4] = {};
    double b[4] = {};
    for (int32_t r = 0; r < size; ++r) {
      for (int32_t k = 0; k < size; ++k) a[r][k] = s[r + k];
      b[r] = moment[r];
    }
    if (!Solve(a, b, size)) return false;
    // A term c_t·t^k equals c_t·scale^k·x^k, so the k-th coefficient is multiplied by scale^k. For
    // count = 5 and y = i, the line in t is y = 4t, and 4·0.25 = 1.
    double f = 1.0;
    for (int32_t k = 0; k < size; ++k) {
      result.c[k] = b[k] * f;
      f *= scale;
    }
  }
  coefficients = result;
  return true;
}

void CalcXzero_PolynomialFit(void* x, const void* y, double step, int32_t n, StrRef typeName, double& result,
                             bool verbose) {
  // Floats and doubles differ in output only by the blank line that LONGREAL writes before the
  // verbose result.
  if (x != nullptr && y != nullptr && Equal_Strings(typeName, "REAL")) {
    XzeroOf(static_cast<float*>(x), static_cast<const float*>(y), step, n, result, verbose, false);
  } else if (x != nullptr && y != nullptr && Equal_Strings(typeName, "LONGREAL")) {
    XzeroOf(static_cast<double*>(x), static_cast<const double*>(y), step, n, result, verbose, true);
  } else {
    result = 0.0;
  }
}
