// The large sample areas of acquisition: the acquisition buffers into which
// the interface delivers raw 16-bit samples (one per sampled input, at most
// 22, back to back) and the trace buffers holding the real32 samples of the
// sweep being acquired (one per trace, at most 32). Both areas come from the
// run state's data heap, live from the first series to shutdown and only
// grow. Main thread only; the interface's polling thread writes into the
// acquisition buffers through the starts handed to it with a zuzev.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t MaxAdcBuffers_ContAlloc = 22;
inline constexpr int32_t MaxTrcBuffers_ContAlloc = 32;

// The failing allocation's message goes to the program's memory alert (which
// adds the words about insufficient memory); default: a modal alert with the
// message alone.
using MemoryAlert_ContAlloc = void (*)(StrRef message);
void InstallMemoryAlert_ContAlloc(MemoryAlert_ContAlloc alert);
// The same alert for the acquisition's other large buffers.
void ReportMemory_ContAlloc(StrRef message);

// --- life cycle ---
// Forgets every buffer without releasing it.
void InitModule_ContAlloc();
// Releases both areas and forgets every buffer.
void DeallocateTraceAndAdcBuffers_ContAlloc();

// --- operations ---
// Sizes and lays out both areas for the sequence (a StimulationRecord node of
// the pool): the acquisition buffers of its sampled inputs and the trace
// buffers of its traces in the order the sweep set-up appends them.
// `slowSamples`: the inputs are polled one sample at a time and kept as
// real32 volts, two 16-bit places per sample; the sizes of
// `AdcBufferSize_ContAlloc` stay in 16-bit places.
bool AllocateAdcAndTraceBuffers_ContAlloc(TreeNode sequence, bool slowSamples = false);
// Equal sizes for every buffer, for continuous acquisition; the caller keeps
// the counts within 32 and 22.
bool AllocateBuffers_ContAlloc(int32_t traceBuffers, int32_t adcBuffers, int32_t valuesPerTrace,
                               int32_t samplesPerAdc);

// --- queries ---
// The 16 bytes before each trace buffer's data (and 48 after it).
int32_t ReservedBytes_ContAlloc();
int32_t AdcBufCount_ContAlloc();
int32_t TrcBufCount_ContAlloc();
// Buffer k of 0..21, else nullptr.
int16_t* AdcBufferAdr_ContAlloc(int32_t k);
// The data of trace buffer n of 1..32, else nullptr.
float* TrcBufferAdr_ContAlloc(int32_t n);
// Bytes of trace buffer n of 1..32, else 0.
int32_t AllocatedBytes_ContAlloc(int32_t n);
// Samples of acquisition buffer k of 0..21, else 0.
int32_t AdcBufferSize_ContAlloc(int32_t k);
// The starts of the 22 acquisition buffers, as the interface takes them.
int16_t* const* AdcBufArray_ContAlloc();
