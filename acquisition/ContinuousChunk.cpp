// Chunk-wise acquisition: turning the raw samples that arrived in the ring
// into trace points. Each trace takes its share segment by segment (stored
// segments compressed, others only counted), measures its zero offset on the
// way, is tested against its channel's break level, widens its Y range and
// hands its chunk to the storage.
#include "acquisition/Continuous.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunImaging.h"
#include "amplifier/AmplProcs.h"
#include "acquisition/SweepReadout.h"
#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "display/ParserProcs.h"
#include "display/TraceMath.h"
#include "base/TermIO.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDigitalInput = 16;

const StimulationRecord& S(TreeNode n) { return *AsStimulation_Stim(n); }
const StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// Work areas of the chunk path: raw samples taken out of the ring (a group of
// compressed samples may lie across its end) and the points of one piece.
// They grow to the largest piece once and are kept.
std::vector<int16_t> rawPiece;
std::vector<float> pointPiece;
// The sweep's traces at a photometry chunk's place, and what photometry
// makes of a computed trace in this sweep.
std::vector<PhotoChunk_StimRun> photoViews;
enum class PhotoState : uint8_t { NotAsked, ChunkWise, Missing };
PhotoState photoChunks[Traces_Continuous] = {};

struct Input {
  const int16_t* ring = nullptr;
  double factor = 1.0;
  double offset = 0.0;
  uint16_t mask = 0;
};

// The largest piece of raw samples the run state's scratch vector can
// convert at once.
int32_t PieceLimit() {
  const int32_t bytes = State_StimBase.scratchBytes;
  return std::max(1024, bytes / 8);
}

bool FindInput(int32_t order, Input& in) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const ContinuousRun& r = Run_Continuous;
  const StimChannelRecord& c = C(r.AdSources[order]);
  int32_t input = c.adcChannel;
  if (c.adcInputKind == static_cast<uint8_t>(AdcInputKind::DigitalWord)) {
    input = kDigitalInput;
    in.mask = Settings_Setup.ADBoard == 0 ? 0x3FFF : 0xFFFF;
  } else if (c.adcInputKind == static_cast<uint8_t>(AdcInputKind::DigitalBit)) {
    input = kDigitalInput;
    in.mask = static_cast<uint16_t>(1u << (c.adcChannel & 15));
  } else {
    FixupAdcFactor_Ymp5n(&T(r.OrderedTraces[order]), input, r.SlowSamples, in.factor, in.offset);
  }
  const int32_t inputs = std::clamp(S(r.Sequence).actualAdcChannels, 0, ListEntries_StimRun);
  for (int32_t j = 0; j < inputs; ++j) {
    if (d.AdcList[j] == input && AdcBufferAdr_ContAlloc(j) != nullptr) {
      in.ring = AdcBufferAdr_ContAlloc(j);
      return true;
    }
  }
  WriteAlertLine_TermIO("## AD-channel not found in input data! ##");
  return false;
}

// Raw samples [from, from + n) of the sweep out of the ring into rawPiece.
const int16_t* TakeRaw(const Input& in, int64_t from, int32_t n) {
  const ContinuousRun& r = Run_Continuous;
  // Room behind the piece for a shifted last group's unused samples.
  const size_t room = static_cast<size_t>(n) + static_cast<size_t>(r.CompressionMultiple);
  if (rawPiece.size() < room) rawPiece.resize(room);
  const int32_t position = static_cast<int32_t>(from % r.RingPoints);
  const int32_t first = std::min(n, r.RingPoints - position);
  std::copy_n(in.ring + position, first, rawPiece.data());
  std::copy_n(in.ring, n - first, rawPiece.data() + first);
  return rawPiece.data();
}

// The zero window of a trace in sweep samples; FALSE when its chunks give no
// zero offset.
bool ZeroWindow(int32_t order, int64_t& begin, int64_t& end) {
  const ContinuousRun& r = Run_Continuous;
  const StimulationRecord& s = S(r.Sequence);
  const int32_t zero = C(r.AdSources[order]).zeroSegment;
  if (!r.ZeroValid || zero <= 0) return false;
  int64_t first = 0, count = 0;
  SegmentSamples_StimDecode(AqDescr_StimRun.SweepNumber, r.Sequence, r.DaSources[order], zero, first, count);
  if (zero == s.dataStartSegment && s.dataStartTime > 0.5 * s.sampleInterval) {
    begin = first + Round_StimDecode(s.dataStartTime / s.sampleInterval);
    end = first + count;
  } else if (zero > s.dataStartSegment && s.dataStartTime == 0.0) {
    end = first + count;
    begin = end - count / 2;
  } else {
    return false;
  }
  return end > begin;
}

// Adds the raw samples [p, p + m) of `raw` that fall into the zero window.
void ZeroChunk(int32_t order, const Input& in, const int16_t* raw, int64_t p, int32_t m) {
  ContinuousRun& r = Run_Continuous;
  int64_t begin = 0, end = 0;
  if (r.ZeroDone[order] || !ZeroWindow(order, begin, end)) return;
  const int64_t from = std::max(begin, p), to = std::min(end, p + m);
  if (to > from) {
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i) sum += raw[i - p];
    r.ZeroSum[order] += (sum * in.factor + static_cast<double>(to - from) * in.offset) / static_cast<double>(end - begin);
  }
  if (p + m >= end) {
    r.ZeroDone[order] = true;
    T(r.OrderedTraces[order]).zeroOffset = r.ZeroSum[order];
  }
}

// Compresses m raw samples (a whole number of groups) into pointPiece; the
// number of points, -1 when the kernel refused. A group starts
// CompressionSkip + CompressionOffset samples into its place and never reads
// past it.
int32_t CompressPiece(int32_t order, const Input& in, const int16_t* raw, int32_t m) {
  const StimChannelRecord& c = C(Run_Continuous.AdSources[order]);
  const int32_t factor = std::max(1, c.compression);
  const int32_t skip = factor > 1 ? c.compressionSkip : 0;
  const int32_t shift = factor > 1 ? c.compressionSkip + c.compressionOffset : 0;
  const int32_t groups = m / factor;
  if (groups <= 0) return 0;
  if (pointPiece.size() < static_cast<size_t>(groups)) pointPiece.resize(static_cast<size_t>(groups));
  const bool mean = (c.compressionFlags & Mean_CompressionFlags) != 0;
  const bool filter = (c.compressionFlags & Filter_CompressionFlags) != 0;
  if (!Compress_VectorUt(raw + shift, pointPiece.data(), groups * factor, factor, mean ? skip : 0, in.factor,
                         in.offset, in.mask, kInt16_DataFormat, false, !mean, filter)) {
    return -1;
  }
  return groups;
}

// Hands `points` points of pointPiece, recorded during `segment`, to the
// break test, the Y range, the trace buffer, the lock-in and the storage.
bool Deliver(int32_t order, int32_t points, int32_t segment) {
  ContinuousRun& r = Run_Continuous;
  PulsedTrace& t = T(r.OrderedTraces[order]);
  const float* chunk = pointPiece.data();
  bool refreshRequest = true, refreshDone = false;
  if (!ProcessData_Ymp5n(C(r.AdSources[order]), t, chunk, points, true, r.FirstChunk, refreshRequest, refreshDone)) {
    r.DataBroke = true;
    r.BrokenOff = true;
  }
  // A wavelength of photometry loses its background before anything sees it.
  PhotoChunk_StimRun self{r.OrderedTraces[order], pointPiece.data(), points, points};
  int32_t count = points;
  ComputePhotoChunk_StimRun(r.Sequence, r.SeriesRecord, std::span(&self, 1), 0, count);
  const double lowBefore = t.yMin, highBefore = t.yMax;
  const bool validBefore = t.yRangeValid && (lowBefore != 0.0 || highBefore != 0.0);
  GetTraceYrange_DataFile(r.OrderedTraces[order], chunk, points);
  if (validBefore) {
    t.yMin = std::min(t.yMin, lowBefore);
    t.yMax = std::max(t.yMax, highBefore);
  }
  // The trace buffer keeps the latest pass of the sweep.
  float* buffer = t.samples;
  const int32_t size = r.TraceBufferSize;
  if (buffer != nullptr && size > 0) {
    const int32_t at = static_cast<int32_t>(r.PointsDone[order] % size);
    const int32_t first = std::min(points, size - at);
    std::copy_n(chunk, first, buffer + at);
    std::copy_n(chunk + first, std::min(points - first, size), buffer);
  }
  if (r.ChunkPoints[order] == 0) r.ChunkStart[order] = static_cast<int32_t>(r.PointsDone[order] % std::max(1, size));
  r.ChunkPoints[order] += points;
  LockInChunk_Continuous(order, segment, chunk, points);
  ChirpChunk_Continuous(order, chunk, points);
  return StoreTraceChunk_Continuous(order, chunk, points);
}

// The segment-wise walk over the raw samples that arrived for one trace.
bool CompressSegments(int32_t order, const Input& in) {
  ContinuousRun& r = Run_Continuous;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const PulsedTrace& t = T(r.OrderedTraces[order]);
  const StimChannelRecord& c = C(r.AdSources[order]);
  const int32_t factor = std::max(1, c.compression);
  TreeNode da = r.DaSources[order];
  const int32_t segments = Count_Stim(da);
  const int64_t traceRaw = int64_t{t.dataPoints} * factor;
  for (;;) {
    const int64_t p = r.PointsDone[order] * factor + r.SkippedSamples[order];
    int64_t n = r.SamplesRead - p;
    if (n < factor || r.PointsDone[order] >= t.dataPoints) return true;
    int32_t k = 1;
    int64_t first = 0, count = 0, end = 0;
    for (; k <= segments; ++k) {
      SegmentSamples_StimDecode(d.SweepNumber, r.Sequence, da, k, first, count);
      end = first + count;
      if (end > p) break;
    }
    // A group that does not fit the rest of a stored segment goes on into
    // the next one and takes its storing.
    bool stored = true;
    int64_t m = 0;
    for (;;) {
      if (k > segments) {
        m = traceRaw + r.SkippedSamples[order] - p;
        break;
      }
      stored = SegmentStored_StimDecode(Child_Stim(da, k));
      m = end - p;
      if (m < factor && k == segments) m = traceRaw + r.SkippedSamples[order] - p;
      if (!stored || m >= factor || k == segments) break;
      ++k;
      SegmentSamples_StimDecode(d.SweepNumber, r.Sequence, da, k, first, count);
      end = first + count;
    }
    if (m <= 0) return true;
    m = std::min<int64_t>({m, n, PieceLimit()});
    if (!stored) {
      const int16_t* raw = TakeRaw(in, p, static_cast<int32_t>(m));
      ZeroChunk(order, in, raw, p, static_cast<int32_t>(m));
      r.SkippedSamples[order] += m;
      continue;
    }
    m = std::min<int64_t>(m, (int64_t{t.dataPoints} - r.PointsDone[order]) * factor);
    m -= m % factor;
    if (m < factor) return true;
    const int16_t* raw = TakeRaw(in, p, static_cast<int32_t>(m));
    ZeroChunk(order, in, raw, p, static_cast<int32_t>(m));
    const int32_t points = CompressPiece(order, in, raw, static_cast<int32_t>(m));
    if (points < 0) return false;
    if (points == 0) return true;
    if (!Deliver(order, points, k)) return false;
  }
}

}  // namespace

bool ProcessAndStore_Continuous() {
  ContinuousRun& r = Run_Continuous;
  if (r.FirstChunk) std::fill(std::begin(photoChunks), std::end(photoChunks), PhotoState::NotAsked);
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    r.ChunkPoints[i] = 0;
    const PulsedTrace& t = T(r.OrderedTraces[i]);
    const uint8_t kind = C(r.AdSources[i]).adcInputKind;
    // Computed traces are made from the finished sweep.
    if ((t.dataKind & Virtual_DataKind) != 0 || kind < static_cast<uint8_t>(AdcInputKind::Analog) ||
        kind > static_cast<uint8_t>(AdcInputKind::DigitalBit)) {
      continue;
    }
    Input in;
    if (!FindInput(i, in)) return false;
    if (!CompressSegments(i, in)) return false;
    if (r.WriteFailed) return false;
  }
  r.FirstChunk = false;
  return true;
}

namespace {

bool IsComputed(const PulsedTrace& t) {
  return static_cast<uint8_t>(t.adcMode) == static_cast<uint8_t>(AdcInputKind::Computed);
}

StrRef Instruction(int32_t order) { return StrRef(C(Run_Continuous.AdSources[order]).buildInstruction); }

int32_t OrderOfCount(int32_t count) {
  const ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    if (T(r.OrderedTraces[i]).traceCount == count) return i;
  }
  return -1;
}

int32_t ReferenceOrder() {
  const ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    if (r.OrderedTraces[i] == r.ReferenceTrace) return i;
  }
  return 0;
}

// The points the computed trace being made had before the piece, and
// whether an operand had none beyond them.
int64_t mathDone = 0;
bool mathEmpty = false;

// The operands of chunk-wise trace math: each trace's samples at the chunk's
// place in its buffer, as many as it holds beyond the computed trace's
// points (a computed operand takes the reference trace's chunk). A computed
// trace shares its operands' points, so operands compressed alike give it
// their fewer points, not the reference trace's.
bool ChunkOperandResolver(int32_t traceCount, TreeNode, TreeNode& trace, float*& samples, int32_t& points,
                          StrVar errorText) {
  ContinuousRun& r = Run_Continuous;
  samples = nullptr;
  const int32_t order = OrderOfCount(traceCount);
  if (order < 0) {
    points = 0;
    const std::string text = "Trace-" + std::to_string(traceCount) + " not found";
    Assign_Strings(errorText, StrRef::FromC(text.c_str()));
    return false;
  }
  trace = r.OrderedTraces[order];
  PulsedTrace& t = T(trace);
  const int64_t ahead = IsComputed(t) ? r.ChunkPoints[ReferenceOrder()] : r.PointsDone[order] - mathDone;
  const int32_t chunk = static_cast<int32_t>(std::clamp<int64_t>(ahead, 0, INT32_MAX));
  const int32_t room = r.TraceBufferSize - r.MathOffset;
  const int32_t available = std::max(0, std::min({chunk, r.MathPoints > 0 ? r.MathPoints : chunk, room}));
  if (t.samples != nullptr && available > 0) samples = t.samples + r.MathOffset;
  if (available <= 0) mathEmpty = true;
  points = samples != nullptr ? (points <= 0 ? available : std::min(points, available)) : 0;
  r.MathPoints = points > 0 ? points : r.MathPoints;
  return true;
}

// Photometry's ratio or calcium trace of `order`: as many points as its W1
// and W2 hold beyond it, computed at its place in the trace buffers (in two
// steps where the buffers' end lies between), then stored. `handled` is
// FALSE for any other trace.
bool PhotoChunk(int32_t order, bool& handled) {
  ContinuousRun& r = Run_Continuous;
  handled = false;
  TreeNode node = r.OrderedTraces[order];
  PulsedTrace& t = T(node);
  const int32_t size = r.TraceBufferSize;
  if (photoChunks[order] == PhotoState::Missing) {
    handled = true;
    return true;
  }
  if (C(r.AdSources[order]).photoKind == 0 || t.samples == nullptr || size <= 0) return true;
  for (int32_t step = 0; step < 2; ++step) {
    const int64_t done = r.PointsDone[order];
    const int32_t at = static_cast<int32_t>(done % size);
    photoViews.clear();
    for (int32_t j = 0; r.OrderedTraces[j] != nullptr; ++j) {
      const PulsedTrace& o = T(r.OrderedTraces[j]);
      const int64_t ahead = j == order ? 0 : std::clamp<int64_t>(r.PointsDone[j] - done, 0, size - at);
      photoViews.push_back({r.OrderedTraces[j], o.samples != nullptr ? o.samples + at : nullptr,
                            static_cast<int32_t>(ahead), size - at});
    }
    int32_t count = 0;
    if (!ComputePhotoChunk_StimRun(r.Sequence, r.SeriesRecord, photoViews, static_cast<size_t>(order), count))
      return true;
    handled = true;
    photoChunks[order] = count < 0 ? PhotoState::Missing : PhotoState::ChunkWise;
    if (count <= 0) return true;
    float* chunk = t.samples + at;
    GetTraceYrange_DataFile(node, chunk, count);
    if (r.ChunkPoints[order] == 0) r.ChunkStart[order] = at;
    r.ChunkPoints[order] += count;
    if (!StoreTraceChunk_Continuous(order, chunk, count)) return false;
  }
  return true;
}

}  // namespace

bool PerSweepMath_Continuous(TreeNode trace) { return trace != nullptr && T(trace).delayed; }

bool PhotoChunkWise_Continuous(int32_t order) {
  return order >= 0 && order < Traces_Continuous && photoChunks[order] != PhotoState::NotAsked;
}

bool ImagingChunk_Continuous(bool& complete) {
  ContinuousRun& r = Run_Continuous;
  complete = true;
  if (!r.UseImaging) return true;
  const int32_t size = r.TraceBufferSize;
  photoViews.clear();
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    const int32_t at = size > 0 ? static_cast<int32_t>(r.PointsDone[i] % size) : 0;
    const bool open = IsComputed(t) && t.samples != nullptr && size > 0;
    photoViews.push_back({r.OrderedTraces[i], open ? t.samples + at : nullptr, 0, open ? size - at : 0});
    // The partner's ROI traces (kinds 11 to 15) are filled by it alone, never
    // by trace math at the sweep's end, whether or not values came.
    const int32_t kind = C(r.AdSources[i]).photoKind;
    if (IsComputed(t) && kind >= 11 && kind <= 15) photoChunks[i] = PhotoState::ChunkWise;
  }
  ImagingProcessChunk_StimRun(photoViews);
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    const PhotoChunk_StimRun& v = photoViews[static_cast<size_t>(i)];
    if (v.points <= 0 || v.samples == nullptr) continue;
    GetTraceYrange_DataFile(r.OrderedTraces[i], v.samples, v.points);
    r.ChunkStart[i] = static_cast<int32_t>(v.samples - T(r.OrderedTraces[i]).samples);
    r.ChunkPoints[i] = v.points;
    if (!StoreTraceChunk_Continuous(i, v.samples, v.points)) return false;
  }
  complete = ImagingSweepAcquired_StimRun(true);
  if (!complete || !AllSamplesIn_Continuous()) return true;
  // The sweep ends: a frame that never came is no value, and the ROI traces
  // keep a point for every cycle, where values that come late find room.
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    const int32_t kind = C(r.AdSources[i]).photoKind;
    if (!IsComputed(t) || kind < 11 || kind > 15 || t.samples == nullptr || size <= 0) continue;
    const int32_t at = static_cast<int32_t>(r.PointsDone[i] % size);
    const int32_t left = static_cast<int32_t>(std::clamp<int64_t>(t.dataPoints - r.PointsDone[i], 0, size - at));
    if (left <= 0) continue;
    std::fill_n(t.samples + at, left, std::numeric_limits<float>::quiet_NaN());
    r.ChunkStart[i] = at;
    r.ChunkPoints[i] = left;
    if (!StoreTraceChunk_Continuous(i, t.samples + at, left)) return false;
  }
  return true;
}

bool ProcessTraceMathChunkwise_Continuous() {
  ContinuousRun& r = Run_Continuous;
  const int32_t reference = ReferenceOrder();
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    TreeNode node = r.OrderedTraces[i];
    PulsedTrace& t = T(node);
    r.ChunkPoints[i] = IsComputed(t) ? 0 : r.ChunkPoints[i];
    bool photometry = false;
    if (IsComputed(t) && !t.delayed && !PhotoChunk(i, photometry)) return false;
    if (photometry || !IsComputed(t) || t.delayed || Instruction(i).length() == 0 || t.samples == nullptr) continue;
    const int32_t size = std::max(1, r.TraceBufferSize);
    int32_t left = r.ChunkPoints[reference];
    int32_t at = static_cast<int32_t>(r.PointsDone[i] % size);
    r.ChunkStart[i] = at;
    // A chunk that reaches the buffer's end goes on at its start.
    while (left > 0) {
      r.MathOffset = at;
      r.MathPoints = std::min(left, size - at);
      mathDone = r.PointsDone[i];
      mathEmpty = false;
      const int32_t wanted = r.MathPoints;
      char message[128] = {};
      if (!Compute_TraceMath(Instruction(i), ChunkOperandResolver, t.traceCount, r.SweepRecord, r.MathFirstChunk,
                             StrVar(message))) {
        WriteAlertLine_TermIO(StrRef::FromC(message));
        return false;
      }
      const int32_t points = mathEmpty ? 0 : std::min(r.MathPoints, wanted);
      if (points <= 0) break;
      const float* chunk = t.samples + at;
      GetTraceYrange_DataFile(node, chunk, points);
      r.ChunkPoints[i] += points;
      if (!StoreTraceChunk_Continuous(i, chunk, points)) return false;
      r.MathFirstChunk = false;
      // Operands that ran out before the piece's end have nothing further.
      if (points < wanted) break;
      left -= points;
      at = (at + points) % size;
    }
  }
  return true;
}

void SubtractZero_Continuous() {
  ContinuousRun& r = Run_Continuous;
  if (!r.ZeroValid) return;
  const int32_t size = r.TraceBufferSize;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    int64_t begin = 0, end = 0;
    if (t.samples == nullptr || size <= 0 || !ZeroWindow(i, begin, end)) continue;
    if (!r.ZeroDone[i]) {
      r.PendingZeroPoints[i] += r.ChunkPoints[i];
      continue;
    }
    const int64_t points = std::min<int64_t>(r.ChunkPoints[i] + r.PendingZeroPoints[i], size);
    r.PendingZeroPoints[i] = 0;
    if (!Settings_Setup.SubtractZero || t.zeroOffset == 0.0 || points <= 0) continue;
    const float zero = static_cast<float>(t.zeroOffset);
    // The points end where the trace's processed points end.
    int64_t k = ((r.PointsDone[i] - points) % size + size) % size;
    for (int64_t n = 0; n < points; ++n, k = (k + 1) % size) t.samples[k] -= zero;
  }
}

void CallOnlineAnalysis_Continuous(bool now) {
  ContinuousRun& r = Run_Continuous;
  if (!r.AnalysisPending || r.ReferenceTrace == nullptr) return;
  if (!now && r.PointsDone[ReferenceOrder()] < r.AnalysisPoints) return;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // The analysis reads the whole sweep so far through the traces' loaded
  // points; afterwards they are what they were.
  int32_t loaded[Traces_Continuous] = {}, first[Traces_Continuous] = {};
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    loaded[i] = t.loadedPoints;
    first[i] = t.firstLoadedPoint;
    t.firstLoadedPoint = 0;
    if (!t.delayed) t.loadedPoints = static_cast<int32_t>(std::min<int64_t>(r.PointsDone[i], r.TraceBufferSize));
  }
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    TreeNode node = r.OrderedTraces[i];
    PulsedTrace& t = T(node);
    if (!t.delayed || !IsComputed(t) || t.samples == nullptr) continue;
    t.loadedPoints = static_cast<int32_t>(std::min<int64_t>(t.dataPoints, r.AnalysisPoints));
    char message[128] = {};
    if (!Compute_TraceMath(Instruction(i), OnlinePulsed_TraceCountToDataAdr_ParserProcs, t.traceCount, r.SweepRecord,
                           true, StrVar(message))) {
      WriteAlertLine_TermIO(StrRef::FromC(message));
      t.loadedPoints = 0;
    }
    GetTraceYrange_DataFile(node, t.samples, t.loadedPoints);
    loaded[i] = t.loadedPoints;
  }
  const StimulationRecord& s = S(r.Sequence);
  AnalyseSweep_SweepReadout(r.SeriesRecord, r.SweepRecord, r.Sequence, d.SweepNumber <= 1,
                            d.SweepNumber == s.numberSweeps);
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    t.loadedPoints = loaded[i];
    t.firstLoadedPoint = first[i];
  }
  r.AnalysisPending = false;
}
