#include "NotebookCapture.h"
#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using D = std::vector<double>;
using F = std::vector<float>;

// Direct DFT in long double: the independent reference.
void Dft(const D& re, const D& im, int sign, std::vector<long double>& outRe, std::vector<long double>& outIm,
         int32_t onlyBin = -1) {
  const size_t n = re.size();
  outRe.assign(n, 0.0L);
  outIm.assign(n, 0.0L);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (size_t k = 0; k < n; ++k) {
    if (onlyBin >= 0 && static_cast<size_t>(onlyBin) != k) continue;
    long double sr = 0.0L, si = 0.0L;
    for (size_t t = 0; t < n; ++t) {
      size_t idx = (k * t) % n;
      long double a = sign * 2.0L * pi * static_cast<long double>(idx) / static_cast<long double>(n);
      long double c = std::cos(a), s = std::sin(a);
      sr += re[t] * c - im[t] * s;
      si += re[t] * s + im[t] * c;
    }
    outRe[k] = sr;
    outIm[k] = si;
  }
}

D Noise(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  D v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

TEST(FFTTest, SmallVectors) {
  D re = {0, 1, 0, 0}, im = {0, 0, 0, 0};
  Forward_FFTLongReal(4, re.data(), im.data());
  const D expRe = {1, 0, -1, 0}, expIm = {0, -1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(re[i], expRe[i], 1e-15);
    EXPECT_NEAR(im[i], expIm[i], 1e-15);
  }
  F fr(16, 1.0f), fi(16, 0.0f);
  Forward_FFTReal(16, fr.data(), fi.data());
  EXPECT_EQ(fr[0], 16.0f);
  for (int i = 1; i < 16; ++i) EXPECT_NEAR(std::hypot(fr[i], fi[i]), 0.0, 1e-6);

  D x = {3, 1, 4, 1, 5, 9, 2, 6}, y(8, 0.0);
  Forward_FFTLongReal(8, x.data(), y.data());
  Reverse_FFTLongReal(8, x.data(), y.data());
  const D times8 = {24, 8, 32, 8, 40, 72, 16, 48};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(x[i], times8[i], 1e-12);
    EXPECT_NEAR(y[i], 0.0, 1e-12);
  }
}

TEST(FFTTest, OneAndZeroPointsLeaveTheArraysAlone) {
  D re = {5}, im = {7};
  Forward_FFTLongReal(1, re.data(), im.data());
  Forward_FFTLongReal(0, re.data(), im.data());
  EXPECT_EQ(re[0], 5.0);
  EXPECT_EQ(im[0], 7.0);
}

TEST(FFTTest, LengthThatIsNotAPowerOfTwoIsRefusedWithoutWriting) {
  NotebookCapture notebook;
  // Guard elements after the 12 points must stay untouched.
  D re(16, 1.0), im(16, 2.0);
  Forward_FFTLongReal(12, re.data(), im.data());
  EXPECT_EQ(re, D(16, 1.0));
  EXPECT_EQ(im, D(16, 2.0));
  F fr(8, 1.0f), fi(8, 0.0f);
  Reverse_FFTReal(6, fr.data(), fi.data());
  EXPECT_EQ(fr, F(8, 1.0f));
  Forward_FFTLongReal(-8, re.data(), im.data());
  EXPECT_EQ(re, D(16, 1.0));
  ASSERT_EQ(notebook.Lines().size(), 2u);
  EXPECT_EQ(notebook.Lines()[0], "FFT: the number of points is not a power of two.");
}

// Every N from 2^1 to 2^16: against the direct DFT (all bins up to 2^10,
// sampled bins above), by round trip and by Parseval, in both precisions.
TEST(FFTTest, MatchesDirectDftRoundTripAndParseval) {
  for (int32_t log2n = 1; log2n <= 16; ++log2n) {
    const int32_t n = 1 << log2n;
    const D re0 = Noise(n, 11 + log2n), im0 = Noise(n, 101 + log2n);
    D re = re0, im = im0;
    Forward_FFTLongReal(n, re.data(), im.data());

    std::vector<long double> rr, ri;
    const double tol = 1e-12 * std::sqrt(static_cast<double>(n)) * log2n;
    if (n <= 1024) {
      Dft(re0, im0, -1, rr, ri);
      for (int32_t k = 0; k < n; ++k) {
        ASSERT_NEAR(re[k], static_cast<double>(rr[k]), tol) << "N " << n << " bin " << k;
        ASSERT_NEAR(im[k], static_cast<double>(ri[k]), tol) << "N " << n << " bin " << k;
      }
    } else {
      for (int32_t k : {0, 1, 3, n / 4 + 5, n / 2, n - 1}) {
        Dft(re0, im0, -1, rr, ri, k);
        ASSERT_NEAR(re[k], static_cast<double>(rr[k]), tol) << "N " << n << " bin " << k;
        ASSERT_NEAR(im[k], static_cast<double>(ri[k]), tol) << "N " << n << " bin " << k;
      }
    }

    long double energyTime = 0.0L, energyFreq = 0.0L;
    for (int32_t k = 0; k < n; ++k) {
      energyTime += static_cast<long double>(re0[k]) * re0[k] + static_cast<long double>(im0[k]) * im0[k];
      energyFreq += static_cast<long double>(re[k]) * re[k] + static_cast<long double>(im[k]) * im[k];
    }
    EXPECT_NEAR(static_cast<double>(energyFreq / n / energyTime), 1.0, 1e-12) << "N " << n;

    Reverse_FFTLongReal(n, re.data(), im.data());
    double worst = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      worst = std::fmax(worst, std::fabs(re[k] / n - re0[k]));
      worst = std::fmax(worst, std::fabs(im[k] / n - im0[k]));
    }
    EXPECT_LT(worst, 1e-13 * log2n) << "N " << n;

    F fr(re0.begin(), re0.end()), fi(im0.begin(), im0.end());
    Forward_FFTReal(n, fr.data(), fi.data());
    Reverse_FFTReal(n, fr.data(), fi.data());
    double worstF = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      worstF = std::fmax(worstF, std::fabs(fr[k] / n - re0[k]));
      worstF = std::fmax(worstF, std::fabs(fi[k] / n - im0[k]));
    }
    EXPECT_LT(worstF, 2e-6 * log2n) << "N " << n;
  }
}

TEST(FFTTest, SinglePrecisionForwardAgreesWithTheDft) {
  const int32_t n = 512;
  const D re0 = Noise(n, 3), im0(n, 0.0);
  F fr(re0.begin(), re0.end()), fi(n, 0.0f);
  Forward_FFTReal(n, fr.data(), fi.data());
  std::vector<long double> rr, ri;
  Dft(re0, im0, -1, rr, ri);
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_NEAR(fr[k], static_cast<double>(rr[k]), 2e-4);
    EXPECT_NEAR(fi[k], static_cast<double>(ri[k]), 2e-4);
  }
}

}  // namespace
