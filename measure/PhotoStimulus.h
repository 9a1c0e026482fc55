// The photometry and imaging operations on a sequence of the stimulus tree:
// the mode and setups the configuration gives, the expansion into cycles,
// an imaging cycle written from its parameters ("Prime"), trimming back to
// one cycle and removing imaging. Each works on the sequence taken into the
// cycle model and puts the result back only when every step succeeded.
#pragma once

#include "measure/PhotoPgf.h"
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
// 1-based position of the first channel with an output and that flag; 0 for none.
int32_t FindRole_PhotometryPgf(TreeNode sequence, uint16_t flag);
