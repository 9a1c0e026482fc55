// The running average of sweeps: with a running-average count of 2 or more
// every sweep is acquired that many times and its traces (leak traces
// included, at most 4) are replaced by the mean of all repetitions so far.
// The accumulators are the sample areas of the four user trace buffers, so
// starting an average clears buffers 1 to the number of traces. Main thread
// only, called by the sweep logic with the acquisition descriptor set.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t MaxAverageTraces_TraceBuffer = 4;

struct AverageEntry {
  float* Samples;     // the accumulator: the sample area of trace buffer i
  int32_t Capacity;   // bytes, MaxSamplePoints x 4
  int32_t Points;     // samples of the last averaged trace
  int32_t MaxPoints;  // the most samples any averaged trace of this entry had
  double ZeroOffset;  // running mean of the traces' zero offsets
};

struct AverageState {
  int32_t AverageWanted;
  int32_t AverageDone;
  int32_t AverageTraces;
  AverageEntry Entries[MaxAverageTraces_TraceBuffer];
  bool AverageActive;
};

extern AverageState Average_TraceBuffer;

// --- life cycle ---
// The next average primes the state anew.
void InitModule_TraceBuffer();

// --- operations ---
// At the end of every sweep's set-up: starts an average of wanted repetitions
// over the current sweep's traces. FALSE (the set-up fails) with more than 4
// traces or without memory for an accumulator.
bool InitAverage_TraceBuffer(int32_t wanted, bool continuousRunning);
// Just before a trace is written: averages it when the series is stored. The
// result is the in-place flag of the store: TRUE overwrites the stored samples.
bool StoreAveraged_TraceBuffer(TreeNode trace);
// When all pulses of a sweep are done: TRUE when it is to be acquired again.
bool StillAveraging_TraceBuffer();
// Repetitions averaged so far.
int32_t AverageCount_TraceBuffer();
// After a sweep was read: closes the average after a break and tells whether
// the partial average makes a complete sweep.
void FinishedAverage_TraceBuffer();
