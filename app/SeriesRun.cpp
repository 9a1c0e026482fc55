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
#include "platform/HeadlessBackend.h"
#include "shell/MacEnv.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The program's time scale: TimeSeconds at the desktop's time zero.
double timeBase = 0.0;
bool timeBaseSet = false;
int32_t sweepsDone = 0;
// The part of a wait on the virtual clock below its millisecond, owed to the
// next wait so that many short waits add up to their sum.
double owedSeconds = 0.0;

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

void ProgramWait_SeriesRun(double seconds) {
  const Backend* backend = IsOpen_Desktop() ? Backend_Desktop() : nullptr;
  if (backend == nullptr || (backend->capabilities() & kCapVirtualClock) == 0) {
    Wait_RealTime(seconds);
    return;
  }
  if (!(seconds > 0.0)) return;
  const double owed = owedSeconds + seconds;
  const auto millis = int64_t(std::floor(owed * 1000.0));
  owedSeconds = owed - double(millis) / 1000.0;
  AdvanceClock_Headless(millis);
}

void Resync_SeriesRun(double seconds) {
  ProgramTime_SeriesRun();
  timeBase += seconds;
  Resync_RealTime(seconds);
}

void Install_SeriesRun() {
  // The time scale is fixed before the start's first wait moves the virtual
  // clock on, so that the program's time shows the waits behind it.
  ProgramTime_SeriesRun();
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
