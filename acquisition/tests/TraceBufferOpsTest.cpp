#include "acquisition/TraceBuffer.h"
#include "acquisition/tests/AcqFixture.h"
#include "display/DisplayBuffers.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"
#include "tree/DataFileTrace.h"
#include "tree/tests/DataFileTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class TraceBufferOpsTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    acqtest::CaptureNotebook();
    State_StimBase.maxSamplePoints = 2000;
    for (uint16_t& k : Settings_Setup.DrawKind) k = 0;  // nothing drawn: sources are only loaded
    Settings_Setup.TBufFullTrace = true;
    Settings_Setup.ShownTraces = 8;
    InitModule_Display();
    InitModule_TraceBuffer();
    for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) ResetNamed_TraceBuffer(b);
    Select_TraceBuffer(0);
    sweep_ = NewSweep(NewSeries());
  }
  void TearDown() override {
    InitModule_Display();
    InitModule_TraceBuffer();
    InstallNotebookHooks_TermIO({});
    DataSetTest::TearDown();
  }
  // A stored trace of the sweep with the given samples.
  TreeNode Source(const std::vector<float>& samples, double interval = 1e-4) {
    TreeNode t = NewTrace(sweep_, samples, 2, 1.0);
    PulsedTrace& p = *static_cast<PulsedTrace*>(t);
    p.traceCount = p.displaySlot = Entries_Tree(sweep_);
    p.xInterval = interval;
    p.adcMode = 1;
    p.dataKind |= Leak_DataKind;
    EXPECT_TRUE(StoreTrace_DataFile(t, false, true, true));
    return t;
  }
  void Do(TraceBufferOp op, TreeNode source) { Operate_TraceBuffer(op, group, GetParent_Tree(sweep_), sweep_, source); }
  static float At(int32_t i) { return (*SampleArea_TraceBuffer(0))[i]; }
  static const TraceBufferRecord& Target() { return Records_TraceBuffer[0]; }

  TreeNode sweep_ = nullptr;
};

// Accumulating A, B and C gives their mean; deaccumulating them again walks
// back: the mean of A and B, then A, then source minus buffer (A - A = 0),
// after which nothing changes.
TEST_F(TraceBufferOpsTest, AccumulateAndDeaccumulateKeepTheMean) {
  TreeNode a = Source(std::vector<float>(10, 3.0f));
  TreeNode b = Source(std::vector<float>(10, 6.0f));
  TreeNode c = Source(std::vector<float>(10, 12.0f));
  struct Step {
    TraceBufferOp op;
    TreeNode source;
    float value;
    int32_t count;
  };
  const Step steps[] = {{TraceBufferOp::Accumulate, a, 3, 1},   {TraceBufferOp::Accumulate, b, 4.5f, 2},
                        {TraceBufferOp::Accumulate, c, 7, 3},   {TraceBufferOp::Deaccumulate, c, 4.5f, 2},
                        {TraceBufferOp::Deaccumulate, b, 3, 1}, {TraceBufferOp::Deaccumulate, a, 0, 0},
                        {TraceBufferOp::Deaccumulate, a, 0, 0}};
  for (const Step& s : steps) {
    Do(s.op, s.source);
    EXPECT_FLOAT_EQ(At(4), s.value) << static_cast<int>(s.op) << ' ' << s.count;
    EXPECT_EQ(Target().AccumCount, s.count);
  }
}

// A buffer chosen for the first time gets its area from the data heap,
// whose memory may have held samples before: the whole area reads zero.
TEST_F(TraceBufferOpsTest, AFirstChosenBufferReadsZeroOverItsWholeArea) {
  for (int32_t b = 1; b < Buffers_TraceBuffer; ++b) {
    const int32_t bytes = Records_TraceBuffer[b].Capacity;
    void* used = nullptr;
    Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, used);
    ASSERT_NE(used, nullptr);
    std::memset(used, 0x7F, static_cast<size_t>(bytes));
    Deallocate_Buffer(State_StimBase.dataBufferHeap, bytes, used);
    Select_TraceBuffer(b);
    const float* area = *SampleArea_TraceBuffer(b);
    ASSERT_NE(area, nullptr) << b;
    for (int32_t i = 0; i < bytes / 4; ++i) ASSERT_EQ(area[i], 0.0f) << b << ' ' << i;
  }
}

TEST_F(TraceBufferOpsTest, AddCountsAsOneTraceAndSubtractNeverBelowZero) {
  TreeNode a = Source(std::vector<float>(10, 2.0f));
  TreeNode b = Source(std::vector<float>(10, 4.0f));
  Do(TraceBufferOp::Add, a);
  EXPECT_EQ(Target().AccumCount, 1);
  Do(TraceBufferOp::Accumulate, b);
  EXPECT_FLOAT_EQ(At(0), 3.0f);
  EXPECT_EQ(Target().AccumCount, 2);
  for (int32_t i = 0; i < 3; ++i) Do(TraceBufferOp::Subtract, a);
  EXPECT_EQ(Target().AccumCount, 0);
  EXPECT_FLOAT_EQ(At(0), -3.0f);
}

// With one trace in it, a deaccumulate leaves the source less the buffer (as
// stored settings and users expect), not the buffer less the source.
TEST_F(TraceBufferOpsTest, DeaccumulatingTheLastTraceLeavesSourceMinusBuffer) {
  Do(TraceBufferOp::Add, Source(std::vector<float>(4, 2.0f)));
  Do(TraceBufferOp::Deaccumulate, Source(std::vector<float>(4, 5.0f)));
  EXPECT_FLOAT_EQ(At(1), 3.0f);
  EXPECT_EQ(Target().AccumCount, 0);
}

// A shorter source changes its own length only; the buffer keeps its points.
// The first source gives the buffer its description, a later one does not.
TEST_F(TraceBufferOpsTest, FirstSourceDescribesTheBufferAndShortSourcesChangeTheirLength) {
  TreeNode a = Source(std::vector<float>(10, 1.0f));
  TreeNode b = Source(std::vector<float>(4, 5.0f), 2e-4);
  Do(TraceBufferOp::Add, a);
  Do(TraceBufferOp::Add, b);
  EXPECT_EQ(Target().Points, 10);
  EXPECT_FLOAT_EQ(At(3), 6.0f);
  EXPECT_FLOAT_EQ(At(4), 1.0f);
  const PulsedTrace& d = Target().BufferTrace;
  EXPECT_STREQ(d.label, "TrcBuf1");
  EXPECT_EQ(d.adcMode, 4);
  EXPECT_EQ(d.dataKind & Leak_DataKind, 0);
  EXPECT_NE(d.dataKind & Virtual_DataKind, 0);
  EXPECT_EQ(d.xInterval, 1e-4);
  EXPECT_EQ(d.displaySlot, 33);
  // The display copy is what the display and readers see.
  double time = 0;
  EXPECT_FLOAT_EQ(static_cast<float>(Value_TraceBuffer(0, 3, time)), 6.0f);
  EXPECT_TRUE(std::isnan(Value_TraceBuffer(0, 10, time)));
  EXPECT_TRUE(std::isnan(Value_TraceBuffer(1, 0, time))) << "an empty buffer";
  EXPECT_EQ(Trace_TraceBuffer(1), nullptr);
}

TEST_F(TraceBufferOpsTest, TraceListPositionsMapToTraceCounts) {
  struct Case {
    int32_t position, count;
  };
  for (const Case k : {Case{0, 1}, Case{7, 8}, Case{8, 32}, Case{10, 34}}) {
    EXPECT_EQ(TraceSelectionToTraceCount_TraceBuffer(k.position), k.count) << k.position;
  }
  for (const Case k : {Case{0, 1}, Case{7, 8}, Case{0, 20}, Case{10, 34}, Case{0, 0}}) {
    EXPECT_EQ(TraceCountToTraceSelection_TraceBuffer(k.count), k.position) << k.count;
  }
  EXPECT_EQ(Target_TraceBuffer(36), 3);
  EXPECT_EQ(Target_TraceBuffer(37), -1);
  EXPECT_EQ(Index_TraceBuffer(0), 33);
  EXPECT_EQ(Index_TraceBuffer(4), 0);
}

// A buffer of 1000 points over a stored trace of 800 points: 800 are copied
// and written in place; the trace keeps its length.
TEST_F(TraceBufferOpsTest, ReplaceWritesTheBufferOverAStoredTrace) {
  TreeNode a = Source(std::vector<float>(1000, 7.0f));
  Do(TraceBufferOp::Add, a);
  TreeNode t = Source(std::vector<float>(800, 1.0f));
  const int32_t offset = static_cast<PulsedTrace*>(t)->dataOffset;
  ReplaceTrace_TraceBuffer(t);
  const PulsedTrace& p = *static_cast<PulsedTrace*>(t);
  EXPECT_EQ(p.dataPoints, 800);
  EXPECT_EQ(p.dataOffset, offset);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep_, t, State_StimBase.dataBufferHeap, 800, 0, true, true));
  EXPECT_FLOAT_EQ(p.samples[799], 7.0f);
  h().writable = false;
  ReplaceTrace_TraceBuffer(t);
  EXPECT_TRUE(acqtest::NotebookHas("Trace cannot be replaced: data file is read-only."));
}

// The display's correction subtracts a buffer from a trace in memory over
// their common points.
TEST_F(TraceBufferOpsTest, TraceSubtractionUsesTheCommonPoints) {
  Do(TraceBufferOp::Add, Source(std::vector<float>(4, 2.0f)));
  std::vector<float> samples(6, 10.0f);
  PulsedTrace t{};
  t.samples = samples.data();
  t.loadedPoints = 6;
  TraceSubtraction_TraceBuffer(&t, 0);
  EXPECT_EQ(samples, (std::vector<float>{8, 8, 8, 8, 10, 10}));
}

// "  Accumulate" over the marked traces of trace count 1 below the target
// series: two marked sweeps of three, the unmarked one left out.
TEST_F(TraceBufferOpsTest, MarkedRunTakesTheMarkedTracesOfTheChosenCount) {
  TreeNode series = GetParent_Tree(sweep_);
  std::vector<TreeNode> traces;
  for (const float v : {2.0f, 100.0f, 4.0f}) {
    if (!traces.empty()) sweep_ = NewSweep(series);
    traces.push_back(Source(std::vector<float>(6, v)));
    Source(std::vector<float>(6, -50.0f));  // trace count 2 of the sweep
  }
  for (TreeNode t : {traces[0], traces[2]}) SetMark_Tree(t, true);
  h().group = group;
  h().series = series;
  h().selectedTarget = series;
  h().targetLevel = 2;
  EXPECT_TRUE(OperateMarked_TraceBuffer(TraceBufferOp::Accumulate));
  EXPECT_FLOAT_EQ(At(5), 3.0f);
  EXPECT_EQ(Target().AccumCount, 2);
  EXPECT_FALSE(State_StimBase.markedOnly);
  SetMark_Tree(traces[0], false);
  SetMark_Tree(traces[2], false);
  EXPECT_FALSE(OperateMarked_TraceBuffer(TraceBufferOp::Accumulate)) << "nothing marked";
  EXPECT_EQ(Target().AccumCount, 2);
}

TEST_F(TraceBufferOpsTest, ScaleAndClearActOnTheTarget) {
  EXPECT_FALSE(ScaleTarget_TraceBuffer(2.0, 1.0)) << "an empty buffer";
  Do(TraceBufferOp::Add, Source({1.0f, 2.0f, 3.0f}));
  EXPECT_TRUE(ScaleTarget_TraceBuffer(2.0, 1.0));
  EXPECT_FLOAT_EQ(At(2), 7.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(Target().BufferTrace.yMax), 7.0f);
  Clear_TraceBuffer();
  EXPECT_EQ(Target().Points, 0);
  EXPECT_EQ(Trace_TraceBuffer(0), nullptr);
  EXPECT_FLOAT_EQ(At(2), 0.0f);
  EXPECT_EQ(State_Display.DisplayBuffers[33].Trace, nullptr);
}

// While a change of a buffer is under way (from the erase of its drawing to
// "Show") the display draws no buffer; otherwise it gets the display copy
// made before it draws. "Clear" ends the block as well.
TEST_F(TraceBufferOpsTest, DrawingIsBlockedWhileABufferChanges) {
  Do(TraceBufferOp::Add, Source({1.0f, 2.0f, 3.0f}));
  State_Display.DisplayBuffers[33].Trace = nullptr;
  EXPECT_TRUE(SetupDrawing_TraceBuffer(0));
  EXPECT_EQ(State_Display.DisplayBuffers[33].Trace, Trace_TraceBuffer(0)) << "the display copy is made";
  EraseDrawing_TraceBuffer(0);
  for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) EXPECT_FALSE(SetupDrawing_TraceBuffer(b)) << b;
  EXPECT_TRUE(ScaleTarget_TraceBuffer(2.0, 0.0));
  EXPECT_FALSE(SetupDrawing_TraceBuffer(0)) << "until the change is shown";
  ShowDrawing_TraceBuffer(0);
  EXPECT_TRUE(SetupDrawing_TraceBuffer(0));
  EraseDrawing_TraceBuffer(0);
  Clear_TraceBuffer();
  EXPECT_TRUE(SetupDrawing_TraceBuffer(1));
}

// The "Buffer" menu on a menu bar made anew, as the program's start makes it.
MenuHandle FreshBufferMenu() {
  ClearAll_Menus();
  InitModule_ModMenus();
  InstallMenu_TraceBuffer();
  for (MenuHandle m = 2; m <= kMaxMenus_ModMenus; ++m) {
    char title[64] = {};
    GetMenuText_ModMenus(m, title);
    if (std::string(title) == "Buffer") return m;
  }
  return 0;
}

// A menu command that changes nothing leaves the buffers drawn: a marked run
// with nothing marked, or a scale of an empty buffer, blocked every buffer's
// drawing until some later "Show".
TEST_F(TraceBufferOpsTest, ACommandThatChangesNothingLeavesTheBuffersDrawn) {
  const MenuHandle menu = FreshBufferMenu();
  ASSERT_NE(menu, 0);
  auto entry = [menu](const std::string& text) {
    for (int32_t e = 1; e <= CountItems_ModMenus(menu); ++e) {
      char item[64] = {};
      GetItemText_ModMenus(menu, e, item);
      if (std::string(item) == text) return e;
    }
    return 0;
  };
  SetAutoAnswer_Responder(AutoAnswer::Always);
  Settings_Setup.TBufFactor[0] = 2.0;
  for (const char* command : {"  Accumulate", "  Subtract", "Scale"}) {
    ASSERT_NE(entry(command), 0) << command;
    ExecuteMenuProc_ModMenus(menu, entry(command));
    EXPECT_EQ(Target().Points, 0) << command;
    for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) EXPECT_TRUE(SetupDrawing_TraceBuffer(b)) << command << " " << b;
  }
  Reset_Responder();
}

// The menu shows the accumulation count and allows a deaccumulate only while
// there is something to take out.
TEST_F(TraceBufferOpsTest, MenuShowsTheAccumulationCount) {
  const MenuHandle menu = FreshBufferMenu();
  ASSERT_NE(menu, 0);
  auto entry = [menu](const std::string& prefix) {
    for (int32_t e = 1; e <= CountItems_ModMenus(menu); ++e) {
      char text[64] = {};
      GetItemText_ModMenus(menu, e, text);
      if (std::string(text).rfind(prefix, 0) == 0) return e;
    }
    return 0;
  };
  EXPECT_TRUE(GetItemChecked_ModMenus(menu, entry("Buffer 1")));
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, entry("Deaccumulate Trace")));
  for (float v : {1.0f, 2.0f, 3.0f}) Do(TraceBufferOp::Accumulate, Source(std::vector<float>(5, v)));
  char text[64] = {};
  GetItemText_ModMenus(menu, entry("Accumulate Trace"), text);
  EXPECT_STREQ(text, "Accumulate Trace (3)");
  EXPECT_TRUE(GetItemEnabled_ModMenus(menu, entry("Deaccumulate Trace")));
  ExecuteMenuProc_ModMenus(menu, entry("Buffer 3"));
  EXPECT_EQ(SelectedBuffer_TraceBuffer, 2);
  EXPECT_TRUE(GetItemChecked_ModMenus(menu, entry("Buffer 3")));
  EXPECT_FALSE(GetItemChecked_ModMenus(menu, entry("Buffer 1")));
}

}  // namespace
