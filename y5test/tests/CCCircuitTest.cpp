// The current-clamp tests against the emulated board's CC circuits: the CC
// gains come out as the board's hidden ones, the tracking slopes fall with
// the tracking time constant, and with limits around a healthy board's
// values a dead tracking integrator fails the tracking steps and nothing
// else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "amptest/Protocol.h"
#include "hardware/JvtEmu.h"
#include "y5/Y5Panel.h"
#include "y5test/Y5CCTest.h"
#include "y5test/tests/ProbeBench.h"

namespace {

using y5test::Around;
using y5test::Output;

int32_t FailedIn(const std::string& text, const std::string& what, size_t from = 0, size_t to = std::string::npos) {
  int32_t n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos && at < to; at = text.find(what, at + 1)) ++n;
  return n;
}

class CCCircuit : public y5test::ProbeBench {
 protected:
  void SetUp() override {
    ProbeBench::SetUp();
    // The true current clamp with all four CC gains.
    HardwareVersion_Y5Base = static_cast<uint16_t>((version_ & ~0x0008) | 0x01B0);
    CopyY5BaseFields_Y5Panel();
    ASSERT_TRUE(CheckMux_Y5Tester());
  }
  // The tracking test at 0.5 GOhm, then the CC test, as the full run has them.
  static void Run(Y5MainResults& m) {
    ASSERT_TRUE(CCTrack_Y5CCTest(m)) << Output();
    ASSERT_TRUE(CCTest_Y5Tester(m)) << Output();
  }
};

TEST_F(CCCircuit, TheBoardsGainsAndSlopesPassAndADeadTrackingIntegratorFailsOnlyTheTrackingSteps) {
  Y5MainResults healthy{};
  healthy.ccTrackMax = 5;
  Run(healthy);
  const Y5MainResults& m = healthy;
  const Ymp5ModelEmu model = Ymp5Model_JvtEmu(device_);
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, 0);
  for (int32_t g = 0; g < 4; ++g) {
    EXPECT_NEAR(m.ccGains[g].gain.value, t.cc.gain[g] * t.imonGain, 0.02) << g;
  }
  // The open loop does not move; each longer time constant moves slower,
  // about as the ratio of the time constants says.
  EXPECT_NEAR(m.ccTracking[0].value, 0, 0.01);
  for (int32_t i = 1; i < 6; ++i) EXPECT_GT(std::abs(m.ccTracking[i].value), 0.003) << i;
  for (int32_t i = 2; i < 6; ++i) {
    const double ratio = m.ccTracking[i - 1].value / m.ccTracking[i].value;
    const double taus = t.cc.trackTau[i] / t.cc.trackTau[i - 1];
    EXPECT_GT(ratio, 0.5 * taus) << i;
    EXPECT_LT(ratio, 2.0 * taus) << i;
  }
  // The slopes are a few mV/s at the longest time constant: a quarter
  // either way, and a floor of 2 mV/s for the open loop's.
  for (TestValue& v : healthy.ccTracking) {
    const double tolerance = std::max(0.25 * std::abs(v.value), 0.002);
    v.min = v.value - tolerance;
    v.max = v.value + tolerance;
  }
  for (TestTransfer& g : healthy.ccGains) {
    Around(g.gain);
    Around(g.offset);
  }
  Around(healthy.ccFeedThru.gain);
  Around(healthy.ccFeedThru.offset);
  for (TestValue& v : healthy.ccStepResponse) Around(v);
  struct Case {
    Ymp5FaultEmu fault;
    int32_t trackingFailures;  // every step with the loop closed
  };
  for (const Case c : {Case{Ymp5FaultEmu::None, 0}, Case{Ymp5FaultEmu::DeadCCTracking, 5}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, c.fault));
    Output().clear();
    TestErrors_Protocol = 0;
    Y5MainResults m = healthy;
    Run(m);
    const std::string& out = Output();
    const size_t tracking = out.find("CCTracking");
    const size_t clamp = out.find("CC FeedThru");
    ASSERT_NE(tracking, std::string::npos) << out;
    ASSERT_NE(clamp, std::string::npos) << out;
    EXPECT_EQ(FailedIn(out, "FAILED", tracking, clamp), c.trackingFailures) << out;
    EXPECT_EQ(FailedIn(out, "FAILED", clamp), 0) << out;
    EXPECT_EQ(TestErrors_Protocol, c.trackingFailures) << out;
  }
}

}  // namespace
