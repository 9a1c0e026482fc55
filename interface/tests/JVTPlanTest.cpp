/*
 * Tests how channels are planned into hardware sequences: counting physical channels, rounding
 * timer intervals, choosing the interval, ticks and compression per type, and assigning KYV3200
 * slots. It also covers per-channel time offsets, JVT21 and JVT23 sequence words, pipeline
 * lengths, and the JVT23's cache of the last sequence sent. Types are chosen with SetBoardType_JVT
 * while closed: 0 is the JVT21, 1 the JVT23 and 2 the KYV3200. Only the last test opens the
 * interface, through a spy that counts sequence uploads.
 */
#include "JvtFixture.h"

namespace jvttest {
namespace {

using PlanTest = JvtTest;

TEST_F(PlanTest, PhysicalChannelsTable) {
  // Each row gives the number of DACs, the number of ADCs and the expected physical channel count.
  const int32_t cases[][3] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 1, 4}, {0, 5, 5}, {7, 2, 8},
                              {9, 0, 10}, {11, 3, 16}, {0, 17, 20}, {21, 0, 21}};
  for (const auto& c : cases) EXPECT_EQ(PhysicalChannels_JVT(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(PlanTest, TimerRounding) {
  SetBoardType_JVT(0);
  // On the JVT21, intervals are clamped to between 5 µs and 0.05 s.
  EXPECT_DOUBLE_EQ(CheckSampleInterval_JVT(1e-7), 5e-6);
  EXPECT_DOUBLE_EQ(CheckSampleInterval_JVT(1.0), 0.05);
  SetBoardType_JVT(1);
  double interval = 7.3e-6;
  // On the JVT23, 7.3 µs rounds to 7.5 µs, or 6 ticks of 1.25 µs. The interval is rewritten in
  // place.
  EXPECT_EQ(SecondsToTicks_JVT(interval), 6);
  EXPECT_DOUBLE_EQ(interval, 7.5e-6);
}

struct PlanCase {
  int32_t type;
  int32_t dacs;
  int32_t adcs;
  double request;
  double interval;
  int32_t ticks;
  int32_t compression;
};

TEST_F(PlanTest, IntervalAndCompressionTable) {
  // On the JVT21 one entry can last at most 50000 ticks of 1 µs (0.05 s), so 0.2 s is reached with
  // a compression of 4. 0.07 s rounds to 0.05 s with a compression of 1, and 0.08 s rounds to 0.1
  // s with a compression of 2. The KYV3200 ticks in 5 µs steps, so 1e-4 s is 20 ticks.
  const PlanCase cases[] = {
      {0, 1, 3, 1e-4, 1e-4, 25, 1},     // 4 entries of 25 us
      {0, 1, 1, 0.2, 0.2, 50000, 4},
      {0, 1, 1, 0.07, 0.05, 50000, 1},
      {0, 1, 1, 0.08, 0.1, 50000, 2},
      {1, 1, 1, 7.3e-6, 7.5e-6, 6, 1},
      {1, 4, 8, 40e-6, 40e-6, 4, 1},
      {2, 0, 3, 1e-5, 2e-5, 1, 1},      // 3 slots planned as 4
      {2, 1, 1, 1e-4, 1e-4, 20, 1},
      {2, 1, 1, 0.2, 0.2, 10000, 4},
  };
  for (const PlanCase& c : cases) {
    SetBoardType_JVT(c.type);
    const int16_t dacs[4] = {0, 1, 2, 3};
    const int16_t adcs[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ChannelPlan_JVT plan;
    ASSERT_TRUE(PlanChannels_JVT(0, c.dacs, c.adcs, dacs, adcs, c.request, plan));
    EXPECT_NEAR(plan.interval, c.interval, 1e-15) << c.type << " " << c.request;
    EXPECT_EQ(plan.ticks, c.ticks) << c.type << " " << c.request;
    EXPECT_EQ(plan.compression, c.compression) << c.type << " " << c.request;
  }
}

// Each row holds the DAC and ADC channels with their expected slots (from 1) and the total slot
// count.
struct SlotCase {
  std::vector<int16_t> dacs;
  std::vector<int16_t> adcs;
  std::vector<int16_t> dacSlots;
  std::vector<int16_t> adcSlots;
  int32_t slotCount;
};

TEST_F(PlanTest, Kyv3200SlotsAndLanes) {
  SetBoardType_JVT(2);
  // Inputs 0, 1 and 2 take slots 1 to 3. Inputs 0 and 4, inputs 0 and 8, and inputs 16 and 17
  // share slot 1, as do outputs 0 and 1 and outputs 0 and 4. Three outputs 0, 1 and 2 need two
  // slots.
  const SlotCase cases[] = {
      {{}, {0, 1, 2}, {}, {1, 2, 3}, 3},
      {{}, {0, 4}, {}, {1, 1}, 1},
      {{}, {0, 8}, {}, {1, 1}, 1},
      {{0, 1}, {}, {1, 1}, {}, 1},
      {{0, 1, 2}, {}, {1, 1, 2}, {}, 2},
      {{0, 4}, {}, {1, 1}, {}, 1},
      {{}, {16, 17}, {}, {1, 1}, 1},
  };
  for (const SlotCase& c : cases) {
    ChannelPlan_JVT plan;
    ASSERT_TRUE(Kyv3200ChannelSlots_JVT(static_cast<int32_t>(c.dacs.size()), static_cast<int32_t>(c.adcs.size()),
                                        c.dacs.data(), c.adcs.data(), plan));
    for (size_t i = 0; i < c.dacSlots.size(); ++i) EXPECT_EQ(plan.dacSlots[i], c.dacSlots[i]) << i;
    for (size_t i = 0; i < c.adcSlots.size(); ++i) EXPECT_EQ(plan.adcSlots[i], c.adcSlots[i]) << i;
    EXPECT_EQ(plan.slotCount, c.slotCount);
  }
}

TEST_F(PlanTest, Kyv3200RunsOutOfSlots) {
  SetBoardType_JVT(2);
  // With every input on channel 0, 22 inputs still fit but 23 run out of slots.
  std::vector<int16_t> adcs(23, 0);
  ChannelPlan_JVT plan;
  EXPECT_FALSE(Kyv3200ChannelSlots_JVT(0, 23, nullptr, adcs.data(), plan));
  EXPECT_TRUE(Kyv3200ChannelSlots_JVT(0, 22, nullptr, adcs.data(), plan));
}

TEST_F(PlanTest, ChannelOffsets) {
  const int16_t dacs[1] = {0};
  const int16_t adcs[3] = {0, 1, 2};
  double dacOffsets[1];
  double adcOffsets[3];
  SetBoardType_JVT(0);
  double interval = 1e-4;
  // JVT21: input 2 starts 50 µs into the 100 µs interval. JVT23: input 1 is 25 µs minus one whole
  // interval. KYV3200: input 2 is at 10 µs.
  ASSERT_TRUE(GetOffsets_JVT(0, 1, 3, dacs, adcs, interval, dacOffsets, adcOffsets));
  EXPECT_DOUBLE_EQ(adcOffsets[2], 5e-5);
  SetBoardType_JVT(1);
  interval = 1e-4;
  ASSERT_TRUE(GetOffsets_JVT(0, 1, 3, dacs, adcs, interval, dacOffsets, adcOffsets));
  EXPECT_DOUBLE_EQ(dacOffsets[0], 0.0);
  EXPECT_DOUBLE_EQ(adcOffsets[1], 2.5e-5 - 1e-4);
  SetBoardType_JVT(2);
  interval = 1e-4;
  ASSERT_TRUE(GetOffsets_JVT(0, 1, 3, dacs, adcs, interval, dacOffsets, adcOffsets));
  EXPECT_DOUBLE_EQ(adcOffsets[2], 10e-6);
}

struct WordCase {
  int32_t dac;
  int32_t adc;
  uint16_t word;
};

TEST_F(PlanTest, Jvt21SequenceWords) {
  SetBoardType_JVT(0);
  // Each row holds the DAC, the ADC and the expected JVT21 sequence word.
  const WordCase cases[] = {{0, 0, 0x1F}, {3, 7, 0x00}, {1, 2, 0x15}, {8, 16, 0x60}, {2, 16, 0x28}};
  for (const WordCase& c : cases) EXPECT_EQ(Jvt21SequenceWord_JVT(c.dac, c.adc), c.word) << c.dac << " " << c.adc;
}

TEST_F(PlanTest, Jvt23SequenceWords) {
  SetBoardType_JVT(1);
  // The ADC field starts at bit 7 and the DAC field at bit 11. Out-of-range channels 9 and 16 give
  // fields 4 and 8, and the flag combinations add 0xC000 or 0x4000, as the rows show.
  EXPECT_EQ(Jvt23SequenceWord_JVT(0, 0, true, false), 0x0000);
  EXPECT_EQ(Jvt23SequenceWord_JVT(3, 5, true, false), (5 << 7) | (3 << 11));
  EXPECT_EQ(Jvt23SequenceWord_JVT(9, 16, true, false), (8 << 7) | (4 << 11));
  EXPECT_EQ(Jvt23SequenceWord_JVT(8, 1, true, true), (1 << 7) | (5 << 11) | 0xC000);
  EXPECT_EQ(Jvt23SequenceWord_JVT(1, 1, false, true), (1 << 7) | (7 << 11) | 0x4000);
}

TEST_F(PlanTest, PipelineLengths) {
  // Each row holds the type, DACs, ADCs and expected pipeline length: always 5 on the JVT21,
  // growing with channels on the JVT23 (5, 7, 19), and 0 on the KYV3200.
  const int32_t cases[][4] = {{0, 1, 1, 5}, {0, 8, 8, 5}, {1, 1, 1, 5}, {1, 2, 1, 7}, {1, 4, 8, 19}, {2, 4, 8, 0}};
  for (const auto& c : cases) {
    SetBoardType_JVT(c[0]);
    SetPipelineLength_JVT(c[1], c[2]);
    EXPECT_EQ(facade_JVT.pipelineLength, c[3]);
  }
}

// The JVT23 keeps its sequence RAM: the same sequence again is not resent,
// a new initialisation sends it again.
int32_t sequenceSends = 0;
JvtFramework spy;

// The spy counts uploads and passes each one on to the emulator, so the board still holds the
// sequence.
int32_t CountingSetSequence(void* device, int32_t length, const uint16_t* words) {
  ++sequenceSends;
  return Framework_JvtEmu().JVT23_SetSequence(device, length, words);
}

TEST_F(PlanTest, Jvt23SequenceSentOnlyWhenItChanged) {
  spy = Framework_JvtEmu();
  spy.JVT23_SetSequence = CountingSetSequence;
  SetFramework_JvtBinding(&spy);
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const int16_t dacs[2] = {0, 1};
  const int16_t adcs[2] = {2, 3};
  sequenceSends = 0;
  SetSequence_JVT(2, 2, 2, dacs, adcs, true);
  // An identical second request is not sent, so only one upload is counted.
  SetSequence_JVT(2, 2, 2, dacs, adcs, true);
  EXPECT_EQ(sequenceSends, 1);
  const int16_t other[2] = {3, 2};
  SetSequence_JVT(2, 2, 2, dacs, other, true);
  EXPECT_EQ(sequenceSends, 2);
  // Opening again forgets the cached sequence, so the same sequence is uploaded once more.
  ASSERT_TRUE(InitInterface_JVT(1)) << ErrorText();
  sequenceSends = 0;
  SetSequence_JVT(2, 2, 2, dacs, other, true);
  EXPECT_EQ(sequenceSends, 1);
}

}  // namespace
}  // namespace jvttest
