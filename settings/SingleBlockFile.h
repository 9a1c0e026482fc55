// The header of single-block binary files (amplifier scale and C-fast
// tables, the interface firmware): 282 bytes naming the file kind, its sizes,
// its creation date and a byte sum over the whole file, in the writer's byte
// order. The check detects the other byte order and never changes the block.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

inline constexpr int32_t kHeaderSize_SingleBlockFile = 282;
inline constexpr uint16_t kVersion_SingleBlockFile = 203;

// Room for the largest single-block file a caller assembles.
extern uint8_t TempBuffer_SingleBlockFile[16384];

// block holds the header space followed by the data; checksumLength is the
// whole file's length (header and data).
void MakeHeader_SingleBlockFile(StrRef name, void* block, uint32_t dataSize, int32_t checksumLength,
                                uint16_t callerValue);

// 0 valid, 2 sizes do not fit the block, 3 another name, 4 checksum differs
// (only when checking or enforcing), 5 calibration expired (only enforcing).
int32_t CheckHeader_SingleBlockFile(const void* block, int32_t blockLength, StrRef expectedName, StrVar dateText,
                                    int32_t& headerSize, int32_t& dataSize, uint16_t& callerValue, bool& swapped);

uint32_t ComputeChecksum_3(const void* block, int32_t length);
