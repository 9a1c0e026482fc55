// The program's links to the Replay window: each sweep the acquisition
// finishes becomes the target, selected in the Replay window, and is drawn
// from its samples in memory; a stored configuration keeps the window's
// place.
#include "replay/tests/ReplayFixture.h"

#include "acquisition/StimRun.h"
#include "app/DisplayLinks.h"
#include "app/ReplayLinks.h"
#include "display/CursorUt.h"
#include "display/ParserProcs.h"
#include "settings/SetupContext.h"

namespace {

class ReplayLinks : public ReplayFixture {
 protected:
  // Copied when the fixture is built, before any test installs its links, so that TearDown can put
  // the neighbour hooks back exactly as they were.
  NeighbourHooks_Setup savedSetup = Neighbours_Setup;
  // The program's links are the tests' defaults again.
  void TearDown() override {
    InstallDisplayHooks_StimRun({});
    InstallHooks_DataFileTrace({});
    InstallHooks_Display({});
    InstallHooks_ParserProcs({});
    InstallNeighbourHooks_OsciDialog({});
    InstallHooks_CursorUt({});
    InstallHooks_OsciProcs({});
    // Runs after every hook set is emptied, so the acquisition descriptor that the test filled
    // with its group, series and sweep does not reach the next test.
    InitAqDescr_StimRun();
    Neighbours_Setup = savedSetup;
    ReplayFixture::TearDown();
  }
};

TEST_F(ReplayLinks, EachFinishedSweepOfASeriesBecomesTheTarget) {
  TreeNode series = MakeSeries(4, 2);
  Install_DisplayLinks();
  OpenReplay(group);
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.CurrentGroup = group;
  d.CurrentSeries = series;
  for (int32_t n = 1; n <= 4; ++n) {
    TreeNode sweep = Child(series, n);
    InMemory(sweep);
    d.CurrentSweep = sweep;
    d.SweepNumber = n;
    // The argument is true only for the fourth sweep, yet every call, the last one included, must
    // leave that sweep as the level-3 target and as the one last drawn.
    DisplaySweep_StimRun(n == 4);
    EXPECT_EQ(Target(), sweep) << n;
    EXPECT_EQ(h().targetLevel, 3) << n;
    EXPECT_EQ(h().lastSweep, sweep) << "drawn " << n;
  }
  EXPECT_FALSE(Replaying_TreeProcs);
}

TEST_F(ReplayLinks, AStoredConfigurationTakesTheReplayWindowsPlaceSizeAndVisibility) {
  MakeSeries(1, 1);
  Install_ReplayLinks();
  OpenReplay(group);
  // The expectations below read these numbers as top 70, left 30, height 250, width 300, so the
  // call takes the vertical values first.
  SetWindowPos_ModDialog(&Dialog_TreeDialog, 70, 30, 250, 300);
  const SettingsRecord& s = Settings_Setup;
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, true);
  EXPECT_EQ(s.TreeLeft, 30);
  EXPECT_EQ(s.TreeTop, 70);
  EXPECT_EQ(s.TreeWidth, 300);
  EXPECT_EQ(s.TreeHeight, 250);
  EXPECT_TRUE(s.TreeShow);
  // Going the other way, the record keeps what the first call wrote, so TreeLeft is still 30.
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, false);
  EXPECT_EQ(s.TreeLeft, 30) << "the way back leaves the record";
  Hide_ModDialog(&Dialog_TreeDialog);
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, true);
  EXPECT_FALSE(s.TreeShow);
  Shutdown_TreeDialog();
  // TreeShow is forced back on after the dialog is shut down, so the next check shows that the
  // stored visibility comes from the window and not from the old record.
  Settings_Setup.TreeShow = true;
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, true);
  EXPECT_FALSE(s.TreeShow) << "a window not made is not shown";
}

}  // namespace
