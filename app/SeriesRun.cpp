#include "app/SeriesRun.h"

#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "app/ControlDialog.h"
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
    // A gap-free stream is fed and emptied while the series waits.
    PeriodicTask_GapFree();
    const double left = until - ProgramTime_SeriesRun();
    if (left <= 0.0 || Broken()) return;
    // The clock and the status line move on while the run waits.
    WaitForInput_Desktop(std::clamp<int64_t>(int64_t(std::ceil(left * 1000.0)), 1, 50));
  }
}

// When the series is worth polling again: the end of the zuzev being
// acquired, the start of the next sweep, the next chunk of a sweep read
// while it runs, or soon (a trigger, a leak delay).
double NextPoll() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const double now = ProgramTime_SeriesRun();
  double at = now + 0.001;
  if (d.WaitingForStart) {
    at = std::max(at, d.NextStartTime);
  } else if (Running_Continuous) {
    // A chunk-wise sweep is read while it runs, about 20 times a second.
    at = now + 0.05;
  } else if (AqRunning_StimRun && !d.TriggerPending) {
    at = std::max(at, d.ZuzevEndTime);
  }
  return at;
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
  char label[32] = "";
  const bool started = StartSeries_StimRun(sequence, label, Status_JVT() < InterfaceState::Open);
  TreeNode series = started ? AqDescr_StimRun.CurrentSeries : nullptr;
  // The comment typed before goes with this series.
  if (series != nullptr) Assign_Strings(static_cast<PulsedSeries*>(series)->comment, Comment_ControlDialog);
  // A stop ends the series after the sweep being acquired, a break at once.
  while (started && PollSeries_StimRun(Status() == RunStatus::Stop || Terminated_MacEnv)) WaitAndServe(NextPoll());
  sweepsDone = series != nullptr ? Entries_Tree(series) : 0;
  p.acquiring = false;
  p.lastAcquiredSeries = sweepsDone > 0 ? series : nullptr;
  if (Status() < RunStatus::Quit) SetStatus_ControlDialog(RunStatus::Run);
  UpdateStatus_ControlDialog();
  UpdateStore_ControlDialog();
  return started;
}

int32_t SweepsDone_SeriesRun() { return sweepsDone; }
