// The built program run headless from its first start: "Startup Selection"
// on a fresh start, the main loop after "Continue" without hardware, a data
// file made, marked, closed and opened again through the menus, a setting
// that survives the next start, and the shutdown steps in their order.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/RunFolder.h"

namespace {

namespace fs = std::filesystem;

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qb_e2e_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program with a macro and a script of answers to modal
  // questions, tracing its module steps; the exit status.
  int Run(const std::string& macro, const std::string& answers, const std::string& options = "") const {
    fs::remove(dir / "notebook.txt");
    return programrun::RunTraced(dir, macro, answers, options + " --save-notebook " + (dir / "notebook.txt").string());
  }

  std::string Read(const std::string& name) const { return programrun::ReadBytes(dir / name); }

  // The trace lines of one phase, in order.
  std::vector<std::string> Steps(const std::string& phase) const {
    std::vector<std::string> steps;
    std::istringstream in(Read("trace.txt"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(phase + " ", 0) == 0) steps.push_back(line.substr(phase.size() + 1));
    return steps;
  }

  std::string Notebook() const {
    std::string text = Read("notebook.txt");
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }

  fs::path dir;
};

// The configuration file is missing: its question is answered "Set Defaults".
const char* const kSetDefaults = "answer 4\n";
// The start's question for the missing solution base, answered "Cancel" and
// "Continue" as a user who keeps no solution base.
const char* const kNoSolutionBase = "answer 2\nanswer 4\n";

TEST_F(EndToEnd, AFreshStartShowsStartupSelectionBeforeAnyWindow) {
  ASSERT_EQ(Run("  Startup  Quit\n", kSetDefaults), 0) << Read("out.txt");
  EXPECT_NE(Notebook().find("Macro file played"), std::string::npos) << "the window was there: " << Notebook();
  EXPECT_FALSE(Steps("InitSecond").empty()) << "every module was reset";
  EXPECT_TRUE(Steps("Initialize").empty()) << "no window was created before the choice";
  EXPECT_FALSE(fs::exists(dir / "Quillbrooke.set")) << "\"Quit\" asks nothing and stores nothing";
}

// The I/O Control window is made at start and chosen from the Windows
// menu; a DA value set in it is put out and written to the notebook.
TEST_F(EndToEnd, TheIOControlWindowIsChosenFromTheWindowsMenu) {
  ASSERT_EQ(Run("  Startup  Activate  FALSE\n  Startup  Continue\n  @  Windows  \"I/O Control\"\n"
                "  IOControl  Dac1  1.5\n  @  File  \"Quit\"\n",
                kSetDefaults),
            0)
      << Read("out.txt");
  const std::vector<std::string> start = Steps("Initialize");
  EXPECT_NE(std::find(start.begin(), start.end(), "Initialize_IOControls"), start.end());
  EXPECT_EQ(Notebook().find(" ## "), std::string::npos) << Notebook();
  EXPECT_NE(Notebook().find("DA-1 =   1.500 V. "), std::string::npos) << Notebook();
}

// The analysis graph windows are made at start and chosen from the Windows
// menu.
TEST_F(EndToEnd, TheAnalysisGraphWindowsAreChosenFromTheWindowsMenu) {
  ASSERT_EQ(Run("  Startup  Activate  FALSE\n  Startup  Continue\n  @  Windows  \"Analysis Window 2\"\n"
                "  @  Windows  \"Analysis Window 1\"\n  @  File  \"Quit\"\n",
                kSetDefaults),
            0)
      << Read("out.txt");
  const std::vector<std::string> start = Steps("Initialize");
  EXPECT_NE(std::find(start.begin(), start.end(), "Initialize_OnlineGraphs"), start.end());
  EXPECT_EQ(Notebook().find(" ## "), std::string::npos) << Notebook();
  EXPECT_EQ(Notebook().find("ItemName"), std::string::npos) << Notebook();
  EXPECT_NE(Notebook().find("Macro file played"), std::string::npos) << Notebook();
}

// The choice stands alone on the desk: no blank window behind it, which
// the Notebook fills only after "Continue".
TEST_F(EndToEnd, TheStartWindowStandsAloneOnTheDesk) {
  const fs::path shot = dir / "start.png";
  ASSERT_EQ(Run("", kSetDefaults, "--screenshot " + shot.string()), 0) << Read("out.txt");
  // Right of the start window, where the console stood, and inside it.
  const std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " +
                              shot.string() + " 600,300 150,450 > " + (dir / "probe.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream in(Read("probe.txt"));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  ASSERT_EQ(words.size(), 3u) << Read("probe.txt");
  EXPECT_EQ(words[1], "5A6E8C") << "the desk shows beside the start window";
  EXPECT_EQ(words[2], "CCCCCC") << "the start window is there, on the configuration's \"WBackRGB\"";
}

TEST_F(EndToEnd, ContinueWithoutHardwareReachesTheMainLoop) {
  ASSERT_EQ(Run("  Startup  Activate  FALSE\n  Startup  Continue\n  @  File  \"Quit\"\n", kSetDefaults), 0)
      << Read("out.txt");
  const std::vector<std::string> start = Steps("Initialize");
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start.front(), "Initialize_SetupProcs");
  EXPECT_EQ(start.back(), "HideLogo") << "the whole start sequence ran";
  EXPECT_NE(Read("QB_Log.txt").find(" - Main loop"), std::string::npos);
  EXPECT_NE(Notebook().find("Welcome to Quillbrooke"), std::string::npos) << Notebook();
  EXPECT_NE(Notebook().find("Macro file played"), std::string::npos) << "the File menu was there after Continue";
  const std::string set = Read("Quillbrooke.set");
  EXPECT_NE(set.find("ActiveAmpl \"YMP16_USB\""), std::string::npos) << "the default choice, stored at quit";
}

// The interface chosen at the first start is opened: the emulated
// framework stands in for the vendor's when asked to, and without it the
// start says that the framework is missing and goes on.
TEST_F(EndToEnd, AConfiguredInterfaceIsOpenedAtStart) {
  // "YMP 16 Plus" comes with the JVT-23 interface.
  struct Case {
    const char* options;
    bool opened;
  };
  const Case cases[] = {{"--emulate-hardware", true}, {"", false}};
  for (const Case& c : cases) {
    fs::remove(dir / "Quillbrooke.set");
    ASSERT_EQ(Run("  Startup  YMP16Plus  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n  @  File  \"Quit\"\n",
                  kSetDefaults, c.options),
              0)
        << Read("out.txt");
    EXPECT_NE(Read("Quillbrooke.set").find("\nADBoard \"JVT-23\""), std::string::npos) << "JVT-23 was chosen";
    const std::string notebook = Notebook();
    EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
    EXPECT_EQ(notebook.find("JVT Library not found") == std::string::npos, c.opened)
        << c.options << ": " << notebook;
    const std::vector<std::string> shutdown = Steps("Shutdown");
    EXPECT_NE(std::find(shutdown.begin(), shutdown.end(), "Shutdown_JVT"), shutdown.end());
  }
}

// The start window offers a JVT interface on its USB bus after the
// default KYV44; the emulated hardware answers there as on the PCI bus.
TEST_F(EndToEnd, AnEmulatedJvtInterfaceAnswersOnItsUsbBus) {
  ASSERT_EQ(Run("  Startup  YMP3  TRUE\n  Startup  JVT21  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"
                "  @  File  \"Quit\"\n",
                kSetDefaults, "--emulate-hardware"),
            0)
      << Read("out.txt");
  EXPECT_NE(Read("Quillbrooke.set").find("\nADBoardNo 3"), std::string::npos) << "the first USB device";
  const std::string notebook = Notebook();
  EXPECT_EQ(notebook.find("JVT-21[USB-0] error"), std::string::npos) << notebook;
}

// The amplifier's start synchronises the configuration with the model it
// found: a YMP3 gets its telegraph tables (the current gain's table has no
// file of its name here, which the notebook says), its default channels and
// the digital lines of the interface, and the configuration remembers the
// model the channels were made for.
TEST_F(EndToEnd, TheAmplifierStartSynchronisesTheConfigurationWithItsModel) {
  ASSERT_EQ(Run("  Startup  YMP3  TRUE\n  Startup  JVT23  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n"
                "  @  File  \"Quit\"\n",
                kSetDefaults, "--emulate-hardware"),
            0)
      << Read("out.txt");
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("table NOT loaded: \"IGainTable_YMP3\"."), std::string::npos) << notebook;
  const std::string settings = Read("Quillbrooke.set");
  EXPECT_NE(settings.find("\nActiveAmpl \"YMP3\""), std::string::npos);
  EXPECT_NE(settings.find("\nOldAmpl \"YMP3\""), std::string::npos);
  EXPECT_NE(settings.find("\nCurrentIn 6"), std::string::npos);
  EXPECT_NE(settings.find("\nIGain \"IGainTable_YMP3\""), std::string::npos);
}

// With emulated hardware the first start's KYV44 (the interface of the
// default YMP16_USB) is opened on a pair of emulated units: the interface's
// counter test runs an acquisition, the units' older firmware is updated after
// unit 0's calibration was kept as a text file (its checksum read back by an
// independent reader), and the interface is opened again.
TEST_F(EndToEnd, EmulatedKyv44UnitsAreOpenedAndUpdated) {
  ASSERT_EQ(Run("  Startup  Activate  TRUE\n  Startup  Continue\n  @  File  \"Quit\"\n", kSetDefaults,
                "--emulate-hardware"),
            0)
      << Read("out.txt");
  EXPECT_NE(Read("Quillbrooke.set").find("\nADBoard \"KYV 4+4\""), std::string::npos) << Read("Quillbrooke.set");
  const std::string notebook = Notebook();
  EXPECT_EQ(notebook.find("KYV 4+4 error"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("KYV4+4 Firmware has been updated."), std::string::npos) << notebook;
  const fs::path calib = dir / "KYV44Calib_000001.txt";
  ASSERT_TRUE(fs::exists(calib)) << notebook;
  const std::string check = "python3 " + std::string(QB_SOURCE_DIR) + "/interface/tests/kyv44_calib_check.py " +
                            calib.string() + " 'unit_count=2' 'unit_index=0' 'firmware=0' > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// A macro that answers the start window with "Continue" leaves the program
// in the windows of its start, the start window gone: "Get File" in front
// with its striped title bar where the start window stood.
TEST_F(EndToEnd, AMacroPastTheStartWindowLeavesItBehind) {
  const fs::path shot = dir / "continued.png";
  ASSERT_EQ(Run("  Startup  Activate  FALSE\n  Startup  Continue\n", std::string(kSetDefaults) + "wait 500\n",
                "--screenshot " + shot.string()),
            0)
      << Read("out.txt");
  std::string command =
      "python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot.string();
  for (int y = 80; y <= 98; ++y) command += " 160," + std::to_string(y);
  command += " > " + (dir / "probe.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream in(Read("probe.txt"));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  ASSERT_EQ(words.size(), 20u) << Read("probe.txt");
  int stripes = 0;
  for (std::size_t i = 1; i < words.size(); ++i) stripes += words[i] == "999999";
  EXPECT_GE(stripes, 4) << "the title bar of \"Get File\": " << Read("probe.txt");
}

TEST_F(EndToEnd, AMacroMakesADataFileMarksItClosesItAndOpensItAgain) {
  // "New..." names the file itself (automatic names are on by default);
  // "Open Modify..." proposes the data file last used, and is confirmed.
  const std::string macro =
      "  Startup  Activate  FALSE\n"
      "  Startup  Continue\n"
      "  @  File  \"New...\"\n"
      "  Markers  NewText  \"first marker\"\n"
      "  Markers  NewMarker\n"
      "  @  File  \"Close\"\n"
      "  @  File  \"Open Modify...\"\n"
      "  Markers  ListMarkers\n"
      "  @  File  \"Quit\"\n";
  ASSERT_EQ(Run(macro, std::string(kSetDefaults) + kNoSolutionBase + "answer 1\n"), 0) << Read("out.txt");
  fs::path data;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".dat") data = e.path();
  ASSERT_FALSE(data.empty()) << "the closed data file is kept with its marker: " << Notebook();
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("New file opened read-write"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Existing file opened read-write:   \"" + data.string() + "\""), std::string::npos)
      << notebook;
  EXPECT_NE(notebook.find("marker[0] first marker"), std::string::npos) << "the marker came back: " << notebook;
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  // An independent reader of the bundle's item table: the marker tree is in it.
  const std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/data_file.py " +
                              data.string() + " > " + (dir / "items.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string items = Read("items.txt");
  const std::size_t mrk = items.find(",.mrk");
  ASSERT_NE(mrk, std::string::npos) << items;
  const std::size_t comma = items.rfind(',', mrk - 1);
  EXPECT_GT(std::stoi(items.substr(comma + 1, mrk - comma - 1)), 0) << items;
}

// What a first user does: "Continue" in the start window without hardware,
// then the first sequence of the default pool from the Control window. The
// series gets a data file under the automatic name without a question.
TEST_F(EndToEnd, AFreshStartRunsTheDefaultPoolsSequenceFromTheControlWindow) {
  ASSERT_EQ(Run("  Startup  Activate  FALSE\n  Startup  Continue\n  N  PG1  TRUE\n  @  File  \"Quit\"\n", kSetDefaults),
            0)
      << Read("out.txt");
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << "the Control window took the line: " << notebook;
  fs::path data;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".dat") data = e.path();
  ASSERT_FALSE(data.empty()) << notebook;
  EXPECT_NE(notebook.find("New file opened read-write:   \"" + data.string() + "\""), std::string::npos) << notebook;
  EXPECT_EQ(data.filename().string().rfind("NoName", 0), std::string::npos) << "the automatic name";
  // The independent reader of the bundle's item table finds the stored
  // pulsed tree and its samples.
  const std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/data_file.py " +
                              data.string() + " > " + (dir / "items.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string items = Read("items.txt");
  const std::size_t pul = items.find(",.pul");
  ASSERT_NE(pul, std::string::npos) << items;
  const std::size_t comma = items.rfind(',', pul - 1);
  EXPECT_GT(std::stoi(items.substr(comma + 1, pul - comma - 1)), 0) << items;
  EXPECT_GT(fs::file_size(data), 600u * 2u) << "the sweep's samples are in the file";
}

TEST_F(EndToEnd, TheConfigurationStoredAtQuitIsReadByTheNextStart) {
  // "After Series" differs from the default "After Sweeps".
  ASSERT_EQ(Run("  Startup  Continue\n  @  WriteTrees  \"After Series\"\n  @  File  \"Quit\"\n", kSetDefaults), 0)
      << Read("out.txt");
  ASSERT_NE(Read("Quillbrooke.set").find("\nFileFlush 1"), std::string::npos);
  // The second start finds the file: no question, no start window; its own
  // store at quit keeps what it read.
  ASSERT_EQ(Run("  @  File  \"Quit\"\n", ""), 0) << Read("out.txt");
  EXPECT_NE(Notebook().find("Configuration file: \"" + (dir / "Quillbrooke.set").string() + "\""), std::string::npos)
      << Notebook();
  EXPECT_NE(Notebook().find("Macro file played"), std::string::npos) << "the menus were there at once";
  EXPECT_NE(Read("Quillbrooke.set").find("\nFileFlush 1"), std::string::npos) << "the changed setting survived";
}

// The analysis pool is loaded during the start. A fresh configuration
// starts from the default analysis file of the common folder, here one
// written in the other byte order, and keeps it as its own "DefAnal.onl",
// which the next start loads; the pool is released at the end.
TEST_F(EndToEnd, TheStartLoadsTheAnalysisPool) {
  fs::create_directories(dir / "Setup_Protocols");
  const std::string onl = "python3 " + std::string(QB_SOURCE_DIR) + "/analysis/tests/onl_file.py ";
  const fs::path defaultFile = dir / "Setup_Protocols" / "DefAnal_Single.onl";
  ASSERT_EQ(std::system((onl + "make be 11 32 " + defaultFile.string()).c_str()), 0);
  ASSERT_EQ(Run("  Startup  Continue\n  @  File  \"Quit\"\n", kSetDefaults), 0) << Read("out.txt");
  const std::vector<std::string> start = Steps("Initialize");
  EXPECT_NE(std::find(start.begin(), start.end(), "Load_OnlineProcs"), start.end());
  const std::vector<std::string> shutdown = Steps("Shutdown");
  EXPECT_NE(std::find(shutdown.begin(), shutdown.end(), "Shutdown_OnlineProcs"), shutdown.end());
  EXPECT_NE(Notebook().find(" \".onl\"-file swapped. "), std::string::npos) << Notebook();
  const fs::path own = dir / "DefAnal.onl";
  ASSERT_TRUE(fs::exists(own));
  ASSERT_EQ(std::system((onl + "dump " + own.string() + " > " + (dir / "dump.txt").string()).c_str()), 0);
  const std::string dump = Read("dump.txt");
  EXPECT_EQ(dump.rfind("order=le", 0), 0u) << dump;
  EXPECT_NE(dump.find("method 1 Name Script"), std::string::npos) << dump;
  EXPECT_NE(dump.find("method 1 Children 8"), std::string::npos) << dump;
  // The next start reads the configuration, which names the stored file.
  ASSERT_EQ(Run("  @  File  \"Quit\"\n", ""), 0) << Read("out.txt");
  EXPECT_NE(Read("QB_Log.txt").find("  File to load " + own.string()), std::string::npos) << Read("QB_Log.txt");
  EXPECT_EQ(Notebook().find(".onl"), std::string::npos) << "read in its own byte order, without a word";
}

// The program runs without the solution base, but the configuration it
// stores keeps the user's choice for it.
TEST_F(EndToEnd, TheStoredConfigurationKeepsTheUsersSolutionBaseChoice) {
  ASSERT_EQ(Run("  Startup  Continue\n  @  File  \"Quit\"\n", kSetDefaults), 0) << Read("out.txt");
  ASSERT_NE(Read("Quillbrooke.set").find("\nSolBaseOn  TRUE"), std::string::npos) << "the default choice";
  ASSERT_EQ(Run("  @  File  \"Quit\"\n", ""), 0) << Read("out.txt");
  EXPECT_NE(Read("Quillbrooke.set").find("\nSolBaseOn  TRUE"), std::string::npos) << "the second start kept it";
}

// The "Buffer" menu is in the program: its "Use Full Trace" switches the
// setting the configuration file keeps.
TEST_F(EndToEnd, TheBufferMenuSwitchesTheFullTraceSetting) {
  ASSERT_EQ(Run("  Startup  Continue\n  @  Buffer  \"Buffer 2\"\n  @  Buffer  \"Use Full Trace\"\n  @  File  \"Quit\"\n",
                kSetDefaults),
            0)
      << Read("out.txt");
  EXPECT_NE(Notebook().find("Macro file played"), std::string::npos) << Notebook();
  EXPECT_NE(Read("Quillbrooke.set").find("\nTBufFullTrace  TRUE"), std::string::npos) << Read("Quillbrooke.set");
}

// Remote control closes first; then the run status becomes quit, the data
// file closes, and the windows, trees and modules go in their order, the
// configuration, the temporary buffers, the sound devices and the dialog
// toolkit last. The program's own steps stand between them: a series still
// running stops before its data file closes, the interface, the YMP400's
// link and the amplifier window go in the amplifier's place, the analysis
// is its window, graphs, results and pool, the serial ports close in the
// serial terminal's place, the colour dialogs go with the Trace Properties
// dialog, the solution base goes after the Parameters window that shows its
// solutions, and the notebook is stored while the log is still open. Modules
// not built here (the methods, photometry, the configuration window, lock-in
// and spectroscopy, the protocol editor) have no step.
TEST_F(EndToEnd, QuitRunsTheShutdownStepsInTheirOrder) {
  ASSERT_EQ(Run("  Startup  Continue\n  @  File  \"Quit\"\n", kSetDefaults), 0) << Read("out.txt");
  const std::vector<std::string> expected = {
      "Close_QBComm",
      "SetStatus_ControlDialog",
      "StopSeq_ProtRun",
      "Shutdown_FileIO",
      "Shutdown_GapFree",
      "Shutdown_Calculator",
      "Shutdown_ParserDialog",
      "Shutdown_Parser",
      "Shutdown_MarkerDialog",
      "Shutdown_ProbeSelector",
      "Shutdown_SECMProcs",
      "Shutdown_Photometry",
      "ShutdownTesterModules_Y5CalibMenu",
      "Shutdown_Amplifier",
      "Shutdown_JVT",
      "SaveEmulatedBoards_Y5Hooks",
      "Shutdown_Ymp400_USB",
      "Shutdown_RozudO5Zida",
      "Shutdown_KeloAlert",
      "Shutdown_OnlineGraphs",
      "Shutdown_ParametricPlot",
      "Shutdown_OnlineRun",
      "Shutdown_OnlineWindow",
      "Shutdown_OnlineProcs",
      "Shutdown_ShowPulsed",
      "Shutdown_MethodDialog",
      "Shutdown_SolFile",
      "Shutdown_SolChanger",
      "Shutdown_SetupDialog",
      "Shutdown_Chirp",
      "Shutdown_LockIn",
      "Shutdown_LockInPgf",
      "Shutdown_ChirpPgf",
      "Shutdown_PgfDialog",
      "Shutdown_ProtDialog",
      "Shutdown_ProtProcs",
      "Shutdown_ControlDialog",
      "Shutdown_IOControls",
      "Shutdown_TreeProcs",
      "Shutdown_OsciDialog",
      "Shutdown_IconWindow",
      "Shutdown_Export",
      "Shutdown_FileDialog",
      "Shutdown_Loomcrest",
      "CloseAllPorts_SerialPort",
      "Shutdown_StimRun",
      "Shutdown_TraceProperty",
      "Shutdown_LineColors",
      "Shutdown_ButtonColors",
      "Shutdown_Login",
      "Shutdown_PgfPool",
      "StoreNotebook",
      "Shutdown_LogUtil",
      "Shutdown_SetupProcs",
      "Shutdown_TempBuffer",
      "Shutdown_SoundDevices",
      "ShutAllModules_ModDialogLoop"};
  EXPECT_EQ(Steps("Shutdown"), expected);
  const std::vector<std::string> first = Steps("InitFirst");
  EXPECT_EQ(first, (std::vector<std::string>{"InitModule_JVTBase", "InitModule_Random", "InitAllModules_ModDialogLoop",
                                               "InitModule_StimBase"}));
  EXPECT_TRUE(fs::exists(dir / "notebook.txt")) << "the notebook was stored before the windows went";
}

}  // namespace
