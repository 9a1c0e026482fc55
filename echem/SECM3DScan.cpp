/*
 * Runs an area scan, or with depth a depth scan: lines of xSamples points along XX, stepped
 * ySamples times along YY, or downward along ZZ for depth. The scan is driven by ScanFlag_SECMScan
 * each time DoScan_SECM3DScan is polled. DoStartScan_SECM3DScan checks ScanParam_SECM3DScan and
 * calls NewCycle, which opens a series. Each line then passes through NextLine, the move to the
 * line's XX start, the step to the next line position, the line wait, StartLine and ReadLine.
 * After the last line comes CycleEnd and CycleTest. On area scans the piezo's Z correction for
 * each XX and YY move is split via xSlope_ and ySlope_ into a part made before the move and a part
 * made after it.
 */
#include "echem/SECM3DScan.h"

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
#include "echem/SECMSettings.h"
#include "shell/Alert.h"

#include <cmath>

Secm3DParams ScanParam_SECM3DScan;

namespace {

// Steps of both scans.
constexpr int16_t kWaitForLinePosition = 1, kReadLine = 2, kBetweenLines = 3, kNewCycle = 4, kLineStart = 5,
                  kWaitForLineStart = 6, kGotoLineStart = 7, kGotoLinePosition = 8, kGotoMotorStart = 16,
                  kWaitForMotorStart = 17, kStartReached = 18;

constexpr uint8_t kXX = static_cast<uint8_t>(SecmAxis::XX);
constexpr uint8_t kYY = static_cast<uint8_t>(SecmAxis::YY);
constexpr uint8_t kZZ = static_cast<uint8_t>(SecmAxis::ZZ);

Secm3DParams& S() { return ScanParam_SECM3DScan; }

// The Z corrections of the pending XX and YY moves, and whether each is
// made after its move (downhill) rather than before it (uphill).
SlopeStep_SECMScan xSlope_, ySlope_;
// The end of a line wait or of the settling before the go back's check.
double waitUntil_ = 0.0;

void Line(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

double HalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }

// Moves the piezo by `distance` from where it stands now.
void Relax(double distance) {
  piezo_z_relax_SECMGlobal(distance, piezo_get_z_pos_SECMGlobal() + distance, 25.0, false);
}

// Without alternate, every line starts at startXX. With alternate, for example startXX 0 and width
// 100: at speed > 0 forward lines start at 0 and reverse lines at 100; at speed < 0 they start at
// −100 and 0.
double LineStart() {
  const Secm3DParams& p = S();
  if (!p.alternate) return p.startXX;
  if (p.reverse) return p.speed > 0.0 ? p.startXX + p.width : p.startXX;
  return p.speed > 0.0 ? p.startXX : p.startXX - p.width;
}

// Where XX is sent after the last line. For example, startXX 0 and width 100 at speed > 0: 100
// without alternate, and 100 or 0 with alternate, depending on the last direction.
double CycleEnd() {
  const Secm3DParams& p = S();
  if (p.alternate) {
    if (p.speed > 0.0) return p.reverse ? p.startXX + p.width : p.startXX;
    return p.reverse ? p.startXX - p.width : p.startXX;
  }
  return p.speed > 0.0 ? p.startXX + p.width : p.startXX - p.width;
}

// Where the next line lies on the stepped axis.
double NextPosition() {
  const Secm3DParams& p = S();
  const double step = (p.line + 1) * p.height / (p.ySamples - 1);
  return p.depth ? p.startZZ - step : p.startYY + step;
}

// Where the last line left the probe, as the controller tells it: the
// position the refresh keeps is not the line's end, and a correction taken
// from it would leave the tip down on the way back up a tilted sample. The
// demonstration's probe stands where it was sent.
double PresentXX() { return SECM_Demo_SECMGlobal ? xx_sollpos_SECMGlobal : motor_get_pos_SECMGlobal(kXX); }

void CycleTest() {
  // kBetweenLines makes the poll idle until the next step is set.
  ScanFlag_SECMScan = kBetweenLines;
  if (S().cycle < S().cycles) {
    // Before another cycle the piezo is raised to the top of its range.
    piezo_z_relax_SECMGlobal(HalfRange() - piezo_get_z_pos_SECMGlobal(), HalfRange(), 25.0, false);
    ScanFlag_SECMScan = kNewCycle;
  } else {
    StopScan_SECMScan();
  }
}

void NextLine() {
  Secm3DParams& p = S();
  // The last line has been read, so XX goes to the cycle's end and the cycle count decides.
  if (p.line + 1 >= p.ySamples) {
    motor_lauf_SECMGlobal(kXX, CycleEnd());
    CycleTest();
    return;
  }
  KeepDefaultSpeed_SECMScan();
  if (!p.depth) {
    // The Z correction for the XX move back to the line's start. An uphill part is made at once,
    // before the move.
    xSlope_ = SlopeStepFor_SECMScan(p.xSlope, LineStart() - PresentXX());
    if (!xSlope_.after) Relax(xSlope_.change);
  }
  ScanFlag_SECMScan = kGotoLineStart;
}

void NewCycle() {
  Secm3DParams& p = S();
  ++p.cycle;
  p.line = -1;
  WriteString_TermIO("Cycle ");
  WriteInt_TermIO(p.cycle, 3);
  WriteString_TermIO(" of ");
  WriteInt_TermIO(p.cycles, 3);
  WriteLn_TermIO();
  // Each further cycle is a series of its own in a group of its own.
  if (p.cycle > 1) {
    Stop_SECMAq();
    if (!NewCycleGroup_SECMScan("ERROR: Could not create new Group in data tree")) {
      StopScan_SECMScan();
      return;
    }
  }
  // Each cycle starts in the direction of the speed's sign.
  p.reverse = !(p.speed > 0.0);
  // The sample interval is the line's time over the points, and the X step is given in metres.
  if (!OpenSeries_SECMScan(p.xSamples, p.ySamples, p.width / std::fabs(p.speed) / p.xSamples, "m",
                           p.width / 1e6 / (p.xSamples - 1))) {
    StopScan_SECMScan();
    return;
  }
  NextLine();
}

void WaitForLineStart() {
  if (motor_IsMoving_SECMGlobal()) return;
  Secm3DParams& p = S();
  double c = 0.0;
  if (p.depth) {
    Line(p.reverse ? "NewZ:   <--  " : "NewZ:   -->  ");
  } else {
    // Combines the XX move's deferred downhill part with the uphill part of the coming YY step,
    // made in one relax before the step.
    c = xSlope_.After();
    Line(p.reverse ? "NewY:   <--  " : "NewY:   -->  ");
    ySlope_ = SlopeStepFor_SECMScan(p.ySlope, NextPosition() - motor_yypos_SECMGlobal);
    if (!ySlope_.after) c += ySlope_.change;
  }
  Relax(c);
  ScanFlag_SECMScan = kGotoLinePosition;
}

void WaitForLinePosition() {
  if (motor_IsMoving_SECMGlobal()) return;
  Secm3DParams& p = S();
  Update_SECM_State_SECMGlobal();
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  // The first line's sweep is not created here; later lines each get a new sweep numbered line +
  // 1.
  if (p.line > 0 && !CreateNextSweep_SECMAq(p.line + 1)) {
    Line("next sweep could not be created.");
    StopScan_SECMScan();
    return;
  }
  // The downhill part of the YY correction is made once the step is done.
  Relax(!p.depth ? ySlope_.After() : 0.0);
  waitUntil_ = Now_SECMGlobal() + p.lineWait;
  ScanFlag_SECMScan = kLineStart;
}

void StartLine() {
  // The line wait is a state of its own: the main loop runs on meanwhile.
  if (Now_SECMGlobal() < waitUntil_) return;
  Secm3DParams& p = S();
  p.pointsStored = 0;
  const double r = HW_SECMGlobal.encoderResolution;
  // The point spacing, taken to 0.01, must be at least the encoder resolution. For example, width
  // 10 over 101 points is 0.1, giving 10, against r = 0.05, giving 5, which passes. A resolution
  // of 0 or less always fails.
  if (std::lround(p.width / (p.xSamples - 1) * 100.0) < std::lround(100.0 * r) || !(r > 0.0)) {
    OK_Alert("Desired resolution is too low");
    StopScan_SECMScan();
    return;
  }
  // An alternating scan starts the counts where XX stands; otherwise it starts at startXX.
  const double x = p.alternate ? motor_xxpos_SECMGlobal : p.startXX;
  WriteString_TermIO("     Line Scan ");
  WriteInt_TermIO(p.line + 1, 3);
  WriteString_TermIO(" of ");
  WriteInt_TermIO(p.ySamples, 3);
  WriteLn_TermIO();
  // The slope's sign follows the line's direction; a depth scan has none.
  const double slope = p.depth ? 0.0 : (p.reverse ? -p.xSlope : p.xSlope);
  Do_Init_RT_Parameters_SECMGlobal(static_cast<int32_t>(std::lround(x / r)), p.width / (p.xSamples - 1) / r, slope,
                                   p.width, p.speed, 0.0, 0.0, static_cast<uint32_t>(p.xSamples), p.inputKinds[0],
                                   p.inputKinds[1], p.inputKinds[2], 1);
  const double v = std::fabs(p.speed);
  // The move covers the width plus 1 %.
  motor_move_by_SECMGlobal(kXX, p.reverse ? -v : v, motor_xxpos_SECMGlobal, p.width + p.width / 100.0);
  ScanFlag_SECMScan = kReadLine;
}

void ReadLine() {
  Secm3DParams& p = S();
  // A reverse line fills the sweep from its end: with 100 points and none stored yet, the first
  // point goes to index 99.
  int32_t at = p.reverse ? p.xSamples - p.pointsStored - 1 : p.pointsStored;
  const int32_t stored = DrainBuffer_SECMAq(p.line + 1, at, p.reverse ? -1 : 1, p.xSamples - p.pointsStored,
                                            p.inputKinds, ScanParam_SECMScan.traceCount);
  if (stored < 0) {
    StopScan_SECMScan();
    return;
  }
  p.pointsStored += stored;
  if (p.pointsStored < p.xSamples) return;
  // Once the line is full, the motor and the scan task are stopped before the next line.
  motor_halt_SECMGlobal();
  DoStopScanTask_SECMGlobal();
  ScanFlag_SECMScan = kBetweenLines;
  // With alternate each line runs opposite to the one before.
  if (p.alternate) p.reverse = !p.reverse;
  NextLine();
}

}  // namespace

void InitModule_SECM3DScan() {
  ScanParam_SECM3DScan = Secm3DParams{};
  xSlope_ = ySlope_ = SlopeStep_SECMScan{};
  waitUntil_ = 0.0;
}

void InitParameters_SECM3DScan(bool depth) {
  const SecmScanInputs& in = Inputs_SECMScan;
  Secm3DParams& p = S();
  // Clears every field first, so values from the previous scan do not carry over.
  p = Secm3DParams{};
  p.depth = depth;
  p.speed = SpeedAndDirection_SECMScan;
  // A speed of 0 counts as reverse.
  p.reverse = !(p.speed > 0.0);
  p.xSlope = depth ? 0.0 : in.xSlope;
  p.ySlope = depth ? 0.0 : in.ySlope;
  p.lineWait = in.lineWait;
  p.startXX = xx_sollpos_SECMGlobal;
  p.startYY = yy_sollpos_SECMGlobal;
  p.startZZ = zz_sollpos_SECMGlobal;
  p.startZ = motor_zpos_SECMGlobal;
  p.width = in.width;
  p.height = in.height;
  p.xSamples = in.xSamples;
  p.ySamples = in.ySamples;
  p.alternate = in.alternate;
  // InitParameters sets one cycle.
  p.cycles = 1;
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  p.inputKinds[1] = in.channel[1];
  p.inputKinds[2] = in.channel[2];
  ScanParam_SECMScan.mode = depth ? ScanMode_SECMScan::Depth : ScanMode_SECMScan::Raster3D;
}

void DoStartScan_SECM3DScan() {
  Secm3DParams& p = S();
  // Both spacings divide by the count less one.
  if (p.xSamples < 2 || p.ySamples < 2 || !(p.width > 0.0)) {
    Line("Murovelde: a scan needs a width and at least 2 points and 2 lines.");
    StopScan_SECMScan();
    return;
  }
  // For example, width 50 at speed 10 gives 501 points at most.
  const int32_t possible = static_cast<int32_t>(std::lround(100.0 * p.width / std::fabs(p.speed))) + 1;
  if (possible < p.xSamples) {
    Inputs_SECMScan.xSamples = possible;
    WriteString_TermIO("Murovelde: too many samples. Max samples = ");
    WriteInt_TermIO(possible, 0);
    WriteLn_TermIO();
    StopScan_SECMScan();
    return;
  }
  p.startTime = Get_timer_SECMGlobal();
  if (!p.depth) {
    // The piezo must be able to follow the slope at the three far corners of the area, strictly
    // inside its range.
    const double sx = p.reverse ? -p.xSlope : p.xSlope;
    const double z = motor_zpos_SECMGlobal;
    for (const double corner : {z + p.width * sx + p.height * p.ySlope, z + p.width * sx, z + p.height * p.ySlope}) {
      if (!(corner > -HalfRange() && corner < HalfRange())) {
        OK_Alert("Slope cannot be compensated: piezo out of range!");
        StopScan_SECMScan();
        return;
      }
    }
  }
  Line(p.depth ? "--> Depth Scan started" : "--> 3D Scan started");
  ASI_setServoAxis_SECMGlobal(kXX, 2);
  NewCycle();
}

void DoScan_SECM3DScan() {
  Secm3DParams& p = S();
  switch (ScanFlag_SECMScan) {
    case kGotoLineStart:
      motor_lauf_SECMGlobal(kXX, LineStart());
      ScanFlag_SECMScan = kWaitForLineStart;
      break;
    case kWaitForLineStart: WaitForLineStart(); break;
    case kGotoLinePosition:
      // The line position is computed from the old line, then the line count advances.
      motor_lauf_SECMGlobal(p.depth ? kZZ : kYY, NextPosition());
      ++p.line;
      ScanFlag_SECMScan = kWaitForLinePosition;
      break;
    case kWaitForLinePosition: WaitForLinePosition(); break;
    case kLineStart: StartLine(); break;
    case kReadLine: ReadLine(); break;
    case kBetweenLines: break;
    case kNewCycle: NewCycle(); break;
    case kGotoMotorStart:
      // The stepped axis and XX are both sent back to where the scan began.
      motor_lauf_SECMGlobal(p.depth ? kZZ : kYY, p.depth ? p.startZZ : p.startYY);
      motor_lauf_SECMGlobal(kXX, p.startXX);
      // The motors' state is checked no sooner than 0.2 s after the moves are sent.
      waitUntil_ = Now_SECMGlobal() + 0.2;
      ScanFlag_SECMScan = kWaitForMotorStart;
      break;
    case kWaitForMotorStart:
      if (Now_SECMGlobal() < waitUntil_ || motor_IsMoving_SECMGlobal()) return;
      // The piezo returns to the height it had when the scan's parameters were taken.
      piezo_z_relax_SECMGlobal(p.startZ - HalfRange(), p.startZ, 25.0, false);
      ScanFlag_SECMScan = kStartReached;
      break;
    case kStartReached:
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    default: UnknownFlag_SECMScan(p.depth ? "Depth Scan: unknown scan flag: " : "3D Scan: unknown scan flag: "); break;
  }
}

void DoGotoStart_SECM3DScan() {
  // The piezo is raised to the top of its range before the motors go back.
  piezo_z_relax_SECMGlobal(HalfRange() - piezo_get_z_pos_SECMGlobal(), HalfRange(), 25.0, false);
  ScanFlag_SECMScan = kGotoMotorStart;
}
