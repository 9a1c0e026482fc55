/*
 * Unit tests for the tree library. The TreeTest fixture defines a five-level tree named
 * "TreeTest.VX", creates its root, and shuts the tree down after each test. Add creates a child
 * and writes a tag into its record, and Tag reads that tag back, giving -1 for null, so tests can
 * identify nodes. The tests cover parameter checks and their error texts, child-vector growth,
 * 1-based entry numbers, insert and delete positions, mark-word bits, copies within and between
 * trees, navigation, the visitor, replacing one tree with another, and memory reuse.
 * TreeNavigation builds one fixed two-group tree in SetUp for the navigation tests.
 */
#include "tree/Tree.h"

#include "tree/TreeFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Five levels like the data tree: root, group, series, sweep, trace. Every
// record starts with the mark word and carries a tag to tell nodes apart.
struct Rec {
  uint32_t mark;
  int32_t tag;
};
// These serve as both the memory and the file record size for every level, and 16 bytes is enough
// to hold the 8-byte Rec.
constexpr std::array<int32_t, 5> kSizes = {16, 16, 16, 16, 16};

// Counts calls of the record-init callback passed to Define_Tree, so a test can show that copying
// does not call it.
int recordInits = 0;
void CountInit(void*, int32_t) { ++recordInits; }

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the fixture's tree is given CountInit; the other trees in these tests pass null
    // callbacks.
    tree = Define_Tree("TreeTest.VX", 5, kSizes, kSizes, nullptr, nullptr, CountInit);
    // Error_Tree is streamed into the failure message, so a failed define shows its reason.
    ASSERT_NE(tree, nullptr) << Error_Tree;
    // A null parent makes the root; a second such call returns null.
    root = Create_Tree(tree, nullptr);
  }
  void TearDown() override { Shutdown_Tree(tree); }

  TreeNode Add(TreeNode parent, int32_t tag) {
    // Create_Tree returns null when it refuses, for example below the deepest level, so the tag is
    // written only for a real node.
    TreeNode n = Create_Tree(tree, parent);
    if (n != nullptr) static_cast<Rec*>(n)->tag = tag;
    return n;
  }
  static int32_t Tag(TreeNode n) { return n == nullptr ? -1 : static_cast<Rec*>(n)->tag; }

  Tree tree = nullptr;
  TreeNode root = nullptr;
};

// Each error text lists the level count, then the number of memory sizes, then the number of file
// sizes, so any mismatch with the level count is refused.
TEST(TreeDefine, RefusesBadParametersWithTheirTexts) {
  struct Case {
    const char* name;
    int32_t levels;
    std::vector<int32_t> sizes;
    const char* text;
  };
  const std::vector<int32_t> nine(9, 8);
  const Case cases[] = {
      {"", 2, {8, 8}, "Define - empty heap name"},
      {"D.VX", 3, {8, 8}, "Define - illegal parameters: 3,2,2"},
      {"D.VX", 0, {8, 8}, "Define - illegal parameters: 0,2,2"},
      {"D.VX", -1, {8, 8}, "Define - illegal parameters: -1,2,2"},
      // Nine levels would write past the descriptor's eight-entry tables.
      {"D.VX", 9, nine, "Define - illegal parameters: 9,9,9"},
  };
  for (const Case& c : cases) {
    // Memory and file sizes are the same vector here, so the two counts in each text are always
    // equal.
    Tree t = Define_Tree(StrRef::FromC(c.name), c.levels, c.sizes, c.sizes, nullptr, nullptr, nullptr);
    EXPECT_EQ(t, nullptr) << c.text;
    EXPECT_STREQ(Error_Tree, c.text);
  }
  const std::vector<int32_t> eight(8, 8);
  // Eight levels is the largest count these cases show being accepted.
  Tree t = Define_Tree("D.VX", 8, eight, eight, nullptr, nullptr, nullptr);
  EXPECT_NE(t, nullptr);
  // A successful define leaves Error_Tree empty.
  EXPECT_STREQ(Error_Tree, "");
  Shutdown_Tree(t);
  // Shutdown_Tree takes the handle by reference and sets it to null.
  EXPECT_EQ(t, nullptr);
}

// Each level's record size is the larger of the two inputs: level 0 is max(40, 64) = 64 and level
// 1 is max(600, 500) = 600. The file size is kept apart, entries past the last level stay 0, and a
// new tree has storedEnd 0.
TEST(TreeDefine, RecordSizeIsTheLargerOfMemoryAndFile) {
  const std::array<int32_t, 2> ram = {40, 600};
  const std::array<int32_t, 2> file = {64, 500};
  Tree t = Define_Tree("Sizes.VX", 2, ram, file, nullptr, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->recordSize[0], 64);
  EXPECT_EQ(t->recordSize[1], 600);
  EXPECT_EQ(t->fileRecordSize[1], 500);
  EXPECT_EQ(t->recordSize[2], 0);
  EXPECT_EQ(t->storedEnd, 0);
  Shutdown_Tree(t);
}

// Levels count from 0 at the root, so the fourth Add lands on level 4, the deepest of five, and
// neither Create_Tree nor Insert_Tree will add below it.
TEST_F(TreeTest, RootIsUniqueAndDeepestLevelTakesNoChildren) {
  EXPECT_EQ(Create_Tree(tree, nullptr), nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), root);
  TreeNode n = root;
  for (int l = 1; l < 5; ++l) n = Add(n, l);
  EXPECT_EQ(GetLevel_Tree(n), 4);
  EXPECT_EQ(Create_Tree(tree, n), nullptr);
  EXPECT_EQ(Insert_Tree(tree, n, 1), nullptr);
}

// The child vector holds 8 entries at first, so the ninth child doubles it to 16. Entry numbers
// run from 1 to the count, and 0 or count + 1 give null.
TEST_F(TreeTest, NinthChildGrowsTheVectorAndKeepsIndices) {
  for (int i = 1; i <= 9; ++i) ASSERT_NE(Add(root, i), nullptr);
  EXPECT_EQ(Entries_Tree(root), 9);
  EXPECT_EQ(Header_Tree(root)->childCapacity, 16);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(Tag(Get_Tree(root, i)), i);
    EXPECT_EQ(GetEntry_Tree(Get_Tree(root, i)), i);
  }
  EXPECT_EQ(Get_Tree(root, 0), nullptr);
  EXPECT_EQ(Get_Tree(root, 10), nullptr);
}

TEST_F(TreeTest, InsertPositions) {
  for (int i = 1; i <= 3; ++i) Add(root, i);
  // count + 2 and 0 are refused; count + 1 appends.
  EXPECT_EQ(Insert_Tree(tree, root, 5), nullptr);
  EXPECT_EQ(Insert_Tree(tree, root, 0), nullptr);
  TreeNode last = Insert_Tree(tree, root, 4);
  ASSERT_NE(last, nullptr);
  static_cast<Rec*>(last)->tag = 4;
  // Inserting at position 1 shifts every sister up, and each one's entry number is renumbered to
  // match.
  TreeNode first = Insert_Tree(tree, root, 1);
  ASSERT_NE(first, nullptr);
  static_cast<Rec*>(first)->tag = 0;
  ASSERT_EQ(Entries_Tree(root), 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(Tag(Get_Tree(root, i)), i - 1);
    EXPECT_EQ(GetEntry_Tree(Get_Tree(root, i)), i);
  }
  // Inserting into a full vector of 8 opens the gap while doubling.
  for (int i = 5; i <= 7; ++i) Add(root, i);
  ASSERT_EQ(Header_Tree(root)->childCapacity, 8);
  // With 8 children and capacity 8, inserting at 3 gives 9 entries and a capacity of 16, and old
  // entries 3 to 8 become 4 to 9.
  TreeNode mid = Insert_Tree(tree, root, 3);
  ASSERT_NE(mid, nullptr);
  static_cast<Rec*>(mid)->tag = 100;
  EXPECT_EQ(Header_Tree(root)->childCapacity, 16);
  const int32_t expect[] = {0, 1, 100, 2, 3, 4, 5, 6, 7};
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(Tag(Get_Tree(root, i)), expect[i - 1]);
    EXPECT_EQ(GetEntry_Tree(Get_Tree(root, i)), i);
  }
  // Without parent only position 1 makes a root, and only when there is none.
  EXPECT_EQ(Insert_Tree(tree, nullptr, 2), nullptr);
  EXPECT_EQ(Insert_Tree(tree, nullptr, 1), nullptr);
}

// Delete_Tree clears the caller's handle and removes the node's subtree. Later sisters move down
// with renumbered entries, and the parent's filePosition resets to 0, so it no longer counts as
// stored.
TEST_F(TreeTest, DeleteMiddleOnlyAndRoot) {
  TreeNode a = Add(root, 1);
  TreeNode b = Add(root, 2);
  Add(root, 3);
  Add(b, 20);
  Header_Tree(root)->filePosition = 123;
  Delete_Tree(tree, b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Entries_Tree(root), 2);
  EXPECT_EQ(Tag(Get_Tree(root, 2)), 3);
  EXPECT_EQ(GetEntry_Tree(Get_Tree(root, 2)), 2);
  EXPECT_EQ(Header_Tree(root)->filePosition, 0);
  EXPECT_FALSE(IsStored_TreeFiles(root));

  TreeNode only = Add(a, 10);
  Header_Tree(a)->filePosition = 77;
  // Removing the last child frees the vector entirely, leaving capacity 0 and a null children
  // pointer.
  Delete_Tree(tree, only);
  EXPECT_EQ(Entries_Tree(a), 0);
  EXPECT_EQ(Header_Tree(a)->childCapacity, 0);
  EXPECT_EQ(Header_Tree(a)->children, nullptr);
  EXPECT_EQ(Header_Tree(a)->filePosition, 0);

  // Once the root is deleted the tree has no root, so Create_Tree with a null parent works again.
  Delete_Tree(tree, root);
  EXPECT_EQ(GetRoot_Tree(tree), nullptr);
  root = Create_Tree(tree, nullptr);
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), root);
}

// GetAncestor_Tree climbs the given number of levels. The trace node is on level 4, so 4 reaches
// the root and 5 or a negative count gives null. Every accessor returns 0 or false for null, and
// the setters accept null without failing.
TEST_F(TreeTest, AccessOfNullAndAncestors) {
  TreeNode g = Add(root, 1);
  TreeNode s = Add(g, 2);
  TreeNode w = Add(s, 3);
  TreeNode t = Add(w, 4);
  EXPECT_EQ(GetAncestor_Tree(t, 0), t);
  EXPECT_EQ(GetAncestor_Tree(t, 2), s);
  EXPECT_EQ(GetAncestor_Tree(t, 4), root);
  EXPECT_EQ(GetAncestor_Tree(t, 5), nullptr);
  EXPECT_EQ(GetAncestor_Tree(t, -1), nullptr);
  EXPECT_EQ(GetParent_Tree(nullptr), nullptr);
  EXPECT_EQ(Entries_Tree(nullptr), 0);
  EXPECT_EQ(GetEntry_Tree(nullptr), 0);
  EXPECT_EQ(GetLevel_Tree(nullptr), 0);
  EXPECT_FALSE(GetMark_Tree(nullptr));
  EXPECT_FALSE(GetStore_Tree(nullptr));
  SetMark_Tree(nullptr, true);
  SetStore_Tree(nullptr, false);
}

// Starting from mark 2, bit 1 set means the children are not shown. SetMark sets bit 0 (2 becomes
// 3), SetShowChildren(true) clears bit 1 (3 becomes 1), and SetMark(false) clears only bit 0,
// leaving the top bit alone.
TEST_F(TreeTest, MarkWordBits) {
  TreeNode g = Add(root, 1);
  static_cast<Rec*>(g)->mark = 2;
  EXPECT_FALSE(GetShowChildren_Tree(g));
  SetMark_Tree(g, true);
  EXPECT_EQ(static_cast<Rec*>(g)->mark, 3u);
  SetShowChildren_Tree(g, true);
  EXPECT_EQ(static_cast<Rec*>(g)->mark, 1u);
  static_cast<Rec*>(g)->mark |= 0x80000000u;
  SetMark_Tree(g, false);
  EXPECT_EQ(static_cast<Rec*>(g)->mark, 0x80000000u);
  EXPECT_TRUE(GetStore_Tree(g));
  SetStore_Tree(g, false);
  EXPECT_FALSE(GetStore_Tree(g));
  // Clearing the store flag is also recorded as notStored in the node header.
  EXPECT_EQ(Header_Tree(g)->notStored, 1);
}

// The series s on level 2 is copied under group g2 at position 1, which pushes g2's old child to
// entry 2. The copy keeps its tag and mark, gets a fresh filePosition of 0 and a set store flag,
// and does not call the init callback. Its children are copied with their parent set to the copy.
TEST_F(TreeTest, CopyKeepsRecordsAndMarksClearsFileState) {
  TreeNode g1 = Add(root, 1);
  TreeNode s = Add(g1, 2);
  Add(s, 3);
  Add(s, 4);
  SetMark_Tree(s, true);
  Header_Tree(s)->filePosition = 99;
  SetStore_Tree(s, false);
  TreeNode g2 = Add(root, 5);
  Add(g2, 6);
  const int before = recordInits;
  ASSERT_TRUE(Copy_Tree(tree, s, g2, 1));
  EXPECT_EQ(recordInits, before);
  TreeNode copy = Get_Tree(g2, 1);
  EXPECT_NE(copy, s);
  EXPECT_EQ(Tag(copy), 2);
  EXPECT_TRUE(GetMark_Tree(copy));
  EXPECT_EQ(Header_Tree(copy)->filePosition, 0);
  EXPECT_TRUE(GetStore_Tree(copy));
  EXPECT_EQ(GetParent_Tree(copy), g2);
  EXPECT_EQ(GetEntry_Tree(Get_Tree(g2, 2)), 2);
  ASSERT_EQ(Entries_Tree(copy), 2);
  EXPECT_EQ(Tag(Get_Tree(copy, 2)), 4);
  EXPECT_EQ(GetParent_Tree(Get_Tree(copy, 2)), copy);
  // Wrong level, bad positions.
  EXPECT_FALSE(Copy_Tree(tree, s, root, 1));
  // g2 now has 2 children, so only positions 1 to 3 are valid.
  EXPECT_FALSE(Copy_Tree(tree, s, g2, 4));
  EXPECT_FALSE(Copy_Tree(tree, s, g2, 0));
}

TEST_F(TreeTest, CopyBetweenTrees) {
  Tree other = Define_Tree("TreeTestOther.VX", 5, kSizes, kSizes, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  TreeNode oroot = Create_Tree(other, nullptr);
  TreeNode g = Add(root, 7);
  Add(g, 8);
  ASSERT_TRUE(Copy_Tree(other, g, oroot, 1));
  // The copy is still readable after the source tree is shut down. Shutdown also clears tree, so
  // TearDown gets null.
  Shutdown_Tree(tree);
  EXPECT_EQ(Tag(Get_Tree(Get_Tree(oroot, 1), 1)), 8);
  Shutdown_Tree(other);
}

// Root with two groups: group 1 has series A (sweeps 1,2), an empty series B
// and series C (sweep 3); group 2 has series D (sweep 4).
class TreeNavigation : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    g1 = Add(root, 100);
    TreeNode a = Add(g1, 10);
    w1 = Add(a, 1);
    w2 = Add(a, 2);
    empty = Add(g1, 11);
    TreeNode c = Add(g1, 12);
    w3 = Add(c, 3);
    g2 = Add(root, 200);
    TreeNode d = Add(g2, 13);
    w4 = Add(d, 4);
  }
  // Tags: g1 100, series A 10, empty B 11, C 12, g2 200, D 13; the sweeps w1 to w4 carry tags 1 to
  // 4 on level 3.
  TreeNode g1, g2, empty, w1, w2, w3, w4;
};

TEST_F(TreeNavigation, NextAndLastSisterCrossParentsAndSkipEmpty) {
  std::vector<int32_t> forward;
  // NextSister_Tree runs on past the last child of a parent. From w2 it skips the empty series B,
  // reaches w3 under C, then reaches w4 under the other group.
  for (TreeNode n = w1; n != nullptr; n = NextSister_Tree(n)) forward.push_back(Tag(n));
  EXPECT_EQ(forward, (std::vector<int32_t>{1, 2, 3, 4}));
  std::vector<int32_t> backward;
  for (TreeNode n = w4; n != nullptr; n = LastSister_Tree(n)) backward.push_back(Tag(n));
  EXPECT_EQ(backward, (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(NextSister_Tree(empty), Get_Tree(g1, 3));
  EXPECT_EQ(Tag(NextSister_Tree(Get_Tree(g1, 3))), 13);
  EXPECT_EQ(NextSister_Tree(nullptr), nullptr);
}

TEST_F(TreeNavigation, OnLevelSearchAndNextNode) {
  TreeNode n = root;
  // FirstOnLevel_Tree moves its reference argument to the first node found on the level asked for.
  // On failure the argument is left unchanged, and a node already deeper than the level stays
  // where it is.
  EXPECT_TRUE(FirstOnLevel_Tree(n, 3));
  EXPECT_EQ(n, w1);
  n = root;
  EXPECT_TRUE(LastOnLevel_Tree(n, 3));
  EXPECT_EQ(n, w4);
  n = empty;
  EXPECT_FALSE(FirstOnLevel_Tree(n, 3));
  EXPECT_EQ(n, empty);
  n = w2;
  EXPECT_TRUE(FirstOnLevel_Tree(n, 1));
  EXPECT_EQ(n, w2);
  EXPECT_EQ(SearchFirst_Tree(g1, 3), w1);
  EXPECT_EQ(SearchLast_Tree(g1, 3), w3);
  EXPECT_EQ(SearchFirst_Tree(empty, 3), nullptr);
  EXPECT_EQ(SearchLast_Tree(root, 1), g2);
  int32_t level = 3;
  // GetNextNode_Tree also writes the level of the node it returns: after sweep w2 comes the series
  // B, so level becomes 2.
  EXPECT_EQ(GetNextNode_Tree(w2, level), empty);
  EXPECT_EQ(level, 2);
  level = 3;
  EXPECT_EQ(GetNextNode_Tree(w4, level), nullptr);
  level = 3;
  EXPECT_EQ(GetLastNode_Tree(w1, level), nullptr);
  level = 1;
  EXPECT_EQ(GetLastNode_Tree(g2, level), g1);
}

// Records each visited tag with its level and returns false at tag 3, which stops the walk.
bool Collect(TreeNode node, void* data, int32_t level) {
  static_cast<std::vector<std::pair<int32_t, int32_t>>*>(data)->push_back({static_cast<Rec*>(node)->tag, level});
  return static_cast<Rec*>(node)->tag != 3;
}

TEST_F(TreeNavigation, VisitorMarkedOnlyAllAndStop) {
  std::vector<std::pair<int32_t, int32_t>> seen;
  SetMark_Tree(w2, true);
  // Passing false for the first flag visits marked nodes only, so only w2 is seen, on level 3.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(g1, &seen, 1, 5, false, true, Collect));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));
  seen.clear();
  // The walk goes in preorder and stops at tag 3 after 8 nodes, and the stop makes the whole call
  // return false.
  EXPECT_FALSE(DoInTargetAndChildren_Tree(root, &seen, 0, 5, true, true, Collect));
  EXPECT_EQ(seen.back().first, 3);
  EXPECT_EQ(seen.size(), 8u);  // root, g1, A, 1, 2, B, C, 3
  seen.clear();
  // The level range 0 to 1 yields the root and both groups.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(root, &seen, 0, 1, true, true, Collect));
  EXPECT_EQ(seen.size(), 3u);
  seen.clear();
  // With the last flag false only the target itself is visited.
  EXPECT_TRUE(DoInTargetAndChildren_Tree(root, &seen, 0, 5, true, false, Collect));
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(TreeTest, ReplaceDeleteMovesTheSourceUnderTheDestinationName) {
  Tree source = Define_Tree("ReplaceSource.VX", 5, kSizes, kSizes, nullptr, nullptr, nullptr);
  ASSERT_NE(source, nullptr);
  TreeNode sroot = Create_Tree(source, nullptr);
  static_cast<Rec*>(Create_Tree(source, sroot))->tag = 55;
  TreeNode droot = root;
  // On success both source handles are cleared, and droot is updated to the destination tree's new
  // root, which holds the source's content.
  ASSERT_TRUE(ReplaceDelete_Tree(source, sroot, tree, droot));
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(sroot, nullptr);
  EXPECT_EQ(droot, GetRoot_Tree(tree));
  EXPECT_EQ(Tag(Get_Tree(droot, 1)), 55);
  char heapPath[64] = {};
  GetSpec_Buffer(tree->heap, heapPath);
  // The destination heap keeps its own name, and the source heap can no longer be found by its
  // name.
  EXPECT_NE(std::string(heapPath).find("TreeTest.VX"), std::string::npos);
  EXPECT_EQ(Lookup_Buffer("ReplaceSource.VX"), nullptr);
}

// The test builds 200 groups of 50 series, then deletes and rebuilds them five times. The heap may
// grow by at most 64 KiB over the first build, which shows that freed records are reused.
TEST_F(TreeTest, ManyNodesAndDeletesReuseMemory) {
  std::vector<TreeNode> groups;
  for (int i = 0; i < 200; ++i) {
    TreeNode g = Add(root, i);
    for (int k = 0; k < 50; ++k) Add(g, k);
  }
  int64_t segBytes = 0, freeBytes = 0;
  int32_t segCount = 0, freeCount = 0;
  GetSize_Buffer(tree->heap, segBytes, segCount, freeBytes, freeCount);
  for (int round = 0; round < 5; ++round) {
    while (Entries_Tree(root) > 0) {
      TreeNode g = Get_Tree(root, 1);
      Delete_Tree(tree, g);
    }
    for (int i = 0; i < 200; ++i) {
      TreeNode g = Add(root, i);
      for (int k = 0; k < 50; ++k) Add(g, k);
    }
  }
  int64_t segBytes2 = 0;
  GetSize_Buffer(tree->heap, segBytes2, segCount, freeBytes, freeCount);
  EXPECT_LE(segBytes2, segBytes + 64 * 1024);
}

}  // namespace
