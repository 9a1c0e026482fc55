// The dispatcher's refusals, the output file's choice without alerts, the
// output file's replacement only by a whole export, the time base of
// exported X values and the marks below a node.
#include "base/RealTime.h"
#include "export/ExpASCII.h"
#include "export/tests/ExportFixture.h"
#include "platform/FileSys.h"

#include <cmath>
#include <filesystem>

namespace {

// Adds nothing to ExportFixture.
class ExpBaseTest : public ExportFixture {};

TEST_F(ExpBaseTest, ASecondExportWhileOneRunsIsRefusedAndLeavesTheFirstAlone) {
  TreeNode series = SeriesOf(1, {10});
  // Exporting and TargetLevel are set as if an export were already running. The refused call must
  // leave both as they are and create no file.
  State_ExpBase.Exporting = true;
  State_ExpBase.TargetLevel = 3;
  ExportTo(series, ExportFormat::Ascii, "x.asc");
  EXPECT_EQ(State_ExpBase.Error, "Cannot export while exporting... ");
  EXPECT_TRUE(State_ExpBase.Exporting);
  EXPECT_EQ(State_ExpBase.TargetLevel, 3);
  EXPECT_FALSE(std::ifstream(dir + "x.asc").good());
  // Exporting is reset so that later tests are not refused in the same way.
  State_ExpBase.Exporting = false;
}

TEST_F(ExpBaseTest, NothingToExportIsRefused) {
  TreeNode series = SeriesOf(1, {10});
  // Traces off and analysis off together are refused. Turning analysis on alone makes a valid
  // export.
  Settings_Setup.ExportSweep = false;
  Settings_Setup.ExportOnline = 0;
  ExportTo(series, ExportFormat::Ascii, "x.asc");
  EXPECT_EQ(State_ExpBase.Error, "Neither Traces nor Analysis to export!");
  Settings_Setup.ExportOnline = 1;
  ExportTo(series, ExportFormat::Ascii, "x.asc");
  EXPECT_EQ(State_ExpBase.Error, "") << "analysis alone is an export";
}

TEST_F(ExpBaseTest, ARootWhoseFirstGroupHasNoSeriesIsNoValidTarget) {
  // group now names a new group that gets no series, which leaves an empty first group under the
  // root. Exporting the root is refused and writes no file.
  group = Create_Tree(h().pulsedTree, h().pulsedRoot);  // the first group stays empty
  SeriesOf(1, {10});
  ExportTo(h().pulsedRoot, ExportFormat::Ascii, "x.asc");
  EXPECT_EQ(State_ExpBase.Error, " ## No valid Target selected for export ## ");
  EXPECT_FALSE(std::ifstream(dir + "x.asc").good());
}

TEST_F(ExpBaseTest, FullSweepPicturesAreRefusedAndTheWindowStays) {
  TreeNode series = SeriesOf(1, {10});
  // The full-sweep PICT export is refused before the display window is touched, so the 0.25 to 0.5
  // window stays.
  Settings_Setup.StartTime = 0.25;
  Settings_Setup.EndTime = 0.5;
  State_ExpBase.FullSweep = true;
  ExportTo(series, ExportFormat::Pict, "x");
  EXPECT_EQ(State_ExpBase.Error, "\"Export Full Sweeps\" not available for PICT !");
  EXPECT_EQ(Settings_Setup.StartTime, 0.25);
  EXPECT_EQ(Settings_Setup.EndTime, 0.5);
}

TEST_F(ExpBaseTest, WithoutAlertsAnExistingFileIsRefusedNeverOverwritten) {
  TreeNode series = SeriesOf(1, {10});
  const std::string path = dir + "kept.asc";
  std::ofstream(path) << "precious";
  Settings_Setup.ExportTarget = 0;
  std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%s", path.c_str());
  State_ExpBase.IsProtExport = true;
  // With the name preset and AutoOverwrite off, an existing file is reported with its path. The
  // file is not changed, no question is asked, and the message also goes to the notebook.
  State_ExpBase.AutoOverwrite = false;
  DoExportOf_Export(series);
  EXPECT_EQ(State_ExpBase.Error, "Output file exists: " + path);
  EXPECT_EQ(Read(path), "precious");
  EXPECT_TRUE(Asked_Responder().empty()) << "no alert without alerts";
  EXPECT_TRUE(NotebookHas("Output file exists: "));
}

TEST_F(ExpBaseTest, TheChosenNameTakesTheExtensionAndNamesTheBody) {
  // SelectFile_ExpASCII replaces the ".dat" extension with the given ".mat". FileBody becomes the
  // name without folder and extension, "Cell 7" with length 6, and IsProtExport is cleared.
  std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%sCell 7.dat", dir.c_str());
  State_ExpBase.IsProtExport = true;
  State_ExpBase.AutoOverwrite = true;
  ASSERT_TRUE(SelectFile_ExpASCII("MAT file", ".mat"));
  EXPECT_EQ(std::string(State_ExpBase.FileName), dir + "Cell 7.mat");
  EXPECT_STREQ(State_ExpBase.FileBody, "Cell 7");
  EXPECT_EQ(State_ExpBase.FileBodyLength, 6);
  EXPECT_FALSE(State_ExpBase.IsProtExport);
}

struct BrokenWriteCase {
  ExportFormat format;
  const char* name;
  int32_t failWriteAt;
  const char* problem;
};

// A confirmed overwrite whose writing fails leaves the earlier file as it
// was and nothing half-written beside it; a whole export then replaces it.
TEST_F(ExpBaseTest, AFailedWriteLeavesTheEarlierFileWholeAndNoPartBehind) {
  // Three sweeps of two 20000-point traces make each format's output exceed 500000 bytes.
  // failWriteAt chooses which write call fails with the disk-full code: an early one or a later
  // one.
  TreeNode series = SeriesOf(3, {20000, 20000});
  Settings_Setup.IgorMode = 2;
  Settings_Setup.IgorGraph = false;
  Settings_Setup.IgorLayout = false;
  for (const BrokenWriteCase& c : {BrokenWriteCase{ExportFormat::Ascii, "out.asc", 1, "Problems generating ASCII data."},
                                   BrokenWriteCase{ExportFormat::Ascii, "out.asc", 3, "Problems generating ASCII data."},
                                   BrokenWriteCase{ExportFormat::Igor, "out.itx", 3, "Problems generating IGOR data."},
                                   BrokenWriteCase{ExportFormat::MatLab, "out.mat", 2, "Problems generating MAT-file."}}) {
    const std::string path = dir + c.name;
    std::ofstream(path) << "an earlier export";
    FaultPlan_FileSys plan;
    plan.failWriteAt = c.failWriteAt;
    plan.writeCode = kDiskFull_FileSys;
    SetFaultPlan_FileSys(plan);
    ExportTo(series, c.format, c.name);
    ClearFaultPlan_FileSys();
    EXPECT_EQ(State_ExpBase.Error, c.problem) << c.name << " " << c.failWriteAt;
    const std::string kept = Read(path);
    EXPECT_TRUE(kept == "an earlier export") << c.name << " " << c.failWriteAt << ": " << kept.size() << " bytes";
    // After the failure the earlier content is intact and no ".part" file is left. The next export
    // without the fault plan then replaces the file whole.
    EXPECT_FALSE(std::filesystem::exists(path + ".part")) << c.name << " " << c.failWriteAt;

    ExportTo(series, c.format, c.name);
    EXPECT_EQ(State_ExpBase.Error, "") << c.name;
    EXPECT_GT(Read(path).size(), 500000u) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path + ".part")) << c.name;
  }
}

struct TimeCase {
  int8_t mode;
  double seriesTime, sweepTime, timer, expected;
};

// Times as TimeSeconds; 86400 * 45000 is a midnight.
TEST_F(ExpBaseTest, TraceTimeByModeCountsOnAcrossMidnight) {
  // The trace's xStart of 0.5 is added in the modes that give a time.
  constexpr double midnight = 86400.0 * 45000;
  TreeNode series = SeriesOf(1, {10});
  TreeNode sweep = Get_Tree(series, 1);
  TreeNode trace = Get_Tree(sweep, 1);
  static_cast<PulsedTrace*>(trace)->xStart = 0.5;
  // Mode 0 and the unknown mode 9 give 0. Mode 1 gives the sweep time minus the series time: 5 +
  // 0.5 = 5.5, and across midnight 30 + 0.5 = 30.5. Mode 2 gives the timer, 3 + 0.5 = 3.5.
  for (const TimeCase& c : {TimeCase{0, midnight - 10, midnight - 5, 3, 0},
                            TimeCase{1, midnight - 10, midnight - 5, 3, 5.5},
                            TimeCase{1, midnight - 10, midnight + 20, 3, 30.5},
                            TimeCase{2, midnight - 10, midnight + 20, 3, 3.5},
                            TimeCase{9, midnight - 10, midnight + 20, 3, 0}}) {
    Settings_Setup.ExportTime = c.mode;
    static_cast<PulsedSeries*>(series)->time = c.seriesTime;
    static_cast<PulsedSweep*>(sweep)->time = c.sweepTime;
    static_cast<PulsedSweep*>(sweep)->timer = c.timer;
    EXPECT_DOUBLE_EQ(TraceTime_ExpBase(series, sweep, trace), c.expected) << int(c.mode) << " " << c.sweepTime;
  }
  // Mode 3 counts from the first sweep exported, also past midnight.
  Settings_Setup.ExportTime = 3;
  // StartTime 0 lets the first call take this sweep's time as the start, giving 0.5. The sweep 5 s
  // later, past midnight, gives 5 + 0.5 = 5.5.
  State_ExpBase.StartTime = 0;
  static_cast<PulsedSweep*>(sweep)->time = midnight - 2;
  EXPECT_DOUBLE_EQ(TraceTime_ExpBase(series, sweep, trace), 0.5);
  static_cast<PulsedSweep*>(sweep)->time = midnight + 3;
  EXPECT_DOUBLE_EQ(TraceTime_ExpBase(series, sweep, trace), 5.5);
}

TEST_F(ExpBaseTest, MarksBelowANodeAreFound) {
  TreeNode series = SeriesOf(2, {10, 10});
  // A null node and the unmarked root have no marks. After trace 2 of sweep 2 is marked, the root
  // and sweep 2 have a mark below them, but sweep 1 does not.
  EXPECT_FALSE(HasMarkedChildren_ExpBase(nullptr));
  EXPECT_FALSE(HasMarkedChildren_ExpBase(h().pulsedRoot));
  SetMark_Tree(Get_Tree(Get_Tree(series, 2), 2), true);
  EXPECT_TRUE(HasMarkedChildren_ExpBase(h().pulsedRoot));
  EXPECT_TRUE(HasMarkedChildren_ExpBase(Get_Tree(series, 2)));
  EXPECT_FALSE(HasMarkedChildren_ExpBase(Get_Tree(series, 1)));
}

}  // namespace
