// Stimulate-and-sample: one model for every acquisition (a stimulus on a
// set of DAC channels, samples of a set of ADC channels, one interval), in
// one call or continuously, and the FIFO-level calls under it.
#include "interface/ADTimerTask.h"
#include "interface/JVTDebug.h"
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"

#include "base/RealTime.h"
#include "base/TermIO.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr int32_t kMinCache = 0x4000;
constexpr double kTimeout = 5.0;

// True for the two types whose FIFO the host fills and drains entry by entry through the
// FIFO-level calls, the ones that get sequence padding and the polling thread; KYV3200 and KYV44
// take whole per-channel buffers instead.
bool IsJvt(InterfaceType type) {
  return type == InterfaceType::Jvt21 || type == InterfaceType::Jvt23;
}

// Adds nothing unless debug output is being written; the line is the title and time, then the
// count and the state's number, then `extra`, and snprintf is bounded by the room left, so a long
// line is cut short rather than overrun.
void TraceFifoCall(const char* title, int32_t count, const char* extra) {
  if (DebugStatus_JVTDebug() != DebugStatus::Writing) return;
  char line[160];
  DebugTitleAndTime_JVTDebug(StrRef::FromC(title), line);
  const size_t used = std::strlen(line);
  std::snprintf(line + used, sizeof line - used, "%7d, %2d%s", count,
                static_cast<int32_t>(facade_JVT.state.load()), extra);
  DebugWrite_JVTDebug(line);
}

// Must follow the framework calls that start the acquisition, because lastResult decides the
// state: nonzero gives Error, zero gives Acquiring and clears the overflow flag and count, so
// Overflows_JVT counts from this start. A closed interface stays closed.
void SetStartConditions(int32_t dacCount, int32_t adcCount) {
  JvtFacadeState& f = facade_JVT;
  f.activeDac = dacCount;
  f.activeAdc = adcCount;
  SetPipelineLength_JVT(dacCount, adcCount);
  if (f.state != InterfaceState::Closed) {
    if (f.lastResult != 0) {
      f.state = InterfaceState::Error;
    } else {
      f.state = InterfaceState::Acquiring;
      f.overflowed = false;
      f.overflows = 0;
    }
  }
}

// Each source sample `compression` times, `stride` apart.
void ExpandToCache(const int16_t* src, int16_t* dst, int32_t count, int32_t compression, int32_t stride) {
  // Layout example: count 2, compression 3, stride 1 turns a, b into a a a b b b. A larger stride
  // leaves room between the copies for other channels.
  for (int32_t j = 0; j < count; ++j) {
    for (int32_t k = 0; k < compression; ++k) dst[static_cast<int64_t>(j * compression + k) * stride] = src[j];
  }
}

// Each nonzero code from starting the polling thread raises one error text and returns TRUE; -1,
// -2 and -3 have their own texts, and any other code gets the generic one.
bool TimerTaskFailed(int32_t result) {
  if (result == 0) return false;
  const char* text = result == -1   ? "Timer thread: mutex error."
                     : result == -2 ? "Timer thread failed to start."
                     : result == -3 ? "Timer thread: allocation error."
                                    : "Timer thread error.";
  RaiseError_JVT(StrRef::FromC(text));
  return true;
}

// Channels dropped from the end of a KYV3200 ADC list read as the first
// channel: they named the same input.
void CopyDroppedChannels(int32_t samples, int16_t* const* arrays) {
  // Channels from activeAdc up to requestedAdc were trimmed at start because they repeated the
  // first entry. For example, the list 3, 5, 3 runs as 3, 5, and array 2 gets a copy of array 0. A
  // null array, or one that is array 0 itself, is skipped.
  const JvtFacadeState& f = facade_JVT;
  if (arrays == nullptr || arrays[0] == nullptr) return;
  for (int32_t i = f.activeAdc; i < f.requestedAdc; ++i) {
    if (arrays[i] != nullptr && arrays[i] != arrays[0]) std::copy(arrays[0], arrays[0] + samples, arrays[i]);
  }
}

}  // namespace

// Only grows: a cache that already holds `samples` is kept as it is, and growth discards the old
// contents. A request below kMinCache still allocates kMinCache. On allocation failure the cache
// is left empty with capacity 0, an alert line is written, and FALSE is returned.
bool CreateFifoBuffer_JVT(int32_t samples) {
  JvtFacadeState& f = facade_JVT;
  samples = std::max(samples, kMinCache);
  if (f.cacheCapacity >= samples) return true;
  try {
    // Room beyond the capacity for one spare frame: the JVT23's repeat of a
    // short stimulus and a spare sample per DAC channel.
    f.cache.assign(static_cast<size_t>(samples) + kMaxSequence_JVT + 2, 0);
  } catch (const std::bad_alloc&) {
    f.cache.clear();
    f.cacheCapacity = 0;
    WriteAlertLine_TermIO("  ## CreateFifoBuffer failed. ##  ");
    return false;
  }
  // The capacity excludes the spare room, so the checks against cacheCapacity leave it free for
  // the two samples StartStimAndSample_JVT may append past a short JVT23 stimulus.
  f.cacheCapacity = samples;
  return true;
}

// shrink_to_fit hands the memory back, and capacity 0 makes the next CreateFifoBuffer_JVT allocate
// afresh.
void DeleteFifoBuffer_JVT() {
  facade_JVT.cache.clear();
  facade_JVT.cache.shrink_to_fit();
  facade_JVT.cacheCapacity = 0;
}

// Interleaves channels into frames: data[i][start + j] lands at cache[(j*compression + k)*channels
// + i] for each k below compression. For example, 2 channels at compression 2 give a0 b0 a0 b0 a1
// b1 a1 b1. The cache must hold channels*samples*compression entries.
void FillDacCache_JVT(int32_t channels, int32_t samples, int32_t compression, const int16_t* const* data,
                      int32_t start, int16_t* cache) {
  if (channels < 1 || samples < 1) return;
  if (compression < 1) compression = 1;
  // A single uncompressed channel needs no interleaving, so one memcpy does the job.
  if (channels == 1 && compression == 1) {
    std::memcpy(cache, data[0] + start, static_cast<size_t>(samples) * sizeof(int16_t));
    return;
  }
  for (int32_t i = 0; i < channels; ++i) {
    const int16_t* src = data[i] + start;
    int16_t* dst = cache + i;
    for (int32_t j = 0; j < samples; ++j) {
      const int16_t v = src[j];
      for (int32_t k = 0; k < compression; ++k) {
        *dst = v;
        dst += channels;
      }
    }
  }
}

// Each output sample is the integer mean of the first `m` raw samples of its group of
// `compression`, read `stride` apart. For example, compression 4, average 2, stride 1 turn 10, 20,
// 30, 40 into (10+20)/2 = 15. Division truncates toward zero.
void CompressData_JVT(const int16_t* src, int16_t* dst, int32_t count, int32_t compression, int32_t average,
                      int32_t stride) {
  if (dst == nullptr || compression < 1) return;
  // An average above compression is cut to compression; one below 1 becomes 1, which takes just
  // the first sample of each group.
  const int32_t m = std::max(1, std::min(average, compression));
  const int64_t group = static_cast<int64_t>(compression) * stride;
  for (int32_t o = 0; o < count; ++o) {
    const int16_t* g = src + o * group;
    int32_t sum = 0;
    for (int32_t q = 0; q < m; ++q) sum += g[static_cast<int64_t>(q) * stride];
    dst[o] = static_cast<int16_t>(sum / m);
  }
}

// Counts samples that can be read now. A closed interface, or one with a failed last result,
// returns FIFOLength_JVTBase instead of zero; a stale failure only marks Error and makes no
// framework call.
int32_t GetReadAvailable_JVT() {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed) return FIFOLength_JVTBase;
  if (f.lastResult != 0) {
    f.state = InterfaceState::Error;
    return FIFOLength_JVTBase;
  }
  // Set nonzero by the framework when the FIFO lost input.
  int32_t flag = 0;
  switch (f.type) {
    case InterfaceType::Jvt21: f.lastResult = Kyv21_GetFIFOOverflow(f.device, &flag); break;
    case InterfaceType::Jvt23: f.lastResult = Kyv23_GetFIFOOverflow(f.device, &flag); break;
    case InterfaceType::Kyv3200:
      f.lastResult = Kyv3200_GetFIFOOverflow(f.device, flag);
      // When the framework does not move data on its own (frameworkTransfer FALSE), each query
      // also pushes acquired data into the FIFO, so the polling of availability is what drives the
      // transfer.
      if (f.lastResult == 0 && !f.frameworkTransfer) f.lastResult = Kyv3200_TransferToFIFO(f.device);
      break;
    case InterfaceType::Kyv44: {
      int32_t count = 0;
      bool overflow = false;
      f.lastResult = GetReadAvailable_Kyv44Interface(count, overflow);
      if (f.lastResult != 0) {
        ReportError_JVT();
        f.state = InterfaceState::Error;
        return FIFOLength_JVTBase;
      }
      if (overflow) {
        // The units lost input: the acquisition is flagged at once.
        if (!f.overflowed) f.overflows.fetch_add(1);
        f.overflowed = true;
        f.state = InterfaceState::Error;
      }
      TraceFifoCall("GetReadAvailable ", count, overflow ? ", overflow" : "");
      return count;
    }
    // Any other type has nothing to read.
    default: return 0;
  }
  if (f.lastResult != 0) {
    ReportError_JVT();
    f.state = InterfaceState::Error;
    return FIFOLength_JVTBase;
  }
  const bool overflowNow = flag != 0;
  if (overflowNow) {
    // Input is lost: the acquisition is flagged at once and the loss
    // counted, so no caller takes an incomplete record for a whole one.
    if (!f.overflowed) f.overflows.fetch_add(1);
    f.overflowed = true;
    f.state = InterfaceState::Error;
  }
  int32_t count = 0;
  if (IsJvt(f.type)) {
    f.lastResult = f.type == InterfaceType::Jvt21 ? Kyv21_GetFIFOReadAvailable(f.device, &count)
                                                  : Kyv23_GetFIFOReadAvailable(f.device, &count);
    // The JVT FIFO count is reduced by one, or by pipelineLength + 1 while a reset is pending,
    // since ReadFromAdcFIFO_JVT drops those stale entries first. For example, a pipeline of 3 and
    // a reported 10 give 6 while pending, and 9 otherwise.
    count -= f.fifoResetPending ? f.pipelineLength + 1 : 1;
  } else {
    f.lastResult = Kyv3200_GetFIFOReadAvailable(f.device, count);
  }
  TraceFifoCall("GetReadAvailable ", count, overflowNow ? ", overflow" : f.overflowed ? ", overflowed" : "");
  if (f.lastResult != 0) {
    ReportError_JVT();
    f.state = InterfaceState::Error;
    return FIFOLength_JVTBase;
  }
  return count;
}

// Reads at most one FIFO length. On the first read after a start with a reset pending, the first
// pipelineLength entries go into a local scratch array and are dropped. Only JVT21 and JVT23 are
// allowed here.
void ReadFromAdcFIFO_JVT(int16_t* buffer, int32_t count) {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed || count <= 0) return;
  count = std::min(count, FIFOLength_JVTBase);
  TraceFifoCall("ReadFromAdcFIFO  ", count, f.fifoResetPending ? ", FIFOReset" : "");
  if (!IsJvt(f.type)) {
    RaiseError_JVT("\"ReadFromAdcFIFO\" not allowed.");
    return;
  }
  const bool j21 = f.type == InterfaceType::Jvt21;
  if (f.fifoResetPending && f.pipelineLength > 0) {
    int16_t stale[2 * kMaxSequence_JVT + 8];
    // The discard is bounded by the scratch array's size.
    const int32_t n = std::min<int32_t>(f.pipelineLength, sizeof stale / sizeof stale[0]);
    f.lastResult = j21 ? Kyv21_ReadFIFO(f.device, n, stale) : Kyv23_ReadFIFO(f.device, n, stale);
    f.pipelineLength = 0;
    if (f.lastResult != 0) {
      f.fifoResetPending = false;
      ReportError_JVT();
      return;
    }
  }
  // Cleared on every path, including pipeline length 0, so stale entries are never dropped twice.
  f.fifoResetPending = false;
  f.lastResult = j21 ? Kyv21_ReadFIFO(f.device, count, buffer) : Kyv23_ReadFIFO(f.device, count, buffer);
  if (f.lastResult != 0) ReportError_JVT();
}

// The third parameter is ignored. Counts above the FIFO length are traced, then cut to it.
void WriteToDacFIFO_JVT(const int16_t* buffer, int32_t count, bool, bool last) {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed || count <= 0) return;
  TraceFifoCall("WriteToDacFIFO   ", count, count > FIFOLength_JVTBase ? ", Count > FIFOLength" : "");
  count = std::min(count, FIFOLength_JVTBase);
  if (f.type == InterfaceType::Jvt23) {
    f.lastResult = Kyv23_WriteFIFO(f.device, count, buffer);
  } else if (f.type == InterfaceType::Jvt21) {
    f.lastResult = Kyv21_WriteFIFO(f.device, count, buffer);
    if (f.lastResult == 0 && last) {
      // The JVT21 plays a last block only when one more sample follows it:
      // that sample repeats the frame before, so the outputs stay where the
      // stimulus left them.
      const int32_t n = f.sequenceLength > 0 ? f.sequenceLength : 1;
      // Example: sequence length 3 and count 9 repeat buffer[6], the first entry of the last
      // frame; a block shorter than one frame repeats its last sample.
      const int16_t repeat = buffer[count >= n ? count - n : count - 1];
      f.lastResult = Kyv21_WriteFIFO(f.device, 1, &repeat);
    }
  } else {
    RaiseError_JVT("\"WriteToDacFIFO\" not allowed.");
    return;
  }
  if (f.lastResult != 0) ReportError_JVT();
}

// Halts any running acquisition, runs the guard and flushes the command cache first. It then works
// on local copies of the lists, trims or pads them, plans them, and starts per type. Returns TRUE
// when the data are already in the arrays or the interface is acquiring.
bool StartStimAndSample_JVT(const StimAndSampleRequest& r, double& interval, bool& immediate) {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed) return false;
  ForceHalt_JVT();
  if (f.guard != nullptr) f.guard();
  FlushCache_JVT();
  // Single-call completion needs both the caller's consent and the facade's permission; the output
  // `immediate` stays FALSE unless a type branch sets it.
  bool allowImmediate = immediate && f.allowImmediateRead;
  immediate = false;
  // Stored before trimming and padding: ReadStimAndSample_JVT and AppendToFIFO_JVT check the
  // caller's counts against these, and CopyDroppedChannels fills up to requestedAdc.
  f.requestedDac = r.dacCount;
  f.requestedAdc = r.adcCount;
  // Counts must lie in 0..kMaxSequence_JVT, and a nonzero count needs its list (and, for DACs,
  // data); adcData may be null.
  if (r.dacCount < 0 || r.adcCount < 0 || r.dacCount > kMaxSequence_JVT || r.adcCount > kMaxSequence_JVT ||
      (r.dacCount > 0 && (r.dacList == nullptr || r.dacData == nullptr)) ||
      (r.adcCount > 0 && r.adcList == nullptr)) {
    RaiseError_JVT("Coding error.");
    return false;
  }
  int32_t dacCount = r.dacCount;
  int32_t adcCount = r.adcCount;
  int32_t dacSamples = r.dacCount > 0 ? r.dacSamples : 0;
  int32_t adcSamples = r.adcSamples;
  uint16_t flags = r.flags;
  bool stimulusComplete = r.stimulusComplete;
  // Local copies let trimming, padding and second-port renumbering proceed without touching the
  // caller's arrays.
  int16_t dacList[kMaxSequence_JVT] = {};
  int16_t adcList[kMaxSequence_JVT] = {};
  const int16_t* dacData[kMaxSequence_JVT] = {};
  int16_t* adcData[kMaxSequence_JVT] = {};
  for (int32_t i = 0; i < dacCount; ++i) {
    dacList[i] = r.dacList[i];
    dacData[i] = r.dacData[i];
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    adcList[i] = r.adcList[i];
    adcData[i] = r.adcData != nullptr ? r.adcData[i] : nullptr;
  }
  // Rack membership: DA 4..7, DA 11 up, and DA 9 with the second port are second-rack outputs; AD
  // 8..15, AD 19 up, and AD 17 with the second port are second-rack inputs. These decide the
  // default channels and whether a KYV3200 single scan is allowed.
  const auto secondRackOut = [&](int32_t c) { return (c >= 4 && c <= 7) || c >= 11 || (c == 9 && f.secondPort); };
  const auto secondRackIn = [&](int32_t c) { return (c >= 8 && c <= 15) || c >= 19 || (c == 17 && f.secondPort); };
  bool firstOut = false, secondOut = false, firstIn = false, secondIn = false;
  for (int32_t i = 0; i < dacCount; ++i) (secondRackOut(dacList[i]) ? secondOut : firstOut) = true;
  for (int32_t i = 0; i < adcCount; ++i) (secondRackIn(adcList[i]) ? secondIn : firstIn) = true;

  const bool kyv44 = f.type == InterfaceType::Kyv44;
  if (f.type == InterfaceType::Kyv3200 || kyv44) {
    // No stimulus means no DAC channels; dacList[0] gets 4 on a KYV3200 whose inputs are all
    // second-rack, else 0.
    if (static_cast<int64_t>(dacCount) * dacSamples < 1) {
      dacCount = 0;
      dacList[0] = static_cast<int16_t>(!kyv44 && secondIn && !firstIn ? 4 : 0);
    }
    while (dacCount > 1 && dacList[dacCount - 1] == dacList[0]) --dacCount;
    while (adcCount > 1 && adcList[adcCount - 1] == adcList[0]) --adcCount;
    // With no input asked for, one input is still sampled for as long as the stimulus plays, and
    // its data are dropped (adcData[0] null).
    if (static_cast<int64_t>(adcCount) * adcSamples < 1) {
      adcCount = 1;
      adcSamples = dacSamples;
      if (kyv44) {
        // The first input of the first unit that outputs.
        int32_t unit = 0;
        while (unit < f.activeUnits - 1 && !UnitHasActiveDac_Kyv44Interface(unit, dacCount, dacList)) ++unit;
        // The unit's first input, counting the units' channels in equal shares: with 16 ADC
        // channels over 2 units, unit 1 gives input 8.
        adcList[0] = static_cast<int16_t>(NumberAdcChannels_JVTBase / std::max(1, f.activeUnits) * unit);
      } else {
        adcList[0] = static_cast<int16_t>(secondOut && !firstOut ? 8 : 0);
      }
      adcData[0] = nullptr;
    }
  }
  ChannelPlan_JVT plan;
  if (!PlanChannels_JVT(0, dacCount, adcCount, dacList, adcList, interval, plan)) return false;
  interval = plan.interval;
  // The JVT sequencer runs one list of plan.sequenceLength entries for DAC and ADC alike, so
  // shorter lists are padded with their first channel and its data. For example, 1 DAC and 3 ADC
  // at sequence length 3 play d, d, d.
  if (IsJvt(f.type)) {
    const int32_t n = plan.sequenceLength;
    for (int32_t i = std::max(dacCount, 0); i < n; ++i) {
      dacList[i] = dacList[0];
      dacData[i] = dacData[0];
    }
    for (int32_t i = std::max(adcCount, 0); i < n; ++i) adcList[i] = adcList[0];
    // Padding must not create a stimulus when the caller gave no DAC.
    if (r.dacCount == 0) dacSamples = 0;
    dacCount = n;
    adcCount = n;
  }
  const int32_t compression = plan.compression;
  f.compression = compression;
  // Totals count raw samples per channel, each logical sample being played or taken `compression`
  // times: 100 samples at compression 4 give 400.
  const int64_t dacTotal = static_cast<int64_t>(compression) * dacSamples;
  int64_t adcTotal = static_cast<int64_t>(compression) * adcSamples;
  int64_t allAdc = adcCount * adcTotal;
  int64_t allDac = dacCount * dacTotal;
  // Without DAC data the output flag is cleared; without that flag no DAC counts toward the FIFO
  // and the stimulus is not whole.
  if (allDac < 1) flags &= static_cast<uint16_t>(~kDacOutput_JVT);
  if ((flags & kDacOutput_JVT) == 0) {
    dacCount = 0;
    allDac = 0;
    stimulusComplete = false;
  }
  const int64_t need64 = std::max(allAdc, allDac);
  // Keeps the later int32 casts of the totals in range.
  if (need64 > 0x7FFFFFF0) {
    RaiseError_JVT("Coding error.");
    return false;
  }
  const int32_t need = static_cast<int32_t>(need64);
  int32_t toWrite = static_cast<int32_t>(allDac);
  bool usePolling = false;
  // Beyond one FIFO, a JVT type hands the run to the polling thread if allowed. An oversized
  // stimulus is preloaded in whole frames only: a FIFO of 1000 with 3 DACs takes 999, and the rest
  // follows later.
  if (need > FIFOLength_JVTBase) {
    if (IsJvt(f.type)) usePolling = f.allowTimerTask;
    if (allDac > FIFOLength_JVTBase) {
      stimulusComplete = false;
      toWrite = FIFOLength_JVTBase / dacCount * dacCount;
    }
  }
  // JVT types always need the cache for interleaving; the others need it only to expand compressed
  // stimuli.
  if (IsJvt(f.type) || compression >= 2) {
    if (!CreateFifoBuffer_JVT(need)) return false;
  }
  int16_t* cache = f.cache.empty() ? nullptr : f.cache.data();
  f.droppedAdc = 0;

  if (f.type == InterfaceType::Kyv3200) {
    // DAC buffers come first, and in a single scan the ADC buffers follow at dacCount + i.
    // Uncompressed stimuli are passed straight from the caller; compressed ones are expanded into
    // the cache, dacTotal apart.
    int16_t* buffers[kMaxSequence_JVT * 2] = {};
    for (int32_t i = 0; i < dacCount; ++i) {
      if (compression < 2) {
        buffers[i] = const_cast<int16_t*>(dacData[i]);
      } else {
        buffers[i] = cache + i * dacTotal;
        ExpandToCache(dacData[i], buffers[i], dacSamples, compression, 1);
      }
    }
    int16_t dacSeq[kMaxSequence_JVT];
    int16_t adcSeq[kMaxSequence_JVT];
    for (int32_t i = 0; i < dacCount; ++i) dacSeq[i] = static_cast<int16_t>(FrameworkOutput_JVT(dacList[i]));
    for (int32_t i = 0; i < adcCount; ++i) adcSeq[i] = static_cast<int16_t>(FrameworkInput_JVT(adcList[i]));
    // A stimulus on both racks rules out a single scan.
    if (firstOut && secondOut) allowImmediate = false;
    const int64_t ownAdcTotal = adcTotal;
    // Input runs as long as the longer of input and output, and then the caller's arrays may be
    // too short to write into directly.
    adcTotal = std::max(adcTotal, dacTotal);
    // A single scan writes straight into the caller's arrays: only when
    // they hold what the scan delivers.
    if (compression >= 2 || adcTotal != ownAdcTotal) allowImmediate = false;
    if (allowImmediate) {
      for (int32_t i = 0; i < adcCount; ++i) buffers[dacCount + i] = adcData[i];
    }
    Kyv3200StartRequest start;
    start.outputs = dacCount;
    start.inputs = adcCount;
    start.outputSamples = static_cast<int32_t>(dacTotal);
    start.inputSamples = static_cast<int32_t>(adcTotal);
    start.externalTrigger = (flags & kTrigger_JVT) != 0;
    start.rackTriggerMode = f.externalTriggerMode ? 1 : 0;
    start.preload = (flags & kDacOutput_JVT) != 0;
    start.stimulusComplete = stimulusComplete;
    start.outputChannels = dacSeq;
    start.inputChannels = adcSeq;
    start.outputSlots = plan.dacSlots;
    start.inputSlots = plan.adcSlots;
    start.interval = plan.sampleTime;
    start.inputTicks = plan.ticks;
    start.outputTicks = plan.ticks;
    start.buffers = buffers;
    // In: a single scan is requested. Out: nonzero when the framework completed within the call.
    int32_t singleScan = allowImmediate ? 1 : 0;
    f.lastResult = Kyv3200_StartStimAndSample(f.device, start, singleScan);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return false;
    }
    if (singleScan != 0) {
      immediate = true;
      f.frameworkTransfer = false;
    } else {
      // The framework moves data itself when the stimulus is not whole in its buffers or the sweep
      // lasts at least a second: 1e-4 s times 20000 samples gives 2 s. Otherwise
      // GetReadAvailable_JVT transfers on each query.
      f.frameworkTransfer = !stimulusComplete || interval * need >= 1.0;
    }
    SetStartConditions(dacCount, adcCount);
    if (immediate) {
      // Data are already in place, so the state falls back from Acquiring (or any later state) to
      // Open.
      if (f.state > InterfaceState::Open) f.state = InterfaceState::Open;
      CopyDroppedChannels(adcSamples, r.adcData);
    }
  } else if (IsJvt(f.type)) {
    // The sequence is programmed before the FIFO is preloaded.
    SetSequence_JVT(plan.sequenceLength, dacCount, adcCount, dacList, adcList, (flags & kDacOutput_JVT) != 0);
    if (toWrite > 0 && f.lastResult == 0) {
      FillDacCache_JVT(dacCount, dacSamples, compression, dacData, 0, cache);
      // A whole JVT23 stimulus of fewer than 3 samples gets the last frame repeated into the
      // cache's spare room. One DAC and toWrite 1 turn v into v v v; two DACs and toWrite 2 turn a
      // b into a b a b.
      if (f.type == InterfaceType::Jvt23 && stimulusComplete && toWrite < 3) {
        if (dacCount == 1) {
          cache[toWrite] = cache[toWrite - 1];
          cache[toWrite + 1] = cache[toWrite - 1];
        } else {
          cache[toWrite] = cache[toWrite - 2];
          cache[toWrite + 1] = cache[toWrite - 1];
        }
        toWrite += 2;
      }
      // `last` is stimulusComplete, so a JVT21 gets its closing repeat sample only when the whole
      // stimulus is written.
      WriteToDacFIFO_JVT(cache, toWrite, false, stimulusComplete);
    }
    // Set before the device starts, so the polling thread starts only when the preceding steps
    // succeeded.
    SetStartConditions(dacCount, adcCount);
    if (usePolling && f.state == InterfaceState::Acquiring) {
      // The sequencer converts an input at every entry for as long as the
      // stimulus plays, asked for or not. The thread takes them all off the
      // FIFO: output is refilled only as input is taken, and a stimulus
      // without input (or longer than it) would otherwise stop at the FIFO.
      const int32_t result =
          Start_ADTimerTask(cache, need, static_cast<int32_t>(allDac), toWrite, f.cacheCapacity,
                            compression * adcCount, plan.sampleTime, plan.sequenceLength, r.continuous);
      // A failed thread start halts the whole acquisition.
      if (TimerTaskFailed(result)) {
        ForceHalt_JVT();
        return false;
      }
    }
    // The device starts last, with the FIFO preloaded and the thread running; a failure here turns
    // Acquiring into Error.
    StartJvt21and23_JVT(plan.ticks, flags);
    if (f.lastResult != 0 && f.state == InterfaceState::Acquiring) f.state = InterfaceState::Error;
  } else if (kyv44) {
    const int16_t* buffers[36] = {};
    for (int32_t i = 0; i < dacCount; ++i) {
      if (compression < 2) {
        buffers[i] = dacData[i];
      } else {
        int16_t* run = cache + i * dacTotal;
        ExpandToCache(dacData[i], run, dacSamples, compression, 1);
        buffers[i] = run;
      }
    }
    // With the second amplifier port on, DA 9 and AD 17 are renumbered 12 and 20 before they reach
    // the units.
    if (f.secondPort) {
      for (int32_t i = 0; i < dacCount; ++i) {
        if (dacList[i] == 9) dacList[i] = 12;
      }
      for (int32_t i = 0; i < adcCount; ++i) {
        if (adcList[i] == 17) adcList[i] = 20;
      }
    }
    // A sweep done inside the call writes its raw samples straight into the
    // caller's arrays: only when they hold what the sweep delivers.
    bool oneShot = allowImmediate && compression < 2;
    f.frameworkTransfer = false;
    f.lastResult = StartStimAndSample_Kyv44Interface(
        dacCount, adcCount, static_cast<int32_t>(dacTotal), static_cast<int32_t>(adcTotal), dacList, adcList,
        plan.frame, buffers, adcData, oneShot, (flags & kTrigger_JVT) != 0, (flags & kDacOutput_JVT) != 0);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return false;
    }
    SetStartConditions(dacCount, adcCount);
    immediate = oneShot;
    if (immediate) {
      if (f.state > InterfaceState::Open) f.state = InterfaceState::Open;
      CopyDroppedChannels(adcSamples, r.adcData);
    }
  } else {
    return false;
  }
  // Starts the timeout clock. An acquisition that waits for a trigger does not time out until its
  // first data arrive.
  f.lastAvailableTime = GetTime_RealTime();
  f.waitingForTrigger = (flags & kTrigger_JVT) != 0;
  return immediate || f.state == InterfaceState::Acquiring;
}

// Takes the polling thread's count while it runs, else the FIFO's, and runs PeriodicTask_JVT
// before and after so queued errors reach the notebook. Raw counts become samples per channel: JVT
// divides by compression times activeAdc, since the FIFO interleaves channels, so 600 raw at
// compression 2 with 3 ADCs gives 100.
bool AvailableStimAndSample_JVT(int32_t& available, bool& running, bool& timeout) {
  JvtFacadeState& f = facade_JVT;
  PeriodicTask_JVT();
  if (IsRunning_ADTimerTask()) {
    bool overflow = false;
    int32_t lost = 0;
    available = GetAvailableData_ADTimerTask(overflow, lost);
    if (overflow) f.state = InterfaceState::Error;
  } else {
    available = GetReadAvailable_JVT();
  }
  PeriodicTask_JVT();
  int32_t divisor = 1;
  if (f.type == InterfaceType::Kyv3200 || f.type == InterfaceType::Kyv44) {
    if (available < 0) available = 0;
    divisor = f.compression;
  } else if (IsJvt(f.type)) {
    divisor = f.compression * f.activeAdc;
  }
  if (divisor < 1) divisor = 1;
  available /= divisor;
  // Only Acquiring counts as running; otherwise the result reflects just the last status.
  running = f.state == InterfaceState::Acquiring;
  timeout = false;
  if (!running) return f.lastResult == 0;
  const double now = GetTime_RealTime();
  // Times out only when nothing is available for longer than kTimeout and no trigger is awaited; a
  // clock that goes backwards restarts the wait.
  if (available > 0) {
    f.lastAvailableTime = now;
    f.waitingForTrigger = false;
  } else if (!f.waitingForTrigger) {
    if (now < f.lastAvailableTime) f.lastAvailableTime = now;
    if (now - f.lastAvailableTime > kTimeout) timeout = true;
  }
  return f.lastResult == 0;
}

// TRUE when the query succeeds and at least `samples` per channel are available.
bool DoneStimAndSample_JVT(int32_t samples, bool& running, bool& timeout) {
  int32_t available = 0;
  return AvailableStimAndSample_JVT(available, running, timeout) && available >= samples;
}

// `n` 0 accepts any ADC count, and a closed interface or `samples` below 1 returns TRUE with the
// arrays untouched. Other failures are reported and still return TRUE, except the two named in the
// header.
bool ReadStimAndSample_JVT(int32_t n, int32_t samples, bool halt, int16_t* const* arrays) {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed || samples < 1) return true;
  if (n != 0 && n != f.requestedAdc) {
    RaiseError_JVT("ReadStimAndSample: conflicting numbers of ADC.");
    return false;
  }
  const int32_t compression = f.compression;
  // Raw entries across active channels: compression 4, 2 ADCs and 100 samples give 800.
  const int64_t raw = static_cast<int64_t>(compression) * f.activeAdc * samples;
  if (f.type == InterfaceType::Kyv44) {
    if (halt) Halt_JVT();
    if (compression >= 2 && raw > f.cacheCapacity) {
      RaiseError_JVT("Coding error.");
      return true;
    }
    // Channels beyond the requested ones (a dummy input) are the adapter's.
    int16_t* dest[kMaxSequence_JVT] = {};
    // Each requested active channel reads into the caller's array when uncompressed, else into its
    // own cache run of samples*compression entries.
    for (int32_t i = 0; i < std::min(f.activeAdc, f.requestedAdc); ++i) {
      dest[i] = compression < 2 ? arrays[i] : f.cache.data() + static_cast<int64_t>(i) * samples * compression;
    }
    f.lastResult = ReadFromFifo_Kyv44Interface(compression * samples, dest);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return true;
    }
    // An averaging below 2 keeps the first raw sample of each group; otherwise CompressData_JVT
    // averages with stride 1, since each channel's run is contiguous.
    if (compression > 1) {
      for (int32_t i = 0; i < std::min(f.requestedAdc, f.activeAdc); ++i) {
        if (f.averaging < 2) {
          for (int32_t k = 0; k < samples; ++k) arrays[i][k] = dest[i][static_cast<int64_t>(k) * compression];
        } else {
          CompressData_JVT(dest[i], arrays[i], samples, compression, f.averaging, 1);
        }
      }
    }
    CopyDroppedChannels(samples, arrays);
    return true;
  }
  if (f.type == InterfaceType::Kyv3200) {
    if (halt) Halt_JVT();
    if (compression >= 2 && raw > f.cacheCapacity) {
      RaiseError_JVT("Coding error.");
      return true;
    }
    int16_t* dest[kMaxSequence_JVT] = {};
    int16_t* cache = f.cache.empty() ? nullptr : f.cache.data();
    for (int32_t i = 0; i < f.activeAdc; ++i) {
      if (i < f.requestedAdc) {
        dest[i] = compression < 2 ? arrays[i] : cache + static_cast<int64_t>(i) * samples * compression;
      } else {
        // Channels past the requested ones are read into the start of the cache and never
        // returned.
        dest[i] = cache;
      }
    }
    if (dest[0] == nullptr) {
      // A dummy input without a cache: read into the FIFO cache anyway.
      if (!CreateFifoBuffer_JVT(samples * compression)) return true;
      for (int32_t i = 0; i < f.activeAdc; ++i) {
        if (dest[i] == nullptr) dest[i] = f.cache.data();
      }
    }
    // `halt` is passed on, so the framework also stops after the read.
    f.lastResult = Kyv3200_ReadStimAndSample(f.device, f.activeAdc, compression * samples, halt, dest);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return true;
    }
    if (compression > 1) {
      for (int32_t i = 0; i < std::min(f.requestedAdc, f.activeAdc); ++i) {
        if (f.averaging < 2) {
          for (int32_t k = 0; k < samples; ++k) arrays[i][k] = dest[i][static_cast<int64_t>(k) * compression];
        } else {
          CompressData_JVT(dest[i], arrays[i], samples, compression, f.averaging, 1);
        }
      }
    }
    CopyDroppedChannels(samples, arrays);
    return true;
  }
  if (!IsJvt(f.type)) {
    RaiseError_JVT("Coding error.");
    return true;
  }
  // Checked before Halt_JVT stops the thread: the samples are then in the thread's buffer, not the
  // FIFO.
  const bool wasRunning = IsRunning_ADTimerTask();
  if (halt) Halt_JVT();
  if (wasRunning) {
    int32_t count = samples;
    ReadData_ADTimerTask(count, compression, f.averaging, f.activeAdc, f.requestedAdc, arrays);
    if (count < samples) {
      // The arrays' rest still holds whatever was there before.
      RaiseError_JVT("ReadStimAndSample: fewer samples than asked.");
      return false;
    }
    return true;
  }
  // One channel without compression reads straight into the caller's array.
  if (f.activeAdc == 1 && compression == 1) {
    ReadFromAdcFIFO_JVT(arrays[0], samples);
    return true;
  }
  if (raw > f.cacheCapacity) {
    RaiseError_JVT("Coding error.");
    return true;
  }
  int16_t* cache = f.cache.data();
  ReadFromAdcFIFO_JVT(cache, static_cast<int32_t>(raw));
  // Channel i's sample k starts at k*step + i, and its raw samples within a group lie activeAdc
  // apart. For example, 2 channels at compression 3 give step 6, and channel 1 sample 2 at 13.
  const int32_t step = compression * f.activeAdc;
  for (int32_t i = 0; i < f.requestedAdc; ++i) {
    if (compression < 2 || f.averaging < 2) {
      const int16_t* src = cache + i;
      for (int32_t k = 0; k < samples; ++k) arrays[i][k] = src[static_cast<int64_t>(k) * step];
    } else {
      CompressData_JVT(cache + i, arrays[i], samples, compression, f.averaging, f.activeAdc);
    }
  }
  return true;
}

// Adds stimulus to a running acquisition. It needs an active DAC, and `n` 0 accepts any count.
bool AppendToFIFO_JVT(int32_t n, int32_t samples, bool last, const int16_t* const* arrays) {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed) return false;
  if (f.activeDac == 0) {
    RaiseError_JVT("No active DAC.");
    return false;
  }
  if (n != 0 && n != f.requestedDac) {
    RaiseError_JVT("AppendToFIFO: conflicting numbers of DAC.");
    return false;
  }
  const int32_t compression = f.compression;
  if (f.type == InterfaceType::Kyv44) {
    const int16_t* buffers[kMaxSequence_JVT] = {};
    // KYV44 grows the cache when needed; the KYV3200 branch below treats a cache that is too short
    // as an error instead.
    if (compression >= 2 && static_cast<int64_t>(f.activeDac) * samples * compression > f.cacheCapacity &&
        !CreateFifoBuffer_JVT(f.activeDac * samples * compression)) {
      return false;
    }
    for (int32_t i = 0; i < f.activeDac; ++i) {
      if (compression < 2) {
        buffers[i] = arrays[i];
      } else {
        int16_t* run = f.cache.data() + static_cast<int64_t>(i) * samples * compression;
        ExpandToCache(arrays[i], run, samples, compression, 1);
        buffers[i] = run;
      }
    }
    f.lastResult = AppendToFifo_Kyv44Interface(compression * samples, buffers);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return false;
    }
    return true;
  }
  if (f.type == InterfaceType::Kyv3200) {
    int16_t* buffers[kMaxSequence_JVT] = {};
    if (compression >= 2 && static_cast<int64_t>(f.activeDac) * samples * compression > f.cacheCapacity) {
      RaiseError_JVT("Coding error.");
      return false;
    }
    for (int32_t i = 0; i < f.activeDac; ++i) {
      if (compression < 2) {
        buffers[i] = const_cast<int16_t*>(arrays[i]);
      } else {
        buffers[i] = f.cache.data() + static_cast<int64_t>(i) * samples * compression;
        ExpandToCache(arrays[i], buffers[i], samples, compression, 1);
      }
    }
    f.lastResult = Kyv3200_AppendToFIFO(f.device, f.activeDac, compression * samples, last, buffers);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return false;
    }
    return true;
  }
  if (!IsJvt(f.type)) return false;
  const int64_t total = static_cast<int64_t>(compression) * f.activeDac * samples;
  if (total < 1) {
    RaiseError_JVT("No DAC data to append.");
    return false;
  }
  const int16_t* data[kMaxSequence_JVT] = {};
  // Padded JVT channels beyond the requested ones repeat channel 0, matching the padding made at
  // start.
  for (int32_t i = 0; i < f.activeDac; ++i) data[i] = i < f.requestedDac ? arrays[i] : arrays[0];
  // While the polling thread runs it owns the FIFO, so the data go through it.
  if (IsRunning_ADTimerTask()) {
    if (!AppendData_ADTimerTask(samples, compression, f.activeDac, data)) {
      RaiseError_JVT("AD-timer task error.");
      return false;
    }
    return true;
  }
  if (total > f.cacheCapacity) {
    RaiseError_JVT("Coding error.");
    return false;
  }
  // Without the thread, the data are interleaved and written directly; `last` marks the end for
  // the JVT21's repeat sample.
  FillDacCache_JVT(f.activeDac, samples, compression, data, 0, f.cache.data());
  WriteToDacFIFO_JVT(f.cache.data(), static_cast<int32_t>(total), false, last);
  return f.lastResult == 0;
}

namespace {

// A real interface fills as the host's time passes. The emulated one fills
// as its own clock passes: where that clock follows the host's or moves on
// by calls, it is moved on by the samples still missing instead, so that a
// sweep costs the host no more than computing it. A clock that stands still
// stays so: whoever drives it decides when data come.
void LetFill(int32_t missing, double interval) {
  const EmuClockMode mode = Mode_EmuClock();
  // Example: 50 missing samples at 1e-4 s advance the clock 5 ms, that is 5000000 ns. The missing
  // count is floored at 1 and the interval at 1 µs.
  if (Framework_JvtBinding() == &Framework_JvtEmu() && mode != EmuClockMode::Virtual) {
    const double seconds = std::max(missing, 1) * std::max(interval, 1e-6);
    AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace

// One-shot wrapper: it starts with single-call completion accepted and the stimulus whole, waits
// for the target count, then reads with halt or just halts.
bool PolyStimAndSample_JVT(int32_t dacCount, int32_t adcCount, int32_t dacSamples, int32_t adcSamples,
                           uint16_t flags, const int16_t* dacList, const int16_t* adcList, double& interval,
                           const int16_t* const* dacData, int16_t* const* adcData) {
  StimAndSampleRequest request;
  request.dacCount = dacCount;
  request.adcCount = adcCount;
  request.dacSamples = dacSamples;
  request.adcSamples = adcSamples;
  request.flags = flags;
  request.dacList = dacList;
  request.adcList = adcList;
  request.dacData = dacData;
  request.adcData = adcData;
  request.stimulusComplete = true;
  request.continuous = false;
  bool immediate = true;
  if (!StartStimAndSample_JVT(request, interval, immediate)) return false;
  if (immediate) {
    Halt_JVT();
    return true;
  }
  const bool reading = static_cast<int64_t>(adcCount) * adcSamples >= 1;
  // Without input the wait is for the stimulus length, counted on the input sampled alongside it.
  const int32_t target = reading ? adcSamples : dacSamples;
  int32_t previous = -1;
  // Once data have come, the availability query no longer times out (the
  // samples stay unread until the sweep is whole); a device that stops
  // delivering mid-sweep would then hold the main thread for ever. The sweep
  // times out when its count has not grown for as long.
  int32_t seen = 0;
  double lastGrowth = GetTime_RealTime();
  for (;;) {
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    if (!AvailableStimAndSample_JVT(available, running, timeout)) {
      ForceHalt_JVT();
      return false;
    }
    if (available >= target) break;
    if (!running) {
      RaiseError_JVT("Acquisition Failed.");
      ForceHalt_JVT();
      return false;
    }
    const double now = GetTime_RealTime();
    // A count that grows, or a clock that runs backwards, restarts the growth timer.
    if (available > seen || now < lastGrowth) {
      seen = std::max(seen, available);
      lastGrowth = now;
    } else if (seen > 0 && now - lastGrowth > kTimeout) {
      timeout = true;
    }
    if (timeout) {
      RaiseError_JVT("Acquisition Timeout.");
      ForceHalt_JVT();
      return false;
    }
    // Let the interface fill while nothing new has arrived.
    if (available == previous) LetFill(target - available, interval);
    previous = available;
  }
  // The read halts the acquisition after taking the samples.
  if (reading) return ReadStimAndSample_JVT(adcCount, adcSamples, true, adcData);
  Halt_JVT();
  return true;
}

bool DoStimAndSample_JVT(int32_t dac, int32_t adc, uint16_t flags, bool sample, double& interval,
                         const int16_t* dacData, int16_t* adcData, int32_t dacCount, int32_t adcCount) {
  // Closed: the ADC array gets the stimulus, up to the shorter count, when output is flagged and
  // zeros after it, and FALSE is returned.
  if (facade_JVT.state == InterfaceState::Closed) {
    if (adcData != nullptr && adcCount > 0) {
      // Without hardware a stimulus reads back as itself.
      const int32_t copied = (flags & kDacOutput_JVT) != 0 && dacData != nullptr ? std::min(dacCount, adcCount) : 0;
      std::copy(dacData, dacData + copied, adcData);
      std::fill(adcData + copied, adcData + adcCount, int16_t{0});
    }
    return false;
  }
  const int16_t dacList[1] = {static_cast<int16_t>(dac)};
  const int16_t adcList[1] = {static_cast<int16_t>(adc)};
  const int16_t* dacArrays[1] = {dacData};
  int16_t* adcArrays[1] = {adcData};
  // No DAC is used when its data are null or its count is 0; no ADC is used unless `sample`.
  return PolyStimAndSample_JVT(dacData != nullptr && dacCount > 0 ? 1 : 0, sample ? 1 : 0, dacCount,
                               sample ? adcCount : 0, flags, dacList, adcList, interval, dacArrays, adcArrays);
}

bool StimAndSample_JVT(int32_t dac, int32_t adc, double& interval, const int16_t* dacData, int16_t* adcData,
                       int32_t count) {
  return DoStimAndSample_JVT(dac, adc, kDacOutput_JVT, true, interval, dacData, adcData, count, count);
}

bool ReadAll_JVT(double* volts, int32_t last, uint16_t digital[2], double interval) {
  JvtFacadeState& f = facade_JVT;
  // Refused while acquiring. `last` is cut to the channels both constants allow, and unset outputs
  // read 0.
  if (f.state == InterfaceState::Acquiring) return false;
  last = std::min({last, kAdcChannels_JVTBase - 1, NumberAdcChannels_JVTBase - 1});
  for (int32_t i = 0; i <= last; ++i) volts[i] = 0.0;
  digital[0] = digital[1] = 0;
  if (f.state == InterfaceState::Closed) {
    // Closed: the analogue values stay 0 and digital[0] reports the output state.
    digital[0] = DigitalOutState_JVTBase;
    return true;
  }
  ForceHalt_JVT();
  FlushCache_JVT();
  // One framework call reads the analogue channels plus inputs 16 and 17; values come back in ADC
  // units and are scaled to volts per channel.
  if (f.type == InterfaceType::Kyv3200) {
    int16_t channels[kAdcChannels_JVTBase + 2];
    for (int32_t i = 0; i <= last; ++i) channels[i] = static_cast<int16_t>(FrameworkInput_JVT(i));
    channels[last + 1] = static_cast<int16_t>(FrameworkInput_JVT(16));
    channels[last + 2] = static_cast<int16_t>(FrameworkInput_JVT(17));
    f.lastResult = Kyv3200_ReadAll(f.device, last + 3, channels, volts, digital);
    if (f.lastResult != 0) {
      ReportError_JVT();
      return false;
    }
    for (int32_t i = 0; i <= last; ++i) volts[i] /= AdcUnitsPerVolt_JVTBase[i];
    return true;
  }
  const bool kyv44 = f.type == InterfaceType::Kyv44;
  if (!IsJvt(f.type) && !kyv44) return false;
  // Each channel is sampled 17 times, and the first sample is left out of the mean of the
  // remaining 16.
  constexpr int32_t kSamples = 17;
  int16_t rows[kAdcChannels_JVTBase + 2][kSamples];
  int16_t* arrays[kAdcChannels_JVTBase + 2];
  int16_t list[kAdcChannels_JVTBase + 2];
  // The extra entries after `last` are digital inputs: one (16) on JVT types, two (16, 17) on
  // KYV44.
  const int32_t count = last + (kyv44 ? 3 : 2);
  for (int32_t i = 0; i < count; ++i) {
    arrays[i] = rows[i];
    list[i] = static_cast<int16_t>(i <= last ? i : 16 + (i - last - 1));
  }
  // The same list is passed for DAC and ADC, with zero DACs and no stimulus flag.
  if (!PolyStimAndSample_JVT(0, count, 0, kSamples, 0, list, list, interval, nullptr, arrays)) return false;
  for (int32_t i = 0; i <= last; ++i) {
    int32_t sum = 0;
    for (int32_t k = 1; k < kSamples; ++k) sum += rows[i][k];
    volts[i] = (sum / 16.0) / AdcUnitsPerVolt_JVTBase[i];
  }
  // The digital words are the first sample of the extra entries.
  digital[0] = static_cast<uint16_t>(rows[last + 1][0]);
  if (kyv44) digital[1] = static_cast<uint16_t>(rows[last + 2][0]);
  return true;
}

// The polling thread is stopped first, so it no longer touches the FIFO. The state becomes Open
// whatever the stop call returned, and lastResult keeps that result. Queued errors are written
// only on the main thread.
void ForceHalt_JVT() {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed) return;
  Stop_ADTimerTask();
  switch (f.type) {
    case InterfaceType::Jvt21: f.lastResult = Kyv21_Stop(f.device); break;
    case InterfaceType::Jvt23: f.lastResult = Kyv23_Stop(f.device); break;
    case InterfaceType::Kyv3200: f.lastResult = Kyv3200_Stop(f.device); break;
    case InterfaceType::Kyv44: f.lastResult = Stop_Kyv44Interface(); break;
    default: break;
  }
  f.state = InterfaceState::Open;
  if (IsMainThread_JVT()) PeriodicTask_JVT();
}

void Halt_JVT() {
  // Only states ordered after Open are stopped.
  if (facade_JVT.state > InterfaceState::Open) ForceHalt_JVT();
}

int32_t Overflows_JVT() {
  // The facade's own losses plus those the polling thread counted.
  return facade_JVT.overflows + Overflows_ADTimerTask();
}
