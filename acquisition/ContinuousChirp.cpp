// Chunk-wise acquisition's calls into the spectroscopy, which the program
// installs: the chirps of a recorded trace are summed as its points arrive,
// and the spectra are made once the sweep is recorded.
#include "acquisition/Continuous.h"

namespace {

bool ChirpNoSequence(TreeNode) { return false; }
void ChirpNoSweep(TreeNode, TreeNode) {}
void ChirpNoChunk(TreeNode, int64_t, const float*, int32_t) {}
void ChirpNoResults(TreeNode, TreeNode, int32_t) {}
void ChirpNoFinish() {}
bool ChirpFillsNone(const PulsedTrace&) { return false; }

ChirpHooks_Continuous chunkChirp{ChirpNoSequence, ChirpNoSweep, ChirpNoChunk, ChirpNoResults, ChirpNoFinish,
                                 ChirpFillsNone};
// The spectroscopy computes in the series being acquired.
bool chunkChirpComputes = false;

}  // namespace

void InstallChirpHooks_Continuous(const ChirpHooks_Continuous& hooks) {
  chunkChirp.setupSequence = hooks.setupSequence != nullptr ? hooks.setupSequence : ChirpNoSequence;
  chunkChirp.setupSweep = hooks.setupSweep != nullptr ? hooks.setupSweep : ChirpNoSweep;
  chunkChirp.chunk = hooks.chunk != nullptr ? hooks.chunk : ChirpNoChunk;
  chunkChirp.results = hooks.results != nullptr ? hooks.results : ChirpNoResults;
  chunkChirp.finish = hooks.finish != nullptr ? hooks.finish : ChirpNoFinish;
  chunkChirp.fills = hooks.fills != nullptr ? hooks.fills : ChirpFillsNone;
}

void ChirpSequence_Continuous(TreeNode sequence) { chunkChirpComputes = chunkChirp.setupSequence(sequence); }

void ChirpSweep_Continuous(TreeNode series, TreeNode sweep) {
  if (chunkChirpComputes) chunkChirp.setupSweep(series, sweep);
}

void ChirpChunk_Continuous(int32_t order, const float* points, int32_t count) {
  if (!chunkChirpComputes || count <= 0) return;
  chunkChirp.chunk(Run_Continuous.OrderedTraces[order], Run_Continuous.PointsDone[order], points, count);
}

void ChirpResults_Continuous() {
  const ContinuousRun& r = Run_Continuous;
  if (chunkChirpComputes) chunkChirp.results(r.SeriesRecord, r.SweepRecord, r.TraceBufferSize);
}

void ChirpFinished_Continuous() {
  if (chunkChirpComputes) chunkChirp.finish();
  chunkChirpComputes = false;
}

bool ChirpFills_Continuous(const PulsedTrace& trace) { return chunkChirpComputes && chunkChirp.fills(trace); }
