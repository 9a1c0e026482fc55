/*
 * Reads and writes trees as binary files: a header of magic number, level count and per-level file
 * record sizes, then every stored record depth-first, each followed by the number of its stored
 * children. Loading goes through a buffered Reader, whose counts are checked against the end of
 * the file, and builds nodes with AllocateNode_Tree. Storing goes through a buffered Writer that
 * writes each node's file position into its header and tracks the last stored node per level.
 * Append, Overwrite and Replace then change that still open file in place, so Store_TreeFiles must
 * have succeeded first. Bundle variants use the same layout at an offset inside another file.
 */
#include "tree/TreeFiles.h"

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "platform/FileSys.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

// When true, appended or overwritten records are synced to the disk before the count that makes
// them reachable is written, at the cost of one sync per append.
bool FlushAppends_TreeFiles = true;

namespace {

constexpr uint16_t kModeRead = 1;
constexpr uint16_t kModeLoad = 33;     // read, shared
constexpr uint16_t kModeStore = 59;    // read, write, create, truncate, shared
constexpr uint16_t kModeReplace = 35;  // read, write, shared
// Read-ahead size of the Reader and the size at which the Writer flushes.
constexpr int32_t kIOChunk = 64 * 1024;

// Reverses the four bytes, e.g. 0x11223344 becomes 0x44332211; used for files written with the
// other byte order.
int32_t Swap32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

// The last byte is kept for the terminator; 23 characters hold any int64 with its sign.
void AppendInt(StrVar text, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = '\0';
  Concat_Strings(text, digits);
}

void SetError(const char* text) { Assign_Strings(Error_Tree, StrRef::FromC(text)); }

// Never returns 0, so a failure whose file layer reports no code still differs from success.
int32_t FileCode() {
  const int32_t code = GetError_IOFiles();
  return code != 0 ? code : -1;
}

// Sets the text and returns the file layer's code of the failed step.
int32_t FileError(const char* text) {
  SetError(text);
  return FileCode();
}

int32_t OwnError(const char* text) {
  SetError(text);
  return -1;
}

bool IsOpen(const ByteFile& file) { return file.open; }

// Callers pass absolute file positions; values outside 0..INT32_MAX are refused because the file
// layer takes an int32 position.
bool Seek(ByteFile& file, int64_t position) {
  return position >= 0 && position <= INT32_MAX && SetPosition_IOBytes(file, 0, static_cast<int32_t>(position));
}

// --- reading ------------------------------------------------------------------

// Sequential reads in large pieces, so that a million records do not cost a
// million system calls. The end of the file bounds every count the loader
// believes: a damaged count is refused before anything is allocated for it.
struct Reader {
  ByteFile* file = nullptr;
  int64_t position = 0;  // of the next byte handed out
  int64_t fileEnd = 0;
  std::vector<char> buffer;
  // Bytes valid in buffer; used counts those already handed out, so buffer[used] lies at file
  // offset position.
  int32_t have = 0;
  int32_t used = 0;
  int32_t lastCode = 0;

  int64_t Remaining() const { return fileEnd - position; }

  // Moves the unread tail to the front, then reads into the free space but never past fileEnd.
  // Example: have 65536, used 65000: 536 bytes move to the front and at most 65000 more are read.
  // A read that fails after delivering some bytes still counts as progress; only a read that
  // delivers nothing stops with the file layer's code, and an exhausted file stops with -39.
  bool Fill() {
    const int32_t left = have - used;
    if (left > 0 && used > 0) std::memmove(buffer.data(), buffer.data() + used, static_cast<std::size_t>(left));
    have = left;
    used = 0;
    int32_t count = static_cast<int32_t>(buffer.size()) - have;
    const int64_t fileLeft = fileEnd - (position + have);
    if (fileLeft <= 0) {
      lastCode = -39;
      return false;
    }
    if (count > fileLeft) count = static_cast<int32_t>(fileLeft);
    const bool ok = Read_IOBytes(*file, count, buffer.data() + have);
    if (count > 0) have += count;
    if (!ok && count <= 0) {
      lastCode = FileCode();
      return false;
    }
    return true;
  }

  // Copies across as many refills as needed; false when the file ends before count bytes, leaving
  // a partial copy in to.
  bool Read(void* to, int64_t count) {
    auto* out = static_cast<char*>(to);
    while (count > 0) {
      if (used == have && !Fill()) return false;
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, have - used));
      std::memcpy(out, buffer.data() + used, static_cast<std::size_t>(n));
      used += n;
      out += n;
      count -= n;
      position += n;
    }
    return true;
  }

  // Within the buffer only the cursor moves; further skips drop the buffer and seek, so the next
  // Read refills from the new position.
  bool Skip(int64_t count) {
    if (count > Remaining()) {
      lastCode = -39;
      return false;
    }
    const int32_t inBuffer = have - used;
    if (count <= inBuffer) {
      used += static_cast<int32_t>(count);
      position += count;
      return true;
    }
    position += count;
    have = used = 0;
    if (!Seek(*file, position)) {
      lastCode = FileCode();
      return false;
    }
    return true;
  }

  bool ReadInt32(int32_t& value, bool swapped) {
    if (!Read(&value, 4)) return false;
    if (swapped) value = Swap32(value);
    return true;
  }
};

// fileEnd is the length of the whole file, so for a bundle the bounds checks reach to the bundle's
// end, not the sub-file's.
bool StartReader(Reader& reader, ByteFile& file, int64_t start) {
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return false;
  reader.file = &file;
  reader.position = start;
  reader.fileEnd = length;
  reader.buffer.resize(kIOChunk);
  return true;
}

struct Header {
  int32_t levels = 0;
  bool swapped = false;
};

// Reads magic, level count and the file record size of each level into sizes. The byte order is
// decided by which form of the magic number matches. levels must be at least 1 and fit both sizes
// and MaxLevels_Tree; otherwise -2 is returned with both numbers in the error text.
int32_t ReadHeader(Reader& reader, Header& header, std::span<int32_t> sizes) {
  int32_t magic = 0;
  if (!reader.Read(&magic, 4)) {
    SetError("Tree.Load - reading magic number failed");
    return reader.lastCode != 0 ? reader.lastCode : -1;
  }
  if (magic == Magic_TreeFiles) {
    header.swapped = false;
  } else if (magic == Swap32(Magic_TreeFiles)) {
    header.swapped = true;
  } else {
    return OwnError("Tree.Load - not a Tree file");
  }
  if (!reader.ReadInt32(header.levels, header.swapped)) {
    SetError("Tree.Load - reading number of levels failed");
    return reader.lastCode;
  }
  const auto entries = static_cast<int32_t>(sizes.size());
  if (header.levels <= 0 || header.levels > entries || header.levels > MaxLevels_Tree) {
    SetError("Tree.Load - illegal number of levels: ");
    AppendInt(Error_Tree, header.levels);
    Concat_Strings(Error_Tree, ",");
    AppendInt(Error_Tree, entries);
    return -2;
  }
  for (int32_t l = 0; l < header.levels; ++l) {
    if (!reader.ReadInt32(sizes[l], header.swapped)) {
      SetError("Tree.Load - reading level sizes failed");
      return reader.lastCode;
    }
    // Sizes bound no allocation (records get the tree's own size) and every
    // read is bounded by the file's end, but a negative size is no size.
    if (sizes[l] < 0) return OwnError("Tree.Load - illegal level size");
  }
  return 0;
}

struct LoadContext {
  Tree tree;
  Reader* reader;
  const int32_t* fileSizes;
  int32_t fileLevels;
  bool swapped;
};

// which tells which read step failed (1, 2 or 3); the text of the file layer's code is appended to
// the error.
int32_t ReadFailure(LoadContext& c, int32_t which) {
  const int32_t code = c.reader->lastCode != 0 ? c.reader->lastCode : -1;
  char message[81] = {};
  Message_IOFiles(static_cast<int16_t>(code), message);
  SetError("Tree.LoadRead failed (");
  AppendInt(Error_Tree, which);
  Concat_Strings(Error_Tree, "): ");
  Concat_Strings(Error_Tree, message);
  return code;
}

// Reads the node of level l with its subtree; node receives it (or null).
int32_t ReadNode(LoadContext& c, int32_t l, TreeNode& node) {
  node = nullptr;
  Tree tree = c.tree;
  Ui_TreeHooks().showWait();
  TreeNode record = AllocateNode_Tree(tree, l);
  if (record == nullptr) return OwnError("Tree.LoadRead - allocation of RAM-record failed");
  // The record gets the tree's size a, the file holds f bytes per record. If f <= a, f bytes are
  // read and the rest stays zero; otherwise a bytes are read and f - a skipped. Example: f 48, a
  // 32: read 32, skip 16.
  const int32_t f = c.fileSizes[l];
  const int32_t a = tree->recordSize[l];
  if (f <= a) {
    if (!c.reader->Read(record, f)) {
      FreeNode_Tree(tree, record);
      return ReadFailure(c, 1);
    }
  } else {
    if (!c.reader->Read(record, a)) {
      FreeNode_Tree(tree, record);
      return ReadFailure(c, 2);
    }
    if (!c.reader->Skip(f - a)) {
      FreeNode_Tree(tree, record);
      return ReadFailure(c, 3);
    }
  }
  // The converter gets the file's record size and byte order, so it can adapt records written with
  // other sizes.
  if (tree->fileToRam != nullptr && !tree->fileToRam(record, l, f, c.swapped)) {
    FreeNode_Tree(tree, record);
    return OwnError("Tree.LoadRecord: converting file to RAM failed");
  }
  if (tree->recordInit != nullptr) tree->recordInit(record, l);
  node = record;
  int32_t count = 0;
  if (!c.reader->ReadInt32(count, c.swapped)) {
    SetError("Tree.LoadRecord - reading number of children failed");
    return c.reader->lastCode;
  }
  if (count < 0) return OwnError("Tree.LoadRecord: negative number of children");
  if (count == 0) return 0;
  // Children below the deepest level (of the tree or of the file) have no
  // record size to be read with: the file is damaged, and reading on would
  // misread everything behind them.
  if (l + 1 >= tree->levels || l + 1 >= c.fileLevels) {
    return OwnError("Tree.LoadRecord: children below the deepest level");
  }
  // Each child takes at least its record and its own count. Example: 1000 children of file size 60
  // need 64000 bytes, refused if fewer remain.
  const int64_t smallest = static_cast<int64_t>(c.fileSizes[l + 1]) + 4;
  if (static_cast<int64_t>(count) * smallest > c.reader->Remaining()) {
    return OwnError("Tree.LoadRecord: more children than the file holds");
  }
  if (!AllocateChildren_Tree(tree, record, count)) {
    return OwnError("Tree.LoadRecord - allocating child entries failed");
  }
  TreeNodeHeader* h = Header_Tree(record);
  for (int32_t i = 0; i < count; ++i) {
    TreeNode child = nullptr;
    const int32_t code = ReadNode(c, l + 1, child);
    // A child is linked even when its subtree failed, so deleting this record later releases it;
    // its index is 1-based and follows the children read so far.
    if (child != nullptr) {
      h->children[h->childCount] = child;
      ++h->childCount;
      Header_Tree(child)->parent = record;
      Header_Tree(child)->index = h->childCount;
    }
    if (code != 0) return code;
  }
  return 0;
}

// On success the loaded root is handed out in root. tree->root is set before a failed load's
// Delete_Tree so that the partial tree is released as a whole.
int32_t LoadBody(Tree tree, Reader& reader, int32_t& levels, std::span<int32_t> sizes, TreeNode& root) {
  Header header;
  int32_t code = ReadHeader(reader, header, sizes);
  if (code != 0) return code;
  levels = header.levels;
  LoadContext c{tree, &reader, sizes.data(), header.levels, header.swapped};
  TreeNode loaded = nullptr;
  code = ReadNode(c, 0, loaded);
  if (loaded != nullptr) {
    Header_Tree(loaded)->parent = nullptr;
    Header_Tree(loaded)->index = 1;
    tree->root = loaded;
    if (code != 0) {
      Delete_Tree(tree, loaded);
    } else {
      root = loaded;
    }
  }
  return code;
}

// True (with error text) when the tree already has a root; loaders then return -1 without reading.
bool RefuseFilledTree(Tree tree) {
  // Loading into a tree that already has a root would leave the old nodes
  // unreachable or mixed with the file's; callers hand a freshly defined tree.
  if (tree->root == nullptr) return false;
  SetError("Tree.Load: tree is not empty");
  return true;
}

// --- writing --------------------------------------------------------------

// Collects writes into large pieces; one Flush is one write of the file.
struct Writer {
  ByteFile* file = nullptr;
  int64_t position = 0;  // file position of the next byte given
  std::vector<char> buffer;
  int32_t lastCode = 0;
  bool hold = false;  // keep every byte in the buffer; the caller writes them

  // The buffer is emptied even when the write fails; the bytes are lost and lastCode keeps the
  // file layer's code.
  bool Flush() {
    if (buffer.empty()) return true;
    const bool ok = Write_IOBytes(*file, static_cast<int32_t>(buffer.size()), buffer.data());
    buffer.clear();
    if (!ok) {
      lastCode = FileCode();
      return false;
    }
    return true;
  }

  // With hold set nothing is written here, however large the buffer grows.
  bool Put(const void* data, int32_t count) {
    const auto* p = static_cast<const char*>(data);
    buffer.insert(buffer.end(), p, p + count);
    position += count;
    if (!hold && buffer.size() >= static_cast<std::size_t>(kIOChunk)) return Flush();
    return true;
  }
};

void StartWriter(Writer& writer, ByteFile& file, int64_t start) {
  writer.file = &file;
  writer.position = start;
  // Room beyond the flush size for the record that crosses it.
  writer.buffer.reserve(kIOChunk + 4096);
}

// Entries of lastPath deeper than level keep older nodes; lastPathLevel tells how far the chain is
// valid.
void RememberLastPath(Tree tree, TreeNode node) {
  const int32_t level = GetLevel_Tree(node);
  tree->lastPathLevel = level;
  for (TreeNode n = node; n != nullptr; n = GetParent_Tree(n)) tree->lastPath[GetLevel_Tree(n)] = n;
}

int32_t WriteFailure(Writer& writer, const char* text) {
  SetError(text);
  return writer.lastCode != 0 ? writer.lastCode : -1;
}

// Resets the position of node and its whole subtree, marking them as not in the file.
void ClearPositions(TreeNode node) {
  TreeNodeHeader* h = Header_Tree(node);
  h->filePosition = 0;
  for (int32_t i = 0; i < h->childCount; ++i) ClearPositions(h->children[i]);
}

// Writes the record image (ramToFile may point image at a codec buffer instead of the node), the
// count of children whose store flag is set, then those children depth-first. Every record lands
// at an offset of at least 12 behind the header, so filePosition > 0 always means stored.
int32_t WriteSubtree(Tree tree, Writer& writer, TreeNode node) {
  if (node == nullptr) return OwnError("Tree.Store - Target is NIL");
  Ui_TreeHooks().showWait();
  TreeNodeHeader* h = Header_Tree(node);
  const int32_t level = h->level;
  void* image = node;
  if (tree->ramToFile != nullptr && !tree->ramToFile(node, level, image)) {
    return OwnError("Tree.Store - RamToFile failed");
  }
  // filePosition is int32, so a file growing past INT32_MAX is refused instead of wrapping.
  if (writer.position > INT32_MAX) return OwnError("Tree.Store - file too large");
  const int32_t position = static_cast<int32_t>(writer.position);
  if (!writer.Put(image, tree->fileRecordSize[level])) return WriteFailure(writer, "Tree.Store - write error (4)");
  h->filePosition = position;
  int32_t stored = 0;
  for (int32_t i = 0; i < h->childCount; ++i) {
    if (GetStore_Tree(h->children[i])) ++stored;
  }
  if (!writer.Put(&stored, 4)) return WriteFailure(writer, "Tree.Store - write error (5)");
  // Updated in write order, so after the walk lastStored and lastPath describe the record that
  // ends the file.
  tree->lastStored[level] = node;
  RememberLastPath(tree, node);
  for (int32_t i = 0; i < h->childCount; ++i) {
    if (!GetStore_Tree(h->children[i])) {
      // A place it had in an earlier file lies inside other records of this
      // one: replacing or overwriting it there would destroy them.
      ClearPositions(h->children[i]);
      continue;
    }
    const int32_t code = WriteSubtree(tree, writer, h->children[i]);
    if (code != 0) return code;
  }
  return 0;
}

// Layout: magic, levels, then one int32 file size per level, e.g. 20 header bytes for 3 levels,
// followed by the root's subtree. The magic and sizes go out in memory byte order.
int32_t WriteTree(Tree tree, Writer& writer) {
  const int32_t magic = Magic_TreeFiles;
  if (!writer.Put(&magic, 4)) return WriteFailure(writer, "Tree.Store - write error (1)");
  if (!writer.Put(&tree->levels, 4)) return WriteFailure(writer, "Tree.Store - write error (2)");
  if (!writer.Put(tree->fileRecordSize, 4 * tree->levels)) {
    return WriteFailure(writer, "Tree.Store - write error (3)");
  }
  const int32_t code = WriteSubtree(tree, writer, tree->root);
  if (code != 0) return code;
  if (!writer.Flush()) return WriteFailure(writer, "Tree.Store - write error (4)");
  return 0;
}

// Marks the tree as having no stored file; node positions are left as they are.
void ClearStoredState(Tree tree) {
  tree->storedEnd = 0;
  for (TreeNode& n : tree->lastStored) n = nullptr;
  for (TreeNode& n : tree->lastPath) n = nullptr;
  tree->lastPathLevel = -1;
}

// TRUE when the block of parent ends the stored file, so that a new child's
// block can follow at the stored end.
bool EndsTheFile(Tree tree, TreeNode parent) {
  const int32_t level = GetLevel_Tree(parent);
  return tree->lastStored[level] == parent && tree->lastPathLevel >= level && tree->lastPath[level] == parent;
}

// Appends one subtree under its parent: the records go behind the stored end
// first, and only then is the parent's count raised. A failure at any step
// leaves a file whose counts describe exactly what it held before.
int32_t AppendOne(Tree tree, TreeNode node) {
  Ui_TreeHooks().showWait();
  TreeNode parent = GetParent_Tree(node);
  const int32_t countAt = Header_Tree(parent)->filePosition + tree->fileRecordSize[GetLevel_Tree(parent)];
  ByteFile& file = tree->treeFile;
  if (!Seek(file, countAt)) return FileError("Tree.Append - set file position failed (1)");
  int32_t count = 0;
  int32_t bytes = 4;
  if (!Read_IOBytes(file, bytes, &count) || bytes != 4) return FileError("Tree.Append - read error (2)");

  TreeNode savedStored[MaxLevels_Tree];
  TreeNode savedPath[MaxLevels_Tree];
  std::memcpy(savedStored, tree->lastStored, sizeof savedStored);
  std::memcpy(savedPath, tree->lastPath, sizeof savedPath);
  const int32_t savedPathLevel = tree->lastPathLevel;
  auto undo = [&]() {
    ClearPositions(node);
    std::memcpy(tree->lastStored, savedStored, sizeof savedStored);
    std::memcpy(tree->lastPath, savedPath, sizeof savedPath);
    tree->lastPathLevel = savedPathLevel;
  };

  if (!Seek(file, tree->storedEnd)) {
    undo();
    return FileError("Tree.Append - set file position failed (5)");
  }
  Writer writer;
  StartWriter(writer, file, tree->storedEnd);
  int32_t code = WriteSubtree(tree, writer, node);
  if (code == 0 && !writer.Flush()) code = WriteFailure(writer, "Tree.Store - write error (4)");
  // The records must be on the disk before the count that makes them visible.
  if (code == 0 && FlushAppends_TreeFiles && !Sync_IOBytes(file)) code = FileError("Tree.Append - write error (4)");
  if (code != 0) {
    undo();
    return code;
  }
  ++count;
  if (!Seek(file, countAt)) {
    undo();
    return FileError("Tree.Append - set file position failed (3)");
  }
  if (!Write_IOBytes(file, 4, &count)) {
    undo();
    return FileError("Tree.Append - write error (4)");
  }
  // Only now does the file officially grow; a failure above leaves the old storedEnd.
  tree->storedEnd = static_cast<int32_t>(writer.position);
  return 0;
}

}  // namespace

// --- loading ----------------------------------------------------------------

int32_t Load_TreeFiles(StrRef name, CipherKey key, Tree tree, int32_t& levels, std::span<int32_t> sizes,
                       TreeNode& root) {
  if (tree == nullptr) return OwnError("Tree.Load: NIL handle");
  root = nullptr;
  Clear_Strings(Error_Tree);
  CursorGuard_TreeHooks cursor;
  // A file left open by an earlier store of this tree is closed before loading.
  Close_TreeFiles(tree);
  if (RefuseFilledTree(tree)) return -1;
  ByteFile file{};
  if (!Open_IOBytes(name, key, kModeLoad, file)) return FileError("Tree.Load - opening file failed");
  Reader reader;
  int32_t code = 0;
  if (!StartReader(reader, file, 0)) {
    code = FileError("Tree.Load - reading magic number failed");
  } else {
    code = LoadBody(tree, reader, levels, sizes, root);
  }
  Close_IOBytes(file);
  return code;
}

// offset <= 0 means the bundle holds no tree: 0 is returned with root, levels and sizes untouched.
// The bundle file stays open and is not closed here.
int32_t LoadFromBundle_TreeFiles(ByteFile& file, int32_t offset, Tree tree, int32_t& levels,
                                 std::span<int32_t> sizes, TreeNode& root) {
  if (offset <= 0) return 0;
  if (tree == nullptr) return OwnError("Tree.Load: NIL handle");
  root = nullptr;
  Clear_Strings(Error_Tree);
  CursorGuard_TreeHooks cursor;
  if (RefuseFilledTree(tree)) return -1;
  if (!Seek(file, offset)) return FileError("Tree.Load - setting offset failed");
  Reader reader;
  if (!StartReader(reader, file, offset)) return FileError("Tree.Load - setting offset failed");
  const int32_t code = LoadBody(tree, reader, levels, sizes, root);
  // Leave the bundle positioned behind the sub-file, not wherever the
  // read-ahead stopped.
  Seek(file, reader.position);
  return code;
}

// Reads only the header and, when block and blockLength are given, the blockLength bytes that
// follow the level sizes; swapped tells the file's byte order. blockLength is set to 0 when no
// block is asked for.
int32_t LoadInfo_TreeFiles(StrRef name, CipherKey key, int32_t& levels, std::span<int32_t> sizes,
                           bool& swapped, void* block, int32_t& blockLength) {
  Clear_Strings(Error_Tree);
  ByteFile file{};
  if (!Open_IOBytes(name, key, kModeLoad, file)) return FileError("Tree.Load - opening file failed");
  Reader reader;
  int32_t code = 0;
  Header header;
  if (!StartReader(reader, file, 0)) {
    code = FileError("Tree.Load - reading magic number failed");
  } else {
    code = ReadHeader(reader, header, sizes);
  }
  if (code == 0) {
    levels = header.levels;
    swapped = header.swapped;
    if (block == nullptr || blockLength <= 0) {
      blockLength = 0;
    } else if (!reader.Read(block, blockLength)) {
      SetError("Tree.LoadInfo: reading block failed");
      code = reader.lastCode != 0 ? reader.lastCode : -1;
    }
  }
  Close_IOBytes(file);
  return code;
}

// --- storing ----------------------------------------------------------------

int32_t Store_TreeFiles(StrRef name, CipherKey key, Tree tree, bool closeAfter) {
  if (tree == nullptr) return OwnError("Tree.Store: NIL handle");
  Clear_Strings(Error_Tree);
  ClearStoredState(tree);
  CursorGuard_TreeHooks cursor;
  Close_TreeFiles(tree);
  // The tree goes to a file beside the old one, which it replaces only when
  // it is complete and durable: a failed or interrupted store keeps the tree
  // file that was there. The open file follows the rename, so appending goes
  // on in the file that now carries the name. The file beside is always
  // made anew: a stale one, or a link planted under its name, is removed
  // first and never written through (a folder of that name stays and fails
  // the store).
  char full[260] = {};
  ExtendFileName_IOBase(name, full);
  char fresh[260] = {};
  Assign_Strings(fresh, full);
  Concat_Strings(fresh, ".new");
  // Concatenation is cut at the buffer's size; a name that no longer ends in ".new" is refused
  // rather than writing to another name.
  if (Length_Strings(fresh) != Length_Strings(full) + 4) return OwnError("Tree.Store - opening file failed");
  std::string freshPath;
  if (FullName_IOBase(fresh, freshPath)) Remove_FileSys(freshPath);
  // Exclusive creation fails when the name still exists, which keeps the store from writing into
  // anything the removal could not delete.
  if (!Open_IOBytes(fresh, key, kModeStore | kExclusive_FileOpenMode, tree->treeFile)) {
    return FileError("Tree.Store - opening file failed");
  }
  Writer writer;
  StartWriter(writer, tree->treeFile, 0);
  int32_t code = WriteTree(tree, writer);
  if (code == 0 && !Sync_IOBytes(tree->treeFile)) code = FileError("Tree.Store - write error (4)");
  if (code == 0) {
    code = Rename_FileSys(StrRef(fresh).view(), StrRef(full).view());
    if (code != 0) SetError("Tree.Store - replacing file failed");
  }
  if (code == 0) {
    tree->storedEnd = static_cast<int32_t>(writer.position);
  } else {
    // A failed store leaves no usable stored state: the file is closed and the half written file
    // beside is removed.
    ClearStoredState(tree);
    Close_TreeFiles(tree);
    std::string freshPath;
  if (FullName_IOBase(fresh, freshPath)) Remove_FileSys(freshPath);
  }
  if (closeAfter) Close_TreeFiles(tree);
  return code;
}

// Writes the tree into an open bundle at offset; length receives the bytes written and becomes
// storedEnd. Node positions are absolute offsets in the bundle.
int32_t StoreToBundle_TreeFiles(ByteFile& file, int32_t offset, Tree tree, int32_t& length) {
  length = 0;
  if (tree == nullptr) return OwnError("Tree.Store: NIL handle");
  Clear_Strings(Error_Tree);
  CursorGuard_TreeHooks cursor;
  tree->storedEnd = 0;
  if (!Seek(file, offset)) return FileError("Tree.Store - set file position failed (1)");
  Writer writer;
  StartWriter(writer, file, offset);
  const int32_t code = WriteTree(tree, writer);
  if (code != 0) {
    // Clears the stored state and closes the tree's own file; the bundle file stays open.
    Reset_TreeFiles(tree);
  } else {
    length = static_cast<int32_t>(writer.position - offset);
    tree->storedEnd = length;
  }
  return code;
}

// --- appending and rewriting ------------------------------------------------

bool CheckAppend_TreeFiles(Tree tree, TreeNode node, bool& appendable) {
  if (tree == nullptr) {
    SetError("Tree.Append: NIL handle");
    return false;
  }
  if (node == nullptr) {
    SetError("Tree.Append: NIL target");
    return false;
  }
  if (tree->storedEnd > 0 && IsStored_TreeFiles(node)) {
    SetError("Tree.Append: target already stored");
    return false;
  }
  TreeNode parent = GetParent_Tree(node);
  if (parent == nullptr) {
    SetError("Tree.Append: parent = nil");
    return false;
  }
  appendable = tree->storedEnd > 0 && GetLevel_Tree(node) > 0 && IsStored_TreeFiles(parent) &&
               IsOpen(tree->treeFile);
  return true;
}

// Appends node and each of its later sisters, each with its own count update. The first failure
// stops the loop; sisters appended before it stay in the file.
int32_t Append_TreeFiles(Tree tree, TreeNode node) {
  bool appendable = false;
  if (!CheckAppend_TreeFiles(tree, node, appendable)) return -1;
  if (!appendable) return OwnError("Tree.Append: not allowed");
  TreeNode parent = GetParent_Tree(node);
  // The parent's block must end the file: being the last stored node of its
  // own level is not enough when a node of a higher level came after it.
  if (!EndsTheFile(tree, parent)) return OwnError("Tree.Append: illegal parent");
  CursorGuard_TreeHooks cursor;
  for (int32_t i = GetEntry_Tree(node); i <= Entries_Tree(parent); ++i) {
    const int32_t code = AppendOne(tree, Get_Tree(parent, i));
    if (code != 0) return code;
  }
  return 0;
}

// Rewrites the stored subtree of node from its old position, including children added since. It is
// allowed only when no later sister with the store flag follows node or any of its ancestors, so
// that the subtree is the tail of the file.
int32_t Overwrite_TreeFiles(Tree tree, TreeNode node) {
  if (tree == nullptr) return OwnError("Tree.Overwrite: NIL handle");
  if (node == nullptr) return OwnError("Tree.Overwrite: NIL target");
  Clear_Strings(Error_Tree);
  CursorGuard_TreeHooks cursor;
  if (!IsOpen(tree->treeFile)) return OwnError("Tree.Overwrite - file not open");
  if (tree->storedEnd <= 0 || !IsStored_TreeFiles(node)) return OwnError("Tree.Overwrite: target never stored");
  for (TreeNode n = node; GetParent_Tree(n) != nullptr; n = GetParent_Tree(n)) {
    TreeNode parent = GetParent_Tree(n);
    for (int32_t i = GetEntry_Tree(n) + 1; i <= Entries_Tree(parent); ++i) {
      if (GetStore_Tree(Get_Tree(parent, i))) return OwnError("Tree.Overwrite: not last node");
    }
  }
  const int32_t start = Header_Tree(node)->filePosition;
  if (!Seek(tree->treeFile, start)) return FileError("Tree.Overwrite - set file position failed");
  Ui_TreeHooks().showWait();
  // The rewritten subtree raises counts near its start whose records lie
  // behind the stored end. Those bytes go to the disk first and the bytes in
  // place follow in one write, so that a crash in between leaves the tree
  // that was stored before instead of counts without their records.
  Writer writer;
  StartWriter(writer, tree->treeFile, start);
  writer.hold = true;
  const int32_t code = WriteSubtree(tree, writer, node);
  if (code != 0) return code;
  ByteFile& file = tree->treeFile;
  const char* bytes = writer.buffer.data();
  const auto total = static_cast<int64_t>(writer.buffer.size());
  // Example: start 1000, storedEnd 1200, 300 bytes: inPlace is 200; bytes 200..299 go to 1200 and
  // are synced, then bytes 0..199 go to 1000. storedEnd becomes 1300.
  const int64_t inPlace = std::clamp<int64_t>(static_cast<int64_t>(tree->storedEnd) - start, 0, total);
  if (total > inPlace) {
    if (!Seek(file, start + inPlace)) return FileError("Tree.Overwrite - set file position failed");
    if (!Write_IOBytes(file, static_cast<int32_t>(total - inPlace), bytes + inPlace)) {
      return FileError("Tree.Store - write error (4)");
    }
    if (FlushAppends_TreeFiles && !Sync_IOBytes(file)) return FileError("Tree.Store - write error (4)");
  }
  if (!Seek(file, start)) return FileError("Tree.Overwrite - set file position failed");
  if (inPlace > 0 && !Write_IOBytes(file, static_cast<int32_t>(inPlace), bytes)) {
    return FileError("Tree.Store - write error (4)");
  }
  tree->storedEnd = static_cast<int32_t>(writer.position);
  return 0;
}

// Rewrites only the record of node at its stored position; its child count and all other records
// stay. Returns 0 without writing when the tree has no stored file; the file is opened by name
// when it is not open.
int32_t Replace_TreeFiles(StrRef name, CipherKey key, Tree tree, TreeNode node) {
  if (tree == nullptr) return OwnError("Tree.Replace: NIL handle");
  if (node == nullptr) return OwnError("Tree.Replace: NIL target");
  Clear_Strings(Error_Tree);
  if (tree->storedEnd <= 0) return 0;
  if (!IsStored_TreeFiles(node)) return OwnError("Tree.Replace: target never stored");
  if (!IsOpen(tree->treeFile) && !Open_IOBytes(name, key, kModeReplace, tree->treeFile)) {
    return FileError("Tree.Append - opening file failed");
  }
  if (!Seek(tree->treeFile, Header_Tree(node)->filePosition)) {
    return FileError("Tree.Replace - set file position failed");
  }
  const int32_t level = GetLevel_Tree(node);
  void* image = node;
  if (tree->ramToFile != nullptr && !tree->ramToFile(node, level, image)) {
    return OwnError("Tree.Replace - RamToFile failed");
  }
  if (!Write_IOBytes(tree->treeFile, tree->fileRecordSize[level], image)) return FileError("Tree.Replace - write error");
  return 0;
}

// --- state ----------------------------------------------------------------

TreeNode GetLastStored_TreeFiles(Tree tree, int32_t level) {
  if (tree == nullptr || Entries_Tree(tree->root) < 1 || tree->storedEnd <= 0) return nullptr;
  if (level < 0 || level >= tree->levels) return nullptr;
  return tree->lastStored[level];
}

// Position 0 can never hold a record, since the header comes first.
bool IsStored_TreeFiles(TreeNode node) { return node != nullptr && Header_Tree(node)->filePosition > 0; }

void Reset_TreeFiles(Tree tree) {
  if (tree == nullptr) return;
  ClearStoredState(tree);
  Close_TreeFiles(tree);
}

void Close_TreeFiles(Tree tree) {
  if (tree != nullptr && IsOpen(tree->treeFile)) Close_IOBytes(tree->treeFile);
}

// --- listing ----------------------------------------------------------------

namespace {

// Prints the structure of a tree file line by line without loading records: only the child counts
// are read, and offsets are computed from the header's sizes.
struct Lister {
  ByteFile file{};
  bool swapped = false;
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  char line[256] = {};

  void Say(const char* text) { Concat_Strings(line, StrRef::FromC(text)); }
  void Num(int64_t v) { AppendInt(line, v); }
  // The line is cleared after each output, so Say starts a fresh line.
  void End() {
    WriteLine_TreeHooks(StrRef(line, sizeof line - 1));
    line[0] = '\0';
  }
  void ErrorLine(const char* text) {
    if (line[0] != '\0') End();
    Say(text);
    End();
  }
  bool ReadInt(int32_t& v) {
    int32_t count = 4;
    if (!Read_IOBytes(file, count, &v) || count != 4) return false;
    if (swapped) v = Swap32(v);
    return true;
  }

  // False ends the listing; the line of the failure has been written.
  bool Node(int32_t l, int64_t& pos) {
    for (int32_t i = 0; i < l; ++i) Say("  ");
    Say("level: ");
    Num(l);
    Say(";  file offset: ");
    Num(pos);
    pos += sizes[l];
    if (!Seek(file, pos)) {
      ErrorLine("Error 8 setting file pointer.");
      return false;
    }
    int32_t count = 0;
    if (!ReadInt(count)) {
      ErrorLine("Error 9 reading.");
      return false;
    }
    pos += 4;
    Say(";  children: ");
    Num(count);
    if (count < 0) {
      Say(" -> negative number of children.");
      End();
      return false;
    }
    End();
    if (l + 1 < levels) {
      for (int32_t i = 0; i < count; ++i) {
        if (!Node(l + 1, pos)) return false;
      }
    }
    return true;
  }
};

}  // namespace

void List_TreeFiles(StrRef name) {
  Lister out;
  if (!Open_IOBytes(name, nullptr, kModeRead, out.file)) {
    out.ErrorLine("Error 1: file not opened.");
    return;
  }
  int32_t magic = 0;
  int32_t version = 0;
  int64_t pos = 0;
  if (!out.ReadInt(magic)) {
    out.ErrorLine("Error 2 reading.");
  } else if (magic != Magic_TreeFiles && magic != Swap32(Magic_TreeFiles)) {
    out.ErrorLine("Error 3: File does not start with \"Tree\" !");
  } else if (out.swapped = magic != Magic_TreeFiles, !out.ReadInt(out.levels)) {
    out.ErrorLine("Error 4 reading.");
  } else {
    out.Say("  -> levels: ");
    out.Num(out.levels);
    if (out.levels < 1 || out.levels > MaxLevels_Tree) {
      out.ErrorLine("Error 5: number of level either <= 0 or too large!");
    } else {
      bool ok = true;
      for (int32_t l = 0; l < out.levels && ok; ++l) ok = out.ReadInt(out.sizes[l]);
      // A negative record size would let a node point back at itself, and the
      // listing would walk the same children for ever.
      bool sizesLegal = true;
      for (int32_t l = 0; l < out.levels && ok; ++l) sizesLegal = sizesLegal && out.sizes[l] >= 0;
      if (!ok) {
        out.ErrorLine("Error 6 reading.");
      } else if (!sizesLegal) {
        out.ErrorLine("Error 6: negative record size.");
      } else {
        out.Say(";  sizes: ");
        for (int32_t l = 0; l < out.levels; ++l) {
          if (l > 0) out.Say(", ");
          out.Num(out.sizes[l]);
        }
        out.Say(";  swap: ");
        out.Say(out.swapped ? " TRUE" : "FALSE");
        if (!out.ReadInt(version)) {
          out.ErrorLine("Error 7 reading.");
        } else {
          out.Say("; version: ");
          out.Num(version);
          out.End();
          // Offset of the root record: magic and level count (8 bytes) plus 4 bytes per level
          // size; the walk seeks by pos.
          pos = 8 + 4 * static_cast<int64_t>(out.levels);
          if (out.Node(0, pos)) {
            out.Say("total file length: ");
            // pos now lies behind the last record visited, i.e. the length that the header and
            // counts describe.
            out.Num(pos);
            out.End();
          }
        }
      }
    }
  }
  Close_IOBytes(out.file);
}
