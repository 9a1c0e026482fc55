// The recompute over the marked targets below the Replay window's target,
// shared by the lock-in and spectroscopy windows: the refusals both make,
// the walk from the target's level down to each marked sweep (replayed
// first) or to the target trace (drawn first), the Control window's
// "recalculating" status while it runs, and the display emptied after it,
// since the stored traces changed under it. Main thread only.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>
#include <functional>

struct Procs_LockInMarked {
  // A marked sweep, replayed; FALSE stops the walk.
  bool (*sweep)(TreeNode series, TreeNode sweep, TreeNode stimulation);
  // The target trace, drawn; nullptr refuses a trace as the target.
  bool (*trace)(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation);
};

// Refused (and told) while a series runs, without an open data file or
// without marked targets; TRUE when a recompute may start.
bool MayCompute_LockInMarked();
// The walk; TRUE when it went through, and the Replay selection is then
// back at the target's level. A walk stopped part way keeps what it stored
// and leaves the selection one level below the target.
bool Walk_LockInMarked(const Procs_LockInMarked& procs);

// A result trace of a recompute: the one the sweep holds (`existing`) or a
// new one, written at once into the data file or, read-only, into its
// temporary file. A trace in the temporary file, or one too short for the
// new values, is written anew rather than over its old place.
struct Result_LockInMarked {
  TreeNode series, sweep, sequence, existing;
  const float* values;
  int32_t points;
  const char* owner;  // the alerts begin with it
  // The trace's fields before its samples are set (a new trace then gets
  // its own kind and display count; the parent keeps what it has), and
  // those that follow from its samples.
  std::function<void(PulsedTrace&)> describe, finish;
};
// FALSE when the trace could not be made or stored (told in the notebook).
bool StoreResult_LockInMarked(const Result_LockInMarked& result);

// A stored trace's samples in memory for as long as this lives: loaded
// from the data file when they were not there, and released again after.
class StoredSamples_LockInMarked {
 public:
  StoredSamples_LockInMarked(TreeNode sweep, TreeNode trace);
  ~StoredSamples_LockInMarked();
  StoredSamples_LockInMarked(const StoredSamples_LockInMarked&) = delete;
  StoredSamples_LockInMarked& operator=(const StoredSamples_LockInMarked&) = delete;
  // The samples, nullptr when there are none.
  const float* Samples() const;
  int32_t Count() const;

 private:
  TreeNode trace_;
  bool loaded_ = false;
};
