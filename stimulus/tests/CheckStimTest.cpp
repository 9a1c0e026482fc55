/*
 * Tests the sequence checker. Each test builds a small sequence in TestPool_Stim, changes a few
 * fields and then runs Check_CheckStim or one of its partial checks. It compares
 * ErrorMessage_CheckStim, the fields the checker corrected and the lines written to the notebook.
 * SetUp sends notebook and alert lines into a vector, resets the responder to answer automatically
 * and fixes the interface and stimulus limits, so every message comes out with the same numbers.
 * Press queues a dialog answer before the call whose alert must read it, and that answer decides
 * whether the checker corrects the value or fails.
 */
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every line the checker writes or alerts, cleared in SetUp; tests search it for warnings that do
// not fail the check.
std::vector<std::string> notebook;

// A Choice alert's button b is dialog item b + 1.
void Press(int32_t button) { PushAnswer_Responder(ModalAnswer{button + 1, {}}); }

class CheckStimTest : public ::testing::Test {
 protected:
  // Fixes the limits the messages quote: 16 AD and 4 DA channels, sample intervals from 5 µs to 1
  // s on a 2 µs tick, a DA range of 10.24 V and 32 traces at most.
  void SetUp() override {
    notebook.clear();
    UiHooks_Tree h{};
    h.writeLine = [](StrRef t) { notebook.emplace_back(t.view()); };
    h.writeAlertLine = [](StrRef t) { notebook.emplace_back(t.view()); };
    InstallUiHooks_TreeHooks(h);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    // With no board type the values assigned below are the interface limits in force.
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 4;
    MinSamplingTime_JVTBase = 5e-6;
    MaxSamplingTime_JVTBase = 1.0;
    SecPerTick_JVTBase = 2e-6;
    State_StimBase.maxStimTraces = 5;
    State_StimBase.maxSamplePoints = 500000;
    State_StimBase.maxStimPoints = 2000000;
    State_StimBase.daRange = 10.24;
    State_StimBase.maxDigOutBit = 15;
    State_StimBase.amplifierKind = 0;
    // Each digitizer DA gets scale 1.0.
    for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
  }
  // Restores empty UI hooks so tests outside this fixture do not write into notebook.
  void TearDown() override {
    InstallUiHooks_TreeHooks(UiHooks_Tree{});
    Reset_Responder();
  }

  // One sequence of one analogue channel with two segments of 10 ms at 100 µs.
  static void Standard(TestPool_Stim& pool) {
    pool.AddSequence("S", 1e-4, 1);
    pool.AddChannel(pool.Sequence(1));
    // Each segment lasts 0.01 s, i.e. 100 samples at 1e-4 s; the second sits at -0.05.
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
    pool.AddSegment(pool.Channel(1, 1), -0.05, 0.01);
  }

  // report starts true on each call; showAlerts is true only in tests that queued a button with
  // Press first.
  static bool Check(TestPool_Stim& pool, bool showAlerts = false) {
    bool report = true;
    return Check_CheckStim(PgfPoolTree_PgfBase, pool.Sequence(1), report, showAlerts, false);
  }
};

// Each case applies change to the standard sequence and names the message and channel of the
// expected failure.
struct RuleCase {
  std::string name;
  std::function<void(TestPool_Stim&)> change;
  std::string message;  // the text after the title
  int32_t channel;      // in the title; 0 none
};

class CheckRules : public CheckStimTest, public ::testing::WithParamInterface<RuleCase> {};

// The expected text is the title plus the message; e.g. IllegalDac expects: Error in sequence "S",
// channel-1: Illegal DAC.
TEST_P(CheckRules, FailWithTheirMessage) {
  TestPool_Stim pool;
  Standard(pool);
  GetParam().change(pool);
  EXPECT_FALSE(Check(pool));
  std::string title = "Error in sequence \"S\"";
  if (GetParam().channel > 0) title += ", channel-" + std::to_string(GetParam().channel);
  EXPECT_EQ(std::string(ErrorMessage_CheckStim), title + ": " + GetParam().message);
  // A failed check must also leave checkPassed false.
  EXPECT_FALSE(AsStimulation_Stim(pool.Sequence(1))->checkPassed);
}

StimChannelRecord& Ch(TestPool_Stim& p, int32_t c) { return *AsChannel_Stim(p.Channel(1, c)); }
StimulationRecord& Sq(TestPool_Stim& p) { return *AsStimulation_Stim(p.Sequence(1)); }

// Channel 2 gets two 0.01 s segments at 0 and keeps its default DA, which the SameDac case shows
// equals channel 1's.
StimChannelRecord& SecondChannel(TestPool_Stim& p) {
  StimChannelRecord& c = p.AddChannel(p.Sequence(1));
  p.AddSegment(p.Channel(1, 2), 0.0, 0.01);
  p.AddSegment(p.Channel(1, 2), 0.0, 0.01);
  return c;
}

// The last argument names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Messages, CheckRules,
    ::testing::Values(
        RuleCase{"NoSweeps", [](TestPool_Stim& p) { Sq(p).numberSweeps = 0; }, "Negative number of sweeps.", 0},
        RuleCase{"NegativeStart", [](TestPool_Stim& p) { Sq(p).dataStartSegment = -1; }, "Negative DataStartSegment.", 0},
        RuleCase{"MissingStart", [](TestPool_Stim& p) { Sq(p).dataStartSegment = 3; }, "DataStartSegment does not exist.", 0},
        RuleCase{"StartTooLate",
                 [](TestPool_Stim& p) {
                   Sq(p).dataStartSegment = 2;
                   Sq(p).dataStartTime = 0.01;
                 },
                 "DataStartTime begins after DataStartSegment.", 0},
        RuleCase{"SameDac", [](TestPool_Stim& p) { SecondChannel(p); }, "DAC is already used.", 2},
        RuleCase{"IllegalDac", [](TestPool_Stim& p) { Ch(p, 1).dacChannel = 5; }, "Illegal DAC.", 1},
        // Four interface units have 16 DA outputs; the DA-use table ends at 13.
        RuleCase{"DacBeyondTheTable",
                 [](TestPool_Stim& p) {
                   NumberDacChannels_JVTBase = 16;
                   Ch(p, 1).dacChannel = 15;
                 },
                 "Illegal DAC.", 1},
        RuleCase{"IllegalAdc", [](TestPool_Stim& p) { Ch(p, 1).adcChannel = 16; }, "Illegal ADC.", 1},
        RuleCase{"AdcMode", [](TestPool_Stim& p) { Ch(p, 1).adcInputKind = 5; }, "Illegal ADC mode.", 1},
        RuleCase{"NoLink", [](TestPool_Stim& p) { Ch(p, 1).linkedChannel = 2; }, "LINK channel does not exist.", 1},
        RuleCase{"ZeroCompression", [](TestPool_Stim& p) { Ch(p, 1).compression = 0; },
                 "Compression Factor must be >= 1.", 1},
        RuleCase{"FilterCompression",
                 [](TestPool_Stim& p) {
                   // One above the 249 limit; CompressionOf249WithTheFilterPasses checks the value
                   // at the limit.
                   Ch(p, 1).compression = 250;
                   Ch(p, 1).compressionFlags = Filter_CompressionFlags;
                 },
                 "Compression Factor must be <= 249 when using the digital filter.", 1},
        RuleCase{"LeakStoreWithoutLeaks", [](TestPool_Stim& p) { Ch(p, 1).leakStoreMode = 1; },
                 "Leak correction requires activation of Leak Pulses.", 1},
        RuleCase{"RelevantY", [](TestPool_Stim& p) { Ch(p, 1).relevantYSegment = 3; }, "Relevant Y-Segment out of range.", 1},
        RuleCase{"RelevantYNotStored", [](TestPool_Stim& p) { p.AsSegment(1, 1, 1).storeKind = 0; },
                 "Relevant Y-Segment cannot be in a non-stored Segment.", 1},
        RuleCase{"ContinuousNotLast",
                 [](TestPool_Stim& p) { p.AsSegment(1, 1, 1).segClass = static_cast<uint8_t>(SegmentClass::Continuous); },
                 "Only last segment can be continuous.", 1},
        RuleCase{"ContinuousVaries",
                 [](TestPool_Stim& p) {
                   p.AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
                   p.AsSegment(1, 1, 2).durationIncrement = 0.001;
                 },
                 "A continuous segment cannot have a variable duration.", 1},
        RuleCase{"ContinuousAtTheDataStart",
                 [](TestPool_Stim& p) {
                   p.AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
                   Sq(p).dataStartSegment = 2;
                 },
                 "The DataStartSegment cannot be continuous.", 1},
        RuleCase{"ContinuousNotStored",
                 [](TestPool_Stim& p) {
                   p.AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
                   p.AsSegment(1, 1, 2).storeKind = 0;
                 },
                 "A continuous segment must be stored.", 1},
        RuleCase{"ContinuousOnly",
                 [](TestPool_Stim& p) {
                   TreeNode second = p.Segment(1, 1, 2);
                   // Removing segment 2 leaves a single segment, which is then made continuous.
                   Delete_Tree(PgfPoolTree_PgfBase, second);
                   p.AsSegment(1, 1, 1).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
                 },
                 "There must be at least one non-continuous segment to output to a DAC.", 1},
        RuleCase{"ContinuousWithLeaks",
                 [](TestPool_Stim& p) {
                   p.AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
                   Sq(p).numberLeaks = 4;
                   Ch(p, 1).leakOn = true;
                 },
                 "No P/n leak correction during continuous acquisition.", 0},
        RuleCase{"HoldingBeyondRange", [](TestPool_Stim& p) { Ch(p, 1).holding = 11.0; },
                 "Holding Voltage too large, maximum is:+  10.24 V", 1},
        RuleCase{"LookupRelative", [](TestPool_Stim& p) { Ch(p, 1).stimFlags = Relative_StimFlags; },
                 "Lookup table cannot be relative.", 1},
        RuleCase{"NegativeTime", [](TestPool_Stim& p) { p.AsSegment(1, 1, 1).durationIncrement = -0.1; Sq(p).numberSweeps = 2; },
                 "Segment with negative time encountered.", 1}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST_F(CheckStimTest, AStandardSequencePassesAndIsFixed) {
  TestPool_Stim pool;
  Standard(pool);
  EXPECT_TRUE(Check(pool));
  EXPECT_TRUE(Sq(pool).checkPassed);
  // A passing check also marks the channel's template as fixed.
  EXPECT_TRUE(Ch(pool, 1).fixedTemplate);
  // Without an amplifier the DA is not its stimulus DA: it uses the DA scaling.
  EXPECT_EQ(Ch(pool, 1).stimFlags & (StimScale_StimFlags | DacScaling_StimFlags), DacScaling_StimFlags);
}

TEST_F(CheckStimTest, TraceCountsAndTheirLimit) {
  TestPool_Stim pool;
  Standard(pool);
  // Four leaks with leak store mode 2 and a stored trace make 6 traces on one channel.
  Sq(pool).numberLeaks = 4;
  Ch(pool, 1).leakStoreMode = 2;
  Ch(pool, 1).storeTrace = true;
  EXPECT_EQ(GetNumberOfTraces_CheckStim(pool.Sequence(1)), 6);
  // Without leak storing each channel adds one trace: channel 1 plus 31 added make 32, the limit.
  Ch(pool, 1).leakStoreMode = 0;
  for (int32_t i = 2; i <= 32; ++i) {
    StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
    // The added channels have no DA output, so only the trace limit applies; their ADC numbers
    // wrap at 16 to stay legal.
    c.stimOutputKind = 0;
    c.adcChannel = static_cast<int16_t>(i % 16);
    pool.AddSegment(pool.Channel(1, i), 0.0, 0.01);
    pool.AddSegment(pool.Channel(1, i), 0.0, 0.01);
  }
  EXPECT_EQ(GetNumberOfTraces_CheckStim(pool.Sequence(1)), 32);
  EXPECT_TRUE(Check(pool));
  StimChannelRecord& extra = pool.AddChannel(pool.Sequence(1));
  extra.stimOutputKind = 0;
  pool.AddSegment(pool.Channel(1, 33), 0.0, 0.01);
  EXPECT_FALSE(Check(pool));
  // The 33rd channel exceeds the limit; the numbers are padded inside the message.
  EXPECT_EQ(std::string(ErrorMessage_CheckStim), "Error in sequence \"S\": Too many Traces:   required: 33   maximum:  32");
}

// A leak count from a damaged file: the count of traces does not wrap round.
TEST_F(CheckStimTest, TracesOfEveryLeakDoNotWrapRound) {
  TestPool_Stim pool;
  Standard(pool);
  // The largest int32_t leak count; the trace count must stay above the limit instead of wrapping
  // to a small or negative value.
  Sq(pool).numberLeaks = 2147483647;
  Ch(pool, 1).leakStoreMode = 2;
  Ch(pool, 1).storeTrace = true;
  EXPECT_GT(GetNumberOfTraces_CheckStim(pool.Sequence(1)), 32);
  EXPECT_FALSE(Check(pool));
  EXPECT_NE(std::string(ErrorMessage_CheckStim).find("Too many Traces:"), std::string::npos) << ErrorMessage_CheckStim;
}

TEST_F(CheckStimTest, CompressionOf249WithTheFilterPasses) {
  TestPool_Stim pool;
  Standard(pool);
  Ch(pool, 1).compression = 249;
  Ch(pool, 1).compressionFlags = Filter_CompressionFlags;
  EXPECT_TRUE(Check(pool));
}

TEST_F(CheckStimTest, DigitalOutputsAreCorrectedWithoutFailing) {
  TestPool_Stim pool;
  Standard(pool);
  StimChannelRecord& word = SecondChannel(pool);
  word.stimOutputKind = 2;
  word.adcInputKind = 0;
  // A word above 65535 is clamped to 65535 and a negative bit level to -1; both are corrected with
  // a notebook line, and the check still passes.
  pool.AsSegment(1, 2, 1).voltage = 70000;
  StimChannelRecord& bit = pool.AddChannel(pool.Sequence(1));
  bit.stimOutputKind = 3;
  bit.adcInputKind = 0;
  pool.AddSegment(pool.Channel(1, 3), -3.0, 0.01);
  pool.AddSegment(pool.Channel(1, 3), 0.0, 0.01);
  EXPECT_TRUE(Check(pool)) << ErrorMessage_CheckStim;
  EXPECT_EQ(pool.AsSegment(1, 2, 1).voltage, 65535.0);
  EXPECT_EQ(pool.AsSegment(1, 3, 1).voltage, -1.0);
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "Digital word out of range."), notebook.end());
  // Word and bit channels count as one DA output.
  State_StimBase.maxStimTraces = 2;
  EXPECT_TRUE(DacChannelNumber_CheckStim(pool.Sequence(1), false));
}

TEST_F(CheckStimTest, SampleIntervalLimits) {
  TestPool_Stim pool;
  Standard(pool);
  // 0.99999 of the 5 µs minimum is still accepted and 0.9999 of it is not, so the tolerance lies
  // between the two.
  Sq(pool).sampleInterval = 0.99999 * 5e-6;
  EXPECT_TRUE(Check(pool)) << ErrorMessage_CheckStim;
  Sq(pool).sampleInterval = 0.9999 * 5e-6;
  EXPECT_FALSE(Check(pool));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim).rfind("Error in sequence \"S\": Sample interval too short, minimum is:  ", 0), 0u);
  // Queued before the check so that the interval is set to the 5 µs minimum instead of failing.
  Press(1);  // "Set Min."
  EXPECT_TRUE(Check(pool, true));
  EXPECT_EQ(Sq(pool).sampleInterval, 5e-6);
}

// Correcting the interval does not excuse a sequence without sweeps.
TEST_F(CheckStimTest, SweepRulesHoldAfterTheIntervalWasCorrected) {
  TestPool_Stim pool;
  Standard(pool);
  // The short interval is corrected by the queued button, yet the zero sweep count must still fail
  // the check.
  Sq(pool).sampleInterval = 2e-6;
  Sq(pool).numberSweeps = 0;
  Press(1);  // "Set Min."
  EXPECT_FALSE(Check(pool, true));
  EXPECT_NE(std::string(ErrorMessage_CheckStim).find("Negative number of sweeps."), std::string::npos);
}

// Deleting trailing channels must not leave a sequence without channels.
TEST_F(CheckStimTest, ASequenceLeftWithoutChannelsFails) {
  TestPool_Stim pool;
  Standard(pool);
  // The only channel has neither output nor input, so removing idle channels would leave none.
  Ch(pool, 1).stimOutputKind = 0;
  Ch(pool, 1).adcInputKind = 0;
  EXPECT_FALSE(Check(pool));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim), "Error in sequence \"S\": A Sequence must have at least 1 Channel.");
}

TEST_F(CheckStimTest, TrailingChannelsWithoutOutputOrInputAreDeleted) {
  TestPool_Stim pool;
  Standard(pool);
  StimChannelRecord& idle = SecondChannel(pool);
  idle.stimOutputKind = 0;
  idle.adcInputKind = 0;
  EXPECT_TRUE(Check(pool));
  // The idle channel 2 at the end is removed and channel 1 remains.
  EXPECT_EQ(Count_Stim(pool.Sequence(1)), 1);
}

TEST_F(CheckStimTest, ChannelsWithoutOwnTimingTakeTheSegmentsOfChannelOne) {
  TestPool_Stim pool;
  Standard(pool);
  StimChannelRecord& second = pool.AddChannel(pool.Sequence(1));
  second.dacChannel = 1;
  // Channel 2 has one segment of 0.5 s and no own timing; the check gives it channel 1's two
  // segments of 0.01 s, the second at holding.
  pool.AddSegment(pool.Channel(1, 2), 0.3, 0.5);
  EXPECT_TRUE(Check(pool)) << ErrorMessage_CheckStim;
  ASSERT_EQ(Count_Stim(pool.Channel(1, 2)), 2);
  EXPECT_EQ(pool.AsSegment(1, 2, 1).duration, 0.01);
  EXPECT_EQ(pool.AsSegment(1, 2, 2).voltageSource, Holding_Source);
  // A third segment added later is dropped again, so channel 2 keeps channel 1's count of 2.
  pool.AddSegment(pool.Channel(1, 2), 0.0, 0.01);
  EXPECT_TRUE(Check(pool));
  EXPECT_EQ(Count_Stim(pool.Channel(1, 2)), 2);
}

// Both ends of a channel's range are tested: an amplitude far below the
// negative limit draws the warning, once per report flag.
TEST_F(CheckStimTest, AmplitudeBeyondTheRangeWarnsOnceAtEitherEnd) {
  TestPool_Stim pool;
  Standard(pool);
  pool.AsSegment(1, 1, 2).voltage = -20.0;
  bool report = true;
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, pool.Sequence(1), report, false, false));
  // The first range warning clears report, so later checks with the same flag stay silent.
  EXPECT_FALSE(report);
  EXPECT_EQ(std::string(ErrorMessage_CheckStim),
            "Error in sequence \"S\", channel-1: Segment Voltage too low, minimum is:-  10.24 V");
  // Cleared by hand so the second call can be shown to write nothing.
  ErrorMessage_CheckStim[0] = '\0';
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, pool.Sequence(1), report, false, false));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim), "");
}

// --- sample intervals -------------------------------------------------------

TEST_F(CheckStimTest, IntervalTheInterfaceCannotMakeIsReplaced) {
  TestPool_Stim pool;
  Standard(pool);
  Sq(pool).sampleInterval = 10e-6;
  // 10 µs is 5 ticks of 2 µs and is kept; 10.6 µs is 5.3 ticks, is replaced by 10 µs, returns
  // false and writes a notebook line.
  EXPECT_TRUE(CorrectSampleInterval_CheckStim(pool.Sequence(1)));
  Sq(pool).sampleInterval = 10.6e-6;
  EXPECT_FALSE(CorrectSampleInterval_CheckStim(pool.Sequence(1)));
  EXPECT_DOUBLE_EQ(Sq(pool).sampleInterval, 10e-6);
  ASSERT_FALSE(notebook.empty());
  EXPECT_EQ(notebook.back().rfind("  ## Sampling Interval changed from ", 0), 0u);
}

TEST_F(CheckStimTest, DurationsThatDriftFromTheIntervalAreChanged) {
  TestPool_Stim pool;
  Standard(pool);
  const double si = 1e-4;
  pool.AsSegment(1, 1, 1).duration = 1.4 * si;
  pool.AsSegment(1, 1, 2).duration = 1.4 * si;
  bool accepted = false, changed = false;
  // Without alerts a duration of 1.4 intervals fails and nothing is changed.
  EXPECT_FALSE(CheckSampleInterval_CheckStim(pool.Sequence(1), false, accepted, changed));
  EXPECT_FALSE(changed);
  Press(1);  // "Change"
  EXPECT_TRUE(CheckSampleInterval_CheckStim(pool.Sequence(1), true, accepted, changed));
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(changed);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 1).duration, si);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 2).duration, si);
  // 1.2 intervals is close enough to one interval to pass unchanged, while 1.4 was not.
  pool.AsSegment(1, 1, 1).duration = 1.2 * si;
  pool.AsSegment(1, 1, 2).duration = 1.2 * si;
  changed = false;
  EXPECT_TRUE(CheckSampleInterval_CheckStim(pool.Sequence(1), false, accepted, changed));
  EXPECT_FALSE(changed);
}

TEST_F(CheckStimTest, AtLeastTwoPointsPerDaChannel) {
  TestPool_Stim pool;
  pool.AddSequence("S", 1e-4, 1);
  pool.AddChannel(pool.Sequence(1));
  // A single segment of one interval gives one point; the queued answer doubles it to two
  // intervals.
  pool.AddSegment(pool.Channel(1, 1), 0.0, 1e-4);
  bool accepted = false, changed = false;
  EXPECT_FALSE(CheckSampleInterval_CheckStim(pool.Sequence(1), false, accepted, changed));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim),
            "Error in sequence \"S\", channel-1: There must be at least 2 points per DA channel: fix  1. segment ?");
  Press(1);  // "Fix"
  EXPECT_TRUE(CheckSampleInterval_CheckStim(pool.Sequence(1), true, accepted, changed));
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 1).duration, 2e-4);
}

TEST_F(CheckStimTest, LockInCycleBecomesAtLeastFourIntervals) {
  TestPool_Stim pool;
  pool.AddSequence("S", 1e-4, 1);
  StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
  c.stimFlags |= LockIn_StimFlags;
  c.sineLockIn = true;
  c.sineMode = 2;
  // 2.6e-4 s is 2.6 intervals of 1e-4 s; the cycle becomes 4 intervals and the 10e-4 s segment
  // becomes 3 whole cycles, 12e-4 s.
  c.sineCycle = 2.6e-4;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 10e-4, SegmentClass::Sine);
  bool accepted = true, changed = false;
  EXPECT_TRUE(CheckSampleInterval_CheckStim(pool.Sequence(1), false, accepted, changed));
  EXPECT_DOUBLE_EQ(c.sineCycle, 4e-4);
  EXPECT_NEAR(pool.AsSegment(1, 1, 1).duration, 12e-4, 1e-12);
}

// The fix of one channel's first segment leaves the other channels as they are.
TEST_F(CheckStimTest, FixingOneChannelLeavesASoundChannelAlone) {
  TestPool_Stim pool;
  pool.AddSequence("S", 1e-4, 1);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 1e-4);
  StimChannelRecord& second = pool.AddChannel(pool.Sequence(1));
  // Channel 2 has its own timing, DA 1 and no input; its segment of five intervals already passes.
  second.ownTiming = true;
  second.dacChannel = 1;
  second.adcInputKind = 0;
  pool.AddSegment(pool.Channel(1, 2), 0.0, 5e-4);
  bool accepted = false, changed = false;
  Press(1);  // "Fix" for channel 1
  EXPECT_TRUE(CheckSampleInterval_CheckStim(pool.Sequence(1), true, accepted, changed));
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 1).duration, 2e-4);
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 2, 1).duration, 5e-4);
}

TEST_F(CheckStimTest, ATraceNeedsOnePointAfterCompression) {
  TestPool_Stim pool;
  pool.AddSequence("S", 1e-4, 1);
  StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
  c.compression = 10;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 5e-4);
  bool accepted = false, changed = false;
  // Five samples with compression 10 give less than one point; the answer lengthens the segment to
  // 20 samples.
  EXPECT_FALSE(CheckSampleInterval_CheckStim(pool.Sequence(1), false, accepted, changed));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim), "There must be at least 1 point per trace: fix  1. segment ?");
  Press(1);
  EXPECT_TRUE(CheckSampleInterval_CheckStim(pool.Sequence(1), true, accepted, changed));
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 1).duration, 20e-4);
}

}  // namespace

namespace {

// A sweep count from a damaged file is refused before the ranges over all
// sweeps are taken.
TEST_F(CheckStimTest, ASequenceOfTooManySweepsIsRefused) {
  TestPool_Stim pool;
  Standard(pool);
  // A duration increment makes the segment lengths differ from sweep to sweep.
  pool.AsSegment(1, 1, 1).durationIncrement = 1e-6;
  // The maximum sweep count passes; 2e9 sweeps is refused with its count and the maximum of
  // 1000000 in the message.
  Sq(pool).numberSweeps = MaxSweeps_CheckStim;
  int64_t bytes = 0;
  char message[256] = {};
  EXPECT_TRUE(CheckTimeRange_CheckStim(pool.Sequence(1), pool.Channel(1, 1), pool.Channel(1, 1), bytes, message));
  Sq(pool).numberSweeps = 2000000000;
  EXPECT_FALSE(CheckTimeRange_CheckStim(pool.Sequence(1), pool.Channel(1, 1), pool.Channel(1, 1), bytes, message));
  EXPECT_EQ(std::string(message).rfind("Too many sweeps:", 0), 0u) << message;
  EXPECT_FALSE(Check(pool));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim),
            "Error in sequence \"S\": Too many sweeps:   required: 2000000000   maximum:  1000000");
}

}  // namespace

namespace {

TEST_F(CheckStimTest, ASampleIntervalThatIsNoNumberIsTooShort) {
  TestPool_Stim pool;
  Standard(pool);
  // A NaN interval must fail as too short rather than slip past the limit comparisons.
  Sq(pool).sampleInterval = std::nan("");
  EXPECT_FALSE(Check(pool));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim).rfind("Error in sequence \"S\": Sample interval too short", 0), 0u)
      << ErrorMessage_CheckStim;
}

}  // namespace

namespace {

TEST_F(CheckStimTest, DacTenAndThirteenPassBeyondTheInterfacesCount) {
  // The interface has only 4 DA outputs, yet DA 10 and 13, the last entry of the DA-use table, are
  // accepted.
  for (int16_t dac : {10, 13}) {
    TestPool_Stim pool;
    Standard(pool);
    Ch(pool, 1).dacChannel = dac;
    EXPECT_TRUE(Check(pool)) << dac << ": " << ErrorMessage_CheckStim;
  }
}

TEST_F(CheckStimTest, LongestSampleIntervalIsOneSecond) {
  TestPool_Stim pool;
  Standard(pool);
  // 1.00001 s is within tolerance of the 1 s maximum; 1.0001 s is not, and Set Max. puts it at
  // exactly 1.0.
  Sq(pool).sampleInterval = 1.00001;
  EXPECT_TRUE(Check(pool)) << ErrorMessage_CheckStim;
  Sq(pool).sampleInterval = 1.0001;
  EXPECT_FALSE(Check(pool));
  EXPECT_EQ(std::string(ErrorMessage_CheckStim).rfind("Error in sequence \"S\": Sample interval too long, maximum is:  ", 0),
            0u);
  Press(1);  // "Set Max."
  EXPECT_TRUE(Check(pool, true));
  EXPECT_EQ(Sq(pool).sampleInterval, 1.0);
}

// A segment may last 1e9 sample intervals; a longer one is refused, or with
// the user's "Set Max." shortened to that. Reached where no point limit
// applies first (the electrochemical run kind).
TEST_F(CheckStimTest, SegmentOfAtMostAThousandMillionSamples) {
  // Program kind 2 is the electrochemical run kind, which has no point limit that would fail
  // first; it is set back to 0 at the end of the test.
  ProgramKind_StimBase = 2;
  TestPool_Stim pool;
  Standard(pool);
  pool.AsSegment(1, 1, 1).duration = 1e9 * 1e-4;
  EXPECT_TRUE(Check(pool)) << ErrorMessage_CheckStim;
  pool.AsSegment(1, 1, 1).duration = 1.00001e9 * 1e-4;
  EXPECT_FALSE(Check(pool));
  EXPECT_NE(std::string(ErrorMessage_CheckStim).find("Too many points per segment:"), std::string::npos);
  // Here Set Max. is button 2, so the segment is shortened to 1e9 sample intervals.
  Press(2);  // "Set Max."
  EXPECT_TRUE(Check(pool, true)) << ErrorMessage_CheckStim;
  EXPECT_DOUBLE_EQ(pool.AsSegment(1, 1, 1).duration, 1e9 * 1e-4);
  ProgramKind_StimBase = 0;
}

}  // namespace
