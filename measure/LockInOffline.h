// The lock-in recomputed over stored data: the result traces of a parent
// trace made or brought up to date and stored at once in the data file (or
// its temporary file when the file is read-only), and CV and GP taken from
// the stored Real(Y) and Imag(Y) of a parent.
#pragma once

#include "tree/Tree.h"

// Every parent trace of the sweep (only marked ones while the traversal
// takes marked targets); TRUE at once when lock-in is off or the sequence
// plays no lock-in wave, FALSE at the first trace that fails.
bool ComputeSweepOffline_LockIn(TreeNode series, TreeNode sweep, TreeNode sequence, bool cvOnly);
// One trace of the sweep: TRUE without anything done when it is no parent
// or its amplifier's bit of the settings' amplifier set is clear.
// The traces of the kinds ticked to create and those of any kind the sweep
// already holds from this parent are stored; the parent keeps its kind.
bool ComputeTraceOffline_LockIn(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, bool cvOnly);
