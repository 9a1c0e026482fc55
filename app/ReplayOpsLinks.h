// The Replay menu's operations on the data tree: the "Import Trace" and
// "Export Trace" submenus and the entries under "With Marked Target and
// Children" that recompute, average, duplicate, compress and collapse.
#pragma once

#include "shell/ModMenus.h"

// Appends "Import Trace" and "Export Trace" with their submenus; FALSE when
// a submenu cannot be made.
bool AppendTraceFileEntries_ReplayOpsLinks(MenuHandle replay);
// Appends the operations on the marked target.
void AppendMarkedEntries_ReplayOpsLinks(MenuHandle replay);
// Enables the entries for the open data file.
void UpdateEntries_ReplayOpsLinks(MenuHandle replay);
void InitModule_ReplayOpsLinks();
