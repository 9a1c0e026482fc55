/*
 * Tests the file layer: the words for each result code, copying in 10240-byte pieces with cursor
 * hooks, and the rule that a refused, failed or stopped copy or move leaves no partial target and
 * keeps its source. It also covers files beyond 2 GiB, names beyond the length limit, renames,
 * folder creation, directories, free space, flushing and separator replacement. Each fixture test
 * runs inside the temporary default directory of IOTestDir. After each call the test reads that
 * call's result through GetError_IOFiles. Failures and stops are staged through the FileSys fault
 * plan.
 */
#include "base/IOFiles.h"

#include "IOTestDir.h"
#include "base/IOBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The 8-byte case further down gets only 7 characters, so the text is cut to fit the array with
// room for its end; the 256-byte array here holds every text whole.
std::string Message(FileResultCode code) {
  char text[256];
  Message_IOFiles(code, text);
  return std::string(StrRef(text).view());
}

TEST(IOFilesMessages, Texts) {
  struct Case {
    FileResultCode code;
    const char* text;
  };
  // Codes outside the table, including a positive 7 and -32768, get the generic text with their
  // own number in brackets.
  const Case cases[] = {
      {0, "no error"},
      {-36, "I/O error (bummers)"},
      {-48, "duplicate filename (rename)"},
      {-43, "file not found"},
      {-44, "disk is write protected."},
      {-120, "directory not found"},
      {-5000, "access denied"},
      {-5031, "volume is read-only"},
      {-62, "unknown error (-62)"},
      {-100, "unknown error (-100)"},
      {7, "unknown error (7)"},
      {-32768, "unknown error (-32768)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Message(c.code), c.text) << c.code;
  // Every code of the table has words of its own.
  const FileResultCode known[] = {0,    -1,   -33,  -34,  -35,  -36,  -37,  -38,  -39,  -40,  -41,  -42,
                                  -43,  -44,  -45,  -46,  -47,  -48,  -49,  -50,  -51,  -52,  -53,  -54,
                                  -55,  -56,  -57,  -58,  -59,  -60,  -61,  -64,  -65,  -68,  -74,  -75,
                                  -76,  -77,  -78,  -79,  -80,  -81,  -82,  -83,  -84,  -120, -121, -122,
                                  -123, -124, -192, -193, -194, -195, -196, -197, -198, -199, -5000, -5031};
  // Pins the list at 60 codes; each must then give a text that does not begin with the generic
  // one, which is what rfind at position 0 tests.
  EXPECT_EQ(std::size(known), 60u);
  for (FileResultCode code : known) EXPECT_EQ(Message(code).rfind("unknown error", 0), std::string::npos) << code;
  // "I/O error (bummers)" is cut to its first 7 characters plus the end.
  char small[8];
  Message_IOFiles(-36, small);
  EXPECT_EQ(std::string(StrRef(small).view()), "I/O err");
}

// The hooks below record their calls: Shape reports shape 3, Wait counts pieces and Restore keeps
// the shape it is given back.
int gWaits = 0;
int gRestored = -1;
int32_t Shape() { return 3; }
void Wait() { ++gWaits; }
void Restore(int32_t shape) { gRestored = shape; }

class IOFiles : public IOTestDir {
 protected:
  // The hooks are cleared before the base teardown so that no later test runs with them installed.
  void TearDown() override {
    InstallCursorHooks_IOFiles({});
    IOTestDir::TearDown();
  }
};

TEST_F(IOFiles, CopyInPieces) {
  std::string bytes(25000, '\0');
  // Multiplying the index by 7 gives bytes that differ from place to place, so a misplaced or
  // repeated piece would change the target.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Put("src", bytes);
  InstallCursorHooks_IOFiles({Shape, Wait, Restore});
  gWaits = 0;
  SetFaultPlan_FileSys({});
  EXPECT_TRUE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst")));
  // 25000 bytes in 10240-byte pieces: 10240 + 10240 + 4520, so three writes and one Wait per
  // piece; Restore gets back the 3 that Shape gave.
  EXPECT_EQ(WriteCount_FileSys(), 3);  // 10240 + 10240 + 4520
  EXPECT_EQ(gWaits, 3);
  EXPECT_EQ(gRestored, 3);
  EXPECT_TRUE(Contents("dst") == bytes);
  EXPECT_EQ(GetError_IOFiles(), 0);

  // An empty source still makes an empty target.
  Put("empty", "");
  EXPECT_TRUE(Copy_IOFiles(StrRef::FromC("empty"), StrRef::FromC("empty2")));
  EXPECT_TRUE(Exists("empty2"));
  EXPECT_EQ(Contents("empty2"), "");
}

TEST_F(IOFiles, CopyRefusalsLeaveNothingBehind) {
  Put("src", std::string(25000, 'x'));
  // An existing target refuses the copy with -48 and keeps its old bytes.
  Put("dst", "keep");
  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst")));
  EXPECT_EQ(GetError_IOFiles(), -48);
  EXPECT_EQ(Message(GetError_IOFiles()), "duplicate filename (rename)");
  EXPECT_EQ(Contents("dst"), "keep");

  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("none"), StrRef::FromC("out")));
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_FALSE(Exists("out"));

  // The second of the three writes fails with -34. That code is what the copy reports, and neither
  // the target nor the ".copying~" working file remains.
  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;
  plan.writeCode = -34;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("out")));
  EXPECT_EQ(GetError_IOFiles(), -34);
  EXPECT_FALSE(Exists("out"));
  EXPECT_FALSE(Exists(".copying~"));
  EXPECT_TRUE(Exists("src"));
}

// A folder where a file is expected is an error with words; a move keeps
// its source whenever the copy fails.
TEST_F(IOFiles, FoldersAreNeitherCopiedNorMovedOnto) {
  Put("data", "cell 1");
  std::filesystem::create_directory(Path("folder"));
  struct Case {
    const char* source;
    const char* target;
    FileResultCode code;
  };
  const Case cases[] = {
      {"data", "folder", -48},    // the backup name is taken by a folder
      {"folder", "copy", -43},    // no file of that name to copy
      {"folder", "folder2", -43},
  };
  for (const Case& c : cases) {
    // Each case runs as a copy and as a move, and after each run the file, the folder and its
    // emptiness are checked unchanged.
    for (bool move : {false, true}) {
      const StrRef from = StrRef::FromC(c.source), to = StrRef::FromC(c.target);
      EXPECT_FALSE(move ? Move_IOFiles(from, to) : Copy_IOFiles(from, to)) << c.source << " -> " << c.target;
      EXPECT_EQ(GetError_IOFiles(), c.code) << c.source << " -> " << c.target;
      EXPECT_NE(Message(GetError_IOFiles()), "no error");
      EXPECT_EQ(Contents("data"), "cell 1");
      EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
      EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));
      EXPECT_FALSE(Exists("copy"));
      EXPECT_FALSE(Exists("folder2"));
    }
  }
}

// The copy is checked on the disk before the source goes: a machine that
// stops after the first piece leaves a short target, and the move then
// keeps its source.
TEST_F(IOFiles, MoveKeepsTheSourceUnlessTheCopyIsComplete) {
  const std::string bytes(25000, 'm');
  Put("src", bytes);
  FaultPlan_FileSys crash;
  // The plan stops the machine after the first of three writes, and it is cleared before the
  // source is read back.
  crash.crashAfterWrites = 1;
  SetFaultPlan_FileSys(crash);
  EXPECT_FALSE(Move_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst")));
  EXPECT_NE(GetError_IOFiles(), 0);
  ClearFaultPlan_FileSys();
  EXPECT_EQ(Contents("src"), bytes);
}

// Whichever write the machine stops at, the target's name holds the whole
// source or nothing; a leftover of a stopped copy does not hinder the next.
TEST_F(IOFiles, AStoppedCopyLeavesNoShortTarget) {
  std::string bytes(25000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  Put("src", bytes);
  // n runs from a stop before any write up to one after all three pieces of the 25000 bytes.
  for (int32_t n = 0; n <= 3; ++n) {
    SCOPED_TRACE(n);
    FaultPlan_FileSys crash;
    crash.crashAfterWrites = n;
    SetFaultPlan_FileSys(crash);
    Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst"));
    ClearFaultPlan_FileSys();
    EXPECT_TRUE(!Exists("dst") || Contents("dst") == bytes);
    // The target is removed after each run; otherwise the next copy would be refused with -48 as
    // an existing target.
    if (Exists("dst")) std::filesystem::remove(Path("dst"));
  }
  EXPECT_TRUE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst")));
  EXPECT_EQ(Contents("dst"), bytes);
  EXPECT_FALSE(Exists(".copying~"));
}

// A 3 GiB source (sparse) is copied past 2 GiB: the copy runs on until the
// write that fails beyond that mark, and the move keeps its source. Writes are
// swallowed by the fault plan, so the test costs no disk.
TEST_F(IOFiles, CopiesRunBeyondTwoGibibytes) {
  Put("big", "");
  // 3LL << 30 is 3221225472 bytes. truncate lengthens the empty file to that size sparsely.
  const int64_t size = 3LL << 30;
  ASSERT_EQ(truncate(Path("big").c_str(), size), 0);
  // Ceiling of INT32_MAX / 10240: (2147483647 + 10239) / 10240 = 209716 pieces, the first count
  // that passes 2 GiB.
  const int32_t piecesIn2GiB = static_cast<int32_t>((int64_t{INT32_MAX} + 10239) / 10240);
  FaultPlan_FileSys plan;
  plan.crashAfterWrites = 0;
  // Failing at piece 209726 means the copy must first write ten pieces past the 2 GiB mark.
  plan.failWriteAt = piecesIn2GiB + 10;
  plan.writeCode = -34;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(Move_IOFiles(StrRef::FromC("big"), StrRef::FromC("copy")));
  EXPECT_EQ(GetError_IOFiles(), -34);
  // The count equals the failing write's index, so every piece before it was written in turn.
  EXPECT_EQ(WriteCount_FileSys(), piecesIn2GiB + 10);
  ClearFaultPlan_FileSys();
  EXPECT_EQ(std::filesystem::file_size(Path("big")), static_cast<uintmax_t>(size));
}

// A file past 2 GiB (sparse) is looked up with its true length; a reader
// that takes a file in one piece is refused it, never handed a cut length.
TEST_F(IOFiles, LookupsGiveTheTrueLengthBeyondTwoGibibytes) {
  Put("big", "");
  const int64_t size = 3LL << 30;
  ASSERT_EQ(truncate(Path("big").c_str(), size), 0);
  int64_t length = 0;
  // Lookup gives the full 64-bit length.
  EXPECT_TRUE(Lookup_IOFiles(StrRef::FromC("big"), length));
  EXPECT_EQ(length, size);
  EXPECT_EQ(GetError_IOFiles(), 0);
  int32_t loadable = -1;
  // The 32-bit lookup refuses the file with kTooLong_IOBytes and sets its output to 0 rather than
  // a cut value.
  EXPECT_FALSE(LookupLoadable_IOFiles(StrRef::FromC("big"), loadable));
  EXPECT_EQ(GetError_IOFiles(), kTooLong_IOBytes);
  EXPECT_EQ(loadable, 0);
  Put("small", "12345");
  EXPECT_TRUE(LookupLoadable_IOFiles(StrRef::FromC("small"), loadable));
  EXPECT_EQ(loadable, 5);
}

// Names beyond the limit are refused by every operation; nothing is made,
// deleted or copied under a shorter name.
TEST_F(IOFiles, NamesBeyondTheLimitAreRefused) {
  const std::string sub = std::string(100, 's');
  std::filesystem::create_directory(Path(sub));
  // The length is dir_.size() + 100 + 1 + (250 - dir_.size() - 100) = 251 characters; adding 40
  // more gives a 291-character name.
  const std::string shortName = Path(sub + "/" + std::string(250 - dir_.size() - sub.size(), 'n'));
  const std::string longName = shortName + std::string(40, 'n');
  ASSERT_GT(longName.size(), 255u);
  // Put takes names relative to dir_, so the directory prefix is cut off first.
  Put(shortName.substr(dir_.size()), "keep");
  Put("src", "x");
  int64_t length = 0;
  EXPECT_FALSE(Lookup_IOFiles(StrRef(longName), length));
  EXPECT_EQ(GetError_IOFiles(), -37);
  EXPECT_FALSE(Delete_IOFiles(StrRef(longName)));
  EXPECT_EQ(GetError_IOFiles(), -37);
  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("src"), StrRef(longName)));
  EXPECT_EQ(GetError_IOFiles(), -37);
  EXPECT_FALSE(Move_IOFiles(StrRef(longName), StrRef::FromC("out")));
  EXPECT_EQ(GetError_IOFiles(), -37);
  // With dir_ at 18 characters the bare new name is 172 characters, within 255, so the refusal
  // comes from the full path it would give.
  EXPECT_FALSE(Rename_IOFiles(StrRef(shortName), StrRef(longName.substr(longName.rfind('/') + 1))));
  EXPECT_EQ(GetError_IOFiles(), -37);
  EXPECT_FALSE(CreateDirectory_IOFiles(StrRef(longName)));
  EXPECT_EQ(GetError_IOFiles(), -37);
  EXPECT_EQ(Contents(shortName.substr(dir_.size())), "keep");
  EXPECT_EQ(Contents("src"), "x");
  EXPECT_FALSE(Exists("out"));
  size_t entries = 0;
  // The subfolder must still hold only the short file.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Path(sub))) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(IOFiles, MoveAndRename) {
  Put("a", "data");
  Put("b", "other");
  // A move onto an existing file fails and leaves the source in place.
  EXPECT_FALSE(Move_IOFiles(StrRef::FromC("a"), StrRef::FromC("b")));
  EXPECT_TRUE(Exists("a"));
  EXPECT_TRUE(Move_IOFiles(StrRef::FromC("a"), StrRef::FromC("c")));
  EXPECT_FALSE(Exists("a"));
  EXPECT_EQ(Contents("c"), "data");
  EXPECT_TRUE(Rename_IOFiles(StrRef::FromC("c"), StrRef::FromC("d")));
  int64_t length = 0;
  EXPECT_TRUE(Lookup_IOFiles(StrRef::FromC("d"), length));
  EXPECT_EQ(length, 4);
  EXPECT_TRUE(Delete_IOFiles(StrRef::FromC("d")));
  EXPECT_FALSE(Lookup_IOFiles(StrRef::FromC("d"), length));
}

TEST_F(IOFiles, CreateDirectory) {
  Put("file", "");
  struct Case {
    std::string path;
    FileResultCode code;
  };
  // A trailing slash is accepted. An existing folder gives -48, a file as parent -120 and a
  // missing parent -43. The relative "rel" is made inside the default directory, as the checks
  // below show.
  const Case cases[] = {
      {Path("new"), 0},       {Path("new2/"), 0},       {Path("new/"), -48},
      {Path("file/sub"), -120}, {Path("none/sub"), -43}, {"rel", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDirectory_IOFiles(StrRef(c.path)), c.code == 0) << c.path;
    EXPECT_EQ(GetError_IOFiles(), c.code) << c.path;
  }
  EXPECT_TRUE(IsFolder_FileSys(Path("new")));
  EXPECT_TRUE(IsFolder_FileSys(Path("new2")));
  EXPECT_TRUE(IsFolder_FileSys(Path("rel")));
}

TEST_F(IOFiles, Directories) {
  ASSERT_EQ(Initialize_IOBase(), 0);
  char dir[256];
  // Setting the result to -1 first shows that a successful GetDirectory_IOFiles resets it to 0.
  Result_IOBase = -1;
  EXPECT_TRUE(GetDirectory_IOFiles(dir));
  EXPECT_EQ(GetError_IOFiles(), 0);
  std::string app;
  ApplicationFolder_FileSys(app);
  EXPECT_EQ(std::string(StrRef(dir).view()), app);
  EXPECT_EQ(app.back(), '/');
  EXPECT_TRUE(SetDirectory_IOFiles(StrRef(dir_)));
  EXPECT_FALSE(SetDirectory_IOFiles(StrRef(Path("none"))));
  EXPECT_EQ(GetError_IOFiles(), -43);

  char volume[32];
  // A default directory without ':' has no volume part, giving length 0. For "Vol:x:" the part
  // before the first ':' is returned with its length, 3.
  EXPECT_EQ(GetDefaultVolume_IOFiles(volume), 0);
  EXPECT_EQ(std::string(StrRef(volume).view()), "");
  Assign_Strings(DefaultDir_IOBase, StrRef::FromC("Vol:x:"));
  EXPECT_EQ(GetDefaultVolume_IOFiles(volume), 3);
  EXPECT_EQ(std::string(StrRef(volume).view()), "Vol");
}

TEST_F(IOFiles, FreeSpaceAndFlush) {
  Put("file", "x");
  double bytes = -1;
  // An empty name measures the default directory.
  EXPECT_TRUE(FreeSpace_IOFiles(bytes, StrRef()));
  EXPECT_GT(bytes, 0.0);
  bytes = -1;
  EXPECT_TRUE(FreeSpace_IOFiles(bytes, StrRef(dir_)));
  EXPECT_GT(bytes, 0.0);
  // A missing folder gives -43 and sets the output to 0; a file named as a folder gives -120.
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, StrRef(Path("none/"))));
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_EQ(bytes, 0.0);
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, StrRef(Path("file"))));
  EXPECT_EQ(GetError_IOFiles(), -120);
  EXPECT_EQ(Flush_IOFiles(), 0);
  EXPECT_EQ(FlushFile_IOFiles(StrRef::FromC("file")), 0);
  EXPECT_EQ(FlushFile_IOFiles(StrRef::FromC("none")), -43);
  char name[16] = "::a:b";
  // Here "::a:b" becomes "../a/b", and the result 6 is the new length.
  EXPECT_EQ(ReplaceSeparator_IOFiles(name), 6);
  EXPECT_EQ(std::string(name), "../a/b");
}

}  // namespace
