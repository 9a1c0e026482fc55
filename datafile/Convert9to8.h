// Current records of the open data file to version-8 records for the
// export: root, group, series with a version-8 stimulation built from the
// stimulation that recorded it, and sweep. Failures are reported through the
// export's error message and answer FALSE.
#pragma once

#include "tree/Tree.h"

bool ConvertStimRoot_Convert9to8(Tree stimTree, TreeNode& root);
bool ConvertPulsedRoot_Convert9to8(TreeNode root, Tree tree, TreeNode& rootV8);
bool ConvertPulsedGroup_Convert9to8(TreeNode group, Tree tree, TreeNode rootV8, TreeNode& groupV8);
bool ConvertPulsedSeries_Convert9to8(TreeNode series, Tree pulsedTree, TreeNode groupV8, Tree stimTree,
                                     TreeNode stimRoot, TreeNode& stimulationV8, TreeNode& seriesV8);
bool ConvertPulsedSweep_Convert9to8(TreeNode sweep, Tree tree, TreeNode seriesV8, TreeNode stimulationV8,
                                    TreeNode& sweepV8);

// TRUE while the series being exported carries its second trace; a second
// trace that did not match the first is left out of every sweep.
extern bool SecondTrace_Convert9to8;
// The root of the stimulus tree the sweeps' stimulus indices point into, in
// the records of datafile/StimTreeMin; nullptr: the open data set's.
extern TreeNode StimSource_Convert9to8;
