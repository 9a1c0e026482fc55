// The rubber-band zoom of the Oscilloscope's drawing area: a red dashed
// rectangle follows the mouse and on release the X window and the Y scaling
// are set so that the rectangle fills the area; the mouse held outside the
// area zooms out step by step; a short or cancelled lasso puts everything
// back. Also the arithmetic that turns a band of the area into a new fixed Y
// range or display gain and offset.
#pragma once

#include <cstdint>

// The lasso, started by a click in the drawing area with no cursor mode on.
// The slot is the one the click dispatch chose.
void ChangeCoords_CursorLasso(int32_t slot);
// "You cannot change the Y-scale while ..." with Yes switching to the fixed
// Y scale.
void AutoYScalingAlert_CursorLasso();
// The Y window of `slot` becomes the band between the normalised lower edge
// b and upper edge a of the drawing area.
void ComputeDispGainAndOffset_CursorLasso(int32_t slot, double a, double b);
// One zoom-out step with the mouse at normalised (x, y) outside the area; x0
// is the lasso's anchor, moved with the X window. TRUE when it changed
// anything.
bool ZoomOut_CursorLasso(double x, double y, double& x0, int32_t slot, bool allSlots, bool xFrozen);
// The X window of a finished lasso from x0 to x (normalised, x0 < x).
void ZoomX_CursorLasso(double x0, double x);
