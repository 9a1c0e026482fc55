// The lock-in computation of the traces of an acquired sweep: which traces
// are parents, the set-up from the settings, the stimulus channel and the
// amplifier state stored with the series, the walk over the lock-in
// segments, the results in the parent trace and the copy into the sweep's
// lock-in traces, and the notebook report.
#pragma once

#include "measure/LockInCompute.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <vector>

// TRUE at once when lock-in is off or the sequence has no lock-in wave;
// FALSE at the first parent trace whose computation fails.
bool ComputeSweep_LockIn(TreeNode series, TreeNode sweep, TreeNode sequence);

// The parent trace rule.
bool IsParentTrace_LockInCalc(TreeNode sequence, const PulsedTrace& trace);
// A computed lock-in trace (virtual, kind 1 to 14).
bool IsLockInTrace_LockIn(const PulsedTrace& trace);

// The means of the last parent trace computed.
struct LockInLastResults {
  bool valid = false;
  double cm = 0, gm = 0, gs = 0, phase = 0;
};
const LockInLastResults& LastResults_LockIn();

// --- the steps the block-by-block computation shares ---
struct LockInTraceSetup {
  TreeNode da = nullptr;  // the stimulus channel that plays the lock-in wave
  TreeNode ad = nullptr;  // the channel that records the parent trace
  LockInSetup setup;
};
enum class LockInPrepared { NotParent, Ready, Failed };
// The set-up of the computation of the parent `trace`: its wave, the
// amplifier state stored with the series, the calibration in force (the
// calculated one evaluated, the PL values of a request). NotParent for a
// trace the lock-in does not compute; Failed after the notebook line, or
// once a PL phase measurement has its phase.
// Stored data (`offline`) take the settings' V-reversal, cycles to skip and
// cycles to average into the wave, and the lock-in block stored with the
// series: its measured calibration and PL values when it holds them (a
// damaged block is refused), else the series must suit the calibration of
// now; PL values are worked out again, which a YMP5/16 state recorded with
// C-slow off cannot give.
LockInPrepared PrepareTrace_LockIn(TreeNode series, TreeNode trace, TreeNode sequence, bool offline,
                                   LockInTraceSetup& out);
// The parent `trace` computed into `context`, against the recorded voltage
// the wave names (its voltage channel) when the sweep holds it: NotParent
// also for a trace without samples; Failed after the notebook line.
// Stored data get back the zero offset ("SubtractZero") and the leak
// ("SubtractLeak") the display takes off.
LockInPrepared ComputeParent_LockIn(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, bool offline,
                                    LockInContext& context, LockInTraceSetup& prepared);
// The means into the parent, a measured calibration's result taken and the
// report; FALSE when a calibration found nothing to take.
bool FinishResults_LockIn(PulsedTrace& parent, LockInContext& context, const LockInSetup& setup);
// A result trace's fields from its parent and kind (label with the
// amplifier's index, unit, time base of the averages or, for the Avg kind,
// of the parent's cycle).
void FillTraceFields_LockIn(const PulsedTrace& parent, PulsedTrace& t, int32_t kind, const LockInContext& context,
                            int32_t cyclesPerAverage, double cycle);
// The smallest and largest finite loaded sample.
void YExtremes_LockIn(PulsedTrace& t);
// A result trace's zero offset (not the Avg kind's): the mean of its finite
// values over the zero segment its own lock-in channel names, the averages
// of pointsPerAverage of the parent's samples each; without a zero segment
// it stays as it is.
void ZeroOffset_LockIn(TreeNode sweep, TreeNode sequence, const PulsedTrace& parent, PulsedTrace& t,
                       int32_t pointsPerAverage);
// The end of a parent trace's computation: FinishResults_LockIn, then the
// sweep's lock-in traces filled (their loaded points as they are).
bool FinishTrace_LockIn(TreeNode sweep, TreeNode sequence, PulsedTrace& parent, LockInContext& context,
                        const LockInSetup& setup);
// The lock-in traces of the sweep computed from the channel at adIndex.
std::vector<TreeNode> LockInTraces_LockIn(TreeNode sweep, TreeNode sequence, int32_t adIndex);
// Segment `index` of the stimulus `da` in the time base of the trace
// recorded by `ad`; FALSE when there is no such segment.
bool SegmentOf_LockIn(TreeNode sequence, TreeNode da, TreeNode ad, int32_t sweepNumber, int32_t index,
                      int32_t tracePoints, LockInSegment& out);
