// The Protocol Editor in the program: its place in the start and shutdown
// sequences, the window switch, and its refresh after the pool changed
// elsewhere (the pool's buttons, the macro import, remote control, the Zided
// Generator).
#pragma once

#include "app/WindowSwitch.h"

void Register_ProtEditLinks();
void Install_ProtEditLinks();
// Window-switch procedure: the editor in front.
void ToProtEditor_ProtEditLinks(Entry_WindowSwitch& entry);
// The editor's list and pane after the pool changed.
void Refresh_ProtEditLinks();
