#include "app/SeriesRun.h"

#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "app/ControlDialog.h"
#include "app/ProtocolLinks.h"
#include "protocol/ProtRun.h"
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
  ProgramState& p = State_StimBase;
  // Every sequence starts through the protocol interpreter, which steps it
  // from the main loop; the button (or macro line) that started it returns
  // once it has ended.
  const bool started = StartSeq_ProtRun(sequence, false, true);
  TreeNode series = started ? AqDescr_StimRun.CurrentSeries : nullptr;
  WaitForRun_ProtocolLinks();
  sweepsDone = series != nullptr ? Entries_Tree(series) : 0;
  p.lastAcquiredSeries = sweepsDone > 0 ? series : nullptr;
  if (Status() < RunStatus::Quit) SetStatus_ControlDialog(RunStatus::Run);
  UpdateStatus_ControlDialog();
  UpdateStore_ControlDialog();
  return started;
}

int32_t SweepsDone_SeriesRun() { return sweepsDone; }
