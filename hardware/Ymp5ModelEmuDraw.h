// The board model's seeded draws and register reads, shared by its parts so
// that every part draws the same way: xorshift64*, small, fast and the same
// on every machine.
#pragma once

#include <array>
#include <cstdint>

namespace ymp5emu {

inline double Uniform(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return static_cast<double>((state * 0x2545F4914F6CDD1DULL) >> 11) * (1.0 / 9007199254740992.0);
}

// nominal x (1 + spread x a uniform number in -1..1)
inline double Near(uint64_t& state, double nominal, double spread) {
  return nominal * (1 + spread * (2 * Uniform(state) - 1));
}

inline bool Bit(const std::array<uint16_t, 48>& m, int32_t reg, int32_t bit) { return (m[reg] >> bit & 1) != 0; }

}  // namespace ymp5emu
