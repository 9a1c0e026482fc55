// The built program followed through its module trace (QB_MODULE_TRACE):
// the start runs its steps in their order with their logo lines, the device
// line names the amplifier or the interface, remote control is activated at
// its step, and every pass of the main-loop filter runs its steps in their
// order, with Escape that closes a window bringing the Control window
// forward and a click in the menu bar switching the Oscilloscope's cursors
// off at their place among them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/ConfiguredStart.h"
#include "app/tests/RunFolder.h"

namespace moduletracerun {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// The configuration file is missing: its question is answered "Set Defaults".
const char* const kSetDefaults = "answer 4\n";

class ModuleTrace : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qb_trace_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Empties the folder: the next run is a fresh start again.
  void Fresh() const {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  }

  // Runs the program headless with a macro and a script of answers and
  // events, tracing its modules; the exit status.
  int Run(const std::string& macro, const std::string& script) const {
    return programrun::RunTraced(dir, macro, script);
  }

  std::string Read(const std::string& name) const { return programrun::ReadBytes(dir / name); }

  // The trace lines of the given phases, in order.
  Lines Trace(const std::vector<std::string>& phases) const {
    Lines lines;
    std::istringstream in(Read("trace.txt"));
    for (std::string line; std::getline(in, line);)
      for (const std::string& phase : phases)
        if (line.rfind(phase + " ", 0) == 0) lines.push_back(line);
    return lines;
  }

  // The filter's passes written to the trace, each without its first line;
  // `nested` chooses the passes of long operations' polls.
  std::vector<Lines> Passes(bool nested = false) const {
    const std::string start = nested ? "Filter MainEventFilter_5 nested" : "Filter MainEventFilter_5";
    std::vector<Lines> passes;
    bool inPass = false;
    std::istringstream in(Read("trace.txt"));
    for (std::string line; std::getline(in, line);) {
      const bool ofPass = line.rfind("Filter ", 0) == 0 || line.rfind("Periodic ", 0) == 0;
      if (line.rfind("Filter MainEventFilter_5", 0) == 0) {
        inPass = line == start;
        if (inPass) passes.emplace_back();
      } else if (!ofPass) {
        inPass = false;
      } else if (inPass) {
        passes.back().push_back(line);
      }
    }
    return passes;
  }

  static bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  fs::path dir;
};

// A pass of the main loop without an event the filter acts on: the clock,
// tool-tip help and the pending relative change, remote control's poll and
// the audit check, the protocol interpreter and the device tasks, then the
// tasks that always run.
const Lines kIdlePass = {
    "Filter TimerTick_ControlDialog",   "Filter HandleHelp_HelpDialog",      "Filter ResetRelativeItem_MacrosTools",
    "Periodic Process_QBComm",          "Periodic CheckForInactivity_Login", "Periodic NextProtocol_ProtRun",
    "Periodic PeriodicTask_Amplifier",  "Periodic PeriodicTask_SECMProcs",   "Periodic PeriodicTask_ThalesLink",
    "Periodic PeriodicTask_Loomcrest",
    "Periodic PeriodicTask_SerialDialog", "Periodic PeriodicTask_Photometry",
    "Periodic PeriodicTask_SoundDevices", "Periodic PeriodicTask_GapFree"};

// The idle pass with the event switch's step `step` at its place, after the
// relative change and before remote control's poll.
Lines WithEventStep(const std::string& step) {
  Lines pass = kIdlePass;
  pass.insert(pass.begin() + 3, "Filter " + step);
  return pass;
}

// The start of a fresh program after "Continue" of "Startup Selection":
// every step with the logo line it shows. Steps of modules not built here
// (spectroscopy, the fit window) are absent; the serial terminal opens no port (and shows no logo
// line) while none is configured.
TEST_F(ModuleTrace, TheStartRunsItsStepsInTheirOrderWithTheirLogoLines) {
  ASSERT_EQ(Run("  Startup  Continue\n  @  File  \"Quit\"\n", kSetDefaults), 0) << Read("out.txt");
  const Lines expected = {
      "Logo Initializing Quillbrooke ...",
      "Logo Loading Configuration ...",
      "Initialize Initialize_SetupProcs",
      "Initialize OpenLog_LogUtil",
      "Initialize HardwareFlag",
      "Initialize SetSwitchProc_WindowSwitch",
      "Initialize Initialize_IconWindow",
      "Logo Initializing IconWindow ...",
      "Initialize InstallNotebookWindow_MainMenus",
      "Logo Initializing Notebook ...",
      "Initialize InitializeHardware_Amplifier",
      "Logo Initializing YMP16_USB ... ",
      "Initialize Initialize_OsciDialog",
      "Logo Initializing Oscilloscope ...",
      "Initialize InitDialog_SECMProcs",
      "Logo Initializing Murovelde ...",
      "Initialize Initialize_SetupDialog",
      "Logo Initializing Configuration ...",
      "Initialize Initialize_TreeProcs",
      "Logo Initializing Replay ...",
      "Initialize Initialize_SolFile",
      "Logo Initializing Solution Base ...",
      "Initialize Initialize_SolChanger",
      "Logo Initializing Solution Changer ...",
      "Initialize OpenPort_SerialDialog",
      "Initialize Initialize_ShowPulsed",
      "Logo Initializing Data Parameters ...",
      "Initialize Initialize_IOControls",
      "Initialize Initialize_OnlineRun",
      "Logo Initializing Analysis ...",
      "Initialize Load_OnlineProcs",
      "Initialize Initialize_OnlineGraphs",
      "Initialize InitializeOnlineControl_40",
      "Initialize Initialize_OnlineWindow",
      "Initialize Initialize_PgfDialog",
      "Logo Initializing PGF Editor ...",
      "Initialize LoadDefPool_SetupProcs",
      "Logo Loading PGF Templates ...",
      "Initialize UpdateEverything_PgfBase",
      "Initialize Initialize_RozudO5Zida",
      "Logo Initializing Amplifier Window ...",
      "Initialize Initialize_Photometry",
      "Initialize Initialize_LockIn",
      "Initialize Initialize_Chirp",
      "Initialize Initialize_ControlDialog",
      "Logo Initializing Control Window ...",
      "Initialize Initialize_ProtDialog",
      "Logo Initializing Protocol Editor ...",
      "Initialize Initialize_MarkerDialog",
      "Initialize Initialize_Calculator",
      "Initialize Initialize_MethodDialog",
      "Initialize InitDialog_FileDialog",
      "Initialize Load_ProtProcs",
      "Logo Loading Protocols ...",
      "Initialize UpdateEvents_ProtDialog",
      "Initialize LoadFile_HelpDialog",
      "Logo Loading help file ...",
      "Initialize InstallMenus_MainMenus",
      "Logo Initializing Menus ...",
      "Initialize LoadKeyFile_MenuProcs",
      "Logo Loading Keys File ...",
      "Initialize Activate_QBComm",
      "Initialize Update_ModDialog",
      "Logo Updating Windows ...",
      "Initialize RunProtocolbyName_ControlDialog",
      "Initialize Welcome_SetupProcs",
      "Initialize DataFromCommandLine_QBInitialize",
      "Initialize Initialize_FileDialog",
      "Initialize HideLogo"};
  EXPECT_EQ(Trace({"Initialize", "Logo"}), expected);
}

// The device line names the amplifier, or the interface for an amplifier
// without a driver of its own; remote control, when configured, is
// activated with its line after the keys file and before the windows are
// brought up to date.
TEST_F(ModuleTrace, TheDeviceLineAndTheRemoteControlLineFollowTheConfiguration) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir));
  std::ifstream in(dir / "Quillbrooke.set", std::ios::binary);
  const std::string configuration((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  struct Case {
    const char* amplifier;
    int batchKind;
    const char* device;
  };
  const Case cases[] = {
      {"YMP16_USB", 0, "Logo Initializing YMP16_USB ... "},
      {"Amplifier", 0, "Logo Initializing KYV 4+4 ... "},
      {"YMP16_USB", 1, "Logo Initializing YMP16_USB ... "},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << configuration;
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ActiveAmpl", std::string("ActiveAmpl \"") + c.amplifier + "\""));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "BatchCommKind", "BatchCommKind " + std::to_string(c.batchKind)));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "BatchCommPath", "BatchCommPath \"" + (dir / "batch").string() + "/\""));
    fs::create_directories(dir / "batch");
    ASSERT_EQ(Run("  @  File  \"Quit\"\n", ""), 0) << c.amplifier << Read("out.txt");
    const Lines lines = Trace({"Initialize", "Logo"});
    const auto at = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_EQ(at(c.device), at("Initialize InitializeHardware_Amplifier") + 1) << c.amplifier;
    const auto activate = at("Initialize Activate_QBComm");
    ASSERT_LT(activate, std::ssize(lines)) << c.amplifier;
    if (c.batchKind != 0) {
      EXPECT_EQ(lines[activate + 1], "Logo Activating Communication ...");
      EXPECT_EQ(activate, at("Logo Loading Keys File ...") + 1);
      EXPECT_EQ(lines[activate + 2], "Initialize Update_ModDialog");
    } else {
      EXPECT_FALSE(Has(lines, "Logo Activating Communication ...")) << c.amplifier;
    }
  }
}

// Every pass of the filter runs its steps in their order: the main loop's
// own, and those of the polls of a series started by a click on the
// Control window's first sequence button, which leave out the relative
// change. Each kind of pass is written once.
TEST_F(ModuleTrace, EveryPassOfTheFilterRunsItsStepsInTheirOrder) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir));
  ASSERT_EQ(Run("", "wait 1000\nclick " + ControlPoint_ConfiguredStart(dir, 150, 46) + "\nwait 3000\n"), 0)
      << Read("out.txt");
  ASSERT_NE(Read("trace.txt").find("Initialize HideLogo"), std::string::npos);
  Lines nestedPass = kIdlePass;
  std::erase(nestedPass, "Filter ResetRelativeItem_MacrosTools");
  const Lines eventSteps = {"Filter DeactivateNotebook_WindowSwitch"};
  for (const bool nested : {false, true}) {
    const std::vector<Lines> passes = Passes(nested);
    ASSERT_FALSE(passes.empty()) << nested << Read("trace.txt");
    EXPECT_EQ(std::set<Lines>(passes.begin(), passes.end()).size(), passes.size()) << nested;
    for (Lines pass : passes) {
      std::erase_if(pass, [&](const std::string& line) { return Has(eventSteps, line); });
      EXPECT_EQ(pass, nested ? nestedPass : kIdlePass) << nested;
    }
  }
}

// Escape that closes the window in front (the Oscilloscope chosen from the
// Windows menu and clicked on its title bar, or the start-up "Get File"
// window) brings the Control window forward; Escape in the Control window
// itself hides it and brings nothing forward.
TEST_F(ModuleTrace, EscapeThatClosesAWindowBringsTheControlWindowForward) {
  struct Case {
    const char* what;
    bool askForData;
    const char* macro;
    const char* click;
    bool forward;
  };
  const Case cases[] = {
      {"the Oscilloscope", false, "  @  Windows  \"Oscilloscope\"\n", "click 320 34\nwait 1000\n", true},
      {"the Get File window", true, "", "", true},
      {"the Control window", false, "", "", false},
  };
  for (const Case& c : cases) {
    Fresh();
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", c.askForData)) << c.what;
    ASSERT_EQ(Run(c.macro, std::string("wait 1000\n") + c.click + "key escape\nwait 1000\n"), 0) << Read("out.txt");
    const std::vector<Lines> passes = Passes();
    const Lines escape = WithEventStep("BringToFront_ModDialog");
    EXPECT_EQ(std::count(passes.begin(), passes.end(), escape), c.forward ? 1 : 0) << c.what << Read("trace.txt");
    for (const Lines& pass : passes) {
      if (pass != escape) {
        EXPECT_FALSE(Has(pass, "Filter BringToFront_ModDialog")) << c.what;
      }
    }
  }
}

// A click in the menu bar switches the Oscilloscope's cursors off; a click
// elsewhere does not.
TEST_F(ModuleTrace, AClickInTheMenuBarSwitchesTheCursorsOff) {
  struct Case {
    const char* click;
    bool off;
  };
  const Case cases[] = {{"click 700 8\n", true}, {"click 1275 1020\n", false}};
  for (const Case& c : cases) {
    Fresh();
    ASSERT_EQ(Run("  Startup  Continue\n", std::string(kSetDefaults) + "wait 1000\n" + c.click + "wait 1000\n"), 0)
        << Read("out.txt");
    const std::vector<Lines> passes = Passes();
    const bool off = std::find(passes.begin(), passes.end(), WithEventStep("CursorsOff_OsciDialog")) != passes.end();
    EXPECT_EQ(off, c.off) << c.click << Read("trace.txt");
    for (const Lines& pass : passes) {
      if (pass != WithEventStep("CursorsOff_OsciDialog")) {
        EXPECT_FALSE(Has(pass, "Filter CursorsOff_OsciDialog"));
      }
    }
  }
}

}  // namespace
}  // namespace moduletracerun
