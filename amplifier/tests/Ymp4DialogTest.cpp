// The YMP4 family's mode window on the headless desktop with the dialog
// toolkit running, and the YMP4 driver's supervision asking its question in
// it against the emulated amplifier on a JVT21's digital lines: the items and
// the picture of the window, Return on the default button, the window that
// closes by itself when the front panel's mode switch is turned (the
// emulated clock steps with every emulated call), and a quit that ends it.
#include "amplifier/tests/Ymp4Fixture.h"

#include "amplifier/Monitor.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplifier/Ymp4Dialog.h"
#include "base/tests/TempLog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/ToolkitStart.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "platform/HeadlessBackend.h"
#include "shell/DialogUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace ymp4dialogtest {
namespace {

DialogPtr ModeWindow() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, "Ymp4Alert") == 0) return d;
  return nullptr;
}

// What the exit test saw on the window's first pass.
struct Seen {
  int32_t passes = 0;
  int32_t endAfter = 1;
  bool visible = false;
  bool leftShown = false, middleShown = false;
  std::string texts[8];
  char leftKey = 0, middleKey = 0;
  int32_t inkInButtons = 0;
};
Seen seen;

bool LookAndEnd() {
  DialogPtr d = ModeWindow();
  if (++seen.passes == 1 && d != nullptr) {
    seen.visible = d->Visible;
    for (int32_t i = 1; i <= 7; ++i) seen.texts[i] = d->Items[i]->Text;
    seen.leftShown = IsVisible_ModDialog(d, 6);
    seen.middleShown = IsVisible_ModDialog(d, 7);
    seen.leftKey = d->Items[6]->KeyChar;
    seen.middleKey = d->Items[7]->KeyChar;
    if (const Surface* s = ContentSurface_Desktop(d->MacWindow)) {
      const Pixel background = GetPixel_Surface(*s, 1, 1);
      KeepSurface_Test(*s, "ymp4-mode-window-" + std::to_string(seen.middleShown) + ".png");
      for (int32_t i : {6, 7}) {
        const Rect r = ToRect_ModDialogTools(d->Items[i]->Rect);
        seen.inkInButtons += InkIn_DialogTest(*s, r, background) > 0 ? 1 : 0;
      }
    }
  }
  return seen.passes >= seen.endAfter;
}

class Ymp4ModeWindow : public ymp4test::Ymp4Test {
 protected:
  void SetUp() override {
    Ymp4Test::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenDesk_DialogTest(1024, 768, list_));
    ASSERT_NO_FATAL_FAILURE(StartToolkit_DialogTest(Hooks_ModDialog{}));
    SetVirtualClock_Headless(true);
    InitModule_DialogUtils();
    ASSERT_NO_FATAL_FAILURE(ConfigureRemote());
    SettingsRecord& s = Settings_Setup;
    s.DialogFontSize = 10;
    std::strcpy(s.ProgramName, "Quillbrooke");
    std::strcpy(State_StimBase.amplifierName, "YMP4 Remote");
    State_StimBase.runStatus = RunStatus::Run;
    StartDriver();
    seen = Seen{};
    ASSERT_TRUE(AttachYmp4_JvtEmu(device_, 16, 'B'));
  }
  void TearDown() override {
    SetMode_EmuClock(EmuClockMode::Virtual);
    State_StimBase.runStatus = RunStatus::Run;
    Shutdown_Ymp4Ampl();
    InitModule_Ymp4Ampl();
    InstallHooks_Ymp4Ampl({});
    InstallDrivers_Ymp4({}, {});
    CloseDesk_DialogTest();
    Ymp4Test::TearDown();
  }
  // The link check answered; from here a person watches the desktop.
  void StartRemote() {
    ASSERT_TRUE(Initialize_Ymp4(true, StrRef("Exit")));
    ASSERT_TRUE(IsActive_Ymp4Ampl());
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Never);
  }
  void Panel(uint8_t modeCode) {
    Ymp4LineEmu amp = Ymp4_JvtEmu(device_);
    amp.modeCode = modeCode;
    SetYmp4_JvtEmu(device_, amp);
  }
  static void Supervise() {
    AllAdc_Monitor();
    PeriodicTask_Ymp4();
  }
  BufferHandle list_ = nullptr;
};

TEST_F(Ymp4ModeWindow, ShowsItsSevenItemsAndTheDefaultTakesReturn) {
  ASSERT_TRUE(InitDialog_Ymp4Dialog());
  DialogPtr d = ModeWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->Items[0]->Text, "YMP4 Remote Alert");
  EXPECT_EQ(d->ItemCount, 7);
  EXPECT_FALSE(d->Visible) << "built hidden";
  int32_t x = 0, y = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(d, x, y, width, height);
  EXPECT_EQ(width, 290);
  EXPECT_EQ(height, 133);

  SetAutoAnswer_Responder(AutoAnswer::Never);
  const int32_t r = ModeAlert_Ymp4Dialog("\"CC+Comm\"", "voltage clamp", "You must set either the YMP4 or Quillbrooke:",
                                         "Break", "set Quillbrooke", 2, false, false, LookAndEnd);
  EXPECT_EQ(r, 3) << "the exit test ended it";
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.texts[4], "YMP4 Remote is set to:");
  EXPECT_EQ(seen.texts[1], "\"CC+Comm\"");
  EXPECT_EQ(seen.texts[5], "Quillbrooke is set to:");
  EXPECT_EQ(seen.texts[2], "voltage clamp");
  EXPECT_EQ(seen.texts[3], "You must set either the YMP4 or Quillbrooke:");
  EXPECT_EQ(seen.texts[6], "Break");
  EXPECT_EQ(seen.texts[7], "set Quillbrooke");
  EXPECT_TRUE(seen.leftShown && seen.middleShown);
  EXPECT_EQ(seen.middleKey, 13) << "the default takes Return";
  EXPECT_EQ(seen.leftKey, 0);
  EXPECT_EQ(seen.inkInButtons, 2) << "both buttons are drawn";
  EXPECT_FALSE(d->Visible) << "hidden again";

  // Without a middle label the button is hidden; Return then presses nothing.
  seen = Seen{};
  ModeAlert_Ymp4Dialog("\"TEST\"", "voltage clamp", "You must set the YMP4 to \"VC\" or \"CC_Comm\"", "Break", "", 0,
                       false, false, LookAndEnd);
  EXPECT_TRUE(seen.leftShown);
  EXPECT_FALSE(seen.middleShown);
  EXPECT_EQ(seen.middleKey, 0);
  EXPECT_EQ(seen.inkInButtons, 1);
}

// A script's answer is logged with the question it took, so that its
// author learns the order of the questions; a question too long for a log
// line is cut short before its answer.
TEST_F(Ymp4ModeWindow, AScriptsAnswersGoToTheLog) {
  const std::string longer = "Set " + std::string(300, 'x');
  const struct {
    std::string instruction;
    int32_t item, result;
    std::string ending;  // of its log line
  } cases[] = {
      {"Set one:", 6, 1,
       " - YMP4 Remote is set to: \"CC+Comm\" Quillbrooke is set to: voltage clamp Set one: Break set Quillbrooke "
       "-> item 6"},
      {longer, 7, 2, "xxx... -> item 7"},
  };
  TempLog log;
  for (const auto& c : cases) {
    PushAnswer_Responder(ModalAnswer{c.item, {}});
    EXPECT_EQ(ModeAlert_Ymp4Dialog("\"CC+Comm\"", "voltage clamp", StrRef(std::string_view(c.instruction)), "Break",
                                   "set Quillbrooke", 2, false, false, LookAndEnd),
              c.result);
  }
  std::istringstream text(log.Text());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(cases)) << log.Text();
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with(cases[i].ending)) << lines[i];
  EXPECT_EQ(lines[1].size(), 255U) << lines[1];
}

TEST_F(Ymp4ModeWindow, ReturnSetsTheProgramToTheAmplifiersMode) {
  StartRemote();
  Panel(4);  // CC+Comm while the program is in voltage clamp
  std::string error;
  ASSERT_TRUE(RunScript_Headless("key return\n", error)) << error;
  Supervise();
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  ASSERT_EQ(Asked_Responder().size(), 1u);
  EXPECT_EQ(Asked_Responder()[0].defaultItem, 7);
  EXPECT_FALSE(ModeWindow()->Visible);
  EXPECT_TRUE(IsActive_Ymp4Ampl());
}

TEST_F(Ymp4ModeWindow, AnIllegalModeWindowClosesWhenThePanelIsTurned) {
  StartRemote();
  Panel(0);  // TEST: the program cannot follow
  SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
  {
    Ymp4LineEmu amp = Ymp4_JvtEmu(device_);
    TurnMode_Ymp4LineEmu(amp, 2, Now_EmuClock() + 3'000'000'000);  // to VC three seconds on
    SetYmp4_JvtEmu(device_, amp);
  }
  Supervise();
  ASSERT_EQ(Asked_Responder().size(), 1u) << "one window, closed by the amplifier";
  EXPECT_EQ(Asked_Responder()[0].defaultItem, 0);
  EXPECT_EQ(Asked_Responder()[0].texts[6], "") << "no middle button";
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  EXPECT_TRUE(IsActive_Ymp4Ampl());
  EXPECT_FALSE(ModeWindow()->Visible);
}

TEST_F(Ymp4ModeWindow, TheWindowClosesWhenThePanelTurnsToTheProgramsMode) {
  StartRemote();
  SetMode_Amplifier(RecordingMode::CClamp);
  Panel(3);  // CC without command: the program cannot follow
  SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
  {
    Ymp4LineEmu amp = Ymp4_JvtEmu(device_);
    TurnMode_Ymp4LineEmu(amp, 4, Now_EmuClock() + 2'000'000'000);  // to CC+Comm
    SetYmp4_JvtEmu(device_, amp);
  }
  Supervise();
  ASSERT_EQ(Asked_Responder().size(), 1u) << "the modes agree once the switch is turned";
  EXPECT_EQ(Asked_Responder()[0].texts[1], "\"CC\" (should be \"CC+Comm\")");
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  EXPECT_FALSE(FastCCMode_Ymp4Ampl);
  EXPECT_FALSE(ModeWindow()->Visible);
}

TEST_F(Ymp4ModeWindow, AQuitEndsTheWindow) {
  ASSERT_TRUE(InitDialog_Ymp4Dialog());
  SetAutoAnswer_Responder(AutoAnswer::Never);
  State_StimBase.runStatus = RunStatus::Quit;
  seen.endAfter = 1000;
  EXPECT_EQ(ModeAlert_Ymp4Dialog("\"TEST\"", "voltage clamp", "x", "Break", "", 0, false, false, LookAndEnd), 3);
  EXPECT_EQ(seen.passes, 0) << "a quit pending is not asked the exit test";
}

}  // namespace
}  // namespace ymp4dialogtest
