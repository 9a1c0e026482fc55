// Temporary real32 buffers of MaxSamplePoints values for work on stored
// traces (trace import, replay computations, analysis): 32 of them, taken
// from their own heap on first use, each remembering the trace that last had
// it so that a caller can skip reloading data that are still there.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t Count_TempBuffer = 32;

// --- life cycle ---
// Forgets every buffer (without releasing it).
void InitModule_TempBuffer();
// Deletes the heap and forgets everything.
void Shutdown_TempBuffer();
// Returns every buffer to the heap and forgets the traces; the heap stays.
void Clear_TempBuffer();

// --- operations ---
// Buffer number (1..32; any other number means 1) for the trace; bytes is
// MaxSamplePoints x 4; same is TRUE when this trace had the buffer last.
// A failed allocation fails this request alone: the other buffers and their
// holders are untouched.
bool Get_TempBuffer(TreeNode trace, int32_t number, float*& buffer, int32_t& bytes, bool& same);
