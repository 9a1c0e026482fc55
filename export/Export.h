// The one entry point of every export: the current target of the open data
// file (the Replay selection, `selectedTarget` of the tree handle, with
// everything below it) in the format of "ExportTarget". The Replay menu, its
// marked-target commands, protocol events and remote control all end here.
#pragma once

#include "tree/Tree.h"

// Exports the current target; failures are reported through
// ErrorMessage_ExpBase, so State_ExpBase.Error is empty afterwards exactly
// when nothing was reported.
void DoExport_Export();
// The same for a given node (the root, a group, series, sweep or trace).
void DoExportOf_Export(TreeNode target);

// The menu commands: whole sweeps page by page ("Export Full Sweep"), and
// the marked targets of the tree with their unmarked parents entered
// ("  Export Target", "  Export Full Target"); the marked variants do
// nothing when nothing is marked.
void ExportFullSweep_Export();
void ExportMarked_Export(bool fullSweep);

// Prints the current target (format 4) whatever format is chosen; the
// format and export switches come back afterwards. The marked variant
// ("  Print Target") does nothing when nothing is marked.
void DoPrint_Export();
void PrintMarked_Export();

void InitAllModules_Export();
// Closes an output file left open at program end.
void Shutdown_Export();
