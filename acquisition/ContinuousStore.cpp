// Chunk-wise acquisition: the sweep's traces in the data file. Each chunk is
// written at its trace's next place as soon as it is processed; traces above
// 500000 points grow side by side in interleaved blocks. At the end of the
// sweep the traces are cut to what was acquired, compacted after a break or
// marked as not stored when their data are discarded, and the write position
// moves behind everything written.
#include "acquisition/Continuous.h"

#include "acquisition/SweepReadout.h"

#include "base/IOBytes.h"
#include "numerics/VectorInt.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOStore.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/AmplTree.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kInterleaveAbove = 500000;

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

bool IsLittleEndian() {
  const uint16_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

int64_t Bytes(const PulsedTrace& t, int64_t points) { return points * BytesPerPoint_DataFile(t.dataFormat); }

bool Stored(TreeNode trace) { return Run_Continuous.StoreData && GetStore_Tree(trace); }

void Label(char* label, size_t capacity) {
  if (label[0] == '#') return;
  std::string text = "#" + std::string(label);
  text.resize(std::min(text.size(), capacity - 1));
  std::memcpy(label, text.c_str(), text.size() + 1);
}

void MarkNotStored(TreeNode node, char* label, size_t capacity) {
  SetStore_Tree(node, false);
  Label(label, capacity);
}

// The acquisition stops at once: the interface halts and the Control window
// goes to break; what was written so far is kept.
void StopAcquisition() {
  ContinuousRun& r = Run_Continuous;
  r.RemainingSamples = -1;
  r.BrokenOff = true;
  Stopped_Continuous = true;
  Halt_StimRun();
  State_StimBase.runStatus = RunStatus::Break;
}

// A failed write: its words as an alert line, and the acquisition stops with
// the samples recorded so far kept (nothing is counted of this chunk).
bool WriteFailed(const char* what) {
  ContinuousRun& r = Run_Continuous;
  char words[80] = {};
  Message_IOFiles(GetError_IOFiles(), StrVar(words));
  std::snprintf(r.Message, sizeof r.Message, "## ATTENTION: %s failed: %s -> Acquisition stopped. ##", what, words);
  WriteAlertLine_TermIO(StrRef::FromC(r.Message));
  r.WriteFailed = true;
  StopAcquisition();
  return false;
}

// The 2 GB guard and the "MaxFileBytes" warning before a write ending at end.
bool CheckEnd(int64_t end) {
  ContinuousRun& r = Run_Continuous;
  if (end > FileLimit_DataFile()) {
    std::snprintf(r.Message, sizeof r.Message, "%s", LimitStop_DataFile);
    StopAcquisition();
    WriteAlertLine_TermIO(StrRef::FromC(r.Message));
    OK_Alert(StrRef::FromC(r.Message));
    return false;
  }
  const int32_t limit = Settings_Setup.MaxFileBytes;
  const double now = Now_StimRun();
  if (limit > 0 && end > limit && now >= r.NextSizeWarning) {
    r.NextSizeWarning = now + 5.0;
    const int64_t kbytes = (end + 1023) / 1024;
    std::string text = " ### Warning - file is getting too long: ";
    text += kbytes < 2049 ? std::to_string(kbytes) + " kb! ### " : std::to_string(kbytes / 1024) + " MB! ### ";
    WriteAlertLine_TermIO(StrRef::FromC(text.c_str()));
  }
  return true;
}

// bytes from data at position; the file is lengthened first where needed.
bool WriteAt(int64_t position, const void* data, int32_t bytes) {
  ByteFile& file = State_StimBase.handle.dataFile;
  if (!CheckEnd(position + bytes)) return false;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return WriteFailed("getting the data file's length");
  if (length < position && !SetLength_IOBytes(file, static_cast<int32_t>(position))) {
    return WriteFailed("lengthening the data file");
  }
  if (!SetPosition_IOBytes(file, 0, static_cast<int32_t>(position))) return WriteFailed("positioning in the data file");
  if (!Write_IOBytes(file, bytes, data)) return WriteFailed("writing trace data");
  return true;
}

// One piece of `bytes` bytes from `from` to `to`, through the scratch vector.
bool CopyPiece(int64_t from, int64_t to, int32_t bytes) {
  ByteFile& file = State_StimBase.handle.dataFile;
  int32_t n = bytes;
  return SetPosition_IOBytes(file, 0, static_cast<int32_t>(from)) &&
         Read_IOBytes(file, n, State_StimBase.scratchVector) && n == bytes &&
         SetPosition_IOBytes(file, 0, static_cast<int32_t>(to)) && Write_IOBytes(file, n, State_StimBase.scratchVector);
}

// Moves a trace's bytes down to `to` in pieces of the scratch vector's size.
// Where the new place reaches into the old one, the pieces moved before a
// failing one have overwritten the trace's first bytes at the old place;
// they are written back from their copy below (last piece first, as that copy
// may itself reach into what is written back), so that the trace, which
// stays described at its old place, stays whole there.
bool MoveData(int64_t from, int64_t to, int64_t bytes) {
  const int32_t piece = State_StimBase.scratchBytes;
  if (State_StimBase.scratchVector == nullptr || piece <= 0) return false;
  int64_t done = 0;
  while (done < bytes) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(piece, bytes - done));
    if (!CopyPiece(from + done, to + done, n)) break;
    done += n;
  }
  if (done == bytes) return true;
  const int64_t overwritten = to + done - from;
  for (int64_t end = overwritten; end > 0;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(piece, end));
    end -= n;
    if (!CopyPiece(to + end, from + end, n)) {
      WriteAlertLine_TermIO("## ATTENTION: a trace is damaged by the failed compaction ! ##");
      return false;
    }
  }
  return false;
}

// A broken-off sweep's stored sequence describes what was recorded: the
// continuous last segment lasts as long as the trace's points reach.
void AdjustContinuousSegment(int32_t order) {
  const ContinuousRun& r = Run_Continuous;
  const PulsedTrace& t = T(r.OrderedTraces[order]);
  TreeNode da = r.DaSources[order];
  const int32_t last = Count_Stim(da);
  TreeNode segment = last > 0 ? Child_Stim(da, last) : nullptr;
  if (segment == nullptr || AsSegment_Stim(segment)->segClass != static_cast<uint8_t>(SegmentClass::Continuous)) return;
  int64_t first = 0, count = 0;
  SegmentPoints_StimDecode(AqDescr_StimRun.SweepNumber, r.Sequence, da, t.xInterval, last, first, count);
  AsSegment_Stim(segment)->duration = static_cast<double>(std::max<int64_t>(0, t.dataPoints - first)) * t.xInterval;
}

bool Computed(const PulsedTrace& t) {
  return static_cast<uint8_t>(t.adcMode) == static_cast<uint8_t>(AdcInputKind::Computed);
}

bool ChunkWise(int32_t order) {
  const ContinuousRun& r = Run_Continuous;
  const PulsedTrace& t = T(r.OrderedTraces[order]);
  return t.delayed || AsChannel_Stim(r.AdSources[order])->buildInstruction[0] != '\0' ||
         PhotoChunkWise_Continuous(order);
}

// The lock-in's and the spectroscopy's traces: filled by them, never by
// trace math.
bool Filled(const PulsedTrace& t) { return LockInFills_Continuous(t) || ChirpFills_Continuous(t); }

// Computed traces were computed chunk by chunk, or once by the online
// analysis (NOCONT: stored whole now). What the program's own trace math
// computes without an instruction of the channel is made from the whole
// sweep once it is in: its formulas read the other traces in memory, which
// hold the sweep only when it fit the trace buffers.
void ComputeTraces() {
  ContinuousRun& r = Run_Continuous;
  // The lock-in filled its traces' buffers block by block; the
  // spectroscopy summed the chirps as they came.
  LockInResults_Continuous();
  ChirpResults_Continuous();
  bool any = false;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    if (Filled(t)) {
      if (t.samples != nullptr) StoreTraceChunk_Continuous(i, t.samples, t.loadedPoints);
      continue;
    }
    if (Computed(t) && t.delayed && t.samples != nullptr) StoreTraceChunk_Continuous(i, t.samples, t.loadedPoints);
    any = any || (Computed(t) && !ChunkWise(i));
  }
  if (!any) return;
  if (r.Limited) {
    WriteAlertLine_TermIO("## Computed traces need the whole sweep in memory: not computed for this recording! ##");
    return;
  }
  // A formula covers what its operands recorded.
  int64_t recorded = 0;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    if (t.samples != nullptr && !Computed(t)) t.loadedPoints = static_cast<int32_t>(r.PointsDone[i]);
    if (r.OrderedTraces[i] == r.ReferenceTrace) recorded = r.PointsDone[i];
  }
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    if (t.samples != nullptr && Computed(t) && !ChunkWise(i) && !Filled(t)) {
      t.loadedPoints = static_cast<int32_t>(std::min<int64_t>(t.dataPoints, recorded));
    }
  }
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    TreeNode node = r.OrderedTraces[i];
    PulsedTrace& t = T(node);
    if (!Computed(t) || ChunkWise(i) || t.samples == nullptr || Filled(t)) continue;
    char message[128] = {};
    if (!ComputeTraceMath_SweepReadout(r.SweepRecord, node, StrVar(message))) {
      WriteAlertLine_TermIO(StrRef::FromC(message));
      continue;
    }
    GetTraceYrange_DataFile(node, t.samples, t.loadedPoints);
    StoreTraceChunk_Continuous(i, t.samples, t.loadedPoints);
  }
}

int32_t OrderOf(TreeNode trace) {
  const ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    if (r.OrderedTraces[i] == trace) return i;
  }
  return -1;
}

}  // namespace

bool CalculateInterleaveParameter_Continuous(TreeNode sweep, int32_t position) {
  const int32_t traces = Entries_Tree(sweep);
  int64_t largest = 0, smallest = INT64_MAX;
  int32_t qualified = 0;
  for (int32_t n = 1; n <= traces; ++n) {
    const PulsedTrace& t = T(Get_Tree(sweep, n));
    if (!Stored(Get_Tree(sweep, n)) || t.dataPoints <= kInterleaveAbove) continue;
    largest = std::max(largest, Bytes(t, t.dataPoints));
    smallest = std::min(smallest, Bytes(t, t.dataPoints));
    ++qualified;
  }
  if (qualified == 0) return false;
  const int64_t blocks =
      std::max<int64_t>(1, ((largest + 7999999) / 8000000 + (smallest + 999999) / 1000000) / 2);
  int64_t offset = position;
  int64_t skip = 0;
  for (int32_t n = 1; n <= traces; ++n) {
    TreeNode node = Get_Tree(sweep, n);
    PulsedTrace& t = T(node);
    if (!Stored(node)) continue;
    if (qualified > 1 && t.dataPoints > kInterleaveAbove) {
      const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
      const int64_t size = (Bytes(t, t.dataPoints) / blocks + b - 1) / b * b;
      t.interleaveSize = static_cast<int32_t>(size);
      skip += size;
    } else {
      t.interleaveSize = t.interleaveSkip = 0;
      // A place beyond the 32-bit range stays at its end, where the first
      // write meets the 2 GB stop.
      t.dataOffset = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
      offset += Bytes(t, t.dataPoints);
    }
  }
  if (qualified == 1) return false;
  for (int32_t n = 1; n <= traces; ++n) {
    PulsedTrace& t = T(Get_Tree(sweep, n));
    if (t.interleaveSize <= 0) continue;
    t.interleaveSkip = static_cast<int32_t>(skip);
    t.dataOffset = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
    offset += t.interleaveSize;
  }
  return true;
}

bool StoreTraceChunk_Continuous(int32_t order, const float* samples, int32_t points) {
  ContinuousRun& r = Run_Continuous;
  if (points <= 0) return true;
  TreeNode node = r.OrderedTraces[order];
  PulsedTrace& t = T(node);
  points = static_cast<int32_t>(std::min<int64_t>(points, t.dataPoints - r.PointsDone[order]));
  if (points <= 0) return true;
  if (!Stored(node) || !State_StimBase.handle.dataFile.open) {
    r.PointsDone[order] += points;
    return true;
  }
  t.dataKind = static_cast<uint16_t>((t.dataKind & ~LittleEndian_DataKind) | (IsLittleEndian() ? 1u : 0u));
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  void* scratch = State_StimBase.scratchVector;
  const int32_t perPiece = State_StimBase.scratchBytes / b;
  if (scratch == nullptr || perPiece <= 0 || t.scaleFactor == 0.0) return WriteFailed("converting trace data");
  const double memoryOffset =
      t.scaleOffset + (t.dataFormat == kInt16_DataFormat || t.dataFormat == kInt32_DataFormat ? t.integerOffset : 0.0);
  for (int32_t done = 0; done < points;) {
    const int32_t n = std::min(perPiece, points - done);
    if (!ConvertFormat_VectorUt(kReal32_DataFormat, t.dataFormat, samples + done, scratch, n, 1.0 / t.scaleFactor,
                                -memoryOffset / t.scaleFactor, false, true)) {
      return WriteFailed("converting trace data");
    }
    int64_t at = Bytes(t, r.PointsDone[order] + done);
    const int64_t bytes = int64_t{n} * b;
    int64_t written = 0;
    while (written < bytes) {
      int64_t position = 0, part = bytes - written;
      if (t.interleaveSize > 0) {
        const int64_t within = at % t.interleaveSize;
        position = t.dataOffset + at / t.interleaveSize * t.interleaveSkip + within;
        part = std::min(part, t.interleaveSize - within);
      } else {
        position = t.dataOffset + at;
      }
      if (!WriteAt(position, static_cast<const char*>(scratch) + written, static_cast<int32_t>(part))) return false;
      r.WrittenEnd[order] = std::max(r.WrittenEnd[order], position + part);
      written += part;
      at += part;
    }
    if (State_StimBase.glp) {
      t.dataCRC += static_cast<uint32_t>(t.dataFormat == kInt16_DataFormat ? Checksum16_VectorInt(scratch, n * b)
                                                                           : Checksum32_VectorInt(scratch, n * b));
    }
    done += n;
  }
  r.PointsDone[order] += points;
  return true;
}

void KeepRecorded_Continuous() {
  ContinuousRun& r = Run_Continuous;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!r.StoreData || Settings_Setup.FileFlush == 0 || !Storing_FileIO() || r.SweepRecord == nullptr) return;
  const double time = Now_StimRun();
  if (time < r.NextTreeUpdate) return;
  r.NextTreeUpdate = time + TreeUpdate_Continuous;
  // The records say what is on the disk; the layout keeps the planned counts.
  int32_t planned[Traces_Continuous] = {};
  int64_t end = 0;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    planned[i] = t.dataPoints;
    t.dataPoints = static_cast<int32_t>(std::min<int64_t>(t.dataPoints, r.PointsDone[i]));
    if (Stored(r.OrderedTraces[i]) && t.dataPoints > 0) end = std::max(end, TraceEnd_DataFile(t));
  }
  // An interleaved trace's last block counts whole, though only its first
  // bytes may be written yet.
  ByteFile& file = State_StimBase.handle.dataFile;
  int32_t length = 0;
  const bool covered = end <= FileLimit_DataFile() && GetLength_IOBytes(file, length) &&
                       (length >= end || SetLength_IOBytes(file, static_cast<int32_t>(end)));
  if (covered) KeepSweep_FileIO(d.CurrentGroup, r.SeriesRecord, r.SweepRecord, IsStored_TreeFiles(r.SweepRecord));
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) T(r.OrderedTraces[i]).dataPoints = planned[i];
}

bool Stored_Continuous() {
  if (!Running_Continuous) return false;
  ContinuousRun& r = Run_Continuous;
  TreeHandle& h = State_StimBase.handle;
  TreeNode sweep = r.SweepRecord;
  if (sweep == nullptr) return false;
  const bool broken = State_StimBase.runStatus == RunStatus::Break || r.BrokenOff;
  const bool discard = broken && r.StoreData && !Stopped_Continuous;
  r.Discarded = broken && !Stopped_Continuous;
  if (!r.Discarded) ComputeTraces();
  // Where the next trace's data belong: behind the one before, whether that
  // one was moved down or had to stay where it was.
  int64_t next = h.writePosition;
  int64_t end = h.writePosition;
  bool compactFailed = false;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TreeNode node = Get_Tree(sweep, n);
    PulsedTrace& t = T(node);
    const int32_t order = OrderOf(node);
    const bool stored = Stored(node);
    if (discard && GetStore_Tree(node)) MarkNotStored(node, t.label, sizeof t.label);
    if (order < 0) continue;
    const int64_t done = r.PointsDone[order];
    t.dataPoints = static_cast<int32_t>(std::min<int64_t>(t.dataPoints, done));
    if (!stored || discard || t.dataPoints <= 0) continue;
    if (t.interleaveSize > 0) {
      end = std::max(end, r.WrittenEnd[order]);
      continue;
    }
    const int64_t place = next;
    if (broken && place < t.dataOffset) {
      // Compacted: the next sweep starts right behind the recorded data.
      if (MoveData(t.dataOffset, place, Bytes(t, t.dataPoints))) {
        t.dataOffset = static_cast<int32_t>(place);
        r.WrittenEnd[order] = place + Bytes(t, t.dataPoints);
      } else {
        compactFailed = true;
        WriteAlertLine_TermIO("## ATTENTION: compacting data file failed after break ! ##");
        std::string line = "##            Message in trace \"" + std::string(t.label) + "\" ##";
        WriteLine_TermIO(StrRef::FromC(line.c_str()));
      }
    }
    if (broken) AdjustContinuousSegment(order);
    next = std::max(next, int64_t{t.dataOffset}) + Bytes(t, t.dataPoints);
    end = std::max(end, next);
  }
  // Never inside anything written: behind every trace's last byte (a failed
  // compaction leaves a trace where it was).
  if (compactFailed) {
    for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) end = std::max(end, r.WrittenEnd[i]);
  }
  if (discard) {
    PulsedSweep& w = *static_cast<PulsedSweep*>(sweep);
    MarkNotStored(sweep, w.label, sizeof w.label);
    if (w.sweepCount <= 1 && r.SeriesRecord != nullptr) {
      PulsedSeries& s = *static_cast<PulsedSeries*>(r.SeriesRecord);
      MarkNotStored(r.SeriesRecord, s.label, sizeof s.label);
      if (r.Sequence != nullptr) SetStore_Tree(r.Sequence, false);
      TreeNode amplifier = GetSeries_AmplTree(s.amplStateRef);
      if (amplifier != nullptr) SetStore_Tree(amplifier, false);
    }
  } else {
    h.writePosition = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
  }
  // The records written while it ran give way to those of the finished sweep.
  if (IsStored_TreeFiles(sweep) && r.StoreData && Settings_Setup.FileFlush != 0 && Storing_FileIO()) {
    AppendSweep_FileIO(AqDescr_StimRun.CurrentGroup, r.SeriesRecord, sweep, true);
  }
  // The display reads a sweep that did not fit the trace buffers from the file.
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    const bool whole = !r.Limited && t.samples != nullptr && t.dataPoints <= r.TraceBufferSize;
    if (!whole) t.samples = nullptr;
    t.loadedPoints = whole ? t.dataPoints : 0;
  }
  if (!discard) FlushSweep_StimRun();
  return true;
}
