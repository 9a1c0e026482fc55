// Chunk-wise acquisition's calls into the lock-in, which the program
// installs: the lock-in traces grow with the blocks of their parent trace.
#include "acquisition/Continuous.h"

namespace {

// Defaults in use until hooks are installed, and for any hook given as null; the sequence default
// reports that nothing is computed, so the forwarding calls below then do nothing.
bool ChunksNoSequence(TreeNode) { return false; }
void ChunksNoSweep(TreeNode, TreeNode, int32_t) {}
void ChunksNoChunk(TreeNode, int32_t, const float*, int32_t) {}
void ChunksNoResults(TreeNode) {}
void ChunksNoFinish() {}
bool ChunksFillNone(const PulsedTrace&) { return false; }

LockInHooks_Continuous chunkLockIn{ChunksNoSequence, ChunksNoSweep, ChunksNoChunk, ChunksNoResults, ChunksNoFinish, ChunksFillNone};
// The lock-in computes in the series being acquired.
bool chunkLockInComputes = false;

}  // namespace

// Each null entry falls back to its do-nothing default, so the forwarding calls never go through a
// null pointer.
void InstallLockInHooks_Continuous(const LockInHooks_Continuous& hooks) {
  chunkLockIn.setupSequence = hooks.setupSequence != nullptr ? hooks.setupSequence : ChunksNoSequence;
  chunkLockIn.setupSweep = hooks.setupSweep != nullptr ? hooks.setupSweep : ChunksNoSweep;
  chunkLockIn.chunk = hooks.chunk != nullptr ? hooks.chunk : ChunksNoChunk;
  chunkLockIn.results = hooks.results != nullptr ? hooks.results : ChunksNoResults;
  chunkLockIn.finish = hooks.finish != nullptr ? hooks.finish : ChunksNoFinish;
  chunkLockIn.fills = hooks.fills != nullptr ? hooks.fills : ChunksFillNone;
}

// The sequence hook's answer decides whether sweeps, chunks and results are passed on; it stays
// set until LockInFinished_Continuous clears it.
void LockInSequence_Continuous(TreeNode sequence) { chunkLockInComputes = chunkLockIn.setupSequence(sequence); }

void LockInSweep_Continuous(TreeNode series, TreeNode sweep) {
  if (chunkLockInComputes) chunkLockIn.setupSweep(series, sweep, Run_Continuous.TraceBufferSize);
}

// Empty chunks are not forwarded; order indexes Run_Continuous.OrderedTraces, and the hook
// receives that trace's node.
void LockInChunk_Continuous(int32_t order, int32_t segment, const float* points, int32_t count) {
  if (chunkLockInComputes && count > 0) chunkLockIn.chunk(Run_Continuous.OrderedTraces[order], segment, points, count);
}

void LockInResults_Continuous() {
  if (chunkLockInComputes) chunkLockIn.results(Run_Continuous.SeriesRecord);
}

// The flag is cleared even when nothing was computed, so the next run must set it again through
// LockInSequence_Continuous.
void LockInFinished_Continuous() {
  if (chunkLockInComputes) chunkLockIn.finish();
  chunkLockInComputes = false;
}

// When the lock-in is not computing, no trace counts as filled by it, whatever the fills hook
// would answer.
bool LockInFills_Continuous(const PulsedTrace& trace) { return chunkLockInComputes && chunkLockIn.fills(trace); }
