/*
 * Tests the lock-in rules that the stimulus check applies to a sequence. The fixture sends every
 * alert and question into `Seen` by way of `Record` and `Cancel`. It then builds one sequence
 * sampled at 10 us, made of a sine stimulus channel in lock-in mode and a capacitance channel
 * linked to it. The tests either call the channel check directly or go through the hooks of the
 * stimulus check, whose later argument says whether alerts are raised. `TearDown` uninstalls the
 * alert callbacks so that no later test writes into `Seen`.
 */
#include "measure/LockInChecks.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "interface/JVTBase.h"
#include "stimulus/CheckStim.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Seen;
void Record(StrRef text) { Seen.emplace_back(text.view()); }
// Records the question and answers 2; the stimulus-check test reads that answer as the user
// cancelling the adjustment.
int32_t Cancel(StrRef text) {
  Seen.emplace_back(text.view());
  return 2;
}

class LockInChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAlerts_LockInWave({Record, Cancel, nullptr});
    // `Seen` is cleared after the callbacks are installed, so each test starts with no recorded
    // text.
    Seen.clear();
    SetEnvironment_LockInCalc({0, 10, 0, false});
    InitModule_LockInCalc();
    Settings_LockInCalc.calibration = static_cast<uint8_t>(LockInCalibrationMode::Manual);
    seq = pool.Sequence(1);
    StimChannelRecord& da = pool.AddChannel(seq);
    da.stimOutputKind = 1;
    da.adcInputKind = 1;
    da.linkedChannel = 1;
    da.stimFlags |= LockIn_StimFlags;
    da.sineMode = 2;
    da.sineCycle = 1e-3;
    da.sineAmplitude = 0.01;
    // Two cycles make one averaging group, so a sine segment must hold a whole number of 2 ms
    // groups.
    da.lockInCount2 = 2;
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.005);
    // This segment is 10.5 cycles of 1 ms, which is not a whole number of groups; the
    // stimulus-check test depends on that.
    pool.AddSegment(pool.Channel(1, 1), -0.04, 0.0105, SegmentClass::Sine);
    StimChannelRecord& cm = pool.AddChannel(seq);
    cm.stimOutputKind = 0;
    cm.adcInputKind = 4;
    cm.adcChannel = 1;
    cm.linkedChannel = 1;
    // The capacitance channel's one segment, 0.0155 s, covers both stimulus segments: 0.005 +
    // 0.0105.
    pool.AddSegment(pool.Channel(1, 2), 0.0, 0.0155);
  }
  void TearDown() override { InstallAlerts_LockInWave({}); }

  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("Lock", 1e-5);
  TreeNode seq = nullptr;
};

// Worked example for the expected compression: 1 ms cycle / 10 us interval = 100 points per cycle,
// times 2 cycles per group, gives 200 samples per group.
TEST_F(LockInChecksTest, ALockInChannelTakesOneValuePerAveragingGroupInItsUnit) {
  ASSERT_TRUE(CheckLockInChannel_LockIn(seq, pool.Channel(1, 2), true, false));
  const StimChannelRecord& cm = *AsChannel_Stim(pool.Channel(1, 2));
  EXPECT_EQ(cm.compression, 200);
  EXPECT_STREQ(cm.adcUnit, "F");
  EXPECT_TRUE(Seen.empty());
}

// A lock-in channel's build instruction loses what stands before its first
// semicolon, when anything does; the check applies it.
TEST_F(LockInChecksTest, TheBuildInstructionKeepsItsFirstSemicolonAndWhatFollows) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", ""},
      {"NOLOCKIN", "NOLOCKIN"},
      {";keep", ";keep"},
      {"A+B;rest", ";rest"},
      {"x;y;z", ";y;z"},
      {"tail;", ";"},
  };
  StimChannelRecord& cm = *AsChannel_Stim(pool.Channel(1, 2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    std::memset(cm.buildInstruction, 0, sizeof cm.buildInstruction);
    std::strcpy(cm.buildInstruction, c.before);
    ASSERT_TRUE(CheckLockInChannel_LockIn(seq, pool.Channel(1, 2), true, false));
    EXPECT_STREQ(cm.buildInstruction, c.after);
  }
}

// A full-length instruction without its terminating zero is trimmed within
// its 128 characters.
TEST_F(LockInChecksTest, AnInstructionFillingItsFieldIsTrimmedWithinIt) {
  // All 128 characters are 'a' with no terminating zero and a ';' at index 100. The result is that
  // ';' plus the 27 characters after it, with zeros filling the rest of the field.
  char text[128];
  std::memset(text, 'a', sizeof text);
  text[100] = ';';
  TrimBuildInstruction_LockIn(text);
  EXPECT_EQ(std::string(text, 28), ";" + std::string(27, 'a'));
  for (size_t i = 28; i < sizeof text; ++i) EXPECT_EQ(text[i], 0) << i;
}

// Channel 7 does not exist, so the link is refused in both calls. Only the call with alerts
// enabled records a message.
TEST_F(LockInChecksTest, ALinkNamingNoChannelIsRefused) {
  AsChannel_Stim(pool.Channel(1, 2))->linkedChannel = 7;
  EXPECT_FALSE(CheckLockInChannel_LockIn(seq, pool.Channel(1, 2), true, true));
  EXPECT_EQ(Seen.size(), 1u);
  Seen.clear();
  EXPECT_FALSE(CheckLockInChannel_LockIn(seq, pool.Channel(1, 2), false, true));
  EXPECT_TRUE(Seen.empty()) << "no alert without alerts";
}

TEST_F(LockInChecksTest, TheStimulusCheckRunsTheLockInRules) {
  InstallHooks_CheckStim({nullptr, nullptr, nullptr, CheckLockInChannel_LockIn, CheckLockInWave_LockIn, nullptr});
  // The interface is given enough converter channels for the sequence's channels to pass the
  // general check.
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  bool report = false;
  // The sine segment of 10.5 cycles is no whole number of groups of 2; the
  // question is cancelled, so the check fails and nothing is adjusted.
  EXPECT_FALSE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, true, false)) << ErrorMessage_CheckStim;
  EXPECT_EQ(pool.AsSegment(1, 1, 2).duration, 0.0105) << ErrorMessage_CheckStim;
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen[0].rfind("Segment Duration is not an integer multiple of the sine cycle * average", 0), 0u);
  // Without alerts the check adjusts.
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, false)) << ErrorMessage_CheckStim;
  EXPECT_NEAR(pool.AsSegment(1, 1, 2).duration, 0.01, 1e-12);
  EXPECT_TRUE(s.usesLockIn);
  InstallHooks_CheckStim({});
}

}  // namespace
