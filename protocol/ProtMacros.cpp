/*
 * Executes and checks SetDAC and Value events, and supplies the helpers they use: reading a dialog
 * or menu item's value, playing macro command text, asking for input and reading remote-control
 * values. Hardware and user interaction go through a hook table whose empty entries fall back to
 * defaults, installed on first use. A Value event computes a new value from the target's present
 * one and stores it. It may then copy that value into a dialog item by building and playing a
 * macro command. A SetDAC event starts from the channel's last recorded output, and the latest
 * readable result is kept in a shared information string.
 */
#include "protocol/ProtMacros.h"

#include "amplifier/AmplParams.h"
#include "analysis/OnlineRun.h"
#include "base/Decode.h"
#include "base/Encode.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "interface/Digitizer.h"
#include "dialog/ModDialog.h"
#include "display/ParserProcs.h"
#include "numerics/Parser.h"
#include "protocol/ProtRunState.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"
#include "tree/TreeHooks.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Filled by InstallHooks_ProtMacros; a null readInput marks it as not yet installed.
Hooks_ProtMacros hooks{};
// Set while a Command event plays its text: the main loop then neither steps
// the interpreter nor runs the periodic tasks.
bool commandExecuting = false;
// The latest result description, such as "gain = 2.5", read back through Information_ProtMacros.
std::string information;

// Default input: the present value of an analog channel; digital inputs and channels out of range
// fail.
bool DigitizerInput(bool digital, int32_t channel, double& value) {
  if (digital || channel < 0 || channel >= kAdChannels_Digitizer) return false;
  value = IO_Digitizer.ad[channel].present;
  return true;
}
// The other defaults: no DA output, no redraw, an answer that is the given value, a choice that is
// its default, and no remote-control line.
bool NoSetDac(int32_t, double, bool) { return false; }
void NoRedraw() {}
double SameReal(StrRef, double value) { return value; }
int32_t DefaultChoice(StrRef, StrRef, StrRef, StrRef, int32_t def) { return def; }
bool NoBatchInput(std::string&, double&) { return false; }

// Installs the defaults on first use, so every hook can be called.
const Hooks_ProtMacros& H() {
  if (hooks.readInput == nullptr) InstallHooks_ProtMacros({});
  return hooks;
}

// The text up to its first NUL, at most size characters.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Formats into a 40-character buffer and drops leading spaces; a text made only of spaces is
// returned as it is.
std::string Engineering(double x, int32_t digits) {
  char text[40] = {};
  Engineering_Decode(x, text, digits);
  std::string s(StrRef(text).view());
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? s : s.substr(a);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Item kinds whose value can be read; a copy target must also not be Text.
bool Readable(ItemKind kind) {
  switch (kind) {
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::MultiCheck:
    case ItemKind::Text:
    case ItemKind::FramedText:
    case ItemKind::FramedNumber:
    case ItemKind::FramedBool:
    case ItemKind::Drag:
    case ItemKind::EditText:
    case ItemKind::List:
    case ItemKind::FramedList:
    case ItemKind::Pane: return true;
    default: return false;
  }
}

// t op v for the five operations = + - * /.
double Operate(double t, double v, int32_t op) {
  switch (op) {
    case 0: return v;
    case 1: return t + v;
    case 2: return t - v;
    case 3: return t * v;
    // Any op above 3 divides.
    default: return t / v;
  }
}

// Works on rounded integers and needs both values in int32 range and a divisor above 0.999, which
// rounds to at least 1; anything else gives 0. 7.4 mod 3 gives 1, and -7 mod 3 gives -1, since the
// sign follows t.
double Modulo(double t, double divisor) {
  if (t >= -2147483647.0 && t <= 2147483647.0 && divisor <= 2147483647.0 && divisor > 0.999)
    return double(std::llround(t) % std::llround(divisor));
  return 0.0;
}

// The operand of an item; FALSE after its message was written.
bool ItemOperand(const std::string& reference, double t, int32_t op, double& result) {
  double v = 0.0;
  bool isNumber = true;
  std::string text, message;
  // Time texts count too, so an item showing 00:01:30 gives 90.
  if (!GetItemValue_ProtMacros(StrRef(reference), false, true, v, isNumber, text, message)) {
    AlertLine_ProtRun(message);
    return false;
  }
  result = Operate(t, v, op);
  information = reference + " = " + Engineering(result, 12);
  if (WriteEvents_ProtRun()) Trace_ProtRun("       GET Value: " + information);
  return true;
}

// On failure, result is left untouched and, when asked for, message holds the parser's error.
bool Equation(const std::string& text, double& result, std::string* message = nullptr) {
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  char error[128] = {};
  int32_t position = 0;
  double value = 0.0;
  // The parser reads up to the NUL, which the text's own view lacks.
  char equation[256] = {};
  Assign_Strings(equation, StrRef(text));
  if (!StringToReal_Parser(StrRef(equation), value, error, position, ParserExtension_ParserProcs, &args)) {
    if (message != nullptr) *message = StrRef(error).view();
    return false;
  }
  result = value;
  // information gets the value only, without the equation text.
  information = Engineering(value, 9);
  return true;
}

// The first number of the last remote-control line; without remote control
// the value is left as it is and the run is told.
void BatchValue(const char* kind, double& value) {
  std::string line;
  double received = 0.0;
  if (BatchInput_ProtMacros(line, received)) {
    value = received;
    return;
  }
  AlertLine_ProtRun(" ## " + std::string(kind) + " from remote control: not available ## ");
}

// The shared operand table of Value (offset 7) and SetDAC (offset 5):
// item, amplifier parameter, value register, analysis result.
bool CommonOperand(int32_t mode, int32_t itemFirst, const std::string& text, int32_t source, double& t, bool& failed) {
  // Returns FALSE only when mode lies in none of the four blocks, and t is then untouched; failed
  // reports an item that could not be read. Value mode 18 (itemFirst 7) lies in 17..21, the
  // register block, with operation 1, so t becomes t plus the register.
  failed = false;
  if (mode >= itemFirst && mode < itemFirst + 5) {
    // An item with no reference (UNDEFINED) leaves t as it is.
    if (text.empty()) return true;
    double r = t;
    if (!ItemOperand(text, t, mode - itemFirst, r)) {
      failed = true;
      return true;
    }
    t = r;
    return true;
  }
  if (mode >= itemFirst + 5 && mode < itemFirst + 10) {
    double v = 0.0;
    // A parameter that cannot be read leaves t unchanged.
    if (GetParam_Amplifier(source, v)) t = Operate(t, v, mode - itemFirst - 5);
    return true;
  }
  if (mode >= itemFirst + 10 && mode < itemFirst + 15) {
    // Register sources above 31 are ignored.
    if (source <= 31) t = Operate(t, Settings_Setup.Value[source], mode - itemFirst - 10);
    return true;
  }
  if (mode >= itemFirst + 15 && mode < itemFirst + 20) {
    // Analysis sources are stored 0-based and requested 1-based.
    t = Operate(t, GetLastResult_OnlineRun(source + 1), mode - itemFirst - 15);
    return true;
  }
  return false;
}

// Builds the macro command "name value" that puts r into the copy target; it returns FALSE with a
// message when the target or operation does not fit. For add and multiply, the item's present
// value is the start: an Int16 item holding 3, with add and r = 2.6, gives 5.6, written as "name
// 6".
bool PrepareCopyValue_11(const ValuePayload& p, double r, std::string& command, std::string& message) {
  const std::string target = Field(p.ValCopyTarget, sizeof p.ValCopyTarget);
  DialogPtr dialog = nullptr;
  ItemValueRecord record;
  if (!GetDialogItem_MacrosTools(StrRef(target), 0, dialog, record)) {
    message = " ## Error: target item not found ## ";
    return false;
  }
  // A menu entry (ItemIndex -2) can only be copied to; any r above 0.001 in size checks it.
  if (record.ItemIndex == -2) {
    if (p.ValCopyMode != 1) {
      message = " ## Error: illegal operation ## ";
      return false;
    }
    command = target + (std::fabs(r) > 0.001 ? " checked" : " unchecked");
    information = command;
    return true;
  }
  DialogItem& item = *dialog->Items[record.ItemIndex];
  if (!Readable(item.Kind) || item.Kind == ItemKind::Text) {
    message = " ## Error: illegal Item Kind ## ";
    return false;
  }
  double x = 0.0;
  bool integer = false;
  switch (item.ValueType) {
    case ItemValueType::Double: x = item.ValueRef ? *static_cast<double*>(item.ValueRef) : 0.0; break;
    case ItemValueType::Single: x = item.ValueRef ? *static_cast<float*>(item.ValueRef) : 0.0; break;
    case ItemValueType::Int32: x = item.ValueRef ? *static_cast<int32_t*>(item.ValueRef) : 0; integer = true; break;
    case ItemValueType::Int16: x = item.ValueRef ? *static_cast<int16_t*>(item.ValueRef) : 0; integer = true; break;
    case ItemValueType::Byte: x = item.ValueRef ? *static_cast<uint8_t*>(item.ValueRef) : 0; integer = true; break;
    case ItemValueType::String:
      if (p.ValCopyMode != 1) {
        message = " ## Error: only \"copy to\" this item allowed (string type) ## ";
        return false;
      }
      break;
    // Set16, Boolean and other value types cannot be copy targets.
    default: message = " ## Error: illegal Pointer Kind ## "; return false;
  }
  switch (p.ValCopyMode) {
    case 1: x = r; break;
    case 2: x += r; break;
    case 3: x *= r; break;
    default: message = " ## Error: illegal operation ## "; return false;
  }
  // Integer items take the rounded value; all others, strings included, take the engineering text.
  command = target + " " + (integer ? std::to_string(std::llround(x)) : Engineering(x, 12));
  information = command;
  return true;
}

}  // namespace

// Every null field falls back to its default, so passing {} resets all hooks.
void InstallHooks_ProtMacros(const Hooks_ProtMacros& h) {
  hooks.readInput = h.readInput ? h.readInput : DigitizerInput;
  hooks.setDac = h.setDac ? h.setDac : NoSetDac;
  hooks.valuesChanged = h.valuesChanged ? h.valuesChanged : NoRedraw;
  hooks.askReal = h.askReal ? h.askReal : SameReal;
  hooks.choice = h.choice ? h.choice : DefaultChoice;
  hooks.batchInput = h.batchInput ? h.batchInput : NoBatchInput;
}

bool BatchInput_ProtMacros(std::string& line, double& value) {
  // On failure, both outputs are reset to empty and 0.
  if (H().batchInput(line, value)) return true;
  line.clear();
  value = 0.0;
  return false;
}

bool ReadInput_ProtMacros(bool digital, int32_t channel, double& value) {
  return H().readInput(digital, channel, value);
}

int32_t Choice_ProtMacros(const std::string& message, const std::string& b1, const std::string& b2, int32_t def,
                          const std::string& b3) {
  return H().choice(StrRef(message), StrRef(b1), StrRef(b2), StrRef(b3), def);
}

const std::string& Information_ProtMacros() { return information; }

// Out-of-range channels and non-finite results give 0; unscaled, the recorded output is multiplied
// by the channel's scale.
double LastDac_ProtMacros(int32_t channel, bool scaled) {
  if (channel < 0 || channel >= kDaChannels_Digitizer) return 0.0;
  const DigitizerChannel& c = IO_Digitizer.da[channel];
  const double value = scaled ? c.present : c.present * c.scale;
  return std::isfinite(value) ? value : 0.0;
}

bool MacroRunning_ProtMacros() { return commandExecuting; }

// A partner refusal stops the call before anything is played.
bool ExecuteMacroText_ProtMacros(StrRef text) {
  if (PartnerRefuses_ProtRun(text.view())) {
    AlertLine_ProtRun(" ## Command refused: the remote partner's protocol may not play \"" + std::string(text.view()) +
                      "\" ## ");
    return false;
  }
  // Held for the whole call, so MacroRunning_ProtMacros reports true while the text plays.
  commandExecuting = true;
  char line[257] = {};
  // At most 256 characters are played; the 257th byte keeps the NUL.
  Assign_Strings(line, StrRef(text.view().substr(0, 256)));
  const bool accepted = ExecuteString_MacrosTools(line);
  if (!accepted) AlertLine_ProtRun(" ## Error in Command text: " + std::string(text.view()) + " ## ");
  commandExecuting = false;
  return accepted;
}

bool CheckMacroText_ProtMacros(StrRef text) {
  // While a playback runs, the text is accepted without looking up the item.
  if (PlaybackActive_MacrosTools) return true;
  DialogPtr dialog = nullptr;
  ItemValueRecord record;
  return GetDialogItem_MacrosTools(text, 0, dialog, record);
}

bool GetItemValue_ProtMacros(StrRef reference, bool textOnly, bool timeAllowed, double& value, bool& isNumber,
                             std::string& text, std::string& message) {
  isNumber = true;
  text.clear();
  // NaN stays the value for any item type the switch below does not read.
  value = std::numeric_limits<double>::quiet_NaN();
  DialogPtr dialog = nullptr;
  ItemValueRecord record;
  if (!GetDialogItem_MacrosTools(reference, 0, dialog, record)) {
    message = " ## Error: source item not found ## ";
    return false;
  }
  // Menu entries give their text when textOnly is set; otherwise they give 1 when enabled and
  // checked, else 0.
  if (record.ItemIndex == -2) {
    if (textOnly) {
      char entry[256] = {};
      GetItemText_ModMenus(record.MenuNumber, record.Integer, entry);
      text = entry;
      isNumber = false;
    } else {
      value = GetItemEnabled_ModMenus(record.MenuNumber, record.Integer) &&
                      GetItemChecked_ModMenus(record.MenuNumber, record.Integer)
                  ? 1.0
                  : 0.0;
    }
    return true;
  }
  DialogItem& item = *dialog->Items[record.ItemIndex];
  if (!Readable(item.Kind)) {
    message = " ## Error: illegal Item Kind ## ";
    return false;
  }
  text = Field(item.Text, sizeof item.Text);
  // String-typed items other than Switch and Pane give the string they point to instead of their
  // label.
  if (item.ValueType == ItemValueType::String && item.ValueRef != nullptr && item.Kind != ItemKind::Switch &&
      item.Kind != ItemKind::Pane)
    text = static_cast<const char*>(item.ValueRef);
  if (textOnly) return true;
  const void* v = item.ValueRef;
  switch (item.ValueType) {
    case ItemValueType::Double: value = v ? *static_cast<const double*>(v) : 0.0; break;
    case ItemValueType::Single: value = v ? *static_cast<const float*>(v) : 0.0; break;
    case ItemValueType::Int32: value = v ? *static_cast<const int32_t*>(v) : 0; break;
    case ItemValueType::Int16: value = v ? *static_cast<const int16_t*>(v) : 0; break;
    case ItemValueType::Set16: value = v ? *static_cast<const uint16_t*>(v) : 0; break;
    case ItemValueType::Boolean: value = v && *static_cast<const bool*>(v) ? 1.0 : 0.0; break;
    case ItemValueType::Byte: value = v ? *static_cast<const uint8_t*>(v) : 0; break;
    case ItemValueType::String: {
      isNumber = false;
      // A string counts as a number only when time texts are allowed and it reads either as a time
      // or as engineering text (Engineering_Encode gives -1).
      if (!timeAllowed) break;
      double x = 0.0;
      if (TimeToValue_ProtMacros(StrRef(text), 0, x) || Engineering_Encode(StrRef(text), x) == -1) {
        value = x;
        isNumber = true;
      }
      break;
    }
  }
  return true;
}

// Reads "hh:mm:ss" at position p (a negative p is taken as 0), with an optional fraction of up to
// three digits, in seconds: "01:02:03.5" gives 3600 + 120 + 3 + 0.5 = 3723.5. Places beyond the
// text read as NUL, so a short text fails the colon test.
bool TimeToValue_ProtMacros(StrRef text, int32_t p, double& value) {
  const std::string_view s = text.view();
  auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
  const size_t q = size_t(std::max(p, 0));
  if (at(q + 2) != ':' || at(q + 5) != ':' || at(q) == ' ') return false;
  // Every digit place must hold a digit: "1a:02:03" is no time.
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (!IsDigit(at(q + i))) return false;
  auto d = [&](size_t i) { return at(q + i) - '0'; };
  double x = 36000.0 * d(0) + 3600.0 * d(1) + 600.0 * d(3) + 60.0 * d(4) + 10.0 * d(6) + d(7);
  // A point followed by nothing is ignored, and a fourth fraction digit is not read.
  if (at(q + 8) == '.' && at(q + 9) != '\0') {
    double scale = 0.1;
    for (size_t i = 9; i <= 11 && at(q + i) != '\0'; ++i, scale /= 10.0) {
      if (!IsDigit(at(q + i))) return false;
      x += scale * d(i);
    }
  }
  value = x;
  return true;
}

double Input_ProtMacros(const std::string& text, const std::string& title, double t) {
  std::string upper = text;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // With no text, or the placeholder, it asks with the title, such as "Enter User Parameter 3:",
  // starting from t.
  if (text.empty() || upper == "-- TITLE --") return H().askReal(StrRef("Enter " + title + ":"), t);
  // The form "d|message|button1|button2|button3", with d from 0 to 3 as the default, asks for a
  // choice and returns its number. "1|Go on?|Yes|No" gives the message "Go on?", buttons Yes and
  // No, an empty third button and default 1.
  if (text.size() >= 2 && text[0] >= '0' && text[0] <= '3' && text[1] == '|') {
    std::string pieces[4];
    size_t from = 2;
    for (std::string& piece : pieces) {
      if (from > text.size()) break;
      const size_t bar = text.find('|', from);
      piece = text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      // After the last bar, from passes the end, so the remaining pieces stay empty.
      from = bar == std::string::npos ? text.size() + 1 : bar + 1;
    }
    return H().choice(StrRef(pieces[0]), StrRef(pieces[1]), StrRef(pieces[2]), StrRef(pieces[3]), text[0] - '0');
  }
  return H().askReal(StrRef(text), t);
}

bool ExecuteValueEvent_ProtMacros(ValuePayload& p) {
  double* target = nullptr;
  std::string title;
  // Targets 0..9 are user parameters and 11..42 value registers; the title is used only by input
  // mode.
  if (p.ValTarget <= 9) {
    target = &Settings_Setup.UserParam[p.ValTarget].value;
    title = "User Parameter " + std::to_string(p.ValTarget + 1);
  } else if (p.ValTarget >= 11 && p.ValTarget <= 42) {
    target = &Settings_Setup.Value[p.ValTarget - 11];
    title = Field(Settings_Setup.ValueName[p.ValTarget - 11], 32);
  } else {
    AlertLine_ProtRun("Failed - SET Value: illegal target index.");
    return false;
  }
  // The present value is the start for every operation, and it stays the result when a source
  // cannot be read.
  double t = *target;
  const std::string text = Field(p.ValText, sizeof p.ValText);
  bool failed = false;
  if (p.ValMode <= 4) {
    t = Operate(t, p.ValValue, p.ValMode);
  } else if (p.ValMode == 5) {
    t = Modulo(t, p.ValValue);
  } else if (p.ValMode == 27) {
    Equation(text, t);
  } else if (p.ValMode == 28) {
    t = Input_ProtMacros(text, title, t);
  } else if (p.ValMode == 29) {
    BatchValue("Value", t);
  } else {
    CommonOperand(p.ValMode, 7, text, p.ValSource, t, failed);
  }
  *target = t;
  if (p.ValTarget <= 9) Settings_Setup.UserParam[p.ValTarget].lastShown = t;
  // The redraw hook runs even when the item operand failed; only after the store does the event
  // then fail.
  H().valuesChanged();
  if (failed) return false;
  const std::string copyTarget = Field(p.ValCopyTarget, sizeof p.ValCopyTarget);
  // Copying needs both a copy mode and a target, so UNDEFINED targets skip it.
  if (p.ValCopyMode != 0 && !copyTarget.empty()) {
    std::string command, message;
    if (!PrepareCopyValue_11(p, t, command, message)) {
      AlertLine_ProtRun(message);
      return false;
    }
    // The copy is played as macro text, so it passes the same partner check as a Command event.
    const bool played = ExecuteMacroText_ProtMacros(StrRef(command));
    message = (played ? "       SET Value: " : "Failed - SET Value: ") + command;
    if (WriteEvents_ProtRun()) Trace_ProtRun(message);
    return played;
  }
  return true;
}

// Checks a Value event before it runs. Out-of-range sources are reset (parameters and registers to
// 0, analysis to 15), an equation must parse, and a referenced item must be readable; no target is
// changed.
bool CheckGetValue_ProtMacros(ValuePayload& p, std::string& message) {
  message.clear();
  const int32_t mode = p.ValMode;
  if (mode >= 12 && mode <= 16) {
    if (p.ValSource > MaxParamsM1_Amplifier()) p.ValSource = 0;
    return true;
  }
  if (mode >= 17 && mode <= 21) {
    if (p.ValSource >= 32) p.ValSource = 0;
    return true;
  }
  if (mode >= 22 && mode <= 26) {
    if (p.ValSource > 15) p.ValSource = 15;
    return true;
  }
  const std::string text = Field(p.ValText, sizeof p.ValText);
  if (mode == 27) {
    double value = 0.0;
    return Equation(text, value, &message);
  }
  if (mode >= 7 && mode <= 11 && !text.empty()) {
    double v = 0.0;
    bool isNumber = true;
    std::string read;
    if (!GetItemValue_ProtMacros(StrRef(text), false, true, v, isNumber, read, message)) return false;
    // information shows the operation applied to 0, so = gives v and INC gives 0 + v.
    information = text + " = " + Engineering(Operate(0.0, v, mode - 7), 12);
  }
  return true;
}

// Tries the copy command with value 0, so that a bad target is found before the run.
bool CheckCopyValue_ProtMacros(const ValuePayload& p, std::string& message) {
  message.clear();
  if (p.ValCopyMode == 0 || p.ValCopyTarget[0] == '\0') return true;
  std::string command;
  return PrepareCopyValue_11(p, 0.0, command, message);
}

bool ExecuteSetDacEvent_ProtMacros(SetDacPayload& p) {
  // The working value starts from what the channel puts out now, as the I/O
  // controls recorded it: an increment steps from the present output.
  double d = LastDac_ProtMacros(p.DacChannel, p.DacScaled != 0);
  const std::string text = Field(p.DacText, sizeof p.DacText);
  bool failed = false;
  // SetDAC modes: 0 =, 1 INC, 2 MUL and 3 MOD take a number; 4 is keep, 25 equation, 26 input and
  // 27 batch; the rest are the shared source blocks from 5.
  switch (p.DacMode) {
    case 0: d = p.DacValue; break;
    case 1: d += p.DacValue; break;
    case 2: d *= p.DacValue; break;
    case 3: d = Modulo(d, p.DacValue); break;
    // Keep still reaches setDac below, with the present output.
    case 4: break;
    case 25: Equation(text, d); break;
    case 26: {
      const int32_t r = p.DacChannel;
      // Channels up to 31 take as their title the name of the value register with the same index.
      d = Input_ProtMacros(text, r <= 31 ? Field(Settings_Setup.ValueName[r], 32) : "DA output", d);
      break;
    }
    case 27: BatchValue("SetDAC", d); break;
    default: CommonOperand(p.DacMode, 5, text, p.DacSource, d, failed); break;
  }
  if (failed) return false;
  // A division by zero, or an item type that gives no number (NaN), lands here, and nothing is put
  // out.
  if (!std::isfinite(d)) {
    AlertLine_ProtRun(" ## SetDAC: no valid voltage for DA-" + std::to_string(p.DacChannel) + " ## ");
    return false;
  }
  H().setDac(p.DacChannel, d, p.DacScaled != 0);
  return true;
}

// Replaces the first "[ICON reference]" (keyword in any case) by the text of that item and assigns
// the result to target: "Gain [ICONamp] set" becomes "Gain " + text + " set". The reference is
// everything between "[ICON" and "]", spaces included; with no closing bracket it runs to the end.
void InterpretAndAssignComment_ProtMacros(StrRef comment, StrVar target) {
  const std::string c(comment.view());
  // An empty comment leaves target untouched.
  if (c.empty()) return;
  std::string upper = c;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const size_t b = upper.find("[ICON");
  if (b == std::string::npos) {
    Assign_Strings(target, comment);
    return;
  }
  const size_t close = c.find(']', b + 5);
  const std::string reference = c.substr(b + 5, close == std::string::npos ? std::string::npos : close - b - 5);
  double value = 0.0;
  bool isNumber = false;
  std::string text, message;
  // A reference that cannot be read is reported, and the comment is assigned unchanged.
  if (!GetItemValue_ProtMacros(StrRef(reference), true, false, value, isNumber, text, message)) {
    AlertLine_ProtRun(message);
    Assign_Strings(target, comment);
    return;
  }
  const std::string after = close == std::string::npos ? std::string() : c.substr(close + 1);
  Assign_Strings(target, StrRef(c.substr(0, b) + text + after));
}
