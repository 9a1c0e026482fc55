#include "measure/LockInContinuous.h"

#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "measure/LockInCompute.h"
#include "measure/LockInKinds.h"
#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/LockInWave.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The computation of one parent AD channel.
struct Computation {
  TreeNode ad = nullptr;
  TreeNode da = nullptr;
  TreeNode parent = nullptr;  // in the current sweep; none: nothing computed
  LockInSetup setup;
  LockInContext context;
  int32_t segment = 0;  // of the last block
  // The last block's points of an incomplete average, then the new block:
  // an average lies whole in it whatever the blocks.
  std::vector<float> carried;
  int32_t bufferPoints = 0;
  bool resultsPending = false;
  // The recorded voltage the wave names, in the current sweep, or none.
  // Its blocks and the parent's arrive one after the other in either
  // order: both are kept from point `origin` of the sweep on, and fed up
  // to where both reach, a segment at a time.
  TreeNode stimulus = nullptr;
  std::vector<float> parentPoints, stimulusPoints;
  int64_t origin = 0, parentEnd = 0, stimulusEnd = 0, fed = 0;
  // Where the parent's segments begin, not yet reached by `fed`.
  std::deque<std::pair<int64_t, int32_t>> segmentStarts;
};

std::vector<std::unique_ptr<Computation>> Computations_;
TreeNode Sequence_ = nullptr;
TreeNode Sweep_ = nullptr;
int32_t SweepNumber_ = 0;

StimChannelRecord& ChunkChannel(TreeNode n) { return *AsChannel_Stim(n); }
PulsedTrace& ChunkTrace(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

constexpr uint8_t kAnalogInput = static_cast<uint8_t>(AdcInputKind::Analog);

bool NewParent(TreeNode ad) {
  if (ad == nullptr || ChunkChannel(ad).adcInputKind != kAnalogInput) return false;
  TreeNode da = GetChannelDASource_StimDecode(ad, Sequence_);
  if (da == nullptr || !IsLockInStimulus_LockIn(ChunkChannel(da)) || ChunkChannel(da).stimOutputKind != 1) return false;
  return std::none_of(Computations_.begin(), Computations_.end(), [ad](const auto& c) { return c->ad == ad; });
}

TreeNode ParentOf(const Computation& c, TreeNode sweep) {
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TreeNode node = Get_Tree(sweep, n);
    const PulsedTrace& t = ChunkTrace(node);
    if (t.adcMode == kAnalogInput && GetTraceADSource_StimDecode(t, Sequence_) == c.ad &&
        IsParentTrace_LockInCalc(Sequence_, t))
      return node;
  }
  return nullptr;
}

// The buffers of the sweep's lock-in traces become the result vectors; they
// hold as many values as the shortest of them.
void Start(Computation& c, TreeNode series, TreeNode sweep) {
  LockInTraceSetup prepared;
  if (PrepareTrace_LockIn(series, c.parent, Sequence_, false, prepared) != LockInPrepared::Ready) {
    c.parent = nullptr;
    return;
  }
  std::array<float*, kVectors_LockInCompute> buffers{};
  int32_t length = INT_MAX;
  for (TreeNode node : LockInTraces_LockIn(sweep, Sequence_, ChunkTrace(c.parent).adChannel)) {
    PulsedTrace& t = ChunkTrace(node);
    const int32_t v = VectorOfKind_LockInCompute(t.sourceNumber);
    if (v < 0) continue;
    buffers[static_cast<size_t>(v)] = t.samples;
    length = std::min(length, std::min(t.dataPoints, c.bufferPoints));
    t.yRange = Settings_LockInCalc.yRange[t.sourceNumber];
  }
  std::string error;
  if (!c.context.SetupOnBuffers(prepared.setup, buffers, length == INT_MAX ? 0 : length, error)) {
    WriteAlertLine_TermIO(StrRef(error));
    c.parent = nullptr;
    return;
  }
  c.da = prepared.da;
  c.setup = prepared.setup;
  c.resultsPending = true;
  const int32_t vmon = ChunkChannel(c.da).lockInCount3;
  TreeNode recorded = nullptr;
  if (vmon > 0 && TraceCountToTrace_Display(sweep, vmon, recorded) && recorded != nullptr &&
      ChunkTrace(recorded).xInterval == ChunkTrace(c.parent).xInterval) {
    c.stimulus = recorded;
  } else if (vmon > 0) {
    WriteString_TermIO(" ## LockIn: Vmon trace not found ## ");
    WriteLn_TermIO();
  }
}

// The points both traces hold and not yet fed, up to the next segment's
// start, then that segment begun; what the next block reads again (an
// incomplete average, the quarter cycle before it) is kept.
void FeedRecorded(Computation& c) {
  LockInContext& context = c.context;
  const int64_t both = std::min(c.parentEnd, c.stimulusEnd);
  while (c.fed < both) {
    if (!c.segmentStarts.empty() && c.segmentStarts.front().first <= c.fed) {
      LockInSegment s;
      if (!SegmentOf_LockIn(Sequence_, c.da, c.ad, SweepNumber_, c.segmentStarts.front().second,
                            ChunkTrace(c.parent).dataPoints, s))
        return;
      context.BeginSegment(s);
      c.segmentStarts.pop_front();
    }
    int64_t ready = both;
    if (!c.segmentStarts.empty()) ready = std::min(ready, c.segmentStarts.front().first);
    const auto length = static_cast<int32_t>(ready - c.origin);
    const auto start = static_cast<int32_t>(c.fed - c.origin);
    if (!context.Chunk(c.parentPoints.data(), length, start, length - start, true, 0.0, c.stimulusPoints.data()))
      WriteAlertLine_TermIO("LockInCalc: illegal data address for LockIn trace!");
    c.fed = ready;
  }
  const int64_t keep = std::max(c.origin, c.fed - context.Leftover() - context.PointsPerCycle() / 4);
  // Both reach `fed`, so both hold the points before `keep`.
  const auto drop = static_cast<std::ptrdiff_t>(keep - c.origin);
  c.parentPoints.erase(c.parentPoints.begin(), c.parentPoints.begin() + drop);
  c.stimulusPoints.erase(c.stimulusPoints.begin(), c.stimulusPoints.begin() + drop);
  c.origin = keep;
}

// A block of the parent or of its recorded voltage.
void ChunkRecorded(Computation& c, bool fromParent, int32_t segment, const float* points, int32_t count) {
  if (fromParent) {
    if (segment != c.segment) {
      c.segmentStarts.emplace_back(c.parentEnd, segment);
      c.segment = segment;
    }
    c.parentPoints.insert(c.parentPoints.end(), points, points + count);
    c.parentEnd += count;
  } else {
    c.stimulusPoints.insert(c.stimulusPoints.end(), points, points + count);
    c.stimulusEnd += count;
  }
  FeedRecorded(c);
}

}  // namespace

bool SetupContinuous_LockInCalc(TreeNode sequence) {
  FinishContinuous_LockInCalc();
  if (IsOff_LockIn() || sequence == nullptr) return false;
  Sequence_ = sequence;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = ChunkChannel(Child_Stim(sequence, n));
    if (!IsLockInChannel_LockIn(c)) continue;
    TreeNode ad = Child_Stim(sequence, c.linkedChannel);
    if (!NewParent(ad)) continue;
    auto computation = std::make_unique<Computation>();
    computation->ad = ad;
    Computations_.push_back(std::move(computation));
  }
  if (Computations_.empty()) FinishContinuous_LockInCalc();
  return !Computations_.empty();
}

void InitContinuousSweep_LockInCalc(TreeNode series, TreeNode sweep, int32_t bufferPoints) {
  Sweep_ = sweep;
  SweepNumber_ = sweep != nullptr ? GetEntry_Tree(sweep) : 0;
  for (auto& c : Computations_) {
    c->resultsPending = false;
    c->segment = 0;
    c->carried.clear();
    c->stimulus = nullptr;
    c->parentPoints.clear();
    c->stimulusPoints.clear();
    c->origin = c->parentEnd = c->stimulusEnd = c->fed = 0;
    c->segmentStarts.clear();
    c->bufferPoints = std::max(0, bufferPoints);
    c->parent = sweep != nullptr && series != nullptr ? ParentOf(*c, sweep) : nullptr;
    if (c->parent != nullptr) Start(*c, series, sweep);
  }
}

void ComputeChunk_LockInCalc(TreeNode trace, int32_t segment, const float* points, int32_t count) {
  if (trace == nullptr || points == nullptr || count <= 0) return;
  for (auto& c : Computations_) {
    if (!c->resultsPending || (c->parent != trace && c->stimulus != trace)) continue;
    if (c->stimulus != nullptr) {
      ChunkRecorded(*c, c->parent == trace, segment, points, count);
      continue;
    }
    LockInContext& context = c->context;
    if (segment != c->segment) {
      LockInSegment s;
      if (!SegmentOf_LockIn(Sequence_, c->da, c->ad, SweepNumber_, segment, ChunkTrace(trace).dataPoints, s)) return;
      context.BeginSegment(s);
      c->segment = segment;
      c->carried.clear();
    }
    std::vector<float>& carried = c->carried;
    const int32_t kept = static_cast<int32_t>(carried.size());
    carried.insert(carried.end(), points, points + count);
    if (!context.Chunk(carried.data(), static_cast<int32_t>(carried.size()), kept, count, true, 0.0, nullptr)) {
      WriteAlertLine_TermIO("LockInCalc: illegal data address for LockIn trace!");
    }
    const int32_t left = std::min(context.Leftover(), static_cast<int32_t>(carried.size()));
    carried.erase(carried.begin(), carried.end() - left);
    return;
  }
}

void ComputeResults_LockInCalc() {
  for (auto& c : Computations_) {
    if (c->parent == nullptr) {
      Beep_Alert();
      WriteAlertLine_TermIO(
          "LockIn Error: The selected Parent Trace is not valid.Please check your settings in the LockIn Configuration "
          "dialog");
      continue;
    }
    if (!c->resultsPending) continue;
    c->resultsPending = false;
    PulsedTrace& parent = ChunkTrace(c->parent);
    // What is stored of each trace: the values its vector holds, the Avg
    // trace's mean cycle.
    for (TreeNode node : LockInTraces_LockIn(Sweep_, Sequence_, parent.adChannel)) {
      PulsedTrace& t = ChunkTrace(node);
      const bool average = t.sourceNumber == static_cast<int16_t>(LockInTraceKind::Avg);
      t.loadedPoints = std::min(t.dataPoints, average ? c->bufferPoints : c->context.VectorLength());
    }
    FinishTrace_LockIn(Sweep_, Sequence_, parent, c->context, c->setup);
  }
}

void FinishContinuous_LockInCalc() {
  Computations_.clear();
  Sequence_ = nullptr;
  Sweep_ = nullptr;
  SweepNumber_ = 0;
}
