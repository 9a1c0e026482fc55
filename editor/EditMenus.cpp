#include "editor/EditMenus.h"

#include "base/Strings.h"

char UndoText_EditMenus[32] = {};

void SetUndoText_EditMenus(StrRef text) { Assign_Strings(UndoText_EditMenus, text); }
