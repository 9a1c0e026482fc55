// The emulated board's stimulus side through its registers: the stimulus
// input's buffer on channel 11, the inverting voltage monitor on channel 10
// with the scaled test DAC, and the stimulus filter's bandwidth there.
#include "hardware/Ymp5ModelEmuStim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/tests/Ymp5ModelProbe.h"

namespace {

class Ymp5ModelStim : public testing::Test {
 protected:
  void SetUp() override {
    Reset_Ymp5BoardEmu(rack_, 1, true);
    Seed_Ymp5ModelEmu(model_, 7);
    Set(46, 1);
    Set(33, 2);  // voltage clamp
    Set(45, 4);  // the slow multiplexer output off
  }
  void Set(int32_t reg, uint16_t value) { SetRegister_Ymp5ModelProbe(rack_, 0, reg, value); }
  double Gain(Ymp5SourceEmu source) {
    return DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, source));
  }

  Ymp5BoardEmu rack_;
  Ymp5ModelEmu model_;
};

TEST(Ymp5ModelStimCorner, ASectionOfTheCornerFallsToHalfPowerAtTheBandwidth) {
  for (const double q : {0.577, 0.707, 1.2}) {
    const double bandwidth = 10e3;
    const double x = bandwidth / CornerOfBandwidth_Ymp5ModelEmu(bandwidth, q);
    const double gain = 1 / std::abs(std::complex<double>(1 - x * x, x / q));
    EXPECT_NEAR(gain, std::sqrt(0.5), 1e-9) << q;
  }
}

// Which source reaches channels 10 and 11 by the stimulus-source switch
// (register 32: bit 0 the test DAC, bit 2 the stimulus DAC), in voltage and
// in current clamp; the scaling DACs (registers 4 and 5) at 0 and 128.
TEST_F(Ymp5ModelStim, EachChannelShowsItsSourceThroughItsGain) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  const double scaled = -t.cal.stimScaleGain * (0 - t.cal.stimScaleNull) * 128 / (255.0 * 255.0) /
                        t.currents.stimulusGain;
  struct Case {
    uint16_t channel, source, clamp;
    double testDac, stimulus;  // gains before the channel's multiplexer gain
  };
  const Case cases[] = {
      {11, 1, 2, t.external.stimInputGain, 0},
      {11, 4, 2, 0, 0},
      {10, 1, 2, scaled, -1},
      {10, 4, 2, 0, -1},
      {10, 4, 8, 0, 1},  // current clamp: the current-clamp circuits' own
  };
  // The scaling DACs (8-bit converters) set directly.
  rack_.mirror[0][4] = 0;
  rack_.mirror[0][5] = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    SCOPED_TRACE(c.source);
    Set(41, c.channel);
    Set(32, c.source);
    Set(33, c.clamp);
    const double mux = MuxGain_Ymp5ModelEmu(model_, 0, c.channel);
    EXPECT_NEAR(Gain(Ymp5SourceEmu::TestDac), c.testDac * mux, 2e-3);
    EXPECT_NEAR(Gain(Ymp5SourceEmu::Stimulus), c.stimulus * mux, 2e-3);
  }
}

// The voltage monitor's bandwidth: the 10 kHz filter with its switch on,
// slowed a little by the clamp and the monitor's output; with it off the
// clamp's first-order section decides.
TEST_F(Ymp5ModelStim, TheStimulusFilterSwitchSetsTheMonitorsBandwidth) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  Set(41, 10);
  Set(33, 2 | 4);
  const double on = Minus3dB_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus),
                                            1e3, 100e3);
  EXPECT_LT(on, t.stim.filterBandwidth[1]);
  EXPECT_GT(on, 0.9 * t.stim.filterBandwidth[1]);
  Set(33, 2);
  const double off = Minus3dB_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus),
                                             1e3, 400e3);
  EXPECT_LT(off, t.stim.clampCorner);
  EXPECT_GT(off, 0.6 * t.stim.clampCorner);
}

}  // namespace
