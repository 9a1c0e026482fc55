// The spectroscopy computation of a sweep: which traces are the recorded
// responses to a spectroscopy chirp, the average over the sweep's chirp
// segments, the transfer function and its correction by a reference
// recording, the spectra, and where they go: online into the chirp traces
// the acquisition made, offline into traces found or made in the sweep and
// stored at once.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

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

// Frees the analysis arrays.
void ReleaseAnalysis_Chirp();
