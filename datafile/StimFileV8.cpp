/*
 * Converts the records of the version-8 stimulus tree between their file bytes and the RAM
 * structs: level 0 is the root, 1 a stimulation and 2 a segment. Each conversion runs one field
 * list in both directions. The Process*_Bytes calls read from or write into the module's scratch
 * buffer, and the `writing` flag steers the text fields the same way. Loading a root records the
 * file's version, and later stimulation loads consult it to choose the older or current layout, so
 * a file's root must be converted before its stimulations. Writing never takes the older branch,
 * so records are always written in the current layout.
 */
#include "datafile/StimFileV8.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "datafile/PulsedFileV8.h"
#include "datafile/TreeFileV8.h"

#include <algorithm>
#include <cstring>

int32_t FileSizes_StimFileV8[Levels_StimV8] = {};
uint8_t LoadResult_StimFileV8 = 0;
int16_t FileVersion_StimFileV8 = 0;

namespace {

// File bytes of each level; the stimulation, at 408, is the largest and sizes the scratch buffer.
constexpr int32_t kFileSizes[Levels_StimV8] = {2, 408, 50};
// Each current trigger block takes 28 bytes: segment 2, time 8, duration 8, amplitude 8 and code
// word 2. The third block ends at 204, where Middle starts.
constexpr int32_t kTriggerOffsets[Triggers_StimV8] = {120, 148, 176};
// Older trigger blocks lack the amplitude and code word, so they are 18 bytes apart and the third
// ends at 174, which is 204 minus kOlderShift.
constexpr int32_t kOlderTriggerOffsets[Triggers_StimV8] = {120, 138, 156};
// The fields from the trigger count on lie this much earlier in the older layout.
constexpr int32_t kOlderShift = 30;
// Holds the file image of one record: the source when reading, and the output handed back by
// RamToFile_StimFileV8 when writing.
alignas(8) uint8_t scratch[408];
// True only inside RamToFile_StimFileV8; tells Text and Stimulation which direction the shared
// field list runs.
bool writing = false;

void Text(int32_t offset, char* field, int32_t width) { Text_TreeFileV8(writing, scratch, offset, field, width); }

bool OlderLayout() { return OlderLayout_TreeFileV8(FileVersion_StimFileV8); }

void Leading(StimulationV8& s) {
  Text(0, s.fileName, 14);
  Text(14, s.entryName, 14);
  ProcessLReal_Bytes(28, s.sampleInterval);
  ProcessLReal_Bytes(36, s.keptReal);
  ProcessLReal_Bytes(44, s.sweepInterval);
  ProcessInt32_Bytes(52, s.numberSweeps);
  ProcessInt32_Bytes(56, s.reserved56);
  ProcessLReal_Bytes(60, s.reserved60);
  Text(68, s.reservedName, 14);
  ProcessLReal_Bytes(82, s.reserved82);
  ProcessInt32_Bytes(90, s.numberLeaks);
  ProcessLReal_Bytes(94, s.leakSize);
  ProcessLReal_Bytes(102, s.leakHolding);
  ProcessBool_Bytes(110, s.leakAlternate);
  ProcessByte_Bytes(111, s.leakAverageAlternating);
  ProcessLReal_Bytes(112, s.leakDelay);
}

// The fields stored from offset 204 on in version 8; `base` is where they start.
void Middle(StimulationV8& s, int32_t base) {
  ProcessInt16_Bytes(base + 0, s.numberTriggers);
  ProcessInt16_Bytes(base + 2, s.relevantX);
  ProcessInt16_Bytes(base + 4, s.relevantY);
  ProcessByte_Bytes(base + 6, s.adWriteCode);
  ProcessByte_Bytes(base + 7, s.incrementMode);
  ProcessInt32_Bytes(base + 8, s.maxSweepPoints);
  ProcessInt32_Bytes(base + 12, s.pageWidthPoints);
  ProcessInt16_Bytes(base + 16, s.adChannelsRecorded);
  ProcessByte_Bytes(base + 18, s.reserved222);
  ProcessByte_Bytes(base + 19, s.voltageMode);
}

void OlderStimulation(StimulationV8& s) {
  Leading(s);
  for (int32_t i = 0; i < Triggers_StimV8; ++i) {
    TriggerV8& t = s.triggers[i];
    ProcessInt16_Bytes(kOlderTriggerOffsets[i], t.segment);
    ProcessLReal_Bytes(kOlderTriggerOffsets[i] + 2, t.time);
    ProcessLReal_Bytes(kOlderTriggerOffsets[i] + 10, t.duration);
    // Older records carry no amplitude, so each trigger gets 5.0.
    t.amplitude = 5.0;
  }
  // In the older layout Middle's fields start 30 bytes earlier, at 174.
  Middle(s, 204 - kOlderShift);
  // Version-5 records always count one recorded AD channel. maxSweepPoints, just read, is replaced
  // by pageWidthPoints, and the channel and unit fields absent from the older layout get fixed
  // values.
  if (FileVersion_StimFileV8 == 5) s.adChannelsRecorded = 1;
  s.maxSweepPoints = s.pageWidthPoints;
  s.daChannel = 3;
  s.adChannel1 = 6;
  s.adChannel2 = 0;
  Assign_Strings(s.unit1, "A");
  Assign_Strings(s.unit2, "V");
  s.lockIn1 = 1.0;
}

void Stimulation(StimulationV8& s) {
  // The older layout is only read; a record loaded from it is written back in the current layout.
  if (!writing && OlderLayout()) {
    OlderStimulation(s);
    return;
  }
  Leading(s);
  for (int32_t i = 0; i < Triggers_StimV8; ++i) {
    TriggerV8& t = s.triggers[i];
    const int32_t at = kTriggerOffsets[i];
    ProcessInt16_Bytes(at, t.segment);
    ProcessLReal_Bytes(at + 2, t.time);
    ProcessLReal_Bytes(at + 10, t.duration);
    ProcessLReal_Bytes(at + 18, t.amplitude);
    // The two code bytes travel as one 16-bit word, low byte first in value. Splitting the word
    // afterwards stores the word read from file, and leaves the values as they were when writing.
    auto code = static_cast<uint16_t>((t.codeLow & 0xFFu) | ((t.codeHigh & 0xFFu) << 8));
    ProcessWord16_Bytes(at + 26, code);
    t.codeLow = code & 0xFFu;
    t.codeHigh = code >> 8;
  }
  Middle(s, 204);
  ProcessBool_Bytes(224, s.hasContinuous);
  ProcessBool_Bytes(225, s.logIncrement);
  ProcessInt16_Bytes(226, s.daChannel);
  ProcessInt16_Bytes(228, s.adChannel1);
  ProcessInt16_Bytes(230, s.adChannel2);
  Text(232, s.unit1, 2);
  Text(234, s.unit2, 2);
  ProcessSToLReal_Bytes(236, s.holdingIncrement);
  ProcessByte_Bytes(240, s.triggerMode);
  ProcessBool_Bytes(241, s.fileTemplate);
  ProcessSet16_Bytes(242, s.flags);
  ProcessLReal_Bytes(244, s.lockIn1);
  ProcessLReal_Bytes(252, s.lockIn2);
  ProcessBool_Bytes(260, s.reserved260);
  ProcessByte_Bytes(261, s.holdingMode);
  ProcessPoly64_Bytes(262, s.reserved262, 7);
  ProcessInt16_Bytes(318, s.reserved318);
  ProcessInt32_Bytes(320, s.lockInCyclesToSkip);
  ProcessLReal_Bytes(324, s.reversalPotential);
  ProcessByte_Bytes(332, s.reserved332);
  ProcessByte_Bytes(333, s.lockInStimulus2);
  ProcessByte_Bytes(366, s.clampMode);
  ProcessBool_Bytes(367, s.noWaitFirst);
  ProcessInt16_Bytes(368, s.adChannelsSampled);
  ProcessInt16_Bytes(370, s.daChannelsUsed);
  ProcessInt16_Bytes(372, s.adChannel1Copy);
  ProcessInt16_Bytes(374, s.adChannel2Copy);
  ProcessPoly64_Bytes(376, s.reserved376, 3);
  ProcessInt16_Bytes(400, s.triggerWritten);
  ProcessInt16_Bytes(402, s.reserved402);
  ProcessInt16_Bytes(404, s.reserved404);
}

template <typename E>
void EnumByte(int32_t offset, E& value) {
  // Round-trips an enum through one byte, so the same call serves reading and writing.
  auto b = static_cast<uint8_t>(value);
  ProcessByte_Bytes(offset, b);
  value = static_cast<E>(b);
}

void Segment(SegmentV8& s) {
  EnumByte(0, s.segClass);
  ProcessBool_Bytes(1, s.isHolding);
  ProcessLReal_Bytes(2, s.voltage);
  ProcessLReal_Bytes(10, s.duration);
  ProcessLReal_Bytes(18, s.voltageFactor);
  ProcessLReal_Bytes(26, s.voltageIncrement);
  ProcessLReal_Bytes(34, s.durationFactor);
  ProcessLReal_Bytes(42, s.durationIncrement);
}

void IllegalLevel() { IllegalLevel_TreeFileV8("StimV8", LoadResult_StimFileV8); }

}  // namespace

void InitModule_StimFileV8() {
  std::copy(std::begin(kFileSizes), std::end(kFileSizes), FileSizes_StimFileV8);
  FileVersion_StimFileV8 = 0;
}

bool FileToRam_StimFileV8(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level >= Levels_StimV8) {
    IllegalLevel();
    return false;
  }
  writing = false;
  // The root is decoded in place from the record itself, without the scratch copy or clearing.
  if (level == 0) {
    auto& root = *static_cast<StimRootV8*>(record);
    InitProcs_Bytes(record, swapped ? 1 : 0);
    if (!CheckRootVersion_TreeFileV8("pgf", FileVersion_StimFileV8, LoadResult_StimFileV8)) return false;
    // Older roots are converted, which makes them version 8.
    root.version = 8;
    LoadResult_StimFileV8 = 0;
    return true;
  }
  // The file bytes are copied out before the record is cleared, because the same buffer holds the
  // file image on entry and the RAM record on exit. RAM fields that the file does not store stay
  // zero.
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  std::memset(record, 0, static_cast<std::size_t>(RamSizes_StimV8[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  // 1 for host order and 2 for swapped, as the header's result codes give.
  LoadResult_StimFileV8 = swapped ? 2 : 1;
  if (level == 1) {
    Stimulation(*static_cast<StimulationV8*>(record));
  } else {
    Segment(*static_cast<SegmentV8*>(record));
  }
  return true;
}

bool RamToFile_StimFileV8(void* record, int32_t level, void*& image) {
  // The image points at scratch even when the level is refused.
  image = scratch;
  if (level < 0 || level >= Levels_StimV8) {
    IllegalLevel();
    return false;
  }
  // Zeroing first leaves every byte between the written fields as zero in the image.
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  writing = true;
  if (level == 0) {
    auto& root = *static_cast<StimRootV8*>(record);
    root.version = 8;
    ProcessInt16_Bytes(0, root.version);
  } else if (level == 1) {
    Stimulation(*static_cast<StimulationV8*>(record));
  } else {
    Segment(*static_cast<SegmentV8*>(record));
  }
  writing = false;
  return true;
}
