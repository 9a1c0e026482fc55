// The orders in which the program resets, starts and shuts down its modules:
// the registry runs each phase by the places of the lists, a failing start
// step ends the sequence, and the program's own registrations keep the
// lists' order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainInitUt.h"
#include "app/ModuleRegistry.h"
#include "app/QBInitialize.h"
#include "app/StartUp.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/TermWindow.h"
#include "platform/Responder.h"
#include "tree/RunState.h"

namespace {

using P = Phase_ModuleRegistry;

// Names reported through the trace hook, in call order. Cleared in SetUp, between phases and
// before each loop case.
std::vector<std::string> calls;

// Builds and adds one registry entry. By default there is no step, so the entry only traces, and
// ignore is false, so a failing step stops its phase.
void Entry(P phase, int32_t place, const char* name, bool (*step)() = nullptr, bool ignore = false) {
  Entry_ModuleRegistry e;
  e.phase = phase;
  e.place = place;
  e.name = name;
  e.step = step;
  e.ignoreResult = ignore;
  Add_ModuleRegistry(e);
}

// Trace hook: ignores the phase and appends the entry's name.
void Trace(P, const char* name) { calls.emplace_back(name); }

class StartOrder : public testing::Test {
 protected:
  // Each test starts with an empty registry, an empty trace and the hook installed. TearDown
  // removes the hook before clearing, so nothing is traced into the vector after the test.
  void SetUp() override {
    Clear_ModuleRegistry();
    calls.clear();
    InstallTrace_ModuleRegistry(Trace);
  }
  void TearDown() override {
    InstallTrace_ModuleRegistry(nullptr);
    Clear_ModuleRegistry();
  }
};

// Entries are added out of order across two phases. Running one phase reports only its own
// entries, in ascending place: 1, 22, 50 for InitSecond and 10, 400 for Shutdown.
TEST_F(StartOrder, EachPhaseRunsByItsPlacesWhateverTheOrderOfAdding) {
  Entry(P::InitSecond, 50, "fifty");
  Entry(P::InitSecond, 1, "one");
  Entry(P::Shutdown, 400, "last");
  Entry(P::InitSecond, 22, "twentytwo");
  Entry(P::Shutdown, 10, "first");
  Run_ModuleRegistry(P::InitSecond);
  EXPECT_EQ(calls, (std::vector<std::string>{"one", "twentytwo", "fifty"}));
  calls.clear();
  Run_ModuleRegistry(P::Shutdown);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
}

bool Fails() { return false; }
bool Succeeds() { return true; }

// Expected overall result of the start and the names traced, in order.
struct StartCase {
  const char* what;
  bool ignoreFailure;
  bool result;
  std::vector<std::string> ran;
};

// Steps at places 10, 60 and 340, the middle one failing. Without ignore, RunInitialize returns
// false and "menus" never runs, though "window" itself is traced. With ignore, all three run and
// the result is true.
TEST_F(StartOrder, AFailingStartStepEndsTheSequenceUnlessItsResultIsIgnored) {
  const StartCase cases[] = {
      {"a window that cannot be made", false, false, {"configuration", "window"}},
      {"a help file that cannot be read", true, true, {"configuration", "window", "menus"}},
  };
  for (const StartCase& c : cases) {
    // SetUp runs once for the whole loop, so each case clears the registry and the trace itself.
    Clear_ModuleRegistry();
    calls.clear();
    Entry(P::Initialize, 10, "configuration", Succeeds);
    Entry(P::Initialize, 60, "window", Fails, c.ignoreFailure);
    Entry(P::Initialize, 340, "menus", Succeeds);
    EXPECT_EQ(RunInitialize_ModuleRegistry(), c.result) << c.what;
    EXPECT_EQ(calls, c.ran) << c.what;
  }
}

// A start that stops before its windows exist tells the user which step
// failed; a user who chose to quit (the configuration's question) is not
// told again.
TEST_F(StartOrder, AStartThatStopsOnItsWayToTheWindowsSaysSo) {
  struct Case {
    RunStatus status;
    bool told;
  };
  // The same failing step under two run statuses: with Run, an alert naming the step is expected;
  // with Quit, no alert is expected.
  for (const Case c : {Case{RunStatus::Run, true}, Case{RunStatus::Quit, false}}) {
    Clear_ModuleRegistry();
    Reset_Responder();
    // Set before the start, standing for the status the configuration step leaves behind.
    State_StimBase.runStatus = c.status;
    Entry(P::Initialize, 10, "configuration", Succeeds);
    Entry(P::Initialize, 60, "InstallNotebookWindow_MainMenus", Fails);
    EXPECT_FALSE(Initialize_QBInitialize(false));
    bool told = false;
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        told = told || t.find("could not complete its start (step \"InstallNotebookWindow_MainMenus\")") !=
                           std::string::npos;
    EXPECT_EQ(told, c.told) << static_cast<int>(c.status);
  }
  // Restores the global run status and responder for the tests that follow.
  State_StimBase.runStatus = RunStatus::Run;
  Reset_Responder();
}

// The notebook's module is one of the toolkit's own: it is reset with them
// before the configuration is read, not first when its window is made.
TEST(ToolkitModules, TheNotebookIsResetWithTheToolkitsModules) {
  // Keeps the installed dialog hooks and puts them back at the end, so the toolkit's hooks do not
  // stay in place for other tests.
  const Hooks_ModDialog before = InstalledHooks_ModDialog();
  InstallToolkit_StartUp();
  // Non-default values, so the test can see InitAllModules_ModDialogLoop reset the notebook's menu
  // and visibility.
  Menu_TermWindow = 7;
  Visible_TermWindow = true;
  InitAllModules_ModDialogLoop();
  EXPECT_EQ(Menu_TermWindow, 0);
  EXPECT_FALSE(Visible_TermWindow);
  // Pairs the module init with its shutdown before the hooks are restored.
  ShutAllModules_ModDialogLoop();
  InstallHooks_ModDialog(before);
}

TEST_F(StartOrder, TheProgramsListsKeepTheirOrder) {
  // Registers both program lists into the registry the fixture cleared. Names are then read back
  // per phase, in place order.
  Register_MainInitUt();
  Register_QBInitialize();
  const std::vector<std::string> second = Names_ModuleRegistry(P::InitSecond);
  const std::vector<std::string> expectedSecond = {
      "InitModule_IconWindow",   "InitModule_OnlineRun",    "InitModule_Display",      "InitModule_OsciDialog",
      "InitModule_IOControls",   "InitModule_ControlDialog", "InitModule_ProtTree",
      "InitModule_ProtFile",     "InitModules_Amplifier", "InitModule_Ymp400_USB", "InitModule_ProbeSelector",
      "InitModule_Filter",       "InitModule_SerialPort",   "InitModule_MainMenus",   "InitModule_Pulsed",
      "InitModule_PulsedFile",   "InitModule_Stim",         "InitModule_StimFile",    "InitModule_MarkerBase",
      "InitModule_MarkerFile",   "InitModule_AmplTree",     "InitModule_AmplTreeFile", "InitModule_DialogUt",
      "InitModule_WindowSwitch", "InitModule_TempBuffer",  "InitModule_Loomcrest",    "InitModule_SetupProcs",   "InitModule_TraceProperty",
      "InitModule_LineColors",   "InitModule_ButtonColors", "InitModule_Monitor", "InitModule_StimRun",      "InitModule_TraceMath", "InitModule_FileDialog",   "InitModule_StimGen",
      "InitModule_PgfSelect",    "InitModule_StimTree",     "InitAllModules_Export", "InitOldModules_Convert8to9", "InitModules_Login",   "InitModule_DataFile",
      "InitModule_TraceBuffer",  "InitModule_SoundDevices", "InitModule_CopyToClipboard", "InitModule_MarkerDialog",
      "InitModules_TreeProcs",   "InitModule_Parser",       "InitModule_ParserDialog", "InitModule_Calculator",   "InitModule_OnlineFile",
      "InitModule_OnlineProcs"};
  // Exact comparison: adding, removing or moving any InitSecond entry fails this check.
  EXPECT_EQ(second, expectedSecond);
  const std::vector<std::string> shutdown = Names_ModuleRegistry(P::Shutdown);
  const std::vector<std::string> expectedShutdown = {
      "SetStatus_ControlDialog", "StopSeq_ProtRun",       "Shutdown_FileIO",        "Shutdown_GapFree",
      "Shutdown_Calculator",     "Shutdown_ParserDialog", "Shutdown_Parser",        "Shutdown_MarkerDialog",
      "Shutdown_ProbeSelector",  "ShutdownTesterModules_Y5CalibMenu", "Shutdown_Amplifier",    "Shutdown_JVT",
      "SaveEmulatedBoards_Y5Hooks", "Shutdown_Ymp400_USB",
      "Shutdown_OnlineRun",      "Shutdown_OnlineProcs",  "Shutdown_ControlDialog", "Shutdown_IOControls",
      "Shutdown_TreeProcs",      "Shutdown_OsciDialog",   "Shutdown_IconWindow",    "Shutdown_Export",
      "Shutdown_FileDialog",     "Shutdown_Loomcrest",    "CloseAllPorts_SerialPort", "Shutdown_StimRun",
      "Shutdown_TraceProperty",  "Shutdown_LineColors",   "Shutdown_ButtonColors",  "Shutdown_Login",
      "Shutdown_PgfPool",        "Shutdown_LogUtil",      "Shutdown_SetupProcs",    "Shutdown_TempBuffer",
      "Shutdown_SoundDevices",   "ShutAllModules_ModDialogLoop"};
  EXPECT_EQ(shutdown, expectedShutdown) << "the run status first, the data file next, the toolkit last";
  const std::vector<std::string> start = Names_ModuleRegistry(P::Initialize);
  // Makes sure front() and back() are never called on an empty list.
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start.front(), "Initialize_SetupProcs") << "the configuration is completed before any window";
  EXPECT_EQ(start.back(), "HideLogo");
  // Index of a name in the Initialize list. A name not in the list gets the list's size, so it
  // ranks after every present name.
  const auto at = [&](const char* name) { return std::find(start.begin(), start.end(), name) - start.begin(); };
  // The window-switch procedure must be set before the icon window initializes.
  EXPECT_LT(at("SetSwitchProc_WindowSwitch"), at("Initialize_IconWindow"));
  // The analysis results are allocated after the oscilloscope, before the
  // stimulus pool is loaded.
  EXPECT_LT(at("Initialize_OsciDialog"), at("Initialize_OnlineRun"));
  EXPECT_LT(at("Initialize_OnlineRun"), at("LoadDefPool_SetupProcs"));
  // The notebook window exists before the marker dialog initializes.
  EXPECT_LT(at("InstallNotebookWindow_MainMenus"), at("Initialize_MarkerDialog"));
  EXPECT_LT(at("Initialize_OsciDialog"), at("Initialize_TreeProcs")) << "a replay draws in the Oscilloscope";
  EXPECT_LT(at("LoadFile_HelpDialog"), at("InstallMenus_MainMenus")) << "the Help entries need the help file";
  EXPECT_LT(at("InstallMenus_MainMenus"), at("LoadKeyFile_MenuProcs")) << "keys go into existing entries";
  // The welcome step runs before the data named on the command line is taken up.
  EXPECT_LT(at("Welcome_SetupProcs"), at("DataFromCommandLine_QBInitialize"));
  EXPECT_LT(at("InitializeHardware_Amplifier"), at("LoadDefPool_SetupProcs")) << "the pool is checked against the interface";
  EXPECT_LT(at("Load_OnlineProcs"), at("HideLogo")) << "the analysis pool is loaded during the start";
  EXPECT_LT(at("LoadDefPool_SetupProcs"), at("Initialize_ControlDialog")) << "the pool buttons show the loaded pool";
  // Together with the checks above, this fixes the order OsciDialog, IOControls, OnlineRun,
  // LoadDefPool, ControlDialog.
  EXPECT_LT(at("Initialize_OsciDialog"), at("Initialize_IOControls"));
  EXPECT_LT(at("Initialize_IOControls"), at("Initialize_OnlineRun")) << "the I/O window follows the hardware's start";
}

}  // namespace
