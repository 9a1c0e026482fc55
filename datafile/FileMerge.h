// Merging a closed data set into the one open for writing: its groups go
// behind the open groups, its samples behind the open samples, and its
// stimulus, amplifier-state, solution, analysis-plot, marker and method
// records into the open trees with every cross-reference renumbered. The open
// file is first rebuilt as a packed copy whose old image stays as ".old" until
// the merged trees are stored; any failure puts the old image back.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

void DoMerge_FileIO();
bool Merge_FileMerge(StrVar name);
// Adds oldCount to every method reference above 0 of the merged series
// (groups firstGroup.. of the open root).
void FixupMethodsInPulsedTree_4(TreeNode root, int32_t firstGroup, int32_t oldCount);
