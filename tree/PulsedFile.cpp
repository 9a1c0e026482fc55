/*
 * Converts the five pulsed-tree levels between fixed-size ".pul" file images and memory records.
 * FileToRam_PulsedFile saves an image to the scratch buffer, clears the record, checks the root's
 * version and runs the level's field procedure to read. RamToFile_PulsedFile runs the same
 * procedures to write into that buffer in host order. Each record closes with a checksum step fed
 * by per-level counters. Reading sweeps and traces also queues their old marker times in
 * ConvertedMarkers_PulsedFile. The lock-in, amplifier-state and scan blocks of a series pass
 * through replaceable neighbour codecs.
 */
#include "tree/PulsedFile.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <charconv>
#include <cstring>

int32_t FileSizes_PulsedFile[Levels_Pulsed] = {640, 144, 1728, 352, 512};
uint8_t LoadResult_PulsedFile = 0;
std::vector<ConvertedMarker_PulsedFile> ConvertedMarkers_PulsedFile;

namespace {

constexpr int32_t kFileSizes[Levels_Pulsed] = {640, 144, 1728, 352, 512};
constexpr int32_t kCrcOffsets[Levels_Pulsed] = {532, 124, 1116, 156, 276};
// The root tables carry 31 of 32 entries: 31 two-byte enumerators at 544 end at 606, and 31 kinds
// at 608 end at 639, inside the 640-byte image. The last entry is zero after a read and is never
// written.
constexpr int32_t kRootTableSlots = 31;

// Sized for the series image, the largest. It is also the image RamToFile_PulsedFile hands back,
// overwritten by the next call.
alignas(8) uint8_t scratch[1728];
constexpr int32_t ramSizes[Levels_Pulsed] = {
    static_cast<int32_t>(sizeof(PulsedRoot)), static_cast<int32_t>(sizeof(PulsedGroup)),
    static_cast<int32_t>(sizeof(PulsedSeries)), static_cast<int32_t>(sizeof(PulsedSweep)),
    static_cast<int32_t>(sizeof(PulsedTrace))};
// Position of the current record at each level, for the checksum step.
int32_t levelCounters[Levels_Pulsed] = {};
const char kTreeName[] = "Pulsed";

// Until the amplifier core and the SECM install their codecs, the
// blocks are carried as their file images in host order. A block of a file
// of the other byte order is turned field by field by its published layout;
// one whose layout is not known here is kept as it is and refused for
// writing, so that no store ever writes it in the wrong order or as zeros.

static_assert(sizeof(AmplifierStateBlock::bytes) > kOtherOrderFlag_PulsedFile);

// Reverses the items of a field of the block in place.
void SwapField(uint8_t* block, int32_t offset, int32_t width, int32_t count = 1) {
  // Item i spans offset plus i times width up to the next item. For example, SwapField(b, 8, 8, 9)
  // turns nine 8-byte values from 8 to 79.
  for (int32_t i = 0; i < count; ++i) std::reverse(block + offset + i * width, block + offset + (i + 1) * width);
}

// The 400-byte amplifier-state block of the YMP5/16 boards, also used by the
// default state of other amplifiers (markers "YMP_" and "AMP").
void SwapYmpState(uint8_t* b) {
  // A single byte needs no turning, so 371 is read as stored. Nonzero means four 4-byte values at
  // 80 to 95; zero means two 8-byte ones. Ranges not listed stay as they are.
  const bool hasCSlow2 = b[371] != 0;  // decides the reals at 80 to 95
  SwapField(b, 8, 8, 9);               // 8 .. 79
  if (hasCSlow2) {
    SwapField(b, 80, 4, 4);
  } else {
    SwapField(b, 80, 8, 2);
  }
  SwapField(b, 96, 8, 13);   // 96 .. 199
  SwapField(b, 208, 2, 9);   // 208 .. 225
  SwapField(b, 264, 8, 2);
  SwapField(b, 296, 8, 6);   // 296 .. 343
  SwapField(b, 360, 8, 1);
  SwapField(b, 376, 8, 3);   // 376 .. 399
}

bool IsYmpLayout(const uint8_t* block) {
  // Only three bytes are compared for "AMP", so any fourth byte matches.
  return std::memcmp(block, "YMP_", 4) == 0 || std::memcmp(block, "AMP", 3) == 0;
}

void DefaultFileToState(const uint8_t* block, AmplifierStateBlock& state, bool swapped) {
  std::memcpy(state.bytes, block, kStateFileBytes_PulsedFile);
  if (!swapped) return;
  if (IsYmpLayout(block)) {
    SwapYmpState(state.bytes);
  } else if (std::any_of(block, block + kStateFileBytes_PulsedFile, [](uint8_t b) { return b != 0; })) {
    state.bytes[kOtherOrderFlag_PulsedFile] = 1;
  }
}

bool DefaultStateToFile(const AmplifierStateBlock& state, uint8_t* block) {
  // The refusal makes Series, Convert and RamToFile_PulsedFile return FALSE.
  if (state.bytes[kOtherOrderFlag_PulsedFile] != 0) {
    WriteAlertLine_TreeHooks(
        "Amplifier state of a file of the other byte order in an unknown layout: the file is not written.");
    return false;
  }
  std::memcpy(block, state.bytes, kStateFileBytes_PulsedFile);
  return true;
}

// The 96-byte scan block: every 4-byte slot from 8 to 71 and at 76 is a real
// whatever the scan mode, the two matrix indices at 72 and 74 are 16-bit.
void DefaultFileToScan(const uint8_t* block, SecmScanBlock& scan, bool swapped) {
  // Bytes 0 to 7 and 80 to 95 are copied unturned.
  std::memcpy(scan.bytes, block, sizeof scan.bytes);
  if (!swapped) return;
  SwapField(scan.bytes, 8, 4, 16);
  SwapField(scan.bytes, 72, 2, 2);
  SwapField(scan.bytes, 76, 4, 1);
}
void DefaultScanToFile(const SecmScanBlock& scan, uint8_t* block) {
  std::memcpy(block, scan.bytes, sizeof scan.bytes);
}

const NeighbourCodecs_PulsedFile kDefaults = {ProcessLockIn_PulsedFile, DefaultFileToState, DefaultStateToFile,
                                              DefaultFileToScan, DefaultScanToFile};
// The codecs in use; InstallNeighbourCodecs_PulsedFile replaces them field by field.
NeighbourCodecs_PulsedFile neighbours = kDefaults;

void Text(int32_t offset, char* field, int32_t count) { ProcessPoly8_Bytes(offset, field, count); }

// The version read at 0 was already checked on loading, and writing sets it to 1000 first.
void Root(PulsedRoot& r) {
  ProcessInt32_Bytes(0, r.version);
  ProcessCard32_Bytes(4, r.mark);
  Text(8, r.programVersion, 32);
  Text(40, r.rootNote, 80);
  Text(120, r.rootText, 400);
  ProcessLReal_Bytes(520, r.startTime);
  ProcessInt32_Bytes(528, r.maxSamplePoints);
  ProcessSet16_Bytes(536, r.conversionFlags);
  ProcessPoly16_Bytes(544, r.traceEnumerators, kRootTableSlots);
  ProcessPoly8_Bytes(608, r.traceKinds, kRootTableSlots);
}

void Group(PulsedGroup& g) {
  ProcessCard32_Bytes(0, g.mark);
  Text(4, g.label, 32);
  Text(36, g.text, 80);
  ProcessInt32_Bytes(116, g.experimentNumber);
  ProcessInt32_Bytes(120, g.groupCount);
  ProcessLReal_Bytes(128, g.matrixWidth);
  ProcessLReal_Bytes(136, g.matrixHeight);
}

// FALSE when an embedded state cannot be written.
bool Series(PulsedSeries& s, bool reading, bool swapped) {
  // Descriptors move as bytes, 40 each (32 name, 8 unit). Two user descriptors run from 152 to
  // 232, four series descriptors from 952 to 1112 and four more from 1152 to 1312. The other eight
  // user descriptors run from 1408 to 1728, the image size. The series parameters are split: four
  // at 344 and four at 1120.
  ProcessCard32_Bytes(0, s.mark);
  Text(4, s.label, 32);
  Text(36, s.comment, 80);
  ProcessInt32_Bytes(116, s.seriesCount);
  ProcessInt32_Bytes(120, s.numberOfSweeps);
  ProcessInt32_Bytes(124, s.embeddedStateFlag);
  ProcessInt32_Bytes(128, s.amplStateRef);
  ProcessInt32_Bytes(132, s.methodIndex);
  ProcessLReal_Bytes(136, s.time);
  ProcessLReal_Bytes(144, s.pageWidth);
  ProcessPoly8_Bytes(152, &s.userDescriptors[0], 2 * 40);
  Text(312, s.methodName, 32);
  ProcessPoly64_Bytes(344, &s.seriesParams[0], 4);
  Text(872, s.userName, 80);
  ProcessPoly8_Bytes(952, &s.seriesDescriptors[0], 4 * 40);
  ProcessPoly64_Bytes(1120, &s.seriesParams[4], 4);
  ProcessPoly8_Bytes(1152, &s.seriesDescriptors[4], 4 * 40);
  ProcessPoly8_Bytes(1408, &s.userDescriptors[2], 8 * 40);
  // Lock-in starts at 376. The amplifier state fills 472 up to the user name at 872, and the scan
  // block fills 1312 to 1408.
  neighbours.processLockIn(s.lockIn, 376);
  // The neighbours select the field procedures for their own blocks, so
  // nothing of the series is converted after them.
  if (reading) {
    // Without the flag, amplState stays zero from the clearing in FileToRam_PulsedFile.
    if (s.embeddedStateFlag > 0) neighbours.fileToState(scratch + 472, s.amplState, swapped);
    neighbours.fileToScan(scratch + 1312, s.scan, swapped);
    return true;
  }
  neighbours.scanToFile(s.scan, scratch + 1312);
  // A state still embedded (its file had an amplifier-state tree of its own
  // beside it) goes back where it was read, since the flag says it is there.
  return s.embeddedStateFlag <= 0 || neighbours.stateToFile(s.amplState, scratch + 472);
}

// The text is the prefix plus the 1-based slot, e.g. "TraceMarker-3".
// AddConvertedMarkers_MarkerProcs later adds the queued markers to the marker tree.
void AddConverted(uint8_t kind, int32_t number, double time, const char* prefix, int32_t i) {
  ConvertedMarker_PulsedFile m{};
  m.kind = kind;
  m.number = number;
  m.time = time;
  Assign_Strings(m.text, StrRef::FromC(prefix));
  char digits[12];
  *std::to_chars(digits, digits + 11, i).ptr = '\0';
  Concat_Strings(m.text, digits);
  ConvertedMarkers_PulsedFile.push_back(m);
}

// The image keeps digitalIn, sweepFlags and digitalOut in that order at 112 to 117. userParams are
// split: two at 64, and eight at 288 ending at the 352-byte size. memoryReal and memoryByte have
// no place in the image.
void Sweep(PulsedSweep& w, bool reading) {
  ProcessCard32_Bytes(0, w.mark);
  Text(4, w.label, 32);
  ProcessInt32_Bytes(36, w.sweepWord);
  ProcessInt32_Bytes(40, w.stimIndex);
  ProcessInt32_Bytes(44, w.sweepCount);
  ProcessLReal_Bytes(48, w.time);
  ProcessLReal_Bytes(56, w.timer);
  ProcessPoly64_Bytes(64, &w.userParams[0], 2);
  ProcessLReal_Bytes(80, w.pipettePressure);
  ProcessLReal_Bytes(88, w.rmsNoise);
  ProcessLReal_Bytes(96, w.temperature);
  ProcessInt32_Bytes(104, w.oldIntSolution);
  ProcessInt32_Bytes(108, w.oldExtSolution);
  ProcessSet16_Bytes(112, w.digitalIn);
  ProcessSet16_Bytes(114, w.sweepFlags);
  ProcessSet16_Bytes(116, w.digitalOut);
  ProcessPoly64_Bytes(160, &w.daHoldings[0], 16);
  ProcessPoly64_Bytes(288, &w.userParams[2], 8);
  if (reading) {
    // Four old marker times at 120 to 151 are only read. Each time above 0 becomes a marker of
    // kind 0 and number 0, e.g. slot 2 gives "SweepMarker-2". A written image keeps these bytes
    // zero.
    double old[4] = {};
    ProcessPoly64_Bytes(120, old, 4);
    for (int32_t i = 1; i <= 4; ++i) {
      if (old[i - 1] > 0) AddConverted(0, 0, old[i - 1], "SweepMarker-", i);
    }
  }
}

// Image order differs from the record: valueD at 264 comes before the data checksum at 272 and
// valueC at 280.
void Trace(PulsedTrace& t, bool reading) {
  ProcessCard32_Bytes(0, t.mark);
  Text(4, t.label, 32);
  ProcessInt32_Bytes(36, t.traceCount);
  ProcessInt32_Bytes(40, t.dataOffset);
  ProcessInt32_Bytes(44, t.dataPoints);
  ProcessInt32_Bytes(48, t.intSolution);
  ProcessInt32_Bytes(52, t.averageCount);
  ProcessInt32_Bytes(56, t.leakCount);
  ProcessInt32_Bytes(60, t.leakTraces);
  ProcessSet16_Bytes(64, t.dataKind);
  ProcessBool_Bytes(66, t.traceFlag);
  ProcessByte_Bytes(67, t.traceKind);
  ProcessByte_Bytes(68, t.recordingMode);
  ProcessChar_Bytes(69, t.amplIndex);
  ProcessByte_Bytes(70, t.dataFormat);
  ProcessByte_Bytes(71, t.traceCode);
  ProcessLReal_Bytes(72, t.dataFactor);
  ProcessLReal_Bytes(80, t.timeOffset);
  ProcessLReal_Bytes(88, t.zeroOffset);
  Text(96, t.yUnit, 8);
  ProcessLReal_Bytes(104, t.xInterval);
  ProcessLReal_Bytes(112, t.xStart);
  Text(120, t.xUnit, 8);
  ProcessLReal_Bytes(128, t.yRange);
  ProcessLReal_Bytes(136, t.yOffset);
  ProcessLReal_Bytes(144, t.bandwidth);
  ProcessLReal_Bytes(152, t.pipetteResistance);
  ProcessLReal_Bytes(160, t.cellPotential);
  ProcessLReal_Bytes(168, t.sealResistance);
  ProcessLReal_Bytes(176, t.cSlow);
  ProcessLReal_Bytes(184, t.gSeries);
  ProcessLReal_Bytes(192, t.rsValue);
  ProcessLReal_Bytes(200, t.leakCompensation);
  ProcessLReal_Bytes(208, t.membraneConductance);
  ProcessInt32_Bytes(216, t.daChannel);
  ProcessBool_Bytes(220, t.yRangeValid);
  ProcessChar_Bytes(221, t.adcMode);
  ProcessInt16_Bytes(222, t.sourceNumber);
  ProcessLReal_Bytes(224, t.yMin);
  ProcessLReal_Bytes(232, t.yMax);
  ProcessInt32_Bytes(240, t.adChannel);
  ProcessInt32_Bytes(244, t.extSolution);
  ProcessLReal_Bytes(248, t.valueA);
  ProcessLReal_Bytes(256, t.valueB);
  ProcessLReal_Bytes(264, t.valueD);
  ProcessCard32_Bytes(272, t.dataCRC);
  ProcessLReal_Bytes(280, t.valueC);
  ProcessInt32_Bytes(288, t.traceWordA);
  ProcessInt32_Bytes(292, t.interleaveSize);
  ProcessInt32_Bytes(296, t.interleaveSkip);
  ProcessInt32_Bytes(300, t.traceWordB);
  ProcessLReal_Bytes(384, t.xPosition);
  ProcessLReal_Bytes(392, t.yPosition);
  ProcessLReal_Bytes(400, t.zPosition);
  ProcessLReal_Bytes(408, t.holding);
  ProcessInt32_Bytes(416, t.traceEnumerator);
  ProcessInt32_Bytes(420, t.traceWordC);
  ProcessLReal_Bytes(424, t.intSolutionValue);
  ProcessLReal_Bytes(432, t.extSolutionValue);
  Text(440, t.intSolutionName, 32);
  Text(472, t.extSolutionName, 32);
  ProcessLReal_Bytes(504, t.integerOffset);
  if (reading) {
    // Ten old marker times at 304 to 383; slot i above 0 becomes a marker numbered i. They are
    // never written back, so written images hold zeros here.
    double old[10] = {};
    ProcessPoly64_Bytes(304, old, 10);
    for (int32_t i = 1; i <= 10; ++i) {
      if (old[i - 1] > 0) AddConverted(0, i, old[i - 1], "TraceMarker-", i);
    }
    // Memory-only display fields start from the file's factor and from unassigned, shown values.
    t.scaleFactor = t.dataFactor;
    t.scaleOffset = 0.0;
    t.displaySlot = 0;
    t.seriesYMin = t.seriesYMax = 0.0;
    t.hidden = false;
    t.delayed = false;
  }
}

// Runs the level's fields in the direction selected, then the checksum step.
bool Convert(void* record, int32_t level, bool reading, bool swapped) {
  // The default case takes level 4; both callers refuse other levels beforehand.
  switch (level) {
    case 0: Root(*static_cast<PulsedRoot*>(record)); break;
    case 1: Group(*static_cast<PulsedGroup*>(record)); break;
    case 2:
      if (!Series(*static_cast<PulsedSeries*>(record), reading, swapped)) return false;
      break;
    case 3: Sweep(*static_cast<PulsedSweep*>(record), reading); break;
    default: Trace(*static_cast<PulsedTrace*>(record), reading); break;
  }
  return ProcessCRC_TreeTools(kTreeName, levelCounters, level, kCrcOffsets[level], kFileSizes[level], scratch,
                              !reading);
}

constexpr VersionRule_TreeTools kVersionRule = {"pul", 1000, 9, 10, 999};

}  // namespace

void ProcessLockIn_PulsedFile(LockInSeriesParams& params, int32_t offset) {
  // Seven reals fill offset to offset + 55. Bytes 56 to 63 are left alone, and the flags and bytes
  // follow at 64 to 67.
  ProcessPoly64_Bytes(offset, params.values, 7);
  ProcessBool_Bytes(offset + 64, params.flags[0]);
  ProcessBool_Bytes(offset + 65, params.flags[1]);
  ProcessByte_Bytes(offset + 66, params.bytes[0]);
  ProcessByte_Bytes(offset + 67, params.bytes[1]);
}

void InstallNeighbourCodecs_PulsedFile(const NeighbourCodecs_PulsedFile& codecs) {
  // Each null field falls back to its default, so codecs can be installed one at a time.
  neighbours.processLockIn = codecs.processLockIn ? codecs.processLockIn : kDefaults.processLockIn;
  neighbours.fileToState = codecs.fileToState ? codecs.fileToState : kDefaults.fileToState;
  neighbours.stateToFile = codecs.stateToFile ? codecs.stateToFile : kDefaults.stateToFile;
  neighbours.fileToScan = codecs.fileToScan ? codecs.fileToScan : kDefaults.fileToScan;
  neighbours.scanToFile = codecs.scanToFile ? codecs.scanToFile : kDefaults.scanToFile;
}

const NeighbourCodecs_PulsedFile& NeighbourCodecs_PulsedFileHooks() { return neighbours; }

void InitModule_PulsedFile() {
  InitModule_Pulsed();
  std::copy(std::begin(kFileSizes), std::end(kFileSizes), FileSizes_PulsedFile);
  levelCounters[0] = 0;
}

bool FileToRam_PulsedFile(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level >= Levels_Pulsed) {
    LoadResult_PulsedFile = 3;
    WriteAlertLine_TreeHooks("Fatal error: Illegal Pulsed.Tree level!");
    return false;
  }
  // The tree library has already zero-extended or cut the record to at least
  // the codec's own file size, so the fixed offsets are always inside it.
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  // The record is both input image and output, so it is saved to scratch before the clearing.
  // Fields missing from the image stay zero.
  std::memset(record, 0, static_cast<std::size_t>(ramSizes[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  LoadResult_PulsedFile = swapped ? 2 : 1;
  ++levelCounters[level];
  // A new record restarts every deeper count, e.g. a new series resets the sweep and trace counts.
  for (int32_t l = level + 1; l < Levels_Pulsed; ++l) levelCounters[l] = 0;
  if (level == 0) {
    int32_t version = 0;
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion_TreeTools(kVersionRule, version)) {
      LoadResult_PulsedFile = 3;
      WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
      return false;
    }
  }
  if (!Convert(record, level, true, swapped)) {
    WriteAlertLine_TreeHooks("Loading Pulsed Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_PulsedFile(void* record, int32_t level, void*& image) {
  // Set before the level check, so the caller gets the buffer even on failure.
  image = scratch;
  if (level < 0 || level >= Levels_Pulsed) {
    WriteAlertLine_TreeHooks("Fatal error: Illegal Pulsed.Tree level!");
    return false;
  }
  // Zeroing leaves every gap and the old marker slots zero.
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  if (level == 0) {
    auto& root = *static_cast<PulsedRoot*>(record);
    root.version = 1000;
    // Copies as many entries as the configuration shows, clamped to 0 to 31; a ShownTraces of 40
    // copies 31. Entries beyond keep their record values.
    const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, kRootTableSlots);
    for (int32_t k = 0; k < shown; ++k) {
      root.traceEnumerators[k] = Settings_Setup.TcEnumerator[k];
      root.traceKinds[k] = static_cast<uint8_t>(Settings_Setup.TcKind[k]);
    }
  }
  return Convert(record, level, false, false);
}

void RecordInit_PulsedFile(void*, int32_t) {}
