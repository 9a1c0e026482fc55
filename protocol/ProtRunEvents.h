// The single events whose work is done by windows and modules outside the
// protocol folder: the digital outputs and the window switch of the program's
// windows (reached through installed procedures), the trace buffers, and the
// Replay event's walk over the data tree. Main thread only.
#pragma once

#include "protocol/ProtTree.h"

#include <cstdint>
#include <string>

// What the events ask of the program's windows. A default answers FALSE:
// the program has no such window, and the event is reported as skipped.
struct Hooks_ProtRunEvents {
  // The I/O Control window's digital outputs: one bit, or the whole word.
  bool (*setDig)(int32_t bit, bool high);
  bool (*setDigs)(uint16_t word);
  // The window of a slot of the window-switch list is brought to the front.
  bool (*switchWindow)(int32_t slot);
  // The I/O Control window shows the solution numbers anew; default nothing.
  void (*updateSolutions)();
  // The Control window's timer starts from zero; default nothing.
  void (*resetTimer)();
};
// nullptr fields restore the defaults.
void InstallHooks_ProtRunEvents(const Hooks_ProtRunEvents& hooks);

// SetOneDig, SetAllDig and Switch; `message` names a skipped event.
bool SetDig_ProtRunEvents(const ProtocolEventRecord& event, std::string& message);
bool SwitchEvent_ProtRunEvents(const ProtocolEventRecord& event, std::string& message);
// The program's answers for the other executors.
void UpdateSolutions_ProtRunEvents();
// The window of entry `entry` of the window-switch list; FALSE when none.
bool SwitchWindow_ProtRunEvents(int32_t entry);
void ResetTimer_ProtRunEvents();
// The Analysis event: a method chosen by name, the online control switched,
// graphs wiped and placed in the analysis windows. The data file's own
// (assigned) pool is not kept by this program: a choice of it is reported.
bool AnalysisEvent_ProtRunEvents(const ProtocolEventRecord& event, std::string& message);
// The TraceBuffer event on the Replay target sweep, the analysis' trace-valued
// graphs updated when asked; an equation is reported as not available.
bool TraceBufferEvent_ProtRunEvents(const ProtocolEventRecord& event, std::string& message);
// The Replay event: from the data tree's current node of the event's level
// to the previous, the present or the next one (marked, when asked), made
// the current selection and replayed when asked. Always succeeds; a walk
// that finds no node leaves ReplayNewSelection_ProtBase FALSE.
bool ReplayEvent_ProtRunEvents(const ProtocolEventRecord& event);
