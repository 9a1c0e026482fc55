// A replay tells the remote partners which target it shows only when the
// target's sequence asks for it.
#include "replay/tests/OpsFixture.h"

namespace {

int notified = 0;

class NotifyPartners : public OpsFixture {};

TEST_F(NotifyPartners, OnlyATargetWhoseSequenceAsksIsToldToThePartners) {
  const auto flat = [](int32_t, int32_t, int32_t) { return 0.001; };
  TreeNode asking = OpsSeries(2, 1, flat, 100, 1, "Tell");
  TreeNode silent = OpsSeries(1, 1, flat, 100, 1, "Quiet");
  AsStimulation_Stim(StimOf(asking))->notifyExternal = true;
  OpenReplay(Get_Tree(asking, 2));
  notified = 0;
  Hooks_TreeProcs hooks{};
  hooks.notifyPartners = [] {
    // The target is current when the partners hear of it.
    EXPECT_EQ(h().sweep, h().selectedTarget);
    ++notified;
  };
  InstallHooks_TreeProcs(hooks);
  EXPECT_TRUE(ShowSelection_TreeProcs(false));
  EXPECT_EQ(notified, 1);
  NewSelection_TreeProcs(Get_Tree(silent, 1), true);
  EXPECT_TRUE(ShowSelection_TreeProcs(false));
  EXPECT_EQ(notified, 1) << "the quiet sequence tells nobody";
  Replaying_TreeProcs = true;
  NewSelection_TreeProcs(Get_Tree(asking, 1), true);
  EXPECT_FALSE(ShowSelection_TreeProcs(false));
  Replaying_TreeProcs = false;
  EXPECT_EQ(notified, 1) << "a refused replay tells nobody";
}

}  // namespace
