// Filter 1's bandwidth found as a calibration would find it: the driver sets
// the filter, the test DAC's path and the multiplexer by their registers,
// and sine gains read through the multiplexer ADC give the -3 dB frequency,
// which must lie within 5 % of the board's hidden truth.
#include "y5/tests/Y5Fixture.h"

#include <cmath>
#include <cstdlib>

#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "y5/Y5Measure.h"
#include "y5test/tests/Ymp16Board.h"

namespace {

constexpr double kInterval = 5e-6;  // a whole number of the interface's ticks

// |H|^2 = 1 / ((1 - x^2)^2 + (x / q)^2) = 1/2, x = f / corner.
double Minus3dB(double corner, double q) {
  const double b = 2 - 1 / (q * q);
  return corner * std::sqrt((b + std::sqrt(b * b + 4)) / 2);
}

class Filter1Driver : public y5test::Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    OpenPort();
    ASSERT_TRUE(y5test::AttachYmp16Board(device_, 9));
  }
  // The gain of a sine of `points` samples a period (at most 100), the test
  // DAC on the probe's test input.
  static double Gain(int32_t points, double interval = kInterval) {
    double gain = 0, phase = 0;
    EXPECT_TRUE(GainAndPhase_Y5Measure(State_Y5Types.TestDac, State_Y5Types.MuxAdc, 1.0, interval, points, 4, gain,
                                       phase, false, true));
    return gain;
  }
};

TEST_F(Filter1Driver, SettingTwoIsFoundWithinFivePercentOfTheTruth) {
  InitHardware_Y5Set();
  SetFilter1_Y5Panel(2);
  SetMux_Y5Panel(14);
  Flush_Y5Panel();
  // 100 Hz passes the filter unchanged.
  const double dc = Gain(100, 1e-4);
  ASSERT_GT(dc, 0.5);
  // The longest period whose gain has fallen below -3 dB, by bisection over
  // whole samples a period (2 to 33 kHz), then the crossing between it and
  // the next.
  int32_t above = 100, below = 6;
  while (below + 1 < above) {
    const int32_t middle = (above + below) / 2;
    (Gain(middle) / dc >= std::sqrt(0.5) ? above : below) = middle;
  }
  const double fAbove = 1 / (above * kInterval), fBelow = 1 / (below * kInterval);
  const double gAbove = std::log(Gain(above) / dc), gBelow = std::log(Gain(below) / dc);
  const double t = (std::log(std::sqrt(0.5)) - gAbove) / (gBelow - gAbove);
  const double found = std::exp(std::log(fAbove) + t * (std::log(fBelow) - std::log(fAbove)));
  const Ymp5ModelEmu model = Ymp5Model_JvtEmu(device_);
  const Ymp5TruthEmu& truth = Truth_Ymp5ModelEmu(model, 0);
  const double expected = Minus3dB(truth.filter1Corner[2], truth.filter1Q[2]);
  EXPECT_NEAR(found / expected, 1, 0.05) << found << " Hz found, " << expected << " Hz true";
  // The other settings are other filters: setting 1 is the wider.
  SetFilter1_Y5Panel(1);
  Flush_Y5Panel();
  EXPECT_GT(Gain(below) / dc, std::sqrt(0.5));
}

}  // namespace
