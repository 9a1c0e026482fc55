#include "acquisition/SweepReadout.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/HardLeakComp.h"
#include "amplifier/Ymp5n.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool NoCompute(TreeNode, TreeNode, TreeNode) { return true; }
void NoValues(TreeNode) {}
bool NoExternal(TreeNode, TreeNode, TreeNode, bool) { return true; }
bool NoImaging(TreeNode) { return true; }
bool NoMath(TreeNode, TreeNode, StrVar) { return true; }
bool NotSpecial(const PulsedTrace&) { return false; }
bool NoDrop(TreeNode) { return false; }
void NoAnalysis(TreeNode, TreeNode, TreeNode, bool, bool) {}
void NoMembrane(TreeNode) {}
void NoSeriesEnd() {}

Hooks_SweepReadout hooks{NoCompute, NoCompute, NoValues, NoExternal, NoImaging, NoMath,
                         NotSpecial, NotSpecial, NoDrop, NoAnalysis, NoMembrane, NoSeriesEnd};

constexpr int32_t kDigitalInput = 16;

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
const StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }
const StimulationRecord& S(TreeNode n) { return *AsStimulation_Stim(n); }
bool IsLeak(const PulsedTrace& t) { return (t.dataKind & Leak_DataKind) != 0; }

// The sequence the traces were made from: the file's copy once it exists.
TreeNode Sequence() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
}

// The raw samples of one sampled input.
struct Raw {
  const void* data = nullptr;
  uint8_t format = kInt16_DataFormat;  // real32 in slow acquisition (volts)
  int32_t count = 0;                   // samples that may be read

  double At(int32_t i) const {
    return format == kInt16_DataFormat ? static_cast<const int16_t*>(data)[i] : static_cast<const float*>(data)[i];
  }
  const void* From(int32_t i) const {
    return format == kInt16_DataFormat ? static_cast<const void*>(static_cast<const int16_t*>(data) + i)
                                       : static_cast<const void*>(static_cast<const float*>(data) + i);
  }
};

struct Scaling {
  double factor = 1.0;
  double offset = 0.0;
  uint16_t mask = 0;
};

// What one trace takes from one zuzev.
struct Take {
  int32_t index = 0;  // trace index in the sweep = its trace buffer
  TreeNode trace = nullptr;
  TreeNode ad = nullptr;  // AD source channel
  TreeNode da = nullptr;  // DA source channel
  Raw raw;                // no data for a computed trace
  Scaling scale;
  bool accumulate = false;
  bool hardLeak = false;  // the leak response hardware leak compensation plays back
};

// s samples from position start of the raw data compressed into target;
// returns FALSE when the kernel refuses (nothing stale may be stored then).
bool CopyAndCompress(const Take& k, int32_t start, int32_t s, float* target, int32_t& written) {
  const StimChannelRecord& c = C(k.ad);
  const int32_t factor = std::max(1, c.compression);
  const int32_t skip = std::max(0, c.compressionSkip);
  const int32_t outputs = s / factor;
  const int32_t tail = skip >= 1 ? (skip + factor - 1) / factor : 0;
  written = outputs;
  const int64_t begin = int64_t{start} + c.compressionOffset + skip;
  int64_t used = int64_t{s} - int64_t{tail} * factor;
  // Never before or behind the samples that were read.
  if (begin < 0) return false;
  used = std::min<int64_t>(used, k.raw.count - begin);
  if (used >= factor) {
    const bool mean = (c.compressionFlags & Mean_CompressionFlags) != 0;
    const bool filter = (c.compressionFlags & Filter_CompressionFlags) != 0;
    // A mean is taken over the samples after the skip (photometry's window
    // of a wavelength behind the light source's dead time), as in
    // continuous acquisition.
    const int32_t meanSkip = mean ? std::min(skip, factor - 1) : 0;
    if (!Compress_VectorUt(k.raw.From(static_cast<int32_t>(begin)), target, static_cast<int32_t>(used), factor,
                           meanSkip, k.scale.factor, k.scale.offset, k.scale.mask, k.raw.format, k.accumulate,
                           !mean, filter)) {
      return false;
    }
  }
  if (!k.accumulate) {
    const int32_t computed = used >= factor ? static_cast<int32_t>(used / factor) : 0;
    // The amplifier's read-outs follow every sweep; the sweep has ended, so
    // a break level met here stops nothing.
    bool refreshRequest = true;
    bool refreshDone = false;
    ProcessData_Ymp5n(c, T(k.trace), target, computed, true, false, refreshRequest, refreshDone);
    const int32_t zeroFrom = std::min(computed, outputs - std::min(tail, outputs));
    std::fill(target + zeroFrom, target + outputs, 0.0f);
  }
  return true;
}

// The zero offset from the raw samples of the zuzev: a window of the zero
// segment (its second half, or from the data start time on).
void MeasureZero(const Take& k, int32_t pointsRead, TreeNode sequence) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(sequence);
  const int32_t zero = C(k.ad).zeroSegment;
  TreeNode segment = Child_Stim(k.da, zero);
  if (segment == nullptr || s.sampleInterval <= 0.0) return;
  double start = 0.0;
  for (int32_t i = 1; i < zero; ++i) {
    TreeNode before = Child_Stim(k.da, i);
    if (d.LeakIndex > 0 && !SegmentStored_StimDecode(before)) continue;
    start += SegmentDuration_StimDecode(d.SweepNumber, sequence, k.da, before);
  }
  const double duration = SegmentDuration_StimDecode(d.SweepNumber, sequence, k.da, segment);
  double length = duration / 2.0;
  if (zero == s.dataStartSegment && s.dataStartTime > s.sampleInterval / 2.0) {
    start += s.dataStartTime;
    length = duration - s.dataStartTime;
  } else {
    start += duration / 2.0;
  }
  const int64_t first = static_cast<int64_t>(std::floor(start / s.sampleInterval));
  int64_t count = static_cast<int64_t>(std::floor(length / s.sampleInterval));
  count = std::min<int64_t>(count, std::min<int64_t>(pointsRead, k.raw.count) - first);
  if (first < 0 || count <= 0) return;
  // Sums of int16 samples are whole numbers far below 2^53: the exact sum is
  // the one a double accumulates in any order.
  double sum = 0.0;
  if (k.raw.format == kInt16_DataFormat) {
    sum = Sum_VectorInt(static_cast<const int16_t*>(k.raw.data) + first, static_cast<int32_t>(count));
  } else {
    for (int64_t i = first; i < first + count; ++i) sum += k.raw.At(static_cast<int32_t>(i));
  }
  const double offset = sum / static_cast<double>(count) * k.scale.factor + k.scale.offset;
  PulsedTrace& t = T(k.trace);
  t.zeroOffset = k.accumulate ? t.zeroOffset + offset : offset;
}

// Where the stored data of a leak pulse of other length than the main pulse
// begin: the data delay without the conditioning segments.
int64_t LeakSkip(TreeNode sequence) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(sequence);
  double conditioning = 0.0;
  double delay = DataDelay_StimDecode(d.SweepNumber, sequence, conditioning) - conditioning;
  return std::max<int64_t>(0, Round_StimDecode(delay / s.sampleInterval));
}

bool DataStartNotStored(TreeNode sequence, TreeNode da) {
  const StimulationRecord& s = S(sequence);
  if (s.dataStartSegment <= 0 || s.dataStartTime <= 0.0) return false;
  TreeNode segment = Child_Stim(da, s.dataStartSegment);
  return segment != nullptr && !SegmentStored_StimDecode(segment);
}

// The leak pulses' samples summed in the hardware-leak buffer, with the zero
// offset the leak template corrects. The averaged leak trace feeds it, once
// per leak zuzev: an individual leak trace or a second channel on the same
// input would add the same pulse again. The template reads only the samples
// every leak gave, never what an earlier sweep left behind them. FALSE: there
// is no buffer.
bool FeedHardLeak(const Take& k, int32_t pointsRead) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  float* buffer = GetHardLeakBuffer_StimGen();
  if (buffer == nullptr) return false;
  if (T(k.trace).leakCount != 0 || d.HardLeakFedIndex == d.LeakIndex) return true;
  const int64_t n = std::min<int64_t>({d.LeakPoints, pointsRead, k.raw.count, HardLeakBufferSamples_StimGen()});
  if (n <= 0) return true;
  const bool accumulate = d.LeakIndex > 1 && d.HardLeakFedIndex > 0;
  if (!Compress_VectorUt(k.raw.From(0), buffer, static_cast<int32_t>(n), 1, 0, k.scale.factor, k.scale.offset,
                         k.scale.mask, k.raw.format, accumulate, true, false)) {
    return true;
  }
  d.HardLeakOffset = T(k.trace).zeroOffset;
  const int32_t fed = static_cast<int32_t>(n);
  d.HardLeakPoints = accumulate ? std::min(d.HardLeakPoints, fed) : fed;
  d.HardLeakFedIndex = d.LeakIndex;
  return true;
}

bool CopyIntoTrace(const Take& k, int32_t pointsRead, TreeNode sequence) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(sequence);
  if (k.da == nullptr) return true;
  PulsedTrace& t = T(k.trace);
  float* target = TrcBufferAdr_ContAlloc(k.index);
  if (target == nullptr || s.sampleInterval <= 0.0) return true;
  const int32_t factor = std::max(1, C(k.ad).compression);
  int64_t skip = Round_StimDecode(t.xStart / s.sampleInterval);
  int64_t count = ChannelPoints_StimDecode(d.SweepNumber, sequence, k.da, k.ad);
  count = std::min<int64_t>({count, pointsRead / factor, AllocatedBytes_ContAlloc(k.index) / 4});
  if (count <= 0) return true;
  const bool leakZuzev = d.LeakIndex > 0;
  if (k.raw.data == nullptr) {
    std::fill(target, target + count, 0.0f);
  } else {
    if (C(k.ad).zeroSegment > 0 && C(k.ad).adcInputKind < static_cast<uint8_t>(AdcInputKind::Computed)) {
      MeasureZero(k, pointsRead, sequence);
    }
    // The leak samples of hardware leak compensation feed the amplifier's
    // leak template, and their leak trace as with any leak pulses: a leak
    // trace left empty could not be stored, and its sweep would be lost.
    if (leakZuzev && s.leakCompMode == 1 && k.hardLeak && !FeedHardLeak(k, pointsRead)) return true;
    const int32_t read = std::min(pointsRead, k.raw.count);
    if (d.MainPoints == d.LeakPoints || leakZuzev) {
      if (leakZuzev && d.MainPoints != d.LeakPoints) {
        skip = LeakSkip(sequence);
        if (DataStartNotStored(sequence, k.da)) skip -= Round_StimDecode(s.dataStartTime / s.sampleInterval);
        skip = std::max<int64_t>(0, skip);
      }
      const int64_t samples = std::min<int64_t>(count * factor, read - skip);
      if (samples < factor) return true;
      int32_t written = 0;
      if (!CopyAndCompress(k, static_cast<int32_t>(skip), static_cast<int32_t>(samples), target, written)) return false;
      count = written;
    } else {
      // The main pulse taken segment by segment; the remainder of a
      // compressed segment is carried into the next one.
      int64_t position = 0, carry = 0, out = 0;
      const int32_t segments = Count_Stim(k.da);
      for (int32_t i = 1; i <= segments; ++i) {
        TreeNode segment = Child_Stim(k.da, i);
        if (!SegmentInTemplate_StimDecode(d.SweepNumber, sequence, segment)) continue;
        int64_t n = Round_StimDecode(SegmentDuration_StimDecode(d.SweepNumber, sequence, k.da, segment) /
                                     s.sampleInterval) + carry;
        carry = 0;
        const bool stored = SegmentStored_StimDecode(segment);
        if (stored && factor > 1) {
          carry = n % factor;
          n -= carry;
        }
        if (stored && position >= skip) {
          n = std::min<int64_t>({n, read - position, (count - out) * factor});
          if (n >= factor) {
            int32_t written = 0;
            if (!CopyAndCompress(k, static_cast<int32_t>(position), static_cast<int32_t>(n), target + out, written)) {
              return false;
            }
            out += written;
          }
        }
        position += n;
      }
      count = out;
    }
  }
  t.dataPoints = static_cast<int32_t>(count);
  t.loadedPoints = static_cast<int32_t>(count);
  t.firstLoadedPoint = 0;
  t.samples = target;
  t.sampleBuffer = nullptr;
  t.blockBytes = AllocatedBytes_ContAlloc(k.index);
  return true;
}

// A leak pulse is inverted on its even pulses when the channel alternates
// them; averaging alternated leaks flips it again on every other repetition.
bool LeakInverted(TreeNode da, TreeNode sweep) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.LeakIndex <= 0 || !C(da).leakAlternate) return false;
  bool inverted = d.LeakIndex % 2 == 0;
  TreeNode first = Get_Tree(sweep, 1);
  if (C(da).altLeakAverage && first != nullptr && T(first).averageCount % 2 != 0) inverted = !inverted;
  return inverted;
}

bool SamplesToTraces(int32_t pointsRead) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode sequence = Sequence();
  TreeNode sweep = d.CurrentSweep;
  const int32_t traces = Entries_Tree(sweep);
  const int32_t inputs = std::clamp(S(sequence).actualAdcChannels, 0, ListEntries_StimRun);
  for (int32_t n = 1; n <= traces; ++n) {
    Take k;
    k.index = n;
    k.trace = Get_Tree(sweep, n);
    PulsedTrace& t = T(k.trace);
    k.ad = GetTraceADSource_StimDecode(t, sequence);
    if (k.ad == nullptr || C(k.ad).adcInputKind == static_cast<uint8_t>(AdcInputKind::None)) continue;
    if (d.LeakIndex == 0) {
      if (IsLeak(t)) continue;
    } else {
      if (!IsLeak(t) || (t.leakCount != 0 && t.leakCount != d.LeakIndex)) continue;
      k.accumulate = t.leakCount == 0 && d.LeakIndex > 1;
    }
    k.da = GetTraceDASource_StimDecode(t, sequence);
    const uint8_t kind = C(k.ad).adcInputKind;
    int32_t input = C(k.ad).adcChannel;
    if (kind == static_cast<uint8_t>(AdcInputKind::DigitalWord)) {
      input = kDigitalInput;
      k.scale.mask = Settings_Setup.ADBoard == 0 ? 0x3FFF : 0xFFFF;
    } else if (kind == static_cast<uint8_t>(AdcInputKind::DigitalBit)) {
      k.scale.mask = static_cast<uint16_t>(1u << (C(k.ad).adcChannel & 15));
      input = kDigitalInput;
    } else if (kind == static_cast<uint8_t>(AdcInputKind::Analog)) {
      FixupAdcFactor_Ymp5n(&t, input, d.SlowAq, k.scale.factor, k.scale.offset);
      k.hardLeak = HardLeakComp_GetScaleFactor_Amplifier(sequence, t, input, k.scale.factor, k.scale.offset);
      if (k.da != nullptr && LeakInverted(k.da, sweep)) k.scale.factor = -k.scale.factor;
    }
    if (kind != static_cast<uint8_t>(AdcInputKind::Computed)) {
      int32_t at = -1;
      for (int32_t i = 0; i < inputs && at < 0; ++i) {
        if (d.AdcList[i] == input && d.AdcBufferList[i] != nullptr) at = i;
      }
      if (at < 0) {
        WriteAlertLine_TermIO("AD-channel not found in input data!");
        return false;
      }
      k.raw.data = d.AdcBufferList[at];
      k.raw.format = d.SlowAq ? kReal32_DataFormat : kInt16_DataFormat;
      // The interface delivers at most what the buffer holds.
      const int32_t held = AdcBufferSize_ContAlloc(at);
      k.raw.count = held > 0 && d.AdcBufferList[at] == AdcBufferAdr_ContAlloc(at) ? std::min(held, pointsRead)
                                                                                  : pointsRead;
    }
    if (!CopyIntoTrace(k, pointsRead, sequence)) return false;
  }
  return true;
}

// Photometry's traces first take their background off or are computed
// from their wavelengths, in trace order, so that a ratio follows its
// wavelengths' backgrounds.
void TraceMath(TreeNode sweep) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  int32_t count = 0;
  TreeNode trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    int32_t points = T(trace).loadedPoints;
    if (ComputePhotoTrace_StimRun(d.FileSequence, d.CurrentSeries, sweep, trace, points)) continue;
    char message[128] = {};
    if (!hooks.computeTraceMath(sweep, trace, StrVar(message))) WriteAlertLine_TermIO(StrRef::FromC(message));
  }
  // Every trace gets its range, also one the display has not numbered yet.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    trace = Get_Tree(sweep, n);
    const PulsedTrace& t = T(trace);
    if (!hooks.isLockInTrace(t) && t.samples != nullptr) GetTraceYrange_DataFile(trace, t.samples, t.loadedPoints);
  }
}

void ComputedZeroOffsets(TreeNode sweep, TreeNode sequence) {
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t n = 1; n <= traces; ++n) {
    TreeNode trace = Get_Tree(sweep, n);
    const PulsedTrace& t = T(trace);
    if (t.adcMode != 4 || hooks.isLockInTrace(t) || hooks.isChirpTrace(t)) continue;
    TreeNode source = GetTraceADSource_StimDecode(t, sequence);
    if (source != nullptr) ComputeZeroData_VectorUt(sweep, trace, sequence, C(source).zeroSegment, 0.5, 1.0);
  }
}

// Unstored traces are released and deleted, last first, when a build
// instruction asks for it.
void DropTemporaryTraces(TreeNode sweep) {
  if (!hooks.dropTemporaryTraces(sweep)) return;
  for (int32_t n = Entries_Tree(sweep); n >= 1; --n) {
    TreeNode trace = Get_Tree(sweep, n);
    if (GetStore_Tree(trace)) continue;
    DeallocateTrace_DataFile(trace);
    Delete_Tree(State_StimBase.handle.pulsedTree, trace);
  }
}

bool FinishSweep() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeNode sequence = Sequence();
  TreeNode sweep = d.CurrentSweep;
  if (d.HasLockIn && !hooks.computeLockIn(d.CurrentSeries, sweep, d.FileSequence)) return false;
  if (d.HasChirp && !hooks.computeChirp(d.CurrentSeries, sweep, d.FileSequence)) return false;
  if (!AverageAndSubtractLeaks_SweepReadout(sweep, sequence)) return false;
  if (d.HasLockIn) hooks.storeLockInValues(d.CurrentSeries);
  if (!hooks.readExternalTraces(d.CurrentSeries, sweep, d.FileSequence, false)) return false;
  if (!hooks.processImaging(sweep)) return false;
  TraceMath(sweep);
  ComputedZeroOffsets(sweep, sequence);
  if (!StoreTraces_SweepReadout(sweep)) return false;
  if (!Settings_Setup.SubtractLeak) AddLeaksBack_SweepReadout(sweep);
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t n = 1; n <= traces; ++n) {
    if (!ApplySettingsToTrace_DataFile(sweep, Get_Tree(sweep, n))) return false;
  }
  if (!d.RegularRun) hooks.membraneFromTestSeq(sweep);
  DropTemporaryTraces(sweep);
  FinishedAverage_TraceBuffer();
  const auto& w = *static_cast<const PulsedSweep*>(sweep);
  hooks.analyseSweep(d.CurrentSeries, sweep, sequence, w.sweepCount == 1,
                     sequence != nullptr && d.SweepNumber == AsStimulation_Stim(sequence)->numberSweeps);
  return true;
}

}  // namespace

void InstallHooks_SweepReadout(const Hooks_SweepReadout& h) {
  hooks.computeLockIn = h.computeLockIn != nullptr ? h.computeLockIn : NoCompute;
  hooks.computeChirp = h.computeChirp != nullptr ? h.computeChirp : NoCompute;
  hooks.storeLockInValues = h.storeLockInValues != nullptr ? h.storeLockInValues : NoValues;
  hooks.readExternalTraces = h.readExternalTraces != nullptr ? h.readExternalTraces : NoExternal;
  hooks.processImaging = h.processImaging != nullptr ? h.processImaging : NoImaging;
  hooks.computeTraceMath = h.computeTraceMath != nullptr ? h.computeTraceMath : NoMath;
  hooks.isLockInTrace = h.isLockInTrace != nullptr ? h.isLockInTrace : NotSpecial;
  hooks.isChirpTrace = h.isChirpTrace != nullptr ? h.isChirpTrace : NotSpecial;
  hooks.dropTemporaryTraces = h.dropTemporaryTraces != nullptr ? h.dropTemporaryTraces : NoDrop;
  hooks.analyseSweep = h.analyseSweep != nullptr ? h.analyseSweep : NoAnalysis;
  hooks.membraneFromTestSeq = h.membraneFromTestSeq != nullptr ? h.membraneFromTestSeq : NoMembrane;
  hooks.seriesEnded = h.seriesEnded != nullptr ? h.seriesEnded : NoSeriesEnd;
}

void SeriesEnded_SweepReadout() { hooks.seriesEnded(); }

bool ReadStoredExternalTraces_SweepReadout(TreeNode series, TreeNode sweep, TreeNode sequence) {
  return hooks.readExternalTraces(series, sweep, sequence, true);
}

bool ReadOutZuzev_SweepReadout(int32_t pointsRead) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (Sequence() == nullptr || d.CurrentSweep == nullptr) return false;
  if (!SamplesToTraces(pointsRead)) return false;
  if (!d.SweepComplete) {
    FinishedAverage_TraceBuffer();
    return true;
  }
  return FinishSweep();
}

void AnalyseSweep_SweepReadout(TreeNode series, TreeNode sweep, TreeNode sequence, bool firstSweep, bool lastSweep) {
  hooks.analyseSweep(series, sweep, sequence, firstSweep, lastSweep);
}

bool ComputeTraceMath_SweepReadout(TreeNode sweep, TreeNode trace, StrVar message) {
  return hooks.computeTraceMath(sweep, trace, message);
}

bool AverageAndSubtractLeaks_SweepReadout(TreeNode sweep, TreeNode sequence) {
  if (sweep == nullptr || sequence == nullptr) return true;
  const int32_t leaks = S(sequence).numberLeaks;
  const int32_t traces = Entries_Tree(sweep);
  // The averaged leak traces still holding their sums.
  std::vector<TreeNode> sums;
  for (int32_t n = 1; n <= traces && leaks > 0; ++n) {
    TreeNode trace = Get_Tree(sweep, n);
    const PulsedTrace& t = T(trace);
    if (IsLeak(t) && t.leakCount == 0 && t.samples != nullptr) sums.push_back(trace);
  }
  auto gain = [&](const PulsedTrace& t) {
    TreeNode da = GetTraceDASource_StimDecode(t, sequence);
    const double size = da != nullptr ? C(da).leakSize : 0.0;
    return size != 0.0 ? 1.0 / size / leaks : 1.0 / leaks;
  };
  // A leak trace's first partner forms its mean in the pass that subtracts
  // it; those after it, and the leaks no trace subtracts, read the mean.
  auto takeSum = [&](TreeNode leak) {
    const auto at = std::find(sums.begin(), sums.end(), leak);
    if (at == sums.end()) return false;
    sums.erase(at);
    return true;
  };
  // With hardware leak compensation the amplifier took the leak current off
  // before it was recorded: no trace subtracts its leak trace, nor names it
  // as its partner, which would add it back ("SubtractLeak" off, or when the
  // file is read).
  const bool hardLeak = S(sequence).leakCompMode == 1;
  bool ok = true;
  for (int32_t n = 1; n <= traces; ++n) {
    TreeNode trace = Get_Tree(sweep, n);
    PulsedTrace& t = T(trace);
    if (IsLeak(t)) continue;
    if (hardLeak) {
      t.leakTraces = 0;
      continue;
    }
    if (t.leakTraces <= 0) continue;
    TreeNode leak = nullptr;
    if (!GetLeakTrace_Display(sweep, trace, leak) || leak == nullptr) {
      WriteAlertLine_TermIO("leak trace missing!");
      ok = false;
      break;
    }
    PulsedTrace& l = T(leak);
    if (t.samples != nullptr && l.samples != nullptr) {
      const int32_t points = std::max(0, std::min(t.loadedPoints, l.loadedPoints));
      if (takeSum(leak)) {
        const double g = gain(l);
        ShiftScaleAndSubtract_VectorReal(l.samples, t.samples, points, l.zeroOffset, g);
        ShiftAndScale_VectorReal(l.samples + points, l.samples + points, l.loadedPoints - points, l.zeroOffset, g);
        l.zeroOffset = 0.0;
      } else {
        Subtract_VectorReal(t.samples, l.samples, t.samples, points);
      }
    }
    TreeNode source = GetTraceADSource_StimDecode(t, sequence);
    if (source == nullptr || C(source).leakStoreMode == static_cast<uint8_t>(LeakStoreMode::StoreNone)) {
      t.leakTraces = 0;
    }
  }
  for (TreeNode leak : sums) {
    PulsedTrace& l = T(leak);
    ShiftAndScale_VectorReal(l.samples, l.samples, l.loadedPoints, l.zeroOffset, gain(l));
    l.zeroOffset = 0.0;
  }
  return ok;
}

void AddLeaksBack_SweepReadout(TreeNode sweep) {
  if (sweep == nullptr) return;
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t n = 1; n <= traces; ++n) {
    TreeNode trace = Get_Tree(sweep, n);
    PulsedTrace& t = T(trace);
    if (IsLeak(t) || t.leakTraces <= 0 || t.leakCount <= 0) continue;
    TreeNode leak = nullptr;
    if (!GetLeakTrace_Display(sweep, trace, leak) || leak == nullptr) continue;
    const PulsedTrace& l = T(leak);
    if (t.samples == nullptr || l.samples == nullptr) continue;
    Add_VectorReal(t.samples, l.samples, t.samples, std::min(t.loadedPoints, l.loadedPoints));
  }
}

bool StoreTraces_SweepReadout(TreeNode sweep) {
  TreeHandle& h = State_StimBase.handle;
  if (sweep == nullptr || !h.dataFile.open || !h.writable) return true;
  const bool seriesStored = AqDescr_StimRun.StoreSeries;
  bool remembered = !seriesStored;
  int32_t position = h.writePosition;
  // A sweep that would pass the data file's limit stops the recording before
  // any of it is written; every sweep before it stays. (An averaged trace
  // that takes its old place counts as appended: the stop comes a sweep
  // early at worst.)
  int64_t end = position;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    const PulsedTrace& t = T(Get_Tree(sweep, n));
    if (!t.inTempFile) end += int64_t{BytesPerPoint_DataFile(t.dataFormat)} * std::max(t.loadedPoints, 0);
  }
  if (end > FileLimit_DataFile()) {
    WriteAlertLine_TermIO(StrRef::FromC(LimitStop_DataFile));
    State_StimBase.runStatus = RunStatus::Break;
    AqDescr_StimRun.SweepComplete = false;
    return false;
  }
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TreeNode trace = Get_Tree(sweep, n);
    if (!remembered && !GetStore_Tree(trace)) {
      remembered = true;
      position = h.writePosition;
    }
    const bool replace = StoreAveraged_TraceBuffer(trace);
    if (!StoreTrace_DataFile(trace, replace, false, true)) {
      WriteAlertLine_TermIO("Storing traces failed.");
      DeallocateTrace_DataFile(trace);
      Delete_Tree(h.pulsedTree, trace);
      return false;
    }
  }
  if (remembered) h.writePosition = position;
  FlushSweep_StimRun();
  return true;
}
