/*
 * Converts stimulus-tree records between their in-memory structs and a fixed file layout, one
 * level at a time: root, stimulation, channel, segment. Loading copies the file bytes into a
 * shared work buffer, clears the record, and lets the Bytes procs fill each field from its byte
 * offset, swapping byte order if asked. Saving clears the buffer and runs the same field functions
 * into it, then returns the buffer as the image. Each block carries a 32-bit word-sum checksum,
 * which is checked on load and written on save only under GLP. Per-level counters track the
 * record's place in the tree for messages, and InitModule_StimFile resets them.
 */
#include "stimulus/StimFile.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <string>

// Public copy of the block sizes per level, rewritten from kFileSizes by InitModule_StimFile.
int32_t FileSizes_StimFile[Levels_Stim] = {1144, 248, 400, 80};
// 0 after init, 1 after a native-order read, 2 after a swapped read, 3 after any failure.
uint8_t LoadResult_StimFile = 0;
// When set and GLP is off, a loaded record carrying a nonzero checksum is refused.
bool WritingProtected_StimFile = false;

namespace {

constexpr int32_t kFileSizes[Levels_Stim] = {1144, 248, 400, 80};
constexpr int32_t kChannelLayoutOffset = 216;

// Sized for the largest block (root, 1144 bytes) and shared by loading and saving, so the image
// RamToFile_StimFile hands out is overwritten by the next call of either.
alignas(8) uint8_t work[1144];
// Counters of the records read per level; they name a record in messages.
int32_t counters[Levels_Stim] = {};

// A text that fills its whole field in the file has no terminator there;
// the last byte of the memory field is kept 0 so that it always ends.
void Text(int32_t offset, char* field, int32_t count) {
  // count must be at least 1, or the terminator is written before the field.
  ProcessPoly8_Bytes(offset, field, count);
  field[count - 1] = '\0';
}

// Version 9 has the extra parameter banks only when its extendedParams count is positive. Version
// 1000 and later always has them.
bool HasExtendedParams(int32_t version, int32_t extended) {
  return version >= 1000 || (version == 9 && extended > 0);
}

// root is dereferenced only for level 0, so callers may pass any record cast to it. The root
// checksum sits at 580 unless the extended banks occupy the bytes from 580 on, in which case it
// moves to 1140.
int32_t ChecksumOffset(int32_t level, const StimRootRecord* root) {
  switch (level) {
    case 0: return HasExtendedParams(root->version, root->extendedParams) ? 1140 : 580;
    case 1: return 244;
    case 2: return 396;
    default: return 68;
  }
}

// Bank 0 lies at 48. Later banks follow at 580 only when extended, so i = ParamsPerBank_Stim maps
// to offset 580.
void Root(StimRootRecord& r) {
  ProcessInt32_Bytes(0, r.version);
  ProcessInt32_Bytes(4, r.mark);
  Text(8, r.versionText, 32);
  ProcessInt32_Bytes(40, r.maxSamplePoints);
  ProcessInt32_Bytes(44, r.extendedParams);
  for (int32_t i = 0; i < ParamsPerBank_Stim; ++i) ProcessLReal_Bytes(48 + 8 * i, r.params[i]);
  for (int32_t i = 0; i < ParamsPerBank_Stim; ++i) Text(128 + 32 * i, r.paramNames[i], 32);
  Text(448, r.rootText, 128);
  if (HasExtendedParams(r.version, r.extendedParams)) {
    for (int32_t i = ParamsPerBank_Stim; i < ParamBanks_Stim * ParamsPerBank_Stim; ++i)
      ProcessLReal_Bytes(580 + 8 * (i - ParamsPerBank_Stim), r.params[i]);
  }
}

void Stimulation(StimulationRecord& s) {
  ProcessInt32_Bytes(0, s.mark);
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
  ProcessBool_Bytes(167, s.noContinuousRedraw);
  ProcessBool_Bytes(168, s.usesLockIn);
  ProcessByte_Bytes(171, s.runKindMode);
  ProcessBool_Bytes(172, s.breakOnNext);
  ProcessBool_Bytes(173, s.probeParams);
  ProcessByte_Bytes(174, s.leakCompMode);
  ProcessBool_Bytes(175, s.usesChirp);
  ProcessBool_Bytes(240, s.gapFree);
  ProcessBool_Bytes(241, s.notifyExternal);
}

void Channel(StimChannelRecord& c) {
  ProcessInt32_Bytes(0, c.mark);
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
  ProcessBool_Bytes(31, c.squareLockIn);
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
  ProcessLReal_Bytes(120, c.chirpParam2);
  ProcessLReal_Bytes(128, c.chirpParam3);
  ProcessLReal_Bytes(136, c.chirpParam4);
  ProcessLReal_Bytes(144, c.squareNegAmplitude);
  ProcessLReal_Bytes(152, c.squareDurationFactor);
  ProcessInt32_Bytes(160, c.lockInCount1);
  ProcessInt32_Bytes(164, c.chirpCount2);
  ProcessInt32_Bytes(168, c.chirpCount3);
  ProcessInt32_Bytes(172, c.lockInCount2);
  ProcessInt32_Bytes(176, c.chirpCount4);
  ProcessInt32_Bytes(180, c.chirpCount1);
  ProcessLReal_Bytes(184, c.chirpAmplitude);
  ProcessByte_Bytes(192, c.extByte3);
  ProcessByte_Bytes(193, c.sineMode);
  ProcessByte_Bytes(194, c.extByte2);
  ProcessByte_Bytes(195, c.sineAmplitudeSource);
  ProcessByte_Bytes(196, c.squareNegSource);
  ProcessByte_Bytes(197, c.squarePosSource);
  ProcessByte_Bytes(198, c.chirpMode);
  ProcessByte_Bytes(199, c.chirpAmplitudeSource);
  ProcessLReal_Bytes(200, c.dacDelay);
  ProcessLReal_Bytes(208, c.adcDelay);
  ProcessBool_Bytes(217, c.quadraticChirp);
  ProcessByte_Bytes(218, c.squareMode);
  ProcessByte_Bytes(219, c.extByte1);
  ProcessInt32_Bytes(220, c.lockInCount3);
  ProcessLReal_Bytes(224, c.squareIncrement);
  ProcessLReal_Bytes(232, c.squareCycle);
  ProcessLReal_Bytes(240, c.squarePosAmplitude);
  ProcessInt32_Bytes(248, c.compressionOffset);
  ProcessInt32_Bytes(252, c.photoKind);
  ProcessLReal_Bytes(256, c.breakLevel);
  Text(264, c.buildInstruction, 128);
  ProcessInt32_Bytes(392, c.extInt);
}

void Segment(StimSegmentRecord& s) {
  ProcessInt32_Bytes(0, s.mark);
  ProcessByte_Bytes(4, s.segClass);
  ProcessByte_Bytes(5, s.storeKind);
  ProcessByte_Bytes(6, s.voltageIncMode);
  ProcessByte_Bytes(7, s.durationIncMode);
  ProcessLReal_Bytes(8, s.voltage);
  ProcessInt32_Bytes(16, s.voltageSource);
  ProcessLReal_Bytes(20, s.voltageFactor);
  ProcessLReal_Bytes(28, s.voltageIncrement);
  ProcessLReal_Bytes(36, s.duration);
  ProcessInt32_Bytes(44, s.durationSource);
  ProcessLReal_Bytes(48, s.durationFactor);
  ProcessLReal_Bytes(56, s.durationIncrement);
  ProcessLReal_Bytes(72, s.scanRate);
}

// Any level other than 0 to 2 is treated as a segment, so callers reject bad levels with
// IllegalLevel first.
void Fields(void* record, int32_t level) {
  switch (level) {
    case 0: Root(*static_cast<StimRootRecord*>(record)); break;
    case 1: Stimulation(*static_cast<StimulationRecord*>(record)); break;
    case 2: Channel(*static_cast<StimChannelRecord*>(record)); break;
    default: Segment(*static_cast<StimSegmentRecord*>(record)); break;
  }
}

// memcpy allows unaligned offsets into the buffer.
uint32_t Word(const uint8_t* p, bool swapped) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return swapped ? __builtin_bswap32(w) : w;
}

// 1000 and 9 load without asking. 10 to 999 ask as an older version; anything else, e.g. 5 or
// 2000, asks as unknown. Whether the version is older is passed to the question.
bool AcceptVersion(int32_t version) {
  if (version == 1000 || version == 9) return true;
  const bool older = version >= 10 && version <= 999;
  std::string text = older ? "This is an older" : "This is an unknown";
  text += " \"pgf\"-file version (v" + std::to_string(version) + ").\rLoad anyway?";
  return YesNo_TreeHooks(std::string_view(text), older);
}

// With counters {1, 3, 2} at level 2, the name is "StimTree_1_3_2".
std::string RecordName(int32_t level) {
  std::string name = "StimTree";
  for (int32_t i = 0; i <= level; ++i) name += "_" + std::to_string(counters[i]);
  return name;
}

// The stored checksum against the record, as the audit rules decide.
bool ChecksumAccepted(int32_t level, int32_t offset, bool swapped) {
  const uint32_t stored = Word(work + offset, swapped);
  if (stored == 0) return true;
  if (!State_StimBase.glp) {
    if (!WritingProtected_StimFile) return true;
    Ui_TreeHooks().beep();
    OkAlert_TreeHooks("Files with GLP protection cannot be modified by programs without GLP support.");
    return false;
  }
  if (Checksum_StimFile(work, kFileSizes[level], offset, swapped) == stored) return true;
  std::string text = "CRC error in \"" + RecordName(level);
  if (Ui_TreeHooks().isReadOnlyUser()) {
    OkAlert_TreeHooks(std::string_view(text));
    return false;
  }
  text += "\". \r\rLoad it anyway?";
  return YesNo_TreeHooks(std::string_view(text), false);
}

// An older channel layout kept a 32-character text at 216 and its checksum at
// 268; the current one has the build instruction at 264 and the checksum at 396.
void ConvertOldChannelLayout() {
  // A saved channel gets 1 at this byte, so a value of 9 or more marks the older layout. The
  // checksum must move before the text, because the text's new span 264–296 covers its old slot at
  // 268.
  if (work[kChannelLayoutOffset] < 9) return;
  std::memmove(work + 396, work + 268, 4);
  std::memmove(work + 264, work + 216, 32);
  // The checksum's old place now lies inside the moved text.
  std::memset(work + 216, 0, 32);
}

// An old hold mode 3 becomes 2. A chirp amplitude of 0 or less means the record lacks chirp and
// square settings, so they are filled from the sine settings.
void ConvertOldChannel(StimChannelRecord& c) {
  if (c.leakHoldMode == 3) c.leakHoldMode = 2;
  if (c.chirpAmplitude <= 0.0) {
    c.chirpAmplitude = c.sineAmplitude;
    c.chirpCount1 = c.lockInCount1;
    c.chirpMode = c.sineMode;
    c.chirpAmplitudeSource = c.sineAmplitudeSource;
    c.squareMode = 0;
    c.squarePosAmplitude = c.sineAmplitude;
    c.squareNegAmplitude = c.sineAmplitude;
    c.squarePosSource = c.sineAmplitudeSource;
    if ((c.stimFlags & LockIn_StimFlags) != 0) c.sineMode = 2;
  }
}

// Sets the load result to 3 even when called from saving or from FileBlockSize_StimFile.
bool IllegalLevel(int32_t level) {
  if (level >= 0 && level < Levels_Stim) return false;
  LoadResult_StimFile = 3;
  WriteAlertLine_TreeHooks("Fatal error: Illegal Stim.Tree level!");
  return true;
}

}  // namespace

void InitModule_StimFile() {
  InitModule_Stim();
  for (int32_t i = 0; i < Levels_Stim; ++i) {
    FileSizes_StimFile[i] = kFileSizes[i];
    counters[i] = 0;
  }
  LoadResult_StimFile = 0;
}

// Sums every whole 4-byte word below size except the one at checksumOffset, wrapping modulo 2^32.
// For size 80 and offset 68, 19 of 20 words count.
uint32_t Checksum_StimFile(const uint8_t* image, int32_t size, int32_t checksumOffset, bool swapped) {
  uint32_t sum = 0;
  for (int32_t i = 0; i + 4 <= size; i += 4)
    if (i != checksumOffset) sum += Word(image + i, swapped);
  return sum;
}

// On entry record holds the file bytes; on return it holds the decoded struct.
bool FileToRam_StimFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped) {
  if (IllegalLevel(level)) return false;
  // Counting this level and zeroing the deeper ones keeps names in tree order, e.g. a new channel
  // restarts segment numbering at 1.
  ++counters[level];
  for (int32_t i = level + 1; i < Levels_Stim; ++i) counters[i] = 0;
  // A record shorter in the file than ours is read with the missing bytes 0.
  std::memset(work, 0, sizeof work);
  const int32_t size = kFileSizes[level];
  // A size of 0 or less, or one at least our block size, copies exactly the block size.
  std::memcpy(work, record, static_cast<std::size_t>(fileRecordSize > 0 && fileRecordSize < size ? fileRecordSize : size));
  // Clearing happens only after the bytes are safe in work, because record is both source and
  // destination.
  std::memset(record, 0, static_cast<std::size_t>(RamSizes_Stim[level]));
  InitProcs_Bytes(work, swapped ? 1 : 0);
  LoadResult_StimFile = swapped ? 2 : 1;
  if (level == 0) {
    int32_t version = 0;
    // The version is read from the buffer before Fields, so a refused file leaves the record
    // zeroed.
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion(version)) {
      LoadResult_StimFile = 3;
      WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
      return false;
    }
  }
  // Must run before Fields so the build instruction and checksum are read from their current
  // offsets.
  if (level == 2) ConvertOldChannelLayout();
  Fields(record, level);
  // Taken after Fields because the root offset depends on the decoded version and extendedParams.
  const int32_t offset = ChecksumOffset(level, static_cast<StimRootRecord*>(record));
  if (!ChecksumAccepted(level, offset, swapped)) {
    WriteAlertLine_TreeHooks("Loading Stim Tree: CRC error !");
    LoadResult_StimFile = 3;
    return false;
  }
  if (level == 1) static_cast<StimulationRecord*>(record)->checkPassed = true;
  if (level == 2) {
    auto& c = *static_cast<StimChannelRecord*>(record);
    ConvertOldChannel(c);
    c.fixedTemplate = true;
  }
  return true;
}

// image points at work even when the level is illegal.
bool RamToFile_StimFile(void* record, int32_t level, void*& image) {
  image = work;
  if (IllegalLevel(level)) return false;
  std::memset(work, 0, sizeof work);
  InitProcs_Bytes(work, 2);
  // Forcing 1000 makes every saved root take the extended layout, with its checksum at 1140.
  if (level == 0) static_cast<StimRootRecord*>(record)->version = 1000;
  Fields(record, level);
  // Marks the current layout, so reloading skips ConvertOldChannelLayout because 1 < 9.
  if (level == 2) work[kChannelLayoutOffset] = 1;
  // Without GLP the checksum slot stays 0, which loading accepts unconditionally.
  if (State_StimBase.glp) {
    const int32_t offset = ChecksumOffset(level, static_cast<StimRootRecord*>(record));
    const uint32_t sum = Checksum_StimFile(work, kFileSizes[level], offset, false);
    std::memcpy(work + offset, &sum, 4);
  }
  return true;
}

int32_t FileBlockSize_StimFile(int32_t level) {
  if (IllegalLevel(level)) return 0;
  return kFileSizes[level];
}

// Nothing to prepare; records are cleared by FileToRam_StimFile itself.
void RecordInit_StimFile(void*, int32_t) {}
