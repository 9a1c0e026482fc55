/*
 * Implements the text exporter's shared steps on the single State_ExpBase record.
 * SelectFile_ExpASCII fixes FileName and FileBody before any output is opened. AddWork_ExpASCII
 * moves each finished Work line into the Out buffer and flushes it in chunks, and the number
 * helpers pad every field to a fixed width. GetDataOffsets_ExpASCII maps the display slot's X
 * window onto indices of the loaded samples. The paging functions advance PageNumber in full-sweep
 * mode, first snapping the page width to whole sample intervals so that consecutive pages meet.
 */
#include "export/ExpASCII.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayPages.h"
#include "export/ExpBase.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }

// Strips from the last dot only when that dot comes after the last slash: "a/b.txt" becomes "a/b",
// while "dir.v2/file" is returned whole.
std::string WithoutExtension(std::string path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path;
}

// Copies at most 255 characters and always terminates, so a longer text is cut short rather than
// overrunning the field.
void Put(char (&target)[256], const std::string& text) {
  std::strncpy(target, text.c_str(), sizeof target - 1);
  target[sizeof target - 1] = '\0';
}

// E-notation of ten significant digits as Scientific_Decode writes it in 16
// characters, made without its detour through a text buffer.
void AppendScientific16(std::string& out, double value) {
  // Thirteen spaces plus the three letters keep the field at 16 characters like a number.
  if (!std::isfinite(value)) {
    out.append(13, ' ');
    out += std::isnan(value) ? "NAN" : "INF";
    return;
  }
  char digits[32];
  // Precision 9 after the point gives ten significant digits: 1234.5 becomes "1.234500000e+03",
  // which is 15 characters and gets one leading space. A negative value with a three-digit
  // exponent is longer than 16 and is appended whole.
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
  char* e = std::find(digits, r.ptr, 'e');
  if (e != r.ptr) *e = 'E';
  const std::size_t n = std::size_t(r.ptr - digits);
  if (n < 16) out.append(16 - n, ' ');
  out.append(digits, n);
}

}  // namespace

bool SelectFile_ExpASCII(StrRef prompt, StrRef extension) {
  ExportState& s = State_ExpBase;
  // Unless a name was preset for a protocol export, the name starts from the data file's name.
  if (!s.IsProtExport) Put(s.FileName, State_StimBase.handle.dataFileName);
  // The extension is replaced, not added: "/data/run.dat" with ".asc" becomes "/data/run.asc".
  Put(s.FileName, WithoutExtension(s.FileName) + std::string(extension.view()));
  if (State_StimBase.alertsAllowed) {
    // With alerts allowed the user confirms or changes the name in the file dialog. Without
    // alerts, an existing file is refused unless AutoOverwrite is set.
    if (!Hooks_ExpBaseNow().selectFile(StrVar(s.FileName), prompt, extension)) return false;
  } else if (!s.AutoOverwrite) {
    int64_t length = 0;
    if (Lookup_IOFiles(StrRef::FromC(s.FileName), length)) {
      s.Work = "Output file exists: ";
      s.Work += s.FileName;
      ErrorMessage_ExpBase(StrRef(std::string_view(s.Work)), false, false);
      return false;
    }
  }
  // FileBody is the bare name without directory or extension, cut to 32 characters. IsProtExport
  // is cleared, so the next call starts again from the data file's name.
  s.WritingOK = true;
  std::string body(s.FileName);
  const std::size_t slash = body.find_last_of('/');
  if (slash != std::string::npos) body.erase(0, slash + 1);
  body = WithoutExtension(body);
  if (body.size() > 32) body.resize(32);
  std::strcpy(s.FileBody, body.c_str());
  s.FileBodyLength = int32_t(body.size());
  s.IsProtExport = false;
  return true;
}

// Lines are dropped silently once writing has failed. Work is not cleared, so callers reset it
// before building the next line.
void AddWork_ExpASCII() {
  ExportState& s = State_ExpBase;
  if (!s.WritingOK) return;
  char ends[3];
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(ends, endCount);
  s.Out += s.Work;
  s.Out.append(ends, std::size_t(endCount));
  // Out is written in chunks of at least kOutChunk_ExpBase bytes. The remainder waits for
  // FlushOutput_ExpBase or the close.
  if (s.Out.size() >= kOutChunk_ExpBase) FlushOutput_ExpBase();
}

void AddEmptyLine_ExpASCII() {
  State_ExpBase.Work.clear();
  AddWork_ExpASCII();
}

// Right-aligns text in width, counting the quotes. "12" in width 7 gets five spaces, and quoted
// "ab" in width 6 gets two spaces before "\"ab\"".
void ConcatNDigits_ExpASCII(std::string& destination, std::string_view text, int32_t width, bool quoted) {
  const int64_t used = int64_t(text.size()) + (quoted ? 2 : 0);
  if (used < width) destination.append(std::size_t(width - used), ' ');
  if (quoted) destination += '"';
  destination += text;
  if (quoted) destination += '"';
}

void AppendNumber_ExpASCII(std::string& destination, double value) {
  if (Settings_Setup.ScientUnits) {
    AppendScientific16(destination, value);
    return;
  }
  char text[32] = {};
  Engineering_Decode(value, text, 16);
  destination += text;
}

void CountNotebookLines_ExpASCII() { ++State_ExpBase.NotebookLines; }

// Rounds the shown page's XStart and XEnd to sample indices and makes them relative to the first
// loaded point. With xInterval 0.001, XStart 0.0104, XEnd 0.0504 and firstLoadedPoint 5, from is
// 10 − 5 = 5 and last is 50 − 5 = 45. That gives first 5 and count 40, so data[5..44] are samples
// 10..49 of the trace.
bool GetDataOffsets_ExpASCII(TreeNode series, TreeNode sweep, TreeNode trace, const float*& data, int32_t& first,
                             int32_t& count) {
  count = 0;
  first = 0;
  data = GetTraceData_Display(series, sweep, trace, true);
  if (data == nullptr) return false;
  const PulsedTrace& t = T(trace);
  const int32_t slot = t.displaySlot;
  // The negated comparison also rejects a NaN interval.
  if (slot < 0 || slot >= kSlots_Display || !(t.xInterval > 0)) return false;
  const DisplayBufferSlot& shown = State_Display.DisplayBuffers[slot];
  const int64_t loadedFirst = t.firstLoadedPoint;
  int64_t from = std::llround(shown.XStart / t.xInterval) - loadedFirst;
  int64_t last = std::llround(shown.XEnd / t.xInterval) - loadedFirst;
  if (from < 0) from = 0;
  // A window that begins past the loaded samples has nothing to export.
  if (from >= t.loadedPoints) return false;
  last = std::min<int64_t>(last, t.loadedPoints);
  int64_t n = last - from;
  // The count is also limited by the trace's points that remain after firstLoadedPoint.
  n = std::min<int64_t>(n, int64_t(t.dataPoints) - loadedFirst);
  n = std::min<int64_t>(n, t.loadedPoints);
  first = int32_t(from);
  // A window that ends before it starts still returns true, but with count 0.
  count = int32_t(std::max<int64_t>(n, 0));
  return true;
}

// True only when the trace is visible, its slot index is in range, that slot currently holds this
// very trace, and the trace has samples.
bool ShowTrace_ExpASCII(TreeNode trace) {
  if (trace == nullptr || !IsVisible_Display(trace)) return false;
  const int32_t slot = T(trace).displaySlot;
  if (slot < 0 || slot >= kSlots_Display) return false;
  return State_Display.DisplayBuffers[slot].Trace == trace && T(trace).samples != nullptr;
}

// Only in full-sweep mode, and only past page 1: the small margin above 1 lets rounding error
// still count as the first page.
void SetStartPage_ExpASCII() {
  if (!State_ExpBase.FullSweep) return;
  if (State_Display.PageNumber >= 1.0000001) {
    State_Display.PageNumber = 1.0;
    AbsolutePageNumber_Display();
    UpdatePageNumber_Display();
  }
}

namespace {

bool TraceHasNextPage(TreeNode trace) {
  const PulsedTrace& t = T(trace);
  const int32_t slot = t.displaySlot;
  if (slot < 0 || slot >= kSlots_Display || !(t.xInterval > 0)) return false;
  // A page without width never reaches the end of the trace.
  const DisplayBufferSlot& shown = State_Display.DisplayBuffers[slot];
  // With dataPoints 1000 and xInterval 0.001, a page ending at 0.5 rounds to index 500, which is
  // below 1000, so another page follows.
  return shown.XEnd > shown.XStart && std::llround(shown.XEnd / t.xInterval) < t.dataPoints;
}

// Whole sample intervals per page, so that a page ends exactly where the
// next one starts and no sample is written twice or dropped; at least one
// sample, or a page narrower than a sample would never move on.
double WholeSamples(double width, double dt) { return std::max(1.0, std::floor(width / dt + 1e-6)) * dt; }

void WholeSamplePages(TreeNode sweep, TreeNode trace) {
  SettingsRecord& s = Settings_Setup;
  const double dt = T(trace).xInterval;
  if (s.FixedXWidth) {
    const double width = WholeSamples(s.FixedXmax - s.FixedXmin, dt);
    s.FixedXmin = 0;
    s.FixedXmax = width;
    return;
  }
  const double page = static_cast<const PulsedSeries*>(GetParent_Tree(sweep))->pageWidth;
  if (!(page > 0)) return;
  const double width = WholeSamples(page * (s.EndTime - s.StartTime), dt);
  s.StartTime = 0;
  s.EndTime = width / page;
}

}  // namespace

// A given trace is checked alone. Without one, any shown trace of the sweep with samples beyond
// its page is enough.
bool NextPageAvailable_ExpASCII(TreeNode sweep, TreeNode trace) {
  if (!State_ExpBase.FullSweep) return false;
  if (trace != nullptr) return TraceHasNextPage(trace);
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode t = Get_Tree(sweep, i);
    if (ShowTrace_ExpASCII(t) && TraceHasNextPage(t)) return true;
  }
  return false;
}

bool SetNextPage_ExpASCII(TreeNode sweep, TreeNode trace) {
  if (!NextPageAvailable_ExpASCII(sweep, trace)) return false;
  TreeNode paced = trace;
  // Without a given trace, the first shown trace of the sweep sets the page width.
  for (int32_t i = 1; paced == nullptr && i <= Entries_Tree(sweep); ++i) {
    if (ShowTrace_ExpASCII(Get_Tree(sweep, i))) paced = Get_Tree(sweep, i);
  }
  if (paced != nullptr && T(paced).xInterval > 0) WholeSamplePages(sweep, paced);
  // PageNumber never drops below 1, even if it held 0 or less before.
  State_Display.PageNumber = std::max(1.0, State_Display.PageNumber + 1.0);
  UpdatePageNumber_Display();
  return true;
}
