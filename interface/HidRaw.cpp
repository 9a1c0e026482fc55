/*
 * Lists the Linux hidraw devices from sysfs and moves 64-byte reports through their device nodes.
 * Enumerate_HidRaw reads the hidraw class folder under the sysfs root and sorts the entries by
 * number. For each entry it takes vendor and product from the device's uevent and the release from
 * the nearest bcdDevice above it. The two roots are module state that SetRoots_HidRaw replaces.
 * Open, Write, Read and Close work on a plain descriptor, and reads and writes are retried on
 * EINTR.
 */
#include "interface/HidRaw.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

std::string sysfsRoot = "/sys";
std::string devRoot = "/dev";

// ReadSmallFile keeps only the first 4096 bytes of a longer file.
constexpr std::size_t kMaxSysfsText = 4096;

// TRUE whenever the file opens, even when it is empty; text ends up holding exactly the bytes
// read.
bool ReadSmallFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(kMaxSysfsText, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  return true;
}

bool ParseHex(std::string_view text, uint32_t& value) {
  // The whole text must be hexadecimal digits, at most eight so the value fits 32 bits; a sign, a
  // space or "0x" makes the parse fail.
  if (text.empty() || text.size() > 8) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// The number of a "hidrawN" entry, or -1 for any other name.
int32_t HidrawNumber(std::string_view name) {
  constexpr std::string_view prefix = "hidraw";
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  int32_t n = -1;
  const std::string_view digits = name.substr(prefix.size());
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // "hidraw" alone, a signed number such as "hidraw-1", or trailing characters after the digits
  // all give -1.
  return ec == std::errc() && end == digits.data() + digits.size() && n >= 0 ? n : -1;
}

// The release number of the USB device above a HID device: the first
// folder upwards that has a "bcdDevice" file.
int32_t ReleaseAbove(const std::string& hidDevice) {
  char resolved[PATH_MAX];
  // The sysfs device entry is resolved to its real path so the walk climbs the physical device
  // tree; a path that cannot be resolved gives release 0.
  if (realpath(hidDevice.c_str(), resolved) == nullptr) return 0;
  std::string folder = resolved;
  // The walk goes up at most eight levels and never climbs above the sysfs root.
  for (int depth = 0; depth < 8 && folder.size() > sysfsRoot.size(); ++depth) {
    std::string text;
    int32_t release = 0;
    // The first bcdDevice found decides: if it does not parse, the release is 0 and no higher
    // folder is tried.
    if (ReadSmallFile(folder + "/bcdDevice", text)) return ParseRelease_HidRaw(text, release) ? release : 0;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    folder.resize(slash);
  }
  return 0;
}

}  // namespace

void SetRoots_HidRaw(std::string_view sysfs, std::string_view dev) {
  sysfsRoot = sysfs;
  devRoot = dev;
}

bool ParseHidId_HidRaw(std::string_view uevent, int32_t& bus, int32_t& vendor, int32_t& product) {
  constexpr std::string_view key = "HID_ID=";
  std::size_t at = 0;
  while (at < uevent.size()) {
    std::size_t end = uevent.find('\n', at);
    if (end == std::string_view::npos) end = uevent.size();
    std::string_view line = uevent.substr(at, end - at);
    at = end + 1;
    // Only the first HID_ID line is used; if that line is malformed the result is FALSE and no
    // later line is searched.
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    const std::size_t c1 = line.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    uint32_t b = 0, v = 0, p = 0;
    // Example: "HID_ID=0003:00001234:00005678" gives bus 3, vendor 0x1234 and product 0x5678. A
    // vendor or product above 16 bits is refused, while the bus is cut to its low 16 bits.
    if (!ParseHex(line.substr(0, c1), b) || !ParseHex(line.substr(c1 + 1, c2 - c1 - 1), v) ||
        !ParseHex(line.substr(c2 + 1), p) || v > 0xFFFF || p > 0xFFFF) {
      return false;
    }
    bus = int32_t(b & 0xFFFF);
    vendor = int32_t(v);
    product = int32_t(p);
    return true;
  }
  return false;
}

bool ParseRelease_HidRaw(std::string_view text, int32_t& release) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  uint32_t value = 0;
  if (text.size() > 4 || !ParseHex(text, value)) return false;
  release = int32_t(value);
  return true;
}

bool Enumerate_HidRaw(std::vector<HidDevice_HidRaw>& devices) {
  devices.clear();
  const std::string classFolder = sysfsRoot + "/class/hidraw";
  DIR* dir = opendir(classFolder.c_str());
  // A missing class folder means an empty list and TRUE; any other failure to open it gives FALSE.
  if (dir == nullptr) return errno == ENOENT || errno == ENOTDIR;
  std::vector<std::pair<int32_t, std::string>> entries;
  while (const dirent* e = readdir(dir)) {
    const int32_t n = HidrawNumber(e->d_name);
    if (n >= 0) entries.emplace_back(n, e->d_name);
  }
  closedir(dir);
  // The pairs sort by number first, which gives the numeric order of the entries.
  std::sort(entries.begin(), entries.end());
  for (const auto& [n, name] : entries) {
    const std::string device = classFolder + "/" + name + "/device";
    std::string uevent;
    HidDevice_HidRaw d;
    int32_t bus = 0;
    // An entry is skipped when its uevent cannot be read or has no valid HID_ID line; the bus is
    // parsed but not kept.
    if (!ReadSmallFile(device + "/uevent", uevent) || !ParseHidId_HidRaw(uevent, bus, d.vendor, d.product)) continue;
    d.version = ReleaseAbove(device);
    d.path = devRoot + "/" + name;
    devices.push_back(std::move(d));
  }
  return true;
}

int32_t Open_HidRaw(const char* path) { return open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC); }

int32_t Write_HidRaw(int32_t fd, const uint8_t* report) {
  // The caller's report must hold 64 bytes; the kernel receives 65, the first one being the report
  // number.
  uint8_t buffer[65];
  buffer[0] = 0;  // the devices use no report numbers
  std::memcpy(buffer + 1, report, 64);
  ssize_t n;
  do {
    n = write(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  // A write of any other length counts as a short write.
  return n == ssize_t(sizeof buffer) ? 0 : EIO;
}

int32_t Read_HidRaw(int32_t fd, uint8_t* report) {
  ssize_t n;
  do {
    n = read(fd, report, 64);
  } while (n < 0 && errno == EINTR);
  // A read of 0 bytes (end of file) counts as gone, and so does every error other than EAGAIN.
  if (n > 0) return int32_t(n);
  if (n < 0 && errno == EAGAIN) return 0;
  return -1;
}

void Close_HidRaw(int32_t fd) {
  // Negative descriptors, such as the -1 of a failed Open_HidRaw, are ignored.
  if (fd >= 0) close(fd);
}
