#include "echem/MethodDialog.h"

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/ToolkitStart.h"
#include "echem/EISMethod.h"
#include "echem/tests/EchemMethodsFixture.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtTree.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/SetupDefaults.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A line breaks once it holds 81 characters (after the first line its CR
// counts), after its last comma, else after the 81st character; the blanks
// after a break go.
TEST(MethodText, LongTextsBreakAfterTheirCommas) {
  struct Case {
    std::string text, wrapped;
  };
  const std::string a49(49, 'a'), b60(60, 'b'), x81(81, 'x'), y79(79, 'y');
  const Case cases[] = {
      {"Start= 0.000V, Rate= 100.0mV/s", "Start= 0.000V, Rate= 100.0mV/s"},
      {a49 + ", " + b60, a49 + ",\r" + b60},
      {x81 + "   tail", x81 + "\rtail"},
      // The second line's CR is its first character: 80 more fill it.
      {x81 + y79 + "z,w", x81 + "\r" + y79 + "z\r,w"},
      {a49 + ", " + b60 + ", " + a49, a49 + ",\r" + b60 + ",\r" + a49},
  };
  for (const Case& c : cases) EXPECT_EQ(Wrap_MethodDialog(c.text), c.wrapped) << c.text;
}

// The window's items: the panes of the methods as the Protocol Editor lays
// them out, read only; without a data file the menu's showing is refused
// with its alert, the window switch's quietly, with the no-method pane.
class MethodWindow : public EchemMethods {
 protected:
  void SetUp() override {
    // The desk starts the buffers anew: before the pools are made.
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    EchemMethods::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest({}));
    InitModule_MethodDialog();
  }
  void TearDown() override {
    Shutdown_MethodDialog();
    EchemMethods::TearDown();
    CloseDesk_DialogTest();
  }
  // An open data file whose Replay target is a series of its own, and a
  // current protocol in whose context its method texts read back.
  void SelectSeries(TreeHandle& trees, TreeNode& series) {
    protocols_ = std::make_unique<TestPool_Prot>();
    SwitchProtocol_ProtProcs(protocols_->AddProtocol("Read"));
    ASSERT_TRUE(CreateTrees_TreeTools(trees));
    TreeNode group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(trees.pulsedTree, trees.pulsedRoot, group, 1, 1));
    ASSERT_TRUE(AddSeries_TreeTools(trees.pulsedTree, group, series, 1));
    TreeHandle& h = State_StimBase.handle;
    h.dataFile.open = true;
    h.group = group;
    h.series = series;
    h.targetLevel = 2;
  }
  void Deselect(TreeHandle& trees) {
    TreeHandle& h = State_StimBase.handle;
    h.dataFile.open = false;
    h.group = h.series = nullptr;
    h.targetLevel = 0;
    DeleteTrees_TreeTools(trees);
    SwitchProtocol_ProtProcs(nullptr);
    protocols_.reset();
  }
  // The event's text as a block of the store, its index out.
  static void Store(ProtocolEventRecord& event, int32_t& index) {
    EventToString_ProtASCII(event);
    std::string text;
    ASSERT_TRUE(EventText_EchemMethods(event, text));
    char error[256] = {};
    ASSERT_TRUE(AddMethod_MethodProcs(static_cast<MethodStore*>(State_StimBase.handle.methodStore), text.c_str(),
                                      static_cast<int32_t>(text.size()) + 1, index, StrVar(error, sizeof error - 1)));
  }
  BufferHandle list_ = nullptr;
  std::unique_ptr<TestPool_Prot> protocols_;
};

TEST_F(MethodWindow, ShowsNothingWithoutADataFile) {
  ASSERT_TRUE(Initialize_MethodDialog());
  DialogRecord& d = Dialog_MethodDialog;
  EXPECT_FALSE(d.Visible) << "made hidden at the start";
  EXPECT_STREQ(d.Items[kNoMethod_MethodDialog]->Text, "No Assigned Protocol Method");
  EXPECT_EQ(d.Items[kCvPane_MethodDialog]->Kind, ItemKind::FramedNumber);
  for (int32_t item = kSwvPane_MethodDialog; item < kNoMethod_MethodDialog; ++item) {
    const DialogItem& it = *d.Items[item];
    EXPECT_NE(it.Kind, ItemKind::Drag) << item;
    EXPECT_NE(it.Kind, ItemKind::EditText) << item;
  }
  Show_MethodDialog();
  EXPECT_TRUE(Asked("Cannot show method: No data file is open."));
  Reset_Responder();
  ToFront_MethodDialog();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_TRUE(d.Visible);
  EXPECT_EQ(ActivePane_MethodDialog(), kNoMethod_MethodDialog);
  EXPECT_EQ(Shown_MethodDialog().kind, 0);
  EXPECT_FALSE(d.Items[kCopyToAnalysis_MethodDialog]->Enabled);
}

// The Replay target's series as the menu and the window switch show it: a
// series no method acquired, or one whose method text was not stored, is
// told only when the menu asks and shows the no-method pane; a series with
// its method's text shows that method's pane, read only, either way.
TEST_F(MethodWindow, ASeriesWithoutAMethodIsToldOnlyWhenTheMenuAsks) {
  ASSERT_TRUE(Initialize_MethodDialog());
  // The method text reads back as an event of the protocol pool's kinds.
  TreeHandle trees;
  TreeNode series = nullptr;
  ASSERT_NO_FATAL_FAILURE(SelectSeries(trees, series));
  int32_t index = 0;
  ProtocolEventRecord cv = Cv(0.5, -0.1, 1);
  ASSERT_NO_FATAL_FAILURE(Store(cv, index));
  struct Case {
    const char* name;
    int32_t index;
    const char* told;
    bool cv;
  };
  const Case cases[] = {
      {"", 0, "Show Method: Series was not acquired by a method.", false},
      {"CV", 0, "Show Method: No method information stored with this series.", false},
      {"CV", index, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    PulsedSeries& s = *static_cast<PulsedSeries*>(series);
    std::strcpy(s.methodName, c.name);
    s.methodIndex = c.index;
    Reset_Responder();
    ToFront_MethodDialog();
    EXPECT_TRUE(Asked_Responder().empty()) << "the window switch tells nothing";
    EXPECT_EQ(ActivePane_MethodDialog() == kCvPane_MethodDialog, c.cv);
    EXPECT_EQ(ActivePane_MethodDialog() == kNoMethod_MethodDialog, !c.cv);
    Reset_Responder();
    Show_MethodDialog();
    if (c.told != nullptr) EXPECT_TRUE(Asked(c.told));
    if (c.told == nullptr) EXPECT_TRUE(Asked_Responder().empty());
    EXPECT_EQ(Shown_MethodDialog().kind, c.cv ? uint8_t(ProtocolEventKind::CV) : uint8_t(0));
  }
  Deselect(trees);
}

// "Copy To Analysis" builds the shown method's analysis anew, each method
// its own (the impedance's too), and selects it; an event of another kind
// builds nothing, and nothing is built while a protocol runs.
std::string selectedAnalysis;

TEST_F(MethodWindow, CopyToAnalysisBuildsAndSelectsEachMethodsAnalysis) {
  Hooks_MethodDialog h{};
  h.selectAnalysis = [](StrRef name) { selectedAnalysis = std::string(name.view()); };
  InstallHooks_MethodDialog(h);
  ProtocolEventRecord swv{};
  swv.kind = static_cast<uint8_t>(K::SqrVoltamm);
  ProtocolEventRecord eis{};
  eis.kind = static_cast<uint8_t>(K::EIS);
  ProtocolEventRecord beep{};
  beep.kind = static_cast<uint8_t>(K::Beep);
  const struct {
    ProtocolEventRecord event;
    const char* analysis;
    int32_t functions;
  } cases[] = {
      {swv, "SWV", 2}, {Ocp(1.0, false), "OCP", 3}, {Cv(0.5, -0.1, 1), "CV", 9}, {eis, "EIS", 13}, {beep, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Keyword_ProtTree(c.event.kind));
    selectedAnalysis.clear();
    EXPECT_EQ(CopyToAnalysis_MethodDialog(c.event), c.functions > 0);
    EXPECT_EQ(selectedAnalysis, c.analysis);
    if (c.functions == 0) continue;
    const AnalysisMethodRecord* made = Analysis(c.analysis);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Functions(made), c.functions);
  }
  State_StimBase.protocolRunning = true;
  selectedAnalysis.clear();
  EXPECT_FALSE(CopyToAnalysis_MethodDialog(eis));
  State_StimBase.protocolRunning = false;
  EXPECT_TRUE(HasLine("Cannot copy analysis while performing another task such as acquiring! "));
  EXPECT_EQ(selectedAnalysis, "");
  InstallHooks_MethodDialog({});
}

// The panes' values the window works out from the shown event: the cyclic
// run's total time (0.5 V up, 0.6 V down, 0.1 V back at 0.1 V/s: 12 s), the
// impedance run's frequencies and time as the method counts them; the OCP
// pane's duration is the event's own.
TEST_F(MethodWindow, ThePanesShowTheirRunsLengths) {
  ASSERT_TRUE(Initialize_MethodDialog());
  TreeHandle trees;
  TreeNode series = nullptr;
  ASSERT_NO_FATAL_FAILURE(SelectSeries(trees, series));
  ProtocolEventRecord eis{};
  eis.kind = static_cast<uint8_t>(K::EIS);
  EisPayload& e = As_ProtPayload<EisPayload>(eis);
  e.EisStartFreq = 100.0;
  e.EisEndFreq = 10.0;
  e.EisFreqPerDecade = 1;
  e.EisSine = 0.01;
  e.EisCycles = 3;
  e.EisSkip = 1;
  const std::string eisLength = TotLength_EISMethod(&e, false, 0.0);
  ASSERT_EQ(eisLength.rfind("2 -> ", 0), 0u) << eisLength;
  const auto window = [](int32_t editorItem) { return editorItem - 337 + kSwvPane_MethodDialog; };
  const struct {
    ProtocolEventRecord event;
    const char* name;
    int32_t editorItem;
    std::string text;  // empty: the item shows the payload's own number
  } cases[] = {
      {Cv(0.5, -0.1, 1), "CV", 397, "00:00:12"},
      {eis, "EIS", 422, eisLength},
      {Ocp(25.0, false), "OCP", 378, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProtocolEventRecord event = c.event;
    int32_t index = 0;
    ASSERT_NO_FATAL_FAILURE(Store(event, index));
    PulsedSeries& s = *static_cast<PulsedSeries*>(series);
    std::strcpy(s.methodName, c.name);
    s.methodIndex = index;
    Show_MethodDialog();
    ASSERT_EQ(Shown_MethodDialog().kind, c.event.kind);
    const DialogItem& item = *Dialog_MethodDialog.Items[window(c.editorItem)];
    if (c.text.empty()) {
      ASSERT_EQ(item.ValueType, ItemValueType::Double);
      EXPECT_EQ(*static_cast<const double*>(item.ValueRef), 25.0);
    } else {
      ASSERT_EQ(item.ValueType, ItemValueType::String);
      EXPECT_EQ(std::string(static_cast<const char*>(item.ValueRef)), c.text);
    }
  }
  Deselect(trees);
}

// Rows of `r` with a pixel other than the box's commonest one, in runs
// parted by rows without any: one run a line of text.
int32_t InkedRowRuns(const Surface& s, const Rect& r, Pixel& background) {
  std::map<Pixel, int32_t> counts;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) ++counts[GetPixel_Surface(s, x, y)];
  background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                 return a.second < b.second;
               })->first;
  int32_t runs = 0;
  bool inRun = false;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const bool ink = InkIn_DialogTest(s, Rect{r.left, y, r.right, y + 1}, background) > 0;
    if (ink && !inRun) ++runs;
    inRun = ink;
  }
  return runs;
}

// A two-cycle CV event's text takes four lines of 81 characters: each is
// drawn inside the text's box, from its top, and none runs to its right
// edge, where it would be cut.
TEST_F(MethodWindow, EveryLineOfTheMethodTextShowsWhole) {
  // The window in the configuration's own dialog font.
  InitFonts_38(Settings_Setup);
  ASSERT_TRUE(Initialize_MethodDialog());
  TreeHandle trees;
  TreeNode series = nullptr;
  ASSERT_NO_FATAL_FAILURE(SelectSeries(trees, series));
  ProtocolEventRecord cv = Cv(0.3, -0.1, 2);
  As_ProtPayload<CvPayload>(cv).CvDuration = 2.2;
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  std::strcpy(s.methodName, "CV");
  ASSERT_NO_FATAL_FAILURE(Store(cv, s.methodIndex));
  std::string text;
  ASSERT_TRUE(EventText_EchemMethods(cv, text));
  Show_MethodDialog();
  const std::string wrapped = Wrap_MethodDialog(text);
  const auto lines = static_cast<int32_t>(std::count(wrapped.begin(), wrapped.end(), '\r')) + 1;
  ASSERT_EQ(lines, 4) << wrapped;

  DialogRecord& d = Dialog_MethodDialog;
  ASSERT_TRUE(Asked_Responder().empty());
  ASSERT_TRUE(d.Visible);
  Update_ModDialog(&d);
  PictureFolder_DialogTest pictures;
  EXPECT_TRUE(pictures.SaveScreen("method_text.png"));
  const Surface* surface = ContentSurface_Desktop(d.MacWindow);
  ASSERT_NE(surface, nullptr);
  const Rect box = ToRect_ModDialogTools(d.Items[kMethodText_MethodDialog]->Rect);
  const Rect inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  Pixel background = 0;
  EXPECT_EQ(InkedRowRuns(*surface, inside, background), lines);
  const int32_t half = (inside.bottom - inside.top) / 2;
  EXPECT_GT(InkIn_DialogTest(*surface, Rect{inside.left, inside.top, inside.right, inside.top + half / 2}, background),
            0)
      << "the first line at the top";
  EXPECT_EQ(InkIn_DialogTest(*surface, Rect{inside.right - 3, inside.top, inside.right, inside.bottom}, background), 0)
      << "a line cut at the right edge";
  Deselect(trees);
}

// The window-switch list shows its entry whole, even the program's longest
// ("Switch to Analysis Window 1"): no ink in the last columns inside its
// frame, where a cut text would run.
void LongestSwitchList(DialogRecord& dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
  AddListItem_ModDialogUt(dialog, item, "Switch to Analysis Window 1");
  AddListItem_ModDialogUt(dialog, item, "Switch to Control Window");
}

TEST_F(MethodWindow, TheWindowSwitchShowsItsLongestEntryWhole) {
  InitFonts_38(Settings_Setup);
  Hooks_MethodDialog hooks{};
  hooks.createSwitchList = LongestSwitchList;
  InstallHooks_MethodDialog(hooks);
  ASSERT_TRUE(Initialize_MethodDialog());
  TreeHandle trees;
  TreeNode series = nullptr;
  ASSERT_NO_FATAL_FAILURE(SelectSeries(trees, series));
  ProtocolEventRecord cv = Cv(0.3, -0.1, 1);
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  std::strcpy(s.methodName, "CV");
  ASSERT_NO_FATAL_FAILURE(Store(cv, s.methodIndex));
  Show_MethodDialog();
  DialogRecord& d = Dialog_MethodDialog;
  ASSERT_TRUE(Asked_Responder().empty());
  ASSERT_TRUE(d.Visible);
  Update_ModDialog(&d);
  PictureFolder_DialogTest pictures;
  EXPECT_TRUE(pictures.SaveScreen("method_switch.png"));
  const Surface* surface = ContentSurface_Desktop(d.MacWindow);
  ASSERT_NE(surface, nullptr);
  const Rect box = ToRect_ModDialogTools(d.Items[kWindowSwitch_MethodDialog]->Rect);
  const Rect inside{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
  Pixel background = 0;
  EXPECT_EQ(InkedRowRuns(*surface, inside, background), 1) << "the entry's text";
  EXPECT_EQ(InkIn_DialogTest(*surface, Rect{inside.right - 4, inside.top, inside.right, inside.bottom}, background), 0)
      << "the text cut at the list's right edge";
  Deselect(trees);
  InstallHooks_MethodDialog({});
}

}  // namespace

namespace {

// "Copy To Protocol" puts the shown event after the current protocol's
// current event, a CV event inside its REPEAT owned by "CV", its payload as
// shown; without a protocol or while a protocol runs nothing is inserted.
class CopyToProtocol : public EchemMethods {
 protected:
  void SetUp() override {
    EchemMethods::SetUp();
    pool_ = std::make_unique<TestPool_Prot>();
  }
  void TearDown() override {
    SwitchProtocol_ProtProcs(nullptr);
    pool_.reset();
    State_StimBase.protocolRunning = false;
    EchemMethods::TearDown();
  }
  std::unique_ptr<TestPool_Prot> pool_;
};

TEST_F(CopyToProtocol, TheShownEventFollowsTheCurrentOneInItsOwnedRepeat) {
  const struct {
    const char* what;
    ProtocolEventRecord shown;
    std::vector<ProtocolEventKind> kinds;
    int32_t at;  // the copy's index
  } cases[] = {
      {"CV", Cv(0.5, -0.1, 3),
       {K::Beep, K::Repeat, K::CV, K::EndRepeat, K::Beep}, 2},
      {"OCP", Ocp(2.0, true), {K::Beep, K::OCP, K::Beep}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TreeNode p = pool_->AddProtocol(c.what);
    pool_->AddEvent(p, K::Beep);
    pool_->AddEvent(p, K::Beep);
    SwitchProtocol_ProtProcs(p);
    CurrentEvent_ProtBase = 0;
    AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 0;
    ASSERT_TRUE(CopyToProtocol_MethodDialog(c.shown));
    ASSERT_EQ(Entries_Tree(p), static_cast<int32_t>(c.kinds.size()));
    for (std::size_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_EQ(pool_->Event(p, static_cast<int32_t>(i)).kind, static_cast<uint8_t>(c.kinds[i])) << i;
    const ProtocolEventRecord& copy = pool_->Event(p, c.at);
    EXPECT_EQ(std::memcmp(copy.payload, c.shown.payload, sizeof copy.payload), 0);
    if (c.kinds[1] == K::Repeat) {
      EXPECT_STREQ(As_ProtPayload<RepeatPayload>(pool_->Event(p, 1)).RepOwner, "CV");
      EXPECT_EQ(copy.level, pool_->Event(p, 1).level + 1);
    }
    EXPECT_EQ(AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified, 1) << "a change to save";
  }
}

// The Edit menu's Copy gives the method's text line, a CV one inside a
// REPEAT block owned by "CV": pasted into a protocol it is the event again,
// in its block; without a text nothing is copied.
TEST_F(CopyToProtocol, TheEditMenusCopyPastesBackAsTheEventInItsBlock) {
  const struct {
    const char* what;
    ProtocolEventRecord event;
    std::vector<ProtocolEventKind> kinds;
    int32_t at;  // the pasted method's index
  } cases[] = {
      {"CV", Cv(0.5, -0.1, 3), {K::Beep, K::Repeat, K::CV, K::EndRepeat}, 2},
      {"OCP", Ocp(2.0, true), {K::Beep, K::OCP}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The method's text as the store keeps it: its event's file line.
    ProtocolEventRecord event = c.event;
    EventToString_ProtASCII(event);
    std::string text;
    ASSERT_TRUE(DecodeEvent_ProtASCII(&event, 1, 0, text, true));
    ASSERT_TRUE(CopyMethodText_MethodDialog(c.event, text));
    TextBuffer paste = Lookup_Buffer(StrRef::FromC("Edit.Paste"));
    ASSERT_NE(paste, nullptr);
    ASSERT_EQ(RecordCount_BufferText(paste), static_cast<int32_t>(c.kinds.size()) - 1);
    TreeNode p = pool_->AddProtocol(c.what);
    pool_->AddEvent(p, K::Beep);
    SwitchProtocol_ProtProcs(p);
    CurrentEvent_ProtBase = 0;
    PasteText_ProtASCII(paste);
    ASSERT_EQ(Entries_Tree(p), static_cast<int32_t>(c.kinds.size()));
    for (std::size_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_EQ(pool_->Event(p, static_cast<int32_t>(i)).kind, static_cast<uint8_t>(c.kinds[i])) << i;
    const ProtocolEventRecord& pasted = pool_->Event(p, c.at);
    EXPECT_EQ(std::memcmp(pasted.payload, c.event.payload, sizeof pasted.payload), 0);
    if (c.kinds[1] == K::Repeat) {
      EXPECT_STREQ(As_ProtPayload<RepeatPayload>(pool_->Event(p, 1)).RepOwner, "CV");
      EXPECT_EQ(pasted.level, pool_->Event(p, 1).level + 1);
    }
  }
  EXPECT_FALSE(CopyMethodText_MethodDialog(Ocp(1.0, false), ""));
}

TEST_F(CopyToProtocol, NothingIsCopiedWithoutAProtocolOrWhileOneRuns) {
  SwitchProtocol_ProtProcs(nullptr);
  EXPECT_FALSE(CopyToProtocol_MethodDialog(Ocp(1.0, false)));
  EXPECT_TRUE(Asked("Copy to Protocol: protocol is nil."));
  TreeNode p = pool_->AddProtocol("Busy");
  pool_->AddEvent(p, K::Beep);
  SwitchProtocol_ProtProcs(p);
  State_StimBase.protocolRunning = true;
  Notebook_ProtTest.clear();
  EXPECT_FALSE(CopyToProtocol_MethodDialog(Ocp(1.0, false)));
  EXPECT_EQ(Entries_Tree(p), 1);
  EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{"Cannot copy method while performing another task such as acquiring! "});
}

}  // namespace
