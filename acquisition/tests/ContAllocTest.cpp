#include "acquisition/tests/AcqFixture.h"

#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"

#include <cstring>

using acqtest::AcqTest;

namespace {

class ContAllocTest : public AcqTest {
 protected:
  // Channel 1 stimulates (its template 20 ms at 100 µs: 200 samples); every
  // recording channel takes it as its DA source.
  TreeNode Sequence(int32_t leaks) {
    StimulationRecord& s = pool_.AddSequence("S", 1e-4, 1);
    s.numberLeaks = leaks;
    return pool_.Sequence(1);
  }
  StimChannelRecord& Channel(TreeNode seq, AdcInputKind kind, bool stored, LeakStoreMode leak, int32_t compression = 1) {
    StimChannelRecord& c = pool_.AddChannel(seq);
    c.linkedChannel = 1;
    c.adcInputKind = static_cast<uint8_t>(kind);
    c.storeTrace = stored;
    c.leakStoreMode = static_cast<uint8_t>(leak);
    c.compression = compression;
    const int32_t i = Count_Stim(seq);
    pool_.AddSegment(pool_.Channel(1, i), 0.0, 0.01);
    pool_.AddSegment(pool_.Channel(1, i), -0.05, 0.01);
    return c;
  }
  TestPool_Stim pool_;
};

TEST_F(ContAllocTest, TraceBuffersFollowTheOrderOfTheSweepsTraces) {
  TreeNode seq = Sequence(4);
  Channel(seq, AdcInputKind::Analog, false, LeakStoreMode::NoLeak, 4);      // unstored: last
  Channel(seq, AdcInputKind::Analog, true, LeakStoreMode::StoreEach, 1);    // stored, 1 + 4 leaks
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc(seq));
  // Stored trace, averaged leak, four individual leaks (200 points each), then
  // the unstored trace compressed by 4 (50 points).
  ASSERT_EQ(TrcBufCount_ContAlloc(), 7);
  const int32_t expected[7] = {200, 200, 200, 200, 200, 200, 50};
  for (int32_t n = 1; n <= 7; ++n) EXPECT_EQ(AllocatedBytes_ContAlloc(n), expected[n - 1] * 4) << n;
  // Each slot holds its values plus 16 more: 16 bytes before the data.
  for (int32_t n = 1; n < 7; ++n) {
    EXPECT_EQ(reinterpret_cast<char*>(TrcBufferAdr_ContAlloc(n + 1)) - reinterpret_cast<char*>(TrcBufferAdr_ContAlloc(n)),
              (expected[n - 1] + 16) * 4);
  }
  // The stored input first; both inputs as long as channel 1's template.
  ASSERT_EQ(AdcBufCount_ContAlloc(), 2);
  EXPECT_EQ(AdcBufferSize_ContAlloc(0), 200);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(1) - AdcBufferAdr_ContAlloc(0), 200);
  EXPECT_EQ(AdcBufArray_ContAlloc()[1], AdcBufferAdr_ContAlloc(1));
}

TEST_F(ContAllocTest, DigitalInputsShareOneAcquisitionBuffer) {
  TreeNode seq = Sequence(0);
  Channel(seq, AdcInputKind::DigitalWord, true, LeakStoreMode::NoLeak);
  Channel(seq, AdcInputKind::DigitalBit, true, LeakStoreMode::NoLeak);
  Channel(seq, AdcInputKind::Analog, false, LeakStoreMode::NoLeak);
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc(seq));
  EXPECT_EQ(AdcBufCount_ContAlloc(), 2);
  EXPECT_EQ(TrcBufCount_ContAlloc(), 3);
}

TEST_F(ContAllocTest, AccessorsOutsideTheirRangesGiveNothing) {
  TreeNode seq = Sequence(0);
  Channel(seq, AdcInputKind::Analog, true, LeakStoreMode::NoLeak);
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc(seq));
  EXPECT_EQ(ReservedBytes_ContAlloc(), 16);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(0), nullptr);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(33), nullptr);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(-1), nullptr);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(22), nullptr);
  EXPECT_EQ(AllocatedBytes_ContAlloc(0), 0);
  EXPECT_NE(TrcBufferAdr_ContAlloc(1), nullptr);
}

TEST_F(ContAllocTest, AreasGrowButNeverShrinkAndKeepTheirMinimum) {
  TreeNode seq = Sequence(0);
  Channel(seq, AdcInputKind::Analog, true, LeakStoreMode::NoLeak);
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc(seq));
  float* first = TrcBufferAdr_ContAlloc(1);
  // 32 buffers of MaxSamplePoints values fit the minimal area without a new one.
  ASSERT_TRUE(AllocateBuffers_ContAlloc(32, 22, State_StimBase.maxSamplePoints - 16, 10));
  EXPECT_EQ(TrcBufferAdr_ContAlloc(1), first);
  std::memset(TrcBufferAdr_ContAlloc(32), 0x7F, AllocatedBytes_ContAlloc(32));
  // Larger than the minimum: a new area, zeroed.
  ASSERT_TRUE(AllocateBuffers_ContAlloc(32, 1, State_StimBase.maxSamplePoints * 2, 10));
  EXPECT_EQ(TrcBufferAdr_ContAlloc(32)[0], 0.0f);
  EXPECT_EQ(TrcBufCount_ContAlloc(), 32);
  EXPECT_FALSE(AllocateBuffers_ContAlloc(0, 1, 10, 10));
}

TEST_F(ContAllocTest, RefusesTooManyTracesAndFailedAllocations) {
  TreeNode seq = Sequence(40);
  Channel(seq, AdcInputKind::Analog, true, LeakStoreMode::StoreEach);
  EXPECT_FALSE(AllocateAdcAndTraceBuffers_ContAlloc(seq));
  EXPECT_TRUE(acqtest::AlertShown("Too many Traces!"));

  static std::string memory;
  InstallMemoryAlert_ContAlloc([](StrRef m) { memory = std::string(m.view()); });
  AsStimulation_Stim(seq)->numberLeaks = 0;
  State_StimBase.maxSamplePoints = 600000000;  // an area beyond what one block can hold
  EXPECT_FALSE(AllocateAdcAndTraceBuffers_ContAlloc(seq));
  EXPECT_EQ(memory, "Trace Buffers could not be allocated.");
  EXPECT_EQ(TrcBufCount_ContAlloc(), 0);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(1), nullptr);
}

TEST_F(ContAllocTest, TempBufferRemembersItsLastTrace) {
  PulsedTrace a{}, b{};
  float* buffer = nullptr;
  int32_t bytes = 0;
  bool same = true;
  ASSERT_TRUE(Get_TempBuffer(&a, 3, buffer, bytes, same));
  EXPECT_FALSE(same);
  EXPECT_EQ(bytes, State_StimBase.maxSamplePoints * 4);
  ASSERT_TRUE(Get_TempBuffer(&a, 3, buffer, bytes, same));
  EXPECT_TRUE(same);
  ASSERT_TRUE(Get_TempBuffer(&b, 3, buffer, bytes, same));
  EXPECT_FALSE(same);
  ASSERT_TRUE(Get_TempBuffer(&a, 3, buffer, bytes, same));
  EXPECT_FALSE(same);
  // Number 0 means buffer 1, which then forgets its last trace.
  ASSERT_TRUE(Get_TempBuffer(&a, 1, buffer, bytes, same));
  ASSERT_TRUE(Get_TempBuffer(&a, 0, buffer, bytes, same));
  EXPECT_FALSE(same);
  a.dataPoints = State_StimBase.maxSamplePoints + 1;
  EXPECT_FALSE(Get_TempBuffer(&a, 2, buffer, bytes, same));
  EXPECT_TRUE(acqtest::NotebookHas("Number of data cannot be > Max. Sample Points!"));
}

// One failed allocation must not take the other buffers with it: a caller
// still working in buffer 1 keeps its data.
TEST_F(ContAllocTest, FailedTempBufferLeavesTheOthersIntact) {
  PulsedTrace a{};
  float* one = nullptr;
  int32_t bytes = 0;
  bool same = false;
  ASSERT_TRUE(Get_TempBuffer(&a, 1, one, bytes, same));
  one[0] = 42.0f;
  const int32_t points = State_StimBase.maxSamplePoints;
  State_StimBase.maxSamplePoints = 600000000;
  float* two = nullptr;
  EXPECT_FALSE(Get_TempBuffer(nullptr, 2, two, bytes, same));
  EXPECT_TRUE(acqtest::NotebookHas("Error: temp. data buffer could not be allocated."));
  State_StimBase.maxSamplePoints = points;
  float* again = nullptr;
  ASSERT_TRUE(Get_TempBuffer(&a, 1, again, bytes, same));
  EXPECT_TRUE(same);
  EXPECT_EQ(again, one);
  EXPECT_EQ(again[0], 42.0f);
}

}  // namespace
