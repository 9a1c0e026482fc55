/*
 * Loads stored trace samples from the open data file into float blocks and writes float samples
 * back in their stored format. A load runs LoadTrace_DataFile → LoadLeakCorrectedTrace_53 →
 * DoLoadRawTrace_50 → ReadSwapAndCheck_DataFile → ReadAndDeinterleave_43 → ReadStored into the
 * scratch vector. It then scales the stored values into the trace's block with ConvertAndFindRange
 * and may add the leak trace back; ApplySettingsToTrace_DataFile then applies zero, reference,
 * filter and trace-buffer corrections in that order. The scratch vector is shared by loading,
 * storing and filtering, so one of these must finish with it before another starts. Temporary
 * loads borrow a buffer by rewriting the trace record and putting it back afterwards.
 */
#include "tree/DataFileTrace.h"

#include "base/Buffer.h"
#include "base/Bytes.h"
#include "base/IOBase.h"
#include "base/SysClock.h"
#include "numerics/Filter.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataTempFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

PulsedTrace* T(TreeNode node) { return static_cast<PulsedTrace*>(node); }

// The default scaling takes the stored factor as it is and adds no offset.
void DefaultDataFactor(PulsedTrace& t) {
  t.scaleFactor = t.dataFactor;
  t.scaleOffset = 0.0;
}

// One growable buffer per display slot; it grows to maxSamplePoints floats and never shrinks, so a
// pointer handed out stays valid until a later call has to grow it.
std::vector<float> displayBuffers[kTraceEntries_Setup];
// The returned byte count is the buffer's real size, which can exceed the current maxSamplePoints
// after that limit was lowered; with maxSamplePoints 1000 a fresh buffer gives 4000 bytes.
bool DefaultTempBuffer(int32_t slot, float*& samples, int32_t& bytes) {
  if (slot < 0 || slot >= kTraceEntries_Setup || State_StimBase.maxSamplePoints <= 0) return false;
  std::vector<float>& b = displayBuffers[slot];
  if (b.size() < static_cast<size_t>(State_StimBase.maxSamplePoints)) b.resize(State_StimBase.maxSamplePoints);
  samples = b.data();
  bytes = static_cast<int32_t>(b.size() * sizeof(float));
  return true;
}

// Looks only at entries after the trace itself and takes the first whose dataKind has bit 2 set,
// the same bit that makes UndoLeakSubtraction_52 skip a trace.
TreeNode DefaultLeakTrace(TreeNode sweep, TreeNode trace) {
  for (int32_t i = GetEntry_Tree(trace) + 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode other = Get_Tree(sweep, i);
    if ((T(other)->dataKind & 2u) != 0) return other;
  }
  WriteAlertLine_TreeHooks("LoadTrace - leak trace not found.");
  return nullptr;
}

int32_t DefaultScaleIndex(TreeNode trace) { return T(trace)->displaySlot; }
int32_t NoCorrection(int32_t) { return 0; }
bool NoTempBuffer(float*&, int32_t&) { return false; }
void NoSubtraction(TreeNode, int32_t) {}
bool NotLockIn(const PulsedTrace&) { return false; }

// Starts zero-filled; Hooks() fills it with the defaults on first use.
Hooks_DataFileTrace hooks{};

// InstallHooks_DataFileTrace sets every field, so testing a single one is enough to tell whether
// the table has been filled.
const Hooks_DataFileTrace& Hooks() {
  if (hooks.getDataFactor == nullptr) InstallHooks_DataFileTrace(Hooks_DataFileTrace{});
  return hooks;
}

bool IsInteger(uint8_t format) { return format == kInt16_DataFormat || format == kInt32_DataFormat; }

// Offset in memory units of a stored value of 0.
double MemoryOffset(const PulsedTrace& t) {
  // Only integer formats carry the integer offset; real formats use the scale offset alone.
  return t.scaleOffset + (IsInteger(t.dataFormat) ? t.integerOffset : 0.0);
}

// int16 data gets the 16-bit checksum and every other format the 32-bit one; callers pass a byte
// count.
uint32_t DataSum(uint8_t format, const void* bytes, int32_t count) {
  return static_cast<uint32_t>(format == kInt16_DataFormat ? Checksum16_VectorInt(bytes, count)
                                                           : Checksum32_VectorInt(bytes, count));
}

void ReadError(const char* text, bool report) {
  if (report) IOErrorAlert_DataFile(StrRef::FromC(text));
}

// Reads bytes (in: wanted; out: read) at a position of the stored samples.
// Each read names its position: a load never seeks, and it leaves the file's
// position to whoever set it. A short read at the file's end fails unless
// the caller takes what is there.
bool ReadStored(ByteFile& file, int64_t position, int32_t& bytes, void* destination, bool takeShort, bool report) {
  // Positions outside the file's byte limit are refused here, so the int32 cast below cannot
  // truncate.
  if (position < 0 || position > kMaxFileBytes_DataFile) {
    bytes = 0;
    ReadError("Read - Error seeking data", report);
    return false;
  }
  // On success bytes holds the number actually read, which for an accepted short read is less than
  // the number wanted.
  if (ReadAt_IOBytes(file, static_cast<int32_t>(position), bytes, destination) ||
      (takeShort && Result_IOBase == -39)) {
    return true;
  }
  ReadError("Read - Error reading data", report);
  return false;
}

// Every point of a one-point-block stretch, K bytes apart; a fixed width lets
// the copies become plain loads and stores.
template <int32_t B>
void GatherPoints(const uint8_t* buffer, uint8_t* dest, int64_t points, int64_t K) {
  // With B 2 and K 8, point j is copied from buffer offset 8j to dest offset 2j.
  for (int64_t j = 0; j < points; ++j) std::memcpy(dest + j * B, buffer + j * K, B);
}

// A damaged record must not make the de-interleaving read past its buffers
// or loop: blocks hold whole points and do not overlap.
bool InterleaveUsable(const PulsedTrace& t, int32_t b) {
  // With 4-byte points, size 8 and skip 24 pass; size 6 (half a point) or a skip smaller than the
  // size is refused.
  return t.interleaveSize % b == 0 && t.interleaveSkip >= t.interleaveSize;
}

// An interleaved trace is stored as blocks of interleaveSize bytes, and each block starts
// interleaveSkip bytes after the one before it. Logical byte d of the trace therefore lies at
// dataOffset + (d / S) * K + d % S. Example: S 8, K 24, 4-byte points, start 3 gives d 12, block
// 1, offset 4, so at = dataOffset + 28. delivered counts the bytes written to destination.
bool ReadAndDeinterleave_43(ByteFile& file, const PulsedTrace& t, int32_t start, int32_t count, void* destination,
                            int32_t& delivered, bool report) {
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  auto* dest = static_cast<uint8_t*>(destination);
  delivered = 0;
  const int64_t p = t.dataOffset + static_cast<int64_t>(start) * b;
  if (!IsInterleaved_DataFile(t)) {
    int32_t bytes = count * b;
    if (!ReadStored(file, p, bytes, dest, false, report)) return false;
    delivered = bytes;
    return true;
  }
  if (!InterleaveUsable(t, b)) {
    if (report) OkAlert_TreeHooks("Load Trace: illegal interleave size or skip.");
    return false;
  }
  const int64_t S = t.interleaveSize;
  const int64_t K = t.interleaveSkip;
  const int64_t d = p - t.dataOffset;
  int64_t at = t.dataOffset + (d / S) * K + (d % S);
  // Blocks of several points are read straight into the destination, one piece per block. The
  // first piece is the remainder of the current block, and next is the start of the following
  // block. In the example the piece is min(count*4, 4) and next is dataOffset + 48, which is block
  // 2 (2 * 24).
  if (S > b) {
    int64_t piece = std::min<int64_t>(static_cast<int64_t>(count) * b, S - d % S);
    int64_t next = at + K - d % S;
    while (count > 0) {
      int32_t bytes = static_cast<int32_t>(piece);
      if (!ReadStored(file, at, bytes, dest, false, report)) return false;
      dest += bytes;
      delivered += bytes;
      count -= bytes / b;
      at = next;
      next += K;
      piece = std::min<int64_t>(static_cast<int64_t>(count) * b, S);
    }
    return true;
  }
  // Blocks of one point are gathered through a shared buffer of maxSamplePoints*4 bytes. The
  // buffer is allocated once from the data buffer heap and kept for later loads.
  if (DeInterleaveBuffer_2 == nullptr) {
    const int32_t bytes = State_StimBase.maxSamplePoints * 4;
    if (State_StimBase.dataBufferHeap != nullptr && bytes > 0) {
      Allocate_Buffer(State_StimBase.dataBufferHeap, bytes, DeInterleaveBuffer_2);
    }
    if (DeInterleaveBuffer_2 == nullptr) {
      OkAlert_TreeHooks("Load Trace: De-interleave buffer could not be allocated.");
      return false;
    }
    DeInterleaveBytes_3 = bytes;
  }
  const auto* buffer = static_cast<const uint8_t*>(DeInterleaveBuffer_2);
  while (count > 0) {
    // Bytes that span count points: the first point plus one skip for each further point, capped
    // at the buffer size. K 12, b 4 and count 3 give 4 + 24 = 28.
    int32_t bytes = static_cast<int32_t>(std::min<int64_t>(b + K * (count - 1), DeInterleaveBytes_3));
    if (!ReadStored(file, at, bytes, DeInterleaveBuffer_2, true, report)) return false;
    // Counts the points that lie wholly inside what was read: (28 + 12 - 4) / 12 = 3. A short read
    // at the file's end gives fewer, and none at all is an error.
    const int64_t k = std::min<int64_t>((bytes + K - b) / K, count);
    if (k <= 0) {
      if (report) OkAlert_TreeHooks("Error: loading beyond Trace end");
      return false;
    }
    switch (b) {
      case 2:
        GatherPoints<2>(buffer, dest, k, K);
        break;
      case 4:
        GatherPoints<4>(buffer, dest, k, K);
        break;
      default:
        GatherPoints<8>(buffer, dest, k, K);
        break;
    }
    dest += k * b;
    delivered += static_cast<int32_t>(k * b);
    at += k * K;
    count -= static_cast<int32_t>(k);
  }
  return true;
}

// Stretches small enough to stay in the first-level cache from the conversion
// that writes them to the search for the extremes that reads them again.
constexpr int32_t kRangeStretch = 4096;

// The Y range of int16 samples from the stored values: scaling is monotonic,
// so the extremes of the loaded samples are those of the stored extremes;
// and all zeros it gives share one sign. FALSE, with nothing converted, when
// an extreme scales to an invalid value: then the valid samples decide.
bool Int16Range(TreeNode trace, int32_t count) {
  // Any scaling factor is allowed, including a negative one, which is why the two scaled ends are
  // ordered with min and max below.
  PulsedTrace& t = *T(trace);
  const auto* stored = static_cast<const int16_t*>(State_StimBase.scratchVector);
  int32_t lowest = 0;
  int32_t highest = 0;
  Extremes_VectorInt(stored, count, lowest, highest);
  const int16_t ends[2] = {static_cast<int16_t>(lowest), static_cast<int16_t>(highest)};
  float scaled[2] = {};
  if (!ConvertFormat_VectorUt(kInt16_DataFormat, kReal32_DataFormat, ends, scaled, 2, t.scaleFactor, MemoryOffset(t),
                              true) ||
      !std::isfinite(scaled[0]) || !std::isfinite(scaled[1])) {
    return false;
  }
  if (!ConvertFormat_VectorUt(kInt16_DataFormat, kReal32_DataFormat, stored, t.samples, count, t.scaleFactor,
                              MemoryOffset(t), true)) {
    return false;
  }
  const float low = std::min(scaled[0], scaled[1]);
  const float high = std::max(scaled[0], scaled[1]);
  // Equal ends mean a flat trace, and a flat trace leaves the range unset.
  if (low < high) {
    t.yMin = low;
    t.yMax = high;
    t.yRangeValid = true;
  }
  return true;
}

// The scratch vector's count stored samples converted into the trace's block,
// then its Y range, as ConvertFormat_VectorUt and GetTraceYrange_DataFile
// give them; the samples pass through main memory once instead of twice.
// Each stretch gives its extremes; only the first stretch that holds a final
// extreme is searched for its first occurrence.
bool ConvertAndFindRange(TreeNode trace, int32_t count) {
  // Fills t.samples with count converted values and, when the range is not yet known, sets
  // yMin/yMax. A range is set only where the lowest and highest valid values sit at different
  // samples.
  PulsedTrace& t = *T(trace);
  const auto* stored = static_cast<const uint8_t*>(State_StimBase.scratchVector);
  const double factor = t.scaleFactor;
  const double offset = MemoryOffset(t);
  // A range that is already valid, or a lock-in trace whose NaNs count as samples, takes the plain
  // path through GetTraceYrange_DataFile.
  if (t.yRangeValid || Hooks().isLockInTrace(t)) {
    if (!ConvertFormat_VectorUt(t.dataFormat, kReal32_DataFormat, stored, t.samples, count, factor, offset, true)) {
      return false;
    }
    GetTraceYrange_DataFile(trace, t.samples, count);
    return true;
  }
  if (t.dataFormat == kInt16_DataFormat && Int16Range(trace, count)) return true;
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  bool found = false;
  float low = 0.0f;
  float high = 0.0f;
  int32_t lowStretch = 0;
  int32_t highStretch = 0;
  // 10000 samples are handled as stretches at 0, 4096 and 8192, the last one 1808 long.
  for (int32_t start = 0; start < count; start += kRangeStretch) {
    const int32_t n = std::min(kRangeStretch, count - start);
    float* part = t.samples + start;
    if (!ConvertFormat_VectorUt(t.dataFormat, kReal32_DataFormat, stored + static_cast<int64_t>(start) * b, part, n,
                                factor, offset, true)) {
      return false;
    }
    float lo = 0.0f;
    float hi = 0.0f;
    // A stretch with no valid sample adds nothing to the extremes.
    if (!Extremes_VectorReal(part, n, lo, hi)) continue;
    // Strict comparisons: an equal extreme in a later stretch keeps the first.
    if (!found || lo < low) {
      low = lo;
      lowStretch = start;
    }
    if (!found || hi > high) {
      high = hi;
      highStretch = start;
    }
    found = true;
  }
  // No valid sample anywhere leaves the range as it was.
  if (!found) return true;
  // Only valid samples can equal a valid extreme; a zero is found whatever its sign.
  int32_t iMin = lowStretch;
  while (t.samples[iMin] != low) ++iMin;
  int32_t iMax = highStretch;
  while (t.samples[iMax] != high) ++iMax;
  // The same index for both extremes means every valid sample is equal, and the range is left
  // unset.
  if (iMin != iMax) {
    t.yMin = t.samples[iMin];
    t.yMax = t.samples[iMax];
    t.yRangeValid = true;
  }
  return true;
}

// Reads count stored points from start into the scratch vector, then converts them into the
// trace's block. A new block is allocated from heap only when mayAllocate is set. The read comes
// first, so a failed read leaves the block and the loaded counts untouched.
bool DoLoadRawTrace_50(ByteFile& file, TreeNode trace, BufferHandle heap, int32_t count, int32_t start,
                       bool mayAllocate, bool report) {
  if (!file.open) {
    WriteAlertLine_TreeHooks("Trace: file not opened.");
    return false;
  }
  if (trace == nullptr) {
    WriteAlertLine_TreeHooks("Trace is NIL.");
    return false;
  }
  PulsedTrace& t = *T(trace);
  // The count is clamped first to maxSamplePoints and then to the points left after start; a
  // negative start leaves none. For example, 1000 points with start 900 and count 500 load 100.
  if (count > State_StimBase.maxSamplePoints) count = State_StimBase.maxSamplePoints;
  if (!mayAllocate) heap = nullptr;
  if (count <= 0) return false;
  const int64_t remain = start < 0 ? 0 : static_cast<int64_t>(t.dataPoints) - start;
  if (remain < count) {
    if (remain <= 0) {
      if (report) IOErrorAlert_DataFile("Error: loading beyond Trace end");
      return false;
    }
    count = static_cast<int32_t>(remain);
  }
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  // The scratch vector must hold the stored bytes, count times the format's point size.
  if (static_cast<int64_t>(count) * b > State_StimBase.scratchBytes || State_StimBase.scratchVector == nullptr) {
    WriteAlertLine_TreeHooks("Error: Trace too long for scratch vector.");
    return false;
  }
  int32_t delivered = 0;
  if (!ReadSwapAndCheck_DataFile(file, t, start, count, State_StimBase.scratchVector, delivered, report)) return false;
  const int32_t blockBytes = count * 4;
  // A block too small for count floats is replaced only when allocation is allowed; a borrowed
  // buffer that is too small fails instead of being overrun.
  if (t.samples != nullptr && t.blockBytes < blockBytes) {
    if (heap == nullptr) {
      WriteAlertLine_TreeHooks("Error: allocated trace buffer insufficient.");
      return false;
    }
    DeallocateTrace_DataFile(trace);
  }
  if (t.samples == nullptr) {
    if (heap == nullptr) {
      WriteAlertLine_TreeHooks("Error: no trace buffer allocated.");
      return false;
    }
    void* block = nullptr;
    Allocate_Buffer(heap, blockBytes, block);
    if (block == nullptr) {
      WriteAlertLine_TreeHooks("Error: Trace buffer allocation failed.");
      return false;
    }
    t.samples = static_cast<float*>(block);
    // Recording the heap marks the block as owned by the trace, so DeallocateTrace_DataFile will
    // give it back.
    t.sampleBuffer = heap;
    t.blockBytes = blockBytes;
  }
  // These are set before the data factor hook and the conversion run, so both see the new load.
  t.loadedPoints = count;
  t.firstLoadedPoint = start;
  Hooks().getDataFactor(t);
  if (!ConvertAndFindRange(trace, count)) {
    // When the conversion fails, the block and its counts are dropped rather than left holding
    // partly converted samples.
    DeallocateTrace_DataFile(trace);
    return false;
  }
  return true;
}

// Loads into the slot's display buffer and hands the samples out without
// changing the trace record; loaded gets the number of samples handed out.
bool DoLoadTempTrace_51(TreeNode trace, int32_t slot, float*& samples, int32_t count, int32_t start, bool report,
                        bool subtractZero, int32_t& loaded) {
  // Hands out samples for the slot without changing the trace record. loaded receives the number
  // of samples handed out.
  float* buffer = nullptr;
  int32_t bytes = 0;
  if (!Hooks().allocateTempBuffer(slot, buffer, bytes) || buffer == nullptr) {
    WriteAlertLine_TreeHooks("LoadTempTrace - temp. allocation failed.");
    return false;
  }
  PulsedTrace& t = *T(trace);
  // A trace that owns a loaded block hands out those samples as they are: count and start are
  // ignored and no zero subtraction is applied.
  if (t.sampleBuffer != nullptr) {
    samples = t.samples;
    loaded = t.loadedPoints;
    return true;
  }
  // The whole record is saved and then restored, so the Y range, scale fields and load counts set
  // by the borrowed load do not stay in the trace. loaded and zeroOffset are read before the
  // restore.
  const PulsedTrace saved = t;
  t.samples = buffer;
  t.sampleBuffer = nullptr;
  t.blockBytes = bytes;
  const bool ok = DoLoadRawTrace_50(GetCurrFileHandle_DataFile(t), trace, nullptr, count, start, false, report);
  loaded = t.loadedPoints;
  const double zero = t.zeroOffset;
  t = saved;
  if (!ok) {
    WriteAlertLine_TreeHooks("LoadTempTrace - trace could not be loaded.");
    return false;
  }
  // The samples handed out are the ones to correct; the record's own block
  // (if any) is none of this load's business.
  if (subtractZero && Settings_Setup.SubtractZero && zero != 0.0) Offset_VectorReal(buffer, buffer, loaded, -zero);
  samples = buffer;
  return true;
}

bool UndoLeakSubtraction_52(TreeNode sweep, TreeNode trace, bool report) {
  const PulsedTrace& t = *T(trace);
  // Adds the leak samples back only when leak subtraction is switched off, the trace has leak
  // records, and the trace is not itself a leak trace; every other case has nothing to do and
  // succeeds.
  if (Settings_Setup.SubtractLeak || t.leakCount <= 0 || t.leakTraces <= 0 || (t.dataKind & 2u) != 0) return true;
  const TreeNode leak = Hooks().getLeakTrace(sweep, trace);
  if (leak == nullptr) return false;
  float* leakSamples = nullptr;
  int32_t loaded = 0;
  // The leak trace is loaded through slot 0's display buffer over the same stretch as this trace,
  // with its zero offset taken off.
  if (!DoLoadTempTrace_51(leak, 0, leakSamples, t.loadedPoints, t.firstLoadedPoint, report, true, loaded)) {
    return false;
  }
  Add_VectorReal(t.samples, leakSamples, t.samples, std::min(loaded, t.loadedPoints));
  return true;
}

bool LoadLeakCorrectedTrace_53(TreeNode sweep, TreeNode trace, BufferHandle heap, int32_t count, int32_t start,
                               bool mayAllocate, bool report) {
  if (trace == nullptr) {
    WriteAlertLine_TreeHooks("Trace is NIL.");
    return false;
  }
  // Traces whose entry index is above 32 are refused.
  if (GetEntry_Tree(trace) > 32) {
    WriteAlertLine_TreeHooks("LoadTrace - trace > max. traces.");
    return false;
  }
  if (!DoLoadRawTrace_50(GetCurrFileHandle_DataFile(*T(trace)), trace, heap, count, start, mayAllocate, report)) {
    return false;
  }
  return UndoLeakSubtraction_52(sweep, trace, report);
}

// Returns the first child, counting from 1, that match accepts for value, or nullptr when none
// does.
TreeNode FindChild(TreeNode parent, bool (*match)(TreeNode, int32_t), int32_t value) {
  for (int32_t i = 1; i <= Entries_Tree(parent); ++i) {
    if (match(Get_Tree(parent, i), value)) return Get_Tree(parent, i);
  }
  return nullptr;
}

// Subtracts the matching trace of the selected reference series. The match is the sweep with the
// same sweepCount and, in it, the trace with the same display slot.
bool SubtractReferenceTrace_54(TreeNode sweep, TreeNode trace) {
  const TreeNode reference = State_StimBase.handle.referenceSeries;
  if (reference == nullptr) {
    WriteAlertLine_TreeHooks("No Reference Series selected to be subtracted!");
    return false;
  }
  PulsedTrace& t = *T(trace);
  const int32_t slot = t.displaySlot;
  // Returns success without subtracting when the slot is out of range, when the slot's draw kind
  // lacks the 1024 bit, or when the load did not start at point 0.
  if (slot < 0 || slot > 32 || (Settings_Setup.DrawKind[slot] & 1024u) == 0 || t.firstLoadedPoint != 0) return true;
  const TreeNode refSweep = FindChild(
      reference, [](TreeNode n, int32_t v) { return static_cast<PulsedSweep*>(n)->sweepCount == v; },
      static_cast<PulsedSweep*>(sweep)->sweepCount);
  if (refSweep == nullptr) {
    WriteAlertLine_TreeHooks("Corresponding sweep in Reference Series not found!");
    return false;
  }
  const TreeNode refTrace = FindChild(
      refSweep, [](TreeNode n, int32_t v) { return T(n)->displaySlot == v; }, slot);
  if (refTrace == nullptr) {
    WriteAlertLine_TreeHooks("Corresponding Trace in Reference Series not found!");
    return false;
  }
  float* buffer = nullptr;
  int32_t bytes = 0;
  // The default getTempBuffer hook gives no buffer, so reference subtraction fails here until a
  // hook is installed.
  if (!Hooks().getTempBuffer(buffer, bytes) || buffer == nullptr) return false;
  PulsedTrace& r = *T(refTrace);
  const PulsedTrace saved = r;
  r.samples = buffer;
  r.sampleBuffer = nullptr;
  r.blockBytes = bytes;
  // The whole reference trace is loaded with its leak correction; only the buffer and load-count
  // fields are put back afterwards.
  const bool ok = LoadLeakCorrectedTrace_53(refSweep, refTrace, nullptr, r.dataPoints, 0, false, true);
  const int32_t refPoints = r.loadedPoints;
  r.samples = saved.samples;
  r.sampleBuffer = saved.sampleBuffer;
  r.blockBytes = saved.blockBytes;
  r.loadedPoints = saved.loadedPoints;
  r.firstLoadedPoint = saved.firstLoadedPoint;
  if (!ok) return false;
  // Subtraction needs the same length on both traces, point for point.
  if (refPoints != t.loadedPoints) {
    WriteAlertLine_TreeHooks("Traces are not of equal length!");
    return false;
  }
  Subtract_VectorReal(t.samples, buffer, t.samples, t.loadedPoints);
  return true;
}

bool SubtractTraceBuffer_55(TreeNode trace) {
  // The correction index starts at 1; 0 or less means no trace buffer, and the hook receives the
  // index counting from 0.
  const int32_t n = Hooks().tBufferCorrIndex(T(trace)->displaySlot);
  if (n > 0) Hooks().traceSubtraction(trace, n - 1);
  return true;
}

}  // namespace

// Every null field takes its default, so installing an empty table restores all the defaults.
void InstallHooks_DataFileTrace(const Hooks_DataFileTrace& h) {
  hooks.getDataFactor = h.getDataFactor != nullptr ? h.getDataFactor : DefaultDataFactor;
  hooks.allocateTempBuffer = h.allocateTempBuffer != nullptr ? h.allocateTempBuffer : DefaultTempBuffer;
  hooks.getLeakTrace = h.getLeakTrace != nullptr ? h.getLeakTrace : DefaultLeakTrace;
  hooks.scaleIndex = h.scaleIndex != nullptr ? h.scaleIndex : DefaultScaleIndex;
  hooks.tBufferCorrIndex = h.tBufferCorrIndex != nullptr ? h.tBufferCorrIndex : NoCorrection;
  hooks.getTempBuffer = h.getTempBuffer != nullptr ? h.getTempBuffer : NoTempBuffer;
  hooks.traceSubtraction = h.traceSubtraction != nullptr ? h.traceSubtraction : NoSubtraction;
  hooks.isLockInTrace = h.isLockInTrace != nullptr ? h.isLockInTrace : NotLockIn;
}

// Writes the loaded samples either over the trace's own stored samples (replace) or at the end of
// the temp file or the data file. When convert is false the scratch vector is written as it
// stands, so the caller must have filled it.
bool StoreTrace_DataFile(TreeNode trace, bool replace, bool asAlert, bool convert) {
  if (trace == nullptr) return false;
  PulsedTrace& t = *T(trace);
  if (t.samples == nullptr || t.loadedPoints <= 0) return false;
  TreeHandle& h = State_StimBase.handle;
  ByteFile& file = GetCurrFileHandle_DataFile(t);
  int32_t position = 0;
  if (replace) {
    if (t.dataOffset < 0) {
      OkAlert_TreeHooks("Illegal Data File Offset!");
      return false;
    }
    position = t.dataOffset;
  } else {
    // Temp-file traces append at the temp file's write position and all others at the handle's.
    position = t.inTempFile ? GetWritePos_DataTempFile() : h.writePosition;
  }
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  const int64_t wide = static_cast<int64_t>(b) * t.loadedPoints;
  // A size above the file limit is clamped, and -1 tells CheckFileLimit_DataFile that the size
  // overflowed.
  const int32_t bytes = wide > kMaxFileBytes_DataFile ? kMaxFileBytes_DataFile : static_cast<int32_t>(wide);
  if (!CheckFileLimit_DataFile(position, wide > kMaxFileBytes_DataFile ? -1 : bytes)) return false;
  void* scratch = State_StimBase.scratchVector;
  if (scratch == nullptr || bytes > State_StimBase.scratchBytes) {
    WriteAlertLine_TreeHooks("Error: Trace too long for scratch vector.");
    return false;
  }
  if (convert) {
    if (t.scaleFactor == 0.0 || !std::isfinite(t.scaleFactor)) {
      WriteAlertLine_TreeHooks("Error: trace scaling factor is 0.");
      return false;
    }
    // Clipped samples saturate: a wrapped value would come back with the
    // opposite sign and look like a real signal.
    if (!ConvertFormat_VectorUt(kReal32_DataFormat, t.dataFormat, t.samples, scratch, t.loadedPoints,
                                1.0 / t.scaleFactor, -MemoryOffset(t) / t.scaleFactor, false, true)) {
      return false;
    }
  }
  // This refusal comes after the conversion, so the scratch vector already holds the converted
  // samples when it fails.
  if (replace && IsInterleaved_DataFile(t)) {
    OkAlert_TreeHooks("Replace trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  // When appending, a failed seek means the position lies past the file's end. The file is
  // extended to that position and the seek tried again; a position before the end is refused.
  if (!SetPosition_IOBytes(file, 0, position)) {
    if (replace) {
      IOError_DataFile("Seek error (#1)", asAlert);
      return false;
    }
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) {
      IOError_DataFile("Error appending trace", asAlert);
      return false;
    }
    if (position < length) {
      if (asAlert) {
        OkAlert_TreeHooks("Illegal write position");
      } else {
        WriteAlertLine_TreeHooks("Illegal write position");
      }
      return false;
    }
    if (!SetLength_IOBytes(file, position)) {
      IOError_DataFile("Error setting write position", asAlert);
      return false;
    }
    if (!SetPosition_IOBytes(file, 0, position)) {
      IOError_DataFile("Seek error (#2)", asAlert);
      return false;
    }
  }
  if (!Write_IOBytes(file, bytes, scratch)) {
    IOError_DataFile("write error", asAlert);
    return false;
  }
  // With "FileFlush" a sweep counts as stored once it is on the disk: a failed
  // flush is a failed store.
  if (Settings_Setup.FileFlush != 0 && !Sync_IOBytes(file)) {
    IOError_DataFile("write error", asAlert);
    return false;
  }
  // Only samples that are really on disk may be labelled with the byte order
  // they were written in; a failed replace leaves the old label on the old
  // samples.
  const uint16_t little = IsLittleEndian() ? 1u : 0u;
  // Bit 0 of dataKind records the host's byte order, and the samples are written in one contiguous
  // run, so the interleave fields are cleared.
  t.dataKind = static_cast<uint16_t>((t.dataKind & ~1u) | little);
  t.interleaveSize = 0;
  t.interleaveSkip = 0;
  // The checksum covers the bytes as written, in host order, which is the order
  // ReadSwapAndCheck_DataFile checks them in after swapping.
  t.dataCRC = State_StimBase.glp ? DataSum(t.dataFormat, scratch, bytes) : 0;
  if (!replace) {
    t.dataOffset = position;
    const int32_t newEnd = position + bytes;
    WarnFileLength_DataFile(newEnd);
    // Only the data file's write position moves here; the temp file's position is left to its
    // owner.
    if (!t.inTempFile) h.writePosition = newEnd;
  }
  return true;
}

// Reads count points from start, swaps them into host order and checks the checksum. bytes
// receives the number of bytes delivered, and a count below 1 succeeds with nothing read.
bool ReadSwapAndCheck_DataFile(ByteFile& file, const PulsedTrace& trace, int32_t start, int32_t count,
                               void* destination, int32_t& bytes, bool report) {
  bytes = 0;
  if (count < 1) return true;
  if (!ReadAndDeinterleave_43(file, trace, start, count, destination, bytes, report)) return false;
  const int32_t b = BytesPerPoint_DataFile(trace.dataFormat);
  if (SwapTrace_DataFile(trace)) SwapArray_Bytes(b, destination, destination, bytes / b);
  // Only a whole-trace read with a nonzero stored checksum is checked, and only in GLP mode.
  if (State_StimBase.glp && count == trace.dataPoints && trace.dataCRC != 0 &&
      DataSum(trace.dataFormat, destination, bytes) != trace.dataCRC) {
    Ui_TreeHooks().beep();
    OkAlert_TreeHooks("CRC Error reading data");
    return false;
  }
  return true;
}

// Loads the scaled samples only: no leak correction and no settings.
bool LoadRawTrace_DataFile(TreeNode sweep, TreeNode trace, BufferHandle heap, int32_t count, int32_t start,
                           bool mayAllocate, bool report) {
  (void)sweep;
  if (trace == nullptr) {
    WriteAlertLine_TreeHooks("Trace is NIL.");
    return false;
  }
  return DoLoadRawTrace_50(GetCurrFileHandle_DataFile(*T(trace)), trace, heap, count, start, mayAllocate, report);
}

bool LoadTrace_DataFile(TreeNode sweep, TreeNode trace, BufferHandle heap, int32_t count, int32_t start,
                        bool mayAllocate, bool report) {
  // The settings are applied only after a successful load.
  return LoadLeakCorrectedTrace_53(sweep, trace, heap, count, start, mayAllocate, report) &&
         ApplySettingsToTrace_DataFile(sweep, trace);
}

bool LoadTempTrace_DataFile(TreeNode sweep, TreeNode trace, int32_t slot, float*& samples, int32_t count,
                            int32_t start, bool report, bool subtractZero) {
  (void)sweep;
  if (trace == nullptr) {
    WriteAlertLine_TreeHooks("Trace is NIL.");
    return false;
  }
  int32_t loaded = 0;
  return DoLoadTempTrace_51(trace, slot, samples, count, start, report, subtractZero, loaded);
}

bool ApplySettingsToTrace_DataFile(TreeNode sweep, TreeNode trace) {
  // Runs zero subtraction, then the reference series, then the filter, then the trace buffers; the
  // first step that fails stops the rest.
  if (!SubtractZeroData_DataFile(trace)) return false;
  if (Settings_Setup.SubRefSeries && !SubtractReferenceTrace_54(sweep, trace)) return false;
  if (!ApplyFilterToTrace_DataFile(trace)) return false;
  return !Settings_Setup.SubTBuffers || SubtractTraceBuffer_55(trace);
}

bool SubtractZeroData_DataFile(TreeNode trace) {
  if (trace == nullptr) return false;
  PulsedTrace& t = *T(trace);
  // Acts on the loaded points only, and is a no-op without samples or with a zero offset.
  if (Settings_Setup.SubtractZero && t.zeroOffset != 0.0 && t.samples != nullptr) {
    Offset_VectorReal(t.samples, t.samples, t.loadedPoints, -t.zeroOffset);
  }
  return true;
}

bool ApplyFilterToTrace_DataFile(TreeNode trace) {
  if (trace == nullptr) return false;
  PulsedTrace& t = *T(trace);
  // The scale-index hook picks the settings slot. The corner is the bandwidth times the sample
  // interval, so 1000 Hz at 0.0001 s gives 0.1.
  const int32_t index = Hooks().scaleIndex(trace);
  if (index >= 0 && index < kTraceEntries_Setup && Settings_Setup.DigBandwidth[index] > 0.0 && t.samples != nullptr) {
    ApplyFilterToBuffer_DataFile(t.samples, t.samples, t.loadedPoints, Settings_Setup.DigBandwidth[index] * t.xInterval);
  }
  return true;
}

// Runs the Gaussian filter over n samples. It pads c copies of the first and last sample at each
// end, so the edges are filtered against their own level rather than against zeros.
bool ApplyFilterToBuffer_DataFile(const float* source, float* destination, int32_t n, double relativeCorner) {
  if (source == nullptr || destination == nullptr || n <= 0) return false;
  double fc = relativeCorner;
  const int32_t c = SetGaussFilter_Filter(fc, 0.0, false);
  if (c <= 0) return false;
  // The edge-extended copy and the filtered copy both live in the scratch
  // vector; a trace too long for it is refused rather than overrun.
  const int64_t padded = static_cast<int64_t>(n) + 2 * static_cast<int64_t>(c);
  // The padded input and the filtered output lie one after the other in the scratch vector. With n
  // 1000 and c 20 the padded length is 1040 and the need is 8320 bytes.
  if (State_StimBase.scratchVector == nullptr || 2 * padded * 4 > State_StimBase.scratchBytes) {
    WriteAlertLine_TreeHooks("Filter: trace too long for scratch vector.");
    return false;
  }
  float* x = static_cast<float*>(State_StimBase.scratchVector);
  Set_VectorReal(x, c, source[0]);
  // memmove allows the source to lie inside the scratch vector, and destination may be source,
  // because the result is copied out of y last.
  std::memmove(x + c, source, sizeof(float) * n);
  Set_VectorReal(x + c + n, c, source[n - 1]);
  float* y = x + padded;
  if (!Real_Filter(x, y, static_cast<int32_t>(padded))) return false;
  std::memcpy(destination, y + c, sizeof(float) * n);
  return true;
}

// Sets the Y range only when it is not already valid, and only when the extremes fall at different
// indices, so a constant trace leaves it unset.
void GetTraceYrange_DataFile(TreeNode trace, const float* samples, int32_t n) {
  if (trace == nullptr || samples == nullptr || n <= 0) return;
  PulsedTrace& t = *T(trace);
  if (t.yRangeValid) return;
  double yMin = 0.0;
  double yMax = 0.0;
  int32_t iMin = -1;
  int32_t iMax = -1;
  if (Hooks().isLockInTrace(t)) {
    // Lock-in traces mark missing cycles with NaN; those count as samples.
    for (int32_t i = 0; i < n; ++i) {
      if (iMin < 0 || samples[i] < samples[iMin]) iMin = i;
      if (iMax < 0 || samples[i] > samples[iMax]) iMax = i;
    }
    if (iMin >= 0) {
      yMin = samples[iMin];
      yMax = samples[iMax];
    }
  } else {
    Limits_VectorReal(samples, n, yMin, yMax, iMin, iMax, true);
  }
  if (iMin >= 0 && iMax >= 0 && iMin != iMax) {
    t.yMin = yMin;
    t.yMax = yMax;
    t.yRangeValid = true;
  }
}

// Swapping is needed when the stored byte order (bit 0 set means little-endian) differs from the
// host's.
bool SwapTrace_DataFile(const PulsedTrace& trace) { return ((trace.dataKind & 1u) != 0) != IsLittleEndian(); }

// Returns the block to its heap only when the trace owns it; a borrowed buffer is only forgotten.
// loadedPoints is left as it was.
void DeallocateTrace_DataFile(TreeNode trace) {
  if (trace == nullptr) return;
  PulsedTrace& t = *T(trace);
  if (t.sampleBuffer != nullptr && t.samples != nullptr && t.blockBytes > 0) {
    void* block = t.samples;
    Deallocate_Buffer(t.sampleBuffer, t.blockBytes, block);
  }
  t.samples = nullptr;
  t.sampleBuffer = nullptr;
  t.firstLoadedPoint = 0;
  t.blockBytes = 0;
}

void DeallocateSweep_DataFile(TreeNode sweep) {
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) DeallocateTrace_DataFile(Get_Tree(sweep, i));
}

void DeallocateSeries_DataFile(TreeNode series) {
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) DeallocateSweep_DataFile(Get_Tree(series, i));
}

// Walks root, groups, series and sweeps down to every trace.
void DeallocateRoot_DataFile(TreeNode root) {
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    const TreeNode group = Get_Tree(root, i);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) DeallocateSeries_DataFile(Get_Tree(group, s));
  }
}
