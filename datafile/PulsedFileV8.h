// The record codec of the version-8 pulsed tree (".pul" of older data sets):
// root 438, group 106, series 440 and sweep 216 bytes, read in either byte
// order with the older series and sweep layouts of versions 5 and 6, and
// written as version 8 in the host's byte order.
#pragma once

#include "datafile/PulsedV8.h"

#include <cstdint>

extern int32_t FileSizes_PulsedFileV8[Levels_PulsedV8];
// How the last record was read: 1 native, 2 byte-swapped, 3 refused or illegal level.
extern uint8_t LoadResult_PulsedFileV8;
// The version of the root of the file being loaded; the older layouts follow it.
extern int16_t FileVersion_PulsedFileV8;

// Fills the file sizes and forgets the remembered file version.
void InitModule_PulsedFileV8();

bool FileToRam_PulsedFileV8(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_PulsedFileV8(void* record, int32_t level, void*& image);

// The 104-byte amplifier state of a version-8 series belongs to the amplifier
// core; until it installs its converters the block is carried byte for byte
// in host order.
struct StateCodecs_PulsedFileV8 {
  void (*fileV8ToState)(const uint8_t* block, AmplifierStateBlock& state, bool swapped);
  void (*stateToFileV8)(const AmplifierStateBlock& state, uint8_t* block);
};
// nullptr fields restore the defaults.
void InstallStateCodecs_PulsedFileV8(const StateCodecs_PulsedFileV8& codecs);

// The version question shared by both version-8 codecs: "pul" or "pgf".
bool AcceptVersionV8_PulsedFileV8(const char* fileWord, int32_t version);
