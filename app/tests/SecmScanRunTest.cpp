// The template scan in the running program: a macro shows the Positions
// window, loads an "HPGL file" in the Scan window's template mode (the
// chooser answered by the script) and runs a demonstration template scan
// whose every point runs the protocol "Point" and writes its notebook line;
// the go back brings the probe to the start, where the Positions map shows
// the template's points and the probe's trail, probed in the screenshot at
// the run's end. The
// switch file "SECMHPGL.On" offers the parser's test in the menu.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The protocol file with "Point": one beep.
bool WritePointProtocol(const fs::path& file) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile("SecmScanRun.VX");
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  TreeNode point = Create_Tree(tree, root);
  std::snprintf(AsProtocol_ProtTree(point)->name, 32, "%s", "Point");
  FillDefaultEvent_ProtProcs(*AsEvent_ProtTree(Create_Tree(tree, point)), static_cast<int32_t>(ProtocolEventKind::Beep),
                             0);
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

class SecmScanRun : public programrun::ProgramRunTest {
 protected:
  // A configured folder with the SECM on and the Control window out of the
  // microscope windows' way.
  fs::path Prepare(const std::string& name) {
    const fs::path run = fs::path(dir) / name;
    fs::create_directories(run);
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "SECM", "SECM  TRUE"));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "CtrlTop", "CtrlTop  900"));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "CtrlLeft", "CtrlLeft  0"));
    return run;
  }
};

// The Scan window's pull-up: its speed follows height and samples (2 µm in
// 401 samples: 0.5 µm/s, a sample every 10 ms; the mode's first speed, 1
// µm/s, would allow 201), so the window's own values start it; the
// demonstration's sweep of 401 points is stored in the new data file over
// the distance travelled.
TEST_F(SecmScanRun, APullUpFromTheWindowRunsWithItsComputedSpeed) {
  const fs::path run = Prepare("pullup");
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 1\n";
  ASSERT_EQ(Run(run, "--quit-after 30 --script " + (run / "script.txt").string(),
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  @  Murovelde  \"Scan\"\n"
                "  SECMScan  ScanMode  1\n"
                "  SECMScan  Width  2\n"
                "  SECMScan  XSamples  401\n"
                "  SECMScan  StartScan  TRUE\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("--> PullUp started"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("too many samples"), std::string::npos) << notebook;
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "pullup.dat", 1, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 1, traces));
  EXPECT_STREQ(traces[0]->xUnit, "m");
  EXPECT_EQ(traces[0]->dataPoints, 401);
  // The sweep runs over the distance travelled: 5 nm a point.
  EXPECT_NEAR(traces[0]->xInterval, 2e-6 / 400, 1e-15);
}

// With the switch file "SECMHPGL.On" the menu offers "HPGL Test Parser": the
// typed string's words and pen moves reach the notebook.
TEST_F(SecmScanRun, TheSwitchFileOffersTheParsersTest) {
  const fs::path run = Prepare("parser");
  std::ofstream(run / "SECMHPGL.On", std::ios::binary) << "\n";
  // The demonstration's notice, the command string, the scaling range, then
  // the string offered again is cancelled.
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 1\nanswer 1 PU0,0;PD10,0;\nanswer 1 10\nanswer 2\n";
  ASSERT_EQ(Run(run, "--quit-after 20 --script " + (run / "script.txt").string(),
                "MACRO-FILE 900\n"
                "  @  Murovelde  \"HPGL Test Parser\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("\npen_up\n"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("\npen_down\n"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find(", down   => Xpen ="), std::string::npos) << notebook;
}

TEST_F(SecmScanRun, ATemplateLoadedInTheScanWindowIsScannedAndShownOnTheMap) {
  // The windows keep their own places: the Positions window's first one,
  // the Control window's default.
  const fs::path run = fs::path(dir) / "template";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SECM", "SECM  TRUE"));
  std::ofstream(run / "Quillbrooke.set", std::ios::binary | std::ios::app) << "SECM_SECMPositionShow  TRUE\n";
  ASSERT_TRUE(WritePointProtocol(run / "Point.pro"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Point.pro").string() + "\""));
  // An L of plotter units (0.025 mm): 100 mm down the plotter's X, then 50
  // mm down its Y, scaled to 1 mm and 0.5 mm on the stage (10 µm a
  // plotter's mm), a point every 5 mm of the drawing, 50 µm on the stage:
  // 30 points, inside the demonstration's travel window (XX from 0 up, YY
  // from 0 down), X mirrored.
  std::ofstream(run / "ell.plt", std::ios::binary) << "IN;PU0,0;\nPD-4000,0;\nPD-4000,-2000;\n";
  // The demonstration's notice at the bring-up takes the first answer.
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 1\nanswer 1 " << (run / "ell.plt").string() << "\n";
  const std::string shot = (run / "map.png").string();
  ASSERT_EQ(Run(run, "--quit-after 90 --screenshot " + shot + " --script " + (run / "script.txt").string(),
                "MACRO-FILE 900\n"
                "  @  Murovelde  \"Settings\"\n"
                "  SECMSettings  HPGLScale  10\n"
                "  @  Murovelde  \"Position\"\n"
                "  SECMPositions  PosRange  2500\n"
                "  @  Murovelde  \"Scan\"\n"
                "  SECMScan  ScanMode  6\n"
                "  SECMScan  Sequence  \"Point\"\n"
                "  SECMScan  TemplateLoadBtn\n"
                "  SECMScan  StartScan  TRUE\n"
                "  SECMScan  GoBack  TRUE\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(shot, "secm_template_map.png");
  const std::string notebook = Read(run / "notebook.txt");
  // One numbered line a point, as many as the template has.
  const std::regex point("\\n *(\\d+): XX, YY, ZZ: ");
  int32_t lines = 0, last = 0;
  for (auto it = std::sregex_iterator(notebook.begin(), notebook.end(), point); it != std::sregex_iterator(); ++it) {
    ++lines;
    last = std::stoi((*it)[1]);
  }
  EXPECT_GT(lines, 10) << notebook << Read(run / "out.txt");
  EXPECT_EQ(last, lines) << notebook;
  EXPECT_NE(notebook.find("Template scan stopped ... "), std::string::npos) << notebook;

  Surface shown;
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), shown), 0) << Error_Png;
  // Where the Positions window stood, as the program kept it at the end.
  const std::string kept = Read(run / "Quillbrooke.set");
  const auto place = [&kept](const std::string& key) {
    const std::size_t at = kept.find("\n" + key + " ");
    return at == std::string::npos ? -1 : std::stoi(kept.substr(at + key.size() + 2));
  };
  const int32_t left = place("SECM_SECMPositionLeft"), top = place("SECM_SECMPositionTop");
  ASSERT_GE(left, 0) << kept;
  ASSERT_GE(top, 0) << kept;
  // The map, 280 by 260 from 40 below the window's top, shows 2.5 mm of the
  // demonstration's travel window: XX from 0 (its right edge, +X drawn to
  // the left) and YY from 0 (its top edge) down. The template's green
  // points run from the start about 1 mm along XX on the top edge and then
  // 0.5 mm down YY to its end, and nowhere else.
  const int32_t mapTop = top + 40, mapBottom = top + 300, mapRight = left + 280;
  const auto count = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, auto inked) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) n += inked(GetPixel_Surface(shown, x, y));
    return n;
  };
  const auto green = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return count(left, top, right, bottom,
                 [](Pixel p) { return GreenOf(p) > 120 && RedOf(p) < 90 && BlueOf(p) < 90; });
  };
  const auto blue = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return count(left, top, right, bottom,
                 [](Pixel p) { return BlueOf(p) > 150 && RedOf(p) < 100 && GreenOf(p) < 100; });
  };
  const auto column = [&](double metres) {
    return static_cast<int32_t>(std::lround(mapRight - 280 * metres / 2.5e-3));
  };
  const auto row = [&](double metres) { return static_cast<int32_t>(std::lround(mapTop + 260 * metres / 2.5e-3)); };
  const int32_t all = green(left, mapTop, mapRight, mapBottom);
  const int32_t leg = green(column(0.9e-3), mapTop, column(0.1e-3), row(0.05e-3));
  const int32_t down = green(column(1e-3) - 3, row(0.1e-3), column(1e-3) + 6, row(0.3e-3));
  const int32_t end = green(column(1e-3) - 3, row(0.3e-3), column(1e-3) + 6, row(0.5e-3) + 5);
  EXPECT_GT(leg, 20) << all;
  EXPECT_GT(down, 10) << all;
  EXPECT_GT(end, 10) << "the down leg's markers stop early: " << all;
  EXPECT_EQ(all, green(column(1e-3) - 5, mapTop, mapRight, row(0.5e-3) + 6)) << "green beyond the template";
  EXPECT_EQ(green(column(0.9e-3), row(0.1e-3), column(0.1e-3), mapBottom), 0) << "green inside the L";
  // The trail runs where the probe went: along both legs, from point to
  // point, and back to the start in one straight move from the L's end
  // (both axes at once), never through the space between the legs and
  // that line, nor below the L.
  const int32_t trail = blue(left, mapTop, mapRight, mapBottom);
  EXPECT_GT(blue(column(0.9e-3), mapTop, column(0.1e-3), row(0.05e-3)), 20) << trail;
  EXPECT_GT(blue(column(1.05e-3), row(0.1e-3), column(0.95e-3), row(0.45e-3)), 20) << trail;
  EXPECT_EQ(blue(column(0.9e-3), row(0.08e-3), column(0.55e-3), row(0.25e-3)), 0) << "trail between the legs";
  EXPECT_EQ(blue(left, row(0.55e-3), mapRight, mapBottom), 0) << "trail below the L";
}

}  // namespace
