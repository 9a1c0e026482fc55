/*
 * Computes the lock-in analysis of a sweep and writes its results into the sweep's traces.
 * ComputeSweep_LockIn picks the parent traces. For each one, ComputeParent_LockIn calls
 * PrepareTrace_LockIn to build a LockInSetup from the settings, the amplifier state and the
 * calibration in force (or the values stored with the series when replaying offline), then runs a
 * LockInContext over the parent's samples segment by segment. FinishTrace_LockIn computes the
 * results, takes a calibration or reports them, stores them in the parent's valueA–valueD and in
 * Last_, and copies the vectors into the matching virtual lock-in traces. Settings_LockInCalc,
 * Critical_LockInCalc, PLPhaseComp_LockInCalc and ExtPhase_LockInCalc are shared with the settings
 * module.
 */
#include "measure/LockInSweep.h"

#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "display/TraceKeywords.h"
#include "measure/LockInBlock.h"
#include "measure/LockInCalibration.h"
#include "measure/LockInCompute.h"
#include "measure/LockInFilters.h"
#include "measure/LockInMarked.h"
#include "measure/LockInSettings.h"
#include "measure/LockInVerify.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/AmplTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Set by every successful FinishResults_LockIn and handed out by LastResults_LockIn.
LockInLastResults Last_;

// T treats the node as a PulsedTrace without any check; C reaches a node's stimulus channel record
// through AsChannel_Stim.
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }

// Compared with both a DA channel's stimOutputKind and a trace's adcMode.
constexpr uint8_t kAnalog = 1;

bool ManualCalibration() {
  return Settings_LockInCalc.calibration == static_cast<uint8_t>(LockInCalibrationMode::Manual);
}

template <std::size_t N>
void SetField(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// The lock-in traces of the sweep computed from the AD channel at index ad.
std::vector<TreeNode> LockInTraces(TreeNode sweep, TreeNode sequence, int32_t ad) {
  std::vector<TreeNode> traces;
  // A trace belongs to the AD channel if it is a lock-in trace with sample storage and its own
  // adChannel names a stimulus channel whose linkedChannel is ad. Traces whose channel lookup
  // fails are skipped.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TreeNode node = Get_Tree(sweep, n);
    const PulsedTrace& t = T(node);
    if (!IsLockInTrace_LockIn(t) || t.samples == nullptr) continue;
    TreeNode own = Child_Stim(sequence, t.adChannel);
    if (own != nullptr && C(own).linkedChannel == ad) traces.push_back(node);
  }
  return traces;
}

// The amplifier state stored with the series for the trace's amplifier.
const AmplTreeState* StateOf(TreeNode series, const PulsedTrace& trace) {
  const auto& s = *static_cast<PulsedSeries*>(series);
  // A reference of 0 or below means no amplifier state was stored. An amplIndex of 0 is looked up
  // as amplifier 1.
  if (s.amplStateRef <= 0) return nullptr;
  return static_cast<const AmplTreeState*>(GetState_AmplTree(s.amplStateRef, std::max(1, int32_t(trace.amplIndex))));
}

// Segments of the DA source in the parent trace's time base.
std::vector<LockInSegment> Segments(TreeNode sequence, TreeNode da, TreeNode ad, int32_t sweepNumber,
                                    int32_t tracePoints) {
  std::vector<LockInSegment> out;
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  const int32_t count = Count_Stim(da);
  // Starts at the sequence's first data segment, at least 1. Segments that cannot be resolved, are
  // not stored or have no points are dropped.
  for (int32_t k = std::max(1, s.dataStartSegment); k <= count; ++k) {
    LockInSegment segment;
    if (!SegmentOf_LockIn(sequence, da, ad, sweepNumber, k, tracePoints, segment) || !segment.stored ||
        segment.points <= 0)
      continue;
    out.push_back(segment);
  }
  return out;
}

}  // namespace

// Setting adcMode to 4, the virtual flag and sourceNumber to the kind makes IsLockInTrace_LockIn
// true for the trace. The parent's fit values valueA–valueD are copied as well.
void FillTraceFields_LockIn(const PulsedTrace& parent, PulsedTrace& t, int32_t kind, const LockInContext& context,
                            int32_t cyclesPerAverage, double cycle) {
  t.adcMode = 4;
  t.sourceNumber = static_cast<int16_t>(kind);
  t.dataFormat = 2;
  t.xStart = parent.xStart;
  t.recordingMode = parent.recordingMode;
  t.amplIndex = parent.amplIndex;
  t.dataKind |= Virtual_DataKind;
  t.cSlow = parent.cSlow;
  t.gSeries = parent.gSeries;
  t.valueA = parent.valueA;
  t.valueB = parent.valueB;
  t.valueC = parent.valueC;
  t.valueD = parent.valueD;
  // The Avg trace is one mean cycle in the parent's own time base, and its average count is the
  // number of cycles accumulated times the parent's averages. For example, 50 cycles over a parent
  // averaged 2 times gives 100.
  if (kind == static_cast<int32_t>(LockInTraceKind::Avg)) {
    t.averageCount = context.CyclesAccumulated() * std::max(1, parent.averageCount);
    t.xInterval = parent.xInterval;
    t.timeOffset = parent.timeOffset;
    t.zeroOffset = parent.zeroOffset;
    t.yRange = parent.yRange;
    t.yRangeValid = parent.yRangeValid;
    t.yOffset = parent.yOffset;
    t.yMin = parent.yMin;
    t.yMax = parent.yMax;
  } else {
    // Every other kind has one point per average. For example, a 1 ms cycle with 4 cycles per
    // average gives an xInterval of 4 ms, and the first point is placed 2 ms after the parent's
    // time offset, in the middle of its average.
    t.averageCount = cyclesPerAverage * std::max(1, parent.averageCount);
    t.xInterval = cycle * cyclesPerAverage;
    t.timeOffset = parent.timeOffset + t.xInterval / 2.0;
    t.yRange = Settings_LockInCalc.yRange[kind];
  }
  std::string label(Label_LockInKinds(kind));
  // A trace of amplifier 2 gets "_2" appended to the kind's label; amplIndex 0 adds nothing.
  if (t.amplIndex > 0) label += "_" + std::to_string(int32_t(t.amplIndex));
  SetField(t.label, label);
  // recordingMode 4 is the same test PrepareTrace_LockIn uses for current clamp.
  SetField(t.yUnit, Unit_LockInKinds(kind, t.recordingMode == 4));
}

// Non-finite samples are skipped; if no sample is finite, both extremes are 0. Clearing
// yRangeValid leaves the display range to be worked out again.
void YExtremes_LockIn(PulsedTrace& t) {
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (int32_t i = 0; i < t.loadedPoints; ++i) {
    const double v = t.samples[i];
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  t.yMin = lo;
  t.yMax = hi;
  t.yRangeValid = false;
}

void ZeroOffset_LockIn(TreeNode sweep, TreeNode sequence, const PulsedTrace& parent, PulsedTrace& t,
                       int32_t pointsPerAverage) {
  // Avg traces, traces without storage and a points-per-average below 1 keep their zero offset
  // unchanged.
  if (t.sourceNumber == static_cast<int16_t>(LockInTraceKind::Avg) || t.samples == nullptr || pointsPerAverage < 1) {
    return;
  }
  // The lock-in channel of this kind computed from the parent's channel.
  int32_t zeroSegment = 0;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (IsLockInChannel_LockIn(c) && c.adcChannel == t.sourceNumber && c.linkedChannel == parent.adChannel) {
      zeroSegment = c.zeroSegment;
      break;
    }
  }
  TreeNode da = GetTraceDASource_StimDecode(parent, sequence);
  TreeNode ad = GetTraceADSource_StimDecode(parent, sequence);
  LockInSegment segment;
  if (zeroSegment < 1 || da == nullptr || ad == nullptr ||
      !SegmentOf_LockIn(sequence, da, ad, GetEntry_Tree(sweep), zeroSegment, parent.loadedPoints, segment)) {
    return;
  }
  // first rounds the segment start up and end rounds the segment end down, so only averages lying
  // wholly inside the segment count. For example, a start of 250, 1000 points and 100 points per
  // average give averages 3 to 11.
  const int32_t first = (segment.start + pointsPerAverage - 1) / pointsPerAverage;
  const int32_t end = std::min(t.loadedPoints, (segment.start + segment.points) / pointsPerAverage);
  double sum = 0.0;
  int32_t valid = 0;
  for (int32_t i = first; i < end; ++i) {
    if (!std::isfinite(t.samples[i])) continue;
    sum += t.samples[i];
    ++valid;
  }
  // With no finite average inside the segment, the previous zero offset stays.
  if (valid > 0) t.zeroOffset = sum / valid;
}

namespace {

void CopyResults(TreeNode sweep, TreeNode sequence, const std::vector<TreeNode>& traces, const PulsedTrace& parent,
                 const LockInContext& context, int32_t cyclesPerAverage, double cycle) {
  // The mean cycle is worked out once and shared by every Avg trace.
  const std::vector<float> cycleMean = context.AverageCycle();
  for (TreeNode node : traces) {
    PulsedTrace& t = T(node);
    const int32_t kind = t.sourceNumber;
    FillTraceFields_LockIn(parent, t, kind, context, cyclesPerAverage, cycle);
    if (kind == static_cast<int32_t>(LockInTraceKind::Avg)) {
      // The mean cycle, not the sums: the trace is complete once the sweep is.
      const int32_t n = std::min<int32_t>(t.loadedPoints, static_cast<int32_t>(cycleMean.size()));
      std::copy(cycleMean.begin(), cycleMean.begin() + n, t.samples);
      t.loadedPoints = n;
      t.dataPoints = n;
    } else {
      const int32_t v = VectorOfKind_LockInCompute(kind);
      // A kind with no vector leaves its trace untouched; its fields are set, but its samples and
      // extremes are not updated.
      if (v < 0) continue;
      const float* values = context.Vector(static_cast<LockInVector>(v));
      // Only points already produced by the context are copied, limited by both the trace capacity
      // and the vector length.
      const int32_t n = std::min(context.OutputIndex(), std::min(t.loadedPoints, context.VectorLength()));
      // Computed chunk by chunk, the trace's samples are the vector already.
      if (values != t.samples) std::copy(values, values + n, t.samples);
      // Points past the computed output are zeroed, so no stale samples from an earlier sweep
      // remain.
      std::fill(t.samples + n, t.samples + t.loadedPoints, 0.0f);
      ZeroOffset_LockIn(sweep, sequence, parent, t, context.PointsPerAverage());
    }
    YExtremes_LockIn(t);
  }
}

// Writes nothing unless the write flag is set. A calibration sweep prints its own block with the
// resistor value, the new internal phase and attenuation, and a success alert, and stops there.
// Any other sweep prints the phase and then the membrane values of the current mode.
void Report(const LockInResults& r, bool currentClamp, bool calibrating, int32_t amplIndex) {
  if (!Settings_LockInCalc.writeFlag) return;
  auto eng = [](const char* label, double value, const char* unit) {
    WriteString_TermIO(StrRef::FromC(label));
    WriteEngineering_TermIO(value, 8, 7);
    WriteString_TermIO(StrRef::FromC(unit));
  };
  if (calibrating) {
    WriteLn_TermIO();
    WriteString_TermIO("             LockIn External Calibration:");
    WriteLn_TermIO();
  }
  const char* unit = currentClamp ? "\xBD " : "S ";
  eng("  A: ", r.re, unit);
  eng("  B: ", r.im, unit);
  if (Settings_LockInCalc.mode == static_cast<uint8_t>(LockInMode::SineDC)) {
    // In SineDC mode, the DC term is printed inverted in current clamp and as it is otherwise.
    eng("  b: ", currentClamp ? 1.0 / r.dc : r.dc, unit);
  }
  if (calibrating) {
    eng("  Rcal:", 1.0 / r.dc, "\xBD ");
    char text[64];
    std::snprintf(text, sizeof text, "  Int. Phase:%6.1f\xA1   Att.:%6.3f", Settings_LockInCalc.intPhase,
                  Settings_LockInCalc.intAttenuation);
    WriteString_TermIO(StrRef::FromC(text));
    WriteLn_TermIO();
    WriteLn_TermIO();
    Beep_Alert();
    WriteAlertLine_TermIO("External Calibration successful!");
    return;
  }
  char phase[32];
  std::snprintf(phase, sizeof phase, "  Phase:%6.1f\xA1", r.phase);
  WriteString_TermIO(StrRef::FromC(phase));
  WriteLn_TermIO();
  // The membrane's values mean something only in a patch-clamp run.
  if (Environment_LockInCalc().runKind > 1) return;
  switch (static_cast<LockInMode>(Settings_LockInCalc.mode)) {
    case LockInMode::SineDC:
      eng("  RS:", 1.0 / r.gs, "\xBD ");
      // Without a membrane step the DC conductance is not measured.
      if (r.zeroStep) {
        WriteString_TermIO("  RM: (hold=0) ");
      } else {
        eng("  RM:", 1.0 / r.gm, "\xBD ");
      }
      WriteString_TermIO("  CM:");
      WriteEngineering_TermIO(r.cm, 8, 8);
      WriteString_TermIO("F ");
      break;
    case LockInMode::OnCell:
      eng("  GM:", r.gm, "S");
      eng("  CM:", r.cm, "F");
      break;
    case LockInMode::PiecewiseLinear:
      eng("  dGS:", r.gs, "S");
      eng("  dGM:", r.gm, "S");
      eng("  dCM:", r.cm, "F");
      break;
    // In Off and BasicSpectroscopy modes, output ends with the phase line.
    default:
      return;
  }
  // The amplifier number is appended only when more than one amplifier board is configured.
  if (Settings_Setup.AmplBoards > 1) WriteString_TermIO(StrRef("  Ampl-" + std::to_string(amplIndex)));
  WriteLn_TermIO();
}

// The PL values of the cell the amplifier's C-slow fit describes, asked
// for by a PL phase measurement (request 1) or because the cycle changed
// (request 2); the request is answered.
bool PiecewiseLinear(LockInSetup& setup, const LockInAmplValues& amplifier) {
  // A YMP5 without C-slow compensation is refused before the request is cleared, so the request
  // stays pending.
  if (amplifier.ymp5 && !amplifier.cSlowOn) {
    WriteAlertLine_TermIO("Please perform an AutoCSlow Calibration first!");
    return false;
  }
  const int32_t request = PLPhaseComp_LockInCalc;
  // The request is cleared before the computation, so each request is answered at most once.
  PLPhaseComp_LockInCalc = 0;
  // The first argument is the angular frequency times C-slow. The series conductance is floored at
  // 1e-15, so a zero is never passed.
  const PiecewiseLinearValues pl =
      PiecewiseLinear_LockInCalc(2.0 * std::numbers::pi / setup.cycle * setup.cSlow, amplifier.gMembrane,
                                 std::max(setup.gSeries, 1e-15));
  // The PL values go into both the setup of this sweep and the calibration in force, so later
  // sweeps keep them.
  Critical_LockInCalc.plD = setup.plD = pl.d;
  Critical_LockInCalc.plS = setup.plS = pl.s;
  Critical_LockInCalc.plPhaseValid = true;
  ExtPhase_LockInCalc = pl.phase;
  if (Settings_LockInCalc.writeFlag) {
    char text[48];
    std::snprintf(text, sizeof text, "  PL-Phase: %7.1f\xA1%s", pl.phase, request == 2 ? " recalculated" : "");
    WriteString_TermIO(StrRef::FromC(text));
    WriteLn_TermIO();
  }
  return true;
}

// A measured calibration's sweep: the resistor's admittance over its
// conductance is the recording path's attenuation, its phase the path's.
bool TakeCalibration(const LockInResults& r) {
  // The attenuation is the admittance magnitude over the DC conductance. For example, re = 3e-9,
  // im = 4e-9 and dc = 1e-8 give 5e-9 / 1e-8 = 0.5.
  const double attenuation = std::hypot(r.re, r.im) / r.dc;
  // The negated comparison also rejects NaN. On failure, neither the settings nor the calibration
  // in force change.
  if (r.averages <= 0 || !std::isfinite(attenuation) || !(attenuation > 0.0) || !std::isfinite(r.phase)) {
    WriteAlertLine_TermIO("External Calibration not successful!");
    return false;
  }
  // Both the settings record and the calibration in force take the new values, so the next sweep
  // uses them without a reload.
  Settings_LockInCalc.intAttenuation = Critical_LockInCalc.attenuation = attenuation;
  Settings_LockInCalc.intPhase = Critical_LockInCalc.phase = r.phase;
  return true;
}

bool ComputeTrace(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence) {
  LockInContext context;
  LockInTraceSetup prepared;
  const LockInPrepared outcome = ComputeParent_LockIn(series, sweep, trace, sequence, false, context, prepared);
  // A trace that turns out not to be a parent counts as success, so the sweep goes on; a Failed
  // outcome stops the sweep.
  if (outcome != LockInPrepared::Ready) return outcome == LockInPrepared::NotParent;
  return FinishTrace_LockIn(sweep, sequence, T(trace), context, prepared.setup);
}

}  // namespace

LockInPrepared ComputeParent_LockIn(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, bool offline,
                                    LockInContext& context, LockInTraceSetup& prepared) {
  PulsedTrace& parent = T(trace);
  // A parent without samples is treated as not a parent rather than as an error.
  if (parent.samples == nullptr || parent.loadedPoints <= 0) return LockInPrepared::NotParent;
  const LockInPrepared outcome = PrepareTrace_LockIn(series, trace, sequence, offline, prepared);
  if (outcome != LockInPrepared::Ready) return outcome;
  const LockInSetup& setup = prepared.setup;
  // Points per cycle, rounded and at least 1, times cycles per average. For example, a 1 ms cycle
  // at a 10 µs interval with 4 cycles per average gives 400, and 10000 loaded points then give a
  // vector length of 25.
  const int32_t perAverage =
      static_cast<int32_t>(std::max<double>(1.0, std::round(setup.cycle / setup.sampleInterval))) *
      setup.cyclesPerAverage;
  const int32_t vectorLength = std::max(1, parent.loadedPoints / std::max(1, perAverage));
  std::string error;
  if (!context.Setup(setup, vectorLength, error)) {
    WriteAlertLine_TermIO(StrRef(error));
    return LockInPrepared::Failed;
  }
  const std::vector<LockInSegment> segments =
      Segments(sequence, prepared.da, prepared.ad, GetEntry_Tree(sweep), parent.loadedPoints);
  // The fields are the samples, the count, the value added to the parent, the leak samples and the
  // stimulus samples; the last two stay null unless set below.
  LockInSamples samples{parent.samples, parent.loadedPoints, 0.0, nullptr, nullptr};
  // Stored samples come with the display's subtractions; the lock-in
  // takes what the amplifier recorded.
  if (offline && Settings_Setup.SubtractZero) samples.addToParent = parent.zeroOffset;
  // Declared at function scope, so whatever these hold outlives ComputeSweep.
  std::optional<StoredSamples_LockInMarked> leak, stimulus;
  TreeNode leakTrace = nullptr;
  if (offline && Settings_Setup.SubtractLeak && GetLeakTrace_Display(sweep, trace, leakTrace) && leakTrace != nullptr) {
    leak.emplace(sweep, leakTrace);
    // The leak trace is used only if it covers every parent point.
    if (leak->Count() >= parent.loadedPoints) samples.leak = leak->Samples();
  }
  // The recorded voltage, where the wave names one, is the reference.
  const int32_t vmon = C(prepared.da).lockInCount3;
  TreeNode vmonTrace = nullptr;
  if (vmon > 0 && TraceCountToTrace_Display(sweep, vmon, vmonTrace) && vmonTrace != nullptr) {
    const float* data = T(vmonTrace).samples;
    int32_t count = T(vmonTrace).loadedPoints;
    if (offline) {
      stimulus.emplace(sweep, vmonTrace);
      data = stimulus->Samples();
      count = stimulus->Count();
    }
    if (data != nullptr && count >= parent.loadedPoints) samples.stimulus = data;
  }
  // A named voltage trace that is missing or too short is reported, and the computation goes on
  // without it.
  if (vmon > 0 && samples.stimulus == nullptr) {
    WriteString_TermIO(" ## LockIn: Vmon trace not found ## ");
    WriteLn_TermIO();
  }
  if (!context.ComputeSweep(samples, segments, error)) {
    WriteAlertLine_TermIO(StrRef(error));
    return LockInPrepared::Failed;
  }
  return LockInPrepared::Ready;
}

LockInPrepared PrepareTrace_LockIn(TreeNode series, TreeNode trace, TreeNode sequence, bool offline,
                                   LockInTraceSetup& out) {
  PulsedTrace& parent = T(trace);
  TreeNode da = GetTraceDASource_StimDecode(parent, sequence);
  TreeNode ad = GetTraceADSource_StimDecode(parent, sequence);
  if (da == nullptr || ad == nullptr) return LockInPrepared::NotParent;
  StimChannelRecord& dac = C(da);
  // Only an analog DA channel that is a lock-in stimulus with a sine or square wave can drive a
  // parent.
  if (dac.stimOutputKind != kAnalog || !IsLockInStimulus_LockIn(dac) || !(dac.sineLockIn || dac.squareLockIn))
    return LockInPrepared::NotParent;
  if (!AllowLockIn_TraceMath(trace, StrRef(C(ad).buildInstruction))) return LockInPrepared::NotParent;
  out.da = da;
  out.ad = ad;

  const LockInSettings& s = Settings_LockInCalc;
  const AmplTreeState* state = StateOf(series, parent);
  LockInAmplValues amplifier;
  if (state != nullptr) AmplValues_LockInY5(*state, amplifier);
  const bool calibrating = CalibrationFlag_LockInCalc;
  // Acquisition copied them before the series; stored data take the
  // settings of now, and their averaging too.
  if (offline) {
    UpdateVrevAndSkip_LockInCalc(dac);
    if (s.pointsToAverage > 0) dac.lockInCount2 = s.pointsToAverage;
  }
  const auto calibrationMode = static_cast<LockInCalibrationMode>(s.calibration);
  LockInOfflineValues stored;
  if (offline) {
    // The stored block comes from the amplifier state when one exists, and from the series
    // otherwise.
    const LockInSeriesParams& block =
        state != nullptr ? state->lockIn : static_cast<const PulsedSeries*>(series)->lockIn;
    if (!OfflineValues_LockIn(block, calibrationMode, static_cast<LockInMode>(s.mode), stored)) {
      WriteAlertLine_TermIO("LockIn: the lock-in values stored with this series are damaged.");
      return LockInPrepared::Failed;
    }
  }

  LockInSetup& setup = out.setup;
  setup = LockInSetup{};
  setup.mode = static_cast<LockInMode>(s.mode);
  setup.currentClamp = parent.recordingMode == 4;
  setup.phaseRange180 = s.phaseRange180;
  setup.cycle = GetLockInCycle_LockIn(dac);
  // The interval includes the AD channel's compression, the same way SegmentOf_LockIn computes it.
  setup.sampleInterval = AsStimulation_Stim(sequence)->sampleInterval * std::max(1, C(ad).compression);
  setup.cyclesPerAverage = std::max(1, dac.lockInCount2);
  setup.cyclesToSkip = dac.lockInCount1;
  setup.manualAttenuation = s.manualAttenuation;
  setup.manualPhaseShift = s.manualPhaseShift;
  setup.cSlow = parent.cSlow;
  setup.gSeries = parent.gSeries;
  setup.ymp5 = amplifier.ymp5;
  setup.cSlowOn = amplifier.cSlowOn;
  setup.rsCompOn = amplifier.rsOn;
  setup.alpha = amplifier.rsFraction;
  setup.g0 = amplifier.gMembrane;
  setup.theoAmplitude = GetLockInTheoAmplitude_LockIn(dac);
  // In patch-clamp runs, amplMode 2 scales the theoretical amplitude by 1e-9.
  if (dac.amplMode == 2 && Environment_LockInCalc().runKind <= 1) setup.theoAmplitude *= 1e-9;
  setup.calibrating = calibrating;
  // A calibration resistor has no membrane: the C-slow network an older
  // amplifier's trace names is not there.
  if (calibrating && !amplifier.ymp5) {
    setup.cSlow = 0.0;
    setup.gSeries = 1e-15;
  }

  // The calibration in force: a measured one the series was recorded with,
  // else the series must suit the one of now.
  double calPhase = Critical_LockInCalc.phase, calAttenuation = Critical_LockInCalc.attenuation;
  if (offline && !calibrating) {
    if (stored.calibration) {
      calPhase = stored.phase;
      calAttenuation = stored.attenuation;
    } else {
      LockInAmplCheck check;
      Y5State board;
      if (state != nullptr && BoardState_LockInY5(*state, board)) check.state = &board;
      check.readChannel = C(ad).adcChannel;
      check.amplIndex = std::max(1, int32_t(parent.amplIndex));
      if (!ValidSeries_LockInCalc(*AsStimulation_Stim(sequence), dac, false, check)) return LockInPrepared::Failed;
      calPhase = Critical_LockInCalc.phase;
      calAttenuation = Critical_LockInCalc.attenuation;
    }
  }
  if (!calibrating && s.calibration == static_cast<uint8_t>(LockInCalibrationMode::Calculated)) {
    if (state == nullptr) {
      WriteAlertLine_TermIO("LockIn: no calculated calibration for this amplifier state.");
      return LockInPrepared::Failed;
    }
    if (!CalculatedCalibration_LockInY5(*state, sequence, da, ad)) return LockInPrepared::Failed;
    calPhase = Critical_LockInCalc.phase;
    calAttenuation = Critical_LockInCalc.attenuation;
  }
  setup.plD = Critical_LockInCalc.plD;
  setup.plS = Critical_LockInCalc.plS;
  double plPhase = ExtPhase_LockInCalc;
  if (setup.mode == LockInMode::PiecewiseLinear && !calibrating) {
    if (offline && stored.pl) {
      plPhase = stored.plPhase;
      setup.plD = stored.plD;
      setup.plS = stored.plS;
    } else if (offline && amplifier.ymp5 && !amplifier.cSlowOn) {
      Beep_Alert();
      Alert_LockInWave(StrRef::FromC("This Series is recorded with CSlow off. It cannot replayed in PL-Mode!"));
      return LockInPrepared::Failed;
    } else {
      // Stored data of another cell: its PL values are worked out again.
      if (offline) PLPhaseComp_LockInCalc = 2;
      if (PLPhaseComp_LockInCalc != 0) {
        const int32_t request = PLPhaseComp_LockInCalc;
        if (!PiecewiseLinear(setup, amplifier)) return LockInPrepared::Failed;
        // A PL phase measurement ends with its phase.
        if (request == 1) return LockInPrepared::Failed;
        plPhase = ExtPhase_LockInCalc;
      }
    }
  }
  // The totals are written back to the settings, so the configuration keys TotPhaseShift and
  // TotAttenuation hold what the last sweep used.
  const LockInCorrection correction =
      ReferenceCorrection_LockIn(static_cast<LockInCalibrationMode>(Settings_LockInCalc.calibration), setup.mode,
                                 calPhase, calAttenuation, plPhase, s.manualPhaseShift, s.manualAttenuation);
  setup.phaseShift = correction.phase;
  setup.attenuation = correction.attenuation;
  Settings_LockInCalc.totPhaseShift = setup.phaseShift;
  Settings_LockInCalc.totAttenuation = setup.attenuation;
  return LockInPrepared::Ready;
}

// A failed calibration returns before the report and leaves the parent's values and Last_
// unchanged. On success, valueA–valueD hold cm, gm, gs and phase.
bool FinishResults_LockIn(PulsedTrace& parent, LockInContext& context, const LockInSetup& setup) {
  const LockInResults results = context.ComputeResults();
  if (setup.calibrating && !TakeCalibration(results)) return false;
  Report(results, setup.currentClamp, setup.calibrating, parent.amplIndex);
  parent.valueA = results.cm;
  parent.valueB = results.gm;
  parent.valueC = results.gs;
  parent.valueD = results.phase;
  Last_ = {true, results.cm, results.gm, results.gs, results.phase};
  return true;
}

bool FinishTrace_LockIn(TreeNode sweep, TreeNode sequence, PulsedTrace& parent, LockInContext& context,
                        const LockInSetup& setup) {
  if (!FinishResults_LockIn(parent, context, setup)) return false;
  // The derived traces are found through the parent's AD channel, so each parent updates only its
  // own lock-in traces.
  CopyResults(sweep, sequence, LockInTraces(sweep, sequence, parent.adChannel), parent, context,
              setup.cyclesPerAverage, setup.cycle);
  return true;
}

std::vector<TreeNode> LockInTraces_LockIn(TreeNode sweep, TreeNode sequence, int32_t adIndex) {
  return LockInTraces(sweep, sequence, adIndex);
}

bool SegmentOf_LockIn(TreeNode sequence, TreeNode da, TreeNode ad, int32_t sweepNumber, int32_t index,
                      int32_t tracePoints, LockInSegment& out) {
  TreeNode seg = Child_Stim(da, index);
  if (seg == nullptr) return false;
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  const StimChannelRecord& c = C(da);
  // Before SegmentPoints_StimDecode runs, the defaults are the whole trace from point 0; a
  // negative point count it returns is clamped to 0.
  const double interval = s.sampleInterval * std::max(1, C(ad).compression);
  int64_t first = 0, points = tracePoints;
  SegmentPoints_StimDecode(sweepNumber, sequence, da, interval, index, first, points);
  out = LockInSegment{};
  out.start = static_cast<int32_t>(first);
  out.points = static_cast<int32_t>(std::max<int64_t>(points, 0));
  out.stored = SegmentStored_StimDecode(seg);
  const auto cls = static_cast<SegmentClass>(AsSegment_Stim(seg)->segClass);
  out.square = c.squareLockIn;
  // A square lock-in counts only Square segments as cyclic, and a sine lock-in only Sine segments.
  out.cyclic = c.squareLockIn ? cls == SegmentClass::Square : cls == SegmentClass::Sine;
  // dV is the segment voltage relative to the channel's chirpParam1.
  out.dV = SegmentVoltage_StimDecode(sweepNumber, sequence, da, seg, c.holding) - c.chirpParam1;
  return true;
}

bool IsLockInTrace_LockIn(const PulsedTrace& trace) {
  return (trace.dataKind & Virtual_DataKind) != 0 && trace.adcMode == 4 && IsLockInKind_LockInKinds(trace.sourceNumber);
}

bool IsParentTrace_LockInCalc(TreeNode sequence, const PulsedTrace& trace) {
  // Lock-in traces, non-analog traces and leak traces are never parents.
  if (IsLockInTrace_LockIn(trace) || trace.adcMode != kAnalog || (trace.dataKind & Leak_DataKind) != 0) return false;
  const LockInSettings& s = Settings_LockInCalc;
  // A parent trace number in the settings overrides every other rule.
  if (s.parentTrace != 0) return trace.traceCount == s.parentTrace;
  // Without manual calibration, any current-monitor trace is a parent; with it, a trace is a
  // parent when some lock-in channel is linked to its AD channel.
  if (!ManualCalibration()) return (trace.dataKind & CurrentMon_DataKind) != 0;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (IsLockInChannel_LockIn(c) && c.linkedChannel == trace.adChannel) return true;
  }
  return false;
}

bool ComputeSweep_LockIn(TreeNode series, TreeNode sweep, TreeNode sequence) {
  // Nothing to compute counts as success: lock-in off, a missing node, or a sequence that does not
  // use lock-in.
  if (IsOff_LockIn() || series == nullptr || sweep == nullptr || sequence == nullptr) return true;
  if (!AsStimulation_Stim(sequence)->usesLockIn) return true;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TreeNode trace = Get_Tree(sweep, n);
    if (!IsParentTrace_LockInCalc(sequence, T(trace))) continue;
    // The first failing parent stops the sweep, and later parents are not computed.
    if (!ComputeTrace(series, sweep, trace, sequence)) return false;
  }
  return true;
}

const LockInLastResults& LastResults_LockIn() { return Last_; }
