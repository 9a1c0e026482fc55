// The Protocol Editor's own items on the headless desktop: the event list's
// rows under the mouse, the Up and Down buttons held and released, paging,
// the protocol-number field, Copy and Paste of the Edit menu and the AD
// names of an IF channel list.
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/DialogFixture.h"
#include "editor/EditMenus.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using K = ProtocolEventKind;

// Counts calls to the rebuild hook. Protocol() sets it back to zero after its own scroll, so each
// test sees only the rebuilds of the action it checks, which is usually exactly one.
int32_t rebuilds = 0;
// Holds each (step, inverted) pair the step-button hook gets. For a held button, the first entry
// is the button drawn highlighted at the press and the last is the button drawn normal again at
// the release.
std::vector<std::pair<int32_t, bool>> buttonStates;
// Tells ReadList whether the event list is shown. When it is false, MouseInEventList changes
// nothing, as the second test shows.
bool listShown = true;
// The geometry ReadList hands to the editor, set in the tests as {font size, first text row, mouse
// vertical position}.
EventListPlace_ProtProcs listPlace;

void CountRebuild() { ++rebuilds; }
void StepButton(int32_t step, bool inverted) { buttonStates.emplace_back(step, inverted); }
// Copies the test's geometry into the editor's out parameter and returns whether the list is
// shown.
bool ReadList(EventListPlace_ProtProcs& place) {
  place = listPlace;
  return listShown;
}

class ProtEditorItems : public DialogFixture {
 protected:
  // The event state is reset before the hooks are installed. The counters are cleared after, so
  // nothing done during setup is counted. ScrollRate is saved because the step-button tests change
  // it. AbortAction is cleared because one case sets it.
  void SetUp() override {
    DialogFixture::SetUp();
    pool = std::make_unique<TestPool_Prot>();
    InitEvents_ProtProcs();
    Hooks_ProtItems items{};
    items.rebuild = CountRebuild;
    items.stepButton = StepButton;
    items.readEventList = ReadList;
    InstallHooks_ProtItems(items);
    rebuilds = 0;
    buttonStates.clear();
    listShown = true;
    listPlace = EventListPlace_ProtProcs{};
    savedRate_ = Settings_Setup.ScrollRate;
    AbortAction_ModDialog = false;
  }
  // Installs an empty hook record so no later test reaches these functions. Events are reset
  // before the pool that holds the protocols is dropped.
  void TearDown() override {
    Settings_Setup.ScrollRate = savedRate_;
    ActiveSelectionMode_ModDialogTools = kSelectionNone;
    InstallHooks_ProtItems({});
    InitEvents_ProtProcs();
    pool.reset();
    DialogFixture::TearDown();
  }
  // A current protocol of `events` comment events; event `current` current.
  TreeNode Protocol(int32_t events, int32_t current = 0) {
    // Naming by the protocol count plus one gives each new protocol its own name: P1, then P2, and
    // so on.
    TreeNode p = pool->AddProtocol("P" + std::to_string(ProtocolCount_ProtProcs() + 1));
    for (int32_t n = 0; n < events; ++n) pool->AddEvent(p, K::Comment);
    SwitchProtocol_ProtProcs(p);
    DoScroll_ProtProcs(current);
    rebuilds = 0;
    return p;
  }
  // Null while no event is current; otherwise the record behind Event_ProtBase.
  ProtocolEventRecord* Current() const { return Event_ProtBase ? AsEvent_ProtTree(Event_ProtBase) : nullptr; }

  std::unique_ptr<TestPool_Prot> pool;
  double savedRate_ = 0.1;
};

struct RowCase {
  const char* what;
  int32_t events;
  int32_t first;
  double mouseV;
  int32_t expected;
};

// Rows of 12 pixels whose first text row is 20: row i spans 12 + 12 i to
// 23 + 12 i. A position above the first row chooses the first shown event,
// one below the last row (or the last event) the protocol's last event.
TEST_F(ProtEditorItems, TheMouseChoosesTheRowUnderIt) {
  // Worked example with 12-pixel rows: row 1 spans 12 to 23, and 23.6 rounds to 24, which falls in
  // row 2, so the event is 10 + 1 = 11. Row 5 spans 60 to 71. A position of 72 is past the five
  // shown rows, so the result is the last event, 29. In the short protocol, 60 would be row 5, but
  // only three events exist, so the result is event 2.
  const RowCase cases[] = {
      {"above the first row", 30, 10, 5.0, 10},
      {"top of the first row", 30, 10, 12.0, 10},
      {"bottom of the first row", 30, 10, 23.0, 10},
      {"rounded down onto the first row", 30, 10, 23.4, 10},
      {"rounded up onto the second row", 30, 10, 23.6, 11},
      {"fifth row", 30, 10, 71.0, 14},
      {"below the rows", 30, 10, 72.0, 29},
      {"below the events of a short protocol", 3, 0, 60.0, 2},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    InitEvents_ProtProcs();
    Protocol(c.events, c.first);
    // The first shown event and the row count are set after Protocol(), so the scroll done there
    // cannot change them.
    FirstEvent_ProtBase = c.first;
    EventsInList_ProtBase = 5;
    listPlace = {12.0, 20, c.mouseV};
    MouseInEventList_ProtProcs();
    EXPECT_EQ(CurrentEvent_ProtBase, c.expected);
    // Tree entries count from 1 while CurrentEvent counts from 0, hence the + 1.
    EXPECT_EQ(Event_ProtBase, Get_Tree(Protocol_ProtBase, c.expected + 1));
    EXPECT_EQ(rebuilds, 1);
  }
}

TEST_F(ProtEditorItems, TheMouseChoosesNothingWithoutAListOfRows) {
  struct Case {
    const char* what;
    int32_t rows;
    bool shown;
    bool aborted;
    double fontSize;
  };
  // Each case removes one precondition: at least two rows, a shown list, an action not aborted,
  // and a font size large enough to give a row height. Event 7 stays current and nothing is
  // rebuilt.
  const Case cases[] = {
      {"one row", 1, true, false, 12.0},
      {"the list not shown", 5, false, false, 12.0},
      {"the action aborted", 5, true, true, 12.0},
      {"no row height", 5, true, false, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitEvents_ProtProcs();
    Protocol(30, 7);
    EventsInList_ProtBase = c.rows;
    listShown = c.shown;
    AbortAction_ModDialog = c.aborted;
    listPlace = {c.fontSize, 20, 40.0};
    MouseInEventList_ProtProcs();
    EXPECT_EQ(CurrentEvent_ProtBase, 7);
    EXPECT_EQ(rebuilds, 0);
  }
}

TEST_F(ProtEditorItems, RowCoordinatesFollowTheFontFactor) {
  // FontFactor_MacEnv is global, so it is restored at the end.
  const double saved = FontFactor_MacEnv;
  FontFactor_MacEnv = 1.5;
  int32_t top = 0, bottom = 0;
  // Rows of 15 pixels: the third ends 3 below its text row 30 + 2 * 15.
  EXPECT_EQ(GetRectCoords_ProtProcs({10.0, 30, 0.0}, 2, top, bottom), 49);
  // The row's top is 14 above its bottom, and the top is also the value returned.
  EXPECT_EQ(top, 49);
  EXPECT_EQ(bottom, 63);
  FontFactor_MacEnv = saved;
}

TEST_F(ProtEditorItems, PagesMoveByTheVisibleRowsLessOne) {
  struct Case {
    const char* what;
    void (*proc)();
    int32_t from;
    int32_t expected;
  };
  // With 5 visible rows a page moves 4 events: from 10, up gives 14 and down gives 6. Results are
  // clamped to 0 and 29 for 30 events. "Up" raises the index.
  const Case cases[] = {
      {"page up", DoUpPage_ProtProcs, 10, 14},     {"page down", DoDownPage_ProtProcs, 10, 6},
      {"page up at the end", DoUpPage_ProtProcs, 27, 29}, {"page down at the start", DoDownPage_ProtProcs, 2, 0},
      {"home", DoHome_ProtProcs, 10, 0},            {"end", DoEnd_ProtProcs, 10, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitEvents_ProtProcs();
    EventsInList_ProtBase = 5;
    Protocol(30, c.from);
    c.proc();
    EXPECT_EQ(CurrentEvent_ProtBase, c.expected);
    EXPECT_EQ(Event_ProtBase, Get_Tree(Protocol_ProtBase, c.expected + 1));
    EXPECT_EQ(rebuilds, 1);
  }
}

// The Up and Down buttons as the editor binds them: a user item acting on
// the mouse press. Held, they step once at once and then once each
// "ScrollRate" seconds; released, they stop.
TEST_F(ProtEditorItems, HeldStepButtonsRepeatUntilTheMouseIsReleased) {
  struct Case {
    const char* what;
    void (*proc)();
    int32_t from;
    int32_t holdMillis;  // negative: a click
    int32_t lowest;
    int32_t highest;
    int32_t step;
  };
  // Held for 1000 at a rate of 0.1 s, the button makes one immediate step plus about ten repeats.
  // The range 14 to 16 from 5 allows for timing. Held down for 2000 from 5, the steps stop at
  // event 0.
  const Case cases[] = {
      {"a click steps up once", DoUp_ProtProcs, 5, -1, 6, 6, 1},
      {"a click steps down once", DoDown_ProtProcs, 5, -1, 4, 4, -1},
      {"held for one second", DoUp_ProtProcs, 5, 1000, 14, 16, 1},
      {"held down past the first event", DoDown_ProtProcs, 5, 2000, 0, 0, -1},
  };
  // The demo dialog is opened once. Each case rebinds its user item to that case's procedure.
  OpenDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitEvents_ProtProcs();
    Settings_Setup.ScrollRate = 0.1;
    Protocol(40, c.from);
    buttonStates.clear();
    FillProcField_ModDialogUt(demo::Dialog, demo::kUser, nullptr, c.proc, nullptr);
    const EventPoint p = PointOf("D", "Marker");
    const std::string at = std::to_string(p.h) + " " + std::to_string(p.v);
    if (c.holdMillis < 0)
      Script("wait 600\nclick " + at + "\n");
    else
      Script("wait 600\ndown " + at + "\nwait " + std::to_string(c.holdMillis) + "\nup " + at + "\n");
    RunLoop();
    // The button no longer being down shows the script's release was processed before the checks.
    EXPECT_FALSE(Button_Desktop());
    EXPECT_GE(CurrentEvent_ProtBase, c.lowest);
    EXPECT_LE(CurrentEvent_ProtBase, c.highest);
    EXPECT_EQ(Event_ProtBase, Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1));
    // At least two entries are needed: the highlighted state at the press and the normal state at
    // the release.
    ASSERT_GE(buttonStates.size(), 2u);
    EXPECT_EQ(buttonStates.front(), std::make_pair(c.step, true));
    EXPECT_EQ(buttonStates.back(), std::make_pair(c.step, false)) << "drawn normal again at the end";
  }
}

// Without a mouse button down (a macro line, a key) there is one step and
// the procedure returns.
TEST_F(ProtEditorItems, AStepWithoutTheMouseIsASingleStep) {
  Settings_Setup.ScrollRate = 0.1;
  Protocol(10, 3);
  ASSERT_FALSE(Button_Desktop());
  const int64_t before = Now_Desktop();
  DoUp_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 4);
  DoDown_ProtProcs();
  DoDown_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  // All three steps finish in under 100 on the desktop clock, since no held button makes them wait
  // for ScrollRate.
  EXPECT_LT(Now_Desktop() - before, 100) << "no wait for a rate without a held button";
  // Six entries come from three steps, each drawn inverted and then normal.
  EXPECT_EQ(buttonStates.size(), 6u);
}

TEST_F(ProtEditorItems, TheProtocolNumberFieldSelectsAndShowsThePoolPosition) {
  // Eight one-event protocols are made. The last one made is current, at position 8.
  for (int32_t n = 0; n < 8; ++n) Protocol(1);
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  DoSetProtIndex_ProtProcs(3);
  EXPECT_EQ(PositionOf_ProtProcs(Protocol_ProtBase), 8) << "nothing while the mouse still tracks the field";
  int32_t field = 0;
  // While choosing, the field is not written either, even though it differs from the current
  // position.
  EXPECT_FALSE(UpdateProtIndex_ProtProcs(field));
  EXPECT_EQ(field, 0);
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  DoSetProtIndex_ProtProcs(3);
  EXPECT_EQ(PositionOf_ProtProcs(Protocol_ProtBase), 3);
  EXPECT_TRUE(UpdateProtIndex_ProtProcs(field));
  EXPECT_EQ(field, 3);
  EXPECT_FALSE(UpdateProtIndex_ProtProcs(field)) << "already shown";
  // Only 8 protocols exist, so 9 is reported in the notebook. Afterwards the current protocol is
  // at position 8, not the 3 chosen before.
  DoSetProtIndex_ProtProcs(9);
  EXPECT_EQ(Notebook_ProtTest.back(), "Protocol[9] not found.");
  EXPECT_EQ(PositionOf_ProtProcs(Protocol_ProtBase), 8);
  EXPECT_TRUE(UpdateProtIndex_ProtProcs(field));
  EXPECT_EQ(field, 8);
}

// Copy puts the current protocol's lines on the clipboard in the form Paste
// reads back, behind the current event, without a line refused.
TEST_F(ProtEditorItems, ActivationBindsCopyAndPasteToTheProtocol) {
  InitModule_CopyToClipboard();
  InitModule_ModMenus();
  CreateAndAppend_EditMenus();
  TreeNode p = Protocol(0);
  pool->AddEvent(p, K::Beep);
  pool->AddEvent(p, K::Comment);
  // Events were added straight to the pool, so the editor's count is refreshed. Scrolling to 1
  // makes the Comment current, and the paste lands behind it.
  GetMaxEvents_ProtProcs();
  DoScroll_ProtProcs(1);
  Activate_ProtProcs();
  // Activation enables Edit menu items 4 and 5, which are then run as Copy and then Paste.
  EXPECT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 4));
  EXPECT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 5));
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 5);
  // Two lines copied and pasted behind the last event double the protocol to four events, in the
  // same order.
  ASSERT_EQ(Entries_Tree(p), 4);
  const std::vector<uint8_t> kinds = {pool->Event(p, 0).kind, pool->Event(p, 1).kind, pool->Event(p, 2).kind,
                                      pool->Event(p, 3).kind};
  const uint8_t beep = static_cast<uint8_t>(K::Beep), comment = static_cast<uint8_t>(K::Comment);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{beep, comment, beep, comment}));
  // A line that Paste refuses leaves an "error in line" message in the notebook.
  for (const std::string& line : Notebook_ProtTest) EXPECT_EQ(line.find("error in line"), std::string::npos) << line;
}

// Answers the setupValue service by key. operator[] gives 0 for any key not listed.
std::map<std::string, int32_t> setupValues;

TEST_F(ProtEditorItems, TheIfChannelListNamesTheMonitorInputs) {
  const Services_DialogUt saved = Services_DialogUtInstalled();
  Services_DialogUt s = saved;
  // The services are replaced with lambdas: setup values come from the map, and "ProgramKind"
  // comes from the global the cases set. Every other state key reads 0.
  s.setupValue = [](StrRef key, int32_t) { return setupValues[std::string(key.view())]; };
  s.stateValue = [](StrRef key) { return key.view() == "ProgramKind" ? int32_t(ProgramKind_StimBase) : 0; };
  InstallServices_DialogUt(s);
  // Saved because each case overwrites the program kind. It is restored with the services at the
  // end.
  const int32_t kind = ProgramKind_StimBase;
  // These values make AD-2 the current monitor input and AD-5 the voltage monitor input.
  setupValues = {{"CurrentIn", 2}, {"VoltageIn", 5}};
  ASSERT_TRUE(demo::Open("D"));
  auto text = [](int32_t entry) {
    char t[80] = {};
    GetListText_ModDialogUt(demo::Dialog, demo::kRange, entry, t);
    return std::string(t);
  };
  struct Case {
    const char* what;
    K event;
    int16_t programKind;
    const char* current;  // entry of AD-2
    const char* voltage;  // entry of AD-5
  };
  const Case cases[] = {
      {"patch clamp", K::If, 0, "I-mon", "V-mon"},
      {"electrochemistry", K::Elsif, 2, "I-mon", "E-mon"},
      {"another pane", K::Beep, 0, "AD-2", "AD-5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitEvents_ProtProcs();
    TreeNode p = Protocol(0);
    pool->AddEvent(p, c.event);
    GetMaxEvents_ProtProcs();
    DoScroll_ProtProcs(0);
    ProgramKind_StimBase = c.programKind;
    // AdcList writes the plain AD names first. UpdateAdcMenu then renames the monitor inputs, but
    // only when the current event is an IF or ELSIF.
    AdcList_DialogUt(&demo::Dialog, demo::kRange, false, false);
    UpdateAdcMenu_ProtProcs(&demo::Dialog, demo::kRange);
    // List entries count from 1: entry 1 is AD-0, entry 3 is AD-2 and entry 6 is AD-5. With
    // program kind 2 the voltage monitor is named E-mon instead of V-mon.
    EXPECT_EQ(text(3), c.current);
    EXPECT_EQ(text(6), c.voltage);
    EXPECT_EQ(text(1), "AD-0");
  }
  ProgramKind_StimBase = kind;
  InstallServices_DialogUt(saved);
}

}  // namespace
