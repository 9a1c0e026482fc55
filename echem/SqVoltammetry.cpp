// The "SqrVoltamm" event's parameter check, sequence and analysis.
#include "echem/SqVoltammetry.h"

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "analysis/OnlineBase.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "echem/EchemMethods.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Every square-wave cycle spans exactly this many sample intervals. The check rounds tau to 100 ×
// sampleInterval, and a compression of 100 turns each cycle into one value of a derived trace.
constexpr int32_t kSamplesPerCycle = 100;
constexpr int32_t kKinds = 6;
// Trace kind 11's number in the build instructions.
constexpr int32_t kSwvTraceKind = 11;
// The double just above 0.98: a window start the editor's 0.98 still reaches.
const double kLatestWindowStart = std::nextafter(0.98, 1.0);

// Filled afresh by ChooseTraceCounts at each build (entries 0 to 5, one per channel kind).
// CreateSequence, TraceCount_SqVoltammetry and CreateAnalysis_SqVoltammetry read it, so the
// analysis must follow a build to see that build's numbers.
int32_t traceCounts[kKinds + 1] = {};

bool Valid(double x) { return IsValidNumber_LongMath(x); }

// One pass of the timing: tau a whole share of the scan, 100 samples a cycle.
void Timing(SqrVoltammPayload& swv, SwvTiming_SqVoltammetry& t) {
  // Example: 0 V to 0.5 V at 0.1 V/s gives a 5 s scan. If tau was 0.03 s, n = round(166.7) = 167
  // and tau becomes 5 / 167 ≈ 0.02994 s.
  const double scan = std::fabs((swv.SqTo - swv.SqFrom) / swv.SqRate);
  if (swv.SqTau < 0.0005) swv.SqTau = 0.0005;
  const double n = std::nearbyint(scan / swv.SqTau);
  swv.SqTau = scan / n;
  // A zero-length scan gives n = 0 and tau = 0 / 0, a NaN, so wanted is not valid and the sample
  // interval stays invalid for the check's retry loop to catch.
  const double wanted = swv.SqTau / kSamplesPerCycle;
  // A scan of no length leaves nothing to time; the check resets it.
  t.sampleInterval = Valid(wanted) && wanted > 0.0 ? SampleInterval_EchemMethods(wanted) : wanted;
  // Tau is recomputed from the snapped interval so that a cycle is exactly 100 samples. That moves
  // tau off scan / n, so the total and the rate are recomputed below to keep rate × total equal to
  // end minus start, signed like it.
  swv.SqTau = kSamplesPerCycle * t.sampleInterval;
  // n must be valid and below 2e9 to fit an int32_t; otherwise cycles is 0.
  t.cycles = Valid(n) && n < 2e9 ? static_cast<int32_t>(n) : 0;
  t.total = swv.SqTau * n;
  swv.SqRate = (swv.SqTo - swv.SqFrom) / t.total;
}

// The left bound wins: it is raised to a, and the right bound is pushed to at least 0.001 above
// it. Only then is right capped at b, so a left bound near b can still end up wider than right.
void LeftBoundFirst(double& left, double& right, double a, double b) {
  if (left < a) left = a;
  if (right < left + 0.001) right = left + 0.001;
  if (right > b) right = b;
}

// Mirror of LeftBoundFirst: right is capped at b, left pulled to at most right - 0.001, then left
// raised to a.
void RightBoundFirst(double& left, double& right, double a, double b) {
  if (right > b) right = b;
  if (left > right - 0.001) left = right - 0.001;
  if (left < a) left = a;
}

// Index 3 is answered before the table, so its nullptr slot is never returned. Its name follows
// the program kind, "E-mean" for kind 2 and "V-mean" otherwise.
const char* KindName(int32_t index) {
  static const char* const kNames[] = {"I-forward", "I-reverse", "I-diff", nullptr, "I-sub"};
  if (index == 3) return ProgramKind_StimBase == 2 ? "E-mean" : "V-mean";
  return index >= 0 && index <= 4 ? kNames[index] : "-";
}

// Example: NamePart(0, 3) gives ;Name="I-forward",Tcount=3,TcKind(11,0).
std::string NamePart(int32_t index, int32_t count) {
  return ";Name=\"" + std::string(KindName(index)) + "\",Tcount=" + std::to_string(count) + ",TcKind(" +
         std::to_string(kSwvTraceKind) + "," + std::to_string(index) + ")";
}

// The trace-list entry of each channel kind: the amplifier's current and
// potential monitors, then kind 11's results; a kind the list does not name
// takes the first trace number from k + 1 on that no earlier kind took.
void ChooseTraceCounts() {
  // Cleared first so that `used` sees only the numbers this build has already given out.
  std::fill(std::begin(traceCounts), std::end(traceCounts), 0);
  const auto used = [](int32_t count, int32_t upTo) {
    return std::find(traceCounts, traceCounts + upTo, count) != traceCounts + upTo;
  };
  for (int32_t k = 0; k < kKinds; ++k) {
    // Fallback is the first number from k + 1 on that no earlier kind holds. Example: if kind 0
    // took 2, kind 1 tries 2, finds it taken and gets 3.
    int32_t fallback = k + 1;
    while (used(fallback, k)) ++fallback;
    const int32_t a = ActiveBoard_Ymp5n();
    // Kinds 0 and 1 are looked up as the active board's amplifier traces 2a and 2a + 1. Kinds 2 to
    // 5 are looked up as trace kind 11's results 0 to 3.
    const int32_t found = k < 2 ? GetTraceIndex_DialogUt(uint8_t(TcKind::Amplifier), 2 * a + k, fallback - 1)
                                : GetTraceIndex_DialogUt(uint8_t(TcKind::SqVoltammetry), k - 2, fallback - 1);
    // A lookup that finds nothing, or a number an earlier kind holds, falls back, so the six
    // counts are always distinct.
    traceCounts[k] = found > 0 && !used(found, k) ? found : fallback;
  }
}

// Starts from the pool's default channel and makes it a pure input: no DA output, no stimulus
// flags, uncompressed, linked to channel 1. The caller overrides what the stimulus channel needs.
void SetChannel(StimChannelRecord& c, int16_t adc, AdcInputKind input, const char* unit, bool store,
                const std::string& instruction) {
  FillDefaultChannel_PgfPool(&c);
  c.dacChannel = 0;
  c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  c.stimFlags = 0;
  c.compression = 1;
  c.compressionSkip = 0;
  c.compressionOffset = 0;
  c.compressionFlags = 0;
  c.relevantXSegment = c.relevantYSegment = 1;
  c.linkedChannel = 1;
  c.adcChannel = adc;
  c.adcInputKind = static_cast<uint8_t>(input);
  Assign_Strings(StrVar(c.adcUnit, sizeof c.adcUnit - 1), StrRef::FromC(unit));
  c.storeTrace = store;
  Assign_Strings(StrVar(c.buildInstruction, sizeof c.buildInstruction - 1), StrRef(instruction));
}

// Compression by 100 with the mean flag reduces each cycle to one value. Skip and offset place the
// averaged samples within the cycle.
void Compress(StimChannelRecord& c, int32_t skip, int32_t offset) {
  c.compression = kSamplesPerCycle;
  c.compressionSkip = skip;
  c.compressionOffset = offset;
  c.compressionFlags = Real4_CompressionFlags | Mean_CompressionFlags;
}

TreeNode CreateSequence(const SqrVoltammPayload& swv, const SwvTiming_SqVoltammetry& t) {
  // Must run first: the build instructions below embed the trace counts.
  ChooseTraceCounts();
  // The difference needs both forward and reverse currents, and any current result needs the mean
  // potential as its X axis. The check sets SqIdiff and SqEmean to 1 before calling this, so all
  // four derived channels are built and channels is 6.
  const bool forward = swv.SqIforw != 0 || swv.SqIdiff != 0;
  const bool reverse = swv.SqIrev != 0 || swv.SqIdiff != 0;
  const bool difference = swv.SqIdiff != 0;
  const bool mean = swv.SqEmean != 0 || swv.SqIforw != 0 || swv.SqIrev != 0 || swv.SqIdiff != 0;
  const int32_t channels = 2 + int32_t{forward} + int32_t{reverse} + int32_t{difference} + int32_t{mean};
  TreeNode sequence = PoolSequence_EchemMethods("SWV", channels, 2);
  if (sequence == nullptr) {
    OK_Alert(StrRef::FromC("Square Wave Voltammetry: creating stimulus failed."));
    return nullptr;
  }
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  Assign_Strings(StrVar(s.analysisName, sizeof s.analysisName - 1), StrRef::FromC("SWV"));
  s.sampleInterval = t.sampleInterval;
  s.numberSweeps = swv.SqCycles;
  s.numberLeaks = 0;
  s.filterFactor = 3.0;
  s.gapFree = true;

  const auto count = [](int32_t k) { return std::to_string(traceCounts[k]); };
  const int16_t current = Settings_Setup.CurrentIn, potential = Settings_Setup.VoltageIn;
  const auto analog = AdcInputKind::Analog;
  int32_t next = 1;
  // Each call takes the next channel, so the call order below fixes the numbering: 1 current and
  // stimulus, 2 potential, then forward, reverse, difference, mean.
  const auto channel = [&]() -> StimChannelRecord& { return *AsChannel_Stim(Get_Tree(sequence, next++)); };

  StimChannelRecord& stim = channel();
  // Channel 1 both records the current and drives the holding DAC.
  SetChannel(stim, current, analog, "A", swv.SqImon != 0, ";Tcount=" + count(0) + ",Flush");
  stim.dacChannel = Settings_Setup.HoldOut;
  stim.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  stim.stimFlags = StimScale_StimFlags | (swv.SqRelative != 0 ? Relative_StimFlags : 0);
  stim.holdLastSeg = swv.SqKeep != 0;
  stim.squareMode = 0;
  // A duration factor of 0.5 makes the two halves equal. The staircase step is rate × tau; for
  // example, 0.1 V/s × 0.03 s gives 3 mV per cycle.
  stim.squareCycle = swv.SqTau;
  stim.squarePosAmplitude = swv.SqAmpl;
  stim.squareNegAmplitude = -swv.SqAmpl;
  stim.squareDurationFactor = 0.5;
  stim.squareIncrement = swv.SqRate * swv.SqTau;
  stim.squarePosSource = stim.squareNegSource = OwnValue_Source;
  SetChannel(channel(), potential, analog, "V", swv.SqEmon != 0, ";Tcount=" + count(1));

  // The sampling window of each half: samples [50 left, 50 right) of the
  // forward half and the same of the reverse half, reached by skip + offset.
  const int32_t skip = static_cast<int32_t>(std::lround(100.0 * (1.0 - (swv.SqRight - swv.SqLeft) * 0.5)));
  // Skip = 100 × (1 - (right - left) / 2). Example: left 0.5 and right 1.0 give skip 75, offsets
  // -50 (forward) and 0 (reverse). The two windows thus sit half a cycle, 50 samples, apart at the
  // same place in each half.
  if (forward) {
    StimChannelRecord& c = channel();
    SetChannel(c, current, analog, "A", swv.SqIforw != 0, NamePart(0, traceCounts[2]));
    Compress(c, skip, -static_cast<int32_t>(std::lround(100.0 * (2.0 - swv.SqRight) * 0.5)));
  }
  if (reverse) {
    StimChannelRecord& c = channel();
    SetChannel(c, current, analog, "A", swv.SqIrev != 0, NamePart(1, traceCounts[3]));
    Compress(c, skip, -static_cast<int32_t>(std::lround(100.0 * (1.0 - swv.SqRight) * 0.5)));
  }
  if (difference) {
    StimChannelRecord& c = channel();
    // Source 91 is what IsSWVTrace_SqVoltammetry recognises. The trace is forward minus reverse,
    // scaled like the current trace.
    SetChannel(c, 91, AdcInputKind::Computed, "A", true,
               "T" + count(2) + "-T" + count(3) + NamePart(2, traceCounts[4]) + ",Yrange(" + count(0) + ",1)");
    Compress(c, 0, 0);
  }
  if (mean) {
    StimChannelRecord& c = channel();
    // The potential averaged over whole cycles (no skip, no offset) gives one mean potential per
    // cycle.
    SetChannel(c, potential, analog, "V", true, NamePart(3, traceCounts[5]) + ",Yrange(" + count(1) + ",1)");
    Compress(c, 0, 0);
  }

  const bool alternate = swv.SqAlternate != 0;
  // Every channel, stimulus and inputs alike, gets the same two segments: the square scan over the
  // total time, then a zero-length constant at the end potential.
  for (int32_t n = 1; n <= channels; ++n) {
    TreeNode c = Get_Tree(sequence, n);
    StimSegmentRecord& scan = *AsSegment_Stim(Get_Tree(c, 1));
    scan.segClass = static_cast<uint8_t>(SegmentClass::Square);
    scan.voltage = swv.SqFrom;
    scan.duration = t.total;
    scan.scanRate = swv.SqRate;
    scan.voltageFactor = alternate ? -1.0 : 1.0;
    scan.voltageIncrement = alternate ? swv.SqFrom - swv.SqTo : 0.0;
    StimSegmentRecord& end = *AsSegment_Stim(Get_Tree(c, 2));
    end.segClass = static_cast<uint8_t>(SegmentClass::Constant);
    end.voltage = swv.SqTo;
    end.duration = 0.0;
    end.scanRate = 0.0;
    end.voltageFactor = scan.voltageFactor;
    end.voltageIncrement = alternate ? swv.SqTo - swv.SqFrom : 0.0;
  }
  bool amplitude = false;
  // A sequence that fails the stimulus check is not returned.
  return Check_CheckStim(PgfPoolTree_PgfBase, sequence, amplitude, true, false) ? sequence : nullptr;
}

// A peak window's bound as a fraction of the whole scan.
double Fraction(const SqrVoltammPayload& swv, double bound) { return (bound - swv.SqFrom) / (swv.SqTo - swv.SqFrom); }

}  // namespace

TreeNode CheckParameters_SqVoltammetry(SqrVoltammPayload& swv, bool build, SwvTiming_SqVoltammetry* timing) {
  swv.SqIdiff = 1;
  swv.SqEmean = 1;
  // Asks again until a nonzero rate is entered. Entering 0 ends the check with nullptr.
  while (swv.SqRate == 0.0) {
    const double rate = Real_Alert(StrRef::FromC("Scan Rate cannot be zero"), 0.0);
    if (rate == 0.0) return nullptr;
    swv.SqRate = rate;
  }
  if (swv.SqCycles < 1) swv.SqCycles = 1;
  SwvTiming_SqVoltammetry t;
  // At most four timings. The loop stops at the first that yields a nonzero, valid rate and tau.
  // Pass 0's failure retries with the tau that pass wrote. From pass 1 on, a failure resets the
  // scan, which is timed in the next pass. Pass 3's result is kept whatever it is.
  for (int32_t pass = 0; pass <= 3; ++pass) {
    Timing(swv, t);
    if (pass == 3) break;
    if (swv.SqRate != 0.0 && swv.SqTau != 0.0 && Valid(swv.SqRate) && Valid(swv.SqTau)) break;
    if (pass >= 1) {
      swv.SqFrom = 0.0;
      swv.SqTo = 0.1;
      swv.SqRate = 1.0;
      // Tau = 0.1 s, one cycle over the reset 0.1 s scan, giving a 1 ms sample interval.
      swv.SqTau = std::fabs(swv.SqFrom - swv.SqTo) / 1.0;
    }
  }
  if (timing != nullptr) *timing = t;
  // Clamping left to just above 0.98 lets left + 0.02 still reach 1.0 in the line below, keeping
  // the window at least 0.02 wide.
  swv.SqLeft = std::clamp(swv.SqLeft, 0.0, kLatestWindowStart);
  swv.SqRight = std::clamp(swv.SqRight, 0.02, 1.0);
  if (swv.SqRight < swv.SqLeft + 0.02) swv.SqRight = std::min(1.0, swv.SqLeft + 0.02);
  OrderCursors_SqVoltammetry(swv, true);
  return build ? CreateSequence(swv, t) : nullptr;
}

// The pass run second has the last word. Example with a = 0, b = 0.5 and a window of (0.6, 0.7):
// the left pass caps right to 0.5, then the right pass pulls left to 0.499, giving (0.499, 0.5).
void OrderCursors_SqVoltammetry(SqrVoltammPayload& swv, bool leftFirst) {
  const double a = swv.SqFrom, b = swv.SqTo;
  const auto left = [&] {
    LeftBoundFirst(swv.SqPeak1From, swv.SqPeak1To, a, b);
    LeftBoundFirst(swv.SqPeak2From, swv.SqPeak2To, a, b);
  };
  const auto right = [&] {
    RightBoundFirst(swv.SqPeak1From, swv.SqPeak1To, a, b);
    RightBoundFirst(swv.SqPeak2From, swv.SqPeak2To, a, b);
  };
  if (leftFirst) {
    left();
    right();
  } else {
    right();
    left();
  }
}

// Example: 0 V to 0.5 V at 0.1 V/s with 3 sweeps gives 15 s.
double GetTotLength_SqVoltammetry(const SqrVoltammPayload* swv) {
  if (swv == nullptr) return 0.0;
  return std::fabs((swv->SqFrom - swv->SqTo) / swv->SqRate) * swv->SqCycles;
}

double GetWaveFrequence_SqVoltammetry(const SqrVoltammPayload* swv) { return swv == nullptr ? 0.0 : 1.0 / swv->SqTau; }

double GetPotIncrement_SqVoltammetry(const SqrVoltammPayload* swv) {
  return swv == nullptr ? 0.0 : swv->SqRate * swv->SqTau;
}

// The check then rounds tau to a whole share of the scan and to 100 sample intervals, so the
// frequency read back can differ from the one entered.
void SetWaveFrequence_SqVoltammetry(SqrVoltammPayload& swv, double hertz) {
  swv.SqTau = 1.0 / hertz;
  CheckParameters_SqVoltammetry(swv, false);
}

// An increment whose sign is opposite to the rate gives a negative tau, which the check raises to
// its 0.5 ms floor.
void SetPotIncrement_SqVoltammetry(SqrVoltammPayload& swv, double volts) {
  swv.SqTau = volts / swv.SqRate;
  CheckParameters_SqVoltammetry(swv, false);
}

// Out-of-range kinds give 0, as does every kind before the first build.
int32_t TraceCount_SqVoltammetry(int32_t kind) { return kind >= 0 && kind < kKinds ? traceCounts[kind] : 0; }

bool IsSWVTrace_SqVoltammetry(const PulsedTrace& trace) {
  return (trace.dataKind & Virtual_DataKind) != 0 && (trace.sourceNumber == 91 || trace.sourceNumber == 92);
}

// The trace's bandwidth is left as it was when there is no DA source or when tau is not positive.
void FillTraceFields_SqVoltammetry(PulsedTrace& trace, TreeNode sequence) {
  TreeNode source = GetTraceDASource_StimDecode(trace, sequence);
  if (source == nullptr) return;
  const double tau = AsChannel_Stim(source)->squareCycle;
  if (tau > 0.0) trace.bandwidth = 1.0 / tau;
}

bool CreateAnalysis_SqVoltammetry(const SqrVoltammPayload& swv) {
  using F = AnalysisFunctionKind;
  const bool e = ProgramKind_StimBase == 2;
  // These are the counts of the last build. StartSequence_SqVoltammetry runs the check with a
  // build before calling this.
  const int16_t diff = static_cast<int16_t>(traceCounts[4]), mean = static_cast<int16_t>(traceCounts[5]);
  // Peak mode 0 gives no peak search, 3 gives two, and any other value gives one. Only with two
  // peaks are the names numbered, "E-peak1" and "E-peak2".
  const int32_t peaks = swv.SqPeakMode == 0 ? 0 : swv.SqPeakMode == 3 ? 2 : 1;
  const std::string digit1 = peaks == 2 ? "1" : "", digit2 = "2";
  const std::string ePeak1 = (e ? "E-peak" : "V-peak") + digit1, iPeak1 = "I-peak" + digit1;
  const std::string ePeak2 = (e ? "E-peak" : "V-peak") + digit2, iPeak2 = "I-peak" + digit2;
  // Mode 1 searches the whole scan (0 to 1) with baseline option 2. Otherwise the first window
  // comes from the peak 1 cursors.
  const bool automatic = swv.SqPeakMode == 1;
  const double l1 = automatic ? 0.0 : Fraction(swv, swv.SqPeak1From);
  const double r1 = automatic ? 1.0 : Fraction(swv, swv.SqPeak1To);
  const double l2 = Fraction(swv, swv.SqPeak2From), r2 = Fraction(swv, swv.SqPeak2To);
  const uint8_t baseline = automatic ? 2 : 0;
  const AnalysisFunctionSpec_EchemMethods functions[] = {
      {"I-diff", uint8_t(F::Trace), diff},
      {e ? "E-mean" : "V-mean", uint8_t(F::Trace), mean},
      {ePeak1.c_str(), uint8_t(F::ExtremumAmplitude), diff, l1, r1, 1, 0, true, false, mean, 0, baseline},
      {iPeak1.c_str(), uint8_t(F::Extremum), diff, l1, r1, 1, 0, true, false, 0, 3, 0},
      {ePeak2.c_str(), uint8_t(F::ExtremumAmplitude), diff, l2, r2, 1, 0, true, false, mean, 0, 0},
      {iPeak2.c_str(), uint8_t(F::Extremum), diff, l2, r2, 1, 0, true, false, 0, 5, 0},
  };
  // Only the first 2 + 2 × peaks entries are used. For example, one peak uses the two traces and
  // the first peak pair.
  return BuildAnalysis_EchemMethods(
      {"SWV", "Square Wave Voltametry", "Square Wave Voltammogram", 2, 1, functions, 2 + 2 * peaks});
}

TreeNode StartSequence_SqVoltammetry(ProtocolEventRecord& event, int32_t& methodIndex) {
  SqrVoltammPayload& swv = As_ProtPayload<SqrVoltammPayload>(event);
  // Auto filtering is turned on before the check, even when the check fails.
  SetAutoFilter_Amplifier(true);
  TreeNode sequence = CheckParameters_SqVoltammetry(swv, true);
  if (sequence == nullptr) return nullptr;
  std::string text;
  // After a successful check and build, failure to decode the event, store the method or build the
  // analysis still returns nullptr.
  if (!EventText_EchemMethods(event, text)) {
    OK_Alert(StrRef::FromC("Square Wave Voltametry: Error decoding event."));
    return nullptr;
  }
  if (!AddToStore_EchemMethods(text, methodIndex)) return nullptr;
  if (!CreateAnalysis_SqVoltammetry(swv)) return nullptr;
  return sequence;
}
