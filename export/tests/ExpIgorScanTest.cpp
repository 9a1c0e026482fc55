// The matrix waves of scans: a raster series as one version-5 matrix per
// trace position (python3-igor reads them), the matrix geometry and point
// store of a matrix scan, and the refusals of data that would write outside
// a matrix.
#include "analysis/OnlineRun.h"
#include "analysis/tests/AnalysisFixture.h"
#include "export/ExpIgor.h"
#include "export/ExpIgorLocal.h"
#include "export/IgorBinary.h"
#include "export/tests/ExportFixture.h"

#include <cmath>
#include <array>
#include <filesystem>

namespace {

class ExpIgorScanTest : public ExportFixture {
 protected:
  // A raster series of sweeps with two 32-bit real traces each.
  TreeNode Raster(int32_t sweeps, int32_t points, double dt = 1e-7) {
    TreeNode series = NewSeries(points * dt, "Scan");
    for (int32_t w = 1; w <= sweeps; ++w) {
      TreeNode sweep = NewSweep(series);
      for (int32_t k = 1; k <= 2; ++k) {
        TreeNode t = NewTrace(sweep, Samples(points, [&](int32_t i) { return w * 1000 + k * 100 + i; }), k, 2, dt);
        std::snprintf(static_cast<PulsedTrace*>(t)->label, 32, "%s", k == 1 ? "Imon" : "Vmon");
        std::memcpy(static_cast<PulsedTrace*>(t)->yUnit, k == 1 ? "A" : "V", 2);
      }
    }
    float yStep = 2e-7f;
    std::memcpy(static_cast<PulsedSeries*>(series)->scan.bytes + 44, &yStep, 4);
    return series;
  }
  void Select(TreeNode node) { State_StimBase.handle.selectedTarget = node; }
  std::string Folder(TreeNode series) const {
    return dir + "Display_Scan_1_" + std::to_string(GetEntry_Tree(series)) + "/";
  }
  std::string Independent(const std::string& path) {
    return RunReader("/usr/bin/python3 " + Script("ibw_read.py") + " '" + path + "'");
  }
};

TEST_F(ExpIgorScanTest, ThreeLinesAreRefusedAndFourMakeAMatrix) {
  TreeNode three = Raster(3, 8);
  Select(three);
  EXPECT_FALSE(ExportSeries2Dim_ExpIgor());
  EXPECT_FALSE(std::filesystem::exists(Folder(three)));
  TreeNode four = Raster(4, 8);
  Select(four);
  ASSERT_TRUE(ExportSeries2Dim_ExpIgor());
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(Folder(four) + "Wave1_Imon.ibw", w), 0);
  EXPECT_EQ(w.info.dims[0], 8);
  EXPECT_EQ(w.info.dims[1], 4);
  Select(Get_Tree(four, 1));
  EXPECT_FALSE(ExportSeries2Dim_ExpIgor()) << "a sweep is not a series";
}

// 50 lines of two traces of 200 points, X interval 1e-7: two files of
// 200 x 50 points, steps 0.1 and 0.2 micrometres, units as python3-igor
// reads them.
TEST_F(ExpIgorScanTest, ARasterSeriesGivesOneMatrixPerTracePosition) {
  TreeNode series = Raster(50, 200);
  Select(series);
  ASSERT_TRUE(ExportSeries2Dim_ExpIgor());
  const std::string out = Independent(Folder(series) + "Wave2_Vmon.ibw");
  const std::string head = out.substr(0, out.find('|') + 1);
  const std::string prefix = "5 Vmon 2 200x50 'V' '\xC2\xB5m' ";
  EXPECT_EQ(head.substr(0, prefix.size()), prefix) << head;
  std::istringstream steps(head.substr(prefix.size()));
  double step0 = 0, step1 = 0;
  steps >> step0 >> step1;
  EXPECT_NEAR(step0, 0.1, 1e-12);
  EXPECT_NEAR(step1, 0.2, 1e-7);
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(Folder(series) + "Wave1_Imon.ibw", w), 0);
  ASSERT_EQ(w.samples.size(), 10000u);
  EXPECT_EQ(w.samples[0], 1100);
  EXPECT_EQ(w.samples[200 * 49 + 199], 50 * 1000 + 100 + 199);
  EXPECT_TRUE(NotebookHas("Igor Wave was written to " + Folder(series) + "Wave2_Vmon.ibw"));
}

// A sweep whose trace is longer than the first one's used to write into the
// next line; a shorter one to read behind its samples. Lines keep their
// length: cut, or filled with NaN.
TEST_F(ExpIgorScanTest, RasterLinesKeepTheFirstTracesLength) {
  TreeNode series = NewSeries(1e-5, "Scan");
  for (int32_t w = 1; w <= 4; ++w) {
    TreeNode sweep = NewSweep(series);
    const int32_t n = w == 2 ? 30 : (w == 3 ? 5 : 10);
    NewTrace(sweep, Samples(n, [&](int32_t i) { return w * 100 + i; }), 1, 2, 1e-6);
    std::snprintf(static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->label, 32, "I");
  }
  Select(series);
  ASSERT_TRUE(ExportSeries2Dim_ExpIgor());
  const std::string file = Folder(series) + "Wave1_I.ibw";
  EXPECT_EQ(std::filesystem::file_size(file), 384u + 4 * 10 * 4);
  IgorWave w;
  ASSERT_EQ(ReadWave_IgorBinary(file, w), 0);
  ASSERT_EQ(w.samples.size(), 40u);
  EXPECT_EQ(w.samples[19], 209);
  EXPECT_EQ(w.samples[20], 300) << "line 3 starts with its own first sample";
  EXPECT_EQ(w.samples[24], 304);
  EXPECT_TRUE(std::isnan(w.samples[25]));
  EXPECT_EQ(w.samples[30], 400);
}

TEST_F(ExpIgorScanTest, A16BitTraceIsNoScanAndEarlierFilesStay) {
  TreeNode series = Raster(4, 8);
  for (int32_t w = 1; w <= 4; ++w) static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, w), 2))->dataFormat = 0;
  Select(series);
  EXPECT_FALSE(ExportSeries2Dim_ExpIgor());
  EXPECT_TRUE(std::filesystem::exists(Folder(series) + "Wave1_Imon.ibw"));
  EXPECT_FALSE(std::filesystem::exists(Folder(series) + "Wave2_Vmon.ibw"));
}

// A trace position whose file cannot be written used to be forgotten when a
// later position succeeded: the export answered TRUE with a matrix missing.
TEST_F(ExpIgorScanTest, AFailedTracePositionFailsTheRasterExport) {
  TreeNode series = Raster(4, 8);
  std::filesystem::create_directories(Folder(series) + "Wave1_Imon.ibw");
  Select(series);
  EXPECT_FALSE(ExportSeries2Dim_ExpIgor());
  EXPECT_TRUE(NotebookHas("Igor Wave was written to " + Folder(series) + "Wave2_Vmon.ibw"));
  EXPECT_FALSE(NotebookHas("Igor Wave was written to " + Folder(series) + "Wave1_Imon.ibw"));
}

// Labels come from the data file: a separator in them stays part of the
// file's name instead of leading it out of the export's folder.
TEST_F(ExpIgorScanTest, LabelsCannotLeadFilesOutOfTheFolder) {
  TreeNode series = Raster(4, 8);
  std::snprintf(static_cast<PulsedSeries*>(series)->label, 32, "a/b");
  std::snprintf(static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1))->label, 32, "../../x");
  Select(series);
  ASSERT_TRUE(ExportSeries2Dim_ExpIgor());
  const std::string folder = dir + "Display_a_b_1_" + std::to_string(GetEntry_Tree(series)) + "/";
  EXPECT_TRUE(std::filesystem::exists(folder + "Wave1_.._.._x.ibw"));
  EXPECT_TRUE(std::filesystem::exists(folder + "Wave2_Vmon.ibw"));
  EXPECT_FALSE(std::filesystem::exists(dir + "x.ibw"));
  EXPECT_FALSE(std::filesystem::exists(dir + "Display_a"));
}

TEST_F(ExpIgorScanTest, MatrixGeometryAndPointsAreBounded) {
  int32_t columns = 0, rows = 0;
  ASSERT_TRUE(MatrixGeometry_ExpIgor(20e-6, 10e-6, 2e-6, 5e-6, columns, rows));
  EXPECT_EQ(columns, 11);
  EXPECT_EQ(rows, 3);
  // A zero, negative or missing step or size gives no matrix (no division
  // by zero, no giant block from a damaged file).
  for (const auto& [w, h, x, y] : std::vector<std::array<double, 4>>{{20e-6, 1e-6, 0, 1e-6},
                                                                    {20e-6, 1e-6, 1e-6, 0},
                                                                    {0, 1e-6, 1e-6, 1e-6},
                                                                    {20e-6, 1e-6, -1e-6, 1e-6},
                                                                    {NAN, 1e-6, 1e-6, 1e-6},
                                                                    {1.0, 1.0, 1e-9, 1e-9},
                                                                    {1.0, 0, 1e-12, 1}}) {
    EXPECT_FALSE(MatrixGeometry_ExpIgor(w, h, x, y, columns, rows)) << w << " " << x << " " << y;
  }
  std::vector<double> block(std::size_t(11) * 3 * 16, 0.0);
  const double values[16] = {1.5, 2.5};
  ASSERT_TRUE(StorePoint_ExpIgor(block.data(), 11, 3, 3, 2, values, 2));
  EXPECT_EQ(block[11 * 2 + 3], 1.5);
  EXPECT_EQ(block[11 * (2 + 3) + 3], 2.5);
  EXPECT_FALSE(StorePoint_ExpIgor(block.data(), 11, 3, 11, 0, values, 2));
  EXPECT_FALSE(StorePoint_ExpIgor(block.data(), 11, 3, 0, 3, values, 2));
  EXPECT_FALSE(StorePoint_ExpIgor(block.data(), 11, 3, -1, 0, values, 2));
  double untouched = 0;
  for (std::size_t i = 0; i < block.size(); ++i) untouched += i == 25 || i == 58 ? 0 : std::fabs(block[i]);
  EXPECT_EQ(untouched, 0.0);
}

TEST_F(ExpIgorScanTest, TheScanFieldsComeFromTheSeriesRecord) {
  TreeNode series = NewSeries(1, "Scan");
  auto& b = static_cast<PulsedSeries*>(series)->scan.bytes;
  const float y = 5e-6f, x = 2e-6f;
  const uint16_t column = 65535, row = 7;
  std::memcpy(b + 44, &y, 4);
  std::memcpy(b + 72, &column, 2);
  std::memcpy(b + 74, &row, 2);
  std::memcpy(b + 76, &x, 4);
  const ScanFields_ExpIgor f = ReadScanFields_ExpIgor(series);
  EXPECT_EQ(f.xStep, double(x));
  EXPECT_EQ(f.yStep, double(y));
  EXPECT_EQ(f.column, 65535);
  EXPECT_EQ(f.row, 7);
}

// A group without matrix size used to report and still answer TRUE.
TEST_F(ExpIgorScanTest, AGroupWithoutMatrixSizeFailsAndWritesNothing) {
  TreeNode series = Raster(1, 4);
  float x = 2e-6f, y = 2e-6f;
  std::memcpy(static_cast<PulsedSeries*>(series)->scan.bytes + 76, &x, 4);
  std::memcpy(static_cast<PulsedSeries*>(series)->scan.bytes + 44, &y, 4);
  auto& g = *static_cast<PulsedGroup*>(group);
  g.matrixWidth = 0;
  g.matrixHeight = 10e-6;
  Select(group);
  EXPECT_FALSE(ExportMatrix2Dim_ExpIgor());
  EXPECT_EQ(State_ExpBase.Error, "Error: no information on Matrix dimensions found.");
  Select(series);
  EXPECT_FALSE(ExportMatrix2Dim_ExpIgor()) << "a series is not a group";
}

// The matrix scan end to end: every series of the group is one point of the
// scan, each sweep is replayed and the values the analysis wrote to the
// notebook for it go into the matrices at the point's column and row; one
// file per value, read by python3-igor, with zeros where no point lies. The
// replay stands in for the Replay window's, which analyses each sweep: two
// notebook values, a "Peak" from the sweep's samples and the series' number.
TEST_F(ExpIgorScanTest, AMatrixScanPutsEachPointsAnalysisValuesInPlace) {
  ResultSettings(100, 32);
  InitModule_OnlineRun();
  ASSERT_TRUE(Initialize_OnlineRun());
  auto& g = *static_cast<PulsedGroup*>(group);
  std::snprintf(g.label, sizeof g.label, "Grid");
  g.matrixWidth = 2e-6;
  g.matrixHeight = 2e-6;
  const int32_t points[][2] = {{0, 0}, {2, 0}, {1, 2}, {2, 2}};
  for (const auto& p : points) {
    TreeNode series = NewSeries(1e-3, "Point");
    NewTrace(NewSweep(series), Samples(10, [&](int32_t i) { return 10 * p[0] + p[1] + i; }), 1, 2, 1e-4);
    const float step = 1e-6f;
    const uint16_t column = uint16_t(p[0]), row = uint16_t(p[1]);
    auto& b = static_cast<PulsedSeries*>(series)->scan.bytes;
    std::memcpy(b + 44, &step, 4);
    std::memcpy(b + 72, &column, 2);
    std::memcpy(b + 74, &row, 2);
    std::memcpy(b + 76, &step, 4);
  }
  Hooks_ExpBase hooks{};
  hooks.displaySweep = [](TreeNode, TreeNode series, TreeNode sweep) {
    const auto& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, 1));
    const float* data = GetTraceData_Display(series, sweep, Get_Tree(sweep, 1), true);
    if (data == nullptr) return false;
    StartSweep_OnlineRun();
    NewSeries_OnlineRun = true;
    AnalysisFunctionRecord f{};
    f.toNotebook = true;
    PutInMatrix_OnlineRun(f, data[t.dataPoints - 1], false, "Peak", "A");
    PutInMatrix_OnlineRun(f, GetEntry_Tree(series), true, "Number", "");
    return true;
  };
  InstallHooks_ExpBase(hooks);
  Select(group);
  const bool ok = ExportMatrix2Dim_ExpIgor();
  InstallHooks_ExpBase(Hooks_ExpBase{});
  Shutdown_OnlineRun();
  ASSERT_TRUE(ok);
  const std::string folder = dir + "Display_Grid_1/";
  // Point (x, y) is value x + 3 y of the file; the peak is 10 x + y + 9.
  // The steps are the record's 32-bit reals in micrometres.
  const std::string step = " 0.9999999974752427 0.9999999974752427 | ";
  EXPECT_EQ(Independent(folder + "Wave1_Peak.ibw"),
            "5 Peak 4 3x3 'A' '\xC2\xB5m'" + step + "9.0 0.0 29.0 0.0 0.0 0.0 0.0 21.0 31.0\n");
  EXPECT_EQ(Independent(folder + "Wave2_Number.ibw"),
            "5 Number 4 3x3 '' '\xC2\xB5m'" + step + "1.0 0.0 2.0 0.0 0.0 0.0 0.0 3.0 4.0\n");
  EXPECT_TRUE(NotebookHas("Igor Wave was written to " + folder + "Wave2_Number.ibw"));
}

// A replay that draws without analysing leaves the values of whatever sweep
// was analysed before: they used to be stored at every point. The export
// now fails and writes no wave file.
TEST_F(ExpIgorScanTest, AReplayWithoutAnalysisStoresNoEarlierValues) {
  ResultSettings(100, 32);
  InitModule_OnlineRun();
  ASSERT_TRUE(Initialize_OnlineRun());
  auto& g = *static_cast<PulsedGroup*>(group);
  g.matrixWidth = 2e-6;
  g.matrixHeight = 2e-6;
  TreeNode series = NewSeries(1e-3, "Point");
  NewTrace(NewSweep(series), Samples(10, [](int32_t i) { return i; }), 1, 2, 1e-4);
  const float step = 1e-6f;
  std::memcpy(static_cast<PulsedSeries*>(series)->scan.bytes + 44, &step, 4);
  std::memcpy(static_cast<PulsedSeries*>(series)->scan.bytes + 76, &step, 4);
  StartSweep_OnlineRun();
  NewSeries_OnlineRun = true;
  AnalysisFunctionRecord f{};
  f.toNotebook = true;
  PutInMatrix_OnlineRun(f, 42.0, false, "Stale", "A");
  Select(group);
  const bool ok = ExportMatrix2Dim_ExpIgor();
  Shutdown_OnlineRun();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(dir + "Display_" + std::string(g.label) + "_1/Wave1_Stale.ibw"));
}

}  // namespace
