#include "hardware/EmuClock.h"
#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"
#include "hardware/SecmRtBoardEmu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Command(SecmPositionerEmu& emu, const std::string& line) {
  const std::string bytes = line + "\r";
  Write_SecmPositionerEmu(emu, bytes.data(), bytes.size());
  char answer[256] = {};
  const std::size_t n = Read_SecmPositionerEmu(emu, answer, sizeof answer);
  return std::string(answer, n);
}

class SecmEmu : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_EmuClock();
    Reset_SecmPositionerEmu(positioner_);
  }
  SecmPositionerEmu positioner_;
};

TEST_F(SecmEmu, MoveTakesItsTimeAndLandsOnTheTarget) {
  EXPECT_EQ(Command(positioner_, "speed x=  0.100000"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "m x= 25050.000 y=-1230.5"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "status "), "B\r\n");
  AdvanceClock_EmuClock(1'000'000'000);  // 0.1 mm of 0.2505 mm
  EXPECT_NEAR(Position_SecmPositionerEmu(positioner_, 0), 10000.0, 1e-6);
  AdvanceClock_EmuClock(2'000'000'000);
  EXPECT_EQ(Command(positioner_, "status "), "N\r\n");
  EXPECT_EQ(Command(positioner_, "w x y z"), ":A 25050 -1230.500 0\r\n");
}

TEST_F(SecmEmu, SoftLimitsQueriesAndRefusals) {
  EXPECT_EQ(Command(positioner_, "sl x=-12.5 y=0 z=-40"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "sl x? y? z?"), ":A X=-12.500000 Y=0.000000 Z=-40.000000\r\n");
  EXPECT_EQ(Command(positioner_, "m y=-1"), ":N-21\r\n");
  EXPECT_EQ(Command(positioner_, "m z=-4000000"), ":A\r\n");
  EXPECT_EQ(Command(positioner_, "speed z?"), ":A Z=0.500000\r\n");
  EXPECT_EQ(Command(positioner_, "frobnicate"), ":N-1\r\n");
  EXPECT_GE(Command(positioner_, "who").size(), 10u);
}

TEST_F(SecmEmu, SilentAndLateAnswers) {
  positioner_.silent = true;
  EXPECT_EQ(Command(positioner_, "status "), "");
  positioner_.silent = false;
  positioner_.answerDelayNs = 150'000'000;
  EXPECT_EQ(Command(positioner_, "status "), "");
  AdvanceClock_EmuClock(150'000'000);
  EXPECT_EQ(Waiting_SecmPositionerEmu(positioner_), 3u);
}

TEST(SecmPiezoStageEmu, ClipsToItsWindow) {
  SecmPiezoStageEmu stage;
  Reset_SecmPiezoStageEmu(stage);
  Drive_SecmPiezoStageEmu(stage, 2, 7'500'000);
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
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 7, a, b, line, 8), 0);
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 16, a, b, nullptr, 0), 0);
  EXPECT_EQ(b, 10);
  char answer[32] = {};
  ASSERT_EQ(CallFunc_SecmRtBoardEmu(board, 784, 17, a, b, answer, sizeof answer), 0);
  EXPECT_EQ(std::string(answer, b), ":A 0 0 0\r\n");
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
  EXPECT_EQ(counter, start + 400);  // 1 µm of 0.0025 µm counts
  EXPECT_EQ(zOut, z);
}

}  // namespace
