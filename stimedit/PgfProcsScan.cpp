// Scan rates and the checks run when the timing of a sequence is edited:
// ramp durations and scan rates kept consistent, the sweep interval, the
// hardware leak's 5 µs sampling and the "Checking" switch.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"

#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"

#include <cmath>
#include <limits>

namespace {

// Sampling interval that the hardware leak mode imposes.
constexpr double kHardwareLeakInterval = 5e-6;
// Allowed gap between the interval the hardware can reach and 5e-6, about a tenth of it.
constexpr double kIntervalTolerance = 5.000000000000001e-7;

using SegmentProc = void (*)(StimSegmentRecord& segment, const StimChannelRecord& channel, double& previous);

// A segment whose level comes from Holding_Source uses the channel's holding value.
double Voltage(const StimSegmentRecord& s, const StimChannelRecord& c) {
  return s.voltageSource == Holding_Source ? c.holding : s.voltage;
}

bool IsRamp(const StimSegmentRecord& s) { return s.segClass == static_cast<uint8_t>(SegmentClass::Ramp); }

// Runs proc over segments 1..count in order. previous starts at the channel's holding level and
// each proc sets it to its segment's level, so a ramp is measured from the level before it. A
// missing channel is skipped.
void ForAllSegmentsDo(TreeNode sequence, int32_t channel, SegmentProc proc) {
  TreeNode node = Child_Stim(sequence, channel);
  if (node == nullptr) return;
  const StimChannelRecord& c = *pgfprocs::Chan(node);
  double previous = c.holding;
  const int32_t count = Count_Stim(node);
  for (int32_t i = 1; i <= count; ++i) proc(*pgfprocs::Seg(Child_Stim(node, i)), c, previous);
}

// Ramp duration is (level − previous) / rate, and a negative result flips both signs. E.g.
// previous −0.08, level 0.02, rate −0.5 gives −0.2, stored as duration 0.2 with rate 0.5. A zero
// rate gives duration 0.
void SegScanRateToDuration(StimSegmentRecord& s, const StimChannelRecord& c, double& previous) {
  if (s.durationSource == Holding_Source) s.durationSource = OwnValue_Source;
  const double v = Voltage(s, c);
  if (IsRamp(s)) {
    if (s.scanRate == 0.0) {
      s.duration = 0.0;
    } else {
      s.duration = (v - previous) / s.scanRate;
      if (s.duration < 0.0) {
        s.duration = -s.duration;
        s.scanRate = -s.scanRate;
      }
    }
  }
  previous = v;
}

// Ramps with a positive duration get rate (level − previous) / duration, e.g. −0.08 to 0.02 over
// 0.2 gives 0.5; every other segment gets 0.
void SegDurationToScanRate(StimSegmentRecord& s, const StimChannelRecord& c, double& previous) {
  if (s.durationSource == Holding_Source) s.durationSource = OwnValue_Source;
  const double v = Voltage(s, c);
  s.scanRate = IsRamp(s) && s.duration > 0.0 ? (v - previous) / s.duration : 0.0;
  previous = v;
}

// Every segment gets rate 1.0, and ramps lose their duration increment.
void SegScanRateOff(StimSegmentRecord& s, const StimChannelRecord& c, double& previous) {
  s.scanRate = 1.0;
  if (IsRamp(s)) s.durationIncrement = 0.0;
  previous = Voltage(s, c);
}

void CheckScanRateSegment(StimSegmentRecord& s, const StimChannelRecord&, double&) {
  if (!IsRamp(s)) s.scanRate = 0.0;
}

void CheckDurationSegment(StimSegmentRecord& s, const StimChannelRecord&, double&) {
  if (s.durationFactor == 0.0) s.durationFactor = 1.0;
}

// n times value, held in the int32 range.
int32_t Scaled(int32_t value, int64_t n) {
  // n is below the int32 maximum at its one call site, so the 64-bit product cannot overflow
  // before clamping.
  const int64_t product = static_cast<int64_t>(value) * n;
  if (product > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (product < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(product);
}

}  // namespace

void CheckStimulus_PgfProcs(TreeNode sequence, int32_t channel) {
  if (sequence == nullptr) return;
  ForAllSegmentsDo(sequence, channel,
                   pgfprocs::Seq(sequence)->useScanRates ? CheckScanRateSegment : CheckDurationSegment);
}

void ScanRateToDuration_PgfProcs(TreeNode sequence, int32_t channel) {
  if (sequence == nullptr) return;
  ForAllSegmentsDo(sequence, channel, SegScanRateToDuration);
  CheckStimulus_PgfProcs(sequence, channel);
}

void DurationToScanRate_PgfProcs(TreeNode sequence, int32_t channel) {
  if (sequence == nullptr) return;
  ForAllSegmentsDo(sequence, channel, SegDurationToScanRate);
  CheckStimulus_PgfProcs(sequence, channel);
}

// With scan rates on, rates are rebuilt from the durations; with them off, SegScanRateOff sets
// every rate to 1.0.
void ToggleScanRate_PgfProcs(TreeNode sequence, int32_t channel) {
  if (sequence == nullptr) return;
  if (pgfprocs::Seq(sequence)->useScanRates)
    DurationToScanRate_PgfProcs(sequence, channel);
  else
    ForAllSegmentsDo(sequence, channel, SegScanRateOff);
}

std::string FactorHeading_PgfProcs(bool useScanRates) {
  if (useScanRates) return "Scan-fact./incr.";
  // Only program kinds 0 and 1 show the [ms] unit.
  return ProgramKind_StimBase <= 1 ? "t-fact./incr. [ms]" : "t-fact./incr.";
}

// Sequences of one sweep, or with a sweep interval below the sample interval (zero, for instance),
// are left alone. Otherwise a too-short interval is raised to the minimum, and true reports the
// change.
bool CheckSweepInterval_PgfProcs(TreeNode sequence, bool showAlert) {
  if (sequence == nullptr) return false;
  CheckSampleInterval_PgfProcs(sequence);
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  if (s.numberSweeps <= 1 || s.sweepInterval < s.sampleInterval) return false;
  const double minimum = MinSweepInterval_StimDecode(sequence);
  if (s.sweepInterval >= minimum) return false;
  s.sweepInterval = minimum;
  if (showAlert) pgfprocs::Alert("Sweep Interval must be at least sweep duration (or zero).");
  return true;
}

// Only leak compensation mode 1 is handled. n is the sample interval in 5e-6 steps, and the
// compression values of recording channels are multiplied by n, so 20e-6 sampling gives n = 4 and
// compression 2 becomes 8, keeping the spacing of stored points at 40e-6.
PgfResult SetLeakComp_PgfProcs(PgfScope& scope, TreeNode sequence) {
  if (sequence == nullptr) return PgfResult::Unchanged;
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  if (s.leakCompMode != 1) return PgfResult::Unchanged;
  // A quotient halfway between two whole numbers is taken away from zero.
  const double quotient = s.sampleInterval / kHardwareLeakInterval;
  // A non-finite or oversized quotient cannot be rounded into n, so the edit is restored.
  if (!std::isfinite(quotient) || quotient >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return PgfResult::Restore;
  const int64_t n = std::llround(quotient);
  // n of 1 or less means sampling is already at 5e-6 or faster.
  if (n <= 1 || State_StimBase.allowTestDac) return PgfResult::Unchanged;
  bool report = false;
  // A failed check also switches the leak mode off.
  if (!Check_CheckStim(pgfprocs::CheckTree(scope), sequence, report, true, false)) {
    s.leakCompMode = 0;
    return PgfResult::Restore;
  }
  int32_t outputs = 0;
  int32_t inputs = 0;
  bool bitOutputs = false;
  bool bitInputs = false;
  const int32_t count = Count_Stim(sequence);
  for (int32_t i = 1; i <= count; ++i) {
    const StimChannelRecord& c = *pgfprocs::Chan(Child_Stim(sequence, i));
    // Output kinds 1 and 2 count one each, and any number of kind-3 outputs counts as one; inputs
    // are counted the same way. More than one output or more than two inputs is refused.
    if (c.stimOutputKind == 1 || c.stimOutputKind == 2) ++outputs;
    if (c.stimOutputKind == 3) bitOutputs = true;
    if (c.adcInputKind == 1 || c.adcInputKind == 2) ++inputs;
    if (c.adcInputKind == 3) bitInputs = true;
  }
  outputs += bitOutputs ? 1 : 0;
  inputs += bitInputs ? 1 : 0;
  if (outputs > 1 || inputs > 2) {
    pgfprocs::Alert("Hardware leak allows only 1 input and 2 output channels.");
    s.leakCompMode = 0;
    return PgfResult::Restore;
  }
  // Kept so the interval can be restored if 5e-6 cannot be reached.
  const double old = s.sampleInterval;
  s.sampleInterval = kHardwareLeakInterval;
  if (std::fabs(NearestSampleInterval_StimGen(sequence) - kHardwareLeakInterval) > kIntervalTolerance) {
    pgfprocs::Alert("Hardware leak: 5\xB5s sampling interval could not be set.");
    s.sampleInterval = old;
    s.leakCompMode = 0;
    return PgfResult::Restore;
  }
  for (int32_t i = 1; i <= count; ++i) {
    StimChannelRecord& c = *pgfprocs::Chan(Child_Stim(sequence, i));
    // Channels without AD input keep their compression.
    if (c.adcInputKind == 0) continue;
    c.compression = Scaled(c.compression, n);
    c.compressionSkip = Scaled(c.compressionSkip, n);
    c.compressionOffset = Scaled(c.compressionOffset, n);
  }
  return PgfResult::Done;
}

void CheckTimeSegments_PgfProcs(PgfScope& scope, TreeNode sequence) {
  if (sequence != nullptr && scope.checking) SyncTimeSegments_CheckStim(pgfprocs::CheckTree(scope), sequence, false);
}

CheckingShow UpdateChecks_PgfProcs(PgfScope& scope, TreeNode sequence) {
  // Templates and read-only scopes force checking on and report ReadOnly.
  if (scope.templateMode || scope.readOnly) {
    scope.checking = true;
    return CheckingShow::ReadOnly;
  }
  // A sequence that has not passed its check turns checking off.
  if (sequence != nullptr && !pgfprocs::Seq(sequence)->checkPassed) scope.checking = false;
  return scope.checking ? CheckingShow::Checking : CheckingShow::NotChecking;
}

void EnableChecks_PgfProcs(PgfScope& scope, TreeNode sequence, bool& needsRedraw) {
  if (scope.checking) ActivateChecks_PgfProcs(scope, sequence, true, true, needsRedraw);
}
