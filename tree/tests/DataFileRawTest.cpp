/*
 * Tests the raw side of the data file: whether its traces lie sequentially and in native order,
 * when compaction is worth doing, rebuilding into a new file (including an old signature-only
 * format), conversion between byte orders in place, and compression of traces by a factor. Many
 * tests inject write, flush, rename or tree-store failures and check that every trace still points
 * at readable samples. The hooks installed in SetUp are captureless lambdas, so they report
 * through the file-level globals below. These globals are reset per test.
 */
#include "tree/DataFileRaw.h"

#include "base/SysClock.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// This cast helper exists because tree nodes are untyped pointers.
PulsedTrace& P(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// These count closes of the set, record every question text and give the answer to rebuild
// questions.
int closedSets = 0;
std::vector<std::string> questions;
bool rebuildAnswer = true;

class RawDataTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    closedSets = 0;
    questions.clear();
    rebuildAnswer = true;
    Hooks_DataFile hooks{};
    hooks.closeFiles = [] {
      ++closedSets;
      Close_DataFile();
    };
    hooks.choice = [](StrRef text, StrRef, StrRef) {
      questions.emplace_back(text.view());
      return rebuildAnswer;
    };
    InstallHooks_DataFile(hooks);
  }
  // Three stored traces back to back in one sweep.
  std::vector<TreeNode> StoreThree() {
    TreeNode sweep = NewSweep(NewSeries());
    std::vector<TreeNode> t;
    for (int32_t k = 0; k < 3; ++k) {
      // Trace k is a ramp starting at 100 x k, and trace 1 is stored in format 3 with 8 bytes per
      // sample. The layout is therefore a 256-byte header, trace 0 at 256 (200 bytes), trace 1 at
      // 456 (800 bytes) and trace 2 at 1256 (200 bytes).
      t.push_back(NewTrace(sweep, Ramp_DataFileTest(100, 1, 100 * k), k == 1 ? 3 : 0, 1.0));
      EXPECT_TRUE(StoreTrace_DataFile(t.back(), false, true, true));
    }
    return t;
  }
  // The loaded samples are dropped first, so the check reads them from the file again rather than
  // from memory.
  void ExpectSamples(TreeNode trace, float first, int32_t n) {
    DeallocateTrace_DataFile(trace);
    ASSERT_TRUE(LoadRawTrace_DataFile(nullptr, trace, State_StimBase.dataBufferHeap, n, 0, true, true));
    EXPECT_EQ(Loaded(trace), Ramp_DataFileTest(n, 1, first));
  }
};

TEST_F(RawDataTest, SequentialNativeFileNeedsNothing) {
  StoreThree();
  EXPECT_TRUE(IsNative_DataFile());
  const Sequence_DataFile q = IsSequential_DataFile(h());
  EXPECT_TRUE(q.sequential && q.native && q.uniform && !q.interleaved);
  // 256 + 200 + 800 + 200 = 1456 is the end of the last trace from StoreThree.
  EXPECT_EQ(q.packedEnd, 256 + 200 + 800 + 200);
  ASSERT_TRUE(Compact_DataFile());
  EXPECT_EQ(notebook->lines.back(), "  ## This data file does not need to be rebuild. ## ");
  EXPECT_TRUE(questions.empty());
}

TEST_F(RawDataTest, CompactionPaysOnlyForLargeHoles) {
  struct Case {
    int32_t hole;
    bool deleted;
    bool noCompaction;
  } cases[] = {{10485760, true, true}, {12582912, true, false}, {12582912, false, true}, {0, true, true}};
  for (const auto& c : cases) {
    TreeNode sweep = NewSweep(NewSeries());
    TreeNode a = NewTrace(sweep, std::vector<float>(1), 0, 1.0);
    TreeNode b = NewTrace(sweep, std::vector<float>(1), 0, 1.0);
    P(a).dataOffset = 256;
    P(a).dataPoints = 100;
    P(b).dataOffset = 456 + c.hole;
    P(b).dataPoints = (104857600 - 456) / 2;
    h().deleted = c.deleted;
    EXPECT_EQ(NoCompactionNeeded_DataFile(), c.noCompaction) << c.hole << ' ' << c.deleted;
    // Each case removes its series so the next case sees only its own two traces.
    TreeNode series = GetParent_Tree(sweep);
    DeallocateSeries_DataFile(series);
    Delete_Tree(h().pulsedTree, series);
  }
}

TEST_F(RawDataTest, ByteOrderConversionsInPlace) {
  const auto t = StoreThree();
  ASSERT_TRUE(ConvertToPPC_DataFile());
  EXPECT_EQ(notebook->lines.back(), "  ## This data file was successfully converted to PPC format. ## ");
  // Bit 0 of dataKind is 0 after the PPC conversion and 1 after the Intel conversion. The repeated
  // call below only reports that nothing was to be done.
  for (TreeNode n : t) EXPECT_EQ(P(n).dataKind & 1u, 0u);
  ASSERT_TRUE(ConvertToPPC_DataFile());
  EXPECT_EQ(notebook->lines.back(), "  ## This data file is already in PPC format. ## ");
  ASSERT_TRUE(ConvertToIntel_DataFile());
  EXPECT_EQ(notebook->lines.back(), "  ## This data file was successfully converted to Intel format. ## ");
  for (TreeNode n : t) EXPECT_EQ(P(n).dataKind & 1u, 1u);
  // Mixed orders: compacting makes the file native without asking.
  int32_t position = P(t[1]).dataOffset;
  // Rewriting trace 1 at its own position in the byte order chosen by the second argument makes
  // the file non-uniform, as the next check confirms.
  ASSERT_TRUE(CopyTrace_DataFile(t[1], IsLittleEndian(), position, h().dataFile, h().dataFile));
  EXPECT_FALSE(IsSequential_DataFile(h()).uniform);
  ASSERT_TRUE(Compact_DataFile());
  EXPECT_EQ(notebook->lines.back(), "  ## This data file has successfully been made native. ## ");
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(IsNative_DataFile());
  ExpectSamples(t[0], 0, 100);
  ExpectSamples(t[1], 100, 100);
  ExpectSamples(t[2], 200, 100);
}

TEST_F(RawDataTest, OldFormatIsRebuiltIntoABundleFile) {
  // A "DATA" file: four signature bytes and int16 samples right behind them.
  std::vector<uint8_t> bytes = {'D', 'A', 'T', 'A'};
  for (int32_t i = 0; i < 150; ++i) {
    const auto v = static_cast<uint16_t>(i + 1000);
    bytes.push_back(static_cast<uint8_t>(IsLittleEndian() ? v : v >> 8));
    bytes.push_back(static_cast<uint8_t>(IsLittleEndian() ? v >> 8 : v));
  }
  bytes.resize(600, 0);
  WriteBytes_TreeTest(datPath, bytes);
  ASSERT_TRUE(OpenDataFile(datPath, true));
  ASSERT_EQ(h().dataFileKind, DataFileKind::Data);
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode a = NewTrace(sweep, std::vector<float>(1), 0, 1.0);
  TreeNode b = NewTrace(sweep, std::vector<float>(1), 0, 1.0);
  P(a).dataOffset = 4;
  P(a).dataPoints = 100;
  P(b).dataOffset = 204;
  P(b).dataPoints = 50;
  // Bit 0 is set to match the machine's order, so the samples count as native.
  P(a).dataKind = P(b).dataKind = IsLittleEndian() ? 1 : 0;
  ASSERT_TRUE(Compact_DataFile());
  EXPECT_EQ(questions, std::vector<std::string>{"This data file has an old format:"});
  EXPECT_EQ(notebook->lines.back(), "  ## Rebuild was successful.                   ## ");
  EXPECT_EQ(h().dataFileKind, DataFileKind::Dat1);
  // After the rebuild, a moves to 256 and b to 456 = 256 + 2 x 100, and the write position ends at
  // 456 + 2 x 50 = 556. No .old or .da0 file is left behind.
  EXPECT_EQ(P(a).dataOffset, 256);
  EXPECT_EQ(P(b).dataOffset, 456);
  EXPECT_EQ(h().writePosition, 556);
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.old"));
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.da0"));
  const std::string out = RunPython_TreeTest("data_file.py", datPath + " 456,50,0,1,1,0");
  EXPECT_EQ(out.rfind("header DAT1", 0), 0u) << out;
  // Sample 100 of the old file (value 1100) is now the first sample of b.
  EXPECT_NE(out.find("\n1100.0 1101.0 "), std::string::npos) << out;
  ExpectSamples(a, 1000, 100);
  EXPECT_TRUE(IsNative_DataFile());
}

TEST_F(RawDataTest, NoChangeLeavesTheFileAlone) {
  const auto t = StoreThree();
  // Moving trace 1 by 2 bytes breaks sequential order without touching any file bytes.
  P(t[1]).dataOffset += 2;  // no longer sequential
  rebuildAnswer = false;
  ASSERT_TRUE(Compact_DataFile());
  EXPECT_EQ(questions, std::vector<std::string>{"This data file is not sequential anymore:"});
  EXPECT_EQ(notebook->lines.back(), "  ## This data file is not sequential anymore: ## ");
  // Declining the rebuild leaves the offset at 456 + 2.
  EXPECT_EQ(P(t[1]).dataOffset, 458);
}

TEST_F(RawDataTest, FailedRenameClosesTheSetAndKeepsTheCopy) {
  const auto t = StoreThree();
  // Moving trace 2 from 1256 to 1400 and storing it there leaves a gap behind trace 1.
  P(t[2]).dataOffset = 1400;  // a hole
  ASSERT_TRUE(StoreTrace_DataFile(t[2], true, true, true));
  ASSERT_EQ(MakeFolder_FileSys(dir + "Exp1.old"), 0);
  // A non-empty folder already holds the name the .dat file would be renamed to, so the rename
  // step fails. The close hook runs once, and both the copy and the data file remain.
  ASSERT_EQ(MakeFolder_FileSys(dir + "Exp1.old/keep"), 0);  // the ".dat" cannot take the name
  EXPECT_FALSE(Compact_DataFile());
  EXPECT_EQ(closedSets, 1);
  EXPECT_FALSE(h().dataFile.open);
  EXPECT_TRUE(Exists_FileSys(dir + "Exp1.da0"));
  EXPECT_TRUE(Exists_FileSys(datPath));
}

TEST_F(RawDataTest, FailedMoveDeletesTheCopy) {
  const auto t = StoreThree();
  P(t[1]).dataOffset += 2;
  ASSERT_TRUE(StoreTrace_DataFile(t[1], true, true, true));
  FaultPlan_FileSys plan;
  // The third write of the copy fails, and the partly written .da0 file is removed.
  plan.failWriteAt = 3;  // header, first trace, then the second trace fails
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(Compact_DataFile());
  ClearFaultPlan_FileSys();
  EXPECT_EQ(notebook->alerts.back(), "Compacting Data File failed.");
  EXPECT_EQ(closedSets, 1);
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.da0"));
}

// The copy takes the data file's name only once it is surely on the disk.
TEST_F(RawDataTest, FailedFlushOfTheCopyDeletesIt) {
  const auto t = StoreThree();
  P(t[1]).dataOffset += 2;
  ASSERT_TRUE(StoreTrace_DataFile(t[1], true, true, true));
  FaultPlan_FileSys plan;
  // The first sync of the copy fails before any rename.
  plan.failSyncAt = 1;
  SetFaultPlan_FileSys(plan);
  const bool compacted = Compact_DataFile();
  ClearFaultPlan_FileSys();
  ASSERT_FALSE(compacted);
  EXPECT_EQ(notebook->alerts.back(), "Compacting Data File failed.");
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.da0"));
  EXPECT_TRUE(Exists_FileSys(datPath));
}

// Without an installed question nothing is rebuilt: the default answer is
// "No Change".
TEST_F(RawDataTest, NobodyToAskMeansNoRebuild) {
  const auto t = StoreThree();
  P(t[2]).dataOffset = 1400;  // a hole
  ASSERT_TRUE(StoreTrace_DataFile(t[2], true, true, true));
  InstallHooks_DataFile(Hooks_DataFile{});
  ASSERT_TRUE(Compact_DataFile());
  // Neither the rebuild line nor any change of offsets or files appears.
  EXPECT_NE(notebook->lines.back(), "  ## The file is going to be rebuild...        ## ");
  EXPECT_EQ(P(t[2]).dataOffset, 1400);
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.old"));
  EXPECT_FALSE(Exists_FileSys(dir + "Exp1.da0"));
}

// A compaction that fails at any step leaves every trace where its samples
// are, with the default hooks (the set stays open) and with a closing hook.
TEST_F(RawDataTest, FailedCompactionKeepsEveryTracePlace) {
  enum class Fault { Write, Flush, Rename, TreeStore };
  for (const bool closing : {false, true}) {
    for (const Fault fault : {Fault::Write, Fault::Flush, Fault::Rename, Fault::TreeStore}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) + (closing ? " closing" : " defaults"));
      OpenNewDataFile();
      const auto t = StoreThree();
      // With trace 1 at 2000, behind the third trace, a successful copy would give every trace a
      // new offset, so any offset left changed after a failure would be visible.
      P(t[1]).dataOffset = 2000;  // behind the third: the copy changes its place
      ASSERT_TRUE(StoreTrace_DataFile(t[1], true, true, true));
      std::vector<PulsedTrace> before;
      for (TreeNode n : t) before.push_back(P(n));
      const int32_t writePosition = h().writePosition;
      Hooks_DataFile hooks{};
      hooks.choice = [](StrRef, StrRef, StrRef) { return true; };  // the user answers "Rebuild"
      if (closing) hooks.closeFiles = [] { Close_DataFile(); };
      InstallHooks_DataFile(hooks);
      TreeStore_DataFileRaw store{};
      if (fault == Fault::TreeStore) store.store = [] { return false; };
      InstallTreeStore_DataFileRaw(store);
      FaultPlan_FileSys plan;
      // The fourth write is the third trace, after the header and the first two traces.
      if (fault == Fault::Write) plan.failWriteAt = 4;  // header, first, second, then the third trace
      if (fault == Fault::Flush) plan.failSyncAt = 1;
      if (fault == Fault::Rename) {
        ASSERT_EQ(MakeFolder_FileSys(dir + "Exp1.old"), 0);
        ASSERT_EQ(MakeFolder_FileSys(dir + "Exp1.old/keep"), 0);
      }
      SetFaultPlan_FileSys(plan);
      const bool compacted = Compact_DataFile();
      ClearFaultPlan_FileSys();
      InstallTreeStore_DataFileRaw(TreeStore_DataFileRaw{});
      EXPECT_FALSE(compacted);
      for (std::size_t k = 0; k < t.size(); ++k) {
        EXPECT_EQ(P(t[k]).dataOffset, before[k].dataOffset) << k;
        EXPECT_EQ(P(t[k]).dataKind, before[k].dataKind) << k;
      }
      // A failure with the default hooks may leave the set open; then even the write position must
      // be unchanged.
      if (h().dataFile.open) {
        EXPECT_EQ(h().writePosition, writePosition);
        ExpectSamples(t[0], 0, 100);
        ExpectSamples(t[1], 100, 100);
        ExpectSamples(t[2], 200, 100);
      }
      // The old image is the data file again, so its samples are where the
      // traces say.
      ASSERT_TRUE(OpenDataFile(datPath, false));
      ExpectSamples(t[0], 0, 100);
      ExpectSamples(t[1], 100, 100);
      ExpectSamples(t[2], 200, 100);
      TreeNode series = GetParent_Tree(GetParent_Tree(t[0]));
      DeallocateSeries_DataFile(series);
      Delete_Tree(h().pulsedTree, series);
      std::filesystem::remove_all(dir + "Exp1.old");
      std::filesystem::remove(dir + "Exp1.da0");
    }
  }
}

TEST_F(RawDataTest, CompressReplacesSamplesByMeans) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, Ramp_DataFileTest(10, 1, 1), 0, 1.0);
  P(t).xInterval = 1e-4;
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  // Ten samples 1..10 compressed by 3 give 10 div 3 = 3 means: (1+2+3)/3 = 2, 5 and 8, with sample
  // 10 dropped. The x interval grows threefold, and loadedPoints 0 shows the memory copy was
  // released.
  ASSERT_TRUE(CompressTrace_DataFile(t, 3));
  EXPECT_EQ(P(t).dataPoints, 3);
  EXPECT_DOUBLE_EQ(P(t).xInterval, 3e-4);
  EXPECT_EQ(P(t).loadedPoints, 0);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 3, 0, true, true));
  EXPECT_EQ(Loaded(t), (std::vector<float>{2, 5, 8}));
  TreeNode wide = NewTrace(sweep, Ramp_DataFileTest(10, 1, 1), 1, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(wide, false, true, true));
  // A trace in format 1 is refused, while a factor of 1 succeeds and leaves all 10 points.
  EXPECT_FALSE(CompressTrace_DataFile(wide, 3));
  EXPECT_EQ(notebook->alertLines.back(), "Compress - unknown data-format.");
  EXPECT_TRUE(CompressTrace_DataFile(wide, 1));
  EXPECT_EQ(P(wide).dataPoints, 10);
}

// The samples a compression replaces stay behind as a hole, so compressing
// marks the file for compaction at close.
TEST_F(RawDataTest, CompressionMarksTheFileForCompaction) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, std::vector<float>(1), 0, 1.0);
  // 6500000 int16 samples take 13000000 bytes, and the file length and write position end exactly
  // after them, so there is no hole yet.
  const int32_t points = 6500000;  // 13 MB of int16 samples
  P(t).dataOffset = 256;
  P(t).dataPoints = points;
  ASSERT_TRUE(SetLength_IOBytes(h().dataFile, 256 + 2 * points));
  h().writePosition = 256 + 2 * points;
  EXPECT_TRUE(NoCompactionNeeded_DataFile());
  ASSERT_TRUE(CompressTrace_DataFile(t, 10));
  // The 650000 means are appended at the old end of the file, and the replaced 13 MB stay behind
  // as a hole.
  EXPECT_EQ(P(t).dataOffset, 256 + 2 * points);
  EXPECT_FALSE(NoCompactionNeeded_DataFile());
}

TEST_F(RawDataTest, FailedCompressionLeavesTheOldSamplesWhole) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, Ramp_DataFileTest(3000, 1, 0), 3, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  // 8000 bytes of scratch is less than the 3000 x 8 bytes of the trace, so the work is done in
  // pieces and the second write can fail partway through.
  SetScratchBytes(8 * 1000);  // three pieces
  const PulsedTrace before = P(t);
  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(CompressTrace_DataFile(t, 4));
  ClearFaultPlan_FileSys();
  EXPECT_EQ(P(t).dataOffset, before.dataOffset);
  EXPECT_EQ(P(t).dataPoints, before.dataPoints);
  EXPECT_EQ(P(t).xInterval, before.xInterval);
  SetScratchBytes(8 * 4000);
  ExpectSamples(t, 0, 3000);
  // A compression that succeeds switches the trace to its means.
  ASSERT_TRUE(CompressTrace_DataFile(t, 4));
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, t, State_StimBase.dataBufferHeap, 750, 0, true, true));
  // Groups of four consecutive integers from 0 give the means 1.5 (0..3) and 2997.5 (2996..2999),
  // with 3000 / 4 = 750 points.
  EXPECT_EQ(Loaded(t)[0], 1.5f);
  EXPECT_EQ(Loaded(t)[749], 2997.5f);
}

TEST_F(RawDataTest, FailedFlushOfACompressionKeepsTheOldSamples) {
  TreeNode sweep = NewSweep(NewSeries());
  TreeNode t = NewTrace(sweep, Ramp_DataFileTest(3000, 1, 0), 3, 1.0);
  ASSERT_TRUE(StoreTrace_DataFile(t, false, true, true));
  const PulsedTrace before = P(t);
  // The failing flush leaves the offset and point count, and so the old samples, in effect.
  EXPECT_FALSE(WithFailingFlush([&] { return CompressTrace_DataFile(t, 4); }));
  EXPECT_EQ(P(t).dataOffset, before.dataOffset);
  EXPECT_EQ(P(t).dataPoints, before.dataPoints);
  ExpectSamples(t, 0, 3000);
}

TEST_F(RawDataTest, InterleavedTraceCannotBeRewrittenInPlace) {
  const auto t = StoreThree();
  // The interleave fields alone make both the copy and the compression refuse the trace with their
  // own alerts.
  P(t[0]).interleaveSize = 4;
  P(t[0]).interleaveSkip = 8;
  P(t[0]).dataPoints = 50;
  int32_t position = P(t[0]).dataOffset;
  EXPECT_FALSE(CopyTrace_DataFile(t[0], !IsLittleEndian(), position, h().dataFile, h().dataFile));
  EXPECT_EQ(notebook->alerts.back(), "Copy trace: interleaved traces must be de-interleaved beforehand.");
  EXPECT_FALSE(CompressTrace_DataFile(t[0], 2));
  EXPECT_EQ(notebook->alerts.back(), "Compress trace: interleaved traces must be de-interleaved beforehand.");
}

}  // namespace
