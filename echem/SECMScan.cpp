/*
 * Dispatches the SECM's scan modes and keeps the state they share: the running scan's record
 * ScanParam_SECMScan, the Scan window's inputs, the signed speed and ScanFlag_SECMScan. In that
 * flag, 0 means idle, nonzero values below 30 are the running mode's steps, and 30 is a last
 * return of the XY piezos. A start passes StartTheScan's checks and then reaches the mode's
 * InitParameters and DoStartScan pair; each main-loop poll hands DoScan_SECMScan to the mode, and
 * StopScan_SECMScan halts, re-enables the controls and arms the go back. Protocol runs wait on the
 * run state's externalEvent and scanAcquiring flags, which the Terminated and GoBackDone events
 * clear. GetStoreParams_SECMScan turns each mode's parameters into the stored record in metres.
 */
#include "echem/SECMScan.h"

#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOStore.h"
#include "echem/SECM2DScan.h"
#include "echem/SECM3DScan.h"
#include "echem/SECMCDMatrix.h"
#include "echem/SECMConstDist.h"
#include "echem/SECMFast3D.h"
#include "echem/SECMFastCD3D.h"
#include "echem/SECMAmpl.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMatrix.h"
#include "echem/SECMTemplateScan.h"
#include "echem/SECMTipDown.h"
#include "echem/SECMZTrack3D.h"
#include "echem/SECMMotion.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/SECMPullup.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstdio>

SecmRunningScan ScanParam_SECMScan;
SecmScanInputs Inputs_SECMScan;
double SpeedAndDirection_SECMScan = -10.0;
double MinSpeed_SECMScan = 0.001;
bool AbortedByUser_SECMScan = false;

namespace {

namespace M = ScanMode_SECMScan;

// Set by each stop and cleared at a start and when the initial position is reached;
// GoBack_SECMScan does nothing while it is false.
bool goBackEnabled_ = false;
// The point's protocol has been chained and has not ended.
bool pointProtocolRunning_ = false;
// The unknown step last told, so that polls do not repeat it.
int16_t toldFlag_ = 0;
// The exposure item's value and unit as last shown.
double exposure_ = 0.0;
const char* exposureUnit_ = "s";

ProgramState& P() { return State_StimBase; }

// Half the Z piezo's range; StopScan_SECMScan lifts an aborted fast scan's tip to 1 below it.
double HalfRange() { return HW_SECMGlobal.zPiezoRange / 2.0; }

void Line(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

bool Fits(double x) { return std::fabs(x - std::nearbyint(x)) <= 0.0001; }

// Maps a position in the Scan window's mode list to a mode code. There are 14 entries with an XY
// piezo and 10 without, and codes 13 to 16 are offered only with the piezo.
constexpr uint8_t kWithPiezo[] = {1, 11, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17};
constexpr uint8_t kWithoutPiezo[] = {1, 11, 2, 3, 4, 5, 6, 7, 8, 17};

// The modes a start may choose: the spectrum is the distance control's, and
// the triggered tip down is not offered (no window values select it).
bool Built(uint8_t mode) {
  return mode >= M::TipDown && mode <= M::ZTrack3D && mode != 9 && mode != M::Spectra && mode != M::TriggeredTipDown;
}

// The modes whose points run a protocol, which stores its series while the
// scan runs.
bool MatrixMode(uint8_t mode) {
  return mode == M::Matrix || mode == M::FastMatrix || mode == M::Template || mode == M::ConstDistMatrix ||
         mode == M::FastConstDistMatrix;
}
// A contiguous code range; StopScan_SECMScan gives only these modes its lift-or-go-back ending.
bool FastMode(uint8_t mode) { return mode >= M::Fast3D && mode <= M::FastConstDistMatrix; }

// Copies the window's values into the mode's own record and starts it.
void StartMode(uint8_t mode) {
  // Depth and Raster3D share one module, as do the two matrix modes and the two constant-distance
  // matrix modes, each pair told apart by a flag. Only the tip down reports a refused start here;
  // the other modes stop themselves, as the pull-up does.
  switch (mode) {
    case M::Line2D:
      InitParameters_SECM2DScan();
      DoStartScan_SECM2DScan();
      break;
    case M::Depth:
    case M::Raster3D:
      InitParameters_SECM3DScan(mode == M::Depth);
      DoStartScan_SECM3DScan();
      break;
    case M::Matrix:
    case M::FastMatrix:
      InitParameters_SECMMatrix(mode == M::FastMatrix);
      DoStartScan_SECMMatrix();
      break;
    case M::Template:
      InitParameters_SECMTemplateScan();
      DoStartScan_SECMTemplateScan();
      break;
    case M::ConstDist3D:
      InitParameters_SECMConstDist();
      DoStartScan_SECMConstDist();
      break;
    case M::PullUp:
      InitParameters_SECMPullup();
      DoStartScan_SECMPullup();
      break;
    case M::ConstDistMatrix:
    case M::FastConstDistMatrix:
      InitParameters_SECMCDMatrix(mode == M::FastConstDistMatrix);
      DoStartScan_SECMCDMatrix();
      break;
    case M::FastConstDist3D:
      InitParameters_SECMFastCD3D();
      DoStartScan_SECMFastCD3D();
      break;
    case M::ZTrack3D:
      InitParameters_SECMZTrack3D();
      DoStartScan_SECMZTrack3D();
      break;
    case M::Fast3D:
      InitParameters_SECMFast3D();
      DoStartScan_SECMFast3D();
      break;
    case M::TipDown:
      InitParameters_SECMTipDown();
      if (!DoStartScan_SECMTipDown()) StopScan_SECMScan();
      break;
    default: break;
  }
}

// The first start's common part; FALSE when nothing was started.
bool StartTheScan() {
  // A scan that runs, or whose go back or end move runs, is never joined by
  // a second one: its record and the board's loop belong to it.
  if (ScanFlag_SECMScan != 0 || Scanning_SECMAq()) {
    Line("Cannot start a scan while another one is running! ");
    return false;
  }
  const uint8_t mode = ScanParam_SECMScan.mode;
  if (!Built(mode)) {
    Line("Murovelde: this scan mode is not available.");
    return false;
  }
  // While Z tracking is active, only the Z-tracking scan may start.
  if (IsZTrackActive_SECMShearForce() && mode != M::ZTrack3D) {
    OK_Alert("Please stop Z Tracking before starting this Scan.");
    return false;
  }
  // The motor and shear-force controls and the joystick are locked for the scan; StopScan_SECMScan
  // re-enables the two control sets.
  DisableControls_SECMMotors();
  DisableControls_SECMShearForce(true, false);
  ASI_EnableJoystick_SECMGlobal(false);
  // The shear-force settings are captured at the start, so a series stored later records what the
  // scan began with.
  ScanParam_SECMScan.operationMode = static_cast<uint8_t>(GetOperationMode_SECMShearForce());
  ScanParam_SECMScan.regulationInput = static_cast<uint8_t>(GetRegulationInput_SECMShearForce());
  GetSF_Params_SECMShearForce(ScanParam_SECMScan.sfAmplitude, ScanParam_SECMScan.sfFrequency);
  // The first channel always counts and each nonzero of the other two adds one: channels {2, 0, 5}
  // give 2 traces.
  uint8_t traces = 1;
  for (int32_t k = 1; k < 3; ++k)
    if (Inputs_SECMScan.channel[k] != 0) ++traces;
  ScanParam_SECMScan.traceCount = traces;
  TraceCount_SECMScan = traces;
  // This refusal runs StopScan_SECMScan with ScanFlag_SECMScan still 0, so it undoes the locks
  // above and takes no go back.
  if (GetAbsSpeed_SECMScan() < MinSpeed_SECMScan) {
    char text[120];
    std::snprintf(text, sizeof text, "Speed must be >= %6.3fµm/s or <= %6.3fµm/s", MinSpeed_SECMScan,
                  -MinSpeed_SECMScan);
    OK_Alert(text);
    StopScan_SECMScan();
    return false;
  }
  // These are cleared before the mode starts, so a previous scan's go back, abort or reported flag
  // does not carry over.
  goBackEnabled_ = false;
  AbortedByUser_SECMScan = false;
  toldFlag_ = 0;
  Update_SECM_State_SECMGlobal();
  StartMode(mode);
  return true;
}

// The interpreter's call when the point's protocol has ended: the scan that
// still runs holds the run that called it until the scan ends.
void PointProtocolEnded(int32_t) {
  // The flag makes a repeated or late end call do nothing, and clearing it lets
  // PointProtocolState_SECMScan report 0.
  if (!pointProtocolRunning_) return;
  pointProtocolRunning_ = false;
  if (ScanFlag_SECMScan != 0 && P().protocolRunning) P().externalEvent = true;
}

// The distance control's fields of a constant-distance scan's record.
void ApproachFields(SecmScanRecord& r, const SecmApproachParameters& a, double distance, bool collision) {
  r.breakValue = a.breakValue;
  r.pullupDistance = a.pullupDistance;
  r.piezoStepSize = a.piezoStepSize;
  r.measureInterval = a.measureInt;
  r.distance = distance;
  r.slopeDistance = a.slopeDistance;
  r.collisionPrevention = collision ? 1 : 0;
}

}  // namespace

bool RunPointProtocol_SECMScan(const char* name, bool keepWipe) {
  TreeNode protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(StrRef::FromC(name), protocol, 0)) {
    Line("Murovelde: Protocol not found");
    return false;
  }
  // The wipe setting is lowered only for this call and is restored whether or not the chain
  // started.
  const bool wipe = Settings_Setup.WipeAtStart;
  if (!keepWipe) Settings_Setup.WipeAtStart = false;
  // externalEvent is cleared before the chain starts; PointProtocolEnded sets it again if the scan
  // still runs when the run ends.
  P().externalEvent = false;
  // Set before the call: a run that ends inside it calls its end at once.
  pointProtocolRunning_ = true;
  const bool started = ExecuteChain_ProtRun(StrRef::FromC(name), true, PointProtocolEnded);
  Settings_Setup.WipeAtStart = wipe;
  if (started) return true;
  pointProtocolRunning_ = false;
  Line("Murovelde: Error running protocol");
  return false;
}

bool PointProtocolRunning_SECMScan() { return pointProtocolRunning_; }

// Returns 0 when no point protocol is pending and 1 while the run goes on. It returns -1 once,
// when the run stopped without its end call, and clears the flag so the next call gives 0.
int32_t PointProtocolState_SECMScan() {
  if (!pointProtocolRunning_) return 0;
  // A run stopped before its end never calls it: nothing would end the wait.
  if (P().protocolRunning) return 1;
  pointProtocolRunning_ = false;
  Line("Murovelde: the point's protocol was stopped.");
  return -1;
}

// Resets the shared state and the acquisition before each mode's own module; ScanFlag_SECMScan
// back at 0 means idle.
void InitModule_SECMScan() {
  ScanParam_SECMScan = SecmRunningScan{};
  Inputs_SECMScan = SecmScanInputs{};
  SpeedAndDirection_SECMScan = -10.0;
  MinSpeed_SECMScan = 0.001;
  AbortedByUser_SECMScan = false;
  goBackEnabled_ = false;
  pointProtocolRunning_ = false;
  toldFlag_ = 0;
  exposure_ = 0.0;
  exposureUnit_ = "s";
  ScanFlag_SECMScan = 0;
  InitModule_SECMAq();
  InitModule_SECM2DScan();
  InitModule_SECM3DScan();
  InitModule_SECMConstDist();
  InitModule_SECMMatrix();
  InitModule_SECMTemplateScan();
  InitModule_SECMPullup();
  InitModule_SECMTipDown();
  InitModule_SECMCDMatrix();
  InitModule_SECMFast3D();
  InitModule_SECMZTrack3D();
  InitModule_SECMFastCD3D();
}

// A position outside the list gives 0, which StartScan_SECMScan rejects.
uint8_t CodeOfPosition_SECMScan(int32_t position) {
  if (HW_SECMGlobal.hasXYPiezo != 0) {
    return position >= 0 && position < static_cast<int32_t>(std::size(kWithPiezo)) ? kWithPiezo[position] : 0;
  }
  return position >= 0 && position < static_cast<int32_t>(std::size(kWithoutPiezo)) ? kWithoutPiezo[position] : 0;
}

// An unknown code gives position 0, the first entry: with an XY piezo code 13 is position 9, and
// without one it falls back to 0.
int32_t PositionOfCode_SECMScan(uint8_t code) {
  const bool piezo = HW_SECMGlobal.hasXYPiezo != 0;
  const uint8_t* table = piezo ? kWithPiezo : kWithoutPiezo;
  const int32_t n = piezo ? static_cast<int32_t>(std::size(kWithPiezo)) : static_cast<int32_t>(std::size(kWithoutPiezo));
  for (int32_t i = 0; i < n; ++i)
    if (table[i] == code) return i;
  return 0;
}

// A magnitude below the minimum is raised to it and keeps its sign: -0.0004 becomes -0.001 with
// the default minimum, and 0 becomes +0.001.
void SetSpeed_SECMScan(double entered) {
  SpeedAndDirection_SECMScan = entered;
  if (std::fabs(entered) < MinSpeed_SECMScan) SpeedAndDirection_SECMScan = entered < 0.0 ? -MinSpeed_SECMScan : MinSpeed_SECMScan;
}

double GetAbsSpeed_SECMScan() { return std::fabs(SpeedAndDirection_SECMScan); }

// Axis modes 1 to 3 take the hardware's increments; any other mode gives 0.0001.
double Resolution_SECMScan(uint8_t axisMode) {
  switch (axisMode) {
    case 1: return HW_SECMGlobal.encoderResolution;
    case 2: return HW_SECMGlobal.yyIncrement;
    case 3: return HW_SECMGlobal.zzIncrement;
    default: return 0.0001;
  }
}

// Raises the count until the spacing width / (count - 1) is a whole number of resolution steps:
// width 10, resolution 1 and 5 entered give 2.5, then 6 gives 2 and is kept. Past the limit it
// falls back to the largest fitting count at or below the limit. Counts below 2, or a resolution
// of 0 or less, are returned unchanged.
int32_t FitXSamples_SECMScan(int32_t entered, int32_t limit) {
  const double w = Inputs_SECMScan.width;
  const double r = Resolution_SECMScan(Inputs_SECMScan.axisMode);
  int32_t c = entered;
  if (r > 0.0 && c >= 2) {
    while (!Fits(w / (c - 1) / r) && c <= limit) ++c;
  }
  if (c > limit) c = static_cast<int32_t>(GetXSamplesDown_SECMScan(static_cast<uint32_t>(limit)));
  return c;
}

// Lowers n until the spacing times the rounded steps per unit is whole: width 10, resolution 1 and
// n 5 give 2.5, 4 gives 3.33, and 3 gives 5 and is returned. It stops at 1 when no spacing fits,
// and returns n unchanged for a resolution of 0 or less.
uint32_t GetXSamplesDown_SECMScan(uint32_t n) {
  const double w = Inputs_SECMScan.width;
  const double r = Resolution_SECMScan(Inputs_SECMScan.axisMode);
  if (r <= 0.0) return n;
  const double steps = std::nearbyint(1.0 / r);
  while (n >= 2 && !Fits(w / (n - 1) * steps)) --n;
  return n;
}

// Estimates the run time for the exposure item. For Raster3D a line is the sweep, plus the return
// at the default speed unless alternate, plus the line wait, and this is multiplied by lines and
// cycles: 100 µm at 10 µm/s, default 50 µm/s and wait 1 give 13 s a line, and 20 lines give 260 s,
// shown as 4.33 min. Matrix modes give 0; other modes return the last shown value with FALSE.
bool ExposureTime_SECMScan(uint8_t mode, double& value, const char*& unit) {
  const SecmScanInputs& in = Inputs_SECMScan;
  const double v = GetAbsSpeed_SECMScan();
  const double vd = SECMSettings_SECMGlobal.defaultSpeed;
  double seconds = 0.0;
  switch (mode) {
    case M::Raster3D:
      if (v <= 0.0 || (!in.alternate && vd <= 0.0)) return false;
      seconds = (in.width / v + (in.alternate ? 0.0 : in.width / vd) + in.lineWait) * in.ySamples * in.cycles;
      break;
    case M::Fast3D:
      seconds = (in.stepTime * in.xSamples + (in.alternate ? 0.0 : in.lineWait)) * in.ySamples;
      break;
    case M::ZTrack3D:
      if (v <= 0.0) return false;
      seconds = in.width / v * in.ySamples + in.height / v;
      break;
    case M::Matrix:
    case M::Template:
    case M::ConstDistMatrix:
    case M::FastMatrix:
    case M::FastConstDistMatrix: seconds = 0.0; break;
    default:
      value = exposure_;
      unit = exposureUnit_;
      return false;
  }
  exposure_ = seconds > 120.0 ? seconds / 60.0 : seconds;
  exposureUnit_ = seconds > 120.0 ? "min" : "s";
  value = exposure_;
  unit = exposureUnit_;
  return true;
}

double getSlopeComp_SECMScan(double slope, double distance) { return slope * distance; }

// The flag is set when the change is not positive, which includes 0 and NaN.
SlopeStep_SECMScan SlopeStepFor_SECMScan(double slope, double distance) {
  const double change = getSlopeComp_SECMScan(slope, distance);
  return {change, !(change > 0.0)};
}

// Gives the percent by which the measured time exceeds width / |speed|: 10 over 2 plans 5 s, and
// 5.5 s measured gives 10. A zero speed makes the plan infinite and a zero width makes it 0; both
// give 0.
double SpeedError_SECMScan(double seconds, double width, double speed) {
  const double planned = width / std::fabs(speed);
  return planned > 0.0 && std::isfinite(planned) ? (seconds / planned - 1.0) * 100.0 : 0.0;
}

// Prints each distinct unknown step once, since the mode's DoScan runs on every poll; a start
// resets the memory to 0.
void UnknownFlag_SECMScan(const char* text) {
  if (toldFlag_ == ScanFlag_SECMScan) return;
  toldFlag_ = ScanFlag_SECMScan;
  WriteString_TermIO(StrRef::FromC(text));
  WriteInt_TermIO(ScanFlag_SECMScan, 0);
  WriteLn_TermIO();
}

uint8_t GetMeasureMode_SECMScan() { return Inputs_SECMScan.channel[0]; }

// The motor returns the speed it actually set; only a positive one replaces the default, so the
// setting follows what the hardware accepted.
void KeepDefaultSpeed_SECMScan() {
  const double set = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.defaultSpeed);
  if (set > 0.0) SECMSettings_SECMGlobal.defaultSpeed = set;
}

// Returns TRUE when nothing is being stored or the new group was made; otherwise the caller's text
// is printed.
bool NewCycleGroup_SECMScan(const char* failure) {
  if (!Storing_FileIO() || NewGroup_FileIO()) return true;
  WriteLine_TermIO(StrRef::FromC(failure));
  return false;
}

// Returns the pulsed tree's entry at the index equal to its entry count, or nullptr without a root
// or without entries.
PulsedGroup* NewestGroup_SECMScan() {
  const TreeNode root = State_StimBase.handle.pulsedRoot;
  if (root == nullptr || Entries_Tree(root) < 1) return nullptr;
  return static_cast<PulsedGroup*>(Get_Tree(root, Entries_Tree(root)));
}

// Without an open data file the acquisition executes directly. Otherwise a sequence is built from
// the series' shape, then executed and deleted. A non-finite or non-positive interval becomes
// 0.001.
bool OpenSeries_SECMScan(int32_t points, int32_t sweeps, double interval, const char* xUnit, double xStep) {
  const uint8_t traces = ScanParam_SECMScan.traceCount;
  SetNextXInterval_SECMAq(xStep);
  if (!DataFileOpen_SECMAq()) return Execute_SECMAq(traces, points, sweeps, xUnit);
  ScanSequenceRequest_SECMAmpl request;
  // The sequence only shapes the series: no interface samples it.
  request.sampleInterval = std::isfinite(interval) && interval > 0.0 ? interval : 0.001;
  request.sweeps = sweeps;
  request.channels = traces;
  request.points = points;
  request.mode = static_cast<uint8_t>(Inputs_SECMScan.channel[0] > 0 ? Inputs_SECMScan.channel[0] - 1 : 0);
  request.secondInput = Inputs_SECMScan.channel[1];
  request.thirdInput = Inputs_SECMScan.channel[2];
  std::snprintf(request.sequenceName, sizeof request.sequenceName, "%s", "SECM Scan");
  TreeNode sequence = BuildSequence_SECMAmpl(request);
  if (sequence == nullptr) {
    Line("Murovelde: the scan's sequence could not be made.");
    return false;
  }
  return ExecAndDelete_SECMAq(sequence, xUnit);
}

// The protocol's start accepts mode codes from 1 to ZTrack3D and selects a changed mode first. It
// returns TRUE only when a mode's start left ScanFlag_SECMScan non-zero, so a pull-up refused for
// too few points gives FALSE.
bool StartScan_SECMScan(int32_t mode) {
  if (ScanFlag_SECMScan != 0 || Scanning_SECMAq()) {
    Line("Cannot start a scan while another one is running! ");
    return false;
  }
  if (mode < 1 || mode > ScanMode_SECMScan::ZTrack3D) return false;
  if (mode != ScanParam_SECMScan.mode) SelectMode_SECMScan(static_cast<uint8_t>(mode));
  ScanParam_SECMScan.mode = static_cast<uint8_t>(mode);
  const bool started = StartTheScan();
  // A mode other than the requested one after the start counts as a failure.
  if (ScanParam_SECMScan.mode != mode) {
    Line("New scan mode could not be set.");
    return false;
  }
  // A mode whose own checks refused the start has stopped already.
  return started && ScanFlag_SECMScan != 0;
}

void DoScan_SECMScan() {
  // Steps below 30, 0 included, go to the running mode's DoScan. Step 30 is StopScan_SECMScan's
  // aborted fast scan: on the next poll the X and Y piezos are sent to 0 when the hardware has XY
  // motors, and the scan control becomes idle. Steps above 30 do nothing here.
  if (ScanFlag_SECMScan < 30) {
    switch (ScanParam_SECMScan.mode) {
      case M::Line2D: DoScan_SECM2DScan(); break;
      case M::Depth:
      case M::Raster3D: DoScan_SECM3DScan(); break;
      case M::Matrix:
      case M::FastMatrix: DoScan_SECMMatrix(); break;
      case M::Template: DoScan_SECMTemplateScan(); break;
      case M::ConstDist3D: DoScan_SECMConstDist(); break;
      case M::PullUp: DoScan_SECMPullup(); break;
      case M::TipDown: DoScan_SECMTipDown(); break;
      case M::Fast3D: DoScan_SECMFast3D(); break;
      case M::ZTrack3D: DoScan_SECMZTrack3D(); break;
      case M::FastConstDist3D: DoScan_SECMFastCD3D(); break;
      case M::ConstDistMatrix:
      case M::FastConstDistMatrix: DoScan_SECMCDMatrix(); break;
      default: break;
    }
    return;
  }
  if (ScanFlag_SECMScan == 30) {
    if (HW_SECMGlobal.hasXYMotors != 0) {
      motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::XPiezo), 0.0);
      motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::YPiezo), 0.0);
    }
    ScanFlag_SECMScan = 0;
  }
}

// The motors halt and the step clears before the mode's own wrap-up. Go back is enabled before the
// fast-mode branch may call GoBack_SECMScan, and the Terminated event comes last, after the final
// step is set.
void StopScan_SECMScan() {
  if (DebugMode_SECMGlobal) Line("SECMScan.DoStopScan");
  // A start its mode refused set no step: there is nothing to return from.
  const bool ran = ScanFlag_SECMScan != 0;
  motor_halt_SECMGlobal();
  ScanFlag_SECMScan = 0;
  if (ASI_setServoDefaults_SECMGlobal() != 0) WriteString_TermIO("Murovelde warning: ASI servo mode could not be set ");
  // The relax end position takes the last Z the mode's polls recorded.
  relax_end_pos_SECMGlobal = motor_zpos_SECMGlobal;
  switch (ScanParam_SECMScan.mode) {
    case M::Line2D: motor_set_counter_input_SECMGlobal(4); break;
    case M::TipDown: FinishRamp_SECMTipDown(); break;
    case M::ZTrack3D: SyncZTrack_SECMShearForce(); break;
    case 0:
    case 9:
    case M::TriggeredTipDown: Line("WARNING: Unknown Scan Selector"); break;
    default:
      if (ScanParam_SECMScan.mode > M::ZTrack3D) Line("WARNING: Unknown Scan Selector");
      break;
  }
  EnableControls_SECMMotors();
  EnableControls_SECMShearForce(false);
  goBackEnabled_ = true;
  Stop_SECMAq();
  Reset_SECMScanRecord(ScanParams_SECMProcs);
  if (ran && FastMode(ScanParam_SECMScan.mode)) {
    // An abort lifts the tip and leaves the return of the XY piezos to DoScan_SECMScan's step 30;
    // a normal end starts the mode's go back at once.
    if (AbortedByUser_SECMScan) {
      // The tip is lifted clear before the piezos return to zero.
      const double top = HalfRange() - 1.0;
      piezo_z_relax_SECMGlobal(top - piezo_get_z_pos_SECMGlobal(), top, 25.0, false);
      ScanFlag_SECMScan = 30;
    } else {
      GoBack_SECMScan();
    }
  }
  SECM_Event_Terminated_SECMScan();
}

void StopRunning_SECMScan() {
  // Does nothing when neither a step nor the acquisition runs, so no Terminated event is sent
  // then.
  if (ScanFlag_SECMScan != 0 || Scanning_SECMAq()) StopScan_SECMScan();
}

void AbortScan_SECMScan() {
  if (DebugMode_SECMGlobal) Line("SECMScan.DoAbortScan");
  // Stays TRUE until the next start; StopScan_SECMScan's fast-mode branch reads it to choose the
  // lift over the go back.
  AbortedByUser_SECMScan = true;
  StopScan_SECMScan();
}

bool GoBackEnabled_SECMScan() { return goBackEnabled_; }

void GoBack_SECMScan() {
  // Refused until a stop has enabled it. The mode's go-to-start only sets its steps, which
  // DoScan_SECMScan then drives at the default speed.
  if (!goBackEnabled_) return;
  KeepDefaultSpeed_SECMScan();
  if (DebugMode_SECMGlobal) Line("SECMScan.DoGotoStart     : Set Default Speed");
  switch (ScanParam_SECMScan.mode) {
    case M::Line2D: DoGotoStart_SECM2DScan(); break;
    case M::Depth:
    case M::Raster3D: DoGotoStart_SECM3DScan(); break;
    case M::Matrix:
    case M::FastMatrix: DoGotoStart_SECMMatrix(); break;
    case M::Template: DoGotoStart_SECMTemplateScan(); break;
    case M::ConstDist3D: DoGotoStart_SECMConstDist(); break;
    case M::PullUp: DoGotoStart_SECMPullup(); break;
    case M::TipDown: DoGotoStart_SECMTipDown(); break;
    case M::Fast3D: DoGotoStart_SECMFast3D(); break;
    case M::ZTrack3D: DoGotoStart_SECMZTrack3D(); break;
    case M::FastConstDist3D: DoGotoStart_SECMFastCD3D(); break;
    case M::ConstDistMatrix:
    case M::FastConstDistMatrix: DoGotoStart_SECMCDMatrix(); break;
    default: break;
  }
}

void SECM_Event_Terminated_SECMScan() {
  // Only a protocol waiting on the SECM is affected. With a go back waiting, the flags stay set so
  // the protocol keeps waiting for SECM_Event_GoBackDone_SECMScan, and the go back starts here
  // unless a step already runs; otherwise the wait is released.
  if (P().externalEvent || P().scanAcquiring) {
    if (GoBackWaiting_SECMGlobal) {
      // A fast scan's go back may run already.
      if (ScanFlag_SECMScan == 0) GoBack_SECMScan();
      return;
    }
    P().externalEvent = false;
    P().scanAcquiring = false;
  }
}

void SECM_Event_GoBackDone_SECMScan() {
  // Releases the wait and clears the pending go back.
  if (P().externalEvent || P().scanAcquiring) {
    P().externalEvent = false;
    P().scanAcquiring = false;
    GoBackWaiting_SECMGlobal = false;
  }
}

// Ends a go back: the scan control is idle, nothing is pending and no further go back is allowed.
// The Terminated event then finds no go back waiting and releases the protocol.
void InitialStartReached_SECMScan() {
  ScanFlag_SECMScan = 0;
  GoBackWaiting_SECMGlobal = false;
  goBackEnabled_ = false;
  SECM_Event_Terminated_SECMScan();
}

// Starts from defaults and copies the shared shear-force fields. Each mode then fills its own
// fields in metres: lengths are µm times 1e-6, and increments are width over samples - 1, so 100
// µm over 11 samples gives 1e-5 m. Fast modes store speed 0, mode 0 keeps the defaults, and the
// position is filled for every mode.
void GetStoreParams_SECMScan(SecmScanRecord& r) {
  r = SecmScanRecord{};
  const SecmRunningScan& s = ScanParam_SECMScan;
  r.mode = s.mode;
  r.operationMode = s.operationMode;
  r.regulationInput = s.regulationInput;
  r.sfAmplitude = s.sfAmplitude;
  r.sfFrequency = s.sfFrequency;
  r.xAxis = 1;
  switch (s.mode) {
    case 0: break;
    case M::Line2D: {
      const Secm2DParams& p = ScanParam_SECM2DScan;
      r.xAxis = s.axisMode;
      r.xSlope = p.slope;
      r.xIncrement = p.samples > 1 ? p.width / (p.samples - 1) * 1e-6 : 0.0;
      // An axis mode of 0 stores no speed.
      r.speed = s.axisMode == 0 ? 0.0 : p.speed * 1e-6;
      break;
    }
    case M::Depth:
    case M::Raster3D: {
      const Secm3DParams& p = ScanParam_SECM3DScan;
      r.alternate = p.alternate ? 1 : 0;
      if (s.mode == M::Raster3D) {
        r.xSlope = p.xSlope;
        r.ySlope = p.ySlope;
      }
      r.yIncrement = p.ySamples > 1 ? p.height / (p.ySamples - 1) * 1e-6 : 0.0;
      r.xIncrement = p.xSamples > 1 ? p.width / (p.xSamples - 1) * 1e-6 : 0.0;
      r.lineWait = p.lineWait;
      r.speed = p.speed * 1e-6;
      break;
    }
    case M::Matrix:
    case M::FastMatrix: {
      const SecmMatrixParams& p = ScanParam_SECMMatrix;
      r.alternate = p.alternate ? 1 : 0;
      r.xSlope = p.xSlope;
      r.ySlope = p.ySlope;
      r.speed = p.fast ? 0.0 : p.speed * 1e-6;
      r.yIncrement = p.yResolution * 1e-6;
      r.xIncrement = p.xSamples > 1 ? p.width / (p.xSamples - 1) * 1e-6 : 0.0;
      r.xPoint = ColumnOfPoint_SECMMatrix();
      r.yPoint = RowOfPoint_SECMMatrix();
      break;
    }
    case M::Template: {
      const SecmTemplateParams& p = ScanParam_SECMTemplateScan;
      r.xSlope = p.xSlope;
      r.ySlope = p.ySlope;
      r.speed = SpeedAndDirection_SECMScan * 1e-6;
      r.templateScale = SECMSettings_SECMGlobal.hpglScale;
      r.minIncrement = SECMSettings_SECMGlobal.minIncrement;
      // The template point is clamped to the int16 range.
      r.xPoint = static_cast<int16_t>(std::min(p.point, 32767));
      break;
    }
    case M::PullUp:
      r.xAxis = static_cast<uint8_t>(ScanAxis_SECMScan::ZPiezo);
      r.speed = ScanParam_SECMPullup.speed * 1e-6;
      break;
    case M::ConstDist3D: {
      const SecmConstDist3DParams& p = ScanParam_SECMConstDist;
      r.alternate = p.alternate ? 1 : 0;
      r.yIncrement = p.yResolution * 1e-6;
      r.xIncrement = p.xSamples > 1 ? p.width / (p.xSamples - 1) * 1e-6 : 0.0;
      r.speed = p.speed * 1e-6;
      ApproachFields(r, p.approach, p.distance, p.collisionPrevention);
      break;
    }
    case M::FastConstDist3D: {
      const SecmFastCD3DParams& p = ScanParam_SECMFastCD3D;
      r.alternate = p.alternate ? 1 : 0;
      r.yIncrement = p.yResolution * 1e-6;
      r.xIncrement = p.points > 1 ? p.width / (p.points - 1) * 1e-6 : 0.0;
      r.speed = 0.0;
      ApproachFields(r, p.approach, p.distance, false);
      break;
    }
    case M::ConstDistMatrix:
    case M::FastConstDistMatrix: {
      const SecmCDMatrixParams& p = ScanParam_SECMCDMatrix;
      r.alternate = p.alternate ? 1 : 0;
      r.yIncrement = p.ySamples > 1 ? p.height / (p.ySamples - 1) * 1e-6 : 0.0;
      r.xIncrement = p.xSamples > 1 ? p.width / (p.xSamples - 1) * 1e-6 : 0.0;
      r.speed = p.fast ? 0.0 : p.speed * 1e-6;
      ApproachFields(r, p.approach, p.distance, p.collisionPrevention);
      // A reversed line counts its column from the other end: with 11 samples, point 3 gives
      // column 7.
      r.xPoint = static_cast<int16_t>(p.reverse ? p.xSamples - 1 - p.point : p.point);
      // The line count is 1-based and is stored 0-based, with 0 kept.
      r.yPoint = static_cast<int16_t>(p.line > 0 ? p.line - 1 : 0);
      break;
    }
    case M::ZTrack3D: {
      const SecmZTrack3DParams& p = ScanParam_SECMZTrack3D;
      SecmZTrackParams track{};
      GetTrackParameters_SECMShearForce(track);
      r.alternate = 1;
      r.speed = p.speed * 1e-6;
      r.yIncrement = p.yResolution * 1e-6;
      r.xIncrement = p.points > 1 ? p.width / (p.points - 1) * 1e-6 : 0.0;
      r.trackSetPoint = track.setPoint;
      r.trackSlope = track.slope;
      r.trackKp = track.kp;
      break;
    }
    case M::Fast3D: {
      const SecmFast3DParams& p = ScanParam_SECMFast3D;
      r.alternate = p.alternate ? 1 : 0;
      r.xSlope = p.xSlope;
      r.ySlope = p.ySlope;
      r.yIncrement = p.yResolution * 1e-6;
      r.xIncrement = p.points > 1 ? p.width / (p.points - 1) * 1e-6 : 0.0;
      r.lineWait = p.lineWait;
      r.speed = 0.0;
      break;
    }
    case M::TipDown: {
      const SecmTipDownParams& p = ScanParam_SECMTipDown;
      r.xAxis = static_cast<uint8_t>(ScanAxis_SECMScan::ZPiezo);
      r.speed = p.speed * 1e-6;
      r.stopLevel = p.stopLevel[p.breakKind != 0 ? 1 : 0];
      break;
    }
    default: OK_Alert("unknown scan mode!"); break;
  }
  FillPosition_SECMScanRecord(r);
}

void SeriesParams_SECMScan(SecmScanRecord& r) {
  // A matrix point's protocol stores its series while the scan runs.
  if (Scanning_SECMAq() || (ScanFlag_SECMScan != 0 && MatrixMode(ScanParam_SECMScan.mode))) {
    GetStoreParams_SECMScan(r);
    return;
  }
  // Outside these cases the record is reset and carries only the probe's position.
  Reset_SECMScanRecord(r);
  FillPosition_SECMScanRecord(r);
}
