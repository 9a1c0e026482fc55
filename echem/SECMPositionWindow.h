// The "Murovelde: Positions" window: a small X/Y map of where the probe
// stands inside the XX/YY travel window, +X drawn to the left. With
// "Overlay" the positions join into a trail of at most 999 points; a
// template loaded for a template scan shows its points in green around the
// probe. Closing it only hides it.
#pragma once

#include "dialog/DialogTypes.h"
#include "echem/SECMHardware.h"

#include <cstdint>

constexpr int32_t kTrailPoints_SECMPosition = 999;

// The map's range for a probe position: the XX/YY travel window (metres)
// clipped to ± `range`. `range` comes back as the larger distance of the X
// ends when it was larger than both.
struct PositionRange_SECMPosition {
  double xmin, xmax, ymin, ymax;
};
PositionRange_SECMPosition Range_SECMPosition(const SecmHardwareRecord& hw, double xOffset, double yOffset,
                                              double& range);

void InitModule_SECMPosition();
bool InitDialog_SECMPosition();
// The menu's way in: builds the window if need be and shows it in front.
void Show_SECMPosition();
// The window's record, for the configuration's window places.
DialogPtr Dialog_SECMPosition();
void Shutdown_SECMPosition();

// Draws (x, y) (metres, as the stage counts them) in the range; `newScale`
// redraws the whole map, `wipe` empties the trail, `polyline` draws the
// trail as one line (only with "Overlay").
void DrawMarker_SECMPosition(double x, double y, double xmin, double xmax, double ymin, double ymax, bool newScale,
                             bool wipe, bool polyline);
// The probe's position now, on the periodic task's call.
void DrawPosition_SECMPosition();
// The map's present axis range (metres, as the stage counts them).
void AxisRange_SECMPosition(double& xmin, double& xmax, double& ymin, double& ymax);
// The whole map: the frame, the template's points (while no template scan
// runs) and the trail.
void DrawStructure_SECMPosition();

// The trail in plotted coordinates (X negated), oldest first.
int32_t TrailCount_SECMPosition();
void TrailPoint_SECMPosition(int32_t index, double& x, double& y);
