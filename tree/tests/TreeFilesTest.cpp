#include "tree/TreeFiles.h"

#include "platform/FileSys.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records of the test trees: mark word, value, value * 1000 at 0, 4 and 8 in
// both layouts; the codec swaps them for files of the other byte order.
struct Rec {
  uint32_t mark;
  int32_t value;
  int32_t thousand;
};

int32_t Swap(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }

int swappedCalls = 0;
bool refuseValue13 = false;

bool FileToRam(void* record, int32_t, int32_t, bool swapped) {
  auto* r = static_cast<Rec*>(record);
  if (swapped) {
    ++swappedCalls;
    r->mark = static_cast<uint32_t>(Swap(static_cast<int32_t>(r->mark)));
    r->value = Swap(r->value);
    r->thousand = Swap(r->thousand);
  }
  return !(refuseValue13 && r->value == 13);
}

std::array<uint8_t, 4096> image;
bool RamToFile(void* record, int32_t level, void*& out) {
  (void)level;
  image.fill(0);
  std::memcpy(image.data(), record, sizeof(Rec));
  out = image.data();
  return true;
}

constexpr std::array<int32_t, 5> kSizes = {16, 16, 24, 16, 20};

class TreeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScratchDir_TreeTest();
    path = dir + "data.pul";
    tree = Fresh("FilesTest.VX");
    root = Create_Tree(tree, nullptr);
    static_cast<Rec*>(root)->value = 1;
  }
  void TearDown() override {
    ClearFaultPlan_FileSys();
    Shutdown_Tree(tree);
    Shutdown_Tree(loaded);
    RemoveScratch_TreeTest(dir);
  }

  Tree Fresh(const char* heap) {
    return Define_Tree(StrRef::FromC(heap), 5, kSizes, kSizes, FileToRam, RamToFile, nullptr);
  }
  TreeNode Add(TreeNode parent, int32_t value) {
    TreeNode n = Create_Tree(tree, parent);
    static_cast<Rec*>(n)->value = value;
    static_cast<Rec*>(n)->thousand = value * 1000;
    return n;
  }
  static int32_t Value(TreeNode n) { return n == nullptr ? -1 : static_cast<Rec*>(n)->value; }

  // Loads path into `loaded`; returns the code.
  int32_t Load(const std::string& file, int32_t tableEntries = 5) {
    Shutdown_Tree(loaded);
    loaded = Fresh("FilesLoaded.VX");
    std::vector<int32_t> sizes(static_cast<std::size_t>(tableEntries), 0);
    lroot = nullptr;
    return Load_TreeFiles(StrRef(file), nullptr, loaded, levels, sizes, lroot);
  }

  // Values of every node of a loaded tree in pre-order.
  static void Walk(TreeNode n, std::vector<int32_t>& out) {
    out.push_back(Value(n));
    for (int32_t i = 1; i <= Entries_Tree(n); ++i) Walk(Get_Tree(n, i), out);
  }
  std::vector<int32_t> LoadedValues() {
    std::vector<int32_t> out;
    if (lroot != nullptr) Walk(lroot, out);
    return out;
  }

  std::string dir, path;
  Tree tree = nullptr, loaded = nullptr;
  TreeNode root = nullptr, lroot = nullptr;
  int32_t levels = 0;
};

TEST_F(TreeFilesTest, StoredFileStartsWithMagicAndMatchesTheIndependentReader) {
  TreeNode g = Add(root, 2);
  TreeNode s = Add(g, 3);
  Add(Add(s, 4), 5);
  TreeNode hidden = Add(g, 6);
  Add(hidden, 7);
  SetStore_Tree(hidden, false);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0) << Error_Tree;
  const auto bytes = ReadBytes_TreeTest(path);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
            (std::vector<uint8_t>{'e', 'e', 'r', 'T', 5, 0, 0, 0}));
  EXPECT_EQ(RunPython_TreeTest("tree_file.py", "read " + path),
            "order=le levels=5 sizes=16,16,24,16,20\n"
            "0 1 0 1\n1 2 2000 1\n2 3 3000 1\n3 4 4000 1\n4 5 5000 0\n"
            "end=" + std::to_string(bytes.size()) + "\n");
  EXPECT_EQ(tree->storedEnd, static_cast<int32_t>(bytes.size()));
  EXPECT_GT(Header_Tree(s)->filePosition, 0);
  EXPECT_EQ(Header_Tree(hidden)->filePosition, 0);

  ASSERT_EQ(Load(path), 0) << Error_Tree;
  EXPECT_EQ(levels, 5);
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Header_Tree(lroot)->filePosition, 0);
  EXPECT_EQ(loaded->storedEnd, 0);
}

TEST_F(TreeFilesTest, BigEndianFixtureLoadsWithHostOrderCounts) {
  const std::string be = dir + "be.tree";
  RunPython_TreeTest("tree_file.py",
                     "write-be " + be + " 16,16,24 \"[1, [[2, [[3, []], [4, []]]], [5, []]]]\"");
  ASSERT_EQ(ReadBytes_TreeTest(be)[0], 'T');
  bool swapped = false;
  std::array<int32_t, 5> sizes{};
  std::array<uint8_t, 8> block{};
  int32_t blockLength = 8;
  ASSERT_EQ(LoadInfo_TreeFiles(StrRef(be), nullptr, levels, sizes, swapped, block.data(), blockLength), 0);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(levels, 3);
  EXPECT_EQ(sizes[2], 24);
  EXPECT_EQ(block[7], 1);  // the root's value as it stands in the file

  swappedCalls = 0;
  ASSERT_EQ(Load(be), 0) << Error_Tree;
  EXPECT_EQ(swappedCalls, 5);
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Entries_Tree(lroot), 2);
  EXPECT_EQ(Entries_Tree(Get_Tree(lroot, 1)), 2);
  EXPECT_EQ(static_cast<Rec*>(Get_Tree(Get_Tree(lroot, 1), 2))->thousand, 4000);
}

TEST_F(TreeFilesTest, ShorterRecordsZeroExtendLongerRecordsAreCut) {
  const std::array<int32_t, 2> ram = {16, 632};
  struct Case {
    int32_t fileSize;
  };
  for (const Case c : {Case{600}, Case{700}}) {
    const std::string file = dir + "sizes" + std::to_string(c.fileSize);
    // 0xAB fills the file records so that every byte read can be told from
    // the zeros of the extension.
    std::vector<uint8_t> bytes = {'e', 'e', 'r', 'T', 2, 0, 0, 0, 16, 0, 0, 0};
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(c.fileSize >> (8 * k)));
    bytes.insert(bytes.end(), 16, 0);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    bytes.insert(bytes.end(), static_cast<std::size_t>(c.fileSize), 0xAB);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    WriteBytes_TreeTest(file, bytes);
    Tree t = Define_Tree("ZeroExtend.VX", 2, ram, ram, nullptr, nullptr, nullptr);
    std::array<int32_t, 2> sizes{};
    TreeNode r = nullptr;
    ASSERT_EQ(Load_TreeFiles(StrRef(file), nullptr, t, levels, sizes, r), 0) << Error_Tree;
    const auto* rec = static_cast<const uint8_t*>(Get_Tree(r, 1));
    const int32_t read = std::min(c.fileSize, 632);
    EXPECT_EQ(rec[read - 1], 0xAB) << c.fileSize;
    if (read < 632) {
      EXPECT_EQ(rec[read], 0);
      EXPECT_EQ(rec[631], 0);
    }
    Shutdown_Tree(t);
  }
}

TEST_F(TreeFilesTest, HeaderFailures) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t entries;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {{'e', 'e', 'r', 'T', 4, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0}, 3, -2,
       "Tree.Load - illegal number of levels: 4,3"},
      {{'e', 'e', 'r', 'T', 0, 0, 0, 0}, 5, -2, "Tree.Load - illegal number of levels: 0,5"},
      {{'e', 'e', 'r', 'T', 9, 0, 0, 0}, 9, -2, "Tree.Load - illegal number of levels: 9,9"},
      {{'X', 'e', 'r', 'T', 1, 0, 0, 0}, 5, -1, "Tree.Load - not a Tree file"},
      {{'e', 'e'}, 5, -39, "Tree.Load - reading magic number failed"},
  };
  for (const Case& c : cases) {
    const std::string file = dir + "bad";
    WriteBytes_TreeTest(file, c.bytes);
    EXPECT_EQ(Load(file, c.entries), c.code) << c.text;
    EXPECT_STREQ(Error_Tree, c.text);
    EXPECT_EQ(GetRoot_Tree(loaded), nullptr);
  }
  EXPECT_NE(Load(dir + "missing"), 0);
  EXPECT_STREQ(Error_Tree, "Tree.Load - opening file failed");
}

// Damaged files are refused with words; nothing is read past the end and
// nothing is allocated for counts that the file cannot hold.
TEST_F(TreeFilesTest, DamagedFilesAreRefused) {
  TreeNode g = Add(root, 2);
  Add(Add(Add(g, 3), 4), 5);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);
  const auto good = ReadBytes_TreeTest(path);
  const std::size_t rootCount = 8 + 4 * 5 + 16;       // count of the root's children
  const std::size_t traceCount = good.size() - 4;     // count of the trace's children
  auto patched = [&](std::size_t at, int32_t v) {
    auto b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {patched(rootCount, 0x7fffffff), "Tree.LoadRecord: more children than the file holds"},
      {patched(rootCount, 5), "Tree.LoadRecord: more children than the file holds"},
      {patched(rootCount, 3), "Tree.LoadRead failed (1): end of file"},
      {patched(rootCount, -1), "Tree.LoadRecord: negative number of children"},
      {patched(traceCount, 1), "Tree.LoadRecord: children below the deepest level"},
      {patched(8, -16), "Tree.Load - illegal level size"},
      {patched(8, 0x7ffffff0), "Tree.LoadRead failed (3): end of file"},
      {std::vector<uint8_t>(good.begin(), good.end() - 10), "Tree.LoadRecord: more children than the file holds"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 8 + 20 + 8), "Tree.LoadRead failed (1): end of file"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 8 + 20 + 16 + 2),
       "Tree.LoadRecord - reading number of children failed"},
  };
  for (const Case& c : cases) {
    WriteBytes_TreeTest(dir + "damaged", c.bytes);
    EXPECT_NE(Load(dir + "damaged"), 0) << c.text;
    EXPECT_EQ(std::string(Error_Tree).rfind(c.text, 0), 0u) << Error_Tree << " / " << c.text;
    EXPECT_EQ(GetRoot_Tree(loaded), nullptr);
  }
  // A file of fewer levels whose deepest records claim children.
  std::vector<uint8_t> two = {'e', 'e', 'r', 'T', 2, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0};
  two.insert(two.end(), 12, 0);
  two.insert(two.end(), {1, 0, 0, 0});
  two.insert(two.end(), 12, 0);
  two.insert(two.end(), {1, 0, 0, 0});
  two.insert(two.end(), 16, 0);
  WriteBytes_TreeTest(dir + "two", two);
  EXPECT_EQ(Load(dir + "two"), -1);
  EXPECT_STREQ(Error_Tree, "Tree.LoadRecord: children below the deepest level");
}

TEST_F(TreeFilesTest, CodecRefusalDeletesThePartialTree) {
  Add(root, 12);
  Add(root, 13);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);
  refuseValue13 = true;
  EXPECT_EQ(Load(path), -1);
  refuseValue13 = false;
  EXPECT_STREQ(Error_Tree, "Tree.LoadRecord: converting file to RAM failed");
  EXPECT_EQ(lroot, nullptr);
  EXPECT_EQ(GetRoot_Tree(loaded), nullptr);
}

// A series of sweeps under the newest series, appended one by one.
class AppendTest : public TreeFilesTest {
 protected:
  void SetUp() override {
    TreeFilesTest::SetUp();
    group = Add(root, 2);
    series = Add(group, 3);
    Add(Add(series, 100), 1000);
    ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), 0) << Error_Tree;
  }
  TreeNode AddSweep(int32_t v) {
    TreeNode sweep = Add(series, v);
    Add(sweep, v * 10);
    Add(sweep, v * 10 + 1);
    return sweep;
  }
  TreeNode group = nullptr, series = nullptr;
};

TEST_F(AppendTest, AppendChangesOnlyTheParentCountAndTheTail) {
  const auto before = ReadBytes_TreeTest(path);
  const int32_t countAt = Header_Tree(series)->filePosition + kSizes[2];
  TreeNode sweep = AddSweep(101);
  bool appendable = false;
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, sweep, appendable));
  EXPECT_TRUE(appendable);
  ASSERT_EQ(Append_TreeFiles(tree, sweep), 0) << Error_Tree;
  const auto after = ReadBytes_TreeTest(path);
  ASSERT_EQ(after.size(), before.size() + (16 + 4) + 2 * (20 + 4));
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) changed.push_back(i);
  }
  EXPECT_EQ(changed, (std::vector<std::size_t>{static_cast<std::size_t>(countAt)}));
  EXPECT_EQ(after[countAt], 2);
  EXPECT_EQ(Header_Tree(sweep)->filePosition, static_cast<int32_t>(before.size()));
  EXPECT_EQ(tree->storedEnd, static_cast<int32_t>(after.size()));
  EXPECT_TRUE(CheckAppend_TreeFiles(tree, sweep, appendable) == false);
  EXPECT_STREQ(Error_Tree, "Tree.Append: target already stored");
  ASSERT_EQ(Load(path), 0);
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 2, 3, 100, 1000, 101, 1010, 1011}));
}

TEST_F(AppendTest, AppendRefusals) {
  // A new series under an older group, and (mended) a sweep under a series
  // that is still the last of its level while a later group ends the file.
  TreeNode g2 = Add(root, 20);
  ASSERT_EQ(Append_TreeFiles(tree, g2), 0) << Error_Tree;
  TreeNode lateSeries = Add(group, 4);
  EXPECT_EQ(Append_TreeFiles(tree, lateSeries), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: illegal parent");
  TreeNode lateSweep = Add(series, 200);
  EXPECT_EQ(tree->lastStored[2], series);
  EXPECT_EQ(Append_TreeFiles(tree, lateSweep), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: illegal parent");
  const auto size = ReadBytes_TreeTest(path).size();
  EXPECT_EQ(tree->storedEnd, static_cast<int32_t>(size));
  TreeNode rootless = root;
  bool appendable = true;
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, rootless, appendable));
  EXPECT_STREQ(Error_Tree, "Tree.Append: target already stored");
  EXPECT_FALSE(CheckAppend_TreeFiles(nullptr, root, appendable));
  EXPECT_STREQ(Error_Tree, "Tree.Append: NIL handle");
  EXPECT_FALSE(CheckAppend_TreeFiles(tree, nullptr, appendable));
  EXPECT_STREQ(Error_Tree, "Tree.Append: NIL target");
}

TEST_F(AppendTest, DeletingTheLastSweepMakesTheSeriesUnwritten) {
  TreeNode sweep = Get_Tree(series, 1);
  Delete_Tree(tree, sweep);
  TreeNode fresh = AddSweep(7);
  bool appendable = true;
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, fresh, appendable));
  EXPECT_FALSE(appendable);
  EXPECT_EQ(Append_TreeFiles(tree, fresh), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: not allowed");
}

// The newest stored nodes and the path that ends the file must never name
// a deleted node: its memory is handed out again for the next new nodes.
TEST_F(AppendTest, DeletedNodesAreNoLongerTheLastStored) {
  TreeNode sweep = Get_Tree(series, 1);
  TreeNode trace = Get_Tree(sweep, 1);
  ASSERT_EQ(tree->lastStored[3], sweep);
  ASSERT_EQ(tree->lastStored[4], trace);
  TreeNode gone = series;
  Delete_Tree(tree, gone);
  for (int32_t level : {2, 3, 4}) EXPECT_EQ(GetLastStored_TreeFiles(tree, level), nullptr) << level;
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), group);
  EXPECT_EQ(tree->lastPathLevel, 1);
  EXPECT_EQ(tree->lastPath[1], group);
  // New nodes take the freed memory; none of them counts as stored.
  series = Add(group, 4);
  AddSweep(7);
  for (int32_t level : {2, 3, 4}) EXPECT_EQ(GetLastStored_TreeFiles(tree, level), nullptr) << level;
  // Deleting a node off the path leaves the newest stored nodes alone.
  TreeNode g2 = Add(root, 20);
  ASSERT_EQ(Append_TreeFiles(tree, g2), 0) << Error_Tree;
  TreeNode older = group;
  Delete_Tree(tree, older);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 1), g2);
  EXPECT_EQ(tree->lastPathLevel, 1);
  Delete_Tree(tree, root);
  EXPECT_EQ(tree->lastPathLevel, -1);
  for (int32_t level = 0; level < 5; ++level) EXPECT_EQ(tree->lastStored[level], nullptr) << level;
}

TEST_F(AppendTest, BundleStoreLeavesNothingToAppendTo) {
  ByteFile bundle;
  ASSERT_TRUE(Open_IOBytes(StrRef(dir + "bundle.dat"), nullptr, 27, bundle));
  std::vector<uint8_t> head(256, 0);
  ASSERT_TRUE(Write_IOBytes(bundle, 256, head.data()));
  Close_TreeFiles(tree);
  int32_t length = 0;
  ASSERT_EQ(StoreToBundle_TreeFiles(bundle, 256, tree, length), 0);
  EXPECT_EQ(length, static_cast<int32_t>(ReadBytes_TreeTest(path).size()));
  EXPECT_EQ(Header_Tree(series)->filePosition, 256 + 8 + 20 + 16 + 4 + 16 + 4);
  TreeNode sweep = AddSweep(9);
  bool appendable = true;
  ASSERT_TRUE(CheckAppend_TreeFiles(tree, sweep, appendable));
  EXPECT_FALSE(appendable);
  EXPECT_EQ(Append_TreeFiles(tree, sweep), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Append: not allowed");

  Shutdown_Tree(loaded);
  loaded = Fresh("FilesLoaded.VX");
  std::array<int32_t, 5> sizes{};
  TreeNode r = reinterpret_cast<TreeNode>(0x1);
  EXPECT_EQ(LoadFromBundle_TreeFiles(bundle, 0, loaded, levels, sizes, r), 0);
  EXPECT_EQ(r, reinterpret_cast<TreeNode>(0x1));
  ASSERT_EQ(LoadFromBundle_TreeFiles(bundle, 256, loaded, levels, sizes, lroot), 0) << Error_Tree;
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 2, 3, 100, 1000}));
  int32_t position = 0;
  ASSERT_TRUE(GetPosition_IOBytes(bundle, position));
  EXPECT_EQ(position, 256 + length);
  Close_IOBytes(bundle);
}

// A failed write at any step of an append leaves the file as it was and the
// new nodes unwritten, so the same append can be tried again.
TEST_F(AppendTest, FailedAppendLeavesFileAndTreeInStep) {
  for (int32_t failAt = 1; failAt <= 2; ++failAt) {
    const auto before = ReadBytes_TreeTest(path);
    const int32_t end = tree->storedEnd;
    TreeNode sweep = AddSweep(200 + failAt);
    FaultPlan_FileSys plan;
    plan.failWriteAt = failAt;
    plan.writeCode = kDiskFull_FileSys;
    SetFaultPlan_FileSys(plan);
    EXPECT_EQ(Append_TreeFiles(tree, sweep), -34) << failAt;
    ClearFaultPlan_FileSys();
    EXPECT_EQ(tree->storedEnd, end);
    EXPECT_EQ(Header_Tree(sweep)->filePosition, 0);
    EXPECT_EQ(Header_Tree(Get_Tree(sweep, 2))->filePosition, 0);
    ASSERT_EQ(Load(path), 0) << Error_Tree;
    std::vector<int32_t> values = LoadedValues();
    EXPECT_EQ(std::count(values.begin(), values.end(), 200 + failAt), 0);
    // The file reads as before: its count still matches its records.
    auto after = ReadBytes_TreeTest(path);
    after.resize(before.size());
    EXPECT_EQ(after, before);
    ASSERT_EQ(Append_TreeFiles(tree, sweep), 0) << Error_Tree;
    ASSERT_EQ(Load(path), 0);
    values = LoadedValues();
    EXPECT_EQ(std::count(values.begin(), values.end(), 200 + failAt), 1);
  }
}

// The machine stops after N writes while sweeps are appended: whatever N, the
// file loads, with every sweep whose append finished before the crash.
TEST_F(AppendTest, CrashAfterAnyWriteKeepsEverySweepBeforeIt) {
  const auto start = ReadBytes_TreeTest(path);
  for (int32_t crashAfter = 0; crashAfter <= 12; ++crashAfter) {
    WriteBytes_TreeTest(path, start);
    Shutdown_Tree(tree);
    tree = Fresh("FilesTest.VX");
    root = Create_Tree(tree, nullptr);
    static_cast<Rec*>(root)->value = 1;
    group = Add(root, 2);
    series = Add(group, 3);
    Add(Add(series, 100), 1000);
    ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), 0);
    FaultPlan_FileSys plan;
    plan.crashAfterWrites = crashAfter;
    SetFaultPlan_FileSys(plan);
    int32_t finished = 0;
    for (int32_t k = 1; k <= 5; ++k) {
      if (Append_TreeFiles(tree, AddSweep(100 + k)) == 0 && WriteCount_FileSys() <= crashAfter) finished = k;
    }
    ClearFaultPlan_FileSys();
    ASSERT_EQ(Load(path), 0) << "crash after " << crashAfter << ": " << Error_Tree;
    TreeNode s = Get_Tree(Get_Tree(lroot, 1), 1);
    ASSERT_EQ(Entries_Tree(s), 1 + finished) << crashAfter;
    for (int32_t k = 1; k <= Entries_Tree(s); ++k) {
      EXPECT_EQ(Value(Get_Tree(s, k)), 99 + k);
      if (k > 1) {
        EXPECT_EQ(Entries_Tree(Get_Tree(s, k)), 2);
      }
    }
  }
}

TEST_F(AppendTest, OverwriteAndReplace) {
  TreeNode sweep = AddSweep(101);
  ASSERT_EQ(Append_TreeFiles(tree, sweep), 0);
  // Rewriting the newest sweep with a third trace moves the stored end.
  Add(sweep, 1012);
  const int32_t end = tree->storedEnd;
  ASSERT_EQ(Overwrite_TreeFiles(tree, sweep), 0) << Error_Tree;
  EXPECT_EQ(tree->storedEnd, end + 20 + 4);
  ASSERT_EQ(Load(path), 0);
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 2, 3, 100, 1000, 101, 1010, 1011, 1012}));
  // An older sweep is not last.
  EXPECT_EQ(Overwrite_TreeFiles(tree, Get_Tree(series, 1)), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite: not last node");
  // Replace rewrites one record in place.
  static_cast<Rec*>(series)->value = 33;
  const auto before = ReadBytes_TreeTest(path);
  ASSERT_EQ(Replace_TreeFiles(StrRef(path), nullptr, tree, series), 0);
  const auto after = ReadBytes_TreeTest(path);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(after[Header_Tree(series)->filePosition + 4], 33);
  int differing = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
  EXPECT_EQ(differing, 1);
  TreeNode unwritten = Add(series, 5);
  EXPECT_EQ(Replace_TreeFiles(StrRef(path), nullptr, tree, unwritten), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace: target never stored");
  Reset_TreeFiles(tree);
  EXPECT_EQ(Replace_TreeFiles(StrRef(path), nullptr, tree, series), 0);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 2), nullptr);
  EXPECT_EQ(Overwrite_TreeFiles(tree, sweep), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Overwrite - file not open");
}

// Rewriting the newest series raises its count at the start of its block
// while the new sweep lands behind the old end; the machine stopping after any
// write of it leaves a file that loads, with the new sweep or without it.
TEST_F(AppendTest, CrashDuringOverwriteKeepsTheStoredSeries) {
  for (int32_t k = 0; k < 3000; ++k) AddSweep(200 + k);  // a block of several pieces
  TreeNode extra = AddSweep(9000);
  for (int32_t crashAfter = 0; crashAfter <= 3; ++crashAfter) {
    SetStore_Tree(extra, false);
    ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), 0) << Error_Tree;
    SetStore_Tree(extra, true);
    FaultPlan_FileSys crash;
    crash.crashAfterWrites = crashAfter;
    SetFaultPlan_FileSys(crash);
    ASSERT_EQ(Overwrite_TreeFiles(tree, series), 0) << Error_Tree;
    const bool complete = WriteCount_FileSys() <= crashAfter;
    ClearFaultPlan_FileSys();
    ASSERT_EQ(Load(path), 0) << crashAfter << ": " << Error_Tree;
    const TreeNode loadedSeries = Get_Tree(Get_Tree(lroot, 1), 1);
    ASSERT_EQ(Entries_Tree(loadedSeries), complete ? 3002 : 3001) << crashAfter;
    EXPECT_EQ(Value(Get_Tree(loadedSeries, Entries_Tree(loadedSeries))), complete ? 9000 : 3199) << crashAfter;
  }
}

// A store replaces the file only when it is complete: a failure or a crash at
// any write leaves the tree file that was there before.
// A link planted under the name of the store's file beside (by a partner
// that may write into the data folder, say) is replaced, never written
// through: the file it points to stays as it was, or is never made.
TEST_F(TreeFilesTest, AStoreNeverWritesThroughALinkPlantedBesideIt) {
  namespace fs = std::filesystem;
  Add(root, 2);
  const fs::path outside = fs::path(dir) / "outside";
  const fs::path nowhere = fs::path(dir) / "nowhere";
  WriteBytes_TreeTest(outside.string(), {'k', 'e', 'e', 'p'});
  for (const fs::path& target : {outside, nowhere}) {
    fs::remove(path + ".new");
    fs::create_symlink(target, path + ".new");
    ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0) << target << Error_Tree;
    EXPECT_FALSE(fs::is_symlink(path)) << target;
    ASSERT_EQ(Load(path), 0) << target << Error_Tree;
    EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 2})) << target;
  }
  EXPECT_EQ(ReadBytes_TreeTest(outside.string()), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(TreeFilesTest, InterruptedStoreKeepsThePreviousFile) {
  Add(root, 2);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);
  const auto before = ReadBytes_TreeTest(path);
  for (int32_t k = 0; k < 4000; ++k) Add(Get_Tree(root, 1), k);  // several pieces of writing
  FaultPlan_FileSys fail;
  fail.failWriteAt = 2;
  fail.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(fail);
  EXPECT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), -34);
  ClearFaultPlan_FileSys();
  EXPECT_EQ(tree->storedEnd, 0);
  EXPECT_EQ(ReadBytes_TreeTest(path), before);
  EXPECT_FALSE(ReadBytes_TreeTest(path + ".new").size() > 0);
  for (int32_t crashAfter = 0; crashAfter <= 3; ++crashAfter) {
    FaultPlan_FileSys crash;
    crash.crashAfterWrites = crashAfter;
    SetFaultPlan_FileSys(crash);
    Store_TreeFiles(StrRef(path), nullptr, tree, true);
    // The machine stops right after write number crashAfter: the rename
    // behind the last write is lost with it.
    const bool complete = WriteCount_FileSys() < crashAfter;
    ClearFaultPlan_FileSys();
    ASSERT_EQ(Load(path), 0) << crashAfter << Error_Tree;
    if (complete) {
      EXPECT_EQ(Entries_Tree(Get_Tree(lroot, 1)), 4000) << crashAfter;
    } else {
      EXPECT_EQ(ReadBytes_TreeTest(path), before) << crashAfter;
    }
  }
}

// Trees of every opened file come and go under the same names; the memory of
// the buffer heap must come back each time.
TEST_F(TreeFilesTest, RepeatedLoadsGiveTheirMemoryBack) {
  TreeNode group = Add(root, 2);
  for (int k = 0; k < 300; ++k) Add(group, k);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);
  int64_t total0 = 0, used0 = 0;
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(Load(path), 0);
    Shutdown_Tree(loaded);
    int64_t total = 0, used = 0, freeBytes = 0;
    GetMemoryInfo_Buffer(total, used, freeBytes);
    if (round == 2) {
      total0 = total;
      used0 = used;
    } else if (round > 2) {
      EXPECT_EQ(total, total0) << round;
      EXPECT_EQ(used, used0) << round;
    }
  }
}

int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
  return n;
}

// A data file's trees are redefined under the same heap names for every file
// opened; the tree file that the old tree kept open is closed, not lost.
TEST_F(TreeFilesTest, RedefiningUnderTheSameNameClosesTheOldTreeFile) {
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), 0);
  const int open = OpenDescriptors();
  Tree again = Fresh("FilesTest.VX");
  EXPECT_EQ(OpenDescriptors(), open - 1);
  tree = again;
  EXPECT_EQ(GetRoot_Tree(tree), nullptr);
}

TEST_F(TreeFilesTest, ReplaceReopensAClosedFileAndBundleFailuresReset) {
  TreeNode g = Add(root, 2);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, true), 0);
  EXPECT_FALSE(tree->treeFile.open);
  static_cast<Rec*>(g)->value = 22;
  ASSERT_EQ(Replace_TreeFiles(StrRef(path), nullptr, tree, g), 0) << Error_Tree;
  EXPECT_TRUE(tree->treeFile.open);
  ASSERT_EQ(Load(path), 0);
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 22}));

  int32_t blockLength = 16;
  bool swapped = true;
  std::array<int32_t, 5> sizes{};
  ASSERT_EQ(LoadInfo_TreeFiles(StrRef(path), nullptr, levels, sizes, swapped, nullptr, blockLength), 0);
  EXPECT_EQ(blockLength, 0);
  EXPECT_FALSE(swapped);

  ByteFile bundle;
  ASSERT_TRUE(Open_IOBytes(StrRef(dir + "bundle.dat"), nullptr, 27, bundle));
  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  SetFaultPlan_FileSys(plan);
  int32_t length = 99;
  EXPECT_EQ(StoreToBundle_TreeFiles(bundle, 256, tree, length), kIOError_FileSys);
  ClearFaultPlan_FileSys();
  EXPECT_EQ(length, 0);
  EXPECT_EQ(tree->storedEnd, 0);
  EXPECT_FALSE(tree->treeFile.open);
  EXPECT_EQ(GetLastStored_TreeFiles(tree, 0), nullptr);
  Close_IOBytes(bundle);
}

// A node left out of a store keeps no place in the file just written: its
// old position lies inside some other record there, and rewriting it in place
// would overwrite that record.
TEST_F(TreeFilesTest, NodesLeftOutOfAStoreLoseTheirOldPlace) {
  TreeNode first = Add(root, 2);
  Add(first, 20);
  Add(root, 3);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), 0);
  ASSERT_TRUE(IsStored_TreeFiles(Get_Tree(first, 1)));
  SetStore_Tree(first, false);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, tree, false), 0);
  EXPECT_FALSE(IsStored_TreeFiles(first));
  EXPECT_FALSE(IsStored_TreeFiles(Get_Tree(first, 1)));
  const auto stored = ReadBytes_TreeTest(path);
  static_cast<Rec*>(first)->value = 99;
  EXPECT_EQ(Replace_TreeFiles(StrRef(path), nullptr, tree, first), -1);
  EXPECT_STREQ(Error_Tree, "Tree.Replace: target never stored");
  EXPECT_EQ(ReadBytes_TreeTest(path), stored);
  EXPECT_EQ(Overwrite_TreeFiles(tree, first), -1);
  EXPECT_EQ(ReadBytes_TreeTest(path), stored);
  ASSERT_EQ(Load(path), 0);
  EXPECT_EQ(LoadedValues(), (std::vector<int32_t>{1, 3}));
  // Taken back into the tree, it is a node that can be appended, not one
  // that claims to be in the file already.
  SetStore_Tree(first, true);
  bool appendable = false;
  EXPECT_TRUE(CheckAppend_TreeFiles(tree, first, appendable)) << Error_Tree;
  EXPECT_TRUE(appendable);
}

TEST_F(TreeFilesTest, ListingOfATwoLevelFile) {
  const std::array<int32_t, 2> sizes = {8, 12};
  Tree t = Define_Tree("List.VX", 2, sizes, sizes, nullptr, nullptr, nullptr);
  TreeNode r = Create_Tree(t, nullptr);
  static_cast<int32_t*>(r)[0] = 7;
  Create_Tree(t, r);
  ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, t, true), 0);
  Shutdown_Tree(t);
  NotebookCapture_TreeTest notebook;
  List_TreeFiles(StrRef(path));
  EXPECT_EQ(notebook.lines, (std::vector<std::string>{
                                "  -> levels: 2;  sizes: 8, 12;  swap: FALSE; version: 7",
                                "level: 0;  file offset: 16;  children: 1",
                                "  level: 1;  file offset: 28;  children: 0",
                                "total file length: 44",
                            }));
  notebook.lines.clear();
  List_TreeFiles(StrRef(dir + "nothing"));
  EXPECT_EQ(notebook.lines, (std::vector<std::string>{"Error 1: file not opened."}));
}

// Record sizes and child counts come from the file: a negative size once made
// a node point back at itself and the listing never ended.
TEST_F(TreeFilesTest, ListingStopsAtNegativeSizesAndCounts) {
  struct Case {
    std::vector<int32_t> words;
    std::string last;
  };
  const std::vector<Case> cases = {
      {{Magic_TreeFiles, 2, 8, -4, 7, 0, 0, 0x7fffffff}, "Error 6: negative record size."},
      {{Magic_TreeFiles, 1, 4, 7, -3}, "level: 0;  file offset: 12;  children: -3 -> negative number of children."},
  };
  for (const Case& c : cases) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.words.data(), sizeof(int32_t), c.words.size(), f);
    std::fclose(f);
    NotebookCapture_TreeTest notebook;
    List_TreeFiles(StrRef(path));
    ASSERT_FALSE(notebook.lines.empty());
    EXPECT_EQ(notebook.lines.back(), c.last);
  }
}

}  // namespace
