// The Igor commands that turn exported waves into graph windows and layout
// pages: window positions, graphs with their axes, ranges, grid and labels,
// line modes, markers and colours, trace-buffer overlays and layouts. Every
// text inside quotes is escaped and every name made legal, so no label can
// end a command line or add one.
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpIgorLocal.h"
#include "export/IgorBinary.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

IgorExportState State_ExpIgor;

namespace {

std::string& Work() { return State_ExpBase.Work; }
std::string Int(int64_t v) { return std::to_string(v); }
std::string Real(double v) {
  std::string s;
  AppendReal_ExpIgor(s, v);
  return s;
}
// `most` goes to EscapedString_IgorBinary as a length limit; npos sets none.
std::string Quoted(std::string_view text, std::size_t most = std::string_view::npos) {
  return "\"" + EscapedString_IgorBinary(text, most) + "\"";
}

const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }
// The display slot when positive, else the trace count. It picks drawing properties, colour and
// the scaling slot.
int32_t CountOf(TreeNode trace) {
  const PulsedTrace& t = T(trace);
  return t.displaySlot > 0 ? t.displaySlot : t.traceCount;
}

void MarkerAndColorOf(std::string_view wave, int32_t count, int32_t points) {
  bool lines = false, markers = false;
  int32_t kind = 0;
  DrawProperties_Display(count, lines, markers, kind);
  // An index outside the trace colour table gets a default-constructed colour.
  const RGBColor_TextFile color =
      count >= 0 && count < kTraceEntries_Setup ? Settings_Setup.TraceRGB[count] : RGBColor_TextFile{};
  AppendMarkerAndColor_ExpIgor(wave, kind, color, 0, lines, markers, points);
}

}  // namespace

// Replaces the work line, so a line half built there must first be written with AddWork_ExpASCII.
void AddText_ExpIgor(std::string text) {
  Work() = std::move(text);
  AddWork_ExpASCII();
}

void AppendReal_ExpIgor(std::string& line, double value) {
  if (!std::isfinite(value)) {
    // NaN and infinities become NAN, INF or -INF, right-aligned like numbers.
    const std::string_view text = std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    line.append(16 - text.size(), ' ');
    line += text;
    return;
  }
  char digits[32];
  // Nine digits after the point give ten significant digits: 1.5 becomes "1.500000000e+00", 'e'
  // turns to 'E', and one space pads it to 16. "-1.500000000E-100" has 17 characters and gets no
  // padding, so the field grows.
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
  char* e = std::find(digits, r.ptr, 'e');
  if (e != r.ptr) *e = 'E';
  const std::size_t n = std::size_t(r.ptr - digits);
  if (n < 16) line.append(16 - n, ' ');
  line.append(digits, n);
}

void NextWindowPos_ExpIgor() {
  const int32_t n = State_ExpIgor.WindowCounter++;
  const int32_t row = n % 20, column = n / 20;
  // Windows cascade 18 down and right, 20 per column, each column starting 18 further right. n = 0
  // gives (60,46,460,246); n = 21 (row 1, column 1) gives (96,64,496,264).
  const int32_t left = 60 + 18 * (column + row), top = 46 + 18 * row;
  Work() += "/W=(" + Int(left) + "," + Int(top) + "," + Int(left + 400) + "," + Int(top + 200) + ") ";
}

void AppendMarkerAndColor_ExpIgor(std::string_view wave, int32_t markerKind, const RGBColor_TextFile& color,
                                  int32_t markerSize, bool lines, bool markers, int32_t points) {
  const std::string w(wave);
  std::string line = "X ModifyGraph ";
  // Mode and marker are set only below 100 points and when markers are wanted or lines are off;
  // otherwise only the colour is written.
  if (points < 100 && (!lines || markers)) {
    static constexpr const char* kCodes[] = {")=8", ")=0", ")=2", ")=7", ")=1", ")=5"};
    // Kinds 0 to 5 pick a marker code with mode 4 when lines are drawn, 3 otherwise. Any other
    // kind drops the marker and writes mode 2.
    if (markerKind >= 0 && markerKind <= 5) {
      line += "mode(" + w + (lines ? ")=4, marker(" : ")=3, marker(") + w + kCodes[markerKind];
    } else {
      line = "X ModifyGraph mode(" + w + ")=2";
    }
    if (markerSize > 0) line += ",msize(" + w + ")=" + Int(markerSize);
    line += ",";
  }
  line += "rgb(" + w + ")=(" + Int(color.red) + "," + Int(color.green) + "," + Int(color.blue) + ")";
  AddText_ExpIgor(std::move(line));
}

void DecodeScaling_ExpIgor(int32_t traceCount, double timeBase, bool rightAxis) {
  if (traceCount < 0 || traceCount >= kSlots_Display) return;
  const DisplayBufferSlot& s = State_Display.DisplayBuffers[traceCount];
  if (rightAxis) {
    AddText_ExpIgor("X SetAxis right, " + Real(s.YMin) + ", " + Real(s.YMax));
    return;
  }
  std::string line = "X ";
  // The bottom axis shows the slot's X window shifted by the time base. One-wave exports leave it
  // out.
  if (!State_ExpIgor.OneTracePerWave) {
    line += "SetAxis bottom, " + Real(timeBase + s.XStart) + ", " + Real(timeBase + s.XEnd) + "; ";
  }
  line += "SetAxis left, " + Real(s.YMin) + ", " + Real(s.YMax);
  AddText_ExpIgor(std::move(line));
}

void AppendDisplayCommand_ExpIgor(std::string_view wave, std::string_view graph, std::string_view title,
                                  TreeNode series, TreeNode trace, double timeBase, bool newGraph, bool leftAxis,
                                  bool rightAxis) {
  const std::string w(wave), g(graph);
  const int32_t count = CountOf(trace);
  // A new graph's first trace opens a window with scaling, grid, title and series comment. A new
  // graph's right-axis trace is appended on the right with its right range. Any other trace is
  // appended to the named graph.
  if (newGraph && leftAxis) {
    Work() = "X Display ";
    NextWindowPos_ExpIgor();
    Work() += w + " as " + Quoted(title);
    AddWork_ExpASCII();
    AddText_ExpIgor("X DoWindow/C " + g);
    DecodeScaling_ExpIgor(count, timeBase, false);
    if (Settings_Setup.GridMode == 1 || Settings_Setup.GridMode == 2) {
      AddText_ExpIgor("X ModifyGraph grid(bottom)=2");
      AddText_ExpIgor("X ModifyGraph grid(left)=2");
    }
    AddText_ExpIgor("X TextBox/N=" + ObjectName_IgorBinary(g, "L1") + "/F=0/A=LT/Y=0 " + Quoted(title));
    const auto& comment = static_cast<const PulsedSeries*>(series)->comment;
    const std::string_view c(comment, strnlen(comment, sizeof comment));
    // A non-empty series comment gets a second label 12 below the title, escaped and limited to 78
    // characters.
    if (!c.empty()) AddText_ExpIgor("X TextBox/N=" + ObjectName_IgorBinary(g, "L2") + "/F=0/A=LT/Y=12 " + Quoted(c, 78));
  } else if (newGraph && rightAxis) {
    AddText_ExpIgor("X AppendToGraph/W=" + g + "/R " + w);
    DecodeScaling_ExpIgor(count, timeBase, true);
  } else {
    AddText_ExpIgor("X AppendToGraph/W=" + g + (rightAxis ? "/R " : " ") + w);
  }
  const PulsedTrace& t = T(trace);
  MarkerAndColorOf(w, count, t.loadedPoints > 0 ? t.loadedPoints : t.dataPoints);
  AddText_ExpIgor("X SetAxis/A ");
}

std::string BufferWaveName_ExpIgor(TreeNode bufferTrace) {
  const PulsedTrace& t = T(bufferTrace);
  const std::string label(t.label, strnlen(t.label, sizeof t.label));
  // The label is the user's text: it passes the name rule like every name,
  // so that it can neither end the command line nor add one.
  return LegalWaveName_IgorBinary(std::string(State_ExpBase.FileBody) + "_" + label);
}

void AppendTraceBufferMacros_ExpIgor(std::string_view graph) {
  const Hooks_Display& d = Hooks_DisplayNow();
  const std::string g(graph);
  for (int32_t c = kFirstTBuffer_Display; c < kSlots_Display; ++c) {
    int32_t first = 0, shown = 0;
    if (!d.tBufferVisible(c) || !d.tBufferLoaded(c) || !d.tBufferInDisplay(c, first, shown)) continue;
    const TreeNode trace = d.tBufferTrace(c);
    // A shown, loaded buffer without a trace ends the whole loop, not just this slot.
    if (trace == nullptr) return;
    // The empty line is written even when IgorGraph is off and no graph command follows.
    AddText_ExpIgor("");
    const std::string w = BufferWaveName_ExpIgor(trace);
    if (!Settings_Setup.IgorGraph) continue;
    AddText_ExpIgor("X AppendToGraph/W=" + g + " " + w);
    // Shifts the buffer wave to the X start of the graph's first wave, so both start together.
    AddText_ExpIgor("X ModifyGraph offset( " + w + " ) = { leftx( $WaveName(\"" + g + "\",0,1) ), 0}");
    MarkerAndColorOf(w, c, shown);
  }
}

void AppendParametricGraph_ExpIgor(std::string_view xWave, std::string_view yWave, std::string_view graph,
                                   std::string_view title, TreeNode yTrace, bool graphMade) {
  const std::string x(xWave), y(yWave), g(graph);
  // With no graph yet, an empty window is opened ("Display as") and named. The pair is then
  // appended as Y against X.
  if (!graphMade) {
    Work() = "X Display ";
    NextWindowPos_ExpIgor();
    Work() += "as " + Quoted(title);
    AddWork_ExpASCII();
    AddText_ExpIgor("X DoWindow/C " + g);
  }
  AddText_ExpIgor("X TextBox/N=" + ObjectName_IgorBinary(g, "Label") + "/F=0/A=LT/Y=0 \"" + y + " vs " + x + "\"");
  AddText_ExpIgor("X AppendToGraph " + y + " vs " + x);
  const PulsedTrace& t = T(yTrace);
  MarkerAndColorOf(y, CountOf(yTrace), t.loadedPoints > 0 ? t.loadedPoints : t.dataPoints);
}

void MoveToLayout_ExpIgor(std::string_view graphName, int32_t, bool frame) {
  if (!Settings_Setup.IgorLayout) return;
  // Each graph gets a band of 680/p. For p = 10 and GraphIndex 13: page 2, slot 3, top 55 + 3*68 =
  // 259, height 64.
  const int32_t p = std::clamp<int32_t>(Settings_Setup.GraphsPerPage, 1, 32);
  const int32_t g = State_ExpIgor.GraphIndex;
  const int32_t page = g / p + 1;
  const bool first = g % p == 0;
  const int32_t h = 680 / p;
  const int32_t left = 80, top = 55 + (g % p) * h, width = 480, height = h - 4;
  const std::string layout = LegalWaveName_IgorBinary("Page" + Int(page) + "_" + State_ExpBase.FileBody);
  const std::string graph(graphName);
  const std::string file = DataFileBody_ExpIgor();
  // A page's first graph creates and names the layout. Later graphs bring it to the front before
  // appending.
  if (first) {
    AddText_ExpIgor("X NewLayout as " + Quoted("Page" + Int(page) + ": " + file));
    AddText_ExpIgor("X DoWindow/C " + layout);
  } else {
    AddText_ExpIgor("X DoWindow/F " + layout);
  }
  AddText_ExpIgor("X AppendLayoutObject graph " + graph);
  if (frame) AddText_ExpIgor(std::string("X ModifyLayout ") + (first ? "units=2, " : "") + "frame=0, trans=1");
  AddText_ExpIgor("X ModifyLayout left(" + graph + ")=" + Int(left) + ", top(" + graph + ")=" + Int(top) +
                  ", width(" + graph + ")=" + Int(width) + ", height(" + graph + ")=" + Int(height));
  // The first graph also adds the page footer at top 737, with the user name when glp is set.
  if (first) {
    const std::string label = ObjectName_IgorBinary(layout, "L");
    std::string text = "Page " + Int(page) + ", " + file;
    if (State_StimBase.glp) text += ", " + std::string(State_ExpBase.Username);
    AddText_ExpIgor("X TextBox/N=" + label + "/F=0/A=MC " + Quoted(text));
    AddText_ExpIgor("X ModifyLayout left(" + label + ")=" + Int(left) + ", top(" + label + ")=737");
  }
  // Counts every graph placed, across pages. DoExport_ExpIgor resets it for each export.
  ++State_ExpIgor.GraphIndex;
}
