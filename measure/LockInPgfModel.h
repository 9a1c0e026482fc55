// What the sine and square wave window does to the stimulus records, apart
// from the window: the wave's mode and cycle, the total cycles of a lock-in
// wave with the cycle counts held inside it, segments lengthened to the
// cycle, the points per cycle of a measured voltage channel, and the copy
// Cancel puts back. The copy holds the sample interval and every segment
// duration of the sequence as well, since applying a lock-in frequency may
// lengthen segments, change the sample interval and round durations to it.
#pragma once

#include "stimulus/Stim.h"
#include "tree/Tree.h"

#include <cstdint>
#include <vector>

enum class WaveMode_LockInPgf : uint8_t { CommonFrequency = 0, SeparateFrequency = 1, LockIn = 2 };

struct Copy_LockInPgf {
  double vReversal = 0.0;
  double sineCycle = 0.0, sineAmplitude = 0.0;
  double squareCycle = 0.0, squarePos = 0.0, squareNeg = 0.0, squareIncrement = 0.0, durationFactor = 0.0;
  int32_t skip = 0, average = 0, voltageChannel = 0;
  uint8_t sineMode = 0, squareMode = 0;
  uint8_t sineSource = 0, squarePosSource = 0, squareNegSource = 0;
  double sampleInterval = 0.0;
  // Per channel of the sequence, its own segments' durations.
  std::vector<std::vector<double>> durations;
};

Copy_LockInPgf Keep_LockInPgf(TreeNode sequence, TreeNode channel);
// Puts back the copied fields, the lock-in flags and stimulus flag bit 3
// from the restored modes, the sample interval and the durations of every
// channel whose segment count is still the copied one.
void Restore_LockInPgf(const Copy_LockInPgf& copy, TreeNode sequence, TreeNode channel);

// The dialog works on sine parameters for a sine wave and for a square wave
// both of whose modes are the lock-in wave.
bool WorksOnSine_LockInPgf(const StimChannelRecord& channel, bool square);
uint8_t Mode_LockInPgf(const StimChannelRecord& channel, bool square);
double Cycle_LockInPgf(const StimChannelRecord& channel, bool square);
void SetCycle_LockInPgf(StimChannelRecord& channel, bool square, double cycle);
// Sets the wave's mode, its lock-in flag and stimulus flag bit 3; a square
// lock-in wave has no base increment.
void SetMode_LockInPgf(StimChannelRecord& channel, bool square, uint8_t mode);
// On opening a square wave without a duration factor: the factor becomes 0
// and the negative half the positive one.
void SymmetricSquare_LockInPgf(StimChannelRecord& channel);

// 0 unless the wave is a lock-in wave; else the whole cycles in the timing
// segments (Continuous and Chirp segments not counted).
int32_t TotalCycles_LockInPgf(TreeNode channel, bool square);
// Cycles to skip and to average held inside the total; TRUE when one changed.
bool ClampCounts_LockInPgf(StimChannelRecord& channel, int32_t totalCycles);
// Sine and Square timing segments longer than 0 but shorter than the cycle
// become one cycle long; TRUE when any did.
bool LengthenSegments_LockInPgf(TreeNode channel, double cycle);
// A measured voltage channel needs a multiple of 4 points per cycle: the
// nearest, halves upward.
int32_t MeasuredVoltagePoints_LockInPgf(int32_t points);
// The sequence's DA channels that share the channel's time base.
int32_t SharedTimeBase_LockInPgf(TreeNode sequence, TreeNode channel);

// The unit and field of the amplitude items: current in current clamp
// through the amplifier's stimulus input (pA, or µA on a Kelo40, in the
// patch-clamp run kinds, both unlimited with relative steps; A, as stored,
// otherwise), else volts (mV in the patch-clamp run kinds through the
// stimulus input).
struct AmplitudeFormat_LockInPgf {
  const char* unit;  // with its leading blank
  int32_t digits;
  double step, low, high, factor;
  bool relative;
};
AmplitudeFormat_LockInPgf Amplitude_LockInPgf(const StimChannelRecord& channel, bool patchRunKind, bool kelo40);
