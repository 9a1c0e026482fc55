// The file form of the analysis tree's records (".onl" files, the copy of the
// methods every data file carries): root 64, method 2640 and function 168
// bytes, every field at an explicit offset, written in the host's byte order
// and read in either. Older versions are converted on reading; trace
// references are stored as trace kind and number so that they survive a
// different trace numbering of the reading configuration.
#pragma once

#include "analysis/OnlineBase.h"

#include <cstdint>

extern int32_t FileSizes_OnlineFile[Levels_OnlineBase];
// Of the last record read: 1 host order, 2 byte-swapped, 3 refused.
extern uint8_t LoadResult_OnlineFile;

void InitModule_OnlineFile();
bool FileToRam_OnlineFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_OnlineFile(void* record, int32_t level, void*& image);
void RecordInit_OnlineFile(void* record, int32_t level);
