/*
 * Tests reading and writing the photometry settings through the text settings file, the defaults
 * of each device, and the names and codes of photometry and imaging channels. Write and Read run
 * ProcessSettings_Photometry over a text image, in write or read mode, against the global
 * Params_Photometry. The fixture silences the notebook and resets the module before each test.
 */
#include "measure/PhotoSettings.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A notebook sink that discards every message.
void Silent(StrRef, bool) {}

// Binds a fresh image for writing, lets the settings write into it and returns the text, one key
// per line.
std::string Write() {
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  EXPECT_TRUE(ProcessSettings_Photometry(true));
  return image.bytes;
}

// Binds the given text as the image to read, then loads the keys it holds into Params_Photometry.
void Read(const std::string& text) {
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  ProcessSettings_Photometry(false);
}

// Returns the name of a kind, written into a zeroed 32-byte buffer.
std::string Name(int32_t kind) {
  char text[32] = {};
  GetName_Photometry(kind, text);
  return text;
}

class PhotoSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallNotebook_TextFile(Silent);
    InitModule_Photometry();
  }
};

TEST_F(PhotoSettingsTest, DeviceDefaults) {
  struct Row {
    LightSourceDevice device;
    double deadTime, fOffset, fSlope, minVolt, maxVolt, resting;
    int16_t adc1, dacFilter, cameraTrigger;
    uint8_t shutter;
    const char* unit;
  };
  // One row per device with the defaults InitParams gives when its third argument is true. The
  // fields checked after the table hold for every device.
  const Row rows[] = {
      {LightSourceDevice::TillCairn, 0.002, 1.82, 0.0725, -10, 10, 280, 1, 1, 11, 0, " nm"},
      {LightSourceDevice::DG4, 0.01, 0, 0, 0, 15, 0, 0, 0, 1, 2, ""},
      {LightSourceDevice::Lambda10, 0.01, 0, 0, 0, 15, 0, 0, 0, 1, 2, ""},
      {LightSourceDevice::DeltaRAM, 0.02, 450, -0.021414, -10, 10, 300, 1, 1, 11, 0, " nm"},
      {LightSourceDevice::NoDevice, 0, 0, 0, 0, 0, 0, 17, 9, 11, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.device));
    PhotometryParams p{};
    InitParams_Photometry(p, r.device, true);
    EXPECT_EQ(p.Version, 1);
    EXPECT_DOUBLE_EQ(p.DeadTime, r.deadTime);
    EXPECT_DOUBLE_EQ(p.FOffset, r.fOffset);
    EXPECT_DOUBLE_EQ(p.FSlope, r.fSlope);
    EXPECT_DOUBLE_EQ(p.MinVolt, r.minVolt);
    EXPECT_DOUBLE_EQ(p.MaxVolt, r.maxVolt);
    EXPECT_DOUBLE_EQ(p.Resting, r.resting);
    EXPECT_DOUBLE_EQ(p.WaveLength0, r.resting);
    EXPECT_EQ(p.Adc1Signal, r.adc1);
    EXPECT_EQ(p.DacFilter, r.dacFilter);
    EXPECT_EQ(p.CameraTrigger, r.cameraTrigger);
    EXPECT_EQ(p.Shutter, r.shutter);
    EXPECT_STREQ(p.Unit, r.unit);
    EXPECT_EQ(p.Adc2Signal, 17);
    EXPECT_DOUBLE_EQ(p.Rmax, 1.0);
    EXPECT_DOUBLE_EQ(p.Kd, 1.0);
    EXPECT_DOUBLE_EQ(p.WaitPeriod, 1.0);
    EXPECT_TRUE(p.CreateW1 && p.CreateW2 && p.CreateW3);
    EXPECT_FALSE(p.CreateRatio || p.CreateCa);
  }
  // When the third argument is false, W1 creation is off and the wavelength and voltage points
  // take the values checked below.
  PhotometryParams p{};
  InitParams_Photometry(p, LightSourceDevice::TillCairn, false);
  EXPECT_FALSE(p.CreateW1);
  EXPECT_DOUBLE_EQ(p.WaveLength1, 380.0);
  EXPECT_DOUBLE_EQ(p.Volt2, 2.5);
}

TEST_F(PhotoSettingsTest, KeysRoundTripInTheirOrder) {
  InitParams_Photometry(Params_Photometry, LightSourceDevice::DeltaRAM, false);
  Params_Photometry.Kd = 2.5e-7;
  Params_Photometry.CalibrationMode = 1;
  Params_Photometry.WaitPeriod = 0.25;
  const std::string text = Write();
  std::vector<std::string> keys;
  std::istringstream in(text);
  // A key is the first word of each line.
  for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find(' ')));
  // There are 35 keys, in a fixed order that the positions below check.
  ASSERT_EQ(keys.size(), 35u);
  EXPECT_EQ(keys.front(), "Photo_Version");
  EXPECT_EQ(keys[17], "Photo_Device");
  EXPECT_EQ(keys[33], "Photo_CalibrationMode");
  EXPECT_EQ(keys.back(), "Photo_WaitPeriod");

  const PhotometryParams written = Params_Photometry;
  // Clearing the parameters before reading shows that each value comes from the text.
  Params_Photometry = PhotometryParams{};
  Read(text);
  EXPECT_EQ(std::memcmp(&Params_Photometry.Unit, &written.Unit, sizeof written.Unit), 0);
  EXPECT_DOUBLE_EQ(Params_Photometry.FSlope, written.FSlope);
  EXPECT_DOUBLE_EQ(Params_Photometry.Kd, 2.5e-7);
  EXPECT_EQ(Params_Photometry.CalibrationMode, 1);
  // DeltaRAM is stored as device number 4.
  EXPECT_EQ(Params_Photometry.Device, 4);
  EXPECT_DOUBLE_EQ(Params_Photometry.WaitPeriod, 0.25);
}

TEST_F(PhotoSettingsTest, MissingKeysKeepTheirValuesButTheWaitPeriodBecomesOne) {
  Params_Photometry.Kd = 3.0;
  Params_Photometry.WaitPeriod = 7.0;
  // The text holds only Rmax. Kd keeps its value, while WaitPeriod becomes 1 and Version ends at 0
  // after reading.
  Read("Photo_Rmax 2.0\n");
  EXPECT_DOUBLE_EQ(Params_Photometry.Rmax, 2.0);
  EXPECT_DOUBLE_EQ(Params_Photometry.Kd, 3.0);
  EXPECT_DOUBLE_EQ(Params_Photometry.WaitPeriod, 1.0);
  EXPECT_EQ(Params_Photometry.Version, 0);
  // Upgrading a version-0 record sets the dead time to 0.002 and Kd to 1 but leaves the version at
  // 0.
  UpgradeOldRecord_Photometry(Params_Photometry);
  EXPECT_DOUBLE_EQ(Params_Photometry.DeadTime, 0.002);
  EXPECT_DOUBLE_EQ(Params_Photometry.Kd, 1.0);
  EXPECT_EQ(Params_Photometry.Version, 0);
}

TEST_F(PhotoSettingsTest, NamesAndCodes) {
  // Kinds 1 to 5 name photometry channels and 11 to 15 imaging ones. 16 to 20 give the same names
  // as 11 to 15, and 0, 6 and 10 are unknown.
  const std::pair<int32_t, const char*> names[] = {
      {1, "Photo_W1"}, {5, "Photo_Ca"}, {11, "Image_W1"}, {15, "Image_Ca"}, {16, "Image_W1"},
      {17, "Image_W2"}, {20, "Image_Ca"}, {0, "Unknown_Photomode"}, {6, "Unknown_Photomode"},
      {10, "Unknown_Photomode"}};
  for (const auto& [kind, name] : names) EXPECT_EQ(Name(kind), name) << kind;
  // The asserted codes fit 31 + 5*(roi-1) + index for ROIs 1 to 6 and kind indices 0 to 4. (1,0)
  // gives 31, (6,4) gives 60, and 37 splits into ROI 2 and index 1, so 30 and 61 lie outside.
  EXPECT_EQ(ImagingCode_Photometry(1, 0), 31);
  EXPECT_EQ(ImagingCode_Photometry(6, 4), 60);
  EXPECT_EQ(RoiOfCode_Photometry(37), 2);
  EXPECT_EQ(KindIndexOfCode_Photometry(37), 1);
  // Code 37 less 20 is kind 17, which is named Image_W2.
  EXPECT_EQ(Name(37 - 20), "Image_W2");
  EXPECT_FALSE(IsImagingCode_Photometry(30));
  EXPECT_FALSE(IsImagingCode_Photometry(61));
}

}  // namespace
