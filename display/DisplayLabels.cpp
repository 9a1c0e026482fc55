/*
 * Writes the text and lines drawn around the oscilloscope traces. DrawLabels_Display picks what to
 * draw by gridMode: 0 draws scale bars, 1 draws step labels, 2 draws grid values, and 3 skips
 * these. It then adds the zero line, band separators and event markers. A full call measures the
 * label column and, through DrawGrid_60, draws the grid lines and stores their geometry in the
 * file-level grid record. Later non-full calls for modes 1 and 2 only re-label from that record.
 * So a full call must come first, or those labels find a zero span and draw nothing.
 */
#include "display/DisplayLabels.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayPages.h"
#include "settings/Setup.h"
#include "shell/Graph.h"
#include "shell/GraphicsOutput.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>

namespace {

// The last full grid, shared by every window that draws labels.
struct GridMemory {
  // Window scaling (X start, Y bottom, X end, Y top) read at the last full grid draw; labels-only
  // calls map stored Y values from this frame into the current one.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Per axis: the line after the first drawn one, the axis span, and the step between lines, as
  // left by DrawGridLines_58.
  double firstX = 0, spanX = 0, stepX = 0;
  double firstY = 0, spanY = 0, stepY = 0;
  // Lines per axis beyond the first, so lines + 1 are drawn.
  int32_t linesX = 0, linesY = 0;
  // stepY / spanY, which lets a mode-1 Y label be rescaled to a window of another height.
  double yStepFraction = 0;
  double columnWidth = 0;  // label column as a fraction of the window width
};
// A single record, overwritten by every full DrawGrid_60 in any window.
GridMemory grid;

const SettingsRecord& Set() { return Settings_Setup; }

// Five characters at least, and one more for the sign, which this system's
// engineering notation always keeps a place for.
void AppendLabel_55(double value, bool isX, StrVar text) {
  // Digits are clamped from below to 5 and then one is added. For example, GridYdigits 3 gives a
  // width of 6 passed to Engineering_Decode.
  int32_t width = isX ? Set().GridXdigits : Set().GridYdigits;
  width = std::clamp(width, 5, text.capacity() - 1 - 4) + 1;
  char number[40] = {};
  Engineering_Decode(value, number, width);
  Concat_Strings(text, number);
}

// Moves the last character of the number one place right and puts a space before it, then appends
// the unit. For example, "1.23k" becomes "1.23 k" plus the unit. The n < capacity - 1 test keeps
// room for the extra character and the terminator; otherwise the unit is appended with no space.
void AppendUnit_56(StrVar text, StrRef unit) {
  const int32_t n = Length_Strings(text);
  if (n > 0 && text[n - 1] != ' ' && n < text.capacity() - 1) {
    const char last = text[n - 1];
    text[n - 1] = ' ';
    text[n] = last;
    text[n + 1] = '\0';
  }
  char u[16] = {};
  Assign_Strings(u, unit);
  Concat_Strings(text, u);
}

// Measures a worst-case step label: max(5, GridXdigits) eights (capped at 40), then " X: " and "
// WW". Stores its width as a fraction of the window width for IndexToPos_54, or 0 when the window
// has no width.
void ComputeXincr_62(GraphicsWindow window, double x0, double x1) {
  char text[64] = {};
  const int32_t digits = std::max<int32_t>(5, Set().GridXdigits);
  for (int32_t i = 0; i < digits && i < 40; ++i) text[i] = '8';
  Concat_Strings(text, " X: ");
  Concat_Strings(text, " WW");
  grid.columnWidth = x1 != x0 ? TextWidth_Graphics(window, text) / (x1 - x0) : 0;
}

// Returns the horizontal fraction of a label column, 0.05 + k × columnWidth. k is 0 for count ≤ 0,
// base + count − 1 without a sweep, and 1 in bands or when no trace matches count. Otherwise k is
// base plus the visible traces whose displaySlot is below count. For example, base 1, two such
// traces and columnWidth 0.1 give k = 3 and a position of 0.35.
double IndexToPos_54(TreeNode sweep, int32_t count, int32_t base, bool bands) {
  int32_t k = 0;
  if (count <= 0) {
    k = 0;
  } else if (sweep == nullptr) {
    k = base + count - 1;
  } else {
    TreeNode trace = nullptr;
    if (bands || !TraceCountToTrace_Display(sweep, count, trace)) {
      k = 1;
    } else {
      k = base;
      for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
        const TreeNode t = Get_Tree(sweep, i);
        if (static_cast<PulsedTrace*>(t)->displaySlot < count && IsVisible_Display(t)) ++k;
      }
    }
  }
  return 0.05 + k * grid.columnWidth;
}

void DoPlotLabel_57(GraphicsWindow window, double value, double yShift, bool isX, const char* prefix, StrRef unit,
                    double pos, double x0, double y0, double x1, double y1) {
  // pos is a fraction of the width; y sits 3% above the bottom plus the band shift. A label that
  // would start at or beyond the right or top edge is not drawn.
  const double x = x0 + pos * (x1 - x0);
  const double y = y0 + 0.03 * (y1 - y0) + yShift;
  if (x >= x1 || y >= y1) return;
  // The text is prefix, engineering value, unit and two spaces, all in 32 characters.
  char text[32] = {};
  Assign_Strings(text, StrRef::FromC(prefix));
  AppendLabel_55(value, isX, text);
  AppendUnit_56(text, unit);
  Concat_Strings(text, "  ");
  Text_Graphics(window, x, y, text);
}

void DrawGridLines_58(GraphicsWindow window, double shift, double& first, double& span, double& step,
                      int32_t& lines, int32_t maxLines, bool vertical, double x0, double y0, double x1, double y1) {
  // Fills step and lines from GridLines_Display for the chosen axis. v starts at the first line
  // value, and first keeps the line after it.
  const double low = vertical ? x0 : y0;
  span = (vertical ? x1 : y1) - low;
  double v = 0;
  GridLines_Display(low, span, maxLines, step, v, lines);
  first = v + step;
  // Draws lines + 1 lines. Vertical ones span the shifted band height; horizontal ones are moved
  // up by shift.
  for (int32_t k = 0; k <= lines; ++k, v += step) {
    if (vertical)
      Line_Graphics(window, v, y0 + shift, v, y1 + shift);
    else
      Line_Graphics(window, x0, v + shift, x1, v + shift);
  }
}

void DrawGridLabels_59(GraphicsWindow window, double shift, StrRef unit, bool isX, double step, int32_t lines,
                       double first, int32_t maxLabels, double limit, bool rightSide, double x0, double y0, double x1,
                       double y1) {
  // A zero step or negative line count means there is nothing to label.
  if (!(step != 0) || lines < 0) return;
  // Keeps every k-th line. For example, 20 lines with maxLabels 10 give k = 2, so 10 labels are
  // drawn at twice the step.
  const int32_t k = LabelEvery_Display(lines, maxLabels);
  lines /= k;
  step *= k;
  const double height = TextHeight_Graphics(window);
  double x = x0;
  double y = 0;
  double xOffset = 0;
  double yOffset = -0.5 * height;
  // Y values go at the left edge, or, with rightSide, far enough left of the right edge for "-0.00
  // mW  ". They are centred half a text height on their line. X values move left by the width of
  // "1.23", sit 3% up and get one label more.
  if (rightSide) {
    x = x1 - TextWidth_Graphics(window, "-0.00 mW  ");
  } else if (isX) {
    xOffset = -TextWidth_Graphics(window, "1.23");
    yOffset = 0;
    y = y0 + 0.03 * (y1 - y0);
    lines += 1;
  }
  double v = first;
  // Stops at the last line or once a value passes limit.
  for (int32_t i = 1; i <= lines && v <= limit; ++i, v += step) {
    char text[40] = {};
    // Passes the unthinned step (step / k), so the near-zero test uses the original line spacing.
    GridLabel_Display(v, step / k, isX, unit, text);
    if (isX)
      Text_Graphics(window, v + xOffset, y + shift, text);
    else
      Text_Graphics(window, x, v + yOffset + shift, text);
  }
}

void DrawGrid_60(TreeNode sweep, GraphicsWindow window, int32_t maxLines, StrRef xUnit, StrRef yUnit, int32_t count,
                 bool labelsOnly, int32_t gridMode, bool bands, const RGBColor& xColour, const RGBColor& labelColour,
                 const RGBColor& gridColour) {
  SetRGBForeColor_Graphics(window, gridColour);
  // Y values move to the right edge when any overlay setting is on, FirstShownTrace is below count
  // and bands are off.
  const bool rightSide = (Set().OverlayTraces || Set().OverlaySweeps || Set().OverlayAll) &&
                         State_Display.FirstShownTrace < count && !bands;
  // Only re-labels the Y axis of the stored grid. e is the current window height per stored Y
  // span, so each stored value v maps to b + e × (v − y0).
  if (labelsOnly) {
    double a = 0, b = 0, c = 0, d = 0;
    GetScaling_Graphics(window, a, b, c, d);
    SetRGBForeColor_Graphics(window, labelColour);
    // A zero span means no full grid has been stored yet.
    if (grid.spanY == 0) return;
    const double e = (d - b) / grid.spanY;
    DrawGridLabels_59(window, 0, yUnit, false, e * grid.stepY, grid.linesY, b + e * (grid.firstY - grid.y0), 10,
                      e * grid.y1, rightSide, grid.x0, grid.y0, grid.x1, grid.y1);
    return;
  }
  // Stores this window's scaling as the new grid frame.
  GetScaling_Graphics(window, grid.x0, grid.y0, grid.x1, grid.y1);
  int32_t hLines = 10;
  // In bands the Y frame narrows to the band of trace count, with 4 horizontal lines instead of
  // maxLines.
  if (bands) {
    BandOf_Display(count, grid.y0, grid.y1);
    hLines = 4;
  }
  const double h = grid.y1 - grid.y0;
  const int32_t m = std::max<int32_t>(1, Set().MultiChannels);
  const int32_t passes = bands ? m : 1;
  for (int32_t i = 1; i <= passes; ++i) {
    // One pass per band, each shifted by whole band heights. For example, m = 3 and count = 3 give
    // shifts 0, h and 2h, from the bottom band upward.
    const double shift = bands ? (i + count - m - 1) * h : 0;
    // Line type 2 draws the dotted grid lines; type 0 restores solid lines before the text.
    SetLineType_Graphics(window, 2);
    SetRGBForeColor_Graphics(window, gridColour);
    DrawGridLines_58(window, shift, grid.firstY, grid.spanY, grid.stepY, grid.linesY, bands ? hLines : maxLines,
                     false, grid.x0, grid.y0, grid.x1, grid.y1);
    DrawGridLines_58(window, shift, grid.firstX, grid.spanX, grid.stepX, grid.linesX, maxLines, true, grid.x0,
                     grid.y0, grid.x1, grid.y1);
    grid.yStepFraction = grid.spanY != 0 ? grid.stepY / grid.spanY : 0;
    SetLineType_Graphics(window, 0);
    SetRGBForeColor_Graphics(window, bands ? gridColour : labelColour);
    // Step labels are drawn once, on the first pass. The Y label sits after the counted traces.
    // The X label, asked for count 0, always lands at 0.05.
    if (gridMode == 1 && i == 1) {
      DoPlotLabel_57(window, std::fabs(grid.stepY), shift, false, " Y: ", yUnit,
                     IndexToPos_54(sweep, count, 1, bands), grid.x0, grid.y0, grid.x1, grid.y1);
      SetRGBForeColor_Graphics(window, xColour);
      DoPlotLabel_57(window, std::fabs(grid.stepX), 0, true, " X: ", xUnit, IndexToPos_54(sweep, 0, 1, bands),
                     grid.x0, grid.y0, grid.x1, grid.y1);
    }
    // Grid values: Y values in every band, X values once, unshifted and at most 7.
    if (gridMode == 2) {
      DrawGridLabels_59(window, shift, yUnit, false, grid.stepY, grid.linesY, grid.firstY, 10, grid.y1, rightSide,
                        grid.x0, grid.y0, grid.x1, grid.y1);
      if (i == 1) {
        SetRGBForeColor_Graphics(window, gridColour);
        DrawGridLabels_59(window, 0, xUnit, true, grid.stepX, grid.linesX, grid.firstX, 7, grid.x1, false, grid.x0,
                          grid.y0, grid.x1, grid.y1);
      }
    }
  }
}

void DrawScaleBar_61(GraphicsWindow window, double pos, StrRef xUnit, StrRef yUnit, bool withX) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  if (y0 == y1) return;
  // Bar size factor: 1.8 text heights as a fraction of the window height. A window with no height
  // returns first.
  const double f = 1.8 * TextHeight_Graphics(window) / std::fabs(y0 - y1);
  if (withX) DrawXScaleBar_Graph(window, 2, 0.1 + pos, f, 0.1, xUnit, Set().GridXdigits);
  DrawYScaleBar_Graph(window, 2, 0.1 + pos, f, 0.1, yUnit, Set().GridYdigits);
}

void DrawSeparators_64(GraphicsWindow window) {
  SetRGBForeColor_Graphics(window, Black_Graphics);
  // For each channel from 2 up to MultiChannels (below kSlots_Display), draws a black line at the
  // top of its band in that slot's scaling. The window is left scaled to the last slot handled.
  for (int32_t i = 2; i <= Set().MultiChannels && i < kSlots_Display; ++i) {
    const DisplayBufferSlot& s = State_Display.DisplayBuffers[i];
    SetScaling_Graphics(window, s.XStart, s.YMin, s.XEnd, s.YMax);
    double lo = 0;
    double hi = 0;
    BandOf_Display(i, lo, hi);
    Line_Graphics(window, s.XStart, hi, s.XEnd, hi);
  }
}

}  // namespace

void GridLines_Display(double low, double span, int32_t maxLines, double& step, double& first, int32_t& lines) {
  // Without a positive finite step, lines stays 0 and first is low.
  step = NiceValue_Graph(span / maxLines, 0);
  lines = 0;
  first = low;
  if (!(step > 0) || !std::isfinite(step)) return;
  // A hair over the exact quotient: 1.0 / 0.1 must count eleven lines.
  lines = static_cast<int32_t>(std::trunc(span / step + 1e-9));
  // Too many lines halves the count and doubles the step. For example, maxLines 10 and 12 lines
  // give 6 lines.
  if (lines > maxLines) {
    lines /= 2;
    step *= 2;
  }
  // trunc rounds toward zero. With a step of 0.1, low 0.25 gives first = 0.2, but low −0.25 gives
  // −0.2, above low.
  first = step * std::trunc(low / step);
}

int32_t LabelEvery_Display(int32_t lines, int32_t maxLabels) {
  int32_t k = 1;
  while (maxLabels > 0 && maxLabels < lines / k) ++k;
  return k;
}

void GridLabel_Display(double value, double step, bool isX, StrRef unit, StrVar text) {
  Clear_Strings(text);
  // A value under a tenth of the step in size prints as zero, so a residue like 1e-17 from adding
  // steps shows as "0.0".
  if (std::fabs(value) < std::fabs(0.1 * step)) {
    Assign_Strings(text, "   0.0 ");
  } else {
    Assign_Strings(text, " ");
    AppendLabel_55(value, isX, text);
  }
  AppendUnit_56(text, unit);
}

void MarkerLabel_Display(int32_t index, int32_t number, StrRef text, StrVar label) {
  // The zero-based index is shown plus one, and number is left out when ≤ 0. For example, (2, 5,
  // "stim") gives "[3] 5: stim". The text passes through an 80-character buffer first.
  Assign_Strings(label, "[");
  Integer_Decode(index + 1, label, 0);
  Concat_Strings(label, "] ");
  if (number > 0) {
    Integer_Decode(number, label, 0);
    Concat_Strings(label, ": ");
  }
  char shown[80] = {};
  Assign_Strings(shown, text);
  Concat_Strings(label, shown);
}

void DrawLabels_Display(TreeNode sweep, GraphicsWindow window, StrRef xUnit, StrRef yUnit, int32_t count, bool full,
                        int32_t gridMode, const RGBColor& xColour, const RGBColor& labelColour,
                        const RGBColor& gridColour, bool zeroLine, bool bands) {
  // A null window draws nothing. Mode 3 still gets the zero line, separators and markers below.
  if (window == nullptr) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  if (gridMode != 3) {
    // Measures the column width first, so IndexToPos_54 below uses this window's text size.
    if (full) ComputeXincr_62(window, x0, x1);
    SetRGBForeColor_Graphics(window, labelColour);
    if (gridMode == 0) {
      // In bands only a full draw gets a scale bar, placed at the first column (k = 1).
      if (!bands)
        DrawScaleBar_61(window, IndexToPos_54(sweep, count, 0, false), xUnit, yUnit, full);
      else if (full)
        DrawScaleBar_61(window, IndexToPos_54(sweep, 0, 0, true), xUnit, yUnit, true);
    } else if (full) {
      DrawGrid_60(sweep, window, 10, xUnit, yUnit, count, false, gridMode, bands, xColour, labelColour, gridColour);
    } else if (gridMode == 1 && !bands) {
      // Rescales the stored step to this window's height. For example, yStepFraction 0.1 in a
      // window from −5 to 5 gives a step of 1.
      DoPlotLabel_57(window, grid.yStepFraction * (y1 - y0), 0, false, " Y: ", yUnit,
                     IndexToPos_54(sweep, count, 1, false), x0, y0, x1, y1);
    } else if (gridMode == 2 && !bands) {
      DrawGrid_60(sweep, window, 10, xUnit, yUnit, count, true, gridMode, bands, xColour, labelColour, gridColour);
    }
  }
  if (zeroLine) {
    SetRGBForeColor_Graphics(window, gridColour);
    // The zero line is drawn at Y = 0 across the window.
    Line_Graphics(window, x0, 0, x1, 0);
  }
  if (full && bands) DrawSeparators_64(window);
  if (full) DrawEventMarkers_Display(sweep, window, Blue_Graphics);
}

void DrawEventMarkers_Display(TreeNode sweep, GraphicsWindow window, const RGBColor& colour) {
  // Markers are looked for within slot 1's X window, moved by the sweep's time. The search starts
  // at the stored MarkerCursor.
  if (sweep == nullptr || window == nullptr) return;
  const DisplayBufferSlot& s1 = State_Display.DisplayBuffers[1];
  const double time = static_cast<PulsedSweep*>(sweep)->time;
  const double from = time + s1.XStart;
  const double to = time + s1.XEnd;
  int32_t index = State_Display.MarkerCursor;
  if (!GetMarkerByTime_MarkerProcs(from, to, false, false, index)) return;
  SetRGBForeColor_Graphics(window, colour);
  double r = 0, ry = 0;
  GetResolution_Graphics(window, r, ry);
  const double step = 1.6 * TextHeight_Graphics(window);
  // At most 1000 markers. The loop ends when a marker cannot be read, falls outside the window or
  // has no successor.
  for (int32_t k = 1; k <= 1000; ++k) {
    double when = 0;
    int32_t number = 0;
    uint8_t kind = 0;
    char text[80] = {};
    if (!GetMarkerInfo_MarkerProcs(index, when, number, kind, text) || when < from || when > to) break;
    char label[128] = {};
    MarkerLabel_Display(index, number, text, label);
    const double x = when - time;
    // The vertical line is drawn only inside the window. Each label is stacked 1.6 text heights
    // lower than the one before.
    if (x >= s1.XStart && x <= s1.XEnd) Line_Graphics(window, x, s1.YMax, x, s1.YMin);
    const double y = s1.YMax - k * step;
    const double width = TextWidth_Graphics(window, label);
    double lx = 0;
    // A label goes one resolution step right of its line. When the line is left of the window it
    // sits at the left edge; when there is no room on the right it goes left of the line, but not
    // past the left edge. For example, XStart 0, XEnd 10, x 9.5, r 0.1 and width 1 give lx = 8.4.
    if (s1.XStart > x - r)
      lx = s1.XStart + r;
    else if (x + r + width <= s1.XEnd)
      lx = x + r;
    else
      lx = std::max(x - r - width, s1.XStart + r);
    Text_Graphics(window, lx, y, label);
    // Stores the last drawn marker so the next draw starts its search there.
    State_Display.MarkerCursor = index;
    if (!GetMarkerByTime_MarkerProcs(from, to, true, false, index)) break;
  }
}
