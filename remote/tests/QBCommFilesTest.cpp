// The partner's pool loads by name, exports, solution markers and target
// replays on a small data set, and the messages this program sends about its
// own files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "amplifier/ProbeSelector.h"
#include "datafile/ExpTarvoV8.h"
#include "datafile/FileIOHooks.h"
#include "export/ExpBase.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommIO.h"
#include "remote/QBCommProcs.h"
#include "remote/tests/RemoteTestSupport.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "tree/tests/DataFileTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Opens a pipe's writing end whenever a reader waits at its other end, so
// that an open that blocks fails the test instead of hanging it.
class PipeReleaser {
 public:
  explicit PipeReleaser(std::string path)
      : thread([this, path = std::move(path)] {
          while (!done) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~PipeReleaser() {
    done = true;
    thread.join();
  }

 private:
  std::atomic<bool> done{false};
  std::thread thread;
};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int loads = 0;
bool loadSucceeds = true;
bool pgfWindowOpen = false;
int shown = 0;

class QBCommPartnerFiles : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    TreeNode series = NewSeries();
    for (int i = 0; i < 2; ++i) NewTrace(NewSweep(series), {1.0f, 2.0f, 3.0f, 4.0f}, 0, 1.0);
    InitModule_QBCommIO();
    loads = shown = 0;
    loadSucceeds = true;
    pgfWindowOpen = false;
    LoadHooks_QBCommIO hooks{};
    hooks.pgfWindowOpen = [] { return pgfWindowOpen; };
    hooks.loadPgf = hooks.loadOnline = hooks.loadProtocols = [] {
      // What a partner asked for is not told back to it.
      EXPECT_TRUE(SuppressWrite_QBCommIO());
      ++loads;
      return loadSucceeds;
    };
    InstallLoadHooks_QBCommIO(hooks);
    MarkerHooks_QBCommProcs markers{};
    markers.solutionsShown = [] { ++shown; };
    InstallMarkerHooks_QBCommProcs(markers);
    saved = Settings_Setup;
    probes = State_ProbeSelector;
    Put(Settings_Setup.DataFile, datPath);
    Put(Settings_Setup.PgfFile, dir + "pools/Pool.pgf");
    Put(Settings_Setup.OnlineFile, dir + "pools/Analysis.onl");
    Put(Settings_Setup.ProtocolFile, dir + "pools/Protocols.pro");
    Settings_Setup.CommonPath[0] = '\0';
    fs::create_directories(dir + "pools");
    RememberFolders_QBCommProcs();
  }
  void TearDown() override {
    InstallLoadHooks_QBCommIO(LoadHooks_QBCommIO{});
    InstallMarkerHooks_QBCommProcs(MarkerHooks_QBCommProcs{});
    Settings_Setup = saved;
    State_ProbeSelector = probes;
    State_StimBase.acquiring = false;
    State_ExpBase.FileName[0] = '\0';
    Replaying_TreeProcs = false;
    DataSetTest::TearDown();
  }
  template <size_t N>
  static void Put(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
  }
  static std::string Ask(const std::string& line) {
    EXPECT_TRUE(StartLine_BatchComm(line)) << line;
    EXPECT_TRUE(Process_QBCommands()) << line;
    FinishLine_BatchComm();
    std::string reply = OutputString_BatchComm;
    for (size_t at = reply.find("Reply_"); at != std::string::npos; at = reply.find("Reply_")) reply.erase(at, 6);
    return reply;
  }
  void Touch(const std::string& path) const { std::ofstream(path) << "pool"; }
  // A name beside the test's folder, outside every configured folder.
  fs::path Outside(const std::string& extension) const {
    const fs::path folder = fs::path(dir).parent_path();
    return folder.parent_path() / (folder.filename().string() + "-outside." + extension);
  }

  SettingsRecord saved;
  ProbeSelectorState probes;
};

// Each pool's file is named inside the configured folders and must be
// there; a refused or failed load leaves the configured path as it was.
TEST_F(QBCommPartnerFiles, PoolFilesLoadOnlyFromTheConfiguredFolders) {
  Touch(dir + "pools/Other.pgf");
  Touch(dir + "pools/Other.onl");
  Touch(dir + "pools/Other.pro");
  Touch(dir + "Beside.pro");
  const fs::path outside = Outside("pro");
  struct Case {
    std::string line;
    bool succeeds;            // the hook answers
    const char* reply;
    const char* configured;   // the path afterwards, relative to the test folder; nullptr: unchanged
    int loads;
  } const cases[] = {
      {"OpenPgfFile Other.pgf", true, "", "pools/Other.pgf", 1},
      {"OpenOnlineFile Other.onl", true, "", "pools/Other.onl", 1},
      {"OpenProtFile Other.pro", true, "", "pools/Other.pro", 1},
      {"OpenProtFile " + dir + "Beside.pro", true, "", "Beside.pro", 1},
      {"OpenProtFile Other.pro", false, "error_open_failed", nullptr, 1},
      {"OpenPgfFile Missing.pgf", true, "error_open_failed", nullptr, 0},
      {"OpenProtFile " + outside.string(), true, "error_open_denied", nullptr, 0},
      {"OpenOnlineFile ../Other.onl", true, "error_open_denied", nullptr, 0},
      {"OpenOnlineFile " + dir + "pools/../pools/Other.onl", true, "error_open_denied", nullptr, 0},
      {"OpenPgfFile \"\"", true, "error_syntax: \"OpenPgfFile \"", nullptr, 0},
  };
  for (const Case& c : cases) {
    Settings_Setup = saved;
    Put(Settings_Setup.PgfFile, dir + "pools/Pool.pgf");
    Put(Settings_Setup.OnlineFile, dir + "pools/Analysis.onl");
    Put(Settings_Setup.ProtocolFile, dir + "pools/Protocols.pro");
    const SettingsRecord before = Settings_Setup;
    loads = 0;
    loadSucceeds = c.succeeds;
    EXPECT_EQ(Ask(c.line), c.reply) << c.line;
    EXPECT_EQ(loads, c.loads) << c.line;
    const bool pgf = c.line.find("Pgf") != std::string::npos, online = c.line.find("Online") != std::string::npos;
    const char* field = pgf ? Settings_Setup.PgfFile : online ? Settings_Setup.OnlineFile : Settings_Setup.ProtocolFile;
    const char* old = pgf ? before.PgfFile : online ? before.OnlineFile : before.ProtocolFile;
    EXPECT_EQ(std::string(field), c.configured != nullptr ? dir + c.configured : std::string(old)) << c.line;
  }
  EXPECT_FALSE(fs::exists(outside));
  Settings_Setup = saved;
  pgfWindowOpen = true;
  loads = 0;
  EXPECT_EQ(Ask("OpenPgfFile Other.pgf"), "OpenPgfFile  PgfWindow is open");
  pgfWindowOpen = false;
  State_StimBase.acquiring = true;
  EXPECT_EQ(Ask("OpenOnlineFile Other.onl"), "error_open_denied");
  EXPECT_EQ(loads, 0);
}

// The export lands in the named folder, the previous export's folder or the
// data file's, but never outside the configured folders.
TEST_F(QBCommPartnerFiles, ExportWritesOnlyIntoTheConfiguredFolders) {
  Settings_Setup.ExportTarget = static_cast<int8_t>(ExportFormat::MatLab);
  Settings_Setup.ExportSweep = true;
  Settings_Setup.ExportOnline = 0;
  State_StimBase.handle.selectedTarget = Get_Tree(Get_Tree(State_StimBase.handle.pulsedRoot, 1), 1);
  fs::create_directories(dir + "out");
  EXPECT_EQ(Ask("Export OVERWRITE " + dir + "out/First.mat"), "Export  Done");
  EXPECT_TRUE(fs::exists(dir + "out/First.mat"));
  // A bare name follows the previous export.
  EXPECT_EQ(Ask("Export NOOVERWRITE Second.mat"), "Export  Done");
  EXPECT_TRUE(fs::exists(dir + "out/Second.mat"));
  const auto size = fs::file_size(dir + "out/Second.mat");
  const std::string exists = Ask("Export NOOVERWRITE Second.mat");
  EXPECT_EQ(exists.rfind("Export  error: Output file exists: ", 0), 0u) << exists;
  EXPECT_EQ(fs::file_size(dir + "out/Second.mat"), size);
  // Without a previous export, the data file's folder.
  State_ExpBase.FileName[0] = '\0';
  EXPECT_EQ(Ask("Export OVERWRITE Third.mat"), "Export  Done");
  EXPECT_TRUE(fs::exists(dir + "Third.mat"));
  const fs::path outside = Outside("mat");
  for (const std::string& name : {outside.string(), std::string("../partner.mat"), dir + "out/../Fourth.mat"}) {
    const std::string reply = Ask("Export OVERWRITE " + name);
    EXPECT_EQ(reply.rfind("Export  error: Export file outside the permitted folders", 0), 0u) << reply;
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(dir + "Fourth.mat"));
  EXPECT_EQ(Ask("Export REPLACE x.mat"), "error_syntax: \"Export \"");
  EXPECT_EQ(Ask("Export OVERWRITE"), "error_syntax: \"Export \"");
}

// Pipes and links a partner planted in its own folders: no pipe is opened
// (the main thread would wait in it), no link leads a new file outside, and
// a new data file named without its ending replaces no existing one.
TEST_F(QBCommPartnerFiles, PlantedPipesAndLinksAreRefused) {
  ASSERT_EQ(::mkfifo((dir + "pools/Pipe.pro").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir + "Pipe.dat").c_str(), 0600), 0);
  const fs::path outside = Outside("dat");
  fs::create_symlink(outside, dir + "Planted.dat");
  std::ofstream(dir + "Kept.dat") << "kept";
  PipeReleaser protocols(dir + "pools/Pipe.pro"), data(dir + "Pipe.dat");
  const struct {
    std::string line;
    const char* reply;
  } cases[] = {
      {"OpenFile NEW Planted.dat", "error_open_denied"},
      {"OpenFile NEW Planted", "error_open_denied"},
      {"OpenFile NEW Kept", "error_open_denied"},
      {"OpenFile READ Pipe", "error_open_denied"},
      {"OpenFile NEW " + dir + "Planted.dat", "error_open_denied"},
      {"OpenProtFile Pipe.pro", "error_open_denied"},
      {"OpenPgfFile " + dir + "pools/Pipe.pro", "error_open_denied"},
      {"OpenFile READ Pipe.dat", "error_open_denied"},
      {"OpenFile MODIFY Pipe.dat", "error_open_denied"},
  };
  for (const auto& c : cases) {
    loads = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(c.line), c.reply) << c.line;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << c.line;
    EXPECT_EQ(loads, 0) << c.line;
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(Contents(dir + "Kept.dat"), "kept");
  EXPECT_EQ(std::string(Settings_Setup.DataFile), datPath);
}

// The temporary file an export writes first never leads outside through a
// link planted in its place.
TEST_F(QBCommPartnerFiles, ExportsNeverFollowAPlantedLink) {
  Settings_Setup.ExportTarget = static_cast<int8_t>(ExportFormat::MatLab);
  Settings_Setup.ExportSweep = true;
  Settings_Setup.ExportOnline = 0;
  State_StimBase.handle.selectedTarget = Get_Tree(Get_Tree(State_StimBase.handle.pulsedRoot, 1), 1);
  fs::create_directories(dir + "out");
  const fs::path victim = Outside("mat");
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, dir + "out/Planted.mat.part");
  const std::string reply = Ask("Export OVERWRITE " + dir + "out/Planted.mat");
  EXPECT_EQ(reply.rfind("Export  error: ", 0), 0u) << reply;
  EXPECT_EQ(Contents(victim), "precious");
  EXPECT_FALSE(fs::exists(dir + "out/Planted.mat"));
  EXPECT_TRUE(fs::is_symlink(dir + "out/Planted.mat.part"));
  fs::remove(victim);
}

// A version-8 export of a partner goes to the partner's name without a
// dialog, NOOVERWRITE keeps an existing set, and a failure is the reply. (The
// data set here has no stimulus to convert; the written set is checked
// where the export is.)
int dialogs = 0;

TEST_F(QBCommPartnerFiles, VersionEightExportsTakeThePartnersName) {
  Hooks_ExpTarvoV8 v8{};
  v8.selectFile = [](StrVar, StrRef, StrRef) {
    ++dialogs;
    return true;
  };
  InstallHooks_ExpTarvoV8(v8);
  dialogs = 0;
  Settings_Setup.ExportTarget = static_cast<int8_t>(ExportFormat::TarvoV8);
  Settings_Setup.ExportSweep = true;
  Settings_Setup.ExportOnline = 0;
  State_StimBase.handle.selectedTarget = Get_Tree(Get_Tree(State_StimBase.handle.pulsedRoot, 1), 1);
  fs::create_directories(dir + "out");
  std::ofstream(dir + "out/Set.pgf") << "earlier set";
  EXPECT_EQ(Ask("Export NOOVERWRITE " + dir + "out/Set.dat"), "Export  error: TARVO v8.6 Export: file exists: Set.pgf");
  EXPECT_EQ(Contents(dir + "out/Set.pgf"), "earlier set");
  EXPECT_FALSE(fs::exists(dir + "out/Set.dat"));
  EXPECT_EQ(Ask("Export OVERWRITE " + dir + "out/Set.dat"),
            "Export  error: TARVO v8.6 Export: problems generating dat-file.");
  EXPECT_TRUE(fs::exists(dir + "out/Set.dat")) << "the partner's name was used";
  EXPECT_EQ(dialogs, 0);
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().string().find("V8."), std::string::npos) << "a name made from the data file: " << e.path();
  }
  InstallHooks_ExpTarvoV8(Hooks_ExpTarvoV8{});
  FileName_ExpTarvoV8[0] = '\0';
}

// What the file layer would have shown in an alert is in the reply; nobody
// is asked to click. A file with a second name (which could lie outside) is
// not written.
int fileAlerts = 0;

TEST_F(QBCommPartnerFiles, FileAlertsGoIntoTheReply) {
  UiHooks_FileIO ui{};
  ui.okAlert = [](StrRef) { ++fileAlerts; };
  ui.ioErrorAlert = [](StrRef) { ++fileAlerts; };
  InstallUiHooks_FileIO(ui);
  fileAlerts = 0;
  std::ofstream(dir + "Twice.dat", std::ios::binary) << std::string(600, 'x');
  ASSERT_EQ(::link((dir + "Twice.dat").c_str(), (dir + "Second.dat").c_str()), 0);
  const std::string reply = Ask("OpenFile MODIFY Twice.dat");
  EXPECT_EQ(reply.rfind("error_open_failed: Error opening file (read-write): ", 0), 0u) << reply;
  EXPECT_EQ(fileAlerts, 0);
  EXPECT_EQ(Contents(dir + "Second.dat"), std::string(600, 'x'));
  EXPECT_TRUE(State_StimBase.alertsAllowed);
  InstallUiHooks_FileIO(UiHooks_FileIO{});
}

// A solution marker changes the solutions and adds its marker together: a
// marker the file refuses leaves every solution as it was.
TEST_F(QBCommPartnerFiles, SolutionMarkersChangeSolutionsOnlyWithTheirMarker) {
  State_ProbeSelector = ProbeSelectorState{};
  for (int32_t& n : Settings_Setup.IntSols) n = 1;
  for (int32_t& n : Settings_Setup.ExtSols) n = 2;
  EXPECT_EQ(Ask("SetMarkerSolutionIndex 0 3 7 INTERNAL \"drug A\""), "SetMarkerSolutionIndex  Done");
  EXPECT_EQ(Settings_Setup.IntSols[2], 7);
  EXPECT_EQ(Settings_Setup.IntSols[1], 1);
  EXPECT_EQ(Ask("SetMarkerSolutionIndex 0 0 9 external wash"), "SetMarkerSolutionIndex  Done");
  for (int32_t n : Settings_Setup.ExtSols) EXPECT_EQ(n, 9);
  EXPECT_EQ(Ask("GetMarker 0"), "GetMarker  2");
  const SettingsRecord changed = Settings_Setup;
  struct Case {
    const char* line;
    const char* reply;
  } const errors[] = {
      {"SetMarkerSolutionIndex 0 9 5 INTERNAL x", "error_range: SetMarkerSolutionIndex  : \"SetMarkerSolutionIndex \""},
      {"SetMarkerSolutionIndex 0 1 5 INSIDE x", "error_syntax: SetMarkerSolutionIndex  : \"SetMarkerSolutionIndex \""},
      {"SetMarkerSolutionIndex 0 1 5 INTERNAL", "error_syntax: SetMarkerSolutionIndex  : \"SetMarkerSolutionIndex \""},
      {"SetMarkerSolutionIndex 12:30:0 1 5 INTERNAL x",
       "error_syntax: SetMarkerSolutionIndex  : \"SetMarkerSolutionIndex \""},
  };
  for (const Case& c : errors) EXPECT_EQ(Ask(c.line), c.reply) << c.line;
  State_StimBase.handle.writable = false;
  shown = 0;
  EXPECT_EQ(Ask("SetMarkerSolutionIndex 0 0 5 INTERNAL x"),
            "SetMarkerSolutionIndex  failed: Markers: adding failed, file is read-only");
  EXPECT_EQ(std::memcmp(Settings_Setup.IntSols, changed.IntSols, sizeof changed.IntSols), 0);
  EXPECT_EQ(shown, 2) << "the window shows the change and then the solutions put back";
  // With a probe selector the probes take the values.
  State_StimBase.handle.writable = true;
  State_ProbeSelector.activeSelectors = 4;
  EXPECT_EQ(Ask("SetMarkerSolutionValue 0 0 \"KCl\" 1.5m INTERNAL high"), "SetMarkerSolutionValue  Done");
  for (int p = 0; p < 4; ++p) EXPECT_DOUBLE_EQ(State_ProbeSelector.intSolValue[p], 0.0015) << p;
  EXPECT_STREQ(State_ProbeSelector.intSolName[3], "KCl");
  EXPECT_EQ(Ask("SetMarkerSolutionIndex 0 2 11 EXTERNAL y"), "SetMarkerSolutionIndex  Done");
  EXPECT_EQ(State_ProbeSelector.extSolIndex[1], 11);
  State_StimBase.handle.writable = false;
  EXPECT_EQ(Ask("SetMarkerSolutionValue 0 2 \"NaCl\" 2 INTERNAL low"),
            "SetMarkerSolutionValue  failed: Markers: adding failed, file is read-only");
  EXPECT_DOUBLE_EQ(State_ProbeSelector.intSolValue[1], 0.0015);
  EXPECT_STREQ(State_ProbeSelector.intSolName[1], "KCl");
  State_StimBase.handle.writable = true;
  EXPECT_EQ(Ask("GetMarker 0"), "GetMarker  4");
}

// "SetTarget " makes the node the selection; with the show word it is
// replayed, and a replay that is refused answers "failed".
TEST_F(QBCommPartnerFiles, SetTargetSelectsAndReplaysTheTarget) {
  TreeNode series = Get_Tree(Get_Tree(State_StimBase.handle.pulsedRoot, 1), 1);
  TreeNode second = Get_Tree(series, 2);
  EXPECT_EQ(Ask("SetTarget 1,1,2,1,3 FALSE FALSE"), "SetTarget  Done");
  EXPECT_EQ(State_StimBase.handle.selectedTarget, second);
  EXPECT_EQ(Ask("GetTarget"), "GetTarget  1,1,2,1,3");
  EXPECT_EQ(Ask("SetTarget 1,1,1,1,2 true FALSE"), "SetTarget  Done");
  EXPECT_EQ(State_StimBase.handle.selectedTarget, series);
  Replaying_TreeProcs = true;
  EXPECT_EQ(Ask("SetTarget 1,1,1,1,4 TRUE FALSE"), "SetTarget  failed");
  Replaying_TreeProcs = false;
  EXPECT_EQ(Ask("SetTarget 1,1,1,1,4 TRUE"), "error_syntax: SetTarget  : \"SetTarget \"");
  EXPECT_EQ(Ask("SetTarget 1,1,3,1,3 TRUE TRUE"), "error_range: SetTarget  : \"SetTarget \"");
  EXPECT_EQ(State_StimBase.handle.selectedTarget, Get_Tree(Get_Tree(series, 1), 1))
      << "the refused replay's trace stays the target: no command after it changed it";
}

// What this program tells a partner about its own files leaves with the next
// reply block, and only when file messages are exchanged.
class QBCommMessages : public RemoteTest {
 protected:
  void TearDown() override {
    State_StimBase.handle.dataFile.open = false;
    State_StimBase.handle.dataFileName[0] = '\0';
    RemoteTest::TearDown();
  }
};

TEST_F(QBCommMessages, OwnFileMessagesGoToThePartnerWhenExchanged) {
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommAddresses = 0;
  Settings_Setup.BatchCommSync = false;
  ASSERT_TRUE(StartReceiver());
  FileOpened_QBCommIO(folder + "/Pool.pgf", true);
  DataFileClosed_QBCommIO();
  ASSERT_TRUE(Send(2, {"Query"}));
  EXPECT_EQ(Replies(), (std::vector<std::string>{"Query_Idle"})) << "not exchanged: nothing sent";
  Settings_Setup.BatchCommSync = true;
  using Lines = std::vector<std::string>;
  FileOpened_QBCommIO(folder + "/Pool.pgf", true);
  ASSERT_TRUE(Send(4, {"Query"}));
  EXPECT_EQ(Replies(), (Lines{"Query_Idle", "FileOpened modify, \"" + folder + "/Pool.pgf\""}));
  // A file in a hidden folder by its bare name.
  FileOpened_QBCommIO(folder + "/lab$/Secret.onl", false);
  DataFileOpened_QBCommIO(true, true);  // no data file open: nothing
  ASSERT_TRUE(Send(6, {"Query"}));
  EXPECT_EQ(Replies(), (Lines{"Query_Idle", "FileOpened read, \"Secret.onl\""}));
  std::snprintf(State_StimBase.handle.dataFileName, 256, "%s/Exp2.dat", folder.c_str());
  State_StimBase.handle.dataFile.open = true;
  DataFileOpened_QBCommIO(false, false);
  DataFileUpdated_QBCommIO();
  DataFileClosed_QBCommIO();
  NotifyExternal_QBCommProcs();
  ASSERT_TRUE(Send(8, {"Query"}));
  EXPECT_EQ(Replies(), (Lines{"Query_Idle", "FileOpened read, \"" + folder + "/Exp2.dat\"", "FileUpdated", "FileClosed",
                              "TargetSelected  0,0,0,0,0"}));
}

}  // namespace
