// The ".asc" exporter's walk: one block of header lines and rows per sweep,
// the shown traces side by side, the trace buffers after them, and the
// analysis output of each series and of the whole target.
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/TermWindow.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Casts without checking: the node must be a PulsedTrace.
const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }
// Every line is built in the shared Work string and then written by AddWork_ExpASCII.
std::string& Work() { return State_ExpBase.Work; }
// The separator is read only up to the size of its field, so a full array without a terminator
// still ends.
std::string_view Sep() {
  const char* s = Settings_Setup.ASCIISeparator;
  return std::string_view(s, strnlen(s, sizeof Settings_Setup.ASCIISeparator));
}
// Joins the nodes' entry numbers with underscores: entries 1, 3 and 2 give "1_3_2".
std::string Id(std::initializer_list<TreeNode> nodes) {
  std::string id;
  for (TreeNode n : nodes) {
    if (!id.empty()) id += '_';
    id += std::to_string(GetEntry_Tree(n));
  }
  return id;
}
std::string Text(const char* chars, std::size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }

// One shown trace of a sweep and its window of samples on the present page.
struct Column {
  TreeNode trace = nullptr;
  const float* data = nullptr;
  int32_t first = 0;
  int32_t count = 0;
  double base = 0;  // X of the trace's sample 0
};

// A trace buffer shown in a display slot, written after the sweep's traces.
struct BufferColumn {
  TreeNode trace = nullptr;
  const float* data = nullptr;
  int32_t points = 0;
};

// With markedOnly set, a node counts only if it or a descendant is marked.
bool Marked(TreeNode node) { return !State_StimBase.markedOnly || HasMarkedChildren_ExpBase(node); }

// Scans the trace-buffer slots that are both visible and loaded. Their length is loadedPoints when
// positive, else dataPoints.
std::vector<BufferColumn> ShownBuffers() {
  std::vector<BufferColumn> buffers;
  const Hooks_Display& d = Hooks_DisplayNow();
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    if (!d.tBufferVisible(c) || !d.tBufferLoaded(c)) continue;
    const TreeNode trace = d.tBufferTrace(c);
    const float* data = State_Display.DisplayBuffers[c].Samples;
    if (trace == nullptr || data == nullptr) continue;
    buffers.push_back({trace, data, T(trace).loadedPoints > 0 ? T(trace).loadedPoints : T(trace).dataPoints});
  }
  return buffers;
}

// Each heading is padded to 16 characters to sit above a 16-character number. The three known
// units use fixed texts; other units give "X-Axis[unit]", and a heading longer than 16 is not cut.
void AppendXHeading(const PulsedTrace& t) {
  const std::string unit = Text(t.xUnit, sizeof t.xUnit);
  Work() += Sep();
  if (unit == "s") {
    Work() += "\"Time[s]\"       ";
  } else if (unit == "m") {
    Work() += "\"Distance[m]\"   ";
  } else if (unit == "Hz") {
    Work() += "\"Frequency[Hz]\" ";
  } else {
    std::string h = "\"X-Axis";
    if (!unit.empty()) h += "[" + unit + "]";
    h += '"';
    if (h.size() < 16) h.append(16 - h.size(), ' ');
    Work() += h;
  }
}

void AppendYHeading(const PulsedTrace& t) {
  std::string h = "\"" + Text(t.label, sizeof t.label);
  const std::string unit = Text(t.yUnit, sizeof t.yUnit);
  if (!unit.empty()) h += "[" + unit + "]";
  h += '"';
  if (h.size() < 16) h.append(16 - h.size(), ' ');
  Work() += Sep();
  Work() += h;
}

// Header lines, when ASCIIHeaders is on: the Series line only before the first written sweep of a
// series, then an id line with start time, time of day, date and user, the comment, and a heading
// row. The heading row's order must match the fields written by AppendTraceFields and
// AppendBufferFields.
void WriteHeader(TreeNode group, TreeNode series, TreeNode sweep, TreeNode single, const std::vector<Column>& columns,
                 const std::vector<BufferColumn>& buffers) {
  if (!Settings_Setup.ASCIIHeaders) return;
  const auto& s = *static_cast<const PulsedSeries*>(series);
  const auto& w = *static_cast<const PulsedSweep*>(sweep);
  if (single == nullptr && State_ExpBase.NewSeries) {
    Work() = "Series_" + Id({group, series});
    AddWork_ExpASCII();
  }
  Work() = single == nullptr ? "Sweep_" + Id({group, series, sweep}) : "Trace_" + Id({group, series, sweep, single});
  if (Entries_Tree(sweep) > 0) {
    const TreeNode firstTrace = Get_Tree(sweep, 1);
    // Seconds since midnight of the sweep, plus the first trace's xStart unless that trace has an
    // absolute X axis.
    const double start = SecSinceMidnight_RealTime(w.time) + (T(firstTrace).traceFlag ? 0 : T(firstTrace).xStart);
    Work() += Sep();
    AppendNumber_ExpASCII(Work(), start);
    char text[64] = {};
    ToTime_RealTime(start, text, true);
    Work() += Sep();
    Work() += text;
    // The buffer is cleared so the date does not inherit characters left from the time text.
    std::memset(text, 0, sizeof text);
    ToDate_RealTime(s.time, text, true, true);
    Work() += Sep();
    Work() += text;
  }
  const std::string user = Text(s.userName, sizeof s.userName);
  // In glp mode the user field is written even when empty, as "".
  if (!user.empty() || State_StimBase.glp) {
    Work() += Sep();
    Work() += "\"" + user + "\"";
  }
  AddWork_ExpASCII();
  const std::string comment = Text(s.comment, sizeof s.comment);
  if (!comment.empty()) {
    Work() = "\"" + comment + "\"";
    AddWork_ExpASCII();
  }
  Work() = "\"Index\"";
  for (const Column& c : columns) {
    AppendXHeading(T(c.trace));
    AppendYHeading(T(c.trace));
    if (Settings_Setup.ExportStimulus) {
      Work() += Sep();
      Work() += "\"Stimulus\"      ";
    }
  }
  for (const BufferColumn& b : buffers) {
    AppendXHeading(T(b.trace));
    AppendYHeading(T(b.trace));
  }
  AddWork_ExpASCII();
}

// On failure the count is forced to 0, so the column writes blanks instead of stale samples.
bool Window(TreeNode series, TreeNode sweep, Column& c) {
  if (!GetDataOffsets_ExpASCII(series, sweep, c.trace, c.data, c.first, c.count)) {
    c.count = 0;
    return false;
  }
  return true;
}

// Each blank field is a separator and 16 spaces, the width of a number.
void AppendBlanks(int32_t fields) {
  for (int32_t k = 0; k < fields; ++k) {
    Work() += Sep();
    Work().append(16, ' ');
  }
}

// The fields of one trace at window index j; FALSE when it has no sample there.
bool AppendTraceFields(TreeNode sweep, const Column& c, int32_t j) {
  const bool stimulus = Settings_Setup.ExportStimulus;
  if (j >= c.count) {
    AppendBlanks(stimulus ? 3 : 2);
    return false;
  }
  const PulsedTrace& t = T(c.trace);
  // n is the sample's index in the whole trace. With base 0.5, xInterval 0.001, firstLoadedPoint
  // 5, first 5 and j 0, n is 10 and X is 0.51. The stimulus is looked up at the same n.
  const int64_t n = int64_t(t.firstLoadedPoint) + c.first + j;
  Work() += Sep();
  AppendNumber_ExpASCII(Work(), c.base + t.xInterval * double(n));
  Work() += Sep();
  AppendNumber_ExpASCII(Work(), c.data[c.first + j]);
  if (stimulus) {
    Work() += Sep();
    AppendNumber_ExpASCII(Work(), StimulusValue_ExpBase(t, sweep, n));
  }
  return true;
}

// Buffer sample j is paired with row j of the present page. Past the buffer's end, X is still
// written and Y is NaN.
void AppendBufferFields(const std::vector<BufferColumn>& buffers, int32_t j) {
  for (const BufferColumn& b : buffers) {
    const PulsedTrace& t = T(b.trace);
    Work() += Sep();
    AppendNumber_ExpASCII(Work(), t.xStart + t.xInterval * j);
    Work() += Sep();
    AppendNumber_ExpASCII(Work(), j < b.points ? double(b.data[j]) : std::numeric_limits<double>::quiet_NaN());
  }
}

// Rows of the given columns from row 0, page after page in full-sweep mode.
// single is the one trace of a trace target, else nullptr.
bool WriteRows(TreeNode group, TreeNode series, TreeNode sweep, TreeNode single, std::vector<Column>& columns,
               const std::vector<BufferColumn>& buffers) {
  // row keeps counting across pages, so the Index column never restarts within a sweep.
  int64_t row = 0;
  for (;;) {
    int32_t rows = 0;
    // The longest window sets the row count, and shorter columns are padded with blanks; buffers
    // add no rows of their own.
    for (const Column& c : columns) rows = std::max(rows, c.count);
    for (int32_t j = 0; j < rows && State_ExpBase.WritingOK; ++j, ++row) {
      Work().clear();
      ConcatNDigits_ExpASCII(Work(), std::to_string(row), 7, false);
      for (const Column& c : columns) AppendTraceFields(sweep, c, j);
      AppendBufferFields(buffers, j);
      AddWork_ExpASCII();
    }
    // Ends with true when writing has failed or no page is left. A write failure reaches the
    // callers through WritingOK.
    if (!State_ExpBase.WritingOK || !SetNextPage_ExpASCII(sweep, single)) return true;
    if (single != nullptr) {
      // The new page is displayed before the windows are recomputed. Only a trace target checks
      // for an abort here.
      if (!Trace_Display(group, series, sweep, single, true)) return false;
      if (Hooks_ExpBaseNow().aborted()) return false;
    } else if (!Sweep_Display(group, series, sweep, true, false, false)) {
      return false;
    }
    // Each column's window is taken again from the page just displayed.
    for (Column& c : columns) Window(series, sweep, c);
  }
}

// The X base is computed once per sweep, while the window follows the current page.
Column ColumnOf(TreeNode series, TreeNode sweep, TreeNode trace) {
  Column c;
  c.trace = trace;
  c.base = XBase_ExpBase(series, sweep, trace);
  Window(series, sweep, c);
  return c;
}

// An unmarked sweep is passed over with the current write status. With ExportSweep off the sweep
// is still displayed, but no rows are written.
bool WriteSweep(TreeNode group, TreeNode series, TreeNode sweep) {
  if (!Marked(sweep)) return State_ExpBase.WritingOK;
  SetStartPage_ExpASCII();
  if (!Hooks_ExpBaseNow().displaySweep(group, series, sweep)) return false;
  if (!Settings_Setup.ExportSweep) return State_ExpBase.WritingOK;
  std::vector<Column> columns;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode trace = Get_Tree(sweep, i);
    if (!ShowTrace_ExpASCII(trace)) continue;
    // With markedOnly set, a trace is included only if it or its sweep is marked.
    if (State_StimBase.markedOnly && !GetMark_Tree(sweep) && !GetMark_Tree(trace)) continue;
    columns.push_back(ColumnOf(series, sweep, trace));
  }
  if (columns.empty()) return State_ExpBase.WritingOK;
  const std::vector<BufferColumn> buffers = ShownBuffers();
  WriteHeader(group, series, sweep, nullptr, columns, buffers);
  if (!WriteRows(group, series, sweep, nullptr, columns, buffers)) return false;
  if (Settings_Setup.ASCIIHeaders) AddEmptyLine_ExpASCII();
  // Cleared only after a sweep was written, so the Series line appears once, before that series'
  // first written sweep.
  State_ExpBase.NewSeries = false;
  return State_ExpBase.WritingOK;
}

void WriteSeriesHeader(TreeNode group, TreeNode series) {
  // When sweeps are exported, their headers already carry the Series line.
  if (!Settings_Setup.ASCIIHeaders || Settings_Setup.ExportSweep) return;
  Work() = "Series_" + Id({group, series});
  AddWork_ExpASCII();
}

// The notebook lines the analysis wrote while the series was replayed; a
// series with a single such line gets it too.
bool CopyNotebook(TreeNode group, TreeNode series) {
  Flush_TermIO();
  const int32_t lines = GetLength_TermWindow();
  const int32_t first = std::max(1, lines - State_ExpBase.NotebookLines + 1);
  if (State_ExpBase.NotebookLines < 1 || first > lines) return true;
  WriteSeriesHeader(group, series);
  // Buffered lines are written out before the notebook text goes to the same handle, which keeps
  // their order in the file.
  FlushOutput_ExpBase();
  if (!State_ExpBase.WritingOK || !StoreRange_TermWindow(State_ExpBase.IOHandle, first, lines)) return false;
  if (Settings_Setup.ASCIIHeaders) AddEmptyLine_ExpASCII();
  return true;
}

bool WriteSeries(TreeNode group, TreeNode series) {
  // Both are reset before the sweeps are replayed, so the notebook count and the Series line
  // belong to this series.
  State_ExpBase.NewSeries = true;
  State_ExpBase.NotebookLines = 0;
  Hooks_ExpBaseNow().moveSelection(series);
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!WriteSweep(group, series, Get_Tree(series, i))) return false;
  }
  bool ok = true;
  // ExportOnline 2 copies the notebook. Otherwise the online hook writes the series' analysis when
  // it reports it due.
  if (Settings_Setup.ExportOnline == 2) {
    ok = CopyNotebook(group, series);
  } else if (Hooks_ExpBaseNow().onlineDue(series, 1)) {
    WriteSeriesHeader(group, series);
    ok = Hooks_ExpBaseNow().onlineExport(series, 1);
    if (Settings_Setup.ASCIIHeaders) AddEmptyLine_ExpASCII();
  }
  return ok && State_ExpBase.WritingOK;
}

bool WriteGroup(TreeNode group) {
  Hooks_ExpBaseNow().moveSelection(group);
  for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
    if (!WriteSeries(group, Get_Tree(group, i))) return false;
  }
  return true;
}

// A sweep target skips the whole series when marks are required and the series has none.
bool WriteOneSweep(TreeNode group, TreeNode series, TreeNode sweep) {
  if (State_StimBase.markedOnly && !HasMarkedChildren_ExpBase(series)) return true;
  if (!WriteSweep(group, series, sweep)) return false;
  if (Settings_Setup.ExportOnline != 0 && Hooks_ExpBaseNow().parametricToExport()) {
    return Hooks_ExpBaseNow().onlineExport(series, 0);
  }
  return true;
}

// The trace is displayed first, so its display slot holds the page that ColumnOf reads.
bool WriteTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  SetStartPage_ExpASCII();
  if (!Trace_Display(group, series, sweep, trace, true)) return false;
  std::vector<Column> columns{ColumnOf(series, sweep, trace)};
  const std::vector<BufferColumn> buffers = ShownBuffers();
  WriteHeader(group, series, sweep, trace, columns, buffers);
  if (!WriteRows(group, series, sweep, trace, columns, buffers)) return false;
  if (Settings_Setup.ASCIIHeaders) AddEmptyLine_ExpASCII();
  return State_ExpBase.WritingOK;
}

bool WalkTarget() {
  // The steps for target levels group, series, sweep and trace, in the order TargetSteps_ExpBase
  // takes them.
  static constexpr TargetSteps_ExpBase kSteps{WriteGroup, WriteSeries, WriteOneSweep, WriteTrace};
  return WalkTarget_ExpBase(kSteps, [] { ErrorMessage_ExpBase("illegal Tree level.", false, false); });
}

}  // namespace

void DoExport_ExpASCII() {
  // Nothing is opened when the file choice fails, so there is no running state to stop.
  if (!SelectFile_ExpASCII("ASCII export file", ".asc")) return;
  if (!OpenOutput_ExpBase(11)) {
    ErrorMessage_ExpBase("Opening ASCII file", true, true);
    return;
  }
  const Hooks_ExpBase& hooks = Hooks_ExpBaseNow();
  hooks.startRunning(StrRef::FromC("exporting"));
  hooks.moveTreeLevel();
  bool ok = WalkTarget();
  // The whole-target online output is written only for group-level or higher targets.
  if (ok && State_ExpBase.TargetLevel <= 2 && hooks.onlineDue(nullptr, 2)) ok = hooks.onlineExport(nullptr, 2);
  // The output is closed even when the walk failed. CloseOutput_ExpBase keeps the file only when
  // every write and the sync succeeded.
  const bool written = CloseOutput_ExpBase();
  if (ok && written) {
    hooks.moveLeft();
  } else {
    ErrorMessage_ExpBase("Problems generating ASCII data.", false, true);
  }
  hooks.stopRunning();
}
