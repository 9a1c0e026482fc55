// The "Edit" menu: the editor's clipboard, selection, search and replace
// commands for the mouse, each recording its equivalent keys while a keyboard
// macro is learned; the first entry always names what Undo would do. Also
// zooming the editor's window and printing the current buffer.
#pragma once

#include "base/BaseTypes.h"

// The text the Undo entry shows now ("Undo Typing", "Can't Undo", ...).
extern char UndoText_EditMenus[32];

// Template numbers of the find and replace dialogs.
inline constexpr int32_t kFindDialog_EditMenus = 155;
inline constexpr int32_t kReplaceDialog_EditMenus = 154;

void CreateAndAppend_EditMenus();
void SetUndoText_EditMenus(StrRef text);

// --- entries ---
void DoUndo_EditMenus();
void DoCut_EditMenus();
void DoCopy_EditMenus();
void DoPaste_EditMenus();
void DoClear_EditMenus();
void DoSelectAll_EditMenus();
void DoFind_EditMenus();
void DoFindSame_EditMenus();
void DoFindSelect_EditMenus();
void DoReplace_EditMenus();
void DoReplaceSame_EditMenus();

// --- window and printing ---
void ZoomIn_EditMenus();
void ZoomOut_EditMenus();
void DoPageSetup_EditMenus();
void DoPageMargins_EditMenus();
void DoPrint_EditMenus();
