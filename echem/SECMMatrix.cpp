/*
 * Runs the matrix scans as a state machine that the scan task steps through DoScan_SECMMatrix, one
 * ScanFlag_SECMScan state per call, so no step blocks the main loop. InitParameters_SECMMatrix
 * copies the Scan window's values into ScanParam_SECMMatrix. DoStartScan_SECMMatrix checks them
 * and opens the first cycle. Each line then moves the probe to its start and sets the line's Y
 * position and Z offset. At each point the Z piezo is placed and left to settle, then the point
 * protocol runs until it reports its end. DoGotoStart_SECMMatrix starts a separate chain of states
 * that lifts Z, returns Y then X to the start and ramps Z back down.
 */
#include "echem/SECMMatrix.h"

#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOStore.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>

// The one parameter set of the running matrix scan; every helper below reaches it through S().
SecmMatrixParams ScanParam_SECMMatrix;

namespace {

// The ScanFlag_SECMScan values DoScan_SECMMatrix dispatches on: kCycleStart is used only by the
// fast scan, 15 to 18 only by the return to the start, and kBetweenLines takes no action.
constexpr int16_t kPoint = 1, kLineStart = 2, kLinePosition = 3, kProtocol = 4, kBetweenLines = 5, kCycleStart = 6,
                  kGotoYStart = 15, kWaitForYStart = 16, kWaitForXStart = 17, kStartReached = 18;

constexpr uint8_t kXPiezo = static_cast<uint8_t>(SecmAxis::XPiezo);
constexpr uint8_t kYPiezo = static_cast<uint8_t>(SecmAxis::YPiezo);
constexpr uint8_t kZPiezo = static_cast<uint8_t>(SecmAxis::ZPiezo);
constexpr uint8_t kXX = static_cast<uint8_t>(SecmAxis::XX);
constexpr uint8_t kYY = static_cast<uint8_t>(SecmAxis::YY);

SecmMatrixParams& S() { return ScanParam_SECMMatrix; }

// The end of a settling wait, and whether the point step is in it.
double waitUntil_ = 0.0;
bool settling_ = false;

void Line(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

// The Z piezo's window is ±half its range around the middle, in µm, the same bound piezo_set_z_104
// clamps to.
double HalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }
uint8_t XAxis() { return S().fast ? kXPiezo : kXX; }
uint8_t YAxis() { return S().fast ? kYPiezo : kYY; }
// The piezo stage is never asked about motion, so for the fast scan every wait on Moving() passes
// at once and only the timed waits hold it.
bool Moving() { return !S().fast && motor_IsMoving_SECMGlobal(); }

// Example: width 100 µm over 5 points gives 25 µm; it needs xSamples of at least 2, which
// DoStartScan_SECMMatrix checks.
double Spacing() { return S().width / (S().xSamples - 1); }
// A single line gets a spacing of 0, so its Y target is startY and its Y offset stays 0.
double LineSpacing() { return S().ySamples > 1 ? S().height / (S().ySamples - 1) : 0.0; }

// Forward lines run the first line's way; without back-and-forth lines
// every line does.
bool Forward() {
  const SecmMatrixParams& p = S();
  if (!p.alternate) return true;
  const bool firstReverse = !p.fast && !(p.speed > 0.0);
  return p.reverse == firstReverse;
}

// The motors' first line runs down the axis when the speed is not above 0.
double Direction() { return !S().fast && !(S().speed > 0.0) ? -1.0 : 1.0; }

double PointX() {
  const SecmMatrixParams& p = S();
  // Example: width 100, 5 points, point 1 lies 25 µm along; a forward line puts it at startX + 25,
  // a backward one at startX + 75, both times Direction().
  const double along = p.point * Spacing();
  return p.startX + Direction() * (Forward() ? along : p.width - along);
}

// Measured from the line's origin side, so the X slope lifts the tip the
// same way on lines of both directions.
double BaseZ() {
  const SecmMatrixParams& p = S();
  // Example: xSlope 0.01, width 100: point 0 of a backward line sits 100 µm from the origin side
  // and gets startZ + 1.
  const double along = p.point * Spacing();
  return p.startZ + (Forward() ? along : p.width - along) * p.xSlope;
}

// Whether the next point's tip lies higher, so that the tip must rise before
// the probe moves there.
bool Uphill() { return Forward() ? S().xSlope > 0.0 : !(S().xSlope > 0.0); }

// baseZ and yOffsetZ add up; piezo_set_z_104 adds the drift compensation back and clamps the sum
// to the window.
void DriveZ() { motor_lauf_SECMGlobal(kZPiezo, S().baseZ + S().yOffsetZ); }

const char* Name() { return S().fast ? "Fast Matrix Scan" : "Matrix Scan"; }

void NewCycle();

// Opens the next line, or the next cycle once all ySamples lines are done; the X move goes to the
// line's first point, which is the far end on a backward line.
void NextLine() {
  SecmMatrixParams& p = S();
  if (p.line >= p.ySamples) {
    NewCycle();
    return;
  }
  if (!p.fast) KeepDefaultSpeed_SECMScan();
  p.point = 0;
  p.targetX = PointX();
  // Without back-and-forth lines a falling X slope leaves the tip lowest at the previous line's
  // end; going back to startZ raises it before the move back to the origin side.
  if (p.xSlope < 0.0 && !p.alternate) p.baseZ = p.startZ;
  DriveZ();
  motor_lauf_SECMGlobal(XAxis(), p.targetX);
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  // line counts from 1 once opened, so the Y target, Y offset and row all use line − 1.
  ++p.line;
  ScanFlag_SECMScan = kLineStart;
}

void NewCycle() {
  SecmMatrixParams& p = S();
  // cycles is 1 from InitParameters_SECMMatrix, so the second call ends the scan.
  if (p.cycle >= p.cycles) {
    DoStopScan_SECMMatrix();
    return;
  }
  if (!NewCycleGroup_SECMScan("ERROR: Could not create new Group in data tree")) {
    DoStopScan_SECMMatrix();
    return;
  }
  if (PulsedGroup* g = NewestGroup_SECMScan()) {
    // The group stores the matrix size in metres; the scan keeps µm.
    g->matrixWidth = 1e-6 * p.width;
    g->matrixHeight = 1e-6 * p.height;
  }
  p.point = 0;
  p.line = 0;
  p.targetX = p.startX;
  p.baseZ = p.startZ;
  // reverse starts where Forward() counts the first line as forward.
  p.reverse = !p.fast && !(p.speed > 0.0);
  ++p.cycle;
  if (p.fast) {
    motor_lauf_SECMGlobal(kXPiezo, p.startX);
    // The piezo settles for a second: a state of its own, the main loop
    // runs on meanwhile.
    waitUntil_ = Now_SECMGlobal() + 1.0;
    ScanFlag_SECMScan = kCycleStart;
    return;
  }
  // NextLine's X move to point 0 of the first line goes to startX as well, since that line is
  // forward.
  KeepDefaultSpeed_SECMScan();
  motor_lauf_SECMGlobal(kXX, p.startX);
  NextLine();
}

void LineStartReached() {
  if (Moving()) return;
  SecmMatrixParams& p = S();
  p.baseZ = BaseZ();
  DriveZ();
  const double yOffset = (p.line - 1) * LineSpacing() * p.ySlope;
  if (!(p.ySlope < 0.0)) {
    p.yOffsetZ = yOffset;
    DriveZ();
  }
  p.targetY = p.startY + (p.line - 1) * LineSpacing();
  motor_lauf_SECMGlobal(YAxis(), p.targetY);
  // The Y move gets at least 0.5 s; for the fast scan this is its only wait.
  waitUntil_ = Now_SECMGlobal() + 0.5;
  ScanFlag_SECMScan = kLinePosition;
}

void LinePositionReached() {
  if (Now_SECMGlobal() < waitUntil_ || Moving()) return;
  SecmMatrixParams& p = S();
  if (p.ySlope < 0.0) p.yOffsetZ = (p.line - 1) * LineSpacing() * p.ySlope;
  // The scan speed is set only now, after the line-start and Y moves ran at the default speed; its
  // sign only carries the direction.
  if (!p.fast) motor_set_velocity_SECMGlobal(std::fabs(p.speed));
  DriveZ();
  ScanFlag_SECMScan = kPoint;
}

void RunProtocol() {
  ScanFlag_SECMScan = kProtocol;
  // The protocol's own acquisitions must not wipe what the scan shows.
  if (!RunPointProtocol_SECMScan(S().protocolName, false)) DoStopScan_SECMMatrix();
}

// Runs over several calls: the first places Z for the point and starts a 0.2 s settle, later calls
// wait it out and start the protocol; settling_ tells them apart.
void PointStep() {
  SecmMatrixParams& p = S();
  if (!settling_) {
    Update_SECM_State_SECMGlobal();
    // point reaches xSamples only after ProtocolWait stepped past the last point, which ends the
    // line; with back-and-forth lines the direction flips for the next.
    if (p.point >= p.xSamples) {
      ScanFlag_SECMScan = kBetweenLines;
      if (p.alternate) p.reverse = !p.reverse;
      NextLine();
      return;
    }
    if (Moving()) return;
    // Lowers the tip to this point's height once the lateral move is done; on an uphill step
    // ProtocolWait already raised it before the move.
    p.baseZ = BaseZ();
    DriveZ();
    // Fresh readings of every axis, so the drift compensation compares current positions with the
    // targets.
    motor_get_pos_SECMGlobal(static_cast<uint8_t>(SecmAxis::All));
    waitUntil_ = Now_SECMGlobal() + 0.2;
    settling_ = true;
    return;
  }
  if (Now_SECMGlobal() < waitUntil_) return;
  settling_ = false;
  motor_compensate_drift_SECMGlobal();
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("total XX pos: ");
    WriteRealFixed_TermIO(motor_xxpos_SECMGlobal + motor_x_drift_comp_SECMGlobal, 10, 3);
    WriteString_TermIO(", total YY pos: ");
    WriteRealFixed_TermIO(motor_yypos_SECMGlobal + motor_y_drift_comp_SECMGlobal, 10, 3);
    WriteLn_TermIO();
  }
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  RunProtocol();
}

void ProtocolWait() {
  SecmMatrixParams& p = S();
  const int32_t state = PointProtocolState_SECMScan();
  // Above 0 while the protocol runs, below 0 when it failed, 0 at its end.
  if (state > 0) return;
  if (state < 0) {
    DoStopScan_SECMMatrix();
    return;
  }
  ++p.point;
  p.targetX = PointX();
  // After the last point nothing is moved, yet the flag returns to kPoint so PointStep ends the
  // line.
  if (p.point < p.xSamples) {
    // BaseZ now uses the incremented point, the next point's height, so the tip rises before the X
    // move; downhill it stays until PointStep lowers it after the move.
    if (Uphill()) p.baseZ = BaseZ();
    DriveZ();
    motor_lauf_SECMGlobal(XAxis(), p.targetX);
  }
  ScanFlag_SECMScan = kPoint;
}

}  // namespace

void InitModule_SECMMatrix() {
  ScanParam_SECMMatrix = SecmMatrixParams{};
  waitUntil_ = 0.0;
  settling_ = false;
}

void InitParameters_SECMMatrix(bool fast) {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmMatrixParams& p = S();
  p = SecmMatrixParams{};
  p.fast = fast;
  p.width = in.width;
  p.height = in.height;
  // The fast scan's speed is 0; Direction() is +1 for it regardless.
  p.speed = fast ? 0.0 : SpeedAndDirection_SECMScan;
  p.stepTime = in.stepTime;
  p.yResolution = in.ySamples > 1 ? in.height / (in.ySamples - 1) : 0.0;
  // The motors' slopes follow the first line's direction; the piezo stage's
  // run against its axes.
  const bool negate = fast || !(p.speed > 0.0);
  p.xSlope = negate ? -in.xSlope : in.xSlope;
  p.ySlope = negate ? -in.ySlope : in.ySlope;
  // startZ leaves out the drift compensation because piezo_set_z_104 adds it back on every DriveZ.
  p.startZ = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  // The motors start from their last targets, not from readings.
  p.startX = fast ? motor_xpos_SECMGlobal : xx_sollpos_SECMGlobal;
  p.startY = fast ? motor_ypos_SECMGlobal : yy_sollpos_SECMGlobal;
  p.startZZ = zz_sollpos_SECMGlobal;
  p.targetX = p.startX;
  p.xSamples = in.xSamples;
  p.ySamples = in.ySamples;
  p.alternate = in.alternate;
  p.cycles = 1;
  static_assert(sizeof p.protocolName == sizeof in.sequence);
  // The whole buffer is copied and its last byte set to the terminator, so an unterminated name is
  // cut to 40 characters.
  std::memcpy(p.protocolName, in.sequence, sizeof p.protocolName);
  p.protocolName[sizeof p.protocolName - 1] = '\0';
  settling_ = false;
  ScanParam_SECMScan.mode = fast ? ScanMode_SECMScan::FastMatrix : ScanMode_SECMScan::Matrix;
}

void DoStartScan_SECMMatrix() {
  SecmMatrixParams& p = S();
  TreeNode protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(StrRef::FromC(p.protocolName), protocol, 0)) {
    OK_Alert("Please specify a sequence to run");
    StopScan_SECMScan();
    return;
  }
  // The point spacing divides by the count less one.
  if (p.xSamples < 2 || p.ySamples < 1 || !(p.width > 0.0)) {
    Line("Murovelde: a matrix needs a width and at least 2 points a line.");
    StopScan_SECMScan();
    return;
  }
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  // The fast scan must fit below the X and Y piezos' upper ends from piezo_XY_get_max_SECMGlobal.
  if (p.fast && (p.startX + p.width > piezo_XY_get_max_SECMGlobal(1) ||
                 p.startY + p.height > piezo_XY_get_max_SECMGlobal(2))) {
    OK_Alert("Scan aborted! Piezo out of range!");
    DoStopScan_SECMMatrix();
    return;
  }
  const double z = piezo_get_z_pos_SECMGlobal();
  const double sx = p.xSlope, sy = p.ySlope;
  // The three corners away from the start must lie strictly inside the Z window. Example: window
  // ±50, z 10, width 100 and xSlope 0.3 give 40, accepted; height 100 and ySlope 0.1 add 10, so
  // the far corner at 50 is rejected.
  for (const double corner : {z + p.width * sx + p.height * sy, z + p.width * sx, z + p.height * sy}) {
    if (!(corner > -HalfRange() && corner < HalfRange())) {
      OK_Alert("Slope cannot be compensated: piezo out of range!");
      StopScan_SECMScan();
      return;
    }
  }
  p.yOffsetZ = 0.0;
  Line(p.fast ? "--> Fast Matrix Scan started " : "--> Matrix Scan started ");
  NewCycle();
}

void DoScan_SECMMatrix() {
  SecmMatrixParams& p = S();
  switch (ScanFlag_SECMScan) {
    case kPoint: PointStep(); break;
    case kLineStart: LineStartReached(); break;
    case kLinePosition: LinePositionReached(); break;
    case kProtocol: ProtocolWait(); break;
    case kBetweenLines: break;
    case kCycleStart:
      if (Now_SECMGlobal() >= waitUntil_) NextLine();
      break;
    // The return to the start: Y first, then X, each waited for, then the Z piezo is ramped at 25
    // µm/s from the top of its window down to startZ.
    case kGotoYStart:
      motor_lauf_SECMGlobal(YAxis(), p.startY);
      ScanFlag_SECMScan = kWaitForYStart;
      break;
    case kWaitForYStart:
      if (Moving()) return;
      motor_lauf_SECMGlobal(XAxis(), p.startX);
      ScanFlag_SECMScan = kWaitForXStart;
      break;
    case kWaitForXStart:
      if (Moving()) return;
      piezo_z_relax_SECMGlobal(p.startZ - HalfRange(), p.startZ, 25.0, false);
      ScanFlag_SECMScan = kStartReached;
      break;
    case kStartReached:
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    default:
      UnknownFlag_SECMScan(p.fast ? "Fast Matrix Scan: unknown scan flag: " : "Matrix Scan: unknown scan flag: ");
      break;
  }
}

void DoGotoStart_SECMMatrix() {
  // Ramps the Z piezo from its present position up to the top of its window before any lateral
  // move of the return.
  piezo_z_relax_SECMGlobal(HalfRange() - piezo_get_z_pos_SECMGlobal(), HalfRange(), 25.0, false);
  ScanFlag_SECMScan = kGotoYStart;
}

void DoStopScan_SECMMatrix() {
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO(StrRef::FromC(Name()));
    Line(".DoStopScan");
  }
  StopScan_SECMScan();
  StopSeq_ProtRun();
  if (Storing_FileIO()) NewGroup_FileIO();
}

int16_t ColumnOfPoint_SECMMatrix() {
  const SecmMatrixParams& p = S();
  // Example: 5 points, point 1 on a reverse line is column 3.
  return static_cast<int16_t>(p.reverse ? p.xSamples - 1 - p.point : p.point);
}

// 0 also before the first line is opened.
int16_t RowOfPoint_SECMMatrix() { return static_cast<int16_t>(S().line > 0 ? S().line - 1 : 0); }
