// The file form of solution-tree records ("Tree" files of 88, 160 and 40
// bytes per level, the ".sol" file of the solution base and of every data
// file): read in either byte order, written in the host's with every real
// as a 32-bit IEEE number. An older root layout (a 16-bit version 1 with the
// base name at offset 2) is still read; only the current one is written.
#pragma once

#include "solutions/Solution.h"

#include <cstdint>

extern int32_t FileSizes_SolutionFile[Levels_Solution];
// The last record read: 1 in host byte order, 2 byte-swapped, 3 refused.
extern uint8_t LoadResult_SolutionFile;

void InitModule_SolutionFile();
bool FileToRam_SolutionFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_SolutionFile(void* record, int32_t level, void*& image);
// Records the tree library creates stay zero-filled.
void RecordInit_SolutionFile(void* record, int32_t level);
