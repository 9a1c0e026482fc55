// The light source on the emulated interface: what the photometry side
// outputs is what the device log holds, and a calibration scan over the
// emulated emission finds the device's own line.
#include "hardware/EmuClock.h"
#include "hardware/LightSourceEmu.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

bool EmuScan(const std::vector<int16_t>& output, std::vector<int16_t>& input) {
  input = Scan_LightSourceEmu(output, 0.001);
  return true;
}

class PhotoEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_EmuClock();
    Reset_LightSourceEmu();
    InstallLightPort_Photometry({SetDac_LightSourceEmu, SetDigital_LightSourceEmu, DigitalWord_LightSourceEmu,
                                 Wait_LightSourceEmu, DacCode_LightSourceEmu, EmuScan});
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, false);
  }
  void TearDown() override { InstallLightPort_Photometry({}); }
};

TEST_F(PhotoEmulatorTest, ScanFindsBothPeaksAndTheFactorsReproduceTheLine) {
  // The monochromator's own line differs from the defaults; its peaks lie
  // where the two calibration wavelengths are.
  PhotometryParams truth = Params_Photometry;
  truth.FSlope = 0.0741;
  truth.FOffset = 1.71;
  const PhotometryParams defaults = Params_Photometry;
  Params_Photometry = truth;
  const double v1 = WavelengthToVolts_Photometry(truth.WaveLength1);
  const double v2 = WavelengthToVolts_Photometry(truth.WaveLength2);
  Params_Photometry = defaults;
  SetPeaks_LightSourceEmu({{v1, 12000.0, 0.08}, {v2, 9000.0, 0.08}});

  const ScanResult_Photometry lower = RunScan_Photometry(false);
  const double step = 20.0 / 399;
  ASSERT_TRUE(lower.found);
  Params_Photometry.MinVolt = v1 + 1.0;  // the upper scan starts above the lower peak
  const ScanResult_Photometry upper = RunScan_Photometry(true);
  ASSERT_TRUE(upper.found);
  EXPECT_NEAR(Params_Photometry.Volt1, v1, step);
  EXPECT_NEAR(Params_Photometry.Volt2, v2, step);

  ASSERT_TRUE(ComputeFactors_Photometry(Params_Photometry));
  EXPECT_NEAR(Params_Photometry.FSlope, truth.FSlope, 0.002);
  PhotometryParams fitted = Params_Photometry;
  fitted.MinVolt = -10.0;
  for (double w : {380.0, 440.0, 505.0}) {
    Params_Photometry = fitted;
    const double found = WavelengthToVolts_Photometry(w);
    Params_Photometry = truth;
    EXPECT_NEAR(found, WavelengthToVolts_Photometry(w), step) << w;
  }
  // No scan step left the configured range.
  for (const LightOutput_LightSourceEmu& o : Log_LightSourceEmu()) EXPECT_LE(std::fabs(o.value), 10.0);
}

TEST_F(PhotoEmulatorTest, LoggedOutputsAreTheConversionVectorsWithTheirTimes) {
  SetResting_Photometry();
  Params_Photometry.WaveLength0 = 380.0;
  SetWavelength_Photometry();
  Params_Photometry.WaveLength0 = 505.0;
  SetWavelength_Photometry();
  InitParams_Photometry(Params_Photometry, LightSourceDevice::Lambda10, false);
  Params_Photometry.Shutter = 1;
  SetDigital_LightSourceEmu(0x1234);
  Params_Photometry.FilterPos = 5;
  SetFilterPos_Photometry();
  SetShutter_Photometry(true);
  SetResting_Photometry();

  const std::vector<LightOutput_LightSourceEmu>& log = Log_LightSourceEmu();
  ASSERT_EQ(log.size(), 8u);
  const double volts[] = {-9.953, -4.452, 2.549};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(log[i].digital);
    EXPECT_EQ(log[i].channel, 1);
    EXPECT_NEAR(log[i].value, volts[i], 5e-4);
  }
  // Resting on position 0 keeps the controller's word above the position bits.
  const uint16_t words[] = {0x1234, 0x1215, 170, 0x0090, 172};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(log[3 + i].digital);
    EXPECT_EQ(static_cast<uint16_t>(log[3 + i].value), words[i]) << i;
  }
  // Each filter and shutter output waits the device's dead time.
  EXPECT_EQ(log[5].timeNs - log[4].timeNs, 10'000'000);
  EXPECT_EQ(log[7].timeNs - log[6].timeNs, 10'000'000);
}

}  // namespace
