/*
 * Tests the spectroscopy window on a headless desk, with ChirpDeskTest supplying the desk, the
 * recorded alerts and the default settings. Each test opens the window through
 * Configure_ChirpDialog and drives its items by macro lines prefixed "Spectroscopy". It then
 * checks what reached ChirpSettings_Chirp, which items are enabled, what alerts were raised, how
 * the window is drawn and how the Edit menu behaves.
 */
#include "measure/ChirpDialog.h"

#include "dialog/CopyToClipboard.h"
#include "dialog/ModDialog.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/WindowDesk.h"
#include "measure/tests/ChirpDesk.h"
#include "measure/tests/LockInFrameTitle.h"
#include "measure/ChirpPgf.h"
#include "measure/ChirpSettings.h"
#include "editor/EditMenus.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window on a headless desk, items driven as macro lines drive them.
class ChirpDialogTest : public ChirpDeskTest {
 protected:
  // Position and shown traces are set before Configure_ChirpDialog so the window is built with
  // them; the two asserts stop the test if it did not open and show.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChirpDeskTest::SetUp());
    Settings_Setup.ChirpLeft = 20;
    Settings_Setup.ChirpTop = 60;
    Settings_Setup.ShownTraces = 4;
    State_StimBase.acquiring = State_StimBase.protocolRunning = false;
    Configure_ChirpDialog();
    ASSERT_TRUE(Dialog_ChirpDialog.Open);
    ASSERT_TRUE(Dialog_ChirpDialog.Visible);
  }
  static bool Macro(const std::string& line) { return PlayLine_DialogTest("Spectroscopy " + line); }
  static DialogItem& Item(int32_t item) { return *Dialog_ChirpDialog.Items[item]; }
};

// Macro values count list entries from 0. With four traces the parent list is the traces at 0 to
// 3, the separator at 4 and "All" at 5; both non-trace entries store -1. The correction list is
// "None" 0, separator 1, traces 2 to 5, separator 6 and buffers from 7. So entry 4 (third trace)
// stores 3, entry 8 (second buffer) stores 34, and the separator stores 0 like "None".
TEST_F(ChirpDialogTest, TheTraceListsMapToTheirSettings) {
  ChirpSettings& s = ChirpSettings_Chirp;
  // The shown traces, "-", "All"; the correction list "None", "-", the
  // traces, "-", the four buffers.
  EXPECT_EQ(ListEntry_DialogTest(Dialog_ChirpDialog, 3, 6), "All");
  EXPECT_EQ(ListEntry_DialogTest(Dialog_ChirpDialog, 5, 1), "None");
  const struct {
    const char* line;
    int32_t parent;
  } parents[] = {{"ChirpParent 2", 2}, {"ChirpParent 5", -1}, {"ChirpParent 0", 0}, {"ChirpParent 4", -1}};
  for (const auto& p : parents) {
    ASSERT_TRUE(Macro(p.line));
    EXPECT_EQ(s.parentTrace, p.parent) << p.line;
  }
  const struct {
    const char* line;
    int32_t mode;
  } modes[] = {{"ChirpMode 4", 3}, {"ChirpMode 0", 0}, {"ChirpMode 8", 34}, {"ChirpMode 1", 0}};
  for (const auto& m : modes) {
    ASSERT_TRUE(Macro(m.line));
    EXPECT_EQ(s.correctionMode, m.mode) << m.line;
  }
  ASSERT_TRUE(Macro("InputSource 1"));
  EXPECT_EQ(s.inputSource, 1);
  // The CreateImpZ switch sets the eighth flag of the create array.
  ASSERT_TRUE(Macro("CreateImpZ TRUE"));
  EXPECT_TRUE(s.create[7]);
}

// Switching a correction on replaces a value that cannot be used: a zero reference resistor
// becomes 10000 and a 0.5 compression factor becomes 2.0, while 470 and 1.0 are kept.
TEST_F(ChirpDialogTest, SwitchesRepairTheirValuesAndEnableTheirFields) {
  ChirpSettings& s = ChirpSettings_Chirp;
  const struct {
    double before, after;
  } resistors[] = {{0.0, 10000.0}, {470.0, 470.0}};
  for (const auto& r : resistors) {
    s.refCorrection = false;
    s.refResistor = r.before;
    ASSERT_TRUE(Macro("RefCorrection TRUE"));
    EXPECT_EQ(s.refResistor, r.after);
  }
  EXPECT_TRUE(Item(10).Enabled);
  EXPECT_FALSE(Item(12).Enabled) << "the given resistance only when chosen";
  ASSERT_TRUE(Macro("RefUseResistor TRUE"));
  EXPECT_TRUE(s.refUseResistor);
  EXPECT_TRUE(Item(12).Enabled);
  const struct {
    double before, after;
  } factors[] = {{0.5, 2.0}, {1.0, 1.0}};
  for (const auto& f : factors) {
    s.logCompression = false;
    s.logCompFactor = f.before;
    ASSERT_TRUE(Macro("LogCompression TRUE"));
    EXPECT_EQ(s.logCompFactor, f.after);
  }
  EXPECT_TRUE(Item(14).Enabled);
  // Switching log compression off disables both of its fields.
  ASSERT_TRUE(Macro("LogCompression FALSE"));
  EXPECT_FALSE(Item(14).Enabled);
  EXPECT_FALSE(Item(15).Enabled);
}

// Compute with no data file only alerts. Reconfiguring with the option off leaves the window
// hidden and alerts about the Configuration Window.
TEST_F(ChirpDialogTest, ComputeNeedsAnOpenDataFileAndTheOptionOn) {
  ASSERT_TRUE(Macro("Compute"));
  EXPECT_TRUE(AlertSaid("No open data file!"));
  Hide_ChirpDialog();
  Settings_Setup.SpectroscopyOn = false;
  Configure_ChirpDialog();
  EXPECT_FALSE(Dialog_ChirpDialog.Visible);
  EXPECT_TRUE(AlertSaid("The Spectroscopy Option in the Configuration Window has not been activated yet!"));
}

TEST_F(ChirpDialogTest, EveryItemIsDrawnInItsPlace) {
  Update_ModDialog(&Dialog_ChirpDialog);
  ExpectInkInItems_DialogTest(Dialog_ChirpDialog);
  ExpectFrameTitlesAtTop_DialogTest(Dialog_ChirpDialog, {40, 31});
  // The screen is saved as a picture for inspection; the checks above are the assertions.
  PictureFolder_DialogTest folder;
  EXPECT_TRUE(folder.SaveScreen("spectroscopy.png"));
}

// Brought to the front, the window lets the Edit menu copy it as a
// picture and paste nothing: the previous window's paste must not act on it.
TEST_F(ChirpDialogTest, TheEditMenuOnlyCopiesTheWindow) {
  CreateAndAppend_EditMenus();
  // Installs copy and paste as enabled, standing for the window that was in front before, so Paste
  // is on before activation.
  SetCopyPasteProcs_CopyToClipboard(true, nullptr, true, nullptr);
  ASSERT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 5));
  Dialog_ChirpDialog.Handlers.ActivateProc();
  EXPECT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 4)) << "Copy";
  EXPECT_FALSE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 5)) << "Paste";
}

}  // namespace
