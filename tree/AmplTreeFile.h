// The ".amp" record codec of the amplifier-state tree: root 80, series 16 and
// state 560 bytes at fixed offsets, read in either byte order and written in
// the host's; the state and lock-in blocks go through their owners' codecs.
#pragma once

#include <cstdint>

extern int32_t FileSizes_AmplTreeFile[3];
// 1 read in host byte order, 2 read byte-swapped, 3 refused.
extern uint8_t LoadResult_AmplTreeFile;

void InitModule_AmplTreeFile();
bool FileToRam_AmplTreeFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_AmplTreeFile(void* record, int32_t level, void*& image);
void RecordInit_AmplTreeFile(void* record, int32_t level);
