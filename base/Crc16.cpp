#include "base/Crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1U) ? (v >> 1) ^ 0xA001U : v >> 1;
    table[i] = static_cast<uint16_t>(v);
  }
  return table;
}

// Built by the compiler, so concurrent first calls need no guard.
constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t CRC16_Compute(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ b) & 0xFFU]);
}
