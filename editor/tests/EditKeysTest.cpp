/*
 * Each editing key command is called directly on the fixture's buffer with a count, and the tests
 * check buffer lines, cursor, the deleted-text state, undo records and the message text. Commands
 * that prompt for input (Find, Write, Read) consume events queued in fake.events beforehand. Open
 * resets everything between cases, so a test can loop over a table of inputs and call Open on each
 * pass. Several tests end with ExpectScreenMatchesBuffer so the incremental redraw is checked too.
 */
#include "base/Strings.h"
#include "editor/EditKeys.h"
#include "editor/tests/EditFixture.h"
#include "shell/ScrapUtil.h"

namespace {

class EditKeysTest : public EditTest {
 protected:
  // Sets the selection anchor at (line, column) and leaves the cursor as the other end.
  void Select(int32_t line, int32_t column) {
    SelectActive_EditState = true;
    SelectLine_EditState = line;
    SelectColumn_EditState = column;
  }
  void ExpectCursor(int32_t line, int32_t column) {
    EXPECT_EQ(CursorLine_EditState, line);
    EXPECT_EQ(CursorColumn_EditState, column);
  }
};

TEST_F(EditKeysTest, ToNextLineAndEndOfLine) {
  Open(20, 40, {"one", "two", "three", "four", "fifth line", "six"});
  At(5, 4);
  Forward_EditState = false;
  ToNextLine_EditKeys(1);
  ExpectCursor(5, 1);
  At(5, 4);
  ToNextLine_EditKeys(2);
  ExpectCursor(4, 1);
  Forward_EditState = true;
  At(6, 2);
  // On the last line ("six") there is no next line, so the cursor stops at its end, column 4.
  ToNextLine_EditKeys(1);
  ExpectCursor(6, 4);
  At(2, 4);
  // Already at the end of "two" (column 4), EOL moves on to the end of "three", column 6.
  EOL_EditKeys(1);
  ExpectCursor(3, 6);
  Forward_EditState = false;
  At(1, 3);
  EOL_EditKeys(1);
  ExpectCursor(1, 1);
}

TEST_F(EditKeysTest, VerticalMovesKeepTheDesiredColumn) {
  Open(20, 40, {std::string(35, 'a'), std::string(10, 'b'), std::string(35, 'c')});
  At(1, 30);
  ArrowDown_EditKeys(1);
  ExpectCursor(2, 11);
  ArrowDown_EditKeys(1);
  ExpectCursor(3, 30);
}

TEST_F(EditKeysTest, DeletedLineBreaksComeBackThroughUndelete) {
  Open(20, 40, {"abc", "def"});
  At(1, 4);
  // At the end of "abc", deleting a character removes the line break and joins the lines, which
  // DeletedCharCR records.
  DeleteChar_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abcdef"}));
  EXPECT_TRUE(DeletedCharCR_EditState);
  UndeleteChar_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abc", "def"}));
  At(2, 1);
  // Rubout at column 1 removes the same line break backward.
  Rubout_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abcdef"}));
  UndeleteChar_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abc", "def"}));
  ExpectScreenMatchesBuffer();
}

TEST_F(EditKeysTest, DeleteLineKeepsThePartWithItsLineBreak) {
  Open(20, 40, {"abcdefg", "next", "last"});
  At(1, 5);
  // The rest of the line, "efg", is removed along with its line break, so "next" joins the
  // remainder.
  DeleteLine_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abcdnext", "last"}));
  EXPECT_STREQ(DeletedLine_EditState, "efg");
  EXPECT_TRUE(DeletedLineCR_EditState);
  UndeleteLine_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abcdefg", "next", "last"}));
  At(3, 2);
  // On the last line there is no line break after "ast", so DeletedLineCR is false.
  DeleteLine_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"abcdefg", "next", "l"}));
  EXPECT_STREQ(DeletedLine_EditState, "ast");
  EXPECT_FALSE(DeletedLineCR_EditState);
  ExpectScreenMatchesBuffer();
}

TEST_F(EditKeysTest, DeleteToBeginningOfLine) {
  Open(20, 40, {"one", "two", "three"});
  At(1, 1);
  // At the very start of the text there is nothing to delete.
  DeleteBOL_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"one", "two", "three"}));
  At(3, 1);
  // At column 1 the command removes the whole previous line, "two", together with its line break.
  DeleteBOL_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"one", "three"}));
  EXPECT_STREQ(DeletedLine_EditState, "two");
  EXPECT_TRUE(DeletedLineCR_EditState);
}

TEST_F(EditKeysTest, DeleteWordsAndEndOfLine) {
  Open(20, 40, {"ab  cd ef", "gh"});
  // The cursor is at (1,1) after Open; the deleted word includes the blanks that follow it.
  DeleteWord_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "cd ef");
  EXPECT_STREQ(DeletedWord_EditState, "ab  ");
  At(1, 4);
  // Column 4 is the 'e' of "cd ef", so the previous word "cd " is removed.
  DeletePrevWord_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "ef");
  // A count of 2 removes "ef" and then the line break, so "gh" is left as the only line.
  DeleteEOL_EditKeys(2);
  EXPECT_EQ(Lines(), (TextLines{"gh"}));
  EXPECT_TRUE(DeletedLineCR_EditState);
}

struct CaseCase {
  const char* text;
  const char* result;
};

TEST_F(EditKeysTest, ChangeCaseFollowsTheFirstCharacter) {
  // Case by case: an uppercase first character lowers everything, a lowercase first character
  // raises everything, and a leading blank leaves the text as it is.
  const CaseCase cases[] = {{"Hello World", "hello world"}, {"hello World", "HELLO WORLD"}, {" hello", " hello"}};
  for (const auto& c : cases) {
    Open(20, 40, {c.text});
    At(1, static_cast<int32_t>(std::string(c.text).size()) + 1);
    Select(1, 1);
    ChangeCase_EditKeys(1);
    EXPECT_EQ(LineText_EditUtility(1), c.result);
    char record[256];
    // The undo buffer's first record holds the line as it was before the change.
    Get_BufferText(Lookup_Buffer("Edit.Undo1"), 1, record);
    EXPECT_STREQ(record, c.text);
  }
  Open(20, 40, {"abcd"});
  At(1, 3);
  Forward_EditState = false;
  // Backward with count 2 from column 3, the result shows columns 3 and 2 changed, and the cursor
  // is left on column 1.
  ChangeCase_EditKeys(2);
  EXPECT_EQ(LineText_EditUtility(1), "aBCd");
  ExpectCursor(1, 1);
}

TEST_F(EditKeysTest, TabsFixedAndAligned) {
  Open(20, 40, {"x"});
  FixHorizontalTab_EditState = true;
  At(1, 2);
  // With tab stops every 3 columns, two tabs from column 2 reach stops 4 and 7, giving "x"
  // followed by five blanks.
  HorizontalTab_EditKeys(2);
  EXPECT_EQ(LineText_EditUtility(1), "x     ");
  ExpectCursor(1, 7);
  // A count of 0 still moves one tab stop, from 7 to 10.
  HorizontalTab_EditKeys(0);
  ExpectCursor(1, 10);
  Open(20, 40, {"abc   def", ""});
  At(2, 1);
  // An aligned tab lines up with where "def" starts on the line above, column 7, and fills the
  // empty line with six blanks.
  HorizontalTab_EditKeys(1);
  ExpectCursor(2, 7);
  EXPECT_EQ(LineText_EditUtility(2), "      ");
}

// A line holds 255 characters: what does not fit is refused whole, so the
// end of the line survives, the cursor stays on the text and Undo gives the
// line back.
TEST_F(EditKeysTest, AFullLineRefusesMoreTextAndKeepsItsEnd) {
  struct Case {
    const char* what;
    int32_t length;  // of the line, ending in "Z"
    int32_t column;
    bool tab;  // else the letter q
    bool fixTab;
    int32_t expectedLength;
  };
  const Case cases[] = {
      {"letter at the start of a full line", 255, 1, false, false, 255},
      {"letter at the end of a full line", 255, 256, false, false, 255},
      {"letter into a line with room for one", 254, 1, false, false, 255},
      {"fixed tab needing two blanks with room for one", 254, 2, true, true, 254},
      {"aligned tab with room for one", 254, 1, true, false, 255},
  };
  for (const Case& c : cases) {
    // The trailing "Z" shows whether the end of the line survived.
    const std::string full = std::string(c.length - 1, 'a') + "Z";
    Open(20, 40, {"ab  cd", full});
    FixHorizontalTab_EditState = c.fixTab;
    At(2, c.column);
    if (c.tab) {
      HorizontalTab_EditKeys(1);
    } else {
      InsertCharacter_EditKeys('q', 1);
    }
    const std::string after = LineText_EditUtility(2);
    EXPECT_EQ(static_cast<int32_t>(after.size()), c.expectedLength) << c.what;
    EXPECT_EQ(after.back(), 'Z') << c.what;
    EXPECT_LE(CursorColumn_EditState, static_cast<int32_t>(after.size()) + 1) << c.what;
    Undo_EditKeys(1);
    EXPECT_EQ(LineText_EditUtility(2), full) << c.what;
  }
}

TEST_F(EditKeysTest, SpecialInsertTakesTheCountAsCode) {
  Open(20, 60, {""});
  // The count is used as the character code, so 65 inserts 'A'; 256 does not fit in a character
  // and is refused.
  SpecialInsert_EditKeys(65);
  EXPECT_EQ(LineText_EditUtility(1), "A");
  SpecialInsert_EditKeys(256);
  EXPECT_EQ(LineText_EditUtility(1), "A");
  EXPECT_STREQ(MessageText_EditState, "Illegal character value for Special Insert.");
}

TEST_F(EditKeysTest, PasteNearTheMaximumDropsLinesFromTheTop) {
  TextLines lines;
  // Eighteen lines against a maximum of 20 records.
  for (int i = 1; i <= 18; ++i) lines.push_back("l" + std::to_string(i));
  Open(10, 20, lines);
  SetMaxRecords_BufferText(buffer, 20);
  At(18, 3);
  // From (16,1) to (18,3) the selection holds "l16", "l17" and "l1", that is two line breaks.
  Select(16, 1);
  CopyToPaste_EditKeys(1);
  SelectActive_EditState = false;
  fake.fullErases = 0;
  Paste_EditKeys(1);
  // Pasting adds two lines and 18+2 would reach the maximum; 17 lines with "l4" first means three
  // lines were dropped from the top, and the window was redrawn with one full erase.
  EXPECT_EQ(RecordCount_BufferText(buffer), 17);
  EXPECT_EQ(LineText_EditUtility(1), "l4");
  EXPECT_EQ(fake.fullErases, 1);
  ExpectScreenMatchesBuffer();
}

TEST_F(EditKeysTest, CutCopyPasteAndClear) {
  Open(20, 40, {"alpha beta"});
  At(1, 6);
  Select(1, 1);
  // The selection from column 1 to column 6 is "alpha", which moves into the paste buffer.
  CutToPaste_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), " beta");
  At(1, 6);
  // A count of 2 pastes twice at the end of " beta".
  Paste_EditKeys(2);
  EXPECT_EQ(LineText_EditUtility(1), " betaalphaalpha");
  Clear_EditKeys(1);
  // Clear removes the paste buffer itself.
  EXPECT_EQ(Lookup_Buffer("Edit.Paste"), nullptr);
  EXPECT_STREQ(MessageText_EditState, "Paste buffer cleared.");
  CopyToPaste_EditKeys(1);
  EXPECT_STREQ(MessageText_EditState, "No select active");
  Select_EditKeys(1);
  Select_EditKeys(1);
  EXPECT_STREQ(MessageText_EditState, "Select range already active.");
}

// A count of 0 reaches the commands after gold and the digit 0: none of them
// may loop or reach outside the text.
TEST_F(EditKeysTest, CountZeroNeverLoops) {
  Open(20, 40, {"abc abc", "abc"});
  Assign_Strings(SearchString_EditState, StrRef("abc"));
  // The cursor is at (1,1), so this selection puts "abc" into the paste buffer for Paste and
  // Replace to use.
  Select(1, 4);
  CopyToPaste_EditKeys(1);
  SelectActive_EditState = false;
  At(1, 1);
  for (auto command :
       {Paste_EditKeys, Replace_EditKeys, Substitute_EditKeys, DeleteLine_EditKeys, DeleteBOL_EditKeys,
        DeleteEOL_EditKeys, UndeleteLine_EditKeys, Return_EditKeys, FindNext_EditKeys, Section_EditKeys}) {
    command(0);
  }
  FixHorizontalTab_EditState = true;
  // With fixed tabs a count of 0 still inserts one tab, three blanks, which proves the loop above
  // finished while leaving the text unchanged.
  HorizontalTab_EditKeys(0);
  EXPECT_EQ(Lines(), (TextLines{"   abc abc", "abc"}));
}

struct PositionCase {
  // Window top line and the row and column given to Position_EditKeys, then the cursor line and
  // column expected.
  int32_t first, row, column;
  int32_t line, at;
};

TEST_F(EditKeysTest, PositionStaysInsideTheText) {
  const PositionCase cases[] = {
      {1, 0, 3, 1, 3},                      // row 0 on the first line of the text
      {1, -5, 3, 1, 3},  {1, 3, 99, 3, 6},  // beyond the line end
      {1, 30, 1, 11, 1},                    // far below the window: the row below it
      {3, 0, 1, 2, 1},                      // the row above the window scrolls one line
      {3, 11, 1, 12, 1},                    // the row below it, on the last line
      {1, 11, 2, 11, 2},
  };
  TextLines lines;
  for (int i = 1; i <= 12; ++i) lines.push_back("line" + std::to_string(i));
  for (const auto& c : cases) {
    Open(10, 40, lines);
    // Scrolls so that the case's first line is at the top of the 10-row window, with no horizontal
    // offset.
    SetPosition_EditDisplay(c.first, 0);
    Position_EditKeys(c.row, c.column);
    ExpectCursor(c.line, c.at);
    EXPECT_GE(CursorLine_EditState, FirstLine_EditState);
    ExpectScreenMatchesBuffer();
  }
}

TEST_F(EditKeysTest, FindAskedWithKeypadFiveSearchesBackward) {
  Open(20, 40, {"abc", "xx abc", "abc"});
  At(2, 5);
  // The characters a and b are typed into the prompt; the last event ends it and, as the
  // expectations show, leaves the search running backward.
  fake.events = {{2, 'a', 0}, {2, 'b', 0}, {12, 0, 0}};
  Find_EditKeys(1);
  ExpectCursor(1, 1);
  EXPECT_FALSE(Forward_EditState);
  EXPECT_STREQ(SearchString_EditState, "ab");
}

TEST_F(EditKeysTest, FindNextAdvancesAndStopsAtTheEnd) {
  Open(20, 40, {"ab ab", "AB", "a", "b"});
  Assign_Strings(SearchString_EditState, StrRef("ab"));
  // The match at the cursor is skipped, so the first call moves to the second "ab".
  FindNext_EditKeys(1);
  ExpectCursor(1, 4);
  // "AB" does not match and "a" and "b" on separate lines do not match across the break, so the
  // cursor stays and a message appears.
  FindNext_EditKeys(1);
  ExpectCursor(1, 4);
  EXPECT_STREQ(MessageText_EditState, "Search string not found");
  SearchString_EditState[0] = '\0';
  FindNext_EditKeys(1);
  EXPECT_STREQ(MessageText_EditState, "No search string");
}

struct LineNumberCase {
  const char* text;
  bool accepted;
  int32_t line;
};

TEST_F(EditKeysTest, LineNumberSearch) {
  const LineNumberCase cases[] = {
      {"12", true, 12}, {"0", false, 1}, {"-3", false, 1}, {"12a", false, 1}, {"999", true, 20}};
  TextLines lines(20, "text");
  for (const auto& c : cases) {
    Open(10, 40, lines);
    DoSearchLine_EditState = true;
    Assign_Strings(SearchString_EditState, StrRef::FromC(c.text));
    FindNext_EditKeys(1);
    ExpectCursor(c.line, 1);
    EXPECT_EQ(MessageActive_EditState, !c.accepted) << c.text;
    if (!c.accepted) {
      EXPECT_STREQ(MessageText_EditState, "False line number");
    }
  }
}

TEST_F(EditKeysTest, ReplaceAndSubstitute) {
  Open(20, 40, {"one cat two cat", "cat"});
  Assign_Strings(SearchString_EditState, StrRef("cat"));
  At(1, 3);
  // Setting and then clearing the selection leaves none active, so Replace has nothing to replace.
  Select(1, 3);
  SelectActive_EditState = false;
  // The replacement text is taken from the paste buffer, which is filled and registered here.
  Append_BufferText(Create_Buffer("Edit.Paste", BufferOrganization::Text), StrRef("dog"));
  PutPasteBuffer_ScrapUtil();
  Replace_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "one cat two cat");
  At(1, 5);
  // The count of 5 exceeds the three matches; every match is replaced and no message is left
  // active.
  Substitute_EditKeys(5);
  EXPECT_EQ(Lines(), (TextLines{"one dog two dog", "dog"}));
  EXPECT_FALSE(MessageActive_EditState);
}

TEST_F(EditKeysTest, WriteAndReadNamedBuffers) {
  Open(20, 40, {"first", "second", "third"});
  TextBuffer named = Create_Buffer("/Named", BufferOrganization::Text);
  Append_BufferText(named, StrRef("old"));
  At(3, 1);
  Select(1, 1);
  // The name "/Named" is typed, and the last event ends the prompt.
  fake.events = {{2, '/', 0}, {2, 'N', 0}, {2, 'a', 0}, {2, 'm', 0}, {2, 'e', 0}, {2, 'd', 0}, {17, 0, 0}};
  Write_EditKeys(1);
  EXPECT_FALSE(SelectActive_EditState);
  ASSERT_EQ(RecordCount_BufferText(named), 4);
  char text[256];
  Get_BufferText(named, 2, text);
  EXPECT_STREQ(text, "first");
  Open(20, 60, {"xy"});
  At(1, 2);
  fake.events = {{2, '/', 0}, {2, 'N', 0}, {2, 'a', 0}, {2, 'm', 0}, {2, 'e', 0}, {2, 'd', 0}, {2, '\r', 0}};
  // Inserted at column 2 of "xy", the four records split it: "x" joins "old" and "y" joins the
  // empty last record.
  Read_EditKeys(1);
  EXPECT_EQ(Lines(), (TextLines{"xold", "first", "second", "y"}));
  fake.events = {{2, 'q', 0}, {3, 0, 0}};
  Read_EditKeys(1);
  // A name not ended by RETURN or ENTER is refused.
  EXPECT_STREQ(MessageText_EditState, "Name must be terminated with RETURN or ENTER");
  fake.events = {{2, 'q', 0}, {17, 0, 0}};
  Read_EditKeys(1);
  EXPECT_STREQ(MessageText_EditState, "Could not open buffer: q");
}

// GOLD R with the current buffer's own name (the Notebook's "/Shell/List")
// inserts what the buffer held, however its lines move or make room.
TEST_F(EditKeysTest, ReadingABufferIntoItselfWorksOnACopy) {
  // Queues the typed name of the fixture's own buffer, followed by a carriage return.
  auto typeName = [&] {
    fake.events.clear();
    for (char c : std::string("/EditTest")) fake.events.push_back({2, c, 0});
    fake.events.push_back({2, '\r', 0});
  };
  Open(20, 40, {"a", "b", "c"});
  At(2, 1);
  typeName();
  Read_EditKeys(1);
  // The three lines are inserted before "b" at column 1, so the last one, "c", joins "b".
  EXPECT_EQ(Lines(), (TextLines{"a", "a", "b", "cb", "c"}));

  // At half its maximum or more the oldest lines make room first; the lines
  // read are still the ones the buffer held.
  const TextLines six{"1", "2", "3", "4", "5", "6"};
  Open(20, 40, six);
  // Ten records are allowed, so six lines are already at half the maximum or more.
  SetMaxRecords_BufferText(buffer, 10);
  At(6, 2);
  typeName();
  Read_EditKeys(1);
  EXPECT_EQ(Lines(), six);
  SetMaxRecords_BufferText(buffer, 0);
}

TEST_F(EditKeysTest, FindSelectionTakesTheSelectedText) {
  // Cursor at (1,10) and anchor at (1,5) select "hello".
  Open(20, 40, {"say hello", "hello again"});
  At(1, 10);
  Select(1, 5);
  FindSelection_EditKeys(1);
  EXPECT_STREQ(SearchString_EditState, "hello");
  ExpectCursor(2, 1);
  FindSelection_EditKeys(1);
  EXPECT_STREQ(MessageText_EditState, "No select active ");
}

}  // namespace
