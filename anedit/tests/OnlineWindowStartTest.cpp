// What the Analysis window takes up when it is made and when it comes to the
// front: the method row kept in the configuration, made current over the
// analysis pool (or remembered for it in the assigned mode) and kept again
// before the configuration is stored; and Edit ▸ Copy, which lists the
// active method's functions onto the clipboard while the window is in front.
#include "anedit/tests/OnlineWindowFixture.h"

#include "anedit/OnlineControl.h"
#include "anedit/OnlineDialog.h"
#include "dialog/ModDialogLoop.h"
#include "editor/EditMenus.h"
#include "platform/Clipboard.h"
#include "shell/ModMenus.h"

#include <string>

namespace {

// The desktop's events, the window's activation among them.
void Events() {
  for (int32_t i = 0; i < 5; ++i) Poll_ModDialogLoop();
}

TEST_F(AnalysisWindow, TheSavedMethodRowBecomesCurrentAtStart) {
  // The pool holds IV, Ramp, Tail, Step and Spare.
  struct Case {
    int16_t row, offset;
    const char* active;
    int16_t keptRow, keptOffset;
  } cases[] = {{2, 1, "Tail", 2, 1}, {4, 1, "Spare", 4, 1}, {1, 0, "IV", 1, 0},
               {4, 2, "IV", 1, 0},   {0, 2, "IV", 1, 0},   {5, 0, "IV", 1, 0}, {2, -1, "IV", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "+" + std::to_string(c.offset));
    TearDown();
    SetUp();
    Settings_Setup.ActiveMethodIndex = c.row;
    Settings_Setup.MethodScrollOffset = c.offset;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_STREQ(OnlineMethod_OnlineBase->name, c.active);
    EXPECT_EQ(Text(MethodRow_OnlineLayout(ActiveMethodIndex_OnlineBase)), c.active) << "the row shows it";
    EXPECT_EQ(Settings_Setup.ActiveMethodIndex, c.keptRow) << "a row past the methods is reset";
    EXPECT_EQ(Settings_Setup.MethodScrollOffset, c.keptOffset);
  }
  // The row chosen is what the configuration keeps.
  ASSERT_TRUE(Play("A OAEnd 0"));
  ASSERT_TRUE(Play("A OA3 1"));
  const int32_t row = ActiveMethodIndex_OnlineBase, offset = MethodScrollOffset_OnlineBase;
  const std::string name = OnlineMethod_OnlineBase->name;
  CopyMethodRowToSettings_OnlineDialog();
  EXPECT_EQ(Settings_Setup.ActiveMethodIndex, row);
  EXPECT_EQ(Settings_Setup.MethodScrollOffset, offset);
  EXPECT_EQ(name, GetMethod_OnlineBase(OnlineRoot_OnlineBase, row + offset)->name);
}

// In the assigned mode the data file's tree is in use at start; the saved
// row names the analysis pool's method that leaving the mode makes current.
TEST_F(AnalysisWindow, InTheAssignedModeTheSavedRowWaitsForThePool) {
  UseAssignedPool_OnlineBase = 1;
  AnalysisRootRecord* data = Assigned({"Data"});
  Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  InitializeOnlineControl_40();
  Settings_Setup.ActiveMethodIndex = 3;
  Settings_Setup.MethodScrollOffset = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(OnlineRoot_OnlineBase, data);
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Data");
  EXPECT_EQ(MasterMethod_OnlineBase, 4);
  CopyMethodRowToSettings_OnlineDialog();
  EXPECT_EQ(Settings_Setup.ActiveMethodIndex + Settings_Setup.MethodScrollOffset, 4);
  ASSERT_TRUE(Play("A OnlineControl 0"));
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Step");
}

TEST_F(AnalysisWindow, EditCopyListsTheFunctionsWhileTheWindowIsInFront) {
  CreateAndAppend_EditMenus();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Play("A FName Peak"));
  ASSERT_TRUE(Play("A NewFunction 0"));
  std::string text;
  // Until the window is activated, Copy is not its own.
  ClearScrap_Clipboard();
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  EXPECT_NE(GetScrapText_Clipboard(text), 0);
  Events();
  ClearScrap_Clipboard();
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  ASSERT_EQ(GetScrapText_Clipboard(text), 0);
  for (char& ch : text)
    if (ch == '\r') ch = '\n';
  EXPECT_EQ(text, "  1: Peak_1\n  2: Extr_1\n");
}

}  // namespace
