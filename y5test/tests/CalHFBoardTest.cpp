// The HF compensation calibration on the emulated board, against the
// probe's planted exponentials (hardware/Ymp5ModelEmuHF.h): the model search
// finds the planted pair of time constants, the simplex reaches the allowed
// peak deviation within its iterations, the quick fit finds the main
// component, and a range that cannot reach its tolerance fails with its
// text and keeps the high range from being tried.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "interface/JVT.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalHF.h"
#include "y5test/Y5TestRecords.h"
#include "y5test/tests/SectionFixture.h"

namespace {

using y5test::Output;

class CalHFBoard : public y5test::SectionTest {
 protected:
  void SetUp() override {
    y5test::SectionTest::SetUp();
    InitModule_Y5CalHF();
    // Two averaged cycles: the emulated board's noise is far below what
    // the tolerances allow, and the run stays short.
    DefNumCycles_Y5CalHF = 2;
    SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
    results_[1].maxPeakDeviation = 0.02;
    results_[2].maxPeakDeviation = 0.025;
  }
  void TearDown() override {
    Shutdown_Y5CalHF();
    y5test::SectionTest::TearDown();
  }
  Ymp5TruthEmu Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0); }

  Y5HFRange results_[3] = {};
};

// Within one step of the fine grid (a factor 1.25) either way.
bool WithinOneFineStep(double found, double planted) {
  return std::abs(std::log(found / planted)) <= std::log(kFineStep_Y5CalHF) + 1e-9;
}

TEST_F(CalHFBoard, BothRangesReachTheirPeakDeviationAndTheSearchFindsThePlantedPair) {
  ASSERT_TRUE(CompleteCalibration_Y5CalHF(results_, true, true)) << ErrorText_TestIO << "\n" << Output();
  for (int32_t range = 1; range <= 2; ++range) {
    SCOPED_TRACE(range);
    const size_t r = static_cast<size_t>(range);
    const Ymp5TruthEmu truth = Truth();
    const double fast = PlantedFastTau_Ymp5ModelEmu(truth.hf, truth.currents, range),
                 slow = PlantedSlowTau_Ymp5ModelEmu(truth.hf, truth.currents, range);
    EXPECT_TRUE(WithinOneFineStep(Search_Y5CalHF.fastTau[r], fast)) << Search_Y5CalHF.fastTau[r] << " " << fast;
    EXPECT_TRUE(WithinOneFineStep(Search_Y5CalHF.slowTau[r], slow)) << Search_Y5CalHF.slowTau[r] << " " << slow;
    // At most the iteration limit and one more, then the centroid.
    EXPECT_GT(Search_Y5CalHF.iterations[r], 0);
    EXPECT_LE(Search_Y5CalHF.iterations[r], 141);
    EXPECT_GT(results_[range].peakDeviation, 0);
    EXPECT_LE(results_[range].peakDeviation, results_[range].maxPeakDeviation);
    EXPECT_GT(results_[range].rmsDeviation, 0);
    EXPECT_LE(results_[range].rmsDeviation, results_[range].peakDeviation);
    // The block keeps what the simplex made of it: the exponentials' time
    // constants within a step of the coarse grid of the planted ones (a
    // fast constant near 58 us may end on the other base's coarser DAC).
    EXPECT_LE(std::abs(std::log(results_[range].result[3] / fast)), std::log(kCoarseStep_Y5CalHF)) << fast;
    EXPECT_LE(std::abs(std::log(results_[range].result[5] / slow)), std::log(kCoarseStep_Y5CalHF)) << slow;
  }
  EXPECT_EQ(results_[0].peakDeviation, 0);
  Output().clear();
  WriteResults_Y5CalHF(results_);
  EXPECT_NE(Output().find("Final results:"), std::string::npos) << Output();
  EXPECT_NE(Output().find("MEDIUM range:"), std::string::npos) << Output();
  EXPECT_NE(Output().find("HIGH range:"), std::string::npos) << Output();
  EXPECT_NE(Output().find("  Peak deviation (<= 0.025):"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("FAILED!"), std::string::npos) << Output();
}

// Boards of other seeds, the medium range, where a fast constant shows
// least: the search still ends within one fine step of the planted pair.
// (Boards whose transient circuits the monitor's path counted a second time
// on this reading came out two steps off.)
TEST_F(CalHFBoard, TheSearchFindsThePlantedPairOnOtherBoards) {
  for (const uint64_t seed : {13u, 15u, 50u}) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, seed, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
    InitHardware_Y5Set();
    ASSERT_TRUE(CompleteCalibration_Y5CalHF(results_, true, false)) << ErrorText_TestIO << "\n" << Output();
    const Ymp5TruthEmu truth = Truth();
    const double fast = PlantedFastTau_Ymp5ModelEmu(truth.hf, truth.currents, 1),
                 slow = PlantedSlowTau_Ymp5ModelEmu(truth.hf, truth.currents, 1);
    EXPECT_TRUE(WithinOneFineStep(Search_Y5CalHF.fastTau[1], fast)) << Search_Y5CalHF.fastTau[1] << " " << fast;
    EXPECT_TRUE(WithinOneFineStep(Search_Y5CalHF.slowTau[1], slow)) << Search_Y5CalHF.slowTau[1] << " " << slow;
    EXPECT_LE(results_[1].peakDeviation, results_[1].maxPeakDeviation);
  }
}

// A tolerance no board meets: the medium range fails with the peak
// deviation's text, its report says so, and the high range is not tried.
TEST_F(CalHFBoard, AMissedToleranceFailsTheMediumRangeAndSparesTheHighOne) {
  results_[1].maxPeakDeviation = 1e-6;
  EXPECT_FALSE(CompleteCalibration_Y5CalHF(results_, true, true));
  EXPECT_EQ(std::string(ErrorText_TestIO).rfind("PeakDev (", 0), 0U) << ErrorText_TestIO;
  EXPECT_NE(std::string(ErrorText_TestIO).find(") > MaxDev ("), std::string::npos) << ErrorText_TestIO;
  EXPECT_EQ(Search_Y5CalHF.iterations[2], 0);
  EXPECT_EQ(results_[2].peakDeviation, 0);
  Output().clear();
  WriteResults_Y5CalHF(results_);
  EXPECT_NE(Output().find("  FAILED!"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("HIGH range:"), std::string::npos) << Output();
  // Before the medium range was calibrated there is nothing to report.
  Output().clear();
  WriteResults_Y5CalHF(Y5HFResults{}.range);
  EXPECT_EQ(Output(), "");
}

// The quick fit of the main component from the power-on block: the gain
// trim meets the board's gain, and the HF-comp DAC comes near the board's
// main share from the power-on 1024 (the exponentials it leaves alone pull
// it off the balance by up to a quarter). An expected answer eight times
// too small asks for a gain trim beyond the DAC (the board's trim balances
// near the stocked 619): the values are held at an end and stored, and the
// fit says it failed.
TEST_F(CalHFBoard, TheQuickFitFindsTheMainComponentAndTellsAHeldGainTrim) {
  const Ymp5TruthEmu truth = Truth();
  const Ymp5HFRangeTruthEmu& h = truth.hf.range[0];
  ASSERT_TRUE(SetMainComponent_Y5CalHF(1)) << ErrorText_TestIO << "\n" << Output();
  const Y5ScaleRange& block = Scale_Y5Scale.Range[1];
  EXPECT_NEAR(block.HFCompDac, 2048 * h.mainShare, 0.25 * 2048);
  const double trim = 4095 * h.gain * h.mainShare * truth.cal.inj1pF / Scale_Y5Scale.InjectionCap[2];
  EXPECT_NEAR(block.GainTrimDac, trim, 0.03 * trim);
  EXPECT_NE(Output().find("   Original amplitudes:"), std::string::npos);

  Scale_Y5Scale.InjectionCap[2] /= 8;
  EXPECT_FALSE(SetMainComponent_Y5CalHF(1));
  const uint16_t held = Scale_Y5Scale.Range[1].GainTrimDac;
  EXPECT_TRUE(held == 0 || held == 4095) << held;
}

// The quick fit sets the main component and the gain alone. With the
// board's planted exponentials compensated in the block (their DACs and
// bases as planted), nothing else shapes the answer: on boards of several
// seeds and in both ranges the HF-comp DAC balances the main component and
// the gain trim meets the board's gain.
TEST_F(CalHFBoard, TheQuickFitMeetsTheBoardWhereItsExponentialsAreCompensated) {
  for (const uint64_t seed : {5u, 13u, 21u}) {
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, seed, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
    const Ymp5TruthEmu truth = Truth();
    for (int32_t range = 1; range <= 2; ++range) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " range " << range);
      const Ymp5HFRangeTruthEmu& h = truth.hf.range[static_cast<size_t>(range - 1)];
      InitHardware_Y5Set();
      Y5ScaleRange& block = Scale_Y5Scale.Range[range];
      block.TFastDac1 = h.fastTauDac;
      block.TFastDac2 = h.fastAmpDac;
      block.TSlowDac1 = h.slowTauDac;
      block.TSlowDac2 = h.slowAmpDac;
      block.RangeSwitches = static_cast<uint16_t>((block.RangeSwitches & ~3u) | (h.fastHigh ? 1u : 0u) |
                                                  (h.slowHigh ? 2u : 0u));
      ASSERT_TRUE(SetMainComponent_Y5CalHF(range)) << ErrorText_TestIO << "\n" << Output();
      EXPECT_NEAR(block.HFCompDac, 2048 * h.mainShare, 0.01 * 2048 * h.mainShare);
      const double trim = 4095 * h.gain * h.mainShare * truth.cal.inj1pF / Scale_Y5Scale.InjectionCap[2];
      EXPECT_NEAR(block.GainTrimDac, trim, 0.02 * trim);
    }
  }
}

}  // namespace
