#include "base/Load.h"
#include "base/Store.h"

#include "IOTestDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class LoadStore : public IOTestDir {
 protected:
  void SetUp() override {
    IOTestDir::SetUp();
    InitModule_Buffer();
    text_ = Create_Buffer("/Text", BufferOrganization::Text);
    ASSERT_NE(text_, nullptr);
  }
  void TearDown() override {
    Shutdown_Buffer();
    IOTestDir::TearDown();
  }
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= RecordCount_BufferText(text_); ++n) {
      std::vector<char> line(static_cast<size_t>(RecordLength_BufferText(text_, n)) + 1);
      Get_BufferText(text_, n, StrVar(line.data(), static_cast<int32_t>(line.size()) - 1));
      out.emplace_back(line.data());
    }
    return out;
  }
  void Fill(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Append_BufferText(text_, StrRef::FromC(l));
  }
  BufferHandle NewBlock(const char* name) { return Create_Buffer(StrRef::FromC(name), BufferOrganization::Block); }

  TextBuffer text_ = nullptr;
};

TEST_F(LoadStore, SplittingLines) {
  const std::string longLine(300, 'x');
  std::string words;
  while (words.size() < 300) words += "word ";
  struct Case {
    std::string bytes;
    int32_t maxLine;
    bool wrap;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"A\r\n\rB", 256, false, {"A", "", "B"}},
      {"a\nb\n", 256, false, {"a", "b"}},
      {std::string("a\nb\n\0\0\0", 7), 256, false, {"a", "b"}},
      // A NUL inside a line costs no character.
      {std::string("ab\0cd\nef", 8), 256, false, {"abcd", "ef"}},
      {longLine, 256, false, {std::string(255, 'x'), std::string(45, 'x')}},
      // A line of exactly the limit stays one record.
      {std::string(255, 'y') + "\n" + "z", 256, false, {std::string(255, 'y'), "z"}},
      {"abcdefghij", 10, true, {"abcd", "efgh", "ij"}},
      {"ab cdefghij", 10, true, {"ab ", "cdef", "ghij"}},
      {"abc defgh", 10, true, {"abc ", "defg", "h"}},
      {"a\\bcdefg", 10, true, {"a\\bc", "defg"}},
      // A maximum below 2 leaves one character per record; the most negative
      // one once wrapped round to no limit at all.
      {"abc", 0, false, {"a", "b", "c"}},
      {"abc", std::numeric_limits<int32_t>::min(), false, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    Remove_BufferText(text_, 1, RecordCount_BufferText(text_));
    ASSERT_TRUE(BlockToText_Load(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), text_, c.maxLine, c.wrap));
    EXPECT_EQ(Records(), c.records) << c.bytes;
  }
  Remove_BufferText(text_, 1, RecordCount_BufferText(text_));
  ASSERT_TRUE(BlockToText_Load(words.data(), static_cast<int32_t>(words.size()), text_, 256, true));
  for (const std::string& r : Records()) {
    EXPECT_LE(r.size(), 127u);
    if (&r != &Records().back()) {
      EXPECT_EQ(r.back(), ' ') << r;
    }
  }
  EXPECT_FALSE(BlockToText_Load(nullptr, 3, text_, 256, false));
  EXPECT_FALSE(BlockToText_Load("x", 1, NewBlock("/B"), 256, false));
}

TEST_F(LoadStore, TextLoad) {
  Put("t.txt", "one\r\ntwo\rthree\n");
  EXPECT_EQ(Text_Load(StrRef::FromC("t.txt"), nullptr, text_, 256, false), 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(GetModified_BufferText(text_));
  EXPECT_EQ(Lookup_Buffer(StrRef::FromC("Load.tmp")), nullptr);
  // Only into an empty text buffer.
  EXPECT_EQ(Text_Load(StrRef::FromC("t.txt"), nullptr, text_, 256, false), -1);
  EXPECT_EQ(RecordCount_BufferText(text_), 3);

  TextBuffer other = Create_Buffer("/Other", BufferOrganization::Text);
  EXPECT_EQ(Text_Load(StrRef::FromC("none"), nullptr, other, 256, false), -43);
  EXPECT_EQ(RecordCount_BufferText(other), 0);
  EXPECT_EQ(Lookup_Buffer(StrRef::FromC("Load.tmp")), nullptr);
  Put("empty", "");
  EXPECT_EQ(Text_Load(StrRef::FromC("empty"), nullptr, other, 256, false), 0);
  EXPECT_EQ(RecordCount_BufferText(other), 0);
  EXPECT_EQ(Text_Load(StrRef::FromC("t.txt"), nullptr, NewBlock("/NotText"), 256, false), -1);
}

// The file is read back by Python, not by our own loader.
TEST_F(LoadStore, TextStoreWritesEveryLineEnd) {
  Fill({"alpha", "", "g\xB5"});
  LineEndMode_IOBase = 1;
  EXPECT_EQ(Text_Store(text_, StrRef::FromC("out.txt"), nullptr), 0);
  EXPECT_FALSE(GetModified_BufferText(text_));
  const std::string command = "/usr/bin/python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); "
                              "print(len(d), d.count(b'\\r\\n'), d.split(b'\\r\\n')[:-1] == [b'alpha', b'', b'g\\xb5'])\" " +
                              Path("out.txt");
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char answer[64] = {};
  ASSERT_NE(fgets(answer, sizeof answer, pipe), nullptr);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(answer), "13 3 True\n");  // 5 + 0 + 2 characters, 2 per record

  TextBuffer empty = Create_Buffer("/Empty", BufferOrganization::Text);
  Put("keep.txt", "old");
  EXPECT_EQ(Text_Store(empty, StrRef::FromC("keep.txt"), nullptr), -1);
  EXPECT_EQ(Contents("keep.txt"), "old");
}

TEST_F(LoadStore, TextToBlockFromRecord) {
  Fill({"a", "bb", "ccc"});
  LineEndMode_IOBase = 2;
  BufferHandle buffer;
  void* block;
  int32_t length;
  ASSERT_TRUE(TextToBlock_Store(text_, 2, buffer, block, length));
  EXPECT_EQ(length, 7);
  EXPECT_EQ(std::string(static_cast<char*>(block), 7), "bb\nccc\n");
  Delete_Buffer(buffer);
  EXPECT_FALSE(TextToBlock_Store(text_, 4, buffer, block, length));
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(LoadStore, BlockRoundTripKeepsLength) {
  std::string bytes(3001, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  Put("in.bin", bytes);
  BufferHandle block = NewBlock("/Block");
  EXPECT_EQ(Block_Load(StrRef::FromC("in.bin"), nullptr, block), 0);
  EXPECT_EQ(Block_Load(StrRef::FromC("in.bin"), nullptr, block), -1);  // already has a block
  EXPECT_EQ(Block_Store(block, StrRef::FromC("out.bin"), nullptr), 0);
  EXPECT_TRUE(Contents("out.bin") == bytes);
  EXPECT_FALSE(Exists("out.bin.qbtmp"));
  // A name near the longest keeps its temporary file within the limit too.
  const std::string longName = std::string(254 - dir_.size(), 'L');
  EXPECT_EQ(Block_Store(block, StrRef(Path(longName)), nullptr), 0);
  EXPECT_TRUE(Contents(longName) == bytes);

  Put("empty", "");
  BufferHandle none = NewBlock("/None");
  EXPECT_EQ(Block_Load(StrRef::FromC("empty"), nullptr, none), 0);
  BufferOrganization organization;
  void* header;
  int32_t size;
  GetHeader_Buffer(none, organization, header, size);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(Block_Load(StrRef::FromC("missing"), nullptr, NewBlock("/M")), -43);
  EXPECT_EQ(Block_Load(StrRef::FromC("in.bin"), nullptr, text_), -1);
  EXPECT_EQ(Block_Store(text_, StrRef::FromC("x"), nullptr), -1);
}

// A folder's name is no file to load: an error, never an empty success.
TEST_F(LoadStore, LoadingAFolderIsAnError) {
  std::filesystem::create_directory(Path("folder"));
  EXPECT_EQ(Block_Load(StrRef::FromC("folder"), nullptr, NewBlock("/F")), -43);
  EXPECT_EQ(Text_Load(StrRef::FromC("folder"), nullptr, text_, 256, false), -43);
  EXPECT_EQ(RecordCount_BufferText(text_), 0);
  EXPECT_EQ(Lookup_Buffer("Load.tmp"), nullptr);
}

// A file beyond the 32-bit range is refused with its words, not cut.
TEST_F(LoadStore, LoadingAFileBeyondTwoGibibytesIsRefused) {
  Put("big", "");
  ASSERT_EQ(truncate(Path("big").c_str(), 3LL << 30), 0);
  EXPECT_EQ(Block_Load(StrRef::FromC("big"), nullptr, NewBlock("/B")), kTooLong_IOBytes);
  EXPECT_EQ(Text_Load(StrRef::FromC("big"), nullptr, text_, 256, false), kTooLong_IOBytes);
}

// A block made by AllocateBlock_Buffer is stored with the length asked for,
// not padded to its 2048-byte segments.
TEST_F(LoadStore, BlockStoreWritesTheTrueLength) {
  BufferHandle block = NewBlock("/Made");
  void* memory = nullptr;
  AllocateBlock_Buffer(block, 3000, memory);
  ASSERT_NE(memory, nullptr);
  std::memset(memory, 'b', 3000);
  EXPECT_EQ(Block_Store(block, StrRef::FromC("made.bin"), nullptr), 0);
  EXPECT_EQ(std::filesystem::file_size(Path("made.bin")), 3000u);
  EXPECT_TRUE(Contents("made.bin") == std::string(3000, 'b'));
}

// The temporary file of a store lies in the target's folder even when the
// target's full name is close to the limit: here the folder part alone is
// longer than the old cut, and a folder stands where a cut name would point.
TEST_F(LoadStore, BlockStoreKeepsItsTemporaryFileBesideTheTarget) {
  const std::string folder = std::string(249 - dir_.size(), 'f');
  std::filesystem::create_directory(Path(folder));
  std::filesystem::create_directory(Path(folder + ".qbtmp"));
  const std::string target = Path(folder + "/d.bin");
  ASSERT_EQ(target.size(), 255u);
  Put("in.bin", "sweep data");
  BufferHandle block = NewBlock("/Block");
  ASSERT_EQ(Block_Load(StrRef::FromC("in.bin"), nullptr, block), 0);
  EXPECT_EQ(Block_Store(block, StrRef(target), nullptr), 0);
  EXPECT_EQ(Contents(folder + "/d.bin"), "sweep data");
  EXPECT_TRUE(std::filesystem::is_empty(Path(folder + ".qbtmp")));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Path(folder))) ++entries;
  EXPECT_EQ(entries, 1u);
  // A name beyond the limit is refused and writes nothing.
  EXPECT_EQ(Block_Store(block, StrRef(target + "x"), nullptr), -37);
  EXPECT_FALSE(std::filesystem::exists(target + "x"));
}

// Near the limit the temporary name is the target's with another first
// character. Files of the user's that hold such names are neither written
// nor renamed away; when every such name is held, nothing is stored.
TEST_F(LoadStore, BlockStoreNeverTakesAUsersFileAsItsTemporaryFile) {
  const std::string folder = std::string(249 - dir_.size(), 'f');
  std::filesystem::create_directory(Path(folder));
  const std::string target = Path(folder + "/d.bin");
  ASSERT_EQ(target.size(), 255u);
  Put(folder + "/~.bin", "cell 1");
  Put(folder + "/#.bin", "cell 2");
  Put("in.bin", "sweep data");
  BufferHandle block = NewBlock("/Block");
  ASSERT_EQ(Block_Load(StrRef::FromC("in.bin"), nullptr, block), 0);
  EXPECT_EQ(Block_Store(block, StrRef(target), nullptr), 0);
  EXPECT_EQ(Contents(folder + "/d.bin"), "sweep data");
  EXPECT_EQ(Contents(folder + "/~.bin"), "cell 1");
  EXPECT_EQ(Contents(folder + "/#.bin"), "cell 2");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Path(folder))) ++entries;
  EXPECT_EQ(entries, 3u);
  Put(folder + "/_.bin", "cell 3");
  Put(folder + "/%.bin", "cell 4");
  Put(folder + "/d.bin", "kept");
  EXPECT_EQ(Block_Store(block, StrRef(target), nullptr), -48);
  EXPECT_EQ(Contents(folder + "/d.bin"), "kept");
  EXPECT_EQ(Contents(folder + "/~.bin"), "cell 1");
  EXPECT_EQ(Contents(folder + "/%.bin"), "cell 4");
}

TEST_F(LoadStore, FailedStoreKeepsTheOldFile) {
  const std::string old = "the old content";
  Put("data.bin", old);
  BufferHandle block = NewBlock("/Big");
  void* memory = nullptr;
  AllocateBlock_Buffer(block, 102400, memory);
  ASSERT_NE(memory, nullptr);
  std::memset(memory, 'n', 102400);

  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;
  plan.writeCode = -34;
  SetFaultPlan_FileSys(plan);
  EXPECT_EQ(Block_Store(block, StrRef::FromC("data.bin"), nullptr), -34);
  EXPECT_EQ(Contents("data.bin"), old);
  EXPECT_FALSE(Exists("data.bin.qbtmp"));

  // A machine that stops after any number of writes leaves the old file.
  for (int32_t n = 0; n <= 3; ++n) {
    FaultPlan_FileSys crash;
    crash.crashAfterWrites = n;
    SetFaultPlan_FileSys(crash);
    Block_Store(block, StrRef::FromC("data.bin"), nullptr);
    ClearFaultPlan_FileSys();
    const std::string now = Contents("data.bin");
    EXPECT_TRUE(now == old || now == std::string(102400, 'n')) << n << ": " << now.size() << " bytes";
  }
  ClearFaultPlan_FileSys();
  EXPECT_EQ(Block_Store(block, StrRef::FromC("data.bin"), nullptr), 0);
  EXPECT_TRUE(Contents("data.bin") == std::string(102400, 'n')) << Contents("data.bin").size();
}

}  // namespace
