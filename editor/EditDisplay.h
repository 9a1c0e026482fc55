// Keeps the window of the editor's current buffer in step with the buffer and
// the cursor: which line is in the first row, the horizontal scroll, the band
// around the cursor, minimal redraws after inserts and deletes (rows are moved
// with the terminal's line insertion and deletion), the status message line,
// prompts, and the one key source through which keyboard macros are recorded.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/BaseTypes.h"
#include "editor/EditState.h"

// The terminal operations the display draws through. Rows and columns count
// from 1 inside the terminal's scroll region; a column of 0 or less is off
// the window. The terminal layer installs these at start-up; with none
// installed the editor keeps its state and draws nothing.
struct TerminalOps_EditDisplay {
  void (*moveTo)(TerminalHandle terminal, int32_t row, int32_t column);
  void (*write)(TerminalHandle terminal, std::string_view text);
  void (*eraseLine)(TerminalHandle terminal);     // cursor to end of row
  void (*eraseDisplay)(TerminalHandle terminal);  // with background and bars
  void (*insertLines)(TerminalHandle terminal, int32_t count);
  void (*deleteLines)(TerminalHandle terminal, int32_t count);
  void (*scrollRegion)(TerminalHandle terminal, int32_t top, int32_t bottom);
  void (*rendition)(TerminalHandle terminal, int32_t rendition);  // 0 normal, 1 highlight
  void (*startMessage)(TerminalHandle terminal);
  void (*endMessage)(TerminalHandle terminal);
  void (*clearMessage)(TerminalHandle terminal);
  // TRUE when the message line hides the window's last text row.
  bool (*messageOnLastRow)(TerminalHandle terminal);
  void (*updateScrollBars)(TerminalHandle terminal);
  void (*validate)(GraphicsWindow window);
  void (*cursorShow)(TerminalHandle terminal);
  // One poll; FALSE when no event came.
  bool (*nextEvent)(TerminalHandle terminal, uint8_t& code, char& character, uint8_t& modifiers);
  void (*readAgain)(TerminalHandle terminal);
  // Edits text in place on the open message line, in at most width cells;
  // answers the event that ended the editing. nullptr: a plain key loop
  // through InputKey_EditDisplay (characters, delete, any other key ends).
  void (*readLine)(StrVar text, int32_t width, uint8_t& code, char& character, uint8_t& modifiers);
};
// nullptr fields keep the do-nothing defaults.
void InstallTerminalOps_EditDisplay(const TerminalOps_EditDisplay& ops);

// The scroll bars of the editor's windows read and move the editor's
// position through these; Initialize_Editor installs them.
void InstallScrollBarHooks_EditDisplay();

// --- drawing ---------------------------------------------------------------
void Redraw_EditDisplay(int32_t fromLine, int32_t fromColumn, int32_t toLine, int32_t toColumn);
void DrawDisplay_EditDisplay();
void NewDisplay_EditDisplay();

// --- cursor ----------------------------------------------------------------
void DoMoveCursor_EditDisplay(int32_t line, int32_t column, int32_t band);
void MoveCursor_EditDisplay(int32_t line, int32_t column);
void InsertionPoint_EditDisplay();
void ResetCursorPosition_EditDisplay();

// --- scrolling for the scroll bars (the cursor stays) ------------------------
void SetPosition_EditDisplay(int32_t line, int32_t code);
void Scroll_EditDisplay(int32_t code);

// --- text changes ------------------------------------------------------------
// The caller inserted text at the cursor; (line, column) lies just after it.
void Insert_EditDisplay(int32_t line, int32_t column);
// Deletes between the cursor and (line, column) and updates the screen.
void Delete_EditDisplay(int32_t line, int32_t column);

// --- messages and prompts ------------------------------------------------------
void Message_EditDisplay(StrRef text);
void MessageClear_EditDisplay();
void RestoreLastLine_EditDisplay();
// FALSE when a mouse or window event ended the input; it is read again next.
bool InquireText_EditDisplay(StrRef prompt, StrVar text, uint8_t& code, char& character, uint8_t& modifiers);

// --- input -------------------------------------------------------------------
void InputKey_EditDisplay(uint8_t& code, char& character, uint8_t& modifiers);
