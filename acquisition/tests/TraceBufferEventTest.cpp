// A protocol's TraceBuffer event: the source found by trace count in the
// Replay target sweep, the buffer chosen by the event while the menu's
// target is kept, the source or the buffer scaled, a stored trace replaced,
// and the notebook lines of bad targets and sources.
#include "acquisition/TraceBuffer.h"
#include "acquisition/tests/AcqFixture.h"
#include "display/DisplayBuffers.h"
#include "settings/Setup.h"
#include "tree/DataFileTrace.h"
#include "base/Strings.h"
#include "tree/tests/DataFileTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class TraceBufferEventTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    acqtest::CaptureNotebook();
    State_StimBase.maxSamplePoints = 2000;
    for (uint16_t& k : Settings_Setup.DrawKind) k = 0;
    Settings_Setup.TBufFullTrace = true;
    Settings_Setup.ShownTraces = 8;
    factors[0] = Settings_Setup.TBufFactor[2];
    factors[1] = Settings_Setup.TBufOffset[2];
    InitModule_Display();
    InitModule_TraceBuffer();
    for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) ResetNamed_TraceBuffer(b);
    Select_TraceBuffer(0);
    series_ = NewSeries();
    sweep_ = NewSweep(series_);
    TreeHandle& h = State_StimBase.handle;
    h.group = group;
    h.series = series_;
    h.sweep = sweep_;
  }
  void TearDown() override {
    Settings_Setup.TBufFactor[2] = factors[0];
    Settings_Setup.TBufOffset[2] = factors[1];
    InitModule_Display();
    InitModule_TraceBuffer();
    InstallNotebookHooks_TermIO({});
    DataSetTest::TearDown();
  }
  // Trace count n of the sweep, holding the samples.
  TreeNode Source(const std::vector<float>& samples) {
    TreeNode t = NewTrace(sweep_, samples, 2, 1.0);
    PulsedTrace& p = *static_cast<PulsedTrace*>(t);
    p.traceCount = p.displaySlot = Entries_Tree(sweep_);
    p.xInterval = 1e-4;
    p.adcMode = 1;
    EXPECT_TRUE(StoreTrace_DataFile(t, false, true, true));
    return t;
  }
  static float At(int32_t buffer, int32_t i) { return (*SampleArea_TraceBuffer(buffer))[i]; }
  bool NotebookHas(const std::string& text) const {
    for (const std::string& l : acqtest::Notebook())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  TreeNode series_ = nullptr;
  TreeNode sweep_ = nullptr;
  double factors[2] = {};
};

TEST_F(TraceBufferEventTest, AddsTheTraceOfTheCountIntoTheEventsBufferAndKeepsTheMenusTarget) {
  Source(std::vector<float>(10, 1.0f));
  Source(std::vector<float>(10, 4.0f));
  // Source byte 1: trace count 2; target buffer 3 (index 2).
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 1, 2, 1, 0, 0, 0, false, false);
  EXPECT_EQ(SelectedBuffer_TraceBuffer, 0);
  EXPECT_EQ(Records_TraceBuffer[2].Points, 10);
  EXPECT_FLOAT_EQ(At(2, 5), 4.0f);
  EXPECT_EQ(Records_TraceBuffer[0].Points, 0);
  EXPECT_EQ(Records_TraceBuffer[2].Operation, TraceBufferOp::None);
  EXPECT_FALSE(Records_TraceBuffer[2].EventBusy);

  // Scaled on the way in: 4 x 2 + 1 accumulated with the 4 there.
  ExecuteEvent_TraceBuffer(2.0, 1.0, "", 1, 2, 3, 0, 1, 0, false, false);
  EXPECT_FLOAT_EQ(At(2, 5), (4.0f + 9.0f) / 2);
  EXPECT_DOUBLE_EQ(Settings_Setup.TBufFactor[2], 2.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.TBufOffset[2], 1.0);

  // The buffer itself scaled, then cleared and filled anew.
  ExecuteEvent_TraceBuffer(10.0, -5.0, "", 0, 2, 0, 0, 1, 1, false, false);
  EXPECT_FLOAT_EQ(At(2, 5), 6.5f * 10 - 5);
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 2, 1, 0, 0, 0, true, false);
  EXPECT_FLOAT_EQ(At(2, 5), 1.0f);
  EXPECT_TRUE(acqtest::Notebook().empty() || !NotebookHas("Trace Buffer event"));
}

// A buffer the event uses first takes its area from memory the data heap
// handed out and took back before: past the source's points it reads zero.
TEST_F(TraceBufferEventTest, AFirstUsedBufferReadsZeroPastTheSourcesPoints) {
  const int32_t bytes = Records_TraceBuffer[3].Capacity;
  void* used = nullptr;
  Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, used);
  ASSERT_NE(used, nullptr);
  std::memset(used, 0x7F, static_cast<size_t>(bytes));
  Deallocate_Buffer(State_StimBase.dataBufferHeap, bytes, used);
  Source(std::vector<float>(10, 4.0f));
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 3, 1, 0, 0, 0, false, false);
  ASSERT_EQ(Records_TraceBuffer[3].Points, 10);
  EXPECT_FLOAT_EQ(At(3, 9), 4.0f);
  for (int32_t i = 10; i < bytes / 4; ++i) ASSERT_EQ(At(3, i), 0.0f) << i;
}

TEST_F(TraceBufferEventTest, BadTargetsAndMissingSourcesAreToldAndChangeNothing) {
  Source(std::vector<float>(10, 1.0f));
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 4, 1, 0, 0, 0, false, false);
  EXPECT_TRUE(NotebookHas("Illegal target buffer in Trace Buffer event!"));
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 6, 1, 1, 0, 0, 0, false, false);  // trace count 7 is not there
  EXPECT_TRUE(NotebookHas("Illegal/empty source trace/buffer in Trace Buffer event!"));
  EXPECT_EQ(Records_TraceBuffer[1].Points, 0);
  EXPECT_EQ(SelectedBuffer_TraceBuffer, 0);
  State_StimBase.handle.sweep = nullptr;
  acqtest::Notebook().clear();
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 1, 1, 0, 0, 0, false, false);
  EXPECT_TRUE(NotebookHas("Illegal/empty source trace/buffer in Trace Buffer event!"));
}

TEST_F(TraceBufferEventTest, ReplacesTheStoredTraceOfTheCountItNames) {
  Source(std::vector<float>(10, 3.0f));
  TreeNode target = Source(std::vector<float>(10, 0.0f));
  State_StimBase.handle.writable = true;
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 0, 1, 2, 0, 0, false, false);
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(target);
  ASSERT_NE(t.samples, nullptr);
  EXPECT_FLOAT_EQ(t.samples[4], 3.0f);
}

// An evaluator standing in for the program's: each sample becomes 2 y + its
// index; what it was handed is kept.
struct EquationCall {
  TreeNode sweep = nullptr;
  double xStart = -1, dt = -1;
  int32_t count = -1;
  std::string equation;
};
EquationCall lastCall;

int32_t TwiceAndIndex(TreeNode sweep, double xStart, double dt, int32_t count, float* samples, StrRef equation,
                      StrVar) {
  lastCall = {sweep, xStart, dt, count, std::string(equation.view())};
  for (int32_t i = 0; i < count; ++i) samples[i] = 2 * samples[i] + static_cast<float>(i);
  return count;
}

int32_t Refusing(TreeNode, double, double, int32_t, float*, StrRef, StrVar errorText) {
  Assign_Strings(errorText, "Syntax error");
  return 0;
}

// Scale kind 2: the event's equation becomes the buffer's and rewrites its
// raw samples over the Replay target sweep; the description follows.
TEST_F(TraceBufferEventTest, AnEquationRewritesTheBuffersSamplesOverTheReplaySweep) {
  Source(std::vector<float>(10, 1.0f));
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 2, 1, 0, 0, 0, false, false);
  ASSERT_EQ(Records_TraceBuffer[2].Points, 10);
  Hooks_TraceBuffer hooks{};
  hooks.computeEquation = TwiceAndIndex;
  InstallHooks_TraceBuffer(hooks);
  ExecuteEvent_TraceBuffer(1.0, 0.0, "2*y+I", 0, 2, 0, 0, 2, 0, false, false);
  InstallHooks_TraceBuffer({});
  EXPECT_STREQ(Settings_Setup.TBufEquation[2], "2*y+I");
  EXPECT_EQ(lastCall.equation, "2*y+I");
  EXPECT_EQ(lastCall.sweep, sweep_);
  EXPECT_EQ(lastCall.count, 10);
  EXPECT_DOUBLE_EQ(lastCall.dt, 1e-4);
  for (int32_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(At(2, i), 2.0f + i) << i;
  EXPECT_DOUBLE_EQ(Records_TraceBuffer[2].BufferTrace.yMax, 11.0) << "the description is recalculated";
  EXPECT_EQ(SelectedBuffer_TraceBuffer, 0);
  Settings_Setup.TBufEquation[2][0] = '\0';
}

TEST_F(TraceBufferEventTest, EquationFailuresAreNotebookLinesAndKeepTheSamples) {
  ExecuteEvent_TraceBuffer(1.0, 0.0, "y", 0, 1, 0, 0, 2, 0, false, false);
  EXPECT_TRUE(NotebookHas("No data available in Trace Buffer 2."));
  Source(std::vector<float>(10, 3.0f));
  ExecuteEvent_TraceBuffer(1.0, 0.0, "", 0, 1, 1, 0, 0, 0, false, false);
  struct Case {
    int32_t (*evaluator)(TreeNode, double, double, int32_t, float*, StrRef, StrVar);
    const char* line;
  };
  for (const Case& c : {Case{nullptr, "Equations are not available."}, Case{Refusing, "Syntax error"}}) {
    acqtest::Notebook().clear();
    Hooks_TraceBuffer hooks{};
    hooks.computeEquation = c.evaluator;
    InstallHooks_TraceBuffer(hooks);
    ExecuteEvent_TraceBuffer(1.0, 0.0, "y*", 0, 1, 0, 0, 2, 0, false, false);
    EXPECT_TRUE(NotebookHas(c.line)) << c.line;
    EXPECT_FLOAT_EQ(At(1, 4), 3.0f);
  }
  InstallHooks_TraceBuffer({});
  Settings_Setup.TBufEquation[1][0] = '\0';
}

}  // namespace
