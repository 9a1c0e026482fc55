#include "remote/BatchComm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <vector>

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "platform/FileSys.h"
#include "settings/TellTaleFile.h"

std::string InFile_BatchComm = "Y5Batch.In";
std::string OutFile_BatchComm = "Y5Batch.Out";

namespace {

constexpr const char* kInName = "Y5Batch.In";
constexpr const char* kOutName = "Y5Batch.Out";
// A connection's queue never holds more lines than this: a partner that
// keeps queueing cannot exhaust the memory.
constexpr int32_t kMaxPending = 4096;
constexpr int32_t kExtendPiece = 10240;

// A partner block being answered, a slice of lines per poll. Its reply block
// stays marked "-" until the last line is answered.
struct Answer {
  bool active = false;
  int32_t number = 0;  // as taken; traces keep it when "Echo " renumbers the reply
  std::vector<std::string> lines;
  size_t next = 0;
  bool oversized = false;
  int64_t writePos = 0;
  int32_t traced = 0;
};

struct Connection {
  int32_t readSignature = 0;
  int32_t writeSignature = 0;
  int32_t lastOutSignature = 0;
  int32_t lastInSignature = -1;
  std::vector<std::string> pending;
  int32_t capacity = 0;
  Answer answer;
};

struct Link {
  uint8_t status = 0;
  bool isSender = false;
  bool polling = false;
  bool multi = false;
  bool useReply = true;
  int32_t connectionsM1 = 0;
  int32_t address = 0;
  int32_t wantedConnections = 1;
  int32_t wantedAddress = 0;
  int32_t inFd = -1;
  int32_t outFd = -1;
  bool executing = false;
  double minSleep = 0.1;
  double activeSleep = 0.1;
  double nextRead = 0.0;
  double lastWrite = 0.0;
  int32_t timeoutCount = 0;
  bool timeoutOccurred = false;
  bool missmatch = false;
  int64_t writePos = 0;  // where the next content line of the out-file goes
  Connection conn[kMaxConnections_BatchComm];
};

Link state;
std::string folder;

double DefaultNow() { return GetTime_RealTime(); }
void NoBeep() {}
void NoAlert(std::string_view) {}
bool NoMacro(std::string&) { return false; }
bool NotPlaying() { return false; }
void NoWait() {}
void NoFront() {}
bool NoWindow(std::string_view, int32_t) { return false; }
bool NoItem(std::string_view, bool, std::string&, std::string&) { return false; }
void NoRead() {}

Hooks_BatchComm hooks{DefaultNow, NoBeep, NoAlert, NoMacro, NotPlaying, NoWait, NoFront, NoWindow, NoItem, NoRead};

int64_t RegionStart() { return state.multi ? state.address * kRegionSize_BatchComm : 0; }
Connection& Current() { return state.conn[state.address]; }

int32_t NextNumber(int32_t n) { return (n < 0 || n > kMaxSignature_BatchComm) ? 0 : n; }

// The program's line end, as its other text files have it.
std::string_view LineEnd() {
  switch (LineEndMode_IOBase) {
    case 1: return "\r\n";
    case 2: return "\n";
    default: return "\r";
  }
}

std::string Signature(char state, int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%08d", state, std::clamp(number, 0, kMaxField_BatchComm));
  return std::string(text) + std::string(LineEnd());
}

void FileError(std::string_view action, std::string_view name, int16_t code) {
  std::string text(action);
  text += " \"";
  text += name;
  text += "\": ";
  char words[256] = "";
  Message_IOFiles(code, words);
  text += words;
  Message_BatchComm(text);
  Error_BatchComm = kIOError_BatchComm;
}

int16_t WriteAt(int32_t fd, int64_t position, const void* bytes, int64_t count) {
  int64_t at = 0;
  int16_t result = Seek_FileSys(fd, SEEK_SET, position, at);
  if (result != kNoError_FileSys) return result;
  const int64_t wanted = count;
  result = Write_FileSys(fd, bytes, count);
  if (result == kNoError_FileSys && count != wanted) result = kIOError_FileSys;
  return result;
}

// One line from `position`: CR, LF, CR LF or a zero byte end it, the end of
// the file or `limit` too; a line longer than 10,239 characters is split.
// kEndOfFile_FileSys when not one byte could be read.
int16_t ReadLineAt(int32_t fd, int64_t position, int64_t limit, std::string& line, int64_t& next) {
  line.clear();
  next = position;
  char chunk[4096];
  int64_t want = 64;  // a signature line fits: an idle poll reads this little
  bool any = false;
  while (true) {
    if (next >= limit) return any ? kNoError_FileSys : kEndOfFile_FileSys;
    // One positioned read: the poll's only system call while nothing comes.
    const ssize_t got = ::pread(fd, chunk, static_cast<size_t>(std::min<int64_t>({want, sizeof chunk, limit - next})),
                                static_cast<off_t>(next));
    if (got < 0) return ErrnoToCode_FileSys(errno);
    if (got == 0) return any ? kNoError_FileSys : kEndOfFile_FileSys;
    any = true;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\r' || c == '\n' || c == '\0') {
        next += i + 1;
        if (c == '\r') {
          // A CR LF pair is one line end.
          char after = 0;
          if (i + 1 < got) after = chunk[i + 1];
          else if (next < limit && ::pread(fd, &after, 1, static_cast<off_t>(next)) != 1) after = 0;
          if (after == '\n' && next < limit) ++next;
        }
        return kNoError_FileSys;
      }
      line.push_back(c);
      if (static_cast<int32_t>(line.size()) == kLineSize_BatchComm - 1) {
        next += i + 1;
        return kNoError_FileSys;
      }
    }
    next += got;
    want = sizeof chunk;
  }
}

// The header rule: an optionally signed integer after blanks, then a blank
// or the line end. A number the 8-digit field cannot hold could not be
// answered with its own number and is no block number.
bool ReadHeader(std::string_view line, int32_t& number) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  const size_t digits = i;
  int64_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = std::min<int64_t>(value * 10 + (line[i] - '0'), 2147483647);
    ++i;
  }
  if (i == digits || value > kMaxField_BatchComm) return false;
  if (i < line.size() && line[i] != ' ') return false;
  number = static_cast<int32_t>(negative ? -value : value);
  return true;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
  return it != text.end();
}

// A regular file or none: the link never writes through a link or into a
// device that someone put in the place of its files.
bool PlainFileOrMissing(const std::string& name) {
  struct stat info{};
  if (::lstat(name.c_str(), &info) != 0) return true;
  return S_ISREG(info.st_mode);
}

// The file is emptied only once the opened file is known to be the regular
// file its name shows now: a partner that swaps a link in between the look
// and the opening gets a refusal, not our bytes in the file the link points to.
int16_t OpenFile(const std::string& name, uint32_t flags, int32_t& fd) {
  fd = -1;
  if (!PlainFileOrMissing(name)) return kPermission_FileSys;
  int32_t opened = -1;
  int16_t result = Open_FileSys(name, flags & ~kTruncate_FileSys, opened);
  if (result != kNoError_FileSys) return result;
  struct stat held{};
  struct stat named{};
  if (::fstat(opened, &held) != 0 || ::lstat(name.c_str(), &named) != 0 || !S_ISREG(held.st_mode) ||
      !S_ISREG(named.st_mode) || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    Close_FileSys(opened);
    return kPermission_FileSys;
  }
  if (flags & kTruncate_FileSys) result = SetLength_FileSys(opened, 0);
  if (result != kNoError_FileSys) {
    Close_FileSys(opened);
    return result;
  }
  fd = opened;
  return kNoError_FileSys;
}

void CloseFiles() {
  if (state.inFd >= 0) Close_FileSys(state.inFd);
  if (state.outFd >= 0) Close_FileSys(state.outFd);
  state.inFd = state.outFd = -1;
  CloseLog_BatchComm();
}

void ResetConnections() {
  for (Connection& c : state.conn) {
    c.readSignature = c.writeSignature = c.lastOutSignature = 0;
    c.lastInSignature = -1;
    c.pending.clear();
    c.answer = {};
  }
}

// A content line of the out-file at the write position; FALSE on failure
// (reported). The region of a multi-connection file is never left.
bool WriteContent(std::string_view text) {
  std::string line(text.substr(0, kLineSize_BatchComm - 1));
  line += LineEnd();
  if (state.multi && state.writePos + static_cast<int64_t>(line.size()) + 4 > RegionStart() + kRegionSize_BatchComm) {
    Message_BatchComm("Error writing to out-file \"" + OutFile_BatchComm + "\": region full");
    Error_BatchComm = kIOError_BatchComm;
    return false;
  }
  const int16_t result = WriteAt(state.outFd, state.writePos, line.data(), static_cast<int64_t>(line.size()));
  if (result != kNoError_FileSys) {
    FileError("Error writing to out-file", OutFile_BatchComm, result);
    return false;
  }
  state.writePos += static_cast<int64_t>(line.size());
  LogLine_BatchComm(false, text);
  return true;
}

bool WriteSignatureLine(int32_t number) {
  const std::string sig = Signature('-', number);
  const int16_t result = WriteAt(state.outFd, RegionStart(), sig.data(), static_cast<int64_t>(sig.size()));
  if (result != kNoError_FileSys) {
    FileError("Error writing signature", OutFile_BatchComm, result);
    return false;
  }
  state.writePos = RegionStart() + static_cast<int64_t>(sig.size());
  return true;
}

// Ends the block after its last line and makes it complete: "-" and the
// number again, then "+" over the first byte, then a flush.
bool EndBlock(int32_t number) {
  bool ok = true;
  int16_t result = kNoError_FileSys;
  if (state.multi) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    result = WriteAt(state.outFd, state.writePos, zeros, 4);
  } else {
    result = SetLength_FileSys(state.outFd, state.writePos);
  }
  if (result != kNoError_FileSys) {
    FileError("Error terminating out-file", OutFile_BatchComm, result);
    ok = false;
  }
  const int64_t contentEnd = state.writePos;
  if (!WriteSignatureLine(number)) return false;
  state.writePos = contentEnd;
  const char plus = '+';
  result = WriteAt(state.outFd, RegionStart(), &plus, 1);
  if (result != kNoError_FileSys) {
    FileError("Error writing positive signature", OutFile_BatchComm, result);
    return false;
  }
  Sync_FileSys(state.outFd);
  Connection& c = Current();
  c.lastOutSignature = number;
  state.lastWrite = Now_BatchComm();
  c.readSignature = c.writeSignature = number;
  if (DebugOutFile_BatchComm) DumpOutFile_BatchComm(state.outFd, RegionStart());
  return ok;
}

// Completes the block being written: the queued lines, a polling sender's
// heartbeat, the end.
bool CompleteBlock(int32_t number) {
  bool ok = true;
  Connection& c = Current();
  for (const std::string& line : c.pending) {
    if (line.empty()) continue;
    Trace_BatchComm(DebugLogToTermIO_BatchComm ? "appended" : "message ", number, line);
    if (!WriteContent(line)) ok = false;
  }
  c.pending.clear();
  if (state.isSender && state.polling && !WriteContent("Heartbeat")) ok = false;
  return EndBlock(number) && ok;
}

// A whole block of its own: the "Started" of the start-up, a line written at
// once in bidirectional mode, the close's last lines.
bool WriteWholeBlock(int32_t number, const std::vector<std::string>& lines) {
  if (!WriteSignatureLine(number)) return false;
  bool ok = true;
  for (const std::string& line : lines)
    if (!WriteContent(line)) ok = false;
  return EndBlock(number) && ok;
}

void Push(int32_t connection, std::string_view text, bool replace) {
  Connection& c = state.conn[connection];
  if (replace && !c.pending.empty()) {
    const std::string_view word = text.substr(0, text.find(' '));
    std::erase_if(c.pending, [&](const std::string& line) { return line.starts_with(word); });
  }
  if (static_cast<int32_t>(c.pending.size()) >= c.capacity) {
    if (c.capacity >= kMaxPending) {
      Message_BatchComm(" ## Batch Communication: Output buffer overflow ## ");
      return;
    }
    c.capacity = (static_cast<int32_t>(c.pending.size()) / 32 + 1) * 32;
    c.pending.reserve(static_cast<size_t>(c.capacity));
  }
  c.pending.emplace_back(text.substr(0, kLineSize_BatchComm - 1));
  if (DebugLogToTermIO_BatchComm) Trace_BatchComm("push    ", c.writeSignature, text);
}

// TRUE when the byte at `position` of the in-file ends a line.
bool EndsLine(int64_t position) {
  char byte = 'x';
  if (::pread(state.inFd, &byte, 1, static_cast<off_t>(position)) != 1) return false;
  return byte == '\0' || byte == '\r' || byte == '\n';
}

// TRUE when a line with text begins at `position` (the LF of a CR LF pair
// that was cut there belongs to the line before).
bool TextFollows(int64_t position) {
  char bytes[2] = {};
  const ssize_t got = ::pread(state.inFd, bytes, 2, static_cast<off_t>(position));
  if (got < 1) return false;
  int32_t at = 0;
  char before = 0;
  if (bytes[0] == '\n' && ::pread(state.inFd, &before, 1, static_cast<off_t>(position - 1)) == 1 && before == '\r') {
    if (got < 2) return false;
    at = 1;
  }
  return bytes[at] != '\0' && bytes[at] != '\r' && bytes[at] != '\n';
}

// The lines of the partner's block after its signature line, up to the
// first empty line (or zero byte) or the end of the file, and no further than
// the block limit: `oversized` tells that more lines followed.
bool ReadBlockLines(int64_t position, std::vector<std::string>& lines, bool& oversized) {
  lines.clear();
  oversized = false;
  const int64_t limit = std::min(RegionStart() + kRegionSize_BatchComm, position + kMaxBlock_BatchComm);
  std::string line;
  while (true) {
    int64_t next = position;
    const int16_t result = ReadLineAt(state.inFd, position, limit, line, next);
    if (result == kEndOfFile_FileSys) {
      oversized = position >= limit && TextFollows(position);
      return true;
    }
    if (result != kNoError_FileSys) return false;
    if (next >= limit && !EndsLine(next - 1)) {
      // A line cut by the limit is never taken as a command.
      oversized = true;
      return true;
    }
    if (line.empty()) return true;
    lines.push_back(line);
    position = next;
  }
}

// The first lines of each block reach the notebook, then one line says that
// the rest goes untraced: a long block leaves the notebook's history alone.
void TraceAnswer(Answer& a, std::string_view label, int32_t number, std::string_view text) {
  if (a.traced < kTracedLines_BatchComm) {
    if (Trace_BatchComm(label, number, text)) ++a.traced;
  } else if (a.traced == kTracedLines_BatchComm) {
    Message_BatchComm("Batch block " + std::to_string(number) + ": further lines are not traced.");
    ++a.traced;
  }
}

// The lines beyond the block limit are left alone: one error reply tells
// the partner, one notebook line the person.
void RefuseRest(int32_t number) {
  const std::string limit = std::to_string(kMaxBlock_BatchComm);
  StartLine_BatchComm("block");
  Command_BatchComm = "block longer than " + limit + " bytes";
  Error_BatchComm = kRange_BatchComm;
  FinishLine_BatchComm();
  WriteContent(OutputString_BatchComm);
  Message_BatchComm("Batch block " + std::to_string(number) + " is longer than " + limit +
                    " bytes: the lines beyond were not run.");
}

// Answers the next slice of the block's lines into the out-file. TRUE when
// the block is done: its last line answered, or a line ended the block.
bool AnswerSlice(Answer& a, bool& stop, bool& shutdown, bool (*commandProc)()) {
  const int32_t number = a.number;
  for (int32_t n = 0; n < kSliceLines_BatchComm && a.next < a.lines.size(); ++n) {
    const std::string line = std::move(a.lines[a.next++]);
    LogLine_BatchComm(true, line);
    if (!StartLine_BatchComm(line)) return true;
    TraceAnswer(a, "received", number, line);
    bool wait = false;
    const bool last = Interpret_BatchComm(commandProc, stop, shutdown, wait);
    FinishLine_BatchComm();
    if (!OutputString_BatchComm.empty()) {
      WriteContent(OutputString_BatchComm);
      TraceAnswer(a, "answer  ", number, OutputString_BatchComm);
    }
    if (last) return true;
    if (wait) hooks.waitForMacro();
  }
  if (a.next < a.lines.size()) return false;
  if (a.oversized) RefuseRest(number);
  return true;
}

// Reads the partner's signature; TRUE when a block is to be answered, with
// `handle` TRUE when its lines are new. The block's lines are read at once
// and the signature again after them: a block that the partner began to
// rewrite meanwhile is left for the next poll.
bool ReadPartnerSignature(bool& handle) {
  handle = false;
  Connection& c = Current();
  std::string line;
  int64_t next = 0;
  const int64_t start = RegionStart();
  const int16_t result = ReadLineAt(state.inFd, start, start + kRegionSize_BatchComm, line, next);
  if (result != kNoError_FileSys && result != kEndOfFile_FileSys) {
    Error_BatchComm = kIOError_BatchComm;
    return false;
  }
  if (result == kNoError_FileSys) LogLine_BatchComm(true, line);
  if (line.empty()) {
    c.readSignature = 0;
    return false;
  }
  if (line[0] == '-' || line == "+") return false;
  int32_t number = 0;
  if (!ReadHeader(line, number)) {
    hooks.beep();
    WriteLine_TermIO("  ## syntax error in command header! ##  ");
    WriteLine_TermIO(StrRef("  ## -> \"" + line + "\"  "));
    return false;
  }
  if (number < 0) return false;
  const bool fresh = number != c.lastInSignature;
  Answer& a = c.answer;
  a.lines.clear();
  a.oversized = false;
  if (fresh) {
    if (!ReadBlockLines(next, a.lines, a.oversized)) {
      Error_BatchComm = kIOError_BatchComm;
      return false;
    }
    hooks.blockRead();
    std::string again;
    int64_t after = 0;
    if (ReadLineAt(state.inFd, start, start + kRegionSize_BatchComm, again, after) != kNoError_FileSys ||
        again != line)
      return false;
  }
  if (!state.isSender || !state.polling) {
    if (!fresh) return false;
    c.readSignature = c.lastInSignature = number;
    handle = true;
    return true;
  }
  if (number == c.lastOutSignature) {
    state.timeoutCount = 0;
    state.activeSleep = state.minSleep;
  } else {
    state.missmatch = true;
    if (DebugLogToTermIO_BatchComm)
      Trace_BatchComm("reading ", number, "NewSignature <> LastOutSignature");
    const double now = Now_BatchComm();
    if (now - state.lastWrite < 2.0) return false;
    ++state.timeoutCount;
    if (state.timeoutCount == 3) {
      state.activeSleep = 5.0 * state.minSleep;
      state.nextRead += 4.0 * state.activeSleep;
    }
    if (state.timeoutCount > 6) {
      state.timeoutOccurred = true;
      Message_BatchComm("Slave application not answering.");
    }
  }
  handle = number != c.lastInSignature;
  int32_t following = NextNumber(number + 2);
  if (following == c.lastOutSignature) following = NextNumber(following + 2);
  c.readSignature = following;
  c.lastInSignature = number;
  return true;
}

// Takes a new partner block or answers the next slice of the one taken;
// the reply block is completed after its last line.
bool ServeConnection(bool (*commandProc)(), void (*shutdownProc)(), void (*endProc)()) {
  Connection& c = Current();
  Answer& a = c.answer;
  if (a.active) {
    state.writePos = a.writePos;
  } else {
    bool handle = false;
    if (!ReadPartnerSignature(handle)) return false;
    if (!WriteSignatureLine(c.readSignature)) return false;
    Sync_FileSys(state.outFd);
    state.status = 2;
    if (!handle) a = {};
    a.active = true;
    a.number = c.readSignature;
  }
  state.executing = true;
  bool stop = false, shutdown = false;
  if (!AnswerSlice(a, stop, shutdown, commandProc)) {
    a.writePos = state.writePos;
    state.executing = false;
    // The rest follows at the main loop's next pass, not a period later.
    state.nextRead = std::min(state.nextRead, Now_BatchComm());
    return true;
  }
  a = {};
  const bool ok = CompleteBlock(c.readSignature);
  state.executing = false;
  if (stop || shutdown) {
    CloseFiles();
    Message_BatchComm(shutdown ? "Batch processing stopped: shutdown..." : "Batch processing stopped.");
    state.status = 3;
    if (endProc) endProc();
    if (shutdown && shutdownProc) shutdownProc();
  }
  return ok;
}

// A start retried every second while the partner has not made the files
// yet tells the notebook once, not every second.
bool retrying = false;

bool OpenFailed(std::string_view action, const std::string& name, int16_t code) {
  if (retrying && action == "Error opening") Error_BatchComm = kIOError_BatchComm;
  else FileError(action, name, code);
  CloseFiles();
  return false;
}

bool ExtendFile(int32_t fd, const std::string& name, int64_t size, bool fromStart) {
  int64_t length = 0;
  if (GetLength_FileSys(fd, length) != kNoError_FileSys) length = 0;
  int64_t at = fromStart ? 0 : length;
  static const uint8_t zeros[kExtendPiece] = {};
  while (at < size) {
    const int64_t piece = std::min<int64_t>(kExtendPiece, size - at);
    const int16_t result = WriteAt(fd, at, zeros, piece);
    if (result != kNoError_FileSys) return OpenFailed("Error extending", name, result);
    at += piece;
  }
  Sync_FileSys(fd);
  return true;
}

}  // namespace

void InstallHooks_BatchComm(const Hooks_BatchComm& h) {
  hooks.now = h.now ? h.now : DefaultNow;
  hooks.beep = h.beep ? h.beep : NoBeep;
  hooks.alert = h.alert ? h.alert : NoAlert;
  hooks.playMacro = h.playMacro ? h.playMacro : NoMacro;
  hooks.macroPlaying = h.macroPlaying ? h.macroPlaying : NotPlaying;
  hooks.waitForMacro = h.waitForMacro ? h.waitForMacro : NoWait;
  hooks.applicationToFront = h.applicationToFront ? h.applicationToFront : NoFront;
  hooks.windowAction = h.windowAction ? h.windowAction : NoWindow;
  hooks.getItem = h.getItem ? h.getItem : NoItem;
  hooks.blockRead = h.blockRead ? h.blockRead : NoRead;
}

const Hooks_BatchComm& Installed_BatchComm() { return hooks; }

double Now_BatchComm() { return hooks.now(); }

void SetPath_BatchComm(std::string_view path) { folder = path; }

void InitModule_BatchComm() {
  CloseFiles();
  state = Link{};
  InFile_BatchComm = kInName;
  OutFile_BatchComm = kOutName;
  InputString_BatchComm.clear();
  OutputString_BatchComm.clear();
  Command_BatchComm.clear();
  Error_BatchComm = 0;
  WriteToTermIO_BatchComm = true;
  WriteHeartbeat_BatchComm = false;
  DebugLogToTermIO_BatchComm = false;
  DebugOutFile_BatchComm = false;
}

bool Startup_BatchComm(bool isSender, bool polling, int32_t connections, int32_t address) {
  CloseFiles();
  ResetConnections();
  state.status = 1;
  state.isSender = isSender;
  state.polling = polling;
  state.wantedConnections = connections;
  state.wantedAddress = address;
  state.connectionsM1 = connections - 1;
  state.multi = polling && connections > 1;
  state.useReply = !Exists_TellTaleFile("BatchUseReply.Off");
  if (!state.multi || state.connectionsM1 < 0 || state.connectionsM1 > 3 || address < 0 || address > 3) {
    state.connectionsM1 = 0;
    state.address = 0;
    state.multi = false;
  } else {
    state.address = isSender ? 0 : address;
  }
  state.timeoutOccurred = state.missmatch = false;
  state.timeoutCount = 0;
  InFile_BatchComm = folder + (isSender ? kOutName : kInName);
  OutFile_BatchComm = folder + (isSender ? kInName : kOutName);

  int16_t result = isSender ? OpenFile(InFile_BatchComm, kRead_FileSys | kWrite_FileSys | kCreate_FileSys |
                                                             kTruncate_FileSys, state.inFd)
                            : OpenFile(InFile_BatchComm, kRead_FileSys, state.inFd);
  if (result != kNoError_FileSys) return OpenFailed("Error opening", InFile_BatchComm, result);
  const int64_t regionSize = (state.connectionsM1 + 1) * kRegionSize_BatchComm;
  if (!isSender) {
    std::string line;
    int64_t next = 0;
    result = ReadLineAt(state.inFd, RegionStart(), RegionStart() + kRegionSize_BatchComm, line, next);
    if (result == kNoError_FileSys) {
      int32_t number = 0;
      if (!ReadHeader(line, number) || ContainsNoCase(line, "SHUTDOWN") || ContainsNoCase(line, "TERMINATE")) {
        hooks.beep();
        SetHighlight_TermIO(true);
        WriteLine_TermIO(StrRef("Syntax error in \"" + InFile_BatchComm + "\" header!"));
        SetHighlight_TermIO(false);
        CloseFiles();
        return false;
      }
      Current().readSignature = Current().lastInSignature = std::max(number, 0);
    }
    if (state.multi) {
      int64_t length = 0;
      GetLength_FileSys(state.inFd, length);
      if (length < regionSize) return OpenFailed("Error extending", InFile_BatchComm, kEndOfFile_FileSys);
    }
  }
  const uint32_t outFlags = (!isSender && state.multi)
                                ? kRead_FileSys | kWrite_FileSys
                                : kRead_FileSys | kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys;
  result = OpenFile(OutFile_BatchComm, outFlags, state.outFd);
  if (result != kNoError_FileSys) return OpenFailed("Error opening", OutFile_BatchComm, result);
  if (state.multi) {
    if (isSender && !ExtendFile(state.inFd, InFile_BatchComm, regionSize, true)) return false;
    if (!ExtendFile(state.outFd, OutFile_BatchComm, regionSize, isSender)) return false;
  }
  DebugOutFile_BatchComm = Exists_TellTaleFile("BatchLogOutFile.On");
  if (Exists_TellTaleFile("BatchCommDebug.On") && OpenLog_BatchComm()) {
    LogLine_BatchComm(true, InFile_BatchComm);
    LogLine_BatchComm(false, OutFile_BatchComm);
  }
  if (state.multi && isSender) {
    for (int32_t i = 0; i <= state.connectionsM1; ++i) {
      state.address = i;
      WriteWholeBlock(state.conn[i].writeSignature, {"Started"});
    }
  } else {
    WriteWholeBlock(Current().writeSignature, {"Started"});
  }
  return true;
}

bool Process_BatchComm(bool (*commandProc)(), void (*shutdownProc)(), void (*endProc)()) {
  const double now = Now_BatchComm();
  if (now < state.nextRead) return false;
  if (state.inFd < 0) {
    retrying = true;
    const bool started = state.status != 3 && Startup_BatchComm(state.isSender, state.polling, state.wantedConnections,
                                                               state.wantedAddress);
    retrying = false;
    if (started) {
      Message_BatchComm("File \"" + InFile_BatchComm + "\" found, ");
      Message_BatchComm("batch processing started.");
      return true;
    }
    state.nextRead = now + 1.0;
    return false;
  }
  state.nextRead = now + state.activeSleep;
  if (state.executing) return false;
  if (state.multi && state.isSender) {
    bool result = false;
    for (int32_t i = 0; i <= state.connectionsM1 && state.inFd >= 0; ++i) {
      state.address = i;
      result = ServeConnection(commandProc, shutdownProc, endProc);
    }
    return result;
  }
  return ServeConnection(commandProc, shutdownProc, endProc);
}

void WriteToOutFile_BatchComm(std::string_view text, bool replace, int32_t connection) {
  if (state.outFd < 0 || text.empty()) return;
  if (connection < 0 || connection > state.connectionsM1) connection = state.address;
  // While a block is being answered its region belongs to the reply: a line
  // sent then leaves with that block.
  if (state.polling || state.executing || Current().answer.active) {
    Push(connection, text, replace);
    return;
  }
  Connection& c = Current();
  c.writeSignature = NextNumber(c.writeSignature + 2);
  Trace_BatchComm("message ", c.writeSignature, text);
  WriteWholeBlock(c.writeSignature, {std::string(text)});
}

void Shutdown_BatchComm() {
  // A block left half answered is dropped: the link's last block replaces it.
  for (Connection& c : state.conn) c.answer = {};
  if (state.outFd >= 0) {
    const int32_t first = state.multi && state.isSender ? 0 : state.address;
    const int32_t last = state.multi && state.isSender ? state.connectionsM1 : state.address;
    for (int32_t i = first; i <= last; ++i) {
      state.address = i;
      WriteToOutFile_BatchComm("Terminated", true, i);
    }
    if (state.polling) {
      for (int32_t i = first; i <= last && state.inFd >= 0; ++i) {
        state.address = i;
        Connection& c = state.conn[i];
        const int32_t number = NextNumber(c.readSignature + 2);
        if (WriteSignatureLine(number)) CompleteBlock(number);
      }
    }
  }
  const bool wasOpen = state.inFd >= 0 || state.outFd >= 0;
  CloseFiles();
  ResetConnections();
  if (wasOpen && !(state.isSender && state.polling)) DeleteFiles_BatchComm();
  state.status = 3;
  for (Connection& c : state.conn) {
    c.pending = {};
    c.capacity = 0;
  }
}

void DeleteFiles_BatchComm() {
  if (PlainFileOrMissing(InFile_BatchComm)) Remove_FileSys(InFile_BatchComm);
  if (PlainFileOrMissing(OutFile_BatchComm)) Remove_FileSys(OutFile_BatchComm);
}

bool Running_BatchComm() { return state.inFd >= 0; }
bool GetTimeout_BatchComm() { return state.timeoutOccurred; }
bool GetSender_BatchComm() { return state.isSender; }
bool GetPolling_BatchComm() { return state.polling; }
void GetSignatures_BatchComm(int32_t& read, int32_t& write) {
  read = Current().readSignature;
  write = Current().writeSignature;
}
uint8_t Status_BatchComm() { return state.status; }
double MinSleepTime_BatchComm() { return state.minSleep; }
double NextReadTime_BatchComm() { return state.nextRead; }
int32_t Connections_BatchComm() { return state.connectionsM1 + 1; }
int32_t AddressIndex_BatchComm() { return state.address; }
int32_t PendingCount_BatchComm(int32_t c) { return static_cast<int32_t>(state.conn[c & 3].pending.size()); }
int32_t PendingCapacity_BatchComm(int32_t c) { return state.conn[c & 3].capacity; }
bool Executing_BatchComm() { return state.executing; }
bool UseReplyPrefix_BatchComm() { return state.polling && state.useReply; }
bool Multi_BatchComm() { return state.multi; }

void SetSleep_BatchComm(double period) {
  state.minSleep = state.activeSleep = period;
  state.nextRead = Now_BatchComm() + period;
  state.timeoutOccurred = false;
}

// The file layout stays as the start made it: every connection keeps its
// region whichever mode one partner switches to.
void SetPolling_BatchComm(bool polling) { state.polling = polling; }

void AddReadSignature_BatchComm(int32_t delta) {
  Connection& c = Current();
  c.readSignature = NextNumber(c.readSignature + delta);
}

void Queue_BatchComm(int32_t connection, std::string_view text, bool replace) {
  if (connection < 0 || connection > state.connectionsM1) return;
  Push(connection, text, replace);
}

void Stop_BatchComm() { state.status = 3; }

std::string TraceState_BatchComm() {
  if (!DebugLogToTermIO_BatchComm || !state.isSender || !state.polling) return "";
  std::string text = "," + std::to_string(state.timeoutCount);
  if (state.missmatch) text += ",missed";
  if (state.timeoutOccurred) text += ",timeout";
  return text;
}
