/*
 * Keeps the gap-free stream's transfer buffers and pulse table as pieces of the run state's data
 * heap, each remembered with the heap it came from. Take and GiveBack are the only paths to the
 * heap, and a piece goes back only while the run state still has that same heap; otherwise it is
 * just dropped. The Provide calls leave pieces of fitting size in place and make new ones on
 * demand. Release gives everything back, and Forget drops everything without touching any heap.
 */
#include "acquisition/GapFreeMemory.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "base/Buffer.h"
#include "base/TermIO.h"
#include "tree/RunState.h"

#include <climits>

namespace {

constexpr int32_t kTableStep = 1024;

// A piece of the data heap, remembered with the heap it came from.
struct HeapBlock {
  void* start = nullptr;
  int32_t bytes = 0;
  BufferHandle heap = nullptr;
};

HeapBlock transfer[ListEntries_StimRun];
HeapBlock table;
int32_t tableCapacity = 0;

// Fails without changing `block` when the size is zero, negative or beyond the int32 range the
// heap takes, or when the heap yields no memory.
bool Take(HeapBlock& block, int64_t bytes) {
  void* start = nullptr;
  BufferHandle heap = State_StimBase.dataBufferHeap;
  if (bytes <= 0 || bytes > INT32_MAX) return false;
  Allocate_Buffer(heap, static_cast<int32_t>(bytes), start);
  if (start == nullptr) return false;
  block = {start, static_cast<int32_t>(bytes), heap};
  return true;
}

// A piece from an earlier heap is only forgotten and is never handed to the current heap's
// deallocator.
void GiveBack(HeapBlock& block) {
  if (block.start != nullptr && block.heap == State_StimBase.dataBufferHeap)
    Deallocate_Buffer(block.heap, block.bytes, block.start);
  block = HeapBlock{};
}

}  // namespace

bool ProvideTransfer_GapFreeMemory(int32_t channels, int32_t blockSize) {
  // Two bytes per int16 sample.
  const int64_t bytes = int64_t{blockSize} * 2;
  // Channels past ListEntries_StimRun get no buffer.
  for (int32_t c = 0; c < channels && c < ListEntries_StimRun; ++c) {
    HeapBlock& m = transfer[c];
    if (m.start != nullptr && m.bytes == bytes) continue;
    // The old buffer goes back before the new one is taken. A failed Take therefore leaves this
    // channel with none, while earlier channels keep their new buffers.
    GiveBack(m);
    if (!Take(m, bytes)) {
      ReportMemory_ContAlloc("GapFree: transfer buffers could not be allocated.");
      return false;
    }
  }
  return true;
}

int16_t* Transfer_GapFreeMemory(int32_t channel) {
  if (channel < 0 || channel >= ListEntries_StimRun) return nullptr;
  return static_cast<int16_t*>(transfer[channel].start);
}

bool ProvideTable_GapFreeMemory(int64_t pulses) {
  if (pulses <= tableCapacity) return true;
  // Rounded up to a multiple of kTableStep: 1500 pulses give (1500+1023)/1024*1024 = 2048.
  const int64_t capacity = (pulses + kTableStep - 1) / kTableStep * kTableStep;
  HeapBlock fresh;
  if (!Take(fresh, capacity * static_cast<int64_t>(sizeof(AqBlock)))) {
    WriteAlertLine_TermIO("GapFree: descriptor buffer could not be allocated.");
    return false;
  }
  // The old table is given back only after the new one was taken, so a failure keeps it; its
  // entries are not copied over.
  GiveBack(table);
  table = fresh;
  tableCapacity = static_cast<int32_t>(capacity);
  return true;
}

AqBlock* Table_GapFreeMemory() { return static_cast<AqBlock*>(table.start); }

int32_t TableCapacity_GapFreeMemory() { return tableCapacity; }

void Forget_GapFreeMemory() {
  for (HeapBlock& m : transfer) m = HeapBlock{};
  table = HeapBlock{};
  tableCapacity = 0;
}

void Release_GapFreeMemory() {
  for (HeapBlock& m : transfer) GiveBack(m);
  GiveBack(table);
  Forget_GapFreeMemory();
}
