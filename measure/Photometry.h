// Photometry's part of acquisition: the fields of a new photometry trace and
// the series' photometry parameters, the traces computed after each acquired
// sweep, and the names of acquired photometry traces. Main thread only.
#pragma once

#include "acquisition/StimRun.h"
#include "base/BaseTypes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Series parameters 1 to 6 ("Photo1_Background" to "PhotoCa_Rmax") take the
// backgrounds and calcium constants now in force: what a recompute takes back.
void StoreSeriesParams_Photometry(TreeNode series);
// A new trace of `channel` (its general fields set): a wavelength trace is
// labelled "W" and its wavelength (or filter position) in the light source's
// segment of its number; a ratio or calcium trace "Ratio" or "Ca" with its
// range, placed between the first two wavelengths of the cycle. A trace of
// an imaging ROI channel takes its ROI's label ("W340_1"), range and one
// point a cycle. Traces of other channels are left alone.
void FillTraceFields_Photometry(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence,
                                TreeNode channel);
// An acquired trace of a photometry channel, its samples in memory: the
// background subtracted from a wavelength's last `count` points, or the ratio
// or calcium computed from the sweep's W1 and W2 over at most `count`
// points, `count` becoming the points computed. A missing W1 or W2 is told
// in the notebook and changes nothing. FALSE for a trace of any other
// channel.
bool ComputePhotoTraces_Photometry(TreeNode sequence, TreeNode series, TreeNode sweep, TreeNode trace,
                                   int32_t& count);
// The same per chunk of continuous acquisition, on `traces[self]` with the
// sweep's traces at the chunk's place (ratio and calcium with count 0: the
// points their W1 and W2 hold beyond them); a missing W1 or W2 is told and
// gives count -1.
bool ComputePhotoChunk_Photometry(TreeNode sequence, TreeNode series, std::span<PhotoChunk_StimRun> traces,
                                  size_t self, int32_t& count);
// "Photo_W1" to "Photo_Ca" for a trace of a photometry channel of
// `stimulation`; FALSE for others.
bool PhotoTraceName_Photometry(const PulsedTrace& trace, TreeNode stimulation, StrVar name);
