// A recording terminal for the editor's tests: a grid of cells with
// renditions that follows the display's calls (row insertion and deletion
// inside the scroll region included), counts what was drawn, and replays a
// script of events; and a fixture that makes a text buffer current in it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "editor/EditDisplay.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/EditUtility.h"

using TextLines = std::vector<std::string>;

// Fake terminal operations all act on one global FakeTerminal: each lambda that FakeOps installs
// updates its grid, cursor, scroll region or message, and counts the call. EditTest installs those
// operations and fills its text buffer through Open. Open sets the editor state, draws the window
// and then zeroes the counters, so a test measures only its own drawing. ExpectScreenMatchesBuffer
// checks the result against a rendering built from the buffer. Scripted input events wait in the
// same global and are consumed in order by nextEvent.
struct FakeEvent {
  uint8_t code;
  char character;
  uint8_t modifiers;
};

// Row and column indexes are 1-based and used directly, so row 0 of text and marks, and column 0
// of every row, are never written by the operations.
struct FakeTerminal {
  int32_t rows = 20, columns = 40;
  // Cursor position, current rendition and the scroll region (top and bottom rows) that
  // insertLines and deleteLines respect; Reset restores only the region, not the cursor or
  // rendition.
  int32_t row = 1, column = 1, rendition = 0, top = 1, bottom = 20;
  std::vector<std::string> text;
  std::vector<std::string> marks;  // '1' where a highlighted cell is
  bool messageOpen = false, messageOnLastRow = false;
  std::string message;
  // calls counts grid, cursor, erase, region and rendition operations, but not the message or
  // event ones; cellsWritten counts only characters that landed inside the grid; rowMoves adds
  // each insert or delete count even when the cursor row is outside the region.
  int64_t calls = 0, cellsWritten = 0, rowMoves = 0, fullErases = 0;
  // Scripted input, taken from the front by nextEvent.
  std::deque<FakeEvent> events;
  int32_t readAgainCount = 0;

  // Sizes the grid to r+1 by c+1 so index 0 can stay unused; counters, queued events and
  // messageOnLastRow are left as they are.
  void Reset(int32_t r, int32_t c) {
    rows = r;
    columns = c;
    top = 1;
    bottom = r;
    text.assign(r + 1, std::string(c + 1, ' '));
    marks.assign(r + 1, std::string(c + 1, '0'));
    message.clear();
    messageOpen = false;
  }
  // Each of the n passes moves rows at..bottom-1 down by one, drops what was on row bottom, and
  // blanks row at; rows below bottom never move. Example with at=3, bottom=5, n=1: rows 3 and 4
  // become rows 4 and 5, and row 3 is blank.
  void ShiftDown(int32_t at, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t r = bottom; r > at; --r) {
        text[r] = text[r - 1];
        marks[r] = marks[r - 1];
      }
      text[at] = std::string(columns + 1, ' ');
      marks[at] = std::string(columns + 1, '0');
    }
  }
  // Mirror of ShiftDown: each pass moves rows at+1..bottom up by one, loses row at, and blanks row
  // bottom.
  void ShiftUp(int32_t at, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t r = at; r < bottom; ++r) {
        text[r] = text[r + 1];
        marks[r] = marks[r + 1];
      }
      text[bottom] = std::string(columns + 1, ' ');
      marks[bottom] = std::string(columns + 1, '0');
    }
  }
  // Drops the unused column 0 and any trailing blanks, so a row of blanks returns an empty string.
  // Marks are returned untrimmed.
  std::string Row(int32_t r) const {
    std::string s = text[r].substr(1);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::string Marks(int32_t r) const { return marks[r].substr(1); }
};

// The lambdas in FakeOps capture nothing and reach their state only through this object, so every
// test shares it and relies on Open to reset it.
inline FakeTerminal fake;

inline TerminalOps_EditDisplay FakeOps() {
  TerminalOps_EditDisplay ops{};
  ops.moveTo = [](TerminalHandle, int32_t r, int32_t c) {
    ++fake.calls;
    fake.row = r;
    fake.column = c;
  };
  // Inside a message, text goes to message and not to the grid. Otherwise characters outside the
  // grid are dropped, but the column still advances, so a later character continues from past the
  // edge.
  ops.write = [](TerminalHandle, std::string_view s) {
    ++fake.calls;
    if (fake.messageOpen) {
      fake.message += s;
      return;
    }
    for (char ch : s) {
      if (fake.column >= 1 && fake.column <= fake.columns && fake.row >= 1 && fake.row <= fake.rows) {
        fake.text[fake.row][fake.column] = ch;
        fake.marks[fake.row][fake.column] = fake.rendition ? '1' : '0';
        ++fake.cellsWritten;
      }
      ++fake.column;
    }
  };
  // Blanks from the cursor column, or column 1 if the cursor is left of it, to the right edge. The
  // cells take the current rendition, so erasing while highlighted marks them '1'. The cursor does
  // not move and cellsWritten does not change.
  ops.eraseLine = [](TerminalHandle) {
    ++fake.calls;
    if (fake.row < 1 || fake.row > fake.rows) return;
    for (int32_t c = std::max(fake.column, 1); c <= fake.columns; ++c) {
      fake.text[fake.row][c] = ' ';
      fake.marks[fake.row][c] = fake.rendition ? '1' : '0';
    }
  };
  // Leaves the cursor and the scroll region as they were.
  ops.eraseDisplay = [](TerminalHandle) {
    ++fake.calls;
    ++fake.fullErases;
    fake.text.assign(fake.rows + 1, std::string(fake.columns + 1, ' '));
    fake.marks.assign(fake.rows + 1, std::string(fake.columns + 1, '0'));
  };
  // Applies only when the cursor row is inside the scroll region, as the shifts assume.
  ops.insertLines = [](TerminalHandle, int32_t n) {
    ++fake.calls;
    fake.rowMoves += n;
    if (fake.row >= fake.top && fake.row <= fake.bottom) fake.ShiftDown(fake.row, n);
  };
  ops.deleteLines = [](TerminalHandle, int32_t n) {
    ++fake.calls;
    fake.rowMoves += n;
    if (fake.row >= fake.top && fake.row <= fake.bottom) fake.ShiftUp(fake.row, n);
  };
  ops.scrollRegion = [](TerminalHandle, int32_t t, int32_t b) {
    ++fake.calls;
    fake.top = t;
    fake.bottom = b;
  };
  ops.rendition = [](TerminalHandle, int32_t r) {
    ++fake.calls;
    fake.rendition = r;
  };
  // A message is collected whole between startMessage and endMessage; startMessage discards the
  // previous message text.
  ops.startMessage = [](TerminalHandle) {
    fake.messageOpen = true;
    fake.message.clear();
  };
  ops.endMessage = [](TerminalHandle) { fake.messageOpen = false; };
  ops.clearMessage = [](TerminalHandle) { fake.message.clear(); };
  ops.messageOnLastRow = [](TerminalHandle) { return fake.messageOnLastRow; };
  // With an empty queue the outputs are zeroed and false is returned, so a command that reads past
  // the script sees no more input.
  ops.nextEvent = [](TerminalHandle, uint8_t& code, char& character, uint8_t& modifiers) {
    if (fake.events.empty()) {
      code = 0;
      character = 0;
      modifiers = 0;
      return false;
    }
    const FakeEvent e = fake.events.front();
    fake.events.pop_front();
    code = e.code;
    character = e.character;
    modifiers = e.modifiers;
    return true;
  };
  ops.readAgain = [](TerminalHandle) { ++fake.readAgainCount; };
  return ops;
}

class EditTest : public ::testing::Test {
 protected:
  TextBuffer buffer = nullptr;

  // The module must be initialised before the buffer is created, and the fake operations installed
  // before Open draws.
  void SetUp() override {
    InitModule_Buffer();
    buffer = Create_Buffer("/EditTest", BufferOrganization::Text);
    InstallTerminalOps_EditDisplay(FakeOps());
    Open(20, 40, {});
  }
  // Installs empty operations so no later display call reaches the fake, then clears the current
  // buffer before the buffer module shuts down.
  void TearDown() override {
    InstallTerminalOps_EditDisplay(TerminalOps_EditDisplay{});
    EditBuffer_EditState = nullptr;
    Shutdown_Buffer();
  }

  // Fills the buffer, resets the editor state and draws the whole window.
  void Open(int32_t rows, int32_t columns, const std::vector<std::string>& lines) {
    // Empties the buffer first; removing records 1..count removes every line, so an empty lines
    // argument leaves an empty buffer.
    Remove_BufferText(buffer, 1, RecordCount_BufferText(buffer));
    for (const auto& line : lines) Append_BufferText(buffer, StrRef(line));
    fake.Reset(rows, columns);
    fake.events.clear();
    EditBuffer_EditState = buffer;
    CursorLine_EditState = CursorColumn_EditState = DesiredColumn_EditState = 1;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
    WindowHeight_EditState = rows;
    WindowWidth_EditState = columns;
    WindowBandSize_EditState = 1;
    SelectActive_EditState = false;
    SelectLine_EditState = SelectColumn_EditState = 1;
    Forward_EditState = true;
    // Tests of tabs depend on this interval: with 3, fixed tab stops fall at columns 1, 4, 7, 10
    // and so on.
    TabInterval_EditState = 3;
    FixHorizontalTab_EditState = false;
    SearchString_EditState[0] = '\0';
    DoSearchLine_EditState = false;
    MessageActive_EditState = false;
    TraceState_EditState = TraceState::Idle;
    TraceEntry_EditState = TraceLimit_EditState = 0;
    TraceUpdate_EditState = true;
    DeletedChar_EditState[0] = DeletedWord_EditState[0] = DeletedLine_EditState[0] = '\0';
    DeletedCharCR_EditState = DeletedWordCR_EditState = DeletedLineCR_EditState = false;
    // The state and the undo record must be fresh before NewDisplay draws, because drawing reads
    // the cursor, window and selection set above.
    Initialize_EditUndo();
    NewDisplay_EditDisplay();
    // Zeroed after the initial draw, so counts such as fullErases reflect only what the test
    // itself does.
    fake.calls = fake.cellsWritten = fake.rowMoves = fake.fullErases = 0;
  }

  void At(int32_t line, int32_t column) { MoveCursor_EditDisplay(line, column); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    // Reads through the editor's line access on the current buffer, not through the buffer records
    // directly.
    for (int32_t i = 1; i <= RecordCount_BufferText(buffer); ++i) out.push_back(LineText_EditUtility(i));
    return out;
  }

  // What a full redraw would show in a row, without highlight.
  static std::string ExpectedRow(int32_t row) {
    // FirstColumn is a 0-based horizontal offset, so r is the index just past the last visible
    // character.
    const int32_t line = FirstLine_EditState + row - 1;
    std::string s = LineText_EditUtility(line);
    // A line longer than r is cut to r characters and its last visible one becomes '|'. Example
    // with width 40 and offset 0: a 45-character line shows 39 characters and then '|' in column
    // 40.
    const int32_t r = FirstColumn_EditState + WindowWidth_EditState;
    if (static_cast<int32_t>(s.size()) > r) {
      s.resize(r);
      s[r - 1] = '|';
    }
    // Then the offset is dropped from the front; a line no longer than the offset shows nothing.
    s = static_cast<int32_t>(s.size()) > FirstColumn_EditState ? s.substr(FirstColumn_EditState) : "";
    // Trims trailing blanks the same way FakeTerminal::Row does, with an all-blank line becoming
    // empty.
    s.erase(s.find_last_not_of(' ') == std::string::npos ? 0 : s.find_last_not_of(' ') + 1);
    return s;
  }

  // The incremental screen must equal a fresh rendering of the buffer.
  void ExpectScreenMatchesBuffer() const {
    // A message on the last row hides that row from the comparison; only text is compared, never
    // highlight marks.
    const int32_t visible = fake.messageOnLastRow && MessageActive_EditState ? fake.rows - 1 : fake.rows;
    for (int32_t row = 1; row <= visible; ++row) {
      EXPECT_EQ(fake.Row(row), ExpectedRow(row)) << "row " << row << " first line " << FirstLine_EditState;
    }
  }
};
