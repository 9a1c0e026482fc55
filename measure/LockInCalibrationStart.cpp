/*
 * Starts the two lock-in calibration runs: a measured calibration on a resistor after a chain of
 * checks and user prompts, and a PL phase measurement. Both set ExecutionMode_LockInCalc before
 * the sequence starts through Start_, and clear it again when the start fails. CalibrationSettings
 * snapshots what the measured calibration's set-up changes, so a refusal after the set-up or a
 * failed start restores it. Start_ can be replaced through InstallStart_LockInCalibrationStart.
 */
#include "measure/LockInCalibrationStart.h"

#include "measure/LockInCalibration.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5Check.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

namespace {

bool StartPoolSequence(TreeNode sequence) { return StartSeq_ProtRun(sequence, false, true); }

bool (*Start_)(TreeNode) = StartPoolSequence;

// A segment this short gives too few cycles for a trustworthy calibration.
constexpr double kShortSegment = 0.099;

bool RefuseCalibration(const char* text) {
  Beep_Alert();
  Alert_LockInWave(StrRef::FromC(text));
  return false;
}

bool AskAboutCalibration(const char* text, bool yesIsDefault) {
  Beep_Alert();
  return YesNo_LockInWave(StrRef::FromC(text), yesIsDefault);
}

// What the set-up of a calibration changes in the settings, put back when
// it does not start.
struct CalibrationSettings {
  double cycle, interval;
  int32_t readChannel;
  LockInAmplSnapshot snapshot;
  CriticalParams_LockInCalc inForce;

  // Copies by value, including the whole Critical_LockInCalc record, so PutBack also undoes what
  // GetLockInParams_LockInCalc changed there.
  static CalibrationSettings Take() {
    const LockInSettings& s = Settings_LockInCalc;
    return {s.cycle, s.interval, s.readChannel, s.ymp, Critical_LockInCalc};
  }
  void PutBack() const {
    LockInSettings& s = Settings_LockInCalc;
    s.cycle = cycle;
    s.interval = interval;
    s.readChannel = readChannel;
    s.ymp = snapshot;
    Critical_LockInCalc = inForce;
  }
};

}  // namespace

void InstallStart_LockInCalibrationStart(bool (*start)(TreeNode sequence)) {
  Start_ = start != nullptr ? start : StartPoolSequence;
}

bool CheckExternalCalibParams_LockInY5() {
  if (!Environment_LockInCalc().ymp5) return true;
  Y5State& state = State_Y5Types;
  // Any C-slow range but 0 needs consent. Declining ends the check with FALSE; agreeing sets the
  // range to 0 through the panel.
  if (state.CSlowRange != 0) {
    if (!AskAboutCalibration("C-slow must be off. Turn C-slow off and continue ?", true)) return false;
    SetCSlowRange_Y5Panel(0);
  }
  const int32_t input = Settings_Setup.CurrentIn;
  // The current input must be one of the state's two current-monitor ADCs.
  if (input != state.ImonAdc && input != state.MuxAdc)
    return RefuseCalibration("Please select \"IMON1\" or \"IMON2\"!");
  return true;
}

bool ExternalCalibration_LockInCalc(TreeNode sequence) {
  if (sequence == nullptr) return false;
  // Refusals up to the user's final consent change no settings, so they return without restoring
  // anything.
  if (Settings_LockInCalc.mode != static_cast<uint8_t>(LockInMode::SineDC))
    return RefuseCalibration("Please select the LockIn Mode \"Sine + dc\"!");
  TreeNode first = Child_Stim(sequence, 1);
  TreeNode segment = first != nullptr ? Child_Stim(first, 1) : nullptr;
  if (segment == nullptr || !SegmentStored_StimDecode(segment))
    return RefuseCalibration("\"Non-stored\" segments cannot be used.");
  // kShortSegment lies just under 0.1 s, so a 100 ms segment passes without the question. The
  // question defaults to No.
  if (SegmentDuration_StimDecode(1, sequence, first, segment) < kShortSegment &&
      !AskAboutCalibration("Segment Duration should be > 100 ms for a calibration. Continue anyway?", false))
    return false;
  if (!CheckExternalCalibParams_LockInY5()) return false;
  Beep_Alert();
  Alert_LockInWave(
      StrRef("Before calibrating, you should adjust Voffset to zero and turn off capacitance compensation.\r"
             "         Recommended settings:\rresistor: 10 MOhm,\r"
             "V-membrane: -40mV  (1mV if gain=50mV/pA)\rSinew. Amplitude: 20mV  (1mV if gain=50mV/pA)\r"
             "Sinewave Duration:  >= 100ms"));
  if (!AskAboutCalibration("A new external calibration will be performed. Do you want to continue?", true))
    return false;

  // The snapshot is taken only after consent; the steps from here change settings and
  // Critical_LockInCalc.
  const CalibrationSettings before = CalibrationSettings::Take();
  StimChannelRecord& channel = *AsChannel_Stim(first);
  LockInSettings& s = Settings_LockInCalc;
  s.interval = AsStimulation_Stim(sequence)->sampleInterval;
  s.cycle = GetLockInCycle_LockIn(channel);
  GetY5LStateParams_LockInY5();
  GetLockInParams_LockInCalc();
  // The ADC check comes after the settings have changed, hence the restore before refusing.
  if (channel.adcInputKind != static_cast<uint8_t>(AdcInputKind::Analog)) {
    before.PutBack();
    return RefuseCalibration("The 1. trace must use an analog ADC");
  }
  // Both flags are set before Start_, so ValidSeries_LockInCalc, which skips its checks while
  // CalibrationFlag_LockInCalc is set, passes the calibration sweep.
  ExecutionMode_LockInCalc = 1;
  CalibrationFlag_LockInCalc = true;
  s.readChannel = channel.adcChannel;
  if (Start_(sequence)) return true;
  ExecutionMode_LockInCalc = 0;
  CalibrationFlag_LockInCalc = false;
  before.PutBack();
  return false;
}

bool SetPLPhase_LockInCalc(TreeNode sequence) {
  if (sequence == nullptr) return false;
  // No settings change here, so a failed start only clears these two values.
  ExecutionMode_LockInCalc = 2;
  PLPhaseComp_LockInCalc = 1;
  if (Start_(sequence)) return true;
  ExecutionMode_LockInCalc = 0;
  PLPhaseComp_LockInCalc = 0;
  return false;
}
