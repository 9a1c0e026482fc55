/*
 * Runs the constant-distance matrix as a polled state machine. Each call of DoScan_SECMCDMatrix
 * reads ScanFlag_SECMScan, then either returns while a wait or motor move lasts or takes the next
 * step and sets the flag for the one after. A point goes through a lateral move, the board's
 * approach, a draw back by the measuring distance, the named protocol and a pull up; CDNextPoint,
 * CDNextLine and CDNewCycle hand on to each other as their counts run out. The parameter record,
 * the wait deadline, the phase counter and the raised distance are shared by every step, so
 * InitParameters_SECMCDMatrix must fill the record before DoStartScan_SECMCDMatrix runs.
 */
#include "echem/SECMCDMatrix.h"

#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOStore.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMConstDist.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstdio>
#include <cstring>

SecmCDMatrixParams ScanParam_SECMCDMatrix;

namespace {

// How far the tip was raised above the approach's end: the measuring
// distance, or nothing when that move was skipped; the pull-up counts from it.
double cdRaised_ = 0.0;

// Values of ScanFlag_SECMScan for this scan; DoScan_SECMCDMatrix reports any other value as
// unknown, and 15, 17 and 19 are the steps that bring the tip back to the start.
constexpr int16_t kAtX = 1, kAtLineStart = 2, kAtY = 3, kAtProtocol = 4, kAtApproach = 8, kCDBackRelaxed = 15,
                  kCDBackLateral = 17, kCDBackApproach = 19;

SecmCDMatrixParams& CM() { return ScanParam_SECMCDMatrix; }

// A fixed wait is a polled step; the phase of a point's measurement or of
// the go back's approach once it has ended.
double cdWaitUntil_ = 0.0;
int32_t cdPhase_ = 0;

constexpr uint8_t kNoInputs[3] = {0, 0, 0};

void CDWait(double seconds) { cdWaitUntil_ = Now_SECMGlobal() + seconds; }
// A step may go on once the deadline has passed and, for the motors' matrix only, once the motors
// have stopped; the fast matrix relies on the time alone.
bool CDWaiting() { return Now_SECMGlobal() < cdWaitUntil_ || (!CM().fast && motor_IsMoving_SECMGlobal()); }

// Z targets above half the piezo range are refused: each raise that would pass it warns and skips
// the move.
double CDHalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }
// The fast matrix moves the piezo stage's X and Y, the motors' matrix the XX and YY motors.
uint8_t LateralX() { return static_cast<uint8_t>(CM().fast ? SecmAxis::XPiezo : SecmAxis::XX); }
uint8_t LateralY() { return static_cast<uint8_t>(CM().fast ? SecmAxis::YPiezo : SecmAxis::YY); }
constexpr uint8_t kCDZPiezo = static_cast<uint8_t>(SecmAxis::ZPiezo);

// The motors' matrix runs down X when its speed is not above 0.
bool Downwards() { return !CM().fast && !(CM().speed > 0.0); }

// Only the motors' matrix touches the motor speed; the fast one leaves it as it is.
void CDKeepDefaultSpeed() {
  if (!CM().fast) KeepDefaultSpeed_SECMScan();
}

// Starts the board's collision guard before a motor move; each waiting step after the move calls
// EndGuard, which stops that board task.
void Guard() {
  SecmCDMatrixParams& p = CM();
  if (!p.fast && p.collisionPrevention) StartCollisionGuard_SECMConstDist(p.approach, p.speed, 0);
}

void EndGuard() {
  if (!CM().fast && CM().collisionPrevention) DoStopScanTask_SECMGlobal();
}

void CDLine(const char* text) { WriteLine_TermIO(StrRef::FromC(text)); }

void CDNewCycle();

// After the last line a new cycle starts instead. Otherwise X goes to the line's first point, and
// step 2 then moves Y, whose target comes from the line counter raised here.
void CDNextLine() {
  SecmCDMatrixParams& p = CM();
  if (p.line >= p.ySamples) {
    CDNewCycle();
    return;
  }
  CDKeepDefaultSpeed();
  Guard();
  motor_lauf_SECMGlobal(LateralX(), PointX_SECMCDMatrix(0));
  CDWait(0.5);
  ScanFlag_SECMScan = kAtLineStart;
  ++p.line;
  p.point = 0;
}

// Ends the scan after `cycles` cycles. Each cycle gets its own labelled data group, and one that
// cannot be made stops the scan. reverse starts as Downwards(), so a motors' matrix whose speed is
// 0 or below sweeps its first line downwards from startX.
void CDNewCycle() {
  SecmCDMatrixParams& p = CM();
  if (p.cycle >= p.cycles) {
    DoStopScan_SECMCDMatrix();
    return;
  }
  if (!NewCycleGroup_SECMScan("Murovelde Error: Could not create new Group in data tree")) {
    DoStopScan_SECMCDMatrix();
    return;
  }
  // The group keeps the matrix size in metres: a width of 50 µm becomes 5e-5.
  if (PulsedGroup* g = NewestGroup_SECMScan()) {
    g->matrixWidth = 1e-6 * p.width;
    g->matrixHeight = 1e-6 * p.height;
    char mode[64] = "";
    OperationModeStr_SECMShearForce(mode, static_cast<int32_t>(sizeof mode));
    std::snprintf(g->label, sizeof g->label, "%s%s", p.fast ? "Fast CD Matrix " : "SF Matrix ", mode);
  }
  p.point = 0;
  p.line = 0;
  p.targetX = p.startX;
  p.reverse = Downwards();
  ++p.cycle;
  // The motors' matrix first returns X to startX at the default speed; CDNextLine then sends it to
  // the line's first point.
  if (!p.fast) {
    CDKeepDefaultSpeed();
    motor_lauf_SECMGlobal(LateralX(), p.startX);
  }
  CDNextLine();
}

// Once all xSamples points are done, an alternating matrix flips reverse so the next line runs
// back the way the last one came. Otherwise X goes to the point's target and step 1 waits stepTime
// for the fast matrix, 0.5 s for the motors' one.
void CDNextPoint() {
  SecmCDMatrixParams& p = CM();
  if (p.point >= p.xSamples) {
    if (p.alternate) p.reverse = !p.reverse;
    CDNextLine();
    return;
  }
  p.targetX = PointX_SECMCDMatrix(p.point);
  Guard();
  motor_lauf_SECMGlobal(LateralX(), p.targetX);
  CDWait(p.fast ? p.stepTime : 0.5);
  ScanFlag_SECMScan = kAtX;
}

// An approach that ran the piezo out of its range ends the scan.
bool CDApproachEnded() {
  // States 0 and 1 mean the approach still runs. State 4 means it ran out of range: the scan stops
  // and FALSE is answered, so the caller just returns. Any other state ends the board task and
  // counts as the tip at the surface.
  const uint8_t state = SF_get_approach_state_SECMGlobal();
  if (state <= 1) return false;
  if (state == 4) {
    DoStopScan_SECMCDMatrix();
    CDLine("Scan aborted: Piezo out of range!");
    return false;
  }
  DoStopScanTask_SECMGlobal();
  return true;
}

// The approach runs with no inputs picked. In debug mode the signal before it is printed: the
// phase when the regulation mode is amplitude, the amplitude otherwise.
void CDApproach() {
  SecmCDMatrixParams& p = CM();
  if (DebugMode_SECMGlobal) {
    double phase = 0.0, amplitude = 0.0;
    SF_get_LockIn_SECMGlobal(phase, amplitude);
    WriteString_TermIO("DoStartApproach : SF before starting approach: ");
    WriteReal_TermIO(GetRegulationMode_SECMShearForce() == SecmRegulationKind::Amplitude ? phase : amplitude, 12, 5);
    WriteLn_TermIO();
  }
  StartApproachLoop_SECMConstDist(p.approach, kNoInputs);
  cdPhase_ = 0;
  ScanFlag_SECMScan = kAtApproach;
}

// Step 8, a phase a poll: the approach's end, the measuring distance, the
// point's protocol.
void CDAtApproach() {
  SecmCDMatrixParams& p = CM();
  if (cdPhase_ == 0) {
    if (!CDApproachEnded()) return;
    CDWait(0.05);
    cdPhase_ = 1;
    return;
  }
  // Phases 1 and 2 each wait for the deadline set by the phase before.
  if (Now_SECMGlobal() < cdWaitUntil_) return;
  if (cdPhase_ == 1) {
    const double z = piezo_get_z_pos_SECMGlobal();
    motor_zpos_SECMGlobal = z;
    // Draw back: with the approach ended at 10 µm and a distance of 2, Z goes to 12 µm. If that
    // would pass half the range, the tip stays and cdRaised_ is 0, so the later pull up is not
    // shortened.
    if (z + p.distance > CDHalfRange()) {
      WarnPiezoRange_SECMConstDist("distance");
      cdRaised_ = 0.0;
    } else {
      motor_lauf_SECMGlobal(kCDZPiezo, z + p.distance);
      cdRaised_ = p.distance;
      CDWait(p.approach.measureDelay);
    }
    cdPhase_ = 2;
    return;
  }
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  ScanFlag_SECMScan = kAtProtocol;
  cdPhase_ = 0;
  // Phase 2 starts the protocol at the point; one that cannot start stops the scan, otherwise step
  // 4 polls for its end.
  if (!RunPointProtocol_SECMScan(p.protocolName, false)) DoStopScan_SECMCDMatrix();
}

// Step 4: the protocol's end, then the pull up to the pull-up distance above
// where the approach stopped.
void CDAtProtocol() {
  SecmCDMatrixParams& p = CM();
  if (cdPhase_ == 0) {
    // A positive state is a protocol still running, a negative one a failure that stops the scan,
    // and 0 its end.
    const int32_t state = PointProtocolState_SECMScan();
    if (state > 0) return;
    if (state < 0) {
      DoStopScan_SECMCDMatrix();
      return;
    }
    CDWait(0.2);
    cdPhase_ = 1;
    return;
  }
  if (Now_SECMGlobal() < cdWaitUntil_) return;
  if (cdPhase_ == 1) {
    const double z = piezo_get_z_pos_SECMGlobal();
    motor_zpos_SECMGlobal = z;
    // The pull up counts from where the approach stopped. At z 12 µm with 2 µm raised and a
    // pull-up distance of 5e-6 scaled to 5 µm, Z goes to 15 µm, which is 5 above the approach's
    // end.
    const double up = z + p.approach.pullupDistance * 1e6 - cdRaised_;
    if (up > CDHalfRange()) {
      WarnPiezoRange_SECMConstDist("pullup");
    } else {
      motor_lauf_SECMGlobal(kCDZPiezo, up);
      CDWait(0.5);
    }
    cdPhase_ = 2;
    return;
  }
  // Phase 2 is reached after the pull-up wait, or at once when the pull up was refused.
  cdPhase_ = 0;
  ++p.point;
  CDNextPoint();
}

// Step 19: once the go back's approach ends, Z is pulled up by the pull-up distance, and after the
// measure delay the scan reports that the start was reached.
void CDBackApproach() {
  SecmCDMatrixParams& p = CM();
  if (cdPhase_ == 0) {
    if (!CDApproachEnded()) return;
    const double up = piezo_get_z_pos_SECMGlobal() + p.approach.pullupDistance * 1e6;
    if (up > CDHalfRange()) {
      WarnPiezoRange_SECMConstDist("PullupDistance");
    } else {
      motor_lauf_SECMGlobal(kCDZPiezo, up);
      CDWait(p.approach.measureDelay);
    }
    cdPhase_ = 1;
    return;
  }
  if (Now_SECMGlobal() < cdWaitUntil_) return;
  cdPhase_ = 0;
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

}  // namespace

// Points lie width / (xSamples - 1) apart, so xSamples must be at least 2, as DoStartScan checks.
// With startX 100, width 50 and 6 points, point 2 is 20 along: at 120 going forwards, or at 130 on
// a reversed upward alternating line. A downward alternating matrix covers startX - width to
// startX, giving 70, or 80 in reverse.
double PointX_SECMCDMatrix(int32_t c) {
  const SecmCDMatrixParams& p = CM();
  const double along = c * (p.width / (p.xSamples - 1));
  const double s = p.startX, w = p.width;
  if (!p.alternate) return p.reverse ? s - along : s + along;
  if (!Downwards()) return p.reverse ? s + w - along : s + along;
  return p.reverse ? s - along : s - w + along;
}

void InitModule_SECMCDMatrix() {
  ScanParam_SECMCDMatrix = SecmCDMatrixParams{};
  cdWaitUntil_ = 0.0;
  cdPhase_ = 0;
}

// Copies the Scan window's inputs into a fresh record. The fast matrix starts from the piezo
// stage's X and Y with speed 0, so it never runs downwards. The motors' matrix starts from the
// motors' set positions and keeps the signed speed. Collision prevention is on only for the
// motors' matrix.
void InitParameters_SECMCDMatrix(bool fast) {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmCDMatrixParams& p = CM();
  p = SecmCDMatrixParams{};
  p.fast = fast;
  GetApproachParameters_SECMShearForce(p.approach);
  p.distance = in.distance;
  p.width = in.width;
  p.height = in.height;
  p.speed = fast ? 0.0 : SpeedAndDirection_SECMScan;
  p.stepTime = in.stepTime;
  p.startZ = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  p.startX = fast ? motor_xpos_SECMGlobal : xx_sollpos_SECMGlobal;
  p.startY = fast ? motor_ypos_SECMGlobal : yy_sollpos_SECMGlobal;
  p.startZZ = zz_sollpos_SECMGlobal;
  p.targetX = p.startX;
  p.xSamples = in.xSamples;
  p.ySamples = in.ySamples;
  p.alternate = in.alternate;
  p.collisionPrevention = !fast && in.collision;
  static_assert(sizeof p.protocolName == sizeof in.sequence);
  // The sequence name is copied whole and then cut at its last byte, so a name that fills the
  // buffer still ends in a terminator.
  std::memcpy(p.protocolName, in.sequence, sizeof p.protocolName);
  p.protocolName[sizeof p.protocolName - 1] = '\0';
  cdPhase_ = 0;
  ScanParam_SECMScan.mode = fast ? ScanMode_SECMScan::FastConstDistMatrix : ScanMode_SECMScan::ConstDistMatrix;
}

void DoStartScan_SECMCDMatrix() {
  SecmCDMatrixParams& p = CM();
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  TreeNode protocol = nullptr;
  // Without a protocol of that name nothing moves: the scan control stops at once.
  if (!FindProtocolByName_ProtProcs(StrRef::FromC(p.protocolName), protocol, 0)) {
    OK_Alert("Please specify a sequence to run");
    StopScan_SECMScan();
    return;
  }
  // The point spacing divides by the count less one: a single point a line
  // has no X step.
  if (p.xSamples < 2 || p.ySamples < 1 || !(p.width > 0.0)) {
    CDLine("Murovelde: a matrix needs a width and at least 2 points a line.");
    StopScan_SECMScan();
    return;
  }
  // The fast grid must fit the piezo stage: its far corner, start plus width and plus height, is
  // checked against what piezo_XY_get_max_SECMGlobal reports for 1 and 2.
  if (p.fast && (p.startX + p.width > piezo_XY_get_max_SECMGlobal(1) ||
                 p.startY + p.height > piezo_XY_get_max_SECMGlobal(2))) {
    OK_Alert("Scan aborted! Piezo out of range!");
    DoStopScan_SECMCDMatrix();
    return;
  }
  CDLine(p.fast ? "--> Fast Constant Distance Matrix Scan started " : "--> Constant Distance Matrix Scan started ");
  // The tip starts from the pull-up distance above where it stands, as it
  // leaves every point.
  const double up = piezo_get_z_pos_SECMGlobal() + p.approach.pullupDistance * 1e6;
  if (up > CDHalfRange()) {
    WarnPiezoRange_SECMConstDist("pullup");
  } else {
    motor_lauf_SECMGlobal(kCDZPiezo, up);
  }
  CDNewCycle();
}

// Called on every poll. Steps 2, 3, 1 and 17 wait for CDWaiting to clear; steps 8 and 4 poll their
// own phases. Step 15 sends Y and X back to the start at once.
void DoScan_SECMCDMatrix() {
  SecmCDMatrixParams& p = CM();
  switch (ScanFlag_SECMScan) {
    case kAtLineStart:
      if (CDWaiting()) return;
      EndGuard();
      p.targetY = p.startY + (p.line - 1) * (p.ySamples > 1 ? p.height / (p.ySamples - 1) : 0.0);
      Guard();
      motor_lauf_SECMGlobal(LateralY(), p.targetY);
      CDWait(0.5);
      ScanFlag_SECMScan = kAtY;
      break;
    case kAtY:
      if (CDWaiting()) return;
      EndGuard();
      // The motors' matrix moves between points at the size of its signed speed, set after the
      // line's moves at the default speed.
      if (!p.fast) motor_set_velocity_SECMGlobal(std::fabs(p.speed));
      CDNextPoint();
      break;
    case kAtX:
      if (CDWaiting()) return;
      EndGuard();
      CDApproach();
      break;
    case kAtApproach: CDAtApproach(); break;
    case kAtProtocol: CDAtProtocol(); break;
    case kCDBackRelaxed:
      CDKeepDefaultSpeed();
      motor_lauf_SECMGlobal(LateralY(), p.startY);
      motor_lauf_SECMGlobal(LateralX(), p.startX);
      CDWait(0.5);
      ScanFlag_SECMScan = kCDBackLateral;
      break;
    case kCDBackLateral:
      if (CDWaiting()) return;
      StartApproachLoop_SECMConstDist(p.approach, kNoInputs);
      cdPhase_ = 0;
      ScanFlag_SECMScan = kCDBackApproach;
      break;
    case kCDBackApproach: CDBackApproach(); break;
    default:
      UnknownFlag_SECMScan(p.fast ? "Fast Const. Dist Matrix Scan: unknown scan flag:"
                                  : "Const. Dist Matrix Scan: unknown scan flag");
      break;
  }
}

// Relaxes the Z piezo up to 1 µm below half its range, then leaves step 15 to make the lateral
// moves back to the start.
void DoGotoStart_SECMCDMatrix() {
  const double top = CDHalfRange() - 1.0;
  piezo_z_relax_SECMGlobal(top - piezo_get_z_pos_SECMGlobal(), top, 25.0, false);
  cdPhase_ = 0;
  ScanFlag_SECMScan = kCDBackRelaxed;
}

void DoStopScan_SECMCDMatrix() {
  StopScan_SECMScan();
  StopSeq_ProtRun();
  if (Storing_FileIO()) NewGroup_FileIO();
}
