/*
 * Passes the program's file operations to POSIX calls, turning Mac OS Roman names into UTF-8 on
 * the way in and errno into the program's result codes on the way out through ErrnoToCode_FileSys.
 * Opens go through OpenConfined_FileConfine while a confinement is active, and each rename, remove
 * or folder change first asks MayChange_FileConfine. A process-wide fault plan counts opens,
 * reads, writes, syncs and length changes, and fails the N-th of each with a chosen code. Once the
 * write count reaches the crash count, the calls that would change the disk report success and
 * change nothing. Counting starts again only when SetFaultPlan_FileSys is called.
 */
#include "platform/FileSys.h"

#include "platform/FileConfine.h"
#include "platform/MacRoman.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The plan and its counters are plain globals shared by every thread, unlike the confinement,
// which belongs to one thread.
FaultPlan_FileSys gPlan;
int32_t gOpens = 0;
int32_t gWrites = 0;
int32_t gSyncs = 0;
int32_t gLengths = 0;
int32_t gReads = 0;

// With crashAfterWrites 2, writes one and two reach the disk; from then on this is true, so later
// length changes, syncs and name changes are skipped. A negative count never crashes.
bool Crashed() { return gPlan.crashAfterWrites >= 0 && gWrites >= gPlan.crashAfterWrites; }

std::string Native(std::string_view macRoman) { return MacRomanToUtf8(macRoman); }

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change errno.
int16_t LastError() { return ErrnoToCode_FileSys(errno); }

// An empty path comes back as "/".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Reads at the descriptor's position, or at `at` (not moving it) when at >= 0.
int16_t ReadFrom(int32_t fd, int64_t at, void* buffer, int64_t& count) {
  // count is zeroed first so that an early failure reports no bytes. Short reads loop until the
  // request is met. Wanting 100 bytes with 60 left gives 60, then a read of 0, which answers -39
  // with count 60. pread adds count to `at`, so one call moves through the file without moving the
  // descriptor.
  const int64_t wanted = count;
  count = 0;
  if (fd < 0) return kNotOpen_FileSys;
  ++gReads;
  // Only calls with a valid descriptor are counted, and the fault fires once, at exactly the N-th.
  if (gPlan.failReadAt > 0 && gReads == gPlan.failReadAt) return gPlan.readCode;
  auto* out = static_cast<char*>(buffer);
  while (count < wanted) {
    const size_t size = static_cast<size_t>(wanted - count);
    const ssize_t n = at < 0 ? ::read(fd, out + count, size) : ::pread(fd, out + count, size, at + count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return kEndOfFile_FileSys;
    count += n;
  }
  return kNoError_FileSys;
}

}  // namespace

// EPERM shares -5000 with a confinement's refusal. Anything not listed becomes a plain I/O error.
int16_t ErrnoToCode_FileSys(int err) noexcept {
  switch (err) {
    case 0: return kNoError_FileSys;
    case ENOENT: return kNotFound_FileSys;
    case EEXIST: return kExists_FileSys;
    case EACCES: return kPermission_FileSys;
    case EPERM: return kAccessDenied_FileSys;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull_FileSys;
    case EROFS: return kWriteProtected_FileSys;
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY: return kBusy_FileSys;  // the classic answer to deleting a full folder
    case EMFILE:
    case ENFILE: return kTooManyOpen_FileSys;
    case ENOTDIR: return kNotFolder_FileSys;
    case ENAMETOOLONG:
    case ELOOP: return kBadName_FileSys;
    case EBADF: return kBadReference_FileSys;
    case ENOMEM: return -41;
    case ENODEV:
    case ENXIO: return -35;
    case EINVAL:
    case EISDIR:
    case EXDEV:
    case ESPIPE: return kParameter_FileSys;
    default: return kIOError_FileSys;
  }
}

// fd is set to -1 before any check, so every failure leaves the caller with no descriptor. An
// injected open failure is counted only after the empty-name check.
int16_t Open_FileSys(std::string_view name, uint32_t flags, int32_t& fd) {
  fd = -1;
  if (name.empty()) return kBadName_FileSys;
  ++gOpens;
  if (gPlan.failOpenAt > 0 && gOpens == gPlan.failOpenAt) return gPlan.openCode;
  int oflags = O_CLOEXEC;
  const bool read = flags & kRead_FileSys;
  const bool write = flags & kWrite_FileSys;
  if (read && write) {
    oflags |= O_RDWR;
  } else if (write) {
    oflags |= O_WRONLY;
  } else {
    // Flags without read or write open the file for reading.
    oflags |= O_RDONLY;
  }
  if (flags & kCreate_FileSys) oflags |= O_CREAT;
  // Exclusive means nothing without create.
  if ((flags & kCreate_FileSys) && (flags & kExclusive_FileSys)) oflags |= O_EXCL;
  // Truncation is a write; after a crash it must not reach the disk.
  if ((flags & kTruncate_FileSys) && write && !Crashed()) oflags |= O_TRUNC;
  const std::string path = Native(name);
  // A refusal (-1) becomes -5000. Directories are not checked here, because the confined open
  // refuses anything that is not a regular file.
  if (Active_FileConfine()) {
    const int err = OpenConfined_FileConfine(path, oflags, fd);
    return err < 0 ? kAccessDenied_FileSys : ErrnoToCode_FileSys(err);
  }
  // 0666 is reduced by the process umask for new files.
  const int d = ::open(path.c_str(), oflags, 0666);
  if (d < 0) return LastError();
  struct stat st{};
  // A folder can be opened for reading, so it is rejected here with -50. If fstat itself fails,
  // the descriptor is still handed out.
  if (::fstat(d, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(d);
    return kParameter_FileSys;
  }
  fd = d;
  return kNoError_FileSys;
}

int16_t Close_FileSys(int32_t fd) {
  if (fd < 0) return kNotOpen_FileSys;
  return ::close(fd) == 0 ? kNoError_FileSys : LastError();
}

int16_t Read_FileSys(int32_t fd, void* buffer, int64_t& count) { return ReadFrom(fd, -1, buffer, count); }

int16_t ReadAt_FileSys(int32_t fd, int64_t position, void* buffer, int64_t& count) {
  // A negative position is refused before any read is counted or done.
  if (position < 0) {
    count = 0;
    return fd < 0 ? kNotOpen_FileSys : kBadPosition_FileSys;
  }
  return ReadFrom(fd, position, buffer, count);
}

// A failure planned for the N-th write is tested before the crash, so it wins when both land on
// the same write.
int16_t Write_FileSys(int32_t fd, const void* buffer, int64_t& count) {
  const int64_t wanted = count;
  count = 0;
  if (fd < 0) return kNotOpen_FileSys;
  ++gWrites;
  if (gPlan.failWriteAt > 0 && gWrites == gPlan.failWriteAt) return gPlan.writeCode;
  if (gPlan.crashAfterWrites >= 0 && gWrites > gPlan.crashAfterWrites) {
    // Writes swallowed by a crash report the whole count, so callers keep going as if the data had
    // been written.
    count = wanted;
    return kNoError_FileSys;
  }
  const auto* in = static_cast<const char*>(buffer);
  while (count < wanted) {
    const ssize_t n = ::write(fd, in + count, static_cast<size_t>(wanted - count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    count += n;
  }
  return kNoError_FileSys;
}

int16_t Seek_FileSys(int32_t fd, int32_t whence, int64_t offset, int64_t& position) {
  if (fd < 0) return kNotOpen_FileSys;
  int w;
  // The program numbers whence 0, 1, 2 as start, end, current, which is not the order of the SEEK_
  // constants, so each value is mapped by name.
  switch (whence) {
    case 0: w = SEEK_SET; break;
    case 1: w = SEEK_END; break;
    case 2: w = SEEK_CUR; break;
    default: return kBadPosition_FileSys;
  }
  const off_t p = ::lseek(fd, static_cast<off_t>(offset), w);
  // EINVAL, such as a seek to a negative position, is reported as a bad position.
  if (p < 0) return errno == EINVAL ? kBadPosition_FileSys : LastError();
  position = p;
  return kNoError_FileSys;
}

// A seek of 0 from the current position (whence 2) gives the position without moving it.
int16_t GetPosition_FileSys(int32_t fd, int64_t& position) { return Seek_FileSys(fd, 2, 0, position); }

int16_t GetLength_FileSys(int32_t fd, int64_t& length) {
  if (fd < 0) return kNotOpen_FileSys;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return LastError();
  length = st.st_size;
  return kNoError_FileSys;
}

int16_t SetLength_FileSys(int32_t fd, int64_t length) {
  if (fd < 0) return kNotOpen_FileSys;
  if (length < 0) return kParameter_FileSys;
  // After a crash the call returns before counting, so failLengthAt sees only the length changes
  // made before it. Negative lengths are refused before that.
  if (Crashed()) return kNoError_FileSys;
  ++gLengths;
  if (gPlan.failLengthAt > 0 && gLengths == gPlan.failLengthAt) return gPlan.lengthCode;
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? kNoError_FileSys : LastError();
}

int16_t Sync_FileSys(int32_t fd) {
  if (fd < 0) return kNotOpen_FileSys;
  // As with length changes, syncs after a crash are neither done nor counted.
  if (Crashed()) return kNoError_FileSys;
  ++gSyncs;
  if (gPlan.failSyncAt > 0 && gSyncs == gPlan.failSyncAt) return gPlan.syncCode;
  return ::fsync(fd) == 0 ? kNoError_FileSys : LastError();
}

int16_t Stat_FileSys(std::string_view name, ItemKind_FileSys& kind, int64_t& length) {
  kind = ItemKind_FileSys::missing;
  length = 0;
  if (name.empty()) return kBadName_FileSys;
  struct stat st{};
  // stat follows links, so a link to a folder reports a folder and a link that leads nowhere
  // reports -43. On any error the kind stays missing.
  if (::stat(Native(name).c_str(), &st) != 0) return LastError();
  if (S_ISREG(st.st_mode)) {
    kind = ItemKind_FileSys::file;
    length = st.st_size;
  } else if (S_ISDIR(st.st_mode)) {
    kind = ItemKind_FileSys::folder;
  } else {
    kind = ItemKind_FileSys::other;
  }
  return kNoError_FileSys;
}

bool Exists_FileSys(std::string_view name) {
  ItemKind_FileSys kind;
  int64_t length;
  return Stat_FileSys(name, kind, length) == kNoError_FileSys;
}

bool IsFolder_FileSys(std::string_view name) {
  ItemKind_FileSys kind;
  int64_t length;
  return Stat_FileSys(name, kind, length) == kNoError_FileSys && kind == ItemKind_FileSys::folder;
}

int16_t Remove_FileSys(std::string_view name) {
  if (name.empty()) return kBadName_FileSys;
  const std::string path = Native(name);
  if (!MayChange_FileConfine(path)) return kAccessDenied_FileSys;
  // After a crash, the answer is what unlink would likely give: success while the item is there,
  // the access error otherwise. Nothing is removed.
  if (Crashed()) return ::access(path.c_str(), F_OK) == 0 ? kNoError_FileSys : LastError();
  return ::unlink(path.c_str()) == 0 ? kNoError_FileSys : LastError();
}

int16_t Rename_FileSys(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return kBadName_FileSys;
  const std::string a = Native(from);
  // The folders of both the old and the new name must be allowed.
  if (!MayChange_FileConfine(a) || !MayChange_FileConfine(Native(to))) return kAccessDenied_FileSys;
  if (Crashed()) return ::access(a.c_str(), F_OK) == 0 ? kNoError_FileSys : LastError();
  return ::rename(a.c_str(), Native(to).c_str()) == 0 ? kNoError_FileSys : LastError();
}

// One system call decides, so a name that appears between a check and the
// rename is never overwritten.
int16_t RenameNoReplace_FileSys(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return kBadName_FileSys;
  const std::string a = Native(from);
  const std::string b = Native(to);
  if (!MayChange_FileConfine(a) || !MayChange_FileConfine(b)) return kAccessDenied_FileSys;
  if (Crashed()) return ::access(a.c_str(), F_OK) == 0 ? kNoError_FileSys : LastError();
  // RENAME_NOREPLACE fails with EEXIST when the new name is taken, which maps to -48.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0 ? kNoError_FileSys
                                                                                       : LastError();
}

int16_t MakeFolder_FileSys(std::string_view name) {
  if (name.empty()) return kBadName_FileSys;
  if (!MayChange_FileConfine(Native(name))) return kAccessDenied_FileSys;
  // After a crash this answers success without looking at the disk.
  if (Crashed()) return kNoError_FileSys;
  return ::mkdir(Native(name).c_str(), 0777) == 0 ? kNoError_FileSys : LastError();
}

int16_t RemoveFolder_FileSys(std::string_view name) {
  if (name.empty()) return kBadName_FileSys;
  if (!MayChange_FileConfine(Native(name))) return kAccessDenied_FileSys;
  if (Crashed()) return kNoError_FileSys;
  return ::rmdir(Native(name).c_str()) == 0 ? kNoError_FileSys : LastError();
}

int16_t SyncName_FileSys(std::string_view name) {
  if (name.empty()) return kBadName_FileSys;
  // A pipe in the file's place must not stall the program.
  const int d = ::open(Native(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (d < 0) return LastError();
  // The file is still opened after a crash, so a missing name fails; only the fsync is skipped.
  const int16_t code = (Crashed() || ::fsync(d) == 0) ? kNoError_FileSys : LastError();
  ::close(d);
  return code;
}

int16_t SyncAll_FileSys() {
  if (!Crashed()) ::sync();
  return kNoError_FileSys;
}

int16_t ListFolder_FileSys(std::string_view folder, std::vector<Entry_FileSys>& entries) {
  entries.clear();
  // An empty folder name lists the current folder.
  const std::string path = folder.empty() ? std::string(".") : Native(folder);
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return LastError();
  const std::string prefix = WithSlash(path);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    Entry_FileSys entry;
    entry.name = Utf8ToMacRoman(n);
    // readdir never gives an empty name, and "." and ".." are already skipped, so front() always
    // has a character to read.
    entry.invisible = n.front() == '.';
    // When d_type is unknown or a link, a stat through the name decides, so a link to a folder
    // counts as a folder. Every other type stays a non-folder.
    if (e->d_type == DT_DIR) {
      entry.isFolder = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st{};
      entry.isFolder = ::stat((prefix + std::string(n)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return kNoError_FileSys;
}

int16_t CurrentFolder_FileSys(std::string& folder) {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return LastError();
  folder = WithSlash(Utf8ToMacRoman(buffer));
  return kNoError_FileSys;
}

int16_t SetCurrentFolder_FileSys(std::string_view folder) {
  if (folder.empty()) return kBadName_FileSys;
  return ::chdir(Native(folder).c_str()) == 0 ? kNoError_FileSys : LastError();
}

int16_t ApplicationFolder_FileSys(std::string& folder) {
  char buffer[PATH_MAX];
  // readlink does not end the buffer with a NUL, so only the n bytes it returned are used. The
  // folder keeps its trailing slash.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return n < 0 ? LastError() : kIOError_FileSys;
  const std::string_view path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return -1;
  folder = Utf8ToMacRoman(path.substr(0, slash + 1));
  return kNoError_FileSys;
}

int16_t FreeBytes_FileSys(std::string_view name, double& bytes) {
  bytes = 0.0;
  if (name.empty()) return kBadName_FileSys;
  struct statvfs sv{};
  if (::statvfs(Native(name).c_str(), &sv) != 0) return LastError();
  // Blocks free to unprivileged users times the fragment size, so 1000 blocks of 4096 give
  // 4096000.
  bytes = static_cast<double>(sv.f_frsize) * static_cast<double>(sv.f_bavail);
  return kNoError_FileSys;
}

void SetFaultPlan_FileSys(const FaultPlan_FileSys& plan) {
  // All five counters restart, so each N in the new plan counts from here.
  gPlan = plan;
  gOpens = 0;
  gWrites = 0;
  gSyncs = 0;
  gLengths = 0;
  gReads = 0;
}

// A default plan turns every fault off and sets the crash count to -1.
void ClearFaultPlan_FileSys() { SetFaultPlan_FileSys(FaultPlan_FileSys{}); }

int32_t WriteCount_FileSys() { return gWrites; }
