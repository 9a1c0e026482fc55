/*
 * Tests the method store, which keeps each method text in a slot as a block of the text and its
 * NUL, padded with NULs to a multiple of sixteen, numbered from one. The store writes its blocks
 * to a ".mth" file beside a data file, or into a bundle item, as records of a 32-bit size followed
 * by the block. Each fixture test gets a fresh temporary folder and a store made in SetUp and shut
 * down in TearDown. Helpers build raw records and rewrite files so the loader can be fed bad
 * input. A separate Python reader, written from the byte layout, checks what the files hold.
 */
#include "echem/MethodProcs.h"

#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a text of length copies of fill, so a test can control the block size exactly; for
// example, Text(100, 'a') pads to 112.
std::string Text(int32_t length, char fill) { return std::string(static_cast<std::size_t>(length), fill); }

// Reads the whole file as raw bytes, so a test can alter a record and write it back.
std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates before writing, so no bytes of an older, longer file remain after the new ones.
void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds one raw record as the loader reads it: the int32 size in host byte order, the text, then
// NULs up to that size. For example, Record(16, "OCP Duration=2") is 4 + 14 + 2 = 20 bytes.
std::vector<char> Record(int32_t n, const std::string& text) {
  std::vector<char> r(sizeof n, '\0');
  std::memcpy(r.data(), &n, sizeof n);
  r.insert(r.end(), text.begin(), text.end());
  // The max with zero means a negative size, or a text longer than n, adds no padding, so
  // Record(-16, "") is just the 4-byte size.
  r.resize(r.size() + static_cast<std::size_t>(std::max<int32_t>(0, n - static_cast<int32_t>(text.size()))), '\0');
  return r;
}

// What the Python reader written from the byte layout lists.
std::string Reader(const std::string& arguments) {
  // QB_SOURCE_DIR locates the script; the test compares its printed output as plain text.
  return RunCommand("python3 " + std::string(QB_SOURCE_DIR) + "/echem/tests/method_store.py " + arguments);
}

class MethodStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which works because the string's data is writable.
    std::string pattern = (fs::temp_directory_path() / "qb_mth_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The heap name must not be empty, or Create fails.
    ASSERT_TRUE(Create_MethodProcs(store_, StrRef::FromC("Methods.VX"), Error()));
  }
  void TearDown() override {
    Shutdown_MethodProcs(store_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(folder_, ec);
  }

  // Gives the callee one byte less than error_ holds, so the last byte of the array stays outside
  // its capacity.
  StrVar Error() { return StrVar(error_, sizeof error_ - 1); }
  int32_t Add(const std::string& text) {
    int32_t index = -1;
    // The length passed includes the terminating NUL, which is why an empty text still makes a
    // block.
    EXPECT_TRUE(AddMethod_MethodProcs(store_, text.c_str(), static_cast<int32_t>(text.size()) + 1, index, Error()));
    return index;
  }
  std::string Get(int32_t index) {
    char buffer[kMaxBlock_MethodProcs] = {};
    int32_t length = 0;
    EXPECT_TRUE(GetMethod_MethodProcs(store_, index, buffer, sizeof buffer, length, Error())) << error_;
    // strnlen, bounded by the returned length, drops the padding NULs and stops at the first one.
    return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(length)));
  }
  // The store derives its ".mth" path from this data file name; Mth() is the name the tests expect
  // to find.
  std::string DataName() const { return (folder_ / "Cell.dat").string(); }
  fs::path Mth() const { return folder_ / "Cell.mth"; }
  // A fresh store loaded from the ".mth" beside the data file.
  std::vector<std::string> Reload(bool& ok) {
    // A separate store leaves the fixture's store and its open file untouched. Without a bundle,
    // the load reads the ".mth" beside DataName().
    MethodStore* other = nullptr;
    EXPECT_TRUE(Create_MethodProcs(other, StrRef::FromC("Methods.VX"), Error()));
    ByteFile none;
    BundleHeader header{};
    ok = LoadFromFile_MethodProcs(other, StrRef(DataName()), none, header, false, Error());
    std::vector<std::string> texts;
    // Texts are collected even after a failed load, so a test can see which blocks stayed.
    for (int32_t i = 1; i <= GetEntries_MethodProcs(other); ++i) {
      char buffer[kMaxBlock_MethodProcs] = {};
      int32_t length = 0;
      GetMethod_MethodProcs(other, i, buffer, sizeof buffer, length, Error());
      texts.emplace_back(buffer, strnlen(buffer, static_cast<std::size_t>(length)));
    }
    Shutdown_MethodProcs(other);
    return texts;
  }

  fs::path folder_;
  MethodStore* store_ = nullptr;
  char error_[256] = {};
};

// The block is characters plus one NUL, rounded up to sixteen. For example, 16 characters make 17
// bytes and so 32, and 0 characters make 1 byte and so 16.
TEST_F(MethodStoreTest, ABlockIsTheTextAndItsNulPaddedToSixteen) {
  struct Case {
    int32_t characters, block;
  };
  for (const Case& c : {Case{100, 112}, Case{95, 96}, Case{15, 16}, Case{16, 32}, Case{0, 16}, Case{255, 256}}) {
    // Each case uses its own store, so each ".mth" holds exactly one record.
    MethodStore* store = nullptr;
    ASSERT_TRUE(Create_MethodProcs(store, StrRef::FromC("Methods.VX"), Error()));
    int32_t index = 0;
    const std::string text = Text(c.characters, 'a');
    ASSERT_TRUE(AddMethod_MethodProcs(store, text.c_str(), c.characters + 1, index, Error()));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(static_cast<int32_t>(store->slots[0].size()), c.block) << c.characters;
    ASSERT_TRUE(StoreToFile_MethodProcs(store, StrRef(DataName()), true, Error())) << error_;
    // One record on disk is the 4-byte size plus the block, so 100 characters give 112 + 4 = 116
    // bytes.
    EXPECT_EQ(static_cast<int32_t>(fs::file_size(Mth())), c.block + 4) << "the record adds its size";
    Shutdown_MethodProcs(store);
    // Shutdown clears the caller's pointer.
    EXPECT_EQ(store, nullptr);
  }
}

TEST_F(MethodStoreTest, IndicesCountFromOneAndFollowDeletions) {
  for (const char* t : {"CV Rate=0.1", "OCP Duration=2", "SqrVoltamm From=0", "CV Rate=0.2"}) Add(t);
  EXPECT_EQ(GetEntries_MethodProcs(store_), 4);
  EXPECT_EQ(Get(3), "SqrVoltamm From=0");
  // Get expects success here, so index 0 is accepted and yields an empty text.
  EXPECT_EQ(Get(0), "") << "index 0 is no method";
  char buffer[16];
  int32_t length = -1;
  // Four entries exist, so index 5 fails.
  EXPECT_FALSE(GetMethod_MethodProcs(store_, 5, buffer, sizeof buffer, length, Error()));
  EXPECT_STREQ(error_, "Methods: Get - block does not exist");
  EXPECT_FALSE(GetMethod_MethodProcs(nullptr, 1, buffer, sizeof buffer, length, Error()));
  EXPECT_STREQ(error_, "Methods: Get - NIL handle");
  // Reading into a buffer of 8 succeeds and reports a length clamped to 8.
  ASSERT_TRUE(GetMethod_MethodProcs(store_, 1, buffer, 8, length, Error()));
  EXPECT_EQ(length, 8) << "never more than the buffer";

  // Deleting index 2 shifts later methods down one. Indices 9 and 0 are out of range and change
  // nothing, as the count of 3 shows.
  Delete_MethodProcs(store_, 2);
  Delete_MethodProcs(store_, 9);
  Delete_MethodProcs(store_, 0);
  ASSERT_EQ(GetEntries_MethodProcs(store_), 3);
  EXPECT_EQ(Get(2), "SqrVoltamm From=0");
  EXPECT_EQ(Get(3), "CV Rate=0.2");
  // The deleted block waits in the freed slot; a shorter text reuses it
  // and keeps its size.
  EXPECT_EQ(Add("OCP"), 4);
  EXPECT_EQ(store_->slots[3].size(), 16u);
  EXPECT_EQ(Get(4), "OCP");
  int32_t index = -1;
  // A length of 0 reports success but adds nothing and returns index 0.
  EXPECT_TRUE(AddMethod_MethodProcs(store_, "x", 0, index, Error()));
  EXPECT_EQ(index, 0) << "nothing added";
  EXPECT_FALSE(AddMethod_MethodProcs(nullptr, "x", 2, index, Error()));
  EXPECT_STREQ(error_, "Methods: Add - NIL handle");
}

TEST_F(MethodStoreTest, TheSlotVectorGrowsByAThousandTwentyFour) {
  // After 1024 additions the capacity is exactly 1024; the 1025th adds another 1024.
  for (int32_t i = 0; i < 1024; ++i) Add("CV");
  EXPECT_EQ(store_->capacity, 1024);
  EXPECT_EQ(Add("OCP"), 1025);
  EXPECT_EQ(store_->capacity, 2048);
  EXPECT_EQ(Get(1025), "OCP");
}

// Records appended after every series; a deletion rewrites the file from
// the start, and the rewritten file ends after its last record, so a later
// load reads exactly the blocks the store holds.
TEST_F(MethodStoreTest, AppendingAfterADeletionLeavesNoStaleRecords) {
  // The blocks are 112, 16 and 16 bytes; "SqrVoltamm From=0", at 17 characters plus a NUL, later
  // takes 32.
  const std::string texts[] = {Text(100, 'a'), "CV Rate=0.1", "OCP Duration=2"};
  for (const std::string& t : texts) Add(t);
  ASSERT_TRUE(StoreToFile_MethodProcs(store_, StrRef(DataName()), false, Error())) << error_;
  Add("SqrVoltamm From=0");
  // The earlier store wrote three records, so the append writes only the fourth.
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error())) << error_;
  bool ok = false;
  EXPECT_EQ(Reload(ok), (std::vector<std::string>{texts[0], texts[1], texts[2], "SqrVoltamm From=0"}));
  EXPECT_TRUE(ok) << error_;
  // The reader prints each record as its size, a tab and its text.
  EXPECT_EQ(Reader(Mth().string()), "112\t" + texts[0] + "\n16\tCV Rate=0.1\n16\tOCP Duration=2\n32\tSqrVoltamm From=0");

  Delete_MethodProcs(store_, 1);
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error())) << error_;
  // Three records of a 4-byte size plus blocks of 16, 16 and 32 give 76 bytes. None of the deleted
  // 112-byte block remains.
  EXPECT_EQ(fs::file_size(Mth()), 3u * 4 + 16 + 16 + 32);
  EXPECT_EQ(Reload(ok), (std::vector<std::string>{"CV Rate=0.1", "OCP Duration=2", "SqrVoltamm From=0"}));
  EXPECT_TRUE(ok) << error_;

  // With every block deleted the file is emptied, and stays closed-able.
  for (int32_t i = 0; i < 3; ++i) Delete_MethodProcs(store_, 1);
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error())) << error_;
  EXPECT_EQ(fs::file_size(Mth()), 0u);
  CloseFile_MethodProcs(store_);
  EXPECT_FALSE(store_->file.open);
}

// A block deleted from the file's records, then another added before the
// next append, brings the count back to the saved one: the append still
// writes the file anew, and a store emptied by deletions empties its file
// when the data file is stored whole.
TEST_F(MethodStoreTest, ADeletionFollowedByAnAddReachesTheFile) {
  for (const char* t : {"OCP Duration=1", "CV Rate=0.1", "CV Rate=0.2", "EIS StartFreq=100"}) Add(t);
  // The first append of a store with no file writes all four records.
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error())) << error_;
  Delete_MethodProcs(store_, 2);
  // "CV Rate=0.1" is gone and the new text takes index 4, so the count matches the four saved
  // records even though the content differs.
  EXPECT_EQ(Add("SqrVoltamm From=0"), 4);
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error())) << error_;
  bool ok = false;
  const std::vector<std::string> expected{"OCP Duration=1", "CV Rate=0.2", "EIS StartFreq=100", "SqrVoltamm From=0"};
  EXPECT_EQ(Reload(ok), expected);
  EXPECT_TRUE(ok) << error_;
  EXPECT_EQ(Reader(Mth().string()),
            "16\tOCP Duration=1\n16\tCV Rate=0.2\n32\tEIS StartFreq=100\n32\tSqrVoltamm From=0");

  for (int32_t i = 0; i < 4; ++i) Delete_MethodProcs(store_, 1);
  CloseFile_MethodProcs(store_);
  ASSERT_TRUE(StoreToFile_MethodProcs(store_, StrRef(DataName()), true, Error())) << error_;
  EXPECT_EQ(fs::file_size(Mth()), 0u);
}

// With no blocks, the append creates no file at all.
TEST_F(MethodStoreTest, AppendingWritesOnlyTheNewBlocks) {
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error()));
  EXPECT_FALSE(fs::exists(Mth())) << "an empty store touches no file";
  Add("CV Rate=0.1");
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error()));
  // saved counts the blocks already written, which limits what later appends write.
  EXPECT_EQ(store_->saved, 1);
  // Bytes changed behind the store stay: appending never rewrites old records.
  std::vector<char> bytes = Bytes(Mth());
  // Byte 4 is the first text byte after the 4-byte size, so "CV" becomes "XV".
  bytes[4] = 'X';
  // The store's file is closed before the bytes are rewritten behind it; the next append reopens
  // the file.
  CloseFile_MethodProcs(store_);
  WriteBytes(Mth(), bytes);
  Add("OCP Duration=2");
  ASSERT_TRUE(AppendToFile_MethodProcs(store_, StrRef(DataName()), Error())) << error_;
  EXPECT_EQ(Reader(Mth().string()), "16\tXV Rate=0.1\n16\tOCP Duration=2");
  EXPECT_FALSE(AppendToFile_MethodProcs(nullptr, StrRef(DataName()), Error()));
  EXPECT_STREQ(error_, "Appending methods: descriptor is NIL");
}

// A size that is not positive, larger than a block can be, or running past
// the end fails the load; the blocks before it stay.
TEST_F(MethodStoreTest, ABadRecordLengthFailsTheLoad) {
  struct Case {
    const char* what;
    std::vector<char> tail;
  };
  // The size claims 32 bytes, but only 16 follow after cutting the record to 20 bytes.
  std::vector<char> past = Record(32, "CV");
  past.resize(20);
  const Case cases[] = {
      {"negative", Record(-16, "")},
      {"zero", Record(0, "")},
      {"beyond a block", Record(272, "CV")},
      {"past the end", past},
      {"a cut size", {'\x10', '\0'}},
  };
  for (const Case& c : cases) {
    // A valid first record comes before each bad tail, so the load must keep it while still
    // failing.
    std::vector<char> bytes = Record(16, "OCP Duration=2");
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    WriteBytes(Mth(), bytes);
    bool ok = true;
    EXPECT_EQ(Reload(ok), std::vector<std::string>{"OCP Duration=2"}) << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(std::string(error_).rfind("Loading methods: ", 0), 0u) << error_;
  }
  // With no ".mth" file, the load succeeds and leaves the store empty.
  fs::remove(Mth());
  bool ok = false;
  EXPECT_TRUE(Reload(ok).empty());
  EXPECT_TRUE(ok) << "no \".mth\" beside the data file: nothing to load";
}

// The bundle's item 9 holds the same records; a header of 8 items has none.
TEST_F(MethodStoreTest, TheBundleItemHoldsTheSameRecords) {
  // This text of 21 characters plus a NUL takes 32 bytes; the Text(100, 'b') block takes 112.
  Add("CV Rate=0.1, Rev1=0.5");
  Add(Text(100, 'b'));
  const fs::path bundlePath = folder_ / "Cell.dat";
  {
    ByteFile bundle;
    ASSERT_TRUE(Open_IOBytes(StrRef(bundlePath.string()), nullptr,
                             kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode, bundle));
    // 300 filler bytes give the item a nonzero offset; the header written later overwrites their
    // start.
    const std::vector<char> before(300, '\x55');
    ASSERT_TRUE(Write_IOBytes(bundle, static_cast<int32_t>(before.size()), before.data()));
    int32_t length = 0;
    ASSERT_TRUE(StoreToBundle_MethodProcs(store_, bundle, 300, length, Error())) << error_;
    // Two records make 4 + 32 + 4 + 112 = 152 bytes, starting at offset 300.
    EXPECT_EQ(length, 4 + 32 + 4 + 112);
    BundleHeader header{};
    header.items = kItems_BundleHeader;
    header.isLittleEndian = 1;
    // Element 8 is the ninth item, the one the methods occupy.
    header.bundleItems[8] = BundleItem{300, length, ".mth"};
    ASSERT_TRUE(SetPosition_IOBytes(bundle, 0, 0));
    ASSERT_TRUE(Write_IOBytes(bundle, sizeof header, &header));
  }
  EXPECT_EQ(Reader("bundle " + bundlePath.string()), "32\tCV Rate=0.1, Rev1=0.5\n112\t" + Text(100, 'b'));
  EXPECT_FALSE(fs::exists(Mth())) << "the bundle is not the \".mth\" file";

  // Loading adds to what the store holds. With 10 items the two bundle records join "earlier",
  // giving 3; with 8 there is no methods item, so only "earlier" stays.
  for (int32_t items : {10, 8}) {
    ByteFile bundle;
    ASSERT_TRUE(Open_IOBytes(StrRef(bundlePath.string()), nullptr, kRead_FileOpenMode, bundle));
    BundleHeader header{};
    int32_t count = sizeof header;
    ASSERT_TRUE(Read_IOBytes(bundle, count, &header));
    header.items = items;
    MethodStore* loaded = nullptr;
    ASSERT_TRUE(Create_MethodProcs(loaded, StrRef::FromC("Methods.VX"), Error()));
    int32_t index = 0;
    // "earlier" is 7 characters plus its NUL.
    AddMethod_MethodProcs(loaded, "earlier", 8, index, Error());
    EXPECT_TRUE(LoadFromFile_MethodProcs(loaded, StrRef(bundlePath.string()), bundle, header, true, Error())) << error_;
    EXPECT_EQ(GetEntries_MethodProcs(loaded), items == 10 ? 3 : 1) << items;
    Shutdown_MethodProcs(loaded);
  }
}

TEST_F(MethodStoreTest, AStoreNeedsAHeapName) {
  // A non-null pointer, never dereferenced, shows that a failed Create resets it to nullptr.
  MethodStore* store = reinterpret_cast<MethodStore*>(this);
  EXPECT_FALSE(Create_MethodProcs(store, StrRef::FromC(""), Error()));
  EXPECT_EQ(store, nullptr);
  EXPECT_STREQ(error_, "Methods: Create - empty heap name");
  ByteFile none;
  BundleHeader header{};
  EXPECT_FALSE(LoadFromFile_MethodProcs(nullptr, StrRef(DataName()), none, header, false, Error()));
  EXPECT_STREQ(error_, "Loading methods: descriptor is NIL");
}

}  // namespace
