// The amplifier window of a YMP16 on a headless desktop, its driver on the
// emulated interface's command port: items are driven as macro lines drive
// them ("Y <item> <value>"), and what the board latched is read back
// as register words or played into the board-rack emulator.
#pragma once

#include "amplifier/AmplGain.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "dialog/ModDialog.h"
#include "dialog/tests/WindowDesk.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "tree/RunState.h"
#include "y5/tests/Y5Fixture.h"

#include <string>

class AmplWindowTest : public y5test::Y5Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InitModule_SetupProcs();
    Y5Test::SetUp();
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    SettingsRecord& s = Settings_Setup;
    s.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
    s.AmplBoards = 1;
    s.AmplShow = true;
    s.NeverStored = true;
    s.AmplLeft = 20;
    s.AmplTop = 60;
    s.DialogFontSize = 12;
    s.CurrentIn = 0;
    s.VoltageIn = 1;
    s.Probes = 1;
    s.VCStimScale = 0.1;
    State_Amplifier = AmplifierRun{};
    Window_AmplProcs = AmplWindow_AmplProcs{};
    GainItem_AmplGain = AmplGainItem{};
    ZuzevType_AmplProcs = 0;
    // A plain YMP16 board: no LFVC, no V-monitor x100, no bath sense.
    State_Y5Types.HasTrueCC = false;
    State_Y5Types.HasVmonX100 = false;
    State_Y5Types.HasBathSense = false;
    InitModule_RozudO5Zida();
    Install_AmplWinProcs();
  }
  void TearDown() override {
    Shutdown_RozudO5Zida();
    InstallGainHooks_AmplGain({});
    InstallDriverScaling_AmplGain(nullptr);
    InstallReadoutHooks_AmplProcs({});
    InstallWindowHooks_AmplProcs({});
    InstallHooks_AmplWinProcs({});
    State_StimBase.amplifierKind = 0;
    State_StimBase.acquiring = false;
    State_StimBase.recordingMode = 3;
    State_Amplifier = AmplifierRun{};
    Y5Test::TearDown();
    CloseDesk_DialogTest();
  }

  void Open() {
    ASSERT_TRUE(Initialize_RozudO5Zida());
    ASSERT_TRUE(ToFront_RozudO5Zida());
  }
  // The window open on one emulated board behind the command port.
  void OpenOnPort() {
    ASSERT_NO_FATAL_FAILURE(OpenPort());
    Reset_Ymp5BoardEmu(rack, 1, true);
    rack.latch = 1;
    ASSERT_NO_FATAL_FAILURE(Open());
    Play(rack);
  }

  static DialogItem& Item(int32_t item) { return *Dialog_Ymp5Base.Items[item]; }
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }
  static int32_t Bottom(int32_t item) { return Item(item).Rect.bottom; }
  static std::string Entry(int32_t item, int32_t entry) { return ListEntry_DialogTest(Dialog_Ymp5Base, item, entry); }
  static bool EntryOn(int32_t item, int32_t entry) { return ItemEnabled_ModDialogUt(Dialog_Ymp5Base, item, entry); }
  static bool Macro(const std::string& line) { return PlayLine_DialogTest("Y " + line); }

  BufferHandle list = nullptr;
  Ymp5BoardEmu rack;
};
