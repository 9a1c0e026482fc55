/*
 * Checks the text commands the SECM stage code sends to the board and the parsing of its answers.
 * In the Recorded() tests, sent lines gather in Recorder_SECMBoardRecorder.sent and prepared
 * replies sit in its answers. The Emulated() tests talk to Board_SECMBoardEmu under a clock the
 * test advances. Each test sets the global hardware record and flags first, since the motion calls
 * read them when forming commands.
 */
#include "echem/SECMCommands.h"
#include "echem/SECMController.h"
#include "echem/SECMLink.h"
#include "echem/SECMMotion.h"
#include "echem/tests/SecmFixture.h"

#include <cmath>
#include <cstring>

namespace {

using SecmLink = SecmTest;

TEST_F(SecmLink, MoveCommandTexts) {
  Recorded();
  struct Case {
    SecmAxis axis;
    double um;
    int32_t direction;
    const char* sent;
  };
  // The sent value is distance times 100 times the axis direction: 250.5*100=25050,
  // 12.3*100*-1=-1230, -0.004*100=-0.4. Each is printed with three decimals in a fixed width.
  const Case cases[] = {
      {SecmAxis::XX, 250.5, 1, "m x= 25050.000"},
      {SecmAxis::YY, 12.3, -1, "m y= -1230.000"},
      {SecmAxis::ZZ, -0.004, 1, "m z=    -0.400"},
  };
  for (const Case& c : cases) {
    Recorder_SECMBoardRecorder.sent.clear();
    // The axis number less 4 is the direction index, so XX is 4.
    HW_SECMGlobal.direction[static_cast<int>(c.axis) - 4] = c.direction;
    motor_lauf_SECMGlobal(static_cast<uint8_t>(c.axis), c.um);
    ASSERT_EQ(Recorder_SECMBoardRecorder.sent.size(), 1u);
    EXPECT_EQ(Recorder_SECMBoardRecorder.sent[0], c.sent);
  }
  // The XX target position keeps the last distance asked for it, in µm.
  EXPECT_DOUBLE_EQ(xx_sollpos_SECMGlobal, 250.5);
}

TEST_F(SecmLink, AxesThatAreNotThereSendNothing) {
  Recorded();
  HW_SECMGlobal.hasXYMotors = 0;
  xx_sollpos_SECMGlobal = 7.0;
  // With hasXYMotors cleared, axis 4 and the numbers 7 and 8 send no line and leave the earlier
  // target untouched.
  motor_lauf_SECMGlobal(4, 100.0);
  motor_lauf_SECMGlobal(7, 100.0);
  motor_lauf_SECMGlobal(8, 100.0);
  EXPECT_TRUE(Recorder_SECMBoardRecorder.sent.empty());
  EXPECT_DOUBLE_EQ(xx_sollpos_SECMGlobal, 7.0);
}

TEST_F(SecmLink, PositionAnswer) {
  Recorded();
  // The board's counter follows XX at 10 µm, as a synchronised counter does.
  const int32_t counter = 2000000000 + 4000;
  // utilityData holds the board's counter. The expected positions show the answer counts divided
  // by 100, with the y sign turned: 1000→10, -2000→20, 300→3.
  std::memcpy(Recorder_SECMBoardRecorder.utilityData, &counter, sizeof counter);
  Recorder_SECMBoardRecorder.answers = {":A 1000 -2000 300"};
  motor_get_pos_SECMGlobal(99);
  EXPECT_EQ(Recorder_SECMBoardRecorder.sent[0], "w x y z");
  EXPECT_DOUBLE_EQ(motor_xxpos_SECMGlobal, 10.0);
  EXPECT_DOUBLE_EQ(motor_yypos_SECMGlobal, 20.0);
  EXPECT_DOUBLE_EQ(motor_zzpos_SECMGlobal, 3.0);
}

TEST(SecmCommands, AnswerParsers) {
  double r[4];
  ParsePositions_SECMCommands(":A 1000 -2000 300", false, r);
  EXPECT_EQ(r[0], 1000.0);
  EXPECT_EQ(r[1], -2000.0);
  EXPECT_EQ(r[2], 300.0);
  // With the flag true, four values are read; the token x parses as 0, so 5, 0, 7, 8 fill r.
  ParsePositions_SECMCommands(":A 5 x 7 8 9", true, r);
  EXPECT_EQ(r[1], 0.0);
  EXPECT_EQ(r[3], 8.0);
  // An empty answer zeroes all four values.
  ParsePositions_SECMCommands("", false, r);
  EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 0.0);

  double mm[4];
  // The limits come back as written, -12.5, 0 and -40; the test checks them scaled by -1000.
  ParseLowerLimits_SECMCommands(":A X=-12.5 Y=0 Z=-40\r\n", false, mm);
  EXPECT_EQ(-1000.0 * mm[0], 12500.0);
  EXPECT_EQ(-1000.0 * mm[1], 0.0);
  EXPECT_EQ(-1000.0 * mm[2], 40000.0);

  double speed = -1.0;
  EXPECT_TRUE(ParseSpeed_SECMCommands(" :A Z=0.500000", speed));
  EXPECT_DOUBLE_EQ(speed, 0.5);
  // An error answer gives false and sets the speed to 0.
  EXPECT_FALSE(ParseSpeed_SECMCommands(":N-1", speed));
  EXPECT_EQ(speed, 0.0);

  struct Moving {
    const char* answer;
    bool moving;
  };
  // Only N, with or without a trailing space, means stopped. An error code, B, an empty answer and
  // lower-case n all count as still moving.
  for (const Moving m : {Moving{"N", false}, Moving{"N ", false}, Moving{"N-21", true}, Moving{"B", true},
                         Moving{"", true}, Moving{"n", true}}) {
    EXPECT_EQ(IsMovingAnswer_SECMCommands(StrRef::FromC(m.answer)), m.moving) << m.answer;
  }
}

TEST_F(SecmLink, DemonstrationSendsNothingButTakesTheTime) {
  SECM_Demo_SECMGlobal = true;
  ComCheck_SECMGlobal = true;
  Install_SECMBoardRecorder();
  // In demonstration mode nothing reaches the board. The send still advances Seconds by exactly
  // 0.1 and logs the written line, because ComCheck is set.
  const double before = Seconds();
  EXPECT_EQ(Send_String_SECMGlobal("halt", true), 0);
  EXPECT_NEAR(Seconds() - before, 0.1, 1e-9);
  EXPECT_TRUE(Recorder_SECMBoardRecorder.sent.empty());
  EXPECT_TRUE(HasLine("Write: halt"));
  EXPECT_FALSE(motor_IsMoving_SECMGlobal());
}

TEST_F(SecmLink, SpeedsAndTheirClamp) {
  Recorded();
  struct Case {
    double asked;
    const char* sent;
  };
  // 0.2 is raised to 0.001 and 900 is lowered to 0.5, the two clamp bounds. The returned 250 is
  // the queried z speed, 0.25, times 1000.
  const Case cases[] = {
      {0.2, "speed x=  0.001000  y=  0.001000  z=  0.001000"},
      {900.0, "speed x=  0.500000  y=  0.500000  z=  0.500000"},
  };
  for (const Case& c : cases) {
    Recorder_SECMBoardRecorder.sent.clear();
    Recorder_SECMBoardRecorder.answers = {":A", ":A Z=0.250000"};
    EXPECT_DOUBLE_EQ(motor_set_reasonable_velocity_SECMGlobal(c.asked), 250.0);
    ASSERT_EQ(Recorder_SECMBoardRecorder.sent.size(), 2u);
    EXPECT_EQ(Recorder_SECMBoardRecorder.sent[0], c.sent);
    EXPECT_EQ(Recorder_SECMBoardRecorder.sent[1], "speed z?");
  }
}

TEST_F(SecmLink, CommandLinesOfTheSmallOperations) {
  Recorded();
  HW_SECMGlobal.hasFocusAxis = 1;
  HW_SECMGlobal.servoMode[3] = 3;
  ASI_EnableJoystick_SECMGlobal(true);
  EXPECT_TRUE(JoystickIsActive_SECMGlobal);
  ASI_setServoDefaults_SECMGlobal();
  ASI_InitialSettings_SECMGlobal();
  ASI_LedLight_SECMGlobal(true);
  SF_set_ampl_com_95(0.25);
  ASI_EnableJoystick_SECMGlobal(false);
  // The whole vector is compared, so the count and order of the lines from each call are checked.
  // The two joystick calls open and close the list.
  const std::vector<std::string> expected = {"j x+ y+ z+",
                                             "js x = 80",
                                             "js y = 5",
                                             "js z = 5",
                                             "be z=8",
                                             "MA X=2 Y=2 Z=2 F=3",
                                             "\xFFH",
                                             "um x=100000 y=100000 z=100000 f=100000",
                                             "PC x=0.00005 y=0.00005 z=0.00005 f=0.00005",
                                             "E x=0.0001 y=0.0001 z=0.0001 f=0.0001",
                                             "AC x=50 y=50 z=50 f=50",
                                             "ttl y=1",
                                             "WRDAC x =      0.250",
                                             "j x- y- z-"};
  EXPECT_EQ(Recorder_SECMBoardRecorder.sent, expected);
  EXPECT_FALSE(JoystickIsActive_SECMGlobal);
}

TEST_F(SecmLink, HardwareInformationLines) {
  Emulated();
  // The label goes on its own line, and the board's answer to WHO follows it indented.
  motor_write_info_SECMGlobal("Controller", "WHO ");
  EXPECT_TRUE(HasLine("Controller: "));
  EXPECT_TRUE(HasLine("   SECM stage controller emulator"));
}

// An answer that comes after its command's 0.1 s must not be taken for the
// answer of the next command.
TEST_F(SecmLink, LateAnswerIsDroppedBeforeTheNextCommand) {
  Emulated();
  // A 150 ms delay exceeds the 0.1 s a command waits, so the first ask returns empty.
  Board_SECMBoardEmu.positioner.answerDelayNs = 150'000'000;
  char answer[256] = "";
  Ask_SECMGlobal("w x y z", answer);
  EXPECT_STREQ(answer, "");
  AdvanceClock_EmuClock(100'000'000);
  // By now the late answer has arrived, and this ask must drop it. Its own answer is late again,
  // so it is empty too.
  Ask_SECMGlobal("status ", answer);
  EXPECT_STREQ(answer, "");
  AdvanceClock_EmuClock(100'000'000);
  Board_SECMBoardEmu.positioner.answerDelayNs = 0;
  // With the delay gone, the previous late answer is dropped again and the status answer N is
  // read.
  Ask_SECMGlobal("status ", answer);
  EXPECT_STREQ(answer, "N");
}

// A controller that falls silent must not hold the program in a wait.
TEST_F(SecmLink, SilentControllerEndsTheMotionWait) {
  Emulated();
  Board_SECMBoardEmu.positioner.silent = true;
  const double before = Seconds();
  // The move must give up with the no-answer log line in under 10 s rather than wait on the silent
  // controller.
  motor_move_all_SECMGlobal(10.0, 10.0, 10.0, 0.0, 0.0);
  EXPECT_LT(Seconds() - before, 10.0);
  EXPECT_TRUE(HasLine("Murovelde: position controller does not answer"));
  // The idle wait reports false well before its 60 s limit.
  EXPECT_FALSE(WaitForIdleState_SECMGlobal(60.0));
  EXPECT_LT(Seconds() - before, 20.0);
}

}  // namespace
