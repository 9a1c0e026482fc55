// The ".mrk" record codec of the marker tree: a root of 8 bytes (version 1,
// checksum) and markers of 104 bytes (time, text, number, kind, checksum),
// read in either byte order and written in the host's.
#pragma once

#include "tree/MarkerBase.h"

#include <cstdint>

extern int32_t FileSizes_MarkerFile[2];
// 1 read in host byte order, 2 read byte-swapped, 3 refused.
extern uint8_t LoadResult_MarkerFile;

void InitModule_MarkerFile();
bool FileToRam_MarkerFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_MarkerFile(void* record, int32_t level, void*& image);
void RecordInit_MarkerFile(void* record, int32_t level);
