// The "Sinewave" window opened from the Zided Generator on a lock-in sine,
// driven as a user drives it while a series runs: only the V-reversal and
// the cycles to skip and to average may change then, every other item is
// refused with its notebook line.
#include "measure/LockInPgf.h"
#include "stimedit/tests/PgfEditorFixture.h"

#include <string>

namespace {

class LockInPgfWindow : public PgfEditor {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PgfEditor::SetUp());
    lockInOn = Settings_Setup.LockInOn;
    Settings_Setup.LockInOn = true;
    InitModule_LockInPgf();
  }
  void TearDown() override {
    Shutdown_LockInPgf();
    InitModule_LockInPgf();
    Settings_Setup.LockInOn = lockInOn;
    PgfEditor::TearDown();
  }

  // A channel whose second segment is a lock-in sine of 1 kHz, 20 cycles.
  StimChannelRecord& LockInSine() {
    TreeNode s = AddSequence("Lock", 1, 1);
    TreeNode channel = Child_Stim(s, 1);
    pool->AddSegment(channel, -0.07, 0.02, SegmentClass::Sine);
    pool->AddSegment(channel, -0.07, 0.01);
    StimChannelRecord& c = *AsChannel_Stim(channel);
    c.stimFlags = LockIn_StimFlags;
    c.sineMode = 2;
    c.sineLockIn = true;
    c.sineCycle = 1e-3;
    c.sineAmplitude = 0.01;
    c.lockInCount1 = 0;
    c.lockInCount2 = 1;
    return c;
  }

  bool lockInOn = false;
};

TEST_F(LockInPgfWindow, WhileAcquiringOnlyTheReversalAndTheCyclesToSkipAndAverageChange) {
  StimChannelRecord& c = LockInSine();
  Open();
  SineExtension_LockInPgf();
  ASSERT_TRUE(InPgfExtension_LockInPgf);
  State_StimBase.acquiring = true;
  const struct {
    const char* line;
    bool changes;
  } cases[] = {{"Sinewave SineAmpl 5", false},   {"Sinewave SineReqFreq 500", false}, {"Sinewave SinePoints 40", false},
               {"Sinewave SineSkip 2", true},    {"Sinewave SineAverage 3", true},    {"Sinewave SineRev 10", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    const StimChannelRecord before = c;
    const double interval = AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1))->sampleInterval;
    ASSERT_TRUE(Play(k.line));
    const bool changed = c.sineAmplitude != before.sineAmplitude || c.sineCycle != before.sineCycle ||
                         c.lockInCount1 != before.lockInCount1 || c.lockInCount2 != before.lockInCount2 ||
                         c.chirpParam1 != before.chirpParam1 ||
                         AsStimulation_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1))->sampleInterval != interval;
    EXPECT_EQ(changed, k.changes);
  }
  EXPECT_TRUE(NotebookHas("Cannot modify pgf-templates: still executing or acquiring... "));
  State_StimBase.acquiring = false;
}

}  // namespace
