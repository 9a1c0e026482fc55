/*
 * Tests the solution tree's file format by storing and loading it with Store_TreeFiles and
 * Load_TreeFiles and comparing the result with what the Python helper tree_file.py decodes or
 * writes. The cases cover a full round trip with exact bytes, both byte orders, the older root
 * layout, the question asked for other versions, and levels outside the tree.
 * LoadResult_SolutionFile reports the outcome: 1 for a little-endian load, 2 for a big-endian
 * load, 3 for a refusal or a cancel.
 */
#include "solutions/SolFile.h"
#include "solutions/Solution.h"
#include "solutions/SolutionFile.h"

#include "base/Bytes.h"
#include "base/Strings.h"
#include "tree/Tree.h"
#include "tree/TreeFiles.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class SolutionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Bytes();
    InitAllModules_SolFile();
    dir = ScratchDir_TreeTest();
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    RemoveScratch_TreeTest(dir);
  }

  // Shuts down any earlier tree before defining a new one, so Load can be called several times in
  // one test.
  void Define() {
    Shutdown_Tree(tree);
    root = nullptr;
    ASSERT_TRUE(DefineSolTree_SolFile(tree));
  }
  // Returns the status of Load_TreeFiles, 0 on success; the level count and sizes it fills in are
  // not checked.
  int32_t Load(const std::string& path) {
    Define();
    int32_t levels = 0, sizes[MaxLevels_Tree] = {};
    return Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root);
  }
  // Solution s and its chemical c, both by 1-based position.
  SolutionRecord& Sol(int32_t n) { return *static_cast<SolutionRecord*>(Get_Tree(root, n)); }
  ChemicalRecord& Chem(int32_t s, int32_t c) { return *static_cast<ChemicalRecord*>(Get_Tree(Get_Tree(root, s), c)); }
  // Runs the helper script's "sol" command on a stored file and returns its textual decoding.
  std::string Sol(const std::string& path) { return RunPython_TreeTest("tree_file.py", "sol " + path); }

  std::string dir;
  Tree tree = nullptr;
  TreeNode root = nullptr;
  NotebookCapture_TreeTest notebook;
};

// Zero-fills the field and then copies at most `size` bytes, so a text as long as the field is
// stored without a terminating NUL.
void Put(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Reads a field that may not end in a NUL by stopping at `size`.
std::string Text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

TEST_F(SolutionFileTest, AStoredTreeReadsBackAndMatchesTheByteLayout) {
  Define();
  root = Create_Tree(tree, nullptr);
  auto& r = *static_cast<SolutionRootRecord*>(root);
  r.version = 7;  // always stored as the current version
  Put(r.baseFileName, sizeof r.baseFileName, "/lab/Base.sol");
  auto& s = *static_cast<SolutionRecord*>(Create_Tree(tree, root));
  s.number = 12;
  const std::string longName(80, 'N');  // fills its field without a NUL
  Put(s.name, sizeof s.name, longName);
  s.numericValue = 0.0018;
  Put(s.numericName, sizeof s.numericName, "Free Ca");
  s.pH = 7.2;
  Put(s.pHCompound, sizeof s.pHCompound, std::string(30, 'P'));
  s.osmolarity = 0.285;
  for (auto [c, name] : {std::pair{0.14, "NaCl"}, std::pair{0.0025, "KCl"}}) {
    auto& chem = *static_cast<ChemicalRecord*>(Create_Tree(tree, &s));
    chem.concentration = c;
    Put(chem.name, sizeof chem.name, name);
  }
  const std::string path = dir + "/base.sol";
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);

  // The root is written with version 1000 whatever value it held, and the whole file takes 364
  // bytes.
  EXPECT_EQ(Sol(path),
            "root 1000 \"/lab/Base.sol\"\n"
            "solution 12 \"" +
                longName + "\" 0.0018 \"Free Ca\" 7.2 \"" + std::string(30, 'P') +
                "\" 0.285 0\n"
                "chemical 0.14 \"NaCl\" 0\nchemical 0.0025 \"KCl\" 0\nend=364 size=364\n");
  const auto bytes = ReadBytes_TreeTest(path);
  // The offset adds up to 276, so this checks that bytes 310 through 315, inside the first stored
  // chemical, are zero.
  const std::size_t chemical = 8 + 12 + 88 + 4 + 160 + 4;
  for (std::size_t at = chemical + 34; at < chemical + 40; ++at) EXPECT_EQ(bytes[at], 0) << at;

  ASSERT_EQ(Load(path), 0);
  EXPECT_EQ(LoadResult_SolutionFile, 1);
  EXPECT_EQ(static_cast<SolutionRootRecord*>(root)->version, 1000);
  EXPECT_EQ(Text(Sol(1).name, 80), longName);
  EXPECT_EQ(Text(Sol(1).pHCompound, 30), std::string(30, 'P'));
  // The values come back as the 32-bit value widened to double, so reals are stored in 32 bits.
  EXPECT_EQ(Sol(1).pH, static_cast<double>(7.2f)) << "the nearest 32-bit real";
  EXPECT_EQ(Sol(1).osmolarity, static_cast<double>(0.285f));
  EXPECT_EQ(Chem(1, 2).concentration, static_cast<double>(0.0025f));
  EXPECT_EQ(Text(Chem(1, 2).name, 30), "KCl");
}

// Files of either byte order and the older root layout; the current root
// written in the other byte order carries its version in the 32-bit field,
// whose first two bytes are then zero.
TEST_F(SolutionFileTest, RootsOfEveryLayoutAndByteOrderLoadWithoutAQuestion) {
  struct Case {
    const char* order;
    int32_t version;
    uint8_t loadResult;
  };
  // Each pairing of byte order and root version; the expected load result tells the two byte
  // orders apart.
  for (const Case c : {Case{"le", 1000, 1}, Case{"be", 1000, 2}, Case{"le", 1, 1}, Case{"be", 1, 2}}) {
    SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.version));
    const std::string path = dir + "/in.sol";
    RunPython_TreeTest("tree_file.py", "write-sol " + path + " " + c.order + " " + std::to_string(c.version) +
                                           " OldBase '[[4,\"Ringer\",0.5,\"Ca\",7.2,\"NaOH\",0.3,[[0.14,\"NaCl\"]]]]'");
    notebook.questions.clear();
    ASSERT_EQ(Load(path), 0);
    // Neither version 1000 nor version 1 prompts a question, in either byte order.
    EXPECT_TRUE(notebook.questions.empty()) << notebook.questions.front();
    EXPECT_EQ(LoadResult_SolutionFile, c.loadResult);
    EXPECT_EQ(Text(static_cast<SolutionRootRecord*>(root)->baseFileName, 80), "OldBase");
    EXPECT_EQ(Sol(1).number, 4);
    EXPECT_EQ(Sol(1).numericValue, 0.5);
    EXPECT_EQ(Text(Chem(1, 1).name, 30), "NaCl");
    EXPECT_EQ(Chem(1, 1).concentration, static_cast<double>(0.14f));
    // Stored again, the older root takes the current layout.
    const std::string out = dir + "/out.sol";
    ASSERT_EQ(Store_TreeFiles(StrRef(out), nullptr, tree, true), 0);
    // The root read from either layout is written back as version 1000.
    EXPECT_EQ(Sol(out).substr(0, 19), "root 1000 \"OldBase\"");
  }
}

TEST_F(SolutionFileTest, OtherVersionsAreAskedAboutAndNoFailsTheLoad) {
  struct Case {
    int32_t version;
    const char* question;
    bool yesIsDefault;
  };
  // Version 500 is asked about as older, with Yes as the default. Version 0, version -1, version
  // 1001 and version 32767 are asked about as unknown, with No as the default.
  const Case cases[] = {
      {500, "This is an older \"sol\"-file version (500).\rLoad anyway?", true},
      {0, "This is an unknown \"sol\"-file version (0).\rLoad anyway?", false},
      {-1, "This is an unknown \"sol\"-file version (-1).\rLoad anyway?", false},
      {1001, "This is an unknown \"sol\"-file version (1001).\rLoad anyway?", false},
      {32767, "This is an unknown \"sol\"-file version (32767).\rLoad anyway?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string path = dir + "/v.sol";
    RunPython_TreeTest("tree_file.py", "write-sol " + path + " le " + std::to_string(c.version) + " x '[]'");
    notebook.questions.clear();
    notebook.questionDefaults.clear();
    notebook.answers = {true};
    EXPECT_EQ(Load(path), 0);
    ASSERT_EQ(notebook.questions.size(), 1u);
    EXPECT_EQ(notebook.questions[0], c.question);
    EXPECT_EQ(notebook.questionDefaults[0], c.yesIsDefault);
    // Answering No fails the load, sets result 3 and writes an alert line.
    notebook.answers = {false};
    notebook.alertLines.clear();
    EXPECT_NE(Load(path), 0);
    EXPECT_EQ(LoadResult_SolutionFile, 3);
    EXPECT_EQ(notebook.alertLines, std::vector<std::string>{"User cancelled loading wrong version !"});
  }
}

TEST_F(SolutionFileTest, AnIllegalLevelIsRefused) {
  uint8_t image[160] = {};
  void* out = nullptr;
  // Level 3 for reading and level -1 for writing are both refused, and each refusal writes the
  // same notebook alert.
  EXPECT_FALSE(FileToRam_SolutionFile(image, 3, 160, false));
  EXPECT_EQ(LoadResult_SolutionFile, 3);
  EXPECT_FALSE(RamToFile_SolutionFile(image, -1, out));
  EXPECT_EQ(notebook.alertLines, (std::vector<std::string>{"Fatal error: Illegal Solution.Tree level!",
                                                           "Fatal error: Illegal Solution.Tree level!"}));
}

}  // namespace
