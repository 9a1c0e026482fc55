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
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/tests/Y5BlocksScript.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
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

// Filter 2's section constants are DAC units per hertz of each section's
// corner; the Bessel record follows the Butterworth one.
TEST_F(AutoCalSteps, FilterTwoMeetsTheBoard) {
  Filter2_Y5AutoCal();
  const Ymp5TruthEmu t = Truth();
  const F2VarType& butterworth = Scale_Y5Scale.F2Var[1];
  const F2VarType& bessel = Scale_Y5Scale.F2Var[0];
  // Section 1 is found where its own phase reaches -90 degrees; on the
  // emulated board the multiplexer's path adds filter 1's and the sampling's
  // lag to it, which moves that point lower: only section 2, found over
  // section 1, is held to the board's part here.
  EXPECT_GT(butterworth.kSection1, 1 / t.filter2.hzPerUnit[0]);
  EXPECT_LT(butterworth.kSection1, 1.4 / t.filter2.hzPerUnit[0]);
  const Found cases[] = {
      {"kSection2", butterworth.kSection2, 1 / t.filter2.hzPerUnit[1], 0.05},
      {"Bessel 1", bessel.kSection1, 1.417 * butterworth.kSection1, 1e-9},
      {"Bessel 2", bessel.kSection2, 1.589 * butterworth.kSection2, 1e-9},
  };
  for (const Found& f : cases) ExpectNear(f);
  EXPECT_EQ(Scale_Y5Scale.F2CalibKind, t.filter2.original ? 1 : 2);
  // The offset DAC nulls the I-monitor's offset against the multiplexer's.
  EXPECT_NEAR(Scale_Y5Scale.F2OffsetDacImon, 128, 20);
  EXPECT_EQ(Scale_Y5Scale.F2OffsetDacVmon, Scale_Y5Scale.F2OffsetDacImon);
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
    // The multiplexer's gain on the current monitor comes on top.
    cal.inj1pF = c.measured / t.muxGain[14];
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
  StimScale_Y5AutoCal();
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
      {"bStimScale", s.bStimScale},          {"kVpOffset", s.kVpOffset},
      {"VmonGain", s.VmonGain},              {"InjectionCap.2", s.InjectionCap[2]},
      {"InjectionCap.3", s.InjectionCap[3]}, {"F1Bandwidths.2", s.F1Bandwidths[2]},
  };
  for (const auto& [name, value] : fields) {
    ASSERT_TRUE(f.count(name)) << name;
    // Stored as 32-bit reals.
    EXPECT_NEAR(std::stod(f.at(name)), value, 1e-6 * std::abs(value)) << name;
  }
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
