// Before each sweep of a lock-in recompute in the basic spectroscopy mode,
// the impedance table's correction at the sweep's lock-in frequency becomes
// the window's manual correction; nothing else changes it.
#include "measure/ChirpCorrection.h"

#include "measure/LockInDialog.h"
#include "measure/LockInSettings.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Asked {
  TreeNode series;
  double frequency;
};
std::vector<Asked> asked;
bool tableAnswers = true;

bool Table(TreeNode series, double frequency, double& phase, double& attenuation) {
  asked.push_back({series, frequency});
  phase = -12.5;
  attenuation = 0.8;
  return tableAnswers;
}

class ChirpCorrectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FullReset_LockInCalc();
    asked.clear();
    tableAnswers = true;
    InstallHooks_ChirpCorrection({Table});
    // The first channel plays a 1 ms lock-in sine and records.
    pool.AddSequence("EIS", 1e-5);
    stimulation = pool.Sequence(1);
    StimChannelRecord& c = pool.AddChannel(stimulation);
    c.linkedChannel = 1;
    c.sineMode = 2;
    c.sineCycle = 1e-3;
    InitModule_Pulsed();
    tree = Define_Tree("Correction.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    series = Create_Tree(tree, Create_Tree(tree, Create_Tree(tree, nullptr)));
    sweep = Create_Tree(tree, series);
  }
  void TearDown() override {
    InstallHooks_ChirpCorrection({});
    Shutdown_Tree(tree);
    FullReset_LockInCalc();
  }
  void Mode(LockInMode mode) { Settings_LockInCalc.mode = static_cast<uint8_t>(mode); }

  TestPool_Stim pool;
  TreeNode stimulation = nullptr;
  Tree tree = nullptr;
  TreeNode series = nullptr, sweep = nullptr;
};

TEST_F(ChirpCorrectionTest, TheTablesCorrectionAtTheSweepsFrequencyBecomesTheManualOne) {
  Mode(LockInMode::BasicSpectroscopy);
  ASSERT_TRUE(Take_ChirpCorrection(series, sweep, stimulation));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].series, series);
  EXPECT_DOUBLE_EQ(asked[0].frequency, 1000.0);
  EXPECT_EQ(Settings_LockInCalc.manualPhaseShift, -12.5);
  EXPECT_EQ(Settings_LockInCalc.manualAttenuation, 0.8);
  // The next sweep plays 250 Hz: its own correction is asked for.
  AsChannel_Stim(pool.Channel(1, 1))->sineCycle = 4e-3;
  ASSERT_TRUE(Take_ChirpCorrection(series, sweep, stimulation));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_DOUBLE_EQ(asked[1].frequency, 250.0);
}

// Where nothing is to be corrected the manual correction stays as it was.
TEST_F(ChirpCorrectionTest, OtherwiseTheManualCorrectionStays) {
  const struct {
    const char* what;
    LockInMode mode;
    bool table, withSweep;
    double cycle;
    size_t asks;
  } kCases[] = {{"another mode", LockInMode::OnCell, true, true, 1e-3, 0},
                {"no sweep", LockInMode::BasicSpectroscopy, true, false, 1e-3, 0},
                {"no lock-in cycle", LockInMode::BasicSpectroscopy, true, true, 0.0, 0},
                {"no table for the series", LockInMode::BasicSpectroscopy, false, true, 1e-3, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    Mode(c.mode);
    tableAnswers = c.table;
    AsChannel_Stim(pool.Channel(1, 1))->sineCycle = c.cycle;
    Settings_LockInCalc.manualPhaseShift = 3.0;
    Settings_LockInCalc.manualAttenuation = 0.5;
    EXPECT_FALSE(Take_ChirpCorrection(series, c.withSweep ? sweep : nullptr, stimulation));
    EXPECT_EQ(asked.size(), c.asks);
    EXPECT_EQ(Settings_LockInCalc.manualPhaseShift, 3.0);
    EXPECT_EQ(Settings_LockInCalc.manualAttenuation, 0.5);
  }
}

// Without the program's table reading no correction is ever taken.
TEST_F(ChirpCorrectionTest, TheDefaultTakesNoCorrection) {
  InstallHooks_ChirpCorrection({});
  Mode(LockInMode::BasicSpectroscopy);
  EXPECT_FALSE(Take_ChirpCorrection(series, sweep, stimulation));
  EXPECT_TRUE(asked.empty());
}

}  // namespace
