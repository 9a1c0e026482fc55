/*
 * Splits and rebuilds path text on std::string, cutting at the last "/" for the name and folder
 * and at the last "." for the extension. Put_FilePaths copies results back into the fixed
 * character arrays. Path comparison first completes relative names through ExtendFileName_IOBase,
 * then normalises them lexically, and only then compares the text.
 */
#include "datafile/FilePaths.h"

#include "base/IOBase.h"
#include "platform/FileSys.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

std::string Text_FilePaths(StrRef text) { return std::string(text.view()); }

void Put_FilePaths(StrVar target, std::string_view text) {
  if (target.high < 0) return;
  // n is at most target.high, so index high always stays free for the NUL. For example, high 14
  // with a 20-character text copies 14 characters and puts the NUL at index 14.
  const auto n = static_cast<int32_t>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(target.high)));
  for (int32_t i = 0; i < n; ++i) target[i] = text[i];
  target[n] = '\0';
}

std::string NamePart_FilePaths(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderPart_FilePaths(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string StripExtension_FilePaths(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot that comes before the last slash belongs to a folder name. So "a.b/c" comes back whole
  // rather than being cut to "a".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string WithExtension_FilePaths(std::string_view path, std::string_view extension) {
  return StripExtension_FilePaths(path) + std::string(extension);
}

std::string Extension_FilePaths(std::string_view path) {
  const std::string name = NamePart_FilePaths(path);
  // The search runs on the name part only, so a dot in a folder name is never taken for an
  // extension.
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EqualNoCase_FilePaths(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

// Relative names are completed the way every file call completes them.
std::string Normal(std::string_view path) {
  const std::string text(path);
  char full[260] = {};
  ExtendFileName_IOBase(StrRef(text), full);
  return std::filesystem::path(std::string(full)).lexically_normal().string();
}

}  // namespace

bool SamePath_FilePaths(std::string_view a, std::string_view b) {
  // An empty path never matches anything, not even another empty path.
  return !a.empty() && !b.empty() && Normal(a) == Normal(b);
}

// An empty path is reported as missing without asking the file system.
bool Exists_FilePaths(const std::string& path) { return !path.empty() && Exists_FileSys(path); }
