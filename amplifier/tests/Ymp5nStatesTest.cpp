/*
 * Checks how a YMP5N rack keeps per-probe amplifier state in Y5States_Ymp5n. Switching board or
 * probe position saves the probe being left and restores the one entered, or initial values if it
 * was never saved. The switch only rescales when board and mode stay the same, and refreshes the
 * whole window otherwise. Rack() builds hooks over the shared fixture rack that record the active
 * board and position, count refreshes, and note held voltages. The Switching fixture installs them
 * for four probes on two boards before InitState_Ymp5n. Later tests work through the monitor
 * read-outs and the averaged resistance.
 */
#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Ymp5nStates.h"
#include "amplifier/tests/AmpFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

// Two boards with four probe positions each; the hardware switch is recorded.
Y5BoardView (&boards)[2] = amptest::Rack_AmpTest.boards;
// These references alias the fixture's rack, so lambdas without captures can read and change it.
int32_t& active = amptest::Rack_AmpTest.active;
int32_t refreshes = 0;
double heldVc[2] = {};

BoardHooks_Ymp5n Rack() {
  BoardHooks_Ymp5n h = amptest::TwoBoardHooks();
  // Board 0's liquid junction and offset DAC come back later as the pipette offset.
  boards[0].position = 1;
  boards[0].liquidJunction = 0.003;
  boards[0].offsetDac = 10;
  boards[1].position = 1;
  refreshes = 0;
  heldVc[0] = heldVc[1] = 0.0;
  h.isYmp5N = [] { return true; };
  h.windowReady = [] { return true; };
  // Like the hardware switch, this records the board made active and its new position.
  h.setBoard = [](int32_t b, int32_t p) {
    active = b;
    boards[b].position = static_cast<uint8_t>(p);
  };
  h.refreshAll = [] { ++refreshes; };
  // The second argument is the command voltage. The third is ignored.
  h.boardHolding = [](int32_t b, double vc, double) { heldVc[b] = vc; };
  return h;
}

class Switching : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    InstallBoardHooks_Ymp5n(Rack());
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    Settings_Setup.Probes = 4;
    Settings_Setup.AmplBoards = 2;
    InitState_Ymp5n();
  }
};

TEST_F(Switching, StateIndexFollowsBoardAndPosition) {
  // The same board and position give index 18 with four probes and 16 with one.
  EXPECT_EQ(StateIndex_Ymp5n(1, 3), 18);
  Settings_Setup.Probes = 1;
  EXPECT_EQ(StateIndex_Ymp5n(1, 3), 16);
}

TEST_F(Switching, ANeverSavedProbeRestoresInitialValuesAndTheLeftOneIsKept) {
  // The probe being left is put in current clamp with a holding and seal resistance. These must be
  // saved, not lost.
  SetMode_Amplifier(RecordingMode::CClamp);
  State_Amplifier.lastVHold = 0.05;
  State_Amplifier.lastVHoldOutput = 0.05;
  Settings_Setup.SealResistance.value = 2e9;
  // Position 3 was never saved, so it gets initial values: whole cell, zero holding, zero seal.
  // The mode changed, so the window is refreshed once.
  SetY5Board_Ymp5n(0, 3);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.SealResistance.value, 0.0);
  EXPECT_EQ(refreshes, 1) << "the mode changed: the whole window";
  const Y5ProbeState& left = Y5States_Ymp5n[StateIndex_Ymp5n(0, 1)];
  EXPECT_TRUE(left.valid);
  EXPECT_EQ(left.recordingMode, RecordingMode::CClamp);
  EXPECT_DOUBLE_EQ(left.sealResistance, 2e9);
  EXPECT_EQ(State_StimBase.recordingMode, 3) << "the program's copy follows the probe";
  // Going back to position 1 restores the saved current-clamp state and its 50 mV holding.
  SetY5Board_Ymp5n(0, 1);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  EXPECT_EQ(State_StimBase.recordingMode, 4);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.05);
}

// Position 2 keeps board 0 and the whole-cell mode, so nothing is refreshed. Board 0's 3 mV liquid
// junction and offset DAC 10 become the pipette offset.
TEST_F(Switching, SameModeOnTheActiveBoardRescalesOnly) {
  SetY5Board_Ymp5n(0, 2);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(Settings_Setup.HoldOut, 0);
  EXPECT_DOUBLE_EQ(State_Amplifier.pipetteOffset, 0.003);
  EXPECT_EQ(State_Amplifier.pipetteOffsetDac, 10);
  // Moving to board 1 refreshes the window and takes that board's channels: current input 2, hold
  // output 1, one amplifier trace.
  SetY5Board_Ymp5n(1, kOwnPosition_Ymp5n);
  EXPECT_EQ(refreshes, 1) << "another board counts as a mode change";
  EXPECT_EQ(Settings_Setup.CurrentIn, 2);
  EXPECT_EQ(Settings_Setup.HoldOut, 1);
  EXPECT_EQ(AmplTraceCount_Ymp5n, 1);
}

TEST_F(Switching, LastSegmentAmplitudeOnAnUnsavedBoardChangesNothing) {
  // Board 1 position 1 has no saved state yet, so the holding is neither sent nor stored.
  SetLastSegAmpl_Ymp5n(0.02, 1);
  EXPECT_DOUBLE_EQ(heldVc[1], 0.0);
  Y5States_Ymp5n[StateIndex_Ymp5n(1, 1)].valid = true;
  SetLastSegAmpl_Ymp5n(0.02, 1);
  EXPECT_DOUBLE_EQ(heldVc[1], 0.02);
  EXPECT_DOUBLE_EQ(Y5States_Ymp5n[StateIndex_Ymp5n(1, 1)].holding, 0.02);
  // For board 0 the holding goes into State_Amplifier.lastVHold.
  SetLastSegAmpl_Ymp5n(-0.03, 0);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, -0.03) << "the active output's holding";
}

// Every switch, with or without a change of mode, lets the oscilloscope
// read the multiplexer where the board's second current input lies free
// under the read channel, makes the I/O Control window draw every value
// anew, and ends with the window's values redrawn.
std::vector<std::string> steps;

TEST_F(Switching, EverySwitchForgetsTheShownValuesAndEndsWithTheWindowRedrawn) {
  BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  // The hooks are copied from those installed, so the Rack recorders stay and only these four
  // slots log their step.
  h.refreshAll = [] { steps.push_back("refresh"); };
  h.forgetShown = [] { steps.push_back("forget"); };
  h.redrawValues = [] { steps.push_back("redraw"); };
  h.selectMultiplexer = [] { steps.push_back("multiplexer"); };
  InstallBoardHooks_Ymp5n(h);
  boards[0].imon2 = 5;
  boards[1].imon2 = 7;
  const struct {
    const char* what;
    int32_t board, position, readChannel;
    std::vector<std::string> steps;
    int32_t readAfter;
  } cases[] = {
      {"another position, same mode", 0, 2, 0, {"forget", "redraw"}, 0},
      {"same mode, the free second input read", 0, 3, 5, {"multiplexer", "forget", "redraw"}, 5},
      {"another board, its free second input read", 1, kOwnPosition_Ymp5n, 7,
       {"multiplexer", "forget", "refresh", "redraw"}, 7},
      {"another board", 0, kOwnPosition_Ymp5n, 7, {"forget", "refresh", "redraw"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The read channel is set before each switch because the switch may rewrite it.
    ReadChannel_Ymp5n = c.readChannel;
    steps.clear();
    SetY5Board_Ymp5n(c.board, c.position);
    EXPECT_EQ(active, c.board);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(ReadChannel_Ymp5n, c.readAfter);
  }
  // The read channel is a global, so it is put back for later tests.
  ReadChannel_Ymp5n = 0;
}

// The monitor's read-outs reach the amplifier window's items of every
// board of a rack, current, voltage and averaged resistance, whenever they
// are to be shown.
std::map<int32_t, double> readouts;

// Read-out items are 29, 37 and 45 for board 0's current, voltage and resistance, and 30, 38 and
// 46 for board 1's. With show false the resistance is still returned, but nothing is shown.
TEST_F(Switching, EveryBoardsReadoutsFollowTheMonitor) {
  ReadoutHooks_AmplProcs r;
  r.showReadout = [](int32_t item, double value) { readouts[item] = value; };
  InstallReadoutHooks_AmplProcs(r);
  // 1 nA per volt on both current monitors; board 0 reads 100 pA at 10 mV,
  // board 1 200 pA at 20 mV: 100 MOhm each.
  IO_Digitizer.ad[0].scale = IO_Digitizer.ad[2].scale = 1e-9;
  State_Amplifier.lastVHoldOutput = 0.01;
  AdcVolts_Amplifier[0] = 0.1;
  AdcVolts_Amplifier[1] = 0.01;
  AdcVolts_Amplifier[2] = 0.2;
  AdcVolts_Amplifier[3] = 0.02;
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show);
    readouts.clear();
    double resistance = 0.0;
    UpdateIpipVmonAndRmemb_Ymp5n(resistance, show, true, nullptr);
    EXPECT_DOUBLE_EQ(resistance, 1e8);
    if (!show) {
      EXPECT_TRUE(readouts.empty());
      continue;
    }
    ASSERT_EQ(readouts.size(), 6U);
    EXPECT_DOUBLE_EQ(readouts[29], 1e-10);
    EXPECT_DOUBLE_EQ(readouts[37], 0.01);
    EXPECT_DOUBLE_EQ(readouts[45], 1e8);
    EXPECT_DOUBLE_EQ(readouts[30], 2e-10);
    EXPECT_DOUBLE_EQ(readouts[38], 0.02);
    EXPECT_DOUBLE_EQ(readouts[46], 1e8);
  }
  // Clearing the hooks and the ADC volts keeps these globals from leaking into other tests.
  InstallReadoutHooks_AmplProcs({});
  for (int32_t adc = 0; adc < 4; ++adc) AdcVolts_Amplifier[adc] = 0.0;
}

// 0.1 V on a 1 nA/V monitor is 100 pA, and 10 mV over 100 pA is 1e8 Ohm. A read-out not shown
// still adds to the average. At 0.05 V, 2e8 is added, so the next shown value is (1e8+2e8)/2 =
// 1.5e8. That read-out restarts the average, and the following one shows 1e8 alone.
TEST_F(AmpTest, ResistanceIsVoltageOverCurrentAndTheReadOutAverages) {
  InitState_Ymp5n();
  IO_Digitizer.ad[0].scale = 1e-9;  // current monitor
  IO_Digitizer.ad[1].scale = 1.0;   // voltage monitor
  State_Amplifier.lastVHoldOutput = 0.01;
  AdcVolts_Amplifier[1] = 0.01;
  Readouts_Ymp5n shown;
  double r = 5.0;
  AdcVolts_Amplifier[0] = 0.0;
  UpdateIpipVmonAndRmemb_Ymp5n(r, true, true, &shown);
  EXPECT_DOUBLE_EQ(r, 5.0) << "no current: no resistance, the caller's value stays";
  EXPECT_DOUBLE_EQ(shown.resistance, 0.0);
  AdcVolts_Amplifier[0] = 0.1;  // 100 pA
  UpdateIpipVmonAndRmemb_Ymp5n(r, false, true, &shown);
  EXPECT_DOUBLE_EQ(r, 1e8);
  AdcVolts_Amplifier[0] = 0.05;
  UpdateIpipVmonAndRmemb_Ymp5n(r, true, true, &shown);
  EXPECT_DOUBLE_EQ(r, 2e8);
  EXPECT_DOUBLE_EQ(shown.resistance, 1.5e8) << "the two values since the last read-out";
  EXPECT_DOUBLE_EQ(shown.current, 0.05e-9);
  AdcVolts_Amplifier[0] = 0.1;
  UpdateIpipVmonAndRmemb_Ymp5n(r, true, true, &shown);
  EXPECT_DOUBLE_EQ(shown.resistance, 1e8);
  State_Amplifier.lastVHoldOutput = 0.0005;
  r = 7.0;
  UpdateIpipVmonAndRmemb_Ymp5n(r, true, true, &shown);
  // At 0.5 mV holding in voltage clamp, both the caller's value and the shown resistance stay
  // unset.
  EXPECT_DOUBLE_EQ(r, 7.0) << "holding below 1 mV in voltage clamp: nothing computed";
  EXPECT_DOUBLE_EQ(shown.resistance, 0.0);
  AdcVolts_Amplifier[0] = AdcVolts_Amplifier[1] = 0.0;
}

// In noise mode the test zuzev's figure is shown as it came only while the
// amplifier window is in front, where the cycle measures it; behind other
// windows the read-out computes the resistance as usual.
bool inFront = false;

// With the window in front, the 3e-12 passed in is kept and shown. Behind other windows, 10 mV
// over 100 pA gives 1e8, which is both returned and shown.
TEST_F(AmpTest, NoiseModeKeepsTheCallersFigureOnlyWithTheWindowInFront) {
  InitState_Ymp5n();
  IO_Digitizer.ad[0].scale = 1e-9;
  IO_Digitizer.ad[1].scale = 1.0;
  State_Amplifier.lastVHoldOutput = 0.01;
  AdcVolts_Amplifier[0] = 0.1;
  AdcVolts_Amplifier[1] = 0.01;
  Settings_Setup.TestNoise = true;
  DriverHooks_Amplifier d;
  d.windowReady = [] { return true; };
  d.windowInFront = [] { return inFront; };
  InstallDriverHooks_Amplifier(d);
  Readouts_Ymp5n shown;
  for (const bool front : {true, false}) {
    SCOPED_TRACE(front);
    inFront = front;
    double r = 3e-12;
    UpdateIpipVmonAndRmemb_Ymp5n(r, true, true, &shown);
    EXPECT_DOUBLE_EQ(r, front ? 3e-12 : 1e8);
    EXPECT_DOUBLE_EQ(shown.resistance, r);
  }
  Settings_Setup.TestNoise = false;
  AdcVolts_Amplifier[0] = AdcVolts_Amplifier[1] = 0.0;
}

}  // namespace
