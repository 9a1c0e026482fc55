/*
 * Tests editing the analysis pool in memory: making, copying, renaming, deleting and moving
 * methods and functions, scrolling the lists, building function labels and checking equations.
 * Each test builds its pool with MakePool or InitAnalyses_94 and queues Responder answers before
 * the call that asks. When nobody answers, the default is taken: a proposed name, or "Cancel"
 * where a choice is required. Functions in a method are referred to by their numbers, counted from
 * 1, in graph entries, operands, cursor sources and anchors, so moving or deleting a function must
 * renumber every reference. AssignedPoolTest adds a stimulus tree whose sequences name methods,
 * for the checks that renaming and deleting keep those names in step.
 */
#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "base/Buffer.h"
#include "base/TermIO.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

using PoolTest = AnalysisTest;

// Joins the texts of the latest question with "|", or returns an empty string when nothing was
// asked.
std::string LastQuestion() {
  const auto& asked = Asked_Responder();
  if (asked.empty()) return {};
  std::string all;
  for (const std::string& t : asked.back().texts) all += t + "|";
  return all;
}

bool WasAsked(const std::string& text) {
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts)
      if (t.find(text) != std::string::npos) return true;
  return false;
}

// Methods are counted from 1 in the root in use.
void Name(int32_t n, const char* name) { std::strcpy(GetMethod_OnlineBase(OnlineRoot_OnlineBase, n)->name, name); }

TEST_F(PoolTest, APoolStartsWithOneMethodAndOneExtremum) {
  InitAnalyses_94();
  ASSERT_NE(OnlineRoot_OnlineBase, nullptr);
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 1);
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 1);
  // A fresh pool has one method with one Extremum function, and the master pool is the pool in
  // use.
  EXPECT_EQ(OnlineFunction_OnlineBase->kind, uint8_t(AnalysisFunctionKind::Extremum));
  EXPECT_EQ(MasterPool_OnlineBase, OnlinePool_OnlineBase);
  EXPECT_EQ(MasterRoot_OnlineBase, OnlineRoot_OnlineBase);
}

// In the assigned mode the tree in use is the data file's: the shutdown
// releases the analysis pool and leaves the data file's tree to its owner.
TEST_F(PoolTest, ShutdownReleasesTheAnalysisPoolOnly) {
  InitAnalyses_94();
  // After the initialisation the pool's own buffer is registered; after the shutdown it is gone,
  // while the data file's buffer stays with its one method.
  ASSERT_NE(Lookup_Buffer("Online.VX"), nullptr);
  Tree plot = DefineTree_OnlineProcs("AssignedPlotTest.VX");
  ASSERT_NE(plot, nullptr);
  TreeNode plotRoot = Create_Tree(plot, nullptr);
  ASSERT_NE(Create_Tree(plot, plotRoot), nullptr);
  State_StimBase.handle.onlinePlotTree = plot;
  OnlinePool_OnlineBase = plot;
  OnlineRoot_OnlineBase = AsRoot_OnlineBase(plotRoot);

  Shutdown_OnlineProcs();

  EXPECT_EQ(Lookup_Buffer("Online.VX"), nullptr);
  EXPECT_NE(Lookup_Buffer("AssignedPlotTest.VX"), nullptr);
  EXPECT_EQ(Entries_Tree(GetRoot_Tree(plot)), 1);
  // The handle is cleared before the tree is released, so the state does not keep naming a
  // released tree.
  State_StimBase.handle.onlinePlotTree = nullptr;
  Shutdown_Tree(plot);
  EXPECT_EQ(Lookup_Buffer("AssignedPlotTest.VX"), nullptr);
}

TEST_F(PoolTest, NewAndCopyProposeNumberedNames) {
  MakePool(1);
  AllocateOnline_93();
  AllocateOnline_93();
  Name(3, "IV");
  // With three methods the proposal is "Method-4", and the new method becomes the current one.
  DoNewOnline_OnlineProcs();  // nobody answers: the proposal is taken
  ASSERT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 4);
  EXPECT_STREQ(Method(4).name, "Method-4");
  EXPECT_EQ(OnlineMethod_OnlineBase, &Method(4));
  SwitchMethod_96(&Method(3));
  Name(4, "iv-5");
  // Copying method 3, "IV", proposes "IV-5", which clashes with "iv-5"; nobody answers, so the
  // copy is cancelled.
  DoCopyOnline_OnlineProcs();
  // "IV-5" clashes with "iv-5" without regard to case: asked, then cancelled.
  EXPECT_TRUE(WasAsked("Method name \"IV-5\" already exists:"));
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 4);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // The first answer takes the clashing proposal, button 3 asks for a new name, and the name typed
  // with spaces is trimmed to "IV copy".
  PushAnswer_Responder(ModalAnswer{1, {"IV-5"}});
  PushAnswer_Responder(ModalAnswer{3, {}});           // "New Name"
  PushAnswer_Responder(ModalAnswer{1, {"  IV copy "}});
  DoCopyOnline_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 5);
  EXPECT_STREQ(Method(5).name, "IV copy");
  EXPECT_EQ(Entries_Tree(&Method(5)), 1);
}

TEST_F(PoolTest, RenamingChecksOtherMethodsOnly) {
  MakePool(1);
  AllocateOnline_93();
  Name(1, "IV");
  Name(2, "Ramp");
  SwitchMethod_96(&Method(1));
  // The name is trimmed, and "iv" may replace "IV" because only the other methods are checked;
  // "RAMP" clashes with "Ramp" without regard to case and is refused without a question.
  DoNameOnline_OnlineProcs("  iv ");
  EXPECT_STREQ(Method(1).name, "iv");
  DoNameOnline_OnlineProcs("RAMP");
  EXPECT_STREQ(Method(1).name, "iv");
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(PoolTest, DeletingTheOnlyMethodLeavesADefaultOne) {
  MakePool(3);
  // MakePool(3) gives one method with three functions; deleting it leaves a fresh default method,
  // "Def-2", with one function.
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Yes"
  DoDeleteOnline_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 1);
  EXPECT_STREQ(Method(1).name, "Def-2");
  EXPECT_EQ(Entries_Tree(&Method(1)), 1);
  EXPECT_EQ(OnlineMethod_OnlineBase, &Method(1));
}

TEST_F(PoolTest, DeletingAsksAndNoKeepsTheMethod) {
  MakePool(1);
  // No answer is queued, so the question goes unanswered and the method stays.
  DoDeleteOnline_OnlineProcs();
  EXPECT_NE(LastQuestion().find("Really delete this analysis method?"), std::string::npos);
  EXPECT_STREQ(Method(1).name, "Def-1");
}

TEST_F(PoolTest, DeletingTheLastMethodMovesTheListUp) {
  MakePool(1);
  for (int32_t i = 0; i < 5; ++i) AllocateOnline_93();
  for (int32_t i = 1; i <= 6; ++i) Name(i, ("M" + std::to_string(i)).c_str());
  // Row 4 with scroll offset 2 shows the sixth method. After deleting it, M5 is current at row 3
  // with offset 2 kept (3 + 2 = 5).
  ActiveMethodIndex_OnlineBase = 4;
  MethodScrollOffset_OnlineBase = 2;
  OnlineMethod_OnlineBase = &Method(6);
  PushAnswer_Responder(ModalAnswer{2, {}});
  DoDeleteOnline_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 5);
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "M5");
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 3);
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 2);
}

TEST_F(PoolTest, MovingAMethodKeepsItsFunctions) {
  MakePool(1);
  for (int32_t i = 0; i < 4; ++i) AllocateOnline_93();
  for (int32_t i = 1; i <= 5; ++i) Name(i, ("M" + std::to_string(i)).c_str());
  SwitchMethod_96(&Method(2));
  AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, &Method(2)))->kind = 10;
  // M2, which now has two functions, moves to place 4; the other methods move up, and M2 keeps its
  // functions and stays current.
  PushAnswer_Responder(ModalAnswer{1, {"4"}});
  DoMoveOnline_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 5);
  const char* order[] = {"M1", "M3", "M4", "M2", "M5"};
  for (int32_t i = 0; i < 5; ++i) EXPECT_STREQ(Method(i + 1).name, order[i]);
  EXPECT_EQ(Entries_Tree(&Method(4)), 2);
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "M2");
}

struct ScrollCase {
  int32_t row, offset, entries, mode;
  int32_t wantRow, wantOffset;
};

TEST_F(PoolTest, ListScrollingKeepsTheCurrentRowVisible) {
  const ScrollCase table[] = {
      {1, 0, 8, 1, 1, 3}, {1, 3, 8, 1, 1, 4}, {2, 0, 8, 0, 1, 0}, {3, 1, 8, 0, 1, 0}, {3, 4, 8, 0, 4, 1},
      {2, 2, 8, 2, 1, 0}, {1, 0, 8, 3, 4, 4}, {1, 0, 0, 3, 1, 0}, {7, 0, 8, 5, 4, 0},
  };
  for (const ScrollCase& c : table) {
    int32_t row = c.row, offset = c.offset;
    // The row and offset are rewritten in place; each case gives the pair before and after, and an
    // empty list ends at row 1, offset 0.
    DoScroll_OnlineProcs(row, offset, c.entries, 4, 3, c.mode);
    EXPECT_EQ(row, c.wantRow) << c.row << " " << c.offset << " mode " << c.mode;
    EXPECT_EQ(offset, c.wantOffset) << c.row << " " << c.offset << " mode " << c.mode;
  }
}

// Five functions whose kinds tell them apart; graph 0 names 2, 4 and 5.
void FiveFunctions() {
  const uint8_t kinds[5] = {8, 9, 10, 11, 12};
  for (int32_t i = 1; i <= 5; ++i) {
    auto& f = *GetFunction_OnlineBase(OnlineMethod_OnlineBase, i);
    FillDefaultFunction_OnlineProcs(&f, kinds[i - 1]);
  }
  AnalysisGraphRecord& g = OnlineMethod_OnlineBase->graphs[0];
  g.entries[0] = {1, 2, 3, {}, 0, true, true, true};
  g.entries[1] = {4, 5, 3, {}, 0, true, true, true};
}

TEST_F(PoolTest, MovingAFunctionRenumbersEveryReference) {
  MakePool(5);
  FiveFunctions();
  auto& op = *GetFunction_OnlineBase(OnlineMethod_OnlineBase, 5);
  // Function 5 becomes an operator on 2 and 4, with cursor source 2 and anchor 3, so each kind of
  // reference is renumbered.
  FillDefaultFunction_OnlineProcs(&op, 29);
  op.leftOperand = 2;
  op.rightOperand = 4;
  op.cursorSource = 2;
  op.anchorFunction = 3;
  ActiveFunctionIndex_OnlineBase = 2;
  ScrollFunction_105(5);
  PushAnswer_Responder(ModalAnswer{1, {"4"}});
  // Moving function 2 to place 4 maps 2 to 4, 3 to 2 and 4 to 3, so operands 2 and 4 become 4 and
  // 3, cursor 2 becomes 4 and anchor 3 becomes 2; the current function moves with it.
  DoMoveFunction_OnlineProcs();
  const uint8_t kinds[5] = {8, 10, 11, 9, 29};
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(Function(i).kind, kinds[i - 1]) << i;
  const AnalysisGraphRecord& g = OnlineMethod_OnlineBase->graphs[0];
  EXPECT_EQ(g.entries[0].yFunction, 4);  // named the moved function
  EXPECT_EQ(g.entries[1].xFunction, 3);  // named 4, which moved up
  EXPECT_EQ(g.entries[1].yFunction, 5);
  EXPECT_EQ(Function(5).leftOperand, 4);
  EXPECT_EQ(Function(5).rightOperand, 3);
  EXPECT_EQ(Function(5).cursorSource, 4);
  EXPECT_EQ(Function(5).anchorFunction, 2);
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 4);
  EXPECT_EQ(OnlineFunction_OnlineBase, &Function(4));
}

TEST_F(PoolTest, DeletingAFunctionRenumbersItsReferences) {
  MakePool(5);
  FiveFunctions();
  auto& op = *GetFunction_OnlineBase(OnlineMethod_OnlineBase, 5);
  FillDefaultFunction_OnlineProcs(&op, 30);
  op.leftOperand = 4;
  op.rightOperand = 2;
  op.anchorFunction = 2;
  ActiveFunctionIndex_OnlineBase = 2;
  ScrollFunction_105(5);
  // Deleting function 2 shifts 3, 4 and 5 down by one; references to 2 become 0, and the graph
  // entry naming it is switched off.
  DoDeleteFunction_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 4);
  const AnalysisGraphRecord& g = OnlineMethod_OnlineBase->graphs[0];
  EXPECT_FALSE(g.entries[0].active);  // named the deleted function
  EXPECT_TRUE(g.entries[1].active);
  EXPECT_EQ(g.entries[1].xFunction, 3);
  EXPECT_EQ(g.entries[1].yFunction, 4);
  const AnalysisFunctionRecord& moved = Function(4);
  EXPECT_EQ(moved.kind, 30);
  EXPECT_EQ(moved.leftOperand, 3);
  EXPECT_EQ(moved.rightOperand, 0);  // no function: its result is missing, not another's
  EXPECT_EQ(moved.anchorFunction, 0);
  // The current function falls back to function 1.
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 1);
  EXPECT_EQ(OnlineFunction_OnlineBase, &Function(1));
}

TEST_F(PoolTest, TheLastFunctionCannotBeDeleted) {
  MakePool(1);
  Settings_Setup.MultiChannels = 2;
  // Two amplifiers expand the one user function into two entries, yet only one is visible, so the
  // delete is refused with a question.
  Expand_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 2);
  ScrollFunction_105(5);
  DoDeleteFunction_OnlineProcs();
  EXPECT_NE(LastQuestion().find("Cannot delete all functions."), std::string::npos);
  EXPECT_EQ(GetVisibleFunctions_67(OnlineMethod_OnlineBase), 1);
}

TEST_F(PoolTest, NewAndCopiedFunctionsGoAfterTheUserFunctions) {
  MakePool(2);
  Settings_Setup.MultiChannels = 2;
  Expand_OnlineProcs();
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 4);
  // The new function goes at place 3, after the two user functions and before the expanded ones; a
  // later expansion brings the method to six entries, three of them visible.
  DoNewFunction_OnlineProcs();
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 3);
  ReInitialize_99(true);
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 6);
  EXPECT_EQ(GetVisibleFunctions_67(OnlineMethod_OnlineBase), 3);
  ActiveFunctionIndex_OnlineBase = 1;
  ScrollFunction_105(5);
  OnlineFunction_OnlineBase->kind = 9;
  // The copy of function 1 (kind 9) lands at place 4, right after the three user functions, and
  // becomes current.
  DoCopyFunction_OnlineProcs();
  EXPECT_EQ(GetVisibleFunctions_67(OnlineMethod_OnlineBase), 4);
  EXPECT_EQ(Function(4).kind, 9);
  EXPECT_EQ(OnlineFunction_OnlineBase, &Function(4));
}

TEST_F(PoolTest, AClickOnAnEmptyFunctionRowCreatesAFunction) {
  MakePool(2);
  DoSetActiveFunction_OnlineProcs(2);
  EXPECT_EQ(OnlineFunction_OnlineBase, &Function(2));
  // Row 4 lies past the two functions, so a third function, not a fourth, is made with kind
  // Extremum and chosen.
  DoSetActiveFunction_OnlineProcs(4);
  ASSERT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 3);
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 3);
  EXPECT_EQ(OnlineFunction_OnlineBase, &Function(3));
  EXPECT_EQ(Function(3).kind, uint8_t(AnalysisFunctionKind::Extremum));
}

struct LabelCase {
  int32_t kind;
  int16_t left, right, trace;
  const char* name;
  int16_t amplifiers;
  const char* label;
};

TEST_F(PoolTest, FunctionLabelsCarryTheTraceWithOneAmplifier) {
  // With one amplifier a plain kind's label gets "_" and a trace suffix, as Max on trace 3 gives
  // "Max_3"; with two it does not. An own name, operators, Time and Online_i get no suffix. A
  // function number past the method's end gives "".
  const LabelCase table[] = {
      {8, 1, 1, 3, "", 1, "Max_3"},     {8, 1, 1, 3, "", 2, "Max"},       {8, 1, 1, 3, "Peak", 1, "Peak"},
      {10, 1, 1, 34, "", 1, "Mean_B2"}, {29, 2, 5, 1, "", 1, "a2+b5"},    {34, 1, 3, 1, "", 1, "log(a3)"},
      {36, 1, 3, 1, "", 1, "1/a3"},     {1, 1, 1, 2, "", 1, "Time"},      {52, 1, 1, 2, "", 1, "Online_i"},
  };
  MakePool(1);
  for (const LabelCase& c : table) {
    AnalysisFunctionRecord& f = Function(1);
    FillDefaultFunction_OnlineProcs(&f, c.kind);
    f.leftOperand = c.left;
    f.rightOperand = c.right;
    f.yTrace = c.trace;
    std::strcpy(f.name, c.name);
    Settings_Setup.MultiChannels = c.amplifiers;
    EXPECT_EQ(GenerateFunctionLabel_OnlineProcs(1, true), c.label);
  }
  EXPECT_EQ(GenerateFunctionLabel_OnlineProcs(2, true), "");
}

TEST_F(PoolTest, AnEquationThatDoesNotParseIsEmptiedWhenItsKindIsChosen) {
  MakePool(1);
  AnalysisFunctionRecord& f = Function(1);
  std::strcpy(f.equation, "  1+2*3");
  // Choosing the equation kind trims the leading spaces and labels the function with the quoted
  // equation; an equation that does not parse is emptied without a question.
  FillDefaultFunction_OnlineProcs(&f, 27);
  EXPECT_STREQ(f.equation, "1+2*3");
  EXPECT_STREQ(f.label, "\"1+2*3\"");
  std::strcpy(f.equation, "1+*");
  FillDefaultFunction_OnlineProcs(&f, 27);
  EXPECT_STREQ(f.equation, "");
  EXPECT_TRUE(Asked_Responder().empty());
}

// Collects notebook output; the hook lambda captures nothing, so it writes here.
std::string written;

TEST_F(PoolTest, AnEquationCheckedOnRequestReportsItsValueOrItsError) {
  MakePool(1);
  NotebookHooks_TermIO hooks{};
  hooks.write = [](StrRef text) { written += std::string(text.view()); };
  InstallNotebookHooks_TermIO(hooks);
  written.clear();
  AnalysisFunctionRecord& f = Function(1);
  FillDefaultFunction_OnlineProcs(&f, 27);
  std::strcpy(f.equation, "2*3");
  // A check on request writes the result to the notebook and refreshes the label; a bad equation
  // is reported with its position and kept as typed.
  EXPECT_TRUE(CheckParserText_OnlineProcs(true));
  EXPECT_NE(written.find("Equation result = "), std::string::npos) << written;
  EXPECT_STREQ(f.label, "\"2*3\"");
  std::strcpy(f.equation, "1+*");
  EXPECT_FALSE(CheckParserText_OnlineProcs(true));
  EXPECT_TRUE(WasAsked(" at position "));
  EXPECT_STREQ(f.equation, "1+*") << "a check on request keeps what the user typed";
  // Empty hooks are installed again so that later tests do not write here.
  InstallNotebookHooks_TermIO(NotebookHooks_TermIO{});
}

// The open data file's stimulus tree with sequences naming analysis methods.
class AssignedPoolTest : public PoolTest {
 protected:
  // Three sequences name "IV", "Ramp" and "iv"; the sequences form the open data file's stimulus
  // tree while the assigned mode is on.
  void SetUp() override {
    PoolTest::SetUp();
    stim = DefineTree_PgfPool("AssignedStim.VX");
    TreeNode root = Create_Tree(stim, nullptr);
    for (const char* method : {"IV", "Ramp", "iv"}) {
      StimulationRecord* s = AsStimulation_Stim(Create_Tree(stim, root));
      FillDefaultStimulation_PgfPool(s, StrRef::FromC(method));
      std::strcpy(s->analysisName, method);
    }
    State_StimBase.handle.stimTree = stim;
    State_StimBase.handle.stimRoot = root;
    Settings_Setup.OnlineControl = int8_t(OnlineControlMode::AutoStimControlAssigned);
  }
  // The handles are cleared before the stimulus tree is released.
  void TearDown() override {
    State_StimBase.handle.stimTree = nullptr;
    State_StimBase.handle.stimRoot = nullptr;
    Shutdown_Tree(stim);
    PoolTest::TearDown();
  }
  // Returns the method name of sequence n, counted from 1.
  static std::string Assigned(int32_t n) {
    return AsStimulation_Stim(Get_Tree(State_StimBase.handle.stimRoot, n))->analysisName;
  }
  Tree stim = nullptr;
};

TEST_F(AssignedPoolTest, RenamingAMethodRenamesItsAssignments) {
  MakePool(1);
  std::strcpy(OnlineMethod_OnlineBase->name, "IV");
  // Renaming "IV" renames sequences 1 and 3, since "iv" matches without regard to case, and leaves
  // "Ramp".
  DoNameOnline_OnlineProcs("Steps");
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "Steps");
  EXPECT_EQ(Assigned(1), "Steps");
  EXPECT_EQ(Assigned(2), "Ramp");
  EXPECT_EQ(Assigned(3), "Steps");
}

TEST_F(AssignedPoolTest, DeletingAnAssignedMethodAsksAndClearsItsAssignments) {
  MakePool(1);
  AllocateOnline_93();
  std::strcpy(Method(1).name, "IV");
  SwitchMethod_96(&Method(1));
  DoDeleteOnline_OnlineProcs();  // nobody answers: "Cancel"
  EXPECT_TRUE(WasAsked("This method is assigned e.g. to PGF-Template"));
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 2);
  EXPECT_EQ(Assigned(1), "IV");
  // Button 3 deletes the method and empties every assignment that named it, including the one in
  // other case.
  PushAnswer_Responder(ModalAnswer{3, {}});  // "Delete"
  DoDeleteOnline_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 1);
  EXPECT_EQ(Assigned(1), "");
  EXPECT_EQ(Assigned(2), "Ramp");
  EXPECT_EQ(Assigned(3), "");
}

TEST_F(AssignedPoolTest, AMethodNobodyNamesIsDeletedWithoutAQuestion) {
  MakePool(1);
  AllocateOnline_93();
  std::strcpy(Method(2).name, "Unused");
  SwitchMethod_96(&Method(2));
  // In assigned mode, a method that no sequence names is deleted with no question at all, not even
  // the usual one asking whether to delete.
  DoDeleteOnline_OnlineProcs();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(Entries_Tree(OnlineRoot_OnlineBase), 1);
}

}  // namespace
