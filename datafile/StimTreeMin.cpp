/*
 * Converts the four levels of the stimulus tree (root, stimulation, channel and segment) between
 * their file bytes and these reduced RAM records. It registers that codec with the tree tools and
 * recodes whole trees between these records and whichever codec is registered. It also fills
 * default records and decodes sweep-dependent values. IncrementedValue_StimDecode steps a base
 * value per sweep, and SegmentDuration_StimDecode builds on it for each segment. StoredLength,
 * called by PageWidth_StimDecode and MaxSweepPoints_StimDecode for each channel and searched
 * sweep, sums the stored part of a sweep after the data delay. The file converters share one
 * scratch buffer, so one record is converted at a time.
 */
#include "datafile/StimTreeMin.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace StimMin {

int32_t RamSizes_Stim[Levels_Stim] = {};
int32_t FileSizes_StimFile[Levels_Stim] = {};
uint8_t LoadResult_StimFile = 0;

namespace {

// File bytes of root, stimulation, channel and segment; the root is the largest and sizes the
// scratch buffer.
constexpr int32_t kFileSizes[Levels_Stim] = {1144, 248, 400, 80};
constexpr int32_t kRamSizes[Levels_Stim] = {
    static_cast<int32_t>(sizeof(StimRootRecord)), static_cast<int32_t>(sizeof(StimulationRecord)),
    static_cast<int32_t>(sizeof(StimChannelRecord)), static_cast<int32_t>(sizeof(StimSegmentRecord))};

alignas(8) uint8_t scratch[1144];

// Text fields are moved as fixed-width byte arrays of `count` bytes.
void Text(int32_t offset, char* field, int32_t count) { ProcessPoly8_Bytes(offset, field, count); }

template <typename E>
void EnumByte(int32_t offset, E& value) {
  auto b = static_cast<uint8_t>(value);
  ProcessByte_Bytes(offset, b);
  value = static_cast<E>(b);
}

void Root(StimRootRecord& r) {
  ProcessInt32_Bytes(0, r.version);
  ProcessCard32_Bytes(4, r.mark);
  Text(8, r.versionText, 32);
  ProcessInt32_Bytes(40, r.maxSamplePoints);
  Text(448, r.rootText, 128);
}

void Stimulation(StimulationRecord& s) {
  ProcessCard32_Bytes(0, s.mark);
  Text(4, s.entryName, 32);
  Text(36, s.fileName, 32);
  Text(68, s.analysisName, 32);
  ProcessInt32_Bytes(100, s.dataStartSegment);
  ProcessLReal_Bytes(104, s.dataStartTime);
  ProcessLReal_Bytes(112, s.sampleInterval);
  ProcessLReal_Bytes(120, s.sweepInterval);
  ProcessLReal_Bytes(128, s.leakDelay);
  ProcessLReal_Bytes(136, s.filterFactor);
  ProcessInt32_Bytes(144, s.numberSweeps);
  ProcessInt32_Bytes(148, s.numberLeaks);
  ProcessInt32_Bytes(152, s.averages);
  ProcessInt32_Bytes(156, s.actualAdcChannels);
  ProcessInt32_Bytes(160, s.actualDacChannels);
  ProcessByte_Bytes(164, s.triggerMode);
  ProcessBool_Bytes(165, s.noStartWait);
  ProcessBool_Bytes(166, s.useScanRates);
  ProcessBool_Bytes(168, s.usesLockIn);
}

// `reading` selects the direction-specific step at the end: writing stamps byte 216 with 1, and
// reading maps leak hold mode 3 to 2.
void Channel(StimChannelRecord& c, bool reading) {
  ProcessCard32_Bytes(0, c.mark);
  ProcessInt32_Bytes(4, c.linkedChannel);
  ProcessInt32_Bytes(8, c.compression);
  Text(12, c.adcUnit, 8);
  ProcessInt16_Bytes(20, c.adcChannel);
  ProcessByte_Bytes(22, c.adcInputKind);
  ProcessBool_Bytes(23, c.storeTrace);
  ProcessByte_Bytes(24, c.leakStoreMode);
  ProcessByte_Bytes(25, c.amplMode);
  ProcessBool_Bytes(26, c.ownTiming);
  ProcessBool_Bytes(27, c.holdLastSeg);
  ProcessInt16_Bytes(28, c.dacChannel);
  ProcessByte_Bytes(30, c.stimOutputKind);
  ProcessInt32_Bytes(32, c.relevantXSegment);
  ProcessInt32_Bytes(36, c.relevantYSegment);
  Text(40, c.dacUnit, 8);
  ProcessLReal_Bytes(48, c.holding);
  ProcessLReal_Bytes(56, c.leakHolding);
  ProcessLReal_Bytes(64, c.leakSize);
  ProcessByte_Bytes(72, c.leakHoldMode);
  ProcessBool_Bytes(73, c.leakAlternate);
  ProcessBool_Bytes(74, c.altLeakAverage);
  ProcessBool_Bytes(75, c.leakOn);
  ProcessSet16_Bytes(76, c.stimFlags);
  ProcessSet16_Bytes(78, c.compressionFlags);
  ProcessInt32_Bytes(80, c.compressionSkip);
  ProcessInt16_Bytes(84, c.digitalBit);
  ProcessBool_Bytes(86, c.sineLockIn);
  ProcessByte_Bytes(87, c.breakMode);
  ProcessInt32_Bytes(88, c.zeroSegment);
  ProcessLReal_Bytes(96, c.sineCycle);
  ProcessLReal_Bytes(104, c.sineAmplitude);
  ProcessLReal_Bytes(112, c.chirpParam1);
  ProcessInt32_Bytes(160, c.lockInCount1);
  ProcessByte_Bytes(193, c.sineMode);
  ProcessLReal_Bytes(232, c.squareCycle);
  ProcessInt32_Bytes(248, c.compressionOffset);
  ProcessLReal_Bytes(256, c.breakLevel);
  if (!reading) {
    uint8_t layout = 1;
    ProcessByte_Bytes(216, layout);
  } else if (c.leakHoldMode == 3) {
    c.leakHoldMode = 2;
  }
}

void Segment(StimSegmentRecord& s) {
  ProcessCard32_Bytes(0, s.mark);
  EnumByte(4, s.segClass);
  EnumByte(5, s.storeKind);
  EnumByte(6, s.voltageIncMode);
  EnumByte(7, s.durationIncMode);
  ProcessLReal_Bytes(8, s.voltage);
  // ProcessInt32_Bytes works on an int32_t, so the source is copied out, converted and copied
  // back. Values beyond the two named ones survive the round trip.
  auto source = static_cast<int32_t>(s.voltageSource);
  ProcessInt32_Bytes(16, source);
  s.voltageSource = static_cast<SegmentValueSource>(source);
  ProcessLReal_Bytes(20, s.voltageFactor);
  ProcessLReal_Bytes(28, s.voltageIncrement);
  ProcessLReal_Bytes(36, s.duration);
  ProcessInt32_Bytes(44, s.durationSource);
  ProcessLReal_Bytes(48, s.durationFactor);
  ProcessLReal_Bytes(56, s.durationIncrement);
  ProcessLReal_Bytes(72, s.scanRate);
}

// Levels 3 and above go to Segment; both callers reject levels outside 0 to 3 before getting here.
void Convert(void* record, int32_t level, bool reading) {
  switch (level) {
    case 0: Root(*static_cast<StimRootRecord*>(record)); break;
    case 1: Stimulation(*static_cast<StimulationRecord*>(record)); break;
    case 2: Channel(*static_cast<StimChannelRecord*>(record), reading); break;
    default: Segment(*static_cast<StimSegmentRecord*>(record)); break;
  }
}

// Versions 1000 and 9 load without asking. For 10 to 999 the user is asked about an older version,
// and for any other value about an unknown one: version 500 prompts as older, 8 or 2000 as
// unknown.
bool AcceptRootVersion(int32_t version) {
  if (version == 1000 || version == 9) return true;
  const bool older = version >= 10 && version <= 999;
  std::string text = older ? "This is an older" : "This is an unknown";
  text += " \"pgf\"-file version (v" + std::to_string(version) + ").\rLoad anyway?";
  return YesNo_TreeHooks(std::string_view(text), older);
}

// Fills a fresh root with the version this codec writes, plus the sample limit and version text of
// the current stimulus state.
void FillRootFields(StimRootRecord& r) {
  r.version = 1000;
  r.maxSamplePoints = State_StimBase.maxSamplePoints;
  Assign_Strings(r.versionText, TextVersion_StimBase);
}

}  // namespace

// The size tables are filled before registration, so the codec handed to the tree tools already
// holds the sizes.
void InitModule_StimTreeMin() {
  std::copy(std::begin(kFileSizes), std::end(kFileSizes), FileSizes_StimFile);
  std::copy(std::begin(kRamSizes), std::end(kRamSizes), RamSizes_Stim);
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                              {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                               RamToFile_StimFile, RecordInit_StimFile, FillDefaultRoot_PgfPool});
}

// Compares the registered reader with this module's own to tell whose records a stimulus tree
// holds.
bool OwnRecords_StimTreeMin() {
  const TreeCodec_TreeTools* codec = GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus);
  return codec != nullptr && codec->fileToRam == FileToRam_StimFile;
}

TreeNode ShortRecords_StimTreeMin(Tree tree, TreeNode root, Tree& copy) {
  copy = nullptr;
  // With no root, or with these records already registered, no copy is made and `copy` stays null.
  if (root == nullptr || OwnRecords_StimTreeMin()) return root;
  // This codec, built from this module's tables, serves only this copy and is not registered.
  const TreeCodec_TreeTools own{Levels_Stim,        kRamSizes, kFileSizes, FileToRam_StimFile, RamToFile_StimFile,
                                RecordInit_StimFile, nullptr};
  TreeNode copied = nullptr;
  copy = Recode_TreeTools(tree, root, own, "ShortStimBuf.VX", copied);
  return copied;
}

bool ToRegistered_StimTreeMin(Tree& tree, TreeNode& root, StrRef heapName) {
  // Nothing to recode: returns true only when both tree and root exist, leaving them as they are.
  if (tree == nullptr || root == nullptr || OwnRecords_StimTreeMin()) return tree != nullptr && root != nullptr;
  const TreeCodec_TreeTools* codec = GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus);
  TreeNode recodedRoot = nullptr;
  Tree recoded = codec != nullptr ? Recode_TreeTools(tree, root, *codec, heapName, recodedRoot) : nullptr;
  // The source tree is shut down whether or not the recode succeeded. When the recode fails,
  // `tree` becomes null and the function returns false.
  Shutdown_Tree(tree);
  tree = recoded;
  root = recodedRoot;
  return tree != nullptr;
}

bool FileToRam_StimFile(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level >= Levels_Stim) {
    LoadResult_StimFile = 3;
    WriteAlertLine_TreeHooks("Fatal error: Illegal Stim.Tree level!");
    return false;
  }
  // The file image is copied out before the record is cleared, because one buffer holds both.
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  std::memset(record, 0, static_cast<std::size_t>(kRamSizes[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  LoadResult_StimFile = swapped ? 2 : 1;
  if (level == 0) {
    int32_t version = 0;
    // The version is read from scratch before any field is converted, so a refused root leaves the
    // record zeroed.
    ProcessInt32_Bytes(0, version);
    if (!AcceptRootVersion(version)) {
      LoadResult_StimFile = 3;
      WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
      return false;
    }
  }
  // Checksums are left to the stimulus subsystem: outside audit mode every
  // record is written with 0 and read whatever it holds.
  Convert(record, level, true);
  return true;
}

bool RamToFile_StimFile(void* record, int32_t level, void*& image) {
  image = scratch;
  if (level < 0 || level >= Levels_Stim) {
    WriteAlertLine_TreeHooks("Fatal error: Illegal Stim.Tree level!");
    return false;
  }
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  // Roots are always written as version 1000, whatever version they were loaded from.
  if (level == 0) static_cast<StimRootRecord*>(record)->version = 1000;
  Convert(record, level, false);
  return true;
}

// Left empty: this codec sets no initial values when a record is created.
void RecordInit_StimFile(void*, int32_t) {}

void FillDefaultRoot_PgfPool(TreeNode root) {
  if (root != nullptr) FillRootFields(AsStimRoot(root));
}

void FillDefaultStimulation_PgfPool(StimulationRecord& s, StrRef name) {
  // Starts from a value-initialized record, so every field not set below is zero.
  s = StimulationRecord{};
  Assign_Strings(s.entryName, name);
  s.sampleInterval = 1.0e-4;
  s.sweepInterval = 0.0;
  s.filterFactor = 5.0;
  s.numberSweeps = 1;
  s.actualAdcChannels = 1;
  s.actualDacChannels = 1;
}

void FillDefaultChannel_PgfPool(StimChannelRecord& c) {
  c = StimChannelRecord{};
  c.linkedChannel = 1;
  c.compression = 1;
  Assign_Strings(c.adcUnit, "A");
  c.adcInputKind = 1;
  c.storeTrace = true;
  c.stimOutputKind = 1;
  c.relevantXSegment = 1;
  c.relevantYSegment = 1;
  Assign_Strings(c.dacUnit, "V");
  c.leakSize = 0.25;
  c.stimFlags = Scaling_StimFlags;
}

void FillDefaultStimSegment_PgfPool(StimSegmentRecord& s, double sampleInterval) {
  s = StimSegmentRecord{};
  s.segClass = SegmentClass::Constant;
  s.storeKind = SegmentStoreKind::Stored;
  s.voltageFactor = 1.0;
  s.durationFactor = 1.0;
  // The duration is at least 0.01 or two sample intervals, whichever is larger: 0.02 for an
  // interval of 0.01.
  s.duration = std::max(0.01, 2.0 * sampleInterval);
}

// --- decoding ---------------------------------------------------------------

double IncrementedValue_StimDecode(int32_t sweep, const StimulationRecord& stim, double b, double c, double x,
                                   IncrementMode mode) {
  // Sweep counts come from files; 64 bits keep every step of a damaged record defined.
  const int64_t total = stim.numberSweeps;
  int64_t n = sweep;
  bool subtract = false;
  // A negative factor selects alternating behaviour. With no increment, the sign of the base flips
  // every sweep (sweep 1 gives b, sweep 2 gives -b). Otherwise the result is subtracted and n is
  // folded to 1 or 2, so only two values occur.
  if (x < 0.0) {
    if (c == 0.0) return n % 2 == 1 ? b : -b;
    subtract = true;
    x = -x;
    n = n % 2 == 1 ? 1 : 2;
  }
  auto m = static_cast<int32_t>(mode);
  bool scaled = false;
  // Modes 5 to 9, and 11, use scaled steps and are mapped 5 lower to choose the step count.
  if ((m >= 5 && m <= 9) || m == 11) {
    scaled = true;
    m -= 5;
  }
  // d counts steps from the base. The default, increase, takes 0 in sweep 1, 1 in sweep 2, and so
  // on.
  int64_t d = n - 1;
  switch (m) {
    // Decrease: the last sweep gets the base. With 5 sweeps, sweep 1 is 4 steps away.
    case 1: d = total - n; break;
    case 2:
    case 3: {
      int64_t k = 1;
      // Interleave swaps neighbouring sweeps after the first. With 5 sweeps, n = 1..5 gives k = 1,
      // 3, 2, 5, 4, so mode 2 takes d = 0, 2, 1, 4, 3 and mode 3 counts the same k from the other
      // end.
      if (n > 1) k = n % 2 == 1 ? n - 1 : (n < total ? n + 1 : total);
      d = m == 2 ? k - 1 : total - k;
      break;
    }
    // Alternate: odd sweeps climb from the base (d = 0, 1, 2 for sweeps 1, 3, 5), while even
    // sweeps come down from the far end. With 5 sweeps, sweep 2 has d = 4 and sweep 4 has d = 3.
    case 4: d = n % 2 == 1 ? n / 2 : total - n / 2; break;
    case 10:
      // Toggle: sweeps 2 and 3 are both one step away, sweep 2 above the base and sweep 3 below
      // it.
      d = n / 2;
      if (n % 2 == 1) subtract = true;
      break;
    default: break;
  }
  double f = 0.0;
  // Sweeps with d = 0 get the base unchanged. With b = 10, c = 2 and d = 2: factor 1 gives 14;
  // factor 2 gives 2*2 + 10*(4 - 1) = 34, so 44; scaled with factor 2 gives 2*2^1 = 4, so 14.
  if (d != 0) {
    const auto steps = static_cast<double>(d);
    if (x == 1.0) {
      f = c * steps;
    } else if (scaled) {
      f = c * std::exp(std::log(x) * (steps - 1.0));
    } else {
      f = c * steps + b * (std::exp(std::log(x) * steps) - 1.0);
    }
  }
  return subtract ? b - f : b + f;
}

namespace {

TreeNode TimingChannel(TreeNode stimulation, TreeNode channel) {
  // A channel without its own timing follows the segments of the stimulation's first channel.
  if (channel == nullptr || AsStimChannel(channel).ownTiming) return channel;
  return Get_Tree(stimulation, 1);
}

bool OutputInSweep(int32_t n, const StimulationRecord& stim, const StimSegmentRecord& seg) {
  // First-sweep-only and last-sweep-only segments are absent from every other sweep, and there
  // they take no time.
  if (seg.storeKind == SegmentStoreKind::LastSweepOnly) return n == stim.numberSweeps;
  if (seg.storeKind == SegmentStoreKind::FirstSweepOnly) return n == 1;
  return true;
}

double SegmentLevel(int32_t n, const StimulationRecord& stim, const StimChannelRecord& channel,
                    const StimSegmentRecord& seg) {
  if (seg.voltageSource == SegmentValueSource::Holding) return channel.holding;
  return IncrementedValue_StimDecode(n, stim, seg.voltage, seg.voltageIncrement, seg.voltageFactor,
                                     seg.voltageIncMode);
}

// Stored duration of the channel's trace in sweep n, counted from the data start.
double StoredLength(int32_t n, TreeNode stimulation, TreeNode channel) {
  const StimulationRecord& stim = AsStimulation(stimulation);
  TreeNode timing = TimingChannel(stimulation, channel);
  TreeNode first = Get_Tree(stimulation, 1);
  if (timing == nullptr || first == nullptr) return 0.0;
  double delay = 0.0;
  // The data delay comes from the first channel. It is the durations of that channel's segments
  // before dataStartSegment (counted from 1, limited to the segments present) plus dataStartTime.
  // A delay shorter than one sample interval counts as none.
  if (stim.dataStartSegment > 0) {
    for (int32_t k = 1; k < stim.dataStartSegment && k <= Entries_Tree(first); ++k) {
      delay += SegmentDuration_StimDecode(n, stimulation, first, Get_Tree(first, k));
    }
    delay += stim.dataStartTime;
    if (delay < stim.sampleInterval) delay = 0.0;
  }
  double start = 0.0;
  double stored = 0.0;
  for (int32_t k = 1; k <= Entries_Tree(timing); ++k) {
    const StimSegmentRecord& seg = AsStimSegment(Get_Tree(timing, k));
    // Skipped segments do not advance the time either.
    if (!OutputInSweep(n, stim, seg)) continue;
    const double d = SegmentDuration_StimDecode(n, stimulation, timing, Get_Tree(timing, k));
    const double end = start + d;
    // Only stored, non-continuous segments that end after the delay count, and only from the delay
    // on. With delay 0.01 and stored segments of 0.005 and 0.02, the first adds nothing and the
    // second adds 0.025 - 0.01 = 0.015.
    if (seg.storeKind != SegmentStoreKind::NotStored && seg.segClass != SegmentClass::Continuous && end > delay) {
      stored += end - std::max(start, delay);
    }
    start = end;
  }
  return stored;
}

// Durations change from sweep to sweep only through duration increments and
// factors, or through the amplitudes of ramps given by scan rates.
bool DurationsVary(TreeNode stimulation, TreeNode channel) {
  if (channel == nullptr) return false;
  const bool scanRates = AsStimulation(stimulation).useScanRates;
  for (int32_t k = 1; k <= Entries_Tree(channel); ++k) {
    const StimSegmentRecord& s = AsStimSegment(Get_Tree(channel, k));
    if (s.durationFactor != 1.0 || s.durationIncrement != 0.0) return true;
    if (scanRates && s.segClass == SegmentClass::Ramp && (s.voltageFactor != 1.0 || s.voltageIncrement != 0.0)) {
      return true;
    }
  }
  return false;
}

// The sweeps searched for the longest stored length: sweep 1 when nothing
// varies, else every sweep up to a bound that no stimulation that is run
// reaches (a damaged record may claim two billion).
int32_t SweepsToSearch(TreeNode stimulation, TreeNode channel) {
  // Both the first channel, which sets the data delay, and the timing channel can make the stored
  // length vary.
  const bool varies = DurationsVary(stimulation, Get_Tree(stimulation, 1)) ||
                      DurationsVary(stimulation, TimingChannel(stimulation, channel));
  return varies ? std::clamp(AsStimulation(stimulation).numberSweeps, 1, 10000) : 1;
}

}  // namespace

double SegmentDuration_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment) {
  if (stimulation == nullptr || segment == nullptr) return 0.0;
  const StimulationRecord& stim = AsStimulation(stimulation);
  const StimSegmentRecord& seg = AsStimSegment(segment);
  // A negative stored duration counts as 0.
  const double base = std::max(seg.duration, 0.0);
  if (!stim.useScanRates) {
    return IncrementedValue_StimDecode(n, stim, base, seg.durationIncrement, seg.durationFactor, seg.durationIncMode);
  }
  if (seg.segClass != SegmentClass::Ramp) {
    // With scan rates, non-ramp segments take only duration increments; their factor is treated as
    // 1.
    return IncrementedValue_StimDecode(n, stim, base, seg.durationIncrement, 1.0, seg.durationIncMode);
  }
  // A ramp's duration follows from its rate. The rate is stepped with the duration's increment,
  // factor and mode, and the time is the level change over the rate: from -0.07 to 0.03 at a rate
  // of 1 takes 0.1.
  const double rate = IncrementedValue_StimDecode(n, stim, seg.scanRate, seg.durationIncrement, seg.durationFactor,
                                                  seg.durationIncMode);
  if (rate == 0.0 || channel == nullptr) return 0.0;
  const StimChannelRecord& c = AsStimChannel(channel);
  // The segment's entry within its channel gives the previous segment, whose level is where this
  // ramp starts; the first segment starts at the channel holding.
  const int32_t k = GetEntry_Tree(segment);
  double startLevel = c.holding;
  if (k > 1) {
    TreeNode previous = Get_Tree(channel, k - 1);
    // A missing previous segment yields 0 instead of a duration.
    if (previous == nullptr) return 0.0;
    startLevel = SegmentLevel(n, stim, c, AsStimSegment(previous));
  }
  return std::fabs(SegmentLevel(n, stim, c, seg) - startLevel) / std::fabs(rate);
}

double PageWidth_StimDecode(TreeNode stimulation) {
  if (stimulation == nullptr) return 0.0;
  double widest = 0.0;
  for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
    TreeNode channel = Get_Tree(stimulation, c);
    const int32_t sweeps = SweepsToSearch(stimulation, channel);
    // Every searched sweep of every channel is tried, since any of them can be the longest.
    for (int32_t n = 1; n <= sweeps; ++n) widest = std::max(widest, StoredLength(n, stimulation, channel));
  }
  return widest;
}

int32_t MaxSweepPoints_StimDecode(TreeNode stimulation) {
  if (stimulation == nullptr) return 0;
  const StimulationRecord& stim = AsStimulation(stimulation);
  // Without a positive sample interval no point count can be formed, so the result is 0.
  if (stim.sampleInterval <= 0.0) return 0;
  int64_t most = 0;
  for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
    TreeNode channel = Get_Tree(stimulation, c);
    const int32_t sweeps = SweepsToSearch(stimulation, channel);
    // Compressed channels store one point per `compression` samples, and compression below 1
    // counts as 1. A stored length of 0.1 at 1e-4 with compression 2 gives 500 points.
    const double interval = stim.sampleInterval * std::max(AsStimChannel(channel).compression, 1);
    for (int32_t n = 1; n <= sweeps; ++n) {
      const double points = StoredLength(n, stimulation, channel) / interval;
      // Non-finite counts are skipped, and the rest are clamped to the int32_t range before
      // rounding.
      if (std::isfinite(points)) most = std::max<int64_t>(most, std::llround(std::clamp(points, 0.0, 2147483647.0)));
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(most, INT32_MAX));
}

TreeNode GetTraceADSource_StimDecode(const PulsedTrace& trace, TreeNode stimulation) {
  // The trace's channel numbers are entries of the stimulation counted from 1; 0 or less yields no
  // channel.
  if (stimulation == nullptr || trace.adChannel <= 0) return nullptr;
  return Get_Tree(stimulation, trace.adChannel);
}

TreeNode GetTraceDASource_StimDecode(const PulsedTrace& trace, TreeNode stimulation) {
  if (stimulation == nullptr || trace.daChannel <= 0) return nullptr;
  return Get_Tree(stimulation, trace.daChannel);
}

void ComputeChannelIsFixed_CheckStim(TreeNode stimulation, TreeNode channel) {
  if (stimulation == nullptr || channel == nullptr) return;
  // A channel that holds its last segment is never fixed. Otherwise it stays fixed until a segment
  // with a voltage or duration increment, or a factor other than 1, ends the loop.
  bool fixed = !AsStimChannel(channel).holdLastSeg;
  for (int32_t k = 1; k <= Entries_Tree(channel) && fixed; ++k) {
    const StimSegmentRecord& s = AsStimSegment(Get_Tree(channel, k));
    fixed = s.voltageIncrement == 0.0 && s.voltageFactor == 1.0 && s.durationIncrement == 0.0 &&
            s.durationFactor == 1.0;
  }
  AsStimChannel(channel).isFixed = fixed;
}

}  // namespace StimMin
