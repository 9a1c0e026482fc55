/*
 * These tests cover straight-line regressions (LinReg) and polynomial fits of degree 0 to 3
 * (PolynomialFit). Each is checked on hand-worked cases, on degenerate or refused input, and
 * against numpy through RunReference. The regression calls take a start index and an in/out point
 * count n, which they clamp to the data. They return slope, intercept, the two standard errors and
 * r² through references. Both fitters skip samples that are invalid for them, such as NaN or
 * values that have no logarithm. A zero-crossing helper is also checked, both for its result and
 * for its listing in the notebook.
 */
#include "NotebookCapture.h"
#include "Reference.h"
#include "numerics/LinReg.h"
#include "numerics/PolynomialFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using F = std::vector<float>;

struct Fit {
  // -9 is a sentinel: any output that keeps it was never written by the call.
  double slope = -9, intercept = -9, slopeError = -9, interceptError = -9, r2 = -9;
};

TEST(LinRegTest, ExactLine) {
  F x = {0, 1, 2}, y = {1, 3, 5};
  Fit f;
  int32_t n = 3;
  RealXY_LinReg(x.data(), y.data(), 0, n, 3, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_DOUBLE_EQ(f.slope, 2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 1.0);
  // Three collinear points leave no residual, so both standard errors are exactly zero.
  EXPECT_EQ(f.slopeError, 0.0);
  EXPECT_EQ(f.interceptError, 0.0);
  EXPECT_DOUBLE_EQ(f.r2, 1.0);
}

TEST(LinRegTest, TwoPointsGiveNoStandardErrors) {
  std::vector<int16_t> x = {1, 3}, y = {2, 8};
  Fit f;
  int32_t n = 2;
  IntXY_LinReg(x.data(), y.data(), 0, n, 2, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_DOUBLE_EQ(f.slope, 3.0);
  EXPECT_DOUBLE_EQ(f.intercept, -1.0);
  EXPECT_DOUBLE_EQ(f.r2, 1.0);
  // Two points use up both degrees of freedom, and the standard errors come back as NaN.
  EXPECT_TRUE(std::isnan(f.slopeError));
  EXPECT_TRUE(std::isnan(f.interceptError));
}

TEST(LinRegTest, DegenerateDataGiveNaNInsteadOfDivisionByZero) {
  F sameX = {2, 2, 2}, y = {1, 2, 3}, flat = {4, 4, 4, 4}, x4 = {0, 1, 2, 3};
  Fit f;
  int32_t n = 3;
  RealXY_LinReg(sameX.data(), y.data(), 0, n, 3, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  // All x equal makes the slope's denominator zero, so the result is NaN.
  EXPECT_TRUE(std::isnan(f.slope));
  EXPECT_TRUE(std::isnan(f.r2));
  n = 4;
  RealXY_LinReg(x4.data(), flat.data(), 0, n, 4, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_EQ(f.slope, 0.0);
  EXPECT_EQ(f.intercept, 4.0);
  EXPECT_EQ(f.slopeError, 0.0);
  // Constant y has zero total variance, so r² is NaN even though the line fits exactly.
  EXPECT_TRUE(std::isnan(f.r2));
}

TEST(LinRegTest, RangeSelection) {
  F x(8), y(8);
  for (int i = 0; i < 8; ++i) {
    x[i] = static_cast<float>(i);
    y[i] = static_cast<float>(i < 3 ? 100 : 2 * i + 1);
  }
  Fit f;
  int32_t n = 10;
  RealXY_LinReg(x.data(), y.data(), 3, n, 8, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  // The requested 10 points are clamped to the 5 that remain from index 3 of 8. Those points lie
  // on y = 2x+1, and the 100s at indices 0 to 2 are left out.
  EXPECT_EQ(n, 5);
  EXPECT_DOUBLE_EQ(f.slope, 2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 1.0);
  n = 4;
  RealXY_LinReg(x.data(), y.data(), 7, n, 8, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  // Starting at 7 leaves one point; the call reports n = 0 and zeroed outputs.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(f.slope, 0.0);
  EXPECT_EQ(f.r2, 0.0);
  Fit untouched;
  n = 4;
  RealXY_LinReg(x.data(), y.data(), -1, n, 8, untouched.slope, untouched.intercept, untouched.slopeError,
                untouched.interceptError, untouched.r2);
  // A negative start leaves n and every output unwritten.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(untouched.slope, -9.0);
}

TEST(LinRegTest, EquallySpacedAndLogarithmicVariants) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  F y = {1, nan, 3};
  Fit f;
  int32_t n = 3;
  RealY_LinReg(y.data(), n, 3, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  // The NaN at index 1 is skipped and x is the sample index, so the fit uses (0,1) and (2,3).
  EXPECT_DOUBLE_EQ(f.slope, 1.0);
  EXPECT_DOUBLE_EQ(f.intercept, 1.0);

  const float e = static_cast<float>(std::exp(1.0));
  F ly = {1.0f, e, e * e, 0.0f};
  n = 4;
  RealLnY_LinReg(ly.data(), n, 4, 0.0, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_NEAR(f.slope, 1.0, 1e-6);
  // ln y at indices 0 to 2 is 0, 1 and 2. The zero at index 3 has no logarithm and is skipped.
  EXPECT_NEAR(f.intercept, 0.0, 1e-6);

  F lx = {5, 6, 7, 8}, lyx = {-std::exp(1.0f), 0.0f, std::exp(3.0f), std::exp(4.0f)};
  n = 4;
  RealLnXY_LinReg(lx.data(), lyx.data(), 0, n, 4, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_NEAR(f.slope, 1.0, 1e-6);
  // Only y is logged: the non-positive first two values are dropped, leaving (7,3) and (8,4), that
  // is ln y = x − 4.
  EXPECT_NEAR(f.intercept, -4.0, 1e-5);

  std::vector<int16_t> iy = {5, 3, 1, -1};
  n = 9;
  IntY_LinReg(iy.data(), n, 4, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  // The requested 9 points are clamped to the 4 available; those samples follow y = 5 − 2x.
  EXPECT_EQ(n, 4);
  EXPECT_DOUBLE_EQ(f.slope, -2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 5.0);
}

TEST(LinRegTest, NoisyLineMatchesNumpy) {
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0.0, 0.3);
  F x(50), y(50);
  std::vector<double> args = {50};
  for (int i = 0; i < 50; ++i) x[i] = static_cast<float>(0.1 * i * i - 3.0);
  for (int i = 0; i < 50; ++i) y[i] = static_cast<float>(1.7 * x[i] - 4.0 + noise(gen));
  for (float v : x) args.push_back(v);
  for (float v : y) args.push_back(v);
  // The reference arguments are the count, then all x, then all y. The reply holds slope,
  // intercept, both errors and r², in that order.
  std::vector<double> ref = RunReference("linreg", args);
  ASSERT_EQ(ref.size(), 5u);
  Fit f;
  int32_t n = 50;
  RealXY_LinReg(x.data(), y.data(), 0, n, 50, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_NEAR(f.slope, ref[0], 1e-9);
  EXPECT_NEAR(f.intercept, ref[1], 1e-8);
  EXPECT_NEAR(f.slopeError, ref[2], 1e-6 * ref[2]);
  EXPECT_NEAR(f.interceptError, ref[3], 1e-6 * ref[3]);
  EXPECT_NEAR(f.r2, ref[4], 1e-12);
}

TEST(PolynomialFitTest, TextbookCasesAndRefusals) {
  F y = {1, 2, 5, 10};
  PolynomialCoefficients c;
  ASSERT_TRUE(DoFit_PolynomialFit(y.data(), 4, 2, c));
  EXPECT_NEAR(c.c[0], 1.0, 1e-12);
  EXPECT_NEAR(c.c[1], 0.0, 1e-12);
  EXPECT_NEAR(c.c[2], 1.0, 1e-12);
  // Degree 2 fills only c[0..2] for y = 1 + x² at x 0 to 3; c[3] is left at zero.
  EXPECT_EQ(c.c[3], 0.0);
  PolynomialCoefficients untouched;
  untouched.c[0] = 42;
  EXPECT_FALSE(DoFit_PolynomialFit(y.data(), 3, 3, untouched));  // singular: three points, four coefficients
  EXPECT_FALSE(DoFit_PolynomialFit(y.data(), 4, 4, untouched));
  // The two refusals above and the one here (a line through two points) are all checked to leave
  // the output unwritten, below.
  EXPECT_FALSE(DoFit_PolynomialFit(y.data(), 2, 1, untouched));
  EXPECT_FALSE(DoFit_PolynomialFit(nullptr, 4, 1, untouched));
  EXPECT_EQ(untouched.c[0], 42.0);
}

TEST(PolynomialFitTest, InvalidSamplesAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  F y = {2, nan, 4, 6};
  PolynomialCoefficients c;
  ASSERT_TRUE(DoFit_PolynomialFit(y.data(), 4, 0, c));
  // Degree 0 fits the mean of the valid samples: (2 + 4 + 6)/3 = 4.
  EXPECT_DOUBLE_EQ(c.c[0], 4.0);
  F line = {1, nan, 5, 7};  // y = 1 + 2x at the valid indices 0, 2, 3
  ASSERT_TRUE(DoFit_PolynomialFit(line.data(), 4, 1, c));
  EXPECT_NEAR(c.c[0], 1.0, 1e-12);
  EXPECT_NEAR(c.c[1], 2.0, 1e-12);
  F mostlyNan = {nan, nan, 1, nan};
  // A single valid point cannot fit a line, so the fit is refused.
  EXPECT_FALSE(DoFit_PolynomialFit(mostlyNan.data(), 4, 1, c));
}

TEST(PolynomialFitTest, AllDegreesMatchNumpyOnLongRecords) {
  std::mt19937 gen(9);
  std::normal_distribution<double> noise(0.0, 0.05);
  for (int32_t count : {7, 200, 5000}) {
    F y(count);
    for (int32_t i = 0; i < count; ++i) {
      double t = static_cast<double>(i) / count;
      y[i] = static_cast<float>(0.5 - 2.0 * t + 3.0 * t * t - 1.5 * t * t * t + noise(gen));
    }
    for (int32_t degree = 0; degree <= 3; ++degree) {
      std::vector<double> args = {static_cast<double>(degree)};
      args.insert(args.end(), y.begin(), y.end());
      std::vector<double> ref = RunReference("polyfit", args);
      ASSERT_EQ(ref.size(), 4u);
      PolynomialCoefficients c;
      ASSERT_TRUE(DoFit_PolynomialFit(y.data(), count, degree, c));
      for (int32_t k = 0; k < 4; ++k) {
        // The fit runs against the sample index, so coefficient k shrinks like count^−k. The
        // tolerance scales the same way: at count 200 and k = 3 it is about 1.25e-16 plus the
        // relative term.
        double scale = std::pow(static_cast<double>(count), -k);
        EXPECT_NEAR(c.c[k], ref[k], 1e-9 * scale + 1e-9 * std::fabs(ref[k]))
            << "count " << count << " degree " << degree << " c" << k;
      }
    }
  }
}

TEST(PolynomialFitTest, ZeroCrossingByInterpolation) {
  F y = {2, 1, -1};
  float x = 0.0f;
  double result = -1;
  CalcXzero_PolynomialFit(&x, y.data(), 1.0, 3, "REAL", result, false);
  // The sign changes between index 1 (y = 1) and index 2 (y = −1), so linear interpolation gives 1
  // + 1/2 = 1.5.
  EXPECT_DOUBLE_EQ(result, 1.5);
  // x is advanced by the step for each sample scanned: it stops at 2 here but reaches 3 when no
  // crossing is found.
  EXPECT_EQ(x, 2.0f);
  F up = {1, 2, 3};
  x = 0.0f;
  CalcXzero_PolynomialFit(&x, up.data(), 1.0, 3, "REAL", result, false);
  EXPECT_EQ(result, 0.0);
  EXPECT_EQ(x, 3.0f);
  std::vector<double> yl = {-4, -2, 2};
  double xl = 10.0;
  CalcXzero_PolynomialFit(&xl, yl.data(), 0.5, 3, "LONGREAL", result, false);
  // Between 10.5 (y = −2) and 11 (y = 2) the crossing is the midpoint, 10.75.
  EXPECT_DOUBLE_EQ(result, 10.75);
  result = 5.0;
  CalcXzero_PolynomialFit(&xl, yl.data(), 0.5, 3, "real", result, false);
  // The type name is matched case-sensitively; an unmatched name yields 0.
  EXPECT_EQ(result, 0.0);
}

TEST(PolynomialFitTest, VerboseZeroCrossingListing) {
  NotebookCapture notebook;
  F y = {2, 1, -1};
  float x = 0.0f;
  double result = 0;
  CalcXzero_PolynomialFit(&x, y.data(), 1.0, 3, "REAL", result, true);
  const std::string stars(79, '*');
  const std::vector<std::string> expected = {"",
                                             stars,
                                             "CALCULATE XZERO",
                                             stars,
                                             "START VALUE X:     0.00000E+00",
                                             "START VALUE Y:     2.00000E+00",
                                             "XZero VAUE   :     1.50000E+00",
                                             stars};
  // The listing is compared line for line, spacing and wording included.
  EXPECT_EQ(notebook.Lines(), expected);
}

}  // namespace
