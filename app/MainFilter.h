// The main program's user event filter, called by the dialog toolkit's main
// loop on every poll (and by the nested polls of long operations) before the
// event reaches a window. It runs the program's periodic tasks in their
// order, applies the global key and window rules (Escape closes the active
// dialog and brings the Control window forward, F5 to F15 switch windows, a
// click in the menu bar switches the Oscilloscope's cursors off, input is
// swallowed while user actions are disabled, Control-Shift-U lifts a
// partner's lock), ends the program on a termination signal, at the time
// limit, at the Notebook's close box and when scripted input has run out,
// and lets the main loop, which never waits itself, sleep while nothing
// happens. Each pass is traced (phase Filter), beginning with
// kPass_MainFilter, or kNestedPass_MainFilter in a long operation's poll,
// and ending with kPassEnd_MainFilter.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

inline constexpr char kPass_MainFilter[] = "MainEventFilter_5";
inline constexpr char kNestedPass_MainFilter[] = "MainEventFilter_5 nested";
inline constexpr char kPassEnd_MainFilter[] = "MainEventFilter_5 end";

void MainEventFilter_5(TerminalHandle terminal, DialogPtr dialog, EventCode& code, uint8_t& character,
                       ModifierSet& modifiers, bool mainLoop);
