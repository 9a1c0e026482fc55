/*
 * Tests the SECM amplifier helpers for each board mode: the instruction text a mode builds, the
 * source kind, channel and unit it measures, the gains taken from digitizer input scaling or from
 * Y5 probe state, and the tip's electrode area. The helpers read shared globals, so each test
 * first sets the settings, digitizer scales and amplifier kind it depends on. Some tests reset the
 * globals they change before returning.
 */
#include "amplifier/Amplifier.h"
#include "echem/SECMAmpl.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMSettings.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "y5/Y5Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(SecmAmpl, BuildInstructionsOfTheBoardModes) {
  struct Case {
    int32_t mode;
    const char* instruction;
  };
  // Modes 4 to 7 write fixed texts. Mode 8 and -1 leave the buffer as it was, which the preset
  // "kept" shows.
  const Case cases[] = {
      {4, ";tcount=5,Name=\"SF-ampl\",Yrange=10"},
      {5, ";tcount=6,Name=\"SF-phase\",Yrange=180"},
      {6, ";tcount=7,Name=\"z_pos\""},
      {7, ";tcount=8,Name=\"z_slope\""},
      {8, "kept"},
      {-1, "kept"},
  };
  for (const Case& c : cases) {
    char text[128] = "kept";
    BuildInstruction_SECMAmpl(c.mode, text);
    EXPECT_STREQ(text, c.instruction) << c.mode;
  }
  char first[128] = "";
  BuildInstruction_SECMAmpl(0, first);
  // Only the prefix is checked for mode 0.
  EXPECT_EQ(std::string(first).rfind(";tcount=1,Name=\"", 0), 0u) << first;
}

TEST(SecmAmpl, SourcesAndUnits) {
  Settings_Setup.CurrentIn = 3;
  Settings_Setup.VoltageIn = 5;
  struct Case {
    int32_t mode;
    uint8_t kind;
    int16_t channel;
    const char* unit;
  };
  // Modes 0 and 1 read the current input (channel 3, in A), and modes 2 and 3 read the voltage
  // input (channel 5, in V). Modes 4 to 7 use kind 4 on fixed channels 81 to 84.
  const Case cases[] = {{0, 1, 3, "A"}, {1, 1, 3, "A"}, {2, 1, 5, "V"},   {3, 1, 5, "V"},
                        {4, 4, 81, "V"}, {5, 4, 82, "\xA1"}, {6, 4, 83, "m"}, {7, 4, 84, "V"}};
  for (const Case& c : cases) {
    uint8_t kind = 0;
    int16_t channel = -1;
    char unit[8] = "";
    ASSERT_TRUE(MeasureModeSource_SECMAmpl(c.mode, kind, channel, unit));
    EXPECT_EQ(kind, c.kind) << c.mode;
    EXPECT_EQ(channel, c.channel) << c.mode;
    EXPECT_STREQ(unit, c.unit) << c.mode;
  }
  uint8_t kind = 9;
  int16_t channel = 9;
  char unit[8] = "x";
  // An unknown mode fails and leaves the outputs unwritten, as the unchanged kind shows.
  EXPECT_FALSE(MeasureModeSource_SECMAmpl(8, kind, channel, unit));
  EXPECT_EQ(kind, 9);
}

TEST(SecmAmpl, GainsAreTheMonitorInputsScaling) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  Settings_Setup.CurrentIn = 2;
  Settings_Setup.VoltageIn = 6;
  IO_Digitizer.ad[2].scale = 0.5;
  IO_Digitizer.ad[6].scale = 10.0;
  TakeGains_SECMAmpl();
  // Entries 0 and 1 take the current input's scale of 0.5, and entry 2 takes the voltage input's
  // scale of 10.
  EXPECT_EQ(Gains_SECMGlobal.gain[0], 0.5);
  EXPECT_EQ(Gains_SECMGlobal.gain[1], 0.5);
  EXPECT_EQ(Gains_SECMGlobal.gain[2], 10.0);
  EXPECT_EQ(getAmplRange_SECMGlobal(1), 20.0);
  // With gain[2] at 10, a value of 1.0 scales to 0.1.
  EXPECT_EQ(scale_RT_value_SECMGlobal(1.0, 2), 0.1);
  // Resets the shared gains so later tests start from defaults.
  Gains_SECMGlobal = SecmInputGains{};
}

// With the YMP5/16 the disk takes the active probe's own gains; the ring,
// without a stored state, and a probe without a voltage-monitor gain keep
// the inputs' scaling.
TEST(SecmAmpl, Ymp5ProbesGiveTheirOwnGains) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.CurrentIn = 2;
  Settings_Setup.VoltageIn = 6;
  IO_Digitizer.ad[2].scale = 0.5;
  IO_Digitizer.ad[6].scale = 10.0;
  const Y5State saved = State_Y5Types;
  State_Y5Types.ActiveBoard = 0;
  State_Y5Types.RealCurrentGain = 2e9;
  State_Y5Types.VmonFactor = 4.0;
  EXPECT_EQ(GetIGainDisk_SECMAmpl(), 2e9);
  // The voltage scale is the inverse of VmonFactor: 1 / 4.0 = 0.25.
  EXPECT_EQ(GetVScaleDisk_SECMAmpl(), 0.25);
  EXPECT_EQ(GetIGainRing_SECMAmpl(), 0.5);
  EXPECT_EQ(GetVScaleRing_SECMAmpl(), 10.0);
  State_Y5Types.VmonFactor = 0.0;
  // A zero VmonFactor falls back to the voltage input's scale of 10.
  EXPECT_EQ(GetVScaleDisk_SECMAmpl(), 10.0);
  State_Y5Types = saved;
  State_StimBase.amplifierKind = 0;
}

TEST(SecmAmpl, ElectrodeAreaOfTheTip) {
  SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
  SetElectrodeArea_SECMAmpl();  // 10 µm: a radius of 5e-4 cm
  // The area is π r², so (5e-4)² = 2.5e-7 cm² times π.
  EXPECT_DOUBLE_EQ(ElectrodeArea_SECMAmpl, M_PI * 2.5e-7);
  EXPECT_TRUE(CheckAmplifierMode_SECMAmpl());
}

}  // namespace
