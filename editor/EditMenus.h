// The "Edit" menu: the editor's clipboard, selection, search and replace
// commands for the mouse, each recording its equivalent keys while a keyboard
// macro is learned; the first entry always names what Undo would do.
#pragma once

#include "base/BaseTypes.h"

// The text the Undo entry shows now ("Undo Typing", "Can't Undo", ...).
extern char UndoText_EditMenus[32];

void SetUndoText_EditMenus(StrRef text);
