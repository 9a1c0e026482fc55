// The calibration's series, filter, stimulus-scale, V-monitor, offset and
// injection-capacitor steps on the emulated board, each against the board's
// hidden truth: the record the steps fill, never the driver's beliefs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "amptest/TestIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Ymp5ModelEmuCC.h"
#include "hardware/Ymp5ModelEmuFilter2.h"
#include "hardware/Ymp5ModelEmuProbe.h"
#include "interface/JVTBase.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Set.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/tests/Y5BlocksScript.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5CCTest.h"
#include "y5test/tests/SampledPhase.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class AutoCalSteps : public y5test::SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    InitModule_Y5AutoCal();
    SetMode_EmuClock(EmuClockMode::Stepped, 1000000);
    LoadDefaults_Y5Scale();
    Error_Y5AutoCal = false;
    std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
    version_ = HardwareVersion_Y5Base;
    ASSERT_TRUE(InitialSetup_Y5AutoCal()) << ErrorText_TestIO << "\n" << Output();
  }
  void TearDown() override {
    HardwareVersion_Y5Base = version_;
    SectionTest::TearDown();
  }
  Ymp5TruthEmu Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0); }

  uint16_t version_ = 0;
};

struct Found {
  const char* what;
  double found, truth, tolerance;
};

void ExpectNear(const Found& f) {
  EXPECT_NEAR(f.found, f.truth, f.tolerance * std::abs(f.truth)) << f.what << "\n" << Output();
}

// The series conductance's switches each put a resistor of their own in;
// the table's factors are the conductance ratios of neighbouring words and
// its scale is the time constant the C-slow DAC's tenth gives at full DAC.
TEST_F(AutoCalSteps, TheSeriesConductanceMeetsTheBoard) {
  CSlow_Y5AutoCal();
  GSeries_Y5AutoCal();
  ASSERT_FALSE(Error_Y5AutoCal) << ErrorText_TestIO;
  const Ymp5TruthEmu t = Truth();
  const auto& tau = t.cfast.gSeriesTau;
  const double c = std::round(Scale_Y5Scale.kCSlow / 10);
  const MulLinType& table = Scale_Y5Scale.GSeriesLin;
  const Found cases[] = {
      {"kGSeries", Scale_Y5Scale.kGSeries, 410 * tau[3] * c / Scale_Y5Scale.kCSlow, 0.02},
      // Each factor carries the fits of two time constants, the last one
      // those of all before.
      {"Factor[0]", table.Factor[0], tau[0] / tau[1], 0.03},
      {"Factor[1]", table.Factor[1], 1.0, 1e-12},
      {"Factor[2]", table.Factor[2], tau[3] / tau[2], 0.03},
      {"Factor[3]", table.Factor[3], tau[3] / tau[0], 0.05},
  };
  for (const Found& f : cases) ExpectNear(f);
}

// The Rs compensation feeds its share of the current monitor into the
// command: its scale is the DAC's full scale over that share, its range
// switch the factor the share grows by. The Rs fraction shortens the C-slow
// lag to its DAC's lag at 85 units times 85 over the DAC: the step's DAC
// makes it a tenth of the lag it starts from. (The series conductance's lag
// the fraction step starts from is the board's at its DACs; seeded boards
// lie below the step's band of 1.5 to 6 ms, there the fraction keeps its
// nominal scale, so a board whose lag lies where the record's nominal puts
// it is measured as well.)
TEST_F(AutoCalSteps, TheSeriesResistanceCircuitsMeetTheBoard) {
  const bool tester = TesterMode_Y5Base;
  TesterMode_Y5Base = true;  // the steps set the compensation's DACs themselves
  RsComp_Y5AutoCal();
  RsFraction_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  ExpectNear({"kRs", Scale_Y5Scale.kRs, -4095 / t.currents.rsGain, 0.02});
  ExpectNear({"RsCompLin.Factor[1]", Scale_Y5Scale.RsCompLin.Factor[1], t.currents.rsSwitchGain, 0.02});
  // A negative scale would make every Rs setting the driver converts a DAC of
  // zero: a calibrated board's scale lies near the record's nominal one.
  ExpectNear({"kRs against the nominal", Scale_Y5Scale.kRs, 20500, 0.1});
  EXPECT_EQ(Scale_Y5Scale.kRsFraction, 171.85);
  EXPECT_NE(Output().find("C-Slow time constant out of range."), std::string::npos) << Output();
  EXPECT_FALSE(Error_Y5AutoCal);

  Ymp5TruthEmu board = t;
  board.cfast.gSeriesTau[3] *= 2.7;
  ASSERT_TRUE(SetYmp5Truth_JvtEmu(device_, 0, board));
  const Ymp5CFastTruthEmu& nominal = board.cfast;
  GSeriesDac_Y5Set(1500);
  GSeriesSwitches_Y5Set(Scale_Y5Scale.GSeriesLin.Switches[1]);
  const double start = GSeriesTau_Ymp5ModelEmu(nominal, Mirror());
  ASSERT_GT(start, 1.5e-3);
  ASSERT_LT(start, 6e-3);
  RsFraction_Y5AutoCal();
  TesterMode_Y5Base = tester;
  ExpectNear({"kRsFraction", Scale_Y5Scale.kRsFraction, 850 * nominal.rsFactorTau / start / 0.9, 0.04});
  EXPECT_FALSE(Error_Y5AutoCal);
}

// Filter 2's section constants are DAC units per hertz of each section's
// corner; the Bessel record follows the Butterworth one.
TEST_F(AutoCalSteps, FilterTwoMeetsTheBoard) {
  // A filter 2 whose own offset its offset DAC must take well off its
  // middle.
  Ymp5TruthEmu board = Truth();
  board.filter2.offset = 0.03;
  ASSERT_TRUE(SetYmp5Truth_JvtEmu(device_, 0, board));
  Filter2_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  const F2VarType& butterworth = Scale_Y5Scale.F2Var[1];
  const F2VarType& bessel = Scale_Y5Scale.F2Var[0];
  // Section 1 is sought where the whole path the step chirps reaches -90
  // degrees, near 5 kHz with 20 us samples: filter 1's 100 kHz setting
  // ahead of it, the path's delay and the staircase's images count as well
  // as the section (the half step by which the staircase lags, 18 degrees
  // there, the chirp's transform takes out). Filter 1's lag alone moves the
  // crossing by about 4 %: the constant is not the section's own.
  const Ymp5PathEmu path =
      MuxPath_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), Ymp5Rack_JvtEmu(device_), Ymp5SourceEmu::TestDac);
  const double lead = ReadingLead_Ymp5ModelEmu(Ymp5ReadingEmu::FramedJvt21);
  const double f1 = SampledPhaseCrossing(path, 20e-6, lead, -90, 1000, 20000);
  // Found, not kept: the nominal record's constant lies near it too.
  Y5Scale nominal;
  DefaultScale_Y5Scale(nominal);
  EXPECT_NE(butterworth.kSection1, nominal.F2Var[1].kSection1);
  const Found cases[] = {
      {"kSection1", butterworth.kSection1, (t.filter2.original ? 5 : 50) / f1, 0.01},
      {"kSection2", butterworth.kSection2, 1 / t.filter2.hzPerUnit[1], 0.05},
      {"Bessel 1", bessel.kSection1, 1.417 * butterworth.kSection1, 1e-9},
      {"Bessel 2", bessel.kSection2, 1.589 * butterworth.kSection2, 1e-9},
  };
  for (const Found& f : cases) ExpectNear(f);
  EXPECT_EQ(Scale_Y5Scale.F2CalibKind, t.filter2.original ? 1 : 2);
  // The offset DAC nulls the I-monitor output against the multiplexer's
  // ground, which filter 2 carries from the multiplexer with its own offset.
  const double ground = t.muxOffset[5];
  const double null = 128 + (ground - ground * t.filter2.gain - t.filter2.offset) / t.filter2.offsetPerUnit;
  EXPECT_NEAR(Scale_Y5Scale.F2OffsetDacImon, null, 2) << Output();
  EXPECT_EQ(Scale_Y5Scale.F2OffsetDacVmon, Scale_Y5Scale.F2OffsetDacImon);
}

// The older filter 2 is measured at 500 Hz, a tenth of the newer one's
// corner, where the lags of the path around section 1 hardly count: there
// section 1 meets the board's part as section 2 does.
TEST_F(AutoCalSteps, FilterTwoOfTheOlderCircuitMeetsTheBoard) {
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 2, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  LoadDefaults_Y5Scale();
  ASSERT_TRUE(InitialSetup_Y5AutoCal()) << ErrorText_TestIO;
  Filter2_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  ASSERT_TRUE(t.filter2.original);
  EXPECT_EQ(Scale_Y5Scale.F2CalibKind, 1);
  const F2VarType& butterworth = Scale_Y5Scale.F2Var[1];
  const F2VarType& bessel = Scale_Y5Scale.F2Var[0];
  const Found cases[] = {
      {"kSection1", butterworth.kSection1, 1 / t.filter2.hzPerUnit[0], 0.05},
      {"kSection2", butterworth.kSection2, 1 / t.filter2.hzPerUnit[1], 0.05},
      {"Bessel 1", bessel.kSection1, 1.417 * butterworth.kSection1, 1e-9},
      {"Bessel 2", bessel.kSection2, 1.589 * butterworth.kSection2, 1e-9},
  };
  for (const Found& f : cases) ExpectNear(f);
}

// The -3 dB frequency of a second-order low-pass of corner fc and Q.
double Minus3dB(double fc, double q) {
  const double b = 2 - 1 / (q * q);
  return fc * std::sqrt((b + std::sqrt(b * b + 4)) / 2);
}

TEST_F(AutoCalSteps, FilterOneBandwidthsMeetTheBoard) {
  F1Bandwidth_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  // Setting 0 (100 kHz) lies beyond what a 5 us chirp can resolve.
  for (int32_t i = 1; i < 4; ++i) {
    const std::string what = "bandwidth " + std::to_string(i);
    ExpectNear({what.c_str(), Scale_Y5Scale.F1Bandwidths[i], Minus3dB(t.filter1Corner[i], t.filter1Q[i]), 0.05});
  }
}

// With the x100 switch the monitor gives a hundred times the command; the
// record's factor turns its volts back into the command's.
TEST_F(AutoCalSteps, TheVoltageMonitorMeetsTheBoard) {
  HardwareVersion_Y5Base |= 1 << 9;
  ASSERT_TRUE(AttachYmp5Vmon_JvtEmu(device_, 0, FrameworkInput_JVT(State_Y5Types.VmonAdc), 0.0));
  VmonGainAndOffset_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  ExpectNear({"VmonGain", Scale_Y5Scale.VmonGain, 0.1 / (t.vmon.gain * t.vmon.x100Gain), 0.005});
  EXPECT_NEAR(Scale_Y5Scale.VmonOffset, 0.0, 0.002);
}

// Without the x100 amplifier nothing is measured and the record takes the
// fixed factor.
TEST_F(AutoCalSteps, AVoltageMonitorWithoutItsAmplifierTakesTheFixedFactor) {
  HardwareVersion_Y5Base &= static_cast<uint16_t>(~(1 << 9));
  Scale_Y5Scale.VmonGain = 0.5;
  Scale_Y5Scale.VmonOffset = 1;
  const size_t written = Output().size();
  VmonGainAndOffset_Y5AutoCal();
  EXPECT_EQ(Scale_Y5Scale.VmonGain, 0.01);
  EXPECT_EQ(Scale_Y5Scale.VmonOffset, 0.0);
  EXPECT_EQ(Output().size(), written);
}

// The stimulus scaling nulls at the first DAC's null, and its scale turns
// a factor into DAC units through the gain at full scale.
TEST_F(AutoCalSteps, TheStimulusScaleMeetsTheBoard) {
  StimScale_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  const double channels = t.muxGain[0] / Scale_Y5Scale.MuxAmpGain;
  const Found cases[] = {
      {"bStimScale", Scale_Y5Scale.bStimScale, t.cal.stimScaleNull, 0.01},
      {"kStimScale", Scale_Y5Scale.kStimScale, 1 / (t.cal.stimScaleGain * channels), 0.02},
  };
  for (const Found& f : cases) ExpectNear(f);
}

// Each range's probe-offset DAC nulls the current monitor against the
// multiplexer's ground; the pipette-offset DAC's scale is its span.
TEST_F(AutoCalSteps, TheOffsetDacsMeetTheBoard) {
  ProbeOffset_Y5AutoCal();
  VpOffset_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  const double offset = t.imonOffset + t.muxOffset[14] - t.muxOffset[5];
  for (int32_t r = 0; r < 3; ++r) {
    const double null = t.cal.probeOffsetNull[static_cast<size_t>(r)] - offset / t.cal.probeOffsetPerUnit;
    EXPECT_NEAR(Scale_Y5Scale.Range[r].ProbeOffsetDac, null, 20) << "range " << r << "\n" << Output();
  }
  ExpectNear({"kVpOffset", Scale_Y5Scale.kVpOffset, 1 / t.cal.vpOffsetPerUnit, 0.005});
}

// The stimulus DAC's offset nulls the stimulus input (multiplexer input
// 10) against the multiplexer's ground; the pipette-offset DAC's null then
// brings the command (input 0) to the ground less the probe's offset, as
// the probe output (input 6) shows it with a third more.
TEST_F(AutoCalSteps, TheStimulusAndPipetteOffsetNullsMeetTheBoard) {
  // Offsets well off their nominal nulls, where a step that kept its
  // default would not meet them: the stimulus input 20 mV above the
  // ground, the pipette-offset DAC's null 150 units above its middle.
  Ymp5TruthEmu board = Truth();
  board.muxOffset[10] = board.muxOffset[5] + 0.02;
  board.cal.vpOffsetNull = 2200;
  ASSERT_TRUE(SetYmp5Truth_JvtEmu(device_, 0, board));
  VCStimOffsets_Y5AutoCal();
  VpOffset_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  // The stimulus input's gain on its channel, whatever its sign.
  SetMux_Y5Panel(10);
  const double gain =
      MuxPath_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), Ymp5Rack_JvtEmu(device_), Ymp5SourceEmu::Stimulus).gain;
  const double stimulus = (t.muxOffset[5] - t.muxOffset[10]) / gain;
  EXPECT_NEAR(Scale_Y5Scale.VCStimDacOffset, 3200 * stimulus, 5) << Output();
  const int32_t range = ProbeRange_Ymp5ModelEmu(Mirror());
  const double probe = t.muxGain[6] * ProbeOutStimulusGain_Ymp5ModelEmu(t.probe, 0) * t.currents.stimulusGain *
                           Scale_Y5Scale.VCStimDacOffset / 3200 +
                       t.probe.offset[static_cast<size_t>(range)] + t.muxOffset[6];
  const double estimate = (t.muxOffset[5] - probe) * 1.33;
  const double command = t.muxGain[0] * t.currents.stimulusGain * Scale_Y5Scale.VCStimDacOffset / 3200;
  const double null =
      t.cal.vpOffsetNull + (t.muxOffset[5] - estimate - t.muxOffset[0] - command) / t.cal.vpOffsetPerUnit;
  // The search stops within 16 units of its sign change.
  EXPECT_NEAR(Scale_Y5Scale.bVpOffset, null, 17) << Output();
}

// With the 10 MOhm resistor on the probe, each gain range's pipette offset
// is the command the pipette-offset DAC must add for no current to flow:
// the probe input's own offset of that range, the stimulus's and the
// current monitor's, as the board's parts give them.
TEST_F(AutoCalSteps, ThePipetteOffsetOfEachRangeMeetsTheBoard) {
  VpOffset_Y5AutoCal();
  ASSERT_TRUE(PlugYmp5ModelCircuit_JvtEmu(device_, 0, ModelCircuitEmu::R10M,
                                          FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  for (double& offset : Scale_Y5Scale.PipetteOffsets) offset = 1;
  ASSERT_TRUE(VpOffsets_Y5AutoCal(false, false)) << static_cast<int>(Error_Y5Error);
  const Ymp5ModelEmu model = Ymp5Model_JvtEmu(device_);
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, 0);
  const double stimulus = DacCode_JvtEmu(device_, FrameworkOutput_JVT(std::abs(State_Y5Types.StimDac))) / 3200.0;
  for (int32_t r = 0; r < 3; ++r) {
    SetRange_Y5Panel(r);
    SetVpOffset_Y5Panel(Scale_Y5Scale.PipetteOffsets[r]);
    const std::array<uint16_t, 48> m = Mirror();
    const Ymp5BoardEmu rack = Ymp5Rack_JvtEmu(device_);
    // The command the DAC gives, and the one it must give: the found one
    // less what the monitor still shows, in volts of command.
    const Ymp5PathEmu at = Filter2Path_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::TestDac);
    const double perStimulusVolt = Filter2Path_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::Stimulus).gain;
    ASSERT_GT(std::abs(perStimulusVolt), 0.0);
    const double left = (at.offset / perStimulusVolt + stimulus) * t.currents.stimulusGain;
    const double found = t.cal.vpOffsetPerUnit * ((m[16] & 4095) - t.cal.vpOffsetNull);
    const double truth = found - left;
    const std::string what = "range " + std::to_string(r);
    EXPECT_NEAR(found, truth, 2e-4) << what << " probe offset " << t.cal.pipetteOffset[static_cast<size_t>(r)];
    EXPECT_NE(Scale_Y5Scale.PipetteOffsets[r], 1.0) << what;
  }
}

// Measured on the slot's stored record, which is frozen again; or on the
// active record, which a freezing run first stores in the slot and whose
// slots it leaves unfrozen.
TEST_F(AutoCalSteps, ThePipetteOffsetsGoWhereTheRunIsAsked) {
  ASSERT_TRUE(PlugYmp5ModelCircuit_JvtEmu(device_, 0, ModelCircuitEmu::R10M,
                                          FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  struct Case {
    bool freeze, useStored;
    const char* measured;  // the record measured on, by its tag
    const char* slot;      // the slot's record afterwards
    bool slotMeasured, frozen;
  };
  const Case cases[] = {
      {false, true, "stored", "stored", true, true},
      {true, false, "active", "active", false, false},
      {false, false, "active", "stored", false, true},
  };
  constexpr double kBefore = 0.007;
  for (const Case& c : cases) {
    const std::string what = std::string("freeze ") + (c.freeze ? "on" : "off") + ", stored " +
                             (c.useStored ? "on" : "off");
    std::strncpy(Scale_Y5Scale.Tag, "stored", sizeof Scale_Y5Scale.Tag);
    for (double& offset : Scale_Y5Scale.PipetteOffsets) offset = kBefore;
    ASSERT_TRUE(FreezeScale_Y5Select());
    std::strncpy(Scale_Y5Scale.Tag, "active", sizeof Scale_Y5Scale.Tag);
    ASSERT_TRUE(VpOffsets_Y5AutoCal(c.freeze, c.useStored)) << what;
    EXPECT_STREQ(Scale_Y5Scale.Tag, c.measured) << what;
    const Y5StoredState* slot =
        StoredState_Y5Select(State_Y5Types.ActiveBoard, SlotOf_Y5Select(State_Y5Types.SelectorPosition));
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->scale.Tag, c.slot) << what;
    EXPECT_EQ(slot->frozen, c.frozen) << what;
    for (int32_t r = 0; r < 3; ++r) {
      EXPECT_NE(Scale_Y5Scale.PipetteOffsets[r], kBefore) << what << " range " << r;
      EXPECT_EQ(slot->scale.PipetteOffsets[r], c.slotMeasured ? Scale_Y5Scale.PipetteOffsets[r] : kBefore)
          << what << " range " << r;
    }
  }
}

// Without a resistor on the probe the zeroing has nothing to null: the run
// fails at the first range and measures no other.
TEST_F(AutoCalSteps, APipetteOffsetThatCannotBeZeroedFailsTheRun) {
  Scale_Y5Scale.PipetteOffsets[1] = 0.007;
  EXPECT_FALSE(VpOffsets_Y5AutoCal(false, false));
  EXPECT_EQ(Scale_Y5Scale.PipetteOffsets[1], 0.0);
}

// On a board with the true current clamp each CC gain's offset DAC comes
// to the value that nulls the CC path's own offset. The other boards search
// the stimulus DAC value of each CC scale at which the first CC amplifier
// leaves the open probe input at rest; which CC range a scale switches
// depends on the board's letter.
TEST_F(AutoCalSteps, TheCurrentClampOffsetOfEachGainMeetsTheBoard) {
  struct Case {
    const char* what;
    uint16_t capabilities;
    char letter;
    bool newMethod;
  };
  const Case cases[] = {
      {"true current clamp", 0x0100 | 0x0080 | 0x0030, 'S', true},
      {"fast current clamp", 0x0008 | 0x0030, 'S', false},
      {"first CC amplifier", 0x0030, 'S', false},
      {"first CC amplifier, D board", 0x0030, 'D', false},
  };
  const Ymp5TruthEmu t = Truth();
  const char letter = BoardVersion_Y5Base;
  for (const Case& c : cases) {
    HardwareVersion_Y5Base = static_cast<uint16_t>((version_ & ~0x01B8) | c.capabilities);
    BoardVersion_Y5Base = c.letter;
    InitHardware_Y5Set();
    for (uint16_t& dac : Scale_Y5Scale.CCOffsetDac) dac = 1234;
    // The driver puts the stimulus offsets on the stimulus DAC in current
    // clamp: only the first CC amplifier's boards, which never use them
    // there, may carry a mark.
    for (int16_t& offset : Scale_Y5Scale.CCStimDacOffset) offset = c.newMethod ? 0 : 777;
    EXPECT_TRUE(CCStimOffsets_Y5AutoCal()) << c.what;
    EXPECT_FALSE(CurrentClamp_Ymp5ModelEmu(Mirror())) << c.what;
    for (int32_t g = 0; g < 4; ++g) {
      if (!c.newMethod) {
        EXPECT_EQ(Scale_Y5Scale.CCOffsetDac[g], 1234) << c.what;
        continue;
      }
      EXPECT_EQ(Scale_Y5Scale.CCStimDacOffset[g], 0) << c.what;
      SetMode_Y5Panel(2);
      SetCCGain_Y5Panel(g);
      const double truth = CCOffsetNull_Ymp5ModelEmu(t.cc, CCGainIndex_Ymp5ModelEmu(Mirror()));
      // The search's tolerance, and the monitor's own offset it nulls too.
      EXPECT_NEAR(Scale_Y5Scale.CCOffsetDac[g], truth, 24) << c.what << " gain " << g << "\n" << Output();
      SetMode_Y5Panel(1);
    }
    if (c.newMethod) continue;
    constexpr uint16_t kScales[2] = {1, 3};
    for (int32_t i = 0; i < 2; ++i) {
      CCScale_Y5Set(kScales[i]);
      const size_t range = (Mirror()[24] & 1) != 0 ? 0 : 1;
      const double null = t.cc.oldNull[range] * 3200;
      EXPECT_NEAR(Scale_Y5Scale.CCStimDacOffset[i], null, 1.5) << c.what << " scale " << i << "\n" << Output();
    }
    EXPECT_EQ(Scale_Y5Scale.CCStimDacOffset[2], 777) << c.what;
  }
  BoardVersion_Y5Base = letter;
  // The two ranges' nulls lie apart, so a search that found one range's null
  // for the other's would fail above.
  EXPECT_GT(std::abs(t.cc.oldNull[0] - t.cc.oldNull[1]) * 3200, 5);
}

// Far from its null the first CC amplifier runs into its rails before the
// late sample: the early one tells the drift's direction then.
TEST(OldCCOffsetReading, TheLateSampleDecidesUnlessItLiesAtTheConvertersEnd) {
  struct Case {
    int16_t late, early;
    int32_t reading;
  };
  const Case cases[] = {{120, 40, 120}, {29999, 40, 29999}, {30000, 40, 40}, {-30000, -7, -7}, {-29999, 9, -29999},
                        {32767, 5000, 5000}};
  for (const Case& c : cases) {
    int16_t course[32] = {};
    course[12] = c.early;
    course[30] = c.late;
    EXPECT_EQ(OldCCOffsetReading_Y5CCTest(course), c.reading) << c.late;
  }
}

TEST_F(AutoCalSteps, TheInjectionCapacitorsMeetTheBoard) {
  InjectionCapacitors_Y5AutoCal();
  ASSERT_FALSE(Error_Y5AutoCal) << ErrorText_TestIO << "\n" << Output();
  const Ymp5TruthEmu t = Truth();
  const double* cap = Scale_Y5Scale.InjectionCap;
  const Found cases[] = {
      {"100 pF range", cap[2], t.cal.inj1pF, 0.03},
      {"1000 pF range", cap[3], t.cal.inj10pF, 0.03},
      {"30 pF range", cap[1], 0.319 * cap[2], 1e-12},
  };
  for (const Found& f : cases) ExpectNear(f);
  EXPECT_EQ(cap[0], 0.0);
  EXPECT_EQ(Scale_Y5Scale.Range[0].GainTrimDac, 3055);
}

// A 1 pF capacitor outside 0.3 .. 3 pF fails the calibration and is
// replaced by its nominal value.
TEST_F(AutoCalSteps, AnInjectionCapacitorOutOfRangeFailsTheCalibration) {
  const Ymp5TruthEmu t = Truth();
  struct Case {
    double measured;
    bool fails;
  };
  const Case cases[] = {{3.1e-13, false}, {2.9e-13, true}, {2.9e-12, false}, {3.1e-12, true}};
  for (const Case& c : cases) {
    Ymp5CalTruthEmu cal = t.cal;
    // The calibration reads the low range at gain step 5 (x40) and gain
    // trim 1240 as 5e10 V/V per farad; the board's own transimpedance there
    // and the multiplexer's gain on the current monitor come on top.
    const double perFarad =
        kTestRamp_Ymp5ModelEmu * t.currents.feedback[0] * 40 * kLowRangeTrimNull_Ymp5ModelEmu / 1240;
    cal.inj1pF = c.measured * 5e10 / (perFarad * t.muxGain[14]);
    ASSERT_TRUE(SetYmp5CalTruth_JvtEmu(device_, 0, cal));
    Error_Y5AutoCal = false;
    std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
    InjectionCapacitors_Y5AutoCal();
    EXPECT_EQ(Error_Y5AutoCal, c.fails) << c.measured;
    if (c.fails) {
      EXPECT_STREQ(ErrorText_TestIO, "Injection Capacitor: Measured value out of range.");
      EXPECT_EQ(Scale_Y5Scale.InjectionCap[2], 1e-12);
    } else {
      EXPECT_NEAR(Scale_Y5Scale.InjectionCap[2], c.measured, 0.005 * c.measured);
    }
  }
}

// The scale file of a calibrated record, read by the independent script
// from its byte layout, carries what the steps found.
TEST_F(AutoCalSteps, TheStoredRecordCarriesTheFoundConstants) {
  HardwareVersion_Y5Base |= 1 << 9;
  ASSERT_TRUE(AttachYmp5Vmon_JvtEmu(device_, 0, FrameworkInput_JVT(State_Y5Types.VmonAdc), 0.0));
  // The leak conductance is found through the probe's own leak.
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  CFast1_Y5AutoCal();
  CSlow_Y5AutoCal();
  GSeries_Y5AutoCal();
  const bool tester = TesterMode_Y5Base;
  TesterMode_Y5Base = true;  // the Rs step sets the compensation's DACs itself
  RsComp_Y5AutoCal();
  TesterMode_Y5Base = tester;
  GLeak_Y5AutoCal();
  Filter2_Y5AutoCal();
  StimScale_Y5AutoCal();
  VCStimOffsets_Y5AutoCal();
  VpOffset_Y5AutoCal();
  VmonGainAndOffset_Y5AutoCal();
  InjectionCapacitors_Y5AutoCal();
  F1Bandwidth_Y5AutoCal();
  ASSERT_FALSE(Error_Y5AutoCal) << ErrorText_TestIO;
  uint8_t file[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qb_autocal_steps";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "SCALE-AUTOCAL.YMP").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), length);
  const auto f = y5test::BlocksFields("scale", path);
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(f.empty());
  const Y5Scale& s = Scale_Y5Scale;
  const std::pair<const char*, double> fields[] = {
      {"kCFastAmp", s.kCFastAmp},           {"kCSlow", s.kCSlow},
      {"kGSeries", s.kGSeries},             {"kGLeak", s.kGLeak},
      {"F2Var1.k1", s.F2Var[1].kSection1},  {"F2Var1.k2", s.F2Var[1].kSection2},
      {"F2Var0.k1", s.F2Var[0].kSection1},  {"F2Var0.k2", s.F2Var[0].kSection2},
      {"bStimScale", s.bStimScale},          {"kVpOffset", s.kVpOffset},
      {"VmonGain", s.VmonGain},              {"InjectionCap.2", s.InjectionCap[2]},
      {"InjectionCap.3", s.InjectionCap[3]}, {"F1Bandwidths.2", s.F1Bandwidths[2]},
      {"kRs", s.kRs},                        {"RsCompLin.Factor1", s.RsCompLin.Factor[1]},
      {"kRsFraction", s.kRsFraction},        {"bVpOffset", s.bVpOffset},
      {"VCStimDacOffset", static_cast<double>(s.VCStimDacOffset)},
      {"F2OffsetDacImon", static_cast<double>(s.F2OffsetDacImon)},
  };
  // Found, not the nominal record's.
  Y5Scale nominal;
  DefaultScale_Y5Scale(nominal);
  const std::pair<double, double> found[] = {{s.kCFastAmp, nominal.kCFastAmp},
                                             {s.kCSlow, nominal.kCSlow},
                                             {s.kGSeries, nominal.kGSeries},
                                             {s.kGLeak, nominal.kGLeak},
                                             {s.kRs, nominal.kRs},
                                             {s.RsCompLin.Factor[1], nominal.RsCompLin.Factor[1]},
                                             {s.bVpOffset, nominal.bVpOffset}};
  for (const auto& [value, before] : found) EXPECT_NE(value, before);
  for (const auto& [name, value] : fields) {
    ASSERT_TRUE(f.count(name)) << name;
    // Stored as 32-bit reals.
    EXPECT_NEAR(std::stod(f.at(name)), value, 1e-6 * std::abs(value)) << name;
  }
}

// The number written after `label` on the test output.
double Written(const std::string& out, const std::string& label) {
  const size_t at = out.rfind(label);
  return at == std::string::npos ? 0.0 : std::stod(out.substr(at + label.size()));
}

// The probe's feedback resistors of the medium and the low range, as the
// board's probe-type circuit shows them through the multiplexer, name it.
TEST_F(AutoCalSteps, TheProbeTypeIsReadFromTheBoardsResistors) {
  const int32_t code = YMPProbeType_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  const std::string out = Output();
  const double channel = t.muxGain[15];
  const Found cases[] = {
      {"medium range, Gohm", Written(out, "med range R = "), channel * t.currents.feedback[1] / 1e9, 0.01},
      {"low range, Mohm", Written(out, "low range R = "), channel * t.currents.feedback[0] / 1e6, 0.01},
  };
  for (const Found& f : cases) ExpectNear(f);
  EXPECT_EQ(code, ProbeTypeCode_Y5AutoCal(cases[0].truth, cases[1].truth / 1000));
}

TEST(AutoCalProbeType, TheFeedbackResistorsNameTheProbe) {
  struct Case {
    double r1, r0;
    int32_t code;
  };
  const Case cases[] = {
      {3.0, 0.05, 0}, {0.09, 0.05, 0}, {0.1, 0.001, 0}, {1.0, 0.05, 9}, {1.0, 0.1, 7}, {2.5, 0.3, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(ProbeTypeCode_Y5AutoCal(c.r1, c.r0), c.code) << c.r1 << " " << c.r0;
}

}  // namespace
