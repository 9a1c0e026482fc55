/*
 * Runs ROI reloads and histogram transfers as a state machine in Reload_Photometry.
 * StartReload_Photometry sets the first series and its status. Each periodic call to
 * ProcessReloadOperation_Photometry checks Wait, Next, Start and Done in that order, so one call
 * can finish a series, pick the next marked one and send its request. Progress comes from
 * Pending_Photometry, filled by the ROI and histogram receivers: frames done are processed values
 * divided by roiCount. Effects go through an installable port with quiet defaults, and Terminate
 * clears the series, ends any histogram series and calls end.
 */
#include "measure/ImagingReload.h"

#include "measure/ImagingDebug.h"
#include "measure/ImagingHisto.h"
#include "measure/ImagingLink.h"
#include "measure/ImagingRoi.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>

ReloadState_Photometry Reload_Photometry{};

namespace imagingreload {

void Quiet(std::string_view) {}
void QuietLine(std::string_view, bool) {}
bool NotAborted() { return false; }
void Nothing() {}
bool Refuse(std::string_view) { return false; }

// With the default ask, a read-only data file always refuses a new action.
ReloadPort_Photometry Port_{Quiet, QuietLine, Quiet, NotAborted, Quiet, Nothing, Refuse};

bool IsHisto() { return Reload_Photometry.operation == ReloadOperation_Photometry::Histograms; }


// The next marked series after `series`: within its group only when the
// operation started on a group, through the following groups from the root;
// none when it started on a series.
TreeNode NextMarkedSeries(TreeNode series, int32_t startLevel) {
  // A start on a series (level 2) never moves on. Level 1 searches only the later sisters in the
  // same group. Level 0 also continues into each following group from its entry 1.
  if (startLevel >= 2 || series == nullptr) return nullptr;
  TreeNode group = GetParent_Tree(series);
  TreeNode next = NextSister_Tree(series);
  for (;;) {
    for (; next != nullptr; next = NextSister_Tree(next)) {
      if (GetMark_Tree(next)) return next;
    }
    if (startLevel == 1) return nullptr;
    group = NextSister_Tree(group);
    if (group == nullptr) return nullptr;
    next = Entries_Tree(group) > 0 ? Get_Tree(group, 1) : nullptr;
  }
}

// Clearing series is what makes ReloadRunning_Photometry false again.
void Terminate() {
  Reload_Photometry.series = nullptr;
  Reload_Photometry.status = ReloadStatus_Photometry::Done;
  EndHistograms_Photometry();
  Port_.end();
}

}  // namespace imagingreload

void InstallReloadPort_Photometry(const ReloadPort_Photometry& p) {
  using namespace imagingreload;
  Port_ = {p.send ? p.send : Quiet, p.notebook ? p.notebook : QuietLine, p.alert ? p.alert : Quiet,
           p.aborted ? p.aborted : NotAborted, p.begin ? p.begin : Quiet, p.end ? p.end : Nothing,
           p.ask ? p.ask : Refuse};
}

std::string DataFileStem_Photometry() {
  // "/data/Cell.dat" gives "Cell"; a name that starts with its only dot, such as ".dat", is kept
  // whole because dot must be above 0.
  std::string name = State_StimBase.handle.dataFileName;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool ReloadRunning_Photometry() { return Reload_Photometry.series != nullptr; }

TreeNode HistogramSource_Photometry() {
  return imagingreload::IsHisto() ? Reload_Photometry.series : nullptr;
}

std::string RequestLine_Photometry(ReloadOperation_Photometry operation, TreeNode series, int32_t& frames) {
  frames = 0;
  // The frames stay 0 when the series has no sweeps, its first sweep has no stimulation, or no
  // channel carries the camera trigger.
  if (series == nullptr || Entries_Tree(series) == 0) return {};
  TreeNode stimulation = StimulationOfSweep_TreeProcs(Get_Tree(series, 1));
  if (stimulation == nullptr) return {};
  const PhotoSequence_Photometry sequence = Read_PhotoPool(stimulation);
  const int32_t camera = TargetDASource_PhotometryPgf(sequence, CameraTrigger_StimFlags);
  if (camera < 0) return {};
  const PhotoChannel_Photometry& channel = sequence.channels[static_cast<size_t>(camera)];
  // Frames per cycle times cycles times sweeps; for example 10 × 2 × 3 sweeps gives 60.
  frames = FramesPerCycle_PhotometryPgf(channel, AsStimulation_Stim(stimulation)->sampleInterval) *
           channel.cycle.cycles * Entries_Tree(series);
  const StimulationRecord& stim = *AsStimulation_Stim(stimulation);
  // entryName need not end in a null, so its length is bounded by the field's size.
  const std::string name(stim.entryName, strnlen(stim.entryName, sizeof stim.entryName));
  const auto& group = *static_cast<const PulsedGroup*>(GetParent_Tree(series));
  const auto& s = *static_cast<const PulsedSeries*>(series);
  // For example: ImagingRecompute "Stim", 60, 1, 3, "Cell".
  return std::string(operation == ReloadOperation_Photometry::Roi ? "ImagingRecompute " : "ImagingComputeHisto ") +
         "\"" + name + "\", " + std::to_string(frames) + ", " + std::to_string(group.groupCount) + ", " +
         std::to_string(s.seriesCount) + ", \"" + DataFileStem_Photometry() + "\"";
}

bool StartReload_Photometry(ReloadOperation_Photometry operation, TreeNode series, int32_t level) {
  using namespace imagingreload;
  // Refuses while an operation runs, so only one series is ever in progress.
  if (series == nullptr || ReloadRunning_Photometry()) return false;
  Port_.begin(operation == ReloadOperation_Photometry::Roi ? "reloading ROI" : "histogram transfer");
  ReloadState_Photometry& r = Reload_Photometry;
  r.series = series;
  r.startLevel = level;
  r.seriesImages = 0;
  r.operation = operation;
  // A marked series is requested on the next step; an unmarked one goes straight to Next and the
  // search for a marked one.
  r.status = GetMark_Tree(series) ? ReloadStatus_Photometry::Start : ReloadStatus_Photometry::Next;
  // Counts from an earlier operation are cleared so that they cannot satisfy the Wait test for the
  // new series.
  Pending_Photometry.roiCount = 0;
  Pending_Photometry.pending = 0;
  EndHistograms_Photometry();
  return true;
}

void ProcessReloadOperation_Photometry() {
  using namespace imagingreload;
  ReloadState_Photometry& r = Reload_Photometry;
  if (r.series == nullptr) return;
  // An abort only sets Done; the steps below are skipped and Terminate runs at the end of this
  // call.
  if (Port_.aborted()) {
    r.status = ReloadStatus_Photometry::Done;
    Port_.notebook(IsHisto() ? "Imaging: Histogram transfer aborted" : "Imaging: Recompute aborted", true);
  }
  const RoiPending_Photometry& p = Pending_Photometry;
  // A count of -1 while roiCount is 0 keeps Wait until values arrive. With roiCount 3 and
  // processed 60, 20 frames are done, which moves on a series of 20 images.
  const int32_t framesDone = p.roiCount > 0 ? p.processed / p.roiCount : -1;
  if (r.status == ReloadStatus_Photometry::Wait && framesDone >= r.seriesImages) {
    r.status = ReloadStatus_Photometry::Next;
  }
  if (r.status == ReloadStatus_Photometry::Next) {
    TreeNode next = NextMarkedSeries(r.series, r.startLevel);
    if (next != nullptr) {
      r.series = next;
      // roiCount is cleared for the new series, but processed keeps the old count until the
      // receivers overwrite it.
      Pending_Photometry.roiCount = 0;
      r.status = ReloadStatus_Photometry::Start;
    } else {
      r.status = ReloadStatus_Photometry::Done;
    }
  }
  if (r.status == ReloadStatus_Photometry::Start) {
    int32_t frames = 0;
    const std::string line = RequestLine_Photometry(r.operation, r.series, frames);
    if (line.empty()) {
      Port_.alert(IsHisto() ? "Loading histograms: target DA-channel not found."
                            : "Relading ROI: target DA-channel not found.");
      r.status = ReloadStatus_Photometry::Done;
    } else {
      r.seriesImages = frames;
      const uint8_t debug = Link_Photometry.debugLevel;
      // Histograms are always asked of the partner. ROI reloads are asked at debug levels 0 and 1,
      // and level 1 also logs the line.
      if (IsHisto() || debug < 2) {
        if (debug == 1 && !IsHisto()) Port_.notebook("RequestSeriesROI    " + line, false);
        Port_.send(line);
      } else {
        // The debug levels simulate the partner's values instead of asking it.
        Port_.notebook("RequestSeriesROI - debug", false);
        SimulateSeries_Photometry(r.series);
      }
      r.status = ReloadStatus_Photometry::Wait;
    }
  }
  if (r.status == ReloadStatus_Photometry::Done) Terminate();
}

// The checks run in order and the first refusal ends the call; only some refusals are reported
// here.
bool AllowNewAction_Photometry() {
  using namespace imagingreload;
  TreeHandle& h = State_StimBase.handle;
  if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
    Port_.notebook("Cannot compute while performing another task such as acquiring! ", true);
    return false;
  }
  if (!h.dataFile.open) {
    Port_.alert("No open data file!");
    return false;
  }
  if (ReloadRunning_Photometry()) {
    Port_.notebook(IsHisto() ? "Cannot compute while transfering histograms " : "Cannot compute while reloading ROIs ",
                   true);
    return false;
  }
  // Refuses without a message of its own when no target is marked.
  if (!TargetHasMarks_TreeProcs()) return false;
  Relatives_TreeProcs(h.selectedTarget);
  if (h.targetLevel > 2) {
    Port_.alert("Selection must be Root, Group, or Series.");
    return false;
  }
  // On a read-only file the user decides; with the default ask the answer is No.
  return h.writable || Port_.ask("Data file opened read-only. New ROI values will not be stored. Continue?");
}

void ReloadMarked_Photometry(ReloadOperation_Photometry operation) {
  if (!AllowNewAction_Photometry()) return;
  const TreeHandle& h = State_StimBase.handle;
  // The result is not used; nothing starts when the handle has no series.
  StartReload_Photometry(operation, h.series, h.targetLevel);
}
