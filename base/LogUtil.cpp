/*
 * Keeps one log file open in LogHandle and writes time-stamped lines to it, syncing each line as
 * soon as it is written. The labelled writers build "label: value" in a 256-byte array and pass it
 * to WriteToLog_LogUtil, which puts the date, time and " - " in front. Every writer checks
 * LogHandle.open first, so nothing is written before a successful OpenLog_LogUtil or after
 * CloseLog_LogUtil.
 */
#include "base/LogUtil.h"

#include "base/Decode.h"
#include "base/IOBytes.h"
#include "base/RealTime.h"
#include "base/Strings.h"

namespace {

ByteFile LogHandle;

constexpr char kLogName[] = "QB_Log.txt";

// label + ": " in front of a value still to come.
void Labelled(StrVar line, StrRef label) {
  Assign_Strings(line, label);
  Concat_Strings(line, StrRef::FromC(": "));
}

}  // namespace

void InitModule_LogUtil() {
  // A handle still open from an earlier run of the module is closed, so the module starts with
  // logging off.
  if (LogHandle.open) Close_IOBytes(LogHandle);
}

bool OpenLog_LogUtil() {
  // The open's result is dropped; LogHandle.open alone decides whether later writes happen.
  Open_IOBytes(kLogName, nullptr,
               kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode | kShared_FileOpenMode, LogHandle);
  return true;
}

bool CloseLog_LogUtil() { return LogHandle.open ? Close_IOBytes(LogHandle) : true; }

void Shutdown_LogUtil() { CloseLog_LogUtil(); }

void WriteToLog_LogUtil(StrRef text) {
  if (!LogHandle.open) return;
  char line[256];
  // The stamp "dd-Mon-yyyy hh:mm:ss.mmm" is 24 characters, and with " - " that makes the 27
  // subtracted in kTextRoom_LogUtil.
  ToAltDate_RealTime(GetTime_RealTime(), line, true, true);
  Concat_Strings(line, StrRef::FromC(" - "));
  Concat_Strings(line, text);
  int32_t count = Length_Strings(line);
  // The descriptor is synced rather than the name, which would follow a
  // later change of the default directory.
  if (WriteLine_IOBytes(LogHandle, count, line)) Sync_IOBytes(LogHandle);
}

void WriteToLogString_LogUtil(StrRef label, StrRef text) {
  if (!LogHandle.open) return;
  char line[256];
  Labelled(line, label);
  Concat_Strings(line, text);
  WriteToLog_LogUtil(line);
}

void WriteToLogInt_LogUtil(StrRef label, int32_t value) {
  if (!LogHandle.open) return;
  char line[256];
  Labelled(line, label);
  Integer_Decode(value, line, 8);
  WriteToLog_LogUtil(line);
}

void WriteToLogFixed_LogUtil(StrRef label, double value) {
  if (!LogHandle.open) return;
  char line[256];
  Labelled(line, label);
  Fixed_Decode(value, line, 20, 10);
  WriteToLog_LogUtil(line);
}

void WriteAnswerToLog_LogUtil(const std::vector<std::string>& texts, std::string_view answer) {
  if (!LogHandle.open) return;
  std::string question;
  for (const std::string& t : texts) {
    if (t.empty()) continue;
    if (!question.empty()) question += ' ';
    question += t;
  }
  const std::string tail = " -> " + std::string(answer);
  // Example: the answer "Yes" makes a tail of 7 characters, leaving 221 for the question; a longer
  // question is cut to 218 characters plus "...".
  const std::size_t room = tail.size() < std::size_t(kTextRoom_LogUtil) ? kTextRoom_LogUtil - tail.size() : 0;
  if (question.size() > room) question = question.substr(0, room < 3 ? 0 : room - 3) + "...";
  // A tail as long as the room leaves room 0, so the question becomes "...", and this cut keeps
  // the whole line within kTextRoom_LogUtil.
  const std::string line = (question + tail).substr(0, kTextRoom_LogUtil);
  WriteToLog_LogUtil(StrRef(std::string_view(line)));
}
