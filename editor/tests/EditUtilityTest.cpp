/*
 * Tests the editing helpers on a text opened by the fixture: reading another buffer in at the
 * cursor, writing ranges out to a buffer, searching for a string, stepping by characters and
 * words, and inserting strings or lines. Each test opens a fresh text with Open(height, width,
 * lines), places the cursor with At(line, column), calls one helper and checks the lines, the
 * cursor globals or the position the helper hands back. Table-driven tests reopen the text for
 * every case, so no case sees the edits or cursor moves of an earlier one.
 */
#include "editor/EditUtility.h"
#include "editor/tests/EditFixture.h"

namespace {

class EditUtilityTest : public EditTest {};

// "ab" lands between "x" and "yz" at column 2, and the cursor ends just after it: column 2 +
// length 2 = 4.
TEST_F(EditUtilityTest, BufferReadOfOneLineJoinsTheCursorLine) {
  Open(20, 40, {"xyz"});
  TextBuffer source = Create_Buffer("/Source", BufferOrganization::Text);
  Append_BufferText(source, StrRef("ab"));
  At(1, 2);
  BufferRead_EditUtility(source);
  EXPECT_EQ(Lines(), (TextLines{"xabyz"}));
  EXPECT_EQ(CursorColumn_EditState, 4);
  ExpectScreenMatchesBuffer();
}

TEST_F(EditUtilityTest, BufferReadOfThreeLinesSplitsAroundTheCursor) {
  Open(20, 40, {"xyz"});
  TextBuffer source = Create_Buffer("/Source", BufferOrganization::Text);
  for (const char* s : {"a", "b", "c"}) Append_BufferText(source, StrRef::FromC(s));
  At(1, 3);
  BufferRead_EditUtility(source);
  EXPECT_EQ(Lines(), (TextLines{"xya", "b", "cz"}));
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 2);
  ExpectScreenMatchesBuffer();
}

TEST_F(EditUtilityTest, BufferWriteCutsTheRangeToColumns) {
  Open(20, 40, {"line one", "abcdefgh", "third"});
  TextBuffer target = Create_Buffer("/Target", BufferOrganization::Text);
  // The end column is exclusive: columns 3 to 6 of "abcdefgh" give "cde", appended as record 1.
  BufferWrite_EditUtility(target, 2, 3, 2, 6);
  BufferWrite_EditUtility(target, 1, 6, 3, 1);
  char text[256];
  ASSERT_EQ(RecordCount_BufferText(target), 4);
  const char* expected[] = {"cde", "one", "abcdefgh", ""};
  for (int i = 0; i < 4; ++i) {
    Get_BufferText(target, i + 1, text);
    EXPECT_STREQ(text, expected[i]);
  }
}

// One search: direction, start position, expected result and where the cursor must end.
struct FindCase {
  bool forward;
  int32_t line, column;
  bool found;
  int32_t toLine, toColumn;
};

// Two cases show that a failed search leaves the cursor where it was.
TEST_F(EditUtilityTest, FindStringTable) {
  const FindCase cases[] = {
      {true, 1, 1, true, 1, 5},   // the match at the cursor is skipped
      {true, 1, 5, true, 3, 2},   // AB and a break between lines do not match
      {true, 3, 2, false, 3, 2},  // no wrap-around
      {false, 3, 4, true, 3, 2},  // wholly before the cursor
      {false, 3, 3, true, 1, 5},  // a match reaching over the cursor is not taken
      {false, 1, 5, true, 1, 1}, {false, 1, 2, false, 1, 2},
  };
  for (const auto& c : cases) {
    Open(20, 40, {"ab  ab", "xa", "bAB", "a"});
    SetLine_EditUtility(3, "xab");
    At(c.line, c.column);
    Forward_EditState = c.forward;
    // On failure the start position is printed to name the failing case.
    EXPECT_EQ(FindString_EditUtility(StrRef("ab")), c.found) << c.line << "," << c.column;
    EXPECT_EQ(CursorLine_EditState, c.toLine);
    EXPECT_EQ(CursorColumn_EditState, c.toColumn);
  }
}

// Neither "AB" nor "Ab" matches the lowercase pattern.
TEST_F(EditUtilityTest, FindStringIsCaseSensitive) {
  Open(20, 40, {"AB", "xAb"});
  EXPECT_FALSE(FindString_EditUtility(StrRef("ab")));
}

// True only when the pattern begins exactly at the cursor column; column 3 starts "bab", and an
// empty pattern never matches.
TEST_F(EditUtilityTest, AtStringOnlyAtTheCursor) {
  Open(20, 40, {"xabab"});
  At(1, 2);
  EXPECT_TRUE(AtString_EditUtility(StrRef("ab")));
  At(1, 3);
  EXPECT_FALSE(AtString_EditUtility(StrRef("ab")));
  EXPECT_FALSE(AtString_EditUtility(StrRef("")));
}

struct StepCase {
  int32_t line, column, n;
  int32_t toLine, toColumn;
};

// A line end counts as one step: from 1,3 two steps pass 'c' and the break to 2,1; from 1,1 six
// steps reach 2,3. Steps clamp at the text's ends, as 50 steps from 2,2 stop at 3,4 and 9 steps
// back from 1,3 stop at 1,1.
TEST_F(EditUtilityTest, CharacterStepsCountLineEnds) {
  const StepCase forward[] = {{1, 1, 3, 1, 4}, {1, 3, 2, 2, 1}, {1, 1, 6, 2, 3}, {2, 2, 50, 3, 4}};
  const StepCase backward[] = {{2, 1, 1, 1, 4}, {2, 3, 3, 1, 4}, {1, 3, 9, 1, 1}, {3, 1, 4, 1, 4}};
  for (const auto& c : forward) {
    Open(20, 40, {"abc", "de", "fgh"});
    At(c.line, c.column);
    int32_t line, column;
    CharsForward_EditUtility(c.n, line, column);
    EXPECT_EQ(line, c.toLine);
    EXPECT_EQ(column, c.toColumn);
  }
  for (const auto& c : backward) {
    Open(20, 40, {"abc", "de", "fgh"});
    At(c.line, c.column);
    int32_t line, column;
    CharsBackward_EditUtility(c.n, line, column);
    EXPECT_EQ(line, c.toLine) << c.line << "," << c.column << " n " << c.n;
    EXPECT_EQ(column, c.toColumn);
  }
}

// Results come back through the out parameters, not the cursor, so the later calls still start
// from 1,5 until At moves it; a line end counts as a word step and blanks are skipped.
TEST_F(EditUtilityTest, WordStepsSkipBlanksAndCountLineEnds) {
  Open(20, 40, {"ab  cd", "ef"});
  int32_t line, column, stepStart;
  WordsForward_EditUtility(1, line, column, stepStart);
  EXPECT_EQ(column, 5);
  At(1, 5);
  WordsBackward_EditUtility(1, line, column, stepStart);
  EXPECT_EQ(column, 1);
  WordsForward_EditUtility(1, line, column, stepStart);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(stepStart, 5);
  WordsForward_EditUtility(2, line, column, stepStart);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(stepStart, 1);
  At(2, 1);
  WordsBackward_EditUtility(1, line, column, stepStart);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 7);
  At(1, 3);
  // Five steps back from 1,3 clamp at the start of the text.
  WordsBackward_EditUtility(5, line, column, stepStart);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
}

// A line holds at most 255 characters: of three "ab" copies only one fits beside 253 characters
// (column 1 + 2 = 3), and on a full line nothing is inserted and the column stays 1.
TEST_F(EditUtilityTest, InsertStringKeepsToTheLineLimit) {
  Open(20, 40, {std::string(253, 'x')});
  At(1, 1);
  int32_t line, column;
  InsertString_EditUtility(3, StrRef("ab"), line, column);
  EXPECT_EQ(LineText_EditUtility(1).size(), 255u);
  EXPECT_EQ(column, 3);
  SetLine_EditUtility(1, std::string(255, 'x'));
  InsertString_EditUtility(3, StrRef("ab"), line, column);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(LineText_EditUtility(1), std::string(255, 'x'));
}

// Each copy behaves like "x" followed by a line break: the first joins the head "he", the tail
// "llo" moves to its own line, and the returned position is the start of that tail, 4,1.
TEST_F(EditUtilityTest, InsertLineSplitsTheCursorLine) {
  Open(20, 40, {"hello", "next"});
  At(1, 3);
  int32_t line, column;
  InsertLine_EditUtility(3, StrRef("x"), line, column);
  EXPECT_EQ(Lines(), (TextLines{"hex", "x", "x", "llo", "next"}));
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 1);
}

}  // namespace
