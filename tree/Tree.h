// Fixed-record trees: every persistent structure of the program (data tree,
// stimulus pool, amplifier states, markers, analysis methods ...) is a tree of
// 1 to 8 levels with one record size per level, kept in a heap buffer of its
// own so that deleting the heap releases the whole tree. The library knows
// nothing of record contents except the mark word of trees that mark nodes.
#pragma once

#include "base/BaseTypes.h"
#include "base/Buffer.h"
#include "base/IOBytes.h"

#include <cstdint>
#include <span>

constexpr int32_t MaxLevels_Tree = 8;

// A node is handed out as the address of its record; the hidden header lies
// directly in front of it.
using TreeNode = void*;

// Converts the file image that was read into the record's own memory in place.
using FileToRamProc = bool (*)(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
// Builds the file image in a buffer of the codec and hands out its address.
using RamToFileProc = bool (*)(void* record, int32_t level, void*& image);
using RecordInitProc = void (*)(void* record, int32_t level);
using VisitProc = bool (*)(TreeNode node, void* data, int32_t level);

struct TreeNodeHeader {
  TreeNode parent;
  int32_t index;          // 1-based among the parent's children
  int32_t childCount;
  int32_t childCapacity;  // 0 when there is no vector
  TreeNode* children;
  int32_t filePosition;   // 0 = not written
  int32_t level;
  uint8_t notStored;      // 1 = leave this subtree out when storing
  uint8_t pad[23];
};
static_assert(sizeof(TreeNodeHeader) % 16 == 0, "records must stay 16-byte aligned");

struct TreeDescriptor {
  int32_t levels;
  int32_t recordSize[MaxLevels_Tree];      // max(memory size, file size)
  int32_t fileRecordSize[MaxLevels_Tree];
  TreeNode lastStored[MaxLevels_Tree];
  FileToRamProc fileToRam;
  RamToFileProc ramToFile;
  RecordInitProc recordInit;
  TreeNode root;
  BufferHandle heap;
  int32_t storedEnd;                       // logical file length; 0 = not stored
  ByteFile treeFile;
  // Ancestor chain (root first) of the record that ends the stored file: new
  // blocks may only go under one of these, or the file would be misread.
  TreeNode lastPath[MaxLevels_Tree];
  int32_t lastPathLevel;                   // -1 = none
  // Nodes of one level share one size: they are carved from larger blocks of
  // the heap and recycled per level, so a tree of a million nodes does not
  // cost a million heap allocations.
  void* freeNodes[MaxLevels_Tree];
  char* chunkNext;
  int32_t chunkLeft;
};
using Tree = TreeDescriptor*;

// Text of the last failure of Define_Tree and of the tree-file operations.
extern char Error_Tree[128];

// --- definition and release -------------------------------------------------

Tree Define_Tree(StrRef heapName, int32_t levels, std::span<const int32_t> ramSizes,
                 std::span<const int32_t> fileSizes, FileToRamProc fileToRam, RamToFileProc ramToFile,
                 RecordInitProc recordInit);
void Shutdown_Tree(Tree& tree);
// Told before a tree's nodes are released, so that a window showing them
// lets go first; null: nobody is told.
void InstallReleaseWatch_Tree(void (*watch)(Tree tree));
bool ReplaceDelete_Tree(Tree& source, TreeNode& sourceRoot, Tree& destination, TreeNode& destinationRoot);

// --- building ---------------------------------------------------------------

TreeNode Create_Tree(Tree tree, TreeNode parent);
TreeNode Insert_Tree(Tree tree, TreeNode parent, int32_t position);
bool Copy_Tree(Tree tree, TreeNode node, TreeNode newParent, int32_t position);
void Delete_Tree(Tree tree, TreeNode& node);

// --- access -----------------------------------------------------------------

TreeNodeHeader* Header_Tree(TreeNode node);
TreeNode GetRoot_Tree(Tree tree);
TreeNode Get_Tree(TreeNode node, int32_t n);
int32_t Entries_Tree(TreeNode node);
int32_t GetEntry_Tree(TreeNode node);
TreeNode GetParent_Tree(TreeNode node);
TreeNode GetAncestor_Tree(TreeNode node, int32_t n);
int32_t GetLevel_Tree(TreeNode node);
bool GetMark_Tree(TreeNode node);
void SetMark_Tree(TreeNode node, bool marked);
bool GetShowChildren_Tree(TreeNode node);
void SetShowChildren_Tree(TreeNode node, bool show);
bool GetStore_Tree(TreeNode node);
void SetStore_Tree(TreeNode node, bool store);

// --- navigation -------------------------------------------------------------

TreeNode GetNextNode_Tree(TreeNode node, int32_t& level);
TreeNode GetLastNode_Tree(TreeNode node, int32_t& level);
bool FirstOnLevel_Tree(TreeNode& node, int32_t level);
bool LastOnLevel_Tree(TreeNode& node, int32_t level);
TreeNode NextSister_Tree(TreeNode node);
TreeNode LastSister_Tree(TreeNode node);
TreeNode SearchFirst_Tree(TreeNode node, int32_t level);
TreeNode SearchLast_Tree(TreeNode node, int32_t level);
bool DoInTargetAndChildren_Tree(TreeNode node, void* data, int32_t level, int32_t lastLevel, bool all,
                                bool recurse, VisitProc proc);

// --- for the tree-file layer ------------------------------------------------

// A zero-filled node of the level with a cleared header, or null.
TreeNode AllocateNode_Tree(Tree tree, int32_t level);
// Returns one node (not its subtree) to the tree.
void FreeNode_Tree(Tree tree, TreeNode node);
// A child vector of exactly count slots; false when the heap has no memory.
bool AllocateChildren_Tree(Tree tree, TreeNode node, int32_t count);
