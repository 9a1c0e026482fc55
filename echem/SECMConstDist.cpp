/*
 * Runs the constant-distance 3D scan as a polled state machine. DoScan_SECMConstDist returns until
 * the shared deadline passes, then runs a pending NextPoint or NextLine, and otherwise the step
 * named by ScanFlag_SECMScan; most steps wait for the motors to stop. Each line moves YY and opens
 * or extends the acquisition series, then visits xSamples XX positions. At each one the board's
 * approach brings the tip down, the tip is raised, the Z position, the input and a slope go into
 * traces 1 to 3, and the tip is pulled up. A finished line is written to disk when the next one
 * begins.
 */
#include "echem/SECMConstDist.h"

#include "base/TermIO.h"
#include "echem/SECMAmpl.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForceRun.h"
#include "shell/Alert.h"

#include <cmath>
#include <cstdio>

SecmConstDist3DParams ScanParam_SECMConstDist;

namespace {

// How far the tip was raised above the approach's end: the measuring
// distance, or nothing when that move was skipped; the pull-up counts from it.
double raisedBy_ = 0.0;

// Steps of the scan; the go back's are 15, 17 and 19.
constexpr int16_t kWaitForPointPosition = 1, kWaitForLineStart = 2, kWaitForLinePosition = 3, kWaitForCycleStart = 4,
                  kWaitForApproachEnd = 8, kGotoXYStart = 15, kWaitForXYStart = 17, kNothing = 18,
                  kWaitForGoBackApproach = 19;
// The board's loop modes: the approach and the collision guard of a move.
constexpr uint8_t kApproachMode = 6, kCollisionGuardMode = 12;

constexpr uint8_t kZPiezo = static_cast<uint8_t>(SecmAxis::ZPiezo);
constexpr uint8_t kXX = static_cast<uint8_t>(SecmAxis::XX);
constexpr uint8_t kYY = static_cast<uint8_t>(SecmAxis::YY);

SecmConstDist3DParams& S() { return ScanParam_SECMConstDist; }

// A fixed wait is a polled step: nothing runs before its end.
double waitUntil_ = 0.0;
// Where the measurement at a point has got to once its approach ended.
int32_t measurePhase_ = 0;
// What the point measured: the Z piezo's position and the input.
double measuredZ_ = 0.0, measuredInput_ = 0.0;
// The regulation signal before an approach; shown only while debugging.
double lastSignal_ = 0.0;
// What follows once the running wait is over: the next point or line.
enum class Then : uint8_t { Nothing, NextPoint, NextLine };
// then_ is read and cleared before the switch, so a pending next point or line runs only once,
// after the deadline that was set with it.
Then then_ = Then::Nothing;

void Line(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

void WaitFor(double seconds) { waitUntil_ = Now_SECMGlobal() + seconds; }

double HalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }

void Warn(const char* what) { WarnPiezoRange_SECMConstDist(what); }

// The regulation signal is the phase when the regulation mode is amplitude, and the amplitude
// otherwise.
void TakeSignal() {
  double phase = 0.0, amplitude = 0.0;
  SF_get_LockIn_SECMGlobal(phase, amplitude);
  lastSignal_ = GetRegulationMode_SECMShearForce() == SecmRegulationKind::Amplitude ? phase : amplitude;
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("regulation signal: ");
    WriteReal_TermIO(lastSignal_, 12, 5);
    WriteLn_TermIO();
  }
}

// Both loops re-read the distance control's approach, whose break value the
// record keeps.
void StartApproach() { StartApproachLoop_SECMConstDist(S().approach, S().inputKinds); }

// The guard runs only with collision prevention, on the first input kind and at the scan's signed
// speed; AtLinePosition and AtPointPosition stop it once the move is over.
void StartCollisionGuard() {
  SecmConstDist3DParams& p = S();
  if (p.collisionPrevention) StartCollisionGuard_SECMConstDist(p.approach, p.speed, p.inputKinds[0]);
}

// Points lie width / (xSamples - 1) apart. A speed above 0 sweeps an alternating scan from startXX
// up to startXX + width, otherwise from startXX - width up to startXX, and reverse walks each
// range from its far end. With startXX 0, width 40 and 5 points, point 1 is at 10, or at 30 on a
// reversed upward line.
double PointXX() {
  const SecmConstDist3DParams& p = S();
  const double s = p.startXX, w = p.width, d = w / (p.xSamples - 1), at = p.point * d;
  if (!p.alternate) return p.reverse ? s - at : s + at;
  if (p.speed > 0.0) return p.reverse ? s + w - at : s + at;
  return p.reverse ? s - at : s - w + at;
}

// The X where a line begins: the same position PointXX gives for point 0.
double LineStartXX() {
  const SecmConstDist3DParams& p = S();
  if (!p.alternate) return p.startXX;
  if (p.speed > 0.0) return p.reverse ? p.startXX + p.width : p.startXX;
  return p.reverse ? p.startXX : p.startXX - p.width;
}

// Writes traces 1 to 3 of a line and stops at the first write that fails.
bool WriteLineToDisk(int32_t line) {
  for (int32_t t = 1; t <= 3; ++t)
    if (!WriteTraceToDisk_SECMAq(line, t)) return false;
  return true;
}

void NewCycle();

// After the last line, its traces are written and a new cycle begins. Otherwise X heads for the
// line's start at the scan's speed; a non-alternating line first raises Z to the full range. The
// line just finished is then written, and a failed write stops the scan. The line counter rises
// before step 2 uses it for YY.
void NextLine() {
  SecmConstDist3DParams& p = S();
  if (p.line >= p.ySamples) {
    WriteLineToDisk(p.line);
    NewCycle();
    return;
  }
  if (p.alternate) {
    p.targetXX = LineStartXX();
  } else {
    motor_lauf_SECMGlobal(kZPiezo, HW_SECMGlobal.zPiezoRange);
    p.targetXX = p.startXX;
  }
  motor_set_velocity_SECMGlobal(std::fabs(p.speed));
  motor_lauf_SECMGlobal(kXX, p.targetXX);
  if (p.line >= 1 && !WriteLineToDisk(p.line)) {
    DoStopScan_SECMConstDist();
    return;
  }
  ++p.line;
  p.point = 0;
  ScanFlag_SECMScan = kWaitForLineStart;
}

// Ends the scan after `cycles` cycles. From the second cycle on, the acquisition stops and Z is
// raised to the full range, with 0.5 s more wait. reverse starts TRUE for a speed of 0 or below.
// The speed returned for the default speed replaces the setting only when it is positive.
void NewCycle() {
  SecmConstDist3DParams& p = S();
  if (p.cycle >= p.cycles) {
    DoStopScan_SECMConstDist();
    return;
  }
  p.point = 0;
  p.line = 0;
  p.targetXX = p.startXX;
  double wait = 0.5;
  if (p.cycle >= 1) {
    Stop_SECMAq();
    motor_lauf_SECMGlobal(kZPiezo, HW_SECMGlobal.zPiezoRange);
    wait += 0.5;
  }
  p.reverse = !(p.speed > 0.0);
  const double speed = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.defaultSpeed);
  if (speed > 0.0) SECMSettings_SECMGlobal.defaultSpeed = speed;
  motor_lauf_SECMGlobal(kXX, p.startXX);
  motor_lauf_SECMGlobal(kYY, p.startYY);
  WaitFor(wait);
  ScanFlag_SECMScan = kWaitForCycleStart;
  ++p.cycle;
}

void NextPoint() {
  SecmConstDist3DParams& p = S();
  if (p.point < p.xSamples) {
    p.targetXX = PointXX();
    StartCollisionGuard();
    motor_lauf_SECMGlobal(kXX, p.targetXX);
    WaitFor(0.5);
    ScanFlag_SECMScan = kWaitForPointPosition;
    return;
  }
  // Alternating lines flip their direction at each line's end.
  if (p.alternate) p.reverse = !p.reverse;
  NextLine();
}

bool OpenSeries() {
  const SecmConstDist3DParams& p = S();
  return OpenSeries_SECMConstDist(p.width, p.xSamples, p.ySamples, p.inputKinds);
}

// Step 3: the line's sweep made and its distance traces named.
void AtLinePosition() {
  SecmConstDist3DParams& p = S();
  DoStopScanTask_SECMGlobal();
  motor_halt_SECMGlobal();
  double wait = 0.0;
  if (!p.alternate) {
    motor_lauf_SECMGlobal(kZPiezo, p.startZ);
    wait = 2.0;
  }
  TakeSignal();
  GetStoreParams_SECMScan(ScanParams_SECMProcs);
  const bool made = p.line == 1 ? OpenSeries() : CreateNextSweep_SECMAq(p.line);
  if (!made) {
    if (p.line > 1) OK_Alert("next sweep could not be created.");
    DoStopScan_SECMConstDist();
    return;
  }
  SetTraceParameters_SECMShearForce(p.line);
  p.point = 0;
  WaitFor(wait);
  then_ = Then::NextPoint;
}

void AtPointPosition() {
  // Step 1 ends the guard and picks the wait before the approach: the baseline delay, or none,
  // with a warning, when a pull up from here would pass half the range. Nothing moves here.
  SecmConstDist3DParams& p = S();
  if (p.collisionPrevention) DoStopScanTask_SECMGlobal();
  const double z = motor_get_pos_SECMGlobal(kZPiezo);
  double wait = 0.0;
  if (z + p.approach.pullupDistance * 1e6 > HalfRange()) {
    Warn("pullup");
  } else {
    wait = p.approach.baselineDelay;
  }
  WaitFor(wait);
  measurePhase_ = -1;  // the approach starts once the baseline delay is over
  ScanFlag_SECMScan = kWaitForApproachEnd;
}

// Whether the board's approach has ended with the tip at the surface; one
// that ran the piezo out of range stops the scan.
bool ApproachEnded() {
  // States 0 and 1 mean the approach still runs. State 4 means it ran out of range: the scan stops
  // and FALSE is answered. Any other state ends the board task and counts as the tip at the
  // surface.
  const uint8_t state = SF_get_approach_state_SECMGlobal();
  if (state <= 1) return false;
  if (state == 4) {
    Line("Scan aborted: Piezo out of range!");
    DoStopScan_SECMConstDist();
    return false;
  }
  DoStopScanTask_SECMGlobal();
  return true;
}

// Step 8, a phase a poll: the approach's end, the draw back, the reading,
// the pull up and the point's values.
void AtApproach() {
  SecmConstDist3DParams& p = S();
  // Each phase sets a wait or polls, then returns, and DoScan_SECMConstDist calls back after the
  // deadline. Phase -1 clears the board's buffer before the approach starts, so phase 4 reads only
  // what came after.
  switch (measurePhase_) {
    case -1:
      clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
      TakeSignal();
      StartApproach();
      measurePhase_ = 0;
      return;
    case 0: {
      if (!ApproachEnded()) return;
      WaitFor(0.05);
      measurePhase_ = 1;
      return;
    }
    case 1: {
      const double z = motor_get_pos_SECMGlobal(kZPiezo);
      // Draw back: an approach that ended at 10 µm with a distance of 2 sends Z to 12. If that
      // would pass half the range, the tip stays and raisedBy_ is 0.
      if (z + p.distance > HalfRange()) {
        Warn("distance");
        raisedBy_ = 0.0;
      } else {
        motor_lauf_SECMGlobal(kZPiezo, z + p.distance);
        raisedBy_ = p.distance;
        WaitFor(p.approach.measureDelay);
      }
      measurePhase_ = 2;
      return;
    }
    case 2: {
      double signal = 0.0;
      // Phase 2 runs after the measure delay: it takes Z from the board's approach data and reads
      // input 1 in volts.
      SF_get_approach_data_SECMGlobal(measuredZ_, signal);
      Update_SECM_State_SECMGlobal();
      measuredInput_ = analog_read_volt_SECMGlobal(1);
      WaitFor(0.2);
      measurePhase_ = 3;
      return;
    }
    case 3: {
      const double z = motor_get_pos_SECMGlobal(kZPiezo);
      // The pull up ends the pull-up distance above where the approach stopped, taking off the
      // raise from phase 1: at 12 µm after a raise of 2 and a pull-up of 5 µm, Z goes to 15.
      const double up = z + p.approach.pullupDistance * 1e6 - raisedBy_;
      if (up > HalfRange()) {
        Warn("pullup");
      } else {
        motor_lauf_SECMGlobal(kZPiezo, up);
        WaitFor(0.5);
      }
      measurePhase_ = 4;
      return;
    }
    default: break;
  }
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  if (ready > 0) {
    // The fetch is capped at the size of BufferValue_SECMScan; only the first point's third value
    // is used below.
    get_data_buffer_SECMGlobal(ready, BufferValue_SECMScan, static_cast<int32_t>(sizeof BufferValue_SECMScan));
  }
  // Reversed lines fill the traces from the end, so each column keeps its X place: with 5 points,
  // point 1 of a reversed line goes to column 3.
  const int32_t at = p.reverse ? p.xSamples - p.point - 1 : p.point;
  // A Z position of exactly 0 (the demonstration's always) is kept as 1e-4 µm.
  const double z = measuredZ_ == 0.0 ? 1e-4 : measuredZ_;
  const double slope = scale_RT_value_SECMGlobal(BufferValue_SECMScan[0][2], p.regulationInput) /
                       p.approach.piezoStepSize;
  // Trace 1 gets the input, trace 2 the Z position in metres (µm times 1e-6) and trace 3 the
  // slope; any failed write stops the scan.
  if (!WriteToTrace_SECMAq(measuredInput_, p.line, 1, at) || !WriteToTrace_SECMAq(z * 1e-6, p.line, 2, at) ||
      !WriteToTrace_SECMAq(slope, p.line, 3, at)) {
    DoStopScan_SECMConstDist();
    return;
  }
  ++p.point;
  NextPoint();
}

// Step 4: Z goes to startZ, then to the pull-up distance above the position read back; the first
// line starts through then_ after 0.5 s.
void AtCycleStart() {
  SecmConstDist3DParams& p = S();
  motor_lauf_SECMGlobal(kZPiezo, p.startZ);
  const double z = motor_get_pos_SECMGlobal(kZPiezo);
  motor_lauf_SECMGlobal(kZPiezo, z + p.approach.pullupDistance * 1e6);
  WaitFor(0.5);
  then_ = Then::NextLine;
}

void AtLineStart() {
  SecmConstDist3DParams& p = S();
  p.targetYY = p.ySamples > 1 ? p.startYY + (p.line - 1) * p.height / (p.ySamples - 1) : p.startYY;
  StartCollisionGuard();
  motor_lauf_SECMGlobal(kYY, p.targetYY);
  WaitFor(0.5);
  ScanFlag_SECMScan = kWaitForLinePosition;
}

// Step 19: once the go back's approach ends, Z is pulled up unless that would pass half the range.
// The flag then parks at 18 and the go back is reported done.
void AtGoBackApproach() {
  SecmConstDist3DParams& p = S();
  if (!ApproachEnded()) return;
  const double z = motor_get_piezopos_SECMGlobal(kZPiezo);
  if (z + p.approach.pullupDistance * 1e6 > HalfRange()) {
    Warn("PullUpDistance");
  } else {
    motor_lauf_SECMGlobal(kZPiezo, z + p.approach.pullupDistance * 1e6);
    WaitFor(p.approach.measureDelay);
  }
  ScanFlag_SECMScan = kNothing;
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

}  // namespace

// Opens a 3-channel series of `lines` sweeps. The point spacing is the width in µm over points -
// 1, in metres: 100 µm and 11 points give 1e-5. Without an open data file the acquisition runs
// directly; otherwise a built sequence is run and deleted. FALSE when either fails.
bool OpenSeries_SECMConstDist(double width, int32_t points, int32_t lines, const uint8_t inputs[3]) {
  ScanParam_SECMScan.traceCount = 3;
  ScanSequenceRequest_SECMAmpl request;
  request.sampleInterval = width / 1e6 / (points - 1);
  request.sweeps = lines;
  request.channels = 3;
  request.points = points;
  request.mode = inputs[0];
  request.secondInput = inputs[1];
  request.thirdInput = inputs[2];
  std::snprintf(request.methodName, sizeof request.methodName, "%s", "ConstDist");
  char mode[32] = "";
  // The mode string is capped one byte short of its buffer, and the sequence name at 32 bytes.
  OperationModeStr_SECMShearForce(mode, static_cast<int32_t>(sizeof mode) - 1);
  std::snprintf(request.sequenceName, 32, "C.D. %s", mode);
  if (!DataFileOpen_SECMAq()) return Execute_SECMAq(3, points, lines, "m");
  TreeNode sequence = BuildSequence_SECMAmpl(request);
  return sequence != nullptr && ExecAndDelete_SECMAq(sequence, "m");
}

void WarnPiezoRange_SECMConstDist(const char* what) {
  WriteString_TermIO("WARNING: desired position (\"");
  WriteString_TermIO(StrRef::FromC(what));
  WriteString_TermIO("\") exceeds piezo range !!");
  WriteLn_TermIO();
  Beep_Alert();
}

void StartApproachLoop_SECMConstDist(SecmApproachParameters& approach, const uint8_t inputs[3]) {
  GetApproachParameters_SECMShearForce(approach);
  const SecmHardwareRecord& h = HW_SECMGlobal;
  // The approach's signed step is the Z piezo's voltage span per range times 1e6, multiplied by
  // the step size times 1e6 and turned by the axis direction. A span of 150 over a range of 100
  // with a step size of 1e-8 and direction 1 gives 1.5e6 × -0.01 = -15000.
  const double step = (h.zPiezoMaxVolts - h.zPiezoMinVolts) / h.zPiezoRange * 1e6 *
                      (approach.piezoStepSize * -1e6 * h.zPiezoDirection);
  Do_Init_RT_Parameters_SECMGlobal(0, step, 0.0, 0.0, approach.measureInt, approach.breakValue, 0.0,
                                   static_cast<uint32_t>(approach.slopePoints), inputs[0], inputs[1], inputs[2],
                                   kApproachMode);
}

// Re-reads the approach parameters for their break value; the speed goes in the slot where the
// approach loop passes measureInt.
void StartCollisionGuard_SECMConstDist(SecmApproachParameters& approach, double speed, uint8_t input) {
  GetApproachParameters_SECMShearForce(approach);
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, 0.0, 0.0, speed, approach.breakValue, 0.0, 0, input, 0, 0,
                                   kCollisionGuardMode);
}

void InitModule_SECMConstDist() {
  ScanParam_SECMConstDist = SecmConstDist3DParams{};
  waitUntil_ = 0.0;
  measurePhase_ = 0;
  measuredZ_ = measuredInput_ = lastSignal_ = 0.0;
  then_ = Then::Nothing;
}

// Builds a fresh record from the Scan window, for one cycle only. The first input kind is the
// window's first channel less one, or 0 when that channel is 0 or below; the other two are fixed.
void InitParameters_SECMConstDist() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmConstDist3DParams& p = S();
  p = SecmConstDist3DParams{};
  p.regulationInput = static_cast<uint8_t>(GetRegulationInput_SECMShearForce());
  GetApproachParameters_SECMShearForce(p.approach);
  p.distance = in.distance;
  p.width = in.width;
  p.height = in.height;
  p.speed = SpeedAndDirection_SECMScan;
  p.startZ = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  p.startXX = xx_sollpos_SECMGlobal;
  p.startYY = yy_sollpos_SECMGlobal;
  p.startZZ = zz_sollpos_SECMGlobal;
  p.xSamples = in.xSamples;
  p.ySamples = in.ySamples;
  p.cycles = 1;
  p.alternate = in.alternate;
  p.collisionPrevention = in.collision;
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  p.inputKinds[1] = 7;
  p.inputKinds[2] = 8;
  ScanParam_SECMScan.mode = ScanMode_SECMScan::ConstDist3D;
}

// Checks the grid before anything moves, then NewCycle sends XX and YY to the start.
void DoStartScan_SECMConstDist() {
  SecmConstDist3DParams& p = S();
  // The point spacing divides by the count less one.
  if (p.xSamples < 2 || p.ySamples < 1 || !(p.width > 0.0)) {
    Line("Murovelde: a scan needs a width and at least 2 points and 1 line.");
    DoStopScan_SECMConstDist();
    return;
  }
  Line("--> Constant Distance 3D Scan started ");
  NewCycle();
}

// Every step waits for the deadline first; after it passes, the board's state is refreshed on each
// poll.
void DoScan_SECMConstDist() {
  if (Now_SECMGlobal() < waitUntil_) return;
  Update_SECM_State_SECMGlobal();
  const Then then = then_;
  then_ = Then::Nothing;
  if (then == Then::NextPoint) {
    NextPoint();
    return;
  }
  if (then == Then::NextLine) {
    NextLine();
    return;
  }
  switch (ScanFlag_SECMScan) {
    case kWaitForCycleStart:
      if (!motor_IsMoving_SECMGlobal()) AtCycleStart();
      break;
    case kWaitForLineStart:
      if (!motor_IsMoving_SECMGlobal()) AtLineStart();
      break;
    case kWaitForLinePosition:
      if (!motor_IsMoving_SECMGlobal()) AtLinePosition();
      break;
    case kWaitForPointPosition:
      if (!motor_IsMoving_SECMGlobal()) AtPointPosition();
      break;
    case kWaitForApproachEnd: AtApproach(); break;
    // Step 15: YY, then XX, go back to the start at the default speed; step 17 starts the approach
    // once they stop.
    case kGotoXYStart: {
      const double speed = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.defaultSpeed);
      if (speed > 0.0) SECMSettings_SECMGlobal.defaultSpeed = speed;
      motor_lauf_SECMGlobal(kYY, S().startYY);
      motor_lauf_SECMGlobal(kXX, S().startXX);
      WaitFor(0.5);
      ScanFlag_SECMScan = kWaitForXYStart;
      break;
    }
    case kWaitForXYStart:
      if (motor_IsMoving_SECMGlobal()) break;
      StartApproach();
      ScanFlag_SECMScan = kWaitForGoBackApproach;
      break;
    case kWaitForGoBackApproach: AtGoBackApproach(); break;
    case kNothing: break;
    default: UnknownFlag_SECMScan("Const. Dist: 3D Scan unknown scan flag:"); break;
  }
}

// Relaxes Z up to 1 µm below half the range, then step 15 takes over.
void DoGotoStart_SECMConstDist() {
  piezo_z_relax_SECMGlobal(HalfRange() - 1.0 - piezo_get_z_pos_SECMGlobal(), HalfRange() - 1.0, 25.0, false);
  ScanFlag_SECMScan = kGotoXYStart;
}

// Clears any pending next point or line and sets the flag to 0 before the scan control's stop.
void DoStopScan_SECMConstDist() {
  then_ = Then::Nothing;
  ScanFlag_SECMScan = 0;
  StopScan_SECMScan();
}
