/*
 * Tests the int16 vector kernels of VectorInt. They cover element-wise arithmetic that wraps or
 * saturates, scaling with truncation or rounding, conversion to float, block averages, sums and
 * variance, limits, clipping, histograms, checksums and strided copies. Hand-worked cases fix each
 * rule: wrapping to the low 16 bits, rounding halves away from zero, 0 for invalid results, and
 * defined results for division by zero. Randomised vectors over many lengths are then checked
 * element by element against a scalar formula or a plain reference loop. That keeps a kernel's
 * vector body and its one-by-one remainder in agreement.
 */
#include "numerics/VectorInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using V = std::vector<int16_t>;

// Null pointers and counts of 0 or below are expected to turn every kernel into a no-op and every
// reduction into 0, so dest keeps its 7s.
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
  // 40000 wraps to 40000 - 65536 = -25536. Infinity and NaN give 0 in both modes. Unsaturated,
  // 1e30 gives -1: it is held at INT32_MAX, 0x7FFFFFFF, whose low 16 bits are 0xFFFF. 0.49999997
  // rounds down to 0.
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
  // 40000.4 rounds to 40000, which wraps to -25536 even though saturate is true.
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
  // Worked wraps: 32000 + 1000 = 33000 becomes 33000 - 65536 = -32536. 20000 × 2 = 40000 becomes
  // -25536 unsaturated and 32767 saturated.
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
  // A sample at or beyond ±32767 keeps full scale whatever the offset, so 32767 with offset -100
  // still gives 32767 × 2. A sample that the offset brings to ±32767 also gives full scale, as
  // 32667 + 100 does. Only values strictly inside are (x + offset) × factor.
  const Case cases[] = {{32667, 100, 65534.0f},    {32666, 100, 65532.0f},  {-32767, 100, -65534.0f},
                        {-32667, -100, -65534.0f}, {32767, -100, 65534.0f}, {0, -100, -200.0f}};
  for (const Case& c : cases) {
    float out = 0.0f;
    FloatAndScale_VectorInt(&c.x, &out, 1, 2.0, c.offset);
    EXPECT_EQ(out, c.expected) << c.x << " offset " << c.offset;
  }
  int16_t x = 5;
  float out = 1.0f;
  // Factor -1 gives (5 + 3) × -1 = -8. Factor 0 gives 0 and overwrites the earlier value.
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
  // -(-32768) = 32768 has no int16 form and wraps back to -32768.
  Negate_VectorInt(&m, &out, 1);
  EXPECT_EQ(out, -32768);
  V a = {30000, -5, 4}, b = {10000, 7, -9}, d(3);
  Add_VectorInt(a.data(), b.data(), d.data(), 3);
  EXPECT_EQ(d, (V{-25536, 2, -5}));
  Subtract_VectorInt(a.data(), b.data(), d.data(), 3);
  EXPECT_EQ(d, (V{20000, -12, 13}));
  // Each element is a × 0.5 + b: 15000 + 10000 = 25000, and -2.5 + 7 gives 5.
  ScaleAndAdd_VectorInt(a.data(), b.data(), d.data(), 3, 0.5);
  EXPECT_EQ(d, (V{25000, 5, -7}));
}

TEST(VectorIntTest, DestinationMayBeTheSource) {
  V a = {1, 2, 3, 4};
  // In-place use: each element must be read before it is written, in the two-source form as well.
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
  // Positive shifts move left and negative ones move right on the unsigned 16-bit pattern. -2 is
  // 0xFFFE, which shifted right by 1 gives 0x7FFF = 32767, and -1 shifted right by 15 gives 1.
  // Shifts of 16 or more give 0.
  const ShiftCase shifts[] = {{-2, -1, 32767}, {1, 16, 0}, {1, 15, -32768}, {-1, -15, 1}, {5, 0, 5}, {3, 40, 0}};
  for (const ShiftCase& c : shifts) {
    int16_t out = 99;
    Shift_VectorInt(&c.x, &out, 1, c.shift);
    EXPECT_EQ(out, c.expected) << c.x << " shift " << c.shift;
  }
  int16_t a = -300, b = 200, out = 0;
  Multiply_VectorInt(&a, &b, &out, 1, 0);
  // -300 × 200 = -60000. With shift 0 only its low 16 bits remain, which is 5536.
  EXPECT_EQ(out, static_cast<int16_t>(-60000 & 0xFFFF));
  Multiply_VectorInt(&a, &b, &out, 1, 4);
  EXPECT_EQ(out, -3750);  // -60000 / 16 rounded toward minus infinity
  Multiply_VectorInt(&a, &b, &out, 1, 3);
  // -60000 / 8 = -7500 exactly, so no rounding is involved.
  EXPECT_EQ(out, -7500);
  int16_t n = 7, d = 2;
  Divide_VectorInt(&n, &d, &out, 1, 0);
  EXPECT_EQ(out, 3);
  Divide_VectorInt(&n, &d, &out, 1, 4);
  EXPECT_EQ(out, 56);  // (7 << 4) / 2
  int16_t neg = -7;
  Divide_VectorInt(&neg, &d, &out, 1, 0);
  // -7 / 2 truncates toward zero to -3, unlike the shifted product above, which rounds toward
  // minus infinity.
  EXPECT_EQ(out, -3);
}

TEST(VectorIntTest, DivisionByZeroGivesDefinedValues) {
  V a = {5, -5, 0}, zero = {0, 0, 0}, d(3, 99);
  Divide_VectorInt(a.data(), zero.data(), d.data(), 3, 0);
  // A zero divisor gives 32767 for a positive numerator, -32768 for a negative one and 0 for 0,
  // with or without a shift.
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
  // The int32 accumulator holds 60000, more than int16 can hold.
  EXPECT_EQ(acc, (std::vector<int32_t>{30, -60, 60000}));
  DivArray32_VectorInt(acc.data(), d.data(), 3, 2);
  // Division by 2 halves the sums and -3 flips their signs. Divisor 0 gives 32767 for every
  // element, the negative sum -60 included. Dividing by 40000 truncates every sum to 0.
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
  // Each whole group of 3 gives factor / 3 × sum + offset, so (1 + 2 + 3) / 3 + 0.5 = 2.5. The
  // tenth sample fills no group, so d[3] keeps -1.
  EXPECT_EQ(d, (std::vector<float>{2.5f, 5.5f, 8.5f, -1.0f}));
  CompressAndAdd_VectorInt(x.data(), d.data(), 10, 3, 3.0, 1.0);
  // The added group value is 3 / 3 × 6 + 1 = 7, and 2.5 + 7 = 9.5.
  EXPECT_EQ(d, (std::vector<float>{9.5f, 21.5f, 33.5f, -1.0f}));
  V di(4, -1);
  CompressInt_VectorInt(x.data(), di.data(), 10, 4);
  // Group means 2.5 and 6.5 become 2 and 6; samples 9 and 10 form no whole group of 4.
  EXPECT_EQ(di, (V{2, 6, -1, -1}));
}

TEST(VectorIntTest, SumsMeansAndVarianceAreExact) {
  V big(100000, 32767);
  // 100000 × 32767 = 3276700000 exceeds int32, so the sum has to be kept wider than that to be
  // exact.
  EXPECT_EQ(Sum_VectorInt(big.data(), 100000), 3276700000.0);
  EXPECT_EQ(Mean_VectorInt(big.data(), 100000), 32767.0);
  V x = {1, 2, 3};
  double mean = -1.0;
  // The variance divides by n - 1: the squared deviations 1 + 0 + 1 over 2 give 1. With a single
  // sample it returns 0 and leaves mean unwritten.
  EXPECT_EQ(Variance_VectorInt(x.data(), 3, mean), 1.0);
  EXPECT_EQ(mean, 2.0);
  mean = -1.0;
  EXPECT_EQ(Variance_VectorInt(x.data(), 1, mean), 0.0);
  EXPECT_EQ(mean, -1.0);
  V y = {-32768, -32768};
  // Two products of 2^30 total 2^31, one more than INT32_MAX.
  EXPECT_EQ(ScalarProduct_VectorInt(y.data(), y.data(), 2), 2147483648.0);
}

TEST(VectorIntTest, LimitsCountZerosOnRequestAndKeepFirstExtremes) {
  V x = {0, 5, 7, 5, 0};
  int32_t lo = 0, hi = 0, loI = -1, hiI = -1;
  Limits_VectorInt(x.data(), 5, lo, hi, loI, hiI, false);
  // Without zeros the minimum is the 5 at index 1; the equal 5 at index 3 does not replace it.
  EXPECT_EQ((std::vector<int32_t>{lo, loI, hi, hiI}), (std::vector<int32_t>{5, 1, 7, 2}));
  Limits_VectorInt(x.data(), 5, lo, hi, loI, hiI, true);
  EXPECT_EQ((std::vector<int32_t>{lo, loI, hi, hiI}), (std::vector<int32_t>{0, 0, 7, 2}));
  V zeros = {0, 0};
  lo = hi = 9;
  Limits_VectorInt(zeros.data(), 2, lo, hi, loI, hiI, false);
  // With every element zero and zeros left out, all four outputs become 0.
  EXPECT_EQ((std::vector<int32_t>{lo, loI, hi, hiI}), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(VectorIntTest, ClipSearchHistogramSort) {
  V x = {-10, 0, 10, 20};
  V d(4);
  int32_t lows = 1, highs = 0;
  // Both 0 and 10 are replaced, so samples equal to a limit count as out of range.
  Clip_VectorInt(x.data(), d.data(), 4, 0, -1, lows, 10, 99, highs);
  EXPECT_EQ(d, (V{-1, -1, 99, 99}));
  EXPECT_EQ(lows, 3);
  EXPECT_EQ(highs, 2);
  Clip_VectorInt(x.data(), d.data(), 4, 5, 7, lows, 5, 8, highs);
  // With both limits at 5, every sample is given the low replacement 7.
  EXPECT_EQ(d, (V{7, 7, 7, 7}));
  EXPECT_EQ(lows, 3);

  // Returns the index of an element equal to the value, or -1 when there is none.
  EXPECT_EQ(Search_VectorInt(x.data(), 4, 10), 2);
  EXPECT_EQ(Search_VectorInt(x.data(), 4, 11), -1);

  V h = {-5, -15, 30, 0, 9, 10, 29};
  float bins[3];
  int32_t below = -1, above = -1;
  // Quotients truncate toward zero. So -5 / 10 = 0 lands in bin 0 together with 0 and 9, while -15
  // gives -1 and counts below. 30 gives 3, one past the last bin.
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
  // The bytes are summed: 97 + 98 + 99 = 294.
  EXPECT_EQ(Checksum8_VectorInt(abc, 3), 294);
  uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  uint16_t w01, w45;
  uint32_t w0;
  std::memcpy(&w01, bytes, 2);
  std::memcpy(&w0, bytes, 4);
  std::memcpy(&w45, bytes + 4, 2);
  // Three bytes give one 16-bit word in native byte order, plus the tail byte 3 added on its own.
  EXPECT_EQ(Checksum16_VectorInt(bytes, 3), static_cast<int32_t>(w01 + 3));
  // Seven bytes give the 32-bit word of bytes 0 to 3, the 16-bit word of bytes 4 and 5, and the
  // last byte 7.
  EXPECT_EQ(Checksum32_VectorInt(bytes, 7), static_cast<int32_t>(w0 + w45 + 7));
  EXPECT_EQ(Checksum32_VectorInt(bytes, 0), 0);
  std::vector<uint8_t> ff(8, 0xFF);
  // Two words of 0xFFFFFFFF sum to 0x1FFFFFFFE; kept to 32 bits and read as int32, that is -2.
  EXPECT_EQ(Checksum32_VectorInt(ff.data(), 8), -2);  // wraps
}

TEST(VectorIntTest, CopySkipSplitsInterleavedChannels) {
  V interleaved = {1, 10, 2, 20, 3, 30};
  V ch(3);
  // Starts at the second channel and steps 2 samples between reads.
  CopySkip_VectorInt(interleaved.data() + 1, ch.data(), 3, 2, 1);
  EXPECT_EQ(ch, (V{10, 20, 30}));
  V out(6, 0);
  // A negative step walks backwards: starting at index 5 it writes 4 at indices 5, 3 and 1.
  SetSkip_VectorInt(out.data() + 5, 3, -2, 4);
  EXPECT_EQ(out, (V{0, 4, 0, 4, 0, 4}));
  V overlap = {1, 2, 3, 4, 5};
  Copy_VectorInt(overlap.data(), overlap.data() + 1, 4);
  // An overlapping copy to a higher address must act as a move, giving the original 1 to 4 shifted
  // up instead of a run of 1s.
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
  // 2.5 and -2.5 round away from zero. 70000 keeps its low 16 bits, 70000 - 65536 = 4464. NaN
  // gives 0, and 1e300 gives -1 like 1e30 above.
  EXPECT_EQ(d, (V{3, -3, 4464, 0, -1}));
  V m = {0x0F0F};
  Mask_VectorInt(m.data(), d.data(), 1, 0x00FF, 0x1000, 0x0001);
  // 0x0F0F & 0x00FF = 0x000F; setting 0x1000 and flipping 0x0001 gives 0x100E.
  EXPECT_EQ(d[0], 0x100E);
}

// The kernels run whole vectors and then the rest one by one; these lengths
// cover every remainder of the widths in use and several blocks.
const int32_t kLengths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 40, 1003};

V RandomSamples(int32_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  V v(static_cast<size_t>(n));
  for (auto& x : v) x = static_cast<int16_t>(dist(gen));
  return v;
}

// Keeps the low 16 bits as a two's-complement int16, so 40000 becomes -25536.
int16_t Low16Of(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// Values outside the int32 range are held at its ends and the rest are truncated toward zero. For
// example, 1e30 becomes 2147483647, whose low 16 bits are -1.
int32_t HeldToInt32(double v) {
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

TEST(VectorIntTest, ScaleMatchesTheFormulaOnEveryRemainder) {
  // 1e300 gives finite products far beyond int32, while -1e306 × 32767 overflows to infinity and
  // so checks the 0 for invalid results.
  const double factors[] = {0.75, -3.3, 1e-3, 40000.0, 1e300, -1e306};
  const double offsets[] = {12.0, -0.5, 0.0, 0.4, 1e5};
  for (int32_t n : kLengths) {
    V x = RandomSamples(n, static_cast<uint32_t>(n));
    // Puts both int16 extremes into every length.
    x[0] = -32768;
    if (n > 1) x[n - 1] = 32767;
    for (double factor : factors) {
      for (double offset : offsets) {
        for (bool saturate : {false, true}) {
          // The 1234 fill makes any element the kernel leaves unwritten fail the comparison.
          V d(static_cast<size_t>(n), 1234);
          Scale_VectorInt(x.data(), d.data(), n, factor, offset, saturate);
          // Unsaturated, the offset counts only if it rounds to a nonzero value, so 0.4 drops out
          // just as 0.3 did in the hand cases.
          const double off = saturate || std::round(offset) != 0.0 ? offset : 0.0;
          for (int32_t k = 0; k < n; ++k) {
            const double v = factor * x[k] + off;
            // An invalid result (here an overflow to infinity) gives 0.
            int16_t expected = 0;
            if (std::isfinite(v) && saturate) {
              expected = v <= -32768.0 ? -32768 : (v >= 32767.0 ? 32767 : static_cast<int16_t>(std::trunc(v)));
            } else if (std::isfinite(v)) {
              expected = Low16Of(HeldToInt32(std::trunc(v)));
            }
            ASSERT_EQ(d[k], expected) << "n " << n << " k " << k << " factor " << factor << " offset " << offset
                                      << " saturate " << saturate;
          }
        }
      }
    }
  }
}

TEST(VectorIntTest, OffsetSaturatesOrWrapsOnEveryRemainder) {
  for (int32_t n : kLengths) {
    const V x = RandomSamples(n, static_cast<uint32_t>(n) + 50);
    for (int16_t offset : {int16_t{1000}, int16_t{-1000}, int16_t{32767}, int16_t{-32768}}) {
      for (bool saturate : {false, true}) {
        V d(x);
        Offset_VectorInt(d.data(), d.data(), n, offset, saturate);
        for (int32_t k = 0; k < n; ++k) {
          const int32_t v = x[k] + offset;
          // x + offset always fits int32, so clamping it, or keeping its low 16 bits, gives the
          // expected int16.
          const int16_t expected = saturate ? static_cast<int16_t>(std::clamp(v, -32768, 32767)) : Low16Of(v);
          ASSERT_EQ(d[k], expected) << "n " << n << " k " << k << " offset " << offset << " saturate " << saturate;
        }
      }
    }
  }
}

TEST(VectorIntTest, ScaleAndRoundMatchesTheFormulaWithInvalidSamplesAnywhere) {
  const float specials[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.5f, -0.5f, 1.5f, 0.0f, -0.0f};
  const double factors[] = {30000.0, 1.0, -2.0, 1e300};
  const double offsets[] = {3.0, -7.5, 0.0};
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
  for (int32_t n : kLengths) {
    std::vector<float> x(static_cast<size_t>(n));
    // Every third sample, starting at index 1, is one of the ten specials, so NaN, infinities and
    // exact halves fall at many positions.
    for (int32_t k = 0; k < n; ++k) x[k] = k % 3 == 1 ? specials[(k / 3) % 10] : dist(gen);
    for (double factor : factors) {
      for (double offset : offsets) {
        for (bool saturate : {false, true}) {
          V d(static_cast<size_t>(n), 1234);
          ScaleAndRound_VectorInt(x.data(), d.data(), n, factor, offset, saturate);
          for (int32_t k = 0; k < n; ++k) {
            const double v = factor * x[k] + offset;
            int16_t expected = 0;
            // A non-finite input gives 0 in both modes. Saturated, a v that overflows to infinity
            // is held at the ends; unsaturated, it gives 0.
            if (std::isfinite(x[k])) {
              if (saturate) {
                expected = v <= -32768.0 ? -32768 : (v >= 32767.0 ? 32767 : static_cast<int16_t>(std::round(v)));
              } else if (std::isfinite(v)) {
                expected = Low16Of(HeldToInt32(std::round(v)));
              }
            }
            ASSERT_EQ(d[k], expected) << "n " << n << " k " << k << " x " << x[k] << " factor " << factor << " offset "
                                      << offset << " saturate " << saturate;
          }
        }
      }
    }
  }
}

TEST(VectorIntTest, FloatAndScaleMatchesTheFormulaOnEveryRemainder) {
  for (int32_t n : kLengths) {
    V x = RandomSamples(n, static_cast<uint32_t>(n) + 100);
    const int16_t edges[] = {-32768, -32767, -32667, 32767, 32766, 32667, 0};
    // Puts the edge values into the last seven elements, or into all of them for shorter vectors.
    for (int32_t k = 0; k < n && k < 7; ++k) x[static_cast<size_t>(n - 1 - k)] = edges[k];
    for (double factor : {2.0, -1.0, 3.05e-4}) {
      for (int16_t offset : {int16_t{100}, int16_t{-100}, int16_t{0}, int16_t{-32768}}) {
        std::vector<float> d(static_cast<size_t>(n), -1.0f);
        FloatAndScale_VectorInt(x.data(), d.data(), n, factor, offset);
        // lo and hi are where x + offset reaches ∓32767, but never inside ±32767 itself. For
        // offset 100, hi is 32667 and lo is -32767. For offset -32768, lo is 1, so any sample at
        // or below 1 gives negative full scale.
        const int16_t lo = Low16Of(std::max(-32767, -32767 - offset));
        const int16_t hi = Low16Of(std::min(32767, 32767 - offset));
        for (int32_t k = 0; k < n; ++k) {
          const float expected = x[k] <= lo   ? static_cast<float>(-32767.0 * factor)
                                 : x[k] >= hi ? static_cast<float>(32767.0 * factor)
                                              : static_cast<float>(factor * (x[k] + offset));
          ASSERT_EQ(d[k], expected) << "n " << n << " k " << k << " factor " << factor << " offset " << offset;
        }
      }
    }
  }
}

TEST(VectorIntTest, SumsAndVarianceStayExactOverManyBlocks) {
  // Pairs of -32768 give a sum of squares of 2^31 in one 32-bit lane.
  V low(100003, -32768);
  // -32768 × 100003 = -3276898304, beyond int32.
  EXPECT_EQ(Sum_VectorInt(low.data(), 100003), -32768.0 * 100003);
  double mean = 0.0;
  EXPECT_EQ(Variance_VectorInt(low.data(), 100003, mean), 0.0);
  EXPECT_EQ(mean, -32768.0);
  // Lengths on both sides of 32767, and beyond 65536, run many blocks; the results are compared
  // exactly with 64-bit integer sums.
  for (int32_t n : {2, 17, 33, 1003, 32766, 32767, 65600, 100003}) {
    V x = RandomSamples(n, static_cast<uint32_t>(n) + 7);
    int64_t s = 0, q = 0;
    for (int16_t v : x) {
      s += v;
      q += static_cast<int64_t>(v) * v;
    }
    EXPECT_EQ(Sum_VectorInt(x.data(), n), static_cast<double>(s)) << n;
    EXPECT_EQ(Mean_VectorInt(x.data(), n), static_cast<double>(s) / n) << n;
    const double sd = static_cast<double>(s);
    const double m = sd / n;
    // The expected value is the one-pass formula (Σx² − Σx·mean) / (n − 1), which the kernel must
    // match bit for bit. q stays below 2^53, so it converts to double exactly.
    EXPECT_EQ(Variance_VectorInt(x.data(), n, mean), (static_cast<double>(q) - sd * m) / (n - 1)) << n;
    EXPECT_EQ(mean, m) << n;
  }
}

// Limits as a literal scan: the first counted element sets both, then strict
// comparisons, so the first occurrence of an extreme wins.
void ReferenceLimits(const V& x, bool includeZeros, int32_t& min, int32_t& max, int32_t& minIndex, int32_t& maxIndex) {
  // Before any counted element, both extremes default to x[0] with index 0; an all-zero vector
  // with zeros left out returns exactly these.
  minIndex = 0;
  maxIndex = 0;
  min = x[0];
  max = x[0];
  bool first = true;
  for (size_t k = 0; k < x.size(); ++k) {
    if (x[k] == 0 && !includeZeros) continue;
    const int32_t i = static_cast<int32_t>(k);
    if (first) {
      min = max = x[k];
      minIndex = maxIndex = i;
      first = false;
    } else if (x[k] < min) {
      min = x[k];
      minIndex = i;
    } else if (x[k] > max) {
      max = x[k];
      maxIndex = i;
    }
  }
}

void ExpectLimitsAsReference(const V& x, const char* what) {
  for (bool zeros : {false, true}) {
    // The outputs start at distinct values, so one the kernel fails to write shows up as a
    // mismatch.
    int32_t lo = 1, hi = 2, loI = 3, hiI = 4;
    Limits_VectorInt(x.data(), static_cast<int32_t>(x.size()), lo, hi, loI, hiI, zeros);
    int32_t rlo, rhi, rloI, rhiI;
    ReferenceLimits(x, zeros, rlo, rhi, rloI, rhiI);
    EXPECT_EQ(lo, rlo) << what << " zeros " << zeros;
    EXPECT_EQ(hi, rhi) << what << " zeros " << zeros;
    EXPECT_EQ(loI, rloI) << what << " zeros " << zeros;
    EXPECT_EQ(hiI, rhiI) << what << " zeros " << zeros;
  }
}

TEST(VectorIntTest, LimitsOverBlocksKeepTheFirstOccurrence) {
  for (int32_t n : kLengths) {
    ExpectLimitsAsReference(RandomSamples(n, static_cast<uint32_t>(n) + 3), "random");
  }
  V x(10000, 0);
  for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<int16_t>(static_cast<int32_t>(k % 2001) - 1000);
  // The ties of -5000 at 9000 and 9500, and of 5000 at 4095, 4096 and 8000, must resolve to the
  // first indices, 9000 and 4095.
  x[9000] = x[9500] = -5000;
  x[4095] = x[4096] = x[8000] = 5000;
  ExpectLimitsAsReference(x, "ties across blocks");
  // Extremes of the int16 range next to left-out zeros, which stand in as
  // the opposite extremes inside the kernel.
  V zeros(9000, 0);
  zeros[8999] = 32767;
  ExpectLimitsAsReference(zeros, "one counted sample after zero blocks");
  zeros[8999] = -32768;
  ExpectLimitsAsReference(zeros, "one low sample after zero blocks");
  // 32767 now appears at 10, 5000 and 8999, and index 10 must win.
  zeros[10] = 32767;
  zeros[5000] = 32767;
  ExpectLimitsAsReference(zeros, "equal extremes in two blocks");
  ExpectLimitsAsReference(V(5000, 0), "only zeros");
}

TEST(VectorIntTest, CompressMatchesTheFormulaForEveryGroupSize) {
  V x = RandomSamples(1003, 11);
  for (int32_t n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 40, 100, 1003}) {
    // 1003 / n whole groups. The element after them stands for the partial group and must keep its
    // fill value.
    const int32_t groups = 1003 / n;
    std::vector<float> d(static_cast<size_t>(groups) + 1, -1.0f);
    std::vector<float> a(static_cast<size_t>(groups) + 1, 0.5f);
    Compress_VectorInt(x.data(), d.data(), 1003, n, 1.5, -2.0);
    CompressAndAdd_VectorInt(x.data(), a.data(), 1003, n, 1.5, -2.0);
    // Each group gives factor / n × sum + offset, rounded to float once.
    const double f = 1.5 / n;
    for (int32_t g = 0; g < groups; ++g) {
      int32_t s = 0;
      for (int32_t k = 0; k < n; ++k) s += x[static_cast<size_t>(g * n + k)];
      ASSERT_EQ(d[g], static_cast<float>(f * s + -2.0)) << "n " << n << " g " << g;
      ASSERT_EQ(a[g], static_cast<float>(0.5f + f * s + -2.0)) << "n " << n << " g " << g;
    }
    EXPECT_EQ(d[groups], -1.0f) << n;
    EXPECT_EQ(a[groups], 0.5f) << n;
  }
}

// Group sums summed several groups at a time, over chunks of groups, with
// the int16 extremes in every group, against the sums taken one by one.
TEST(VectorIntTest, CompressOfManyGroupsMatchesTheFormula) {
  V x = RandomSamples(6007, 12);
  // Extremes every 7 samples land at every position within a group as n varies.
  for (size_t k = 0; k < x.size(); k += 7) x[k] = k % 2 != 0 ? int16_t{-32768} : int16_t{32767};
  for (int32_t n : {2, 4, 5, 8, 16}) {
    const int32_t groups = 6007 / n;
    std::vector<float> d(static_cast<size_t>(groups), -1.0f);
    std::vector<float> a(static_cast<size_t>(groups));
    for (int32_t g = 0; g < groups; ++g) a[g] = 0.25f * static_cast<float>(g);
    const std::vector<float> before = a;
    Compress_VectorInt(x.data(), d.data(), 6007, n, 3e-4, 0.125);
    CompressAndAdd_VectorInt(x.data(), a.data(), 6007, n, 3e-4, 0.125);
    const double f = 3e-4 / n;
    for (int32_t g = 0; g < groups; ++g) {
      int64_t s = 0;
      for (int32_t k = 0; k < n; ++k) s += x[static_cast<size_t>(g * n + k)];
      const double sum = static_cast<double>(s);
      ASSERT_EQ(d[g], static_cast<float>(f * sum + 0.125)) << "n " << n << " g " << g;
      ASSERT_EQ(a[g], static_cast<float>(before[g] + f * sum + 0.125)) << "n " << n << " g " << g;
    }
  }
}

// The histogram's bins, below and above, against integer division of
// x + offset by the width (truncated toward zero, as the kernel's double
// quotient truncates): the plain loop the kernel's faster forms must match.
void ExpectHistogramOf(const V& x, int32_t offset, int32_t width, int32_t nBins, const std::string& label) {
  const int32_t n = static_cast<int32_t>(x.size());
  std::vector<float> bins(static_cast<size_t>(nBins), -1.0f);
  int32_t below = -1, above = -1;
  Histogram_VectorInt(x.data(), n, offset, width, bins.data(), nBins, below, above);
  std::vector<float> expected(static_cast<size_t>(nBins), 0.0f);
  int32_t lows = 0, highs = 0;
  for (int16_t v : x) {
    // int64 keeps v + offset exact for offsets up to ±2147483647.
    const int64_t b = (static_cast<int64_t>(v) + offset) / width;
    if (b < 0) {
      ++lows;
    } else if (b >= nBins) {
      ++highs;
    } else {
      expected[static_cast<size_t>(b)] += 1.0f;
    }
  }
  const std::string where = label + " bins " + std::to_string(nBins) + " offset " + std::to_string(offset) + " width " +
                            std::to_string(width);
  ASSERT_EQ(bins, expected) << where;
  ASSERT_EQ(below, lows) << where;
  ASSERT_EQ(above, highs) << where;
}

// For the bin counts, offsets and widths of a table.
void ExpectHistogramAsDivision(const V& x, const std::string& label) {
  for (int32_t nBins : {1, 100, 700}) {
    for (int32_t offset : {32768, 0, -1000}) {
      for (int32_t width : {1, 10, 656}) ExpectHistogramOf(x, offset, width, nBins, label);
    }
  }
}

TEST(VectorIntTest, HistogramMatchesIntegerDivisionForSmallAndLargeBinCounts) {
  for (int32_t n : kLengths) {
    ExpectHistogramAsDivision(RandomSamples(n, static_cast<uint32_t>(n) + 21), "n " + std::to_string(n));
  }
}

// Many samples over a narrow range, over the whole int16 range, and with
// values just around the bin edges of the table.
TEST(VectorIntTest, HistogramOfManySamplesMatchesIntegerDivision) {
  V whole = RandomSamples(70001, 5);
  whole[0] = -32768;
  whole[1] = 32767;
  ExpectHistogramAsDivision(whole, "whole range");
  V narrow = RandomSamples(9000, 6);
  for (int16_t& v : narrow) v = static_cast<int16_t>(v % 700 - 1350);
  ExpectHistogramAsDivision(narrow, "narrow range");
  V edges(6000);
  for (size_t k = 0; k < edges.size(); ++k) {
    // For offset 32768 and width 656, v + offset is 656·j plus 0, 1 or 2 (j = 0..8): on a bin edge
    // or just past it, starting at -32768.
    edges[k] = static_cast<int16_t>(656 * static_cast<int32_t>(k % 9) - 32767 + static_cast<int32_t>(k % 3) - 1);
  }
  ExpectHistogramAsDivision(edges, "bin edges");
}

// Histograms of up to 126 bins take their slots in 16-bit arithmetic; the
// table holds the limits of that form (a start below the smallest sample,
// widths beyond 32767, more bins) and the cases either side of them.
TEST(VectorIntTest, HistogramMatchesIntegerDivisionAtTheLimitsOfItsSixteenBitForm) {
  struct Case {
    int32_t offset, width, nBins;
  };
  // 127 bins is one more than the 16-bit form takes. Widths 32767/32768 and 65535/65536 straddle
  // the int16 range. Offsets ±2147483647 push x + offset beyond int32 for some samples.
  const Case cases[] = {
      {32768, 1, 126},    {32768, 2, 127},     {32769, 656, 100},   {-32767, 3, 125}, {-32768, 7, 2},
      {-40000, 100, 50},  {12345, 32767, 3},   {12345, 32768, 3},   {0, 65536, 1},    {-777, 517, 126},
      {40000, 1000, 126}, {2147483647, 5, 10}, {-2147483647, 1, 1}, {100, 1, 1},      {32767, 65535, 2},
  };
  std::mt19937 gen(17);
  for (const int32_t n : {15, 16, 17, 1003, 70001}) {
    V x = RandomSamples(n, static_cast<uint32_t>(n) + 3);
    x[0] = -32768;
    x[static_cast<size_t>(n - 1)] = 32767;
    for (const Case& c : cases) ExpectHistogramOf(x, c.offset, c.width, c.nBins, "n " + std::to_string(n));
    // Random parameters, with samples on and beside every bin edge.
    std::uniform_int_distribution<int32_t> offsets(-40000, 40000), widths(1, 40000), bins(1, 130);
    for (int32_t round = 0; round < 20; ++round) {
      const int32_t offset = offsets(gen), width = widths(gen), nBins = bins(gen);
      V edges = x;
      for (size_t k = 0; k < edges.size(); ++k) {
        const int64_t edge =
            static_cast<int64_t>(width) * (static_cast<int64_t>(k % 9) - 1) - offset + static_cast<int64_t>(k % 3) - 1;
        if (k % 2 == 0 && edge >= -32768 && edge <= 32767) edges[k] = static_cast<int16_t>(edge);
      }
      ExpectHistogramOf(edges, offset, width, nBins, "n " + std::to_string(n) + " round " + std::to_string(round));
    }
  }
}

// Counts far beyond 65535 in one bin and in one pair of bins, for the
// 16-bit counters the kernel counts pairs of samples in.
TEST(VectorIntTest, HistogramCountsBeyondSixteenBitsInOneBin) {
  V same(300001, 1234);
  // All 300001 samples fall into bin (1234 + 32768) / 656 = 51.
  ExpectHistogramOf(same, 32768, 656, 100, "one value");
  ExpectHistogramOf(same, 32768, 656, 300, "one value, many bins");
  V two(300001);
  for (size_t k = 0; k < two.size(); ++k) two[k] = k % 2 != 0 ? int16_t{-32768} : int16_t{32767};
  // -32768 falls into bin 0 and 32767 into bin 65535 / 656 = 99, the first and last bins.
  ExpectHistogramOf(two, 32768, 656, 100, "two values");
  // With offset 0 and width 1, -32768 counts below and 32767 above all 126 bins, so no bin counts
  // anything.
  ExpectHistogramOf(two, 0, 1, 126, "below and above");
  // Runs of sixteen put the two values into the two slots of one pair.
  V runs(300001);
  for (size_t k = 0; k < runs.size(); ++k) runs[k] = (k / 16) % 2 != 0 ? int16_t{-32768} : int16_t{32767};
  ExpectHistogramOf(runs, 32768, 656, 100, "two values in runs");
}

}  // namespace
