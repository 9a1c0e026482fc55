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
#include <vector>

namespace {

using F = std::vector<float>;
using D = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(VectorRealTest, CompressNeedsWholeGroups) {
  F x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  F d(4, -1.0f);
  Compress_VectorReal(x.data(), d.data(), 10, 3, 1.0, 0.0);
  EXPECT_EQ(d, (F{-1, -1, -1, -1}));
  Compress_VectorReal(x.data(), d.data(), 9, 3, 2.0, 1.0);
  EXPECT_EQ(d, (F{5, 11, 17, -1}));
  D xl = {1, 2, 3, 4};
  D dl = {10, 20};
  CompressAndAdd_VectorLongReal(xl.data(), dl.data(), 4, 2, 1.0, 0.5);
  EXPECT_EQ(dl, (D{12.0, 24.0}));
}

TEST(VectorRealTest, MeanSkipsInvalidValuesOnRequest) {
  F nan2 = {NAN, NAN};
  EXPECT_TRUE(std::isnan(Mean_VectorReal(nan2.data(), 2, true)));
  EXPECT_TRUE(std::isnan(Mean_VectorReal(nan2.data(), 2, false)));
  EXPECT_EQ(Mean_VectorReal(nan2.data(), 0, true), 0.0);
  D mixed = {1.0, kNaN, 3.0, INFINITY};
  EXPECT_EQ(Mean_VectorLongReal(mixed.data(), 4, true), 2.0);
  EXPECT_EQ(Sum_VectorLongReal(mixed.data(), 4, true), 4.0);
  EXPECT_TRUE(std::isnan(Sum_VectorLongReal(mixed.data(), 4, false)));
}

TEST(VectorRealTest, VarianceMatchesNumpy) {
  std::mt19937 gen(7);
  std::normal_distribution<double> dist(3.0, 2.0);
  D x(200);
  for (double& v : x) v = dist(gen);
  std::vector<double> ref = RunReference("var", x);
  ASSERT_EQ(ref.size(), 2u);
  double mean = 0.0;
  double var = Variance_VectorLongReal(x.data(), 200, mean);
  EXPECT_NEAR(var, ref[0], 1e-12 * ref[0]);
  EXPECT_NEAR(mean, ref[1], 1e-13);
  F xf(x.begin(), x.end());
  double meanF = 0.0;
  EXPECT_NEAR(Variance_VectorReal(xf.data(), 200, meanF), ref[0], 1e-5 * ref[0]);
}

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

TEST(VectorRealTest, CorrelateLinearAndCircular) {
  F a = {1, 2, 3}, b = {1, 1, 1}, d(3);
  Correlate_VectorReal(a.data(), b.data(), d.data(), 3, false);
  EXPECT_EQ(d, (F{6, 3, 1}));
  Correlate_VectorReal(a.data(), b.data(), d.data(), 3, true);
  EXPECT_EQ(d, (F{6, 6, 6}));
  D al = {1, 2, 3}, bl = {0, 1, 0}, dl(3);
  Correlate_VectorLongReal(al.data(), bl.data(), dl.data(), 3, true);
  EXPECT_EQ(dl, (D{2, 1, 3}));
}

TEST(VectorRealTest, ShortToLongWidensInPlace) {
  // Four floats at the front of room for four doubles.
  std::vector<double> store(4, 0.0);
  float values[4] = {1.5f, -2.25f, 3.0e20f, -0.0f};
  std::memcpy(store.data(), values, sizeof values);
  ShortToLong_VectorReal(reinterpret_cast<float*>(store.data()), store.data(), 4);
  EXPECT_EQ(store, (D{1.5, -2.25, static_cast<double>(3.0e20f), -0.0}));
  EXPECT_TRUE(std::signbit(store[3]));
  LongToShort_VectorReal(store.data(), reinterpret_cast<float*>(store.data()), 4);
  float back[4];
  std::memcpy(back, store.data(), sizeof back);
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[2], 3.0e20f);
}

TEST(VectorRealTest, PowersAndNegation) {
  F x = {2, -3, 0, NAN};
  F d(4);
  Power_VectorReal(x.data(), d.data(), 4, 0.0);
  EXPECT_EQ(d, (F{1, 1, 1, 1}));
  PowerInt_VectorReal(x.data(), d.data(), 3, 3);
  EXPECT_EQ(d[0], 8.0f);
  EXPECT_EQ(d[1], -27.0f);
  PowerInt_VectorReal(x.data(), d.data(), 3, -1);
  EXPECT_EQ(d[0], 0.5f);
  EXPECT_TRUE(std::isinf(d[2]));
  Power_VectorReal(x.data(), d.data(), 2, 0.5);
  EXPECT_EQ(d[0], std::sqrt(2.0f));
  EXPECT_TRUE(std::isnan(d[1]));
  Negate_VectorReal(x.data(), d.data(), 4);
  EXPECT_TRUE(std::signbit(d[2]));
  D l = {std::exp(1.0), 0.0, -1.0}, dl(3);
  ln_VectorLongReal(l.data(), dl.data(), 3);
  EXPECT_DOUBLE_EQ(dl[0], 1.0);
  EXPECT_TRUE(std::isinf(dl[1]) && dl[1] < 0);
  EXPECT_TRUE(std::isnan(dl[2]));
}

TEST(VectorRealTest, ToInt32TruncatesAndHoldsOutOfRangeValues) {
  D x = {2.9, -2.9, 3e9, -3e9, kNaN};
  std::vector<int32_t> d(5);
  ToInt32_VectorLongReal(x.data(), d.data(), 5);
  EXPECT_EQ(d,
            (std::vector<int32_t>{2, -2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0}));
  std::vector<int32_t> ints = {-7, 16777217};
  F f(2);
  FromInt32_VectorReal(ints.data(), f.data(), 2);
  EXPECT_EQ(f, (F{-7.0f, 16777216.0f}));
}

TEST(VectorRealTest, HistogramCountsEveryBinAndInvalidAsBelow) {
  D x(1000);
  for (int32_t k = 0; k < 1000; ++k) x[k] = k * 0.25;  // 0 .. 249.75
  x[10] = kNaN;
  D bins(5, -1.0);
  int32_t below = 0, above = 0;
  Histogram_VectorLongReal(x.data(), 1000, 0.0, 50.0, bins.data(), 5, below, above);
  EXPECT_EQ(bins, (D{199, 200, 200, 200, 200}));
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 0);
  F xf = {-4.9f, -5.1f, 100.0f};
  F binsF(2);
  Histogram_VectorReal(xf.data(), 3, 0.0, 5.0, binsF.data(), 2, below, above);
  EXPECT_EQ(binsF, (F{1, 0}));
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 1);
}

TEST(VectorRealTest, ClipSearchAndSort) {
  D x = {-2, 0.5, kNaN, 7};
  D d(4);
  int32_t lows = 0, highs = 0;
  Clip_VectorLongReal(x.data(), d.data(), 4, 0.0, -1.0, lows, 5.0, 5.0, highs);
  EXPECT_EQ(d[0], -1.0);
  EXPECT_EQ(d[1], 0.5);
  EXPECT_TRUE(std::isnan(d[2]));
  EXPECT_EQ(d[3], 5.0);
  EXPECT_EQ(lows, 1);
  EXPECT_EQ(highs, 1);
  EXPECT_EQ(Search_VectorLongReal(x.data(), 4, 1.0, 10.0), 3);
  EXPECT_EQ(Search_VectorLongReal(x.data(), 4, 10.0, 20.0), -1);
  F s = {3, 1, 2, 1};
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
  ScaleAndAdd_VectorReal(a.data(), x.data(), d.data(), 1, 3.0);
  EXPECT_EQ(d[0], 16777220.0f);
  std::vector<int16_t> s = {3};
  Accumulate_VectorReal(s.data(), a.data(), d.data(), 1);
  EXPECT_EQ(d[0], 4.0f);
}

TEST(VectorRealTest, ElementOperationsOfTheLongRealModule) {
  D a = {1, -2, 4, 0}, b = {2, 4, -8, 0}, d(4);
  Multiply_VectorLongReal(a.data(), b.data(), d.data(), 4);
  EXPECT_EQ(d, (D{2, -8, -32, 0}));
  Divide_VectorLongReal(a.data(), b.data(), d.data(), 3);
  EXPECT_EQ(d[2], -0.5);
  Inverse_VectorLongReal(a.data(), d.data(), 4, 8.0);
  EXPECT_EQ(d[1], -4.0);
  EXPECT_TRUE(std::isinf(d[3]));
  Power_VectorLongReal(a.data(), d.data(), 3, -1.0);
  EXPECT_EQ(d[2], 0.25);
  Offset_VectorLongReal(a.data(), d.data(), 4, 0.5);
  EXPECT_EQ(d, (D{1.5, -1.5, 4.5, 0.5}));
  ScaleAndAdd_VectorLongReal(a.data(), b.data(), d.data(), 4, 0.0);
  EXPECT_EQ(d, b);
  ScaleAndAdd_VectorLongReal(a.data(), b.data(), d.data(), 4, -1.0);
  EXPECT_EQ(d, (D{1, 6, -12, 0}));
  std::vector<int16_t> s = {1, -1, 300, 0};
  Accumulate_VectorLongReal(s.data(), a.data(), d.data(), 4);
  EXPECT_EQ(d, (D{2, -3, 304, 0}));
  exp_VectorLongReal(a.data(), d.data(), 1);
  EXPECT_DOUBLE_EQ(d[0], std::exp(1.0));
  sqrt_VectorLongReal(b.data(), d.data(), 3);
  EXPECT_TRUE(std::isnan(d[2]));
  Set_VectorLongReal(d.data(), 4, 7.0);
  EXPECT_EQ(d, D(4, 7.0));
  CopySkip_VectorLongReal(a.data() + 3, d.data(), 4, -1, 1);
  EXPECT_EQ(d, (D{0, 4, -2, 1}));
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
  Round_VectorInt(r.data(), out.data(), 4);
  EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 1, 0}));
  std::vector<int16_t> a = {0x0F0F, -1}, b = {0x00FF, 0x1234};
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
  ToInt32_VectorReal(big.data(), i32.data(), 2);
  EXPECT_EQ(i32, (std::vector<int32_t>{std::numeric_limits<int32_t>::max(), -7}));
}

}  // namespace
