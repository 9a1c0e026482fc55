// The program's links to the "Configuration" window: its module in the
// start, shutdown and window-switch lists, and the windows, switch list and
// quit it reaches through its installed procedures.
#pragma once

#include "app/WindowSwitch.h"

void Register_SetupWinLinks();
// Installs the window's installed procedures.
void Install_SetupWinLinks();
// The window-switch entry: brings the window up unless it must not open.
void ToSetup_SetupWinLinks(Entry_WindowSwitch& entry);
