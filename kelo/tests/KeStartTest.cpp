// The Kelo40's start with its life check on an emulated KYV44 unit: the
// configured unit missing with another one present offers "Use Last Found",
// which starts the unit found and keeps its number; the calibration date and
// its age in the notebook.
#include "kelo/KeHooks.h"
#include "kelo/KeStart.h"
#include "kelo/KeTypes.h"

#include "amplifier/AmplInit.h"
#include "base/RealTime.h"
#include "hardware/Kelo40EmuStock.h"
#include "interface/tests/JvtFixture.h"
#include "kelo/tests/KeEmulatedFixture.h"
#include "platform/Responder.h"
#include "settings/GLP.h"
#include "settings/Setup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

double glpNow = 0;

class KeStartTest : public kelotest::KeEmulatedFixture {
 protected:
  void SetUp() override {
    KeEmulatedFixture::SetUp();
    saved_ = Settings_Setup;
    savedAmpl_ = GetAmplSettings_AmplInit();
    Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Kyv44);
  }
  void TearDown() override {
    Settings_Setup = saved_;
    SetAmplSettings_AmplInit(savedAmpl_);
    InitModule_GLP();
    InstallClock_GLP(nullptr);
    KeEmulatedFixture::TearDown();
  }
  static void ConfigureDevice(const char* number) {
    AmplSettings a = GetAmplSettings_AmplInit();
    std::memset(a.deviceNumber, 0, sizeof a.deviceNumber);
    std::strcpy(a.deviceNumber, number);
    SetAmplSettings_AmplInit(a);
  }
  SettingsRecord saved_;
  AmplSettings savedAmpl_;
};

TEST_F(KeStartTest, MissingUnitOffersTheUnitFound) {
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  char number[16] = "111111000000000";
  char message[256] = {};
  bool lastFound = false;
  EXPECT_FALSE(CheckDeviceNumber_KeStart(number, message, lastFound));
  EXPECT_TRUE(lastFound);
  EXPECT_EQ(std::string(message).rfind("KYV 4+4 error: ", 0), 0u) << message;

  // The choice's second button is "Use Last Found": the start takes the unit
  // there and the configuration keeps its number.
  ConfigureDevice("111111000000000");
  Reset_Responder();
  PushAnswer_Responder({3, {}});
  EXPECT_FALSE(Initialize_KeHooks(StrRef::FromC(GetAmplSettings_AmplInit().deviceNumber), true, true, true,
                                  StrRef("Reset the Kelo40 ?")));
  ASSERT_FALSE(Asked_Responder().empty());
  const std::vector<std::string>& texts = Asked_Responder().front().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Use Last Found"), texts.end());
  EXPECT_STREQ(GetAmplSettings_AmplInit().deviceNumber, jvttest::kSingle);
  EXPECT_STREQ(State_KeTypes.SerialNumber, "EMU4001");
  EXPECT_STREQ(GetAmplSettings_AmplInit().serialNumber2, "EMU4001");
}

// Nobody there to answer: the default "Repeat" ends after a few tries and
// the program goes on without the amplifier.
TEST_F(KeStartTest, UnansweredRepeatsEndWithoutTheAmplifier) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t* s) { s[700] ^= 1; });
  ConfigureDevice("");
  Reset_Responder();
  jvttest::Notebook().clear();
  EXPECT_TRUE(Initialize_KeHooks(StrRef(""), true, true, true, StrRef("Reset the Kelo40 ?")));
  EXPECT_EQ(Asked_Responder().size(), 3u);
  EXPECT_TRUE(jvttest::NotebookHas("- running without the amplifier."));
  EXPECT_STREQ(GetAmplSettings_AmplInit().serialNumber2, "");
}

TEST_F(KeStartTest, CalibrationDateAndAge) {
  InitModule_GLP();
  InstallClock_GLP([] { return glpNow; });
  glpNow = FromDate_RealTime(StrRef("10-Jan-2024")) + 400 * 86400.0;
  struct Case {
    const char* date;
    bool check;
    bool valid;
    const char* text;
  };
  const Case cases[] = {
      {"", true, false, " unavailable - should be recalibrated."},
      {"10-Jan-2024", true, false, ": 10-Jan-2024, too old - is 400 days old, max. is 366 days."},
      {"10-Jan-2024", false, true, ": 10-Jan-2024"},
  };
  for (const Case& c : cases) {
    Check_GLP = c.check;
    jvttest::Notebook().clear();
    EXPECT_EQ(WriteCalibrationDate_KeStart(c.date), c.valid) << c.date;
    std::string written;
    for (const std::string& line : jvttest::Notebook()) written += line;
    EXPECT_EQ(written, c.text);
  }
}

}  // namespace
