/*
 * Provides line-level operations on the current edit buffer: reading and writing lines as strings,
 * ordering the selection, copying a range out to another text buffer and inserting lines back at
 * the cursor, searching, and moving by characters and words. Lines and columns are 1-based, and a
 * column may lie past the end of its line. Reading past the last line gives an empty string. Every
 * stored line is cut to kMaxLine_EditUtility characters, and a write past the end first appends
 * empty lines.
 */
#include "editor/EditUtility.h"

#include <algorithm>

#include "editor/EditDisplay.h"
#include "editor/EditState.h"

namespace {

std::string Cut(std::string text) {
  if (static_cast<int32_t>(text.size()) > kMaxLine_EditUtility) text.resize(kMaxLine_EditUtility);
  return text;
}

// Lines outside 1 to the line count read as empty, so callers can probe beyond the end of the
// buffer.
std::string ReadLine(TextBuffer buffer, int32_t line) {
  char text[kMaxLine_EditUtility + 1];
  if (line < 1 || line > RecordCount_BufferText(buffer)) return {};
  Get_BufferText(buffer, line, text);
  return std::string(StrRef(text).view());
}

void StoreLine(TextBuffer buffer, int32_t line, std::string_view text) {
  const std::string cut = Cut(std::string(text));
  if (line < 1) return;
  while (RecordCount_BufferText(buffer) < line - 1) Append_BufferText(buffer, StrRef(""));
  if (line > RecordCount_BufferText(buffer)) {
    Append_BufferText(buffer, StrRef(cut));
  } else {
    Replace_BufferText(buffer, line, StrRef(cut));
  }
}

// Inserts k empty lines before line at, appending empty lines first when the
// text ends before it.
bool InsertLines(int32_t at, int32_t k) {
  TextBuffer buffer = EditBuffer_EditState;
  while (RecordCount_BufferText(buffer) < at - 1) Append_BufferText(buffer, StrRef(""));
  return Insert_BufferText(buffer, at, k);
}

int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

}  // namespace

std::string LineText_EditUtility(int32_t line) { return ReadLine(EditBuffer_EditState, line); }

void SetLine_EditUtility(int32_t line, std::string_view text) { StoreLine(EditBuffer_EditState, line, text); }

int32_t LineCount_EditUtility() { return RecordCount_BufferText(EditBuffer_EditState); }

// Orders the anchor and the cursor with Before_EditUtility; when the cursor is not before the
// anchor, the anchor is the start.
void GetSelectRange_EditUtility(int32_t& startLine, int32_t& startColumn, int32_t& endLine, int32_t& endColumn) {
  const bool cursorFirst =
      Before_EditUtility(CursorLine_EditState, CursorColumn_EditState, SelectLine_EditState, SelectColumn_EditState);
  if (cursorFirst) {
    startLine = CursorLine_EditState;
    startColumn = CursorColumn_EditState;
    endLine = SelectLine_EditState;
    endColumn = SelectColumn_EditState;
  } else {
    startLine = SelectLine_EditState;
    startColumn = SelectColumn_EditState;
    endLine = CursorLine_EditState;
    endColumn = CursorColumn_EditState;
  }
}

std::vector<std::string> BufferLines_EditUtility(TextBuffer source) {
  std::vector<std::string> lines;
  const int32_t k = RecordCount_BufferText(source);
  lines.reserve(static_cast<size_t>(std::max(k, 0)));
  for (int32_t i = 1; i <= k; ++i) lines.push_back(ReadLine(source, i));
  return lines;
}

void BufferRead_EditUtility(TextBuffer source) { BufferRead_EditUtility(BufferLines_EditUtility(source)); }

// Inserts lines at the cursor: the first joins the text before the cursor, the last is followed by
// the rest of the cursor line, and those between become new lines. Example: cursor at column 3 of
// "abcd" with lines ["X","Y","Z"] gives "abX", "Y", "Zcd". A column below 1 counts as 1.
void BufferRead_EditUtility(const std::vector<std::string>& lines) {
  const auto k = static_cast<int32_t>(lines.size());
  if (k == 0 || EditBuffer_EditState == nullptr) return;
  const int32_t line = CursorLine_EditState;
  const int32_t column = std::max(CursorColumn_EditState, 1);
  const std::string current = LineText_EditUtility(line);
  const std::string prefix = current.substr(0, std::min<size_t>(column - 1, current.size()));
  const std::string& first = lines.front();
  // A single line is spliced into the current line, and Insert_EditDisplay gets the position just
  // after it.
  if (k == 1) {
    std::string rest = column - 1 < Len(current) ? current.substr(column - 1) : std::string();
    SetLine_EditUtility(line, prefix + first + rest);
    Insert_EditDisplay(line, column + Len(first));
    return;
  }
  std::string rest;
  // Past the end of the buffer there is no line to split, so k lines are added; otherwise k-1 new
  // lines follow the split line.
  if (line > LineCount_EditUtility()) {
    if (!InsertLines(line, k)) return;
  } else {
    rest = column - 1 < Len(current) ? current.substr(column - 1) : std::string();
    if (!InsertLines(line, k - 1)) return;
  }
  SetLine_EditUtility(line, prefix + first);
  for (int32_t i = 2; i < k; ++i) SetLine_EditUtility(line + i - 1, lines[static_cast<size_t>(i - 1)]);
  const std::string& last = lines.back();
  SetLine_EditUtility(line + k - 1, last + rest);
  Insert_EditDisplay(line + k - 1, Len(last) + 1);
}

void BufferWrite_EditUtility(TextBuffer target, int32_t startLine, int32_t startColumn, int32_t endLine,
                             int32_t endColumn) {
  for (int32_t i = startLine; i <= endLine; ++i) {
    std::string text = LineText_EditUtility(i);
    if (i == endLine) text = text.substr(0, std::clamp<int32_t>(endColumn - 1, 0, Len(text)));
    if (i == startLine) text = text.substr(std::clamp<int32_t>(startColumn - 1, 0, Len(text)));
    Append_BufferText(target, StrRef(text));
  }
}

bool FindString_EditUtility(StrRef text) {
  const std::string pattern(text.view());
  if (pattern.empty() || EditBuffer_EditState == nullptr) return false;
  const int32_t count = LineCount_EditUtility();
  // The forward search begins at index CursorColumn, one character after the cursor, so a match at
  // the cursor is skipped and a repeated find moves on; later lines are searched from their start.
  if (Forward_EditState) {
    size_t from = static_cast<size_t>(std::max(CursorColumn_EditState, 1));
    for (int32_t line = CursorLine_EditState; line <= count; ++line) {
      const std::string s = LineText_EditUtility(line);
      const size_t at = from <= s.size() ? s.find(pattern, from) : std::string::npos;
      if (at != std::string::npos) {
        MoveCursor_EditDisplay(line, static_cast<int32_t>(at) + 1);
        return true;
      }
      from = 0;
    }
    return false;
  }
  // The backward search looks only before the cursor on the cursor line, then at whole earlier
  // lines, taking the last match in each. A cursor past the end starts on the empty line after the
  // last one.
  int32_t line = std::min(CursorLine_EditState, count + 1);
  std::string s = LineText_EditUtility(line);
  s = s.substr(0, std::clamp<int32_t>(CursorColumn_EditState - 1, 0, Len(s)));
  for (;;) {
    const size_t at = s.rfind(pattern);
    if (at != std::string::npos) {
      MoveCursor_EditDisplay(line, static_cast<int32_t>(at) + 1);
      return true;
    }
    if (line <= 1) return false;
    --line;
    s = LineText_EditUtility(line);
  }
}

// True only when the pattern begins exactly at the cursor; an empty pattern never matches.
bool AtString_EditUtility(StrRef text) {
  const std::string pattern(text.view());
  if (pattern.empty()) return false;
  const std::string s = LineText_EditUtility(CursorLine_EditState);
  const size_t from = static_cast<size_t>(std::max(CursorColumn_EditState - 1, 0));
  return from <= s.size() && s.find(pattern, from) == from;
}

// Counts n characters forward, each line end counting as one. Example: cursor at column 4 of
// "abcde" with n = 5 gives a = 8; 8 is not below 6, so a becomes 2 on the next line and the column
// is 3. The walk stops at the end of the last line.
void CharsForward_EditUtility(int32_t n, int32_t& line, int32_t& column) {
  const int32_t count = LineCount_EditUtility();
  int32_t a = n + CursorColumn_EditState - 1;
  line = CursorLine_EditState;
  for (;;) {
    const int32_t length = Len(LineText_EditUtility(line));
    if (a < length + 1) {
      column = a + 1;
      return;
    }
    if (line >= count) {
      column = length + 1;
      return;
    }
    a -= length + 1;
    ++line;
  }
}

void CharsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column) {
  int32_t b = CursorColumn_EditState;
  line = CursorLine_EditState;
  while (n >= b) {
    if (line <= 1) {
      line = 1;
      column = 1;
      return;
    }
    --line;
    n -= b;
    b = Len(LineText_EditUtility(line)) + 1;
  }
  column = b - n;
}

// A step skips non-blanks and then blanks, ending at the start of the next word; at the end of a
// line, one step moves to the start of the next line. stepStart is the column where the last step
// began.
void WordsForward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& stepStart) {
  const int32_t count = LineCount_EditUtility();
  line = CursorLine_EditState;
  column = std::max(CursorColumn_EditState, 1);
  stepStart = column;
  std::string s = LineText_EditUtility(line);
  while (n > 0) {
    if (column > Len(s)) {
      if (line >= count) {
        column = Len(s) + 1;
        return;
      }
      ++line;
      column = 1;
      stepStart = 1;
      s = LineText_EditUtility(line);
      --n;
      continue;
    }
    stepStart = column;
    while (column <= Len(s) && s[column - 1] != ' ') ++column;
    while (column <= Len(s) && s[column - 1] == ' ') ++column;
    --n;
  }
}

// A step skips blanks and then non-blanks backward, ending at the start of a word; at the start of
// a line, one step moves to the end of the previous line.
void WordsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& stepStart) {
  line = CursorLine_EditState;
  std::string s = LineText_EditUtility(line);
  // place: the column of the character before the position; 0 is a line start.
  int32_t place = std::min(CursorColumn_EditState - 1, Len(s));
  stepStart = place + 1;
  while (n > 0) {
    if (place < 1) {
      if (line <= 1) {
        place = 0;
        break;
      }
      --line;
      s = LineText_EditUtility(line);
      place = Len(s);
      stepStart = place + 1;
      --n;
      continue;
    }
    stepStart = place + 1;
    while (place >= 1 && s[place - 1] == ' ') --place;
    while (place >= 1 && s[place - 1] != ' ') --place;
    --n;
  }
  column = place + 1;
}

void InsertString_EditUtility(int32_t count, StrRef text, int32_t& line, int32_t& column) {
  const std::string piece(text.view());
  const std::string current = LineText_EditUtility(CursorLine_EditState);
  // Room is what the line can still hold, counting the blanks that fill a
  // cursor beyond its end: a copy that would be cut off again is not taken,
  // so neither the typed text nor the end of the line is lost.
  const int32_t room = kMaxLine_EditUtility - std::max(Len(current), CursorColumn_EditState - 1);
  const int32_t size = Len(piece);
  if (size == 0 || count < 0) count = 0;
  // When count copies would overflow room, count is cut to the number of whole copies that fit;
  // the 64-bit product keeps the test from overflowing. Example: room 10 with a 3-character piece
  // asked 5 times gives 3 copies.
  if (size > 0 && static_cast<int64_t>(count) * size > room) count = std::max(room, 0) / size;
  const int32_t total = count * size;
  line = CursorLine_EditState;
  column = CursorColumn_EditState + total;
  if (total == 0) return;
  std::string joined;
  for (int32_t i = 0; i < count; ++i) joined += piece;
  const size_t at = std::min<size_t>(std::max(CursorColumn_EditState - 1, 0), current.size());
  std::string result = current;
  // A cursor beyond the end of the line is first padded with blanks, so the text lands at the
  // cursor's column.
  if (static_cast<int32_t>(at) < CursorColumn_EditState - 1) result.append(CursorColumn_EditState - 1 - at, ' ');
  result.insert(std::min<size_t>(CursorColumn_EditState - 1, result.size()), joined);
  SetLine_EditUtility(CursorLine_EditState, result);
}

// Inserts count copies of text as whole lines at the cursor. From column 2 on, the line is split:
// the text is appended to the first part, which counts as one copy, and the rest moves to a new
// line after the copies. The cursor ends at column 1 of the line after the copies.
void InsertLine_EditUtility(int32_t count, StrRef text, int32_t& line, int32_t& column) {
  const std::string piece(text.view());
  int32_t at = CursorLine_EditState;
  if (CursorColumn_EditState > 1) {
    const std::string current = LineText_EditUtility(at);
    const size_t split = std::min<size_t>(CursorColumn_EditState - 1, current.size());
    SetLine_EditUtility(at, current.substr(0, split) + piece);
    if (InsertLines(at + 1, 1)) SetLine_EditUtility(at + 1, current.substr(split));
    at += 1;
    count -= 1;
  }
  if (count > 0 && InsertLines(at, count)) {
    for (int32_t i = 0; i < count; ++i) SetLine_EditUtility(at + i, piece);
    at += count;
  }
  line = at;
  column = 1;
}
