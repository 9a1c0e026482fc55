// Sample vectors between raw acquisition or file data and the real32 traces
// in memory: conversion between the four stored sample formats with scaling,
// bit operations on 16-bit digital words, compression by an integer factor
// (skip, mean or bit-set, optionally anti-alias filtered) and the zero offset
// of a trace taken from a stimulus segment. Nothing here allocates.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

// DataFormat codes of stored samples.
inline constexpr uint8_t kInt16_DataFormat = 0;
inline constexpr uint8_t kInt32_DataFormat = 1;
inline constexpr uint8_t kReal32_DataFormat = 2;
inline constexpr uint8_t kReal64_DataFormat = 3;

// target = factor x source + offset in the target's format. toRam marks a
// conversion into memory, where only real targets are allowed. Integer
// targets keep the low bits of the rounded result unless saturate is TRUE;
// the stores of traces ask for saturation so that a clipped sample never
// comes back with the opposite sign.
// Source and target may be the same array only when their elements are of
// the same size.
bool ConvertFormat_VectorUt(uint8_t sourceFormat, uint8_t targetFormat, const void* source, void* target,
                            int32_t count, double factor, double offset, bool toRam, bool saturate = false);

void SetBit_VectorUt(uint16_t* words, int32_t count, uint16_t keepMask, uint16_t setBits);
void SetBits_VectorUt(uint16_t* words, int32_t count, uint16_t keepMask, uint16_t setBits);
void ExtractBit_VectorUt(uint16_t* words, int32_t count, int32_t bitNumber);
// Works from the last element, so target may start at source's address.
void ReverseInt16ToReal_VectorUt(const int16_t* source, float* target, int32_t count);

// count div factor values from groups of factor samples of an int16 or real32
// source. Uses the run state's scratch vector; FALSE when the work would not
// fit into it, the format is refused, or there is nothing to do.
bool Compress_VectorUt(const void* source, float* target, int32_t count, int32_t factor, int32_t skip,
                       double scale, double offset, uint16_t bitMask, uint8_t sourceFormat, bool add,
                       bool skipMode, bool filter);

// The stimulus side of the zero offset lives in the stimulus subsystem.
struct StimHooks_VectorUt {
  // The stimulus channel that stimulated the trace; nullptr when none.
  TreeNode (*traceDASource)(TreeNode trace, TreeNode stimulation);
  // Stored points before the 1-based segment and its length in points.
  int32_t (*segmentPoints)(int32_t sweepCount, TreeNode stimulation, TreeNode channel, double sampleInterval,
                           int32_t segment, int32_t& start, int32_t& length);
};
// nullptr fields restore the defaults (no source channel: nothing happens).
void InstallStimHooks_VectorUt(const StimHooks_VectorUt& hooks);

// Sets the trace's zero offset to the mean of its valid loaded samples over
// the fractions [from, to) of the segment.
void ComputeZeroData_VectorUt(TreeNode sweep, TreeNode trace, TreeNode stimulation, int32_t segment,
                              double fromFraction, double toFraction);
