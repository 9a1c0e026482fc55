/*
 * Evaluates the current analysis method's functions on one sweep and passes the results to the
 * result matrix, the notebook and the graphs. DoAnalysis_OnlineRun is the entry point shared by
 * the online, offline and plot-only paths. It picks a method for a new series through the
 * installed hooks, decides whether graphs are wiped and the sweep numbering restarts, sets the
 * cursor ranges of trace-valued functions, runs AnalyzeSweep_83 unless only plotting, and draws.
 * Evaluate dispatches each function by kind to helpers that locate its trace and stimulus segment
 * and fill a Result with value and unit. The state that persists between sweeps is the sweep
 * counter, the time origin TimeStart_2, the new-series flag and the hook tables, whose null
 * entries fall back to no-op defaults.
 */
#include "analysis/OnlineRun.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineRunDraw.h"
#include "analysis/OnlineRunState.h"

#include "base/LongMath.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/ParserProcs.h"
#include "numerics/LinReg.h"
#include "numerics/Parser.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimBase.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// Counts the sweeps analyzed since the numbering last restarted; it is the value of the
// AnalysisIndex kind. DoAnalysis_OnlineRun resets it to 0 on a wipe with no overlay still
// counting, raises it once per call, and takes the step back when the sweep is not to be counted.
int32_t SweepNumber_OnlineRun = 0;

namespace {

// Defaults that the install functions substitute for null hooks: no method is selected or copied,
// nothing is sent, and the lock-in hooks give no cycle (frequency stays NaN) and a NaN amplitude.
bool NoSelect(StrRef) { return false; }
bool NoCopy(StrRef) { return false; }
void NoLine(StrRef) {}
bool NotActive() { return false; }
void NoValue(int32_t) {}
void NoCount() {}
double NoCycle(TreeNode) { return 0.0; }
double NoAmplitude(TreeNode) { return std::numeric_limits<double>::quiet_NaN(); }

}  // namespace

namespace onlinerun {

// The active hook tables, starting as the no-op defaults; InstallHooks_OnlineRun and
// InstallLockInHooks_OnlineRun replace each entry, never with null.
Hooks_OnlineRun Hooks{NoSelect, NoCopy, NoLine, NotActive, NoValue, NoCount};
LockInHooks_OnlineRun LockIn{NoCycle, NoAmplitude};
// True while a plot-only pass runs: DoAnalysis_OnlineRun sets it to plotOnly before wiping and
// back to false after drawing.
bool Cleared = true;
bool Plotted[2] = {false, false};

}  // namespace onlinerun

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Kind = AnalysisFunctionKind;

// Sweep time at which counting started; the Time kind reports a sweep's time minus this value, so
// the first counted sweep reads 0.
double TimeStart_2 = 0.0;

// IsValidNumber_LongMath decides validity; it is what separates a usable result from the NaN that
// marks a missing one.
bool Valid(double x) { return IsValidNumber_LongMath(x); }

// Unchecked casts of tree nodes to the pulsed records; the caller must pass a node of the matching
// level (trace, sweep or series).
const PulsedTrace& T(TreeNode n) { return *static_cast<const PulsedTrace*>(n); }
const PulsedSweep& W(TreeNode n) { return *static_cast<const PulsedSweep*>(n); }
const PulsedSeries& S(TreeNode n) { return *static_cast<const PulsedSeries*>(n); }

// Reads a fixed-size char field up to its first zero or up to its capacity, so a field filled to
// the last byte without a terminator is still read correctly.
std::string_view View(const char* text, size_t capacity) { return std::string_view(text, strnlen(text, capacity)); }

// Clears the whole field before copying so no bytes of the old text remain; text longer than
// capacity is cut, and text of exactly capacity bytes leaves no terminator, which View tolerates.
void SetText(char* dest, size_t capacity, std::string_view text) {
  std::memset(dest, 0, capacity);
  std::memcpy(dest, text.data(), std::min(text.size(), capacity));
}

// --- locating a function's trace and segment ---

struct Located {
  // The function's trace, the DA and AD channels it is recorded from and stimulated by, the chosen
  // stimulus segment with its 1-based number, and the trace's loaded samples and their count.
  TreeNode trace = nullptr;
  TreeNode da = nullptr;
  TreeNode ad = nullptr;
  TreeNode segment = nullptr;
  int32_t segmentNumber = 0;
  const float* samples = nullptr;
  int32_t points = 0;
};

// Resolves a function to its trace, samples, channels and segment, and returns false when any of
// them is missing. The segment number is the AD channel's relevant Y segment plus the function's Y
// offset, or the relevant X segment plus the X offset for segment kinds. Example: relevant Y
// segment 2 and offset 1 gives segment 3, which fails when the DA channel has only two segments.
bool GetPointers_39(const AnalysisFunctionRecord& f, TreeNode series, TreeNode sweep, TreeNode stimulation,
                    Located& at) {
  at = Located{};
  if (!TraceCountToTrace_Display(sweep, f.yTrace, at.trace) || at.trace == nullptr) return false;
  at.samples = GetTraceData_Display(series, sweep, at.trace, true);
  const PulsedTrace& t = T(at.trace);
  // Only a trace whose samples are loaded from point 0 is usable, because every index below counts
  // from the trace's first sample.
  if (at.samples == nullptr || t.firstLoadedPoint != 0) return false;
  at.points = t.loadedPoints;
  if (stimulation == nullptr) return false;
  at.da = GetTraceDASource_StimDecode(t, stimulation);
  at.ad = GetTraceADSource_StimDecode(t, stimulation);
  if (at.da == nullptr || at.ad == nullptr) return false;
  const StimChannelRecord& ad = *AsChannel_Stim(at.ad);
  at.segmentNumber = UseYSegment_OnlineRun(f) ? ad.relevantYSegment + f.ySegOffset : ad.relevantXSegment + f.xSegOffset;
  if (at.segmentNumber < 1 || at.segmentNumber > Count_Stim(at.da)) return false;
  at.segment = Child_Stim(at.da, at.segmentNumber);
  return at.segment != nullptr;
}

// Automatic peak detection is baseline mode 2 on an extremum kind; for these the cursor bounds are
// replaced by the whole segment and narrowed afterwards by ComputeAutoPeak_OnlineFit.
bool IsAutoPeak_26(const AnalysisFunctionRecord& f) {
  return IsExtremumKind_OnlineFit(f.kind) && f.baselineMode == 2;
}

// A bound's place in a segment of `points`, in points. A bound typed in
// decimals (0.3, 0.29) is not exact in binary, and its product with the
// length can land a hair below the whole or half point it stands for,
// which truncation or rounding would then move by a whole point.
double PointsAt(double fraction, int64_t points) {
  // Snaps to the nearest whole or half point when within a relative 1e-9 (at least 1e-9 absolute).
  // Example: 0.29 × 100 computes as 28.999999999999996; doubled it rounds to 58, halved is 29, the
  // gap of about 4e-15 is within 2.9e-8, so 29 is returned and later truncation does not give 28.
  const double v = fraction * static_cast<double>(points);
  const double nearest = std::round(v * 2.0) / 2.0;
  return std::fabs(v - nearest) <= 1e-9 * std::max(1.0, std::fabs(v)) ? nearest : v;
}

// The first point and length in points of the function's segment in this
// sweep (the whole trace with cursor mode 1).
void SegmentOf(const AnalysisFunctionRecord& f, const Located& at, TreeNode sweep, TreeNode stimulation,
               int32_t& start, int64_t& points) {
  // Cursor mode 1 measures the whole loaded trace and ignores the stimulus segment.
  if (f.cursorMode == 1) {
    start = 0;
    points = at.points;
    return;
  }
  int64_t first = 0, count = 0;
  SegmentPoints_StimDecode(W(sweep).sweepCount, stimulation, at.da, T(at.trace).xInterval, at.segmentNumber, first,
                           count);
  // The segment start is clamped into 0..INT32_MAX and a negative length becomes 0, so an empty
  // segment yields a non-positive count downstream instead of a wrapped index.
  start = static_cast<int32_t>(std::clamp<int64_t>(first, 0, INT32_MAX));
  points = std::max<int64_t>(0, count);
}

// The trace's time zero in samples from its first sample: the X start counts
// only for a trace whose time axis includes it.
double XStartPoints(const PulsedTrace& t) { return t.traceFlag ? t.xStart / t.xInterval : 0.0; }

// --- results of the kinds ---

double GetConstantValue_57(const AnalysisFunctionRecord& f) {
  // Source values 1..32 select one of the setup's values, 1-based (3 reads Value[2]); any other
  // source uses the function's own constant.
  if (f.sourceValue >= 1 && f.sourceValue <= 32) return Settings_Setup.Value[f.sourceValue - 1];
  return f.constant;
}

struct Result {
  // Starts as NaN so every path that returns early reports a missing value.
  double value = kNaN;
  bool isInteger = false;
  std::string label;
  std::string unit;
  // PutInMatrix gets this unit only for a new series; otherwise the stored unit is kept.
  bool setUnit = false;  // the function's unit is replaced (only in a new series)
};

void Unit(Result& r, std::string_view unit) {
  r.unit = unit;
  r.setUnit = true;
}

// Regression of the trace against time or against a second trace.
void Regression(AnalysisFunctionRecord& f, TreeNode series, TreeNode sweep, const TraceRange& range, Result& r) {
  const PulsedTrace& t = T(range.trace);
  TreeNode second = range.trace;
  // A right operand of 1 or more names a second trace by its count in the sweep; a missing one
  // alerts and leaves the value NaN.
  if (f.rightOperand >= 1) {
    second = nullptr;
    TraceCountToTrace_Display(sweep, f.rightOperand, second);
  }
  if (second == nullptr) {
    WriteAlertLine_TermIO("Second trace not found!");
    return;
  }
  const int32_t count = range.right - range.left + 1;
  double slope = 0, intercept = 0, se1 = 0, se2 = 0, r2 = 0;
  const std::string_view yUnit = View(t.yUnit, sizeof t.yUnit);
  // Against time the regression runs on the samples from range.left with the point index as x, so
  // the slope is per point and is divided by dt to become per time unit.
  if (second == range.trace) {
    int32_t n = count;
    const float* y = range.samples + range.left;
    switch (static_cast<Kind>(f.kind)) {
      case Kind::Slope:
        // RealY_LinReg may reduce n, which is passed by reference; fewer than two points left
        // gives NaN.
        RealY_LinReg(y, n, count, slope, intercept, se1, se2, r2);
        r.value = n >= 2 ? slope / range.dt : kNaN;
        Unit(r, std::string(yUnit) + "/" + std::string(View(t.xUnit, sizeof t.xUnit)));
        break;
      case Kind::Intercept:
        RealY_LinReg(y, n, count, slope, intercept, se1, se2, r2);
        // Extrapolates to time zero: the regression's x = 0 is point range.left, and time zero
        // lies left + xStart/dt points before it. Example: left 100, xStart 0, slope 0.5 per
        // point, intercept 60 gives 60 − 50 = 10.
        r.value = n >= 2 ? intercept - slope * (range.left + XStartPoints(t)) : kNaN;
        Unit(r, yUnit);
        break;
      default:
        RealLnY_LinReg(y, n, count, 0.0, slope, intercept, se1, se2, r2);
        // Fits ln y, so tau is the reciprocal of the slope converted to time. Example: slope −0.01
        // per point with dt 1e-4 gives tau 0.01 in the trace's x unit.
        r.value = n >= 2 && slope != 0.0 ? std::fabs(range.dt / slope) : kNaN;
        Unit(r, View(t.xUnit, sizeof t.xUnit));
        break;
    }
    return;
  }
  const float* x = GetTraceData_Display(series, sweep, second, true);
  const PulsedTrace& s = T(second);
  if (x == nullptr) return;
  // Both traces are read only up to the shorter of the two loaded lengths.
  const int32_t limit = std::min(range.points, s.loadedPoints);
  int32_t n = count;
  switch (static_cast<Kind>(f.kind)) {
    case Kind::Slope:
      RealXY_LinReg(x, range.samples, range.left, n, limit, slope, intercept, se1, se2, r2);
      r.value = n >= 2 ? slope : kNaN;
      Unit(r, std::string(yUnit) + "/" + std::string(View(s.yUnit, sizeof s.yUnit)));
      break;
    case Kind::Intercept:
      RealXY_LinReg(x, range.samples, range.left, n, limit, slope, intercept, se1, se2, r2);
      r.value = n >= 2 ? intercept : kNaN;
      Unit(r, yUnit);
      break;
    default:
      RealLnXY_LinReg(x, range.samples, range.left, n, limit, slope, intercept, se1, se2, r2);
      // Against a second trace the x values are already in that trace's units, so no dt conversion
      // is applied.
      r.value = n >= 2 && slope != 0.0 ? std::fabs(1.0 / slope) : kNaN;
      Unit(r, View(s.xUnit, sizeof s.xUnit));
      break;
  }
}

// Baseline area under the line joining the range's end points.
double BaselineCorrectionForIntegral_56(const AnalysisFunctionRecord& f, const float* y, int32_t n) {
  // Only baseline mode 1 with at least two points corrects. The area under the straight line
  // joining the first and last sample is their mean times n; ends of 2 and 4 over 10 points give
  // 30, in sample units before scaling by dt.
  if (f.baselineMode != 1 || n < 2) return 0.0;
  return 0.5 * (static_cast<double>(y[0]) + y[n - 1]) * n;
}

void EvaluateTrace_59(AnalysisFunctionRecord& f, const AnalysisMethodRecord& method, TreeNode series, TreeNode sweep,
                      TreeNode stimulation, Result& r) {
  Located at;
  if (!GetPointers_39(f, series, sweep, stimulation, at)) return;
  const PulsedTrace& t = T(at.trace);
  const double dt = t.xInterval;
  // The negated test also rejects a NaN interval, so neither division by dt nor bounds in points
  // can misbehave.
  if (!(dt > 0.0)) return;
  const std::string_view yUnit = View(t.yUnit, sizeof t.yUnit);
  const std::string_view xUnit = View(t.xUnit, sizeof t.xUnit);
  int32_t segmentStart = 0;
  int64_t segmentPoints = 0;
  SegmentOf(f, at, sweep, stimulation, segmentStart, segmentPoints);
  int32_t first = 0, count = 0;
  // Sets first and count from the cursor bounds and also stores them in the function's rangeFirst
  // and rangeCount.
  TraceBounds_OnlineRun(f, &method, dt, at.points, segmentStart, segmentPoints, first, count);
  TraceRange range{series, sweep, at.trace, stimulation, at.samples, at.points, segmentStart,
                   static_cast<int32_t>(std::min<int64_t>(segmentPoints, INT32_MAX)), first, first + count - 1, dt};
  const Kind kind = static_cast<Kind>(f.kind);
  // Y at X reads one sample at the constant's time, taken relative to the trace's x start when the
  // trace uses one. Example: 0.0125 with dt 0.001 rounds to point 13; outside 0..points−1 the
  // value stays NaN but the unit is still set.
  if (kind == Kind::YOfX) {
    f.rangeFirst = 0;
    f.rangeCount = 1;
    const double x = GetConstantValue_57(f) - (t.traceFlag ? t.xStart : 0.0);
    const double i = std::round(x / dt);
    Unit(r, yUnit);
    if (Valid(i) && i >= 0 && i < at.points) {
      f.rangeFirst = static_cast<int32_t>(i);
      r.value = at.samples[f.rangeFirst];
    }
    return;
  }
  // A failed detection only alerts; the measurement then runs over the unnarrowed segment bounds.
  if (IsAutoPeak_26(f) && count > 0) {
    int32_t left = first, right = first + count - 1;
    if (ComputeAutoPeak_OnlineFit(f, range, left, right)) {
      // The narrowed bounds go into the local first and count, the range passed to the
      // measurements, and the function's stored range, so later steps and the drawing agree on
      // them.
      first = range.left = left;
      range.right = right;
      count = right - left + 1;
      f.rangeFirst = first;
      f.rangeCount = count;
    } else {
      WriteAlertLine_TermIO("Automatic Peak Detection failed. Please check your Cursor Bounds");
    }
  }
  // An empty or inverted range, for example cursors clipped entirely outside the loaded points,
  // leaves the value NaN.
  if (count <= 0) return;
  const float* y = at.samples + first;
  // Scratch buffer for the unit some fit routines return; only the threshold kinds below read it.
  char unit[16] = {};
  switch (kind) {
    case Kind::Extremum:
    case Kind::Maximum:
    case Kind::Minimum:
    case Kind::PeakTime:
    case Kind::ExtremumAmplitude:
    case Kind::MinTime:
    case Kind::MaxTime:
    case Kind::MinAmplitude:
    case Kind::MaxAmplitude:
      r.value = MinMax_OnlineFit(f, range, StrVar(unit));
      // Time kinds take the trace's x unit and amplitude kinds the stimulating DA channel's unit;
      // the remaining extremum kinds use the trace's y unit.
      if (kind == Kind::PeakTime || kind == Kind::MinTime || kind == Kind::MaxTime) {
        Unit(r, xUnit);
      } else if (kind == Kind::ExtremumAmplitude || kind == Kind::MinAmplitude || kind == Kind::MaxAmplitude) {
        Unit(r, View(AsChannel_Stim(at.da)->dacUnit, sizeof AsChannel_Stim(at.da)->dacUnit));
      } else {
        Unit(r, yUnit);
      }
      break;
    case Kind::Mean:
      r.value = ComputeMean_OnlineFit(y, count);
      Unit(r, yUnit);
      break;
    case Kind::Integral: {
      double sum = 0.0;
      for (int32_t i = 0; i < count; ++i) sum += y[i];
      // The sum of samples minus the baseline trapezoid, times dt, approximates the integral; the
      // unit is the y and x units joined, such as "A" and "s" giving "As".
      r.value = (sum - BaselineCorrectionForIntegral_56(f, y, count)) * dt;
      Unit(r, std::string(yUnit) + std::string(xUnit));
      break;
    }
    case Kind::Variance: {
      double mean = 0.0;
      // A variance of a single point is left as NaN.
      r.value = count >= 2 ? Variance_VectorReal(y, count, mean) : kNaN;
      Unit(r, std::string(yUnit) + "^2");
      break;
    }
    case Kind::AnodicQ:
      // The baseline is subtracted for anodic charge but added for cathodic, so each is taken
      // relative to the same line as seen with its own sign.
      r.value = (ComputeAnodicIntegral_OnlineFit(y, count) - BaselineCorrectionForIntegral_56(f, y, count)) * dt;
      Unit(r, std::string(yUnit) + std::string(xUnit));
      break;
    case Kind::CathodicQ:
      r.value = (ComputeCathodicIntegral_OnlineFit(y, count) + BaselineCorrectionForIntegral_56(f, y, count)) * dt;
      Unit(r, std::string(yUnit) + std::string(xUnit));
      break;
    case Kind::Slope:
    case Kind::Intercept:
    case Kind::Tau: Regression(f, series, sweep, range, r); break;
    case Kind::Reversal:
    case Kind::ThreshY:
      // Reversal searches for the crossing of 0; Y threshold searches for the constant. The
      // routine's unit replaces the default only when it returns one.
      r.value = ComputeThresholdAmpl_OnlineFit(f, range, f.rightOperand,
                                               kind == Kind::Reversal ? 0.0 : GetConstantValue_57(f), StrVar(unit));
      if (unit[0] != '\0') Unit(r, View(unit, sizeof unit));
      break;
    case Kind::ThreshTime: r.value = ComputeThresholdTime_OnlineFit(f, range, GetConstantValue_57(f)); break;
    case Kind::ThreshC: {
      // Counts crossings of the constant over the range; the left operand and search direction are
      // passed through unchanged, and the count is stored as an integer.
      const int32_t c =
          ComputeThresholdCrossings_OnlineFit(GetConstantValue_57(f), y, count, f.leftOperand, f.searchDirection);
      r.value = c;
      r.isInteger = true;
      break;
    }
    default:
      // Action potential kinds all come from one rise-time fit; amplitude-like results take the y
      // unit, slopes y per x, and all remaining kinds the x unit.
      if (IsActionPotentialKind_OnlineBase(f.kind)) {
        r.value = RiseTimeFit_OnlineFit(f, range);
        switch (kind) {
          case Kind::ApBaseline:
          case Kind::ApAmplitude:
          case Kind::ApRepolAmpl: Unit(r, yUnit); break;
          case Kind::ApUpSlope:
          case Kind::ApDownSlope: Unit(r, std::string(yUnit) + "/" + std::string(xUnit)); break;
          default: Unit(r, xUnit); break;
        }
      }
      break;
  }
}

// Values stored with the trace.
bool NoScanIndices(const SecmScanBlock&, uint16_t&, uint16_t&) { return false; }
// Supplies a series' scan matrix indices; until InstallScanIndices_OnlineRun sets it, this default
// answers false and every scan kind stays NaN.
bool (*scanIndices_)(const SecmScanBlock&, uint16_t&, uint16_t&) = NoScanIndices;

// The scan values: the point's matrix indices, and for the 3-D display the
// left operand shifted by the row along the oscilloscope's 3-D offsets,
// scaled by the group's matrix size (and for Y by the trace's range).
void DoScanParams_53(const AnalysisFunctionRecord& f, TreeNode series, TreeNode sweep, Result& r) {
  uint16_t x = 0, y = 0;
  if (series == nullptr || !scanIndices_(S(series).scan, x, y)) return;
  const Kind kind = static_cast<Kind>(f.kind);
  if (kind == Kind::MatrixX || kind == Kind::MatrixY) {
    // The matrix indices are reported directly as integers.
    r.value = kind == Kind::MatrixX ? x : y;
    r.isInteger = true;
    return;
  }
  TreeNode group = GetParent_Tree(series);
  if (group == nullptr) return;
  const PulsedGroup& g = *static_cast<const PulsedGroup*>(group);
  const double left = GetLastResult_OnlineRun(f.leftOperand);
  if (kind == Kind::X3D) {
    // X 3-D offset: the left operand's last result plus the row index times the group height and
    // the oscilloscope's 3-D x step. Example: 1.0 + 4 × 0.5 × 3 gives 7.
    r.value = left + g.matrixHeight * Settings_Setup.GraphdX * y;
    return;
  }
  TreeNode trace = nullptr;
  if (!TraceCountToTrace_Display(sweep, f.yTrace, trace) || trace == nullptr || g.matrixWidth == 0.0) return;
  // The y shift also divides by the matrix width and scales by the trace's y range; a zero width
  // or a missing trace leaves NaN.
  r.value = left + g.matrixHeight / g.matrixWidth * Settings_Setup.GraphdY * y * T(trace).yRange;
}

void DoTraceParams_55(const AnalysisFunctionRecord& f, TreeNode sweep, Result& r) {
  TreeNode trace = nullptr;
  if (!TraceCountToTrace_Display(sweep, f.yTrace, trace) || trace == nullptr) return;
  const PulsedTrace& t = T(trace);
  switch (static_cast<Kind>(f.kind)) {
    case Kind::CSlow: r.value = t.cSlow; break;
    case Kind::RSeries:
      // For program kinds 0 and 3 the stored field is a conductance and is inverted into a
      // resistance (1e-7 gives 1e7), with 0 when it is not positive; other program kinds report
      // the field as stored.
      if (ProgramKind_StimBase == 0 || ProgramKind_StimBase == 3) {
        r.value = t.gSeries > 0.0 ? 1.0 / t.gSeries : 0.0;
      } else {
        r.value = t.gSeries;
      }
      break;
    case Kind::CellPotential: r.value = t.cellPotential; break;
    case Kind::SealResistance: r.value = t.sealResistance; break;
    case Kind::RsValue: r.value = t.rsValue; break;
    case Kind::LeakComp: r.value = t.leakCompensation; break;
    case Kind::MConductance: r.value = t.membraneConductance; break;
    case Kind::IntSolution: r.value = t.intSolution; break;
    case Kind::ExtSolution: r.value = t.extSolution; break;
    case Kind::IntSolValue: r.value = SolutionToValue_OnlineFit(trace, true); break;
    case Kind::ExtSolValue: r.value = SolutionToValue_OnlineFit(trace, false); break;
    case Kind::XPosition: r.value = t.xPosition; break;
    case Kind::YPosition: r.value = t.yPosition; break;
    case Kind::ZPosition: r.value = t.zPosition; break;
    case Kind::TCount: r.value = t.displaySlot; break;
    case Kind::ZeroOffset: r.value = t.zeroOffset; break;
    // The lock-in's means of the sweep, kept in the parent trace.
    case Kind::LockInCM: r.value = t.valueA; break;
    case Kind::LockInGM: r.value = t.valueB; break;
    case Kind::LockInGS: r.value = t.valueC; break;
    case Kind::LockInPhase: r.value = t.valueD; break;
    default: break;
  }
}

// The driving channel's lock-in frequency or sine amplitude, labelled with
// the segment's number.
void DoLockInWave(const AnalysisFunctionRecord& f, TreeNode series, TreeNode sweep, TreeNode stimulation, Result& r) {
  Located at;
  if (!GetPointers_39(f, series, sweep, stimulation, at)) return;
  // The segment number is appended to the label, so each segment's frequency or amplitude gets its
  // own label.
  r.label += std::to_string(at.segmentNumber);
  if (static_cast<Kind>(f.kind) == Kind::LockInAmpl) {
    r.value = onlinerun::LockIn.sineAmplitude(at.da);
    return;
  }
  const double cycle = onlinerun::LockIn.cycle(at.da);
  // A zero cycle, which is what the default hook returns, leaves the frequency NaN instead of
  // dividing by zero.
  if (cycle != 0.0) r.value = 1.0 / cycle;
}

void DoSweepParams_54(const AnalysisFunctionRecord& f, TreeNode series, TreeNode sweep, Result& r) {
  const PulsedSweep& w = W(sweep);
  const int32_t kind = f.kind;
  int32_t param = -1;
  // User parameters map by kind number: 19 and 20 give slots 0 and 1, 108..115 give slots 2..9
  // (110 gives 4). Each takes the unit of the series' descriptor with the same index.
  if (kind == 19 || kind == 20) param = kind - 19;
  if (kind >= 108 && kind <= 115) param = kind - 108 + 2;
  if (param >= 0) {
    r.value = w.userParams[param];
    Unit(r, View(S(series).userDescriptors[param].unit, sizeof S(series).userDescriptors[param].unit));
    return;
  }
  switch (static_cast<Kind>(kind)) {
    case Kind::Temperature: r.value = w.temperature; break;
    case Kind::PipettePressure: r.value = w.pipettePressure; break;
    case Kind::DigitalIn: r.value = w.digitalIn; break;
    default: break;
  }
}

// The segment property kinds (X segment).
void DoSegmentKinds(AnalysisFunctionRecord& f, TreeNode series, TreeNode sweep, TreeNode stimulation, Result& r) {
  Located at;
  if (!GetPointers_39(f, series, sweep, stimulation, at)) return;
  // As with the lock-in kinds, the label carries the segment number, here the X segment number
  // chosen by UseYSegment_OnlineRun.
  r.label += std::to_string(at.segmentNumber);
  const int32_t n = W(sweep).sweepCount;
  const StimChannelRecord& da = *AsChannel_Stim(at.da);
  const double dt = T(at.trace).xInterval;
  switch (static_cast<Kind>(f.kind)) {
    case Kind::Amplitude:
      r.value = SegmentAmplitude_OnlineFit(sweep, at.trace, stimulation, at.segmentNumber);
      Unit(r, View(da.dacUnit, sizeof da.dacUnit));
      break;
    case Kind::Duration: r.value = SegmentDuration_StimDecode(n, stimulation, at.da, at.segment); break;
    case Kind::ScanRate: {
      const double d = SegmentDuration_StimDecode(n, stimulation, at.da, at.segment);
      // Scan rate applies only to a ramp segment with a preceding segment and a nonzero duration;
      // it is the amplitude change from the previous segment over this segment's duration.
      // Example: −80 to +20 over 0.1 gives 1000 per time unit.
      if (AsSegment_Stim(at.segment)->segClass != static_cast<uint8_t>(SegmentClass::Ramp) || d == 0.0 ||
          at.segmentNumber < 2) {
        break;
      }
      r.value = (SegmentAmplitude_OnlineFit(sweep, at.trace, stimulation, at.segmentNumber) -
                 SegmentAmplitude_OnlineFit(sweep, at.trace, stimulation, at.segmentNumber - 1)) /
                d;
      break;
    }
    case Kind::SegTimeAbs: {
      int64_t first = 0, count = 0;
      SegmentSamples_StimDecode(n, stimulation, at.da, at.segmentNumber, first, count);
      const PulsedTrace& t = T(at.trace);
      // The absolute time adds the trace's time offset and x start to the segment's first sample;
      // the relative time counts only the segment's first point times dt.
      r.value = t.timeOffset + t.xStart + static_cast<double>(first) * dt;
      break;
    }
    case Kind::SegTimeRel: {
      int64_t first = 0, count = 0;
      SegmentPoints_StimDecode(n, stimulation, at.da, dt, at.segmentNumber, first, count);
      r.value = static_cast<double>(first) * dt;
      break;
    }
    default: break;
  }
}

void DoOpEquationMode_60(AnalysisFunctionRecord& f, const AnalysisMethodRecord& method, TreeNode sweep, Result& r) {
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.Sweep = sweep;
  double value = kNaN;
  char error[128] = {};
  int32_t position = 0;
  // Parses the equation with the sweep passed to the parser extension. Errors are reported with a
  // 1-based position, since the parser returns a 0-based one.
  if (!StringToReal_Parser(StrRef(f.equation), value, StrVar(error), position, ParserExtension_ParserProcs, &args)) {
    const std::string line = std::string(View(error, sizeof error)) + " at position " + std::to_string(position + 1);
    WriteAlertLine_TermIO(StrRef(std::string_view(line)));
    r.value = kNaN;
    return;
  }
  r.value = value;
  // When the equation refers to a function, recorded in args.FunctionIndex, that is not a
  // constant, the result adopts its trace so the graphs treat the two as the same trace.
  const AnalysisFunctionRecord* source = GetFunction_OnlineBase(&method, args.FunctionIndex);
  if (source != nullptr && source->kind != static_cast<uint8_t>(Kind::Constant)) f.yTrace = source->yTrace;
}

void DoOperatorMode_62(AnalysisFunctionRecord& f, const AnalysisMethodRecord& method, Result& r) {
  const double a = GetLastResult_OnlineRun(f.leftOperand);
  const double b = GetLastResult_OnlineRun(f.rightOperand);
  const AnalysisFunctionRecord* fa = GetFunction_OnlineBase(&method, f.leftOperand);
  const AnalysisFunctionRecord* fb = GetFunction_OnlineBase(&method, f.rightOperand);
  const uint8_t constant = static_cast<uint8_t>(Kind::Constant);
  // The result follows the trace of the right operand unless it is missing or a constant; only
  // then do binary operators numbered up to 32 take the left operand's trace.
  if (fb != nullptr && fb->kind != constant) {
    f.yTrace = fb->yTrace;
  } else if (IsBinaryOperator_OnlineBase(f.kind) && f.kind <= 32 && fa != nullptr && fa->kind != constant) {
    f.yTrace = fa->yTrace;
  }
  const bool binary = IsBinaryOperator_OnlineBase(f.kind);
  // Unary kinds use only b, so an invalid a stops only binary kinds. Either way an invalid operand
  // leaves NaN.
  if (!Valid(b) || (binary && !Valid(a))) return;
  switch (static_cast<Kind>(f.kind)) {
    case Kind::Add: r.value = a + b; break;
    case Kind::Subtract: r.value = a - b; break;
    case Kind::Multiply: r.value = a * b; break;
    case Kind::Divide: r.value = a / b; break;
    case Kind::Abs: r.value = std::fabs(b); break;
    case Kind::Log: r.value = std::log10(b); break;
    case Kind::Sqr: r.value = std::sqrt(b); break;
    case Kind::Inverse: r.value = 1.0 / b; break;
    case Kind::InverseLog: r.value = 1.0 / std::log10(b); break;
    case Kind::InverseSqr: r.value = 1.0 / std::sqrt(b); break;
    // Tests bit a (rounded, 0..15) of b rounded and cut to 16 bits. Example: a 3, b 10 (binary
    // 1010) gives 1; a bit number out of range gives 0.
    case Kind::AInB: {
      const double bit = std::round(a);
      const double word = std::round(b);
      if (bit < 0 || bit > 15 || !Valid(word)) {
        r.value = 0.0;
        break;
      }
      const auto w = static_cast<uint16_t>(static_cast<int64_t>(word) & 0xFFFF);
      r.value = (w >> static_cast<int>(bit)) & 1u ? 1.0 : 0.0;
      break;
    }
    case Kind::Atan: r.value = std::atan(b); break;
    case Kind::InverseAtan: r.value = 1.0 / std::atan(b); break;
    default: break;
  }
}

double SecondsOfDay(double t) { return SecSinceMidnight_RealTime(t); }

// Evaluates function f (number n) of the method on the sweep.
void Evaluate(AnalysisFunctionRecord& f, const AnalysisMethodRecord& method, TreeNode series, TreeNode sweep,
              TreeNode stimulation, Result& r) {
  // Label and unit start as the function's own; the kind-specific helpers append to the label or
  // replace the unit.
  r.label = std::string(View(f.label, sizeof f.label));
  r.unit = std::string(View(f.unit, sizeof f.unit));
  const PulsedSweep& w = W(sweep);
  const int32_t kind = f.kind;
  switch (static_cast<Kind>(kind)) {
    case Kind::SweepCount:
      r.value = w.sweepCount;
      r.isInteger = true;
      return;
    // Time differences are taken on the program's time scale, not as seconds
    // of the day, so a run across midnight keeps counting up.
    case Kind::Time: r.value = w.time - TimeStart_2; return;
    case Kind::Timer: r.value = w.timer; return;
    // Real time reports the sweep's clock time as seconds since midnight, unlike Time, which is
    // relative to the start of counting.
    case Kind::RealTime: r.value = SecondsOfDay(w.time); return;
    case Kind::SeriesTime: r.value = w.time - S(series).time; return;
    case Kind::Amplitude:
    case Kind::Duration:
    case Kind::ScanRate:
    case Kind::SegTimeAbs:
    case Kind::SegTimeRel: DoSegmentKinds(f, series, sweep, stimulation, r); return;
    case Kind::AnalysisIndex:
      r.value = SweepNumber_OnlineRun;
      r.isInteger = true;
      return;
    case Kind::MathEquation: DoOpEquationMode_60(f, method, sweep, r); return;
    case Kind::Constant: r.value = GetConstantValue_57(f); return;
    case Kind::LockInFrequency:
    case Kind::LockInAmpl: DoLockInWave(f, series, sweep, stimulation, r); return;
    case Kind::MatrixX:
    case Kind::MatrixY:
    case Kind::X3D:
    case Kind::Y3D: DoScanParams_53(f, series, sweep, r); return;
    default: break;
  }
  if (IsBinaryOperator_OnlineBase(kind) || IsUnaryOperator_OnlineBase(kind)) {
    DoOperatorMode_62(f, method, r);
    return;
  }
  // Trace-stored values and sweep-stored values are listed by kind number; the sweep-stored list
  // matches the user parameter ranges in DoSweepParams_54.
  switch (kind) {
    case 17: case 18: case 21: case 22: case 23: case 55: case 56: case 57: case 58: case 59:
    case 62: case 63: case 67: case 71: case 72: case 80: case 81: case 82: case 83: case 106:
      DoTraceParams_55(f, sweep, r);
      return;
    case 19: case 20: case 60: case 61: case 64: case 108: case 109: case 110: case 111: case 112:
    case 113: case 114: case 115:
      DoSweepParams_54(f, series, sweep, r);
      return;
    default: break;
  }
  // Kinds measured on the trace's samples within the cursor range; any kind not caught before or
  // here falls through to the unknown case.
  const bool measurement = (kind >= 7 && kind <= 16) || kind == 53 || kind == 66 || (kind >= 75 && kind <= 77) ||
                           kind == 79 || (kind >= 84 && kind <= 95) || kind == 98 || kind == 99 ||
                           (kind >= 102 && kind <= 105);
  if (measurement) {
    EvaluateTrace_59(f, method, series, sweep, stimulation, r);
    return;
  }
  // Trace-valued kinds (their curves are drawn from the file) and kinds
  // without a function.
  f.toNotebook = false;
  // Clearing toNotebook stops these kinds from adding notebook lines; their value is NaN and their
  // label is "unknown".
  r.value = kNaN;
  r.label = "unknown";
  r.unit.clear();
}

// The run's bounds of the trace-valued functions, for the graphs that
// rebuild their curves.
void GetParametricPointsAndOffsets_84(AnalysisMethodRecord& method, TreeNode series, TreeNode sweep,
                                      TreeNode stimulation) {
  // Functions are numbered from 1 to the method's entry count. Only trace-valued ones are handled
  // here, and their stored range is what the graphs redraw from, which is why this also runs on
  // plot-only passes.
  const int32_t n = Entries_Tree(&method);
  for (int32_t i = 1; i <= n; ++i) {
    AnalysisFunctionRecord* f = GetFunction_OnlineBase(&method, i);
    if (f == nullptr || !IsTraceValued_OnlineBase(f->kind)) continue;
    Located at;
    if (!GetPointers_39(*f, series, sweep, stimulation, at)) continue;
    const double dt = T(at.trace).xInterval;
    if (!(dt > 0.0)) continue;
    int32_t start = 0;
    int64_t segmentPoints = 0;
    SegmentOf(*f, at, sweep, stimulation, start, segmentPoints);
    TraceBounds_OnlineRun(*f, &method, dt, at.points, start, segmentPoints, f->rangeFirst, f->rangeCount);
  }
}

void AnalyzeSweep_83(AnalysisMethodRecord& method, TreeNode series, TreeNode sweep, TreeNode stimulation) {
  // StartSweep_OnlineRun runs before any function is evaluated so the sweep's results start from a
  // fresh state.
  StartSweep_OnlineRun();
  bool anyNotebook = false;
  const int32_t count = Entries_Tree(&method);
  for (int32_t n = 1; n <= count; ++n) {
    AnalysisFunctionRecord* f = GetFunction_OnlineBase(&method, n);
    if (f == nullptr) continue;
    // The result time is reset first: a function anchored to one not yet evaluated in this sweep
    // reads 0 and is not shifted, instead of using the previous sweep's time.
    f->resultTime = 0.0;
    Result r;
    Evaluate(*f, method, series, sweep, stimulation, r);
    // A computed unit is written into the function only at a new series, so units stay fixed over
    // the rest of the series.
    if (r.setUnit && NewSeries_OnlineRun) SetText(f->unit, sizeof f->unit, r.unit);
    const std::string unit = r.setUnit && NewSeries_OnlineRun ? r.unit : std::string(View(f->unit, sizeof f->unit));
    PutInMatrix_OnlineRun(*f, r.value, r.isInteger, StrRef(std::string_view(r.label)),
                          StrRef(std::string_view(unit)));
    if (f->toNotebook) anyNotebook = true;
  }
  // Notebook lines are written once per sweep, after all functions, and only if at least one
  // function sends its result there.
  WriteNotebookLines_OnlineRun(W(sweep).sweepCount, anyNotebook);
}

// Whether the configuration asks for a method by the stimulation's name.
bool SelectMethodOfSeries(TreeNode stimulation) {
  // A null stimulation is the only case that returns false, which makes the caller skip the sweep;
  // otherwise the current method stays in use when no hook selects one.
  if (stimulation == nullptr) return false;
  const StimulationRecord& s = *static_cast<const StimulationRecord*>(stimulation);
  const StrRef name(s.analysisName);
  if (onlinerun::Hooks.selectMethod(name)) return true;
  // In control mode 2, when not acquiring, a missing method is created by copying under the
  // stimulation's analysis name; a failed copy only alerts.
  if (Settings_Setup.OnlineControl == 2 && !State_StimBase.acquiring) {
    WriteLine_TermIO("OnlineRun.GetOnlinePtr -> OnlineDialog.CopyOnlinePlot");
    if (!onlinerun::Hooks.copyMethod(name)) WriteAlertLine_TermIO("Allocation of Analysis-Plot failed");
  }
  return true;
}

}  // namespace

// A null function restores the default, so scanIndices_ is never null.
void InstallScanIndices_OnlineRun(bool (*indices)(const SecmScanBlock& block, uint16_t& x, uint16_t& y)) {
  scanIndices_ = indices != nullptr ? indices : NoScanIndices;
}

void InstallHooks_OnlineRun(const Hooks_OnlineRun& h) {
  onlinerun::Hooks.selectMethod = h.selectMethod != nullptr ? h.selectMethod : NoSelect;
  onlinerun::Hooks.copyMethod = h.copyMethod != nullptr ? h.copyMethod : NoCopy;
  onlinerun::Hooks.remoteLine = h.remoteLine != nullptr ? h.remoteLine : NoLine;
  onlinerun::Hooks.remoteActive = h.remoteActive != nullptr ? h.remoteActive : NotActive;
  onlinerun::Hooks.valueChanged = h.valueChanged != nullptr ? h.valueChanged : NoValue;
  onlinerun::Hooks.countNotebookLine = h.countNotebookLine != nullptr ? h.countNotebookLine : NoCount;
}

void InstallLockInHooks_OnlineRun(const LockInHooks_OnlineRun& h) {
  onlinerun::LockIn.cycle = h.cycle != nullptr ? h.cycle : NoCycle;
  onlinerun::LockIn.sineAmplitude = h.sineAmplitude != nullptr ? h.sineAmplitude : NoAmplitude;
}

// Drops the result matrix and stored values and returns to the start state: new series, time
// origin 0, no sending, all cleared flags set. Initialize_OnlineRun must run before results can be
// stored again.
void InitModule_OnlineRun() {
  onlinerun::DeallocateMatrix();
  onlinerun::FreeAllValues();
  NewSeries_OnlineRun = true;
  TimeStart_2 = 0.0;
  SendAnalysisMode_OnlineRun = 0;
  onlinerun::SetAllClearedFlags();
}

bool Initialize_OnlineRun() {
  // The matrix is sized by the setup's result count; graphs are cleared only once allocation
  // succeeded.
  if (!onlinerun::AllocateMatrix(Settings_Setup.OnlineResults)) return false;
  ClearGraphs_OnlineRun();
  return true;
}

void Shutdown_OnlineRun() {
  // Stored values are released before the matrix that indexes them.
  onlinerun::FreeAllValues();
  onlinerun::DeallocateMatrix();
  Shutdown_OnlineFit();
}

bool ReallocateMatrix_OnlineRun(int32_t sweeps, int32_t results) {
  // A changed result count reallocates the matrix, and a failure returns before the sweep count is
  // touched. A changed sweep count drops the stored values and records the new count.
  if (results != Settings_Setup.OnlineResults && !onlinerun::AllocateMatrix(results)) return false;
  if (sweeps != Settings_Setup.OnlineSweeps) {
    onlinerun::FreeAllValues();
    Settings_Setup.OnlineSweeps = sweeps;
  }
  return true;
}

bool UseYSegment_OnlineRun(const AnalysisFunctionRecord& function) {
  // Segment kinds take their segment from the AD channel's relevant X segment; every other kind
  // uses the Y segment.
  return !IsSegmentKind_OnlineBase(function.kind);
}

void TraceBounds_OnlineRun(AnalysisFunctionRecord& f, const AnalysisMethodRecord* method, double dt, int32_t points,
                           int32_t segmentStart, int64_t segmentPoints, int32_t& first, int32_t& count) {
  // A trace-valued function measuring the whole trace has its fit switched off.
  if (IsTraceValued_OnlineBase(f.kind) && f.cursorMode == 1) f.doFit = false;
  if (f.cursorMode == 1) {
    segmentStart = 0;
    segmentPoints = points;
  }
  int64_t lo = 0, hi = 0;
  // Auto peak always spans the full segment and rewrites its bounds to 0 and 1, ignoring the
  // anchor.
  if (IsAutoPeak_26(f)) {
    f.leftBound = 0.0;
    f.rightBound = 1.0;
    lo = segmentStart;
    hi = segmentStart + segmentPoints - 1;
  } else {
    // The left bound is rounded to a point but the right bound is truncated and made inclusive.
    // Example: segment start 200, 1000 points, bounds 0.1 and 0.5 give points 300..699, 400
    // points.
    lo = std::llround(PointsAt(f.leftBound, segmentPoints)) + segmentStart;
    hi = segmentStart + static_cast<int64_t>(PointsAt(f.rightBound, segmentPoints)) - 1;
    const AnalysisFunctionRecord* anchor =
        f.anchorFunction > 0 ? GetFunction_OnlineBase(method, f.anchorFunction) : nullptr;
    // A valid anchor result time shifts both cursors by that time in points: 0.002 over dt 1e-4
    // moves 300..699 to 320..719.
    if (anchor != nullptr && Valid(anchor->resultTime)) {
      const int64_t shift = std::llround(anchor->resultTime / dt);
      lo += shift;
      hi += shift;
    }
  }
  // Clipping to the loaded points can leave hi below lo; the count then comes out zero or
  // negative, and callers treat it as an empty range.
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, static_cast<int64_t>(points) - 1);
  first = static_cast<int32_t>(std::clamp<int64_t>(lo, 0, INT32_MAX));
  count = static_cast<int32_t>(std::clamp<int64_t>(hi - lo + 1, INT32_MIN, INT32_MAX));
  f.rangeFirst = first;
  f.rangeCount = count;
}

bool IsFirstSweep_OnlineRun(TreeNode series, TreeNode sweep) {
  if (series == nullptr || sweep == nullptr) return false;
  // Sweep entries are 1-based. With marked-only analysis a sweep counts as first when no earlier
  // sweep of the series is marked.
  if (!State_StimBase.markedOnly) return GetEntry_Tree(sweep) == 1;
  for (int32_t i = 1; i < GetEntry_Tree(sweep); ++i) {
    if (GetMark_Tree(Get_Tree(series, i))) return false;
  }
  return true;
}

bool IsLastSweep_OnlineRun(TreeNode series, TreeNode sweep) {
  if (series == nullptr || sweep == nullptr) return false;
  const int32_t n = Entries_Tree(series);
  if (!State_StimBase.markedOnly) return GetEntry_Tree(sweep) == n;
  // The same rule for the last sweep: no later sweep of the series may be marked.
  for (int32_t i = GetEntry_Tree(sweep) + 1; i <= n; ++i) {
    if (GetMark_Tree(Get_Tree(series, i))) return false;
  }
  return true;
}

void DoAnalysis_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool firstSweep, bool lastSweep,
                          bool countSweep, bool plotOnly, bool allowNewSeries, bool online) {
  // Nothing runs without a pool and current method, with analysis switched off, or without a
  // series and sweep.
  if (OnlinePool_OnlineBase == nullptr || OnlineMethod_OnlineBase == nullptr ||
      Settings_Setup.OnlineControl == static_cast<int8_t>(OnlineControlMode::NoAnalysis) || series == nullptr ||
      sweep == nullptr) {
    return;
  }
  bool saved = false;
  // Asynchronous dialog updates are blocked for the whole pass; both exits below restore them.
  BlockAsyncUpdates_DialogUt(saved);
  IsOnlineAnalysis_OnlineBase = online ? 1 : 0;
  NewSeries_OnlineRun = firstSweep && allowNewSeries;
  // Control modes 1 and 2 choose the method by the stimulation's analysis name at the first sweep
  // of each new series.
  if (NewSeries_OnlineRun && (Settings_Setup.OnlineControl == 1 || Settings_Setup.OnlineControl == 2)) {
    if (!SelectMethodOfSeries(stimulation)) {
      IsOnlineAnalysis_OnlineBase = 0;
      RestoreAsyncUpdates_DialogUt(saved);
      return;
    }
  }
  AnalysisMethodRecord& method = *OnlineMethod_OnlineBase;
  onlinerun::Cleared = plotOnly;
  // Graphs are wiped when only plotting, or at a new series if the setup asks for it. Numbering
  // and the time origin restart unless an active overlay graph already holds rows, in which case
  // an overlaid run keeps counting.
  if (plotOnly || (NewSeries_OnlineRun && Settings_Setup.WipeAtStart)) {
    bool keepCounting = false;
    if (onlinerun::ResultNumber() > 0) {
      for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
        const onlinerun::GraphStore& s = onlinerun::Graphs[g];
        if (method.graphs[g].active && method.graphs[g].overlay && s.lastRow >= 0) keepCounting = true;
      }
    }
    if (!keepCounting) {
      TimeStart_2 = W(sweep).time;
      SweepNumber_OnlineRun = 0;
    }
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
      if (!method.graphs[g].active || !method.graphs[g].overlay) onlinerun::Graphs[g].needsClear = true;
    }
  }
  // The first counted sweep of an analysis pass sets the time origin, so its Time result is 0.
  if (SweepNumber_OnlineRun == 0 && !plotOnly) TimeStart_2 = W(sweep).time;
  SweepNumber_OnlineRun += 1;
  // Ranges are computed even on plot-only passes so the drawing uses this sweep's cursor
  // positions.
  GetParametricPointsAndOffsets_84(method, series, sweep, stimulation);
  if (!plotOnly) AnalyzeSweep_83(method, series, sweep, stimulation);
  SetLastShown_OnlineRun(series, GetEntry_Tree(sweep));
  DoDraw_OnlineRun(series, nullptr, GetEntry_Tree(sweep), NewSeries_OnlineRun, false, lastSweep, plotOnly,
                   allowNewSeries, 1, 2);
  onlinerun::Cleared = false;
  // A sweep not to be counted takes back the increment made above, after the number was already
  // used for its results and drawing.
  if (!countSweep && SweepNumber_OnlineRun > 0) SweepNumber_OnlineRun -= 1;
  IsOnlineAnalysis_OnlineBase = 0;
  RestoreAsyncUpdates_DialogUt(saved);
}

void OnlineAnalysis_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool firstSweep,
                              bool lastSweep) {
  // The send mode is set only around this pass and its sending, and reset to 0 afterwards.
  SendAnalysisMode_OnlineRun = SendOnlineAnalysis_OnlineBase;
  DoAnalysis_OnlineRun(series, sweep, stimulation, firstSweep, lastSweep, true, false, true, true);
  SendAnalysisResults_OnlineRun("GetOnlineAnalysis ", series, sweep);
  SendAnalysisMode_OnlineRun = 0;
}

void OfflineAnalysis_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool newSeries,
                               bool countSweep) {
  const bool last = IsLastSweep_OnlineRun(series, sweep);
  // Offline, a sweep is first if the caller starts a new series or if no earlier sweep qualifies,
  // following the marked-only rule.
  const bool first = newSeries || IsFirstSweep_OnlineRun(series, sweep);
  SendAnalysisMode_OnlineRun = SendOfflineAnalysis_OnlineBase;
  DoAnalysis_OnlineRun(series, sweep, stimulation, first, last, countSweep, false, true, false);
  SendAnalysisResults_OnlineRun("GetOfflineAnalysis ", series, sweep);
  SendAnalysisMode_OnlineRun = 0;
}

void OnlinePlot_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool newPlot) {
  // A plot starts fresh only when requested and the sweep is number 1; plot-only passes never
  // count the sweep and never mark it as last.
  const bool first = newPlot && sweep != nullptr && W(sweep).sweepCount == 1;
  DoAnalysis_OnlineRun(series, sweep, stimulation, first, false, false, true, newPlot, true);
}
