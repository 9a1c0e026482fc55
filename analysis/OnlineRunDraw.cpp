/*
 * Scales, stores and draws the online analysis graphs after each sweep, and redraws, prints or
 * copies them later. DoDraw_OnlineRun is the entry point: it rebuilds graph windows when needed
 * and refreshes each GraphStore's active flag. ScaleAndStoreOneGraph_75 then stores the sweep's
 * results as a new row and sets the flags needsClear, rescale, drawGraph, redrawAllRows,
 * scaleChanged and foldWrap. CombineSharedXaxis_OnlineRun may widen shared X ranges, and
 * DrawOneGraph_77 reads those flags to draw and then resets them. Shared state is the Graphs
 * stores, the graph descriptions' current ranges and OnlineMethod_OnlineBase, which a full redraw
 * switches per method and restores afterwards.
 */
#include "analysis/OnlineRunDraw.h"

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunState.h"
#include "analysis/ParametricPlot.h"

#include "dialog/DialogUt.h"
#include "display/DisplayDraw.h"
#include "settings/Setup.h"
#include "shell/GraphicsOutput.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

using onlinerun::Graphs;
using onlinerun::GraphStore;

namespace {

// Starting value of the previous point, so no line is drawn into the first point an entry visits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The series and sweep last passed to SetLastShown_OnlineRun; DrawLast_OnlineRun and
// ToClipboard_OnlineRun redraw from them.
TreeNode LastSeries = nullptr;
int32_t LastSweepIndex = 0;
// Lines and markers drawn since the last ResetDrawOperations_OnlineRun.
int32_t DrawOps = 0;

// The active method; DoDraw_OnlineRun returns early when it is null, and the helpers below assume
// it is set.
AnalysisMethodRecord* M() { return OnlineMethod_OnlineBase; }

AnalysisGraphDescription& Descr(int32_t g) { return GraphDescr_OnlineGraphs[g]; }

// Finite only, so NaN and the infinities a transform yields (log10 of 0, 1/0) both count as
// unusable.
bool Valid(double x) { return std::isfinite(x); }

// While printing or copying to the clipboard, ScaleAndStoreOneGraph_75 does not clear the window
// of an inactive graph.
bool Quiet() { return Printing_OnlineGraphs || DrawingToClipboard_OnlineGraphs; }

// Writes a changed range of an axis in an automatic mode (or a centred one)
// into the method, where the analysis window shows it.
void Report(AxisScalingRecord& a, double lo, double hi) {
  if (a.mode == 0 && !a.centered) return;
  a.min = lo;
  a.max = hi;
}

// Finds the new current range of one axis of graph g. In an automatic mode it spans every stored
// row of every active entry. In fixed mode a centred axis keeps its width around row 0's value,
// and any other fixed axis (X only without wrap) returns to the method's range on a new series. A
// changed range sets scaleChanged and needsClear and is reported to the method.
bool CheckRange(int32_t g, bool isX, bool newSeries) {
  AnalysisGraphRecord& graph = M()->graphs[g];
  AxisScalingRecord& a = isX ? graph.xScaling : graph.yScaling;
  AnalysisGraphDescription& d = Descr(g);
  double& cmin = isX ? d.xMin : d.yMin;
  double& cmax = isX ? d.xMax : d.yMax;
  GraphStore& s = Graphs[g];
  // Inverted start values, so the first valid value replaces both.
  double lo = DBL_MAX, hi = -DBL_MAX;
  bool have = false, changed = false;
  if (a.mode != 0) {
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!graph.entries[e].active) continue;
      int32_t row = 0;
      uint8_t state = 0;
      while (ForEachDo_OnlineRun(g, true, row, state)) {
        const double v = isX ? GetResult_X_OnlineRun(row, g, e) : GetResult_Y_OnlineRun(row, g, e);
        if (!CheckValidAxisValue_OnlineRun(v, a.transform)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        have = true;
      }
    }
    // Zero joins a range of values; without any value the axis keeps its
    // present range rather than one from zero to the lowest number.
    if (a.includeZero && have) {
      if (lo > 0) {
        lo = 0;
      } else if (hi < 0) {
        hi = 0;
      }
    }
  } else if (a.centered) {
    // Needs at least one stored row. The first active entry with a valid row-0 value decides, e.g.
    // current range 0..10 and value 7 give 2..12.
    if (s.highestRow >= 0) {
      for (int32_t e = 0; e < EntriesPerGraph_OnlineBase && !have; ++e) {
        if (!graph.entries[e].active) continue;
        const double v = isX ? GetResult_X_OnlineRun(0, g, e) : GetResult_Y_OnlineRun(0, g, e);
        if (!CheckValidAxisValue_OnlineRun(v, a.transform)) continue;
        const double half = (cmax - cmin) / 2;
        lo = v - half;
        hi = v + half;
        have = true;
      }
    }
  } else if (!isX || graph.wrap == 0) {
    have = newSeries;
    lo = a.min;
    hi = a.max;
  }
  if (have) {
    if (a.niceValues) {
      int32_t ticks = 0;
      NiceValues_Graph(lo, hi, a.ticCount, ticks);
      // The tick count NiceValues_Graph reports is kept for drawing the axis.
      a.niceTicCount = ticks;
    }
    if (lo != cmin || hi != cmax) {
      cmin = lo;
      cmax = hi;
      changed = true;
    }
  }
  // A range of zero width is widened by 10% on both sides, e.g. 5..5 becomes 4.5..5.5, while 0..0
  // becomes 0..1.
  if (cmin == cmax) {
    const double v = cmin;
    cmin = v != 0 ? v - 0.1 * std::fabs(v) : 0.0;
    cmax = v != 0 ? v + 0.1 * std::fabs(v) : 1.0;
    changed = true;
  }
  if (changed) {
    s.scaleChanged = s.needsClear = true;
    Report(a, cmin, cmax);
  }
  return changed;
}

bool BothFixed(const AnalysisGraphRecord& graph) { return graph.xScaling.mode == 0 && graph.yScaling.mode == 0; }

// Decides how graph g is drawn for this sweep and stores the sweep's row. Mode 2 on either axis
// rescales and draws each sweep (newest row only). Mode 1 rescales and draws with all rows only at
// the series' last sweep. With both axes fixed, each sweep is drawn, all rows at the last sweep.
// Parametric graphs pass their ranging to AutoRange_ParametricPlot.
void ScaleAndStoreOneGraph_75(TreeNode series, int32_t sweepIndex, int32_t g, bool newSeries, bool redrawAll,
                              bool lastSweep, bool newPlot) {
  AnalysisMethodRecord& method = *M();
  AnalysisGraphRecord& graph = method.graphs[g];
  GraphStore& s = Graphs[g];
  // An inactive or invalid graph stores nothing; on a new series its pending clear is done once so
  // old drawing disappears.
  if (!s.active || !IsGraphValid_ParametricPlot(graph)) {
    if (newSeries && s.needsClear) {
      s.needsClear = false;
      s.drawAxes = true;
      AnalysisGraphDescription& d = Descr(g);
      if (!Quiet() && d.cell != nullptr) ClearWindow_Graphics(d.cell);
    }
    return;
  }
  const int32_t window = OnlineRoot_OnlineBase->graphWindow[g];
  if (newSeries && (window == 1 || window == 2)) onlinerun::Plotted[window - 1] = true;
  const bool parametric = IsGraphable_ParametricPlot(graph);
  const bool autoSeries = graph.xScaling.mode == 1 || graph.yScaling.mode == 1;
  const bool autoSweep = graph.xScaling.mode == 2 || graph.yScaling.mode == 2;
  const bool bothFixed = BothFixed(graph);
  // Earlier series' rows are kept only while onlinerun::Cleared is false and the graph overlays;
  // parametric graphs also need overlaySweeps.
  bool overlay = !onlinerun::Cleared && graph.overlay;
  if (parametric) overlay = overlay && graph.overlaySweeps;
  bool fold = false;
  // A full redraw stores no row: the graph is cleared and drawn again from its stored rows.
  if (redrawAll) {
    s.needsClear = s.scaleChanged = true;
    if (s.drawGraph) s.redrawAllRows = parametric ? graph.overlaySweeps : true;
  } else {
    if (newSeries && !overlay) {
      s.needsClear = true;
      if (bothFixed) s.scaleChanged = true;
    }
    if (autoSweep) {
      s.rescale = true;
      s.drawGraph = true;
      s.redrawAllRows = false;
    } else if (autoSeries) {
      if (lastSweep) s.rescale = true;
      s.drawGraph = lastSweep;
      s.redrawAllRows = lastSweep;
    } else {
      s.drawGraph = true;
      s.redrawAllRows = parametric ? false : lastSweep;
      if (newSeries || (s.needsClear && (graph.xScaling.centered || graph.yScaling.centered))) s.rescale = true;
    }
    // Without overlay a new series restarts the graph empty; if no row can be allocated, no
    // scaling or drawing state changes further.
    if (!StoreFunctionResultsToGraph_OnlineRun(method, series, sweepIndex, g, newSeries && !overlay)) return;
  }
  if (parametric) {
    AutoRange_ParametricPlot(g, graph, newPlot, newSeries);
    return;
  }
  if (s.rescale) {
    const bool cx = CheckXminXmax_OnlineRun(g, newSeries);
    const bool cy = CheckYminYmax_OnlineRun(g, newSeries);
    if ((cx || cy) && autoSweep) s.redrawAllRows = true;
    s.rescale = false;
  }
  // Wrapping needs both axes fixed; it happens only when the newest X lies on another page. With
  // wrap 1 or after a clear the graph restarts, otherwise the rows are folded onto the new page.
  if (bothFixed && graph.wrap != 0 && WrapOne_OnlineRun(g)) {
    s.scaleChanged = true;
    if (graph.wrap == 1 || onlinerun::Cleared) {
      s.needsClear = true;
      if (!redrawAll && s.lastRow >= 0 && !s.values.empty()) {
        // The newest row moves into slot 0, so the new page starts with just that point.
        s.values[0] = s.values[static_cast<size_t>(s.lastRow)];
        s.lastRow = s.highestRow = 0;
      }
    } else {
      fold = true;
    }
  }
  if (fold) s.foldWrap = true;
  // In per-sweep auto mode with overlay, a scale change makes the older rows wrong, so all are
  // redrawn.
  if (autoSweep && s.scaleChanged && overlay) s.redrawAllRows = true;
}

// Draws the X=0 and Y=0 lines in the axis colour with line type 2 when the range spans zero. A
// line is skipped when the other axis is at position 1, since that axis already crosses at zero
// (see cross below).
void ZeroLineControl_66(int32_t g) {
  const AnalysisGraphRecord& graph = M()->graphs[g];
  const AnalysisGraphDescription& d = Descr(g);
  GraphicsWindow plot = d.graph.plotArea;
  if (plot == nullptr) return;
  SetRGBForeColor_Graphics(plot, d.graph.xAxis.axisColor);
  SetLineType_Graphics(plot, 2);
  if (graph.xScaling.zeroLine && d.xMin < 0 && d.xMax > 0 && graph.yScaling.position != 1)
    Line_Graphics(plot, 0, TransformToAxisType_OnlineRun(d.yMin, graph.yScaling.transform), 0,
                  TransformToAxisType_OnlineRun(d.yMax, graph.yScaling.transform));
  if (graph.yScaling.zeroLine && d.yMin < 0 && d.yMax > 0 && graph.xScaling.position != 1)
    Line_Graphics(plot, TransformToAxisType_OnlineRun(d.xMin, graph.xScaling.transform), 0,
                  TransformToAxisType_OnlineRun(d.xMax, graph.xScaling.transform), 0);
  SetLineType_Graphics(plot, 0);
}

// The first point of the wrap page a value lies on, measured from the axis's
// fixed minimum, so that the page found and the page drawn agree.
double FoldInto(double x, double origin, double width, double drawnMin) {
  return x - origin - width * std::floor((x - origin) / width + 1e-6) + drawnMin;
}

// Draws one entry's transformed points as markers and/or connecting lines. With redrawAllRows it
// visits every row and joins consecutive valid points. Otherwise only the newest row is drawn,
// joined to the ring's previous row. An invalid point breaks the line.
void DrawOneEntry_76(int32_t g, int32_t e) {
  const AnalysisGraphRecord& graph = M()->graphs[g];
  const GraphEntryRecord& entry = graph.entries[e];
  const AnalysisGraphDescription& d = Descr(g);
  const GraphStore& s = Graphs[g];
  GraphicsWindow plot = d.graph.plotArea;
  const bool markers = !entry.connect || entry.marker != 0;
  if (markers) {
    SetMarkerSize_Graphics(plot, entry.markerSize);
    SetMarker_Graphics(plot, entry.marker);
  }
  SetMarkerColor_OnlineGraphs(g, e, plot);
  const uint8_t xt = graph.xScaling.transform, yt = graph.yScaling.transform;
  const bool allRows = s.redrawAllRows;
  const bool fold = s.foldWrap;
  const double width = graph.xScaling.max - graph.xScaling.min;
  // A line to the newest point needs at least two stored rows.
  bool pending = !allRows && entry.connect && s.highestRow > 0;
  double px = kNaN, py = kNaN;
  int32_t row = 0;
  uint8_t state = 0;
  while (ForEachDo_OnlineRun(g, allRows, row, state)) {
    double x = TransformToAxisType_OnlineRun(GetResult_X_OnlineRun(row, g, e), xt);
    const double y = TransformToAxisType_OnlineRun(GetResult_Y_OnlineRun(row, g, e), yt);
    // Transform 0 here only tests finiteness, since the values are already transformed.
    if (CheckValidAxisValue_OnlineRun(x, 0) && CheckValidAxisValue_OnlineRun(y, 0)) {
      if (allRows && fold && width > 0) x = FoldInto(x, graph.xScaling.min, width, d.xMin);
      if (pending) {
        if (!allRows) {
          // Previous slot in the ring: with highestRow 4, row 0 gives 4 and row 3 gives 2.
          const int32_t previous = (row + s.highestRow) % (s.highestRow + 1);
          px = TransformToAxisType_OnlineRun(GetResult_X_OnlineRun(previous, g, e), xt);
          py = TransformToAxisType_OnlineRun(GetResult_Y_OnlineRun(previous, g, e), yt);
        }
        // When folding, a line is drawn only if X increases, so the jump back to a page's start is
        // not joined.
        if (Valid(px) && Valid(py) && (!fold || x > px)) {
          Line_Graphics(plot, px, py, x, y);
          ++DrawOps;
        }
      }
      if (markers) {
        Marker_Graphics(plot, x, y);
        ++DrawOps;
      }
      pending = entry.connect;
    } else {
      pending = false;
    }
    px = x;
    py = y;
  }
}

// The method's index as returned by GetEntry_Tree, 0 for null; a full redraw uses it to find the
// method a graph's rows came from.
int32_t MethodIndexOf(const AnalysisMethodRecord* method) {
  return method != nullptr ? GetEntry_Tree(const_cast<AnalysisMethodRecord*>(method)) : 0;
}

// Draws graph g from the flags ScaleAndStoreOneGraph_75 left. It clears the window if asked
// (except when printing), and when the scale changed it sets the graph window to the transformed
// ranges and draws axes. It then draws the parametric plot or every active entry and resets all
// flags.
void DrawOneGraph_77(int32_t g, bool plotOnly) {
  AnalysisMethodRecord& method = *M();
  const AnalysisGraphRecord& graph = method.graphs[g];
  AnalysisGraphDescription& d = Descr(g);
  GraphStore& s = Graphs[g];
  if (d.cell == nullptr || d.graph.plotArea == nullptr || !GraphActive_OnlineGraphs(g) || !s.active ||
      !IsGraphValid_ParametricPlot(graph))
    return;
  if (s.needsClear) {
    s.needsClear = false;
    s.drawAxes = s.scaleChanged = true;
    if (!Printing_OnlineGraphs) {
      SetRGBBackColor_Graphics(d.cell, Colour_Display(Settings_Setup.OsciBackRGB));
      ClearWindow_Graphics(d.cell);
    }
  }
  const bool parametric = IsGraphable_ParametricPlot(graph);
  // In a plot-only pass ordinary graphs are not redrawn; in mode 1 drawGraph stays false until the
  // series' last sweep.
  if ((plotOnly && !parametric) || !s.drawGraph) return;
  if (s.scaleChanged) {
    SetGraphScale_OnlineGraphs(g);
    // With both axes fixed and wrap on, the X range moves by wrapPage widths, e.g. 0..10 on page 3
    // becomes 30..40.
    if (graph.wrap != 0 && BothFixed(graph)) {
      const double width = d.xMax - d.xMin;
      d.xMin += width * s.wrapPage;
      d.xMax = d.xMin + width;
      SetLabelType_OnlineGraphs(g);
    }
    const uint8_t xt = graph.xScaling.transform, yt = graph.yScaling.transform;
    const double tx0 = TransformToAxisType_OnlineRun(d.xMin, xt), tx1 = TransformToAxisType_OnlineRun(d.xMax, xt);
    const double ty0 = TransformToAxisType_OnlineRun(d.yMin, yt), ty1 = TransformToAxisType_OnlineRun(d.yMax, yt);
    // A range that is not finite after the transform (log of a non-positive bound) or has zero
    // width returns before any drawing or flag reset.
    if (!Valid(tx0) || !Valid(tx1) || !Valid(ty0) || !Valid(ty1) || tx0 == tx1 || ty0 == ty1) return;
    // Position 0 puts the crossing at the low end, 2 at the high end, anything else at zero.
    auto cross = [](uint8_t position, double lo, double hi) {
      return position == 0 ? lo : position == 2 ? hi : 0.0;
    };
    RescaleGraphWindow_Graph(d.graph, tx0, ty0, tx1, ty1, cross(graph.yScaling.position, tx0, tx1),
                             cross(graph.xScaling.position, ty0, ty1));
    // A fold onto a page whose axes were already drawn only rewrites the tick labels.
    if (s.drawAxes || !s.foldWrap) {
      DrawGraph_Graph(d.graph);
      ZeroLineControl_66(g);
      DrawLabels_OnlineGraphs(g);
    } else {
      DrawTicLabels_Graph(d.graph.axisArea, d.graph.xAxis);
      DrawTicLabels_Graph(d.graph.axisArea, d.graph.yAxis);
    }
  }
  if (parametric) {
    Draw_ParametricPlot(g, graph);
  } else if (s.highestRow >= 0) {
    s.methodIndex = MethodIndexOf(&method);
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (graph.entries[e].active) DrawOneEntry_76(g, e);
    }
  }
  s.needsClear = s.drawAxes = s.foldWrap = s.rescale = s.scaleChanged = false;
}

// allowNew reaches ScaleAndStoreOneGraph_75 as its newPlot argument.
void ScaleAndStoreAllGraphs_79(TreeNode series, int32_t sweepIndex, bool newSeries, bool redrawAll, bool lastSweep,
                               bool plotOnly, bool allowNew) {
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    if (!GraphActive_OnlineGraphs(g)) continue;
    // A plot-only pass rebuilds curves: an ordinary graph keeps its rows.
    if (plotOnly && !IsGraphable_ParametricPlot(M()->graphs[g])) continue;
    ScaleAndStoreOneGraph_75(series, sweepIndex, g, newSeries, redrawAll, lastSweep, allowNew);
  }
}

// A graph in window 0 is not drawn; windowB 0 restricts drawing to windowA.
void DrawAllGraphs_78(int32_t windowA, int32_t windowB, bool plotOnly) {
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const int32_t w = OnlineRoot_OnlineBase->graphWindow[g];
    if (w != 0 && (w == windowA || w == windowB)) DrawOneGraph_77(g, plotOnly);
  }
}

}  // namespace

// Maps a value onto the axis scale, e.g. Log turns 100 into 2; non-finite values pass unchanged.
// Zero or negative values under Log, Inverse or Sqrt become non-finite, which
// CheckValidAxisValue_OnlineRun rejects.
double TransformToAxisType_OnlineRun(double x, uint8_t transform) {
  if (!Valid(x)) return x;
  switch (static_cast<AxisTransform>(transform)) {
    case AxisTransform::Log: return std::log10(x);
    case AxisTransform::Inverse: return 1.0 / x;
    case AxisTransform::Sqrt: return std::sqrt(x);
    case AxisTransform::Square: return x * x;
    case AxisTransform::Linear: break;
  }
  return x;
}

bool CheckValidAxisValue_OnlineRun(double x, uint8_t transform) {
  return Valid(TransformToAxisType_OnlineRun(x, transform));
}

bool CheckXminXmax_OnlineRun(int32_t g, bool newSeries) { return CheckRange(g, true, newSeries); }
bool CheckYminYmax_OnlineRun(int32_t g, bool newSeries) { return CheckRange(g, false, newSeries); }

// Puts the drawn X range on the page of the newest row's X. The first active entry whose valid X
// lies outside the current range decides. Example: fixed minimum 0, width 10, x = 23 gives page 2
// and range 20..30. Returns TRUE only when the page number changed.
bool WrapOne_OnlineRun(int32_t g) {
  AnalysisGraphRecord& graph = M()->graphs[g];
  AnalysisGraphDescription& d = Descr(g);
  GraphStore& s = Graphs[g];
  const double width = graph.xScaling.max - graph.xScaling.min;
  if (!(width > 0) || s.lastRow < 0) return false;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (!graph.entries[e].active) continue;
    const double x = TransformToAxisType_OnlineRun(GetResult_X_OnlineRun(s.lastRow, g, e), graph.xScaling.transform);
    if (!Valid(x) || (x >= d.xMin && x <= d.xMax)) continue;
    const double page = std::floor((x - graph.xScaling.min) / width + 1e-6);
    d.xMin = graph.xScaling.min + width * page;
    d.xMax = d.xMin + width;
    // The clamp keeps the cast to int32_t in range for extreme values.
    const int32_t p = static_cast<int32_t>(std::clamp(page, -1e9, 1e9));
    if (p != s.wrapPage) {
      s.wrapPage = p;
      return true;
    }
    return false;
  }
  return false;
}

void CombineSharedXaxis_OnlineRun(int32_t window) {
  AnalysisMethodRecord& method = *M();
  int32_t reference = -1;
  double lo = 0, hi = 0;
  bool differs = false;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    if (OnlineRoot_OnlineBase->graphWindow[g] != window || !GraphActive_OnlineGraphs(g) || !Graphs[g].active)
      continue;
    const AnalysisGraphDescription& d = Descr(g);
    if (reference < 0) {
      reference = g;
      if (method.graphs[g].xScaling.mode == 0) return;
      lo = d.xMin;
      hi = d.xMax;
      continue;
    }
    if (d.xMin != Descr(reference).xMin || d.xMax != Descr(reference).xMax) differs = true;
    lo = std::min(lo, d.xMin);
    hi = std::max(hi, d.xMax);
  }
  if (reference < 0 || !differs) return;
  // Graphs before the reference are not active in this window, so the loop starts there.
  for (int32_t g = reference; g < Graphs_OnlineBase; ++g) {
    if (OnlineRoot_OnlineBase->graphWindow[g] != window || !GraphActive_OnlineGraphs(g) || !Graphs[g].active)
      continue;
    Graphs[g].scaleChanged = Graphs[g].needsClear = true;
    Descr(g).xMin = lo;
    Descr(g).xMax = hi;
    Report(method.graphs[g].xScaling, lo, hi);
  }
}

// A graph counts as active only when it is active and has at least one active entry. The window
// flags are set for any graph assigned to window 1 or 2, active or not.
void SetActive_OnlineRun(bool& window1Used, bool& window2Used) {
  window1Used = window2Used = false;
  const AnalysisMethodRecord* method = M();
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    bool active = GraphActive_OnlineGraphs(g);
    if (active) {
      bool entry = false;
      for (const GraphEntryRecord& e : method->graphs[g].entries) entry = entry || e.active;
      active = entry;
    }
    Graphs[g].active = active;
    if (OnlineRoot_OnlineBase == nullptr) continue;
    if (OnlineRoot_OnlineBase->graphWindow[g] == 1) window1Used = true;
    if (OnlineRoot_OnlineBase->graphWindow[g] == 2) window2Used = true;
  }
}

// sweepIndex must be positive. windowA and windowB pick which of windows 1 and 2 are affected.
// Graph windows are rebuilt when printing or when RecreateGraphs_OnlineGraphs asks; otherwise
// active flags are refreshed only on a new series.
void DoDraw_OnlineRun(TreeNode series, GraphicsWindow printWindow, int32_t sweepIndex, bool newSeries,
                      bool redrawAll, bool lastSweep, bool plotOnly, bool allowNewSeries, int32_t windowA,
                      int32_t windowB) {
  if (sweepIndex <= 0 || M() == nullptr || OnlineRoot_OnlineBase == nullptr) return;
  const bool in1 = windowA == 1 || windowB == 1;
  const bool in2 = windowA == 2 || windowB == 2;
  bool used1 = false, used2 = false;
  if (Printing_OnlineGraphs || RecreateGraphs_OnlineGraphs(redrawAll, in1, in2)) {
    SetActive_OnlineRun(used1, used2);
    GraphInit_OnlineGraphs(printWindow, in1, in2);
  } else if (newSeries) {
    SetActive_OnlineRun(used1, used2);
  }
  if (!redrawAll) {
    ScaleAndStoreAllGraphs_79(series, sweepIndex, newSeries, false, lastSweep, plotOnly, allowNewSeries);
    if (M()->sharedX1 && in1) CombineSharedXaxis_OnlineRun(1);
    if (M()->sharedX2 && in2) CombineSharedXaxis_OnlineRun(2);
    DrawAllGraphs_78(windowA, windowB, plotOnly);
  } else {
    // Each graph is drawn with the method whose results it holds.
    AnalysisMethodRecord* const remembered = M();
    bool handled[Graphs_OnlineBase + 1] = {};
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
      // A graph without a stored method index is drawn with the method active on entry.
      const int32_t index = Graphs[g].methodIndex > 0 ? Graphs[g].methodIndex : MethodIndexOf(remembered);
      AnalysisMethodRecord* method = GetMethod_OnlineBase(OnlineRoot_OnlineBase, index);
      if (method == nullptr) continue;
      bool seen = false;
      for (int32_t h = 0; h < g; ++h) {
        const int32_t other = Graphs[h].methodIndex > 0 ? Graphs[h].methodIndex : MethodIndexOf(remembered);
        if (handled[h] && other == index) seen = true;
      }
      // Each method is scaled and drawn once; it covers all its graphs through
      // ScaleAndStoreAllGraphs_79 and DrawAllGraphs_78.
      if (seen) continue;
      handled[g] = true;
      OnlineMethod_OnlineBase = method;
      SetActive_OnlineRun(used1, used2);
      ScaleAndStoreAllGraphs_79(series, sweepIndex, newSeries, true, lastSweep, plotOnly, allowNewSeries);
      if (method->sharedX1 && in1) CombineSharedXaxis_OnlineRun(1);
      if (method->sharedX2 && in2) CombineSharedXaxis_OnlineRun(2);
      DrawAllGraphs_78(windowA, windowB, plotOnly);
    }
    OnlineMethod_OnlineBase = remembered;
    SetActive_OnlineRun(used1, used2);
  }
  MarkForUpdate_OnlineGraphs(in1, in2);
}

void SetLastShown_OnlineRun(TreeNode series, int32_t sweepIndex) {
  LastSeries = series;
  LastSweepIndex = sweepIndex;
}

// Redraws the last shown sweep as a new series with a full redraw, only in a window that has been
// plotted. Async updates are blocked during the redraw.
void DrawLast_OnlineRun(int32_t window) {
  if (window != 1 && window != 2) return;
  if (LastSeries == nullptr || LastSweepIndex <= 0 || !onlinerun::Plotted[window - 1]) return;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  DoDraw_OnlineRun(LastSeries, nullptr, LastSweepIndex, true, true, true, false, true, window, 0);
  RestoreAsyncUpdates_DialogUt(saved);
}

void ToClipboard_OnlineRun(int32_t window) {
  if (LastSeries == nullptr || LastSweepIndex <= 0) return;
  // The flag holds only for this redraw; DrawLast_OnlineRun's own checks still decide whether
  // anything is drawn.
  DrawingToClipboard_OnlineGraphs = true;
  DrawLast_OnlineRun(window);
  DrawingToClipboard_OnlineGraphs = false;
}

// Redraws with the series' entry count as the sweep index into the given print window; a series
// without entries draws nothing.
void PrintGraph_OnlineRun(TreeNode series, GraphicsWindow printWindow, int32_t window) {
  if (series == nullptr || Entries_Tree(series) <= 0) return;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  DoDraw_OnlineRun(series, printWindow, Entries_Tree(series), true, true, true, false, true, window, 0);
  RestoreAsyncUpdates_DialogUt(saved);
}

// index is 0-based here: 0 for window 1, 1 for window 2.
bool HasGraph_OnlineRun(int32_t index) { return (index == 0 || index == 1) && onlinerun::Plotted[index]; }

// TRUE when any active graph of the current method is parametric; FALSE without a method.
bool HasParametric_OnlineRun() {
  if (M() == nullptr) return false;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    if (GraphActive_OnlineGraphs(g) && IsParametric_ParametricPlot(M()->graphs[g])) return true;
  }
  return false;
}

int32_t DrawOperations_OnlineRun() { return DrawOps; }
void ResetDrawOperations_OnlineRun() { DrawOps = 0; }
