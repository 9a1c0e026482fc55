/*
 * Implements the cipher declared in the header. A key block is built once from the key bytes and
 * then drives in-place enciphering or deciphering of 8-byte blocks. CreateKey_BlowFish copies a
 * fixed initial table into the caller's block, folds the key bytes into the first 18 words, and
 * then rewrites the whole block with repeated encipherments. Transform loads each block as two
 * little-endian halves, runs one block procedure on them and stores them back. The key block must
 * hold GetKeySize_BlowFish bytes and must be filled by CreateKey_BlowFish before either transform
 * runs.
 */
#include "base/BlowFish.h"

#include <array>
#include <cstring>

namespace {

// 18 words of P followed by four S-boxes of 256 words each: 18 + 1024 = 1042.
constexpr int kWords = 1042;
// Index in the key block where the first S-box starts, right after P[0..17].
constexpr int kS0 = 18;

// The initial table is not taken from anywhere: it is the output of
// SplitMix64 from a fixed seed, two words per step. Changing seed or
// generator makes every enciphered file unreadable.
constexpr std::array<uint32_t, kWords> MakeInitialTable() {
  std::array<uint32_t, kWords> table{};
  uint64_t state = 0x51756C6C62726B65ULL;
  // Each of the 521 steps fills two words, with the high half of the 64-bit output first.
  for (int i = 0; i < kWords; i += 2) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    table[i] = static_cast<uint32_t>(z >> 32);
    table[i + 1] = static_cast<uint32_t>(z);
  }
  return table;
}

// Built at compile time, so every key starts from the same table.
constexpr std::array<uint32_t, kWords> kInitialTable = MakeInitialTable();

// Round function: the four bytes of x, most significant first, each pick one word from their own
// S-box; the first two are added, the third is XORed in and the fourth is added, all modulo 2^32.
inline uint32_t F(const uint32_t* k, uint32_t x) {
  const uint32_t* s = k + kS0;
  return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

void Encipher8(const uint32_t* k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Sixteen rounds use P[0..15], and the halves swap after each round.
  for (int i = 0; i < 16; ++i) {
    l ^= k[i];
    r ^= F(k, l);
    std::swap(l, r);
  }
  // The last round's swap is undone before the final whitening with P[16] and P[17].
  std::swap(l, r);
  r ^= k[16];
  l ^= k[17];
  left = l;
  right = r;
}

void Decipher8(const uint32_t* k, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Runs the rounds with P in reverse order, 17 down to 2, and ends with P[1] and P[0], which
  // undoes Encipher8 under the same key block.
  for (int i = 17; i > 1; --i) {
    l ^= k[i];
    r ^= F(k, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= k[1];
  l ^= k[0];
  left = l;
  right = r;
}

// Little-endian: the bytes 01 02 03 04 load as 0x04030201; Store32 writes them back in the same
// order.
uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

template <void (*Block)(const uint32_t*, uint32_t&, uint32_t&)>
bool Transform(const uint32_t* key, void* bytes, int32_t count) {
  // Fails only for a null key; a count below 8 transforms nothing and still returns true.
  if (!key) return false;
  auto* p = static_cast<uint8_t*>(bytes);
  // b + 8 <= count stops before a partial block: with count 20, bytes 0..15 change and bytes
  // 16..19 stay as they are.
  for (int32_t b = 0; b + 8 <= count; b += 8) {
    uint32_t l = Load32(p + b), r = Load32(p + b + 4);
    Block(key, l, r);
    Store32(p + b, l);
    Store32(p + b + 4, r);
  }
  return true;
}

}  // namespace

// 1042 words of 4 bytes each, so 4168.
int32_t GetKeySize_BlowFish() { return kWords * 4; }

bool CreateKey_BlowFish(uint32_t* keyBlock, const uint8_t* keyBytes, int32_t /*high*/, int32_t length,
                        int32_t mode) {
  if (!keyBlock || !keyBytes) return false;
  int32_t used;
  switch (mode) {
    case 2: used = length; break;
    case 1: used = length; break;
    case 0: used = length - 1; break;
    default: return false;
  }
  // A key needs at least one usable byte, so mode 0 with length 1 fails here.
  if (used < 1) return false;
  // cycle is the number of key bytes read before wrapping back to the first. With length 5, mode 2
  // reads bytes 0..4 and mode 1 reads 0..3; a single usable byte in mode 0 or 1 is repeated.
  const int32_t cycle = mode == 2 ? used : (used > 1 ? used - 1 : 1);
  std::memcpy(keyBlock, kInitialTable.data(), sizeof kInitialTable);
  int32_t next = 0;
  // 72 key bytes, read cyclically, are packed least significant first into 18 words and XORed into
  // P.
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word |= uint32_t{keyBytes[next]} << (8 * b);
      next = (next + 1) % cycle;
    }
    keyBlock[i] ^= word;
  }
  // Starting from the zero block, each of 521 encipherments replaces the next two words, so later
  // encipherments already use the words written before them.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < kWords; i += 2) {
    Encipher8(keyBlock, l, r);
    keyBlock[i] = l;
    keyBlock[i + 1] = r;
  }
  return true;
}

bool Encipher_BlowFish(const uint32_t* key, void* bytes, int32_t count) {
  return Transform<Encipher8>(key, bytes, count);
}

bool Decipher_BlowFish(const uint32_t* key, void* bytes, int32_t count) {
  return Transform<Decipher8>(key, bytes, count);
}
