/*
 * Converts the amplifier-state tree records between their memory form and fixed-size file records
 * of 80, 16 and 560 bytes. On load the file image is copied aside, byte order is handled, the
 * root's version is checked, fields are decoded and a per-record CRC is verified. On store the
 * fields are encoded into a zeroed image and a CRC is written. Both directions share one static
 * scratch buffer, and the image handed back on store points into it. The level counters shared by
 * both directions feed the CRC.
 */
#include "tree/AmplTreeFile.h"

#include "base/Bytes.h"
#include "tree/AmplTree.h"
#include "tree/PulsedFile.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <cstring>

int32_t FileSizes_AmplTreeFile[3] = {80, 16, 560};
// 1 loaded in native order, 2 loaded swapped, 3 failed.
uint8_t LoadResult_AmplTreeFile = 0;

namespace {

constexpr int32_t kFileSizes[3] = {80, 16, 560};
// The CRC occupies the last four bytes of each file record.
constexpr int32_t kCrcOffsets[3] = {76, 12, 556};
constexpr int32_t kRamSizes[3] = {static_cast<int32_t>(sizeof(AmplTreeRoot)),
                                  static_cast<int32_t>(sizeof(AmplTreeSeries)),
                                  static_cast<int32_t>(sizeof(AmplTreeState))};
// One image of the largest record, memory or file form.
alignas(8) uint8_t scratch[sizeof(AmplTreeState) > 560 ? sizeof(AmplTreeState) : 560];
// A record of a level increments its counter and resets the deeper ones, so the state count
// restarts under each series.
int32_t levelCounters[3] = {};
constexpr VersionRule_TreeTools kVersionRule = {"amp", 1000, 9, 8, 999};

// Shared by load and store: the Process calls read or write the buffer given to InitProcs_Bytes at
// the fixed file offsets listed here.
bool Fields(void* record, int32_t level, bool reading, bool swapped) {
  if (level == 0) {
    auto& r = *static_cast<AmplTreeRoot*>(record);
    ProcessInt32_Bytes(0, r.version);
    ProcessCard32_Bytes(4, r.mark);
    ProcessPoly8_Bytes(8, r.programVersion, 32);
    ProcessPoly8_Bytes(40, r.amplifierName, 32);
    ProcessByte_Bytes(72, r.amplifierModel);
    ProcessByte_Bytes(73, r.interfaceType);
    ProcessByte_Bytes(74, r.programKind);
  } else if (level == 1) {
    auto& s = *static_cast<AmplTreeSeries*>(record);
    ProcessCard32_Bytes(0, s.mark);
    ProcessInt32_Bytes(4, s.seriesNumber);
  } else {
    auto& s = *static_cast<AmplTreeState*>(record);
    const NeighbourCodecs_PulsedFile& codecs = NeighbourCodecs_PulsedFileHooks();
    ProcessCard32_Bytes(0, s.mark);
    ProcessInt32_Bytes(4, s.stateNumber);
    ProcessByte_Bytes(8, s.stateFlag);
    ProcessInt32_Bytes(512, s.oldIntSolution);
    ProcessInt32_Bytes(516, s.oldExtSolution);
    // The lock-in block at offset 16 and the amplifier state at offset 112 are coded by the
    // pulsed-file codecs. On store, a failed state conversion makes the whole record fail.
    codecs.processLockIn(s.lockIn, 16);
    if (reading) {
      codecs.fileToState(scratch + 112, s.state, swapped);
    } else if (!codecs.stateToFile(s.state, scratch + 112)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void InitModule_AmplTreeFile() {
  InitModule_AmplTree();
  levelCounters[0] = 0;
}

// The record buffer arrives holding the file image, so it is copied to scratch before being zeroed
// and refilled in memory form.
bool FileToRam_AmplTreeFile(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level > 2) {
    LoadResult_AmplTreeFile = 3;
    WriteAlertLine_TreeHooks("Fatal error: Illegal AmplTree.Tree level!");
    return false;
  }
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  std::memset(record, 0, static_cast<std::size_t>(kRamSizes[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  LoadResult_AmplTreeFile = swapped ? 2 : 1;
  ++levelCounters[level];
  for (int32_t l = level + 1; l < 3; ++l) levelCounters[l] = 0;
  if (level == 0) {
    int32_t version = 0;
    // The version is read straight from the image before any field is decoded, so a rejected file
    // stops loading at the root.
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion_TreeTools(kVersionRule, version)) {
      LoadResult_AmplTreeFile = 3;
      WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
      return false;
    }
  }
  // The result is ignored, since the reading path always returns true.
  Fields(record, level, true, swapped);
  if (!ProcessCRC_TreeTools("Amplifier", levelCounters, level, kCrcOffsets[level], kFileSizes[level], scratch,
                            false)) {
    WriteAlertLine_TreeHooks("Loading Amplifier Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_AmplTreeFile(void* record, int32_t level, void*& image) {
  // The image pointer is set even on failure and stays valid only until the next conversion reuses
  // scratch.
  image = scratch;
  if (level < 0 || level > 2) {
    WriteAlertLine_TreeHooks("Fatal error: Illegal Amplifier.Tree level!");
    return false;
  }
  // Zeroing first leaves the padding between fields at zero, which the CRC covers.
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  // The root record itself is stamped with version 1000 before it is written.
  if (level == 0) static_cast<AmplTreeRoot*>(record)->version = 1000;
  if (!Fields(record, level, false, false)) return false;
  return ProcessCRC_TreeTools("Amplifier", levelCounters, level, kCrcOffsets[level], kFileSizes[level], scratch,
                              true);
}

void RecordInit_AmplTreeFile(void*, int32_t) {}
