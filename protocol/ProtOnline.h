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
// `message` when the active method could not be copied. The assigned mode
// asked for while the assigned pool is off is taken as the automatic mode
// on the analysis pool.
bool SwitchOnlineControl_ProtOnline(OnlineControlMode mode, std::string& message);
// Puts a copy of `method` with its functions into the data file's analysis
// tree as its last method. A tree that held only its placeholder (one
// method named by no sequence of the data file) loses it, but only once the
// copy is there, with `placeholderGone` set; the method in use, when it was
// the placeholder, is then none. The copy, or nullptr with the tree as it was.
AnalysisMethodRecord* CopyToAssignedPool_ProtOnline(Tree tree, AnalysisRootRecord* root,
                                                   const AnalysisMethodRecord* method, bool& placeholderGone);
// The method of `root` named `name`, letter case ignored; nullptr when
// there is none (or no tree).
AnalysisMethodRecord* MethodNamed_ProtOnline(AnalysisRootRecord* root, std::string_view name);
// The data file was opened or closed: in the assigned mode the tree in use
// follows it (back to the analysis pool when no data file is open).
void ResetOnlineControl_ProtOnline();
