/*
 * Runs a raster scan as a polled state machine: each DoScan_SECMFast3D call acts on
 * ScanFlag_SECMScan and sets the next flag. DoStartScan_SECMFast3D checks the counts, the X/Y
 * range and the slope-corrected Z corners, then opens a cycle. Each line moves X to the line start
 * and then Y to the line, with Z corrections before or after these moves, waits for settling,
 * starts the board's line program and drains its buffer into the line's sweep, which is then
 * written to disk. After the last line, X moves to the row end; the scan then either starts a new
 * cycle or stops. Going back to the start raises Z and then returns Y, X and Z in separate polls.
 */
#include "echem/SECMFast3D.h"

#include "base/TermIO.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "shell/Alert.h"

#include <cmath>

SecmFast3DParams ScanParam_SECMFast3D;

namespace {

// Values of ScanFlag_SECMScan for this scan; 15 to 18 form the return to the start.
constexpr int16_t kF3AtY = 1, kF3Line = 2, kF3Between = 3, kF3NewCycle = 4, kF3StartLine = 5, kF3AtX = 6,
                  kF3GotoX = 7, kF3GotoY = 8, kF3BackY = 15, kF3BackX = 16, kF3BackZ = 17, kF3BackDone = 18;

constexpr uint8_t kF3XPiezo = static_cast<uint8_t>(SecmAxis::XPiezo);
constexpr uint8_t kF3YPiezo = static_cast<uint8_t>(SecmAxis::YPiezo);

SecmFast3DParams& F3() { return ScanParam_SECMFast3D; }

// The Z corrections of the pending X and Y moves, and whether each is made
// after its move (it lowers the tip) rather than before it.
SlopeStep_SECMScan f3XSlope_, f3YSlope_;
// Deadline, in Now_SECMGlobal's units, that the AtX, AtY and StartLine steps poll before acting.
double f3WaitUntil_ = 0.0;

double F3HalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }

// The Z piezo to `target`, by the board's relaxation, which the periodic
// task finishes before the next scan step.
void F3MoveZ(double target) {
  piezo_z_relax_SECMGlobal(target - piezo_get_z_pos_SECMGlobal(), target, 25.0, false);
}

// An alternating scan running in reverse starts its line at the right end, startX + width.
double LineStartX() {
  const SecmFast3DParams& p = F3();
  return p.alternate && p.reverse ? p.startX + p.width : p.startX;
}

double LineY(int32_t line) { return F3().startY + line * F3().height / (F3().lines - 1); }

void F3NewCycle();

void F3NextLine() {
  SecmFast3DParams& p = F3();
  // p.line is the last finished line (-1 before the first), so this holds while another line
  // remains. An uphill X correction raises Z here, before the move.
  if (p.line + 1 < p.lines) {
    f3XSlope_ = SlopeStepFor_SECMScan(p.xSlope, LineStartX() - piezo_get_x_pos_SECMGlobal());
    if (!f3XSlope_.after) F3MoveZ(piezo_get_z_pos_SECMGlobal() + f3XSlope_.change);
    ScanFlag_SECMScan = kF3GotoX;
    return;
  }
  // Returns X to the row end and idles in Between while Z rises to the top of its range for the
  // next cycle.
  motor_lauf_SECMGlobal(kF3XPiezo, p.alternate && !p.reverse ? p.startX : p.startX + p.width);
  ScanFlag_SECMScan = kF3Between;
  if (p.cycle < p.cycles) {
    F3MoveZ(F3HalfRange());
    ScanFlag_SECMScan = kF3NewCycle;
  } else {
    DoStopScan_SECMFast3D();
  }
}

void F3NewCycle() {
  SecmFast3DParams& p = F3();
  ++p.cycle;
  p.line = -1;
  WriteString_TermIO("Cycle ");
  WriteInt_TermIO(p.cycle, 3);
  WriteString_TermIO(" of ");
  WriteInt_TermIO(p.cycles, 3);
  WriteLn_TermIO();
  if (p.cycle > 1) Stop_SECMAq();
  if (!NewCycleGroup_SECMScan("ERROR: Could not create new Group in data tree")) {
    DoStopScan_SECMFast3D();
    return;
  }
  p.reverse = false;
  // Spacing in metres: width 100 µm with 101 points gives 100/1e6/100 = 1e-6 m.
  if (!OpenSeries_SECMScan(p.points, p.lines, p.stepTime, "m", p.width / 1e6 / (p.points - 1))) {
    DoStopScan_SECMFast3D();
    return;
  }
  F3NextLine();
}

void F3AtX() {
  SecmFast3DParams& p = F3();
  if (Now_SECMGlobal() < f3WaitUntil_) return;
  // Combines the X step's After() value with a Y change that is due before the Y move, so both go
  // into one Z move.
  double d = f3XSlope_.After();
  WriteString_TermIO(p.reverse ? "NewY:   <--  " : "NewY:   -->  ");
  f3YSlope_ = SlopeStepFor_SECMScan(p.ySlope, LineY(p.line + 1) - piezo_get_y_pos_SECMGlobal());
  if (!f3YSlope_.after) d += f3YSlope_.change;
  F3MoveZ(piezo_get_z_pos_SECMGlobal() + d);
  ScanFlag_SECMScan = kF3GotoY;
}

void F3AtY() {
  SecmFast3DParams& p = F3();
  if (Now_SECMGlobal() < f3WaitUntil_) return;
  WriteLn_TermIO();
  Update_SECM_State_SECMGlobal();
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  if (p.line > 0 && !CreateNextSweep_SECMAq(p.line + 1)) {
    WriteLine_TermIO("next sweep could not be created.");
    DoStopScan_SECMFast3D();
    return;
  }
  // A downhill Y correction lowers Z only now, after the tip reaches the new line.
  if (f3YSlope_.after) F3MoveZ(piezo_get_z_pos_SECMGlobal() + f3YSlope_.change);
  p.pointIndex = 0;
  // Only non-alternating scans wait lineWait before each line.
  f3WaitUntil_ = Now_SECMGlobal() + (!p.alternate && !p.reverse ? p.lineWait : 0.0);
  ScanFlag_SECMScan = kF3StartLine;
}

void F3StartLine() {
  SecmFast3DParams& p = F3();
  if (Now_SECMGlobal() < f3WaitUntil_) return;
  // The buffer is cleared first, so the drain sees only this line's samples.
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, p.xSlope, p.reverse ? -p.width : p.width, p.stepTime, 0.0, 0.0,
                                   static_cast<uint32_t>(p.points), p.inputKinds[0], p.inputKinds[1],
                                   p.inputKinds[2], 13);
  ScanFlag_SECMScan = kF3Line;
}

void F3ReadLine() {
  SecmFast3DParams& p = F3();
  // Reverse lines fill from the end: with 5 points, point 0 goes to index 4 and the direction is
  // -1.
  p.writePos = p.reverse ? p.points - p.pointIndex - 1 : p.pointIndex;
  const int32_t stored = DrainBuffer_SECMAq(p.line + 1, p.writePos, p.reverse ? -1 : 1, p.points - p.pointIndex,
                                            p.inputKinds, ScanParam_SECMScan.traceCount);
  if (stored < 0) {
    DoStopScan_SECMFast3D();
    return;
  }
  p.pointIndex += stored;
  // Keeps polling until every point of the line has arrived, then stops the board task and saves
  // the sweep.
  if (p.pointIndex < p.points) return;
  DoStopScanTask_SECMGlobal();
  ScanFlag_SECMScan = kF3Between;
  if (!WriteSweepToDisk_SECMAq(p.line + 1)) {
    DoStopScan_SECMFast3D();
    return;
  }
  // Alternating scans flip direction after each completed line.
  if (p.alternate) p.reverse = !p.reverse;
  F3NextLine();
}

}  // namespace

void InitModule_SECMFast3D() {
  ScanParam_SECMFast3D = SecmFast3DParams{};
  f3XSlope_ = f3YSlope_ = SlopeStep_SECMScan{};
  f3WaitUntil_ = 0.0;
}

void InitParameters_SECMFast3D() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmFast3DParams& p = F3();
  p = SecmFast3DParams{};
  p.width = in.width;
  p.height = in.height;
  p.stepTime = in.stepTime;
  p.xSlope = in.xSlope;
  p.ySlope = in.ySlope;
  p.yResolution = in.ySamples > 1 ? in.height / (in.ySamples - 1) : 0.0;
  p.startZ = piezo_get_z_pos_SECMGlobal();
  p.startX = piezo_get_x_pos_SECMGlobal();
  p.startY = piezo_get_y_pos_SECMGlobal();
  p.startZZ = zz_sollpos_SECMGlobal;
  p.lineWait = in.lineWait;
  p.points = in.xSamples;
  p.lines = in.ySamples;
  p.alternate = in.alternate;
  // The first channel is stored less one, with 0 kept at 0; the other two are stored unchanged.
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  p.inputKinds[1] = in.channel[1];
  p.inputKinds[2] = in.channel[2];
  ScanParam_SECMScan.mode = ScanMode_SECMScan::Fast3D;
}

void DoStartScan_SECMFast3D() {
  SecmFast3DParams& p = F3();
  // Every spacing divides by the count less one, along X and along Y.
  if (p.points < 2 || p.lines < 2 || !(p.width > 0.0)) {
    WriteLine_TermIO("Murovelde: a fast 3D scan needs a width and at least 2 points and 2 lines.");
    DoStopScan_SECMFast3D();
    return;
  }
  // The small epsilon keeps an exact quotient from truncating one sample short. An excess count is
  // written back to the Scan window's inputs.
  const auto most = static_cast<int32_t>(p.width / 0.00153 + 1e-9);
  if (p.points > most) {
    Inputs_SECMScan.xSamples = most;
    WriteString_TermIO("Murovelde: too many samples. Max samples = ");
    WriteInt_TermIO(most, 0);
    WriteLn_TermIO();
    DoStopScan_SECMFast3D();
    return;
  }
  if (p.startX + p.width > piezo_XY_get_max_SECMGlobal(1) || p.startY + p.height > piezo_XY_get_max_SECMGlobal(2)) {
    OK_Alert("Scan aborted! Piezo out of range!");
    DoStopScan_SECMFast3D();
    return;
  }
  p.startTime = Get_timer_SECMGlobal();
  // Z plus the slope rise across the width, the height and both must stay strictly inside ±half
  // range. For example, with range 100, z 10, width 100 and xSlope 0.5, the total is 60, which is
  // outside ±50, so the scan aborts.
  const double z = piezo_get_z_pos_SECMGlobal(), f = F3HalfRange();
  for (const double corner : {z + p.width * p.xSlope + p.height * p.ySlope, z + p.width * p.xSlope,
                              z + p.height * p.ySlope}) {
    if (!(corner > -f && corner < f)) {
      OK_Alert("Slope cannot be compensated: piezo out of range!");
      DoStopScan_SECMFast3D();
      return;
    }
  }
  WriteLine_TermIO("--> Fast 3D Scan started");
  F3NewCycle();
}

void DoScan_SECMFast3D() {
  SecmFast3DParams& p = F3();
  switch (ScanFlag_SECMScan) {
    case kF3GotoX:
      motor_lauf_SECMGlobal(kF3XPiezo, LineStartX());
      // Half a second for the X move to settle before AtX runs.
      f3WaitUntil_ = Now_SECMGlobal() + 0.5;
      ScanFlag_SECMScan = kF3AtX;
      break;
    case kF3AtX: F3AtX(); break;
    case kF3GotoY:
      motor_lauf_SECMGlobal(kF3YPiezo, LineY(p.line + 1));
      // The line counter advances as the Y move is issued, so AtY sees the new line.
      ++p.line;
      f3WaitUntil_ = Now_SECMGlobal() + 0.5;
      ScanFlag_SECMScan = kF3AtY;
      break;
    case kF3AtY: F3AtY(); break;
    case kF3StartLine: F3StartLine(); break;
    case kF3Line: F3ReadLine(); break;
    // Idles while Z rises or the scan stops; F3NextLine or StopScan sets the next flag.
    case kF3Between: break;
    case kF3NewCycle: F3NewCycle(); break;
    case kF3BackY:
      motor_lauf_SECMGlobal(kF3YPiezo, p.startY);
      ScanFlag_SECMScan = kF3BackX;
      break;
    case kF3BackX:
      motor_lauf_SECMGlobal(kF3XPiezo, p.startX);
      ScanFlag_SECMScan = kF3BackZ;
      break;
    case kF3BackZ:
      // Relaxes Z from half a range below startZ up to startZ.
      piezo_z_relax_SECMGlobal(p.startZ - F3HalfRange(), p.startZ, 25.0, false);
      ScanFlag_SECMScan = kF3BackDone;
      break;
    case kF3BackDone:
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    default: UnknownFlag_SECMScan("Fast 3D Scan: unknown scan flag:"); break;
  }
}

void DoGotoStart_SECMFast3D() {
  // Z goes to the top of its range first, so the lateral return runs with the tip raised.
  F3MoveZ(F3HalfRange());
  ScanFlag_SECMScan = kF3BackY;
}

void DoStopScan_SECMFast3D() { StopScan_SECMScan(); }
