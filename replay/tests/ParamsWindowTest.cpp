// The "Parameters" window: the target field by field, the flag groups, the
// panes and the collapsed view, editing and its guard.
#include "base/IOBase.h"
#include "replay/tests/ParamsFixture.h"
#include "shell/Alert.h"
#include "dialog/ModDialogTools.h"
#include "shell/MacEnv.h"

#include <algorithm>
#include <fstream>

namespace {

// Uses the fixture as it stands: the tests below open the window with OpenParams and read items
// through At (the dialog item) and V (the shown value).
class ParamsWindow : public ParamsFixture {};

TEST_F(ParamsWindow, TheTargetAndItsAncestorsAreShownWithTheirAddress) {
  TreeNode series = MakeSeries(3, 2);
  // The counts make up the address: group 2, series 5 and sweep 3 give "SWEEP_2_5_3", and trace 1
  // of that sweep adds "_1".
  static_cast<PulsedGroup*>(group)->groupCount = 2;
  static_cast<PulsedSeries*>(series)->seriesCount = 5;
  TreeNode sweep = Child(series, 3);
  static_cast<PulsedSweep*>(sweep)->sweepCount = 3;
  OpenReplay(sweep);
  OpenParams();
  NewSelection_TreeProcs(sweep, true);
  EXPECT_STREQ(V(252).text, "SWEEP_2_5_3");
  EXPECT_STREQ(At(252).Text, "SWEEP_2_5_3");
  EXPECT_STREQ(V(141).text, "SERIES_2_5");
  EXPECT_STREQ(V(393).text, "TRACE_2_5_3_1");
  // MakeSeries(3, 2) gives each sweep two traces, so the sweep's Entries row reads 2.
  EXPECT_EQ(V(261).integer, 2) << "Entries: the sweep's traces";
  EXPECT_TRUE(At(21).Enabled);
  // The Entries item points straight at the shown value's integer, so it reads the value in place
  // and holds no copy.
  EXPECT_EQ(static_cast<int32_t*>(At(261).ValueRef), &V(261).integer);
}

TEST_F(ParamsWindow, WithoutATraceEveryValueIsDisabledAndZeroWhileTextsStay) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(Child(series, 1));
  OpenParams();
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  // A nonzero value first, so that reading zero after the reset proves the reset cleared it.
  ASSERT_GT(V(402).integer, 0);
  TargetReset_ShowPulsed();
  // Root, trace and amplifier values alike are disabled once no target is set.
  for (int32_t p : {21, 24, 402, 756, 762}) EXPECT_FALSE(At(p).Enabled) << p;
  EXPECT_EQ(V(402).integer, 0);
  EXPECT_STRNE(V(393).text, "") << "texts of the earlier target stay";
}

// A target replaces only the units it owns (the trace's X and Y units, the
// descriptors' units); every other number keeps the unit of its row.
TEST_F(ParamsWindow, NumbersKeepTheirRowsUnitsWhenATargetIsShown) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(Child(series, 1));
  OpenParams();
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  const struct {
    int32_t item;
    const char* unit;
  } cases[] = {{459, " Hz"}, {462, " \xBD"}, {471, " F"}, {480, " S"}, {492, "M"},
               {273, " C"},  {279, " A"},    {765, " V/pA"}, {777, " Hz"}, {441, "s"}};
  // Units are compared byte for byte: most carry a leading space, but items 492 and 441 carry
  // none.
  for (const auto& c : cases) EXPECT_STREQ(At(c.item).Unit, c.unit) << c.item;
}

// Every level's title row stands in its own pane: the amplifier pane shows
// "Amplifier State", the scan pane its own title.
TEST_F(ParamsWindow, EachPaneHoldsItsLevelsTitleRowAndItsFields) {
  // SECM is on so that the scan pane, pane 7 with selector item 954, exists.
  Settings_Setup.SECM = true;
  OpenParams();
  const struct {
    int32_t pane, paneItem, title, field;
  } cases[] = {{1, 948, 945, 21},  {2, 949, 942, 63},  {3, 950, 939, 141}, {4, 951, 936, 252},
               {5, 952, 933, 393}, {6, 953, 927, 756}, {7, 954, 930, 606}};
  for (const auto& c : cases) {
    // Each level's title row spans three items from `title`; each field is a value item and its
    // title at value + 1.
    for (int32_t item : {c.title, c.title + 1, c.title + 2, c.field, c.field + 1})
      EXPECT_EQ(At(item).Pane, c.pane) << item;
    SetPane_56(c.paneItem);
    EXPECT_EQ(ActivePane_ShowPulsed(), c.pane);
  }
}

// Group 1 flags are indexed by item number; index 0 is set as well.
TEST_F(ParamsWindow, AFreshConfigurationGetsTheDefaultFlagsInGroupOneWithoutTheRoot) {
  OpenParams();
  const uint8_t* one = Group(1);
  for (int32_t p : {0, 942, 939, 936, 933, 63, 75, 141, 144, 156, 159, 162, 252, 255, 267, 270, 393, 396, 414, 927,
                    756, 759, 762, 765, 777, 786, 792})
    EXPECT_EQ(one[p], 1) << p;
  // The root title row 945 is not on by default, and group 2 gets none of the defaults.
  EXPECT_EQ(one[945], 0);
  EXPECT_EQ(Group(2)[942], 0);
}

TEST_F(ParamsWindow, ChoosingFlagGroupThreeRebindsEveryCheckbox) {
  OpenParams();
  // Field flags bind one place down: checkbox 64 to flag 63, 65 to 64 and 925 to 924; level title
  // 933 binds to its own index.
  SetEditedGroup_ShowPulsed(3);
  EXPECT_EQ(EditedGroup_ShowPulsed(), 3);
  uint8_t* three = Group(3);
  EXPECT_EQ(At(64).ValueRef, &three[63]);
  EXPECT_EQ(At(65).ValueRef, &three[64]);
  EXPECT_EQ(At(933).ValueRef, &three[933]);
  EXPECT_EQ(At(925).ValueRef, &three[924]);
  const uint8_t* one = Group(1);
  // Items 3 to 6 of group 1 hold a one-of-four switch for the edited group: group 3 sets item 3 +
  // 2 = 5 alone.
  EXPECT_EQ(one[3] + one[4] + one[5] + one[6], 1);
  EXPECT_EQ(one[5], 1);
  EXPECT_EQ(At(5).ValueRef, &Group(1)[5]) << "the window's own state stays in group 1";
}

TEST_F(ParamsWindow, UserParameterTitlesAndUnitsComeFromTheSeriesDescriptors) {
  TreeNode series = MakeSeries(1, 1);
  auto& s = *static_cast<PulsedSeries*>(series);
  std::strcpy(s.userDescriptors[3].name, "Temp");
  std::strcpy(s.userDescriptors[3].unit, "K");
  OpenReplay(Child(series, 1));
  OpenParams();
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  // The title item keeps "User3" while the row beside it takes the descriptor's name and unit;
  // slot 3 was filled before the replay opened.
  EXPECT_STREQ(At(289).Text, "User3");
  EXPECT_STREQ(At(292).Text, "Temp");
  EXPECT_STREQ(At(291).Unit, "K");
}

TEST_F(ParamsWindow, ARead_onlyFileRefusesValueEditsButTheTexts) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(Child(series, 1));
  OpenParams();
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  // The guard answers true when it refuses an edit of an item.
  ItemQuery_ModDialog guard = P().Handlers.CheckItemProc;
  h().writable = false;
  Reset_Responder();
  // A value edit on a read-only file is refused, and the user is told why through the responder.
  EXPECT_TRUE(guard(147));
  ASSERT_FALSE(Asked_Responder().empty());
  const auto& texts = Asked_Responder().back().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot modify: data file opened read-only."), texts.end());
  // Item 183, the series comment, is a text, so the guard lets it through.
  EXPECT_FALSE(guard(183));
  // Item 60 is refused while its pane is hidden and allowed once pane 948 shows it.
  EXPECT_TRUE(guard(60)) << "not on the pane shown";
  SetPane_56(948);
  EXPECT_FALSE(guard(60));
  SetPane_56(950);
  // Acquiring refuses value edits even on the series pane, and writes the reason to the notebook.
  State_StimBase.acquiring = true;
  EXPECT_TRUE(guard(147));
  EXPECT_TRUE(NotebookHas("Cannot modify: still executing or acquiring... "));
  h().writable = true;
  // With the file writable again, item 18 is still refused during acquisition with an output
  // message, while item 17 passes.
  EXPECT_TRUE(guard(18));
  EXPECT_TRUE(NotebookHas("Cannot output: still acquiring... "));
  EXPECT_FALSE(guard(17));
  // Restored here because the State_StimBase acquiring flag is global.
  State_StimBase.acquiring = false;
}

// The collapsed view stacks only the flagged fields of the flagged levels.
TEST_F(ParamsWindow, TheCollapsedRootViewStacksItsFlaggedFields) {
  OpenParams();
  ASSERT_EQ(ScreenFactor_MacEnv, 1.0);
  uint8_t* one = Group(1);
  // Clears every field and title flag from 21 to 954, then flags only the root title and its Date
  // and Entries fields.
  std::fill(one + 21, one + 955, uint8_t{0});
  one[945] = one[21] = one[24] = 1;
  SetPane_56(2);
  EXPECT_EQ(ActivePane_ShowPulsed(), 0);
  // The rows stack from top 31, then 47 and 61: 16 pixels below the title, then one 14-pixel row.
  EXPECT_EQ(At(945).Rect.top, 31);
  EXPECT_EQ(At(22).Rect.top, 47);
  EXPECT_EQ(At(25).Rect.top, 61);
  EXPECT_EQ(At(21).Rect.left, 111);
  // Item 63's flag was cleared, so its row is not shown.
  EXPECT_FALSE(At(63).Visible);
  int32_t top = 0, left = 0, height = 0, width = 0;
  // The window shrinks to the stacked rows: 80 high and 230 wide.
  GetWindowPos_ModDialog(&P(), top, left, height, width);
  EXPECT_EQ(height, 80);
  EXPECT_EQ(width, 230);
}

TEST_F(ParamsWindow, LeavingTheCollapsedViewReturnsToThePaneBeforeWithItsPlaces) {
  OpenParams();
  SetPane_56(951);
  const Rect16 before = At(282).Rect;
  // A flagged field, so the collapsed view shows this row as well and moves it while that view is
  // shown.
  Group(1)[282] = 1;
  // Item 2 toggles the collapsed view: the first press enters pane 0, and the second returns to
  // the pane shown before.
  Execute_ModDialog(&P(), 2);
  EXPECT_EQ(ActivePane_ShowPulsed(), 0);
  Execute_ModDialog(&P(), 2);
  EXPECT_EQ(ActivePane_ShowPulsed(), 4) << "the sweep pane";
  EXPECT_EQ(At(282).Rect.top, before.top);
  EXPECT_EQ(At(282).Rect.left, before.left);
}

}  // namespace

namespace {

// Records every solution number that reaches the editSolution hook, in order.
std::vector<int32_t> edited;
// The solution base hook knows only number 3.
bool KnownThree(int32_t number) { return number == 3; }
void RecordEdit(StrRef, int32_t number, bool) { edited.push_back(number); }

class ParamsSolutions : public ParamsFixture {
 protected:
  // Points the default directory at the test directory and writes AllowAddingSolutions.On there,
  // so solutions can be added; the directory is restored in TearDown.
  void SetUp() override {
    ParamsFixture::SetUp();
    std::memcpy(savedDir, DefaultDir_IOBase, sizeof savedDir);
    std::strncpy(DefaultDir_IOBase, (dir + "/").c_str(), sizeof DefaultDir_IOBase - 1);
    std::ofstream(dir + "/AllowAddingSolutions.On") << "on\n";
    Hooks_ShowPulsed hooks{};
    hooks.locateSolution = KnownThree;
    hooks.editSolution = RecordEdit;
    InstallHooks_ShowPulsed(hooks);
    edited.clear();
    // Any non-null solution tree lets the solution buttons and editing work; the address of
    // solutionBase serves as one.
    h().solutionTree = reinterpret_cast<Tree>(&solutionBase);
  }
  void TearDown() override {
    std::memcpy(DefaultDir_IOBase, savedDir, sizeof savedDir);
    ParamsFixture::TearDown();
  }
  static int32_t Internal(TreeNode series, int32_t sweep) {
    return static_cast<PulsedTrace*>(Child(Child(series, sweep), 1))->intSolution;
  }
  // Queues two answers: the entered number, then the confirm question, where button 2 says yes and
  // button 1 says no.
  void Answer(const char* number, bool yes) {
    Reset_Responder();
    PushAnswer_Responder({1, {number}});
    PushAnswer_Responder({yes ? 2 : 1, {}});
  }
  char savedDir[sizeof DefaultDir_IOBase] = {};
  int32_t solutionBase = 0;
};

// A number the solution base does not hold would leave every later trace
// naming a solution that does not exist.
TEST_F(ParamsSolutions, AnUnknownSolutionNumberIsStoredOnlyWhenTheUserConfirmsIt) {
  TreeNode series = MakeSeries(2, 1);
  for (int32_t w = 1; w <= 2; ++w) static_cast<PulsedTrace*>(Child(Child(series, w), 1))->intSolution = 1;
  OpenReplay(Child(series, 1));
  OpenParams();
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  ASSERT_EQ(V(489).integer, 1);

  // Number 9 is unknown to KnownThree, so the user is asked to confirm; answering no stores
  // nothing.
  Answer("9", false);
  EditSolution_73("Internal Solution", 1, true);
  EXPECT_EQ(Internal(series, 1), 1) << "refused: nothing stored";
  EXPECT_EQ(Internal(series, 2), 1);
  EXPECT_TRUE(edited.empty());

  // Confirming stores 9 in this trace and in every later sweep's trace.
  Answer("9", true);
  EditSolution_73("Internal Solution", 1, true);
  EXPECT_EQ(Internal(series, 1), 9);
  EXPECT_EQ(Internal(series, 2), 9) << "the sweeps after it too";
  EXPECT_EQ(V(489).integer, 9);

  // Only one answer is queued: a known number needs no confirmation question.
  Reset_Responder();
  PushAnswer_Responder({1, {"3"}});
  EditSolution_73("Internal Solution", 9, true);
  EXPECT_EQ(Internal(series, 1), 3) << "a known number needs no question";
  EXPECT_EQ(Asked_Responder().size(), 1u);
  // The refused edit never reached the hook; 9 and 3 did, in that order.
  EXPECT_EQ(edited, (std::vector<int32_t>{9, 3}));
}

}  // namespace

namespace {

TEST_F(ParamsWindow, TheSolutionButtonsComeAndGoWithTheSolutionBase) {
  int32_t base = 0;
  OpenParams();
  // The Internal Solution item's right edge before any solution base, which the base narrows.
  const int16_t right = At(490).Rect.right;
  EXPECT_FALSE(At(1).Visible);
  h().solutionTree = reinterpret_cast<Tree>(&base);
  NewFileOpened_ShowPulsed();
  // A second call must not narrow the item twice.
  NewFileOpened_ShowPulsed();
  EXPECT_TRUE(At(1).Visible && At(9).Visible && At(1).Enabled);
  EXPECT_STREQ(At(490).Text, "Int.Sol.");
  EXPECT_STREQ(At(496).Text, "Ext.Sol.");
  // Example: the item gives up 46 pixels once, and the button's right edge sits 40 pixels right of
  // the item, at right - 6.
  EXPECT_EQ(At(490).Rect.right, right - 46) << "once, however often it is called";
  EXPECT_EQ(At(1).Rect.right, right - 6) << "the button in the freed space";
  // Without a base the buttons hide and the long titles and the old width come back.
  h().solutionTree = nullptr;
  NewFileOpened_ShowPulsed();
  EXPECT_FALSE(At(1).Visible || At(9).Visible);
  EXPECT_STREQ(At(490).Text, "Internal Solution");
  EXPECT_STREQ(At(496).Text, "External Solution");
  EXPECT_EQ(At(490).Rect.right, right);
}

}  // namespace

namespace {

TEST_F(ParamsWindow, FlagButtonsClearSetDefaultsAndCopyGroupsButTheWindowsOwnState) {
  OpenParams();
  SetEditedGroup_ShowPulsed(2);
  uint8_t* two = Group(2);
  two[300] = two[945] = 1;
  // Clears every flag of the edited group, the root title 945 included.
  Execute_ModDialog(&P(), 20);  // "Clear all Flags"
  EXPECT_EQ(two[300] + two[945], 0);
  Group(1)[400] = 1;
  Group(1)[7] = 1;
  // The final selection mode makes the copy take group 1 as its source.
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  Execute_ModDialog(&P(), 10);  // "Copy Flags from" Gr.1
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  EXPECT_EQ(two[400], 1);
  EXPECT_EQ(two[942], 1) << "group 1's defaults came along";
  // Item 7 lies in the window's own state, the low indices that stay in group 1 and are not
  // copied.
  EXPECT_EQ(two[7], 0) << "the window's own state is not copied";
  EXPECT_EQ(EditedGroup_ShowPulsed(), 2);
}

// "Default Flags" fills the edited group with the defaults and leaves the
// other groups as they were.
TEST_F(ParamsWindow, DefaultFlagsGoToTheEditedGroupAlone) {
  OpenParams();
  uint8_t* one = Group(1);
  one[945] = 1;
  one[942] = 0;
  SetEditedGroup_ShowPulsed(3);
  uint8_t* three = Group(3);
  three[300] = 1;
  // The group is cleared first and then given the defaults, so the stray flag 300 goes.
  Execute_ModDialog(&P(), 19);  // "Default Flags"
  for (int32_t p : {942, 939, 936, 933, 63, 414, 927, 756, 792}) EXPECT_EQ(three[p], 1) << p;
  EXPECT_EQ(three[300], 0) << "cleared first";
  EXPECT_EQ(three[945], 0);
  EXPECT_EQ(one[945], 1) << "group 1 keeps its own flags";
  EXPECT_EQ(one[942], 0) << "and gets no defaults";
  // Item 5 stays set because group 3 is still the edited one.
  EXPECT_EQ(one[5], 1) << "the switch of the edited group stays";
  // Defaulting group 1 itself turns on its defaults and clears 945, and its item 0 stays set.
  SetEditedGroup_ShowPulsed(1);
  Execute_ModDialog(&P(), 19);
  EXPECT_EQ(one[942], 1);
  EXPECT_EQ(one[945], 0);
  EXPECT_EQ(one[0], 1);
}

// Scan hook: returns fixed scan values for any node and reports success.
bool Scan(TreeNode, ScanParams_ShowPulsed& p) {
  p.scanMode = 3;
  p.xOrigin = 1e-6;
  p.matrixXIndex = 7;
  return true;
}

TEST_F(ParamsWindow, ScanParametersAreShownOnlyForAScanBlockWithSECMOn) {
  Settings_Setup.SECM = true;
  Hooks_ShowPulsed hooks{};
  hooks.scanParameters = Scan;
  InstallHooks_ShowPulsed(hooks);
  TreeNode series = MakeSeries(1, 1);
  auto& s = *static_cast<PulsedSeries*>(series);
  // Scan mode 3 in byte 4 of the series scan block is shown as "Depth-Scan" even without the "SCM"
  // tag.
  s.scan.bytes[4] = 3;
  OpenReplay(Child(Child(series, 1), 1));
  OpenParams();
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  EXPECT_STREQ(V(606).text, "Depth-Scan");
  EXPECT_EQ(V(639).real, 0.0) << "no \"SCM\" block: only the scan mode";
  // With the "SCM" tag, the hook's values fill the scan rows.
  std::memcpy(s.scan.bytes, "SCM", 3);
  NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
  EXPECT_EQ(V(639).real, 1e-6);
  EXPECT_EQ(V(702).integer, 7);
  EXPECT_STREQ(At(679).Text, "Z Increment") << "a depth scan steps in Z";
  // Restored because Settings_Setup is global and shared by later tests.
  Settings_Setup.SECM = false;
}

}  // namespace
