// The photometry and imaging operations on a sequence of the stimulus tree:
// the mode and setups the configuration gives, the expansion into cycles,
// an imaging cycle written from its parameters ("Prime"), trimming back to
// one cycle and removing imaging. Each works on the sequence taken into the
// cycle model and puts the result back only when every step succeeded.
#pragma once

#include "acquisition/StimRun.h"
#include "measure/PhotoPgf.h"
#include "stimulus/CheckStim.h"
#include "tree/Tree.h"

#include <string>

// Imaging when an imaging device is set, Pagemir when the switch is on (either
// counts as imaging), photometry when only a photometry device is set.
PhotoMode_Photometry Mode_PhotometryPgf();
bool ImagingMode_PhotometryPgf();
// check: photometry channels are checked against their DA source.
ExpandSetup_Photometry CurrentExpandSetup_PhotometryPgf(double sampleInterval, bool check);
ImagingSetup_PhotometryPgf CurrentImagingSetup_PhotometryPgf(double sampleInterval);

// The cycle repeated over the sweep (and the ROI channels in imaging mode);
// on FALSE the sequence is unchanged and message says why.
bool ExpandImaging_PhotometryPgf(Tree tree, TreeNode sequence, bool check, std::string& message);
// The imaging cycle of `params` on the camera-trigger and wavelength channels;
// without setWavelengths the wavelength channel keeps its wavelengths.
bool SetImaging_PhotometryPgf(Tree tree, TreeNode sequence, const ImagingParams_PhotometryPgf& params,
                              bool setWavelengths, std::string& message);
ImagingReadBack_PhotometryPgf GetImaging_PhotometryPgf(TreeNode sequence, bool fromTemplate);
// "Trunc"; editedChannel is 1-based, 0 for none.
bool Truncate_PhotometryPgf(Tree tree, TreeNode sequence, int32_t editedChannel);
bool RemoveImaging_PhotometryPgf(Tree tree, TreeNode sequence);
// The camera channel's ROI count (0 to 6, whatever was asked) and the ROI
// channels that go with it; FALSE without a camera-trigger channel.
bool SetSequenceRois_PhotometryPgf(Tree tree, TreeNode sequence, int32_t regions);
// Channel `channel` (1-based) made a photometry channel of kind 1 to 5 with
// its DA source; source is the DA source's position and newCycle tells that
// the source had no cycle before (it now has two segments a cycle and
// adapts). On FALSE the sequence is unchanged and message says why.
bool SetPhotoChannel_PhotometryPgf(Tree tree, TreeNode sequence, int32_t channel, int32_t kind, int32_t& source,
                                   bool& newCycle, std::string& message);
// The stimulus check's photometry rules on a sequence of the tree (see
// PhotoHooks_CheckStim): a photometry channel checked against its DA source
// and, when it passes, linked to it with its compression; a "use for
// Wavelength" output against the configured light source, set right when it
// is wrong. Any other channel passes.
bool ValidPhotoChannel_PhotometryPgf(TreeNode sequence, TreeNode channel, bool search, std::string& message);
bool ValidStimChannel_PhotometryPgf(TreeNode sequence, TreeNode channel, std::string& message);
// The two above in the shape the stimulus check installs.
PhotoHooks_CheckStim CheckHooks_PhotometryPgf();
// A series start: the pool's sequence adapted before the series copies it;
// in imaging mode the imaging cycle copied through its segments, with a
// photometry light source the expansion (its channels are not checked again:
// the stimulus check did that). A sequence outside the pool is left alone.
// On FALSE the sequence is unchanged and message says why.
bool AdjustStimulus_PhotometryPgf(TreeNode sequence, std::string& message);
// The above in the shape the series set-up installs.
PhotoHooks_StimRun SeriesHooks_PhotometryPgf();
// 1-based position of the first channel with an output and that flag; 0 for none.
int32_t FindRole_PhotometryPgf(TreeNode sequence, uint16_t flag);
