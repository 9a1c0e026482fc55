// The stimulus editor window on a headless desktop: a pool built in memory,
// the toolkit started, the window made from the configuration's defaults.
// Items are driven as macro lines drive them ("PgfEditor <item> <value>").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/tests/WindowDesk.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimedit/PgfItems.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/tests/StimTestSupport.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "tree/RunState.h"

// Starts a headless desktop that captures the notebook into list, then sets every view, picture
// and grid setting to 0, then an interface of type none. The pool is a raw pointer owned by the
// fixture and deleted in TearDown.
class PgfEditor : public testing::Test {
 protected:
  void SetUp() override {
    // If the desktop cannot start, SetUp stops here instead of running with no window.
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InitModule_SetupProcs();
    ResetRunState();
    ProgramKind_StimBase = 0;
    Settings_Setup.PgfViewKind = 0;
    Settings_Setup.PgfPictMode = 0;
    Settings_Setup.PgfGridMode = 0;
    Settings_Setup.ShowPgfLeaks = false;
    // An interface of type "none" with the usual channel counts, as the
    // stimulus checks see it.
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 4;
    MinSamplingTime_JVTBase = 5e-6;
    MaxSamplingTime_JVTBase = 1.0;
    SecPerTick_JVTBase = 2e-6;
    State_StimBase.daRange = 10.24;
    State_StimBase.maxDigOutBit = 15;
    for (DigitizerChannel& d : IO_Digitizer.da) d.scale = 1.0;
    InitModule_PgfSelect();
    InitModules_PgfDialog();
    pool = new TestPool_Stim;
  }
  void TearDown() override {
    // The dialog is shut down before its pool is deleted. The modules are then initialised again
    // so that the next test opens a fresh window.
    Shutdown_PgfDialog();
    delete pool;
    pool = nullptr;
    InitModules_PgfDialog();
    // The data-file flag and the stimulation handle are cleared whatever the test left in them.
    State_StimBase.handle.dataFile.open = false;
    State_StimBase.handle.stimulation = nullptr;
    ResetRunState();
    CloseDesk_DialogTest();
  }
  // SetUp and TearDown both use this: all run flags false, run status Run, amplifier kind 0.
  static void ResetRunState() {
    ProgramState& s = State_StimBase;
    s.acquiring = s.protocolRunning = s.taskRunning = false;
    s.configLocked = s.stimPoolReadOnly = s.pgfModified = false;
    s.runStatus = RunStatus::Run;
    s.amplifierKind = 0;
  }

  // A sequence of `channels` DA channels with `segments` constant segments
  // of 10 ms each: -0.07, then steps of 10 mV.
  TreeNode AddSequence(const std::string& name, int32_t channels = 1, int32_t segments = 3, int32_t sweeps = 1) {
    pool->AddSequence(name, 1e-4, sweeps);
    TreeNode s = Child_Stim(PgfPoolRoot_PgfBase, Count_Stim(PgfPoolRoot_PgfBase));
    for (int32_t c = 1; c <= channels; ++c) {
      StimChannelRecord& ch = pool->AddChannel(s);
      // Every channel links to channel 1, whatever its own index.
      ch.linkedChannel = 1;
      TreeNode chn = Child_Stim(s, c);
      // Segment 2 sits at +0.02 and all others at -0.07, each 10 ms long; three segments give
      // -0.07, 0.02, -0.07.
      for (int32_t k = 1; k <= segments; ++k) pool->AddSegment(chn, k == 2 ? 0.02 : -0.07, 0.01);
    }
    // The sequence is marked as already checked.
    AsStimulation_Stim(s)->checkPassed = true;
    return s;
  }

  void Open() {
    // Because Open returns void, a failed ASSERT here ends only this helper; the test goes on
    // unless it wraps the call.
    ASSERT_TRUE(Initialize_PgfDialog());
    Show_ModDialog(&Dialog_PgfDialog);
    BringToFront_ModDialog(&Dialog_PgfDialog);
    Activate_PgfDialog();
  }

  static DialogItem& Item(int32_t item) { return *Dialog_PgfDialog.Items[item]; }
  // An item counts as defined when its kind is anything but NotKnown.
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }
  static std::string Text(int32_t item) { return Item(item).Text; }
  static std::string Entry(int32_t item, int32_t entry) { return ListEntry_DialogTest(Dialog_PgfDialog, item, entry); }
  static bool Play(const std::string& line) { return PlayLine_DialogTest(line); }
  std::vector<std::string> Notebook() { return NotebookLines_DialogTest(list); }
  bool NotebookHas(const std::string& text) { return NotebookHas_DialogTest(list, text); }
  // Same search as PgfEditTest::Asked: a substring of any text of any recorded question.
  static bool Asked(const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
  }

  BufferHandle list = nullptr;
  TestPool_Stim* pool = nullptr;
};
