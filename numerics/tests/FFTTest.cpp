#include "NotebookCapture.h"
#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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

// The textbook loop written out plainly: bit reversal, then stage after stage
// with the factor stepped by the trigonometric recurrence in 64 bits, the
// products in 64 bits rounded to T, the sums in T.
template <typename T>
void PlainLoop(int32_t n, T* re, T* im, double sign) {
  int32_t j = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int32_t m = n >> 1;
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (int32_t mmax = 1; mmax < n; mmax <<= 1) {
    double theta = sign * 3.141592653589793 / mmax;
    double s = std::sin(0.5 * theta);
    double wpr = -2.0 * s * s;
    double wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int32_t m = 0; m < mmax; ++m) {
      for (int32_t i = m; i < n; i += 2 * mmax) {
        const int32_t k = i + mmax;
        T tr = static_cast<T>(wr * static_cast<double>(re[k]) - wi * static_cast<double>(im[k]));
        T ti = static_cast<T>(wr * static_cast<double>(im[k]) + wi * static_cast<double>(re[k]));
        re[k] = re[i] - tr;
        im[k] = im[i] - ti;
        re[i] = re[i] + tr;
        im[i] = im[i] + ti;
      }
      double wtemp = wr;
      wr = wtemp * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
  }
}

template <typename T>
struct Transforms;
template <>
struct Transforms<double> {
  static void Forward(int32_t n, double* re, double* im) { Forward_FFTLongReal(n, re, im); }
  static void Reverse(int32_t n, double* re, double* im) { Reverse_FFTLongReal(n, re, im); }
};
template <>
struct Transforms<float> {
  static void Forward(int32_t n, float* re, float* im) { Forward_FFTReal(n, re, im); }
  static void Reverse(int32_t n, float* re, float* im) { Reverse_FFTReal(n, re, im); }
};

// Every element bit for bit, the sign of zero included; a NaN matches any
// NaN, since which of two NaN operands an operation passes on (and so the
// sign and payload) is the compiler's choice even for the plain loop.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (std::isnan(a[k]) && std::isnan(b[k])) continue;
    if (std::memcmp(&a[k], &b[k], sizeof(T)) != 0) return false;
  }
  return true;
}

// The transform only changes the order in which the butterflies run: every
// output keeps the bits of the plain loop, at every power of two, both ways,
// in both precisions. Inputs of very different sizes and some exact zeros of
// either sign take the rounding through its corners; up to 128 points a
// second round also holds infinities, NaN and subnormals, and up to 2^14 a
// third holds zeros of random sign only.
template <typename T>
void ExpectPlainLoopBits() {
  std::mt19937 gen(20261215);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30), zero(0, 15);
  const T specials[] = {std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(),
                        std::numeric_limits<T>::quiet_NaN(),
                        -std::numeric_limits<T>::quiet_NaN(),
                        std::numeric_limits<T>::denorm_min(),
                        -std::numeric_limits<T>::denorm_min(),
                        T(0),
                        -T(0)};
  std::uniform_int_distribution<int> special(0, 7), sprinkle(0, 31);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int32_t round = 0; round < 3; ++round) {
    for (int32_t log2n = 1; log2n <= (round == 0 ? 20 : round == 1 ? 7 : 14); ++log2n) {
      const int32_t n = int32_t{1} << log2n;
      std::vector<T> re0(n), im0(n);
      for (int32_t k = 0; k < n; ++k) {
        re0[k] = static_cast<T>(std::ldexp(mantissa(gen), exponent(gen)));
        im0[k] = zero(gen) == 0 ? (k % 2 == 0 ? T(0) : -T(0)) : static_cast<T>(mantissa(gen));
        if (round == 1 && sprinkle(gen) == 0) re0[k] = specials[special(gen)];
        if (round == 1 && sprinkle(gen) == 0) im0[k] = specials[special(gen)];
        // Only zeros: every sum's sign then hangs on the signs of the
        // products, so each factor's zero parts must carry their signs.
        if (round == 2) re0[k] = coin(gen) == 0 ? T(0) : -T(0);
        if (round == 2) im0[k] = coin(gen) == 0 ? T(0) : -T(0);
      }
      for (const double sign : {-1.0, 1.0}) {
        std::vector<T> re = re0, im = im0, wantRe = re0, wantIm = im0;
        PlainLoop(n, wantRe.data(), wantIm.data(), sign);
        if (sign < 0.0) {
          Transforms<T>::Forward(n, re.data(), im.data());
        } else {
          Transforms<T>::Reverse(n, re.data(), im.data());
        }
        ASSERT_TRUE(SameBits(re, wantRe)) << "N " << n << " sign " << sign << " round " << round;
        ASSERT_TRUE(SameBits(im, wantIm)) << "N " << n << " sign " << sign << " round " << round;
      }
    }
  }
}

// Stage 1's factor is 1 + 0i (1 - 0i in reverse): the signs of zeros and the
// NaN its products give must survive however the products are formed. Every
// pair of special values as the upper point of each first-stage butterfly.
template <typename T>
void ExpectSpecialPairBits() {
  const T specials[] = {std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(),
                        std::numeric_limits<T>::quiet_NaN(),
                        -std::numeric_limits<T>::quiet_NaN(),
                        std::numeric_limits<T>::denorm_min(),
                        T(-1.5),
                        T(0),
                        -T(0)};
  for (const int32_t n : {2, 4}) {
    for (const T x : specials) {
      for (const T y : specials) {
        for (const double sign : {-1.0, 1.0}) {
          std::vector<T> re0 = {-T(0), x, T(0.5), y}, im0 = {T(0), y, -T(0), x};
          re0.resize(n);
          im0.resize(n);
          std::vector<T> re = re0, im = im0, wantRe = re0, wantIm = im0;
          PlainLoop(n, wantRe.data(), wantIm.data(), sign);
          if (sign < 0.0) {
            Transforms<T>::Forward(n, re.data(), im.data());
          } else {
            Transforms<T>::Reverse(n, re.data(), im.data());
          }
          ASSERT_TRUE(SameBits(re, wantRe)) << "N " << n << " " << x << " " << y << " sign " << sign;
          ASSERT_TRUE(SameBits(im, wantIm)) << "N " << n << " " << x << " " << y << " sign " << sign;
        }
      }
    }
  }
}

TEST(FFTTest, EveryOutputKeepsTheBitsOfThePlainLoop) {
  ExpectPlainLoopBits<double>();
  ExpectPlainLoopBits<float>();
  ExpectSpecialPairBits<double>();
  ExpectSpecialPairBits<float>();
}

// Against a direct DFT at every power of two 2 .. 2^20, random input in
// [-1, 1]: every bin checked up to 2^10, 8 bins spread over the range
// above. The error of a bin stays below c · (log2 N + sqrt N) · ||x||, ||x||
// the input's Euclidean norm: the rounding of the stages grows with log2 N,
// the drift of the recurrence's factors with the square root of a stage's
// length. c is 4e-16 for doubles and 1.2e-7 for floats, about two and one
// units of the last place; the errors measured stay five times below.
// cos and sin of 2πj/2^20 in long double for every j, so a bin of any
// smaller power of two N costs N products (j steps by 2^20 / N). The first
// quadrant is computed; the others follow from it exactly.
struct Circle {
  static constexpr int32_t kSize = int32_t{1} << 20;
  std::vector<long double> cosine, sine;
  Circle() : cosine(kSize), sine(kSize) {
    const long double pi = 3.141592653589793238462643383279502884L;
    const int32_t quarter = kSize / 4;
    for (int32_t j = 0; j < quarter; ++j) {
      const long double c = std::cos(2.0L * pi * j / kSize), s = std::sin(2.0L * pi * j / kSize);
      cosine[j] = c, sine[j] = s;
      cosine[j + quarter] = -s, sine[j + quarter] = c;
      cosine[j + 2 * quarter] = -c, sine[j + 2 * quarter] = -s;
      cosine[j + 3 * quarter] = s, sine[j + 3 * quarter] = -c;
    }
  }
};

template <typename T>
void ExpectDirectDft(const Circle& circle, double c) {
  std::mt19937 gen(77);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int32_t log2n = 1; log2n <= 20; ++log2n) {
    const int32_t n = int32_t{1} << log2n;
    std::vector<T> re(n), im(n);
    long double norm2 = 0.0L;
    for (int32_t k = 0; k < n; ++k) {
      re[k] = static_cast<T>(dist(gen));
      im[k] = static_cast<T>(dist(gen));
      norm2 += static_cast<long double>(re[k]) * re[k] + static_cast<long double>(im[k]) * im[k];
    }
    std::vector<int32_t> bins;
    if (n <= 1024) {
      for (int32_t k = 0; k < n; ++k) bins.push_back(k);
    } else {
      for (int32_t b = 0; b < 8; ++b) bins.push_back(static_cast<int32_t>((int64_t{n} * b / 8 + b * 37 + 1) % n));
    }
    const std::vector<T> x = re, y = im;
    const int32_t stride = Circle::kSize / n;
    Transforms<T>::Forward(n, re.data(), im.data());
    const double bound = c * (log2n + std::sqrt(static_cast<double>(n))) * std::sqrt(static_cast<double>(norm2));
    double worst = 0.0;
    for (int32_t k : bins) {
      long double sr = 0.0L, si = 0.0L;
      for (int32_t t = 0; t < n; ++t) {
        const uint32_t j = ((static_cast<uint32_t>(k) * static_cast<uint32_t>(t)) & (n - 1)) * stride;
        // e^(-2πi·j/N)
        sr += x[t] * circle.cosine[j] + y[t] * circle.sine[j];
        si += y[t] * circle.cosine[j] - x[t] * circle.sine[j];
      }
      worst = std::fmax(worst, static_cast<double>(std::hypot(re[k] - sr, im[k] - si)));
    }
    EXPECT_LE(worst, bound) << "N " << n;
  }
}

TEST(FFTTest, EveryPowerOfTwoAgreesWithTheDirectDftRelativeToTheNorm) {
  const Circle circle;
  ExpectDirectDft<double>(circle, 4e-16);
  ExpectDirectDft<float>(circle, 1.2e-7);
}

}  // namespace
