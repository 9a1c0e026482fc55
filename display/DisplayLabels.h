// What the oscilloscope writes around its traces: dotted grid lines with
// their values, the plot labels that give the grid step (" X: ", " Y: "),
// scale bars, the zero line, the separators of the multi-channel bands and
// the data file's event markers on the shown page.
#pragma once

#include "base/BaseTypes.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"
#include "tree/Tree.h"

#include <cstdint>

void DrawLabels_Display(TreeNode sweep, GraphicsWindow window, StrRef xUnit, StrRef yUnit, int32_t count, bool full,
                        int32_t gridMode, const RGBColor& xColour, const RGBColor& labelColour,
                        const RGBColor& gridColour, bool zeroLine, bool bands);
void DrawEventMarkers_Display(TreeNode sweep, GraphicsWindow window, const RGBColor& colour);

// The grid arithmetic, for its tests: the nice step for a span and at most
// maxLines lines, the first line at or below low, and the number of lines.
void GridLines_Display(double low, double span, int32_t maxLines, double& step, double& first, int32_t& lines);
// Every k-th grid line gets a value, so that at most maxLabels are written.
int32_t LabelEvery_Display(int32_t lines, int32_t maxLabels);
// The label of a grid value: "   0.0 " near zero, else the engineering text,
// then the unit.
void GridLabel_Display(double value, double step, bool isX, StrRef unit, StrVar text);
// The label of an event marker: "[index+1] number: text".
void MarkerLabel_Display(int32_t index, int32_t number, StrRef text, StrVar label);
