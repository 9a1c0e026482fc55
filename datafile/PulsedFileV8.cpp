/*
 * Converts the records of the version-8 pulsed tree between their packed file images and the
 * memory structs. Each call copies or clears the image in one shared scratch buffer and points the
 * Bytes field procedures at it. One routine per level then moves every field at its fixed offset.
 * The same routines serve both loading and storing, and the module-level writing flag picks the
 * direction. The version read from a root decides which layout its later series and sweeps are
 * read with, so a root must be loaded before its children.
 */
#include "datafile/PulsedFileV8.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "datafile/TreeFileV8.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>
#include <string>

int32_t FileSizes_PulsedFileV8[Levels_PulsedV8] = {};
uint8_t LoadResult_PulsedFileV8 = 0;
int16_t FileVersion_PulsedFileV8 = 0;

namespace {

// These are the image sizes per level; scratch is sized for the largest, the 440-byte series.
constexpr int32_t kFileSizes[Levels_PulsedV8] = {438, 106, 440, 216};
constexpr int32_t kStateBytes = 104;
// Load and store share this buffer. The image handed out by RamToFile_PulsedFileV8 is therefore
// overwritten by the next call of either.
alignas(8) uint8_t scratch[440];

void DefaultFileV8ToState(const uint8_t* block, AmplifierStateBlock& state, bool swapped) {
  // A byte-swapped block is not copied, so the state keeps the zeros from the record clear in
  // FileToRam_PulsedFileV8.
  if (!swapped) std::memcpy(state.bytes, block, kStateBytes);
}
void DefaultStateToFileV8(const AmplifierStateBlock& state, uint8_t* block) {
  std::memcpy(block, state.bytes, kStateBytes);
}
const StateCodecs_PulsedFileV8 kDefaults = {DefaultFileV8ToState, DefaultStateToFileV8};
StateCodecs_PulsedFileV8 stateCodecs = kDefaults;

// Set to true only for the span of RamToFile_PulsedFileV8.
bool writing = false;

// width is the stored width; the record arrays hold one more byte for the NUL.
void Text(int32_t offset, char* field, int32_t width) { Text_TreeFileV8(writing, scratch, offset, field, width); }

bool OlderLayout() { return OlderLayout_TreeFileV8(FileVersion_PulsedFileV8); }

void Root(PulsedRootV8& r) {
  ProcessInt16_Bytes(0, r.version);
  Text(2, r.programVersion, 14);
  Text(16, r.rootNote, 14);
  Text(30, r.rootText, 400);
  ProcessLReal_Bytes(430, r.startTime);
}

void Group(PulsedGroupV8& g) {
  Text(0, g.label, 14);
  Text(14, g.text, 80);
  ProcessInt32_Bytes(94, g.experimentNumber);
  ProcessLReal_Bytes(98, g.groupValue);
  // When the older layout is read, whatever stands at 94 and 98 is replaced by experiment 1 and
  // group value 0.
  if (!writing && OlderLayout()) {
    g.experimentNumber = 1;
    g.groupValue = 0.0;
  }
}

// Used for reading only, because writing always produces the version-8 layout. Solutions are
// 16-bit here and widened to 32 bits. The y units get fixed "A" and "V" texts. The state block
// starts at 178 rather than 202.
void OlderSeries(PulsedSeriesV8& s, bool swapped) {
  ProcessLReal_Bytes(0, s.time);
  ProcessLReal_Bytes(8, s.bandwidth);
  ProcessLReal_Bytes(32, s.holding);
  ProcessLReal_Bytes(40, s.cellPotential);
  ProcessLReal_Bytes(56, s.pipetteResistance);
  ProcessLReal_Bytes(64, s.sealResistance);
  ProcessLReal_Bytes(72, s.backgroundNoise);
  ProcessByte_Bytes(80, s.recordingMode);
  ProcessLReal_Bytes(82, s.temperature);
  ProcessLReal_Bytes(90, s.pipettePressure);
  Text(98, s.comment, 80);
  int16_t first = 0;
  int16_t second = 0;
  ProcessInt16_Bytes(282, first);
  ProcessInt16_Bytes(284, second);
  s.intSolution = first;
  s.extSolution = second;
  Assign_Strings(s.yUnit1, "A");
  Assign_Strings(s.yUnit2, "V");
  Assign_Strings(s.yUnit1Long, "A");
  Assign_Strings(s.yUnit2Long, "V");
  stateCodecs.fileV8ToState(scratch + 178, s.amplState, swapped);
}

void Series(PulsedSeriesV8& s, bool swapped) {
  if (!writing && OlderLayout()) {
    OlderSeries(s, swapped);
    return;
  }
  ProcessLReal_Bytes(0, s.time);
  ProcessLReal_Bytes(8, s.bandwidth);
  ProcessLReal_Bytes(16, s.holding);
  ProcessLReal_Bytes(24, s.cellPotential);
  ProcessLReal_Bytes(32, s.pipetteResistance);
  ProcessLReal_Bytes(40, s.sealResistance);
  ProcessLReal_Bytes(48, s.backgroundNoise);
  ProcessLReal_Bytes(56, s.temperature);
  ProcessLReal_Bytes(64, s.pipettePressure);
  ProcessLReal_Bytes(72, s.param1Value);
  Text(80, s.param1Name, 14);
  Text(94, s.param1Unit, 2);
  ProcessLReal_Bytes(96, s.param2Value);
  Text(104, s.param2Name, 14);
  Text(118, s.param2Unit, 2);
  ProcessByte_Bytes(120, s.recordingMode);
  ProcessByte_Bytes(121, s.reserved121);
  Text(122, s.comment, 80);
  ProcessInt32_Bytes(306, s.intSolution);
  ProcessInt32_Bytes(310, s.extSolution);
  Text(314, s.yUnit1, 2);
  Text(316, s.yUnit2, 2);
  Text(318, s.yUnit1Long, 4);
  Text(322, s.yUnit2Long, 4);
  // Reserved fields are read into the record and written back, so a load followed by a store keeps
  // their bytes.
  ProcessPoly64_Bytes(326, s.reserved326, 3);
  ProcessLReal_Bytes(350, s.sweepMemoryReal);
  ProcessLReal_Bytes(358, s.firstSweepTimer);
  ProcessPoly64_Bytes(366, s.reserved366, 4);
  ProcessPoly64_Bytes(398, s.lockInReals, 5);
  ProcessByte_Bytes(438, s.lockInFlag1);
  ProcessByte_Bytes(439, s.lockInFlag2);
  // The state converters select their own field procedures, so they run last.
  if (writing) {
    stateCodecs.stateToFileV8(s.amplState, scratch + 202);
  } else {
    stateCodecs.fileV8ToState(scratch + 202, s.amplState, swapped);
  }
}

void Sweep(PulsedSweepV8& w) {
  ProcessLReal_Bytes(0, w.time);
  ProcessInt32_Bytes(8, w.stimulusNumber);
  ProcessInt32_Bytes(12, w.sweepCount);
  ProcessInt32_Bytes(16, w.averageCount);
  ProcessBool_Bytes(20, w.leakStored);
  ProcessBool_Bytes(21, w.secondStored);
  Text(22, w.label, 14);
  ProcessInt32_Bytes(36, w.oldDataPoints);
  ProcessInt32_Bytes(40, w.dataOffset);
  ProcessLReal_Bytes(48, w.dataFactor1);
  ProcessLReal_Bytes(56, w.dataFactor2);
  ProcessLReal_Bytes(64, w.cSlow);
  ProcessLReal_Bytes(72, w.gSeries);
  ProcessLReal_Bytes(80, w.rsValue);
  ProcessLReal_Bytes(88, w.mConductance);
  ProcessLReal_Bytes(96, w.zeroOffset);
  // The older sweep image stops here. The point count and the factor copies are taken from the
  // older fields, and version 5 clears secondStored whatever its byte held.
  if (!writing && OlderLayout()) {
    w.dataPoints = w.oldDataPoints;
    w.dataFactor1Copy = w.dataFactor1;
    w.dataFactor2Copy = w.dataFactor2;
    if (FileVersion_PulsedFileV8 == 5) w.secondStored = false;
    return;
  }
  ProcessLReal_Bytes(104, w.reserved104);
  ProcessLReal_Bytes(112, w.reserved112);
  ProcessInt32_Bytes(120, w.dataPoints);
  ProcessInt32_Bytes(124, w.reserved124);
  ProcessSet16_Bytes(128, w.flags);
  ProcessInt32_Bytes(130, w.photoPoints);
  ProcessInt32_Bytes(134, w.reserved134);
  ProcessLReal_Bytes(142, w.reserved142);
  ProcessLReal_Bytes(150, w.reserved150);
  ProcessLReal_Bytes(158, w.dataFactor1Copy);
  ProcessLReal_Bytes(166, w.dataFactor2Copy);
  ProcessByte_Bytes(174, w.dataFormat);
  ProcessByte_Bytes(175, w.reserved175);
  ProcessLReal_Bytes(176, w.timer);
  ProcessInt32_Bytes(184, w.reserved184);
  ProcessLReal_Bytes(188, w.reserved188);
  Text(196, w.reservedText, 4);
  ProcessLReal_Bytes(200, w.userValue1);
  ProcessLReal_Bytes(208, w.userValue2);
}

void IllegalLevel() { IllegalLevel_TreeFileV8("PulsedV8", LoadResult_PulsedFileV8); }

}  // namespace

// Versions 5 and 6 are offered with Yes as the default, 1 to 4 are worded as too old, and any
// other version as unknown. For example, "pul" with 6 asks 'This is an older "pul"-file version
// (v6).' then a "\r" and "Load anyway?".
bool AcceptVersionV8_PulsedFileV8(const char* fileWord, int32_t version) {
  const char* kind = "This is an unknown";
  bool yesIsDefault = false;
  if (version >= 5 && version <= 6) {
    kind = "This is an older";
    yesIsDefault = true;
  } else if (version >= 1 && version <= 4) {
    kind = "This is a too old";
  }
  std::string text = kind;
  text += std::string(" \"") + fileWord + "\"-file version (v" + std::to_string(version) + ").\rLoad anyway?";
  return YesNo_TreeHooks(std::string_view(text), yesIsDefault);
}

// The exported size table is a copy, so writing to it does not change the sizes the codec uses.
// Until a root is read, the remembered version is 0.
void InitModule_PulsedFileV8() {
  std::copy(std::begin(kFileSizes), std::end(kFileSizes), FileSizes_PulsedFileV8);
  FileVersion_PulsedFileV8 = 0;
}

void InstallStateCodecs_PulsedFileV8(const StateCodecs_PulsedFileV8& codecs) {
  // Each direction falls back to its default on its own, so a caller may install just one
  // converter.
  stateCodecs.fileV8ToState = codecs.fileV8ToState ? codecs.fileV8ToState : kDefaults.fileV8ToState;
  stateCodecs.stateToFileV8 = codecs.stateToFileV8 ? codecs.stateToFileV8 : kDefaults.stateToFileV8;
}

bool FileToRam_PulsedFileV8(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level >= Levels_PulsedV8) {
    IllegalLevel();
    return false;
  }
  // The image is copied out first, because record is then cleared to RamSizes_PulsedV8[level]
  // bytes and refilled in place. record must therefore hold the larger of the file size and the
  // memory size.
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  // Only a root carries the version. A refused version returns before record is cleared, and an
  // accepted one steers how later series and sweeps are read.
  if (level == 0 && !CheckRootVersion_TreeFileV8("pul", FileVersion_PulsedFileV8, LoadResult_PulsedFileV8)) {
    return false;
  }
  std::memset(record, 0, static_cast<std::size_t>(RamSizes_PulsedV8[level]));
  LoadResult_PulsedFileV8 = swapped ? 2 : 1;
  writing = false;
  switch (level) {
    case 0: Root(*static_cast<PulsedRootV8*>(record)); break;
    case 1: Group(*static_cast<PulsedGroupV8*>(record)); break;
    case 2: Series(*static_cast<PulsedSeriesV8*>(record), swapped); break;
    default: Sweep(*static_cast<PulsedSweepV8*>(record)); break;
  }
  return true;
}

bool RamToFile_PulsedFileV8(void* record, int32_t level, void*& image) {
  // image points at scratch even when the level is refused.
  image = scratch;
  if (level < 0 || level >= Levels_PulsedV8) {
    IllegalLevel();
    return false;
  }
  // Storing overwrites the version remembered from the last loaded root.
  FileVersion_PulsedFileV8 = 8;
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  writing = true;
  switch (level) {
    case 0: {
      auto& root = *static_cast<PulsedRootV8*>(record);
      root.version = 8;
      Root(root);
      break;
    }
    case 1: Group(*static_cast<PulsedGroupV8*>(record)); break;
    case 2: Series(*static_cast<PulsedSeriesV8*>(record), false); break;
    default: {
      auto& sweep = *static_cast<PulsedSweepV8*>(record);
      // Every stored sweep gets these bits, and they are set in the memory record itself, not only
      // in the image.
      sweep.flags |= Written_SweepFlagsV8 | FormatValid_SweepFlagsV8;
      Sweep(sweep);
      break;
    }
  }
  writing = false;
  return true;
}
