// Markers the partner puts into the open data file and reads back.
#include "remote/QBCommProcs.h"

#include <cctype>
#include <cstring>

#include "amplifier/ProbeSelector.h"
#include "base/RealTime.h"
#include "remote/BatchComm.h"
#include "settings/Setup.h"
#include "tree/MarkerDialog.h"
#include "tree/MarkerProcs.h"

namespace {

// Every argument error of the marker commands is a syntax error.
bool Syntax() {
  Error_BatchComm = kSyntax_BatchComm;
  return false;
}

bool ReadNumber(int32_t& value, int32_t min, int32_t max) {
  if (GetNextNumber_BatchComm(value, min, max)) return true;
  return Syntax();
}

// The time word by its length: a date and time, a time of day of today,
// or "0" (or an empty quoted word) for now.
bool MarkerTime(const std::string& word, double& time) {
  const size_t n = word.size();
  if (n >= 20) time = FromDate_RealTime(StrRef(std::string_view(word)));
  else if (n >= 8) time = FromTime_RealTime(StrRef(std::string_view(word)));
  else if (n == 0 || word == "0") time = Now_BatchComm();
  else return Syntax();
  return true;
}

// The time word: an empty quoted word stands for now.
bool ReadTimeWord(std::string& word) {
  SkipBlanksBefore_QBCommProcs();
  const bool quoted = InIndex_BatchComm < static_cast<int32_t>(InputString_BatchComm.size()) &&
                      InputString_BatchComm[static_cast<size_t>(InIndex_BatchComm)] == '"';
  if (GetNextString_BatchComm(word, 31) || quoted) return true;
  return Syntax();
}

// "INTERNAL" or "EXTERNAL", letter case ignored.
bool Side(std::string word, bool& internal) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "INTERNAL") internal = true;
  else if (word == "EXTERNAL") internal = false;
  else return Syntax();
  return true;
}

void NoSolutionsShown() {}
MarkerHooks_QBCommProcs markerHooks{NoSolutionsShown};

// The solutions of every probe and of the I/O Control window's traces as
// they were before a solution marker, so that a refused marker leaves them
// so: the solutions and their marker change together or not at all.
class SolutionsBefore {
 public:
  SolutionsBefore() : probes(State_ProbeSelector) {
    std::memcpy(intSols, Settings_Setup.IntSols, sizeof intSols);
    std::memcpy(extSols, Settings_Setup.ExtSols, sizeof extSols);
  }
  void Restore() const {
    State_ProbeSelector = probes;
    std::memcpy(Settings_Setup.IntSols, intSols, sizeof intSols);
    std::memcpy(Settings_Setup.ExtSols, extSols, sizeof extSols);
    markerHooks.solutionsShown();
  }

 private:
  ProbeSelectorState probes;
  int32_t intSols[8] = {}, extSols[8] = {};
};

// The marker of a solution change; a refused one puts the solutions back
// and replies the reason.
void AddSolutionMarker(uint8_t kind, int32_t number, double time, const std::string& text,
                       const SolutionsBefore& before) {
  int32_t index = 0;
  char message[256] = {};
  if (AddMarker_MarkerDialog(kind, number, time, StrRef(std::string_view(text)), index, message)) {
    OutputString_BatchComm += "Done";
    return;
  }
  before.Restore();
  OutputString_BatchComm += "failed: " + std::string(StrRef(message).view());
}

}  // namespace

void InstallMarkerHooks_QBCommProcs(const MarkerHooks_QBCommProcs& hooks) {
  markerHooks.solutionsShown = hooks.solutionsShown != nullptr ? hooks.solutionsShown : NoSolutionsShown;
}

void GetMarker_QBCommProcs() {
  StartReply_BatchComm("GetMarker  ");
  int32_t n = 0;
  if (!ReadNumber(n, 0, INT32_MAX)) return;
  if (n == 0) {
    OutputString_BatchComm += std::to_string(GetEntries_MarkerProcs());
    return;
  }
  char text[81] = {};
  // The client counts markers from 1, the marker list from 0.
  if (n > GetEntries_MarkerProcs() || !GetMarkerText_MarkerProcs(n - 1, text)) {
    OutputString_BatchComm += "not found";
    return;
  }
  OutputString_BatchComm += '"' + std::string(StrRef(text).view()) + '"';
}

void SetMarkerGeneral_QBCommProcs() {
  StartReply_BatchComm("SetMarkerGeneral  ");
  std::string word, text;
  int32_t number = 0;
  if (!ReadTimeWord(word)) return;
  if (!ReadNumber(number, 0, 128)) return;
  if (!GetNextString_BatchComm(text, 80)) {
    Syntax();
    return;
  }
  double time = 0.0;
  if (!MarkerTime(word, time)) return;
  int32_t index = 0;
  char message[256] = {};
  if (AddMarker_MarkerDialog(0, number, time, StrRef(std::string_view(text)), index, message)) {
    OutputString_BatchComm += "Done";
  } else {
    OutputString_BatchComm += "failed: " + std::string(StrRef(message).view());
  }
}

void SetMarkerSolutionIndex_QBCommProcs() {
  StartReply_BatchComm("SetMarkerSolutionIndex  ");
  std::string word, text;
  int32_t trace = 0, solution = 0;
  bool internal = true;
  if (!ReadTimeWord(word) || !ReadNumber(trace, 0, 128) || !ReadNumber(solution, INT32_MIN + 1, INT32_MAX)) return;
  std::string side;
  if (!GetNextString_BatchComm(side, 31)) {
    Syntax();
    return;
  }
  if (!GetNextString_BatchComm(text, 80)) {
    Syntax();
    return;
  }
  double time = 0.0;
  if (!MarkerTime(word, time)) return;
  if (!Side(side, internal)) return;
  const SolutionsBefore before;
  if (State_ProbeSelector.activeSelectors >= 1) {
    std::string error;
    if (!ProcessSolutionIndex_ProbeSelector(trace, solution, internal, error)) {
      OutputString_BatchComm += "failed: " + error;
      return;
    }
  } else {
    if (trace > 8) {
      Error_BatchComm = kRange_BatchComm;
      return;
    }
    int32_t* numbers = internal ? Settings_Setup.IntSols : Settings_Setup.ExtSols;
    for (int32_t n = trace == 0 ? 1 : trace; n <= (trace == 0 ? 8 : trace); ++n) numbers[n - 1] = solution;
    markerHooks.solutionsShown();
  }
  AddSolutionMarker(1, trace, time, text, before);
}

void SetMarkerSolutionValue_QBCommProcs() {
  StartReply_BatchComm("SetMarkerSolutionValue  ");
  std::string word, name, side, text;
  int32_t trace = 0;
  double value = 0.0;
  bool internal = true;
  if (!ReadTimeWord(word) || !ReadNumber(trace, 0, 128)) return;
  if (!GetNextString_BatchComm(name, 255) || !GetNextReal_BatchComm(value) || !GetNextString_BatchComm(side, 31) ||
      !GetNextString_BatchComm(text, 80)) {
    Syntax();
    return;
  }
  double time = 0.0;
  if (!MarkerTime(word, time)) return;
  if (!Side(side, internal)) return;
  const SolutionsBefore before;
  std::string error;
  if (!ProcessSolutionValue_ProbeSelector(trace, value, internal, StrRef(std::string_view(name)), false, error)) {
    OutputString_BatchComm += "failed: " + error;
    return;
  }
  AddSolutionMarker(2, trace, time, text, before);
}

void ListMarkers_QBCommProcs() { ListToNotebook_MarkerProcs(nullptr, true); }
void ListEvents_QBCommProcs() { ListToNotebook_MarkerProcs(nullptr, false); }

void SkipBlanksBefore_QBCommProcs() {
  while (InIndex_BatchComm < static_cast<int32_t>(InputString_BatchComm.size()) &&
         InputString_BatchComm[static_cast<size_t>(InIndex_BatchComm)] == ' ') {
    ++InIndex_BatchComm;
  }
}
