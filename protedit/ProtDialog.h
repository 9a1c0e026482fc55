// The "Protocol Editor" window (identifier "Protocol"): the event list of
// the current protocol, the pool buttons, the insert menus, one pane of
// items for the current event's kind, and the recording of user actions
// into the protocol as Command events. Closing the window hides it.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "protocol/ProtProcs.h"

#include <cstdint>
#include <string>

struct EisPayload;

extern DialogRecord Dialog_ProtDialog;

// What the window asks of the program above it; the defaults show no
// window-switch list.
// The scanning microscope's focus axis and scan modes come from its
// control above this folder: the defaults report no focus axis and offer
// no scan mode beyond "No Scan".
// The electrochemical methods check a new value of their event; the
// default takes every value the fields' limits let through.
struct Hooks_ProtDialog {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  bool (*hasFocusAxis)();
  // Appends the scan modes after "No Scan" to the list `item`.
  void (*addScanList)(DialogRecord& dialog, int32_t item);
  // The amplifier's service pane is on: the method panes show their debug
  // items. Default: off.
  bool (*amplifierDebugOn)();
  // The current ranges the amplifier calibrates for impedance; default the
  // amplifier's own count.
  int32_t (*currentRanges)();
  // Corrects the method event after its field `item` changed; FALSE puts
  // the old event back.
  bool (*checkMethod)(ProtocolEventRecord& event, int32_t item);
  // The configuration chooses the outside impedance workstation: the
  // insert menus offer its two events. Default: not chosen.
  bool (*usingThales)();
  // The impedance pane's "Total Length": the method's own count of the
  // frequencies it measures and the time they take. Default: the sum of
  // the planned frequencies' periods, as far as this window knows them.
  std::string (*impedanceLength)(const EisPayload& eis);
};
// nullptr fields restore the defaults.
void InstallHooks_ProtDialog(const Hooks_ProtDialog& hooks);
bool HasFocusAxis_ProtDialog();
void AddScanList_ProtDialog(DialogRecord& dialog, int32_t item);
bool AmplifierDebugOn_ProtDialog();
int32_t CurrentRanges_ProtDialog();
bool CheckMethod_ProtDialog(ProtocolEventRecord& event, int32_t item);
bool UsingThales_ProtDialog();
std::string ImpedanceLength_ProtDialog(const EisPayload& eis);

// --- life cycle ---
void InitModules_ProtDialog();
// Makes the window; FALSE after the alert "Cannot setup Protocol Dialog" or
// "Cannot initialize Protocol Dialog".
bool Initialize_ProtDialog();
// Frees the protocol pool and closes the window for good.
void Shutdown_ProtDialog();
// The window shown in front (the Windows menu and the window switch).
void ToFront_ProtDialog();
bool Save_ProtDialog();
bool Load_ProtDialog(bool ask, bool setupFile);

// --- the event list and the panes ---
// The visible rows of the event list with the current one highlighted.
void UpdateEventList_ProtDialog();
// The list and the pane of the current event bound and shown anew; while a
// protocol runs, a redraw is left to the window's next drawing, which makes
// the pane once for all the steps before it.
void UpdateEvents_ProtDialog(bool redraw);
// The interpreter's redraw after a step: the list, and the pane when the
// run writes its events.
void EditorUpdate_ProtDialog();
// The items that follow the amplifier configuration.
void EnableYmp5Items_ProtDialog();
// The blocking label of the protocol drawn anew.
void RedrawBlocking_ProtDialog();
// The Up (step +1) or Down (step -1) button drawn inverted or plain.
void StepButton_ProtDialog(int32_t step, bool inverted);
// The event list's place and the mouse in it; FALSE while it is not shown.
bool ReadEventList_ProtDialog(EventListPlace_ProtProcs& place);
// The interpreter's status lines of REPEAT blocks and conditions.
void RepeatLine_ProtDialog(StrRef text);
void ConditionLine_ProtDialog(StrRef text);
// The window title from the protocol file's name, or the plain title.
void SetTitle_ProtFill(bool showName);
// The 1-based text of the event list (for tests and the list's drawing).
const char* Sheet_ProtDialog();

// --- macro recording ---
// Appends an event of kind 5 (comment), 6 (Beep) or 18 (Command) with the
// text after the current event; FALSE when it could not be made. A text
// longer than an event holds is cut, marked so that it does not play, and
// reported in the notebook.
bool AppendEvent_ProtDialog(int32_t kind, StrRef text, bool newEvent);
// The Command text of an event from a macro line; FALSE (after the
// notebook line) when the line was too long and the event is marked.
bool SetMacroLine_ProtDialog(ProtocolEventRecord& event, StrRef line);
// Ends the recording from outside with "Recording macros aborted. ".
void StopMacroRecordMode_ProtDialog();
void UpdateRelative_ProtDialog();
