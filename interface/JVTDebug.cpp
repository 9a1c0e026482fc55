/*
 * Collects debug trace lines in a 64 KiB in-memory buffer and writes them to a log file only on
 * flush, so a writer on any thread just copies bytes under a short lock. Activate_JVTDebug decides
 * from the switch files and the status whether to open a file named by MakeFileName_JVTDebug; for
 * type 3 it hands logging to the KYV44 driver instead. The status gates every step: only Writing
 * accepts lines, and Failed stops flushing. Flush_JVTDebug is the one place both locks are held,
 * taking fileLock before bufferLock.
 */
#include "interface/JVTDebug.h"

#include "interface/ADTimerTask.h"
#include "interface/JVTState.h"
#include "interface/Kyv44Interface.h"

#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/TellTaleFile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

bool DebugOn_JVTDebug = false;
char DebugFile_JVTDebug[256] = "";

namespace {

std::atomic<DebugStatus> status{DebugStatus::Never};
ByteFile logFile;
std::mutex fileLock;                 // the file and the flush
std::mutex bufferLock;               // the pending lines
constexpr size_t kBufferBytes = 1 << 16;
char pending[kBufferBytes];
size_t pendingBytes = 0;
// Lines refused because the buffer was full; the next flush reports this count and resets it.
int64_t droppedLines = 0;

void CloseFile() {
  const std::lock_guard<std::mutex> guard(fileLock);
  if (logFile.open) Close_IOBytes(logFile);
}

}  // namespace

void InitModule_JVTDebug() {
  // Closes without flushing, so any pending lines are discarded along with the counters below.
  CloseFile();
  status = DebugStatus::Never;
  DebugOn_JVTDebug = false;
  DebugFile_JVTDebug[0] = '\0';
  const std::lock_guard<std::mutex> guard(bufferLock);
  pendingBytes = 0;
  droppedLines = 0;
}

DebugStatus DebugStatus_JVTDebug() {
  return status;
}

void SetStatus_JVTDebug(DebugStatus s) {
  status = s;
}

void MakeFileName_JVTDebug(int32_t type, double time, StrVar name) {
  static const char* const kPrefixes[] = {"JVT21_", "JVT23_", "JVT3200_", "KYV44_"};
  char text[256];
  // Types 0 to 3 pick a prefix by their index in kPrefixes; any other type gets the placeholder
  // prefix.
  Assign_Strings(text, type >= 0 && type <= 3 ? StrRef::FromC(kPrefixes[type]) : StrRef("JVT??_"));
  char date[64] = "";
  ToDate_RealTime(time, date, true, false);
  for (char& c : date) {
    if (c == '\0') break;
    if (c == ' ') c = '_';
    if (c == '.' || c == '/' || c == ':') c = '-';
  }
  Concat_Strings(text, date);
  Concat_Strings(text, type == 3 ? StrRef(".html") : StrRef(".txt"));
  ExtendFileName_IOBase(text, name);
}

void Activate_JVTDebug() {
  // Shutdown flushes and closes any earlier log and turns a Requested, Writing or Paused status
  // back into Requested, so an earlier request stays in force here even without the switch file.
  Shutdown_JVTDebug();
  SetDebug_ADTimerTask(false);
  if (Exists_TellTaleFile("JVTDebug.On")) {
    DebugOn_JVTDebug = true;
    status = DebugStatus::Requested;
  }
  if (status != DebugStatus::Requested) return;
  const int32_t type = static_cast<int32_t>(facade_JVT.type);
  MakeFileName_JVTDebug(type, GetTime_RealTime(), DebugFile_JVTDebug);
  // The KYV44's driver keeps its own log under this name.
  if (type == 3) {
    ActivateLogging_Kyv44Interface();
    return;
  }
  bool opened = false;
  {
    const std::lock_guard<std::mutex> guard(fileLock);
    opened = Open_IOBytes(DebugFile_JVTDebug, nullptr,
                          kWrite_FileOpenMode | kCreate_FileOpenMode | kShared_FileOpenMode, logFile);
  }
  if (!opened) {
    status = DebugStatus::Failed;
    DebugOn_JVTDebug = false;
    char text[256] = "ADTimerTask Debug file not created: ";
    char message[128] = "";
    Message_IOFiles(GetError_IOFiles(), message);
    Concat_Strings(text, message);
    WriteAlertLine_TermIO(text);
    return;
  }
  // The file is open but idle until ADTaskDebug.On also exists; while Paused, DebugWrite drops
  // every line.
  status = DebugStatus::Paused;
  if (Exists_TellTaleFile("ADTaskDebug.On")) {
    status = DebugStatus::Writing;
    SetDebug_ADTimerTask(true);
  }
}

void Shutdown_JVTDebug() {
  Flush_JVTDebug();
  CloseFile();
  DebugFile_JVTDebug[0] = '\0';
  if (status >= DebugStatus::Requested) status = DebugStatus::Requested;
}

void DebugWrite_JVTDebug(StrRef text) {
  if (status != DebugStatus::Writing) return;
  const size_t length = static_cast<size_t>(text.length());
  const std::lock_guard<std::mutex> guard(bufferLock);
  // The line and its newline must both fit: with 65530 bytes pending, a 5-character line fills the
  // buffer exactly, while a 6-character one is counted as dropped.
  if (pendingBytes + length + 1 > kBufferBytes) {
    ++droppedLines;
    return;
  }
  std::memcpy(pending + pendingBytes, text.chars, length);
  pendingBytes += length;
  pending[pendingBytes++] = '\n';
}

void DebugTitleAndTime_JVTDebug(StrRef title, StrVar line) {
  Assign_Strings(line, title);
  Concat_Strings(line, " ");
  char time[32] = "";
  ToTime_RealTime(GetTime_RealTime(), time, true);
  Concat_Strings(line, time);
  Concat_Strings(line, "  ");
}

void Flush_JVTDebug() {
  // Static to keep the 64 KiB copy off the stack; it is used only while fileLock is held.
  static char chunk[kBufferBytes];
  const std::lock_guard<std::mutex> file(fileLock);
  size_t bytes = 0;
  int64_t dropped = 0;
  {
    const std::lock_guard<std::mutex> guard(bufferLock);
    // The buffer is drained even when no file is open, so lines written then are lost rather than
    // kept for a later file.
    bytes = pendingBytes;
    std::memcpy(chunk, pending, bytes);
    pendingBytes = 0;
    dropped = droppedLines;
    droppedLines = 0;
  }
  if (!logFile.open || status == DebugStatus::Failed) return;
  bool ok = bytes == 0 || Write_IOBytes(logFile, static_cast<int32_t>(bytes), chunk);
  if (ok && dropped > 0) {
    char note[64];
    const int n = std::snprintf(note, sizeof note, "(%lld lines lost: log buffer full)\n", static_cast<long long>(dropped));
    ok = Write_IOBytes(logFile, n, note);
  }
  // Failed makes DebugWrite refuse lines and makes later flushes skip the file.
  if (!ok) status = DebugStatus::Failed;
}
