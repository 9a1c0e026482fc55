/*
 * Holds the storage for the editor's shared state. Every field starts as null, zero, false, empty
 * or Idle, so nothing here is usable until other code sets it. Lines and columns are 1-based: the
 * editing routines index a line's text with the column minus one.
 */
#include "editor/EditState.h"

BufferHandle EditBuffer_EditState = nullptr;
TerminalHandle Console_EditState = nullptr;
GraphicsWindow Window_EditState = nullptr;
TerminalHandle ListConsole_EditState = nullptr;

int32_t CursorLine_EditState = 0;
int32_t CursorColumn_EditState = 0;
int32_t DesiredColumn_EditState = 0;
int32_t FirstLine_EditState = 0;
int32_t FirstColumn_EditState = 0;
int32_t WindowHeight_EditState = 0;
int32_t WindowWidth_EditState = 0;
int32_t WindowBandSize_EditState = 0;

// The selection runs between the anchor (SelectLine, SelectColumn) and the cursor, in either
// order; GetSelectRange_EditUtility puts the two ends in order.
bool SelectActive_EditState = false;
int32_t SelectLine_EditState = 0;
int32_t SelectColumn_EditState = 0;
bool Forward_EditState = false;

int32_t TabInterval_EditState = 0;
bool FixHorizontalTab_EditState = false;

char SearchString_EditState[256] = {};
bool DoSearchLine_EditState = false;

char DeletedChar_EditState[2] = {};
bool DeletedCharCR_EditState = false;
char DeletedWord_EditState[256] = {};
bool DeletedWordCR_EditState = false;
char DeletedLine_EditState[256] = {};
bool DeletedLineCR_EditState = false;

bool MessageActive_EditState = false;
char MessageText_EditState[256] = {};
bool ShowLineNumbers_EditState = false;

TraceState TraceState_EditState = TraceState::Idle;
RecordedKey TraceData_EditState[kMacroKeys_EditState] = {};
int32_t TraceEntry_EditState = 0;
int32_t TraceLimit_EditState = 0;
bool TraceUpdate_EditState = false;
