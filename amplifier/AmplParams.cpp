/*
 * Serves the amplifier parameters that notebook lines and commands read, such as I-mon, C-slow and
 * the user and position values. Their names and units come from the kNames table, and their values
 * come from the ADC monitor voltages, the settings record or the installed ParamHooks. It also
 * decodes an amplifier event from a byte buffer and applies it once or for every probe. It
 * switches into and out of the open-circuit-potential measurement. The GetYmpParams text command
 * answers a list of YMP5/16 board keys. Each hook is checked for null before use, so a program
 * that installs none still runs, with the fallbacks shown.
 */
#include "amplifier/AmplParams.h"

#include "amplifier/AmplGain.h"
#include "amplifier/ProbeSelector.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "shell/Alert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

// The latest voltage of each ADC channel. Monitor multiplies it by that channel's scale.
double AdcVolts_Amplifier[16] = {};

namespace {

// Copied whole by InstallParamHooks_Amplifier, so any field left null turns its feature off.
ParamHooks_Amplifier hooks;
// Set only while ExecuteAmplEvent_Amplifier runs. RunEvent takes no argument so that
// ForAllDo_ProbeSelector can call it, and this pointer is how it reaches the event.
const AmplifierEvent* currentEvent = nullptr;

// menu is used in value lines and menus, shortName is what IsParamName_Amplifier matches and
// AppendParamName_Amplifier adds, and unit follows a value.
struct ParamName {
  const char* menu;
  const char* shortName;
  const char* unit;
};

// Mac OS Roman: Ohm sign 0xBD (followed by a blank), degree sign 0xA1.
constexpr ParamName kNames[kParams_Amplifier] = {
    {"I-mon", "I-mon", "A"},
    {"V-mon", "V-mon", "V"},
    {"C-fast", "C-fast", "F"},
    {"C-slow", "C-slow", "F"},
    {"R-series", "R-series", "\xBD "},
    {"Leak Comp.", "G-leak", "S"},
    {"Clipping", "Clipping", ""},
    {"Auto C-fast", "AutoCFast", ""},
    {"Auto C-slow", "AutoCSlow", ""},
    {"Pip. Pressure", "PipPres", "cm"},
    {"Pip. Resistance", "PipRes", "\xBD "},
    {"Temperature", "Temp", "\xA1"},
    {"Cell Potential", "CellPot", "V"},
    {"User_1", "User_1", ""},
    {"User_2", "User_2", ""},
    {"User_3", "User_3", ""},
    {"User_4", "User_4", ""},
    {"User_5", "User_5", ""},
    {"User_6", "User_6", ""},
    {"User_7", "User_7", ""},
    {"User_8", "User_8", ""},
    {"User_9", "User_9", ""},
    {"User_10", "User_10", ""},
    {"Timer", "Timer", "s"},
    {"Seal Resistance", "SealRes", "\xBD "},
    {"Time", "Time", "s"},
    {"X-position", "X-pos", ""},
    {"Y-position", "Y-pos", ""},
    {"Z-position", "Z-pos", ""},
    {"Piezo-position", "Piezo-pos", ""},
};

// Indices 13 to 22 are User_1 to User_10. Their name, unit and value come from
// Settings_Setup.UserParam[index - 13], so index 15 reads UserParam[2].
bool IsUser(int32_t index) { return index >= 13 && index <= 22; }

double Monitor(int32_t channel) {
  // A channel outside the digitizer's range reads 0 instead of indexing past the arrays.
  if (channel < 0 || channel >= kAdChannels_Digitizer) return 0.0;
  return AdcVolts_Amplifier[channel] * IO_Digitizer.ad[channel].scale;
}

// The installed clock, if any, otherwise real time. Timer and Time both read it.
double Now() { return hooks.now ? hooks.now() : GetTime_RealTime(); }

// The amplifier's mode is set first, then the program's copy, then the installed follow-up runs.
void ActivateMode() {
  SetMode_Amplifier(State_Amplifier.recordingMode);
  // The program's copy, which the test zuzev and the acquisition read.
  State_StimBase.recordingMode = static_cast<uint8_t>(State_Amplifier.recordingMode);
  if (hooks.activateMode) hooks.activateMode();
}

// The Kelo40 switches its clamp mode through its driver, which brings the
// program's mode along.
void KeloRecMode(bool currentClamp) {
  if (hooks.keloSetRecMode != nullptr) {
    hooks.keloSetRecMode(currentClamp);
    return;
  }
  // Without the Kelo40 driver hook the mode is switched here: current clamp, or whole cell for
  // anything else.
  State_Amplifier.recordingMode = currentClamp ? RecordingMode::CClamp : RecordingMode::WholeCell;
  ActivateMode();
}

void StepVHold() {
  if (hooks.stepVHold) {
    hooks.stepVHold();
  } else {
    SetVHold_Amplifier();
  }
}

// The event's work for one probe, in this order: tune, board and selector, mode, holding, auto
// compensations, filter. The holding comes after the mode because its scale depends on the
// resulting mode.
void RunEvent() {
  const AmplifierEvent& e = *currentEvent;
  const AmplifierKind kind = Kind_Amplifier();
  if (e.tune) State_Amplifier.amplEventPending = false;
  if (kind != AmplifierKind::Kelo40) {
    // Target 1 first switches the driver to the event's board.
    if (e.target == 1 && hooks.switchBoard) hooks.switchBoard(e.board);
    // Selector actions run only with more than one probe. Action 1 sets the selector, 2 sets the
    // position, 3 moves to the next position, and any other value does nothing.
    if (Settings_Setup.Probes > 1) {
      switch (e.selectorAction) {
        case 1: SetSelector_ProbeSelector(e.selectorNumber); break;
        case 2: SetPosition_ProbeSelector(e.selectorNumber); break;
        case 3: SetNextPosition_ProbeSelector(); break;
        default: break;
      }
    }
  }
  if (e.setMode) {
    // For the Kelo40, mode 0 means current clamp and any other value whole cell. For other models,
    // a mode above 4 is taken as 3, so mode 7 becomes 3.
    const RecordingMode wanted = kind == AmplifierKind::Kelo40
                                     ? (e.mode == 0 ? RecordingMode::CClamp : RecordingMode::WholeCell)
                                     : static_cast<RecordingMode>(e.mode <= 4 ? e.mode : 3);
    const bool currentClamp = State_Amplifier.recordingMode == RecordingMode::CClamp;
    if (kind == AmplifierKind::Kelo40) {
      // The Kelo40 is switched only when the clamp state actually differs.
      if ((wanted == RecordingMode::CClamp) != currentClamp) KeloRecMode(wanted == RecordingMode::CClamp);
    } else if (wanted != State_Amplifier.recordingMode &&
               (wanted != RecordingMode::CClamp || AllowCCMode_Amplifier())) {
      // Reached only for a new mode. Current clamp also needs AllowCCMode_Amplifier, otherwise the
      // request is ignored without a message.
      State_Amplifier.recordingMode = wanted;
      ActivateMode();
    }
  }
  if (e.setHolding) {
    double factor = 1.0;
    // In current clamp the holding is scaled by ccMultiplier / 1e-9. Without the hook the factor
    // is 1e9, so a holding of 2e-10 becomes 0.2.
    if (State_Amplifier.recordingMode == RecordingMode::CClamp)
      factor = (hooks.ccMultiplier ? hooks.ccMultiplier() : 1.0) / 1e-9;
    State_Amplifier.lastVHold = factor * e.holding;
    StepVHold();
  }
  if (kind != AmplifierKind::Kelo40) {
    if (e.autoCFast && hooks.autoCFast) hooks.autoCFast();
    // The leak option reaches the C-slow compensation only on a Ymp5n.
    if (e.autoCSlow && hooks.autoCSlow) hooks.autoCSlow(e.withLeak && kind == AmplifierKind::Ymp5n);
  }
  // autoFilter 1 turns the automatic filter on, 2 turns it off, and any other value leaves it
  // unchanged.
  if (e.autoFilter == 1 || e.autoFilter == 2) SetAutoFilter_Amplifier(e.autoFilter == 1);
}

// Formats through a 64-byte buffer. Callers pass the result through Trim.
std::string Fixed(double x, int32_t width, int32_t decimals) {
  char text[64] = {};
  Fixed_Decode(x, text, width, decimals);
  return std::string(StrRef(text).view());
}

std::string Eng(double x, int32_t digits) {
  char text[64] = {};
  // digits + 3 goes to Engineering_Decode, as GetParamValue_Amplifier does with NotebookDigits.
  Engineering_Decode(x, text, digits + 3);
  return std::string(StrRef(text).view());
}

std::string Trim(std::string s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  const std::size_t b = s.find_last_not_of(' ');
  // Strips the blanks at both ends and keeps at most 32 characters. All blanks gives an empty
  // string, and "  12.50 " gives "12.50".
  return s.substr(a, b - a + 1).substr(0, 32);
}

// The answer to one key (in capitals); FALSE for a key not in the table.
bool Answer(const std::string& key, const YmpBoardParams& p, std::string& out) {
  // Eighteen gain texts. The GAIN branch maps the gain enumeration onto these indices.
  static const char* const kGains[] = {"0.005", "0.010", "0.020", "0.050", "0.1", "0.2", "0.5", "1",  "2",
                                       "5",     "10",    "20",    "50",    "100", "200", "500", "1000", "2000"};
  if (key == "CCGAIN") {
    // 3, 2 and 1 have their own names, and any other value gives "CC0.1pA".
    out = p.ccGain == 3 ? "CC100pA" : p.ccGain == 2 ? "CC10pA" : p.ccGain == 1 ? "CC1pA" : "CC0.1pA";
  } else if (key == "CFASTERROR") {
    out = p.cFastError == 2 ? "error" : "ok";
  } else if (key == "CFASTTAU") {
    out = Trim(Eng(p.cFastTau, 6)) + "s";
  } else if (key == "CFASTTOT") {
    // The two C-fast parts are in farads and are shown in pF. For example, 2e-12 + 1.5e-12 gives
    // "3.50pF".
    out = Trim(Fixed(1e12 * (p.cFast1 + p.cFast2), 9, 2)) + "pF";
  } else if (key == "CLIPPING") {
    out = p.clipping ? "CLIP" : "NoClip";
  } else if (key == "CSLOWERROR") {
    out = p.cSlowError == 2 ? "error" : "ok";
  } else if (key == "CSLOWRANGE") {
    out = p.cSlowRange == 3 ? "1000pF" : p.cSlowRange == 2 ? "100pF" : p.cSlowRange == 1 ? "30pF" : "Off";
  } else if (key == "CSLOW") {
    out = Trim(Fixed(1e12 * p.cSlow, 10, 2)) + "pF";
  } else if (key == "EXTSTIM") {
    out = Trim(Fixed(p.extStim, 7, 3));
  } else if (key == "F2RESPONSE") {
    out = p.f2Response == 2 ? "Bypass" : p.f2Response == 1 ? "Butterworth" : "Bessel";
  } else if (key == "FILTER1") {
    // Values 0 to 2 are fixed filters. Any other value depends on refGainTrim.
    out = p.filter1 == 0   ? "Bessel-100kHz"
          : p.filter1 == 1 ? "Bessel-30kHz"
          : p.filter1 == 2 ? "Bessel-10kHz"
          : p.refGainTrim  ? "Bessel-15Hz"
                           : "HQ-30kHz";
  } else if (key == "FILTER2") {
    // filter2 is in Hz, so 2900 is shown as "2.9kHz".
    out = Trim(Fixed(0.001 * p.filter2, 9, 1)) + "kHz";
  } else if (key == "GAIN") {
    // The enumeration takes the reciprocal of the gain, and a zero gain is passed as 0.
    const int32_t e = GainToEnum_AmplGain(p.gain != 0.0 ? 1.0 / p.gain : 0.0);
    // Enumerations 6 and 13 fall onto the same index as their lower neighbour, then the index is
    // capped at 17. For example, e = 14 gives k = 12, "50mV/pA".
    const int32_t k = e < 6 ? e : e < 13 ? e - 1 : e - 2;
    out = std::string(kGains[k < 18 ? k : 17]) + "mV/pA";
  } else if (key == "GLEAK") {
    out = Trim(Eng(p.gLeak, 6)) + "S";
  } else if (key == "IHOLD") {
    out = Trim(Eng(p.iHold, 7)) + "A";
  } else if (key == "LJUNC") {
    // lJunc, vHold and vZero are in volts and shown in mV.
    out = Trim(Fixed(1000 * p.lJunc, 9, 1)) + "mV";
  } else if (key == "MODE") {
    out = p.clampMode == 2 ? "CC" : "VC";
  } else if (key == "REALGAIN") {
    char text[64] = {};
    Scientific_Decode(p.gain, text, 12);
    out = Trim(std::string(StrRef(text).view()));
  } else if (key == "RSCOMP") {
    char text[64] = {};
    // The fraction is rounded to whole percent, so 0.8 gives "80%".
    Integer_Decode(static_cast<int32_t>(std::lround(p.rsComp * 100)), text, 12);
    out = Trim(std::string(StrRef(text).view())) + "%";
  } else if (key == "RSERIES") {
    // gSeries is a conductance, so 1e-7 S gives "10.0MOhm". A conductance of zero gives "0.1"
    // instead of a division.
    out = (p.gSeries == 0.0 ? std::string("0.1") : Trim(Fixed(1e-6 / p.gSeries, 11, 1))) + "MOhm";
  } else if (key == "RSMODE") {
    out = p.rsMode == 1   ? "100\xB5s"
          : p.rsMode == 2 ? "10\xB5s"
          : p.rsMode == 3 ? "2\xB5s"
          : p.rsMode == 4 ? "5\xB5s"
                          : "Off";
  } else if (key == "STIMGAIN") {
    out = p.stimX2 ? "StimX2" : "StimX10";
  } else if (key == "STIMFILTER") {
    out = p.stimFilter ? "20\xB5s" : "2\xB5s";
  } else if (key == "VMONGAIN") {
    out = p.vmonX100 ? "VmonX100" : "VmonX10";
  } else if (key == "VHOLD") {
    out = Trim(Fixed(1000 * p.vHold, 10, 1)) + "mV";
  } else if (key == "VZERO") {
    out = Trim(Fixed(1000 * p.vZero, 10, 1)) + "mV";
  } else {
    // The caller turns an unknown key into error 1.
    return false;
  }
  return true;
}

}  // namespace

void InstallParamHooks_Amplifier(const ParamHooks_Amplifier& h) { hooks = h; }
const ParamHooks_Amplifier& ParamHooksGet_Amplifier() { return hooks; }

// Layout: bytes 0 to 7 hold the holding as a raw double in host byte order, bytes 8 to 14 and 16
// to 19 hold flags and codes, and byte 21 is tune. Bytes 15 and 20 are not read. A null buffer or
// fewer than 22 bytes gives a default event.
AmplifierEvent ReadAmplEvent_Amplifier(const uint8_t* p, int32_t length) {
  AmplifierEvent e;
  if (p == nullptr || length < 22) return e;
  std::memcpy(&e.holding, p, sizeof(double));
  e.autoCFast = p[8] != 0;
  e.autoCSlow = p[9] != 0;
  e.setHolding = p[10] != 0;
  e.setMode = p[11] != 0;
  e.target = p[12];
  e.mode = p[13];
  e.board = p[14];
  e.selectorAction = p[16];
  e.selectorNumber = p[17];
  e.autoFilter = p[18];
  e.withLeak = p[19] != 0;
  e.tune = p[21] != 0;
  return e;
}

// The highest valid index: 29 with the SECM positions 26 to 29, otherwise 25 (Time).
int32_t MaxParamsM1_Amplifier() { return Settings_Setup.SECM ? 29 : 25; }

void ParamMenuName_Amplifier(int32_t index, StrVar text) {
  Assign_Strings(text, StrRef(index >= 0 && index < kParams_Amplifier ? kNames[index].menu : "???"));
}

void AppendParamName_Amplifier(int32_t index, StrVar text) {
  if (index >= 0 && index < kParams_Amplifier) Concat_Strings(text, StrRef(kNames[index].shortName));
}

// Skips blanks from position, with a negative position taken as 0, and stores the skipped-to
// position even when nothing matches. Short names are compared in capitals, so the text must
// already be upper case. The longest match wins, so "USER_10" is not read as "USER_1" followed by
// "0". Of two matches of equal length the first in the table is kept.
bool IsParamName_Amplifier(StrRef text, int32_t& position, int32_t& index) {
  const std::string_view t = text.view();
  std::size_t pos = position < 0 ? 0 : static_cast<std::size_t>(position);
  while (pos < t.size() && t[pos] == ' ') ++pos;
  position = static_cast<int32_t>(pos);
  std::size_t best = 0;
  int32_t found = -1;
  for (int32_t i = 0; i < kParams_Amplifier; ++i) {
    const std::string_view name = kNames[i].shortName;
    // Skips names no longer than the best match so far, and names that would run past the end of
    // the text.
    if (name.size() <= best || pos + name.size() > t.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = t[pos + k] == std::toupper(static_cast<unsigned char>(name[k]));
    if (same) {
      best = name.size();
      found = i;
    }
  }
  if (found < 0) return false;
  position = static_cast<int32_t>(pos + best);
  index = found;
  return true;
}

bool GetParam_Amplifier(int32_t index, double& value) {
  const SettingsRecord& s = Settings_Setup;
  // value is zeroed first, so any FALSE return leaves 0.
  value = 0.0;
  switch (index) {
    case 0: value = Monitor(s.CurrentIn); return true;
    case 1: value = Monitor(s.VoltageIn); return true;
    case 2:
    case 6:
    case 7:
    // C-fast, clipping and the two auto states exist only through the Ymp5n hook, and are FALSE
    // without it.
    case 8: return hooks.ymp5nParam != nullptr && hooks.ymp5nParam(index, value);
    case 3: value = s.CSlow.value; return true;
    case 4: value = s.RSeries.value; return true;
    case 5: value = s.GLeak.value; return true;
    case 9: value = s.PipettePressure.value; return true;
    case 10: value = s.PipetteResistance.value; return true;
    case 11: value = s.Temperature.value; return true;
    case 12: value = s.CellPotential.value; return true;
    // Seconds since the installed timer start. Without that hook both ends are Now(), so the
    // result is about 0.
    case 23: value = Now() - (hooks.timerStart ? hooks.timerStart() : Now()); return true;
    case 24: value = s.SealResistance.value; return true;
    case 25: value = SecSinceMidnight_RealTime(Now()); return true;
    default: break;
  }
  if (IsUser(index)) {
    value = s.UserParam[index - 13].value;
    return true;
  }
  // The four SECM positions are asked of the hook as 0 to 3. A refusal zeroes the value.
  if (index >= 26 && index <= 29) {
    if (hooks.secmParam == nullptr || !hooks.secmParam(index - 26, value)) {
      value = 0.0;
      return false;
    }
    return true;
  }
  return false;
}

bool GetParamValue_Amplifier(int32_t index, double& value, StrVar text) {
  // The SECM positions are refused while SECM is off, before the hook is asked.
  if (index >= 26 && index <= 29 && !Settings_Setup.SECM) {
    value = 0.0;
    return false;
  }
  if (!GetParam_Amplifier(index, value)) return false;
  const SettingsRecord& s = Settings_Setup;
  if (IsUser(index)) {
    // Appends "name = value unit" to text without clearing it. User parameters take their name and
    // unit from the settings record.
    Concat_Strings(text, StrRef(s.UserParam[index - 13].name));
  } else {
    Concat_Strings(text, StrRef(kNames[index].menu));
  }
  Concat_Strings(text, StrRef(" = "));
  char number[64] = {};
  Engineering_Decode(value, number, s.NotebookDigits + 3);
  Concat_Strings(text, StrRef(number));
  Concat_Strings(text, StrRef(IsUser(index) ? s.UserParam[index - 13].unit : kNames[index].unit));
  return true;
}

void ExecuteAmplEvent_Amplifier(const AmplifierEvent& event) {
  currentEvent = &event;
  // Runs once for the Kelo40, when there are no probes, or when the target is not 2. Target 2 with
  // probes runs RunEvent for every probe through ForAllDo_ProbeSelector.
  const bool once = Kind_Amplifier() == AmplifierKind::Kelo40 || Settings_Setup.Probes <= 0 || event.target != 2;
  if (once) {
    RunEvent();
  } else {
    ForAllDo_ProbeSelector(RunEvent);
  }
  // Sent once after all probes, then the pointer is cleared so no later call sees a dead event.
  Flush_Amplifier();
  currentEvent = nullptr;
}

bool SetOCPMode_Amplifier() {
  if (!AllowCCMode_Amplifier()) {
    OK_Alert(StrRef("Set OCP: cannot set current clamp mode."));
    return false;
  }
  // The lowest gain: no current is injected while the potential is read.
  if (Kind_Amplifier() == AmplifierKind::Ymp5n && hooks.ccGain != nullptr && hooks.setCCGain != nullptr &&
      hooks.ccGain() != 0)
    hooks.setCCGain(0);
  // The Kelo40 switches through its driver path. The others set the mode and activate it.
  if (State_Amplifier.recordingMode != RecordingMode::CClamp) {
    if (Kind_Amplifier() == AmplifierKind::Kelo40) {
      KeloRecMode(true);
    } else {
      State_Amplifier.recordingMode = RecordingMode::CClamp;
      ActivateMode();
    }
  }
  // A zero holding is sent only when the holding is not already zero.
  if (State_Amplifier.lastVHold != 0.0) {
    State_Amplifier.lastVHold = 0.0;
    StepVHold();
  }
  return true;
}

void SetOCPValue_Amplifier(double value) {
  if (State_Amplifier.recordingMode == RecordingMode::CClamp) {
    if (Kind_Amplifier() == AmplifierKind::Kelo40) {
      KeloRecMode(false);
    } else {
      // Gently, so the cell at its own potential sees no step.
      uint8_t none = 0;
      // Without the hook a local byte takes the writes, so nothing outside is touched. With it the
      // flag is 1 only during ActivateMode and then restored.
      uint8_t& gentle = hooks.gentleCCSwitch != nullptr ? *hooks.gentleCCSwitch : none;
      const uint8_t before = gentle;
      gentle = 1;
      ActivateMode();
      gentle = before;
    }
  }
  // The measured value becomes the holding and is sent at once.
  State_Amplifier.lastVHold = value;
  StepVHold();
}

// Parses "<board> key,key…". At most nine digits are read, which keeps the int32 arithmetic in
// range. No digits gives error 1. A board outside 1 to 8, or one the hook cannot read, gives error
// 2. A non-Ymp5n amplifier gets an error text with error 0. Every reply starts with
// "GetYmpParams-", and "3 gain,vhold" yields "GetYmpParams-3 " followed by the two answers joined
// by a comma.
std::string GetYmpParams_Amplifier(const std::string& arguments, int32_t& error) {
  error = 0;
  std::string reply = "GetYmpParams-";
  std::size_t pos = 0;
  int32_t board = 0;
  std::size_t digits = 0;
  while (pos < arguments.size() && std::isdigit(static_cast<unsigned char>(arguments[pos])) && digits < 9) {
    board = board * 10 + (arguments[pos++] - '0');
    ++digits;
  }
  if (digits == 0) {
    error = 1;
    return reply;
  }
  if (board < 1 || board > 8) {
    error = 2;
    return reply;
  }
  reply += std::to_string(board) + " ";
  YmpBoardParams params;
  // The hook counts boards from 0.
  if (hooks.boardParams == nullptr || !hooks.boardParams(board - 1, params)) {
    error = 2;
    return reply;
  }
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) {
    reply += " error: limited to Ymp5/16";
    return reply;
  }
  // One blank after the board number is skipped.
  if (pos < arguments.size() && arguments[pos] == ' ') ++pos;
  bool first = true;
  while (pos < arguments.size()) {
    std::string key;
    // A quoted key may contain blanks or commas. A missing closing quote returns error 1 with the
    // answers gathered so far.
    if (arguments[pos] == '"') {
      const std::size_t close = arguments.find('"', pos + 1);
      if (close == std::string::npos) {
        error = 1;
        return reply;
      }
      key = arguments.substr(pos + 1, close - pos - 1);
      pos = close + 1;
    } else {
      while (pos < arguments.size() && arguments[pos] != ',' && arguments[pos] != ' ') key += arguments[pos++];
    }
    // An empty key (a separator right after another) ends the list.
    if (key.empty()) break;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string answer;
    if (!Answer(key, params, answer)) {
      error = 1;
      return reply;
    }
    if (!first) reply += ",";
    reply += answer;
    first = false;
    // Only one separator is skipped, so in "gain, vhold" the blank gives an empty key and only
    // GAIN is answered.
    if (pos < arguments.size()) ++pos;  // the separator after the key
  }
  return reply;
}
