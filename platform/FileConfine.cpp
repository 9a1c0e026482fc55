#include "platform/FileConfine.h"

#include "platform/MacRoman.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Per thread: the acquisition threads never serve a partner's names.
thread_local const Confinement_FileConfine* confinementInForce = nullptr;

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

// Folder and last part of a name; "." stands for the current folder.
void Split(const std::string& path, std::string& folder, std::string& last) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    last = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    last = path.substr(slash + 1);
  }
}

bool Below(const std::string& real, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    if (real == folder) return true;
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    if (real.starts_with(prefix)) return true;
  }
  return false;
}

// The real folder of an open folder descriptor, which no rename of a folder
// on the way can change any more.
std::string RealOf(int dirFd) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

bool PlainLast(const std::string& last) { return !last.empty() && last != "." && last != ".."; }

}  // namespace

Confinement_FileConfine::Confinement_FileConfine(std::vector<std::string> folders)
    : folders_(std::move(folders)), outer_(confinementInForce) {
  confinementInForce = this;
}

Confinement_FileConfine::~Confinement_FileConfine() { confinementInForce = outer_; }

bool Active_FileConfine() { return confinementInForce != nullptr; }

namespace {

// The name with every link resolved: the part that is there as the system
// resolves it, the rest (which cannot hold a link) as named. Empty for a
// link that leads nowhere or a "." or ".." below the part that is there.
std::string Resolved(const std::string& path) {
  std::string head = path, below;
  for (;;) {
    struct stat st{};
    if (::lstat(head.c_str(), &st) == 0) {
      const std::string real = RealPath(head);
      return real.empty() ? real : real + below;
    }
    if (errno != ENOENT) return {};
    std::string folder, last;
    Split(head, folder, last);
    if (!PlainLast(last) || folder == head) return {};
    below = "/" + last + below;
    head = folder;
  }
}

}  // namespace

std::string RealFolder_FileConfine(std::string_view name) {
  if (name.empty()) return {};
  const std::string path = MacRomanToUtf8(name);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return RealPath(path);
  std::string folder, last;
  Split(path, folder, last);
  return Resolved(folder);
}

bool Inside_FileConfine(std::string_view name, const std::vector<std::string>& folders) {
  if (name.empty()) return false;
  const std::string real = Resolved(MacRomanToUtf8(name));
  if (real.empty()) return false;
  std::string folder, last;
  Split(real, folder, last);
  return PlainLast(last) && Below(folder, folders);
}

int OpenConfined_FileConfine(const std::string& path, int oflags, int& fd) {
  fd = -1;
  oflags |= O_NONBLOCK | O_NOCTTY;
  const bool writes = (oflags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  int d = -1;
  if (writes) {
    std::string folder, last;
    Split(path, folder, last);
    if (!PlainLast(last)) return -1;
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    if (!Below(RealOf(dir), confinementInForce->Folders())) {
      ::close(dir);
      return -1;
    }
    d = ::openat(dir, last.c_str(), oflags | O_NOFOLLOW, 0666);
    const int err = errno;
    ::close(dir);
    // A link in the last place is refused, not reported as a bad name.
    if (d < 0) return err == ELOOP ? -1 : err;
  } else {
    d = ::open(path.c_str(), oflags);
    if (d < 0) return errno;
  }
  // A second name of a file written would let it be changed from outside.
  struct stat st{};
  if (::fstat(d, &st) != 0 || !S_ISREG(st.st_mode) || (writes && st.st_nlink > 1)) {
    ::close(d);
    return -1;
  }
  // Reads and writes of the regular file wait as they always do.
  const int status = ::fcntl(d, F_GETFL);
  if (status < 0 || ::fcntl(d, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(d);
    return err;
  }
  fd = d;
  return 0;
}

bool MayChange_FileConfine(const std::string& path) {
  if (confinementInForce == nullptr) return true;
  std::string folder, last;
  Split(path, folder, last);
  if (!PlainLast(last)) return false;
  const std::string real = RealPath(folder);
  return !real.empty() && Below(real, confinementInForce->Folders());
}
