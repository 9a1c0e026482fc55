// The SECM in the running program: switched on in the configuration, it is
// brought up at start (the demonstration, or the emulated instrument with
// --emulate-hardware), lists its hardware, offers its "Murovelde" menu, and
// a protocol's Murovelde event moves the probe before the next event runs.
// One program start per way of bringing it up. The Protocol Editor's
// Murovelde pane lists the microscope's scan modes.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "echem/SECMScan.h"
#include "echem/SECMScanRecord.h"
#include "echem/SECMSettings.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// After the protocol "Probe", the menu opens the AutoFocus window, then the
// Motors window, which moves XX by -50 µm from where the event left it,
// steps ZZ down once (a tenth of the 10 µm tip) and at once lifts the tip by
// 100 µm, whose 2 s let both moves end; the Settings window's GetPos then
// takes the positions; the Constant Distance Modes window records a
// spectrum of 420 to 445 kHz, and the Positions window's range becomes
// 2.5 mm.
constexpr const char* kMacro =
    "MACRO-FILE 900\n"
    "  @  File  \"New...\"\n"
    "  @  Murovelde  \"Write Hardware Info to Notebook\"\n"
    "  N  Pr1  TRUE\n"
    "  @  Murovelde  \"AutoFocus Calibration\"\n"
    "  @  Murovelde  \"Motors\"\n"
    "  SECMMotors  MoveMode  0\n"
    "  SECMMotors  XMove  -50\n"
    "  SECMMotors  SingleDown  TRUE\n"
    "  SECMMotors  TipUp  TRUE\n"
    "  @  Murovelde  \"Settings\"\n"
    "  SECMSettings  GetPos\n"
    "  @  Murovelde  \"Constant Distance Modes\"\n"
    "  SECMConstDistModes  f_start  420\n"
    "  SECMConstDistModes  f_end  445\n"
    "  SECMConstDistModes  RecordButton  TRUE\n"
    "  @  Murovelde  \"Position\"\n"
    "  SECMPositions  PosRange  2500\n"
    "  @  File  \"Quit\"\n";

// Writes "Probe" (and with `scan` "Point") into one protocol file; with
// `scan` the probe's events start the scans of `kinds`.
bool WriteProtocols(const fs::path& file, bool scan, const std::vector<uint8_t>& kinds) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile("SecmRun.VX");
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  const auto protocol = [&](const char* name) {
    TreeNode p = Create_Tree(tree, root);
    std::snprintf(AsProtocol_ProtTree(p)->name, 32, "%s", name);
    return [tree, p](ProtocolEventKind kind) -> ProtocolEventRecord& {
      ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, p));
      FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), 0);
      return e;
    };
  };
  const auto probe = protocol("Probe");
  MuroveldePayload& m = As_ProtPayload<MuroveldePayload>(probe(ProtocolEventKind::Murovelde));
  m.SecmX = 2e-3;
  m.SecmSetX = 1;
  if (scan) {
    for (const uint8_t kind : kinds)
      As_ProtPayload<MuroveldePayload>(probe(ProtocolEventKind::Murovelde)).SecmScanMode = kind;
  }
  probe(ProtocolEventKind::Beep);
  if (scan) {
    const auto point = protocol("Point");
    AcquirePayload& a = As_ProtPayload<AcquirePayload>(point(ProtocolEventKind::Acquire));
    a.AcqSetWrite = 1;
    a.AcqWrite = 1;
    std::snprintf(As_ProtPayload<SequencePayload>(point(ProtocolEventKind::Series)).SeqName, 32, "B");
  }
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

// Dark pixels in a rectangle of the screenshot.
int32_t Ink(const Surface& s, int32_t left, int32_t top, int32_t width, int32_t height) {
  int32_t n = 0;
  for (int32_t y = top; y < top + height; ++y)
    for (int32_t x = left; x < left + width; ++x) {
      const Pixel p = GetPixel_Surface(s, x, y);
      if (RedOf(p) < 90 && GreenOf(p) < 90 && BlueOf(p) < 90) ++n;
    }
  return n;
}

// The microscope's windows' first places, where the runs find them.
SecmSettingsRecord FirstPlaces() {
  SecmSettingsRecord places{};
  SetInitSettings_SECMSettings(places);
  return places;
}

// "x,y" or "left,top,right,bottom" of png_probe.py, from a window content's
// corner.
std::string At(int32_t left, int32_t top, int32_t x, int32_t y) {
  return std::to_string(left + x) + "," + std::to_string(top + y);
}
std::string Box(int32_t left, int32_t top, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return At(left, top, x0, y0) + "," + At(left, top, x1, y1);
}

class SecmRun : public programrun::ProgramRunTest {
 protected:
  // A configured folder with the SECM on, the events traced, and the
  // protocol "Probe": move XX to 100 µm, with `scan` the scans of `kinds`
  // (by default a 2D line, a 3D raster and a matrix) whose points run the
  // protocol "Point" (one series of the pool's "B"), then beep.
  fs::path Prepare(const std::string& name, bool scan = false, const std::vector<uint8_t>& kinds = {3, 5, 6}) {
    const fs::path run = fs::path(dir) / name;
    fs::create_directories(run);
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "SECM", "SECM  TRUE"));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "WriteEvents", "WriteEvents  TRUE"));
    if (scan) {
      const fs::path set = run / "Quillbrooke.set";
      const int32_t out = Key_RoadPool(set, "HoldOut"), in = Key_RoadPool(set, "CurrentIn");
      EXPECT_TRUE(protocolroad::WritePool(run / "Scan.pgf", int16_t(out == 0 ? 1 : 0), int16_t(in == 0 ? 1 : 0)));
      EXPECT_TRUE(Name_RoadPool(run, run / "Scan.pgf"));
    }
    EXPECT_TRUE(WriteProtocols(run / "Probe.pro", scan, kinds));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Probe.pro").string() + "\""));
    return run;
  }

  // Seconds of the day at which the last traced event of `keyword` ran; -1
  // when none did.
  static double EventTime(const std::string& notebook, const std::string& keyword) {
    const std::regex line("execute \\((\\d+):(\\d+):(\\d+)\\.(\\d+)\\): *\\d*[ :]*" + keyword);
    double at = -1.0;
    for (auto it = std::sregex_iterator(notebook.begin(), notebook.end(), line); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      at = std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]) + std::stod("0." + m[4].str());
    }
    return at;
  }
};

// The demonstration's protocol moves the probe, then records a 2D line of
// 101 points: the beep waits for the line and the half second the axis
// settles before its end move. The protocol's raster of 4 lines and its
// matrix of 3 by 2 points, whose every point runs the protocol "Point",
// follow its line, each with the values the Scan window, opened from the
// menu, holds for its mode. Then the window starts a line and a raster of
// its own; each macro line that starts one plays on once the scan has
// ended. Every scan is a series of the new data file (the matrix a group of
// one series per point) holding every point measured, with the scan's
// record. The menu's Igor exports write the raster the protocol stored, its
// matrix, and at the end the window's raster.
TEST_F(SecmRun, DemonstrationBringUpMenuAndEvent) {
  const fs::path run = Prepare("demo", true);
  // The Parameters window right of the Replay window.
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ShowParamLeft", "ShowParamLeft  900"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ShowParamTop", "ShowParamTop  60"));
  const std::string shot = (run / "scan.png").string();
  // A scan nobody steps would hold the protocol for ever: the run has a limit.
  ASSERT_EQ(Run(run, "--quit-after 60 --screenshot " + shot,
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  @  Murovelde  \"Write Hardware Info to Notebook\"\n"
                "  @  Murovelde  \"Scan\"\n"
                "  SECMScan  ScanMode  2\n"
                "  SECMScan  XSamples  101\n"
                "  SECMScan  ScanMode  5\n"
                "  SECMScan  XSamples  3\n"
                "  SECMScan  YSamples  2\n"
                "  SECMScan  Width  20\n"
                "  SECMScan  Height  10\n"
                "  SECMScan  Sequence  \"Point\"\n"
                "  SECMScan  ScanMode  4\n"
                "  SECMScan  XSamples  11\n"
                "  SECMScan  YSamples  4\n"
                "  SECMScan  Height  30\n"
                "  SECMScan  Speed  100\n"
                "  N  Pr1  TRUE\n"
                "  @  Murovelde  \"Export 3D Scan\"\n"
                "  @  Murovelde  \"Export Matrix Scan\"\n"
                "  SECMScan  ScanMode  2\n"
                "  SECMScan  XSamples  101\n"
                "  SECMScan  Speed  100\n"
                "  SECMScan  StartScan  TRUE\n"
                "  SECMScan  ScanMode  4\n"
                "  SECMScan  StartScan  TRUE\n"
                "  @  Murovelde  \"Export 3D Scan\"\n"
                "  SECMScan  ScanMode  2\n"
                "  @  Windows  \"Parameters\"\n"
                "  Parameters  MuroveldePane\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(shot, "secm_demo.png");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Murovelde hardware configuration:\n  Configuration File Version: 12\n  SECM Demo mode\n"),
            std::string::npos)
      << notebook;
  EXPECT_NE(notebook.find("Murovelde Hardware Information\nController: \n   \n"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("event skipped"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("--> 2D Scan started"), std::string::npos) << notebook;
  const double scanned = EventTime(notebook, "Murovelde");
  const double beeped = EventTime(notebook, "Beep");
  ASSERT_GE(scanned, 0.0) << notebook;
  ASSERT_GE(beeped, 0.0) << notebook;
  double after = beeped - scanned;
  if (after < -12 * 3600.0) after += 24 * 3600.0;
  EXPECT_GE(after, 0.5) << notebook;
  // The protocol's line and the window's.
  const size_t first = notebook.find("--> 2D Scan started");
  EXPECT_NE(notebook.find("--> 2D Scan started", first + 1), std::string::npos) << notebook;
  // The Scan window's content, 480 by 146 at its first place below the
  // Control window. Probes: its left border, its ground right of the items,
  // then the ink of the width (100.00), the samples (101), the line's axis
  // ("XX axis") and its speed, and none where the 2D line hides the Y width.
  const SecmSettingsRecord places = FirstPlaces();
  const int32_t sx = places.scanLeft, sy = places.scanTop;
  const std::string probe = RunCommand(
      "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot + " " +
      At(sx, sy, -1, 94) + " " + At(sx, sy, 470, 94) + " " + Box(sx, sy, 151, 48, 217, 60) + " " +
      Box(sx, sy, 226, 48, 292, 60) + " " + Box(sx, sy, 76, 126, 142, 138) + " " + Box(sx, sy, 151, 126, 217, 138) +
      " " + Box(sx, sy, 151, 88, 217, 100));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(probe, m,
                               std::regex("1280x1024 000000 (\\w+) (\\d+):\\w+ (\\d+):\\w+ (\\d+):\\w+ "
                                          "(\\d+):\\w+ (\\d+):\\w+\\n?")))
      << probe;
  EXPECT_NE(m[1].str(), "000000") << probe;
  EXPECT_GT(std::stoi(m[2]), 20) << probe;
  EXPECT_GT(std::stoi(m[3]), 10) << probe;
  EXPECT_GT(std::stoi(m[4]), 20) << probe;
  EXPECT_GT(std::stoi(m[5]), 20) << probe;
  EXPECT_EQ(std::stoi(m[6]), 0) << probe;
  {
    Surface shown;
    ASSERT_EQ(ReadPng_Surface(shot.c_str(), shown), 0) << Error_Png;
    // The Oscilloscope's graph spans (218, 65) to (580, 345): the window's
    // last raster line, 11 points, is drawn from its left edge across a
    // third of it; below the line only the light grid.
    EXPECT_GT(Ink(shown, 220, 190, 100, 32), 50) << "the last line's trace";
    EXPECT_EQ(Ink(shown, 220, 235, 320, 80), 0) << "nothing dark below it";
    // The Parameters window at (900, 60) shows the Murovelde pane: its
    // title and the labels of the scan's rows.
    EXPECT_GT(Ink(shown, 920, 92, 70, 14), 20) << "the pane's title";
    EXPECT_GT(Ink(shown, 918, 120, 95, 265), 300) << "the scan rows' labels";
  }

  // The protocol's line and its raster of 4 lines; the matrix's group of a
  // series per point; then the window's line in the group the matrix's end
  // opened.
  ASSERT_TRUE(OpenDataFileOf(run, "Scan.dat")) << Read(run / "out.txt");
  const TreeNode root = State_StimBase.handle.pulsedRoot;
  ASSERT_EQ(Entries_Tree(root), 3) << notebook;
  const TreeNode scans = Get_Tree(root, 1);
  ASSERT_EQ(Entries_Tree(scans), 2);
  TreeNode line = Get_Tree(scans, 1);
  ASSERT_EQ(Entries_Tree(line), 1);
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(line, 1, traces));
  TreeNode raster = Get_Tree(scans, 2);
  ASSERT_TRUE(SweepTraces(raster, 1, traces));
  ASSERT_EQ(traces.size(), 5u);
  const std::vector<std::vector<double>> stored = programrun::ReaderSamples(Path("Scan.dat"), traces);
  ASSERT_EQ(stored.size(), 5u);
  for (size_t k = 0; k < stored.size(); ++k) {
    // The line has the 2D mode's 101 points, the raster's lines 11.
    ASSERT_EQ(stored[k].size(), k == 0 ? 101u : 11u) << k;
    for (size_t i = 0; i < stored[k].size(); ++i) EXPECT_TRUE(std::isfinite(stored[k][i])) << k << " " << i;
  }
  const struct {
    TreeNode series;
    uint8_t mode;
  } records[] = {{line, ScanMode_SECMScan::Line2D}, {raster, ScanMode_SECMScan::Raster3D}};
  for (const auto& r : records) {
    SecmScanRecord record{};
    FromStored_SECMScanRecord(static_cast<const PulsedSeries*>(r.series)->scan.bytes, record, false);
    EXPECT_EQ(std::string(record.label, 3), "SCM");
    EXPECT_EQ(record.mode, r.mode);
    EXPECT_EQ(record.xAxis, 1);
  }
  // A series per grid point, visited line by line, each naming its point;
  // the group knows the grid's size in metres.
  EXPECT_NE(notebook.find("--> Matrix Scan started "), std::string::npos) << notebook;
  const TreeNode grid = Get_Tree(root, 2);
  const PulsedGroup& g = *static_cast<const PulsedGroup*>(grid);
  EXPECT_DOUBLE_EQ(g.matrixWidth, 20e-6);
  EXPECT_DOUBLE_EQ(g.matrixHeight, 10e-6);
  ASSERT_EQ(Entries_Tree(grid), 6) << notebook;
  for (int32_t n = 1; n <= 6; ++n) {
    SecmScanRecord record{};
    FromStored_SECMScanRecord(static_cast<const PulsedSeries*>(Get_Tree(grid, n))->scan.bytes, record, false);
    EXPECT_EQ(record.mode, ScanMode_SECMScan::Matrix) << n;
    EXPECT_EQ(record.xPoint, (n - 1) % 3) << n;
    EXPECT_EQ(record.yPoint, (n - 1) / 3) << n;
    EXPECT_NEAR(record.xIncrement, 10e-6, 1e-12) << n;
  }
  // The menu's exports after the run took the scans just stored: the
  // raster's trace as 4 lines of 11 points, the matrix's analysis as its
  // grid, read by the Igor package.
  // A series' folder ends in its group's and its own number, a group's in
  // the group's alone.
  const std::regex seriesFolder("_\\d+_\\d+$");
  for (const auto& [folder, shape] :
       {std::pair<std::string, std::string>{"_1_2", " 11x4 "}, {"_2", " 3x2 "}, {"_3_2", " 11x4 "}}) {
    std::vector<fs::path> waves;
    for (const auto& entry : fs::directory_iterator(run)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory() && name.ends_with(folder) &&
          std::regex_search(name, seriesFolder) == (folder.find('_', 1) != std::string::npos))
        for (const auto& wave : fs::directory_iterator(entry.path())) waves.push_back(wave.path());
    }
    ASSERT_FALSE(waves.empty()) << folder << notebook;
    for (const fs::path& wave : waves) {
      const std::string read = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                          "/export/tests/ibw_read.py '" + wave.string() + "'");
      EXPECT_NE(read.find(shape), std::string::npos) << read;
      EXPECT_EQ(read.find("nan"), std::string::npos) << read;
    }
  }
  // The window's line, every point measured, and its raster.
  ASSERT_EQ(Entries_Tree(LastGroup()), 2) << notebook;
  TreeNode window = Get_Tree(LastGroup(), 1);
  ASSERT_EQ(Entries_Tree(window), 1);
  traces.clear();
  ASSERT_TRUE(SweepTraces(window, 1, traces));
  ASSERT_EQ(traces[0]->dataPoints, 101);
  const std::vector<std::vector<double>> measured = programrun::ReaderSamples(Path("Scan.dat"), traces);
  ASSERT_EQ(measured.size(), 1u);
  ASSERT_EQ(measured[0].size(), 101u);
  for (size_t i = 0; i < measured[0].size(); ++i) EXPECT_TRUE(std::isfinite(measured[0][i])) << i;
  EXPECT_EQ(Entries_Tree(Get_Tree(LastGroup(), 2)), 4);
}

TEST_F(SecmRun, EmulatedInstrumentMovesBeforeTheNextEvent) {
  const fs::path run = Prepare("emulated");
  // The installation's hardware description in the configuration's folder
  // names the instrument, with its shear-force and autofocus units.
  ASSERT_EQ(RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/secm_config.py " +
                       (run / "Murovelde.config").string() +
                       " name=SECM-Bench xPiezoDirection=1 yPiezoDirection=1 zPiezoDirection=1"
                       " slotNumbers=1,2,3,4,5,0 hasFocusAxis=1 hasAutofocus=1 && echo ok"),
            "ok");
  // Half a second into the run the probe is still on its way: the move
  // dialog stands on the screen.
  const std::string shot = (run / "move.png").string();
  const std::string motors = (run / "motors.png").string();
  std::ofstream(run / "script.txt", std::ios::binary) << "wait 500\nshot " << shot << "\n";
  ASSERT_EQ(Run(run,
                "--emulate-hardware --quit-after 40 --screenshot " + motors + " --script " +
                    (run / "script.txt").string(),
                kMacro),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(motors, "secm_emulated.png");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("  SECM-Bench\n"), std::string::npos) << notebook;
  // The board started step by step before the stage controller answered.
  for (const char* line : {"Lib Version: emu 1.0  Lib date: emulated\n", "maxsecm version: 15. 2\n",
                           "maxscan version: 15. 0\n", "Murovelde: Initialization was successful\n"}) {
    EXPECT_NE(notebook.find(line), std::string::npos) << line << notebook;
  }
  EXPECT_NE(notebook.find("Position controller detected\nSECM stage controller emulator\n"), std::string::npos)
      << notebook;
  EXPECT_NE(notebook.find("Controller: \n   SECM stage controller emulator\n"), std::string::npos) << notebook;
  // 2 mm at 500 µm/s take 4 s: the beep comes no sooner, and not long
  // after. The notebook gives times of day: a beep after midnight follows a
  // move before it.
  const double moved = EventTime(notebook, "Murovelde");
  const double beeped = EventTime(notebook, "Beep");
  ASSERT_GE(moved, 0.0) << notebook;
  ASSERT_GE(beeped, 0.0) << notebook;
  double after = beeped - moved;
  if (after < -12 * 3600.0) after += 24 * 3600.0;
  EXPECT_GE(after, 3.9) << notebook;
  EXPECT_LT(after, 10.0) << notebook;
  // Probes of the move dialog: its left border, its white ground where the
  // notebook's lines would show, then the ink of its title, its warning line
  // and its Abort button.
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + shot +
                                       " 99,200 150,230 315,142,420,157 220,176,560,194 380,243,465,260");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      probe, m, std::regex("1280x1024 000000 FFFFFF (\\d+):\\w+ (\\d+):\\w+ (\\d+):\\w+\\n?")))
      << probe;
  EXPECT_GT(std::stoi(m[1]), 50) << probe;
  EXPECT_GT(std::stoi(m[2]), 500) << probe;
  EXPECT_GT(std::stoi(m[3]), 50) << probe;

  // The Motors window's relative move started where the event left XX
  // (2 mm): GetPos took 1950 µm as the XX start. ZZ's step down and the tip
  // up pressed right after it both count: ZZ stands 99 µm above the origin,
  // which GetPos gives as 49901 µm below the top of its 50 mm travel.
  const std::string settings = Read(run / "Quillbrooke.set");
  EXPECT_TRUE(std::regex_search(settings, std::regex("\nSECM_XX_UserStartPos +1\\.95"))) << settings;
  EXPECT_TRUE(std::regex_search(settings, std::regex("\nSECM_ZZ_UserStartPos +-4\\.99010*E\\+04\n"))) << settings;
  // The Motors window's content at its first place: the XX and ZZ sums in
  // the position row, the Tip Up switch and the header row's "Piezo [µm]"
  // (both right of the focus axis's column); the Positions window's: its
  // Wipe button; the AutoFocus window's below the Constant Distance Modes
  // window, which covers its top: the lock range's value.
  const SecmSettingsRecord places = FirstPlaces();
  const int32_t mx = places.motorsLeft, my = places.motorsTop;
  const int32_t px = places.positionLeft, py = places.positionTop;
  const int32_t ax = places.autoFocusLeft, ay = places.autoFocusTop;
  const std::string panel = RunCommand(
      "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + motors + " " +
      Box(mx, my, 60, 21, 118, 35) + " " + Box(mx, my, 180, 21, 238, 35) + " " + Box(mx, my, 390, 10, 470, 29) + " " +
      Box(mx, my, 300, 6, 360, 20) + " " + Box(px, py, 3, 3, 43, 16) + " " + Box(ax, ay, 90, 203, 165, 216));
  ASSERT_TRUE(std::regex_match(panel, m,
                               std::regex("1280x1024 (\\d+):\\w+ (\\d+):\\w+ (\\d+):\\w+ (\\d+):\\w+ "
                                          "(\\d+):\\w+ (\\d+):\\w+\\n?")))
      << panel;
  for (int i = 1; i <= 6; ++i) EXPECT_GT(std::stoi(m[i]), 15) << i << " " << panel;

  Surface shown;
  ASSERT_EQ(ReadPng_Surface(motors.c_str(), shown), 0) << Error_Png;
  // The Positions map, 280 by 260 from 40 below the window's top, spans
  // 2.5 mm either way of the origin the calibration set: its axis lines
  // cross in its middle.
  // The event's move took the probe from the origin to +2 mm in X, the
  // Motors window's back to 1.95 mm: the trail runs along the X axis to the
  // left of the vertical one, as far as the farthest point and no farther.
  const auto hue = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, bool blue) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) {
        const Pixel p = GetPixel_Surface(shown, x, y);
        const int32_t r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
        n += blue ? (b > 150 && r < 90 && g < 90) : (r > 150 && g < 90 && b < 90);
      }
    return n;
  };
  const int32_t mapTop = py + 40, mapBottom = mapTop + 260, mapRight = px + 280;
  const auto column = [px](double metres) {
    return static_cast<int32_t>(std::lround(px + 280 * (0.5 - metres / 5e-3)));
  };
  const int32_t axisX = column(0.0), axisY = mapTop + 130, farthest = column(2e-3);
  EXPECT_GT(hue(axisX - 2, axisY + 2, axisX + 3, mapBottom, false), 100) << "the vertical axis below the X axis";
  EXPECT_GT(hue(axisX + 3, axisY - 2, mapRight, axisY + 3, false), 100) << "the X axis right of the origin";
  EXPECT_GT(hue(farthest + 3, axisY - 2, axisX - 3, axisY + 3, true), 80) << "the trail";
  EXPECT_EQ(hue(px, axisY - 2, farthest - 3, axisY + 3, true), 0) << "nothing beyond the farthest point";
  EXPECT_EQ(hue(axisX + 3, mapTop, mapRight, mapBottom, true), 0) << "nothing at -X";

  // The Constant Distance Modes window at its first place: with the
  // shear-force unit it is 340 high, so its "Record Spectra" switch shows
  // 300 below its top and its ground reaches 335 below it, but not 345
  // (left of the AutoFocus window); without the unit it would end 230 below
  // its top.
  const int32_t cx = places.sfLeft, cy = places.sfTop;
  EXPECT_GT(Ink(shown, cx + 28, cy + 300, 120, 10), 20) << "the Record Spectra switch";
  const Pixel desk = GetPixel_Surface(shown, 1000, 900);
  EXPECT_NE(GetPixel_Surface(shown, cx + 100, cy + 335), desk) << "the window's ground at its foot";
  EXPECT_EQ(GetPixel_Surface(shown, cx + 100, cy + 345), desk) << "the desk below it";

  // The spectrum: its amplitude and phase in the data file, read by the
  // independent reader, peak at the emulated tip's resonance (432 kHz)
  // within one of the 26 points' steps.
  fs::path data;
  for (const auto& entry : fs::directory_iterator(run))
    if (entry.path().extension() == ".dat") data = entry.path();
  ASSERT_FALSE(data.empty()) << notebook;
  ASSERT_TRUE(OpenDataFileOf(run, data.filename().string())) << Read(run / "out.txt");
  const TreeNode spectrum = Get_Tree(LastGroup(), Entries_Tree(LastGroup()));
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(spectrum, 2, traces));
  ASSERT_EQ(traces.size(), 2u);
  // The traces run over frequency: from the band's start, a kHz a point.
  for (const PulsedTrace* t : traces) {
    EXPECT_STREQ(t->xUnit, "Hz");
    EXPECT_EQ(t->xStart, 420000.0);
    EXPECT_NEAR(t->xInterval, 1000.0, 1e-6);
    EXPECT_TRUE(t->traceFlag);
  }
  const std::vector<std::vector<double>> stored = programrun::ReaderSamples(data, traces);
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_EQ(stored[0].size(), 26u);
  const auto peak = std::max_element(stored[0].begin(), stored[0].end()) - stored[0].begin();
  EXPECT_NEAR(420000.0 + 1000.0 * static_cast<double>(peak), 432000.0, 1000.0) << peak;
  EXPECT_GT(stored[1].front(), stored[1].back()) << "the phase falls through the resonance";
}

// The demonstration's constant-distance 3D scan from the Scan window: 5
// points on each of 2 lines, every approach ending at once. The stored
// series, read by the independent reader, has a sweep a line of three
// traces; the distance traces carry the distance control's names, units
// and ranges, the Z position 1e-10 m where the demonstration's piezo reads 0.
TEST_F(SecmRun, DemonstrationConstantDistanceScanNamesItsDistanceTraces) {
  const fs::path run = Prepare("constdist");
  ASSERT_EQ(Run(run, "--quit-after 120",
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  @  Murovelde  \"Scan\"\n"
                "  SECMScan  ScanMode  7\n"
                "  SECMScan  Width  40\n"
                "  SECMScan  Height  10\n"
                "  SECMScan  XSamples  5\n"
                "  SECMScan  YSamples  2\n"
                "  SECMScan  Speed  20\n"
                "  SECMScan  StartScan  TRUE\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("--> Constant Distance 3D Scan started "), std::string::npos) << notebook;
  ASSERT_TRUE(OpenDataFileOf(run, "ConstDist.dat")) << Read(run / "out.txt");
  const TreeNode series = Get_Tree(LastGroup(), Entries_Tree(LastGroup()));
  ASSERT_EQ(Entries_Tree(series), 2) << notebook;
  const struct {
    const char* label;
    const char* unit;
    double range;
  } named[] = {{"z_pos", "m", 50e-6}, {"z_slope", "V/m", 1e11}};
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 3, traces));
  const std::vector<std::vector<double>> stored = programrun::ReaderSamples(Path("ConstDist.dat"), traces);
  ASSERT_EQ(stored.size(), 6u);
  for (size_t sweep = 0; sweep < 2; ++sweep) {
    for (size_t k = 0; k < 2; ++k) {
      const PulsedTrace& t = *traces[3 * sweep + k + 1];
      EXPECT_STREQ(t.label, named[k].label) << sweep;
      EXPECT_STREQ(t.yUnit, named[k].unit) << sweep;
      EXPECT_DOUBLE_EQ(t.yRange, named[k].range) << sweep;
    }
    ASSERT_EQ(stored[3 * sweep + 1].size(), 5u);
    for (const double z : stored[3 * sweep + 1]) EXPECT_FLOAT_EQ(static_cast<float>(z), 1e-10f) << sweep;
  }
}

// On the emulated instrument the Scan window's raster of 21 by 9 points,
// 5 µm apart, back and forth over the model sample, and the menu's Igor
// export of it: the wave, read by the Igor package, shows the sample's disk
// (50 µm along XX and 20 µm along YY from the start, 15 µm in radius)
// centred within one step of point 10 on every line it crosses, line 4 its
// middle. The instrument's moves run on the program's clock, not the host's.
TEST_F(SecmRun, EmulatedRasterExportShowsTheSamplesDisk) {
  const fs::path run = Prepare("raster");
  ASSERT_EQ(RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/secm_config.py " +
                       (run / "Murovelde.config").string() +
                       " name=SECM-Bench xPiezoDirection=1 yPiezoDirection=1 zPiezoDirection=1"
                       " slotNumbers=1,2,3,4,5,0 && echo ok"),
            "ok");
  ASSERT_EQ(Run(run, "--emulate-hardware --quit-after 600",
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  @  Murovelde  \"Scan\"\n"
                "  SECMScan  ScanMode  4\n"
                "  SECMScan  Width  100\n"
                "  SECMScan  Height  40\n"
                "  SECMScan  XSamples  21\n"
                "  SECMScan  YSamples  9\n"
                "  SECMScan  Speed  50\n"
                "  SECMScan  Alternate  TRUE\n"
                "  SECMScan  StartScan  TRUE\n"
                "  @  Murovelde  \"Export 3D Scan\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Murovelde: Initialization was successful\n"), std::string::npos) << notebook;
  std::vector<fs::path> waves;
  for (const auto& entry : fs::directory_iterator(run))
    if (entry.is_directory())
      for (const auto& wave : fs::directory_iterator(entry.path()))
        if (wave.path().extension() == ".ibw") waves.push_back(wave.path());
  ASSERT_FALSE(waves.empty()) << notebook;
  int32_t checked = 0;
  for (const fs::path& wave : waves) {
    const std::string read = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                        "/export/tests/ibw_read.py '" + wave.string() + "'");
    if (read.find(" 21x9 ") == std::string::npos) continue;
    std::vector<double> values;
    std::istringstream numbers(read.substr(read.find('|') + 1));
    for (double v = 0.0; numbers >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 21u * 9u) << read;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    ASSERT_LT(*low, *high) << read;
    const double threshold = (*low + *high) / 2.0;
    // The matrix in file order: a line's 21 points, then the next line's.
    double sumX = 0.0, sumY = 0.0;
    int32_t onDisk = 0;
    for (int32_t line = 0; line < 9; ++line) {
      int32_t first = -1, last = -1;
      for (int32_t i = 0; i < 21; ++i) {
        if (values[static_cast<size_t>(line * 21 + i)] < threshold) continue;
        if (first < 0) first = i;
        last = i;
        sumX += i;
        sumY += line;
        ++onDisk;
      }
      if (line >= 2 && line <= 6) {
        ASSERT_GE(first, 0) << line << read;
        EXPECT_NEAR((first + last) / 2.0, 10.0, 1.0) << line << read;
      } else if (line == 0 || line == 8) {
        EXPECT_EQ(first, -1) << line << read;
      }
    }
    ASSERT_GT(onDisk, 0) << read;
    EXPECT_NEAR(sumX / onDisk, 10.0, 1.0) << read;
    EXPECT_NEAR(sumY / onDisk, 4.0, 1.0) << read;
    ++checked;
  }
  EXPECT_GT(checked, 0) << waves.front();
}

// An emulated instrument with a focus axis and its focus-lock unit: the
// AutoFocus window from the menu, its three calibration steps clicked one
// second apart while the status poll runs, then the Motors window's
// Autofocus switch, which the gain's answer made usable, locks the focus.
// Before the steps the window shows the idle unit; after them the unit's
// state (locked), the SNR, AGC and gain it answered, and the switch on.
TEST_F(SecmRun, EmulatedAutoFocusCalibratesAndLocks) {
  const fs::path run = Prepare("autofocus");
  ASSERT_EQ(RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/secm_config.py " +
                       (run / "Murovelde.config").string() +
                       " name=SECM-Bench xPiezoDirection=1 yPiezoDirection=1 zPiezoDirection=1"
                       " slotNumbers=1,2,3,4,5,0 hasFocusAxis=1 hasAutofocus=1 && echo ok"),
            "ok");
  // The AutoFocus and Motors windows at their first places.
  const SecmSettingsRecord places = FirstPlaces();
  const int32_t afLeft = places.autoFocusLeft, afTop = places.autoFocusTop;
  const int32_t motorsLeft = places.motorsLeft, motorsTop = places.motorsTop;
  // The bring-up's calibration drives the motors into their ends for some
  // 7 s of the program's clock; the clicks come after it. Each control's
  // centre: the calibration's three steps (80 wide, their
  // bottoms at 71, 106 and 126), the Motors window's Autofocus switch (at
  // 390 with the focus axis, 19 high, its bottom at 173).
  const auto at = [](int32_t left, int32_t top, int32_t x, int32_t bottom, int32_t h) {
    return std::to_string(left + x + 40) + " " + std::to_string(top + bottom - h / 2);
  };
  const std::string before = (run / "before.png").string(), after = (run / "after.png").string();
  std::ofstream(run / "script.txt", std::ios::binary)
      << "wait 15000\nshot " << before << "\nclick " << at(afLeft, afTop, 78, 71, 13) << "\nwait 1000\nclick "
      << at(afLeft, afTop, 78, 106, 13) << "\nwait 1000\nclick " << at(afLeft, afTop, 78, 126, 13)
      << "\nwait 1000\nclick " << at(motorsLeft, motorsTop, 390, 173, 19) << "\nwait 1000\nshot " << after
      << "\n";
  ASSERT_EQ(Run(run, "--emulate-hardware --quit-after 25 --script " + (run / "script.txt").string(),
                "MACRO-FILE 900\n"
                "  @  Murovelde  \"AutoFocus Calibration\"\n"
                "  @  Murovelde  \"Motors\"\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(after, "secm_autofocus.png");
  // The unit's five settings went to it at the start-up.
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("UL X=    90.0\n"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Position controller detected\nSECM stage controller emulator\n"), std::string::npos)
      << notebook;
  Surface idle, locked;
  ASSERT_EQ(ReadPng_Surface(before.c_str(), idle), 0) << Error_Png;
  ASSERT_EQ(ReadPng_Surface(after.c_str(), locked), 0) << Error_Png;
  // Pixels of a control's rectangle that the calibration changed.
  const auto changed = [&](int32_t left, int32_t top, int32_t x, int32_t bottom, int32_t w, int32_t h) {
    int32_t n = 0;
    for (int32_t y = top + bottom - h; y < top + bottom; ++y)
      for (int32_t c = left + x; c < left + x + w; ++c)
        n += GetPixel_Surface(idle, c, y) != GetPixel_Surface(locked, c, y);
    return n;
  };
  const struct {
    const char* what;
    int32_t x, bottom, w, h;
  } shown[] = {{"state", 3, 16, 80, 13}, {"AGC", 208, 71, 45, 13}, {"SNR", 208, 86, 45, 13},
               {"gain", 208, 126, 45, 13}, {"Log Amp Cal switch", 78, 71, 80, 13}};
  for (const auto& item : shown)
    EXPECT_GT(changed(afLeft, afTop, item.x, item.bottom, item.w, item.h), 10) << item.what;
  EXPECT_GT(Ink(locked, afLeft + 3, afTop + 3, 80, 13), 10) << "the locked state's text";
  EXPECT_GT(changed(motorsLeft, motorsTop, 390, 173, 80, 19), 100) << "the Autofocus switch, on";
}

// The start-up protocol's Murovelde event is the editor's current event;
// its Scan list, pressed, offers the microscope's scan modes: the twelfth
// entry's row holds text while the list is open and none once it closed.
TEST_F(SecmRun, TheEditorsScanListNamesTheMicroscopesModes) {
  const fs::path run = Prepare("editor");
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"ProtLeft", "20"},
                                   {"ProtTop", "60"},
                                   {"ProtWidth", "620"},
                                   {"ProtHeight", "446"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, key + "  " + value)) << key;
  // The list's top is 253 in the window, the window 60 below the screen's
  // top: entry e's row is centred at 320 + 16 (e - 1).
  const std::string open = (run / "open.png").string(), closed = (run / "closed.png").string();
  std::ofstream(run / "script.txt", std::ios::binary)
      << "wait 1500\ndown 400 320\nwait 100\nmove 400 368\nwait 100\nshot " << open
      << "\nup 400 368\nwait 300\nshot " << closed << "\n";
  ASSERT_EQ(Run(run, "--script " + (run / "script.txt").string() + " --quit-after 8",
                "MACRO-FILE 900\n  @  Windows  \"Protocol Editor\"\n"),
            0)
      << Read(run / "out.txt");
  Surface shown, after;
  ASSERT_EQ(ReadPng_Surface(open.c_str(), shown), 0) << Error_Png;
  ASSERT_EQ(ReadPng_Surface(closed.c_str(), after), 0) << Error_Png;
  EXPECT_GT(Ink(shown, 360, 489, 120, 14), 30) << "twelfth scan mode";
  EXPECT_LT(Ink(after, 360, 489, 120, 14), 5);
}

// The Settings window from the "Murovelde" menu, its GetPos button pressed
// by a macro line: the demonstration's motors stand at 0, so the ZZ start
// becomes minus the ZZ travel; the window stands on the screen with its
// GetPos button framed. Before it, the Scan window's template scan: its
// button asks for an "HPGL file" (the script answers with a square drawn in
// 4 steps of the settings' increment) and shows the file's name, the count
// its points, and no width or speed; the protocol "Probe" then runs the
// template scan (kind 7), the protocol "Point" at each point with a
// notebook line each, and beeps once the scan has ended.
TEST_F(SecmRun, SettingsWindowFromTheMenuTakesThePositions) {
  const fs::path run = Prepare("settings", true, {7});
  const std::string shot = (run / "shot.png").string();
  std::ofstream(run / "square.plt", std::ios::binary) << "IN;PU0,0;\r\nPD197,0,197,197,\r\n0,197,0,0;\r\n";
  // The demonstration's notice at the bring-up takes the first answer.
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 1\nanswer 1 " << (run / "square.plt").string() << "\n";
  ASSERT_EQ(Run(run, "--quit-after 60 --script " + (run / "script.txt").string() + " --screenshot " + shot,
                "MACRO-FILE 900\n"
                "  @  Murovelde  \"Scan\"\n"
                "  SECMScan  ScanMode  6\n"
                "  SECMScan  TemplateLoadBtn\n"
                "  SECMScan  Sequence  \"Point\"\n"
                "  N  Pr1  TRUE\n"
                "  @  Murovelde  \"Settings\"\n"
                "  SECMSettings  GetPos\n"
                "  @  Murovelde  \"Constant Distance Modes\"\n"),
            0)
      << Read(run / "out.txt");
  {
    const std::string notebook = Read(run / "notebook.txt");
    const size_t started = notebook.find("--> Template Scan started: ");
    ASSERT_NE(started, std::string::npos) << notebook;
    size_t at = started;
    for (int32_t n = 1; n <= 4; ++n) {
      at = notebook.find("    " + std::to_string(n) + ": XX, YY, ZZ: ", at);
      ASSERT_NE(at, std::string::npos) << n << notebook;
    }
    EXPECT_EQ(notebook.find("    5: XX, YY, ZZ: "), std::string::npos) << notebook;
    EXPECT_NE(notebook.find("Template scan stopped ... ", at), std::string::npos) << notebook;
    EXPECT_GT(EventTime(notebook, "Beep"), EventTime(notebook, "Murovelde")) << notebook;
    Surface shown;
    ASSERT_EQ(ReadPng_Surface(shot.c_str(), shown), 0) << Error_Png;
    // The Scan window's content at its first place: the button's name, the
    // point count, and no speed where the other modes have one.
    const SecmSettingsRecord places = FirstPlaces();
    const int32_t sx = places.scanLeft, sy = places.scanTop;
    EXPECT_GT(Ink(shown, sx + 60, sy + 49, 110, 10), 40) << "template name";
    EXPECT_GT(Ink(shown, sx + 8, sy + 128, 64, 10), 10) << "point count";
    EXPECT_EQ(Ink(shown, sx + 157, sy + 128, 64, 10), 0) << "speed";
  }
  const std::string settings = Read(run / "Quillbrooke.set");
  EXPECT_NE(settings.find("SECM_ZZ_UserStartPos -5.0"), std::string::npos) << settings;
  // The distance control's and the focus lock's keys follow, at their
  // defaults but for the spectrum's samples per kHz, which the Constant
  // Distance Modes window, once opened, holds within 1..500.
  EXPECT_TRUE(std::regex_search(settings, std::regex("\nSECM_Svet_LastADBreak [^\n]*\nSECM_SF_SamplesPerkHz 1\n")))
      << settings;
  EXPECT_TRUE(std::regex_search(settings, std::regex("\nSECM_LimitLow_5 [^\n]*\nSECM_AF_Aperture [^\n]*\n"
                                                     "SECM_AF_LockRangeLimit [^\n]*\nSECM_AF_Averaging 5\n"
                                                     "SECM_AF_LedIntensity 90\nSECM_AF_LoopGain 10\n")))
      << settings;
  // The window's content spans (300, 60) to (560, 360): 280 for the stage's
  // rows plus the LED's. Probes: its left and bottom borders, blank ground
  // (the configuration's "WBackRGB"),
  // then the ink of the GetPos button, the ZZ start (-50000.00), the LED
  // box and the empty right margin.
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + shot +
                                       " 299,200 400,360 545,75 425,266,475,280 425,325,485,339 305,345,405,359"
                                       " 532,62,558,340");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(probe, m,
                               std::regex("1280x1024 000000 000000 CCCCCC (\\d+):\\w+ (\\d+):\\w+ (\\d+):\\w+ "
                                          "(\\d+):\\w+\\n?")))
      << probe;
  EXPECT_GT(std::stoi(m[1]), 50) << probe;
  EXPECT_GT(std::stoi(m[2]), 50) << probe;
  EXPECT_GT(std::stoi(m[3]), 50) << probe;
  EXPECT_EQ(std::stoi(m[4]), 0) << probe;
  // The Constant Distance Modes window's content at its first place, 340
  // high with the demonstration's shear-force unit: its mode list, the
  // "SF Spectra" rider, the spectra pane's Record switch 199 below the
  // riders, and the window's bottom border under the pane.
  const SecmSettingsRecord places = FirstPlaces();
  const int32_t cx = places.sfLeft, cy = places.sfTop;
  const std::string modes = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + shot + " " + Box(cx, cy, 15, 26, 145, 40) +
                                       " " + Box(cx, cy, 4, 120, 104, 140) + " " + Box(cx, cy, 15, 286, 165, 310) +
                                       " " + At(cx, cy, 98, 340));
  ASSERT_TRUE(std::regex_match(modes, m,
                               std::regex("1280x1024 (\\d+):\\w+ (\\d+):\\w+ (\\d+):\\w+ 000000\\n?")))
      << modes;
  for (int i = 1; i <= 3; ++i) EXPECT_GT(std::stoi(m[i]), 15) << i << " " << modes;
}

}  // namespace
