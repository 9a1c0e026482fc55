// The YMP400's clamp-mode question asked in the YMP4 family's mode window,
// against the emulated unit on the virtual clock with an interface: the
// remote unit's own switch closes the window, the local unit is followed
// while the window is open, nobody answering does not keep the supervision
// asking, and after "Ignore" the window still shows what the unit reports.
#include "amplifier/tests/Ymp400Fixture.h"

#include "amplifier/Ymp4Dialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/ToolkitStart.h"
#include "platform/HeadlessBackend.h"

#include <cstring>

namespace ymp400modewindowtest {
namespace {

using namespace ymp400test;

DialogPtr ModeWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "Ymp4Alert") == 0) return d;
  return nullptr;
}

class Ymp400ModeWindow : public Ymp400WithInterface {
 protected:
  void SetUp() override {
    Ymp400WithInterface::SetUp();
    Close_Desktop();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    SetVirtualClock_Headless(true);
    InitModule_DialogUtils();
    InitModule_Ymp4Dialog();
    Settings_Setup.DialogFontSize = 10;
    std::strcpy(Settings_Setup.ProgramName, "Quillbrooke");
    std::strcpy(State_StimBase.amplifierName, "YMP400");
    State_StimBase.runStatus = RunStatus::Run;
    ShowTestWindow();
  }
  void TearDown() override {
    RemoveTestWindow();
    Shutdown_Ymp4Dialog();
    InitModule_Ymp4Dialog();
    CloseDesk_DialogTest();
    Ymp400WithInterface::TearDown();
  }
  // From here a person watches the desktop: the window runs its loop.
  static void Watched() {
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Never);
  }
  static std::string UnitMode() {
    std::string mode;
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { mode = unit.mode; });
    return mode;
  }
  BufferHandle list_ = nullptr;
};

TEST_F(Ymp400ModeWindow, TheRemoteUnitsOwnSwitchClosesTheWindow) {
  StartQuietly();
  Watched();
  SetMode_Amplifier(RecordingMode::CClamp);
  // Turned at the front panel a few lines into the window's questions.
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { Turn_Ymp400Emu(unit, "mode", "cc", 5); });
  PeriodicTask_Ymp4();
  ASSERT_EQ(Asked_Responder().size(), 1u) << "one window, and no question after it";
  const ModalQuestion& q = Asked_Responder()[0];
  EXPECT_EQ(q.defaultItem, 0);
  EXPECT_EQ(q.texts[0], "YMP400 is set to:");
  EXPECT_EQ(q.texts[1], "\"VC\"");
  EXPECT_EQ(q.texts[3], "current clamp");
  EXPECT_EQ(q.texts[4], "Waiting for YMP400 to switch mode...");
  EXPECT_EQ(q.texts[5], "Break");
  EXPECT_EQ(q.texts[6], "") << "no middle button";
  EXPECT_EQ(UnitMode(), "cc");
  EXPECT_EQ(ActiveState_Ymp400.mode, Ymp400Mode::CC);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  EXPECT_FALSE(ModeWindow()->Visible);
  // Its picture as it was last drawn: the texts and "Break" inked, no
  // middle button.
  const DialogPtr d = ModeWindow();
  const Surface* s = ContentSurface_Desktop(d->MacWindow);
  ASSERT_NE(s, nullptr);
  KeepSurface_Test(*s, "ymp400-mode-window.png");
  const Pixel background = GetPixel_Surface(*s, 1, 1);
  auto ink = [&](int32_t item) { return InkIn_DialogTest(*s, ToRect_ModDialogTools(d->Items[item]->Rect), background); };
  for (int32_t item : {1, 2, 3, 4, 5, 6}) EXPECT_GT(ink(item), 0) << "item " << item;
  EXPECT_EQ(ink(7), 0) << "the middle button is not drawn";
  // The window asked the unit for its mode while it was shown, and only then.
  EXPECT_EQ(Comm_Ymp400.waitQuery, Ymp400WaitQuery::None);
  const Lines lines = Received();
  EXPECT_GE(std::count(lines.begin(), lines.end(), "get_mode"), 5);
}

TEST_F(Ymp400ModeWindow, TheProgramFollowsTheLocalUnitWhileTheWindowIsOpen) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  ShowAlerts_Ymp400Ampl = false;
  ASSERT_TRUE(Initialize_Ymp4(false, StrRef("Exit")));
  ASSERT_TRUE(IsActive_Ymp400Ampl());
  ShowAlerts_Ymp400Ampl = true;
  Watched();
  Knob("mode", "cc");
  ASSERT_TRUE(Steps([] { return !Asked_Responder().empty(); }));
  ASSERT_EQ(Asked_Responder().size(), 1u);
  const ModalQuestion& q = Asked_Responder()[0];
  EXPECT_EQ(q.defaultItem, 7);
  EXPECT_EQ(q.texts[4], "You must set either the YMP400 or Quillbrooke:");
  EXPECT_EQ(q.texts[6], "set Quillbrooke");
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  EXPECT_FALSE(ModeWindow()->Visible);
  // And back: the unit in voltage clamp takes the program to whole cell.
  Knob("mode", "vc");
  ASSERT_TRUE(Steps([] { return State_Amplifier.recordingMode == RecordingMode::WholeCell; }));
  EXPECT_EQ(Asked_Responder().size(), 2u);
  EXPECT_TRUE(IsActive_Ymp400Ampl());
}

// Nobody at the desktop: the window answers itself with no button, and the
// remote unit never switches. The supervision stops asking after a few
// rounds instead of waiting and asking at every step for ever.
TEST_F(Ymp400ModeWindow, NobodyAnsweringLeavesTheModeUnsupervised) {
  StartQuietly();
  Reset_Responder();
  SetMode_Amplifier(RecordingMode::CClamp);
  PeriodicTask_Ymp4();
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 3);
  EXPECT_TRUE(NotebookHas("YMP400: no answer to the mode question - its mode is no longer supervised."));
  EXPECT_TRUE(IsActive_Ymp400Ampl());
  EXPECT_EQ(Asked("An unexpected error occurred."), 0);
  Steps([] { return false; }, 20);
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 3);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
}

// A quit while the question is up ends the window and the supervision with
// it: the step does not wait and ask again behind the quit.
TEST_F(Ymp400ModeWindow, AQuitEndsTheQuestion) {
  StartQuietly();
  Watched();
  SetMode_Amplifier(RecordingMode::CClamp);
  State_StimBase.runStatus = RunStatus::Quit;
  const int64_t began = micros;
  PeriodicTask_Ymp4();
  State_StimBase.runStatus = RunStatus::Run;
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 1);
  EXPECT_LT(micros - began, 9'000'000) << "one silent wait, not a second";
  EXPECT_TRUE(IsActive_Ymp400Ampl());
}

// "Ignore" leaves the clamp mode to the user, not the rest: the unit's
// C-fast set at its panel still reaches the window, and its holding knobs
// are still watched.
TEST_F(Ymp400ModeWindow, AfterIgnoreTheWindowStillShowsTheUnit) {
  StartQuietly();
  SetMode_Amplifier(RecordingMode::CClamp);
  PressInModeWindow(1);  // "Break"
  Press(1);              // "Ignore"
  PeriodicTask_Ymp4();
  ASSERT_EQ(Asked("Ignore YMP400 mode settings"), 1);
  Knob("cfast", "3.3e-12");
  EXPECT_TRUE(Steps([] { return Window_Ymp400Ampl.cFast == 3.3e-12; })) << Window_Ymp400Ampl.cFast;
  Knob("vhold", "0.02");
  EXPECT_TRUE(Steps([] { return Asked("The 3 knobs for VHold, IHold, and VP should not be used!") == 1; }));
  EXPECT_EQ(Asked("Waiting for YMP400 to switch mode..."), 1) << "the mode is not asked about again";
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
}

}  // namespace
}  // namespace ymp400modewindowtest
