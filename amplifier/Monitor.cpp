/*
 * Keeps the amplifier's telegraphed values current while no acquisition runs.
 * AllParameters_Monitor is the entry point: a pass runs only when TimeToUpdate finds it due. It
 * reads the AD inputs and the digital word, then turns each parameter channel into a value through
 * VoltToValue_Monitor and the AD or current-gain lookup tables, or takes the value from the
 * amplifier driver. The pass timers and the last digital word are shared file state, and the
 * installed hooks can replace the clock and the last-pass time.
 */
#include "amplifier/Monitor.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp4Base.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <string>

namespace {

// Seconds between passes, the longest spacing TimeToUpdate uses; source codes 16 to 26 below are
// the non-input channel sources VoltToValue_Monitor handles.
constexpr double kPeriod = 0.3;
constexpr uint8_t kSourceStored = 16;
constexpr uint8_t kSourceAmplifier = 17;
constexpr uint8_t kSourceYmp4Gain = 18;
constexpr uint8_t kSourceFirstBoard = 19;
constexpr uint8_t kSourceLastBoard = 26;

// Null members fall back to the monitor's own defaults at each use.
Hooks_Monitor monitorHooks;
double ownLastUpdate = 0.0;
double lastRmemb = 0.0;
double updateDelay = kPeriod;
bool updateAllEnabled = true;
uint16_t digitalIn = 0;

double Now() { return monitorHooks.now ? monitorHooks.now() : GetTime_RealTime(); }

// Returns a reference so that TimeToUpdate's write lands in the hook's variable when one is
// installed.
double& LastUpdate() { return monitorHooks.lastUpdate ? *monitorHooks.lastUpdate : ownLastUpdate; }

// A last-pass time of 0 or less (a forced refresh) restarts both timers. A positive rmembDelay
// shorter than the present period becomes the period and makes Rmemb due at once. The period only
// shrinks here; it returns to kPeriod on the next forced refresh. With rmembDelay 0 or less, Rmemb
// is due on every pass.
bool TimeToUpdate(bool& rmembDue) {
  rmembDue = false;
  if (State_StimBase.analysisOnly) return false;
  double& last = LastUpdate();
  if (last <= 0.0) {
    lastRmemb = 0.0;
    updateDelay = kPeriod;
  }
  const double rmembDelay = GetAmplSettings_AmplInit().rmembDelay;
  if (rmembDelay > 0.0 && updateDelay > rmembDelay) {
    updateDelay = rmembDelay;
    lastRmemb = 0.0;
  }
  const double now = Now();
  if (now < last + updateDelay) return false;
  last = now;
  if (now >= lastRmemb + rmembDelay) {
    lastRmemb = now;
    rmembDue = true;
  }
  return true;
}

// Only inputs 0 to 15 have AD tables, and an invalid table counts as none, so the channel falls
// back to factor and offset.
const LookupTable* AdTable(uint8_t source) {
  if (source > 15) return nullptr;
  const LookupTable& t = Tables_LookupsAll.ad[source];
  return t.valid ? &t : nullptr;
}

// A channel with non-empty text is read through its table.
bool HasTable(const ParamChannelRecord& c) { return c.text[0] != '\0'; }

double ChannelValue(ParamChannelRecord& c) { return VoltToValue_Monitor(c, AdTable(c.source)); }

// YMP4 drivers fetch the gain themselves; models 7 and up read it through the current-gain table.
// The gain then becomes the current input's stored default and digitizer scale, negated when the
// current is inverted.
void DoIGain() {
  SettingsRecord& s = Settings_Setup;
  const uint8_t model = s.ActiveAmpl;
  if (model == static_cast<uint8_t>(AmplifierModel::Ymp4Local) ||
      (model == static_cast<uint8_t>(AmplifierModel::Ymp4Remote) && Kind_Amplifier() == AmplifierKind::Ymp400)) {
    GetGain_Ymp4();
  } else if (model >= 7) {
    const LookupTable* gain = Tables_LookupsAll.gain.valid ? &Tables_LookupsAll.gain : nullptr;
    VoltToValue_Monitor(s.IGain, HasTable(s.IGain) ? gain : nullptr);
  } else {
    return;
  }
  if (model < 6 || s.CurrentIn < 0 || s.CurrentIn > 15) return;
  s.AdcTheo[s.CurrentIn].defaultValue = s.IGain.value;
  IO_Digitizer.ad[s.CurrentIn].scale = State_Amplifier.currentInverted ? -s.IGain.value : s.IGain.value;
}

// The holding potential is re-sent only when the value changed and the amplifier is in on-cell
// mode.
void DoCellPotential() {
  ParamChannelRecord& c = Settings_Setup.CellPotential;
  const double before = c.value;
  ChannelValue(c);
  if (c.value != before && State_Amplifier.recordingMode == RecordingMode::OnCell) SetVHold_Amplifier();
}

// The value a YMP4-family driver keeps in the channel itself; model 6 only
// for the YMP4/OVZ4.
void FromYmp4(void (*getter)()) {
  const AmplifierKind kind = Kind_Amplifier();
  if (kind == AmplifierKind::Ymp400 ||
      (kind == AmplifierKind::Ymp4 && Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Local))) {
    getter();
  }
}

// Only source 17 asks the amplifier. A YMP4-family getter writes into the channel, and a null
// getter (GLeak) leaves it alone. The YMP5/16 and Kelo40 go through the hook, and other kinds keep
// the old value.
void FromAmplifier(ParamChannelRecord& c, MonitorValue which, void (*ymp4Getter)()) {
  if (c.source != kSourceAmplifier) {
    ChannelValue(c);
    return;
  }
  const AmplifierKind kind = Kind_Amplifier();
  if (kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400) {
    if (ymp4Getter) FromYmp4(ymp4Getter);
    return;
  }
  double value = 0.0;
  if ((kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40) && monitorHooks.driverValue &&
      monitorHooks.driverValue(which, value)) {
    c.value = value;
  }
}

// The failing device is named by the amplifier for YMP5/16 and Kelo40, otherwise by the AD board's
// interface.
void ShowFailure() {
  std::string name;
  const AmplifierKind kind = Kind_Amplifier();
  if (kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40) {
    name = StrRef(State_StimBase.amplifierName).view();
  } else {
    char text[64] = {};
    ToInterfaceName_Amplifier(Settings_Setup.ADBoard, text);
    name = StrRef(text).view();
  }
  Beep_Alert();
  const std::string message = "The " + name + " failed to acquire and was shutdown!";
  OK_Alert(StrRef(std::string_view(message)));
}

}  // namespace

// Replaces every hook at once; members left null return to their defaults.
void InstallHooks_Monitor(const Hooks_Monitor& hooks) { monitorHooks = hooks; }

void InitModule_Monitor() {
  updateDelay = kPeriod;
  ownLastUpdate = 0.0;
  lastRmemb = 0.0;
  digitalIn = 0;
  // With the tell-tale file present, passes are skipped until a run with glp set turns them back
  // on.
  updateAllEnabled = !Exists_TellTaleFile(StrRef("Monitor.Off"));
}

double GetTableValue_Monitor(double x, const LookupTable* table) {
  return table != nullptr ? Value_Lookups(x, *table) : x;
}

// Inputs use the table only when the channel names one and a table is given, else value = x *
// factor + offset; for example x 1.5, factor 2 and offset 0.5 give 3.5. Live sources also
// overwrite defaultValue, so a later stored source (16) returns the last live value. Unknown
// sources, including 17, give 0 and keep defaultValue.
double VoltToValue_Monitor(ParamChannelRecord& c, const LookupTable* table) {
  double value = 0.0;
  if (c.source <= 15) {
    const double x = AdcVolts_Amplifier[c.source];
    value = HasTable(c) && table != nullptr ? GetTableValue_Monitor(x, table) : x * c.factor + c.offset;
  } else if (c.source == kSourceStored) {
    c.value = c.defaultValue;
    return c.value;
  } else if (c.source == kSourceYmp4Gain) {
    value = RealGain_Ymp4Base(digitalIn);
  } else if (c.source >= kSourceFirstBoard && c.source <= kSourceLastBoard) {
    value = GetRealGain_Ymp5n(c.source - kSourceFirstBoard);
  } else {
    c.value = 0.0;
    return 0.0;
  }
  c.value = value;
  c.defaultValue = value;
  return value;
}

void AllAdc_Monitor() {
  // The monitor reads while no acquisition runs: a series in flight owns the
  // interface's inputs.
  if ((monitorHooks.gapFreeRunning && monitorHooks.gapFreeRunning()) || !EnableJVT_Amplifier ||
      State_StimBase.acquiring) {
    return;
  }
  const SettingsRecord& s = Settings_Setup;
  const InterfaceState state = Status_JVT();
  // With the interface closed, the inputs are simulated from the last holding value: the current
  // input gets it directly, and the voltage input gets hold / scale, for example 0.05 / 10 =
  // 0.005, or 0 for a zero scale. The Kelo40 gets no simulation.
  if (state == InterfaceState::Closed) {
    if (Kind_Amplifier() == AmplifierKind::Kelo40) return;
    const double hold = State_Amplifier.lastVHold;
    if (s.CurrentIn >= 0 && s.CurrentIn < 16) AdcVolts_Amplifier[s.CurrentIn] = State_Amplifier.currentInverted ? -hold : hold;
    if (s.VoltageIn >= 0 && s.VoltageIn < 16) {
      const double scale = IO_Digitizer.ad[s.VoltageIn].scale;
      AdcVolts_Amplifier[s.VoltageIn] = scale != 0.0 ? hold / scale : 0.0;
    }
    return;
  }
  if (state != InterfaceState::Open) return;
  Flush_Amplifier();
  uint16_t digital[2] = {};
  if (ReadAll_JVT(AdcVolts_Amplifier, 15, digital, 1e-5)) {
    digitalIn = digital[0];
    return;
  }
  // A failed read shuts the interface down before alerting, so later passes find it not open and
  // skip reading.
  Shutdown_JVT();
  ShowFailure();
}

void DoExtPhase_Monitor() { ChannelValue(Settings_Setup.LockInExtPhase); }

uint16_t DigitalIn_Monitor() { return digitalIn; }

void AllParameters_Monitor(double value, bool readInputs, bool showRmemb, bool noZuzev) {
  if (!updateAllEnabled) {
    if (!State_StimBase.glp) return;
    updateAllEnabled = true;
  }
  bool rmembDue = false;
  if (TimeToUpdate(rmembDue)) {
    if (readInputs) AllAdc_Monitor();
    // The direct digital read overrides the word that ReadAll_JVT stored.
    if (Status_JVT() == InterfaceState::Open) digitalIn = ReadDigitalIO_JVT();
    if (monitorHooks.showDigitalIn) monitorHooks.showDigitalIn(digitalIn);
    SettingsRecord& s = Settings_Setup;
    // The gain goes first, because it sets the current input's scale. The loop below then skips
    // stored and amplifier sources, so such a current input keeps the gain-based scale.
    DoIGain();
    DoCellPotential();
    FromAmplifier(s.Bandwidth, MonitorValue::Bandwidth, GetFilter_Ymp4);
    for (int32_t n = 0; n < 16; ++n) {
      ParamChannelRecord& c = s.AdcTheo[n];
      if (c.source == kSourceStored || c.source == kSourceAmplifier) continue;
      IO_Digitizer.ad[n].scale = ChannelValue(c);
    }
    FromAmplifier(s.CSlow, MonitorValue::CSlow, GetCSlow_Ymp4);
    FromAmplifier(s.RSeries, MonitorValue::RSeries, GetRSeries_Ymp4);
    FromAmplifier(s.GLeak, MonitorValue::GLeak, nullptr);
    FromAmplifier(s.RsValue, MonitorValue::RsValue, GetRsValue_Ymp4);
    DoExtPhase_Monitor();
    ChannelValue(s.PipettePressure);
    ChannelValue(s.Temperature);
    for (ParamChannelRecord& c : s.UserParam) ChannelValue(c);
    if (monitorHooks.refresh) monitorHooks.refresh();
  }
  // Runs outside the time gate, so a showRmemb request updates Rmemb on every call.
  if (showRmemb || rmembDue) UpdateIpipVmonAndRmemb_Ymp5n(value, rmembDue, noZuzev, nullptr);
  if (monitorHooks.showClipping) monitorHooks.showClipping();
}
