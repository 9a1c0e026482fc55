// The "Markers" window on the headless desktop: its layout and pictures, the
// paging through markers, adding, editing and deleting, the jumps between
// markers and sweeps, and the listing to the notebook and the clipboard. The
// window is driven by scripted events and addressed the way macros do: by its
// identifier and its items' names.
#include "tree/MarkerDialog.h"

#include "base/RealTime.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/Clipboard.h"
#include "platform/Png.h"
#include "settings/Setup.h"
#include "tree/MarkerFile.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"
#include "tree/tests/TreeTestSupport.h"

#include <cmath>

namespace {

// The window's identifier, which Item, Click and DialogById use to find it and its items by name,
// the way macros do.
constexpr char kId[] = "Markers";
// Markers and sweeps are placed at offsets from this value, so most expected positions and dates
// do not depend on the clock.
constexpr double T0 = 1.0e9;  // a morning in 2021 on the program's time scale

// What the neighbours of the window were asked to do.
struct Fakes {
  // Hook names in call order; the Show Sweep test compares whole sequences.
  std::vector<std::string> calls;
  // Set to the copy procedure passed to setCopyPasteProcs when copy is enabled, and to null
  // otherwise.
  void (*copy)() = nullptr;
  // The answer FakeOptionCopy gives, standing for the option key being held.
  bool optionDown = false;
  // The last page handed to setPage.
  double page = 0;
  // The last sweep handed to sweepDisplay.
  TreeNode displayed = nullptr;
  // Stays -1 until listSwitch is called.
  int32_t switched = -1;
};
// Global because the hooks are plain function pointers without context; it is reset in SetUp and
// before each checked case.
Fakes gFake;

// The paste arguments are ignored; only the copy procedure is kept so the test can call it the way
// the menu would.
void FakeCopyPaste(bool copyEnabled, void (*copy)(), bool, void (*)()) { gFake.copy = copyEnabled ? copy : nullptr; }
// Returning true records "picture", and the listing test shows that the text clipboard is then
// left untouched.
bool FakeOptionCopy() {
  if (gFake.optionDown) gFake.calls.emplace_back("picture");
  return gFake.optionDown;
}
void FakeColours(DialogRecord&) { gFake.calls.emplace_back("colours"); }
void FakeDrawLast() { gFake.calls.emplace_back("draw-last"); }
void FakeWipe() { gFake.calls.emplace_back("wipe"); }
void FakeSetPage(double page) {
  gFake.calls.emplace_back("page");
  gFake.page = page;
}
void FakeSweepDisplay(TreeNode, TreeNode, TreeNode sweep) {
  gFake.calls.emplace_back("display");
  gFake.displayed = sweep;
}
// Like the Replay window: the node becomes the target with its relatives.
void FakeNewSelection(TreeNode node, bool) {
  gFake.calls.emplace_back("select");
  // Writes the shared handle the dialog reads afterwards, so a test can check h().sweep after Show
  // Sweep.
  TreeHandle& h = State_StimBase.handle;
  h.sweep = node;
  h.series = GetParent_Tree(node);
  h.group = GetParent_Tree(h.series);
}
// Records the value the window switch list passed on.
void FakeSwitch(int32_t value) { gFake.switched = value; }

class MarkerDialogTest : public DialogFixture {
 protected:
  // Settings, modules, trees and an open, writable data file come first, then the fake neighbours,
  // then the window, which is made the active dialog and drawn by running the loop.
  void SetUp() override {
    DialogFixture::SetUp();
    Settings_Setup.DialogFont = int16_t(Helvetica_Graphics);
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.MarkerShow = true;
    Settings_Setup.MarkerLeft = 40;
    Settings_Setup.MarkerTop = 80;
    // Four shown traces give each trace list five entries: "Sweep" followed by Trace 1 to Trace 4.
    Settings_Setup.ShownTraces = 4;
    Settings_Setup.WriteEvents = false;
    // Show Sweep refuses to change the sweep while acquiring, so every test begins with
    // acquisition off.
    State_StimBase.acquiring = false;
    InitModule_PulsedFile();
    InitModule_MarkerFile();
    dir = ScratchDir_TreeTest();
    ASSERT_TRUE(CreateTrees_TreeTools(h()));
    // Adding a marker needs an open data file; the failing-add test closes it to get "no file
    // open".
    ASSERT_TRUE(Open_IOBytes(StrRef(dir + "data.dat"), nullptr, 27, h().dataFile));
    // With writable set, the "New Marker" part of the window is enabled.
    h().writable = true;
    gFake = Fakes{};
    // Value-initialised, so any hook not assigned below stays null.
    NeighbourHooks_MarkerDialog fakes{};
    fakes.listSwitch = FakeSwitch;
    fakes.setCopyPasteProcs = FakeCopyPaste;
    fakes.optionCopyDialog = FakeOptionCopy;
    fakes.setColors = FakeColours;
    fakes.drawLast = FakeDrawLast;
    fakes.wipeDisplay = FakeWipe;
    fakes.setPage = FakeSetPage;
    fakes.sweepDisplay = FakeSweepDisplay;
    fakes.newSelection = FakeNewSelection;
    InstallNeighbourHooks_MarkerDialog(fakes);
    InitModule_MarkerDialog();
    ASSERT_TRUE(Initialize_MarkerDialog());
    // The markers window becomes the active dialog and terminal, so scripted clicks and keys reach
    // it.
    ActiveDialogPtr_6 = &Dialog_MarkerDialog;
    ActiveTerminal_5 = Dialog_MarkerDialog.Terminal;
    BringToFront_ModDialog(&Dialog_MarkerDialog);
    // Runs the pending events, so the window is drawn before any test reads it.
    RunLoop();
  }
  void TearDown() override {
    Shutdown_MarkerDialog();
    // An empty hook set replaces the fakes, so nothing calls into gFake after this fixture.
    InstallNeighbourHooks_MarkerDialog(NeighbourHooks_MarkerDialog{});
    DeleteTrees_TreeTools(h());
    Close_IOBytes(h().dataFile);
    h().writable = false;
    State_StimBase.acquiring = false;
    RemoveScratch_TreeTest(dir);
    DialogFixture::TearDown();
  }
  static TreeHandle& h() { return State_StimBase.handle; }

  // Adds directly through AddMarker_MarkerDialog, bypassing the window, as other code would; the
  // index is not used, and on failure the message goes into the assertion output.
  static void Add(double time, const char* text, int32_t number = 0, uint8_t kind = 0) {
    int32_t index = -1;
    char message[80] = {};
    ASSERT_TRUE(AddMarker_MarkerDialog(kind, number, time, StrRef::FromC(text), index, message)) << message;
  }
  static void AddThree() {
    Add(T0 + 1, "first");
    Add(T0 + 2, "second");
    Add(T0 + 3, "third");
  }
  // What a text item shows, or the label of a button or list.
  static std::string Text(const char* name) {
    const DialogItem& it = Item(kId, name);
    // Text items keep their string behind ValueRef, while buttons and lists keep their label in
    // Text.
    const bool text = it.Kind == ItemKind::Text || it.Kind == ItemKind::FramedText || it.Kind == ItemKind::EditText;
    return text ? static_cast<const char*>(it.ValueRef) : it.Text;
  }
  // Reads "k of n": k is the 1-based selected marker, 0 when nothing is selected and n + 1 once
  // paged past the last one, and n is the marker count.
  static std::string Position() { return Text("OldMarkerIndex"); }
  static bool Enabled(const char* name) { return Item(kId, name).Enabled; }
  struct Info {
    double time = 0;
    int32_t number = 0;
    uint8_t kind = 0;
    char text[80] = {};
  };
  // Reads from the marker store rather than the window, so it shows what was actually stored.
  static Info Marker(int32_t index) {
    Info m;
    EXPECT_TRUE(GetMarkerInfo_MarkerProcs(index, m.time, m.number, m.kind, m.text)) << index;
    return m;
  }

  // The loop is run after the click so the item's action has taken effect before the test checks.
  void Press(const char* name) {
    Click(kId, name);
    RunLoop();
  }
  // With empty text only the click and Return are sent, which adds a marker at the present time in
  // the adding test.
  void Enter(const char* name, const std::string& text) {
    Click(kId, name);
    if (!text.empty()) Type(text);
    Key("return");
    RunLoop();
  }
  // Picks entry (1-based) of a pop-up list: the pop-up opens with the present
  // entry over the item, the others above and below it.
  void Choose(const char* name, int32_t entry) {
    DialogPtr d = DialogById(kId);
    const DialogItem& it = Item(kId, name);
    // The list's byte value is the 0-based entry, so +1 gives the 1-based entry, kept within
    // 1..EntryCount.
    const int32_t current = std::clamp<int32_t>(*static_cast<const uint8_t*>(it.ValueRef) + 1, 1, it.EntryCount);
    int32_t left = 0, top = 0;
    LocalToGlobal_ModDialogTools(d, it.Rect.left, it.Rect.top, left, top);
    const EventPoint at = PointOf(kId, name);
    const int32_t x = left + 20;
    // Rows are counted from the present entry: with entry 1 open and entry 3 wanted, y is two row
    // heights below the item's top plus half a row, which is the middle of that row.
    const int32_t y = top + (entry - current) * kMenuItemHeight + kMenuItemHeight / 2;
    // The mouse goes down on the item, drags to the entry and is released there.
    Script("wait 600\ndown " + std::to_string(at.h) + " " + std::to_string(at.v) + "\nmove " + std::to_string(x) +
           " " + std::to_string(y) + "\nup " + std::to_string(x) + " " + std::to_string(y) + "\n");
    RunLoop();
  }
  // The window shows marker `index` (0-based), reached by paging.
  void SelectByPaging(int32_t index) {
    // Reset selects the first marker, so each NextMarker press moves one on; an index equal to the
    // marker count lands past the last one.
    Reset_MarkerDialog();
    for (int32_t i = 0; i < index; ++i) Press("NextMarker");
  }
  // Callers store Asked_Responder().size() before acting, so only the alerts raised since then are
  // collected, with empty texts dropped.
  std::vector<std::string> AlertsSince(std::size_t first) {
    std::vector<std::string> texts;
    const auto& asked = Asked_Responder();
    for (std::size_t i = first; i < asked.size(); ++i)
      for (const std::string& t : asked[i].texts)
        if (!t.empty()) texts.push_back(t);
    return texts;
  }
  static bool Holds(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
  }
  // Saves the window for a person to look at; every item and the title show
  // in their places.
  void Screenshot(const char* name) {
    // Drawn first, so the saved picture shows the present state.
    Update_ModDialog(&Dialog_MarkerDialog);
    ASSERT_TRUE(pictures.SaveScreen(name));
    Surface image;
    ASSERT_EQ(ReadPng_Surface(pictures.Path(name).c_str(), image), 0) << Error_Png;
    // Item 0's background colour is the reference that each item's ink must differ from.
    ExpectInkInItems_DialogTest(Dialog_MarkerDialog, {}, ToPixel(Dialog_MarkerDialog.Items[0]->BackColor));
    ExpectTitleInPlace_DialogTest(Dialog_MarkerDialog.MacWindow, Dialog_MarkerDialog.Items[0]->Text);
  }

  PictureFolder_Test pictures;

  // A series with sweeps at the given times (relative to T0); each sweep has
  // one trace of `seconds` length.
  TreeNode SeriesWithSweeps(std::initializer_list<double> starts, double seconds, double pageWidth) {
    TreeNode series = nullptr;
    // The series goes under the pulsed root's first group.
    EXPECT_TRUE(AddSeries_TreeTools(h().pulsedTree, Get_Tree(h().pulsedRoot, 1), series, 0));
    auto& s = *static_cast<PulsedSeries*>(series);
    // The series takes the first start as its time, so the first start should be the earliest.
    s.time = T0 + *starts.begin();
    s.pageWidth = pageWidth;
    for (double start : starts) {
      TreeNode sweep = nullptr, trace = nullptr;
      EXPECT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, sweep, 0));
      static_cast<PulsedSweep*>(sweep)->time = T0 + start;
      EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, trace, 0));
      auto& t = *static_cast<PulsedTrace*>(trace);
      // At 1 ms per point, `seconds` × 1000 points make each trace exactly that long; for example,
      // 5 s gives 5000 points, so a sweep at 0 spans T0 to T0 + 5.
      t.dataPoints = int32_t(seconds * 1000);
      t.xInterval = 0.001;
      t.xStart = 0;
      t.timeOffset = 0;
    }
    return series;
  }

  std::string dir;
};

TEST_F(MarkerDialogTest, LayoutAsTheMacrosSeeIt) {
  struct Row {
    int32_t number;
    const char* name;
    ItemKind kind;
    const char* text;
    int32_t x, y, width, height;
  };
  using K = ItemKind;
  // The number is the item's index, and y is the bottom edge, so the top is y − height; NewMarker,
  // for example, spans 4..84 across and 20..34 down.
  const Row rows[] = {
      {23, "NewMarkerH", K::Text, "New Marker", 2, 71, 369, 67},
      {1, "NewMarker", K::Button, "Add Marker", 4, 34, 80, 14},
      {8, "NewTextH", K::Text, "Text", 100, 34, 40, 14},
      {7, "NewText", K::EditText, "", 142, 34, 160, 14},
      {3, "NewTraceH", K::Text, "Trace", 100, 50, 40, 14},
      {2, "NewTrace", K::List, nullptr, 142, 50, 160, 14},
      {6, "NewTimeH", K::Text, "Time", 100, 66, 40, 14},
      {5, "NewTime", K::EditText, "", 142, 66, 160, 14},
      {4, "NewGetTime", K::Button, "From Sweep", 303, 66, 64, 14},
      {24, "OldMarkerH", K::Text, "Edit Marker", 2, 143, 369, 67},
      {20, "MarkerToSweep", K::Button, "Show Sweep", 4, 106, 80, 14},
      {19, "SweepToMarker", K::Button, "Show Marker", 4, 122, 80, 14},
      {18, "DeleteMarker", K::Button, "Delete", 4, 138, 80, 14},
      {16, "OldMarkerIndex", K::Text, "0 of 0", 142, 90, 80, 14},
      {17, "OldTextH", K::Text, "Text", 100, 106, 40, 14},
      {15, "OldText", K::EditText, "", 142, 106, 160, 14},
      {12, "OldTraceH", K::Text, "Trace", 100, 122, 40, 14},
      {11, "OldTrace", K::List, nullptr, 142, 122, 160, 14},
      {14, "OldTimeH", K::Text, "Time", 100, 138, 40, 14},
      {13, "OldTime", K::FramedText, "", 142, 138, 160, 14},
      {10, "PrevMarker", K::Button, "", 306, 106, 14, 14},
      {9, "NextMarker", K::Button, "", 306, 138, 14, 14},
      {22, "WindowSwitch", K::List, nullptr, -166, 162, 160, 14},
      {21, "ListMarkers", K::Button, "Write to Notebook", 200, 162, 120, 14},
  };
  DialogPtr d = DialogById(kId);
  ASSERT_NE(d, nullptr);
  // Item 0 holds the window title, and items 1 to 24 follow it.
  EXPECT_EQ(d->ItemCount, 24);
  EXPECT_STREQ(d->Items[0]->Text, "Markers");
  Rect content;
  ASSERT_EQ(ContentRect_Desktop(d->MacWindow, content), 0);
  EXPECT_EQ(content.right - content.left, 374);
  EXPECT_EQ(content.bottom - content.top, 168);
  for (const Row& r : rows) {
    ASSERT_EQ(ItemByName(d, r.name), r.number) << r.name;
    const DialogItem& it = *d->Items[r.number];
    EXPECT_EQ(it.Kind, r.kind) << r.name;
    if (r.text) {
      EXPECT_EQ(Text(r.name), r.text) << r.name;
    }
    EXPECT_EQ(it.Rect.left, r.x) << r.name;
    EXPECT_EQ(it.Rect.top, r.y - r.height) << r.name;
    EXPECT_EQ(it.Rect.right, r.x + r.width) << r.name;
    EXPECT_EQ(it.Rect.bottom, r.y) << r.name;
    // The switch list is there for macros and keys but off the window.
    EXPECT_EQ(IsVisible_ModDialog(d, r.number), r.number != 22) << r.name;
  }
  // The trace lists: "Sweep" first (the value 0), then the trace names.
  char entry[80] = {};
  // "Sweep" plus the four traces from ShownTraces.
  EXPECT_EQ(d->Items[2]->EntryCount, 5);
  GetListText_ModDialogUt(*d, 11, 1, entry);
  EXPECT_STREQ(entry, "Sweep");
  GetListText_ModDialogUt(*d, 11, 5, entry);
  EXPECT_STREQ(entry, "Trace 4");
}

TEST_F(MarkerDialogTest, ScreenshotsEmptyAndWithMarkers) {
  Screenshot("markers_empty.png");
  EXPECT_EQ(Position(), "0 of 0");
  Add(T0 + 1, "pipette in bath");
  Add(T0 + 60, "seal formed", 1);
  Add(T0 + 95, "whole cell", 2);
  Add(T0 + 400, "drug applied", 3);
  SelectByPaging(2);
  // Typed into the new-marker text but not added, so the picture shows both parts filled while the
  // marker count stays at four.
  Enter("NewText", "wash out");
  Screenshot("markers_several.png");
  EXPECT_EQ(Position(), "3 of 4");
  EXPECT_EQ(Text("OldText"), "whole cell");
  // A marker's number n shows as list entry n + 1, so number 2 reads "Trace 2".
  EXPECT_EQ(Item(kId, "OldTrace").Text, std::string("Trace 2"));
}

TEST_F(MarkerDialogTest, PagingThroughThreeMarkers) {
  AddThree();
  // Adding markers does not select any of them.
  EXPECT_EQ(Position(), "0 of 3");  // nothing selected yet
  Reset_MarkerDialog();
  struct Step {
    const char* press;
    const char* position;
    const char* text;
    bool previous, next;
  };
  // Next stays enabled up to one past the last marker, which shows "- no marker -"; Previous is
  // disabled on the first marker.
  const Step steps[] = {
      {nullptr, "1 of 3", "first", false, true},
      {"NextMarker", "2 of 3", "second", true, true},
      {"NextMarker", "3 of 3", "third", true, true},
      {"NextMarker", "4 of 3", "- no marker -", true, true},
      {"PrevMarker", "3 of 3", "third", true, true},
      {"PrevMarker", "2 of 3", "second", true, true},
      {"PrevMarker", "1 of 3", "first", false, true},
      {"PrevMarker", "1 of 3", "first", false, true},  // disabled: the click changes nothing
  };
  for (const Step& s : steps) {
    if (s.press) Press(s.press);
    const std::string label = s.press ? s.press : "reset";
    EXPECT_EQ(Position(), s.position) << label;
    EXPECT_EQ(Text("OldText"), s.text) << label;
    EXPECT_EQ(Enabled("PrevMarker"), s.previous) << label;
    EXPECT_EQ(Enabled("NextMarker"), s.next) << label;
  }
  SelectByPaging(3);
  // Past the last marker the time field is empty.
  EXPECT_EQ(Text("OldTime"), "");
  Press("PrevMarker");
  char date[40] = {};
  // The time field uses the alternate date form.
  ToAltDate_RealTime(T0 + 3, date, true, false);
  EXPECT_EQ(Text("OldTime"), date);
}

TEST_F(MarkerDialogTest, DeletingSelectsTheSamePlace) {
  struct Case {
    int32_t markers, selected;
    const char* position;
    const char* text;
  };
  // Deleting keeps the selected position: the next marker moves into it, the new last one is taken
  // when the last was deleted, and when the only marker is deleted the window shows "1 of 0" and
  // "- no marker -".
  const Case cases[] = {
      {1, 0, "1 of 0", "- no marker -"},
      {3, 1, "2 of 2", "third"},
      {3, 2, "2 of 2", "second"},
      {3, 0, "1 of 2", "second"},
  };
  const char* names[] = {"first", "second", "third"};
  for (const Case& c : cases) {
    while (GetEntries_MarkerProcs() > 0) DeleteMarker_MarkerProcs(0);
    for (int32_t i = 0; i < c.markers; ++i) Add(T0 + i, names[i]);
    SelectByPaging(c.selected);
    Press("DeleteMarker");
    EXPECT_EQ(GetEntries_MarkerProcs(), c.markers - 1);
    EXPECT_EQ(Position(), c.position) << c.markers << " " << c.selected;
    EXPECT_EQ(Text("OldText"), c.text) << c.markers << " " << c.selected;
  }
}

TEST_F(MarkerDialogTest, AddingReadsTheTimeText) {
  struct Case {
    const char* typed;
    double expected;  // NaN: now
  };
  // A time without a date counts from today's midnight, so 12:30:00 becomes today + 45000 s.
  const double today = Midnight_RealTime();
  const double fifth = FromDate_RealTime("05-Jan-2026 10:00:00");
  const Case cases[] = {
      {"12:30:00", today + 12.5 * 3600},
      {"", NAN},
      {"05-Jan-2026 10:00:00", fifth},
      {"2026/01/05 10:00:00", fifth},
  };
  Enter("NewText", "  cell 3  ");
  // Surrounding spaces are trimmed from the new text.
  EXPECT_EQ(Text("NewText"), "cell 3");
  for (const Case& c : cases) {
    Enter("NewTime", c.typed);
    // The empty case should be "now", so the stored time must fall between these readings, give or
    // take one second.
    const double before = GetTime_RealTime();
    Press("NewMarker");
    const double after = GetTime_RealTime();
    // The new marker is selected; the time text is used up, the text stays.
    const int32_t selected = std::stoi(Position()) - 1;
    const Info m = Marker(selected);
    if (std::isnan(c.expected)) {
      EXPECT_GE(m.time, before - 1.0);
      EXPECT_LE(m.time, after + 1.0);
    } else {
      EXPECT_NEAR(m.time, c.expected, 1e-6) << c.typed;
    }
    EXPECT_STREQ(m.text, "cell 3");
    EXPECT_EQ(m.number, 0);
    EXPECT_EQ(Text("OldText"), "cell 3");
    EXPECT_EQ(Text("NewTime"), "") << c.typed;
    EXPECT_EQ(Text("NewText"), "cell 3");
  }
  EXPECT_EQ(GetEntries_MarkerProcs(), 4);
  // The trace list chooses the number: "Sweep" 0, then the traces.
  Choose("NewTrace", 3);
  EXPECT_EQ(Item(kId, "NewTrace").Text, std::string("Trace 2"));
  Enter("NewTime", "08:00:00");
  Press("NewMarker");
  EXPECT_EQ(Marker(std::stoi(Position()) - 1).number, 2);
}

TEST_F(MarkerDialogTest, AddingThatFailsBeepsAndSaysWhy) {
  struct Case {
    bool open;
    const char* typed;
    const char* alert;
  };
  const Case cases[] = {
      {false, "10:00:00", "Markers: adding failed, no file open"},
      {true, "ab-c", "Time not readable: ab-c"},
  };
  for (const Case& c : cases) {
    // Closing the data file is what makes the first case fail with "no file open".
    if (!c.open) Close_IOBytes(h().dataFile);
    Enter("NewTime", c.typed);
    const std::size_t asked = Asked_Responder().size();
    Press("NewMarker");
    EXPECT_TRUE(Holds(AlertsSince(asked), c.alert)) << c.typed;
    // Neither a closed file nor an unreadable time adds a marker.
    EXPECT_EQ(GetEntries_MarkerProcs(), 0);
    EXPECT_EQ(Text("NewTime"), "");  // used up, success or not
    if (!c.open) {
      // Reopened so the next case and TearDown have a file.
      ASSERT_TRUE(Open_IOBytes(StrRef(dir + "data.dat"), nullptr, 3, h().dataFile));
    }
  }
}

TEST_F(MarkerDialogTest, AReadOnlyFileDisablesTheNewMarkerPart) {
  h().writable = false;
  // The enabling is checked after Reset_MarkerDialog, both here and when the flag is set back.
  Reset_MarkerDialog();
  for (const char* name : {"NewMarker", "NewTrace", "NewTraceH", "NewGetTime", "NewTime", "NewTimeH", "NewText"})
    EXPECT_FALSE(Enabled(name)) << name;
  // Only the new-marker part goes: its text label and the notebook listing stay enabled.
  EXPECT_TRUE(Enabled("NewTextH"));
  EXPECT_TRUE(Enabled("ListMarkers"));
  // Pressing the disabled button adds nothing.
  Press("NewMarker");
  EXPECT_EQ(GetEntries_MarkerProcs(), 0);
  h().writable = true;
  Reset_MarkerDialog();
  EXPECT_TRUE(Enabled("NewMarker"));
}

TEST_F(MarkerDialogTest, EditingTheSelectedMarker) {
  Add(T0 + 1, "first");
  Add(T0 + 2, "solution 2", 300, 1);
  Reset_MarkerDialog();
  Enter("OldText", "  renamed  ");
  Info m = Marker(0);
  EXPECT_STREQ(m.text, "renamed");
  EXPECT_EQ(m.time, T0 + 1);
  EXPECT_EQ(m.number, 0);
  EXPECT_EQ(Text("OldText"), "renamed");
  // A stored edit triggers exactly one draw-last call.
  EXPECT_EQ(std::count(gFake.calls.begin(), gFake.calls.end(), "draw-last"), 1);

  // A number the trace list cannot show survives an edit of the text ...
  Press("NextMarker");
  Enter("OldText", "solution 3");
  m = Marker(1);
  EXPECT_STREQ(m.text, "solution 3");
  // Numbers above the list's range are kept by a text-only edit, as is the kind.
  EXPECT_EQ(m.number, 300);
  EXPECT_EQ(m.kind, 1);
  // ... and a trace chosen from the list replaces it.
  Choose("OldTrace", 3);
  m = Marker(1);
  EXPECT_EQ(m.number, 2);
  EXPECT_EQ(m.kind, 1);
  EXPECT_EQ(m.time, T0 + 2);
  EXPECT_STREQ(m.text, "solution 3");
}

// Edits are refused with an alert and leave the store, the field and the drawing untouched, while
// a delete goes through without that alert.
TEST_F(MarkerDialogTest, AReadOnlyFileRefusesEditsButDeletesInMemory) {
  AddThree();
  Reset_MarkerDialog();
  h().writable = false;
  std::size_t asked = Asked_Responder().size();
  Enter("OldText", "changed");
  EXPECT_TRUE(Holds(AlertsSince(asked), "Data file cannot be modified: It is \"read-only\"."));
  EXPECT_STREQ(Marker(0).text, "first");
  EXPECT_EQ(Text("OldText"), "first");
  EXPECT_TRUE(std::find(gFake.calls.begin(), gFake.calls.end(), "draw-last") == gFake.calls.end());

  asked = Asked_Responder().size();
  Press("DeleteMarker");
  EXPECT_FALSE(Holds(AlertsSince(asked), "Data file cannot be modified: It is \"read-only\"."));
  EXPECT_EQ(GetEntries_MarkerProcs(), 2);
  EXPECT_EQ(Position(), "1 of 2");
  EXPECT_EQ(Text("OldText"), "second");
}

TEST_F(MarkerDialogTest, ShowMarkerFindsTheMarkerOfTheCurrentSweep) {
  // Sweeps of 5 s start at −100, 0 and 20, so sweep 2 spans 0..5 and sweep 3 spans 20..25.
  TreeNode series = SeriesWithSweeps({-100, 0, 20}, 5, 1);
  Add(T0 - 10, "before");
  Add(T0 + 3.5, "in first");
  Add(T0 + 4, "also in first");
  Add(T0 + 12, "between");
  int32_t stimulation = 0;  // only its presence counts
  struct Case {
    int32_t sweep;  // 1-based in the series
    bool stimulation;
    const char* position;
    const char* text;
  };
  // Sweep 2 holds the markers at 3.5 and 4, and the first of them is marker 2. Sweep 3 holds none,
  // so "between" at 12, the last one before it, is taken. For sweep 1 every marker is later, so
  // the selection goes past the last one.
  const Case cases[] = {
      {2, true, "2 of 4", "in first"},        // the first marker in the span
      {3, true, "4 of 4", "between"},         // none in it: the one before
      {1, true, "5 of 4", "- no marker -"},   // every marker is later
      {2, false, "5 of 4", "- no marker -"},  // no stimulation: nothing happens
  };
  for (const Case& c : cases) {
    h().sweep = Get_Tree(series, c.sweep);
    // Only whether the pointer is null matters.
    h().stimulation = c.stimulation ? &stimulation : nullptr;
    Press("SweepToMarker");
    EXPECT_EQ(Position(), c.position) << c.sweep;
    EXPECT_EQ(Text("OldText"), c.text) << c.sweep;
  }
  h().stimulation = nullptr;
}

TEST_F(MarkerDialogTest, ShowSweepMovesToTheSweepAndPage) {
  TreeNode series = SeriesWithSweeps({-100, 0, 20}, 5, 1);
  Add(T0 - 10, "before");
  Add(T0 + 3.5, "in first");
  Add(T0 + 12, "between");
  Add(T0 + 100, "after all");
  // Nothing selected yet: the first marker is taken.
  Press("MarkerToSweep");
  EXPECT_EQ(Position(), "1 of 4");
  EXPECT_EQ(gFake.displayed, Get_Tree(series, 2));
  struct Case {
    int32_t marker;
    int32_t sweep;
    double page;
  };
  const Case cases[] = {
      {1, 2, 4.4},  // 3.5 s into a series of page width 1 s
      {0, 2, 1.0},  // before the sweep's start
      {2, 3, 1.0},
  };
  for (const Case& c : cases) {
    SelectByPaging(c.marker);
    gFake = Fakes{};
    // Set before each press so the check below shows that Show Sweep clears it.
    h().displayFlag2 = true;
    Press("MarkerToSweep");
    // The display is wiped and the sweep selected before the page is set and the sweep drawn.
    EXPECT_EQ(gFake.calls, (std::vector<std::string>{"wipe", "select", "page", "display"})) << c.marker;
    EXPECT_EQ(gFake.displayed, Get_Tree(series, c.sweep)) << c.marker;
    EXPECT_NEAR(gFake.page, c.page, 1e-9) << c.marker;
    EXPECT_FALSE(h().displayFlag2);
  }

  // After every sweep: the last sweep becomes the target, and the alert.
  SelectByPaging(3);
  gFake = Fakes{};
  std::size_t asked = Asked_Responder().size();
  Press("MarkerToSweep");
  EXPECT_TRUE(Holds(AlertsSince(asked), "No matching sweep found."));
  EXPECT_EQ(gFake.calls, std::vector<std::string>{"select"});
  EXPECT_EQ(h().sweep, Get_Tree(series, 3));

  // Past the last marker: nothing is selected.
  Press("NextMarker");
  asked = Asked_Responder().size();
  Press("MarkerToSweep");
  EXPECT_TRUE(Holds(AlertsSince(asked), "No marker selected."));

  // A series without a page width shows its first page.
  static_cast<PulsedSeries*>(series)->pageWidth = 0;
  SelectByPaging(1);
  Press("MarkerToSweep");
  EXPECT_EQ(gFake.page, 1.0);

  // During acquisition only the notebook hears of it.
  NotebookCapture_TreeTest notebook;
  State_StimBase.acquiring = true;
  gFake = Fakes{};
  Press("MarkerToSweep");
  // No hook is called while acquiring.
  EXPECT_TRUE(gFake.calls.empty());
  EXPECT_EQ(notebook.alertLines, std::vector<std::string>{"Cannot change Sweep while acquiring."});
}

TEST_F(MarkerDialogTest, TimeFromTheCurrentSweepOrNow) {
  TreeNode series = SeriesWithSweeps({0}, 1, 1);
  h().sweep = Get_Tree(series, 1);
  // The sweep's own time fills the time field, and adding then stores exactly that time.
  Press("NewGetTime");
  char date[40] = {};
  ToAltDate_RealTime(T0, date, true, false);
  EXPECT_EQ(Text("NewTime"), date);
  Press("NewMarker");
  EXPECT_EQ(Marker(0).time, T0);

  h().sweep = nullptr;
  // Without a current sweep the present time is used, here within 2 s.
  Press("NewGetTime");
  EXPECT_NEAR(FromDate_RealTime(StrRef::FromC(Text("NewTime").c_str())), GetTime_RealTime(), 2.0);
}

TEST_F(MarkerDialogTest, ListingToTheNotebookAndTheClipboard) {
  TreeNode series = SeriesWithSweeps({0}, 1, 1);
  std::strcpy(static_cast<PulsedSeries*>(series)->label, "IV");
  Add(T0 - 5, "early", 1);
  Add(T0 + 5, "late");
  auto date = [](double t) {
    char text[40] = {};
    ToDate_RealTime(t, text, true, false);
    return std::string(text);
  };
  // Markers and series are merged by time; a marker reads "marker[number] text" and a series reads
  // "series[1_1] label".
  const std::vector<std::string> listing = {date(T0 - 5) + " marker[1] early", date(T0) + " series[1_1] IV",
                                            date(T0 + 5) + " marker[0] late"};

  NotebookCapture_TreeTest notebook;
  Press("ListMarkers");
  // The notebook listing begins with an empty line.
  std::vector<std::string> expected = {""};
  expected.insert(expected.end(), listing.begin(), listing.end());
  EXPECT_EQ(notebook.lines, expected);

  // Copy is bound while the window is active; it puts the listing and an
  // empty line on the clipboard, lines ending in CR.
  ASSERT_EQ(gFake.copy, &Copy_MarkerDialog);
  gFake.copy();
  std::string clip;
  ASSERT_TRUE(OwnFlavor_Clipboard(kTextType_Clipboard, clip));
  // Each line ends in a carriage return, with no leading empty line.
  EXPECT_EQ(clip, listing[0] + "\r" + listing[1] + "\r" + listing[2] + "\r");

  // With the option key the window goes there as a picture instead.
  ASSERT_EQ(PutScrap_Clipboard(kTextType_Clipboard, "kept"), 0);
  gFake.optionDown = true;
  gFake.copy();
  ASSERT_TRUE(OwnFlavor_Clipboard(kTextType_Clipboard, clip));
  EXPECT_EQ(clip, "kept");
  EXPECT_EQ(gFake.calls, std::vector<std::string>{"picture"});
}

TEST_F(MarkerDialogTest, MarkersAddedElsewhereKeepTheSelection) {
  AddThree();
  SelectByPaging(2);
  // At T0 it comes before all three, so the selected "third" moves to 4 of 4 and stays selected.
  Add(T0, "protocol mark");  // goes in before the one shown
  EXPECT_EQ(Position(), "4 of 4");
  Enter("OldText", "third, edited");
  EXPECT_STREQ(Marker(3).text, "third, edited");
  EXPECT_STREQ(Marker(2).text, "second");

  // Past the last marker stays past the last one.
  Press("NextMarker");
  EXPECT_EQ(Position(), "5 of 4");
  // "latest" at T0 + 10 goes after all the others, so the selection moves to "6 of 5" and stays
  // past the last one; the edit below then changes nothing.
  Add(T0 + 10, "latest");
  EXPECT_EQ(Position(), "6 of 5");
  Enter("OldText", "nothing to store");
  EXPECT_STREQ(Marker(4).text, "latest");
}

TEST_F(MarkerDialogTest, ResetClearsTheFieldsAndSelectsTheFirst) {
  AddThree();
  SelectByPaging(2);
  Enter("NewText", "typed");
  Enter("NewTime", "11:00:00");
  Reset_MarkerDialog();
  // Reset empties both new-marker fields and selects the first marker.
  EXPECT_EQ(Text("NewText"), "");
  EXPECT_EQ(Text("NewTime"), "");
  EXPECT_EQ(Position(), "1 of 3");
  EXPECT_EQ(Text("OldText"), "first");

  // Closed, the reset only forgets; the reopened window has nothing selected.
  Shutdown_MarkerDialog();
  Reset_MarkerDialog();
  ASSERT_TRUE(Initialize_MarkerDialog());
  Update_ModDialog(&Dialog_MarkerDialog);
  EXPECT_EQ(Position(), "0 of 3");
}

TEST_F(MarkerDialogTest, AWindowThatCannotBePreparedSaysSo) {
  Shutdown_MarkerDialog();
  char name[96] = {};
  ItemBufferName_ModDialogUt("Markers", name);
  // A buffer holding the name the window would use for its items blocks the setup; once it is
  // deleted, Initialize_MarkerDialog succeeds.
  BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Heap);
  ASSERT_NE(taken, nullptr);
  const std::size_t asked = Asked_Responder().size();
  EXPECT_FALSE(Initialize_MarkerDialog());
  EXPECT_TRUE(Holds(AlertsSince(asked), "Cannot setup Markers Dialog"));
  EXPECT_EQ(DialogById(kId), nullptr);
  Delete_Buffer(taken);
  EXPECT_TRUE(Initialize_MarkerDialog());
  EXPECT_NE(DialogById(kId), nullptr);
}

TEST_F(MarkerDialogTest, HidingBroadcastsAndTheWindowSwitch) {
  AddThree();
  SelectByPaging(1);
  // The hide procedure returns true and leaves the window invisible.
  EXPECT_TRUE(Dialog_MarkerDialog.Handlers.HideProc(0));
  EXPECT_FALSE(Dialog_MarkerDialog.Visible);
  ASSERT_TRUE(Initialize_MarkerDialog());  // open already: nothing new
  BringToFront_ModDialog(&Dialog_MarkerDialog);
  RunLoop();
  // Bringing the window back keeps the earlier selection.
  EXPECT_EQ(Position(), "2 of 3");
  EXPECT_EQ(Text("OldText"), "second");

  DoBroadcast_ModDialog(2);
  // Broadcast 2 makes the window ask for its colours exactly once.
  EXPECT_EQ(std::count(gFake.calls.begin(), gFake.calls.end(), "colours"), 1);

  // The hidden switch list still runs for macros.
  DialogPtr d = DialogById(kId);
  *static_cast<uint8_t*>(d->Items[22]->ValueRef) = 3;
  d->Items[22]->ActionProc();
  EXPECT_EQ(gFake.switched, 3);
}

}  // namespace
