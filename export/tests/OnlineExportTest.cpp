// The analysis graphs in the ".asc" and ".mat" exports of a series: the
// graphs' stored rows after the series, the graphs with overlay once at the
// end, the trace-valued graphs as one pair of curve columns per row. numpy
// and scipy read the files back.
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunDraw.h"
#include "analysis/ParametricPlot.h"
#include "analysis/tests/AnalysisFixture.h"
#include "base/TermIO.h"
#include "base/IOBase.h"
#include "export/ExpPrinter.h"
#include "export/OnlineExport.h"
#include "export/tests/ExportFixture.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "shell/Printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kind = AnalysisFunctionKind;

class OnlineExport : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    ResultSettings(100, 32);
    std::memcpy(Settings_Setup.ASCIISeparator, ", ", 3);
    Settings_Setup.ScientUnits = true;
    Settings_Setup.ExportOnline = 1;
    Settings_Setup.ExportSweep = false;
    Settings_Setup.CompressVectors = false;
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
    InitModule_ParametricPlot();
    InitModule_OnlineGraphs();
    Hooks_ExpBase hooks{};
    hooks.onlineDue = ExportOnline_OnlineExport;
    hooks.onlineExport = Export_OnlineExport;
    hooks.parametricToExport = ParametricPlotToExport_OnlineExport;
    InstallHooks_ExpBase(hooks);
    tree = std::make_unique<AnalysisTree>();
    series = NewSeries(0.1);
  }
  void TearDown() override {
    tree.reset();
    Shutdown_ParametricPlot();
    Shutdown_OnlineRun();
    ExportFixture::TearDown();
  }

  AnalysisFunctionRecord& Function(Kind kind, const char* label, const char* unit) {
    AnalysisFunctionRecord& f = tree->Add(kind, label);
    std::strncpy(f.unit, unit, sizeof f.unit);
    return f;
  }
  // Entry e of graph g plots y against x; the graph goes out with its series
  // unless it overlays the series.
  AnalysisGraphRecord& Plot(int32_t g, int32_t e, int16_t x, int16_t y, const char* title, bool overlay = false) {
    tree->Plot(g, e, x, y);
    AnalysisGraphRecord& graph = tree->method->graphs[g];
    graph.overlay = overlay;
    std::strncpy(graph.title, title, sizeof graph.title - 1);
    return graph;
  }
  // One row in graph g from the functions' values of sweep w.
  void Store(int32_t g, int32_t w, const std::vector<double>& values) {
    StartSweep_OnlineRun();
    for (double v : values) {
      AnalysisFunctionRecord f{};
      PutInMatrix_OnlineRun(f, v, false, "v", "");
    }
    ASSERT_TRUE(StoreFunctionResultsToGraph_OnlineRun(*tree->method, series, w, g, w == 1));
  }
  // The series has one sweep per analysed row, so it can be exported.
  void Sweeps(int32_t n) {
    for (int32_t w = 1; w <= n; ++w) NewTrace(NewSweep(series), Samples(10, [](int32_t i) { return i; }), 1);
  }

  std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(Read(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // numpy's rows of the file: each a vector of values (NaN where blank).
  std::vector<std::vector<double>> Rows(const std::string& path) {
    std::istringstream out(RunReader("/usr/bin/python3 " + Script("asc_read.py") + " '" + path + "'"));
    int32_t rows = 0, columns = 0;
    out >> rows >> columns;
    std::vector<std::vector<double>> data(rows, std::vector<double>(columns));
    for (auto& r : data) {
      for (double& v : r) {
        std::string word;
        out >> word;
        v = word == "nan" ? NAN : std::stod(word);
      }
    }
    return data;
  }
  std::string Matrices(const std::string& path) {
    return RunReader("/usr/bin/python3 " + Script("mat_read.py") + " '" + path + "'");
  }
  static std::string Body() {
    std::string name = State_StimBase.handle.dataFileName;
    name.erase(0, name.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
  }

  std::unique_ptr<AnalysisTree> tree;
  TreeNode series = nullptr;
};

// Two active entries of one graph with 10 rows: the heading, a summary line
// with four title columns, the Index line with four function headings and
// ten value lines numbered 0 to 9.
TEST_F(OnlineExport, AsciiWritesTheSeriesGraphWithItsHeadings) {
  Function(Kind::Constant, "Volt", "V");
  Function(Kind::Constant, "Peak", "A");
  Function(Kind::Constant, "Slope", "");
  Plot(0, 0, 1, 2, "IV");
  Plot(0, 1, 1, 3, "IV");
  Sweeps(10);
  for (int32_t r = 0; r < 10; ++r) Store(0, r + 1, {double(r), 2.0 * r, -0.5 * r});
  ExportTo(series, ExportFormat::Ascii, "graphs.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(dir + "graphs.asc");
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Series_1_1");
  EXPECT_EQ(lines[1], "OnlineAnalysis: " + Body() + "_1_1");
  EXPECT_EQ(lines[2], "Summary,             \"IV\",             \"IV\",             \"IV\",             \"IV\"");
  EXPECT_EQ(lines[3], "\"Index\",        \"Volt[V]\",        \"Peak[A]\",        \"Volt[V]\",          \"Slope\"");
  EXPECT_EQ(lines[5], "      1,  1.000000000E+00,  2.000000000E+00,  1.000000000E+00, -5.000000000E-01");
  const auto rows = Rows(dir + "graphs.asc");
  ASSERT_EQ(rows.size(), 10u);
  for (int32_t r = 0; r < 10; ++r) {
    ASSERT_EQ(rows[r].size(), 5u);
    EXPECT_EQ(rows[r][0], r);
    EXPECT_EQ(rows[r][1], r);
    EXPECT_EQ(rows[r][2], 2.0 * r);
    EXPECT_EQ(rows[r][3], r);
    EXPECT_EQ(rows[r][4], -0.5 * r);
  }
}

// Graphs of 5 and 8 rows: 8 value lines, the shorter graph blank in the
// last three.
TEST_F(OnlineExport, AsciiLeavesTheShorterGraphBlankAtTheEnd) {
  Function(Kind::Constant, "A", "");
  Function(Kind::Constant, "B", "");
  Plot(0, 0, 1, 2, "short");
  Plot(1, 0, 2, 1, "long");
  Sweeps(8);
  for (int32_t w = 1; w <= 8; ++w) {
    if (w <= 5) Store(0, w, {double(w), 10.0 * w});
    Store(1, w, {double(w), 10.0 * w});
  }
  ExportTo(series, ExportFormat::Ascii, "blank.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const auto rows = Rows(dir + "blank.asc");
  ASSERT_EQ(rows.size(), 8u);
  for (int32_t r = 0; r < 8; ++r) {
    ASSERT_EQ(rows[r].size(), 5u);
    if (r < 5) {
      EXPECT_EQ(rows[r][1], r + 1);
      EXPECT_EQ(rows[r][2], 10.0 * (r + 1));
    } else {
      EXPECT_TRUE(std::isnan(rows[r][1]) && std::isnan(rows[r][2])) << r;
    }
    EXPECT_EQ(rows[r][3], 10.0 * (r + 1));
    EXPECT_EQ(rows[r][4], r + 1);
  }
}

// The same series as MATLAB: one matrix named with the body, the series'
// numbers and the graph number, 10 rows and 4 columns.
TEST_F(OnlineExport, MatLabWritesOneMatrixPerGraph) {
  Function(Kind::Constant, "Volt", "V");
  Function(Kind::Constant, "Peak", "A");
  Function(Kind::Constant, "Slope", "");
  Plot(0, 0, 1, 2, "IV");
  Plot(0, 1, 1, 3, "IV");
  Sweeps(10);
  for (int32_t r = 0; r < 10; ++r) Store(0, r + 1, {double(r), 2.0 * r, -0.5 * r});
  ExportTo(series, ExportFormat::MatLab, "graphs.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  std::string expected = "\ngraphs_1_1_Online1 10 4";
  for (int32_t c = 0; c < 4; ++c) {
    for (int32_t r = 0; r < 10; ++r) {
      const double v[] = {double(r), 2.0 * r, double(r), -0.5 * r};
      std::ostringstream s;
      s << ' ' << v[c] << (v[c] == std::floor(v[c]) ? ".0" : "");
      expected += v[c] == 0 && c == 3 && r == 0 ? " -0.0" : s.str();
    }
  }
  const std::string out = Matrices(dir + "graphs.mat");
  EXPECT_NE(out.find(expected + "\n"), std::string::npos) << out << "\nexpected: " << expected;
}

// A graph with overlay is not written with its series but once at the end,
// without the series' numbers.
TEST_F(OnlineExport, AnOverlaidGraphGoesOutOnceAtTheEnd) {
  Function(Kind::Constant, "A", "");
  Function(Kind::Constant, "B", "");
  Plot(0, 0, 1, 2, "all", true);
  Sweeps(3);
  for (int32_t w = 1; w <= 3; ++w) Store(0, w, {double(w), 5.0 * w});
  ExportTo(series, ExportFormat::Ascii, "overlay.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(dir + "overlay.asc");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "OnlineAnalysis: " + Body() + "_1_1");
  EXPECT_EQ(lines[2], "") << "nothing of the overlaid graph with the series";
  EXPECT_EQ(lines[3], "OnlineAnalysis: " + Body() + " - overlayed graph(s)");
  EXPECT_EQ(Rows(dir + "overlay.asc").size(), 3u);

  ExportTo(series, ExportFormat::MatLab, "overlay.mat");
  const std::string out = Matrices(dir + "overlay.mat");
  EXPECT_NE(out.find("\noverlay_Online1 3 2 1.0 2.0 3.0 5.0 10.0 15.0\n"), std::string::npos) << out;
}

// "ExportOnline" off (or on the notebook) writes no analysis data.
TEST_F(OnlineExport, NothingOfTheAnalysisWithoutTheSwitch) {
  Function(Kind::Constant, "A", "");
  Function(Kind::Constant, "B", "");
  Plot(0, 0, 1, 2, "g");
  Sweeps(2);
  for (int32_t w = 1; w <= 2; ++w) Store(0, w, {double(w), 1.0});
  Settings_Setup.ExportSweep = true;
  for (int8_t online : {int8_t(0), int8_t(2)}) {
    Settings_Setup.ExportOnline = online;
    const std::string name = "off" + std::to_string(online);
    ExportTo(series, ExportFormat::Ascii, name + ".asc");
    EXPECT_EQ(Read(dir + name + ".asc").find("OnlineAnalysis"), std::string::npos) << int(online);
    ExportTo(series, ExportFormat::MatLab, name + ".mat");
    EXPECT_EQ(Matrices(dir + name + ".mat").find("Online1"), std::string::npos) << int(online);
  }
}

// Igor text: the entry's X and Y text waves with their units, and an Igor
// graph of Y against X; the strict line reader and numpy read the file.
TEST_F(OnlineExport, IgorWritesTheEntriesAsWavesWithAGraph) {
  Function(Kind::Constant, "Volt", "V");
  Function(Kind::Constant, "Peak", "A");
  AnalysisGraphRecord& graph = Plot(0, 0, 1, 2, "IV");
  graph.yScaling.grid = true;
  Sweeps(3);
  for (int32_t r = 0; r < 3; ++r) Store(0, r + 1, {double(r), 2.0 * r});
  Settings_Setup.IgorGraph = true;
  Settings_Setup.IgorLayout = false;
  ExportTo(series, ExportFormat::Igor, "graphs.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(dir + "graphs.itx");
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("X SetScale d 0,0,\"V\", graphs_1_1_1_1_Volt_X"));
  EXPECT_TRUE(has("X Display /W=(60,46,460,246) as \"" + Body() + "_1_1_Online1\""));
  EXPECT_TRUE(has("X DoWindow/C graphs_1_1_Online1"));
  EXPECT_TRUE(has("X TextBox/N=graphs_1_1_Online1Label/F=0/A=LT/Y=0 \"Peak vs Volt\""));
  EXPECT_TRUE(has("X AppendToGraph graphs_1_1_1_1_Peak_Y vs graphs_1_1_1_1_Volt_X"));
  EXPECT_TRUE(has("X ModifyGraph grid(left)=2"));
  const std::string report = RunReader("/usr/bin/python3 " + Script("itx_check.py") + " '" + dir + "graphs.itx'");
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  EXPECT_NE(report.find("\nWAVE graphs_1_1_1_1_Volt_X 3 0.0 1.0 2.0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nWAVE graphs_1_1_1_1_Peak_Y 3 0.0 2.0 4.0\n"), std::string::npos) << report;
}

// A file body of 16 characters, series 100, graph 12 and labels of 30
// characters: the names still end in the graph's number and in "_X" and
// "_Y", so that no two waves or graphs share a name and Igor loads the file.
TEST_F(OnlineExport, IgorNamesKeepTheirNumbersAndAxisLetters) {
  for (int32_t k = 2; k <= 100; ++k) series = NewSeries(0.1);
  Function(Kind::Constant, "AVeryLongFunctionLabelForVolts", "V");
  Function(Kind::Constant, "AVeryLongFunctionLabelForPeaks", "A");
  Plot(11, 0, 1, 2, "IV");
  Sweeps(2);
  for (int32_t r = 0; r < 2; ++r) Store(11, r + 1, {double(r), 2.0 * r});
  Settings_Setup.IgorGraph = true;
  Settings_Setup.IgorLayout = false;
  ExportTo(series, ExportFormat::Igor, "Username_2026-12-12_003.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string path = dir + "Username_2026-12-12_003.itx";
  const std::string report = RunReader("/usr/bin/python3 " + Script("itx_check.py") + " '" + path + "'");
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  std::string display, appended;
  for (const std::string& l : Lines(path)) {
    if (l.rfind("X DoWindow/C ", 0) == 0) display = l.substr(13);
    if (l.rfind("X AppendToGraph ", 0) == 0) appended = l.substr(16);
  }
  EXPECT_EQ(display, "Username_2026_1_1_100_Online12");
  EXPECT_EQ(appended, "Username_2026_12_1_100_12_1__Y vs Username_2026_12_1_100_12_1__X");
}

// Trace-valued graph: samples against time over each row's sweep, 5 rows
// of 300, 120, 200, 300 and 50 points.
class OnlineExportCurves : public OnlineExport {
 protected:
  void SetUp() override {
    OnlineExport::SetUp();
    for (Kind k : {Kind::TraceX, Kind::Trace}) {
      AnalysisFunctionRecord& f = Function(k, k == Kind::Trace ? "Trace" : "Time", k == Kind::Trace ? "V" : "s");
      f.cursorMode = 1;
      f.rangeFirst = 0;
    }
    Plot(0, 0, 1, 2, "curves");
    for (int32_t w = 1; w <= 5; ++w) {
      const int32_t n = lengths[w - 1];
      TreeNode sweep = NewSweep(series);
      NewTrace(sweep, Samples(n, [w](int32_t i) { return w + i / 1000.0; }), 1);
      static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->traceCount = 1;
      for (int32_t f = 1; f <= 2; ++f) AsFunction_OnlineBase(Get_Tree(tree->method, f))->rangeCount = n;
      Store(0, w, {0, 0});
    }
  }
  const int32_t lengths[5] = {300, 120, 200, 300, 50};
};

// MATLAB: one array of 300 rows and 10 columns, time before samples for
// each row, a shorter curve followed by NaN.
TEST_F(OnlineExportCurves, MatLabPadsShortCurvesWithNaN) {
  ExportTo(series, ExportFormat::MatLab, "curves.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  std::istringstream out(Matrices(dir + "curves.mat"));
  std::string line;
  std::vector<double> values;
  int32_t rows = 0, columns = 0;
  while (std::getline(out, line)) {
    if (line.rfind("Online1", 0) != 0 && line.find("_Online1 ") == std::string::npos) continue;
    std::istringstream l(line);
    std::string name;
    l >> name >> rows >> columns;
    EXPECT_EQ(name, "curves_Online1");
    for (std::string v; l >> v;) values.push_back(v == "nan" ? NAN : std::stod(v));
  }
  ASSERT_EQ(rows, 300);
  ASSERT_EQ(columns, 10);
  ASSERT_EQ(values.size(), 3000u);
  for (int32_t w = 1; w <= 5; ++w) {
    const double* x = &values[size_t(2 * (w - 1)) * 300];
    const double* y = x + 300;
    const int32_t n = lengths[w - 1];
    EXPECT_NEAR(x[1] - x[0], 1e-4, 1e-9) << w;
    EXPECT_NEAR(y[0], w, 1e-5) << w;
    EXPECT_NEAR(y[n - 1], w + (n - 1) / 1000.0, 1e-4) << w;
    for (int32_t i = n; i < 300; ++i) ASSERT_TRUE(std::isnan(x[i]) && std::isnan(y[i])) << w << " " << i;
  }
}

// ASCII: the block's heading, then 1024 lines (at least that many) of ten
// columns, each curve blank after its last value.
TEST_F(OnlineExportCurves, AsciiWritesOneColumnPairPerRow) {
  ExportTo(series, ExportFormat::Ascii, "curves.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::vector<std::string> lines = Lines(dir + "curves.asc");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "\"Index\",        \"Time[s]\",       \"Trace[V]\"");
  EXPECT_EQ(lines[3], "Parametric,         \"curves\",        \"Time[s]\",       \"Trace[V]\"");
  const auto rows = Rows(dir + "curves.asc");
  ASSERT_EQ(rows.size(), 1024u);
  for (int32_t k : {0, 49, 50, 119, 120, 299, 300, 1023}) {
    ASSERT_EQ(rows[k].size(), 11u) << k;
    EXPECT_EQ(rows[k][0], k);
    for (int32_t w = 1; w <= 5; ++w) {
      const bool have = k < lengths[w - 1];
      EXPECT_EQ(std::isnan(rows[k][2 * w - 1]), !have) << k << " " << w;
      if (have) {
        EXPECT_NEAR(rows[k][2 * w], w + k / 1000.0, 1e-4) << k << " " << w;
      }
    }
  }
}

// Igor text: two waves per row, named by the row, without tree suffix.
TEST_F(OnlineExportCurves, IgorWritesTwoWavesPerRow) {
  ExportTo(series, ExportFormat::Igor, "curves.itx");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string report = RunReader("/usr/bin/python3 " + Script("itx_check.py") + " '" + dir + "curves.itx'");
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  for (int32_t w = 1; w <= 5; ++w) {
    const std::string n = std::to_string(lengths[w - 1]);
    EXPECT_NE(report.find("\nWAVE curves_1_1_" + std::to_string(w) + "_Time_X " + n + " "), std::string::npos) << w;
    EXPECT_NE(report.find("\nWAVE curves_1_1_" + std::to_string(w) + "_Trace_Y " + n + " " +
                          std::to_string(w) + ".0 "), std::string::npos) << report;
  }
}

// A row whose sweep is gone from the data file contributes no column.
TEST_F(OnlineExportCurves, ARowWithoutItsSweepIsSkipped) {
  TreeNode gone = Get_Tree(series, 5);
  ASSERT_NE(gone, nullptr);
  Delete_Tree(h().pulsedTree, gone);
  ExportTo(series, ExportFormat::MatLab, "skip.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string out = Matrices(dir + "skip.mat");
  EXPECT_NE(out.find("\nskip_Online1 300 8 "), std::string::npos) << out.substr(0, 300);
}

// "Print Analysis Graphs": the graphs of window 1 in the first cell of a
// page, framed; refused with nothing stored and while printing.
std::vector<Surface> pages;
class PrintGraphs : public OnlineExport {
 protected:
  void SetUp() override {
    OnlineExport::SetUp();
    pages.clear();
    // A fresh printing layer: the last job's file lay in another test's folder.
    Initialize_Printer();
    InstallDevice_Printer({[](int32_t&, int32_t&) { return kNotImplemented_Printer; }, [](StrRef) { return 0; },
                           [](const Surface& page, int32_t) { pages.push_back(page); }});
    std::snprintf(savedDir, sizeof savedDir, "%s", DefaultDir_IOBase);
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", dir.c_str());
    Settings_Setup.PrinterParams = PrintLayout{0.1, 0.04, 0.02, 0.04, 2, 1, 10, 0, true, true};
    Settings_Setup.ExportOnline = 0;
    Function(Kind::Constant, "A", "");
    Function(Kind::Constant, "B", "");
    AnalysisGraphRecord& graph = Plot(0, 0, 1, 2, "g");
    graph.xScaling.mode = graph.yScaling.mode = 0;
    graph.xScaling.min = graph.yScaling.min = 0;
    graph.xScaling.max = graph.yScaling.max = 10;
    graph.entries[0].marker = static_cast<uint8_t>(GraphMarkerKind::Square);
    graph.entries[0].markerSize = 6;
    Sweeps(3);
    State_StimBase.handle.series = series;
    Settings_Setup.OnlineFont = int16_t(Helvetica_Graphics);
    Settings_Setup.OnlineFontSize = 10;
    Settings_Setup.Graph1Show = true;
    Settings_Setup.Graph2Show = false;
    ASSERT_TRUE(Initialize_OnlineGraphs());
  }
  void TearDown() override {
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", savedDir);
    InstallDevice_Printer({nullptr, nullptr, nullptr});
    pages.clear();
    Shutdown_OnlineGraphs();
    OnlineExport::TearDown();
  }
  // Pixels with ink in the rectangle of page fractions (y up).
  static int32_t Ink(const Surface& page, double x0, double y0, double x1, double y1) {
    int32_t n = 0;
    for (int32_t y = int32_t((1 - y1) * page.height); y < int32_t((1 - y0) * page.height); ++y)
      for (int32_t x = int32_t(x0 * page.width); x < int32_t(x1 * page.width); ++x)
        n += GetPixel_Surface(page, x, y) != kWhitePixel;
    return n;
  }
  // A sweep as the run handles it: its values stored, scaled and drawn.
  void Run(int32_t w, const std::vector<double>& values) {
    StartSweep_OnlineRun();
    for (double v : values) {
      AnalysisFunctionRecord f{};
      PutInMatrix_OnlineRun(f, v, false, "v", "");
    }
    DoDraw_OnlineRun(series, nullptr, w, w == 1, false, w == 3, false, true, 1, 2);
  }
  char savedDir[256] = {};
};

TEST_F(PrintGraphs, TheGraphsOfAWindowFillOneFramedCell) {
  for (int32_t w = 1; w <= 3; ++w) Run(w, {2.0 * w, 2.0 * w});
  PrintGraphs_ExpPrinter();
  EXPECT_EQ(State_ExpBase.Error, "");
  ASSERT_EQ(pages.size(), 1u);
  const Surface& page = pages[0];
  const CellRect_ExpPrinter c = Cell_ExpPrinter(Settings_Setup.PrinterParams, 1, false);
  const double w = c.x1 - c.x0, h = c.y1 - c.y0;
  EXPECT_GT(Ink(page, c.x0 + 0.05 * w, c.y0 + 0.05 * h, c.x1 - 0.05 * w, c.y1 - 0.05 * h), 100)
      << "the graph inside the cell";
  EXPECT_GT(Ink(page, c.x0 - 0.005, c.y0, c.x0 + 0.005, c.y1), 20) << "the cell's frame";
  const CellRect_ExpPrinter second = Cell_ExpPrinter(Settings_Setup.PrinterParams, 2, false);
  EXPECT_EQ(Ink(page, second.x0 + 0.01, second.y0 + 0.01, second.x1 - 0.01, second.y1 - 0.01), 0)
      << "window 2 holds no graph";
  EXPECT_EQ(Settings_Setup.ExportOnline, 0) << "the switch comes back";
  EXPECT_EQ(OnlineRoot_OnlineBase->graphWindow[0], 1) << "the window assignment comes back";
}

TEST_F(PrintGraphs, RefusedWithNothingStoredOrWhilePrinting) {
  PrintGraphs_ExpPrinter();
  EXPECT_EQ(State_ExpBase.Error, "Cannot print: nothing to export.");
  Run(1, {1, 1});
  State_Display.Printing = true;
  PrintGraphs_ExpPrinter();
  State_Display.Printing = false;
  EXPECT_EQ(State_ExpBase.Error, "Cannot print: already printing.");
  EXPECT_TRUE(pages.empty());
}

TEST(OnlineExportNames, TheGraphNumberSurvivesALongBody) {
  std::strcpy(State_ExpBase.FileBody, "a_very_long_export_file_name_body_x");
  const std::string name = MakeGraphName_OnlineExport(nullptr, 11);
  EXPECT_LE(name.size(), 32u);
  EXPECT_EQ(name.substr(name.size() - 9), "_Online12") << name;
  State_ExpBase.FileBody[0] = '\0';
  EXPECT_EQ(MakeGraphName_OnlineExport(nullptr, 0), "M_Online1");
}

}  // namespace

namespace {

// A series printed with its traces and analysis: its sweeps share the first
// cell, the series' graphs (replayed with the analysis while printing) the
// second, each framed.
TEST_F(PrintGraphs, APrintOfTracesGivesTheSeriesGraphsACellOfTheirOwn) {
  for (int32_t w = 1; w <= 3; ++w) Run(w, {2.0 * w, 2.0 * w});
  Settings_Setup.ExportOnline = 1;
  Settings_Setup.ExportSweep = true;
  Settings_Setup.OverlaySweeps = Settings_Setup.OverlayTraces = true;
  Settings_Setup.OverlayAll = false;
  Settings_Setup.ExportTarget = int8_t(ExportFormat::Printer);
  DoExportOf_Export(series);
  EXPECT_EQ(State_ExpBase.Error, "");
  ASSERT_EQ(pages.size(), 1u);
  for (int32_t index : {1, 2}) {
    const CellRect_ExpPrinter c = Cell_ExpPrinter(Settings_Setup.PrinterParams, index, false);
    EXPECT_GT(Ink(pages[0], c.x0 - 0.005, c.y0, c.x0 + 0.005, c.y1), 20) << "the frame of cell " << index;
    const double w = c.x1 - c.x0, h = c.y1 - c.y0;
    EXPECT_GT(Ink(pages[0], c.x0 + 0.05 * w, c.y0 + 0.05 * h, c.x1 - 0.05 * w, c.y1 - 0.05 * h), 100)
        << "the drawing inside cell " << index;
  }
}

}  // namespace

namespace {

// Pictures with the analysis exported: the series' sweeps and its analysis
// window 1, which ImageMagick reads and which holds the graph's ink; window
// 2 never showed a graph and gets no picture.
TEST_F(PrintGraphs, PicturesOfASeriesIncludeItsAnalysisWindow) {
  for (int32_t w = 1; w <= 3; ++w) Run(w, {2.0 * w, 2.0 * w});
  // What the replay of the series leaves behind: the series shown last.
  SetLastShown_OnlineRun(series, 3);
  Settings_Setup.ExportOnline = 1;
  Settings_Setup.ExportSweep = true;
  ExportTo(series, ExportFormat::Pict, "Pics.dat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string folder = dir + "Pics/";
  const std::string id = "_" + std::to_string(GetEntry_Tree(GetParent_Tree(series))) + "_" +
                         std::to_string(GetEntry_Tree(series));
  EXPECT_TRUE(std::filesystem::exists(folder + "Pics" + id + "_3.Pict"));
  const std::string pict = folder + "Analysis1" + id + ".Pict";
  ASSERT_TRUE(std::filesystem::exists(pict)) << pict;
  EXPECT_FALSE(std::filesystem::exists(folder + "Analysis2" + id + ".Pict"));
  EXPECT_EQ(RunReader("/usr/bin/convert '" + pict + "' '" + pict + ".png'"), "");
  Surface image;
  ASSERT_EQ(ReadPng_Surface((pict + ".png").c_str(), image), 0);
  EXPECT_GT(Ink(image, 0.05, 0.05, 0.95, 0.95), 100) << "the graph";
}

}  // namespace

namespace {

// A sweep as the target: its trace-valued graph still goes out, one column
// pair per stored row, in both formats.
TEST_F(OnlineExportCurves, ASweepTargetExportsTheCurves) {
  TreeNode sweep = Get_Tree(series, 1);
  ExportTo(sweep, ExportFormat::MatLab, "sweep.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string out = Matrices(dir + "sweep.mat");
  EXPECT_NE(out.find("\nsweep_Online1 300 10 "), std::string::npos) << out.substr(0, 300);
  ExportTo(sweep, ExportFormat::Ascii, "sweep.asc");
  ASSERT_EQ(State_ExpBase.Error, "");
  const auto rows = Rows(dir + "sweep.asc");
  ASSERT_EQ(rows.size(), 1024u);
  EXPECT_EQ(rows[0].size(), 11u);
}

}  // namespace

namespace {

// The curves' matrix is named without its series: a second series' curves
// must not take the same name, or the reader keeps only the last.
TEST_F(OnlineExportCurves, EverySeriesKeepsItsCurvesInAGroupExport) {
  TreeNode second = NewSeries(0.1);
  NewTrace(NewSweep(second), Samples(10, [](int32_t i) { return i; }), 1);
  ExportTo(GetParent_Tree(series), ExportFormat::MatLab, "group.mat");
  ASSERT_EQ(State_ExpBase.Error, "");
  const std::string out = Matrices(dir + "group.mat");
  EXPECT_NE(out.find("\ngroup_Online1 300 10 "), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("\ngroup_Online1_2 300 10 "), std::string::npos) << out.substr(0, 300);
}

}  // namespace
