/*
 * Checks YMP5N channel roles, stimulus limits, clamp-mode checks, default settings and trace
 * parameters against the shared two-board fixture rack. Board 0 is given a second current input.
 * Ymp5nBoards sets the DA range, channel numbers and stimulus scales these results rest on, and
 * clears the board hooks after each test. Adc() and Dac() build channel views marked as AD input
 * or DA output.
 */
#include "amplifier/Ymp5n.h"
#include "amplifier/tests/AmpFixture.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using amptest::AmpTest;

Y5BoardView (&boards)[2] = amptest::Rack_AmpTest.boards;
int32_t& active = amptest::Rack_AmpTest.active;

// The rack with a second current input on board 0.
BoardHooks_Ymp5n TwoBoards() {
  BoardHooks_Ymp5n h = amptest::TwoBoardHooks();
  // With this, AD 5 also counts as a current monitor.
  boards[0].imon2 = 5;
  return h;
}

class Ymp5nBoards : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    InstallBoardHooks_Ymp5n(TwoBoards());
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    State_StimBase.daRange = 10.24;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.VCStimScale = 0.1;
    Settings_Setup.CCStimScale = 1e-9;
  }
  void TearDown() override {
    InstallBoardHooks_Ymp5n({});
    AmpTest::TearDown();
  }
};

AmplChannelView Adc(int32_t channel) {
  AmplChannelView c;
  c.adcInputKind = 1;
  c.adcChannel = channel;
  return c;
}

AmplChannelView Dac(int32_t channel, uint8_t amplMode) {
  AmplChannelView c;
  c.outputKind = 1;
  c.dacChannel = channel;
  c.amplMode = amplMode;
  return c;
}

TEST_F(Ymp5nBoards, MonitorsAndStimulusOutputsOfEveryBoard) {
  AmplChannelView c = Adc(2);
  EXPECT_TRUE(IsImonAdc_Ymp5n(c));
  // Classifying a current monitor also sets the view's imonFlag.
  EXPECT_TRUE(c.imonFlag);
  c = Adc(5);
  EXPECT_TRUE(IsImonAdc_Ymp5n(c)) << "the active board's second current input";
  c = Adc(3);
  EXPECT_FALSE(IsImonAdc_Ymp5n(c));
  EXPECT_TRUE(IsVmonAdc_Ymp5n(c));
  // Without its AD input kind, the same channel is no voltage monitor.
  c.adcInputKind = 0;
  EXPECT_FALSE(IsVmonAdc_Ymp5n(c));
  EXPECT_TRUE(IsStimDac_Ymp5n(1));
  EXPECT_FALSE(IsStimDac_Ymp5n(2));
}

TEST_F(Ymp5nBoards, CcGainCodeTwoMakesTheDaLimitAHundredfold) {
  // The current-clamp limit at gain code 0 is the baseline for the hundredfold check.
  const double code0 = MaxDacVolt_Ymp5n(0, true);
  boards[0].ccGainCode = 2;
  EXPECT_DOUBLE_EQ(GetMultiplier_Ymp5n(), 0.01);
  EXPECT_DOUBLE_EQ(GetCCMultiplier_Ymp5n(0), 0.01);
  EXPECT_DOUBLE_EQ(MaxDacVolt_Ymp5n(0, true), 100 * code0);
  EXPECT_DOUBLE_EQ(GetCCMultiplier_Ymp5n(1), 1.0) << "board 1 keeps code 0";
  // A DA channel that drives no board gets the whole 10.24 V DA range.
  EXPECT_DOUBLE_EQ(MaxDacVolt_Ymp5n(4, true), 10.24) << "not a stimulus output";
  EXPECT_NEAR(MaxDacVolt_Ymp5n(0, false), 1.024, 1e-12);
  boards[0].doubledReference = true;
  // With a doubled reference, the voltage-clamp limit of board 0 is 2.0 V instead of 1.024 V.
  EXPECT_DOUBLE_EQ(MaxDacVolt_Ymp5n(0, false), 2.0);
}

TEST_F(Ymp5nBoards, ChannelInTheWrongModeStopsTheCheck) {
  // DA 0 is a voltage-clamp stimulus of board 0. AD 0 is its current monitor, which takes the
  // board's mode.
  AmplChannelView channels[2] = {Dac(0, 1), Adc(0)};
  EXPECT_TRUE(CheckMode_Ymp5n(channels, 2));
  EXPECT_TRUE(channels[1].imonFlag);
  EXPECT_EQ(channels[1].monitorAmplMode, static_cast<uint8_t>(RecordingMode::WholeCell));
  SetMode_Amplifier(RecordingMode::CClamp);
  EXPECT_FALSE(CheckMode_Ymp5n(channels, 2)) << "Channel is for VC-Mode only !";
  AmplChannelView cc[1] = {Dac(1, 2)};
  // The clamp mode checked is that of the DA channel's own board, board 1 here.
  EXPECT_FALSE(CheckMode_Ymp5n(cc, 1)) << "board 1 is in voltage clamp: Channel is for CC-Mode only !";
  boards[1].clampMode = 2;
  EXPECT_TRUE(CheckMode_Ymp5n(cc, 1));
  AmplChannelView vmon[1] = {Adc(3)};
  EXPECT_TRUE(CheckMode_Ymp5n(vmon, 1));
  EXPECT_TRUE(vmon[0].vmonFlag);
  // AD 3 is board 1's voltage monitor and takes that board's current-clamp mode.
  EXPECT_EQ(vmon[0].monitorAmplMode, static_cast<uint8_t>(RecordingMode::CClamp));
}

TEST_F(Ymp5nBoards, NeverStoredConfigurationTakesTheBoardsChannels) {
  BoardHooks_Ymp5n h = TwoBoards();
  h.boardVersion = [] { return 'F'; };
  InstallBoardHooks_Ymp5n(h);
  active = 1;
  boards[1].stimScale = 0.02;
  boards[1].vmonInScale = 0.1;
  Settings_Setup.NeverStored = true;
  Settings_Setup.LastY5 = 'F';
  Settings_Setup.ActiveAmpl = 3;
  // The stored board version matches the connected one, so the settings are filled from the active
  // board 1: its monitors, hold output and read channel. The VC stimulus scale of 50 is the
  // reciprocal of the board's 0.02.
  EXPECT_TRUE(SetDefaultSettings_Ymp5n());
  EXPECT_EQ(Settings_Setup.CurrentIn, 2);
  EXPECT_EQ(Settings_Setup.VoltageIn, 3);
  EXPECT_EQ(Settings_Setup.HoldOut, 1);
  EXPECT_DOUBLE_EQ(Settings_Setup.VCStimScale, 50.0);
  EXPECT_EQ(Settings_Setup.AmplBoards, 2);
  EXPECT_EQ(ReadChannel_Ymp5n, 2);
}

TEST_F(AmpTest, SingleAmplifierDefaultsAndStimulusFactor) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  Settings_Setup.AmplBoards = 4;
  Settings_Setup.LastY5 = 'F';
  Settings_Setup.TestTrigMode = 1;
  // The test trigger uses the hold output, and its mode is cleared with the rack settings.
  Settings_Setup.TestTrigChannel = Settings_Setup.HoldOut;
  SetDefaultSettings_Ymp5n();
  EXPECT_EQ(Settings_Setup.AmplBoards, 1);
  EXPECT_EQ(Settings_Setup.LastY5, 0);
  EXPECT_EQ(Settings_Setup.TestTrigMode, 0);
  IO_Digitizer.da[0].scale = 10.0;
  IO_Digitizer.da[0].offset = 5.0;
  double factor = 0;
  double offset = 0;
  EXPECT_TRUE(AmplStimFactor_Ymp5n(0, factor, offset));
  // With a DA scale of 10, output 0 gives factor 32000 and passes the 5.0 offset on. DA 3 has no
  // factor.
  EXPECT_DOUBLE_EQ(factor, 32000.0);
  EXPECT_DOUBLE_EQ(offset, 5.0);
  EXPECT_FALSE(AmplStimFactor_Ymp5n(3, factor, offset));
  Settings_Setup.CCStimScale = 1e-10;
  EXPECT_DOUBLE_EQ(MaxDacVolt_Ymp5n(0, true), 1.024);
}

TEST_F(AmpTest, TraceGetsTheAmplifierValuesAndZeroRSeriesGivesNoConductance) {
  PulsedTrace t;
  // Zeroing the trace ensures every checked field was written by the call.
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  Settings_Setup.RSeries.value = 0.0;
  Settings_Setup.Bandwidth.value = 3000.0;
  Settings_Setup.CSlow.value = 2e-11;
  Settings_Setup.IntSols[0] = 7;
  SetMode_Amplifier(RecordingMode::OnCell);
  AmplChannelView c = Adc(0);
  c.holding = 0.02;
  c.compression = 3;
  c.compressionFlags = 0x4;
  FillTraceParams_Ymp5n(false, t, c, 0);
  EXPECT_EQ(t.amplIndex, 1);
  // A series resistance of 0 gives no conductance, with no division. At 5e6 Ohm it gives 1/5e6 =
  // 2e-7 S.
  EXPECT_DOUBLE_EQ(t.gSeries, 0.0);
  // A set bandwidth of 3000 Hz is stored in the trace as 1000.
  EXPECT_DOUBLE_EQ(t.bandwidth, 1000.0);
  EXPECT_DOUBLE_EQ(t.cSlow, 2e-11);
  EXPECT_DOUBLE_EQ(t.holding, 0.02);
  EXPECT_EQ(t.intSolution, 7);
  EXPECT_EQ(t.recordingMode, static_cast<uint8_t>(RecordingMode::OnCell));
  Settings_Setup.RSeries.value = 5e6;
  FillTraceParams_Ymp5n(false, t, c, 0);
  EXPECT_DOUBLE_EQ(t.gSeries, 2e-7);
}

TEST_F(AmpTest, AdcFactorWithTheInterfaceClosedSimulatesTheCurrentMonitor) {
  Settings_Setup.VmonInScale = 0.1;
  double factor = 0;
  double offset = 1;
  // Without a trace, AD 0 gets the simulated factor 1e-9/3200 and offset 0.
  FixupAdcFactor_Ymp5n(nullptr, 0, false, factor, offset);
  EXPECT_DOUBLE_EQ(offset, 0.0);
  EXPECT_DOUBLE_EQ(factor, 1e-9 / 3200.0);
  IO_Digitizer.ad[1].scale = 0.1;
  IO_Digitizer.ad[1].offset = 0.5;
  FixupAdcFactor_Ymp5n(nullptr, 1, false, factor, offset);
  EXPECT_DOUBLE_EQ(factor, 0.1 / 3200.0);
  // AD 1 divides its scale by 3200 and multiplies its offset by it: 0.5 × 3200 = 1600.
  EXPECT_DOUBLE_EQ(offset, 0.5 * 3200.0);
  PulsedTrace t{};
  FixupAdcFactor_Ymp5n(&t, 1, false, factor, offset);
  EXPECT_DOUBLE_EQ(offset, 0.05);
  // With the last flag set, the factor is the plain AD scale of 0.1.
  FixupAdcFactor_Ymp5n(&t, 1, true, factor, offset);
  EXPECT_DOUBLE_EQ(factor, 0.1);
}

}  // namespace
