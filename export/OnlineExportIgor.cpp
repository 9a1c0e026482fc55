// The analysis results in an Igor text export: every active entry of the
// graphs that hold stored rows as a pair of text waves (X and Y), one pair
// per stored row for trace-valued graphs, and, with "IgorGraph", one Igor
// graph per analysis graph with its axes as the method sets them.
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/IgorBinary.h"
#include "export/OnlineExport.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>

namespace {

// Line() is the shared work buffer State_ExpBase.Work. AddWork_ExpASCII is called with no text, so
// it works from this buffer. Each writer here must fill the buffer completely before it calls
// AddWork_ExpASCII.
std::string& Line() { return State_ExpBase.Work; }
void Write(std::string text) {
  Line() = std::move(text);
  AddWork_ExpASCII();
}
// Fixed-size char fields may have no terminator. strnlen stops at the capacity, so a full field
// gives exactly capacity characters and nothing past it is read.
std::string Chars(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }
// Axis limits are formatted by the same AppendReal_ExpIgor that writes wave values, so they come
// out in the same number form.
std::string RealText(double v) {
  std::string s;
  AppendReal_ExpIgor(s, v);
  return s;
}
const AnalysisMethodRecord* Method() { return OnlineMethod_OnlineBase; }

// The wave of an entry's X or Y function. The label gives way to the
// numbers and the axis letter, so no two waves of an export share a name.
std::string WaveName(TreeNode series, int32_t g, int32_t e, int32_t row, const AnalysisFunctionRecord& f, bool x) {
  // The parts are cut in order until body + numbers + label + tail is at most kMost characters;
  // numbers and tail are never cut. Example: numbers of 8 and "_X" give fixed 10 and room 20. A
  // 25-character body is cut to 20, room drops to 0, and the label is dropped. A row of -1
  // (summary waves) leaves the row number out.
  std::string body = State_ExpBase.FileBody;
  std::string numbers =
      TreeSuffix_OnlineExport(series) + "_" + std::to_string(g + 1) + "_" + std::to_string(e + 1) + "_";
  if (row >= 0) numbers += std::to_string(row + 1) + "_";
  std::string label = Chars(f.label, sizeof f.label);
  const std::string tail = x ? "_X" : "_Y";
  constexpr std::size_t kMost = 30;
  const std::size_t fixed = numbers.size() + tail.size();
  // If numbers and tail alone reach kMost, room is 0, so both body and label become empty rather
  // than underflowing.
  std::size_t room = kMost > fixed ? kMost - fixed : 0;
  if (body.size() > room) body.resize(room);
  room -= body.size();
  if (label.size() > room) label.resize(room);
  return LegalWaveName_IgorBinary(body + numbers + label + tail);
}

// The body gives way to the numbers: a graph name cut at its end would lose
// the graph's number and be taken for another graph.
std::string GraphName(TreeNode series, int32_t g) {
  // Only the body is shortened. Example: a 12-character tail leaves room for 18 body characters,
  // so a 25-character body keeps its first 18.
  const std::string tail = TreeSuffix_OnlineExport(series) + "_Online" + std::to_string(g + 1);
  std::string body = State_ExpBase.FileBody;
  constexpr std::size_t kMost = 30;
  body.resize(std::min(body.size(), kMost > tail.size() ? kMost - tail.size() : 0));
  return LegalWaveName_IgorBinary(body + tail);
}

// Each wave block ends with END. The SetScale d line gives the wave the function's unit, and the
// empty line separates it from the next block.
void WaveEnd(const AnalysisFunctionRecord& f, const std::string& wave) {
  Write("END");
  Write("X SetScale d 0,0,\"" + EscapedString_IgorBinary(Chars(f.unit, sizeof f.unit)) + "\", " + wave);
  Write("");
}

// The summary wave of an entry: one value per stored row, oldest first.
void SummaryWave(int32_t g, int32_t e, const AnalysisFunctionRecord& f, const std::string& wave, bool x) {
  // row and state are the cursor ForEachDo_OnlineRun advances over the graph's stored rows. If
  // writing fails, the loop stops early, but END and the unit line are still written.
  Write("WAVES " + wave);
  Write("BEGIN");
  int32_t row = 0;
  uint8_t state = 0;
  while (State_ExpBase.WritingOK && ForEachDo_OnlineRun(g, true, row, state)) {
    Line().clear();
    AppendReal_ExpIgor(Line(), x ? GetResult_X_OnlineRun(row, g, e) : GetResult_Y_OnlineRun(row, g, e));
    AddWork_ExpASCII();
  }
  WaveEnd(f, wave);
}

// values points to count doubles when isLong is set and to count floats otherwise. Each value is
// widened to double before formatting.
void CurveWave(const void* values, bool isLong, int32_t count, const AnalysisFunctionRecord& f,
               const std::string& wave) {
  Write("WAVES " + wave);
  Write("BEGIN");
  for (int32_t i = 0; i < count && State_ExpBase.WritingOK; ++i) {
    Line().clear();
    AppendReal_ExpIgor(Line(), isLong ? static_cast<const double*>(values)[i]
                                      : double(static_cast<const float*>(values)[i]));
    AddWork_ExpASCII();
  }
  WaveEnd(f, wave);
}

// The caller has already checked that both functions exist, so fx and fy are dereferenced without
// a test.
void NewGraph(TreeNode series, int32_t g, const GraphEntryRecord& entry) {
  const AnalysisMethodRecord* m = Method();
  const AnalysisFunctionRecord* fx = GetFunction_OnlineBase(m, entry.xFunction);
  const AnalysisFunctionRecord* fy = GetFunction_OnlineBase(m, entry.yFunction);
  const std::string name = GraphName(series, g);
  // The Display line is built in two steps, with NextWindowPos_ExpIgor called between them. Only
  // the finished line is passed to AddWork_ExpASCII.
  Line() = "X Display ";
  NextWindowPos_ExpIgor();
  // The window title uses DataFileBody_OnlineExport uncut. Only the window name from GraphName is
  // held to the length limit.
  const std::string title = DataFileBody_OnlineExport() + TreeSuffix_OnlineExport(series) + "_Online" +
                            std::to_string(g + 1);
  Line() += "as \"" + EscapedString_IgorBinary(title) + "\"";
  AddWork_ExpASCII();
  // The window is renamed to the same name that AxisCommands later recomputes. Both calls must get
  // the same series and g.
  Write("X DoWindow/C " + name);
  Write("X TextBox/N=" + ObjectName_IgorBinary(name, "Label") + "/F=0/A=LT/Y=0 \"" +
        EscapedString_IgorBinary(Chars(fy->label, sizeof fy->label) + " vs " + Chars(fx->label, sizeof fx->label)) +
        "\"");
}

void AppendEntry(int32_t g, const GraphEntryRecord& entry, const std::string& xWave, const std::string& yWave) {
  Write("X AppendToGraph " + yWave + " vs " + xWave);
  const RGBColor_TextFile color{entry.color.red, entry.color.green, entry.color.blue};
  // A marker is drawn only for a nonzero marker number. The graph's highest stored row is passed
  // along.
  AppendMarkerAndColor_ExpIgor(yWave, entry.marker, color, entry.markerSize, entry.connect, entry.marker != 0,
                               HighestRow_OnlineRun(g));
}

void AxisCommands(TreeNode series, int32_t g) {
  const AnalysisGraphRecord& graph = Method()->graphs[g];
  const AxisScalingRecord& x = graph.xScaling;
  const AxisScalingRecord& y = graph.yScaling;
  // Only axis mode 0 writes fixed limits; other modes write no SetAxis line.
  if (x.mode == 0) Write("X SetAxis bottom " + RealText(x.min) + "," + RealText(x.max));
  if (y.mode == 0) Write("X SetAxis left " + RealText(y.min) + "," + RealText(y.max));
  if (x.transform == uint8_t(AxisTransform::Log)) Write("X ModifyGraph log(bottom)=1");
  if (y.transform == uint8_t(AxisTransform::Log)) Write("X ModifyGraph log(left)=1");
  if (x.grid) Write("X ModifyGraph grid(bottom)=2");
  if (y.grid) Write("X ModifyGraph grid(left)=2");
  if (x.zeroLine) Write("X ModifyGraph zero(bottom)=4");
  if (y.zeroLine) Write("X ModifyGraph zero(left)=4");
  // GraphName is recomputed here from the same series and g as in NewGraph, so the layout refers
  // to the window made there. The layout slot is the 1-based graph number.
  MoveToLayout_ExpIgor(GraphName(series, g), g + 1, true);
  Write("");
}

bool Taking(const AnalysisGraphRecord& graph, int32_t g, bool parametric, int32_t mode) {
  // A graph is taken only if it has a stored row and is of the pass's kind (summary or
  // trace-valued). Overlay graphs are taken only in mode 2, and non-overlay graphs only in the
  // other modes.
  return LastRow_OnlineRun(g) >= 0 && IsParametric_ParametricPlot(graph) == parametric &&
         graph.overlay == (mode == 2);
}

}  // namespace

bool ExportToIgor_OnlineExport(TreeNode series, int32_t mode) {
  const AnalysisMethodRecord* m = Method();
  // With no analysis method there is nothing to write, and this counts as success.
  if (m == nullptr) return true;
  const bool graphs = Settings_Setup.IgorGraph;
  // The summary graphs are all written in the first pass and the trace-valued graphs in the
  // second.
  for (const bool parametric : {false, true}) {
    // Trace-valued graphs carry no tree suffix: their rows name their sweeps.
    TreeNode named = parametric ? nullptr : series;
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
      const AnalysisGraphRecord& graph = m->graphs[g];
      if (!Taking(graph, g, parametric, mode)) continue;
      // made is set when the first wave pair of graph g is written. This way an Igor graph is only
      // opened for a graph that got waves, and AxisCommands runs only for such graphs.
      bool made = false;
      for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
        const GraphEntryRecord& entry = graph.entries[e];
        if (!entry.active) continue;
        const AnalysisFunctionRecord* fx = GetFunction_OnlineBase(m, entry.xFunction);
        const AnalysisFunctionRecord* fy = GetFunction_OnlineBase(m, entry.yFunction);
        // A missing function ends the whole export at once, with false. Waves already written stay
        // in the output.
        if (fx == nullptr || fy == nullptr) return false;
        if (!parametric) {
          const std::string xWave = WaveName(named, g, e, -1, *fx, true);
          const std::string yWave = WaveName(named, g, e, -1, *fy, false);
          SummaryWave(g, e, *fx, xWave, true);
          SummaryWave(g, e, *fy, yWave, false);
          // Without IgorGraph the waves are still written; only the graph commands are skipped.
          if (!graphs) continue;
          if (!made) NewGraph(named, g, entry);
          made = true;
          AppendEntry(g, entry, xWave, yWave);
          continue;
        }
        int32_t row = 0;
        uint8_t state = 0;
        while (State_ExpBase.WritingOK && ForEachDo_OnlineRun(g, true, row, state)) {
          TreeNode rowSeries = nullptr, sweep = nullptr, xTrace = nullptr, yTrace = nullptr;
          const void* xs = nullptr;
          const void* ys = nullptr;
          int32_t count = 0;
          bool isLong = false;
          // A row that LoadOne_ParametricPlot cannot load is skipped. ForEachDo_OnlineRun has
          // already moved the cursor, so the loop goes on with the next row.
          if (!LoadOne_ParametricPlot(g, e, row, rowSeries, sweep, xTrace, yTrace, xs, ys, count, isLong)) continue;
          // The row number goes into the name, so each stored row gets its own X and Y pair.
          const std::string xWave = WaveName(named, g, e, row, *fx, true);
          const std::string yWave = WaveName(named, g, e, row, *fy, false);
          CurveWave(xs, isLong, count, *fx, xWave);
          CurveWave(ys, isLong, count, *fy, yWave);
          if (!graphs) continue;
          if (!made) NewGraph(named, g, entry);
          made = true;
          AppendEntry(g, entry, xWave, yWave);
        }
      }
      if (made) AxisCommands(named, g);
    }
  }
  return State_ExpBase.WritingOK;
}
