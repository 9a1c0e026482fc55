#include "app/SeriesRun.h"

#include "acquisition/StimRun.h"
#include "app/ControlDialog.h"
#include "app/DisplayLinks.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "dialog/ModDialogLoop.h"
#include "interface/JVT.h"
#include "platform/Desktop.h"
#include "shell/MacEnv.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>

namespace {

// The program's time scale: TimeSeconds at the desktop's time zero.
double timeBase = 0.0;
bool timeBaseSet = false;
int32_t sweepsDone = 0;

double DesktopSeconds() { return IsOpen_Desktop() ? double(Now_Desktop()) / 1000.0 : 0.0; }

bool ResumeOn() { return Dialog_ControlDialog.Open && Dialog_ControlDialog.Items[kResume_ControlDialog] != nullptr &&
                         *static_cast<bool*>(Dialog_ControlDialog.Items[kResume_ControlDialog]->ValueRef); }

RunStatus Status() { return State_StimBase.runStatus; }
bool Broken() { return Status() >= RunStatus::Break || Terminated_MacEnv; }

// Lets the windows and the user have their turn until `until` on the
// program's clock, or until a break: events are served, and the desktop
// sleeps (a virtual clock jumps) while none is pending.
void WaitAndServe(double until) {
  for (;;) {
    while (!Broken() && Poll_ModDialogLoop()) {
    }
    TimerTick_ControlDialog();
    const double left = until - ProgramTime_SeriesRun();
    if (left <= 0.0 || Broken()) return;
    WaitForInput_Desktop(std::max<int64_t>(1, int64_t(std::ceil(left * 1000.0))));
  }
}

// One sweep from its start to its last zuzev; FALSE when it failed or was
// broken off.
bool RunSweep(int32_t number, double plannedStart) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  double start = 0.0;
  if (!StartSweep_StimRun(number < 2, start, plannedStart)) return false;
  for (;;) {
    double lastEnd = 0.0, now = 0.0;
    bool running = true;
    if (StillAcquiring_StimRun(lastEnd, now, running)) {
      // A simulated zuzev is complete at its end time; a triggered one
      // waits on the Resume switch, polled every few milliseconds.
      WaitAndServe(d.TriggerPending ? now + 0.01 : std::max(d.ZuzevEndTime, now + 0.001));
      continue;
    }
    if (!running) return false;
    bool busy = false;
    const ZuzevKind kind = d.Kind;
    const int32_t leak = d.LeakIndex;
    if (!ResumeMainOrLeak_StimRun(now, busy, Broken(), false)) return false;
    if (!busy) return d.SweepComplete && !Broken();
    // The same zuzev still: the delay before the leak pulses runs.
    if (d.Kind == kind && d.LeakIndex == leak) {
      const double delay = d.PoolSequence != nullptr ? std::fabs(AsStimulation_Stim(d.PoolSequence)->leakDelay) : 0.0;
      WaitAndServe(std::max(now + 0.001, d.ZuzevEndTime + delay));
    }
  }
}

}  // namespace

double ProgramTime_SeriesRun() {
  if (!timeBaseSet) {
    timeBase = GetTime_RealTime() - DesktopSeconds();
    timeBaseSet = true;
  }
  return timeBase + DesktopSeconds();
}

void Resync_SeriesRun(double seconds) {
  ProgramTime_SeriesRun();
  timeBase += seconds;
  Resync_RealTime(seconds);
}

void Install_SeriesRun() {
  InstallClock_StimRun(ProgramTime_SeriesRun);
  InstallResumeSwitch_StimRun(ResumeOn);
}

bool StartSeq_SeriesRun(TreeNode sequence) {
  sweepsDone = 0;
  if (sequence == nullptr) return false;
  ActivateStore_ControlDialog();
  ProgramState& p = State_StimBase;
  SetStatus_ControlDialog(RunStatus::Run);
  p.acquiring = true;
  UpdateStatus_ControlDialog();
  const bool simulated = Status_JVT() < InterfaceState::Open;
  const int32_t sweeps = std::max(1, AsStimulation_Stim(sequence)->numberSweeps);
  char label[32] = "";
  bool ok = true;
  double planned = 0.0;
  for (int32_t n = 1; n <= sweeps && ok; ++n) {
    ok = SetupSweep_StimRun(label, sequence, n == 1, n, true, false, simulated) && FillSweepFields_StimRun(n == 1);
    if (!ok) break;
    if (n == 1) {
      AqDescr_StimRun.SweepRepeats = 1;
      auto* series = static_cast<PulsedSeries*>(AqDescr_StimRun.CurrentSeries);
      Assign_Strings(series->comment, Comment_ControlDialog);
      FillAmplFields_StimRun(n);
    }
    if (!RunSweep(n, planned)) {
      // A break ends the series as the user asked; anything else failed.
      ok = Broken();
      break;
    }
    ++sweepsDone;
    FlushSweep_StimRun();
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    ShowSweep_DisplayLinks(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep);
    planned = d.NextStartTime;
    // A stop ends the series after the sweep that ran; the next one waits
    // for its start time with the windows served.
    if (Status() == RunStatus::Stop || Broken()) break;
    if (n < sweeps && planned > ProgramTime_SeriesRun()) WaitAndServe(planned);
    if (Broken()) break;
  }
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  bool repeat = false;
  EndOfSeries_StimRun(repeat, Status() == RunStatus::Stop);
  p.acquiring = false;
  p.lastAcquiredSeries = sweepsDone > 0 ? series : nullptr;
  if (Status() < RunStatus::Quit) SetStatus_ControlDialog(RunStatus::Run);
  UpdateStatus_ControlDialog();
  UpdateStore_ControlDialog();
  return ok;
}

int32_t SweepsDone_SeriesRun() { return sweepsDone; }
