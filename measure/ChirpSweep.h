// The spectroscopy computation of a sweep: which traces are the recorded
// responses to a spectroscopy chirp, the average over the sweep's chirp
// segments, the transfer function and its correction by a reference
// recording, the spectra, and where they go: online into the chirp traces
// the acquisition made, offline into traces found or made in the sweep and
// stored at once.
#pragma once

#include "measure/ChirpSpectrum.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>
#include <vector>

// A computed spectroscopy trace (virtual, kind 21 to 28).
bool IsChirpTrace_Chirp(const PulsedTrace& trace);

// TRUE at once when spectroscopy is off, an argument is missing or the
// sequence has no spectroscopy chirp; else every trace of the sweep in
// trace-count order, FALSE at the first that fails. `recompute` is the
// offline computation over stored data.
bool ComputeSweep_Chirp(TreeNode series, TreeNode sweep, TreeNode sequence, bool recompute);
// The spectra of which `trace` is the parent; TRUE also when it is not one.
bool ComputeTrace_Chirp(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, bool recompute);
// The acquisition's `computeChirp`: an acquired sweep, online.
bool ComputeAcquiredSweep_Chirp(TreeNode series, TreeNode sweep, TreeNode sequence);

// The chirps of a trace summed while its sweep was recorded chunk by chunk.
struct RecordedChirps_Chirp {
  const double* sums = nullptr;  // n entries
  int32_t n = 0;
  int32_t counted = 0;
};
// The sums kept of `trace` cut by the chirps of `da`; nullptr: none, the
// trace's samples are averaged.
using RecordedLookup_Chirp = const RecordedChirps_Chirp* (*)(TreeNode trace, TreeNode da);
// An acquired sweep, online, whose chirps were summed as they were recorded:
// the sums stand in for the samples of the traces they were kept of.
bool ComputeRecordedSweep_Chirp(TreeNode series, TreeNode sweep, TreeNode sequence, RecordedLookup_Chirp recorded);
// The chirp segments of `da` after the ones to skip in sweep `sweepNumber`
// of a trace of `interval` seconds a point, each whole as played: the
// average tells a chirp the trace holds in part by its span; the longest
// chirp in points.
std::vector<ChirpSpan_Spectro> ChirpSpans_Chirp(TreeNode sequence, int32_t sweepNumber, TreeNode da, double interval);
int32_t LongestChirp_Chirp(TreeNode sequence, int32_t sweepNumber, TreeNode da, double interval);

// Frees the analysis arrays.
void ReleaseAnalysis_Chirp();
