/*
 * Hands out up to 32 float work buffers, each sized for MaxSamplePoints samples, from one heap
 * that Get_TempBuffer creates on first use. Each entry keeps its area, its byte size and the trace
 * that last asked for it, so a repeated request by the same trace reports same and the caller can
 * skip reloading.
 */
#include "acquisition/TempBuffer.h"

#include "base/Buffer.h"
#include "base/TermIO.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <array>

namespace {

struct Entry {
  void* address = nullptr;
  int32_t bytes = 0;
  TreeNode lastTrace = nullptr;
};

BufferHandle heap = nullptr;
std::array<Entry, Count_TempBuffer> entries{};

void Forget() { entries.fill(Entry{}); }

}  // namespace

void InitModule_TempBuffer() {
  heap = nullptr;
  Forget();
}

void Shutdown_TempBuffer() {
  if (heap != nullptr) Delete_Buffer(heap);
  heap = nullptr;
  Forget();
}

void Clear_TempBuffer() {
  for (Entry& e : entries) Deallocate_Buffer(heap, e.bytes, e.address);
  Forget();
}

bool Get_TempBuffer(TreeNode trace, int32_t number, float*& buffer, int32_t& bytes, bool& same) {
  buffer = nullptr;
  same = false;
  // Computed in 64 bits so that a large MaxSamplePoints cannot overflow; the reported bytes are
  // clamped to INT32_MAX, and a size above it is never allocated, so that request fails.
  const int64_t wanted = int64_t{State_StimBase.maxSamplePoints} * 4;
  bytes = static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
  if (trace != nullptr && static_cast<const PulsedTrace*>(trace)->dataPoints > State_StimBase.maxSamplePoints) {
    WriteAlertLine_TermIO("Number of data cannot be > Max. Sample Points!");
    return false;
  }
  if (number < 1 || number > Count_TempBuffer) {
    // An out-of-range number falls back to buffer 1 and forgets its holder, so same is always
    // FALSE for such a request.
    number = 1;
    entries[0].lastTrace = nullptr;
  }
  Entry& e = entries[number - 1];
  if (heap == nullptr) heap = Create_Buffer("TempDataBuffer", BufferOrganization::Heap);
  if (heap == nullptr) {
    WriteAlertLine_TermIO("Error: temp. data buffer could not be created.");
    return false;
  }
  // A buffer made for a smaller MaxSamplePoints is too short now.
  if (e.address != nullptr && e.bytes < wanted) {
    Deallocate_Buffer(heap, e.bytes, e.address);
    e = Entry{};
  }
  if (e.address == nullptr) {
    if (wanted <= INT32_MAX) Allocate_Buffer(heap, static_cast<int32_t>(wanted), e.address);
    if (e.address == nullptr) {
      WriteAlertLine_TermIO("Error: temp. data buffer could not be allocated.");
      e = Entry{};
      return false;
    }
    e.bytes = static_cast<int32_t>(wanted);
  }
  // A nullptr trace never counts as the same holder, even when the previous caller also passed
  // nullptr.
  same = trace != nullptr && e.lastTrace == trace;
  e.lastTrace = trace;
  buffer = static_cast<float*>(e.address);
  return true;
}
