#include "measure/LockInBlock.h"
#include "measure/LockInSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LockInBlock, NewSeriesAndStoredCalibration) {
  LockInSeriesParams block;
  block.values[0] = 5;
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
    ASSERT_TRUE(ReadStoredBlock_LockIn(block, read));
    EXPECT_EQ(read.attenuation, c.attenuation);
  }
  InitModule_LockInCalc();
}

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

}  // namespace
