/*
 * Tests the online-analysis result store through ResultsFixture. Each sweep starts with
 * StartSweep_OnlineRun, which resets the last results to NaN; PutInMatrix_OnlineRun or the
 * fixture's Sweep then fills the per-sweep matrix read by GetLastResult_OnlineRun. From those
 * results the notebook header and value texts and the remote lines are built, and Store copies
 * them into per-graph row blocks, rings that wrap unless OnlineExtend grows them. Tests also cover
 * dropped rows, normalisation, sorting and trace-valued entries, and the remote test removes its
 * hooks when done.
 */
#include "analysis/OnlineRun.h"
#include "analysis/tests/AnalysisFixture.h"
#include "base/RealTime.h"
#include "analysis/tests/NotebookLines.h"
#include "tree/tests/TreeTestSupport.h"

#include <cmath>
#include <string>

namespace {

using Kind = AnalysisFunctionKind;

TEST_F(ResultsFixture, LastResultIsNaNOutsideTheMatrixAndBeforeTheFirstSweep) {
  // Before any sweep each index, in range or not, reads NaN.
  for (int32_t n : {-1, 0, 1, 32, 33}) EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(n))) << n;
  // Results are numbered from 1 in the order given, and an index past the last one given stays
  // NaN.
  Sweep({1.5, 2.5});
  EXPECT_EQ(GetLastResult_OnlineRun(1), 1.5);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 2.5);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(3)));
  // A new sweep starts from NaN: no function sees a result of the sweep before.
  StartSweep_OnlineRun();
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
}

TEST_F(ResultsFixture, FunctionsBeyondTheColumnsReachTheTextsButNotTheMatrix) {
  // Only three matrix columns: all 17 functions run, but results past 3 read NaN.
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(100, 3));
  NotebookLines notebook;
  NewSeries_OnlineRun = true;
  StartSweep_OnlineRun();
  for (int i = 1; i <= 17; ++i) {
    AnalysisFunctionRecord f{};
    f.toNotebook = true;
    // Function 2 targets value 5, which puts its result 2.0 into Settings_Setup.Value[4].
    f.targetValue = i == 2 ? 5 : 0;
    PutInMatrix_OnlineRun(f, i, true, "F", "A");
  }
  EXPECT_EQ(GetLastResult_OnlineRun(3), 3.0);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(4)));
  EXPECT_EQ(Settings_Setup.Value[4], 2.0);
  // The note results stop at 16 of the 17 functions.
  EXPECT_EQ(GetNoteResultCount_OnlineRun(), 16);
  double values[16] = {};
  char descriptions[16][40] = {};
  ASSERT_EQ(GetNoteResults_OnlineRun(values), 16);
  ASSERT_EQ(GetNoteResultsDescr_OnlineRun(descriptions), 16);
  EXPECT_EQ(values[15], 16.0);
  EXPECT_STREQ(descriptions[0], "F");
  // Each 40-character description holds the label at 0 and the unit at offset 32.
  EXPECT_STREQ(descriptions[0] + 32, "A");
  // All 17 values reach the line: 17 columns of 1 + 8 characters, 16
  // separators.
  const std::string line = NotebookValues_OnlineRun();
  // 17 × 9 + 16 × 2 = 185 characters.
  EXPECT_EQ(line.size(), 17u * 9u + 16u * 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "17");
  // Writing for sweep 4 gives a header line and a value line whose sweep number fills 7 characters
  // followed by two blanks.
  WriteNotebookLines_OnlineRun(4, true);
  ASSERT_EQ(notebook.lines.size(), 2u);
  EXPECT_EQ(notebook.lines[0].rfind("Sweep #", 0), 0u);
  EXPECT_EQ(notebook.lines[1].rfind("      4  ", 0), 0u);
}

TEST_F(ResultsFixture, NotebookHeaderColumnsAreDigitsPlusOneWide) {
  NewSeries_OnlineRun = true;
  StartSweep_OnlineRun();
  AnalysisFunctionRecord f{};
  f.toNotebook = true;
  PutInMatrix_OnlineRun(f, 1e-9, false, "Max", "A");
  PutInMatrix_OnlineRun(f, 2.0, true, "SweepC", "");
  PutInMatrix_OnlineRun(f, 3.0, false, "VeryLongLabel", "");
  // "Sweep #", then per column the separator and label[unit] right-aligned
  // in NotebookDigits + 1 = 9 characters unless the label is longer.
  EXPECT_STREQ(NotebookHeader_OnlineRun(), "Sweep #     Max[A]     SweepC  VeryLongLabel");
  // Without analysis headers the header text is empty while the values are still built.
  Settings_Setup.IncludeAnaHeaders = false;
  StartSweep_OnlineRun();
  PutInMatrix_OnlineRun(f, 1.0, false, "Max", "A");
  EXPECT_STREQ(NotebookHeader_OnlineRun(), "");
  EXPECT_STRNE(NotebookValues_OnlineRun(), "");
}

TEST_F(ResultsFixture, RemoteLinesOfAnOnlineRun) {
  TreeHandle handle;
  ASSERT_TRUE(CreateTrees_TreeTools(handle));
  TreeNode group = Get_Tree(handle.pulsedRoot, 1);
  TreeNode series = nullptr, sweep = nullptr;
  ASSERT_TRUE(AddSeries_TreeTools(handle.pulsedTree, group, series, 0));
  ASSERT_TRUE(AddSeries_TreeTools(handle.pulsedTree, group, series, 0));
  ASSERT_TRUE(AddSweep_TreeTools(handle.pulsedTree, series, sweep, 0));
  // These counts and the sweep time, 13:05:07.25 after midnight, are what the values line reports.
  static_cast<PulsedSeries*>(series)->seriesCount = 2;
  static_cast<PulsedSweep*>(sweep)->sweepCount = 3;
  static_cast<PulsedSweep*>(sweep)->time = Midnight_RealTime() + 3600 * 13 + 60 * 5 + 7.25;

  // Static, so the capture-free hook lambdas can reach it.
  static std::vector<std::string> sent;
  sent.clear();
  Hooks_OnlineRun hooks{};
  hooks.remoteLine = [](StrRef line) { sent.emplace_back(line.view()); };
  hooks.remoteActive = [] { return true; };
  InstallHooks_OnlineRun(hooks);
  // The lines below are sent with batch communication kind 1, send mode 2 and a remote side that
  // reports itself active.
  Settings_Setup.BatchCommKind = 1;
  SendAnalysisMode_OnlineRun = 2;
  NewSeries_OnlineRun = true;
  StartSweep_OnlineRun();
  AnalysisFunctionRecord f{};
  PutInMatrix_OnlineRun(f, 1.0, true, "Max", "A");
  PutInMatrix_OnlineRun(f, 2.0, true, "Mean", "A");
  SendAnalysisResults_OnlineRun("GetOnlineAnalysis ", series, sweep);
  ASSERT_EQ(sent.size(), 2u);
  // The header line carries 0 where the values line carries the sweep count 3.
  EXPECT_EQ(sent[0], "GetOnlineAnalysis 1, 2, 0, \"SweepTime[s],  Max[A]  Mean[A]\"");
  // Each value: the separator between values, one blank, the integer
  // right-aligned in NotebookDigits characters.
  EXPECT_EQ(sent[1], "GetOnlineAnalysis 1, 2, 3, 13:05:07.250,         1          2");
  // Without remote control nothing is sent.
  SendAnalysisMode_OnlineRun = 0;
  SendAnalysisResults_OnlineRun("GetOnlineAnalysis ", series, sweep);
  EXPECT_EQ(sent.size(), 2u);
  // Empty hooks stop later tests from writing into sent.
  InstallHooks_OnlineRun(Hooks_OnlineRun{});
  DeleteTrees_TreeTools(handle);
}

TEST_F(ResultsFixture, RingWrapsAndIteratesFromTheOldestRow) {
  tree.Add(Kind::SweepCount);
  tree.Add(Kind::Constant);
  tree.Plot(0, 0, 1, 2);
  // 101 sweeps into a ring of 100 rows: sweep 100 overwrites row 0.
  for (int i = 0; i < 101; ++i) {
    Sweep({double(i), double(i) * 2});
    ASSERT_TRUE(Store(0, i == 0));
  }
  EXPECT_EQ(LastRow_OnlineRun(0), 0);
  EXPECT_EQ(HighestRow_OnlineRun(0), 99);
  EXPECT_EQ(GetResult_X_OnlineRun(0, 0, 0), 100.0);
  std::vector<int32_t> expected;
  for (int r = 1; r <= 99; ++r) expected.push_back(r);
  expected.push_back(0);
  // Visiting all rows starts at the oldest, row 1, and ends at the newest, row 0; with false only
  // the newest row 0 is visited.
  EXPECT_EQ(Visit(0, true), expected);
  EXPECT_EQ(Visit(0, false), std::vector<int32_t>{0});
  // Rows past the highest or below 0 read NaN.
  EXPECT_TRUE(std::isnan(GetResult_X_OnlineRun(100, 0, 0)));
  EXPECT_TRUE(std::isnan(GetResult_Y_OnlineRun(-1, 0, 0)));
  ClearGraph_OnlineRun(0);
  EXPECT_TRUE(Visit(0, true).empty());
}

TEST_F(ResultsFixture, ExtendGrowsTheBlockAndKeepsEveryRow) {
  Settings_Setup.OnlineExtend = true;
  tree.Add(Kind::SweepCount);
  tree.Plot(0, 0, 1, 1);
  for (int i = 0; i < 101; ++i) {
    Sweep({double(i)});
    ASSERT_TRUE(Store(0, i == 0));
  }
  // With OnlineExtend the block grows rather than wrapping, so after 101 sweeps row r still holds
  // sweep r.
  EXPECT_EQ(AllocatedRows_OnlineRun(0), 1124);
  EXPECT_EQ(LastRow_OnlineRun(0), 100);
  for (int r = 0; r <= 100; ++r) EXPECT_EQ(GetResult_X_OnlineRun(r, 0, 0), double(r));
}

TEST_F(ResultsFixture, RowsWithoutValidEntriesAreDropped) {
  tree.Add(Kind::SweepCount);
  tree.Add(Kind::Constant);
  tree.Add(Kind::Constant);
  tree.Plot(0, 0, 1, 2);
  tree.Plot(0, 1, 1, 3);
  Sweep({1.0, 5.0, NAN});
  ASSERT_TRUE(Store(0, true));
  // Both y values are NaN, so no row is added.
  Sweep({2.0, NAN, NAN});
  ASSERT_TRUE(Store(0));
  EXPECT_EQ(LastRow_OnlineRun(0), 0);  // the second sweep added nothing
  // Once entry 0 stored its point, entry 1 of the row is stored even invalid.
  EXPECT_EQ(GetResult_Y_OnlineRun(0, 0, 0), 5.0);
  EXPECT_TRUE(std::isnan(GetResult_Y_OnlineRun(0, 0, 1)));
  // Only entry 1 is valid now, which is enough for a new row 1.
  Sweep({3.0, NAN, 7.0});
  ASSERT_TRUE(Store(0));
  EXPECT_EQ(LastRow_OnlineRun(0), 1);
  EXPECT_EQ(GetResult_X_OnlineRun(1, 0, 1), 3.0);
}

TEST_F(ResultsFixture, NormalisationFollowsTheExtremesInEveryRow) {
  tree.Add(Kind::SweepCount);
  tree.Add(Kind::Constant);
  tree.Plot(0, 0, 1, 2);
  tree.method->graphs[0].normalize = 1;
  Sweep({1, 2});
  ASSERT_TRUE(Store(0, true));
  // Normalise mode 1 divides by the largest y so far: 2 alone gives 1.0.
  EXPECT_DOUBLE_EQ(GetResult_Y_OnlineRun(0, 0, 0), 1.0);
  Sweep({2, 4});
  ASSERT_TRUE(Store(0));
  // The new maximum 4 rescales the earlier row too: 2/4 = 0.5.
  EXPECT_DOUBLE_EQ(GetResult_Y_OnlineRun(0, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(GetResult_Y_OnlineRun(1, 0, 0), 1.0);
  EXPECT_TRUE(Rescale_OnlineRun(0));

  // Min-max: the first value alone is 0/0 and is not stored.
  tree.method->graphs[1] = tree.method->graphs[0];
  tree.method->graphs[1].normalize = 2;
  Sweep({1, 3});
  ASSERT_TRUE(Store(1, true));
  EXPECT_EQ(LastRow_OnlineRun(1), -1);
  // In a wrapped ring every stored row follows a new extreme, also the rows
  // after the newest one.
  Settings_Setup.OnlineSweeps = 10;
  ClearGraph_OnlineRun(1);
  // Twelve values into a ring of 10: the last, 0, is the new minimum and 13 the maximum, so every
  // kept row must read raw/13.
  const double ys[] = {3, 5, 4, 6, 8, 7, 9, 10, 12, 11, 13, 0};
  bool first = true;
  for (double y : ys) {
    Sweep({y, y});
    Store(1, first);
    first = false;
  }
  ASSERT_GE(HighestRow_OnlineRun(1), 0);
  for (int32_t r = 0; r <= HighestRow_OnlineRun(1); ++r) {
    const double raw = GetResult_X_OnlineRun(r, 1, 0);
    EXPECT_NEAR(GetResult_Y_OnlineRun(r, 1, 0), (raw - 0.0) / (13.0 - 0.0), 1e-12) << r;
  }
}

TEST_F(ResultsFixture, SortedEntrySinksToItsPlace) {
  tree.Add(Kind::Constant);
  tree.Add(Kind::Constant);
  tree.Plot(0, 0, 1, 2);
  // With sorting, x values 5, 3, 4 end up in rows 0 to 2 as 3, 4, 5, each y moving with its x.
  tree.method->graphs[0].sort = true;
  const double xs[] = {5, 3, 4};
  bool first = true;
  for (double x : xs) {
    Sweep({x, x * 10});
    ASSERT_TRUE(Store(0, first));
    first = false;
  }
  for (int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(GetResult_X_OnlineRun(r, 0, 0), 3.0 + r) << r;
    EXPECT_EQ(GetResult_Y_OnlineRun(r, 0, 0), 30.0 + 10 * r) << r;
  }
  EXPECT_TRUE(RedrawAllRows_OnlineRun(0));
}

TEST_F(ResultsFixture, TraceValuedRowsKeepTheFunctionsAndLinkPartners) {
  AnalysisFunctionRecord& freq = tree.Add(Kind::Frequency);
  AnalysisFunctionRecord& dens = tree.Add(Kind::Density);
  // Density on trace 3, starting at point 10 for 2048 points.
  dens.yTrace = 3;
  dens.rangeFirst = 10;
  dens.rangeCount = 2048;
  tree.Plot(2, 0, 1, 2);
  Settings_Setup.OnlineMaxSwp = 10;
  for (int i = 0; i < 12; ++i) {
    Sweep({});
    ASSERT_TRUE(Store(2, i == 0));
  }
  // The frequency function, the density's link partner, has taken the density's trace 3.
  EXPECT_EQ(freq.yTrace, 3);
  EXPECT_EQ(LastRow_OnlineRun(2), 1);  // ring of "OnlineMaxSwp" rows
  TraceValueEntry t{};
  ASSERT_TRUE(GetEntryParams_OnlineRun(2, 0, 1, t));
  EXPECT_EQ(t.y.kind, uint8_t(Kind::Density));
  EXPECT_EQ(t.y.firstPoint, 10);
  EXPECT_EQ(t.y.pointCount, 2048);
  EXPECT_EQ(t.x.traceCount, 3);
  // A trace-valued row has no scalar x to read.
  EXPECT_TRUE(std::isnan(GetResult_X_OnlineRun(1, 2, 0)));
  ASSERT_TRUE(GetEntryParams_OnlineRun(2, 1, 1, t));
  EXPECT_EQ(t.y.kind, uint8_t(Kind::Trace));  // an inactive entry: an empty block
}

}  // namespace

namespace {

// A sweep that adds no row to a full ring leaves the ring as it was: the
// oldest row is not overwritten and the newest stays the newest.
TEST_F(ResultsFixture, ADroppedRowInAFullRingKeepsTheRing) {
  // A ring of 10 rows, full after these ten sweeps.
  Settings_Setup.OnlineSweeps = 10;
  tree.Add(Kind::Constant);
  tree.Add(Kind::Constant);
  tree.Plot(0, 0, 1, 2);
  for (int i = 0; i < 10; ++i) {
    Sweep({double(i), 1.0});
    ASSERT_TRUE(Store(0, i == 0));
  }
  Sweep({NAN, NAN});
  ASSERT_TRUE(Store(0));
  // The all-NaN sweep leaves row 9 newest and row 0 still holding sweep 0; the next valid sweep
  // overwrites row 0.
  EXPECT_EQ(LastRow_OnlineRun(0), 9);
  EXPECT_EQ(GetResult_X_OnlineRun(0, 0, 0), 0.0);
  EXPECT_EQ(Visit(0, true).size(), 10u);
  Sweep({10.0, 1.0});
  ASSERT_TRUE(Store(0));
  EXPECT_EQ(LastRow_OnlineRun(0), 0);
  EXPECT_EQ(GetResult_X_OnlineRun(0, 0, 0), 10.0);
}

}  // namespace

namespace {

// The notebook keeps 255 characters of a line: header and value lines of
// many columns go on in further lines, broken between the same columns and
// indented past the sweep number, so that no column is lost and each value
// stays below its label.
TEST_F(ResultsFixture, LongNotebookLinesGoOnBelowWithEveryColumn) {
  NotebookLines notebook;
  struct Case {
    int32_t columns;
    size_t lines;  // each of header and values
  };
  // Each column takes 2 + 9 = 11 characters after the 7 of the sweep number: 22 columns make 249,
  // 23 would make 260 > 255, and 60 split 22, 22, 16 over three lines.
  const Case cases[] = {{22, 1}, {23, 2}, {60, 3}};
  for (const Case& c : cases) {
    notebook.lines.clear();
    NewSeries_OnlineRun = true;
    StartSweep_OnlineRun();
    for (int32_t i = 1; i <= c.columns; ++i) {
      AnalysisFunctionRecord f{};
      f.toNotebook = true;
      PutInMatrix_OnlineRun(f, 1000 + i, true, StrRef(std::string_view("F" + std::to_string(i))), "A");
    }
    WriteNotebookLines_OnlineRun(12, true);
    ASSERT_EQ(notebook.lines.size(), 2 * c.lines) << c.columns;
    std::string header, values;
    for (size_t k = 0; k < c.lines; ++k) {
      const std::string& h = notebook.lines[k];
      const std::string& v = notebook.lines[c.lines + k];
      EXPECT_LE(h.size(), 255u) << c.columns;
      EXPECT_LE(v.size(), 255u) << c.columns;
      EXPECT_EQ(h.size(), v.size()) << "columns one above the other: " << h << "\n" << v;
      EXPECT_EQ(h.substr(0, 7), k == 0 ? "Sweep #" : "       ");
      EXPECT_EQ(v.substr(0, 7), k == 0 ? "     12" : "       ");
      // Dropping the 7-character lead joins the pieces back into one header and one value text for
      // the column check.
      header += h.substr(7);
      values += v.substr(7);
    }
    for (int32_t i = 1; i <= c.columns; ++i) {
      const std::string label = " F" + std::to_string(i) + "[A]";
      const std::string value = " " + std::to_string(1000 + i);
      const size_t at = header.find(label);
      ASSERT_NE(at, std::string::npos) << label;
      // Each value ends where its label ends, so values stay right-aligned under their labels even
      // across line breaks.
      EXPECT_EQ(values.find(value), at + label.size() - value.size()) << value;
    }
  }
}

}  // namespace
