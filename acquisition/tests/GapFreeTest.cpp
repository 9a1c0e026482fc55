// The gap-free stream's table of pulses, the numbering of its zuzevs, the
// block layout of its file and the rules that refuse a sequence.
#include "acquisition/GapFree.h"
#include "acquisition/tests/AcqFixture.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/tests/StimTestSupport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the stream table: the sweep interval and leak settings passed to the planner, whether
// the planner accepts them, and the expected start and wait of each pulse in order.
struct StreamCase {
  const char* name;
  double sweepInterval;
  int32_t leaks;
  double leakDelay;
  bool accepted;
  std::vector<int32_t> starts;
  std::vector<int32_t> waits;
};

// Prints only the case name, so gtest labels a failing parameter by name instead of dumping the
// struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamPlanTest : public ::testing::TestWithParam<StreamCase> {};

// Three sweeps of 1000 samples at 100 µs (leak pulses of 500), tail 1 + 100.
TEST_P(StreamPlanTest, PulsesAndHoldingStretchesFollowTheSequence) {
  const StreamCase& k = GetParam();
  const std::vector<SweepPulses_GapFree> sweeps(3, SweepPulses_GapFree{1000, 500});
  std::vector<AqBlock> table;
  int64_t samples = 0;
  char message[128] = {};
  // Sample interval 1e-4, so a 0.2 s interval is 2000 samples; with 1000-sample sweeps each gets a
  // 1000-sample wait, and the last wait is the tail 1 + 100 = 101.
  const bool ok = PlanStream_GapFree(sweeps, 1e-4, k.sweepInterval, k.leaks, k.leakDelay, 1, 101, table, samples,
                                     StrVar(message));
  // The message is streamed only on failure, to show why the planner refused or accepted against
  // the table.
  ASSERT_EQ(ok, k.accepted) << message;
  if (!ok) {
    EXPECT_STREQ(message, "GapFree: Sweep Interval must be at least sweep duration (or zero).");
    return;
  }
  ASSERT_EQ(table.size(), k.starts.size());
  int64_t end = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].BlockStart, k.starts[i]) << i;
    EXPECT_EQ(table[i].BlockWait, k.waits[i]) << i;
    // Each pulse must start where the previous start, samples and wait ended, the gap-free rule.
    EXPECT_EQ(table[i].BlockStart, end) << "pulses follow each other without a gap";
    // Widened to 64 bits before adding, matching the planner's total count.
    end = int64_t{table[i].BlockStart} + table[i].BlockSamples + table[i].BlockWait;
  }
  // The total sample count includes the final 101-sample tail.
  EXPECT_EQ(samples, end);
}

// The param-name lambda makes each case name the test name, so names must be unique and
// identifier-safe. In interval_0_15_truncated the 1499-sample spacing shows the period is
// truncated, not rounded. In leaks_before, -0.01 s puts two 500-sample leaks ahead of each main
// pulse with 100 samples before the main: 0, 500, 1100.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamPlanTest,
    ::testing::Values(
        StreamCase{"interval_0_2", 0.2, 0, 0.0, true, {0, 2000, 4000}, {1000, 1000, 101}},
        StreamCase{"interval_0_15_truncated", 0.15, 0, 0.0, true, {0, 1499, 2998}, {499, 499, 101}},
        StreamCase{"interval_too_short", 0.05, 0, 0.0, false, {}, {}},
        StreamCase{"interval_0_back_to_back", 0.0, 0, 0.0, true, {0, 1000, 2000}, {0, 0, 101}},
        StreamCase{"leaks_before", 0.0, 2, -0.01, true, {0, 500, 1100, 2100, 2600, 3200, 4200, 4700, 5300},
                   {0, 100, 0, 0, 100, 0, 0, 100, 101}},
        StreamCase{"leaks_after", 0.0, 2, 0.01, true, {0, 1100, 1600, 2100, 3200, 3700, 4200, 5300, 5800},
                   {100, 0, 0, 100, 0, 0, 100, 0, 101}}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

TEST(GapFreeLayout, ZuzevNumberAndBlockPlace) {
  // Averages 3, 2 leaks before the main pulse: the main zuzev of repetition 2
  // (count 1) of sweep 4.
  EXPECT_EQ(ZuzevIndex_GapFree(4, 1, 2, 0, 3, 2, -0.01), 32);
  // Same repetition: with 3 averages and 3 zuzevs per repetition, sweep 4 begins at 27 and
  // repetition 1 adds 3. The first leak is at 30, and the main pulse after two leaks is at 32.
  EXPECT_EQ(ZuzevIndex_GapFree(4, 1, 1, 1, 3, 2, -0.01), 30);
  // With leaks after the main pulse, the main zuzev comes first, so sweep 1's is 0 and its second
  // leak is 2.
  EXPECT_EQ(ZuzevIndex_GapFree(1, 0, 2, 0, 1, 2, 0.01), 0);
  EXPECT_EQ(ZuzevIndex_GapFree(1, 0, 3, 2, 1, 2, 0.01), 2);
  // No leaks and one average make each sweep a single zuzev, so sweep 2 is index 1.
  EXPECT_EQ(ZuzevIndex_GapFree(2, 0, 2, 0, 1, 0, 0.0), 1);
  // Block b of channel c: the channels' areas one after the other.
  EXPECT_EQ(StreamOffset_GapFree(0, 0, 3, 1000), 0);
  // Within the first stretch of 1000, the offset is just twice the position: 999 gives 1998.
  EXPECT_EQ(StreamOffset_GapFree(999, 0, 3, 1000), 1998);
  EXPECT_EQ(StreamOffset_GapFree(5, 2, 3, 1000), 2 * (2000 + 5));
  // 1005 lies in the second stretch of 1000. The three channels' first stretches (3000) plus
  // channel 1's 1000 put it at 4005, then times 2.
  EXPECT_EQ(StreamOffset_GapFree(1005, 1, 3, 1000), 2 * (1000 * 4 + 5));
}

struct RuleCase {
  const char* name;
  void (*change)(StimulationRecord& s, StimChannelRecord& c, TestPool_Stim& pool);
  uint8_t runKind;
  // runKind is stored in ProgramKind_StimBase for the check. A null message means the sequence
  // must pass.
  const char* message;  // nullptr: accepted
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class GapFreeRuleTest : public acqtest::AcqTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(GapFreeRuleTest, TheFirstBrokenRuleGivesItsMessage) {
  const RuleCase& k = GetParam();
  TestPool_Stim pool;
  // The baseline gap-free sequence with no leaks, trigger 0, no leak compensation and no run-kind
  // mode passes (case "plain"). Each case changes one thing.
  StimulationRecord& s = pool.AddSequence("G", 1e-4, 3);
  s.gapFree = true;
  s.numberLeaks = 0;
  s.leakDelay = 0.01;
  s.triggerMode = 0;
  s.leakCompMode = 0;
  s.runKindMode = 0;
  TreeNode seq = pool.Sequence(1);
  StimChannelRecord& c = pool.AddChannel(seq);
  c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  // An empty build instruction is needed for acceptance, since external_traces fails with any text
  // here.
  c.buildInstruction[0] = '\0';
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
  // A second segment exists so the continuous case can change segment 2 while the sequence keeps
  // its sweep count.
  pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
  const int16_t probes = Settings_Setup.Probes;
  const uint8_t kind = ProgramKind_StimBase;
  // The globals are saved here and restored right after the check, before any expectation, so
  // later cases and tests see the original values.
  ProgramKind_StimBase = k.runKind;
  k.change(s, c, pool);
  char message[128] = {};
  const bool ok = CheckStimulus_GapFree(seq, StrVar(message));
  ProgramKind_StimBase = kind;
  Settings_Setup.Probes = probes;
  if (k.message == nullptr) {
    EXPECT_TRUE(ok) << message;
  } else {
    EXPECT_FALSE(ok);
    EXPECT_STREQ(message, k.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GapFreeRuleTest,
    ::testing::Values(
        RuleCase{"plain", [](StimulationRecord&, StimChannelRecord&, TestPool_Stim&) {}, 0, nullptr},
        RuleCase{"not_gap_free",
                 [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) {
                   // A sequence that is not gap-free passes, even with trigger mode 3.
                   s.gapFree = false;
                   s.triggerMode = 3;
                 },
                 0, nullptr},
        RuleCase{"continuous_segment_and_sweeps",
                 [](StimulationRecord&, StimChannelRecord&, TestPool_Stim& p) {
                   p.AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
                 },
                 0, "GapFree: Number of Sweeps must be set to 1 if continuous segments are used."},
        RuleCase{"auto_ranging", [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) { s.runKindMode = 1; },
                 2, "No auto-ranging allowed during gap-free acquisition."},
        RuleCase{"probe_selector",
                 [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) {
                   // Run-kind mode 1 is refused as auto-ranging when the program kind is 2. Under
                   // kind 0 it is refused only with more than one probe.
                   s.runKindMode = 1;
                   Settings_Setup.Probes = 2;
                 },
                 0, "No active probe selector allowed during gap-free acquisition."},
        RuleCase{"one_probe_is_fine",
                 [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) {
                   s.runKindMode = 1;
                   Settings_Setup.Probes = 1;
                 },
                 0, nullptr},
        RuleCase{"sweep_trigger", [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) { s.triggerMode = 2; },
                 0, "Illegal trigger mode for gap-free acquisition."},
        RuleCase{"hardware_leak",
                 [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) { s.leakCompMode = 1; }, 0,
                 "Hardware leak not allowed for gap-free acquisition."},
        RuleCase{"leaks_without_delay",
                 [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) {
                   s.numberLeaks = 2;
                   s.leakDelay = 0.0;
                 },
                 0, "GapFree: Leak Delay must be at least one sample interval."},
        RuleCase{"external_traces",
                 [](StimulationRecord&, StimChannelRecord& c, TestPool_Stim&) {
                   std::snprintf(c.buildInstruction, sizeof c.buildInstruction, "%s", "Slave2=3");
                 },
                 0, "Loading external traces not allowed for gap-free acquisition."},
        RuleCase{"leaks_with_delay",
                 [](StimulationRecord& s, StimChannelRecord&, TestPool_Stim&) {
                   s.numberLeaks = 2;
                   // A negative delay of one hundred samples satisfies the at-least-one-sample
                   // rule that a zero delay breaks.
                   s.leakDelay = -0.01;
                 },
                 0, nullptr}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

}  // namespace
