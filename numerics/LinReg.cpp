/*
 * Fits a least-squares line in two steps. First each variant collects points into a Sums: the
 * paired ones over a range that SelectRange trims, the equally spaced ones with k as x, and the Ln
 * ones with ln(abs(y)) as y, leaving out invalid values. Then ComputeParams turns the five sums
 * into slope, intercept, standard errors and R2. The results go straight into the caller's
 * variables through the references held in a Results.
 */
#include "numerics/LinReg.h"

#include "base/LongMath.h"

#include <cmath>

namespace {

// Running sums kept in double; n counts only the points actually added, so left-out samples do not
// weigh in.
struct Sums {
  double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
  int32_t n = 0;

  void Add(double x, double y) {
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    ++n;
  }
};

// Holds references, so a copy passed by value still writes into the caller's variables; Set writes
// all five together.
struct Results {
  double& slope;
  double& intercept;
  double& slopeError;
  double& interceptError;
  double& r2;

  void Set(double s, double i, double se, double ie, double r) {
    slope = s;
    intercept = i;
    slopeError = se;
    interceptError = ie;
    r2 = r;
  }
};

void ComputeParams(const Sums& s, Results out) {
  const double n = s.n;
  if (s.n < 2) {
    out.Set(0.0, 0.0, 0.0, 0.0, 0.0);
    return;
  }
  // n times the centred sums: l for x, c for y, h for the cross product. Example with x = 0, 1, 2:
  // l = 3·5 − 3·3 = 6.
  const double l = n * s.sxx - s.sx * s.sx;
  const double c = n * s.syy - s.sy * s.sy;
  const double h = n * s.sxy - s.sx * s.sy;
  // Points that share one x define no line.
  if (l == 0.0) {
    out.Set(NaN_LongMath, NaN_LongMath, NaN_LongMath, NaN_LongMath, NaN_LongMath);
    return;
  }
  // Example with points (0,1), (1,3), (2,5): h = 3·13 − 3·9 = 12, so slope = 12/6 = 2 and
  // intercept = (9 − 2·3)/3 = 1.
  const double slope = h / l;
  const double intercept = (s.sy - slope * s.sx) / n;
  const double r2 = c == 0.0 ? NaN_LongMath : h * h / (l * c);
  double slopeError = NaN_LongMath;
  double interceptError = NaN_LongMath;
  // Two points leave no degree of freedom for the errors.
  if (s.n > 2) {
    // c − slope²·l is n times the residual sum of squares, so v is the slope variance RSS / ((n −
    // 2)·Σ(x − x̄)²). A slightly negative v from rounding is taken as 0.
    double v = (c - slope * slope * l) / (l * (n - 2));
    double vs = v < 0.0 ? 0.0 : v;
    // The intercept variance is the slope variance times the mean of x².
    double vi = v * s.sxx / n;
    slopeError = std::sqrt(vs);
    interceptError = std::sqrt(vi < 0.0 ? 0.0 : vi);
  }
  out.Set(slope, intercept, slopeError, interceptError, r2);
}

// Cuts n to the points from start on; false when nothing is to be summed.
bool SelectRange(int32_t start, int32_t& n, int32_t count) {
  // Widened to 64 bits so that start + 2 cannot overflow. When fewer than two samples lie from
  // start on, n becomes 0.
  if (static_cast<int64_t>(count) < static_cast<int64_t>(start) + 2) {
    n = 0;
    return false;
  }
  // A requested n below 2 refuses the fit and leaves n as it was.
  if (n < 2) return false;
  // Example: start 8, n 5, count 10 gives last index 12 > 9, so n is cut to 2.
  if (static_cast<int64_t>(start) + n - 1 > count - 1) n = count - start;
  return true;
}

double LnAbs(double y) { return std::log(std::fabs(y)); }

// The plain fit of either sample type; the sums are kept in double for both.
template <typename T>
void FitXY(const T* x, const T* y, int32_t start, int32_t& n, int32_t count, Results out) {
  // Returns without writing n or any result.
  if (start < 0 || x == nullptr || y == nullptr) return;
  Sums s;
  if (SelectRange(start, n, count)) {
    for (int32_t k = start; k < start + n; ++k) s.Add(x[k], y[k]);
  }
  ComputeParams(s, out);
}

}  // namespace

void RealXY_LinReg(const float* x, const float* y, int32_t start, int32_t& n, int32_t count, double& slope,
                   double& intercept, double& slopeError, double& interceptError, double& r2) {
  FitXY(x, y, start, n, count, {slope, intercept, slopeError, interceptError, r2});
}

void IntXY_LinReg(const int16_t* x, const int16_t* y, int32_t start, int32_t& n, int32_t count, double& slope,
                  double& intercept, double& slopeError, double& interceptError, double& r2) {
  FitXY(x, y, start, n, count, {slope, intercept, slopeError, interceptError, r2});
}

void RealLnXY_LinReg(const float* x, const float* y, int32_t start, int32_t& n, int32_t count, double& slope,
                     double& intercept, double& slopeError, double& interceptError, double& r2) {
  if (start < 0 || x == nullptr || y == nullptr) return;
  Sums s;
  if (SelectRange(start, n, count)) {
    for (int32_t k = start; k < start + n; ++k) {
      double v = LnAbs(y[k]);
      if (IsValidNumber_LongMath(v)) s.Add(x[k], v);
    }
  }
  ComputeParams(s, {slope, intercept, slopeError, interceptError, r2});
}

void RealY_LinReg(const float* y, int32_t& n, int32_t count, double& slope, double& intercept, double& slopeError,
                  double& interceptError, double& r2) {
  if (y == nullptr) return;
  // With n below 2 the loops below add nothing, so every result is 0. n itself is cut only to
  // count.
  if (n > count) n = count;
  Sums s;
  for (int32_t k = 0; n >= 2 && k < n; ++k) {
    // k counts every sample, so a skipped sample leaves a gap in x rather than shifting the later
    // points.
    if (IsValidNumber_LongMath(y[k])) s.Add(k, y[k]);
  }
  ComputeParams(s, {slope, intercept, slopeError, interceptError, r2});
}

void IntY_LinReg(const int16_t* y, int32_t& n, int32_t count, double& slope, double& intercept, double& slopeError,
                 double& interceptError, double& r2) {
  if (y == nullptr) return;
  if (n > count) n = count;
  Sums s;
  // No validity test here: every 16-bit sample counts.
  for (int32_t k = 0; n >= 2 && k < n; ++k) s.Add(k, y[k]);
  ComputeParams(s, {slope, intercept, slopeError, interceptError, r2});
}

void RealLnY_LinReg(const float* y, int32_t& n, int32_t count, double x0, double& slope, double& intercept,
                    double& slopeError, double& interceptError, double& r2) {
  if (y == nullptr) return;
  if (n > count) n = count;
  Sums s;
  for (int32_t k = 0; n >= 2 && k < n; ++k) {
    double v = LnAbs(y[k]);
    // Shifting x by x0 moves where x = 0 lies, so the intercept refers to the point k = −x0.
    if (IsValidNumber_LongMath(v)) s.Add(x0 + k, v);
  }
  ComputeParams(s, {slope, intercept, slopeError, interceptError, r2});
}
