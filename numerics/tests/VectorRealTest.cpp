/*
 * Checks the float, double and 16-bit integer array kernels against hand-worked cases, a numpy
 * reference and plain scalar loops written in the tests themselves. The first tests pin single
 * cases by hand. The templated helpers then run each float kernel and its double twin over lengths
 * that leave every remainder of the kernels' block widths, and compare exactly with a literal
 * element-by-element scan. The generators seed std::mt19937 from the length, so runs are
 * deterministic. Their whole-number data keeps sums exact in any order of addition.
 */
#include "Reference.h"
#include "base/LongMath.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using F = std::vector<float>;
using D = std::vector<double>;
// Quiet NaN for the double arrays; the float arrays use NAN or numeric_limits<float> instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The factor scales each group's mean, not its sum, and the offset is added afterwards.
TEST(VectorRealTest, CompressNeedsWholeGroups) {
  F x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  F d(4, -1.0f);
  // A length of 10 does not split into whole groups of 3, so d must stay untouched.
  Compress_VectorReal(x.data(), d.data(), 10, 3, 1.0, 0.0);
  EXPECT_EQ(d, (F{-1, -1, -1, -1}));
  // Groups {1,2,3}, {4,5,6}, {7,8,9}: a mean of 2 gives 2·2+1 = 5, then 11 and 17; d[3] is beyond
  // the three groups and keeps -1.
  Compress_VectorReal(x.data(), d.data(), 9, 3, 2.0, 1.0);
  EXPECT_EQ(d, (F{5, 11, 17, -1}));
  D xl = {1, 2, 3, 4};
  D dl = {10, 20};
  // Group means 1.5 and 3.5, plus 0.5, are added to 10 and 20, giving 12 and 24.
  CompressAndAdd_VectorLongReal(xl.data(), dl.data(), 4, 2, 1.0, 0.5);
  EXPECT_EQ(dl, (D{12.0, 24.0}));
}

// The flag chooses whether NaN and infinities are left out of the count and the sum.
TEST(VectorRealTest, MeanSkipsInvalidValuesOnRequest) {
  F nan2 = {NAN, NAN};
  EXPECT_TRUE(std::isnan(Mean_VectorReal(nan2.data(), 2, true)));
  EXPECT_TRUE(std::isnan(Mean_VectorReal(nan2.data(), 2, false)));
  // With length 0 the mean is 0.0, whereas an all-invalid input of length 2 gives NaN.
  EXPECT_EQ(Mean_VectorReal(nan2.data(), 0, true), 0.0);
  D mixed = {1.0, kNaN, 3.0, INFINITY};
  // Skipping NaN and INFINITY leaves 1 and 3: sum 4, mean 2.
  EXPECT_EQ(Mean_VectorLongReal(mixed.data(), 4, true), 2.0);
  EXPECT_EQ(Sum_VectorLongReal(mixed.data(), 4, true), 4.0);
  EXPECT_TRUE(std::isnan(Sum_VectorLongReal(mixed.data(), 4, false)));
}

// RunReference evaluates "var" on x and returns the variance at [0] and the mean at [1].
TEST(VectorRealTest, VarianceMatchesNumpy) {
  std::mt19937 gen(7);
  std::normal_distribution<double> dist(3.0, 2.0);
  D x(200);
  for (double& v : x) v = dist(gen);
  std::vector<double> ref = RunReference("var", x);
  ASSERT_EQ(ref.size(), 2u);
  double mean = 0.0;
  // The variance is returned and the mean is written through the reference argument; the tolerance
  // is relative, 1e-12 here and 1e-5 for the float kernel below.
  double var = Variance_VectorLongReal(x.data(), 200, mean);
  EXPECT_NEAR(var, ref[0], 1e-12 * ref[0]);
  EXPECT_NEAR(mean, ref[1], 1e-13);
  F xf(x.begin(), x.end());
  double meanF = 0.0;
  EXPECT_NEAR(Variance_VectorReal(xf.data(), 200, meanF), ref[0], 1e-5 * ref[0]);
}

// NaN is left out, and of the two 3s the first (index 1) must be reported. With no zeros in x, the
// zeros flag must not change anything.
TEST(VectorRealTest, LimitsSkipInvalidAndKeepFirstOccurrence) {
  F x = {NAN, 3, 3, 1};
  for (bool zeros : {false, true}) {
    double lo = 0, hi = 0;
    int32_t loI = -1, hiI = -1;
    Limits_VectorReal(x.data(), 4, lo, hi, loI, hiI, zeros);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(loI, 3);
    EXPECT_EQ(hi, 3.0);
    EXPECT_EQ(hiI, 1);
  }
}

// Linear: d[k] is the sum of a[i]·b[i+k] while i+k < n, so ones in b give 1+2+3, 1+2 and 1.
// Circular wraps i+k modulo n.
TEST(VectorRealTest, CorrelateLinearAndCircular) {
  F a = {1, 2, 3}, b = {1, 1, 1}, d(3);
  Correlate_VectorReal(a.data(), b.data(), d.data(), 3, false);
  EXPECT_EQ(d, (F{6, 3, 1}));
  Correlate_VectorReal(a.data(), b.data(), d.data(), 3, true);
  EXPECT_EQ(d, (F{6, 6, 6}));
  D al = {1, 2, 3}, bl = {0, 1, 0}, dl(3);
  // With b = {0,1,0}, d[k] picks a[i] where (i+k) mod 3 is 1: a[1], a[0], a[2].
  Correlate_VectorLongReal(al.data(), bl.data(), dl.data(), 3, true);
  EXPECT_EQ(dl, (D{2, 1, 3}));
}

TEST(VectorRealTest, ShortToLongWidensInPlace) {
  // Four floats at the front of room for four doubles.
  std::vector<double> store(4, 0.0);
  float values[4] = {1.5f, -2.25f, 3.0e20f, -0.0f};
  std::memcpy(store.data(), values, sizeof values);
  // The floats occupy the first half of the destination's bytes, so the widening must not
  // overwrite a float before it has read it. The -0.0 element must keep its sign.
  ShortToLong_VectorReal(reinterpret_cast<float*>(store.data()), store.data(), 4);
  EXPECT_EQ(store, (D{1.5, -2.25, static_cast<double>(3.0e20f), -0.0}));
  EXPECT_TRUE(std::signbit(store[3]));
  // Narrowing back into the same storage puts the floats at the front again; 3.0e20f survives
  // because a float widens to double exactly.
  LongToShort_VectorReal(store.data(), reinterpret_cast<float*>(store.data()), 4);
  float back[4];
  std::memcpy(back, store.data(), sizeof back);
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[2], 3.0e20f);
}

TEST(VectorRealTest, PowersAndNegation) {
  F x = {2, -3, 0, NAN};
  F d(4);
  // Exponent 0 gives 1 for every element, including 0 and NaN, as std::pow does.
  Power_VectorReal(x.data(), d.data(), 4, 0.0);
  EXPECT_EQ(d, (F{1, 1, 1, 1}));
  // Only the first three elements are used, so the NaN is never read; 2³ = 8 and (-3)³ = -27.
  PowerInt_VectorReal(x.data(), d.data(), 3, 3);
  EXPECT_EQ(d[0], 8.0f);
  EXPECT_EQ(d[1], -27.0f);
  // Exponent -1 gives reciprocals: 1/2 = 0.5, and 1/0 is infinite.
  PowerInt_VectorReal(x.data(), d.data(), 3, -1);
  EXPECT_EQ(d[0], 0.5f);
  EXPECT_TRUE(std::isinf(d[2]));
  // A square root of -3 is NaN.
  Power_VectorReal(x.data(), d.data(), 2, 0.5);
  EXPECT_EQ(d[0], std::sqrt(2.0f));
  EXPECT_TRUE(std::isnan(d[1]));
  // Negating 0 must give -0.0, not +0.0.
  Negate_VectorReal(x.data(), d.data(), 4);
  EXPECT_TRUE(std::signbit(d[2]));
  D l = {std::exp(1.0), 0.0, -1.0}, dl(3);
  // ln(e) is 1 within rounding, ln(0) is -infinity and ln(-1) is NaN.
  ln_VectorLongReal(l.data(), dl.data(), 3);
  EXPECT_DOUBLE_EQ(dl[0], 1.0);
  EXPECT_TRUE(std::isinf(dl[1]) && dl[1] < 0);
  EXPECT_TRUE(std::isnan(dl[2]));
}

TEST(VectorRealTest, ToInt32TruncatesAndHoldsOutOfRangeValues) {
  D x = {2.9, -2.9, 3e9, -3e9, kNaN};
  std::vector<int32_t> d(5);
  // Conversion truncates toward zero, saturates at the int32 limits beyond them, and maps NaN to
  // 0.
  ToInt32_VectorLongReal(x.data(), d.data(), 5);
  EXPECT_EQ(d,
            (std::vector<int32_t>{2, -2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0}));
  std::vector<int32_t> ints = {-7, 16777217};
  F f(2);
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 2^24.
  FromInt32_VectorReal(ints.data(), f.data(), 2);
  EXPECT_EQ(f, (F{-7.0f, 16777216.0f}));
}

TEST(VectorRealTest, HistogramCountsEveryBinAndInvalidAsBelow) {
  D x(1000);
  for (int32_t k = 0; k < 1000; ++k) x[k] = k * 0.25;  // 0 .. 249.75
  x[10] = kNaN;
  D bins(5, -1.0);
  int32_t below = 0, above = 0;
  // Offset 0 and width 50 make five bins of 200 values each; the NaN put at index 10 moves one
  // value from bin 0 to below.
  Histogram_VectorLongReal(x.data(), 1000, 0.0, 50.0, bins.data(), 5, below, above);
  EXPECT_EQ(bins, (D{199, 200, 200, 200, 200}));
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 0);
  F xf = {-4.9f, -5.1f, 100.0f};
  F binsF(2);
  // Quotients v/5: -0.98 is above -1 and truncates into bin 0, -1.02 counts as below, and 20 ≥ 2
  // bins counts as above. The counters are reset by each call, not added to.
  Histogram_VectorReal(xf.data(), 3, 0.0, 5.0, binsF.data(), 2, below, above);
  EXPECT_EQ(binsF, (F{1, 0}));
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 1);
}

TEST(VectorRealTest, ClipSearchAndSort) {
  D x = {-2, 0.5, kNaN, 7};
  D d(4);
  int32_t lows = 0, highs = 0;
  // Below 0 the value becomes -1, and above 5 it becomes 5, each counted. NaN passes through
  // uncounted.
  Clip_VectorLongReal(x.data(), d.data(), 4, 0.0, -1.0, lows, 5.0, 5.0, highs);
  EXPECT_EQ(d[0], -1.0);
  EXPECT_EQ(d[1], 0.5);
  EXPECT_TRUE(std::isnan(d[2]));
  EXPECT_EQ(d[3], 5.0);
  EXPECT_EQ(lows, 1);
  EXPECT_EQ(highs, 1);
  // Index 3 (value 7) is the first within 1..10; -1 means none is.
  EXPECT_EQ(Search_VectorLongReal(x.data(), 4, 1.0, 10.0), 3);
  EXPECT_EQ(Search_VectorLongReal(x.data(), 4, 10.0, 20.0), -1);
  F s = {3, 1, 2, 1};
  // The sort is ascending and keeps duplicates in place.
  InsertSort_VectorReal(s.data(), 4);
  EXPECT_EQ(s, (F{1, 1, 2, 3}));
}

TEST(VectorRealTest, Real32ArrayOperationsRoundInSinglePrecision) {
  // 1 + 2^-24 is not a float: a 32-bit sum loses it, a widened scale keeps
  // the exact double result until the final rounding.
  F a = {1.0f}, b = {5.9604645e-08f}, d(1);
  Add_VectorReal(a.data(), b.data(), d.data(), 1);
  EXPECT_EQ(d[0], 1.0f);
  F x = {16777216.0f};
  Scale_VectorReal(x.data(), d.data(), 1, 1.0, 1.0);
  EXPECT_EQ(d[0], 16777216.0f);
  // 16777216 + 3·1 = 16777219 lies halfway between the floats 16777218 and 16777220, and rounds to
  // the even one.
  ScaleAndAdd_VectorReal(a.data(), x.data(), d.data(), 1, 3.0);
  EXPECT_EQ(d[0], 16777220.0f);
  std::vector<int16_t> s = {3};
  // Each 16-bit integer is added to the float element: 3 + 1 = 4.
  Accumulate_VectorReal(s.data(), a.data(), d.data(), 1);
  EXPECT_EQ(d[0], 4.0f);
}

TEST(VectorRealTest, ElementOperationsOfTheLongRealModule) {
  D a = {1, -2, 4, 0}, b = {2, 4, -8, 0}, d(4);
  Multiply_VectorLongReal(a.data(), b.data(), d.data(), 4);
  EXPECT_EQ(d, (D{2, -8, -32, 0}));
  Divide_VectorLongReal(a.data(), b.data(), d.data(), 3);
  EXPECT_EQ(d[2], -0.5);
  // Each element becomes the constant divided by it: 8/-2 = -4, and 8/0 is infinite.
  Inverse_VectorLongReal(a.data(), d.data(), 4, 8.0);
  EXPECT_EQ(d[1], -4.0);
  EXPECT_TRUE(std::isinf(d[3]));
  Power_VectorLongReal(a.data(), d.data(), 3, -1.0);
  EXPECT_EQ(d[2], 0.25);
  Offset_VectorLongReal(a.data(), d.data(), 4, 0.5);
  EXPECT_EQ(d, (D{1.5, -1.5, 4.5, 0.5}));
  // The result is b + factor·a, so factor 0 returns b and factor -1 returns b - a.
  ScaleAndAdd_VectorLongReal(a.data(), b.data(), d.data(), 4, 0.0);
  EXPECT_EQ(d, b);
  ScaleAndAdd_VectorLongReal(a.data(), b.data(), d.data(), 4, -1.0);
  EXPECT_EQ(d, (D{1, 6, -12, 0}));
  std::vector<int16_t> s = {1, -1, 300, 0};
  // s + a per element: 300 + 4 = 304.
  Accumulate_VectorLongReal(s.data(), a.data(), d.data(), 4);
  EXPECT_EQ(d, (D{2, -3, 304, 0}));
  exp_VectorLongReal(a.data(), d.data(), 1);
  EXPECT_DOUBLE_EQ(d[0], std::exp(1.0));
  sqrt_VectorLongReal(b.data(), d.data(), 3);
  EXPECT_TRUE(std::isnan(d[2]));
  Set_VectorLongReal(d.data(), 4, 7.0);
  EXPECT_EQ(d, D(4, 7.0));
  // The source stride is -1 from a[3] and the destination stride is 1, so a is copied reversed.
  CopySkip_VectorLongReal(a.data() + 3, d.data(), 4, -1, 1);
  EXPECT_EQ(d, (D{0, 4, -2, 1}));
  // 2 - 8 - 32 + 0 = -38.
  EXPECT_EQ(ScalarProduct_VectorLongReal(a.data(), b.data(), 4), -38.0);
}

TEST(VectorRealTest, IntegerConversionsAndBitOperations) {
  std::vector<int16_t> s = {-32768, -1, 0, 32767};
  F f(4);
  Float_VectorInt(s.data(), f.data(), 4);
  EXPECT_EQ(f, (F{-32768, -1, 0, 32767}));
  D d(4);
  LFloat_VectorInt(s.data(), d.data(), 4);
  EXPECT_EQ(d, (D{-32768, -1, 0, 32767}));
  F r = {0.5f, -0.5f, 1.49999988f, NAN};
  std::vector<int16_t> out(4);
  // Rounding takes halves away from zero; the float just below 1.5 gives 1, and NaN gives 0.
  Round_VectorInt(r.data(), out.data(), 4);
  EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 1, 0}));
  std::vector<int16_t> a = {0x0F0F, -1}, b = {0x00FF, 0x1234};
  // And with -1 (all bits set) returns the other operand unchanged; Or with -1 returns -1.
  And_VectorInt(a.data(), b.data(), out.data(), 2);
  EXPECT_EQ(out[0], 0x000F);
  EXPECT_EQ(out[1], 0x1234);
  Or_VectorInt(a.data(), b.data(), out.data(), 2);
  EXPECT_EQ(out[0], 0x0FFF);
  EXPECT_EQ(out[1], -1);
  std::vector<int16_t> c = {5, 6, 7};
  CompressInt_VectorInt(c.data(), out.data(), 3, 1);
  EXPECT_EQ(out[2], 7);
  std::vector<int32_t> i32(2);
  F big = {2.9e9f, -7.5f};
  // 2.9e9 saturates to the int32 maximum, and -7.5 truncates to -7.
  ToInt32_VectorReal(big.data(), i32.data(), 2);
  EXPECT_EQ(i32, (std::vector<int32_t>{std::numeric_limits<int32_t>::max(), -7}));
}

// The kernels run whole vectors (and blocks of them) and then the rest one by
// one; these lengths cover every remainder of the widths in use.
const int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1003, 4100};

// Small whole numbers with invalid values in every position of a vector:
// every sum is exact, whatever the order of the additions.
template <typename T>
std::vector<T> WholeNumbersWithGaps(int32_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-1000, 1000);
  std::vector<T> v(static_cast<size_t>(n));
  const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity()};
  // Indices 3, 8, 13, ... hold NaN, +infinity and -infinity in turn; the rest are whole numbers in
  // -1000..1000, exact in float.
  for (int32_t k = 0; k < n; ++k) v[k] = k % 5 == 3 ? specials[(k / 5) % 3] : static_cast<T>(dist(gen));
  return v;
}

// The expected sum s is accumulated in double. At most 4100 values of size 1000 keep it below
// 2^24, so every kernel must hit it exactly.
template <typename T>
void ExpectSumsSkipInvalid(double (*sum)(const T*, int32_t, bool), double (*mean)(const T*, int32_t, bool)) {
  for (int32_t n : kLengths) {
    const std::vector<T> x = WholeNumbersWithGaps<T>(n, static_cast<uint32_t>(n));
    double s = 0.0;
    int32_t valid = 0;
    for (T v : x) {
      if (std::isfinite(v)) {
        s += v;
        ++valid;
      }
    }
    EXPECT_EQ(sum(x.data(), n, true), s) << n;
    if (valid > 0) {
      EXPECT_EQ(mean(x.data(), n, true), s / valid) << n;
    } else {
      EXPECT_TRUE(std::isnan(mean(x.data(), n, true))) << n;
    }
    // Element 3 is the first NaN.
    if (n > 3) {
      // Element 3 is NaN whenever n > 3, so an unskipped sum must be NaN.
      EXPECT_TRUE(std::isnan(sum(x.data(), n, false))) << n;
    }
    std::vector<T> clean(x);
    // Each invalid value becomes 1, so the unskipped sum must be s plus the number of values
    // replaced.
    for (T& v : clean) v = std::isfinite(v) ? v : T(1);
    EXPECT_EQ(sum(clean.data(), n, false), s + (n - valid)) << n;
    EXPECT_EQ(mean(clean.data(), n, false), (s + (n - valid)) / n) << n;
  }
}

TEST(VectorRealTest, SumsSkipInvalidValuesInEveryPosition) {
  ExpectSumsSkipInvalid<float>(Sum_VectorReal, Mean_VectorReal);
  ExpectSumsSkipInvalid<double>(Sum_VectorLongReal, Mean_VectorLongReal);
}

template <typename T>
void ExpectVarianceOfWholeNumbers(double (*variance)(const T*, int32_t, double&)) {
  for (int32_t n : kLengths) {
    // A length of 1 would divide by n - 1 = 0.
    if (n < 2) continue;
    std::mt19937 gen(static_cast<uint32_t>(n));
    std::uniform_int_distribution<int> dist(-1000, 1000);
    std::vector<T> x(static_cast<size_t>(n));
    double s = 0.0, q = 0.0;
    for (T& v : x) {
      v = static_cast<T>(dist(gen));
      s += v;
      q += static_cast<double>(v) * v;
    }
    double mean = 0.0;
    const double m = s / n;
    // The sample variance, (Σx² - Σx·mean)/(n - 1), and the mean must both match exactly.
    EXPECT_EQ(variance(x.data(), n, mean), (q - s * m) / (n - 1)) << n;
    EXPECT_EQ(mean, m) << n;
  }
}

TEST(VectorRealTest, VarianceOverEveryRemainder) {
  ExpectVarianceOfWholeNumbers<float>(Variance_VectorReal);
  ExpectVarianceOfWholeNumbers<double>(Variance_VectorLongReal);
}

template <typename T>
void ExpectLimitsAsScan(void (*limits)(const T*, int32_t, double&, double&, int32_t&, int32_t&, bool),
                        const std::vector<T>& x, const char* what) {
  for (bool zeros : {false, true}) {
    // Start values of 0.5 and -1 show whether the kernel writes every output, even when no element
    // is counted.
    double lo = 0.5, hi = 0.5;
    int32_t loI = -1, hiI = -1;
    limits(x.data(), static_cast<int32_t>(x.size()), lo, hi, loI, hiI, zeros);
    // The literal scan: the first counted element sets both, then strict comparisons.
    double rlo = x[0], rhi = x[0];
    int32_t rloI = 0, rhiI = 0;
    bool first = true;
    for (size_t k = 0; k < x.size(); ++k) {
      const T v = x[k];
      // Invalid values are never counted, and zeros are counted only when the flag is set.
      if (!std::isfinite(v) || (!zeros && v == T(0))) continue;
      const int32_t i = static_cast<int32_t>(k);
      if (first) {
        rlo = rhi = v;
        rloI = rhiI = i;
        first = false;
      } else if (v < rlo) {
        rlo = v;
        rloI = i;
      } else if (v > rhi) {
        rhi = v;
        rhiI = i;
      }
    }
    // memcmp compares the bits, so -0.0 and +0.0 differ here; two NaNs match by isnan instead.
    EXPECT_EQ(std::memcmp(&lo, &rlo, sizeof lo) == 0 || (std::isnan(lo) && std::isnan(rlo)), true)
        << what << " zeros " << zeros << ": min " << lo << " expected " << rlo;
    EXPECT_EQ(std::memcmp(&hi, &rhi, sizeof hi) == 0 || (std::isnan(hi) && std::isnan(rhi)), true)
        << what << " zeros " << zeros << ": max " << hi << " expected " << rhi;
    EXPECT_EQ(loI, rloI) << what << " zeros " << zeros;
    EXPECT_EQ(hiI, rhiI) << what << " zeros " << zeros;
  }
}

template <typename T>
void ExpectLimitsOverBlocks(void (*limits)(const T*, int32_t, double&, double&, int32_t&, int32_t&, bool)) {
  for (int32_t n : kLengths) {
    ExpectLimitsAsScan(limits, WholeNumbersWithGaps<T>(n, static_cast<uint32_t>(n) + 9), "gaps");
  }
  const T inf = std::numeric_limits<T>::infinity();
  std::vector<T> x(5000);
  // The pattern k % 201 - 100 repeats values, so ties occur throughout the 5000 elements.
  for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<T>(static_cast<int32_t>(k % 201) - 100);
  // The first -500 (index 4500) and the first 500 (index 2047) must win their ties; the infinities
  // and NaN at indices 10 to 12 are never counted.
  x[4500] = x[4700] = T(-500);
  x[2047] = x[2048] = x[3000] = T(500);
  x[10] = -inf;
  x[11] = inf;
  x[12] = std::numeric_limits<T>::quiet_NaN();
  ExpectLimitsAsScan(limits, x, "ties across blocks");
  // A zero keeps the sign of its first occurrence.
  std::vector<T> z(40, T(3));
  z[5] = T(-0.0);
  z[30] = T(0.0);
  // The zeros equal each other under < and >, so the first one found is the min at index 5, and
  // memcmp checks its sign.
  ExpectLimitsAsScan(limits, z, "negative zero first");
  z[5] = T(0.0);
  z[30] = T(-0.0);
  ExpectLimitsAsScan(limits, z, "positive zero first");
  std::vector<T> none(4100, T(0));
  none[7] = inf;
  // Without zeros only the infinity is left, and it is invalid, so nothing is counted; with zeros,
  // 0 at index 0 is both min and max.
  ExpectLimitsAsScan(limits, none, "nothing counted without zeros");
  // Without zeros, -2 is then the only counted element, so it is both min and max at index 4099.
  none[4099] = T(-2);
  ExpectLimitsAsScan(limits, none, "one counted element in the last block");
}

TEST(VectorRealTest, LimitsOverBlocksKeepTheFirstOccurrence) {
  ExpectLimitsOverBlocks<float>(Limits_VectorReal);
  ExpectLimitsOverBlocks<double>(Limits_VectorLongReal);
}

template <typename T>
void ExpectCompressOfWholeNumbers(void (*compress)(const T*, T*, int32_t, int32_t, double, double),
                                  void (*compressAndAdd)(const T*, T*, int32_t, int32_t, double, double)) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> dist(-1000, 1000);
  for (int32_t n : {2, 3, 4, 5, 10, 16, 17, 20, 37, 64}) {
    const int32_t groups = 30;
    std::vector<T> x(static_cast<size_t>(n * groups));
    for (T& v : x) v = static_cast<T>(dist(gen));
    std::vector<T> d(groups, T(-1)), a(groups, T(0.5));
    compress(x.data(), d.data(), n * groups, n, 1.5, -2.0);
    compressAndAdd(x.data(), a.data(), n * groups, n, 1.5, -2.0);
    // Each group must give exactly static_cast<T>((1.5/n)·sum - 2.0), computed in double; the 0.5
    // already in a is added first.
    const double f = 1.5 / n;
    for (int32_t g = 0; g < groups; ++g) {
      double s = 0.0;
      for (int32_t k = 0; k < n; ++k) s += x[static_cast<size_t>(g * n + k)];
      ASSERT_EQ(d[g], static_cast<T>(f * s + -2.0)) << "n " << n << " g " << g;
      ASSERT_EQ(a[g], static_cast<T>(0.5 + f * s + -2.0)) << "n " << n << " g " << g;
    }
  }
}

TEST(VectorRealTest, CompressOverEveryGroupSize) {
  ExpectCompressOfWholeNumbers<float>(Compress_VectorReal, CompressAndAdd_VectorReal);
  ExpectCompressOfWholeNumbers<double>(Compress_VectorLongReal, CompressAndAdd_VectorLongReal);
}

template <typename T, typename B>
void ExpectHistogramAsScan(void (*histogram)(const T*, int32_t, double, double, B*, int32_t, int32_t&, int32_t&)) {
  for (int32_t n : kLengths) {
    std::vector<T> x = WholeNumbersWithGaps<T>(n, static_cast<uint32_t>(n) + 40);
    // Quotients of exactly -1, just above -1, exactly nBins and inside.
    for (int32_t k = 0; k + 4 < n; k += 9) {
      x[k] = T(-20.5);
      x[k + 1] = T(-20.25);
    }
    for (int32_t nBins : {1, 100, 600}) {
      for (double width : {0.5, 3.0}) {
        const double offset = 20.0;
        // This element's quotient is exactly nBins, so it must count as above.
        if (n > 2) x[static_cast<size_t>(n - 2)] = static_cast<T>(nBins * width - offset);
        // Bins start at -1 so that any bin the kernel does not overwrite shows up.
        std::vector<B> bins(static_cast<size_t>(nBins), B(-1));
        int32_t below = -1, above = -1;
        histogram(x.data(), n, offset, width, bins.data(), nBins, below, above);
        std::vector<B> expected(static_cast<size_t>(nBins), B(0));
        int32_t lows = 0, highs = 0;
        for (T v : x) {
          const double q = (static_cast<double>(v) + offset) / width;
          // Quotients of -1 or less count as below; those in (-1, 0) truncate into bin 0.
          if (!std::isfinite(v) || !(q > -1.0)) {
            ++lows;
          } else if (q >= nBins) {
            ++highs;
          } else {
            expected[static_cast<size_t>(q)] += B(1);
          }
        }
        ASSERT_EQ(bins, expected) << "n " << n << " bins " << nBins << " width " << width;
        ASSERT_EQ(below, lows) << "n " << n << " bins " << nBins << " width " << width;
        ASSERT_EQ(above, highs) << "n " << n << " bins " << nBins << " width " << width;
      }
    }
  }
}

TEST(VectorRealTest, HistogramOverEveryRemainderAndBinCount) {
  ExpectHistogramAsScan<float, float>(Histogram_VectorReal);
  ExpectHistogramAsScan<double, double>(Histogram_VectorLongReal);
}

// Elements on and one or two units in the last place either side of every
// bin edge, for widths whose reciprocal is inexact: there the product by the
// reciprocal can truncate to another bin than the quotient (0.3 / 0.1 lies
// below 3, 0.3 · 10 is 3), and the kernel must give the quotient's bin.
template <typename T, typename B>
void ExpectEdgesAsScan(void (*histogram)(const T*, int32_t, double, double, B*, int32_t, int32_t&, int32_t&)) {
  for (const double width : {0.1, 0.02, 1.0 / 3.0, 0.7, 3.0, 1e-3}) {
    for (const double offset : {0.0, 20.0, -0.35, 1e3}) {
      for (const int32_t nBins : {1, 7, 100, 126, 127}) {
        std::vector<T> x(4103);
        for (size_t i = 0; i < x.size(); ++i) {
          // The edge index runs from -2 to nBins + 1, so values fall beyond both ends as well as
          // on every interior edge.
          const int32_t edge = static_cast<int32_t>(i % static_cast<size_t>(nBins + 4)) - 2;
          T v = static_cast<T>(edge * width - offset);
          // A step of -2..2, taken from i, moves v that many units in the last place from the
          // edge, one nextafter per unit.
          for (int32_t step = static_cast<int32_t>(i / 7 % 5) - 2; step != 0; step += step > 0 ? -1 : 1) {
            v = std::nextafter(v, step > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity());
          }
          // A few NaN and -infinity elements are mixed in; both must count as below.
          x[i] = i % 61 == 5 ? std::numeric_limits<T>::quiet_NaN()
                             : (i % 67 == 3 ? -std::numeric_limits<T>::infinity() : v);
        }
        std::vector<B> bins(static_cast<size_t>(nBins), B(-1)), expected(static_cast<size_t>(nBins), B(0));
        int32_t below = -1, above = -1, lows = 0, highs = 0;
        histogram(x.data(), static_cast<int32_t>(x.size()), offset, width, bins.data(), nBins, below, above);
        for (T v : x) {
          const double q = (static_cast<double>(v) + offset) / width;
          if (!std::isfinite(v) || !(q > -1.0)) {
            ++lows;
          } else if (q >= nBins) {
            ++highs;
          } else {
            expected[static_cast<size_t>(q)] += B(1);
          }
        }
        const std::string where =
            "width " + std::to_string(width) + " offset " + std::to_string(offset) + " bins " + std::to_string(nBins);
        ASSERT_EQ(bins, expected) << where;
        ASSERT_EQ(below, lows) << where;
        ASSERT_EQ(above, highs) << where;
      }
    }
  }
}

TEST(VectorRealTest, HistogramOfElementsAtTheBinEdgesMatchesTheQuotients) {
  ExpectEdgesAsScan<float, float>(Histogram_VectorReal);
  ExpectEdgesAsScan<double, double>(Histogram_VectorLongReal);
}

// Counts far beyond 65535 in one bin, and invalid elements (below) beside
// elements above, for the 16-bit counters pairs of elements are counted in.
template <typename T, typename B>
void ExpectCountsBeyondSixteenBits(void (*histogram)(const T*, int32_t, double, double, B*, int32_t, int32_t&,
                                                     int32_t&)) {
  const int32_t n = 300001;
  std::vector<T> same(static_cast<size_t>(n), T(2.5));
  std::vector<B> bins(100, B(-1));
  int32_t below = -1, above = -1;
  // All 300001 values of 2.5 fall into bin 2.
  histogram(same.data(), n, 0.0, 1.0, bins.data(), 100, below, above);
  std::vector<B> expected(100, B(0));
  expected[2] = B(n);
  EXPECT_EQ(bins, expected);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 0);
  std::vector<T> mixed(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) mixed[k] = k % 2 != 0 ? std::numeric_limits<T>::quiet_NaN() : T(1e6);
  // The zeroed bins show that the counts from the previous call are replaced, not added to.
  histogram(mixed.data(), n, 0.0, 1.0, bins.data(), 100, below, above);
  EXPECT_EQ(bins, std::vector<B>(100, B(0)));
  // Odd indices hold NaN (150000 below) and even ones hold 1e6, far beyond 100 bins (150001
  // above).
  EXPECT_EQ(below, n / 2);
  EXPECT_EQ(above, n - n / 2);
  // Runs of eight put two bins into the two slots of one pair.
  std::vector<T> runs(static_cast<size_t>(n));
  std::vector<B> expectedRuns(100, B(0));
  for (int32_t k = 0; k < n; ++k) {
    // Blocks of eight elements alternate between bins 2 and 7.
    const int32_t bin = (k / 8) % 2 != 0 ? 7 : 2;
    runs[k] = T(bin + 0.5);
    expectedRuns[bin] += B(1);
  }
  histogram(runs.data(), n, 0.0, 1.0, bins.data(), 100, below, above);
  EXPECT_EQ(bins, expectedRuns);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 0);
}

TEST(VectorRealTest, HistogramCountsBeyondSixteenBitsInOneBin) {
  ExpectCountsBeyondSixteenBits<float, float>(Histogram_VectorReal);
  ExpectCountsBeyondSixteenBits<double, double>(Histogram_VectorLongReal);
}

// A mean formed from a sum, (b − shift)·factor, alone and subtracted from
// another array in the same pass, gives the bits of the two separate loops it
// replaces; invalid values pass through as they would there.
TEST(VectorRealTest, MeanFormedAndSubtractedInOnePassGivesTheBitsOfTwoPasses) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> dist(-3e4f, 3e4f);
  // Each pair is a shift and a factor; the inexact factor 1/3 and the fractional shifts make the
  // rounding matter.
  const std::pair<double, double> shifts[] = {{0.0, 0.25}, {123.456789, 1.0 / 3.0}, {-8.5e-3, -4.0}};
  for (const int32_t n : kLengths) {
    F sum(static_cast<size_t>(n)), main(static_cast<size_t>(n));
    for (float& v : sum) v = dist(gen);
    for (float& v : main) v = dist(gen);
    // A NaN in the sum and an infinity in the other array check that invalid values flow through
    // as the two loops would pass them.
    if (n > 5) {
      sum[3] = std::numeric_limits<float>::quiet_NaN();
      main[5] = std::numeric_limits<float>::infinity();
    }
    for (const auto& [shift, factor] : shifts) {
      F mean(static_cast<size_t>(n)), expectMean(sum), expectMain(main);
      // The expected mean is (v - shift)·factor in double, rounded once to float; the subtraction
      // is then done in float.
      for (float& v : expectMean) v = static_cast<float>((v - shift) * factor);
      for (size_t k = 0; k < expectMain.size(); ++k) expectMain[k] -= expectMean[k];
      ShiftAndScale_VectorReal(sum.data(), mean.data(), n, shift, factor);
      F fused(sum), subtracted(main);
      // The first array is overwritten in place with the mean while the second has that mean
      // subtracted from it.
      ShiftScaleAndSubtract_VectorReal(fused.data(), subtracted.data(), n, shift, factor);
      for (const F* got : {&mean, &fused}) {
        // Both means must match the bits, including those of the NaN that comes from sum[3].
        ASSERT_EQ(std::memcmp(got->data(), expectMean.data(), sizeof(float) * n), 0) << n << " shift " << shift;
      }
      for (int32_t k = 0; k < n; ++k) {
        // A NaN result is checked with isnan alone, since its bits may differ.
        if (std::isnan(expectMain[k])) {
          ASSERT_TRUE(std::isnan(subtracted[k])) << n << " k " << k;
        } else {
          ASSERT_EQ(subtracted[k], expectMain[k]) << n << " k " << k << " shift " << shift;
        }
      }
    }
  }
}

}  // namespace
