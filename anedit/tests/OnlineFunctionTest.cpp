// The "Function Type" chooser, opened from the Analysis window and driven as
// macros and the mouse drive it: its layout by run kind, what a click, "Done"
// and "Cancel" do to the function, and what it looks like.
#include "anedit/OnlineFunction.h"

#include "analysis/OnlineFill.h"
#include "anedit/tests/OnlineWindowFixture.h"

#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/HeadlessBackend.h"
#include "shell/Graphics.h"
#include "tree/RunState.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace {

// The "Function Type" dialog record that every helper below reads.
DialogRecord& Chooser() { return Dialog_OnlineFunction; }
// Each kind's radio button is the item kFirstKind_OnlineFunction + kind, so kind 10 is ten items
// past the first kind button.
int32_t ButtonOf(int32_t kind) { return kind + kFirstKind_OnlineFunction; }
// An item counts as laid out only if it lies within ItemCount and has a known kind; kinds without
// a button leave their items NotKnown.
bool Laid(int32_t item) {
  return item <= Chooser().ItemCount && Chooser().Items[item]->Kind != ItemKind::NotKnown;
}
// Reads the byte behind a button's ValueRef; a nonzero value marks it selected.
uint8_t Value(int32_t item) { return *static_cast<const uint8_t*>(Chooser().Items[item]->ValueRef); }
// The item that shows the chooser's selection, 0 for none.
int32_t Selected() {
  int32_t selected = 0;
  for (int32_t item = kFirstKind_OnlineFunction; item <= kLastKind_OnlineFunction; ++item)
    if (Laid(item) && Value(item) != 0) {
      // Flags a second selected button but keeps scanning, so the last one found is returned.
      EXPECT_EQ(selected, 0) << "two buttons selected";
      selected = item;
    }
  return selected;
}
// The macro line that clicks the button of a kind. Items 1 and 2, below, are "Done" and "Cancel".
std::string Kind(int32_t kind) { return "OnlineFunction " + std::to_string(ButtonOf(kind)) + " 1"; }
const std::string kDone = "OnlineFunction 1 1";
const std::string kCancel = "OnlineFunction 2 1";

// Expands inclusive ranges, so {{17, 18}, {21, 23}} gives 17, 18, 21, 22, 23.
std::vector<int32_t> Kinds(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  std::vector<int32_t> kinds;
  for (const auto& [first, last] : ranges)
    for (int32_t k = first; k <= last; ++k) kinds.push_back(k);
  return kinds;
}

// For one run kind and scanning switch: the dialog's width, the kinds that get no button, and some
// captions expected for kinds that do.
struct LayoutCase {
  uint8_t programKind;
  bool secm;
  int32_t width;
  std::vector<int32_t> absentKinds;
  std::map<int32_t, std::string> captions;
};

// Each run kind gives a different set of buttons and captions, while program kinds 0 and 1 share a
// width of 837 and kinds 2 and 3 share 719. With scanning on, kind 1 lacks only kind 69, while
// kind 0 without it also lacks 80 to 82, 96, 97, 100 and 101.
TEST(FunctionTypeLayout, ColumnsAndButtonsFollowTheRunKindAndTheScanningSwitch) {
  const LayoutCase cases[] = {
      {0, false, 837, Kinds({{69, 69}, {80, 82}, {96, 97}, {100, 101}}),
       {{66, "Reversal"}, {55, "Cell Potential"}, {62, "Int. Solution"}, {19, "User_Param1"}}},
      {1, true, 837, Kinds({{69, 69}}), {{80, "X-position"}, {101, "3D_Y"}, {84, "Baseline"}}},
      {2, false, 719,
       Kinds({{17, 18}, {21, 23}, {57, 59}, {61, 62}, {69, 69}, {71, 71}, {80, 82}, {84, 97}, {100, 101}}),
       {{66, "Zero Crossing"}, {55, "OCP"}, {56, "Electrode Area"}, {63, "Solution"}, {72, "Solution Value"}}},
      {3, false, 719, Kinds({{17, 18}, {21, 23}, {55, 59}, {61, 61}, {69, 69}, {80, 82}, {84, 97}, {100, 101}}),
       {{62, "Int. Solution"}, {71, "Int. Sol. Value"}, {63, "Ext. Solution"}, {72, "Ext. Sol. Value"}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(int(c.programKind));
    EXPECT_EQ(GetDialogWidth_14(c.programKind), c.width);
    EXPECT_EQ(GetDialogHeight_13(), 492);
    std::set<std::string> names;
    std::set<std::pair<int32_t, int32_t>> places;
    std::map<int32_t, std::string> captionOf;
    // No two items may share a name or a grid cell, and every item number lies between the first
    // kind button and the last item.
    for (const ChooserItem_OnlineFunction& i : Layout_OnlineFunction(c.programKind, c.secm)) {
      EXPECT_TRUE(names.insert(i.name).second) << i.name;
      EXPECT_TRUE(places.insert({i.column, i.row}).second) << i.name;
      EXPECT_GE(i.item, kFirstKind_OnlineFunction);
      EXPECT_LE(i.item, kItems_OnlineFunction);
      EXPECT_NE(i.item, 126) << "there is no heading 126";
      // Inside the window and clear of "Cancel" and "Done" at the bottom right.
      const int32_t left = 4 + 118 * i.column, bottom = 17 + 16 * i.row;
      EXPECT_LE(left + 112, c.width) << i.name;
      EXPECT_TRUE(bottom <= 492 - 27 || left + 112 <= c.width - 242) << i.name;
      if (i.item <= kLastKind_OnlineFunction) {
        // Captions are keyed by kind, so a kind laid out twice fails here.
        EXPECT_TRUE(captionOf.emplace(i.item - kFirstKind_OnlineFunction, i.caption).second) << i.item;
      }
    }
    // Every kind gets exactly one button unless the case lists it as absent.
    for (int32_t kind = 0; kind < FunctionKinds_OnlineBase; ++kind) {
      const bool absent = std::find(c.absentKinds.begin(), c.absentKinds.end(), kind) != c.absentKinds.end();
      EXPECT_EQ(captionOf.count(kind), absent ? 0u : 1u) << kind;
    }
    for (const auto& [kind, caption] : c.captions) EXPECT_EQ(captionOf[kind], caption) << kind;
  }
  // The headings start their columns; a group that follows another leaves
  // one empty row where the table asks for it.
  const auto at = [](uint8_t programKind, const char* name) {
    for (const auto& i : Layout_OnlineFunction(programKind, false))
      if (std::string(i.name) == name) return std::pair{i.column, i.row};
    // The pair (-1, -1) marks a name the layout does not hold, so a missing heading fails the
    // comparisons below.
    return std::pair{-1, -1};
  };
  EXPECT_EQ(at(0, "Timing"), std::pair(0, 0));
  EXPECT_EQ(at(0, "XSegment"), std::pair(0, 8));
  EXPECT_EQ(at(0, "APAnalysis"), std::pair(2, 7));
  EXPECT_EQ(at(0, "Spectra"), std::pair(6, 0));
  EXPECT_EQ(at(0, "HistoH"), std::pair(6, 4));
  EXPECT_EQ(at(2, "TraceParam"), std::pair(2, 5)) << "below the lock-in group after one empty row";
  EXPECT_EQ(at(2, "Math"), std::pair(3, 0));
}

// Saves and restores the run kind and the third user parameter, both of which tests below change.
class FunctionChooser : public AnalysisWindow {
 protected:
  void SetUp() override {
    AnalysisWindow::SetUp();
    savedKind = ProgramKind_StimBase;
    savedParam = Settings_Setup.UserParam[2];
  }
  void TearDown() override {
    ProgramKind_StimBase = savedKind;
    Settings_Setup.UserParam[2] = savedParam;
    AnalysisWindow::TearDown();
  }
  // The first function of "IV" with a name and bounds of its own.
  AnalysisFunctionRecord& Own() {
    // The name and bounds differ from a fresh kind's defaults, so the tests can tell the
    // function's own record from one the chooser filled in.
    AnalysisFunctionRecord& f = *OnlineFunction_OnlineBase;
    std::strcpy(f.name, "Peak");
    f.leftBound = 0.3;
    f.rightBound = 0.6;
    return f;
  }
  uint8_t savedKind = 0;
  ParamChannelRecord savedParam{};
};

TEST_F(FunctionChooser, AClickGivesTheKindItsDefaultsAndTheOldKindItsOwnRecord) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord& f = Own();
  // The chooser opens on the current function, whose kind 7 (Extremum) is the selected button.
  ASSERT_TRUE(Play("A ChangeFuncKind 1"));
  ASSERT_TRUE(Chooser().Visible);
  EXPECT_STREQ(Chooser().IdName, "OnlineFunction");
  EXPECT_EQ(Selected(), ButtonOf(7));

  // A click changes the same record in place: kind 10 gets its defaults (empty name, left bound
  // 0), the analysis is marked modified, and the Analysis window's type text follows at once.
  ASSERT_TRUE(Play(Kind(10)));
  EXPECT_EQ(&f, OnlineFunction_OnlineBase);
  EXPECT_EQ(f.kind, 10);
  EXPECT_STREQ(f.name, "") << "the defaults of Mean";
  EXPECT_EQ(f.leftBound, 0.0);
  EXPECT_EQ(Selected(), ButtonOf(10));
  EXPECT_TRUE(State_StimBase.onlineModified);
  char type[64] = {}, operation[64] = {};
  TypeTexts_OnlineFill(10, type, operation);
  EXPECT_EQ(Text(kType), type) << "the Analysis window shows the new kind at once";

  // Clicking back to kind 7 brings back the function's own name and bounds, which the chooser kept
  // from when it opened.
  ASSERT_TRUE(Play(Kind(7)));
  EXPECT_EQ(f.kind, 7);
  EXPECT_STREQ(f.name, "Peak");
  EXPECT_EQ(f.leftBound, 0.3);
  EXPECT_EQ(f.rightBound, 0.6);

  // After clicks on 13 and 28, "Cancel" puts back the record from when the chooser opened: kind 7,
  // "Peak", right bound 0.6.
  ASSERT_TRUE(Play(Kind(13)));
  ASSERT_TRUE(Play(Kind(28)));
  ASSERT_TRUE(Play(kCancel));
  EXPECT_FALSE(Chooser().Visible);
  EXPECT_TRUE(Chooser().Cancelled);
  EXPECT_EQ(f.kind, 7);
  EXPECT_STREQ(f.name, "Peak");
  EXPECT_EQ(f.rightBound, 0.6);

  ASSERT_TRUE(Play("A ChangeFuncKind 1"));
  ASSERT_TRUE(Play(Kind(8)));
  // "Done" keeps the last clicked kind and adds no function.
  ASSERT_TRUE(Play(kDone));
  EXPECT_FALSE(Chooser().Visible);
  EXPECT_FALSE(Chooser().Cancelled);
  EXPECT_EQ(f.kind, 8);
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 1);
}

// A new function starts as Extremum. "Cancel" deletes it and the function that was current before
// becomes current again; "Done" keeps it with its chosen kind.
TEST_F(FunctionChooser, CancelDeletesANewFunctionAndDoneKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord* first = &Own();
  const struct {
    std::string open;
    std::string end;
    int32_t functions;
    int32_t kind;
  } cases[] = {
      {"A NewFunction 1", kCancel, 1, 7},
      {"A NewFunction 1", kDone, 2, 10},
      {"A Ana3 1", kCancel, 2, 10},  // an empty row appends a function too
      {"A Ana3 1", "OnlineFunction 1 1", 3, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open + " / " + c.end);
    ASSERT_TRUE(Play(c.open));
    ASSERT_TRUE(Chooser().Visible);
    EXPECT_EQ(Selected(), ButtonOf(7)) << "a new function starts as Extremum";
    EXPECT_NE(OnlineFunction_OnlineBase, first);
    ASSERT_TRUE(Play(Kind(10)));
    ASSERT_TRUE(Play(c.end));
    EXPECT_FALSE(Chooser().Visible);
    EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), c.functions);
    EXPECT_EQ(OnlineFunction_OnlineBase->kind, c.kind);
  }
  EXPECT_STREQ(first->name, "Peak");
  EXPECT_EQ(first->kind, 7);
}

// "Done" checks the entries of the graph being edited: a trace-valued kind
// no longer pairs with a measurement, so that entry goes off; a click alone
// and "Cancel" leave the entries alone.
TEST_F(FunctionChooser, DoneSwitchesOffAnEntryTheNewKindNoLongerFits) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // A second function is made, so graph entry 0 can pair function 1 on X with function 2 on Y.
  ASSERT_TRUE(Play("A NewFunction 1"));
  ASSERT_TRUE(Play(kDone));
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 2);
  GraphEntryRecord& entry = OnlineMethod_OnlineBase->graphs[ActiveGraphIndex_OnlineBase].entries[0];
  const struct {
    std::string end;
    bool active;
  } cases[] = {{kCancel, true}, {kDone, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    entry.active = true;
    entry.xFunction = 1;
    entry.yFunction = 2;
    // ChangeFuncKind acts on the current function, the second one, which entry 0 uses for Y.
    ASSERT_TRUE(Play("A ChangeFuncKind 1"));
    ASSERT_TRUE(Play(Kind(39)));
    EXPECT_TRUE(entry.active) << "a click alone does not check";
    ASSERT_TRUE(Play(c.end));
    // Kind 39 makes the second function trace-valued, so only "Done" switches the entry off;
    // "Cancel" leaves it on.
    EXPECT_EQ(entry.active, c.active);
  }
}

TEST_F(FunctionChooser, CancellingTheOnlyNewFunctionKeepsItAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // DelFunction is refused, so the method keeps its single function for the check below.
  ASSERT_TRUE(Play("A DelFunction 1"));  // refused: the method keeps one function
  AnalysisFunctionRecord& f = Own();
  // The chooser opened as for a new function on the method's only one.
  SetFunctionKind_OnlineFunction(true);
  ASSERT_TRUE(Play(Kind(12)));
  ASSERT_TRUE(Play(kCancel));
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 1);
  EXPECT_EQ(f.kind, 7);
  EXPECT_STREQ(f.name, "Peak");
}

TEST_F(FunctionChooser, AReadOnlyAnalysisRefusesEveryKindButDoneAndCancelWork) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord& f = Own();
  // Only the bytes before label are compared below, so what follows label is not checked.
  const AnalysisFunctionRecord before = f;
  State_StimBase.onlineReadOnly = true;
  State_StimBase.onlineModified = false;
  for (const std::string& end : {kDone, kCancel}) {
    ASSERT_TRUE(Play("A ChangeFuncKind 1"));
    // The click's result is not asserted: it is refused, and kind 7 stays selected.
    Play(Kind(10));
    EXPECT_EQ(Selected(), ButtonOf(7));
    ASSERT_TRUE(Play(end));
    EXPECT_FALSE(Chooser().Visible);
    // Neither "Done" nor "Cancel" changes the function, and both close the chooser.
    EXPECT_EQ(std::memcmp(&f, &before, offsetof(AnalysisFunctionRecord, label)), 0) << end;
  }
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  // The refused clicks leave the analysis unmodified.
  EXPECT_FALSE(State_StimBase.onlineModified);
}

TEST_F(FunctionChooser, OpensOnlyForAFunctionAndShowsNoButtonForAKindWithout) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  OnlineFunction_OnlineBase = nullptr;
  // With no current function the chooser does not open.
  SetFunctionKind_OnlineFunction(false);
  EXPECT_FALSE(Chooser().Visible);
  OnlineFunction_OnlineBase = f;
  // Kind 69 has no button in this layout, so no button shows as selected, and "Done" leaves the
  // kind as it was.
  f->kind = 69;
  ASSERT_TRUE(Play("A ChangeFuncKind 1"));
  ASSERT_TRUE(Chooser().Visible);
  EXPECT_EQ(Selected(), 0);
  ASSERT_TRUE(Play(kDone));
  EXPECT_EQ(f->kind, 69);
}

TEST_F(FunctionChooser, TheConfiguredUserParameterNamesBecomeCaptions) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(Chooser().Items[ButtonOf(108)]->Text, "User_Param3");
  // The name is zeroed before the copy so that no bytes of the old caption remain after the
  // shorter new name.
  std::memset(Settings_Setup.UserParam[2].name, 0, sizeof Settings_Setup.UserParam[2].name);
  std::strcpy(Settings_Setup.UserParam[2].name, "Bath flow");
  // Reopening the chooser reads the parameter names again and refreshes the caption.
  ASSERT_TRUE(Play("A ChangeFuncKind 1"));
  EXPECT_STREQ(Chooser().Items[ButtonOf(108)]->Text, "Bath flow");
  // A name that fills its 32 characters has no end mark of its own.
  std::memset(Settings_Setup.UserParam[2].name, 'x', sizeof Settings_Setup.UserParam[2].name);
  ASSERT_TRUE(Play("A ChangeFuncKind 1"));
  // The caption is exactly the 32 characters of the name, with nothing read past them.
  EXPECT_EQ(std::string(Chooser().Items[ButtonOf(108)]->Text), std::string(32, 'x'));
}

// The chooser is not modal: a macro (or the engine choosing the method of a
// beginning series) can make another function current while it is open. Its
// saved record then belongs to a function that is no longer current, and
// neither a click nor "Cancel" may write it into the current one or delete
// that one.
TEST_F(FunctionChooser, AnotherCurrentFunctionIsNeverOverwrittenOrDeleted) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord& peak = Own();
  const struct {
    std::string open;
    std::string away;
    std::string end;
  } cases[] = {
      {"A NewFunction 1", "A Ana1 1", kCancel},
      {"A ChangeFuncKind 1", "A OA2 1", Kind(10)},
      {"A ChangeFuncKind 1", "A OA2 1", kDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open + " / " + c.away + " / " + c.end);
    // OA1 and Ana1 make "Peak" the current function before each case.
    ASSERT_TRUE(Play("A OA1 1"));
    ASSERT_TRUE(Play("A Ana1 1"));
    ASSERT_EQ(OnlineFunction_OnlineBase, &peak);
    ASSERT_TRUE(Play(c.open));
    ASSERT_TRUE(Chooser().Visible);
    ASSERT_TRUE(Play(c.away));
    // The modified flag is cleared so the end step can be shown to set nothing.
    State_StimBase.onlineModified = false;
    AnalysisFunctionRecord* current = OnlineFunction_OnlineBase;
    const AnalysisFunctionRecord before = *current;
    const int32_t count = Entries_Tree(OnlineMethod_OnlineBase);
    // Its result is not asserted. Whether it is a click on a kind, "Done" or "Cancel", the chooser
    // must close, leave the function that is now current byte for byte as it was up to label, keep
    // the count of functions, and report the mismatch in the notebook.
    Play(c.end);
    EXPECT_EQ(OnlineFunction_OnlineBase, current);
    EXPECT_EQ(std::memcmp(current, &before, offsetof(AnalysisFunctionRecord, label)), 0);
    EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), count);
    EXPECT_FALSE(Chooser().Visible);
    EXPECT_TRUE(NotebookHas("Function Type: the function is no longer the current one, nothing was changed."));
    EXPECT_STREQ(peak.name, "Peak");
    EXPECT_EQ(peak.kind, 7);
    EXPECT_FALSE(State_StimBase.onlineModified) << "nothing was modified";
  }
}

// The real keys and mouse through the main loop.
class ChooserEvents : public FunctionChooser {
 protected:
  // Runs the queued script through the headless backend, clears it, and polls the dialog loop
  // until no poll does work, the input is used up and the mouse button is up. The limit of 400
  // polls keeps the loop from running forever.
  void Run() {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(script, error)) << error;
    script.clear();
    for (int32_t limit = 400; limit > 0; --limit)
      if (!DoPoll_ModDialogLoop(true) && InputExhausted_MacEnv() && !Button_Desktop()) break;
  }
  // Aims 8 pixels in from the item's left edge, at its vertical middle, and converts that point
  // from the chooser window's coordinates to global coordinates before queueing the click.
  void Click(int32_t item) {
    const DialogItem& it = *Chooser().Items[item];
    Point p{it.Rect.left + 8, (it.Rect.top + it.Rect.bottom) / 2};
    LocalToGlobal_Painter(*PortOf_Graphics(Chooser().Window), p);
    script += "wait 600\nclick " + std::to_string(p.h) + " " + std::to_string(p.v) + "\n";
  }
  void Key(const char* name) { script += std::string("key ") + name + "\n"; }
  std::string script;
};

TEST_F(ChooserEvents, ReturnIsDoneEscapeAndTheCloseBoxAreCancel) {
  ASSERT_NO_FATAL_FAILURE(Open());
  AnalysisFunctionRecord& f = Own();
  const struct {
    const char* end;
    int32_t kind;
    bool cancelled;
  } cases[] = {{"return", 10, false}, {"escape", 10, true}, {nullptr, 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end != nullptr ? c.end : "close box");
    ASSERT_TRUE(Play("A ChangeFuncKind 1"));
    Click(ButtonOf(c.cancelled ? 11 : 10));
    ASSERT_NO_FATAL_FAILURE(Run());
    EXPECT_EQ(f.kind, c.cancelled ? 11 : 10) << "the click reached the button";
    if (c.end != nullptr) {
      Key(c.end);
      ASSERT_NO_FATAL_FAILURE(Run());
    } else {
      // Closing the window by its close box counts as "Cancel".
      EXPECT_TRUE(Close_ModDialog(&Chooser()));
    }
    EXPECT_FALSE(Chooser().Visible);
    EXPECT_EQ(Chooser().Cancelled, c.cancelled);
    EXPECT_EQ(f.kind, c.kind);
  }
}

// The picture: every laid-out button and heading has ink in its rectangle,
// the chosen kind's circle is filled and the others are not, and the empty
// row between two groups stays clean.
TEST_F(ChooserEvents, TheWindowShowsEveryButtonAndFillsTheChosenOne) {
  const struct {
    uint8_t programKind;
    int32_t width;
  } cases[] = {{0, 837}, {2, 719}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.programKind));
    ProgramKind_StimBase = c.programKind;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Play("A ChangeFuncKind 1"));
    ASSERT_NO_FATAL_FAILURE(Run());
    const Surface* s = ContentSurface_Desktop(Chooser().MacWindow);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, 492);
    ExpectTitleInPlace_DialogTest(Chooser().MacWindow, "Function Type");
    // The background colour is sampled 3 pixels in from the top right corner, a point with no item
    // on it.
    const Pixel back = GetPixel_Surface(*s, c.width - 3, 3);
    // Column 0 (x from 4 to 4 + 112), down to the bottom of row 7 (17 + 16 * 7 = 129): the empty
    // row above XSegment, which sits at row 8.
    const Rect gap{4, 115, 116, 129};
    EXPECT_EQ(InkIn_DialogTest(*s, gap, back), 0) << "the empty row between Timing and Stim. Properties";
    ExpectInkInItems_DialogTest(Chooser(), {}, back);
    // Counts ink in a 5 by 5 box at a radio button's circle, 8 pixels in from the left edge. More
    // than 8 inked pixels means the circle is filled.
    const auto dot = [&](int32_t item) {
      const Rect16& r = Chooser().Items[item]->Rect;
      const int32_t cx = r.left + 8, cy = (r.top + r.bottom) / 2;
      return InkIn_DialogTest(*s, Rect{cx - 2, cy - 2, cx + 2, cy + 2}, back);
    };
    EXPECT_GT(dot(ButtonOf(7)), 8) << "Extremum is chosen";
    EXPECT_EQ(dot(ButtonOf(10)), 0);
    Click(ButtonOf(10));
    ASSERT_NO_FATAL_FAILURE(Run());
    EXPECT_EQ(dot(ButtonOf(7)), 0);
    EXPECT_GT(dot(ButtonOf(10)), 8) << "Mean is chosen";
    Key("escape");
    ASSERT_NO_FATAL_FAILURE(Run());
    // Shuts the window modules down and starts them again, so the next case opens for its own run
    // kind and width.
    Shutdown_OnlineWindow();
    InitModules_OnlineWindow();
  }
}

}  // namespace
