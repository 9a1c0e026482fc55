/*
 * Tests how a series is checked against the lock-in calibration in force, how the end of a series
 * takes over a measured calibration, how a mode change sets the calibration, and how a calibration
 * sequence is checked. SetUp fully resets the module. It then sets SineDC mode with a 1 ms cycle
 * and 10 µs interval in both the settings and the critical state, marks the calculated calibration
 * and the PL phase valid, and prepares a channel `da` with a 1 ms lock-in sine. Tests that loop
 * call SetUp again for each case because all of this is global. Alerts go to the Alerts vector.
 */
#include "measure/LockInCalibration.h"

#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Alerts;
void RecordAlert(StrRef text) { Alerts.emplace_back(text.view()); }

// Byte forms of the calibration modes, for comparing with Settings_LockInCalc.calibration.
constexpr auto kMeasured = static_cast<uint8_t>(LockInCalibrationMode::Measured);
constexpr auto kCalculated = static_cast<uint8_t>(LockInCalibrationMode::Calculated);
constexpr auto kManual = static_cast<uint8_t>(LockInCalibrationMode::Manual);

class LockInCalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAlerts_LockInWave({RecordAlert, nullptr, nullptr});
    Alerts.clear();
    FullReset_LockInCalc();
    Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::SineDC);
    Settings_LockInCalc.cycle = 1e-3;
    Settings_LockInCalc.interval = 1e-5;
    Settings_LockInCalc.intAttenuation = 0.9;
    Settings_LockInCalc.intPhase = 12.0;
    Critical_LockInCalc.cycle = 1e-3;
    Critical_LockInCalc.interval = 1e-5;
    Critical_LockInCalc.calculatedValid = true;
    Critical_LockInCalc.plPhaseValid = true;
    PLPhaseComp_LockInCalc = 0;
    ExecutionMode_LockInCalc = 0;
    CalibrationFlag_LockInCalc = false;
    sequence.sampleInterval = 1e-5;
    da.stimFlags = LockIn_StimFlags;
    da.sineMode = 2;
    da.sineLockIn = true;
    da.sineCycle = 1e-3;
    da.lockInCount2 = 1;
  }
  void TearDown() override { InstallAlerts_LockInWave({}); }

  StimulationRecord sequence{};
  StimChannelRecord da{};
};

TEST_F(LockInCalibrationTest, TheCycleAgainstTheMeasuredCalibration) {
  struct Case {
    double cycle;
    bool keep;
    bool accepted;
    uint8_t modeAfter;
    bool alerted;
    const char* lastLine;
  } cases[] = {
      {1e-3 + 0.5e-6, false, true, kMeasured, false, ""},
      {1e-3 + 1e-6, false, true, kCalculated, true, "Calculated Calibration is used!"},
      {1.25e-3, true, false, kMeasured, true, ""},
  };
  for (const Case& k : cases) {
    SetUp();
    Settings_LockInCalc.calibration = kMeasured;
    da.sineCycle = k.cycle;
    SCOPED_TRACE(k.cycle);
    EXPECT_EQ(ValidSeries_LockInCalc(sequence, da, k.keep), k.accepted);
    EXPECT_EQ(Settings_LockInCalc.calibration, k.modeAfter);
    ASSERT_EQ(Alerts.size(), k.alerted ? 1u : 0u);
    if (!k.alerted) continue;
    EXPECT_EQ(Alerts[0].rfind("LockIn ERROR in Sine Frequency. \rSelected Sine Frequency:    ", 0), 0u) << Alerts[0];
    // The calibrated frequency is reported from the 1 ms cycle, hence 1000 Hz.
    EXPECT_NE(Alerts[0].find("\rCalibrated Sine Frequency: 1000 Hz\r"), std::string::npos) << Alerts[0];
    EXPECT_EQ(Alerts[0].substr(Alerts[0].rfind('\r') + 1), k.lastLine);
    EXPECT_FALSE(Critical_LockInCalc.plPhaseValid);
    // Every alerted case drops the PL phase and sets PLPhaseComp to 2.
    EXPECT_EQ(PLPhaseComp_LockInCalc, 2) << "a PL phase of the old cycle is recalculated";
    if (k.modeAfter == kCalculated) {
      EXPECT_FALSE(Critical_LockInCalc.calculatedValid);
    }
  }
}

TEST_F(LockInCalibrationTest, AStimulusTraceNeedsManualCalibrationAndCyclesOfFourPoints) {
  struct Case {
    uint8_t calibration;
    double sampleInterval;  // 1 ms cycle
    bool accepted;
    int32_t traceAfter;
    const char* alert;
  } cases[] = {
      {kMeasured, 1e-5, false, 0, "\"Stimulus trace\" allowed only with manual calibration."},
      {kCalculated, 1e-5, false, 0, "\"Stimulus trace\" allowed only with manual calibration."},
      {kManual, 2e-5, false, 3, "\"Stimulus trace\" requires that points-per-cycle is a multiple of 4."},
      {kManual, 1e-3 / 48, true, 3, nullptr},
  };
  for (const Case& k : cases) {
    SetUp();
    Settings_LockInCalc.calibration = k.calibration;
    sequence.sampleInterval = k.sampleInterval;
    da.lockInCount3 = 3;
    SCOPED_TRACE(k.sampleInterval);
    EXPECT_EQ(ValidSeries_LockInCalc(sequence, da, false), k.accepted);
    EXPECT_EQ(da.lockInCount3, k.traceAfter);
    EXPECT_EQ(Alerts, k.alert ? std::vector<std::string>{k.alert} : std::vector<std::string>{});
  }
}

TEST_F(LockInCalibrationTest, ACalculatedCalibrationOfAnotherCycleIsEvaluatedAfresh) {
  Settings_LockInCalc.calibration = kCalculated;
  Settings_LockInCalc.cycle = 2e-3;
  // The calculated calibration is marked invalid even though the channel's 1 ms cycle matches the
  // calibration in force. The PL phase stays valid because the cycle is unchanged.
  sequence.sampleInterval = 2e-5;  // 50 points a cycle, the calibration had 100
  EXPECT_TRUE(ValidSeries_LockInCalc(sequence, da, false));
  EXPECT_FALSE(Critical_LockInCalc.calculatedValid);
  EXPECT_TRUE(Critical_LockInCalc.plPhaseValid) << "same cycle: the PL phase holds";
  EXPECT_TRUE(Alerts.empty()) << "only a measured calibration reports the frequency";

  SetUp();
  Settings_LockInCalc.calibration = kCalculated;
  // A 0.5 ms sine differs from the 1 ms in force, so the PL phase is dropped as well and
  // PLPhaseComp becomes 2.
  da.sineCycle = 0.5e-3;
  EXPECT_TRUE(ValidSeries_LockInCalc(sequence, da, false));
  EXPECT_FALSE(Critical_LockInCalc.calculatedValid);
  EXPECT_FALSE(Critical_LockInCalc.plPhaseValid);
  EXPECT_EQ(PLPhaseComp_LockInCalc, 2);
}

TEST_F(LockInCalibrationTest, NothingIsCheckedWithoutALockInOrDuringAMeasuredCalibration) {
  // A 2 ms sine would otherwise raise the frequency alert. Lock-in mode Off, a sine without
  // lock-in, or a running measured calibration each skip the check.
  for (int32_t k = 0; k < 3; ++k) {
    SetUp();
    Settings_LockInCalc.calibration = kMeasured;
    da.sineCycle = 2e-3;
    if (k == 0) Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::Off);
    if (k == 1) da.sineLockIn = false;
    if (k == 2) CalibrationFlag_LockInCalc = true;
    EXPECT_TRUE(ValidSeries_LockInCalc(sequence, da, false)) << k;
    EXPECT_TRUE(Alerts.empty()) << k;
    EXPECT_EQ(Settings_LockInCalc.calibration, kMeasured) << k;
  }
}

TEST_F(LockInCalibrationTest, TheEndOfASeriesTakesOverAMeasuredCalibrationUnlessBroken) {
  struct Case {
    int32_t mode, status;
    bool taken;
  } cases[] = {{1, 0, true}, {1, 3, true}, {1, 4, false}, {1, 5, false}, {2, 0, false}, {0, 0, false}};
  for (const Case& k : cases) {
    SetUp();
    Critical_LockInCalc.measuredValid = false;
    Critical_LockInCalc.attenuation = 1.0;
    ExecutionMode_LockInCalc = k.mode;
    CalibrationFlag_LockInCalc = k.mode == 1;
    PLPhaseComp_LockInCalc = 1;
    CheckCalibration_LockInCalc(k.status);
    // The trace label joins mode and status, e.g. 14 for mode 1, status 4.
    SCOPED_TRACE(k.mode * 10 + k.status);
    EXPECT_EQ(Critical_LockInCalc.measuredValid, k.taken);
    EXPECT_EQ(Critical_LockInCalc.attenuation, k.taken ? 0.9 : 1.0);
    EXPECT_EQ(ExecutionMode_LockInCalc, 0);
    EXPECT_EQ(PLPhaseComp_LockInCalc, 0);
    EXPECT_FALSE(CalibrationFlag_LockInCalc);
  }
}

TEST_F(LockInCalibrationTest, ChangingTheModeSetsTheCalibrationInForce) {
  Settings_LockInCalc.calibration = kCalculated;
  // Switching to Calculated marks the calculated calibration invalid. Switching to Measured copies
  // intAttenuation 0.9 and intPhase 12 into the calibration in force.
  InternalCalibration_LockInCalc();
  EXPECT_FALSE(Critical_LockInCalc.calculatedValid);
  Settings_LockInCalc.calibration = kMeasured;
  InternalCalibration_LockInCalc();
  EXPECT_EQ(Critical_LockInCalc.attenuation, 0.9);
  EXPECT_EQ(Critical_LockInCalc.phase, 12.0);
}

// A calibration sequence: the first channel's first segment with stored
// points in sweep 1 must be its lock-in wave.
TEST_F(LockInCalibrationTest, ACalibrationSequenceStartsWithAStoredLockInWave) {
  constexpr auto kStored = static_cast<uint8_t>(SegmentStoreKind::Stored);
  constexpr auto kNotStored = static_cast<uint8_t>(SegmentStoreKind::NotStored);
  constexpr auto kLastSweep = static_cast<uint8_t>(SegmentStoreKind::LastSweep);
  struct Case {
    const char* what;
    bool usesLockIn, lockInStimulus;
    uint8_t firstStore;  // the constant segment before the sine
    SegmentClass wave;
    int32_t sweeps;
    bool valid;
  } cases[] = {
      {"a stored constant segment first", true, true, kStored, SegmentClass::Sine, 1, false},
      {"the sine is the first stored", true, true, kNotStored, SegmentClass::Sine, 1, true},
      {"stored only in the last of two sweeps", true, true, kLastSweep, SegmentClass::Sine, 2, true},
      {"stored in the last sweep, which is sweep 1", true, true, kLastSweep, SegmentClass::Sine, 1, false},
      {"a lock-in square", true, true, kNotStored, SegmentClass::Square, 1, true},
      {"a ramp", true, true, kNotStored, SegmentClass::Ramp, 1, false},
      {"no lock-in in the sequence", false, true, kNotStored, SegmentClass::Sine, 1, false},
      {"no lock-in stimulus", true, false, kNotStored, SegmentClass::Sine, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Alerts.clear();
    TestPool_Stim pool;
    StimulationRecord& seq = pool.AddSequence("Calib", 1e-5, k.sweeps);
    seq.usesLockIn = k.usesLockIn;
    StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
    if (k.lockInStimulus) c.stimFlags = LockIn_StimFlags;
    c.sineMode = 2;
    c.sineLockIn = k.wave == SegmentClass::Sine;
    c.squareMode = 2;
    c.squareLockIn = k.wave == SegmentClass::Square;
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.005).storeKind = k.firstStore;
    pool.AddSegment(pool.Channel(1, 1), -0.04, 0.1, k.wave).storeKind = kStored;
    // The second argument decides whether a refusal raises an alert. The result is the same either
    // way.
    EXPECT_EQ(ValidCalibrationSequence_LockInCalc(pool.Sequence(1), false), k.valid);
    EXPECT_TRUE(Alerts.empty()) << "no alert asked for";
    EXPECT_EQ(ValidCalibrationSequence_LockInCalc(pool.Sequence(1), true), k.valid);
    EXPECT_EQ(Alerts.size(), k.valid ? 0u : 1u);
  }
  // Every refused case raised this same single text.
  EXPECT_EQ(Alerts, std::vector<std::string>{
                        "There has to be at least one stored Sine Segment in the 1. Channel for a calibration!"});
  // A null sequence is refused.
  EXPECT_FALSE(ValidCalibrationSequence_LockInCalc(nullptr, false));
}

}  // namespace
