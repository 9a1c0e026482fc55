/*
 * Tests the start of an external lock-in calibration and of a PL-phase measurement from a
 * stimulation sequence. SetUp installs recorders for alerts, questions and the sequence start.
 * They store each text or sequence in globals and return StartAnswer or Starts, so each case picks
 * the user's answer and whether the start succeeds. SetUp also puts the module in SineDC mode with
 * a 0.5 ms cycle, 5 µs interval, read channel 7 and a valid measured calibration. Each test checks
 * whether a call replaces these with the sequence's 1 ms cycle, 10 µs interval and AD 3, or leaves
 * them as they were.
 */
#include "measure/LockInCalibration.h"
#include "measure/LockInCalibrationStart.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by the recorders below and cleared in SetUp, so each case sees only its own calls.
std::vector<std::string> StartAlerts, StartQuestions;
bool StartAnswer = true;
std::vector<TreeNode> Started;
// Returned by RecordStart, so a case can make the sequence start fail.
bool Starts = true;

void RecordStartAlert(StrRef text) { StartAlerts.emplace_back(text.view()); }
bool RecordStartQuestion(StrRef text, bool) {
  StartQuestions.emplace_back(text.view());
  return StartAnswer;
}
bool RecordStart(TreeNode sequence) {
  Started.push_back(sequence);
  return Starts;
}

// Compared verbatim with the recorded questions.
constexpr const char* kContinueQuestion = "A new external calibration will be performed. Do you want to continue?";
constexpr const char* kShortQuestion = "Segment Duration should be > 100 ms for a calibration. Continue anyway?";

// A calibration sequence: its first channel plays a 1 kHz lock-in sine of
// `duration` seconds first and records AD 3; the settings hold an earlier
// calibration at 2 kHz.
class LockInCalibrationStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The middle hook is left null; these tests only record alerts and questions.
    InstallAlerts_LockInWave({RecordStartAlert, nullptr, RecordStartQuestion});
    InstallStart_LockInCalibrationStart(RecordStart);
    StartAlerts.clear();
    StartQuestions.clear();
    Started.clear();
    StartAnswer = Starts = true;
    SetEnvironment_LockInCalc({});
    InitModule_LockInCalc();
    LockInSettings& s = Settings_LockInCalc;
    s.mode = static_cast<uint8_t>(LockInMode::SineDC);
    s.cycle = 0.5e-3;
    s.interval = 5e-6;
    s.readChannel = 7;
    s.intAttenuation = 0.9;
    // Called after the settings are written, so the calibration in force also holds the 0.5 ms
    // cycle that ExpectSettingsUnchanged checks.
    GetLockInParams_LockInCalc();
    Critical_LockInCalc.measuredValid = true;
  }
  // Uninstalls the hooks so later tests do not write into these globals.
  void TearDown() override {
    InstallAlerts_LockInWave({});
    InstallStart_LockInCalibrationStart(nullptr);
  }

  TreeNode Sequence(double duration) {
    // The sample interval 1e-5 given here is what a successful start copies into
    // Settings_LockInCalc.interval.
    pool.AddSequence("Calib", 1e-5, 1);
    StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
    c.stimFlags = LockIn_StimFlags;
    c.sineMode = 2;
    c.sineCycle = 1e-3;
    c.sineLockIn = true;
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    c.adcChannel = 3;
    // The segment is marked stored; the "not stored" case changes it to show that this mark is
    // required.
    pool.AddSegment(pool.Channel(1, 1), -0.04, duration, SegmentClass::Sine).storeKind =
        static_cast<uint8_t>(SegmentStoreKind::Stored);
    return pool.Sequence(1);
  }

  // Expects the values set in SetUp, with no calibration running (execution mode 0, flag cleared).
  void ExpectSettingsUnchanged() {
    EXPECT_EQ(Settings_LockInCalc.cycle, 0.5e-3);
    EXPECT_EQ(Settings_LockInCalc.interval, 5e-6);
    EXPECT_EQ(Settings_LockInCalc.readChannel, 7);
    EXPECT_EQ(Critical_LockInCalc.cycle, 0.5e-3);
    EXPECT_TRUE(Critical_LockInCalc.measuredValid);
    EXPECT_EQ(ExecutionMode_LockInCalc, 0);
    EXPECT_FALSE(CalibrationFlag_LockInCalc);
  }

  TestPool_Stim pool;
};

TEST_F(LockInCalibrationStartTest, AMeasuredCalibrationStartsWithItsSequenceAfterTheInstructions) {
  TreeNode sequence = Sequence(0.1);
  ASSERT_TRUE(ExternalCalibration_LockInCalc(sequence));
  EXPECT_EQ(Started, std::vector<TreeNode>{sequence});
  EXPECT_EQ(StartQuestions, std::vector<std::string>{kContinueQuestion});
  ASSERT_EQ(StartAlerts.size(), 1u);
  EXPECT_EQ(StartAlerts[0].rfind("Before calibrating, you should adjust Voffset to zero", 0), 0u) << StartAlerts[0];
  // Mode 1 and the calibration flag mark a running external calibration; the settings take the
  // channel's sine cycle, the sequence's sample interval and its ADC channel.
  EXPECT_EQ(ExecutionMode_LockInCalc, 1);
  EXPECT_TRUE(CalibrationFlag_LockInCalc);
  EXPECT_EQ(Settings_LockInCalc.cycle, 1e-3);
  EXPECT_EQ(Settings_LockInCalc.interval, 1e-5);
  EXPECT_EQ(Settings_LockInCalc.readChannel, 3);
  EXPECT_EQ(Critical_LockInCalc.cycle, 1e-3) << "the calibration in force is the one being made";
}

// Every refusal, a "No" and a start that fails leave the calibration
// settings and the one in force as they were.
TEST_F(LockInCalibrationStartTest, ACalibrationThatDoesNotStartChangesNothing) {
  // The cases show the order of checks. The mode and stored-segment checks alert and stop before
  // any question. The short-segment question comes before the instructions: 0.098 s asks it, while
  // 0.099 s does not. The analog-ADC check comes after the user agrees. A failed start has been
  // requested once, yet everything is still left unchanged.
  struct Case {
    const char* what;
    double duration;
    bool answer, starts;
    LockInMode mode;
    bool analog, stored;
    std::vector<std::string> alerts, questions;
    bool startAsked;
  } cases[] = {
      {"another mode", 0.1, true, true, LockInMode::OnCell, true, true,
       {"Please select the LockIn Mode \"Sine + dc\"!"}, {}, false},
      {"a first segment not stored", 0.1, true, true, LockInMode::SineDC, true, false,
       {"\"Non-stored\" segments cannot be used."}, {}, false},
      {"a short segment, no", 0.098, false, true, LockInMode::SineDC, true, true, {}, {kShortQuestion}, false},
      {"no to the calibration", 0.099, false, true, LockInMode::SineDC, true, true, {"instructions"},
       {kContinueQuestion}, false},
      {"a computed first trace", 0.1, true, true, LockInMode::SineDC, false, true,
       {"instructions", "The 1. trace must use an analog ADC"}, {kContinueQuestion}, false},
      {"the sequence does not start", 0.1, true, false, LockInMode::SineDC, true, true, {"instructions"},
       {kContinueQuestion}, true},
  };
  for (const Case& k : cases) {
    // SetUp is called again because the globals and recorders must be reset for each case.
    SetUp();
    SCOPED_TRACE(k.what);
    TreeNode sequence = Sequence(k.duration);
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, 1));
    if (!k.analog) c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    if (!k.stored) pool.AsSegment(1, 1, 1).storeKind = static_cast<uint8_t>(SegmentStoreKind::NotStored);
    Settings_LockInCalc.mode = static_cast<uint8_t>(k.mode);
    StartAnswer = k.answer;
    Starts = k.starts;
    EXPECT_FALSE(ExternalCalibration_LockInCalc(sequence));
    ASSERT_EQ(StartAlerts.size(), k.alerts.size());
    for (size_t i = 0; i < StartAlerts.size(); ++i) {
      if (k.alerts[i] == std::string("instructions")) {
        EXPECT_EQ(StartAlerts[i].rfind("Before calibrating", 0), 0u) << StartAlerts[i];
      } else {
        EXPECT_EQ(StartAlerts[i], k.alerts[i]);
      }
    }
    EXPECT_EQ(StartQuestions, k.questions);
    EXPECT_EQ(Started.size(), k.startAsked ? 1u : 0u);
    ExpectSettingsUnchanged();
    // Removes this case's sequence from the pool tree before the next case adds its own.
    Delete_Tree(PgfPoolTree_PgfBase, sequence);
  }
}

TEST_F(LockInCalibrationStartTest, APLPhaseMeasurementAsksForThePhaseWithItsSequence) {
  TreeNode sequence = Sequence(0.1);
  ASSERT_TRUE(SetPLPhase_LockInCalc(sequence));
  // Mode 2 with PLPhaseComp 1 marks a running PL-phase measurement.
  // CheckCalibration_LockInCalc(0), called at the end of the series, resets both.
  EXPECT_EQ(ExecutionMode_LockInCalc, 2);
  EXPECT_EQ(PLPhaseComp_LockInCalc, 1);
  CheckCalibration_LockInCalc(0);
  EXPECT_EQ(ExecutionMode_LockInCalc, 0);
  EXPECT_EQ(PLPhaseComp_LockInCalc, 0);

  // The start hook is still called (two starts in total), but after a failed start both values
  // remain 0.
  Starts = false;
  EXPECT_FALSE(SetPLPhase_LockInCalc(sequence));
  EXPECT_EQ(ExecutionMode_LockInCalc, 0);
  EXPECT_EQ(PLPhaseComp_LockInCalc, 0);
  EXPECT_EQ(Started.size(), 2u);
}

}  // namespace
