// The "Replay" window: its levels, AutoShow and the double click, the step
// controls queued during a replay, folding to a depth, and the windows
// above told of the target's moves.
#include "replay/tests/ReplayFixture.h"

#include "amplifier/StimSeal.h"

namespace {

// Replay-window tests that drive the window through scripted mouse input and the Replay macro
// commands.
class ReplayWindow : public ReplayFixture {
 protected:
  // Two clicks at once on the icon at a level and row: a double click.
  void DoubleClickIcon(int32_t level, int32_t row) {
    const TreeViewDescriptor& v = View();
    // Aims at the middle of the icon: its column's left edge plus half the icon width, and its
    // row's lower edge plus half a line.
    const double x = ColumnX_TreeUtil(v, level) + v.iconWidth / 2;
    const double y = RowY_TreeUtil(v, row) + v.lineHeight / 2;
    const EventPoint p = PointOf("Replay", "TreeSelect", x, (1.0 - y) / 0.92);
    const std::string at = std::to_string(p.h) + " " + std::to_string(p.v);
    // Two clicks at one point, 50 apart, count as a double click, and RunLoop plays the script.
    Script("wait 600\nclick " + at + "\nwait 50\nclick " + at + "\n");
    RunLoop();
  }
};

TEST_F(ReplayWindow, AHighShowBelowLowShowPushesItDownAndTracingIsClampedIntoTheRange) {
  MakeSeries(1, 1);
  Settings_Setup.LowShow = 2;
  Settings_Setup.HighShow = 4;
  Settings_Setup.Tracing = 4;
  OpenReplay();
  // Setting HighShow to 1, below LowShow 2, pulls LowShow down to 1. Tracing 4 is clamped into the
  // new range 1..1, so the view shows level 1 alone.
  ASSERT_TRUE(Macro("Replay HighShow 1; Group"));
  RunLoop();
  EXPECT_EQ(Settings_Setup.HighShow, 1);
  EXPECT_EQ(Settings_Setup.LowShow, 1);
  EXPECT_EQ(Settings_Setup.Tracing, 1);
  EXPECT_EQ(View().firstShownLevel, 1);
  EXPECT_EQ(View().lastShownLevel, 1);
}

// With AutoShow on, stepping onto a series at level 2, above Tracing 3, replays nothing, while
// each step onto a sweep replays that sweep.
TEST_F(ReplayWindow, AutoShowAtSweepTracingReplaysEachSweepSteppedToButNoSeries) {
  MakeSeries(3, 2, "A");
  TreeNode second = MakeSeries(3, 2, "B");
  Settings_Setup.AutoShow = true;
  Settings_Setup.Tracing = 3;
  OpenReplay(Child(group, 1));
  ASSERT_EQ(Target(), Child(group, 1));
  ASSERT_TRUE(Step(TreeViewEvent::Down));
  EXPECT_EQ(Target(), second);
  EXPECT_FALSE(h().displayFlag1) << "a series above the tracing level is not replayed";
  ASSERT_TRUE(Step(TreeViewEvent::Right));
  EXPECT_EQ(Target(), Child(second, 1));
  EXPECT_EQ(h().lastSweep, Child(second, 1));
  ASSERT_TRUE(Step(TreeViewEvent::Down));
  EXPECT_EQ(h().lastSweep, Child(second, 2));
  EXPECT_TRUE(h().displayFlag2);
}

TEST_F(ReplayWindow, ADoubleClickSelectsAndReplaysEvenWithAutoShowOff) {
  TreeNode series = MakeSeries(3, 1);
  Settings_Setup.HighShow = 3;
  OpenReplay();
  ASSERT_FALSE(Settings_Setup.AutoShow);
  // Row 2 of level 3 is the second sweep, because the first sweep shares its series' row. The
  // double click both selects and replays it.
  DoubleClickIcon(3, 2);
  EXPECT_EQ(Target(), Child(series, 2));
  EXPECT_EQ(h().lastSweep, Child(series, 2)) << "replayed";
}

// The windows above that show the target (the stimulus editor's template
// view) hear of every move of the target.
int32_t targetsShown = 0;

// One move of the target gives one call of the targetShown hook. The hooks are emptied at the end
// so that no later test counts.
TEST_F(ReplayWindow, EveryMoveOfTheTargetIsHandedToTheWindowsAbove) {
  TreeNode first = MakeSeries(2, 1, "A");
  TreeNode second = MakeSeries(2, 1, "B");
  OpenReplay(first);
  Hooks_TreeProcs hooks{};
  hooks.targetShown = [] { ++targetsShown; };
  InstallHooks_TreeProcs(hooks);
  targetsShown = 0;
  ASSERT_TRUE(Step(TreeViewEvent::Down));
  EXPECT_EQ(Target(), second);
  EXPECT_EQ(targetsShown, 1);
  InstallHooks_TreeProcs(Hooks_TreeProcs{});
}

// The test zuzev owns the oscilloscope while it runs: a move of the target
// meanwhile leaves the windows that show the target alone.
TEST_F(ReplayWindow, WhileTheTestZuzevRunsTheWindowsAboveAreNotTold) {
  TreeNode first = MakeSeries(2, 1, "A");
  TreeNode second = MakeSeries(2, 1, "B");
  OpenReplay(first);
  Hooks_TreeProcs hooks{};
  hooks.targetShown = [] { ++targetsShown; };
  InstallHooks_TreeProcs(hooks);
  // Each running state is checked with a step down and a step back up, so two moves per state must
  // give no call. Once the state is Idle, a single step is told again.
  for (TestZuzevState running : {TestZuzevState::Zuzev, TestZuzevState::Noise, TestZuzevState::Sequence}) {
    targetsShown = 0;
    TestZuzevState_StimSeal = running;
    ASSERT_TRUE(Step(TreeViewEvent::Down));
    EXPECT_EQ(Target(), second);
    ASSERT_TRUE(Step(TreeViewEvent::Up));
    EXPECT_EQ(Target(), first);
    EXPECT_EQ(targetsShown, 0) << int(running);
  }
  TestZuzevState_StimSeal = TestZuzevState::Idle;
  ASSERT_TRUE(Step(TreeViewEvent::Down));
  EXPECT_EQ(targetsShown, 1);
  InstallHooks_TreeProcs(Hooks_TreeProcs{});
}

// Presses of step controls while a replay runs: ScrollEnd, nine ScrollUp and
// one ScrollDown too many.
bool pressed = false;
// Used as the aborted hook. At its first call during a replay it presses eleven step controls,
// End, then nine Up, then one Down, and returns false so the replay goes on. pressed keeps it from
// pressing again at later checks.
bool PressDuringReplay() {
  if (!Replaying_TreeProcs || pressed) return false;
  pressed = true;
  PressStep_TreeDialog(kScrollEnd_TreeDialog, 0);
  for (int32_t i = 0; i < 9; ++i) PressStep_TreeDialog(kScrollUp_TreeDialog, 0);
  PressStep_TreeDialog(kScrollDown_TreeDialog, 0);
  return false;
}

TEST_F(ReplayWindow, StepsPressedDuringAReplayAreQueuedUpToTenAndServedLastPressedFirst) {
  TreeNode series = MakeSeries(20, 1);
  Settings_Setup.HighShow = 3;
  OpenReplay();
  Step(TreeViewEvent::Right);
  Step(TreeViewEvent::Right);
  ASSERT_EQ(Target(), Child(series, 1));
  pressed = false;
  Hooks_TreeProcs hooks{};
  hooks.aborted = PressDuringReplay;
  InstallHooks_TreeProcs(hooks);
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  // Eleven presses against a queue of ten: the last one, the Down, is dropped, and no step runs
  // while the replay lasts.
  EXPECT_EQ(QueuedSteps_TreeDialog(), 10) << "the eleventh press is dropped";
  EXPECT_EQ(Target(), Child(series, 1)) << "nothing ran during the replay";
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  // Each call serves one queued step, newest first. The nine Ups run while the target is on the
  // first sweep, and then End, served last, leaves the target on sweep 20.
  for (int32_t i = 0; i < 10; ++i) Dialog_TreeDialog.Handlers.BeforeEventProc(code, character, modifiers);
  EXPECT_EQ(QueuedSteps_TreeDialog(), 0);
  EXPECT_EQ(Target(), Child(series, 20)) << "the ups ran first, the end last";
}

TEST_F(ReplayWindow, AQueueIsEmptiedWhenTheRunStops) {
  TreeNode series = MakeSeries(5, 1);
  Settings_Setup.HighShow = 3;
  OpenReplay();
  Step(TreeViewEvent::Right);
  Step(TreeViewEvent::Right);
  pressed = false;
  Hooks_TreeProcs hooks{};
  hooks.aborted = PressDuringReplay;
  InstallHooks_TreeProcs(hooks);
  ASSERT_TRUE(ShowAndAnalyze_TreeProcs(true, true));
  // With the run stopped, one pass through the handler empties the whole queue without serving any
  // step, so the target stays on the first sweep. The status is set back to Run afterwards.
  State_StimBase.runStatus = RunStatus::Stop;
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  Dialog_TreeDialog.Handlers.BeforeEventProc(code, character, modifiers);
  EXPECT_EQ(QueuedSteps_TreeDialog(), 0);
  EXPECT_EQ(Target(), Child(series, 1));
  State_StimBase.runStatus = RunStatus::Run;
}

TEST_F(ReplayWindow, ApplyAtSeriesShowsEveryGroupsSeriesButFoldsEverySeries) {
  TreeNode a = MakeSeries(2, 1);
  TreeNode b = MakeSeries(2, 1);
  Settings_Setup.ShowLevel = 2;
  OpenReplay();
  // At ShowLevel 2, ApplyVisible unfolds the group to show both series and folds each series.
  ASSERT_TRUE(Macro("Replay ApplyVisible"));
  RunLoop();
  EXPECT_TRUE(GetShowChildren_Tree(group));
  EXPECT_FALSE(GetShowChildren_Tree(a));
  EXPECT_FALSE(GetShowChildren_Tree(b));
}

TEST_F(ReplayWindow, ShiftClickMarksAndControlClickUnmarksTheTargetWithItsChildren) {
  TreeNode series = MakeSeries(2, 2);
  Settings_Setup.HighShow = 3;
  OpenReplay();
  // A shift click on the second sweep's icon selects it and marks it, its traces and its series.
  // The control click then unmarks the sweep and both of its traces.
  ClickIcon(3, 2, "shift");
  RunLoop();
  TreeNode sweep = Child(series, 2);
  ASSERT_EQ(Target(), sweep);
  EXPECT_TRUE(GetMark_Tree(sweep));
  EXPECT_TRUE(GetMark_Tree(Child(sweep, 1)));
  EXPECT_TRUE(GetMark_Tree(series)) << "ancestors below the root are marked too";
  ClickIcon(3, 2, "control");
  RunLoop();
  EXPECT_FALSE(GetMark_Tree(sweep));
  EXPECT_FALSE(GetMark_Tree(Child(sweep, 2)));
}

}  // namespace

namespace {

class HeldStep : public ReplayFixture {};

TEST_F(HeldStep, HoldingScrollDownWithShiftMarksEachSweepPassedAndStopsAtTheLast) {
  TreeNode series = MakeSeries(6, 1);
  Settings_Setup.HighShow = 3;
  // With this ScrollRate, the held time is long enough for the repeated steps to reach the last
  // sweep.
  Settings_Setup.ScrollRate = 0.05;
  OpenReplay(Child(series, 1));
  const EventPoint p = PointOf("Replay", "ScrollDown");
  const std::string at = std::to_string(p.h) + " " + std::to_string(p.v);
  // Holding ScrollDown with shift repeats the step while the button is down. Each sweep left
  // behind is marked, stepping stops at the sixth and last sweep, and the sweep it stops on is not
  // marked.
  Script("wait 600\ndown " + at + " shift\nwait 2000\nup " + at + "\n");
  RunLoop();
  EXPECT_EQ(Target(), Child(series, 6)) << "stopped at the last sweep";
  for (int32_t n = 1; n <= 5; ++n) EXPECT_TRUE(GetMark_Tree(Child(series, n))) << n;
  EXPECT_FALSE(GetMark_Tree(Child(series, 6))) << "the target itself is not passed";
}

}  // namespace
