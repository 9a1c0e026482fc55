/*
 * Opens byte files by name and mode, reads and writes them either straight through the descriptor
 * or through the cipher layer when a key is set, reads text lines through a per-file read-ahead,
 * and reports positions and lengths. The read-ahead is state shared between the calls: its unread
 * bytes [aheadPos, aheadEnd) lie before the descriptor's position. Every write, seek or length
 * change first gives them back with DropAhead, and GetPosition_IOBytes subtracts them. Each public
 * call records its code in Result_IOBase through Keep, so its TRUE or FALSE always agrees with
 * that code.
 */
#include "base/IOBytes.h"

#include "base/IOBlowFish.h"
#include "platform/FileSys.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Large enough that a line costs no system call of its own.
constexpr int32_t kAheadSize = 65536;

// Answers TRUE only for 0, so callers may return Keep(code) and leave the failure code behind for
// the caller.
bool Keep(FileResultCode code) {
  Result_IOBase = code;
  return code == 0;
}

int32_t Pending(const ByteFile& file) { return file.aheadEnd - file.aheadPos; }

// Gives the unread read-ahead back to the file so that the descriptor's
// position is the caller's position again.
FileResultCode DropAhead(ByteFile& file) {
  const int32_t pending = Pending(file);
  file.aheadPos = file.aheadEnd = 0;
  if (pending == 0) return 0;
  int64_t position;
  // Mode 2 seeks from the current position. With the descriptor at 1000 and 300 bytes unread, it
  // moves back to 700, where the caller's next byte is.
  return Seek_FileSys(file.ref, 2, -pending, position);
}

// Reads on behalf of the caller, straight from the file or through the key.
FileResultCode RawRead(ByteFile& file, int32_t& count, void* buffer) {
  // The cipher layer reads from the descriptor's position, so Refill empties the read-ahead before
  // it calls here.
  if (file.key) return Read_IOBlowFish(file, count, buffer);
  int64_t n = count;
  const FileResultCode code = Read_FileSys(file.ref, buffer, n);
  count = static_cast<int32_t>(n);
  return code;
}

// Moves the unread bytes to the front and reads more behind them. Answers
// the read's code; the bytes that arrived are in the read-ahead.
FileResultCode Refill(ByteFile& file, int32_t minimum) {
  const int32_t pending = Pending(file);
  // ReadLine_IOBytes passes limit + 1, so a full window and one peeked byte always fit. The buffer
  // grows but never shrinks.
  const int32_t size = std::max(kAheadSize, minimum);
  if (static_cast<int32_t>(file.ahead.size()) < size) file.ahead.resize(static_cast<size_t>(size));
  // The unread bytes and the front of the buffer may overlap, which memcpy does not allow.
  std::memmove(file.ahead.data(), file.ahead.data() + file.aheadPos, static_cast<size_t>(pending));
  // Empty while reading, so that the cipher layer's positions are the file's.
  file.aheadPos = file.aheadEnd = 0;
  int32_t got = size - pending;
  const FileResultCode code = RawRead(file, got, file.ahead.data() + pending);
  file.aheadEnd = pending + std::max(got, 0);
  return code;
}

bool IsLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

// Close_IOBytes clears open before closing, so the destructor never closes a descriptor a second
// time, even after a failed close.
ByteFile::~ByteFile() {
  if (open) Close_FileSys(ref);
}

bool Open_IOBytes(StrRef name, CipherKey key, FileOpenMode mode, ByteFile& file) {
  // Reopening a ByteFile first closes what it held and forgets the old read-ahead.
  if (file.open) Close_FileSys(file.ref);
  file.open = false;
  file.ref = -1;
  file.aheadPos = file.aheadEnd = 0;
  if (name.length() == 0) return Keep(-37);
  const bool create = mode & kCreate_FileOpenMode;
  // Read or write is required, and create needs write. Mode 8 alone gives -1, while mode 10
  // passes.
  if (!(mode & (kRead_FileOpenMode | kWrite_FileOpenMode)) || (create && !(mode & kWrite_FileOpenMode))) {
    return Keep(-1);
  }
  // A keyed write merges partial blocks by reading and deciphering their neighbours, so the
  // descriptor needs read access too.
  if (key) mode |= kRead_FileOpenMode;
  std::string full;
  // FullName_IOBase has already left its own code (-37) in Result_IOBase.
  if (!FullName_IOBase(name, full)) return false;
  ItemKind_FileSys kind;
  int64_t length;
  const FileResultCode found = Stat_FileSys(full, kind, length);
  // A folder is no file: reading finds no file of that name, and a file of
  // that name cannot be made, so callers get an error with words, never
  // a failure that reads "no error".
  if (found == 0 && kind == ItemKind_FileSys::folder) return Keep(create ? -48 : -43);
  const bool exclusive = create && (mode & kExclusive_FileOpenMode);
  if (found == 0 && exclusive) return Keep(-48);
  // A missing file is missing: it is never looked for under another folder.
  if (found != 0 && !(create && found == -43)) return Keep(found);
  if (create) {
    mode |= kTruncate_FileOpenMode;
    mode &= static_cast<FileOpenMode>(~kAppend_FileOpenMode);
  }
  uint32_t flags = 0;
  if (mode & kRead_FileOpenMode) flags |= kRead_FileSys;
  if (mode & kWrite_FileOpenMode) flags |= kWrite_FileSys;
  if (create) flags |= kCreate_FileSys;
  if (exclusive) flags |= kExclusive_FileSys;
  int32_t fd;
  const FileResultCode opened = Open_FileSys(full, flags, fd);
  if (opened != 0) return Keep(opened);
  file.ref = fd;
  file.key = key;
  file.mode = mode;
  file.open = true;
  if (mode & kWrite_FileOpenMode) {
    int64_t position;
    int64_t length = 0;
    // Cutting an empty file to nothing is not free: the file system then
    // writes the whole new content out when the file is closed.
    if ((mode & kTruncate_FileOpenMode) && (GetLength_FileSys(fd, length) != 0 || length > 0)) {
      SetLength_FileSys(fd, 0);
    } else if (mode & kAppend_FileOpenMode) {
      Seek_FileSys(fd, 1, 0, position);
    }
  }
  return Keep(0);
}

bool Close_IOBytes(ByteFile& file) {
  if (!file.open) return Keep(-38);
  file.open = false;
  file.aheadPos = file.aheadEnd = 0;
  file.ahead = {};
  const FileResultCode code = Close_FileSys(file.ref);
  // On a failed close the descriptor number stays in ref, but open is already false.
  if (code == 0) file.ref = -1;
  return Keep(code);
}

bool Read_IOBytes(ByteFile& file, int32_t& count, void* buffer) {
  const int32_t wanted = std::max(count, 0);
  count = 0;
  if (!file.open) return Keep(-38);
  if (!buffer) return Keep(-1);
  if (wanted == 0) return Keep(0);
  auto* out = static_cast<char*>(buffer);
  // The read-ahead is served first and the file supplies the rest. With 10 bytes pending and 25
  // wanted, 10 are copied and 15 are read.
  const int32_t fromAhead = std::min(wanted, Pending(file));
  if (fromAhead > 0) {
    std::memcpy(out, file.ahead.data() + file.aheadPos, static_cast<size_t>(fromAhead));
    file.aheadPos += fromAhead;
  }
  count = fromAhead;
  if (count == wanted) return Keep(0);
  int32_t n = wanted - count;
  FileResultCode code = RawRead(file, n, out + count);
  count += std::max(n, 0);
  // A read that brings no bytes and reports no error is still the end of the file.
  if (code == 0 && n == 0) code = -39;
  return Keep(code);
}

bool ReadAt_IOBytes(ByteFile& file, int32_t position, int32_t& count, void* buffer) {
  const int32_t wanted = std::max(count, 0);
  count = 0;
  if (!file.open) return Keep(-38);
  if (!buffer) return Keep(-1);
  if (position < 0) return Keep(-40);
  if (wanted == 0) return Keep(0);
  // The positional read leaves both the descriptor's position and the read-ahead untouched.
  if (!file.key) {
    int64_t n = wanted;
    const FileResultCode code = ReadAt_FileSys(file.ref, position, buffer, n);
    count = static_cast<int32_t>(std::max<int64_t>(n, 0));
    return Keep(code);
  }
  // The cipher reads from the descriptor's position: go there and come back.
  int32_t back = 0;
  // GetPosition_IOBytes counts the read-ahead, so back is the caller's position even though the
  // seek drops it.
  if (!GetPosition_IOBytes(file, back) || !SetPosition_IOBytes(file, 0, position)) return false;
  count = wanted;
  Read_IOBytes(file, count, buffer);
  // Captured before the seek back overwrites Result_IOBase.
  const FileResultCode code = Result_IOBase;
  if (!SetPosition_IOBytes(file, 0, back)) return false;
  return Keep(code);
}

bool Write_IOBytes(ByteFile& file, int32_t count, const void* buffer) {
  if (!file.open) return Keep(-38);
  if (!buffer) return Keep(-1);
  if (count <= 0) return Keep(0);
  // Without this, the bytes would land after the read-ahead rather than at the caller's position.
  const FileResultCode dropped = DropAhead(file);
  if (dropped != 0) return Keep(dropped);
  if (file.key) return Keep(Write_IOBlowFish(file, count, buffer));
  int64_t n = count;
  return Keep(Write_FileSys(file.ref, buffer, n));
}

bool ReadLine_IOBytes(ByteFile& file, int32_t& count, StrVar line) {
  // The limit never exceeds the string's capacity. A negative count means nothing can be read.
  const int32_t limit = std::clamp(count, 0, std::max(line.capacity(), 0));
  count = 0;
  if (line.capacity() > 0) line[0] = '\0';
  if (!file.open) return Keep(-38);
  if (!line.chars) return Keep(-1);
  // Nothing can be delivered, which a caller's loop must see as the end.
  if (limit == 0) return Keep(-39);
  if (file.ahead.empty()) file.ahead.resize(kAheadSize);
  FileResultCode code = 0;
  bool atEnd = false;
  // Look at the first `limit` bytes (and one more to pair CR with LF).
  for (;;) {
    const char* bytes = file.ahead.data() + file.aheadPos;
    const int32_t pending = Pending(file);
    const int32_t window = std::min(pending, limit);
    int32_t end = 0;
    while (end < window && !IsLineEnd(bytes[end])) ++end;
    const bool ended = end < window;
    // A CR that is the last buffered byte may be the first half of a CR LF. More is read first, so
    // the LF is not delivered later as an empty line.
    const bool needPeek = ended && bytes[end] == '\r' && end + 1 >= pending && !atEnd;
    // The line is delivered at a line end, when limit characters have no end (the rest comes on
    // the next call), at the end of the file, or after a read error.
    if ((ended && !needPeek) || (!ended && window == limit) || atEnd || code != 0) {
      std::memcpy(line.chars, bytes, static_cast<size_t>(end));
      // A line of exactly the capacity's length gets no NUL.
      if (end < line.capacity()) line[end] = '\0';
      count = end;
      int32_t consumed = end;
      if (ended) {
        // For "ab\r\ncd", end is 2 and 3 bytes are consumed, so the next line starts at 'c'.
        consumed += (bytes[end] == '\r' && end + 1 < pending && bytes[end + 1] == '\n') ? 2 : 1;
      }
      file.aheadPos += consumed;
      if (code != 0) return Keep(code);
      // Only an empty buffer at the end of the file is -39. A last line without a line end is
      // answered with 0.
      if (!ended && end == 0) return Keep(-39);
      return Keep(0);
    }
    const FileResultCode read = Refill(file, limit + 1);
    // The end only marks the state. The next pass delivers whatever is still pending.
    if (read == -39) {
      atEnd = true;
    } else if (read != 0) {
      code = read;
    }
  }
}

bool WriteLine_IOBytes(ByteFile& file, int32_t& count, StrRef text) {
  char ends[3];
  int32_t endCount;
  LineEndMode_To_LineEndChars_IOBase(ends, endCount);
  if (!file.open) return Keep(-38);
  if (count > 0) {
    // With mode 1 (CR LF), "abc" and count 3 become one write of 5 bytes, and count becomes 5. A
    // count of 0 or less writes the line end alone.
    const int32_t n = std::min(count, std::max(text.capacity(), 0));
    std::string out(text.chars, static_cast<size_t>(n));
    out.append(ends, static_cast<size_t>(endCount));
    count = n + endCount;
    return Write_IOBytes(file, static_cast<int32_t>(out.size()), out.data());
  }
  count = endCount;
  return Write_IOBytes(file, endCount, ends);
}

bool SetPosition_IOBytes(ByteFile& file, int32_t mode, int32_t offset) {
  // The mode is checked before whether the file is open.
  if (mode < 0 || mode > 2) return Keep(-40);
  if (!file.open) return Keep(-38);
  const FileResultCode dropped = DropAhead(file);
  if (dropped != 0) return Keep(dropped);
  int64_t position;
  return Keep(Seek_FileSys(file.ref, mode, offset, position));
}

bool GetPosition_IOBytes(ByteFile& file, int32_t& position) {
  position = 0;
  if (!file.open) return Keep(-38);
  int64_t p;
  const FileResultCode code = GetPosition_FileSys(file.ref, p);
  if (code != 0) return Keep(code);
  // With the descriptor at 65536 and 100 bytes unread, the answer is 65436.
  p -= Pending(file);
  if (p > INT32_MAX) return Keep(kTooLong_IOBytes);
  position = static_cast<int32_t>(p);
  return Keep(0);
}

bool GetLength_IOBytes(ByteFile& file, int32_t& length) {
  length = 0;
  if (!file.open) return Keep(-38);
  int64_t n;
  const FileResultCode code = GetLength_FileSys(file.ref, n);
  if (code != 0) return Keep(code);
  if (n > INT32_MAX) return Keep(kTooLong_IOBytes);
  length = static_cast<int32_t>(n);
  return Keep(0);
}

bool SetLength_IOBytes(ByteFile& file, int32_t length) {
  if (!file.open) return Keep(-38);
  const FileResultCode dropped = DropAhead(file);
  if (dropped != 0) return Keep(dropped);
  return Keep(SetLength_FileSys(file.ref, length));
}

bool Sync_IOBytes(ByteFile& file) {
  if (!file.open) return Keep(-38);
  return Keep(Sync_FileSys(file.ref));
}

bool LoadFile_IOBytes(StrRef name, CipherKey key, int32_t& count, void* buffer) {
  const int32_t room = count;
  count = 0;
  ByteFile file;
  if (!Open_IOBytes(name, key, kRead_FileOpenMode, file)) return false;
  int32_t length;
  if (!GetLength_IOBytes(file, length)) {
    const FileResultCode code = Result_IOBase;
    Close_IOBytes(file);
    return Keep(code);
  }
  // With room 100 and a file of 150 bytes, the first 100 are read and count is 100. The call then
  // answers FALSE with -41.
  int32_t n = std::min(room, length);
  if (n > 0 && !Read_IOBytes(file, n, buffer)) {
    const FileResultCode code = Result_IOBase;
    count = n;
    Close_IOBytes(file);
    return Keep(code);
  }
  count = std::max(n, 0);
  // A failed close decides the answer even when everything was read.
  if (!Close_IOBytes(file)) return false;
  return length > room ? Keep(-41) : true;
}

bool SaveFile_IOBytes(StrRef name, CipherKey key, int32_t count, const void* buffer) {
  ByteFile file;
  // Mode 26 is write, create and truncate. Open_IOBytes would add truncate for create on its own.
  if (!Open_IOBytes(name, key, kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode, file)) {
    return false;
  }
  if (!Write_IOBytes(file, count, buffer)) {
    const FileResultCode code = Result_IOBase;
    Close_IOBytes(file);
    return Keep(code);
  }
  // The data counts as saved only when the close succeeds as well.
  return Close_IOBytes(file);
}
