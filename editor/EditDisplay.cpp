/*
 * Draws the current buffer into its window through a table of terminal function pointers, and
 * keeps the shared _EditState globals (first line, first column, cursor, selection anchor,
 * message) in step with the text. The table starts as do-nothing stubs, and
 * InstallTerminalOps_EditDisplay replaces it. Redraw_EditDisplay is the single text painter: it
 * clips a range to the visible rows and the horizontal scroll, highlights any selection, and ends
 * by placing the cursor. Cursor moves, scrolling, inserts and deletes first choose a new first
 * line; when only a few rows change they shift rows with the terminal's line insertion and
 * deletion and repaint just the exposed rows, otherwise they repaint the whole window.
 * InputKey_EditDisplay is the one key source: it replays recorded keys, polls the terminal, and
 * records keys while a macro is being learned.
 */
#include "editor/EditDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Strings.h"
#include "editor/EditKeys.h"
#include "editor/EditUtility.h"
#include "editor/Editor.h"
#include "shell/MacEnv.h"
#include "shell/ScrollBars.h"

namespace {

// Each stub is the fallback for one field, so every op except readLine can be called without a
// null check.
void NoMove(TerminalHandle, int32_t, int32_t) {}
void NoWrite(TerminalHandle, std::string_view) {}
void NoTerminal(TerminalHandle) {}
void NoCount(TerminalHandle, int32_t) {}
void NoRegion(TerminalHandle, int32_t, int32_t) {}
bool NoLastRow(TerminalHandle) { return false; }
void NoValidate(GraphicsWindow) {}
// Clearing the outputs makes "no event" read as code 0 to every caller.
bool NoEvent(TerminalHandle, uint8_t& code, char& character, uint8_t& modifiers) {
  code = 0;
  character = 0;
  modifiers = 0;
  return false;
}

// The initializers must follow the struct's field order; the final nullptr is readLine, which
// callers test before calling.
constexpr TerminalOps_EditDisplay kNoOps = {NoMove,     NoWrite,    NoTerminal, NoTerminal, NoCount,    NoCount,
                                            NoRegion,   NoCount,    NoTerminal, NoTerminal, NoTerminal, NoLastRow,
                                            NoTerminal, NoValidate, NoTerminal, NoEvent,    NoTerminal, nullptr};
TerminalOps_EditDisplay ops = kNoOps;

// Codes at or above this are not recorded into a macro, and they make InquireText_EditDisplay hand
// the event back and answer FALSE.
constexpr uint8_t kFirstWindowEvent = 48;
// The code PlainReadLine treats as delete.
constexpr uint8_t kDeleteKey = 46;

// While a macro replays without display updates nothing is drawn.
bool Drawing() { return !(TraceState_EditState == TraceState::Executing && !TraceUpdate_EditState); }

// The last text column that fits on screen; with FirstColumn 10 and width 80, text columns 11 to
// 90 land on screen columns 1 to 80.
int32_t RightEdge() { return FirstColumn_EditState + WindowWidth_EditState; }

// Gated here so callers that only reposition need no Drawing() check of their own.
void MoveTo(int32_t row, int32_t column) {
  if (Drawing()) ops.moveTo(Console_EditState, row, column);
}
// Not gated by Drawing(), so the scroll bars follow the position even during a replay that draws
// nothing.
void UpdateScrollBars() { ops.updateScrollBars(Console_EditState); }

// Writes text whose first character belongs at screen column `column` of
// `row`; characters left of the window are not drawn. Answers the column
// after the text.
int32_t WriteAt(int32_t row, int32_t column, std::string_view text, bool& positioned) {
  // Empty text draws nothing and leaves both the column and `positioned` unchanged.
  if (text.empty()) return column;
  // With column -2 the first 3 characters are skipped and the rest starts at column 1; text that
  // lies entirely left of the window advances the column so the next piece still lines up.
  if (column < 1) {
    const size_t skip = static_cast<size_t>(1 - column);
    if (skip >= text.size()) return column + static_cast<int32_t>(text.size());
    text.remove_prefix(skip);
    column = 1;
    // The terminal cursor is not where the clipped text now starts, so a move is forced.
    positioned = false;
  }
  // Only the first visible piece on a row needs a move; later pieces follow the terminal cursor.
  if (!positioned) {
    ops.moveTo(Console_EditState, row, column);
    positioned = true;
  }
  ops.write(Console_EditState, text);
  return column + static_cast<int32_t>(text.size());
}

// When line numbers are on and no message is showing, the status text is written into the message
// area first; the terminal cursor is then left at the text cursor.
void PlaceCursor() {
  if (!Drawing()) return;
  if (ShowLineNumbers_EditState && !MessageActive_EditState) {
    char text[40];
    std::snprintf(text, sizeof text, "line: %d;  column: %d", CursorLine_EditState, CursorColumn_EditState);
    ops.startMessage(Console_EditState);
    ops.write(Console_EditState, text);
    ops.endMessage(Console_EditState);
  }
  // With CursorColumn 15 and FirstColumn 10 this gives screen column 5; a cursor past the right
  // edge is pinned to the last screen column.
  int32_t column = CursorColumn_EditState - FirstColumn_EditState;
  if (CursorColumn_EditState > RightEdge()) column = WindowWidth_EditState;
  ops.moveTo(Console_EditState, CursorLine_EditState - FirstLine_EditState + 1, column);
}

// The message is written in highlight rendition, and normal rendition is restored afterwards.
void ShowMessage() {
  if (!Drawing()) return;
  ops.rendition(Console_EditState, 1);
  ops.startMessage(Console_EditState);
  ops.write(Console_EditState, StrRef(MessageText_EditState).view());
  ops.endMessage(Console_EditState);
  ops.rendition(Console_EditState, 0);
}

// Without a line editor installed: characters are appended, delete takes the
// last one back, any other key or event ends the input.
void PlainReadLine(StrVar text, int32_t, uint8_t& code, char& character, uint8_t& modifiers) {
  // Keys are read through InputKey_EditDisplay so that macro replay and recording apply to prompts
  // as well.
  for (;;) {
    InputKey_EditDisplay(code, character, modifiers);
    // No event is only worth waiting for while more input can come.
    if (code == 0 && (Terminated_MacEnv || InputExhausted_MacEnv())) return;
    // Codes 0 and 1 are skipped and polling continues.
    if (code <= 1) continue;
    const int32_t length = text.length();
    // Printable characters are stored and echoed while the length is below text.high; characters
    // beyond that are still read but dropped.
    if (code == 2 && static_cast<uint8_t>(character) >= 32) {
      if (length < text.high) {
        text[length] = character;
        if (length + 1 <= text.high) text[length + 1] = '\0';
        ops.write(Console_EditState, std::string_view(&character, 1));
      }
      continue;
    }
    if (code == kDeleteKey) {
      if (length > 0) text[length - 1] = '\0';
      continue;
    }
    // Any other code ends the input, and code, character and modifiers go back to the caller
    // unchanged.
    return;
  }
}

}  // namespace

// Each field is replaced on every install: a null field falls back to its stub even if an earlier
// install set it, and readLine is copied as given so that null selects PlainReadLine.
void InstallTerminalOps_EditDisplay(const TerminalOps_EditDisplay& o) {
  ops.moveTo = o.moveTo ? o.moveTo : kNoOps.moveTo;
  ops.write = o.write ? o.write : kNoOps.write;
  ops.eraseLine = o.eraseLine ? o.eraseLine : kNoOps.eraseLine;
  ops.eraseDisplay = o.eraseDisplay ? o.eraseDisplay : kNoOps.eraseDisplay;
  ops.insertLines = o.insertLines ? o.insertLines : kNoOps.insertLines;
  ops.deleteLines = o.deleteLines ? o.deleteLines : kNoOps.deleteLines;
  ops.scrollRegion = o.scrollRegion ? o.scrollRegion : kNoOps.scrollRegion;
  ops.rendition = o.rendition ? o.rendition : kNoOps.rendition;
  ops.startMessage = o.startMessage ? o.startMessage : kNoOps.startMessage;
  ops.endMessage = o.endMessage ? o.endMessage : kNoOps.endMessage;
  ops.clearMessage = o.clearMessage ? o.clearMessage : kNoOps.clearMessage;
  ops.messageOnLastRow = o.messageOnLastRow ? o.messageOnLastRow : kNoOps.messageOnLastRow;
  ops.updateScrollBars = o.updateScrollBars ? o.updateScrollBars : kNoOps.updateScrollBars;
  ops.validate = o.validate ? o.validate : kNoOps.validate;
  ops.cursorShow = o.cursorShow ? o.cursorShow : kNoOps.cursorShow;
  ops.nextEvent = o.nextEvent ? o.nextEvent : kNoOps.nextEvent;
  ops.readAgain = o.readAgain ? o.readAgain : kNoOps.readAgain;
  ops.readLine = o.readLine;
}

// Hooks the scroll bars to the display: position reports the line count and scroll state,
// setPosition scrolls without moving the cursor, setFirstColumn clamps at 0 and repaints
// everything because every row shifts sideways, and scroll forwards its code to
// Scroll_EditDisplay.
void InstallScrollBarHooks_EditDisplay() {
  EditorHooks_ScrollBars hooks{};
  hooks.position = [](ScrollTerminal, EditorPosition_ScrollBars& position) {
    position.lines = LineCount_EditUtility();
    position.firstLine = FirstLine_EditState;
    position.firstColumn = FirstColumn_EditState;
    position.height = WindowHeight_EditState;
  };
  hooks.setPosition = [](ScrollTerminal, int32_t firstLine) { SetPosition_EditDisplay(firstLine, 0); };
  hooks.setFirstColumn = [](ScrollTerminal, int32_t column) {
    FirstColumn_EditState = std::max(column, 0);
    NewDisplay_EditDisplay();
  };
  hooks.scroll = [](ScrollTerminal, int32_t code) { Scroll_EditDisplay(code); };
  InstallEditorHooks_ScrollBars(hooks);
}

// Paints from (fl, fc) up to, but not including, (tl, tc), and writes any negative FirstColumn
// back as 0; callers end a range with (line + 1, 1) to include the whole of `line`.
void Redraw_EditDisplay(int32_t fl, int32_t fc, int32_t tl, int32_t tc) {
  if (!Drawing()) return;
  const int32_t h = WindowHeight_EditState;
  FirstColumn_EditState = std::max(FirstColumn_EditState, 0);
  const int32_t r = RightEdge();
  // An end past the right edge becomes "rest of the visible row".
  if (tc > r) tc = r + 1;
  // A start past the right edge leaves nothing visible on that line, so painting begins at the
  // next line.
  if (fc > r) {
    ++fl;
    fc = 1;
  }
  // A start above the window is moved to column 1 of the first visible line.
  if (fl < FirstLine_EditState) {
    fl = FirstLine_EditState;
    fc = 1;
  }
  // A range lying wholly above or below the window draws nothing; only the cursor is placed.
  if (fl >= FirstLine_EditState + h || tl < FirstLine_EditState) {
    PlaceCursor();
    return;
  }
  // An end below the window stops at the start of the line just after the last row.
  if (tl >= FirstLine_EditState + h) {
    tl = FirstLine_EditState + h;
    tc = 1;
  }
  if (!Before_EditUtility(fl, fc, tl, tc)) {
    PlaceCursor();
    return;
  }
  bool highlight = false;
  int32_t hsl = 0, hsc = 0, hel = 0, hec = 0;
  // The highlight is used only when the selection overlaps the painted range; its ends are then
  // clamped into that range and to the right edge.
  if (SelectActive_EditState) {
    GetSelectRange_EditUtility(hsl, hsc, hel, hec);
    highlight = Before_EditUtility(fl, fc, hel, hec) && Before_EditUtility(hsl, hsc, tl, tc);
    if (highlight) {
      if (Before_EditUtility(hsl, hsc, fl, fc)) {
        hsl = fl;
        hsc = fc;
      } else if (hsc > r) {
        hsc = r;
      }
      if (Before_EditUtility(tl, tc, hel, hec)) {
        hel = tl;
        hec = tc;
      } else if (hec > r) {
        hec = r;
      }
    }
  }
  int32_t column = fc;
  for (int32_t i = fl; Before_EditUtility(i, column, tl, tc); ++i, column = 1) {
    std::string s = LineText_EditUtility(i);
    // A line longer than the right edge is cut there, and its last visible character becomes '|';
    // with the edge at 90, a 100-character line shows 90 characters, ending in '|' on screen
    // column 80.
    if (r >= 1 && static_cast<int32_t>(s.size()) > r) {
      s.resize(r);
      s[r - 1] = '|';
    }
    const int32_t row = i - FirstLine_EditState + 1;
    const int32_t length = static_cast<int32_t>(s.size());
    // Returns text columns [from, to) clamped to the line; for a 5-character line, piece(3, 9)
    // gives columns 3 to 5.
    auto piece = [&](int32_t from, int32_t to) {
      from = std::clamp(from, 1, length + 1);
      to = std::clamp(to, from, length + 1);
      return std::string_view(s).substr(from - 1, to - from);
    };
    bool positioned = false;
    // This can be 0 or less when the range starts left of the scroll; WriteAt clips it.
    int32_t screen = column - FirstColumn_EditState;
    int32_t at = column;
    // Text before the selection start is written in normal rendition, then highlighting turns on;
    // when the selection also ends on this line, the next block writes the highlighted part and
    // turns it off, so the start must come first.
    if (highlight && i == hsl) {
      screen = WriteAt(row, screen, piece(at, hsc), positioned);
      at = std::max(at, hsc);
      ops.rendition(Console_EditState, 1);
    }
    if (highlight && i == hel) {
      screen = WriteAt(row, screen, piece(at, hec), positioned);
      at = std::max(at, hec);
      ops.rendition(Console_EditState, 0);
    }
    // Rows covered to their end are erased after the text, so older and longer contents disappear;
    // the explicit move covers rows where nothing was written, so the erase starts at the right
    // column.
    if (i < tl) {
      screen = WriteAt(row, screen, piece(at, length + 1), positioned);
      if (!positioned || screen < 1) ops.moveTo(Console_EditState, row, std::max(screen, 1));
      ops.eraseLine(Console_EditState);
    } else {
      // The last line is written only up to tc and is not erased, which keeps the rest of that
      // row.
      WriteAt(row, screen, piece(at, tc), positioned);
    }
  }
  // Normal rendition is restored in case the selection runs past the painted range.
  ops.rendition(Console_EditState, 0);
  PlaceCursor();
}

void DrawDisplay_EditDisplay() {
  // Repaints every row from column 1 of FirstLine, then refreshes the cursor and scroll bars.
  Redraw_EditDisplay(FirstLine_EditState, 1, FirstLine_EditState + WindowHeight_EditState, 1);
  PlaceCursor();
  UpdateScrollBars();
}

void NewDisplay_EditDisplay() {
  // The whole terminal is erased first, so rows past the end of the buffer come out blank.
  if (Drawing()) {
    ops.rendition(Console_EditState, 0);
    ops.eraseDisplay(Console_EditState);
  }
  DrawDisplay_EditDisplay();
  // The erase removed the message too, so an active message is drawn again.
  if (MessageActive_EditState) ShowMessage();
  ops.validate(Window_EditState);
}

void DoMoveCursor_EditDisplay(int32_t line, int32_t column, int32_t band) {
  const int32_t h = WindowHeight_EditState;
  const int32_t w = WindowWidth_EditState;
  const int32_t n = LineCount_EditUtility();
  column = std::max(column, 1);
  int32_t f;
  if (h >= n || band >= line) {
    f = 1;
  } else if (line > n - band) {
    f = n - h + 1;
  } else {
    f = FirstLine_EditState;
    if (line < f + band) f = line - band;
    if (line >= f + h - band) f = line + band - h + 1;
  }
  const int32_t ol = CursorLine_EditState;
  const int32_t oc = CursorColumn_EditState;
  CursorLine_EditState = line;
  CursorColumn_EditState = column;
  DesiredColumn_EditState = column;
  const int32_t d = std::abs(FirstLine_EditState - f);
  // When the cursor column is already visible, only a vertical update is needed; otherwise the
  // code below scrolls sideways and repaints everything.
  if (FirstColumn_EditState < column && column <= FirstColumn_EditState + w) {
    // A jump of a full window or more, or an old cursor line that falls outside the new window,
    // repaints everything at f.
    if (d >= h || ol < f || ol > f + h - 1) {
      FirstLine_EditState = f;
      DrawDisplay_EditDisplay();
      return;
    }
    // With a selection, the text between the old and new cursor changes its highlight, so that
    // stretch is repainted earlier-end first; this is done before FirstLine changes, so the row
    // shifts below move it along with everything else.
    if (SelectActive_EditState) {
      if (Before_EditUtility(ol, oc, line, column)) {
        Redraw_EditDisplay(ol, oc, line, column);
      } else {
        Redraw_EditDisplay(line, column, ol, oc);
      }
    }
    // Scrolling up inserts d blank rows at the top and paints the d lines now there; scrolling
    // down deletes d top rows and paints the d lines exposed at the bottom.
    if (f < FirstLine_EditState) {
      MoveTo(1, 1);
      if (Drawing()) ops.insertLines(Console_EditState, d);
      FirstLine_EditState = f;
      Redraw_EditDisplay(f, 1, f + d, 1);
    } else if (f > FirstLine_EditState) {
      MoveTo(1, 1);
      if (Drawing()) ops.deleteLines(Console_EditState, d);
      FirstLine_EditState = f;
      Redraw_EditDisplay(f + h - d, 1, f + h, 1);
    }
    PlaceCursor();
    UpdateScrollBars();
    return;
  }
  // A cursor past the right edge lands in the last column; one to the left lands in the first.
  // With w=80, column 100 gives FirstColumn 20, and column 5 gives FirstColumn 4.
  FirstColumn_EditState = column > FirstColumn_EditState + w ? column - w : column - 1;
  FirstLine_EditState = f;
  NewDisplay_EditDisplay();
}

void MoveCursor_EditDisplay(int32_t line, int32_t column) {
  DoMoveCursor_EditDisplay(line, column, WindowBandSize_EditState);
}

// Re-applies the band to the current cursor, bringing it into view after a text change.
void InsertionPoint_EditDisplay() {
  DoMoveCursor_EditDisplay(CursorLine_EditState, CursorColumn_EditState, WindowBandSize_EditState);
  UpdateScrollBars();
}

// Steps one line away and back, restoring the desired column before each return, so the cursor
// lands on its line again at that column, limited by GoToLine; a cursor within the band of the top
// steps down first.
void ResetCursorPosition_EditDisplay() {
  const int32_t desired = DesiredColumn_EditState;
  const int32_t last = std::max(LineCount_EditUtility(), 1);
  const int32_t up = std::max(CursorLine_EditState - 1, 1);
  if (WindowBandSize_EditState < CursorLine_EditState) {
    MoveUpOrDown_EditKeys(up);
    DesiredColumn_EditState = desired;
    MoveUpOrDown_EditKeys(std::min(CursorLine_EditState + 1, last));
  } else {
    MoveUpOrDown_EditKeys(std::min(CursorLine_EditState + 1, last));
    DesiredColumn_EditState = desired;
    MoveUpOrDown_EditKeys(std::max(CursorLine_EditState - 1, 1));
  }
  DesiredColumn_EditState = desired;
  UpdateScrollBars();
}

// Scrolls without moving the cursor. The first line is kept at or below n+1-h (with n=100 and
// h=20, at most 81) and at least 1; a change of one row shifts the rows and paints one line, any
// larger change repaints everything, and no change draws nothing.
void SetPosition_EditDisplay(int32_t line, int32_t) {
  const int32_t h = WindowHeight_EditState;
  const int32_t n = LineCount_EditUtility();
  if (line > n + 1 - h) line = n + 1 - h;
  if (line <= 0) line = 1;
  const int32_t d = line - FirstLine_EditState;
  FirstLine_EditState = line;
  if (d == 1 || d == -1) {
    MoveTo(1, 1);
    if (d == 1) {
      if (Drawing()) ops.deleteLines(Console_EditState, 1);
      // After the top row is deleted, the line that is new on the bottom row is FirstLine+h-1.
      Redraw_EditDisplay(FirstLine_EditState + h - 1, 1, FirstLine_EditState + h, 1);
    } else {
      if (Drawing()) ops.insertLines(Console_EditState, 1);
      Redraw_EditDisplay(FirstLine_EditState, 1, FirstLine_EditState + 1, 1);
    }
    UpdateScrollBars();
  } else if (d != 0) {
    NewDisplay_EditDisplay();
  }
}

// The page cases move by h - band lines, so band lines of the previous page stay in view; with
// h=20 and band=3 that is 17. Unknown codes are ignored.
void Scroll_EditDisplay(int32_t code) {
  const int32_t h = WindowHeight_EditState;
  const int32_t band = WindowBandSize_EditState;
  switch (code) {
    case 3:
      SetPosition_EditDisplay(FirstLine_EditState - 1, code);
      break;
    case 4:
      SetPosition_EditDisplay(FirstLine_EditState + 1, code);
      break;
    case 42:
      SetPosition_EditDisplay(FirstLine_EditState + band - h, code);
      break;
    case 43:
      SetPosition_EditDisplay(FirstLine_EditState + h - band, code);
      break;
    default:
      break;
  }
}

// The text is already in the buffer; (ol, oc) is where it went in, and (line, column) lies just
// after it.
void Insert_EditDisplay(int32_t line, int32_t column) {
  const int32_t h = WindowHeight_EditState;
  const int32_t n = LineCount_EditUtility();
  const int32_t ol = CursorLine_EditState;
  const int32_t oc = CursorColumn_EditState;
  CursorLine_EditState = line;
  CursorColumn_EditState = column;
  DesiredColumn_EditState = column;
  int32_t a = line - ol;
  // A selection anchor after the insertion point moves with the text. Inserting "ab", a break and
  // "cd" at column 5, with the anchor at column 8, puts the anchor on the next line at 8 + 3 - 5 =
  // 6.
  if (SelectActive_EditState) {
    if (SelectLine_EditState > ol) {
      SelectLine_EditState += a;
    } else if (SelectLine_EditState == ol && SelectColumn_EditState > oc) {
      SelectLine_EditState = line;
      SelectColumn_EditState += column - oc;
    }
  }
  // New lines first fill blank rows below the buffer's end, or the rows down to the middle when
  // the old cursor is in the upper half, by inserting rows under the cursor row; lines still left
  // over scroll the rows above the cursor up.
  if (a > 0) {
    const int32_t row = ol - FirstLine_EditState + 1;
    const int32_t bottom = FirstLine_EditState + h - 1;
    const int32_t middle = FirstLine_EditState + h / 2;
    int32_t room = 0;
    if (n - a < bottom) {
      room = bottom - (n - a);
    } else if (ol < middle) {
      room = middle - ol;
    }
    if (room > 0) {
      room = std::min(room, a);
      if (room < h - row) {
        MoveTo(row + 1, 1);
        if (Drawing()) ops.insertLines(Console_EditState, room);
      }
      a -= room;
    }
    // With h=20, FirstLine 1, ol 15 and two new lines, rows 1 to 15 lose their top two, FirstLine
    // becomes 3, and rows 14 and 15 are left free for the new lines.
    if (0 < a && a < row) {
      if (Drawing()) {
        ops.scrollRegion(Console_EditState, 1, row);
        ops.moveTo(Console_EditState, 1, 1);
        ops.deleteLines(Console_EditState, a);
        ops.scrollRegion(Console_EditState, 1, h);
      }
    }
    FirstLine_EditState += a;
  }
  // Repaints from the insertion point to the start of the line after the new cursor;
  // InsertionPoint may then scroll further to honour the band.
  Redraw_EditDisplay(ol, oc, line + 1, 1);
  InsertionPoint_EditDisplay();
}

// Cursor and target are ordered into (sl, sc) to (el, ec); the range excludes its end, and an
// empty range changes nothing.
void Delete_EditDisplay(int32_t line, int32_t column) {
  InsertionPoint_EditDisplay();
  int32_t sl = CursorLine_EditState, sc = CursorColumn_EditState, el = line, ec = column;
  if (Before_EditUtility(line, column, sl, sc)) {
    std::swap(sl, el);
    std::swap(sc, ec);
  }
  if (sl == el && sc == ec) return;
  // When the target lies before the cursor, the cursor moves to the start of the range.
  if (Before_EditUtility(line, column, CursorLine_EditState, CursorColumn_EditState)) {
    CursorLine_EditState = line;
    CursorColumn_EditState = column;
  }
  DesiredColumn_EditState = CursorColumn_EditState;
  // The anchor follows the text: one on a later line moves up by the lines removed; one at or
  // after ec on the end line moves to the start line, so with (2,4) to (5,7) removed, (5,10)
  // becomes (2,7); one inside the range goes to its start.
  if (SelectLine_EditState > el) {
    SelectLine_EditState -= el - sl;
  } else if (SelectLine_EditState == el && SelectColumn_EditState >= ec) {
    SelectLine_EditState = sl;
    SelectColumn_EditState -= ec - sc;
  } else if (!Before_EditUtility(SelectLine_EditState, SelectColumn_EditState, sl, sc)) {
    SelectLine_EditState = sl;
    SelectColumn_EditState = sc;
  }
  // The joined line is the start line's text before sc followed by the end line's text from ec;
  // removing k lines at sl makes the old end line become line sl.
  const std::string first = LineText_EditUtility(sl);
  const std::string prefix = sc < 2 ? std::string() : first.substr(0, std::min<size_t>(sc - 1, first.size()));
  const int32_t k = el - sl;
  if (k > 0) Remove_BufferText(EditBuffer_EditState, sl, k);
  if (LineCount_EditUtility() < sl) {
    SetLine_EditUtility(sl, prefix);
  } else {
    const std::string last = LineText_EditUtility(sl);
    const std::string rest = ec - 1 < static_cast<int32_t>(last.size()) ? last.substr(std::max(ec - 1, 0)) : "";
    SetLine_EditUtility(sl, prefix + rest);
  }
  // The k lines that vanished are refilled from lines below the window when the end lay below its
  // middle, and otherwise from above; above can give at most the lines hidden above the window,
  // and whatever it cannot give comes from below.
  if (k > 0) {
    const int32_t h = WindowHeight_EditState;
    const int32_t n = LineCount_EditUtility();
    const int32_t oldFirst = FirstLine_EditState;
    int32_t bottom = FirstLine_EditState + h - 1;
    const int32_t above = FirstLine_EditState - 1;
    // n+k is the line count before the delete, so this counts the lines that were below the
    // window.
    const int32_t below = std::max((n + k) - bottom, 0);
    const int32_t middle = FirstLine_EditState + h / 2 - 1;
    int32_t fromBelow = el > middle ? std::min({el - middle, k, below}) : 0;
    int32_t fromAbove = k - fromBelow;
    if (fromAbove > above) {
      fromAbove = above;
      fromBelow = k - above;
    }
    if (fromAbove > 0) {
      FirstLine_EditState -= fromAbove;
      bottom -= fromAbove;
      // When the range started below the old first row, the rows above it are pushed down by
      // inserting rows at the top, and only the new top lines are painted; otherwise everything
      // from the new first line through sl is repainted.
      if (sl > oldFirst) {
        if (Drawing()) {
          ops.scrollRegion(Console_EditState, 1, sl - FirstLine_EditState + 1);
          ops.moveTo(Console_EditState, 1, 1);
          ops.insertLines(Console_EditState, fromAbove);
          ops.scrollRegion(Console_EditState, 1, h);
        }
        Redraw_EditDisplay(FirstLine_EditState, 1, FirstLine_EditState + fromAbove, 1);
      } else {
        Redraw_EditDisplay(FirstLine_EditState, 1, sl + 1, 1);
      }
    }
    if (fromBelow > 0) {
      // When the end line was on screen, rows under sl are deleted so lower lines slide up, and
      // only the bottom rows are painted; otherwise every row from sl+1 to the bottom is
      // repainted.
      if (el < bottom + fromAbove) {
        MoveTo(sl - FirstLine_EditState + 2, 1);
        if (Drawing()) ops.deleteLines(Console_EditState, fromBelow);
        Redraw_EditDisplay(bottom - fromBelow + 1, 1, bottom + 1, 1);
      } else {
        Redraw_EditDisplay(sl + 1, 1, bottom + 1, 1);
      }
    }
  }
  // Paints the joined line from the cursor onward.
  Redraw_EditDisplay(CursorLine_EditState, CursorColumn_EditState, CursorLine_EditState + 1, 1);
  InsertionPoint_EditDisplay();
}

void Message_EditDisplay(StrRef text) {
  MessageActive_EditState = true;
  Assign_Strings(MessageText_EditState, text);
  const int32_t w = WindowWidth_EditState;
  const int32_t length = Length_Strings(MessageText_EditState);
  // Too long a message is cut to w-1 characters, the last of which becomes '|'; with w=10 and 15
  // characters, 9 are shown.
  if (w > 0 && length > w) {
    // A window of one column still shows that something was cut.
    const int32_t keep = std::max(w - 1, 1);
    MessageText_EditState[keep - 1] = '|';
    MessageText_EditState[keep] = '\0';
  }
  ShowMessage();
}

void MessageClear_EditDisplay() {
  if (!MessageActive_EditState) return;
  MessageActive_EditState = false;
  RestoreLastLine_EditDisplay();
}

// Clears the message area; when that area covered the last text row, the row gets its line back,
// or is blanked when the buffer ends above it.
void RestoreLastLine_EditDisplay() {
  if (!Drawing()) return;
  ops.clearMessage(Console_EditState);
  if (ops.messageOnLastRow(Console_EditState)) {
    const int32_t last = FirstLine_EditState + WindowHeight_EditState - 1;
    if (LineCount_EditUtility() >= last) {
      Redraw_EditDisplay(last, 1, last + 1, 1);
    } else {
      ops.moveTo(Console_EditState, WindowHeight_EditState, 1);
      ops.eraseLine(Console_EditState);
    }
  }
  PlaceCursor();
}

bool InquireText_EditDisplay(StrRef prompt, StrVar text, uint8_t& code, char& character, uint8_t& modifiers) {
  ops.rendition(Console_EditState, 1);
  ops.startMessage(Console_EditState);
  ops.write(Console_EditState, prompt.view());
  const int32_t w = WindowWidth_EditState;
  const int32_t promptLength = prompt.length();
  // The answer gets the width left after the prompt, but never less than 2; with w=80 and a
  // 10-character prompt that is 70.
  const int32_t width = w < promptLength + 2 ? 2 : w - promptLength;
  if (ops.readLine) {
    ops.readLine(text, width, code, character, modifiers);
  } else {
    PlainReadLine(text, width, code, character, modifiers);
  }
  ops.endMessage(Console_EditState);
  ops.rendition(Console_EditState, 0);
  RestoreLastLine_EditDisplay();
  PlaceCursor();
  // A key ends a normal answer; a window or mouse event is handed back to the terminal to be read
  // again, and FALSE tells the caller the input was abandoned.
  if (code < kFirstWindowEvent) return true;
  ops.readAgain(Console_EditState);
  return false;
}

void InputKey_EditDisplay(uint8_t& code, char& character, uint8_t& modifiers) {
  SetCursor_Editor();
  // During a replay the next recorded key is answered without polling; when the record runs out,
  // replay ends and this same call goes on to poll the terminal.
  if (TraceState_EditState == TraceState::Executing) {
    if (TraceEntry_EditState < TraceLimit_EditState) {
      const RecordedKey key = TraceData_EditState[TraceEntry_EditState++];
      code = key.code;
      character = key.character;
      modifiers = key.modifiers;
      return;
    }
    TraceState_EditState = TraceState::Idle;
    // A replay that drew nothing shows its result now.
    if (!TraceUpdate_EditState) NewDisplay_EditDisplay();
  }
  const bool got = ops.nextEvent(Console_EditState, code, character, modifiers);
  // While a macro is being learned, each polled key is appended until kMacroKeys_EditState entries
  // are stored; later keys are still answered but not recorded.
  if (got && TraceState_EditState == TraceState::Learning && code < kFirstWindowEvent &&
      TraceEntry_EditState < kMacroKeys_EditState) {
    TraceData_EditState[TraceEntry_EditState++] = {modifiers, code, character};
  }
}
