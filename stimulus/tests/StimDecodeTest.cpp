/*
 * Checks the decoding functions that turn a sequence's records into per-sweep values: incremented
 * amplitudes, segment voltages and durations, data-start delays, template lengths and point
 * counts, amplitudes at trace points and leak ranges. Each test builds a small pool with
 * TestPool_Stim, adding a sequence, then channels, then segments, all addressed by 1-based
 * indices. Expected values are worked out by hand from the segments' voltages, durations and the
 * sample interval.
 */
#include "stimulus/StimDecode.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One row: increment mode, sweep count, base value, increment, factor and the expected value of
// sweeps 1 onward.
struct IncrementCase {
  uint8_t mode;
  int32_t sweeps;
  double base, increment, factor;
  std::vector<double> expected;
};

class IncrementedValue : public ::testing::TestWithParam<IncrementCase> {};

// Traced from the rows: mode 0 gives base * factor^(n-1) + increment * (n-1), e.g. 10, 20+5,
// 40+10; modes 1 and 6 run down to the base; 2 and 7 swap neighbouring pairs; 3 and 8 do so from
// the top; 4 and 9 alternate between both ends; 10 and 11 step out on either side of the base.
TEST_P(IncrementedValue, GivesTheValueOfEverySweep) {
  TestPool_Stim pool;
  const IncrementCase& c = GetParam();
  // The sweep count matters: descending and interleaved orders are laid out over all c.sweeps
  // sweeps.
  pool.AddSequence("inc", 1e-4, c.sweeps);
  // Sweeps count from 1; values must agree within 1e-12.
  for (std::size_t n = 1; n <= c.expected.size(); ++n)
    EXPECT_NEAR(IncrementedValue_StimDecode(static_cast<int32_t>(n), pool.Sequence(1), c.base, c.increment, c.factor, c.mode),
                c.expected[n - 1], 1e-12)
        << "sweep " << n;
}

// Steps d of the interleaved and alternating modes shown through base 0 and increment 1.
INSTANTIATE_TEST_SUITE_P(
    AllTwelveModes, IncrementedValue,
    ::testing::Values(
        IncrementCase{0, 3, 10, 5, 1, {10, 15, 20}},
        IncrementCase{0, 3, 10, 5, 2, {10, 25, 50}},                 // V * Factor
        IncrementCase{5, 4, 10, 5, 2, {10, 15, 20, 30}},             // dV * Factor
        IncrementCase{1, 6, 0, 1, 1, {5, 4, 3, 2, 1, 0}},
        IncrementCase{6, 3, 0, 1, 1, {2, 1, 0}},
        IncrementCase{2, 6, 0, 1, 1, {0, 2, 1, 4, 3, 5}},
        IncrementCase{7, 6, 0, 1, 1, {0, 2, 1, 4, 3, 5}},
        IncrementCase{3, 6, 0, 1, 1, {5, 3, 4, 1, 2, 0}},
        IncrementCase{8, 6, 0, 1, 1, {5, 3, 4, 1, 2, 0}},
        IncrementCase{4, 6, 0, 1, 1, {0, 5, 1, 4, 2, 3}},
        IncrementCase{9, 6, 0, 1, 1, {0, 5, 1, 4, 2, 3}},
        IncrementCase{10, 5, 0, 10, 1, {0, 10, -10, 20, -20}},
        IncrementCase{11, 5, 0, 10, 1, {0, 10, -10, 20, -20}},
        IncrementCase{0, 4, 7, 0, -1, {7, -7, 7, -7}},              // negative factor without increment
        IncrementCase{12, 3, 1, 1, 1, {1, 2, 3}}));                 // unknown modes count up

TEST(StimDecode, StimSwpListMakesOnlyTheListedSweepsUseTheFullTemplate) {
  TestPool_Stim pool;
  pool.AddSequence("swp", 1e-4, 6);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  std::strcpy(ch.buildInstruction, "x+STIMSWP(1,3-5)");
  pool.AddSegment(pool.Channel(1, 1), -0.07, 0.01);
  pool.AddSegment(pool.Channel(1, 1), 0.02, 0.01);
  // Listed sweeps 1, 3, 4 and 5 get segment 2's own 0.02 V; sweeps 2 and 6 get -0.07 V, the first
  // segment's voltage.
  const std::vector<double> expected = {0.02, -0.07, 0.02, 0.02, 0.02, -0.07};
  for (int32_t n = 1; n <= 6; ++n)
    EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(n, pool.Sequence(1), pool.Channel(1, 1), pool.Segment(1, 1, 2), 0.0),
                     expected[n - 1]);
}

TEST(StimDecode, ScanRateRampWithRateZeroHasNoDuration) {
  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("ramp");
  s.useScanRates = true;
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
  StimSegmentRecord& ramp = pool.AddSegment(pool.Channel(1, 1), 0.1, 0.01, SegmentClass::Ramp);
  ramp.scanRate = 0.0;
  // A rate of zero yields zero duration rather than a division by zero.
  EXPECT_EQ(SegmentDuration_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), pool.Segment(1, 1, 2)), 0.0);
  ramp.scanRate = 2.0;  // 0.1 V at 2 V/s
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), pool.Segment(1, 1, 2)), 0.05);
}

TEST(StimDecode, DataStartShorterThanOneIntervalGivesNoDelay) {
  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("delay", 1e-3);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.0005).storeKind = 0;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
  s.dataStartSegment = 2;
  double conditioning = 0.0;
  // The segment before the data start lasts 0.0005 s, under one 1 ms interval, so there is no
  // delay.
  EXPECT_EQ(DataDelay_StimDecode(1, pool.Sequence(1), conditioning), 0.0);
  pool.AsSegment(1, 1, 1).duration = 0.02;
  s.dataStartTime = 0.001;
  // 0.02 s of the segment before plus 0.001 s into segment 2 gives 0.021 s; the conditioning part
  // is the 0.02 s alone.
  EXPECT_DOUBLE_EQ(DataDelay_StimDecode(1, pool.Sequence(1), conditioning), 0.021);
  EXPECT_DOUBLE_EQ(conditioning, 0.02);
}

TEST(StimDecode, DefaultPageWidths) {
  TestPool_Stim pool;
  pool.AddSequence("fast", 0.00005);
  pool.AddChannel(pool.Sequence(1));
  // 50 µs sampling gives a page width of 1.0; 0.1 s sampling with compression 1000 gives 10000.
  EXPECT_EQ(DefPageWidth_StimDecode(pool.Sequence(1)), 1.0);
  pool.AddSequence("slow", 0.1);
  pool.AddChannel(pool.Sequence(2)).compression = 1000;
  EXPECT_EQ(DefPageWidth_StimDecode(pool.Sequence(2)), 10000.0);
}

TEST(StimDecode, HoldingCarriesTheLastSegmentOverWhenAsked) {
  TestPool_Stim pool;
  pool.AddSequence("carry", 1e-4, 3);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01).voltageSource = Holding_Source;
  StimSegmentRecord& last = pool.AddSegment(pool.Channel(1, 1), 0.01, 0.01);
  last.voltageIncrement = 0.01;
  // Without holdLastSeg the caller's -0.07 V comes back even though the last segment moves each
  // sweep.
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(3, pool.Sequence(1), pool.Channel(1, 1), -0.07), -0.07);
  ch.holdLastSeg = true;
  // Sweeps 1 and 2 end at 0.01 and 0.02 V: sweep 3 holds at 0.02 V.
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(3, pool.Sequence(1), pool.Channel(1, 1), -0.07), 0.02);
}

TEST(StimDecode, TemplateLengthsFollowVaryingDurations) {
  TestPool_Stim pool;
  pool.AddSequence("len", 1e-3, 3);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01).durationIncrement = 0.01;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.005).storeKind = 0;
  // Segment 1 grows 0.01 s per sweep: sweep 3 has 0.03 + 0.005 = 0.035 s; sweep 1 has 0.015 s,
  // i.e. 15 points at 1 ms; 5 points are 0.005 s; sweep 2 has 0.02 + 0.005 s, i.e. 25 points.
  EXPECT_DOUBLE_EQ(MaxSweepTemplateLength_StimDecode(pool.Sequence(1)), 0.035);
  EXPECT_EQ(MinSweepTemplatePoints_StimDecode(pool.Sequence(1)), 15);
  EXPECT_EQ(MaxCondPoints_StimDecode(1, pool.Sequence(1)), 5);
  EXPECT_EQ(SweepTemplatePoints_StimDecode(2, pool.Sequence(1)), 25);
}

}  // namespace

namespace {

TEST(StimDecode, StoredPointsOfSegmentsAfterTheDataStart) {
  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("points", 1e-3);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.005).storeKind = 0;
  pool.AddSegment(pool.Channel(1, 1), -0.05, 0.010);
  pool.AddSegment(pool.Channel(1, 1), 0.02, 0.020);
  s.dataStartSegment = 2;
  s.dataStartTime = 0.002;
  int64_t first = 0, count = 0;
  // Segment 2 lasts 10 points but data starts 2 points in, leaving 8 points from index 0.
  EXPECT_EQ(SegmentPoints_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), 1e-3, 2, first, count), 8);
  EXPECT_EQ(first, 0);
  count = 0;
  // Segment 3 follows with all its 20 points, starting at index 8.
  EXPECT_EQ(SegmentPoints_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), 1e-3, 3, first, count), 20);
  EXPECT_EQ(first, 8);
  count = 15;  // a trace of 15 points ends inside segment 3
  // A 15-point trace keeps 15 - 8 = 7 of segment 3's points.
  EXPECT_EQ(SegmentPoints_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), 1e-3, 3, first, count), 7);
  count = 0;
  // Segment 1 lies before the data start and gives no points.
  EXPECT_EQ(SegmentPoints_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), 1e-3, 1, first, count), 0);
  // 8 + 20 = 28 stored points for the channel.
  EXPECT_EQ(ChannelPoints_StimDecode(1, pool.Sequence(1), pool.Channel(1, 1), pool.Channel(1, 1)), 28);
}

TEST(StimDecode, AmplitudeAtAPointOfAStoredTrace) {
  TestPool_Stim pool;
  pool.AddSequence("amp", 1e-3);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.004);
  pool.AddSegment(pool.Channel(1, 1), 0.04, 0.004, SegmentClass::Ramp);
  PulsedTrace trace{};
  trace.daChannel = 1;
  trace.xInterval = 1e-3;
  double a = 0.0;
  char unit[8] = {};
  // Four 1 ms points at 0 V, then a ramp to 0.04 V over four points; point 7 reads 0.03 V, three
  // quarters of the ramp.
  ASSERT_TRUE(IndexToAmplitude_StimDecode(trace, pool.Sequence(1), 1, 7, a, unit));
  EXPECT_NEAR(a, 0.03, 1e-12);
  EXPECT_STREQ(unit, "V");
  // Point 8 lies past the last segment.
  EXPECT_FALSE(IndexToAmplitude_StimDecode(trace, pool.Sequence(1), 1, 8, a, unit));
  trace.daChannel = 2;
  EXPECT_FALSE(IndexToAmplitude_StimDecode(trace, pool.Sequence(1), 1, 1, a, unit));
  // Only NaN differs from itself: a channel that does not exist leaves the amplitude NaN.
  EXPECT_TRUE(a != a);
}

// A segment's amplitude in the sweep a data-tree sweep names starts from the
// holding that sweep recorded for the channel's DA; outputs the sweep keeps
// no holding for start from the channel's own.
TEST(StimDecode, SegmentAmplitudeStartsFromTheSweepsRecordedHolding) {
  struct Case {
    const char* name;
    StimOutputKind kind;
    int16_t dac;
    bool relative;
    uint8_t amplMode;
    int32_t segment;
    double expected;
  };
  // Sweep 3 with holding -0.05 V recorded for DA 2: segment 2 reaches 0.02 + 2 * 0.01 = 0.04 V;
  // relative, 0.04 - 0.05 = -0.01 V; current clamp gives 0.04e-9.
  const Case cases[] = {
      {"the recorded holding", StimOutputKind::Analog, 2, false, 1, 1, -0.05},
      {"the segment in sweep 3", StimOutputKind::Analog, 2, false, 1, 2, 0.04},
      {"relative to the recorded holding", StimOutputKind::Analog, 2, true, 1, 2, -0.01},
      {"a digital output's own holding", StimOutputKind::DigitalWord, 2, false, 1, 1, -0.07},
      {"a DA above 15: its own holding", StimOutputKind::Analog, 16, false, 1, 1, -0.07},
      {"current clamp in the trace's units", StimOutputKind::Analog, 2, false, 2, 2, 0.04e-9},
      {"no such segment", StimOutputKind::Analog, 2, false, 1, 3, 0.0},
  };
  for (const Case& c : cases) {
    TestPool_Stim pool;
    pool.AddSequence("amp", 1e-4, 3);
    StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
    ch.holding = -0.07;
    ch.stimOutputKind = static_cast<uint8_t>(c.kind);
    ch.dacChannel = c.dac;
    ch.amplMode = c.amplMode;
    ch.stimFlags = static_cast<uint16_t>(StimScale_StimFlags | (c.relative ? Relative_StimFlags : 0));
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01).voltageSource = Holding_Source;
    pool.AddSegment(pool.Channel(1, 1), 0.02, 0.01).voltageIncrement = 0.01;
    PulsedSweep sweep{};
    sweep.sweepCount = 3;
    sweep.daHoldings[2] = -0.05;
    PulsedTrace trace{};
    trace.daChannel = 1;
    EXPECT_NEAR(SegmentAmplitude_StimDecode(&sweep, trace, pool.Sequence(1), c.segment), c.expected, 1e-15)
        << c.name;
  }
  TestPool_Stim pool;
  pool.AddSequence("probe", 1e-4, 3);
  pool.AddChannel(pool.Sequence(1)).dacChannel = 2;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01).voltageSource = Holding_Source;
  PulsedSweep sweep{};
  sweep.sweepCount = 1;
  PulsedTrace trace{};
  trace.daChannel = 1;
  // A holding passed by the caller replaces the recorded one.
  EXPECT_DOUBLE_EQ(SegmentAmplitude_StimDecode(&sweep, trace, pool.Sequence(1), 1, -0.09), -0.09)
      << "a holding the caller knows better";
  trace.daChannel = 2;
  // Trace channel 2 has no stimulus channel, so the amplitude is 0.
  EXPECT_EQ(SegmentAmplitude_StimDecode(&sweep, trace, pool.Sequence(1), 1), 0.0) << "no stimulus channel";
}

}  // namespace

namespace {

// Leak pulses span LeakSize times the amplitudes' distance from the holding,
// around the leak holding; alternating leaks mirror the larger side.
TEST(StimDecode, LeakRangeAroundTheLeakHolding) {
  struct Case {
    uint8_t holdMode;
    bool alternate;
    double low, high;
  };
  // Segments lie 0.01 V below and 0.10 V above the -0.07 V holding; times 0.25 that is 0.0025 and
  // 0.025 around -0.12 V; alternating mirrors 0.025 down to -0.145; hold mode 1 centres on -0.07 -
  // 0.12 = -0.19 V.
  const Case cases[] = {{0, false, -0.1225, -0.095}, {0, true, -0.145, -0.095}, {1, false, -0.1925, -0.165}};
  for (const Case& c : cases) {
    TestPool_Stim pool;
    pool.AddSequence("leak", 1e-4, 1).numberLeaks = 4;
    StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
    ch.holding = -0.07;
    ch.leakSize = 0.25;
    ch.leakHolding = -0.12;
    ch.leakHoldMode = c.holdMode;
    ch.leakAlternate = c.alternate;
    pool.AddSegment(pool.Channel(1, 1), -0.08, 0.01);
    pool.AddSegment(pool.Channel(1, 1), 0.03, 0.01);
    pool.AddSegment(pool.Channel(1, 1), 0.5, 0.01).voltageSource = Holding_Source;  // the holding: left out
    double low = 0.0, high = 0.0;
    GetLeakRange_StimDecode(pool.Sequence(1), pool.Channel(1, 1), low, high);
    EXPECT_NEAR(low, c.low, 1e-12) << int(c.holdMode) << c.alternate;
    EXPECT_NEAR(high, c.high, 1e-12) << int(c.holdMode) << c.alternate;
  }
}

}  // namespace
