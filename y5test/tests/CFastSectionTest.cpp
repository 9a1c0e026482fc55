// The C-fast and C-slow section against the emulated board's compensations:
// the steps and time constants it finds follow the board's hidden circuit,
// the extended range is tested only where the board has it, and an open
// amplitude-2 switch fails its own lines and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "amptest/Protocol.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestCFast.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Around;
using y5test::Output;

// Truth and MuxGain read the emulated board's hidden circuit values; each call builds the model
// from device_ again, so they reflect the board as it is at that moment.
class CFastSection : public y5test::SectionTest {
 protected:
  const Ymp5CFastTruthEmu& Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0).cfast; }
  double MuxGain(int32_t channel) { return MuxGain_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0, channel); }
};

TEST_F(CFastSection, TheStepsAndTimeConstantsFollowTheBoard) {
  Y5MainResults m{};
  ASSERT_TRUE(CFastAndSlow_Y5Tester(m)) << Output();
  const Ymp5CFastTruthEmu& t = Truth();
  const double g4 = MuxGain(4), g3 = MuxGain(3), g2 = MuxGain(2);
  struct Case {
    const char* what;
    double found, truth;
  };
  // Each expected gain is the leak plus the one element switched in, scaled by the mux gain of the
  // channel it is read through. For example, "amp 1 DAC" expects (leak + amp1Dac) * g4. C-slow is
  // read through channel 3 with its sign inverted, while the tau cases compare time constants
  // directly.
  const Case cases[] = {
      {"amp 1 off", m.cfastAmp[0].gain.value, t.leak * g4},
      {"amp 1 DAC", m.cfastAmp[1].gain.value, (t.leak + t.amp1Dac) * g4},
      {"amp 1 switch 4", m.cfastAmp[4].gain.value, (t.leak + t.amp1Switch[2]) * g4},
      {"amp 2 DAC", m.cfastAmp[6].gain.value, (t.leak + t.amp2Dac) * g4},
      {"amp 2 switch 8", m.cfastAmp[10].gain.value, (t.leak + t.amp2Switch[3]) * g4},
      {"C-slow DAC", m.cslow[0].gain.value, -(t.leak + t.cslowDac) * g3},
      {"C-slow switch 16", m.cslow[5].gain.value, -(t.leak + t.cslowSwitch[4]) * g3},
      {"1 pF cap 4", m.cslowTo1pF[2].gain.value, (t.leak + t.inj1pF[2]) * g4},
      {"10 pF caps 1 and 4", m.cslowTo10pF[1].gain.value, (t.leak + t.inj10pF[0] + t.inj10pF[2]) * g2},
      {"G-series range 0", m.gSeries[0].tau.value, t.gSeriesTau[0]},
      {"G-series range 3", m.gSeries[3].tau.value, t.gSeriesTau[3]},
      {"Rs factor", m.rsFactor.tau.value, t.rsFactorTau},
  };
  for (const Case& c : cases) {
    // The tolerance is 5% of the true value plus 2e-3, so a truth of 1.0 allows 0.052 either way
    // and a truth near zero still gets 0.002.
    EXPECT_NEAR(c.found, c.truth, 0.05 * std::abs(c.truth) + 2e-3) << c.what;
  }
  // Each tau-2 switch lengthens the delay beyond the reference measurement,
  // and the larger switches the more.
  for (int32_t i = 2; i <= 5; ++i) EXPECT_GT(m.cfastTaus[i].tau.value, 0) << i;
  // The largest tau-2 switch must give a longer delay than the smallest.
  EXPECT_GT(m.cfastTaus[5].tau.value, m.cfastTaus[2].tau.value);
  EXPECT_GT(m.cfastTaus[1].tau.value, 0);
}

TEST_F(CFastSection, TheExtendedRangeIsTestedOnlyOnBoardsThatHaveIt) {
  const uint16_t version = HardwareVersion_Y5Base;
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    // Bit 12 of the version marks the extended range. CopyY5BaseFields_Y5Panel is called so the
    // panel sees the changed bits, and the same pair of lines puts the original version back after
    // the loop.
    HardwareVersion_Y5Base = static_cast<uint16_t>(extended ? version | 1 << 12 : version & ~(1 << 12));
    CopyY5BaseFields_Y5Panel();
    Output().clear();
    Y5MainResults m{};
    // The value 42 marks the entry as untouched; without the extended range the test must leave it
    // as it was.
    m.cfastAmp[12].gain.value = 42;
    ASSERT_TRUE(CFastAndSlow_Y5Tester(m)) << Output();
    EXPECT_EQ(Output().find("CFastAmp1_100pF") != std::string::npos, extended);
    EXPECT_EQ(Output().find("CFastAmp2_100pF") != std::string::npos, extended);
    if (extended) {
      const Ymp5CFastTruthEmu& t = Truth();
      // The extended amplitude-1 step is the DAC step times highRange, read through mux channel 2.
      EXPECT_NEAR(m.cfastAmp[12].gain.value, (t.leak + t.highRange * t.amp1Dac) * MuxGain(2), 0.05);
    } else {
      EXPECT_EQ(m.cfastAmp[12].gain.value, 42);
    }
  }
  HardwareVersion_Y5Base = version;
  CopyY5BaseFields_Y5Panel();
}

void CFastLimitsAround(Y5MainResults& m) {
  for (TestTransfer* group : {m.cfastAmp, m.cslow, m.cslowTo1pF, m.cslowTo10pF}) {
    // The group is chosen by comparing pointers: cfastAmp has 22 entries, cslow 6, and each
    // capacitor group 3.
    const int32_t n = group == m.cfastAmp ? 22 : group == m.cslow ? 6 : 3;
    for (int32_t i = 0; i < n; ++i) Around(group[i].gain);
  }
}

TEST_F(CFastSection, AnOpenAmplitude2SwitchFailsOnlyItsLine) {
  Y5MainResults healthy{};
  ASSERT_TRUE(CFastAndSlow_Y5Tester(healthy)) << Output();
  CFastLimitsAround(healthy);
  struct Case {
    Ymp5FaultEmu fault;
    int32_t errors;
  };
  for (const Case c : {Case{Ymp5FaultEmu::None, 0}, Case{Ymp5FaultEmu::DeadCFastAmp2Switch, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, c.fault));
    Output().clear();
    TestErrors_Protocol = 0;
    // Each case starts from a copy of the healthy results, so the limits set by CFastLimitsAround
    // apply to both the fault-free run and the faulty one.
    Y5MainResults m = healthy;
    ASSERT_TRUE(CFastAndSlow_Y5Tester(m)) << Output();
    EXPECT_EQ(TestErrors_Protocol, c.errors) << Output();
    const std::string& out = Output();
    const size_t from = out.find("CFastAmp2_10pF");
    const size_t to = out.find("CFastTaus");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // The output is split at the amplitude-2 group's title and at CFastTaus. Only the part between
    // them may contain FAILED, and it must contain it exactly when the fault is set.
    EXPECT_EQ(out.substr(0, from).find("FAILED"), std::string::npos) << out;
    EXPECT_EQ(out.substr(to).find("FAILED"), std::string::npos) << out;
    EXPECT_EQ(out.substr(from, to - from).find("FAILED") != std::string::npos, c.errors > 0) << out;
  }
}

}  // namespace
