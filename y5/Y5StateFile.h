// The amplifier state of a series in a data file: the 400-byte block
// "YMP_v9" that is the file form of Y5State, and the older 104-byte layout
// of version-8 data sets. Numbers are in the writer's byte order; a reader
// says whether to swap. Only the listed repairs of older contents are
// applied; recognising the block kind is the caller's task.
#pragma once

#include "y5/Y5Types.h"

#include <cstdint>

inline constexpr int32_t kBlockSize_Y5StateFile = 400;
inline constexpr int32_t kV8BlockSize_Y5StateFileV8 = 104;

bool IsYmpState_Y5StateFile(const uint8_t* block);
int32_t GetStateBlockFileSize_Y5StateFile();
int32_t GetStateBlockRAMSize_Y5StateFile();
void FileToState_Y5StateFile(const uint8_t* block, Y5State& record, bool swapped);
void StateToFile_Y5StateFile(const Y5State& record, uint8_t* block);
void FileV8ToStateV9_Y5StateFileV8(const uint8_t* block, Y5State& record, bool swapped);
// Writes offsets 0..103 of `block`; the unused bytes keep what they held.
void StateV9ToFileV8_Y5StateFileV8(const Y5State& record, uint8_t* block);
