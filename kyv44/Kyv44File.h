// The unit data file: opened read-write without creating it, held under an
// exclusive advisory lock (a second open of the unit, here or in another
// process, is refused), and moved only by positional reads and writes that
// must reach the unit: the unit answers a read at an address with what it
// says now, so the page cache must not answer instead. Linux has no per-file
// "no caching" switch for ordinary descriptors; read-ahead is turned off and
// the cached pages of a range are dropped before it is read, and every write
// is followed by a synchronisation.
//
// The data transfers go through installed procedures so that the unit
// emulator of the tests (and of a program run without hardware) answers them
// in-process; the open, the lock and the close are always real.
#pragma once

#include "kyv44/Kyv44Types.h"

#include <cstdint>

// Byte count moved, or -errno.
struct Kyv44FileTransfer {
  int64_t (*read)(int fd, int64_t address, int32_t size, void* data);
  int64_t (*write)(int fd, int64_t address, int32_t size, const void* data);
  int32_t (*sync)(int fd);  // 0 or errno
};
// nullptr restores the plain POSIX transfers.
void InstallTransfer_Kyv44File(const Kyv44FileTransfer* transfer);

class Kyv44File {
 public:
  Kyv44File() = default;
  ~Kyv44File();
  Kyv44File(const Kyv44File&) = delete;
  Kyv44File& operator=(const Kyv44File&) = delete;

  Kyv44StatusCode Open(const char* name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsFileName(const char* path) const;
  Kyv44StatusCode Read(int64_t address, int32_t size, void* data);
  Kyv44StatusCode Write(int64_t address, int32_t size, const void* data);

 private:
  char name_[KYV44_PATH_SIZE] = {};  // a unit file path of 256 characters fits
  // -1 when closed: descriptor 0 is a valid open file.
  int fd_ = -1;
};
