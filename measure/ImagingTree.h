// The data file's side of the imaging partner's transfers. A ROI transfer's
// target series is taken into the ROI model together with the stored samples
// of its ROI traces, and a refilled sweep is written back: traces laid out
// anew are appended, surplus ROI traces deleted, the others replaced in place
// (in the temporary data file while the data file is read-only). Histograms
// become a series of the last group with its own stimulation in the data
// file's stimulus tree, made only while that group holds nothing unstored.
// Main thread only.
#pragma once

#include "measure/ImagingHisto.h"
#include "measure/ImagingRoi.h"
#include "measure/PhotoCycles.h"
#include "base/BaseTypes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// What the data-file side asks of the program.
struct TreeHooks_ImagingTree {
  bool (*imagingOn)();
  bool (*acquiring)();
  // The series whose histograms were asked for, nullptr when none were.
  TreeNode (*histogramSource)();
};
// Installs the ROI and histogram targets of photometry on the open data file.
void Install_ImagingTree(const TreeHooks_ImagingTree& hooks);

// The fields an imaging ROI trace of `code` (31 to 60) takes from its
// camera channel, channel `camera` of `sequence`: its label ("W340_1",
// "Ratio_2"), units and range, and one point a cycle placed at the middle of
// its frame. Its channel numbers, kind and samples are the caller's.
void FillRoiTraceFields_ImagingTree(PulsedTrace& t, const PhotoSequence_Photometry& sequence, int32_t camera,
                                    double sampleInterval, int32_t code);

// The acquired sweep's traces of imaging ROI channels of `sequence` take
// their channel's code as stored ROI traces carry it, so that the partner's
// values, reloads and the Replay window find them.
void TakeRoiCodes_ImagingTree(TreeNode sweep, TreeNode sequence);

// The target of a ROI transfer by group and series count, or nullptr with
// "group not found", "series not found", "stimulus not found" or "imaging
// channel not found". The model lives until the next call.
RoiSeries_Photometry* FindTarget_ImagingTree(int32_t group, int32_t series, std::string& error);
// Writes sweep `sweep` of the model found last into the data file, or, for
// the sweep being acquired (inMemory), into its traces' samples in memory,
// which the acquisition stores with the sweep.
bool StoreSweep_ImagingTree(RoiSeries_Photometry& series, size_t sweep, bool inMemory, std::string& error);

// The name of an imaging ROI trace's kind ("Image_W1" .. "Image_Ca") for the
// Parameters window; FALSE for any other trace.
bool VirtualName_ImagingTree(const PulsedTrace& trace, StrVar name);

// The last group's newest series, or its newest trace, was never stored.
bool UnstoredInLastGroup_ImagingTree();
// Writes the histograms the model gained since the previous call; the first
// call for a model makes the series and its stimulation.
bool StoreHistograms_ImagingTree(const HistoSeries_Photometry& series, std::string& error);
// The histogram series made last (nullptr before any, or once forgotten).
TreeNode HistoSeries_ImagingTree();
void ForgetHistoSeries_ImagingTree();
