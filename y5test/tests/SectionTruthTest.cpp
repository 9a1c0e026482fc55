// The board sections' values against the emulated board's hidden truth, a
// board of each seed in turn: what a section measures is the circuit it
// names, not only what the same board gave before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "hardware/JvtEmu.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class SectionTruth : public y5test::SectionTest {
 protected:
  void Reseed(uint64_t seed) {
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, seed, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
    Output().clear();
  }
  // A copy: the device hands out a copy of its model.
  Ymp5TruthEmu Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0); }
};

double Deviation(double found, double truth) { return found / truth - 1; }

TEST_F(SectionTruth, TheIntegratorsSlopesAndItsAutoZeroCornerAreTheBoards) {
  for (const uint64_t seed : {5u, 11u}) {
    SCOPED_TRACE(seed);
    Reseed(seed);
    Y5MainResults m{};
    ASSERT_TRUE(Integrator_Y5Tester(m)) << Output();
    const Ymp5ProbeTruthEmu t = Truth().probe;
    // The triangle's slope, the multiplexer's gain corrected.
    EXPECT_NEAR(Deviation(m.out1pF.gain.value, t.integratorSlope[0]), 0, 0.01) << Output();
    EXPECT_NEAR(Deviation(m.out10pF.gain.value, t.integratorSlope[1]), 0, 0.01) << Output();
    // The corner between bins 0.02 Hz apart, and the gain there (the stored
    // Q), through the multiplexer's gain of 1 within 1 %.
    EXPECT_NEAR(Deviation(m.autoZero.fo.value, t.autoZeroCorner), 0, 0.03) << Output();
    EXPECT_NEAR(Deviation(m.autoZero.q.value, AutoZeroGain_Ymp5ModelEmu(t, 1)), 0, 0.05) << Output();
    EXPECT_EQ(Output().find("Error in FindCornerFrequencyAndQ"), std::string::npos) << Output();
  }
}

}  // namespace
