/*
 * Checks CRC16_Compute, a per-byte CRC step, in two ways. The first is a check value and two
 * single-byte cases. The second writes random blocks to a temporary file with length prefixes and
 * has a separate Python script print one hex CRC per block. Each line the script prints is
 * compared, in order, with the C++ result for the same block.
 */
#include "base/Crc16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Folds the bytes in order from a seed of zero, the same seed both tests use.
uint16_t Crc(const std::vector<uint8_t>& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) crc = CRC16_Compute(crc, b);
  return crc;
}

}  // namespace

// The nine ASCII digits give 0xBB3D, and a zero byte fed into a zero CRC stays zero.
TEST(Crc16, CheckValue) {
  uint16_t crc = 0;
  for (char c : std::string("123456789")) crc = CRC16_Compute(crc, static_cast<uint8_t>(c));
  EXPECT_EQ(crc, 0xBB3D);
  EXPECT_EQ(CRC16_Compute(0, 0), 0);
  EXPECT_EQ(CRC16_Compute(0xFFFF, 0xFF), 0x00FF);  // high byte shifted down, table entry 0 is 0
}

// The table-driven step agrees with a bitwise implementation written
// separately in Python from the polynomial alone.
TEST(Crc16, AgreesWithAnIndependentImplementation) {
  std::mt19937 rng(42);
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint8_t> file;
  for (int i = 0; i < 1000; ++i) {
    std::vector<uint8_t> block(rng() % 200);
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    // Each block is preceded by its length as two bytes, low byte first; lengths run 0..199, so
    // the high byte is always zero.
    file.push_back(static_cast<uint8_t>(block.size() & 0xFF));
    file.push_back(static_cast<uint8_t>(block.size() >> 8));
    file.insert(file.end(), block.begin(), block.end());
    blocks.push_back(std::move(block));
  }
  char path[] = "/tmp/qb_crc_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  // QB_SOURCE_DIR must be defined at build time as the source root; the script gets the temporary
  // file's path as its only argument.
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/base/tests/crc16_arc.py " + path;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[16];
  std::size_t n = 0;
  // line holds 16 chars, room for one hex value and its newline; the ASSERT stops the loop if the
  // script prints more lines than there are blocks.
  while (std::fgets(line, sizeof line, pipe.get())) {
    ASSERT_LT(n, blocks.size());
    EXPECT_EQ(std::stoul(line, nullptr, 16), Crc(blocks[n])) << "block " << n;
    ++n;
  }
  std::remove(path);
  // Checked after the loop, so a script that stops early or fails to start shows up as too few
  // lines.
  EXPECT_EQ(n, blocks.size());
}
