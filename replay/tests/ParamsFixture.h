// The "Parameters" window on the headless desktop beside the Replay window,
// over the Replay tests' data file.
#pragma once

#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "replay/ShowPulsedProcs.h"
#include "replay/tests/ReplayFixture.h"

#include <cstring>

// Each test gets the Parameters module on top of the Replay fixture, with empty hooks so no hook
// supplies text. It also gets the settings the listings count on: separator ", ", NotebookDigits
// 9, CSlow2 and tree info off, and program kind 0.
class ParamsFixture : public ReplayFixture {
 protected:
  void SetUp() override {
    ReplayFixture::SetUp();
    InitModule_ShowPulsed();
    InstallHooks_ShowPulsed(Hooks_ShowPulsed{});
    InstallHooks_ShowPulsedProcs(Hooks_ShowPulsedProcs{});
    SettingsRecord& s = Settings_Setup;
    s.ShowParamShow = true;
    s.ShowParamLeft = 10;
    s.ShowParamTop = 40;
    s.SECM = false;
    s.ShowCSlow2 = false;
    s.NotebookDigits = 9;
    s.ShowTreeInfo = false;
    std::strcpy(s.ASCIISeparator, ", ");
    ProgramKind_StimBase = 0;
  }
  void TearDown() override {
    // The module is shut down and initialised again, and the solution tree is dropped, before the
    // Replay fixture tears down. The next test then starts from a fresh module.
    Shutdown_ShowPulsed();
    InitModule_ShowPulsed();
    h().solutionTree = nullptr;
    ReplayFixture::TearDown();
  }

  void OpenParams() {
    ASSERT_TRUE(Initialize_ShowPulsed());
    // RunLoop lets the opened window handle its pending events before the test reads it.
    RunLoop();
  }

  static DialogRecord& P() { return Dialog_ShowPulsed; }
  static DialogItem& At(int32_t item) { return *Dialog_ShowPulsed.Items[item]; }
  static FieldValue_ShowPulsedBase& V(int32_t item) { return Value_ShowPulsedBase(item); }
  static uint8_t* Group(int32_t g) { return FlagGroup_ShowPulsedBase(g); }
};
