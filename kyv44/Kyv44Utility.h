// Copying between one channel's contiguous samples and its column of
// interleaved frames (stride = samples per frame).
#pragma once

#include <cstdint>

void Kyv44Utility_InterleavedFill(int32_t count, int32_t value, int16_t* target, int32_t target_increment);
void Kyv44Utility_InterleavedWrite(int32_t count, const int16_t* source, int16_t* target,
                                   int32_t target_increment);
void Kyv44Utility_InterleavedRead(int32_t count, const int16_t* source, int16_t* target,
                                  int32_t source_increment);
