// The Trace Assign pane: what each of the 32 trace positions holds (a kind
// and a source within it). A changed assignment takes effect only after a
// restart; it is guarded while a data file is open or the analysis file is
// modified, checked for duplicates when the user is done, and can be undone
// to the state of the last activation or reset to traces 1-32.
#pragma once

#include <cstdint>

#include "settings/Setup.h"

// The number of sources of a trace kind (at most 32; 0 for unknown kinds).
int32_t SourceCount_SetupTraces(int32_t kind, const SettingsRecord& s);
// Pairs of rows 1..ShownTraces with the same kind and source.
int32_t Duplicates_SetupTraces(const SettingsRecord& s);

// Refills the 32 source lists for the rows' kinds; a source beyond its
// kind's count is cut to the last, a disabled one falls back to source 0.
void UpdateTraceKindLists_SetupDialog();
void UndoTraceAssignments_49();
void ResetTraceAssignments_185();
// The snapshot that Undo returns to; taken at every activation.
void TakeSnapshot_SetupTraces();
// The guard before an action of a Trace Assign item: TRUE vetoes it.
bool GuardChange_SetupTraces(int32_t item);
// Before the window is left or stored: FALSE keeps the window.
bool CheckTraceKinds_50();

void BindTraces_SetupTraces();
