/*
 * Turns command lines into the reply lines of the emulated amplifier. Parameters are reached by
 * name through two tables of member pointers, one for reals and one for on/off flags, with a few
 * string fields handled by hand. Value renders a parameter as text and Store parses wire text into
 * it. Reply, Command and Panel all go through these two, so a name added to a table becomes
 * readable, settable and reportable at once. Command first logs the line and plays any planned
 * front-panel turns that are due, then filters by power, the hang list, remote mode and the busy
 * count before it dispatches on the command word.
 */
#include "hardware/Ymp400Emu.h"

#include <cstdio>
#include <cstdlib>

namespace {

// "%.15g" picks the shorter of fixed and exponent form, so 5e6 goes out as "5000000" and 20e-6 as
// "2e-05".
std::string RealText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// strtod needs a NUL-terminated buffer, which a string_view does not provide, hence the copy. Only
// a parse that consumes no characters fails, and `value` then keeps its old content.
bool ReadReal(std::string_view text, double& value) {
  const std::string copy(text);
  char* end = nullptr;
  const double x = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return false;
  value = x;
  return true;
}

// Only the exact lowercase words count; on any other text the flag keeps its value.
bool ReadFlag(std::string_view text, bool& flag) {
  if (text == "on") {
    flag = true;
    return true;
  }
  if (text == "off") {
    flag = false;
    return true;
  }
  return false;
}

struct RealField {
  std::string_view name;
  double Ymp400Emu::*field;
};
// Looked up linearly by exact name, so the first match wins; mode, extstim, revision and serialno
// are handled by hand in Value and Store.
constexpr RealField kReals[] = {
    {"cfast", &Ymp400Emu::cFast},      {"cslowrange", &Ymp400Emu::cSlowRange}, {"cslowvalue", &Ymp400Emu::cSlow},
    {"filter", &Ymp400Emu::filter},    {"gain", &Ymp400Emu::gain},             {"ihold", &Ymp400Emu::iHold},
    {"imon", &Ymp400Emu::iMonitor},    {"lfvc", &Ymp400Emu::lfvc},             {"noise", &Ymp400Emu::noise},
    {"rscomp", &Ymp400Emu::rsComp},    {"rseries", &Ymp400Emu::rSeries},       {"rsrange", &Ymp400Emu::rsRange},
    {"tfast", &Ymp400Emu::tFast},      {"vhold", &Ymp400Emu::vHold},           {"vmon", &Ymp400Emu::vMonitor},
    {"vp", &Ymp400Emu::vp},
};

struct FlagField {
  std::string_view name;
  bool Ymp400Emu::*field;
};
constexpr FlagField kFlags[] = {{"clipping", &Ymp400Emu::clipping}, {"remote", &Ymp400Emu::remote}};

// For "mode", Store accepts only these words.
constexpr std::string_view kModes[] = {"vc", "cc", "lfvc100", "lfvc30", "lfvc10", "lfvc3", "lfvc1"};

// An empty result means an unknown name, and Reply_Ymp400Emu turns it into no reply. revision and
// serialno can be read here but Store has no case for them, so they cannot be set.
std::string Value(const Ymp400Emu& unit, std::string_view name) {
  for (const RealField& r : kReals) {
    if (name == r.name) return RealText(unit.*r.field);
  }
  for (const FlagField& f : kFlags) {
    if (name == f.name) return unit.*f.field ? "on" : "off";
  }
  if (name == "mode") return unit.mode;
  if (name == "extstim") return unit.extStim;
  if (name == "revision") return unit.revision;
  if (name == "serialno") return unit.serialNumber;
  return {};
}

// Stores a value as the wire carries it; FALSE for an unknown name or value.
bool Store(Ymp400Emu& unit, std::string_view name, std::string_view value) {
  for (const RealField& r : kReals) {
    if (name == r.name) return ReadReal(value, unit.*r.field);
  }
  for (const FlagField& f : kFlags) {
    if (name == f.name) return ReadFlag(value, unit.*f.field);
  }
  if (name == "mode") {
    for (std::string_view m : kModes) {
      if (value == m) {
        unit.mode = std::string(m);
        return true;
      }
    }
    return false;
  }
  if (name == "extstim") {
    double scale = 0.0;
    // Accepts "off" or any text strtod reads a number from, but stores the text as sent rather
    // than the parsed number, so "1e-5" is echoed back as "1e-5".
    if (value != "off" && !ReadReal(value, scale)) return false;
    unit.extStim = std::string(value);
    return true;
  }
  return false;
}

// vHold, iHold, lfvc, the monitors, noise, vp, remote and the identity strings keep their values;
// hard_reset also clears remote in Command_Ymp400Emu.
void SoftReset(Ymp400Emu& unit) {
  unit.gain = 1.0;
  unit.mode = "vc";
  unit.filter = 3000.0;
  unit.extStim = "20e-6";
  unit.cFast = unit.tFast = 0.0;
  unit.autoCFast = false;
  unit.cSlowRange = unit.cSlow = 0.0;
  unit.rSeries = 5e6;
  unit.rsComp = unit.rsRange = 0.0;
  unit.autoCSlow = false;
  unit.autoOffset = false;
  unit.clipping = false;
}

}  // namespace

std::string Reply_Ymp400Emu(const Ymp400Emu& unit, std::string_view name) {
  const std::string value = Value(unit, name);
  if (value.empty()) return {};
  return "get_" + std::string(name) + " " + value;
}

std::vector<std::string> Command_Ymp400Emu(Ymp400Emu& unit, std::string_view line) {
  // Every line is logged, even when powered off or unanswered, so turn counts include it. Due
  // turns are played before this line is answered, front first and in the order they were planned.
  unit.received.emplace_back(line);
  while (!unit.turns.empty() && unit.received.size() >= unit.turns.front().atLine) {
    Panel_Ymp400Emu(unit, unit.turns.front().name, unit.turns.front().value);
    unit.turns.pop_front();
  }
  if (!unit.powered) return {};
  // The command word ends at the first space; a line without a space is all word with an empty
  // value.
  const size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  for (const std::string& w : unit.unanswered)
    if (word == w) return {};
  // Each get_change pops one name; a name changed twice is queued twice and reports the current
  // value both times.
  if (word == "get_change") {
    if (unit.changed.empty()) return {};
    const std::string name = unit.changed.front();
    unit.changed.pop_front();
    return {Reply_Ymp400Emu(unit, name)};
  }
  if (word.substr(0, 4) == "get_") {
    const std::string reply = Reply_Ymp400Emu(unit, word.substr(4));
    if (reply.empty()) return {};
    return {reply};
  }
  if (word == "soft_reset" || word == "hard_reset") {
    SoftReset(unit);
    if (word == "hard_reset") unit.remote = false;
    return {std::string(word)};
  }
  // get_ lines never reach the remote and busy checks. set_remote skips them so remote mode can be
  // switched on from the wire. Each refused setting, auto_ ones included, uses up one
  // busySettings.
  const bool setting = word.substr(0, 4) == "set_" || word.substr(0, 5) == "auto_";
  if (!setting) return {};
  if (word != "set_remote") {
    if (!unit.remote) return {};
    if (unit.busySettings > 0) {
      --unit.busySettings;
      return {"unit_busy " + std::string(line)};
    }
  }
  // An auto_ word with any value but "on" falls through to the set_ test below and gets no reply.
  // None of these branches touches the autoCFast, autoCSlow or autoOffset flags.
  if (word == "auto_cfast" && value == "on") {
    unit.cFast = unit.cellCFast;
    unit.tFast = unit.cellTFast;
    return {"auto_cfast off"};
  }
  if (word == "auto_cslow" && value == "on") {
    // Picks the smallest of the 30, 100 and 1000 pF ranges lying above the cell's capacitance; the
    // default 22 pF gives 30 pF.
    unit.cSlowRange = unit.cellCSlow < 30e-12 ? 30e-12 : unit.cellCSlow < 100e-12 ? 100e-12 : 1000e-12;
    unit.cSlow = unit.cellCSlow;
    unit.rSeries = unit.cellRSeries;
    return {"auto_cslow off"};
  }
  if (word == "auto_offset" && value == "on") {
    unit.vp = unit.cellOffset;
    return {"auto_offset " + RealText(unit.vp)};
  }
  const std::string_view name = word.substr(4);
  if (word.substr(0, 4) != "set_" || !Store(unit, name, value)) return {};
  // Echoes the value as stored and re-rendered, not as sent: "set_gain 2.50" answers "set_gain
  // 2.5".
  return {"set_" + std::string(name) + " " + Value(unit, name)};
}

// Panel changes ignore power and remote mode, and they use the same parser as the wire.
bool Panel_Ymp400Emu(Ymp400Emu& unit, std::string_view name, std::string_view value) {
  if (!Store(unit, name, value)) return false;
  unit.changed.emplace_back(name);
  return true;
}

// atLine is an absolute count: with 3 lines already received and afterLines 2, the turn is played
// when the 5th line arrives, before that line's reply.
void Turn_Ymp400Emu(Ymp400Emu& unit, std::string_view name, std::string_view value, std::size_t afterLines) {
  unit.turns.push_back({unit.received.size() + afterLines, std::string(name), std::string(value)});
}
