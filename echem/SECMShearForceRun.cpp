/*
 * Runs the distance control's two polled runs and the stop they share. Z-tracking starts in
 * StartTracking, which loads the board's real-time regulation from the current Z-tracking record.
 * DoZTracking_ ends it when the board reports scan state 3. A spectrum starts in RecordSpectra_:
 * it checks the band, parks the oscillator at the start frequency, has the board step the
 * frequency voltage once per 25 ms point and opens a two-trace series. DoSpectraScan_ then drains
 * the board's buffer into StoreSpectrumRecords_ until the last point. Both runs end through
 * StopRun, whose two flags tell it which run it finishes.
 */
#include "echem/SECMShearForceRun.h"

#include "base/LogUtil.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "display/OsciProcs.h"
#include "echem/SECMAmpl.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForceWindow.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The running spectrum's progress. Each start and InitModuleRun reset it; StoreSpectrumRecords_
// advances pointsTaken and pointIndex together.
SpectrumRunRecord SpectraParam_SECMShearForce{};

namespace {

// The board's time per spectrum point. It goes both to the board's real-time parameters and to the
// sequence's sample interval, so the two agree on the series' pace.
constexpr double kPointSeconds = 0.025;
// The most records read in one poll; records_ is sized for this many records of three floats.
constexpr int32_t kRecordsPerRead = 4096;
// A band narrower than this is refused before the board is touched.
constexpr double kNarrowestBand = 10000.0;  // Hz

// StopRun tests spectraRunning_ first, so while both flags are set a stop ends only the spectrum.
bool zTrackRunning_ = false;
bool spectraRunning_ = false;
// Holds kRecordsPerRead board records of three floats each: amplitude, phase and an unused value.
float records_[kRecordsPerRead * 3];

void Log(const char* text) { WriteToLog_LogUtil(StrRef::FromC(text)); }

// Shared by both runs: the board's task stopped, a spectrum's traces kept
// and its scan ended, tracking's switch off, and the controls given back.
void StopRun() {
  DoStopScanTask_SECMGlobal();
  Log("ShearForce.DoStopScan: -> call SECMGlobal.DoStopScanTask");
  // Only the spectrum branch resets the oscillator to the current record's frequency, after the
  // sweep has moved it. It also writes both traces out before ending the scan.
  if (spectraRunning_) {
    spectraRunning_ = false;
    ShowRecord_SECMShearForce(false);
    if (const SecmConstDistParams* p = CurrentParams_SECMShearForce()) SetFrequency_62(p->frequency);
    WriteTraceToDisk_SECMAq(1, 1);
    WriteTraceToDisk_SECMAq(1, 2);
    StopScan_SECMScan();
  } else if (zTrackRunning_) {
    Log("ShearForce.DoStopScan: ZTrackRunning = FALSE");
    zTrackRunning_ = false;
    ShowTrack_SECMShearForce(false);
  }
  // Runs whether or not a run was active, so a refused start also leaves the acquisition stopped
  // and the controls enabled.
  Stop_SECMAq();
  EnableControls_SECMShearForce(true);
  SetCursorShape_Mouse(CursorShape::Arrow);
}

void StartTracking() {
  SetCursorShape_Mouse(CursorShape::Watch);
  ShowTrack_SECMShearForce(true);
  // Switches stay enabled so the Track switch can still stop tracking.
  DisableControls_SECMShearForce(false, false);
  SecmZTrackParams z{};
  GetTrackParameters_SECMShearForce(z);
  // The board's gain is kp × slope. For example, kp 2 and slope 5e8 per metre give 1e9. The set
  // point and both limits are passed unchanged.
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, z.kp * z.slope, z.setPoint, 0.0, z.limitLow, z.limitHigh, 0, 0, 0, 0, 9);
  // The flag is set only after the board is configured, so a poll never runs against a half-set
  // board.
  zTrackRunning_ = true;
  Log("ShearForce.DoStartZTrack: ZTrackRunning = TRUE ");
}

// The microvolts of the oscillator's frequency input at f, to the nearest.
double Microvolts(double f) { return std::round(1e6 * FrequencyToVolts_47(f)); }

}  // namespace

// Clears both flags and the spectrum record without touching the board.
void InitModuleRun_SECMShearForce() {
  zTrackRunning_ = false;
  spectraRunning_ = false;
  SpectraParam_SECMShearForce = SpectrumRunRecord{};
}

bool IsZTrackActive_SECMShearForce() { return zTrackRunning_; }

void DoStartZTrack_SECMShearForce() {
  // A second press of the Track switch stops tracking through StopRun, which also gives the
  // controls back.
  if (zTrackRunning_) {
    StopRun();
    ShowTrack_SECMShearForce(false);
    return;
  }
  StartTracking();
}

void DoPauseZTrack_SECMShearForce() {
  // Stops only the board's task and the flag. The switch, the acquisition and the disabled
  // controls stay as they are.
  if (!zTrackRunning_) return;
  Log("ShearForce.DoPauseZTrack: ZTrackRunning -> FALSE ");
  DoStopScanTask_SECMGlobal();
  zTrackRunning_ = false;
}

void SyncZTrack_SECMShearForce() {
  DoPauseZTrack_SECMShearForce();
  // The pause clears the flag first, so StartTracking reloads the board from the current record.
  // With the switch off, tracking simply stays paused.
  if (TrackSwitch_SECMShearForce()) StartTracking();
}

void DoZTracking_SECMShearForce() {
  if (GetScanState_SECMGlobal() == 3) StopRun();
}

SecmZTrackParams* GetTrackParameters_SECMShearForce(SecmZTrackParams& params) {
  // With no current record, `params` keeps what the caller put in. The answer is always its
  // address.
  if (const SecmZTrackParams* z = CurrentZTrack_SECMShearForce()) params = *z;
  return &params;
}

bool IsSpectraRunning_SECMShearForce() { return spectraRunning_; }

void RecordSpectra_SECMShearForce() {
  // The Record switch toggles: a second press stops the running spectrum.
  if (spectraRunning_) {
    StopRun();
    ShowRecord_SECMShearForce(false);
    return;
  }
  SetCursorShape_Mouse(CursorShape::Watch);
  ShowRecord_SECMShearForce(true);
  SecmSpectrumSettings& band = Spectrum_SECMShearForce;
  // This may exchange start and end and recompute points and sweep rate before the check. For
  // example, start 400 kHz and end 395 kHz become a 5 kHz band, which is then refused.
  SpectrumTiming_SECMShearForce(band);
  if (band.fEnd - band.fStart < kNarrowestBand) {
    OK_Alert("\"End frequency\" must be > \"Start frquency\" + 10 kHz ");
    StopRun();
    return;
  }
  // The oscillator sits at the start frequency for a second before the buffer is cleared, so the
  // first records read belong to the sweep.
  SF_set_freq_volt_SECMGlobal(FrequencyToVolts_47(band.fStart));
  Wait_SECMGlobal(1.0);
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  SpectrumRunRecord& run = SpectraParam_SECMShearForce;
  // Sweep rate and points come from the band; both counters start at 0.
  run = SpectrumRunRecord{band.sweepRate, band.points, 0, 0, {4, 6, 0}};
  ScanParam_SECMScan.mode = 10;
  ScanParam_SECMScan.traceCount = 2;
  TraceCount_SECMScan = 2;
  // The start is passed to the board truncated to whole microvolts, with a per-point voltage step
  // spread over all the points.
  const double start = Microvolts(band.fStart);
  const double perPoint = (Microvolts(band.fEnd) - start) / run.points;
  Do_Init_RT_Parameters_SECMGlobal(static_cast<int32_t>(start), perPoint, 0.0, 0.0, kPointSeconds, 0.0, 0.0,
                                   static_cast<uint32_t>(run.points), 4, 6, 0, 10);
  ScanSequenceRequest_SECMAmpl request;
  // The sequence only shapes the series: its interval is the board's time
  // a point, and the traces then run over frequency.
  request.sampleInterval = kPointSeconds;
  // std::max keeps a one-point series from dividing by zero. For example, a 500 kHz band with 1
  // sample per kHz has 501 points, so 1000 Hz a point.
  const double hzPerPoint = (band.fEnd - band.fStart) / std::max(run.points - 1, 1);
  request.sweeps = 1;
  request.channels = 2;
  request.points = run.points;
  request.mode = 4;
  request.secondInput = 6;
  request.thirdInput = 0;
  std::snprintf(request.methodName, sizeof request.methodName, "%s", "sf_spectra");
  std::snprintf(request.sequenceName, sizeof request.sequenceName, "%s", "SF_Spectra");
  bool acquiring = false;
  if (DataFileOpen_SECMAq()) {
    TreeNode sequence = BuildSequence_SECMAmpl(request);
    // If no sequence can be built the start ends here, with spectraRunning_ still false.
    if (sequence == nullptr) return;
    acquiring = ExecAndDelete_SECMAq(sequence, "Hz");
  } else {
    // Without a data file the spectrum is kept in memory only.
    acquiring = Execute_SECMAq(2, run.points, 1, "Hz");
  }
  // The two traces of sweep 1 are re-based onto frequency: x starts at fStart and steps
  // hzPerPoint.
  if (acquiring) {
    ResetX_OsciProcs();
    for (int32_t t = 1; t <= 2; ++t) {
      if (TreeNode node = GetTrace_SECMAq(1, t)) {
        PulsedTrace& trace = *static_cast<PulsedTrace*>(node);
        trace.xStart = band.fStart;
        trace.xInterval = hzPerPoint;
        trace.traceFlag = true;
      }
    }
  }
  // Controls and the scan window are disabled, but the switches stay enabled. The flag is set
  // last, so polling begins only once everything is in place.
  DisableControls_SECMShearForce(false, true);
  spectraRunning_ = true;
  ShowRecord_SECMShearForce(true);
}

bool StartSpectraScan_SECMShearForce() {
  RecordSpectra_SECMShearForce();
  return true;
}

int32_t StoreSpectrumRecords_SECMShearForce(const float* records, int32_t count) {
  SpectrumRunRecord& run = SpectraParam_SECMShearForce;
  if (!spectraRunning_) return 0;
  // Records past the spectrum's last point are left unread.
  const int32_t wanted = std::min(count, run.points - run.pointsTaken);
  if (wanted <= 0) return 0;
  const int32_t taken = WriteRecords_SECMAq(records, 3, wanted, 2, 1, run.pointIndex);
  if (taken > 0) {
    // The first record's amplitude and phase become the board state that DisplayLockIn shows.
    SECMState_SECMGlobal.sfAmplitude = records[0];
    SECMState_SECMGlobal.sfPhase = records[1];
  }
  run.pointsTaken += taken;
  run.pointIndex += taken;
  // A short write ends the run, but the points that were taken still count.
  if (taken < wanted) StopRun();
  return taken;
}

void DoSpectraScan_SECMShearForce() {
  if (!spectraRunning_) return;
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  if (ready <= 0) return;
  // Asks for at most kRecordsPerRead records' worth of bytes; the real byte count comes back.
  const int32_t bytes = get_data_buffer_SECMGlobal(std::min<int32_t>(ready, kRecordsPerRead * kPointBytes_SECMGlobal),
                                                   records_, static_cast<int32_t>(sizeof records_));
  // The demonstration's board delivers nothing: its points are zeros.
  if (SECM_Demo_SECMGlobal) std::fill(records_, records_ + std::min<int32_t>(bytes / 4, kRecordsPerRead * 3), 0.0f);
  // Converts the bytes read into records, never more than records_ holds.
  const int32_t count = std::min(BufferPoints_SECMGlobal(bytes), kRecordsPerRead);
  StoreSpectrumRecords_SECMShearForce(records_, count);
  // StoreSpectrumRecords_ may already have stopped the run, so the flag is checked again before
  // the final stop.
  if (spectraRunning_ && SpectraParam_SECMShearForce.pointsTaken >= SpectraParam_SECMShearForce.points) StopRun();
}

void DisplayLockIn_SECMShearForce() {
  if (!Visible_SECMShearForce()) return;
  // Drawn from the state the periodic refresh has just read.
  ShowLockIn_SECMShearForce(SECMState_SECMGlobal.sfPhase, SECMState_SECMGlobal.sfAmplitude,
                            getScaledRegInput_SECMGlobal(GetRegADIdx_SECMShearForce()),
                            motor_zpos_SECMGlobal);
}

// Walks the sweep's traces until GetTrace_SECMAq answers nullptr, changing only traces 2 and 3.
void SetTraceParameters_SECMShearForce(int32_t sweep) {
  for (int32_t t = 1;; ++t) {
    TreeNode node = GetTrace_SECMAq(sweep, t);
    if (node == nullptr) return;
    if (t < 2 || t > 3) continue;
    PulsedTrace& trace = *static_cast<PulsedTrace*>(node);
    TcKind_to_String_DialogUt(10, t, StrVar(trace.label));
    if (t == 2) {
      Assign_Strings(StrVar(trace.yUnit), "m");
      // For example, a zPiezoRange of 100 gives 100 / 2 × 1e-6 = 5e-5.
      trace.yRange = HW_SECMGlobal.zPiezoRange / 2.0 * 1e-6;
      continue;
    }
    const char* unit = nullptr;
    switch (GetRegulationMode_SECMShearForce()) {
      case SecmRegulationKind::Amplitude: unit = "V/m"; break;
      case SecmRegulationKind::Phase: unit = "\xA1/m"; break;
      // AD inputs 0 and 1 are the current monitors, so A/m; 2 and 3 are the voltage monitors, so
      // V/m.
      case SecmRegulationKind::ADInput: unit = GetRegADIdx_SECMShearForce() <= 1 ? "A/m" : "V/m"; break;
      case SecmRegulationKind::None: break;
    }
    // With no regulation kind, trace 3 keeps its range and unit.
    if (unit == nullptr) continue;
    trace.yRange = 1e11;
    Assign_Strings(StrVar(trace.yUnit), StrRef::FromC(unit));
  }
}
