// The spectroscopy during chunk-wise acquisition (long sweeps and continuous
// sequences): the chirps of each recorded trace are summed as its points
// arrive, whatever the pieces, so that the spectra of a sweep too long for
// one read are those the whole sweep gives; they are made once the sweep is
// recorded, into the buffers of its chirp traces, which the acquisition then
// stores. Main thread only.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

// Before the first sweep of the chunk-wise `sequence`: FALSE when
// spectroscopy is off or the sequence plays no spectroscopy chirp.
bool SetupContinuous_Chirp(TreeNode sequence);
// A sweep starts: no chirp summed yet.
void SweepContinuous_Chirp(TreeNode series, TreeNode sweep);
// `count` new points of `trace`, the first of them its point `first`.
void ChunkContinuous_Chirp(TreeNode trace, int64_t first, const float* points, int32_t count);
// The sweep is recorded: the spectra into its chirp traces' buffers of
// bufferPoints points; their loaded points are what is to be stored.
void ResultsContinuous_Chirp(TreeNode series, TreeNode sweep, int32_t bufferPoints);
// After the series.
void FinishContinuous_Chirp();
// A trace the spectroscopy fills.
bool FillsContinuous_Chirp(const PulsedTrace& trace);
