/*
 * Tests the continuous mode of `LockInContext`, in which samples arrive in blocks rather than as
 * one sweep. `SetupOnBuffers` writes results into caller-owned trace buffers, `BeginSegment` opens
 * the segment, and each `Chunk` adds one block. A block's samples that do not complete an average
 * are carried into the next call. `Buffers` fills every entry with -1, so an untouched entry shows
 * that nothing was written there.
 */
#include "measure/LockInCompute.h"
#include "measure/tests/LockInReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

LockInSetup Continuous(int32_t cyclesPerAverage, int32_t skip = 0) {
  LockInSetup s;
  s.cycle = kCycle;
  s.sampleInterval = kDt;
  s.cyclesPerAverage = cyclesPerAverage;
  s.cyclesToSkip = skip;
  s.theoAmplitude = kAmplitude;
  return s;
}

LockInSegment Sine(bool stored = true) {
  LockInSegment seg;
  // A segment of 2^20 points never ends within these tests.
  seg.points = 1 << 20;
  seg.cyclic = true;
  seg.stored = stored;
  seg.dV = kDv;
  return seg;
}

// The result vectors on buffers of n entries, as the traces of a sweep give them.
struct Buffers {
  std::vector<std::vector<float>> storage;
  std::array<float*, kVectors_LockInCompute> pointers{};
  // Each buffer gets one guard entry past the n that the context is told of.
  explicit Buffers(int32_t n) : storage(kVectors_LockInCompute, std::vector<float>(static_cast<size_t>(n) + 1, -1.0f)) {
    for (int32_t v = 0; v < kVectors_LockInCompute; ++v)
      pointers[static_cast<size_t>(v)] = storage[static_cast<size_t>(v)].data();
  }
  float CM(int32_t i) const { return storage[static_cast<size_t>(LockInVector::CM)][static_cast<size_t>(i)]; }
};

// At 10 cycles per average an average needs 1000 samples. It completes after blocks 4, 7 and 10
// (1200, 2100 and 3000 samples), with the remainder carried each time.
TEST(LockInContinuous, BlocksOf300GiveAveragesAtTheFourthAndSeventhBlock) {
  const std::vector<float> current = CellCurrent(CellModel{}, kCycle, kDt, 3000, kAmplitude, kDv);
  Buffers buffers(10);
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.SetupOnBuffers(Continuous(10), buffers.pointers, 10, error));
  context.BeginSegment(Sine());
  std::vector<int32_t> outputs;
  for (int32_t block = 0; block < 10; ++block) {
    ASSERT_TRUE(context.Chunk(current.data(), 3000, block * 300, 300, true, 0.0, nullptr));
    outputs.push_back(context.OutputIndex());
  }
  EXPECT_EQ(outputs, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3}));

  // The same values as the computation of the whole sweep.
  LockInContext sweep;
  ASSERT_TRUE(sweep.Setup(Continuous(10), 3, error));
  LockInSegment whole = Sine();
  whole.points = 3000;
  ASSERT_TRUE(sweep.ComputeSweep({current.data(), 3000}, {whole}, error));
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(buffers.CM(i), sweep.Vector(LockInVector::CM)[i]) << i;
}

TEST(LockInContinuous, SkippedAveragesConsumeTheirSamplesWithoutEntries) {
  const std::vector<float> current = CellCurrent(CellModel{}, kCycle, kDt, 4000, kAmplitude, kDv);
  Buffers buffers(10);
  LockInContext context;
  std::string error;
  // Skipping 11 cycles at 10 per average blanks two whole averages (2000 samples), and
  // `BeginSegment` writes their NaN entries at once.
  ASSERT_TRUE(context.SetupOnBuffers(Continuous(10, 11), buffers.pointers, 10, error));
  context.BeginSegment(Sine());
  EXPECT_EQ(context.OutputIndex(), 2);
  EXPECT_TRUE(std::isnan(buffers.CM(0)));
  EXPECT_TRUE(std::isnan(buffers.CM(1)));
  for (int32_t block = 0; block < 7; ++block) {
    ASSERT_TRUE(context.Chunk(current.data(), 4000, block * 300, 300, true, 0.0, nullptr));
  }
  EXPECT_EQ(context.OutputIndex(), 2);  // 2100 samples: the 2000 skipped and 100 carried
  for (int32_t block = 7; block < 9; ++block) {
    ASSERT_TRUE(context.Chunk(current.data(), 4000, block * 300, 300, true, 0.0, nullptr));
  }
  EXPECT_EQ(context.OutputIndex(), 2);  // 700 samples after the skipped ones
  // This block brings the total to 1000 samples after the skipped ones, completing the third
  // average.
  ASSERT_TRUE(context.Chunk(current.data(), 4000, 2700, 300, true, 0.0, nullptr));
  EXPECT_EQ(context.OutputIndex(), 3);
  EXPECT_NEAR(buffers.CM(2), 10e-12, 0.005 * 10e-12);
}

TEST(LockInContinuous, NonStoredBlocksOnlyCountTheirPoints) {
  Buffers buffers(10);
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.SetupOnBuffers(Continuous(1), buffers.pointers, 10, error));
  context.BeginSegment(Sine(false));
  // 250 unstored points at 100 per average count as two averages skipped (200); the remaining 50
  // are not counted, and no entry is written.
  ASSERT_TRUE(context.Chunk(nullptr, 0, 0, 250, false, 0.0, nullptr));
  EXPECT_EQ(context.SkippedPoints(), 200);
  EXPECT_EQ(context.OutputIndex(), 0);
  EXPECT_EQ(buffers.CM(0), -1.0f);
}

// Computed entries, the NaN of a non-cyclic segment and those of skipped
// averages all stop at the end of the trace buffers of four entries.
TEST(LockInContinuous, OutputStopsAtTheEndOfTheTraceBuffers) {
  const std::vector<float> current = CellCurrent(CellModel{}, kCycle, kDt, 2000, kAmplitude, kDv);
  struct Case {
    const char* what;
    bool cyclic;
    int32_t skip;
  } cases[] = {{"computed", true, 0}, {"non-cyclic", false, 0}, {"skipped", true, 600}};
  // 2000 samples make 20 one-cycle averages, and the skip of 600 exceeds them. Only the first four
  // entries may be written in each case; the guard must stay -1.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Buffers buffers(4);  // one guard entry past the four
    LockInContext context;
    std::string error;
    ASSERT_TRUE(context.SetupOnBuffers(Continuous(1, k.skip), buffers.pointers, 4, error));
    LockInSegment segment = Sine();
    segment.cyclic = k.cyclic;
    context.BeginSegment(segment);
    ASSERT_TRUE(context.Chunk(current.data(), 2000, 0, 2000, true, 0.0, nullptr));
    const bool computed = k.cyclic && k.skip == 0;
    if (computed) EXPECT_EQ(context.OutputIndex(), 4);
    EXPECT_EQ(std::isnan(buffers.CM(3)), !computed);
    for (const auto& v : buffers.storage) EXPECT_EQ(v[4], -1.0f);
  }
}

TEST(LockInContinuous, ACarriedPartBeforeTheBufferIsRefused) {
  Buffers buffers(4);
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.SetupOnBuffers(Continuous(1), buffers.pointers, 4, error));
  context.BeginSegment(Sine());
  std::vector<float> samples(200, 0.0f);
  // 50 samples are too few for an average and are carried over.
  ASSERT_TRUE(context.Chunk(samples.data(), 200, 0, 50, true, 0.0, nullptr));
  // The next block claims to start at 0 again: its carried 50 points would lie before the buffer.
  EXPECT_FALSE(context.Chunk(samples.data(), 200, 0, 100, true, 0.0, nullptr));
}

}  // namespace
