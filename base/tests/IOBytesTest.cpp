/*
 * Tests the byte-file layer through ByteFile handles: opening in numbered modes, positions and
 * lengths, plain reads and writes, reads at a position, line writing, and loading and saving whole
 * files. It also covers line reading and its read-ahead. Each call returns success as a bool and
 * leaves a code in Result_IOBase. The tests rely on -39 at end of file, -43 for a missing file,
 * -48 for a name taken, -40 for a bad position, -38 for a closed file and -37 for an empty or
 * overlong name. The Lines helper reads every line of a file for the line-end tests.
 */
#include "base/IOBytes.h"

#include "IOTestDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class IOBytes : public IOTestDir {
 protected:
  // Every line the file gives, read with count characters at most.
  std::vector<std::string> Lines(const std::string& name, int32_t count) {
    // Opens in mode 1 and calls ReadLine_IOBytes, with at most count characters into a buffer one
    // longer for the terminator, until it returns false. It keeps the n characters each call
    // reports, and the final call must fail with -39.
    ByteFile file;
    EXPECT_TRUE(Open_IOBytes(StrRef(Path(name)), nullptr, 1, file));
    std::vector<std::string> lines;
    std::vector<char> text(static_cast<size_t>(count) + 1);
    for (;;) {
      int32_t n = count;
      if (!ReadLine_IOBytes(file, n, StrVar(text.data(), count))) break;
      lines.emplace_back(text.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(Result_IOBase, -39);
    return lines;
  }
};

TEST_F(IOBytes, OpenRefusals) {
  ByteFile file;
  struct Case {
    const char* name;
    FileOpenMode mode;
    FileResultCode code;
  };
  Put("exists", "abc");
  // Modes 0 and 8 are refused with -1 even for an existing file, and an empty name gets -37. A
  // missing file gets -43 in modes 1 and 3, and mode 10 cannot create a file in a missing folder.
  // After every refusal the handle reads as closed with ref -1.
  const Case cases[] = {
      {"exists", 0, -1}, {"exists", 8, -1}, {"", 1, -37}, {"missing", 1, -43}, {"missing", 3, -43},
      {"nofolder/x", 10, -43},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Open_IOBytes(StrRef::FromC(c.name), nullptr, c.mode, file)) << c.name << " " << c.mode;
    EXPECT_EQ(Result_IOBase, c.code) << c.name << " " << c.mode;
    EXPECT_FALSE(file.open);
    EXPECT_EQ(file.ref, -1);
  }
  // A folder is no file: opening it fails with a code that has words, never
  // with "no error". Creating a file under a folder's name finds the name taken.
  std::filesystem::create_directory(Path("folder"));
  // Opening a folder in mode 1 gets -43, and creating over it in mode 26 gets -48 with the folder
  // left in place.
  EXPECT_FALSE(Open_IOBytes(StrRef::FromC("folder"), nullptr, 1, file));
  EXPECT_EQ(Result_IOBase, -43);
  EXPECT_FALSE(Open_IOBytes(StrRef::FromC("folder"), nullptr, 26, file));
  EXPECT_EQ(Result_IOBase, -48);
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
}

// A name longer than the limit is refused; it is never cut down to the name
// of another file, in this folder or above it.
TEST_F(IOBytes, NamesBeyondTheLimitAreRefused) {
  const std::string sub = std::string(100, 's');
  std::filesystem::create_directory(Path(sub));
  // Path adds the test folder with its slash, so the name is dir_.size() + 100 + 1 + (291 -
  // dir_.size() - 100) = 292 characters.
  const std::string name = Path(sub + "/" + std::string(291 - dir_.size() - sub.size(), 'n'));
  ASSERT_EQ(name.size(), 292u);
  ByteFile file;
  // Refused with -37, and nothing is created in sub, not even under a shortened name.
  EXPECT_FALSE(Open_IOBytes(StrRef(name), nullptr, 26, file));
  EXPECT_EQ(Result_IOBase, -37);
  EXPECT_FALSE(file.open);
  EXPECT_TRUE(std::filesystem::is_empty(Path(sub)));
  // One character within the limit is opened as named.
  const std::string fits = Path(sub + "/" + std::string(254 - dir_.size() - sub.size(), 'n'));
  ASSERT_EQ(fits.size(), 255u);
  EXPECT_TRUE(Open_IOBytes(StrRef(fits), nullptr, 26, file));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_TRUE(std::filesystem::exists(fits));
}

// A 3 GiB file (sparse, so it costs no disk) has no 32-bit length or end
// position: both are refused instead of answering 2147483647.
TEST_F(IOBytes, LengthsBeyondThirtyTwoBitsAreRefused) {
  Put("big", "");
  // truncate extends the empty file to 3 << 30 = 3221225472 bytes, above INT32_MAX 2147483647.
  ASSERT_EQ(truncate(Path("big").c_str(), 3LL << 30), 0);
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("big"), nullptr, 1, file));
  int32_t length = 7;
  // The length is refused with kTooLong_IOBytes and set to 0.
  EXPECT_FALSE(GetLength_IOBytes(file, length));
  EXPECT_EQ(Result_IOBase, kTooLong_IOBytes);
  EXPECT_EQ(length, 0);
  // Whence 1 seeks from the end, so the position would be the full 3 GiB.
  ASSERT_TRUE(SetPosition_IOBytes(file, 1, 0));
  int32_t position = 7;
  EXPECT_FALSE(GetPosition_IOBytes(file, position));
  EXPECT_EQ(Result_IOBase, kTooLong_IOBytes);
  char bytes[16];
  int32_t count = 16;
  // LoadFile refuses the file before reading anything, so count becomes 0.
  EXPECT_FALSE(LoadFile_IOBytes(StrRef::FromC("big"), nullptr, count, bytes));
  EXPECT_EQ(Result_IOBase, kTooLong_IOBytes);
  EXPECT_EQ(count, 0);
}

// The name is used as given: a missing file is never found under the same
// name in the process's current folder.
TEST_F(IOBytes, MissingPathIsNotLookedForElsewhere) {
  std::filesystem::create_directory(Path("cwd"));
  std::filesystem::create_directory(Path("data"));
  Put("cwd/x.dat", "wrong file");
  // The process moves into cwd, whose own x.dat must not be picked up.
  ASSERT_EQ(chdir(Path("cwd").c_str()), 0);
  ByteFile file;
  EXPECT_FALSE(Open_IOBytes(StrRef(Path("data/x.dat")), nullptr, 1, file));
  EXPECT_EQ(Result_IOBase, -43);
  Assign_Strings(DefaultDir_IOBase, StrRef(Path("data/")));
  // With the default folder set to data/, the relative name resolves there and only there.
  EXPECT_FALSE(Open_IOBytes(StrRef::FromC("x.dat"), nullptr, 3, file));
  EXPECT_EQ(Result_IOBase, -43);
  // Create makes the file where the name says.
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("x.dat"), nullptr, 10, file));
  EXPECT_TRUE(Write_IOBytes(file, 3, "new"));
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(Contents("data/x.dat"), "new");
  EXPECT_EQ(Contents("cwd/x.dat"), "wrong file");
}

TEST_F(IOBytes, OpenModesAndPositions) {
  struct Case {
    FileOpenMode mode;
    const char* after;   // content right after the open
    int32_t position;
  };
  // Each mode's effect on "hello": 10 and 26 empty it, 39 keeps it with the position at its end
  // (5), and 1, 2 and 3 keep it at 0.
  const Case cases[] = {{10, "", 0}, {3, "hello", 0}, {39, "hello", 5}, {26, "", 0}, {1, "hello", 0}, {2, "hello", 0}};
  for (const Case& c : cases) {
    Put("f", "hello");
    ByteFile file;
    ASSERT_TRUE(Open_IOBytes(StrRef::FromC("f"), nullptr, c.mode, file)) << c.mode;
    EXPECT_EQ(Contents("f"), c.after) << c.mode;
    int32_t position = -1;
    EXPECT_TRUE(GetPosition_IOBytes(file, position));
    EXPECT_EQ(position, c.position) << c.mode;
    EXPECT_TRUE(Close_IOBytes(file));
  }
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("f"), nullptr, 3, file));
  // Whence 3 is refused with -40, as is a position before the start.
  EXPECT_FALSE(SetPosition_IOBytes(file, 3, 0));
  EXPECT_EQ(Result_IOBase, -40);
  EXPECT_FALSE(SetPosition_IOBytes(file, 0, -1));
  EXPECT_EQ(Result_IOBase, -40);
  // From the end: 5 - 2 = 3. SetLength then cuts the file to 2 bytes.
  EXPECT_TRUE(SetPosition_IOBytes(file, 1, -2));
  int32_t position, length;
  EXPECT_TRUE(GetPosition_IOBytes(file, position));
  EXPECT_EQ(position, 3);
  EXPECT_TRUE(SetLength_IOBytes(file, 2));
  EXPECT_TRUE(GetLength_IOBytes(file, length));
  EXPECT_EQ(length, 2);
  EXPECT_TRUE(Close_IOBytes(file));
  // A second close is refused with -38.
  EXPECT_FALSE(Close_IOBytes(file));
  EXPECT_EQ(Result_IOBase, -38);
  for (int step = 0; step < 4; ++step) {
    // Result_IOBase is cleared before each call, so the -38 comes from that call.
    Result_IOBase = 0;
    switch (step) {
      case 0: EXPECT_FALSE(SetPosition_IOBytes(file, 0, 0)); break;
      case 1: EXPECT_FALSE(GetPosition_IOBytes(file, position)); break;
      case 2: EXPECT_FALSE(GetLength_IOBytes(file, length)); break;
      case 3: EXPECT_FALSE(SetLength_IOBytes(file, 0)); break;
    }
    EXPECT_EQ(Result_IOBase, -38) << step;
  }
}

TEST_F(IOBytes, ReadsReportTheEnd) {
  Put("three", "abc");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("three"), nullptr, 1, file));
  char buffer[10];
  int32_t count = 10;
  // A short read returns false, with count cut to the 3 bytes read and -39; the next read gets 0
  // bytes.
  EXPECT_FALSE(Read_IOBytes(file, count, buffer));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Result_IOBase, -39);
  count = 10;
  EXPECT_FALSE(Read_IOBytes(file, count, buffer));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Result_IOBase, -39);
  count = 1;
  // A null buffer is refused with -1 for reads and for writes.
  EXPECT_FALSE(Read_IOBytes(file, count, nullptr));
  EXPECT_EQ(Result_IOBase, -1);
  EXPECT_FALSE(Write_IOBytes(file, 1, nullptr));
  EXPECT_EQ(Result_IOBase, -1);
}

TEST_F(IOBytes, ReadLineCases) {
  struct Case {
    std::string bytes;
    int32_t count;
    std::vector<std::string> lines;
  };
  // CR, LF, CR LF and NUL each end a line. A last line needs no end, and a trailing end adds no
  // empty line. A line longer than count comes out in count-sized pieces.
  const Case cases[] = {
      {"A\r\nB\rC", 255, {"A", "B", "C"}},
      {std::string("one\0two\0three", 13), 255, {"one", "two", "three"}},
      {"x\n\ny\n", 255, {"x", "", "y"}},
      {"abcdefgh\n", 3, {"abc", "def", "gh"}},
      // The line end right behind a full line gives an empty line.
      {"abc\ndef", 3, {"abc", "", "def"}},
      // CR LF is one line end even where it straddles what was looked at.
      {"ab\r\ncd", 3, {"ab", "cd"}},
      {"", 255, {}},
      {"\r\n", 255, {""}},
  };
  for (const Case& c : cases) {
    Put("lines", c.bytes);
    EXPECT_EQ(Lines("lines", c.count), c.lines) << c.bytes;
  }
}

// The last line "C" has no line end yet still returns true with Result_IOBase 0; only the call
// after it fails.
TEST_F(IOBytes, ReadLineLastLineResetsResult) {
  Put("f", "A\r\nB\rC");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("f"), nullptr, 1, file));
  char line[256];
  for (const char* expected : {"A", "B", "C"}) {
    int32_t count = 255;
    EXPECT_TRUE(ReadLine_IOBytes(file, count, line));
    EXPECT_EQ(std::string(line), expected);
    EXPECT_EQ(count, static_cast<int32_t>(std::string(expected).size()));
    EXPECT_EQ(Result_IOBase, 0);
  }
  int32_t count = 255;
  line[0] = 'x';
  // On that failing call count is 0 and the buffer is left holding an empty text.
  EXPECT_FALSE(ReadLine_IOBytes(file, count, line));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(line[0], '\0');
}

// What was read ahead for lines stays invisible to positions, reads and
// writes that follow.
TEST_F(IOBytes, ReadAheadIsInvisible) {
  // Offsets: "first\n" 0..5, "second\n" 6..12, "third\n" 13..18, length 19.
  Put("f", "first\nsecond\nthird\n");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("f"), nullptr, 3, file));
  char line[64];
  int32_t count = 63;
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  int32_t position = -1;
  EXPECT_TRUE(GetPosition_IOBytes(file, position));
  // 6 is just past the first line, not the end of what was read ahead.
  EXPECT_EQ(position, 6);
  char bytes[3];
  count = 3;
  EXPECT_TRUE(Read_IOBytes(file, count, bytes));
  EXPECT_EQ(std::string(bytes, 3), "sec");
  // Writes at 9, overwriting "ond" with "OND".
  EXPECT_TRUE(Write_IOBytes(file, 3, "OND"));
  count = 63;
  // The position is now 12, the '\n' after "secOND", so this line is empty.
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_EQ(std::string(line), "");
  count = 63;
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_EQ(std::string(line), "third");
  // Whence 2 moves from the current position: 19 - 6 = 13, the start of "third".
  EXPECT_TRUE(SetPosition_IOBytes(file, 2, -6));
  count = 63;
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  EXPECT_EQ(std::string(line), "third");
  EXPECT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(Contents("f"), "first\nsecOND\nthird\n");
}

// A read at a position delivers what a seek and a read there would, and
// leaves the position (and what was read ahead for lines) where it was.
TEST_F(IOBytes, ReadAtLeavesThePositionWhereItWas) {
  Put("f", "first\nsecond\nthird\n");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef::FromC("f"), nullptr, 1, file));
  char line[64];
  int32_t count = 63;
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  // At 16 with 10 wanted, the 3 bytes left come back with -39; at 19, the end, nothing comes back
  // with -39. At -1 the read is refused with -40, and a count of 0 succeeds.
  const struct {
    int32_t at, wanted;
    FileResultCode code;
    const char* bytes;
  } cases[] = {
      {0, 5, 0, "first"}, {13, 5, 0, "third"}, {16, 10, -39, "rd\n"}, {19, 4, -39, ""}, {-1, 4, -40, ""},
      {3, 0, 0, ""},
  };
  for (const auto& c : cases) {
    char bytes[16] = {};
    count = c.wanted;
    EXPECT_EQ(ReadAt_IOBytes(file, c.at, count, bytes), c.code == 0) << c.at;
    EXPECT_EQ(Result_IOBase, c.code) << c.at;
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(count)), c.bytes) << c.at;
    int32_t position = -1;
    EXPECT_TRUE(GetPosition_IOBytes(file, position));
    // The position stays 6 after every row, failed ones included.
    EXPECT_EQ(position, 6) << c.at;
  }
  count = 63;
  ASSERT_TRUE(ReadLine_IOBytes(file, count, line));
  // "second" shows the read-ahead kept from the first ReadLine survived the ReadAt calls.
  EXPECT_EQ(std::string(line), "second");
  ASSERT_TRUE(Close_IOBytes(file));
  count = 1;
  // ReadAt on a closed handle gets -38.
  EXPECT_FALSE(ReadAt_IOBytes(file, 0, count, line));
  EXPECT_EQ(Result_IOBase, -38);
}

// Lines across many read-ahead refills match a plain split of the bytes.
TEST_F(IOBytes, ReadLineMatchesPlainSplitOverLargeFile) {
  std::mt19937 random(7);
  std::string bytes;
  // The array has eight chars with its terminator; % 7 picks among the first seven, so the
  // embedded NUL serves as a line end.
  const char alphabet[] = "abc \r\n\0";
  while (bytes.size() < 300000) bytes.push_back(alphabet[random() % 7]);
  Put("big", bytes);
  const int32_t count = 40;
  std::vector<std::string> expected;
  size_t i = 0;
  // Reference split: take up to count characters that are not line ends, and consume the line end
  // only when the line stopped short of count, taking CR LF together. Otherwise the next pass
  // yields the empty line the ReadLine rows show.
  while (i < bytes.size()) {
    std::string line;
    while (i < bytes.size() && static_cast<int32_t>(line.size()) < count && bytes[i] != '\r' && bytes[i] != '\n' &&
           bytes[i] != '\0') {
      line.push_back(bytes[i++]);
    }
    if (i < bytes.size() && static_cast<int32_t>(line.size()) < count) {
      i += (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    }
    expected.push_back(line);
  }
  EXPECT_EQ(Lines("big", count), expected);
}

TEST_F(IOBytes, WriteLineUsesLineEndMode) {
  struct Case {
    LineEndMode mode;
    const char* ends;
  };
  for (const Case& c : {Case{1, "\r\n"}, Case{2, "\n"}, Case{0, "\r"}}) {
    LineEndMode_IOBase = c.mode;
    ByteFile file;
    ASSERT_TRUE(Open_IOBytes(StrRef::FromC("w"), nullptr, 26, file));
    // count in is the number of characters to write; on return it holds those plus the line end, 3
    // + 2 for CR LF.
    int32_t count = 3;
    EXPECT_TRUE(WriteLine_IOBytes(file, count, StrRef::FromC("abc")));
    EXPECT_EQ(count, 3 + static_cast<int32_t>(std::string(c.ends).size()));
    count = 0;
    // count 0 writes only the line end, so "zzz" never reaches the file.
    EXPECT_TRUE(WriteLine_IOBytes(file, count, StrRef::FromC("zzz")));
    EXPECT_TRUE(Close_IOBytes(file));
    EXPECT_EQ(Contents("w"), std::string("abc") + c.ends + c.ends);
  }
}

TEST_F(IOBytes, WholeFiles) {
  EXPECT_TRUE(SaveFile_IOBytes(StrRef::FromC("whole"), nullptr, 6, "abcdef"));
  EXPECT_EQ(Contents("whole"), "abcdef");
  char buffer[16];
  int32_t count = 16;
  EXPECT_TRUE(LoadFile_IOBytes(StrRef::FromC("whole"), nullptr, count, buffer));
  EXPECT_EQ(count, 6);
  count = 4;
  // A buffer smaller than the file gives false with -41, while count stays 4 and the first four
  // bytes are delivered.
  EXPECT_FALSE(LoadFile_IOBytes(StrRef::FromC("whole"), nullptr, count, buffer));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(Result_IOBase, -41);
  count = 4;
  EXPECT_FALSE(LoadFile_IOBytes(StrRef::FromC("none"), nullptr, count, buffer));
  EXPECT_EQ(Result_IOBase, -43);

  // The FileSys fault plan makes write number 1 fail with -34, and SaveFile passes that code on in
  // Result_IOBase.
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  plan.writeCode = -34;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(SaveFile_IOBytes(StrRef::FromC("whole"), nullptr, 3, "xyz"));
  EXPECT_EQ(Result_IOBase, -34);
}

}  // namespace
