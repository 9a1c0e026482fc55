/*
 * Exercises the FileSys layer, whose calls return an int16 code, 0 on success, and report their
 * results through reference arguments. It covers the errno-to-code table, opening, reading,
 * writing, seeking and lengths, operations on names, and the conversion of Mac OS Roman names to
 * UTF-8 on disk. It also covers a fault plan that fails the Nth open, read, write or length
 * change, or that makes every change after some writes report success without doing anything. The
 * fixture gives each test a fresh temporary folder and clears the fault plan when the test is
 * done.
 */
#include "platform/FileSys.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileSysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb_filesys_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The folder name keeps a trailing slash so Path only has to append, and dir_ itself can be
    // passed wherever a folder is wanted.
    dir_ = std::string(pattern) + "/";
  }
  void TearDown() override {
    // The plan is cleared every time, even after a failed ASSERT, so no test's faults reach the
    // next test.
    ClearFaultPlan_FileSys();
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + name; }
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string dir_;
};

TEST(FileSysCodes, ErrnoTable) {
  struct Case {
    int err;
    int16_t code;
  };
  // Several errnos share one code: ENOSPC and EDQUOT, EBUSY and ENOTEMPTY, EMFILE and ENFILE, EIO
  // and EPROTO, EINVAL and EISDIR.
  const Case cases[] = {
      {0, 0},          {ENOENT, -43}, {EEXIST, -48},  {EACCES, -54},  {EPERM, -5000},
      {ENOSPC, -34},   {EDQUOT, -34}, {EROFS, -44},   {EBUSY, -47},   {ENOTEMPTY, -47},
      {EMFILE, -42},   {ENFILE, -42}, {EIO, -36},     {ENOTDIR, -120}, {EINVAL, -50},
      {EISDIR, -50},   {EBADF, -51},  {ENAMETOOLONG, -37}, {EPROTO, -36},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrnoToCode_FileSys(c.err), c.code) << "errno " << c.err;
}

TEST_F(FileSysTest, OpenMissingAndCreate) {
  // fd starts at 7 so the check below shows that a failed open sets it to -1.
  int32_t fd = 7;
  EXPECT_EQ(Open_FileSys(Path("none"), kRead_FileSys, fd), -43);
  EXPECT_EQ(fd, -1);
  // An empty name gets the same code as ENAMETOOLONG. The later failures match the table: ENOENT's
  // code for a missing parent, EEXIST's for an exclusive create, EISDIR's for a folder and
  // ENOTDIR's for a path through a file.
  EXPECT_EQ(Open_FileSys("", kRead_FileSys, fd), -37);
  EXPECT_EQ(Open_FileSys(Path("no/such"), kWrite_FileSys | kCreate_FileSys, fd), -43);
  ASSERT_EQ(Open_FileSys(Path("new"), kWrite_FileSys | kCreate_FileSys, fd), 0);
  EXPECT_EQ(Close_FileSys(fd), 0);
  EXPECT_TRUE(fs::exists(Path("new")));
  EXPECT_EQ(Open_FileSys(Path("new"), kWrite_FileSys | kCreate_FileSys | kExclusive_FileSys, fd), -48);
  EXPECT_EQ(Open_FileSys(dir_, kRead_FileSys, fd), -50);
  Put("plain", "x");
  EXPECT_EQ(Open_FileSys(Path("plain/inner"), kRead_FileSys, fd), -120);
}

TEST_F(FileSysTest, ReadReportsEndWithBytesDelivered) {
  Put("three", "abc");
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("three"), kRead_FileSys, fd), 0);
  char buffer[10];
  int64_t count = 10;
  // A read that gets fewer bytes than asked reports -39 and sets count to what arrived: 3 of 10
  // here, then 0 at the end.
  EXPECT_EQ(Read_FileSys(fd, buffer, count), -39);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  count = 10;
  EXPECT_EQ(Read_FileSys(fd, buffer, count), -39);
  EXPECT_EQ(count, 0);
  int64_t position = -1;
  // After this seek the position is 1, so a 2-byte read yields bc; a seek to -5 and the call with
  // 3 as its second argument both give -40.
  EXPECT_EQ(Seek_FileSys(fd, 0, 1, position), 0);
  EXPECT_EQ(position, 1);
  count = 2;
  EXPECT_EQ(Read_FileSys(fd, buffer, count), 0);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(Seek_FileSys(fd, 3, 0, position), -40);
  EXPECT_EQ(Seek_FileSys(fd, 0, -5, position), -40);
  EXPECT_EQ(Close_FileSys(fd), 0);
  EXPECT_EQ(Close_FileSys(-1), -38);
}

TEST_F(FileSysTest, WriteLengthAndTruncate) {
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("w"), kRead_FileSys | kWrite_FileSys | kCreate_FileSys, fd), 0);
  int64_t count = 5;
  EXPECT_EQ(Write_FileSys(fd, "hello", count), 0);
  EXPECT_EQ(count, 5);
  int64_t length = 0;
  EXPECT_EQ(GetLength_FileSys(fd, length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(SetLength_FileSys(fd, 2), 0);
  // A negative length is refused with EINVAL's code; the earlier length of 2 keeps he of hello.
  EXPECT_EQ(SetLength_FileSys(fd, -1), -50);
  EXPECT_EQ(Sync_FileSys(fd), 0);
  EXPECT_EQ(Close_FileSys(fd), 0);
  EXPECT_EQ(Contents("w"), "he");
  ASSERT_EQ(Open_FileSys(Path("w"), kWrite_FileSys | kTruncate_FileSys, fd), 0);
  EXPECT_EQ(Close_FileSys(fd), 0);
  EXPECT_EQ(Contents("w"), "");
}

TEST_F(FileSysTest, RenameNoReplaceKeepsAnExistingTarget) {
  Put("old", "old");
  Put("taken", "taken");
  // Renaming onto a taken name gives kExists_FileSys and leaves both files as they were; a missing
  // source gives kNotFound_FileSys.
  EXPECT_EQ(RenameNoReplace_FileSys(Path("old"), Path("taken")), kExists_FileSys);
  EXPECT_EQ(Contents("taken"), "taken");
  EXPECT_EQ(Contents("old"), "old");
  EXPECT_EQ(RenameNoReplace_FileSys(Path("old"), Path("free")), 0);
  EXPECT_EQ(Contents("free"), "old");
  EXPECT_FALSE(Exists_FileSys(Path("old")));
  EXPECT_EQ(RenameNoReplace_FileSys(Path("old"), Path("other")), kNotFound_FileSys);
}

TEST_F(FileSysTest, NamesOperations) {
  Put("a", "1234");
  ItemKind_FileSys kind;
  int64_t length;
  EXPECT_EQ(Stat_FileSys(Path("a"), kind, length), 0);
  EXPECT_EQ(kind, ItemKind_FileSys::file);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(Stat_FileSys(Path("b"), kind, length), -43);
  // A missing item also sets kind to missing, not only the code.
  EXPECT_EQ(kind, ItemKind_FileSys::missing);
  EXPECT_EQ(Rename_FileSys(Path("a"), Path("b")), 0);
  EXPECT_FALSE(Exists_FileSys(Path("a")));
  EXPECT_TRUE(Exists_FileSys(Path("b")));
  EXPECT_EQ(Remove_FileSys(Path("a")), -43);
  EXPECT_EQ(MakeFolder_FileSys(Path("d")), 0);
  EXPECT_EQ(MakeFolder_FileSys(Path("d")), -48);
  EXPECT_TRUE(IsFolder_FileSys(Path("d")));
  Put("d/inside", "");
  // A folder with something in it cannot be removed, giving ENOTEMPTY's code, until it is emptied.
  EXPECT_EQ(RemoveFolder_FileSys(Path("d")), -47);
  EXPECT_EQ(Remove_FileSys(Path("d/inside")), 0);
  EXPECT_EQ(RemoveFolder_FileSys(Path("d")), 0);
  EXPECT_EQ(SyncName_FileSys(Path("b")), 0);
  EXPECT_EQ(SyncName_FileSys(Path("zz")), -43);
}

// Names inside the program are Mac OS Roman; the disk sees UTF-8.
TEST_F(FileSysTest, MacRomanNamesBecomeUtf8) {
  int32_t fd;
  // The one Mac OS Roman byte B5 is stored on disk as the two UTF-8 bytes C2 B5.
  ASSERT_EQ(Open_FileSys(Path("5\xB5m.dat"), kWrite_FileSys | kCreate_FileSys, fd), 0);
  Close_FileSys(fd);
  EXPECT_TRUE(fs::exists(Path("5\xC2\xB5m.dat")));
  MakeFolder_FileSys(Path("sub"));
  Put(".hidden", "");
  std::vector<Entry_FileSys> entries;
  // Listing turns names back into Mac OS Roman, marks folders and marks .hidden as invisible. It
  // gives exactly three entries, in no order that the test relies on.
  ASSERT_EQ(ListFolder_FileSys(dir_, entries), 0);
  ASSERT_EQ(entries.size(), 3u);
  std::string seen;
  for (const Entry_FileSys& e : entries) {
    seen += e.name + (e.isFolder ? "[folder]" : "") + (e.invisible ? "[invisible]" : "") + ";";
  }
  for (const char* expected : {"5\xB5m.dat;", "sub[folder];", ".hidden[invisible];"}) {
    EXPECT_NE(seen.find(expected), std::string::npos) << seen;
  }
  EXPECT_EQ(ListFolder_FileSys(Path("none"), entries), -43);
}

TEST_F(FileSysTest, Folders) {
  std::string folder;
  ASSERT_EQ(ApplicationFolder_FileSys(folder), 0);
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(IsFolder_FileSys(folder));
  ASSERT_EQ(CurrentFolder_FileSys(folder), 0);
  EXPECT_EQ(folder.back(), '/');
  double bytes = -1;
  EXPECT_EQ(FreeBytes_FileSys(dir_, bytes), 0);
  EXPECT_GT(bytes, 0.0);
  // For a path that does not exist, FreeBytes_FileSys fails with ENOENT's code and sets bytes to
  // 0.
  EXPECT_EQ(FreeBytes_FileSys(Path("none/x"), bytes), -43);
  EXPECT_EQ(bytes, 0.0);
}

TEST_F(FileSysTest, FaultPlanFailsNthOpenAndWrite) {
  FaultPlan_FileSys plan;
  // The second open and the second write fail with the chosen codes.
  plan.failOpenAt = 2;
  plan.openCode = -42;
  plan.failWriteAt = 2;
  plan.writeCode = -34;
  SetFaultPlan_FileSys(plan);
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("f"), kWrite_FileSys | kCreate_FileSys, fd), 0);
  int32_t other;
  EXPECT_EQ(Open_FileSys(Path("f"), kRead_FileSys, other), -42);
  int64_t count = 3;
  EXPECT_EQ(Write_FileSys(fd, "abc", count), 0);
  count = 3;
  // The failed write writes nothing and sets count to 0; the next write succeeds, giving abcghi,
  // and WriteCount_FileSys counts all three calls.
  EXPECT_EQ(Write_FileSys(fd, "def", count), -34);
  EXPECT_EQ(count, 0);
  count = 3;
  EXPECT_EQ(Write_FileSys(fd, "ghi", count), 0);
  Close_FileSys(fd);
  EXPECT_EQ(Contents("f"), "abcghi");
  EXPECT_EQ(WriteCount_FileSys(), 3);
}

TEST_F(FileSysTest, FaultPlanFailsNthLengthChange) {
  FaultPlan_FileSys plan;
  plan.failLengthAt = 2;
  plan.lengthCode = -34;
  SetFaultPlan_FileSys(plan);
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("f"), kWrite_FileSys | kCreate_FileSys, fd), 0);
  EXPECT_EQ(SetLength_FileSys(fd, 10), 0);
  EXPECT_EQ(SetLength_FileSys(fd, 20), -34);
  int64_t length = 0;
  ASSERT_EQ(GetLength_FileSys(fd, length), 0);
  EXPECT_EQ(length, 10) << "the failed change leaves the length";
  EXPECT_EQ(SetLength_FileSys(fd, 30), 0);
  ASSERT_EQ(GetLength_FileSys(fd, length), 0);
  EXPECT_EQ(length, 30);
}

TEST_F(FileSysTest, FaultPlanFailsNthRead) {
  Put("f", "abcdef");
  FaultPlan_FileSys plan;
  plan.failReadAt = 2;
  plan.readCode = -36;
  SetFaultPlan_FileSys(plan);
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("f"), kRead_FileSys, fd), 0);
  char buffer[4] = {};
  int64_t count = 2;
  EXPECT_EQ(Read_FileSys(fd, buffer, count), 0);
  count = 2;
  EXPECT_EQ(Read_FileSys(fd, buffer, count), -36);
  // The failed read consumes nothing, so the next read goes on from cd.
  EXPECT_EQ(count, 0);
  count = 2;
  EXPECT_EQ(Read_FileSys(fd, buffer, count), 0);
  EXPECT_EQ(std::string(buffer, 2), "cd");
  Close_FileSys(fd);
}

// A read at a position reads there in one call, leaves the descriptor's
// position alone and counts as a read for the fault plan.
TEST_F(FileSysTest, ReadAtLeavesThePositionAlone) {
  Put("f", "abcdef");
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("f"), kRead_FileSys, fd), 0);
  int64_t position = 0;
  ASSERT_EQ(Seek_FileSys(fd, 0, 1, position), 0);
  const struct {
    int64_t at, wanted;
    int16_t code;
    const char* bytes;
  } cases[] = {
      {3, 2, kNoError_FileSys, "de"}, {4, 5, kEndOfFile_FileSys, "ef"}, {6, 1, kEndOfFile_FileSys, ""},
      {-1, 1, kBadPosition_FileSys, ""}, {0, 0, kNoError_FileSys, ""},
  };
  // At 4, asking for 5 of the 6 bytes gives ef with count 2 and end of file; at 6 nothing is left;
  // -1 is a bad position; a count of 0 succeeds. The position stays 1 after each case.
  for (const auto& c : cases) {
    char buffer[8] = {};
    int64_t count = c.wanted;
    EXPECT_EQ(ReadAt_FileSys(fd, c.at, buffer, count), c.code) << c.at;
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), c.bytes) << c.at;
    ASSERT_EQ(GetPosition_FileSys(fd, position), 0);
    EXPECT_EQ(position, 1) << c.at;
  }
  FaultPlan_FileSys plan;
  plan.failReadAt = 2;
  plan.readCode = -36;
  // Setting the plan restarts the count despite the five earlier reads at positions: the Read is
  // the first read, so the ReadAt, the second, fails.
  SetFaultPlan_FileSys(plan);
  char buffer[2] = {};
  int64_t count = 2;
  EXPECT_EQ(Read_FileSys(fd, buffer, count), 0);
  count = 2;
  EXPECT_EQ(ReadAt_FileSys(fd, 0, buffer, count), -36);
  EXPECT_EQ(count, 0);
  Close_FileSys(fd);
  count = 1;
  EXPECT_EQ(ReadAt_FileSys(-1, 0, buffer, count), kNotOpen_FileSys);
}

TEST_F(FileSysTest, CrashStopsEveryChange) {
  Put("keep", "old");
  FaultPlan_FileSys plan;
  // After one write, every later change reports success but does nothing: the second write claims
  // 3 bytes, yet f holds abc, keep still holds old, and f is still there after its rename and its
  // removal.
  plan.crashAfterWrites = 1;
  SetFaultPlan_FileSys(plan);
  int32_t fd;
  ASSERT_EQ(Open_FileSys(Path("f"), kWrite_FileSys | kCreate_FileSys, fd), 0);
  int64_t count = 3;
  EXPECT_EQ(Write_FileSys(fd, "abc", count), 0);
  count = 3;
  EXPECT_EQ(Write_FileSys(fd, "def", count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(SetLength_FileSys(fd, 0), 0);
  EXPECT_EQ(Sync_FileSys(fd), 0);
  Close_FileSys(fd);
  ASSERT_EQ(Open_FileSys(Path("keep"), kWrite_FileSys | kTruncate_FileSys, fd), 0);
  Close_FileSys(fd);
  EXPECT_EQ(Rename_FileSys(Path("f"), Path("keep")), 0);
  EXPECT_EQ(Remove_FileSys(Path("f")), 0);
  EXPECT_EQ(Contents("f"), "abc");
  EXPECT_EQ(Contents("keep"), "old");
}

}  // namespace
