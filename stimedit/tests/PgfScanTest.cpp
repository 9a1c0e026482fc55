/*
 * Tests how the stimulus editor turns ramp scan rates into durations and back, names the factor
 * row, raises short sweep intervals, sets up hardware leak subtraction and shows the checking
 * switch. ScanTest fixes the interface timing before each test, so the leak tests either reach or
 * fail to reach a 5 µs sample interval. Each test builds sequences through the PgfEditTest helpers
 * and calls one `_PgfProcs` function, checking the fields it rewrites and the questions it asks.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "tree/RunState.h"

#include <limits>

namespace {

class ScanTest : public PgfEditTest {
 protected:
  // An interface on a 0.5 µs clock that samples two channels in 5 µs.
  void SetUp() override {
    PgfEditTest::SetUp();
    // A 0.5 µs tick with a 1 µs minimum lets 5 µs be set; one leak test below raises the minimum
    // to make the setting fail.
    SecPerTick_JVTBase = 5e-7;
    MinSamplingTime_JVTBase = 1e-6;
  }
};

constexpr uint8_t kRampClass = static_cast<uint8_t>(SegmentClass::Ramp);

TEST_F(ScanTest, RampDurationsFollowFromScanRatesAndBack) {
  TreeNode s = Sequence("S", 2, 3);
  AsStimulation_Stim(s)->useScanRates = true;
  Channel(s, 1).holding = -0.07;
  StimSegmentRecord& up = Segment(s, 1, 1);
  StimSegmentRecord& down = Segment(s, 1, 2);
  StimSegmentRecord& back = Segment(s, 1, 3);
  up.segClass = down.segClass = back.segClass = kRampClass;
  up.voltage = 0.03;
  up.scanRate = 1.0;
  down.voltage = -0.07;
  down.scanRate = 1.0;
  back.voltageSource = Holding_Source;
  back.voltage = 0.5;
  back.scanRate = 0.0;
  Segment(s, 2, 1).scanRate = 9.0;
  // With holding -0.07, "up" runs to 0.03 at rate 1, giving (0.03 - -0.07) / 1 = 0.1. "down" runs
  // back to -0.07 in 0.1, and its rate takes the sign of the fall, -1. "back" targets the holding,
  // so its 0.5 is not used; at rate 0 it gets duration 0.
  ScanRateToDuration_PgfProcs(s, 1);
  EXPECT_NEAR(up.duration, 0.1, 1e-12);
  EXPECT_NEAR(down.duration, 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(down.scanRate, -1.0);
  EXPECT_EQ(back.duration, 0.0);
  EXPECT_EQ(Segment(s, 2, 1).scanRate, 9.0);  // another channel
  back.duration = 0.05;
  // In reverse, 0.05 from -0.07 to the holding -0.07 gives rate 0, and "up" gets 1 again.
  DurationToScanRate_PgfProcs(s, 1);
  EXPECT_NEAR(back.scanRate, 0.0, 1e-12);  // from -0.07 back to the holding
  EXPECT_NEAR(up.scanRate, 1.0, 1e-9);
}

TEST_F(ScanTest, TheFactorRowIsNamedAfterWhatTheUserEdits) {
  EXPECT_EQ(FactorHeading_PgfProcs(true), "Scan-fact./incr.");
  EXPECT_EQ(FactorHeading_PgfProcs(false), "t-fact./incr. [ms]");
  // With ProgramKind_StimBase at 2 the duration heading loses its "[ms]" unit.
  ProgramKind_StimBase = 2;
  EXPECT_EQ(FactorHeading_PgfProcs(false), "t-fact./incr.");
}

TEST_F(ScanTest, SwitchingScanRatesOnAndOff) {
  TreeNode s = Sequence("S", 1, 2);
  Segment(s, 1, 2).segClass = kRampClass;
  Segment(s, 1, 2).voltage = 0.1;
  Segment(s, 1, 2).duration = 0.05;
  Segment(s, 1, 2).durationIncrement = 0.01;
  Segment(s, 1, 1).voltage = 0.0;
  AsStimulation_Stim(s)->useScanRates = true;
  // With scan rates on, the ramp gets (0.1 - 0.0) / 0.05 = 2 and the non-ramp segment gets 0.
  ToggleScanRate_PgfProcs(s, 1);
  EXPECT_NEAR(Segment(s, 1, 2).scanRate, 2.0, 1e-12);
  EXPECT_EQ(Segment(s, 1, 1).scanRate, 0.0);
  AsStimulation_Stim(s)->useScanRates = false;
  // Turning them off sets every rate to 1 and clears the duration increment.
  ToggleScanRate_PgfProcs(s, 1);
  EXPECT_EQ(Segment(s, 1, 1).scanRate, 1.0);
  EXPECT_EQ(Segment(s, 1, 2).scanRate, 1.0);
  EXPECT_EQ(Segment(s, 1, 2).durationIncrement, 0.0);
}

TEST_F(ScanTest, ASweepIntervalShorterThanASweepIsRaised) {
  struct Case {
    int32_t sweeps;
    double interval, expected;
    bool alert;
  };
  // Each row is sweeps, interval, expected interval and alert. With 2 sweeps, 0.02 is shorter than
  // the 0.05 sweep and is raised to it with an alert. An interval of 0 stays, a single sweep keeps
  // 0.02, and 0.08 is long enough.
  for (const Case& c :
       {Case{2, 0.02, 0.05, true}, Case{2, 0.0, 0.0, false}, Case{1, 0.02, 0.02, false}, Case{2, 0.08, 0.08, false}}) {
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    TreeNode s = Sequence("S", 1, 1);
    StimulationRecord& seq = *AsStimulation_Stim(s);
    seq.sampleInterval = 5e-5;
    seq.numberSweeps = c.sweeps;
    seq.sweepInterval = c.interval;
    Segment(s, 1, 1).duration = 0.05;  // 1000 points
    EXPECT_EQ(CheckSweepInterval_PgfProcs(s, true), c.alert);
    EXPECT_NEAR(seq.sweepInterval, c.expected, 1e-12);
    EXPECT_EQ(Asked("Sweep Interval must be at least sweep duration (or zero)."), c.alert);
  }
}

TEST_F(ScanTest, TheHardwareLeakSamplesAt5MicrosecondsWithScaledCompression) {
  TreeNode s = Sequence("S", 2, 1);
  StimulationRecord& seq = *AsStimulation_Stim(s);
  seq.sampleInterval = 5e-5;
  seq.leakCompMode = 1;
  Channel(s, 2).stimOutputKind = 0;
  Channel(s, 1).compressionSkip = 0;
  Channel(s, 2).compressionSkip = 0;
  // The leak sets the interval from 5e-5 to 5e-6 and scales both channels' compression by the
  // ratio 10, from 1 to 10, even on channel 2, which has no output. A second call finds 5 µs
  // already set and reports Unchanged.
  EXPECT_EQ(SetLeakComp_PgfProcs(scope, s), PgfResult::Done);
  EXPECT_DOUBLE_EQ(seq.sampleInterval, 5e-6);
  EXPECT_EQ(Channel(s, 1).compression, 10);
  EXPECT_EQ(Channel(s, 2).compression, 10);
  EXPECT_EQ(SetLeakComp_PgfProcs(scope, s), PgfResult::Unchanged);  // already 5 µs
}

TEST_F(ScanTest, TheHardwareLeakNeedsAClockThatMakes5Microseconds) {
  MinSamplingTime_JVTBase = 5e-6;
  TreeNode s = Sequence("S", 2, 1);
  Channel(s, 2).stimOutputKind = 0;
  StimulationRecord& seq = *AsStimulation_Stim(s);
  seq.sampleInterval = 5e-5;
  seq.leakCompMode = 1;
  // With a 5 µs minimum the interval cannot be set, so the call restores and asks, and the
  // interval and compression are kept.
  EXPECT_EQ(SetLeakComp_PgfProcs(scope, s), PgfResult::Restore);
  EXPECT_TRUE(Asked("Hardware leak: 5\xB5s sampling interval could not be set."));
  EXPECT_DOUBLE_EQ(seq.sampleInterval, 5e-5);
  EXPECT_EQ(Channel(s, 1).compression, 1);
}

TEST_F(ScanTest, TheHardwareLeakTakesOneOutputWhereDigitalBitsCountOnce) {
  TreeNode s = Sequence("S", 3, 1);
  StimulationRecord& seq = *AsStimulation_Stim(s);
  seq.leakCompMode = 1;
  for (int32_t c = 1; c <= 3; ++c) {
    Channel(s, c).stimOutputKind = 3;
    Channel(s, c).digitalBit = static_cast<int16_t>(c);
    Channel(s, c).adcInputKind = c == 3 ? 0 : 1;
  }
  // Three digital-bit outputs are accepted. Once channel 1 has output kind 1 the request is
  // refused, leakCompMode returns to 0 and the interval stays.
  EXPECT_EQ(SetLeakComp_PgfProcs(scope, s), PgfResult::Done);
  Channel(s, 1).stimOutputKind = 1;
  seq.sampleInterval = 1e-4;
  seq.leakCompMode = 1;
  EXPECT_EQ(SetLeakComp_PgfProcs(scope, s), PgfResult::Restore);
  EXPECT_TRUE(Asked("Hardware leak allows only 1 input and 2 output channels."));
  EXPECT_EQ(seq.leakCompMode, 0);
  EXPECT_DOUBLE_EQ(seq.sampleInterval, 1e-4);
}

// The compression factor is an int32 of the file: scaled for 5 µs it must
// stay one.
TEST_F(ScanTest, ScaledCompressionIsHeldInTheInt32Range) {
  TreeNode s = Sequence("S", 1, 1);
  StimulationRecord& seq = *AsStimulation_Stim(s);
  seq.sampleInterval = 1e-3;
  seq.leakCompMode = 1;
  Segment(s, 1, 1).duration = 1.0;
  Channel(s, 1).compression = 20000000;
  Channel(s, 1).compressionSkip = 19000000;
  Channel(s, 1).compressionOffset = -19000000;
  // The ratio 1e-3 / 5e-6 = 200 scales 20000000 to 4e9 and 19000000 to 3.8e9, both over the int32
  // maximum, so both are held at it; -19000000 is held at the minimum.
  ASSERT_EQ(SetLeakComp_PgfProcs(scope, s), PgfResult::Done);
  EXPECT_EQ(Channel(s, 1).compression, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Channel(s, 1).compressionSkip, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Channel(s, 1).compressionOffset, std::numeric_limits<int32_t>::min());
}

TEST_F(ScanTest, TheCheckingSwitchReadsReadOnlyAndStaysOnForTemplatesAndReadOnlyPools) {
  TreeNode s = Sequence("S", 1, 1);
  AsStimulation_Stim(s)->checkPassed = false;
  scope.checking = true;
  // A failed check shows NotChecking and turns checking off. Read-only and template scopes show
  // ReadOnly and leave checking on. EnableChecks passes the check and turns checking on.
  EXPECT_EQ(UpdateChecks_PgfProcs(scope, s), CheckingShow::NotChecking);
  EXPECT_FALSE(scope.checking);
  scope.readOnly = true;
  EXPECT_EQ(UpdateChecks_PgfProcs(scope, s), CheckingShow::ReadOnly);
  EXPECT_TRUE(scope.checking);
  scope.readOnly = false;
  scope.templateMode = true;
  EXPECT_EQ(UpdateChecks_PgfProcs(scope, s), CheckingShow::ReadOnly);
  scope.templateMode = false;
  bool redraw = false;
  EnableChecks_PgfProcs(scope, s, redraw);
  EXPECT_TRUE(scope.checking);
  EXPECT_TRUE(AsStimulation_Stim(s)->checkPassed);
  EXPECT_EQ(UpdateChecks_PgfProcs(scope, s), CheckingShow::Checking);
}

}  // namespace
