// The "Probe Selectors" window on the headless desktop, over a rack of
// emulated boards: its geometry and items, the activation boxes, moving the
// boards between positions, the refusal while a series is acquired, the
// visit of every active probe and the window's picture. Items are addressed
// the way macros do: by the window's identifier and their names.
#include "amplifier/ProbeSelector.h"

#include "amplifier/AmplParams.h"
#include "amplifier/tests/AmpFixture.h"
#include "dialog/MacrosTools.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/Painter.h"
#include "stimulus/Stim.h"

#include <utility>
#include <vector>

namespace {

// Window identifier used by item lookups, clicks and macro lines.
constexpr char kId[] = "ProbeSelector";

// The boards of a YMP5/16 rack as the driver reports them.
struct Rack {
  // Board count the hooks report; Open sets it.
  int32_t boards = 2;
  // Active board, changed only through setBoard.
  int32_t active = 0;
  // Position of each board; setBoard writes only positive values.
  uint8_t position[8] = {};
  std::vector<std::pair<int32_t, int32_t>> visits;  // board, position at each call
};
// The hooks and NoteVisit all read and write this one global rack.
Rack rack;

void InstallRack() {
  BoardHooks_Ymp5n h;
  h.boards = [] { return rack.boards; };
  h.activeBoard = [] { return rack.active; };
  // Boards past rack.boards are absent; each present board stands at its rack position with a DA
  // equal to its index.
  h.board = [](int32_t i, Y5BoardView& v) {
    if (i < 0 || i >= rack.boards) return false;
    v = Y5BoardView{};
    v.stimDac = i;
    v.position = rack.position[i];
    return true;
  };
  h.windowReady = [] { return true; };
  // A position of 0 or less only changes the active board.
  h.setBoard = [](int32_t board, int32_t position) {
    rack.active = board;
    if (position > 0) rack.position[board] = uint8_t(position);
  };
  InstallBoardHooks_Ymp5n(h);
}

// Texts noted by the macro and parameter hooks.
std::vector<std::string> played;

// Records the active board and its position at the moment of the call, so a test sees where a
// for-all walk stood at each stop.
void NoteVisit() { rack.visits.emplace_back(rack.active, rack.position[rack.active]); }

class SelectorWindow : public DialogFixture {
 protected:
  // Every position starts at 3 with the last board active, so a test can see building move each
  // board to position 1 while the active board stays.
  void Open(int32_t boards, int32_t probes) {
    amptest::ResetAmplifierWorld(AmplifierKind::Ymp5n);
    Settings_Setup.DialogFont = int16_t(Helvetica_Graphics);
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.AmplBoards = int16_t(boards);
    Settings_Setup.Probes = int16_t(probes);
    Settings_Setup.SwitchOnRGB = {0xFFFF, 0xFFFF, 0xFFFF};
    Settings_Setup.SwitchOffRGB = {0x8000, 0x8000, 0x8000};
    AmplSettings a{};
    a.probeSelShow = true;
    SetAmplSettings_AmplInit(a);
    rack = Rack{};
    rack.boards = boards;
    for (uint8_t& p : rack.position) p = 3;
    rack.active = boards - 1;
    InstallRack();
    InstallWindowHooks_ProbeSelector(WindowHooks_ProbeSelector{});
    InitModule_ProbeSelector();
    ASSERT_TRUE(Initialize_ProbeSelector());
    // The selector dialog is made the active one before it is brought to front and the loop runs.
    ActiveDialogPtr_6 = &Dialog_ProbeSelector;
    ActiveTerminal_5 = Dialog_ProbeSelector.Terminal;
    BringToFront_ModDialog(&Dialog_ProbeSelector);
    RunLoop();
  }
  // Also clears acquiring, which one test sets.
  void TearDown() override {
    Shutdown_ProbeSelector();
    InstallBoardHooks_Ymp5n({});
    State_StimBase.acquiring = false;
    DialogFixture::TearDown();
  }
  // probeActive and columnActive are indexed by position - 1.
  static bool Active(int32_t board, int32_t position) {
    return State_ProbeSelector.probeActive[board][position - 1];
  }
  static bool Column(int32_t position) { return State_ProbeSelector.columnActive[position - 1]; }
  // An item with no value counts as off.
  static bool On(const char* name) {
    const DialogItem& it = Item(kId, name);
    return it.ValueRef != nullptr && *static_cast<const uint8_t*>(it.ValueRef) != 0;
  }
  void ClickOn(const char* name) {
    // RunLoop lets the click be processed before the test checks state.
    Click(kId, name, 0.1);
    RunLoop();
  }
};

TEST_F(SelectorWindow, ItemsByNameAndText) {
  Open(2, 4);
  const DialogPtr d = DialogById(kId);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->Items[0]->Text, "Probe Selectors");
  EXPECT_EQ(d->ItemCount, 571);
  struct Named {
    const char* name;
    int32_t item;
    const char* text;
  };
  // Probe items run board by board in steps of 16, so ActProbe204 is 3 + 16 + 3 = 22 and
  // SetProbe203 is 163 + 16 + 2 = 181; a SetProbe text shows (position - 1) * 2 + board, e.g.
  // Probe 6 for board 2 at position 3.
  const Named kItems[] = {
      {"AllActive", 1, "Activate All"},     {"AllDeactivate", 2, "Deactivate All"}, {"ActProbe101", 3, ""},
      {"ActProbe204", 22, ""},               {"ActColumn4", 134, ""},                {"Ymp1", 147, "YMP 1"},
      {"Ymp2", 148, "YMP 2"},                {"SetProbe101", 163, "Probe 1"},        {"SetProbe203", 181, "Probe 6"},
      {"SetProbe104", 166, "Probe 7"},       {"SetColumn3", 293, "Set 3"},           {"ColumnNext", 307, "Next Position"},
      {"ActiveColumn", 308, nullptr},             {"ActiveColumnH", 309, "Position"},     {"ForAllDoIt", 310, "Do It"},
      {"ForAllText", 311, ""},               {"ForAllTextH", 312, "For All Do"},     {"TargetParamList", 313, nullptr},
      {"TargetParamH", 314, "Target Pgf Param."}, {"Param2", 331, nullptr},               {"ParamH2", 459, "p-1"},
      {"WindowSwitch", 571, nullptr},
  };
  for (const Named& n : kItems) {
    EXPECT_EQ(ItemByName(d, n.name), n.item) << n.name;
    if (n.text != nullptr) {
      EXPECT_STREQ(d->Items[n.item]->Text, n.text) << n.name;
    }
  }
  // Items for positions or boards beyond the rack are not created, so lookup gives 0.
  EXPECT_EQ(ItemByName(d, "SetProbe105"), 0) << "four positions only";
  EXPECT_EQ(ItemByName(d, "Ymp3"), 0) << "two boards only";
  int32_t x = 0, y = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(d, x, y, width, height);
  EXPECT_EQ(width, 457);
  EXPECT_EQ(height, 91);
}

TEST_F(SelectorWindow, OneBoardAtOnePositionHasNeitherColumnsNorParameters) {
  Open(1, 1);
  const DialogPtr d = DialogById(kId);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ItemByName(d, "YmpH"), 155);
  // With a single board the heading reads YMP with no number, and column, stepping and parameter
  // items are absent.
  EXPECT_STREQ(d->Items[155]->Text, "YMP ");
  for (const char* absent : {"Ymp1", "SetColumn1", "ActColumn1", "ColumnNext", "Param1", "TargetParamList"})
    EXPECT_EQ(ItemByName(d, absent), 0) << absent;
  EXPECT_EQ(ItemByName(d, "SetProbe101"), 163);
  int32_t x = 0, y = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(d, x, y, width, height);
  EXPECT_EQ(width, 254);
  EXPECT_EQ(height, 41);
}

TEST_F(SelectorWindow, NoWindowWithoutProbes) {
  amptest::ResetAmplifierWorld(AmplifierKind::Ymp5n);
  Settings_Setup.Probes = 0;
  InitModule_ProbeSelector();
  // Zero probes is not an error: initialization succeeds without a window and the window menu slot
  // is left unchanged.
  EXPECT_TRUE(Initialize_ProbeSelector());
  EXPECT_EQ(DialogById(kId), nullptr);
  int32_t slot = 3;
  AddWindowSelection_ProbeSelector(slot);
  EXPECT_EQ(slot, 3);
}

TEST_F(SelectorWindow, BuildingMovesEveryBoardToTheFirstPosition) {
  Open(2, 4);
  EXPECT_EQ(rack.position[0], 1);
  EXPECT_EQ(rack.position[1], 1);
  EXPECT_EQ(rack.active, 1) << "the active board stays active";
  EXPECT_EQ(State_ProbeSelector.activeColumn, 1);
  EXPECT_TRUE(On("SetProbe101"));
  EXPECT_FALSE(On("SetProbe102"));
  EXPECT_TRUE(On("SetColumn1"));
}

TEST_F(SelectorWindow, ProbeBoardAndColumnBoxes) {
  Open(2, 4);
  // Board 2's probe at position 3 off: column 3 stays on until board 1's probe there is off too.
  ClickOn("ActProbe203");
  EXPECT_FALSE(Active(1, 3));
  EXPECT_TRUE(Column(3)) << "board 1's probe keeps the column";
  ClickOn("ActProbe103");
  EXPECT_FALSE(Column(3));

  // A board box switches all of that board's probes and disables its position buttons.
  ClickOn("Ymp2");
  for (int32_t p = 1; p <= 4; ++p) EXPECT_FALSE(Active(1, p)) << p;
  EXPECT_TRUE(Active(0, 1));
  EXPECT_FALSE(Item(kId, "SetProbe201").Enabled) << "a board that is off offers no positions";

  ClickOn("ActColumn1");  // off: every enabled probe of the column follows
  EXPECT_FALSE(Active(0, 1));
  EXPECT_FALSE(Column(1));
  // Switching the column back on reactivates only probes of boards that are on.
  ClickOn("ActColumn1");
  EXPECT_TRUE(Active(0, 1));
  EXPECT_FALSE(On("ActProbe201")) << "the probe of a board that is off stays off";

  // Board 2 back on brings back all its probes.
  ClickOn("Ymp2");
  for (int32_t p = 1; p <= 4; ++p) EXPECT_TRUE(Active(1, p)) << p;
  ClickOn("AllDeactivate");
  for (int32_t p = 1; p <= 4; ++p) EXPECT_FALSE(Column(p)) << p;
  ClickOn("AllActive");
  for (int32_t p = 1; p <= 4; ++p) EXPECT_TRUE(Active(0, p) && Active(1, p)) << p;
}

TEST_F(SelectorWindow, ColumnsMoveEveryBoardAndProbesMoveOne) {
  Open(2, 4);
  // A column button moves every board and leaves the active board as it was.
  ClickOn("SetColumn3");
  EXPECT_EQ(rack.position[0], 3);
  EXPECT_EQ(rack.position[1], 3);
  EXPECT_EQ(rack.active, 1);
  EXPECT_EQ(State_ProbeSelector.activeColumn, 3);

  // A probe button moves just that board and makes it active; activeColumn keeps 3 until all
  // boards stand at one position.
  ClickOn("SetProbe102");
  EXPECT_EQ(rack.position[0], 2);
  EXPECT_EQ(rack.active, 0) << "the board chosen becomes the active one";
  EXPECT_EQ(Item(kId, "Ymp1").BackColor, (RGBColor{0xFFFF, 0, 0})) << "its label turns red";
  EXPECT_NE(Item(kId, "Ymp2").BackColor, (RGBColor{0xFFFF, 0, 0}));
  EXPECT_TRUE(On("SetProbe102"));
  EXPECT_FALSE(On("SetProbe103"));
  EXPECT_EQ(State_ProbeSelector.activeColumn, 3) << "the boards stand at different positions";

  ClickOn("SetProbe202");
  EXPECT_EQ(State_ProbeSelector.activeColumn, 2) << "all boards at position 2";
  EXPECT_TRUE(On("SetColumn2"));
  EXPECT_FALSE(On("SetColumn3"));
}

TEST_F(SelectorWindow, NextPositionSkipsInactiveColumns) {
  Open(2, 4);
  ClickOn("SetColumn3");
  // Column 4 off, so Next from 3 has nowhere to go but back to 1.
  ClickOn("ActColumn4");
  ClickOn("ColumnNext");
  EXPECT_EQ(State_ProbeSelector.activeColumn, 1) << "column 4 is off: wraps to the first";
  EXPECT_EQ(rack.position[0], 1);
  EXPECT_EQ(rack.position[1], 1);
  char typed[80] = "ProbeSelector ActiveColumn 4";
  EXPECT_TRUE(ExecuteString_MacrosTools(typed));
  RunLoop();
  EXPECT_EQ(State_ProbeSelector.activeColumn, 1) << "no active position from 4 on: nothing moves";
  EXPECT_EQ(*static_cast<const int32_t*>(Item(kId, "ActiveColumn").ValueRef), 1) << "the old value comes back";
  // Column 2 is active, so this macro line moves the boards there.
  char second[80] = "ProbeSelector ActiveColumn 2";
  EXPECT_TRUE(ExecuteString_MacrosTools(second));
  RunLoop();
  EXPECT_EQ(State_ProbeSelector.activeColumn, 2);
  EXPECT_EQ(rack.position[1], 2);
  // With every column off, Next leaves the position where it is.
  ClickOn("AllDeactivate");
  ClickOn("ColumnNext");
  EXPECT_EQ(State_ProbeSelector.activeColumn, 2) << "no active column: nothing moves";
}

TEST_F(SelectorWindow, OnlyActivationBoxesTakeChangesWhileAcquiring) {
  Open(2, 4);
  // While acquiring, the column button, Next and the macro line are each refused with a notebook
  // line, three in all.
  State_StimBase.acquiring = true;
  ClickOn("SetColumn3");
  EXPECT_EQ(rack.position[0], 1);
  EXPECT_EQ(State_ProbeSelector.activeColumn, 1);
  ClickOn("ColumnNext");
  EXPECT_EQ(State_ProbeSelector.activeColumn, 1);
  char line[80] = "ProbeSelector SetColumn4 1";
  ExecuteString_MacrosTools(line);
  RunLoop();
  EXPECT_EQ(rack.position[0], 1) << "nor by a macro";
  const std::vector<std::string> lines = NotebookLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " ## Cannot set Probe Selector while acquiring. ## "), 3);
  // Activation and board boxes stay usable during acquisition.
  ClickOn("ActProbe102");
  EXPECT_FALSE(Active(0, 2)) << "activation boxes still work";
  ClickOn("Ymp2");
  EXPECT_FALSE(Active(1, 1));
  // Once acquisition ends the same click moves the boards again.
  State_StimBase.acquiring = false;
  ClickOn("SetColumn3");
  EXPECT_EQ(rack.position[0], 3);
}

TEST_F(SelectorWindow, ForAllVisitsEveryActiveProbeAndReturns) {
  Open(2, 4);
  ClickOn("SetColumn2");  // both boards at position 2, board 1 active
  // Board 1's position 4 off, so board 0 visits 1, 2 and 3 and then returns to its own 2.
  ClickOn("ActProbe104");
  rack.visits.clear();
  // NoteVisit runs once per stop; the active board comes last and is again the active one
  // afterwards.
  ForAllDo_ProbeSelector(NoteVisit);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 1}, {0, 2}, {0, 3}, {0, 2},          // board 0: its active probes, then its own position again
      {1, 1}, {1, 3}, {1, 4}, {1, 2},          // the active board: all but its position, that one last
  };
  EXPECT_EQ(rack.visits, expected);
  EXPECT_EQ(rack.active, 1);
  EXPECT_EQ(rack.position[0], 2);
  EXPECT_EQ(rack.position[1], 2);
}

TEST_F(SelectorWindow, ReachedByMacroLines) {
  Open(2, 4);
  // A SetColumn item set through a macro line moves the boards as a click does.
  char line[80] = "ProbeSelector SetColumn4 1";
  EXPECT_TRUE(ExecuteString_MacrosTools(line));
  RunLoop();
  EXPECT_EQ(State_ProbeSelector.activeColumn, 4);
  EXPECT_EQ(rack.position[0], 4);
}

TEST_F(SelectorWindow, ParameterFieldsEditTheBoardsBanks) {
  // root is local and the pool root points at it before Open, so the parameter fields bind to its
  // values; Shutdown_ProbeSelector runs before the pointer is cleared and root leaves scope.
  StimRootRecord root{};
  root.params[1 * ParamsPerBank_Stim + 2] = 0.25;
  Assign_Strings(root.paramNames[2], "Vstep");
  PgfPoolRoot_PgfBase = &root;
  Open(2, 4);
  ClickOn("AllActive");
  char line[80] = "ProbeSelector TargetParamList 2";  // the third entry
  EXPECT_TRUE(ExecuteString_MacrosTools(line));
  RunLoop();
  // List entry 2, counted from 0, selects parameter 3.
  EXPECT_EQ(State_ProbeSelector.targetParam, 3);
  // Param2 edits board 2's bank at parameter 3 in place, and ParamH1 shows parameter 3's name.
  EXPECT_EQ(Item(kId, "Param2").ValueRef, &root.params[1 * ParamsPerBank_Stim + 2]);
  EXPECT_STREQ(Item(kId, "ParamH1").Text, "Vstep");
  EXPECT_TRUE(Item(kId, "Param1").Enabled);
  WindowHooks_ProbeSelector h{};
  h.updatePgfParams = [] { played.emplace_back("pool parameters"); };
  InstallWindowHooks_ProbeSelector(h);
  played.clear();
  // Writing the field through a macro changes the bank and calls updatePgfParams once.
  char edit[80] = "ProbeSelector Param2 0.5";
  EXPECT_TRUE(ExecuteString_MacrosTools(edit));
  RunLoop();
  EXPECT_DOUBLE_EQ(root.params[1 * ParamsPerBank_Stim + 2], 0.5) << "board 2's bank, parameter 3";
  EXPECT_EQ(played, std::vector<std::string>{"pool parameters"});
  InstallWindowHooks_ProbeSelector(WindowHooks_ProbeSelector{});
  Shutdown_ProbeSelector();
  PgfPoolRoot_PgfBase = nullptr;
}

TEST_F(SelectorWindow, PictureShowsEveryItemAndTheActiveBoardInRed) {
  Open(2, 4);
  // Redraws and drains the loop so the saved screen shows the finished picture.
  Update_ModDialog(&Dialog_ProbeSelector);
  RunLoop();
  const DialogRecord& d = Dialog_ProbeSelector;
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("probe-selector.png"));
  ExpectTitleInPlace_DialogTest(d.MacWindow, "Probe Selectors");
  ExpectInkInItems_DialogTest(Dialog_ProbeSelector, {571}, ToPixel(d.Items[0]->BackColor));
  const Surface* s = ContentSurface_Desktop(d.MacWindow);
  ASSERT_NE(s, nullptr);
  const Pixel red = MakePixel(255, 0, 0);
  // Red marks the active board's label: item 148 is Ymp2, item 147 Ymp1.
  EXPECT_GT(PixelsOf_DialogTest(*s, ToRect_ModDialogTools(d.Items[148]->Rect), red), 0) << "board 2 is active";
  EXPECT_EQ(PixelsOf_DialogTest(*s, ToRect_ModDialogTools(d.Items[147]->Rect), red), 0);
  // The chosen position's radio button is filled, the others are empty.
  const auto dot = [&](int32_t item) {
    // Counts black pixels in a 4 by 4 square 6 to 10 pixels from the item's left edge at
    // mid-height, where the button's dot lies.
    const Rect r = ToRect_ModDialogTools(d.Items[item]->Rect);
    const int32_t m = (r.top + r.bottom) / 2;
    return PixelsOf_DialogTest(*s, {r.left + 6, m - 2, r.left + 10, m + 2}, MakePixel(0, 0, 0));
  };
  // Item 163 is SetProbe101, where board 1 stands; 164 is SetProbe102.
  EXPECT_GT(dot(163), 0);
  EXPECT_EQ(dot(164), 0);
}

// Records each played text and reports success.
bool NotePlayed(StrVar text) {
  played.emplace_back(StrRef(text).view());
  return true;
}
// Rejects every text, as when it names no item.
bool NothingFound(StrVar) { return false; }

TEST_F(SelectorWindow, ForAllDoItPlaysTheTextAtEveryActiveProbe) {
  Open(2, 4);
  WindowHooks_ProbeSelector h{};
  h.executeMacroText = NotePlayed;
  InstallWindowHooks_ProbeSelector(h);
  played.clear();
  // The text to play is set through the ForAllText field.
  char line[80] = "ProbeSelector ForAllText 'ProbeSelector ColumnNext'";
  EXPECT_TRUE(ExecuteString_MacrosTools(line));
  RunLoop();
  // Do It plays the text at each stop of the for-all walk, as the for-all test records visits,
  // with all eight probes active.
  ClickOn("ForAllDoIt");
  EXPECT_EQ(played.size(), 9u) << "seven probes away from the active one, and two returns";
  EXPECT_EQ(played.front(), "ProbeSelector ColumnNext");
  InstallWindowHooks_ProbeSelector(WindowHooks_ProbeSelector{});
}

TEST_F(SelectorWindow, ACommandTextNamingNoItemIsAnError) {
  Open(2, 4);
  WindowHooks_ProbeSelector h{};
  // With checkMacroText rejecting the text, setting ForAllText reports an error to the responder.
  h.checkMacroText = NothingFound;
  InstallWindowHooks_ProbeSelector(h);
  // Only replies asked after this point are searched.
  const std::size_t asked = Asked_Responder().size();
  char line[80] = "ProbeSelector ForAllText 'Nowhere Nothing'";
  EXPECT_TRUE(ExecuteString_MacrosTools(line));
  RunLoop();
  bool said = false;
  for (std::size_t i = asked; i < Asked_Responder().size(); ++i)
    for (const std::string& t : Asked_Responder()[i].texts) said = said || t == " ## Error: target item not found ## ";
  EXPECT_TRUE(said);
  InstallWindowHooks_ProbeSelector(WindowHooks_ProbeSelector{});
}

TEST_F(SelectorWindow, AWindowThatCannotBePreparedSaysSo) {
  Open(2, 4);
  Shutdown_ProbeSelector();
  // Taking the window's item buffer name first makes the next Initialize fail to prepare the
  // window.
  char name[96] = {};
  ItemBufferName_ModDialogUt("ProbeSelector", name);
  BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Heap);
  ASSERT_NE(taken, nullptr);
  const std::size_t asked = Asked_Responder().size();
  EXPECT_FALSE(Initialize_ProbeSelector());
  bool said = false;
  for (std::size_t i = asked; i < Asked_Responder().size(); ++i)
    for (const std::string& t : Asked_Responder()[i].texts) said = said || t == "Cannot setup Probe Selector Dialog";
  EXPECT_TRUE(said);
  EXPECT_EQ(DialogById(kId), nullptr);
  Delete_Buffer(taken);
  // With the name free again the window is built.
  EXPECT_TRUE(Initialize_ProbeSelector());
  EXPECT_NE(DialogById(kId), nullptr);
}

TEST_F(SelectorWindow, AmplifierEventsReachEveryActiveProbeAndMoveTheSelector) {
  Open(2, 4);
  ParamHooks_Amplifier p{};
  // Each autoCFast call notes where the rack stands.
  p.autoCFast = NoteVisit;
  InstallParamHooks_Amplifier(p);
  rack.visits.clear();
  AmplifierEvent all;
  all.autoCFast = true;
  all.target = 2;
  // The hook runs at every probe: board 0 at positions 1 to 4 and back to its own, board 1 at its
  // other three and its own last.
  ExecuteAmplEvent_Amplifier(all);
  EXPECT_EQ(rack.visits.size(), 9u) << "every probe, the returns to the boards' positions included";
  EXPECT_EQ(rack.active, 1);

  AmplifierEvent position;
  // Action 2 moves every board to a position counted from 0, so number 2 is position 3.
  position.selectorAction = 2;
  position.selectorNumber = 2;
  ExecuteAmplEvent_Amplifier(position);
  EXPECT_EQ(rack.position[0], 3);
  EXPECT_EQ(rack.position[1], 3);
  AmplifierEvent next;
  // Action 3 steps to the next active position, from 3 to 4.
  next.selectorAction = 3;
  ExecuteAmplEvent_Amplifier(next);
  EXPECT_EQ(State_ProbeSelector.activeColumn, 4);
  AmplifierEvent selector;
  // Action 1 moves only the active board, again counting from 0.
  selector.selectorAction = 1;
  selector.selectorNumber = 0;
  ExecuteAmplEvent_Amplifier(selector);
  EXPECT_EQ(rack.position[1], 1) << "only the active board moves";
  EXPECT_EQ(rack.position[0], 4);
  // Number 4 would be a fifth position, so the board stays where it is.
  selector.selectorNumber = 4;
  ExecuteAmplEvent_Amplifier(selector);
  EXPECT_EQ(rack.position[1], 1) << "no fifth position";
  InstallParamHooks_Amplifier(ParamHooks_Amplifier{});
}

}  // namespace
