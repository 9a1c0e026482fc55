// The Analysis event's choice of where the online analysis takes its
// methods: the pool loaded from the analysis file, or the methods assigned
// to the sequences of the open data file, which the data file keeps in its
// own analysis tree ("Assigned", only while the assigned pool is enabled).
#pragma once

#include "analysis/OnlineBase.h"

#include <string>
#include <string_view>

// Switches the online control to `mode`. Entering the assigned pool makes
// the data file's tree the one in use, with the active method of the same
// name, or a copy of the active method when it has none; leaving it goes
// back to the analysis pool. FALSE, with the words in `message` and nothing
// changed, when the tree to switch to is missing; TRUE with words in
// `message` when the active method could not be copied.
bool SwitchOnlineControl_ProtOnline(OnlineControlMode mode, std::string& message);
// The method of `root` named `name`, letter case ignored; nullptr when
// there is none (or no tree).
AnalysisMethodRecord* MethodNamed_ProtOnline(AnalysisRootRecord* root, std::string_view name);
// The data file was opened or closed: in the assigned mode the tree in use
// follows it (back to the analysis pool when no data file is open).
void ResetOnlineControl_ProtOnline();
