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
  // densities near 1, 3 and 10 kHz, a factor of three either way. Near 30
  // kHz the amplifier's own output noise, seen through the weak test input's
  // transfer function, outweighs the probe's current noise: that band is
  // left without limits.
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
      for (int32_t k = 0; k < 3; ++k) {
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
  for (const Case c : {Case{Ymp5FaultEmu::None, 0}, Case{Ymp5FaultEmu::ExcessCurrentNoise, 9}}) {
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

}  // namespace
