/*
 * Reads, sets and saves the stimulus-record fields behind the sine and square wave window.
 * Keep_LockInPgf copies one channel's wave fields, the sequence's sample interval and every
 * segment duration, and Restore_LockInPgf writes that copy back. The other helpers set a wave's
 * mode and cycle, count whole lock-in cycles in the timing segments, clamp the skip and average
 * counts to that total, lengthen short segments and pick the amplitude unit. Timing segments are
 * found through TimingOf, and each mode change passes through SetLockInBit so the stimulus flag
 * follows both modes.
 */
#include "measure/LockInPgfModel.h"

#include "measure/LockInWave.h"
#include "stimulus/StimDecode.h"

#include <cmath>

namespace {

// Mode values above this one are out of range; SetMode_LockInPgf turns them into 0.
constexpr uint8_t kModelLockIn = static_cast<uint8_t>(WaveMode_LockInPgf::LockIn);
// The stimOutputKind value that SharedTimeBase_LockInPgf counts as a DA output.
constexpr uint8_t kModelDaOutput = 1;

// The node must be a channel, because the cast's result is dereferenced without a check.
StimChannelRecord& ChannelOf(TreeNode n) { return *AsChannel_Stim(n); }

// The flag stays set while either wave is in lock-in mode and is cleared only when neither is.
void SetLockInBit(StimChannelRecord& c) {
  if (c.sineMode == kModelLockIn || c.squareMode == kModelLockIn) {
    c.stimFlags |= LockIn_StimFlags;
  } else {
    c.stimFlags &= static_cast<uint16_t>(~LockIn_StimFlags);
  }
}

// A channel with no separate time source supplies its own segments as the timing.
TreeNode TimingOf(TreeNode channel) {
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  return timing != nullptr ? timing : channel;
}

}  // namespace

// The durations are indexed by channel position minus one, in segment order; for example, three
// channels give three inner vectors.
Copy_LockInPgf Keep_LockInPgf(TreeNode sequence, TreeNode channel) {
  const StimChannelRecord& c = ChannelOf(channel);
  Copy_LockInPgf k;
  k.vReversal = c.chirpParam1;
  k.sineCycle = c.sineCycle;
  k.sineAmplitude = c.sineAmplitude;
  k.squareCycle = c.squareCycle;
  k.squarePos = c.squarePosAmplitude;
  k.squareNeg = c.squareNegAmplitude;
  k.squareIncrement = c.squareIncrement;
  k.durationFactor = c.squareDurationFactor;
  k.skip = c.lockInCount1;
  k.average = c.lockInCount2;
  k.voltageChannel = c.lockInCount3;
  k.sineMode = c.sineMode;
  k.squareMode = c.squareMode;
  k.sineSource = c.sineAmplitudeSource;
  k.squarePosSource = c.squarePosSource;
  k.squareNegSource = c.squareNegSource;
  k.sampleInterval = AsStimulation_Stim(sequence)->sampleInterval;
  const int32_t channels = Count_Stim(sequence);
  k.durations.resize(static_cast<size_t>(channels));
  for (int32_t n = 1; n <= channels; ++n) {
    TreeNode ch = Child_Stim(sequence, n);
    const int32_t segments = Count_Stim(ch);
    for (int32_t s = 1; s <= segments; ++s)
      k.durations[static_cast<size_t>(n - 1)].push_back(AsSegment_Stim(Child_Stim(ch, s))->duration);
  }
  return k;
}

void Restore_LockInPgf(const Copy_LockInPgf& k, TreeNode sequence, TreeNode channel) {
  StimChannelRecord& c = ChannelOf(channel);
  c.chirpParam1 = k.vReversal;
  c.sineCycle = k.sineCycle;
  c.sineAmplitude = k.sineAmplitude;
  c.squareCycle = k.squareCycle;
  c.squarePosAmplitude = k.squarePos;
  c.squareNegAmplitude = k.squareNeg;
  c.squareIncrement = k.squareIncrement;
  c.squareDurationFactor = k.durationFactor;
  c.lockInCount1 = k.skip;
  c.lockInCount2 = k.average;
  c.lockInCount3 = k.voltageChannel;
  c.sineMode = k.sineMode;
  c.squareMode = k.squareMode;
  c.sineAmplitudeSource = k.sineSource;
  c.squarePosSource = k.squarePosSource;
  c.squareNegSource = k.squareNegSource;
  // The lock-in booleans are derived from the restored modes rather than copied, so they always
  // agree with them.
  c.sineLockIn = c.sineMode == kModelLockIn;
  c.squareLockIn = c.squareMode == kModelLockIn;
  SetLockInBit(c);
  AsStimulation_Stim(sequence)->sampleInterval = k.sampleInterval;
  const int32_t channels = Count_Stim(sequence);
  // Both bounds apply, so channels appended after Keep_LockInPgf are left as they are.
  for (int32_t n = 1; n <= channels && n <= static_cast<int32_t>(k.durations.size()); ++n) {
    TreeNode ch = Child_Stim(sequence, n);
    const std::vector<double>& kept = k.durations[static_cast<size_t>(n - 1)];
    // A channel whose segments were added or removed meanwhile keeps them.
    if (Count_Stim(ch) != static_cast<int32_t>(kept.size())) continue;
    for (int32_t s = 1; s <= Count_Stim(ch); ++s)
      AsSegment_Stim(Child_Stim(ch, s))->duration = kept[static_cast<size_t>(s - 1)];
  }
}

// A sine wave always works on the sine fields; a square wave does so only when
// UseSineParameters_LockIn says so.
bool WorksOnSine_LockInPgf(const StimChannelRecord& channel, bool square) {
  return !square || UseSineParameters_LockIn(channel);
}

uint8_t Mode_LockInPgf(const StimChannelRecord& channel, bool square) {
  return square ? channel.squareMode : channel.sineMode;
}

double Cycle_LockInPgf(const StimChannelRecord& channel, bool square) {
  return WorksOnSine_LockInPgf(channel, square) ? channel.sineCycle : channel.squareCycle;
}

void SetCycle_LockInPgf(StimChannelRecord& channel, bool square, double cycle) {
  if (WorksOnSine_LockInPgf(channel, square)) {
    channel.sineCycle = cycle;
  } else {
    channel.squareCycle = cycle;
  }
}

void SetMode_LockInPgf(StimChannelRecord& channel, bool square, uint8_t mode) {
  // An out-of-range mode, such as 5, falls back to 0 (CommonFrequency).
  if (mode > kModelLockIn) mode = 0;
  if (square) {
    channel.squareMode = mode;
    channel.squareLockIn = mode == kModelLockIn;
    // The base increment is zeroed only when the square wave enters lock-in mode; the sine wave
    // has no such field.
    if (mode == kModelLockIn) channel.squareIncrement = 0.0;
  } else {
    channel.sineMode = mode;
    channel.sineLockIn = mode == kModelLockIn;
  }
  SetLockInBit(channel);
}

void SymmetricSquare_LockInPgf(StimChannelRecord& channel) {
  // With a duration factor in use, the two halves may differ, so nothing is forced symmetric.
  if (UseDurationFactor_LockIn(channel)) return;
  channel.squareDurationFactor = 0.0;
  channel.squareNegAmplitude = channel.squarePosAmplitude;
  channel.squareNegSource = channel.squarePosSource;
}

int32_t TotalCycles_LockInPgf(TreeNode channel, bool square) {
  const StimChannelRecord& c = ChannelOf(channel);
  if (Mode_LockInPgf(c, square) != kModelLockIn) return 0;
  TreeNode timing = TimingOf(channel);
  double total = 0.0;
  const int32_t segments = Count_Stim(timing);
  for (int32_t s = 1; s <= segments; ++s) {
    const StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(timing, s));
    const auto kind = static_cast<SegmentClass>(g.segClass);
    if (kind == SegmentClass::Continuous || kind == SegmentClass::Chirp) continue;
    const double cycle =
        square ? GetSquareCycleDuration_LockIn(c, g.duration) : GetSineCycleDuration_LockIn(c, g.duration);
    // Each segment adds its own rounded count, so a duration of 0.25 with a cycle of 0.1 adds
    // round(2.5) = 3. Segments whose cycle is zero or negative add nothing.
    if (cycle > 0.0) total += std::round(g.duration / cycle);
  }
  // The total is capped so the conversion fits in int32_t.
  return total >= 2.0e9 ? 2000000000 : static_cast<int32_t>(total);
}

// Upper bounds are applied first and lower bounds last. With a total of 10, skip 12 becomes 9 and
// average 0 becomes 1, and the result is TRUE. With a total of 0, the result is skip 0 and average
// 1.
bool ClampCounts_LockInPgf(StimChannelRecord& channel, int32_t totalCycles) {
  const int32_t skip = channel.lockInCount1;
  const int32_t average = channel.lockInCount2;
  if (channel.lockInCount1 >= totalCycles) channel.lockInCount1 = totalCycles - 1;
  if (channel.lockInCount1 < 0) channel.lockInCount1 = 0;
  if (channel.lockInCount2 > totalCycles) channel.lockInCount2 = totalCycles;
  if (channel.lockInCount2 < 1) channel.lockInCount2 = 1;
  return skip != channel.lockInCount1 || average != channel.lockInCount2;
}

bool LengthenSegments_LockInPgf(TreeNode channel, double cycle) {
  TreeNode timing = TimingOf(channel);
  bool any = false;
  const int32_t segments = Count_Stim(timing);
  for (int32_t s = 1; s <= segments; ++s) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(timing, s));
    const auto kind = static_cast<SegmentClass>(g.segClass);
    if (kind != SegmentClass::Sine && kind != SegmentClass::Square) continue;
    // Segments of zero duration are left untouched.
    if (g.duration > 0.0 && g.duration < cycle) {
      g.duration = cycle;
      any = true;
    }
  }
  return any;
}

// Integer division rounds to the nearest multiple of 4: 5 becomes 4, and both 6 and 7 become 8.
int32_t MeasuredVoltagePoints_LockInPgf(int32_t points) { return ((points + 2) / 4) * 4; }

int32_t SharedTimeBase_LockInPgf(TreeNode sequence, TreeNode channel) {
  TreeNode timing = TimingOf(channel);
  int32_t count = 0;
  const int32_t channels = Count_Stim(sequence);
  for (int32_t n = 1; n <= channels; ++n) {
    TreeNode ch = Child_Stim(sequence, n);
    // The channel itself is counted when it is a DA output.
    if (ChannelOf(ch).stimOutputKind == kModelDaOutput && TimingOf(ch) == timing) ++count;
  }
  return count;
}

AmplitudeFormat_LockInPgf Amplitude_LockInPgf(const StimChannelRecord& channel, bool patchRunKind, bool kelo40) {
  // The largest float value, used as a pair of limits that never bind.
  constexpr double kNoLimit = 3.402823466385288e38;
  // Bit 0 selects the stimulus input, and amplMode 2 selects the current branch.
  const bool stimInput = (channel.stimFlags & 1u) != 0;
  if (stimInput && channel.amplMode == 2) {
    // The fields are, in order, the unit, digits, step, low, high, factor and relative-steps flag.
    if (!patchRunKind) return {" [A]", 4, 1e-16, -20.0, 20.0, 1.0, false};
    if (kelo40) return {" [\xB5" "A]", 2, 10.0, -kNoLimit, kNoLimit, 0.001, true};
    return {" [pA]", 4, 0.001, -kNoLimit, kNoLimit, 1000.0, true};
  }
  if (stimInput && patchRunKind) return {" [mV]", 1, 0.001, -10.0, 10.0, 1000.0, false};
  return {" [V]", 4, 0.0001, -10.0, 10.0, 1.0, false};
}
