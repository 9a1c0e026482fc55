#include "base/Load.h"

#include "base/IOBase.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Outcome: the length read (>= 0) or a negative code.
int32_t LoadBlock(StrRef name, CipherKey key, BufferHandle buffer) {
  BufferOrganization organization;
  void* header;
  int32_t headerSize;
  GetHeader_Buffer(buffer, organization, header, headerSize);
  if (!buffer || organization != BufferOrganization::Block || header) return -1;
  ByteFile file;
  if (!Open_IOBytes(name, key, kRead_FileOpenMode, file)) return Result_IOBase;
  int32_t length;
  if (!GetLength_IOBytes(file, length)) {
    const int32_t code = Result_IOBase;
    Close_IOBytes(file);
    return code;
  }
  if (length > 0) {
    void* block = nullptr;
    AllocateBlock_Buffer(buffer, length, block);
    if (!block) {
      Close_IOBytes(file);
      return -1;
    }
    // The block is rounded up; its header size says how much of it is file.
    SetHeader_Buffer(buffer, block, length);
    int32_t n = length;
    if (!Read_IOBytes(file, n, block)) {
      const int32_t code = Result_IOBase;
      Close_IOBytes(file);
      return code;
    }
  }
  if (!Close_IOBytes(file)) return Result_IOBase;
  return length;
}

void AddRecord(TextBuffer buffer, const std::string& line) {
  AppendChars_BufferText(buffer, line.data(), static_cast<int32_t>(line.size()));
}

}  // namespace

int32_t Block_Load(StrRef name, CipherKey key, BufferHandle buffer) {
  const int32_t outcome = LoadBlock(name, key, buffer);
  return outcome > 0 ? 0 : outcome;
}

int32_t Text_Load(StrRef name, CipherKey key, TextBuffer buffer, int32_t maxLine, bool wrap) {
  if (!buffer || GetOrganization_Buffer(buffer) != BufferOrganization::Text || RecordCount_BufferText(buffer) != 0) {
    return -1;
  }
  char tmpName[] = "Load.tmp";
  BufferHandle tmp = Create_Buffer(tmpName, BufferOrganization::Block);
  if (!tmp) return -1;
  const int32_t outcome = LoadBlock(name, key, tmp);
  if (outcome > 0) {
    BufferOrganization organization;
    void* block;
    int32_t size;
    GetHeader_Buffer(tmp, organization, block, size);
    BlockToText_Load(block, outcome, buffer, maxLine, wrap);
    Delete_Buffer(tmp);
    SetModified_BufferText(buffer, false);
    return 0;
  }
  Delete_Buffer(tmp);
  return outcome;
}

bool BlockToText_Load(const void* block, int32_t count, TextBuffer buffer, int32_t maxLine, bool wrap) {
  if (!block || !buffer || GetOrganization_Buffer(buffer) != BufferOrganization::Text) return false;
  const auto* bytes = static_cast<const char*>(block);
  // In 64 bits, so that the most negative maximum cannot wrap to the largest.
  const auto limit = static_cast<int32_t>(std::max<int64_t>(wrap ? maxLine / 2 - 1 : int64_t{maxLine} - 1, 1));
  // The line's characters without NULs, and where each came from, so that a
  // wrapped line can be read again after its break.
  std::string line;
  std::vector<int32_t> from;
  int32_t i = 0;
  while (i < count) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      AddRecord(buffer, line);
      line.clear();
      from.clear();
      i += (c == '\r' && i + 1 < count && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\0') {
      ++i;
      continue;
    }
    // A full line breaks only when one more character comes, so a line of
    // exactly the limit followed by its line end stays one record.
    if (static_cast<int32_t>(line.size()) == limit) {
      int32_t cut = limit;
      if (wrap) {
        for (int32_t k = limit - 1; k >= 2; --k) {
          if (line[static_cast<size_t>(k)] == ' ' || line[static_cast<size_t>(k)] == '\\') {
            cut = k + 1;
            break;
          }
        }
      }
      const int32_t resume = cut < limit ? from[static_cast<size_t>(cut)] : i;
      line.resize(static_cast<size_t>(cut));
      AddRecord(buffer, line);
      line.clear();
      from.clear();
      i = resume;
      continue;
    }
    line.push_back(c);
    from.push_back(i);
    ++i;
  }
  if (!line.empty()) AddRecord(buffer, line);
  return true;
}
