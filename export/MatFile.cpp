/*
 * Builds a MATLAB Level-5 MAT-file in a 2 MiB scratch buffer that is written to the export file's
 * handle whenever it fills and at the end of each matrix. Open_MatFile resets the buffer, the
 * failure flag and the set of matrix names, then writes the 128-byte header. Each matrix is its
 * tags from AppendLongrealArrayTags_MatFile followed by exactly rows × columns doubles, column
 * after column. Close_MatFile flushes, then closes or discards the file. After the first failed
 * write every append is dropped, so callers can test Failed_MatFile or the return values once at
 * the end.
 */
#include "export/MatFile.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace {

// Large pieces: a MAT export writes tens of megabytes, and a few large
// writes let the system keep the file in large pages; small ones cost it
// more than the copying. Had at first use, and left untouched until then.
constexpr std::size_t kScratch = std::size_t{1} << 21;
// Allocated without zeroing because only the first used bytes are ever written out, and each of
// those is filled first.
std::unique_ptr<char[]> scratch;
std::size_t used = 0;

char* Scratch() {
  if (scratch == nullptr) scratch = std::make_unique_for_overwrite<char[]>(kScratch);
  return scratch.get();
}

bool failed = false;
std::set<std::string, std::less<>> names;  // of the matrices in the open file

// Copies a small field into the buffer, flushing first when it would overflow it; after a failure
// the bytes are dropped so nothing is written past the gap.
void Append(const void* bytes, std::size_t k) {
  if (failed) return;
  if (used + k > kScratch) {
    WriteScratch_MatFile();
    if (failed) return;
  }
  std::memcpy(Scratch() + used, bytes, k);
  used += k;
}

// Room for at least one value; the reals of a column are written straight
// into the buffer.
double* Room(std::size_t& count) {
  // Flushes only when not even one double fits; otherwise count is cut to what fits. For example,
  // with 24 bytes left a request for 1000 values becomes 3, and the caller loops for the rest.
  if (kScratch - used < sizeof(double)) WriteScratch_MatFile();
  count = std::min(count, (kScratch - used) / sizeof(double));
  return reinterpret_cast<double*>(Scratch() + used);
}

// Converts the floats to doubles directly in the buffer, in as many pieces as its free room
// allows; a failed flush inside Room ends the loop.
void AppendFloats(const float* values, int32_t n) {
  for (int32_t done = 0; done < n && !failed;) {
    std::size_t k = std::size_t(n - done);
    double* out = Room(k);
    if (failed) return;
    for (std::size_t i = 0; i < k; ++i) out[i] = values[done + int32_t(i)];
    used += k * sizeof(double);
    done += int32_t(k);
  }
}

void AppendTimes(double base, double interval, int64_t start, int32_t n) {
  for (int32_t done = 0; done < n && !failed;) {
    std::size_t k = std::size_t(n - done);
    double* out = Room(k);
    if (failed) return;
    for (std::size_t i = 0; i < k; ++i) out[i] = base + interval * double(start + done + int64_t(i));
    used += k * sizeof(double);
    done += int32_t(k);
  }
}

void AppendInt32(int32_t value) { Append(&value, sizeof value); }

// Views a trace node as its pulsed-trace record.
const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }

}  // namespace

bool Open_MatFile(StrRef path) {
  Assign_Strings(State_ExpBase.FileName, path);
  // The module state is reset only after the output opened, so a failed open leaves the previous
  // names and flags as they were.
  if (!OpenOutput_ExpBase(10)) return false;
  used = 0;
  failed = false;
  names.clear();
  char header[128];
  // The text area is padded with spaces, and the description is cut to its 124 bytes.
  std::memset(header, ' ', 124);
  std::string text = "MATLAB 5.0 MAT-file, Created by ";
  text += LongName_MacEnv;
  text += " on: ";
  char date[64] = {};
  ToAltDate_RealTime(GetTime_RealTime(), date, true, true);
  text += date;
  std::memcpy(header, text.data(), std::min<std::size_t>(text.size(), 124));
  // The last four header bytes hold two 16-bit fields, written in the machine's byte order.
  const int16_t version = 0x0100, endian = 0x4D49;
  std::memcpy(header + 124, &version, 2);
  std::memcpy(header + 126, &endian, 2);
  Append(header, sizeof header);
  // The header goes out at once; a failed write still returns TRUE here and shows later through
  // Failed_MatFile and Close_MatFile.
  WriteScratch_MatFile();
  return true;
}

void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, std::string_view name) {
  // Recorded for UniqueName_MatFile; a repeated name is kept once in the set.
  names.emplace(name);
  const int32_t length = int32_t(name.size());
  // The name is padded to a multiple of eight bytes: length 7 gives padding 1, length 8 gives 0.
  const int32_t padding = (8 - length % 8) % 8;
  AppendInt32(14);
  // The element byte count covers everything after this field: the twelve int32 fields around the
  // name (48 bytes), the padded name and the data. A name of length 7 with 1000 rows and 2 columns
  // gives 48 + 7 + 1 + 16000 = 16056. The int32 products depend on the callers' size checks.
  AppendInt32(48 + length + padding + 8 * rows * columns);
  AppendInt32(6);
  AppendInt32(8);
  AppendInt32(6);
  AppendInt32(0);
  AppendInt32(5);
  AppendInt32(8);
  AppendInt32(rows);
  AppendInt32(columns);
  AppendInt32(1);
  AppendInt32(length);
  Append(name.data(), name.size());
  const char zeros[8] = {};
  Append(zeros, std::size_t(padding));
  AppendInt32(9);
  // This count must match the doubles that the caller appends next.
  AppendInt32(8 * rows * columns);
}

void AppendLongReal_MatFile(double value) { Append(&value, sizeof value); }

void WriteScratch_MatFile() {
  // An empty buffer, or one left after an earlier failure, writes nothing.
  if (failed || used == 0) return;
  if (!Write_IOBytes(State_ExpBase.IOHandle, int32_t(used), scratch.get())) {
    // The failure is also reported through the shared export state; the buffer is emptied either
    // way, so later appends start at its beginning.
    failed = true;
    State_ExpBase.WritingOK = false;
  }
  used = 0;
}

bool Failed_MatFile() { return failed; }

bool Close_MatFile() {
  // Flushes what is left first; a file with a failed write is discarded rather than closed.
  WriteScratch_MatFile();
  if (failed) {
    DiscardOutput_ExpBase();
    return false;
  }
  if (!CloseOutput_ExpBase()) {
    ErrorMessage_ExpBase("Closing MATH file", true, true);
    return false;
  }
  return true;
}

bool WriteTrace_MatFile(std::string_view name, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  SetStartPage_ExpASCII();
  const float* data = nullptr;
  int32_t first = 0, count = 0;
  if (!Trace_Display(group, series, sweep, trace, true)) return false;
  if (!GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) return false;
  const PulsedTrace& t = T(trace);
  int64_t rows = count;
  // With a full sweep the matrix covers all of the trace's points, and each page is read from its
  // first sample instead of the selected offset.
  if (State_ExpBase.FullSweep) {
    rows = t.dataPoints;
    count += first;
    first = 0;
  }
  // The element's byte count is an int32: larger traces would wrap it.
  const int32_t columns = Settings_Setup.ExportStimulus ? 3 : 2;
  // rows is 64-bit, so the check itself does not wrap; with 3 columns it allows up to 89478479
  // rows.
  if (rows * columns * 8 + 128 > std::numeric_limits<int32_t>::max()) return false;
  const int32_t m = int32_t(rows);
  AppendLongrealArrayTags_MatFile(m, columns, name);
  // Absolute sample index of the first exported row, shared by the time column and the stimulus
  // column.
  const int64_t start = int64_t(t.firstLoadedPoint) + first;
  const double base = XBase_ExpBase(series, sweep, trace);
  AppendTimes(base, t.xInterval, start, m);
  int32_t written = 0;
  bool pagesOK = true;
  for (;;) {
    // Each page adds at most its own sample count and never more than the rows still owed.
    const int32_t chunk = std::min(count, m - written);
    AppendFloats(data + first, chunk);
    written += chunk;
    if (written >= m || !SetNextPage_ExpASCII(sweep, trace)) break;
    // The buffer is flushed before the next page is loaded into the display.
    WriteScratch_MatFile();
    if (!Trace_Display(group, series, sweep, trace, true) ||
        !GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) {
      pagesOK = false;
      break;
    }
  }
  // Pages that end early leave the column short of the rows the tags
  // declare; NaN keeps the file readable and shows what is missing.
  for (; written < m; ++written) AppendLongReal_MatFile(std::numeric_limits<double>::quiet_NaN());
  if (columns == 3) {
    // The stimulus column uses the same sample indexes as the time column.
    for (int32_t i = 0; i < m; ++i) AppendLongReal_MatFile(StimulusValue_ExpBase(t, sweep, start + i));
  }
  WriteScratch_MatFile();
  // FALSE when a page could not be loaded or any write failed.
  return pagesOK && !failed;
}

bool WriteSamples_MatFile(std::string_view name, double base, double interval, const float* data, int32_t m) {
  // Two columns: the times from base, then the samples.
  if (int64_t(m) * 2 * 8 + 128 > std::numeric_limits<int32_t>::max()) return false;
  AppendLongrealArrayTags_MatFile(m, 2, name);
  AppendTimes(base, interval, 0, m);
  AppendFloats(data, m);
  WriteScratch_MatFile();
  return !failed;
}

std::string UniqueName_MatFile(std::string_view name) {
  std::string unique(name);
  // Tries suffixes from _2 upwards until one is unused; with "Trace" and "Trace_2" taken, the
  // result is "Trace_3". The name is shortened so that name plus suffix stays within 32
  // characters.
  for (int32_t k = 2; names.find(unique) != names.end(); ++k) {
    const std::string suffix = "_" + std::to_string(k);
    unique.assign(name.substr(0, std::min(name.size(), 32 - suffix.size())));
    unique += suffix;
  }
  return unique;
}

std::string MatName_MatFile(std::string_view text) {
  std::string name;
  for (char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // Every character other than an ASCII letter, digit or underscore becomes an underscore.
    name += letter || digit || c == '_' ? c : '_';
  }
  // A name that is empty or starts with a digit or underscore gets a leading M, so "1st trace"
  // becomes "M1st_trace"; the 32-character cut comes after this.
  if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) name.insert(0, "M");
  if (name.size() > 32) name.resize(32);
  return name;
}
