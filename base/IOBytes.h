// Byte files: every file the program reads or writes.
//
// A ByteFile is opened by name with a mode, read and written in byte counts
// or text lines, positioned, and closed. Each operation answers TRUE or FALSE
// and leaves its FileResultCode in Result_IOBase. A file opened with a cipher
// key is read and written through the cipher layer (IOBlowFish).
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBase.h"

#include <cstdint>
#include <vector>

// Bits of the open mode; the program uses 1, 2, 3, 10, 11, 26, 27, 33, 39,
// 42 and 43. Create always empties an existing file and needs write.
using FileOpenMode = uint16_t;
inline constexpr FileOpenMode kRead_FileOpenMode = 1;
inline constexpr FileOpenMode kWrite_FileOpenMode = 2;
inline constexpr FileOpenMode kAppend_FileOpenMode = 4;
inline constexpr FileOpenMode kCreate_FileOpenMode = 8;
inline constexpr FileOpenMode kTruncate_FileOpenMode = 16;
inline constexpr FileOpenMode kShared_FileOpenMode = 32;  // every file is shared on POSIX
// With create: the file must be new. Whatever holds the name (a file, or a
// link planted there, dangling or not) makes the open fail with -48.
inline constexpr FileOpenMode kExclusive_FileOpenMode = 64;

// The address of a cipher key block; nullptr for a plain file.
using CipherKey = uint32_t*;

// Owned by the caller; closed when it goes out of scope.
struct ByteFile {
  int32_t ref = -1;  // the system's descriptor
  CipherKey key = nullptr;
  FileOpenMode mode = 0;
  bool open = false;
  // Read-ahead of ReadLine_IOBytes: bytes [aheadPos, aheadEnd) come before
  // the descriptor's position.
  std::vector<char> ahead;
  int32_t aheadPos = 0;
  int32_t aheadEnd = 0;

  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();
};

bool Open_IOBytes(StrRef name, CipherKey key, FileOpenMode mode, ByteFile& file);
bool Close_IOBytes(ByteFile& file);

// count in: bytes wanted; out: bytes read. A short read at the end of the
// file answers FALSE with -39 and the bytes that were there.
bool Read_IOBytes(ByteFile& file, int32_t& count, void* buffer);
// The same from a byte position, leaving the file's position where it was:
// a plain file pays one system call for what a seek and a read would cost two.
bool ReadAt_IOBytes(ByteFile& file, int32_t position, int32_t& count, void* buffer);
bool Write_IOBytes(ByteFile& file, int32_t count, const void* buffer);
// Lines end at CR, LF, CR LF or NUL. count in: most characters wanted (at most
// the string's capacity); out: the line's length.
bool ReadLine_IOBytes(ByteFile& file, int32_t& count, StrVar line);
// Writes count characters and the line end of LineEndMode_IOBase; count grows
// by the line end's length.
bool WriteLine_IOBytes(ByteFile& file, int32_t& count, StrRef text);

// mode 0 from the start, 1 from the end, 2 from the current position.
bool SetPosition_IOBytes(ByteFile& file, int32_t mode, int32_t offset);
// A position or length beyond the 32-bit range is refused with
// kTooLong_IOBytes ("file will not fit"), never cut to a smaller number.
inline constexpr FileResultCode kTooLong_IOBytes = -41;
bool GetPosition_IOBytes(ByteFile& file, int32_t& position);
bool GetLength_IOBytes(ByteFile& file, int32_t& length);
bool SetLength_IOBytes(ByteFile& file, int32_t length);
// Makes what was written durable.
bool Sync_IOBytes(ByteFile& file);

// Whole files. LoadFile answers FALSE (-41) when the file holds more than
// count bytes; SaveFile replaces the file's content (mode 26).
bool LoadFile_IOBytes(StrRef name, CipherKey key, int32_t& count, void* buffer);
bool SaveFile_IOBytes(StrRef name, CipherKey key, int32_t count, const void* buffer);
