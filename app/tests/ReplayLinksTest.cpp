// The program's links to the Replay window: each sweep the acquisition
// finishes becomes the target, selected in the Replay window, and is drawn
// from its samples in memory.
#include "replay/tests/ReplayFixture.h"

#include "acquisition/StimRun.h"
#include "app/DisplayLinks.h"
#include "display/CursorUt.h"
#include "display/ParserProcs.h"

namespace {

class ReplayLinks : public ReplayFixture {
 protected:
  // The program's display links are the display tests' defaults again.
  void TearDown() override {
    InstallDisplayHooks_StimRun({});
    InstallHooks_DataFileTrace({});
    InstallHooks_Display({});
    InstallHooks_ParserProcs({});
    InstallNeighbourHooks_OsciDialog({});
    InstallHooks_CursorUt({});
    InstallHooks_OsciProcs({});
    InitAqDescr_StimRun();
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
    DisplaySweep_StimRun(n == 4);
    EXPECT_EQ(Target(), sweep) << n;
    EXPECT_EQ(h().targetLevel, 3) << n;
    EXPECT_EQ(h().lastSweep, sweep) << "drawn " << n;
  }
  EXPECT_FALSE(Replaying_TreeProcs);
}

}  // namespace
