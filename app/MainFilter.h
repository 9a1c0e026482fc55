// The main program's user event filter, called by the dialog toolkit's main
// loop on every poll before the event reaches a window. It ends the program
// on a termination signal, at the time limit and at the Notebook's close box
// (the user's only window until the Control window exists), and lets the main
// loop, which never waits itself, sleep while nothing happens.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

// Desktop clock in milliseconds at which the program quits; -1: never.
void SetQuitTime_MainFilter(int64_t quitAt);

void MainEventFilter_MainFilter(TerminalHandle terminal, DialogPtr dialog, EventCode& code, uint8_t& character,
                                ModifierSet& modifiers, bool mainLoop);
