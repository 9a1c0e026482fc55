// The amplifier window's items at work on the emulated YMP16: what the
// board latches when the gain, mode and filters are chosen, the enabling
// rules by recording mode, the holding and gain steps, the item guard and
// the test-zuzev type.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Ymp5n.h"
#include "hardware/Ymp5BoardEmu.h"
#include "interface/JVTBase.h"

#include <cmath>
#include <vector>

namespace {

using namespace ampl;

// Fixture adding one check of current clamp, shared by the mode-list test and the amplifier-event
// test, so both paths must leave board and window alike.
class AmplProcs : public AmplWindowTest {
 protected:
  // Current clamp, as the board and the window show it.
  void ExpectCurrentClamp() {
    // Current clamp is recording mode 4 in the stimulus state and board mode 2 in the driver
    // state; whole cell, mode 3, gives board mode 1.
    EXPECT_EQ(State_StimBase.recordingMode, 4);
    EXPECT_EQ(State_Y5Types.Mode, 2);
    // Latch 33 of board 0 is compared with the driver's switch table only after Play(rack) has run
    // the rack.
    Play(rack);
    EXPECT_EQ(rack.mirror[0][33], SwitchState_Y5Set[33]);
    EXPECT_TRUE(Item(kIHold).Visible);
    EXPECT_FALSE(Item(kVHold).Visible);
  }
};

TEST_F(AmplProcs, AGainChosenInTheListReachesTheBoard) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // Gain entries count from 0, with separators at 6 and 13. Range 0 holds 0 to 5, range 1 holds 7
  // to 12 and range 2 holds 14 to 19, and the step is the offset within its range. Entry 10 gives
  // range 1, step 10 - 7 = 3; entry 15 gives range 2, step 1.
  struct {
    int32_t entry, range, step;
  } cases[] = {{10, 1, 3}, {2, 0, 2}, {15, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_TRUE(Macro("Gain " + std::to_string(c.entry)));
    EXPECT_EQ(State_Y5Types.GainRange, c.range);
    EXPECT_EQ(State_Y5Types.Gain, c.step);
    EXPECT_EQ(GainItem_AmplGain.entry, c.entry);
    Play(rack);
    // The board's output-gain latches hold what the driver meant to set.
    EXPECT_EQ(rack.mirror[0][30], SwitchState_Y5Set[30]);
    EXPECT_EQ(rack.mirror[0][31], SwitchState_Y5Set[31]);
  }
  // The step items skip the separators and reach the board too.
  ASSERT_TRUE(Macro("Gain 5"));
  // From entry 5 the increment skips separator 6 and lands on 7, step 0 of range 1.
  Execute_ModDialog(&Dialog_Ymp5Base, kGainInc);
  EXPECT_EQ(GainItem_AmplGain.entry, 7);
  EXPECT_EQ(State_Y5Types.GainRange, 1);
  EXPECT_EQ(State_Y5Types.Gain, 0);
  ASSERT_TRUE(Macro("Gain 14"));
  // From entry 14 the decrement skips separator 13 and lands on 12, still range 1.
  Execute_ModDialog(&Dialog_Ymp5Base, kGainDec);
  EXPECT_EQ(GainItem_AmplGain.entry, 12);
  EXPECT_EQ(State_Y5Types.GainRange, 1);
}

TEST_F(AmplProcs, CurrentClampSwitchesTheBoardAndTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Mode 4"));
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  ExpectCurrentClamp();
  EXPECT_STREQ(Item(kVHoldH).Text, "I-membrane");
  EXPECT_STREQ(Item(kRsCompH).Text, "Bridge");
  for (int32_t item : {kSearchMode, kAutoCFast, kAutoCSlow, kAutoRsComp, kAutoZero, kStimFilter, kFilter1, kAutoGLeak,
                       kTrackGLeak, kCapTrack, kCFastError, kCSlowError})
    EXPECT_FALSE(Item(item).Enabled) << Item(item).Name;
  for (int32_t item : {kRsOff, kRsPrediction, kRsPredictOn}) EXPECT_FALSE(Item(item).Visible) << Item(item).Name;
  // The high range cannot be chosen in current clamp.
  EXPECT_FALSE(EntryOn(kGain, 15));
  // EntryOn counts from 1: 15 is gain entry 14, the first of range 2, and 8 is entry 7 in range 1.
  EXPECT_TRUE(EntryOn(kGain, 8));

  // Back in whole cell, board mode 1, the voltage item and headings return and the disabled items
  // are enabled again.
  ASSERT_TRUE(Macro("Mode 3"));
  EXPECT_EQ(State_Y5Types.Mode, 1);
  EXPECT_TRUE(Item(kVHold).Visible);
  EXPECT_STREQ(Item(kVHoldH).Text, "V-membrane");
  EXPECT_STREQ(Item(kRsCompH).Text, "Rs Comp");
  for (int32_t item : {kSearchMode, kAutoCFast, kStimFilter, kFilter1}) EXPECT_TRUE(Item(item).Enabled);
}

// A protocol's amplifier event changes the mode as the mode list does, with
// the window's mode procedure the program installs: the board switches.
TEST_F(AmplProcs, AnAmplifierEventsModeReachesTheBoardAndTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // Only activateMode is set, so the event's mode runs through the window's procedure. The hooks
  // are cleared right after the event, before any check.
  ParamHooks_Amplifier params;
  params.activateMode = ActivateMode_AmplProcs;
  InstallParamHooks_Amplifier(params);
  AmplifierEvent e;
  e.setMode = true;
  e.mode = 4;
  ExecuteAmplEvent_Amplifier(e);
  InstallParamHooks_Amplifier({});
  ExpectCurrentClamp();
}

TEST_F(AmplProcs, SwitchesOfTheBoardAreSent) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("StimFilter 1"));
  EXPECT_TRUE(State_Y5Types.StimFilter);
  ASSERT_TRUE(Macro("Filter1 2"));
  EXPECT_EQ(State_Y5Types.Filter1, 2);
  Play(rack);
  // Board 0's latch 28 must hold the filter switches just chosen.
  EXPECT_EQ(rack.mirror[0][28], SwitchState_Y5Set[28]);
  ASSERT_TRUE(Macro("StimFilter 0"));
  EXPECT_FALSE(State_Y5Types.StimFilter);
}

TEST_F(AmplProcs, ZapFollowsTheOnCellRule) {
  const struct {
    bool onCellOnly;
    uint8_t mode;
    bool enabled;
  } cases[] = {{true, 3, false}, {true, 1, true}, {false, 3, true}, {false, 0, true}};
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // ZapOnCellOnly is set before each mode macro. With it on, zap is enabled in mode 1 but not in
  // mode 3; with it off, zap is enabled in both modes tried.
  for (const auto& c : cases) {
    Settings_Setup.ZapOnCellOnly = c.onCellOnly;
    ASSERT_TRUE(Macro("Mode " + std::to_string(c.mode)));
    EXPECT_EQ(Item(kZap).Enabled, c.enabled) << c.onCellOnly << " mode " << int(c.mode);
  }
}

TEST_F(AmplProcs, HoldingStaysWithinItsLimits) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // "VCStimScale" 0.1 of the interface's largest output.
  const double limit = 0.1 * MaxOutVolts_JVTBase;
  // That makes MaxOutVolts_JVTBase 10.24 here.
  EXPECT_NEAR(limit, 1.024, 0.001);
  EXPECT_DOUBLE_EQ(Item(kVHold).Max, limit);
  EXPECT_DOUBLE_EQ(Item(kVHold).Min, -limit);
  // Macro values are the numbers shown: millivolts.
  ASSERT_TRUE(Macro("VHold 20"));
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.02);
  // HoldInc1 adds 10 mV: 0.02 V becomes 0.03 V.
  Execute_ModDialog(&Dialog_Ymp5Base, kHoldInc1);
  EXPECT_NEAR(State_Amplifier.lastVHold, 0.03, 1e-12);
  // HoldDec2 takes 1 mV: 0.03 V becomes 0.029 V.
  Execute_ModDialog(&Dialog_Ymp5Base, kHoldDec2);
  EXPECT_NEAR(State_Amplifier.lastVHold, 0.029, 1e-12);
  // At the upper limit a further step is clamped, both in the window's value and in the last
  // holding sent.
  Window_AmplProcs.vHold = limit;
  Execute_ModDialog(&Dialog_Ymp5Base, kHoldInc1);
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, limit);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, limit);
}

TEST_F(AmplProcs, AHoldingScaleThatIsNoPositiveNumberKeepsTheHoldingRange) {
  // Zero, a negative and NaN each fall back to the 0.1 scale; the positive 0.2 below is used as
  // given.
  const double scales[] = {0.0, -0.1, std::nan("")};
  for (double scale : scales) {
    SCOPED_TRACE(scale);
    Settings_Setup.VCStimScale = scale;
    EXPECT_DOUBLE_EQ(MaxHolding_RozudO5Zida(), 0.1 * MaxOutVolts_JVTBase);
  }
  Settings_Setup.VCStimScale = 0.2;
  EXPECT_DOUBLE_EQ(MaxHolding_RozudO5Zida(), 0.2 * MaxOutVolts_JVTBase);
}

TEST_F(AmplProcs, AStoredWidthOfZeroGivesTheShowAllWidth) {
  SettingsRecord& s = Settings_Setup;
  // These make the stored settings match the present amplifier, so DifferentAmplifier_AmplInit
  // returns false and the stored size is used.
  s.NeverStored = false;
  s.OldAmpl = s.ActiveAmpl;
  s.OldBoards = s.AmplBoards;
  s.OldBoards2 = s.AmplBoard2;
  s.WasYmp5N = IsYmp5N_Ymp5n();
  s.AmplWidth = 0;
  s.AmplHeight = 200;
  s.AmplWindMode = 0;  // the size the user gave
  ASSERT_FALSE(DifferentAmplifier_AmplInit());
  ASSERT_NO_FATAL_FAILURE(Open());
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_Ymp5Base, top, left, height, width);
  // A stored width of 0 becomes the Show All width, while the stored height of 200 is kept.
  EXPECT_EQ(width, ZoomWidth_RuvadE5Vavu);
  EXPECT_EQ(height, 200);
}

TEST_F(AmplProcs, ValueFieldsShowTheirUnitsAndLimits) {
  Settings_Setup.Probes = 2;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_DOUBLE_EQ(Item(kVHold).Max, 2.048);
  EXPECT_DOUBLE_EQ(Item(kZapAmpl).Min, -2.048);
  EXPECT_EQ(Item(kZuzevAmp).ZeroText, 1);
  EXPECT_EQ(Item(kRmemb1).ZeroText, 2);
  EXPECT_EQ(Item(kGLeak).ZeroText, 1);
  EXPECT_STREQ(Item(kRmemb1).Unit, " \xBD");
  EXPECT_DOUBLE_EQ(Item(kCFastTau).Max, 8.000000000000001E-6);
  EXPECT_DOUBLE_EQ(Item(kRSeries).Min, 0.1);
}

TEST_F(AmplProcs, WhileASeriesRunsAmplifierItemsAreRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 10"));
  State_StimBase.acquiring = true;
  // The refused macro's result is not checked; only the unchanged entry and the notebook message
  // are.
  Macro("Gain 3");
  EXPECT_EQ(GainItem_AmplGain.entry, 10);
  EXPECT_TRUE(jvttest::NotebookHas("Function cannot run while acquiring a Series!"));
  // Views are no amplifier functions.
  ASSERT_TRUE(Macro("Monitor TRUE"));
  EXPECT_EQ(Settings_Setup.AmplWindMode, 1);
  State_StimBase.acquiring = false;
}

TEST_F(AmplProcs, DuringGapFreeAcquisitionOnlyTheWindowsOwnItemsWork) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 10"));
  WindowHooks_AmplProcs hooks;
  hooks.gapFreeRunning = [] { return true; };
  InstallWindowHooks_AmplProcs(hooks);
  // Clear() runs before the refused macros, so the empty Words() covers only what they produced.
  Clear();
  Macro("Gain 3");
  Macro("Mode 4");
  EXPECT_EQ(GainItem_AmplGain.entry, 10);
  // The refused Mode 4 left board mode 1.
  EXPECT_EQ(State_Y5Types.Mode, 1);
  EXPECT_TRUE(Words().empty());
  EXPECT_TRUE(jvttest::NotebookHas("Amplifier functions are NOT allowed during gap-free acquisition!"));
  // Views and the display scaling are the window's own.
  ASSERT_TRUE(Macro("Monitor TRUE"));
  EXPECT_EQ(Settings_Setup.AmplWindMode, 1);
  Settings_Setup.TestVScale = 1.0;
  // Item 234 doubles the test display scale from 1 to 2 while amplifier items are refused.
  Execute_ModDialog(&Dialog_Ymp5Base, 234);  // VScaleInc
  EXPECT_DOUBLE_EQ(Settings_Setup.TestVScale, 2.0);
}

TEST_F(AmplProcs, ASequenceZuzevWithoutASequenceFallsBackToTheDoubleZuzev) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("ZuzevMode 3"));
  // With no sequence the type falls back to 2 and the list index returns to 0.
  EXPECT_EQ(ZuzevType_AmplProcs, 2);
  EXPECT_EQ(Window_AmplProcs.zuzevModeIndex, 0);
  ASSERT_TRUE(Macro("ZuzevMode 1"));
  EXPECT_EQ(ZuzevType_AmplProcs, 1);
  EXPECT_EQ(Settings_Setup.VCTestZuzev, 1);
  ASSERT_TRUE(Macro("ZuzevOff TRUE"));
  EXPECT_EQ(ZuzevType_AmplProcs, 0);
  ASSERT_TRUE(Macro("NoiseOn TRUE"));
  EXPECT_TRUE(Settings_Setup.TestNoise);
  // With noise on, the resistance heading is renamed and its readout takes a current's unit.
  EXPECT_STREQ(Item(kRmembH).Text, "Noise");
  EXPECT_STREQ(Item(kRmemb1).Unit, " A");
}

TEST_F(AmplProcs, ListsHoldTheirEntries) {
  // Voltage and current on the same input make the test ADC list's third entry read Current.
  Settings_Setup.VoltageIn = 2;
  Settings_Setup.CurrentIn = 2;
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  // Three ranges of six steps plus two separators make the 20 entries.
  EXPECT_EQ(Item(kGain).EntryCount, 20);
  // The separators cannot be chosen; every entry reads in mV/pA.
  EXPECT_FALSE(EntryOn(kGain, 7));
  EXPECT_FALSE(EntryOn(kGain, 14));
  EXPECT_EQ(Entry(kGain, 20), "2000 mV/pA");
  EXPECT_EQ(Entry(kMode, 5), "C-Clamp");
  EXPECT_NE(Entry(kCSlowRange, 2).find("30 pF"), std::string::npos);
  // The same channel for voltage and current reads "Current".
  EXPECT_EQ(Entry(kTestAdc, 3), "Current");
  EXPECT_EQ(Entry(kZuzevMode, 6), "Enter Name");
}

}  // namespace
