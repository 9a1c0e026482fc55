// The state record's defaults, channel mapping and derived fields, the
// calibration record's linearisations and stored image, and the setters'
// limits and realised values.
#include "y5/tests/Y5Fixture.h"

#include "base/Strings.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using y5test::Y5Test;

// With version 'T' and board 0, the record takes fixed channels and RealCurrentGain 2 * 5e8.
// Setting MuxAdcMappedToAD7 and filling the channels again moves the mux ADC from 18 to 7.
TEST_F(Y5Test, DefaultRecordOfASingleBoard) {
  BoardVersion_Y5Base = 'T';
  InitializeState_Y5Panel(State_Y5Types, 0, 0, 0, false, false, false);
  const Y5State& s = State_Y5Types;
  EXPECT_STREQ(s.StateVersion, "YMP_v9");
  EXPECT_EQ(s.AmplKind, 5);
  EXPECT_EQ(s.ImonAdc, 6);
  EXPECT_EQ(s.VmonAdc, 5);
  EXPECT_EQ(s.StimDac, 3);
  EXPECT_EQ(s.TestDac, 10);
  EXPECT_EQ(s.MuxAdc, 18);
  EXPECT_EQ(s.CommandChannel, 9);
  EXPECT_EQ(s.Mode, 1);
  EXPECT_EQ(s.Filter1, 2);
  EXPECT_DOUBLE_EQ(s.RealCurrentGain, 2 * 5e8);
  EXPECT_DOUBLE_EQ(s.F1Bandwidth, 10000);
  EXPECT_DOUBLE_EQ(s.StimDacScale, 10);  // no interface, no doubled reference
  MuxAdcMappedToAD7_Y5Base = true;
  FillAdcAndDac_Y5Panel(State_Y5Types);
  EXPECT_EQ(s.MuxAdc, 7);
}

// With two boards in each rack, board 3 is board 1 of the second rack (3 - 2 = 1).
// GetBoardToSet_Y5Panel returns that 1, and the channels shift to ImonAdc 11 and CommandChannel
// 12.
TEST_F(Y5Test, SecondRackBoardChannels) {
  FirstRackBoards_Y5Base = 2;
  SecondRackBoards_Y5Base = 2;
  IsSecondRack_Y5Base = true;
  Y5State r;
  r.BoardVersion = 'A';
  r.IsYmp5N = true;
  r.ActiveBoard = 3;  // board 1 of the second rack
  FillAdcAndDac_Y5Panel(r);
  EXPECT_EQ(r.ImonAdc, 11);
  EXPECT_EQ(r.VmonAdc, 10);
  EXPECT_EQ(r.StimDac, 5);
  EXPECT_EQ(r.TestDac, 7);
  EXPECT_EQ(r.MuxAdc, 15);
  EXPECT_EQ(r.CommandChannel, 12);
  EXPECT_EQ(GetBoardToSet_Y5Panel(3), 1);
}

// The model name follows MapActiveBoard and BoardVersion. Filter1 code 3 gives 15 Hz on version
// 'Y' but 30000 Hz on 'T'. Gain index 6 is out of range: it returns 0 and sets the range error.
TEST_F(Y5Test, ModelNamesAndDerivedFields) {
  char name[17];
  MapActiveBoard_Y5Base = 1;
  GetName_Y5Base(5, name);
  EXPECT_STREQ(name, "QK543/2");
  MapActiveBoard_Y5Base = 0;
  GetName_Y5Base(5, name);
  EXPECT_STREQ(name, "YMP16_USB");
  BoardVersion_Y5Base = 'D';
  GetName_Y5Base(1, name);
  EXPECT_STREQ(name, "OVZ4");
  Y5State r;
  r.RsOn = true;
  r.Filter1 = 3;
  BoardVersion_Y5Base = 'Y';
  FillDerivedFields_Y5Panel(r);
  EXPECT_DOUBLE_EQ(r.RsTau, 2e-6);
  EXPECT_DOUBLE_EQ(r.F1Bandwidth, 15);
  BoardVersion_Y5Base = 'T';
  FillDerivedFields_Y5Panel(r);
  EXPECT_DOUBLE_EQ(r.F1Bandwidth, 30000);
  EXPECT_DOUBLE_EQ(GetCurrentGain_Y5Panel(1, 5), 2e10);
  Error_Y5Error = 0;
  EXPECT_EQ(GetCurrentGain_Y5Panel(1, 6), 0);
  EXPECT_EQ(Error_Y5Error, kRangeError_Y5Error);
}

// A demand of 5000 lands exactly in CSlow segment 1, with DAC 2952 and switch 1, so v is
// unchanged. For series conductance, 2000 and 1000 stay in segment 1 with the DAC equal to the
// demand, while 800 drops to segment 0 with DAC 2667 and switches 7. Out-of-range demands clip to
// 4095, lowering the value, or to 0.
TEST_F(Y5Test, LinearisationsKeepTheirSegment) {
  LoadDefaults_Y5Scale();
  Y5Scale& c = Scale_Y5Scale;
  double v = 5000;
  AddLinearize_Y5Scale(v, 1, c.CSlowLin);
  EXPECT_EQ(c.CSlowLin.Index, 1);
  EXPECT_EQ(c.CSlowLin.DacValue, 2952);
  EXPECT_EQ(c.CSlowLin.SwitchValue, 1);
  EXPECT_DOUBLE_EQ(v, 5000);
  struct Step {
    double demand;
    uint16_t index, dac, switches;
  };
  const Step steps[] = {{2000, 1, 2000, 3}, {1000, 1, 1000, 3}, {800, 0, 2667, 7}};
  for (const Step& s : steps) {
    double g = s.demand;
    MulLinearize_Y5Scale(g, 1, c.GSeriesLin);
    EXPECT_EQ(c.GSeriesLin.Index, s.index) << s.demand;
    EXPECT_EQ(c.GSeriesLin.DacValue, s.dac) << s.demand;
    EXPECT_EQ(c.GSeriesLin.SwitchValue, s.switches) << s.demand;
  }
  double beyond = 1e9;
  MulLinearize_Y5Scale(beyond, 1, c.RsCompLin);
  EXPECT_EQ(c.RsCompLin.DacValue, 4095);
  EXPECT_LT(beyond, 1e9);
  double negative = -5;
  AddLinearize_Y5Scale(negative, 1, c.CFast1Lin);
  EXPECT_EQ(c.CFast1Lin.DacValue, 0);
}

// Writing then reading the image gives the fields back; gains pass through float precision, hence
// the float comparisons.
TEST_F(Y5Test, CalibrationImageRoundTripAndFixUps) {
  LoadDefaults_Y5Scale();
  Y5Scale a = Scale_Y5Scale;
  std::strcpy(a.Tag, "YMP16_USB/1/0");
  std::strcpy(a.CalibDate, "12-Dec-2026");
  std::strcpy(a.SerialNumber, "X12Y34");
  a.BoardVersion = 'T';
  a.CCStimDacOffset[3] = -17;
  a.Range[2].RangeGain = 4.75e10;
  uint8_t image[kImageSize_Y5Scale] = {};
  WriteScaleImage_Y5ScaleFiles(a, true, image);
  Y5Scale b;
  ReadScaleImage_Y5ScaleFiles(image, kImageSize_Y5Scale, false, true, true, b);
  EXPECT_STREQ(b.Tag, "YMP16_USB/1/0");
  EXPECT_STREQ(b.CalibDate, "12-Dec-2026");
  EXPECT_STREQ(b.SerialNumber, "X12Y34");
  EXPECT_EQ(b.BoardVersion, 'T');
  EXPECT_EQ(b.CCStimDacOffset[3], -17);
  EXPECT_FLOAT_EQ(static_cast<float>(b.Range[2].RangeGain), 4.75e10f);
  EXPECT_EQ(b.GSeriesLin.Switches[0], 7);
  EXPECT_FLOAT_EQ(static_cast<float>(b.kGSeries), 0.41f);
  // VmonGain stored as 1.0 reads as 0.01; CCOffsetDac[1] 0 with [2] not 0
  // stays as stored.
  a.VmonGain = 1.0;
  a.CCOffsetDac[1] = 0;
  a.CCOffsetDac[2] = 100;
  WriteScaleImage_Y5ScaleFiles(a, true, image);
  ReadScaleImage_Y5ScaleFiles(image, kImageSize_Y5Scale, false, true, true, b);
  EXPECT_DOUBLE_EQ(b.VmonGain, 0.01);
  EXPECT_EQ(b.CCOffsetDac[1], 0);
  EXPECT_EQ(b.CCOffsetDac[2], 100);
  // An older 1322-byte image: the later fields read as zero and are fixed up.
  ReadScaleImage_Y5ScaleFiles(image, 1322, false, true, false, b);
  EXPECT_EQ(b.VCStimDacOffset, 0);
  EXPECT_EQ(b.CCOffsetDac[3], 2048);
  EXPECT_DOUBLE_EQ(b.VmonGain, 0.01);
}

// One range request: mode and C-fast high at the start, the range held before, the range asked
// for, and the range the record should hold afterwards.
struct RangeCase {
  const char* name;
  uint8_t mode;
  bool cfastHigh;
  uint8_t present;
  int32_t wish;
  uint8_t stored;
};

TEST_F(Y5Test, RangeSetterGuards) {
  const RangeCase cases[] = {
      {"high in current clamp", 2, false, 0, 2, 1},
      {"high with C-fast high keeps the present", 1, true, 0, 2, 0},
      {"high with C-fast high from high", 1, true, 2, 2, 1},
      {"low in current clamp without high CC gains", 2, false, 0, 0, 1},
      {"high in voltage clamp", 1, false, 1, 2, 2},
  };
  for (const RangeCase& c : cases) {
    GetDefaultState_Y5Panel();
    State_Y5Types.Mode = c.mode;
    State_Y5Types.CFastHigh = c.cfastHigh;
    State_Y5Types.GainRange = c.present;
    SetRange_Y5Panel(c.wish);
    EXPECT_EQ(State_Y5Types.GainRange, c.stored) << c.name;
  }
  // Range 3 raises the range error and leaves GainRange as the last case stored it, 2.
  Error_Y5Error = 0;
  SetRange_Y5Panel(3);
  EXPECT_EQ(Error_Y5Error, kRangeError_Y5Error);
  EXPECT_EQ(State_Y5Types.GainRange, 2);
}

// Gain 3 gives 5e9, and in current clamp with CCGain 1 a Filter1 request of 0 leaves code 2. The
// bandwidth wishes then go through the 10 kHz of Filter1 code 2: 5000 asks Filter2 for f with
// 1/f^2 = 1/5000^2 - 1/10000^2, 20000 yields 1e6, and 50 yields 100.
TEST_F(Y5Test, GainFilterAndBandwidthValues) {
  GetDefaultState_Y5Panel();
  SetGain_Y5Panel(3);
  EXPECT_DOUBLE_EQ(State_Y5Types.RealCurrentGain, 5e9);
  State_Y5Types.Mode = 2;
  State_Y5Types.CCGain = 1;
  SetFilter1_Y5Panel(0);
  EXPECT_EQ(State_Y5Types.Filter1, 2);
  State_Y5Types.Mode = 1;
  SetFilter1_Y5Panel(2);
  struct Wish {
    double bandwidth, frequency;
  };
  for (const Wish& w : {Wish{5000, 1 / std::sqrt(1 / 25e6 - 1 / 1e8)}, Wish{20000, 1e6}, Wish{50, 100}}) {
    Scale_Y5Scale.F2Var[0] = {false, 1e-6, 1e-6};  // factors that never limit
    State_Y5Types.F2Response = 0;
    State_Y5Types.F2CalibKind = 2;
    SetF2Bandwidth_Y5Panel(w.bandwidth);
    EXPECT_NEAR(State_Y5Types.F2Frequency, w.frequency, 1e-6 * w.frequency) << w.bandwidth;
  }
  // Factors 1: a wish of 1000 Hz needs x = 1050, both sections limit at 255.
  Scale_Y5Scale.F2Var[0] = {false, 1, 1};
  State_Y5Types.F2CalibKind = 0;
  // f comes back as the frequency actually realised, (sqrt(1.051) - 1) / 1e-4, about 251.8 Hz,
  // rather than the 1000 asked for.
  double f = 1000;
  SetFilter2Dacs_Y5Panel(f, 0);
  EXPECT_NEAR(f, (std::sqrt(1.051) - 1) / 1e-4, 1e-9);
  EXPECT_EQ(SwitchState_Y5Set[10], 255);
  EXPECT_EQ(SwitchState_Y5Set[12], 255);
}

// With response 2, the asked 3000 Hz is stored as is, not a value derived from the filter
// sections.
TEST_F(Y5Test, BypassedFilterKeepsADefinedFrequency) {
  GetDefaultState_Y5Panel();
  State_Y5Types.F2Response = 2;
  SetF2Bandwidth_Y5Panel(3000);
  EXPECT_TRUE(std::isfinite(State_Y5Types.F2Frequency));
  EXPECT_DOUBLE_EQ(State_Y5Types.F2Frequency, 3000);
}

// The mux gain sets bit 2 of register 39 but the record keeps MuxGain false. In mode 0 with
// GainRange 2, a test range of 3 is lowered to 2.
TEST_F(Y5Test, MuxGainIsNeverRememberedAndTestRangeLowers) {
  GetDefaultState_Y5Panel();
  HardwareVersion_Y5Base = 1;
  SetMuxGain_Y5Panel(true);
  EXPECT_EQ(SwitchState_Y5Set[39] & 2, 2);
  EXPECT_FALSE(State_Y5Types.MuxGain);
  State_Y5Types.Mode = 0;
  State_Y5Types.GainRange = 2;
  SetTestRange_Y5Panel(3);
  EXPECT_EQ(State_Y5Types.TestRange, 2);
}

// With 20 pF C-slow, a series conductance of 1e-7 lets 0.9 through, while 1e-5 limits it to 0.5.
// Register 7 holds lround(fraction * kRsFraction).
TEST_F(Y5Test, RsCompensationLimits) {
  struct Case {
    double gseries, fraction;
  };
  for (const Case& c : {Case{1e-7, 0.9}, Case{1e-5, 0.5}}) {
    GetDefaultState_Y5Panel();
    State_Y5Types.RsOn = true;
    State_Y5Types.CSlow = 20e-12;
    State_Y5Types.GSeries = c.gseries;
    SetRsCorrection_Y5Panel(0.9, 0, false);
    // The fraction DAC holds the limited fraction; the record keeps what the
    // Rs DAC then realises.
    EXPECT_EQ(SwitchState_Y5Set[7], std::lround(c.fraction * Scale_Y5Scale.kRsFraction)) << c.gseries;
    EXPECT_NEAR(State_Y5Types.RsFraction, c.fraction, 0.03) << c.gseries;
  }
  // Tau 2e-6 selects Rs mode 3 and 1e-4 selects mode 1. Rs stays off at GainRange 2, and mode 7
  // raises the range error.
  EXPECT_EQ(GetRsMode_Y5Panel(2e-6), 3);
  EXPECT_EQ(GetRsMode_Y5Panel(1e-4), 1);
  GetDefaultState_Y5Panel();
  State_Y5Types.GainRange = 2;
  SetRsOn_Y5Panel(true);
  EXPECT_FALSE(State_Y5Types.RsOn);
  Error_Y5Error = 0;
  SetRsMode_Y5Panel(7);
  EXPECT_EQ(Error_Y5Error, kRangeError_Y5Error);
}

// With C-fast high, C-slow range 1 becomes 3; at GainRange 2, range 3 becomes 2. At GainRange 1
// with 10 pF, series conductance caps near 2e-6 and total C-fast near 1.59e-11. Tau 1 writes 15 to
// register 36, VrefX2 is refused without the extended stimulus range, and a stim scale of 12 is
// stored as 10.
TEST_F(Y5Test, CompensationLimits) {
  GetDefaultState_Y5Panel();
  State_Y5Types.CFastHigh = true;
  SetCSlowRange_Y5Panel(1);
  EXPECT_EQ(State_Y5Types.CSlowRange, 3);
  State_Y5Types.CFastHigh = false;
  State_Y5Types.GainRange = 2;
  SetCSlowRange_Y5Panel(3);
  EXPECT_EQ(State_Y5Types.CSlowRange, 2);
  State_Y5Types.GainRange = 1;
  State_Y5Types.CSlow = 10e-12;
  SetGSeries_Y5Panel(1e-5);
  EXPECT_LE(State_Y5Types.GSeries, 2e-6 * 1.0001);
  SetCFastTot_Y5Panel(3e-11);
  EXPECT_LE(State_Y5Types.CFastAmp1 + State_Y5Types.CFastAmp2, 1.59e-11 * 1.001);
  SetCFastTau_Y5Panel(1);
  EXPECT_EQ(SwitchState_Y5Set[36], 15);
  State_Y5Types.HasExtStimRange = false;
  SetVrefX2_Y5Panel(true);
  EXPECT_FALSE(State_Y5Types.VrefX2);
  EXPECT_EQ(SwitchState_Y5Set[29] & 8, 0);
  SetStimScale_Y5Panel(12);
  EXPECT_DOUBLE_EQ(State_Y5Types.StimScale, 10);
}

// A tracking hold of 0.3 clips to 0.2047 and writes 0 to register 14, while -0.0123 is kept and
// writes 2170. Without high gains or range 1, CC gain 3 falls to gain 0 in range 0.
TEST_F(Y5Test, CurrentClampValues) {
  GetDefaultState_Y5Panel();
  State_Y5Types.HasTrueCC = true;
  SetCCTrackHold_Y5Panel(0.3);
  EXPECT_DOUBLE_EQ(State_Y5Types.CCTrackVHold, 0.2047);
  EXPECT_EQ(SwitchState_Y5Set[14], 0);
  SetCCTrackHold_Y5Panel(-0.0123);
  EXPECT_EQ(SwitchState_Y5Set[14], 2170);
  EXPECT_DOUBLE_EQ(State_Y5Types.CCTrackVHold, -0.0123);
  State_Y5Types.Mode = 2;
  State_Y5Types.HasCCHighGains = false;
  State_Y5Types.HasCCRange1 = false;
  State_Y5Types.HasCCRange0 = true;
  SetCCGain_Y5Panel(3);
  EXPECT_EQ(State_Y5Types.CCGain, 0);
  EXPECT_EQ(State_Y5Types.CCRange, 0);
}

// Entering current clamp lowers GainRange 2 to 1, sets C-slow range 0 and Filter1 2, and keeps
// range 2 in VCCSlowRange. Back in voltage clamp, C-slow range 2 and Filter1 1 return, and
// register 33 switches from bit 8 to bit 2.
TEST_F(Y5Test, ModeSwitchKeepsTheVoltageClampSettings) {
  BoardVersion_Y5Base = 'T';
  GetDefaultState_Y5Panel();
  State_Y5Types.HasCCRange1 = true;
  State_Y5Types.HasCCRange0 = true;
  SetRange_Y5Panel(2);
  SetCSlowRange_Y5Panel(2);
  SetFilter1_Y5Panel(1);
  SetMode_Y5Panel(2);
  EXPECT_EQ(State_Y5Types.GainRange, 1);
  EXPECT_EQ(State_Y5Types.CSlowRange, 0);
  EXPECT_EQ(State_Y5Types.Filter1, 2);
  EXPECT_EQ(State_Y5Types.VCCSlowRange, 2);
  EXPECT_EQ(SwitchState_Y5Set[33] & 8, 8);  // current clamp latched
  SetMode_Y5Panel(1);
  EXPECT_EQ(State_Y5Types.CSlowRange, 2);
  EXPECT_EQ(State_Y5Types.Filter1, 1);
  EXPECT_EQ(SwitchState_Y5Set[33] & 2, 2);  // voltage clamp latched
}

}  // namespace
