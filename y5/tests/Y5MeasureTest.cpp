// The driver's measurements route the quick test-DAC and mux paths first,
// then measure on the emulated interface's wire from DAC 0 to ADC 0.
#include "y5/Y5Measure.h"

#include "y5/tests/Y5Fixture.h"

namespace {

class Y5MeasureTest : public y5test::Y5Test {};

TEST_F(Y5MeasureTest, GainAndNoiseOverAWireWithTheTestDacRouted) {
  OpenPort();
  State_Y5Types.QuickTestDac = false;
  EXPECT_NEAR(Gain_Y5Measure(0, 0, 1.0, true, false), 1.0, 0.02);
  EXPECT_TRUE(State_Y5Types.QuickTestDac);
  EXPECT_EQ(Gain_Y5Measure(0, 0, 0.0, false, false), 1e-10);
  EXPECT_FALSE(State_Y5Types.QuickTestDac);
  double mean = 1, rms = 1;
  ASSERT_TRUE(MeanAndRms_Y5Measure(0, 5e-5, 512, mean, rms, false));
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_LT(rms, 0.01);
}

}  // namespace
