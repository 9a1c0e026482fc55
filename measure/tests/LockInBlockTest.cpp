/*
 * Checks the per-series lock-in block: how it is initialised, filled from the shared settings and
 * critical state, checked when read back, turned into offline values for a recomputation, and how
 * the reference correction is built for each calibration mode. The tests change module-wide
 * globals (Settings_LockInCalc, Critical_LockInCalc, ExtPhase_LockInCalc). The first test
 * therefore sets the environment and calls InitModule_LockInCalc before it writes those globals.
 * It calls InitModule_LockInCalc again at its end so the values it wrote are reset.
 */
#include "measure/LockInBlock.h"
#include "measure/LockInSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LockInBlock, NewSeriesAndStoredCalibration) {
  LockInSeriesParams block;
  block.values[0] = 5;
  // The 5 written first shows that initialisation overwrites old contents: values[0] goes to 0 and
  // values[6] to 1.
  InitSeriesParams_LockIn(block);
  EXPECT_EQ(block.values[0], 0.0);
  EXPECT_EQ(block.values[6], 1.0);

  SetEnvironment_LockInCalc({0, 3, 0, true});
  InitModule_LockInCalc();
  LockInSettings& s = Settings_LockInCalc;
  s.intPhase = 12.0;
  s.intAttenuation = 0.9;
  s.totPhaseShift = 14.0;
  s.totAttenuation = 0.8;
  s.mode = static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  s.calibration = static_cast<uint8_t>(LockInCalibrationMode::Measured);
  Critical_LockInCalc.plD = 2.0;
  Critical_LockInCalc.plS = 3.0;
  // ExtPhase_LockInCalc, not plD, is what ends up in values[2] as the PL phase. plD is written but
  // not checked here.
  ExtPhase_LockInCalc = 40.0;

  struct Case {
    bool measured, pl;
    double phase, attenuation, plPhase, plS;
  } cases[] = {{false, false, 0, 0, 0, 0}, {true, true, 12.0, 0.9, 40.0, 3.0}};
  for (const Case& c : cases) {
    Critical_LockInCalc.measuredValid = c.measured;
    Critical_LockInCalc.plPhaseValid = c.pl;
    StoreParams_LockIn(block);
    EXPECT_EQ(block.flags[0], c.measured);
    EXPECT_EQ(block.flags[1], c.pl);
    EXPECT_EQ(block.values[0], c.phase);
    EXPECT_EQ(block.values[1], c.attenuation);
    EXPECT_EQ(block.values[2], c.plPhase);
    EXPECT_EQ(block.values[4], c.plS);
    EXPECT_EQ(block.values[5], 14.0);
    EXPECT_EQ(block.values[6], 0.8);
    EXPECT_EQ(block.bytes[0], 2);
    EXPECT_EQ(block.bytes[1], 0);
    LockInStoredCalibration read{};
    // Even the first case, with attenuation 0, reads back: flags[0] is false, so the stored
    // calibration is not checked (compare the last case of the next test).
    ASSERT_TRUE(ReadStoredBlock_LockIn(block, read));
    EXPECT_EQ(read.attenuation, c.attenuation);
  }
  InitModule_LockInCalc();
}

// A block is refused for a mode or calibration byte outside the known range. It is also refused
// when a calibration marked valid has attenuation 0 or a NaN phase.
TEST(LockInBlock, BlocksNoAcquisitionWritesAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double phase, attenuation;
    bool valid;
    uint8_t mode, calibration;
    bool accepted;
  } cases[] = {
      {"good", 10, 0.9, true, 1, 0, true},
      {"unknown mode", 10, 0.9, true, 5, 0, false},
      {"unknown calibration", 10, 0.9, true, 1, 3, false},
      {"attenuation 0", 10, 0.0, true, 1, 0, false},
      {"phase NaN", nan, 0.9, true, 1, 0, false},
      {"invalid part ignored", nan, 0.0, false, 1, 0, true},
  };
  for (const Case& c : cases) {
    // Zero-initialised, so only the slots set below differ from 0.
    LockInSeriesParams block{};
    block.values[0] = c.phase;
    block.values[1] = c.attenuation;
    block.flags[0] = c.valid;
    block.bytes[0] = c.mode;
    block.bytes[1] = c.calibration;
    LockInStoredCalibration read{};
    EXPECT_EQ(ReadStoredBlock_LockIn(block, read), c.accepted) << c.what;
  }
}

// What a recomputation takes from a stored block: the measured calibration
// only with the mode "Measured", the PL values only in the piecewise-linear
// mode, each only when stored.
TEST(LockInBlock, RecomputationTakesWhatTheModesOfNowUse) {
  using Cal = LockInCalibrationMode;
  using Mode = LockInMode;
  const struct {
    const char* what;
    Cal calibration;
    Mode mode;
    bool calValid, plValid;
    bool takesCalibration, takesPL;
  } cases[] = {
      {"measured, both stored", Cal::Measured, Mode::PiecewiseLinear, true, true, true, true},
      {"measured, Sine + DC", Cal::Measured, Mode::SineDC, true, true, true, false},
      {"calculated", Cal::Calculated, Mode::PiecewiseLinear, true, true, false, true},
      {"manual", Cal::Manual, Mode::SineDC, true, true, false, false},
      {"nothing stored", Cal::Measured, Mode::PiecewiseLinear, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LockInSeriesParams block{};
    // When a part is not taken, the expected results are phase 0, attenuation 1 and PL values 0,
    // whatever the block holds.
    InitSeriesParams_LockIn(block);
    block.flags[0] = c.calValid;
    block.values[int32_t(LockInBlockValue::CalPhase)] = 12.5;
    block.values[int32_t(LockInBlockValue::CalAttenuation)] = 0.8;
    block.flags[1] = c.plValid;
    block.values[int32_t(LockInBlockValue::PLPhase)] = 200.0;
    block.values[int32_t(LockInBlockValue::PLD)] = 3.0;
    block.values[int32_t(LockInBlockValue::PLS)] = 5.0;
    LockInOfflineValues out;
    // Every case here is a well-formed block, so the call must succeed; the cases differ only in
    // what it copies out.
    ASSERT_TRUE(OfflineValues_LockIn(block, c.calibration, c.mode, out));
    EXPECT_EQ(out.calibration, c.takesCalibration);
    EXPECT_EQ(out.phase, c.takesCalibration ? 12.5 : 0.0);
    EXPECT_EQ(out.attenuation, c.takesCalibration ? 0.8 : 1.0);
    EXPECT_EQ(out.pl, c.takesPL);
    EXPECT_EQ(out.plPhase, c.takesPL ? 200.0 : 0.0);
    EXPECT_EQ(out.plD, c.takesPL ? 3.0 : 0.0);
    EXPECT_EQ(out.plS, c.takesPL ? 5.0 : 0.0);
  }
  LockInSeriesParams damaged{};
  // Mode byte 9 is outside the known modes, so the whole block is refused even for a manual
  // calibration.
  damaged.bytes[0] = 9;
  LockInOfflineValues out;
  EXPECT_FALSE(OfflineValues_LockIn(damaged, Cal::Manual, Mode::SineDC, out));
}

// The reference's phase and scale per calibration mode.
TEST(LockInBlock, TheReferenceCorrectionOfEachCalibrationMode) {
  using Cal = LockInCalibrationMode;
  using Mode = LockInMode;
  // Worked result for Measured with PiecewiseLinear: phase 7 + 3 + 100 = 110 and attenuation 0.5 *
  // 2 = 1. Manual gives 3 and 2 in every mode. In these cases the PL phase is added only for
  // Measured with PiecewiseLinear.
  const double calPhase = 7.0, calAttenuation = 0.5, plPhase = 100.0, manualPhase = 3.0, manualAttenuation = 2.0;
  const struct {
    Cal calibration;
    Mode mode;
    double phase, attenuation;
  } cases[] = {
      {Cal::Manual, Mode::SineDC, manualPhase, manualAttenuation},
      {Cal::Manual, Mode::PiecewiseLinear, manualPhase, manualAttenuation},
      {Cal::Measured, Mode::SineDC, calPhase + manualPhase, calAttenuation * manualAttenuation},
      {Cal::Calculated, Mode::OnCell, calPhase + manualPhase, calAttenuation * manualAttenuation},
      {Cal::Measured, Mode::PiecewiseLinear, calPhase + manualPhase + plPhase, calAttenuation * manualAttenuation},
  };
  for (const auto& c : cases) {
    const LockInCorrection r = ReferenceCorrection_LockIn(c.calibration, c.mode, calPhase, calAttenuation, plPhase,
                                                          manualPhase, manualAttenuation);
    EXPECT_EQ(r.phase, c.phase) << int(c.calibration) << " " << int(c.mode);
    EXPECT_EQ(r.attenuation, c.attenuation) << int(c.calibration) << " " << int(c.mode);
  }
}

}  // namespace
