/*
 * Covers the process environment: searching and building the command line, appending dropped files
 * to it, alerts that end the program, and the whole startup and shutdown run in-process.
 * Command-line tests set CommandLine_MacEnv directly and empty it afterwards. The Startup fixture
 * installs StartProcedure, which snapshots the state at program start and hooks tone stopping and
 * the end-of-program queue. The order vector therefore shows which shutdown steps ran and in what
 * sequence.
 */
#include "shell/MacEnv.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "base/SysCalls.h"
#include "base/UserQueue.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/FileSys.h"
#include "platform/Responder.h"
#include "shell/GraphicsOutput.h"
#include "shell/Logo.h"
#include "shell/ModSound.h"
#include "shell/Program.h"
#include "shell/tests/FullDiskPicture.h"
#include "platform/tests/PictureFolder.h"

namespace {

void SetCommandLine(const char* text) { Assign_Strings(CommandLine_MacEnv, StrRef::FromC(text)); }

struct FindCase {
  const char* line;
  const char* key;
  bool found;
  const char* result;
};

// Each row gives a command line, a key, whether it is found and the token returned. Matching
// ignores case (.SET, -NOLOGO), quoted tokens come back without their quotes, and an empty key or
// the key ',' never matches.
const FindCase kFindCases[] = {
    {"", ".set", false, ""},
    {"\"a.set\", \"b.dat\"", ".set", true, "a.set"},
    {"\"a.set\", \"b.dat\"", ".dat", true, "b.dat"},
    {"\"a.set\", \"b.dat\"", ".pro", false, ""},
    {"\"/home/x/My Setup.SET\"", ".set", true, "/home/x/My Setup.SET"},
    {"open b.dat", ".dat", true, "b.dat"},
    {"open b.dat2", ".dat", false, ""},
    {"open b.dat2 next", ".dat", true, "b.dat2"},
    {"open b.dat2,next", ".dat", true, "b.dat2"},
    {"\"a.set.set\"", ".set", false, ""},
    // The key's first place is inside a quoted path that goes on: no later
    // argument stands in for it, and the result is never empty.
    {"\"/d/x.set.bak\", \"/d/y.set\"", ".set", false, ""},
    {"\"/d/x.set.bak\" \"/d/y.set\"", ".set", false, ""},
    {"\"/d/x.set.bak\",\"/d/y.set\"", ".set", false, ""},
    {"b.dat2\"/d/y\" next", ".dat", false, ""},
    {"a, b", ",", false, ""},
    {"\"x.set\"", "", false, ""},
    {"-NOLOGO", "-nologo", true, "-NOLOGO"},
};

TEST(MacEnvCommandLine, GetFromCommandLineTable) {
  for (const FindCase& c : kFindCases) {
    SetCommandLine(c.line);
    // out is pre-filled so a found result must overwrite it; on a miss it is not checked.
    char out[256] = "untouched";
    EXPECT_EQ(GetFromCommandLine_MacEnv(out, StrRef::FromC(c.key)), c.found) << c.line << " / " << c.key;
    if (c.found) {
      EXPECT_STREQ(out, c.result) << c.line;
    }
  }
  SetCommandLine("");
}

TEST(MacEnvCommandLine, LongTokensAndCutResults) {
  const std::string word(300, 'w');
  SetCommandLine((word + ".dat").c_str());
  char out[256];
  EXPECT_FALSE(GetFromCommandLine_MacEnv(out, ".dat")) << "a token of 255 characters ends the scan";
  SetCommandLine("\"abcdefgh.set\"");
  char small[5];
  // A 5-byte buffer receives four characters and the terminator, and the call still reports a
  // find.
  EXPECT_TRUE(GetFromCommandLine_MacEnv(small, ".set"));
  EXPECT_STREQ(small, "abcd");
  SetCommandLine("");
}

TEST(MacEnvCommandLine, ArgumentsAreQuotedAndJoined) {
  char prog[] = "quillbrooke", a[] = "a.set", b[] = "b.dat";
  char* argv[] = {prog, a, b, nullptr};
  // Arguments after the program name are each quoted and joined by a comma and a space. With only
  // the program name, the line is empty.
  SetProcessArguments_MacEnv(3, argv);
  EXPECT_STREQ(CommandLine_MacEnv, "\"a.set\", \"b.dat\"");
  SetProcessArguments_MacEnv(1, argv);
  EXPECT_STREQ(CommandLine_MacEnv, "");
  std::vector<std::string> many(200, std::string(20, 'p'));
  std::vector<char*> args{prog};
  for (std::string& s : many) args.push_back(s.data());
  SetProcessArguments_MacEnv(int(args.size()), args.data());
  // 200 quoted 20-character arguments need far more room, so the joined line is cut at 1023
  // characters.
  EXPECT_EQ(std::string(CommandLine_MacEnv).size(), 1023u);
}

TEST(MacEnvCommandLine, DroppedFilesAppendUntilOneIsMissing) {
  SetCommandLine("\"a.set\"");
  const std::string here = std::string(QB_SOURCE_DIR) + "/shell/MacEnv.h";
  const char* paths[] = {here.c_str(), "/no/such/file.dat", here.c_str()};
  // Each existing file is appended in quotes after a comma with no space. The missing second path
  // stops the loop with -43, so the third is never added.
  EXPECT_EQ(OpenFiles_MacEnv(paths, 3), -43);
  EXPECT_EQ(std::string(CommandLine_MacEnv), "\"a.set\",\"" + here + "\"");
  SetCommandLine("");
  EXPECT_EQ(OpenFiles_MacEnv(paths, 1), 0);
  // On an empty line, the first path goes in without a leading comma.
  EXPECT_EQ(std::string(CommandLine_MacEnv), "\"" + here + "\"");
  SetCommandLine("");
}

class MacEnvAlerts : public ShellDesktop {};

// An empty message only terminates. Each non-empty one beeps, shows alert 131 with its text, and
// returns instead of exiting.
TEST_F(MacEnvAlerts, AlertAndExitBeepsAlertsTerminatesAndReturns) {
  Reset_Responder();
  Terminated_MacEnv = false;
  const int32_t beeps = BeepCount_SysCalls();
  AlertAndExit_MacEnv("");
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(BeepCount_SysCalls(), beeps);
  AlertAndExit_MacEnv("first");
  AlertAndExit_MacEnv("second");
  ASSERT_EQ(Asked_Responder().size(), 2u);
  EXPECT_TRUE(Asked(131, "first"));
  EXPECT_TRUE(Asked(131, "second"));
  EXPECT_EQ(BeepCount_SysCalls(), beeps + 2);
  Terminated_MacEnv = false;
  Reset_Responder();
}

// The whole start and end of the process in-process: what ran, in order.
std::vector<std::string> order;
// Snapshots taken inside StartProcedure while the program runs.
bool terminatedAtStart = false;
bool logoShownAtStart = false;
int32_t listLinesAtStart = 0;
bool consoleAtStart = false;
int toneStops = 0;

void AfterProc() { order.push_back("end-of-program procedure"); }
void StopTone() {
  ++toneStops;
  order.push_back("tone stopped");
}
// Records the state visible at start and installs StopTone and AfterProc, which log their names
// when shutdown reaches them.
void StartProcedure() {
  order.push_back("start procedure");
  terminatedAtStart = Terminated_MacEnv;
  logoShownAtStart = LogoShown_MacEnv;
  listLinesAtStart = RecordCount_BufferText(List_Shell);
  consoleAtStart = theWindowPtr_MacEnv != 0 && IsVisible_Desktop(theWindowPtr_MacEnv);
  Redirect_ModSound(nullptr, StopTone, nullptr);
  InstallAfterProc_UserQueue(AfterProc);
}

class Startup : public ShellDesktop {
 protected:
  void SetUp() override {
    ShellDesktop::SetUp();
    order.clear();
    terminatedAtStart = false;
    toneStops = 0;
    InitModule_ModSound();
    InstallStartProcedure_Program(StartProcedure);
  }
  void TearDown() override {
    InstallStartProcedure_Program(nullptr);
    SetMenuBarResource_MacEnv(DefaultMenuBar_MacEnv());
    SetCommandLine("");
    ShellDesktop::TearDown();
  }
};

// Run_Startup drives the whole program and returns 0. The order shows the end-of-program procedure
// runs before the tone is stopped.
TEST_F(Startup, NormalStartDefinesTheProgramAndShowsTheLogo) {
  EXPECT_EQ(Run_Startup(), 0);
  EXPECT_STREQ(ShortName_MacEnv, "Quillbrooke");
  FourCharCode qqui;
  MakeFourCharCode_VexaTypes(qqui, 'Q', 'Q', 'u', 'i');
  EXPECT_TRUE(Creator_MacEnv == qqui);
  EXPECT_EQ(Creator_MacEnv.value(), 0x51517569u);
  EXPECT_STREQ(Version_MacEnv, "Quillbrooke v0.1, 12-Dec-2026");
  EXPECT_FALSE(terminatedAtStart);
  EXPECT_TRUE(logoShownAtStart);
  EXPECT_EQ(listLinesAtStart, 1) << "one empty line in List";
  EXPECT_TRUE(consoleAtStart) << "the console window exists while the program runs";
  EXPECT_EQ(theWindowPtr_MacEnv, 0) << "and is forgotten with the buffer heap";
  EXPECT_EQ(order, (std::vector<std::string>{"start procedure", "end-of-program procedure", "tone stopped"}));
  EXPECT_EQ(LogoWindowPtr_MacEnv, 0) << "the logo window is disposed of";
  EXPECT_TRUE(Exists_Menus(1));
  EXPECT_TRUE(InBar_Menus(1));
}

TEST_F(Startup, MissingMenuBarAlertsAndStillShutsDownInOrder) {
  // Without a menu bar the start alerts and sets Terminated_MacEnv before the start procedure
  // runs, yet both shutdown steps still run in order.
  SetMenuBarResource_MacEnv(nullptr);
  EXPECT_EQ(Run_Startup(), 0);
  EXPECT_TRUE(Asked(131, "Menu resource could not be loaded!"));
  EXPECT_TRUE(terminatedAtStart) << "the main loop ends at its first poll";
  EXPECT_EQ(order, (std::vector<std::string>{"start procedure", "end-of-program procedure", "tone stopped"}));
}

TEST_F(Startup, NoLogoOptionInAnyCase) {
  // The option is found in any letter case, even inside a quoted path, and raises no alert.
  SetCommandLine("\"/data/x-NoLoGo/a.dat\"");
  EXPECT_EQ(Run_Startup(), 0);
  EXPECT_FALSE(logoShownAtStart);
  EXPECT_TRUE(LogoSuppressed_MacEnv);
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(Startup, SignalsRunTheQuitProcedure) {
  Terminated_MacEnv = false;
  QuitProc_MacEnv = Terminate_MacEnv;
  Initialize_MacEnv();
  EXPECT_FALSE(Terminated_MacEnv);
  // The handler only counts the signal. PollSignals_MacEnv later calls QuitProc_MacEnv, here
  // Terminate_MacEnv.
  std::raise(SIGTERM);
  EXPECT_FALSE(Terminated_MacEnv) << "the handler only counts";
  PollSignals_MacEnv();
  EXPECT_TRUE(Terminated_MacEnv);
  Shutdown_MacEnv();
  Terminated_MacEnv = false;
}

// The program itself, not only a test, must connect the graphics library's
// pictures to the clipboard and its picture-file errors to an alert.
TEST_F(Startup, PicturesReachTheClipboardAndFileErrorsAnAlert) {
  Initialize_MacEnv();
  ASSERT_NE(RootWindow_Shell, nullptr);
  ClearScrap_Clipboard();
  // After switching back to device 0, the clipboard must hold a picture as large as
  // PictureHandle_Graphics.
  ASSERT_TRUE(SetOutputDevice_Graphics(RootWindow_Shell, 3, {}));
  Line_Graphics(RootWindow_Shell, 0, 0, 1, 1);
  ASSERT_TRUE(SetOutputDevice_Graphics(RootWindow_Shell, 0, {}));
  std::string pict;
  ASSERT_TRUE(OwnFlavor_Clipboard(kPictType_Clipboard, pict)) << "device 3 puts its picture on the clipboard";
  ASSERT_NE(PictureHandle_Graphics, nullptr);
  EXPECT_EQ(pict.size(), PictureHandle_Graphics->bytes.size());

  Reset_Responder();
  PictureFolder_Test folder;
  const std::string path = folder.Path("macenv_fail.pict");
  // A failed picture write must produce alert 131 whose text starts with the fixed prefix. Every
  // recorded question is scanned for it.
  EXPECT_FALSE(WritePictureOntoAFullDisk_GraphicsTest(RootWindow_Shell, path));
  bool alerted = false;
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) {
      if (q.templateId == 131 && t.rfind("The picture file could not be written.: ", 0) == 0) alerted = true;
    }
  }
  EXPECT_TRUE(alerted) << "a failed picture file is reported to the user";
  Shutdown_MacEnv();
  InstallOutputHooks_Graphics({});
  std::remove(path.c_str());
}

// The system gives the buffer heap less than the warning limit, and the
// user answers "Abort": the program ends through its ordered shutdown with
// status 1, not by a signal.
void* SmallBlocksOnly(int64_t size) { return size > 1000000 ? nullptr : std::malloc(static_cast<size_t>(size)); }

// Runs in the death-test child, where buffer allocations over 1,000,000 bytes fail and the queued
// answer 4 is taken as Abort. Returning from Initialize_MacEnv leads to exit status 0, which fails
// the expectation.
void StartWithASmallHeapAndAbort() {
  InstallSystemAllocator_Buffer({SmallBlocksOnly, nullptr});
  PushAnswer_Responder({4, {}});
  Initialize_MacEnv();
  std::fprintf(stderr, "went on after Abort\n");
  std::exit(0);
}

TEST_F(Startup, AbortOnTheSmallHeapWarningEndsThroughTheShutdown) {
  // The threadsafe style re-executes the test binary for the child instead of forking the running
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWithASmallHeapAndAbort(), ::testing::ExitedWithCode(1), "");
}

TEST_F(Startup, ScriptedDesktopRunsOutOfInput) {
  // With nothing queued, the scripted desktop reports its input exhausted; queuing events makes
  // input available again.
  EXPECT_TRUE(InputExhausted_MacEnv());
  Script("wait 100\nkey a\n");
  EXPECT_FALSE(InputExhausted_MacEnv());
}

}  // namespace
