// Checks and repairs of a data set once its trees are in memory (after
// opening and after a merge): no stored sweep longer than the sample-point
// limit, amplifier-state trees built for files that kept the states inside
// their series, holdings filled in where older files lack them, trace kinds
// compared with the configured assignment, AD channels and Y ranges filled.
#pragma once

#include "tree/Tree.h"

bool CheckMaxPoints_53();
bool ConvertAmpStates_80();
void FixPulsedHolding_52();
// FALSE when a holding cannot be told (nothing of the series was changed).
bool FixTraceHolding_51(TreeNode group, TreeNode series, TreeNode stimulation);
void FixTraceKind_50();
void ComputeYrange_FileIO();
