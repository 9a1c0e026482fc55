// The 400-byte amplifier-state block a series stores for the Kelo40: its
// fields at fixed offsets in the writer's byte order, character and
// single-byte fields copied as they are. Fields the block does not hold
// (the controller gain last sent, the V-comp ready flag, the status and
// command ports) read back as zero.
#pragma once

#include "kelo/KeTypes.h"

#include <cstdint>

inline constexpr int32_t kBlockSize_KeStateFile = 400;

// TRUE when the block starts with "Ke_".
bool Is_Ke_State_KeStateFile(const uint8_t* block);
// Clears the record, then reads every stored field; `swapped` when the block
// was written in the other byte order.
void FileToState_KeStateFile(const uint8_t* block, KeState& record, bool swapped);
// Clears the block, then writes every stored field in host order.
void StateToFile_KeStateFile(const KeState& record, uint8_t* block);
