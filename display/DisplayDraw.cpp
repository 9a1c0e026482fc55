/*
 * Draws sweeps and traces into the oscilloscope window, working from the display slots in
 * State_Display and the settings in Settings_Setup. DoSweep_Display first runs
 * LoadTracesAndDrawGrids_Display, which loads each trace and passes it through SetupGrid_76 (erase
 * decision, bounds, Y window, labels). It then draws the visible traces through DrawTrace_Display
 * and DrawTraceData_74, either as polylines or as a colour map. The LastDrawn nodes and the
 * LastTraceValid, LastSweepValid and Erased flags carry over from one call to the next.
 * DrawingConditions reads them to decide erasing and regridding, and the Last*_Display functions
 * use them to replay the last picture.
 */
#include "display/DisplayDraw.h"

#include "base/Decode.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayLabels.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "shell/FastGraph.h"
#include "shell/GraphPoly.h"
#include "shell/GraphicsOutput.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>

namespace {

PulsedTrace* T(TreeNode n) { return static_cast<PulsedTrace*>(n); }
DisplayState& S() { return State_Display; }
const SettingsRecord& Set() { return Settings_Setup; }

// Bit 1 of Graph3D selects the colour map. Bit 0 selects the staircase, which also needs all
// traces or all sweeps overlaid.
bool ColourMode() { return (Set().Graph3D & 2u) != 0; }
bool Staircase() { return (Set().Graph3D & 1u) != 0 && (Set().OverlayAll || Set().OverlaySweeps); }

struct Conditions {
  bool lastValid, keepGrid, newSeries, newSweep, overlay;
};

// While no last trace is valid, the series and the sweep both count as new, so the first drawing
// after an invalidation always erases and regrids.
Conditions DrawingConditions(TreeNode series, TreeNode sweep) {
  Conditions c{};
  c.lastValid = S().LastTraceValid;
  c.keepGrid = c.lastValid && !ColourMode();
  c.newSeries = series != S().LastDrawnSeries || !c.lastValid;
  c.newSweep = sweep != S().LastDrawnSweep || !c.lastValid;
  c.overlay = S().TestZuzevState >= 1 ? Set().TestOverlay
                                      : (Set().OverlayAll || Set().OverlaySweeps || Set().OverlayTraces);
  return c;
}

int32_t SweepsOf(TreeNode series) { return series != nullptr ? Entries_Tree(series) : 0; }

// The last sweep's own sweepCount gives the number of staircase steps, or 0 for a null or empty
// series.
int32_t LastSweepCount(TreeNode series) {
  const int32_t n = SweepsOf(series);
  return n > 0 ? static_cast<PulsedSweep*>(Get_Tree(series, n))->sweepCount : 0;
}

// The trace buffers shown with the sweeps: each takes a row of the colour
// map above the series' sweeps.
int32_t VisibleTBuffers() {
  int32_t n = 0;
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) n += Hooks_DisplayNow().tBufferVisible(c) ? 1 : 0;
  return n;
}

// The staircase place of a trace: its sweep's place, trace buffers after the
// series' sweeps.
int32_t StairPosition(TreeNode series, TreeNode sweep, TreeNode trace) {
  // A sweep trace sits at sweepCount - 1, so sweep 1 sits at place 0. Example: 5 sweeps and
  // buffers 33 and 35 with DrawKind bit 0 set give buffer 35 the place 4 + 1 + 1 = 6.
  const int32_t c = T(trace)->displaySlot;
  if (c < kFirstTBuffer_Display) return sweep != nullptr ? static_cast<PulsedSweep*>(sweep)->sweepCount - 1 : 0;
  int32_t p = SweepsOf(series) - 1;
  for (int32_t k = kFirstTBuffer_Display; k <= c; ++k) p += (Set().DrawKind[k] & 1u) != 0 ? 1 : 0;
  return p;
}

// When xStart applies, the X scaling is moved by xStart only while the labels are drawn, so the
// axis reads in the trace's own times. XCoordCorrection keeps that shift for other readers.
void SetScaleAndDrawLabels_75(TreeNode sweep, TreeNode trace, int32_t c, bool full, GraphicsWindow window) {
  const bool bands = Set().MultiChannels > 1;
  const RGBColor grid = Colour_Display(Set().GridRGB);
  auto labelColour = [&](int32_t i) {
    if (bands) return grid;
    return Colour_Display(Set().GridMode == 2 ? Set().DimmedTraceRGB[i] : Set().TraceRGB[i]);
  };
  const PulsedTrace& t = *T(trace);
  const bool corrected = t.traceFlag && (!Set().FixedXWidth || OverFrequency_Display(t));
  S().XCoordCorrection = corrected ? t.xStart : 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  if (corrected) SetScaling_Graphics(window, x0 + t.xStart, y0, x1 + t.xStart, y1);
  DrawLabels_Display(sweep, window, StrRef(t.xUnit, sizeof t.xUnit - 1), StrRef(t.yUnit, sizeof t.yUnit - 1), c,
                     full, Set().GridMode, labelColour(1), labelColour(c), grid, Set().ZeroLine, bands);
  if (corrected) SetScaling_Graphics(window, x0, y0, x1, y1);
}

// Returns TRUE when the slot's labels were not yet drawn, and callers then redraw the trace
// buffers. LastTraceValid is cleared here and is set again only by DrawTrace_Display.
bool SetupGrid_76(TreeNode series, TreeNode sweep, TreeNode trace, GraphicsWindow window, const Conditions& k,
                  bool eraseFirst, bool labels, bool overlay) {
  S().LastTraceValid = false;
  S().Shift3DX = S().Shift3DY = 0;
  const int32_t c = T(trace)->displaySlot;
  if (c < 0 || c >= kSlots_Display) return false;
  DisplayBufferSlot& slot = S().DisplayBuffers[c];
  if (!S().Erased) {
    bool erase = true;
    // Without a valid last trace the picture is always erased. With one, e.g. OverlaySweeps on:
    // erase only on a new series. With no overlay: erase on every new sweep.
    if (k.lastValid) {
      if (S().TestZuzevState >= 1)
        erase = Set().TestOverlay ? false : k.newSeries;
      else if (Set().OverlayAll)
        erase = false;
      else if (Set().OverlaySweeps)
        erase = k.newSeries;
      else if (!Set().OverlayTraces && State_StimBase.handle.targetLevel > 3)
        erase = true;
      else
        erase = k.newSweep;
    }
    if (labels && erase) Erase_Display(false, true);
  }
  // The old extents are kept so that a change of bounds or Y window forces the labels to be
  // redrawn.
  const double width = slot.XEnd - slot.XStart;
  const double height = slot.YMax - slot.YMin;
  TraceBounds_Display(series, *T(trace), slot.XStart, slot.XEnd);
  if (Staircase()) {
    const int32_t n = LastSweepCount(series);
    // With 11 sweeps and GraphdX 0.05, Shift3DX is 0.5, and the X range below is widened by 50% to
    // make room for the steps.
    S().Shift3DX = Set().GraphdX * (n - 1);
    S().Shift3DY = Set().GraphdY * (n - 1);
  }
  SetYScaling_Display(series, trace, k.newSeries, false);
  if (S().Shift3DX > 0) slot.XEnd += S().Shift3DX * (slot.XEnd - slot.XStart);
  SetScaling_Graphics(window, slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
  if (S().Printing || S().DrawingToClipboard || width != slot.XEnd - slot.XStart ||
      height != slot.YMax - slot.YMin) {
    slot.LabelsDrawn = false;
  } else if ((T(trace)->dataKind & Leak_DataKind) != 0) {
    slot.LabelsDrawn = !S().Erased;
  }
  const bool result = !slot.LabelsDrawn;
  // In the filled colour map (Graph3D bit 0 clear) the labels are never drawn here, so LabelsDrawn
  // stays FALSE and every call returns TRUE.
  if (!slot.LabelsDrawn && (!ColourMode() || (Set().Graph3D & 1u) != 0)) {
    if (labels) SetScaleAndDrawLabels_75(sweep, trace, c, S().Erased || k.newSeries || eraseFirst, window);
    slot.LabelsDrawn = true;
  }
  // The slot's stored polyline, i.e. the previous drawing, is repainted in the dimmed colour so
  // that it stays behind the new trace.
  if (labels && overlay && !S().Erased && Set().GrayBackTrace && k.keepGrid && !S().Printing &&
      !S().DrawingToClipboard) {
    SetRGBForeColor_Graphics(window, Colour_Display(Set().DimmedTraceRGB[c]));
    Draw_GraphPoly(window, c);
  }
  // Clearing Erased lets later traces of the same picture follow the overlay rules again.
  S().Erased = false;
  return result;
}

// In filled mode each sample is one rectangle in its row. There are n rows, one per sweep and per
// visible buffer. Example: Y -100..100 with 4 sweeps and 1 buffer gives rows of 40, so place 2
// spans -20..20. The scale 327675/200 = 1638.375 spreads the window over the colour ramp.
void Draw3dColor_71(TreeNode series, TreeNode trace, int32_t c, GraphicsWindow window, bool line, bool marker) {
  const PulsedTrace& t = *T(trace);
  if (t.loadedPoints < 1 || t.samples == nullptr) return;
  const DisplayBufferSlot& slot = S().DisplayBuffers[c];
  const int32_t n = std::max(SweepsOf(series) + VisibleTBuffers(), 1);
  double r = 0, ry = 0;
  GetResolution_Graphics(window, r, ry);
  const bool filled = (Set().Graph3D & 1u) == 0;
  if (filled) line = marker = false;
  const double h = std::fabs(slot.YMax - slot.YMin);
  if (!(h > 0)) return;
  const double row = (slot.YMax - slot.YMin) / n;
  const int32_t p = StairPosition(series, GetParent_Tree(trace), trace);
  const double bottom = slot.YMin + p * row;
  const double scale = 327675.0 / h;
  double x = t.timeOffset + t.xInterval * t.firstLoadedPoint;
  // x starts at the time of the first loaded sample. The loop stops one interval past XEnd and
  // skips samples that end before XStart or are not numbers. The resolution r is added to each
  // width so neighbouring rectangles leave no gaps.
  for (int32_t i = 0; i < t.loadedPoints && x <= slot.XEnd + t.xInterval; ++i, x += t.xInterval) {
    const double v = t.samples[i];
    const double w = t.samples[std::min(i + 1, t.loadedPoints - 1)];
    if (x + t.xInterval < slot.XStart || !IsValidNumber_LongMath(v)) continue;
    SetRGBForeColor_Graphics(window, CurrentToColor_53(v, slot.YMin, scale));
    if (filled) {
      FilledRectangle_Graphics(window, x, bottom, x + t.xInterval + r, bottom + row);
      continue;
    }
    if (line && IsValidNumber_LongMath(w)) Line_Graphics(window, x, v, x + t.xInterval, w);
    if (marker) Marker_Graphics(window, x, v);
  }
}

// The scaling is set from the slot first, then Set3DCoords_Display moves it for the staircase.
// Both scalings must match before drawing.
void DrawTraceData_74(TreeNode series, TreeNode sweep, TreeNode trace, int32_t c, GraphicsWindow window,
                      bool dimmed) {
  const int32_t m = Set().MultiChannels;
  const DisplayBufferSlot& slot = S().DisplayBuffers[c];
  SetScaling_Graphics(window, slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
  SetScalingInt_Graphics(window, slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
  Set3DCoords_Display(series, sweep, trace, window);
  SetRGBForeColor_Graphics(window, Colour_Display(dimmed ? Set().DimmedTraceRGB[c] : Set().TraceRGB[c]));
  bool line = false;
  bool marker = false;
  int32_t kind = 0;
  DrawProperties_Display(c, line, marker, kind);
  if (marker) SetMarker_Graphics(window, kind);
  const PulsedTrace& t = *T(trace);
  if (ColourMode()) {
    Draw3dColor_71(series, trace, c, window, line, marker);
  } else if (t.samples != nullptr && t.loadedPoints > 0) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetScaling_Graphics(window, x0, y0, x1, y1);
    // The samples start at firstLoadedPoint while the polyline is placed from timeOffset, so the
    // window is moved left by that many intervals for the call. Example: interval 0.0001 and first
    // point 500 give a shift of 0.05.
    const double shift = t.xInterval * t.firstLoadedPoint;
    if (t.firstLoadedPoint > 0) SetScaling_Graphics(window, x0 - shift, y0, x1 - shift, y1);
    double lo = slot.YMin;
    double hi = slot.YMax;
    // With several channel bands each trace is clipped to its own band, and from slot 2 on a black
    // line marks the top of the band.
    if (m >= 2) BandOf_Display(c, lo, hi);
    SetPolylineYLimits_GraphPoly(window, c, lo, hi);
    PolylineReal_GraphPoly(window, c, t.timeOffset, t.xInterval * t.loadedPoints, t.samples, t.loadedPoints, line,
                           marker, false);
    if (t.firstLoadedPoint > 0) SetScaling_Graphics(window, x0, y0, x1, y1);
  }
  if (m >= 2 && c >= 2 && GetSelectionMode_ModDialog() != kSelectionChoosing) {
    double lo = 0;
    double hi = 0;
    BandOf_Display(c, lo, hi);
    SetRGBForeColor_Graphics(window, Black_Graphics);
    Line_Graphics(window, slot.XStart, hi, slot.XEnd, hi);
  }
}

// Each buffer with DrawKind bit 0 set is drawn only if the hook gives it a trace and agrees to its
// drawing. Its grid is set up without labels or erasing.
void DrawAllTBuffers_77(TreeNode series, TreeNode sweep, GraphicsWindow window) {
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    if ((Set().DrawKind[c] & 1u) == 0) continue;
    const TreeNode trace = Hooks_DisplayNow().tBufferTrace(c);
    if (trace == nullptr || !Hooks_DisplayNow().tBufferSetupDrawing(c - kFirstTBuffer_Display)) continue;
    const Conditions k = DrawingConditions(series, sweep);
    SetupGrid_76(series, sweep, trace, window, k, false, false, true);
    DrawTraceData_74(series, sweep, trace, c, window, false);
  }
}

bool SkipUnmarkedSweep(TreeNode sweep) {
  return S().MarkedOnly && !GetMark_Tree(sweep) && !S().IgnoreSweepMark;
}

}  // namespace

RGBColor Colour_Display(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }

// c is the value's distance from low in ramp units and d its band of 65536. Values at or below
// low, or not numbers, since the comparison fails, give black. Bands 1 to 5 take the pieces shown,
// and anything beyond gives red.
RGBColor CurrentToColor_53(double value, double low, double scale) {
  const double c = scale * (value - low);
  const double d = std::trunc(c / 65536.0);
  auto low16 = [](double x) { return static_cast<uint16_t>(static_cast<int64_t>(std::trunc(x)) & 0xFFFF); };
  if (!(d > 0)) return RGBColor{0, 0, 0};
  if (d == 1) return RGBColor{0, 0, low16(c)};
  if (d == 2) return RGBColor{0, low16(c - 65535), 65535};
  if (d == 3) return RGBColor{0, 65535, low16(196605 - c)};
  if (d == 4) return RGBColor{low16(c - 196605), 65535, 0};
  if (d == 5) return RGBColor{65535, low16(327675 - c), 0};
  return RGBColor{65535, 0, 0};
}

bool Sweep_Display(TreeNode group, TreeNode series, TreeNode sweep, bool fromFile, bool checkAbort, bool checkPage) {
  return DoSweep_Display(group, series, sweep, fromFile, checkAbort, false, checkPage);
}

// Returns FALSE only for a null sweep or a stop with checkAbort. Skipped sweeps and failed loads
// return TRUE. Traces are drawn last to first, so trace 1 ends on top.
bool DoSweep_Display(TreeNode group, TreeNode series, TreeNode sweep, bool fromFile, bool checkAbort, bool dimmed,
                     bool checkPage) {
  if (sweep == nullptr) return false;
  if (SkipUnmarkedSweep(sweep)) return true;
  if (!LoadTracesAndDrawGrids_Display(series, sweep, fromFile, dimmed, checkPage)) return true;
  GraphicsWindow window = GetOffScreenWindow_Display();
  for (int32_t i = Entries_Tree(sweep); i >= 1; --i) {
    const TreeNode trace = Get_Tree(sweep, i);
    if (IsVisible_Display(trace)) DrawTrace_Display(group, series, sweep, trace, window, false, dimmed);
  }
  Update_FastGraph(window);
  MarkForUpdate_Display();
  S().LastSweepValid = true;
  return !(checkAbort && Hooks_DisplayNow().aborted());
}

// A page change found by the check makes the whole sweep count as new. After the first visible
// trace the conditions are cleared, so only that trace can erase. Returns FALSE as soon as any
// trace fails to load.
bool LoadTracesAndDrawGrids_Display(TreeNode series, TreeNode sweep, bool fromFile, bool, bool checkPage) {
  if (sweep == nullptr) return false;
  if (SkipUnmarkedSweep(sweep)) return true;
  S().LastSweepValid = false;
  Conditions k = DrawingConditions(series, sweep);
  if (checkPage && CheckCurentPage_78(k.newSeries)) {
    k.newSweep = true;
    k.lastValid = false;
    k.keepGrid = false;
  }
  GraphicsWindow window = GetOffScreenWindow_Display();
  bool labelsRedrawn = false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode trace = Get_Tree(sweep, i);
    if (!LoadTrace_Display(series, sweep, trace, fromFile)) return false;
    if (!IsVisible_Display(trace)) continue;
    const int32_t c = T(trace)->displaySlot;
    // DrawKind bit 3 re-centres the trace, but only for data not read from the file.
    if ((Set().DrawKind[c] & (1u << 3)) != 0 && !fromFile)
      SetTraceCenter_OsciProcs(trace, CenterOffset_Display(trace, 0.1), c);
    labelsRedrawn |= SetupGrid_76(series, sweep, trace, window, k, false, true, k.overlay);
    k.newSeries = k.newSweep = false;
    k.lastValid = true;
  }
  if (labelsRedrawn) DrawAllTBuffers_77(series, sweep, window);
  return true;
}

bool Trace_Display(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, bool fromFile) {
  return DoTrace_Display(GetOffScreenWindow_Display(), group, series, sweep, trace, false, fromFile, false);
}

// LastSweepValid is restored only when the trace belongs to the sweep last drawn and that sweep is
// not new, so a later sweep redraw still fits the picture.
bool DoTrace_Display(GraphicsWindow window, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace,
                     bool eraseFirst, bool fromFile, bool dimmed) {
  if (trace == nullptr) return false;
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  const Conditions k = DrawingConditions(series, sweep);
  const bool sweepValid = S().LastSweepValid;
  S().LastSweepValid = false;
  if (!LoadTrace_Display(series, sweep, trace, fromFile)) return false;
  if (SetupGrid_76(series, sweep, trace, window, k, eraseFirst, true, k.overlay))
    DrawAllTBuffers_77(series, sweep, window);
  DrawTrace_Display(group, series, sweep, trace, window, true, dimmed);
  S().LastSweepValid = sweep == S().LastDrawnSweep && !k.newSweep ? sweepValid : false;
  return true;
}

// Only slots 0..32 are drawn here. Trace buffers bypass this and never change the last drawn nodes
// that the Last*_Display functions replay.
void DrawTrace_Display(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, GraphicsWindow window,
                       bool update, bool dimmed) {
  if (trace == nullptr) return;
  const int32_t c = T(trace)->displaySlot;
  if (c < 0 || c > 32) return;
  DrawTraceData_74(series, sweep, trace, c, window, dimmed);
  if (update) {
    Update_FastGraph(window);
    MarkForUpdate_Display();
  }
  S().LastDrawnGroup = group;
  S().LastDrawnSeries = series;
  S().LastDrawnSweep = sweep;
  S().LastDrawnTrace = trace;
  S().LastTraceValid = true;
}

// DrawKind bit 0 is set for this buffer alone while it draws, so StairPosition counts only it, and
// then every buffer's setting is restored. Labels are drawn only when the picture is already
// erased, and then SetupGrid_76 skips erasing. So this call never erases.
void DrawTBuffer_Display(TreeNode series, TreeNode sweep, int32_t buffer, bool erase) {
  if (series == nullptr || sweep == nullptr || buffer < 0 || buffer >= kSlots_Display - kFirstTBuffer_Display) return;
  const int32_t count = kFirstTBuffer_Display + buffer;
  const TreeNode trace = Hooks_DisplayNow().tBufferTrace(count);
  const GraphicsWindow window = GetOffScreenWindow_Display();
  if (trace == nullptr || window == nullptr) return;
  const bool lastValid = S().LastTraceValid;
  uint16_t kinds[kSlots_Display - kFirstTBuffer_Display];
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    uint16_t& kind = Settings_Setup.DrawKind[c];
    kinds[c - kFirstTBuffer_Display] = kind;
    kind = static_cast<uint16_t>(c == count ? kind | 1u : kind & ~1u);
  }
  Conditions k = DrawingConditions(series, sweep);
  k.lastValid = k.keepGrid = k.newSeries = k.newSweep = false;
  k.overlay = true;
  SetupGrid_76(series, sweep, trace, window, k, S().Erased, S().Erased, true);
  if (erase) {
    SetRGBForeColor_Graphics(window, Colour_Display(Set().OsciBackRGB));
    // Erasing repaints the stored polyline in the background colour and then drops it.
    Draw_GraphPoly(window, count);
    Clear_GraphPoly(window, count);
  } else {
    DrawTraceData_74(series, sweep, trace, count, window, false);
  }
  Update_FastGraph(window);
  MarkForUpdate_Display();
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    Settings_Setup.DrawKind[c] = kinds[c - kFirstTBuffer_Display];
  }
  // SetupGrid_76 cleared LastTraceValid, so it is put back for the replay functions.
  S().LastTraceValid = lastValid;
}

// The replay reads the trace again from the file.
void LastTrace_Display() {
  if (!S().LastTraceValid) return;
  DoTrace_Display(GetOffScreenWindow_Display(), S().LastDrawnGroup, S().LastDrawnSeries, S().LastDrawnSweep,
                  S().LastDrawnTrace, false, true, false);
}

// Falls back to the last trace when the picture no longer matches a whole sweep. A failed or
// stopped redraw marks the sweep invalid.
void LastSweep_Display() {
  if (!S().LastTraceValid) return;
  if (!S().LastSweepValid) {
    LastTrace_Display();
    return;
  }
  if (!DoSweep_Display(S().LastDrawnGroup, S().LastDrawnSeries, S().LastDrawnSweep, true, false, false, true))
    S().LastSweepValid = false;
}

// Marked sweeps are redrawn in order, stopping on a failed load or a stop request. Returns whether
// any sweep was drawn, and the validity flags follow that result.
bool LastSeries_Display() {
  const TreeNode group = S().LastDrawnGroup;
  const TreeNode series = S().LastDrawnSeries;
  if (series == nullptr) return false;
  TreeNode last = nullptr;
  for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
    const TreeNode sweep = Get_Tree(series, k);
    if (SkipUnmarkedSweep(sweep)) continue;
    if (!LoadTracesAndDrawGrids_Display(series, sweep, true, false, true)) break;
    for (int32_t i = Entries_Tree(sweep); i >= 1; --i) {
      const TreeNode trace = Get_Tree(sweep, i);
      if (IsVisible_Display(trace)) Trace_Display(group, series, sweep, trace, true);
    }
    last = sweep;
    if (Hooks_DisplayNow().aborted()) break;
  }
  S().LastDrawnGroup = group;
  S().LastDrawnSeries = series;
  if (last != nullptr) S().LastDrawnSweep = last;
  S().LastTraceValid = S().LastSweepValid = last != nullptr;
  return last != nullptr;
}

// The window moves down by p steps, so the trace appears higher. Example: p = 2, GraphdY 0.05 and
// a Y range of 200 give b = 20. The X step is divided by 1 + Shift3DX because SetupGrid_76 widened
// the X range by that factor.
void Set3DCoords_Display(TreeNode series, TreeNode sweep, TreeNode trace, GraphicsWindow window) {
  if (!Staircase() || trace == nullptr) return;
  const int32_t p = StairPosition(series, sweep, trace);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  const double b = p * Set().GraphdY * (y1 - y0);
  const double a = p * Set().GraphdX * (x1 - x0) / (1.0 + S().Shift3DX);
  SetScaling_Graphics(window, x0 - a, y0 - b, x1 - a, y1 - b);
  SetScalingInt_Graphics(window, x0 - a, y0 - b, x1 - a, y1 - b);
}

void TestZuzevWarning_Display() {
  // The warning shows only in state 1 and when the scale is more than 10% away from 1. Scales of 1
  // or more get 1 decimal, smaller ones 3.
  if (S().TestZuzevState != 1 || !(std::fabs(S().TestZuzevIScale - 1.0) > 0.1)) return;
  // Written into the picture and copied to the screen, so that the next
  // copy of the picture keeps it.
  GraphicsWindow window = GetOffScreenWindow_Display();
  char text[40] = "I-scale ";
  Fixed_Decode(S().TestZuzevIScale, text, 7, S().TestZuzevIScale >= 1.0 ? 1 : 3);
  Concat_Strings(text, " x");
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  SetRGBForeColor_Graphics(window, Red_Graphics);
  Text_Graphics(window, x0 + 0.76 * (x1 - x0), y0 + 0.03 * (y1 - y0), text);
  Update_FastGraph(window);
  MarkForUpdate_Display();
}

GraphicsWindow GetOnScreenWindow_Display() {
  if (Frozen_OsciDialog()) return nullptr;
  return DrawingItem_OsciDialog() != nullptr ? DrawingItem_OsciDialog()->DrawWindow : nullptr;
}

// While frozen there is no window at all. Otherwise the off-screen picture is used when the dialog
// keeps one, and the on-screen window when it does not.
GraphicsWindow GetOffScreenWindow_Display() {
  if (Frozen_OsciDialog()) return nullptr;
  DialogItem* it = DrawingItem_OsciDialog();
  if (it == nullptr) return nullptr;
  return UseOffscreen_DialogUt(&Dialog_OsciDialog, kOsciWindow_OsciDialog) ? it->OffscreenWindow : it->DrawWindow;
}

void MarkForUpdate_Display() {
  // Printing and clipboard drawing go to other targets, so the dialog is not marked changed.
  if (S().Printing || S().DrawingToClipboard || DrawingItem_OsciDialog() == nullptr) return;
  Dialog_OsciDialog.Changed = true;
  ForceUpdate_Graphics(Dialog_OsciDialog.Window);
}

// When the off-screen window is missing or is the on-screen one, the screen is cleared instead.
// Setting Erased and clearing every slot's LabelsDrawn makes the next SetupGrid_76 redraw the
// labels without erasing again.
void Erase_Display(bool onScreen, bool offScreen) {
  S().TestZuzevPicture = false;
  const RGBColor back = Colour_Display(Set().OsciBackRGB);
  if (offScreen) {
    GraphicsWindow off = GetOffScreenWindow_Display();
    GraphicsWindow on = GetOnScreenWindow_Display();
    if (off != nullptr && off != on) {
      SetRGBBackColor_Graphics(off, back);
      ClearWindow_Graphics(off);
    } else {
      onScreen = true;
    }
    S().Erased = true;
    for (DisplayBufferSlot& s : S().DisplayBuffers) s.LabelsDrawn = false;
    Hooks_DisplayNow().clearTempBuffer();
  }
  if (onScreen) {
    GraphicsWindow on = GetOnScreenWindow_Display();
    SetRGBBackColor_Graphics(on, back);
    if (!S().DrawingToClipboard && on != nullptr) {
      ClearWindow_Graphics(on);
      MarkForUpdate_Display();
    }
  }
}

// Clears the statistics and the analysis graphs as well as both pictures.
void Wipe_Display() {
  ClearStatistics_OsciDialog();
  Hooks_DisplayNow().clearGraphs();
  Erase_Display(true, true);
}
