// Replaying targets: the selection following a series, "next", a group with
// nothing to show, the guard against nested replays, and the display of
// sweeps just acquired, and the page a replay starts on.
#include "replay/tests/ReplayFixture.h"

#include "display/DisplayPages.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"

#include <cmath>

namespace {

// Adds nothing to ReplayFixture; it only names the first group of replay tests.
class Replay : public ReplayFixture {};

// Tracing 3 is the sweep level, so replaying the level-2 series steps the target over its four
// sweeps and leaves it on the fourth. Once the replay is done, the replay flag is down while
// ReplayLevel_TreeProcs still holds the series' level, 2.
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

// With the protocol running and its status Next, the sweep is skipped: the call still returns true
// and displayFlag1 stays unset. Both globals are put back at the end, so the tests after this one
// start from Run.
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
  // AddGroup_TreeTools writes the new group, which has no series, into empty, and the replay then
  // targets it.
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, empty, 1, 0));
  OpenReplay(empty);
  // A group with no series to show makes the call return false, and no replay is left marked as
  // running.
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_FALSE(Replaying_TreeProcs);
}

// Installed as the aborted hook, so it runs inside the outer replay, where a nested
// ShowAndAnalyze_TreeProcs and a nested DisplaySweep_TreeProcs must both return false. It returns
// false itself, so the outer replay is not aborted and finishes with true.
bool Nested() {
  // Stops a second nesting if the refused inner calls reach the aborted hook again.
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
  // The refusal is shown as an alert line, and the text must match with its trailing dots and
  // space.
  EXPECT_TRUE(AlertLine("Cannot replay while replaying... "));
  EXPECT_FALSE(Replaying_TreeProcs);
}

// The hook lambdas capture nothing, so they record into this file-level list, which is cleared
// before use.
std::vector<std::string> activity;

TEST_F(Replay, AContainerReplayShowsItsActivityAndAUserStopEndsIt) {
  TreeNode series = MakeSeries(3, 1);
  OpenReplay(series);
  activity.clear();
  Hooks_TreeProcs hooks{};
  hooks.startRunning = [](StrRef name) { activity.emplace_back(name.view()); };
  hooks.stopRunning = [] { activity.emplace_back("stop"); };
  // Aborting at the first check ends the container replay early. It returns false after the first
  // sweep, between one startRunning named "replaying" and one stopRunning.
  hooks.aborted = [] { return true; };
  InstallHooks_TreeProcs(hooks);
  EXPECT_FALSE(ShowAndAnalyze_TreeProcs(true, true));
  EXPECT_EQ(h().lastSweep, Child(series, 1)) << "ended after the first sweep";
  EXPECT_EQ(activity, (std::vector<std::string>{"replaying", "stop"}));
  EXPECT_FALSE(Replaying_TreeProcs);
}

TEST_F(Replay, AnAcquiredSweepBecomesTheTargetAndIsDrawnFromMemory) {
  TreeNode series = MakeSeries(3, 1);
  // No replay is started here. InMemory is applied to each sweep before it is made the target
  // without a replay, and DisplayOnlineSweep_TreeProcs then draws it, records it as lastSweep and
  // leaves the replay flag down.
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

// A page that starts at 95 % of the target's longest stimulus sweep or
// later would show nothing: the replay starts on the first page instead.
TEST_F(Replay, APageNearTheStimulusEndIsResetToTheFirst) {
  TreeNode series = MakeSeries(1, 1);
  TreeNode sweep = Child(series, 1);
  // A separate stimulus pool: its root replaces the fixture's stimRoot until the end of the test,
  // when the kept root is put back and the pool shut down.
  Tree pool = DefineTree_PgfPool("ReplayPagePool.VX");
  ASSERT_NE(pool, nullptr);
  TreeNode stimRoot = Create_Tree(pool, nullptr);
  TreeNode stimulation = GenDefStimulus_PgfPool(pool, stimRoot, "Page");
  ASSERT_NE(stimulation, nullptr);
  const TreeNode keptRoot = h().stimRoot;
  h().stimRoot = stimRoot;
  static_cast<PulsedSweep*>(sweep)->stimIndex = 1;
  const double length = MaxSweepLength_StimDecode(stimulation);
  ASSERT_GT(length, 0.0);
  Settings_Setup.FixedXWidth = false;
  // Pages of a hundredth of the stimulus.
  static_cast<PulsedSeries*>(series)->pageWidth = length / 100.0;
  OpenReplay(sweep);
  State_Display.PageNumber = 1.0;
  double start = 0, end = 0;
  PageBounds_Display(series, start, end);
  const double width = end - start;
  ASSERT_GT(width, 0.0);
  // The display itself starts a series it had not drawn on the first page.
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(false, false));
  const struct {
    double at;  // the page's start over the stimulus length
    bool reset;
  } cases[] = {{0.90, false}, {0.97, true}, {3.0, true}};
  for (const auto& c : cases) {
    // Picks the page whose span holds the fraction at of the stimulus. With the first page
    // starting at 0 and a hundredth of the length wide, at 0.97 gives about 1 + floor(97) = 98, a
    // page starting past 95 %, which is reset. At 0.90 gives a page near 90 %, which is kept.
    const double page = 1.0 + std::floor((c.at * length - start) / width);
    State_Display.PageNumber = page;
    // The result is not checked: only whether the page number was reset to 1 matters.
    ShowAndAnalyze_TreeProcs(false, false);
    if (c.reset)
      EXPECT_EQ(State_Display.PageNumber, 1.0) << c.at;
    else
      EXPECT_EQ(State_Display.PageNumber, page) << c.at;
  }
  h().stimRoot = keptRoot;
  Shutdown_Tree(pool);
}

}  // namespace

namespace {

class Target : public ReplayFixture {};

// Folding the series and resetting the tree window leaves its second sweep out of view. Selecting
// that sweep must make it the target and unfold the series, not fall back to the view's top node.
TEST_F(Target, ANewTargetInsideAFoldedSeriesIsShownNotReplacedByTheViewsTop) {
  TreeNode series = MakeSeries(3, 1);
  OpenReplay(group);
  SetShowChildren_Tree(series, false);
  ResetTreeWindow_TreeDialog();
  NewSelection_TreeProcs(Get_Tree(series, 2), false);
  EXPECT_EQ(h().selectedTarget, Get_Tree(series, 2));
  EXPECT_TRUE(GetShowChildren_Tree(series)) << "its series unfolded to show it";
}

// Without OpenReplay no tree view exists. Selecting the series still sets the target level to 2
// and the series, and a replay still reaches all three sweeps, ending on the third.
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
