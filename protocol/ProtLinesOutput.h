// The items of SetOneDig, SetAllDig, Solutions, SweepLabel, Switch,
// WriteValue and SolChanger events, and their defaults. A digital bit or a
// changer entry beyond a byte, or a window missing from the switch list, is
// a line error and switches the event off, so that running it does nothing.
#pragma once

#include "protocol/ProtItems.h"

#include <string>

bool IsOutputKind_ProtLinesOutput(int32_t kind);
bool ReadItems_ProtLinesOutput(ItemLine_ProtItems& items);
void WriteItems_ProtLinesOutput(ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesOutput(ProtocolEventRecord& event);

// The window-switch list of the main program: the name of a slot appended,
// and the slot of a name (letter case ignored), -1 for none. Without them no
// slot has a name.
struct WindowSwitchHooks_ProtLinesOutput {
  void (*appendTarget)(int32_t slot, StrVar text);
  int32_t (*findTarget)(StrRef name);
};
// nullptr fields restore their defaults.
void InstallWindowSwitch_ProtLinesOutput(const WindowSwitchHooks_ProtLinesOutput& hooks);
