/*
 * Checks the sweep-time services for YMP5N racks: automatic filter setting and marking of clipped
 * traces. Drivers() builds hooks over a local two-board array that log each board switch and
 * filter call as text, so tests can compare the exact order. AcquisitionServices builds a
 * stimulation in a PGF pool, and Records() points its channels at chosen AD inputs. Clipping adds
 * a sweep of four monitor traces whose clipping bit each test reads.
 */
#include "amplifier/Ymp5n.h"
#include "amplifier/tests/AmpFixture.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

// What the drivers were asked to do, in order.
std::vector<std::string> calls;
// Board 0: I-mon 0, V-mon 1 at position 1; board 1: I-mon 2, V-mon 3 at
// position 2; board 1 is active.
std::array<Y5BoardView, 2> boards;
// Board 1 is active until a setBoard call moves it. Drivers() resets it for each test.
int32_t active = 1;

BoardHooks_Ymp5n Drivers() {
  calls.clear();
  // Fields such as filter2 and clipping set by an earlier test are cleared here.
  boards = {};
  boards[0].imon = 0;
  boards[0].vmon = 1;
  boards[0].position = 1;
  boards[1].imon = 2;
  boards[1].vmon = 3;
  boards[1].position = 2;
  active = 1;
  BoardHooks_Ymp5n h;
  h.boards = [] { return 2; };
  h.activeBoard = [] { return active; };
  h.board = [](int32_t i, Y5BoardView& v) {
    // Only boards 0 and 1 exist. Any other index is refused.
    if (i < 0 || i > 1) return false;
    v = boards[static_cast<size_t>(i)];
    return true;
  };
  // The simulated board refuses a current-monitor bandwidth above 10 kHz.
  h.changeImonBandwidth = [](int32_t, double hz) { return hz <= 10000.0; };
  h.setBoard = [](int32_t b, int32_t p) {
    active = b;
    calls.push_back("board " + std::to_string(b) + "/" + std::to_string(p));
  };
  // Bandwidths are logged as whole hertz, so 2 kHz appears as "I 2000".
  h.setCurrFilter = [](double hz) { calls.push_back("I " + std::to_string(static_cast<int>(hz))); };
  h.setVmonFilter = [](int32_t b, double hz) {
    calls.push_back("V" + std::to_string(b) + " " + std::to_string(static_cast<int>(hz)));
  };
  return h;
}

class AcquisitionServices : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    InstallBoardHooks_Ymp5n(Drivers());
    Settings_Setup.AutoFilter = true;
    pool_ = DefineTree_PgfPool("Ymp5nSweepPool.VX");
    ASSERT_NE(pool_, nullptr);
    TreeNode root = Create_Tree(pool_, nullptr);
    stimulation_ = GenDefStimulus_PgfPool(pool_, root, "Filter");
    ASSERT_NE(stimulation_, nullptr);
    // The tests expect the bandwidth 1 / (1e-4 s × 5) = 2000 Hz. A factor of 0.5 would give 20
    // kHz.
    AsStimulation_Stim(stimulation_)->sampleInterval = 1e-4;
    AsStimulation_Stim(stimulation_)->filterFactor = 5.0;  // 2 kHz
  }
  void TearDown() override {
    Shutdown_Tree(pool_);
    InstallBoardHooks_Ymp5n({});
    AmpTest::TearDown();
  }
  // The stimulation records AD `adcs` on its channels, in order.
  void Records(std::initializer_list<int16_t> adcs) {
    while (Entries_Tree(stimulation_) < static_cast<int32_t>(adcs.size())) Create_Tree(pool_, stimulation_);
    // Children of the stimulation are numbered from 1.
    int32_t k = 1;
    for (int16_t adc : adcs) {
      StimChannelRecord& c = *AsChannel_Stim(Get_Tree(stimulation_, k++));
      c.adcInputKind = 1;
      c.adcChannel = adc;
    }
  }
  Tree pool_ = nullptr;
  TreeNode stimulation_ = nullptr;
};

TEST_F(AcquisitionServices, AutoFilterSetsEveryRecordedBoardsMonitorsAndComesBack) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  boards[0].filter2 = 2;  // board 0's second filter acts on both monitors, board 1's on none of its V-mon
  Records({0, 3, 1});
  SetFilterFactor_Ymp5n(stimulation_);
  // AD 0 and AD 1 are board 0's monitors, so that board is switched in for its current and voltage
  // filters and board 1 is made active again. AD 3, board 1's V-mon, gets no call because its
  // second filter is 0.
  const std::vector<std::string> expected = {"board 0/1", "I 2000", "V0 2000", "board 1/2"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(active, 1);
}

TEST_F(AcquisitionServices, AutoFilterNeedsItsSwitchAndAUsableFactor) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  boards[0].filter2 = 2;
  Records({1});  // board 0's V-mon, whose filter takes any bandwidth
  Settings_Setup.AutoFilter = false;
  SetFilterFactor_Ymp5n(stimulation_);
  Settings_Setup.AutoFilter = true;
  AsStimulation_Stim(stimulation_)->filterFactor = 0.0;
  SetFilterFactor_Ymp5n(stimulation_);
  // Auto filter switched off and a filter factor of 0 both leave the drivers untouched.
  EXPECT_TRUE(calls.empty());
  Records({2});
  AsStimulation_Stim(stimulation_)->filterFactor = 0.5;  // 20 kHz: refused by the board
  SetFilterFactor_Ymp5n(stimulation_);
  // The 20 kHz asked for board 1's current monitor is refused, so nothing is logged, not even a
  // board switch.
  EXPECT_TRUE(calls.empty());
}

TEST_F(AcquisitionServices, AutoFilterOfARemoteYmp4FollowsTheCurrentInput) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  Settings_Setup.CurrentIn = 6;
  Records({5, 6});
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  SetFilterFactor_Ymp5n(stimulation_);
  EXPECT_TRUE(calls.empty()) << "a local YMP4 is set at its front panel";
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
  SetFilterFactor_Ymp5n(stimulation_);
  // Only the recorded channel equal to CurrentIn sets a filter, once. A YMP4 causes no board
  // switch.
  EXPECT_EQ(calls, std::vector<std::string>{"I 2000"});
}

// A sweep of current and voltage monitor traces of both boards.
class Clipping : public AcquisitionServices {
 protected:
  void SetUp() override {
    AcquisitionServices::SetUp();
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    // The tree has two levels: a sweep, then its traces.
    const int32_t sizes[2] = {static_cast<int32_t>(sizeof(PulsedSweep)), static_cast<int32_t>(sizeof(PulsedTrace))};
    sweepTree_ = Define_Tree("ClipSweep.VX", 2, sizes, sizes, nullptr, nullptr, nullptr);
    ASSERT_NE(sweepTree_, nullptr);
    sweep_ = Create_Tree(sweepTree_, nullptr);
    const struct {
      char amplIndex;
      uint16_t kind;
    } traces[] = {{1, CurrentMon_DataKind}, {2, CurrentMon_DataKind}, {2, VoltageMon_DataKind}, {0, CurrentMon_DataKind}};
    for (const auto& t : traces) {
      auto& trace = *static_cast<PulsedTrace*>(Create_Tree(sweepTree_, sweep_));
      trace.amplIndex = t.amplIndex;
      trace.dataKind = t.kind;
    }
  }
  void TearDown() override {
    Shutdown_Tree(sweepTree_);
    AcquisitionServices::TearDown();
  }
  bool Clipped(int32_t n) {
    // The sweep's traces are numbered from 1, like the stimulation's channels.
    return (static_cast<PulsedTrace*>(Get_Tree(sweep_, n))->dataKind & Clipping_DataKind) != 0;
  }
  Tree sweepTree_ = nullptr;
  TreeNode sweep_ = nullptr;
};

TEST_F(Clipping, ARackMarksTheCurrentTracesOfEveryClippingBoard) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
  BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  // Bit 1 of the flags is board 1. The rack marks every current trace of a flagged board.
  h.clipFlags = [] { return static_cast<uint8_t>(0x2); };  // board 1
  InstallBoardHooks_Ymp5n(h);
  FixupClipping_Ymp5n(sweep_);
  EXPECT_EQ(ClipFlags_Ymp5n, 0x2);
  EXPECT_FALSE(Clipped(1));
  EXPECT_TRUE(Clipped(2));
  EXPECT_FALSE(Clipped(3)) << "a voltage monitor";
  EXPECT_TRUE(Clipped(4)) << "index 0 is the active board";
}

TEST_F(Clipping, OtherModelsMarkOnlyTheActiveBoardWhenItClips) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp5);
  boards[1].clipping = true;
  FixupClipping_Ymp5n(sweep_);
  EXPECT_FALSE(Clipped(1));
  EXPECT_TRUE(Clipped(2));
  EXPECT_TRUE(Clipped(4));
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  static_cast<PulsedTrace*>(Get_Tree(sweep_, 1))->amplIndex = 2;
  FixupClipping_Ymp5n(sweep_);
  // With a kind other than YMP5N, even a trace of the clipping board stays unmarked.
  EXPECT_FALSE(Clipped(1)) << "no YMP5/16: nothing to mark";
}

}  // namespace
