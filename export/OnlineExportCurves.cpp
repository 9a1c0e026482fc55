// The trace-valued graphs in the exports: every stored row's curves are
// recomputed from the data file exactly as for drawing and written as a pair
// of columns (X before Y), the rows oldest first.
#include "analysis/OnlineRun.h"
#include "analysis/OnlineSpectrum.h"
#include "analysis/ParametricPlot.h"
#include "display/DisplayBuffers.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "export/OnlineExport.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// The separator is bounded by its array in case it fills the field without a terminator.
std::string_view Sep() {
  const char* s = Settings_Setup.ASCIISeparator;
  return std::string_view(s, strnlen(s, sizeof Settings_Setup.ASCIISeparator));
}
std::string& Work() { return State_ExpBase.Work; }

// The value count of one axis of an entry for a row, as its curve will be
// sized; FALSE when it cannot be told.
bool GetEntryPoints(int32_t g, int32_t e, int32_t row, bool xAxis, int32_t& count, bool& isLong) {
  count = 0;
  isLong = false;
  TraceValueEntry params{};
  // Nothing can be told before the graph has a stored row, or when the entry's parameters for the
  // row are unavailable.
  if (LastRow_OnlineRun(g) < 0 || !GetEntryParams_OnlineRun(g, e, row, params)) return false;
  const EntryTraceParams& p = xAxis ? params.x : params.y;
  // The axis must name a trace.
  if (p.traceCount <= 0) return false;
  TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
  // The row's target trace is looked up here; only the default category cannot do without it.
  const bool found = GetEntryTarget_OnlineRun(g, e, row, series, sweep) &&
                     TraceCountToTrace_Display(sweep, p.traceCount, trace) && trace != nullptr;
  switch (GetFunctionCategory_ParametricPlot(p.kind)) {
    // Histograms always use the fixed maximum bin count.
    case FunctionCategory::Histogram:
      count = MaxHistoBins_ParametricPlot;
      return true;
    case FunctionCategory::Spectrum:
      // Spectra are doubles; their length follows from the trace's loaded points, or is 512 when
      // the trace is not found.
      isLong = true;
      count = found ? GetOutputPointsPerSpectrum_OnlineSpectrum(static_cast<const PulsedTrace*>(trace)->loadedPoints)
                    : 512;
      return true;
    default:
      if (!found) return false;
      // Other curves have one value per data point of the trace.
      count = static_cast<const PulsedTrace*>(trace)->dataPoints;
      return true;
  }
}

// Sizes for the column store. columns sums 2 × (HighestRow + 1) over the selected entries,
// maxColumns is the largest single entry's share, and maxPoints is the longest curve on either
// axis.
struct Totals {
  int32_t columns = 0;    // over all selected entries
  int32_t maxColumns = 0; // of the largest single entry
  int32_t maxPoints = 0;
};

void CheckEntryMaxPoints(int32_t g, int32_t e, bool xAxis, int32_t& maxPoints) {
  int32_t count = 0;
  bool isLong = false;
  // An entry whose row 0 cannot be sized leaves maxPoints unchanged, and its other rows are not
  // checked.
  if (!GetEntryPoints(g, e, 0, xAxis, count, isLong)) return;
  TraceValueEntry params{};
  GetEntryParams_OnlineRun(g, e, 0, params);
  const FunctionCategory c = GetFunctionCategory_ParametricPlot((xAxis ? params.x : params.y).kind);
  // Histogram and spectrum lengths are taken from row 0 alone; other curves depend on the row's
  // trace, so every stored row is visited to find the longest.
  if (c != FunctionCategory::Histogram && c != FunctionCategory::Spectrum) {
    int32_t row = 0;
    uint8_t state = 0;
    while (ForEachDo_OnlineRun(g, true, row, state)) {
      int32_t n = 0;
      if (GetEntryPoints(g, e, row, xAxis, n, isLong)) count = std::max(count, n);
    }
  }
  maxPoints = std::max(maxPoints, count);
}

Totals Count(const EntryTable_OnlineExport& selection) {
  Totals t;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!selection[g][e]) continue;
      const int32_t columns = 2 * (HighestRow_OnlineRun(g) + 1);
      t.columns += columns;
      t.maxColumns = std::max(t.maxColumns, columns);
      CheckEntryMaxPoints(g, e, true, t.maxPoints);
      CheckEntryMaxPoints(g, e, false, t.maxPoints);
    }
  }
  return t;
}

// The curves of one row; FALSE when the row does not load.
struct Curves {
  // x and y point to floats, or to doubles when isLong is set; count is their shared length.
  const void* x = nullptr;
  const void* y = nullptr;
  int32_t count = 0;
  bool isLong = false;
};
bool Load(int32_t g, int32_t e, int32_t row, Curves& c) {
  TreeNode series = nullptr, sweep = nullptr, xTrace = nullptr, yTrace = nullptr;
  // The series, sweep and trace outputs are not needed here.
  return LoadOne_ParametricPlot(g, e, row, series, sweep, xTrace, yTrace, c.x, c.y, c.count, c.isLong);
}
// Reads element i of either layout as a double.
double Value(const void* values, bool isLong, int32_t i) {
  return isLong ? static_cast<const double*>(values)[i] : double(static_cast<const float*>(values)[i]);
}

struct Column {
  // A slice of the shared block; count is how much of it the current row filled.
  int32_t count = 0;
  float* values = nullptr;
};

void AppendQuoted(std::string_view text) {
  Work() += Sep();
  ConcatNDigits_ExpASCII(Work(), text, 16, true);
}

void WriteBlock(int32_t g, int32_t e, int32_t lines, std::vector<Column>& store) {
  const AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (Settings_Setup.ASCIIHeaders) {
    // The heading line names the graph title and the X and Y functions.
    const AnalysisGraphRecord& graph = method->graphs[g];
    Work() = "Parametric";
    AppendQuoted(std::string_view(graph.title, strnlen(graph.title, sizeof graph.title)));
    AddFunctionName_OnlineExport(graph.entries[e].xFunction);
    AddFunctionName_OnlineExport(graph.entries[e].yFunction);
    AddWork_ExpASCII();
  }
  std::size_t filled = 0;
  int32_t row = 0;
  uint8_t state = 0;
  // Each row that loads takes two columns, X then Y, until the store is full. Rows that do not
  // load take no column, and each curve is cut to lines values.
  while (ForEachDo_OnlineRun(g, true, row, state) && filled + 2 <= store.size()) {
    Curves c;
    if (!Load(g, e, row, c)) continue;
    const int32_t n = std::min(c.count, lines);
    for (const void* values : {c.x, c.y}) {
      Column& column = store[filled++];
      column.count = n;
      for (int32_t i = 0; i < n; ++i) column.values[i] = float(Value(values, c.isLong, i));
    }
  }
  // Every block has exactly lines text lines, numbered from 0; a column past its end shows 16
  // blanks, and the loop stops once a write fails.
  for (int32_t k = 0; k < lines && State_ExpBase.WritingOK; ++k) {
    Work().clear();
    ConcatNDigits_ExpASCII(Work(), std::to_string(k), 7, false);
    for (std::size_t i = 0; i < filled; ++i) {
      Work() += Sep();
      if (k < store[i].count) {
        AppendNumber_ExpASCII(Work(), store[i].values[k]);
      } else {
        Work().append(16, ' ');
      }
    }
    AddWork_ExpASCII();
  }
}

}  // namespace

bool ExportToASCII_ParametricPlot(const EntryTable_OnlineExport& selection) {
  const Totals t = Count(selection);
  if (t.columns == 0 || t.maxPoints == 0 || OnlineMethod_OnlineBase == nullptr) return true;
  // A longest curve above maxSamplePoints (at least 1) is cut to it; otherwise lines is the
  // longest curve but no fewer than 1024. A longest curve of 300 gives 1024; one of 20000 with a
  // limit of 10000 gives 10000.
  const int32_t most = std::max(State_StimBase.maxSamplePoints, 1);
  const int32_t lines = t.maxPoints > most ? most : std::max(t.maxPoints, 1024);
  // One store, sized for the largest entry, so a block is written line by line.
  std::vector<float> block;
  try {
    // A failed allocation is reported, and the function returns FALSE without writing any block.
    block.resize(std::size_t(t.maxColumns) * std::size_t(lines));
  } catch (const std::bad_alloc&) {
    ErrorMessage_ExpBase("Temp. buffer for export of parametric data could not be allocated.", false, true);
    return false;
  }
  std::vector<Column> store(std::size_t(t.maxColumns));
  // Each column is its own slice of lines floats; the store is reused entry by entry, since
  // WriteBlock fills at most store.size() columns.
  for (std::size_t i = 0; i < store.size(); ++i) store[i].values = block.data() + i * std::size_t(lines);
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (selection[g][e]) WriteBlock(g, e, lines, store);
    }
  }
  return true;
}

bool ExportToMatLab_ParametricPlot(const EntryTable_OnlineExport& selection) {
  const Totals t = Count(selection);
  if (t.columns == 0 || t.maxPoints == 0 || OnlineMethod_OnlineBase == nullptr) return true;
  // Each column has rows values: the longest curve, capped at maxSamplePoints (at least 1).
  const int32_t rows = std::min(t.maxPoints, std::max(State_StimBase.maxSamplePoints, 1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  bool ok = true;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    // The tags need the column count first: a counting pass loads every row.
    int32_t columns = 0;
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!selection[g][e]) continue;
      int32_t row = 0;
      uint8_t state = 0;
      Curves c;
      while (ForEachDo_OnlineRun(g, true, row, state)) columns += Load(g, e, row, c) ? 2 : 0;
    }
    // A graph none of whose rows load gets no matrix.
    if (columns == 0) continue;
    // For example, 10000 rows and 6 columns give 480128 bytes.
    if (int64_t(rows) * columns * 8 + 128 > std::numeric_limits<int32_t>::max()) {
      ErrorMessage_ExpBase("Analysis graph too large for a MAT-file matrix.", false, false);
      ok = false;
      continue;
    }
    // The name carries no series: the next series' curves take a name of
    // their own rather than hide these from the reader.
    AppendLongrealArrayTags_MatFile(rows, columns, UniqueName_MatFile(MakeGraphName_OnlineExport(nullptr, g)));
    int32_t written = 0;
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!selection[g][e]) continue;
      int32_t row = 0;
      uint8_t state = 0;
      // Writing stops at the counted columns, even if more rows load now.
      while (written + 2 <= columns && ForEachDo_OnlineRun(g, true, row, state)) {
        Curves c;
        if (!Load(g, e, row, c)) continue;
        // Each curve is cut to rows values and NaN fills the rest of its column; the buffer is
        // flushed after every column.
        const int32_t n = std::min(c.count, rows);
        for (const void* values : {c.x, c.y}) {
          for (int32_t i = 0; i < n; ++i) AppendLongReal_MatFile(Value(values, c.isLong, i));
          for (int32_t i = n; i < rows; ++i) AppendLongReal_MatFile(nan);
          WriteScratch_MatFile();
        }
        written += 2;
      }
    }
    // A row that loaded while counting but not now still owes its columns.
    for (; written < columns; ++written) {
      for (int32_t i = 0; i < rows; ++i) AppendLongReal_MatFile(nan);
      WriteScratch_MatFile();
    }
  }
  // FALSE only when some graph was too large; write failures show through Failed_MatFile.
  return ok;
}
