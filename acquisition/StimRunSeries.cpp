// The main loop's side of one pulsed series: the order in which the sweep
// execution's steps are called, and the display of each finished sweep.
#include "acquisition/StimRun.h"

#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>

namespace {

// These defaults show and select nothing until InstallDisplayHooks_StimRun replaces them.
void NoSelect(TreeNode, TreeNode, TreeNode) {}
bool NotShown() { return false; }
void NoDisplay(TreeNode, TreeNode, TreeNode) {}
void NoAfterSweep(bool) {}
void NoAfterSeries() {}

DisplayHooks_StimRun display{NoSelect, NotShown, NoDisplay, NoAfterSweep, NoAfterSeries};

// running is set only after the first sweep's set-up succeeds and is cleared by Finish.
// simulatedSeries carries StartSeries_StimRun's flag to every later sweep.
bool running = false;
bool simulatedSeries = false;

int32_t SweepsOfSeries() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode sequence = d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
  return sequence != nullptr ? AsStimulation_Stim(sequence)->numberSweeps : 0;
}

// Ends the series through EndOfSeries_StimRun and always returns false, so the poll reports that
// the series no longer runs.
bool Finish(bool stop) {
  bool repeat = false;
  EndOfSeries_StimRun(repeat, stop);
  running = false;
  return false;
}

// The next sweep, once its planned start has come.
bool StartNextSweep(double now) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Returns true while the sweep is still waiting. A sweep may start up to MinWaitTime before its
  // planned time.
  if (now < d.NextStartTime - Settings_Setup.MinWaitTime) return true;
  d.WaitingForStart = false;
  char label[32] = "";
  // The probe selector's next pass repeats the sweep at the next position.
  const int32_t next = d.ProbeContinue ? d.SweepNumber : d.SweepNumber + 1;
  if (!SetupSweep_StimRun(label, d.PoolSequence, false, next, true, false, simulatedSeries)) {
    return Finish(true);
  }
  double start = 0.0;
  // The planned start time is passed on. A failure here ends the series as stopped.
  if (!StartSweep_StimRun(false, start, d.NextStartTime)) return Finish(true);
  return true;
}

}  // namespace

void InstallDisplayHooks_StimRun(const DisplayHooks_StimRun& h) {
  display.selectSweep = h.selectSweep != nullptr ? h.selectSweep : NoSelect;
  display.shownAlready = h.shownAlready != nullptr ? h.shownAlready : NotShown;
  display.displayOnlineSweep = h.displayOnlineSweep != nullptr ? h.displayOnlineSweep : NoDisplay;
  display.afterSweep = h.afterSweep != nullptr ? h.afterSweep : NoAfterSweep;
  display.afterSeries = h.afterSeries != nullptr ? h.afterSeries : NoAfterSeries;
}

void AfterSeries_StimRun() { display.afterSeries(); }

void SelectSweep_StimRun() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.CurrentSweep != nullptr) display.selectSweep(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep);
}

void SelectLastSweep_StimRun() {
  TreeNode root = State_StimBase.handle.pulsedRoot;
  // last gives a node's last child, or null for a null or empty node. The selection goes to the
  // newest group's last series and sweep, and either of those may be null.
  auto last = [](TreeNode n) { return n != nullptr && Entries_Tree(n) > 0 ? Get_Tree(n, Entries_Tree(n)) : nullptr; };
  TreeNode group = last(root);
  TreeNode series = last(group);
  TreeNode sweep = last(series);
  if (group != nullptr) display.selectSweep(group, series, sweep);
}

void DisplaySweep_StimRun(bool lastSweep) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.CurrentSeries == nullptr || d.CurrentSweep == nullptr) return;
  display.selectSweep(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep);
  // The series' sweep count is set to the sweeps done so far before the display draws it.
  static_cast<PulsedSeries*>(d.CurrentSeries)->numberOfSweeps = d.SweepNumber;
  if (!display.shownAlready()) display.displayOnlineSweep(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep);
  display.afterSweep(lastSweep);
}

bool StartSeries_StimRun(TreeNode sequence, StrVar label, bool simulated) {
  // A start while a series runs, or with a null sequence, is refused before the descriptor is
  // touched.
  if (running || sequence == nullptr) return false;
  InitAqDescr_StimRun();
  simulatedSeries = simulated;
  if (!SetupSweep_StimRun(label, sequence, true, 1, true, true, simulated)) return false;
  running = true;
  double start = 0.0;
  // From here on every failure goes through Finish, because the series already counts as running.
  if (!StartSweep_StimRun(true, start, 0.0)) return Finish(true);
  return true;
}

bool PollSeries_StimRun(bool stop) {
  if (!running) return false;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Each poll either starts the waiting sweep, keeps polling while acquisition runs, or resumes
  // the main or leak zuzev and then handles the finished sweep.
  const bool breaking = State_StimBase.runStatus == RunStatus::Break;
  if (d.WaitingForStart) {
    if (stop || breaking) return Finish(true);
    return StartNextSweep(Now_StimRun());
  }
  double last = 0.0, now = 0.0;
  bool interfaceRuns = true;
  if (StillAcquiring_StimRun(last, now, interfaceRuns)) return true;
  // An interface that stopped running ends the series as stopped.
  if (!interfaceRuns) return Finish(true);
  bool lastSweep = d.SweepNumber >= SweepsOfSeries();
  bool busy = false;
  if (!ResumeMainOrLeak_StimRun(now, busy, breaking, lastSweep)) return Finish(true);
  if (busy) return true;
  // A probe selector pass that continues is never treated as the last sweep.
  if (d.ProbeContinue) lastSweep = false;
  // Only a complete sweep of a series that is not repeated is displayed here.
  if (d.SweepComplete && d.SeriesRepeats <= 1) DisplaySweep_StimRun(lastSweep);
  // A stop or break ends the series as stopped, while the last or an incomplete sweep ends it
  // normally.
  if (stop || breaking || lastSweep || !d.SweepComplete) return Finish(stop || breaking);
  // The next poll then goes to StartNextSweep.
  d.WaitingForStart = true;
  return true;
}

bool SeriesRunning_StimRun() { return running; }
