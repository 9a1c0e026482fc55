// The progress dialog: a small modal window that runs a long operation step
// by step while the user watches two message lines and starts, stops or
// aborts it. The caller's procedures do the work; the dialog keeps the event
// loop and the program's periodic tasks alive meanwhile.
#pragma once

#include "base/BaseTypes.h"

using StartProc_LoopDialog = bool (*)(void* unused);
using StopProc_LoopDialog = void (*)();
using AbortProc_LoopDialog = bool (*)(bool unused);
using DoneProc_LoopDialog = bool (*)(void* unused);
using LoopProc_LoopDialog = void (*)();

void InitModule_LoopDialog();
// TRUE when the dialog ran; aborted tells whether it ended by Abort or a
// refused start. FALSE when it could not be set up.
bool Show_LoopDialog(StrRef title, StartProc_LoopDialog start, StopProc_LoopDialog stop, AbortProc_LoopDialog abort,
                     DoneProc_LoopDialog done, LoopProc_LoopDialog loop, StrRef waitingText, StrRef selectText,
                     StrRef startCaption, StrRef abortCaption, StrRef idleMessage, StrRef runningMessage,
                     bool& aborted, bool beep);
void NewMessages_LoopDialog(StrRef first, StrRef second);
// New texts for the second line while running and while idle; a start or
// stop procedure that changes what the dialog is about shows them at once.
void NewSelectTexts_LoopDialog(StrRef waiting, StrRef select);
void HideStartItem_LoopDialog();
void Shutdown_LoopDialog();

// The clock of the blinking lines, in seconds (default: the program's time
// scale); tests drive it by hand.
void InstallClock_LoopDialog(double (*now)());
