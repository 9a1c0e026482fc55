// The lock-in during chunk-wise acquisition: one computation per parent AD
// channel for the whole series, fed the blocks of its parent trace as they
// arrive, writing straight into the sample buffers of the sweep's lock-in
// traces; an average that a block leaves incomplete is completed by the
// next one. The results are made when the sweep is stored.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

// Before the first sweep of the chunk-wise `sequence`: FALSE when the
// lock-in is off or no lock-in channel names a parent (nothing to compute).
bool SetupContinuous_LockInCalc(TreeNode sequence);
// A sweep starts: each computation finds its parent trace and takes the
// buffers of its lock-in traces, which hold bufferPoints points each.
void InitContinuousSweep_LockInCalc(TreeNode series, TreeNode sweep, int32_t bufferPoints);
// `count` new points of `trace` recorded during its stimulus' segment
// `segment` (from 1).
void ComputeChunk_LockInCalc(TreeNode trace, int32_t segment, const float* points, int32_t count);
// The sweep is complete: means, report and the lock-in traces' fields; their
// loaded points are what is to be stored.
void ComputeResults_LockInCalc();
// After the series.
void FinishContinuous_LockInCalc();
