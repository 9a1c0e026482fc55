/*
 * Moves the stage and the piezos and reads back where they are. The stepper motors XX, YY, ZZ and
 * the optional focus axis FF take text commands to the position controller; the X, Y and Z piezos
 * take microvolt values written into the board's utility task. Motor targets are kept in the
 * *_sollpos globals and readings in the motor_*pos globals. The drift compensation is the gap
 * between the two and is passed on to the piezos, so every piezo setter adds it and every getter
 * subtracts it. The Z piezo relaxation ramps Z through the real-time loop, polled by
 * rt_relax_z_piezo_SECMGlobal until RelaxFinished hands the end position to an installed callback.
 */
#include "echem/SECMMotion.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMCommands.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLink.h"
#include "echem/SECMLoop.h"
#include "echem/SECMSettings.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>

namespace {

// Called with the relax end position when a ramp ends; set by InstallRelaxEnd_SECMGlobal, none
// until then.
void (*relaxEnded_)(double) = nullptr;

const SecmHardwareRecord& H() { return HW_SECMGlobal; }

bool HasFocus() { return H().hasFocusAxis != 0; }

// The Z piezo's zero lies at the middle of its voltage span, so its positions run from −half to
// +half its range.
double ZMid() { return (H().zPiezoMinVolts + H().zPiezoMaxVolts) / 2.0; }

// µm per volt, or 0 for an empty span. Example: 100 µm over 0 to 10 V gives 10.
double Ratio(double range, double minVolts, double maxVolts) {
  const double span = maxVolts - minVolts;
  return span != 0.0 ? range / span : 0.0;
}

void DebugReal(const char* label, double value) {
  if (!DebugMode_SECMGlobal) return;
  WriteString_TermIO(StrRef::FromC(label));
  WriteRealFixed_TermIO(value, 20, 10);
  WriteLn_TermIO();
}

// ControllerValue_SECMCommands turns µm and the axis direction into the controller's value,
// written with 3 decimals.
void AppendAxis(char (&line)[256], const char* label, double um, int32_t direction) {
  AppendValue_SECMCommands(line, StrRef::FromC(label), ControllerValue_SECMCommands(um, direction), 3);
}

// The inverse of XPiezoPosition_SECMGlobal: position plus drift, times direction, scaled to volts
// and shifted by the zero voltage. Example: 0 to 10 V over 100 µm, zero 5 V, direction 1, no
// drift: 20 µm gives 7 V, sent as 7000000 µV.
void PiezoXY(int axis, double position) {
  const bool x = axis == 0;
  // Controllers up to version 5 or without an XY piezo have nothing to drive, and the stored
  // reading stays as it was.
  if (H().controllerVersion <= 5 || H().hasXYPiezo == 0) return;
  if (MaxDebug_SECMGlobal) WriteLine_TermIO(x ? "max: motor_set_x_piezo" : "max: motor_set_y_piezo");
  if (SECM_Demo_SECMGlobal) return;
  const double drift = x ? motor_x_drift_comp_SECMGlobal : motor_y_drift_comp_SECMGlobal;
  const double direction = x ? H().xPiezoDirection : H().yPiezoDirection;
  const double zero = x ? H().xPiezoZeroVolts : H().yPiezoZeroVolts;
  const double range = H().xyPiezoRange;
  const double volts =
      (range != 0.0 ? (H().xyPiezoMaxVolts - H().xyPiezoMinVolts) / range : 0.0) * (direction * (position + drift)) +
      zero;
  // A voltage outside the window is not sent and counts as an error.
  bool ok = volts >= H().xyPiezoMinVolts && volts <= H().xyPiezoMaxVolts;
  if (ok) {
    const auto microvolts = static_cast<int32_t>(volts * 1e6);
    // The microvolts go to the utility task's data at 16 for X or 20 for Y before its procedure 11
    // or 12 is called; a nonzero result from either is an error.
    ok = max_set_data(kUtilityTask_SECMBoard, x ? 16 : 20, 4, &microvolts) == 0 &&
         max_call_proc(kUtilityTask_SECMBoard, x ? 11 : 12) == 0;
  }
  if (!ok) {
    SetHighlight_TermIO(true);
    WriteLine_TermIO(x ? "Murovelde: Error setting x piezo position!" : "Murovelde: Error setting y piezo position!");
    SetHighlight_TermIO(false);
    Beep_Alert();
  }
  // The reading replaces the stored position even after an error, so it shows where the piezo is
  // rather than where it was sent.
  if (x) {
    motor_xpos_SECMGlobal = piezo_get_x_pos_SECMGlobal();
  } else {
    motor_ypos_SECMGlobal = piezo_get_y_pos_SECMGlobal();
  }
}

using Motion = SecmMotion;

Motion AskMotion() {
  // Demonstration mode never moves; an empty answer is Silent, which motor_IsMoving_SECMGlobal
  // counts as moving.
  if (SECM_Demo_SECMGlobal) return Motion::Idle;
  char answer[256] = "";
  Ask_SECMGlobal("status ", answer);
  if (answer[0] == '\0') return Motion::Silent;
  return IsMovingAnswer_SECMCommands(answer) ? Motion::Moving : Motion::Idle;
}

// Asks every `poll` seconds until no axis moves; FALSE after `timeout`
// seconds or when the controller stays silent for kSilentLimit_SECMMotion.
bool WaitMotion(double poll, double timeout) {
  const double start = Now_SECMGlobal();
  // −1 means no silence is under way; a Moving answer resets it, so only unbroken silence for
  // kSilentLimit_SECMMotion seconds gives up.
  double silentSince = -1.0;
  for (;;) {
    const Motion m = AskMotion();
    const double now = Now_SECMGlobal();
    if (m == Motion::Idle) return true;
    if (m == Motion::Silent) {
      if (silentSince < 0.0) silentSince = now;
      if (now - silentSince >= kSilentLimit_SECMMotion) {
        WriteLine_TermIO("Murovelde: position controller does not answer");
        return false;
      }
    } else {
      silentSince = -1.0;
    }
    if (now - start >= timeout) {
      WriteLine_TermIO("Murovelde: motors did not stop in time");
      return false;
    }
    // A poll of 0 asks again at once.
    if (poll > 0.0) Wait_SECMGlobal(poll);
  }
}

// Ten minutes for any motor move to come to rest.
constexpr double kMoveTimeout = 600.0;

// Ends a ramp: stops the scan task, puts the counter input back on XX, which
// piezo_z_relax_SECMGlobal switched to ZZ, and hands the end position to the callback.
void RelaxFinished() {
  RelaxPiezoIsRunning_SECMGlobal = false;
  if (DebugMode_SECMGlobal) WriteLine_TermIO("Piezo is relaxed");
  DoStopScanTask_SECMGlobal();
  motor_set_counter_input_SECMGlobal(static_cast<uint8_t>(SecmAxis::XX));
  if (relaxEnded_ != nullptr) relaxEnded_(relax_end_pos_SECMGlobal);
}

}  // namespace

void InstallRelaxEnd_SECMGlobal(void (*relaxEnded)(double)) { relaxEnded_ = relaxEnded; }

// Example: 100 µm over 0 to 10 V, zero 5 V, direction 1, no drift: 6000000 µV gives (6 − 5) × 10 =
// 10 µm.
double XPiezoPosition_SECMGlobal(double microvolts) {
  return H().xPiezoDirection * (microvolts * 1e-6 - H().xPiezoZeroVolts) *
             Ratio(H().xyPiezoRange, H().xyPiezoMinVolts, H().xyPiezoMaxVolts) -
         motor_x_drift_comp_SECMGlobal;
}

double YPiezoPosition_SECMGlobal(double microvolts) {
  return H().yPiezoDirection * (microvolts * 1e-6 - H().yPiezoZeroVolts) *
             Ratio(H().xyPiezoRange, H().xyPiezoMinVolts, H().xyPiezoMaxVolts) -
         motor_y_drift_comp_SECMGlobal;
}

// As for X and Y, but with the middle of the voltage span as zero.
double ZPiezoPosition_SECMGlobal(double microvolts) {
  return H().zPiezoDirection * (microvolts * 1e-6 - ZMid()) *
             Ratio(H().zPiezoRange, H().zPiezoMinVolts, H().zPiezoMaxVolts) -
         motor_z_drift_comp_SECMGlobal;
}

// Piezo axes go straight to their setters; motor axes record the new target, then send one move
// command. XX and YY are ignored without XY motors, FF without a focus axis; ZZ is always sent.
void motor_lauf_SECMGlobal(uint8_t axis, double position) {
  char line[256] = "";
  switch (static_cast<SecmAxis>(axis)) {
    case SecmAxis::XPiezo: piezo_set_x_102(position); return;
    case SecmAxis::YPiezo: piezo_set_y_103(position); return;
    case SecmAxis::ZPiezo: piezo_set_z_104(position); return;
    case SecmAxis::XX:
      if (H().hasXYMotors == 0) return;
      xx_sollpos_SECMGlobal = position;
      AppendAxis(line, "m x=", position, H().direction[0]);
      break;
    case SecmAxis::YY:
      if (H().hasXYMotors == 0) return;
      yy_sollpos_SECMGlobal = position;
      AppendAxis(line, "m y=", position, H().direction[1]);
      break;
    case SecmAxis::ZZ:
      zz_sollpos_SECMGlobal = position;
      AppendAxis(line, "m z=", position, H().direction[2]);
      break;
    case SecmAxis::FF:
      if (!HasFocus()) return;
      ff_sollpos_SECMGlobal = position;
      AppendAxis(line, "m f=", position, H().direction[3]);
      break;
    default: return;
  }
  Send_String_SECMGlobal(line, true);
}

void piezo_set_x_102(double position) { PiezoXY(0, position); }

void piezo_set_y_103(double position) { PiezoXY(1, position); }

void piezo_set_z_104(double position) {
  if (MaxDebug_SECMGlobal) WriteLine_TermIO("max: piezo_set_z");
  if (SECM_Demo_SECMGlobal) return;
  const double range = H().zPiezoRange;
  // No caller may drive the stage past its ends: a draw-back asks for the
  // whole range, and the stage's window is half of it either way.
  const double half = std::fabs(range) / 2.0;
  // Example: range 80 µm gives ±40; position 50 with no drift is sent as 40.
  const double z = std::clamp(position + motor_z_drift_comp_SECMGlobal, -half, half);
  // Volts = µm × (volt span / range) × direction + middle; for a direction of ±1 the clamp keeps
  // the result within the volt span.
  const double volts = (range != 0.0 ? (H().zPiezoMaxVolts - H().zPiezoMinVolts) / range : 0.0) *
                           (H().zPiezoDirection * z) +
                       ZMid();
  const auto microvolts = static_cast<int32_t>(volts * 1e6);
  const bool ok = max_set_data(kUtilityTask_SECMBoard, 12, 4, &microvolts) == 0 &&
                  max_call_proc(kUtilityTask_SECMBoard, 10) == 0;
  if (!ok) {
    SetHighlight_TermIO(true);
    WriteLine_TermIO("Murovelde: Error setting z piezo position!");
    SetHighlight_TermIO(false);
  }
  // The reading, drift already taken off, becomes motor_zpos, not the requested position.
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
}

void motor_move_by_SECMGlobal(uint8_t axis, double velocity, double position, double distance) {
  // The sign of velocity picks the side; the sign of distance is ignored. Example: velocity −20,
  // position 100, distance 5 moves to 95 at 20 µm/s.
  motor_set_velocity_SECMGlobal(std::fabs(velocity));
  motor_lauf_SECMGlobal(axis, velocity > 0.0 ? position + std::fabs(distance) : position - std::fabs(distance));
}

void motor_move_all_SECMGlobal(double xx, double yy, double zz, double ff, double zPiezo) {
  motor_start_all_SECMGlobal(xx, yy, zz, ff);
  // Asks without pause for up to 600 s; the Z piezo is set however the wait ended.
  WaitMotion(0.0, kMoveTimeout);
  piezo_set_z_104(zPiezo);
}

void motor_start_all_SECMGlobal(double xx, double yy, double zz, double ff) {
  char line[256] = "m";
  AppendAxis(line, " x=", xx, H().direction[0]);
  AppendAxis(line, " y=", yy, H().direction[1]);
  AppendAxis(line, " z=", zz, H().direction[2]);
  if (HasFocus()) AppendAxis(line, " f=", ff, H().direction[3]);
  // All four targets are recorded, FF's too without a focus axis, where it stays out of the
  // command.
  xx_sollpos_SECMGlobal = xx;
  yy_sollpos_SECMGlobal = yy;
  zz_sollpos_SECMGlobal = zz;
  ff_sollpos_SECMGlobal = ff;
  Send_String_SECMGlobal(line, true);
}

void motor_move_sequentially_SECMGlobal(double xx, double yy, double zz, double zPiezo) {
  xx_sollpos_SECMGlobal = xx;
  yy_sollpos_SECMGlobal = yy;
  zz_sollpos_SECMGlobal = zz;
  const struct {
    SecmAxis axis;
    double target;
    double now;
  } moves[3] = {{SecmAxis::XX, xx, motor_xxpos_SECMGlobal},
                {SecmAxis::YY, yy, motor_yypos_SECMGlobal},
                {SecmAxis::ZZ, zz, motor_zzpos_SECMGlobal}};
  // One axis at a time, XX, YY, then ZZ, each at a speed equal to its distance per second within 1
  // to 500 µm/s: a 50 µm move runs at 50 µm/s. An axis not at rest within 600 s, or a silent
  // controller, ends the sequence, but the Z piezo is still set.
  for (const auto& m : moves) {
    motor_set_reasonable_velocity_SECMGlobal(std::fabs(m.target - m.now));
    motor_lauf_SECMGlobal(static_cast<uint8_t>(m.axis), m.target);
    Wait_SECMGlobal(0.5);
    if (!WaitMotion(0.0, kMoveTimeout)) break;
  }
  piezo_set_z_104(zPiezo);
}

// ZZ's relative moves start from the target of its last move, not from the
// position last read: a step pressed while the previous one is under way
// adds to it instead of replacing it, and the drift the Z piezo carries
// (target less reading) stays out of the new target.
void motor_tipup_SECMGlobal() {
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), zz_sollpos_SECMGlobal + 100.0);
}

void SingleUp_SECMGlobal() {
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ),
                        zz_sollpos_SECMGlobal + SECMSettings_SECMGlobal.tipDiameter * 1e5);
}

void SingleDown_SECMGlobal() {
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ),
                        zz_sollpos_SECMGlobal - SECMSettings_SECMGlobal.tipDiameter * 1e5);
}

// Top of the Z window; piezo_set_z_104 clamps it when drift adds to it.
void piezo_up_SECMGlobal() { piezo_set_z_104(H().zPiezoRange / 2.0); }

void RefreshPositions_SECMGlobal() {
  motor_get_pos_SECMGlobal(static_cast<uint8_t>(SecmAxis::All));
  // Targets become readings plus drift, the inverse of how motor_compensate_drift_SECMGlobal
  // derives the drift as target less reading, so the drift values stay valid.
  xx_sollpos_SECMGlobal = motor_xxpos_SECMGlobal + motor_x_drift_comp_SECMGlobal;
  yy_sollpos_SECMGlobal = motor_yypos_SECMGlobal + motor_y_drift_comp_SECMGlobal;
  zz_sollpos_SECMGlobal = motor_zzpos_SECMGlobal + motor_z_drift_comp_SECMGlobal;
  ff_sollpos_SECMGlobal = motor_ffpos_SECMGlobal;
}

uint8_t motor_halt_SECMGlobal() {
  Send_String_SECMGlobal("halt", true);
  // After a halt the targets are reset to where the motors stopped, so later relative moves start
  // from there.
  RefreshPositions_SECMGlobal();
  return ASI_setServoDefaults_SECMGlobal();
}

// Takes µm/s and sends mm/s to X and Y (with XY motors) and Z, a fixed 0.5 mm/s to FF. Returns the
// speed the controller reports for Z in µm/s, or 0 when its answer cannot be read. Example: 500
// µm/s is sent as 0.5.
double motor_set_velocity_SECMGlobal(double speed) {
  const double mm = speed / 1000.0;
  char line[256] = "speed ";
  if (H().hasXYMotors != 0) {
    AppendValue_SECMCommands(line, "x=", mm, 6);
    Concat_Strings(line, " ");
    AppendValue_SECMCommands(line, " y=", mm, 6);
    Concat_Strings(line, " ");
  }
  AppendValue_SECMCommands(line, " z=", mm, 6);
  if (HasFocus()) AppendValue_SECMCommands(line, " f=", 0.5, 6);
  Send_String_SECMGlobal(line, true);
  char answer[256] = "";
  Ask_SECMGlobal("speed z?", answer);
  double r = 0.0;
  const double result = ParseSpeed_SECMCommands(answer, r) ? 1000.0 * r : 0.0;
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("set_velocity    : ");
    WriteRealFixed_TermIO(result, 20, 10);
    WriteString_TermIO("(true: ");
    WriteRealFixed_TermIO(r, 20, 10);
    WriteLine_TermIO(")");
  }
  return result;
}

double motor_set_reasonable_velocity_SECMGlobal(double speed) {
  // Example: a 2000 µm distance asks for 500 µm/s, a 0.2 µm one for 1 µm/s.
  const double result = motor_set_velocity_SECMGlobal(std::clamp(speed, 1.0, 500.0));
  DebugReal("velocity [um/s]: ", result);
  return result;
}

namespace {

// The stage controller's answer for one axis, or for All its motors kept as
// the layer's positions (the piezos are left to the caller).
double AskMotorPositions(uint8_t axis) {
  char answer[256] = "";
  Ask_SECMGlobal(StrRef::FromC(HasFocus() ? "w x y z f" : "w x y z"), answer);
  // No answer is no position: the last known ones stay, or every axis would
  // read 0 and the next relative move would start from there.
  const bool unanswered = !SECM_Demo_SECMGlobal && answer[0] == '\0';
  // Written once per stretch of silence; PositionsUnanswered_SECMGlobal remembers that it was.
  if (unanswered && !PositionsUnanswered_SECMGlobal)
    WriteLine_TermIO("Murovelde: position controller does not answer");
  PositionsUnanswered_SECMGlobal = unanswered;
  // A single motor axis gets its last reading; All falls through and returns 0 at the end without
  // overwriting the stored readings.
  if (unanswered) {
    switch (static_cast<SecmAxis>(axis)) {
      case SecmAxis::XX: return motor_xxpos_SECMGlobal;
      case SecmAxis::YY: return motor_yypos_SECMGlobal;
      case SecmAxis::ZZ: return motor_zzpos_SECMGlobal;
      case SecmAxis::FF: return motor_ffpos_SECMGlobal;
      default: break;
    }
  }
  // The controller's values are divided by 100 and signed by each axis's direction: 12345 on a
  // reversed axis reads −123.45 µm.
  double r[4];
  ParsePositions_SECMCommands(answer, HasFocus(), r);
  double um[4];
  // "+ 0.0" keeps a zero reading from turning into -0 on a reversed axis.
  for (int i = 0; i < 4; ++i) um[i] = H().direction[i] * r[i] / 100.0 + 0.0;
  // The demonstration's stage is where it was last sent: reading 0 instead
  // would show the probe jumping back to the origin between its moves.
  if (SECM_Demo_SECMGlobal) {
    um[0] = xx_sollpos_SECMGlobal;
    um[1] = yy_sollpos_SECMGlobal;
    um[2] = zz_sollpos_SECMGlobal;
    um[3] = ff_sollpos_SECMGlobal;
  }
  // Piezo axes are read from the board on every call, whatever the controller answered.
  switch (static_cast<SecmAxis>(axis)) {
    case SecmAxis::XPiezo: return piezo_get_x_pos_SECMGlobal();
    case SecmAxis::YPiezo: return piezo_get_y_pos_SECMGlobal();
    case SecmAxis::ZPiezo: return piezo_get_z_pos_SECMGlobal();
    case SecmAxis::XX: return um[0];
    case SecmAxis::YY: return um[1];
    case SecmAxis::ZZ: return um[2];
    case SecmAxis::FF: return um[3];
    default: break;
  }
  if (unanswered) return 0.0;
  // Only an answered All request stores the readings; FF reads 0 without a focus axis.
  motor_xxpos_SECMGlobal = um[0];
  motor_yypos_SECMGlobal = um[1];
  motor_zzpos_SECMGlobal = um[2];
  motor_ffpos_SECMGlobal = HasFocus() ? um[3] : 0.0;
  return 0.0;
}

}  // namespace

double motor_get_pos_SECMGlobal(uint8_t axis) {
  const double position = AskMotorPositions(axis);
  // For All the board state is fetched too and the piezo readings refreshed, so one call updates
  // every position global.
  if (static_cast<SecmAxis>(axis) == SecmAxis::All) {
    Update_SECM_State_SECMGlobal();
    PiezoPositionsFromState_SECMGlobal();
  }
  return position;
}

void motor_get_motor_pos_SECMGlobal() { AskMotorPositions(static_cast<uint8_t>(SecmAxis::All)); }

void PiezoPositionsFromState_SECMGlobal() {
  // X and Y read 0 below controller version 6, without an XY piezo or in demonstration mode; Z
  // reads 0 only in demonstration mode.
  const bool xy = H().controllerVersion >= 6 && H().hasXYPiezo != 0 && !SECM_Demo_SECMGlobal;
  motor_xpos_SECMGlobal = xy ? XPiezoPosition_SECMGlobal(SECMState_SECMGlobal.xPiezoMicrovolts) : 0.0;
  motor_ypos_SECMGlobal = xy ? YPiezoPosition_SECMGlobal(SECMState_SECMGlobal.yPiezoMicrovolts) : 0.0;
  motor_zpos_SECMGlobal = SECM_Demo_SECMGlobal ? 0.0 : ZPiezoPosition_SECMGlobal(SECMState_SECMGlobal.zPiezoMicrovolts);
}

double piezo_get_x_pos_SECMGlobal() {
  if (H().controllerVersion < 6 || H().hasXYPiezo == 0 || SECM_Demo_SECMGlobal) return 0.0;
  Update_SECM_State_SECMGlobal();
  return XPiezoPosition_SECMGlobal(SECMState_SECMGlobal.xPiezoMicrovolts);
}

double piezo_get_y_pos_SECMGlobal() {
  if (H().controllerVersion < 6 || H().hasXYPiezo == 0 || SECM_Demo_SECMGlobal) return 0.0;
  Update_SECM_State_SECMGlobal();
  return YPiezoPosition_SECMGlobal(SECMState_SECMGlobal.yPiezoMicrovolts);
}

double piezo_get_z_pos_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return 0.0;
  Update_SECM_State_SECMGlobal();
  return ZPiezoPosition_SECMGlobal(SECMState_SECMGlobal.zPiezoMicrovolts);
}

double motor_get_piezopos_SECMGlobal(uint8_t axis) {
  switch (static_cast<SecmAxis>(axis)) {
    case SecmAxis::XPiezo: return piezo_get_x_pos_SECMGlobal();
    case SecmAxis::YPiezo: return piezo_get_y_pos_SECMGlobal();
    case SecmAxis::ZPiezo: return piezo_get_z_pos_SECMGlobal();
    default: return 0.0;
  }
}

void motor_getPosition_SECMGlobal(double& xx, double& yy, double& zz, double& ff) {
  char answer[256] = "";
  Ask_SECMGlobal(StrRef::FromC(HasFocus() ? "sl x? y? z? f?" : "sl x? y? z?"), answer);
  double mm[4];
  // Reads the soft lower limits in mm and returns them negated in µm: a lower limit of −12.5 mm
  // gives 12500.
  ParseLowerLimits_SECMCommands(answer, HasFocus(), mm);
  xx = -1000.0 * mm[0];
  yy = -1000.0 * mm[1];
  zz = -1000.0 * mm[2];
  ff = -1000.0 * mm[3];
}

void motor_setPosition_SECMGlobal(double xx, double yy, double zz, double ff) {
  char line[256] = "m";
  AppendAxis(line, " x= ", xx, H().direction[0]);
  AppendAxis(line, " y=", yy, H().direction[1]);
  AppendAxis(line, " z=", zz, H().direction[2]);
  if (HasFocus()) AppendAxis(line, " f=", ff, H().direction[3]);
  // Readings and targets take the given values at once, without waiting for the move or reading
  // back.
  Send_String_SECMGlobal(line, true);
  motor_xxpos_SECMGlobal = xx_sollpos_SECMGlobal = xx;
  motor_yypos_SECMGlobal = yy_sollpos_SECMGlobal = yy;
  motor_zzpos_SECMGlobal = zz_sollpos_SECMGlobal = zz;
  motor_ffpos_SECMGlobal = ff_sollpos_SECMGlobal = ff;
}

namespace {

void ZeroPositions() {
  xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  // Targets and readings are cleared, and the counter restarts at MaxCounterStart_SECMGlobal.
  motor_reset_counter_SECMGlobal(MaxCounterStart_SECMGlobal);
}

}  // namespace

bool motor_setOrigin_SECMGlobal() {
  const uint8_t flag = Send_String_SECMGlobal("zero", true);
  Wait_SECMGlobal(1.0);
  // On a send failure nothing else changes; otherwise each offset grows by its axis's reading
  // times its direction, so the offsets gather every shift of the origin, and then all positions
  // become 0.
  if (flag != 0) {
    WriteLine_TermIO("error sending string");
    return false;
  }
  xxpos_offset_SECMGlobal += H().direction[0] * motor_xxpos_SECMGlobal;
  yypos_offset_SECMGlobal += H().direction[1] * motor_yypos_SECMGlobal;
  zzpos_offset_SECMGlobal += H().direction[2] * motor_zzpos_SECMGlobal;
  ffpos_offset_SECMGlobal += H().direction[3] * motor_ffpos_SECMGlobal;
  ZeroPositions();
  Send_String_SECMGlobal("m x=0 y=0 z=0", true);
  return true;
}

void motor_init_vars_SECMGlobal() {
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  xxpos_offset_SECMGlobal = yypos_offset_SECMGlobal = ffpos_offset_SECMGlobal = 0.0;
  // ZZ's offset starts at its full travel, the other offsets at 0.
  zzpos_offset_SECMGlobal = H().travel[2];
  motor_x_drift_comp_SECMGlobal = motor_y_drift_comp_SECMGlobal = motor_z_drift_comp_SECMGlobal = 0.0;
}

bool motor_set_limits_SECMGlobal() {
  const double* lp = H().limitPositions;
  motor_setOrigin_SECMGlobal();
  // The motors go to the lower limit positions and are zeroed there; soft limits in mm follow from
  // the spans. Example: lp[0] 1000 and lp[1] 51000 µm give su x=50. X and Y run from 0 upward,
  // while Z gets (lp[4] − lp[5]) / 1000 as its lower limit and 0 as its upper.
  motor_move_all_SECMGlobal(lp[0] * H().direction[0], lp[2] * H().direction[1], lp[4] * H().direction[2],
                            lp[6] * H().direction[3], motor_zpos_SECMGlobal);
  WaitForIdleState_SECMGlobal(60.0);
  Send_String_SECMGlobal("zero", true);
  const struct {
    const char* label;
    double value;
  } limits[] = {{"sl x=", 0.0},
                {"su x=", (lp[1] - lp[0]) / 1000.0},
                {"sl y=", 0.0},
                {"su y=", (lp[3] - lp[2]) / 1000.0},
                {"sl z=", (lp[4] - lp[5]) / 1000.0},
                {"su z=", 0.0}};
  for (const auto& l : limits) {
    char line[64] = "";
    // A zero limit is written as a plain 0 rather than a formatted number.
    if (l.value == 0.0) {
      Assign_Strings(line, StrRef::FromC(l.label));
      Concat_Strings(line, "0");
    } else {
      AppendValue_SECMCommands(line, StrRef::FromC(l.label), l.value, 6);
    }
    Send_String_SECMGlobal(line, true);
  }
  if (HasFocus()) {
    char line[64] = "";
    AppendValue_SECMCommands(line, "sl f=", (lp[6] - lp[7]) / 1000.0, 6);
    Send_String_SECMGlobal(line, true);
    Send_String_SECMGlobal("su f=0", true);
  }
  ZeroPositions();
  WriteLn_TermIO();
  WriteString_TermIO("Set Limits to:");
  const char* names[3] = {" XX: ", " YY: ", " ZZ: "};
  for (int i = 0; i < 3; ++i) {
    WriteLn_TermIO();
    WriteString_TermIO(StrRef::FromC(names[i]));
    WriteRealFixed_TermIO(lp[2 * i], 10, 3);
    WriteRealFixed_TermIO(lp[2 * i + 1], 10, 3);
  }
  WriteLn_TermIO();
  if (HasFocus()) {
    WriteString_TermIO(" FF: ");
    WriteRealFixed_TermIO(lp[6], 10, 3);
    WriteRealFixed_TermIO(lp[7], 10, 3);
    WriteLn_TermIO();
  }
  return true;
}

bool motor_calibrate_SECMGlobal() {
  motor_halt_SECMGlobal();
  Send_String_SECMGlobal("be x=0", true);
  ASI_EnableJoystick_SECMGlobal(false);
  motor_init_vars_SECMGlobal();
  Send_String_SECMGlobal("zero", true);
  if (Do_Counter_Initialize_SECMGlobal() != 0) {
    OK_Alert("Murovelde: Could not initialize counter");
    return false;
  }
  // Soft limits open to ±200 mm; Z and F are then sent towards +10000000 and X and Y towards
  // −10000000, targets beyond those limits, and the wait polls every 2.5 s until they stop.
  Send_String_SECMGlobal("su x=200 y=200 z=200", true);
  Send_String_SECMGlobal("sl x=-200 y=-200 z=-200", true);
  motor_set_velocity_SECMGlobal(500.0);
  if (HasFocus()) {
    Send_String_SECMGlobal("sl f=-200", true);
    Send_String_SECMGlobal("su f=200", true);
    Send_String_SECMGlobal("m f=10000000", true);
  }
  Send_String_SECMGlobal("m z=10000000", true);
  Send_String_SECMGlobal("m x=-10000000 y=-10000000", true);
  if (!WaitMotion(2.5, kMoveTimeout)) return false;
  WriteLine_TermIO("Position controller successfully calibrated");
  // Without configured limit positions each axis's window becomes 0 to its travel.
  if (H().useLimitPositions != 0) {
    motor_set_limits_SECMGlobal();
  } else {
    for (int i = 0; i < 4; ++i) {
      HW_SECMGlobal.limitPositions[2 * i] = 0.0;
      HW_SECMGlobal.limitPositions[2 * i + 1] = H().travel[i];
    }
  }
  const double* start = SECMSettings_SECMGlobal.userStartPos;
  WriteString_TermIO("Moving motors to desired start position. Please wait ...");
  // The start position is reached in two stages: XX and YY first, with ZZ and FF kept where they
  // are, then ZZ and FF.
  motor_move_all_SECMGlobal(start[0], start[1], motor_zzpos_SECMGlobal, motor_ffpos_SECMGlobal,
                            motor_zpos_SECMGlobal);
  WaitForIdleState_SECMGlobal(60.0);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), start[2]);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::FF), start[3]);
  WriteLn_TermIO();
  Wait_SECMGlobal(2.0);
  WaitForIdleState_SECMGlobal(60.0);
  // Readings are cleared before the offsets are taken from the lower soft limits; the origin is
  // then set where the motors stopped.
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  motor_getPosition_SECMGlobal(xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                               ffpos_offset_SECMGlobal);
  ffpos_offset_SECMGlobal -= H().travel[3];
  motor_halt_SECMGlobal();
  Wait_SECMGlobal(1.0);
  motor_setOrigin_SECMGlobal();
  return true;
}

bool motor_check_limits_SECMGlobal(double xx, double yy, double zz, double ff) {
  // For a non-negative direction an axis must lie within −offset to travel − offset, for a
  // negative one within offset − travel to offset. Example: offset 1000, travel 25000, direction 1
  // allow −1000 to 24000.
  const auto inside = [](double p, double o, double t, int32_t d) {
    return d >= 0 ? (-o <= p && p <= t - o) : (o - t <= p && p <= o);
  };
  if (H().hasXYMotors != 0) {
    if (!inside(xx, xxpos_offset_SECMGlobal, H().travel[0], H().direction[0])) return false;
    if (!inside(yy, yypos_offset_SECMGlobal, H().travel[1], H().direction[1])) return false;
  }
  if (!inside(zz, zzpos_offset_SECMGlobal, H().travel[2], H().direction[2])) return false;
  if (HasFocus()) {
    const double o = ffpos_offset_SECMGlobal;
    const double t = H().travel[3];
    const bool ok = H().direction[3] >= 0 ? (-o <= ff && ff <= t - o) : (o <= ff && ff <= t + o);
    if (!ok) return false;
  }
  return true;
}

// Example: range 100 µm: an offset of 50 still fits, 50.1 does not.
bool piezo_exceeds_range_SECMGlobal(double offset) { return std::fabs(offset) > H().zPiezoRange / 2.0; }

// The upper end of the X or Y piezo's travel in µm: the zero voltage's share of the summed voltage
// ends splits the range into a low and a high part, and the direction picks one. Example: zero 5
// V, ends 0 and 10 V, range 100 µm give 50 either way, less 5 µm with XY motors and position
// correction on. Demonstration mode reports 90.
double piezo_XY_get_max_SECMGlobal(uint8_t axis) {
  if (H().controllerVersion < 6 || H().hasXYPiezo == 0) return 0.0;
  if (SECM_Demo_SECMGlobal) return 90.0;
  if (axis != 1 && axis != 2) {
    WriteLine_TermIO("Murovelde Warning (piezo_XY_get_max): unknown piezo axis");
    return 0.0;
  }
  const double z = axis == 1 ? H().xPiezoZeroVolts : H().yPiezoZeroVolts;
  const double sum = H().xyPiezoMaxVolts + H().xyPiezoMinVolts;
  if (z < 0.0 || sum <= 0.0) {
    WriteLine_TermIO(
        "MuroveldeError: invalid piezo zero position. Please check your hardware configuration file");
    return 0.0;
  }
  double low = z / sum * H().xyPiezoRange;
  double high = H().xyPiezoRange - low;
  if (H().hasXYMotors != 0 && SECMSettings_SECMGlobal.positionCorrection) {
    low -= 5.0;
    high -= 5.0;
  }
  const int32_t direction = axis == 1 ? H().xPiezoDirection : H().yPiezoDirection;
  return direction < 0 ? low : high;
}

bool motor_IsMoving_SECMGlobal() { return AskMotion() != Motion::Idle; }

SecmMotion motor_Motion_SECMGlobal() { return AskMotion(); }

bool WaitForIdleState_SECMGlobal(double timeout) {
  // Shows the arrow cursor while asking once a second.
  const uint8_t shape = SaveCursorShowArrow_Alert();
  const bool idle = WaitMotion(1.0, timeout);
  RestoreCursor_Alert(shape);
  return idle;
}

// Passes the motors' remaining error to the piezos: the drift is target less reading, and setting
// each piezo to its present position adds the new drift through the setter. Example: ZZ target
// 1000, reading 998.5 µm gives a drift of 1.5. Skipped while the real-time loop runs, the joystick
// is active, position correction is off, or a motor moves or the controller is silent.
void motor_compensate_drift_SECMGlobal() {
  if (LoopRunning_SECMGlobal() || JoystickIsActive_SECMGlobal || !SECMSettings_SECMGlobal.positionCorrection) return;
  if (motor_IsMoving_SECMGlobal()) return;
  motor_z_drift_comp_SECMGlobal = zz_sollpos_SECMGlobal - motor_zzpos_SECMGlobal;
  piezo_set_z_104(motor_zpos_SECMGlobal);
  if (H().hasXYMotors != 0 && H().hasXYPiezo != 0) {
    motor_x_drift_comp_SECMGlobal = xx_sollpos_SECMGlobal - motor_xxpos_SECMGlobal;
    piezo_set_x_102(motor_xpos_SECMGlobal);
    motor_y_drift_comp_SECMGlobal = yy_sollpos_SECMGlobal - motor_yypos_SECMGlobal;
    piezo_set_y_103(motor_ypos_SECMGlobal);
  }
}

void piezo_z_relax_SECMGlobal(double distance, double endPosition, double speed, bool motorFirst) {
  DebugReal("relax Piezo. Distance = ", distance);
  DebugReal("relax end pos = ", endPosition);
  relax_end_pos_SECMGlobal = endPosition;
  // Distances below 0.01 µm end the relaxation at once, without starting the loop.
  if (std::fabs(distance) < 0.01) {
    RelaxFinished();
    return;
  }
  // At least 10 µm/s, and 100 steps a second plus one. Example: 50 µm at 25 µm/s gives 201 steps
  // and a duration of 2.01 s; fewer than 2 steps also end at once.
  speed = std::max(speed, 10.0);
  const double steps = std::round(std::fabs(distance) / speed * 100.0) + 1.0;
  if (steps < 2.0) {
    RelaxFinished();
    return;
  }
  // Capped at 4e9 to fit uint32_t.
  const auto n = static_cast<uint32_t>(std::min(steps, 4.0e9));
  motor_set_counter_input_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ));
  const double p = motor_zpos_SECMGlobal;
  char answer[256] = "";
  // The Z speed before the ramp is restored at the end of this call; an unreadable answer leaves 0
  // and the ramp's speed stays.
  Ask_SECMGlobal("speed z?", answer);
  double kept = 0.0;
  ParseSpeed_SECMCommands(answer, kept);
  const double v = motor_set_velocity_SECMGlobal(speed);
  const auto zz = static_cast<uint8_t>(SecmAxis::ZZ);
  // With motorFirst ZZ is sent the distance the other way from its last reading, before the loop
  // starts when the Z piezo is at or above its middle, after it otherwise.
  if (p >= 0.0 && motorFirst) {
    motor_lauf_SECMGlobal(zz, motor_zzpos_SECMGlobal - distance);
    Wait_SECMGlobal(0.2);
  }
  // Mode 7, with a step of distance / n over n steps, the whole distance and the speed the
  // controller reported.
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, distance / n, std::fabs(distance), v, 0.0, 0.0, n, 0, 0, 0, 7);
  RelaxPiezoIsRunning_SECMGlobal = true;
  RelaxStart_SECMGlobal = Now_SECMGlobal();
  // The ramp's time at 100 steps a second; only demonstration mode uses it to end the ramp.
  RelaxDuration_SECMGlobal = n * 0.01;
  if (DebugMode_SECMGlobal) WriteLine_TermIO("RelaxPiezoIsRunning = TRUE ");
  if (p < 0.0 && motorFirst) motor_lauf_SECMGlobal(zz, motor_zzpos_SECMGlobal - distance);
  if (kept > 0.0) motor_set_velocity_SECMGlobal(kept * 1000.0);
}

void rt_relax_z_piezo_SECMGlobal() {
  // Polled periodically; does nothing unless a ramp runs, and a board scan state of 2 ends it.
  if (!RelaxPiezoIsRunning_SECMGlobal) return;
  if (DebugMode_SECMGlobal) WriteLine_TermIO("Checking if Piezo is relaxed");
  // Without a board nothing reports the end of the ramp: the ramp's own time
  // ends it, or the periodic task would never step a scan again.
  const bool done = SECM_Demo_SECMGlobal ? Now_SECMGlobal() - RelaxStart_SECMGlobal >= RelaxDuration_SECMGlobal
                                         : GetScanState_SECMGlobal() == 2;
  if (done) RelaxFinished();
}
