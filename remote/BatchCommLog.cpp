// What the batch link tells the person who sets up two cooperating
// programs: messages and trace lines in the notebook, a dump of the reply
// file after each block, and a debug log file of every line exchanged.
// Partners never see any of it.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "platform/FileSys.h"
#include "remote/BatchComm.h"

// Gates both Message_BatchComm and Trace_BatchComm; Activate_QBComm sets it from the inverted
// BatchCommNoWrite setting.
bool WriteToTermIO_BatchComm = true;
// While false, any trace whose text contains "heartbeat" in any letter case is dropped, so
// periodic keep-alive blocks do not flood the notebook.
bool WriteHeartbeat_BatchComm = false;
bool DebugLogToTermIO_BatchComm = false;
bool DebugOutFile_BatchComm = false;

namespace {

// -1 means no debug log is open: LogLine_BatchComm then writes nothing, and OpenLog_BatchComm
// resets it to -1 on failure.
int32_t logFd = -1;
// Counts incoming logged lines from 1, wrapping to 0 after 999999 so the counter always fits six
// columns.
int32_t writeIndex = 0;

// Upper-cases each text character and compares it to the upper-case pattern, so "Heartbeat" and
// "HEARTBEAT" both match; the end minus one leaves the literal's terminating NUL out of the
// pattern.
bool MentionsHeartbeat(std::string_view text) {
  auto it = std::search(text.begin(), text.end(), std::begin("HEARTBEAT"), std::end("HEARTBEAT") - 1,
                        [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
  return it != text.end();
}

}  // namespace

void Message_BatchComm(std::string_view text) {
  if (WriteToTermIO_BatchComm) WriteLine_TermIO(StrRef(text));
}

// Returns false when nothing was written. The label is cut or space-padded to exactly 8
// characters, so "Read", number 5 and text "x" become "Read     [5" plus the trace state, then "]
// x".
bool Trace_BatchComm(std::string_view label, int32_t number, std::string_view text) {
  if (!WriteToTermIO_BatchComm) return false;
  if (!WriteHeartbeat_BatchComm && MentionsHeartbeat(text)) return false;
  std::string line(label.substr(0, 8));
  line.resize(8, ' ');
  line += " [" + std::to_string(number);
  line += TraceState_BatchComm();
  line += "] ";
  line += text;
  WriteLine_TermIO(StrRef(line));
  return true;
}

// The time stamp has ':', '.' and '/' turned into '-' and spaces into '_' so that it can stand in
// a file name; a receiver on several connections with AddressIndex 1 gets
// "BatchReceiver2Log_<stamp>.txt".
std::string LogName_BatchComm(double now) {
  std::string name = GetSender_BatchComm() ? "BatchSender" : "BatchReceiver";
  if (!GetSender_BatchComm() && Multi_BatchComm()) name += std::to_string(AddressIndex_BatchComm() + 1);
  char time[32] = "";
  ToTime_RealTime(now, time, false);
  std::string stamp(time);
  for (char& c : stamp) {
    if (c == ':' || c == '.' || c == '/') c = '-';
    else if (c == ' ') c = '_';
  }
  return name + "Log_" + stamp + ".txt";
}

// Any log already open is closed first; the new file is created or truncated in the default
// directory. On failure the alert is raised and false is returned with no log open.
bool OpenLog_BatchComm() {
  CloseLog_BatchComm();
  char folder[256] = "";
  GetDirectory_IOFiles(folder);
  const std::string name = std::string(folder) + LogName_BatchComm(Now_BatchComm());
  const int16_t result =
      Open_FileSys(name, kRead_FileSys | kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys, logFd);
  if (result != kNoError_FileSys) {
    logFd = -1;
    Installed_BatchComm().alert("BatchLog Failed");
    return false;
  }
  writeIndex = 0;
  return true;
}

void CloseLog_BatchComm() {
  if (logFd >= 0) Close_FileSys(logFd);
  logFd = -1;
}

bool LogOpen_BatchComm() { return logFd >= 0; }
int32_t DebugWriteIndex_BatchComm() { return writeIndex; }
void SetDebugWriteIndex_BatchComm(int32_t index) { writeIndex = index; }

// Incoming lines get the six-column counter and outgoing ones "   out", which is also six wide, so
// texts line up. An empty incoming text still advances the counter but writes nothing. With
// several connections the index follows, e.g. "    12-1: text".
void LogLine_BatchComm(bool incoming, std::string_view text) {
  if (logFd < 0) return;
  std::string line;
  if (incoming) {
    writeIndex = (writeIndex + 1) % 1000000;
    char counter[8];
    std::snprintf(counter, sizeof counter, "%6d", writeIndex);
    line = counter;
  } else {
    line = "   out";
  }
  if (text.empty()) return;
  if (Multi_BatchComm()) line += "-" + std::to_string(AddressIndex_BatchComm());
  line += ": ";
  line += text;
  line += '\n';
  int64_t count = static_cast<int64_t>(line.size());
  // A log that cannot be written is given up silently: the link works on.
  if (Write_FileSys(logFd, line.data(), count) != kNoError_FileSys) CloseLog_BatchComm();
}

// Shows up to 79 bytes of the reply file starting at regionStart. The current position is saved
// and restored, so the writer goes on where it was; if the first seek fails nothing is shown. Line
// breaks appear as '_' and NUL bytes as 0xA5, so the dump stays on one notebook line.
void DumpOutFile_BatchComm(int32_t fd, int64_t regionStart) {
  char bytes[79];
  int64_t position = 0, at = 0;
  GetPosition_FileSys(fd, position);
  int64_t count = sizeof bytes;
  if (Seek_FileSys(fd, SEEK_SET, regionStart, at) != kNoError_FileSys) return;
  Read_FileSys(fd, bytes, count);
  Seek_FileSys(fd, SEEK_SET, position, at);
  std::string line = "WritePositiveSign : " + std::to_string(count) + " => \"";
  for (int64_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    line += (c == '\r' || c == '\n') ? '_' : c == '\0' ? '\xA5' : c;
  }
  line += '"';
  WriteLine_TermIO(StrRef(line));
}
