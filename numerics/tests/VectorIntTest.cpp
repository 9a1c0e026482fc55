#include "numerics/VectorInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using V = std::vector<int16_t>;

TEST(VectorIntTest, NullOrEmptyInputsDoNothing) {
  V dest = {7, 7};
  Set_VectorInt(nullptr, 2, 1);
  Copy_VectorInt(nullptr, dest.data(), 2);
  Add_VectorInt(dest.data(), nullptr, dest.data(), 2);
  Scale_VectorInt(dest.data(), dest.data(), 0, 2.0, 1.0, true);
  Offset_VectorInt(dest.data(), dest.data(), -3, 5, false);
  EXPECT_EQ(dest, (V{7, 7}));
  EXPECT_EQ(Sum_VectorInt(nullptr, 5), 0.0);
  EXPECT_EQ(Mean_VectorInt(dest.data(), 0), 0.0);
  EXPECT_EQ(ScalarProduct_VectorInt(dest.data(), dest.data(), -1), 0.0);
}

TEST(VectorIntTest, ScaleAndRoundSaturatesOrWrapsAndRoundsHalvesAwayFromZero) {
  struct Case {
    float x;
    bool saturate;
    int16_t expected;
  };
  const Case cases[] = {
      {40000.0f, true, 32767},
      {-40000.0f, true, -32768},
      {2.5f, true, 3},
      {-2.5f, true, -3},
      {40000.0f, false, -25536},
      {2.5f, false, 3},
      {-2.5f, false, -3},
      {32767.4f, true, 32767},
      {std::numeric_limits<float>::quiet_NaN(), true, 0},
      {std::numeric_limits<float>::infinity(), true, 0},
      {std::numeric_limits<float>::infinity(), false, 0},
      {1e30f, false, -1},
      {0.49999997f, false, 0},
  };
  for (const Case& c : cases) {
    int16_t out = 99;
    ScaleAndRound_VectorInt(&c.x, &out, 1, 1.0, 0.0, c.saturate);
    EXPECT_EQ(out, c.expected) << c.x << " saturate " << c.saturate;
  }
  // Factor 0 gives the rounded offset for every element, unsaturated.
  float xs[2] = {1.0f, 2.0f};
  int16_t out[2];
  ScaleAndRound_VectorInt(xs, out, 2, 0.0, 40000.4, true);
  EXPECT_EQ(out[0], -25536);
  EXPECT_EQ(out[1], -25536);
}

TEST(VectorIntTest, ScaleFollowsItsPathRules) {
  struct Case {
    int16_t x;
    double factor, offset;
    bool saturate;
    int16_t expected;
  };
  const Case cases[] = {
      {-3, 0.5, 0.0, true, -1},  // truncation, not rounding
      {5, 0.0, 2.5, false, 3},   // factor 0: the rounded offset
      {32000, 1.0, 1000.0, false, -32536},
      {32000, 1.0, 1000.0, true, 32767},
      {-32768, -1.0, 0.0, false, -32768},  // o - x wraps
      {10, -1.0, 3.0, false, -7},
      {7, 2.0, 0.3, false, 14},  // offset rounds to 0 and is left out
      {7, 2.0, 0.6, false, 14},  // 14.6 truncated
      {20000, 2.0, 0.0, false, -25536},
      {20000, 2.0, 0.0, true, 32767},
      {-20000, 2.0, 0.0, true, -32768},
  };
  for (const Case& c : cases) {
    int16_t out = 99;
    Scale_VectorInt(&c.x, &out, 1, c.factor, c.offset, c.saturate);
    EXPECT_EQ(out, c.expected) << c.x << " * " << c.factor << " + " << c.offset;
  }
}

TEST(VectorIntTest, FloatAndScaleTreatsFullScaleAsFullScale) {
  struct Case {
    int16_t x, offset;
    float expected;
  };
  const Case cases[] = {{32667, 100, 65534.0f},    {32666, 100, 65532.0f},  {-32767, 100, -65534.0f},
                        {-32667, -100, -65534.0f}, {32767, -100, 65534.0f}, {0, -100, -200.0f}};
  for (const Case& c : cases) {
    float out = 0.0f;
    FloatAndScale_VectorInt(&c.x, &out, 1, 2.0, c.offset);
    EXPECT_EQ(out, c.expected) << c.x << " offset " << c.offset;
  }
  int16_t x = 5;
  float out = 1.0f;
  FloatAndScale_VectorInt(&x, &out, 1, -1.0, 3);
  EXPECT_EQ(out, -8.0f);
  FloatAndScale_VectorInt(&x, &out, 1, 0.0, 3);
  EXPECT_EQ(out, 0.0f);
}

TEST(VectorIntTest, OffsetNegateAddWrapOrSaturate) {
  int16_t x = 32000;
  int16_t out = 0;
  Offset_VectorInt(&x, &out, 1, 1000, true);
  EXPECT_EQ(out, 32767);
  Offset_VectorInt(&x, &out, 1, 1000, false);
  EXPECT_EQ(out, -32536);
  int16_t m = -32768;
  Negate_VectorInt(&m, &out, 1);
  EXPECT_EQ(out, -32768);
  V a = {30000, -5, 4}, b = {10000, 7, -9}, d(3);
  Add_VectorInt(a.data(), b.data(), d.data(), 3);
  EXPECT_EQ(d, (V{-25536, 2, -5}));
  Subtract_VectorInt(a.data(), b.data(), d.data(), 3);
  EXPECT_EQ(d, (V{20000, -12, 13}));
  ScaleAndAdd_VectorInt(a.data(), b.data(), d.data(), 3, 0.5);
  EXPECT_EQ(d, (V{25000, 5, -7}));
}

TEST(VectorIntTest, DestinationMayBeTheSource) {
  V a = {1, 2, 3, 4};
  Scale_VectorInt(a.data(), a.data(), 4, 3.0, 0.0, false);
  EXPECT_EQ(a, (V{3, 6, 9, 12}));
  Add_VectorInt(a.data(), a.data(), a.data(), 4);
  EXPECT_EQ(a, (V{6, 12, 18, 24}));
}

TEST(VectorIntTest, ShiftsMultipliesAndDivides) {
  struct ShiftCase {
    int16_t x;
    int32_t shift;
    int16_t expected;
  };
  const ShiftCase shifts[] = {{-2, -1, 32767}, {1, 16, 0}, {1, 15, -32768}, {-1, -15, 1}, {5, 0, 5}, {3, 40, 0}};
  for (const ShiftCase& c : shifts) {
    int16_t out = 99;
    Shift_VectorInt(&c.x, &out, 1, c.shift);
    EXPECT_EQ(out, c.expected) << c.x << " shift " << c.shift;
  }
  int16_t a = -300, b = 200, out = 0;
  Multiply_VectorInt(&a, &b, &out, 1, 0);
  EXPECT_EQ(out, static_cast<int16_t>(-60000 & 0xFFFF));
  Multiply_VectorInt(&a, &b, &out, 1, 4);
  EXPECT_EQ(out, -3750);  // -60000 / 16 rounded toward minus infinity
  Multiply_VectorInt(&a, &b, &out, 1, 3);
  EXPECT_EQ(out, -7500);
  int16_t n = 7, d = 2;
  Divide_VectorInt(&n, &d, &out, 1, 0);
  EXPECT_EQ(out, 3);
  Divide_VectorInt(&n, &d, &out, 1, 4);
  EXPECT_EQ(out, 56);  // (7 << 4) / 2
  int16_t neg = -7;
  Divide_VectorInt(&neg, &d, &out, 1, 0);
  EXPECT_EQ(out, -3);
}

TEST(VectorIntTest, DivisionByZeroGivesDefinedValues) {
  V a = {5, -5, 0}, zero = {0, 0, 0}, d(3, 99);
  Divide_VectorInt(a.data(), zero.data(), d.data(), 3, 0);
  EXPECT_EQ(d, (V{32767, -32768, 0}));
  Divide_VectorInt(a.data(), zero.data(), d.data(), 3, 3);
  EXPECT_EQ(d, (V{32767, -32768, 0}));
  // The most negative numerator over -1 no longer traps.
  int16_t m = -32768, minus1 = -1, out = 0;
  Divide_VectorInt(&m, &minus1, &out, 1, 16);
  EXPECT_EQ(out, 0);
}

TEST(VectorIntTest, DivArray32FinishesAnAverage) {
  std::vector<int32_t> acc = {0, 0, 0};
  V s1 = {10, -20, 30000}, s2 = {20, -40, 30000}, d(3);
  AccumArray32_VectorInt(s1.data(), acc.data(), acc.data(), 3);
  AccumArray32_VectorInt(s2.data(), acc.data(), acc.data(), 3);
  EXPECT_EQ(acc, (std::vector<int32_t>{30, -60, 60000}));
  DivArray32_VectorInt(acc.data(), d.data(), 3, 2);
  EXPECT_EQ(d, (V{15, -30, 30000}));
  DivArray32_VectorInt(acc.data(), d.data(), 3, -3);
  EXPECT_EQ(d, (V{-10, 20, -20000}));
  DivArray32_VectorInt(acc.data(), d.data(), 3, 0);
  EXPECT_EQ(d, (V{32767, 32767, 32767}));
  DivArray32_VectorInt(acc.data(), d.data(), 3, 40000);
  EXPECT_EQ(d, (V{0, 0, 0}));
  std::vector<int32_t> big = {std::numeric_limits<int32_t>::min()};
  DivArray32_VectorInt(big.data(), d.data(), 1, -1);
  EXPECT_EQ(d[0], 0);
}

TEST(VectorIntTest, CompressIgnoresThePartialGroup) {
  V x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<float> d(4, -1.0f);
  Compress_VectorInt(x.data(), d.data(), 10, 3, 1.0, 0.5);
  EXPECT_EQ(d, (std::vector<float>{2.5f, 5.5f, 8.5f, -1.0f}));
  CompressAndAdd_VectorInt(x.data(), d.data(), 10, 3, 3.0, 1.0);
  EXPECT_EQ(d, (std::vector<float>{9.5f, 21.5f, 33.5f, -1.0f}));
  V di(4, -1);
  CompressInt_VectorInt(x.data(), di.data(), 10, 4);
  EXPECT_EQ(di, (V{2, 6, -1, -1}));
}

TEST(VectorIntTest, SumsMeansAndVarianceAreExact) {
  V big(100000, 32767);
  EXPECT_EQ(Sum_VectorInt(big.data(), 100000), 3276700000.0);
  EXPECT_EQ(Mean_VectorInt(big.data(), 100000), 32767.0);
  V x = {1, 2, 3};
  double mean = -1.0;
  EXPECT_EQ(Variance_VectorInt(x.data(), 3, mean), 1.0);
  EXPECT_EQ(mean, 2.0);
  mean = -1.0;
  EXPECT_EQ(Variance_VectorInt(x.data(), 1, mean), 0.0);
  EXPECT_EQ(mean, -1.0);
  V y = {-32768, -32768};
  EXPECT_EQ(ScalarProduct_VectorInt(y.data(), y.data(), 2), 2147483648.0);
}

TEST(VectorIntTest, LimitsCountZerosOnRequestAndKeepFirstExtremes) {
  V x = {0, 5, 7, 5, 0};
  int32_t lo = 0, hi = 0, loI = -1, hiI = -1;
  Limits_VectorInt(x.data(), 5, lo, hi, loI, hiI, false);
  EXPECT_EQ((std::vector<int32_t>{lo, loI, hi, hiI}), (std::vector<int32_t>{5, 1, 7, 2}));
  Limits_VectorInt(x.data(), 5, lo, hi, loI, hiI, true);
  EXPECT_EQ((std::vector<int32_t>{lo, loI, hi, hiI}), (std::vector<int32_t>{0, 0, 7, 2}));
  V zeros = {0, 0};
  lo = hi = 9;
  Limits_VectorInt(zeros.data(), 2, lo, hi, loI, hiI, false);
  EXPECT_EQ((std::vector<int32_t>{lo, loI, hi, hiI}), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(VectorIntTest, ClipSearchHistogramSort) {
  V x = {-10, 0, 10, 20};
  V d(4);
  int32_t lows = 1, highs = 0;
  Clip_VectorInt(x.data(), d.data(), 4, 0, -1, lows, 10, 99, highs);
  EXPECT_EQ(d, (V{-1, -1, 99, 99}));
  EXPECT_EQ(lows, 3);
  EXPECT_EQ(highs, 2);
  Clip_VectorInt(x.data(), d.data(), 4, 5, 7, lows, 5, 8, highs);
  EXPECT_EQ(d, (V{7, 7, 7, 7}));
  EXPECT_EQ(lows, 3);

  EXPECT_EQ(Search_VectorInt(x.data(), 4, 10), 2);
  EXPECT_EQ(Search_VectorInt(x.data(), 4, 11), -1);

  V h = {-5, -15, 30, 0, 9, 10, 29};
  float bins[3];
  int32_t below = -1, above = -1;
  Histogram_VectorInt(h.data(), 7, 0, 10, bins, 3, below, above);
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 1);
  EXPECT_EQ((std::vector<float>(bins, bins + 3)), (std::vector<float>{3.0f, 1.0f, 1.0f}));

  V s = {3, 1, 2, 1};
  InsertSort_VectorInt(s.data(), 4);
  EXPECT_EQ(s, (V{1, 1, 2, 3}));
}

TEST(VectorIntTest, ChecksumsAddBytesWordsAndTails) {
  const char abc[] = "abc";
  EXPECT_EQ(Checksum8_VectorInt(abc, 3), 294);
  uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  uint16_t w01, w45;
  uint32_t w0;
  std::memcpy(&w01, bytes, 2);
  std::memcpy(&w0, bytes, 4);
  std::memcpy(&w45, bytes + 4, 2);
  EXPECT_EQ(Checksum16_VectorInt(bytes, 3), static_cast<int32_t>(w01 + 3));
  EXPECT_EQ(Checksum32_VectorInt(bytes, 7), static_cast<int32_t>(w0 + w45 + 7));
  EXPECT_EQ(Checksum32_VectorInt(bytes, 0), 0);
  std::vector<uint8_t> ff(8, 0xFF);
  EXPECT_EQ(Checksum32_VectorInt(ff.data(), 8), -2);  // wraps
}

TEST(VectorIntTest, CopySkipSplitsInterleavedChannels) {
  V interleaved = {1, 10, 2, 20, 3, 30};
  V ch(3);
  CopySkip_VectorInt(interleaved.data() + 1, ch.data(), 3, 2, 1);
  EXPECT_EQ(ch, (V{10, 20, 30}));
  V out(6, 0);
  SetSkip_VectorInt(out.data() + 5, 3, -2, 4);
  EXPECT_EQ(out, (V{0, 4, 0, 4, 0, 4}));
  V overlap = {1, 2, 3, 4, 5};
  Copy_VectorInt(overlap.data(), overlap.data() + 1, 4);
  EXPECT_EQ(overlap, (V{1, 1, 2, 3, 4}));
}

TEST(VectorIntTest, CopySkipTakesEveryChannelCount) {
  V interleaved(16 * 40);
  for (size_t k = 0; k < interleaved.size(); ++k) interleaved[k] = static_cast<int16_t>(k * 7 - 2000);
  for (int32_t step : {2, 3, 4, 5, 8, 16}) {
    const int32_t count = 37;
    V channel(count, 0);
    CopySkip_VectorInt(interleaved.data() + 1, channel.data(), count, step, 1);
    for (int32_t k = 0; k < count; ++k) ASSERT_EQ(channel[k], interleaved[1 + k * step]) << "step " << step;
  }
}

TEST(VectorIntTest, RoundConvertsWithLow16Bits) {
  std::vector<double> x = {2.5, -2.5, 70000.0, std::nan(""), 1e300};
  V d(5);
  LRound_VectorInt(x.data(), d.data(), 5);
  EXPECT_EQ(d, (V{3, -3, 4464, 0, -1}));
  V m = {0x0F0F};
  Mask_VectorInt(m.data(), d.data(), 1, 0x00FF, 0x1000, 0x0001);
  EXPECT_EQ(d[0], 0x100E);
}

}  // namespace
