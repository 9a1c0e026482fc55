// More of the amplifier window's items as the user works them: a test
// sequence named in the zuzev list, the last holding potential, the
// current-clamp ranges of the holding and zuzev amplitude, audio feedback,
// the protocol-assignment questions and the YMP4 family's switches.
#include "amplifier/StimSeal.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplwin/tests/AmplWindowFixture.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Responder.h"
#include "settings/SetupContext.h"
#include "shell/ModSound.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ampl;

struct Tone {
  double hz = 0, volume = 0;
  bool on = false;
  int32_t starts = 0;
  bool fails = false;
};
Tone tone;

int32_t modesSent = 0;

bool AskedFor(const std::string& text) {
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts)
      if (t.find(text) != std::string::npos) return true;
  return false;
}

class AmplItems : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    Reset_Responder();
    saved = Neighbours_Setup;
    Neighbours_Setup.soundAvailable = [](int32_t device) { return device == 2; };
    tone = Tone{};
    Redirect_ModSound(
        [](double hz, double volume) {
          ++tone.starts;
          if (tone.fails) return false;
          tone = Tone{hz, volume, true, tone.starts, false};
          return true;
        },
        [] { tone.on = false; }, [] { return tone.on; });
    modesSent = 0;
    std::memset(Settings_Setup.TestSeries, 0, sizeof Settings_Setup.TestSeries);
  }
  void TearDown() override {
    Reset_ModSound();
    InstallDrivers_Ymp4({}, {});
    SearchMode_Ymp4Ampl = false;
    FastCCMode_Ymp4Ampl = false;
    Settings_Setup.AmplProtocols = 0;
    AmplWindowTest::TearDown();
    Neighbours_Setup = saved;
    Reset_Responder();
  }
  // A YMP4 remote without its driver's lines: the modes it is sent are
  // counted.
  void OpenYmp4(AmplifierModel model) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(model);
    Ymp4Driver driver;
    driver.setMode = [] { ++modesSent; };
    InstallDrivers_Ymp4(driver, {});
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  NeighbourHooks_Setup saved;
};

TEST_F(AmplItems, ASequenceNamedInTheZuzevListBecomesTheTestZuzev) {
  WindowHooks_AmplProcs hooks;
  hooks.validTestSequence = [] { return std::strcmp(Settings_Setup.TestSeries[0], "Ramp") == 0; };
  InstallWindowHooks_AmplProcs(hooks);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("ZuzevMode 1"));
  ASSERT_EQ(ZuzevType_AmplProcs, 1);
  Assign_Strings(Settings_Setup.TestSeries[0], "Old");

  // Cancel keeps the old name and the type.
  PushAnswer_Responder({2, {"Ramp"}});
  ASSERT_TRUE(Macro("ZuzevMode 5"));
  EXPECT_TRUE(AskedFor("Name of Test Zided Sequence:"));
  EXPECT_STREQ(Settings_Setup.TestSeries[0], "Old");
  EXPECT_EQ(ZuzevType_AmplProcs, 1);
  EXPECT_EQ(Window_AmplProcs.zuzevModeIndex, 1);

  // A name that is no usable sequence keeps the old name and the type.
  PushAnswer_Responder({1, {"Nothing"}});
  ASSERT_TRUE(Macro("ZuzevMode 5"));
  EXPECT_STREQ(Settings_Setup.TestSeries[0], "Old");
  EXPECT_EQ(ZuzevType_AmplProcs, 1);

  PushAnswer_Responder({1, {"Ramp"}});
  ASSERT_TRUE(Macro("ZuzevMode 5"));
  EXPECT_STREQ(Settings_Setup.TestSeries[0], "Ramp");
  EXPECT_EQ(ZuzevType_AmplProcs, 4);
  EXPECT_EQ(Settings_Setup.VCTestZuzev, 4);
  EXPECT_EQ(Window_AmplProcs.zuzevModeIndex, 3);
  EXPECT_EQ(Entry(kZuzevMode, 4), "Ramp");
  // A sequence gives the zuzev its shape: amplitude and duration rest.
  EXPECT_FALSE(Item(kZuzevAmp).Enabled);
  EXPECT_FALSE(Item(kZuzevDur).Enabled);
}

TEST_F(AmplItems, LastVMembBringsBackTheLastHoldingInVoltageClamp) {
  static int32_t told = 0;
  told = 0;
  Hooks_AmplWinProcs hooks;
  hooks.updateIOControls = [] { ++told; };
  InstallHooks_AmplWinProcs(hooks);
  ASSERT_NO_FATAL_FAILURE(Open());
  State_Y5Types.VHoldSet = 0.05;
  Execute_ModDialog(&Dialog_Ymp5Base, kLastVHold);
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, 0.05);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.05);
  // The holding steps tell the I/O Control window as well.
  told = 0;
  Execute_ModDialog(&Dialog_Ymp5Base, kHoldDec2);
  EXPECT_NEAR(State_Amplifier.lastVHold, 0.049, 1e-12);
  EXPECT_GE(told, 1);
  ASSERT_TRUE(Macro("Mode 4"));
  Window_AmplProcs.iHold = 0;
  State_Amplifier.lastVHold = 0;
  Execute_ModDialog(&Dialog_Ymp5Base, kLastVHold);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0);
}

TEST_F(AmplItems, CurrentClampRangesFollowTheAmplifier) {
  const struct {
    AmplifierKind kind;
    // The YMP5/16's current-clamp gain, chosen in voltage clamp, takes
    // the gain range it needs into current clamp; there the step moves
    // within that range.
    uint8_t ccGain, gain;
    double ccStimScale;
    double range;
  } rows[] = {
      {AmplifierKind::Ymp5n, 0, 9, 0, 1},   {AmplifierKind::Ymp5n, 1, 9, 0, 10},
      {AmplifierKind::Ymp5n, 2, 2, 0, 100}, {AmplifierKind::Ymp5n, 3, 2, 0, 1000},
      {AmplifierKind::Ymp4, 0, 0, 1e-8, 100}, {AmplifierKind::Ymp4, 0, 0, 1e-10, 1},
      {AmplifierKind::Other, 0, 0, 1e-8, 1000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.kind)) + " " + std::to_string(r.ccGain) + " " +
                 std::to_string(r.ccStimScale));
    State_StimBase.amplifierKind = static_cast<uint8_t>(r.kind);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(r.kind == AmplifierKind::Ymp4    ? AmplifierModel::Ymp4Remote
                                                     : r.kind == AmplifierKind::Other ? AmplifierModel::Telegraph
                                                                                      : AmplifierModel::Ymp16);
    Settings_Setup.CCStimScale = r.ccStimScale;
    State_Y5Types.HasCCRange0 = State_Y5Types.HasCCRange1 = State_Y5Types.HasCCHighGains = true;
    ASSERT_NO_FATAL_FAILURE(Open());
    if (r.kind == AmplifierKind::Ymp5n) {
      ASSERT_TRUE(Macro("CCGain " + std::to_string(r.ccGain)));
    }
    ASSERT_TRUE(Macro("Mode 4"));
    if (r.kind == AmplifierKind::Ymp5n) {
      ASSERT_TRUE(Macro("Gain " + std::to_string(r.gain)));
    }
    EXPECT_DOUBLE_EQ(Item(kIHold).Max, r.range);
    EXPECT_DOUBLE_EQ(Item(kIHold).Min, -r.range);
    EXPECT_DOUBLE_EQ(Item(kZuzevAmp).Max, r.range);
    EXPECT_STREQ(Item(kIHold).Unit, " pA");
    // The holding steps stop at the range.
    Window_AmplProcs.iHold = r.range;
    Execute_ModDialog(&Dialog_Ymp5Base, kHoldInc1);
    EXPECT_DOUBLE_EQ(Window_AmplProcs.iHold, r.range);
    ASSERT_TRUE(Macro("Mode 3"));
    EXPECT_STREQ(Item(kZuzevAmp).Unit, " mV");
    EXPECT_DOUBLE_EQ(Item(kZuzevAmp).Max, 0.1);
    Shutdown_RozudO5Zida();
  }
}

TEST_F(AmplItems, SoundSoundsAtTenTimesItsFrequency) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Defined(kSoundOn));
  SoundHz_StimSeal = 50;
  SoundVolume_StimSeal = 0.5;
  ASSERT_TRUE(Macro("SoundOn TRUE"));
  EXPECT_TRUE(tone.on);
  EXPECT_DOUBLE_EQ(tone.hz, 500.0);
  EXPECT_DOUBLE_EQ(tone.volume, 0.5);
  // A new frequency sounds at once while the sound is on.
  ASSERT_TRUE(Macro("SoundHz 80"));
  EXPECT_DOUBLE_EQ(tone.hz, 10.0 * SoundHz_StimSeal);
  EXPECT_NE(tone.hz, 500.0);
  ASSERT_TRUE(Macro("SoundOn FALSE"));
  EXPECT_FALSE(tone.on);
  // Off, a new volume stays silent.
  const int32_t starts = tone.starts;
  ASSERT_TRUE(Macro("SoundVol 0.2"));
  EXPECT_FALSE(tone.on);
  EXPECT_EQ(tone.starts, starts);
  // A tone that cannot start leaves the switch off.
  tone.fails = true;
  ASSERT_TRUE(Macro("SoundOn TRUE"));
  EXPECT_FALSE(*static_cast<bool*>(Item(kSoundOn).ValueRef));
  // A new recording mode ends the sound.
  tone.fails = false;
  ASSERT_TRUE(Macro("SoundOn TRUE"));
  ASSERT_TRUE(tone.on);
  ASSERT_TRUE(Macro("Mode 1"));
  EXPECT_FALSE(tone.on);
}

TEST_F(AmplItems, AssignAsksForTheButtonAndItsProtocol) {
  Settings_Setup.AmplProtocols = 3;
  Hooks_AmplWinProcs hooks;
  hooks.protocolExists = [](const char* name) { return std::string(name) == "IV"; };
  InstallHooks_AmplWinProcs(hooks);
  ASSERT_NO_FATAL_FAILURE(Open());
  PushAnswer_Responder({1, {"2"}});
  PushAnswer_Responder({2, {"IV"}});
  ASSERT_TRUE(Macro("ProtAssign 0"));
  EXPECT_TRUE(AskedFor("Index of Amplifier Protocol [1..3]:"));
  EXPECT_TRUE(AskedFor("Name of Amplifier Protocol [2]:"));
  EXPECT_STREQ(Settings_Setup.AmplProtName[1], "") << "Cancel ends it";
  PushAnswer_Responder({1, {"2"}});
  PushAnswer_Responder({1, {"IV"}});
  ASSERT_TRUE(Macro("ProtAssign 0"));
  EXPECT_STREQ(Settings_Setup.AmplProtName[1], "IV");
  EXPECT_STREQ(Item(kProtocol0 + 1).Text, "IV");
}

TEST_F(AmplItems, Ymp4SearchModeIsSentOnlyInVoltageClamp) {
  ASSERT_NO_FATAL_FAILURE(OpenYmp4(AmplifierModel::Ymp4Remote));
  ASSERT_TRUE(Item(kSearchMode).Executable);
  ASSERT_TRUE(Macro("SearchMode TRUE"));
  EXPECT_TRUE(SearchMode_Ymp4Ampl);
  EXPECT_EQ(modesSent, 1);
  ASSERT_TRUE(Macro("Mode 4"));
  EXPECT_EQ(modesSent, 2);
  // In current clamp the switch rests (the driver has left search mode).
  EXPECT_FALSE(Item(kSearchMode).Enabled);
  Macro("SearchMode FALSE");
  EXPECT_EQ(modesSent, 2);
}

TEST_F(AmplItems, Ymp4FilterIsSentAndShown) {
  static double sent = 0;
  static int32_t shown = 0;
  WindowHooks_AmplProcs window;
  window.setCurrFilter = [](double hz) { sent = hz; };
  InstallWindowHooks_AmplProcs(window);
  Hooks_AmplWinProcs hooks;
  hooks.updateBandwidth = [] { ++shown; };
  InstallHooks_AmplWinProcs(hooks);
  ASSERT_NO_FATAL_FAILURE(OpenYmp4(AmplifierModel::Ymp4Remote));
  // The YMP5/16 layout has no YMP4 filter list: its item is worked directly.
  DialogItem& filter = Item(kFilter2);
  ASSERT_EQ(filter.ValueRef, &Window_AmplProcs.filter2Index);
  ASSERT_TRUE(filter.Executable);
  Window_AmplProcs.filter2Index = 8;
  filter.ActionProc();
  EXPECT_DOUBLE_EQ(sent, 10000.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, 10000.0);
  EXPECT_EQ(shown, 1);
  // Current clamp brings the filter down to 5 kHz.
  ASSERT_TRUE(Macro("Mode 4"));
  EXPECT_EQ(Window_AmplProcs.filter2Index, 6);
  EXPECT_DOUBLE_EQ(sent, 5000.0);
  EXPECT_TRUE(jvttest::NotebookHas("The YMP4 current bandwidth must be 5kHz or lower in CC-mode!"));
}

TEST_F(AmplItems, ALocalYmp4sSwitchesOnlyShowItsFrontPanel) {
  ASSERT_NO_FATAL_FAILURE(OpenYmp4(AmplifierModel::Ymp4Local));
  EXPECT_FALSE(Item(kSearchMode).Executable);
  Macro("SearchMode TRUE");
  EXPECT_FALSE(SearchMode_Ymp4Ampl);
  ASSERT_TRUE(Macro("Mode 1"));
  EXPECT_EQ(modesSent, 0);
}

TEST_F(AmplItems, AGainTheAmplifierReportsIsShownNotChosen) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Telegraph);
  Settings_Setup.HardRGB = {0x1111, 0x2222, 0x3333};
  Settings_Setup.TextRGB = {0x4444, 0x5555, 0x6666};
  Settings_Setup.IGain.source = 3;  // a telegraph input
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(Item(kGain).Executable);
  EXPECT_EQ(Item(kGain).BackColor.red, 0x1111);
  // New colours keep it in the hardware's colour.
  BroadcastCall_AmplProcs(2);
  EXPECT_EQ(Item(kGain).BackColor.red, 0x1111);
  Shutdown_RozudO5Zida();
  Settings_Setup.IGain.source = 17;  // chosen by the user from the gain list
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Item(kGain).Executable);
  EXPECT_EQ(Item(kGain).BackColor.red, 0x4444);
  ASSERT_TRUE(Macro("Gain 9"));
  EXPECT_EQ(GainItem_AmplGain.entry, 9);
  Shutdown_RozudO5Zida();

  // A local YMP4's front panel sets the gain.
  ASSERT_NO_FATAL_FAILURE(OpenYmp4(AmplifierModel::Ymp4Local));
  GainItem_AmplGain.entry = 4;
  Macro("Gain 9");
  EXPECT_EQ(GainItem_AmplGain.entry, 4);
}

TEST_F(AmplItems, AJvt23sInputRangeIsChosenInputByInput) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16Plus);
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt23);
  const InterfaceType before = GetBoardType_JVT();
  ASSERT_EQ(SetBoardType_JVT(1), InterfaceState::Closed);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Item(kAdcRange).Executable);
  ASSERT_TRUE(Macro("AdcRangeIndex 2"));
  ASSERT_TRUE(Macro("AdcRange 3"));
  EXPECT_EQ(Settings_Setup.AdcInputRanges[2], 3);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[2], 32000.0);
  // Another input shows and sets its own range.
  ASSERT_TRUE(Macro("AdcRangeIndex 1"));
  EXPECT_EQ(Item(kAdcRange).ValueRef, &Settings_Setup.AdcInputRanges[1]);
  ASSERT_TRUE(Macro("AdcRange 1"));
  EXPECT_EQ(Settings_Setup.AdcInputRanges[1], 1);
  EXPECT_EQ(Settings_Setup.AdcInputRanges[2], 3);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[1], 6400.0);
  Settings_Setup.AdcInputRanges[1] = Settings_Setup.AdcInputRanges[2] = 0;
  SetBoardType_JVT(static_cast<int32_t>(before));
}

}  // namespace
