/*
 * Tests of the Analysis window as the fixture builds it. They cover the item layout for one and
 * two amplifiers, the lists built from the configuration, and edits reaching the current method
 * and function records. They also cover the trace lists, the assigned pool's hidden file commands
 * and the marker dialog. Most tests open the window with Open, drive it with Play lines of the
 * form "A <item name> <value>" and check the OnlineBase globals. The entries dialog at the end is
 * driven through name-lookup helpers instead.
 */
#include "anedit/tests/OnlineWindowFixture.h"

#include "analysis/OnlineFill.h"
#include "analysis/OnlineKindItems.h"
#include "anedit/OnlineDialog.h"
#include "anedit/OnlineEntries.h"
#include "dialog/DialogUt.h"

#include <cstring>
#include <set>
#include <string>

namespace {

TEST_F(AnalysisWindow, OneAmplifierHas140ItemsInFixedNumbers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const DialogRecord& d = Dialog_OnlineWindow;
  EXPECT_EQ(DialogHeight_OnlineLayout(), 504);
  int32_t count = 0;
  std::set<std::string> names;
  // Item numbers run from 1 to ItemCount with gaps. Undefined items are skipped, so count holds
  // defined items only. The set's insert fails on any name used twice.
  for (int32_t item = 1; item <= d.ItemCount; ++item) {
    if (!Defined(item)) continue;
    ++count;
    EXPECT_TRUE(names.insert(Item(item).Name).second) << Item(item).Name;
    // The window switch list is the one item allowed a negative left edge. Every other defined
    // item must lie inside the layout width and the 504-pixel height.
    if (item == kWindowSwitch) {
      EXPECT_LT(Item(item).Rect.left, 0) << "the switch list is present but not seen";
      continue;
    }
    const Rect16 r = Item(item).Rect;
    EXPECT_GE(r.left, 0) << Item(item).Name;
    EXPECT_LE(r.right, kWidth_OnlineLayout) << Item(item).Name;
    EXPECT_GE(r.top, 0) << Item(item).Name;
    EXPECT_LE(r.bottom, 504) << Item(item).Name;
  }
  EXPECT_EQ(count, 140);
  // These numbers are holes in the numbering that stay undefined with one amplifier.
  for (int32_t empty : {43, 122, 128, 134, 139, 146}) EXPECT_FALSE(Defined(empty)) << empty;
  const struct {
    int32_t item;
    const char* name;
  } named[] = {{6, "OA1"}, {13, "OA4H"}, {45, "Ana1"}, {52, "Ana4H"}, {35, "Gr1"}, {40, "Gr3Active"}, {118, "ENr1"},
               {127, "EnX3"}, {130, "EnY0"}, {138, "EMore3"}, {29, "OnlineControl"}, {42, "GrSave"},
               {88, "AvgPoints"}, {145, "OABack"}, {1, "GraphWin1"}};
  for (const auto& n : named) EXPECT_STREQ(Item(n.item).Name, n.name);
  // The left-bound field has a fixed place; its width is checked as right minus left.
  EXPECT_EQ(Item(kLBound).Rect.left, 107);
  EXPECT_EQ(Item(kLBound).Rect.top, 269);
  EXPECT_EQ(Item(kLBound).Rect.right - Item(kLBound).Rect.left, 47);
}

class TwoAmplifiers : public AnalysisWindow {
 protected:
  // multiChannels is set in the constructor, so it is in place before the test opens the window
  // with two amplifiers.
  TwoAmplifiers() { multiChannels = 2; }
};

TEST_F(TwoAmplifiers, TheTraceRowsAndGraphPositionsGoTheRestStays) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(DialogHeight_OnlineLayout(), 460);
  // With two amplifiers these items are not built. The count below is the 140 of one amplifier
  // less these, so no other item takes their place.
  std::vector<int32_t> absent = {kYTraceH, kYTrace, kXTraceH, kXTraceAmpl, kXTraceScale, kGraphBegin,
                                 kGraphPageLeft, kGraphPageRight, kGraphEnd, GraphRow_OnlineLayout(3),
                                 GraphActive_OnlineLayout(3), kSharedX, kGraphWinBack, kGraphsLabel, kGraphWin1,
                                 kGraphWin1H, kGraphWin2, kGraphWin2H};
  int32_t count = 0;
  for (int32_t item = 1; item <= Dialog_OnlineWindow.ItemCount; ++item) count += Defined(item) ? 1 : 0;
  EXPECT_EQ(count, 140 - int32_t(absent.size()));
  for (int32_t item : absent) EXPECT_FALSE(Defined(item)) << item;
  EXPECT_EQ(Item(kLBound).Rect.top, 269);
  EXPECT_EQ(Item(kXMin).Rect.top, 407);
  EXPECT_EQ(Item(kGrSave).Rect.left, 2);
}

TEST_F(AnalysisWindow, ListsFollowTheConfiguration) {
  const struct {
    uint8_t assigned;
    int16_t shown;
    int32_t control, values;
  } cases[] = {{0, 10, 3, 11}, {1, 32, 4, 33}};
  for (const auto& c : cases) {
    UseAssignedPool_OnlineBase = c.assigned;
    Settings_Setup.ShownListValues = c.shown;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Entries(kOnlineControl), c.control);
    EXPECT_EQ(Entry(kOnlineControl, c.control), "No Analysis");
    EXPECT_EQ(Entries(kSourceVal), c.values);
    EXPECT_EQ(Entries(kTargetVal), c.values);
    EXPECT_EQ(Entries(EntryX_OnlineLayout(0)), 18);
    EXPECT_EQ(Entry(EntryX_OnlineLayout(0), 18), "Select by index...");
    EXPECT_EQ(Entries(kCursorAnker), 17);
    EXPECT_EQ(Entries(kCursorSource), 19);
    // Shutting down and reinitialising the modules lets the next case's Open build the lists again
    // from the changed configuration.
    Shutdown_OnlineWindow();
    InitModules_OnlineWindow();
  }
}

TEST_F(AnalysisWindow, ItemsShowAndEditTheCurrentRecords) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  ASSERT_NE(f, nullptr);
  f->leftBound = 0.25;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Text(MethodRow_OnlineLayout(1)), "IV");
  EXPECT_EQ(Text(MethodRow_OnlineLayout(4)), "Step");
  double shown = 0;
  // memcpy reads the item's stored double without assuming its alignment. It reads 0.25, the
  // record's fraction, even though the field displays percent.
  std::memcpy(&shown, Item(kLBound).ValueRef, sizeof shown);
  EXPECT_EQ(shown, 0.25) << "the bound is stored as a fraction and shown in percent";

  ASSERT_TRUE(Play("A RBound 80"));
  // The typed 80 is stored as the fraction 0.8, and the edit sets onlineModified.
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->rightBound, 0.8);
  EXPECT_TRUE(State_StimBase.onlineModified);
  ASSERT_TRUE(Play("A FName Peak"));
  EXPECT_STREQ(OnlineFunction_OnlineBase->name, "Peak");
  // Row 3 makes Tail current. The name item's text stays empty while its value holds the method's
  // name.
  ASSERT_TRUE(Play("A OA3 1"));
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Tail");
  EXPECT_EQ(Text(kName), "");
  EXPECT_STREQ(static_cast<const char*>(Item(kName).ValueRef), "Tail");
  // OAEnd moves the list to its end, so row 4 shows and makes current the method Spare.
  ASSERT_TRUE(Play("A OAEnd 0"));
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Spare");
  EXPECT_EQ(Text(MethodRow_OnlineLayout(4)), "Spare");
}

// The function shown selected is the one edited, also after the window was
// shown again and after the online control changed: reopening keeps the
// selection, and a switch that has to take the first function selects it.
TEST_F(AnalysisWindow, EditsGoToTheFunctionShownSelected) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Two new functions give three in the method. Each case selects row 2, runs a step that may
  // rebuild the window, then renames the function and checks the name landed on the row shown
  // selected.
  for (int32_t i = 0; i < 2; ++i) ASSERT_TRUE(Play("A NewFunction 0"));
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 3);
  struct Case {
    const char* what;
    void (*step)();
  };
  // Captureless lambdas convert to the plain function pointer in Case. An ASSERT inside one
  // returns only from the lambda, so the loop goes on after recording the failure.
  const Case cases[] = {
      {"shown again", [] { ASSERT_TRUE(ToAnalysis_OnlineWindow()); }},
      {"online control changed", [] { ASSERT_TRUE(Play("A OnlineControl 0")); }},
      {"online control back", [] { ASSERT_TRUE(Play("A OnlineControl 1")); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Play("A Ana2 1"));
    ASSERT_EQ(ActiveFunctionIndex_OnlineBase, 2) << c.what;
    c.step();
    ASSERT_TRUE(Play(std::string("A FName \"") + c.what + "\""));
    int32_t selected = 0;
    // The selected row is the one whose byte value is non-zero. Row plus scroll offset gives the
    // function index; for example, offset 0 and row 2 is function 2.
    for (int32_t r = 1; r <= 4; ++r)
      if (*static_cast<const uint8_t*>(Item(FunctionRow_OnlineLayout(r)).ValueRef) != 0) selected = r;
    ASSERT_GT(selected, 0) << c.what;
    const AnalysisFunctionRecord* shown =
        GetFunction_OnlineBase(OnlineMethod_OnlineBase, FunctionScrollOffset_OnlineBase + selected);
    ASSERT_NE(shown, nullptr) << c.what;
    EXPECT_STREQ(shown->name, c.what);
  }
  // The first case's name did not land on function 1.
  EXPECT_STRNE(GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1)->name, "shown again");
}

// A function without a name of its own shows its kind's short name in the
// name field; a typed name takes its place.
TEST_F(AnalysisWindow, AFunctionWithoutANameShowsItsShortName) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  ASSERT_NE(f, nullptr);
  // Clearing the whole buffer leaves the function with no name of its own.
  std::memset(f->name, 0, sizeof f->name);
  const std::string shortName = ShortName_OnlineFill(*f);
  ASSERT_FALSE(shortName.empty());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(static_cast<const char*>(Item(kFName).ValueRef), shortName.c_str());
  EXPECT_STREQ(f->name, "") << "showing the short name writes nothing";
  ASSERT_TRUE(Play("A FName Peak"));
  EXPECT_STREQ(f->name, "Peak");
  EXPECT_STREQ(static_cast<const char*>(Item(kFName).ValueRef), "Peak");
}

// Deleting the function an item showed, inside the item's own procedure,
// leaves no item writing into the freed record: the next edit goes to the
// function now current.
TEST_F(AnalysisWindow, ItemsFollowFunctionsMadeAndDeletedInHandlers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Play("A NewFunction 0"));
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 2);
  ASSERT_TRUE(Play("A LBound 40"));
  // second is read only before the loop deletes functions; afterwards the test reads through
  // OnlineFunction_OnlineBase.
  AnalysisFunctionRecord* second = OnlineFunction_OnlineBase;
  EXPECT_DOUBLE_EQ(second->leftBound, 0.4);
  // Each round deletes the current function and edits at once, then makes a function and edits it.
  // An item still pointing at a freed record would write into it here.
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(Play("A DelFunction 0"));
    ASSERT_TRUE(Play("A LBound 10"));
    ASSERT_TRUE(Play("A NewFunction 0"));
    ASSERT_TRUE(Play("A RBound 30"));
  }
  ASSERT_NE(OnlineFunction_OnlineBase, nullptr);
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->rightBound, 0.3);
  ASSERT_TRUE(Play("A Delete 0"));
  ASSERT_TRUE(Play("A FName After"));
  ASSERT_NE(OnlineFunction_OnlineBase, nullptr);
  EXPECT_STREQ(OnlineFunction_OnlineBase->name, "After");
}

// A function whose cursors are copied from another measures between that
// one's bounds: once a bound of the first function is set, the functions
// copying it follow, taking its relation to the trace with them.
TEST_F(AnalysisWindow, CopiedCursorsFollowTheFunctionTheyAreCopiedFrom) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord* first = OnlineFunction_OnlineBase;
  // cursorMode 1 on the first function lets the second copy its cursors. cursorSource 1 then
  // points the second at function 1.
  first->cursorMode = 1;
  ASSERT_TRUE(Play("A NewFunction 0"));
  AnalysisFunctionRecord* second = OnlineFunction_OnlineBase;
  ASSERT_NE(second, first);
  ASSERT_TRUE(CursorSourceVisible_OnlineFill(*second));
  second->cursorSource = 1;
  // A left bound unlike the first's, so following shows as a change from 0.5 to 0.2.
  second->leftBound = 0.5;

  ASSERT_TRUE(Play("A Ana1 1"));
  ASSERT_EQ(OnlineFunction_OnlineBase, first);
  ASSERT_TRUE(Play("A LBound 20"));
  ASSERT_TRUE(Play("A RBound 60"));
  EXPECT_DOUBLE_EQ(second->leftBound, 0.2);
  EXPECT_DOUBLE_EQ(second->rightBound, 0.6);
  EXPECT_EQ(second->cursorMode, 1);
  EXPECT_EQ(second->cursorSource, 1) << "it goes on copying";
}

TEST_F(AnalysisWindow, ARecordOfAReadOnlyAnalysisStaysOutsideTheAssignedMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Play's result is not asserted here. The checks are that the bound is unchanged and the
  // notebook message was written.
  State_StimBase.onlineReadOnly = true;
  const double before = OnlineFunction_OnlineBase->rightBound;
  Play("A RBound 50");
  EXPECT_EQ(OnlineFunction_OnlineBase->rightBound, before);
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  // In the assigned mode the same edit goes through, but onlineModified stays false.
  Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  State_StimBase.onlineModified = false;
  ASSERT_TRUE(Play("A RBound 50"));
  EXPECT_DOUBLE_EQ(OnlineFunction_OnlineBase->rightBound, 0.5);
  EXPECT_FALSE(State_StimBase.onlineModified);
}

// The trace lists write the trace count of the chosen row (after the data
// traces and a separator come the trace buffers, counts 33 on): the Y trace
// of a measurement, and the X trace that gives an amplitude or the X
// scaling, whose first entry means none. The lists and the label show it back.
TEST_F(AnalysisWindow, TheTraceListsChooseTheFunctionsTraces) {
  // The lists name the traces the configuration shows, as in the program.
  Settings_Setup.ShownTraces = 4;
  // The services make the setup lookup answer 4 for ShownTraces. Restore's destructor installs
  // empty services at scope end, also after a failed ASSERT.
  Services_DialogUt services{};
  services.setupValue = [](StrRef key, int32_t) { return key.view() == "ShownTraces" ? 4 : 0; };
  InstallServices_DialogUt(services);
  struct Restore {
    ~Restore() { InstallServices_DialogUt(Services_DialogUt{}); }
  } restore;
  ASSERT_NO_FATAL_FAILURE(Open());
  // Entry is one-based: entries 1 to 4 are the four traces and entry 5 the separator. Play takes a
  // zero-based value, so value 2 is trace 3 and value 5 is the first buffer, count 33.
  ASSERT_EQ(Entry(kYTrace, 5), "-");
  ASSERT_EQ(OnlineFunction_OnlineBase->yTrace, 1);
  ASSERT_TRUE(Play("A YTrace 2"));
  EXPECT_EQ(OnlineFunction_OnlineBase->yTrace, 3);
  // The label shows trace 3 as "_3", and buffer count 33 as "_B1".
  EXPECT_EQ(GenerateFunctionLabel_OnlineProcs(1, false), "Extr_3");
  ASSERT_TRUE(Play("A YTrace 5"));
  EXPECT_EQ(OnlineFunction_OnlineBase->yTrace, 33);
  EXPECT_EQ(GenerateFunctionLabel_OnlineProcs(1, false), "Extr_B1");
  EXPECT_EQ(*static_cast<const uint8_t*>(Item(kYTrace).ValueRef), 5);

  const struct {
    int32_t kind, item;
    const char* line;
    int16_t xTrace;
  } cases[] = {{66, kXTraceAmpl, "A XTraceAmpl 3", 2},  {66, kXTraceAmpl, "A XTraceAmpl 0", 0},
               {13, kXTraceScale, "A XTraceScale 2", 1}, {13, kXTraceScale, "A XTraceScale 7", 33}};
  for (const auto& c : cases) {
    // Each case refills the function with the case's kind, so the case's X list is visible. It
    // then sets trace 4 and refreshes so the list reads it.
    FillDefaultFunction_OnlineProcs(OnlineFunction_OnlineBase, c.kind);
    OnlineFunction_OnlineBase->rightOperand = 4;
    Refresh_OnlineWindow();
    ASSERT_TRUE(Item(c.item).Visible) << c.line;
    EXPECT_EQ(*static_cast<const uint8_t*>(Item(c.item).ValueRef), 5) << "trace 4 is the list's sixth entry";
    ASSERT_TRUE(Play(c.line));
    EXPECT_EQ(OnlineFunction_OnlineBase->rightOperand, c.xTrace) << c.line;
  }
}

// With the data file's own tree in use, the method area offers no command
// of the analysis pool's file: Load, Save, Merge and Delete are hidden and
// refused, and the frame tells which pool is shown.
TEST_F(AnalysisWindow, TheAssignedPoolHidesTheAnalysisPoolsFileCommands) {
  // With UseAssignedPool set, the analysis pool stays in use until OnlineControl 2, and its file
  // commands stay visible.
  UseAssignedPool_OnlineBase = 1;
  Assigned({"IV", "Data"});
  ASSERT_NO_FATAL_FAILURE(Open());
  const int32_t commands[] = {kLoad, kSave, kMerge, kDelete};
  for (int32_t item : commands) EXPECT_TRUE(Item(item).Visible) << Item(item).Name;
  EXPECT_EQ(Text(kOABack), "Analysis Methods:  Analysis Pool");

  ASSERT_TRUE(Play("A OnlineControl 2"));
  ASSERT_EQ(OnlinePool_OnlineBase, plot);
  for (int32_t item : commands) EXPECT_FALSE(Item(item).Visible) << Item(item).Name;
  EXPECT_EQ(Text(kOABack), "Analysis Methods:  Assigned Pool");
  // Delete and Load are played without asserting. The checks after them show the data file's tree,
  // the master pool and the pool in use unchanged.
  Tree pool = MasterPool_OnlineBase;
  Play("A Delete 0");
  Play("A Load 0");
  EXPECT_EQ(Entries_Tree(GetRoot_Tree(plot)), 2) << "no method of the data file was deleted";
  EXPECT_EQ(MasterPool_OnlineBase, pool);
  EXPECT_EQ(OnlinePool_OnlineBase, plot);

  ASSERT_TRUE(Play("A OnlineControl 0"));
  for (int32_t item : commands) EXPECT_TRUE(Item(item).Visible) << Item(item).Name;
  EXPECT_EQ(Text(kOABack), "Analysis Methods:  Analysis Pool");
}

}  // namespace

namespace {

// The graph entry that EMore1 opens in this test: entry 1 of the current method's active graph.
GraphEntryRecord& Entry1() { return OnlineMethod_OnlineBase->graphs[ActiveGraphIndex_OnlineBase].entries[1]; }

// The dialog's items are not recorded, so macros do not reach them: the
// test sets their values and runs their actions as a click would.
DialogItem& EntriesItem(const char* name) {
  // Linear search by name over 1 to ItemCount. An unknown name records a failure and returns item
  // 1, so callers still get a reference.
  for (int32_t item = 1; item <= Dialog_OnlineEntries.ItemCount; ++item)
    if (std::strcmp(Dialog_OnlineEntries.Items[item]->Name, name) == 0) return *Dialog_OnlineEntries.Items[item];
  ADD_FAILURE() << name;
  return *Dialog_OnlineEntries.Items[1];
}
template <typename T>
void SetEntries(const char* name, T value) {
  // Copies value's raw bytes into the item's storage, so T must match the stored type: uint8_t for
  // Type, int16_t for Size, bool for Connect.
  std::memcpy(EntriesItem(name).ValueRef, &value, sizeof value);
}
// Calls the item's action procedure directly, as a click would, with no event loop.
void Click(const char* name) { EntriesItem(name).ActionProc(); }

TEST_F(AnalysisWindow, MarkerPropertiesWriteOnDoneOnly) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Entry1().marker = uint8_t(GraphMarkerKind::Point);
  Entry1().markerSize = 2;
  ASSERT_TRUE(Play("A EMore1 0"));
  EXPECT_TRUE(Dialog_OnlineEntries.Visible);
  // Type 3 becomes Diamond once Done writes it.
  SetEntries<uint8_t>("Type", 3);
  SetEntries<int16_t>("Size", 8);
  EXPECT_EQ(Entry1().marker, uint8_t(GraphMarkerKind::Point)) << "nothing is written before Done";
  Click("Done");
  EXPECT_EQ(Entry1().marker, uint8_t(GraphMarkerKind::Diamond));
  EXPECT_EQ(Entry1().markerSize, 8);
  EXPECT_FALSE(Dialog_OnlineEntries.Visible);

  ASSERT_TRUE(Play("A EMore1 0"));
  const bool connected = Entry1().connect;
  SetEntries<uint8_t>("Type", 5);
  SetEntries<bool>("Connect", !connected);
  // Cancel closes the dialog and keeps the Diamond and connect state that Done wrote before.
  Click("Cancel");
  EXPECT_EQ(Entry1().marker, uint8_t(GraphMarkerKind::Diamond));
  EXPECT_EQ(Entry1().connect, connected);
  EXPECT_FALSE(Dialog_OnlineEntries.Visible);
}

}  // namespace
