/*
 * Checks the gain list's conversion between amperes per volt and list index, then how the
 * recording mode, the current-clamp stimulus, a driver's own scaling, a zero stored gain and the
 * input range shape the digitizer channels and the y range. The AmpTest cases start from
 * ResetAmplifierWorld, so every channel scale and AdcTheo factor starts at 1.0, the voltage-clamp
 * stimulus and Vmon scales are 1.0, and the amplifier kind is Other.
 */
#include "amplifier/tests/AmpFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using amptest::AmpTest;

struct EnumCase {
  double amperesPerVolt;
  int32_t index;
};

class GainToEnumTable : public ::testing::TestWithParam<EnumCase> {};

// The list is indexed by the reciprocal gain, so 1e-9 A/V (1 mV/pA, 1e9 V/A) is entry 8.
// Neighbouring values such as 1/5.5e6 and 1/5.6e6 land on entries 0 and 1, so each pair pins a
// boundary between entries.
TEST_P(GainToEnumTable, ReciprocalGainGivesTheListEntry) {
  EXPECT_EQ(GainToEnum_AmplGain(GetParam().amperesPerVolt), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(AmplGain, GainToEnumTable,
                         ::testing::Values(EnumCase{1 / 5.5e6, 0}, EnumCase{1 / 5.6e6, 1}, EnumCase{1 / 2.2e8, 5},
                                           EnumCase{1 / 2.3e8, 7}, EnumCase{1 / 2.2e10, 12}, EnumCase{1 / 2.3e10, 14},
                                           EnumCase{1 / 1.1e12, 18}, EnumCase{1 / 3e12, 19}, EnumCase{1e-9, 8}));

// A separator has no gain of its own and reads as the highest gain, 1/2e12 A/V. The last real
// entry, 19, and entry 25 give that same value, so only non-separators are checked for the round
// trip.
TEST(AmplGain, EveryGainRoundTripsAndSeparatorsGiveTheHighestGain) {
  for (int32_t i = 0; i < kGainEntries_AmplGain; ++i) {
    if (IsSeparator_AmplGain(i)) {
      EXPECT_DOUBLE_EQ(EnumToGain_AmplGain(i), 1 / 2e12) << i;
    } else {
      EXPECT_EQ(GainToEnum_AmplGain(EnumToGain_AmplGain(i)), i) << i;
    }
  }
  EXPECT_DOUBLE_EQ(EnumToGain_AmplGain(8), 1e-9);
  EXPECT_DOUBLE_EQ(EnumToGain_AmplGain(19), 1 / 2e12);
  EXPECT_DOUBLE_EQ(EnumToGain_AmplGain(25), 1 / 2e12);
}

TEST_F(AmpTest, InOutAndOnCellNegateTheScalesAndWholeCellRestoresThem) {
  Settings_Setup.AdcTheo[0].factor = 1e-9;
  Settings_Setup.VmonInScale = 0.1;
  Settings_Setup.VCStimScale = 0.1;
  SetMode_Amplifier(RecordingMode::InOut);
  UpdateAdcAndDacValues_AmplGain();
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[0].scale, -1e-9);
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[1].scale, -0.1);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].scale, -10.0);
  EXPECT_STREQ(IO_Digitizer.ad[0].unit, "A");
  EXPECT_STREQ(IO_Digitizer.ad[1].unit, "V");
  SetMode_Amplifier(RecordingMode::WholeCell);
  UpdateAdcAndDacValues_AmplGain();
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[0].scale, 1e-9);
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[1].scale, 0.1);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].scale, 10.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.value, 1e-9);
}

// DA 0's offset is the pipette offset's DAC value, 7. AD 1's offset is the pipette offset over the
// Vmon scale, negated: 0.002 / 0.1 = 0.02, so -0.02.
TEST_F(AmpTest, CurrentClampStimulusScaleAndPipetteOffset) {
  Settings_Setup.CCStimScale = 1e-10;
  Settings_Setup.VmonInScale = 0.1;
  State_Amplifier.pipetteOffset = 0.002;
  State_Amplifier.pipetteOffsetDac = 7;
  SetMode_Amplifier(RecordingMode::CClamp);
  UpdateAdcAndDacValues_AmplGain();
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].scale, 10.0);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].offset, 7.0);
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[1].offset, -0.02);
}

// For a YMP5/16 the installed scaling procedure runs once in place of the generic scaling. AD 0
// keeps the 3.0 the test set.
TEST_F(AmpTest, DriverScalesItsOwnChannels) {
  static int calls = 0;
  calls = 0;
  InstallDriverScaling_AmplGain([] { ++calls; });
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  IO_Digitizer.ad[0].scale = 3.0;
  UpdateAdcAndDacValues_AmplGain();
  EXPECT_EQ(calls, 1);
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[0].scale, 3.0);
}

// A stored gain of 0 would display as 1/0, so the display shows 0 instead. A typed gain of zero or
// below is refused, and 2e9 is taken and displayed.
TEST_F(AmpTest, ZeroStoredGainShowsNoInfiniteGain) {
  Settings_Setup.IGain.defaultValue = 0.0;
  EXPECT_TRUE(std::isfinite(DisplayedGain_AmplGain()));
  EXPECT_DOUBLE_EQ(DisplayedGain_AmplGain(), 0.0);
  EXPECT_FALSE(SetTypedGain_AmplGain(0.0));
  EXPECT_FALSE(SetTypedGain_AmplGain(-1e9));
  EXPECT_TRUE(SetTypedGain_AmplGain(2e9));
  EXPECT_DOUBLE_EQ(DisplayedGain_AmplGain(), 2e9);
}

// A channel above 15 stands for the current input, here AD 3. Its range is the AD range times the
// size of the scale: 10 × 2e-9 = 2e-8. Input range setting 2 shrinks that to 0.2 times. The
// maximum Imon current keeps the scale's sign: 10 × -2e-9 = -2e-8.
TEST_F(AmpTest, YRangeFollowsTheInputRangeAndAbove15MeansCurrentIn) {
  Settings_Setup.CurrentIn = 3;
  IO_Digitizer.ad[3].scale = -2e-9;
  State_StimBase.adRange = 10.0;
  EXPECT_DOUBLE_EQ(GetYRange_Amplifier(20), 2e-8);
  Settings_Setup.AdcInputRanges[3] = 2;
  EXPECT_DOUBLE_EQ(GetYRange_Amplifier(3), 2e-8 * 0.2);
  MaxInVolts_JVTBase = 10.0;
  EXPECT_DOUBLE_EQ(MaxImonCurrent_Amplifier(), -2e-8);
}

}  // namespace
