/*
 * These tests check fixed-size float matrices (RealMatrix and its bool and int forms) and a
 * least-squares fit over basis functions. For inversion, solving, products, element operations and
 * transposes, the tests compare worked 2×2 and 2×3 cases and numpy results obtained through
 * RunReference. Dimensions are accepted from 0 to 25. Failures are reported through the notebook
 * and a false or zero return, and the outputs are then left as they were. For the least-squares
 * fit, the tests check that dependence between basis functions is judged by their shape, not their
 * scale, via the Determinant_LeastSquares global.
 */
#include "NotebookCapture.h"
#include "Reference.h"
#include "numerics/LeastSquares.h"
#include "numerics/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The matrix is filled row by row from the list; the caller must supply rows·cols values.
void Load(RealMatrix& m, int32_t rows, int32_t cols, std::initializer_list<float> values) {
  auto it = values.begin();
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) m[i][j] = *it++;
  }
}

TEST(MatrixTest, InvertSmallMatrices) {
  RealMatrix a = {};
  Load(a, 2, 2, {4, 7, 2, 6});
  // The determinant is 4·6 − 7·2 = 10, and the inverse is (1/10)[[6, −7], [−2, 4]].
  EXPECT_NEAR(InvertMat_Matrix(a, 2), 10.0, 1e-6);  // 32-bit pivots
  EXPECT_NEAR(a[0][0], 0.6, 1e-6);
  EXPECT_NEAR(a[0][1], -0.7, 1e-6);
  EXPECT_NEAR(a[1][0], -0.2, 1e-6);
  EXPECT_NEAR(a[1][1], 0.4, 1e-6);
  Load(a, 2, 2, {0, 1, 1, 0});
  // The swap matrix has determinant −1 and is its own inverse, so the entries look unchanged.
  EXPECT_EQ(InvertMat_Matrix(a, 2), -1.0);
  EXPECT_EQ(a[0][0], 0.0f);
  EXPECT_EQ(a[0][1], 1.0f);
  EXPECT_EQ(a[1][0], 1.0f);
  EXPECT_EQ(a[1][1], 0.0f);
}

TEST(MatrixTest, DimensionsOutsideZeroToTwentyFiveAreRefused) {
  NotebookCapture notebook;
  RealMatrix a = {};
  a[0][0] = 3;
  // Size 0 is accepted and returns the empty determinant 1 without touching the matrix or writing
  // a line. Size 26 and −1 each write the out-of-range line.
  EXPECT_EQ(InvertMat_Matrix(a, 0), 1.0);
  EXPECT_EQ(a[0][0], 3.0f);
  EXPECT_EQ(InvertMat_Matrix(a, 26), 0.0);
  float b[2] = {1, 1}, x[2] = {0, 0};
  EXPECT_FALSE(SolveLinearSystem_Matrix(a, b, x, -1));
  EXPECT_EQ(notebook.Lines(),
            (std::vector<std::string>{" Matrix- Index out of range!", " Matrix- Index out of range!"}));
}

TEST(MatrixTest, InverseAndDeterminantMatchNumpy) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
  const int32_t n = 7;
  RealMatrix a = {};
  std::vector<double> args = {n};
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      // Adding 3 on the diagonal keeps the random matrix well away from singular, so both sides
      // agree within the float tolerance.
      a[i][j] = dist(gen) + (i == j ? 3.0f : 0.0f);
      args.push_back(a[i][j]);
    }
  }
  std::vector<double> ref = RunReference("inv", args);
  // The reply is the determinant followed by the inverse, row-major.
  ASSERT_EQ(ref.size(), static_cast<size_t>(1 + n * n));
  double det = InvertMat_Matrix(a, n);
  EXPECT_NEAR(det, ref[0], 1e-5 * std::fabs(ref[0]));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(a[i][j], ref[1 + i * n + j], 1e-5) << i << "," << j;
  }
}

TEST(MatrixTest, SolveLinearSystem) {
  RealMatrix a = {};
  Load(a, 2, 2, {2, 1, 1, 3});
  float b[2] = {3, 5}, x[2] = {};
  ASSERT_TRUE(SolveLinearSystem_Matrix(a, b, x, 2));
  // For 2x + y = 3 and x + 3y = 5 the determinant is 5, so x = (9 − 5)/5 = 0.8 and y = (10 − 3)/5
  // = 1.4.
  EXPECT_NEAR(x[0], 0.8f, 1e-6f);
  EXPECT_NEAR(x[1], 1.4f, 1e-6f);

  std::mt19937 gen(23);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  const int32_t n = 9;
  RealMatrix m = {};
  float rhs[n], sol[n];
  std::vector<double> args = {n};
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) args.push_back(m[i][j] = dist(gen));
  }
  for (int32_t i = 0; i < n; ++i) args.push_back(rhs[i] = dist(gen));
  std::vector<double> ref = RunReference("solve", args);
  ASSERT_EQ(ref.size(), static_cast<size_t>(n));
  ASSERT_TRUE(SolveLinearSystem_Matrix(m, rhs, sol, n));
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(sol[i], ref[i], 1e-4 * (1.0 + std::fabs(ref[i])));
}

TEST(MatrixTest, SingularSystemsFail) {
  NotebookCapture notebook;
  RealMatrix a = {};
  Load(a, 2, 2, {1, 2, 0, 0});
  float b[2] = {1, 1}, x[2] = {};
  EXPECT_FALSE(SolveLinearSystem_Matrix(a, b, x, 2));
  // A zero row fails inside the LU step, which writes its own line before the solver's error line.
  EXPECT_EQ(notebook.Lines(), (std::vector<std::string>{"pause in LUDCMP - singular matrix", "",
                                                        " Error detected in procedure SolveLinearSystem "}));
  notebook.Clear();
  Load(a, 2, 2, {1, 2, 2, 4});
  EXPECT_FALSE(SolveLinearSystem_Matrix(a, b, x, 2));
  EXPECT_EQ(notebook.Lines().back(), " Error detected in procedure SolveLinearSystem ");
  // The matrix is reloaded so that the inversion does not depend on what the failed solve left in
  // it.
  Load(a, 2, 2, {1, 2, 2, 4});
  EXPECT_EQ(InvertMat_Matrix(a, 2), 0.0);
}

TEST(MatrixTest, ElementAndProductOperations) {
  RealMatrix a = {}, b = {}, c = {};
  Load(a, 2, 3, {1, 2, 3, 4, 5, 6});
  Load(b, 3, 2, {7, 8, 9, 10, 11, 12});
  MulMat_Matrix(c, a, b, 2, 3, 2);
  // Row 0 of a times column 0 of b is 1·7 + 2·9 + 3·11 = 58.
  EXPECT_EQ(c[0][0], 58.0f);
  EXPECT_EQ(c[0][1], 64.0f);
  EXPECT_EQ(c[1][0], 139.0f);
  EXPECT_EQ(c[1][1], 154.0f);
  AddMat_Matrix(c, a, a, 2, 3);
  EXPECT_EQ(c[1][2], 12.0f);
  // The output may also be an input; c then holds a + a − a = a.
  SubMat_Matrix(c, c, a, 2, 3);
  EXPECT_EQ(c[1][2], 6.0f);
  ScaleMat_Matrix(c, 2, 3, 2.0, 1.0);
  // Scaling multiplies and then adds: 2·1 + 1 = 3.
  EXPECT_EQ(c[0][0], 3.0f);

  RealMatrix t = {};
  Load(t, 1, 3, {1, 2, 3});
  TransposeMat_Matrix(t, 1, 3);
  EXPECT_EQ(t[0][0], 1.0f);
  EXPECT_EQ(t[1][0], 2.0f);
  EXPECT_EQ(t[2][0], 3.0f);
  // The in-place transpose turns the 1×3 row into a 3×1 column.
  EXPECT_EQ(t[0][1], 0.0f);
  TransposeMat_Matrix(t, 3, 1);
  EXPECT_EQ(t[2][0], 3.0f);
}

TEST(MatrixTest, Listings) {
  NotebookCapture notebook;
  BoolMatrix bm = {};
  bm[0][0] = true;
  WriteBoolMat_Matrix(bm, 1, 2);
  IntMatrix im = {};
  im[0][0] = -5;
  im[0][1] = 12;
  WriteIntMat_Matrix(im, 1, 2, 4);
  RealMatrix rm = {};
  rm[0][0] = 1.5f;
  rm[0][1] = -2.0f;
  WriteMat_Matrix(rm, 1, 2, 7, 2, true);
  // Bools print as 1 or 0, ints at width 4, and reals at width 7 with 2 decimals.
  EXPECT_EQ(notebook.Lines(), (std::vector<std::string>{" 1 0", "  -5  12", "   1.50  -2.00"}));
}

TEST(LeastSquaresTest, FitsALineThroughBasisFunctions) {
  float one[3] = {1, 1, 1}, x[3] = {0, 1, 2}, data[3] = {1, 3, 5};
  const float* basis[2] = {one, x};
  float coeffs[2] = {};
  // The basis is a constant and x, so the coefficients are the intercept and the slope of y = 1 +
  // 2x.
  ASSERT_TRUE(Fit_LeastSquares(2, basis, data, 3, coeffs));
  EXPECT_NEAR(coeffs[0], 1.0f, 1e-5f);
  EXPECT_NEAR(coeffs[1], 2.0f, 1e-5f);
  float fitted[3];
  ComputeFittedFunction_LeastSquares(2, basis, 3, coeffs, fitted);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fitted[i], data[i], 1e-5f);
}

TEST(LeastSquaresTest, ThreeModelResponsesMatchNumpy) {
  const int32_t np = 200;
  std::vector<float> f0(np), f1(np), f2(np), data(np);
  std::mt19937 gen(2);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (int32_t i = 0; i < np; ++i) {
    float t = i * 0.01f;
    f0[i] = 1.0f - std::exp(-t / 0.1f);
    f1[i] = std::exp(-t / 0.5f);
    f2[i] = t;
    data[i] = 2.0f * f0[i] - 0.5f * f1[i] + 0.3f * f2[i] + noise(gen);
  }
  // The reference arguments are the basis count, the point count, each basis in turn, and then the
  // data.
  std::vector<double> args = {3, np};
  for (const auto* f : {&f0, &f1, &f2}) args.insert(args.end(), f->begin(), f->end());
  args.insert(args.end(), data.begin(), data.end());
  std::vector<double> ref = RunReference("lstsq", args);
  ASSERT_EQ(ref.size(), 3u);
  const float* basis[3] = {f0.data(), f1.data(), f2.data()};
  float coeffs[3] = {};
  ASSERT_TRUE(Fit_LeastSquares(3, basis, data.data(), np, coeffs));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(coeffs[i], ref[i], 2e-3 * (1.0 + std::fabs(ref[i])));
}

TEST(LeastSquaresTest, DependentBasisReportsFailureInsteadOfCoefficients) {
  NotebookCapture notebook;
  float a[4] = {1, 2, 3, 4}, twice[4] = {2, 4, 6, 8}, data[4] = {1, 1, 1, 1};
  const float* basis[2] = {a, twice};
  float coeffs[2] = {-7, -7};
  EXPECT_FALSE(Fit_LeastSquares(2, basis, data, 4, coeffs));
  // On refusal the coefficients keep their earlier values.
  EXPECT_EQ(coeffs[0], -7.0f);
  EXPECT_EQ(notebook.Lines().back(), "LeastSquares: the basis functions are linearly dependent.");
  float nearly[4] = {1, 2, 3, 4.000001f};
  const float* close[2] = {a, nearly};
  // Differing from 2·a only by 1e-6 in the last entry is still judged dependent.
  EXPECT_FALSE(Fit_LeastSquares(2, close, data, 4, coeffs));
}

// The check looks at the basis functions' shapes, not their units: a line
// over 1000 points and two orthogonal functions of very different scale are
// well posed and fitted; multiples and a zero function are still refused.
TEST(LeastSquaresTest, ConditioningDoesNotDependOnTheScaleOfTheBasis) {
  const int32_t np = 1000;
  std::vector<float> one(np, 1.0f), x(np), line(np);
  for (int32_t i = 0; i < np; ++i) {
    x[i] = static_cast<float>(i);
    line[i] = 3.0f + 0.5f * x[i];
  }
  const float* lineBasis[2] = {one.data(), x.data()};
  float coeffs[2] = {};
  ASSERT_TRUE(Fit_LeastSquares(2, lineBasis, line.data(), np, coeffs));
  EXPECT_NEAR(coeffs[0], 3.0f, 1e-2f);
  EXPECT_NEAR(coeffs[1], 0.5f, 1e-4f);

  // Orthogonal, scaled 1000 and 0.001: the Gram matrix is diag(2e6, 2e-6).
  float big[2] = {1000.0f, 1000.0f}, small[2] = {0.001f, -0.001f}, data[2] = {1001.0f, 999.0f};
  const float* scaled[2] = {big, small};
  ASSERT_TRUE(Fit_LeastSquares(2, scaled, data, 2, coeffs));
  // Judged on raw values the Gram matrix would look nearly singular. The stored determinant is 4,
  // which shows it is computed after the basis scale is removed.
  EXPECT_NEAR(Determinant_LeastSquares, 4.0, 1e-3);
  EXPECT_NEAR(coeffs[0], 1.0f, 1e-5f);
  // The data are 1·big + 1000·small: 1000 + 1 = 1001 and 1000 − 1 = 999.
  EXPECT_NEAR(coeffs[1], 1000.0f, 1.0f);

  NotebookCapture notebook;
  std::vector<float> twice(np), zero(np, 0.0f);
  for (int32_t i = 0; i < np; ++i) twice[i] = 2000.0f * x[i];
  const float* dependent[2] = {x.data(), twice.data()};
  EXPECT_FALSE(Fit_LeastSquares(2, dependent, line.data(), np, coeffs));
  const float* withZero[2] = {one.data(), zero.data()};
  // A zero basis function has no shape to fit and is refused like a multiple.
  EXPECT_FALSE(Fit_LeastSquares(2, withZero, line.data(), np, coeffs));
  EXPECT_EQ(notebook.Lines().back(), "LeastSquares: the basis functions are linearly dependent.");
}

}  // namespace
