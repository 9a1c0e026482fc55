// The "Tree" file format: magic, level count, record size per level, then the
// tree in depth-first pre-order, every record followed by the count of its
// stored children. A tree is stored as a file of its own, which stays open so
// that new nodes can be appended during acquisition, or as a sub-file of the
// bundle data file. Files of the other byte order are read with numbers swapped.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <span>

constexpr int32_t Magic_TreeFiles = 0x54726565;  // "Tree" as a big-endian code

// TRUE: an append makes its records durable before it raises the count that
// makes them visible, so that even a power failure never leaves a count
// without its records. Costs one sync of the tree file per append; the data
// file layer may follow the "FileFlush" setting with it.
extern bool FlushAppends_TreeFiles;

// Results: 0 success, -1 the library's own error, -2 an illegal level count,
// else the file layer's code; Error_Tree holds the words.
int32_t Load_TreeFiles(StrRef name, CipherKey key, Tree tree, int32_t& levels, std::span<int32_t> sizes,
                       TreeNode& root);
int32_t LoadFromBundle_TreeFiles(ByteFile& file, int32_t offset, Tree tree, int32_t& levels,
                                 std::span<int32_t> sizes, TreeNode& root);
int32_t LoadInfo_TreeFiles(StrRef name, CipherKey key, int32_t& levels, std::span<int32_t> sizes,
                           bool& swapped, void* block, int32_t& blockLength);

int32_t Store_TreeFiles(StrRef name, CipherKey key, Tree tree, bool closeAfter);
int32_t StoreToBundle_TreeFiles(ByteFile& file, int32_t offset, Tree tree, int32_t& length);

bool CheckAppend_TreeFiles(Tree tree, TreeNode node, bool& appendable);
int32_t Append_TreeFiles(Tree tree, TreeNode node);
int32_t Overwrite_TreeFiles(Tree tree, TreeNode node);
int32_t Replace_TreeFiles(StrRef name, CipherKey key, Tree tree, TreeNode node);

TreeNode GetLastStored_TreeFiles(Tree tree, int32_t level);
bool IsStored_TreeFiles(TreeNode node);
void Reset_TreeFiles(Tree tree);
void Close_TreeFiles(Tree tree);

// Writes the structure of a tree file to the notebook.
void List_TreeFiles(StrRef name);
