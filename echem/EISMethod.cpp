// The impedance method's passes, sequence, analysis and current-range search.
#include "echem/EISMethod.h"

#include "acquisition/Continuous.h"
#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "dialog/DialogUt.h"
#include "echem/EISCalib.h"
#include "echem/EISPlan.h"
#include "echem/EchemMethods.h"
#include "interface/JVT.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A start frequency whose one period needs more than this many sample points gets no current-range
// search: RangeSearch_EISMethod returns FALSE and the pass is refused.
constexpr int32_t kMostPoints = 1024;
// Channel 1 plays the sine and reads the current, channel 2 reads the voltage, and channels 3 to 9
// are the lock-in traces listed in kLockInKinds.
constexpr int32_t kChannels = 9;
constexpr uint8_t kLockInSine = 2;
constexpr uint8_t kBreakAbove = 3;  // "Break if abs>"
// The lock-in traces of channels 3 to 9: Real(Y), Imag(Y), Admit(Y), Phase,
// Real(Z), Imag(Z), Imp|Z|.
constexpr int16_t kLockInKinds[] = {4, 5, 10, 11, 12, 13, 14};
// The entry of kLockInKinds whose channel gets the degree unit; the other computed channels get an
// empty unit.
constexpr int16_t kPhaseKind = 11;
constexpr const char* kDegree = "\xA1";

constexpr const char* kTitle = "Impedance Spectroscopy";
constexpr double kRest = 0.05;          // s at the holding before the sine
constexpr double kShortestWave = 1.0;   // s of the sine at least

// At least `seconds` in whole periods: the lock-in takes every segment of
// its channel in whole cycles and refuses (or, asked, stretches) one that is
// not, so a rest of 0.05 s below 20 Hz would stop the series.
double WholePeriods(double seconds, double period) {
  // Example: a 0.05 s rest at 10 Hz (period 0.1 s) gives n = 0.5, which is not whole, so the
  // result is ceil(0.5) * 0.1 = 0.1 s. At 20 Hz n = 1 and the 0.05 s stays. The tolerance grows
  // with n, so rounding error on long spans still counts as whole.
  const double n = seconds / period;
  if (std::fabs(n - std::round(n)) < 1e-9 * std::max(n, 1.0)) return seconds;
  return std::ceil(n) * period;
}
// The amplifier's ranging as a pass found it, until its series ends.
Saved_EchemMethods autoRanging, stimRanging;

// The analysis "EIS"'s functions, numbered from 1.
constexpr int32_t kFunctionAdmitY = 3, kFunctionPhase = 7, kFunctionSineMax = 12, kFunctionSineMin = 13;

// The run state the method keeps in the event's payload.
double& CurrentFrequency(EisPayload& eis) { return eis.runReal; }
// These payload slots are read directly as runInts[2] and runInts[3] by TotLength_EISMethod, so
// their positions must stay in step with it.
int32_t& PlannedCount(EisPayload& eis) { return eis.runInts[0]; }
int32_t& FrequencyIndex(EisPayload& eis) { return eis.runInts[1]; }
int32_t& PassCounter(EisPayload& eis) { return eis.runInts[2]; }
int32_t& RangeNumber(EisPayload& eis) { return eis.runInts[3]; }

// Set only on a first pass, after the range search, so the remaining time TotLength_EISMethod
// shows does not include the search.
double startTime = 0.0;  // the protocol clock's when the run's first pass began

// The REPEAT directly enclosing the event at `index` of the current protocol
// when `owner` owns it; its index out.
ProtocolEventRecord* Enclosing(int32_t& index, int32_t level, const char* owner) {
  if (Protocol_ProtBase == nullptr) return nullptr;
  bool sweepPassed = false;
  // Searches back from `index` for a REPEAT at `level` and moves `index` to it.
  ProtocolEventRecord* r = FindPreviousEvent_ProtProcs(Protocol_ProtBase, index, level,
                                                       static_cast<int32_t>(ProtocolEventKind::Repeat), false,
                                                       false, false, sweepPassed);
  if (r == nullptr) return nullptr;
  const RepeatPayload& repeat = As_ProtPayload<RepeatPayload>(*r);
  // The owner is compared only within the field's size. An enclosing REPEAT with another owner
  // gives nullptr, just as no REPEAT does.
  return strncmp(repeat.RepOwner, owner, sizeof repeat.RepOwner) == 0 ? r : nullptr;
}

ProtocolEventRecord* EventAt(int32_t index) {
  // `index` counts from 0, while the protocol tree's entries count from 1.
  if (Protocol_ProtBase == nullptr || index < 0 || index >= Entries_Tree(Protocol_ProtBase)) return nullptr;
  return AsEvent_ProtTree(Get_Tree(Protocol_ProtBase, index + 1));
}

double Measured(const EisPayload& eis, const Plan_EISPlan& plan, int32_t i) {
  // Two planned points can yield the same sine frequency; StartSequence_EISMethod skips such
  // repeats by comparing these values.
  return Sine_EISPlan_Of(eis, Planned_EISPlan(plan, i)).frequency;
}

// The first pass of a calibration run picks the range the outer block's
// round names, selected on the amplifier; one that cannot select it cannot
// be calibrated.
bool CalibrationRange(EisPayload& eis, const ProtocolEventRecord& owned, int32_t ownedIndex) {
  // A copy, because Enclosing moves the index to the outer REPEAT and the caller's index must
  // stay.
  int32_t at = ownedIndex;
  ProtocolEventRecord* outer = Enclosing(at, owned.level, "EIS_Calibrate");
  if (outer == nullptr) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: preceding REPEAT EIS_Calibration event not found."));
    return false;
  }
  RepeatPayload& rounds = As_ProtPayload<RepeatPayload>(*outer);
  // Round n of the outer REPEAT calibrates current range n.
  const int32_t range = rounds.RepCounter;
  if (!Hooks_EISCalib_Installed().setCurrentRange(range)) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: this amplifier does not support EIS_Calibration."));
    return false;
  }
  // Only round 1 makes the records, one for each distinct frequency, counted the same way the
  // owned REPEAT counts its passes.
  if (range <= 1 && !FirstRange_EISCalib(rounds, Distinct_EISPlan_Of(eis, eis.runByte != 0).count)) return false;
  // Shown as "n of ranges" in the progress line.
  RangeNumber(eis) = range;
  return true;
}

// The progress into the Protocol Editor's status line (when it exists).
void ShowProgress(const EisPayload& eis) {
  ConditionLine_ProtDialog(StrRef(TotLength_EISMethod(&eis, true, Now_ProtRun())));
}

std::string Clock(double seconds) {
  char text[64] = {};
  // The buffer is zeroed and one byte is kept back, so the text always ends.
  ToTime_RealTime(seconds, StrVar(text, sizeof text - 1), false);
  return text;
}

}  // namespace

// Builds one pooled sequence for the planned point `index`. Every channel gets a holding segment
// of whole periods followed by a sine segment. Returns nullptr after the alert when the pool
// fails, or when the check refuses the sequence.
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
    // Segment 2 is the sine, so the analysis reads only the wave and not the rest before it.
    ch.relevantXSegment = ch.relevantYSegment = 2;
    ch.leakOn = false;
    // A calibration stores no traces; only the lock-in results are collected after each sweep.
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
      // The third lock-in count is 0 when the theoretical stimulus is chosen, and otherwise the
      // trace of amplifier trace 1.
      ch.lockInCount3 = eis.EisTheoStim != 0 ? 0 : AmplTrace_to_TraceID_DialogUt(1, false);
      ch.adcChannel = Settings_Setup.CurrentIn;
      ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC("A"));
      ch.breakMode = kBreakAbove;
      // A sweep whose current goes beyond 95 % of the input range ends early. The next pass sees
      // the break through DataBreak_Continuous and repeats that frequency at a lower gain.
      ch.breakLevel = 0.95 * GetYRange_Amplifier(Settings_Setup.CurrentIn);
    } else if (c == 2) {
      ch.adcChannel = Settings_Setup.VoltageIn;
      ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC("V"));
    } else {
      // Channels 3..9 take entries 0..6.
      const int16_t kind = kLockInKinds[c - 3];
      ch.adcChannel = kind;
      ch.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
      Assign_Strings(StrVar(ch.adcUnit, sizeof ch.adcUnit - 1), StrRef::FromC(kind == kPhaseKind ? kDegree : ""));
    }
    StimSegmentRecord& rest = *AsSegment_Stim(Get_Tree(node, 1));
    rest.segClass = static_cast<uint8_t>(SegmentClass::Constant);
    rest.voltageSource = 1;
    rest.duration = WholePeriods(kRest, sine.period);
    StimSegmentRecord& wave = *AsSegment_Stim(Get_Tree(node, 2));
    wave.segClass = static_cast<uint8_t>(SegmentClass::Sine);
    wave.voltageSource = 1;
    // Example: at 2.5 Hz (period 0.4 s) the 1 s minimum becomes ceil(2.5) * 0.4 = 1.2 s, unless
    // the plan's duration is longer.
    wave.duration = std::max(sine.duration, WholePeriods(kShortestWave, sine.period));
  }
  bool amplitude = false;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, amplitude, true, false)) return nullptr;
  return sequence;
}

// Plays the codes on the holding output while sampling the current input, then gives the lowest
// and highest samples in volts.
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

// Tries up to kMostRangeRounds_EISMethod rounds. A TRUE from AdaptRange_Amplifier starts another
// round, and a FALSE ends the search as settled. FALSE is returned only when the sine cannot be
// built or a measurement fails.
bool RangeSearch_EISMethod(const EisPayload& eis, Measure_EISMethod measure) {
  const Sine_EISPlan sine = Sine_EISPlan_Of(eis, eis.EisStartFreq);
  if (sine.pointsPerPeriod > kMostPoints) return false;
  std::vector<int16_t> codes(static_cast<size_t>(sine.pointsPerPeriod));
  const double holding = GetStimDacHolding_Amplifier();
  for (int32_t i = 0; i < sine.pointsPerPeriod; ++i) {
    // Exactly one period around the holding. Example: with 100 points, sample 25 lies at holding +
    // EisSine.
    double volts = holding + eis.EisSine * std::sin(i * 2.0 * std::numbers::pi / sine.pointsPerPeriod);
    codes[static_cast<size_t>(i)] = static_cast<int16_t>(VoltsToDacUnits_JVT(Settings_Setup.HoldOut, volts));
  }
  for (int32_t round = 0; round < kMostRangeRounds_EISMethod; ++round) {
    double low = 0.0, high = 0.0;
    if (!measure(codes, sine.interval, low, high)) return false;
    if (!AdaptRange_Amplifier(low, high, eis.EisAutoRange != 0, eis.runByte != 0, true, 1)) return true;
  }
  // A range that does not settle is reported only; the series goes on at the last range chosen.
  WriteAlertLine_TermIO(StrRef::FromC("Impedance Spectroscopy: the current range did not settle."));
  return true;
}

void InitModule_EISMethod() {
  startTime = 0.0;
  autoRanging = stimRanging = Saved_EchemMethods{};
}

// Runs once per pass of the owned REPEAT "EIS". The first pass sizes that REPEAT to the distinct
// frequencies, resets the run state, and picks the calibration range or loads the table. Each pass
// then chooses its frequency, sets the lock-in correction, and returns the sequence with
// auto-ranging turned off. Any failure returns nullptr.
TreeNode StartSequence_EISMethod(ProtocolEventRecord& event, int32_t& methodIndex) {
  EisPayload& eis = As_ProtPayload<EisPayload>(event);
  SetAutoFilter_Amplifier(true);
  CheckParameters_EISPlan(eis, Hooks_EISCalib_Installed().currentRanges(), State_StimBase.maxSamplePoints);
  int32_t repeatIndex = CurrentEvent_ProtBase;
  ProtocolEventRecord* block =
      EventAt(CurrentEvent_ProtBase) == &event ? Enclosing(repeatIndex, event.level, "EIS") : nullptr;
  if (block == nullptr) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: preceding owned REPEAT event not found."));
    return nullptr;
  }
  RepeatPayload* owned = &As_ProtPayload<RepeatPayload>(*block);
  const bool calibrating = eis.EisCalibrate != 0;
  const bool first = owned->RepCounter <= 1;
  PassCounter(eis) = owned->RepCounter;
  const Plan_EISPlan plan = Plan_EISPlan_Of(eis);
  if (first) {
    const Distinct_EISPlan distinct = Distinct_EISPlan_Of(eis, eis.runByte != 0);
    // With no distinct frequencies the pass ends without an alert.
    if (distinct.count <= 0) return nullptr;
    owned->RepCounter = 1;
    owned->RepCount = distinct.count;
    owned->RepMode = 0;
    PlannedCount(eis) = plan.count;
    // -1, so the first step of the search below lands on planned point 0.
    FrequencyIndex(eis) = -1;
    CurrentFrequency(eis) = 0.0;
    UpdateRepeatCounter_ProtRun(repeatIndex + 1, *owned);
    if (calibrating) {
      if (!CalibrationRange(eis, *block, repeatIndex)) return nullptr;
    } else if (eis.EisUseTable != 0 && Hooks_EISCalib_Installed().basicSpectroscopy()) {
      Load_EISCalib(nullptr);
    }
    if (eis.EisAutoRange != 0 && !RangeSearch_EISMethod(eis, MeasurePeriod_EISMethod)) return nullptr;
    startTime = Now_ProtRun();
  } else {
    // Later passes adapt the range to the Sine-max and Sine-min results of the previous sweep.
    AdaptRange_Amplifier(GetLastResult_OnlineRun(kFunctionSineMax), GetLastResult_OnlineRun(kFunctionSineMin),
                         eis.EisAutoRange != 0, eis.runByte != 0, false, 1);
  }

  int32_t index = FrequencyIndex(eis);
  double frequency = CurrentFrequency(eis);
  if (!first && DataBreak_Continuous()) {
    // The overload ended the last sweep early: the same frequency again, one
    // gain step less sensitive.
    DecreaseGain_Amplifier();
  } else {
    // Steps to the next planned point whose sine frequency differs from the current one. For
    // example, planned points giving 10, 10 and 12 Hz are measured as 10 and 12 Hz only.
    do {
      ++index;
      // Running past the plan ends the series.
      if (index >= PlannedCount(eis)) {
        WriteAlertLine_TermIO(StrRef::FromC("Impedance Spectroscopy: LocFreqIndex >= LocTotCount..."));
        return nullptr;
      }
      frequency = Measured(eis, plan, index);
    } while (frequency == CurrentFrequency(eis));
  }
  FrequencyIndex(eis) = index;
  CurrentFrequency(eis) = frequency;
  if (calibrating) {
    // Uncorrected values are what a calibration measures.
    Hooks_EISCalib_Installed().setPhaseRange180(true);
    // The neutral correction: no phase shift and an attenuation of 1.
    Hooks_EISCalib_Installed().manualCorrection(0.0, 1.0);
  } else {
    Correct_EISCalib(eis, frequency, EIS_GetCurrentRangeIndex_Amplifier(nullptr));
  }
  TreeNode sequence = CreateSequence_EISMethod(eis, index);
  if (sequence == nullptr) return nullptr;
  std::string text;
  if (!EventText_EchemMethods(event, text)) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: Error decoding event."));
    return nullptr;
  }
  if (!AddToStore_EchemMethods(text, methodIndex)) return nullptr;
  // The analysis is built, and for a measurement a new group is made, only once per series.
  // Calibration passes make no group.
  if (first) {
    if (!CreateAnalysis_EISMethod(eis)) return nullptr;
    if (!calibrating && !NewExperiment_FileIO()) {
      OK_Alert(StrRef::FromC("Impedance Spectroscopy: Creating group failed."));
      return nullptr;
    }
  }
  ShowProgress(eis);
  // The pass measures at the range it chose: the amplifier changes none
  // while the sine runs.
  Change_EchemMethods(autoRanging, Hooks_EchemMethods_Installed().setAutoRanging, false);
  Change_EchemMethods(stimRanging, Hooks_EchemMethods_Installed().setStimRanging, false);
  return sequence;
}

// After each sweep of a calibration, the pass number of the owned REPEAT "EIS" becomes the record
// number. The pass's frequency, phase and admittance results are handed to Collect_EISCalib.
void AfterSweep_EISMethod() {
  if (!State_StimBase.protocolRunning) return;
  ProtocolEventRecord* e = EventAt(CurrentEvent_ProtBase);
  if (e == nullptr || e->kind != static_cast<uint8_t>(ProtocolEventKind::EIS)) return;
  EisPayload& eis = As_ProtPayload<EisPayload>(*e);
  int32_t at = CurrentEvent_ProtBase;
  ProtocolEventRecord* owned = eis.EisCalibrate != 0 ? Enclosing(at, e->level, "EIS") : nullptr;
  if (owned == nullptr) return;
  Collect_EISCalib(As_ProtPayload<RepeatPayload>(*owned).RepCounter, CurrentFrequency(eis),
                   GetLastResult_OnlineRun(kFunctionPhase), GetLastResult_OnlineRun(kFunctionAdmitY));
}

void UpdateTimeTic_EISMethod() {
  if (!State_StimBase.protocolRunning) return;
  ProtocolEventRecord* e = EventAt(CurrentEvent_ProtBase);
  if (e == nullptr || e->kind != static_cast<uint8_t>(ProtocolEventKind::EIS)) return;
  ShowProgress(As_ProtPayload<EisPayload>(*e));
}

std::string EditorLength_EISMethod(const EisPayload& eis) {
  return TotLength_EISMethod(&eis, State_StimBase.protocolRunning, Now_ProtRun());
}

bool CreateAnalysis_EISMethod(const EisPayload& eis) {
  using F = AnalysisFunctionKind;
  // The sweep's traces in the order of the sequence's channels, unless the
  // configuration assigns a trace count to the monitor or lock-in trace.
  const auto lockIn = [](int32_t kind, int16_t place) {
    // A configured trace number above 0 wins. Otherwise the trace is the one at its channel's
    // place, for example Phase at 6.
    const int32_t n = GetTraceIndex_DialogUt(static_cast<uint8_t>(TcKind::LockIn), kind - 1, place - 1);
    return static_cast<int16_t>(n > 0 ? n : place);
  };
  const int16_t current = static_cast<int16_t>(AmplTrace_to_TraceID_DialogUt(0, true));
  const int16_t realY = lockIn(4, 3), imagY = lockIn(5, 4), admitY = lockIn(10, 5), phase = lockIn(11, 6);
  const int16_t realZ = lockIn(12, 7), imagZ = lockIn(13, 8), impZ = lockIn(14, 9);
  const bool debug = eis.runByte != 0;
  // The logarithms take their operand function through the X-trace field.
  const AnalysisFunctionSpec_EchemMethods functions[] = {
      {"f", uint8_t(F::LockInFrequency), current},
      {"log(f)", uint8_t(F::Log), 0, 0.0, 1.0, 1, 0, false, false, 1},
      {"AdmitY", uint8_t(F::Mean), admitY},
      {"log(AdmitY)", uint8_t(F::Log), 0, 0.0, 1.0, 1, 0, false, false, 3},
      {"RealY", uint8_t(F::Mean), realY},
      {"ImagY", uint8_t(F::Mean), imagY},
      {"Phase", uint8_t(F::Mean), phase},
      {"RealZ", uint8_t(F::Mean), realZ},
      {"ImagZ", uint8_t(F::Mean), imagZ},
      {"ImpZ", uint8_t(F::Mean), impZ},
      {"log(ImpZ)", uint8_t(F::Log), 0, 0.0, 1.0, 1, 0, false, false, 10},
      {"Sine-max", uint8_t(F::Maximum), current, 0.0, 1.0, 1, 0, debug, true},
      {"Sine-min", uint8_t(F::Minimum), current, 0.0, 1.0, 1, 0, debug, true},
  };
  // Each graph pairs function numbers: log(f) (2) against log(ImpZ) (11), Phase (7) or log(AdmitY)
  // (4), and RealY (5) against ImagY (6).
  const GraphSpec_EchemMethods graphs[] = {
      {"Bode Plot (Impedance)", 2, 11},
      {"Bode Plot (Phase)", 2, 7},
      {"Nyquist Plot (Admittance)", 5, 6},
      {"Bode Plot (Admittance)", 2, 4},
  };
  // The main Nyquist plot is RealZ (8) against ImagZ (9). The counts 13 and 4 must match the two
  // arrays.
  return BuildAnalysis_EchemMethods(
      {"EIS", kTitle, "Nyquist Plot (Impedance)", 8, 9, functions, 13, graphs, 4});
}

void AfterSeries_EISMethod() {
  Restore_EchemMethods(autoRanging, Hooks_EchemMethods_Installed().setAutoRanging);
  Restore_EchemMethods(stimRanging, Hooks_EchemMethods_Installed().setStimRanging);
}

void AfterBreak_EISMethod() { AfterSeries_EISMethod(); }

// The progress text while running, or otherwise the planned size and total length. "--:--:--" is
// returned without an event or frequencies.
std::string TotLength_EISMethod(const EisPayload* eis, bool running, double now) {
  if (eis == nullptr) return "--:--:--";
  const Distinct_EISPlan distinct = Distinct_EISPlan_Of(*eis, false);
  if (distinct.count <= 0) return "--:--:--";
  const bool calibrating = eis->EisCalibrate != 0;
  // At least 1, so a calibration's total never drops to zero for an amplifier reporting no ranges.
  const int32_t ranges = std::max(Hooks_EISCalib_Installed().currentRanges(), 1);
  // Example: 120 s over the distinct frequencies and 8 ranges give a calibration total of 960 s.
  const double total = calibrating ? distinct.seconds * ranges : distinct.seconds;
  std::string text;
  if (running) {
    // The pass counter and the range number the start keeps in the payload.
    if (calibrating) text += std::to_string(eis->runInts[3]) + " of " + std::to_string(ranges) + " - ";
    text += std::to_string(eis->runInts[2]) + " of " + std::to_string(distinct.count);
    const double left = total - (now - startTime);
    // Less than one second left shows no clock, only the counts.
    if (left >= 1.0) text += " - " + Clock(left);
    return text + " ...";
  }
  // Example when not running: "8 x 60 -> " followed by the clock of the total.
  if (calibrating) text += std::to_string(ranges) + " x ";
  text += std::to_string(distinct.count) + " -> ";
  if (total > 0.0) text += Clock(total);
  return text;
}
