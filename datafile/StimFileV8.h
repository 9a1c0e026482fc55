// The record codec of the version-8 stimulus tree (".pgf" of older data sets
// and pools): root 2, stimulation 408 and segment 50 bytes, read in either
// byte order with the older stimulation layout of versions 5 and 6, and
// written as version 8 in the host's byte order.
#pragma once

#include "datafile/StimV8.h"

#include <cstdint>

extern int32_t FileSizes_StimFileV8[Levels_StimV8];
// 0 an accepted root, 1 native, 2 byte-swapped, 3 refused or illegal level.
extern uint8_t LoadResult_StimFileV8;
// The version of the root of the file being loaded.
extern int16_t FileVersion_StimFileV8;

void InitModule_StimFileV8();

bool FileToRam_StimFileV8(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_StimFileV8(void* record, int32_t level, void*& image);
