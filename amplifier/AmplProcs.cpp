/*
 * Turns each acquired trace into amplifier read-outs and a break test, and carries the amplifier
 * window's item procedures. ProcessData_AmplProcs averages a trace's last samples into a level,
 * stores it as AD volts, passes it to the installed read-out hooks on a throttled refresh, then
 * tests the samples against the channel's break level. The window procedures guard items, set the
 * test-zuzev type, move the holding and gain, and apply YMP4-family mode and filter rules. They
 * share Window_AmplProcs, Settings_Setup and State_Amplifier. ResetRefresh_AmplProcs restores the
 * refresh timer for a new acquisition.
 */
#include "amplifier/AmplProcs.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Lookups.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplifier/Ymp4Base.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/Digitizer.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

ReadoutHooks_AmplProcs hooks;
// The far-past start makes the first refresh request after a reset pass the delay test whatever
// the delay.
double lastRefresh = -1e300;

constexpr int32_t kLevelSamples = 16;

// The driver's clock when one is installed, else the interface boards' time.
double Now() {
  const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet();
  return driver.now != nullptr ? driver.now() : GetTime_VexaBoards();
}

// The amplifier window's item that shows the level of `adc` for a trace of
// `board` (from 1; 0 when the trace belongs to no YMP5/16 board), or 0.
int32_t ReadoutItem(int32_t adc, int32_t board) {
  // When the board view exists, only its I-mon and V-mon match; a board trace on another AD gives
  // 0 without trying "CurrentIn". If the board hook is missing or reports no board, the setup's
  // inputs are tried. Example: board 2 with adc equal to its imon gives 28 + 2 = 30.
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  Y5BoardView view;
  if (board >= 1 && boards.board != nullptr && boards.board(board - 1, view)) {
    if (adc == view.imon) return kBoardImonItem_AmplProcs + board;
    if (adc == view.vmon) return kBoardVmonItem_AmplProcs + board;
    return 0;
  }
  if (adc == Settings_Setup.CurrentIn) return kCurrentInItem_AmplProcs;
  if (adc == Settings_Setup.VoltageIn) return kVoltageInItem_AmplProcs;
  return 0;
}

// Mode 1 breaks above the level, 2 below it, 3 on magnitude. Any other mode, such as 0, returns
// FALSE at the first sample. No samples also give FALSE.
bool Breaks(uint8_t mode, double level, double baseline, const float* samples, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(samples[i]) - baseline;
    switch (mode) {
      case 1:
        if (d > level) return true;
        break;
      case 2:
        if (d < level) return true;
        break;
      case 3:
        if (std::fabs(d) > level) return true;
        break;
      default: return false;
    }
  }
  return false;
}

}  // namespace

void InstallReadoutHooks_AmplProcs(const ReadoutHooks_AmplProcs& h) { hooks = h; }

void ShowReadout_AmplProcs(int32_t item, double value) {
  if (hooks.showReadout != nullptr) hooks.showReadout(item, value);
}

void ResetRefresh_AmplProcs() { lastRefresh = -1e300; }

bool ProcessData_AmplProcs(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                           int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone) {
  refreshDone = false;
  const auto kind = static_cast<AdcInputKind>(channel.adcInputKind);
  // Nothing to read: the acquisition goes on (TRUE), and refreshDone stays FALSE.
  if (samples == nullptr || count <= 0 || kind == AdcInputKind::None) return true;

  // Only the last samples count: with count 100, samples 84..99 are averaged; with count 5, all
  // five.
  const int32_t n = std::min(count, kLevelSamples);
  double sum = 0.0;
  for (int32_t i = count - n; i < count; ++i) sum += samples[i];
  double level = sum / n;

  // The request is consumed even when too little time has passed. Without rememberTime, the
  // refresh happens but the timer keeps its older start.
  if (refreshRequest) {
    refreshRequest = false;
    const double now = Now();
    refreshDone = now - lastRefresh >= GetAmplSettings_AmplInit().rmembDelay;
    if (refreshDone && rememberTime) lastRefresh = now;
  }

  const int32_t adc = channel.adcChannel;
  if (kind == AdcInputKind::Analog && adc >= 0 && adc < kAdChannels_Digitizer) {
    const DigitizerChannel& d = IO_Digitizer.ad[adc];
    // A zero scale leaves the stored volts untouched instead of dividing by zero. Example: level
    // 1.0, scale 2, offset 0.1 gives 0.4 V.
    if (d.scale != 0.0) AdcVolts_Amplifier[adc] = level / d.scale - d.offset;
    if (refreshDone && hooks.redrawAdc != nullptr) hooks.redrawAdc(adc);
    // The trace's amplifier index serves as the board number from 1.
    const int32_t item = ReadoutItem(adc, static_cast<int32_t>(trace.amplIndex));
    if (item != 0 && hooks.setReadout != nullptr) hooks.setReadout(item, level, refreshDone);
  } else if ((kind == AdcInputKind::DigitalWord || kind == AdcInputKind::DigitalBit) && refreshDone &&
             hooks.redrawDigital != nullptr) {
    // A digital input's averaged level is rounded to the integer word.
    hooks.redrawDigital(static_cast<int32_t>(std::lround(level)));
  }

  // Outside continuous acquisition, a trace's nonzero zero offset replaces the measured level as
  // the baseline candidate.
  if (!continuous && trace.zeroOffset != 0.0) level = trace.zeroOffset;
  // The baseline is subtracted only with the channel's leak on and "SubtractLeak" set. Otherwise
  // the break level applies to the raw samples.
  const double baseline = channel.leakOn && Settings_Setup.SubtractLeak ? level : 0.0;
  return !Breaks(channel.breakMode, channel.breakLevel, baseline, samples, count);
}

// Forwards every argument unchanged.
bool ProcessData_Ymp5n(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                       int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone) {
  return ProcessData_AmplProcs(channel, trace, samples, count, rememberTime, continuous, refreshRequest,
                               refreshDone);
}

AmplWindow_AmplProcs Window_AmplProcs;
int8_t ZuzevType_AmplProcs = 0;

namespace {

WindowHooks_AmplProcs windowHooks;

// A missing hook counts as FALSE.
bool Ask(bool (*question)()) { return question != nullptr && question(); }

// The flag is cleared even when no driver stop is installed.
void StopTestZuzev() {
  const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
  if (d.stopTestZuzev != nullptr) d.stopTestZuzev();
  State_Amplifier.testZuzevOn = false;
}

// Items that change nothing at the amplifier: panes, the test zuzev's
// shape and display, the window switch, sound.
bool AmplifierItem(const char* name, int32_t item) {
  // These names, and the item numbers 230..237, are not guarded by CheckItems_AmplProcs.
  static const char* const kOthers[] = {"Monitor",  "Tune",     "ShowAll",   "Delay",      "ZuzevAmp",
                                        "ZuzevDur", "WindowSwitch", "SaveRpip", "ListState", "TestOverlay",
                                        "SoundHz",  "SoundVol", "SoundOn"};
  for (const char* other : kOthers)
    if (std::strcmp(name, other) == 0) return false;
  return item < 230 || item > 237;
}

bool CurrentClamp() { return State_Amplifier.recordingMode == RecordingMode::CClamp; }

bool Model(AmplifierModel model) { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(model); }

bool Ymp4Family() {
  const AmplifierKind kind = Kind_Amplifier();
  return kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400;
}

}  // namespace

void InstallWindowHooks_AmplProcs(const WindowHooks_AmplProcs& h) { windowHooks = h; }

// Order matters. Gap-free acquisition refuses first. A running test zuzev is then stopped and the
// item allowed, without the acquisition check. Last, a series acquisition refuses unless macro
// text executes.
bool CheckItems_AmplProcs(const char* name, int32_t item, bool visible) {
  if (!visible || name == nullptr || !AmplifierItem(name, item)) return false;
  if (Ask(windowHooks.gapFreeRunning)) {
    WriteAlertLine_TermIO(StrRef("Amplifier functions are NOT allowed during gap-free acquisition!"));
    return true;
  }
  if (State_Amplifier.testZuzevOn) {
    StopTestZuzev();
    return false;
  }
  if (State_StimBase.acquiring && !Ask(windowHooks.executingMacroText)) {
    WriteAlertLine_TermIO(StrRef("Function cannot run while acquiring a Series!"));
    return true;
  }
  return false;
}

bool ValidTestSequence_AmplProcs() {
  return windowHooks.validTestSequence ? windowHooks.validTestSequence() : ValidZuzevSeq_TestSequence();
}

void SetZuzevType_AmplProcs(bool noise, int8_t type) {
  SettingsRecord& s = Settings_Setup;
  // A type-4 request without a usable sequence becomes type 2, and the list goes to index 0, which
  // shows type 2.
  if (type == 4 && !ValidTestSequence_AmplProcs()) {
    Window_AmplProcs.zuzevModeIndex = 0;
    type = 2;
  }
  // Only a change stops the running zuzev and records the type as the present clamp mode's
  // default. The state and "TestZuzevKind" take the type every time.
  if (noise != s.TestNoise || type != ZuzevType_AmplProcs) {
    StopTestZuzev();
    s.TestNoise = noise;
    ZuzevType_AmplProcs = type;
    (CurrentClamp() ? s.CCTestZuzev : s.VCTestZuzev) = type;
  }
  State_Amplifier.testZuzevType = type;
  s.TestZuzevKind = type;
}

void SetZuzevOff_AmplProcs() { SetZuzevType_AmplProcs(false, 0); }

void SetZuzevOn_AmplProcs(int32_t listIndex) {
  // List index to type; an index outside 0..3 changes nothing.
  static const int8_t kTypes[4] = {2, 1, 3, 4};
  if (listIndex < 0 || listIndex > 3) return;
  Window_AmplProcs.zuzevModeIndex = listIndex;
  SetZuzevType_AmplProcs(false, kTypes[listIndex]);
}

bool UnitHolds_AmplProcs() {
  return Kind_Amplifier() == AmplifierKind::Ymp400 && State_StimBase.noInterface;
}

void SetHolding_AmplProcs(double value) {
  if (UnitHolds_AmplProcs()) {
    // The unit's own holding: the interface's output stays untouched.
    if (CurrentClamp()) {
      Window_Ymp400Ampl.iHold = value;
      SetIHold_Ymp400Ampl();
    } else {
      Window_Ymp400Ampl.vHold = value;
      SetVHold_Ymp400Ampl();
    }
    return;
  }
  AmplWindow_AmplProcs& w = Window_AmplProcs;
  (CurrentClamp() ? w.iHold : w.vHold) = value;
  // In current clamp this also receives the current value.
  State_Amplifier.lastVHold = value;
  SetVHold_Amplifier();
}

void StepVHold_AmplProcs(double delta) {
  const AmplWindow_AmplProcs& w = Window_AmplProcs;
  // Without a built window the holding stays as it is.
  if (!w.built) return;
  const bool unit = UnitHolds_AmplProcs();
  if (CurrentClamp()) {
    // Example: a Kelo40 step of 1e-3 becomes 100 in the current item's units.
    if (Kind_Amplifier() == AmplifierKind::Kelo40) delta *= 1e5;
    // The start value comes from the unit's window when it holds the cell. The limits always come
    // from this window.
    const double now = unit ? Window_Ymp400Ampl.iHold : w.iHold;
    SetHolding_AmplProcs(std::clamp(now + delta, w.iHoldMin, w.iHoldMax));
  } else {
    const double now = unit ? Window_Ymp400Ampl.vHold : w.vHold;
    SetHolding_AmplProcs(std::clamp(now + delta, w.vHoldMin, w.vHoldMax));
  }
}

void StepGain_AmplProcs(bool up) {
  const AmplifierKind kind = Kind_Amplifier();
  AmplGainItem& g = GainItem_AmplGain;
  if (kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40) {
    // These drivers step their own gain list, in the opposite sense of `up`.
    Step_AmplGain(!up);
  } else if (g.built && Settings_Setup.IGain.source > 15 &&
             Settings_Setup.ActiveAmpl != static_cast<uint8_t>(AmplifierModel::Ymp4Local)) {
    if (g.isList) {
      int32_t next = g.entry + (up ? 1 : -1);
      // One separator is skipped. A target out of range or disabled leaves the entry unchanged.
      if (IsSeparator_AmplGain(next)) next += up ? 1 : -1;
      if (next >= 0 && next < g.entries && next < kGainEntries_AmplGain && g.enabled[next]) g.entry = next;
    } else if (g.number != 0.0) {
      // The table is searched in reciprocal terms, so the number is inverted before and after. A
      // zero result means no further entry.
      const double next = NextEntry_Lookups(1.0 / g.number, Tables_LookupsAll.gain, !up);
      if (next != 0.0) g.number = 1.0 / next;
    }
    ApplyListGain_AmplProcs();
  }
  // The gain display is updated on every path.
  Update_AmplGain();
}

void ApplyListGain_AmplProcs() {
  const AmplGainItem& g = GainItem_AmplGain;
  if (g.isList && Ymp4Family()) Lists_Ymp4Ampl.gainIndex = g.entry;
  Set_AmplGain();
}

void ActivateYmp4Mode_AmplProcs() {
  if (!Ymp4Family()) return;
  AmplGainItem& g = GainItem_AmplGain;
  if (Model(AmplifierModel::Ymp4Remote) && Kind_Amplifier() == AmplifierKind::Ymp4 && CurrentClamp() && g.isList) {
    // The high range has no current-clamp gains, and an 'A' board's low
    // range none either.
    if (g.entry > 12) {
      // Entry 12 is the highest allowed in current clamp; entry 7 is the lowest on an 'A' board.
      g.entry = 12;
    } else if (g.entry < 7 && Ymp4Kind_Y5Base(Settings_Setup.AmplVersion) == 0) {
      g.entry = 7;
    }
    ApplyListGain_AmplProcs();
    Update_AmplGain();
  }
  SetYmp4Filter_AmplProcs();
  if (Model(AmplifierModel::Ymp4Remote)) SetMode_Ymp4();
}

void SetSearchMode_AmplProcs() {
  if (!Ymp4Family()) return;
  if (CurrentClamp()) {
    // The switch is turned back off before the alert.
    SearchMode_Ymp4Ampl = false;
    WriteAlertLine_TermIO(StrRef("  ## Search mode only for voltage-clamp modes ## "));
    return;
  }
  SetMode_Ymp4();
}

void SetCCSpeed_AmplProcs() {
  if (Ymp4Family() && CurrentClamp()) SetMode_Ymp4();
}

double Ymp4FilterBandwidth_AmplProcs(int32_t index, bool ymp400) {
  // Non-YMP400 indexes are clamped to 0..11. On a YMP400, index 4 gives 1000 Hz, and any index
  // outside 0..9 gives 100 kHz.
  if (!ymp400) return FilterBandwidth_Ymp4Base(static_cast<uint8_t>(std::clamp(index, 0, 11)));
  static const double kYmp400[10] = {100, 300, 500, 700, 1000, 3000, 5000, 7000, 10000, 30000};
  return index >= 0 && index < 10 ? kYmp400[index] : 100000.0;
}

void SetYmp4Filter_AmplProcs() {
  AmplWindow_AmplProcs& w = Window_AmplProcs;
  if (Model(AmplifierModel::Ymp4Local)) {
    // The front panel sets the filter: the list shows what it telegraphs.
    w.filter2Index = Lists_Ymp4Ampl.filterIndex;
    return;
  }
  if (!Model(AmplifierModel::Ymp4Remote)) return;
  const bool ymp400 = Kind_Amplifier() == AmplifierKind::Ymp400;
  // A YMP4 in current clamp is cut to entry 6.
  if (CurrentClamp() && !ymp400 && w.filter2Index > 6) {
    w.filter2Index = 6;
    WriteAlertLine_TermIO(StrRef("The YMP4 current bandwidth must be 5kHz or lower in CC-mode!"));
  }
  const double hz = Ymp4FilterBandwidth_AmplProcs(w.filter2Index, ymp400);
  // The configuration keeps the bandwidth and the driver's list keeps the index, whichever path
  // sends it.
  Settings_Setup.Bandwidth.value = hz;
  Lists_Ymp4Ampl.filterIndex = w.filter2Index;
  if (windowHooks.setCurrFilter != nullptr) {
    windowHooks.setCurrFilter(hz);
  } else {
    SetFilter_Ymp4();
  }
}

void StepDisplayScaling_AmplProcs(const char* name) {
  AmplWindow_AmplProcs& w = Window_AmplProcs;
  SettingsRecord& s = Settings_Setup;
  const std::string n = name != nullptr ? name : "";
  // Names beginning "IScale" or "IOffset" step the current trace's scaling; the others step the
  // voltage's.
  const bool current = n.rfind("IScale", 0) == 0 || n.rfind("IOffset", 0) == 0;
  if (current && !s.TestScalingEnabled) return;
  double& scale = current ? w.testCurrentScale : s.TestVScale;
  double& offset = current ? w.testCurrentOffset : s.TestVOffset;
  if (n == "IScaleInc" || n == "VScaleInc") {
    scale *= 2.0;
  } else if (n == "IScaleDec" || n == "VScaleDec") {
    scale *= 0.5;
  } else if ((n == "IOffsetInc" || n == "VOffsetInc") && scale != 0.0) {
    // Offset steps are 0.1 display units: a scale of 2 moves the offset by 0.05. A zero scale
    // skips the step.
    offset += 0.1 / scale;
  } else if ((n == "IOffsetDec" || n == "VOffsetDec") && scale != 0.0) {
    offset -= 0.1 / scale;
  } else {
    // An unknown name sets no refresh request.
    return;
  }
  w.refreshRequest = true;
}
