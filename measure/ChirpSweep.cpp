/*
 * Computes the spectroscopy results of a sweep for each parent trace whose DA source plays a
 * quadratic analog chirp. The chirp response is averaged from the trace's chirp segments, taken
 * from a chirp average, or read from sums kept during a chunk-wise recording. It is then aligned
 * for the converter's latency and transformed into gain and phase per bin, with the played chirp's
 * softening divided out. If requested it is divided by a correction recording, then turned into
 * admittance, impedance and phase spectra and optionally log-compressed. Online, the results fill
 * traces the acquisition made; offline, they update or create stored traces. The twelve analysis
 * arrays and the softening cache are shared by every call, and recordedNow is set only while
 * ComputeRecordedSweep_Chirp runs.
 */
#include "measure/ChirpSweep.h"

#include "amplifier/Amplifier.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "interface/ADMeasure.h"
#include "interface/ChirpReal.h"
#include "measure/ChirpChannel.h"
#include "measure/ChirpCheck.h"
#include "measure/ChirpModule.h"
#include "measure/ChirpSettings.h"
#include "measure/ChirpSpectrum.h"
#include "measure/ChirpTemplate.h"
#include "measure/LockInMarked.h"
#include "measure/LockInSettings.h"
#include "numerics/FFTReal.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The stimOutputKind a DA source must have before a trace is computed.
constexpr uint8_t kAnalog = 1;
constexpr int32_t kAverageKind = kFirstKind_Chirp;
// Array layout: 0 is the chirp average; 1 and 2 hold the transform's real and imaginary parts and
// later realY and imagY; 3 and 4 hold gain and phase; 5 to 7 hold realZ, imagZ and impZ; 8 to 11
// are the correction recording's scratch.
constexpr int32_t kArrays = 12;

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }

// The twelve analysis arrays, one stride apart; kept between sweeps while
// the stride suffices.
struct Analysis {
  std::vector<float> values;
  int32_t stride = 0;
  float* Array(int32_t i) { return values.data() + static_cast<size_t>(i) * static_cast<size_t>(stride); }
};
Analysis analysis;

// Only grows. A growing call discards the old contents and zero-fills all twelve arrays. For
// example, with stride 4096 a request for 2048 returns at once untouched. A failed allocation
// empties the analysis and sets the stride to 0, so the next call tries again.
bool Reserve(int32_t n) {
  if (n <= analysis.stride) return true;
  try {
    analysis.values.assign(static_cast<size_t>(n) * kArrays, 0.0f);
  } catch (const std::bad_alloc&) {
    analysis = {};
    return false;
  }
  analysis.stride = n;
  return true;
}

// The result kind each array ends as.
int32_t ArrayOfKind(int32_t kind) {
  switch (kind) {
    case 21: return 0;
    case 22: return 4;
    case 23: return 3;
    case 24: return 1;
    case 25: return 2;
    case 26: return 5;
    case 27: return 6;
    case 28: return 7;
    default: return -1;
  }
}

// The chirp the stimulus generator plays is the transform's chirp with its
// start softened; per bin, its spectrum over the unsoftened one's. The
// transfer function assumes the unsoftened chirp was played: without this
// its gain ripples by a few percent and its phase by degrees. Kept per
// length, like the template.
struct Softening {
  int32_t n = 0;
  std::vector<float> gain, phase;  // degrees
};
Softening softening;

// The cache is emptied before rebuilding, so a failure leaves n at 0 and the next call rebuilds.
// The unsoftened chirp is the third quarter of a 4n-sample chirp. Each bin's ratio is played over
// ideal, (pr + i·pi)/(ir + i·ii), computed as its numerator times the conjugate of ir + i·ii
// divided by that denominator's squared magnitude. Bin 0 and any bin where the ideal spectrum is
// zero keep gain 1 and phase 0.
bool MakeSoftening(int32_t n) {
  if (softening.n == n) return true;
  softening = {};
  const float* played = SpectroscopyTemplate_Chirp(n);
  std::vector<float> ideal(static_cast<size_t>(n) * 4);
  if (played == nullptr || !MakeChirp_ChirpReal(n, ideal.data(), 4 * n)) return false;
  std::vector<float> pr(played, played + n), pi(static_cast<size_t>(n), 0.0f);
  std::vector<float> ir(ideal.begin() + 2 * n, ideal.begin() + 3 * n), ii(static_cast<size_t>(n), 0.0f);
  Forward_FFTReal(n, pr.data(), pi.data());
  Forward_FFTReal(n, ir.data(), ii.data());
  softening.gain.assign(static_cast<size_t>(n / 2), 1.0f);
  softening.phase.assign(static_cast<size_t>(n / 2), 0.0f);
  for (int32_t k = 1; k < n / 2; ++k) {
    const auto u = static_cast<size_t>(k);
    const double ire = ir[u], iim = ii[u], pre = pr[u], pim = pi[u];
    const double m = ire * ire + iim * iim;
    if (!(m > 0.0)) continue;
    const double re = (pre * ire + pim * iim) / m, im = (pim * ire - pre * iim) / m;
    softening.gain[u] = static_cast<float>(std::hypot(re, im));
    softening.phase[u] = static_cast<float>(std::atan2(im, re) * 180.0 / 3.14159265358979323846);
  }
  softening.n = n;
  return true;
}

// gain and phase of bins 1 .. last divided by the played chirp's softening.
void Unsoften(int32_t n, int32_t last, float* gain, float* phase) {
  if (!MakeSoftening(n)) return;
  for (int32_t k = 1; k <= last; ++k) {
    const auto u = static_cast<size_t>(k);
    gain[k] /= softening.gain[u];
    // Both phases lie within a turn: one turn at most brings the
    // difference back into [-180, 180).
    double p = phase[k] - softening.phase[u];
    // For example, 170 minus -30 gives 200, which becomes -160.
    if (p < -180.0) {
      p += 360.0;
    } else if (p >= 180.0) {
      p -= 360.0;
    }
    phase[k] = static_cast<float>(p);
  }
}

bool SpectroscopyOff() { return !Settings_Setup.SpectroscopyOn; }

bool HasSpectroscopyChirp(TreeNode sequence) { return AsStimulation_Stim(sequence)->usesChirp; }

// What one parent's computation works with.
struct Work {
  TreeNode sweep = nullptr;
  TreeNode sequence = nullptr;
  TreeNode series = nullptr;
  TreeNode parent = nullptr;
  TreeNode da = nullptr;
  TreeNode ad = nullptr;
  // The AD source's 1-based place, or 0 when it is not among the sequence's channels.
  int32_t key = 0;  // the AD source's place among the sequence's channels
  int32_t sweepNumber = 1;
  bool recompute = false;
  int32_t n = 0;
  int32_t averaged = 0;
  int32_t bins = 0;  // spectrum bins computed, from 1
  // The spectrum entries written, fewer than bins after log compression.
  int32_t results = 0;
  RecordedLookup_Chirp recorded = nullptr;
};

// The chirps of a chunk-wise recorded sweep, summed as they came: what is
// left of the trace in memory may be only its last part.
RecordedLookup_Chirp recordedNow = nullptr;

// Recomputing never uses recorded sums, so offline results always come from the samples in memory.
const RecordedChirps_Chirp* Recorded(const Work& w, TreeNode trace) {
  return w.recorded != nullptr && !w.recompute ? w.recorded(trace, w.da) : nullptr;
}

int32_t ChannelIndex(TreeNode sequence, TreeNode channel) {
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i)
    if (Child_Stim(sequence, i) == channel) return i;
  return 0;
}

bool IsChirpSegment(TreeNode segment) {
  return static_cast<SegmentClass>(AsSegment_Stim(segment)->segClass) == SegmentClass::Chirp;
}

// Amplitude mode 2 is the one ComputeResults treats as current clamp. The nA scaling applies only
// for run kinds up to 1.
double Amplitude(const Work& w) {
  StimChannelRecord& d = C(w.da);
  double a = VoltageParameter_StimDecode(d.chirpAmplitude, d.chirpAmplitudeSource, 0);
  // A current-clamp stimulus is stored in nA where the traces are in A.
  if (d.amplMode == 2 && Environment_LockInCalc().runKind <= 1) a *= 1e-9;
  return a;
}

// The response of `trace` averaged over the chirps after the ones to skip,
// into out[0..n); the chirps averaged.
int32_t Average(const Work& w, TreeNode trace, bool asAverage, float* out) {
  const PulsedTrace& t = T(trace);
  const int32_t loaded = t.samples != nullptr ? t.loadedPoints : 0;
  // A chirp average is used as it is: at most n samples are copied, and the rest of out is zeroed.
  if (asAverage) {
    const int32_t copied = std::clamp(loaded, 0, w.n);
    std::copy(t.samples, t.samples + copied, out);
    std::fill(out + copied, out + w.n, 0.0f);
    // The average's own count already says how many chirps it holds: the
    // result traces multiply it by 1.
    return copied > 0 ? 1 : 0;
  }
  // The zero offset is subtracted only while acquiring with SubtractZero on; recomputed results
  // use the samples unchanged.
  const double offset = w.recompute || !Settings_Setup.SubtractZero ? 0.0 : -t.zeroOffset;
  if (const RecordedChirps_Chirp* r = Recorded(w, trace); r != nullptr) {
    // MeanOfSums_Spectro fills only the first min(n, r->n) entries, so the tail must be zeroed
    // first. The count returned is the recording's own and may be 0.
    std::fill(out, out + w.n, 0.0f);
    MeanOfSums_Spectro(r->sums, r->counted, offset, out, std::min(w.n, r->n));
    return r->counted;
  }
  const std::vector<ChirpSpan_Spectro> spans = ChirpSpans_Chirp(w.sequence, w.sweepNumber, w.da, t.xInterval);
  return AverageChirps_Spectro(t.samples, loaded, spans, offset, out, w.n);
}

// Gain and phase of bins 1 .. w.bins: the spectra need no more.
bool Transform(const Work& w, double amplitude, float* re, float* im, float* gain, float* phase) {
  const double dt = AsStimulation_Stim(w.sequence)->sampleInterval;
  // A failed transform returns false before unsoftening, and ComputeResults then produces no
  // results for this parent.
  if (!TransformResponseBins_ChirpReal(w.n, w.bins, amplitude, -180.0, C(w.da).dacChannel, C(w.ad).adcChannel, dt,
                                       re, im, gain, phase, 2))
    return false;
  Unsoften(w.n, w.bins, gain, phase);
  return true;
}

// Counts at or above kFirstTBuffer_Display name a trace buffer numbered from 1. For example,
// kFirstTBuffer_Display itself is buffer 1.
void CorrectionAlert(int32_t count, const char* reason) {
  std::string line = count >= kFirstTBuffer_Display
                         ? "Chirp: correction trace buffer " + std::to_string(count - kFirstTBuffer_Display + 1)
                         : "Chirp: correction trace " + std::to_string(count);
  line += reason;
  WriteAlertLine_TermIO(StrRef(line));
}

// Divides the transfer function by the correction recording's; h is the
// reference factor that scales the result.
bool Correct(Work& w, double amplitude, double& h) {
  // Must run after the parent's Transform: the ratio below changes that transfer function in
  // arrays 3 and 4. Every failure returns false, which stops the whole sweep's computation. A
  // failed reference transform gives no alert.
  const ChirpSettings& s = ChirpSettings_Chirp;
  const int32_t count = s.correctionMode;
  TreeNode reference = nullptr;
  if (!TraceCountToTrace_Display(w.sweep, count, reference) || reference == nullptr) {
    CorrectionAlert(count, " not found.");
    return false;
  }
  const bool asAverage = s.inputSource == static_cast<uint8_t>(ChirpInputSource::ChirpAverage);
  // With chirp averages as input, the reference must also be a chirp average. A raw trace would be
  // rejected here.
  if (asAverage && !(IsChirpTrace_Chirp(T(reference)) && T(reference).sourceNumber == kAverageKind)) {
    CorrectionAlert(count, " is not a chirp average.");
    return false;
  }
  float* a8 = analysis.Array(8);
  if (Average(w, reference, asAverage, a8) <= 0) {
    CorrectionAlert(count, " has no chirp segment.");
    return false;
  }
  AlignLatency_Spectro(a8, a8, w.n, GetAdcLatency_ADMeasure(AsStimulation_Stim(w.sequence)->sampleInterval));
  if (!Transform(w, amplitude, a8, analysis.Array(9), analysis.Array(10), analysis.Array(11))) return false;
  // Bins 0 .. w.bins + 1: those past the spectra were not transformed.
  TransferFunctionRatioExt_ChirpReal(2 * (w.bins + 1), analysis.Array(3), analysis.Array(4), analysis.Array(10),
                                     analysis.Array(11), -180.0);
  h = 1.0;
  // With the resistor, h is its conductance, 1 / R; a resistor of 0 leaves h at 1. Without it, h
  // is entry 1 of array 10, the reference's gain array.
  if (s.refCorrection) {
    if (s.refUseResistor)
      h = s.refResistor != 0.0 ? 1.0 / s.refResistor : 1.0;
    else
      h = analysis.Array(10)[1];
  }
  return true;
}

// Each spectrum's Y range comes from its settings field. Kind 21 and any unlisted kind get 1.
double YRangeOf(int32_t kind) {
  const ChirpSettings& s = ChirpSettings_Chirp;
  switch (kind) {
    case 22: return s.yRangePhase;
    case 23: return s.yRangeAdmitY;
    case 24: return s.yRangeRealY;
    case 25: return s.yRangeImagY;
    case 26: return s.yRangeRealZ;
    case 27: return s.yRangeImagZ;
    case 28: return s.yRangeImpZ;
    default: return 1.0;
  }
}

// Zero-fills the field and copies at most N - 1 characters, so the text is always terminated. For
// example, N = 4 and "abcdef" give "abc".
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void CopyTraceFields(const Work& w, PulsedTrace& t, int32_t kind, int32_t points, int32_t factor) {
  const PulsedTrace& p = T(w.parent);
  const StimChannelRecord& d = C(w.da);
  t.adcMode = 4;
  t.sourceNumber = static_cast<int16_t>(kind);
  t.dataFormat = 2;
  t.recordingMode = p.recordingMode;
  t.amplIndex = p.amplIndex;
  // The average count is the parent's count, taken as at least 1, times factor. For example, 3
  // chirps averaged from a parent counting 2 gives 6.
  t.averageCount = factor * std::max(1, p.averageCount);
  // Both channel numbers hold the AD source's place; ResultTrace finds results by it.
  t.adChannel = w.key;
  t.daChannel = w.key;
  t.dataKind |= Virtual_DataKind;
  t.holding = p.holding;
  t.bandwidth = p.bandwidth;
  t.pipetteResistance = p.pipetteResistance;
  t.cellPotential = p.cellPotential;
  t.sealResistance = p.sealResistance;
  t.cSlow = p.cSlow;
  t.gSeries = p.gSeries;
  t.rsValue = p.rsValue;
  t.leakCompensation = p.leakCompensation;
  t.membraneConductance = p.membraneConductance;
  t.valueA = p.valueA;
  t.valueB = p.valueB;
  SetField(t.label, GetName_Chirp(kind));
  // The chirp average keeps the parent's time axis, offsets, Y scaling and units, with its data
  // factor taken from the amplifier.
  if (kind == kAverageKind) {
    t.traceFlag = false;
    t.xStart = p.xStart;
    t.xInterval = p.xInterval;
    t.dataFactor = 1.0;
    t.integerOffset = 0.0;
    t.timeOffset = p.timeOffset;
    t.zeroOffset = p.zeroOffset;
    t.yRange = p.yRange;
    t.yOffset = p.yOffset;
    t.yMin = p.yMin;
    t.yMax = p.yMax;
    t.yRangeValid = p.yRangeValid;
    SetField(t.yUnit, p.yUnit);
    SetField(t.xUnit, p.xUnit);
    GetDataFactor_Amplifier(t);
    return;
  }
  // The X start applies: sample k lies at the frequency of bin k + 1.
  t.traceFlag = true;
  t.timeOffset = 0.0;
  t.zeroOffset = 0.0;
  const double f1 = StartFrequency_Chirp(d), f2 = EndFrequency_Chirp(d);
  // Only when both frequencies are positive. For example, f1 = 10, f2 = 1000 and 3 points give
  // xStart 1 and an interval of 1 in log10. A single point gets interval 0.
  if (ChirpSettings_Chirp.logCompression && f1 > 0.0 && f2 > 0.0) {
    t.xStart = std::log10(f1);
    t.xInterval = points > 1 ? (std::log10(f2) - std::log10(f1)) / (points - 1) : 0.0;
    SetField(t.xUnit, "log(Hz)");
  } else {
    // Linear axis: bins lie f1 apart, so sample k sits at (k + 1)·f1.
    t.xStart = f1;
    t.xInterval = f1;
    SetField(t.xUnit, "Hz");
  }
  std::string unit;
  // Kind 22 gets one single-byte unit, kinds 23 to 25 siemens, and 26 to 28 another single-byte
  // unit. The string is copied up to its terminator.
  for (const char* c = kind == 22 ? "\xA1" : kind <= 25 ? "S" : "\xBD"; *c != 0; ++c) unit += *c;
  SetField(t.yUnit, unit);
}

// Non-finite samples are ignored. With none finite, both extremes are 0.
void YExtremes(PulsedTrace& t) {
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
}

// The sweep's chirp trace of `kind` computed from the AD source `key`:
// one the acquisition made names its computed channel, one made here the
// AD source itself.
TreeNode ResultTrace(const Work& w, int32_t kind, bool withSamples) {
  // The first matching trace is returned. When the named channel is a chirp channel, its linked
  // channel is the source that is compared with w.key.
  for (int32_t n = 1; n <= Entries_Tree(w.sweep); ++n) {
    TreeNode node = Get_Tree(w.sweep, n);
    const PulsedTrace& t = T(node);
    if (!IsChirpTrace_Chirp(t) || t.sourceNumber != kind || (withSamples && t.samples == nullptr)) continue;
    TreeNode own = Child_Stim(w.sequence, t.adChannel);
    const int32_t source = own != nullptr && IsChirpChannel_Chirp(C(own)) ? C(own).linkedChannel : t.adChannel;
    if (source == w.key) return node;
  }
  return nullptr;
}

// Only traces the acquisition already gave buffers are filled; kinds without one are skipped.
// Spectra count as averaged once, and the average carries its chirp count. Always returns true.
bool OnlineResults(const Work& w) {
  for (int32_t kind = kFirstKind_Chirp; kind <= kLastKind_Chirp; ++kind) {
    TreeNode node = ResultTrace(w, kind, true);
    if (node == nullptr) continue;
    PulsedTrace& t = T(node);
    const bool average = kind == kAverageKind;
    // The acquisition sized the buffer from the channel: never past it.
    const int32_t points = std::min(average ? w.n : w.results, t.loadedPoints);
    CopyTraceFields(w, t, kind, points, average ? w.averaged : 1);
    const float* values = analysis.Array(ArrayOfKind(kind));
    std::copy(values, values + points, t.samples);
    t.dataPoints = t.loadedPoints = points;
    if (!average) t.yRange = YRangeOf(kind);
    YExtremes(t);
  }
  return true;
}

// The second callback appends the amplifier index to the label when it is 1 or more. For example,
// index 2 adds "_2".
bool CreateAndStore(const Work& w, TreeNode existing, int32_t kind, int32_t points) {
  return StoreResult_LockInMarked(
      {w.series, w.sweep, w.sequence, existing, analysis.Array(ArrayOfKind(kind)), points, "Chirp",
       [&](PulsedTrace& t) { CopyTraceFields(w, t, kind, points, w.averaged); },
       [&](PulsedTrace& t) {
         if (t.amplIndex >= 1) SetField(t.label, std::string(t.label) + "_" + std::to_string(int32_t(t.amplIndex)));
         if (kind != kAverageKind) t.yRange = YRangeOf(kind);
         YExtremes(t);
       }});
}

// The order matches the create flags. No average is made from chirp averages. An existing result
// trace is always updated, even with its flag off, and a missing one is made only when flagged.
// The first store that fails stops and returns false.
bool OfflineResults(const Work& w) {
  const ChirpSettings& s = ChirpSettings_Chirp;
  constexpr int32_t kOrder[kCreateFlags_ChirpSettings] = {21, 23, 22, 24, 25, 26, 27, 28};
  for (int32_t i = 0; i < kCreateFlags_ChirpSettings; ++i) {
    const int32_t kind = kOrder[i];
    if (kind == kAverageKind && s.inputSource == static_cast<uint8_t>(ChirpInputSource::ChirpAverage)) continue;
    TreeNode existing = ResultTrace(w, kind, false);
    if (existing == nullptr && !s.create[i]) continue;
    if (!CreateAndStore(w, existing, kind, kind == kAverageKind ? w.n : w.results)) return false;
  }
  return true;
}

// No chirp, no chirps averaged, no bins, or a failed transform each return true without results.
// Only a failed allocation, correction or store returns false.
bool ComputeResults(Work& w) {
  const PulsedTrace& parent = T(w.parent);
  const StimChannelRecord& d = C(w.da);
  w.n = LongestChirp_Chirp(w.sequence, w.sweepNumber, w.da, parent.xInterval);
  if (w.n <= 0) return true;
  const double amplitude = Amplitude(w);
  if (!Reserve(w.n)) return false;
  const ChirpSettings& s = ChirpSettings_Chirp;
  const bool parentIsAverage = w.recompute && s.inputSource == static_cast<uint8_t>(ChirpInputSource::ChirpAverage);
  w.averaged = Average(w, w.parent, parentIsAverage, analysis.Array(0));
  if (w.averaged <= 0) return true;
  AlignLatency_Spectro(analysis.Array(0), analysis.Array(1), w.n,
                       GetAdcLatency_ADMeasure(AsStimulation_Stim(w.sequence)->sampleInterval));
  // For example, n = 1024 and 8 points per cycle give k = min(127, 511) = 127 bins.
  const auto p = static_cast<int32_t>(std::max<int64_t>(1, Round_StimDecode(MinPointsPerCycle_Chirp(d))));
  const int32_t k = std::min(w.n / p - 1, w.n / 2 - 1);
  if (k <= 0) return true;
  w.bins = k;
  if (!Transform(w, amplitude, analysis.Array(1), analysis.Array(2), analysis.Array(3), analysis.Array(4)))
    return true;
  double h = 1.0;
  // A correction trace of 0 means none.
  if (s.correctionMode > 0 && !Correct(w, amplitude, h)) return false;
  const Spectra_Spectro spectra{analysis.Array(3), analysis.Array(4), analysis.Array(1), analysis.Array(2),
                                analysis.Array(5), analysis.Array(6), analysis.Array(7)};
  // Arrays 1 and 2 no longer need the transform's parts and now receive realY and imagY. Entry i
  // of every spectrum becomes bin i + 1's.
  Derive_Spectro(spectra, k, h, d.amplMode == 2);
  w.results = s.logCompression ? LogCompress_Spectro(spectra, k, s.logCompFactor) : k;
  return w.recompute ? OfflineResults(w) : OnlineResults(w);
}

// True means nothing is computed, and callers report that as success.
bool Off(TreeNode series, TreeNode sweep, TreeNode sequence) {
  return SpectroscopyOff() || series == nullptr || sweep == nullptr || sequence == nullptr ||
         !HasSpectroscopyChirp(sequence);
}

}  // namespace

// Matches the fields CopyTraceFields sets, so traces made here are recognized as chirp traces.
bool IsChirpTrace_Chirp(const PulsedTrace& trace) {
  return (trace.dataKind & Virtual_DataKind) != 0 && trace.adcMode == 4 && trace.sourceNumber >= kFirstKind_Chirp &&
         trace.sourceNumber <= kLastKind_Chirp;
}

bool ComputeTrace_Chirp(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, bool recompute) {
  if (Off(series, sweep, sequence) || trace == nullptr) return true;
  // In marked-only mode, unmarked traces are passed over.
  if (State_StimBase.markedOnly && !GetMark_Tree(trace)) return true;
  const PulsedTrace& t = T(trace);
  const ChirpSettings& s = ChirpSettings_Chirp;
  TreeNode da = GetTraceDASource_StimDecode(t, sequence);
  const bool averageInput = s.inputSource == static_cast<uint8_t>(ChirpInputSource::ChirpAverage);
  bool parent = false;
  // Recomputed from chirp averages, the averages are the parents: a raw
  // trace's samples are no average of its chirps.
  if (recompute && averageInput) {
    if (!IsChirpTrace_Chirp(t) || t.sourceNumber != kAverageKind) return true;
    // A chirp average names its computed channel or, made offline, its AD
    // source; the DA source is the AD source's.
    TreeNode ad = Child_Stim(sequence, t.adChannel);
    if (ad != nullptr && IsChirpChannel_Chirp(C(ad))) ad = Child_Stim(sequence, C(ad).linkedChannel);
    da = ad != nullptr ? GetChannelDASource_StimDecode(ad, sequence) : nullptr;
    parent = da != nullptr;
  } else {
    // Otherwise, the parents are the non-chirp traces whose DA source plays a quadratic chirp.
    parent = !IsChirpTrace_Chirp(t) && da != nullptr && IsQuadratic_Chirp(C(da));
  }
  if (!parent) return true;
  TreeNode ad = GetTraceADSource_StimDecode(t, sequence);
  if (ad != nullptr && IsChirpChannel_Chirp(C(ad))) ad = Child_Stim(sequence, C(ad).linkedChannel);
  // With sums kept during a chunk-wise recording, the trace needs no samples in memory.
  const bool summed = !recompute && recordedNow != nullptr && recordedNow(trace, da) != nullptr;
  if (ad == nullptr || C(da).stimOutputKind != kAnalog || !IsQuadratic_Chirp(C(da)) ||
      (!summed && (t.samples == nullptr || t.loadedPoints <= 0)))
    return true;
  // The parent trace setting is 0-based; display slots count from 1.
  if (recompute && s.parentTrace >= 0 && t.displaySlot != s.parentTrace + 1) return true;
  Work w;
  w.series = series;
  w.sweep = sweep;
  w.sequence = sequence;
  w.parent = trace;
  w.da = da;
  w.ad = ad;
  w.key = ChannelIndex(sequence, ad);
  // A sweep's entry number, taken as at least 1.
  w.sweepNumber = std::max(1, GetEntry_Tree(sweep));
  w.recompute = recompute;
  w.recorded = recordedNow;
  return ComputeResults(w);
}

bool ComputeSweep_Chirp(TreeNode series, TreeNode sweep, TreeNode sequence, bool recompute) {
  if (Off(series, sweep, sequence)) return true;
  int32_t count = 0;
  TreeNode trace = nullptr;
  // Traces made by this computation join the sweep behind the parents.
  while (NextTraceByTraceCount_Display(sweep, count, trace))
    if (!ComputeTrace_Chirp(series, sweep, trace, sequence, recompute)) return false;
  return true;
}

bool ComputeAcquiredSweep_Chirp(TreeNode series, TreeNode sweep, TreeNode sequence) {
  return ComputeSweep_Chirp(series, sweep, sequence, false);
}

bool ComputeRecordedSweep_Chirp(TreeNode series, TreeNode sweep, TreeNode sequence, RecordedLookup_Chirp recorded) {
  // The lookup is seen only for the duration of this one sweep, and it is cleared whatever the
  // result.
  recordedNow = recorded;
  const bool computed = ComputeSweep_Chirp(series, sweep, sequence, false);
  recordedNow = nullptr;
  return computed;
}

std::vector<ChirpSpan_Spectro> ChirpSpans_Chirp(TreeNode sequence, int32_t sweepNumber, TreeNode da, double interval) {
  std::vector<ChirpSpan_Spectro> spans;
  if (sequence == nullptr || da == nullptr) return spans;
  // The first skip segments of the DA channel are passed over, whatever their class. Every later
  // chirp segment gives one span.
  const int32_t skip = std::max(0, GetSkip_Chirp(C(da)));
  for (int32_t k = skip + 1; k <= Count_Stim(da); ++k) {
    if (!IsChirpSegment(Child_Stim(da, k))) continue;
    int64_t first = 0, count = 0;
    SegmentPoints_StimDecode(sweepNumber, sequence, da, interval, k, first, count);
    spans.push_back({static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX)), static_cast<int32_t>(count)});
  }
  return spans;
}

int32_t LongestChirp_Chirp(TreeNode sequence, int32_t sweepNumber, TreeNode da, double interval) {
  int64_t longest = 0;
  if (sequence == nullptr || da == nullptr) return 0;
  // Every chirp segment counts here, including those ChirpSpans_Chirp skips. The length is the one
  // SegmentPoints_StimDecode returns, clamped to INT32_MAX.
  for (int32_t k = 1; k <= Count_Stim(da); ++k) {
    if (!IsChirpSegment(Child_Stim(da, k))) continue;
    int64_t first = 0, count = 0;
    longest = std::max(longest, SegmentPoints_StimDecode(sweepNumber, sequence, da, interval, k, first, count));
  }
  return static_cast<int32_t>(std::min<int64_t>(longest, INT32_MAX));
}

// Frees both caches; the next computation allocates them again.
void ReleaseAnalysis_Chirp() {
  analysis = {};
  softening = {};
}

// The points each analysis array holds now, 0 when none are allocated.
int32_t AnalysisPoints_Chirp() { return analysis.stride; }
