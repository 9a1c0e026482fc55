/*
 * Tests the automatic pipette-offset search against an emulated cell. They check the step and
 * round sizes, and that the search converges on the cell's offset in each recording mode and as a
 * periodic task. A time-out or an out-of-range offset keeps the old offset and leaves a notebook
 * line. A Kelo amplifier is left untouched, and a YMP5/16 takes its offset from the driver hooks.
 * The fixture starts the interface, sets the clock and scales, and each test then calls Cell
 * before searching.
 */
#include "amplifier/tests/AmpFixture.h"

#include "amplifier/AmplInit.h"
#include "hardware/ModelCell.h"

#include <gtest/gtest.h>

namespace {

using amptest::AmpTest;

TEST(AutoZero, StepAndRoundsFollowTheScales) {
  // Pins the step and round count for these current scales; a change in the sizing rule shows up
  // here first.
  EXPECT_DOUBLE_EQ(Step_AutoZero(1e-9), 0.0016125);
  EXPECT_DOUBLE_EQ(Step_AutoZero(1e-12), 0.0003125);
  EXPECT_DOUBLE_EQ(Step_AutoZero(5e-11), 0.001);
  EXPECT_EQ(Rounds_AutoZero(1.0, 0.0016125), 248);
}

// The current monitor reads the holding DA through a model cell whose
// input offset the search must cancel: zero current at -offset.
class AutoZeroOnCell : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    Start(InterfaceType::Jvt21);
    // Long steps: a search reads thousands of samples, which the facade waits for.
    SetMode_EmuClock(EmuClockMode::Stepped, 5000000);
    // The scales are derived from the factor only by the update call that follows, so the factor
    // must be set first.
    Settings_Setup.AdcTheo[0].factor = 1e-9;
    UpdateAdcAndDacValues_AmplGain();
  }
  void Cell(double offset) {
    ModelCellParams cell;
    cell.offset = offset;
    // The offset goes to the model cell on channel 0, the channel whose DA the search moves.
    SetCell_JvtEmu(device_, 0, cell);
  }
};

TEST_F(AutoZeroOnCell, SearchConvergesOnTheCellsOffset) {
  Cell(0.05);
  Search_AutoZero();
  EXPECT_EQ(LastResult_AutoZero(), SearchResult_AutoZero::Found);
  // One DA unit is 0.0003125 V, so the tolerance is one unit: 0.05 / 0.0003125 = 160 units, stored
  // negated as -160.
  EXPECT_NEAR(State_Amplifier.pipetteOffset, -0.05, 0.0003125);
  EXPECT_EQ(State_Amplifier.pipetteOffsetDac, -160);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].offset, -160.0);
  EXPECT_FALSE(jvttest::NotebookHas("Auto zero"));
}

TEST_F(AutoZeroOnCell, NegativeOffsetIsFoundToo) {
  // -0.1234375 / 0.0003125 = -395, so the cancelling DA value is +395.
  Cell(-0.1234375);  // -395 DA units
  Compute_AutoZero();
  EXPECT_EQ(LastResult_AutoZero(), SearchResult_AutoZero::Found);
  EXPECT_EQ(State_Amplifier.pipetteOffsetDac, 395);
}

// In In-Out and On-Cell the live scales are negated; the search steps and
// finds the same offset.
TEST_F(AutoZeroOnCell, TheSearchFindsTheOffsetInEveryRecordingMode) {
  // The offset and its DA value are cleared for each mode, so every search starts from zero and
  // not from the previous mode's -160.
  for (const RecordingMode mode : {RecordingMode::InOut, RecordingMode::OnCell, RecordingMode::CClamp}) {
    Cell(0.05);
    SetMode_Amplifier(mode);
    State_Amplifier.pipetteOffset = 0.0;
    State_Amplifier.pipetteOffsetDac = 0;
    UpdateAdcAndDacValues_AmplGain();
    Search_AutoZero();
    EXPECT_EQ(LastResult_AutoZero(), SearchResult_AutoZero::Found) << int(mode);
    EXPECT_EQ(State_Amplifier.pipetteOffsetDac, -160) << int(mode);
  }
}

TEST_F(AutoZeroOnCell, TimeOutKeepsTheOldOffsetAndSaysSo) {
  Cell(0.05);
  State_Amplifier.pipetteOffset = 0.01;
  State_Amplifier.pipetteOffsetDac = 32;
  // Longer sample intervals make a round outlast the search's time limit, which forces the
  // TimedOut result.
  State_Amplifier.testSampleInterval = 3e-3;  // 6 s for one round
  Search_AutoZero();
  EXPECT_EQ(LastResult_AutoZero(), SearchResult_AutoZero::TimedOut);
  EXPECT_DOUBLE_EQ(State_Amplifier.pipetteOffset, 0.01);
  EXPECT_EQ(State_Amplifier.pipetteOffsetDac, 32);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].offset, 32.0);
  EXPECT_TRUE(jvttest::NotebookHas("Auto zero timed out: the previous pipette offset is kept."));
}

TEST_F(AutoZeroOnCell, OffsetBeyondTheRangeFailsAndKeepsTheOldOffset) {
  // 0.5 V lies outside what the search can reach; any result other than Found must leave the old
  // offset, its DA value and a notebook line.
  Cell(0.5);
  State_Amplifier.pipetteOffset = 0.01;
  State_Amplifier.pipetteOffsetDac = 32;
  Search_AutoZero();
  EXPECT_NE(LastResult_AutoZero(), SearchResult_AutoZero::Found);
  EXPECT_DOUBLE_EQ(State_Amplifier.pipetteOffset, 0.01);
  EXPECT_EQ(State_Amplifier.pipetteOffsetDac, 32);
  EXPECT_TRUE(jvttest::NotebookHas("Auto zero failed: the previous pipette offset is kept."));
}

TEST_F(AutoZeroOnCell, ThePeriodicSearchFindsTheOffsetAndWaitsItsDelay) {
  Cell(0.05);
  AmplSettings settings = GetAmplSettings_AmplInit();
  settings.searchDelay = 3.0;
  SetAmplSettings_AmplInit(settings);
  DriverHooks_Amplifier h;
  // The periodic task searches only once the window reports ready, and nextSearchTime 0 makes a
  // search due at once.
  h.windowReady = [] { return true; };
  InstallDriverHooks_Amplifier(h);
  State_Amplifier.autoSearchOn = true;
  State_Amplifier.nextSearchTime = 0.0;
  PeriodicTask_Amplifier();
  EXPECT_EQ(LastResult_AutoZero(), SearchResult_AutoZero::Found);
  EXPECT_EQ(State_Amplifier.pipetteOffsetDac, -160);
  EXPECT_GT(State_Amplifier.nextSearchTime, 3.0);
  // The delay is set back to 0 so that the settings do not carry 3 s into later tests.
  settings.searchDelay = 0.0;
  SetAmplSettings_AmplInit(settings);
}

TEST_F(AutoZeroOnCell, KeloHasNoAutomaticZero) {
  Cell(0.05);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
  Compute_AutoZero();
  Search_AutoZero();
  EXPECT_DOUBLE_EQ(State_Amplifier.pipetteOffset, 0.0);
}

TEST_F(AutoZeroOnCell, Ymp5nTakesTheDriversOffsetAfterSettingTheJunctionHolding) {
  DriverHooks_AutoZero h;
  // The hook lambdas capture nothing, so the call count lives in a static that is reset on every
  // run.
  static int computed = 0;
  computed = 0;
  h.computeYmp5n = [] { ++computed; };
  h.offsetYmp5n = [] { return 0.0042; };
  h.liquidJunctionYmp5n = [] { return 0.003; };
  InstallDriverHooks_AutoZero(h);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  SetMode_Amplifier(RecordingMode::WholeCell);
  Compute_AutoZero();
  // The junction value 0.003 is put out as -0.003 in Whole-Cell and as +0.003 in On-Cell. Each
  // Compute calls the driver's compute hook once, which gives the count of 2.
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, -0.003);
  SetMode_Amplifier(RecordingMode::OnCell);
  Compute_AutoZero();
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.003);
  EXPECT_EQ(computed, 2);
  EXPECT_DOUBLE_EQ(State_Amplifier.pipetteOffset, 0.0042);
}

}  // namespace
