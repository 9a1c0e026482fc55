/*
 * Tests the lock-in model's functions on a small stimulus pool whose first DA channel mixes plain,
 * sine, square and continuous segments. Keep_LockInPgf snapshots a channel and its sequence before
 * edits, and Restore_LockInPgf puts the snapshot back. The tests also cover which segments are
 * lengthened and how cycles are counted over the shared time base. The rest check clamping of
 * cycle counts, the multiple-of-four rounding for measured-voltage points, the mode flags, the
 * symmetric square and the amplitude's display format.
 */
#include "measure/LockInPgfModel.h"

#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets a fresh pool: sequence 1 sampled at 10 µs, with two DA channels.
class LockInPgfModelTest : public ::testing::Test {
 protected:
  // Channel 1's segments are 5 ms plain, 0.5 ms sine, empty sine, 4 ms square and 3 ms continuous,
  // with a 1 ms sine cycle. Channel 2 has one 3.1 ms segment and its own cycle left unset.
  void SetUp() override {
    seq = pool.Sequence(1);
    StimChannelRecord& da = pool.AddChannel(seq);
    da.stimOutputKind = 1;
    da.sineCycle = 1e-3;
    da.sineAmplitude = 0.01;
    da.squareCycle = 2e-3;
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.005);
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.0005, SegmentClass::Sine);
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.0, SegmentClass::Sine);
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.004, SegmentClass::Square);
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.003, SegmentClass::Continuous);
    StimChannelRecord& second = pool.AddChannel(seq);
    second.stimOutputKind = 1;
    pool.AddSegment(pool.Channel(1, 2), 0.0, 0.0031);
  }
  // Reads channel 1 through the pool, so tests see whatever Keep, Restore or the setters wrote to
  // it.
  StimChannelRecord& Da() { return *AsChannel_Stim(pool.Channel(1, 1)); }

  // The pool must be declared before s, because s is initialised from pool.AddSequence and members
  // are built in declaration order.
  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("Lock", 1e-5);
  // Filled in by SetUp; tests that use seq must not run before it.
  TreeNode seq = nullptr;
};

// Snapshots first, then changes the mode, cycle, amplitude, counts, segment lengths, sample
// interval and a duration on the other channel. Restore must undo all of them.
TEST_F(LockInPgfModelTest, CancelPutsBackTheWaveTheLengthenedSegmentsAndTheSampleInterval) {
  StimChannelRecord& c = Da();
  const int32_t skip = c.lockInCount1;
  // The snapshot is taken while the channel is not yet lock-in, so Restore should clear sineLockIn
  // and the LockIn flag again.
  const Copy_LockInPgf kept = Keep_LockInPgf(seq, pool.Channel(1, 1));

  SetMode_LockInPgf(c, false, 2);
  SetCycle_LockInPgf(c, false, 1e-3);
  c.sineAmplitude = 0.05;
  c.sineAmplitudeSource = 3;
  c.lockInCount1 = skip + 4;
  c.chirpParam1 = 0.02;
  // Lengthens only segment 2, from 0.5 ms to 1 ms; segment 2 reads 0.0005 again after Restore.
  ASSERT_TRUE(LengthenSegments_LockInPgf(pool.Channel(1, 1), 1e-3));
  s.sampleInterval = 1e-6;
  pool.AsSegment(1, 2, 1).duration = 0.003;  // rounded to the new interval

  Restore_LockInPgf(kept, seq, pool.Channel(1, 1));
  EXPECT_EQ(c.sineMode, 0);
  EXPECT_FALSE(c.sineLockIn);
  EXPECT_EQ(c.stimFlags & LockIn_StimFlags, 0);
  EXPECT_DOUBLE_EQ(c.sineAmplitude, 0.01);
  EXPECT_EQ(c.sineAmplitudeSource, 0);
  EXPECT_EQ(c.lockInCount1, skip);
  EXPECT_DOUBLE_EQ(c.chirpParam1, 0.0);
  EXPECT_DOUBLE_EQ(s.sampleInterval, 1e-5);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 2).duration, 0.0005);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 2, 1).duration, 0.0031);
}

// Channel 2 gains a segment after Keep, so Restore leaves that channel's durations as they now are
// and does not reapply 3.1 ms.
TEST_F(LockInPgfModelTest, CancelLeavesAChannelWhoseSegmentsChangedMeanwhile) {
  const Copy_LockInPgf kept = Keep_LockInPgf(seq, pool.Channel(1, 1));
  pool.AddSegment(pool.Channel(1, 2), 0.0, 0.002);
  pool.AsSegment(1, 2, 1).duration = 0.01;
  Restore_LockInPgf(kept, seq, pool.Channel(1, 1));
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 2, 1).duration, 0.01);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 2, 2).duration, 0.002);
}

// A second call finds nothing shorter than a cycle and returns false.
TEST_F(LockInPgfModelTest, OnlyShortNonEmptyWaveSegmentsAreLengthened) {
  EXPECT_TRUE(LengthenSegments_LockInPgf(pool.Channel(1, 1), 1e-3));
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 1).duration, 0.005);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 2).duration, 1e-3);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 3).duration, 0.0);
  EXPECT_FALSE(LengthenSegments_LockInPgf(pool.Channel(1, 1), 1e-3));
}

TEST_F(LockInPgfModelTest, TotalCyclesCountTimingSegmentsButNotContinuousOnes) {
  StimChannelRecord& c = Da();
  EXPECT_EQ(TotalCycles_LockInPgf(pool.Channel(1, 1), false), 0) << "not a lock-in wave";
  // Mode 2 makes the sine a lock-in wave, and only then are cycles counted.
  SetMode_LockInPgf(c, false, 2);
  // 5 + round(0.5) + 0 + 4 cycles of 1 ms; the continuous segment not counted.
  EXPECT_EQ(TotalCycles_LockInPgf(pool.Channel(1, 1), false), 10);
  // The second channel has no timing of its own and counts the first's.
  StimChannelRecord& second = *AsChannel_Stim(pool.Channel(1, 2));
  // With ownTiming still false, channel 2 is counted over channel 1's segments and gives the same
  // 10.
  SetMode_LockInPgf(second, true, 2);
  second.squareCycle = 1e-3;
  EXPECT_EQ(TotalCycles_LockInPgf(pool.Channel(1, 2), true), 10);
}

TEST_F(LockInPgfModelTest, TwoDaChannelsShareTheFirstChannelsTimeBase) {
  // Both channels share the time base until channel 2 takes its own timing, which drops the count
  // from 2 to 1.
  EXPECT_EQ(SharedTimeBase_LockInPgf(seq, pool.Channel(1, 1)), 2);
  AsChannel_Stim(pool.Channel(1, 2))->ownTiming = true;
  EXPECT_EQ(SharedTimeBase_LockInPgf(seq, pool.Channel(1, 1)), 1);
}

// In these cases skip is held to 0..total-1 and average to 1..total, each on its own. {10,10,10}
// gives 9 and 10, more than the total together.
TEST(LockInPgfModel, CycleCountsStayInsideTheTotal) {
  struct Case {
    int32_t skip, average, total, wantSkip, wantAverage;
    bool changed;
  };
  const Case cases[] = {{12, 0, 10, 9, 1, true}, {-3, 11, 10, 0, 10, true}, {2, 4, 10, 2, 4, false},
                        {10, 10, 10, 9, 10, true}};
  for (const Case& k : cases) {
    StimChannelRecord c{};
    c.lockInCount1 = k.skip;
    c.lockInCount2 = k.average;
    EXPECT_EQ(ClampCounts_LockInPgf(c, k.total), k.changed) << k.skip << " " << k.average;
    EXPECT_EQ(c.lockInCount1, k.wantSkip);
    EXPECT_EQ(c.lockInCount2, k.wantAverage);
  }
}

// A tie rounds up, as 98 goes to 100, and 1 goes to 0.
TEST(LockInPgfModel, AMeasuredVoltageChannelTakesTheNearestMultipleOfFour) {
  const std::pair<int32_t, int32_t> cases[] = {{99, 100}, {98, 100}, {97, 96}, {100, 100}, {101, 100}, {1, 0}};
  for (const auto& [points, want] : cases) EXPECT_EQ(MeasuredVoltagePoints_LockInPgf(points), want) << points;
}

// A square lock-in loses its increment. The LockIn flag stays while either wave is still in
// lock-in mode.
TEST(LockInPgfModel, ModesSetTheirFlagsAndASquareLockInLosesItsBase) {
  StimChannelRecord c{};
  c.squareIncrement = 0.01;
  SetMode_LockInPgf(c, true, 2);
  EXPECT_TRUE(c.squareLockIn);
  EXPECT_NE(c.stimFlags & LockIn_StimFlags, 0);
  EXPECT_DOUBLE_EQ(c.squareIncrement, 0.0);
  SetMode_LockInPgf(c, false, 2);
  EXPECT_TRUE(WorksOnSine_LockInPgf(c, true)) << "both lock-in: the square uses the sine";
  SetMode_LockInPgf(c, true, 1);
  EXPECT_FALSE(c.squareLockIn);
  EXPECT_NE(c.stimFlags & LockIn_StimFlags, 0) << "the sine is still a lock-in wave";
  SetMode_LockInPgf(c, false, 0);
  EXPECT_EQ(c.stimFlags & LockIn_StimFlags, 0);
}

// A factor of 0.0005 is below the smallest, so it becomes 0 and the negative half copies the
// positive amplitude and source. A factor of 0.3 keeps the negative half.
TEST(LockInPgfModel, ASquareBelowTheSmallestDurationFactorIsSymmetric) {
  StimChannelRecord c{};
  c.squareDurationFactor = 0.0005;
  c.squarePosAmplitude = 0.02;
  c.squarePosSource = 4;
  c.squareNegAmplitude = -0.07;
  SymmetricSquare_LockInPgf(c);
  EXPECT_DOUBLE_EQ(c.squareDurationFactor, 0.0);
  EXPECT_DOUBLE_EQ(c.squareNegAmplitude, 0.02);
  EXPECT_EQ(c.squareNegSource, 4);
  c.squareDurationFactor = 0.3;
  c.squareNegAmplitude = -0.07;
  SymmetricSquare_LockInPgf(c);
  EXPECT_DOUBLE_EQ(c.squareNegAmplitude, -0.07);
}

// The amplitude's unit and field by what the channel drives, the recording
// mode, the run kind and the amplifier.
TEST(LockInPgfModel, TheAmplitudeIsShownInTheUnitOfTheChannelsRecordingMode) {
  // The largest finite single-precision float, used as the bound of an unlimited range.
  constexpr double kNoLimit = 3.402823466385288e38;
  const struct {
    bool stimInput;
    uint8_t amplMode;
    bool patch, kelo40;
    const char* unit;
    int32_t digits;
    double step, low, high, factor;
    bool relative;
  } cases[] = {
      {true, 2, true, false, " [pA]", 4, 0.001, -kNoLimit, kNoLimit, 1000.0, true},
      {true, 2, true, true, " [\xB5" "A]", 2, 10.0, -kNoLimit, kNoLimit, 0.001, true},
      {true, 2, false, false, " [A]", 4, 1e-16, -20.0, 20.0, 1.0, false},
      {true, 1, true, false, " [mV]", 1, 0.001, -10.0, 10.0, 1000.0, false},
      {true, 1, false, false, " [V]", 4, 0.0001, -10.0, 10.0, 1.0, false},
      {false, 2, true, false, " [V]", 4, 0.0001, -10.0, 10.0, 1.0, false},
  };
  // Only the unit and the range change with the recording mode. A relative amplitude appears only
  // for current stimulation on a patch amplifier.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.unit);
    StimChannelRecord c{};
    c.stimFlags = k.stimInput ? StimScale_StimFlags : 0;
    c.amplMode = k.amplMode;
    const AmplitudeFormat_LockInPgf f = Amplitude_LockInPgf(c, k.patch, k.kelo40);
    EXPECT_EQ(std::string(f.unit), k.unit);
    EXPECT_EQ(f.digits, k.digits);
    EXPECT_EQ(f.step, k.step);
    EXPECT_EQ(f.low, k.low);
    EXPECT_EQ(f.high, k.high);
    EXPECT_EQ(f.factor, k.factor);
    EXPECT_EQ(f.relative, k.relative);
  }
}

}  // namespace
