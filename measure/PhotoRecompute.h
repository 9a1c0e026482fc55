// The Photometry window's recompute of the marked targets: the stored
// photometry and imaging wavelength traces of every marked sweep have the
// backgrounds their series was acquired with added back and the present
// ones subtracted, their ratio and calcium traces are computed anew from
// them with the present constants, and the series records the parameters
// now used. Main thread only.
#pragma once

#include "tree/Tree.h"

#include <array>

// Series parameters 1 to 4: the backgrounds and Kd a series was acquired or
// last recomputed with.
std::array<double, 4> StoredBackgrounds_Photometry(TreeNode series);
// One marked sweep; FALSE (told in the notebook) when a trace could not be stored.
bool RecomputeSweep_Photometry(TreeNode series, TreeNode sweep, TreeNode stimulation);
// The "Compute" button: the guard, then the walk over the marked targets.
void RecomputeMarked_Photometry();
