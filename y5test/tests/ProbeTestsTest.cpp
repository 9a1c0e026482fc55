// The probe tests on the emulated board and bench: a healthy probe passes
// its input check and its noise bands stay inside limits around a healthy
// probe's, while ten times the current noise fails the noise lines and no
// other; the bounds test that raises the noise measurement's gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "y5test/Y5TestProbe.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5test/tests/ProbeBench.h"

namespace {

using y5test::Around;
using y5test::Output;

TEST(ProbeNoiseBounds, EverySampleWithinTheBoundOfTheTruncatedMean) {
  struct Case {
    std::vector<int16_t> samples;
    int32_t bound;
    bool inBounds;
  };
  const Case cases[] = {
      {{0, 1999, -1999}, 2000, true},
      {{0, 2001, -1999}, 2000, false},
      // The mean 3 (10 / 3 truncated) moves the window up.
      {{-1996, 2002, 4}, 2000, true},
      {{-1998, 2002, 6}, 2000, false},
      // Near full scale the window is cut at 8192: a sample above always fails.
      {{8000, 8100, 8192}, 2000, true},
      {{8000, 8100, 8193}, 2000, false},
      {{-8000, -8100, -8192}, 2000, true},
      {{-8000, -8100, -8193}, 2000, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InBounds_17(c.samples.data(), static_cast<int32_t>(c.samples.size()), c.bound), c.inBounds)
        << c.samples[0] << " " << c.samples[1] << " " << c.samples[2];
  }
}

class ProbeTests : public y5test::ProbeBench {
 protected:
  // Limits a quarter around each measured value and, for the noise
  // densities of the four bands, a factor of three either way.
  static void LimitsAround(Y5MainResults& m) {
    for (TestTransfer* t : {&m.input10M, &m.cmr, &m.test1pF[0], &m.test1pF[1], &m.test1pF[2], &m.test10pF[0],
                            &m.test10pF[1], &m.test10pF[2]}) {
      Around(t->gain);
      Around(t->offset);
      Around(t->noise);
    }
    for (TestValue& v : m.offsets) Around(v);
    for (TestValue& v : m.probeOut) Around(v);
    for (auto& range : m.noise) {
      for (int32_t k = 0; k < 4; ++k) {
        range[k].min = range[k].value / 3;
        range[k].max = range[k].value * 3;
      }
    }
  }
};

TEST_F(ProbeTests, AHealthyProbePassesAndExcessCurrentNoiseFailsOnlyTheNoiseLines) {
  Y5MainResults healthy{};
  const int64_t start = Now_EmuClock();
  ASSERT_TRUE(All_Y5TestProbe(healthy, true, false)) << Output();
  // Three noise ranges of 50 blocks, a chirp and the settling each.
  EXPECT_GT(static_cast<double>(Now_EmuClock() - start) * 1e-9, 10.0);
  EXPECT_FALSE(healthy.ymp3);
  EXPECT_NEAR(healthy.input10M.gain.value, 0.5, 0.2);
  // The high range's test inputs, measured with the square-wave gain, come
  // out as the board's: positive like the other ranges'.
  {
    const Ymp5ModelEmu model = Ymp5Model_JvtEmu(device_);
    const Ymp5ProbeTruthEmu& probe = Truth_Ymp5ModelEmu(model, 0).probe;
    EXPECT_NEAR(healthy.test1pF[2].gain.value, kProbeOutTestInput_Ymp5ModelEmu * probe.test1pF, 0.25);
    for (int32_t r = 0; r < 3; ++r) {
      EXPECT_GT(healthy.test1pF[r].gain.value, 0.5) << r;
      EXPECT_GT(healthy.test10pF[r].gain.value, 0) << r;
    }
    // The reference gain of the spectra, the low range's 1 pF gain over
    // 5.05, is the board's own: no message replaces it by 1.
    EXPECT_NEAR(healthy.test1pF[0].gain.value / 5.05, probe.test1pF, 0.2);
    EXPECT_EQ(Output().find("Reference gain is off"), std::string::npos) << Output();
  }
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_GT(healthy.noise[r][k].value, 0) << r << " " << k;
      EXPECT_TRUE(std::isfinite(healthy.noise[r][k].value)) << r << " " << k;
    }
  }
  LimitsAround(healthy);
  struct Case {
    Ymp5FaultEmu fault;
    int32_t noiseFailures;
  };
  // Ten times the current noise fails every band of every range: the gain
  // trim the spectra halve as they double their gain lifts the probe's
  // noise with it, above the monitor's own output noise near 30 kHz too.
  for (const Case c : {Case{Ymp5FaultEmu::None, 0}, Case{Ymp5FaultEmu::ExcessCurrentNoise, 12}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, c.fault));
    Output().clear();
    TestErrors_Protocol = 0;
    Y5MainResults m = healthy;
    ASSERT_TRUE(All_Y5TestProbe(m, true, false)) << Output();
    const std::string& out = Output();
    const size_t noise = out.find("Noise", out.find("Test10pF"));
    ASSERT_NE(noise, std::string::npos) << out;
    int32_t failures = 0;
    for (size_t at = out.find("FAILED", noise); at != std::string::npos; at = out.find("FAILED", at + 1)) ++failures;
    EXPECT_EQ(out.substr(0, noise).find("FAILED"), std::string::npos) << out;
    EXPECT_EQ(failures, c.noiseFailures) << out;
    EXPECT_EQ(TestErrors_Protocol, c.noiseFailures) << out;
  }
}

// The probe tests' own square-wave gain and the amplifier's measure the
// same path with the same sign: the probe output through the test
// integrator in each range, and the stimulus through the model circuit's
// 10 MOhm on the current monitor.
TEST_F(ProbeTests, TheSquareWaveGainHasTheSignOfTheOtherGains) {
  ASSERT_TRUE(Request10MOhmResistor_Y5TestProbe());
  const Y5State& s = State_Y5Types;
  InitHardware_Y5Set();
  const double switchGain = Gain_Y5Measure(s.StimDac, s.ImonAdc, 1.0, false, false);
  EXPECT_GT(switchGain, 3.0);
  EXPECT_NEAR(MQ5_SwitchGain_Y5TestProbe(), switchGain, 0.05 * switchGain);
  SetMux_Y5Panel(6);
  SetTestRange_Y5Panel(2);
  SetTestDacPath_Y5Panel(4);
  SetMode_Y5Panel(0);
  struct Case {
    int32_t range;
    double volts;
  };
  for (const Case c : {Case{0, 10.0}, Case{1, 10.0}, Case{2, 0.5}}) {
    SCOPED_TRACE(c.range);
    SetRange_Y5Panel(c.range);
    const double gain = Gain_Y5Measure(s.TestDac, s.MuxAdc, c.volts, true, true);
    EXPECT_GT(gain, 0);
    EXPECT_NEAR(MeasureGain_20(s.TestDac, s.MuxAdc, 1e-3, c.volts, true, true), gain, 0.05 * gain);
  }
}

// With the probe's own currents on, each band of every range reads the
// probe's current noise density (A^2/Hz) within a fifth to twice of it. In
// the medium and the high range the transfer the spectra divide by is
// measured with the HF-comp DAC at full scale, twice the share that
// balances the main component: below the main time constant's corner the
// answer stands above the balanced monitor the noise passes, so the band
// near 1 kHz reads about half the density and the others nearer the whole.
// The low range has no compensation: its transfer is the test current
// through its feedback resistance, the gain step and the gain trim, which
// the spectra's halvings of the trim double each time. The 50 blocks leave
// a band of two to four bins a spread of about a sixth. Without the probe's
// current noise, or with a spectrum a hundred times too small, every band
// falls below a fifth.
TEST_F(ProbeTests, TheNoiseBandsReadTheProbesCurrentNoiseDensity) {
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  const Ymp5TruthEmu truth = Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0);
  struct Case {
    const char* name;
    double noise;  // the board's current noise over its own
    double scale;  // the spectra's noise scale over the right one
    bool reads;
  };
  const Case cases[] = {{"healthy", 1, 1, true}, {"no current noise", 0, 1, false}, {"a hundredth", 1, 0.1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ymp5TruthEmu board = truth;
    for (double& d : board.currents.noiseDensity) d *= c.noise;
    ASSERT_TRUE(SetYmp5Truth_JvtEmu(device_, 0, board));
    // The state the probe tests leave for the noise: test mode, the test
    // DAC into the test range, C-fast off.
    InitHardware_Y5Set();
    SetMode_Y5Panel(0);
    SetTestDacPath_Y5Panel(4);
    CFastAmp1Dac_Y5Set(0);
    CFastAmp2Dac_Y5Set(0);
    CFastAmp1Switches_Y5Set(1);
    CFastAmp2Switches_Y5Set(0);
    Y5MainResults m{};
    for (const int32_t range : {2, 1, 0}) {
      ASSERT_TRUE(MeasureNoise_Y5TestProbe(range, 1e-10 * truth.probe.test1pF * c.scale, false, m));
      const double density = truth.currents.noiseDensity[range] * truth.currents.noiseDensity[range];
      for (int32_t k = 0; k < 4; ++k) {
        const double ratio = m.noise[range][k].value / density;
        if (c.reads) {
          EXPECT_TRUE(ratio >= 0.2 && ratio <= 2) << "range " << range << " band " << k << ": " << ratio;
        } else {
          EXPECT_LT(ratio, 0.2) << "range " << range << " band " << k;
        }
      }
    }
  }
}

}  // namespace
