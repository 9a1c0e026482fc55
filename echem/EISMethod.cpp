// The impedance method's current-range search.
#include "echem/EISMethod.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "echem/EISPlan.h"
#include "echem/EchemMethods.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kMostPoints = 1024;
constexpr int32_t kChannels = 9;
constexpr uint8_t kLockInSine = 2;
constexpr uint8_t kBreakAbove = 3;  // "Break if abs>"
// The lock-in traces of channels 3 to 9: Real(Y), Imag(Y), Admit(Y), Phase,
// Real(Z), Imag(Z), Imp|Z|.
constexpr int16_t kLockInKinds[] = {4, 5, 10, 11, 12, 13, 14};
constexpr int16_t kPhaseKind = 11;
constexpr const char* kDegree = "\xA1";

}  // namespace

TreeNode CreateSequence_EISMethod(const EisPayload& eis, int32_t index) {
  const Plan_EISPlan plan = Plan_EISPlan_Of(eis);
  const Sine_EISPlan sine = Sine_EISPlan_Of(eis, Planned_EISPlan(plan, index));
  TreeNode sequence = PoolSequence_EchemMethods("EIS", kChannels, 2);
  if (sequence == nullptr) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: creating stimulus failed."));
    return nullptr;
  }
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  Assign_Strings(StrVar(s.analysisName, sizeof s.analysisName - 1), StrRef::FromC("EIS"));
  s.sampleInterval = sine.interval;
  s.numberSweeps = 1;
  s.numberLeaks = 0;
  s.filterFactor = 3.0;
  s.noContinuousRedraw = true;
  const bool calibrating = eis.EisCalibrate != 0;
  for (int32_t c = 1; c <= kChannels; ++c) {
    TreeNode node = Get_Tree(sequence, c);
    StimChannelRecord& ch = *AsChannel_Stim(node);
    ch.linkedChannel = 1;
    ch.compression = 1;
    ch.compressionSkip = 0;
    ch.compressionOffset = 0;
    ch.compressionFlags = 0;
    ch.relevantXSegment = ch.relevantYSegment = 2;
    ch.leakOn = false;
    ch.storeTrace = !calibrating;
    ch.dacChannel = 0;
    ch.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    ch.stimFlags = 0;
    if (c == 1) {
      ch.dacChannel = Settings_Setup.HoldOut;
      ch.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
      ch.stimFlags = StimScale_StimFlags | LockIn_StimFlags;
      ch.sineCycle = sine.period;
      ch.sineAmplitude = eis.EisSine;
      ch.sineMode = kLockInSine;
      ch.sineLockIn = true;
      ch.lockInCount1 = eis.EisSkip;
      ch.lockInCount2 = 1;
      ch.lockInCount3 = eis.EisTheoStim != 0 ? 0 : AmplTrace_to_TraceID_DialogUt(2, false);
      ch.adcChannel = Settings_Setup.CurrentIn;
      ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC("A"));
      ch.breakMode = kBreakAbove;
      ch.breakLevel = 0.95 * GetYRange_Amplifier(Settings_Setup.CurrentIn);
    } else if (c == 2) {
      ch.adcChannel = Settings_Setup.VoltageIn;
      ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC("V"));
    } else {
      const int16_t kind = kLockInKinds[c - 3];
      ch.adcChannel = kind;
      ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
      Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC(kind == kPhaseKind ? kDegree : ""));
    }
    StimSegmentRecord& rest = *AsSegment_Stim(Get_Tree(node, 1));
    rest.segClass = static_cast<uint8_t>(SegmentClass::Constant);
    rest.voltageSource = 1;
    rest.duration = 0.05;
    StimSegmentRecord& wave = *AsSegment_Stim(Get_Tree(node, 2));
    wave.segClass = static_cast<uint8_t>(SegmentClass::Sine);
    wave.voltageSource = 1;
    wave.duration = std::max(sine.duration, 1.0);
  }
  bool amplitude = false;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, amplitude, true, false)) return nullptr;
  return sequence;
}

bool MeasurePeriod_EISMethod(const std::vector<int16_t>& dacCodes, double interval, double& low, double& high) {
  std::vector<int16_t> samples(dacCodes.size());
  if (!StimAndSample_JVT(Settings_Setup.HoldOut, Settings_Setup.CurrentIn, interval, dacCodes.data(), samples.data(),
                         static_cast<int32_t>(dacCodes.size()))) {
    return false;
  }
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  low = AdcUnitsToVolts_JVT(Settings_Setup.CurrentIn, *lo);
  high = AdcUnitsToVolts_JVT(Settings_Setup.CurrentIn, *hi);
  return true;
}

bool RangeSearch_EISMethod(const EisPayload& eis, Measure_EISMethod measure) {
  const Sine_EISPlan sine = Sine_EISPlan_Of(eis, eis.EisStartFreq);
  if (sine.pointsPerPeriod > kMostPoints) return false;
  std::vector<int16_t> codes(static_cast<size_t>(sine.pointsPerPeriod));
  const double holding = State_Amplifier.lastVHoldOutput;
  for (int32_t i = 0; i < sine.pointsPerPeriod; ++i) {
    double volts = holding + eis.EisSine * std::sin(i * 2.0 * std::numbers::pi / sine.pointsPerPeriod);
    codes[static_cast<size_t>(i)] = static_cast<int16_t>(VoltsToDacUnits_JVT(Settings_Setup.HoldOut, volts));
  }
  for (int32_t round = 0; round < kMostRangeRounds_EISMethod; ++round) {
    double low = 0.0, high = 0.0;
    if (!measure(codes, sine.interval, low, high)) return false;
    if (!AdaptRange_Amplifier(low, high, eis.EisAutoRange != 0, eis.runByte != 0, true, 1)) return true;
  }
  WriteAlertLine_TermIO(StrRef::FromC("Impedance Spectroscopy: the current range did not settle."));
  return true;
}
