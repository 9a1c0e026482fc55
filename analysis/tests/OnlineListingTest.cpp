/*
 * Checks the text lines FunctionLine_OnlineFill builds for the functions of the current online
 * method, the notebook listing from ListFunction_OnlineFill and the "Edit.Paste" buffer filled by
 * DoListFunction_OnlineFill(true). An operand that points to an earlier function expands into that
 * function's own line in brackets, while one pointing to itself or to a later function becomes an
 * error text. Lines are cut at 256 characters. The fixture builds a fresh method for each case and
 * collects the notebook lines.
 */
#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "settings/Setup.h"
#include "tree/Tree.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixture's MakePool, Function and notebook supply the method, its 1-based function records
// and the collected notebook lines.
class ListingTest : public AnalysisTest {
 protected:
  // A method of the given functions; each gets its number's notebook-free
  // defaults first, then the fields the case sets.
  static void Method(const std::vector<AnalysisFunctionRecord>& functions) {
    MakePool(int32_t(functions.size()));
    for (std::size_t i = 0; i < functions.size(); ++i) {
      AnalysisFunctionRecord& f = Function(int32_t(i + 1));
      const AnalysisFunctionRecord& c = functions[i];
      // Only these fields come from the case; every other field keeps the value the pool gave.
      f.kind = c.kind;
      f.leftOperand = c.leftOperand;
      f.rightOperand = c.rightOperand;
      f.yTrace = c.yTrace;
      f.constant = c.constant;
      f.sourceValue = c.sourceValue;
      // The whole fixed-size array is copied, so a name is never cut at its terminator.
      std::memcpy(f.name, c.name, sizeof f.name);
      std::memcpy(f.equation, c.equation, sizeof f.equation);
    }
  }
  // Trace 1 gives the "_1" suffix of names such as Max_1, and trace 34 gives "_B2".
  static AnalysisFunctionRecord Fn(int32_t kind, int16_t left = 0, int16_t right = 0, int16_t trace = 1) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(kind);
    f.leftOperand = left;
    f.rightOperand = right;
    f.yTrace = trace;
    return f;
  }
  // Function numbers run from 1 to the method's entry count.
  static std::vector<std::string> Listed() {
    std::vector<std::string> lines;
    for (int32_t n = 1; n <= Entries_Tree(OnlineMethod_OnlineBase); ++n) lines.push_back(FunctionLine_OnlineFill(n));
    return lines;
  }
};

// Function 4 takes function 3 as its right operand, so function 3's whole expansion appears in
// brackets, while the leaf functions 1 and 2 appear by name.
TEST_F(ListingTest, TheWorkedExampleGoesToTheNotebookAfterAnEmptyLine) {
  Method({Fn(8), Fn(9), Fn(30, 1, 2), Fn(33, 0, 3)});
  notebook.clear();
  ListFunction_OnlineFill();
  const std::vector<std::string> expected = {
      "",
      "  1: Max_1",
      "  2: Min_1",
      "  3: a1-b2 = Max_1 - Min_1",
      "  4: abs(a3) = abs(  [ a1-b2 = Max_1 - Min_1 ] )",
  };
  EXPECT_EQ(notebook, expected);
}

struct LineCase {
  const char* what;
  std::vector<AnalysisFunctionRecord> functions;
  int32_t n;
  std::string line;
};

// A source value n reads ValueName[n - 1]: 3 gives "Flow" and 2 gives "Temp". A constant of 0.2 on
// kind 89 is shown as 20 % to 80 %, and 1.5e-3 on kind 28 is shown as 1.5000m.
TEST_F(ListingTest, LinesByKind) {
  AnalysisFunctionRecord named = Fn(8);
  std::strcpy(named.name, "Peak");
  AnalysisFunctionRecord constant = Fn(28);
  constant.sourceValue = 3;
  AnalysisFunctionRecord typed = Fn(28);
  typed.constant = 1.5e-3;
  AnalysisFunctionRecord given = Fn(98);
  given.sourceValue = 2;
  AnalysisFunctionRecord rise = Fn(89);
  rise.constant = 0.2;
  AnalysisFunctionRecord equation = Fn(27);
  std::strcpy(equation.equation, "a1*2");
  AnalysisFunctionRecord plain = Fn(27);
  std::strcpy(plain.name, "Doubled");
  std::strcpy(plain.equation, "a1*2");
  const LineCase table[] = {
      {"a plain operand has no brackets", {Fn(8), Fn(9), Fn(30, 1, 2), Fn(37, 0, 3)}, 4,
       "  4: 1/log(a3) = 1 / log(  [ a1-b2 = Max_1 - Min_1 ] )"},
      {"own name as operand", {named, Fn(33, 0, 1)}, 2, "  2: abs(a1) = abs( Peak_1 )"},
      {"own name in its line", {named}, 1, "  1: Peak_1"},
      {"shared value", {Fn(8), Fn(8), Fn(8), Fn(8), constant}, 5, "  5: Constant = Flow"},
      {"typed value", {typed}, 1, "  1: Constant =  1.5000m"},
      {"Y(x) of a shared value", {given}, 1, "  1: Y(Temp)"},
      {"threshold percent", {rise}, 1, "  1: rise_time :  20.0 % ->  80.0 %"},
      {"trace buffer", {Fn(8, 0, 0, 34)}, 1, "  1: Max_B2"},
      {"timing kinds have no trace", {Fn(0), Fn(24)}, 2, "  2: SerTime"},
      {"equation twice", {equation}, 1, "  1: \"a1*2\" \"a1*2\""},
      {"named equation", {plain}, 1, "  1: Doubled \"a1*2\""},
      {"left operand ahead", {Fn(8), Fn(29, 3, 1), Fn(9)}, 2,
       "  2: a3+b1 =  ERROR: left argument > function index!  + Max_1"},
      {"right operand ahead", {Fn(8), Fn(30, 1, 3), Fn(9)}, 2,
       "  2: a1-b3 = Max_1 -  ERROR: right argument > function index! "},
      {"operand 0 adds nothing", {Fn(31, 0, 0)}, 1, "  1: a0*b0 =  * "},
      {"reciprocal has no closing text", {Fn(8), Fn(36, 0, 1)}, 2, "  2: 1/a1 = 1 / Max_1"},
      {"3D of an earlier function", {Fn(8), Fn(100, 1)}, 2, "  2: 3D_X( Max_1 )"},
      {"3D of a later function", {Fn(101, 2), Fn(8)}, 1, "  1: 3D_Y(  ERROR: left argument > function index!  )"},
  };
  // Set once, because each Method call rebuilds only the functions.
  std::strcpy(Settings_Setup.ValueName[2], "Flow");
  std::strcpy(Settings_Setup.ValueName[1], "Temp");
  for (const LineCase& c : table) {
    SCOPED_TRACE(c.what);
    Method(c.functions);
    EXPECT_EQ(FunctionLine_OnlineFill(c.n), c.line);
  }
}

// An operand naming its own function would expand without end.
TEST_F(ListingTest, SelfReferencesEndWithAnErrorText) {
  // Function 1 adds itself, function 2 takes itself as right operand and function 3 takes itself
  // as left operand.
  Method({Fn(29, 1, 1), Fn(33, 0, 2), Fn(100, 3)});
  const std::vector<std::string> expected = {
      "  1: a1+b1 =  ERROR: left argument = function index!  +  ERROR: right argument = function index! ",
      "  2: abs(a2) = abs(  ERROR: right argument = function index!  )",
      "  3: 3D_X(  ERROR: left argument = function index!  )",
  };
  EXPECT_EQ(Listed(), expected);
}

// Each function n adds function n - 1 to itself, so a full expansion would repeat function 1 about
// 2^199 times; the line stops at 256 characters. The number takes four places, which leaves "200:"
// with no leading spaces.
TEST_F(ListingTest, LinesAreCutAt256CharactersAndDeepChainsStayCheap) {
  std::vector<AnalysisFunctionRecord> functions = {Fn(8)};
  for (int16_t n = 2; n <= 200; ++n) functions.push_back(Fn(29, int16_t(n - 1), int16_t(n - 1)));
  Method(functions);
  const std::string line = FunctionLine_OnlineFill(200);
  EXPECT_EQ(line.size(), 256u);
  EXPECT_EQ(line.substr(0, 27), "200: a199+b199 =  [ a198+b1");
}

// With the only function deleted, the notebook gets just the leading empty line and the paste
// buffer holds one record.
TEST_F(ListingTest, AMethodWithoutFunctionsListsOnlyTheEmptyLine) {
  MakePool(1);
  TreeNode first = Get_Tree(OnlineMethod_OnlineBase, 1);
  Delete_Tree(OnlinePool_OnlineBase, first);
  notebook.clear();
  ListFunction_OnlineFill();
  EXPECT_EQ(notebook, std::vector<std::string>{""});
  DoListFunction_OnlineFill(true);
  TextBuffer paste = Lookup_Buffer(StrRef("Edit.Paste"));
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(RecordCount_BufferText(paste), 1);
}

// Three functions give four records, the last one empty; listing again replaces the records
// instead of adding to them.
TEST_F(ListingTest, TheClipboardGetsTheLinesAndAnEmptyLastLine) {
  Method({Fn(8), Fn(9), Fn(30, 1, 2)});
  DoListFunction_OnlineFill(true);
  TextBuffer paste = Lookup_Buffer(StrRef("Edit.Paste"));
  ASSERT_NE(paste, nullptr);
  ASSERT_EQ(RecordCount_BufferText(paste), 4);
  char text[257] = "";
  Get_BufferText(paste, 3, text);
  EXPECT_STREQ(text, "  3: a1-b2 = Max_1 - Min_1");
  Get_BufferText(paste, 4, text);
  EXPECT_STREQ(text, "");
  DoListFunction_OnlineFill(true);
  EXPECT_EQ(RecordCount_BufferText(Lookup_Buffer(StrRef("Edit.Paste"))), 4);
}

// A buffer already named "Edit.Paste" with directory organization prevents the paste buffer from
// being made. The notebook then gets only the error line, and once the blocking buffer is deleted
// no other buffer of that name is left.
TEST_F(ListingTest, APasteBufferThatCannotBeMadeListsNothing) {
  Method({Fn(8)});
  BufferHandle old = Lookup_Buffer(StrRef("Edit.Paste"));
  if (old != nullptr) Delete_Buffer(old);
  BufferHandle blocking = Create_Buffer(StrRef("Edit.Paste"), BufferOrganization::Directory);
  ASSERT_NE(blocking, nullptr);
  notebook.clear();
  DoListFunction_OnlineFill(true);
  EXPECT_EQ(notebook, std::vector<std::string>{"Could not create paste buffer."});
  Delete_Buffer(blocking);
  EXPECT_EQ(Lookup_Buffer(StrRef("Edit.Paste")), nullptr);
}

// Building a line rewrites the stored label, here from "stale" to "a1+b1", and adds no functions.
TEST_F(ListingTest, ListingRecomputesShownNamesAndChangesNothingElse) {
  Method({Fn(8), Fn(29, 1, 1)});
  std::strcpy(Function(2).label, "stale");
  Function(2).leftOperand = 1;
  Function(2).rightOperand = 1;
  FunctionLine_OnlineFill(2);
  EXPECT_STREQ(Function(2).label, "a1+b1");
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 2);
}

}  // namespace
