/*
 * Tests of the vector utilities cover conversion between int16, int32, real32 and real64 with
 * scale and offset, rounding, wrapping and saturation, and the refusals together with their alert
 * lines. They also check the word bit operations and the in-place widening of int16 to float.
 * Compress is tested as it reduces each group of samples to one value by mean, by first sample or
 * by bit mask, optionally adding to the target or filtering through the run state's scratch
 * vector. ComputeZeroData is tested as it takes a trace's zero offset from part of a stimulus
 * segment given by installed hooks. CompressTest points State_StimBase's scratch vector at its own
 * buffer and clears it again in TearDown.
 */
#include "tree/VectorUt.h"

#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// One real32 source value converted to one integer target.
struct ToIntegerCase {
  const char* name;
  uint8_t sourceFormat;
  double source;
  uint8_t targetFormat;
  // The source is scaled as source * factor + offset before it is stored: 100 * 0.5 + 1 = 51.
  double factor;
  double offset;
  // When true, values out of range clamp to the target's limits; when false they keep the low
  // bits.
  bool saturate;
  int64_t expected;
};

int64_t ConvertOne(const ToIntegerCase& c) {
  // Only the source of the case's own format is made: converting 40000 to
  // int16 for the others would itself be undefined.
  int16_t s16 = c.sourceFormat == kInt16_DataFormat ? static_cast<int16_t>(c.source) : 0;
  int32_t s32 = c.sourceFormat == kInt32_DataFormat ? static_cast<int32_t>(c.source) : 0;
  // The float and double copies are always made because 40000 fits either of them.
  float s32f = static_cast<float>(c.source);
  double s64 = c.source;
  const void* src = c.sourceFormat == kInt16_DataFormat   ? static_cast<const void*>(&s16)
                    : c.sourceFormat == kInt32_DataFormat ? static_cast<const void*>(&s32)
                    : c.sourceFormat == kReal32_DataFormat ? static_cast<const void*>(&s32f)
                                                           : static_cast<const void*>(&s64);
  int16_t t16 = 0;
  int32_t t32 = 0;
  // Only int16 and int32 targets occur among these cases.
  void* dst = c.targetFormat == kInt16_DataFormat ? static_cast<void*>(&t16) : static_cast<void*>(&t32);
  EXPECT_TRUE(ConvertFormat_VectorUt(c.sourceFormat, c.targetFormat, src, dst, 1, c.factor, c.offset, false,
                                     c.saturate))
      << c.name;
  return c.targetFormat == kInt16_DataFormat ? t16 : t32;
}

TEST(VectorUt, ConvertFormatToIntegers) {
  // Real sources round half away from zero (1.5 to 2, 2.5 to 3). Scaled integer sources truncate
  // toward zero (7 * 0.5 = 3.5 to 3, 5 * 0.3 = 1.5 to 1). Without saturation 40000 wraps to 40000
  // - 65536 = -25536, and 2^32 + 5 wraps to 5.
  const ToIntegerCase cases[] = {
      {"real32 1.5 rounds away from zero", kReal32_DataFormat, 1.5, kInt16_DataFormat, 1, 0, false, 2},
      {"real32 -1.5 rounds away from zero", kReal32_DataFormat, -1.5, kInt16_DataFormat, 1, 0, false, -2},
      {"int32 7 x 0.5 truncates", kInt32_DataFormat, 7, kInt16_DataFormat, 0.5, 0, false, 3},
      {"int32 -7 x 0.5 truncates", kInt32_DataFormat, -7, kInt16_DataFormat, 0.5, 0, false, -3},
      {"real32 40000 keeps the low 16 bits", kReal32_DataFormat, 40000.0, kInt16_DataFormat, 1, 0, false, -25536},
      {"real64 40000 keeps the low 16 bits", kReal64_DataFormat, 40000.0, kInt16_DataFormat, 1, 0, false, -25536},
      {"real32 40000 saturates when asked", kReal32_DataFormat, 40000.0, kInt16_DataFormat, 1, 0, true, 32767},
      {"real64 -40000 saturates when asked", kReal64_DataFormat, -40000.0, kInt16_DataFormat, 1, 0, true, -32768},
      {"int16 scaled with offset", kInt16_DataFormat, 100, kInt16_DataFormat, 0.5, 1, false, 51},
      {"int16 to int32 truncates", kInt16_DataFormat, 5, kInt32_DataFormat, 0.3, 0, false, 1},
      {"real64 2.5 to int32 rounds", kReal64_DataFormat, 2.5, kInt32_DataFormat, 1, 0, false, 3},
      {"real64 beyond int32 saturates", kReal64_DataFormat, 1e12, kInt32_DataFormat, 1, 0, true, 2147483647},
      {"real64 beyond int32 wraps", kReal64_DataFormat, 4294967296.0 + 5, kInt32_DataFormat, 1, 0, false, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertOne(c), c.expected) << c.name;
}

TEST(VectorUt, ConvertFormatToRealsScalesEveryFormat) {
  const int16_t i16[] = {-3, 0, 4};
  const int32_t i32[] = {-3, 0, 4};
  const float r32[] = {-3, 0, 4};
  const double r64[] = {-3, 0, 4};
  const void* sources[] = {i16, i32, r32, r64};
  // sf is passed as the format code, so this relies on codes 0 to 3 meaning int16, int32, real32
  // and real64 in the order of the sources array. Each value becomes v * 2 + 0.5, so -3 gives -5.5
  // and 4 gives 8.5.
  for (uint8_t sf = 0; sf < 4; ++sf) {
    float out32[3] = {};
    double out64[3] = {};
    ASSERT_TRUE(ConvertFormat_VectorUt(sf, kReal32_DataFormat, sources[sf], out32, 3, 2.0, 0.5, true));
    ASSERT_TRUE(ConvertFormat_VectorUt(sf, kReal64_DataFormat, sources[sf], out64, 3, 2.0, 0.5, true));
    EXPECT_FLOAT_EQ(out32[0], -5.5f);
    EXPECT_FLOAT_EQ(out32[2], 8.5f);
    EXPECT_DOUBLE_EQ(out64[0], -5.5);
    EXPECT_DOUBLE_EQ(out64[2], 8.5);
  }
}

TEST(VectorUt, ConvertFormatRefusals) {
  NotebookCapture_TreeTest notebook;
  float r[2] = {1, 2};
  int16_t i[2] = {};
  // With the eighth argument true, integer targets are refused. Five calls give four alerts
  // because the null source fails without one, and i[0] shows that nothing was written.
  EXPECT_FALSE(ConvertFormat_VectorUt(kReal32_DataFormat, kInt16_DataFormat, r, i, 2, 1, 0, true));
  EXPECT_FALSE(ConvertFormat_VectorUt(kReal32_DataFormat, kInt32_DataFormat, r, i, 1, 1, 0, true));
  EXPECT_FALSE(ConvertFormat_VectorUt(kReal32_DataFormat, 7, r, i, 1, 1, 0, false));
  EXPECT_FALSE(ConvertFormat_VectorUt(9, kReal32_DataFormat, i, r, 1, 1, 0, true));
  EXPECT_FALSE(ConvertFormat_VectorUt(kReal32_DataFormat, kReal32_DataFormat, nullptr, r, 1, 1, 0, true));
  const std::vector<std::string> expected = {
      "Error: \"int16\" RAM-format not supported.", "Error: \"int32\" RAM-format not supported.",
      "Error: unknown data-format of target", "Error: unknown data-format of source."};
  EXPECT_EQ(notebook.alertLines, expected);
  EXPECT_EQ(i[0], 0);
}

// SetBits acts on each word as (word & keep) | set: 0x1234 & 0xFF00 | 0x1 = 0x1201. SetBit with
// keep 0 and set 0 leaves the words as they were. The first and last words are checked so that
// every word of the count is seen to change.
TEST(VectorUt, BitOperations) {
  struct Case {
    const char* name;
    bool single;
    uint16_t keep, set, before, after;
  } cases[] = {
      {"SetBits keep 0 set 0 clears", false, 0, 0, 0x1234, 0},
      {"SetBits keep 0 sets the bits", false, 0, 0x0F, 0x1234, 0x000F},
      {"SetBits full mask ORs", false, 0xFFFF, 0x4, 0x1230, 0x1234},
      {"SetBits other mask", false, 0xFF00, 0x1, 0x1234, 0x1201},
      {"SetBit sets bit 2", true, 0xFFFF, 4, 0x1230, 0x1234},
      {"SetBit clears bit 2", true, 0xFFFB, 0, 0x1234, 0x1230},
      {"SetBit keep 0 set 0 leaves words", true, 0, 0, 0x1234, 0x1234},
  };
  for (const auto& c : cases) {
    uint16_t words[3] = {c.before, c.before, c.before};
    if (c.single) {
      SetBit_VectorUt(words, 3, c.keep, c.set);
    } else {
      SetBits_VectorUt(words, 3, c.keep, c.set);
    }
    EXPECT_EQ(words[0], c.after) << c.name;
    EXPECT_EQ(words[2], c.after) << c.name;
  }
  // ExtractBit replaces each word by the bit given: 0x8000 gives 1 and 0x7FFF gives 0.
  uint16_t words[3] = {0x8000, 0x7FFF, 0x0004};
  ExtractBit_VectorUt(words, 3, 15);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 0);
}

// Float i fills the bytes of words 2i and 2i + 1. Working in place, the conversion must write from
// the last element down, so that no word is overwritten before it is read.
TEST(VectorUt, ReverseInt16ToRealWorksInPlace) {
  std::vector<float> block(4);
  auto* words = reinterpret_cast<int16_t*>(block.data());
  const int16_t values[] = {-2, 7, 30000, -32768};
  std::memcpy(words, values, sizeof values);
  ReverseInt16ToReal_VectorUt(words, block.data(), 4);
  EXPECT_EQ(block, (std::vector<float>{-2, 7, 30000, -32768}));
}

class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScratch(4096); }
  void TearDown() override {
    State_StimBase.scratchVector = nullptr;
    State_StimBase.scratchBytes = 0;
  }
  // The size is in bytes, so the vector holds bytes / 4 floats.
  void SetScratch(int32_t bytes) {
    scratch.assign(bytes / 4, 0.0f);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = bytes;
  }
  std::vector<float> scratch;
};

TEST_F(CompressTest, MeanSkipAndBitModes) {
  const float samples[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const int16_t words[6] = {0x13, 0x00, 0x00, 0x24, 0x00, 0x00};
  struct Case {
    const char* name;
    int32_t skip;
    bool skipMode;
    uint16_t mask;
    std::vector<float> expected;
  } cases[] = {
      {"mean of 1-3, 4-6, 7-9", 0, false, 0, {2, 5, 8}},
      {"skip 1: means of 1-2, 4-5, 7-8", 1, false, 0, {1.5, 4.5, 7.5}},
      {"skip mode takes the first of each group", 0, true, 0, {1, 4, 7}},
  };
  for (const auto& c : cases) {
    std::vector<float> out(3, -1.0f);
    // Ten samples with factor 3 give three groups, and the tenth sample is never used. skip 1
    // averages only the first two samples of each group.
    ASSERT_TRUE(Compress_VectorUt(samples, out.data(), 10, 3, c.skip, 1.0, 0.0, c.mask, kReal32_DataFormat, false,
                                  c.skipMode, false));
    EXPECT_EQ(out, c.expected) << c.name;
  }
  std::vector<float> untouched(3, -1.0f);
  // A skip equal to the factor, or a negative skip, is refused and leaves the target as it was.
  EXPECT_FALSE(Compress_VectorUt(samples, untouched.data(), 10, 3, 3, 1.0, 0.0, 0, kReal32_DataFormat, false, false,
                                 false));
  EXPECT_FALSE(Compress_VectorUt(samples, untouched.data(), 10, 3, -1, 1.0, 0.0, 0, kReal32_DataFormat, false, false,
                                 false));
  EXPECT_EQ(untouched, std::vector<float>(3, -1.0f));
  std::vector<float> out(2, 0.0f);
  // With a mask the group yields masked bits instead of a mean: 0x13 & 0x0F = 3. Adding with mask
  // 0xF0 then gives 3 + 0x10 = 0x13.
  ASSERT_TRUE(Compress_VectorUt(words, out.data(), 6, 3, 0, 1.0, 0.0, 0x0F, kInt16_DataFormat, false, false, false));
  EXPECT_EQ(out, (std::vector<float>{3, 4}));
  ASSERT_TRUE(Compress_VectorUt(words, out.data(), 6, 3, 0, 1.0, 0.0, 0xF0, kInt16_DataFormat, true, false, false));
  EXPECT_EQ(out, (std::vector<float>{0x13, 0x24}));
  // Scaled int16 means, added to what is there.
  const int16_t ints[4] = {10, 20, 30, 50};
  std::vector<float> sums = {1, 1};
  // The groups (10, 20) and (30, 50) have means 15 and 40. 0.5 * 15 + 2 + 1 = 10.5 and 0.5 * 40 +
  // 2 + 1 = 23.
  ASSERT_TRUE(Compress_VectorUt(ints, sums.data(), 4, 2, 0, 0.5, 2.0, 0, kInt16_DataFormat, true, false, false));
  EXPECT_EQ(sums, (std::vector<float>{10.5, 23}));
}

TEST_F(CompressTest, RefusesOtherFormatsAndTooSmallScratch) {
  NotebookCapture_TreeTest notebook;
  const double r64[6] = {};
  float out[2] = {};
  // real64 and int32 sources each raise the same alert.
  EXPECT_FALSE(Compress_VectorUt(r64, out, 6, 3, 0, 1, 0, 0, kReal64_DataFormat, false, false, false));
  EXPECT_FALSE(Compress_VectorUt(r64, out, 6, 3, 0, 1, 0, 0, kInt32_DataFormat, false, false, false));
  EXPECT_EQ(notebook.alerts, (std::vector<std::string>{"Compress: illegal data format",
                                                       "Compress: illegal data format"}));
  // The filter needs the samples twice plus its margins in the scratch vector;
  // a source longer than that is refused instead of overrunning it.
  std::vector<float> source(2000, 1.0f);
  std::vector<float> target(200, -1.0f);
  // 4096 bytes hold 1024 floats, too few for 2000 samples, and target[0] shows that nothing was
  // written. 64 KB holds 16384 floats, which is enough.
  EXPECT_FALSE(Compress_VectorUt(source.data(), target.data(), 2000, 10, 0, 1, 0, 0, kReal32_DataFormat, false,
                                 false, true));
  EXPECT_EQ(target[0], -1.0f);
  SetScratch(64 * 1024);
  ASSERT_TRUE(Compress_VectorUt(source.data(), target.data(), 2000, 10, 0, 1, 0, 0, kReal32_DataFormat, false,
                                false, true));
  EXPECT_NEAR(target[100], 1.0f, 1e-4);  // a constant stays constant away from the edges
  EXPECT_LT(target[0], 0.99f);            // and meets the zeros beyond its ends
}

// Compress as it was first written: the int16 samples as floats, summed in
// double one after the other, then scaled.
std::vector<float> CompressAsFloatSums(const std::vector<int16_t>& x, std::vector<float> target, int32_t factor,
                                       int32_t taken, double scale, double offset, bool add) {
  for (size_t g = 0; g < target.size(); ++g) {
    double sum = 0.0;
    for (int32_t k = 0; k < taken; ++k) sum += static_cast<float>(x[g * static_cast<size_t>(factor) + k]);
    const double value = scale * (sum / taken) + offset;
    target[g] = add ? static_cast<float>(target[g] + value) : static_cast<float>(value);
  }
  return target;
}

// Random int16 samples with the range's ends, compressed whole, by the first
// sample of each group and by the mean of each group, stored and added, give
// the bits of the float sums.
TEST_F(CompressTest, Int16GroupsGiveTheBitsOfFloatSums) {
  SetScratch(32 * 1024);
  // A fixed linear congruential seed makes the samples the same on every run. Every eleventh
  // sample is set to an end of the int16 range.
  uint32_t seed = 7;
  std::vector<int16_t> x(5003);
  for (int16_t& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(seed >> 16);
  }
  for (size_t k = 0; k < x.size(); k += 11) x[k] = k % 2 != 0 ? int16_t{-32768} : int16_t{32767};
  struct Case {
    int32_t factor;
    bool skipMode;
    bool add;
  } cases[] = {{1, true, false}, {1, false, true}, {4, false, false}, {4, false, true},
               {4, true, false}, {7, false, false}, {7, true, true},  {1000, false, false}};
  // 5003 is not a multiple of any factor, so trailing samples go unused. Factor 1000 gives five
  // groups.
  for (const Case& c : cases) {
    const int32_t groups = 5003 / c.factor;
    std::vector<float> start(static_cast<size_t>(groups));
    // The start values differ from group to group, so add mode sums onto varied non-zero targets.
    for (int32_t g = 0; g < groups; ++g) start[static_cast<size_t>(g)] = 0.37f * static_cast<float>(g % 101 - 50);
    for (const auto& [scale, offset] : {std::pair{3.0517578125e-4, 0.0}, std::pair{1e-12 / 3.2, -2.5e-11}}) {
      std::vector<float> out = start;
      ASSERT_TRUE(Compress_VectorUt(x.data(), out.data(), 5003, c.factor, 0, scale, offset, 0, kInt16_DataFormat,
                                    c.add, c.skipMode, false));
      const std::vector<float> expected =
          CompressAsFloatSums(x, start, c.factor, c.skipMode ? 1 : c.factor, scale, offset, c.add);
      // memcmp compares bits, so any change in the order of the additions or in their precision
      // fails the test.
      ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
          << "factor " << c.factor << " skip mode " << c.skipMode << " add " << c.add << " scale " << scale;
    }
  }
}

TEST(VectorUt, ZeroOffsetFromTheSecondHalfOfASegment) {
  StimHooks_VectorUt hooks{};
  // The trace is its own DA source, and its one segment starts at point 20 and is 100 points long.
  hooks.traceDASource = [](TreeNode trace, TreeNode) -> TreeNode { return trace; };
  hooks.segmentPoints = [](int32_t, TreeNode, TreeNode, double, int32_t, int32_t& start, int32_t& length) {
    start = 20;
    length = 100;
    return length;
  };
  InstallStimHooks_VectorUt(hooks);
  std::vector<float> samples(200);
  for (int32_t i = 0; i < 200; ++i) samples[i] = static_cast<float>(i);
  samples[80] = NAN;  // invalid samples are passed over
  PulsedSweep sweep{};
  PulsedTrace trace{};
  trace.samples = samples.data();
  trace.loadedPoints = 200;
  // Segment 1 with 0.5 takes the segment's second half, points 70 to 119. The NaN at 80 is
  // skipped, so the offset is the mean of the 49 valid points.
  ComputeZeroData_VectorUt(&sweep, &trace, &sweep, 1, 0.5, 1.0);
  double sum = 0;
  for (int32_t i = 70; i <= 119; ++i) sum += i == 80 ? 0 : i;
  EXPECT_DOUBLE_EQ(trace.zeroOffset, sum / 49);
  trace.zeroOffset = 7;
  ComputeZeroData_VectorUt(&sweep, &trace, &sweep, 0, 0.5, 1.0);  // segments are 1-based
  EXPECT_EQ(trace.zeroOffset, 7);
  InstallStimHooks_VectorUt(StimHooks_VectorUt{});
  // With the hooks reset, no source channel is found and the offset keeps its value of 7.
  ComputeZeroData_VectorUt(&sweep, &trace, &sweep, 1, 0.5, 1.0);  // no source channel
  EXPECT_EQ(trace.zeroOffset, 7);
}

}  // namespace
