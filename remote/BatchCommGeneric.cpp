// The commands every partner of the batch link understands, whatever the
// program: heartbeat, identification, echo, clock, poll period, notebook,
// items of windows, macro text, window events, end and quit. The
// program's own commands are offered first.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "base/Decode.h"
#include "base/LogUtil.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "remote/BatchComm.h"
#include "settings/TellTaleFile.h"

namespace {

// Upper bound of the poll period "SetSleep " accepts; 60.5 is answered with error_range.
constexpr double kMinSleep = 0.01;  // a shorter period would poll the files without pause
constexpr double kMaxSleep = 60.0;

// Trimmed, non-empty start texts that a "Set " macro line must begin with; empty means every macro
// is refused.
std::vector<std::string> allowList;

// Renders the link clock's current time into a 32-character buffer for the "Heartbeat" and "Time"
// replies.
std::string TimeOfDay() {
  char text[32] = "";
  ToTime_RealTime(Now_BatchComm(), text, true);
  return text;
}

std::string UpperGeneric(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Any word other than TRUE, in any letter case, counts as off: "yes" or "1" switch a flag off.
bool WordIsTrue(std::string_view word) { return UpperGeneric(word) == "TRUE"; }

void LogRemote(std::string_view what, std::string_view text) {
  std::string line = "Remote ";
  line += what;
  line += ": ";
  line += text;
  // The user sees in the notebook, and the log keeps, every action a
  // partner takes on the program's windows and life.
  WriteLine_TermIO(StrRef(line));
  WriteToLog_LogUtil(StrRef(line));
}

// Builds the whole reply in place; Target is the address index counted from 1, so index 0 reads
// "Target= 1", and Sleep is the poll period as Engineering_Decode writes it.
void ConnectionIdentify() {
  char sleep[16] = "";
  Engineering_Decode(MinSleepTime_BatchComm(), sleep, 8);
  OutputString_BatchComm = "ConnectionProperties ";
  OutputString_BatchComm += GetSender_BatchComm() ? "Sender" : "Receiver";
  OutputString_BatchComm += GetPolling_BatchComm() ? ", Polling" : ", Bidirectional";
  OutputString_BatchComm += ", Connections= " + std::to_string(Connections_BatchComm());
  OutputString_BatchComm += ", Target= " + std::to_string(AddressIndex_BatchComm() + 1);
  OutputString_BatchComm += ", Sleep= ";
  OutputString_BatchComm += sleep;
}

// Three routes: a multi-connection sender relays "&N text" to connection N, a polling link queues
// the text for its addressed connection, and a bidirectional link answers with the text itself.
void Echo() {
  std::string text;
  if (!GetNextRestOfLine_BatchComm(text)) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  // A quoted empty argument passes the reader with empty text; text[0] is then the terminating
  // '\0', so it is not taken for '&'.
  if (Multi_BatchComm() && GetSender_BatchComm() && text[0] == '&') {
    // Passed on to another controlled program: the digit must name one of
    // this link's connections.
    const int32_t index = text.size() > 1 && text[1] >= '0' && text[1] <= '9' ? text[1] - '0' : -1;
    // At least four characters are needed so that something follows "&N ": "&1 Hi" queues "Hi" for
    // connection 1, while "&7 Hi" on a link of four connections gives error_range.
    if (index < 0 || index >= Connections_BatchComm() || text.size() < 4) {
      Error_BatchComm = kRange_BatchComm;
      return;
    }
    Queue_BatchComm(index, std::string_view(text).substr(3), false);
    return;
  }
  if (GetPolling_BatchComm()) {
    Queue_BatchComm(AddressIndex_BatchComm(), text, false);
    return;
  }
  // The echoed text becomes the reply, and the read signature moves on so the reply block carries
  // a number the partner has not seen.
  OutputString_BatchComm = text;
  AddReadSignature_BatchComm(2);
}

// An unreadable period leaves the reader's syntax error; one outside 0.01 to 60 seconds leaves the
// link unchanged and gives error_range.
void SetSleep() {
  double period = 0.0;
  if (!GetNextReal_BatchComm(period)) return;
  if (period < kMinSleep || period > kMaxSleep) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  SetSleep_BatchComm(period);
  // The keywords are searched anywhere in the rest of the line, upper-cased, so their order and
  // letter case do not matter.
  const std::string rest = UpperGeneric(std::string_view(InputString_BatchComm).substr(
      static_cast<size_t>(std::min<int32_t>(InIndex_BatchComm, static_cast<int32_t>(InputString_BatchComm.size())))));
  const bool was = GetPolling_BatchComm();
  bool polling = was;
  if (rest.find("BIDIRECTIONAL") != std::string::npos) polling = false;
  // Checked after BIDIRECTIONAL, so a line naming both modes ends in polling mode.
  if (rest.find("POLLING") != std::string::npos) polling = true;
  if (rest.find("DEBUG_WRITEON") != std::string::npos) DebugLogToTermIO_BatchComm = true;
  else if (rest.find("DEBUG_WRITEOFF") != std::string::npos) DebugLogToTermIO_BatchComm = false;
  // A partner may not make files appear here: the log opens on its request
  // only where the person at this program asked for one.
  if (rest.find("DEBUG_LOGON") != std::string::npos) {
    if (Exists_TellTaleFile("BatchCommDebug.On")) OpenLog_BatchComm();
  }
  else if (rest.find("DEBUG_LOGOFF") != std::string::npos) CloseLog_BatchComm();
  // A reply, the line itself, is sent only when the mode changes; otherwise the empty reply means
  // no reply at all.
  if (polling != was) {
    SetPolling_BatchComm(polling);
    OutputString_BatchComm = InputString_BatchComm;
  }
}

// The address is everything after the command word; the item's name and text are each cut to 39
// characters, so a 50-character name appears as its first 39.
void GetItem(bool status) {
  std::string name, text;
  const std::string address(std::string_view(InputString_BatchComm).substr(
      static_cast<size_t>(std::min<int32_t>(InIndex_BatchComm, static_cast<int32_t>(InputString_BatchComm.size())))));
  if (!Installed_BatchComm().getItem(address, status, name, text)) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  StartReply_BatchComm(status ? "GetItemStatus " : "Get ");
  OutputString_BatchComm += name.substr(0, 39) + " " + text.substr(0, 39);
}

// FORCE must come before WAIT, both in capitals; a quoted macro runs to the next quote, and an
// unclosed one takes the rest of the line.
void SetMacro(bool& wait) {
  std::string_view rest = std::string_view(InputString_BatchComm).substr(
      static_cast<size_t>(std::min<int32_t>(InIndex_BatchComm, static_cast<int32_t>(InputString_BatchComm.size()))));
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  bool force = false;
  if (rest.starts_with("FORCE ")) {
    force = true;
    rest.remove_prefix(6);
  }
  if (rest.starts_with("WAIT ")) {
    wait = true;
    rest.remove_prefix(5);
  }
  std::string text(rest);
  if (rest.starts_with('"')) {
    const size_t end = rest.find('"', 1);
    text = std::string(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  }
  // The macro text becomes the command word, so an error reply quotes the macro rather than "Set
  // ".
  Command_BatchComm = text;
  // Each refusal clears the wait request so the line loop does not wait for playback that never
  // started; a refused macro gets a reply, not an error code.
  if (!MacroAllowed_BatchComm(text)) {
    wait = false;
    LogRemote("macro refused", text);
    StartReply_BatchComm("Set Macro_Not_Allowed");
    return;
  }
  const Hooks_BatchComm& hooks = Installed_BatchComm();
  if (hooks.macroPlaying() && !force) {
    wait = false;
    StartReply_BatchComm("Set Macro_Still_Executing");
    return;
  }
  LogRemote("macro", text);
  // playMacro takes a modifiable string, so it gets a copy; the logged and quoted text stays as
  // received.
  std::string played = text;
  if (!hooks.playMacro(played)) {
    wait = false;
    Error_BatchComm = kSyntax_BatchComm;
  }
}

// The event is logged before the hook acts, so a window that refuses to close still leaves its log
// line; "SystemEvent Window Scope Close" calls windowAction("Scope", 2).
void SystemEvent() {
  std::string target, name;
  if (!GetNextString_BatchComm(target, 79) || !GetNextString_BatchComm(name, 79)) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  const Hooks_BatchComm& hooks = Installed_BatchComm();
  if (target == "Application") {
    if (name != "ToFront") {
      Error_BatchComm = kRange_BatchComm;
      return;
    }
    LogRemote("SystemEvent", InputString_BatchComm);
    hooks.applicationToFront();
    return;
  }
  // A target other than Application or Window leaves the line without a reply or error.
  if (target != "Window") return;
  std::string action;
  if (!GetNextString_BatchComm(action, 79)) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  const int32_t code = action == "Activate" ? 0 : action == "Show" ? 1 : action == "Close" ? 2 : -1;
  if (code < 0) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  LogRemote("SystemEvent", InputString_BatchComm);
  if (!hooks.windowAction(name, code)) Error_BatchComm = kRange_BatchComm;
}

bool ReadSwitch(bool& flag) {
  std::string word;
  if (!GetNextString_BatchComm(word, 79)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  flag = WordIsTrue(word);
  return true;
}

}  // namespace

// Splits on CR or LF; a CRLF pair yields an empty piece between them, which the empty check drops
// together with blank lines.
void SetMacroAllowList_BatchComm(std::string_view lines) {
  allowList.clear();
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(at, end - at);
    while (line.starts_with(' ')) line.remove_prefix(1);
    while (line.ends_with(' ')) line.remove_suffix(1);
    if (!line.empty()) allowList.emplace_back(line);
    at = end + 1;
  }
}

// Only leading blanks of the macro text are skipped, and matching is case-sensitive.
bool MacroAllowed_BatchComm(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  return std::any_of(allowList.begin(), allowList.end(), [&](const std::string& allowed) {
    if (!text.starts_with(allowed)) return false;
    // The allowed text is a whole word or item: "O  Wipe" allows no "O  WipeAll".
    return text.size() == allowed.size() || text[allowed.size()] == ' ';
  });
}

// The command word keeps a trailing blank, so "Heartbeat" matches only a bare line and "Heartbeat
// " only a line with arguments; a receiver answers the first, a sender takes the second, the
// partner's reply, silently.
bool Interpret_BatchComm(bool (*commandProc)(), bool& stop, bool& shutdown, bool& wait) {
  const bool sender = GetSender_BatchComm();
  if (!sender && IsCommand_BatchComm("Heartbeat")) {
    OutputString_BatchComm = "Heartbeat " + TimeOfDay();
    return false;
  }
  if (sender && IsCommand_BatchComm("Heartbeat ")) return false;
  // The program's own commands come before every generic command below except the heartbeat, so
  // the program can take any of these words for itself.
  if (commandProc != nullptr && commandProc()) return false;
  if (IsCommand_BatchComm("acknowledged")) return false;
  if (IsCommand_BatchComm("ConnectionIdentify")) {
    ConnectionIdentify();
    return false;
  }
  if (IsCommand_BatchComm("ConnectionProperties ")) return false;
  if (IsCommand_BatchComm("Echo ")) {
    Echo();
    return false;
  }
  if (IsCommand_BatchComm("GetTime")) {
    OutputString_BatchComm = "Time " + TimeOfDay();
    return false;
  }
  // Reply lines of a prefixed partner are taken without a reply, so no reply is answered in turn.
  if (Command_BatchComm.starts_with("Reply_")) return false;
  if (IsCommand_BatchComm("SetSleep ")) {
    SetSleep();
    return false;
  }
  // Shutdown, Started and Terminate return TRUE: the rest of the block is not handled.
  if (IsCommand_BatchComm("Shutdown")) {
    LogRemote("Shutdown", "the partner asks the program to quit");
    StartReply_BatchComm("Shutdown Done");
    stop = shutdown = true;
    return true;
  }
  if (IsCommand_BatchComm("Started")) {
    OutputString_BatchComm = "acknowledged";
    return true;
  }
  if (IsCommand_BatchComm("Time ")) return false;
  if (IsCommand_BatchComm("WriteHeartbeat ")) {
    ReadSwitch(WriteHeartbeat_BatchComm);
    return false;
  }
  if (IsCommand_BatchComm("Terminated")) {
    OutputString_BatchComm = "acknowledged";
    return false;
  }
  // A line carrying an error word anywhere is taken silently, so two partners never answer each
  // other's error replies back and forth.
  if (InputString_BatchComm.find("error_") != std::string::npos) return false;
  if (IsCommand_BatchComm("Get ")) {
    GetItem(false);
    return false;
  }
  if (IsCommand_BatchComm("GetItemStatus ")) {
    GetItem(true);
    return false;
  }
  if (IsCommand_BatchComm("Set ")) {
    SetMacro(wait);
    return false;
  }
  if (IsCommand_BatchComm("SystemEvent ")) {
    SystemEvent();
    return false;
  }
  // Matched only after "Terminated", which IsCommand_BatchComm keeps apart as an exact comparison.
  if (IsCommand_BatchComm("Terminate")) {
    StartReply_BatchComm("Terminated");
    Stop_BatchComm();
    stop = true;
    return true;
  }
  if (IsCommand_BatchComm("WriteToNotebook ")) {
    std::string text;
    if (!GetNextString_BatchComm(text, 255)) Error_BatchComm = kSyntax_BatchComm;
    else WriteLine_TermIO(StrRef(text));
    return false;
  }
  if (IsCommand_BatchComm("WriteToTermIO ")) {
    ReadSwitch(WriteToTermIO_BatchComm);
    return false;
  }
  // Reached by every word no handler claimed; FinishLine_BatchComm turns it into an
  // error_not_found reply.
  Error_BatchComm = kNotFound_BatchComm;
  return false;
}
