// Markers the partner puts into the open data file and reads back.
#include "remote/QBCommProcs.h"

#include "base/RealTime.h"
#include "remote/BatchComm.h"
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

}  // namespace

void GetMarker_QBCommProcs() {
  StartReply_BatchComm("GetMarker  ");
  int32_t n = 0;
  if (!ReadNumber(n, 0, INT32_MAX)) return;
  if (n == 0) {
    OutputString_BatchComm += std::to_string(GetEntries_MarkerProcs());
    return;
  }
  char text[81] = {};
  if (n > GetEntries_MarkerProcs() || !GetMarkerText_MarkerProcs(n, text)) {
    OutputString_BatchComm += "not found";
    return;
  }
  OutputString_BatchComm += '"' + std::string(StrRef(text).view()) + '"';
}

void SetMarkerGeneral_QBCommProcs() {
  StartReply_BatchComm("SetMarkerGeneral  ");
  std::string word, text;
  int32_t number = 0;
  // An empty quoted time word stands for now.
  SkipBlanksBefore_QBCommProcs();
  const bool quoted = InIndex_BatchComm < static_cast<int32_t>(InputString_BatchComm.size()) &&
                      InputString_BatchComm[static_cast<size_t>(InIndex_BatchComm)] == '"';
  if (!GetNextString_BatchComm(word, 31) && !quoted) {
    Syntax();
    return;
  }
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

void ListMarkers_QBCommProcs() { ListToNotebook_MarkerProcs(nullptr, true); }
void ListEvents_QBCommProcs() { ListToNotebook_MarkerProcs(nullptr, false); }

void SkipBlanksBefore_QBCommProcs() {
  while (InIndex_BatchComm < static_cast<int32_t>(InputString_BatchComm.size()) &&
         InputString_BatchComm[static_cast<size_t>(InIndex_BatchComm)] == ' ') {
    ++InIndex_BatchComm;
  }
}
