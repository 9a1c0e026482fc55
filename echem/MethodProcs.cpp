// The method store's blocks and its ".mth" records.
#include "echem/MethodProcs.h"

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "datafile/FilePaths.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// The file result for a missing file. A missing ".mth" on load means no methods; on writing, it
// leads to creating the file.
constexpr FileResultCode kFileNotFound = -43;
// The method store's slot in the bundle header's item table.
constexpr int32_t kMethodItem = static_cast<int32_t>(BundleSlot::Method);

void Say(StrVar error, const std::string& text) { Assign_Strings(error, StrRef(text)); }

// The last file result's words behind `prefix`.
bool FileFailure(StrVar error, const char* prefix) {
  char words[256] = {};
  Message_IOFiles(GetError_IOFiles(), StrVar(words, sizeof words - 1));
  Say(error, std::string(prefix) + words);
  return false;
}

// The method records live beside the data file, under its name with the extension ".mth".
std::string MthName(StrRef dataFileName) { return WithExtension_FilePaths(dataFileName.view(), ".mth"); }

// Blocks `first` (1-based) to count as records from the file's present
// position on; `bytes` out counts them with their sizes. saved = count after.
bool WriteBlocks(MethodStore& store, ByteFile& file, int32_t first, int32_t& bytes, StrVar error) {
  store.saved = 0;
  bytes = 0;
  std::vector<char> record;
  for (int32_t index = first; index <= store.count; ++index) {
    const std::vector<char>& block = store.slots[index - 1];
    const int32_t size = static_cast<int32_t>(std::min<std::size_t>(block.size(), kMaxBlock_MethodProcs));
    record.resize(sizeof size + size);
    std::memcpy(record.data(), &size, sizeof size);
    std::memcpy(record.data() + sizeof size, block.data(), size);
    if (!Write_IOBytes(file, static_cast<int32_t>(record.size()), record.data())) {
      return FileFailure(error, "Saving methods: ");
    }
    bytes += static_cast<int32_t>(record.size());
  }
  store.saved = store.count;
  return true;
}

// An existing file is opened as it is: records after the saved ones are
// appended to it. `empty` creates it anew (a create always empties).
bool OpenForWriting(MethodStore& store, const std::string& name, bool empty, StrVar error) {
  // An already open file is used as it stands. After a fresh open its position is unknown, hence
  // atEnd false.
  if (store.file.open) return true;
  const FileOpenMode readWrite = kRead_FileOpenMode | kWrite_FileOpenMode | kShared_FileOpenMode;
  store.atEnd = false;
  if (!empty && Open_IOBytes(StrRef(name), nullptr, readWrite, store.file)) return true;
  // Opening an existing file may fail only because it is missing. Any other failure is reported
  // rather than overwritten by a create.
  if (!empty && Result_IOBase != kFileNotFound) return FileFailure(error, "Saving methods: ");
  if (!Open_IOBytes(StrRef(name), nullptr, readWrite | kCreate_FileOpenMode | kTruncate_FileOpenMode, store.file)) {
    return FileFailure(error, "Saving methods: ");
  }
  return true;
}

// Every block from offset 0, the file cut after the last record.
bool Rewrite(MethodStore& store, StrVar error) {
  if (!SetPosition_IOBytes(store.file, 0, 0)) return FileFailure(error, "Saving methods: ");
  int32_t bytes = 0;
  if (!WriteBlocks(store, store.file, 1, bytes, error)) return false;
  // Cutting the file at the bytes written drops the tail of any longer older contents, after which
  // the file matches the store exactly.
  if (!SetLength_IOBytes(store.file, bytes)) return FileFailure(error, "Saving methods: ");
  store.atEnd = true;
  store.stale = false;
  return true;
}

}  // namespace

// Rounds up to a multiple of 16: 1 gives 16, 16 gives 16, 17 gives 32, and 0 gives 0.
int32_t BlockSize_MethodProcs(int32_t length) { return (length + 15) / 16 * 16; }

bool Create_MethodProcs(MethodStore*& store, StrRef heapName, StrVar error) {
  // `store` is null on every failure.
  store = nullptr;
  if (heapName.view().empty()) {
    Say(error, "Methods: Create - empty heap name");
    return false;
  }
  auto* made = new (std::nothrow) MethodStore;
  if (made == nullptr) {
    Say(error, "Methods: Create - allocation of heap failed");
    return false;
  }
  made->heapName = std::string(heapName.view());
  // The slots start at one step and grow by the same step in AddMethod_MethodProcs.
  made->capacity = kSlotStep_MethodProcs;
  made->slots.resize(kSlotStep_MethodProcs);
  store = made;
  return true;
}

bool AddMethod_MethodProcs(MethodStore* store, const void* text, int32_t length, int32_t& index, StrVar error) {
  index = 0;
  // Nothing is stored for an empty text, and index 0 comes back. GetMethod_MethodProcs and the
  // method dialog both treat index 0 as no method.
  if (length <= 0) return true;
  if (store == nullptr) {
    Say(error, "Methods: Add - NIL handle");
    return false;
  }
  if (length > kMaxBlock_MethodProcs) {
    Say(error, "Methods: Create - block allocation failed");
    return false;
  }
  if (store->count == store->capacity) {
    store->capacity += kSlotStep_MethodProcs;
    store->slots.resize(store->capacity);
  }
  std::vector<char>& block = store->slots[store->count];
  // A freed block large enough is reused and keeps its size.
  if (static_cast<int32_t>(block.size()) < length) block.assign(BlockSize_MethodProcs(length), '\0');
  // The block is zeroed whole before the copy, so the bytes past the text are zeros even in a
  // reused larger block.
  std::fill(block.begin(), block.end(), '\0');
  std::memcpy(block.data(), text, length);
  // Indexes are 1-based, and the new block is always the last.
  index = ++store->count;
  return true;
}

bool GetMethod_MethodProcs(const MethodStore* store, int32_t index, void* buffer, int32_t size, int32_t& length,
                           StrVar error) {
  length = 0;
  // An index of 0 or below reads nothing and succeeds with length 0.
  if (index <= 0) return true;
  if (store == nullptr) {
    Say(error, "Methods: Get - NIL handle");
    return false;
  }
  if (index > store->count) {
    Say(error, "Methods: Get - block does not exist");
    return false;
  }
  const std::vector<char>& block = store->slots[index - 1];
  // The copy is the whole padded block, capped at `size`, so `length` may exceed the text's
  // length. No terminator is added here.
  length = std::min(static_cast<int32_t>(block.size()), std::max(size, 0));
  std::memcpy(buffer, block.data(), length);
  return true;
}

void Delete_MethodProcs(MethodStore* store, int32_t index) {
  if (store == nullptr || index <= 0 || index > store->count) return;
  // The file is written anew at its next append, however many blocks are
  // added before it: a count back at the saved one no longer means the
  // file holds them.
  if (index <= store->saved) store->stale = true;
  // The deleted block's memory waits in the freed last slot for the next add.
  std::rotate(store->slots.begin() + (index - 1), store->slots.begin() + index, store->slots.begin() + store->count);
  // Every block after the deleted one moves down by one index, so indexes handed out earlier for
  // those blocks no longer match.
  --store->count;
}

int32_t GetEntries_MethodProcs(const MethodStore* store) { return store == nullptr ? 0 : store->count; }

bool Decode_MethodProcs(MethodStore* store, const char* bytes, int32_t size, StrVar error) {
  int32_t at = 0;
  // Reads records while a length field still fits. Each length must be 1 to kMaxBlock_MethodProcs
  // and fit the bytes left. The blocks are added after those already in the store.
  while (size - at >= 4) {
    int32_t n = 0;
    std::memcpy(&n, bytes + at, sizeof n);
    at += 4;
    if (n <= 0 || n > kMaxBlock_MethodProcs || n > size - at) {
      Say(error, "Loading methods: bad block length " + std::to_string(n) + " at byte " + std::to_string(at - 4));
      return false;
    }
    int32_t index = 0;
    if (!AddMethod_MethodProcs(store, bytes + at, n, index, error)) return false;
    at += n;
  }
  // Leftover bytes shorter than a length field fail. For example, 38 bytes holding one 36-byte
  // record leave 2 over. The blocks decoded before the failure stay in the store.
  if (at != size) {
    Say(error, "Loading methods: the last record is cut short");
    return false;
  }
  return true;
}

bool LoadFromFile_MethodProcs(MethodStore* store, StrRef dataFileName, ByteFile& bundle, const BundleHeader& header,
                              bool fromBundle, StrVar error) {
  if (store == nullptr) {
    Say(error, "Loading methods: descriptor is NIL");
    return false;
  }
  std::vector<char> bytes;
  if (fromBundle) {
    // A bundle whose item table does not reach the method slot, or whose slot is empty, holds no
    // methods. That is not an error.
    if (header.items <= kMethodItem) return true;
    const BundleItem& item = header.bundleItems[kMethodItem];
    if (item.length <= 0) return true;
    bytes.resize(item.length);
    int32_t count = item.length;
    if (!SetPosition_IOBytes(bundle, 0, item.start) || !Read_IOBytes(bundle, count, bytes.data())) {
      return FileFailure(error, "Loading methods: ");
    }
  } else {
    ByteFile file;
    if (!Open_IOBytes(StrRef(MthName(dataFileName)), nullptr, kRead_FileOpenMode | kShared_FileOpenMode, file)) {
      // A data file without a ".mth" file simply has no methods. An empty file decodes to nothing
      // as well.
      if (Result_IOBase == kFileNotFound) return true;
      return FileFailure(error, "Loading methods: ");
    }
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) return FileFailure(error, "Loading methods: ");
    bytes.resize(length);
    int32_t count = length;
    if (length > 0 && !Read_IOBytes(file, count, bytes.data())) return FileFailure(error, "Loading methods: ");
  }
  return Decode_MethodProcs(store, bytes.data(), static_cast<int32_t>(bytes.size()), error);
}

bool AppendToFile_MethodProcs(MethodStore* store, StrRef dataFileName, StrVar error) {
  if (store == nullptr) {
    Say(error, "Appending methods: descriptor is NIL");
    return false;
  }
  // Nothing new and nothing deleted: the file already matches.
  if (store->count == store->saved && !store->stale) return true;
  // The first save of a store with no open file creates the file anew and leaves it open, so later
  // appends reuse it.
  if (!store->file.open && store->saved == 0) return StoreToFile_MethodProcs(store, dataFileName, false, error);
  if (!OpenForWriting(*store, MthName(dataFileName), false, error)) return false;
  // Deleted blocks invalidate the records already in the file, so the whole store is written again
  // from offset 0.
  if (store->stale || store->count < store->saved) return Rewrite(*store, error);
  // After its own writes the file stands at its end already: one write a series.
  if (!store->atEnd && !SetPosition_IOBytes(store->file, 1, 0)) return FileFailure(error, "Saving methods: ");
  // atEnd is cleared before writing, so a failed write makes the next append seek to the end
  // again.
  store->atEnd = false;
  int32_t bytes = 0;
  // Only the blocks after the saved ones are appended, and `saved` catches up to `count`.
  if (!WriteBlocks(*store, store->file, store->saved + 1, bytes, error)) return false;
  store->atEnd = true;
  return true;
}

bool StoreToFile_MethodProcs(MethodStore* store, StrRef dataFileName, bool closeAfter, StrVar error) {
  // A stale store with no blocks left still rewrites the file, to length 0.
  if (store == nullptr || (store->count == 0 && !store->stale)) return true;
  if (!OpenForWriting(*store, MthName(dataFileName), true, error)) return false;
  const bool ok = Rewrite(*store, error);
  // With `closeAfter`, the file is closed even when the rewrite failed.
  if (closeAfter) Close_IOBytes(store->file);
  return ok;
}

// All blocks are written into the bundle at `position`, and `length` comes out as their byte
// count.
bool StoreToBundle_MethodProcs(MethodStore* store, ByteFile& bundle, int32_t position, int32_t& length, StrVar error) {
  length = 0;
  if (store == nullptr || store->count == 0) return true;
  if (!SetPosition_IOBytes(bundle, 0, position)) return FileFailure(error, "Saving methods: ");
  const int32_t saved = store->saved;
  const bool ok = WriteBlocks(*store, bundle, 1, length, error);
  // The bundle is not the ".mth" file: what that holds is unchanged.
  store->saved = saved;
  return ok;
}

void CloseFile_MethodProcs(MethodStore* store) {
  if (store != nullptr && store->file.open) Close_IOBytes(store->file);
}

// Closes any open ".mth" file, frees the store and leaves the caller's pointer null.
void Shutdown_MethodProcs(MethodStore*& store) {
  if (store == nullptr) return;
  CloseFile_MethodProcs(store);
  delete store;
  store = nullptr;
}
