/*
 * Runs a single line scan along time, an XX, YY or ZZ motor, or the Z piezo, and records it into
 * one sweep, driven by ScanFlag_SECMScan each time DoScan_SECM2DScan is polled.
 * InitParameters_SECM2DScan copies the Scan window's values into ScanParam_SECM2DScan.
 * DoStartScan_SECM2DScan then checks them, opens the series, loads the real-time parameters,
 * starts the move and sets kReading. ReadLine drains points into the sweep until all samples are
 * stored, then DoStopScan_SECM2DScan schedules a settled end move (kEndMove).
 * DoGotoStart_SECM2DScan starts the go back through kGotoMotorStart, kWaitForMotorStart and
 * kStartReached.
 */
#include "echem/SECM2DScan.h"

#include "base/TermIO.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstdio>

Secm2DParams ScanParam_SECM2DScan;

namespace {

using Axis = ScanAxis_SECMScan;

Secm2DParams& S() { return ScanParam_SECM2DScan; }

// The sweep index where the next drained point goes: 0 for a forward line, samples − 1 for a
// backward one. DoStartScan_SECM2DScan sets it and DrainBuffer_SECMAq receives it.
int32_t storeWritePos_ = 0;
// When the line's end move may start: the axis settles first.
double endMoveAt_ = 0.0;
// The protocol that waits on the line waits for its end move too.
bool releaseAfterEndMove_ = false;

// kReading is set when a line starts and kEndMove by DoStopScan_SECM2DScan. The values 16 to 18
// step the go back that DoGotoStart_SECM2DScan starts.
constexpr int16_t kReading = 1, kGotoMotorStart = 16, kWaitForMotorStart = 17, kStartReached = 18, kEndMove = 19;
constexpr double kSettle = 0.5;

Axis AxisOf() { return static_cast<Axis>(ScanParam_SECMScan.axisMode); }

// The motor axis a line runs on; 0 for time and the Z piezo.
uint8_t MotorAxis() {
  switch (AxisOf()) {
    case Axis::XX: return static_cast<uint8_t>(SecmAxis::XX);
    case Axis::YY: return static_cast<uint8_t>(SecmAxis::YY);
    case Axis::ZZ: return static_cast<uint8_t>(SecmAxis::ZZ);
    default: return 0;
  }
}

void Line(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

// The checks treat the Z piezo's usable positions as −HalfRange to +HalfRange.
double HalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }

bool CheckScanParameters() {
  Secm2DParams& p = S();
  // Every spacing divides by samples - 1: a line has two points at least.
  if (p.samples < 2 || !(p.width > 0.0)) {
    Line("Murovelde: a line needs a width and at least 2 points.");
    return false;
  }
  // The point limit is the line's extent times 100 over the speed, plus 1, then passed through
  // GetXSamplesDown_SECMScan. For example, width 50 at speed 10 gives 501 before rounding down.
  const uint32_t possible =
      GetXSamplesDown_SECMScan(static_cast<uint32_t>(std::lround(100.0 * p.width / std::fabs(p.speed)) + 1));
  if (static_cast<int64_t>(possible) < p.samples) {
    // The limit is written back to the inputs so the next attempt can use it.
    Inputs_SECMScan.xSamples = static_cast<int32_t>(possible);
    WriteString_TermIO("Murovelde: too many samples. Max samples = ");
    WriteInt_TermIO(static_cast<int32_t>(possible), 0);
    WriteLn_TermIO();
    return false;
  }
  if (AxisOf() != Axis::ZPiezo) return true;
  const double d = p.speed > 0.0 ? 1.0 : -1.0;
  // On the piezo axis the line's far end, in the direction of travel, must stay within the piezo's
  // range.
  if (piezo_exceeds_range_SECMGlobal(motor_zpos_SECMGlobal + d * p.width)) {
    OK_Alert("Murovelde: Piezo out of range ");
    return false;
  }
  // A second limit for the piezo: for example, width 10 gives trunc(1000 / 0.305) = 3278 before
  // GetXSamplesDown_SECMScan.
  const uint32_t steps = GetXSamplesDown_SECMScan(static_cast<uint32_t>(std::trunc(p.width * 100.0 / 0.305)));
  if (static_cast<int64_t>(steps) < p.samples) {
    Inputs_SECMScan.xSamples = static_cast<int32_t>(steps);
    char text[96];
    std::snprintf(text, sizeof text, "Murovelde: too many samples (bit resolution). Max samples = %u", steps);
    OK_Alert(text);
    return false;
  }
  return true;
}

void ReadLine() {
  Secm2DParams& p = S();
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  const int32_t step = p.speed > 0.0 ? 1 : -1;
  // Asks for at most the points still missing, so a sweep is never filled past its samples.
  const int32_t stored =
      DrainBuffer_SECMAq(1, storeWritePos_, step, p.samples - p.pointsStored, p.inputKinds, ScanParam_SECMScan.traceCount);
  // A negative count is a failed read, which ends the scan at once.
  if (stored < 0) {
    DoStopScan_SECM2DScan();
    return;
  }
  p.pointsStored += stored;
  if (p.pointsStored < p.samples) return;
  // The speed error is computed only once the line is complete, from the time elapsed since
  // startTime.
  p.speedError = SpeedError_SECMScan(Get_timer_SECMGlobal() - p.startTime, p.width, p.speed);
  DoStopScan_SECM2DScan();
}

// After the settling time the axis goes on to the line's far end in the
// scan's direction.
void EndMove() {
  // Polled under kEndMove until the 0.5 s settling time has passed.
  if (Now_SECMGlobal() < endMoveAt_) return;
  ScanFlag_SECMScan = 0;
  // Releases the protocol wait that DoStopScan_SECM2DScan took over.
  if (releaseAfterEndMove_) {
    releaseAfterEndMove_ = false;
    State_StimBase.externalEvent = false;
  }
  const Secm2DParams& p = S();
  const int32_t* dir = HW_SECMGlobal.direction;
  double s = 1.0;
  uint8_t axis = MotorAxis();
  switch (AxisOf()) {
    case Axis::XX: s = dir[0]; break;
    case Axis::YY: s = dir[1]; break;
    case Axis::ZZ:
    case Axis::ZPiezo: s = dir[2]; break;
    case Axis::Time: return;
  }
  // MotorAxis returns 0 for the Z piezo, so the piezo is substituted here.
  if (axis == 0) axis = static_cast<uint8_t>(SecmAxis::ZPiezo);
  // For example, with start 100 and width 20: speed +5 gives 120 with s = 1 or −1, and speed −5
  // gives 80.
  const double target = p.speed * s > 0.0 ? p.startPosition + p.width * s : p.startPosition - p.width * s;
  motor_lauf_SECMGlobal(axis, target);
}

}  // namespace

void InitModule_SECM2DScan() {
  ScanParam_SECM2DScan = Secm2DParams{};
  storeWritePos_ = 0;
  endMoveAt_ = 0.0;
  releaseAfterEndMove_ = false;
}

void InitParameters_SECM2DScan() {
  const SecmScanInputs& in = Inputs_SECMScan;
  Secm2DParams& p = S();
  ScanParam_SECMScan.axisMode = in.axisMode;
  p.speed = SpeedAndDirection_SECMScan;
  p.samples = in.xSamples;
  p.width = in.width;
  p.speedError = 0.0;
  p.pointsStored = 0;
  p.startZ = motor_zpos_SECMGlobal;
  // Input channel 0 is stored 1-based; 0 and 1 both give kind 0.
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  p.inputKinds[1] = in.channel[1];
  p.inputKinds[2] = in.channel[2];
  // The start is the commanded position of the scanned axis. The time axis starts at 0 and its
  // slope is left for DoStartScan_SECM2DScan to zero.
  switch (AxisOf()) {
    case Axis::Time: p.startPosition = 0.0; break;
    case Axis::XX:
      p.startPosition = xx_sollpos_SECMGlobal;
      p.slope = in.xSlope;
      break;
    case Axis::YY:
      p.startPosition = yy_sollpos_SECMGlobal;
      p.slope = in.ySlope;
      break;
    case Axis::ZZ:
      p.startPosition = zz_sollpos_SECMGlobal;
      p.slope = 0.0;
      break;
    case Axis::ZPiezo:
      p.startPosition = motor_zpos_SECMGlobal;
      p.slope = 1.0;
      break;
  }
  // Marks the scan mode as Line2D.
  ScanParam_SECMScan.mode = ScanMode_SECMScan::Line2D;
}

void DoStartScan_SECM2DScan() {
  Secm2DParams& p = S();
  // For XX and YY the slope is negated in place on a backward line. Each start therefore needs
  // InitParameters_SECM2DScan first, or a second start would flip it back.
  switch (AxisOf()) {
    case Axis::Time:
    case Axis::ZZ: p.slope = 0.0; break;
    case Axis::ZPiezo: p.slope = p.speed > 0.0 ? 1.0 : -1.0; break;
    case Axis::XX:
    case Axis::YY:
      if (p.speed < 0.0) p.slope = -p.slope;
      break;
  }
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  if (!CheckScanParameters()) {
    StopScan_SECMScan();
    return;
  }
  // The slope correction over the whole width must stay inside the piezo's range. For example, z
  // 2, width 100 and slope 0.05 end at 7.
  if (AxisOf() == Axis::XX || AxisOf() == Axis::YY) {
    const double z = motor_zpos_SECMGlobal + p.width * p.slope;
    if (z < -HalfRange() || z > HalfRange()) {
      OK_Alert("Slope cannot be compensated: piezo out of range!");
      StopScan_SECMScan();
      return;
    }
  }
  storeWritePos_ = p.speed > 0.0 ? 0 : p.samples - 1;
  const uint8_t motor = MotorAxis();
  // The time axis and the piezo have no motor, so the XX counter serves as input.
  motor_set_counter_input_SECMGlobal(motor != 0 ? motor : static_cast<uint8_t>(SecmAxis::XX));
  if (motor != 0) ASI_setServoAxis_SECMGlobal(motor, 2);
  // The line's time is width / |speed|, or the width itself on the time axis. Width 100 at speed
  // 10 with 100 samples gives a sample interval of 10 / 100 = 0.1 s.
  const double lineTime = AxisOf() == Axis::Time ? p.width : p.width / std::fabs(p.speed);
  // Along a length the sweep runs over the distance a point.
  const bool time = AxisOf() == Axis::Time;
  // The sweep's X step in metres: for example, 100 µm over 101 points is 100 / 1e6 / 100 = 1e-6.
  const double step = time ? 0.0 : p.width / 1e6 / (p.samples - 1);
  if (!OpenSeries_SECMScan(p.samples, 1, lineTime / p.samples, time ? "s" : "m", step)) {
    StopScan_SECMScan();
    return;
  }
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  const bool newController = HW_SECMGlobal.controllerVersion >= 4;
  double countsPerPoint = 0.0;
  // Counts per point are only computed with a positive encoder resolution and on XX, or on YY or
  // ZZ with controller version 4 or later; otherwise 0 is passed.
  if (HW_SECMGlobal.encoderResolution > 0.0 &&
      (AxisOf() == Axis::XX || ((AxisOf() == Axis::YY || AxisOf() == Axis::ZZ) && newController)))
    countsPerPoint = p.width / (p.samples - 1) / HW_SECMGlobal.encoderResolution;
  Update_SECM_State_SECMGlobal();
  Do_Init_RT_Parameters_SECMGlobal(motor_get_pos_counts_SECMGlobal(), countsPerPoint, p.slope, p.width, p.speed, 0.0,
                                   0.0, static_cast<uint32_t>(p.samples), p.inputKinds[0], p.inputKinds[1],
                                   p.inputKinds[2], ScanParam_SECMScan.axisMode);
  switch (AxisOf()) {
    case Axis::Time: break;
    // XX always runs one spacing of width / samples beyond the width. YY and ZZ do so only with
    // the newer controller.
    case Axis::XX: motor_move_by_SECMGlobal(motor, p.speed, p.startPosition, p.width + p.width / p.samples); break;
    case Axis::YY:
    case Axis::ZZ:
      motor_move_by_SECMGlobal(motor, p.speed, p.startPosition, newController ? p.width + p.width / p.samples : p.width);
      break;
    case Axis::ZPiezo: motor_move_by_SECMGlobal(0, p.speed, p.startPosition, p.width); break;
  }
  Line("--> 2D Scan started");
  p.startTime = Get_timer_SECMGlobal();
  // kReading is set last, once every step of the start has succeeded.
  ScanFlag_SECMScan = kReading;
}

void DoScan_SECM2DScan() {
  const Secm2DParams& p = S();
  switch (ScanFlag_SECMScan) {
    case kReading: ReadLine(); break;
    case kGotoMotorStart:
      // A line on time or the piezo has no motor to send back, so the step only advances.
      if (MotorAxis() != 0) motor_lauf_SECMGlobal(MotorAxis(), p.startPosition);
      ScanFlag_SECMScan = kWaitForMotorStart;
      break;
    case kWaitForMotorStart:
      if (motor_IsMoving_SECMGlobal()) return;
      if (DebugMode_SECMGlobal) Line("GoBack_WaitForMotorStart : start pos reached)");
      if (AxisOf() == Axis::ZPiezo) {
        // Brings the piezo back to the height it had when the line's parameters were taken.
        piezo_z_relax_SECMGlobal(p.startZ - piezo_get_z_pos_SECMGlobal(), p.startZ, 25.0, false);
      } else if (AxisOf() == Axis::XX || AxisOf() == Axis::YY) {
        piezo_z_relax_SECMGlobal(p.startZ - HalfRange(), p.startZ, 25.0, false);
      }
      ScanFlag_SECMScan = kStartReached;
      break;
    case kStartReached:
      if (DebugMode_SECMGlobal) Line("GoBack_InitialStartReached : Initial start position reached.");
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    case kEndMove: EndMove(); break;
    default: UnknownFlag_SECMScan("Murovelde 2D: unknown scan flag: "); break;
  }
}

void DoGotoStart_SECM2DScan() {
  // On XX and YY the piezo is first raised to the top of its range before the motor goes back.
  if (AxisOf() == Axis::XX || AxisOf() == Axis::YY)
    piezo_z_relax_SECMGlobal(HalfRange() - piezo_get_z_pos_SECMGlobal(), HalfRange(), 25.0, false);
  ScanFlag_SECMScan = kGotoMotorStart;
}

void DoStopScan_SECM2DScan() {
  // The protocol's wait state is read before StopScan_SECMScan runs.
  const bool held = State_StimBase.externalEvent;
  StopScan_SECMScan();
  KeepDefaultSpeed_SECMScan();
  // A go back that the protocol asked for has begun: the axis stays.
  if (ScanFlag_SECMScan != 0 || GoBackWaiting_SECMGlobal || AxisOf() == Axis::Time) return;
  // The end move waits kSettle = 0.5 s after the line before EndMove starts it.
  endMoveAt_ = Now_SECMGlobal() + kSettle;
  ScanFlag_SECMScan = kEndMove;
  // If the protocol was waiting and the stop released it, the wait is taken back until EndMove has
  // begun the end move.
  if (held && !State_StimBase.externalEvent) {
    State_StimBase.externalEvent = true;
    releaseAfterEndMove_ = true;
  }
}
