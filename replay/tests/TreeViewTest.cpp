// The tree view of the Replay window: rows and columns, steps, pages, level
// scrolling, the too-small window, and the picture (the selection's colour
// inside its icon, the connector from a parent to its first child).
#include "replay/tests/ReplayFixture.h"

namespace {

// Tests of the tree view's layout and stepping, each on a fresh ReplayFixture.
class TreeView : public ReplayFixture {};

// Row arithmetic with two traces per sweep: sweep 1 starts in the group's row, sweep 2 two rows
// lower and sweep 3 four rows lower. Stepping left from sweep 3 climbs those four rows back to the
// series.
TEST_F(TreeView, AFirstChildSharesItsParentsRowAndLeftStepsClimbByTheEldersRows) {
  TreeNode series = MakeSeries(3, 2);
  OpenReplay();
  ASSERT_TRUE(View().ready);
  EXPECT_EQ(Target(), group);
  const int32_t groupRow = View().selectedRow;
  ASSERT_TRUE(Step(TreeViewEvent::Right));
  EXPECT_EQ(Target(), series);
  EXPECT_EQ(View().selectedRow, groupRow) << "the first child is drawn in its parent's row";
  ASSERT_TRUE(Step(TreeViewEvent::Right));
  ASSERT_TRUE(Step(TreeViewEvent::Down));
  ASSERT_TRUE(Step(TreeViewEvent::Down));
  EXPECT_EQ(Target(), Child(series, 3));
  // Each sweep shows its two traces: two rows each.
  EXPECT_EQ(View().selectedRow, groupRow + 4);
  ASSERT_TRUE(Step(TreeViewEvent::Left));
  EXPECT_EQ(Target(), series);
  EXPECT_EQ(View().selectedRow, groupRow) << "up by the rows of the two elder sweeps";
}

TEST_F(TreeView, ADownStepIntoTheLastRowRedrawsWithTheTargetOnTop) {
  TreeNode series = MakeSeries(60, 1);
  Settings_Setup.HighShow = 3;
  OpenReplay();
  Step(TreeViewEvent::Right);
  Step(TreeViewEvent::Right);
  ASSERT_EQ(Target(), Child(series, 1));
  const int32_t rows = View().rowCount;
  ASSERT_GT(rows, 4);
  // Starting from row 1, this stops on row rows - 1, the last row that counts as in view.
  for (int32_t i = 1; i < rows - 1; ++i) Step(TreeViewEvent::Down);
  EXPECT_EQ(View().selectedRow, rows - 1);
  // Entering the last row scrolls: the view is redrawn starting with the new target, sweep number
  // rows, in row 1.
  Step(TreeViewEvent::Down);
  EXPECT_EQ(Target(), Child(series, rows));
  EXPECT_EQ(View().selectedRow, 1) << "the last row counts as out of view";
}

TEST_F(TreeView, PagesMoveByTheRowCountLessOneAndFirstAndLastReachTheEnds) {
  TreeNode series = MakeSeries(80, 1);
  Settings_Setup.HighShow = 3;
  OpenReplay();
  Step(TreeViewEvent::Right);
  Step(TreeViewEvent::Right);
  ASSERT_EQ(View().selectedRow, 1);
  const int32_t rows = View().rowCount;
  // PageDown from sweep 1 moves rowCount - 1 sweeps, to sweep rowCount, which becomes the top row.
  // PageUp undoes it, and Last and First reach sweeps 80 and 1.
  Step(TreeViewEvent::PageDown);
  EXPECT_EQ(Target(), Child(series, rows));
  EXPECT_EQ(View().selectedRow, 1);
  Step(TreeViewEvent::PageUp);
  EXPECT_EQ(Target(), Child(series, 1));
  Step(TreeViewEvent::Last);
  EXPECT_EQ(Target(), Child(series, 80));
  Step(TreeViewEvent::First);
  EXPECT_EQ(Target(), Child(series, 1));
}

TEST_F(TreeView, LevelsRightOfTheViewScrollItWhenEntered) {
  MakeSeries(2, 2);
  Settings_Setup.LowShow = 2;
  Settings_Setup.HighShow = 4;
  // A tree width of 200 fits two columns, so levels 2 and 3 are shown from LowShow 2. Entering
  // level 3 scrolls nothing, while entering level 4 shifts the view by one level to 3..4.
  Settings_Setup.TreeWidth = 200;
  OpenReplay(Child(group, 1));
  ASSERT_TRUE(View().ready);
  ASSERT_EQ(View().firstShownLevel, 2);
  ASSERT_EQ(View().lastShownLevel, 3) << "two columns fit";
  Step(TreeViewEvent::Right);
  EXPECT_EQ(View().lastShownLevel, 3);
  Step(TreeViewEvent::Right);
  EXPECT_EQ(GetLevel_Tree(Target()), 4);
  EXPECT_EQ(View().firstShownLevel, 3);
  EXPECT_EQ(View().lastShownLevel, 4);
}

TEST_F(TreeView, AWindowNarrowerThanOneColumnIsRefused) {
  MakeSeries(1, 1);
  OpenReplay();
  TreeViewDescriptor* view = nullptr;
  GraphicsWindow narrow = CreateWindowInt_Graphics(Dialog_TreeDialog.Window, 0, 40, 20, 100);
  ASSERT_NE(narrow, nullptr);
  // Initialize_TreeUtil fails for the narrow window but still hands back a view, marked not ready.
  // Selecting in it fails with the too-small alert, and Close_TreeUtil sets the pointer to null.
  EXPECT_FALSE(Initialize_TreeUtil(view, 0, 4, narrow, [](TreeNode, int32_t, void*, StrVar, StrVar, bool&) {},
                                   nullptr, {}, {}, {}, {}));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->ready);
  TreeNode top = group, selection = group;
  EXPECT_FALSE(InitSelect_TreeUtil(view, top, selection));
  EXPECT_TRUE(AlertLine("Window too small !!!"));
  Close_TreeUtil(view);
  EXPECT_EQ(view, nullptr);
  RemoveWindow_Graphics(narrow);
}

TEST_F(TreeView, TheSelectionIsFilledAndAParentIsJoinedToItsFirstChildOnOneRow) {
  TreeNode series = MakeSeries(2, 1);
  static_cast<PulsedSeries*>(series)->label[0] = 'X';
  OpenReplay();
  Step(TreeViewEvent::Right);
  ASSERT_EQ(Target(), series);
  const int32_t row = View().selectedRow;
  const Pixel select = ToPixel(Settings_Setup.TreeSelectRGB);
  const Pixel icon = ToPixel(Settings_Setup.TreeIconRGB);
  // The target's icon is filled with the selection colour, and its unselected parent with the icon
  // colour.
  EXPECT_EQ(IconPixel(2, row), select) << "the target's icon";
  EXPECT_EQ(IconPixel(1, row), icon) << "its parent, unselected";
  // Between the group's icon and the series' icon, on the row's middle line.
  const TreeViewDescriptor& v = View();
  const double middle = RowY_TreeUtil(v, row) + v.halfLine;
  // The gap starts one pixel right of the group icon's right edge and ends one pixel left of the
  // series icon, so neither icon's edge is counted as ink.
  const double gapLeft = ColumnX_TreeUtil(v, 1) + v.iconWidth + v.pixelWidth;
  const double gapRight = ColumnX_TreeUtil(v, 2) - v.pixelWidth;
  int32_t ink = 0;
  for (double x = gapLeft; x < gapRight; x += v.pixelWidth)
    if (PixelAt(x, middle) == MakePixel(0, 0, 0)) ++ink;
  // More than half of the gap's pixels on the middle line must be black.
  EXPECT_GT(ink, int32_t(0.5 * (gapRight - gapLeft) / v.pixelWidth)) << "connector ink across the gap";
  RunLoop();
  // The picture is also saved, and the call is expected to return 0.
  EXPECT_EQ(SaveScreenshot_Desktop((dir + "replay.png").c_str()), 0);
}

TEST_F(TreeView, MarkedNodesAndFoldingAreTheRecordsOwn) {
  TreeNode series = MakeSeries(3, 1);
  OpenReplay();
  Step(TreeViewEvent::Right);
  Step(TreeViewEvent::Right);
  // A shift press of ScrollDown steps on from sweep 1 and marks it as passed.
  PressStep_TreeDialog(kScrollDown_TreeDialog, kModShift);
  EXPECT_TRUE(GetMark_Tree(Child(series, 1))) << "the sweep passed with shift held is marked";
  Step(TreeViewEvent::Left);
  ASSERT_EQ(Target(), series);
  // The fold buttons change the series record's own flag, read back through GetShowChildren_Tree.
  Click("Replay", "HideChildren");
  RunLoop();
  EXPECT_FALSE(GetShowChildren_Tree(series));
  Click("Replay", "ShowChildren");
  RunLoop();
  EXPECT_TRUE(GetShowChildren_Tree(series));
}

}  // namespace

namespace {

// Picture tests that count pixels of a given colour inside icons on the window's content surface.
class TreeViewPictures : public ReplayFixture {
 protected:
  // Pixels of an icon's rectangle that are the given colour.
  static int32_t PixelsInIcon(int32_t level, int32_t row, Pixel colour) {
    const TreeViewDescriptor& v = View();
    const Surface* s = ContentSurface_Desktop(Dialog_TreeDialog.MacWindow);
    // a comes from the row's upper edge, RowY + lineHeight, and b from its lower edge, RowY, so
    // the loop's v runs from a.v up to b.v.
    const Point a = Local(ColumnX_TreeUtil(v, level), RowY_TreeUtil(v, row) + v.lineHeight);
    const Point b = Local(ColumnX_TreeUtil(v, level) + v.iconWidth, RowY_TreeUtil(v, row));
    int32_t n = 0;
    for (int32_t y = a.v; y < b.v; ++y)
      for (int32_t x = a.h; x < b.h; ++x) n += GetPixel_Surface(*s, x, y) == colour;
    return n;
  }
};

TEST_F(TreeViewPictures, AMarkedSeriesShowsItsMarkAndTheSelectionKeepsItsColour) {
  TreeNode series = MakeSeries(3, 1, "IV");
  Settings_Setup.HighShow = 3;
  OpenReplay(series);
  // MarkIt marks the series, and the second sweep, one row below the series, is drawn as marked
  // too.
  Click("Replay", "MarkIt");
  RunLoop();
  ASSERT_TRUE(GetMark_Tree(series));
  const Pixel select = ToPixel(Settings_Setup.TreeSelectRGB);
  const Pixel icon = ToPixel(Settings_Setup.TreeIconRGB);
  const int32_t row = View().selectedRow;
  EXPECT_GT(PixelsInIcon(2, row, select), 40) << "the target's icon in the selection colour";
  // A marked icon's texts are drawn inverted: white ink inside a marked
  // sweep's icon, black inside an unmarked one.
  const int32_t marked = PixelsInIcon(3, row + 1, MakePixel(255, 255, 255));
  const int32_t markedBlack = PixelsInIcon(3, row + 1, MakePixel(0, 0, 0));
  EXPECT_GT(PixelsInIcon(3, row + 1, icon), 40);
  Step(TreeViewEvent::Right);
  Step(TreeViewEvent::Down);
  Click("Replay", "UnmarkIt");
  RunLoop();
  EXPECT_FALSE(GetMark_Tree(Child(series, 2)));
  EXPECT_GT(marked, 50) << "the marked sweep's texts in white";
  EXPECT_LT(markedBlack, 20);
  EXPECT_LT(PixelsInIcon(3, row + 1, MakePixel(255, 255, 255)), 20) << "unmarked: black texts";
  EXPECT_GT(PixelsInIcon(3, row + 1, MakePixel(0, 0, 0)), 50);
  EXPECT_EQ(SaveScreenshot_Desktop((dir + "marked.png").c_str()), 0);
}

// A series of 100000 sweeps. Last must reach the final sweep and redraw with it in row 1, and
// PageUp then goes back rowCount - 1 sweeps, to 100000 - (rowCount - 1).
TEST_F(TreeViewPictures, AHundredThousandSweepFileScrollsToItsLastSweep) {
  TreeNode series = NewSeries(0.01, "Long");
  for (int32_t i = 0; i < 100000; ++i) NewSweep(series);
  Settings_Setup.HighShow = 3;
  OpenReplay(Child(series, 1));
  ASSERT_EQ(Target(), Child(series, 1));
  Step(TreeViewEvent::Last);
  EXPECT_EQ(Target(), Child(series, 100000));
  EXPECT_EQ(View().selectedRow, 1) << "the view starts with the reached node";
  RunLoop();
  const Pixel select = ToPixel(Settings_Setup.TreeSelectRGB);
  EXPECT_GT(PixelsInIcon(3, 1, select), 40) << "the last sweep is selected on top";
  Step(TreeViewEvent::PageUp);
  EXPECT_EQ(Target(), Child(series, 100000 - (View().rowCount - 1)));
  EXPECT_EQ(SaveScreenshot_Desktop((dir + "long.png").c_str()), 0);
}

}  // namespace
