/*
 * Turns a mount table into mount-point paths and decides which of them are unit volumes. The table
 * path and the prefix list are shared settings behind one mutex; reading the table copies the path
 * under the lock, then reads and parses without it. An empty prefix list stands for the built-in
 * defaults.
 */
#include "kyv44/Kyv44MountTable.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex gMutex;
std::string gTablePath = "/proc/self/mounts";
// Empty means the defaults are in use.
std::vector<std::string> gPrefixes;

const std::vector<std::string>& DefaultPrefixes() {
  static const std::vector<std::string> kDefaults = {
      "/Volumes/VEXA KYV44", "/media/*/VEXA KYV44", "/run/media/*/VEXA KYV44", "/media/VEXA KYV44",
      "/mnt/VEXA KYV44"};
  return kDefaults;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A backslash followed by anything other than three octal digits, or by an escape of value 0 or
// above 255 (e.g. \400), is kept as written.
std::string Decode(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      // e.g. "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value > 0 && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> ParseMountTable_Kyv44(std::string_view text) {
  std::vector<std::string> paths;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Blank lines and lines starting with '#' give no path.
    if (i >= line.size() || line[i] == '#') continue;
    while (i < line.size() && !IsBlank(line[i])) ++i;  // the device
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // A line holding only the device field gives no path.
    if (i == start) continue;
    paths.push_back(Decode(line.substr(start, i - start)));
  }
  return paths;
}

bool MatchesVolumePrefix_Kyv44(std::string_view mount_path, std::string_view prefix) {
  size_t m = 0;
  for (size_t p = 0; p < prefix.size(); ++p) {
    if (prefix[p] == '*') {
      const size_t start = m;
      while (m < mount_path.size() && mount_path[m] != '/') ++m;
      if (m == start) return false;
      continue;
    }
    if (m >= mount_path.size() || mount_path[m] != prefix[p]) return false;
    ++m;
  }
  // An empty prefix matches nothing.
  return !prefix.empty();
}

void SetMountTablePath_Kyv44(std::string_view path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTablePath = path;
}

void SetVolumePrefixes_Kyv44(const std::vector<std::string>& prefixes) {
  std::lock_guard<std::mutex> lock(gMutex);
  gPrefixes = prefixes;
}

void ResetDiscovery_Kyv44() {
  std::lock_guard<std::mutex> lock(gMutex);
  gTablePath = "/proc/self/mounts";
  gPrefixes.clear();
}

std::vector<std::string> ReadMountPoints_Kyv44() {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    path = gTablePath;
  }
  std::string text;
  // A table that cannot be opened leaves the text empty, and so the result is empty.
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return ParseMountTable_Kyv44(text);
}

bool IsUnitVolume_Kyv44(std::string_view mount_path) {
  std::lock_guard<std::mutex> lock(gMutex);
  // A set list replaces the defaults entirely rather than adding to them.
  for (const std::string& prefix : gPrefixes.empty() ? DefaultPrefixes() : gPrefixes) {
    if (MatchesVolumePrefix_Kyv44(mount_path, prefix)) return true;
  }
  return false;
}
