// The method panes in the editor and, read only, in a window of its own
// numbering and origin: the same items at the same offsets, the editable
// kinds turned into framed displays; the optional rows of the impedance
// pane; the values the panes show without storing them.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogUt.h"
#include "protedit/ProtEditMethods.h"
#include "protocol/ProtPayload.h"

#include <cstring>

namespace {

using K = ProtocolEventKind;

// Record and item slots of the read-only method window, which the fill callback numbers from 10
// with its origin at left 4, bottom 140. Editor item n then sits at slot n - 337 + 10.
DialogRecord methodWindow;
DialogItemPtr methodItems[120];
// The arguments are the read-only flag, the first item number 10 and the origin 4, 140. The tests
// below rely on those three numbers.
void FillMethodWindow() { FillMethodTextFields_ProtFill(methodWindow, true, 10, 4, 140); }
// Builds the method lists on the same numbering from 10, so list entries can be read at the same
// shifted slots.
void MethodLists() { CreateMethodLists_ProtFill(methodWindow, 10); }

class ProtEditMethods : public ProtEditor {
 protected:
  // Clears the record, then initializes the window with the fill and list callbacks above. It uses
  // ASSERT inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test on
  // failure.
  void OpenMethodWindow() {
    ClearRecord_ModDialogUt(methodWindow);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(methodWindow, methodItems, false, false, "Acquisition Method", "Method",
                                             Settings_Setup.DialogFontSize, Settings_Setup.DialogFontSize, 119, 50,
                                             400, 320, 330, 1));
    ASSERT_TRUE(Initialize_ModDialog(methodWindow, 0, FillMethodWindow, MethodLists, false, true, false, false,
                                     false, "Method"));
  }
  // Reads list entry n of the item into a zeroed 256-byte buffer. An entry that is not filled
  // comes back empty.
  static std::string Entry(DialogRecord& d, int32_t item, int32_t n) {
    char text[256] = {};
    GetListText_ModDialogUt(d, item, n, StrVar(text));
    return text;
  }
  // The current event's payload seen as the given method type. A current event must exist, since
  // it is dereferenced without a check.
  template <typename Payload>
  static Payload& Method() {
    return As_ProtPayload<Payload>(*Current());
  }
};

// Hooks that always answer yes and always report two ranges, used to switch the impedance pane's
// optional rows on.
bool DebugPaneOn() { return true; }
int32_t TwoRanges() { return 2; }
int32_t refusedItem = 0;
// Refuses a value only for the item held in refusedItem and accepts every other item.
bool RefuseOne(ProtocolEventRecord&, int32_t item) { return item != refusedItem; }

// Hooks are positional: only the fourth slot (debug pane) and fifth slot (ranges) are set, each
// when its flag asks for it.
Hooks_ProtDialog Amplifier(bool debugPane, bool ranges) {
  return {nullptr, nullptr, nullptr, debugPane ? DebugPaneOn : nullptr, ranges ? TwoRanges : nullptr, nullptr, nullptr};
}

// Item 380 stands at the pane origin 309, 166 plus 106, 20. Item 394 already has its two entries
// before any protocol exists. After CV is chosen, the pane's edits reach the payload.
TEST_F(ProtEditMethods, TheCvPaneEditsItsEvent) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect16& start = Item(380).Rect;
  EXPECT_EQ(start.left, 309 + 106);
  EXPECT_EQ(start.bottom, 166 + 20);
  EXPECT_EQ(Item(394).EntryCount, 2);
  Protocol({K::CV});
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Cyclic Voltammetry");
  for (int32_t item : {380, 391, 394, 397}) EXPECT_TRUE(Shown(item)) << Item(item).Name;
  ASSERT_TRUE(Set("CVRevPot1", "0.5"));
  ASSERT_TRUE(Set("CVCycles", "3"));
  ASSERT_TRUE(Set("CVBaseline", "1"));
  const CvPayload& cv = As_ProtPayload<CvPayload>(*Current());
  EXPECT_DOUBLE_EQ(cv.CvRev1, 0.5);
  EXPECT_EQ(cv.CvCycles, 3);
  EXPECT_EQ(cv.CvBaseline, 1);
}

// With run kind 3 the editor defines none of the method items 337 to 445.
TEST_F(ProtEditMethods, TheChartRunKindHasNoMethodPanes) {
  ProgramKind_StimBase = 3;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t item = 337; item <= 445; ++item) EXPECT_FALSE(Defined(item)) << item;
}

// Each editor item is looked up at slot n - 337 + 10 and must stand at the same offsets from
// origin 4, 140. For example, 380 is slot 53 at left 110, bottom 160. Editable kinds become framed
// displays, while the check box stays a check box.
TEST_F(ProtEditMethods, TheReadOnlyWindowShowsTheSameItemsAsDisplays) {
  ASSERT_NO_FATAL_FAILURE(OpenMethodWindow());
  const struct {
    int32_t editorItem;
    ItemKind kind;
    int32_t dx, dy;
  } cases[] = {{380, ItemKind::FramedNumber, 106, 20},
               {394, ItemKind::FramedList, 6, 164},
               {398, ItemKind::CheckBox, 6, 38},
               {397, ItemKind::FramedText, 176, 164},
               {344, ItemKind::FramedNumber, 94, 20},
               {430, ItemKind::FramedList, 6, 20},
               {438, ItemKind::FramedNumber, 126, 92}};
  for (const auto& c : cases) {
    const DialogItem& it = *methodWindow.Items[c.editorItem - 337 + 10];
    EXPECT_EQ(it.Kind, c.kind) << c.editorItem;
    EXPECT_EQ(it.Rect.left, 4 + c.dx) << c.editorItem;
    EXPECT_EQ(it.Rect.bottom, 140 + c.dy) << c.editorItem;
  }
  // The check box keeps its default run kind label.
  EXPECT_STREQ(methodWindow.Items[398 - 337 + 10]->Text, "Use V-membrane");
  // Slot 17 is editor item 344, whose left is 4 + 94 = 98 and bottom 160. Right 146 and top 146
  // give a field 48 wide and 14 high, with justify 1.
  const DialogItem& start = *methodWindow.Items[17];
  EXPECT_EQ(start.Rect.right, 146);
  EXPECT_EQ(start.Rect.top, 146);
  EXPECT_EQ(start.Justify, 1);
  EXPECT_EQ(Entry(methodWindow, 430 - 337 + 10, 2), "Run EIS Measurement");
  // Only this window is shut down here. The editor window is left to the fixture's teardown.
  Shutdown_ModDialog(methodWindow);
}

// The impedance pane closes up over the rows its set-up leaves out; the
// pane after it starts at its origin whatever was left out.
TEST_F(ProtEditMethods, TheImpedanceRowsFollowTheSetUp) {
  // Bottoms are measured from the pane top at 166. autoRanging 0 means item 419 is not defined at
  // all.
  const struct {
    const char* what;
    bool debugPane, ranges;
    uint8_t amplifier;
    int32_t autoRanging, total;  // bottoms from the origin; 0 for none
    bool theoStim, calibration, calibTable;
  } cases[] = {
      {"YMP5/16", false, false, 0, 132, 154, false, false, false},
      {"other amplifier", false, true, 4, 0, 136, false, false, false},
      {"YMP5/16 with its service pane", true, false, 0, 150, 172, true, false, false},
      {"service pane and current ranges", true, true, 0, 150, 172, true, true, true},
  };
  // Hooks and amplifier kind are read only when the editor is built, so each case shuts it down
  // and reinitializes it before opening.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHooks_ProtDialog(Amplifier(c.debugPane, c.ranges));
    State_StimBase.amplifierKind = c.amplifier;
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Defined(419), c.autoRanging != 0);
    if (c.autoRanging != 0) {
      // For example, 132 puts item 419's bottom at 298, and the service pane pushes it down 18, to
      // 150.
      EXPECT_EQ(Item(419).Rect.bottom, 166 + c.autoRanging);
    }
    // The total row closes up when rows are left out: 154 with auto ranging, 136 without it, 18
    // lower at 172 with the service pane.
    EXPECT_EQ(Item(422).Rect.bottom, 166 + c.total);
    EXPECT_EQ(Defined(417), c.theoStim);
    EXPECT_EQ(Defined(418), c.debugPane);
    EXPECT_EQ(Defined(396), c.debugPane);
    EXPECT_EQ(Defined(420), c.calibration);
    EXPECT_EQ(Defined(421), c.calibTable);
    // Item 430 of the next pane stays at 20 below the origin in every case.
    EXPECT_EQ(Item(430).Rect.bottom, 166 + 20);
  }
  // Restored so later tests start from the default amplifier kind.
  State_StimBase.amplifierKind = 0;
}

// The debug pane hook is on so that item 417 and its list exist. Run kind 2 labels say E where run
// kind 0 says V.
TEST_F(ProtEditMethods, TheRunKindNamesThePotential) {
  InstallHooks_ProtDialog(Amplifier(true, false));
  for (uint8_t run : {0, 2}) {
    SCOPED_TRACE(int(run));
    ProgramKind_StimBase = run;
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
    ASSERT_NO_FATAL_FAILURE(Open());
    const bool e = run == 2;
    EXPECT_STREQ(Item(361).Text, e ? "Rel. to E-init" : "Rel. to V-membr");
    EXPECT_STREQ(Item(355).Text, e ? "E-mon" : "V-mon");
    EXPECT_STREQ(Item(360).Text, e ? "E-mean" : "V-mean");
    EXPECT_STREQ(Item(398).Text, e ? "Use E-init" : "Use V-membrane");
    EXPECT_EQ(Entry(Dialog_ProtDialog, 417, 1), e ? "Use E-mon Trace" : "Use V-mon Trace");
  }
  // The seven entries are checked after the loop, in the last configuration opened.
  EXPECT_EQ(Item(413).EntryCount, 7);
  EXPECT_EQ(Entry(Dialog_ProtDialog, 413, 4), "Max. 10");
  EXPECT_EQ(Entry(Dialog_ProtDialog, 413, 7), "Max. 100");
  EXPECT_FALSE(Defined(356));
}

TEST_F(ProtEditMethods, TheNumericFieldsHaveTheirUnitsAndLimits) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    int32_t item;
    const char* unit;
    uint8_t format;
    double min, max, factor;
    uint8_t zero;
  } cases[] = {
      {344, " V", 1, -10.24, 10.24, 1, 0},        {349, " s", 3, 0.001, 3600, 1, 0},
      {350, " Hz", 3, 0.001, 3.402823466385288e38, 1, 2},
      {352, " %", 0, 0, 0.9800000000000001, 100, 0}, {353, " %", 0, 0.02, 1, 100, 0},
      {391, "", 0, 1, 32000, 1, 0},               {414, " V", 1, 0.001, 0.2, 1, 0},
      {434, "", 3, 0.00001, 8000000, 1, 0},       {438, " mV", 1, 0, 1, 1000, 0},
      {440, "", 0, 1, 124, 1, 0},                 {444, "", 0, 1, 999, 1, 0},
  };
  // Limits and factors are compared with exact equality, so each must match bit for bit. Item
  // 352's max is 0.9800000000000001, not 0.98.
  for (const auto& c : cases) {
    SCOPED_TRACE(Item(c.item).Name);
    EXPECT_STREQ(Item(c.item).Unit, c.unit);
    EXPECT_EQ(Item(c.item).NumberFormat, c.format);
    EXPECT_EQ(Item(c.item).Min, c.min);
    EXPECT_EQ(Item(c.item).Max, c.max);
    EXPECT_EQ(Item(c.item).Factor, c.factor);
    EXPECT_EQ(Item(c.item).ZeroText, c.zero);
  }
  // Confirms that the literal above really differs from 0.98 and is not folded into it.
  EXPECT_GT(0.9800000000000001, 0.98);
  // Item 440 stores a 32-bit integer rather than a double.
  EXPECT_EQ(Item(440).ValueType, ItemValueType::Int32);
}

// The peak analysis decides the cursor rows; frequency and potential step
// are the period and the rate seen another way.
TEST_F(ProtEditMethods, TheSquareWavePaneShowsAndConverts) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::SqrVoltamm});
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Square Wave Voltammetry");
  const struct {
    uint8_t peaks;
    bool first, second;
  } rows[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}};
  // Peak mode 0 or 1 shows neither cursor group, 2 shows 340 to 342, and 3 adds 337 to 339. Items
  // 343 and 365 show in every mode.
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.peaks));
    ASSERT_TRUE(Set("SqAnalysisKind", std::to_string(r.peaks)));
    EXPECT_EQ(Method<SqrVoltammPayload>().SqPeakMode, r.peaks);
    EXPECT_EQ(Shown(340) && Shown(341) && Shown(342), r.first);
    EXPECT_EQ(Shown(337) && Shown(338) && Shown(339), r.second);
    EXPECT_TRUE(Shown(343) && Shown(365));
  }
  EXPECT_FALSE(Item(359).Enabled);
  EXPECT_FALSE(Item(360).Enabled);
  EXPECT_TRUE(Item(354).Enabled);
  // Tau 0.02 s gives a shown frequency of 1 / 0.02 = 50 Hz. Rate 0.1 V/s gives a shown step of 0.1
  // × 0.02 = 0.002 V. Both values live only in the item's own eight bytes, read back here as a
  // double.
  ASSERT_TRUE(Set("SqTau", "0.02"));
  ASSERT_TRUE(Set("SqScanRate", "0.1"));
  double shown = 0;
  std::memcpy(&shown, Item(350).OwnValue, 8);
  EXPECT_DOUBLE_EQ(shown, 50.0);
  std::memcpy(&shown, Item(351).OwnValue, 8);
  EXPECT_DOUBLE_EQ(shown, 0.002);
  // Typing a frequency of 25 Hz stores tau as 1 / 25 = 0.04 s.
  ASSERT_TRUE(Set("SqWaveFreq", "25"));
  EXPECT_DOUBLE_EQ(Method<SqrVoltammPayload>().SqTau, 0.04);
  // A step of 0.008 V over 0.04 s stores a rate of 0.2 V/s.
  ASSERT_TRUE(Set("SqPotIncr", "0.008"));
  EXPECT_DOUBLE_EQ(Method<SqrVoltammPayload>().SqRate, 0.2);
  // From 0.0 to 1.0 V at 0.2 V/s, twice.
  Method<SqrVoltammPayload>().SqFrom = 0.0;
  // The payload is written directly. Setting the cycles then recomputes the duration: 1.0 V at 0.2
  // V/s takes 5 s, and two passes take 10 s.
  Method<SqrVoltammPayload>().SqTo = 1.0;
  ASSERT_TRUE(Set("SqCycles", "2"));
  std::memcpy(&shown, Item(365).OwnValue, 8);
  EXPECT_DOUBLE_EQ(shown, 10.0);
}

TEST_F(ProtEditMethods, TheCyclicPaneEnablesWhatItsChoicesAllow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::CV});
  CvPayload& cv = Method<CvPayload>();
  // Comma expressions set all four fields in one statement: start 0, reversals 0.5 and -0.5, rate
  // 0.1.
  cv.CvStart = 0.0, cv.CvRev1 = 0.5, cv.CvRev2 = -0.5, cv.CvRate = 0.1;
  ASSERT_TRUE(Set("CVCycles", "1"));
  // 0.5 + 1.0 + 0.5 V at 0.1 V/s.
  EXPECT_STREQ(Item(397).Text, "00:00:20");
  // Items 384 to 386 are disabled with one cycle and enabled with three.
  for (int32_t item : {384, 385, 386}) EXPECT_FALSE(Item(item).Enabled) << item;
  ASSERT_TRUE(Set("CVCycles", "3"));
  // Three cycles take 3 × 20 s = 60 s.
  EXPECT_STREQ(Item(397).Text, "00:01:00");
  for (int32_t item : {384, 385, 386}) EXPECT_TRUE(Item(item).Enabled) << item;
  // Using E-init disables the start potential 380. Keeping disables 393 but leaves 392 enabled.
  ASSERT_TRUE(Set("CVUseEInit", "1"));
  EXPECT_FALSE(Item(380).Enabled);
  ASSERT_TRUE(Set("CVKeep", "1"));
  EXPECT_FALSE(Item(393).Enabled);
  EXPECT_TRUE(Item(392).Enabled);
}

TEST_F(ProtEditMethods, TheImpedancePaneStoresTheCountBehindTheChoice) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::EIS, K::OCP});
  // The list shows choice 3, and the payload stores the count behind it. Choice 4 stores 20 and
  // choice 3 stores 10.
  EXPECT_EQ(Item(413).OwnValue[0], 3);  // the default 10 per decade
  ASSERT_TRUE(Set("EIS_FreqPerDec", "4"));
  EXPECT_EQ(Method<EisPayload>().EisFreqPerDecade, 20);
  // Without a hook the duration is computed, not the placeholder.
  EXPECT_STRNE(Item(422).Text, "--:--:--");
  // The program lets the method count what its run measures.
  Hooks_ProtDialog h{};
  // With the hook installed, the duration text is whatever the hook returns for the payload.
  h.impedanceLength = [](const EisPayload& eis) { return std::to_string(eis.EisFreqPerDecade) + " -> counted"; };
  InstallHooks_ProtDialog(h);
  ASSERT_TRUE(Set("EIS_FreqPerDec", "3"));
  EXPECT_STREQ(Item(422).Text, "10 -> counted");
  // Hooks are cleared before moving on. Up then makes the OCP event current, and its edits go to
  // the OCP payload.
  InstallHooks_ProtDialog({});
  ASSERT_TRUE(Set("Up", "1"));
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Open Circuit Potential");
  ASSERT_TRUE(Set("OCPDuration", "30"));
  ASSERT_TRUE(Set("OCPSet", "1"));
  EXPECT_DOUBLE_EQ(Method<OcpPayload>().OcpDuration, 30.0);
  EXPECT_EQ(Method<OcpPayload>().OcpSet, 1);
}

// Running a measurement takes the parameters set before: its pane shows the
// mode only.
TEST_F(ProtEditMethods, TheThalesPaneShowsItsParametersOnlyToSetThem) {
  // In set-up mode all of items 430 to 445 show. The amplitude typed as 20 is stored as 0.02.
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::ThalesEIS});
  EXPECT_TRUE(Shown(430) && Shown(436) && Shown(445));
  ASSERT_TRUE(Set("ThEis_Ampl", "20"));
  EXPECT_DOUBLE_EQ(Method<ThalesEisPayload>().ThEisAmpl, 0.02);
  ASSERT_TRUE(Set("ThEis_Dir", "1"));
  EXPECT_EQ(Method<ThalesEisPayload>().ThEisDirDown, 1);
  // Run mode hides the parameter rows 431 to 445 and leaves only the mode item 430.
  ASSERT_TRUE(Set("ThEis_EventMode", "1"));
  EXPECT_EQ(Method<ThalesEisPayload>().ThEisRun, 1);
  EXPECT_TRUE(Shown(430));
  for (int32_t item = 431; item <= 445; ++item) EXPECT_FALSE(Shown(item)) << item;
}

// A value the method's checks refuse leaves the event as it was.
TEST_F(ProtEditMethods, TheMethodsChecksMayRefuseAValue) {
  // refusedItem is set before the hooks are installed and the editor opens. The refused Set is not
  // asserted, because its result is a refusal.
  refusedItem = 349;
  InstallHooks_ProtDialog({nullptr, nullptr, nullptr, nullptr, nullptr, RefuseOne, nullptr});
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::SqrVoltamm});
  const double tau = Method<SqrVoltammPayload>().SqTau;
  Set("SqTau", "0.5");
  EXPECT_DOUBLE_EQ(Method<SqrVoltammPayload>().SqTau, tau);
  // Other items of the same event are still stored.
  ASSERT_TRUE(Set("SqCycles", "4"));
  EXPECT_EQ(Method<SqrVoltammPayload>().SqCycles, 4);
}

}  // namespace
