#include "echem/SECMSettings.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The keys of a written pass, in order.
std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!line.empty()) keys.push_back(line.substr(0, line.find(' ')));
    at = end + 1;
  }
  return keys;
}

std::string Write() {
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  EXPECT_TRUE(ProcessSettings_SECMSettings(true));
  FileHandlePtr_TextFile = nullptr;
  return image.bytes;
}

class SecmSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
    Settings_Setup.SECM = true;
  }
  void TearDown() override { Settings_Setup.SECM = false; }
};

TEST_F(SecmSettings, KeysInTheirOrderOnlyWithTheSecmOn) {
  Settings_Setup.SECM = false;
  EXPECT_TRUE(Write().empty());
  Settings_Setup.SECM = true;
  const std::vector<std::string> keys = Keys(Write());
  const std::vector<std::string> expected = {
      "SECM_Version", "SECM_medium", "SECM_tip_material", "SECM_sample_material", "SECM_tip_diameter",
      "SECM_sample_diameter", "SECM_RG_value", "SECM_HPGLScale", "SECM_MinIncrement", "SECM_XX_UserStartPos",
      "SECM_YY_UserStartPos", "SECM_ZZ_UserStartPos", "SECM_FF_UserStartPos", "SECM_DefaultSpeed", "SECM_LedLight",
      "SECM_SECMMotorsLeft", "SECM_SECMMotorsTop", "SECM_SECMMotorsShow", "SECM_SECMScanLeft", "SECM_SECMScanTop",
      "SECM_SECMScanShow", "SECM_SECMCorrection", "SECM_SECMPositionLeft", "SECM_SECMPositionTop",
      "SECM_SECMPositionShow", "SECM_SECMAutoFocusLeft", "SECM_SECMAutoFocusTop", "SECM_SECMAutoFocusShow",
      "SECM_SECMSFLeft", "SECM_SECMSFTop", "SECM_SECMSFHeight", "SECM_SECMSFShow", "SECM_SECMPosRange",
      "SECM_SECMPosLabelling", "SECM_SECMPosOverlay"};
  EXPECT_EQ(keys, expected);
}

TEST_F(SecmSettings, EveryKeyReadsBack) {
  SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  std::snprintf(s.medium, sizeof s.medium, "KCl 0.1 M");
  s.tipDiameter = 2.5e-5;
  s.userStartPos[2] = -1234.5;
  s.defaultSpeed = 250.0;
  s.ledLight = false;
  s.sfHeight = 230;
  s.positionCorrection = true;
  s.posLabelling = 3;
  const SecmSettingsRecord written = s;
  const std::string text = Write();
  SetInitSettings_SECMSettings(s);
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  EXPECT_TRUE(ProcessSettings_SECMSettings(false));
  FileHandlePtr_TextFile = nullptr;
  EXPECT_STREQ(s.medium, "KCl 0.1 M");
  EXPECT_EQ(s.tipDiameter, written.tipDiameter);
  EXPECT_EQ(s.userStartPos[2], -1234.5);
  EXPECT_EQ(s.defaultSpeed, 250.0);
  EXPECT_FALSE(s.ledLight);
  EXPECT_EQ(s.sfHeight, 230);
  EXPECT_TRUE(s.positionCorrection);
  EXPECT_EQ(s.posLabelling, 3);
}

}  // namespace
