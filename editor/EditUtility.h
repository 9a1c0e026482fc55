// Text operations of the editor on its current buffer and cursor: the ordered
// selection, inserting another text buffer and writing a range into one,
// searching, character and word steps, inserting repeated text or lines. Only
// BufferRead_EditUtility updates the screen itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "base/BufferText.h"

// Lines hold at most this many characters in every editing operation.
inline constexpr int32_t kMaxLine_EditUtility = 255;

// A line of the current buffer (empty beyond its end), and writing one: a
// line beyond the end is appended, with empty lines before it as needed.
std::string LineText_EditUtility(int32_t line);
void SetLine_EditUtility(int32_t line, std::string_view text);
int32_t LineCount_EditUtility();

// TRUE when (l1, c1) comes before (l2, c2) in the text.
inline bool Before_EditUtility(int32_t l1, int32_t c1, int32_t l2, int32_t c2) {
  return l1 < l2 || (l1 == l2 && c1 < c2);
}

void GetSelectRange_EditUtility(int32_t& startLine, int32_t& startColumn, int32_t& endLine, int32_t& endColumn);
// Inserts the source's lines at the cursor. The source may be the current
// buffer itself: its lines are taken before anything changes. The second
// form inserts lines already taken (BufferLines_EditUtility).
void BufferRead_EditUtility(TextBuffer source);
void BufferRead_EditUtility(const std::vector<std::string>& lines);
std::vector<std::string> BufferLines_EditUtility(TextBuffer source);
void BufferWrite_EditUtility(TextBuffer target, int32_t startLine, int32_t startColumn, int32_t endLine,
                             int32_t endColumn);
bool FindString_EditUtility(StrRef text);
bool AtString_EditUtility(StrRef text);
void CharsForward_EditUtility(int32_t n, int32_t& line, int32_t& column);
void CharsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column);
void WordsForward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& stepStart);
void WordsBackward_EditUtility(int32_t n, int32_t& line, int32_t& column, int32_t& stepStart);
void InsertString_EditUtility(int32_t count, StrRef text, int32_t& line, int32_t& column);
void InsertLine_EditUtility(int32_t count, StrRef text, int32_t& line, int32_t& column);
