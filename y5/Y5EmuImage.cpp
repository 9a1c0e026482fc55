/*
 * Decides whether a saved emulated EEPROM image may be taken up. The image must have exactly the
 * expected size and start with the version-page marker. Then, for each of the four board places,
 * the normal scale block, the C-fast block and the extended scale block must be either erased (all
 * bytes 0xFF) or accepted by their block reader.
 */
#include "y5/Y5EmuImage.h"

#include "y5/Y5EEPROM.h"
#include "y5/Y5Scale.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPage = 256;
constexpr int32_t kBoardPlaces = 4;

struct Block {
  int32_t page, length;
  const char* name;
};

// The reason a block that is not erased cannot be taken, or empty.
std::string Damage(const uint8_t* block, const Block& b) {
  char message[256] = {};
  bool whole = false;
  // The block length picks the reader: 4096-byte blocks are read as a scale record, any other
  // length as a C-fast table. The decoded value is discarded; only the verdict and the message are
  // used.
  if (b.length == kScaleBlock_Y5EEPROM) {
    Y5Scale record;
    whole = ReadScaleBlock_Y5EEPROM(block, record, message);
  } else {
    Y5CFastTable table;
    whole = ReadCFastBlock_Y5EEPROM(block, table, message);
  }
  return whole ? std::string() : message;
}

}  // namespace

bool Erased_Y5EmuImage(const std::vector<uint8_t>& image, int32_t page, int32_t length) {
  const std::size_t from = static_cast<std::size_t>(page) * kPage;
  // A range that runs past the image's end answers false (not erased), so callers must check the
  // bound separately.
  if (from + static_cast<std::size_t>(length) > image.size()) return false;
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(from);
  return std::all_of(begin, begin + length, [](uint8_t byte) { return byte == 0xFF; });
}

bool Check_Y5EmuImage(const std::vector<uint8_t>& image, std::size_t size, std::string& reason) {
  if (image.size() != size) {
    reason = "it holds " + std::to_string(image.size()) + " bytes where the EEPROM has " + std::to_string(size);
    return false;
  }
  if (image.size() < kPage || std::memcmp(image.data(), kMarker_Y5EEPROM, std::strlen(kMarker_Y5EEPROM)) != 0) {
    reason = "its first page is not the version page";
    return false;
  }
  for (int32_t board = 0; board < kBoardPlaces; ++board) {
    const Block blocks[] = {{ScalePage_Y5EEPROM(board, false), kScaleBlock_Y5EEPROM, "scale block"},
                            {CFastPage_Y5EEPROM(board), kCFastBlock_Y5EEPROM, "C-fast block"},
                            {ScalePage_Y5EEPROM(board, true), kScaleBlock_Y5EEPROM, "extended range's scale block"}};
    for (const Block& b : blocks) {
      const std::size_t from = static_cast<std::size_t>(b.page) * kPage;
      // Blocks that do not fit in the image are skipped, not refused. Erased ones stand for boards
      // the rack did not have yet.
      if (from + static_cast<std::size_t>(b.length) > image.size() || Erased_Y5EmuImage(image, b.page, b.length)) {
        continue;
      }
      const std::string damage = Damage(image.data() + from, b);
      if (!damage.empty()) {
        // Board places are counted from 1 in the message, so index 2 reads "board 3's C-fast
        // block: …".
        reason = "board " + std::to_string(board + 1) + "'s " + b.name + ": " + damage;
        return false;
      }
    }
  }
  return true;
}
