/*
 * Converts marker-tree records between their file images and memory. FileToRam_MarkerFile saves a
 * record's image to the scratch buffer, clears the record, checks the root's version and fills the
 * fields from the image before the checksum step. RamToFile_MarkerFile builds the image in the
 * same buffer and hands it back. Both directions share one field list, and per-level counters feed
 * the checksum step.
 */
#include "tree/MarkerFile.h"

#include "base/Bytes.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <cstring>

int32_t FileSizes_MarkerFile[2] = {8, 104};
uint8_t LoadResult_MarkerFile = 0;

namespace {

constexpr int32_t kFileSizes[2] = {8, 104};
constexpr int32_t kCrcOffsets[2] = {4, 100};
constexpr int32_t kRamSizes[2] = {static_cast<int32_t>(sizeof(MarkerRoot)), static_cast<int32_t>(sizeof(MarkerRecord))};
alignas(8) uint8_t scratch[104];
int32_t levelCounters[2] = {};
constexpr VersionRule_TreeTools kVersionRule = {"mrk", 1, 0, 1, 0};

// One list serves both directions: the mode given to InitProcs_Bytes just before (0 or 1 when
// reading, 2 when writing) decides which way each field moves.
void Fields(void* record, int32_t level) {
  if (level == 0) {
    ProcessInt32_Bytes(0, static_cast<MarkerRoot*>(record)->version);
    return;
  }
  auto& m = *static_cast<MarkerRecord*>(record);
  ProcessLReal_Bytes(0, m.time);
  ProcessPoly8_Bytes(8, m.text, 80);
  ProcessInt32_Bytes(88, m.number);
  ProcessByte_Bytes(92, m.kind);
}

}  // namespace

void InitModule_MarkerFile() {
  InitModule_MarkerBase();
  levelCounters[0] = 0;
}

bool FileToRam_MarkerFile(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level > 1) {
    LoadResult_MarkerFile = 3;
    WriteAlertLine_TreeHooks("Fatal error: Illegal MarkerBase.Tree level!");
    return false;
  }
  // The record holds the file image on entry and receives the memory form, so the image must be
  // saved before the clearing.
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  std::memset(record, 0, static_cast<std::size_t>(kRamSizes[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  LoadResult_MarkerFile = swapped ? 2 : 1;
  ++levelCounters[level];
  // Each new root restarts the marker count used by the checksum step.
  if (level == 0) levelCounters[1] = 0;
  if (level == 0) {
    int32_t version = 0;
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion_TreeTools(kVersionRule, version)) {
      LoadResult_MarkerFile = 3;
      WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
      return false;
    }
  }
  Fields(record, level);
  if (!ProcessCRC_TreeTools("Marker", levelCounters, level, kCrcOffsets[level], kFileSizes[level], scratch, false)) {
    WriteAlertLine_TreeHooks("Loading Marker Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_MarkerFile(void* record, int32_t level, void*& image) {
  image = scratch;
  if (level < 0 || level > 1) {
    WriteAlertLine_TreeHooks("Fatal error: Illegal MarkerBase.Tree level!");
    return false;
  }
  // Clearing first leaves zero the bytes between the kind at 92 and the checksum at 100.
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  if (level == 0) static_cast<MarkerRoot*>(record)->version = 1;
  Fields(record, level);
  return ProcessCRC_TreeTools("Marker", levelCounters, level, kCrcOffsets[level], kFileSizes[level], scratch, true);
}

void RecordInit_MarkerFile(void*, int32_t) {}
