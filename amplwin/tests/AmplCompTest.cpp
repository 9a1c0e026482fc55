// The YMP5/16 compensation controls of the amplifier window at work on the
// emulated board: C-fast, C-slow and series resistance, Rs compensation and
// prediction, Filter 2, the external scale, the current-clamp gain, reset,
// and the automatic Rs compensation's mode rule.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/VavudUdi5.h"
#include "hardware/Ymp5BoardEmu.h"
#include "platform/Responder.h"
#include "y5/Y5Panel.h"

#include <cmath>
#include <string>

namespace {

using namespace ampl;

class AmplComp : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    // Runs after the base fixture's set-up, so each test starts from a reset responder; every test
    // then opens the window on the port itself.
    Reset_Responder();
  }
  // Reads an item's value through its ValueRef without any check, so T must match the item's value
  // type: double for kCSlow, uint8_t for kRsMode, bool for kCFastError.
  template <typename T>
  static T Value(int32_t item) {
    return *static_cast<const T*>(Item(item).ValueRef);
  }
};

TEST_F(AmplComp, CSlowAndItsRangeReachTheBoard) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  EXPECT_TRUE(Item(kCSlow).Executable);
  EXPECT_TRUE(Item(kCSlowRange).Executable);
  Clear();
  ASSERT_TRUE(Macro("CSlowRange 2"));
  EXPECT_EQ(State_Y5Types.CSlowRange, 2);
  // Clear() emptied the word log just before, so any words here come from the range macro reaching
  // the board.
  EXPECT_FALSE(Words().empty());
  ASSERT_TRUE(Macro("CSlow 30"));
  // The item takes pF and the state holds farads: 30 becomes about 30e-12, within the board's
  // step.
  EXPECT_NEAR(State_Y5Types.CSlow, 30e-12, 0.5e-12);
  EXPECT_FALSE(Words().empty());
  EXPECT_EQ(Value<double>(kCSlow), State_Y5Types.CSlow);
}

TEST_F(AmplComp, TheSeriesResistanceBecomesTheBoardsConductance) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  const struct {
    const char* range;
    const char* typed;
    // gSeries is 1/R: 5 MΩ gives 2e-7 S and 10 MΩ gives 1e-7 S; a typed 0 is held at 0.1 MΩ, so
    // 1e-5 S.
    double shown, gSeries;
  } cases[] = {
      // C-slow off: the conductance waits in the state; 0 MΩ is the lower limit.
      {"0", "0", 0.1, 1e-5},
      {"0", "5", 5, 2e-7},
      // C-slow on: the board takes it.
      {"2", "10", 10, 1e-7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.typed);
    // The range is set before C-slow and Rs in each case, so the Rs macro acts under that case's
    // range.
    ASSERT_TRUE(Macro(std::string("CSlowRange ") + c.range));
    ASSERT_TRUE(Macro("CSlow 20"));
    ASSERT_TRUE(Macro(std::string("RSeries ") + c.typed));
    EXPECT_DOUBLE_EQ(Value<double>(kRSeries), c.shown);
    // The tolerance is relative, one part in 1e9 of the expected conductance.
    EXPECT_NEAR(State_Y5Types.GSeries, c.gSeries, c.gSeries * 1e-9);
  }
}

TEST_F(AmplComp, PredictionAndCorrectionRaiseEachOther) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 9"));
  const struct {
    bool prediction;
    const char* item;
    double correction, predicted;
  } cases[] = {
      // With prediction on, the Rs item edits the prediction; the correction
      // below 0.95 % comes up to 1 %.
      {true, "RsComp 50", 0.01, 0.5},
      {true, "RsPrediction 40", 0.4, 0.5},
      // Without prediction nothing is raised.
      {false, "RsComp 30", 0.3, 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Both fractions are zeroed so no case inherits the previous case's correction or prediction.
    State_Y5Types.RsFraction = 0;
    State_Y5Types.RsPredFraction = 0;
    if (!c.prediction) {
      // Zeroes the correction through the board before prediction is switched off, so the case
      // starts from no correction.
      ASSERT_TRUE(Macro("RsComp 0"));
    }
    ASSERT_TRUE(Macro(std::string("RsPredictOn ") + (c.prediction ? "TRUE" : "FALSE")));
    // A prefix test on the item name: for the "RsPrediction" case the Rs item is first set to 50
    // with prediction on, which gives the prediction of 0.5 that the row expects beside the typed
    // 40.
    if (c.prediction && std::string(c.item).rfind("RsPrediction", 0) == 0) {
      ASSERT_TRUE(Macro("RsComp 50"));
    }
    ASSERT_TRUE(Macro(c.item));
    // The board sets the fractions in steps of about 2 %.
    EXPECT_NEAR(State_Y5Types.RsFraction, c.correction, 0.02);
    EXPECT_NEAR(State_Y5Types.RsPredFraction, c.predicted, 0.02);
  }
  ASSERT_TRUE(Macro("RsOff TRUE"));
  EXPECT_EQ(State_Y5Types.RsFraction, 0.0);
}

TEST_F(AmplComp, RsModeEntriesAndTimeConstantsMap) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 9"));
  const struct {
    int32_t entry, mode;
  } cases[] = {{1, 1}, {2, 2}, {3, 4}, {4, 3}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_TRUE(Macro("RsMode " + std::to_string(c.entry)));
    // The mode is read back from the time constant the entry set, not from the list.
    EXPECT_EQ(GetRsMode_Y5Panel(State_Y5Types.RsTau), c.mode);
  }
  // A time constant of 4 µs shows as "5 µs".
  State_Y5Types.RsTau = 4e-6;
  Refresh_AmplWinProcs();
  EXPECT_EQ(Value<uint8_t>(kRsMode), 3);
}

TEST_F(AmplComp, TheExternalScaleIsHeldToItsSteps) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  const struct {
    const char* typed;
    double kept;
  } cases[] = {{"0.005", 0.01}, {"0.00005", 0}, {"-3", -1}, {"-0.0000005", 0}, {"0.5", 0.5}};
  // Worked steps: 0.005 goes up to 0.01, 0.00005 and -0.0000005 go to 0, -3 is held at -1, and 0.5
  // is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(Macro(std::string("ExtScale ") + c.typed));
    EXPECT_DOUBLE_EQ(BoardState_Y5Base.VCExtScale, c.kept);
    EXPECT_DOUBLE_EQ(Value<double>(kExtScale), c.kept);
  }
}

TEST_F(AmplComp, CFastItemsReachTheBoardAndClearTheError) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  *static_cast<bool*>(Item(kCFastError).ValueRef) = true;
  // The error indicator was set by hand just before, so its clearing is caused by typing the
  // total.
  ASSERT_TRUE(Macro("CFastTot 5"));
  EXPECT_NEAR(State_Y5Types.CFastAmp1 + State_Y5Types.CFastAmp2, 5e-12, 0.1e-12);
  EXPECT_FALSE(Value<bool>(kCFastError));
  ASSERT_TRUE(Macro("CFastTau 0.5"));
  const double shorter = Value<double>(kCFastTau);
  ASSERT_TRUE(Macro("CFastTau 2"));
  EXPECT_GT(Value<double>(kCFastTau), shorter);
  // The sum is unchanged: changing tau keeps the total C-fast across the two amplitudes.
  EXPECT_NEAR(State_Y5Types.CFastAmp1 + State_Y5Types.CFastAmp2, 5e-12, 0.1e-12);
  // The stepper moves the two together.
  EXPECT_EQ(Item(kCFast2).FirstDrag, kCFastTau);
  EXPECT_EQ(Item(kCFast2).SecondDrag, kCFastTot);
  EXPECT_EQ(Item(kCSlowAndRSeries).FirstDrag, kRSeries);
  EXPECT_EQ(Item(kCSlowAndRSeries).SecondDrag, kCSlow);
}

TEST_F(AmplComp, Filter2FollowsItsResponse) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // With response 0, the typed 2 becomes a bandwidth near 2000 Hz, and the item holds that same
  // number.
  ASSERT_TRUE(Macro("F2Response 0"));
  ASSERT_TRUE(Macro("Filter2 2"));
  EXPECT_NEAR(State_Y5Types.ImonBandwidth, 2000, 100);
  EXPECT_NEAR(Value<double>(kFilter2), State_Y5Types.ImonBandwidth, 1e-9);
  EXPECT_EQ(Item(kFilter2).Digits, 1);
}

TEST_F(AmplComp, OnlyAnotherCurrentClampGainClearsTheStimulusScale) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // Both ranges are enabled so the list has a second gain to switch to.
  State_Y5Types.HasCCRange0 = true;
  State_Y5Types.HasCCRange1 = true;
  // The list chooses the gain the board takes into current clamp.
  ASSERT_TRUE(Macro("Mode 3"));
  const uint8_t gain = State_Y5Types.CCGain;
  // Gives the stimulus scale a nonzero value, so that its clearing can be seen.
  SetCCStimScale_Y5Panel(0.5 * GetCCStimScale_Y5Panel() * State_Y5Types.CCStimDacScale);
  const double scale = State_Y5Types.CCStimScale;
  ASSERT_NE(scale, 0.0);
  ASSERT_TRUE(Macro("CCGain " + std::to_string(gain)));
  EXPECT_DOUBLE_EQ(State_Y5Types.CCStimScale, scale);
  // Picks the other of gains 0 and 1, so the gain really changes.
  ASSERT_TRUE(Macro("CCGain " + std::to_string(gain == 0 ? 1 : 0)));
  EXPECT_NE(State_Y5Types.CCGain, gain);
  EXPECT_EQ(State_Y5Types.CCStimScale, 0.0);
}

TEST_F(AmplComp, AutoRsCompRunsInWholeCellOnly) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Mode 1"));
  Clear();
  // Mode 1 is not whole cell, so the button only writes its notebook line and sends no words to
  // the board.
  Execute_ModDialog(&Dialog_Ymp5Base, kAutoRsComp);
  EXPECT_TRUE(jvttest::NotebookHas("AutoRsComp in Whole cell mode only."));
  EXPECT_TRUE(Words().empty());
}

TEST_F(AmplComp, ResetReturnsTheWindowToOnCell) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Mode 3"));
  ASSERT_TRUE(Macro("CSlowRange 2"));
  // Starts from current clamp with C-slow on, so the reset has a mode and a range to undo.
  Execute_ModDialog(&Dialog_Ymp5Base, kReset);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::OnCell);
  EXPECT_EQ(Value<bool>(kCapTrack), false);
  EXPECT_EQ(Value<uint8_t>(kCSlowRange), State_Y5Types.CSlowRange);
}

}  // namespace
