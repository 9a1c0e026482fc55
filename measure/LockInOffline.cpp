/*
 * Recomputes the lock-in of stored parent traces and writes the results into the data file.
 * ComputeSweepOffline_LockIn hands each original trace of a sweep to ComputeTraceOffline_LockIn,
 * which skips traces that are not lock-in parents. It then either runs the full computation and
 * stores every result kind through StoreComputed, or, for CV and GP, reads the stored Real(Y) and
 * Imag(Y) and derives both. ResultTrace finds a parent's existing result, and Store writes through
 * StoreResult_LockInMarked.
 */
#include "measure/LockInOffline.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "measure/LockInCV.h"
#include "measure/LockInCompute.h"
#include "measure/LockInKinds.h"
#include "measure/LockInMarked.h"
#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/LockInWave.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }

constexpr auto kAvg = static_cast<int32_t>(LockInTraceKind::Avg);

// What one parent's result traces share.
struct Results {
  TreeNode series, sweep, sequence, parent;
  // A reference, so a Results must not outlive the context it was built from.
  const LockInContext& context;
  int32_t cyclesPerAverage;
  double cycle;
  int32_t pointsPerAverage;  // of the parent's samples
};

// The sweep's lock-in trace of `kind` computed from the parent: one the
// acquisition made names its computed channel, one made here the parent's
// AD channel itself.
TreeNode ResultTrace(const Results& r, int32_t kind) {
  const PulsedTrace& p = T(r.parent);
  for (int32_t n = 1; n <= Entries_Tree(r.sweep); ++n) {
    TreeNode node = Get_Tree(r.sweep, n);
    const PulsedTrace& t = T(node);
    // A candidate must be a lock-in trace of this kind from the parent's amplifier.
    if (!IsLockInTrace_LockIn(t) || t.sourceNumber != kind || t.amplIndex != p.amplIndex) continue;
    TreeNode own = Child_Stim(r.sequence, t.adChannel);
    // If the trace's AD channel names a lock-in channel of the sequence, that channel's linked
    // channel is the source; otherwise the AD channel itself is.
    const int32_t source = own != nullptr && IsLockInChannel_LockIn(C(own)) ? C(own).linkedChannel : t.adChannel;
    if (source == p.adChannel) return node;
  }
  return nullptr;
}

// The values of `kind` stored into the trace found or made for it.
bool Store(const Results& r, TreeNode existing, int32_t kind, const float* values, int32_t points) {
  const PulsedTrace& p = T(r.parent);
  return StoreResult_LockInMarked({r.series, r.sweep, r.sequence, existing, values, points, "LockIn",
                                   [&](PulsedTrace& t) {
                                     // Fields are filled first and the parent's AD and DA channels
                                     // copied after, so a trace made here is found again by
                                     // ResultTrace's direct path.
                                     FillTraceFields_LockIn(p, t, kind, r.context, r.cyclesPerAverage, r.cycle);
                                     t.adChannel = p.adChannel;
                                     t.daChannel = p.daChannel;
                                   },
                                   [&](PulsedTrace& t) {
                                     YExtremes_LockIn(t);
                                     // Runs after the samples are set, since the extremes and the
                                     // offset are taken from them.
                                     ZeroOffset_LockIn(r.sweep, r.sequence, p, t, r.pointsPerAverage);
                                   }});
}

bool StoreComputed(const Results& r) {
  const LockInSettings& s = Settings_LockInCalc;
  const std::vector<float> cycleMean = r.context.AverageCycle();
  for (int32_t kind = kFirstKind_LockInKinds; kind <= kLastKind_LockInKinds; ++kind) {
    TreeNode existing = ResultTrace(r, kind);
    // Kinds the sweep already holds are always refreshed; other kinds only when ticked to create.
    if (existing == nullptr && !s.create[kind]) continue;
    if (kind == kAvg) {
      // Avg stores the mean cycle and is skipped when there is none.
      if (cycleMean.empty()) continue;
      if (!Store(r, existing, kind, cycleMean.data(), static_cast<int32_t>(cycleMean.size()))) return false;
      continue;
    }
    const int32_t v = VectorOfKind_LockInCompute(kind);
    // Kinds without a vector of the computation are left out.
    if (v < 0) continue;
    // Only the filled part of the vector is stored.
    const int32_t n = std::min(r.context.OutputIndex(), r.context.VectorLength());
    if (n <= 0) continue;
    if (!Store(r, existing, kind, r.context.Vector(static_cast<LockInVector>(v)), n)) return false;
  }
  // The sequence describes the traces as now stored: one value a group.
  for (int32_t n = 1; n <= Count_Stim(r.sequence); ++n) {
    StimChannelRecord& c = C(Child_Stim(r.sequence, n));
    // Avg keeps its compression; every other lock-in channel gets the points per average.
    if (IsLockInChannel_LockIn(c) && c.adcChannel != kAvg) c.compression = r.context.PointsPerAverage();
  }
  return true;
}

bool StoreCVAndGP(const Results& r) {
  TreeNode realY = ResultTrace(r, static_cast<int32_t>(LockInTraceKind::RealY));
  TreeNode imagY = ResultTrace(r, static_cast<int32_t>(LockInTraceKind::ImagY));
  // Missing sources are only reported; returning TRUE lets the walk go on.
  if (realY == nullptr || imagY == nullptr) {
    // Each missing source is named, with the trace it is missing for.
    for (const auto& [found, text] : {std::pair{realY, "LockIn Real Trace not found for: "},
                                      std::pair{imagY, "LockIn Imaginary Trace not found for: "}}) {
      if (found != nullptr) continue;
      char line[128] = {};
      Assign_Strings(line, StrRef::FromC(text));
      AppendLabel_TreeTools(r.parent, line);
      WriteAlertLine_TermIO(StrRef::FromC(line));
    }
    return true;
  }
  // Both traces are loaded for this block and released when it ends.
  const StoredSamples_LockInMarked re(r.sweep, realY), im(r.sweep, imagY);
  if (re.Samples() == nullptr || im.Samples() == nullptr) {
    WriteAlertLine_TermIO("LockIn: could not load the Real(Y) and Imag(Y) traces.");
    return false;
  }
  // Uses the shorter of the two traces.
  const int32_t n = std::min(re.Count(), im.Count());
  std::vector<float> cv(static_cast<size_t>(n)), gp(static_cast<size_t>(n));
  // Angular frequency of the cycle; a 1 ms cycle gives about 6283.2 rad/s.
  ComputeCV_LockInCV(re.Samples(), im.Samples(), n, 2.0 * std::numbers::pi / r.cycle, cv.data());
  ComputeGP_LockInCV(re.Samples(), im.Samples(), n, gp.data());
  return Store(r, ResultTrace(r, static_cast<int32_t>(LockInTraceKind::CV)), static_cast<int32_t>(LockInTraceKind::CV),
               cv.data(), n) &&
         Store(r, ResultTrace(r, static_cast<int32_t>(LockInTraceKind::GP)), static_cast<int32_t>(LockInTraceKind::GP),
               gp.data(), n);
}

}  // namespace

bool ComputeTraceOffline_LockIn(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, bool cvOnly) {
  // TRUE here means nothing to do, not failure, so the sweep goes on to its next trace.
  if (IsOff_LockIn() || series == nullptr || sweep == nullptr || trace == nullptr || sequence == nullptr) return true;
  if (!AsStimulation_Stim(sequence)->usesLockIn) return true;
  if (State_StimBase.markedOnly && !GetMark_Tree(trace)) return true;
  PulsedTrace& parent = T(trace);
  if (!IsParentTrace_LockInCalc(sequence, parent)) return true;
  // Only the amplifiers the user asked traces for.
  const int32_t amplifier = std::max(1, int32_t(parent.amplIndex));
  if (amplifier <= 16 && (Settings_LockInCalc.amplifierSet & (1u << (amplifier - 1))) == 0) return true;
  if (cvOnly) {
    TreeNode da = GetTraceDASource_StimDecode(parent, sequence);
    if (da == nullptr || !IsLockInStimulus_LockIn(C(da))) return true;
    // An empty context: nothing is computed on this path, and Results only needs a reference.
    const LockInContext none;
    const double cycle = GetLockInCycle_LockIn(C(da));
    if (!(cycle > 0.0)) return true;
    TreeNode ad = GetTraceADSource_StimDecode(parent, sequence);
    const int32_t compression = ad != nullptr ? std::max(1, int32_t(C(ad).compression)) : 1;
    const double interval = AsStimulation_Stim(sequence)->sampleInterval * compression;
    const int32_t cycles = std::max(1, int32_t(C(da).lockInCount2));
    // Points per cycle from the compressed interval, at least 1. A 1 ms cycle at 10 us with
    // compression 2 gives 50, and 4 cycles per average make 200 points.
    const auto perCycle = static_cast<int32_t>(std::max(1.0, std::round(cycle / interval)));
    return StoreCVAndGP({series, sweep, sequence, trace, none, cycles, cycle, perCycle * cycles});
  }
  LockInContext context;
  LockInTraceSetup prepared;
  const LockInPrepared outcome = ComputeParent_LockIn(series, sweep, trace, sequence, true, context, prepared);
  // Only NotParent counts as done; any other outcome short of Ready stops the walk.
  if (outcome != LockInPrepared::Ready) return outcome == LockInPrepared::NotParent;
  if (!FinishResults_LockIn(parent, context, prepared.setup)) return false;
  return StoreComputed({series, sweep, sequence, trace, context, prepared.setup.cyclesPerAverage, prepared.setup.cycle,
                        context.PointsPerAverage()});
}

bool ComputeSweepOffline_LockIn(TreeNode series, TreeNode sweep, TreeNode sequence, bool cvOnly) {
  if (IsOff_LockIn() || series == nullptr || sweep == nullptr || sequence == nullptr) return true;
  // Traces made here join the sweep behind the parents and are no parents.
  const int32_t count = Entries_Tree(sweep);
  for (int32_t n = 1; n <= count; ++n)
    if (!ComputeTraceOffline_LockIn(series, sweep, Get_Tree(sweep, n), sequence, cvOnly)) return false;
  return true;
}
