// Feeds arbitrary bytes to the check a kept image of the emulated rack's
// EEPROM passes before a start takes it up: laid over an erased EEPROM from
// its first byte, and as a file of its own length. An image taken holds
// only blocks that are erased or read whole; one refused says why.
#include "y5/Y5EEPROM.h"
#include "y5/Y5EmuImage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kSize = 1 << 17;
  constexpr int32_t kPage = 256;
  if (size > kSize) return 0;
  std::vector<uint8_t> image(kSize, 0xFF);
  if (size > 0) std::memcpy(image.data(), data, size);
  std::string reason;
  if (Check_Y5EmuImage(image, kSize, reason)) {
    char message[256] = {};
    for (int32_t board = 0; board < 4; ++board) {
      for (const int32_t page : {ScalePage_Y5EEPROM(board, false), ScalePage_Y5EEPROM(board, true)}) {
        Y5Scale record;
        if (!Erased_Y5EmuImage(image, page, kScaleBlock_Y5EEPROM) &&
            !ReadScaleBlock_Y5EEPROM(image.data() + page * kPage, record, message)) {
          __builtin_trap();
        }
      }
      static Y5CFastTable table;
      const int32_t page = CFastPage_Y5EEPROM(board);
      if (!Erased_Y5EmuImage(image, page, kCFastBlock_Y5EEPROM) &&
          !ReadCFastBlock_Y5EEPROM(image.data() + page * kPage, table, message)) {
        __builtin_trap();
      }
    }
  } else if (reason.empty()) {
    __builtin_trap();
  }
  const std::vector<uint8_t> file(data, data + size);
  if (size != kSize && Check_Y5EmuImage(file, kSize, reason)) __builtin_trap();
  return 0;
}
