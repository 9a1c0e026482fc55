// The YMP4 family's mode window: a small window that says what the
// amplifier and the program are set to and what the user must do, with a
// left button ("Break"), an optional middle one and an optional default.
// While it is shown the dialog event loop keeps running with the user event
// filter off, and the caller's exit test is asked on every pass, so the
// window closes by itself when the amplifier's front panel settles the
// question. A question that is answered for the program (a queued answer, or
// a desktop nobody watches) does not show the window. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

using ExitTest_Ymp4Dialog = bool (*)();

void InitModule_Ymp4Dialog();
// Builds the window once (hidden); TRUE when it exists.
bool InitDialog_Ymp4Dialog();
// Shows the three texts and the two button labels (an empty label hides its
// button); `defaultButton` 1 or 2 gives that button Return and the default
// frame, 0 neither. `blink` inverts the instruction every half second,
// `watch` shows the watch cursor. Answers 1 after the left button, 2 after
// the middle one, 3 when the exit test or a quit ended the window, 0 when
// the window cannot be made.
int32_t ModeAlert_Ymp4Dialog(StrRef amplifierText, StrRef programText, StrRef instruction, StrRef leftLabel,
                             StrRef middleLabel, int32_t defaultButton, bool blink, bool watch,
                             ExitTest_Ymp4Dialog exitTest);
void Shutdown_Ymp4Dialog();
