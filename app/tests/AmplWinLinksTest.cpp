// The amplifier window as the program links it: the window's sound switch
// makes the seal test sound the resistance it finds, a tone that cannot
// start turns the switch off, and the window built at start-up gets its
// activation, deactivation and before-event handlers, Edit > Copy with the
// window in front copies the amplifier's state listing, and the window's
// clipping indicator and read-outs follow the monitor at the pace of the
// program's clock.
#include "amplwin/tests/AmplWindowFixture.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Monitor.h"
#include "amplifier/StimSeal.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplifier/Ymp5n.h"
#include "amplwin/AmplEvents.h"
#include "amplwin/VavudUdi5.h"
#include "app/AmplWinLinks.h"
#include "app/Amplifier2Links.h"
#include "app/IOControls.h"
#include "app/ModuleRegistry.h"
#include "app/SeriesRun.h"
#include "dialog/ModDialogLoop.h"
#include "interface/Digitizer.h"
#include "editor/EditMenus.h"
#include "platform/Clipboard.h"
#include "protocol/ProtMacros.h"
#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "settings/SetupContext.h"
#include "shell/ModMenus.h"
#include "shell/ModSound.h"
#include "y5/Y5Panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace amplwinlinks {
namespace {

using namespace ampl;

struct Tone {
  std::vector<double> started;
  bool on = false;
  bool refuse = false;
};
Tone tone;

class AmplWinLinks : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    saved = Neighbours_Setup;
    Neighbours_Setup.soundAvailable = [](int32_t device) { return device == 2; };
    tone = Tone{};
    Redirect_ModSound(
        [](double hz, double) {
          if (tone.refuse) return false;
          tone.started.push_back(hz);
          tone.on = true;
          return true;
        },
        [] { tone.on = false; }, [] { return tone.on; });
    Install_AmplWinLinks();
    Install_Amplifier2Links();
    State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
  }
  void TearDown() override {
    Reset_ModSound();
    InstallHooks_StimSeal({});
    InstallHooks_TestSequence({});
    InstallDriverHooks_Amplifier({});
    InstallHooks_Monitor({});
    InstallMonitor_IOControls(nullptr);
    InstallDrivers_Ymp4({}, {});
    InstallHooks_Ymp4Ampl({});
    InstallStartHooks_AmplInit({});
    InstallBoardHooks_Ymp5n({});
    InstallParamHooks_Amplifier({});
    InstallHooks_AmplEvents({});
    Clear_ModuleRegistry();
    AmplWindowTest::TearDown();
    Neighbours_Setup = saved;
  }
  NeighbourHooks_Setup saved;
  // A 10 MOhm seal on the YMP16's current input: 1 nA for 10 mV.
  static bool Seal(double& r) { return CalcRmemb_StimSeal(0.0, 1e-9, 0.01, 0.0, 0, 1, 0, true, r); }
};

TEST_F(AmplWinLinks, TheSoundSwitchMakesTheSealTestSoundItsResistance) {
  ASSERT_NO_FATAL_FAILURE(Open());
  SoundHz_StimSeal = 100.0;
  double r = 0.0;
  // Switched off: the resistance is found, nothing sounds.
  ASSERT_TRUE(Seal(r));
  EXPECT_NEAR(r, 1e7, 1.0);
  EXPECT_TRUE(tone.started.empty());

  ASSERT_TRUE(Macro("SoundOn TRUE"));
  ASSERT_TRUE(SoundOn_AmplWinProcs());
  tone.started.clear();
  ASSERT_TRUE(Seal(r));
  // 10 MOhm at 100 Hz per megaohm.
  ASSERT_EQ(tone.started.size(), 1u);
  EXPECT_NEAR(tone.started[0], 1000.0, 1e-6);

  // A tone that cannot start turns the switch off, and the window shows it.
  tone.refuse = true;
  ASSERT_TRUE(Seal(r));
  EXPECT_FALSE(SoundOn_AmplWinProcs());
  EXPECT_FALSE(*static_cast<const bool*>(Item(kSoundOn).ValueRef));
  tone.refuse = false;
  tone.started.clear();
  ASSERT_TRUE(Seal(r));
  EXPECT_TRUE(tone.started.empty());
}

// While a series acquires, the window's amplifier items are refused to the
// user but not to a protocol's command text.
TEST_F(AmplWinLinks, AProtocolsCommandTextWorksTheWindowDuringASeries) {
  ASSERT_NO_FATAL_FAILURE(Open());
  State_StimBase.acquiring = true;
  ASSERT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  Macro("Mode 1");
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  EXPECT_TRUE(NotebookHas_DialogTest(list, "Function cannot run while acquiring a Series!"));
  EXPECT_TRUE(ExecuteMacroText_ProtMacros(StrRef("Y Mode 1")));
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::OnCell);
  EXPECT_FALSE(MacroRunning_ProtMacros());
}

// A protocol's amplifier event runs the window's automatic compensations:
// without a board to measure they fail, and the window lights both
// indicators (the driver's own runs would leave the window as it was).
TEST_F(AmplWinLinks, AnAmplifierEventRunsTheWindowsCompensations) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto on = [](int32_t item) { return *static_cast<const bool*>(Item(item).ValueRef); };
  ASSERT_FALSE(on(kCFastError));
  ASSERT_FALSE(on(kCSlowError));
  const double leak = State_Y5Types.GLeak;
  AmplifierEvent e;
  e.autoCFast = true;
  e.autoCSlow = true;
  e.withLeak = true;
  ExecuteAmplEvent_Amplifier(e);
  EXPECT_TRUE(on(kCFastError));
  EXPECT_TRUE(on(kCSlowError));
  EXPECT_EQ(State_Y5Types.GLeak, leak);
}

// The open-circuit potential on the YMP16 as the program links it: the
// window's lowest current-clamp gain is taken with current clamp, and the
// window's "Gentle CC-Switch" choice, used for the value, stays the user's.
TEST_F(AmplWinLinks, TheOpenCircuitPotentialTakesTheWindowsLowestCurrentClampGain) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  State_Y5Types.HasCCRange0 = State_Y5Types.HasCCRange1 = State_Y5Types.HasCCHighGains = true;
  SetCCGain_Y5Panel(2);
  ASSERT_EQ(State_Y5Types.CCGain, 2);
  GentleCCSwitch_VavudUdi5 = 0;
  ASSERT_TRUE(SetOCPMode_Amplifier());
  EXPECT_EQ(State_Y5Types.CCGain, 0);
  EXPECT_EQ(State_Y5Types.Mode, 2) << "current clamp";
  SetOCPValue_Amplifier(0.0);
  EXPECT_EQ(State_Y5Types.Mode, 2) << "current clamp";
  EXPECT_EQ(GentleCCSwitch_VavudUdi5, 0);
}

// The window follows the monitor as the program links them: every monitor
// pass, due or not, and a test zuzev cycle while a series acquires show the
// clipping latches (kept from their last reading while the interface is
// closed); a due pass shows what the inputs read; a sweep's clipping marks
// are what the indicator then shows.
TEST_F(AmplWinLinks, TheWindowFollowsTheMonitorsClippingAndReadings) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto on = [] { return *static_cast<const bool*>(Item(kClipping1).ValueRef); };
  const auto shown = [](int32_t item) { return *static_cast<const double*>(Item(item).ValueRef); };
  const auto read = [](int32_t adc) {
    return (AdcVolts_Amplifier[adc] + IO_Digitizer.ad[adc].offset) * IO_Digitizer.ad[adc].scale;
  };
  ASSERT_FALSE(on());
  ClippingSet_Y5Base = 1;
  State_StimBase.acquiring = true;
  MonitorAllParameters_StimSeal(false);
  State_StimBase.acquiring = false;
  EXPECT_TRUE(on()) << "the cycle while a series acquires";

  // With the interface closed the inputs read the holding; every input's
  // scale is entered by hand.
  for (ParamChannelRecord& c : Settings_Setup.AdcTheo) c.source = 16;
  State_Amplifier.lastVHold = 0.05;
  const SettingsRecord& s = Settings_Setup;
  ClippingSet_Y5Base = 0;
  MonitorLastUpdate_IOControls = 0.0;
  AllParameters_Monitor(0.0, true, false, false);
  EXPECT_FALSE(on()) << "a due pass";
  EXPECT_NE(read(s.CurrentIn), 0.0);
  EXPECT_DOUBLE_EQ(shown(kIpip1), read(s.CurrentIn));
  EXPECT_DOUBLE_EQ(shown(kVmon1), read(s.VoltageIn));
  ClippingSet_Y5Base = 1;
  AllParameters_Monitor(0.0, true, false, false);
  EXPECT_TRUE(on()) << "a pass that reads nothing";

  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  ASSERT_NE(boards.clipFlags, nullptr);
  ClippingSet_Y5Base = 0;
  EXPECT_EQ(boards.clipFlags(), 0);
  EXPECT_FALSE(on()) << "a sweep's marks";
  State_Amplifier.lastVHold = 0.0;
}

// The monitor's pace is the program's: on the desk's virtual clock a wait
// of the program makes the next pass due and its read-outs show what the
// inputs now read, while passes between, with no program time gone, keep
// what was shown.
TEST_F(AmplWinLinks, TheMonitorKeepsTheProgramsTime) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto shown = [](int32_t item) { return *static_cast<const double*>(Item(item).ValueRef); };
  const auto read = [](int32_t adc) {
    return (AdcVolts_Amplifier[adc] + IO_Digitizer.ad[adc].offset) * IO_Digitizer.ad[adc].scale;
  };
  // With the interface closed the inputs read the holding.
  for (ParamChannelRecord& c : Settings_Setup.AdcTheo) c.source = 16;
  const int32_t vmon = Settings_Setup.VoltageIn;
  State_Amplifier.lastVHold = 0.02;
  MonitorLastUpdate_IOControls = 0.0;
  AllParameters_Monitor(0.0, true, false, false);
  EXPECT_DOUBLE_EQ(MonitorLastUpdate_IOControls, ProgramTime_SeriesRun()) << "the pass took the program's time";
  const double first = shown(kVmon1);
  EXPECT_DOUBLE_EQ(first, read(vmon));

  State_Amplifier.lastVHold = 0.04;
  AllParameters_Monitor(0.0, true, false, false);
  EXPECT_DOUBLE_EQ(shown(kVmon1), first) << "no program time has gone";
  ProgramWait_SeriesRun(1.0);
  AllParameters_Monitor(0.0, true, false, false);
  EXPECT_NE(shown(kVmon1), first) << "a second of the program's time";
  EXPECT_DOUBLE_EQ(shown(kVmon1), read(vmon));
  EXPECT_DOUBLE_EQ(MonitorLastUpdate_IOControls, ProgramTime_SeriesRun());
  State_Amplifier.lastVHold = 0.0;
}

TEST_F(AmplWinLinks, TheWindowBuiltAtStartUpGetsItsOwnHandlers) {
  Clear_ModuleRegistry();
  Register_AmplWinLinks();
  ASSERT_TRUE(RunInitialize_ModuleRegistry()) << FailedStep_ModuleRegistry();
  ASSERT_TRUE(Open_RozudO5Zida());
  const DialogHandlers& h = Dialog_Ymp5Base.Handlers;
  EXPECT_EQ(h.ActivateProc, &Activate_AmplEvents);
  EXPECT_EQ(h.DeactivateProc, &Deactivate_AmplEvents);
  EXPECT_EQ(h.BeforeEventProc, &BeforeEvent_AmplEvents);
}

// Built again for settings that changed (hidden compensation controls make
// the window shorter), the window has its handlers back and is shown.
TEST_F(AmplWinLinks, TheWindowBuiltAgainHasItsHandlersBack) {
  Clear_ModuleRegistry();
  Register_AmplWinLinks();
  ASSERT_TRUE(RunInitialize_ModuleRegistry()) << FailedStep_ModuleRegistry();
  const int32_t height = ZoomHeight_RuvadE5Vavu;
  Settings_Setup.HideCompItems = true;
  Recreate_Amplifier();
  ASSERT_TRUE(Open_RozudO5Zida());
  EXPECT_LT(ZoomHeight_RuvadE5Vavu, height);
  EXPECT_TRUE(Dialog_Ymp5Base.Visible);
  const DialogHandlers& h = Dialog_Ymp5Base.Handlers;
  EXPECT_EQ(h.ActivateProc, &Activate_AmplEvents);
  EXPECT_EQ(h.DeactivateProc, &Deactivate_AmplEvents);
  EXPECT_EQ(h.BeforeEventProc, &BeforeEvent_AmplEvents);
}

// A start that found another amplifier than the configured one renames the
// window.
TEST_F(AmplWinLinks, AStartThatFoundAnotherAmplifierRenamesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(Item(0).Text, "YMP16 Amplifier");
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16Plus);
  SetTestZuzevTitle_Amplifier();
  EXPECT_STREQ(Item(0).Text, "YMP16_Plus Amplifier");
}

TEST_F(AmplWinLinks, EditCopyWithTheWindowInFrontCopiesTheAmplifiersStateListing) {
  if (EditMenu_ModMenus == 0) CreateAndAppend_EditMenus();
  // The listing's default flags for this test only.
  struct KeptFlags {
    std::vector<uint8_t> bytes{WriteFlags_ShowPulsedBase, WriteFlags_ShowPulsedBase + kFlagBytes_ShowPulsedBase};
    ~KeptFlags() { std::copy(bytes.begin(), bytes.end(), WriteFlags_ShowPulsedBase); }
  } kept;
  SetDefaultFlags_65();
  ASSERT_NO_FATAL_FAILURE(Open());
  Install_AmplEvents();
  DeactivateWindow_19(Dialog_Ymp5Base.Terminal, &Dialog_Ymp5Base);
  ASSERT_TRUE(ForceActive_ModDialogLoop(&Dialog_Ymp5Base));
  ASSERT_EQ(ClearScrap_Clipboard(), 0);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  std::string text;
  ASSERT_EQ(GetScrapText_Clipboard(text), 0) << "nothing was copied";
  EXPECT_NE(text.find("Clamp Mode:\tV-Clamp"), std::string::npos) << text;
}

}  // namespace
}  // namespace amplwinlinks
