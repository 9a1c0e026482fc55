/*
 * Exercises the data-set store through the file I/O layer. Each test creates a data set in a fresh
 * folder and adds series and sweeps through the fixture helpers. It then checks what reached the
 * disk, either by reopening the set and comparing structure and samples or by reading sizes and
 * bytes directly. Closing with true folds the separate sub-files into the bundle, while closing
 * with false leaves only what earlier writes put there. A FaultPlan_FileSys makes a chosen open or
 * write fail, report disk full, or stop all writes after a count, and the capture object records
 * the alerts and answers the dialogs.
 */
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/MarkerBase.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/TreeFiles.h"
#include "tree/TreeTools.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the length Stat_FileSys reports for a regular file and -1 for any other kind, so one call
// tells an absent sub-file from a written one.
int64_t SizeOf(const std::string& path) {
  ItemKind_FileSys kind{};
  int64_t length = -1;
  Stat_FileSys(path, kind, length);
  return kind == ItemKind_FileSys::file ? length : -1;
}

// Reads the whole file as raw bytes; the stream yields nothing for a path it cannot open, giving
// an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StoreTest : public FileIOTest {
 protected:
  // Two series of three sweeps of two traces, acquired and closed.
  void AcquireTwoSeries() {
    for (int s = 0; s < 2; ++s) {
      TreeNode series = NewSeries();
      // Point counts run 200, 250, 300 and the base is 0.1 times (series + sweep), so the second
      // series' last sweep starts at 0.3; twelve traces in all.
      for (int w = 0; w < 3; ++w) AcquireSweep(series, 2, 200 + 50 * w, 0.1f * static_cast<float>(s + w));
    }
  }
};

TEST_F(StoreTest, ClosedDataSetOpensAgainWithEveryRecordAndSample) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireTwoSeries();
  TreeNode group = nullptr;
  // NewSeries uses the root's last group, so the next series lands in this second group.
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  AcquireSweep(NewSeries(), 3, 77, -2.0f);
  const auto structure = Structure();
  const auto samples = AllSamples();
  // Twelve traces from the two series plus three from the sweep in the new group.
  ASSERT_EQ(samples.size(), 15u);
  // Combining on close must remove all four sub-files, leaving only Cell.dat.
  CloseFiles_FileIO(true);
  EXPECT_EQ(SizeOf(Path("Cell.pul")), -1);
  EXPECT_EQ(SizeOf(Path("Cell.pgf")), -1);
  EXPECT_EQ(SizeOf(Path("Cell.amp")), -1);
  EXPECT_EQ(SizeOf(Path("Cell.mrk")), -1);

  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  EXPECT_EQ(h().dataFileKind, DataFileKind::Dat2);
  EXPECT_EQ(Structure(), structure);
  EXPECT_EQ(AllSamples(), samples);
  EXPECT_EQ(Count(1), 2);
  // NewSeries makes one stimulation and one amplifier record per series, and there are three
  // series.
  EXPECT_EQ(Entries_Tree(h().stimRoot), 3);
  EXPECT_EQ(Entries_Tree(h().amplRoot), 3);
}

TEST_F(StoreTest, TheIndependentReaderFindsTheBundleAndItsSamples) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireTwoSeries();
  const auto samples = AllSamples();
  std::vector<std::string> traceArguments;
  // Walks every level-4 record in order, as Count does, passing each trace's offset, points and
  // kind with a 0.001 factor so the script can decode samples without the tree.
  for (TreeNode t = SearchFirst_Tree(h().pulsedRoot, 4); t != nullptr && GetLevel_Tree(t) == 4; t = NextSister_Tree(t)) {
    const auto& tr = *static_cast<PulsedTrace*>(t);
    traceArguments.push_back(std::to_string(tr.dataOffset) + "," + std::to_string(tr.dataPoints) + ",0," +
                             std::to_string(tr.dataKind) + ",0.001,0");
  }
  CloseFiles_FileIO(true);
  std::string arguments = Path("Cell.dat");
  for (const auto& s : traceArguments) arguments += " " + s;
  const std::string out = RunPython_FileIOTest("tree/tests/data_file.py", arguments);
  std::istringstream lines(out);
  std::string header;
  std::getline(lines, header);
  // The first output line describes the bundle header; the following lines hold one trace's
  // samples each.
  EXPECT_NE(header.find("header DAT2"), std::string::npos) << header;
  EXPECT_NE(header.find("items=10"), std::string::npos);
  EXPECT_NE(header.find("item0=256,"), std::string::npos);
  EXPECT_NE(header.find(",.pul"), std::string::npos);
  EXPECT_NE(header.find(",.mrk"), std::string::npos);
  for (const auto& trace : samples) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    for (float expected : trace) {
      double v = 0;
      values >> v;
      // The tolerance stays below the 0.001 factor handed to the reader.
      EXPECT_NEAR(v, expected, 0.0006);
    }
  }
  // The pulsed sub-file is a "Tree" file the other reader walks: 1 root,
  // 1 group, 2 series, 6 sweeps, 12 traces.
  BundleHeader bundle{};
  const auto bytes = Bytes(Path("Cell.dat"));
  // The header is copied straight from the file's first bytes; item 1 must be the pulsed tree,
  // which the level counts below confirm.
  std::memcpy(&bundle, bytes.data(), sizeof bundle);
  const BundleItem& item = bundle.bundleItems[1];
  {
    std::ofstream out(Path("sub.pul"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data() + item.start), item.length);
  }
  const std::string tree = RunPython_FileIOTest("tree/tests/tree_file.py", "read " + Path("sub.pul"));
  EXPECT_NE(tree.find("levels=5"), std::string::npos) << tree;
  int perLevel[5] = {};
  std::istringstream records(tree);
  std::string record;
  while (std::getline(records, record)) {
    // Counts only lines that start with a level digit 0 to 4 followed by a space.
    if (!record.empty() && record[0] >= '0' && record[0] <= '4' && record[1] == ' ') ++perLevel[record[0] - '0'];
  }
  EXPECT_EQ(perLevel[0], 1);
  EXPECT_EQ(perLevel[1], 1);
  EXPECT_EQ(perLevel[2], 2);
  EXPECT_EQ(perLevel[3], 6);
  EXPECT_EQ(perLevel[4], 12);
  // The reader's end offset must equal the item length, so the extracted sub-file holds no stray
  // bytes.
  EXPECT_NE(tree.find("end=" + std::to_string(item.length)), std::string::npos);
}

TEST_F(StoreTest, FirstSweepStoresEverythingLaterSweepsOnlyAppend) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  AcquireSweep(series, 2, 100, 0.0f);
  // The first sweep writes every tree file, not only the pulsed one.
  const int64_t first = SizeOf(Path("Cell.pul"));
  ASSERT_GT(first, 0);
  EXPECT_GT(SizeOf(Path("Cell.pgf")), 0);
  EXPECT_GT(SizeOf(Path("Cell.amp")), 0);
  const auto before = Bytes(Path("Cell.pul"));
  AcquireSweep(series, 2, 100, 1.0f);
  // One sweep record and two trace records, each with its child count.
  EXPECT_EQ(SizeOf(Path("Cell.pul")), first + (352 + 4) + 2 * (512 + 4));
  const auto after = Bytes(Path("Cell.pul"));
  int changed = 0;
  // Only the old length is compared; the bytes past it are the appended records.
  for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  EXPECT_LE(changed, 4);  // only the series' stored-children count
}

TEST_F(StoreTest, ANewGroupIsNeverAppendedButStoredWithItsFirstSweep) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(NewSeries(), 1, 30, 0.0f);
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 2, 0));
  TreeNode series = NewSeries();
  char error[128] = {};
  // The check succeeds while neither the group nor the new series has been written yet.
  ASSERT_TRUE(CheckAppend_FileIO(group, series, error));
  // Stored without the new series, and so without its group.
  EXPECT_FALSE(IsStored_TreeFiles(series));
  EXPECT_FALSE(IsStored_TreeFiles(group));
  // The series is marked for storing, so its first sweep takes it and its group into the file.
  EXPECT_TRUE(GetStore_Tree(series));
  AcquireSweep(series, 1, 30, 1.0f);
  EXPECT_TRUE(IsStored_TreeFiles(series));
  EXPECT_TRUE(IsStored_TreeFiles(group));
  // A nil target fails and fills the error buffer with a fixed message.
  EXPECT_FALSE(CheckAppend_FileIO(nullptr, series, error));
  EXPECT_STREQ(error, "CheckAppend: target = nil");
}

TEST_F(StoreTest, OverwriteRewritesTheSeriesInPlaceAndReplaceOneRecord) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 30, 0.0f);
  TreeNode sweep = AcquireSweep(series, 1, 30, 1.0f);
  const int64_t size = SizeOf(Path("Cell.pul"));
  std::strcpy(static_cast<PulsedSeries*>(series)->comment, "second probe");
  // Passing true rewrites the series in place, so the file size must stay the same.
  AppendSweep_FileIO(GetParent_Tree(series), series, sweep, true);
  EXPECT_EQ(SizeOf(Path("Cell.pul")), size);
  TreeNode trace = Get_Tree(sweep, 1);
  static_cast<PulsedTrace*>(trace)->zeroOffset = 0.25;
  // Rewrites just this trace's record; the reopen below proves the new offset reached the file.
  ReplaceTrace_FileIO(trace);
  EXPECT_EQ(SizeOf(Path("Cell.pul")), size);
  CloseFiles_FileIO(false);  // only what reached the files counts
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  // Group 1, series 1; then trace 1 of sweep 2 is the replaced one.
  TreeNode loaded = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  EXPECT_STREQ(static_cast<PulsedSeries*>(loaded)->comment, "second probe");
  EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(Get_Tree(loaded, 2), 1))->zeroOffset, 0.25);
}

TEST_F(StoreTest, WithoutBundleTheSeparateFilesStayBesideADat1File) {
  // Settings are global, and SetUp resets bundling to true before every test.
  Settings_Setup.UseBundle = false;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireTwoSeries();
  const auto samples = AllSamples();
  CloseFiles_FileIO(true);
  for (const char* ext : {".pul", ".pgf", ".amp", ".mrk"}) EXPECT_GT(SizeOf(Path(std::string("Cell") + ext)), 0) << ext;
  // No ".onl" file may be left beside the others.
  EXPECT_EQ(SizeOf(Path("Cell.onl")), -1);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  EXPECT_EQ(h().dataFileKind, DataFileKind::Dat1);
  EXPECT_EQ(AllSamples(), samples);
}

TEST_F(StoreTest, CombiningThatFailsLeavesACompleteSetOfSeparateFiles) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireTwoSeries();
  const auto structure = Structure();
  const auto samples = AllSamples();
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;  // the first sub-file written behind the samples
  SetFaultPlan_FileSys(plan);
  CloseFiles_FileIO(true);
  ClearFaultPlan_FileSys();
  // When combining fails, the store falls back to the separate files, which still open as a Dat1
  // set with unchanged data.
  EXPECT_TRUE(cap.Saw("Data stored, but combining to bundle file failed !"));
  for (const char* ext : {".pul", ".pgf", ".amp", ".mrk"}) EXPECT_GT(SizeOf(Path(std::string("Cell") + ext)), 0) << ext;
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  EXPECT_EQ(h().dataFileKind, DataFileKind::Dat1);
  EXPECT_EQ(Structure(), structure);
  EXPECT_EQ(AllSamples(), samples);
}

TEST_F(StoreTest, DiskFullIsTriedOnceMoreThenOffersAnotherPath) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 50, 0.0f);
  // Full once: the second attempt succeeds without a word.
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  // A single disk-full write is retried once by the store.
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  EXPECT_TRUE(StoreTree_FileIO(h().dataFileName, h().pulsedTree, ".pul"));
  EXPECT_TRUE(cap.alerts.empty());
  // Full on both attempts: reported, and "New Path" stores where the user says.
  plan.failOpenAt = 1;
  plan.openCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  // Answer 3 picks the new path and the queued file name is used as the destination.
  cap.choices = {3};
  cap.chosenFiles = {Path("Elsewhere.pul")};
  EXPECT_TRUE(StoreTree_FileIO(h().dataFileName, h().pulsedTree, ".pul"));
  ClearFaultPlan_FileSys();
  ASSERT_EQ(cap.alerts.size(), 1u);
  // rfind at position 0 returning 0 checks that the alert starts with this prefix.
  EXPECT_EQ(cap.alerts[0].rfind("Error storing \".pul\"-file: ", 0), 0u) << cap.alerts[0];
  EXPECT_GT(SizeOf(Path("Elsewhere.pul")), 0);
}

TEST_F(StoreTest, AbortLeavesTheTreeUnstoredAndReportsIt) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 50, 0.0f);
  FaultPlan_FileSys plan;
  plan.failOpenAt = 1;
  SetFaultPlan_FileSys(plan);
  cap.choices = {1};  // Abort
  EXPECT_FALSE(StoreTree_FileIO(h().dataFileName, h().pulsedTree, ".pul"));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(cap.Saw("Error storing \".pul\"-file: "));
  // Without dialogs only the notebook hears of it.
  cap.alerts.clear();
  // With dialogs off the store still fails, but no alert is raised.
  State_StimBase.dialogsAllowed = false;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(StoreTree_FileIO(h().dataFileName, h().pulsedTree, ".pul"));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(cap.alerts.empty());
}

TEST_F(StoreTest, AnAppendThatFailsIsReportedAndStoredWithTheNextUpdate) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 80, 0.0f);
  // The samples go in, the append of the sweep's records fails.
  TreeNode sweep = nullptr;
  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;  // the first write is the trace's samples
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  sweep = AcquireSweep(series, 1, 80, 2.0f);
  ClearFaultPlan_FileSys();
  ASSERT_NE(sweep, nullptr);
  // The failed append is reported as an alert line.
  EXPECT_FALSE(cap.alertLines.empty());
  const auto samples = AllSamples();
  // The update stores the sweep whose append failed, so both sweeps come back after reopening.
  DoUpdate_FileIO();
  CloseFiles_FileIO(true);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  EXPECT_EQ(Count(3), 2);
  EXPECT_EQ(AllSamples(), samples);
}

// Markers are appended to their file with every sweep. Deleting some must
// neither lead the next append into the freed records nor let them come back.
TEST_F(StoreTest, DeletedMarkersStayDeletedAndNewOnesReachTheFile) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  // Each marker is 79 copies of one letter, so a letter identifies it and any mixed text shows as
  // '?'.
  auto add = [](double time, char letter) {
    int32_t index = 0;
    char message[128] = {};
    const std::string text(79, letter);
    ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, time, StrRef(text), index, message)) << message;
  };
  // Markers 'a' to 'd' at times 100 to 400.
  for (int k = 1; k <= 4; ++k) add(100.0 * k, static_cast<char>('a' + k - 1));
  TreeNode series = NewSeries();
  AcquireSweep(series, 1, 30, 0.0f);  // the first sweep stores every tree
  AcquireSweep(series, 1, 30, 1.0f);
  DeleteMarker_MarkerProcs(1);
  DeleteMarker_MarkerProcs(2);  // the newest
  AcquireSweep(series, 1, 30, 2.0f);
  add(500.0, 'e');
  AcquireSweep(series, 1, 30, 3.0f);
  add(50.0, 'z');  // goes in front of the stored ones
  AcquireSweep(series, 1, 30, 4.0f);
  EXPECT_TRUE(cap.alertLines.empty()) << cap.alertLines.front();
  CloseFiles_FileIO(false);  // only what the appends wrote counts
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  std::string letters;
  for (int32_t i = 1; i <= Entries_Tree(h().markerRoot); ++i) {
    const auto* m = static_cast<const MarkerRecord*>(Get_Tree(h().markerRoot, i));
    // Reads the reopened markers in tree order.
    letters += std::string(m->text) == std::string(79, m->text[0]) ? m->text[0] : '?';
  }
  // 'b' and 'd' must be gone and 'z' sorts first by time.
  EXPECT_EQ(letters, "zace");
  // Five sweeps were acquired, all of them appended.
  EXPECT_EQ(Count(3), 5);
}

TEST_F(StoreTest, AKilledWriterLeavesEverySweepAppendedBeforeIt) {
  // The child sends each finished sweep number through this pipe, so the parent knows how many
  // appends were complete.
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(progress[0]);
    // Distinct exit codes for setup and pipe failure; otherwise the child loops until killed.
    if (!CreateDataSet("Killed.dat")) _exit(2);
    TreeNode series = NewSeries();
    for (int32_t n = 1;; ++n) {
      AcquireSweep(series, 2, 300, static_cast<float>(n % 7));
      if (write(progress[1], &n, sizeof n) != sizeof n) _exit(3);
    }
  }
  close(progress[1]);
  int32_t appended = 0;
  // Waits for 25 reports, leaving appended at 25.
  for (int i = 0; i < 25; ++i) ASSERT_EQ(read(progress[0], &appended, sizeof appended), static_cast<ssize_t>(sizeof appended));
  // SIGKILL stops the writer without any close or cleanup.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(progress[0]);
  ASSERT_TRUE(OpenDataSet("Killed.dat", false));
  // At least the reported sweeps are on disk, possibly more.
  EXPECT_GE(Count(3), appended);
  const auto samples = AllSamples();
  ASSERT_GE(samples.size(), static_cast<std::size_t>(2 * appended));
  for (int32_t n = 1; n <= appended; ++n) {
    const float base = static_cast<float>(n % 7);
    // Sample 0 of trace 0 is base + 0.001 × (-1000), so sweep 8 (base 1) starts at 0.0.
    EXPECT_NEAR(samples[2 * (n - 1)][0], base + 0.001f * static_cast<float>(-1000), 0.0006) << n;
  }
}

// The machine stops at the N-th write while sweeps are appended: what is on
// disk then opens with every sweep whose append had finished before.
TEST_F(StoreTest, AMachineStopAtAnyWriteKeepsEveryFinishedSweep) {
  // Each n places the stop at a different write, from the first onwards.
  for (int32_t n = 1; n <= 24; ++n) {
    const std::string name = "Stop" + std::to_string(n) + ".dat";
    ASSERT_TRUE(CreateDataSet(name));
    TreeNode series = NewSeries();
    // This first sweep is written before the plan is installed, so it always survives.
    AcquireSweep(series, 2, 40, 0.0f);
    FaultPlan_FileSys plan;
    plan.crashAfterWrites = n;
    SetFaultPlan_FileSys(plan);
    // Counts sweeps, including the first, whose writes all fell before the stop.
    int32_t finished = 1;
    for (int32_t w = 1; w <= 6; ++w) {
      AcquireSweep(series, 2, 40, static_cast<float>(w));
      // Every write of this sweep happened before the stop.
      if (WriteCount_FileSys() <= n) finished = w + 1;
    }
    ClearFaultPlan_FileSys();
    // Closes without combining, so only the appended writes count.
    CloseFiles_FileIO(false);
    ASSERT_TRUE(OpenDataSet(name, false)) << n;
    EXPECT_GE(Count(3), finished) << n;
    const auto samples = AllSamples();
    for (int32_t w = 0; w < finished; ++w) {
      // Sweep w (0-based) has base w - 1 except the first, whose base 0 gives -1; both follow w -
      // 1.
      EXPECT_NEAR(samples[2 * w][0], static_cast<float>(w) - 1.0f, 0.0006) << n << ' ' << w;
    }
    // Closes before the next n creates another set.
    CloseFiles_FileIO(false);
  }
}

}  // namespace
