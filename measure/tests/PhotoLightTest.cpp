#include "measure/PhotoEvents.h"
#include "measure/PhotoLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Output {
  char kind;  // 'A' DA, 'D' digital word, 'W' wait
  double value;
};
std::vector<Output> Log;
uint16_t Word = 0;

void Dac(int32_t, double volts) { Log.push_back({'A', volts}); }
void Dig(uint16_t word) {
  Word = word;
  Log.push_back({'D', static_cast<double>(word)});
}
uint16_t State() { return Word; }
void Wait(double s) { Log.push_back({'W', s}); }

class PhotoLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    Word = 0;
    InstallLightPort_Photometry({Dac, Dig, State, Wait, nullptr, nullptr});
    Light_Photometry = {};
  }
  void TearDown() override { InstallLightPort_Photometry({}); }
  static void Use(LightSourceDevice device) { InitParams_Photometry(Params_Photometry, device, false); }
};

TEST_F(PhotoLightTest, ConversionVectors) {
  Use(LightSourceDevice::TillCairn);
  EXPECT_NEAR(WavelengthToVolts_Photometry(380.0), -4.452, 5e-4);
  EXPECT_NEAR(WavelengthToVolts_Photometry(505.0), 2.549, 5e-4);
  EXPECT_NEAR(WavelengthToVolts_Photometry(280.0), -9.953, 5e-4);
  EXPECT_NEAR(VoltsToWavelength_Photometry(0.0), 459.83, 5e-3);
  EXPECT_NEAR(VoltsToWavelength_Photometry(WavelengthToVolts_Photometry(420.0)), 420.0, 1e-9);
  Params_Photometry.CalibrationMode = 1;
  Params_Photometry.FOffset = 300;
  Params_Photometry.FSlope = 2;
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(400.0), 10.0);  // 50 V clamped
  Use(LightSourceDevice::DeltaRAM);
  EXPECT_NEAR(WavelengthToVolts_Photometry(340.0), 2.35554, 1e-5);
  EXPECT_NEAR(VoltsToWavelength_Photometry(2.35554), 340.0, 1e-3);
  Use(LightSourceDevice::Off);
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(380.0), 380.0);
}

TEST_F(PhotoLightTest, GratingWavelengthBeyondReachGivesTheLimitNotNaN) {
  Use(LightSourceDevice::TillCairn);
  // 1666.67 cos(15 deg) is about 1610 nm; beyond it asin has no value.
  for (double w : {1700.0, 5000.0, -5000.0, std::nan("")}) {
    const double v = WavelengthToVolts_Photometry(w);
    EXPECT_TRUE(std::isfinite(v)) << w;
    EXPECT_GE(v, -10.0);
    EXPECT_LE(v, 10.0);
  }
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(1700.0), 10.0);
  Params_Photometry.FSlope = 0.0;
  EXPECT_TRUE(std::isfinite(WavelengthToVolts_Photometry(380.0)));
  Params_Photometry.WaveLength0 = std::nan("");
  Use(LightSourceDevice::DeltaRAM);
  Params_Photometry.WaveLength0 = std::nan("");
  SetWavelength_Photometry();
  EXPECT_TRUE(Log.empty());  // nothing at all rather than NaN on the DA channel
}

TEST_F(PhotoLightTest, FilterAndShutterWords) {
  Use(LightSourceDevice::Lambda10);
  Params_Photometry.Speed = 1;
  EXPECT_EQ(FilterWord_Photometry(5, 0x1234), 0x1215);
  Use(LightSourceDevice::DG4);
  EXPECT_EQ(FilterWord_Photometry(5, 0x1234), 0x1235);
  Params_Photometry.Shutter = 1;
  SetShutter_Photometry(true);
  SetShutter_Photometry(false);
  Params_Photometry.Shutter = 2;
  Word = 0x0001;
  SetShutter_Photometry(true);
  const std::vector<double> words = {170, 172, 0x81};
  std::vector<double> got;
  for (const Output& o : Log) {
    if (o.kind == 'D') got.push_back(o.value);
  }
  EXPECT_EQ(got, words);
  EXPECT_EQ(Log.back().kind, 'W');
  EXPECT_DOUBLE_EQ(Log.back().value, 0.01);
}

TEST_F(PhotoLightTest, EventsDriveTheLightSource) {
  Use(LightSourceDevice::DG4);
  PhotometryPayload e{};
  e.PhotoWavelength = 3.6;
  e.PhotoNewWavelength = 1;
  e.PhotoOpen = e.PhotoClose = 1;  // both: closed
  ExecuteEvent_Photometry(e);
  EXPECT_EQ(Params_Photometry.FilterPos, 4);
  EXPECT_FALSE(Light_Photometry.shutterOpen);
  EXPECT_EQ(Word & 0x0F, 4);
  EXPECT_EQ(Word & 0x80, 0);

  Use(LightSourceDevice::Lambda10);
  Log.clear();
  PhotometryPayload speed{};
  speed.PhotoSpeed = 3;
  speed.PhotoNewSpeed = 1;
  ExecuteEvent_Photometry(speed);
  EXPECT_EQ(Params_Photometry.Speed, 3);
  EXPECT_TRUE(Log.empty());

  Use(LightSourceDevice::TillCairn);
  Log.clear();
  PhotometryPayload rest{};
  rest.PhotoGoToRest = 1;
  rest.PhotoNewWavelength = 1;
  rest.PhotoWavelength = 380.0;
  ExecuteEvent_Photometry(rest);
  ASSERT_EQ(Log.size(), 2u);  // resting, then the new wavelength
  EXPECT_NEAR(Log[0].value, -9.953, 5e-4);
  EXPECT_NEAR(Log[1].value, -4.452, 5e-4);
  EXPECT_NEAR(Light_Photometry.filterDac, -4.452, 5e-4);

  Use(LightSourceDevice::NoDevice);
  Log.clear();
  ExecuteEvent_Photometry(rest);
  EXPECT_TRUE(Log.empty());
}

}  // namespace
