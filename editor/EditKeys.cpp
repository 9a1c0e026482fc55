/*
 * Implements the editor's key commands: each takes a repeat count n, computes a target position or
 * range through the EditUtility helpers, changes the buffer, and leaves the screen to
 * MoveCursor_EditDisplay, Insert_EditDisplay or Delete_EditDisplay. Most commands first give the
 * undo module a marker or the text or range they are about to change, so undo sees it before the
 * change. Deleting commands keep the last removed character, word or line, with a flag for a
 * removed line break, and the Undelete commands insert that text again. A selection runs from the
 * anchor in SelectLine/SelectColumn to the cursor; cut and copy go through a buffer named kPaste
 * and the scrap utility. All position, selection and direction state lives in the shared
 * _EditState globals.
 */
#include "editor/EditKeys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "editor/EditDisplay.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/EditUtility.h"
#include "shell/ScrapUtil.h"

namespace {

// The buffer that holds cut or copied text; Cut and Clear delete it, and Append adds to it.
constexpr char kPaste[] = "Edit.Paste";

// Movement commands that leave the line (up, down, section, top, bottom, position, select) clear
// the undo history; movements within the text store marker 0, and insertions store marker 1.
void ForgetUndo() { ClearUndo_EditUndo(); }
void ForgetUndoI() { Store_EditUndo(0); }
void RecordTyping() { Store_EditUndo(1); }

int32_t LastLine() { return std::max(LineCount_EditUtility(), 1); }
int32_t Length(int32_t line) { return static_cast<int32_t>(LineText_EditUtility(line).size()); }

// Text columns [from, to) clamped to the line; for "hello", Part(line, 4, 99) gives "lo".
std::string Part(int32_t line, int32_t from, int32_t to) {
  const std::string s = LineText_EditUtility(line);
  from = std::clamp<int32_t>(from, 1, static_cast<int32_t>(s.size()) + 1);
  to = std::clamp<int32_t>(to, from, static_cast<int32_t>(s.size()) + 1);
  return s.substr(from - 1, to - from);
}

void Keep(char* target, int32_t high, const std::string& text) { Assign_Strings(StrVar(target, high), StrRef(text)); }

// Lines are removed from the top when adding k would reach the buffer's
// maximum, so that a bounded log can still be edited; TRUE when it happened.
bool ExceedsMaxRecords(int32_t k) {
  TextBuffer buffer = EditBuffer_EditState;
  if (k <= 0 || buffer == nullptr) return false;
  if (RecordCount_BufferText(buffer) + k < GetMaxRecords_BufferText(buffer)) return false;
  Remove_BufferText(buffer, 1, k);
  if (k < CursorLine_EditState) {
    CursorLine_EditState -= k;
  } else {
    CursorLine_EditState = 1;
    CursorColumn_EditState = 1;
  }
  return true;
}

// The undo record receives exactly the text a delete command removes: one
// piece when n is 1, the range otherwise.
void RecordDeletion(int32_t kind, int32_t n, int32_t sl, int32_t sc, int32_t el, int32_t ec) {
  // A piece inside one line, or one running from sc to column 1 of the next line (the rest of the
  // line plus its break), is stored as a string; other shapes are stored as a range.
  if (n != 1) {
    StoreRange_EditUndo(kind, sl, sc, el, ec);
    return;
  }
  if (sl == el) {
    StoreString_EditUndo(kind, StrRef(Part(sl, sc, ec)), false, false);
  } else if (el == sl + 1 && ec == 1) {
    const std::string text = Part(sl, sc, kMaxLine_EditUtility + 1);
    StoreString_EditUndo(kind, StrRef(text), text.empty(), !text.empty());
  } else {
    StoreRange_EditUndo(kind, sl, sc, el, ec);
  }
}

// Marker 1 is stored even when n < 1; with lineBreak, room is made first, and a full repaint
// follows when old lines were dropped, because the screen no longer matches the buffer.
void Undelete(const char* text, bool lineBreak, int32_t n) {
  RecordTyping();
  if (n < 1) return;
  int32_t line = 0, column = 0;
  if (lineBreak) {
    const bool removed = ExceedsMaxRecords(n);
    InsertLine_EditUtility(n, StrRef::FromC(text), line, column);
    Insert_EditDisplay(line, column);
    if (removed) NewDisplay_EditDisplay();
  } else if (text[0] != '\0') {
    InsertString_EditUtility(n, StrRef::FromC(text), line, column);
    Insert_EditDisplay(line, column);
  }
}

// Moves to line at the desired column, limited to the line's end and, when
// limitWidth, to the window's right edge; the desired column is kept.
void GoToLine(int32_t line, bool limitWidth) {
  // With a desired column of 40 and a 10-character line the cursor goes to column 11, but 40 is
  // kept so the next vertical move can return to it; limitWidth also caps it at FirstColumn+width.
  const int32_t desired = DesiredColumn_EditState;
  int32_t column = std::min(Length(line) + 1, desired);
  if (limitWidth) column = std::min(column, FirstColumn_EditState + WindowWidth_EditState);
  MoveCursor_EditDisplay(line, column);
  DesiredColumn_EditState = desired;
}

// With stay the cursor goes back to where it was (open line); InsertionPoint then re-applies the
// band.
void InsertLineBreaks(int32_t n, bool stay) {
  RecordTyping();
  if (n < 1) return;
  const bool removed = ExceedsMaxRecords(n);
  const int32_t ol = CursorLine_EditState;
  const int32_t oc = CursorColumn_EditState;
  int32_t line = 0, column = 0;
  InsertLine_EditUtility(n, StrRef(""), line, column);
  Insert_EditDisplay(line, column);
  if (removed) NewDisplay_EditDisplay();
  if (stay) MoveCursor_EditDisplay(ol, oc);
  InsertionPoint_EditDisplay();
}

}  // namespace

// The buffer's lines are taken once, before the first insertion: a buffer
// read into itself (or one whose oldest lines make room) then gives what it
// held, instead of reading lines that the insertion moved or removed.
void InsertBuffer_EditKeys(BufferRecord* buffer, int32_t n) {
  if (buffer == nullptr) return;
  const std::vector<std::string> lines = BufferLines_EditUtility(buffer);
  bool removed = false;
  // Each of the n copies checks the record limit; if any copy dropped lines, the window is
  // repainted in full.
  for (int32_t i = 0; i < n; ++i) {
    removed = ExceedsMaxRecords(static_cast<int32_t>(lines.size())) || removed;
    BufferRead_EditUtility(lines);
  }
  if (removed) {
    NewDisplay_EditDisplay();
  } else {
    InsertionPoint_EditDisplay();
  }
}

// The flag is cleared before the redraw, so the old range is painted unhighlighted; an empty
// selection needs no redraw.
void CancelSelection_EditKeys() {
  if (!SelectActive_EditState) return;
  SelectActive_EditState = false;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  if (sl != el || sc != ec) Redraw_EditDisplay(sl, sc, el, ec);
}

// Direction flag read by Char, Word, ToNextLine, EOL, Section and ChangeCase.
void SetForward_EditKeys(int32_t) { Forward_EditState = true; }
void SetBackwards_EditKeys(int32_t) { Forward_EditState = false; }

void ArrowLeft_EditKeys(int32_t n) {
  ForgetUndoI();
  int32_t line, column;
  CharsBackward_EditUtility(n, line, column);
  MoveCursor_EditDisplay(line, column);
}

void ArrowRight_EditKeys(int32_t n) {
  ForgetUndoI();
  int32_t line, column;
  CharsForward_EditUtility(n, line, column);
  MoveCursor_EditDisplay(line, column);
}

// The line is clamped to 1, and GoToLine keeps the desired column.
void ArrowUp_EditKeys(int32_t n) {
  ForgetUndo();
  MoveUpOrDown_EditKeys(std::max(1, CursorLine_EditState - n));
}

void ArrowDown_EditKeys(int32_t n) {
  ForgetUndo();
  MoveUpOrDown_EditKeys(std::min(LastLine(), CursorLine_EditState + n));
}

void MoveUpOrDown_EditKeys(int32_t line) { GoToLine(line, true); }

// With a selection the first step only drops it, at the end it points to;
// the steps left over go on from there.
static void MoveOutOfSelection(int32_t n, bool toEnd, void (*arrow)(int32_t)) {
  if (SelectActive_EditState) {
    ForgetUndo();
    int32_t sl, sc, el, ec;
    GetSelectRange_EditUtility(sl, sc, el, ec);
    CancelSelection_EditKeys();
    if (toEnd) {
      MoveCursor_EditDisplay(el, ec);
    } else {
      MoveCursor_EditDisplay(sl, sc);
    }
    if (n > 1) arrow(n - 1);
    return;
  }
  arrow(n);
}

void MoveLeft_EditKeys(int32_t n) { MoveOutOfSelection(n, false, ArrowLeft_EditKeys); }

void MoveRight_EditKeys(int32_t n) { MoveOutOfSelection(n, true, ArrowRight_EditKeys); }

// The selection is dropped and repainted unhighlighted, then a normal move up follows from the
// cursor.
void MoveUp_EditKeys(int32_t n) {
  if (SelectActive_EditState) Reset_EditKeys(1);
  ArrowUp_EditKeys(n);
}

void MoveDown_EditKeys(int32_t n) {
  if (SelectActive_EditState) Reset_EditKeys(1);
  ArrowDown_EditKeys(n);
}

void Char_EditKeys(int32_t n) {
  if (Forward_EditState) {
    ArrowRight_EditKeys(n);
  } else {
    ArrowLeft_EditKeys(n);
  }
}

void Word_EditKeys(int32_t n) {
  ForgetUndoI();
  int32_t line, column, stepStart;
  if (Forward_EditState) {
    WordsForward_EditUtility(n, line, column, stepStart);
  } else {
    WordsBackward_EditUtility(n, line, column, stepStart);
  }
  MoveCursor_EditDisplay(line, column);
}

// Forward goes to column 1 of the line n below, or to the end of the last line when that is past
// the buffer.
void ToNextLine_EditKeys(int32_t n) {
  ForgetUndoI();
  if (Forward_EditState) {
    const int32_t target = CursorLine_EditState + n;
    if (target > LastLine()) {
      MoveCursor_EditDisplay(LastLine(), Length(LastLine()) + 1);
    } else {
      MoveCursor_EditDisplay(target, 1);
    }
    return;
  }
  // Backward, a cursor not at column 1 spends one step reaching its own line's start: from (10,5)
  // with n=2 it goes to (9,1), from (10,1) to (8,1).
  int32_t remaining = n;
  if (CursorColumn_EditState != 1 && remaining > 0) --remaining;
  MoveCursor_EditDisplay(std::max(1, CursorLine_EditState - remaining), 1);
}

void EOL_EditKeys(int32_t n) {
  ForgetUndoI();
  if (Forward_EditState) {
    int32_t target = CursorLine_EditState + n - 1;
    if (CursorColumn_EditState > Length(CursorLine_EditState)) ++target;
    target = std::clamp(target, 1, LastLine());
    MoveCursor_EditDisplay(target, Length(target) + 1);
    return;
  }
  if (CursorLine_EditState <= 1) {
    MoveCursor_EditDisplay(1, 1);
    return;
  }
  const int32_t target = std::max(1, CursorLine_EditState - n);
  MoveCursor_EditDisplay(target, Length(target) + 1);
}

void Section_EditKeys(int32_t n) {
  ForgetUndo();
  // Moves n pages of h - band lines (h=20, band=3, n=2 gives 34) without the width limit, so the
  // window may scroll sideways.
  const int32_t step = n * (WindowHeight_EditState - WindowBandSize_EditState);
  const int32_t line =
      Forward_EditState ? std::min(LastLine(), CursorLine_EditState + step) : std::max(1, CursorLine_EditState - step);
  GoToLine(line, false);
}

void MoveToBOL_EditKeys(int32_t) {
  ForgetUndoI();
  MoveCursor_EditDisplay(CursorLine_EditState, 1);
}

void Top_EditKeys(int32_t) {
  ForgetUndo();
  MoveCursor_EditDisplay(1, 1);
}

void Bottom_EditKeys(int32_t) {
  ForgetUndo();
  MoveCursor_EditDisplay(LastLine(), Length(LastLine()) + 1);
}

void Position_EditKeys(int32_t row, int32_t column) {
  ForgetUndo();
  // Rows 0 and h+1 are allowed, so a click just outside the window lands one line beyond it, and
  // band 0 then scrolls by exactly that line; the text column is FirstColumn plus the screen
  // column, clamped to the line's end.
  row = std::clamp(row, 0, WindowHeight_EditState + 1);
  // A click above the first line of the text must still land inside it.
  const int32_t line = std::clamp(FirstLine_EditState + row - 1, 1, LastLine());
  const int32_t at = std::clamp(FirstColumn_EditState + column, 1, Length(line) + 1);
  DoMoveCursor_EditDisplay(line, at, 0);
}

void HorizontalTab_EditKeys(int32_t n) {
  RecordTyping();
  const int32_t interval = std::max(TabInterval_EditState, 1);
  if (CursorColumn_EditState < 1) CursorColumn_EditState = 1;
  // Blanks to the next stop: with interval 8 and the cursor at column 11, s = 8 - 2 = 6, reaching
  // column 17.
  const int32_t s = interval - ((CursorColumn_EditState - 1) % interval);
  const int32_t length = Length(CursorLine_EditState);
  int32_t k;
  // Fixed tabs insert n stops, reduced so the line stays within kMaxLine_EditUtility, and nothing
  // when even one stop does not fit; the product is taken in 64 bits so a huge n cannot overflow.
  if (FixHorizontalTab_EditState) {
    if (s + length > kMaxLine_EditUtility) {
      k = 0;
    } else {
      // A count of 0 still goes to the next stop, never fewer blanks.
      int32_t m = std::max(n - 1, 0);
      const int32_t room = kMaxLine_EditUtility - s - length;
      if (static_cast<int64_t>(m) * interval > room) m = room / interval;
      k = s + m * interval;
    }
  } else if (CursorLine_EditState == 1 || Length(CursorLine_EditState - 1) <= 1) {
    k = s;
  } else {
    // Otherwise the cursor lines up with the next word of the line above: with "int  x = 1;" above
    // and the cursor at column 1, it skips "int" and the blanks and gives 5 blanks, reaching 'x'
    // at column 6.
    const std::string above = LineText_EditUtility(CursorLine_EditState - 1);
    size_t i = static_cast<size_t>(CursorColumn_EditState - 1);
    while (i < above.size() && above[i] != ' ') ++i;
    while (i < above.size() && above[i] == ' ') ++i;
    k = i < above.size() ? static_cast<int32_t>(i) + 1 - CursorColumn_EditState : s;
    k = std::min(k, kMaxLine_EditUtility - length);
  }
  if (k <= 0) return;
  const std::string blanks(static_cast<size_t>(k), ' ');
  int32_t line, column;
  InsertString_EditUtility(1, StrRef(blanks), line, column);
  Insert_EditDisplay(line, column);
}

void InsertCharacter_EditKeys(char character, int32_t n) {
  RecordTyping();
  const char text[2] = {character, '\0'};
  int32_t line, column;
  InsertString_EditUtility(n, text, line, column);
  Insert_EditDisplay(line, column);
}

void SpecialInsert_EditKeys(int32_t n) {
  RecordTyping();
  // The count carries the character code; only its low 8 bits are used, so 321 inserts 'A', and 0
  // is rejected because the inserted text ends at the first zero.
  const char code = static_cast<char>(n & 0xFF);
  if (code == '\0') {
    Message_EditDisplay(StrRef("Illegal character value for Special Insert."));
    return;
  }
  const char text[2] = {code, '\0'};
  int32_t line, column;
  InsertString_EditUtility(1, text, line, column);
  Insert_EditDisplay(line, column);
}

// Return leaves the cursor after the breaks; OpenLine leaves it before them.
void Return_EditKeys(int32_t n) { InsertLineBreaks(n, false); }
void OpenLine_EditKeys(int32_t n) { InsertLineBreaks(n, true); }

void DeleteChar_EditKeys(int32_t n) {
  int32_t el, ec;
  CharsForward_EditUtility(n, el, ec);
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  if (!Before_EditUtility(cl, cc, el, ec)) return;
  // Only the last character removed is kept: a range ending at column 1 last removed a line break,
  // so empty text and the CR flag are kept instead.
  if (ec == 1) {
    Keep(DeletedChar_EditState, 1, "");
    DeletedCharCR_EditState = true;
  } else {
    Keep(DeletedChar_EditState, 1, Part(el, ec - 1, ec));
    DeletedCharCR_EditState = false;
  }
  RecordDeletion(11, n, cl, cc, el, ec);
  Delete_EditDisplay(el, ec);
}

void Rubout_EditKeys(int32_t n) {
  int32_t sl, sc;
  CharsBackward_EditUtility(n, sl, sc);
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  if (!Before_EditUtility(sl, sc, cl, cc)) return;
  // Rubout keeps the first character of the range; a start past the end of its line means that
  // character was a line break.
  if (sc > Length(sl)) {
    Keep(DeletedChar_EditState, 1, "");
    DeletedCharCR_EditState = true;
  } else {
    Keep(DeletedChar_EditState, 1, Part(sl, sc, sc + 1));
    DeletedCharCR_EditState = false;
  }
  RecordDeletion(10, n, sl, sc, cl, cc);
  Delete_EditDisplay(sl, sc);
}

void DeleteWord_EditKeys(int32_t n) {
  int32_t el, ec, stepStart;
  WordsForward_EditUtility(n, el, ec, stepStart);
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  if (!Before_EditUtility(cl, cc, el, ec)) return;
  // The word slot keeps what the end line lost: the whole piece when it stays on the cursor's
  // line, otherwise the end line's text before ec; the CR flag marks a crossing with nothing else
  // kept.
  const std::string part = el == cl ? Part(el, cc, ec) : Part(el, 1, ec);
  Keep(DeletedWord_EditState, 255, part);
  DeletedWordCR_EditState = part.empty() && el != cl;
  RecordDeletion(11, n, cl, cc, el, ec);
  Delete_EditDisplay(el, ec);
}

void DeletePrevWord_EditKeys(int32_t n) {
  int32_t sl, sc, stepStart;
  WordsBackward_EditUtility(n, sl, sc, stepStart);
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  if (!Before_EditUtility(sl, sc, cl, cc)) return;
  // Backward, when the range crosses lines, the start line's text from sc to its end is kept.
  const std::string part = sl == cl ? Part(sl, sc, cc) : Part(sl, sc, kMaxLine_EditUtility + 1);
  Keep(DeletedWord_EditState, 255, part);
  DeletedWordCR_EditState = part.empty() && sl != cl;
  RecordDeletion(10, n, sl, sc, cl, cc);
  Delete_EditDisplay(sl, sc);
}

// Deletes from the cursor (cl, cc) up to (el, ec) and keeps what the last
// line lost for undelete; a range that ends at the start of a line took a
// line break, and `brokenText(cl, cc, el)` tells what is kept with it.
static void DeleteLinesForward(int32_t n, int32_t cl, int32_t cc, int32_t el, int32_t ec,
                               std::string (*brokenText)(int32_t, int32_t, int32_t)) {
  if (!Before_EditUtility(cl, cc, el, ec)) return;
  if (ec == 1) {
    Keep(DeletedLine_EditState, 255, brokenText(cl, cc, el));
    DeletedLineCR_EditState = true;
  } else {
    Keep(DeletedLine_EditState, 255, el == cl ? Part(el, cc, ec) : Part(el, 1, ec));
    DeletedLineCR_EditState = false;
  }
  RecordDeletion(11, n, cl, cc, el, ec);
  Delete_EditDisplay(el, ec);
}

void DeleteEOL_EditKeys(int32_t n) {
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  const int32_t last = LastLine();
  int32_t el = cl, ec = cc;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t length = Length(el);
    if (ec <= length) {
      ec = length + 1;
    } else if (el < last) {
      ++el;
      ec = 1;
    } else {
      break;
    }
  }
  // The kept text is empty, so an undelete gives back only the break.
  DeleteLinesForward(n, cl, cc, el, ec, [](int32_t, int32_t, int32_t) { return std::string(); });
}

void DeleteLine_EditKeys(int32_t n) {
  // A count of 0 would end the range before the cursor.
  if (n < 1) return;
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  const int32_t last = LastLine();
  // The range runs to column 1 of the line n below, or to the end of the last line when that is
  // past the buffer.
  int32_t el = cl + n, ec = 1;
  if (el > last) {
    el = last;
    ec = Length(last) + 1;
  }
  // Keeps the last line removed in full, or only from the cursor column when that line is the
  // cursor's own.
  DeleteLinesForward(n, cl, cc, el, ec, [](int32_t line, int32_t column, int32_t end) {
    const int32_t touched = end - 1;
    return touched == line ? Part(touched, column, kMaxLine_EditUtility + 1) : LineText_EditUtility(touched);
  });
}

void DeleteBOL_EditKeys(int32_t n) {
  if (n < 1) return;
  const int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  const int32_t b = (cc == 1 && cl > 1) ? cl - 1 : cl;
  const int32_t c = std::max(1, b - n + 1);
  if (!Before_EditUtility(c, 1, cl, cc)) return;
  // On the same line the deleted prefix is kept; otherwise the whole first removed line is kept,
  // with the CR flag.
  if (c == cl) {
    Keep(DeletedLine_EditState, 255, Part(cl, 1, cc));
    DeletedLineCR_EditState = false;
  } else {
    Keep(DeletedLine_EditState, 255, LineText_EditUtility(c));
    DeletedLineCR_EditState = true;
  }
  RecordDeletion(10, n, c, 1, cl, cc);
  Delete_EditDisplay(c, 1);
}

void UndeleteChar_EditKeys(int32_t n) { Undelete(DeletedChar_EditState, DeletedCharCR_EditState, n); }
void UndeleteWord_EditKeys(int32_t n) { Undelete(DeletedWord_EditState, DeletedWordCR_EditState, n); }
void UndeleteLine_EditKeys(int32_t n) { Undelete(DeletedLine_EditState, DeletedLineCR_EditState, n); }

// The anchor is set at the cursor; a second Select while one is active only shows a message.
void Select_EditKeys(int32_t) {
  ForgetUndo();
  if (SelectActive_EditState) {
    Message_EditDisplay(StrRef("Select range already active."));
    return;
  }
  SelectLine_EditState = CursorLine_EditState;
  SelectColumn_EditState = CursorColumn_EditState;
  SelectActive_EditState = true;
}

void Reset_EditKeys(int32_t) {
  ForgetUndo();
  CancelSelection_EditKeys();
}

void Cut_EditKeys(int32_t n) {
  ForgetUndoI();
  if (!SelectActive_EditState) {
    Message_EditDisplay(StrRef("No select active"));
    return;
  }
  // Deleting the paste buffer first makes Cut replace its contents, while Append adds to them.
  BufferHandle paste = Lookup_Buffer(kPaste);
  if (paste != nullptr) Delete_Buffer(paste);
  Append_EditKeys(n);
}

void Append_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay(StrRef("No select range"));
    return;
  }
  ForgetUndoI();
  TextBuffer paste = Enter_Buffer(kPaste, BufferOrganization::Text);
  if (paste == nullptr) return;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  BufferWrite_EditUtility(paste, sl, sc, el, ec);
  PutPasteBuffer_ScrapUtil();
  // The flag is cleared before Delete_EditDisplay, so the repaint shows no highlight; the delete
  // then removes the text between the cursor and the anchor.
  SelectActive_EditState = false;
  Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
}

void Paste_EditKeys(int32_t n) {
  ForgetUndoI();
  InsertBuffer_EditKeys(GetPasteBuffer_ScrapUtil(), n);
}

void CutThenPaste_EditKeys(int32_t n) {
  // Stores undo marker 2, then inserts the paste buffer's current contents n times.
  Store_EditUndo(2);
  InsertBuffer_EditKeys(GetPasteBuffer_ScrapUtil(), n);
}

void CutToPaste_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay(StrRef("No select active"));
    return;
  }
  Store_EditUndo(4);
  TextBuffer paste = Create_Buffer(kPaste, BufferOrganization::Text);
  if (paste == nullptr) return;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  BufferWrite_EditUtility(paste, sl, sc, el, ec);
  SelectActive_EditState = false;
  Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
  PutPasteBuffer_ScrapUtil();
}

void CopyToPaste_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay(StrRef("No select active"));
    return;
  }
  // Stores undo marker 3 and writes the selection into the paste buffer; the selection stays
  // active.
  Store_EditUndo(3);
  TextBuffer paste = Create_Buffer(kPaste, BufferOrganization::Text);
  if (paste == nullptr) return;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  BufferWrite_EditUtility(paste, sl, sc, el, ec);
  PutPasteBuffer_ScrapUtil();
}

void Clear_EditKeys(int32_t) {
  // Stores undo marker 5, deletes the paste buffer, passes the change to the scrap utility and
  // clears the scrap.
  Store_EditUndo(5);
  BufferHandle paste = Lookup_Buffer(kPaste);
  if (paste != nullptr) Delete_Buffer(paste);
  PutPasteBuffer_ScrapUtil();
  ClearScrap_ScrapUtil();
  Message_EditDisplay(StrRef("Paste buffer cleared."));
}

void ChangeCase_EditKeys(int32_t n) {
  int32_t sl, sc, el, ec, kind;
  int32_t cl = CursorLine_EditState, cc = CursorColumn_EditState;
  // The range is, in order of preference: the selection; the search string when the text at the
  // cursor matches it; n characters forward; or, backward, n characters ending one past the
  // cursor.
  if (SelectActive_EditState) {
    GetSelectRange_EditUtility(sl, sc, el, ec);
    kind = Before_EditUtility(cl, cc, SelectLine_EditState, SelectColumn_EditState) ? 7 : 6;
    CancelSelection_EditKeys();
  } else if (AtString_EditUtility(SearchString_EditState)) {
    sl = el = cl;
    sc = cc;
    ec = cc + Length_Strings(SearchString_EditState);
    kind = 7;
  } else if (Forward_EditState) {
    sl = cl;
    sc = cc;
    CharsForward_EditUtility(n, el, ec);
    cl = el;
    cc = ec;
    kind = 6;
  } else {
    // The cursor is set to the start for a moment so the step back counts from there; on one line,
    // (3,10) with n=3 gives the range 8 to 11 and leaves the cursor at 7.
    if (n <= 1) {
      sl = cl;
      sc = cc;
    } else {
      CharsBackward_EditUtility(n - 1, sl, sc);
    }
    CharsForward_EditUtility(1, el, ec);
    CursorLine_EditState = sl;
    CursorColumn_EditState = sc;
    CharsBackward_EditUtility(1, cl, cc);
    kind = 8;
  }
  CursorLine_EditState = cl;
  CursorColumn_EditState = cc;
  StoreRange_EditUndo(kind, sl, sc, el, ec);
  // The first character sets the direction for the whole range: "Hello" becomes "hello" and
  // "hELLO" becomes "HELLO"; a non-letter first character changes nothing, but the undo range is
  // still stored and the cursor still moves.
  const std::string first = Part(sl, sc, sc + 1);
  const char lead = first.empty() ? '\0' : first[0];
  const bool toLower = lead >= 'A' && lead <= 'Z';
  if (toLower || (lead >= 'a' && lead <= 'z')) {
    for (int32_t i = sl; i <= el; ++i) {
      std::string s = LineText_EditUtility(i);
      const size_t from = i == sl ? static_cast<size_t>(std::max(sc - 1, 0)) : 0;
      const size_t to = i == el ? std::min<size_t>(std::max(ec - 1, 0), s.size()) : s.size();
      for (size_t j = from; j < to; ++j) {
        if (toLower && s[j] >= 'A' && s[j] <= 'Z') s[j] = static_cast<char>(s[j] + 32);
        if (!toLower && s[j] >= 'a' && s[j] <= 'z') s[j] = static_cast<char>(s[j] - 32);
      }
      SetLine_EditUtility(i, s);
    }
  }
  // The cursor is moved first, then the range is repainted so the new case shows.
  MoveCursor_EditDisplay(cl, cc);
  Redraw_EditDisplay(sl, sc, el, ec);
}

// Repaints the whole window from the current state.
void Rewrite_EditKeys(int32_t) { NewDisplay_EditDisplay(); }
void Undo_EditKeys(int32_t) { DoUndo_EditUndo(); }
