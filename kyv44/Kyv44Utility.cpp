/*
 * Moves one channel between a contiguous array and every n-th sample of an interleaved buffer, n
 * being the increment: Fill writes one value, Write scatters and Read gathers.
 */
#include "kyv44/Kyv44Utility.h"

#include "kyv44/Kyv44Types.h"

void Kyv44Utility_InterleavedFill(int32_t count, int32_t value, int16_t* target, int32_t target_increment) {
  KYV44_ASSERT(count > 0);
  KYV44_ASSERT(target != nullptr);
  KYV44_ASSERT(target_increment > 0);
  // value is truncated to 16 bits.
  const auto v = static_cast<int16_t>(value);
  // The index is formed in 64 bits, so count times increment cannot overflow 32-bit arithmetic;
  // e.g. count 3 with increment 4 touches 0, 4 and 8.
  for (int32_t k = 0; k < count; ++k) target[static_cast<int64_t>(k) * target_increment] = v;
}

void Kyv44Utility_InterleavedWrite(int32_t count, const int16_t* source, int16_t* target,
                                   int32_t target_increment) {
  KYV44_ASSERT(count > 0);
  KYV44_ASSERT(source != nullptr);
  KYV44_ASSERT(target != nullptr);
  KYV44_ASSERT(target_increment > 0);
  for (int32_t k = 0; k < count; ++k) target[static_cast<int64_t>(k) * target_increment] = source[k];
}

void Kyv44Utility_InterleavedRead(int32_t count, const int16_t* source, int16_t* target,
                                  int32_t source_increment) {
  KYV44_ASSERT(count > 0);
  KYV44_ASSERT(source != nullptr);
  KYV44_ASSERT(target != nullptr);
  KYV44_ASSERT(source_increment > 0);
  for (int32_t k = 0; k < count; ++k) target[k] = source[static_cast<int64_t>(k) * source_increment];
}
