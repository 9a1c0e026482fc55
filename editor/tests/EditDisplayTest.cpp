/*
 * Tests for the editor display layer, which keeps a terminal's rows in step with the buffer while
 * the cursor moves and the text is edited. The EditTest fixture draws into a fake terminal that
 * records rows, marks, messages and counts of row moves, erases and written cells, and it queues
 * input events. The tests check scrolling choices, incremental redraws after inserts and deletes,
 * selection marks, the message line, prompts, macro record and replay, and a long run of random
 * edits. ExpectScreenMatchesBuffer compares the fake's rows with a fresh rendering of the buffer.
 */
#include <random>

#include "editor/EditDisplay.h"
#include "editor/tests/EditFixture.h"

namespace {

class EditDisplayTest : public EditTest {
 protected:
  void OpenNumbered(int32_t rows, int32_t columns, int32_t count) {
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
    Open(rows, columns, lines);
  }
  // Inserts n line ends through the utility layer, then tells the display where the edit ended so
  // it can redraw incrementally.
  void BreakLines(int32_t n) {
    int32_t line, column;
    InsertLine_EditUtility(n, StrRef(""), line, column);
    Insert_EditDisplay(line, column);
  }
};

// Eight lines fit in 20 rows, so no cursor move scrolls the view.
TEST_F(EditDisplayTest, ShortBufferKeepsTheFirstLine) {
  OpenNumbered(20, 40, 8);
  for (int32_t line : {8, 3, 1, 7}) {
    At(line, 2);
    EXPECT_EQ(FirstLine_EditState, 1);
  }
  ExpectScreenMatchesBuffer();
}

TEST_F(EditDisplayTest, CursorMovesScrollByTheBand) {
  OpenNumbered(20, 40, 100);
  At(19, 1);
  fake.calls = fake.rowMoves = 0;
  At(20, 1);
  EXPECT_EQ(FirstLine_EditState, 2);
  EXPECT_EQ(fake.rowMoves, 1);
  EXPECT_EQ(fake.fullErases, 0);
  ExpectScreenMatchesBuffer();
  At(100, 1);
  EXPECT_EQ(FirstLine_EditState, 81);
  ExpectScreenMatchesBuffer();
  At(1, 1);
  EXPECT_EQ(FirstLine_EditState, 1);
  ExpectScreenMatchesBuffer();
}

// Moving to column 45 of a 63-character line scrolls horizontally, and that costs one full erase
// rather than a row shift.
TEST_F(EditDisplayTest, HorizontalScrollRedrawsEverything) {
  Open(20, 40, {std::string(60, 'a') + "END"});
  At(1, 45);
  EXPECT_EQ(FirstColumn_EditState, 5);
  EXPECT_EQ(fake.fullErases, 1);
  At(1, 3);
  EXPECT_EQ(FirstColumn_EditState, 2);
  ExpectScreenMatchesBuffer();
}

// Unscrolled, the first 39 characters show and column 40 holds a '|' to mark that the line goes
// on. Scrolled to one past its end, the line shows "END" at its right.
TEST_F(EditDisplayTest, LongLineShowsABarAndItsEndWhenScrolled) {
  Open(20, 40, {std::string(60, 'a') + "END"});
  EXPECT_EQ(fake.Row(1), std::string(39, 'a') + "|");
  At(1, 64);
  EXPECT_EQ(FirstColumn_EditState, 24);
  EXPECT_EQ(fake.Row(1).substr(fake.Row(1).size() - 3), "END");
}

TEST_F(EditDisplayTest, SetPositionTable) {
  OpenNumbered(20, 40, 100);
  // A target past the end is clamped to 81, which is 100 - 20 + 1, and a negative target is
  // clamped to 1.
  SetPosition_EditDisplay(500, 0);
  EXPECT_EQ(FirstLine_EditState, 81);
  SetPosition_EditDisplay(-4, 0);
  EXPECT_EQ(FirstLine_EditState, 1);
  fake.rowMoves = fake.cellsWritten = 0;
  SetPosition_EditDisplay(2, 0);
  EXPECT_EQ(fake.rowMoves, 1);
  EXPECT_EQ(fake.cellsWritten, static_cast<int64_t>(std::string("line 21").size()));
  ExpectScreenMatchesBuffer();
  Scroll_EditDisplay(43);
  EXPECT_EQ(FirstLine_EditState, 21);
  Scroll_EditDisplay(42);
  EXPECT_EQ(FirstLine_EditState, 2);
  ExpectScreenMatchesBuffer();
}

// One table row: the cursor line, the number of line ends inserted there, and the expected first
// line and row-move count.
struct InsertCase {
  int32_t cursorLine, breaks, firstLine, rowMoves;
};

TEST_F(EditDisplayTest, InsertingLineEndsOpensRowsOrScrollsAbove) {
  const InsertCase cases[] = {{3, 5, 1, 5}, {3, 15, 8, 8}, {12, 5, 6, 5}};
  for (const auto& c : cases) {
    OpenNumbered(20, 40, 100);
    At(c.cursorLine, 1);
    fake.rowMoves = 0;
    BreakLines(c.breaks);
    EXPECT_EQ(FirstLine_EditState, c.firstLine) << c.cursorLine << " " << c.breaks;
    EXPECT_EQ(fake.rowMoves, c.rowMoves);
    EXPECT_EQ(fake.fullErases, 0);
    ExpectScreenMatchesBuffer();
  }
}

TEST_F(EditDisplayTest, DeletingTheLastVisibleLineEndPullsOneLineUp) {
  OpenNumbered(20, 40, 100);
  At(20, 1);
  const int32_t first = FirstLine_EditState;
  // The cursor goes to the end of the second-last visible line, and deleting up to the start of
  // the next line joins the two.
  At(first + 18, 8);
  Delete_EditDisplay(first + 19, 1);
  EXPECT_EQ(LineText_EditUtility(first + 18),
            "line " + std::to_string(first + 18) + "line " + std::to_string(first + 19));
  ExpectScreenMatchesBuffer();
}

TEST_F(EditDisplayTest, DeletionMovesCursorAndAnchor) {
  Open(20, 40, {"abcdef", "ghijkl"});
  At(1, 3);
  // Deleting from the cursor's own position is an empty range and changes nothing.
  Delete_EditDisplay(1, 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abcdef", "ghijkl"}));
  SelectActive_EditState = true;
  SelectLine_EditState = 2;
  SelectColumn_EditState = 4;  // before "j"
  At(2, 2);
  // Deleting from (1,5) to the cursor at (2,2) removes "ef", the line end and "g". The cursor ends
  // at (1,5), and the anchor shifts from column 4 to 6 so that it still sits before 'j'.
  Delete_EditDisplay(1, 5);
  EXPECT_EQ(CursorLine_EditState, 1);
  EXPECT_EQ(CursorColumn_EditState, 5);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abcdhijkl"}));
  EXPECT_EQ(LineText_EditUtility(1)[SelectColumn_EditState - 1], 'j');
}

TEST_F(EditDisplayTest, SelectionIsHighlightedIncludingItsLineEnd) {
  Open(20, 10, {"abcdef", "ghij"});
  At(1, 3);
  SelectActive_EditState = true;
  SelectLine_EditState = 1;
  SelectColumn_EditState = 3;
  At(2, 2);
  // The anchor is at (1,3) and the cursor at (2,2), so row 1 is marked from column 3 to the
  // window's right edge, past the text's end. Only column 1 of row 2 is marked.
  EXPECT_EQ(fake.Marks(1), "0011111111");
  EXPECT_EQ(fake.Marks(2), "1000000000");
}

TEST_F(EditDisplayTest, LongMessageIsCutAndShownAgainAfterRedraw) {
  Open(5, 10, {"x"});
  Message_EditDisplay(StrRef("a message longer than ten"));
  // In a 10-column window the message is cut to 8 characters plus '|'. It is kept and drawn again
  // by a full redraw.
  EXPECT_STREQ(MessageText_EditState, "a messag|");
  EXPECT_EQ(fake.message, "a messag|");
  fake.message.clear();
  NewDisplay_EditDisplay();
  EXPECT_EQ(fake.message, "a messag|");
  MessageClear_EditDisplay();
  EXPECT_FALSE(MessageActive_EditState);
  EXPECT_EQ(fake.message, "");
}

TEST_F(EditDisplayTest, MessageOnLastRowRestoresTheRow) {
  OpenNumbered(5, 20, 10);
  fake.messageOnLastRow = true;
  Message_EditDisplay(StrRef("hello"));
  // The fake's last row is overwritten as if the message had covered it. Clearing the message must
  // redraw that row from the buffer.
  fake.text[5] = std::string(21, ' ');
  MessageClear_EditDisplay();
  EXPECT_EQ(fake.Row(5), "line 5");
  fake.messageOnLastRow = false;
}

TEST_F(EditDisplayTest, TheMessageLineShowsThePositionWhenAsked) {
  OpenNumbered(5, 40, 10);
  ShowLineNumbers_EditState = true;
  At(3, 2);
  EXPECT_EQ(fake.message, "line: 3;  column: 2");
  // An explicit message replaces the position report and stays through the next cursor move.
  Message_EditDisplay(StrRef("busy"));
  At(4, 1);
  EXPECT_EQ(fake.message, "busy");
  ShowLineNumbers_EditState = false;
}

TEST_F(EditDisplayTest, PromptEndedByAClickIsReadAgain) {
  Open(5, 40, {"x"});
  // An event with code 48 ends the prompt unaccepted, and the display pushes it back once to be
  // read again. In the second round the '\r' key accepts "b".
  fake.events = {{2, 'a', 0}, {48, 0, 0}};
  char text[256] = "";
  uint8_t code, modifiers;
  char character;
  EXPECT_FALSE(InquireText_EditDisplay(StrRef("Find: "), text, code, character, modifiers));
  EXPECT_EQ(code, 48);
  EXPECT_EQ(fake.readAgainCount, 1);
  fake.events = {{2, 'b', 0}, {2, '\r', 0}};
  text[0] = '\0';
  EXPECT_TRUE(InquireText_EditDisplay(StrRef("Find: "), text, code, character, modifiers));
  EXPECT_STREQ(text, "b");
}

// Without a line editor the prompt reads keys itself; once no input can come
// any more (here: no desktop at all) it must end instead of polling for ever.
TEST_F(EditDisplayTest, APromptEndsWhenTheInputRunsOut) {
  Open(5, 40, {"x"});
  fake.events = {{2, 'a', 0}, {2, 'b', 0}};
  char text[256] = "";
  uint8_t code = 99, modifiers = 0;
  char character = 0;
  EXPECT_TRUE(InquireText_EditDisplay(StrRef("Find: "), text, code, character, modifiers));
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(text, "ab");
}

// Learning stores at most 512 keys of the 600 typed. Replaying all 512 ends the replay, so the
// next key comes from the queued events and the trace state returns to idle.
TEST_F(EditDisplayTest, AReplayedMacroOfFullLengthGivesWayToTheKeyboard) {
  Open(5, 40, {"x"});
  TraceState_EditState = TraceState::Learning;
  for (int i = 0; i < 600; ++i) fake.events.push_back({2, 'k', 0});
  uint8_t code, modifiers;
  char character;
  for (int i = 0; i < 600; ++i) InputKey_EditDisplay(code, character, modifiers);
  EXPECT_EQ(TraceEntry_EditState, 512);
  TraceLimit_EditState = TraceEntry_EditState;
  TraceEntry_EditState = 0;
  TraceState_EditState = TraceState::Executing;
  for (int i = 0; i < 512; ++i) InputKey_EditDisplay(code, character, modifiers);
  fake.events = {{3, 0, 0}};
  InputKey_EditDisplay(code, character, modifiers);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(TraceState_EditState, TraceState::Idle);
}

// With updates off during replay, the two replayed inserts change the buffer but draw nothing. The
// read after the last entry ends the replay and draws "ab".
TEST_F(EditDisplayTest, AReplayWithoutUpdatesDrawsOnlyAtItsEnd) {
  Open(5, 40, {""});
  TraceUpdate_EditState = false;
  TraceLimit_EditState = 2;
  TraceData_EditState[0] = {0, 2, 'a'};
  TraceData_EditState[1] = {0, 2, 'b'};
  TraceState_EditState = TraceState::Executing;
  TraceEntry_EditState = 0;
  uint8_t code, modifiers;
  char character;
  for (int i = 0; i < 2; ++i) {
    InputKey_EditDisplay(code, character, modifiers);
    int32_t line, column;
    InsertString_EditUtility(1, StrRef(std::string(1, character)), line, column);
    Insert_EditDisplay(line, column);
  }
  EXPECT_EQ(fake.Row(1), "");
  InputKey_EditDisplay(code, character, modifiers);
  EXPECT_EQ(fake.Row(1), "ab");
  TraceUpdate_EditState = true;
}

// Whatever the edits and moves, the incrementally kept screen equals a fresh
// rendering of the buffer.
TEST_F(EditDisplayTest, RandomEditsKeepTheScreenInStep) {
  // Three seeds, each with its own window height, run 800 random steps on 60 numbered lines. The
  // steps are a cursor move, 1 to 14 line breaks, a delete to a random position, or an inserted
  // "word ".
  for (const auto& [seed, rows] : {std::pair{7u, 12}, std::pair{11u, 5}, std::pair{23u, 20}}) {
    std::mt19937 random(seed);
    OpenNumbered(rows, 30, 60);
    for (int step = 0; step < 800; ++step) {
      const int32_t count = LineCount_EditUtility();
      // The line is picked in 1..count, and the column in 1..length + 1 so it can reach the line's
      // end.
      const int32_t line = 1 + static_cast<int32_t>(random() % std::max(count, 1));
      const int32_t column = 1 + static_cast<int32_t>(random() % (LineText_EditUtility(line).size() + 1));
      const int op = static_cast<int>(random() % 4);
      SCOPED_TRACE("op " + std::to_string(op) + " at " + std::to_string(line) + "," + std::to_string(column) +
                   " cursor " + std::to_string(CursorLine_EditState) + "," + std::to_string(CursorColumn_EditState) +
                   " first " + std::to_string(FirstLine_EditState) + " count " + std::to_string(count));
      switch (op) {
        case 0:
          At(line, column);
          break;
        case 1:
          BreakLines(1 + static_cast<int32_t>(random() % 14));
          break;
        case 2:
          Delete_EditDisplay(line, column);
          break;
        default: {
          int32_t l, c;
          InsertString_EditUtility(1, StrRef("word "), l, c);
          Insert_EditDisplay(l, c);
        }
      }
      ExpectScreenMatchesBuffer();
      // Stops at the first mismatch and reports the seed and step, so the failing sequence can be
      // replayed.
      if (HasFailure()) {
        ADD_FAILURE() << "seed " << seed << " step " << step;
        return;
      }
    }
  }
}

}  // namespace
