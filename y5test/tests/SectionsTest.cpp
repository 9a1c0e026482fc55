// The board sections on an emulated YMP16 board: their groups in the
// report's order, the time the integrator's auto-zero takes on the clock, and
// the power-on values each leaves behind whatever it switched; the rules that decide limits and types from measured values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "hardware/EmuClock.h"
#include "y5/Y5Panel.h"
#include "y5test/Y5TestCFast.h"
#include "y5test/Y5TestCurrentMonitor.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5TestStimulus.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

TEST(SectionRules, TheProbeOffsetSpanTakesTheBipolarLimitsOnlyWhenItSwingsBothWays) {
  struct Case {
    double min, max;
    bool bipolar;
  };
  const Case cases[] = {{-0.6, 0.61, true}, {-0.59, 0.61, false}, {-0.7, 0.6, false}, {-1.0, 1.0, true}};
  TestSpan bipolar;
  bipolar.max.min = 0.5;
  bipolar.max.max = 1.5;
  bipolar.min.min = -1.5;
  bipolar.min.max = -0.5;
  for (const Case& c : cases) {
    TestSpan span;
    span.min.value = c.min;
    span.max.value = c.max;
    span.offset.min = -0.01;
    ProbeOffsetLimits_Y5Tester(span, bipolar);
    EXPECT_EQ(span.max.max, c.bipolar ? 1.5 : kNoMax_Protocol) << c.min << " " << c.max;
    EXPECT_EQ(span.min.min, c.bipolar ? -1.5 : kNoMin_Protocol) << c.min << " " << c.max;
    EXPECT_EQ(span.offset.min, -0.01);
  }
}

TEST(SectionRules, TheHFGainIsNormalisedOnlyAboveATenth) {
  EXPECT_DOUBLE_EQ(NormalisedHFGain_Y5Tester(2.0, 0.1), 2.0);
  EXPECT_DOUBLE_EQ(NormalisedHFGain_Y5Tester(2.0, 0.2), 2.0 / 1.25);
}

TEST(SectionRules, AQBelowOneIsTheOlderFilter2Circuit) {
  EXPECT_EQ(F2Type_Y5Tester(0.99), 1);
  EXPECT_EQ(F2Type_Y5Tester(1.0), 2);
}

struct Section {
  const char* name;
  std::function<bool(Y5MainResults&)> run;
  std::vector<std::string> titles;  // in the report's order
  double minSeconds;                // of the emulated clock
};

const std::vector<Section>& AllSections() {
  static const std::vector<Section> sections = {
      {"external", External_Y5TestExternal,
       {"Dac-0 to Test Input", "Dac-1 to Stim Input", "VMon to Adc-0", "IMon1 to Adc-1", "IMon2 to Adc-2",
        "ExtCCStim"},
       0},
      {"sample and hold", TestDacSH_Y5TestExternal, {"TestDac-S&H"}, 0},
      {"current monitor", CurrentMonitor_Y5Tester,
       {"Filter1 Response", "Probe Offset Dac", "Slow Tau", "HF Comp", "HF ", "Probe To IMon1", "Output Amp",
        "Output Amp Filter", "Filter 2", "Clipping"},
       0},
      {"stimulus path", StimulusPath_Y5Tester,
       {"Stim Buffer", "Stim Scaling", "Stim Dac And Filter", "Stim Filter", "G-Leak", "G-Leak FeedThru", "V-ref",
        "Vp Offset Dac", "Stim to 10pF", "R Series", "Rs comp tau"},
       0},
      {"filter 2", Filter2_Y5Tester, {"Is ", "Mux Source", "F2 Response", "Offset Dac"}, 0},
      // Ten seconds of settling and two chirp periods of 1024 samples at 50 ms.
      {"integrator", Integrator_Y5Tester, {"Out 1 pF", "Out 10 pF", "Auto Zero:", "  This will take 100 seconds..."},
       10 + 102.4},
      {"C-fast and C-slow", CFastAndSlow_Y5Tester,
       {"CFastAmp1_10pF", "CFastAmp2_10pF", "CFastTaus", "CSlow", "GSeries", "Rs factor", "CSlow to 1 pF",
        "CSlow to 10 pF"},
       0},
  };
  return sections;
}

class Sections : public y5test::SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    AmplKind_Y5Base = 3;
  }

  // The wanted titles that the output holds in this order.
  static std::vector<std::string> InOrder(const std::vector<std::string>& wanted) {
    std::vector<std::string> found;
    size_t from = 0;
    for (const std::string& t : wanted) {
      const size_t at = Output().find(t, from);
      if (at == std::string::npos) continue;
      found.push_back(t);
      from = at + t.size();
    }
    return found;
  }
};

TEST_F(Sections, EachWritesItsGroupsInOrderTakesItsTimeAndLeavesThePowerOnValues) {
  for (const Section& s : AllSections()) {
    SCOPED_TRACE(s.name);
    Output().clear();
    Y5MainResults main{};
    const int64_t start = Now_EmuClock();
    EXPECT_TRUE(s.run(main)) << Output();
    EXPECT_GE(static_cast<double>(Now_EmuClock() - start) * 1e-9, s.minSeconds);
    EXPECT_EQ(InOrder(s.titles), s.titles) << Output();
    EXPECT_EQ(Output().find("FAILED"), std::string::npos) << Output();
    const std::array<uint16_t, 48> after = Mirror();
    EXPECT_EQ(TestDacCode(), 0);
    EXPECT_EQ(after, PowerOnMirror());
  }
}

TEST_F(Sections, WithoutTheMuxTheSectionsWriteNoGroup) {
  ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, Ymp5FaultEmu::MuxGain069));
  for (const Section& s : AllSections()) {
    if (s.titles.front() == "TestDac-S&H") continue;  // it runs no mux check
    SCOPED_TRACE(s.name);
    Output().clear();
    Y5MainResults main{};
    EXPECT_FALSE(s.run(main));
    for (const std::string& t : s.titles) {
      if (t != "Is ") {
        EXPECT_EQ(Output().find(t), std::string::npos) << t << "\n" << Output();
      }
    }
  }
}

// A board with the reference-gain trim has no Rs compensation of its own:
// its stimulus path ends after the test capacitor, with everything before
// it as on other boards, and leaves the power-on values.
TEST_F(Sections, ABoardWithTheReferenceGainTrimEndsTheStimulusPathAtTheTestCapacitor) {
  const char board = BoardVersion_Y5Base;
  const std::vector<std::string> before = {"Stim Buffer",   "Stim Scaling", "Stim Dac And Filter", "Stim Filter",
                                           "G-Leak",        "G-Leak FeedThru", "V-ref",            "Vp Offset Dac",
                                           "Stim to 10pF"};
  struct Case {
    char board;
    bool rsComp;
  };
  // The fixture's own board has it.
  for (const Case c : {Case{'Y', false}, Case{board, true}}) {
    SCOPED_TRACE(c.board);
    BoardVersion_Y5Base = c.board;
    CopyY5BaseFields_Y5Panel();
    Output().clear();
    Y5MainResults main{};
    EXPECT_TRUE(StimulusPath_Y5Tester(main)) << Output();
    EXPECT_EQ(InOrder(before), before) << Output();
    for (const char* title : {"R Series", "Rs comp tau"}) {
      EXPECT_EQ(Output().find(title) != std::string::npos, c.rsComp) << title << "\n" << Output();
    }
    EXPECT_EQ(Output().find("FAILED"), std::string::npos) << Output();
    EXPECT_EQ(Mirror(), PowerOnMirror());
  }
  BoardVersion_Y5Base = board;
  CopyY5BaseFields_Y5Panel();
}

}  // namespace
