/*
 * Tests of undo run editing commands on the fixture's buffer, call Undo once to take the action
 * back, and often call it again to redo it. They check the restored text, the selection that undo
 * sets up, the undo menu text, and when a record is dropped instead of applied (UndoMode::None). A
 * seeded random test then checks exact round trips over many kinds of actions.
 */
#include <functional>
#include <random>

#include "editor/EditKeys.h"
#include "editor/EditMenus.h"
#include "editor/EditUndo.h"
#include "editor/tests/EditFixture.h"

namespace {

class EditUndoTest : public EditTest {
 protected:
  // Inserts one character at a time, as separate key presses, so consecutive characters join one
  // typing record.
  void Type(const std::string& text) {
    for (char c : text) InsertCharacter_EditKeys(c, 1);
  }
  void Select(int32_t line, int32_t column) {
    SelectActive_EditState = true;
    SelectLine_EditState = line;
    SelectColumn_EditState = column;
  }
};

TEST_F(EditUndoTest, TypingIsUndoneAndRedone) {
  Open(20, 40, {"xy"});
  At(1, 2);
  Type("abc");
  EXPECT_EQ(LineText_EditUtility(1), "xabcy");
  EXPECT_STREQ(UndoText_EditMenus, "Undo Typing");
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "xy");
  // Undoing typing leaves no selection; undoing the undo selects the text typed again, columns 2
  // to 5.
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_STREQ(UndoText_EditMenus, "Undo last Undo");
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "xabcy");
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectColumn_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 5);
}

TEST_F(EditUndoTest, TypingOverASelectionPutsTheSelectionBack) {
  Open(20, 40, {"axyzb"});
  At(1, 5);
  Select(1, 2);
  // The typed character replaces the selected "xyz".
  Type("q");
  EXPECT_EQ(LineText_EditUtility(1), "aqb");
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "axyzb");
  EXPECT_TRUE(SelectActive_EditState);
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  EXPECT_EQ(sc, 2);
  EXPECT_EQ(ec, 5);
}

TEST_F(EditUndoTest, RunsOfDeletionsComeBackWhole) {
  Open(20, 40, {"abcd"});
  // Three deletions at (1,1) form one run, so a single undo restores "abc" and selects it, leaving
  // the cursor at column 4.
  for (int i = 0; i < 3; ++i) DeleteChar_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "d");
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "abcd");
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(CursorColumn_EditState, 4);

  Open(20, 40, {"abcd"});
  At(1, 5);
  // Rubouts from the end remove "dcb"; the restored text is selected from column 2.
  for (int i = 0; i < 3; ++i) Rubout_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "a");
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "abcd");
  EXPECT_EQ(SelectColumn_EditState, 2);
}

TEST_F(EditUndoTest, ADeletionAfterTypingStartsANewRecord) {
  Open(20, 40, {"abcd"});
  At(1, 5);
  Type("xy");
  // Only the rubout is undone, so the typed "xy" stays.
  Rubout_EditKeys(1);
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "abcdxy");
}

TEST_F(EditUndoTest, ChangeCaseIsUndoneAndRedone) {
  Open(20, 40, {"Hello World"});
  At(1, 12);
  Select(1, 1);
  ChangeCase_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "hello world");
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "Hello World");
  EXPECT_TRUE(SelectActive_EditState);
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "hello world");
}

TEST_F(EditUndoTest, CopyThenUndoGivesThePasteBufferBack) {
  Open(20, 40, {"first second"});
  At(1, 6);
  Select(1, 1);
  CopyToPaste_EditKeys(1);
  // The second copy replaces the paste buffer's "first" with "second".
  At(1, 13);
  Select(1, 7);
  CopyToPaste_EditKeys(1);
  char text[256];
  Get_BufferText(Lookup_Buffer("Edit.Paste"), 1, text);
  EXPECT_STREQ(text, "second");
  Undo_EditKeys(1);
  Get_BufferText(Lookup_Buffer("Edit.Paste"), 1, text);
  EXPECT_STREQ(text, "first");
}

TEST_F(EditUndoTest, UndoInAnotherBufferOnlyForgets) {
  Open(20, 40, {"abc"});
  Type("x");
  TextBuffer other = Create_Buffer("/Other", BufferOrganization::Text);
  Append_BufferText(other, StrRef("zzz"));
  // An undo while another buffer is current cannot apply, so the record is dropped.
  EditBuffer_EditState = other;
  Undo_EditKeys(1);
  EXPECT_STREQ(UndoText_EditMenus, "Can't Undo");
  EditBuffer_EditState = buffer;
  // The record is gone, so undo back in the original buffer changes nothing.
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "xabc");
}

TEST_F(EditUndoTest, TypingUndoWithASelectionOnlyForgets) {
  Open(20, 40, {"abc"});
  Type("x");
  // An active selection when undoing typing drops the record instead of applying it.
  Select(1, 1);
  Undo_EditKeys(1);
  EXPECT_EQ(LineText_EditUtility(1), "xabc");
  EXPECT_EQ(UndoMode_EditUndo, UndoMode::None);
}

// One undoable action, whatever its kind and size, is taken back byte for
// byte, and undoing the undo gives the action's result again.
TEST_F(EditUndoTest, RandomActionsAreUndoneExactly) {
  // A fixed seed gives the same 400 rounds on every run, so a failure can be reproduced from its
  // round number.
  std::mt19937 random(3);
  const char alphabet[] = "ab cdE";
  for (int round = 0; round < 400; ++round) {
    TextLines start;
    const int lines = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < lines; ++i) {
      std::string s;
      const int length = static_cast<int>(random() % 12);
      // The index runs from 0 to 5, one of the six characters before the terminator.
      for (int j = 0; j < length; ++j) s += alphabet[random() % 6];
      start.push_back(s);
    }
    Open(8, 30, start);
    const int32_t line = 1 + static_cast<int32_t>(random() % lines);
    // Any column from 1 to just past the end of the line.
    At(line, 1 + static_cast<int32_t>(random() % (start[line - 1].size() + 1)));
    const int action = static_cast<int>(random() % 8);
    const int32_t n = 1 + static_cast<int32_t>(random() % 4);
    // Actions 5 to 7 need a selection, so its anchor is set at another random line and column.
    if (action >= 5) {
      const int32_t other = 1 + static_cast<int32_t>(random() % lines);
      Select(other, 1 + static_cast<int32_t>(random() % (start[other - 1].size() + 1)));
    }
    switch (action) {
      case 0:
        for (int i = 0; i < n; ++i) InsertCharacter_EditKeys(alphabet[random() % 6], 1);
        break;
      case 1:
        for (int i = 0; i < n; ++i) DeleteChar_EditKeys(1);
        break;
      case 2:
        for (int i = 0; i < n; ++i) Rubout_EditKeys(static_cast<int32_t>(1 + random() % 3));
        break;
      case 3:
        Return_EditKeys(n);
        break;
      case 4:
        DeleteLine_EditKeys(n);
        break;
      case 5:
        InsertCharacter_EditKeys('Q', n);
        break;
      case 6:
        ChangeCase_EditKeys(n);
        break;
      default:
        DeleteSelection_EditUndo();
        break;
    }
    const TextLines after = Lines();
    // Actions that left no undo record are skipped.
    if (UndoMode_EditUndo == UndoMode::None) continue;
    Undo_EditKeys(1);
    // ASSERT ends the test at the first failing round, reporting the round and the action.
    ASSERT_EQ(Lines(), start) << "round " << round << " action " << action;
    Undo_EditKeys(1);
    ASSERT_EQ(Lines(), after) << "round " << round << " action " << action;
  }
}

}  // namespace
