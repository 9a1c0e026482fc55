// The facade's amplifier menu and what it tells of the amplifier: the
// YMP5/16's calibration menu hangs on the amplifier menu, its two runs each
// followed by the amplifier's services taking the amplifier's state again;
// the amplifier window is built again for the settings as they stand; the
// description that remote control reports is the driver's version text in
// double quotes.
#include "amplifier/tests/AmpFixture.h"

#include "amplifier/AmplInit.h"
#include "settings/SetupContext.h"
#include "shell/ModMenus.h"

#include <gtest/gtest.h>

#include <string>

namespace amplifiermenutest {
namespace {

using amptest::AmpTest;

struct Seen {
  std::string log;
  void (*synchronise)() = nullptr;
  MenuHandle menu = 0;
  bool menuBuilt = true;
  bool windowBuilt = true;
};
Seen seen;

MenuHandle InstallCalibration(void (*synchronise)()) {
  seen.log += "install ";
  seen.synchronise = synchronise;
  CreateMenu_ModMenus(seen.menu, "Calibrate");
  AppendItem_ModMenus(seen.menu, "Calibrate");
  AppendItem_ModMenus(seen.menu, "Full Test");
  return seen.menu;
}

class AmplifierMenu : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    InitModule_ModMenus();
    seen = Seen{};
    CalibrationHooks_YmpInit calibration;
    calibration.install = InstallCalibration;
    calibration.calibrate = [] { seen.log += "calibrate "; };
    calibration.testAll = [] { seen.log += "test "; };
    InstallCalibrationHooks_YmpInit(calibration);
    DriverHooks_Amplifier driver;
    driver.installMenu = [] {
      seen.log += "menu ";
      return seen.menuBuilt;
    };
    InstallDriverHooks_Amplifier(driver);
    BoardHooks_Ymp5n boards = amptest::TwoBoardHooks();
    boards.refreshAll = [] { seen.log += "resync "; };
    InstallBoardHooks_Ymp5n(boards);
  }
  void TearDown() override {
    if (seen.menu != 0) DeleteMenu_ModMenus(seen.menu);
    InstallCalibrationHooks_YmpInit({});
    InstallStartHooks_AmplInit({});
    State_StimBase.analysisOnly = false;
    AmpTest::TearDown();
  }
};

TEST_F(AmplifierMenu, TheYmp5nsCalibrationMenuHangsOnTheAmplifierMenu) {
  struct Case {
    const char* what;
    AmplifierKind kind;
    bool menuBuilt;
    bool analysisOnly;
    const char* log;
    bool enabled;
  } cases[] = {
      {"YMP5/16", AmplifierKind::Ymp5n, true, false, "menu install ", true},
      {"YMP5/16 in the analysis-only run", AmplifierKind::Ymp5n, true, true, "menu install ", false},
      {"YMP400", AmplifierKind::Ymp400, true, false, "menu ", false},
      {"no amplifier menu", AmplifierKind::Ymp5n, false, false, "menu ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (seen.menu != 0) DeleteMenu_ModMenus(seen.menu);
    seen = Seen{};
    seen.menuBuilt = c.menuBuilt;
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    State_StimBase.analysisOnly = c.analysisOnly;
    InstallMenu_Amplifier();
    EXPECT_EQ(seen.log, c.log);
    if (seen.menu == 0) continue;
    EXPECT_EQ(seen.synchronise, &Sync_GUI_ToAmplifier_AmplInit);
    EXPECT_EQ(GetItemEnabled_ModMenus(seen.menu, 1), c.enabled);
    EXPECT_EQ(GetItemEnabled_ModMenus(seen.menu, 2), c.enabled);
  }
}

// Each run changes the amplifier's state behind the services' back: they
// take it again, the window included, after the run.
TEST_F(AmplifierMenu, EachCalibrationRunIsFollowedByTheResynchronisation) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  InstallMenu_Amplifier();
  ASSERT_NE(seen.menu, 0);
  seen.log.clear();
  ExecuteMenuProc_ModMenus(seen.menu, 1);
  EXPECT_EQ(seen.log, "calibrate resync ");
  seen.log.clear();
  ExecuteMenuProc_ModMenus(seen.menu, 2);
  EXPECT_EQ(seen.log, "test resync ");
}

// The live settings reach the configuration before the window that shows
// them is closed; the window built again gets its handlers and keys back.
TEST_F(AmplifierMenu, TheWindowIsBuiltAgainForTheSettingsAsTheyStand) {
  const NeighbourHooks_Setup saved = Neighbours_Setup;
  Neighbours_Setup.copyToSettings = [](SettingsRecord&) { seen.log += "copy "; };
  StartHooks_AmplInit start;
  start.clearWindow = [] { seen.log += "close "; };
  start.buildWindow = [] {
    seen.log += "build ";
    return seen.windowBuilt;
  };
  start.windowRebuilt = [] { seen.log += "rebuilt "; };
  InstallStartHooks_AmplInit(start);
  struct Case {
    bool built;
    const char* log;
  } cases[] = {{true, "copy close build rebuilt "}, {false, "copy close build "}};
  for (const Case& c : cases) {
    seen.log.clear();
    seen.windowBuilt = c.built;
    Recreate_Amplifier();
    EXPECT_EQ(seen.log, c.log);
  }
  Neighbours_Setup = saved;
}

// The configuration window's reset reaches the installed window's reset
// once per call; without a window it does nothing.
TEST_F(AmplifierMenu, ResetSettingsRunsTheInstalledWindowsReset) {
  const StartHooks_AmplInit saved = StartHooksGet_AmplInit();
  StartHooks_AmplInit start;
  InstallStartHooks_AmplInit(start);
  seen.log.clear();
  ResetSettings_Amplifier();
  EXPECT_EQ(seen.log, "");
  start.resetSettings = [] { seen.log += "reset "; };
  InstallStartHooks_AmplInit(start);
  ResetSettings_Amplifier();
  ResetSettings_Amplifier();
  EXPECT_EQ(seen.log, "reset reset ");
  InstallStartHooks_AmplInit(saved);
}

std::string versionText;

TEST_F(AmplifierMenu, TheDescriptionIsTheVersionTextInQuotes) {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.versionInfo = [](StrVar text) { Assign_Strings(text, StrRef(std::string_view(versionText))); };
  InstallDriverHooks_Amplifier(driver);
  const std::string eighty(80, 'v');
  struct Case {
    std::string version;
    std::string appended;
  } cases[] = {
      {"YMP16/2, Serial No 512-T", "\"YMP16/2, Serial No 512-T\""},
      {eighty + "cut", "\"" + eighty + "\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    versionText = c.version;
    std::string text = "GetParameters ";
    AppendAmplDescr_Amplifier(text);
    EXPECT_EQ(text, "GetParameters " + c.appended);
  }
  InstallDriverHooks_Amplifier({});
  std::string text;
  AppendAmplDescr_Amplifier(text);
  EXPECT_EQ(text, "\"\"") << "without a driver";
}

}  // namespace
}  // namespace amplifiermenutest
