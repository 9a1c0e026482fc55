// The connection test's channels per rack and a rack no wiring covers, the
// fixed sample-and-hold values of the kinds without it, and the mux check's
// x64 gain. The sections' titles on a healthy board and the power-on values
// they leave are those of SectionsTest.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "hardware/JvtEmu.h"
#include "interface/EmulatedBench.h"
#include "shell/Alert.h"
#include "y5test/Y5TestExternal.h"
#include "y5test/Y5TestUt.h"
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

// The cables the connection dialog lists, plugged by the bench when the user
// says they are on: each path of the connection test measures the board's
// own circuit; a cable the user left off fails its own line and no other.
TEST_F(ExternalSection, TheListedCablesCarryEachPathAndAMissingOneFailsOnlyItsLine) {
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
  std::string dialog = "Connect:";
  for (const std::string& line : ConnectionLines_Y5TestUt(AmplKind_Y5Base, 1, 0, false)) dialog += "\r" + line;
  const auto run = [&](JvtEmuCable missing) {
    EXPECT_TRUE(SetMissingCable_JvtEmu(device_, missing));
    TellAnswered_Alert(StrRef(std::string_view(dialog)), StrRef("Done"));
    Output().clear();
    TestErrors_Protocol = 0;
    const bool ok = External_Y5TestExternal(main_);
    TellAnswered_Alert(StrRef("Please, remove now all BNC-cables."), StrRef("OK"));
    return ok;
  };
  EXPECT_TRUE(run(JvtEmuCable::None)) << Output();
  EXPECT_EQ(TestErrors_Protocol, 0) << Output();
  EXPECT_EQ(Ymp5Cables_JvtEmu(device_).board, -1) << "the cables came off again";
  const Ymp5TruthEmu t = Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0);
  const Ymp5ModelEmu model = Ymp5Model_JvtEmu(device_);
  TestTransfer* e = main_.external;
  EXPECT_NEAR(e[0].gain.value, t.external.testInputRate / 100 * MuxGain_Ymp5ModelEmu(model, 0, 4), 0.02) << Output();
  EXPECT_NEAR(e[1].gain.value, t.external.stimInputGain, 0.02) << Output();
  // The monitors' outputs: the V-monitor follows the stimulus, the current
  // monitor's two outputs the test DAC into the probe output, inverted.
  for (const int32_t k : {3, 4, 5}) EXPECT_GT(e[k].gain.value, 0.5) << k << Output();

  struct Case {
    JvtEmuCable missing;
    const char* title;
  };
  const Case cases[] = {{JvtEmuCable::TestInput, "Dac-0 to Test Input"},
                        {JvtEmuCable::StimInput, "Dac-1 to Stim Input"},
                        {JvtEmuCable::Vmon, "VMon to Adc-0"},
                        {JvtEmuCable::Imon1, "IMon1 to Adc-1"},
                        {JvtEmuCable::Imon2, "IMon2 to Adc-2"}};
  const char* const titles[] = {"Dac-0 to Test Input", "Dac-1 to Stim Input", "VMon to Adc-0", "IMon1 to Adc-1",
                                "IMon2 to Adc-2", "ExtCCStim"};
  for (const int32_t k : {0, 1, 3, 4, 5}) y5test::Around(e[k].gain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    run(c.missing);
    EXPECT_EQ(TestErrors_Protocol, 1) << Output();
    // The one FAILED stands between its own title and the next.
    const std::string& out = Output();
    for (size_t k = 0; k + 1 < std::size(titles); ++k) {
      const size_t from = out.find(titles[k]);
      const size_t to = out.find(titles[k + 1]);
      ASSERT_NE(from, std::string::npos) << out;
      const bool failed = out.substr(from, to - from).find("FAILED") != std::string::npos;
      EXPECT_EQ(failed, std::string(titles[k]) == c.title) << titles[k] << "\n" << out;
    }
  }
  EXPECT_TRUE(SetMissingCable_JvtEmu(device_, JvtEmuCable::None));
  InstallAnsweredProc_Alert(nullptr);
}

// The YMP16's test-DAC sample-and-hold on the cable its alert asks for:
// switched to hold it keeps the 5 V it took and follows nothing, switched
// back it follows the test DAC.
TEST_F(ExternalSection, TheSampleAndHoldHoldsItsFiveVoltsAndThenFollows) {
  const uint8_t kind = AmplKind_Y5Base;
  AmplKind_Y5Base = 3;  // a YMP16
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
  TellAnswered_Alert(StrRef::FromC(TestDacSHText_Y5TestUt(false).c_str()), StrRef("Done"));
  EXPECT_TRUE(TestDacSH_Y5TestExternal(main_)) << Output();
  const TestTransfer& held = main_.testDacSH[0];
  const TestTransfer& tracking = main_.testDacSH[1];
  EXPECT_NEAR(held.offset.value, 5.0, 0.02) << Output();
  EXPECT_NEAR(held.gain.value, 0.0, 0.01) << Output();
  EXPECT_NEAR(tracking.gain.value, 1.0, 0.02) << Output();
  EXPECT_NEAR(tracking.offset.value, 0.0, 0.02) << Output();
  TellAnswered_Alert(StrRef("Please, remove now all BNC-cables."), StrRef("OK"));
  InstallAnsweredProc_Alert(nullptr);
  AmplKind_Y5Base = kind;
}

}  // namespace
