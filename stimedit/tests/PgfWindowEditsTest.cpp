// What the window's items do to the shown sequence and to what the window
// shows of it: the two mode radios, ramps kept consistent while scan rates
// are edited, the paging of segment columns and channel rows, and the
// channel rows' lists.
#include "stimedit/tests/PgfEditorFixture.h"

#include "dialog/DialogUt.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"
#include "stimedit/PgfProcs.h"

#include <cmath>

namespace {

class PgfWindowEdits : public PgfEditor {
 protected:
  // A click in the middle of an item, as the user makes it.
  void Click(int32_t item, double fx = 0.5) {
    const Rect16 r = Item(item).Rect;
    Point p{r.left + int32_t((r.right - r.left) * fx), (r.top + r.bottom) / 2};
    LocalToGlobal_Painter(*PortOf_Graphics(Dialog_PgfDialog.Window), p);
    std::string error;
    ASSERT_TRUE(RunScript_Headless("wait 600\nclick " + std::to_string(p.h) + " " + std::to_string(p.v) + "\n", error))
        << error;
    for (int32_t limit = 400; limit > 0; --limit)
      if (!DoPoll_ModDialogLoop(true) && InputExhausted_MacEnv() && !Button_Desktop()) break;
  }
  // The dot of a radio button: the middle of its circle is painted when on.
  static bool RadioDrawnOn(int32_t item) {
    Flush_Desktop();
    const Surface* s = ContentSurface_Desktop(Dialog_PgfDialog.MacWindow);
    const Rect16 r = Item(item).Rect;
    return s != nullptr && GetPixel_Surface(*s, r.left + 8, (r.top + r.bottom) / 2) == kBlackPixel;
  }
  static StimSegmentRecord& Segment(TreeNode s, int32_t channel, int32_t n) {
    return *AsSegment_Stim(Child_Stim(Child_Stim(s, channel), n));
  }
  static int32_t Own(int32_t item) { return *OwnValue_PgfItems(item); }
};

// Each radio sets its own mode: a second click on the same one keeps it.
TEST_F(PgfWindowEdits, EachModeRadioSetsItsOwnMode) {
  TreeNode s = AddSequence("IV");
  Open();
  const struct { int32_t clicked; bool gapFree; } clicks[] = {
      {kGapFree, true}, {kInteractiveMode, false}, {kInteractiveMode, false}, {kGapFree, true}, {kGapFree, true}};
  for (const auto& c : clicks) {
    ASSERT_NO_FATAL_FAILURE(Click(c.clicked, 0.2));
    EXPECT_EQ(AsStimulation_Stim(s)->gapFree, c.gapFree) << Item(c.clicked).Name;
    EXPECT_EQ(RadioDrawnOn(kGapFree), c.gapFree) << Item(c.clicked).Name;
    EXPECT_EQ(RadioDrawnOn(kInteractiveMode), !c.gapFree) << Item(c.clicked).Name;
  }
}

// With "Use Scan Rates" a ramp's amplitude or rate gives its duration and
// its duration gives the rate; the rate row and the factor row's heading
// follow the choice.
TEST_F(PgfWindowEdits, RampsStayConsistentWhileScanRatesAreUsed) {
  TreeNode s = AddSequence("Ramp", 1, 3);
  AsChannel_Stim(Child_Stim(s, 1))->holding = -0.07;
  for (int32_t n = 1; n <= 3; ++n) Segment(s, 1, n).voltage = -0.07;
  Segment(s, 1, 2).segClass = uint8_t(SegmentClass::Ramp);
  Segment(s, 1, 2).voltage = 0.03;
  Segment(s, 1, 2).duration = 0.1;
  Open();
  EXPECT_FALSE(Item(SegRow_PgfFill(8)).Visible) << "durations are edited: no rate row";
  EXPECT_FALSE(Item(SegBase_PgfFill(2) + kSegScanRate).Visible);
  EXPECT_EQ(Text(SegRow_PgfFill(7)), "t-fact./incr. [ms]");
  ASSERT_TRUE(Play("PgfEditor ScanRate 1"));
  ASSERT_TRUE(AsStimulation_Stim(s)->useScanRates);
  EXPECT_NEAR(Segment(s, 1, 2).scanRate, 1.0, 1e-9) << "0.1 V in 0.1 s";
  EXPECT_TRUE(Item(SegRow_PgfFill(8)).Visible);
  EXPECT_TRUE(Item(SegBase_PgfFill(2) + kSegScanRate).Visible);
  EXPECT_EQ(Text(SegRow_PgfFill(7)), "Scan-fact./incr.");
  const struct { const char* line; double scanRate, duration; } edits[] = {
      {"PgfEditor Ampl2 -20", 1.0, 0.05},     // 50 mV at 1 V/s
      {"PgfEditor Dur2 25", 2.0, 0.025},      // 50 mV in 25 ms
      {"PgfEditor ScanRate2 0.5", 0.5, 0.1},  // 50 mV at 0.5 V/s
  };
  for (const auto& e : edits) {
    ASSERT_TRUE(Play(e.line)) << e.line;
    EXPECT_NEAR(Segment(s, 1, 2).scanRate, e.scanRate, 1e-9) << e.line;
    EXPECT_NEAR(Segment(s, 1, 2).duration, e.duration, 1e-9) << e.line;
  }
  ASSERT_TRUE(Play("PgfEditor ScanRate 0"));
  EXPECT_FALSE(Item(SegRow_PgfFill(8)).Visible);
  EXPECT_EQ(Text(SegRow_PgfFill(7)), "t-fact./incr. [ms]");
  ASSERT_TRUE(Play("PgfEditor Ampl2 30"));
  EXPECT_NEAR(Segment(s, 1, 2).duration, 0.1, 1e-9) << "durations are kept once rates are off";
}

// The segment columns page by five, so the last page shows the last five
// segments and the empty column after them; the heads number what they show.
TEST_F(PgfWindowEdits, SegmentColumnsPageByFive) {
  TreeNode s = AddSequence("Long", 1, 12);
  Open();
  const struct { const char* line; int32_t offset; } pages[] = {
      {"PgfEditor RightSeg 1", 5}, {"PgfEditor RightSeg 1", 7}, {"PgfEditor LeftSeg 1", 2},
      {"PgfEditor BeginSeg 1", 0}, {"PgfEditor EndSeg 1", 7}};
  for (const auto& p : pages) {
    ASSERT_TRUE(Play(p.line)) << p.line;
    EXPECT_EQ(SegScrollOffset_PgfBase, p.offset) << p.line;
    EXPECT_EQ(Text(SegBase_PgfFill(1) + kSegHead), std::to_string(p.offset + 1)) << p.line;
  }
  EXPECT_EQ(Item(SegBase_PgfFill(5) + kSegAmpl).ValueRef, &Segment(s, 1, 12).voltage) << "the last segment";
  EXPECT_TRUE(Item(SegBase_PgfFill(6) + kSegClass).Executable) << "the empty column offers its class list";
}

// Paging and typing a number keep the active channel on the rows by the
// editor's rules: a channel typed above the rows comes to stand on their
// second row (the first for channel 1), a number past the last channel pages
// to the end, and paging takes the active channel along with the rows.
TEST_F(PgfWindowEdits, ChannelRowsFollowTheEditorsRules) {
  AddSequence("Eight", 8, 1);
  Open();
  const struct { const char* line; int32_t active, offset; } steps[] = {
      {"PgfEditor SetChan 5", 5, 1},     {"PgfEditor SetChan 8", 8, 4},      {"PgfEditor SetChan 3", 3, 1},
      {"PgfEditor SetChan 2", 2, 1},     {"PgfEditor DownChan 1", 5, 4},     {"PgfEditor PageDownChan 1", 8, 5},
      {"PgfEditor PageUpChan 1", 1, 0},  {"PgfEditor SetChan 12", 8, 5},     {"PgfEditor Chan1 1", 6, 5}};
  for (const auto& st : steps) {
    ASSERT_TRUE(Play(st.line)) << st.line;
    EXPECT_EQ(ActiveChnIndex_PgfBase, st.active) << st.line;
    EXPECT_EQ(ChnScrollOffset_PgfBase, st.offset) << st.line;
    EXPECT_EQ(Own(kSetChan), st.active) << st.line;
  }
}

// The DA and AD lists show every source a channel can have; a row without a
// channel shows both lists "off".
TEST_F(PgfWindowEdits, ChannelRowListsShowTheSourcesAndOffForEmptyRows) {
  TreeNode s = AddSequence("Two", 2, 1);
  StimChannelRecord& test = *AsChannel_Stim(Child_Stim(s, 2));
  test.stimOutputKind = 1;
  test.dacChannel = 10;
  test.adcInputKind = 4;
  test.adcChannel = 21;
  // The amplifier's test DA may serve as an output, so the list offers it.
  Services_DialogUt services{};
  services.stateValue = [](StrRef key) { return key.view() == "TestDA" ? 1 : 0; };
  InstallServices_DialogUt(services);
  Open();
  const struct { int32_t row, column; const char* text; } cases[] = {
      {2, kChDA, "Test-DA"}, {2, kChAD, "Chirp_Avg"}, {3, kChDA, "off"}, {3, kChAD, "off"}, {4, kChDA, "off"},
      {4, kChAD, "off"}};
  for (const auto& c : cases) {
    const int32_t item = ChanBase_PgfFill(c.row) + c.column;
    EXPECT_EQ(Entry(item, Own(item) + 1), c.text) << Item(item).Name;
  }
  InstallServices_DialogUt(Services_DialogUt{});
}

// "off" chosen on the empty row makes a channel that neither puts out nor
// records; the check drops it again, and the active channel stays one the
// sequence has.
TEST_F(PgfWindowEdits, AChannelTheCheckDropsLeavesAnActiveChannelThatExists) {
  TreeNode s = AddSequence("One", 1, 2);
  Open();
  ASSERT_TRUE(Play("PgfEditor Chan2DA 9"));
  ASSERT_EQ(Count_Stim(s), 1);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
  EXPECT_EQ(Text(ChanBase_PgfFill(1)), "Ch-1");
}

}  // namespace
