// Positions inside a drawing area as fractions of its real scaling ranges,
// and where to start a text so that it sits at a point by one of nine anchors.
#pragma once

#include "base/BaseTypes.h"
#include "shell/Graphics.h"

double XValue_GraphicsUt(GraphicsWindow area, double f);
double YValue_GraphicsUt(GraphicsWindow area, double f);
double XFraction_GraphicsUt(GraphicsWindow area, double x);
double YFraction_GraphicsUt(GraphicsWindow area, double y);
// Anchors (y grows upwards): 0..2 the text's top at y, 3..5 centred
// vertically, 6..8 the baseline at y; within each, left, centre, right.
void GetTextPos_GraphicsUt(GraphicsWindow area, double x, double y, StrRef text, int32_t anchor, double& tx,
                           double& ty);
