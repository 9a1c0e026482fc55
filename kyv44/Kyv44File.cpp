/*
 * Opens and locks a unit file and moves its data through a replaceable table of read, write and
 * sync procedures that defaults to pread, pwrite and fsync. Read and Write turn byte counts into
 * status codes: a negative count is an I/O error and a short count has a status of its own. A
 * complete write is followed by a sync before it counts as done.
 */
#include "kyv44/Kyv44File.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int64_t PosixRead(int fd, int64_t address, int32_t size, void* data) {
  // Drop what the page cache holds of the range, so the read reaches the unit.
  posix_fadvise(fd, address, size, POSIX_FADV_DONTNEED);
  const ssize_t n = pread(fd, data, static_cast<size_t>(size), address);
  // Returning -errno keeps the error number while telling errors apart from byte counts of 0 and
  // up.
  return n < 0 ? -errno : n;
}

int64_t PosixWrite(int fd, int64_t address, int32_t size, const void* data) {
  const ssize_t n = pwrite(fd, data, static_cast<size_t>(size), address);
  return n < 0 ? -errno : n;
}

int32_t PosixSync(int fd) { return fsync(fd) == 0 ? 0 : errno; }

constexpr Kyv44FileTransfer kPosix = {PosixRead, PosixWrite, PosixSync};
// An atomic pointer, so an install from one thread is seen by transfers running in another.
std::atomic<const Kyv44FileTransfer*> gTransfer{&kPosix};

}  // namespace

void InstallTransfer_Kyv44File(const Kyv44FileTransfer* transfer) {
  gTransfer.store(transfer != nullptr ? transfer : &kPosix);
}

Kyv44File::~Kyv44File() { Close(); }

Kyv44StatusCode Kyv44File::Open(const char* name) {
  KYV44_ASSERT(name != nullptr && name[0] != '\0');
  // Reopening releases the previous descriptor and its lock first.
  Close();
  // A longer name is cut to the buffer, and the terminator is forced.
  std::strncpy(name_, name, sizeof name_ - 1);
  name_[sizeof name_ - 1] = '\0';
  const int fd = ::open(name_, O_RDWR | O_CLOEXEC);
  if (fd < 0) return Kyv44Code::CannotOpen;
  // LOCK_NB makes a lock held elsewhere fail at once with InUse instead of blocking.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Kyv44Code::InUse;
  }
  // A length of 0 applies the advice to the whole file, turning read-ahead off.
  if (posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM) != 0) {
    ::close(fd);
    return Kyv44Code::CannotOpen;
  }
  fd_ = fd;
  return Kyv44Code::NoError;
}

void Kyv44File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Kyv44File::IsFileName(const char* path) const {
  KYV44_ASSERT(path != nullptr && path[0] != '\0');
  return std::strcmp(path, name_) == 0;
}

Kyv44StatusCode Kyv44File::Read(int64_t address, int32_t size, void* data) {
  KYV44_ASSERT(address >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  if (fd_ < 0) return Kyv44Code::FileIO;
  const int64_t n = gTransfer.load()->read(fd_, address, size, data);
  if (n < 0) return Kyv44Code::FileIO;
  // e.g. asking for 512 bytes and getting 300 gives ReadShort.
  return n < size ? Kyv44Code::ReadShort : Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44File::Write(int64_t address, int32_t size, const void* data) {
  KYV44_ASSERT(address >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  if (fd_ < 0) return Kyv44Code::FileIO;
  const Kyv44FileTransfer* t = gTransfer.load();
  const int64_t n = t->write(fd_, address, size, data);
  if (n < 0) return Kyv44Code::FileIO;
  if (n < size) return Kyv44Code::WriteShort;
  // A failed sync turns an otherwise complete write into FileIO.
  return t->sync(fd_) == 0 ? Kyv44Code::NoError : Kyv44Code::FileIO;
}
