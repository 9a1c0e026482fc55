// The Protocol Editor on a headless desktop: a protocol pool built in
// memory, the toolkit started, the window made from the configuration as
// the test sets it. Items are driven as macro lines drive them
// ("Protocol <item> <value>"), any item by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/WindowDesk.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditItems.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "tree/RunState.h"

class ProtEditor : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InitModule_SetupProcs();
    ResetRunState();
    ProgramKind_StimBase = 0;
    Settings_Setup.ShownTraces = 8;
    Settings_Setup.MultiChannels = 1;
    Settings_Setup.ProtWidth = 620;
    Settings_Setup.ProtHeight = 446;
    Settings_Setup.ProtListFontSize = 9;
    Settings_Setup.WriteEvents = false;
    pool = std::make_unique<TestPool_Prot>();
    InitEvents_ProtProcs();
    InitModules_ProtDialog();
    Hooks_ProtItems items{};
    items.rebuild = [] { UpdateEvents_ProtDialog(true); };
    items.readEventList = ReadEventList_ProtDialog;
    items.stepButton = StepButton_ProtDialog;
    items.redrawBlocking = RedrawBlocking_ProtDialog;
    InstallHooks_ProtItems(items);
  }
  void TearDown() override {
    if (RecordingActive_MacrosTools) SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", 0);
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
    InstallHooks_ProtDialog({});
    InstallHooks_ProtItems({});
    InitEvents_ProtProcs();
    pool.reset();
    ResetRunState();
    CloseDesk_DialogTest();
  }
  static void ResetRunState() {
    ProgramState& s = State_StimBase;
    s.acquiring = s.protocolRunning = false;
    s.configLocked = s.protocolReadOnly = false;
    s.runStatus = RunStatus::Run;
  }

  void Open() {
    ASSERT_TRUE(Initialize_ProtDialog());
    ToFront_ProtDialog();
  }
  // A current protocol with events of the kinds given; event `current`
  // current.
  TreeNode Protocol(const std::vector<ProtocolEventKind>& kinds, int32_t current = 0) {
    TreeNode p = pool->AddProtocol("P" + std::to_string(ProtocolCount_ProtProcs() + 1));
    for (ProtocolEventKind k : kinds) {
      ProtocolEventRecord& e = pool->AddEvent(p, k);
      FillDefaultEvent_ProtProcs(e, int32_t(k), 0);
    }
    SwitchProtocol_ProtProcs(p);
    DoScroll_ProtProcs(current);
    UpdateEvents_ProtDialog(false);
    return p;
  }
  static ProtocolEventRecord* Current() { return EventAt_ProtProcs(CurrentEvent_ProtBase); }
  static DialogItem& Item(int32_t item) { return *Dialog_ProtDialog.Items[item]; }
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }
  static bool Shown(int32_t item) { return Defined(item) && Item(item).Visible; }
  static int32_t ItemNumber(const std::string& name) {
    for (int32_t i = 1; i <= Dialog_ProtDialog.ItemCount; ++i)
      if (name == Item(i).Name) return i;
    return 0;
  }
  // Sets an item by name as a macro line does; any item, macro flag or not.
  static bool Set(const std::string& name, const std::string& value) {
    char text[300] = {};
    std::strncpy(text, ("Protocol " + name + " " + value).c_str(), sizeof text - 1);
    DoExecuteString_MacrosTools(text, false, false, true);
    return LastFault_MacrosTools == LineFault_MacrosTools::None;
  }
  std::vector<std::string> Notebook() { return NotebookLines_DialogTest(list); }
  bool NotebookHas(const std::string& text) { return NotebookHas_DialogTest(list, text); }

  BufferHandle list = nullptr;
  std::unique_ptr<TestPool_Prot> pool;
};
