// The Configuration window on the headless desk, over default settings in a
// temporary common folder, with the program's procedures replaced by
// counters. A test chooses the run kind before it opens the window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/tests/WindowDesk.h"
#include "interface/JVTBase.h"
#include "platform/HeadlessBackend.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupProcs.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

namespace setupwintest {

// TRUE when a modal question so far showed `text` in one of its texts.
inline bool AskedAbout(const std::string& text) {
  // Matches on substrings, so a test can give just the start of a message whose end carries counts
  // or names.
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts)
      if (t.find(text) != std::string::npos) return true;
  return false;
}

// The channel lists read the configuration's channels and the interface's
// channel counts as the program gives them; an interface with sixteen
// digital outputs.
inline Services_DialogUt ChannelServices() {
  // Starts value-initialized; setupValue returns 0 for any key not listed and ignores its second
  // argument.
  Services_DialogUt services{};
  services.setupValue = [](StrRef key, int32_t) -> int32_t {
    const std::string_view k = key.view();
    const SettingsRecord& s = Settings_Setup;
    if (k == "CurrentIn") return s.CurrentIn;
    if (k == "VoltageIn") return s.VoltageIn;
    if (k == "HoldOut") return s.HoldOut;
    if (k == "TestTrigMode") return s.TestTrigMode;
    if (k == "TestTrigChannel") return s.TestTrigChannel;
    if (k == "TestTrigBit") return s.TestTrigBit;
    return 0;
  };
  services.stateValue = [](StrRef key) -> int32_t {
    const std::string_view k = key.view();
    if (k == "ProgramKind") return ProgramKind_StimBase;
    if (k == "AmplifierKind") return State_StimBase.amplifierKind;
    if (k == "NumberAdcChannels") return NumberAdcChannels_JVTBase;
    if (k == "NumberDacChannels") return NumberDacChannels_JVTBase;
    // Fixed at 15, so bits 0 to 15 give the sixteen digital outputs.
    if (k == "HighestDigitalBit") return 15;
    return 0;
  };
  return services;
}

// Counts the runs of each hook installed in SetUp; SetUp zeroes it, so a test can check, for
// example, that terminate never ran.
struct Calls {
  int32_t recreateIO = 0, recreateControl = 0, terminate = 0;
};
// The hooks are captureless lambdas and cannot reach the fixture, so they count into this shared
// variable; `ports` below is static for the same reason.
inline Calls calls;

class SetupWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and successive tests out of each other's
    // folders; any folder left by an earlier run is removed first.
    folder_ = std::filesystem::temp_directory_path() / ("qb-setupwin-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list_));
    SetVirtualClock_Headless(true);
    Context_SetupProcs = SetupContext{};
    InitSettings_SetupProcs(false);
    State_StimBase.runStatus = RunStatus::Run;
    State_StimBase.configLocked = false;
    State_StimBase.analysisOnly = false;
    State_StimBase.amplifierKind = 0;
    // The trailing slash makes the common path a folder prefix; SettingsFile builds the same
    // folder's settings path.
    const std::string common = folder_.string() + "/";
    Assign_Strings(Settings_Setup.CommonPath, StrRef(std::string_view(common)));
    Assign_Strings(Context_SetupProcs.settingsFile, StrRef(std::string_view(SettingsFile())));
    ASSERT_TRUE(SetDirectory_IOFiles(StrRef(std::string_view(common))));
    ProgramKind_StimBase = 0;
    InstallServices_DialogUt(ChannelServices());
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 8;
    calls = Calls{};
    InitModule_SetupDialog();
    Hooks_SetupDialog hooks;
    hooks.recreateIOControls = [] { ++calls.recreateIO; };
    hooks.recreateControlDialog = [] { ++calls.recreateControl; };
    hooks.terminate = [] { ++calls.terminate; };
    // Reads the static `ports`, which a test sets before opening the window and TearDown puts back
    // to 0.
    hooks.portCount = [] { return ports; };
    hooks.portName = [](int32_t port, StrVar name) {
      // Port 2 gets an empty name and every other port the same device path, so a test can cover a
      // port with no name.
      Assign_Strings(name, StrRef::FromC(port == 2 ? "" : "/dev/ttyUSB0"));
    };
    InstallHooks_SetupDialog(hooks);
  }

  void TearDown() override {
    // Shuts the window, then empties the hooks and services so that no lambda from this test is
    // left for the next; `ports` is reset because it is static.
    Shutdown_SetupDialog();
    InitModule_SetupDialog();
    InstallHooks_SetupDialog(Hooks_SetupDialog{});
    InstallServices_DialogUt(Services_DialogUt{});
    ports = 0;
    CloseDesk_DialogTest();
    // The error_code form makes a failed removal leave the folder instead of throwing from
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Builds the window and brings it to the front.
  void Open() {
    // The loop run after opening delivers the queued activation; callers wrap Open in
    // ASSERT_NO_FATAL_FAILURE so that a failed Initialize stops the test.
    ASSERT_TRUE(Initialize_SetupDialog());
    Open_SetupDialog();
    RunLoop();
  }

  // Polls at most `limit` times and returns how many polls handled something; it stops early only
  // when a poll handles nothing and input is exhausted, so with 400 and three queued events it
  // returns 3 after four polls.
  int32_t RunLoop(int32_t limit = 400) {
    int32_t taken = 0;
    while (limit-- > 0) {
      if (DoPoll_ModDialogLoop(true))
        ++taken;
      else if (InputExhausted_MacEnv())
        break;
    }
    return taken;
  }

  void Key(const std::string& name) {
    std::string error;
    // The key is sent as a one-line headless script, and the loop then delivers it to the window.
    ASSERT_TRUE(RunScript_Headless("key " + name + "\n", error)) << error;
    RunLoop();
  }

  std::string SettingsFile() const { return folder_.string() + "/Quillbrooke.set"; }
  std::string InFolder(const std::string& name) const { return folder_.string() + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    // Writes in binary and overwrites any file of that name.
    std::ofstream(InFolder(name), std::ios::binary) << bytes;
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(InFolder(name), std::ios::binary);
    // A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(InFolder(name)); }

  static DialogRecord& W() { return Dialog_SetupDialog; }
  static bool Shown(int32_t item) { return IsVisible_ModDialog(&Dialog_SetupDialog, item); }
  static std::string Entry(int32_t item, int32_t entry) { return ListEntry_DialogTest(Dialog_SetupDialog, item, entry); }

  static inline int32_t ports = 0;
  std::filesystem::path folder_;
  BufferHandle list_ = nullptr;
};

}  // namespace setupwintest
