// The Analysis window in the running program: a macro opens it from the
// Windows menu, edits the current method and function, runs a series that
// the edited function analyses and saves the pool, which the analysis
// tests' independent reader reads back; the screenshot shows the window
// (its method frame in the configured background colour, the active method
// row drawn inverted). Another macro switches a graph on, runs a series of
// three sweeps, stores the graph into the data file with "Save to Tree",
// which an independent reader reads back, and opens the Scale Properties
// dialog, checked on the screenshot; a third opens an entry's Marker
// Properties, also checked on the screenshot.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RunFolder.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using AnalysisEditRun = programrun::RunFolderTest;

TEST_F(AnalysisEditRun, AMacroEditsTheMethodRunsASeriesAndSavesThePool) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  FName  Peak\r"
                "  A  Notebook  TRUE\r"
                "  A  RBound  50\r"
                "  A  Name  \"Ramp IV\"\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  Save  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Sweep #,    Peak["), std::string::npos) << notebook;

  const std::string dump = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                      "/analysis/tests/onl_file.py dump " + (run / "DefAnal.onl").string());
  EXPECT_NE(dump.find("method 1 Name Ramp IV\n"), std::string::npos) << dump.substr(0, 1500);
  EXPECT_NE(dump.find("function 1.1 Name Peak\n"), std::string::npos);
  EXPECT_NE(dump.find("function 1.1 RightBound 0.5\n"), std::string::npos);
  EXPECT_NE(dump.find("function 1.1 ToNotebook 1\n"), std::string::npos);

  // The window's content starts at the configured place (10, 206).
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + (run / "shot.png").string() +
                                       " 390,234 110,252 150,252 110,376");
  EXPECT_EQ(probe.substr(0, 9), "1280x1024") << probe;
  // The rows are switches in the configuration's "SwitchOnRGB" and
  // "SwitchOffRGB", the input in its "TextRGB".
  EXPECT_NE(probe.find(" BBBBBB DD0000 FFCCFF CCCCFF"), std::string::npos)
      << "method frame, active method row, second row, input frame: " << probe;
}

// The Function Type chooser from the window's macros: "Change" gives the
// first function the kind Mean and "Done" keeps it; "New" appends a function
// that "Cancel" takes back. The pool saved then holds one function of kind
// Mean; the screenshot shows the chooser opened again over the window, with
// Mean's button filled and Extremum's empty.
TEST_F(AnalysisEditRun, AMacroChoosesAFunctionsKindInTheChooser) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  ChangeFuncKind  TRUE\r"
                "  OnlineFunction  13  1\r"
                "  OnlineFunction  1  TRUE\r"
                "  A  NewFunction  TRUE\r"
                "  OnlineFunction  11  1\r"
                "  OnlineFunction  2  TRUE\r"
                "  A  Save  TRUE\r"
                "  A  ChangeFuncKind  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string dump = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                      "/analysis/tests/onl_file.py dump " + (run / "DefAnal.onl").string());
  EXPECT_NE(dump.find("function 1.1 Kind 10\n"), std::string::npos) << dump.substr(0, 1500);
  EXPECT_EQ(dump.find("function 1.2 "), std::string::npos) << "the new function was cancelled";

  // The chooser's content starts at (24, 64): Mean's button centre lies in
  // column 2, row 14, Extremum's in row 2; the empty corner right of the
  // last column is the window's ground (the configuration's "WBackRGB").
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + (run / "shot.png").string() +
                                       " 154,282 154,90 858,67");
  EXPECT_EQ(probe.substr(0, 9), "1280x1024") << probe;
  EXPECT_NE(probe.find(" 000000 BBBBBB CCCCCC"), std::string::npos) << "Mean filled, Extremum empty: " << probe;
}

// The values of the notebook's lines "   n,   value" after its "Sweep #," line.
std::vector<double> NotebookValues(const std::string& notebook) {
  std::vector<double> values;
  std::istringstream lines(notebook.substr(std::min(notebook.find("Sweep #,"), notebook.size())));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    int sweep = 0;
    double value = 0;
    if (std::sscanf(line.c_str(), " %d, %lf", &sweep, &value) != 2) break;
    values.push_back(value);
  }
  return values;
}

// The "values=" list of the reader's line that begins with `trace`.
std::vector<double> StoredValues(const std::string& pairs, const std::string& trace) {
  std::vector<double> values;
  const size_t at = pairs.find(trace);
  if (at == std::string::npos) return values;
  const size_t from = pairs.find("values=", at);
  std::istringstream list(pairs.substr(from + 7, pairs.find('\n', from) - from - 7));
  std::string value;
  while (std::getline(list, value, ',')) values.push_back(std::stod(value));
  return values;
}

TEST_F(AnalysisEditRun, AMacroSavesTheGraphIntoTheDataFileAndOpensScaleProperties) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  Gr1Active  1\r"
                "  A  ENr1  TRUE\r"
                "  A  GraphWin1  1\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  SweepNo  3\r"
                "  PgfEditor  Vinc1  10\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  GrSave  TRUE\r"
                "  A  ScMore  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Cannot store graph"), std::string::npos) << notebook;

  fs::path data;
  for (const auto& entry : fs::directory_iterator(run))
    if (entry.path().extension() == ".dat") data = entry.path();
  ASSERT_FALSE(data.empty());
  const std::string pairs =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/anedit/tests/graph_traces.py " + data.string());
  EXPECT_NE(pairs.find("series Graph_1 "), std::string::npos) << pairs;
  for (const char* line : {"trace Y_Extr count=1 points=3 ", "trace X_Extr count=2 points=3 "})
    EXPECT_NE(pairs.find(line), std::string::npos) << line << "\n" << pairs;
  EXPECT_NE(pairs.find("tckind=5 format=2 b71=0 "), std::string::npos) << pairs;
  // The stored Y values are the ones the analysis wrote to the notebook for
  // the three sweeps (each 32-bit real read back within its precision).
  const std::vector<double> listed = NotebookValues(notebook);
  const std::vector<double> stored = StoredValues(pairs, "trace Y_Extr ");
  ASSERT_EQ(listed.size(), 3u) << notebook;
  ASSERT_EQ(stored.size(), 3u) << pairs;
  EXPECT_LT(listed[0], listed[1]) << "the increment raises each sweep's extremum";
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(stored[k], listed[k], 0.01 * std::abs(listed[2])) << k;
  EXPECT_NE(pairs.find("index=1 xref=2 values="), std::string::npos) << pairs;

  // The dialog at (60, 60): its X and Y unit boxes and the X nice-values box
  // of the automatic axis checked, its blank between the buttons (the
  // configuration's "WBackRGB").
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + (run / "shot.png").string() +
                                       " 164,86 255,86 164,198 210,310");
  EXPECT_NE(probe.find(" 000000 000000 000000 CCCCCC"), std::string::npos) << probe;
}

// "A EMore1" opens the Marker Properties of the current graph's second
// entry over the window: its colour button filled with that entry's colour
// (blue, where the first entry's is red), its Connect and Same Color as
// Trace boxes checked as a new entry's are, its blank between the buttons
// in the configuration's "WBackRGB".
// The dialog's content starts at (60, 60).
TEST_F(AnalysisEditRun, AMacroOpensTheMarkerPropertiesOfAnEntry) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  EMore1  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + (run / "shot.png").string() +
                                       " 100,125 141,104 76,140 200,225");
  EXPECT_EQ(probe.substr(0, 9), "1280x1024") << probe;
  EXPECT_NE(probe.find(" 0000FF 000000 000000 CCCCCC"), std::string::npos)
      << "colour button, Connect, Same Color as Trace, blank: " << probe;
}

// The screen's pixels in the rectangle x0 <= x < x1, y0 <= y < y1 that
// `is` picks.
template <typename Pick>
int CountPixels(const Surface& shot, int x0, int y0, int x1, int y1, Pick is) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(GetPixel_Surface(shot, x, y)) ? 1 : 0;
  return n;
}
bool Red(Pixel p) { return ((p >> 16) & 255) > 150 && ((p >> 8) & 255) < 100 && (p & 255) < 100; }
bool Dark(Pixel p) { return ((p >> 16) & 255) < 100 && ((p >> 8) & 255) < 100 && (p & 255) < 100; }

// The window's content starts at (10, 206): function row r spans x 54 + 92
// (r - 1) .. + 76 and y 314 .. 328; the selected row is filled with the
// configuration's "SwitchOnRGB" (a red), the others with its "SwitchOffRGB".
// The function shown selected is the one edited, after the window was
// shown again from the Windows menu and after the online control's popup
// was chosen: the pool saved names the second and third functions, the
// first keeps its name, and the screen shows the third row selected.
TEST_F(AnalysisEditRun, EditsGoToTheFunctionShownSelected) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  NewFunction  TRUE\r"
                "  OnlineFunction  1  TRUE\r"
                "  A  NewFunction  TRUE\r"
                "  OnlineFunction  1  TRUE\r"
                "  A  Ana2  1\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  FName  Second\r"
                "  A  Ana3  1\r"
                "  A  OnlineControl  0\r"
                "  A  FName  Third\r"
                "  A  Save  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string dump = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                      "/analysis/tests/onl_file.py dump " + (run / "DefAnal.onl").string());
  EXPECT_NE(dump.find("function 1.2 Name Second\n"), std::string::npos) << dump.substr(0, 3000);
  EXPECT_NE(dump.find("function 1.3 Name Third\n"), std::string::npos);
  EXPECT_EQ(dump.find("function 1.1 Name Second\n"), std::string::npos);
  EXPECT_EQ(dump.find("function 1.1 Name Third\n"), std::string::npos);
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  for (int r = 1; r <= 3; ++r) {
    const int left = 54 + 92 * (r - 1);
    const int on = CountPixels(shot, left + 2, 316, left + 74, 326, Red);
    if (r == 3)
      EXPECT_GT(on, 400) << "the third row is shown selected";
    else
      EXPECT_LT(on, 200) << "row " << r << " is not";
  }
}

// "Graph Positions" (content y 459 .. 500): the label row numbers the twelve
// boxes from graph 1 and draws the active graph's number in red; the row of
// "Analysis Window 1" frames that graph's box in red while the graph is
// drawn there. Box i of each row spans x 113 + 11 i .. + 9 on the screen.
TEST_F(AnalysisEditRun, GraphPositionsNumberTheGraphsAndMarkTheActiveOne) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  GraphWin1  010001, 4\r"
                "  A  Gr2Active  1\r"),
            0)
      << Read(run / "out.txt");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  KeepFile_Test(run / "shot.png", "analysis_graph_positions.png");
  for (int i = 0; i < 12; ++i) {
    const int x = 113 + 11 * i;
    const int label = CountPixels(shot, x, 667, x + 10, 680, [](Pixel p) { return Dark(p) || Red(p); });
    const int red = CountPixels(shot, x, 667, x + 10, 680, Red);
    const int frame = CountPixels(shot, x, 680, x + 10, 691, Red);
    EXPECT_GT(label, 3) << "the number of graph " << i + 1;
    if (i == 4) {
      EXPECT_GT(red, 3) << "the active graph's number";
      EXPECT_GT(frame, 10) << "its box in window 1";
    } else {
      EXPECT_EQ(red, 0) << "graph " << i + 1;
      EXPECT_EQ(frame, 0) << "graph " << i + 1;
    }
  }
}

}  // namespace
