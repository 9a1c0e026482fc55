// The "Marker Properties" dialog (identifier "OnlineEntries"): how one entry
// of an analysis graph is drawn — marker shape and size, colour, joining
// lines, the trace's colour. A front-only window: "Done" writes the edits
// into the entry, "Cancel" and the close box drop them. The entry is named
// by graph and entry number and found again in the current method when
// "Done" writes, so a method deleted meanwhile is never written into.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

extern DialogRecord Dialog_OnlineEntries;

void InitModule_OnlineEntries();
// Creates the window once; FALSE with the alert "OnlineEntries: setup failed".
bool InitDialog_OnlineEntries();
void Shutdown_OnlineEntries();
// Opens the dialog on entry `entry` (0..3) of graph `graph` (0..15) of the
// current method.
void SetEntryProperties_OnlineEntries(int32_t graph, int32_t entry);
