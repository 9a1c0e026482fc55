// The Analysis window's graph positions, its Edit button of the equation
// and its Print button, driven by macro lines.
#include "anedit/tests/OnlineWindowFixture.h"

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "dialog/ModDialogIcons.h"
#include "display/ParserDialog.h"

#include <cstring>

namespace {

class GraphPositions : public AnalysisWindow {
 protected:
  void SetUp() override {
    AnalysisWindow::SetUp();
    InitModule_OnlineGraphs();
    Settings_Setup.Graph1Show = true;
    Settings_Setup.Graph2Show = true;
    ASSERT_TRUE(Initialize_OnlineGraphs());
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void TearDown() override {
    Shutdown_OnlineGraphs();
    AnalysisWindow::TearDown();
  }
  // The windows as the graphs 1 to 4 are placed, the layout marks taken.
  static void Place(std::initializer_list<uint8_t> windows) {
    uint8_t* at = OnlineRoot_OnlineBase->graphWindow;
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) at[g] = 0;
    int32_t g = 0;
    for (uint8_t w : windows) at[g++] = w;
    Refresh_OnlineWindow();
    RecreateGraphs_OnlineGraphs(false, true, true);
  }
  static bool Relaid(int32_t window) { return RecreateGraphs_OnlineGraphs(false, window == 1, window == 2); }
};

// A graph moved from window 1 into window 2 is laid out in both, so it no
// longer stays drawn where it was; the graph ticked becomes the active one.
TEST_F(GraphPositions, AMovedGraphLaysOutTheWindowItLeavesAndBecomesActive) {
  Place({1, 1, 0, 2});
  ASSERT_FALSE(Relaid(1));
  ASSERT_FALSE(Relaid(2));
  ASSERT_TRUE(Play("A GraphWin2 100010, 1"));
  const uint8_t* at = OnlineRoot_OnlineBase->graphWindow;
  EXPECT_EQ(at[0], 1);
  EXPECT_EQ(at[1], 2);
  EXPECT_EQ(at[3], 0) << "the graph not ticked leaves window 2";
  EXPECT_EQ(at[5], 2);
  EXPECT_TRUE(OnlineRoot_OnlineBase->windowsValid);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 1);
  EXPECT_TRUE(Relaid(1)) << "window 1 still draws graph 2";
  EXPECT_TRUE(Relaid(2));

  // A graph taken out is not made active.
  ASSERT_TRUE(Play("A GraphWin1 000000, 0"));
  EXPECT_EQ(at[0], 0);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 1);
  ASSERT_TRUE(Play("A GraphWin1 000001, 0"));
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 0);
}

// The layout belongs to the pool, the graphs' ranges, units and titles to
// the method: a switch to another method that keeps the layout lays both
// windows out again (the graphs then take the new method's descriptions),
// once.
TEST_F(GraphPositions, AMethodSwitchThatKeepsTheLayoutLaysTheWindowsOutAgain) {
  Place({1, 2});
  ASSERT_FALSE(Relaid(1));
  AnalysisMethodRecord* first = OnlineMethod_OnlineBase;
  AnalysisMethodRecord* other = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 2);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, first);
  SwitchMethod_96(other);
  ASSERT_EQ(OnlineMethod_OnlineBase, other);
  EXPECT_TRUE(Relaid(1));
  EXPECT_TRUE(Relaid(2));
  EXPECT_FALSE(Relaid(1)) << "laid out with the new method already";
  SwitchMethod_96(first);
  EXPECT_TRUE(Relaid(1)) << "and back";
  EXPECT_FALSE(Relaid(1));
}

// With several amplifiers the second window belongs to the second
// amplifier's graphs: its positions do not change.
TEST_F(GraphPositions, WithSeveralAmplifiersTheSecondWindowStays) {
  Place({1, 2});
  Settings_Setup.MultiChannels = 2;
  Play("A GraphWin2 000101, 2");
  const uint8_t* at = OnlineRoot_OnlineBase->graphWindow;
  EXPECT_EQ(at[0], 1);
  EXPECT_EQ(at[1], 2);
  EXPECT_EQ(at[2], 0);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 0);
  EXPECT_FALSE(Relaid(1));
  EXPECT_FALSE(Relaid(2));
}

// The label row numbers the twelve boxes from graph 1 and marks the active
// graph; a window's row marks it too while the graph is drawn there.
TEST_F(GraphPositions, TheLabelNumbersTheGraphsAndTheActiveOneIsMarked) {
  const DialogItem& label = Item(kGraphsLabel);
  EXPECT_EQ(label.DrawProc, MultiCheckLabel_ModDialogIcons);
  EXPECT_EQ(label.FirstLabel, 1);
  EXPECT_EQ(label.Digits, 12);
  struct Case {
    const char* what;
    int32_t active;
    bool drawn;
    int16_t label, window1, window2;
  };
  const Case cases[] = {
      {"graph 1 in window 1", 0, true, 0, 0, -1},
      {"graph 2 in window 2", 1, true, 1, -1, 1},
      {"graph 2 switched off", 1, false, 1, -1, -1},
      {"graph 3 in no window", 2, true, 2, -1, -1},
  };
  for (const Case& c : cases) {
    Place({1, 2});
    for (int32_t g = 0; g < 3; ++g) OnlineMethod_OnlineBase->graphs[g].active = g != c.active || c.drawn ? 1 : 0;
    ActiveGraphIndex_OnlineBase = c.active;
    Refresh_OnlineWindow();
    EXPECT_EQ(label.MarkFrom, c.label) << c.what;
    EXPECT_EQ(label.MarkTo, c.label) << c.what;
    EXPECT_EQ(Item(kGraphWin1).MarkFrom, c.window1) << c.what;
    EXPECT_EQ(Item(kGraphWin1).MarkTo, c.window1) << c.what;
    EXPECT_EQ(Item(kGraphWin2).MarkFrom, c.window2) << c.what;
    EXPECT_EQ(Item(kGraphWin2).MarkTo, c.window2) << c.what;
  }
}

class EquationButton : public AnalysisWindow {
 protected:
  void SetUp() override {
    AnalysisWindow::SetUp();
    InitModule_ParserDialog();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void TearDown() override {
    Shutdown_ParserDialog();
    AnalysisWindow::TearDown();
  }
};

// "Edit" opens the Equation Editor on the function's equation; Done writes
// the formula back, and the function's row and field show it.
TEST_F(EquationButton, TheEditorChangesTheFunctionsEquation) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  f->kind = 27;
  std::memset(f->equation, 0, sizeof f->equation);
  std::strcpy(f->equation, "1+1");
  f->name[0] = '\0';
  Refresh_OnlineWindow();
  ASSERT_TRUE(Play("A ParseEdit 0"));
  ASSERT_TRUE(Dialog_ParserDialog.Visible);
  EXPECT_STREQ(Dialog_ParserDialog.Items[0]->Text, "Analysis Operation Equation:");
  ASSERT_TRUE(Play("Equation String0 \"2*3\""));
  ASSERT_TRUE(Play("Equation Done"));
  EXPECT_STREQ(f->equation, "2*3");
  EXPECT_NE(std::string(f->label).find("2*3"), std::string::npos) << f->label;
  EXPECT_NE(Text(FunctionRow_OnlineLayout(1)).find("2*3"), std::string::npos) << Text(FunctionRow_OnlineLayout(1));
  EXPECT_STREQ(static_cast<const char*>(Item(kParseText).ValueRef), "2*3");
}

TEST_F(EquationButton, ATraceEquationHasItsOwnPrompt) {
  OnlineFunction_OnlineBase->kind = 78;
  Refresh_OnlineWindow();
  ASSERT_TRUE(Play("A ParseEdit 0"));
  EXPECT_STREQ(Dialog_ParserDialog.Items[0]->Text, "Analysis Trace Equation:");
  ASSERT_TRUE(Play("Equation Cancel"));
}

// A function deleted while its equation is edited takes nothing: the
// edit's end finds it gone.
TEST_F(EquationButton, AFunctionDeletedDuringTheEditIsLeftAlone) {
  ASSERT_TRUE(Play("A NewFunction 0"));
  AnalysisFunctionRecord* second = OnlineFunction_OnlineBase;
  ASSERT_TRUE(Play("A ParseEdit 0"));
  ASSERT_TRUE(Play("A DelFunction 0"));
  ASSERT_NE(OnlineFunction_OnlineBase, second);
  const std::string before(OnlineFunction_OnlineBase->equation, strnlen(OnlineFunction_OnlineBase->equation, 64));
  ASSERT_TRUE(Play("Equation String0 \"4*4\""));
  ASSERT_TRUE(Play("Equation Done"));
  EXPECT_EQ(std::string(OnlineFunction_OnlineBase->equation, strnlen(OnlineFunction_OnlineBase->equation, 64)),
            before);
}

// "Print" prints the analysis graphs; with nothing analysed the printer
// says so.
TEST_F(AnalysisWindow, PrintHandsTheGraphsToThePrinter) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Play("A Print 0"));
  EXPECT_TRUE(NotebookHas("Cannot print: nothing to export."));
}

}  // namespace
