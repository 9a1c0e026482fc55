// Saving the current graph of the current analysis method into the open
// data file: a series of computed X-Y trace pairs (one sweep for a summary
// graph, one sweep per stored curve for a parametric graph) with a matching
// sequence in the data file's stimulus tree. Every check runs before the
// data tree changes; a series that is replaced goes only once the new one is
// written; a save that fails takes back the sweeps, series and sequence it
// added, so the tree is left as it was.
#pragma once

#include <cstdint>

// Forgets the series names remembered per graph.
void InitModule_GraphSave();
// The Analysis window's "Save to Tree"; FALSE when nothing was stored.
bool DoSaveGraph_30();
