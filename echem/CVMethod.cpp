// The "CV" event's parameter check, sequence, analysis and hooks.
#include "echem/CVMethod.h"

#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "echem/EchemMethods.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kTitle = "Cyclic Voltammetry";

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

TreeNode CreateSequence(CvPayload& cv) {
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
  current.breakMode = 0;
  current.breakLevel = 0.0;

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
  return sequence;
}

// A peak window as fractions of its ramp, each within 0..1.
double Fraction(double bound, double from, double to) { return std::clamp((bound - from) / (to - from), 0.0, 1.0); }

}  // namespace

TreeNode CheckParameters_CVMethod(CvPayload& cv, bool build) {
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
  return build ? CreateSequence(cv) : nullptr;
}

bool CreateAnalysis_CVMethod(const CvPayload& cv) {
  using F = AnalysisFunctionKind;
  const int16_t i = static_cast<int16_t>(AmplTrace_to_TraceID_DialogUt(1, true));
  const int16_t e = static_cast<int16_t>(AmplTrace_to_TraceID_DialogUt(2, false));
  const bool up = cv.CvRev1 < cv.CvRev2;
  const double lo = std::min(cv.CvRev1, cv.CvRev2), hi = std::max(cv.CvRev1, cv.CvRev2);
  const double aLeft = Fraction(cv.CvAnodicFrom, lo, hi), aRight = Fraction(cv.CvAnodicTo, lo, hi);
  const double cLeft = Fraction(cv.CvCathodicFrom, hi, lo), cRight = Fraction(cv.CvCathodicTo, hi, lo);
  const int32_t anodicOffset = up ? 0 : 1, cathodicOffset = up ? 1 : 0;
  const char* potentialName = ProgramKind_StimBase == 2 ? "E-mon" : "V-mon";
  const uint8_t baseline = cv.CvBaseline;
  const AnalysisFunctionSpec_EchemMethods functions[] = {
      {"I-mon", uint8_t(F::Trace), i},
      {potentialName, uint8_t(F::Trace), e},
      {"", uint8_t(F::ScanRate), i, 0.0, 1.0, 1, 0, true},
      {"I-Peak_a", uint8_t(F::Maximum), i, aLeft, aRight, 0, anodicOffset, true, false, 0, 0, baseline},
      {"E-Peak_a", uint8_t(F::YOfX), i, aLeft, aRight, 0, anodicOffset, true, false, e, 4, baseline},
      {"I-Peak_c", uint8_t(F::Minimum), i, cLeft, cRight, 0, cathodicOffset, true, false, 0, 0, baseline},
      {"E-Peak_c", uint8_t(F::YOfX), i, cLeft, cRight, 0, cathodicOffset, true, false, e, 6, baseline},
      {"CV-max", uint8_t(F::Maximum), i, 0.0, 1.0, 1, 0, false, true},
      {"CV-min", uint8_t(F::Minimum), i, 0.0, 1.0, 1, 0, false, true},
  };
  return BuildAnalysis_EchemMethods({"CV", kTitle, "Cyclic Voltammetry", 2, 1, functions, 9});
}

TreeNode StartSequence_CVMethod(ProtocolEventRecord& event, int32_t& methodIndex) {
  CvPayload& cv = As_ProtPayload<CvPayload>(event);
  SetAutoFilter_Amplifier(true);
  TreeNode sequence = CheckParameters_CVMethod(cv, true);
  if (sequence == nullptr) return nullptr;
  std::string text;
  if (!EventText_EchemMethods(event, text)) {
    OK_Alert(StrRef::FromC("Cyclic Voltammetry: Error decoding event."));
    return nullptr;
  }
  if (!AddToStore_EchemMethods(text, methodIndex)) return nullptr;
  if (!CreateAnalysis_CVMethod(cv)) return nullptr;
  return sequence;
}

// Automatic current ranging needs the amplifier's range control, which is
// not there: the method changes no amplifier setting, so nothing waits to
// be restored after a sweep, a series or a stop.
void AfterSweep_CVMethod() {}
void AfterSeries_CVMethod() {}
void AfterBreak_CVMethod() {}
void InitModule_CVMethod() {}
