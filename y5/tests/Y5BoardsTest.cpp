// Boards and racks: which board of which rack a number addresses, the
// records each board keeps across switches, the reset that keeps the user's
// values, the clipping flags held while a newly latched board settles, a
// switch refused when the active records cannot be stored, the shutdown
// that leaves every board in voltage clamp, and the finish without
// hardware.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Init.h"

#include "platform/Responder.h"

#include <string>
#include <vector>

namespace {

using y5test::Y5Test;

// Sets the per-rack board counts and derives the total and the multi-board flag from them; for
// example, Rack(2, 0) gives two boards, and IsYmp5N_Y5Base is true because 2 > 1.
void Rack(int32_t first, int32_t second) {
  FirstRackBoards_Y5Base = first;
  SecondRackBoards_Y5Base = second;
  Y5Boards_Y5Base = first + second;
  IsYmp5N_Y5Base = Y5Boards_Y5Base > 1;
}

TEST_F(Y5Test, BoardNumbersAddressTheirRack) {
  Rack(2, 2);
  struct Case {
    int32_t board, inRack;
    bool secondRack;
  };
  // With two boards in each rack, boards 2 and 3 wrap to in-rack indices 0 and 1 of the second
  // rack. For board 3, GetBoardToSet_Y5Panel gives 1 and switch slot 46 must hold 1u << 1 = 2, a
  // single bit per board.
  for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{2, 0, true}, Case{3, 1, true}}) {
    EXPECT_EQ(GetBoardToSet_Y5Panel(c.board), c.inRack) << c.board;
    SetY5BoardLatch_Y5Panel(c.board);
    EXPECT_EQ(IsSecondRack_Y5Base, c.secondRack) << c.board;
    EXPECT_EQ(SwitchState_Y5Set[46], 1u << c.inRack) << c.board;
  }
}

// Board 0's edits must survive a round trip through board 1. The first visit to board 1 starts
// from the defaults (VHold 0, RangeGain 5e8), and its own VHold of 0.02 is still there on the
// second visit.
TEST_F(Y5Test, EachBoardKeepsItsRecordAndANewOneStartsFromTheDefaults) {
  Rack(2, 0);
  SetVHold_Y5Panel(-0.05);
  Scale_Y5Scale.Range[1].RangeGain = 7e8;
  ASSERT_TRUE(SetY5Board_Y5Panel(1));
  EXPECT_EQ(State_Y5Types.ActiveBoard, 1);
  EXPECT_DOUBLE_EQ(State_Y5Types.VHold, 0.0) << "the first switch to a board initialises it";
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 5e8);
  SetVHold_Y5Panel(0.02);
  ASSERT_TRUE(SetY5Board_Y5Panel(0));
  EXPECT_NEAR(State_Y5Types.VHold, -0.05, 1e-4);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 7e8);
  ASSERT_TRUE(SetY5Board_Y5Panel(1));
  EXPECT_NEAR(State_Y5Types.VHold, 0.02, 1e-4);
  // With Rack(2, 0) only boards 0 and 1 exist, so number 2 is refused.
  EXPECT_FALSE(SetY5Board_Y5Panel(2)) << "beyond the rack";
}

TEST_F(Y5Test, ASwitchThatCannotStoreTheActiveRecordsIsRefused) {
  Rack(2, 0);
  // The switch first stores the active board's records, and no slot exists for board 9. It must
  // therefore fail with error 27 and leave both the active board and the live state as they were.
  State_Y5Types.ActiveBoard = 9;  // no slot can hold it
  SetVHold_Y5Panel(-0.03);
  Error_Y5Error = 0;
  EXPECT_FALSE(SetY5Board_Y5Panel(1));
  EXPECT_EQ(Error_Y5Error, 27);
  EXPECT_EQ(State_Y5Types.ActiveBoard, 9);
  EXPECT_NEAR(State_Y5Types.VHold, -0.03, 1e-4) << "the records still describe the board before";
}

TEST_F(Y5Test, TheResetKeepsTheUsersValues) {
  SetVHold_Y5Panel(-0.06);
  SetCSlow_Y5Panel(10e-12);
  SetGain_Y5Panel(5);
  State_Y5Types.InvertCurrent = true;
  const double cslow = State_Y5Types.CSlow;
  Reset_Y5Panel();
  EXPECT_NEAR(State_Y5Types.VHold, -0.06, 1e-4);
  EXPECT_DOUBLE_EQ(State_Y5Types.CSlow, cslow);
  EXPECT_TRUE(State_Y5Types.InvertCurrent);
  // The expected gain is read from State_Y5Types after GetDefaultState_Y5Panel has run. Every
  // other field comes from the state before, so only the gain is compared.
  Y5State defaults = State_Y5Types;
  GetDefaultState_Y5Panel();
  defaults.Gain = State_Y5Types.Gain;
  Reset_Y5Panel();
  EXPECT_EQ(State_Y5Types.Gain, defaults.Gain) << "the gain goes back to its default";
}

TEST_F(Y5Test, ClippingFlagsAreHeldWhileANewBoardSettles) {
  Rack(2, 0);
  // The switch arms a hold of two polls. During those polls the preset flags (5) are returned, and
  // only the third poll reads the flags again and gets 0.
  ClippingSkipCount_Y5Base = 2;
  ClippingSet_Y5Base = 5;
  ASSERT_TRUE(SetY5Board_Y5Panel(1));
  EXPECT_EQ(ReadClipping_Y5Panel(), 5);
  EXPECT_EQ(ReadClipping_Y5Panel(), 5);
  EXPECT_EQ(ReadClipping_Y5Panel(), 0) << "read again after two polls";
}

TEST_F(Y5Test, TheShutdownPutsTheBoardsIntoVoltageClampLastToFirst) {
  OpenPort();
  Rack(3, 0);
  // The boards are visited from 2 down to 0, so board 0 is left active. Each board is put into
  // mode 2, which makes a later mode of 1 show that the shutdown changed it.
  for (int32_t b = 2; b >= 0; --b) {
    ASSERT_TRUE(SetY5Board_Y5Panel(b));
    SetMode_Y5Panel(2);
  }
  Initialized_Y5Base = true;
  Clear();
  Shutdown_Y5Init();
  EXPECT_FALSE(Initialized_Y5Base);
  std::vector<uint16_t> latches;
  // The log is filtered to interface commands whose masked high byte is 46, and the low four bits
  // are kept as the latch bits. Consecutive repeats are collapsed, so {4, 2, 1} means boards 2, 1
  // and 0 in that order.
  for (const CommandPortEntry& e : CommandLog_JvtEmu(device_)) {
    const uint16_t latch = e.command & 15;
    // A board's latch may go out more than once; the order of boards counts.
    if (e.ympPort && (e.command >> 8 & 0x3E) == 46 && (latches.empty() || latches.back() != latch)) {
      latches.push_back(latch);
    }
  }
  EXPECT_EQ(latches, (std::vector<uint16_t>{4, 2, 1}));
  // Every board's stored record, not only the active one, must be in mode 1 after the shutdown.
  for (int32_t b = 0; b < 3; ++b) {
    const Y5State* s = GetStateAdr_Y5Select(b);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Mode, 1) << b;
  }
}

TEST_F(Y5Test, TheFinishWithoutHardwareTakesTheConfiguredBoards) {
  // The finish runs without hardware, with letter S, two boards in the first rack and none in the
  // second. It must size the rack and create a record for board 1 without raising an error.
  FinishInitialization_Y5Init(true, 'S', 2, 0);
  EXPECT_EQ(Y5Boards_Y5Base, 2);
  EXPECT_TRUE(IsYmp5N_Y5Base);
  EXPECT_EQ(BoardVersion_Y5Base, 'S');
  EXPECT_EQ(HardwareVersion_Y5Base, 16382 | 0x40);
  EXPECT_NE(GetStateAdr_Y5Select(1), nullptr);
  EXPECT_EQ(Error_Y5Error, 0);
}

TEST_F(Y5Test, ALetterOfAnotherInterfaceIsReplacedAndTold) {
  // With AD board 3, letter 'S' is not accepted. The call still returns true, replaces the letter
  // with 'R' and asks exactly one auto-answered question.
  ADBoard_Y5Base = 3;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  char letter = 'S';
  EXPECT_TRUE(ValidVersionForAdBoard_38(letter));
  EXPECT_EQ(letter, 'R');
  ASSERT_EQ(Asked_Responder().size(), 1u);
  std::string shown;
  // All texts of the question are joined with "|" so that a failure shows the whole message.
  for (const std::string& t : Asked_Responder()[0].texts) shown += t + "|";
  EXPECT_NE(shown.find("Incorrect Version \"S\" for the KYV 4+4."), std::string::npos) << shown;
}

}  // namespace
