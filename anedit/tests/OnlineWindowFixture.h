// The "Analysis" window on a headless desktop over an analysis pool in
// memory. Items are driven as macro lines drive them ("A <item> <value>").
#pragma once

#include "anedit/OnlineLayout.h"
#include "anedit/OnlineWindow.h"
#include "anedit/tests/AneditFixture.h"
#include "dialog/ModDialog.h"
#include "dialog/tests/WindowDesk.h"
#include "settings/SetupProcs.h"

#include <string>
#include <vector>

// Each test gets a fresh desk and setup, an analysis pool of five methods and reset window
// modules.
class AnalysisWindow : public AneditTest {
 protected:
  // MultiChannels is taken from the member, so a derived fixture can set multiChannels before
  // calling this; the pool is made only after AneditTest::SetUp.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InitModule_SetupProcs();
    Settings_Setup.MultiChannels = multiChannels;
    Settings_Setup.OnlineResults = 32;
    Settings_Setup.ShownListValues = 32;
    AneditTest::SetUp();
    Pool({"IV", "Ramp", "Tail", "Step", "Spare"});
    InitModules_OnlineWindow();
  }
  // The window's modules are reset after shutdown so no state reaches the next test; MultiChannels
  // goes back to 1 because a test may change it.
  void TearDown() override {
    Shutdown_OnlineWindow();
    InitModules_OnlineWindow();
    State_StimBase.onlineReadOnly = false;
    AneditTest::TearDown();
    Settings_Setup.MultiChannels = 1;
    CloseDesk_DialogTest();
  }

  // The window must initialise and then switch to the analysis; a failure in either stops the
  // test.
  void Open() {
    ASSERT_TRUE(Initialize_OnlineWindow());
    ASSERT_TRUE(ToAnalysis_OnlineWindow());
  }

  static DialogItem& Item(int32_t item) { return *Dialog_OnlineWindow.Items[item]; }
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }
  static std::string Text(int32_t item) { return Item(item).Text; }
  static int32_t Entries(int32_t item) { return Item(item).EntryCount; }
  static std::string Entry(int32_t item, int32_t entry) { return ListEntry_DialogTest(Dialog_OnlineWindow, item, entry); }
  static bool Play(const std::string& line) { return PlayLine_DialogTest(line); }
  bool NotebookHas(const std::string& text) const { return NotebookHas_DialogTest(list, text); }

  // The notebook buffer that the desk fills at start and NotebookHas searches.
  BufferHandle list = nullptr;
  int16_t multiChannels = 1;
};
