/*
 * Checks the emulated SECM positioner, piezo stage and real-time board. The positioner is driven
 * by text lines ended with a carriage return, and its motion follows the emulated clock, which
 * AdvanceClock_EmuClock moves forward in nanoseconds. The board tests reset the clock themselves
 * and reach the positioner through numbered tasks, parameters and data blocks on the board
 * emulator. From the figures used here, a position unit is 0.01 µm (0.1 mm = 10000 units), soft
 * limits are in mm, and speeds at 0.1 move 10000 units per second.
 */
#include "hardware/EmuClock.h"
#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"
#include "hardware/SecmRtBoardEmu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads only once, straight after writing, so an answer that is not ready yet comes back as an
// empty string.
std::string Command(SecmPositionerEmu& emu, const std::string& line) {
  const std::string bytes = line + "\r";
  Write_SecmPositionerEmu(emu, bytes.data(), bytes.size());
  char answer[256] = {};
  const std::size_t n = Read_SecmPositionerEmu(emu, answer, sizeof answer);
  return std::string(answer, n);
}

class SecmEmu : public ::testing::Test {
 protected:
  // Each test starts from a reset clock and a reset positioner, so no time or position carries
  // over between tests.
  void SetUp() override {
    Reset_EmuClock();
    Reset_SecmPositionerEmu(positioner_);
  }
  SecmPositionerEmu positioner_;
};

TEST_F(SecmEmu, MoveTakesItsTimeAndLandsOnTheTarget) {
  EXPECT_EQ(Command(positioner_, "speed x=  0.100000"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "m x= 25050.000 y=-1230.5"), ":A\r\n");
  // While the move runs, status answers B, without the leading colon of command answers.
  EXPECT_EQ(Command(positioner_, "status "), "B\r\n");
  AdvanceClock_EmuClock(1'000'000'000);  // 0.1 mm of 0.2505 mm
  EXPECT_NEAR(Position_SecmPositionerEmu(positioner_, 0), 10000.0, 1e-6);
  // 25050 units at 10000 units per second take about 2.5 s, so after 3 s the move has ended and
  // status reads N.
  AdvanceClock_EmuClock(2'000'000'000);
  EXPECT_EQ(Command(positioner_, "status "), "N\r\n");
  EXPECT_EQ(Command(positioner_, "w x y z"), ":A 25050 -1230.500 0\r\n");
}

TEST_F(SecmEmu, SoftLimitsQueriesAndRefusals) {
  EXPECT_EQ(Command(positioner_, "sl x=-12.5 y=0 z=-40"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "sl x? y? z?"), ":A X=-12.500000 Y=0.000000 Z=-40.000000\r\n");
  // -1 unit lies below the Y lower limit of 0 mm, so the move is refused with error 21.
  EXPECT_EQ(Command(positioner_, "m y=-1"), ":N-21\r\n");
  // -4000000 units is -40 mm, exactly on the Z limit, so it is accepted.
  EXPECT_EQ(Command(positioner_, "m z=-4000000"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "speed z?"), ":A Z=0.500000\r\n");
  EXPECT_EQ(Command(positioner_, "frobnicate"), ":N-1\r\n");
  EXPECT_GE(Command(positioner_, "who").size(), 10u);
}

// A stage 20 mm long in X: a move past its end stops there, the limits
// tell the end where it is nearer, and a new zero moves the ends with it.
TEST_F(SecmEmu, MechanicalEndsStopAMoveAndBoundTheLimits) {
  // X travel is 20 mm. The other axes have zero travel and, as Y shows below, no mechanical end.
  const double travel[SecmPositionerEmu::kAxes] = {20000.0, 0.0, 0.0, 0.0};
  SetTravel_SecmPositionerEmu(positioner_, travel);
  EXPECT_EQ(Command(positioner_, "sl x=-200 y=-200"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "m x=-10000000 y=-10000000"), ":A\r\n");
  AdvanceClock_EmuClock(1000'000'000'000);
  // X stops at -1000000 units, which is -10 mm, the lower end of a 20 mm stage centred on zero,
  // while Y reaches its full target.
  EXPECT_EQ(Command(positioner_, "w x y"), ":A -1000000 -10000000\r\n");
  // The X lower limit reads -10 mm instead of the -200 mm set, because the end is nearer. Y keeps
  // -200.
  EXPECT_EQ(Command(positioner_, "sl x? y?"), ":A X=-10.000000 Y=-200.000000\r\n");
  EXPECT_EQ(Command(positioner_, "su x?"), ":A X=10.000000\r\n");
  // zero makes the current position, the lower end, the new origin, so the X ends read 0 and 20
  // mm.
  EXPECT_EQ(Command(positioner_, "zero"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "sl x?"), ":A X=0.000000\r\n");
  EXPECT_EQ(Command(positioner_, "su x?"), ":A X=20.000000\r\n");
}

TEST_F(SecmEmu, SilentAndLateAnswers) {
  positioner_.silent = true;
  EXPECT_EQ(Command(positioner_, "status "), "");
  positioner_.silent = false;
  positioner_.answerDelayNs = 150'000'000;
  EXPECT_EQ(Command(positioner_, "status "), "");
  AdvanceClock_EmuClock(150'000'000);
  // After the 150 ms delay, the three bytes of N\r\n are waiting.
  EXPECT_EQ(Waiting_SecmPositionerEmu(positioner_), 3u);
}

TEST(SecmPiezoStageEmu, ClipsToItsWindow) {
  SecmPiezoStageEmu stage;
  Reset_SecmPiezoStageEmu(stage);
  Drive_SecmPiezoStageEmu(stage, 2, 7'500'000);
  // Drives beyond the window clip to ±50, and direction -1 mirrors axis 0's position.
  EXPECT_NEAR(Position_SecmPiezoStageEmu(stage, 2), 25.0, 1e-9);
  Drive_SecmPiezoStageEmu(stage, 2, 12'000'000);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(stage, 2), 50.0, 1e-9);
  Drive_SecmPiezoStageEmu(stage, 2, -3'000'000);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(stage, 2), -50.0, 1e-9);
  stage.axis[0].direction = -1;
  Drive_SecmPiezoStageEmu(stage, 0, 3'000'000);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(stage, 0), -20.0, 1e-9);
}

TEST(SecmRtBoardEmu, SerialTaskRelaysToTheController) {
  Reset_EmuClock();
  SecmRtBoardEmu board;
  Reset_SecmRtBoardEmu(board);
  char line[] = "w x y z\r";
  int32_t a = 8, b = 0;
  // Task 784 function 7 sends the line, function 16 puts the number of waiting bytes into b (10,
  // the length of ":A 0 0 0\r\n"), and function 17 copies them out.
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 7, a, b, line, 8), 0);
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 16, a, b, nullptr, 0), 0);
  EXPECT_EQ(b, 10);
  char answer[32] = {};
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 17, a, b, answer, sizeof answer), 0);
  EXPECT_EQ(std::string(answer, b), ":A 0 0 0\r\n");
  // An unknown task, procedure or parameter number gives a nonzero result.
  EXPECT_NE(CallFunc_SecmRtBoardEmu(board, 700, 7, a, b, line, 8), 0);
  EXPECT_NE(CallProc_SecmRtBoardEmu(board, 16, 99), 0);
  uint8_t byte = 0;
  EXPECT_NE(ReadParam_SecmRtBoardEmu(board, 16, 255, &byte, 2), 0);
}

TEST(SecmRtBoardEmu, StateRecordCarriesOutputsAndCounter) {
  Reset_EmuClock();
  SecmRtBoardEmu board;
  Reset_SecmRtBoardEmu(board);
  const int32_t z = 6'000'000;
  SetData_SecmRtBoardEmu(board, 16, 12, 4, &z);
  ASSERT_EQ(CallProc_SecmRtBoardEmu(board, 16, 10), 0);
  const int32_t start = 2'000'000'000;
  SetData_SecmRtBoardEmu(board, 16, 0, 4, &start);
  ASSERT_EQ(CallProc_SecmRtBoardEmu(board, 16, 16), 0);
  std::string move = "m x=100\r";
  Write_SecmPositionerEmu(board.positioner, move.data(), move.size());
  AdvanceClock_EmuClock(1'000'000'000);
  ASSERT_EQ(CallProc_SecmRtBoardEmu(board, 16, 26), 0);
  uint8_t state[40];
  ASSERT_EQ(GetData_SecmRtBoardEmu(board, 16, 0, 40, state), 0);
  int32_t counter = 0, zOut = 0;
  std::memcpy(&counter, state, 4);
  std::memcpy(&zOut, state + 12, 4);
  // x=100 units is 1 µm, and at 0.0025 µm per count that adds 400 to the starting counter.
  EXPECT_EQ(counter, start + 400);  // 1 µm of 0.0025 µm counts
  // The state record has the counter at byte 0 and the Z output at byte 12.
  EXPECT_EQ(zOut, z);
}

// A cold board answers its tasks and its serial line only after each step
// of its start-up, in order, with the right program files and line settings.
TEST(SecmRtBoardEmu, ColdBoardAnswersOnlyAfterItsStartUp) {
  Reset_EmuClock();
  SecmRtBoardEmu board;
  Reset_SecmRtBoardEmu(board);
  board.cold = true;
  uint16_t word = 0;
  EXPECT_EQ(ReadParam_SecmRtBoardEmu(board, 16, 30, &word, 2), 1);
  int32_t cpu = 0;
  EXPECT_EQ(ConnectCpu_SecmRtBoardEmu(board, 0, cpu), 1);  // library not open
  ASSERT_EQ(InitLib_SecmRtBoardEmu(board), 0);
  ASSERT_EQ(ResetBoard_SecmRtBoardEmu(board, 0, 100), 0);
  ASSERT_EQ(ConnectCpu_SecmRtBoardEmu(board, 0, cpu), 0);
  // Installing is refused until an operating system is loaded, and a file of another program is
  // refused as well.
  EXPECT_EQ(Install_SecmRtBoardEmu(board, cpu, "/c/rt/maxsecm.exe", 665, 16), 1);  // no operating system yet
  ASSERT_EQ(LoadOs_SecmRtBoardEmu(board, cpu, "ROM"), 0);
  EXPECT_EQ(Install_SecmRtBoardEmu(board, cpu, "/c/rt/maxscan.exe", 665, 16), 1);  // another program's file
  ASSERT_EQ(Install_SecmRtBoardEmu(board, cpu, "/c/rt/maxsecm.exe", 665, 16), 0);
  ASSERT_EQ(ReadParam_SecmRtBoardEmu(board, 16, 30, &word, 2), 0);
  EXPECT_EQ(word, 2);
  char version[14] = "";
  ASSERT_EQ(ProgramVersion_SecmRtBoardEmu(board, cpu, 16, version), 0);
  EXPECT_STREQ(version, "15.2");

  char who[] = "who\r";
  int32_t a = 4, b = 0;
  // Serial calls fail until the x1pa008.lib driver is installed on task 784, the line is set up
  // and procedure 2 has run.
  EXPECT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 7, a, b, who, 4), 1);
  ASSERT_EQ(Install_SecmRtBoardEmu(board, cpu, "/c/rt/x1pa008.lib", 40968, 784), 0);
  uint32_t baud = 9600;
  const uint8_t bits = 8;
  ASSERT_EQ(WriteParam_SecmRtBoardEmu(board, 784, 24, &baud, 4), 0);
  ASSERT_EQ(WriteParam_SecmRtBoardEmu(board, 784, 28, &bits, 1), 0);
  ASSERT_EQ(CallProc_SecmRtBoardEmu(board, 784, 2), 0);
  a = 2;
  b = 3;
  // Function 5 returns 2 while the baud parameter is 9600 and succeeds once it is 38400.
  EXPECT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 5, a, b, nullptr, 0), 2);  // not at 38400 baud
  baud = 38400;
  ASSERT_EQ(WriteParam_SecmRtBoardEmu(board, 784, 24, &baud, 4), 0);
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 5, a, b, nullptr, 0), 0);
  a = 4;
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 7, a, b, who, 4), 0);
  EXPECT_GT(Waiting_SecmPositionerEmu(board.positioner), 8u);

  // An AD module's range is read through its driver only.
  const uint16_t channel[5] = {1025, 1, 1, 0, 1};
  int32_t module = 0;
  // Opening a channel fails until LoadDriver has returned a module handle, and only that handle
  // works.
  EXPECT_EQ(OpenChannel_SecmRtBoardEmu(board, 0x103, 14, channel), 1);
  ASSERT_EQ(LoadDriver_SecmRtBoardEmu(board, cpu, 3, 32800, module), 0);
  ASSERT_EQ(OpenChannel_SecmRtBoardEmu(board, module, 14, channel), 0);
  uint16_t range[4] = {};
  ASSERT_EQ(ReadChannel_SecmRtBoardEmu(board, module, 14, sizeof range, range), 0);
  EXPECT_EQ(range[0], 102);
}

}  // namespace
