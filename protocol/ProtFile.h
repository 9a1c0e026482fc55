// The pool's record sizes in file form and the record procedures handed to
// the tree library. The pool is kept only as ".pro" text: the converters for
// the library's own tree file refuse, so a pool is never stored in that form.
#pragma once

#include "protocol/ProtTree.h"

extern int32_t FileSizes_ProtFile[Levels_ProtTree];

void InitModule_ProtFile();

bool FileToRam_ProtFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_ProtFile(void* record, int32_t level, void*& image);
void RecordInit_ProtFile(void* record, int32_t level);

// An empty pool tree under the heap name ("Protocol.VX", or "ProtocolMerge.VX"
// for the tree a merge reads into); nullptr when it cannot be defined.
Tree DefineTree_ProtFile(StrRef heapName);
