/*
 * These tests check a Gaussian smoothing filter whose coefficients are set up once by
 * SetGaussFilterParam_Filter and then applied to double or float arrays by LongrealParam_Filter or
 * RealParam_Filter. The setup call returns the half-width n, fills a record with 2n+1 weights, and
 * may write back a raised corner frequency. The filtering calls read flags on that record
 * (mirrorAtEnd, skipTail, historyBeforeStart), so each test sets those fields before filtering.
 * Refusals are checked through the single line each one writes to the notebook.
 */
#include "NotebookCapture.h"
#include "numerics/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using D = std::vector<double>;

// The coefficient rule written out directly: Gaussian weights exp(-i²/2σ²)
// over 3.5σ on each side, normalised to sum 1.
D GaussianWeights(double fc, int32_t& n) {
  // Half-width example: at fc 0.1, sigma is 1.32505, 3.5·sigma is 4.64, and the cast truncates it
  // to n = 4; this matches the 4 that the filter itself returns further down.
  double sigma = 0.132505 / fc;
  n = static_cast<int32_t>(3.5 * sigma);
  D w(2 * n + 1);
  double sum = 0.0;
  // The assignment sits inside the sum, so each weight is stored and added to the total in one
  // pass. Dividing by that total afterwards makes the weights sum to exactly 1.
  for (int32_t i = -n; i <= n; ++i) sum += w[i + n] = std::exp(-0.5 * i * i / (sigma * sigma));
  for (double& v : w) v /= sum;
  return w;
}

TEST(FilterTest, ThreePointFilterForWideCorners) {
  NotebookCapture notebook;
  GaussFilterRecord r;
  double fc = 0.5;
  // By the Gaussian rule, fc 0.5 would give n = trunc(3.5·0.265) = 0. The filter instead returns 1
  // with fixed weights, and 2·0.035115 + 0.929770 = 1.
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 1);
  EXPECT_NEAR(r.coefficients[0], 0.035115, 5e-7);
  EXPECT_NEAR(r.coefficients[1], 0.929770, 5e-7);
  EXPECT_NEAR(r.coefficients[2], 0.035115, 5e-7);
  EXPECT_EQ(r.rightCount, 1);
  fc = 0.5;
  // When a delay is requested for this three-point case, the record still comes back undelayed.
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 1.0, true), 1);
  EXPECT_FALSE(r.delayed);
}

TEST(FilterTest, CoefficientsFollowTheGaussian) {
  for (double fc : {0.1, 0.03, 0.0071}) {
    GaussFilterRecord r;
    double f = fc;
    int32_t n = 0;
    D w = GaussianWeights(fc, n);
    ASSERT_EQ(SetGaussFilterParam_Filter(r, f, 0.0, false), n);
    double sum = 0.0;
    for (int32_t i = 0; i <= 2 * n; ++i) {
      EXPECT_NEAR(r.coefficients[i], w[i], 1e-15) << "fc " << fc << " i " << i;
      sum += r.coefficients[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
  }
  GaussFilterRecord r;
  double fc = 0.1;
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 4);
}

TEST(FilterTest, TooManyCoefficientsAreCutAndFcRaised) {
  NotebookCapture notebook;
  GaussFilterRecord r;
  double fc = 0.001;
  // Uncut, the half-width would be trunc(3.5·0.132505/0.001) = 463, the number shown in the
  // notebook line. The filter returns 249 and raises fc in place.
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 249);
  EXPECT_EQ(fc, 0.004216);
  ASSERT_EQ(notebook.Lines().size(), 1u);
  EXPECT_EQ(notebook.Lines()[0], "Filter: Too many coefficients:    463");
}

TEST(FilterTest, RefusalsWriteOneLineAndChangeNothing) {
  NotebookCapture notebook;
  GaussFilterRecord r;
  double fc = 0.1;
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, true), 0);
  fc = 0.0;
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 1.0, false), 0);
  fc = 0.1;
  ASSERT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 4);
  D x(3, 1.0), y(3, 7.0);
  EXPECT_FALSE(LongrealParam_Filter(r, x.data(), y.data(), 3));
  EXPECT_EQ(y, D(3, 7.0));
  D x4(4, 2.0), y4(4, 0.0);
  // Passing exactly as many points as 2·4+1 coefficients would need is not refused; only a count
  // below the half-width is.
  EXPECT_TRUE(LongrealParam_Filter(r, x4.data(), y4.data(), 4));  // Count = N: head rule only
  const std::vector<std::string> expected = {"GaussFilter: Illegal DelayFactor.",
                                             "GaussFilter: Illegal corner frequency.",
                                             "GaussFilter: More Filter Coefficients than Data Points."};
  EXPECT_EQ(notebook.Lines(), expected);
}

TEST(FilterTest, ConstantInputStaysConstantAtEveryIndex) {
  GaussFilterRecord r;
  double fc = 0.05;
  ASSERT_GT(SetGaussFilterParam_Filter(r, fc, 0.0, false), 0);
  std::vector<float> x(100, 3.0f), y(100, 0.0f);
  ASSERT_TRUE(RealParam_Filter(r, x.data(), y.data(), 100));
  // A constant input stays constant at the ends as well, because the weights sum to 1 and the
  // edges repeat end samples.
  for (float v : y) EXPECT_NEAR(v, 3.0f, 2e-6f);
}

TEST(FilterTest, MiddleAndEdgesMatchADirectConvolution) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  const int32_t count = 300;
  D x(count);
  for (double& v : x) v = dist(gen);
  for (bool mirror : {false, true}) {
    GaussFilterRecord r;
    r.mirrorAtEnd = mirror;
    double fc = 0.02;
    int32_t n = 0;
    D w = GaussianWeights(fc, n);
    ASSERT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), n);
    D y(count);
    ASSERT_TRUE(LongrealParam_Filter(r, x.data(), y.data(), count));
    const int32_t last = count - 1;
    for (int32_t i = 0; i < count; ++i) {
      long double s = 0.0L;
      for (int32_t j = -n; j <= n; ++j) {
        int32_t t = i - j;
        double v;
        if (t < 0) {
          v = x[0];
        } else if (t > last) {
          // Indices past the end read the last sample. With mirroring, and only for outputs past
          // the first n, they read the reflection instead: with last 299, index t 301 reads
          // x[297].
          v = mirror && i > n ? x[2 * last - t] : x[last];
        } else {
          v = x[t];
        }
        // Weight j+n pairs with input i−j, so low-index weights multiply later samples.
        s += w[j + n] * v;
      }
      ASSERT_NEAR(y[i], static_cast<double>(s), 1e-14) << "i " << i << " mirror " << mirror;
    }
  }
}

TEST(FilterTest, SkipTailLeavesTheTailAndHistoryReadsBeforeTheStart) {
  GaussFilterRecord r;
  double fc = 0.1;
  ASSERT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 4);
  r.skipTail = true;
  D x(20, 1.0), y(20, -5.0);
  ASSERT_TRUE(LongrealParam_Filter(r, x.data(), y.data(), 20));
  EXPECT_NEAR(y[14], 1.0, 1e-15);
  // With n = 4 and 20 points, y[14] is filtered and y[15] through y[19] keep their old value.
  EXPECT_EQ(y[15], -5.0);
  EXPECT_EQ(y[19], -5.0);

  r.skipTail = false;
  r.historyBeforeStart = true;
  D padded(24, 0.0);
  for (int32_t k = 4; k < 24; ++k) padded[k] = 1.0;
  D z(20, 0.0);
  // The pointer starts four samples into the buffer, so the filter can read the four zeros in
  // front of it.
  ASSERT_TRUE(LongrealParam_Filter(r, padded.data() + 4, z.data(), 20));
  // Zeros in front pull the first output below 1.
  EXPECT_LT(z[0], 0.9);
  EXPECT_NEAR(z[10], 1.0, 1e-15);
}

TEST(FilterTest, DelayedFormUsesNoLaterInput) {
  GaussFilterRecord r;
  double fc = 0.05;
  // The delay factor here is 1/(fc·3).
  const int32_t n = SetGaussFilterParam_Filter(r, fc, 1.0 / (0.05 * 3.0), true);
  ASSERT_GT(n, 3);
  EXPECT_EQ(r.rightCount, 3);
  // The first n−3 weights are zeroed; under the pairing used above they are the ones for inputs
  // more than three samples ahead.
  for (int32_t i = 0; i < n - 3; ++i) EXPECT_EQ(r.coefficients[i], 0.0);
  double sum = 0.0;
  for (int32_t i = 0; i <= 2 * n; ++i) sum += r.coefficients[i];
  EXPECT_NEAR(sum, 1.0, 1e-14);
  // A step at index 50: no output before it may move.
  D x(120, 0.0), y(120, 0.0);
  for (int32_t k = 50; k < 120; ++k) x[k] = 1.0;
  ASSERT_TRUE(LongrealParam_Filter(r, x.data(), y.data(), 120));
  for (int32_t k = 0; k < 50; ++k) EXPECT_EQ(y[k], 0.0) << k;
  EXPECT_GT(y[60], 0.0);
}

}  // namespace
