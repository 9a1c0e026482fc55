// What the editor's modules share among themselves: the macro recording
// switches, the key fields, the trace-source list and the small services
// of the window module.
#pragma once

#include "protocol/ProtPayload.h"

#include <cstdint>

// The recording switches.
void SetMacroRecordMode_ProtEdit(bool on);
void UpdateMacroRecordMode_ProtEdit();
void ToggleRelative_ProtEdit();
void UpdateRelativeMode_ProtEdit();

// The key fields of the Wait and IF panes.
void FillWaitKeyProcs_ProtEdit();
void UpdateKeyText_ProtEdit(int32_t item);
void GetMouseLocation_ProtEdit(int32_t& h, int32_t& v);

// The trace-source list of the TraceBuffer pane.
void SetTraceCount_ProtEdit();
void UpdateTraceCount_ProtEdit();

// The Amplifier pane: whether the event's mode is current clamp, and the
// mode's edit from the mode the pane showed before.
bool CurrentClamp_ProtEdit(const AmplifierPayload& amplifier);
void SetAmplMode_ProtEdit(uint8_t previousMode);

// The method panes: the values shown but not stored, and an edit of one of
// them turned into the event's fields.
void ShowMethodValues_ProtEdit(ProtocolEventRecord& event);
void TakeMethodValue_ProtEdit(int32_t item, ProtocolEventRecord& event);

// The pane a run asked for while the window deferred its drawing, made
// before the window draws.
void DrawStalePane_ProtEdit();

// The window module's state as the panes see it.
void RememberTexts_ProtEdit();
void ScrollCurrent_ProtEdit();
// The pool buttons, their numbers and the name field for the pool as it is.
void UpdatePoolButtons_ProtEdit();
void SetRecordValue_ProtEdit(bool on);
void SetToggleValue_ProtEdit(bool on);
bool ItemExists_ProtEdit(int32_t item);
void RedrawItem_ProtEdit(int32_t item);
