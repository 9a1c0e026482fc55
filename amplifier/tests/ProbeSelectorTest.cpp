/*
 * Checks the probe selector's bookkeeping over an emulated rack of two boards with four positions
 * each: how board and position map to probe numbers and back, trace and leak identifiers,
 * per-probe parameter banks, stepping between active positions, labels, per-probe solutions and
 * holdings, and the window's size and placement. The Selector fixture installs a board hook that
 * copies from the global boards array, so a test changes a board's position, holding or clamp mode
 * by writing there and the next selector call sees it. Board 0 starts at position 2 with DA 0 and
 * board 1 at position 3 with DA 1. The size and geometry suites use no fixture.
 */
#include "amplifier/ProbeSelector.h"
#include "amplifier/tests/AmpFixture.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using amptest::AmpTest;

// Boards the hook reports; tests change positions, holdings and clamp modes here between calls.
Y5BoardView boards[2];

class Selector : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    Settings_Setup.AmplBoards = 2;
    Settings_Setup.Probes = 4;
    InitModule_ProbeSelector();
    Setup_ProbeSelector();
    boards[0] = Y5BoardView{};
    boards[0].stimDac = 0;
    boards[0].position = 2;
    boards[1] = Y5BoardView{};
    boards[1].stimDac = 1;
    boards[1].position = 3;
    BoardHooks_Ymp5n h;
    h.boards = [] { return 2; };
    h.board = [](int32_t i, Y5BoardView& v) {
      // Only indices 0 and 1 exist; any other board is reported absent.
      if (i < 0 || i > 1) return false;
      v = boards[i];
      return true;
    };
    InstallBoardHooks_Ymp5n(h);
  }
};

// A probe number and the board and position it maps to.
struct NumberCase {
  int32_t board, position, probe;
};

class Numbering : public Selector, public ::testing::WithParamInterface<NumberCase> {};

// Probe = (position - 1) * 2 + board + 1, e.g. board 0 at position 4 is 3 * 2 + 0 + 1 = 7; the
// reverse lookup must give the same pair back.
TEST_P(Numbering, ProbeNumberOfBoardAndPosition) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(StateToAmplIndex_ProbeSelector(c.board, c.position), c.probe);
  int32_t b = -1;
  int32_t p = -1;
  GetAmplStateIndices_ProbeSelector(true, c.probe, b, p);
  EXPECT_EQ(b, c.board);
  EXPECT_EQ(p, c.position);
}

INSTANTIATE_TEST_SUITE_P(ProbeSelector, Numbering,
                         ::testing::Values(NumberCase{0, 1, 1}, NumberCase{1, 1, 2}, NumberCase{1, 3, 6},
                                           NumberCase{0, 4, 7}, NumberCase{1, 4, 8}));

TEST_F(Selector, TraceIdentifiersAndLeakIdentifiers) {
  // DA 1 is board 1, standing at position 3: probe 6. Its leak identifier adds the rack's 8
  // probes: 14.
  EXPECT_EQ(GetTraceID_ProbeSelector(true, 1, 99), 6);
  EXPECT_EQ(GetTraceIDLeak_ProbeSelector(true, 1, 99), 14);
  EXPECT_EQ(GetTraceID_ProbeSelector(true, 5, 99), 99) << "a DA of no board keeps the default";
  EXPECT_EQ(GetTraceID_ProbeSelector(false, 1, 99), 99);
  // With the selector, 2 boards give 2 * 4 = 8 amplifiers; without it just the 2.
  EXPECT_EQ(GetMaxAmplifiers_ProbeSelector(true, 2), 8);
  EXPECT_EQ(GetMaxAmplifiers_ProbeSelector(false, 2), 2);
}

TEST_F(Selector, NoSelectorGivesTheSingleAmplifierAnswers) {
  // No positions configured: the probe number is board + 1, every probe counts as active and there
  // is no next position.
  Settings_Setup.Probes = 0;
  EXPECT_EQ(StateToAmplIndex_ProbeSelector(1, 3), 2);
  EXPECT_TRUE(ProbeIsActive_ProbeSelector(true, 1, 3));
  int32_t index = -1;
  EXPECT_FALSE(NextActivePosition_ProbeSelector(index));
}

TEST_F(Selector, ProbesWithoutAParameterBankKeepTheSegmentsValue) {
  int32_t bank = -1;
  // Banks exist for probes 1 to 8 and are indexed from 0, so probe 8 uses bank 7; probe 0 and any
  // probe past 8 get none.
  EXPECT_TRUE(ProbeParamBank_ProbeSelector(8, bank));
  EXPECT_EQ(bank, 7);
  EXPECT_FALSE(ProbeParamBank_ProbeSelector(0, bank));
  EXPECT_FALSE(ProbeParamBank_ProbeSelector(9, bank));
  EXPECT_FALSE(ProbeParamBank_ProbeSelector(128, bank));
}

TEST_F(Selector, NextPositionSkipsInactiveColumnsAndWraps) {
  for (int32_t b = 0; b < 2; ++b)
    for (int32_t p = 1; p <= 4; ++p) SetProbeActive_ProbeSelector(b, p, false);
  // All probes off, starting from column 2.
  State_ProbeSelector.activeColumn = 2;
  int32_t index = -1;
  EXPECT_FALSE(NextActivePosition_ProbeSelector(index)) << "no active column: nothing happens";
  EXPECT_EQ(State_ProbeSelector.activeColumn, 2);
  SetProbeActive_ProbeSelector(1, 2, true);
  // index counts from 0, so 1 means position 2.
  EXPECT_TRUE(NextActivePosition_ProbeSelector(index)) << "only the current column: it stays";
  EXPECT_EQ(index, 1);
  SetProbeActive_ProbeSelector(0, 1, true);
  // With position 1 active too, the search from column 2 wraps round to index 0.
  EXPECT_TRUE(NextActivePosition_ProbeSelector(index));
  EXPECT_EQ(index, 0) << "wraps to the first";
  EXPECT_FALSE(ProbeIsActive_ProbeSelector(true, 0, 3));
  EXPECT_TRUE(ProbeIsActive_ProbeSelector(true, 0, 0)) << "position below 1 counts as 1";
}

TEST_F(Selector, Labels) {
  // Only some flag combinations yield a label, and the probe number is padded to two digits.
  EXPECT_EQ(TraceLabel_ProbeSelector(true, false, false, true, 3), "Imon-03");
  EXPECT_EQ(TraceLabel_ProbeSelector(false, true, false, false, 14), "#Leak-14");
  EXPECT_EQ(TraceLabel_ProbeSelector(true, false, false, false, 3), "");
  State_ProbeSelector.activeColumn = 3;
  // With column 3 active both sweep labels end in 6; false as first argument adds a leading #.
  EXPECT_EQ(SweepLabel_ProbeSelector(true, 1), "1-6");
  EXPECT_EQ(SweepLabel_ProbeSelector(false, 2), "#3-6");
}

TEST_F(Selector, SolutionsPerProbe) {
  std::string error;
  // Target 0 spreads the index over probes 1 to 4, so slot 4, probe 5, stays 0.
  EXPECT_TRUE(ProcessSolutionIndex_ProbeSelector(0, 5, true, error));
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(State_ProbeSelector.intSolIndex[n], 5);
  EXPECT_EQ(State_ProbeSelector.intSolIndex[4], 0) << "target 0 with 4 positions: probes 1 to 4";
  EXPECT_FALSE(ProcessSolutionIndex_ProbeSelector(129, 5, true, error));
  EXPECT_EQ(error, "Target-Trace of Solution-Index out-of-bounds");
  // A value is refused while the solution base is open, and then for target -1.
  EXPECT_FALSE(ProcessSolutionValue_ProbeSelector(1, 2.0, false, StrRef("KCl"), true, error));
  EXPECT_EQ(error, "Solution-Value not allowed when Solution-Base is open");
  EXPECT_FALSE(ProcessSolutionValue_ProbeSelector(-1, 2.0, false, StrRef("KCl"), false, error));
  EXPECT_EQ(error, "Target-Trace of Solution-Value out-of-bounds");
  // Target 7 writes slot 6; slots never written hold NaN.
  EXPECT_TRUE(ProcessSolutionValue_ProbeSelector(7, 2.0, false, StrRef("KCl"), false, error));
  EXPECT_DOUBLE_EQ(State_ProbeSelector.extSolValue[6], 2.0);
  EXPECT_STREQ(State_ProbeSelector.extSolName[6], "KCl");
  EXPECT_TRUE(std::isnan(State_ProbeSelector.extSolValue[5]));
}

TEST_F(Selector, EveryProbeOfAFullRackKeepsItsStoredHolding) {
  // Each slot up to kMaxProbes_ProbeSelector gets its own holding, so probes 100 and 128 return
  // 0.1 and 0.128.
  for (int32_t probe = 1; probe <= kMaxProbes_ProbeSelector; ++probe)
    EXPECT_TRUE(StoreChannel_ProbeSelector(probe, 0.001 * probe, 0, 0)) << probe;
  double holding = 0.0;
  EXPECT_TRUE(FixupHolding_ProbeSelector(100, holding));
  EXPECT_DOUBLE_EQ(holding, 0.1);
  EXPECT_TRUE(FixupHolding_ProbeSelector(128, holding));
  EXPECT_DOUBLE_EQ(holding, 0.128);
  EXPECT_FALSE(StoreChannel_ProbeSelector(129, 0.0, 0, 0));
}

TEST_F(Selector, AmplifierIndexOfABoardAtItsPosition) {
  // The index follows the board's present position; without the selector, or for a board that does
  // not exist, it is board + 1.
  EXPECT_EQ(GetAmplIndex_ProbeSelector(true, 1), 6) << "board 1 at position 3";
  EXPECT_EQ(GetAmplIndex_ProbeSelector(true, 0), 3) << "board 0 at position 2";
  EXPECT_EQ(GetAmplIndex_ProbeSelector(false, 1), 2);
  EXPECT_EQ(GetAmplIndex_ProbeSelector(true, 5), 6) << "no such board: board + 1";
}

TEST_F(Selector, SegmentsFromPoolParametersTakeTheirProbesBank) {
  // Pool parameters lie in banks of ParamsPerBank_Stim values, probe n's bank starting at (n - 1)
  // * ParamsPerBank_Stim; root is local, so the pool root pointer is cleared at the end.
  StimRootRecord root{};
  root.params[5 * ParamsPerBank_Stim + 2] = 0.07;  // bank of probe 6, parameter 3
  PgfPoolRoot_PgfBase = &root;
  StimulationRecord stimulation{};
  stimulation.runKindMode = 1;
  StimChannelRecord channel{};
  channel.dacChannel = 1;  // board 1, at position 3: probe 6
  StimSegmentRecord segment{};
  segment.voltage = -0.08;
  segment.voltageSource = 4;  // pool parameter 3
  // DA 1 is board 1 at position 3, probe 6, so the amplitude comes from bank 5, third value.
  EXPECT_DOUBLE_EQ(SegmentAmplitude_ProbeSelector(0, &stimulation, &channel, &segment, 0.0, false), 0.07);
  boards[1].position = 4;  // probe 8, the last bank
  root.params[7 * ParamsPerBank_Stim + 2] = 0.09;
  // Moving board 1 to position 4 changes the probe, and so the bank, without touching the segment.
  EXPECT_DOUBLE_EQ(SegmentAmplitude_ProbeSelector(0, &stimulation, &channel, &segment, 0.0, false), 0.09);
  // A DA of no board is probe 0, which has no bank (nor would a probe above
  // 8): the segment keeps the template's own value.
  stimulation.numberSweeps = 1;
  root.params[2] = 0.03;
  channel.dacChannel = 5;
  // The value StimDecode gives for the template itself, used for comparison.
  const double own = SegmentTemplateVoltage_StimDecode(1, &stimulation, &channel, &segment, 0.0, false);
  EXPECT_DOUBLE_EQ(SegmentAmplitude_ProbeSelector(1, &stimulation, &channel, &segment, 0.0, false), own);
  PgfPoolRoot_PgfBase = nullptr;
}

TEST_F(Selector, SweepLabelOnlyWhenTheSweepHasNone) {
  State_ProbeSelector.activeColumn = 3;
  PulsedSweep sweep{};
  // An empty label becomes #1-6 with column 3 active and false as third argument; a label already
  // set is kept, and false as first argument writes none.
  SetSweepLabel_ProbeSelector(true, sweep, false, 1);
  EXPECT_STREQ(sweep.label, "#1-6");
  Assign_Strings(sweep.label, "mine");
  SetSweepLabel_ProbeSelector(true, sweep, true, 1);
  EXPECT_STREQ(sweep.label, "mine");
  PulsedSweep plain{};
  SetSweepLabel_ProbeSelector(false, plain, true, 1);
  EXPECT_STREQ(plain.label, "");
}

// Each addSolution call: solution number and whether it is internal.
std::vector<std::pair<int32_t, bool>> added;

TEST_F(Selector, TraceSolutionsLeaveNaNValuesOut) {
  WindowHooks_ProbeSelector h{};
  h.addSolution = [](int32_t number, bool internal) { added.emplace_back(number, internal); };
  InstallWindowHooks_ProbeSelector(h);
  added.clear();
  std::string error;
  // Probe 3 gets internal solution 5 and external KCl at 2.0, while its internal value stays NaN.
  ASSERT_TRUE(ProcessSolutionIndex_ProbeSelector(3, 5, true, error));
  ASSERT_TRUE(ProcessSolutionValue_ProbeSelector(3, 2.0, false, StrRef("KCl"), false, error));
  PulsedTrace trace{};
  // traceCount selects the probe, 3 here.
  trace.traceCount = 3;
  trace.intSolutionValue = 9.0;
  SetTraceSolution_ProbeSelector(trace);
  // Only the internal index is announced to the window, once.
  EXPECT_EQ(trace.intSolution, 5);
  EXPECT_EQ(trace.extSolution, 0);
  EXPECT_DOUBLE_EQ(trace.intSolutionValue, 9.0) << "the probe's internal value is NaN: never written";
  EXPECT_DOUBLE_EQ(trace.extSolutionValue, 2.0);
  EXPECT_STREQ(trace.extSolutionName, "KCl");
  EXPECT_EQ(added, (std::vector<std::pair<int32_t, bool>>{{5, true}}));
  PulsedTrace other{};
  other.traceCount = 4;
  // Probe 4 had nothing set, so its trace stays zero.
  SetTraceSolution_ProbeSelector(other);
  EXPECT_EQ(other.intSolution, 0);
  // Without probes the call changes nothing and announces nothing.
  Settings_Setup.Probes = 0;
  SetTraceSolution_ProbeSelector(trace);
  EXPECT_EQ(added.size(), 1u) << "no probe selector: nothing";
  InstallWindowHooks_ProbeSelector(WindowHooks_ProbeSelector{});
}

TEST_F(Selector, HoldingsComeFromTheChannelsBoard) {
  // DA 1 has its own holding of -0.07, separate from the boards' clamp holdings.
  IO_Digitizer.da[1].holding = -0.07;
  boards[0].vcHolding = -0.05;
  boards[1].vcHolding = -0.04;
  boards[1].ccHolding = 2e-11;
  EXPECT_DOUBLE_EQ(PresentHolding_ProbeSelector(false, 2, 1), -0.07) << "the DA's own holding";
  // Channel n belongs to board n - 1; a channel past the last board falls back to the DA's own
  // holding.
  EXPECT_DOUBLE_EQ(PresentHolding_ProbeSelector(true, 1, 1), -0.05) << "channel 1 belongs to board 0";
  EXPECT_DOUBLE_EQ(PresentHolding_ProbeSelector(true, 3, 1), -0.07) << "no third board";
  // currentInvert flips the sign, so -0.04 becomes 0.04; clamp mode 2 then switches to the
  // current-clamp holding.
  boards[1].currentInvert = true;
  EXPECT_DOUBLE_EQ(PresentHolding_ProbeSelector(true, 2, 1), 0.04);
  boards[1].clampMode = 2;
  EXPECT_DOUBLE_EQ(PresentHolding_ProbeSelector(true, 2, 1), 2e-11);
  double holding = 1.0;
  // Without the selector the holding is left as passed and false returned.
  EXPECT_FALSE(SetDASourceHolding_ProbeSelector(false, 2, holding, 1));
  EXPECT_DOUBLE_EQ(holding, 1.0);
  EXPECT_TRUE(SetDASourceHolding_ProbeSelector(true, 2, holding, 1));
  EXPECT_DOUBLE_EQ(holding, 2e-11);
}

// Board count, position count and the expected window size.
struct SizeCase {
  int32_t boards, selectors, width, height;
};

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

// Width follows the number of positions, 254 for one and 457 for two or four; with one position
// the height grows with the boards, 41 for one and 71 for three.
TEST_P(WindowSizes, SizeFollowsBoardsAndPositions) {
  int32_t w = 0;
  int32_t h = 0;
  WindowSize_ProbeSelector(GetParam().boards, GetParam().selectors, w, h);
  EXPECT_EQ(w, GetParam().width);
  EXPECT_EQ(h, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(ProbeSelector, WindowSizes,
                         ::testing::Values(SizeCase{1, 1, 254, 41}, SizeCase{1, 2, 457, 61}, SizeCase{2, 4, 457, 91},
                                           SizeCase{8, 16, 1609, 181}, SizeCase{3, 1, 254, 71}));

// Stored window record before the call, the rack, and the record expected afterwards.
struct GeometryCase {
  int16_t storedProbes, left, top;
  int32_t boards, selectors;
  int16_t wantLeft, wantTop, wantWidth, wantHeight;
};

class WindowGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The stored size is 300 by 120; it is recomputed when the stored position count differs, a
// nonzero left and top are kept, and each case ends with the new count stored.
TEST_P(WindowGeometry, RecomputedOnlyForAnotherNumberOfPositions) {
  const GeometryCase& c = GetParam();
  AmplSettings a{};
  a.probeSelProbes = c.storedProbes;
  a.probeSelLeft = c.left;
  a.probeSelTop = c.top;
  a.probeSelWidth = 300;
  a.probeSelHeight = 120;
  WindowGeometry_ProbeSelector(a, c.boards, c.selectors);
  EXPECT_EQ(a.probeSelLeft, c.wantLeft);
  EXPECT_EQ(a.probeSelTop, c.wantTop);
  EXPECT_EQ(a.probeSelWidth, c.wantWidth);
  EXPECT_EQ(a.probeSelHeight, c.wantHeight);
  EXPECT_EQ(a.probeSelProbes, c.selectors);
}

INSTANTIATE_TEST_SUITE_P(
    ProbeSelector, WindowGeometry,
    ::testing::Values(GeometryCase{0, 0, 0, 2, 4, 10, 64, 457, 91},        // never placed
                      GeometryCase{4, 0, 0, 2, 4, 0, 0, 300, 120},         // stored for these positions: kept
                      GeometryCase{2, 100, 200, 8, 16, 100, 200, 1609, 181},  // placed by the user: place kept
                      GeometryCase{2, 0, 50, 1, 1, 0, 50, 254, 41}));      // only one of left and top is 0

}  // namespace
