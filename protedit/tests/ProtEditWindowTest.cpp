// The window's spine and its panes: the event list, the refusals while a
// protocol runs or the pool is read-only, the insert menus, and which items
// each pane shows for the values of its event.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogUt.h"
#include "protedit/ProtEditLists.h"
#include "protocol/ProtPayload.h"

#include <cstring>
#include <set>

namespace {

using K = ProtocolEventKind;

// Gives these tests their own suite name while reusing ProtEditor's helpers, such as Open,
// Protocol, Set, Item and Shown.
class ProtEditWindow : public ProtEditor {};

// With no events the sheet holds one row, "Undefined" ended by a carriage return, no event is
// current, and the delay and skip items stay hidden; "End" still succeeds on the empty list and
// leaves the index at 0.
TEST_F(ProtEditWindow, AnEmptyProtocolShowsUndefined) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({});
  UpdateEventList_ProtDialog();
  EXPECT_STREQ(Sheet_ProtDialog(), "Undefined\r");
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  EXPECT_EQ(MaxEvents_ProtBase, 20);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_FALSE(Shown(kDelay_ProtEdit));
  EXPECT_FALSE(Shown(kSkip_ProtEdit));
  EXPECT_TRUE(Set("End", "1"));
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
}

// Each event makes one row ended by a carriage return, and the first row begins with its 1-based
// number, "  1:  ". "Down" stops at index 0 and "Up" moves to the next higher index, so the floor
// is checked before the single step.
TEST_F(ProtEditWindow, TheListShowsTheRowsAndHighlightsTheCurrentOne) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Wait, K::Beep, K::Comment});
  UpdateEventList_ProtDialog();
  const std::string sheet = Sheet_ProtDialog();
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\r'), 3);
  EXPECT_EQ(sheet.rfind("  1:  ", 0), 0u) << sheet;
  ASSERT_TRUE(Set("Down", "1"));
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  // The frame's top is sampled at index 0 so the step to index 1 can be measured: it must move
  // down by exactly one list line spacing.
  const int32_t top0 = Item(kFrame_ProtEdit).Rect.top;
  ASSERT_TRUE(Set("Up", "1"));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  EXPECT_EQ(Item(kFrame_ProtEdit).Rect.top - top0, Item(kList_ProtEdit).LineSpacing);
}

TEST_F(ProtEditWindow, WhileAProtocolRunsOnlyFourItemsWork) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep, K::Beep});
  // Setting the flag is enough for the refusal here; no protocol is started.
  State_StimBase.protocolRunning = true;
  // Set still reports success for a refused item; the refusal shows only as the notebook line and
  // the unchanged count of two events.
  ASSERT_TRUE(Set("DelEvent", "1"));
  EXPECT_TRUE(NotebookHas("Cannot run: protocol is already executing. "));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  Settings_Setup.WriteEvents = false;
  // WriteEvents keeps working while the run flag is up: false becomes true.
  ASSERT_TRUE(Set("WriteEvents", "1"));
  EXPECT_TRUE(Settings_Setup.WriteEvents);
  // The panes stay covered while the events are not written.
  Settings_Setup.WriteEvents = false;
  UpdateEvents_ProtDialog(false);
  EXPECT_TRUE(Shown(kRunBack_ProtEdit));
}

// A read-only pool refuses the insert with a notebook message and keeps both events, yet "Up"
// still moves the current index from 0 to 1.
TEST_F(ProtEditWindow, AReadOnlyPoolRefusesEditsButNotBrowsing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep, K::Beep});
  State_StimBase.protocolReadOnly = true;
  ASSERT_TRUE(Set("InsertAfter", "42"));
  EXPECT_TRUE(NotebookHas("Cannot modify read-only protocol."));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  ASSERT_TRUE(Set("Up", "1"));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
}

// HideProc returns true; the dialog stays open and only its visibility drops.
TEST_F(ProtEditWindow, ClosingHides) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Dialog_ProtDialog.Visible);
  EXPECT_TRUE(Dialog_ProtDialog.Handlers.HideProc(0));
  EXPECT_TRUE(Dialog_ProtDialog.Open);
  EXPECT_FALSE(Dialog_ProtDialog.Visible);
}

// The menu has one entry fewer than there are selections, 53 entries for selections 0 to 53 under
// program kind 0. Selection 0, the headers and anything past the end all map to 50, the value a
// header gives, and a header inserts nothing.
TEST_F(ProtEditWindow, TheInsertMenusMapEachEntryToItsKind) {
  const std::set<uint8_t> headers{1, 15, 21, 28, 36, 40, 44, 49};
  // Expected kind for each selection 0 to 53 in menu order; the 50s fall on selection 0 and on the
  // header positions.
  const uint8_t kinds[] = {50, 50, 7,  38, 8,  12, 13, 14, 15, 16, 41, 18, 23, 31, 33, 50, 3,  1,  2,
                           29, 32, 50, 4,  24, 25, 26, 27, 49, 50, 19, 9,  10, 42, 11, 39, 37, 50, 20,
                           28, 30, 50, 5,  6,  34, 50, 17, 40, 21, 22, 50, 45, 46, 44, 43};
  ProgramKind_StimBase = 0;
  EXPECT_EQ(InsertMenu_ProtFill().size() + 1, 54u);
  for (uint8_t v = 0; v < 54; ++v) {
    EXPECT_EQ(SelectionToEvent_ProtFill(v), kinds[v]) << int(v);
    if (headers.count(v) != 0) EXPECT_EQ(SelectionToEvent_ProtFill(v), 50) << int(v);
  }
  EXPECT_EQ(SelectionToEvent_ProtFill(54), 50);
  EXPECT_EQ(SelectionToEvent_ProtFill(255), 50);
  // Program kind 3 shortens the menu to 48 entries, and selection 50, which gives 45 under kind 0,
  // now maps to 50.
  ProgramKind_StimBase = 3;
  EXPECT_EQ(InsertMenu_ProtFill().size() + 1, 49u);
  EXPECT_EQ(SelectionToEvent_ProtFill(50), 50);
}

// A usingThales hook that always answers yes.
bool ThalesChosen() { return true; }

// With the outside impedance workstation chosen the menus end with its two
// events, which insert as any other; never in the chart recorder's run kind.
TEST_F(ProtEditWindow, TheThalesEntriesFollowTheWorkstationChoice) {
  // Hooks go in before Open, so the popup built at Open already carries the two extra entries; the
  // empty install at the end keeps them out of later tests.
  Hooks_ProtDialog hooks{};
  hooks.usingThales = ThalesChosen;
  InstallHooks_ProtDialog(hooks);
  // Two entries beyond the plain menu: selections 54 and 55 give kinds 47 and 48, and the end
  // moves to 56.
  EXPECT_EQ(InsertMenu_ProtFill().size() + 1, 56u);
  EXPECT_EQ(SelectionToEvent_ProtFill(54), 47);
  EXPECT_EQ(SelectionToEvent_ProtFill(55), 48);
  EXPECT_EQ(SelectionToEvent_ProtFill(56), 50);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Item(kInsertAfter_ProtEdit).EntryCount, 56);
  Protocol({K::Beep});
  // Selection 55, the second workstation entry, inserts an event of kind 48 after the beep.
  ASSERT_TRUE(Set("InsertAfter", "55"));
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->kind, 48);
  ProgramKind_StimBase = 3;
  EXPECT_EQ(InsertMenu_ProtFill().size() + 1, 49u);
  InstallHooks_ProtDialog({});
}

// Selection 14 maps to kind 33: the new event goes after the beep at index 1 and becomes current,
// the menu's own value returns to 0, and its pane opens titled "Wait".
TEST_F(ProtEditWindow, InsertingFromTheMenuShowsTheNewEventAndResetsTheMenu) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Beep});
  ASSERT_TRUE(Set("InsertAfter", "14"));
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->kind, 33);
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  EXPECT_EQ(Item(kInsertAfter_ProtEdit).OwnValue[0], 0);
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Wait");
  EXPECT_TRUE(Shown(kWaitType_ProtEdit));
  // A header inserts nothing.
  ASSERT_TRUE(Set("InsertAfter", "15"));
  // Selection 15 is a header, so the count stays at the two events from before.
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 2);
}

// One row of the pane table: a trace label, the event kind, a function setting payload fields of
// the new event, the items that must be shown and enabled, and the items that must not be shown.
struct PaneCase {
  const char* what;
  ProtocolEventKind kind;
  void (*prepare)(ProtocolEventRecord& e);
  std::vector<int32_t> shown;
  std::vector<int32_t> hidden;
};

// Each case builds a fresh one-event protocol, so nothing set by the previous case carries over,
// then sets its payload, refreshes and checks both lists.
TEST_F(ProtEditWindow, EachPaneShowsWhatItsValuesAskFor) {
  const PaneCase cases[] = {
      {"Value = equation", K::Value, [](ProtocolEventRecord& e) { As_ProtPayload<ValuePayload>(e).ValMode = 27; },
       {kValItemID1_ProtEdit, kValEdit_ProtEdit}, {kValue_ProtEdit, kValParam_ProtEdit}},
      {"Value modulo", K::Value, [](ProtocolEventRecord& e) { As_ProtPayload<ValuePayload>(e).ValMode = 5; },
       {kValue_ProtEdit}, {kValItemID1_ProtEdit, kValEdit_ProtEdit, kValItemID2_ProtEdit}},
      {"SetDAC keep", K::SetDAC, [](ProtocolEventRecord& e) { As_ProtPayload<SetDacPayload>(e).DacMode = 4; },
       {kDACChannel_ProtEdit},
       {kDACVolt_ProtEdit, kDACItemID_ProtEdit, kDacParam_ProtEdit, kDacValue_ProtEdit, kDacAnalysis_ProtEdit}},
      {"SetDAC modulo", K::SetDAC, [](ProtocolEventRecord& e) { As_ProtPayload<SetDacPayload>(e).DacMode = 3; },
       {kDACVolt_ProtEdit}, {kDACItemID_ProtEdit}},
      {"IF break alert", K::If,
       [](ProtocolEventRecord& e) { As_ProtPayload<ConditionPayload>(e).IfLeftSource = 12; },
       {kIfBreak_ProtEdit, kIfBtnBreak_ProtEdit, kIfBtnContinue_ProtEdit},
       {kIfOp_ProtEdit, kIfRSource_ProtEdit, kIfValue_ProtEdit, kIfLChannel_ProtEdit}},
      {"IF ADC = number", K::If,
       [](ProtocolEventRecord& e) {
         auto& c = As_ProtPayload<ConditionPayload>(e);
         c.IfLeftSource = 0, c.IfOperator = 4, c.IfRightSource = 5;
       },
       {kIfRSource_ProtEdit, kIfValue_ProtEdit, kIfTolerance_ProtEdit, kIfToleranceH_ProtEdit},
       {kIfRChannel_ProtEdit}},
      {"IF ADC = digital in", K::If,
       [](ProtocolEventRecord& e) {
         auto& c = As_ProtPayload<ConditionPayload>(e);
         c.IfLeftSource = 0, c.IfOperator = 4, c.IfRightSource = 1;
       },
       {kIfRChannel_ProtEdit}, {kIfTolerance_ProtEdit, kIfValue_ProtEdit}},
      {"IF key", K::If, [](ProtocolEventRecord& e) { As_ProtPayload<ConditionPayload>(e).IfLeftSource = 5; },
       {kIfKey_ProtEdit, kIfKeyH_ProtEdit}, {kIfOp_ProtEdit, kIfLChannel_ProtEdit}},
      {"REPEAT of an owner", K::Repeat,
       [](ProtocolEventRecord& e) { std::strcpy(As_ProtPayload<RepeatPayload>(e).RepOwner, "Series-1"); },
       {}, {kRepeatN_ProtEdit, kRepeatMode_ProtEdit, kRepeatDur_ProtEdit}},
      {"REPEAT each sweep", K::Repeat,
       [](ProtocolEventRecord& e) {
         // The owner is cleared, so this case differs from the owner case above in the owner and
         // in the mode.
         std::memset(As_ProtPayload<RepeatPayload>(e).RepOwner, 0, 32);
         As_ProtPayload<RepeatPayload>(e).RepMode = 2;
       },
       {kRepeatDur_ProtEdit, kRepeatDel_ProtEdit}, {kRepeatN_ProtEdit, kRepeatMode_ProtEdit}},
      {"Wait relative", K::Wait, [](ProtocolEventRecord& e) { As_ProtPayload<WaitPayload>(e).WaitMode = 1; },
       {kWaitDur_ProtEdit, kWaitType_ProtEdit}, {kWaitKey_ProtEdit, kWaitText_ProtEdit, kDelay_ProtEdit}},
      {"Wait key", K::Wait, [](ProtocolEventRecord& e) { As_ProtPayload<WaitPayload>(e).WaitMode = 3; },
       {kWaitKey_ProtEdit, kWaitAny_ProtEdit}, {kWaitDur_ProtEdit}},
      {"Wait any key", K::Wait,
       [](ProtocolEventRecord& e) {
         As_ProtPayload<WaitPayload>(e).WaitMode = 3;
         As_ProtPayload<WaitPayload>(e).WaitAnyKey = 1;
       },
       {kWaitAny_ProtEdit}, {kWaitKey_ProtEdit, kWaitDur_ProtEdit}},
      {"Wait comment alert", K::Wait, [](ProtocolEventRecord& e) { As_ProtPayload<WaitPayload>(e).WaitMode = 4; },
       {kWaitText_ProtEdit, kWaitTextH_ProtEdit}, {kWaitDur_ProtEdit}},
      {"comment with a delay", K::Comment, [](ProtocolEventRecord& e) { e.delay = 0.5; },
       {kNote_ProtEdit, kDelay_ProtEdit}, {kSkip_ProtEdit}},
      {"TraceBuffer equation", K::TraceBuffer,
       [](ProtocolEventRecord& e) { As_ProtPayload<TraceBufferPayload>(e).TBufScaleMode = 2; },
       {kTBufEquation_ProtEdit, kTBufEdit_ProtEdit}, {311, 312}},
      {"TraceBuffer scale", K::TraceBuffer,
       [](ProtocolEventRecord& e) { As_ProtPayload<TraceBufferPayload>(e).TBufScaleMode = 1; },
       {311, 312, kTBufOffsetH_ProtEdit}, {kTBufEquation_ProtEdit}},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const PaneCase& c : cases) {
    SCOPED_TRACE(c.what);
    Protocol({c.kind});
    // The payload is set after Protocol has made the event current and before the refresh that
    // shows it in the pane.
    c.prepare(*Current());
    UpdateEvents_ProtDialog(false);
    for (int32_t item : c.shown) EXPECT_TRUE(Shown(item) && Item(item).Enabled) << Item(item).Name;
    for (int32_t item : c.hidden) EXPECT_FALSE(Shown(item)) << Item(item).Name;
  }
}

// Panes that follow the configuration: the lock-in pane needs the lock-in
// extension, the solution numbers show their amplifier only with "ShowSol"
// 2, the photometry pane's title tells whether a light source is set up.
TEST_F(ProtEditWindow, PanesFollowTheConfiguration) {
  Settings_Setup.LockInOn = false;
  Settings_Setup.ShowSol = 1;
  Settings_Setup.PhotoKind = 0;
  Settings_Setup.ImagingKind = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::LockIn, K::Solutions, K::Photometry});
  EXPECT_FALSE(Shown(130));
  EXPECT_FALSE(Shown(136));
  ASSERT_TRUE(Set("Up", "1"));
  EXPECT_TRUE(Shown(151));
  EXPECT_FALSE(Shown(150));
  ASSERT_TRUE(Set("Up", "1"));
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Photometry (disabled)");
  EXPECT_FALSE(Shown(94));
  Settings_Setup.LockInOn = true;
  Settings_Setup.ShowSol = 2;
  Settings_Setup.PhotoKind = 1;
  UpdateEvents_ProtDialog(false);
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Photometry");
  EXPECT_TRUE(Shown(94));
  ASSERT_TRUE(Set("Down", "1"));
  EXPECT_TRUE(Shown(150));
  ASSERT_TRUE(Set("Down", "1"));
  EXPECT_TRUE(Shown(130) && Shown(136));
}

// A Series event without a sequence name warns after an edit and keeps it.
TEST_F(ProtEditWindow, ASeriesWithoutItsSequenceWarns) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Series});
  std::memset(As_ProtPayload<SequencePayload>(*Current()).SeqName, 0, 32);
  UpdateEvents_ProtDialog(false);
  // Editing the averages warns and still stores 4.
  ASSERT_TRUE(Set("PGFAvg", "4"));
  EXPECT_TRUE(NotebookHas(" ## Warning: empty Sequence name ! ## "));
  EXPECT_EQ(As_ProtPayload<SequencePayload>(*Current()).SeqAverages, 4);
  // A name with blanks around it: the next edit warns that the sequence is not found and stores
  // the name without the blanks, "Nowhere".
  std::strcpy(As_ProtPayload<SequencePayload>(*Current()).SeqName, "  Nowhere ");
  ASSERT_TRUE(Set("PGFAvg", "5"));
  EXPECT_TRUE(NotebookHas(" ## Warning: Sequence not found ! ## "));
  EXPECT_STREQ(As_ProtPayload<SequencePayload>(*Current()).SeqName, "Nowhere");
}

bool FocusAxis() { return true; }
// Scan-mode hook: appends Scan-1 to Scan-15 to the given list item.
void FifteenScanModes(DialogRecord& d, int32_t item) {
  for (int32_t n = 1; n <= 15; ++n) AddListItem_ModDialogUt(d, item, StrRef("Scan-" + std::to_string(n)));
}

// The microscope's focus row moves the rows below it down; a fast scan
// sets "Go Back" when chosen and keeps the switch from the user.
TEST_F(ProtEditWindow, TheMicroscopePaneFollowsItsHardware) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(Defined(319));
  EXPECT_EQ(Item(315).Rect.bottom, 166 + 119);
  EXPECT_EQ(Item(327).EntryCount, 1) << "no scan modes without the microscope's control";
  // The hooks take effect when the dialog is built, so it is shut down and its modules set up
  // again before the hooks go in and it is opened anew.
  Shutdown_ProtDialog();
  InitModules_ProtDialog();
  InstallHooks_ProtDialog({nullptr, FocusAxis, FifteenScanModes, nullptr, nullptr, nullptr, nullptr});
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Defined(319));
  // The focus row pushes the bottom of item 315 down by 16, from 166 + 119 to 166 + 135.
  EXPECT_EQ(Item(315).Rect.bottom, 166 + 135);
  Protocol({K::Murovelde});
  ASSERT_TRUE(Set("Xpos", "5"));
  // An X entry of 5 is stored times 1e-6, as 5e-6.
  EXPECT_DOUBLE_EQ(As_ProtPayload<MuroveldePayload>(*Current()).SecmX, 5e-6);
  // Scan entry 12 sets SecmGoBack to 1 and leaves item 315 shown but disabled; entry 3 enables it
  // again.
  ASSERT_TRUE(Set("Scan", "12"));
  EXPECT_EQ(As_ProtPayload<MuroveldePayload>(*Current()).SecmGoBack, 1);
  EXPECT_TRUE(Shown(315));
  EXPECT_FALSE(Item(315).Enabled);
  ASSERT_TRUE(Set("Scan", "3"));
  EXPECT_TRUE(Item(315).Enabled);
  InstallHooks_ProtDialog({});
}

TEST_F(ProtEditWindow, ARepeatOfAnOwnerNamesItInTheTitle) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Repeat});
  std::strcpy(As_ProtPayload<RepeatPayload>(*Current()).RepOwner, "Series-1");
  UpdateEvents_ProtDialog(false);
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "REPEAT of event Series-1");
}

// Shown traces first, then the four buffers stored as 32 to 35.
TEST_F(ProtEditWindow, TheTraceSourceListStoresBuffersFrom32) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::TraceBuffer});
  const struct {
    int32_t entry, stored;
  } cases[] = {{0, 0}, {7, 7}, {9, 32}, {12, 35}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Set("TBufSource", std::to_string(c.entry)));
    EXPECT_EQ(As_ProtPayload<TraceBufferPayload>(*Current()).TBufSource, c.stored) << c.entry;
    UpdateEvents_ProtDialog(false);
    // After a refresh the item's SecondProc is called directly, and the list value must come back
    // to the entry chosen, so a stored 32 or 35 reads back as 9 or 12.
    Dialog_ProtDialog.Items[kTBufSource_ProtEdit]->SecondProc();
    EXPECT_EQ(Item(kTBufSource_ProtEdit).OwnValue[0], c.entry);
  }
}

// With more traces than the grid holds, the one filter field shows the
// entry of the trace or buffer chosen in the list: the buffers follow the
// 32 trace entries.
TEST_F(ProtEditWindow, TheFilterListChoosesTheEntryTheFieldEdits) {
  // Twenty shown traces fill list entries 0 to 19; entry 21 reaches filter entry 32 and entry 24
  // reaches 35, the list entry plus 11.
  Settings_Setup.ShownTraces = 20;
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::DigFilter});
  const struct {
    int32_t listEntry, filterEntry;
  } cases[] = {{0, 0}, {19, 19}, {21, 32}, {24, 35}};
  // The value doubles per case, 0.25, 0.5, 1 and 2, so a value landing in the wrong entry shows
  // up.
  float value = 0.25f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listEntry);
    ASSERT_TRUE(Set("FilterSelect", std::to_string(c.listEntry)));
    ASSERT_TRUE(Set("FilterSet", "1"));
    ASSERT_TRUE(Set("Filter", std::to_string(value)));
    const DigFilterPayload& f = As_ProtPayload<DigFilterPayload>(*Current());
    EXPECT_EQ(f.FilterSet[c.filterEntry], 1);
    EXPECT_FLOAT_EQ(f.FilterValue[c.filterEntry], value);
    value *= 2;
  }
  const DigFilterPayload& f = As_ProtPayload<DigFilterPayload>(*Current());
  // Entry 1, next to entry 0, and entry 20, the first past the shown traces, stay 0.
  EXPECT_EQ(f.FilterSet[1], 0) << "no other entry was set";
  EXPECT_EQ(f.FilterSet[20], 0);
}

// Every pane item lies in the range of its pane: the active pane shows
// them, another pane's items stay away.
TEST_F(ProtEditWindow, PanesAreTheAllottedRanges) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t item = 49; item <= 445; ++item) {
    if (!Defined(item)) continue;
    const int32_t pane = PaneOf_ProtEdit(item);
    // Pane 0 is accepted only for 157 to 159, 170, 215 to 254, 333 to 336 and from 430 on; every
    // other defined item must carry the pane PaneOf_ProtEdit gives it.
    if (pane == 0) {
      EXPECT_TRUE((item >= 157 && item <= 159) || item == 170 || (item >= 215 && item <= 254) ||
                  (item >= 333 && item <= 336) || item >= 430)
          << item;
      continue;
    }
    EXPECT_EQ(Item(item).Pane, pane) << item;
  }
}

}  // namespace

namespace valuelist {

// The Set Value target list: the ten user parameters by their names, "-",
// the user values shown; a user parameter renamed in the configuration is
// renamed in the list by the refresh, the rest left as built.
TEST_F(ProtEditor, TheSetValueTargetsFollowTheUserParameterNames) {
  // Two shown values make 13 entries: the ten user parameters, the "-" and two values, counted
  // from 1, so entry 11 is the "-".
  Settings_Setup.ShownListValues = 2;
  std::strcpy(Settings_Setup.UserParam[0].name, "Temp");
  std::strcpy(Settings_Setup.ValueName[1], "Second");
  ASSERT_NO_FATAL_FAILURE(Open());
  DialogRecord& d = Dialog_ProtDialog;
  ASSERT_EQ(Item(kValIndex_ProtEdit).EntryCount, 13);
  EXPECT_EQ(ListEntry_DialogTest(d, kValIndex_ProtEdit, 1), "Temp");
  EXPECT_EQ(ListEntry_DialogTest(d, kValIndex_ProtEdit, 11), "-");
  EXPECT_EQ(ListEntry_DialogTest(d, kValIndex_ProtEdit, 13), "Second");
  std::strcpy(Settings_Setup.UserParam[0].name, "Bath");
  std::strcpy(Settings_Setup.ValueName[1], "Renamed");
  // After both renames the refresh takes "Bath" for entry 1 but leaves entry 13 as "Second".
  UpdateValueList_ProtFill();
  EXPECT_EQ(ListEntry_DialogTest(d, kValIndex_ProtEdit, 1), "Bath");
  EXPECT_EQ(ListEntry_DialogTest(d, kValIndex_ProtEdit, 13), "Second");
}

}  // namespace valuelist
