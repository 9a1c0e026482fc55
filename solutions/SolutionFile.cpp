/*
 * Converts solution-tree records between their fixed-size file images and memory records, for the
 * tree loader and writer that call FileToRam_SolutionFile and RamToFile_SolutionFile once per
 * record. Both go through the shared scratch buffer: reading copies the image there and decodes it
 * field by field into the zeroed record, and writing encodes the record into scratch and hands
 * that out as the image. levelCounters number the records of each level as they pass, and
 * ProcessCRC_TreeTools combines them with the tree text; InitModule_SolutionFile resets both.
 */
#include "solutions/SolutionFile.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <cstring>
#include <string>

// The same per-level sizes as kFileSizes.
int32_t FileSizes_SolutionFile[Levels_Solution] = {88, 160, 40};
uint8_t LoadResult_SolutionFile = 0;

namespace {

constexpr int32_t kFileSizes[Levels_Solution] = {88, 160, 40};
// The CRC fills the last four bytes of each image: 84 = 88-4, 156 = 160-4, 36 = 40-4.
constexpr int32_t kCrcOffsets[Levels_Solution] = {84, 156, 36};
constexpr int32_t kOldVersion = 1;
// A memory record is zeroed to its full size before decoding, so fields absent from the file stay
// zero.
constexpr int32_t kMemSizes[Levels_Solution] = {static_cast<int32_t>(sizeof(SolutionRootRecord)),
                                                static_cast<int32_t>(sizeof(SolutionRecord)),
                                                static_cast<int32_t>(sizeof(ChemicalRecord))};
// Large enough for the largest image, 160 bytes.
alignas(8) uint8_t scratch[160];
int32_t levelCounters[Levels_Solution] = {};
char treeText[32] = "Sol";

// The root's version as stored. The older layout keeps a 16-bit version in
// front of the text; the current one a 32-bit version, whose first two bytes
// are its upper half (0) when the file was written in the other byte order,
// so the 32-bit value is taken first.
int32_t StoredVersion() {
  int32_t v32 = 0;
  int16_t v16 = 0;
  ProcessInt32_Bytes(0, v32);
  ProcessInt16_Bytes(0, v16);
  if (v32 == CurrentVersion_Solution) return v32;
  // When the 32-bit value is not current, a nonzero 16-bit value is taken as the version, and
  // otherwise the 32-bit value.
  return v16 != 0 ? v16 : v32;
}

bool AcceptVersion(int32_t version) {
  if (version == CurrentVersion_Solution || version == kOldVersion) return true;
  // The current version and version 1 load without a question; versions from 2 up to just below
  // current ask with Yes as the default, and any other version asks with No as the default.
  const bool older = version >= 2 && version < CurrentVersion_Solution;
  const std::string text = std::string(older ? "This is an older" : "This is an unknown") + " \"sol\"-file version (" +
                           std::to_string(version) + ").\rLoad anyway?";
  return YesNo_TreeHooks(StrRef(text), older);
}

void Root(SolutionRootRecord& r, bool oldLayout) {
  ProcessInt32_Bytes(0, r.version);
  // The base name starts at offset 2 after the 16-bit version of the older layout, and at offset 4
  // after the 32-bit one.
  ProcessPoly8_Bytes(oldLayout ? 2 : 4, r.baseFileName, sizeof r.baseFileName);
}

void Solution(SolutionRecord& s) {
  ProcessInt32_Bytes(0, s.number);
  ProcessPoly8_Bytes(4, s.name, sizeof s.name);
  ProcessSToLReal_Bytes(84, s.numericValue);
  ProcessPoly8_Bytes(88, s.numericName, sizeof s.numericName);
  ProcessSToLReal_Bytes(118, s.pH);
  ProcessPoly8_Bytes(122, s.pHCompound, sizeof s.pHCompound);
  ProcessSToLReal_Bytes(152, s.osmolarity);
}

void Chemical(ChemicalRecord& c) {
  ProcessSToLReal_Bytes(0, c.concentration);
  ProcessPoly8_Bytes(4, c.name, sizeof c.name);
}

bool Crc(int32_t level, bool writing) {
  return ProcessCRC_TreeTools(StrRef::FromC(treeText), levelCounters, level, kCrcOffsets[level], kFileSizes[level],
                              scratch, writing);
}

}  // namespace

void InitModule_SolutionFile() {
  levelCounters[0] = levelCounters[1] = levelCounters[2] = 0;
  std::memset(treeText, 0, sizeof treeText);
  std::memcpy(treeText, "Sol", 3);
}

bool FileToRam_SolutionFile(void* record, int32_t level, int32_t, bool swapped) {
  if (level < 0 || level >= Levels_Solution) {
    LoadResult_SolutionFile = 3;
    WriteAlertLine_TreeHooks("Fatal error: Illegal Solution.Tree level!");
    return false;
  }
  // The record holds the file image when this is called, so the image is copied to scratch before
  // the record is zeroed and filled from it.
  std::memcpy(scratch, record, static_cast<std::size_t>(kFileSizes[level]));
  std::memset(record, 0, static_cast<std::size_t>(kMemSizes[level]));
  InitProcs_Bytes(scratch, swapped ? 1 : 0);
  LoadResult_SolutionFile = swapped ? 2 : 1;
  // A new record resets the counters of all deeper levels, so each solution's chemicals are
  // counted from 1 again.
  for (int32_t below = level + 1; below < Levels_Solution; ++below) levelCounters[below] = 0;
  ++levelCounters[level];
  if (level == 0) {
    const int32_t version = StoredVersion();
    if (!AcceptVersion(version)) {
      LoadResult_SolutionFile = 3;
      WriteAlertLine_TreeHooks("User cancelled loading wrong version !");
      return false;
    }
    auto& root = *static_cast<SolutionRootRecord*>(record);
    Root(root, version == kOldVersion);
    // The version read is kept in memory; only writing replaces it with the current one.
    root.version = version;
  } else if (level == 1) {
    Solution(*static_cast<SolutionRecord*>(record));
  } else {
    Chemical(*static_cast<ChemicalRecord*>(record));
  }
  // The CRC is checked after decoding; a mismatch returns FALSE but leaves LoadResult_SolutionFile
  // at 1 or 2.
  if (!Crc(level, false)) {
    WriteAlertLine_TreeHooks("Loading Solution Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_SolutionFile(void* record, int32_t level, void*& image) {
  // The image points into scratch and stays valid only until the next call.
  image = scratch;
  if (level < 0 || level >= Levels_Solution) {
    WriteAlertLine_TreeHooks("Fatal error: Illegal Solution.Tree level!");
    return false;
  }
  std::memset(scratch, 0, static_cast<std::size_t>(kFileSizes[level]));
  InitProcs_Bytes(scratch, 2);
  if (level == 0) {
    auto& root = *static_cast<SolutionRootRecord*>(record);
    // Writing also sets the memory root to the current version.
    root.version = CurrentVersion_Solution;
    Root(root, false);
  } else if (level == 1) {
    Solution(*static_cast<SolutionRecord*>(record));
  } else {
    Chemical(*static_cast<ChemicalRecord*>(record));
  }
  // Checks the CRC of the written image, just as reading does.
  return Crc(level, true);
}

void RecordInit_SolutionFile(void*, int32_t) {}
