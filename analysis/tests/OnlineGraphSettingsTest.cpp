// The analysis window's graph, axis and entry settings acting on the current
// method: scaling modes and fixed limits, wrap and overlay rules, entries by
// number, shared X axes within a window, copying and switching graphs on.
#include "analysis/OnlineGraphSettings.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "analysis/tests/NotebookLines.h"
#include "base/TermIO.h"
#include "platform/Responder.h"
#include "settings/Setup.h"

#include <cstring>
#include <string>

namespace {

using Kind = AnalysisFunctionKind;

// Fixture for the graph settings tests. MakePool(20) provides functions up to index 20, which is
// why 18 is accepted and 21 is not in the entry test.
class GraphSettings : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    MakePool(20);
    Settings_Setup.MultiChannels = 1;
    // Every test starts on graph 0 with no scrolling.
    ActiveGraphIndex_OnlineBase = 0;
    GraphScrollOffset_OnlineBase = 0;
  }
  static AnalysisGraphRecord& G(int32_t g) { return OnlineMethod_OnlineBase->graphs[g]; }
  // Switches graph g on with entry 0 plotting function 2 against function 1, and assigns it to the
  // given window. Sharing and switching-on rules act on graphs with the same window number.
  static void Place(int32_t g, int32_t window) {
    G(g).active = 1;
    G(g).entries[0].active = true;
    G(g).entries[0].xFunction = 1;
    G(g).entries[0].yFunction = 2;
    OnlineRoot_OnlineBase->graphWindow[g] = static_cast<uint8_t>(window);
  }
};

TEST_F(GraphSettings, FixedWithLastMinMaxRestoresTheLimitsWithoutNiceValues) {
  AxisScalingRecord& x = G(0).xScaling;
  x.lastFixedMin = -1;
  x.lastFixedMax = 1;
  x.min = 3;
  x.max = 7;
  x.niceValues = true;
  // Mode 4 becomes fixed mode 0 with the remembered limits, and nice values are cleared.
  x.mode = 4;
  EXPECT_TRUE(DoSetScaleMode_OnlineProcs(x));
  EXPECT_EQ(x.mode, 0);
  EXPECT_EQ(x.min, -1);
  EXPECT_EQ(x.max, 1);
  EXPECT_FALSE(x.niceValues);
}

TEST_F(GraphSettings, OnlyAFixedAxisRemembersItsLimits) {
  AxisScalingRecord& x = G(0).xScaling;
  x.mode = 2;
  x.lastFixedMax = 1;
  x.max = 9;
  // Mode 2 is not fixed, so the current maximum 9 is not remembered. After switching to mode 0, it
  // is.
  CopyXfixed_OnlineProcs();
  EXPECT_EQ(x.lastFixedMax, 1);
  x.mode = 0;
  CopyXfixed_OnlineProcs();
  EXPECT_EQ(x.lastFixedMax, 9);
}

TEST_F(GraphSettings, WrapNeedsFixedAxesAndALinearX) {
  NotebookLines notes;
  auto noted = [&notes](const std::string& text) {
    // Terminal output is flushed before the alerts are searched.
    Flush_TermIO();
    for (const std::string& a : notes.alerts)
      if (a.find(text) != std::string::npos) return true;
    return false;
  };
  Place(0, 1);
  G(0).wrap = 1;
  G(0).xScaling.transform = static_cast<uint8_t>(AxisTransform::Log);
  // With argument false, a log X axis switches wrap off without an alert. SetYScaleMode with a
  // non-fixed Y mode switches it off with an alert.
  CheckWrap_OnlineProcs(false);
  EXPECT_EQ(G(0).wrap, 0);
  EXPECT_FALSE(noted("Wrap deactivated"));
  G(0).xScaling.transform = 0;
  G(0).wrap = 1;
  G(0).yScaling.mode = 1;
  SetYScaleMode_OnlineProcs();
  EXPECT_EQ(G(0).wrap, 0);
  EXPECT_TRUE(noted("  ## Wrap deactivated: requires fixed X- and Y-scaling, and linear X-axis ! ## "));
  EXPECT_TRUE(WrapItemShown_OnlineProcs());
  // Once function 1, the X function of entry 0, is of kind TraceX, the wrap item is no longer
  // shown.
  Function(1).kind = static_cast<uint8_t>(Kind::TraceX);
  CheckWrap_OnlineProcs(false);
  EXPECT_FALSE(WrapItemShown_OnlineProcs());
}

TEST_F(GraphSettings, OverlayingSeriesOverlaysSweeps) {
  G(0).overlay = true;
  G(0).overlaySweeps = false;
  // The rules run in opposite directions: overlay forces overlaySweeps on, and clearing
  // overlaySweeps clears overlay.
  CheckOverlay_OnlineProcs();
  EXPECT_TRUE(G(0).overlaySweeps);
  G(0).overlaySweeps = false;
  CheckOvrlSwp_OnlineProcs();
  EXPECT_FALSE(G(0).overlay);
}

TEST_F(GraphSettings, FunctionsBeyondSixteenAreChosenByNumber) {
  Place(0, 1);
  GetGraphEntries_OnlineProcs();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  PushAnswer_Responder(ModalAnswer{1, {"18"}});
  ASSERT_TRUE(SetGraphEntry_OnlineProcs(0, true, SelectByIndexRow_OnlineProcs));
  EXPECT_EQ(G(0).entries[0].xFunction, 18);
  char text[80] = {};
  EntryListLastRow_OnlineProcs(0, true, text);
  EXPECT_NE(std::string(text).find(" (#18)"), std::string::npos) << text;
  PushAnswer_Responder(ModalAnswer{1, {"21"}});
  // Index 21 does not exist, so the choice is refused, the entry keeps 18 and the asked text names
  // the index.
  EXPECT_FALSE(SetGraphEntry_OnlineProcs(0, true, SelectByIndexRow_OnlineProcs));
  EXPECT_EQ(G(0).entries[0].xFunction, 18);
  bool asked = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) asked = asked || t == "There is no function with index 21.";
  EXPECT_TRUE(asked);
  PushAnswer_Responder(ModalAnswer{1, {"5"}});
  ASSERT_TRUE(SetGraphEntry_OnlineProcs(0, true, SelectByIndexRow_OnlineProcs));
  // Function 5 is chosen directly, XWaveDisp_OnlineBase holds 4 for it, and the last row returns
  // to its plain text.
  EXPECT_EQ(XWaveDisp_OnlineBase[0], 4);
  EntryListLastRow_OnlineProcs(0, true, text);
  EXPECT_STREQ(text, "Select by index...");
}

TEST_F(GraphSettings, SharedXCopiesTheAxisToTheGraphsOfTheSameWindowOnly) {
  Place(0, 1);
  Place(1, 1);
  Place(2, 2);
  SetSharedX_OnlineProcs(true);
  EXPECT_TRUE(OnlineMethod_OnlineBase->sharedX1);
  G(0).xScaling.min = -4;
  G(0).xScaling.max = 12;
  CopyXfixed_OnlineProcs();
  EXPECT_EQ(G(1).xScaling.max, 12);
  // Graph 2 belongs to window 2, so it keeps its own axis.
  EXPECT_NE(G(2).xScaling.max, 12);
}

TEST_F(GraphSettings, ASwitchedOnGraphTakesTheAxisOfTheFirstGraphOfItsWindow) {
  Place(0, 1);
  Place(1, 2);
  G(1).xScaling.max = 33;
  G(1).wrap = 2;
  Place(4, 2);
  G(4).active = 0;
  GraphScrollOffset_OnlineBase = 3;
  // With scroll offset 3, window 1 selects graph 4 (3 + 1). Graph 4 takes the axis and wrap of
  // graph 1, the first graph of window 2.
  SetOnlineWindow_OnlineProcs(1, true);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 4);
  EXPECT_EQ(G(4).xScaling.max, 33);
  EXPECT_EQ(G(4).wrap, 2);
}

TEST_F(GraphSettings, CopyGraphIgnoresNumbersOutsideTheGraphsAndItself) {
  G(3).overlay = true;
  std::strcpy(G(3).title, "three");
  ActiveGraphIndex_OnlineBase = 1;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Graph numbers here are one-based. 0 and 17 lie outside the graphs and 2 is the active graph
  // itself, so none of them changes graph 1. Answering 4 copies graph index 3.
  for (const char* n : {"0", "17", "2"}) {
    PushAnswer_Responder(ModalAnswer{1, {n}});
    CopyGraph_OnlineProcs();
    EXPECT_STREQ(G(1).title, "") << n;
  }
  PushAnswer_Responder(ModalAnswer{1, {"4"}});
  CopyGraph_OnlineProcs();
  EXPECT_STREQ(G(1).title, "three");
  EXPECT_TRUE(G(1).overlay);
}

TEST_F(GraphSettings, AnEntryThatBecameInvalidIsSwitchedOffWithItsReason) {
  Place(0, 1);
  Function(1).kind = static_cast<uint8_t>(Kind::Frequency);
  Function(2).kind = static_cast<uint8_t>(Kind::Trace);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Frequency against Trace is an invalid pairing, so entry 0 is switched off and the reason is
  // asked.
  CheckGraphEntries_OnlineProcs();
  EXPECT_FALSE(G(0).entries[0].active);
  bool asked = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) asked = asked || t == "Entry contains invalid combination of function types.";
  EXPECT_TRUE(asked);
}

}  // namespace
