// Reading and writing the fields of a stored block at fixed offsets, in the
// host's byte order or the other one. Reads beyond the block's size give
// zero, so a shorter older layout leaves its missing fields cleared.
#pragma once

#include <cstdint>
#include <cstring>

struct ByteFields {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  bool swapped = false;

  template <typename T>
  T Get(int32_t offset) const {
    T value{};
    if (offset < 0 || offset + static_cast<int32_t>(sizeof(T)) > size) return value;
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, bytes + offset, sizeof(T));
    if (swapped) Reverse(raw, sizeof(T));
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }
  template <typename T>
  void Put(int32_t offset, T value) {
    if (offset < 0 || offset + static_cast<int32_t>(sizeof(T)) > size) return;
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (swapped) Reverse(raw, sizeof(T));
    std::memcpy(bytes + offset, raw, sizeof(T));
  }
  double Real32(int32_t offset) const { return Get<float>(offset); }
  void PutReal32(int32_t offset, double value) { Put<float>(offset, static_cast<float>(value)); }
  void GetText(int32_t offset, char* text, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) text[i] = offset + i < size ? static_cast<char>(bytes[offset + i]) : 0;
  }
  void PutText(int32_t offset, const char* text, int32_t count) {
    for (int32_t i = 0; i < count && offset + i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(text[i]);
  }

  static void Reverse(uint8_t* raw, std::size_t n) {
    for (std::size_t i = 0; i < n / 2; ++i) {
      const uint8_t t = raw[i];
      raw[i] = raw[n - 1 - i];
      raw[n - 1 - i] = t;
    }
  }
};
