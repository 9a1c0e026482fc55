/*
 * Binds the ROI and histogram transfers to the pulsed data tree. Install_ImagingTree gives both
 * transfer modules callbacks built on its hooks. FindTarget_ImagingTree builds the ROI model in
 * Roi_ from a group and series, taking ROI samples from the acquiring sweep's buffers or from
 * stored data. StoreSweep_ImagingTree writes one sweep of that model back, into the live buffers
 * or as stored traces, deleting ROI traces the model dropped and adding new ones.
 * StoreHistograms_ImagingTree keeps a histogram series, its stimulation and per-sweep stored
 * counts in Histo_, appending only new traces; a new serial starts a new series.
 */
#include "measure/ImagingTree.h"

#include "acquisition/StimRun.h"
#include "measure/LockInMarked.h"
#include "measure/PhotoPgf.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "replay/TreeProcsOps.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace imagingtree {

// Owner passed with each stored trace and used in the histogram error text.
constexpr const char* kOwner = "Photometry/Imaging";

TreeHandle& H() { return State_StimBase.handle; }
// Callers pass only entries of a sweep.
PulsedTrace& TraceOf(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

bool Never() { return false; }
TreeNode NoSource() { return nullptr; }
// Defaults until Install_ImagingTree: imaging off, not acquiring, no histogram source.
TreeHooks_ImagingTree Hooks_{Never, Never, NoSource};

// The target series of the ROI model with what its traces need.
struct RoiTarget {
  // sweeps[i] is the tree sweep of model.sweeps[i]; camera indexes sequence.channels, -1 when not
  // found.
  RoiSeries_Photometry model;
  TreeNode series = nullptr, stimulation = nullptr;
  std::vector<TreeNode> sweeps;
  PhotoSequence_Photometry sequence;
  int32_t camera = -1;
};
// Reset by each FindTarget_ImagingTree; StoreSweep_ImagingTree accepts only this model.
RoiTarget Roi_;

// The histogram series made for the model with the same serial.
struct HistoTarget {
  uint32_t serial = 0;
  TreeNode series = nullptr, stimulation = nullptr;
  int32_t stimIndex = 0;
  std::vector<TreeNode> sweeps;
  // Lets each StoreHistograms_ImagingTree call append just the traces added since the last.
  std::vector<size_t> stored;  // histograms stored per sweep
};
HistoTarget Histo_;

TreeNode FirstChild(TreeNode parent, bool (*match)(TreeNode, int32_t), int32_t key) {
  if (parent == nullptr) return nullptr;
  // Tree entries are numbered from 1; the first match wins.
  for (int32_t i = 1; i <= Entries_Tree(parent); ++i) {
    if (match(Get_Tree(parent, i), key)) return Get_Tree(parent, i);
  }
  return nullptr;
}

bool IsRoiTrace(const PulsedTrace& t) {
  return (t.dataKind & Virtual_DataKind) != 0 && IsImagingCode_Photometry(t.adChannel);
}

// The ROI code of a trace: a stored ROI trace carries it; one the
// acquisition has made but not yet given its code is known by its channel
// of `stimulation`. 0 for any other trace.
int32_t RoiCode(const PulsedTrace& t, TreeNode stimulation) {
  if ((t.dataKind & Virtual_DataKind) == 0) return 0;
  if (IsRoiTrace(t)) return t.adChannel;
  TreeNode channel = GetTraceADSource_StimDecode(t, stimulation);
  if (channel == nullptr) return 0;
  const StimChannelRecord& c = *AsChannel_Stim(channel);
  // A channel counts only when it is of an imaging kind and its ADC channel is a ROI code.
  return IsImagingKind_Photometry(c.photoKind) && IsImagingCode_Photometry(c.adcChannel) ? c.adcChannel : 0;
}

// The fields of an imaging ROI trace of ROI 1 to 6 and kind 0 to 4, before
// its samples are set.
void FillRoiTrace(const RoiTarget& target, PulsedTrace& t, int32_t code) {
  const double si = AsStimulation_Stim(target.stimulation)->sampleInterval;
  FillRoiTraceFields_ImagingTree(t, target.sequence, target.camera, si, code);
  // A tree that cannot be written gets the label prefixed with '#'.
  if (!H().writable) SetText(t.label, "#" + std::string(StrRef(t.label).view()));
  t.adChannel = code;
  // Keeps only the little-endian bit of the old kind and marks the trace virtual.
  t.dataKind = static_cast<uint16_t>((t.dataKind & LittleEndian_DataKind) | Virtual_DataKind);
  t.dataFormat = 2;
  t.adcMode = 4;
  // Source numbers count from 1, camera indexes from 0.
  t.sourceNumber = static_cast<int16_t>(target.camera + 1);
  t.xStart = 0.0;
  t.yRangeValid = false;
}

void Extremes(PulsedTrace& t) {
  bool any = false;
  // Only finite values count, so NaN in unfilled cycles stays out of the range; with none the
  // range is 0 to 0.
  for (int32_t i = 0; i < t.loadedPoints; ++i) {
    const double v = t.samples[i];
    if (!std::isfinite(v)) continue;
    t.yMin = any ? std::min(t.yMin, v) : v;
    t.yMax = any ? std::max(t.yMax, v) : v;
    any = true;
  }
  if (!any) t.yMin = t.yMax = 0.0;
}

RoiSeries_Photometry* FindTarget(int32_t group, int32_t series, std::string& error) {
  return FindTarget_ImagingTree(group, series, error);
}
bool UnstoredInLastGroup() { return UnstoredInLastGroup_ImagingTree(); }
// True when the hook names a source series.
bool HistogramsAsked() { return Hooks_.histogramSource() != nullptr; }
bool HasLastGroup() { return H().pulsedRoot != nullptr && Entries_Tree(H().pulsedRoot) > 0; }

}  // namespace imagingtree

void FillRoiTraceFields_ImagingTree(PulsedTrace& t, const PhotoSequence_Photometry& sequence, int32_t camera,
                                    double sampleInterval, int32_t code) {
  using namespace imagingtree;
  const int32_t roi = RoiOfCode_Photometry(code), kind = KindIndexOfCode_Photometry(code);
  // An unknown camera index leaves every field as it was.
  if (camera < 0 || static_cast<size_t>(camera) >= sequence.channels.size()) return;
  const PhotoChannel_Photometry& channel = sequence.channels[static_cast<size_t>(camera)];
  const double cycle = CycleDuration_PhotometryPgf(channel);
  std::string label;
  const PhotometryParams& p = Params_Photometry;
  // Kinds 3 and 4 get fixed ranges. Exposures 0 to 2 are labelled "W" plus their wavelength and
  // ROI, and use the RoiRange parameter, or 16384 when it is 0.
  if (kind == 3) {
    label = "Ratio";
    t.yRange = 10.024;
    SetText(t.yUnit, "");
  } else if (kind == 4) {
    label = "Ca";
    t.yRange = 0.0001024;
    SetText(t.yUnit, "M");
  } else {
    const int32_t device = CurrentImagingSetup_PhotometryPgf(sampleInterval).imagingDevice;
    label = "W" + std::to_string(ImagingWavelength_PhotometryPgf(sequence, 11 + kind, device));
    t.yRange = p.RoiRange != 0.0 ? p.RoiRange : 16384.0;
    SetText(t.yUnit, "");
  }
  SetText(t.label, label + "_" + std::to_string(roi));
  // The interval between points is the cycle duration rounded to the sample interval.
  t.xInterval = RoundToInterval_PhotometryPgf(cycle, sampleInterval);
  // One point a cycle, placed at the middle of its frame.
  t.timeOffset = -ImagingCompression_PhotometryPgf(channel, cycle, 11 + kind, sampleInterval).offset * sampleInterval;
  SetText(t.xUnit, "s");
  t.zeroOffset = 0.0;
}

// Gives traces made for imaging channels their ROI code, skipping those already carrying one; the
// channel lookup succeeds here since RoiCode returned non-zero only through it. The source number
// becomes the channel's linked channel.
void TakeRoiCodes_ImagingTree(TreeNode sweep, TreeNode sequence) {
  using namespace imagingtree;
  if (sweep == nullptr || sequence == nullptr) return;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    PulsedTrace& t = TraceOf(Get_Tree(sweep, n));
    const int32_t code = IsRoiTrace(t) ? 0 : RoiCode(t, sequence);
    if (code == 0) continue;
    t.sourceNumber = static_cast<int16_t>(AsChannel_Stim(GetTraceADSource_StimDecode(t, sequence))->linkedChannel);
    t.adChannel = code;
  }
}

void Install_ImagingTree(const TreeHooks_ImagingTree& hooks) {
  using namespace imagingtree;
  // Null hooks fall back to defaults; both transfers share the imagingOn and acquiring hooks.
  Hooks_ = {hooks.imagingOn ? hooks.imagingOn : Never, hooks.acquiring ? hooks.acquiring : Never,
            hooks.histogramSource ? hooks.histogramSource : NoSource};
  InstallImagingTargets_Photometry({Hooks_.imagingOn, Hooks_.acquiring, FindTarget, StoreSweep_ImagingTree});
  InstallHistoTargets_Photometry({Hooks_.imagingOn, Hooks_.acquiring, HistogramsAsked, HasLastGroup,
                                  UnstoredInLastGroup, StoreHistograms_ImagingTree});
}

RoiSeries_Photometry* FindTarget_ImagingTree(int32_t group, int32_t series, std::string& error) {
  using namespace imagingtree;
  // A failed lookup leaves an empty model, for which StoreSweep_ImagingTree refuses every index.
  Roi_ = {};
  // Groups and series are matched by their count fields, not their position.
  TreeNode g = FirstChild(H().pulsedRoot, [](TreeNode n, int32_t k) {
    return static_cast<PulsedGroup*>(n)->groupCount == k;
  }, group);
  if (g == nullptr) {
    error = "group not found";
    return nullptr;
  }
  TreeNode s = FirstChild(g, [](TreeNode n, int32_t k) {
    return static_cast<PulsedSeries*>(n)->seriesCount == k;
  }, series);
  if (s == nullptr) {
    error = "series not found";
    return nullptr;
  }
  // The stimulation comes from the series' first sweep, so a series without sweeps fails here.
  TreeNode stimulation = Entries_Tree(s) > 0 ? StimulationOfSweep_TreeProcs(Get_Tree(s, 1)) : nullptr;
  if (stimulation == nullptr) {
    error = "stimulus not found";
    return nullptr;
  }
  RoiTarget& t = Roi_;
  t.sequence = Read_PhotoPool(stimulation);
  t.camera = TargetDASource_PhotometryPgf(t.sequence, CameraTrigger_StimFlags);
  if (t.camera < 0) {
    error = "imaging channel not found";
    return nullptr;
  }
  t.series = s;
  t.stimulation = stimulation;
  const PhotoChannel_Photometry& camera = t.sequence.channels[static_cast<size_t>(t.camera)];
  RoiSeries_Photometry& m = t.model;
  m.groupCount = group;
  m.seriesCount = series;
  m.frames = FramesPerCycle_PhotometryPgf(camera, AsStimulation_Stim(stimulation)->sampleInterval);
  m.cycles = camera.cycle.cycles;
  m.roiCount = camera.cycle.roiCount;
  for (size_t k = 0; k < 3; ++k) {
    const size_t exposure = 2 + 3 * k;  // segments 3, 6 and 9
    // An exposure is present when its segment exists with a positive duration.
    m.has[k] = exposure < camera.segments.size() && camera.segments[exposure].duration > 0.0;
  }
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    TreeNode sweep = Get_Tree(s, i);
    RoiSweep_Photometry w;
    // Only the current sweep of a running acquisition is in memory.
    w.inMemory = State_StimBase.acquiring && sweep == AqDescr_StimRun.CurrentSweep;
    // Uses the sweep's number, not its position: 3 frames, 10 cycles and sweepCount 2 give first
    // frame 30.
    w.firstFrame = m.frames * m.cycles * (static_cast<PulsedSweep*>(sweep)->sweepCount - 1);
    // Every trace enters the model so positions match the tree; non-ROI ones have code 0 and no
    // samples.
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      TreeNode node = Get_Tree(sweep, n);
      RoiTrace_Photometry trace;
      trace.node = node;
      const PulsedTrace& p = TraceOf(node);
      trace.code = RoiCode(p, stimulation);
      if (trace.code != 0 && w.inMemory) {
        // The sweep being acquired keeps its buffers; never load over them.
        if (p.samples != nullptr) trace.samples.assign(p.samples, p.samples + std::max(p.loadedPoints, 0));
      } else if (trace.code != 0) {
        const StoredSamples_LockInMarked stored(sweep, node);
        if (stored.Samples() != nullptr) trace.samples.assign(stored.Samples(), stored.Samples() + stored.Count());
      }
      w.traces.push_back(std::move(trace));
    }
    m.sweeps.push_back(std::move(w));
    t.sweeps.push_back(sweep);
  }
  return &m;
}

bool StoreSweep_ImagingTree(RoiSeries_Photometry& series, size_t index, bool inMemory, std::string& error) {
  using namespace imagingtree;
  RoiTarget& t = Roi_;
  // Refuses any model but the one FindTarget_ImagingTree built last, and any index beyond its
  // sweeps.
  if (&series != &t.model || index >= t.sweeps.size()) {
    error = "Error storing imaging data";
    return false;
  }
  TreeNode sweep = t.sweeps[index];
  std::vector<RoiTrace_Photometry>& traces = series.sweeps[index].traces;
  if (inMemory) {
    // The acquisition stores the sweep's traces once the sweep is done.
    for (const RoiTrace_Photometry& r : traces) {
      if (r.node == nullptr || !IsImagingCode_Photometry(r.code)) continue;
      PulsedTrace& p = TraceOf(r.node);
      if (p.samples == nullptr) continue;
      // Copies at most the loaded points; traces the layout made new have no node and are skipped.
      const auto n = std::min<size_t>(r.samples.size(), static_cast<size_t>(std::max(p.loadedPoints, 0)));
      std::copy(r.samples.begin(), r.samples.begin() + static_cast<std::ptrdiff_t>(n), p.samples);
    }
    return true;
  }
  // ROI traces the layout no longer holds leave the sweep first.
  for (int32_t n = Entries_Tree(sweep); n >= 1; --n) {
    // Counting down keeps lower positions valid while entries are deleted.
    TreeNode node = Get_Tree(sweep, n);
    if (!IsRoiTrace(TraceOf(node))) continue;
    const bool kept = std::any_of(traces.begin(), traces.end(), [&](const RoiTrace_Photometry& r) {
      return r.node == node && IsImagingCode_Photometry(r.code);
    });
    if (kept) continue;
    DeallocateTrace_DataFile(node);
    Delete_Tree(H().pulsedTree, node);
  }
  for (RoiTrace_Photometry& r : traces) {
    // Non-ROI traces and traces without samples are not stored.
    if (!IsImagingCode_Photometry(r.code) || r.samples.empty()) continue;
    const bool made = r.node == nullptr;
    // A null node asks for a new trace, which then becomes the sweep's last entry and is bound to
    // r so later stores update it.
    const bool stored = StoreResult_LockInMarked(
        {t.series, sweep, t.stimulation, r.node, r.samples.data(), static_cast<int32_t>(r.samples.size()), kOwner,
         [&](PulsedTrace& p) { FillRoiTrace(t, p, r.code); }, Extremes});
    if (!stored) {
      error = made ? "Imaging: could not store new Trace." : "Error storing imaging data";
      return false;
    }
    if (made) r.node = Get_Tree(sweep, Entries_Tree(sweep));
  }
  return true;
}

bool VirtualName_ImagingTree(const PulsedTrace& trace, StrVar name) {
  if (!imagingtree::IsRoiTrace(trace)) return false;
  // The name is looked up for 11 + kind, matching the labels of FillRoiTraceFields_ImagingTree.
  GetName_Photometry(11 + KindIndexOfCode_Photometry(trace.adChannel), name);
  return true;
}

bool UnstoredInLastGroup_ImagingTree() {
  using namespace imagingtree;
  TreeNode root = H().pulsedRoot;
  // An empty tree or group gives false; an unstored last series gives true; otherwise the result
  // is whether the group's last level-4 entry is unstored.
  if (root == nullptr || Entries_Tree(root) == 0) return false;
  TreeNode group = Get_Tree(root, Entries_Tree(root));
  if (Entries_Tree(group) == 0) return false;
  if (!GetStore_Tree(Get_Tree(group, Entries_Tree(group)))) return true;
  TreeNode trace = SearchLast_Tree(group, 4);
  return trace != nullptr && !GetStore_Tree(trace);
}

namespace imagingtree {

// The histogram series in the last group and its stimulation: one channel
// per histogram of a frame, each with one segment as long as a histogram.
bool MakeHistoSeries(const HistoSeries_Photometry& model, std::string& error) {
  TreeHandle& h = H();
  if (h.pulsedRoot == nullptr || Entries_Tree(h.pulsedRoot) == 0) {
    error = "There is no Group in the Tree !";
    return false;
  }
  TreeNode group = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
  TreeNode series = nullptr;
  if (!AddSeries_TreeTools(h.pulsedTree, group, series, 0)) {
    error = "Adding series failed !";
    return false;
  }
  // Bins come from the first histogram of the first sweep; page width and each segment's duration
  // are bins × binWidth, so 100 bins of 0.01 give 1.
  const int32_t bins = model.sweeps.empty() || model.sweeps[0].empty()
                           ? 0
                           : static_cast<int32_t>(model.sweeps[0][0].values.size());
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  SetText(s.label, model.label);
  TreeNode source = Hooks_.histogramSource();
  s.time = source != nullptr ? static_cast<PulsedSeries*>(source)->time : 0.0;
  s.pageWidth = model.binWidth * bins;
  s.numberOfSweeps = 0;
  HistoTarget target;
  target.serial = model.serial;
  target.series = series;
  if (h.stimTree == nullptr || h.stimRoot == nullptr ||
      (target.stimulation = Create_Tree(h.stimTree, h.stimRoot)) == nullptr) {
    error = "Adding stimulus failed !";
    Histo_ = target;
    return false;
  }
  StimulationRecord& stim = *AsStimulation_Stim(target.stimulation);
  FillDefaultStimulation_PgfPool(&stim, StrRef(model.label));
  stim.sampleInterval = model.binWidth;
  stim.numberSweeps = 0;
  // Position of the new stimulation in the stim root, given to each sweep added later.
  target.stimIndex = Entries_Tree(h.stimRoot);
  // One channel per histogram of a sweep, each with a single segment; a failure deletes the series
  // and stimulation and clears Histo_.
  for (int32_t c = 0; c < model.perSweep; ++c) {
    TreeNode channel = Create_Tree(h.stimTree, target.stimulation);
    TreeNode segment = channel != nullptr ? Create_Tree(h.stimTree, channel) : nullptr;
    if (segment == nullptr) {
      Delete_Tree(h.pulsedTree, series);
      Delete_Tree(h.stimTree, target.stimulation);
      Histo_ = {};
      error = "Adding channel failed !";
      return false;
    }
    StimChannelRecord& ch = *AsChannel_Stim(channel);
    FillDefaultChannel_PgfPool(&ch);
    ch.dacChannel = 0;
    ch.stimOutputKind = 0;
    ch.stimFlags = 0;
    ch.adcChannel = 0;
    ch.adcInputKind = 4;
    SetText(ch.adcUnit, "");
    StimSegmentRecord& seg = *AsSegment_Stim(segment);
    FillDefaultStimSegment_PgfPool(&stim, &seg);
    seg.duration = model.binWidth * bins;
  }
  Histo_ = target;
  return true;
}

}  // namespace imagingtree

bool StoreHistograms_ImagingTree(const HistoSeries_Photometry& model, std::string& error) {
  using namespace imagingtree;
  TreeHandle& h = H();
  // A new serial, or no series yet, makes a new series before storing.
  if ((Histo_.serial != model.serial || Histo_.series == nullptr) && !MakeHistoSeries(model, error)) return false;
  HistoTarget& target = Histo_;
  PulsedSeries& s = *static_cast<PulsedSeries*>(target.series);
  StimulationRecord& stim = *AsStimulation_Stim(target.stimulation);
  for (size_t w = 0; w < model.sweeps.size(); ++w) {
    // Each model sweep beyond those made gets one new tree sweep, counted in both the series and
    // its stimulation.
    if (w == target.sweeps.size()) {
      TreeNode sweep = nullptr;
      if (!AddSweep_TreeTools(h.pulsedTree, target.series, sweep, 0)) {
        error = "Adding sweep failed !";
        return false;
      }
      static_cast<PulsedSweep*>(sweep)->stimIndex = target.stimIndex;
      static_cast<PulsedSweep*>(sweep)->time = s.time;
      ++s.numberOfSweeps;
      ++stim.numberSweeps;
      target.sweeps.push_back(sweep);
      target.stored.push_back(0);
    }
    const std::vector<HistoTrace_Photometry>& traces = model.sweeps[w];
    // Resumes after the traces stored by earlier calls: with 2 stored and 3 in the model, only the
    // third is stored.
    for (size_t i = target.stored[w]; i < traces.size(); ++i) {
      const HistoTrace_Photometry& histo = traces[i];
      const auto describe = [&](PulsedTrace& t) {
        SetText(t.label, histo.label);
        t.dataKind = static_cast<uint16_t>((t.dataKind & LittleEndian_DataKind) | Virtual_DataKind);
        t.dataFormat = 2;
        t.sourceNumber = 1;
        t.adcMode = 4;
        SetText(t.xUnit, "");
        SetText(t.yUnit, "");
        t.xInterval = model.binWidth;
        t.yRange = model.yRange;
      };
      if (!StoreResult_LockInMarked({target.series, target.sweeps[w], target.stimulation, nullptr,
                                     histo.values.data(), static_cast<int32_t>(histo.values.size()), kOwner,
                                     describe, Extremes})) {
        error = std::string(kOwner) + ": could not store Trace";
        return false;
      }
      // Advanced after each trace, so after a failure the next call retries from the first
      // unstored one.
      target.stored[w] = i + 1;
    }
  }
  return true;
}

TreeNode HistoSeries_ImagingTree() { return imagingtree::Histo_.series; }

// The next StoreHistograms_ImagingTree then makes a new series, even for the same serial.
void ForgetHistoSeries_ImagingTree() { imagingtree::Histo_ = {}; }
