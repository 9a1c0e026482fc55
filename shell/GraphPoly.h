// Sampled signals as polylines, free polylines and marker lists.
//
// A sweep of equally spaced samples becomes pixel data in one of an area's 40
// polyline slots and is drawn from there, so that a trace can be redrawn
// without its samples. Where many samples share a pixel column only the
// column's minimum and maximum are kept: a million samples cost one short
// vertical line per column. NaN and infinite samples are gaps.
#pragma once

#include <cstdint>

#include "shell/Graphics.h"

// The entry value of a point or column that is not drawn.
inline constexpr int16_t kInvalid_GraphPoly = -32768;

void PolylineReal_GraphPoly(GraphicsWindow area, int32_t slot, double xStart, double xSpan, const float* samples,
                            int32_t count, bool lines, bool markers, bool update);
void PolylineLongReal_GraphPoly(GraphicsWindow area, int32_t slot, double xStart, double xSpan,
                                const double* samples, int32_t count, bool lines, bool markers, bool update);
void PolylineInt16_GraphPoly(GraphicsWindow area, int32_t slot, double xStart, double xSpan, const int16_t* samples,
                             int32_t count, bool lines, bool markers, bool update);
void Draw_GraphPoly(GraphicsWindow area, int32_t slot);
void Clear_GraphPoly(GraphicsWindow area, int32_t slot);
void SetPolylineYLimits_GraphPoly(GraphicsWindow area, int32_t slot, double yLow, double yHigh);
void SetMarkerSpacing_GraphPoly(GraphicsWindow area, int32_t spacing);
void SetPersistency_GraphPoly(GraphicsWindow area, bool flag);

void PolyvectorReal_GraphPoly(GraphicsWindow area, const float* x, const float* y, int32_t count, bool update);
void PolyvectorLongReal_GraphPoly(GraphicsWindow area, const double* x, const double* y, int32_t count, bool update);
void PolyvectorInt16_GraphPoly(GraphicsWindow area, const int16_t* x, const int16_t* y, int32_t count, bool update);
void MarkerListReal_GraphPoly(GraphicsWindow area, const float* x, const float* y, int32_t count, bool update);
void MarkerListLongReal_GraphPoly(GraphicsWindow area, const double* x, const double* y, int32_t count, bool update);
void MarkerListInt16_GraphPoly(GraphicsWindow area, const int16_t* x, const int16_t* y, int32_t count, bool update);
