#include "base/IOFiles.h"

#include "IOTestDir.h"
#include "base/IOBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
  EXPECT_EQ(std::size(known), 60u);
  for (FileResultCode code : known) EXPECT_EQ(Message(code).rfind("unknown error", 0), std::string::npos) << code;
  char small[8];
  Message_IOFiles(-36, small);
  EXPECT_EQ(std::string(StrRef(small).view()), "I/O err");
}

int gWaits = 0;
int gRestored = -1;
int32_t Shape() { return 3; }
void Wait() { ++gWaits; }
void Restore(int32_t shape) { gRestored = shape; }

class IOFiles : public IOTestDir {
 protected:
  void TearDown() override {
    InstallCursorHooks_IOFiles({});
    IOTestDir::TearDown();
  }
};

TEST_F(IOFiles, CopyInPieces) {
  std::string bytes(25000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Put("src", bytes);
  InstallCursorHooks_IOFiles({Shape, Wait, Restore});
  gWaits = 0;
  SetFaultPlan_FileSys({});
  EXPECT_TRUE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst")));
  EXPECT_EQ(WriteCount_FileSys(), 3);  // 10240 + 10240 + 4520
  EXPECT_EQ(gWaits, 3);
  EXPECT_EQ(gRestored, 3);
  EXPECT_TRUE(Contents("dst") == bytes);
  EXPECT_EQ(GetError_IOFiles(), 0);

  Put("empty", "");
  EXPECT_TRUE(Copy_IOFiles(StrRef::FromC("empty"), StrRef::FromC("empty2")));
  EXPECT_TRUE(Exists("empty2"));
  EXPECT_EQ(Contents("empty2"), "");
}

TEST_F(IOFiles, CopyRefusalsLeaveNothingBehind) {
  Put("src", std::string(25000, 'x'));
  Put("dst", "keep");
  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("dst")));
  EXPECT_EQ(GetError_IOFiles(), -48);
  EXPECT_EQ(Message(GetError_IOFiles()), "duplicate filename (rename)");
  EXPECT_EQ(Contents("dst"), "keep");

  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("none"), StrRef::FromC("out")));
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_FALSE(Exists("out"));

  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;
  plan.writeCode = -34;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(Copy_IOFiles(StrRef::FromC("src"), StrRef::FromC("out")));
  EXPECT_EQ(GetError_IOFiles(), -34);
  EXPECT_FALSE(Exists("out"));
  EXPECT_TRUE(Exists("src"));
}

TEST_F(IOFiles, MoveAndRename) {
  Put("a", "data");
  Put("b", "other");
  EXPECT_FALSE(Move_IOFiles(StrRef::FromC("a"), StrRef::FromC("b")));
  EXPECT_TRUE(Exists("a"));
  EXPECT_TRUE(Move_IOFiles(StrRef::FromC("a"), StrRef::FromC("c")));
  EXPECT_FALSE(Exists("a"));
  EXPECT_EQ(Contents("c"), "data");
  EXPECT_TRUE(Rename_IOFiles(StrRef::FromC("c"), StrRef::FromC("d")));
  int32_t length = 0;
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
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, StrRef(Path("none/"))));
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_EQ(bytes, 0.0);
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, StrRef(Path("file"))));
  EXPECT_EQ(GetError_IOFiles(), -120);
  EXPECT_EQ(Flush_IOFiles(), 0);
  EXPECT_EQ(FlushFile_IOFiles(StrRef::FromC("file")), 0);
  EXPECT_EQ(FlushFile_IOFiles(StrRef::FromC("none")), -43);
  char name[16] = "::a:b";
  EXPECT_EQ(ReplaceSeparator_IOFiles(name), 6);
  EXPECT_EQ(std::string(name), "../a/b");
}

}  // namespace
