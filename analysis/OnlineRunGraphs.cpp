/*
 * Keeps, for each analysis graph, a block of rows that gets one new row per analysed sweep, and
 * provides the readers that plot those rows. StoreFunctionResultsToGraph_OnlineRun puts the last
 * results into the next row. For a graph whose Y is trace-valued it stores references to the
 * traces instead. The block is a ring that wraps at the sweep limit, or it grows when extension is
 * set. lastRow is the newest row and highestRow the highest row ever filled; both are -1 when the
 * graph is empty, and ForEachDo_OnlineRun walks the rows oldest first. Y values are stored raw and
 * normalised on read, and the flags set here tell the drawing code whether to clear and redraw
 * every row.
 */
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunState.h"

#include "base/TermIO.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/StimBase.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace onlinerun {

// One store per graph index; only one of its two vectors is in use, chosen by the parametric flag
// that Rows and the readers test.
GraphStore Graphs[Graphs_OnlineBase];

// Sets the extremes to the opposite limits so that the first stored Y of each entry replaces them.
void ClearNormY(GraphStore& s) {
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    s.normMax[e] = -DBL_MAX;
    s.normMin[e] = DBL_MAX;
  }
}

// Marks graph g as empty (both row indices -1) and asks for its window to be cleared and rescaled;
// the rows keep their memory, which FreeAllValues releases.
void SetClearedFlags(int32_t g) {
  GraphStore& s = Graphs[g];
  s.needsClear = true;
  s.scaleChanged = true;
  s.drawAxes = s.foldWrap = s.rescale = s.drawGraph = s.redrawAllRows = false;
  s.wrapPage = 0;
  s.lastRow = s.highestRow = -1;
  s.methodIndex = s.firstGroup = s.firstSeries = 0;
  ClearNormY(s);
}

void SetAllClearedFlags() {
  SweepNumber_OnlineRun = 0;
  Cleared = true;
  Plotted[0] = Plotted[1] = false;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) SetClearedFlags(g);
}

void FreeAllValues() {
  for (GraphStore& s : Graphs) {
    // Swapping with an empty vector releases the capacity as well, which clear() would keep.
    std::vector<ValueRow>().swap(s.values);
    std::vector<TraceRow>().swap(s.traces);
    s.lastRow = s.highestRow = -1;
  }
}

}  // namespace onlinerun

using onlinerun::Graphs;
using onlinerun::GraphStore;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Valid(double x) { return std::isfinite(x); }

int32_t Rows(const GraphStore& s) {
  return static_cast<int32_t>(s.parametric ? s.traces.size() : s.values.size());
}

// Resizes the graph's block to `rows`, keeping what fits; FALSE (old block
// kept) when the memory is not there.
bool Resize(GraphStore& s, int32_t rows) {
  try {
    if (s.parametric) {
      s.traces.resize(static_cast<size_t>(rows));
      s.traces.shrink_to_fit();
    } else {
      s.values.resize(static_cast<size_t>(rows));
      s.values.shrink_to_fit();
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Shrinking may cut off the newest rows, so the indices are pulled down and never point past the
  // block.
  s.lastRow = std::min(s.lastRow, rows - 1);
  s.highestRow = std::min(s.highestRow, rows - 1);
  return true;
}

// Makes the block hold row lastRow, sized to `rows`, or with `extend` to the present size plus
// `rows`; a block that already holds lastRow is left alone. The size must reach OnlineMaxSwp, so a
// parametric ring, which wraps at OnlineMaxSwp inside a block of OnlineSweeps rows, always fits.
bool AllocateValues_31(GraphStore& s, int32_t rows, bool extend) {
  const int32_t present = Rows(s);
  if (present > 0 && s.lastRow + 1 <= present) return true;
  const int32_t wanted = extend ? present + rows : rows;
  if (wanted < Settings_Setup.OnlineMaxSwp) {
    OK_Alert("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
    return false;
  }
  if (Resize(s, wanted)) return true;
  // A failed growth only writes a line to the terminal because the earlier rows remain; a failed
  // first allocation raises an alert.
  if (present > 0) {
    WriteAlertLine_TermIO("Allocating Analysis storage expansion failed");
  } else {
    OK_Alert("Allocating Analysis storage failed");
  }
  return false;
}

// Parametric rows wrap at OnlineMaxSwp: with a limit of 200, lastRow 200 goes back to 0 and
// overwrites the oldest row.
void ScrollValues_32(GraphStore& s) {
  const int32_t limit = s.parametric ? Settings_Setup.OnlineMaxSwp : Settings_Setup.OnlineSweeps;
  if (s.lastRow >= limit) s.lastRow = 0;
}

// With the new row index set: makes sure the block holds it, wrapping or
// growing as the settings say.
bool CheckAllocValues_33(GraphStore& s) {
  if (Rows(s) == 0) {
    if (!AllocateValues_31(s, Settings_Setup.OnlineSweeps, false)) {
      WriteAlertLine_TermIO("Analysis storage: out of memory");
      return false;
    }
  }
  if (s.parametric) {
    ScrollValues_32(s);
    return true;
  }
  // Past the sweep limit the block either becomes a ring (lastRow back to 0) or grows by
  // GrowRows_OnlineRun rows. After a growth, the early check in AllocateValues_31 passes while
  // lastRow fits, so the block grows again only when it is full.
  if (s.lastRow >= Settings_Setup.OnlineSweeps) {
    if (!Settings_Setup.OnlineExtend) {
      s.lastRow = 0;
      return true;
    }
    return AllocateValues_31(s, GrowRows_OnlineRun, true);
  }
  // Below the limit, a block too small for lastRow is resized to OnlineSweeps rows.
  return s.lastRow < Rows(s) || AllocateValues_31(s, Settings_Setup.OnlineSweeps, false);
}

// For MinMax with extremes 2 and 6, y 4 gives (4-2)/(6-2) = 0.5; for ByMax with maximum 6 it gives
// 4/6.
double Normalized(const GraphStore& s, int32_t e, double y) {
  switch (static_cast<GraphNormalize>(s.normalize)) {
    case GraphNormalize::ByMax: return y / s.normMax[e];
    case GraphNormalize::MinMax: return (y - s.normMin[e]) / (s.normMax[e] - s.normMin[e]);
    case GraphNormalize::None: break;
  }
  return y;
}

// Takes a new raw Y into the entry's extremes. The rows keep their raw
// values and are normalised when read, so every stored row (also those of a
// wrapped ring) follows the present extremes without being rewritten.
double NormalizeEntry_72(GraphStore& s, int32_t e, double y) {
  // normMin is tracked only in MinMax mode; a change of either extreme sets rescale, because every
  // drawn row moves with it.
  const bool maxChanged = s.normMax[e] < y;
  const bool minChanged = s.normalize == static_cast<uint8_t>(GraphNormalize::MinMax) && s.normMin[e] > y;
  if (maxChanged) s.normMax[e] = y;
  if (minChanged) s.normMin[e] = y;
  if (maxChanged || minChanged) s.rescale = true;
  return Normalized(s, e, y);
}

// The new X of entry e in the last row sinks to its place in ascending X
// order, walking the ring backwards.
void SortEntry_73(GraphStore& s, int32_t e) {
  // n is the number of filled rows. In a full ring of 5 with lastRow 1, the walk visits 0, 4, 3, 2
  // and stops before it would return to 1.
  const int32_t n = std::max(s.highestRow, s.lastRow) + 1;
  if (n <= 1) return;
  int32_t i = s.lastRow;
  for (;;) {
    const int32_t p = (i + n - 1) % n;
    if (p == s.lastRow) break;
    onlinerun::ValueRow& here = s.values[static_cast<size_t>(i)];
    onlinerun::ValueRow& before = s.values[static_cast<size_t>(p)];
    if (here.x[e] >= before.x[e]) break;
    // Only this entry's x and y move, so each entry of a row is sorted on its own; older points
    // change place, hence the full redraw.
    std::swap(here.x[e], before.x[e]);
    std::swap(here.y[e], before.y[e]);
    s.needsClear = true;
    s.redrawAllRows = true;
    i = p;
  }
}

// Copies the function's traces, operand, range, equation and kind into the row entry, so the row
// keeps them apart from the method record.
void CopyParams(const AnalysisFunctionRecord& f, EntryTraceParams& p) {
  p.traceCount = f.yTrace;
  p.leftOperand = f.leftOperand;
  p.firstPoint = f.rangeFirst;
  p.pointCount = f.rangeCount;
  std::memcpy(p.equation, f.equation, sizeof p.equation);
  p.kind = f.kind;
  p.fitOption = f.doFit ? 1 : 0;
}

// Inactive entries get zeroed parameters of kind Trace; their traceCount of 0 makes
// GetEntryTarget_OnlineRun report no target.
EntryTraceParams EmptyParams() {
  EntryTraceParams p{};
  p.kind = static_cast<uint8_t>(AnalysisFunctionKind::Trace);
  return p;
}

// Frequency curves take the trace of their density partner, histogram
// amplitudes the bin count of their bins partner and bins the trace of their
// amplitudes.
void LinkPartners(AnalysisFunctionRecord& a, AnalysisFunctionRecord& b) {
  // Applied in both directions so the pairing works whichever function is X and which is Y; it
  // writes into the method's function records.
  auto link = [](AnalysisFunctionRecord& p, AnalysisFunctionRecord& q) {
    if (p.kind == static_cast<uint8_t>(AnalysisFunctionKind::Frequency) &&
        q.kind == static_cast<uint8_t>(AnalysisFunctionKind::Density)) {
      p.yTrace = q.yTrace;
    }
    if (p.kind == static_cast<uint8_t>(AnalysisFunctionKind::HistoBins) &&
        q.kind == static_cast<uint8_t>(AnalysisFunctionKind::HistoAmpl)) {
      q.leftOperand = p.leftOperand;
      p.yTrace = q.yTrace;
    }
  };
  link(a, b);
  link(b, a);
}

bool ValidGraph(int32_t g) { return g >= 0 && g < Graphs_OnlineBase; }

// A row counts only when it has been filled (up to highestRow) and lies inside the block.
bool ValidRow(int32_t g, int32_t row, int32_t entry) {
  return ValidGraph(g) && entry >= 0 && entry < EntriesPerGraph_OnlineBase && row >= 0 &&
         row <= Graphs[g].highestRow && row < Rows(Graphs[g]);
}

}  // namespace

// A graph is parametric as soon as one active entry has a trace-valued Y function; its rows then
// hold trace references instead of numbers.
bool IsParametric_OnlineRun(const AnalysisMethodRecord& method, int32_t graph) {
  if (!ValidGraph(graph)) return false;
  const AnalysisGraphRecord& g = method.graphs[graph];
  for (const GraphEntryRecord& e : g.entries) {
    if (!e.active) continue;
    const AnalysisFunctionRecord* y = GetFunction_OnlineBase(&method, e.yFunction);
    if (y != nullptr && IsTraceValued_OnlineBase(y->kind)) return true;
  }
  return false;
}

// Takes the results of the sweep just analysed into the next row of graph g, or into row 0 with
// `restart`. It returns FALSE only when the row could not be allocated; a row with no usable entry
// is dropped but still gives TRUE.
bool StoreFunctionResultsToGraph_OnlineRun(const AnalysisMethodRecord& method, TreeNode series, int32_t sweepIndex,
                                           int32_t g, bool restart) {
  if (!ValidGraph(g)) return false;
  GraphStore& s = Graphs[g];
  const AnalysisGraphRecord& graph = method.graphs[g];
  const bool parametric = IsParametric_OnlineRun(method, g);
  if (parametric != s.parametric) {
    // The graph changed its form: its rows mean nothing any more.
    std::vector<onlinerun::ValueRow>().swap(s.values);
    std::vector<onlinerun::TraceRow>().swap(s.traces);
    s.parametric = parametric;
    restart = true;
  }
  const int32_t previousLast = s.lastRow;
  const int32_t previousHighest = s.highestRow;
  if (restart) {
    s.lastRow = 0;
    s.highestRow = -1;
    s.firstGroup = s.firstSeries = 0;
    ClearNormY(s);
  } else {
    s.lastRow += 1;
  }
  s.normalize = graph.normalize;
  // The first series stored is recorded once, as its group and series entries in the tree.
  if ((s.firstGroup < 1 || s.firstSeries < 1) && series != nullptr) {
    s.firstGroup = GetEntry_Tree(GetParent_Tree(series));
    s.firstSeries = GetEntry_Tree(series);
  }
  if (!CheckAllocValues_33(s)) {
    // On allocation failure the indices go back, so the store is as it was before the call.
    s.lastRow = previousLast;
    s.highestRow = previousHighest;
    return false;
  }
  bool used = false;
  if (!parametric) {
    onlinerun::ValueRow row;
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) row.x[e] = row.y[e] = kNaN;
    bool sortWanted[EntriesPerGraph_OnlineBase] = {};
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      const GraphEntryRecord& entry = graph.entries[e];
      if (!entry.active) continue;
      const double x = GetLastResult_OnlineRun(entry.xFunction);
      const double y = GetLastResult_OnlineRun(entry.yFunction);
      double shown = y;
      // Normalising here updates the entry's extremes even when x is invalid, while the row keeps
      // the raw y.
      if (graph.normalize != 0 && Valid(y)) shown = NormalizeEntry_72(s, e, y);
      // Once one entry is usable, every later active entry is stored too, even with NaN values;
      // earlier unusable entries stay NaN.
      if (used || (Valid(x) && Valid(shown))) {
        row.x[e] = x;
        row.y[e] = y;
        sortWanted[e] = graph.sort;
        used = true;
      }
    }
    if (used) {
      s.values[static_cast<size_t>(s.lastRow)] = row;
      s.highestRow = std::max(s.highestRow, s.lastRow);
      for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
        // Sorting runs after the row is in place because it swaps values with older rows.
        if (sortWanted[e]) SortEntry_73(s, e);
      }
    }
  } else {
    onlinerun::TraceRow row;
    // The method is taken as writable because LinkPartners adjusts the partner functions' records.
    auto& m = const_cast<AnalysisMethodRecord&>(method);
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      const GraphEntryRecord& entry = graph.entries[e];
      TraceValueEntry& t = row.e[e];
      AnalysisFunctionRecord* fx = GetFunction_OnlineBase(&m, entry.xFunction);
      AnalysisFunctionRecord* fy = GetFunction_OnlineBase(&m, entry.yFunction);
      if (entry.active && fx != nullptr && fy != nullptr) {
        LinkPartners(*fx, *fy);
        CopyParams(*fx, t.x);
        CopyParams(*fy, t.y);
        // The row refers to its sweep by group, series and sweep index, which
        // GetEntryTarget_OnlineRun later resolves in the pulsed tree.
        t.groupIndex = series != nullptr ? GetEntry_Tree(GetParent_Tree(series)) : 0;
        t.seriesIndex = series != nullptr ? GetEntry_Tree(series) : 0;
        t.sweepIndex = sweepIndex;
        used = true;
      } else {
        t = TraceValueEntry{0, 0, 0, EmptyParams(), EmptyParams()};
      }
    }
    if (used) {
      s.traces[static_cast<size_t>(s.lastRow)] = row;
      s.highestRow = std::max(s.highestRow, s.lastRow);
    }
  }
  if (!used) {
    // The row is dropped; the oldest row it would have replaced stays.
    s.lastRow = previousLast < 0 || restart ? -1 : previousLast;
    if (restart) s.highestRow = -1;
  }
  return true;
}

double GetResult_X_OnlineRun(int32_t row, int32_t graph, int32_t entry) {
  if (!ValidRow(graph, row, entry) || Graphs[graph].parametric) return kNaN;
  return Graphs[graph].values[static_cast<size_t>(row)].x[entry];
}

// Y is normalised with the graph's present extremes at read time; NaN for a parametric graph or a
// row out of range.
double GetResult_Y_OnlineRun(int32_t row, int32_t graph, int32_t entry) {
  if (!ValidRow(graph, row, entry) || Graphs[graph].parametric) return kNaN;
  return Normalized(Graphs[graph], entry, Graphs[graph].values[static_cast<size_t>(row)].y[entry]);
}

bool GetEntryParams_OnlineRun(int32_t graph, int32_t entry, int32_t row, TraceValueEntry& params) {
  if (!ValidRow(graph, row, entry) || !Graphs[graph].parametric) return false;
  params = Graphs[graph].traces[static_cast<size_t>(row)].e[entry];
  return true;
}

// Resolves a parametric row's stored indices to series and sweep nodes. It returns TRUE only when
// the sweep exists and both X and Y name at least one trace.
bool GetEntryTarget_OnlineRun(int32_t graph, int32_t entry, int32_t row, TreeNode& series, TreeNode& sweep) {
  series = sweep = nullptr;
  TraceValueEntry t{};
  if (!GetEntryParams_OnlineRun(graph, entry, row, t)) return false;
  TreeNode group = Get_Tree(State_StimBase.handle.pulsedRoot, t.groupIndex);
  series = group != nullptr ? Get_Tree(group, t.seriesIndex) : nullptr;
  sweep = series != nullptr ? Get_Tree(series, t.sweepIndex) : nullptr;
  return sweep != nullptr && t.x.traceCount > 0 && t.y.traceCount > 0;
}

// Steps `row` through a graph's rows: the caller starts with state 0 and loops while this returns
// TRUE. Without allRows only lastRow is given (state 3). With allRows a wrapped ring is walked
// oldest first, state 1 over lastRow+1 to highestRow, then state 2 over 0 to lastRow. For example,
// highestRow 4 and lastRow 1 give 2, 3, 4, 0, 1. At the end row is incremented once more.
bool ForEachDo_OnlineRun(int32_t graph, bool allRows, int32_t& row, uint8_t& state) {
  if (!ValidGraph(graph)) {
    state = 4;
    return false;
  }
  const GraphStore& s = Graphs[graph];
  if (state == 0) {
    if (s.lastRow < 0) {
      state = 4;
    } else if (!allRows) {
      state = 3;
      row = s.lastRow;
    } else if (s.lastRow < s.highestRow) {
      state = 1;
      row = s.lastRow + 1;
    } else {
      state = 2;
      row = 0;
    }
  } else if (!allRows) {
    state = 4;
  } else if (state == 1) {
    if (row < s.highestRow) {
      ++row;
    } else {
      row = 0;
      state = 2;
    }
  } else if (state == 2) {
    if (row < s.lastRow) {
      ++row;
    } else {
      state = 4;
    }
  } else {
    state = 4;
  }
  if (state < 4) return true;
  ++row;
  return false;
}

void ClearGraph_OnlineRun(int32_t g) {
  if (!ValidGraph(g)) return;
  onlinerun::SetClearedFlags(g);
}

void ClearGraphs_OnlineRun() { onlinerun::SetAllClearedFlags(); }

int32_t LastRow_OnlineRun(int32_t graph) { return ValidGraph(graph) ? Graphs[graph].lastRow : -1; }
int32_t HighestRow_OnlineRun(int32_t graph) { return ValidGraph(graph) ? Graphs[graph].highestRow : -1; }
// TRUE only when a first series has been recorded for the graph.
bool FirstSeries_OnlineRun(int32_t graph, int32_t& group, int32_t& series) {
  group = ValidGraph(graph) ? Graphs[graph].firstGroup : 0;
  series = ValidGraph(graph) ? Graphs[graph].firstSeries : 0;
  return group > 0 && series > 0;
}
int32_t AllocatedRows_OnlineRun(int32_t graph) { return ValidGraph(graph) ? Rows(Graphs[graph]) : 0; }
bool NeedsClear_OnlineRun(int32_t graph) { return ValidGraph(graph) && Graphs[graph].needsClear; }
bool RedrawAllRows_OnlineRun(int32_t graph) { return ValidGraph(graph) && Graphs[graph].redrawAllRows; }
bool Rescale_OnlineRun(int32_t graph) { return ValidGraph(graph) && Graphs[graph].rescale; }
