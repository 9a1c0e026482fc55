/*
 * Keeps a small X/Y map of the probe's position, drawn with X negated so that +X runs to the left.
 * Every drawing goes through DrawMarker_SECMPosition: it chooses a full redraw of the map (NewMap:
 * grid, axes, template points) or a line or marker for the new point, and it keeps the trail and
 * the last axis range. Update, Wipe, SetRange and Show redraw the point the trail ends on, or the
 * probe's position when the trail is empty. DrawPosition_SECMPosition is the periodic path and
 * redraws only when the range or the position changed.
 */
#include "echem/SECMPositionWindow.h"

#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/DisplayLabels.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "echem/SECMWindowProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/GraphPoly.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"

#include <algorithm>
#include <cmath>

namespace {

// Item numbers start at 1. kUnplaced is put at kAway, outside the window.
enum : int32_t {
  kUnplaced = 1,
  kLabellingTitle,
  kLabelling,
  kOverlay,
  kWipe,
  kPosWindow,
  kRangeTitle,
  kPosRange,
  kRangeUnit,
  kItems = kRangeUnit
};

constexpr int32_t kWidth = 280;
constexpr int32_t kHeight = 300;
constexpr int32_t kAway = -600;

DialogRecord D;
// Sized kItems + 1 so that the highest item number, kItems, fits.
DialogItemPtr items[kItems + 1];

// The range of the last drawing (metres, as the stage counts them), the
// last point drawn and the trail (both plotted: X negated).
double axisXmin_ = -1.0, axisXmax_ = 1.0, axisYmin_ = -1.0, axisYmax_ = 1.0;
double lastX_ = 0.0, lastY_ = 0.0;
double trailX_[kTrailPoints_SECMPosition + 1];
double trailY_[kTrailPoints_SECMPosition + 1];
// -1 means the trail is empty. Append keeps it at most kTrailPoints_SECMPosition - 1, so the trail
// never holds more than 999 points.
int32_t last_ = -1;  // index of the newest trail point
// Marker style 0 with Overlay, 3 without; NewMap sets it.
int32_t marker_ = 0;

SecmSettingsRecord& S() { return SECMSettings_SECMGlobal; }

GraphicsWindow Map() { return D.Open ? D.Items[kPosWindow]->DrawWindow : nullptr; }

void Put(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w,
         int32_t h) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), kind != ItemKind::Text, StrRef::FromC(text), x,
                            bottom, w, h);
}

void Fill() {
  using K = ItemKind;
  Put(kUnplaced, K::Text, "Unplaced", "", kAway, 20, 10, 13);
  Put(kWipe, K::Button, "Wipe", "Wipe", 3, 16, 40, 13);
  Put(kOverlay, K::CheckBox, "Overlay", "Overlay", 47, 16, 56, 13);
  Put(kLabellingTitle, K::Text, "LabellingTitle", "Labeling", 108, 16, 76, 13);
  Put(kLabelling, K::List, "Labelling", "", 190, 16, 80, 13);
  Put(kRangeTitle, K::Text, "RangeTitle", "Display Range", 108, 36, 76, 13);
  Put(kPosRange, K::Drag, "PosRange", "", 190, 36, 60, 13);
  Put(kRangeUnit, K::Text, "RangeUnit", "um", 252, 36, 20, 13);
  Put(kPosWindow, K::GWindow, "PosWindow", "", 0, 300, 280, 260);
  D.Items[kPosRange]->Justify = 1;
  SetColors_DialogUt(&D, nullptr);
}

void Lists() {
  CreateMenuList_ModDialogUt(D, kLabelling, "");
  for (const char* text : {"Labels Only", "Grid + Labels", "Grid + Values", "No Labels"})
    AddListItem_ModDialogUt(D, kLabelling, StrRef::FromC(text));
}

// Dotted grid lines (labelling 1 and 2) and their values in metres
// (labelling 0 and 2) over the plotted range.
void Grid(GraphicsWindow map, double x0, double y0, double x1, double y1) {
  const uint8_t labelling = S().posLabelling;
  // Labelling 3 ("No Labels") draws neither lines nor values.
  if (labelling > 2) return;
  const RGBColor grey{0x8000, 0x8000, 0x8000};
  for (const bool isX : {true, false}) {
    const double low = isX ? x0 : y0;
    const double span = isX ? x1 - x0 : y1 - y0;
    // Skips an axis whose span is zero, negative or NaN.
    if (!(span > 0.0)) continue;
    double step = 0.0;
    double first = 0.0;
    int32_t lines = 0;
    GridLines_Display(low, span, 6, step, first, lines);
    for (int32_t i = 0; i < lines; ++i) {
      const double at = first + i * step;
      // GridLines_Display may return lines outside the span; those are skipped.
      if (at < low || at > low + span) continue;
      if (labelling != 0) {
        SetRGBForeColor_Graphics(map, grey);
        SetLineType_Graphics(map, 2);
        if (isX) {
          Line_Graphics(map, at, y0, at, y1);
        } else {
          Line_Graphics(map, x0, at, x1, at);
        }
        SetLineType_Graphics(map, 0);
      }
      if (labelling != 1) {
        char text[40] = "";
        GridLabel_Display(at, step, isX, "m", text);
        SetRGBForeColor_Graphics(map, Black_Graphics);
        Text_Graphics(map, isX ? at : x0, isX ? y0 : at, StrRef::FromC(text));
      }
    }
  }
}

void Clear(GraphicsWindow map) {
  ClearWindow_Graphics(map);
  // The plotted X range is mirrored: it runs from -axisXmax_ to -axisXmin_.
  Grid(map, -axisXmax_, axisYmin_, -axisXmin_, axisYmax_);
  SetRGBForeColor_Graphics(map, Red_Graphics);
  Line_Graphics(map, 0.0, axisYmin_, 0.0, axisYmax_);
  Line_Graphics(map, -axisXmax_, 0.0, -axisXmin_, 0.0);
}

void TemplatePoints(GraphicsWindow map) {
  const int32_t points = Inputs_SECMScan.totalSamples;
  // Template points show only in template mode with no scan running and at least one sample; at
  // most 10000 are drawn.
  if (ScanParam_SECMScan.mode != ScanMode_SECMScan::Template || ScanFlag_SECMScan != 0 || points < 1) return;
  SetRGBForeColor_Graphics(map, Green_Graphics);
  SetMarker_Graphics(map, 3);
  // Motor positions are in µm. The factor 1e-6 turns them into metres, the map's unit, and the
  // template points are drawn around that XX/YY position.
  const double x0 = motor_xxpos_SECMGlobal * 1e-6;
  const double y0 = motor_yypos_SECMGlobal * 1e-6;
  for (int32_t i = 0; i < std::min(points, 10000); ++i)
    Marker_Graphics(map, -(x0 + HPGLPosition_SECMGlobal[i].x), y0 + HPGLPosition_SECMGlobal[i].y);
  SetRGBForeColor_Graphics(map, Blue_Graphics);
}

// The whole map in the plotted range of [xmin, xmax] × [ymin, ymax].
void NewMap(GraphicsWindow map, double xmin, double xmax, double ymin, double ymax) {
  axisXmin_ = xmin;
  axisXmax_ = xmax;
  axisYmin_ = ymin;
  axisYmax_ = ymax;
  // Mirrored scaling: plotted X = -stage X, so the scale's left edge is -xmax.
  SetScaling_Graphics(map, -xmax, ymin, -xmin, ymax);
  Clear(map);
  TemplatePoints(map);
  SetRGBForeColor_Graphics(map, Blue_Graphics);
  marker_ = S().posOverlay ? 0 : 3;
  SetMarker_Graphics(map, marker_);
}

void Append(double x, double y) {
  // A point equal to the newest one is not stored again, so a probe that stands still does not
  // fill the trail.
  if (last_ >= 0 && trailX_[last_] == x && trailY_[last_] == y) return;
  // When full, the trail shifts left by one, dropping the oldest point. For example, last_ = 998
  // gives 999 >= 999: after the shift last_ = 997, and the increment below stores the new point at
  // 998.
  if (last_ + 1 >= kTrailPoints_SECMPosition) {
    std::copy(trailX_ + 1, trailX_ + kTrailPoints_SECMPosition, trailX_);
    std::copy(trailY_ + 1, trailY_ + kTrailPoints_SECMPosition, trailY_);
    last_ = kTrailPoints_SECMPosition - 2;
  }
  ++last_;
  trailX_[last_] = x;
  trailY_[last_] = y;
}

// Where the probe stands now (metres, as the stage counts).
void ProbeNow(double& x, double& y) {
  x = (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal) * 1e-6;
  y = (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal) * 1e-6;
}

// The point Update, Wipe and Set range draw again.
void PresentPoint(double& x, double& y) {
  // Trail points are stored negated; negating them again gives stage coordinates for
  // DrawMarker_SECMPosition.
  if (last_ >= 0) {
    x = -trailX_[last_];
    y = trailY_[last_];
  } else {
    ProbeNow(x, y);
  }
}

void DrawAt(double x, double y, bool newScale, bool wipe, bool polyline) {
  // Range_SECMPosition may shrink the range, and the value it returns is written back into the
  // settings, so the drag field shows the shrunk range.
  double range = S().posRange;
  const PositionRange_SECMPosition r =
      Range_SECMPosition(HW_SECMGlobal, xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, range);
  S().posRange = range;
  DrawMarker_SECMPosition(x, y, r.xmin, r.xmax, r.ymin, r.ymax, newScale, wipe, polyline);
}

void Update() {
  double x = 0.0;
  double y = 0.0;
  PresentPoint(x, y);
  // Redraws in the present range: a new scale, no wipe, and the trail as a polyline when Overlay
  // is on.
  DrawMarker_SECMPosition(x, y, axisXmin_, axisXmax_, axisYmin_, axisYmax_, true, false, true);
}

void Wipe() {
  double x = 0.0;
  double y = 0.0;
  PresentPoint(x, y);
  // The wipe empties the trail after the map is redrawn, so only the present point remains.
  DrawMarker_SECMPosition(x, y, axisXmin_, axisXmax_, axisYmin_, axisYmax_, true, true, false);
}

void SetRange() {
  double x = 0.0;
  double y = 0.0;
  PresentPoint(x, y);
  // Unlike Update, this recomputes the range from the hardware and the new posRange.
  DrawAt(x, y, true, false, true);
}

// The toolkit's drawing of the window erases the map: it comes back whole.
void DrawMapItem(int32_t) { DrawStructure_SECMPosition(); }

bool HideWindow(int32_t) {
  Hide_SECMWindowProcs(D);
  // TRUE: the window is hidden, not closed, so its record and trail stay.
  return true;
}

bool Broadcast(int32_t message) {
  Broadcast_SECMWindowProcs(D, message);
  return true;
}

void Bind() {
  FillProcField_ModDialogUt(D, kWipe, nullptr, Wipe, nullptr);
  // Changes to Overlay or Labelling only redraw. A new Display Range goes through SetRange, which
  // recomputes the map's range.
  FillProcField_ModDialogUt(D, kOverlay, &S().posOverlay, Update, nullptr);
  FillProcField_ModDialogUt(D, kLabelling, &S().posLabelling, Update, nullptr);
  FillProcField_ModDialogUt(D, kPosRange, &S().posRange, SetRange, nullptr);
  FillDragField_ModDialogUt(D, kPosRange, "", 0, ItemValueType::Double, 9, 0, 1e-5, 1e-5, 100.0, 1e6, true, 0);
  // The map's drawing window is created only once; later binds reuse it.
  if (D.Items[kPosWindow]->DrawWindow == nullptr) CreateItemWindow_ModDialogUt(D, kPosWindow);
  D.Items[kPosWindow]->DrawProc = DrawMapItem;
}

}  // namespace

PositionRange_SECMPosition Range_SECMPosition(const SecmHardwareRecord& hw, double xOffset, double yOffset,
                                              double& range) {
  const double dx = hw.direction[0];
  const double dy = hw.direction[1];
  const double r = range;
  // a and b are the X travel ends in metres, relative to the origin offset (µm) and signed by the
  // direction; c and d are the same for Y. For example, dx = 1, xOffset = 100, travel 25000 give a
  // = -1e-4 and b = 0.0249. With r = 0.03: xmin = max(-0.03, -1e-4) = -1e-4 and xmax = min(0.03,
  // 0.0249) = 0.0249.
  const double a = dx * -xOffset * 1e-6;
  const double b = dx * (hw.travel[0] - xOffset) * 1e-6;
  const double c = dy * (hw.travel[1] - yOffset) * 1e-6;
  const double d = dy * -yOffset * 1e-6;
  const PositionRange_SECMPosition p{std::max(-dx * r, a), std::min(dx * r, b), std::max(dy * r, c),
                                     std::min(-dy * r, d)};
  // Only the X ends shrink the range. In the example, r = 0.03 exceeds both |a| and |b|, so range
  // becomes 0.0249.
  if (r > std::fabs(a) && r > std::fabs(b)) range = std::max(std::fabs(a), std::fabs(b));
  return p;
}

void InitModule_SECMPosition() {
  ClearRecord_ModDialogUt(D);
  axisXmin_ = -1.0;
  axisXmax_ = 1.0;
  axisYmin_ = -1.0;
  axisYmax_ = 1.0;
  lastX_ = lastY_ = 0.0;
  last_ = -1;
  marker_ = 0;
}

bool InitDialog_SECMPosition() {
  if (D.Open) return true;
  // A stored left above 0 selects both stored coordinates; otherwise the window opens at 6, 277.
  const int32_t left = S().positionLeft > 0 ? S().positionLeft : 6;
  const int32_t top = S().positionLeft > 0 ? S().positionTop : 277;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Murovelde: Positions", "SECMPositions",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, left,
                                    top + kHeight, kWidth, kHeight, 0)) {
    OK_Alert("Cannot setup PositionssDialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, Lists, false, true, true, true, false, "SECMPositions")) {
    OK_Alert("Cannot initialize PositionDialog");
    return false;
  }
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate_SECMWindowProcs, nullptr, nullptr, nullptr, nullptr, nullptr,
                     HideWindow, Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "SECMPositions");
  CheckAllValues_ModDialogUt(D);
  ShowAsStored_SECMWindowProcs(D, S().positionShow);
  return true;
}

DialogPtr Dialog_SECMPosition() { return &D; }

void Show_SECMPosition() {
  // Builds the window when needed and then draws with a new scale, so the map shows at once.
  if (!InitDialog_SECMPosition()) return;
  Reveal_SECMWindowProcs(D);
  double x = 0.0;
  double y = 0.0;
  PresentPoint(x, y);
  DrawAt(x, y, true, false, true);
}

void Shutdown_SECMPosition() {
  if (D.Open) Shutdown_ModDialog(D);
}

void DrawMarker_SECMPosition(double x, double y, double xmin, double xmax, double ymin, double ymax, bool newScale,
                             bool wipe, bool polyline) {
  GraphicsWindow map = Map();
  if (map == nullptr) return;
  const bool overlay = S().posOverlay;
  // Without Overlay there is no trail line: each point is drawn alone.
  if (!overlay) polyline = false;
  const double px = -x;
  const double py = y;
  enum class Draw : uint8_t { Nothing, Map, Line } draw = Draw::Nothing;
  // Only a new scale or a change of xmax or ymax forces a full redraw. A moved point draws a line
  // from the last point with Overlay; without Overlay it redraws the whole map, so only the newest
  // marker remains.
  if (newScale || xmax != axisXmax_ || ymax != axisYmax_) {
    draw = Draw::Map;
  } else if (px != lastX_ || py != lastY_) {
    draw = overlay ? Draw::Line : Draw::Map;
  }
  if (draw == Draw::Map) NewMap(map, xmin, xmax, ymin, ymax);
  // The wipe comes after NewMap and applies even when nothing is drawn: the trail empties either
  // way.
  if (wipe) {
    last_ = -1;
    polyline = false;
  }
  if (draw == Draw::Nothing) return;
  Append(px, py);
  // With two or more trail points, the polyline redraws the whole trail instead of a single
  // segment.
  if (polyline && last_ >= 1) {
    PolyvectorLongReal_GraphPoly(map, trailX_, trailY_, last_ + 1, true);
  } else if (draw == Draw::Line) {
    Line_Graphics(map, lastX_, lastY_, px, py);
  } else {
    Marker_Graphics(map, px, py);
  }
  ForceUpdate_Graphics(map);
  D.Changed = true;
  // The range and point are stored only after a drawing. A call that drew nothing leaves them as
  // they were, so the next call compares against the last point drawn.
  axisXmin_ = xmin;
  axisXmax_ = xmax;
  axisYmin_ = ymin;
  axisYmax_ = ymax;
  lastX_ = px;
  lastY_ = py;
}

void DrawPosition_SECMPosition() {
  if (!D.Open) return;
  double x = 0.0;
  double y = 0.0;
  ProbeNow(x, y);
  // No new scale here: the map changes only when the probe moved or the range's upper ends
  // changed.
  DrawAt(x, y, false, false, false);
}

void AxisRange_SECMPosition(double& xmin, double& xmax, double& ymin, double& ymax) {
  xmin = axisXmin_;
  xmax = axisXmax_;
  ymin = axisYmin_;
  ymax = axisYmax_;
}

void DrawStructure_SECMPosition() {
  GraphicsWindow map = Map();
  if (map == nullptr) return;
  NewMap(map, axisXmin_, axisXmax_, axisYmin_, axisYmax_);
  // lastX_ and lastY_ are already in plotted coordinates, so the marker needs no negation.
  if (S().posOverlay && last_ >= 1) {
    PolyvectorLongReal_GraphPoly(map, trailX_, trailY_, last_ + 1, true);
  } else if (last_ >= 0) {
    Marker_Graphics(map, lastX_, lastY_);
  }
  ForceUpdate_Graphics(map);
  // Drawn into the window's content only: the screen shows it once the
  // window is told changed, not just where other windows' redraws happen to
  // pass over it.
  D.Changed = true;
}

int32_t TrailCount_SECMPosition() { return last_ + 1; }

void TrailPoint_SECMPosition(int32_t index, double& x, double& y) {
  // An index outside 0..last_ gives (0, 0).
  x = index >= 0 && index <= last_ ? trailX_[index] : 0.0;
  y = index >= 0 && index <= last_ ? trailY_[index] : 0.0;
}
