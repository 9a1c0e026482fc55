/*
 * Keeps a running average of each sweep's traces, using the sample areas of trace buffers 1 to 4
 * as accumulators. At every sweep's set-up, InitAverage primes the accumulators once per run, then
 * allocates and zeroes one per trace and arms the average. Each trace is folded in either by
 * StoreAveraged just before it is written (stored series) or by StillAveraging once the sweep's
 * pulses are done. A fold replaces the trace's samples and zero offset by the mean of all
 * repetitions so far. StillAveraging asks for repetitions until AverageDone reaches AverageWanted,
 * and after a break FinishedAverage decides whether the partial mean makes a complete sweep.
 */
#include "acquisition/TraceBuffer.h"

#include "acquisition/StimRun.h"
#include "base/Buffer.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>

AverageState Average_TraceBuffer{};
bool AveragePrimed_TraceBuffer = false;

namespace {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// Once per run: each accumulator is the sample area of its trace buffer.
void Prime() {
  // Four bytes per sample, capped at INT32_MAX because Capacity is an int32_t. For example,
  // 1,000,000 sample points give 4,000,000 bytes.
  const int64_t capacity = std::min<int64_t>(int64_t{State_StimBase.maxSamplePoints} * 4, INT32_MAX);
  for (int32_t i = 0; i < MaxAverageTraces_TraceBuffer; ++i) {
    AverageEntry& e = Average_TraceBuffer.Entries[i];
    // Holds the handle variable rather than the area, so an area that AllocateArea_TraceBuffer
    // replaces is still reached through *e.Samples.
    e.Samples = SampleArea_TraceBuffer(i);
    e.Capacity = static_cast<int32_t>(capacity);
    e.Points = e.MaxPoints = 0;
    e.ZeroOffset = 0.0;
  }
  // Stays set until the module's initialisation primes again, so later sweeps reuse the same
  // entries.
  AveragePrimed_TraceBuffer = true;
}

bool IsBreak() { return State_StimBase.runStatus == RunStatus::Break; }

// A trace cut short by a break has fewer points than its channels give it.
bool Complete(const PulsedTrace& t) {
  // The expected length comes from the trace's DA and AD sources. A trace missing either source
  // counts as incomplete.
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode da = GetTraceDASource_StimDecode(t, d.FileSequence);
  TreeNode ad = GetTraceADSource_StimDecode(t, d.FileSequence);
  return da != nullptr && ad != nullptr &&
         t.dataPoints == ChannelPoints_StimDecode(d.SweepNumber, d.FileSequence, da, ad);
}

void Average(TreeNode trace) {
  AverageState& a = Average_TraceBuffer;
  if (trace == nullptr) return;
  PulsedTrace& t = T(trace);
  // traceCount is 1-based. Traces beyond AverageTraces have no accumulator and stay as acquired.
  if (t.traceCount < 1 || t.traceCount > a.AverageTraces) return;
  // Trace 1 counts the repetition, so it must reach this point before the other traces of its
  // repetition, or they would be weighted with the previous count.
  if (t.traceCount == 1) ++a.AverageDone;
  AverageEntry& e = a.Entries[t.traceCount - 1];
  // A cut-short trace is not folded in. It only takes the length of the longest trace averaged so
  // far for its entry.
  if (IsBreak() && !Complete(t)) {
    t.dataPoints = t.loadedPoints = e.MaxPoints;
    return;
  }
  // Never past the accumulator, whatever the trace claims.
  const int32_t n = std::clamp(t.dataPoints, 0, e.Capacity / 4);
  // For example, dataPoints 5000 with a Capacity of 16000 bytes gives n = 4000.
  e.MaxPoints = std::max(e.MaxPoints, n);
  e.Points = n;
  float* acc = *e.Samples;
  if (t.samples == nullptr || acc == nullptr) return;
  // The first repetition is copied, so the zeroed accumulator never enters the mean. The trace
  // keeps its own samples, which are already their own mean.
  if (a.AverageDone == 1) {
    std::memcpy(acc, t.samples, static_cast<size_t>(n) * sizeof(float));
    e.ZeroOffset = t.zeroOffset;
    return;
  }
  // Mean of c traces from the mean of c-1: with c = 3, a mean of 1.0 and a new sample of 4.0 give
  // 1.0·2/3 + 4.0/3 = 2.0.
  const double c = a.AverageDone;
  const double f = (c - 1.0) / c;
  const double g = 1.0 / c;
  e.ZeroOffset = e.ZeroOffset * f + t.zeroOffset * g;
  for (int32_t i = 0; i < n; ++i) {
    acc[i] = static_cast<float>(acc[i] * f + t.samples[i] * g);
    // The trace's own samples become the mean, and the in-place store then writes them over the
    // stored trace.
    t.samples[i] = acc[i];
  }
  t.zeroOffset = e.ZeroOffset;
  // FinishedAverage_TraceBuffer reads this count to tell which traces were averaged more than
  // once.
  ++t.averageCount;
}

}  // namespace

bool InitAverage_TraceBuffer(int32_t wanted, bool continuousRunning) {
  AverageState& a = Average_TraceBuffer;
  // Cleared first, so that a sweep which does not average, or whose set-up fails, leaves no
  // average armed from the previous sweep.
  a.AverageActive = false;
  if (!AveragePrimed_TraceBuffer) Prime();
  a.AverageWanted = a.AverageTraces = 0;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // No average, but the set-up still succeeds.
  if (continuousRunning || !d.RegularRun || wanted <= 1) return true;
  const int32_t traces = d.CurrentSweep != nullptr ? Entries_Tree(d.CurrentSweep) : 0;
  // A sweep with no traces is refused with the same alert.
  if (traces > MaxAverageTraces_TraceBuffer || traces <= 0) {
    OK_Alert("Running Average cannot handle more than 4 traces and leaks!");
    return false;
  }
  a.AverageTraces = traces;
  a.AverageWanted = wanted;
  a.AverageDone = 0;
  for (int32_t i = 0; i < traces; ++i) {
    AverageEntry& e = a.Entries[i];
    // On failure AverageTraces is reset and AverageActive stays false.
    if (!AllocateArea_TraceBuffer(i, e.Capacity)) {
      WriteAlertLine_TermIO("## Average buffer could not be allocated! ##");
      a.AverageTraces = 0;
      return false;
    }
    // Zeroes the whole area, which also wipes whatever trace buffer i held.
    std::memset(*e.Samples, 0, static_cast<size_t>(e.Capacity));
  }
  a.AverageActive = true;
  return true;
}

bool StoreAveraged_TraceBuffer(TreeNode trace) {
  AverageState& a = Average_TraceBuffer;
  if (!a.AverageActive) return false;
  // Without a stored series StillAveraging does the folding, and the count only rises there. So
  // every repetition after the first overwrites in place.
  if (!AqDescr_StimRun.StoreSeries) return a.AverageDone >= 1;
  Average(trace);
  // With a stored series the first repetition is written as new, and repetitions 2 to
  // AverageWanted overwrite it.
  return a.AverageDone > 1;
}

bool StillAveraging_TraceBuffer() {
  AverageState& a = Average_TraceBuffer;
  if (!a.AverageActive) return false;
  TreeNode sweep = AqDescr_StimRun.CurrentSweep;
  // Folds traces 1..AverageTraces of the current sweep, stopping at the first missing one.
  if (!AqDescr_StimRun.StoreSeries && sweep != nullptr) {
    for (int32_t i = 1; i <= a.AverageTraces; ++i) {
      TreeNode trace = Get_Tree(sweep, i);
      if (trace == nullptr) break;
      Average(trace);
    }
  }
  // For example, with 4 wanted the sweep is repeated after repetitions 1, 2 and 3.
  return a.AverageDone < a.AverageWanted;
}

int32_t AverageCount_TraceBuffer() { return Average_TraceBuffer.AverageDone; }

void FinishedAverage_TraceBuffer() {
  AverageState& a = Average_TraceBuffer;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Acts only on an armed average stopped by a break, and only from sweep 2 on.
  if (!a.AverageActive || !IsBreak() || d.SweepNumber <= 1) return;
  bool usable = true;
  bool leakBefore = false, anyLeak = false;
  // Leak order matters only when the stimulation has leak pulses.
  if (d.FileSequence != nullptr && AsStimulation_Stim(d.FileSequence)->numberLeaks >= 1) {
    leakBefore = d.Kind == ZuzevKind::LeakBeforeMain;
    anyLeak = leakBefore || d.Kind == ZuzevKind::LeakAfterMain;
  }
  int32_t last = 0;
  for (int32_t i = 1; i <= a.AverageTraces && d.CurrentSweep != nullptr; ++i) {
    TreeNode trace = Get_Tree(d.CurrentSweep, i);
    if (trace == nullptr) break;
    last = i;
    const PulsedTrace& t = T(trace);
    // A trace folded in at most once makes the partial average unusable for the whole sweep.
    if (t.averageCount <= 1) {
      usable = false;
    } else if ((t.dataKind & Leak_DataKind) != 0) {
      TreeNode main = nullptr;
      // With leaks before the main pulse, a leak trace is usable only if its main trace was
      // averaged too.
      if (leakBefore && usable && GetLeakToMainTrace_Display(trace, main)) usable = T(main).averageCount > 1;
      if (anyLeak) usable = usable && d.LeakIndex > 1;
    }
  }
  d.SweepComplete = usable;
  if (usable) {
    for (int32_t i = 1; i <= last; ++i) {
      PulsedTrace& t = T(Get_Tree(d.CurrentSweep, i));
      // Restores every trace to the longest length averaged for its entry.
      t.dataPoints = t.loadedPoints = a.Entries[i - 1].MaxPoints;
    }
  }
  a.AverageActive = false;
}
