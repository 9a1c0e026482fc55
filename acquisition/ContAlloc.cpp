/*
 * Keeps two areas of the run state's data heap, one of 16-bit acquisition samples and one of
 * real32 trace values, and cuts each into per-buffer pieces. The two allocation entry points fill
 * the size tables first, either from a sequence's channels or from equal sizes for continuous
 * acquisition. Provide then grows each area to the larger of the summed sizes and a floor taken
 * from the run state's maxima, and LayOut records each buffer's start. The queries read these
 * starts and sizes. A failed allocation forgets every table, so the queries then return null or
 * zero.
 */
#include "acquisition/ContAlloc.h"

#include "base/Buffer.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/RunState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Extra four-byte places per trace slot. LayOut spaces slots by (size + 16) * 4 bytes, and
// TrcBufferAdr_ContAlloc starts the data 16 bytes in, which leaves 48 bytes after it. A 1000-point
// trace therefore takes 4064 bytes.
constexpr int32_t kReserved = 16;

// One contiguous area of the data heap.
struct Area {
  void* start = nullptr;
  // Zero means no area is held, so the next Provide allocates afresh.
  int32_t bytes = 0;
};

// Each area is kept across allocations and only replaced when a request needs more bytes.
Area adcArea, trcArea;
int32_t adcBuffers = 0, trcBuffers = 0;
// Starts are filled from index 0 up to the count less one; later entries stay null. The interface
// takes the whole fixed table through AdcBufArray_ContAlloc.
std::array<int16_t*, MaxAdcBuffers_ContAlloc> adcBuffer{};
std::array<int32_t, MaxAdcBuffers_ContAlloc> adcSizes{};
// Trace slot starts, each at the reserved places before that trace's data.
std::array<char*, MaxTrcBuffers_ContAlloc> trcSlot{};
std::array<int32_t, MaxTrcBuffers_ContAlloc> trcSizes{};

void DefaultAlert(StrRef message) { OK_Alert(message); }
// Receives every allocation failure message. InstallMemoryAlert_ContAlloc replaces it and falls
// back to DefaultAlert on null.
MemoryAlert_ContAlloc memoryAlert = DefaultAlert;

// Clears counts, starts and sizes but keeps the areas, so their memory stays held for the next
// Provide to reuse.
void Forget() {
  adcBuffers = trcBuffers = 0;
  adcBuffer.fill(nullptr);
  adcSizes.fill(0);
  trcSlot.fill(nullptr);
  trcSizes.fill(0);
}

// Marks the area empty so the next Provide allocates again; the stale start is left in place.
void Release(Area& a) {
  Deallocate_Buffer(State_StimBase.dataBufferHeap, a.bytes, a.start);
  a.bytes = 0;
}

// Grows the area to at least bytes (never shrinks it); a new area is zeroed.
bool Provide(Area& a, int64_t bytes, const char* failure) {
  // A held area smaller than the request is released so a bigger one can be taken.
  if (a.bytes > 0 && a.bytes < bytes) Release(a);
  // An area already big enough is kept as it is, with its old contents and without being zeroed
  // again.
  if (a.bytes > 0) return true;
  void* start = nullptr;
  // Requests beyond the heap's 32-bit size are never made, so they reach the failure branch with
  // start still null.
  if (bytes <= INT32_MAX) Allocate_Buffer(State_StimBase.dataBufferHeap, static_cast<int32_t>(bytes), start);
  if (start == nullptr) {
    memoryAlert(StrRef::FromC(failure));
    return false;
  }
  std::memset(start, 0, static_cast<size_t>(bytes));
  a.start = start;
  a.bytes = static_cast<int32_t>(bytes);
  return true;
}

// Places the buffers back to back from each area's start, in table order. Acquisition buffer k
// begins after the samples of buffers 0 to k-1. Trace slot n begins after the (size + kReserved)
// four-byte places of the slots before it. Must run after the size tables are filled and Provide
// has succeeded.
void LayOut() {
  auto* adc = static_cast<int16_t*>(adcArea.start);
  for (int32_t k = 0; k < adcBuffers; ++k) {
    adcBuffer[k] = adc;
    adc += adcSizes[k];
  }
  auto* slot = static_cast<char*>(trcArea.start);
  for (int32_t n = 0; n < trcBuffers; ++n) {
    trcSlot[n] = slot;
    // Widened to 64 bits so the slot stride cannot wrap for large traces.
    slot += (static_cast<int64_t>(trcSizes[n]) + kReserved) * 4;
  }
}

bool Provide(int64_t adcBytes, int64_t trcBytes, const char* adcFailure, const char* trcFailure) {
  // The floors cover the run state's largest template (maxStimPoints by maxStimTraces 16-bit
  // samples) and 32 traces of maxSamplePoints real32 values. With 10000 points and 4 traces the
  // acquisition floor is 80000 bytes.
  const int64_t adcMinimum = int64_t{State_StimBase.maxStimPoints} * State_StimBase.maxStimTraces * 2;
  const int64_t trcMinimum = int64_t{State_StimBase.maxSamplePoints} * MaxTrcBuffers_ContAlloc * 4;
  // The trace area is only tried once the acquisition area succeeded. If it then fails, the grown
  // acquisition area stays allocated.
  const bool ok = Provide(adcArea, std::max(adcBytes, adcMinimum), adcFailure) &&
                  Provide(trcArea, std::max(trcBytes, trcMinimum), trcFailure);
  if (!ok) {
    Forget();
    return false;
  }
  LayOut();
  return true;
}

bool IsKind(const StimChannelRecord& c, AdcInputKind k) { return c.adcInputKind == static_cast<uint8_t>(k); }
// Input kinds 1 through 4 are the ones that yield a trace buffer.
bool Records(const StimChannelRecord& c) { return c.adcInputKind >= 1 && c.adcInputKind <= 4; }

// The sampled inputs: stored channels first, one buffer shared by all
// digital inputs, each as long as its DA source's longest template.
std::vector<int32_t> AdcBufferPoints(TreeNode sequence) {
  std::vector<int32_t> sizes;
  bool digital = false;
  const int32_t count = Count_Stim(sequence);
  // Two passes put the stored channels' buffers before the unstored ones.
  for (const bool stored : {true, false}) {
    for (int32_t i = 1; i <= count; ++i) {
      TreeNode channel = Child_Stim(sequence, i);
      const StimChannelRecord& c = *AsChannel_Stim(channel);
      if (c.storeTrace != stored) continue;
      const bool isDigital = IsKind(c, AdcInputKind::DigitalWord) || IsKind(c, AdcInputKind::DigitalBit);
      // Analog inputs always get a buffer. A digital input gets one only while no digital buffer
      // exists yet, so all digital inputs share the first one found. Every other kind is skipped.
      if (!IsKind(c, AdcInputKind::Analog) && !(isDigital && !digital)) continue;
      TreeNode da = GetChannelDASource_StimDecode(channel, sequence);
      // A channel without a DA source gets no buffer and does not claim the digital buffer.
      if (da == nullptr) continue;
      digital = digital || isDigital;
      sizes.push_back(static_cast<int32_t>(MaxChannelTemplatePoints_StimDecode(sequence, da)));
    }
  }
  return sizes;
}

// The traces of a sweep in the order the sweep set-up appends them: stored
// traces, stored leak traces, unstored traces, unstored leak traces.
std::vector<int32_t> TraceBufferPoints(TreeNode sequence) {
  std::vector<int32_t> sizes;
  const int32_t count = Count_Stim(sequence);
  // Negative leak counts count as none.
  const int32_t leaks = std::max(0, AsStimulation_Stim(sequence)->numberLeaks);
  // For each channel that has a DA source and passes wanted, appends copies(c) entries of its
  // point count. Channel order is kept within each pass.
  auto walk = [&](auto wanted, auto copies) {
    for (int32_t i = 1; i <= count; ++i) {
      TreeNode channel = Child_Stim(sequence, i);
      const StimChannelRecord& c = *AsChannel_Stim(channel);
      TreeNode da = GetChannelDASource_StimDecode(channel, sequence);
      if (da == nullptr || !wanted(c)) continue;
      const auto points = static_cast<int32_t>(MaxChannelPoints_StimDecode(sequence, da, channel));
      sizes.insert(sizes.end(), copies(c), points);
    }
  };
  const auto one = [](const StimChannelRecord&) { return size_t{1}; };
  const auto leakCopies = [leaks](const StimChannelRecord& c) {
    // StoreEach keeps one trace per leak pulse plus one, so 4 leaks give 5 buffers; every other
    // mode keeps one.
    return c.leakStoreMode == static_cast<uint8_t>(LeakStoreMode::StoreEach) ? size_t(1 + leaks) : size_t{1};
  };
  const auto analog = [](const StimChannelRecord& c) { return IsKind(c, AdcInputKind::Analog); };
  walk([](const StimChannelRecord& c) { return Records(c) && c.storeTrace; }, one);
  // A sequence without leak pulses has no leak traces.
  walk([&](const StimChannelRecord& c) {
         return leaks > 0 && c.storeTrace && analog(c) &&
                (c.leakStoreMode == static_cast<uint8_t>(LeakStoreMode::StoreAverage) ||
                 c.leakStoreMode == static_cast<uint8_t>(LeakStoreMode::StoreEach));
       },
       leakCopies);
  walk([](const StimChannelRecord& c) { return Records(c) && !c.storeTrace; }, one);
  walk([&](const StimChannelRecord& c) {
         // Unstored leak traces: analog channels with a nonzero leak mode that are either unstored
         // themselves or stored with StoreNone.
         return leaks > 0 && analog(c) && c.leakStoreMode > 0 &&
                (!c.storeTrace || c.leakStoreMode == static_cast<uint8_t>(LeakStoreMode::StoreNone));
       },
       leakCopies);
  return sizes;
}

}  // namespace

void InstallMemoryAlert_ContAlloc(MemoryAlert_ContAlloc alert) {
  // A null alert restores the default.
  memoryAlert = alert != nullptr ? alert : DefaultAlert;
}

void ReportMemory_ContAlloc(StrRef message) { memoryAlert(message); }

// Start-up reset: both areas are marked empty without returning anything to the heap.
void InitModule_ContAlloc() {
  adcArea = Area{};
  trcArea = Area{};
  Forget();
}

void DeallocateTraceAndAdcBuffers_ContAlloc() {
  Release(adcArea);
  Release(trcArea);
  Forget();
}

// Returns false for a null sequence, too many buffers or a failed allocation. The counts are
// checked before any table changes, so a refused sequence leaves the previous layout in place.
bool AllocateAdcAndTraceBuffers_ContAlloc(TreeNode sequence, bool slowSamples) {
  if (sequence == nullptr) return false;
  std::vector<int32_t> adc = AdcBufferPoints(sequence);
  if (slowSamples) {
    // Slow sampling takes two 16-bit places per sample, so each acquisition size doubles, capped
    // at INT32_MAX.
    for (int32_t& s : adc) s = static_cast<int32_t>(std::min<int64_t>(int64_t{s} * 2, INT32_MAX));
  }
  if (adc.size() > MaxAdcBuffers_ContAlloc) {
    OK_Alert("Too many AD-Channels!");
    return false;
  }
  const std::vector<int32_t> trc = TraceBufferPoints(sequence);
  if (trc.size() > MaxTrcBuffers_ContAlloc) {
    OK_Alert("Too many Traces!");
    return false;
  }
  int64_t adcBytes = 0, trcBytes = 0;
  for (const int32_t s : adc) adcBytes += int64_t{s} * 2;
  // For example, buffers of 1000 and 2000 samples need 6000 bytes, and two 500-point traces need 2
  // * 516 * 4 = 4128 bytes.
  for (const int32_t s : trc) trcBytes += (int64_t{s} + kReserved) * 4;
  // Tables are cleared before refilling, so entries past the new counts read as null and zero.
  Forget();
  adcBuffers = static_cast<int32_t>(adc.size());
  trcBuffers = static_cast<int32_t>(trc.size());
  std::copy(adc.begin(), adc.end(), adcSizes.begin());
  std::copy(trc.begin(), trc.end(), trcSizes.begin());
  return Provide(adcBytes, trcBytes, "Adc Buffers could not be allocated.", "Trace Buffers could not be allocated.");
}

bool AllocateBuffers_ContAlloc(int32_t traceBuffers, int32_t adcBuffersWanted, int32_t valuesPerTrace,
                               int32_t samplesPerAdc) {
  // A non-positive trace count is refused with nothing changed; zero acquisition buffers are
  // allowed.
  if (traceBuffers <= 0) return false;
  Forget();
  trcBuffers = std::min(traceBuffers, MaxTrcBuffers_ContAlloc);
  adcBuffers = std::clamp(adcBuffersWanted, 0, MaxAdcBuffers_ContAlloc);
  std::fill_n(adcSizes.begin(), adcBuffers, samplesPerAdc);
  std::fill_n(trcSizes.begin(), trcBuffers, valuesPerTrace);
  // Byte totals are formed in 64 bits, so an oversized ring reaches Provide's failure path instead
  // of wrapping.
  return Provide(int64_t{adcBuffers} * samplesPerAdc * 2, int64_t{trcBuffers} * (int64_t{valuesPerTrace} + kReserved) * 4,
                 "Continuous Adc Buffers could not be allocated.", "Continuous Trace Buffers could not be allocated.");
}

int32_t ReservedBytes_ContAlloc() { return kReserved; }
int32_t AdcBufCount_ContAlloc() { return adcBuffers; }
int32_t TrcBufCount_ContAlloc() { return trcBuffers; }

int16_t* AdcBufferAdr_ContAlloc(int32_t k) {
  // k is 0-based. Buffers past the current count were cleared by Forget and return null.
  return k >= 0 && k < MaxAdcBuffers_ContAlloc ? adcBuffer[k] : nullptr;
}

float* TrcBufferAdr_ContAlloc(int32_t n) {
  // n is 1-based, and the returned pointer skips the kReserved bytes at the slot's start.
  if (n < 1 || n > MaxTrcBuffers_ContAlloc || trcSlot[n - 1] == nullptr) return nullptr;
  return reinterpret_cast<float*>(trcSlot[n - 1] + kReserved);
}

int32_t AllocatedBytes_ContAlloc(int32_t n) {
  // Counts data bytes only, four per value, without the reserved places.
  return n >= 1 && n <= MaxTrcBuffers_ContAlloc ? trcSizes[n - 1] * 4 : 0;
}

int32_t AdcBufferSize_ContAlloc(int32_t k) {
  return k >= 0 && k < MaxAdcBuffers_ContAlloc ? adcSizes[k] : 0;
}

// Always the whole fixed table; entries past AdcBufCount_ContAlloc are null.
int16_t* const* AdcBufArray_ContAlloc() { return adcBuffer.data(); }
