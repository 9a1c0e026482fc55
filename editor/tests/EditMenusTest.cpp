/*
 * Menu commands from the edit menu are driven through the window fixture, with dialog answers
 * queued in the Responder before each call. Each queued answer is an item number plus field texts,
 * used in order by the dialogs the command opens. Results are checked in the buffer, cursor,
 * search state, clipboard, learned macro trace and menu item texts.
 */
#include "base/Strings.h"
#include "editor/EditMenus.h"
#include "editor/tests/EditWindowFixture.h"
#include "platform/Clipboard.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"
#include "shell/ModMenus.h"
#include "shell/ScrapUtil.h"

namespace {

class EditMenusTest : public EditWindowTest {
 protected:
  void SetUp() override {
    EditWindowTest::SetUp();
    InitModule_DialogUtils();
    Reset_Responder();
  }
  // Refills the window's text buffer and reopens it, so the display and the state follow the new
  // lines.
  void Fill(const TextLines& lines) {
    Remove_BufferText(text, 1, RecordCount_BufferText(text));
    for (const auto& line : lines) Append_BufferText(text, StrRef(line));
    OpenText();
  }
  TextLines Lines() const {
    TextLines out;
    for (int32_t i = 1; i <= RecordCount_BufferText(text); ++i) out.push_back(LineText_EditUtility(i));
    return out;
  }
  // Queues one dialog answer; answers are used in the order they are pushed.
  static void Answer(int32_t item, std::vector<std::string> texts = {}) { PushAnswer_Responder({item, texts}); }
  // Creates the paste buffer holding the replacement and registers it as the paste.
  void SetReplacement(const char* replacement) {
    TextBuffer paste = Create_Buffer("Edit.Paste", BufferOrganization::Text);
    Append_BufferText(paste, StrRef::FromC(replacement));
    PutPasteBuffer_ScrapUtil();
  }
};

TEST_F(EditMenusTest, FindIsLearnedAsItsKeys) {
  Fill({"one abc two", "abc"});
  // Learning starts before the find, so the dialog answer is recorded as key events.
  MacroLearn_Editor();
  Answer(1, {"abc"});
  DoFind_EditMenus();
  EXPECT_EQ(CursorColumn_EditState, 5);
  // Six entries: two keypad keys that start the find, then 'a', 'b', 'c' and the closing carriage
  // return.
  ASSERT_EQ(TraceEntry_EditState, 6);
  const uint8_t codes[] = {kEvKeypadClear, kEvKeypadDivide, kEvCharacter, kEvCharacter, kEvCharacter, kEvCharacter};
  const char characters[] = {0, 0, 'a', 'b', 'c', '\r'};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(TraceData_EditState[i].code, codes[i]) << i;
    EXPECT_EQ(TraceData_EditState[i].character, characters[i]) << i;
  }
}

TEST_F(EditMenusTest, TheDialogSetsTheDirectionAndCancelChangesNothing) {
  Fill({"abc x abc y abc"});
  MoveCursor_EditDisplay(1, 12);
  // The answer queued first turns the search backward, as the expectations below show.
  Answer(4);
  Answer(1, {"abc"});
  DoFind_EditMenus();
  EXPECT_FALSE(Forward_EditState);
  // Backward from column 12, the nearest "abc" starts at column 7.
  EXPECT_EQ(CursorColumn_EditState, 7);
  DoFindSame_EditMenus();
  EXPECT_EQ(CursorColumn_EditState, 1);
  Answer(2, {"zzz"});
  // This answer leaves the search string, direction and line mode as they were, so the dialog
  // changed nothing.
  DoFind_EditMenus();
  EXPECT_STREQ(SearchString_EditState, "abc");
  EXPECT_FALSE(Forward_EditState);
  EXPECT_FALSE(DoSearchLine_EditState);
}

TEST_F(EditMenusTest, LineNumbersMustBePositiveWholeNumbers) {
  Fill({"a", "b", "c", "d"});
  Answer(5);
  // "2x" is refused and the dialog is asked again, taking the next answer, "3".
  Answer(1, {"2x"});
  Answer(1, {"3"});
  DoFind_EditMenus();
  EXPECT_TRUE(DoSearchLine_EditState);
  EXPECT_EQ(CursorLine_EditState, 3);
}

TEST_F(EditMenusTest, ReplaceSameFirstFindsThenReplaces) {
  Fill({"cat and cat", "no cat"});
  Assign_Strings(SearchString_EditState, StrRef("cat"));
  SetReplacement("dog");
  MoveCursor_EditDisplay(1, 3);
  // Column 3 is inside the first "cat", not at a match, so the first call only finds the next
  // match at column 9.
  DoReplaceSame_EditMenus();
  EXPECT_EQ(Lines(), (TextLines{"cat and cat", "no cat"}));
  EXPECT_EQ(CursorColumn_EditState, 9);
  DoReplaceSame_EditMenus();
  EXPECT_EQ(Lines(), (TextLines{"cat and dog", "no cat"}));
  EXPECT_EQ(CursorLine_EditState, 2);
  SearchString_EditState[0] = '\0';
  DoReplaceSame_EditMenus();
  EXPECT_STREQ(MessageText_EditState, "No search string");
}

TEST_F(EditMenusTest, ReplaceAllFromTheMiddleTakesOnlyWhatFollows) {
  Fill({"ab ab", "ab ab", "ab"});
  MoveCursor_EditDisplay(2, 2);
  Answer(10, {"ab", "xy"});
  DoReplace_EditMenus();
  EXPECT_EQ(Lines(), (TextLines{"ab ab", "ab xy", "xy"}));
  std::string clipboard;
  GetScrapText_Clipboard(clipboard);
  // The replacement text also ends up on the clipboard.
  EXPECT_EQ(clipboard, "xy");
}

// Backward, a replacement that begins with the search text is found again at
// the cursor after every step; the loop must still end.
TEST_F(EditMenusTest, BackwardReplaceAllWithTheSearchTextInTheReplacementEnds) {
  Fill({"ab ab", "ab"});
  MoveCursor_EditDisplay(2, 3);
  Forward_EditState = false;
  Assign_Strings(SearchString_EditState, StrRef("ab"));
  Answer(4);
  Answer(10, {"ab", "abab"});
  DoReplace_EditMenus();
  EXPECT_FALSE(Forward_EditState);
  EXPECT_EQ(Lines(), (TextLines{"abab abab", "abab"}));
}

TEST_F(EditMenusTest, ClearAndSelectAll) {
  Fill({"one", "two", "three"});
  // The selection runs from (1,1) to the end of the last line, (3,6).
  DoSelectAll_EditMenus();
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectLine_EditState, 1);
  EXPECT_EQ(CursorLine_EditState, 3);
  EXPECT_EQ(CursorColumn_EditState, 6);
  DoCopy_EditMenus();
  std::string clipboard;
  GetScrapText_Clipboard(clipboard);
  // Lines are joined with carriage returns on the clipboard.
  EXPECT_EQ(clipboard, "one\rtwo\rthree");
  DoClear_EditMenus();
  // Clearing everything leaves a single empty line, and one undo brings all three back.
  EXPECT_EQ(Lines(), (TextLines{""}));
  DoUndo_EditMenus();
  EXPECT_EQ(Lines(), (TextLines{"one", "two", "three"}));
}

TEST_F(EditMenusTest, TheUndoEntryNamesTheAction) {
  InitModule_ModMenus();
  CreateAndAppend_EditMenus();
  ASSERT_NE(EditMenu_ModMenus, 0);
  // The edit menu has 13 items; the undo entry is item 1 and item 5 carries the V command key.
  EXPECT_EQ(CountItems_ModMenus(EditMenu_ModMenus), 13);
  Fill({"x"});
  InsertCharacter_EditKeys('a', 1);
  char entry[64];
  GetItemText_ModMenus(EditMenu_ModMenus, 1, entry);
  EXPECT_STREQ(entry, "Undo Typing");
  char key = 0;
  GetCommandKey_ModMenus(EditMenu_ModMenus, 5, key);
  EXPECT_EQ(key, 'V');
}

}  // namespace
