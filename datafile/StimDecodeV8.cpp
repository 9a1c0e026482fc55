/*
 * Turns the stored values of a version-8 stimulation into the values for sweep n. Base values are
 * stepped by the stimulation's increment mode. Segment durations are summed and converted into
 * sample-point positions, and the first trigger's data delay shifts those positions. Inputs come
 * from files, so point counts are clamped to 32 bits and non-finite ones become 0.
 */
#include "datafile/StimDecodeV8.h"

#include <algorithm>
#include <cmath>

namespace {

// Computed through exp and log, so base must be positive; IncrementedValue_StimDecodeV8 returns
// before calling this when the factor is 0 or less.
double Power(double base, double exponent) { return std::exp(std::log(base) * exponent); }

// The voltage of a segment with a start value and the relative flag of the
// holding carry-over.
double Voltage(const PulsedSeriesV8* series, int32_t n, TreeNode stimulation, const SegmentV8& seg, double start,
               bool relative) {
  const StimulationV8& stim = AsStimulationV8(stimulation);
  double base = seg.voltage;
  // In voltage mode 2 or with scan rates the stored voltage is used as it stands. Otherwise a
  // holding segment follows the sweep holding, and mode 1 adds the holding, or the start value
  // when relative.
  if (stim.voltageMode != 2 && (stim.flags & ScanRates_StimFlagsV8) == 0) {
    if (seg.isHolding) return SweepHolding_StimDecodeV8(series, n, stimulation);
    if (stim.voltageMode == 1) {
      base = relative ? start + seg.voltage : seg.voltage + SweepHolding_StimDecodeV8(series, n, stimulation);
    }
  }
  return IncrementedValue_StimDecodeV8(n, stim, base, seg.voltageIncrement, seg.voltageFactor);
}

int64_t Round(double x) { return std::llround(x); }

// Points of a duration, kept within the range of stored point counts.
int64_t ToPoints(double seconds, double interval) {
  const double points = seconds / interval;
  if (!(interval > 0.0) || !std::isfinite(points)) return 0;
  // Clamping before rounding keeps llround in range. For example, 1 s at an interval of 0.00001
  // gives 100000 points.
  return Round(std::clamp(points, -2147483648.0, 2147483647.0));
}

int32_t Clamp32(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t TriggersInUse_StimDecodeV8(const StimulationV8& stimulation) {
  return std::clamp<int32_t>(stimulation.numberTriggers, 0, Triggers_StimV8);
}

double IncrementedValue_StimDecodeV8(int32_t sweep, const StimulationV8& stim, double value, double increment,
                                     double factor) {
  // Sweep counts come from files; 64 bits keep every step of a damaged record defined.
  const int64_t total = stim.numberSweeps;
  const int64_t n = sweep;
  int64_t k = n - 1;
  // k is the number of increment steps for sweep n. For 5 sweeps, modes 0 to 4 give k = 0,1,2,3,4
  // / 4,3,2,1,0 / 0,2,1,4,3 / 4,2,3,0,1 / 0,4,1,3,2 for sweeps 1 to 5.
  switch (stim.incrementMode) {
    case 1: k = total - n; break;
    case 2:
    case 3: {
      int64_t step = 1;
      if (n > 1) step = n % 2 == 1 ? n - 1 : (n < total ? n + 1 : total);
      k = stim.incrementMode == 3 ? total - step : step - 1;
      break;
    }
    case 4: k = n % 2 == 1 ? n / 2 : total - n / 2; break;
    default: break;
  }
  if (k == 0) return value;
  const auto steps = static_cast<double>(k);
  // With factor 1 the step is linear; for example, -80 with increment 10 at k 2 gives -60. A
  // factor of 0 or less leaves the value unchanged. With the log flag, the increment is scaled by
  // factor^(k-1); otherwise the value is scaled by factor^k and k increments are added.
  if (factor == 1.0) return value + increment * steps;
  if (factor <= 0.0) return value;
  if (stim.logIncrement) return value + increment * Power(factor, steps - 1.0);
  return value * Power(factor, steps) + increment * steps;
}

double SegmentDuration_StimDecodeV8(int32_t n, TreeNode stimulation, TreeNode segment) {
  if (stimulation == nullptr || segment == nullptr) return 0.0;
  const StimulationV8& stim = AsStimulationV8(stimulation);
  const SegmentV8& seg = AsSegmentV8(segment);
  if ((stim.flags & ScanRates_StimFlagsV8) == 0) {
    return IncrementedValue_StimDecodeV8(n, stim, seg.duration, seg.durationIncrement, seg.durationFactor);
  }
  // With scan rates, a ramp stores its rate in durationFactor, and its duration is the voltage
  // distance from the previous segment divided by that rate. For example, -80 to 20 at rate 1000
  // gives 0.1. Other segments step their duration linearly.
  if (seg.segClass != SegmentClassV8::Ramp) {
    return IncrementedValue_StimDecodeV8(n, stim, seg.duration, seg.durationIncrement, 1.0);
  }
  const double rate = IncrementedValue_StimDecodeV8(n, stim, seg.durationFactor, seg.durationIncrement, 1.0);
  if (rate == 0.0) return 0.0;
  TreeNode previous = Get_Tree(stimulation, GetEntry_Tree(segment) - 1);
  if (previous == nullptr) return 0.0;
  const SegmentV8& prev = AsSegmentV8(previous);
  const double here = IncrementedValue_StimDecodeV8(n, stim, seg.voltage, seg.voltageIncrement, seg.voltageFactor);
  const double before =
      IncrementedValue_StimDecodeV8(n, stim, prev.voltage, prev.voltageIncrement, prev.voltageFactor);
  return std::fabs(here - before) / rate;
}

double SegmentVoltage_StimDecodeV8(const PulsedSeriesV8* series, int32_t n, TreeNode stimulation, TreeNode segment) {
  if (stimulation == nullptr || segment == nullptr) return 0.0;
  return Voltage(series, n, stimulation, AsSegmentV8(segment), 0.0, false);
}

double SeriesHolding_StimDecodeV8(const PulsedSeriesV8& series) {
  switch (series.recordingMode) {
    case 5: return series.cellPotential;
    case 1: return series.cellPotential - series.holding;
    case 0: return -series.holding;
    default: return series.holding;
  }
}

double SweepHolding_StimDecodeV8(const PulsedSeriesV8* series, int32_t n, TreeNode stimulation) {
  double holding = series != nullptr ? SeriesHolding_StimDecodeV8(*series) : 0.0;
  if (stimulation == nullptr) return holding;
  const StimulationV8& stim = AsStimulationV8(stimulation);
  // Holding mode 0 steps the holding by holdingIncrement per sweep. Mode 3 carries the last
  // segment's voltage forward by applying it once for each earlier sweep, each time relative to
  // the holding reached so far.
  if (stim.holdingMode == 0) return holding + stim.holdingIncrement * (n - 1);
  if (stim.holdingMode == 3 && n > 1) {
    // Entries are numbered from 1, so the entry count is the index of the last segment.
    TreeNode last = Get_Tree(stimulation, Entries_Tree(stimulation));
    if (last != nullptr && !AsSegmentV8(last).isHolding) {
      for (int32_t i = 1; i <= n - 1; ++i) holding = Voltage(series, i, stimulation, AsSegmentV8(last), holding, true);
    }
  }
  return holding;
}

void GetSegmentIndex_StimDecodeV8(int32_t n, TreeNode stimulation, int32_t count, int32_t& firstPoint,
                                  int32_t& points) {
  firstPoint = 0;
  points = 0;
  // count is the 1-based number of the segment asked for; out of range gives 0 and 0.
  if (stimulation == nullptr || count < 1 || count > Entries_Tree(stimulation)) return;
  const double interval = AsStimulationV8(stimulation).sampleInterval;
  double sum = 0.0;
  double last = 0.0;
  for (int32_t k = 1; k <= count; ++k) {
    TreeNode segment = Get_Tree(stimulation, k);
    // ConstantNotStored segments take no points, so they move no later position.
    last = AsSegmentV8(segment).segClass == SegmentClassV8::ConstantNotStored
               ? 0.0
               : SegmentDuration_StimDecodeV8(n, stimulation, segment);
    sum += last;
  }
  const int64_t lastPoints = ToPoints(last, interval);
  points = Clamp32(lastPoints);
  // Both ends are rounded from the running total, so rounding errors do not pile up. For example,
  // interval 0.0001, durations 0.005 and 0.02, and count 2 give points 200 and first point 50.
  firstPoint = Clamp32(ToPoints(sum, interval) - lastPoints);
}

int32_t DataDelay_StimDecodeV8(int32_t n, TreeNode stimulation) {
  if (stimulation == nullptr) return 0;
  const StimulationV8& stim = AsStimulationV8(stimulation);
  if (TriggersInUse_StimDecodeV8(stim) == 0) return 0;
  int32_t first = 0;
  int32_t points = 0;
  GetSegmentIndex_StimDecodeV8(n, stimulation, stim.triggers[0].segment, first, points);
  // The delay is the first trigger's segment start plus the trigger time within that segment, in
  // points.
  return Clamp32(first + ToPoints(stim.triggers[0].time, stim.sampleInterval));
}

void SegmentPoints_StimDecodeV8(int32_t n, TreeNode stimulation, int32_t count, int32_t& firstPoint,
                                int32_t& points) {
  firstPoint = 0;
  points = 0;
  if (stimulation == nullptr) return;
  const StimulationV8& stim = AsStimulationV8(stimulation);
  const bool triggers = TriggersInUse_StimDecodeV8(stim) > 0;
  if (triggers && count < stim.triggers[0].segment) return;
  GetSegmentIndex_StimDecodeV8(n, stimulation, count, firstPoint, points);
  // With triggers, stored data begins at the delay, so positions move back by it. A segment
  // starting before the delay keeps only its part after it: first 40, points 100 and delay 60 give
  // first 0 and points 80.
  if (points > 0 && triggers) {
    const int64_t delay = DataDelay_StimDecodeV8(n, stimulation);
    const int64_t d = delay - firstPoint;
    if (d > 0) {
      firstPoint = 0;
      points = d > points ? 0 : Clamp32(points - d);
    } else {
      firstPoint = Clamp32(firstPoint - delay);
    }
  }
}

int32_t GetAdcChannels_StimDecodeV8(const StimulationV8& stim) {
  // Outputs 0..3 are DA channels; 5..12 all share the digital output word.
  bool seen[5] = {};
  int32_t distinct = 0;
  for (int32_t i = 0; i < TriggersInUse_StimDecodeV8(stim); ++i) {
    const uint16_t code = stim.triggers[i].codeLow;
    int32_t identity = -1;
    if (code <= 3) identity = code;
    else if (code >= 5 && code <= 12) identity = 4;
    if (identity >= 0 && !seen[identity]) {
      seen[identity] = true;
      ++distinct;
    }
  }
  // One channel is always counted, plus one per distinct output among the trigger codes; codes 4
  // and above 12 add none. For example, codes 0, 5 and 7 give 3.
  return 1 + distinct;
}
