// Chunk-wise acquisition: the mode decision, the series and sweep set-up and
// the reading of chunks out of the acquisition ring.
#include "acquisition/Continuous.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRunImaging.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// State of the current chunk-wise series and sweep. InitModule_Continuous resets it, and the
// sequence and sweep set-ups fill it.
ContinuousRun Run_Continuous;
// True only after SetupSequence_Continuous got its buffers; SetupSweep_Continuous does nothing
// without it.
bool Running_Continuous = false;
// Set when a broken-off sweep is kept or a read failed; SetupSweep_Continuous clears it.
bool Stopped_Continuous = false;

namespace {

// Page width floor in seconds, the display refresh rate per second, and the sweep length in
// seconds from which a sweep counts as long.
constexpr double kMinPageWidth = 0.4;
constexpr double kDisplayRate = 20.0;
constexpr double kLongSweep = 1.0;

const StimulationRecord& S(TreeNode n) { return *AsStimulation_Stim(n); }
const StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

bool Sampled(const StimChannelRecord& c) {
  return c.adcInputKind >= static_cast<uint8_t>(AdcInputKind::Analog) &&
         c.adcInputKind <= static_cast<uint8_t>(AdcInputKind::DigitalBit);
}

// What the DA template of the same list position puts out, then its holding.
void EchoTemplate(int32_t input, int64_t first, int32_t count, int16_t* samples) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const int16_t* from = input >= 0 && input < ListEntries_StimRun ? d.DacBufferList[input] : nullptr;
  const int16_t holding = input >= 0 && input < ListEntries_StimRun ? d.DacHolding[input] : 0;
  const int64_t length = from != nullptr ? d.MainPoints : 0;
  for (int32_t k = 0; k < count; ++k) {
    const int64_t at = first + k;
    samples[k] = at < length ? from[at] : holding;
  }
}

// Replaceable through InstallSimulatedSource_Continuous; null restores EchoTemplate.
SimulatedSource_Continuous simulatedSource = EchoTemplate;

bool HasLeak(TreeNode sequence) {
  // Leak pulses only count when at least one channel has its leak switched on.
  if (S(sequence).numberLeaks <= 0) return false;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    if (C(Child_Stim(sequence, n)).leakOn) return true;
  }
  return false;
}

// The end in samples of a channel's zero segment: over all sweeps when its
// duration changes from sweep to sweep, else the first sweep's.
int64_t MaxZeroSamples(TreeNode sequence, TreeNode da, int32_t zero) {
  const StimulationRecord& s = S(sequence);
  TreeNode segment = Child_Stim(da, zero);
  // Every sweep is scanned only when there is more than one sweep and the segment's duration
  // factor or increment changes it. A sweep count of zero or less then scans none, and the end is
  // 0.
  const bool varies = segment != nullptr && s.numberSweeps != 1 &&
                      (AsSegment_Stim(segment)->durationFactor != 1.0 || AsSegment_Stim(segment)->durationIncrement != 0.0);
  int64_t end = 0;
  for (int32_t n = 1; n <= (varies ? s.numberSweeps : 1); ++n) {
    int64_t first = 0, count = 0;
    SegmentSamples_StimDecode(n, sequence, da, zero, first, count);
    end = std::max(end, first + count);
  }
  return end;
}

// Chunk-wise zero measurement needs every zero segment where a chunk can
// reach it: before any stored data and, when stored itself, within 0.1 s.
bool HasValidZeroSegments(TreeNode sequence, int64_t& maxZeroEnd) {
  const StimulationRecord& s = S(sequence);
  maxZeroEnd = 0;
  bool any = false;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    TreeNode ch = Child_Stim(sequence, n);
    const StimChannelRecord& c = C(ch);
    // Channels without an input or without a zero segment impose nothing.
    if (c.adcInputKind == static_cast<uint8_t>(AdcInputKind::None) || c.zeroSegment <= 0) continue;
    TreeNode da = GetChannelDASource_StimDecode(ch, sequence);
    if (da == nullptr) return false;
    // Every segment up to the zero segment must exist, and every one before it must be unstored.
    for (int32_t k = 1; k <= c.zeroSegment; ++k) {
      TreeNode segment = Child_Stim(da, k);
      if (segment == nullptr) return false;
      if (k < c.zeroSegment && SegmentStored_StimDecode(segment)) return false;
    }
    const int64_t end = MaxZeroSamples(sequence, da, c.zeroSegment);
    // A stored zero segment must end within 0.1 s; at 10 µs sampling that limit is 10000 samples.
    if (SegmentStored_StimDecode(Child_Stim(da, c.zeroSegment)) && end > Round_StimDecode(0.1 / s.sampleInterval)) {
      return false;
    }
    maxZeroEnd = std::max(maxZeroEnd, end);
    any = true;
  }
  // At least one channel needs a zero segment, and the latest end must be past the first sample.
  return any && maxZeroEnd > 1;
}

void Alert(const char* text) { WriteAlertLine_TermIO(StrRef::FromC(text)); }

// The sweep's traces by trace count; FALSE after the reason was written.
bool ComputeTraceSequence(TreeNode sweep, TreeNode sequence) {
  ContinuousRun& r = Run_Continuous;
  const int32_t traces = Entries_Tree(sweep);
  int32_t highest = 0;
  for (int32_t n = 1; n <= traces; ++n) {
    const int32_t count = T(Get_Tree(sweep, n)).traceCount;
    // Trace counts outside 1 to 32 end the set-up before any table is written.
    if (count < 1 || count > 32) {
      Alert("TraceCount out of range. ");
      return false;
    }
    highest = std::max(highest, count);
  }
  int32_t order = 0;
  // Orders traces by ascending trace count and takes only the first trace of each count; a count
  // that no trace has is passed over. Counts 2, 1, 2 give trace 2 then trace 1, and the third
  // trace is not taken.
  for (int32_t count = 1; count <= highest; ++count) {
    for (int32_t n = 1; n <= traces; ++n) {
      TreeNode trace = Get_Tree(sweep, n);
      if (T(trace).traceCount != count) continue;
      TreeNode ad = GetTraceADSource_StimDecode(T(trace), sequence);
      if (ad == nullptr) {
        Alert("Parent AD-channel not found. ");
        return false;
      }
      TreeNode da = GetTraceDASource_StimDecode(T(trace), sequence);
      if (da == nullptr) {
        Alert("Parent DA-channel not found. ");
        return false;
      }
      // 32 traces fit: the table has room for the end mark behind them.
      if (order >= Traces_Continuous - 1) {
        Alert("This sweep has too many traces. ");
        return false;
      }
      r.OrderedTraces[order] = trace;
      r.AdSources[order] = ad;
      r.DaSources[order] = da;
      // The trace's position in the sweep doubles as its 1-based trace buffer number.
      r.BufferIndex[order] = n;
      ++order;
      break;
    }
  }
  if (order == 0) {
    Alert("This sweep has no traces. ");
    return false;
  }
  // The null entry ends every later loop over the ordered traces.
  r.OrderedTraces[order] = nullptr;
  return true;
}

// The points of a trace: its stored segments' samples, the continuous last
// segment included, in groups of its compression.
int64_t TracePoints(int32_t sweepNumber, TreeNode sequence, TreeNode da, TreeNode ad) {
  int64_t samples = 0;
  for (int32_t k = 1; k <= Count_Stim(da); ++k) {
    if (!SegmentStored_StimDecode(Child_Stim(da, k))) continue;
    int64_t first = 0, count = 0;
    SegmentSamples_StimDecode(sweepNumber, sequence, da, k, first, count);
    samples += count;
  }
  // Integer division drops an incomplete last group: 1005 samples at compression 10 give 100
  // points.
  return samples / std::max(1, C(ad).compression);
}

// Points, buffers and file places of the sweep's traces, the reference trace
// and the sizes that follow from it.
void CalculateTraceParameter(int32_t sweepNumber, TreeNode sequence) {
  ContinuousRun& r = Run_Continuous;
  const StimulationRecord& s = S(sequence);
  const TreeHandle& h = State_StimBase.handle;
  // File offsets start at the tree file's write position and advance only past traces that are
  // stored while the series is stored.
  int64_t offset = h.writePosition;
  int64_t mostRaw = -1, longest = 0;
  int32_t referenceCompression = 1;
  r.ReferenceTrace = nullptr;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    const StimChannelRecord& ad = C(r.AdSources[i]);
    const int64_t points = TracePoints(sweepNumber, sequence, r.DaSources[i], r.AdSources[i]);
    t.dataPoints = static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
    t.samples = TrcBufferAdr_ContAlloc(r.BufferIndex[i]);
    t.sampleBuffer = nullptr;
    t.blockBytes = AllocatedBytes_ContAlloc(r.BufferIndex[i]);
    t.loadedPoints = 0;
    t.firstLoadedPoint = 0;
    t.interleaveSize = t.interleaveSkip = 0;
    t.dataCRC = 0;
    t.yMin = t.yMax = 0.0;
    t.dataOffset = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
    // Traces that are not stored take no room in the file.
    if (r.StoreData && GetStore_Tree(r.OrderedTraces[i])) {
      offset += int64_t{t.dataPoints} * BytesPerPoint_DataFile(t.dataFormat);
    }
    const int32_t c = std::max(1, ad.compression);
    // Virtual and computed traces are not sampled, so neither can be the reference.
    const bool computed = (t.dataKind & Virtual_DataKind) != 0 ||
                          static_cast<uint8_t>(t.adcMode) == static_cast<uint8_t>(AdcInputKind::Computed);
    // The reference is the first sampled trace with the most raw samples (points times
    // compression); a tie keeps the earlier trace.
    if (!computed && int64_t{t.dataPoints} * c > mostRaw) {
      mostRaw = int64_t{t.dataPoints} * c;
      r.ReferenceTrace = r.OrderedTraces[i];
      referenceCompression = c;
      int64_t samples = TotalSweepSamples_StimDecode(sweepNumber, sequence) - r.DelaySamples;
      // Rounds the delay-free sweep samples up past the next compression multiple: 1005 and 1000
      // samples at compression 10 both give 1010.
      if (c > 1) samples = (samples / c + 1) * c;
      longest = std::max(longest, samples);
    }
  }
  // When every trace is virtual or computed, the first ordered trace serves as the reference.
  if (r.ReferenceTrace == nullptr) {
    r.ReferenceTrace = r.OrderedTraces[0];
    referenceCompression = std::max(1, C(r.AdSources[0]).compression);
  }
  r.DisplayStep = DisplayStep_Continuous(s.sampleInterval, referenceCompression, r.DisplayRate);
  const int64_t referencePoints = T(r.ReferenceTrace).dataPoints;
  // When a cycle holds fewer reference points than the trace, an unlimited run rounds the cycle up
  // to the next compression multiple, or down when that exceeds the trace buffer. Analysis then
  // works on one cycle. With 1005 cycle samples, compression 10 and a 2000-point buffer, the cycle
  // becomes 1010 and gives 101 analysis points.
  if (r.CycleSamples / referenceCompression < referencePoints) {
    if (!r.Limited) {
      int64_t cycle = (int64_t{r.CycleSamples} / referenceCompression + 1) * referenceCompression;
      if (cycle > r.TraceBufferSize) cycle = (int64_t{r.CycleSamples} / referenceCompression) * referenceCompression;
      r.CycleSamples = static_cast<int32_t>(cycle);
    }
    r.AnalysisPoints = r.CycleSamples / referenceCompression;
  } else {
    r.AnalysisPoints = static_cast<int32_t>(referencePoints);
  }
  // TotalSamples only grows here, and RemainingSamples follows it.
  if (longest > r.TotalSamples) r.TotalSamples = r.RemainingSamples = longest;
}

}  // namespace

void InstallSimulatedSource_Continuous(SimulatedSource_Continuous source) {
  simulatedSource = source != nullptr ? source : EchoTemplate;
}

void InitModule_Continuous() {
  // Ends any lock-in and chirp work before the run record is reset to defaults.
  LockInFinished_Continuous();
  ChirpFinished_Continuous();
  Running_Continuous = false;
  Stopped_Continuous = false;
  Run_Continuous = ContinuousRun{};
  Run_Continuous.DisplayWidth = kMinPageWidth;
  Run_Continuous.DisplayRate = kDisplayRate;
  Run_Continuous.CompressionMultiple = 1;
  Run_Continuous.Page = 1;
  Run_Continuous.FirstChunk = true;
}

void WillBeContinuous_Continuous(TreeNode sequence, int32_t averages, double& longest, bool& longSweep,
                                 bool& continuous) {
  longest = 0.0;
  longSweep = continuous = false;
  if (sequence == nullptr) return;
  const StimulationRecord& s = S(sequence);
  longest = MaxSweepLength_StimDecode(sequence);
  const bool redraw = !s.noContinuousRedraw;
  // Continuous needs redraw allowed and a continuous segment in the sequence.
  continuous = redraw && ContinuousSegmentInSequence_CheckStim(sequence);
  // A gap-free stream's sweeps are read from the stream: read chunk-wise
  // from the interface they would take the stream's samples from under it.
  longSweep = redraw && !continuous && averages <= 1 && longest >= kLongSweep && !HasLeak(sequence) &&
              !IsGapFreeSequence_GapFree(sequence, averages);
  SettingsRecord& setup = Settings_Setup;
  // Reference-series subtraction, or else trace-buffer subtraction, rules out long sweeps. For a
  // continuous sequence the setting itself is switched off with a notice.
  if (setup.SubRefSeries) {
    longSweep = false;
    if (continuous) {
      setup.SubRefSeries = false;
      Alert("## Subtraction of Reference Series disabled for continuous acquisition! ##");
    }
  } else if (setup.SubTBuffers) {
    longSweep = false;
    if (continuous) {
      setup.SubTBuffers = false;
      Alert("## Subtraction of Trace Buffers disabled for continuous acquisition! ##");
    }
  }
}

int32_t CompressionMultiple_Continuous(TreeNode sequence) {
  int64_t multiple = 1;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (!Sampled(c) || c.compression <= 1) continue;
    // Multiplies in each compression that the product is not yet divisible by. So 2 and 4 give 8,
    // 2 and 2 give 2, and 4 then 2 give 4.
    if (multiple % c.compression > 0) multiple *= c.compression;
    // Several coprime factors would pass the 32-bit range.
    if (multiple > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(multiple);
}

double MinPageWidth_Continuous(double sampleInterval, int32_t maxSamplePoints) {
  // At 10 µs sampling and 10000 points the width is 0.1 s instead of 0.4 s.
  return std::min(kMinPageWidth, maxSamplePoints * sampleInterval);
}

int32_t DisplayStep_Continuous(double sampleInterval, int32_t compression, double displayRate) {
  // Points per display update, at least 1: 10 µs sampling, compression 1 and 20 updates per second
  // give 5000.
  const double step = 1.0 / (sampleInterval * std::max(1, compression) * displayRate);
  return static_cast<int32_t>(std::max<int64_t>(1, Round_StimDecode(step)));
}

bool SetupSequence_Continuous() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  ContinuousRun& r = Run_Continuous;
  // Resets the run first, so every early return leaves defaults with Running_Continuous false.
  InitModule_Continuous();
  TreeNode sequence = d.FileSequence;
  if (sequence == nullptr) return false;
  const StimulationRecord& s = S(sequence);
  // The negated test also rejects a NaN interval.
  if (!(s.sampleInterval > 0.0)) return false;
  r.GroupRecord = d.CurrentGroup;
  r.StoreData = d.StoreSeries;
  r.Simulated = d.SimulatedAq;
  r.SlowSamples = d.SlowAq;
  r.SampleBytes = d.SlowAq ? 4 : 2;
  r.Sequence = sequence;
  r.UseImaging = UseForImaging_StimRun(sequence);
  double longest = 0.0;
  bool continuous = false;
  WillBeContinuous_Continuous(sequence, d.Averages, longest, r.LongSweep, continuous);
  // A sweep that is neither long nor continuous runs the ordinary way.
  if (!r.LongSweep && !continuous) return false;
  // Raw samples in the ring are 16-bit; slow acquisition stays ordinary.
  if (d.SlowAq) return false;
  r.ZeroValid = HasValidZeroSegments(sequence, r.MaxZeroEnd);
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (!Sampled(c) || c.compression <= 1) continue;
    // Every compressed sampled channel must have a skip in 0 to compression less one and an offset
    // in -skip to 0.
    if (c.compressionSkip < 0 || c.compressionSkip >= c.compression) {
      Alert("## CompressionSkip must be >= 0 and < CompressionFactor! ##");
      return false;
    }
    if (c.compressionOffset > 0 || c.compressionOffset < -c.compressionSkip) {
      Alert("## CompressionOffset must be <= 0 and >= -CompressionSkip! ##");
      return false;
    }
  }
  const int32_t multiple = CompressionMultiple_Continuous(sequence);
  const int32_t maxPoints = State_StimBase.maxSamplePoints;
  if (multiple <= 0) {
    Alert("## Channel compression(s) too extreme for continuous operation! ##");
    return false;
  }
  r.CompressionMultiple = multiple;
  const double minimum = MinPageWidth_Continuous(s.sampleInterval, maxPoints);
  const double pageWidth = PageWidth_StimDecode(sequence);
  if (pageWidth > 0.0) r.DisplayWidth = pageWidth;
  // The Oscilloscope's time window: a fixed one gives the page its width,
  // otherwise it shows a share of the sequence's page width.
  const SettingsRecord& window = Settings_Setup;
  if (!r.LongSweep && window.FixedXWidth && std::fabs(window.FixedXmax - window.FixedXmin) > 0.0) {
    r.DisplayWidth = std::fabs(window.FixedXmax - window.FixedXmin);
  } else if (!r.LongSweep && !window.FixedXWidth && window.EndTime - window.StartTime > 0.0) {
    r.DisplayWidth *= window.EndTime - window.StartTime;
  }
  // Widths within 1 ms below the minimum pass unchanged.
  if (r.DisplayWidth < minimum - 0.001) {
    r.DisplayWidth = minimum;
    char line[96];
    std::snprintf(line, sizeof line, "## Page width increased to minimum of %6.3f s! ##", minimum);
    Alert(line);
  }
  r.TotalSamples = TotalSeriesSamples_StimDecode(sequence);
  // A page is never wider than the sweep; a continuous sweep lasts to the
  // end of its continuous segment, which the longest stored sweep leaves out.
  if (continuous) longest = std::max(longest, static_cast<double>(r.TotalSamples) * s.sampleInterval);
  if (r.DisplayWidth > longest && !Settings_Setup.FixedXWidth) r.DisplayWidth = longest;
  // Limited means a continuous series needing more samples than maxSamplePoints. Its trace buffers
  // and cycles hold maxSamplePoints samples, and it wraps over them.
  r.Limited = continuous && r.TotalSamples > maxPoints;
  if (r.Limited) {
    r.TraceBufferSize = maxPoints;
    r.CycleSamples = maxPoints;
  } else {
    r.TraceBufferSize =
        static_cast<int32_t>(std::min<int64_t>(std::max(MaxSweepPoints_StimDecode(sequence), r.TotalSamples), INT32_MAX));
    r.CycleSamples = static_cast<int32_t>(std::min<int64_t>(r.TotalSamples, INT32_MAX));
  }
  int64_t minPage = Round_StimDecode(minimum / s.sampleInterval);
  // A minimum page shorter than the compression multiple is raised to it, but it must still fit
  // within one cycle.
  if (minPage < multiple) {
    minPage = multiple;
    if (minPage > r.CycleSamples) {
      Alert("## Channel compression(s) too extreme for continuous operation! ##");
      return false;
    }
  }
  r.MinPagePoints = static_cast<int32_t>(minPage);
  if (r.Limited) {
    // Rounded down to whole multiples so compressed groups never straddle a cycle: 10000 stays
    // 10000 for multiple 8 and becomes 9999 for multiple 3.
    r.CycleSamples = r.CycleSamples / multiple * multiple;
    r.MinPagePoints = r.MinPagePoints / multiple * multiple;
  }
  int64_t page = Round_StimDecode(r.DisplayWidth / s.sampleInterval);
  // Fixed-width and limited runs keep the page as computed from the width.
  if (!r.Limited && !Settings_Setup.FixedXWidth) page = std::clamp<int64_t>(page, r.MinPagePoints, r.CycleSamples);
  r.PagePoints = static_cast<int32_t>(std::clamp<int64_t>(page, 1, INT32_MAX));
  int64_t ring = 0;
  if (r.Limited) {
    if (maxPoints / multiple < 1) {
      Alert("## Channel compression(s) too extreme for continuous operation! ##");
      return true;
    }
    // One multiple above the largest whole multiple within maxPoints: 10000 at multiple 3 give
    // 10002.
    ring = (int64_t{maxPoints} / multiple + 1) * multiple;
  } else {
    ring = r.TotalSamples + multiple;
  }
  // Here and at the previous alert, the sequence counts as set up but Running_Continuous stays
  // false, so the sweeps skip chunk-wise set-up.
  if (ring > INT32_MAX / 2) {
    Alert("## Channel compression(s) too extreme for continuous operation! ##");
    return true;
  }
  r.RingPoints = static_cast<int32_t>(ring);
  int32_t traceBuffers = 0, adcBuffers = 0;
  bool digital = false;
  // Trace buffers are counted for kinds Analog through Computed. Rings are counted for analog
  // inputs plus one shared by all digital inputs.
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    if (c.adcInputKind >= static_cast<uint8_t>(AdcInputKind::Analog) &&
        c.adcInputKind <= static_cast<uint8_t>(AdcInputKind::Computed)) {
      ++traceBuffers;
    }
    if (c.adcInputKind == static_cast<uint8_t>(AdcInputKind::Analog)) ++adcBuffers;
    if (c.adcInputKind == static_cast<uint8_t>(AdcInputKind::DigitalWord) ||
        c.adcInputKind == static_cast<uint8_t>(AdcInputKind::DigitalBit)) {
      digital = true;
    }
  }
  if (digital) ++adcBuffers;
  // The interface pads its list on some boards; every listed input gets a ring.
  adcBuffers = std::clamp(std::max(adcBuffers, s.actualAdcChannels), 1, MaxAdcBuffers_ContAlloc);
  traceBuffers = std::clamp(traceBuffers, 1, MaxTrcBuffers_ContAlloc);
  // Each trace buffer holds TraceBufferSize values, and each ring holds RingPoints 16-bit samples.
  Running_Continuous = AllocateBuffers_ContAlloc(traceBuffers, adcBuffers, r.TraceBufferSize, r.RingPoints);
  // The width shown matches the whole page points.
  r.DisplayWidth = r.PagePoints * s.sampleInterval;
  if (Running_Continuous) {
    LockInSequence_Continuous(sequence);
    ChirpSequence_Continuous(sequence);
  }
  return true;
}

bool SetupSweep_Continuous(TreeNode series, TreeNode sweep) {
  // Returns true without setting anything up when the sequence got no buffers; false when the
  // sweep or its traces cannot be used.
  if (!Running_Continuous) return true;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  ContinuousRun& r = Run_Continuous;
  TreeNode sequence = r.Sequence;
  Stopped_Continuous = false;
  r.SweepRecord = sweep;
  r.SeriesRecord = series;
  r.Interleaved = false;
  r.NextSizeWarning = 0.0;
  r.WriteFailed = false;
  r.Discarded = false;
  r.NextTreeUpdate = 0.0;
  r.DelaySamples = DelaySamples_StimDecode(d.SweepNumber, sequence);
  // TotalSamples leaves out the delay samples read before the stored data.
  r.TotalSamples = TotalSweepSamples_StimDecode(d.SweepNumber, sequence) - r.DelaySamples;
  r.RemainingSamples = r.TotalSamples;
  r.SamplesConsumed = r.SamplesRead = 0;
  d.SamplesDelivered = 0;
  r.AllRead = false;
  for (int32_t i = 0; i < Traces_Continuous; ++i) {
    r.PointsDone[i] = r.SkippedSamples[i] = r.PendingZeroPoints[i] = 0;
    r.ChunkStart[i] = r.ChunkPoints[i] = r.BufferIndex[i] = 0;
    r.ZeroSum[i] = 0.0;
    r.ZeroDone[i] = false;
    r.WrittenEnd[i] = 0;
    r.OrderedTraces[i] = r.AdSources[i] = r.DaSources[i] = nullptr;
  }
  if (sweep == nullptr || sequence == nullptr || !ComputeTraceSequence(sweep, sequence)) return false;
  r.BrokenOff = r.DataBroke = false;
  r.FirstChunk = true;
  r.MathOffset = r.MathPoints = 0;
  r.MathFirstChunk = true;
  r.AnalysisPending = true;
  r.Page = 1;
  // Zero subtraction was asked for but the zero segments cannot be reached chunk-wise; a channel
  // that uses one triggers a single notice.
  if (Settings_Setup.SubtractZero && !r.ZeroValid) {
    for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
      if (C(r.AdSources[i]).zeroSegment > 0) {
        WriteLine_TermIO(StrRef::FromC("## Conditions not met for continuous acquisition ! ##"));
        break;
      }
    }
  }
  CalculateTraceParameter(d.SweepNumber, sequence);
  SetupDisplay_Continuous();
  // A limited series wraps the ring after a whole pass, so that compressed
  // groups line up with it; an unlimited sweep never reaches the ring's end.
  if (r.Limited) r.RingPoints = r.CycleSamples;
  if (!r.LongSweep) r.Interleaved = CalculateInterleaveParameter_Continuous(sweep, State_StimBase.handle.writePosition);
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    PulsedTrace& t = T(r.OrderedTraces[i]);
    if ((t.dataKind & Virtual_DataKind) != 0 && t.samples != nullptr) {
      // Virtual traces start filled with NaN across the whole buffer, so points not yet computed
      // read as NaN.
      std::fill_n(t.samples, r.TraceBufferSize, std::nanf(""));
    }
  }
  LockInSweep_Continuous(series, sweep);
  ChirpSweep_Continuous(series, sweep);
  return true;
}

bool Available_Continuous(double startTime, double now, int32_t& available, bool& running, bool& timeout) {
  const ContinuousRun& r = Run_Continuous;
  running = true;
  timeout = false;
  // Real runs ask the interface. Simulated runs count the samples due since the start, capped at
  // the sweep's total plus delay, less those consumed; 0.05 s at 10 µs makes 5000 due.
  if (!r.Simulated) return AvailableStimAndSample_JVT(available, running, timeout);
  const double interval = S(r.Sequence).sampleInterval;
  // The clamp keeps the conversion to int64 in range for any clock values.
  const double elapsed = std::clamp((now - startTime) / interval, 0.0, 9e18);
  const int64_t ready = std::min<int64_t>(static_cast<int64_t>(std::floor(elapsed)), r.TotalSamples + r.DelaySamples);
  available = static_cast<int32_t>(std::clamp<int64_t>(ready - r.SamplesConsumed, 0, INT32_MAX));
  return true;
}

namespace {

// The sequence's page width, or its default when one sample lasts longer:
// a sweep broken off after it keeps its data.
double SequencePageWidth(TreeNode sequence) {
  const double width = PageWidth_StimDecode(sequence);
  // A sample interval longer than the page width falls back to the default width.
  return S(sequence).sampleInterval > width ? DefPageWidth_StimDecode(sequence) : width;
}

// count samples of every acquired input into the ring from `position` on;
// `last` ends the acquisition on the interface.
bool ReadIntoRing(int32_t position, int32_t count, bool last) {
  ContinuousRun& r = Run_Continuous;
  const int32_t inputs = std::clamp(S(r.Sequence).actualAdcChannels, 0, ListEntries_StimRun);
  int16_t* at[ListEntries_StimRun] = {};
  for (int32_t i = 0; i < inputs; ++i) {
    int16_t* base = AdcBufferAdr_ContAlloc(i);
    // An input gets a target only if its buffer holds position + count samples; in simulation the
    // others are not written.
    if (base != nullptr && position + count <= AdcBufferSize_ContAlloc(i)) at[i] = base + position;
  }
  if (r.Simulated) {
    for (int32_t i = 0; i < inputs; ++i) {
      // The simulated source is given the sample number counted over the sweep, not the ring
      // position.
      if (at[i] != nullptr) simulatedSource(i, r.SamplesConsumed, count, at[i]);
    }
    // On the last simulated read, acquisition is marked as no longer running.
    if (last) AqRunning_StimRun = false;
  } else if (!ReadStimAndSample_StimRun(count, last, at, inputs)) {
    return false;
  }
  r.SamplesConsumed += count;
  return true;
}

// The interface refused a read: the samples it held are lost. The user is
// told, the acquisition stops, and the sweep keeps what was recorded before.
bool ReadFailed() {
  ContinuousRun& r = Run_Continuous;
  std::snprintf(r.Message, sizeof r.Message,
                "## ATTENTION: reading the interface failed after %lld samples: the rest of the sweep is lost "
                "-> Acquisition stopped. ##",
                static_cast<long long>(r.SamplesRead));
  WriteAlertLine_TermIO(StrRef::FromC(r.Message));
  r.BrokenOff = true;
  r.AllRead = true;
  // AllRead with BrokenOff makes the next ReadNow_Continuous return at once, and a negative
  // remainder is kept through its update.
  r.RemainingSamples = -1;
  Stopped_Continuous = true;
  Halt_StimRun();
  State_StimBase.runStatus = RunStatus::Break;
  return true;
}

}  // namespace

bool ReadNow_Continuous(int32_t available) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  ContinuousRun& r = Run_Continuous;
  // A quit ends the recording like a break, and keeps it whatever its length.
  const bool quitting = State_StimBase.runStatus == RunStatus::Quit;
  r.BrokenOff = r.BrokenOff || State_StimBase.runStatus == RunStatus::Break || quitting;
  if (r.BrokenOff && r.AllRead) return true;
  // With nothing new, the sweep is done only once fewer than one compression multiple remains and
  // the imaging partner has all its frames; an imaging failure also ends it.
  if (!r.BrokenOff && available <= 0) {
    if (r.RemainingSamples >= r.CompressionMultiple) return false;
    // All samples are in; the sweep may still wait for the imaging
    // partner's frames.
    bool complete = true;
    return !ImagingChunk_Continuous(complete) || complete;
  }
  int64_t count = available;
  if (!r.AllRead) {
    // The first chunk never counts as the last read; a last read takes only what remains.
    r.AllRead = !r.FirstChunk && available >= r.RemainingSamples;
    if (r.AllRead) count = std::max<int64_t>(0, r.RemainingSamples);
  }
  // Never more than the sweep holds.
  count = std::min<int64_t>(count, r.TotalSamples + r.DelaySamples - r.SamplesConsumed);
  if (r.SamplesConsumed < r.DelaySamples) {
    // While still in the delay, a chunk that ends inside it waits for more unless this is the last
    // read.
    if (count <= r.DelaySamples - r.SamplesConsumed && !r.AllRead) return r.BrokenOff;
    // The samples before the stored data are read and dropped; the ring
    // starts with the first stored sample.
    while (r.SamplesConsumed < r.DelaySamples) {
      // Dropped in pieces no longer than the ring, each written at the ring's start.
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(r.DelaySamples - r.SamplesConsumed, r.RingPoints));
      if (!ReadIntoRing(0, n, false)) return ReadFailed();
      count -= n;
    }
  }
  bool lastRead = r.AllRead;
  if (count > 0) {
    // With a 1000-point ring, 950 delivered and 100 available, 50 are read now and the rest at the
    // ring's start on the next poll.
    const int32_t position = static_cast<int32_t>(d.SamplesDelivered % r.RingPoints);
    // No chunk straddles the ring's end: the rest comes with the next poll.
    if (position + count > r.RingPoints) {
      count = r.RingPoints - position;
      lastRead = false;
      r.AllRead = false;
    }
    if (!ReadIntoRing(position, static_cast<int32_t>(count), lastRead)) return ReadFailed();
    d.SamplesDelivered += static_cast<int32_t>(count);
    r.SamplesRead += count;
  } else if (lastRead && !r.Simulated) {
    // With nothing left to read, the interface is still told that acquisition ends.
    ReadStimAndSample_StimRun(0, true, AdcBufArray_ContAlloc(), ListEntries_StimRun);
  }
  bool imagingComplete = true;
  // A failing processing, trace math or imaging step ends the sweep at once, before zero
  // subtraction, analysis and display.
  if (!ProcessAndStore_Continuous() || !ProcessTraceMathChunkwise_Continuous() ||
      !ImagingChunk_Continuous(imagingComplete)) {
    return true;
  }
  KeepRecorded_Continuous();
  SubtractZero_Continuous();
  // A negative remainder set by ReadFailed is kept.
  r.RemainingSamples = r.RemainingSamples < 0 ? r.RemainingSamples : r.TotalSamples - r.SamplesRead;
  // A next request only breaks off the sweep when the sequence asks for it, and the sweep's
  // analysis learns of it first.
  const bool next = State_StimBase.runStatus == RunStatus::Next && S(r.Sequence).breakOnNext;
  CallOnlineAnalysis_Continuous(next);
  CheckYScaling_Continuous();
  DisplayTraceChunk_Continuous();
  if (next) r.BrokenOff = true;
  bool done = r.RemainingSamples <= 0 && imagingComplete;
  if (r.BrokenOff) {
    const double read = static_cast<double>(r.SamplesRead) * S(r.Sequence).sampleInterval;
    // A broken-off sweep is kept when break-store is set, writing failed, the user quit, or at
    // least one page width was recorded.
    if (Settings_Setup.BreakStore || r.WriteFailed || quitting || read >= SequencePageWidth(r.Sequence) - 1e-9) {
      Stopped_Continuous = true;
      r.AllRead = true;
    }
    // A data break, or a next request, leaves the Control window at next,
    // whether the sweep is kept or not.
    if (State_StimBase.runStatus < RunStatus::Next) State_StimBase.runStatus = RunStatus::Next;
    done = true;
  }
  // A sweep kept after a break is analysed as far as it came.
  if (done && r.AnalysisPending && Settings_Setup.BreakStore) CallOnlineAnalysis_Continuous(true);
  return done;
}

// Ends lock-in and chirp work; the buffers stay allocated.
void FinishedSequence_Continuous() {
  LockInFinished_Continuous();
  ChirpFinished_Continuous();
  Running_Continuous = false;
}

bool AllSamplesIn_Continuous() {
  const ContinuousRun& r = Run_Continuous;
  // False before any sweep has set its total.
  return r.TotalSamples > 0 && r.SamplesConsumed >= r.TotalSamples + r.DelaySamples;
}

bool Aborted_Continuous() { return Run_Continuous.BrokenOff; }

bool DataBreak_Continuous() { return Run_Continuous.DataBroke; }
