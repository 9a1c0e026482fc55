/*
 * Tests conversions between volts and 16-bit codes using the per-channel factors in
 * DacUnitsPerVolt_JVTBase and AdcUnitsPerVolt_JVTBase. It also covers JVT23 input ranges,
 * remapping logical inputs to framework channels, KYV3200 port channels, interface names, and
 * settings that are refused during acquisition. The default factor of 3200 units per volt makes
 * the code range -32768 to 32767 cover -10.24 V to 10.2396875 V. Some tests set facade_JVT fields
 * directly, and the test that makes the state Acquiring restores it to Open.
 */
#include "JvtFixture.h"

namespace jvttest {
namespace {

using ScalingTest = JvtTest;

struct DacCase {
  double volts;
  int32_t code;
  double produced;
};

TEST_F(ScalingTest, VoltsToDacUnitsTable) {
  // 10.24 V × 3200 = 32768, which saturates to 32767 and produces 32767 / 3200 = 10.2396875 V.
  // 1.00001 V gives 3200.032, which rounds to 3200, or exactly 1.0 V.
  const DacCase cases[] = {
      {10.2396875, 32767, 10.2396875},
      {10.24, 32767, 10.2396875},
      {-10.24, -32768, -10.24},
      {1.00001, 3200, 1.0},
      {12.0, 32767, 10.2396875},
      {-0.00015625, -1, -0.0003125},  // half a unit rounds away from zero
      {0.0, 0, 0.0},
  };
  for (const DacCase& c : cases) {
    // volts is passed by reference and replaced with the voltage the code actually produces.
    double volts = c.volts;
    EXPECT_EQ(VoltsToDacUnits_JVT(0, volts), c.code) << c.volts;
    EXPECT_DOUBLE_EQ(volts, c.produced) << c.volts;
  }
}

TEST_F(ScalingTest, AdcCodesToVolts) {
  EXPECT_DOUBLE_EQ(AdcUnitsToVolts_JVT(0, -32768), -10.24);
  EXPECT_DOUBLE_EQ(AdcUnitsToVolts_JVT(3, 3200), 1.0);
  // The real-valued conversion divides by the factor without rounding.
  EXPECT_DOUBLE_EQ(AdcRealUnitsToVolts_JVT(0, 1600.5), 1600.5 / 3200.0);
}

// A calibrated factor above 3200 units per volt can put a voltage inside
// the output limits beyond the 16-bit code range: the code saturates
// instead of wrapping round to the other end of the range.
TEST_F(ScalingTest, CalibratedFactorSaturatesTheDacCode) {
  DacUnitsPerVolt_JVTBase[2] = 6400.0;
  double volts = 9.0;
  // 9 V × 6400 = 57600 is beyond 32767; the voltage produced becomes 32767 / 6400.
  EXPECT_EQ(VoltsToDacUnits_JVT(2, volts), 32767);
  EXPECT_DOUBLE_EQ(volts, 32767 / 6400.0);
  volts = -9.0;
  EXPECT_EQ(VoltsToDacUnits_JVT(2, volts), -32768);
}

TEST_F(ScalingTest, Jvt23InputRanges) {
  ASSERT_EQ(SetBoardType_JVT(1), InterfaceState::Closed);
  // On the JVT23, range 3 gives 32000 units per volt, range 1 gives 6400, and range 2 gives 16000
  // (see below). An unknown range such as 9 falls back to range 0 at 3200.
  EXPECT_EQ(SetInputRange_JVT(2, 3), 3);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[2], 32000.0);
  EXPECT_DOUBLE_EQ(AdcUnitsToVolts_JVT(2, 32000), 1.0);
  EXPECT_EQ(SetInputRange_JVT(1, 1), 1);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[1], 6400.0);
  EXPECT_EQ(SetInputRange_JVT(1, 9), 0);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[1], 3200.0);
  EXPECT_EQ(SetInputRange_JVT(8, 2), 0);  // beyond the 8 inputs
  // A new choice of the JVT23 keeps the ranges; any other type clears them.
  SetBoardType_JVT(1);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[2], 32000.0);
  SetBoardType_JVT(2);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[2], 3200.0);
  EXPECT_EQ(SetInputRange_JVT(2, 3), 0);
  SetBoardType_JVT(1);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[2], 3200.0);
}

TEST_F(ScalingTest, RangesStayWhileAcquiring) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  EXPECT_EQ(SetInputRange_JVT(2, 2), 2);
  // The state is forced to Acquiring. The new range is refused and the current range 2 is
  // returned.
  facade_JVT.state = InterfaceState::Acquiring;
  EXPECT_EQ(SetInputRange_JVT(2, 3), 2);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[2], 16000.0);
  facade_JVT.state = InterfaceState::Open;
}

TEST_F(ScalingTest, Jvt23RemapInterleavesTheGroup) {
  SetBoardType_JVT(1);
  // With JVT23 remapping, inputs 0 to 7 are interleaved as the two halves of the group. adcMap
  // holds the same order, and channel 9, outside the group, maps to itself.
  SetRemap_JVT(true, false);
  const int16_t expected[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(FrameworkInput_JVT(i), expected[i]) << i;
  EXPECT_EQ(facade_JVT.adcMap[1], 4);
  EXPECT_EQ(facade_JVT.adcMap[6], 3);
  EXPECT_EQ(facade_JVT.adcMap[9], 9);
}

// With remapping on, a range set for a logical channel scales what that
// logical channel reads.
TEST_F(ScalingTest, RemappedRangeScalesItsLogicalChannel) {
  SetBoardType_JVT(1);
  SetRemap_JVT(true, false);
  // Logical input 1 is framework input 4. Its range applies to logical 1, while logical 4 keeps
  // 3200, and recomputing the factors keeps the range.
  EXPECT_EQ(SetInputRange_JVT(1, 3), 3);
  EXPECT_DOUBLE_EQ(AdcUnitsToVolts_JVT(1, 32000), 1.0);
  EXPECT_DOUBLE_EQ(AdcUnitsToVolts_JVT(4, 3200), 1.0);
  SetScalingFactors_JVT();
  EXPECT_DOUBLE_EQ(AdcUnitsToVolts_JVT(1, 32000), 1.0);
}

// On a rack pair of one KYV3200 and one JVT3200 only the KYV3200's group
// is remapped.
TEST_F(ScalingTest, Kyv3200RemapOnlyOnKyv3200Racks) {
  SetBoardType_JVT(2);
  // The rack flags are set directly. Rack 1 input 1 is not remapped, while rack 2 inputs such as 9
  // and 14 move to 12 and 11.
  facade_JVT.rack1IsKyv3200 = false;
  facade_JVT.rack2IsKyv3200 = true;
  SetRemap_JVT(true, true);
  EXPECT_EQ(FrameworkInput_JVT(1), 1);
  EXPECT_EQ(FrameworkInput_JVT(9), 12);
  EXPECT_EQ(FrameworkInput_JVT(14), 11);
}

struct PortCase {
  int32_t logical;
  bool second;
  int32_t framework;
};

TEST_F(ScalingTest, Kyv3200FrameworkChannels) {
  SetBoardType_JVT(2);
  // Each row holds a logical channel, the secondPort setting and the expected framework channel.
  // For example, output 9 becomes 12 with the second port on but stays 9 without it.
  const PortCase outputs[] = {{3, false, 3}, {8, false, 10}, {9, false, 9}, {9, true, 12}, {10, false, 10},
                              {11, false, 13}, {12, false, 12}, {13, false, 10}};
  for (const PortCase& c : outputs) {
    facade_JVT.secondPort = c.second;
    EXPECT_EQ(FrameworkOutput_JVT(c.logical), c.framework) << c.logical;
  }
  const PortCase inputs[] = {{15, false, 15}, {16, false, 27}, {17, false, 28}, {17, true, 31},
                             {18, false, 27}, {19, false, 30}, {20, false, 31}, {21, false, 27}};
  for (const PortCase& c : inputs) {
    facade_JVT.secondPort = c.second;
    EXPECT_EQ(FrameworkInput_JVT(c.logical), c.framework) << c.logical;
  }
  facade_JVT.secondPort = false;
}

TEST_F(ScalingTest, InterfaceNames) {
  const char* names[] = {"JVT-21", "JVT-23", "KYV 3200", "KYV 4+4", "No AD-Board"};
  for (int32_t t = 0; t < 5; ++t) {
    char text[32] = "x";
    ToInterfaceName_JVTBase(t, text);
    EXPECT_STREQ(text, names[t]);
  }
  char text[32] = "Board ";
  ToInterfaceName_JVTBase(5, text);
  EXPECT_STREQ(text, "Board ???");
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using SettingsWhileAcquiringTest = JvtTest;

TEST_F(SettingsWhileAcquiringTest, SettingsStayWhileAcquiring) {
  SetBoardType_JVT(1);
  // During acquisition, remapping, board mode, second port, scaling and type changes are all
  // ignored. Once the state is Closed, the same remap and board mode requests take effect.
  facade_JVT.state = InterfaceState::Acquiring;
  SetRemap_JVT(true, true);
  EXPECT_EQ(FrameworkInput_JVT(1), 1);
  EXPECT_FALSE(SetBoardMode_JVT(2));
  EXPECT_EQ(facade_JVT.lcaMode, 0);
  SetSecondYmpPort_JVT(true);
  EXPECT_FALSE(facade_JVT.secondPort);
  EnableScaling_JVT(true);
  EXPECT_FALSE(ScalingIsEnabled_JVT());
  EXPECT_EQ(SetBoardType_JVT(0), InterfaceState::Acquiring);
  facade_JVT.state = InterfaceState::Closed;
  SetRemap_JVT(true, false);
  EXPECT_EQ(FrameworkInput_JVT(1), 4);
  EXPECT_TRUE(SetBoardMode_JVT(2));
}

}  // namespace
}  // namespace jvttest
