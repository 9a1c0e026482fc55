// Filter 2 of the emulated board as a bench would find it through the
// registers: its corners follow the DAC pairs, high Q tells the two circuits
// apart, its input on the multiplexer is the current monitor inverted and its
// output turns it back, and a dead section no longer filters.
#include <gtest/gtest.h>

#include <cmath>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/tests/Ymp5ModelProbe.h"

namespace {

class Ymp5Filter2 : public testing::Test {
 protected:
  void SetUp() override {
    Reset_Ymp5BoardEmu(rack_, 1, true);
    Seed_Ymp5ModelEmu(model_, 11);
    Set(46, 1);
    Set(45, 1);  // the test DAC on the test input
    Set(31, 4);  // filter 2 behind the current monitor
  }
  void Set(int32_t reg, uint16_t value) { SetRegister_Ymp5ModelProbe(rack_, 0, reg, value); }
  void Dacs(uint16_t value) {
    for (int32_t reg : {10, 11, 12, 13}) Command_Ymp5BoardEmu(rack_, static_cast<uint16_t>(reg << 8 | value));
  }
  Ymp5PathEmu Path() { return Filter2Path_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac); }

  Ymp5BoardEmu rack_;
  Ymp5ModelEmu model_;
};

TEST_F(Ymp5Filter2, CornersFollowTheDacPairsAndTheOutputKeepsTheMonitorsSign) {
  const Ymp5Filter2TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0).filter2;
  struct Case {
    uint16_t dac;
  };
  for (const Case c : {Case{5}, Case{50}, Case{100}}) {
    Dacs(c.dac);
    const Ymp5PathEmu path = Path();
    ASSERT_EQ(path.sections.size(), 2u + 1u);  // filter 1, then filter 2's two sections
    EXPECT_DOUBLE_EQ(path.sections[1].corner, t.hzPerUnit[0] * c.dac);
    EXPECT_DOUBLE_EQ(path.sections[2].corner, t.hzPerUnit[1] * c.dac);
    EXPECT_GT(path.gain, 0);
  }
  Dacs(100);
  const Ymp5TruthEmu& truth = Truth_Ymp5ModelEmu(model_, 0);
  EXPECT_NEAR(DcGain_Ymp5ModelProbe(model_, Path()), truth.imonGain * truth.testDacGain[1] * t.gain, 0.01);
  // The multiplexer shows filter 2's input on channel 8, inverted, beside
  // the current monitor on channel 14.
  Set(41, 14);
  const double monitor = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  Set(41, 8);
  const double input = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  EXPECT_GT(monitor, 0.5);
  EXPECT_NEAR(input, -monitor * truth.muxGain[8] / truth.muxGain[14], 0.01);
  // Well above both corners filter 2 passes next to nothing.
  EXPECT_LT(SineGain_Ymp5ModelProbe(model_, Path(), 60e3), 0.05);
}

TEST_F(Ymp5Filter2, HighQTellsTheOlderCircuitFromTheNewer) {
  for (uint64_t seed = 1; seed < 40; ++seed) {
    Seed_Ymp5ModelEmu(model_, seed);
    const Ymp5Filter2TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0).filter2;
    EXPECT_EQ(t.highQ < 1, t.original) << seed;
    EXPECT_GT(std::abs(t.highQ - 1), 0.2) << seed;
  }
  Set(39, 1);
  EXPECT_DOUBLE_EQ(Path().sections[2].q, Truth_Ymp5ModelEmu(model_, 0).filter2.highQ);
}

TEST_F(Ymp5Filter2, TheDeadSectionNoLongerFiltersButKeepsTheDcGain) {
  Dacs(50);
  const double dc = DcGain_Ymp5ModelProbe(model_, Path());
  const double above = SineGain_Ymp5ModelProbe(model_, Path(), 20e3);
  model_.faults = FaultBit_Ymp5ModelEmu(Ymp5FaultEmu::DeadFilter2Section);
  EXPECT_NEAR(DcGain_Ymp5ModelProbe(model_, Path()), dc, 0.01);
  EXPECT_GT(SineGain_Ymp5ModelProbe(model_, Path(), 20e3), 3 * above);
}

}  // namespace

// With the voltage monitor as its source filter 2 carries what the board's
// V-monitor output does, ten times the command: about one per stimulus
// volt, five in the extended stimulus range.
TEST_F(Ymp5Filter2, TheVoltageMonitorAsItsSourceFollowsTheCommandAsTheMonitorOutputDoes) {
  Dacs(100);
  Set(31, 0);
  Set(44, 4);
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  for (const uint16_t extended : {0, 8}) {
    SCOPED_TRACE(extended);
    Set(29, extended);
    const double filtered =
        DcGain_Ymp5ModelProbe(model_, Filter2Path_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus));
    const double monitor =
        DcGain_Ymp5ModelProbe(model_, BoardVmonPath_Ymp5ModelEmu(model_, rack_, 0, Ymp5SourceEmu::Stimulus));
    // The two outputs' buffers differ by their few percent.
    EXPECT_NEAR(filtered / (monitor * t.filter2.gain), 1, 0.05) << filtered << " " << monitor;
  }
}
