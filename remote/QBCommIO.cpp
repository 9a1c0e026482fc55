/*
 * Answers a batch partner's queries between commands and keeps the record of the last line
 * received. DoGetParameters reads parameter words one at a time through GetNextIndexedString,
 * upper-cases each name and has Append write its value into OutputString_BatchComm, with commas
 * between values. An index out of range replaces the whole reply, and an unknown name stops with a
 * syntax error. GetSettings writes a fixed list of configuration values, and the two send-mode
 * commands turn a mode word into the OnlineBase flags.
 */
#include "remote/QBCommIO.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "protocol/ProtRun.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommPartner.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "y5/Ymp5Menus.h"

std::string LastInput_QBCommIO;
double LastValue_QBCommIO = 0.0;
std::string CommandWaiting_QBCommIO;
bool CommandReceived_QBCommIO = false;

namespace {

// None means no word is left. Word means a name with either no dash or only digits after it.
// Malformed means the dash is followed by nothing or by a non-digit.
enum class Split { None, Word, Malformed };

std::string UpperIO(std::string_view text) {
  std::string upper(text);
  // The cast to unsigned char keeps toupper away from negative char values, which are undefined
  // for it.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The next parameter word split into its name (up to and with "-") and index.
Split GetNextIndexedString(std::string& name, int32_t& index) {
  std::string word;
  index = 0;
  if (!GetNextString_BatchComm(word, 256)) return Split::None;
  const size_t dash = word.find('-');
  if (dash == std::string::npos) {
    name = word;
    return Split::Word;
  }
  // The name keeps its dash and is not yet upper-cased: "ad-3" gives name "ad-" and index 3,
  // "VALUE-" is Malformed, and "AMPLIFIER" keeps index 0.
  name = word.substr(0, dash + 1);
  const std::string_view digits = std::string_view(word).substr(dash + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return Split::Malformed;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // With digits only, from_chars can fail only on overflow. The index is then held at INT32_MAX,
  // so the upper-bound checks in Append report a range error; no index can be negative.
  if (error != std::errc()) index = 2147483647;
  return Split::Word;
}

void Scientific(double value, int32_t width) {
  char text[40] = "";
  Scientific_Decode(value, text, width);
  OutputString_BatchComm += text;
}

void Quoted(std::string_view text) {
  OutputString_BatchComm += "\"";
  OutputString_BatchComm += text;
  OutputString_BatchComm += "\"";
}

// The settings fields are fixed char arrays that may fill up without a terminator, so strnlen
// never reads past their size.
std::string_view FieldIO(const char* chars, size_t size) { return {chars, strnlen(chars, size)}; }

void TimeText(double seconds, bool date) {
  char text[40] = "";
  if (date) ToDate_RealTime(seconds, text, false, false);
  else ToTime_RealTime(seconds, text, true);
  OutputString_BatchComm += text;
}

// FALSE when the index is out of range: the whole reply is then the bare
// range word.
bool Append(const std::string& name, int32_t index, bool& known) {
  // Known is cleared only by the final else branch, and FALSE is returned only for a range
  // failure, so the caller can tell the two apart.
  known = true;
  const SettingsRecord& s = Settings_Setup;
  const TreeHandle& h = State_StimBase.handle;
  const Hooks_QBComm& hooks = Installed_QBComm();
  if (name == "AD-") {
    if (index > 15) return false;
    Scientific(AdcVolts_Amplifier[index], 12);
  } else if (name == "AMPLIFIER") {
    AppendAmplDescr_Amplifier(OutputString_BatchComm);
  } else if (name == "CLIPPING") {
    char text[16] = "";
    Set16_Decode(ClipFlags_Ymp5n, text, 9, 8);
    OutputString_BatchComm += text;
  } else if (name == "CURRENTSWEEP") {
    OutputString_BatchComm += std::to_string(GetCurrentSweep_ProtRun());
  } else if (name == "DATAFILE") {
    // With no data file open the reply holds an empty pair of quotes.
    Quoted(h.dataFile.open ? FieldIO(h.dataFileName, sizeof h.dataFileName) : std::string_view());
  } else if (name == "DIGITAL") {
    OutputString_BatchComm += std::to_string(hooks.digitalIn());
  } else if (name == "LOCKIN") {
    double first = 0.0, second = 0.0;
    // The hook's second value is written before its first; the fallback text has a space after its
    // comma, unlike the live form.
    if (hooks.lockIn(first, second)) {
      Scientific(second, 12);
      OutputString_BatchComm += ",";
      Scientific(first, 12);
    } else {
      OutputString_BatchComm += "0.0, 0.0";
    }
  } else if (name == "ONLINEFILE") {
    Quoted(FieldIO(s.OnlineFile, sizeof s.OnlineFile));
  } else if (name == "ONLINE-") {
    // The partner's index counts from 0 but GetLastResult_OnlineRun counts from 1, so ONLINE-0
    // reads result 1.
    if (index >= s.OnlineResults) return false;
    Scientific(GetLastResult_OnlineRun(index + 1), 12);
  } else if (name == "PARAM-") {
    double value = 0.0;
    // Because of the short-circuit, GetParam_Amplifier never sees an index above 29, and its own
    // FALSE also counts as out of range.
    if (index > 29 || !GetParam_Amplifier(index, value)) return false;
    Scientific(value, 12);
  } else if (name == "PGFFILE") {
    Quoted(FieldIO(s.PgfFile, sizeof s.PgfFile));
  } else if (name == "PROTOCOLFILE") {
    Quoted(FieldIO(s.ProtocolFile, sizeof s.ProtocolFile));
  } else if (name == "SERIESDATE" || name == "SERIESTIME") {
    // Unlike a range failure, "error_nil" is appended in place and the rest of the reply is kept.
    if (!h.dataFile.open || h.series == nullptr) OutputString_BatchComm += "error_nil";
    else TimeText(static_cast<const PulsedSeries*>(h.series)->time, name == "SERIESDATE");
  } else if (name == "SWEEPNAME") {
    // A closed file leaves the relatives of its last target behind.
    const bool open = h.dataFile.open;
    const auto place = [open](TreeNode node) { return open ? GetEntry_Tree(node) : 0; };
    OutputString_BatchComm +=
        std::to_string(place(h.group)) + "_" + std::to_string(place(h.series)) + "_" + std::to_string(place(h.sweep));
  } else if (name == "SWEEPTIME" || name == "SWEEPTIMER") {
    if (!h.dataFile.open || h.sweep == nullptr) {
      OutputString_BatchComm += "error_nil";
    } else {
      const auto* sweep = static_cast<const PulsedSweep*>(h.sweep);
      TimeText(name == "SWEEPTIME" ? sweep->time : sweep->timer, false);
    }
  } else if (name == "VALUE-") {
    if (index > 31) return false;
    Scientific(s.Value[index], 12);
  } else {
    // Unknown names still return TRUE; DoGetParameters then sets the syntax error.
    known = false;
  }
  return true;
}

// The analysis sending mode named by the next word; FALSE (syntax error)
// for a missing or unknown word, and the mode is then left as it was.
bool ReadSendMode(uint8_t& mode) {
  std::string word;
  if (!GetNextString_BatchComm(word, 127)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  // Mode words are matched regardless of letter case.
  const std::string upper = UpperIO(word);
  if (upper == "ALL") mode = 2;
  else if (upper == "NOTEBOOK") mode = 1;
  else if (upper == "OFF") mode = 0;
  else {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  return true;
}

}  // namespace

void InitModule_QBCommIO() {
  LastInput_QBCommIO.clear();
  LastValue_QBCommIO = 0.0;
  CommandWaiting_QBCommIO.clear();
  CommandReceived_QBCommIO = false;
  ClearPending_QBCommIO();
  Close_QBCommIO();
}

// Hours and minutes must be non-negative integers, each followed by a colon, and the seconds must
// run to the end of the word. "01:02:03.5" gives 3600 + 120 + 3.5 = 3723.5, and "25:90:00" is
// accepted as 95400.
bool ParseTimeOfDay_QBCommIO(std::string_view word, double& seconds) {
  int32_t parts[2] = {};
  const char* p = word.data();
  const char* end = word.data() + word.size();
  for (int32_t& part : parts) {
    const auto [next, error] = std::from_chars(p, end, part);
    // End is tested before next is dereferenced. The part < 0 test is needed because from_chars
    // accepts a leading minus.
    if (error != std::errc() || next == end || *next != ':' || part < 0) return false;
    p = next + 1;
  }
  double s = 0.0;
  const auto [next, error] = std::from_chars(p, end, s);
  if (error != std::errc() || next != end || s < 0.0) return false;
  seconds = parts[0] * 3600.0 + parts[1] * 60.0 + s;
  return true;
}

void DoGetParameters_QBCommIO() {
  StartReply_BatchComm("GetParameters ");
  bool first = true;
  while (true) {
    std::string name;
    int32_t index = 0;
    const Split split = GetNextIndexedString(name, index);
    if (split == Split::None) return;
    if (split == Split::Malformed) {
      Error_BatchComm = kSyntax_BatchComm;
      return;
    }
    if (!first) {
      // When the previous value ended in a space, that space becomes the comma instead of staying
      // in front of it.
      if (OutputString_BatchComm.ends_with(' ')) OutputString_BatchComm.back() = ',';
      else OutputString_BatchComm += ",";
    }
    first = false;
    bool known = true;
    if (!Append(UpperIO(name), index, known)) {
      // Everything built so far is discarded, including the "GetParameters " prefix.
      OutputString_BatchComm = "error_range";
      return;
    }
    // Words after the first unknown name are left unread.
    if (!known) {
      Error_BatchComm = kSyntax_BatchComm;
      return;
    }
  }
}

void GetSettings_QBCommIO() {
  const SettingsRecord& s = Settings_Setup;
  const auto flag = [](bool on) { return on ? "TRUE" : "FALSE"; };
  StartReply_BatchComm("GetSettings  ");
  OutputString_BatchComm += "ActiveAmpl=" + std::to_string(s.ActiveAmpl);
  OutputString_BatchComm += ", NextMaxSamplePoints=" + std::to_string(s.NextMaxSamplePoints);
  OutputString_BatchComm += ", NextMaxStimPoints=" + std::to_string(s.NextMaxStimPoints);
  OutputString_BatchComm += std::string(", StoreOnExit=") + flag(s.StoreOnExit);
  OutputString_BatchComm += std::string(", VerifyExit=") + flag(s.VerifyExit);
  OutputString_BatchComm += std::string(", BreakStore=") + flag(s.BreakStore);
  OutputString_BatchComm += std::string(", AskForData=") + flag(s.AskForData);
  OutputString_BatchComm += ", BatchCommPath=\"" + std::string(FieldIO(s.BatchCommPath, sizeof s.BatchCommPath)) + "\"";
}

// The result is ignored: on failure ReadSendMode has already set the error and left the flag
// unchanged.
void SendOnlineAnalysis_QBCommIO() { ReadSendMode(SendOnlineAnalysis_OnlineBase); }
void SendOfflineAnalysis_QBCommIO() { ReadSendMode(SendOfflineAnalysis_OnlineBase); }
