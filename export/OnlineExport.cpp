/*
 * Writes the stored online-analysis results into an export file, either as text lines or as
 * MAT-file matrices, and decides whether there is anything to write. Each pass starts from
 * Prepare, which marks the active entries of those graphs that have stored rows and match the
 * pass: ordinary or trace-valued, with overlay graphs in mode 2 only. Ordinary entries are written
 * here; trace-valued ones are then handed to the ParametricPlot exporters with their own table.
 * Text goes through the shared work line of ExpBase, matrices through the MatFile appends.
 * firstAlert limits the nothing-to-export notice to one per export until it is re-armed.
 */
#include "export/OnlineExport.h"

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace {

bool firstAlert = true;

// The entry table of one pass; highestRow stays -1 when no graph takes part, and callers test that
// to skip the pass.
struct Pass {
  EntryTable_OnlineExport table{};
  int32_t highestRow = -1;  // the largest highest row of the graphs taking part
};

// Fixed-size char fields may lack a terminator, so the length is bounded by the capacity.
std::string Text(const char* chars, std::size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }
std::string_view Sep() {
  const char* s = Settings_Setup.ASCIISeparator;
  return std::string_view(s, strnlen(s, sizeof Settings_Setup.ASCIISeparator));
}
std::string& Work() { return State_ExpBase.Work; }

const AnalysisMethodRecord* Method() { return OnlineMethod_OnlineBase; }

bool HasActiveEntry(const AnalysisGraphRecord& graph) {
  for (const GraphEntryRecord& e : graph.entries) {
    if (e.active) return true;
  }
  return false;
}

Pass Prepare(bool parametric, int32_t mode) {
  Pass pass;
  const AnalysisMethodRecord* method = Method();
  if (method == nullptr) return pass;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const AnalysisGraphRecord& graph = method->graphs[g];
    // Graphs without stored rows, or of the other kind, stay unmarked. Overlay graphs take part
    // only in mode 2, the others only in modes 0 and 1.
    if (LastRow_OnlineRun(g) < 0 || IsParametric_ParametricPlot(graph) != parametric) continue;
    if (graph.overlay != (mode == 2)) continue;
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) pass.table[g][e] = graph.entries[e].active;
    pass.highestRow = std::max(pass.highestRow, HighestRow_OnlineRun(g));
  }
  return pass;
}

void AppendQuoted(std::string_view text) {
  Work() += Sep();
  ConcatNDigits_ExpASCII(Work(), text, 16, true);
}

void WriteIndexLine(const Pass& pass) {
  if (!Settings_Setup.ASCIIHeaders) return;
  Work() = "\"Index\"";
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!pass.table[g][e]) continue;
      // Each marked entry fills two columns, so it gets an X heading and a Y heading.
      AddFunctionName_OnlineExport(Method()->graphs[g].entries[e].xFunction);
      AddFunctionName_OnlineExport(Method()->graphs[g].entries[e].yFunction);
    }
  }
  AddWork_ExpASCII();
}

void WriteSummaryLine(const Pass& pass) {
  if (!Settings_Setup.ASCIIHeaders) return;
  Work() = "Summary";
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const std::string title = Text(Method()->graphs[g].title, sizeof AnalysisGraphRecord::title);
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!pass.table[g][e]) continue;
      // The title appears twice, once over the entry's X column and once over its Y column.
      AppendQuoted(title);
      AppendQuoted(title);
    }
  }
  AddWork_ExpASCII();
}

// One line per row number; each graph's rows are visited oldest first, and
// a graph whose rows are used up leaves its columns blank.
void WriteRows(const Pass& pass) {
  // Per-graph ring cursors for ForEachDo_OnlineRun, kept across lines so each line takes a graph's
  // next row. A stateOf of 0xFF marks a graph whose rows are used up, so it is not asked again.
  int32_t rowOf[Graphs_OnlineBase] = {};
  uint8_t stateOf[Graphs_OnlineBase] = {};
  // Lines run from 0 to the pass's highest row and stop early once a write fails.
  for (int32_t r = 0; r <= pass.highestRow && State_ExpBase.WritingOK; ++r) {
    Work().clear();
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
      bool marked = false;
      // A graph with no marked entry adds no columns, and its cursor never moves.
      for (bool m : pass.table[g]) marked = marked || m;
      if (!marked) continue;
      const bool have = stateOf[g] != 0xFF && ForEachDo_OnlineRun(g, true, rowOf[g], stateOf[g]);
      if (!have) stateOf[g] = 0xFF;
      for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
        if (!pass.table[g][e]) continue;
        // The row number leads the line and is added only when a column follows, so a line without
        // columns stays empty and is not written.
        if (Work().empty()) ConcatNDigits_ExpASCII(Work(), std::to_string(r), 7, false);
        Work() += Sep();
        if (have) {
          AppendNumber_ExpASCII(Work(), GetResult_X_OnlineRun(rowOf[g], g, e));
        } else {
          Work().append(16, ' ');
        }
        Work() += Sep();
        if (have) {
          AppendNumber_ExpASCII(Work(), GetResult_Y_OnlineRun(rowOf[g], g, e));
        } else {
          Work().append(16, ' ');
        }
      }
    }
    if (!Work().empty()) AddWork_ExpASCII();
  }
}

bool ExportToASCII(TreeNode series, int32_t mode) {
  // The heading names the data file, then either the series suffix or the overlay note.
  if (Settings_Setup.ASCIIHeaders) {
    Work() = "OnlineAnalysis: " + DataFileBody_OnlineExport() +
             (mode == 2 ? " - overlayed graph(s)" : TreeSuffix_OnlineExport(series));
    AddWork_ExpASCII();
  }
  // Ordinary entries come first: summary line, headings, then rows.
  const Pass plain = Prepare(false, mode);
  if (plain.highestRow >= 0) {
    WriteSummaryLine(plain);
    WriteIndexLine(plain);
    WriteRows(plain);
  }
  const Pass curves = Prepare(true, mode);
  if (curves.highestRow < 0) return true;
  // The trace-valued entries get only their heading line here; their blocks come from
  // ExportToASCII_ParametricPlot.
  WriteIndexLine(curves);
  return ExportToASCII_ParametricPlot(curves.table);
}

// The element's byte count is an int32: a larger matrix would wrap it.
bool FitsMatrix(int64_t rows, int64_t columns) {
  // For example, 1000 rows and 4 columns give 1000 × 4 × 8 + 128 = 32128 bytes.
  return rows * columns * 8 + 128 <= std::numeric_limits<int32_t>::max();
}

bool ExportToMatLab(TreeNode series, int32_t mode) {
  const Pass plain = Prepare(false, mode);
  bool ok = true;
  // One matrix per graph with a marked entry: HighestRow + 1 rows, and an X column and a Y column
  // per entry in entry order.
  for (int32_t g = 0; g < Graphs_OnlineBase && plain.highestRow >= 0; ++g) {
    int32_t n = 0;
    for (bool m : plain.table[g]) n += m ? 1 : 0;
    if (n == 0) continue;
    const int32_t rows = HighestRow_OnlineRun(g) + 1;
    // A graph that is too large is reported and skipped; the others are still written, and FALSE
    // is returned at the end.
    if (!FitsMatrix(rows, 2 * n)) {
      ErrorMessage_ExpBase("Analysis graph too large for a MAT-file matrix.", false, false);
      ok = false;
      continue;
    }
    AppendLongrealArrayTags_MatFile(rows, 2 * n, MakeGraphName_OnlineExport(series, g));
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!plain.table[g][e]) continue;
      for (const bool isX : {true, false}) {
        // Exactly the rows the tags declare, whatever the ring visits.
        int32_t row = 0, written = 0;
        uint8_t state = 0;
        // Each column restarts the ring walk, so an entry's X and Y columns list the rows in the
        // same order; the walk is cut at the declared row count.
        while (written < rows && ForEachDo_OnlineRun(g, true, row, state)) {
          AppendLongReal_MatFile(isX ? GetResult_X_OnlineRun(row, g, e) : GetResult_Y_OnlineRun(row, g, e));
          ++written;
        }
        for (; written < rows; ++written) AppendLongReal_MatFile(std::numeric_limits<double>::quiet_NaN());
      }
    }
    // Flushed after each graph's matrix.
    WriteScratch_MatFile();
  }
  const Pass curves = Prepare(true, mode);
  if (curves.highestRow < 0) return ok;
  // Trace-valued graphs follow; a failure in either part gives FALSE.
  return ExportToMatLab_ParametricPlot(curves.table) && ok;
}

}  // namespace

std::string TreeSuffix_OnlineExport(TreeNode series) {
  // Without a series the suffix is empty; otherwise it holds the entry numbers of the series'
  // parent and of the series, e.g. "_1_3".
  if (series == nullptr) return {};
  return "_" + std::to_string(GetEntry_Tree(GetParent_Tree(series))) + "_" + std::to_string(GetEntry_Tree(series));
}

std::string DataFileBody_OnlineExport() {
  std::string name = State_StimBase.handle.dataFileName;
  // When the path has no slash, npos + 1 wraps to 0 and nothing is erased; "/data/cell.dat" gives
  // "cell".
  name.erase(0, name.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void InitModule_OnlineExport() { firstAlert = true; }

void ResetSomethingToExport_OnlineExport() { firstAlert = true; }

bool SomethingToExport_OnlineExport(int32_t mode) {
  const AnalysisMethodRecord* method = Method();
  // Nothing is exported unless ExportOnline is 1, a method is loaded and some graph has a stored
  // row.
  if (Settings_Setup.ExportOnline != 1 || method == nullptr) return false;
  bool stored = false;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) stored = stored || LastRow_OnlineRun(g) >= 0;
  if (!stored) return false;
  const int32_t functions = Entries_Tree(const_cast<AnalysisMethodRecord*>(method));
  bool found = false;
  // Modes 0 and 1 need only that the method has a function. Mode 2 needs a shown overlay graph
  // with an active entry that uses one of the method's function numbers 1 to functions.
  if (mode != 2) {
    found = functions >= 1;
  } else {
    for (int32_t f = 1; f <= functions && !found; ++f) {
      for (int32_t g = 0; g < Graphs_OnlineBase && !found; ++g) {
        const AnalysisGraphRecord& graph = method->graphs[g];
        if (!graph.overlay || !GraphActive_OnlineGraphs(g)) continue;
        for (const GraphEntryRecord& e : graph.entries) {
          if (e.active && (e.xFunction == f || e.yFunction == f)) found = true;
        }
      }
    }
  }
  // The notice appears at most once until ResetSomethingToExport_OnlineExport, and not at all once
  // something was found; a method without functions never shows it.
  if (found) {
    firstAlert = false;
  } else if (functions >= 1 && firstAlert) {
    WriteAlertLine_TermIO(" ## No analysis data to export ## ");
    firstAlert = false;
  }
  return found;
}

bool ExportOnline_OnlineExport(TreeNode series, int32_t mode) {
  // In mode 1 with markedOnly set, an unmarked series is skipped.
  if (mode == 1 && State_StimBase.markedOnly && series != nullptr && !GetMark_Tree(series)) return false;
  if (Settings_Setup.ExportOnline != 1) return false;
  return SomethingToExport_OnlineExport(mode);
}

bool ParametricPlotToExport_OnlineExport() {
  const AnalysisMethodRecord* method = Method();
  if (Settings_Setup.ExportOnline != 1 || method == nullptr) return false;
  const int32_t functions = Entries_Tree(const_cast<AnalysisMethodRecord*>(method));
  // Function numbers are 1-based, up to the method's entry count.
  for (int32_t f = 1; f <= functions; ++f) {
    if (IsExportable_ParametricPlot(GetFunction_OnlineBase(method, f))) return true;
  }
  return false;
}

bool Export_OnlineExport(TreeNode series, int32_t mode) {
  // Without a method there is nothing to write, which counts as success.
  if (Method() == nullptr) return true;
  if (series != nullptr) {
    // The series' user name, at most 80 characters, goes into the export state before anything is
    // written.
    Assign_Strings(State_ExpBase.Username,
                   StrRef(std::string_view(Text(static_cast<const PulsedSeries*>(series)->userName, 80))));
  }
  switch (ExportFormat(Settings_Setup.ExportTarget)) {
    case ExportFormat::Ascii:
      return ExportToASCII(series, mode);
    case ExportFormat::MatLab:
      return ExportToMatLab(series, mode);
    case ExportFormat::Igor:
      return ExportToIgor_OnlineExport(series, mode);
    default:
      return true;
  }
}

bool OverlayInGraphs_OnlineExport(int32_t window, bool overlay) {
  const AnalysisMethodRecord* method = Method();
  if (method == nullptr || OnlineRoot_OnlineBase == nullptr) return false;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const AnalysisGraphRecord& graph = method->graphs[g];
    // window is compared with the window that each graph is assigned to.
    if (OnlineRoot_OnlineBase->graphWindow[g] == window && GraphActive_OnlineGraphs(g) && HasActiveEntry(graph) &&
        graph.overlay == overlay)
      return true;
  }
  return false;
}

std::string MakeGraphName_OnlineExport(TreeNode series, int32_t g) {
  const std::string suffix = TreeSuffix_OnlineExport(series) + "_Online" + std::to_string(g + 1);
  std::string body(State_ExpBase.FileBody, strnlen(State_ExpBase.FileBody, sizeof State_ExpBase.FileBody));
  // Two graphs must never share a name: the body gives way, not the number.
  const std::size_t room = suffix.size() < 31 ? 31 - suffix.size() : 0;
  if (body.size() > room) body.resize(room);
  return MatName_MatFile(body + suffix);
}

void AddFunctionName_OnlineExport(int32_t function) {
  const AnalysisFunctionRecord* f = GetFunction_OnlineBase(Method(), function);
  std::string heading;
  if (f != nullptr) {
    // A missing function gives an empty quoted heading so the columns stay aligned; label
    // "Amplitude" with unit "pA" gives "Amplitude[pA]".
    heading = Text(f->label, sizeof f->label);
    const std::string unit = Text(f->unit, sizeof f->unit);
    if (!unit.empty()) heading += "[" + unit + "]";
  }
  AppendQuoted(heading);
}
