// The "Analysis" window on a headless desktop over an analysis pool in
// memory. Items are driven as macro lines drive them ("A <item> <value>").
#pragma once

#include "anedit/OnlineLayout.h"
#include "anedit/OnlineWindow.h"
#include "anedit/tests/AneditFixture.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/ToolkitStart.h"
#include "settings/SetupProcs.h"
#include "shell/ModMenus.h"

#include <cstring>
#include <string>
#include <vector>

class AnalysisWindow : public AneditTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1280, 1024, list));
    InitModule_ModMenus();
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    InitModule_SetupProcs();
    Settings_Setup.MultiChannels = multiChannels;
    Settings_Setup.OnlineResults = 32;
    Settings_Setup.ShownListValues = 32;
    AneditTest::SetUp();
    Pool({"IV", "Ramp", "Tail", "Step", "Spare"});
    InitModules_OnlineWindow();
  }
  void TearDown() override {
    Shutdown_OnlineWindow();
    InitModules_OnlineWindow();
    State_StimBase.onlineReadOnly = false;
    AneditTest::TearDown();
    Settings_Setup.MultiChannels = 1;
    CloseDesk_DialogTest();
  }

  void Open() {
    ASSERT_TRUE(Initialize_OnlineWindow());
    ASSERT_TRUE(ToAnalysis_OnlineWindow());
  }

  static DialogItem& Item(int32_t item) { return *Dialog_OnlineWindow.Items[item]; }
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }
  static std::string Text(int32_t item) { return Item(item).Text; }
  static int32_t Entries(int32_t item) { return Item(item).EntryCount; }
  static std::string Entry(int32_t item, int32_t entry) {
    char text[80] = "";
    GetListText_ModDialogUt(Dialog_OnlineWindow, item, entry, text);
    return text;
  }
  static bool Play(const std::string& line) {
    char text[200] = {};
    std::strncpy(text, line.c_str(), sizeof text - 1);
    return ExecuteString_MacrosTools(text);
  }
  bool NotebookHas(const std::string& text) {
    for (const std::string& l : NotebookLines_DialogTest(list))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  BufferHandle list = nullptr;
  int16_t multiChannels = 1;
};
