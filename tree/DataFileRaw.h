// Upkeep of the sample area of the open data file: copying a trace's samples
// to another place or file in a chosen byte order, the sequence analysis
// (sequential, native, interleaved), packed rebuilds through a ".da0" copy
// with the old file kept as ".old", byte-order conversion in place, whether
// compaction pays, and compressing a stored trace by an integer factor.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/Tree.h"
#include "tree/TreeHandle.h"

#include <cstdint>

// What the sequence analysis finds over the counted traces.
struct Sequence_DataFile {
  bool sequential = true;
  bool native = true;
  bool uniform = true;
  bool interleaved = false;
  int32_t dataEnd = 0;
  int32_t packedEnd = 0;
};
Sequence_DataFile IsSequential_DataFile(TreeHandle& handle);

// The tree files beside the data file belong to the data-file layer above.
// A rebuild stores the trees that describe the rebuilt file through it before
// the old image is deleted, and puts the tree files back when that fails.
// Without it installed there are no tree files to keep (nothing is stored).
struct TreeStore_DataFileRaw {
  bool (*keep)();     // copies the tree files aside
  bool (*store)();    // writes every tree for the rebuilt file
  void (*restore)();  // the copies replace the tree files (data set closed)
  void (*drop)();     // the copies are deleted
};
// nullptr fields restore the defaults.
void InstallTreeStore_DataFileRaw(const TreeStore_DataFileRaw& store);

bool CopyTrace_DataFile(TreeNode trace, bool toBigEndian, int32_t& writePosition, ByteFile& source,
                        ByteFile& target);
bool CreateCopy_DataFile(StrVar oldName);
bool ConvertToPPC_DataFile();
bool ConvertToIntel_DataFile();
bool Compact_DataFile();
bool NoCompactionNeeded_DataFile();
bool IsNative_DataFile();
bool CompressTrace_DataFile(TreeNode trace, int32_t factor);
