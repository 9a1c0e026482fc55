/*
 * Tests the cipher and enciphered byte files. Key builds a 1042-word key block and Enciphered runs
 * the cipher over a copy: whole 8-byte blocks change, a trailing partial block stays as it was. A
 * Python reference script checks cipher output, and KeyedFile works on a file opened through a
 * key, comparing reads and stored bytes with Block, the enciphered form of one 8-byte block.
 */
#include "base/BlowFish.h"
#include "base/IOBlowFish.h"

#include "IOTestDir.h"
#include "base/Buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> Key(const std::string& bytes, int32_t mode) {
  // 1042 words of 4 bytes, the 4168 bytes GetKeySize_BlowFish reports.
  std::vector<uint32_t> key(1042);
  EXPECT_TRUE(CreateKey_BlowFish(key.data(), reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                                 static_cast<int32_t>(bytes.size()), mode));
  return key;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

std::string Enciphered(const std::vector<uint32_t>& key, std::string bytes) {
  EXPECT_TRUE(Encipher_BlowFish(key.data(), bytes.data(), static_cast<int32_t>(bytes.size())));
  return bytes;
}

TEST(BlowFish, KeySchedule) {
  EXPECT_EQ(GetKeySize_BlowFish(), 4168);
  std::vector<uint32_t> block(1042);
  const auto* abc = reinterpret_cast<const uint8_t*>("abc");
  // Each refused call differs from a good one in one value: no key block, mode 3, a count of 0,
  // and mode 0 with one byte, which leaves no key byte.
  EXPECT_FALSE(CreateKey_BlowFish(nullptr, abc, 2, 3, 2));
  EXPECT_FALSE(CreateKey_BlowFish(block.data(), abc, 2, 3, 3));
  EXPECT_FALSE(CreateKey_BlowFish(block.data(), abc, 2, 0, 2));
  EXPECT_FALSE(CreateKey_BlowFish(block.data(), abc, 2, 1, 0));
  // Mode 1 leaves out the last byte, mode 0 the last two.
  EXPECT_EQ(Key("abc", 1), Key("ab", 2));
  EXPECT_EQ(Key("abcd", 0), Key("ab", 2));
  EXPECT_NE(Key("abc", 2), Key("ab", 2));
  EXPECT_EQ(Key("ab", 1), Key("a", 2));
  EXPECT_EQ(Key("abc", 0), Key("a", 2));
}

TEST(BlowFish, PartialBlocksStayAndDecipherRestores) {
  const std::vector<uint32_t> key = Key("secret", 2);
  const std::string plain = "0123456789ABC";
  // 13 bytes: one whole block is enciphered and the last 5 bytes stay as they were.
  const std::string cipher = Enciphered(key, plain);
  EXPECT_NE(cipher.substr(0, 8), plain.substr(0, 8));
  EXPECT_EQ(cipher.substr(8), plain.substr(8));
  std::string back = cipher;
  // Deciphering the same 13 bytes with the same key gives the plain text back.
  EXPECT_TRUE(Decipher_BlowFish(key.data(), back.data(), 13));
  EXPECT_EQ(back, plain);
  EXPECT_FALSE(Encipher_BlowFish(nullptr, back.data(), 8));
  EXPECT_FALSE(Decipher_BlowFish(nullptr, back.data(), 8));
}

// A Python model written from the description gives the same bytes.
TEST(BlowFish, MatchesIndependentModel) {
  struct Case {
    std::string key;
    int32_t mode;
    std::string data;
  };
  // The third case has 21 bytes: two blocks and a clear tail of 5.
  const Case cases[] = {
      {"abc", 2, "hello, world!..."},
      {"abc", 1, std::string("\0\0\0\0\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 16)},
      {"a longer key of many bytes", 0, "twenty-one bytes long"},
  };
  for (const Case& c : cases) {
    // The script gets key and data as hex plus the mode and prints the expected cipher bytes as
    // one hex line, which fgets reads with its newline.
    const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/base/tests/blowfish_reference.py " +
                                Hex(c.key) + " " + std::to_string(c.mode) + " " + Hex(c.data);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char answer[256] = {};
    ASSERT_NE(fgets(answer, sizeof answer, pipe), nullptr);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(Hex(Enciphered(Key(c.key, c.mode), c.data)) + "\n", answer) << c.key;
  }
}

class KeyedFile : public IOTestDir {
 protected:
  void SetUp() override {
    IOTestDir::SetUp();
    InitModule_Buffer();
    // Key bytes "key" in mode 2; key_ must come back non-null, and DeleteKey_IOBlowFish in
    // TearDown sets it back to nullptr.
    ASSERT_TRUE(CreateKey_IOBlowFish(reinterpret_cast<const uint8_t*>("key"), 2, 3, 2, key_));
    ASSERT_NE(key_, nullptr);
    ASSERT_TRUE(Open_IOBytes(StrRef::FromC("k.bin"), key_, 10, file_));
  }
  void TearDown() override {
    if (file_.open) Close_IOBytes(file_);
    DeleteKey_IOBlowFish(key_);
    EXPECT_EQ(key_, nullptr);
    Shutdown_Buffer();
    IOTestDir::TearDown();
  }
  void WriteAt(int32_t position, const std::string& bytes) {
    ASSERT_TRUE(SetPosition_IOBytes(file_, 0, position));
    ASSERT_TRUE(Write_IOBytes(file_, static_cast<int32_t>(bytes.size()), bytes.data())) << Result_IOBase;
  }
  std::string ReadAt(int32_t position, int32_t count) {
    EXPECT_TRUE(SetPosition_IOBytes(file_, 0, position));
    std::string out(static_cast<size_t>(count), '\0');
    EXPECT_TRUE(Read_IOBytes(file_, count, out.data())) << Result_IOBase;
    out.resize(static_cast<size_t>(count));
    return out;
  }
  int32_t Position() {
    int32_t p = -1;
    GetPosition_IOBytes(file_, p);
    return p;
  }
  std::string Stored() {
    // Syncing first makes the file hold every written byte before Contents reads it.
    Sync_IOBytes(file_);
    return Contents("k.bin");
  }
  std::string Block(const std::string& plain8) {
    std::string b = plain8;
    Encipher_BlowFish(key_, b.data(), 8);
    return b;
  }

  CipherKey key_ = nullptr;
  ByteFile file_;
};

TEST_F(KeyedFile, TrailingPartialBlockIsClear) {
  WriteAt(0, "0123456789");
  // Ten bytes: the first 8 are stored enciphered, the last 2 clear.
  EXPECT_EQ(Stored(), Block("01234567") + "89");
  EXPECT_EQ(ReadAt(0, 10), "0123456789");
  WriteAt(10, "abc");
  EXPECT_EQ(Stored(), Block("01234567") + "89abc");
  WriteAt(13, "defghi");
  // Reaching 19 bytes completes the second block "89abcdef", which is now stored enciphered; only
  // "ghi" stays clear.
  EXPECT_EQ(Stored(), Block("01234567") + Block("89abcdef") + "ghi");
  EXPECT_EQ(ReadAt(0, 19), "0123456789abcdefghi");
}

TEST_F(KeyedFile, InsideBlocks) {
  WriteAt(0, "ABCDEFGHIJKLMNOP");
  WriteAt(3, "xyz");
  // Three bytes written at 3 leave the position at 6, and the first block is stored enciphered
  // again with the new bytes inside it.
  EXPECT_EQ(Position(), 6);
  EXPECT_EQ(Stored(), Block("ABCxyzGH") + Block("IJKLMNOP"));
  EXPECT_EQ(ReadAt(6, 4), "GHIJ");
  EXPECT_EQ(Position(), 10);
}

// Reads and writes that end inside the trailing partial block deliver
// their bytes instead of a false end of file.
TEST_F(KeyedFile, TrailingBlockReadsAndWrites) {
  WriteAt(0, "0123456789abcdefghi");
  EXPECT_EQ(ReadAt(16, 2), "gh");
  EXPECT_EQ(ReadAt(9, 8), "9abcdefg");
  WriteAt(16, "GH");
  WriteAt(6, "67");
  EXPECT_EQ(Stored(), Block("01234567") + Block("89abcdef") + "GHi");
  int32_t count = 10;
  char buffer[10];
  ASSERT_TRUE(SetPosition_IOBytes(file_, 0, 15));
  // Ten bytes asked from 15 in a 19-byte file: the read fails, but count comes back as 4, the
  // buffer holds those 4 bytes, and Result_IOBase is -39.
  EXPECT_FALSE(Read_IOBytes(file_, count, buffer));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Result_IOBase, -39);
  EXPECT_EQ(std::string(buffer, 4), "fGHi");
}

// Through the key a read at a position goes there and comes back.
TEST_F(KeyedFile, ReadAtComesBackToThePosition) {
  WriteAt(0, "0123456789abcdefghi");
  ASSERT_TRUE(SetPosition_IOBytes(file_, 0, 4));
  char buffer[10];
  int32_t count = 8;
  // ReadAt_IOBytes reads at 9 and leaves the position at the 4 set before.
  EXPECT_TRUE(ReadAt_IOBytes(file_, 9, count, buffer));
  EXPECT_EQ(std::string(buffer, 8), "9abcdefg");
  EXPECT_EQ(Position(), 4);
  count = 10;
  // From 15 only 4 bytes exist, so the call fails with count 4 while the position still stays at
  // 4.
  EXPECT_FALSE(ReadAt_IOBytes(file_, 15, count, buffer));
  EXPECT_EQ(Result_IOBase, -39);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "fghi");
  EXPECT_EQ(Position(), 4);
}

TEST_F(KeyedFile, LargeRequestsGoInPieces) {
  std::string bytes(50000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
  SetFaultPlan_FileSys({});
  WriteAt(0, bytes);
  // The 50000 bytes reach the file system in three writes: two of 20464 bytes, a multiple of 8,
  // and the remaining 9072.
  EXPECT_EQ(WriteCount_FileSys(), 3);  // 20464 + 20464 + 9072
  EXPECT_TRUE(ReadAt(0, 50000) == bytes);
  EXPECT_TRUE(ReadAt(7, 49990) == bytes.substr(7, 49990));
}

TEST_F(KeyedFile, RandomWritesReadBackAsPlainData) {
  std::mt19937 random(11);
  std::string model;
  for (int step = 0; step < 300; ++step) {
    // Positions run up to model.size() inclusive, so some writes start exactly at the end and grow
    // the file.
    const int32_t position = static_cast<int32_t>(random() % (model.size() + 1));
    std::string bytes(1 + random() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteAt(position, bytes);
    if (model.size() < position + bytes.size()) model.resize(position + bytes.size());
    model.replace(static_cast<size_t>(position), bytes.size(), bytes);
    const int32_t from = static_cast<int32_t>(random() % model.size());
    const int32_t count = static_cast<int32_t>(1 + random() % (model.size() - from));
    ASSERT_EQ(ReadAt(from, count), model.substr(static_cast<size_t>(from), static_cast<size_t>(count))) << step;
  }
  EXPECT_EQ(ReadAt(0, static_cast<int32_t>(model.size())), model);
  const std::string stored = Stored();
  ASSERT_EQ(stored.size(), model.size());
  const size_t clear = model.size() % 8;
  // Only the final size % 8 bytes, the partial block stored clear, are compared with the model.
  EXPECT_EQ(stored.substr(model.size() - clear), model.substr(model.size() - clear));
}

TEST_F(KeyedFile, LinesThroughTheKey) {
  WriteAt(0, "first line\nsecond\nthird");
  ASSERT_TRUE(SetPosition_IOBytes(file_, 0, 0));
  char line[64];
  std::vector<std::string> lines;
  // count is set back to 63 before each call because ReadLine_IOBytes changes it; the last line
  // has no newline and still comes back.
  for (int32_t count = 63; ReadLine_IOBytes(file_, count, line); count = 63) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second", "third"}));
}

}  // namespace
