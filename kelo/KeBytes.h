// Fields of a stored block at fixed offsets, in the host's byte order or the
// other one. One describing routine serves reading and writing, so every
// field's place is written down once.
#pragma once

#include <cstdint>
#include <cstring>

struct KeFieldCodec {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  bool swapped = false;
  bool reading = true;

  template <typename T>
  void Number(int32_t offset, T& value) {
    if (offset < 0 || offset + static_cast<int32_t>(sizeof(T)) > size) return;
    uint8_t raw[sizeof(T)];
    if (reading) {
      std::memcpy(raw, bytes + offset, sizeof(T));
      if (swapped) Reverse(raw, sizeof(T));
      std::memcpy(&value, raw, sizeof(T));
    } else {
      std::memcpy(raw, &value, sizeof(T));
      if (swapped) Reverse(raw, sizeof(T));
      std::memcpy(bytes + offset, raw, sizeof(T));
    }
  }
  void Bool(int32_t offset, bool& value) {
    uint8_t b = value ? 1 : 0;
    Number(offset, b);
    value = b != 0;
  }
  void Char(int32_t offset, char& value) {
    uint8_t b = static_cast<uint8_t>(value);
    Number(offset, b);
    value = static_cast<char>(b);
  }
  // Reading keeps the array's last character NUL, so a full stored field
  // still ends.
  void Text(int32_t offset, char* text, int32_t count, int32_t capacity) {
    for (int32_t i = 0; i < count && offset + i < size; ++i) {
      if (reading) text[i] = static_cast<char>(bytes[offset + i]);
      else bytes[offset + i] = static_cast<uint8_t>(text[i]);
    }
    if (reading && capacity > count) text[count] = 0;
  }

  static void Reverse(uint8_t* raw, std::size_t n) {
    for (std::size_t i = 0; i < n / 2; ++i) {
      const uint8_t t = raw[i];
      raw[i] = raw[n - 1 - i];
      raw[n - 1 - i] = t;
    }
  }
};

inline bool HostIsLittleEndian_KeBytes() {
  const uint16_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}
