// The lock-in computation of the traces of an acquired sweep: which traces
// are parents, the set-up from the settings, the stimulus channel and the
// amplifier state stored with the series, the walk over the lock-in
// segments, the results in the parent trace and the copy into the sweep's
// lock-in traces, and the notebook report.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

// TRUE at once when lock-in is off or the sequence has no lock-in wave;
// FALSE at the first parent trace whose computation fails.
bool ComputeSweep_LockIn(TreeNode series, TreeNode sweep, TreeNode sequence);

// The parent trace rule.
bool IsParentTrace_LockInCalc(TreeNode sequence, const PulsedTrace& trace);
// A computed lock-in trace (virtual, kind 1 to 14).
bool IsLockInTrace_LockIn(const PulsedTrace& trace);

// The means of the last parent trace computed.
struct LockInLastResults {
  bool valid = false;
  double cm = 0, gm = 0, gs = 0, phase = 0;
};
const LockInLastResults& LastResults_LockIn();
