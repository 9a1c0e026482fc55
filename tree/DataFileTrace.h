// Samples of one trace between the data file (or the temporary data file) and
// memory: appending or replacing them in their stored format, reading a
// stretch back (de-interleaved, byte-swapped, checked) as scaled real32, the
// display corrections (leak undone, zero offset, reference series, digital
// filter, trace buffer), the cached Y range and the release of loaded samples.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

// Calls into the display, amplifier, lock-in and trace-buffer subsystems;
// nullptr fields restore the defaults noted beside them.
struct Hooks_DataFileTrace {
  // Sets the in-memory scaling; default: the data factor and offset 0.
  void (*getDataFactor)(PulsedTrace& trace);
  // The display buffer of slot 0..36; default: a buffer of MaxSamplePoints
  // reals kept by this module.
  bool (*allocateTempBuffer)(int32_t slot, float*& samples, int32_t& bytes);
  // The leak trace that belongs to a trace of the sweep; default: the next
  // leak trace of the sweep.
  TreeNode (*getLeakTrace)(TreeNode sweep, TreeNode trace);
  // Scale index 0..36 of a trace; default: its TraceCount.
  int32_t (*scaleIndex)(TreeNode trace);
  // Trace-buffer correction index 0..7 of a TraceCount; default 0 (none).
  int32_t (*tBufferCorrIndex)(int32_t traceCount);
  // The shared temporary buffer; default: none.
  bool (*getTempBuffer)(float*& samples, int32_t& bytes);
  // Subtracts trace buffer n from the trace's samples; default: nothing.
  void (*traceSubtraction)(TreeNode trace, int32_t buffer);
  bool (*isLockInTrace)(const PulsedTrace& trace);  // default FALSE
};
void InstallHooks_DataFileTrace(const Hooks_DataFileTrace& hooks);

// --- storing ---
bool StoreTrace_DataFile(TreeNode trace, bool replace, bool asAlert, bool convert);

// --- loading ---
bool LoadRawTrace_DataFile(TreeNode sweep, TreeNode trace, BufferHandle heap, int32_t count, int32_t start,
                           bool mayAllocate, bool report);
bool LoadTrace_DataFile(TreeNode sweep, TreeNode trace, BufferHandle heap, int32_t count, int32_t start,
                        bool mayAllocate, bool report);
bool LoadTempTrace_DataFile(TreeNode sweep, TreeNode trace, int32_t slot, float*& samples, int32_t count,
                            int32_t start, bool report, bool subtractZero);
// Reads count points from point start of the trace's stored samples into
// destination, byte-swapped to host order and checked; bytes gets what was
// delivered. Used by the loads and by the upkeep of the sample area.
bool ReadSwapAndCheck_DataFile(ByteFile& file, const PulsedTrace& trace, int32_t start, int32_t count,
                               void* destination, int32_t& bytes, bool report);

// --- corrections ---
bool ApplySettingsToTrace_DataFile(TreeNode sweep, TreeNode trace);
bool SubtractZeroData_DataFile(TreeNode trace);
bool ApplyFilterToTrace_DataFile(TreeNode trace);
bool ApplyFilterToBuffer_DataFile(const float* source, float* destination, int32_t n, double relativeCorner);

// --- queries and release ---
void GetTraceYrange_DataFile(TreeNode trace, const float* samples, int32_t n);
bool SwapTrace_DataFile(const PulsedTrace& trace);
void DeallocateTrace_DataFile(TreeNode trace);
void DeallocateSweep_DataFile(TreeNode sweep);
void DeallocateSeries_DataFile(TreeNode series);
void DeallocateRoot_DataFile(TreeNode root);
