// The "Calibrate" menu on an emulated YMP16 board: its enabling and check
// marks, the names of the reports, and the status lines of the full test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "amptest/Protocol.h"
#include "interface/JVT.h"
#include "shell/ModMenus.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalibMenu.h"
#include "y5test/tests/SectionFixture.h"

namespace y5test {
namespace {

class CalibMenu : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    InitModule_Y5CalibMenu();
  }
  void TearDown() override {
    Shutdown_Y5CalibMenu();
    ScaleFromDisk_Y5Base = false;
    IsYmp5N_Y5Base = false;
    MaxSelectors_Y5Base = 0;
    SectionTest::TearDown();
  }
  static bool Enabled(int32_t entry) { return GetItemEnabled_ModMenus(Menu_Y5CalibMenu, entry); }
  static bool Checked(int32_t entry) { return GetItemChecked_ModMenus(Menu_Y5CalibMenu, entry); }
};

// Entries 6 and 7 are offered only for a board whose EEPROM holds the
// calibration with no selector position; the mark shows where the data
// come from either way.
TEST_F(CalibMenu, TheEEPROMChoiceNeedsTheEEPROMAndNoSelectorPosition) {
  struct Case {
    uint8_t eepromKind, position;
    bool fromDisk, offered, diskMarked;
  };
  for (const Case c : {Case{2, 0, false, true, false}, Case{2, 0, true, true, true}, Case{2, 1, false, false, true},
                       Case{1, 0, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << +c.eepromKind << " " << +c.position << " " << c.fromDisk);
    State_Y5Types.EEPROMKind = c.eepromKind;
    State_Y5Types.SelectorPosition = c.position;
    ScaleFromDisk_Y5Base = c.fromDisk;
    ASSERT_NE(Install_Y5CalibMenu(false, nullptr), 0);
    EXPECT_TRUE(Enabled(kCalibrate_Y5CalibMenu));
    EXPECT_TRUE(Enabled(kFullTest_Y5CalibMenu));
    EXPECT_TRUE(Enabled(kExternalGain_Y5CalibMenu));
    EXPECT_TRUE(Enabled(kExternalZero_Y5CalibMenu));
    EXPECT_TRUE(Enabled(kSaveProtocol_Y5CalibMenu));
    EXPECT_TRUE(Enabled(kPrintProtocol_Y5CalibMenu));
    EXPECT_EQ(Enabled(kScaleFromEEPROM_Y5CalibMenu), c.offered);
    EXPECT_EQ(Enabled(kScaleFromDisk_Y5CalibMenu), c.offered);
    EXPECT_EQ(Checked(kScaleFromDisk_Y5CalibMenu), c.diskMarked);
    EXPECT_EQ(Checked(kScaleFromEEPROM_Y5CalibMenu), !c.diskMarked);
  }
}

// Choosing disk or EEPROM moves the mark and the driver's flag.
TEST_F(CalibMenu, TheScaleEntriesSetWhereTheDataLive) {
  State_Y5Types.EEPROMKind = 2;
  State_Y5Types.SelectorPosition = 0;
  ASSERT_NE(Install_Y5CalibMenu(false, nullptr), 0);
  ExecuteMenuProc_ModMenus(Menu_Y5CalibMenu, kScaleFromDisk_Y5CalibMenu);
  EXPECT_TRUE(ScaleFromDisk_Y5Base);
  EXPECT_TRUE(Checked(kScaleFromDisk_Y5CalibMenu));
  ExecuteMenuProc_ModMenus(Menu_Y5CalibMenu, kScaleFromEEPROM_Y5CalibMenu);
  EXPECT_FALSE(ScaleFromDisk_Y5Base);
  EXPECT_TRUE(Checked(kScaleFromEEPROM_Y5CalibMenu));
}

// Without an open interface nothing runs, but the marks still tell.
TEST_F(CalibMenu, AClosedInterfaceDisablesTheActionsButKeepsTheMarks) {
  State_Y5Types.EEPROMKind = 2;
  ScaleFromDisk_Y5Base = true;
  ASSERT_NE(Install_Y5CalibMenu(false, nullptr), 0);
  Close_JVT();
  UpdateVersionMenu_Y5CalibMenu();
  for (int32_t entry : {1, 2, 3, 4, 6, 7, 9, 10}) EXPECT_FALSE(Enabled(entry)) << entry;
  EXPECT_TRUE(Checked(kScaleFromDisk_Y5CalibMenu));
}

// Installing switches test output and limits in failed lines off, and the
// update before any installation does nothing.
TEST_F(CalibMenu, InstallingResetsTheTestState) {
  UpdateVersionMenu_Y5CalibMenu();
  EXPECT_EQ(Menu_Y5CalibMenu, 0);
  ShowLimits_Protocol = true;
  DoCompare_Protocol = false;
  TestErrors_Protocol = 7;
  ASSERT_NE(Install_Y5CalibMenu(false, nullptr), 0);
  EXPECT_FALSE(ShowLimits_Protocol);
  EXPECT_TRUE(DoCompare_Protocol);
  EXPECT_EQ(TestErrors_Protocol, 0);
  EXPECT_EQ(TestWriteMode_ADMeasure, 0);
  EXPECT_STREQ(RangesName_Y5CalibMenu, "Selftest_1x0.YMP");
}

// The report names over rack and selector, in the report folder.
TEST_F(CalibMenu, ReportNamesCarryBoardAndPosition) {
  struct Case {
    bool rack;
    int32_t selectors, board, position;
    const char* name;
  };
  std::snprintf(ReportFolder_Y5CalibMenu, sizeof ReportFolder_Y5CalibMenu, "%s", "/data/");
  for (const Case c : {Case{false, 0, 0, 0, "/data/Selftest.txt"}, Case{true, 0, 1, 0, "/data/Selftest-2.txt"},
                       Case{false, 4, 0, 3, "/data/Selftest_3.txt"}, Case{true, 4, 0, 4, "/data/Selftest-1_4.txt"}}) {
    IsYmp5N_Y5Base = c.rack;
    MaxSelectors_Y5Base = c.selectors;
    EXPECT_EQ(ProtocolName_Y5CalibMenu(c.board, c.position), c.name);
  }
}

// A part that ran nothing is not shown as passed.
TEST_F(CalibMenu, StatusLinesTellOkFailedAndSkipped) {
  std::string text;
  WriteStatus_Y5CalibMenu(text, "    Amplifier:  ", PartStatus_Y5CalibMenu::Ok);
  WriteStatus_Y5CalibMenu(text, "|Probe:", PartStatus_Y5CalibMenu::Failed);
  WriteStatus_Y5CalibMenu(text, "|C:", PartStatus_Y5CalibMenu::Skipped);
  EXPECT_EQ(text, "    Amplifier:     OK|Probe:   NOT ok|C:   skipped");
}

}  // namespace
}  // namespace y5test
