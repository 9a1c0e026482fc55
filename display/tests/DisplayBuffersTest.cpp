// Traces found by count and ID, the display slots and how a trace is loaded
// into its slot from the data file: whole traces, pages of long traces, one
// read for repeated requests, and slots that follow a grown sample limit.
#include "display/tests/DisplayFixture.h"

namespace {

// Runs each test on the display fixture, so every trace made by NewTrace has been stored in the
// data file and released, and any load below has to read it back.
class DisplayBuffers : public DisplayFixture {};

// Trace counts are the numbers given to NewTrace, here 1, 4 and 3 in creation order, so a walk by
// count has to search for each next count rather than follow the sweep's order.
TEST_F(DisplayBuffers, LookupByCountSearchesBecauseCountsNeedNotBePositions) {
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  const std::vector<float> v(10, 1.0f);
  TreeNode t1 = NewTrace(sweep, v, 1);
  TreeNode t3 = NewTrace(sweep, v, 4);  // position 2, count 4
  TreeNode t4 = NewTrace(sweep, v, 3);  // position 3, count 3
  int32_t count = 0;
  TreeNode trace = nullptr;
  std::vector<std::pair<int32_t, TreeNode>> seen;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) seen.emplace_back(count, trace);
  // The walk gives 1, 3, 4: t4, created third with count 3, comes before t3, created second with
  // count 4.
  const std::vector<std::pair<int32_t, TreeNode>> expected{{1, t1}, {3, t4}, {4, t3}};
  EXPECT_EQ(seen, expected);
  // No trace has count 2, so the lookup fails and sets the out node back to null.
  EXPECT_FALSE(TraceCountToTrace_Display(sweep, 2, trace));
  EXPECT_EQ(trace, nullptr);
  ASSERT_TRUE(TraceCountToTrace_Display(sweep, 3, trace));
  EXPECT_EQ(trace, t4);
  // t3 was created second, so its ID is 2 although its count is 4.
  ASSERT_TRUE(TraceIDToTrace_Display(sweep, 2, trace));  // IDs are the stored numbers 1, 2, 3
  EXPECT_EQ(trace, t3);
  EXPECT_FALSE(TraceCountToTrace_Display(sweep, 33, trace)) << "no trace buffer holds data";
}

// The pages of a 1,000,000-point trace at 10 µs with a 0.1 s window and a
// sample limit of 500,000.
struct PageCase {
  // Page number as put into State_Display.PageNumber; it may be fractional.
  double page;
  // Index of the first trace point expected in the slot.
  int32_t first;
  // Number of points expected in the slot.
  int32_t points;
};

TEST_F(DisplayBuffers, LongTracesAreLoadedWholeUpToTheLimitAndPageByPageBeyond) {
  Settings_Setup.FixedXWidth = true;
  Settings_Setup.FixedXmin = 0;
  Settings_Setup.FixedXmax = 0.1;
  TreeNode series = NewSeries(10.0);
  TreeNode sweep = NewSweep(series);
  // Each sample is (i mod 20000) × 0.001, so a slot's values tell which point the slot starts at.
  TreeNode trace = NewTrace(sweep, Samples(1000000, [](int32_t i) { return (i % 20000) * 1e-3; }), 1, 0, 1e-5);
  const auto& t = *static_cast<PulsedTrace*>(trace);
  for (const PageCase& c : {PageCase{1, 0, 500000}, PageCase{61, 600000, 10000}, PageCase{49.5, 0, 500000},
                            PageCase{50.5, 495000, 10000}, PageCase{100.05, 990500, 9500}}) {
    State_Display.PageNumber = c.page;
    // A page change redraws from the file: the slots are flushed first.
    FlushTraces_Display();
    // The last argument lets an empty slot be filled from the file; with false, a flushed slot
    // comes back as null.
    const float* samples = GetTraceData_Display(series, sweep, trace, true);
    ASSERT_NE(samples, nullptr) << c.page;
    EXPECT_EQ(t.firstLoadedPoint, c.first) << c.page;
    EXPECT_EQ(t.loadedPoints, c.points) << c.page;
    // On page 61, point 600,007 mod 20000 is 7, so samples[7] must be 0.007.
    EXPECT_FLOAT_EQ(samples[7], ((c.first + 7) % 20000) * 1e-3f) << c.page;
    // The trace was made with count 1, so slot 1 is the one filled.
    EXPECT_EQ(State_Display.DisplayBuffers[1].Trace, trace);
  }
}

TEST_F(DisplayBuffers, ASecondRequestForTheSamePageReadsNothing) {
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, Samples(1000, [](int32_t i) { return i * 1e-3; }), 2);
  const float* first = GetTraceData_Display(series, sweep, trace, true);
  ASSERT_NE(first, nullptr);
  // A mark in the slot survives only when nothing is read again.
  const_cast<float*>(first)[5] = 42.0f;
  const float* second = GetTraceData_Display(series, sweep, trace, true);
  // The slot still holds its data, so the same pointer comes back and the mark at index 5 is kept.
  EXPECT_EQ(second, first);
  EXPECT_EQ(second[5], 42.0f);
  // Empties slot 2, the trace's count.
  FlushTrace_Display(2);
  EXPECT_EQ(GetTraceData_Display(series, sweep, trace, false), nullptr) << "flushed, not loaded";
  const float* third = GetTraceData_Display(series, sweep, trace, true);
  ASSERT_NE(third, nullptr);
  // Reading the file again restores the stored value 5 × 0.001.
  EXPECT_FLOAT_EQ(third[5], 0.005f) << "flushed: read again from the file";
}

TEST_F(DisplayBuffers, EveryStoredFormatComesBackAsItsValues) {
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  const std::vector<float> v = Samples(300, [](int32_t i) { return std::sin(i * 0.05) * 2.5; });
  // Formats 0 to 3 go into slots 1 to 4, one trace each, so no slot is reused between formats.
  for (uint8_t format = 0; format < 4; ++format) {
    TreeNode trace = NewTrace(sweep, v, format + 1, format);
    const float* s = GetTraceData_Display(series, sweep, trace, true);
    ASSERT_NE(s, nullptr) << int(format);
    // Format 0 is stored with a factor of 0.001, so a value may be off by half a step (0.0005),
    // and 6e-4 allows for that. The other formats must match to 1e-6. The probes are i = 0, 37, …,
    // 296.
    for (int32_t i = 0; i < 300; i += 37) EXPECT_NEAR(s[i], v[i], format == 0 ? 6e-4 : 1e-6) << int(format);
  }
}

TEST_F(DisplayBuffers, SlotOutsideTheTableIsRefusedWithTheNotebookLine) {
  int32_t bytes = 0;
  // Slot 37 lies outside the slot table, so the call fails and writes the notebook line.
  EXPECT_FALSE(AllocateTempBuffer_Display(37, bytes));
  EXPECT_TRUE(NotebookHas("Display - too may traces to display.")) << ::testing::PrintToString(NotebookLines());
  EXPECT_TRUE(AllocateTempBuffer_Display(0, bytes));
  // A slot is taken at 8 bytes per point of the sample limit, and the fixture sets that limit to
  // 500,000.
  EXPECT_EQ(bytes, 500000 * 8);
}

// Count 0 names the scratch slot: the load succeeds, yet no samples are handed to a caller.
TEST_F(DisplayBuffers, CountZeroLoadsIntoTheScratchSlotButHandsOutNothing) {
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, std::vector<float>(20, 1.0f), 0);
  EXPECT_TRUE(LoadTrace_Display(series, sweep, trace, true));
  EXPECT_EQ(GetTraceData_Display(series, sweep, trace, true), nullptr);
}

// A slot taken while the sample limit was small must not be filled past its
// end once the limit has grown: the slot is taken anew, and a copy longer
// than any slot is refused.
TEST_F(DisplayBuffers, SlotsFollowAGrownSampleLimit) {
  // With the limit at 1000, slot 3 is taken with 1000 × 8 = 8000 bytes.
  State_StimBase.maxSamplePoints = 1000;
  int32_t bytes = 0;
  ASSERT_TRUE(AllocateTempBuffer_Display(3, bytes));
  EXPECT_EQ(State_Display.DisplayBuffers[3].Bytes, 8000);
  State_StimBase.maxSamplePoints = 200000;
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  // The trace's count is 3, so its copy goes to the slot taken above.
  TreeNode trace = NewTrace(sweep, std::vector<float>(1, 0.0f), 3);
  auto& t = *static_cast<PulsedTrace*>(trace);
  std::vector<float> acquired(150000);
  for (int32_t i = 0; i < 150000; ++i) acquired[i] = float(i);
  // The trace now points at memory the test holds, and the load with false copies these points.
  // The check on sample 149,999 shows they did not come from the file's single stored point.
  t.samples = acquired.data();
  t.loadedPoints = 150000;
  ASSERT_TRUE(LoadTrace_Display(series, sweep, trace, false));
  const DisplayBufferSlot& slot = State_Display.DisplayBuffers[3];
  // 150,000 × 4 = 600,000 bytes exceed the old 8000, so the slot must have been taken anew.
  EXPECT_GE(slot.Bytes, 150000 * 4);
  EXPECT_EQ(slot.Samples[149999], 149999.0f);
  std::vector<float> tooLong(500000, 1.0f);
  t.samples = tooLong.data();
  t.loadedPoints = 500000;
  // 500,000 floats need 2,000,000 bytes, more than a slot for the grown limit (200,000 × 8 =
  // 1,600,000), so the load fails with the notebook line.
  EXPECT_FALSE(LoadTrace_Display(series, sweep, trace, false));
  EXPECT_TRUE(NotebookHas("Display - trace longer than its display buffer."));
  // The trace stops pointing into the vector before the vector goes away and the fixture tears
  // down the tree.
  t.samples = nullptr;
  t.loadedPoints = 0;
}

TEST_F(DisplayBuffers, LeakTracesUseTheirMainTracesSettingsAndHideWithoutShowLeak) {
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  TreeNode main = NewTrace(sweep, std::vector<float>(10, 1.0f), 1);
  TreeNode leak = NewTrace(sweep, std::vector<float>(10, 0.5f), 2);
  auto& m = *static_cast<PulsedTrace*>(main);
  auto& l = *static_cast<PulsedTrace*>(leak);
  // The main trace names the leak trace's count; the leak trace is flagged as leak data and names
  // the main trace's count back.
  m.leakCount = 4;
  m.leakTraces = l.traceCount;
  l.dataKind |= Leak_DataKind;
  l.leakTraces = m.traceCount;
  // The leak trace takes the scale index of its main trace, 1, not its own count of 2.
  EXPECT_EQ(GetScaleIndex_Display(leak), 1);
  TreeNode found = nullptr;
  EXPECT_TRUE(GetLeakTrace_Display(sweep, main, found));
  EXPECT_EQ(found, leak);
  Settings_Setup.ShowLeak = false;
  EXPECT_FALSE(IsVisible_Display(leak));
  Settings_Setup.ShowLeak = true;
  EXPECT_TRUE(IsVisible_Display(leak));
  // No trace has count 9, so the search fails and writes the notebook line.
  m.leakTraces = 9;
  EXPECT_FALSE(GetLeakTrace_Display(sweep, main, found));
  EXPECT_TRUE(NotebookHas("LoadTrace - leak trace not found."));
}

TEST_F(DisplayBuffers, DrawKindBitsGiveLineAndOneMarker) {
  struct Case {
    uint16_t kind;
    bool line, marker;
    int32_t markerKind;
  };
  // Each case pairs a DrawKind word for slot 5 with the line and marker it must yield. The marker
  // kind is checked only where a marker is drawn.
  for (const Case& c : {Case{0x0005, true, false, 0}, Case{0x0011, false, true, 0}, Case{0x0015, true, false, 0},
                        Case{0x0025, true, true, 1}, Case{0x0301, false, true, 4}, Case{0x0200, false, true, 5}}) {
    Settings_Setup.DrawKind[5] = c.kind;
    bool line = false, marker = false;
    int32_t kind = -1;
    DrawProperties_Display(5, line, marker, kind);
    EXPECT_EQ(line, c.line) << c.kind;
    EXPECT_EQ(marker, c.marker) << c.kind;
    if (c.marker) {
      EXPECT_EQ(kind, c.markerKind) << c.kind;
    }
  }
}

TEST_F(DisplayBuffers, ColourModeShowsOnlyTheSelectedTrace) {
  TreeNode series = NewSeries(1.0);
  TreeNode sweep = NewSweep(series);
  TreeNode t1 = NewTrace(sweep, std::vector<float>(10, 1.0f), 1);
  TreeNode t2 = NewTrace(sweep, std::vector<float>(10, 1.0f), 2);
  // With Graph3D 2, only the trace whose count equals SelectedTrace_OsciDialog is visible; with
  // Graph3D 0, trace 1 shows again.
  Settings_Setup.Graph3D = 2;
  SelectedTrace_OsciDialog = 2;
  EXPECT_FALSE(IsVisible_Display(t1));
  EXPECT_TRUE(IsVisible_Display(t2));
  Settings_Setup.Graph3D = 0;
  EXPECT_TRUE(IsVisible_Display(t1));
}

}  // namespace
