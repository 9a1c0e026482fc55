/*
 * Checks that file access can be confined to chosen folders. Inside_FileConfine judges a name by
 * where it resolves once every link is followed. While a Confinement_FileConfine object lives, the
 * FileSys open, rename, remove and folder calls refuse with kAccessDenied_FileSys any path that
 * reaches outside, whether directly, through a symbolic link, through a hard link or as a pipe.
 * The fixture makes a temporary root with in and out folders, puts a file in out that must stay
 * untouched, and confines to the resolved path of in. Confinements nest, and once the last one
 * ends none is active.
 */
#include "platform/FileConfine.h"
#include "platform/FileSys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder a partner may use and one beside it that it must not reach.
class FileConfineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so pattern then names the new folder.
    char pattern[] = "/tmp/qb_confine_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(In(""));
    fs::create_directories(Out(""));
    std::ofstream(Out("victim")) << "precious";
    // Only in is permitted; the test requires its resolved name to be non-empty before anything
    // relies on it.
    folders_ = {RealFolder_FileConfine(In(""))};
    ASSERT_FALSE(folders_[0].empty());
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string In(const std::string& name) const { return root_ + "/in/" + name; }
  std::string Out(const std::string& name) const { return root_ + "/out/" + name; }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string root_;
  std::vector<std::string> folders_;
};

// A name not yet made counts as inside when the part of it that exists resolves inside, as
// not/yet/there does; a dangling link, anything below a link to out, a .. escape and the empty
// name all count as outside.
TEST_F(FileConfineTest, InsideResolvesEveryLink) {
  std::ofstream(In("plain")) << "x";
  fs::create_symlink(Out("victim"), In("toOutside"));
  fs::create_symlink(Out("missing.dat"), In("dangling.dat"));
  fs::create_symlink(Out(""), In("x_Waves"));
  fs::create_symlink(In("plain"), In("toInside"));
  const struct {
    std::string name;
    bool inside;
  } cases[] = {
      {In("plain"), true},
      {In("new.dat"), true},
      {In("toInside"), true},
      {Out("victim"), false},
      {In("toOutside"), false},
      {In("dangling.dat"), false},
      {In("x_Waves/wave.ibw"), false},
      {In("../out/victim"), false},
      {In("not/yet/there"), true},
      {In("dangling.dat/below"), false},
      {In("x_Waves/not/yet"), false},
      {In("not/../../out/victim"), false},
      {In(".."), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Inside_FileConfine(c.name, folders_), c.inside) << c.name;
}

TEST_F(FileConfineTest, WritesNeverFollowALinkOutside) {
  fs::create_symlink(Out("victim"), In("out.asc.part"));
  fs::create_symlink(Out("made.dat"), In("new.dat"));
  fs::create_symlink(Out(""), In("out_Waves"));
  // A hard link to the victim has no link to resolve and its name lies in in, yet the test expects
  // writing through it to be refused.
  ASSERT_EQ(::link(Out("victim").c_str(), In("second").c_str()), 0);
  Confinement_FileConfine confined(folders_);
  // A file that must be new finds the link's name taken.
  const struct {
    std::string name;
    uint32_t flags;
    int16_t code;
  } cases[] = {
      {In("out.asc.part"), kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys, kAccessDenied_FileSys},
      {In("out.asc.part"), kRead_FileSys | kWrite_FileSys, kAccessDenied_FileSys},
      {In("new.dat"), kWrite_FileSys | kCreate_FileSys | kExclusive_FileSys, kExists_FileSys},
      {In("new.dat"), kWrite_FileSys | kCreate_FileSys, kAccessDenied_FileSys},
      {In("out_Waves/wave.ibw"), kWrite_FileSys | kCreate_FileSys, kAccessDenied_FileSys},
      {In("second"), kWrite_FileSys, kAccessDenied_FileSys},
      {Out("made.dat"), kWrite_FileSys | kCreate_FileSys, kAccessDenied_FileSys},
  };
  for (const auto& c : cases) {
    // fd starts at 0 so that the -1 check shows each refused open writes it.
    int32_t fd = 0;
    EXPECT_EQ(Open_FileSys(c.name, c.flags, fd), c.code) << c.name;
    EXPECT_EQ(fd, -1);
  }
  // Nothing outside changed: the victim keeps its bytes, and no file was made in out through
  // either link.
  EXPECT_EQ(Contents(Out("victim")), "precious");
  EXPECT_FALSE(fs::exists(Out("made.dat")));
  EXPECT_FALSE(fs::exists(Out("wave.ibw")));
}

TEST_F(FileConfineTest, RegularFilesInsideServeAsAlways) {
  // Ordinary work inside in succeeds with 0 under confinement, in the create, write, rename, read,
  // folder and remove calls alike.
  Confinement_FileConfine confined(folders_);
  int32_t fd = -1;
  ASSERT_EQ(Open_FileSys(In("data.dat"), kWrite_FileSys | kCreate_FileSys | kExclusive_FileSys, fd), 0);
  int64_t count = 4;
  EXPECT_EQ(Write_FileSys(fd, "abcd", count), 0);
  EXPECT_EQ(Close_FileSys(fd), 0);
  EXPECT_EQ(Rename_FileSys(In("data.dat"), In("kept.dat")), 0);
  ASSERT_EQ(Open_FileSys(In("kept.dat"), kRead_FileSys, fd), 0);
  char bytes[4] = {};
  count = 4;
  EXPECT_EQ(Read_FileSys(fd, bytes, count), 0);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  EXPECT_EQ(Close_FileSys(fd), 0);
  EXPECT_EQ(MakeFolder_FileSys(In("sub")), 0);
  EXPECT_EQ(Remove_FileSys(In("kept.dat")), 0);
}

TEST_F(FileConfineTest, NothingChangesOutside) {
  fs::create_symlink(Out(""), In("link"));
  Confinement_FileConfine confined(folders_);
  std::ofstream(In("mine")) << "m";
  // A rename whose target lies outside, directly or through a link, is refused and leaves the
  // source in place.
  EXPECT_EQ(Rename_FileSys(In("mine"), Out("mine")), kAccessDenied_FileSys);
  EXPECT_EQ(Rename_FileSys(In("mine"), In("link/mine")), kAccessDenied_FileSys);
  EXPECT_EQ(Remove_FileSys(Out("victim")), kAccessDenied_FileSys);
  EXPECT_EQ(Remove_FileSys(In("link/victim")), kAccessDenied_FileSys);
  EXPECT_EQ(MakeFolder_FileSys(In("link/made")), kAccessDenied_FileSys);
  EXPECT_EQ(RemoveFolder_FileSys(Out("")), kAccessDenied_FileSys);
  EXPECT_TRUE(fs::exists(Out("victim")));
  EXPECT_TRUE(fs::exists(In("mine")));
  EXPECT_FALSE(fs::exists(Out("made")));
}

// A pipe in a file's place is refused at once; a writer that comes later
// would have let a blocking open go on.
TEST_F(FileConfineTest, PipesAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(In("pipe.pro").c_str(), 0600), 0);
  // The writer opens only after 2 s, past the 1.0 s bound below, so an open that waited for a peer
  // would show in waited.
  std::thread writer([path = In("pipe.pro")] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    // Release a reader that waits without a writer.
    const int rd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int wr = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (wr >= 0) ::close(wr);
    if (rd >= 0) ::close(rd);
  });
  const auto start = std::chrono::steady_clock::now();
  int32_t fd = -1;
  int16_t read = 0, write = 0;
  {
    // The confinement is scoped so that it has ended before Active_FileConfine is checked.
    Confinement_FileConfine confined(folders_);
    read = Open_FileSys(In("pipe.pro"), kRead_FileSys, fd);
    if (fd >= 0) Close_FileSys(fd);
    write = Open_FileSys(In("pipe.pro"), kRead_FileSys | kWrite_FileSys, fd);
    if (fd >= 0) Close_FileSys(fd);
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  writer.join();
  EXPECT_EQ(read, kAccessDenied_FileSys);
  EXPECT_EQ(write, kAccessDenied_FileSys);
  EXPECT_LT(waited, 1.0);
  EXPECT_FALSE(Active_FileConfine());
}

TEST_F(FileConfineTest, ConfinementsNestAndEnd) {
  EXPECT_FALSE(Active_FileConfine());
  {
    Confinement_FileConfine outer(folders_);
    {
      // The inner confinement permits only out, so while it lives a create in in is refused even
      // though the outer one permits in.
      Confinement_FileConfine inner({RealFolder_FileConfine(Out(""))});
      int32_t fd = -1;
      EXPECT_EQ(Open_FileSys(In("a"), kWrite_FileSys | kCreate_FileSys, fd), kAccessDenied_FileSys);
    }
    int32_t fd = -1;
    // With the inner confinement ended, the outer one governs again and the same create succeeds.
    ASSERT_EQ(Open_FileSys(In("a"), kWrite_FileSys | kCreate_FileSys, fd), 0);
    Close_FileSys(fd);
  }
  EXPECT_FALSE(Active_FileConfine());
  int32_t fd = -1;
  // With no confinement left, out is writable again.
  ASSERT_EQ(Open_FileSys(Out("b"), kWrite_FileSys | kCreate_FileSys, fd), 0);
  Close_FileSys(fd);
}

}  // namespace
