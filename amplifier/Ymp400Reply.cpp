/*
 * Keeps the unit's reported state and the link's status, and turns each reply line of the form
 * "command parameter;" into fields of that state. Outgoing lines go to a queue hook or the USB
 * output queue. When the queue runs empty, NextCommandWhenEmpty_Ymp400Reply picks the wait query
 * or the next step of the inquiry cycle, which AdvanceInquiry_Ymp400Reply moves on. Handled get,
 * set and auto replies clear the busy flag. "unit_busy" sets it and queues the rejected line
 * again. Resets restore fixed values and call the reset hooks.
 */
#include "amplifier/Ymp400Reply.h"

#include "base/EncodeNext.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/Ymp400_USB.h"

#include <cstring>
#include <string>
#include <string_view>

Ymp400State ActiveState_Ymp400;
Ymp400CommStatus Comm_Ymp400;

namespace {

// Every hook is optional. Without `queue`, lines go to the USB output queue. Without
// `remoteModel`, the model counts as remote.
Hooks_Ymp400Reply replyHooks;

using ReplySetter = double Ymp400State::*;

// The reply names whose value is a plain real, in the order they are tested.
struct ReplyRealName {
  std::string_view name;
  ReplySetter field;
};
// Names are compared whole, so "cslowrange" and "cslowvalue" never match each other. Values are
// stored as reported; the ranges are kept as reals.
constexpr ReplyRealName ReplykRealNames[] = {
    {"cfast", &Ymp400State::cFast},       {"cslowrange", &Ymp400State::cSlowRange},
    {"cslowvalue", &Ymp400State::cSlow},  {"filter", &Ymp400State::filter},
    {"gain", &Ymp400State::gain},         {"ihold", &Ymp400State::iHold},
    {"imon", &Ymp400State::iMonitor},     {"lfvc", &Ymp400State::lfvcHold},
    {"noise", &Ymp400State::noise},       {"rseries", &Ymp400State::rSeries},
    {"rsrange", &Ymp400State::rsRange},   {"tfast", &Ymp400State::cFastTau},
    {"vhold", &Ymp400State::vHold},       {"vmon", &Ymp400State::vMonitor},
    {"vp", &Ymp400State::vp},
};

struct ReplyModeName {
  std::string_view name;
  Ymp400Mode mode;
};
constexpr ReplyModeName ReplykModes[] = {{"vc", Ymp400Mode::VC},         {"cc", Ymp400Mode::CC},
                               {"lfvc1", Ymp400Mode::Lfvc1},   {"lfvc3", Ymp400Mode::Lfvc3},
                               {"lfvc10", Ymp400Mode::Lfvc10}, {"lfvc30", Ymp400Mode::Lfvc30},
                               {"lfvc100", Ymp400Mode::Lfvc100}};

// Step i of the inquiry cycle with i % 3 == 2 takes entry i / 3, so the 15 entries are spread over
// the cycle.
constexpr std::string_view ReplykParameterQueries[] = {
    "get_cfast", "get_cslowrange", "get_cslowvalue", "get_extstim", "get_filter", "get_gain", "get_lfvc", "get_mode",
    "get_rscomp", "get_rseries", "get_rsrange", "get_tfast", "get_ihold", "get_vhold", "get_vp"};

std::string_view ReplyView(StrRef text) { return text.view(); }

void ReplyPut(StrVar dst, std::string_view text) {
  if (dst.high < 0) return;
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(dst.high));
  if (n > 0) std::memcpy(dst.chars, text.data(), n);
  dst.chars[n] = 0;
}

// A real at the start of the text; otherwise a parameter error.
bool ReplyIsReal(std::string_view text, double& value) {
  const std::string copy(text);
  int32_t pos = 0;
  double x = 0.0;
  // The target is written only on success, so a bad number leaves the field as it was.
  if (!Real_EncodeNext(StrRef(std::string_view(copy)), pos, x)) {
    Comm_Ymp400.error = Ymp400Error::Parameter;
    return false;
  }
  value = x;
  return true;
}

bool ReplyOnOff(std::string_view text, bool& flag) {
  if (text == "off") {
    flag = false;
    return true;
  }
  if (text == "on") {
    flag = true;
    return true;
  }
  return false;
}

// An on/off reply whose bad value is a parameter error.
bool ReplyOnOffOrError(std::string_view text, bool& flag) {
  if (ReplyOnOff(text, flag)) return true;
  Comm_Ymp400.error = Ymp400Error::Parameter;
  return false;
}

// Leading blanks dropped, at most 15 characters kept.
void ReplyStoreText(char (&field)[16], std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  ReplyPut(field, text);
}

bool ReplyHandleGetAndSet(std::string_view command, std::string_view parameter) {
  // Both "get_" and "set_" replies pass here and are handled alike. For example, "get_gain 2.0"
  // gives the name "gain".
  if (command.size() < 4 || command.substr(1, 3) != "et_") return false;
  const std::string_view name = command.substr(4);
  Ymp400State& s = ActiveState_Ymp400;
  Ymp400CommStatus& c = Comm_Ymp400;
  for (const ReplyRealName& r : ReplykRealNames) {
    if (name == r.name) return ReplyIsReal(parameter, s.*r.field);
  }
  if (name == "clipping") return ReplyOnOffOrError(parameter, s.clipping);
  if (name == "extstim") {
    double scale = 0.0;
    if (parameter == "off") {
      s.extStim = Ymp400ExtStim::Off;
    } else if (ReplyIsReal(parameter, scale)) {
      // A scale below 1e-5 is taken as 2e-6, anything else as 20e-6. A bad parameter leaves the
      // scale and its received flag unchanged.
      s.extStim = scale < 1e-5 ? Ymp400ExtStim::Scale2u : Ymp400ExtStim::Scale20u;
    } else {
      return false;
    }
    c.extStimReceived = true;
    return true;
  }
  if (name == "mode") {
    for (const ReplyModeName& m : ReplykModes) {
      if (parameter == m.name) {
        s.mode = m.mode;
        c.modeReceived = true;
        return true;
      }
    }
    c.error = Ymp400Error::Parameter;
    return false;
  }
  if (name == "remote") {
    if (!ReplyOnOffOrError(parameter, s.remote)) return false;
    c.remoteReceived = true;
    return true;
  }
  if (name == "revision") {
    ReplyStoreText(s.revision, parameter);
    return true;
  }
  if (name == "rscomp") {
    double percent = 0.0;
    if (!ReplyIsReal(parameter, percent)) return false;
    // This is the inverse of RsCompCommand: 70 becomes 0.7.
    s.rsComp = percent * 0.01;
    return true;
  }
  if (name == "serialno") {
    ReplyStoreText(s.serialNumber, parameter);
    c.serialReceived = true;
    return true;
  }
  // An unknown name is an error, and the busy flag stays as it was.
  c.error = Ymp400Error::Unrecognised;
  return false;
}

bool ReplyHandleAuto(std::string_view command, std::string_view parameter) {
  if (command.substr(0, 5) != "auto_") return false;
  Ymp400State& s = ActiveState_Ymp400;
  // A bad on/off for C-fast or C-slow returns FALSE without setting an error. For the offset, a
  // parameter that is neither "on" nor "off" is read as a real into `vp`.
  if (command == "auto_cfast") return ReplyOnOff(parameter, s.autoCFast);
  if (command == "auto_cslow") return ReplyOnOff(parameter, s.autoCSlow);
  if (command == "auto_offset") {
    if (ReplyOnOff(parameter, s.autoOffset)) return true;
    return ReplyIsReal(parameter, s.vp);
  }
  Comm_Ymp400.error = Ymp400Error::Unrecognised;
  return false;
}

void ReplyHandleReset(bool hard) {
  if (hard) {
    // Remote mode is read before the reset, because the hard reset clears the whole state.
    // `remoteAgain` runs only if the unit was remote.
    const bool remote = ActiveState_Ymp400.remote;
    StateAfterHardReset_Ymp400Reply();
    if (remote && replyHooks.remoteAgain) replyHooks.remoteAgain();
  } else {
    StateAfterSoftReset_Ymp400Reply();
    if (replyHooks.softReset) replyHooks.softReset();
  }
}

}  // namespace

void InstallHooks_Ymp400Reply(const Hooks_Ymp400Reply& hooks) { replyHooks = hooks; }

void InitComm_Ymp400Reply() { Comm_Ymp400 = Ymp400CommStatus{}; }

void StateAfterSoftReset_Ymp400Reply() {
  Ymp400State& s = ActiveState_Ymp400;
  // The holding values, the monitor readings, remote mode, the revision and the serial number are
  // left as they were.
  s.gain = 1.0;
  s.mode = Ymp400Mode::VC;
  s.filter = 3000.0;
  s.extStim = Ymp400ExtStim::Scale20u;
  s.cFast = s.cFastTau = 0.0;
  s.autoCFast = false;
  s.cSlowRange = s.cSlow = 0.0;
  s.rSeries = 5e6;
  s.rsComp = s.rsRange = 0.0;
  s.autoCSlow = false;
  s.autoOffset = false;
  s.clipping = false;
}

void StateAfterHardReset_Ymp400Reply() {
  // Every field is value-initialised first, then given the soft-reset values.
  ActiveState_Ymp400 = Ymp400State{};
  StateAfterSoftReset_Ymp400Reply();
}

bool Send_Ymp400Reply(StrRef line) {
  char command[kLine_Ymp400] = {};
  ReplyPut(command, ReplyView(line));
  const StrRef text(command);
  // The flag is set before queueing, so it stays set even when the queue is full and the line is
  // lost.
  Comm_Ymp400.commandQueued = true;
  const bool queued = replyHooks.queue ? replyHooks.queue(text) : AppendToOutputFifo_Ymp400_USB(text);
  if (!queued) {
    const std::string alert = " ## YMP400 command lost, the queue is full: \"" + std::string(ReplyView(text)) + "\" ## ";
    WriteAlertLine_TermIO(StrRef(std::string_view(alert)));
  }
  return queued;
}

void NextCommandWhenEmpty_Ymp400Reply(bool inquire, bool noInterface, StrVar command) {
  if (!inquire) {
    // Without the inquiry, only a pending Mode or Remote wait sends a query. Otherwise the line is
    // empty and nothing goes out.
    switch (Comm_Ymp400.waitQuery) {
      case Ymp400WaitQuery::Mode: ReplyPut(command, "get_mode"); return;
      case Ymp400WaitQuery::Remote: ReplyPut(command, "get_remote"); return;
      default: ReplyPut(command, ""); return;
    }
  }
  const int32_t i = Comm_Ymp400.inquiryIndex;
  // Steps cycle in threes: change, then clipping or a monitor, then a parameter. Without an
  // interface, i = 1 gives get_vmon, i = 4 and 7 give get_imon, i = 10 gives get_noise, and from i
  // = 13 on the step gives get_clipping.
  switch (i % 3) {
    case 0: ReplyPut(command, "get_change"); return;
    case 1:
      if (!noInterface) {
        ReplyPut(command, "get_clipping");
        return;
      }
      switch (i / 4) {
        case 0: ReplyPut(command, "get_vmon"); return;
        case 1: ReplyPut(command, "get_imon"); return;
        case 2: ReplyPut(command, "get_noise"); return;
        default: ReplyPut(command, "get_clipping"); return;
      }
    default: {
      const int32_t n = i / 3;
      // For example, i = 5 gives entry 1, "get_cslowrange". From i = 47 on (n = 15), the step asks
      // for get_change.
      ReplyPut(command, n < 15 ? ReplykParameterQueries[n] : std::string_view("get_change"));
      return;
    }
  }
}

void AdvanceInquiry_Ymp400Reply() {
  Comm_Ymp400.inquiryIndex = (Comm_Ymp400.inquiryIndex + 1) % kInquiries_Ymp400;
}

void ExtractCommandAndParameter_Ymp400Reply(StrRef reply, StrVar command, StrVar parameter) {
  std::string_view text = ReplyView(reply);
  // The text is cut at the first NUL so that a buffer's trailing zeros are not parsed. For
  // example, "get_gain 2.0;" gives command "get_gain" and parameter "2.0", while "soft_reset;"
  // gives an empty parameter.
  text = text.substr(0, text.find('\0'));
  const size_t end = text.find_first_of(" ;");
  ReplyPut(command, text.substr(0, end));
  if (end == std::string_view::npos || text[end] == ';') {
    ReplyPut(parameter, "");
    return;
  }
  text = text.substr(end);
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  ReplyPut(parameter, text.substr(0, text.find(';')));
}

void HandleInput_Ymp400Reply(StrRef reply) {
  char commandText[kLine_Ymp400] = {};
  char parameterText[kLine_Ymp400] = {};
  ExtractCommandAndParameter_Ymp400Reply(reply, commandText, parameterText);
  const std::string_view command = ReplyView(StrRef(commandText));
  const std::string_view parameter = ReplyView(StrRef(parameterText));
  Ymp400CommStatus& c = Comm_Ymp400;
  // An empty reply is ignored without an error.
  if (command.empty()) return;
  switch (command[0]) {
    case 'a':
      // Busy is cleared only when the reply was handled. The reset replies below never clear it.
      if (ReplyHandleAuto(command, parameter)) c.busy = false;
      return;
    case 'g':
      if (ReplyHandleGetAndSet(command, parameter)) c.busy = false;
      return;
    case 'h':
      if (command == "hard_reset") {
        ReplyHandleReset(true);
      } else {
        c.error = Ymp400Error::Unrecognised;
      }
      return;
    case 's':
      if (command == "soft_reset") {
        ReplyHandleReset(false);
      } else if (ReplyHandleGetAndSet(command, parameter)) {
        c.busy = false;
      }
      return;
    case 'u':
      if (command != "unit_busy") {
        c.error = Ymp400Error::Unrecognised;
        return;
      }
      c.busy = true;
      // A parameter starting with 'g' is a query, and queries are not repeated.
      if ((replyHooks.remoteModel == nullptr || replyHooks.remoteModel()) && !parameter.empty() &&
          parameter[0] != 'g') {
        // The rejected setting is sent again; it is not the user's new one.
        const bool queued = c.commandQueued;
        Send_Ymp400Reply(StrRef(parameter));
        c.commandQueued = queued;
      }
      return;
    default: c.error = Ymp400Error::Unrecognised; return;
  }
}

// Only an exact "on" or "off" is accepted. Any other text returns FALSE and leaves `flag`
// unchanged.
bool IsOnOrOff_Ymp400Reply(StrRef text, bool& flag) { return ReplyOnOff(ReplyView(text), flag); }
