/*
 * Computes nice axis limits, tick counts and scale-bar lengths, and draws two-axis graphs whose
 * record holds three drawing areas. Create_Graph or Total_Graph make the plot and axis areas over
 * the host and lay out the axes through InitLayout_Graph, which calls RescaleGraphWindow_Graph to
 * set both areas' scalings, fonts, tick lengths and title places. DrawGraph_Graph then draws
 * grids, graph titles and both axes with ticks, labels and titles and, in box layout, the opposite
 * frame sides. Tick labels come from LabelText_Graph, which formats the transformed value and
 * joins the unit with JoinUnit_Graph; Delete_Graph removes the two areas Create_Graph made.
 */
#include "shell/Graph.h"

#include <cmath>
#include <string>

#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/GraphicsUt.h"

namespace {

// Result of NiceOf: the nice value, its count of units (negative for negative input) and the step
// that count is a multiple of; zero or non-finite input leaves value 0, count 0 and step 1.
struct Nice {
  double value = 0;
  int32_t count = 0;
  int32_t step = 1;
};

// Rounds |x| to a nice number by mode: 0 to the nearest of 1, 2, 5 or 10 times a power of ten, 1
// up to one of them, 2 down to one, 4 down and 3 (or above) up to a multiple of a step in tenths
// of the magnitude. Swapping 3 and 4 for negative x makes 3 always move toward larger values and 4
// toward smaller ones.
Nice NiceOf(double x, int32_t mode) {
  Nice r;
  if (x == 0 || !std::isfinite(x)) return r;
  const bool negative = x < 0;
  const double v = negative ? -x : x;
  if (negative && (mode == 3 || mode == 4)) mode = 7 - mode;
  // mag is a power of ten scaling v to m: 350 gives trunc(2.54) = 2, mag 100 and m 3.5; below 1
  // truncation goes toward zero, hence the extra tenth, so 0.03 gives trunc(-1.52) = -1, mag 0.01
  // and m 3.
  double mag = std::pow(10.0, std::trunc(std::log10(v)));
  if (v < 1) mag *= 0.1;
  const double m = v / mag;
  // Numbers too close to zero for a power of ten have no nice neighbour.
  if (!std::isfinite(m) || mag == 0) return r;
  int32_t n = 1;
  switch (mode) {
    // Nearest: 3.5 goes to 5, so 350 becomes 500; from 7.5 on the value becomes the next power of
    // ten with n 1.
    case 0:
      if (m < 1.5) n = 1;
      else if (m < 3.5) n = 2;
      else if (m < 7.5) n = 5;
      else mag *= 10;
      break;
    // Up: the tiny margins above 5 and 1 keep values a rounding error above a nice number from
    // moving to the next one.
    case 1:
      if (m > 5.000000099999999) mag *= 10;
      else if (m > 2) n = 5;
      else if (m > 1.0000001) n = 2;
      break;
    // Down: the margin below 10 keeps a value a hair under the next power of ten at 5 instead of
    // moving it up.
    case 2:
      if (m < 2) n = 1;
      else if (m < 5) n = 2;
      else if (m < 9.999998999999999) n = 5;
      else mag *= 10;
      break;
    // Floor in tenths of mag with a step that grows with n: 37 gives n 37, step 5, n 35, value 35
    // and count 35.
    case 4: {
      n = int32_t(std::trunc(10 * m));
      mag *= 0.1;
      r.step = n > 50 ? 10 : n > 20 ? 5 : n > 10 ? 2 : 1;
      n -= n % r.step;
      break;
    }
    // Ceiling in tenths: 37 gives n = trunc(37.999) = 37, which step 5 raises to 40, so value and
    // count are 40.
    default: {  // 3 and above
      n = int32_t(std::trunc(10 * m + 0.999));
      mag *= 0.1;
      if (n > 10) {
        r.step = n > 50 ? 10 : n > 20 ? 5 : 2;
        if (n % r.step) n += r.step - n % r.step;
      }
      break;
    }
  }
  // The count keeps the sign; NiceValues_Graph divides the value by count / step to get the tick
  // unit.
  r.value = negative ? -(n * mag) : n * mag;
  r.count = negative ? -n : n;
  return r;
}

// Turns a units above zero and b below into a tick count: while their sum exceeds target both are
// divided by common factors 2 and 5, then the sum is doubled up to at least target and one is
// added for the end tick. 8 and 0 with target 5 fall to 1 and 0, double to 8 and give 9 ticks; a
// sum of zero or less starts from 4.
int32_t TickCount(int32_t a, int32_t b, int32_t target) {
  while (a + b > target) {
    bool divided = false;
    for (const int32_t d : {2, 5}) {
      while (a % d == 0 && b % d == 0 && a + b > 0) {
        a /= d;
        b /= d;
        divided = true;
      }
    }
    if (!divided) break;
  }
  int32_t k = a + b;
  if (k <= 0) k = 4;
  while (k < target) k *= 2;
  return k + 1;
}

// Maps an axis coordinate to the value its label shows, by the transform codes listed on
// GraphAxis.
double Transformed(uint8_t transform, double v) {
  switch (transform) {
    case 1: return std::pow(10.0, v);
    case 2: return 1.0 / v;
    case 3: return v * v;
    case 4: return std::sqrt(v);
    default: return v;
  }
}

void TrimLeadingBlanks(std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  s.erase(0, first == std::string::npos ? s.size() : first);
}
void TrimTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// A StrRef without characters reads as an empty string.
std::string Str(StrRef r) { return r.chars ? std::string(r.view()) : std::string(); }

void Put(StrVar dst, const std::string& s) { Assign_Strings(dst, StrRef(std::string_view(s))); }

// The label of a tick value as a std::string, used both to draw labels and to measure their width.
std::string Label(const GraphAxis& axis, double value) {
  char text[128];
  LabelText_Graph(axis, value, text);
  return text;
}

// Start of text of width w centred in the wider of the two parts [a, c] and [c, b] that c splits
// the range into: w 2, a 0, c 2, b 10 picks [2, 10] and gives 5, so the text spans 5..7 around the
// middle at 6.
double IdealStart(double w, double a, double c, double b) {
  return b - c >= c - a ? (b + c - w) / 2 : (c + a - w) / 2;
}

// One tick across the axis line at value: plus reaches toward higher coordinates and minus toward
// lower, each tickLength when the side asks for it, so side 2 gives a tick twice as long through
// the line.
void Tick(GraphicsWindow area, const GraphAxis& axis, double value, uint8_t side) {
  const double p = axis.position, t = axis.tickLength;
  // Horizontal axes tick up (0) or down (1); vertical ones left (0) or right (1).
  const double plus = axis.vertical ? (side == 1 || side == 2 ? t : 0) : (side == 0 || side == 2 ? t : 0);
  const double minus = axis.vertical ? (side == 0 || side == 2 ? t : 0) : (side == 1 || side == 2 ? t : 0);
  if (axis.vertical)
    Line_Graphics(area, p - minus, value, p + plus, value);
  else
    Line_Graphics(area, value, p - minus, value, p + plus);
}

// Axis line from start to end at position, then ticks spaced so the first falls on start and the
// last on end; a count of 1 gives one tick at start and a count below 1 none. DrawTicLabels_Graph
// uses the same spacing, so labels sit on these ticks.
void AxisLineAndTicks(GraphicsWindow area, const GraphAxis& axis, uint8_t side) {
  SetRGBForeColor_Graphics(area, axis.axisColor);
  if (axis.vertical)
    Line_Graphics(area, axis.position, axis.start, axis.position, axis.end);
  else
    Line_Graphics(area, axis.start, axis.position, axis.end, axis.position);
  if (axis.tickCount == 1) Tick(area, axis, axis.start, side);
  for (int32_t i = 0; axis.tickCount > 1 && i < axis.tickCount; ++i)
    Tick(area, axis, axis.start + i * (axis.end - axis.start) / (axis.tickCount - 1), side);
}

// Grid lines across the other axis's range in line type 2, set back to 0 afterwards. A subdivision
// below 1 puts round(1/d) lines in each tick interval, so 0.25 with 5 ticks gives 17 lines; from 1
// up lines fall on every round(d)-th tick, so 2 with 5 ticks gives 3 lines at start, middle and
// end.
void Grid(GraphicsWindow area, const GraphAxis& axis, const GraphAxis& other) {
  if (axis.tickCount < 2) return;
  SetLineType_Graphics(area, 2);
  SetRGBForeColor_Graphics(area, axis.gridColor);
  const double d = axis.gridSubdivision;
  int32_t lines;
  double spacing;
  if (d < 1) {
    const int32_t k = std::max(1, Nearest_Graphics(1 / d));
    lines = (axis.tickCount - 1) * k + 1;
    spacing = (axis.end - axis.start) / ((axis.tickCount - 1) * k);
  } else {
    const int32_t every = std::max(1, Nearest_Graphics(d));
    lines = (axis.tickCount - 1) / every + 1;
    spacing = (axis.end - axis.start) * every / (axis.tickCount - 1);
  }
  for (int32_t i = 0; i < lines; ++i) {
    const double v = axis.start + i * spacing;
    if (axis.vertical)
      Line_Graphics(area, other.start, v, other.end, v);
    else
      Line_Graphics(area, v, other.start, v, other.end);
  }
  SetLineType_Graphics(area, 0);
}

// Empty titles draw nothing; horizontal ones are written in one piece at the title's place.
void AxisTitle(GraphicsWindow area, const GraphAxis& axis) {
  const std::string title = axis.title.text;
  if (title.empty()) return;
  SetRGBForeColor_Graphics(area, axis.title.color);
  if (!axis.vertical) {
    Text_Graphics(area, axis.title.x, axis.title.y, axis.title.text);
    return;
  }
  // Written downwards, one character per line, each centred in the width of "X".
  const double th = TextHeight_Graphics(area);
  const double wx = TextWidth_Graphics(area, "X");
  double y = axis.title.y;
  for (char c : title) {
    const char one[2] = {c, '\0'};
    Text_Graphics(area, axis.title.x + (wx - TextWidth_Graphics(area, one)) / 2, y, one);
    y -= th;
  }
}

void DrawOneAxis(GraphicsWindow area, const GraphAxis& axis) {
  AxisLineAndTicks(area, axis, axis.tickSide);
  DrawTicLabels_Graph(area, axis);
  AxisTitle(area, axis);
}

// Moves the point to the text position GetTextPos_GraphicsUt computes for the anchor code, then
// draws the text there.
void DrawTextAt(GraphicsWindow area, double x, double y, const std::string& text, int32_t anchor) {
  double tx, ty;
  GetTextPos_GraphicsUt(area, x, y, StrRef(std::string_view(text)), anchor, tx, ty);
  Text_Graphics(area, tx, ty, StrRef(std::string_view(text)));
}

// Scale-bar label: the engineering form of the length's magnitude with the unit joined and outer
// blanks trimmed.
std::string BarLabel(double length, StrRef unit, int16_t digits) {
  char text[40] = {};
  Engineering_Decode(std::abs(length), text, digits);
  JoinUnit_Graph(text, unit, true);
  return text;
}

}  // namespace

double NiceValue_Graph(double x, int32_t mode) { return NiceOf(x, mode).value; }

// Widens lo..hi to nice limits and a tick count near target: lo is floored (mode 4), hi ceiled
// (mode 3), the tick unit u is a nice end's value over its count of steps, and the other end is
// snapped outward to a multiple of u. 3 and 37 give L 3, H 40, u = 40 / (40 / 5) = 5, L snapped to
// 0, A = 8, and TickCount makes 9 ticks of 5.
void NiceValues_Graph(double& lo, double& hi, int32_t target, int32_t& ticks) {
  // Equal limits stay as they are, with target ticks.
  if (lo == hi) {
    ticks = target;
    return;
  }
  const Nice nl = NiceOf(lo, 4), nh = NiceOf(hi, 3);
  double L = nl.value, H = nh.value, u;
  int32_t A, B;
  // Both ends at or above zero: u comes from hi, lo is truncated down to a multiple of it and all
  // A units lie above lo.
  if (nh.count >= 0 && nl.count >= 0) {
    u = H / (nh.count / nh.step);
    L = std::trunc(L / u) * u;
    A = Nearest_Graphics((H - L) / u);
    B = 0;
  } else if (nh.count >= 0 && H >= -L) {
    u = H / (nh.count / nh.step);
    L = std::trunc(std::floor(L / u)) * u;
    A = Nearest_Graphics(H / u);
    B = std::abs(Nearest_Graphics(L / u));
  } else if (nh.count >= 0) {
    u = L / (nl.count / nl.step);
    H = std::trunc(std::ceil(H / u)) * u;
    A = Nearest_Graphics(H / u);
    B = std::abs(Nearest_Graphics(L / u));
  } else {
    u = L / (nl.count / nl.step);
    H = std::trunc(H / u) * u;
    A = std::abs(Nearest_Graphics((H - L) / u));
    B = 0;
  }
  // A zero count or limits that are not finite, as when hi is zero and lo above it so u = 0 / 0,
  // leave lo and hi unchanged with target ticks.
  if (int64_t(A) + B <= 0 || !std::isfinite(L) || !std::isfinite(H)) {
    ticks = target;
    return;
  }
  lo = L;
  hi = H;
  ticks = TickCount(A, B, target);
}

// Makes the plot area at the given rectangle of the host and an axis area over the host's whole
// scaling, then lays out the graph. Both area pointers are cleared first, and if the axis area
// cannot be made the plot area is removed again, so on false the record holds no areas.
bool Create_Graph(GraphRecord& graph, GraphicsWindow host, double& px0, double& py0, double& px1, double& py1,
                  double x0, double y0, double x1, double y1, uint8_t xTransform, uint8_t yTransform,
                  int16_t titleFont, int16_t titleSize, int16_t axisFont, int16_t axisSize) {
  graph.axisArea = graph.plotArea = nullptr;
  if (!host) return false;
  GraphicsWindow plot = CreateWindow_Graphics(host, px0, py0, px1, py1);
  if (!plot) return false;
  double hx0, hy0, hx1, hy1;
  GetScaling_Graphics(host, hx0, hy0, hx1, hy1);
  GraphicsWindow axis = CreateWindow_Graphics(host, hx0, hy0, hx1, hy1);
  if (!axis) {
    RemoveWindow_Graphics(plot);
    return false;
  }
  graph.host = host;
  graph.plotArea = plot;
  graph.axisArea = axis;
  graph.titleFont = titleFont;
  graph.titleSize = titleSize;
  graph.axisFont = axisFont;
  graph.axisSize = axisSize;
  InitLayout_Graph(graph, px0, py0, px1, py1, x0, y0, x1, y1, xTransform, yTransform);
  return true;
}

// Create_Graph followed by InitTotal_Graph, so the layout is initialised a second time, now with
// layout code, tick counts, units and titles.
bool Total_Graph(GraphRecord& graph, GraphicsWindow host, uint8_t layout, double& px0, double& py0, double& px1,
                 double& py1, double x0, double y0, double x1, double y1, double unused1, double unused2,
                 uint8_t xTransform, uint8_t yTransform, int32_t xTicks, int32_t yTicks, StrRef xTitle,
                 StrRef yTitle, StrRef xUnit, StrRef yUnit, int16_t titleFont, int16_t titleSize, int16_t axisFont,
                 int16_t axisSize) {
  if (!Create_Graph(graph, host, px0, py0, px1, py1, x0, y0, x1, y1, xTransform, yTransform, titleFont, titleSize,
                    axisFont, axisSize))
    return false;
  InitTotal_Graph(graph, layout, px0, py0, px1, py1, x0, y0, x1, y1, unused1, unused2, xTransform, yTransform,
                  xTicks, yTicks, xTitle, yTitle, xUnit, yUnit);
  return true;
}

// Resets both titles and axes to their defaults and the layout to cross, puts x labels below and y
// labels left, then rescales with the axes crossing at (x0, y0); the plot-rectangle references are
// not read.
void InitLayout_Graph(GraphRecord& graph, double&, double&, double&, double&, double x0, double y0, double x1,
                      double y1, uint8_t xTransform, uint8_t yTransform) {
  graph.layout = 1;
  graph.title1 = GraphText{};
  graph.title2 = GraphText{};
  graph.xAxis = GraphAxis{};
  graph.yAxis = GraphAxis{};
  graph.xAxis.transform = xTransform;
  graph.yAxis.transform = yTransform;
  graph.xAxis.vertical = false;
  graph.yAxis.vertical = true;
  graph.xAxis.labelSide = 1;
  graph.yAxis.labelSide = 0;
  graph.xAxis.reserve2 = 0.0002;
  graph.yAxis.reserve2 = 0.0001;
  RescaleGraphWindow_Graph(graph, x0, y0, x1, y1, x0, y0);
}

// Layout, tick counts, units and titles are set after InitLayout_Graph has rescaled; title places
// and the box layout's tick sides follow them only when RescaleGraphWindow_Graph runs again.
void InitTotal_Graph(GraphRecord& graph, uint8_t layout, double& px0, double& py0, double& px1, double& py1,
                     double x0, double y0, double x1, double y1, double, double, uint8_t xTransform,
                     uint8_t yTransform, int32_t xTicks, int32_t yTicks, StrRef xTitle, StrRef yTitle, StrRef xUnit,
                     StrRef yUnit) {
  InitLayout_Graph(graph, px0, py0, px1, py1, x0, y0, x1, y1, xTransform, yTransform);
  graph.layout = layout;
  graph.xAxis.tickCount = xTicks;
  graph.yAxis.tickCount = yTicks;
  Put(graph.xAxis.unit, Str(xUnit));
  Put(graph.yAxis.unit, Str(yUnit));
  Put(graph.xAxis.title.text, Str(xTitle));
  Put(graph.yAxis.title.text, Str(yTitle));
}

// Gives the plot area the data range and the axis area the same units extended over the whole
// host, then sets fonts and each axis's range, position, tick length and title place; it does
// nothing unless all three areas exist.
void RescaleGraphWindow_Graph(GraphRecord& graph, double x0, double y0, double x1, double y1, double yAxisX,
                              double xAxisY) {
  GraphicsWindow host = graph.host, plot = graph.plotArea, axis = graph.axisArea;
  if (!host || !plot || !axis) return;
  double hx0, hy0, hx1, hy1, px0 = 0, py0 = 0, px1 = 0, py1 = 0;
  GetScaling_Graphics(host, hx0, hy0, hx1, hy1);
  GetWindow_Graphics(plot, host, px0, py0, px1, py1);
  SetScaling_Graphics(plot, x0, y0, x1, y1);
  // kx and ky are data units per host unit: host 0..1, plot at 0.2..0.8 and data 0..60 give kx =
  // 100 and an axis area from -20 to 80, so the plot's edges fall on 0 and 60 in both areas.
  const double kx = (x1 - x0) / (px1 - px0), ky = (y1 - y0) / (py1 - py0);
  SetScaling_Graphics(axis, x0 - kx * (px0 - hx0), y0 - ky * (py0 - hy0), x1 + kx * (hx1 - px1),
                      y1 + ky * (hy1 - py1));
  // Font sizes scale by FontFactor_MacEnv; graph titles use the plot and host fonts, while labels
  // and axis titles use the axis area, whose text height sets the lengths below.
  const double ff = FontFactor_MacEnv;
  SetFont_Graphics(plot, graph.titleFont, Nearest_Graphics(graph.titleSize * ff), 0);
  SetFont_Graphics(host, graph.titleFont, Nearest_Graphics(graph.titleSize * ff), 0);
  SetFont_Graphics(axis, graph.axisFont, Nearest_Graphics(graph.axisSize * ff), 0);
  const double th = TextHeight_Graphics(axis);
  GraphAxis& xa = graph.xAxis;
  GraphAxis& ya = graph.yAxis;
  xa.start = x0;
  xa.end = x1;
  ya.start = y0;
  ya.end = y1;
  // Cross layout puts the axes at the given crossing; box layout puts them on the lower and left
  // data edges, ticking inward (x up, y right).
  if (graph.layout == 1) {
    xa.position = xAxisY;
    ya.position = yAxisX;
  } else {
    xa.position = y0;
    xa.tickSide = 0;
    ya.position = x0;
    ya.tickSide = 1;
  }
  // x ticks are 0.3 text heights long in y units, y ticks 1% of the x range in x units.
  xa.tickLength = 0.3 * th;
  ya.tickLength = 0.01 * (x1 - x0);
  // The x title is centred in the wider part beside the y axis, 2.88 text heights below the x
  // axis.
  xa.title.x = IdealStart(TextWidth_Graphics(axis, xa.title.text), x0, ya.position, x1);
  xa.title.y = xa.position - 2.88 * th;
  // The y title stands one character per line: IdealStart centres its n lines in the wider part
  // beside the x axis, and (n - 1) lines are added because AxisTitle starts with the top
  // character.
  const int32_t n = Length_Strings(ya.title.text);
  ya.title.y = IdealStart(n * th, y0, xa.position, y1) + (n - 1) * th;
  // Its x clears three tick lengths, the width of the top value's label and one more character
  // left of the y axis.
  const std::string top = Label(ya, y1);
  ya.title.x = ya.position - (3 * ya.tickLength + TextWidth_Graphics(axis, StrRef(std::string_view(top))) +
                              TextWidth_Graphics(axis, "H"));
  // title1 is centred on host x 0.5, 1.1 text heights below host y 1.
  graph.title1.x = 0.5 - 0.5 * TextWidth_Graphics(host, graph.title1.text);
  graph.title1.y = 1 - 1.1 * TextHeight_Graphics(host);
}

// Grids go first so the axes lie over them, then the non-empty graph titles on the host, then both
// axes in full; in box layout copies of the axes at the top and right edge get their line and
// inward ticks only.
void DrawGraph_Graph(GraphRecord& graph) {
  GraphicsWindow axis = graph.axisArea;
  if (!graph.host || !axis) return;
  if (graph.xAxis.gridOn) Grid(axis, graph.xAxis, graph.yAxis);
  if (graph.yAxis.gridOn) Grid(axis, graph.yAxis, graph.xAxis);
  for (const GraphText* t : {&graph.title1, &graph.title2}) {
    if (t->text[0] == '\0') continue;
    SetRGBForeColor_Graphics(graph.host, t->color);
    Text_Graphics(graph.host, t->x, t->y, t->text);
  }
  DrawOneAxis(axis, graph.xAxis);
  DrawOneAxis(axis, graph.yAxis);
  if (graph.layout == 0) {
    GraphAxis top = graph.xAxis;
    top.position = graph.yAxis.end;
    AxisLineAndTicks(axis, top, 1);
    GraphAxis right = graph.yAxis;
    right.position = graph.xAxis.end;
    AxisLineAndTicks(axis, right, 0);
  }
}

// Formats the transformed value by labelFormat: 0 truncated, 1 rounded, 2 fixed with digits, 3
// scientific, 6 as time, 5 left empty, and 4 or any other code in engineering form.
void LabelText_Graph(const GraphAxis& axis, double value, StrVar text) {
  const double v = Transformed(axis.transform, value);
  char number[128] = {};
  bool engineering = false;
  switch (axis.labelFormat) {
    case 0: Integer_Decode(Nearest_Graphics(std::trunc(v)), number, 78); break;
    case 1: Integer_Decode(Nearest_Graphics(v), number, 78); break;
    case 2: Fixed_Decode(v, number, 78, axis.digits); break;
    case 3: Scientific_Decode(v, number, axis.digits); break;
    case 6: ToTime_RealTime(v, number, axis.digits > 0); break;
    case 5: break;
    default: {
      engineering = true;
      // Without a transform, values under 1e-4 of the axis range show as 0: on -1..1 a residue of
      // 2e-17 at the middle tick prints as zero.
      const double shown = axis.transform == 0 && std::abs(v) < 1e-4 * std::abs(axis.start - axis.end) ? 0.0 : v;
      Engineering_Decode(shown, number, axis.digits);
      JoinUnit_Graph(number, axis.unit, false);
      break;
    }
  }
  std::string s = number;
  // Leading blanks of the number field go on both axes, so that a horizontal
  // label centred on its tick shows its digits there.
  if (!engineering) TrimLeadingBlanks(s);
  if (axis.vertical) TrimLeadingBlanks(s);
  TrimTrailingBlanks(s);
  // Formats other than engineering append the unit directly after the trimmed number.
  if (!engineering) s += axis.unit;
  // Horizontal labels get one blank on each side.
  if (!axis.vertical) s = " " + s + " ";
  Put(text, s);
}

// With an empty number the unit stands alone; a unit not starting with a blank replaces one
// trailing blank of the number; a unit starting with a blank after a number ending in a letter
// moves that letter behind the blank, so "1.5k" and " V" give "1.5 kV"; otherwise the number's
// trailing blank gives way to the unit's.
void JoinUnit_Graph(StrVar number, StrRef unit, bool trim) {
  std::string n = Str(number);
  const std::string u = Str(unit);
  if (n.empty()) {
    n = u;
  } else if (u.empty() || u[0] != ' ') {
    if (n.back() == ' ') n.pop_back();
    n += u;
  } else if (n.back() != ' ') {
    const char letter = n.back();
    n.pop_back();
    n += ' ';
    n += letter;
    n += u.substr(1);
  } else {
    n.pop_back();
    n += u;
  }
  if (trim) {
    TrimLeadingBlanks(n);
    TrimTrailingBlanks(n);
  }
  Put(number, n);
}

// Labels each tick, none for format 5 or no ticks. Horizontal labels are centred on their value,
// 1.55 text heights below or 0.55 above the axis; vertical ones are centred on their value in
// height, starting 1.5 tick lengths right of the axis or ending 0.5 left of it.
void DrawTicLabels_Graph(GraphicsWindow area, const GraphAxis& axis) {
  if (!area || axis.labelFormat == 5 || axis.tickCount < 1) return;
  SetRGBForeColor_Graphics(area, axis.labelColor);
  const double th = TextHeight_Graphics(area);
  for (int32_t i = 0; i < axis.tickCount; ++i) {
    const double value =
        axis.tickCount > 1 ? axis.start + i * (axis.end - axis.start) / (axis.tickCount - 1) : axis.start;
    const std::string label = Label(axis, value);
    const StrRef ref{std::string_view(label)};
    const double w = TextWidth_Graphics(area, ref);
    if (!axis.vertical) {
      const double y = axis.labelSide == 1 ? axis.position - 1.55 * th : axis.position + 0.55 * th;
      Text_Graphics(area, value - w / 2, y, ref);
    } else {
      const double x = axis.labelSide == 1 ? axis.position + 1.5 * axis.tickLength
                                           : axis.position - 0.5 * axis.tickLength - w;
      Text_Graphics(area, x, value - 0.5 * th, ref);
    }
  }
}

// Draws one extra axis from a copy of the graph's x or y axis with the given range, position,
// format and title; the record itself is left unchanged.
void DrawAxis_Graph(GraphRecord& graph, bool vertical, double start, double end, double position,
                    uint8_t labelFormat, int16_t digits, uint8_t labelSide, StrRef title) {
  if (!graph.axisArea) return;
  GraphAxis axis = vertical ? graph.yAxis : graph.xAxis;
  axis.start = start;
  axis.end = end;
  axis.position = position;
  axis.labelFormat = labelFormat;
  axis.digits = digits;
  axis.labelSide = labelSide;
  Put(axis.title.text, Str(title));
  DrawOneAxis(graph.axisArea, axis);
}

// Removes the two areas Create_Graph made and clears their pointers; the host stays.
void Delete_Graph(GraphRecord& graph) {
  RemoveWindow_Graphics(graph.axisArea);
  RemoveWindow_Graphics(graph.plotArea);
  graph.axisArea = graph.plotArea = nullptr;
}

void DrawXScaleBar_Graph(GraphicsWindow area, int32_t kind, double fx, double fy, double fraction, StrRef unit,
                         int16_t digits) {
  if (!area) return;
  double x0, y0, x1, y1;
  GetScaling_Graphics(area, x0, y0, x1, y1);
  const double Lb = NiceValue_Graph(fraction * (x1 - x0), 0);
  const double px = XValue_GraphicsUt(area, fx), py = YValue_GraphicsUt(area, fy);
  const std::string label = BarLabel(Lb, unit, digits);
  double u = 0.006 * (x1 - x0), t = 0.3 * TextHeight_Graphics(area);
  switch (kind) {
    // Kind 0 runs right from the point with its label centred on the bar at py - t, t being 0.3
    // text heights; kind 1 runs left with the label at py + t.
    case 0:
      Line_Graphics(area, px, py, px + Lb, py);
      DrawTextAt(area, px + Lb / 2, py - t, label, 1);
      break;
    case 1:
      Line_Graphics(area, px, py, px - Lb, py);
      DrawTextAt(area, px - Lb / 2, py + t, label, 7);
      break;
    case 2:
    // Kinds 2 and 4 start a gap u (0.6% of the range, scaled by 1.6) right of the point; 4 adds
    // end caps reaching the unscaled t on either side of the line.
    case 4: {
      u *= 1.6;
      t *= 1.6;
      Line_Graphics(area, px + u, py, px + u + Lb, py);
      if (kind == 4) {
        const double half = t / 1.6;
        Line_Graphics(area, px + u, py - half, px + u, py + half);
        Line_Graphics(area, px + u + Lb, py - half, px + u + Lb, py + half);
      }
      DrawTextAt(area, px + u + Lb / 2, py - t, label, 1);
      break;
    }
    case 3:
    // Kinds 3 and 5 mirror 2 and 4 to the left with the label at py + t; any other kind draws
    // nothing.
    case 5: {
      u *= 1.6;
      t *= 1.6;
      Line_Graphics(area, px - u, py, px - u - Lb, py);
      if (kind == 5) {
        const double half = t / 1.6;
        Line_Graphics(area, px - u, py - half, px - u, py + half);
        Line_Graphics(area, px - u - Lb, py - half, px - u - Lb, py + half);
      }
      DrawTextAt(area, px - u - Lb / 2, py + t, label, 7);
      break;
    }
    default:
      break;
  }
}

// Vertical counterpart: the bar's nice length comes from the y range, the label stands u to the
// side, and the caps' half width is the unscaled u.
void DrawYScaleBar_Graph(GraphicsWindow area, int32_t kind, double fx, double fy, double fraction, StrRef unit,
                         int16_t digits) {
  if (!area) return;
  double x0, y0, x1, y1;
  GetScaling_Graphics(area, x0, y0, x1, y1);
  const double Lb = NiceValue_Graph(fraction * (y1 - y0), 0);
  const double px = XValue_GraphicsUt(area, fx), py = YValue_GraphicsUt(area, fy);
  const std::string label = BarLabel(Lb, unit, digits);
  double u = 0.006 * (x1 - x0);
  const double t = 0.3 * TextHeight_Graphics(area);
  switch (kind) {
    case 0:
      Line_Graphics(area, px, py, px, py + Lb);
      DrawTextAt(area, px - u, py + Lb / 2, label, 5);
      break;
    case 1:
      Line_Graphics(area, px, py, px, py - Lb);
      DrawTextAt(area, px + u, py - Lb / 2, label, 3);
      break;
    case 2:
    case 4: {
      u *= 1.6;
      const double g = 1.6 * t;
      Line_Graphics(area, px, py + g, px, py + g + Lb);
      if (kind == 4) {
        const double half = u / 1.6;
        Line_Graphics(area, px - half, py + g, px + half, py + g);
        Line_Graphics(area, px - half, py + g + Lb, px + half, py + g + Lb);
      }
      DrawTextAt(area, px - u, py + g + Lb / 2, label, 5);
      break;
    }
    case 3:
    case 5: {
      u *= 1.6;
      const double g = 1.6 * t;
      Line_Graphics(area, px, py - g, px, py - g - Lb);
      if (kind == 5) {
        const double half = u / 1.6;
        Line_Graphics(area, px - half, py - g, px + half, py - g);
        Line_Graphics(area, px - half, py - g - Lb, px + half, py - g - Lb);
      }
      DrawTextAt(area, px + u, py - g - Lb / 2, label, 3);
      break;
    }
    default:
      break;
  }
}

// Both bars start from the same point and use the same kind.
void DrawScaleBar_Graph(GraphicsWindow area, int32_t kind, double fx, double fy, double xFraction, double yFraction,
                        StrRef xUnit, StrRef yUnit, int16_t xDigits, int16_t yDigits) {
  DrawXScaleBar_Graph(area, kind, fx, fy, xFraction, xUnit, xDigits);
  DrawYScaleBar_Graph(area, kind, fx, fy, yFraction, yUnit, yDigits);
}
