// The "CV" event's parameter check, sequence, analysis and hooks.
#include "echem/CVMethod.h"

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "base/Strings.h"
#include "datafile/FileIOStore.h"
#include "dialog/DialogUt.h"
#include "echem/EchemMethods.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kTitle = "Cyclic Voltammetry";
constexpr uint8_t kBreakAbove = 3;  // "Break if abs>"
// The pass's extremes start beyond any current: nine doubles inside the
// largest, so that they stay finite numbers in a stored payload.
constexpr double kUnseen = 1.797693134862314e308;
constexpr int32_t kFunctionMax = 8, kFunctionMin = 9;
constexpr int32_t kStepsDown = 3;

// The amplifier's ranging while the current ranges automatically: its own
// automatic ranging off, stimulus ranging on, until the series ends.
Saved_EchemMethods autoRanging, stimRanging;

void RestoreRanging() {
  Restore_EchemMethods(autoRanging, Hooks_EchemMethods_Installed().setAutoRanging);
  Restore_EchemMethods(stimRanging, Hooks_EchemMethods_Installed().setStimRanging);
}

ProtocolEventRecord* EventAt(int32_t index) {
  if (Protocol_ProtBase == nullptr || index < 0 || index >= Entries_Tree(Protocol_ProtBase)) return nullptr;
  return AsEvent_ProtTree(Get_Tree(Protocol_ProtBase, index + 1));
}

// The REPEAT that directly encloses the event at `index` of the current
// protocol when the CV method owns it, else nullptr.
RepeatPayload* OwnedRepeat(int32_t index, int32_t level) {
  if (Protocol_ProtBase == nullptr) return nullptr;
  bool sweepPassed = false;
  ProtocolEventRecord* r = FindPreviousEvent_ProtProcs(Protocol_ProtBase, index, level,
                                                       static_cast<int32_t>(ProtocolEventKind::Repeat), false,
                                                       false, false, sweepPassed);
  if (r == nullptr) return nullptr;
  RepeatPayload& repeat = As_ProtPayload<RepeatPayload>(*r);
  return strncmp(repeat.RepOwner, "CV", sizeof repeat.RepOwner) == 0 ? &repeat : nullptr;
}

// The running CV event with automatic ranging and its endless owned REPEAT:
// the state the hooks after a sweep and a series act in.
struct Ranging {
  CvPayload* cv = nullptr;
  RepeatPayload* repeat = nullptr;
};
Ranging RangingUnderWay() {
  if (!State_StimBase.protocolRunning) return {};
  ProtocolEventRecord* event = EventAt(CurrentEvent_ProtBase);
  if (event == nullptr || event->kind != static_cast<uint8_t>(ProtocolEventKind::CV)) return {};
  CvPayload& cv = As_ProtPayload<CvPayload>(*event);
  if (cv.CvAutoRange == 0) return {};
  RepeatPayload* repeat = OwnedRepeat(CurrentEvent_ProtBase, event->level);
  if (repeat == nullptr || repeat->RepMode != 1) return {};
  return {&cv, repeat};
}

// A pass starts (its REPEAT's first round): extremes unseen, the REPEAT
// endless while ranging, else a single counted round.
void ArmPass(ProtocolEventRecord& event, CvPayload& cv) {
  if (EventAt(CurrentEvent_ProtBase) != &event) return;
  RepeatPayload* repeat = OwnedRepeat(CurrentEvent_ProtBase, event.level);
  if (repeat == nullptr || repeat->RepCounter > 1) return;
  cv.runReal[0] = -kUnseen;
  cv.runReal[1] = kUnseen;
  repeat->RepMode = cv.CvAutoRange != 0 ? 1 : 0;
  repeat->RepCount = 1;
}

// The series just acquired is dropped: not stored, and while the data file
// stores its label says so with a leading "#".
void DiscardSeries(TreeNode series) {
  if (series == nullptr) return;
  SetStore_Tree(series, false);
  char* label = static_cast<PulsedSeries*>(series)->label;
  if (!Storing_FileIO() || label[0] == '#') return;
  const std::size_t n = strnlen(label, 31);
  std::memmove(label + 1, label, std::min<std::size_t>(n, 30));
  label[0] = '#';
  label[std::min<std::size_t>(n + 1, 31)] = '\0';
}

// Ascending when `x` is 0 or more, else descending.
void Order(double& first, double& second, double x) {
  if (x >= 0.0 ? first > second : first < second) std::swap(first, second);
}

struct Segment {
  SegmentClass segClass;
  SegmentStoreKind store;
  double potential;
  double increment;
  double duration;
  bool holding;  // the potential is the channel's holding ("Use E-init")
};

void SetSegment(StimSegmentRecord& r, const Segment& s, const CvPayload& cv, bool ramp) {
  r.segClass = static_cast<uint8_t>(s.segClass);
  r.storeKind = static_cast<uint8_t>(s.store);
  r.voltage = s.potential;
  r.voltageSource = s.holding ? 1 : 0;
  r.voltageIncrement = s.increment;
  r.duration = s.duration;
  // The stimulus takes a ramp's direction from its potentials and its scan
  // rate as a magnitude (a negative one reads as 0: a ramp of no duration).
  r.scanRate = ramp ? cv.CvRate : 0.0;
  r.durationIncrement = ramp ? cv.CvRateInc : 0.0;
}

TreeNode CreateSequence(CvPayload& cv, bool armRanging) {
  if (std::fabs(cv.CvRev1 - cv.CvRev2) < 0.001) {
    OK_Alert(StrRef::FromC("Cyclic Voltammetry: Reversal difference must be >= 1mV."));
    return nullptr;
  }
  const int32_t n = cv.CvEndCycle ? 7 : 6;
  const double rate = cv.CvRate;
  double ramp = std::fabs(cv.CvRev1 - cv.CvRev2) / rate;
  const double interval = SampleInterval_EchemMethods(ramp / 10000.0);
  ramp = std::nearbyint(ramp / interval) * interval;
  TreeNode sequence = PoolSequence_EchemMethods("CV", 2, n);
  if (sequence == nullptr) {
    OK_Alert(StrRef::FromC("Cyclic Voltammetry: creating stimulus failed."));
    return nullptr;
  }
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  Assign_Strings(StrVar(s.analysisName, sizeof s.analysisName - 1), StrRef::FromC("CV"));
  s.useScanRates = true;
  s.sampleInterval = interval;
  s.filterFactor = 7.0;
  s.numberSweeps = cv.CvCycles;
  s.numberLeaks = 0;
  s.gapFree = cv.CvCycles > 1;

  TreeNode currentNode = Get_Tree(sequence, 1);
  StimChannelRecord& current = *AsChannel_Stim(currentNode);
  current.dacChannel = Settings_Setup.HoldOut;
  current.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  current.stimFlags = 1;
  current.holdLastSeg = cv.CvKeep != 0;
  current.adcChannel = Settings_Setup.CurrentIn;
  current.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  Assign_Strings(StrVar(current.adcUnit, sizeof current.adcUnit - 1), StrRef::FromC("A"));
  current.storeTrace = true;
  current.relevantXSegment = current.relevantYSegment = 3;
  current.linkedChannel = 1;
  // With ranging armed a current near the monitor's full scale ends the
  // sweep at once: the range is too small and the rest would be clipped.
  current.breakMode = armRanging ? kBreakAbove : 0;
  current.breakLevel = armRanging ? 0.95 * MaxImonCurrent_Amplifier() : 0.0;

  const bool einit = cv.CvUseEinit != 0;
  const double start = einit ? 0.0 : cv.CvStart;
  std::vector<Segment> segments = {
      {SegmentClass::Constant, SegmentStoreKind::FirstSweep, start, 0.0, 0.0, einit},
      {SegmentClass::Ramp, SegmentStoreKind::FirstSweep, cv.CvRev1, cv.CvRevInc1, std::fabs(cv.CvRev1 - start) / rate, false},
      {SegmentClass::Ramp, SegmentStoreKind::Stored, cv.CvRev2, cv.CvRevInc2, ramp, false},
      {SegmentClass::Ramp, SegmentStoreKind::Stored, cv.CvRev1, cv.CvRevInc1, ramp, false},
      {SegmentClass::Ramp, SegmentStoreKind::NotStored, cv.CvRev1 + cv.CvRevInc1, cv.CvRevInc1,
       std::fabs(cv.CvRevInc1) / rate, false},
  };
  if (cv.CvEndCycle) segments.push_back({SegmentClass::Ramp, SegmentStoreKind::LastSweep, cv.CvRev2, cv.CvRevInc2, ramp, false});
  segments.push_back({SegmentClass::Ramp, SegmentStoreKind::LastSweep, start, 0.0,
                      std::fabs(start - segments.back().potential) / rate, einit});
  for (int32_t k = 0; k < n; ++k) {
    SetSegment(*AsSegment_Stim(Get_Tree(currentNode, k + 1)), segments[k], cv, k > 0);
  }

  TreeNode potentialNode = Get_Tree(sequence, 2);
  StimChannelRecord& potential = *AsChannel_Stim(potentialNode);
  potential.dacChannel = 0;
  potential.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  potential.stimFlags = 0;
  potential.holdLastSeg = false;
  potential.adcChannel = Settings_Setup.VoltageIn;
  potential.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  Assign_Strings(StrVar(potential.adcUnit, sizeof potential.adcUnit - 1), StrRef::FromC("V"));
  potential.storeTrace = current.storeTrace;
  potential.relevantXSegment = current.relevantXSegment;
  potential.relevantYSegment = current.relevantYSegment;
  potential.linkedChannel = current.linkedChannel;
  for (int32_t k = 1; k <= n; ++k) {
    *AsSegment_Stim(Get_Tree(potentialNode, k)) = *AsSegment_Stim(Get_Tree(currentNode, k));
  }

  if (!FinishSequence_EchemMethods(sequence, false)) {
    cv.CvDuration = 0.0;
    return nullptr;
  }
  cv.CvDuration = TotalSeriesDuration_StimDecode(sequence);
  // Only a usable sequence changes the amplifier: a refused one would leave
  // nothing to restore its ranging.
  if (armRanging) {
    Change_EchemMethods(autoRanging, Hooks_EchemMethods_Installed().setAutoRanging, false);
    Change_EchemMethods(stimRanging, Hooks_EchemMethods_Installed().setStimRanging, true);
  }
  return sequence;
}

// A peak window as fractions of its ramp, each within 0..1, the lower
// first: the check orders a window along the scan's first direction, so on
// the ramp that runs the other way its bounds come reversed, and a cursor
// range whose left lies beyond its right measures nothing.
std::pair<double, double> Window(double first, double second, double from, double to) {
  const double a = std::clamp((first - from) / (to - from), 0.0, 1.0);
  const double b = std::clamp((second - from) / (to - from), 0.0, 1.0);
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace

TreeNode CheckParameters_CVMethod(CvPayload& cv, bool build, bool armRanging) {
  if (cv.CvCycles <= 0) cv.CvCycles = 1;
  if (cv.CvAutoRange) cv.CvKeep = 0;
  cv.CvRate = std::fabs(cv.CvRate);
  const double d = cv.CvRev1 > cv.CvRev2 ? 1.0 : -1.0;
  if (!(cv.CvRate >= 1e-6)) {
    OK_Alert(StrRef::FromC("Cyclic Voltammetry: Scan rate must be >= 1us."));
    cv.CvRate = 1e-6;
  }
  Order(cv.CvAnodicFrom, cv.CvAnodicTo, -d * cv.CvRate);
  Order(cv.CvCathodicFrom, cv.CvCathodicTo, d * cv.CvRate);
  return build ? CreateSequence(cv, armRanging) : nullptr;
}

bool CreateAnalysis_CVMethod(const CvPayload& cv) {
  using F = AnalysisFunctionKind;
  const int16_t i = static_cast<int16_t>(AmplTrace_to_TraceID_DialogUt(0, true));
  const int16_t e = static_cast<int16_t>(AmplTrace_to_TraceID_DialogUt(1, false));
  const bool up = cv.CvRev1 < cv.CvRev2;
  const double lo = std::min(cv.CvRev1, cv.CvRev2), hi = std::max(cv.CvRev1, cv.CvRev2);
  const auto [aLeft, aRight] = Window(cv.CvAnodicFrom, cv.CvAnodicTo, lo, hi);
  const auto [cLeft, cRight] = Window(cv.CvCathodicFrom, cv.CvCathodicTo, hi, lo);
  const int32_t anodicOffset = up ? 0 : 1, cathodicOffset = up ? 1 : 0;
  const char* potentialName = ProgramKind_StimBase == 2 ? "E-mon" : "V-mon";
  const uint8_t baseline = cv.CvBaseline;
  const AnalysisFunctionSpec_EchemMethods functions[] = {
      {"I-mon", uint8_t(F::Trace), i},
      {potentialName, uint8_t(F::Trace), e},
      {"", uint8_t(F::ScanRate), i, 0.0, 1.0, 1, 0, true},
      {"I-Peak_a", uint8_t(F::Maximum), i, aLeft, aRight, 0, anodicOffset, true, false, 0, 0, baseline},
      {"E-Peak_a", uint8_t(F::MaxAmplitude), i, aLeft, aRight, 0, anodicOffset, true, false, e, 4, baseline},
      {"I-Peak_c", uint8_t(F::Minimum), i, cLeft, cRight, 0, cathodicOffset, true, false, 0, 0, baseline},
      {"E-Peak_c", uint8_t(F::MinAmplitude), i, cLeft, cRight, 0, cathodicOffset, true, false, e, 6, baseline},
      {"CV-max", uint8_t(F::Maximum), i, 0.0, 1.0, 1, 0, false, true},
      {"CV-min", uint8_t(F::Minimum), i, 0.0, 1.0, 1, 0, false, true},
  };
  return BuildAnalysis_EchemMethods({"CV", kTitle, "Cyclic Voltammetry", 2, 1, functions, 9});
}

TreeNode StartSequence_CVMethod(ProtocolEventRecord& event, int32_t& methodIndex) {
  CvPayload& cv = As_ProtPayload<CvPayload>(event);
  SetAutoFilter_Amplifier(true);
  TreeNode sequence = CheckParameters_CVMethod(cv, true, cv.CvAutoRange != 0);
  if (sequence == nullptr) return nullptr;
  ArmPass(event, cv);
  std::string text;
  if (!EventText_EchemMethods(event, text)) {
    OK_Alert(StrRef::FromC("Cyclic Voltammetry: Error decoding event."));
    return nullptr;
  }
  if (!AddToStore_EchemMethods(text, methodIndex)) return nullptr;
  if (!CreateAnalysis_CVMethod(cv)) return nullptr;
  return sequence;
}

void AfterSweep_CVMethod() {
  const Ranging r = RangingUnderWay();
  if (r.cv == nullptr) return;
  double high = 0.0, low = 0.0;
  if (DataBreak_Continuous()) {
    high = 2.0 * MaxImonCurrent_Amplifier();
    low = -high;
  } else {
    high = GetLastResult_OnlineRun(kFunctionMax);
    low = GetLastResult_OnlineRun(kFunctionMin);
  }
  // An unmeasured sweep (NaN) leaves the extremes as they were.
  if (high > r.cv->runReal[0]) r.cv->runReal[0] = high;
  if (low < r.cv->runReal[1]) r.cv->runReal[1] = low;
}

void AfterSeries_CVMethod() {
  const Ranging r = RangingUnderWay();
  if (r.cv != nullptr) {
    if (AdaptRange_Amplifier(r.cv->runReal[0], r.cv->runReal[1], true, r.cv->runFlag != 0, false, kStepsDown)) {
      DiscardSeries(AqDescr_StimRun.CurrentSeries);
      // The REPEAT counts this round up to 1 again: the next pass starts fresh.
      r.repeat->RepCounter = 0;
    } else {
      r.repeat->RepMode = 0;
      r.repeat->RepCount = r.repeat->RepCounter;
    }
  }
  RestoreRanging();
}

void AfterBreak_CVMethod() { RestoreRanging(); }

void InitModule_CVMethod() { autoRanging = stimRanging = Saved_EchemMethods{}; }
