/*
 * Keeps a tree of records in a named heap buffer, with each node's header placed directly before
 * its record and the tree's descriptor held as the heap's header. Nodes are cut from 64 KB chunks
 * and reused through one free list per level, while each child vector is a separate heap block
 * that grows by doubling. Define_Tree must run first. Building, copying and deleting keep each
 * child's 1-based index equal to its slot plus one, and deleting also clears the tree-file layer's
 * memory of stored nodes inside the freed subtree. Navigation follows parent links and indices to
 * reach sisters and the first or last node on a level.
 */
#include "tree/Tree.h"

#include "base/Strings.h"
#include "tree/TreeFiles.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

// Cleared at each Define_Tree; holds the reason the last call failed.
char Error_Tree[128] = {};

namespace {

// Called before a tree is shut down or replaced; nullptr calls nothing.
void (*releaseWatch)(Tree tree) = nullptr;
constexpr int32_t HeaderSize = static_cast<int32_t>(sizeof(TreeNodeHeader));
constexpr int32_t FirstVectorSlots = 8;
constexpr int32_t ChunkBytes = 64 * 1024;

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32.
int32_t Round16(int32_t n) { return (n + 15) & ~15; }

int32_t NodeBytes(const TreeDescriptor* tree, int32_t level) {
  // A record gets at least four bytes because its first word holds the mark and show-children
  // bits; a 100-byte record takes HeaderSize + 112 bytes.
  return HeaderSize + Round16(std::max(tree->recordSize[level], 4));
}

int32_t VectorBytes(int32_t slots) { return slots * static_cast<int32_t>(sizeof(TreeNode)); }

TreeNodeHeader* H(TreeNode node) {
  // Valid only for pointers from AllocateNode_Tree, whose header sits right before the record.
  return reinterpret_cast<TreeNodeHeader*>(static_cast<char*>(node) - HeaderSize);
}

void AppendInt(StrVar text, int32_t value) {
  char digits[16];
  // One byte is kept for the terminator; 15 digits hold any int32 with its sign.
  auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = '\0';
  Concat_Strings(text, digits);
}

TreeNode* NewVector(Tree tree, int32_t slots) {
  void* block = nullptr;
  // block starts null, so a call that assigns nothing yields null, which callers test.
  Allocate_Buffer(tree->heap, VectorBytes(slots), block);
  return static_cast<TreeNode*>(block);
}

void FreeVector(Tree tree, TreeNodeHeader* h) {
  if (h->children == nullptr) return;
  void* block = h->children;
  // The size must match the allocation, so the recorded capacity is used; the fields are reset so
  // a second call does nothing.
  Deallocate_Buffer(tree->heap, VectorBytes(h->childCapacity), block);
  h->children = nullptr;
  h->childCapacity = 0;
}

void FreeSubtree(Tree tree, TreeNode node) {
  TreeNodeHeader* h = H(node);
  // Children are freed before their parent's vector and node; recursion is as deep as the tree.
  for (int32_t i = 0; i < h->childCount; ++i) FreeSubtree(tree, h->children[i]);
  FreeVector(tree, h);
  FreeNode_Tree(tree, node);
}

// Opens slot position (1-based) in parent's vector, growing it by doubling
// from 8; children behind the gap move up one index.
bool OpenSlot(Tree tree, TreeNodeHeader* p, int32_t position) {
  // With room, children from the gap to the end move up one slot; for count 3 and position 2,
  // children 2 and 3 become 3 and 4. The caller stores the new child and raises childCount.
  const int32_t at = position - 1;
  if (p->childCount < p->childCapacity) {
    for (int32_t i = p->childCount; i > at; --i) {
      p->children[i] = p->children[i - 1];
      H(p->children[i])->index = i + 1;
    }
    return true;
  }
  // Capacities run 8, 16, 32 and so on.
  const int32_t slots = p->childCapacity == 0 ? FirstVectorSlots : p->childCapacity * 2;
  if (slots <= p->childCapacity) return false;  // int32 overflow: no more children
  TreeNode* grown = NewVector(tree, slots);
  if (grown == nullptr) return false;
  // Children before the gap keep their slots and indices; the old vector is freed only after the
  // copy.
  for (int32_t i = 0; i < at; ++i) grown[i] = p->children[i];
  for (int32_t i = at; i < p->childCount; ++i) {
    grown[i + 1] = p->children[i];
    H(grown[i + 1])->index = i + 2;
  }
  FreeVector(tree, p);
  p->children = grown;
  p->childCapacity = slots;
  return true;
}

TreeNode CopySubtree(Tree tree, TreeNode source, TreeNode newParent) {
  const TreeNodeHeader* s = H(source);
  if (s->level < 0 || s->level >= tree->levels) return nullptr;
  // The copy's child vector is sized exactly to the source's childCount.
  TreeNode copy = AllocateNode_Tree(tree, s->level);
  if (copy == nullptr) return nullptr;
  TreeNodeHeader* c = H(copy);
  if (s->childCount > 0 && !AllocateChildren_Tree(tree, copy, s->childCount)) {
    FreeNode_Tree(tree, copy);
    return nullptr;
  }
  // Only the record bytes are copied, so mark and show bits come from the source; header links are
  // set afterwards.
  std::memcpy(copy, source, static_cast<std::size_t>(tree->recordSize[s->level]));
  c->parent = newParent;
  // Copy_Tree replaces this index for the top copy; descendants keep their source positions.
  c->index = s->index;
  c->level = s->level;
  for (int32_t i = 0; i < s->childCount; ++i) {
    TreeNode child = CopySubtree(tree, s->children[i], copy);
    if (child == nullptr) {
      FreeSubtree(tree, copy);
      return nullptr;
    }
    c->children[i] = child;
    // childCount grows with each child placed, so FreeSubtree after a failure frees only the
    // copies made so far.
    c->childCount = i + 1;
  }
  return copy;
}

// Bit 0 is the mark; bit 1 set hides the children.
uint32_t& MarkWord(TreeNode node) { return *static_cast<uint32_t*>(node); }

}  // namespace

// --- definition and release -------------------------------------------------

Tree Define_Tree(StrRef heapName, int32_t levels, std::span<const int32_t> ramSizes,
                 std::span<const int32_t> fileSizes, FileToRamProc fileToRam, RamToFileProc ramToFile,
                 RecordInitProc recordInit) {
  Clear_Strings(Error_Tree);
  if (heapName.length() == 0) {
    Assign_Strings(Error_Tree, "Define - empty heap name");
    return nullptr;
  }
  const auto ramCount = static_cast<int32_t>(ramSizes.size());
  const auto fileCount = static_cast<int32_t>(fileSizes.size());
  // The descriptor's tables hold eight levels: more would write past them.
  if (levels <= 0 || levels > MaxLevels_Tree || levels > ramCount || levels > fileCount) {
    Assign_Strings(Error_Tree, "Define - illegal parameters: ");
    AppendInt(Error_Tree, levels);
    Concat_Strings(Error_Tree, ",");
    AppendInt(Error_Tree, ramCount);
    Concat_Strings(Error_Tree, ",");
    AppendInt(Error_Tree, fileCount);
    return nullptr;
  }
  for (int32_t l = 0; l < levels; ++l) {
    // Each size is capped at 16 MB, so NodeBytes and chunk sizes stay within int32.
    if (ramSizes[l] < 0 || fileSizes[l] < 0 || ramSizes[l] > (1 << 24) || fileSizes[l] > (1 << 24)) {
      Assign_Strings(Error_Tree, "Define - illegal parameters: record size");
      return nullptr;
    }
  }
  // Redefining a tree under its heap name empties the heap; a tree file that
  // the old tree kept open would be lost with it, so it is closed first.
  BufferHandle old = Lookup_Buffer(heapName);
  if (old != nullptr && GetOrganization_Buffer(old) == BufferOrganization::Heap) {
    BufferOrganization organization{};
    void* header = nullptr;
    int32_t headerSize = 0;
    GetHeader_Buffer(old, organization, header, headerSize);
    // A heap counts as a tree only if its header has the descriptor's size; that descriptor is
    // destroyed in place before its header is detached.
    if (header != nullptr && headerSize == static_cast<int32_t>(sizeof(TreeDescriptor))) {
      auto* previous = static_cast<TreeDescriptor*>(header);
      Close_TreeFiles(previous);
      previous->~TreeDescriptor();
      SetHeader_Buffer(old, nullptr, 0);
    }
  }
  BufferHandle heap = Create_Buffer(heapName, BufferOrganization::Heap);
  if (heap == nullptr) {
    Assign_Strings(Error_Tree, "Define - allocation of heap failed");
    return nullptr;
  }
  void* block = nullptr;
  Allocate_Buffer(heap, static_cast<int32_t>(sizeof(TreeDescriptor)), block);
  if (block == nullptr) {
    Delete_Buffer(heap);
    Assign_Strings(Error_Tree, "Define - allocation of Tree failed");
    return nullptr;
  }
  // The descriptor lives inside its own heap, so its destructor must run before the heap is
  // deleted.
  auto* tree = new (block) TreeDescriptor{};
  // -1 means no stored path is remembered.
  tree->lastPathLevel = -1;
  tree->levels = levels;
  for (int32_t l = 0; l < levels; ++l) {
    // The memory record is large enough for either form: memory 100 and file 144 give 144.
    tree->recordSize[l] = std::max(ramSizes[l], fileSizes[l]);
    tree->fileRecordSize[l] = fileSizes[l];
  }
  tree->fileToRam = fileToRam;
  tree->ramToFile = ramToFile;
  tree->recordInit = recordInit;
  tree->heap = heap;
  SetHeader_Buffer(heap, tree, static_cast<int32_t>(sizeof(TreeDescriptor)));
  return tree;
}

void InstallReleaseWatch_Tree(void (*watch)(Tree tree)) { releaseWatch = watch; }

// Order matters: the watch sees a live tree, files close before the descriptor is destroyed, and
// the heap goes last; the caller's handle is nulled.
void Shutdown_Tree(Tree& tree) {
  if (tree == nullptr) return;
  if (releaseWatch != nullptr) releaseWatch(tree);
  Close_TreeFiles(tree);
  BufferHandle heap = tree->heap;
  SetHeader_Buffer(heap, nullptr, 0);
  tree->~TreeDescriptor();
  Delete_Buffer(heap);
  tree = nullptr;
}

// Gives source the heap name of destination after destination's tree and files are released. Both
// source handles are always cleared. If the rename fails, source is shut down too, destination is
// null and the result is false.
bool ReplaceDelete_Tree(Tree& source, TreeNode& sourceRoot, Tree& destination, TreeNode& destinationRoot) {
  if (source == nullptr || destination == nullptr) return false;
  char path[256] = {};
  GetSpec_Buffer(destination->heap, path);
  // The old heap still holds the old descriptor under the name the source is
  // to take; it goes first, or the rename would find the name taken.
  if (releaseWatch != nullptr) releaseWatch(destination);
  Delete_Tree(destination, destinationRoot);
  Shutdown_Tree(destination);
  Tree moved = source;
  BufferHandle renamed = Rename_Buffer(moved->heap, path);
  if (renamed == nullptr) {
    Shutdown_Tree(moved);
    destination = nullptr;
    destinationRoot = nullptr;
  } else {
    moved->heap = renamed;
    destination = moved;
    destinationRoot = moved->root;
  }
  source = nullptr;
  sourceRoot = nullptr;
  return destination != nullptr;
}

// --- node memory ------------------------------------------------------------

TreeNode AllocateNode_Tree(Tree tree, int32_t level) {
  if (tree == nullptr || level < 0 || level >= tree->levels) return nullptr;
  const int32_t bytes = NodeBytes(tree, level);
  // A recycled block is taken first; its first bytes hold the next free block of the same level.
  char* block = static_cast<char*>(tree->freeNodes[level]);
  if (block != nullptr) {
    std::memcpy(&tree->freeNodes[level], block, sizeof(void*));
  } else {
    // The rest of a chunk too small for this node is abandoned; a node over 64 KB gets a chunk of
    // its own size.
    if (tree->chunkLeft < bytes) {
      void* chunk = nullptr;
      const int32_t size = std::max(ChunkBytes, bytes);
      Allocate_Buffer(tree->heap, size, chunk);
      if (chunk == nullptr) return nullptr;
      tree->chunkNext = static_cast<char*>(chunk);
      tree->chunkLeft = size;
    }
    block = tree->chunkNext;
    tree->chunkNext += bytes;
    tree->chunkLeft -= bytes;
  }
  // Zeroing leaves links null, the mark clear, children shown and notStored 0, so the node is
  // stored.
  std::memset(block, 0, static_cast<std::size_t>(bytes));
  auto* h = reinterpret_cast<TreeNodeHeader*>(block);
  h->index = 1;
  h->level = level;
  return block + HeaderSize;
}

// Only the node goes on its level's free list; its child vector must be freed first, as
// FreeSubtree does.
void FreeNode_Tree(Tree tree, TreeNode node) {
  if (tree == nullptr || node == nullptr) return;
  TreeNodeHeader* h = H(node);
  const int32_t level = h->level;
  if (level < 0 || level >= tree->levels) return;
  char* block = reinterpret_cast<char*>(h);
  std::memcpy(block, &tree->freeNodes[level], sizeof(void*));
  tree->freeNodes[level] = block;
}

bool AllocateChildren_Tree(Tree tree, TreeNode node, int32_t count) {
  TreeNodeHeader* h = H(node);
  // The cap keeps VectorBytes within int32; the vector holds exactly count slots with none yet
  // used.
  if (count <= 0 || count > (INT32_MAX / static_cast<int32_t>(sizeof(TreeNode)))) return false;
  TreeNode* vector = NewVector(tree, count);
  if (vector == nullptr) return false;
  h->children = vector;
  h->childCapacity = count;
  h->childCount = 0;
  return true;
}

// --- building ---------------------------------------------------------------

TreeNode Create_Tree(Tree tree, TreeNode parent) {
  // With no parent, the root is made only when none exists; otherwise the node is appended as the
  // last child, one level below the parent, and recordInit runs after linking.
  if (tree == nullptr) return nullptr;
  TreeNode node = nullptr;
  if (parent == nullptr) {
    if (tree->root != nullptr) return nullptr;
    node = AllocateNode_Tree(tree, 0);
    if (node == nullptr) return nullptr;
    tree->root = node;
  } else {
    TreeNodeHeader* p = H(parent);
    const int32_t level = p->level + 1;
    if (level >= tree->levels) return nullptr;
    if (p->childCount == INT32_MAX) return nullptr;
    // Opening the slot after the last child only grows the vector; nothing moves.
    if (p->childCount >= p->childCapacity && !OpenSlot(tree, p, p->childCount + 1)) return nullptr;
    node = AllocateNode_Tree(tree, level);
    if (node == nullptr) return nullptr;
    TreeNodeHeader* h = H(node);
    h->parent = parent;
    h->index = p->childCount + 1;
    p->children[p->childCount] = node;
    ++p->childCount;
  }
  if (tree->recordInit != nullptr) tree->recordInit(node, H(node)->level);
  return node;
}

// Valid positions run from 1 to childCount + 1; the last one appends through Create_Tree.
TreeNode Insert_Tree(Tree tree, TreeNode parent, int32_t position) {
  if (tree == nullptr || position < 1) return nullptr;
  if (parent == nullptr) return position == 1 ? Create_Tree(tree, nullptr) : nullptr;
  TreeNodeHeader* p = H(parent);
  const int32_t level = p->level + 1;
  if (level >= tree->levels) return nullptr;
  if (position == p->childCount + 1) return Create_Tree(tree, parent);
  if (position > p->childCount) return nullptr;
  // The node exists before the slot opens so that a failed allocation leaves the parent's children
  // unshifted.
  TreeNode node = AllocateNode_Tree(tree, level);
  if (node == nullptr) return nullptr;
  if (!OpenSlot(tree, p, position)) {
    FreeNode_Tree(tree, node);
    return nullptr;
  }
  TreeNodeHeader* h = H(node);
  h->parent = parent;
  h->index = position;
  p->children[position - 1] = node;
  ++p->childCount;
  if (tree->recordInit != nullptr) tree->recordInit(node, level);
  return node;
}

// The node must lie exactly one level below newParent. The whole copy is built before a slot
// opens, so a failure leaves the parent unchanged. recordInit is not called because the records
// are copied.
bool Copy_Tree(Tree tree, TreeNode node, TreeNode newParent, int32_t position) {
  if (tree == nullptr || node == nullptr || newParent == nullptr || position < 1) return false;
  TreeNodeHeader* p = H(newParent);
  if (H(node)->level != p->level + 1 || position > p->childCount + 1) return false;
  TreeNode copy = CopySubtree(tree, node, newParent);
  if (copy == nullptr) return false;
  if (!OpenSlot(tree, p, position)) {
    FreeSubtree(tree, copy);
    return false;
  }
  H(copy)->index = position;
  p->children[position - 1] = copy;
  ++p->childCount;
  return true;
}

namespace {

// The tree-file layer remembers the newest stored node of every level and the
// path that ends the stored file. Those that lie in a subtree about to be
// freed are forgotten (the path is cut back to the subtree's parent), or they
// would lead the next append into recycled memory.
void ForgetStoredInside(Tree tree, TreeNode node) {
  const int32_t level = H(node)->level;
  for (int32_t l = level; l < tree->levels; ++l) {
    // The ancestor l - level steps up equals node exactly when the stored node lies inside node's
    // subtree.
    if (tree->lastStored[l] != nullptr && GetAncestor_Tree(tree->lastStored[l], l - level) == node) {
      tree->lastStored[l] = nullptr;
    }
  }
  // The path is cut to the levels above node, so it ends at node's parent.
  if (tree->lastPathLevel >= level && tree->lastPath[level] == node) {
    for (int32_t l = level; l < MaxLevels_Tree; ++l) tree->lastPath[l] = nullptr;
    tree->lastPathLevel = level - 1;
  }
}

}  // namespace

void Delete_Tree(Tree tree, TreeNode& node) {
  if (tree == nullptr || node == nullptr) return;
  TreeNode parent = H(node)->parent;
  const int32_t index = H(node)->index;
  // Must come before FreeSubtree, because GetAncestor_Tree reads headers that freeing would
  // recycle.
  ForgetStoredInside(tree, node);
  FreeSubtree(tree, node);
  node = nullptr;
  if (parent == nullptr) {
    tree->root = nullptr;
    return;
  }
  TreeNodeHeader* p = H(parent);
  // The stored count of the parent no longer matches: nothing may be appended
  // under it until the tree is stored anew.
  p->filePosition = 0;
  // Removing an only child also frees the vector, so an empty parent holds none.
  if (p->childCount == 1) {
    FreeVector(tree, p);
    p->childCount = 0;
    return;
  }
  // Later children move down one slot; deleting index 2 of 4 moves children 3 and 4 into slots 2
  // and 3 with those indices. Capacity is kept.
  for (int32_t i = index; i < p->childCount; ++i) {
    p->children[i - 1] = p->children[i];
    H(p->children[i - 1])->index = i;
  }
  --p->childCount;
}

// --- access -----------------------------------------------------------------

TreeNodeHeader* Header_Tree(TreeNode node) { return node == nullptr ? nullptr : H(node); }

TreeNode GetRoot_Tree(Tree tree) { return tree == nullptr ? nullptr : tree->root; }

TreeNode Get_Tree(TreeNode node, int32_t n) {
  if (node == nullptr) return nullptr;
  const TreeNodeHeader* h = H(node);
  // n is 1-based; a node without a vector has no children.
  if (n < 1 || n > h->childCount || h->children == nullptr) return nullptr;
  return h->children[n - 1];
}

int32_t Entries_Tree(TreeNode node) { return node == nullptr ? 0 : H(node)->childCount; }

int32_t GetEntry_Tree(TreeNode node) { return node == nullptr ? 0 : H(node)->index; }

TreeNode GetParent_Tree(TreeNode node) { return node == nullptr ? nullptr : H(node)->parent; }

TreeNode GetAncestor_Tree(TreeNode node, int32_t n) {
  // n above the node's level would climb past the root, whose level is 0.
  if (node == nullptr || n < 0 || n > H(node)->level) return nullptr;
  while (n-- > 0 && node != nullptr) node = H(node)->parent;
  return node;
}

// Null gives 0, the same as the root.
int32_t GetLevel_Tree(TreeNode node) { return node == nullptr ? 0 : H(node)->level; }

bool GetMark_Tree(TreeNode node) { return node != nullptr && (MarkWord(node) & 1u) != 0; }

void SetMark_Tree(TreeNode node, bool marked) {
  if (node == nullptr) return;
  if (marked) {
    MarkWord(node) |= 1u;
  } else {
    MarkWord(node) &= ~1u;
  }
}

// Bit 1 clear means shown, so a newly zeroed node shows its children.
bool GetShowChildren_Tree(TreeNode node) { return node != nullptr && (MarkWord(node) & 2u) == 0; }

void SetShowChildren_Tree(TreeNode node, bool show) {
  if (node == nullptr) return;
  if (show) {
    MarkWord(node) &= ~2u;
  } else {
    MarkWord(node) |= 2u;
  }
}

bool GetStore_Tree(TreeNode node) { return node != nullptr && H(node)->notStored == 0; }

void SetStore_Tree(TreeNode node, bool store) {
  if (node != nullptr) H(node)->notStored = store ? 0 : 1;
}

// --- navigation -------------------------------------------------------------

TreeNode GetNextNode_Tree(TreeNode node, int32_t& level) {
  // Returns the next sister, or after climbing, the next sister of the nearest ancestor that has
  // one; level drops by one per climb, so if it held node's level it ends at the result's level.
  // Null past the end of the tree.
  while (node != nullptr) {
    TreeNode parent = H(node)->parent;
    if (parent == nullptr) return nullptr;
    const int32_t index = H(node)->index;
    if (index < H(parent)->childCount) return H(parent)->children[index];
    --level;
    node = parent;
  }
  return nullptr;
}

// Mirrors GetNextNode_Tree backwards: the previous sister, or that of the nearest ancestor that
// has one.
TreeNode GetLastNode_Tree(TreeNode node, int32_t& level) {
  while (node != nullptr) {
    TreeNode parent = H(node)->parent;
    if (parent == nullptr) return nullptr;
    const int32_t index = H(node)->index;
    if (index > 1) return H(parent)->children[index - 2];
    --level;
    node = parent;
  }
  return nullptr;
}

namespace {

// Moves node to the first or last descendant on level, walking its subtree in order. If there is
// none, it returns false and leaves node unchanged. A node already on or below level is accepted
// unchanged.
bool OnLevel(TreeNode& node, int32_t level, bool first) {
  if (node == nullptr) return false;
  const int32_t start = H(node)->level;
  if (start >= level) return true;
  if (H(node)->childCount == 0) return false;
  TreeNode t = node;
  for (;;) {
    const TreeNodeHeader* h = H(t);
    if (h->level >= level) {
      node = t;
      return true;
    }
    if (h->childCount > 0) {
      t = first ? h->children[0] : h->children[h->childCount - 1];
    } else {
      int32_t l = h->level;
      t = first ? GetNextNode_Tree(t, l) : GetLastNode_Tree(t, l);
      // Climbing to the start node's level or above means the walk has left its subtree.
      if (l <= start || t == nullptr) return false;
    }
  }
}

// Finds the next or previous node on the same level across parents. Stepping yields either a
// direct sister, which is returned, or a node higher up, into which OnLevel descends. A branch
// with nothing on the target level is skipped and stepping continues from it with l still lowered.
TreeNode Sister(TreeNode node, bool next) {
  if (node == nullptr) return nullptr;
  const int32_t target = H(node)->level;
  int32_t l = target;
  TreeNode t = node;
  for (;;) {
    t = next ? GetNextNode_Tree(t, l) : GetLastNode_Tree(t, l);
    if (t == nullptr || l == target) return t;
    if (OnLevel(t, target, next)) return t;
  }
}

TreeNode Search(TreeNode node, int32_t depth, int32_t level, bool first) {
  // Returns the first node reached at level in depth-first order, or in reverse order for the
  // last; a node already at or below level is itself the result.
  if (depth >= level) return node;
  const TreeNodeHeader* h = H(node);
  for (int32_t k = 0; k < h->childCount; ++k) {
    TreeNode child = h->children[first ? k : h->childCount - 1 - k];
    TreeNode found = Search(child, depth + 1, level, first);
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace

bool FirstOnLevel_Tree(TreeNode& node, int32_t level) { return OnLevel(node, level, true); }

bool LastOnLevel_Tree(TreeNode& node, int32_t level) { return OnLevel(node, level, false); }

TreeNode NextSister_Tree(TreeNode node) { return Sister(node, true); }

TreeNode LastSister_Tree(TreeNode node) { return Sister(node, false); }

TreeNode SearchFirst_Tree(TreeNode node, int32_t level) {
  return node == nullptr ? nullptr : Search(node, H(node)->level, level, true);
}

TreeNode SearchLast_Tree(TreeNode node, int32_t level) {
  return node == nullptr ? nullptr : Search(node, H(node)->level, level, false);
}

bool DoInTargetAndChildren_Tree(TreeNode node, void* data, int32_t level, int32_t lastLevel, bool all,
                                bool recurse, VisitProc proc) {
  // proc runs on node when all is set or node is marked, then preorder on descendants while level
  // is below lastLevel; unmarked nodes still have their children visited. The first false from
  // proc ends the whole walk and is returned.
  if (node == nullptr || proc == nullptr) return true;
  if ((all || GetMark_Tree(node)) && !proc(node, data, level)) return false;
  if (!recurse || level >= lastLevel) return true;
  const TreeNodeHeader* h = H(node);
  for (int32_t i = 0; i < h->childCount; ++i) {
    if (!DoInTargetAndChildren_Tree(h->children[i], data, level + 1, lastLevel, all, recurse, proc)) {
      return false;
    }
  }
  return true;
}
