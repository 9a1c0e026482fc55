// The one editing state of the whole program: the current text buffer, the
// terminal and window it is shown in, cursor, visible part, selection,
// direction, tabs, search text, undelete texts, status message and keyboard
// macro. Plain globals, zero until Initialize_Editor; the buffer windows save
// the buffer-specific part into each buffer's tag when the editor switches.
#pragma once

#include <cstdint>

#include "base/Buffer.h"
#include "shell/Graphics.h"

// A terminal of the terminal layer; its record is private to that layer.
struct TerminalRecord;
using TerminalHandle = TerminalRecord*;

// One key of a keyboard macro, as the event layer delivered it.
struct RecordedKey {
  uint8_t modifiers = 0;
  uint8_t code = 0;
  char character = 0;
};

inline constexpr int32_t kMacroKeys_EditState = 512;

enum class TraceState : uint8_t { Idle = 0, Executing = 1, Learning = 2 };

extern BufferHandle EditBuffer_EditState;
extern TerminalHandle Console_EditState;
extern GraphicsWindow Window_EditState;
extern TerminalHandle ListConsole_EditState;

extern int32_t CursorLine_EditState;
extern int32_t CursorColumn_EditState;
extern int32_t DesiredColumn_EditState;
extern int32_t FirstLine_EditState;
extern int32_t FirstColumn_EditState;
extern int32_t WindowHeight_EditState;
extern int32_t WindowWidth_EditState;
extern int32_t WindowBandSize_EditState;

extern bool SelectActive_EditState;
extern int32_t SelectLine_EditState;
extern int32_t SelectColumn_EditState;
extern bool Forward_EditState;

extern int32_t TabInterval_EditState;
extern bool FixHorizontalTab_EditState;

extern char SearchString_EditState[256];
extern bool DoSearchLine_EditState;

extern char DeletedChar_EditState[2];
extern bool DeletedCharCR_EditState;
extern char DeletedWord_EditState[256];
extern bool DeletedWordCR_EditState;
extern char DeletedLine_EditState[256];
extern bool DeletedLineCR_EditState;

extern bool MessageActive_EditState;
extern char MessageText_EditState[256];
extern bool ShowLineNumbers_EditState;

extern TraceState TraceState_EditState;
extern RecordedKey TraceData_EditState[kMacroKeys_EditState];
extern int32_t TraceEntry_EditState;
extern int32_t TraceLimit_EditState;
extern bool TraceUpdate_EditState;
