/*
 * Tests the amplifier tree: the default root filled from the global settings, lookups of series
 * and states by number, the byte layout of stored root and state records, loading files of the
 * native and the swapped byte order, the questions asked for other file versions and the checksum
 * of state records. The tree under test lives in the global handle and is built fresh in each
 * SetUp. Each Load defines a separate three-level tree with the file converters, so a stored file
 * can be compared field by field or byte by byte with what was written.
 */
#include "tree/AmplTree.h"

#include "settings/Setup.h"
#include "tree/AmplTreeFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

class AmplTreeTest : public ::testing::Test {
 protected:
  // The settings and globals must be set before FillDefaultRoot_AmplTree, because the root fields
  // checked in DefaultRootAndLookups are taken from them when the root is filled.
  void SetUp() override {
    InitModule_AmplTreeFile();
    State_StimBase.glp = false;
    dir = ScratchDir_TreeTest();
    path = dir + "data.amp";
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.ADBoard = 1;
    ProgramKind_StimBase = 2;
    std::strcpy(TextVersion_StimBase, "v1.0");
    std::strcpy(State_StimBase.amplifierName, "YMP16");
    ASSERT_TRUE(DefineTree_AmplTree(h().amplTree));
    h().amplRoot = Create_Tree(h().amplTree, nullptr);
    FillDefaultRoot_AmplTree(h().amplRoot);
  }
  // Both trees are shut down and the globals that other tests read are reset, since they are
  // process-wide and outlive the fixture.
  void TearDown() override {
    Shutdown_Tree(h().amplTree);
    h().amplRoot = nullptr;
    Shutdown_Tree(loaded);
    ProgramKind_StimBase = 0;
    State_StimBase.glp = false;
    RemoveScratch_TreeTest(dir);
  }
  // The functions under test take no tree argument (GetSeries_AmplTree takes only numbers), so
  // they reach the tree through this global handle.
  static TreeHandle& h() { return State_StimBase.handle; }

  // Each state gets values derived from the series number and its own index, so records can be
  // told apart after a load: series 1, state 2 gets oldIntSolution 12, lockIn value 0.5 and state
  // bytes i + 2.
  TreeNode AddSeries(int32_t number, int32_t states) {
    auto* s = static_cast<AmplTreeSeries*>(Create_Tree(h().amplTree, h().amplRoot));
    s->seriesNumber = number;
    for (int32_t k = 1; k <= states; ++k) {
      auto* st = static_cast<AmplTreeState*>(Create_Tree(h().amplTree, s));
      st->stateNumber = k;
      st->stateFlag = 1;
      st->oldIntSolution = 10 * number + k;
      st->lockIn.values[6] = 0.25 * k;
      st->lockIn.flags[1] = true;
      for (int i = 0; i < 400; ++i) st->state.bytes[i] = static_cast<uint8_t>(i + k);
    }
    return s;
  }
  // Each call drops the tree of the previous load first. The result is Load_TreeFiles' code: 0 on
  // success and -1 when a question is declined.
  int32_t Load(const std::string& file) {
    Shutdown_Tree(loaded);
    loaded = Define_Tree("AmplLoaded.VX", 3, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                         RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
    std::array<int32_t, 3> sizes{};
    int32_t levels = 0;
    lroot = nullptr;
    return Load_TreeFiles(StrRef(file), nullptr, loaded, levels, sizes, lroot);
  }

  std::string dir, path;
  Tree loaded = nullptr;
  TreeNode lroot = nullptr;
};

// Two series share number 1: a lookup returns the first one, and state index 0 or one past the
// last state gives nullptr. Deleting the series referenced by number 1 leaves two entries, with
// the first series still found and the twin no longer in slot 2.
TEST_F(AmplTreeTest, DefaultRootAndLookups) {
  const auto& r = *static_cast<AmplTreeRoot*>(h().amplRoot);
  EXPECT_EQ(r.version, 1000);
  EXPECT_EQ(r.amplifierModel, 3);
  EXPECT_EQ(r.interfaceType, 1);
  EXPECT_EQ(r.programKind, 3);
  EXPECT_STREQ(r.programVersion, "v1.0");
  EXPECT_STREQ(r.amplifierName, "YMP16");
  TreeNode first = AddSeries(1, 2);
  TreeNode twin = AddSeries(1, 1);
  AddSeries(2, 1);
  EXPECT_EQ(GetSeries_AmplTree(1), first);
  EXPECT_EQ(GetSeries_AmplTree(3), nullptr);
  EXPECT_EQ(GetState_AmplTree(1, 0), nullptr);
  EXPECT_EQ(GetState_AmplTree(1, 2), Get_Tree(first, 2));
  EXPECT_EQ(GetState_AmplTree(1, 3), nullptr);
  PulsedSeries pulsed{};
  pulsed.amplStateRef = 1;
  DeleteSeries_AmplTree(&pulsed);
  EXPECT_EQ(Entries_Tree(h().amplRoot), 2);
  EXPECT_EQ(GetSeries_AmplTree(1), first);
  EXPECT_NE(Get_Tree(h().amplRoot, 2), twin);
}

TEST_F(AmplTreeTest, StateRecordLayoutAndBothByteOrders) {
  AddSeries(1, 2);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, h().amplTree, true), 0) << Error_Tree;
  const auto bytes = ReadBytes_TreeTest(path);
  TreeNode state = Get_Tree(Get_Tree(h().amplRoot, 1), 1);
  const int32_t at = Header_Tree(state)->filePosition;
  EXPECT_EQ(bytes[at + 8], 1);
  // The loop below checks every byte of the three zero ranges; this line only reports the bounds
  // by index when they differ.
  for (int32_t i : {9, 15, 84, 111, 520, 555}) EXPECT_EQ(bytes[at + i], 0) << i;
  for (int32_t from : {9, 84, 520}) {
    const int32_t to = from == 9 ? 15 : from == 84 ? 111 : 555;
    for (int32_t i = from; i <= to; ++i) ASSERT_EQ(bytes[at + i], 0) << i;
  }
  // The state block starts at record offset 112, and its byte 0 is 0 + k with k = 1.
  EXPECT_EQ(bytes[at + 112], 1);    // the state block
  const int32_t rootAt = Header_Tree(h().amplRoot)->filePosition;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[rootAt + 8])), "v1.0");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[rootAt + 40])), "YMP16");
  // The bytes following the two strings hold model 3, interface 1 and program kind 3, then zero
  // padding.
  EXPECT_EQ((std::vector<uint8_t>(&bytes[rootAt + 72], &bytes[rootAt + 80])),
            (std::vector<uint8_t>{3, 1, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes[at + 16 + 65], 1);  // lock-in flag 2

  ASSERT_EQ(Load(path), 0) << Error_Tree;
  // 1 marks a file of the native byte order and 2 a swapped one. Only a swapped load puts a line
  // into the notebook, as the two captures show.
  EXPECT_EQ(LoadResult_AmplTreeFile, 1);
  const auto* loadedState = static_cast<AmplTreeState*>(Get_Tree(Get_Tree(lroot, 1), 1));
  EXPECT_EQ(std::memcmp(loadedState, state, sizeof(AmplTreeState)), 0);
  {
    NotebookCapture_TreeTest ui;
    TreeLoadResult_AmplTree();
    EXPECT_TRUE(ui.lines.empty());
  }

  const std::string swapped = dir + "swapped.amp";
  // A helper script rewrites the stored file in the other byte order.
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + swapped + " amp");
  ASSERT_EQ(Load(swapped), 0) << Error_Tree;
  EXPECT_EQ(LoadResult_AmplTreeFile, 2);
  const auto* s2 = static_cast<AmplTreeState*>(Get_Tree(Get_Tree(lroot, 1), 2));
  EXPECT_EQ(s2->stateNumber, 2);
  // These values come from AddSeries with number 1 and k = 2 (10 x 1 + 2 and 0.25 x 2), so they
  // prove the fields were turned back and not merely read.
  EXPECT_EQ(s2->oldIntSolution, 12);
  EXPECT_EQ(s2->lockIn.values[6], 0.5);
  EXPECT_TRUE(s2->lockIn.flags[1]);
  NotebookCapture_TreeTest ui;
  TreeLoadResult_AmplTree();
  EXPECT_EQ(ui.lines, (std::vector<std::string>{" \".amp\"-file swapped. "}));
}

// A file of the other byte order: states of the YMP layout (and the default
// states that share it) are turned field by field and stored again as they
// were; a state of a layout unknown here is refused for writing rather than
// written in the wrong order or as zeros.
TEST_F(AmplTreeTest, OtherByteOrderKeepsTheStateBlocks) {
  TreeNode series = AddSeries(1, 2);
  auto* ymp = static_cast<AmplTreeState*>(Get_Tree(series, 1));
  auto* standard = static_cast<AmplTreeState*>(Get_Tree(series, 2));
  // The first bytes of the state block name its layout, and byte 371 chooses between the two
  // variants described in the trailing comments.
  std::memcpy(ymp->state.bytes, "YMP_v9\0\0", 8);
  ymp->state.bytes[371] = 0;  // 64-bit C-slow and G-series
  std::memcpy(standard->state.bytes, "AMPL_v9\0", 8);
  standard->state.bytes[371] = 1;  // four 32-bit reals at 80
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, h().amplTree, true), 0) << Error_Tree;
  const auto stored = ReadBytes_TreeTest(path);
  const std::string swapped = dir + "swapped.amp";
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + swapped + " amp");
  // The swapped file must really differ; otherwise the round trip below would prove nothing.
  ASSERT_NE(ReadBytes_TreeTest(swapped), stored);
  ASSERT_EQ(Load(swapped), 0) << Error_Tree;
  EXPECT_EQ(LoadResult_AmplTreeFile, 2);
  EXPECT_EQ(std::memcmp(Get_Tree(Get_Tree(lroot, 1), 1), ymp, sizeof(AmplTreeState)), 0);
  EXPECT_EQ(std::memcmp(Get_Tree(Get_Tree(lroot, 1), 2), standard, sizeof(AmplTreeState)), 0);
  const std::string again = dir + "again.amp";
  ASSERT_EQ(Store_TreeFiles(StrRef(again), nullptr, loaded, true), 0) << Error_Tree;
  // Storing the tree loaded from the swapped file reproduces the native file byte for byte.
  EXPECT_EQ(ReadBytes_TreeTest(again), stored);

  // Another layout: loaded as it is, never written.
  std::memcpy(ymp->state.bytes, "KELO", 4);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, h().amplTree, true), 0) << Error_Tree;
  RunPython_TreeTest("pulsed_file.py", "swap " + path + " " + swapped + " amp");
  ASSERT_EQ(Load(swapped), 0) << Error_Tree;
  NotebookCapture_TreeTest ui;
  // The refusal surfaces both as a failed store with the tree's error text and as an alert.
  EXPECT_NE(Store_TreeFiles(StrRef(again), nullptr, loaded, true), 0);
  EXPECT_STREQ(Error_Tree, "Tree.Store - RamToFile failed");
  ASSERT_FALSE(ui.alertLines.empty());
  EXPECT_EQ(ui.alertLines.back(),
            "Amplifier state of a file of the other byte order in an unknown layout: the file is not written.");
  // The failed store leaves the file written earlier untouched.
  EXPECT_EQ(ReadBytes_TreeTest(again), stored);
}

// Versions 9 and 1000 load silently, 950 asks with a default of yes, and 5 and 1001 ask with a
// default of no. The expected code assumes the capture answers each question with its default.
TEST_F(AmplTreeTest, VersionQuestionsAndVersionWritten) {
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, h().amplTree, true), 0);
  const int32_t at = Header_Tree(h().amplRoot)->filePosition;
  struct Case {
    int32_t version;
    bool asked;
    bool yesDefault;
    const char* text;
  };
  const Case cases[] = {
      {9, false, false, ""},
      {950, true, true, "This is an older \"amp\"-file version (v950).\rLoad anyway?"},
      {5, true, false, "This is an unknown \"amp\"-file version (v5).\rLoad anyway?"},
      {1001, true, false, "This is an unknown \"amp\"-file version (v1001).\rLoad anyway?"},
  };
  for (const Case& c : cases) {
    auto bytes = ReadBytes_TreeTest(path);
    // The version is the first four bytes of the root record, patched in native order.
    std::memcpy(bytes.data() + at, &c.version, 4);
    WriteBytes_TreeTest(path, bytes);
    NotebookCapture_TreeTest ui;
    const int32_t code = Load(path);
    ASSERT_EQ(ui.questions.size(), c.asked ? 1u : 0u) << c.version;
    if (c.asked) {
      EXPECT_EQ(ui.questions[0], c.text);
      EXPECT_EQ(ui.questionDefaults[0], c.yesDefault);
    }
    EXPECT_EQ(code, c.asked && !c.yesDefault ? -1 : 0) << c.version << Error_Tree;
  }
  // The root loaded with version 9 is written back as 1000.
  int32_t nine = 9;
  auto bytes = ReadBytes_TreeTest(path);
  std::memcpy(bytes.data() + at, &nine, 4);
  WriteBytes_TreeTest(path, bytes);
  ASSERT_EQ(Load(path), 0);
  // The loaded root keeps the old version in memory; only the stored copy carries 1000.
  EXPECT_EQ(static_cast<AmplTreeRoot*>(lroot)->version, 9);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, loaded, true), 0);
  int32_t written = 0;
  std::memcpy(&written, ReadBytes_TreeTest(path).data() + at, 4);
  EXPECT_EQ(written, 1000);
}

TEST_F(AmplTreeTest, ShortStateRecordsOfOlderFilesSkipTheChecksum) {
  AddSeries(1, 1);
  // The flag is set before storing so that the stored state records carry their checksum.
  State_StimBase.glp = true;
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, h().amplTree, true), 0);
  ASSERT_EQ(Load(path), 0) << Error_Tree;
  // The same file with 540-byte state records: the checksum field is gone.
  const std::string old = dir + "old.amp";
  // The script cuts the level-2 records from 560 to 540 bytes; with one state, the file shrinks by
  // exactly 20 bytes, as the next line checks.
  RunPython_TreeTest("tree_file.py", "resize " + path + " " + old + " 2 540");
  auto bytes = ReadBytes_TreeTest(old);
  ASSERT_EQ(bytes.size(), ReadBytes_TreeTest(path).size() - 20);
  NotebookCapture_TreeTest ui;
  ASSERT_EQ(Load(old), 0) << Error_Tree;
  EXPECT_TRUE(ui.questions.empty());
  // While a changed byte in a full record is found.
  bytes = ReadBytes_TreeTest(path);
  // The index counts back 4 bytes plus one 560-byte record from the end of the file, then 200
  // bytes forward, which lands inside the last full state record.
  bytes[bytes.size() - 4 - 560 + 200] ^= 1;
  WriteBytes_TreeTest(path, bytes);
  // Declining the question after the CRC alert makes the load return -1.
  ui.answers = {false};
  EXPECT_EQ(Load(path), -1);
  EXPECT_EQ(ui.alertLines.back(), "Loading Amplifier Tree: CRC error !");
}

}  // namespace
