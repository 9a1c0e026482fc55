// A 64-bit block cipher with the structure of Blowfish: 16 rounds, an
// 18-word P-array and four 256-word S-boxes, keyed by the Blowfish schedule.
// Its initial table is the program's own, so enciphered bytes never match the
// published test vectors. Blocks are stored as two 32-bit halves, left first,
// each least significant byte first.
#pragma once

#include <cstdint>

// Bytes of a key block: P[0..17] then S0..S3, 1042 words.
int32_t GetKeySize_BlowFish();

// mode 2 uses all length key bytes; mode 1 leaves out the last one; mode 0
// works as mode 1 on length - 1 bytes. high (the key array's bound) is unused.
bool CreateKey_BlowFish(uint32_t* keyBlock, const uint8_t* keyBytes, int32_t high, int32_t length, int32_t mode);

// Transform the count div 8 whole blocks at the start of bytes in place; the
// rest is left as it is. FALSE for a null key.
bool Encipher_BlowFish(const uint32_t* key, void* bytes, int32_t count);
bool Decipher_BlowFish(const uint32_t* key, void* bytes, int32_t count);
