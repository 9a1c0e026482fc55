// The file form of the stimulus tree's records: every field at an explicit
// offset of a fixed-size record (root 1144, sequence 248, channel 400,
// segment 80 bytes), written in the host's byte order and read in either.
// Each record carries a 32-bit checksum word, computed and tested only in
// audit mode. The tree library calls these for every record it moves.
#pragma once

#include "stimulus/Stim.h"

#include <cstdint>

extern int32_t FileSizes_StimFile[Levels_Stim];
// Of the last record read: 1 host order, 2 byte-swapped, 3 refused.
extern uint8_t LoadResult_StimFile;
// Set while the data file that holds the tree is open for writing: a record
// that carries an audit checksum may then not be loaded outside audit mode.
extern bool WritingProtected_StimFile;

void InitModule_StimFile();
bool FileToRam_StimFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_StimFile(void* record, int32_t level, void*& image);
int32_t FileBlockSize_StimFile(int32_t level);
void RecordInit_StimFile(void* record, int32_t level);

// The checksum of a file record: the sum, modulo 2^32, of its 32-bit words
// read in the given byte order, with the checksum word counted as 0.
uint32_t Checksum_StimFile(const uint8_t* image, int32_t size, int32_t checksumOffset, bool swapped);
