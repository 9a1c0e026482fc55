/*
 * Tests how amplifier states are written into the data file's amplifier tree. AddAmplSeries_Ymp5n
 * adds a series with one state entry per board, or per active probe in high-throughput mode.
 * FillAmplState_Ymp5n fills the entries from board states or a default-state hook.
 * MoveStates_Amplifier and MapTrace_Amplifier convert older series and traces. The AmplSeries
 * fixture defines and creates the tree in SetUp and shuts it down in TearDown.
 */
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/tests/AmpFixture.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using amptest::AmpTest;

// Stored board states: board b at position p carries the bytes "B<b>P<p>".
bool StoredState(int32_t board, int32_t position, AmplifierStateBlock& state) {
  if (board == 1) return false;  // this board has none
  // Bytes past the four written ones stay zero.
  std::memset(state.bytes, 0, sizeof state.bytes);
  state.bytes[0] = 'B';
  state.bytes[1] = static_cast<uint8_t>('0' + board);
  state.bytes[2] = 'P';
  state.bytes[3] = static_cast<uint8_t>('0' + position);
  return true;
}

// The data file's amplifier-state tree, made as the acquisition opens a file.
class AmplSeries : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    // The module is initialised before the tree is defined. The root is created with no parent.
    InitModule_AmplTree();
    ASSERT_TRUE(DefineTree_AmplTree(h().amplTree));
    h().amplRoot = Create_Tree(h().amplTree, nullptr);
    // Three boards, so each ordinary series gets three state entries.
    Settings_Setup.AmplBoards = 3;
  }
  void TearDown() override {
    Shutdown_Tree(h().amplTree);
    h().amplRoot = nullptr;
    InstallStateHooks_Ymp5n({});
    AmpTest::TearDown();
  }
  // The amplifier tree's handle and root live in State_StimBase.
  static TreeHandle& h() { return State_StimBase.handle; }
  // n counts state entries from 1.
  static AmplTreeState* State(int32_t series, int32_t n) {
    return static_cast<AmplTreeState*>(GetState_AmplTree(series, n));
  }
};

TEST_F(AmplSeries, EverySeriesGetsOneStateEntryPerBoard) {
  // Series are numbered from 1. The second argument becomes the series' store flag. New entries
  // start with stateFlag 1 and mark 0.
  EXPECT_EQ(AddAmplSeries_Ymp5n(false, true), 1);
  EXPECT_EQ(AddAmplSeries_Ymp5n(false, false), 2);
  TreeNode second = GetSeries_AmplTree(2);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(GetStore_Tree(second));
  EXPECT_TRUE(GetStore_Tree(GetSeries_AmplTree(1)));
  ASSERT_EQ(Entries_Tree(second), 3);
  for (int32_t n = 1; n <= 3; ++n) {
    ASSERT_NE(State(2, n), nullptr) << n;
    EXPECT_EQ(State(2, n)->stateFlag, 1);
    EXPECT_EQ(State(2, n)->mark, 0u);
  }
}

TEST_F(AmplSeries, AHighThroughputSeriesHasOneEntryPerActiveProbe) {
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 4;
  // The probe selector must be set up before counting: 4 probes on 2 boards give 8 entries.
  Setup_ProbeSelector();
  const int32_t series = AddAmplSeries_Ymp5n(true, true);
  ASSERT_EQ(series, 1);
  EXPECT_EQ(Entries_Tree(GetSeries_AmplTree(series)), GetMaxAmplifiers_ProbeSelector(true, 2));
  EXPECT_EQ(Entries_Tree(GetSeries_AmplTree(series)), 8);
}

TEST_F(AmplSeries, WithoutATreeNoSeriesIsMade) {
  Shutdown_Tree(h().amplTree);
  h().amplRoot = nullptr;
  // Without a tree no series is added, and the call returns 0.
  EXPECT_EQ(AddAmplSeries_Ymp5n(false, true), 0);
}

TEST_F(AmplSeries, Ymp5nBoardsWriteTheirStatesOnTheFirstSweepOnly) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  static int32_t lockInSeries = 0;
  lockInSeries = 0;
  StateHooks_Ymp5n hooks;
  hooks.boardState = StoredState;
  hooks.storeLockIn = [](int32_t series) { lockInSeries = series; };
  InstallStateHooks_Ymp5n(hooks);
  const int32_t series = AddAmplSeries_Ymp5n(false, true);
  // The entry of board 1, which has no stored state, is set to 0 here to show it is not touched.
  State(series, 2)->stateFlag = 0;
  // The third argument 2 is past the first sweep, so nothing is written and the lock-in hook is
  // not called.
  EXPECT_TRUE(FillAmplState_Ymp5n(false, series, 2));
  EXPECT_EQ(State(series, 1)->state.bytes[0], 0) << "not after the first sweep";
  EXPECT_EQ(lockInSeries, 0);
  EXPECT_TRUE(FillAmplState_Ymp5n(false, series, 1));
  EXPECT_EQ(lockInSeries, series);
  // Entry n takes board n-1's state: entry 1 gets board 0, entry 3 gets board 2, each at position
  // 0. The lock-in hook gets the series number.
  EXPECT_EQ(std::memcmp(State(series, 1)->state.bytes, "B0P0", 4), 0);
  EXPECT_EQ(std::memcmp(State(series, 3)->state.bytes, "B2P0", 4), 0);
  EXPECT_EQ(State(series, 2)->state.bytes[0], 0) << "a board without a state is left alone";
  EXPECT_EQ(State(series, 2)->stateFlag, 0);
  EXPECT_FALSE(FillAmplState_Ymp5n(false, series + 1, 1)) << "a series that is not there";
}

TEST_F(AmplSeries, OtherAmplifiersGetTheDefaultState) {
  static int32_t filled = 0;
  filled = 0;
  StateHooks_Ymp5n hooks;
  // Without board-state hooks the default-state hook fills the series. With no hooks at all an
  // existing series still succeeds. Series 7 does not exist, so it fails.
  hooks.defaultState = [](int32_t series) {
    filled = series;
    return true;
  };
  InstallStateHooks_Ymp5n(hooks);
  const int32_t series = AddAmplSeries_Ymp5n(false, true);
  EXPECT_TRUE(FillAmplState_Ymp5n(false, series, 1));
  EXPECT_EQ(filled, series);
  InstallStateHooks_Ymp5n({});
  EXPECT_TRUE(FillAmplState_Ymp5n(false, series, 1));
  EXPECT_FALSE(FillAmplState_Ymp5n(false, 7, 1));
}

TEST_F(AmplSeries, AnOlderSeriesHandsItsStateToTheTree) {
  PulsedSeries series{};
  std::memcpy(series.amplState.bytes, "YMP_v9\0\0", 8);
  // The state block holds at least 512 bytes. Its last byte checks that the whole block moves.
  series.amplState.bytes[511] = 7;
  series.lockIn.values[6] = 2.5;
  // The record an older file's conversion makes for each series.
  TreeNode record = Create_Tree(h().amplTree, h().amplRoot);
  // The series' state and lock-in values move into one tree entry with mark 0, stateNumber 1 and
  // stateFlag 1, and are cleared in the series. A null tree fails.
  ASSERT_TRUE(MoveStates_Amplifier(h().amplTree, &series, record));
  ASSERT_EQ(Entries_Tree(record), 1);
  const auto& moved = *static_cast<AmplTreeState*>(Get_Tree(record, 1));
  EXPECT_EQ(moved.mark, 0u);
  EXPECT_EQ(moved.stateNumber, 1);
  EXPECT_EQ(moved.stateFlag, 1);
  EXPECT_EQ(std::memcmp(moved.state.bytes, "YMP_v9", 6), 0);
  EXPECT_EQ(moved.state.bytes[511], 7);
  EXPECT_EQ(moved.lockIn.values[6], 2.5);
  EXPECT_EQ(series.amplState.bytes[0], 0) << "cleared in the series";
  EXPECT_EQ(series.amplState.bytes[511], 0);
  EXPECT_EQ(series.lockIn.values[6], 0.0);
  EXPECT_FALSE(MoveStates_Amplifier(nullptr, &series, record));
}

TEST_F(AmplSeries, AnOlderTraceBelongsToTheFirstAmplifier) {
  PulsedTrace unnamed{};
  // A trace with amplIndex 0 is given amplifier 1. A null trace is accepted.
  MapTrace_Amplifier(&unnamed);
  EXPECT_EQ(unnamed.amplIndex, 1);
  PulsedTrace named{};
  named.amplIndex = 5;
  MapTrace_Amplifier(&named);
  EXPECT_EQ(named.amplIndex, 5) << "a trace that names its amplifier keeps it";
  MapTrace_Amplifier(nullptr);
}

}  // namespace
