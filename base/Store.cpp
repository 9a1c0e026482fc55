#include "base/Store.h"

#include "base/IOBase.h"
#include "platform/FileSys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kWritePiece = 65536;

bool IsBlockBuffer(BufferHandle buffer) {
  return buffer && GetOrganization_Buffer(buffer) == BufferOrganization::Block;
}

// The temporary file lies in the target's folder whatever the name's length:
// the target's name with ".qbtmp" behind it, or, where that would pass the
// name limit, the target's name with its first character changed. Such a
// name may belong to a file of the user's, which the store would overwrite
// and then rename away: only a name that nothing holds is taken, and empty
// when every one is held.
std::string TemporaryName(const std::string& target) {
  constexpr std::string_view kSuffix = ".qbtmp";
  if (target.size() + kSuffix.size() <= static_cast<size_t>(kNameLimit_IOBase)) {
    return target + std::string(kSuffix);
  }
  std::string temporary = target;
  const size_t first = target.rfind('/') + 1;
  for (const char c : std::string_view("~#_%")) {
    if (c == target[first]) continue;
    temporary[first] = c;
    if (!Exists_FileSys(temporary)) return temporary;
  }
  return {};
}

// Writes the bytes to a temporary file beside the target, makes them durable
// and renames the file over the target; the old file stays whole until the
// rename. 0 or the code of the failed step.
int32_t ReplaceFile(StrRef name, CipherKey key, const void* bytes, int32_t count) {
  if (name.length() == 0) return Result_IOBase = -37;
  std::string target;
  if (!FullName_IOBase(name, target)) return Result_IOBase;
  if (IsFolder_FileSys(target) || target.back() == '/') return Result_IOBase = -50;
  const std::string temporary = TemporaryName(target);
  if (temporary.empty()) return Result_IOBase = kExists_FileSys;
  ByteFile file;
  if (!Open_IOBytes(StrRef(temporary), key,
                    kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode, file)) {
    return Result_IOBase;
  }
  // Pieces keep each system call bounded for large blocks.
  bool ok = true;
  const auto* next = static_cast<const char*>(bytes);
  for (int32_t left = count; ok && left > 0;) {
    const int32_t n = std::min(left, kWritePiece);
    ok = Write_IOBytes(file, n, next);
    next += n;
    left -= n;
  }
  ok = ok && Sync_IOBytes(file);
  int32_t code = Result_IOBase;
  if (!Close_IOBytes(file) && ok) {
    ok = false;
    code = Result_IOBase;
  }
  if (ok) {
    code = Rename_FileSys(temporary, target);
    ok = code == 0;
  }
  if (!ok) {
    Remove_FileSys(temporary);
    return Result_IOBase = static_cast<FileResultCode>(code);
  }
  // The rename itself is durable once the folder is.
  SyncName_FileSys(target.substr(0, target.rfind('/') + 1));
  return Result_IOBase = 0;
}

}  // namespace

int32_t Bytes_Store(StrRef name, CipherKey key, const void* bytes, int32_t count) {
  return ReplaceFile(name, key, bytes, count);
}

bool TextToBlock_Store(TextBuffer text, int32_t first, BufferHandle& buffer, void*& block, int32_t& length) {
  buffer = nullptr;
  block = nullptr;
  length = 0;
  if (!text || GetOrganization_Buffer(text) != BufferOrganization::Text) return false;
  char ends[3];
  int32_t endCount;
  LineEndMode_To_LineEndChars_IOBase(ends, endCount);
  const int32_t records = RecordCount_BufferText(text);
  int64_t total = 0;
  for (int32_t n = std::max(first, 1); n <= records; ++n) total += RecordLength_BufferText(text, n) + endCount;
  if (total <= 0 || total > INT32_MAX) return false;
  char name[] = "Store.tmp";
  buffer = Create_Buffer(name, BufferOrganization::Block);
  if (!buffer) return false;
  AllocateBlock_Buffer(buffer, static_cast<int32_t>(total), block);
  if (!block) {
    Delete_Buffer(buffer);
    buffer = nullptr;
    return false;
  }
  SetHeader_Buffer(buffer, block, static_cast<int32_t>(total));
  auto* out = static_cast<char*>(block);
  std::vector<char> record;
  for (int32_t n = std::max(first, 1); n <= records; ++n) {
    const int32_t len = RecordLength_BufferText(text, n);
    record.resize(static_cast<size_t>(len) + 1);
    Get_BufferText(text, n, StrVar(record.data(), len));
    std::memcpy(out, record.data(), static_cast<size_t>(len));
    out += len;
    std::memcpy(out, ends, static_cast<size_t>(endCount));
    out += endCount;
  }
  length = static_cast<int32_t>(total);
  return true;
}

int32_t Text_Store(TextBuffer text, StrRef name, CipherKey key) {
  BufferHandle buffer;
  void* block;
  int32_t length;
  if (!TextToBlock_Store(text, 1, buffer, block, length)) return -1;
  const int32_t code = ReplaceFile(name, key, block, length);
  Delete_Buffer(buffer);
  if (code == 0) SetModified_BufferText(text, false);
  return code;
}

int32_t Block_Store(BufferHandle buffer, StrRef name, CipherKey key) {
  if (!IsBlockBuffer(buffer)) return -1;
  BufferOrganization organization;
  void* block;
  int32_t size;
  GetHeader_Buffer(buffer, organization, block, size);
  return ReplaceFile(name, key, block, block ? size : 0);
}
