/*
 * Turns the entries of an analysis graph into x/y curves: functions of traces such as transformed
 * values, time, stimulus, spectra and histograms. GetFunctionData_ParametricPlot computes one
 * function for one entry and row into a caller's buffer. It reads the samples held for display or,
 * when none are held, loads the trace into TraceBuffer_6 by lending that buffer to the trace
 * record. LoadOne_ParametricPlot pairs the x and y results in XBuffer_4 and YBuffer_5,
 * AutoRange_ParametricPlot scans the same functions to set axis limits, and Draw_ParametricPlot
 * loads and plots them row by row. Every call reuses these module buffers, so a result is only
 * valid until the next load.
 */
#include "analysis/ParametricPlot.h"

#include "analysis/OnlineFit.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRunState.h"
#include "analysis/OnlineSpectrum.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/ParserProcs.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/GraphPoly.h"
#include "stimulus/Stim.h"
#include "stimulus/StimBase.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using Kind = AnalysisFunctionKind;

// The curve buffers hold MaxSamplePoints 32-bit values, or half as many
// 64-bit values of a spectrum.
std::vector<float> XBuffer_4, YBuffer_5, TraceBuffer_6;
int32_t BufferSize_7 = 0;  // bytes of each block at the last allocation
float HistoBuffer_3[MaxHistoBins_ParametricPlot];

// Number of 32-bit values per buffer, taken from the size set by the latest allocation; a
// spectrum's doubles fill only half as many.
int32_t Capacity() { return BufferSize_7 / 4; }

// An empty vector means not yet allocated, so a block is allocated once until
// InitModule_ParametricPlot frees it. Its size is the larger of maxSamplePoints and 1024 values,
// recorded in BufferSize_7 before the attempt. The modal alert appears only for a failure before
// any allocation since the last reset; later failures go only to the terminal.
bool AllocateDrawBuffer_14(std::vector<float>& block) {
  if (!block.empty()) return true;
  const bool first = BufferSize_7 == 0;
  const int32_t points = std::max(State_StimBase.maxSamplePoints, 1024);
  BufferSize_7 = points * 4;
  try {
    block.assign(static_cast<size_t>(points), 0.0f);
  } catch (const std::bad_alloc&) {
    if (first) OK_Alert("ParametricPlot: draw buffer could not be allocated.");
    WriteAlertLine_TermIO("ParametricPlot: draw buffer could not be allocated.");
    return false;
  }
  return true;
}

// The x and y buffers serve every function; the trace buffer is allocated only when a trace has to
// be read from its file.
bool Buffers() { return AllocateDrawBuffer_14(XBuffer_4) && AllocateDrawBuffer_14(YBuffer_5); }

const PulsedTrace& T(TreeNode n) { return *static_cast<const PulsedTrace*>(n); }

TreeNode StimulationOf(TreeNode sweep) {
  // stimIndex counts from 1 in the stimulus tree; 0 or a missing tree gives null, and then no
  // segment is walked.
  const int32_t index = static_cast<const PulsedSweep*>(sweep)->stimIndex;
  TreeNode root = State_StimBase.handle.stimRoot;
  return root != nullptr && index >= 1 ? Get_Tree(root, index) : nullptr;
}

// The samples of a trace that lie in ramp segments, or the stimulus curve
// itself: one walk over the channel's segments from the first point on.
// `limit` is the number of curve values the walk may write or keep.
template <typename Visit>
void WalkSegments(const PulsedTrace& t, TreeNode sweep, TreeNode trace, int32_t firstPoint, int32_t held,
                  Visit&& visit) {
  TreeNode stimulation = StimulationOf(sweep);
  if (stimulation == nullptr) return;
  TreeNode channel = GetTraceDASource_StimDecode(t, stimulation);
  if (channel == nullptr) return;
  const int32_t sweepCount = static_cast<const PulsedSweep*>(sweep)->sweepCount;
  // pos counts the points of the segments already passed, so firstPoint is measured from the first
  // segment. Each segment is clipped to the held samples (len), then to its part from firstPoint
  // on (use). Example: firstPoint 30 with a first segment of 50 points gives use 20, and the next
  // segment starts at pos 50 and is used whole.
  int64_t pos = 0;
  double previous = 0.0;
  const int32_t n = Count_Stim(channel);
  for (int32_t s = 1; s <= n; ++s) {
    const double amp = SegmentAmplitude_OnlineFit(sweep, trace, stimulation, s);
    int64_t first = 0, m = 0;
    SegmentPoints_StimDecode(sweepCount, stimulation, channel, t.xInterval, s, first, m);
    if (first >= 0 && m > 0) {
      const int64_t len = std::min<int64_t>(m, held - first);
      if (len > 0) {
        const int64_t use = pos < firstPoint ? len - (firstPoint - pos) : len;
        const TreeNode segment = Child_Stim(channel, s);
        const bool ramp = segment != nullptr &&
                          AsSegment_Stim(segment)->segClass == static_cast<uint8_t>(SegmentClass::Ramp);
        if (use > 0) visit(ramp, previous, amp, m, len, use);
        pos += len;
      }
    }
    previous = amp;
  }
}

int32_t ComputeStimulus_19(TreeNode trace, TreeNode sweep, float* values, const EntryTraceParams& p) {
  const PulsedTrace& t = T(trace);
  int64_t written = 0;
  const int64_t room = Capacity();
  WalkSegments(t, sweep, trace, p.firstPoint, t.loadedPoints,
               [&](bool ramp, double previous, double amp, int64_t m, int64_t len, int64_t use) {
                 if (ramp) {
                   // A ramp rises linearly from the previous segment's amplitude to its own over
                   // its m points, and v starts len - use steps in to skip the points before
                   // firstPoint. Example: previous 0, amplitude 10, m = len = 10 and use 4 give 7,
                   // 8, 9, 10.
                   const double slope = (amp - previous) / static_cast<double>(m);
                   double v = previous + slope * static_cast<double>(len - use);
                   for (int64_t i = 0; i < use && written < room; ++i) {
                     v += slope;
                     values[written++] = static_cast<float>(v);
                   }
                 } else if (p.fitOption == 0) {
                   for (int64_t i = 0; i < use && written < room; ++i) values[written++] = static_cast<float>(amp);
                 }
               });
  return static_cast<int32_t>(written);
}

// Keeps the values of the curve that lie in ramp segments; the walk stops at
// the curve's own count, so nothing past it is taken.
int32_t RampSegmentsOnly_20(TreeNode trace, TreeNode sweep, float* values, int32_t firstPoint, int32_t count) {
  const PulsedTrace& t = T(trace);
  // r is the read position over the curve and w the write position. Since w never passes r, ramp
  // values move down with memmove over overlapping ranges. Example: count 100 with segments of 40
  // (level), 30 and 50 (ramps) keeps values 40..69 and then 70..99, returning 60.
  int64_t r = 0, w = 0;
  WalkSegments(t, sweep, trace, firstPoint, t.loadedPoints,
               [&](bool ramp, double, double, int64_t, int64_t, int64_t use) {
                 const int64_t take = std::clamp<int64_t>(count - r, 0, use);
                 if (ramp && take > 0) {
                   std::memmove(values + w, values + r, static_cast<size_t>(take) * sizeof(float));
                   w += take;
                 }
                 r += use;
               });
  return static_cast<int32_t>(w);
}

int32_t ComputeTraceXaxis_16(const PulsedTrace& t, float* values, int32_t first, int32_t n) {
  // Time of point `first` from the trace's time offset, plus its start only when traceFlag is set,
  // then stepping by the sample interval.
  double x = t.timeOffset + first * t.xInterval + (t.traceFlag ? t.xStart : 0.0);
  for (int32_t i = 0; i < n; ++i) {
    values[i] = static_cast<float>(x);
    x += t.xInterval;
  }
  return n;
}

void GetHistoRange_17(int32_t g, int32_t e, const PulsedTrace& t, int32_t bins, double& start, double& width) {
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  const onlinerun::GraphStore& s = onlinerun::Graphs[g];
  // The half range takes the trace's yRange after a scale change, or grows to it when rescaling;
  // otherwise the stored value stays. Example: yRange 5 with 100 bins gives width 0.1.
  if (s.scaleChanged || (s.rescale && d.histoHalfRange[e] < t.yRange)) d.histoHalfRange[e] = t.yRange;
  start = d.histoHalfRange[e];
  width = 2 * start / bins;
}

// A histogram has at most as many bins as its count buffer; a larger count
// from a function's operand is refused rather than written past the end.
bool BinsAllowed(int32_t bins) {
  if (bins <= MaxHistoBins_ParametricPlot) return true;
  WriteAlertLine_TermIO("  ## Histogram: at most 1024 bins ## ");
  return false;
}

// Transforms the n values in y in place for the entry's function and returns how many are valid.
// The inverse, ln and log variants are then applied to that many values, and kinds not listed give
// 0.
int32_t PerformMath_18(int32_t g, int32_t e, TreeNode sweep, TreeNode trace, float* y, const EntryTraceParams& p,
                       int32_t n) {
  const PulsedTrace& t = T(trace);
  const double dt = t.xInterval;
  int32_t count = 0;
  switch (static_cast<Kind>(p.kind)) {
    case Kind::Trace:
    case Kind::InverseTrace:
    case Kind::LnTrace:
    case Kind::LogTrace: count = n; break;
    case Kind::Charge:
    case Kind::InverseCharge:
    case Kind::LnCharge:
    case Kind::LogCharge: {
      // Running trapezoid integral: y[i - 1] becomes the area up to point i, with a NaN step
      // counted as 0. Example: 1, 1, 1 at dt 0.5 gives 0.5, 1.0 and count 2, with the last slot
      // set to 0.
      double sum = 0;
      for (int32_t i = 1; i < n; ++i) {
        double d = (static_cast<double>(y[i - 1]) + y[i]) * (0.5 * dt);
        if (std::isnan(d)) d = 0;
        sum += d;
        y[i - 1] = static_cast<float>(sum);
      }
      if (n > 0) {
        y[n - 1] = 0;
        count = n - 1;
      }
      break;
    }
    case Kind::TraceDt:
      // Forward difference per unit of x; the result has one value fewer, and the last slot is set
      // to 0.
      for (int32_t i = 1; i < n; ++i) y[i - 1] = static_cast<float>((static_cast<double>(y[i]) - y[i - 1]) * (1 / dt));
      if (n > 0) {
        y[n - 1] = 0;
        count = n - 1;
      }
      break;
    case Kind::TraceEquation: {
      char error[128] = {};
      // The parser reads trace data through the online or the offline access. Any error text is
      // shown and discards the result.
      const TraceDataProc access = IsOnlineAnalysis_OnlineBase != 0 ? OnlinePulsed_TraceCountToDataAdr_ParserProcs
                                                                     : Offline_TraceCountToDataAdr_ParserProcs;
      count = ComputeTraceEquation_OnlineFit(sweep, t.xStart, dt, n, p.firstPoint, y,
                                             StrRef(p.equation, sizeof p.equation), access, error);
      if (error[0] != '\0') {
        WriteAlertLine_TermIO(StrRef::FromC(error));
        count = 0;
      }
      break;
    }
    case Kind::HistoAmpl: {
      // leftOperand is the bin count. Counts are cleared and filled only when the width is
      // positive, so a zero range gives all-zero bins, and the counts then replace the samples in
      // y.
      const int32_t b = p.leftOperand;
      if (b <= 0 || n <= 0 || !BinsAllowed(b)) return 0;
      double start = 0, width = 0;
      GetHistoRange_17(g, e, t, b, start, width);
      int32_t below = 0, above = 0;
      std::fill(HistoBuffer_3, HistoBuffer_3 + b, 0.0f);
      if (width > 0) Histogram_VectorReal(y, n, start, width, HistoBuffer_3, b, below, above);
      std::copy(HistoBuffer_3, HistoBuffer_3 + b, y);
      count = b;
      break;
    }
    case Kind::HistoBins: {
      // Bin positions need only the range, not samples: j · width - start. Example: half range 5
      // and 10 bins give -5, -4 … 4.
      const int32_t b = p.leftOperand;
      if (b <= 0 || !BinsAllowed(b)) return 0;
      double start = 0, width = 0;
      GetHistoRange_17(g, e, t, b, start, width);
      for (int32_t j = 0; j < b; ++j) y[j] = static_cast<float>(j * width - start);
      count = b;
      break;
    }
    default: return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    const double v = y[i];
    switch (static_cast<Kind>(p.kind)) {
      case Kind::InverseTrace:
      case Kind::InverseCharge: y[i] = static_cast<float>(1.0 / v); break;
      case Kind::LnTrace:
      // Magnitudes at or below 1e-32 give the floor ln(1e-32), or log10(1e-32) = -32, instead of
      // an infinite value; the sign is dropped.
      case Kind::LnCharge: y[i] = std::fabs(v) <= 1e-32 ? -73.682724f : static_cast<float>(std::log(std::fabs(v))); break;
      case Kind::LogTrace:
      case Kind::LogCharge: y[i] = std::fabs(v) <= 1e-32 ? -32.0f : static_cast<float>(std::log10(std::fabs(v))); break;
      default: break;
    }
  }
  return count;
}

// True for the last sweep of the series being acquired right now; its data is then not loaded from
// file.
bool AcquiringNow(TreeNode series, TreeNode sweep) {
  return State_StimBase.acquiring && series == State_StimBase.lastAcquiredSeries &&
         GetEntry_Tree(sweep) == Entries_Tree(series);
}

bool GetEntryParams_24(int32_t g, int32_t e, int32_t row, bool isX, TreeNode& series, TreeNode& sweep,
                       EntryTraceParams& p) {
  // Picks the x or y parameters of the entry for this row; a trace count of 0 means that side has
  // no trace, and the row is skipped.
  TraceValueEntry t{};
  if (!GetEntryTarget_OnlineRun(g, e, row, series, sweep) || !GetEntryParams_OnlineRun(g, e, row, t)) return false;
  p = isX ? t.x : t.y;
  return p.traceCount > 0;
}

void GetLimits(const void* values, int32_t count, bool isLong, double& lo, double& hi, bool& have) {
  double mn = 0, mx = 0;
  int32_t i0 = 0, i1 = 0;
  if (isLong) {
    Limits_VectorLongReal(static_cast<const double*>(values), count, mn, mx, i0, i1, true);
  } else {
    Limits_VectorReal(static_cast<const float*>(values), count, mn, mx, i0, i1, true);
  }
  // Only finite limits widen lo and hi, and `have` is set only when one of them moved.
  if (!std::isfinite(mn) || !std::isfinite(mx) || mn > mx) return;
  if (mn < lo) {
    lo = mn;
    have = true;
  }
  if (mx > hi) {
    hi = mx;
    have = true;
  }
}

// The lowest position whose count exceeds 0.1 is searched among all bins but the last two, and the
// highest above it; both only widen lo and hi. With no low bin found, only the last bin is tried
// for the top. Example: counts 0, 0, 3, 5, 0 at -2..2 give lo 0 and hi 1.
bool GetHistoLimits_23(const float* positions, const float* counts, int32_t n, double& lo, double& hi) {
  if (n <= 0) return false;
  bool found = false;
  int32_t i = -1;
  for (int32_t k = 0; k <= n - 3; ++k) {
    if (counts[k] > 0.1f) {
      i = k;
      lo = std::min(lo, static_cast<double>(positions[k]));
      found = true;
      break;
    }
  }
  const int32_t from = i < 0 ? std::max(0, n - 2) : i;
  for (int32_t j = n - 1; j > from; --j) {
    if (counts[j] > 0.1f) {
      hi = std::max(hi, static_cast<double>(positions[j]));
      found = true;
      break;
    }
  }
  return found;
}

void GetMinMax_25(int32_t g, const AnalysisGraphRecord& graph, bool isX, bool allRows, double& lo, double& hi,
                  bool& have) {
  // Starts from an empty range and widens it over every active entry and every row that
  // ForEachDo_OnlineRun yields. For a HistoBins axis, the other axis's counts are computed into
  // the other buffer so only occupied bins count, which overwrites both buffers. A 2% margin is
  // then added: 0 .. 10 becomes -0.2 .. 10.2.
  lo = DBL_MAX;
  hi = -DBL_MAX;
  have = false;
  std::vector<float>& mine = isX ? XBuffer_4 : YBuffer_5;
  std::vector<float>& other = isX ? YBuffer_5 : XBuffer_4;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (!graph.entries[e].active) continue;
    int32_t row = 0;
    uint8_t state = 0;
    while (ForEachDo_OnlineRun(g, allRows, row, state)) {
      TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
      EntryTraceParams p{};
      if (!GetEntryParams_24(g, e, row, isX, series, sweep, p)) continue;
      int32_t count = 0;
      if (!GetFunctionData_ParametricPlot(g, e, mine.data(), count, series, sweep, p, trace)) continue;
      if (p.kind == static_cast<uint8_t>(Kind::HistoBins)) {
        EntryTraceParams q{};
        int32_t counts = 0;
        TreeNode otherTrace = nullptr;
        if (!GetEntryParams_24(g, e, row, !isX, series, sweep, q) ||
            !GetFunctionData_ParametricPlot(g, e, other.data(), counts, series, sweep, q, otherTrace))
          continue;
        if (GetHistoLimits_23(mine.data(), other.data(), std::min(count, counts), lo, hi)) have = true;
        continue;
      }
      if (count > 0) {
        GetLimits(mine.data(), count, GetFunctionCategory_ParametricPlot(p.kind) == FunctionCategory::Spectrum, lo,
                  hi, have);
      }
    }
  }
  if (have) {
    const double d = 0.02 * std::fabs(hi - lo);
    lo -= d;
    hi += d;
  }
}

void GetMeanAtStart_26(int32_t g, const AnalysisGraphRecord& graph, bool isX, double half, double& lo, double& hi,
                       bool& have) {
  // Centres the current width (half on each side) on the mean of the first 100 values or fewer of
  // the first active entry with a trace on row 0. If that entry's data cannot be computed, there
  // is no result.
  have = false;
  std::vector<float>& mine = isX ? XBuffer_4 : YBuffer_5;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (!graph.entries[e].active) continue;
    TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
    EntryTraceParams p{};
    if (!GetEntryParams_24(g, e, 0, isX, series, sweep, p)) continue;
    int32_t count = 0;
    if (!GetFunctionData_ParametricPlot(g, e, mine.data(), count, series, sweep, p, trace)) return;
    if (count <= 0) continue;
    const int32_t n = std::min(count, 100);
    const double m = GetFunctionCategory_ParametricPlot(p.kind) == FunctionCategory::Spectrum
                         ? Mean_VectorLongReal(reinterpret_cast<const double*>(mine.data()), n, true)
                         : Mean_VectorReal(mine.data(), n, true);
    lo = m - half;
    hi = m + half;
    have = true;
    return;
  }
}

void Report(AxisScalingRecord& a, bool isMin, double v) {
  // Writes a computed limit back into the axis settings only when the axis is not in mode 0.
  if (a.mode == 0) return;
  (isMin ? a.min : a.max) = v;
}

}  // namespace

FunctionCategory GetFunctionCategory_ParametricPlot(int32_t kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::Frequency:
    case Kind::Density: return FunctionCategory::Spectrum;
    case Kind::Stimulus:
    case Kind::Trace:
    case Kind::Charge:
    case Kind::InverseTrace:
    case Kind::InverseCharge:
    case Kind::LnTrace:
    case Kind::LnCharge:
    case Kind::LogTrace:
    case Kind::LogCharge:
    case Kind::TraceX:
    case Kind::TraceDt:
    case Kind::TraceEquation: return FunctionCategory::Curve;
    case Kind::HistoAmpl:
    case Kind::HistoBins: return FunctionCategory::Histogram;
    default: return FunctionCategory::None;
  }
}

void InitModule_ParametricPlot() {
  // Swapping with empty vectors frees the memory. BufferSize_7 0 makes the next allocation failure
  // show the modal alert again.
  std::vector<float>().swap(XBuffer_4);
  std::vector<float>().swap(YBuffer_5);
  std::vector<float>().swap(TraceBuffer_6);
  BufferSize_7 = 0;
}

void Shutdown_ParametricPlot() { InitModule_ParametricPlot(); }

bool IsEntryValid_ParametricPlot(GraphEntryRecord& entry, StrVar message) {
  Clear_Strings(message);
  // Function indices below 1 are set to 1 in the entry itself. Both functions must exist and share
  // a category; a histogram needs two different kinds, and curves need the same doFit flag on both
  // sides.
  if (entry.xFunction <= 0) entry.xFunction = 1;
  if (entry.yFunction <= 0) entry.yFunction = 1;
  const AnalysisFunctionRecord* x = GetFunction_OnlineBase(OnlineMethod_OnlineBase, entry.xFunction);
  const AnalysisFunctionRecord* y = GetFunction_OnlineBase(OnlineMethod_OnlineBase, entry.yFunction);
  if (x == nullptr || y == nullptr) {
    Assign_Strings(message, "NIL function.");
    return false;
  }
  const FunctionCategory cx = GetFunctionCategory_ParametricPlot(x->kind);
  const FunctionCategory cy = GetFunctionCategory_ParametricPlot(y->kind);
  if (cx != cy || (cx == FunctionCategory::Histogram && x->kind == y->kind)) {
    Assign_Strings(message, "Entry contains invalid combination of function types.");
    return false;
  }
  if (cx == FunctionCategory::Curve && x->doFit != y->doFit) {
    Assign_Strings(message, "The \"Ramps\" flag must be equal in both entries.");
    return false;
  }
  return true;
}

bool IsGraphValid_ParametricPlot(const AnalysisGraphRecord& graph) {
  // The graph is valid as soon as one active entry passes. A copy is checked so the defaults are
  // not written into the graph, and the message is dropped.
  for (const GraphEntryRecord& e : graph.entries) {
    if (!e.active) continue;
    GraphEntryRecord copy = e;
    char message[81];
    if (IsEntryValid_ParametricPlot(copy, message)) return true;
  }
  return false;
}

bool IsExportable_ParametricPlot(const AnalysisFunctionRecord* function) {
  return function != nullptr && GetFunctionCategory_ParametricPlot(function->kind) != FunctionCategory::None;
}

bool IsGraphable_ParametricPlot(const AnalysisGraphRecord& graph) {
  if (!IsGraphValid_ParametricPlot(graph)) return false;
  for (const GraphEntryRecord& e : graph.entries) {
    if (e.active && IsExportable_ParametricPlot(GetFunction_OnlineBase(OnlineMethod_OnlineBase, e.xFunction)))
      return true;
  }
  return false;
}

bool IsParametric_ParametricPlot(const AnalysisGraphRecord& graph) { return IsGraphable_ParametricPlot(graph); }

bool GetFunctionData_ParametricPlot(int32_t g, int32_t entry, void* out, int32_t& count, TreeNode series,
                                    TreeNode sweep, const EntryTraceParams& p, TreeNode& trace) {
  count = 0;
  trace = nullptr;
  if (sweep == nullptr || out == nullptr || !Buffers()) return false;
  if (!TraceCountToTrace_Display(sweep, p.traceCount, trace) || trace == nullptr || T(trace).traceCount == 0)
    return false;
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  // Uses the samples held for display when there are any. Otherwise the trace record is pointed at
  // TraceBuffer_6, loaded from file up to the buffer capacity, and restored afterwards, on failure
  // as on success.
  const float* samples = GetTraceData_Display(series, sweep, trace, false);
  int32_t held = 0, firstHeld = 0;
  PulsedTrace saved{};
  bool loaded = false;
  if (samples != nullptr) {
    held = t.loadedPoints;
    firstHeld = t.firstLoadedPoint;
  } else {
    if (AcquiringNow(series, sweep) || !AllocateDrawBuffer_14(TraceBuffer_6)) return false;
    saved = t;
    t.samples = TraceBuffer_6.data();
    t.sampleBuffer = nullptr;
    t.blockBytes = BufferSize_7;
    const int32_t n = std::min(t.dataPoints, Capacity());
    if (!LoadTrace_DataFile(sweep, trace, nullptr, n, 0, false, true)) {
      t = saved;
      return false;
    }
    samples = TraceBuffer_6.data();
    held = t.loadedPoints;
    firstHeld = 0;
    loaded = true;
  }
  // The cursor range is taken from the samples that are held, never past them.
  const int64_t first = static_cast<int64_t>(p.firstPoint) - firstHeld;
  // Example: firstPoint 100, first held point 80, 50 points and 120 held give from 20 and 50
  // points; with only 60 held, 40 points.
  const int64_t from = std::clamp<int64_t>(first, 0, held);
  const int64_t upto = std::clamp<int64_t>(first + std::max(p.pointCount, 0), 0, held);
  const int32_t points = static_cast<int32_t>(std::min<int64_t>(upto - from, Capacity()));
  float* values = static_cast<float*>(out);
  switch (static_cast<Kind>(p.kind)) {
    // TraceX uses the absolute first point. Spectra write doubles into the same buffer, at most
    // 512 of them.
    case Kind::TraceX: count = ComputeTraceXaxis_16(t, values, p.firstPoint, points); break;
    case Kind::Frequency:
      count = ComputeFrequency_OnlineSpectrum(static_cast<double*>(out), samples + from, points, t.xInterval);
      break;
    case Kind::Density:
      count = ComputeDensity_OnlineSpectrum(static_cast<double*>(out), samples + from, points, t.xInterval);
      break;
    // Histogram positions are computed with no samples (n = 0).
    case Kind::HistoBins: count = PerformMath_18(g, entry, sweep, trace, values, p, 0); break;
    case Kind::Stimulus: count = ComputeStimulus_19(trace, sweep, values, p); break;
    default:
      if (points >= 1) {
        std::copy(samples + from, samples + from + points, values);
        count = PerformMath_18(g, entry, sweep, trace, values, p, points);
      }
      break;
  }
  const Kind kind = static_cast<Kind>(p.kind);
  // With the ramps option, results of the kinds Trace through TraceX in enum order, TraceDt and
  // TraceEquation keep only their ramp-segment values.
  if (p.fitOption != 0 && ((kind >= Kind::Trace && kind <= Kind::TraceX) || kind == Kind::TraceDt ||
                           kind == Kind::TraceEquation)) {
    count = RampSegmentsOnly_20(trace, sweep, values, p.firstPoint, count);
  }
  if (loaded) t = saved;
  return true;
}

int32_t CompressionFactor_ParametricPlot(double pageSeconds, double dt, int32_t windowMaxSize) {
  // The smallest power of two f that brings a page of points down to at most four times the window
  // size less one; the 9e18 cap keeps the conversion in range. Example: 1 s at 10 µs is 100000
  // points, and with window 500 the limit 1999 is met after six halvings, so f = 64.
  const int64_t limit = 4 * static_cast<int64_t>(windowMaxSize) - 1;
  // Without an open window there is no size to compress to.
  if (limit < 1 || !(dt > 0) || !std::isfinite(pageSeconds / dt)) return 1;
  int64_t p = static_cast<int64_t>(std::min(pageSeconds / dt, 9e18));
  int32_t f = 1;
  while (p > limit && f < (1 << 30)) {
    f *= 2;
    p /= 2;
  }
  return f;
}

bool LoadOne_ParametricPlot(int32_t g, int32_t entry, int32_t row, TreeNode& series, TreeNode& sweep,
                            TreeNode& xTrace, TreeNode& yTrace, const void*& xValues, const void*& yValues,
                            int32_t& count, bool& isLong) {
  count = 0;
  isLong = false;
  xTrace = yTrace = nullptr;
  xValues = yValues = nullptr;
  if (!Buffers()) return false;
  TraceValueEntry t{};
  if (!GetEntryTarget_OnlineRun(g, entry, row, series, sweep) || !GetEntryParams_OnlineRun(g, entry, row, t))
    return false;
  // Both sides must give at least two values. Histograms and spectra take the x side's count, and
  // spectra are flagged as double arrays.
  int32_t nx = 0, ny = 0;
  if (!GetFunctionData_ParametricPlot(g, entry, XBuffer_4.data(), nx, series, sweep, t.x, xTrace) ||
      !GetFunctionData_ParametricPlot(g, entry, YBuffer_5.data(), ny, series, sweep, t.y, yTrace) || nx <= 1 ||
      ny <= 1)
    return false;
  xValues = XBuffer_4.data();
  yValues = YBuffer_5.data();
  switch (GetFunctionCategory_ParametricPlot(t.x.kind)) {
    case FunctionCategory::Histogram: count = nx; return true;
    case FunctionCategory::Spectrum:
      count = nx;
      isLong = true;
      return true;
    case FunctionCategory::None: return false;
    case FunctionCategory::Curve: break;
  }
  // Curves pair up to the shorter count. When compression is on and both traces' x units begin
  // with 's', count becomes count / f, and count · f values of each buffer are compressed by f in
  // place; any remainder is dropped. Example: 1000 values with f 64 give 15.
  count = std::min(nx, ny);
  const PulsedTrace& tx = T(xTrace);
  if (Settings_Setup.CompressVectors && tx.xUnit[0] == 's' && T(yTrace).xUnit[0] == 's') {
    const int32_t f = CompressionFactor_ParametricPlot(static_cast<const PulsedSeries*>(series)->pageWidth, tx.xInterval,
                                                       WindowMaxSize_OnlineGraphs(g));
    if (f > 1) {
      count /= f;
      Compress_VectorReal(XBuffer_4.data(), XBuffer_4.data(), count * f, f, 1.0, 0.0);
      Compress_VectorReal(YBuffer_5.data(), YBuffer_5.data(), count * f, f, 1.0, 0.0);
    }
  }
  return true;
}

void AutoRange_ParametricPlot(int32_t g, const AnalysisGraphRecord& constGraph, bool allowNew, bool newSeries) {
  // The graph record is written through const_cast: nice tick counts and, via Report, the found
  // limits go into its axis settings.
  AnalysisGraphRecord& graph = const_cast<AnalysisGraphRecord&>(constGraph);
  onlinerun::GraphStore& s = onlinerun::Graphs[g];
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  // keep means the current drawing stays and is overlaid: no clear is pending, and sweeps are
  // overlaid or the graph is being printed or copied. autoSeries and autoSweep mean some axis is
  // in mode 1 or mode 2; with both axes in mode 0, only the clear flag is decided.
  const bool keep = !s.needsClear && (graph.overlaySweeps || Printing_OnlineGraphs || DrawingToClipboard_OnlineGraphs);
  const bool keepSeries = keep && graph.overlay;
  const bool autoSeries = graph.xScaling.mode == 1 || graph.yScaling.mode == 1;
  const bool autoSweep = graph.xScaling.mode == 2 || graph.yScaling.mode == 2;
  const bool bothFixed = graph.xScaling.mode == 0 && graph.yScaling.mode == 0;
  if (bothFixed) {
    if (!keep && allowNew) s.needsClear = true;
  } else if (autoSeries && s.redrawAllRows) {
    s.redrawAllRows = graph.overlaySweeps;
  }
  // Limits are recomputed only when the rescale flag is set and the buffers exist.
  if (!s.rescale || !Buffers()) return;
  if (allowNew && (!keep || (autoSeries && !keepSeries))) s.needsClear = true;
  // widenOnly: with nothing to clear, limits only grow, so rows already drawn stay inside the
  // axes.
  const bool widenOnly = (autoSeries || (autoSweep && keep)) && !s.needsClear;
  // A full redraw of overlaid sweeps draws every row: its range covers them.
  const bool allRows = autoSeries || (autoSweep && (keep || s.redrawAllRows));
  for (int32_t axis = 0; axis < 2; ++axis) {
    const bool isX = axis == 0;
    AxisScalingRecord& a = isX ? graph.xScaling : graph.yScaling;
    double& cmin = isX ? d.xMin : d.yMin;
    double& cmax = isX ? d.xMax : d.yMax;
    double lo = 0, hi = 0;
    bool have = false;
    // A scanned axis restarts from an empty range when the graph will be cleared, and includeZero
    // stretches it to hold 0. A mode 0 axis is centred on the data when centred; otherwise it
    // takes its fixed limits, applied only for a new series and only when they differ.
    if (a.mode != 0) {
      if (s.needsClear) {
        cmin = DBL_MAX;
        cmax = -DBL_MAX;
      }
      GetMinMax_25(g, graph, isX, allRows, lo, hi, have);
      if (a.includeZero && have) {
        if (lo > 0) lo = 0;
        if (hi < 0) hi = 0;
      }
    } else if (a.centered) {
      GetMeanAtStart_26(g, graph, isX, (cmax - cmin) / 2, lo, hi, have);
    } else {
      lo = a.min;
      hi = a.max;
      have = newSeries && (lo != cmin || hi != cmax);
    }
    if (!have) continue;
    if (a.niceValues) {
      int32_t ticks = 0;
      NiceValues_Graph(lo, hi, a.ticCount, ticks);
      a.niceTicCount = ticks;
    }
    // Any moved limit flags a scale change and a clear, so the graph is redrawn.
    if (!widenOnly || lo < cmin) {
      if (lo != cmin) {
        cmin = lo;
        s.scaleChanged = s.needsClear = true;
        Report(a, true, lo);
      }
    }
    if (!widenOnly || hi > cmax) {
      if (hi != cmax) {
        cmax = hi;
        s.scaleChanged = s.needsClear = true;
        Report(a, false, hi);
      }
    }
  }
  // Overlaid rows drawn under the old scale are redrawn in full on the next draw.
  if (autoSweep && s.scaleChanged && keep) s.redrawAllRows = true;
}

void Draw_ParametricPlot(int32_t g, const AnalysisGraphRecord& graph) {
  if (!Buffers()) return;
  onlinerun::GraphStore& s = onlinerun::Graphs[g];
  s.methodIndex = OnlineMethod_OnlineBase != nullptr ? GetEntry_Tree(OnlineMethod_OnlineBase) : 0;
  GraphicsWindow plot = GraphDescr_OnlineGraphs[g].graph.plotArea;
  if (plot == nullptr) return;
  int32_t row = 0;
  uint8_t state = 0;
  // Draws each row that ForEachDo_OnlineRun yields (all rows when redrawAllRows is set) for every
  // active entry, skipping unmarked sweeps when only marked ones are shown.
  while (ForEachDo_OnlineRun(g, s.redrawAllRows, row, state)) {
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      const GraphEntryRecord& entry = graph.entries[e];
      if (!entry.active) continue;
      TreeNode series = nullptr, sweep = nullptr, xTrace = nullptr, yTrace = nullptr;
      if (!GetEntryTarget_OnlineRun(g, e, row, series, sweep)) continue;
      if (State_StimBase.markedOnly && !GetMark_Tree(sweep)) continue;
      const void* xv = nullptr;
      const void* yv = nullptr;
      int32_t count = 0;
      bool isLong = false;
      if (!LoadOne_ParametricPlot(g, e, row, series, sweep, xTrace, yTrace, xv, yv, count, isLong)) continue;
      const int32_t traceCount = T(yTrace).traceCount;
      // The colour comes from the trace colour table when the entry asks for it and the trace
      // count fits the table; otherwise the entry's own colour is used.
      if (entry.traceColor && traceCount > 0 && traceCount < kTraceEntries_Setup) {
        SetRGBForeColor_Graphics(plot, Colour_Display(Settings_Setup.TraceRGB[traceCount]));
      } else {
        SetRGBForeColor_Graphics(plot, entry.color);
      }
      // Spectra are drawn as double lines. Marker 0 means lines only; otherwise the optional
      // connecting line is drawn under the markers.
      if (isLong) {
        PolyvectorLongReal_GraphPoly(plot, static_cast<const double*>(xv), static_cast<const double*>(yv), count,
                                     false);
        continue;
      }
      const float* x = static_cast<const float*>(xv);
      const float* y = static_cast<const float*>(yv);
      if (entry.marker == 0) {
        PolyvectorReal_GraphPoly(plot, x, y, count, false);
        continue;
      }
      if (entry.connect) PolyvectorReal_GraphPoly(plot, x, y, count, false);
      SetMarkerSize_Graphics(plot, entry.markerSize);
      SetMarker_Graphics(plot, entry.marker);
      SetMarkerColor_OnlineGraphs(g, e, plot);
      MarkerListReal_GraphPoly(plot, x, y, count, false);
    }
  }
}
