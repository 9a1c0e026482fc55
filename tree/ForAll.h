// Iterators over the pulsed tree for tree operations: groups of a root, series
// of a group, sweeps of a series, traces of a sweep. With the run state's
// marked-only flag an unmarked container is skipped; a visit that answers
// FALSE, or a stop requested in the Control window, ends the iteration.
#pragma once

#include "tree/Tree.h"

using GroupVisit_ForAll = bool (*)(TreeNode group, bool flag);
using SeriesVisit_ForAll = bool (*)(TreeNode group, TreeNode series, bool flag);
using SweepVisit_ForAll = bool (*)(TreeNode group, TreeNode series, TreeNode sweep, bool flag);
using TraceVisit_ForAll = bool (*)(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);

bool InRoot_ForAll(TreeNode root, GroupVisit_ForAll visit, bool flag);
bool InGroup_ForAll(TreeNode group, SeriesVisit_ForAll visit, bool flag);
bool InSeries_ForAll(TreeNode group, TreeNode series, SweepVisit_ForAll visit, bool flag);
bool InSweep_ForAll(TreeNode group, TreeNode series, TreeNode sweep, TraceVisit_ForAll visit, bool backwards);
// TRUE when the user asked to stop or the run status is stop, break or quit.
bool Stopped_ForAll();

// The Control window's check: handles pending events and answers TRUE for a
// stop request. Without it nothing can end a wait of the run status, so
// InSeries_ForAll then ends at a wait instead of waiting for ever.
void InstallAbortCheck_ForAll(bool (*aborted)());
