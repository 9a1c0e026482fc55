/*
 * Checks how the amplifier settings pass through the configuration text file and which defaults
 * and repairs apply on reading. It also covers the channels and scales each model sets, and what
 * switching the model does to the interface, the version letter and the amplifier kinds. WritePass
 * and ReadPass run the same settings procedure in its two directions over a text image held in
 * memory. A round trip therefore checks writing, key order and reading together.
 */
#include "amplifier/AmplInit.h"
#include "amplifier/tests/AmpFixture.h"
#include "interface/Y5AD.h"
#include "settings/SetupContext.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using amptest::AmpTest;

// The image is set up for writing, the settings procedure fills it, and its bytes are returned for
// searching and for reading back.
std::string WritePass() {
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  EXPECT_TRUE(ProcessSettings_Amplifier(true));
  return image.bytes;
}

// The read direction's result is not checked; the cases look at the settings it leaves behind.
void ReadPass(const std::string& text) {
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  ProcessSettings_Amplifier(false);
}

// Several keys are searched for by position, so their relative order in the written text is part
// of what is checked, not only their presence.
TEST_F(AmpTest, AmplifierKeysRoundTripInTheirOrder) {
  Context_SetupProcs.programKind = 0;
  AmplSettings a;
  a.rmembDelay = 0.25;
  a.cSlowCycles = 7;
  a.vrefX2On[3] = true;
  a.ccGain[2] = 3;
  a.selectorVersion = 'B';
  Assign_Strings(a.serialNumber1, StrRef("840-123"));
  a.rsCompOvershoot = 0.05;
  a.rsCompBackoff = 0.07;
  SetAmplSettings_AmplInit(a);
  Settings_Setup.Amplifier.soundHz = 440.0;
  Settings_Setup.Amplifier.soundVol = 0.5;
  Assign_Strings(Settings_Setup.Amplifier.startupName, StrRef("MYSETUP"));
  const std::string text = WritePass();
  EXPECT_LT(text.find("Ampl_RmembDelay"), text.find("Ampl_TimeoutCSlow"));
  EXPECT_LT(text.find("Ampl_CCGain7"), text.find("Ampl_YmpKind"));
  EXPECT_LT(text.find("Ampl_SoundVol"), text.find("Ampl_Visible0"));
  EXPECT_NE(text.find("Ampl_StartupName"), std::string::npos);

  // The record and the sound frequency are cleared first, so every value checked afterwards must
  // have come from the text.
  SetAmplSettings_AmplInit(AmplSettings{});
  Settings_Setup.Amplifier.soundHz = 0;
  ReadPass(text);
  const AmplSettings b = GetAmplSettings_AmplInit();
  EXPECT_DOUBLE_EQ(b.rmembDelay, 0.25);
  EXPECT_EQ(b.cSlowCycles, 7);
  EXPECT_TRUE(b.vrefX2On[3]);
  EXPECT_EQ(b.ccGain[2], 3);
  EXPECT_EQ(b.selectorVersion, 'B');
  EXPECT_STREQ(b.serialNumber1, "840-123");
  EXPECT_DOUBLE_EQ(b.rsCompOvershoot, 0.05);
  EXPECT_DOUBLE_EQ(b.rsCompBackoff, 0.07);
  EXPECT_DOUBLE_EQ(Settings_Setup.Amplifier.soundHz, 440.0);
  EXPECT_STREQ(Settings_Setup.Amplifier.startupName, "MYSETUP");
}

// Timeouts of 0 and -1 fall back to 8 while 3 is kept. Only one of the Rs overshoot/backoff pair
// is present, so both take 0.02. SoundHz is given but SoundVol is not, and both likewise come back
// at their defaults, 100 and 1.0. The three names are absent and take SETUP, SEAL and WHOLE-CELL.
TEST_F(AmpTest, MissingKeysTakeTheirDefaults) {
  Context_SetupProcs.programKind = 0;
  AmplSettings a;
  a.rsCompOvershoot = 0.3;
  a.rsCompBackoff = 0.4;
  SetAmplSettings_AmplInit(a);
  Settings_Setup.Amplifier.soundHz = 440.0;
  Settings_Setup.Amplifier.soundVol = 0.5;
  ReadPass("Ampl_TimeoutCSlow  0\nAmpl_TimeoutCFast  -1\nAmpl_TimeoutOffset  3\nAmpl_RsCompOvershoot  0.1\n"
           "Ampl_SoundHz  200\n");
  const AmplSettings b = GetAmplSettings_AmplInit();
  EXPECT_DOUBLE_EQ(b.timeoutCSlow, 8.0);
  EXPECT_DOUBLE_EQ(b.timeoutCFast, 8.0);
  EXPECT_DOUBLE_EQ(b.timeoutOffset, 3.0);
  EXPECT_DOUBLE_EQ(b.rsCompOvershoot, 0.02) << "one key of the pair missing: both default";
  EXPECT_DOUBLE_EQ(b.rsCompBackoff, 0.02);
  EXPECT_DOUBLE_EQ(Settings_Setup.Amplifier.soundHz, 100.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.Amplifier.soundVol, 1.0);
  EXPECT_STREQ(Settings_Setup.Amplifier.startupName, "SETUP");
  EXPECT_STREQ(Settings_Setup.Amplifier.oncellName, "SEAL");
  EXPECT_STREQ(Settings_Setup.Amplifier.wholeCellName, "WHOLE-CELL");
}

// A record that holds no C-slow cycles or stimulus (as an older first start
// wrote it) would leave every automatic C-slow unable to measure.
TEST_F(AmpTest, CSlowMeasurementNeedsCyclesAndAStimulus) {
  // Zero or negative cycles or stimulus volts read as 10 cycles and 0.005 V. Positive values, such
  // as 4 and 0.002, are kept as written.
  Context_SetupProcs.programKind = 0;
  const struct {
    const char* text;
    int32_t cycles;
    double volts;
  } cases[] = {
      {"Ampl_CSlowCycles 0\nAmpl_CSlowStimVolts  0\n", 10, 0.005},
      {"Ampl_CSlowCycles -3\nAmpl_CSlowStimVolts  -0.01\n", 10, 0.005},
      {"Ampl_CSlowCycles 4\nAmpl_CSlowStimVolts  0.002\n", 4, 0.002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetAmplSettings_AmplInit(AmplSettings{});
    ReadPass(c.text);
    const AmplSettings b = GetAmplSettings_AmplInit();
    EXPECT_EQ(b.cSlowCycles, c.cycles);
    EXPECT_DOUBLE_EQ(b.cSlowStimVolts, c.volts);
  }
  // The first-start defaults supply the same 10 cycles and 0.005 V to an empty record.
  SetAmplSettings_AmplInit(AmplSettings{});
  SetInitSettings_Amplifier();
  EXPECT_EQ(GetAmplSettings_AmplInit().cSlowCycles, 10);
  EXPECT_DOUBLE_EQ(GetAmplSettings_AmplInit().cSlowStimVolts, 0.005);
}

// Expected voltage-in, current-in and hold-out channels, then the voltage-clamp stimulus,
// current-clamp stimulus and Vmon scales.
struct DefaultCase {
  uint8_t model;
  char version;
  int16_t v, i, h;
  double vcStim, ccStim, vmon;
};

class DefaultChannels : public AmpTest, public ::testing::WithParamInterface<DefaultCase> {};

// All three scales start at 9.0, so a case expecting 9.0 shows that the model leaves that scale
// alone. Model 9 sets none of them, and model 3 sets only the current-clamp scale.
TEST_P(DefaultChannels, ModelGivesChannelsAndScales) {
  const DefaultCase& c = GetParam();
  Settings_Setup.ActiveAmpl = c.model;
  Settings_Setup.AmplVersion = c.version;
  Settings_Setup.VCStimScale = 9.0;
  Settings_Setup.CCStimScale = 9.0;
  Settings_Setup.VmonInScale = 9.0;
  ActiveAmplToAmplKind_Amplifier();
  InitAdcAndDac_AmplInit();
  EXPECT_EQ(Settings_Setup.VoltageIn, c.v);
  EXPECT_EQ(Settings_Setup.CurrentIn, c.i);
  EXPECT_EQ(Settings_Setup.HoldOut, c.h);
  EXPECT_DOUBLE_EQ(Settings_Setup.VCStimScale, c.vcStim);
  EXPECT_DOUBLE_EQ(Settings_Setup.CCStimScale, c.ccStim);
  EXPECT_DOUBLE_EQ(Settings_Setup.VmonInScale, c.vmon);
}

// Model 5's version letter picks its scales: 'D' gives 0.2 and 'B' gives 0.1. Every listed model
// uses channels 5, 6 and 3.
INSTANTIATE_TEST_SUITE_P(AmplInit, DefaultChannels,
                         ::testing::Values(DefaultCase{5, 'D', 5, 6, 3, 0.2, 1e-10, 0.2},
                                           DefaultCase{6, 'B', 5, 6, 3, 0.1, 1e-10, 0.1},
                                           DefaultCase{7, 0, 5, 6, 3, 0.1, 1e-10, 0.1},
                                           DefaultCase{8, 0, 5, 6, 3, 0.02, 2e-9, 0.1},
                                           DefaultCase{9, 0, 5, 6, 3, 9.0, 9.0, 9.0},
                                           DefaultCase{3, 0, 5, 6, 3, 9.0, 1e-9, 9.0}));

// The model switched to, the version letter before the switch, and the interface, version letter,
// amplifier kind and YMP5/16 board kind expected after it.
struct SwitchCase {
  uint8_t model;
  char versionBefore;
  uint8_t adBoard;
  char version;
  AmplifierKind kind;
  uint8_t y5Kind;
};

class ModelSwitch : public AmpTest, public ::testing::WithParamInterface<SwitchCase> {};

// The interface starts as 4. Models 0 to 4 move it and set their own version letter. Models 5 and
// 6 keep interface 4 and the earlier letter, and model 8 clears the letter and gives the kind
// Other. A model that leaves the interface at 4 reports no own interface.
TEST_P(ModelSwitch, ModelSwitchSetsInterfaceVersionAndKinds) {
  const SwitchCase& c = GetParam();
  Settings_Setup.ADBoard = 4;
  Settings_Setup.AmplVersion = c.versionBefore;
  EXPECT_EQ(ChangeAmplifier_AmplInit(c.model), c.model);
  EXPECT_EQ(Settings_Setup.ADBoard, c.adBoard);
  // The configuration window refuses any other interface for the same model.
  EXPECT_EQ(OwnInterface_AmplInit(c.model), c.adBoard == 4 ? kNoOwnInterface_AmplInit : c.adBoard);
  EXPECT_EQ(Settings_Setup.AmplVersion, c.version);
  EXPECT_EQ(Kind_Amplifier(), c.kind);
  EXPECT_EQ(Board_Y5AD.amplKind, c.y5Kind);
}

INSTANTIATE_TEST_SUITE_P(AmplInit, ModelSwitch,
                         ::testing::Values(SwitchCase{0, 'X', 3, 'A', AmplifierKind::Kelo40, 6},
                                           SwitchCase{1, 'X', 3, 'T', AmplifierKind::Ymp5n, 5},
                                           SwitchCase{2, 'X', 1, 'Q', AmplifierKind::Ymp5n, 4},
                                           SwitchCase{3, 'X', 2, 'U', AmplifierKind::Ymp5n, 3},
                                           SwitchCase{4, 'X', 0, 'D', AmplifierKind::Ymp5n, 2},
                                           SwitchCase{5, 'C', 4, 'C', AmplifierKind::Ymp400, 1},
                                           SwitchCase{6, 'B', 4, 'B', AmplifierKind::Ymp4, 1},
                                           SwitchCase{8, 'B', 4, 0, AmplifierKind::Other, 0}));

// Same model and equal board counts compare equal. Setting the board count to 2 against an old
// count of 0 differs. Once the board counts match, changing the old model to 7 differs again.
TEST_F(AmpTest, DifferentAmplifierComparesModelAndBoards) {
  Settings_Setup.ActiveAmpl = 5;
  Settings_Setup.OldAmpl = 5;
  EXPECT_FALSE(DifferentAmplifier_AmplInit());
  Settings_Setup.AmplBoards = 2;
  EXPECT_TRUE(DifferentAmplifier_AmplInit());
  Settings_Setup.OldBoards = 2;
  Settings_Setup.OldAmpl = 7;
  EXPECT_TRUE(DifferentAmplifier_AmplInit());
}

}  // namespace
