#include "base/IOBlowFish.h"

#include "base/BlowFish.h"
#include "base/Buffer.h"
#include "platform/FileSys.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPiece = 20464;
// One piece plus the partial blocks at both ends.
uint8_t EncryptionBuffer_2[20480];

constexpr char kKeyBuffer[] = "BlowFishBuffer";

// Reads exactly count bytes at the file's position; fewer is -39. The
// cipher layer is only entered with the byte file's read-ahead empty, so the
// descriptor's position is the file's.
FileResultCode ReadRaw(ByteFile& file, uint8_t* into, int32_t count) {
  if (count <= 0) return 0;
  int64_t n = count;
  return Read_FileSys(file.ref, into, n);
}

FileResultCode Where(ByteFile& file, int32_t& p, int32_t& n) {
  if (!GetPosition_IOBytes(file, p) || !GetLength_IOBytes(file, n)) return Result_IOBase;
  return 0;
}

FileResultCode Seek(ByteFile& file, int32_t position) {
  return SetPosition_IOBytes(file, 0, position) ? 0 : Result_IOBase;
}

// One piece of a read of w bytes; delivered gets the caller's bytes.
FileResultCode DoRead_5(ByteFile& file, int32_t w, uint8_t* out, int32_t& delivered) {
  delivered = 0;
  int32_t p, n;
  if (const FileResultCode c = Where(file, p, n)) return c;
  const int32_t o = p % 8;
  if (o > 0)
    if (const FileResultCode c = Seek(file, p - o)) return c;
  // Whole blocks, but never past the end: the trailing partial block is
  // stored in clear and is read as it is.
  const int32_t t = std::min((o + w + 7) / 8 * 8, std::max(n - (p - o), 0));
  int64_t g = std::max(t, 0);
  const FileResultCode r = t > 0 ? Read_FileSys(file.ref, EncryptionBuffer_2, g) : 0;
  Result_IOBase = r;
  if (g > 0) {
    delivered = g == t ? std::min(w, t - o) : static_cast<int32_t>(g) - o;
    delivered = std::clamp(delivered, 0, w);
    if (!Decipher_BlowFish(file.key, EncryptionBuffer_2, static_cast<int32_t>(g))) return -1;
    std::memcpy(out, EncryptionBuffer_2 + o, static_cast<size_t>(delivered));
  }
  if (const FileResultCode c = Seek(file, p + delivered)) return c;
  return r == -39 && delivered > 0 ? 0 : r;
}

// The bytes of the block that starts at `start` as stored in clear: a whole
// block is read and deciphered, the file's trailing partial block is read as
// it is. Answers the number of bytes the file holds there.
FileResultCode ReadBlock(ByteFile& file, int32_t start, int32_t n, uint8_t* into, int32_t& held) {
  held = std::clamp(n - start, 0, 8);
  if (const FileResultCode c = Seek(file, start)) return c;
  if (const FileResultCode c = ReadRaw(file, into, held)) return c;
  if (held == 8 && !Decipher_BlowFish(file.key, into, 8)) return -1;
  return 0;
}

// One piece of a write of w bytes at the file's position p <= length.
FileResultCode DoWrite_6(ByteFile& file, int32_t w, const uint8_t* in, int32_t& written) {
  written = 0;
  int32_t p, n;
  if (const FileResultCode c = Where(file, p, n)) return c;
  const int32_t o = p % 8;
  uint8_t block[8];
  int32_t held;
  if (o > 0) {
    if (const FileResultCode c = ReadBlock(file, p - o, n, block, held)) return c;
    std::memcpy(EncryptionBuffer_2, block, static_cast<size_t>(o));
  }
  std::memcpy(EncryptionBuffer_2 + o, in, static_cast<size_t>(w));
  int32_t c = o + w;
  const int32_t d = c % 8;
  if (p + w < n && d > 0) {
    const int32_t q = p + w - d;
    if (const FileResultCode code = ReadBlock(file, q, n, block, held)) return code;
    std::memcpy(EncryptionBuffer_2 + c, block + d, static_cast<size_t>(held - d));
    c += held - d;
  }
  if (!Encipher_BlowFish(file.key, EncryptionBuffer_2, c)) return -1;
  if (const FileResultCode code = Seek(file, p - o)) return code;
  int64_t put = c;
  const FileResultCode r = Write_FileSys(file.ref, EncryptionBuffer_2, put);
  Result_IOBase = r;
  if (r != 0) {
    written = std::max(static_cast<int32_t>(put) - o, 0);
    return r;
  }
  written = w;
  return Seek(file, p + w);
}

}  // namespace

bool CreateKey_IOBlowFish(const uint8_t* keyBytes, int32_t high, int32_t length, int32_t mode, CipherKey& key) {
  key = nullptr;
  BufferHandle buffer = Enter_Buffer(kKeyBuffer, BufferOrganization::Heap);
  if (!buffer) return false;
  void* block = nullptr;
  Allocate_Buffer(buffer, GetKeySize_BlowFish(), block);
  if (!block) return false;
  if (!CreateKey_BlowFish(static_cast<uint32_t*>(block), keyBytes, high, length, mode)) {
    Deallocate_Buffer(buffer, GetKeySize_BlowFish(), block);
    return false;
  }
  key = static_cast<uint32_t*>(block);
  return true;
}

void DeleteKey_IOBlowFish(CipherKey& key) {
  if (!key) return;
  if (BufferHandle buffer = Lookup_Buffer(kKeyBuffer)) {
    void* block = key;
    Deallocate_Buffer(buffer, GetKeySize_BlowFish(), block);
  }
  key = nullptr;
}

FileResultCode Read_IOBlowFish(ByteFile& file, int32_t& count, void* buffer) {
  const int32_t wanted = count;
  count = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (count < wanted) {
    int32_t delivered;
    const FileResultCode r = DoRead_5(file, std::min(kPiece, wanted - count), out + count, delivered);
    count += delivered;
    if (r != 0) return r;
    if (delivered == 0) return -39;
  }
  return 0;
}

FileResultCode Write_IOBlowFish(ByteFile& file, int32_t& count, const void* buffer) {
  const int32_t wanted = count;
  count = 0;
  int32_t p, n;
  if (const FileResultCode c = Where(file, p, n)) return c;
  // A write beyond the end first fills the gap, so that every block below
  // the data is enciphered like the rest of the file.
  if (p > n) {
    static const uint8_t kZeros[kPiece] = {};
    if (const FileResultCode c = Seek(file, n)) return c;
    while (n < p) {
      int32_t written;
      if (const FileResultCode r = DoWrite_6(file, std::min(kPiece, p - n), kZeros, written)) return r;
      n += written;
    }
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (count < wanted) {
    int32_t written;
    const FileResultCode r = DoWrite_6(file, std::min(kPiece, wanted - count), in + count, written);
    count += written;
    if (r != 0) return r;
  }
  return 0;
}
