/*
 * Runs one main-loop poll in fixed order: the high-voltage read with its indicator blink, the
 * V-cel re-enable, the front-panel standby check, the periodic resistance measurement and the
 * audio tone. Time comes from hooks.now, or else from the board clock. The tick fields of
 * State_KeMonitor hold absolute times compared against that clock, and a tick of 0 means due at
 * once. When the simulated hook says so, or the interface is not open, the shift and control keys
 * stand in for the status bits and the open-input test. The open-input check is reached from the
 * high-voltage blink, so it runs at most once per blink.
 */
#include "kelo/KeMonitor.h"

#include "amplifier/AmplParams.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeClamp.h"
#include "kelo/KePanel.h"
#include "kelo/KeTypes.h"
#include "shell/Alert.h"
#include "shell/ModSound.h"

#include <cmath>

// Defaults, repeated by InitModule_KeMonitor.
Run_KeMonitor State_KeMonitor;
double EnableVcelInterval_KeMonitor = 5;
double TrackInterval_KeMonitor = 0.5;
int32_t SoundMode_KeMonitor = 0;
double SoundHzPerMillivolt_KeMonitor = 1000;
double SoundHzPer100kOhm_KeMonitor = 1000;
double SoundVolume_KeMonitor = 0.5;

namespace {

// All pointers are null until InstallHooks_KeMonitor; each use falls back or skips.
Hooks_KeMonitor hooks;

// The indicator toggles at this interval, which also paces the open-input check.
constexpr double kBlinkInterval = 0.5;
constexpr double kOpenInputVolts = 40;
constexpr double kOpenInputSeconds = 3;
// With V-cel disabled, readings are multiplied by this before the 40 V test; for example, 3 V
// becomes 45 V and counts as open.
constexpr double kVcelDisabledScale = 15;
constexpr double kLowestTone = 100;
constexpr uint8_t kSourceVcel = 0;
constexpr uint8_t kSourceVcomp = 1;

KeState& S() { return State_KeTypes; }

double Now() { return hooks.now != nullptr ? hooks.now() : GetTime_VexaBoards(); }

// The hook, when installed, decides; otherwise any interface state other than Open counts as
// simulated.
bool Simulated() {
  if (hooks.simulated != nullptr) return hooks.simulated();
  return Status_JVT() != InterfaceState::Open;
}

bool Held(bool (*key)()) { return key != nullptr && key(); }

uint16_t StatusWord() {
  if (hooks.statusWord != nullptr) return hooks.statusWord();
  return ReadDigital_JVT(S().StatusPort);
}

void Call(void (*proc)()) {
  if (proc != nullptr) proc();
}

// An ADC number outside 0..15 reads as 0 V, which can never reach the open-input threshold.
double LastReading(int32_t adc) { return adc >= 0 && adc < 16 ? AdcVolts_Amplifier[adc] : 0.0; }

// The V-cel input switched to `source` for one immediate reading.
double ReadWithSource(uint8_t source) {
  const uint8_t kept = S().VcSource;
  SetVCSource_KePanel(source);
  Flush_KePanel();
  const double volts = ReadAdcReal_JVT(S().VcelAdc);
  SetVCSource_KePanel(kept);
  Flush_KePanel();
  return volts;
}

// While high voltage lasts, every poll pushes the re-enable tick to now plus the interval, so
// V-cel comes back that long after the last high-voltage poll. When high voltage ends, a lit
// indicator is turned off once, and the blink tick is cleared so the next episode blinks at once.
void ReadHighVoltage(double now) {
  Run_KeMonitor& m = State_KeMonitor;
  KeState& s = S();
  if (Simulated()) {
    s.HighVoltage = Held(hooks.shiftKey);
    if (s.HighVoltage) s.VcelEnabled = false;
  } else {
    GetHighVoltage_KePanel(StatusWord());
  }
  if (s.HighVoltage) {
    m.nextEnableVcelTick = now + EnableVcelInterval_KeMonitor;
    Call(hooks.showVcelSwitches);
    if (now >= m.nextHighVoltageTick) {
      m.nextHighVoltageTick = now + kBlinkInterval;
      m.highVoltageShown = !m.highVoltageShown;
      Call(hooks.showHighVoltage);
      CheckForOpenInput_KeMonitor();
    }
  } else {
    if (m.highVoltageShown) {
      m.highVoltageShown = false;
      Call(hooks.showHighVoltage);
    }
    m.nextHighVoltageTick = 0;
  }
}

// Acts only while V-cel is disabled and its tick has passed. It beeps, enables V-cel and V-comp,
// waits 0.3 s for the hardware and then redraws the switches.
void ReEnableVcel(double now) {
  if (S().VcelEnabled || now < State_KeMonitor.nextEnableVcelTick) return;
  Beep_Alert();
  EnableVcel_KePanel();
  EnableVcomp_KePanel();
  Flush_KePanel();
  Wait_VexaBoards(0.3);
  Call(hooks.showVcelSwitches);
}

// Skipped when simulated or already inactive; a set standby bit turns the clamp off and writes an
// alert line.
void ReadActiveFlag() {
  if (Simulated() || !S().Active || !StandbyEngaged_KePanel(StatusWord())) return;
  SetClampOff_KeClamp();
  Beep_Alert();
  WriteAlertLine_TermIO(StrRef::FromC("\"CLAMP OFF\" button has been engaged on Kelo40 amplifier."));
}

// Without tracking, no tick is scheduled. Measurements happen only when the switch to save mode
// succeeds, but the next tick is scheduled either way.
void MeasureResPeriodically(double now) {
  Run_KeMonitor& m = State_KeMonitor;
  if (!m.trackRpel && !m.trackRcel && !m.trackRcomp) return;
  if (now < m.nextMeasureResTick) return;
  bool previous = false;
  if (SwitchToSaveMode_KeClamp(previous)) {
    if (m.trackRcel) MeasureRcel_KeClamp();
    if (m.trackRpel) MeasureRpel_KeClamp();
    if (m.trackRcomp) MeasureRcomp_KeClamp();
    RevertFromSaveMode_KeClamp(previous);
  }
  m.nextMeasureResTick = now + TrackInterval_KeMonitor;
}

// Tones below 100 Hz, including mode 0's frequency of 0, switch the sound off instead.
void Sound() {
  if (SoundMode_KeMonitor == 0 || hooks.soundValue == nullptr) return;
  const double hertz = ToneFrequency_KeMonitor(SoundMode_KeMonitor, hooks.soundValue(SoundMode_KeMonitor));
  if (hertz >= kLowestTone) {
    Start_ModSound(hertz, SoundVolume_KeMonitor);
  } else {
    Off_ModSound();
  }
}

}  // namespace

// Copies the struct; the installed hooks stay in force until the next call.
void InstallHooks_KeMonitor(const Hooks_KeMonitor& h) { hooks = h; }

void InitModule_KeMonitor() {
  State_KeMonitor = Run_KeMonitor{};
  EnableVcelInterval_KeMonitor = 5;
  TrackInterval_KeMonitor = 0.5;
  SoundMode_KeMonitor = 0;
  SoundHzPerMillivolt_KeMonitor = 1000;
  SoundHzPer100kOhm_KeMonitor = 1000;
  SoundVolume_KeMonitor = 0.5;
}

double ToneFrequency_KeMonitor(int32_t mode, double value) {
  if (mode == 1 || mode == 2) return 1000 * SoundHzPerMillivolt_KeMonitor * std::fabs(value);
  if (mode >= 3 && mode <= 5) return 1e-5 * SoundHzPer100kOhm_KeMonitor * value;
  return 0;
}

// The high-voltage read comes before ReEnableVcel, so a poll that sees high voltage has already
// moved the re-enable tick.
void MonitorLoop_KeMonitor() {
  const double now = Now();
  ReadHighVoltage(now);
  ReEnableVcel(now);
  ReadActiveFlag();
  MeasureResPeriodically(now);
  Sound();
}

// Skipped while the alert box is off or the open-input mode is already active. Whichever potential
// is not on the monitored input is read by switching the source briefly. The first open sighting
// records its time, and the mode is set once a later poll still finds it open at least 3 s after
// that.
void CheckForOpenInput_KeMonitor() {
  OpenInput_KeClamp& o = State_KeClamp.openInput;
  if (!State_KeMonitor.showAlert || o.active) return;
  bool open = false;
  if (Simulated()) {
    open = Held(hooks.controlKey);
  } else {
    const KeState& s = S();
    const bool compOn = s.CompCtrlMode != 0;
    double vcel = 0, vcomp = 0;
    // Without the compensation controller, only V-cel is tested and vcomp stays 0.
    if (!compOn) {
      vcel = s.VcSource == kSourceVcomp ? ReadWithSource(kSourceVcel) : LastReading(s.VcelAdc);
    } else if (s.VcSource == kSourceVcomp) {
      vcel = ReadWithSource(kSourceVcel);
      vcomp = LastReading(s.VcelAdc);
    } else {
      vcel = LastReading(s.VcelAdc);
      vcomp = ReadWithSource(kSourceVcomp);
    }
    const double scale = s.VcelEnabled ? 1 : kVcelDisabledScale;
    open = std::fabs(vcel * scale) >= kOpenInputVolts || std::fabs(vcomp * scale) >= kOpenInputVolts;
  }
  if (!open) return;
  const double now = Now();
  if (o.firstSeen == 0) {
    o.firstSeen = now;
  } else if (now - o.firstSeen >= kOpenInputSeconds) {
    SetOpenInputMode_KeClamp();
    Call(hooks.showAlert);
  }
}
