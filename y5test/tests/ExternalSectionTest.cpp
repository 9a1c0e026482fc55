// The connection test's channels per rack and a rack no wiring covers, the
// fixed sample-and-hold values of the kinds without it, and the mux check's
// x64 gain. The sections' titles on a healthy board and the power-on values
// they leave are those of SectionsTest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "y5test/Y5TestExternal.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

TEST(ExternalPlan, ChannelsPerRackConfiguration) {
  // The state's channels of a full rack: V-monitor 9, mux 10, I-monitor 11.
  struct Case {
    uint8_t kind;
    int32_t boards;
    bool multi;
    int32_t board;
    bool secondRack;
    ExternalPlan_Y5TestExternal plan;
  };
  const Case cases[] = {
      {3, 1, false, 0, false, {true, 0, 1, 0, 1, 2, 0}},
      {3, 1, false, 0, true, {true, 4, 5, 8, 9, 10, 4}},
      {2, 2, true, 0, false, {true, 0, 3, 0, 6, 1, -1}},
      {2, 2, true, 1, false, {true, 1, 3, 2, 6, 3, -1}},
      {2, 3, true, 2, false, {true, 2, 3, 4, 6, 5, -1}},
      {2, 4, true, 2, false, {false, 0, 0, 0, 0, 0, -1}},
      {2, 4, true, 3, false, {false, 0, 0, 0, 0, 0, -1}},
      {3, 4, true, 3, false, {true, 1, 0, 9, 10, 11, -1}},
      {3, 4, true, 0, true, {true, 5, 4, 9, 10, 11, -1}},
      {3, 2, true, 0, false, {true, 1, 0, 5, 0, 6, 1}},
      {3, 3, true, 0, false, {true, 1, 0, 5, 0, 6, 1}},
      {3, 3, true, 1, false, {true, 1, 0, 3, 0, 4, 1}},
      {3, 3, true, 2, false, {true, 1, 0, 1, 0, 2, -1}},
      {3, 2, true, 2, false, {false, 0, 0, 0, 0, 0, -1}},
      {3, 5, true, 0, false, {false, 0, 0, 0, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    const ExternalPlan_Y5TestExternal p =
        Plan_Y5TestExternal({c.kind, c.boards, c.multi, c.board, c.secondRack, 9, 10, 11});
    const ExternalPlan_Y5TestExternal& e = c.plan;
    SCOPED_TRACE(testing::Message() << int{c.kind} << " boards " << c.boards << " board " << c.board
                                    << (c.secondRack ? " second rack" : ""));
    EXPECT_EQ(p.runs, e.runs);
    if (!e.runs) {
      EXPECT_EQ(p.ccDac, -1);
      continue;
    }
    EXPECT_EQ(std::vector<int32_t>({p.testDac, p.stimDac, p.vmonAdc, p.imon1Adc, p.imon2Adc, p.ccDac}),
              std::vector<int32_t>({e.testDac, e.stimDac, e.vmonAdc, e.imon1Adc, e.imon2Adc, e.ccDac}));
  }
}

class ExternalSection : public y5test::SectionTest {
 protected:
  Y5MainResults main_{};
};

TEST_F(ExternalSection, ACombinationNoWiringCoversWritesNoCableAndFails) {
  main_.multiBoard = true;  // a single board of a rack of one: no row of the table
  EXPECT_FALSE(External_Y5TestExternal(main_));
  EXPECT_EQ(Output().find("to Test Input"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("ExtCCStim"), std::string::npos) << Output();
}

TEST_F(ExternalSection, OtherKindsGetTheFixedSampleAndHoldValuesWithoutAReportLine) {
  AmplKind_Y5Base = 2;
  EXPECT_TRUE(TestDacSH_Y5TestExternal(main_));
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(main_.testDacSH[0].offset.value, 5.0);
  EXPECT_EQ(main_.testDacSH[1].gain.value, 1.0);
  EXPECT_EQ(main_.testDacSHSpan[1].max.value, 10.0);
  EXPECT_EQ(main_.testDacSHSpan[1].min.value, -10.0);
}

TEST_F(ExternalSection, TheMuxCheckLeavesTheX64GainOff) {
  HardwareVersion_Y5Base |= 1;  // the board has the x64 gain
  ASSERT_TRUE(CheckMux_Y5Tester()) << Output();
  EXPECT_EQ(Mirror()[39] >> 1 & 1, 0);
}

}  // namespace
