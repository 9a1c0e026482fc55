/*
 * Runs the surface-tracked 3D scan, one XX line after another. On each line the board samples the
 * measured input, the shear-force regulation input when it differs, and the Z piezo's position.
 * DoScan acts on ScanFlag_SECMScan: a line goes to its XX start, steps YY on, waits the line wait,
 * pauses Z tracking, then starts the board's acquisition and the XX move. It drains points until
 * the line is full, resumes Z tracking and writes the sweep to disk. After the last line XX goes
 * to the line end and the scan stops. The go back raises the piezo before XX and YY return.
 */
#include "echem/SECMZTrack3D.h"

#include "base/LogUtil.h"
#include "base/TermIO.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "shell/Alert.h"

#include <cmath>

SecmZTrack3DParams ScanParam_SECMZTrack3D;

namespace {

constexpr int16_t kZTAtYY = 1, kZTLine = 2, kZTBetween = 3, kZTStartLine = 5, kZTAtXX = 6, kZTGotoXX = 7,
                  kZTGotoYY = 8, kZTBackLateral = 16, kZTBackWait = 17, kZTBackDone = 18;
// The board's input code of the Z piezo's position.
constexpr uint8_t kZPiezoInput = 7;

constexpr uint8_t kZTXX = static_cast<uint8_t>(SecmAxis::XX);
constexpr uint8_t kZTYY = static_cast<uint8_t>(SecmAxis::YY);

SecmZTrack3DParams& ZT() { return ScanParam_SECMZTrack3D; }

double ztWaitUntil_ = 0.0;

// With the wait set to 0, only the motors are waited for.
bool ZTWaiting() { return Now_SECMGlobal() < ztWaitUntil_ || motor_IsMoving_SECMGlobal(); }

// Without alternation every line starts at startXX. With it, speed > 0, startXX 0 and width 100,
// forward lines start at 0 and reverse ones at 100. With speed < 0 the lines lie between startXX -
// width and startXX.
double ZTLineStartXX() {
  const SecmZTrack3DParams& p = ZT();
  if (!p.alternate) return p.startXX;
  if (p.reverse) return p.speed > 0.0 ? p.startXX + p.width : p.startXX;
  return p.speed > 0.0 ? p.startXX : p.startXX - p.width;
}

void ZTNextLine() {
  SecmZTrack3DParams& p = ZT();
  if (p.line + 1 < p.lines) {
    ScanFlag_SECMScan = kZTGotoXX;
    return;
  }
  // After the last line XX is sent to that line's nominal end. The line's own move was commanded 1
  // % past it and halted once all points were in.
  double end = p.speed > 0.0 ? p.startXX + p.width : p.startXX - p.width;
  if (p.alternate) {
    end = p.speed > 0.0 ? (p.reverse ? p.startXX + p.width : p.startXX)
                        : (p.reverse ? p.startXX - p.width : p.startXX);
  }
  motor_lauf_SECMGlobal(kZTXX, end);
  ScanFlag_SECMScan = kZTBetween;
  DoStopScan_SECMZTrack3D();
}

void ZTCycle() {
  SecmZTrack3DParams& p = ZT();
  p.line = -1;
  WriteLine_TermIO("Cycle   1 of   1");
  if (!NewCycleGroup_SECMScan("ERROR: Could not create new Group in data tree")) {
    DoStopScan_SECMZTrack3D();
    return;
  }
  // A speed that is not positive starts with reverse lines.
  p.reverse = !(p.speed > 0.0);
  ScanParam_SECMScan.traceCount = p.tracesPerSweep;
  TraceCount_SECMScan = p.tracesPerSweep;
  // 100 µm at 20 µm/s over 100 points gives 0.05 s a point, and the x step is 100e-6/99 m.
  if (!OpenSeries_SECMScan(p.points, p.lines, p.width / std::fabs(p.speed) / p.points, "m",
                           p.width / 1e6 / (p.points - 1))) {
    DoStopScan_SECMZTrack3D();
    return;
  }
  ZTNextLine();
}

void ZTAtYY() {
  SecmZTrack3DParams& p = ZT();
  if (ZTWaiting()) return;
  WriteLn_TermIO();
  Update_SECM_State_SECMGlobal();
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  if (p.line > 0 && !CreateNextSweep_SECMAq(p.line + 1)) {
    WriteLine_TermIO("next sweep could not be created.");
    DoStopScan_SECMZTrack3D();
    return;
  }
  p.pointIndex = 0;
  ztWaitUntil_ = Now_SECMGlobal() + p.lineWait;
  ScanFlag_SECMScan = kZTStartLine;
}

void ZTStartLine() {
  SecmZTrack3DParams& p = ZT();
  if (Now_SECMGlobal() < ztWaitUntil_) return;
  const double r = HW_SECMGlobal.encoderResolution;
  // The point spacing, compared in hundredths, must not fall below the encoder resolution. Width
  // 10 over 101 points gives 0.1, or 10, which passes with r = 0.05 (5) but not with r = 0.2 (20).
  // A resolution of zero or below is refused too.
  if (!(r > 0.0) || std::lround(p.width / (p.points - 1) * 100.0) < std::lround(100.0 * r)) {
    OK_Alert("Desired resolution is too low");
    DoStopScan_SECMZTrack3D();
    return;
  }
  WriteString_TermIO("     Line Scan ");
  WriteInt_TermIO(p.line + 1, 3);
  WriteString_TermIO(" of ");
  WriteInt_TermIO(p.lines, 3);
  WriteLn_TermIO();
  // Z tracking is paused while the board records the line.
  DoPauseZTrack_SECMShearForce();
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  // With alternation the line starts where XX stands; otherwise it starts at startXX. The board
  // gets start and spacing in encoder counts: x = 50 with r = 0.1 is 500.
  const double x = p.alternate ? motor_xxpos_SECMGlobal : p.startXX;
  Do_Init_RT_Parameters_SECMGlobal(static_cast<int32_t>(std::lround(x / r)), p.width / (p.points - 1) / r, 0.0,
                                   p.width, p.speed, 0.0, 0.0, static_cast<uint32_t>(p.points), p.inputKinds[0],
                                   p.inputKinds[1], p.inputKinds[2], 15);
  const double v = std::fabs(p.speed);
  // XX moves 1 % beyond the width at |speed|, backwards on reverse lines; it is halted once all
  // points are in.
  motor_move_by_SECMGlobal(kZTXX, p.reverse ? -v : v, motor_xxpos_SECMGlobal, p.width + p.width / 100.0);
  ScanFlag_SECMScan = kZTLine;
}

void ZTReadLine() {
  SecmZTrack3DParams& p = ZT();
  if (GetScanState_SECMGlobal() == 3) {
    WriteToLog_LogUtil("ZTrack3D.DoLineScan: ScanState = Aborted -~ call DoStpScan");
    // Stopped means stopped: the line is neither read on nor completed.
    DoStopScan_SECMZTrack3D();
    return;
  }
  // Reverse lines fill the sweep from the last point down: with 100 points and 30 in, the next
  // write is at 69.
  int32_t at = p.reverse ? p.points - p.pointIndex - 1 : p.pointIndex;
  const int32_t stored = DrainBuffer_SECMAq(p.line + 1, at, p.reverse ? -1 : 1, p.points - p.pointIndex,
                                            p.inputKinds, p.tracesPerSweep);
  if (stored < 0) {
    DoStopScan_SECMZTrack3D();
    return;
  }
  p.pointIndex += stored;
  if (p.pointIndex < p.points) return;
  // Once the line is full, the motor stops, the board task ends and Z tracking resumes before the
  // sweep goes to disk; a failed write ends the scan.
  motor_halt_SECMGlobal();
  DoStopScanTask_SECMGlobal();
  DoStartZTrack_SECMShearForce();
  ScanFlag_SECMScan = kZTBetween;
  if (!WriteSweepToDisk_SECMAq(p.line + 1)) {
    DoStopScan_SECMZTrack3D();
    return;
  }
  // The direction flips only after a line has been written.
  if (p.alternate) p.reverse = !p.reverse;
  ZTNextLine();
}

}  // namespace

void InitModule_SECMZTrack3D() {
  ScanParam_SECMZTrack3D = SecmZTrack3DParams{};
  ztWaitUntil_ = 0.0;
}

void InitParameters_SECMZTrack3D() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmZTrack3DParams& p = ZT();
  p = SecmZTrack3DParams{};
  p.width = in.width;
  p.height = in.height;
  p.speed = SpeedAndDirection_SECMScan;
  // The Y spacing is height over lines less one, or 0 for one line or none.
  p.yResolution = in.ySamples > 1 ? in.height / (in.ySamples - 1) : 0.0;
  p.startZ = piezo_get_z_pos_SECMGlobal();
  p.startXX = xx_sollpos_SECMGlobal;
  p.startYY = yy_sollpos_SECMGlobal;
  p.startZZ = zz_sollpos_SECMGlobal;
  p.lineWait = in.lineWait;
  p.points = in.xSamples;
  p.lines = in.ySamples;
  const uint8_t measured = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  const auto regulation = static_cast<uint8_t>(GetRegulationInput_SECMShearForce());
  p.inputKinds[0] = measured;
  // When the regulation input is the measured one, two traces are recorded. Otherwise the
  // regulation input goes second as regulation + 1 and the Z piezo third.
  if (regulation == measured) {
    p.inputKinds[1] = kZPiezoInput;
    p.tracesPerSweep = 2;
  } else {
    p.inputKinds[1] = static_cast<uint8_t>(regulation + 1);
    p.inputKinds[2] = kZPiezoInput;
    p.tracesPerSweep = 3;
  }
  ScanParam_SECMScan.mode = ScanMode_SECMScan::ZTrack3D;
}

void DoStartScan_SECMZTrack3D() {
  SecmZTrack3DParams& p = ZT();
  if (!IsZTrackActive_SECMShearForce()) {
    OK_Alert("Please turn ON Z-Tracking in the Const. Dist. Dialog before starting this Scan Type!");
    StopScan_SECMScan();
    return;
  }
  // Every spacing divides by the count less one.
  if (p.points < 2 || p.lines < 2 || !(p.width > 0.0)) {
    WriteLine_TermIO("Murovelde: a surface-tracked scan needs a width and at least 2 points and 2 lines.");
    StopScan_SECMScan();
    return;
  }
  // The limit is 100 samples a second plus one: 50 µm at 10 µm/s takes 5 s, so 501 points. More
  // are refused, and the window's sample count is set to that maximum.
  const auto most = static_cast<int32_t>(std::lround(100.0 * p.width / std::fabs(p.speed)) + 1);
  if (p.points > most) {
    Inputs_SECMScan.xSamples = most;
    WriteString_TermIO("Murovelde: too many samples. Max samples = ");
    WriteInt_TermIO(most, 0);
    WriteLn_TermIO();
    StopScan_SECMScan();
    return;
  }
  p.startTime = Get_timer_SECMGlobal();
  WriteLine_TermIO("--> ZTrack 3D Scan started");
  ASI_setServoAxis_SECMGlobal(kZTXX, 2);
  ZTCycle();
}

void DoScan_SECMZTrack3D() {
  SecmZTrack3DParams& p = ZT();
  switch (ScanFlag_SECMScan) {
    case kZTGotoXX:
      motor_lauf_SECMGlobal(kZTXX, ZTLineStartXX());
      // Clearing the wait leaves kZTAtXX waiting only for the motors.
      ztWaitUntil_ = 0.0;
      ScanFlag_SECMScan = kZTAtXX;
      break;
    case kZTAtXX:
      if (ZTWaiting()) return;
      WriteString_TermIO(p.reverse ? "NewY:   <--  " : "NewY:   -->  ");
      ScanFlag_SECMScan = kZTGotoYY;
      break;
    case kZTGotoYY:
      motor_lauf_SECMGlobal(kZTYY, p.startYY + (p.line + 1) * p.height / (p.lines - 1));
      ++p.line;
      ScanFlag_SECMScan = kZTAtYY;
      break;
    case kZTAtYY: ZTAtYY(); break;
    case kZTStartLine: ZTStartLine(); break;
    case kZTLine: ZTReadLine(); break;
    // The flag stays here after the last line; within a scan, ZTNextLine replaces it in the same
    // call.
    case kZTBetween: break;
    case kZTBackLateral:
      motor_lauf_SECMGlobal(kZTYY, p.startYY);
      motor_lauf_SECMGlobal(kZTXX, p.startXX);
      ztWaitUntil_ = Now_SECMGlobal() + 0.2;
      ScanFlag_SECMScan = kZTBackWait;
      break;
    case kZTBackWait:
      if (ZTWaiting()) return;
      // Z tracking is synchronised only after XX and YY have settled at the start.
      SyncZTrack_SECMShearForce();
      ScanFlag_SECMScan = kZTBackDone;
      break;
    case kZTBackDone:
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    default: UnknownFlag_SECMScan("ZTrack 3D Scan: unknown scan flag:"); break;
  }
}

void DoGotoStart_SECMZTrack3D() {
  DoPauseZTrack_SECMShearForce();
  // The piezo is driven to 1 below half its range: a range of 100 gives 49, reached by moving the
  // difference from its present position at speed 25.
  const double top = HW_SECMGlobal.zPiezoRange / 2.0 - 1.0;
  piezo_z_relax_SECMGlobal(top - piezo_get_z_pos_SECMGlobal(), top, 25.0, false);
  ScanFlag_SECMScan = kZTBackLateral;
}

void DoStopScan_SECMZTrack3D() {
  WriteToLog_LogUtil("ZTrack3D.DoStopScan");
  StopScan_SECMScan();
}
