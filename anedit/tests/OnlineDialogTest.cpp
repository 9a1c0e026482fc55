/*
 * Tests the Analysis window's method handling. NameToMethod_OnlineDialog and
 * AnalysisFound_OnlineDialog look up methods by name, ActivateAnalysis_32 and
 * SelectAnalysis_OnlineDialog make a method current and scroll it into view, CheckMethodExists_38
 * makes a method and a function when they are missing, and SetMinValue_OnlineDialog and
 * SetMaxValue_OnlineDialog change axis limits. The tests use a pool built by the fixture and read
 * the results from the OnlineBase globals.
 */
#include "anedit/OnlineDialog.h"
#include "anedit/tests/AneditFixture.h"

#include <cmath>
#include <limits>

namespace {

using MethodsTest = AneditTest;

TEST_F(MethodsTest, NamesAreFoundIgnoringCase) {
  // "IV" and "iv" are both present, so a lookup of either spelling must stop at the first match,
  // index 2.
  Pool({"Ramp", "IV", "iv", "Step"});
  struct Case {
    const char* name;
    int32_t index;
  } cases[] = {{"iv", 2}, {"IV", 2}, {"STEP", 4}, {"ramp", 1}, {"Tail", 0}, {"", 0}, {"Ram", 0}};
  for (const Case& c : cases) {
    AnalysisMethodRecord* m = nullptr;
    int32_t index = -1;
    NameToMethod_OnlineDialog(StrRef::FromC(c.name), OnlineRoot_OnlineBase, m, index);
    EXPECT_EQ(index, c.index) << c.name;
    EXPECT_EQ(m, c.index > 0 ? GetMethod_OnlineBase(OnlineRoot_OnlineBase, c.index) : nullptr) << c.name;
    EXPECT_EQ(AnalysisFound_OnlineDialog(StrRef::FromC(c.name)), c.index > 0) << c.name;
  }
  AnalysisMethodRecord* m = nullptr;
  int32_t index = -1;
  // With no root, the lookup answers a null method and index 0 instead of failing.
  NameToMethod_OnlineDialog("IV", nullptr, m, index);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(index, 0);
}

// Four rows are visible: a method above them scrolls it to the second row,
// one below them to the last row.
TEST_F(MethodsTest, ActivationKeepsTheMethodInTheFourRows) {
  Pool({"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", "M10"});
  struct Step {
    int32_t index, offset, row;
  } steps[] = {{3, 0, 3}, {4, 1, 3}, {9, 6, 3}, {8, 6, 2}, {6, 4, 2}, {1, 0, 1}, {10, 7, 3}};
  for (const Step& s : steps) {
    ActivateAnalysis_32(s.index, false);
    EXPECT_EQ(MethodScrollOffset_OnlineBase, s.offset) << s.index;
    EXPECT_EQ(ActiveMethodIndex_OnlineBase, s.row) << s.index;
    EXPECT_EQ(OnlineMethod_OnlineBase, GetMethod_OnlineBase(OnlineRoot_OnlineBase, s.index)) << s.index;
  }
}

TEST_F(MethodsTest, SelectionByName) {
  Pool({"Ramp", "IV", "Step"});
  EXPECT_TRUE(SelectAnalysis_OnlineDialog("step"));
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Step");
  // "Step" is index 3, so its row plus the scroll offset must add up to 3.
  EXPECT_EQ(ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase, 3);
  EXPECT_TRUE(SelectAnalysis_OnlineDialog("STEP"));
  EXPECT_FALSE(SelectAnalysis_OnlineDialog("Tail"));
  EXPECT_FALSE(SelectAnalysis_OnlineDialog(""));
  // The failed selections of "Tail" and "" leave the method in use as it was.
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Step");
  OnlineMethod_OnlineBase = nullptr;
  // With no method in use, selection fails even for a name the pool holds.
  EXPECT_FALSE(SelectAnalysis_OnlineDialog("IV"));
}

TEST_F(MethodsTest, AMethodAndAFunctionAreMadeWhenMissing) {
  Pool({});
  OnlineMethod_OnlineBase = nullptr;
  // An empty pool gets a single method whose first function is of kind Extremum.
  CheckMethodExists_38();
  ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 1);
  ASSERT_NE(OnlineFunction_OnlineBase, nullptr);
  EXPECT_EQ(OnlineFunction_OnlineBase->kind, uint8_t(AnalysisFunctionKind::Extremum));

  TreeNode f = GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1);
  Delete_Tree(OnlinePool_OnlineBase, f);
  // A method that has lost its only function gets a new one, not a second method.
  CheckMethodExists_38();
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 1);

  Tree pool = OnlinePool_OnlineBase;
  AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  OnlinePool_OnlineBase = nullptr;
  OnlineRoot_OnlineBase = nullptr;
  // With no pool or root there is nowhere to create anything, so the method and the function in
  // use stay null.
  CheckMethodExists_38();
  EXPECT_EQ(OnlineMethod_OnlineBase, nullptr);
  EXPECT_EQ(OnlineFunction_OnlineBase, nullptr);
  OnlinePool_OnlineBase = pool;
  OnlineRoot_OnlineBase = root;
}

TEST_F(MethodsTest, AutomaticLimitsLeaveAFixedAxis) {
  Pool({"IV"});
  AnalysisGraphRecord& g = OnlineMethod_OnlineBase->graphs[0];
  g.xScaling.mode = uint8_t(AxisScalingMode::Fixed);
  g.xScaling.min = -1;
  g.yScaling.mode = uint8_t(AxisScalingMode::AutoAfterSweep);
  g.yScaling.max = 1;
  // The X axis is fixed, so a new minimum is refused and its -1 stays.
  EXPECT_FALSE(SetMinValue_OnlineDialog(g, 5, true));
  EXPECT_EQ(g.xScaling.min, -1);
  EXPECT_TRUE(SetMaxValue_OnlineDialog(g, 7, false));
  EXPECT_EQ(g.yScaling.max, 7);
  // Setting the same value again reports no change.
  EXPECT_FALSE(SetMaxValue_OnlineDialog(g, 7, false));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN limit counts as a change both times and is stored.
  EXPECT_TRUE(SetMaxValue_OnlineDialog(g, nan, false));
  EXPECT_TRUE(SetMaxValue_OnlineDialog(g, nan, false));
  EXPECT_TRUE(std::isnan(g.yScaling.max));
}

}  // namespace
