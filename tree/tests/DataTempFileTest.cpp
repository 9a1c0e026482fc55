/*
 * Tests the temporary data file that holds computed traces when the data set cannot be written.
 * Opening the data set read-only makes UseIt_DataTempFile create "Exp1.tmp" beside the data file
 * and note it once in the notebook. Traces marked inTempFile are then stored there one after
 * another and can be loaded back, while the data file's write position stays where it was.
 * CloseAndDelete_DataTempFile removes the file. The other tests cover a writable data file, which
 * needs no temporary file, how the name is built from TempPath, and a write-protected TempPath
 * falling back to CommonPath.
 */
#include "tree/DataTempFile.h"

#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// datPath, dir, notebook and h() all come from DataSetTest; this fixture adds nothing to it.
class TempFileTest : public DataSetTest {};

TEST_F(TempFileTest, ReadOnlyDataSetGetsOneTemporaryFile) {
  // Opening with false gives the case where UseIt_DataTempFile reports that a temporary file is
  // needed; the writable test below skips this call.
  ASSERT_TRUE(OpenDataFile(datPath, false));
  bool useTemp = false;
  ASSERT_TRUE(UseIt_DataTempFile(useTemp));
  EXPECT_TRUE(useTemp);
  const std::string tmp = dir + "Exp1.tmp";
  EXPECT_TRUE(Exists_FileSys(tmp));
  EXPECT_EQ(notebook->lines, std::vector<std::string>{"Temporary data file opened: \"" + tmp + "\".  "});
  // Computed traces go there one after the other from offset 0.
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode a = NewTrace(sweep, {1, 2, 3}, 2, 1.0);
  TreeNode b = NewTrace(sweep, {4, 5}, 3, 1.0);
  // Only traces with inTempFile set are routed to the temporary file by StoreTrace_DataFile.
  static_cast<PulsedTrace*>(a)->inTempFile = true;
  static_cast<PulsedTrace*>(b)->inTempFile = true;
  ASSERT_TRUE(StoreTrace_DataFile(a, false, true, true));
  ASSERT_TRUE(StoreTrace_DataFile(b, false, true, true));
  EXPECT_EQ(static_cast<PulsedTrace*>(a)->dataOffset, 0);
  // b starts where a's 12 bytes end, and b's own bytes bring the temporary file's write position
  // to 28.
  EXPECT_EQ(static_cast<PulsedTrace*>(b)->dataOffset, 12);
  EXPECT_EQ(GetWritePos_DataTempFile(), 28);
  EXPECT_EQ(h().writePosition, 256) << "the data file's write position is not the temporary file's";
  // b's samples are dropped from memory, so the load below must read them back from the temporary
  // file at b's offset.
  DeallocateTrace_DataFile(b);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, b, State_StimBase.dataBufferHeap, 2, 0, true, true));
  EXPECT_EQ(Loaded(b), (std::vector<float>{4, 5}));
  // A second call while the file is open adds no notebook line.
  ASSERT_TRUE(UseIt_DataTempFile(useTemp));
  EXPECT_EQ(notebook->lines.size(), 1u) << "the second computed trace reuses the file";
  CloseAndDelete_DataTempFile();
  EXPECT_FALSE(Exists_FileSys(tmp));
}

TEST_F(TempFileTest, WritableDataFileNeedsNone) {
  bool useTemp = true;
  ASSERT_TRUE(UseIt_DataTempFile(useTemp));
  EXPECT_FALSE(useTemp);
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.tmp"));
}

TEST_F(TempFileTest, NamesFromTheTempPath) {
  char name[256] = {};
  // With an empty temp path the name keeps the data file's folder and swaps the extension for
  // ".tmp".
  MakeName_DataTempFile("/data/Exp1.dat", "", name);
  EXPECT_STREQ(name, "/data/Exp1.tmp");
  MakeName_DataTempFile("/data/Exp1.dat", "/scratch/", name);
  EXPECT_STREQ(name, "/scratch/Exp1.tmp");
  // A temp path without a trailing separator still yields a separator before the file name.
  MakeName_DataTempFile("/data/Exp1.dat", "/scratch", name);
  EXPECT_STREQ(name, "/scratch/Exp1.tmp");
}

TEST_F(TempFileTest, WriteProtectedTempPathFallsBackToCommonPath) {
  ASSERT_TRUE(OpenDataFile(datPath, false));
  std::strcpy(Settings_Setup.TempPath, "/scratch-nowhere/");
  const std::string common = dir + "common/";
  ASSERT_EQ(MakeFolder_FileSys(common), 0);
  std::strncpy(Settings_Setup.CommonPath, common.c_str(), sizeof Settings_Setup.CommonPath - 1);
  FaultPlan_FileSys plan;
  // Only the first open fails, with write-protected, so the retry in CommonPath goes through.
  plan.failOpenAt = 1;
  plan.openCode = kWriteProtected_FileSys;
  SetFaultPlan_FileSys(plan);
  bool useTemp = false;
  EXPECT_TRUE(UseIt_DataTempFile(useTemp));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(Exists_FileSys(common + "Exp1.tmp"));
  CloseAndDelete_DataTempFile();
  // Without a fallback the computed trace is not created.
  SetFaultPlan_FileSys(FaultPlan_FileSys{.failOpenAt = 1, .openCode = kIOError_FileSys});
  EXPECT_FALSE(UseIt_DataTempFile(useTemp));
  ClearFaultPlan_FileSys();
  EXPECT_FALSE(useTemp);
  EXPECT_EQ(notebook->lines.back().rfind("Error opening temporary data file: \"/scratch-nowhere/Exp1.tmp\"", 0), 0u);
  // The settings are globals, so they are emptied again for the tests that follow.
  Settings_Setup.TempPath[0] = '\0';
  Settings_Setup.CommonPath[0] = '\0';
}

}  // namespace
