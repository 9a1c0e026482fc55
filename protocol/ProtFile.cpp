/*
 * Gives the pool tree its file-form record sizes and the record procedures passed to Define_Tree.
 * Both converters raise an alert and answer false, so any conversion to or from the tree file
 * fails.
 */
#include "protocol/ProtFile.h"

#include "tree/TreeHooks.h"

int32_t FileSizes_ProtFile[Levels_ProtTree] = {10, 48, 304};

namespace {

void Refuse() { OkAlert_TreeHooks("Protocols cannot not be stored as TREE files ...."); }

}  // namespace

void InitModule_ProtFile() {
  // Puts back the same three sizes the array starts with.
  FileSizes_ProtFile[0] = 10;
  FileSizes_ProtFile[1] = 48;
  FileSizes_ProtFile[2] = 304;
}

bool FileToRam_ProtFile(void*, int32_t, int32_t, bool) {
  Refuse();
  return false;
}

bool RamToFile_ProtFile(void*, int32_t, void*&) {
  Refuse();
  return false;
}

// New records are zero-filled by the tree library.
void RecordInit_ProtFile(void*, int32_t) {}

Tree DefineTree_ProtFile(StrRef heapName) {
  return Define_Tree(heapName, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                     RamToFile_ProtFile, RecordInit_ProtFile);
}
