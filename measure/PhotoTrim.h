// Taking a photometry or imaging stimulus back to one cycle: the ROI channels
// lose their input (and go when they have no output), the light-source and
// camera channels are cut back to the segments one cycle needs, or lose
// their role when none are to stay.
#pragma once

#include "measure/PhotoCycles.h"

// From the last channel down to the second, every imaging channel loses its
// input and goes when it has no output. The first channel always stays.
void RemoveRoiChannels_Photometry(PhotoSequence_Photometry& sequence);
// Channels with `flag`, a cycle and an output, and photometry channels
// without an output, from the last to the first: with keep <= 0 each loses
// output and flags (and goes when it has no input) until one with an input
// is met, which stays, and every further one keeps one segment; with
// keep > 0 each keeps at most `keep` segments.
void RemoveExcess_Photometry(PhotoSequence_Photometry& sequence, uint16_t flag, int32_t keep);
// "Trunc": how many segments stay on the camera-trigger and wavelength
// channels, from the mode and, in photometry mode, the edited channel's
// segments per cycle (raised to one when below) and the photometry kinds
// present; then the ROI channels go and both channels are cut back.
void Truncate_Photometry(PhotoSequence_Photometry& sequence, const ExpandSetup_Photometry& setup,
                         int32_t editedChannel);
// All of imaging taken away: ROI channels, camera-trigger and wavelength roles.
void RemoveImaging_Photometry(PhotoSequence_Photometry& sequence);
