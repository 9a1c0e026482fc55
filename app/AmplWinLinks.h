// The amplifier window in the program: built after the amplifier's hardware
// start for every configured amplifier but the Kelo40, reached from the Windows menu, its
// protocol buttons run through the Control window, its readouts fed by the
// acquisition.
#pragma once

#include "app/WindowSwitch.h"

void Register_AmplWinLinks();
void Install_AmplWinLinks();
// The window has a Windows-menu entry in this run.
bool HasWindow_AmplWinLinks();
// Window-switch procedure of the "Amplifier" entry.
void ToAmplifier_AmplWinLinks(Entry_WindowSwitch& entry);
