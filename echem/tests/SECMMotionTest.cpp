#include "echem/SECMController.h"
#include "echem/SECMLink.h"
#include "echem/SECMBoardRecorder.h"
#include "echem/SECMMotion.h"
#include "echem/tests/SecmFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using SecmMotion = SecmTest;

double relaxEnd_ = -1.0;

// Moves on the four motor axes land at the commanded hundredths of a
// micrometre, in each axis's direction, and read back as the same position.
TEST_F(SecmMotion, MotorMovesLandOnTheEmulatedController) {
  Emulated(true);
  for (double& speed : Board_SECMBoardEmu.positioner.speedMmS) speed = 0.01;
  HW_SECMGlobal.direction[1] = -1;
  HW_SECMGlobal.direction[3] = -1;
  struct Case {
    SecmAxis axis;
    double um;
  };
  const Case cases[] = {{SecmAxis::XX, 250.5}, {SecmAxis::YY, 12.3}, {SecmAxis::ZZ, -40.25}, {SecmAxis::FF, 3.07}};
  for (const Case& c : cases) {
    const int i = static_cast<int>(c.axis) - 4;
    motor_lauf_SECMGlobal(static_cast<uint8_t>(c.axis), c.um);
    EXPECT_TRUE(motor_IsMoving_SECMGlobal());
    ASSERT_TRUE(WaitForIdleState_SECMGlobal(60.0));
    EXPECT_NEAR(Position_SecmPositionerEmu(Board_SECMBoardEmu.positioner, i), 100.0 * c.um * HW_SECMGlobal.direction[i],
                1e-6);
    EXPECT_NEAR(motor_get_pos_SECMGlobal(static_cast<uint8_t>(c.axis)), c.um, 1e-9);
  }
}

// ZZ's relative moves pressed one after the other, the first still under
// way, add up; after a drift (the motor 0.2 µm short of its target, the Z
// piezo making it up) a step starts from the target, not from the reading.
TEST_F(SecmMotion, RelativeZMovesStartFromTheLastTarget) {
  enum class Press { Up, Down, TipUp };
  struct Case {
    const char* name;
    double drift;  // µm the motor stays short of its first target
    std::vector<Press> presses;
    double landsAt;  // µm, from a first target of 30
  };
  const Case cases[] = {
      {"step down, tip up", 0.0, {Press::Down, Press::TipUp}, 129.0},
      {"two steps up", 0.0, {Press::Up, Press::Up}, 32.0},
      {"a step after a drift", 0.2, {Press::Up}, 31.0},
  };
  for (const Case& c : cases) {
    Emulated();
    Board_SECMBoardEmu.positioner.speedMmS[2] = 0.001;
    const auto zz = static_cast<uint8_t>(SecmAxis::ZZ);
    motor_lauf_SECMGlobal(zz, 30.0 - c.drift);
    ASSERT_TRUE(WaitForIdleState_SECMGlobal(60.0)) << c.name;
    motor_get_pos_SECMGlobal(static_cast<uint8_t>(SecmAxis::All));
    zz_sollpos_SECMGlobal = 30.0;
    motor_z_drift_comp_SECMGlobal = c.drift;
    for (const Press p : c.presses) {
      if (p == Press::Up) SingleUp_SECMGlobal();
      if (p == Press::Down) SingleDown_SECMGlobal();
      if (p == Press::TipUp) motor_tipup_SECMGlobal();
      EXPECT_TRUE(motor_IsMoving_SECMGlobal()) << c.name;
    }
    ASSERT_TRUE(WaitForIdleState_SECMGlobal(300.0)) << c.name;
    EXPECT_NEAR(motor_get_pos_SECMGlobal(zz), c.landsAt, 1e-9) << c.name;
    EXPECT_NEAR(zz_sollpos_SECMGlobal, c.landsAt, 1e-9) << c.name;
  }
}

TEST_F(SecmMotion, CombinedMoveWaitsForTheEndAndTheOriginMovesWithIt) {
  Emulated();
  motor_move_all_SECMGlobal(100.0, 20.0, 30.0, 0.0, 0.0);
  EXPECT_FALSE(Moving_SecmPositionerEmu(Board_SECMBoardEmu.positioner));
  motor_get_pos_SECMGlobal(99);
  EXPECT_NEAR(motor_xxpos_SECMGlobal, 100.0, 1e-9);
  EXPECT_NEAR(motor_yypos_SECMGlobal, 20.0, 1e-9);
  EXPECT_NEAR(motor_zzpos_SECMGlobal, 30.0, 1e-9);
  xxpos_offset_SECMGlobal = 5.0;
  ASSERT_TRUE(motor_setOrigin_SECMGlobal());
  EXPECT_DOUBLE_EQ(xxpos_offset_SECMGlobal, 105.0);
  EXPECT_DOUBLE_EQ(yypos_offset_SECMGlobal, -20.0);  // YY runs the other way
  EXPECT_DOUBLE_EQ(zzpos_offset_SECMGlobal, 30.0);
  EXPECT_EQ(motor_xxpos_SECMGlobal, 0.0);
  EXPECT_EQ(xx_sollpos_SECMGlobal, 0.0);
  EXPECT_EQ(Position_SecmPositionerEmu(Board_SECMBoardEmu.positioner, 0), 0.0);
  EXPECT_EQ(Counter_SecmRtBoardEmu(Board_SECMBoardEmu), 2000000000);
}

TEST_F(SecmMotion, SetPositionWritesTheDefiningMove) {
  Recorded();
  motor_setPosition_SECMGlobal(1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(Recorder_SECMBoardRecorder.sent.back(), "m x=    100.000 y=  -200.000 z=   300.000");
  EXPECT_EQ(motor_yypos_SECMGlobal, 2.0);
  EXPECT_EQ(zz_sollpos_SECMGlobal, 3.0);
}

TEST_F(SecmMotion, TravelWindows) {
  HW_SECMGlobal.direction[2] = -1;
  HW_SECMGlobal.travel[2] = 500.0;
  zzpos_offset_SECMGlobal = 100.0;
  HW_SECMGlobal.hasXYMotors = 0;
  struct Case {
    double zz;
    bool allowed;
  };
  for (const Case c : {Case{100.0, true}, Case{-400.0, true}, Case{101.0, false}, Case{-401.0, false}}) {
    EXPECT_EQ(motor_check_limits_SECMGlobal(0.0, 0.0, c.zz, 0.0), c.allowed) << c.zz;
  }
  EXPECT_FALSE(piezo_exceeds_range_SECMGlobal(50.0));
  EXPECT_TRUE(piezo_exceeds_range_SECMGlobal(50.001));
}

// The controller's software limits refuse a move beyond them; the probe stays.
TEST_F(SecmMotion, SoftLimitsRefuseAMoveBeyondThem) {
  Emulated();
  EXPECT_EQ(Send_String_SECMGlobal("sl z=-0.500000", true), 0);
  EXPECT_EQ(Send_String_SECMGlobal("su z=0", true), 0);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), -400.0);
  ASSERT_TRUE(WaitForIdleState_SECMGlobal(60.0));
  EXPECT_NEAR(motor_get_pos_SECMGlobal(6), -400.0, 1e-9);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), -500.5);
  EXPECT_FALSE(motor_IsMoving_SECMGlobal());
  EXPECT_NEAR(motor_get_pos_SECMGlobal(6), -400.0, 1e-9);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), 0.5);
  EXPECT_NEAR(motor_get_pos_SECMGlobal(6), -400.0, 1e-9);
  double xx = 0, yy = 0, zz = 0, ff = 0;
  motor_getPosition_SECMGlobal(xx, yy, zz, ff);
  EXPECT_DOUBLE_EQ(zz, 500.0);
  // XX's wide limit lies beyond the stage's end, which it tells instead.
  EXPECT_DOUBLE_EQ(xx, HW_SECMGlobal.travel[0] / 2.0);
}

// The Z piezo is never commanded past half its range either way, however
// far a caller asks (a draw-back asks for the whole range).
TEST_F(SecmMotion, ZPiezoCommandsStayWithinHalfTheRange) {
  Recorded();
  const double half = HW_SECMGlobal.zPiezoRange / 2.0;
  // The last data write of the Z piezo's microvolts.
  const auto written = [] {
    int32_t microvolts = 0;
    const auto& writes = Recorder_SECMBoardRecorder.writes;
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      if (!it->data || it->task != kUtilityTask_SECMBoard || it->offset != 12 || it->bytes.size() != 4) continue;
      std::memcpy(&microvolts, it->bytes.data(), 4);
      break;
    }
    return microvolts;
  };
  piezo_set_z_104(half);
  const int32_t top = written();
  piezo_set_z_104(-half);
  const int32_t bottom = written();
  ASSERT_NE(top, bottom);
  piezo_set_z_104(HW_SECMGlobal.zPiezoRange);
  EXPECT_EQ(written(), top);
  piezo_set_z_104(-3.0 * half);
  EXPECT_EQ(written(), bottom);
}

// The stage ends at the volts the board commands, never past its ends.
TEST_F(SecmMotion, PiezoStageFollowsTheBoardOutputs) {
  Emulated();
  piezo_set_z_104(12.5);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 2), 12.5, 1e-5);
  EXPECT_NEAR(motor_zpos_SECMGlobal, 12.5, 1e-5);
  piezo_set_z_104(80.0);  // held at the stage's end
  EXPECT_NEAR(Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 2), 50.0, 1e-9);
  EXPECT_NEAR(motor_zpos_SECMGlobal, 50.0, 1e-9);
  piezo_set_x_102(30.0);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 0), 30.0, 1e-5);
  EXPECT_NEAR(motor_xpos_SECMGlobal, 30.0, 1e-5);
  // 95 µm would need 10.5 V of a 0 to 10 V window: nothing is sent.
  piezo_set_x_102(95.0);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 0), 30.0, 1e-5);
  EXPECT_NEAR(motor_xpos_SECMGlobal, 30.0, 1e-5);
  ASSERT_EQ(notebook_->alerts.size(), 1u);
  EXPECT_EQ(notebook_->alerts[0], "Murovelde: Error setting x piezo position!");
}

TEST_F(SecmMotion, DemonstrationPositionsAreZero) {
  SECM_Demo_SECMGlobal = true;
  motor_xxpos_SECMGlobal = 5.0;
  motor_zpos_SECMGlobal = 2.0;
  motor_x_drift_comp_SECMGlobal = 1.5;
  motor_halt_SECMGlobal();
  EXPECT_EQ(motor_xxpos_SECMGlobal, 0.0);
  EXPECT_EQ(motor_zpos_SECMGlobal, 0.0);
  EXPECT_EQ(xx_sollpos_SECMGlobal, 1.5);
  EXPECT_EQ(piezo_XY_get_max_SECMGlobal(1), 90.0);
}

TEST_F(SecmMotion, ShortRelaxationEndsAtOnce) {
  SECM_Demo_SECMGlobal = true;
  relaxEnd_ = -1.0;
  InstallRelaxEnd_SECMGlobal([](double end) { relaxEnd_ = end; });
  piezo_z_relax_SECMGlobal(0.005, 42.0, 25.0, false);
  InstallRelaxEnd_SECMGlobal(nullptr);
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_EQ(relaxEnd_, 42.0);
}

TEST_F(SecmMotion, RelaxationWritesItsRamp) {
  Recorded();
  Recorder_SECMBoardRecorder.answers = {":A Z=0.100000", ":A", ":A Z=0.025000"};
  piezo_z_relax_SECMGlobal(50.0, 50.0, 25.0, false);
  EXPECT_TRUE(RelaxPiezoIsRunning_SECMGlobal);
  int64_t v = 0;
  ASSERT_TRUE(Written_SECMBoardRecorder(16, 32, 4, v));
  EXPECT_EQ(v, 201);
  ASSERT_TRUE(Written_SECMBoardRecorder(16, 48, 4, v));
  EXPECT_EQ(v, std::lround(50.0 / 201 * 0.1 * 1e6));
  ASSERT_TRUE(Written_SECMBoardRecorder(18, 5, 1, v));
  EXPECT_EQ(v, 7);
}

// Without a board nothing reports the ramp's end: its own time ends it.
TEST_F(SecmMotion, DemonstrationRelaxationEnds) {
  SECM_Demo_SECMGlobal = true;
  piezo_z_relax_SECMGlobal(50.0, 50.0, 25.0, false);
  ASSERT_TRUE(RelaxPiezoIsRunning_SECMGlobal);
  rt_relax_z_piezo_SECMGlobal();
  EXPECT_TRUE(RelaxPiezoIsRunning_SECMGlobal);
  AdvanceClock_EmuClock(2'020'000'000);
  rt_relax_z_piezo_SECMGlobal();
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
}

TEST_F(SecmMotion, EmulatedRelaxationRampsThePiezoBack) {
  Emulated();
  Board_SECMBoardEmu.positioner.speedMmS[2] = 0.025;
  piezo_set_z_104(-20.0);
  piezo_z_relax_SECMGlobal(20.0, 0.0, 25.0, false);
  ASSERT_TRUE(RelaxPiezoIsRunning_SECMGlobal);
  for (int i = 0; i < 200 && RelaxPiezoIsRunning_SECMGlobal; ++i) {
    AdvanceClock_EmuClock(50'000'000);
    rt_relax_z_piezo_SECMGlobal();
  }
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 2), 0.0, 1e-3);
}

// A counter that cannot be set up fails the calibration.
TEST_F(SecmMotion, CalibrationFailsWithTheCounter) {
  Recorded();
  HW_SECMGlobal.controllerVersion = 6;
  Recorder_SECMBoardRecorder.failingProcTask = 16;
  Recorder_SECMBoardRecorder.failingProc = 2;
  EXPECT_FALSE(motor_calibrate_SECMGlobal());
  EXPECT_TRUE(Asked("Murovelde: Could not initialize counter"));
  for (const std::string& line : Recorder_SECMBoardRecorder.sent) EXPECT_NE(line, "m z=10000000");
}

// The calibration drives the motors into the stage's ends; the origin it
// sets then lies inside the travel window the description gives, so the
// Positions map shows the probe.
TEST_F(SecmMotion, CalibrationOnTheEmulatedController) {
  Emulated();
  SECMSettings_SECMGlobal.userStartPos[0] = 1000.0;
  EXPECT_TRUE(motor_calibrate_SECMGlobal());
  EXPECT_TRUE(HasLine("Position controller successfully calibrated"));
  EXPECT_FALSE(Moving_SecmPositionerEmu(Board_SECMBoardEmu.positioner));
  EXPECT_EQ(motor_xxpos_SECMGlobal, 0.0);
  const double offsets[2] = {xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal};
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_GT(offsets[axis], 0.0) << axis;
    EXPECT_LT(offsets[axis], HW_SECMGlobal.travel[axis]) << axis;
  }
}

}  // namespace
