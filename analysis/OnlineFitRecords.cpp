/*
 * Wraps the sample arithmetic of OnlineFit for analysis functions and their located TraceRange.
 * Each operation checks the cursor range against the loaded samples, measures on the samples from
 * r.left, and turns the fractional index it gets into a time
 * (OffsetFromLeftCursorToTime_OnlineFit) or an amplitude in the X trace or stimulus
 * (AmplitudeAt_OnlineFit). Baseline correction, auto peak, action-potential windows and equations
 * borrow the one module work area from Scratch_OnlineFit, so each call reuses the buffer of the
 * one before. The installed frame-wavelength hook is module state consulted before any stimulus
 * decoding. A measurement that cannot be taken gives NaN, and the extremum and threshold
 * operations also write resultTime into the function.
 */
#include "analysis/OnlineFit.h"

#include "amplifier/ProbeSelector.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "numerics/Filter.h"
#include "numerics/Parser.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Default hook: it reports no imaging trace, so stimulus decoding is used.
bool NoFrames(const PulsedTrace&, int32_t, TreeNode, double&) { return false; }
// This is never null, because Install replaces nullptr with NoFrames, so callers invoke it without
// checking.
FrameWavelength_OnlineFit frameWavelength = NoFrames;

using Kind = AnalysisFunctionKind;

// Only the three minimum and three maximum kinds pick a side; every other kind, including
// Extremum, PeakTime and ExtremumAmplitude, gets Larger.
ExtremumChoice ChoiceOf(uint8_t kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::Minimum:
    case Kind::MinTime:
    case Kind::MinAmplitude: return ExtremumChoice::Minimum;
    case Kind::Maximum:
    case Kind::MaxTime:
    case Kind::MaxAmplitude: return ExtremumChoice::Maximum;
    default: return ExtremumChoice::Larger;
  }
}

// It zeroes the whole buffer before copying at most unit.high characters, so shorter text is
// followed by zeros. It does nothing for a null or negative-high buffer, and it is also used for
// error texts.
void SetUnit(StrVar unit, StrRef text) {
  if (unit.chars == nullptr || unit.high < 0) return;
  std::memset(unit.chars, 0, static_cast<size_t>(unit.capacity()));
  const int32_t n = std::min(text.length(), unit.high);
  if (n > 0) std::memcpy(unit.chars, text.chars, static_cast<size_t>(n));
}

// Without a sweep, the stimulus is decoded as sweep 1.
int32_t SweepNumber(TreeNode sweep) {
  return sweep != nullptr ? static_cast<const PulsedSweep*>(sweep)->sweepCount : 1;
}

}  // namespace

void InstallFrameWavelength_OnlineFit(FrameWavelength_OnlineFit wavelength) {
  frameWavelength = wavelength != nullptr ? wavelength : NoFrames;
}

double OffsetFromLeftCursorToTime_OnlineFit(const AnalysisFunctionRecord& function, const TraceRange& r, double x) {
  // Cursor mode 1 counts from the trace's first sample, any other mode from the segment's.
  // Example: x 2.5, left 100, segmentStart 80, dt 1e-4 gives (2.5 + 100 - 80) * 1e-4 = 2.25e-3 s,
  // or 1.025e-2 s in mode 1.
  const double time = function.cursorMode == 1 ? (x + r.left) * r.dt : (x + r.left - r.segmentStart) * r.dt;
  // A trace whose X start applies shows its times shifted by it; the
  // measured times are read on the same axis.
  const auto* t = static_cast<const PulsedTrace*>(r.trace);
  return t != nullptr && t->traceFlag ? time + t->xStart : time;
}

double AmplitudeAt_OnlineFit(const TraceRange& r, double p, int32_t xTrace, int32_t average, StrVar unit) {
  // p is a position counted from the measured trace's first sample, not from the cursor.
  if (r.trace == nullptr || !std::isfinite(p)) return kNaN;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(r.trace);
  if (xTrace > 0) {
    TreeNode other = nullptr;
    if (!TraceCountToTrace_Display(r.sweep, xTrace, other) || other == nullptr) return kNaN;
    const float* samples = GetTraceData_Display(r.series, r.sweep, other, true);
    const PulsedTrace& x = *static_cast<const PulsedTrace*>(other);
    if (samples == nullptr || !(x.xInterval > 0.0)) return kNaN;
    SetUnit(unit, StrRef(x.yUnit));
    // The position in the X trace's own samples, bounded by what it holds.
    const double q = (p * t.xInterval + t.timeOffset - x.timeOffset) / x.xInterval - x.firstLoadedPoint;
    return InterpolateAt_OnlineFit(samples, x.loadedPoints, q, average);
  }
  double amplitude = kNaN;
  // An imaging trace answers through the hook first; its wavelength has no unit, so unit is
  // cleared.
  if (r.stimulation != nullptr && frameWavelength(t, SweepNumber(r.sweep), r.stimulation, amplitude)) {
    SetUnit(unit, StrRef());
    return amplitude;
  }
  char stimUnit[8] = {};
  // The stimulus is decoded at p truncated to a whole sample; `average` plays no part here.
  if (r.stimulation == nullptr ||
      !IndexToAmplitude_StimDecode(t, r.stimulation, SweepNumber(r.sweep), static_cast<int64_t>(p), amplitude,
                                   StrVar(stimUnit))) {
    return kNaN;
  }
  SetUnit(unit, StrRef(stimUnit));
  return amplitude;
}

double SegmentAmplitude_OnlineFit(TreeNode sweep, TreeNode trace, TreeNode stimulation, int32_t segment) {
  if (trace == nullptr || stimulation == nullptr) return kNaN;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace);
  double wavelength = kNaN;
  // The order matters: an imaging trace's wavelength wins before any DA channel or segment check.
  if (frameWavelength(t, SweepNumber(sweep), stimulation, wavelength)) return wavelength;
  TreeNode da = GetTraceDASource_StimDecode(t, stimulation);
  // Segments are 1-based, and the valid range is 1 .. Count_Stim of the DA channel.
  if (da == nullptr || segment < 1 || segment > Count_Stim(da)) return kNaN;
  // The probe's own holding is passed to the decoding instead of being
  // written into the channel, so the sequence itself never changes.
  double holding = 0.0;
  // The override applies only while an online analysis runs and the probe selector has a holding
  // for the probe at amplIndex.
  if (IsOnlineAnalysis_OnlineBase != 0 && FixupHolding_ProbeSelector(static_cast<uint8_t>(t.amplIndex), holding))
    return SegmentAmplitude_StimDecode(sweep, t, stimulation, segment, holding);
  return SegmentAmplitude_StimDecode(sweep, t, stimulation, segment);
}

double SolutionToValue_OnlineFit(TreeNode trace, bool internal) {
  if (trace == nullptr) return kNaN;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace);
  return internal ? t.intSolutionValue : t.extSolutionValue;
}

bool IsExtremumKind_OnlineFit(uint8_t kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::Extremum:
    case Kind::Maximum:
    case Kind::Minimum:
    case Kind::PeakTime:
    case Kind::ExtremumAmplitude:
    case Kind::MinTime:
    case Kind::MaxTime:
    case Kind::MinAmplitude:
    case Kind::MaxAmplitude: return true;
    default: return false;
  }
}

double MinMax_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, StrVar unit) {
  // Both cursors are inclusive, and the whole range must lie inside the loaded samples.
  const int32_t n = r.right - r.left + 1;
  if (r.samples == nullptr || n <= 0 || r.left < 0 || r.right >= r.points) return kNaN;
  const float* samples = r.samples + r.left;
  // Baseline correction applies only to extremum kinds with baseline mode 1 and at least two
  // samples; the corrected copy lives in the work area.
  if (IsExtremumKind_OnlineFit(function.kind) && function.baselineMode == 1 && n >= 2) {
    float* copy = Scratch_OnlineFit(n);
    if (copy == nullptr || !MakeBaselineCorrectedTrace_OnlineFit(samples, n, copy)) return kNaN;
    samples = copy;
  }
  double value = kNaN, index = 0.0;
  // The boolean result is not needed, because a failure leaves value NaN, which is tested below.
  // index is counted from r.left.
  ComputeExtrema_OnlineFit(ChoiceOf(function.kind), function.doFit, samples, n, r.segmentPoints, value, index);
  // This is written before the NaN check, so a failed search leaves resultTime 0 (index stays 0).
  function.resultTime = index * r.dt;
  if (!std::isfinite(value)) return kNaN;
  switch (static_cast<Kind>(function.kind)) {
    case Kind::Extremum:
    case Kind::Maximum:
    case Kind::Minimum: return value;
    case Kind::PeakTime:
    case Kind::MinTime:
    case Kind::MaxTime: return OffsetFromLeftCursorToTime_OnlineFit(function, r, index);
    case Kind::ExtremumAmplitude:
    case Kind::MinAmplitude:
    // index + r.left turns the cursor position into a trace position; rightOperand is the X trace
    // count, and a single sample is read.
    case Kind::MaxAmplitude: return AmplitudeAt_OnlineFit(r, index + r.left, function.rightOperand, 1, unit);
    default: return kNaN;
  }
}

namespace {

// The mean of w X-trace samples from the X-trace position of sample p of the
// measured trace; NaN when they are not all in the X trace.
double XTraceLevel(const TraceRange& r, int32_t xTrace, int64_t p, int32_t w) {
  TreeNode other = nullptr;
  if (!TraceCountToTrace_Display(r.sweep, xTrace, other) || other == nullptr) return kNaN;
  const float* samples = GetTraceData_Display(r.series, r.sweep, other, true);
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(r.trace);
  const PulsedTrace& x = *static_cast<const PulsedTrace*>(other);
  if (samples == nullptr || !(x.xInterval > 0.0)) return kNaN;
  // Unlike AmplitudeAt_OnlineFit, q is truncated to a whole X sample, and all w samples must lie
  // in the loaded part.
  const double q = (static_cast<double>(p) * t.xInterval + t.timeOffset - x.timeOffset) / x.xInterval;
  if (!std::isfinite(q)) return kNaN;
  const int64_t b = static_cast<int64_t>(q) - x.firstLoadedPoint;
  if (b < 0 || b + w > x.loadedPoints) return kNaN;
  double sum = 0.0;
  for (int64_t i = b; i < b + w; ++i) sum += samples[i];
  return sum / w;
}

}  // namespace

bool ComputeAutoPeak_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, int32_t& left,
                               int32_t& right) {
  // Stays FALSE with function, left and right untouched for every early return below.
  if (r.samples == nullptr || r.segmentStart < 0 || !(r.dt > 0.0)) return false;
  // The segment as far as the trace holds it.
  const int32_t n = std::min(r.segmentPoints, r.points - r.segmentStart);
  if (n < 4) return false;
  // The level window is about a tenth of the segment: n 200 gives w 21, and any n of 500 or more
  // gives 51.
  const int32_t w = std::clamp(n / 10 + 1, 1, 51);
  const Kind kind = static_cast<Kind>(function.kind);
  const bool amplitudeKind =
      kind == Kind::ExtremumAmplitude || kind == Kind::MinAmplitude || kind == Kind::MaxAmplitude;
  // The reference levels are taken at the segment's own start and end.
  const int64_t first = r.segmentStart;
  // The end window's last sample is the segment's last sample.
  const int64_t last = r.segmentStart + n - w;
  double vS = kNaN, vE = kNaN;
  // Amplitude kinds with an X trace compare X-trace levels. All other kinds pass trace count 0, so
  // vS and vE are stimulus amplitudes at the two positions.
  if (amplitudeKind && function.rightOperand > 0) {
    vS = XTraceLevel(r, function.rightOperand, first, w);
    vE = XTraceLevel(r, function.rightOperand, last, w);
  } else {
    vS = AmplitudeAt_OnlineFit(r, static_cast<double>(first), 0, w, StrVar());
    vE = AmplitudeAt_OnlineFit(r, static_cast<double>(last), 0, w, StrVar());
  }
  if (!std::isfinite(vS) || !std::isfinite(vE)) return false;
  bool negative = false;
  switch (ChoiceOf(function.kind)) {
    case ExtremumChoice::Minimum: negative = true; break;
    case ExtremumChoice::Maximum: negative = false; break;
    // With Larger, the peak is taken as negative when the level falls from the segment's start to
    // its end.
    case ExtremumChoice::Larger: negative = vS > vE; break;
  }
  // Gives the 10 Hz corner in units of the sample interval, e.g. dt 1e-4 gives 1e-3.
  double fc = 10.0 * r.dt;
  const int32_t k = SetGaussFilter_Filter(fc, 0.0, false);
  const int64_t padded = static_cast<int64_t>(n) + 2 * static_cast<int64_t>(k);
  float* d = Scratch_OnlineFit(n);
  if (k <= 0 || d == nullptr || State_StimBase.scratchVector == nullptr ||
      2 * padded * 4 > State_StimBase.scratchBytes) {
    WriteAlertLine_TermIO("Auto Peak: data exceed allocated scratch memory.");
    return false;
  }
  if (!ApplyFilterToBuffer_DataFile(r.samples + r.segmentStart, d, n, fc)) return false;
  // First differences, with the sign flipped for a negative peak so the peak is always a rise
  // followed by a fall. d[n - 1] is never used.
  for (int32_t i = 0; i < n - 1; ++i) d[i] = negative ? d[i] - d[i + 1] : d[i + 1] - d[i];
  int32_t rise = 0;
  // rise is the first index of the largest rise among d[0 .. n-2].
  for (int32_t i = 1; i < n - 1; ++i) {
    if (d[i] > d[rise]) rise = i;
  }
  // The peak is the first difference at or below 0 after the rise; with none before the last
  // difference, there is no peak.
  int32_t turn = rise + 1;
  while (turn < n - 1 && d[turn] > 0.0f) ++turn;
  if (turn >= n - 1) return false;
  // fall is the steepest fall after the peak, the first one on ties.
  int32_t fall = turn;
  for (int32_t i = turn + 1; i < n - 1; ++i) {
    if (d[i] < d[fall]) fall = i;
  }
  // Bounds are fractions of the segment length: rise 40 and fall 120 in n 400 give 0.1 and 0.3.
  function.leftBound = static_cast<double>(rise) / n;
  function.rightBound = static_cast<double>(fall) / n;
  left = rise + r.segmentStart;
  right = fall + r.segmentStart;
  return true;
}

namespace {

// The first crossing as a position in the cursor range; NaN when none lies
// inside it (a crossing at the first sample counts as none).
double CrossingPosition(AnalysisFunctionRecord& function, const TraceRange& r, double level) {
  const int32_t n = r.right - r.left + 1;
  if (r.samples == nullptr || n <= 0 || r.left < 0 || r.right >= r.points) return kNaN;
  // leftOperand is the moving-mean width and searchDirection the crossing kind.
  const double p =
      FindThresholdCrossing_OnlineFit(level, r.samples + r.left, n, function.leftOperand, function.searchDirection);
  // This rejects -1 (unknown kind), a crossing at or before the first sample, NaN and n + 1 (no
  // crossing).
  if (!(p > 0.0) || p > n) return kNaN;
  function.resultTime = p * r.dt;
  return p;
}

}  // namespace

double ComputeThresholdTime_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, double level) {
  const double p = CrossingPosition(function, r, level);
  return std::isfinite(p) ? OffsetFromLeftCursorToTime_OnlineFit(function, r, p) : kNaN;
}

double ComputeThresholdAmpl_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, int32_t xTrace,
                                      double level, StrVar unit) {
  const double p = CrossingPosition(function, r, level);
  // The crossing is read in the trace at p + r.left, averaging leftOperand samples.
  return std::isfinite(p) ? AmplitudeAt_OnlineFit(r, p + r.left, xTrace, function.leftOperand, unit) : kNaN;
}

double RiseTimeFit_OnlineFit(const AnalysisFunctionRecord& function, const TraceRange& r) {
  // Segment k - 1 of the stimulus gives the baseline, and segments k and k + 1 give the window for
  // the measures.
  if (r.trace == nullptr || r.stimulation == nullptr || r.samples == nullptr || !(r.dt > 0.0)) return kNaN;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(r.trace);
  TreeNode da = GetTraceDASource_StimDecode(t, r.stimulation);
  TreeNode ad = GetTraceADSource_StimDecode(t, r.stimulation);
  if (da == nullptr || ad == nullptr) return kNaN;
  const int32_t n = SweepNumber(r.sweep);
  const int32_t k = AsChannel_Stim(ad)->relevantYSegment + function.ySegOffset;
  const int32_t segments = Count_Stim(da);
  // k must be at least 2 so that a segment before it exists for the baseline.
  if (k < 2 || k > segments) return kNaN;
  // A segment number outside 1 .. segments yields first 0 and count 0, so with k as the last
  // segment the window spans segment k alone.
  auto segment = [&](int32_t i, int64_t& first, int64_t& count) {
    first = count = 0;
    if (i >= 1 && i <= segments) SegmentPoints_StimDecode(n, r.stimulation, da, r.dt, i, first, count);
  };
  int64_t s0 = 0, c0 = 0, s1 = 0, c1 = 0, s2 = 0, c2 = 0;
  segment(k - 1, s0, c0);
  segment(k, s1, c1);
  segment(k + 1, s2, c2);
  const int64_t e0 = s0 + c0;
  s0 = std::max<int64_t>(0, s0);
  // The baseline segment is clipped at the trace start and must end inside the loaded samples.
  if (e0 > r.points || e0 <= s0) return kNaN;
  const double baseline = ComputeMean_OnlineFit(r.samples + s0, static_cast<int32_t>(e0 - s0));
  // ApBaseline returns the baseline even when it is NaN (no valid samples).
  if (static_cast<Kind>(function.kind) == Kind::ApBaseline) return baseline;
  if (!std::isfinite(baseline)) return kNaN;
  const double total = static_cast<double>(c1 + c2);
  // The window bounds are fractions of segments k and k + 1 together, counted from segment k's
  // start. Example: c1 300, c2 700, bounds 0.1 and 0.35, s1 2000 give first 2100, end 2350, m 250
  // and o 100.
  int64_t first = static_cast<int64_t>(std::llround(function.leftBound * total)) + s1;
  first = std::max<int64_t>(0, first);
  int64_t end = s1 + static_cast<int64_t>(function.rightBound * total);
  end = std::min<int64_t>(end, r.points);
  const int64_t m = end - first;
  if (m <= 0) return kNaN;
  float* a = Scratch_OnlineFit(static_cast<int32_t>(m));
  if (a == nullptr) return kNaN;
  // The window is copied relative to the baseline into the work area, as ActionPotential_OnlineFit
  // expects.
  for (int64_t i = 0; i < m; ++i) a[i] = static_cast<float>(r.samples[first + i] - baseline);
  const ActionPotentialValues v =
      ActionPotential_OnlineFit(a, static_cast<int32_t>(m), function.constant, r.dt, static_cast<int32_t>(first - s1));
  switch (static_cast<Kind>(function.kind)) {
    case Kind::ApAmplitude: return v.amplitude;
    case Kind::ApTimeToMax: return v.timeToMax;
    case Kind::ApRepolAmpl: return v.repolAmplitude;
    case Kind::ApTimeToMin: return v.timeToMin;
    case Kind::ApRiseTime: return v.riseTime;
    case Kind::ApUpSlope: return v.upSlope;
    case Kind::ApRiseDelay: return v.riseDelay;
    case Kind::ApDecayTime: return v.decayTime;
    case Kind::ApDownSlope: return v.downSlope;
    case Kind::ApDecayDelay: return v.decayDelay;
    case Kind::ApDecayTau: return v.decayTau;
    default: return kNaN;
  }
}

int32_t ComputeTraceEquation_OnlineFit(TreeNode sweep, double xStart, double dt, int32_t count, int32_t firstIndex,
                                       float* samples, StrRef equation, TraceDataProc access, StrVar errorText,
                                       double* constant) {
  // Error text is cleared first, so an empty text after a return of count means success.
  SetUnit(errorText, StrRef());
  float single = 0.0f;
  if (samples == nullptr) {
    // Constant mode needs no sweep and a count of at most 1; a count of 0 or less then becomes 1.
    if (sweep != nullptr || count > 1) {
      SetUnit(errorText, StrRef("Equation: calling with illegal parameters"));
      return 0;
    }
    samples = &single;
    count = 1;
  }
  if (count <= 0) return 0;
  // The new values are collected apart and written back only when every
  // sample was evaluated: an error leaves no half-computed trace.
  float* out = samples == &single ? &single : Scratch_OnlineFit(count);
  if (out == nullptr) return 0;
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceSymbols = true;
  args.Sweep = sweep;
  if (access != nullptr) args.TraceAccess = access;
  args.X = xStart;
  // The first sample sees X = xStart with Q and Dt 0.
  args.Y = args.Q = args.Dt = 0.0;
  args.Index = firstIndex;
  char error[128] = {};
  for (int32_t k = 0; k < count; ++k) {
    const double y = samples[k];
    if (k > 0) {
      // Q and Dt use the unchanged input samples, since results go elsewhere. Example: dt 0.1,
      // previous 1, y 3 adds 0.2 to Q and gives Dt 20.
      const double previous = samples[k - 1];
      args.X += dt;
      args.Q += (previous + y) * dt / 2.0;
      args.Dt = dt != 0.0 ? (y - previous) / dt : 0.0;
    }
    args.Y = y;
    double value = 0.0;
    int32_t position = 0;
    // The equation is parsed anew for each sample. On the first error, its message is returned and
    // the input samples are left as they were.
    if (!StringToReal_Parser(equation, value, StrVar(error), position, ParserExtension_ParserProcs, &args)) {
      SetUnit(errorText, StrRef(error));
      return 0;
    }
    out[k] = static_cast<float>(value);
    ++args.Index;
  }
  // In constant mode, out[0] is the only value.
  if (constant != nullptr) *constant = out[0];
  if (out != samples) std::memcpy(samples, out, sizeof(float) * static_cast<size_t>(count));
  return count;
}
