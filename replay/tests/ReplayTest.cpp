// Replaying targets: the selection following a series, "next", a group with
// nothing to show, the guard against nested replays, and the display of
// sweeps just acquired.
#include "replay/tests/ReplayFixture.h"

namespace {

class Replay : public ReplayFixture {};

TEST_F(Replay, ASeriesReplayWalksTheSelectionOverItsSweepsEndingOnTheLast) {
  TreeNode series = MakeSeries(4, 2);
  Settings_Setup.Tracing = 3;
  OpenReplay(series);
  ASSERT_EQ(Target(), series);
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_EQ(Target(), Child(series, 4));
  EXPECT_EQ(h().lastSweep, Child(series, 4));
  EXPECT_TRUE(h().displayFlag2);
  EXPECT_FALSE(Replaying_TreeProcs);
  EXPECT_EQ(ReplayLevel_TreeProcs, 2);
}

TEST_F(Replay, ASweepTargetWithRunStatusNextDrawsNothingAndSucceeds) {
  TreeNode series = MakeSeries(2, 1);
  OpenReplay(Child(series, 1));
  State_StimBase.protocolRunning = true;  // the status is the protocol's, not reset
  State_StimBase.runStatus = RunStatus::Next;
  EXPECT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_FALSE(h().displayFlag1);
  State_StimBase.protocolRunning = false;
  State_StimBase.runStatus = RunStatus::Run;
}

TEST_F(Replay, AGroupWithoutSeriesIsNotReplayed) {
  MakeSeries(1, 1);
  TreeNode empty = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, empty, 1, 0));
  OpenReplay(empty);
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_FALSE(Replaying_TreeProcs);
}

bool Nested() {
  static bool inner = false;
  if (inner) return false;
  inner = true;
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_FALSE(DisplaySweep_TreeProcs(nullptr, nullptr, nullptr));
  inner = false;
  return false;
}

TEST_F(Replay, AReplayIsRefusedWhileAnotherRuns) {
  MakeSeries(2, 1);
  OpenReplay(group);
  Hooks_TreeProcs hooks{};
  hooks.aborted = Nested;
  InstallHooks_TreeProcs(hooks);
  EXPECT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_TRUE(AlertLine("Cannot replay while replaying... "));
  EXPECT_FALSE(Replaying_TreeProcs);
}

std::vector<std::string> activity;

TEST_F(Replay, AContainerReplayShowsItsActivityAndAUserStopEndsIt) {
  TreeNode series = MakeSeries(3, 1);
  OpenReplay(series);
  activity.clear();
  Hooks_TreeProcs hooks{};
  hooks.startRunning = [](StrRef name) { activity.emplace_back(name.view()); };
  hooks.stopRunning = [] { activity.emplace_back("stop"); };
  hooks.aborted = [] { return true; };
  InstallHooks_TreeProcs(hooks);
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_EQ(h().lastSweep, Child(series, 1)) << "ended after the first sweep";
  EXPECT_EQ(activity, (std::vector<std::string>{"replaying", "stop"}));
  EXPECT_FALSE(Replaying_TreeProcs);
}

TEST_F(Replay, AnAcquiredSweepBecomesTheTargetAndIsDrawnFromMemory) {
  TreeNode series = MakeSeries(3, 1);
  OpenReplay();
  for (int32_t i = 1; i <= 3; ++i) {
    TreeNode sweep = Child(series, i);
    InMemory(sweep);
    NewSelection_TreeProcs(sweep, false);
    EXPECT_EQ(Target(), sweep);
    EXPECT_TRUE(DisplayOnlineSweep_TreeProcs(group, series, sweep, true));
    EXPECT_EQ(h().lastSweep, sweep);
  }
  EXPECT_FALSE(Replaying_TreeProcs);
}

}  // namespace

namespace {

class Target : public ReplayFixture {};

TEST_F(Target, ANewTargetInsideAFoldedSeriesIsShownNotReplacedByTheViewsTop) {
  TreeNode series = MakeSeries(3, 1);
  OpenReplay(group);
  SetShowChildren_Tree(series, false);
  ResetTreeWindow_TreeDialog();
  NewSelection_TreeProcs(Get_Tree(series, 2), false);
  EXPECT_EQ(h().selectedTarget, Get_Tree(series, 2));
  EXPECT_TRUE(GetShowChildren_Tree(series)) << "its series unfolded to show it";
}

TEST_F(Target, AReplayWithTheReplayWindowClosedFindsItsTargetsSweeps) {
  TreeNode series = MakeSeries(3, 1);
  ASSERT_EQ(h().treeView, nullptr) << "no window, no view";
  NewSelection_TreeProcs(series, false);
  EXPECT_EQ(h().targetLevel, 2);
  EXPECT_EQ(h().series, series);
  EXPECT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_EQ(h().lastSweep, Get_Tree(series, 3));
}

}  // namespace
