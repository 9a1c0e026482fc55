// Puts the whole program out of the way behind one small window titled with
// the program's name, and brings every hidden window back with one click on
// it (or by moving, resizing, closing or iconizing it).
#pragma once

#include "dialog/DialogTypes.h"

extern DialogRecord Dialog_IconWindow;
// TRUE while the windows are hidden behind the icon window.
extern bool WindowsHidden_IconWindow;

void InitModule_IconWindow();
// Builds the icon window, hidden; FALSE when the toolkit refuses.
bool Initialize_IconWindow();
void Shutdown_IconWindow();
void HideAll_IconWindow();
// Nothing while the windows are not hidden.
void RestoreAll_IconWindow();
