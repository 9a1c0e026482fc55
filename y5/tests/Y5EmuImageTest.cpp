// The check a kept image of the emulated rack's EEPROM passes before a new
// start takes it up: whole images pass, with boards the rack has not had
// yet left erased; a short or long file, a page that is no version page and
// a block whose ID or byte sum does not hold are refused with the reason.
#include "y5/Y5EEPROM.h"
#include "y5/Y5EmuImage.h"
#include "y5/Y5Scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 128 * 1024;
constexpr int32_t kPage = 256;

// An erased EEPROM with its version page and board 1's blocks, the rest of
// its board places erased.
std::vector<uint8_t> OneBoard() {
  std::vector<uint8_t> image(kSize, 0xFF);
  std::fill(image.begin(), image.begin() + kPage, 0);
  std::memcpy(image.data(), "EEPROM_Ymp", 10);
  std::memcpy(image.data() + 16, "EMU001S", 7);
  Y5Scale record;
  DefaultScale_Y5Scale(record);
  record.kCSlow = 20248.7;
  MakeScaleBlock_Y5EEPROM(record, image.data() + ScalePage_Y5EEPROM(0, false) * kPage);
  Y5CFastTable table = {};
  table[100] = 0.25F;
  MakeCFastBlock_Y5EEPROM(table, image.data() + CFastPage_Y5EEPROM(0) * kPage);
  return image;
}

struct Case {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;
  const char* reason;  // nullptr: the image is taken
};

TEST(Y5EmuImage, OnlyAWholeImageIsTaken) {
  const auto scaleByte = [](int32_t board, int32_t at) {
    return static_cast<std::size_t>(ScalePage_Y5EEPROM(board, false) * kPage + at);
  };
  const Case cases[] = {
      {"one board, the others erased", [](std::vector<uint8_t>&) {}, nullptr},
      {"an extended range's block as well",
       [](std::vector<uint8_t>& m) {
         Y5Scale record;
         DefaultScale_Y5Scale(record);
         MakeScaleBlock_Y5EEPROM(record, m.data() + ScalePage_Y5EEPROM(0, true) * kPage);
       },
       nullptr},
      {"a byte short", [](std::vector<uint8_t>& m) { m.pop_back(); },
       "it holds 131071 bytes where the EEPROM has 131072"},
      {"a byte long", [](std::vector<uint8_t>& m) { m.push_back(0); }, "it holds 131073 bytes"},
      {"no version page", [](std::vector<uint8_t>& m) { m[0] = 'X'; }, "its first page is not the version page"},
      {"a changed byte in a record",
       [&](std::vector<uint8_t>& m) { m[scaleByte(0, 300)] ^= 0x10; },
       "board 1's scale block: Reading Scale from EEPROM failed: CRC error"},
      {"a record's first page erased, the rest written",
       [&](std::vector<uint8_t>& m) { std::fill_n(m.begin() + scaleByte(0, 0), kPage, 0xFF); },
       "board 1's scale block: Reading Scale from EEPROM failed: is empty"},
      {"a table's ID overwritten",
       [](std::vector<uint8_t>& m) { m[CFastPage_Y5EEPROM(0) * kPage] = 'x'; },
       "board 1's C-fast block: Reading CFast table from EEPROM failed: not a CFast record."},
      {"a second board's block half written",
       [&](std::vector<uint8_t>& m) { std::fill_n(m.begin() + scaleByte(1, 0), 2 * kPage, 0); },
       "board 2's scale block: Reading Scale from EEPROM failed: not a scale record."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = OneBoard();
    c.change(image);
    std::string reason;
    const bool taken = Check_Y5EmuImage(image, kSize, reason);
    EXPECT_EQ(taken, c.reason == nullptr) << reason;
    if (c.reason != nullptr) EXPECT_EQ(reason.rfind(c.reason, 0), 0U) << reason;
  }
}

TEST(Y5EmuImage, ABlockIsErasedOnlyWhenEveryByteIs) {
  std::vector<uint8_t> image = OneBoard();
  EXPECT_FALSE(Erased_Y5EmuImage(image, ScalePage_Y5EEPROM(0, false), kScaleBlock_Y5EEPROM));
  EXPECT_TRUE(Erased_Y5EmuImage(image, ScalePage_Y5EEPROM(1, false), kScaleBlock_Y5EEPROM));
  image[static_cast<std::size_t>(CFastPage_Y5EEPROM(1) * kPage + kCFastBlock_Y5EEPROM - 1)] = 0xFE;
  EXPECT_FALSE(Erased_Y5EmuImage(image, CFastPage_Y5EEPROM(1), kCFastBlock_Y5EEPROM));
  // A block beyond the image is not there to be erased.
  EXPECT_FALSE(Erased_Y5EmuImage(image, static_cast<int32_t>(kSize / kPage), 1));
}

}  // namespace
