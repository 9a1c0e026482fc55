/*
 * Tests a byte-conversion module that moves record fields between memory and a fixed byte image,
 * one field at a time. InitProcs_Bytes chooses the image and a mode. In these tests, mode 2 writes
 * fields in host order, mode 0 reads them in host order, and mode 1 reads them with the bytes
 * swapped. Convert is a single list of field calls, and the same list writes or reads depending on
 * the mode set last. One test checks a written image with a Python reader. Others swap the image
 * by hand to copy another host, and the last test covers the plain fill, compare, copy and swap
 * helpers.
 */
#include "base/Bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// A record whose memory order differs from its file layout, converted by one
// field list in every direction, as the stored records of the program are.
struct Record {
  double gains[3] = {};
  bool flag = false;
  char name[8] = {};
  int16_t count = 0;
  double time = 0;
  uint32_t card = 0;
  double single = 0;
};

constexpr int32_t kImageSize = 256;

// Each number is a byte offset in the image. The fields at 236 and 240 store doubles as 4-byte
// singles, so 0.1 comes back only to single precision. The three gains fill 240 to 251, which is
// inside the 256-byte image.
void Convert(Record& r) {
  ProcessPoly8_Bytes(0, r.name, 8);
  ProcessLReal_Bytes(192, r.time);
  ProcessInt16_Bytes(224, r.count);
  ProcessBool_Bytes(230, r.flag);
  ProcessCard32_Bytes(232, r.card);
  ProcessSToLReal_Bytes(236, r.single);
  ProcessSToLReals_Bytes(240, r.gains, 3);
}

Record Sample() {
  Record r;
  // The 7 bytes are the six name characters plus the terminator, and the last character is above
  // 0x7F.
  std::memcpy(r.name, "Sweep\xB5", 7);
  r.time = 1234.5678;
  r.count = -300;
  r.flag = true;
  // The four bytes are all different, so their order in the image shows which byte order was used.
  r.card = 0x01020304U;
  r.single = 0.1;
  r.gains[0] = 1.0;
  r.gains[1] = -2.5;
  r.gains[2] = 1e-3;
  return r;
}

std::string RunCapture(const std::string& command) {
  std::string out;
  // pclose is the deleter, so the pipe closes on every return. If popen fails, an empty string is
  // returned and the comparison fails.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

}  // namespace

TEST(Bytes, WrittenRecordMatchesAnIndependentReader) {
  if (!(std::endian::native == std::endian::little)) GTEST_SKIP() << "the reader script assumes a little-endian writer";
  uint8_t image[kImageSize];
  // The image is zeroed first so that the gaps between fields reach the reader as zero bytes.
  SetArray_Bytes(image, kImageSize, 0);
  Record r = Sample();
  // Mode 2 copies each field of r into the image.
  InitProcs_Bytes(image, 2);
  Convert(r);

  char path[] = "/tmp/qb_bytes_XXXXXX";
  // mkstemp creates and opens a file with a unique name in place of XXXXXX. The file is removed
  // once the reader has printed its output.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, image, kImageSize), kImageSize);
  close(fd);
  const std::string out =
      RunCapture(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/base/tests/read_record.py " + path);
  std::remove(path);
  EXPECT_EQ(out,
            "Sweep\xC2\xB5\n"  // the reader decodes as Latin-1 and prints UTF-8
            "1234.5678\n-300\n1\n16909060\n0.10000000149011612\n1.0 -2.5 0.0010000000474974513\n");
}

TEST(Bytes, ReadBackInHostAndSwappedOrder) {
  uint8_t image[kImageSize];
  SetArray_Bytes(image, kImageSize, 0);
  Record written = Sample();
  InitProcs_Bytes(image, 2);
  Convert(written);
  if (std::endian::native == std::endian::little) {
    // A little-endian host writes the card at 232 with its low byte first.
    const uint8_t want[4] = {0x04, 0x03, 0x02, 0x01};
    EXPECT_TRUE(Equal_Bytes(image + 232, want, 4));
  }

  Record same;
  // Mode 0 reads the image back in host order.
  InitProcs_Bytes(image, 0);
  Convert(same);
  EXPECT_EQ(std::string(same.name), std::string(written.name));
  EXPECT_EQ(same.time, written.time);
  EXPECT_EQ(same.count, written.count);
  EXPECT_EQ(same.card, written.card);
  EXPECT_EQ(same.single, 0.100000001490116119384765625);  // the nearest single, not 0.1
  EXPECT_EQ(same.gains[1], -2.5);

  // Swap the image by hand as another host would have written it, then read
  // it in mode 1: every field comes back.
  uint8_t other[kImageSize];
  std::memcpy(other, image, kImageSize);
  SwapByte8Array_Bytes(image + 192, other + 192, 1);
  SwapByte2Array_Bytes(image + 224, other + 224, 1);
  // The count of 5 covers offsets 232 to 251 because the card, the single and the three gains sit
  // next to each other. The name and the flag are single bytes and are left as they are.
  SwapByte4Array_Bytes(image + 232, other + 232, 5);  // card, single, three gains
  Record swapped;
  InitProcs_Bytes(other, 1);
  Convert(swapped);
  EXPECT_EQ(std::string(swapped.name), std::string(written.name));  // bytes are never swapped
  EXPECT_EQ(swapped.time, written.time);
  EXPECT_EQ(swapped.count, written.count);
  EXPECT_TRUE(swapped.flag);
  EXPECT_EQ(swapped.card, written.card);
  EXPECT_EQ(swapped.single, same.single);
  EXPECT_EQ(swapped.gains[2], same.gains[2]);

  // Mode 1 of a host-order image gives the reversed value; mode 7 reads as 0.
  uint32_t card = 0;
  InitProcs_Bytes(image, 1);
  ProcessCard32_Bytes(232, card);
  EXPECT_EQ(card, 0x04030201U);
  InitProcs_Bytes(image, 7);
  ProcessCard32_Bytes(232, card);
  EXPECT_EQ(card, 0x01020304U);
}

TEST(Bytes, FieldKindsByMode) {
  const uint8_t one[4] = {0x3F, 0x80, 0x00, 0x00};  // 1.0f most significant byte first
  uint8_t image[16];
  std::memcpy(image, one, 4);
  double x = 0;
  // The mode is chosen per host so that these most-significant-first bytes always decode to 1.0: a
  // little-endian host swaps them and a big-endian host reads them as they are.
  InitProcs_Bytes(image, std::endian::native == std::endian::little ? 1 : 0);
  ProcessSToLReal_Bytes(0, x);
  EXPECT_EQ(x, 1.0);

  const uint8_t pairs[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(image, pairs, 6);
  uint8_t plain[6] = {};
  uint8_t swapped16[6] = {};
  InitProcs_Bytes(image, 1);
  // Even in mode 1, Poly8 copies the bytes in order, while Poly16 reverses each of the three
  // 2-byte units.
  ProcessPoly8_Bytes(0, plain, 6);
  ProcessPoly16_Bytes(0, swapped16, 3);
  const uint8_t want16[6] = {2, 1, 4, 3, 6, 5};
  EXPECT_TRUE(Equal_Bytes(plain, pairs, 6));
  EXPECT_TRUE(Equal_Bytes(swapped16, want16, 6));

  int16_t i16 = 0;
  uint16_t c16 = 0;
  int32_t i32 = 0;
  const uint8_t bytes[8] = {0xFF, 0xFE, 0x80, 0x01, 0, 0, 0, 0};
  std::memcpy(image, bytes, 8);
  InitProcs_Bytes(image, 1);
  // The reads overlap: 0 to 1, 2 to 3, and 0 to 3. On a little-endian host, FF FE read in host
  // order is 0xFEFF, so mode 1 gives the swapped value.
  ProcessInt16_Bytes(0, i16);
  ProcessCard16_Bytes(2, c16);
  ProcessInt32_Bytes(0, i32);
  EXPECT_EQ(i16, SwappedInt16_Bytes(static_cast<int16_t>(0xFEFF)));
  EXPECT_EQ(c16, SwappedCard16_Bytes(0x0180));
  EXPECT_EQ(static_cast<uint32_t>(i32), SwappedCard32_Bytes(0x0180FEFFU));
}

TEST(Bytes, MemoryProcedures) {
  uint8_t area[12];
  std::memset(area, 0xAA, sizeof area);
  // Only the 7 bytes from area+1 change. A count of 0 or a null pointer writes nothing.
  SetArray_Bytes(area + 1, 7, 0);
  EXPECT_EQ(area[0], 0xAA);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(area[i], 0) << i;
  EXPECT_EQ(area[8], 0xAA);
  SetArray_Bytes(area + 1, 7, 0xFF);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(area[i], 0xFF) << i;
  EXPECT_EQ(area[8], 0xAA);
  SetArray_Bytes(area, 0, 1);
  SetArray_Bytes(nullptr, 5, 1);
  EXPECT_EQ(area[0], 0xAA);

  // A null pointer compares unequal even when the count is 0, while two valid pointers with a
  // count of 0 compare equal.
  EXPECT_FALSE(Equal_Bytes(nullptr, area, 0));
  EXPECT_TRUE(Equal_Bytes(area, area + 1, 0));
  EXPECT_FALSE(Equal_Bytes(area, area + 1, 2));

  uint8_t line[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The source comes first and the destination second, and overlap is handled in both directions.
  // For example, copying line[0..4] to line[2..6] gives 0, 1, 0, 1, 2, 3, 4.
  CopyArray_Bytes(line, line + 2, 5);
  const uint8_t right[10] = {0, 1, 0, 1, 2, 3, 4, 7, 8, 9};
  EXPECT_TRUE(Equal_Bytes(line, right, 10));
  CopyArray_Bytes(line + 2, line, 5);
  const uint8_t left[10] = {0, 1, 2, 3, 4, 3, 4, 7, 8, 9};
  EXPECT_TRUE(Equal_Bytes(line, left, 10));
  CopyArray_Bytes(line, line, 5);
  EXPECT_TRUE(Equal_Bytes(line, left, 10));

  uint8_t items[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A unit size of 3 leaves the items as they were.
  SwapArray_Bytes(3, items, items, 2);
  const uint8_t unchanged[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(Equal_Bytes(items, unchanged, 8));
  SwapArray_Bytes(8, items, items, 1);  // in place
  const uint8_t reversed[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_TRUE(Equal_Bytes(items, reversed, 8));
  // Each 4-byte unit is reversed: 8, 7, 6, 5 becomes 5, 6, 7, 8, and 4, 3, 2, 1 becomes 1, 2, 3,
  // 4.
  SwapArray_Bytes(4, items, items, 2);
  const uint8_t halves[8] = {5, 6, 7, 8, 1, 2, 3, 4};
  EXPECT_TRUE(Equal_Bytes(items, halves, 8));

  // Swapping a value twice gives back the original.
  EXPECT_EQ(SwappedLReal_Bytes(SwappedLReal_Bytes(-1234.5)), -1234.5);
  EXPECT_EQ(SwappedSReal_Bytes(SwappedSReal_Bytes(0.25f)), 0.25f);
  EXPECT_EQ(SwappedSet16_Bytes(0x00FF), 0xFF00);
  EXPECT_EQ(SwappedInt32_Bytes(0x01020304), 0x04030201);
}
