/*
 * Runs the constant-distance scan on the piezo stage as a polled state machine driven by
 * ScanFlag_SECMScan. Each point moves X, waits stepTime, starts the distance control's approach,
 * and after the approach ends draws the tip back by the distance. It then waits measureDelay,
 * reads Z, the input and the slope, pulls the tip up and writes three trace values. A line's
 * traces are written to disk when the next line begins or after the last line. fcPhase_,
 * fcRaised_, fcZ_, fcInput_ and the wait deadline carry state between polls.
 */
#include "echem/SECMFastCD3D.h"

#include "base/TermIO.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMConstDist.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForceRun.h"
#include "shell/Alert.h"

#include <cmath>

SecmFastCD3DParams ScanParam_SECMFastCD3D;

namespace {

// How far the tip was raised above the approach's end: the measuring
// distance, or nothing when that move was skipped; the pull-up counts from it.
double fcRaised_ = 0.0;

// Values of ScanFlag_SECMScan for this scan; 15, 17 and 19 form the return to the start.
constexpr int16_t kFCAtX = 1, kFCAtLineX = 2, kFCAtY = 3, kFCCycle = 4, kFCApproach = 8, kFCBackLateral = 15,
                  kFCBackWait = 17, kFCBackApproach = 19;

constexpr uint8_t kFCX = static_cast<uint8_t>(SecmAxis::XPiezo);
constexpr uint8_t kFCY = static_cast<uint8_t>(SecmAxis::YPiezo);
constexpr uint8_t kFCZ = static_cast<uint8_t>(SecmAxis::ZPiezo);

SecmFastCD3DParams& FC() { return ScanParam_SECMFastCD3D; }

double fcWaitUntil_ = 0.0;
// 0 waits for the approach's end; 1 waits after the draw-back. It is reset whenever an approach
// starts.
int32_t fcPhase_ = 0;
double fcZ_ = 0.0, fcInput_ = 0.0;

double FCHalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }
void FCWait(double seconds) { fcWaitUntil_ = Now_SECMGlobal() + seconds; }
bool FCWaiting() { return Now_SECMGlobal() < fcWaitUntil_; }

// The tip drawn back as far as the piezo goes: the top of its range, never
// past it.
void DrawBack() { motor_lauf_SECMGlobal(kFCZ, FCHalfRange()); }

// Writes traces 1 to 3 of the line and stops at the first failure.
bool WriteLine(int32_t line) {
  for (int32_t t = 1; t <= 3; ++t)
    if (!WriteTraceToDisk_SECMAq(line, t)) return false;
  return true;
}

void FCNextLine();

void FCNewCycle() {
  SecmFastCD3DParams& p = FC();
  if (p.cycle >= p.cycles) {
    DoStopScan_SECMFastCD3D();
    return;
  }
  p.reverse = false;
  p.pointIndex = 0;
  p.line = 0;
  p.currentX = p.startX;
  // Later cycles stop acquisition and raise the tip before the lateral return.
  if (p.cycle >= 1) {
    Stop_SECMAq();
    DrawBack();
  }
  motor_lauf_SECMGlobal(kFCX, p.startX);
  motor_lauf_SECMGlobal(kFCY, p.startY);
  FCWait(0.5);
  ScanFlag_SECMScan = kFCCycle;
  // Counted after the check above, so cycles values of 1 run exactly once.
  ++p.cycle;
}

void FCNextLine() {
  SecmFastCD3DParams& p = FC();
  // Past the last line, writes it and goes on to the next cycle or the stop.
  if (p.line >= p.lines) {
    WriteLine(p.line);
    FCNewCycle();
    return;
  }
  const double x = p.alternate && p.reverse ? p.startX + p.width : p.startX;
  // A non-alternating scan raises the tip before flying back to startX.
  if (!p.alternate) DrawBack();
  p.currentX = x;
  motor_lauf_SECMGlobal(kFCX, x);
  if (p.line > 0 && !WriteLine(p.line)) {
    DoStopScan_SECMFastCD3D();
    return;
  }
  ++p.line;
  p.pointIndex = 0;
  FCWait(0.5);
  ScanFlag_SECMScan = kFCAtLineX;
}

void FCNextPoint() {
  SecmFastCD3DParams& p = FC();
  if (p.pointIndex >= p.points) {
    if (p.alternate) p.reverse = !p.reverse;
    FCNextLine();
    return;
  }
  // Width 50 with 11 points gives a step of 5; reverse point 2 then sits at startX + 50 - 10.
  const double step = p.width / (p.points - 1);
  p.currentX = p.alternate && p.reverse ? p.startX + p.width - p.pointIndex * step : p.startX + p.pointIndex * step;
  motor_lauf_SECMGlobal(kFCX, p.currentX);
  FCWait(p.stepTime);
  ScanFlag_SECMScan = kFCAtX;
}

void FCAtY() {
  SecmFastCD3DParams& p = FC();
  motor_halt_SECMGlobal();
  // A non-alternating line lowers Z back to startZ after the move to the new line.
  if (!p.alternate) motor_lauf_SECMGlobal(kFCZ, p.startZ);
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  const bool made = p.line == 1 ? OpenSeries_SECMConstDist(p.width, p.points, p.lines, p.inputKinds)
                                : CreateNextSweep_SECMAq(p.line);
  if (!made) {
    if (p.line > 1) WriteLine_TermIO("next sweep could not be created.");
    DoStopScan_SECMFastCD3D();
    return;
  }
  SetTraceParameters_SECMShearForce(p.line);
  FCNextPoint();
}

// An approach that ran the piezo out of its range ends the scan.
bool FCApproachEnded() {
  const uint8_t state = SF_get_approach_state_SECMGlobal();
  // States 0 and 1 keep waiting; state 4 stops the scan and returns false; any other state ends
  // the board task and reports the end.
  if (state <= 1) return false;
  if (state == 4) {
    WriteLine_TermIO("Scan aborted: Piezo out of range!");
    DoStopScan_SECMFastCD3D();
    return false;
  }
  DoStopScanTask_SECMGlobal();
  return true;
}

// Step 8, a phase a poll: the approach's end, the measuring distance, the
// reading and the pull up, then the point's three values.
void FCAtApproach() {
  SecmFastCD3DParams& p = FC();
  if (fcPhase_ == 0) {
    if (!FCApproachEnded()) return;
    const double z = piezo_get_z_pos_SECMGlobal();
    // When drawing back would pass the top of the range, the tip stays put, nothing counts as
    // raised and no delay is set.
    if (z + p.distance > FCHalfRange()) {
      WarnPiezoRange_SECMConstDist("distance");
      fcRaised_ = 0.0;
    } else {
      motor_lauf_SECMGlobal(kFCZ, z + p.distance);
      fcRaised_ = p.distance;
      FCWait(p.approach.measureDelay);
    }
    fcPhase_ = 1;
    return;
  }
  if (FCWaiting()) return;
  fcPhase_ = 0;
  double signal = 0.0;
  SF_get_approach_data_SECMGlobal(fcZ_, signal);
  Update_SECM_State_SECMGlobal();
  fcInput_ = analog_read_volt_SECMGlobal(1);
  // pullupDistance is in metres. For example, 10e-6 gives 10 µm; with 2 µm already raised, the tip
  // rises 8 µm more.
  const double up = piezo_get_z_pos_SECMGlobal() + (p.approach.pullupDistance * 1e6 - fcRaised_);
  if (up > FCHalfRange()) {
    WarnPiezoRange_SECMConstDist("pullup");
  } else {
    motor_lauf_SECMGlobal(kFCZ, up);
  }
  int32_t other = 0, ready = 0;
  // The slope below comes from the first buffered row, so the buffer is read when it holds data.
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  if (ready > 0) {
    get_data_buffer_SECMGlobal(ready, BufferValue_SECMScan, static_cast<int32_t>(sizeof BufferValue_SECMScan));
  }
  // Reverse lines fill from the end, so index at matches the X position.
  const int32_t at = p.reverse ? p.points - p.pointIndex - 1 : p.pointIndex;
  // A Z position of exactly 0 (the demonstration's always) is kept as 1e-4 µm.
  const double z = fcZ_ == 0.0 ? 1e-4 : fcZ_;
  const double slope =
      scale_RT_value_SECMGlobal(BufferValue_SECMScan[0][2], p.regulationInput) / p.approach.piezoStepSize;
  // The trace stores Z in metres: 12 µm becomes 1.2e-5.
  if (!WriteToTrace_SECMAq(fcInput_, p.line, 1, at) || !WriteToTrace_SECMAq(z * 1e-6, p.line, 2, at) ||
      !WriteToTrace_SECMAq(slope, p.line, 3, at)) {
    DoStopScan_SECMFastCD3D();
    return;
  }
  ++p.pointIndex;
  FCNextPoint();
}

void FCBackApproach() {
  SecmFastCD3DParams& p = FC();
  if (fcPhase_ == 0) {
    if (!FCApproachEnded()) return;
    // On the return, the full pull-up is applied, since no measuring distance was drawn back.
    const double up = piezo_get_z_pos_SECMGlobal() + p.approach.pullupDistance * 1e6;
    if (up > FCHalfRange()) {
      WarnPiezoRange_SECMConstDist("PullUpDistance");
    } else {
      motor_lauf_SECMGlobal(kFCZ, up);
      FCWait(p.approach.measureDelay);
    }
    fcPhase_ = 1;
    return;
  }
  if (FCWaiting()) return;
  fcPhase_ = 0;
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

}  // namespace

void InitModule_SECMFastCD3D() {
  ScanParam_SECMFastCD3D = SecmFastCD3DParams{};
  fcWaitUntil_ = 0.0;
  fcPhase_ = 0;
  fcZ_ = fcInput_ = 0.0;
}

void InitParameters_SECMFastCD3D() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmFastCD3DParams& p = FC();
  p = SecmFastCD3DParams{};
  p.regulationInput = static_cast<uint8_t>(GetRegulationInput_SECMShearForce());
  GetApproachParameters_SECMShearForce(p.approach);
  p.distance = in.distance;
  p.width = in.width;
  p.height = in.height;
  p.stepTime = in.stepTime;
  p.yResolution = in.ySamples > 1 ? in.height / (in.ySamples - 1) : 0.0;
  // The start height excludes the current drift compensation.
  p.startZ = piezo_get_z_pos_SECMGlobal() - motor_z_drift_comp_SECMGlobal;
  p.startX = piezo_get_x_pos_SECMGlobal();
  p.startY = piezo_get_y_pos_SECMGlobal();
  p.currentX = p.startX;
  p.points = in.xSamples;
  p.lines = in.ySamples;
  p.alternate = in.alternate;
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  // The second and third input kinds are fixed at 7 and 8, not taken from the Scan window.
  p.inputKinds[1] = 7;
  p.inputKinds[2] = 8;
  fcPhase_ = 0;
  ScanParam_SECMScan.mode = ScanMode_SECMScan::FastConstDist3D;
}

void DoStartScan_SECMFastCD3D() {
  SecmFastCD3DParams& p = FC();
  // The point spacing divides by the count less one.
  if (p.points < 2 || p.lines < 1 || !(p.width > 0.0)) {
    WriteLine_TermIO("Murovelde: a fast constant-distance scan needs a width and at least 2 points a line.");
    StopScan_SECMScan();
    return;
  }
  if (p.startX + p.width > piezo_XY_get_max_SECMGlobal(1) || p.startY + p.height > piezo_XY_get_max_SECMGlobal(2)) {
    OK_Alert("Scan aborted! Piezo out of range!");
    StopScan_SECMScan();
    return;
  }
  WriteLine_TermIO("--> Fast Constant Distance 3D Scan started ");
  FCNewCycle();
}

void DoScan_SECMFastCD3D() {
  SecmFastCD3DParams& p = FC();
  Update_SECM_State_SECMGlobal();
  switch (ScanFlag_SECMScan) {
    case kFCCycle: {
      if (FCWaiting()) return;
      // At a cycle's start, Z returns to startZ and the pull-up counts from the position read
      // afterwards.
      motor_lauf_SECMGlobal(kFCZ, p.startZ);
      const double up = piezo_get_z_pos_SECMGlobal() + p.approach.pullupDistance * 1e6;
      if (up > FCHalfRange()) {
        WarnPiezoRange_SECMConstDist("pullup");
      } else {
        motor_lauf_SECMGlobal(kFCZ, up);
      }
      FCNextLine();
      break;
    }
    case kFCAtLineX:
      if (FCWaiting()) return;
      p.currentY = p.startY + (p.line - 1) * (p.lines > 1 ? p.height / (p.lines - 1) : 0.0);
      motor_lauf_SECMGlobal(kFCY, p.currentY);
      FCWait(0.5);
      ScanFlag_SECMScan = kFCAtY;
      break;
    case kFCAtY:
      if (FCWaiting()) return;
      FCAtY();
      break;
    case kFCAtX:
      if (FCWaiting()) return;
      // The buffer is cleared before each approach, so the slope read later belongs to this point.
      clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
      StartApproachLoop_SECMConstDist(p.approach, p.inputKinds);
      fcPhase_ = 0;
      ScanFlag_SECMScan = kFCApproach;
      break;
    case kFCApproach: FCAtApproach(); break;
    case kFCBackLateral:
      motor_lauf_SECMGlobal(kFCY, p.startY);
      motor_lauf_SECMGlobal(kFCX, p.startX);
      FCWait(0.5);
      ScanFlag_SECMScan = kFCBackWait;
      break;
    case kFCBackWait:
      if (FCWaiting()) return;
      StartApproachLoop_SECMConstDist(p.approach, p.inputKinds);
      fcPhase_ = 0;
      ScanFlag_SECMScan = kFCBackApproach;
      break;
    case kFCBackApproach: FCBackApproach(); break;
    default: UnknownFlag_SECMScan("Fast Const. Dist 3D Scan: unknown scan flag:"); break;
  }
}

void DoGotoStart_SECMFastCD3D() {
  // Relaxes Z to 1 µm below the top of its range before the lateral return.
  const double top = FCHalfRange() - 1.0;
  piezo_z_relax_SECMGlobal(top - piezo_get_z_pos_SECMGlobal(), top, 25.0, false);
  fcPhase_ = 0;
  ScanFlag_SECMScan = kFCBackLateral;
}

void DoStopScan_SECMFastCD3D() { StopScan_SECMScan(); }
