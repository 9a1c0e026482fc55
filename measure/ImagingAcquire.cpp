/*
 * Tracks the imaging partner while a series is acquired. When a sweep starts, its camera geometry
 * is copied into one file-local record. The engine's sweep and series polls then compare the
 * pending transfer's frame counts against frames × ROIs × cycles × sweep number. The start line
 * and the target-selection line are built from the camera channel of the sequence read from the
 * pool, and sent through the installed link port. Both polls retake the record themselves when the
 * engine's current sweep differs from the recorded one. A sweep whose frames are late is given up
 * on once its start, stimulus length and wait period have passed, and this is announced once.
 */
#include "measure/ImagingAcquire.h"

#include "acquisition/StimRun.h"
#include "datafile/FileIOStore.h"
#include "measure/ImagingDebug.h"
#include "measure/ImagingLink.h"
#include "measure/ImagingReload.h"
#include "measure/ImagingRoi.h"
#include "measure/ImagingTree.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace imagingacquire {

const LinkPort_Photometry& LinkOut() { return InstalledLinkPort_Photometry(); }
TreeHandle& H() { return State_StimBase.handle; }

// Only debug level 1 and up reach the notebook.
void Debug(const std::string& line) {
  if (Link_Photometry.debugLevel >= 1) LinkOut().notebook(line, false);
}

// The imaging geometry of the sweep being acquired, taken at its start.
struct RunningSweep {
  // The engine's current sweep when the record was taken; a poll that finds another sweep current
  // takes the record again.
  TreeNode sweep = nullptr;
  bool camera = false;
  // These stay zero without a camera channel; AllFramesAcquired multiplies them.
  int32_t frames = 0, cycles = 0, rois = 0;  // F, C, R
  // The running sweep's number and the sequence's sweep total, which the series poll compares.
  int32_t sweepCount = 0, sweeps = 0;
  // The link clock at sweep start, used when the sweep carries no time of its own.
  double started = 0.0;
  // Set once the wait ran out, so the notebook line about missing frames is written once per
  // sweep.
  bool givenUp = false;
  const char* told = nullptr;  // the last debug answer, written once while it holds
};
// Cleared at every sweep start.
RunningSweep Running_;

// The sequence of the series being acquired: its copy in the data file, or
// the pool's before the copy is made.
TreeNode RunningSequence() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
}

// Index of the DA channel carrying the camera trigger; every caller here treats a negative value
// as no camera channel.
int32_t Camera(const PhotoSequence_Photometry& sequence) {
  return TargetDASource_PhotometryPgf(sequence, CameraTrigger_StimFlags);
}

// The last entry under the data tree root, or nullptr when there is no root or it is empty.
TreeNode LastGroup() {
  TreeNode root = H().pulsedRoot;
  return root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
}

// The running transfer is the one for the series being acquired.
bool TransferOfRunningSeries() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.CurrentGroup == nullptr || d.CurrentSeries == nullptr) return false;
  // Pending counts are keyed by group and series number, so counts left from an earlier series
  // cannot satisfy this sweep's test.
  return Pending_Photometry.group == static_cast<PulsedGroup*>(d.CurrentGroup)->groupCount &&
         Pending_Photometry.series == static_cast<PulsedSeries*>(d.CurrentSeries)->seriesCount;
}

// Every frame up to the end of the running sweep has arrived (or, with
// useProcessed, has been copied into its traces).
bool AllFramesAcquired(bool useProcessed) {
  RunningSweep& r = Running_;
  if (!r.camera) return true;
  // The counts are compared against all sweeps up to this one. Example: 10 frames per cycle, 2
  // ROIs, 3 cycles and sweep 4 give 240.
  const int64_t expected = int64_t{r.frames} * r.rois * r.cycles * r.sweepCount;
  const RoiPending_Photometry& p = Pending_Photometry;
  const int32_t count = useProcessed ? p.processed : p.total;
  // No frames or no ROIs (expected ≤ 0) counts as complete.
  const bool all = expected <= 0 || (TransferOfRunningSeries() && count >= expected);
  const char* answer = expected <= 0 ? " => no ROIs " : all ? " => all acquired " : " => not finished ";
  // The engine asks at every poll; the notebook hears each answer once.
  if (answer != r.told) Debug(answer);
  // The answers are string literals, so comparing their addresses is enough to spot a change.
  r.told = answer;
  return all;
}

// All three must hold; otherwise every poll answers TRUE at once.
bool Acquiring() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return State_StimBase.acquiring && d.CurrentSweep != nullptr && RunningSequence() != nullptr;
}

}  // namespace imagingacquire

int32_t NextSeriesNumber_Photometry() {
  TreeNode group = imagingacquire::LastGroup();
  if (group == nullptr) return -1;
  // Walks back over trailing series that were never stored. Example: 5 entries with the last two
  // unstored give n = 3, so the result is 4.
  int32_t n = Entries_Tree(group);
  while (n > 0 && !GetStore_Tree(Get_Tree(group, n))) --n;
  return n + 1;
}

bool ImagingSendStartCommand_Photometry(TreeNode sequence) {
  using namespace imagingacquire;
  if (sequence == nullptr) return false;
  const PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const int32_t camera = Camera(model);
  // Without a camera channel nothing is sent and no message is written.
  if (camera < 0) return false;
  if (!LinkOut().linkActive()) {
    LinkOut().notebook("Stimulus for Imaging: Imaging not active, acquiring without.", true);
    return false;
  }
  const StimulationRecord& stim = *AsStimulation_Stim(sequence);
  const PhotoChannel_Photometry& channel = model.channels[static_cast<size_t>(camera)];
  // entryName is a fixed array that need not be terminated, so strnlen bounds the copy.
  const std::string name(stim.entryName, strnlen(stim.entryName, sizeof stim.entryName));
  if (Link_Photometry.debugLevel >= 3) {
    LinkOut().send("Echo ImagingPrimeSeq \"" + name + "\", ROI=" + std::to_string(channel.cycle.roiCount), false);
  }
  TreeNode group = LastGroup();
  if (group == nullptr) return false;
  // The camera channel's third segment gives the exposure; with fewer segments it is 0.
  const double exposure1 = channel.segments.size() > 2 ? channel.segments[2].duration : 0.0;
  // Example: 5 sweeps × 2 cycles × 10 frames per cycle gives 100 frames for the whole series.
  const int32_t frames =
      stim.numberSweeps * channel.cycle.cycles * FramesPerCycle_PhotometryPgf(channel, stim.sampleInterval);
  // The file stem is sent only while data are being stored; otherwise an empty name is sent.
  const std::string file = Storing_FileIO() ? DataFileStem_Photometry() : std::string();
  const std::string line =
      StartSeqLine_Photometry(name, frames, static_cast<PulsedGroup*>(group)->groupCount, NextSeriesNumber_Photometry(),
                              channel.cycle.binning, exposure1, channel.cycle.rows, file);
  LinkOut().send(line, false);
  return true;
}

bool UseForImaging_Photometry(TreeNode sequence) {
  using namespace imagingacquire;
  if (sequence == nullptr) return false;
  const PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const int32_t camera = Camera(model);
  return camera >= 0 && model.channels[static_cast<size_t>(camera)].cycle.roiCount > 0;
}

bool ImagingProcessSweep_Photometry(TreeNode sweep) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // The codes come from the file's copy of the sequence once it exists, else from the pool's.
  TakeRoiCodes_ImagingTree(sweep, d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence);
  // A frame the partner never sent is no value, not a zero.
  for (int32_t n = 1; sweep != nullptr && n <= Entries_Tree(sweep); ++n) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, n));
    // Only virtual traces with an imaging code are ROI traces.
    const bool roi = (t.dataKind & Virtual_DataKind) != 0 && IsImagingCode_Photometry(t.adChannel);
    if (!roi || t.samples == nullptr) continue;
    // A negative loadedPoints is treated as zero samples.
    std::fill_n(t.samples, std::max(t.loadedPoints, 0), std::numeric_limits<float>::quiet_NaN());
  }
  return ImagingProcessData_Photometry(true);
}

void ImagingStopAcquisition_Photometry() {
  using namespace imagingacquire;
  if (!LinkOut().imagingOn()) return;
  // Pending values are dropped before the break goes out.
  Pending_Photometry.pending = 0;
  LinkOut().send("ImagingBreak", true);
}

void ImagingSweepStart_Photometry() {
  using namespace imagingacquire;
  RunningSweep& r = Running_;
  // The reset and start time are taken even when nothing is acquired, so the record always belongs
  // to the latest call.
  r = {};
  r.started = LinkOut().now();
  ResetDebugSweep_Photometry();
  // Without an acquisition, camera stays false and AllFramesAcquired answers TRUE.
  if (!Acquiring()) return;
  TreeNode sequence = RunningSequence();
  const PhotoSequence_Photometry model = Read_PhotoPool(sequence);
  const int32_t camera = Camera(model);
  const StimulationRecord& stim = *AsStimulation_Stim(sequence);
  r.sweep = AqDescr_StimRun.CurrentSweep;
  // Sweep number and total are taken before the camera check.
  r.sweepCount = static_cast<PulsedSweep*>(r.sweep)->sweepCount;
  r.sweeps = stim.numberSweeps;
  if (camera < 0) return;
  const PhotoChannel_Photometry& channel = model.channels[static_cast<size_t>(camera)];
  r.camera = true;
  r.frames = FramesPerCycle_PhotometryPgf(channel, stim.sampleInterval);
  r.cycles = channel.cycle.cycles;
  // The ROI count is clamped before it enters the expected frame count.
  r.rois = ClampRoiCount_Photometry(channel.cycle.roiCount);
}

bool ImagingSweepAcquired_Photometry(bool useProcessed) {
  using namespace imagingacquire;
  if (!LinkOut().imagingOn() || !Acquiring()) return true;
  RunningSweep& r = Running_;
  // A poll can arrive before ImagingSweepStart for a new sweep; the record is retaken here.
  if (r.sweep != AqDescr_StimRun.CurrentSweep) ImagingSweepStart_Photometry();
  if (AllFramesAcquired(useProcessed)) return true;
  const PulsedSweep& sweep = *static_cast<PulsedSweep*>(r.sweep);
  // A sweep time of 0 means none was set, so the recorded start is used instead.
  const double start = sweep.time != 0.0 ? sweep.time : r.started;
  // Example: start 100 s, stimulus 2 s, wait period 5 s give 107 s; a poll at 106 s answers FALSE,
  // one at 107 s answers TRUE.
  const double until = start + SweepTemplateLength_StimDecode(r.sweepCount, RunningSequence()) +
                       Params_Photometry.WaitPeriod;
  const double now = LinkOut().now();
  if (now < until) return false;
  // The partner had the sweep and the wait period: the acquisition goes on
  // without the frames rather than wait for a partner that may be gone.
  if (!r.givenUp) {
    r.givenUp = true;
    Debug("ImagingSweepAcquired  now " + std::to_string(now) + ", until " + std::to_string(until));
    LinkOut().notebook("Imaging: not all frames of sweep " + std::to_string(r.sweepCount) +
                           " arrived in time; acquisition goes on without them.",
                       true);
  }
  return true;
}

bool ImagingSeriesAcquired_Photometry() {
  using namespace imagingacquire;
  if (!LinkOut().imagingOn() || !Acquiring()) return true;
  RunningSweep& r = Running_;
  if (r.sweep != AqDescr_StimRun.CurrentSweep) ImagingSweepStart_Photometry();
  if (!r.camera) return true;
  // A break never completes the series; the last sweep must be reached and every frame copied.
  return State_StimBase.runStatus != RunStatus::Break && r.sweepCount >= r.sweeps && AllFramesAcquired(true);
}

double ImagingTraceWavelength_Photometry(const PulsedTrace& trace, int32_t sweepCount, TreeNode stimulation) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  if (stimulation == nullptr || !IsImagingCode_Photometry(trace.adChannel)) return kNone;
  const int32_t kind = KindIndexOfCode_Photometry(trace.adChannel);
  // Only kind indices 0 to 2 have a wavelength segment.
  if (kind > 2) return kNone;
  const int32_t light = TargetDASource_PhotometryPgf(Read_PhotoPool(stimulation), Wavelength_StimFlags);
  if (light < 0) return kNone;
  // The channel index is zero-based, while tree entries start at 1.
  TreeNode channel = Get_Tree(stimulation, light + 1);
  // Kind 0 maps to segment 3, kind 1 to 6 and kind 2 to 9.
  const int32_t segment = 3 + 3 * kind;
  if (channel == nullptr || segment > Entries_Tree(channel)) return kNone;
  return SegmentVoltage_StimDecode(sweepCount, stimulation, channel, Get_Tree(channel, segment),
                                   AsChannel_Stim(channel)->holding);
}

void ImagingTargetSelected_Photometry(const PulsedTrace* trace, double time) {
  using namespace imagingacquire;
  // The partner is busy with the series being acquired.
  if (!LinkOut().linkActive() || LinkOut().acquiring()) return;
  const TreeHandle& h = H();
  if (h.group == nullptr || h.series == nullptr || h.stimulation == nullptr) return;
  const PhotoSequence_Photometry model = Read_PhotoPool(h.stimulation);
  const int32_t camera = Camera(model);
  if (camera < 0) return;
  const PhotoChannel_Photometry& channel = model.channels[static_cast<size_t>(camera)];
  const double cycle = CycleDuration_PhotometryPgf(channel);
  if (!(cycle > 0.0)) return;
  const double si = AsStimulation_Stim(h.stimulation)->sampleInterval;
  const int32_t frames = FramesPerCycle_PhotometryPgf(channel, si);
  int32_t frame = 0;
  // The frame stays 0 unless the target is a sweep or lies below one (target level 3 and up).
  if (h.targetLevel >= 3 && h.sweep != nullptr) {
    const int32_t sweepCount = static_cast<PulsedSweep*>(h.sweep)->sweepCount;
    // Example: 10 frames per cycle, 0.5 s cycle, time 1.2 s (cycle index 2), 3 cycles, sweep 2
    // give 10 × (2 + 3) = 50.
    frame = frames * (static_cast<int32_t>(time / cycle) + channel.cycle.cycles * (sweepCount - 1));
    if (trace != nullptr && IsImagingCode_Photometry(trace->adChannel)) {
      const int32_t kind = KindIndexOfCode_Photometry(trace->adChannel);
      // Kinds 1 and 2 add their offset to the frame.
      if (kind == 1 || kind == 2) frame += kind;
    }
  }
  // The file stem is sent only while a data file is open.
  const std::string file = H().dataFile.open ? DataFileStem_Photometry() : std::string();
  LinkOut().send(TargetSelectedLine_Photometry(frame, static_cast<PulsedGroup*>(h.group)->groupCount,
                                               static_cast<PulsedSeries*>(h.series)->seriesCount, file),
                 true);
}
