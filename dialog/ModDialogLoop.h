// The program's one main event loop and its modal loops: each poll takes at
// most one event through the active window's terminal, tracks which window
// is active, lets the program's event filter see the event, hands it to the
// Notebook or to a dialog with its before-, not-processed- and after-event
// handlers, and redraws the dialogs that changed. Also the toolkit's start-up
// and shutdown lists and small services on the list of open dialogs.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

extern TerminalHandle ActiveTerminal_5;
extern DialogPtr ActiveDialogPtr_6;
extern double PollIncrement_4;
extern double PollTime_3;
extern bool DoProtocol_2;
extern bool AllowAsyncUpdates_ModDialogLoop;

void InitModule_23();
void InitAllModules_ModDialogLoop();
void ShutAllModules_ModDialogLoop();

void Execute_ModDialogLoop(TerminalHandle terminal, DialogPtr dialog, FilterProc_ModDialog filter, bool& done);
bool DoPoll_ModDialogLoop(bool mainLoop);
bool Poll_ModDialogLoop();
// Sleeps until the next Poll_ModDialogLoop is due, at most maxMillis; events
// that wait for that poll do not end the sleep, new ones do. For loops that
// poll between steps of their own (a run, a macro the batch link plays).
void WaitForPoll_ModDialogLoop(int64_t maxMillis);
void CallGlobalFilter_ModDialogLoop(int32_t item);
// Both take the dialog's cancelling answer (Done and Cancelled) once the
// program was told to end; the modal dialog also once a headless script has
// run out of keys and answers: with keys gone but an answer queued
// (platform/Responder) it presses the answer's item instead. Between idle
// polls the modal dialog waits for input.
void ModalDialog_ModDialogLoop(DialogPtr dialog, bool& done);
void ModalPoll_ModDialogLoop(DialogPtr dialog, Proc_ModDialog procedure, bool callFilter);
void SetPollIncrement_ModDialogLoop(double seconds);
void Terminate_ModDialogLoop();
void FlagShutdown_22(DialogPtr dialog);

bool UpdateKnownWindow_ModDialogLoop(int32_t window);
bool DoUpdateKnownWindow_18(int32_t window);
// Draws every visible window the toolkit knows that waits for its update
// (unless updates are blocked), for code that runs commands outside the loops:
// a macro file played at the start would otherwise leave the windows it finds
// as empty frames.
void ServeUpdates_ModDialogLoop();
void UpdateBackground_ModDialogLoop();
void UpdateAll_ModDialogLoop();
void ForAllDo_ModDialogLoop(DialogProc_ModDialog proc);
// A dialog has item drawings waiting for the next poll.
bool DrawsPending_ModDialogLoop();
bool ForceActive_ModDialogLoop(DialogPtr dialog);
void DeactivateWindow_19(TerminalHandle terminal, DialogPtr dialog);
void GetEventWindow_20(TerminalHandle& terminal, DialogPtr& dialog);
bool WindowNameToDialogPtr_ModDialogLoop(StrRef name, DialogPtr& dialog);
void CloseFrontWindow_ModDialogLoop();
