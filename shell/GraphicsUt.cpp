/*
 * Converts between real coordinates and fractions of an area's real scaling ranges by linear
 * interpolation on GetScaling_Graphics, and shifts a text's start point by its measured width and
 * height to suit an anchor.
 */
#include "shell/GraphicsUt.h"

#include "shell/GraphicsOutput.h"

double XValue_GraphicsUt(GraphicsWindow area, double f) {
  double x0, y0, x1, y1;
  GetScaling_Graphics(area, x0, y0, x1, y1);
  return x0 + f * (x1 - x0);
}

double YValue_GraphicsUt(GraphicsWindow area, double f) {
  double x0, y0, x1, y1;
  GetScaling_Graphics(area, x0, y0, x1, y1);
  return y0 + f * (y1 - y0);
}

double XFraction_GraphicsUt(GraphicsWindow area, double x) {
  double x0, y0, x1, y1;
  GetScaling_Graphics(area, x0, y0, x1, y1);
  return (x - x0) / (x1 - x0);
}

double YFraction_GraphicsUt(GraphicsWindow area, double y) {
  double x0, y0, x1, y1;
  GetScaling_Graphics(area, x0, y0, x1, y1);
  return (y - y0) / (y1 - y0);
}

void GetTextPos_GraphicsUt(GraphicsWindow area, double x, double y, StrRef text, int32_t anchor, double& tx,
                           double& ty) {
  const double w = TextWidth_Graphics(area, text);
  const double h = TextHeight_Graphics(area);
  // The column is kept in 0..2 even for negative anchors, e.g. -1 gives 2; anchor 4 gives column 1
  // and row 1, so tx = x - w/2 and ty = y - h/2.
  const int32_t column = ((anchor % 3) + 3) % 3;
  const int32_t row = anchor / 3;
  tx = x - (column == 0 ? 0 : column == 1 ? w / 2 : w);
  ty = y - (row <= 0 ? h : row == 1 ? h / 2 : 0);
}
