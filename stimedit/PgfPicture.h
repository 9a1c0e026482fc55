// The picture of a sequence's stimulus in the editor window: one channel or
// every channel with an output, all sweeps, the first or the last, each
// segment in its shape, with the data start, the cut of unstored segments
// and the range the output cannot reach. Straight lines only; a wave with
// more cycles than the picture has pixels is drawn per pixel column.
#pragma once

#include "shell/Graphics.h"
#include "stimulus/Stim.h"

#include <cstdint>

void DrawChannel_PgfPicture(TreeNode sequence, TreeNode channel, GraphicsWindow window, bool oneSweep, bool lastSweep);
void DrawStimulation_PgfPicture(TreeNode sequence, TreeNode channel, GraphicsWindow window, bool oneSweep,
                                bool lastSweep);
// By the picture mode of "PgfPictMode" (0 to 6).
void DrawByMode_PgfPicture(int32_t mode, TreeNode sequence, TreeNode channel, GraphicsWindow window);

// What one channel's picture spans.
struct Range_PgfPicture {
  bool valid = false;
  double dataStart = 0, holdingAfter = 0, highest = 0, lowest = 0, length = 0;
  double top = 0, bottom = 0, right = 0, left = 0;
};
Range_PgfPicture GetRange_PgfPicture(TreeNode sequence, TreeNode channel, bool smallRange, bool oneSweep,
                                     bool lastSweep);
// The level the output cannot pass (volts at the DA), or 0 when the channel
// has no such limit (digital, wavelength, DA scaling, or a DA whose scale
// factor is 0: no limit can be computed from it).
double OutputLimit_PgfPicture(TreeNode channel);
double GetHolding_PgfPicture(int32_t sweep, TreeNode sequence, TreeNode channel);
