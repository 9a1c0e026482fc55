// Any bytes as a HID device's uevent text and as its release file: a parsed
// id must lie in its 16-bit range, and nothing is read beyond the text.
#include "interface/HidRaw.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t bus = -1, vendor = -1, product = -1;
  if (ParseHidId_HidRaw(text, bus, vendor, product)) {
    if (vendor < 0 || vendor > 0xFFFF || product < 0 || product > 0xFFFF || bus < 0 || bus > 0xFFFF) __builtin_trap();
  }
  int32_t release = -1;
  if (ParseRelease_HidRaw(text, release) && (release < 0 || release > 0xFFFF)) __builtin_trap();
  return 0;
}
