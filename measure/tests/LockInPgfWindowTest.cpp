// The "Sinewave" window opened from the Zided Generator on a lock-in sine,
// driven as a user drives it: while a series runs only the V-reversal and
// the cycles to skip and to average may change, every other item is refused
// with its notebook line; a lock-in frequency that changes the sample
// interval of other DA channels on the same time base asks first; a square
// wave opens symmetric below the smallest duration factor.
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

// Two DA channels on one time base: a new lock-in frequency that needs
// another sample interval asks; "Keep" leaves the interval and the cycle,
// "Modify" takes both.
TEST_F(LockInPgfWindow, AFrequencyThatMovesASharedSampleIntervalAsksFirst) {
  StimChannelRecord& c = LockInSine();
  TreeNode sequence = Child_Stim(PgfPoolRoot_PgfBase, 1);
  StimChannelRecord& other = pool->AddChannel(sequence);
  other.stimOutputKind = c.stimOutputKind;
  other.linkedChannel = 1;
  for (int32_t n = 1; n <= Count_Stim(Child_Stim(sequence, 1)); ++n) {
    const StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(sequence, 1), n));
    pool->AddSegment(Child_Stim(sequence, 2), g.voltage, g.duration);
  }
  Open();
  SineExtension_LockInPgf();
  ASSERT_TRUE(InPgfExtension_LockInPgf);
  ASSERT_TRUE(Play("Sinewave SineCheck TRUE"));
  // The choice window's buttons are its items 2 ("Modify") and 3 ("Keep").
  const struct {
    const char* what;
    int32_t item;
    double interval, cycle;
  } cases[] = {{"Keep", 3, 1e-4, 1e-3}, {"Modify", 2, 2e-4, 2e-3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    PushAnswer_Responder(ModalAnswer{k.item, {}});
    ASSERT_TRUE(Play("Sinewave SineReqFreq 500"));
    EXPECT_TRUE(Asked("LockIn stimuli and the modified sample interval"));
    EXPECT_NEAR(AsStimulation_Stim(sequence)->sampleInterval, k.interval, 1e-12);
    EXPECT_NEAR(c.sineCycle, k.cycle, 1e-12);
  }
}

// The Zided Generator's "Square Wave" opens the window on a square wave: one
// whose duration factor is below the smallest is made symmetric, its
// negative half the positive one; Cancel closes the window.
TEST_F(LockInPgfWindow, ASquareWaveOpensSymmetricBelowTheSmallestDurationFactor) {
  StimChannelRecord& c = LockInSine();
  AsSegment_Stim(Child_Stim(Child_Stim(Child_Stim(PgfPoolRoot_PgfBase, 1), 1), 2))->segClass =
      static_cast<uint8_t>(SegmentClass::Square);
  c.squareMode = 0;
  c.squareCycle = 2e-3;
  c.squareDurationFactor = 0.0005;
  c.squarePosAmplitude = 0.02;
  c.squarePosSource = 4;
  c.squareNegAmplitude = -0.07;
  c.squareNegSource = 0;
  Open();
  SquareExtension_LockInPgf();
  ASSERT_TRUE(InPgfExtension_LockInPgf);
  EXPECT_EQ(c.squareDurationFactor, 0.0);
  EXPECT_EQ(c.squareNegAmplitude, 0.02);
  EXPECT_EQ(c.squareNegSource, 4);
  ASSERT_TRUE(Play("Sinewave SineCancel TRUE"));
  EXPECT_FALSE(InPgfExtension_LockInPgf);
}

}  // namespace
