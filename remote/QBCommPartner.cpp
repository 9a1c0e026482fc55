/*
 * Fetches the samples of traces that partner program instances recorded, for channels whose text
 * declares a partner, and copies them into this program's traces. For each connection, the first
 * declared trace of a sweep asks the partner for its data file name once, opens that file for
 * reading and keeps it in externalFile until Close_QBCommIO. Next it asks for the sweep table and
 * parses it into a PartnerSweep_QBCommIO. Then each trace is read from the file at the offset the
 * table gives, scaled, and optionally stored and redisplayed. Each question to the partner runs
 * the batch poll in a loop until the answer arrives or the deadline passes.
 */
#include "remote/QBCommPartner.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "platform/FileConfine.h"
#include "platform/FileSys.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommIO.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/VectorUt.h"

namespace {

// Longest file name accepted from the partner's "GetParameters" reply.
constexpr int32_t kMaxNameLength = 256;
// Only this many characters of the reply line are searched for the quoted name.
constexpr size_t kInputLine = 1024;

// The default wait between polls; the test `!(seconds > 0.0)` also returns at once for NaN.
// Example: 0.25 s gives tv_sec 0 and tv_nsec 250000000.
void SleepForPartner(double seconds) {
  if (!(seconds > 0.0)) return;
  timespec span{};
  span.tv_sec = static_cast<time_t>(seconds);
  span.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  nanosleep(&span, nullptr);
}

// Replaced through InstallPartnerHooks_QBCommIO, so tests can pass virtual time instead of
// sleeping.
PartnerHooks_QBCommIO partnerHooks{SleepForPartner};

// One partner data file per connection, open from the first partner trace
// of a series to its end.
int32_t externalFile[kMaxConnections_BatchComm] = {-1, -1, -1, -1};

// Every failure of this file ends up here as one highlighted notebook line.
void PartnerFail(std::string_view text) {
  SetHighlight_TermIO(true);
  WriteLine_TermIO(StrRef(text));
  SetHighlight_TermIO(false);
}

// The file system code is turned into its message text, placed between `what` and the closing
// marks.
void PartnerFileError(std::string_view what, int16_t code) {
  char message[256] = "";
  Message_IOFiles(code, StrVar(message));
  PartnerFail(std::string(what) + message + " ## ");
}

// The upper-case copy has the same length as `text`, so a position found in it is also valid in
// `text`.
std::string UpperPartner(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The number at `at` after any blanks; `at` moves past it.
template <typename Number>
bool ReadNumber(std::string_view text, size_t& at, Number& value) {
  while (at < text.size() && text[at] == ' ') ++at;
  // An optional '+' is skipped because std::from_chars does not accept one. For floating types,
  // infinities and NaN are refused, so only finite values reach the trace.
  if (at >= text.size()) return false;
  const char* first = text.data() + at;
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc()) return false;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return false;
  }
  // `at` is moved only on success, so a failed read leaves it where it was.
  at = static_cast<size_t>(end - text.data());
  return true;
}

// The next number after one separator character.
template <typename Number>
bool ReadField(std::string_view text, size_t& at, Number& value) {
  // The separator can be any single character; it is skipped without being checked.
  if (at >= text.size()) return false;
  ++at;
  return ReadNumber(text, at, value);
}

// An entry is the source trace count, from 1 to kPartnerTraces_QBCommIO, and then twelve fields
// each after one separator. It is stored at index count - 1, so count 3 fills sweep[2]. A later
// entry with the same count overwrites the earlier one.
bool ReadEntry(std::string_view text, size_t& at, PartnerSweep_QBCommIO& sweep) {
  int32_t count = 0;
  if (!ReadNumber(text, at, count) || count < 1 || count > kPartnerTraces_QBCommIO) return false;
  PartnerTrace_QBCommIO t;
  int32_t format = 0, little = 0, temporary = 0;
  if (!ReadField(text, at, t.points) || !ReadField(text, at, t.xInterval) || !ReadField(text, at, t.dataFactor) ||
      !ReadField(text, at, t.integerOffset) || !ReadField(text, at, t.yRange) || !ReadField(text, at, t.zeroOffset) ||
      !ReadField(text, at, t.dataOffset) || !ReadField(text, at, t.interleaveSize) ||
      !ReadField(text, at, t.interleaveSkip) || !ReadField(text, at, format) || !ReadField(text, at, little) ||
      !ReadField(text, at, temporary))
    return false;
  // The format must fit in uint8_t. The two flags are true for any positive number.
  if (format < 0 || format > 255) return false;
  t.dataFormat = static_cast<uint8_t>(format);
  t.littleEndian = little > 0;
  t.inTempFile = temporary > 0;
  sweep[static_cast<size_t>(count - 1)] = t;
  return true;
}

// Polls the link until a line beginning with `word` came or the deadline
// passed; every other line is handled by the dispatcher as usual.
bool WaitForAnswer(const std::string& word, double deadline) {
  // The flag is cleared first, so a line received before this wait cannot count as the answer.
  CommandReceived_QBCommIO = false;
  CommandWaiting_QBCommIO = word;
  bool received = false;
  while (true) {
    // Each poll lets the dispatcher handle whatever line came in. The loop ends only once
    // CommandReceived_QBCommIO turns true or the deadline passes.
    Process_QBComm();
    if (CommandReceived_QBCommIO) {
      received = true;
      break;
    }
    const double now = Now_BatchComm();
    if (now >= deadline) break;
    // The sleep lasts until the next read is due, at least 0.5 ms and at most the time left.
    // Example: a read due in 10 ms with 1.5 s left waits 0.01 s.
    partnerHooks.wait(std::clamp(NextReadTime_BatchComm() - now, 0.0005, deadline - now));
  }
  // Both fields are reset on either outcome, so no stale waiting word stays behind after a
  // timeout.
  CommandWaiting_QBCommIO.clear();
  CommandReceived_QBCommIO = false;
  if (!received) PartnerFail(" ## Communication error: timeout ## ");
  return received;
}

// Sends `command` to the one connection and waits for a line that starts with `reply` in its
// prefixed form.
bool Exchange(int32_t connection, std::string_view command, std::string_view reply, double deadline) {
  WriteToOutFile_QBCommIO(command, true, connection);
  return WaitForAnswer(AddPrefix_BatchComm(reply), deadline);
}

bool GetExternalFile(int32_t connection) {
  // The reply has to carry the name in double quotes somewhere after "GetParameters". If either
  // quote is missing, the exchange fails.
  if (!Exchange(connection, "GetParameters DataFile", "GetParameters", Now_BatchComm() + kPartnerWait_QBCommIO))
    return false;
  const std::string line = LastInput_QBCommIO.substr(0, kInputLine);
  const size_t word = line.find("GetParameters");
  const size_t open = word == std::string::npos ? std::string::npos : line.find('"', word);
  const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
  if (close == std::string::npos) {
    PartnerFail(" ## Communication error: imput command too long ## ");
    return false;
  }
  // Only the text between the first two quotes is used; for example, `GetParameters "/data/a.dat"`
  // gives /data/a.dat.
  const std::string name = line.substr(open + 1, close - open - 1);
  if (name.size() > kMaxNameLength) {
    PartnerFail(" ## Communication error: filename too long ## ");
    return false;
  }
  // Only a plain file can hold a partner's sweeps; opening a pipe or device
  // the partner names could block the program or read without end.
  ItemKind_FileSys kind = ItemKind_FileSys::missing;
  int64_t length = 0;
  // A file that is missing is reported as not found. Any other item that is not a file, such as a
  // folder, is reported as access denied.
  const int16_t found = Stat_FileSys(name, kind, length);
  if (found != kNoError_FileSys || kind != ItemKind_FileSys::file) {
    PartnerFileError(" ## Error opening external file: ",
                     found != kNoError_FileSys ? found : kind == ItemKind_FileSys::missing ? kNotFound_FileSys
                                                                                           : kAccessDenied_FileSys);
    return false;
  }
  // The file may change between the look and the open: the open itself
  // waits for nothing and takes only a regular file (a confinement without
  // folders writes nowhere).
  int32_t fd = -1;
  int16_t result = kNoError_FileSys;
  {
    // An empty folder list confines writing to nowhere for the duration of the open. The scope
    // closes the confinement before the result is checked.
    Confinement_FileConfine readOnly({});
    result = Open_FileSys(name, kRead_FileSys, fd);
  }
  if (result != kNoError_FileSys) {
    PartnerFileError(" ## Error opening external file: ", result);
    return false;
  }
  // The descriptor stays open for later sweeps until Close_QBCommIO.
  externalFile[connection] = fd;
  return true;
}

bool ReadTraceInfo(int32_t connection, PartnerSweep_QBCommIO& sweep) {
  // All counts are set to zero first, so a trace missing from the reply reads as unlisted and not
  // as left over from an earlier sweep.
  for (PartnerTrace_QBCommIO& t : sweep) t.points = 0;
  if (externalFile[connection] < 0 && !GetExternalFile(connection)) return false;
  // One deadline covers all the repeats, so a partner that keeps answering "Query_Acquiring" fails
  // after kPartnerWait_QBCommIO seconds in total.
  const double deadline = Now_BatchComm() + kPartnerWait_QBCommIO;
  while (true) {
    if (!Exchange(connection, "SweepInfoExt", "SweepInfoExt", deadline)) return false;
    if (LastInput_QBCommIO.find("Query_Acquiring") == std::string::npos) break;
  }
  std::string error;
  if (!ParseSweepInfo_QBCommIO(LastInput_QBCommIO, sweep, error)) {
    PartnerFail(error);
    return false;
  }
  return true;
}

// The samples of one partner trace into the target trace.
bool ReadExternalTrace(int32_t connection, const PartnerSweep_QBCommIO& sweep, int32_t source, TreeNode series,
                       TreeNode sweepNode, TreeNode trace, bool store) {
  // The source comes from the channel's declaration and is not range-checked there, so it is
  // checked here before indexing the table.
  if (source < 1 || source > kPartnerTraces_QBCommIO) {
    PartnerFail(" ## Index of source trace out of bounds ## ");
    return false;
  }
  // The trace node is taken to be a PulsedTrace record.
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  const PartnerTrace_QBCommIO& s = sweep[static_cast<size_t>(source - 1)];
  // A source the partner did not list has no values to give: the target
  // keeps its scaling and holds no samples.
  if (s.points <= 0) {
    // The target ends up empty rather than holding samples from an earlier sweep.
    t.dataPoints = 0;
    t.loadedPoints = 0;
    return true;
  }
  const char* refused = nullptr;
  // The checks run in order and only the first refusal is reported. Example: a 2-byte source that
  // is also longer than its target is reported as too long.
  if (s.points > t.dataPoints) refused = " ## Communication error: source trace is longer than target trace ## ";
  else if (s.points > State_StimBase.maxSamplePoints) refused = " ## Communication error: too many samples to read ## ";
  else if (t.dataFormat != kReal32_DataFormat || s.dataFormat != kReal32_DataFormat)
    refused = " ## Communication error: target trace must be of type 4-byte real ## ";
  else if (s.interleaveSize >= 1) refused = " ## Communication error: target trace cannot be interleaved ## ";
  else if (s.inTempFile) refused = " ## Communication error: target trace is in temp. file ## ";
  if (refused != nullptr) {
    PartnerFail(refused);
    return false;
  }
  // With `store` the samples are read aside: the trace's own buffer keeps
  // what the display shows until the trace is loaded again from the file.
  float* const own = t.samples;
  std::vector<float> aside;
  float* target = own;
  if (store) {
    aside.resize(static_cast<size_t>(s.points));
    target = aside.data();
  }
  // Can only be reached without `store`, when the trace has no buffer of its own.
  if (target == nullptr) {
    PartnerFail(" ## Communication error: target trace has no samples ## ");
    return false;
  }
  std::string error;
  if (!ReadPartnerSamples_QBCommIO(externalFile[connection], s.dataOffset, s.points, s.littleEndian, target, error)) {
    PartnerFail(error);
    return false;
  }
  // Scaling is copied only after a successful read, so a failed read leaves the target's scaling
  // unchanged.
  t.dataPoints = s.points;
  t.xInterval = s.xInterval;
  t.dataFactor = s.dataFactor;
  t.integerOffset = s.integerOffset;
  t.yRange = s.yRange;
  t.zeroOffset = s.zeroOffset;
  t.dataFormat = s.dataFormat;
  // The samples in memory are the stored values times the factor, so that
  // storing them gives back exactly the partner's values.
  t.scaleFactor = t.dataFactor;
  t.scaleOffset = 0.0;
  if (t.dataFactor != 1.0)
    for (int32_t i = 0; i < s.points; ++i) target[i] = static_cast<float>(target[i] * t.dataFactor);
  t.loadedPoints = s.points;
  t.firstLoadedPoint = 0;
  bool ok = true;
  if (store) {
    // StoreTrace_DataFile writes from t.samples, so the buffer aside is swapped in for the call
    // and the own pointer put back right after it.
    t.samples = target;
    ok = StoreTrace_DataFile(trace, true, false, true);
    t.samples = own;
    if (ok) {
      // The display slot is flushed before the reload so that the stored samples are shown and not
      // the old buffer.
      FlushTrace_Display(t.displaySlot);
      if (!LoadTrace_Display(series, sweepNode, trace, true)) {
        PartnerFail(" ## Communication error: loading trace failed ## ");
        ok = false;
      }
    }
  }
  // Puts the own buffer back on every path, including when storing failed.
  t.samples = own;
  return ok;
}

// The partner declaration of the channel that recorded the trace; FALSE
// when it declares none or a malformed one (told in the notebook).
bool GetCommTarget(const PulsedTrace& trace, TreeNode sequence, int32_t& connection, int32_t& source) {
  // A trace with no A/D source channel in the sequence declares nothing.
  TreeNode channel = GetTraceADSource_StimDecode(trace, sequence);
  if (channel == nullptr) return false;
  const StimChannelRecord& c = *AsChannel_Stim(channel);
  // buildInstruction may have no terminating NUL, so its length is capped at the field size.
  const std::string_view text(c.buildInstruction, strnlen(c.buildInstruction, sizeof c.buildInstruction));
  // The switch covers every enumerator. The final return is reached only for a value outside the
  // enum.
  switch (ParseDeclaration_QBCommIO(text, BatchTargetIndex_QBComm, connection, source)) {
    case PartnerDeclaration_QBCommIO::None:
      return false;
    case PartnerDeclaration_QBCommIO::Declared:
      return true;
    case PartnerDeclaration_QBCommIO::NoEqualSign:
      PartnerFail(" ## Equal sign after \"Slave\" is missing ## ");
      return false;
    case PartnerDeclaration_QBCommIO::BadNumber:
      PartnerFail(" ## Error decoding number after \"Slave=\" ## ");
      return false;
  }
  return false;
}

// The sweep table is fetched lazily, once per call and connection, and only when a trace of this
// sweep targets this connection. A connection with no such trace sends the partner nothing.
bool ReadExternalTracesOfOneConnection(int32_t connection, TreeNode series, TreeNode sweep, TreeNode sequence,
                                       bool store) {
  PartnerSweep_QBCommIO info{};
  bool fetched = false;
  int32_t count = 0;
  TreeNode trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    int32_t target = 0, source = 0;
    // Traces without a declaration, or declared for another connection, are skipped without an
    // error.
    if (!GetCommTarget(*static_cast<const PulsedTrace*>(trace), sequence, target, source) || target != connection)
      continue;
    if (!fetched && !ReadTraceInfo(connection, info)) return false;
    fetched = true;
    if (!ReadExternalTrace(connection, info, source, series, sweep, trace, store)) return false;
  }
  return true;
}

}  // namespace

bool ParseSweepInfo_QBCommIO(std::string_view reply, PartnerSweep_QBCommIO& sweep, std::string& error) {
  // The search starts at position 1, so "error_nil" at the very first character does not count.
  if (reply.size() > 1 && reply.find("error_nil", 1) != std::string_view::npos) {
    error = " ## Communication error: source trace missing ## ";
    return false;
  }
  const size_t query = reply.find("Query_");
  if (query == std::string_view::npos) {
    error = " ## Communication error: Query parameter missing ## ";
    return false;
  }
  // Entries begin after the first ';' that follows "Query_".
  const size_t semicolon = reply.find(';', query);
  if (semicolon == std::string_view::npos) {
    error = " ## Communication error: semicolon missing ## ";
    return false;
  }
  size_t at = semicolon + 1;
  // The loop ends once only blanks remain. After each entry one character, its separator, is
  // skipped.
  while (reply.find_first_not_of(' ', at) != std::string_view::npos) {
    if (!ReadEntry(reply, at, sweep)) {
      error = " ## Communication error: decoding error ## ";
      return false;
    }
    if (at < reply.size()) ++at;
  }
  return true;
}

PartnerDeclaration_QBCommIO ParseDeclaration_QBCommIO(std::string_view text, int32_t ownConnection,
                                                      int32_t& connection, int32_t& traceCount) {
  // The match is case-insensitive, and its position applies to `text` because the upper-case copy
  // keeps the length.
  const size_t found = UpperPartner(text).find("SLAVE");
  if (found == std::string::npos) return PartnerDeclaration_QBCommIO::None;
  size_t at = found + 5;
  connection = ownConnection;
  // The digits 1 to 4 give connections 0 to 3; without a digit the caller's own connection is
  // used. Example: "Slave2=3" gives connection 1 and trace count 3, and "slave=5" gives
  // ownConnection and 5.
  if (at < text.size() && text[at] >= '1' && text[at] <= '4') {
    connection = text[at] - '1';
    ++at;
  }
  if (at >= text.size() || text[at] != '=') return PartnerDeclaration_QBCommIO::NoEqualSign;
  ++at;
  // Blanks after '=' are skipped. The count's range is checked later, by ReadExternalTrace.
  if (!ReadNumber(text, at, traceCount)) return PartnerDeclaration_QBCommIO::BadNumber;
  return PartnerDeclaration_QBCommIO::Declared;
}

bool ReadPartnerSamples_QBCommIO(int32_t fd, int64_t offset, int32_t points, bool littleEndian, float* samples,
                                 std::string& error) {
  // The product is computed in 64 bits, so a large point count cannot overflow.
  const int64_t bytes = static_cast<int64_t>(points) * static_cast<int64_t>(sizeof(float));
  int64_t length = 0;
  const int16_t result = GetLength_FileSys(fd, length);
  if (result != kNoError_FileSys) {
    char message[256] = "";
    Message_IOFiles(result, StrVar(message));
    error = std::string(" ## Error reading data: ") + message + " ## ";
    return false;
  }
  // The partner names the place; a place outside its file is no sweep of it.
  if (points < 0 || offset < 0 || offset > length || bytes > length - offset) {
    error = " ## Communication error: data offset beyond the end of the partner's file ## ";
    return false;
  }
  auto* into = reinterpret_cast<char*>(samples);
  int64_t done = 0;
  // pread may return fewer bytes than asked for, so it repeats from the reached position. A return
  // of 0, the end of file, is reported as an error rather than looped on.
  while (done < bytes) {
    const ssize_t n = ::pread(fd, into + done, static_cast<size_t>(bytes - done), static_cast<off_t>(offset + done));
    if (n <= 0) {
      char message[256] = "";
      Message_IOFiles(n == 0 ? kEndOfFile_FileSys : ErrnoToCode_FileSys(errno), StrVar(message));
      error = std::string(" ## Error reading data: ") + message + " ## ";
      return false;
    }
    done += n;
  }
  // Each 4-byte word is swapped only when the file's byte order differs from this machine's.
  if (littleEndian != (std::endian::native == std::endian::little)) {
    auto* words = reinterpret_cast<uint32_t*>(samples);
    for (int32_t i = 0; i < points; ++i) words[i] = __builtin_bswap32(words[i]);
  }
  return true;
}

bool HasExternalTraces_QBCommIO(TreeNode sequence) {
  if (sequence == nullptr) return false;
  // Child positions run from 1 to Count_Stim, and any channel with "SLAVE" anywhere in its text
  // counts.
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, n));
    if (UpperPartner(std::string_view(c.buildInstruction, strnlen(c.buildInstruction, sizeof c.buildInstruction)))
            .find("SLAVE") != std::string::npos)
      return true;
  }
  return false;
}

bool ReadExternalTraces_QBCommIO(TreeNode series, TreeNode sweep, TreeNode sequence, bool store) {
  // Each of these cases means there is nothing to fetch, and they return success so the sweep goes
  // on normally.
  if (Settings_Setup.BatchCommKind == 0 || !BatchActive_QBComm || sweep == nullptr ||
      !HasExternalTraces_QBCommIO(sequence))
    return true;
  // Example: BatchCommAddresses 1 tries connections 0 and 1. The bound caps the index at
  // kMaxConnections_BatchComm - 1.
  const int32_t last = std::min<int32_t>(Settings_Setup.BatchCommAddresses, kMaxConnections_BatchComm - 1);
  // Connections are handled in order, and the first one to fail stops the rest.
  for (int32_t connection = 0; connection <= last; ++connection)
    if (!ReadExternalTracesOfOneConnection(connection, series, sweep, sequence, store)) return false;
  return true;
}

void Close_QBCommIO() {
  // Every slot is reset to -1, so the next partner trace asks for the file name again.
  for (int32_t& fd : externalFile) {
    if (fd >= 0) Close_FileSys(fd);
    fd = -1;
  }
}

// Connections outside the table's range count as not open instead of indexing past it.
bool ExternalFileOpen_QBCommIO(int32_t connection) {
  return connection >= 0 && connection < kMaxConnections_BatchComm && externalFile[connection] >= 0;
}

void InstallPartnerHooks_QBCommIO(const PartnerHooks_QBCommIO& hooks) {
  // A null wait puts back the default sleep.
  partnerHooks.wait = hooks.wait != nullptr ? hooks.wait : SleepForPartner;
}
