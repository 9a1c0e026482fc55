// The I/O Control pane's scaling: the check that no AD channel feeds two
// channels, the scaling dialog's offset in the interface's own units, the
// refused factor 0, the AD row's live scale, the DA scaling choice and the
// listing lines.
#include "setupwin/SetupScaling.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "amplifier/Lookups.h"
#include "amplifier/Ymp5n.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"

#include <cmath>

namespace setupwintest {
namespace {

// A choice's button n is the alert's item n + 1.
constexpr int32_t kScaling = 2, kConfirm = 1, kCancel = 2;

// SetUp gives every AD channel 3200 units per volt, so offsets are computed from a known value
// unless a test changes a channel.
class SetupScalingTest : public SetupWinTest {
 protected:
  void SetUp() override {
    SetupWinTest::SetUp();
    std::fill(std::begin(AdcUnitsPerVolt_JVTBase), std::end(AdcUnitsPerVolt_JVTBase), 3200.0);
  }
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
};

// The function returns the first AD channel read by two records, or -1 if none is. Sources of 16
// and above are not AD channels.
TEST_F(SetupScalingTest, AnADChannelReadTwiceIsNamed) {
  const struct {
    const char* what;
    void (*set)(SettingsRecord&);
    int32_t twice;
  } cases[] = {
      {"none", [](SettingsRecord&) {}, -1},
      {"temperature and bandwidth on AD-3",
       [](SettingsRecord& s) { s.Temperature.source = s.Bandwidth.source = 3; }, 3},
      {"an AD record reading the current gain's channel",
       [](SettingsRecord& s) {
         // The current gain and the AD record at index 9 both read AD-5, so 5 is returned.
         s.IGain.source = 5;
         s.AdcTheo[9].source = 5;
       },
       5},
      {"an AD record read by a user parameter",
       [](SettingsRecord& s) {
         // The answer is 7, the AD record's own index, not its source 2: the user parameter reads
         // channel 7, which the record at index 7 also uses.
         s.UserParam[4].source = 7;
         s.AdcTheo[7].source = 2;
       },
       7},
      {"sources of 16 and above mark nothing",
       [](SettingsRecord& s) { s.Temperature.source = s.Bandwidth.source = s.AdcTheo[1].source = 16; }, -1},
  };
  // Each case starts from freshly initialised settings, so no case sees another's sources.
  for (const auto& c : cases) {
    InitSettings_SetupProcs(false);
    c.set(Settings_Setup);
    EXPECT_EQ(FirstUsedTwice_SetupScaling(Settings_Setup), c.twice) << c.what;
  }
}

// AD-3 is taken by the temperature, so choosing it for the bandwidth is refused and the bandwidth
// keeps 16. After the responder is cleared, AD-4 passes without an alert.
TEST_F(SetupScalingTest, ASourceAlreadyInUseIsRefusedInTheWindow) {
  Settings_Setup.Temperature.source = 3;
  Settings_Setup.Bandwidth.source = 16;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  Play("S BandwidthAdc 3");
  EXPECT_TRUE(AskedAbout("AD-3 is already used!"));
  EXPECT_EQ(Settings_Setup.Bandwidth.source, 16);
  Reset_Responder();
  Play("S BandwidthAdc 4");
  EXPECT_FALSE(AskedAbout("already used"));
  EXPECT_EQ(Settings_Setup.Bandwidth.source, 4);
}

// An AD record can't use its own channel as its source, so the source stays as it was.
TEST_F(SetupScalingTest, TheChosenADChannelCannotReadItself) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  Play("S AdcScale 4");
  const uint8_t before = Settings_Setup.AdcTheo[4].source;
  Play("S ScaleAdc 4");
  EXPECT_TRUE(AskedAbout("Adc Scale: ADC source cannot be the ADC itself!"));
  EXPECT_EQ(Settings_Setup.AdcTheo[4].source, before);
}

// The offset is shown in the source channel's own units per volt, not in a
// fixed 3200.
TEST_F(SetupScalingTest, TheOffsetIsShownInTheInterfacesUnitsPerVolt) {
  // The shown offset is offset x factor x units per volt: 0.5 x 1e-3 x 3200 = 1.6, and with 3276.8
  // units per volt it is 1.6384.
  EXPECT_DOUBLE_EQ(ShownOffset_SetupScaling(0.5, 1e-3, 3200), 1.6);
  EXPECT_DOUBLE_EQ(ShownOffset_SetupScaling(0.5, 1e-3, 3276.8), 1.6384);
  ParamChannelRecord& r = Settings_Setup.Temperature;
  r.source = 2;
  r.factor = 1e-3;
  r.offset = 0.5;
  AdcUnitsPerVolt_JVTBase[2] = 3276.8;
  ASSERT_NO_FATAL_FAILURE(Open());
  // The first answer picks the scaling button in the choice alert. The second confirms the values
  // dialog with a new factor and the shown offset, which the test then converts back.
  PushAnswer_Responder(ModalAnswer{kScaling, {}});
  PushAnswer_Responder(ModalAnswer{kConfirm, {"2e-3", "1.6384"}});
  ScaleItem_113("Temperature", r, 180);
  EXPECT_TRUE(AskedAbout("1.6384"));
  EXPECT_DOUBLE_EQ(r.factor, 2e-3);
  // 1.6384 / (3276.8 x 2e-3) = 0.25.
  EXPECT_DOUBLE_EQ(r.offset, 0.25);
}

TEST_F(SetupScalingTest, AFactorOfZeroIsRefusedAndTheRecordKept) {
  double offset = 7;
  // A factor of 0 is refused with a message, and the offset passed in keeps its value, 7.
  EXPECT_STREQ(TakeScale_SetupScaling(0, 1, 3200, offset), "The Scale Factor cannot be 0!");
  EXPECT_EQ(offset, 7);
  ParamChannelRecord& r = Settings_Setup.Temperature;
  r.source = 2;
  r.factor = 1e-3;
  r.offset = 0.5;
  ASSERT_NO_FATAL_FAILURE(Open());
  PushAnswer_Responder(ModalAnswer{kScaling, {}});
  PushAnswer_Responder(ModalAnswer{kConfirm, {"0", "1"}});
  // In the window the refusal leaves both factor and offset as they were, so no division by the 0
  // factor reaches the offset.
  ScaleItem_113("Temperature", r, 180);
  EXPECT_TRUE(AskedAbout("The Scale Factor cannot be 0!"));
  EXPECT_EQ(r.factor, 1e-3);
  EXPECT_EQ(r.offset, 0.5);
  EXPECT_TRUE(std::isfinite(r.offset));
}

// AD record 6 has source 16, so its button reads 'scale'. Confirming factor 2 sets its default
// value, its value and the digitizer's live scale at once, and marks the I/O window for
// rebuilding.
TEST_F(SetupScalingTest, ScalingTheChosenADChannelSetsItsLiveScale) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  Play("S AdcScale 6");
  ParamChannelRecord& r = Settings_Setup.AdcTheo[6];
  ASSERT_EQ(r.source, 16);
  EXPECT_STREQ(W().Items[155]->Text, "scale");
  PushAnswer_Responder(ModalAnswer{kScaling, {}});
  PushAnswer_Responder(ModalAnswer{kConfirm, {"2", "0"}});
  Play("S ScaleScale");
  EXPECT_EQ(r.defaultValue, 2.0);
  EXPECT_EQ(r.value, 2.0);
  EXPECT_EQ(IO_Digitizer.ad[6].scale, 2.0);
  EXPECT_TRUE(Pending_SetupDialog.recreateIODialog);
}

// Picking the lookup choice (button 3) and then cancelling leaves the equation mode and text as
// they were, and no DA change is noted.
TEST_F(SetupScalingTest, ACancelledDaScalingLeavesTheChannelAsItWas) {
  constexpr int32_t kLookup = 3;
  DacChannelRecord& d = Settings_Setup.DacTheo[2];
  d.mode = uint8_t(DacScalingMode::Equation);
  Assign_Strings(d.text, "2*x");
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  Play("S DacScale 2");
  PushAnswer_Responder(ModalAnswer{kLookup, {}});
  PushAnswer_Responder(ModalAnswer{kCancel, {}});
  Play("S DacTable");
  EXPECT_TRUE(AskedAbout("Scale Dac output using:"));
  EXPECT_EQ(d.mode, uint8_t(DacScalingMode::Equation));
  EXPECT_STREQ(d.text, "2*x");
  EXPECT_FALSE(DacTheoChanged_SetupDialogBase);
}

// Choosing a factor switches the mode and clears the text at once. The factor reaches the settings
// and the digitizer only on ExitDialog.
TEST_F(SetupScalingTest, AFactorChosenForADaChannelIsAppliedOnLeaving) {
  constexpr int32_t kFactor = 4;
  DacChannelRecord& d = Settings_Setup.DacTheo[2];
  d.mode = uint8_t(DacScalingMode::Equation);
  Assign_Strings(d.text, "2*x");
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  Play("S DacScale 2");
  PushAnswer_Responder(ModalAnswer{kFactor, {}});
  PushAnswer_Responder(ModalAnswer{kConfirm, {"0.5"}});
  Play("S DacTable");
  EXPECT_EQ(d.mode, uint8_t(DacScalingMode::Factor));
  EXPECT_STREQ(d.text, "");
  EXPECT_TRUE(W().Items[245]->Enabled);
  ASSERT_TRUE(ExitDialog_SetupDialog());
  EXPECT_EQ(d.scale, 0.5);
  EXPECT_EQ(IO_Digitizer.da[2].scale, 0.5);
}

// A macro plays into the window before its activation arrives: the factor
// dialog shows the channel's own factor, and leaving keeps every other
// channel's scaling (no 0 written into them).
TEST_F(SetupScalingTest, AMacroBeforeTheActivationScalesWithTheChannelsOwnFactors) {
  // Every DA channel gets its own factor, 0.25 x (index + 1), so a 0 or a wrong factor written
  // into any of them shows.
  constexpr int32_t kFactor = 4;
  for (int32_t dac = 0; dac < 8; ++dac) {
    Settings_Setup.DacTheo[dac].mode = uint8_t(DacScalingMode::Factor);
    Settings_Setup.DacTheo[dac].scale = 0.25 * (dac + 1);
    IO_Digitizer.da[dac].scale = 0.25 * (dac + 1);
  }
  ASSERT_TRUE(Initialize_SetupDialog());
  // Opening without the fixture's Open lets the macro lines play before the loop delivers the
  // activation. RunLoop below delivers it afterwards.
  Open_SetupDialog();
  Play("S PaneIO");
  Play("S DacScale 2");
  PushAnswer_Responder(ModalAnswer{kFactor, {}});
  // A confirm without typed text accepts the proposed factor, which must be DA-2's own 0.75 rather
  // than 0.
  PushAnswer_Responder(ModalAnswer{kConfirm, {}});
  Play("S DacTable");
  EXPECT_FALSE(AskedAbout("The Scale Factor cannot be 0!"));
  RunLoop();
  ASSERT_TRUE(ExitDialog_SetupDialog());
  // Channels that IsStimDac_Ymp5n marks are skipped; every other channel must keep its factor.
  for (int32_t dac = 0; dac < 8; ++dac) {
    if (IsStimDac_Ymp5n(dac)) continue;
    EXPECT_EQ(Settings_Setup.DacTheo[dac].scale, 0.25 * (dac + 1)) << dac;
    EXPECT_EQ(IO_Digitizer.da[dac].scale, 0.25 * (dac + 1)) << dac;
  }
}

// Right-aligns a head in 28 columns. For example, 'Stim-2 equation: ' has 17 characters and gets
// 11 leading spaces.
std::string Aligned(const std::string& head) { return std::string(28 - head.size(), ' ') + head; }

// A source of 16 lists the default value. An AD source lists its lookup file after 'AD-n:'. Source
// 18 gives only the name unless the second argument is true, and then it lists the amplifier gain.
TEST_F(SetupScalingTest, ListingLinesAlignTheirSourceIn28Characters) {
  ParamChannelRecord r{};
  Assign_Strings(r.name, "Temperature");
  r.source = 16;
  r.defaultValue = 22;
  std::string line = ParamScalingLine_SetupScaling(r, false);
  EXPECT_EQ(line.substr(0, 28), Aligned("Temperature default:  "));
  EXPECT_NE(line.find("22"), std::string::npos) << line;
  r.source = 2;
  r.factor = 1e-3;
  Assign_Strings(r.text, "gain.tab");
  line = ParamScalingLine_SetupScaling(r, false);
  EXPECT_EQ(line, Aligned("Temperature AD-2:  ") + "lookup: gain.tab");
  // Amplifier gains are listed for AD channels only.
  r.source = 18;
  EXPECT_EQ(ParamScalingLine_SetupScaling(r, false), "Temperature");
  EXPECT_EQ(ParamScalingLine_SetupScaling(r, true), Aligned("Temperature scale:  ") + "YMP4/OVZ4 gain");
  DacChannelRecord d{};
  Assign_Strings(d.name, "Stim-2");
  d.mode = uint8_t(DacScalingMode::Equation);
  Assign_Strings(d.text, "2*x");
  EXPECT_EQ(DacScalingLine_SetupScaling(d), Aligned("Stim-2 equation: ") + "2*x");
}

// The List button writes the scaling lines to the notebook, here the temperature's default line.
TEST_F(SetupScalingTest, TheListButtonWritesTheListing) {
  Assign_Strings(Settings_Setup.Temperature.name, "Temperature");
  Settings_Setup.Temperature.source = 16;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  Play("S List");
  EXPECT_TRUE(NotebookHas_DialogTest(list_, "Temperature default:  "));
}

}  // namespace
}  // namespace setupwintest
