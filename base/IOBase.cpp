/*
 * Turns file names in the classic colon form or in POSIX form into full paths against a
 * process-wide default folder, and runs lookups, deletes, renames and listings on them through
 * FileSys. Names pass through Extend, which converts separators and resolves leading dots and bare
 * names against DefaultDir_IOBase. Only SetDirectory_IOBase changes that folder here. Most
 * operations record their outcome in Result_IOBase through Keep, so a caller can read the last
 * code after a boolean result.
 */
#include "base/IOBase.h"

#include "base/Strings.h"
#include "platform/FileSys.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

char DirCharacter_IOBase = '/';
char Separator_IOBase[2] = "/";
char DefaultDir_IOBase[256] = "/";
// 2 selects a single LF in LineEndMode_To_LineEndChars_IOBase; 1 selects CR LF, and any other
// value selects CR.
LineEndMode LineEndMode_IOBase = 2;
// Holds the code last stored by Keep: 0 for success, -37 for a name over the limit, -43 for a
// missing item, -48 for an existing target, -120 for something that is not a folder.
FileResultCode Result_IOBase = 0;

namespace {

// The alert layer's line break; alerts start a new line at a CR.
constexpr char kAlertLineBreak = '\r';

bool IsSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

void Put(StrVar dst, std::string_view text) { Assign_Strings(dst, StrRef(text)); }

std::string_view DefaultDir() { return StrRef(DefaultDir_IOBase).view(); }

// "::" at the start means the parent folder; every separator becomes "/".
std::string ConvertSeparators(std::string_view name, bool& changed) {
  std::string out(name);
  // changed is TRUE when any separator is present, '/' included, even though a '/' stays as it is.
  // For example, "::a:b" becomes "../a:b" and then "../a/b".
  changed = std::any_of(out.begin(), out.end(), IsSeparator);
  if (out.size() >= 2 && out[0] == ':' && out[1] == ':') out.replace(0, 2, "../");
  for (char& c : out)
    if (IsSeparator(c)) c = '/';
  return out;
}

// The folder above a folder path ending in "/"; empty above the first level.
std::string Up(std::string_view dir) {
  if (dir.size() < 2) return {};
  // Searching from size - 2 skips the trailing '/'. "/a/b/" gives "/a/", while "/a/" gives an
  // empty result, so the root itself is never returned.
  const size_t p = dir.rfind('/', dir.size() - 2);
  if (p == std::string_view::npos || p == 0) return {};
  return std::string(dir.substr(0, p + 1));
}

// Number of dots before a "/" at the start of the name, 0 when it does not
// start that way.
size_t LeadingDotsSlash(std::string_view name) {
  size_t k = 0;
  while (k < name.size() && name[k] == '.') ++k;
  return (k > 0 && k < name.size() && name[k] == '/') ? k : 0;
}

std::string Extend(std::string_view name) {
  bool changed;
  const std::string converted = ConvertSeparators(name.substr(0, std::min<size_t>(name.size(), 256)), changed);
  if (converted.empty()) return std::string(DefaultDir());
  // Each leading run of k dots and a '/' climbs k - 1 folders from the default. With /u/p/ as
  // default, "./f" gives /u/p/f and "../f" gives /u/f. Climbing past the first level returns the
  // converted name unresolved.
  if (LeadingDotsSlash(converted) > 0) {
    std::string dir(DefaultDir());
    std::string_view rest = converted;
    while (const size_t k = LeadingDotsSlash(rest)) {
      for (size_t j = 1; j < k; ++j) {
        dir = Up(dir);
        if (dir.empty()) return converted;
      }
      rest.remove_prefix(k + 1);
    }
    return dir + std::string(rest);
  }
  // A bare name is joined to the default folder. A name holding a '/' anywhere else, such as
  // "a/b", is used as it stands.
  if (converted.find('/') == std::string::npos) return std::string(DefaultDir()) + converted;
  return converted;
}

// Position of the extension's dot: after the last "/"; -1 when none.
int32_t ExtensionDot(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return -1;
  const size_t slash = name.rfind('/');
  // A dot inside a folder name is no extension: "a.d/f" has none.
  if (slash != std::string_view::npos && slash > dot) return -1;
  return static_cast<int32_t>(dot);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

FileResultCode Keep(FileResultCode code) {
  Result_IOBase = code;
  return code;
}

FileResultCode ApplicationDirectory(std::string& dir) {
  const FileResultCode code = ApplicationFolder_FileSys(dir);
  if (code != 0) return code;
  return dir.empty() ? -1 : 0;
}

}  // namespace

FileResultCode Initialize_IOBase() {
  DirCharacter_IOBase = '/';
  Separator_IOBase[0] = '/';
  Separator_IOBase[1] = '\0';
  LineEndMode_IOBase = 2;
  return SetDirectory_IOBase(StrRef());
}

bool CheckName_IOBase(StrRef name, StrVar message) {
  const std::string_view text = name.view();
  const char* reason = nullptr;
  const char* detail = nullptr;
  int dots = 0;
  // The scan runs from the end and stops at the first problem found. The rightmost bad character
  // is therefore the one reported, and dots are counted from the end, so "a.b.c" fails on its
  // first dot.
  for (size_t i = text.size(); i-- > 0 && !reason;) {
    const char c = text[i];
    if (c == '"') {
      reason = "Filename cannot contain double quotes (\")";
    } else if (c == '.' && ++dots == 2) {
      reason = "Filename cannot contain two \".\" :";
    } else if (IsSeparator(c)) {
      reason = "Filename cannot contain path separators:";
      detail = "   \":\" MacOS, \"/\" Unix, \"\\\" Windows";
    }
  }
  if (!reason) {
    Put(message, "");
    return true;
  }
  std::string out = reason;
  if (detail) {
    out += kAlertLineBreak;
    out += detail;
  }
  out += kAlertLineBreak;
  out += "   \"";
  out += text;
  out += '"';
  Put(message, out);
  return false;
}

int32_t ExtractNameFromPath_IOBase(StrRef path, StrVar name) {
  const std::string_view text = path.view();
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) {
    Put(name, text);
    return -1;
  }
  Put(name, text.substr(slash + 1));
  return static_cast<int32_t>(slash + 1);
}

int32_t ExtractPathAndName_IOBase(StrRef path, StrVar directory, StrVar name) {
  ExtractNameFromPath_IOBase(path, name);
  const std::string_view text = path.view();
  const size_t slash = text.rfind('/');
  // The directory needs slash + 1 characters and a NUL, so slash + 1 must not exceed high. When it
  // does, the directory is cleared and 0 is returned, where ExtractPath_IOBase returns -1.
  if (slash == std::string_view::npos || static_cast<int32_t>(slash + 1) > directory.high) {
    Put(directory, "");
    return 0;
  }
  Put(directory, text.substr(0, slash + 1));
  return static_cast<int32_t>(slash + 1);
}

int32_t ExtractPath_IOBase(StrRef path, StrVar directory) {
  const std::string_view text = path.view();
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) {
    Put(directory, "");
    return 0;
  }
  if (static_cast<int32_t>(slash + 1) > directory.high) {
    Put(directory, "");
    return -1;
  }
  Put(directory, text.substr(0, slash + 1));
  return static_cast<int32_t>(slash + 1);
}

int32_t StripExtension_IOBase(StrVar name) {
  const int32_t dot = ExtensionDot(name.view());
  // A dot at position 0, as in ".cfg", is not cut, so a name starting with a dot never becomes
  // empty.
  if (dot > 0) name[dot] = '\0';
  return dot;
}

int32_t ExtractExtensionFromName_IOBase(StrRef name, StrVar extension) {
  const std::string_view text = name.view();
  const int32_t dot = ExtensionDot(text);
  if (dot <= 0) {
    Put(extension, "");
    return dot;
  }
  Put(extension, text.substr(static_cast<size_t>(dot) + 1));
  return dot + 1;
}

int32_t ExtensionType_IOBase(StrRef name, StrRef pattern, bool caseSensitive) {
  const std::string_view text = name.view();
  const int32_t dot = ExtensionDot(text);
  if (dot <= 0) return -1;
  const std::string_view ext = text.substr(static_cast<size_t>(dot) + 1);
  const std::string_view pat = pattern.view();
  // Lengths must be equal, and an extension over 32 characters never matches. A '?' in the pattern
  // matches any one character: "data.TXT" with "t?t" and no case sensitivity returns 5.
  if (ext.size() > 32 || ext.size() != pat.size()) return -1;
  for (size_t i = 0; i < ext.size(); ++i) {
    if (pat[i] == '?') continue;
    const bool same = caseSensitive ? ext[i] == pat[i] : Upper(ext[i]) == Upper(pat[i]);
    if (!same) return -1;
  }
  return dot + 1;
}

int32_t ReplaceColonBySlash_IOBase(StrVar name, bool& changed) {
  const std::string converted = ConvertSeparators(name.view(), changed);
  // Conversion can lengthen the name ("::" becomes "../"), so the copy is cut at the capacity, and
  // a NUL is written only when there is room for it.
  const size_t n = std::min<size_t>(converted.size(), static_cast<size_t>(name.capacity()));
  std::copy_n(converted.begin(), n, name.chars);
  if (static_cast<int32_t>(n) <= name.high) name[static_cast<int32_t>(n)] = '\0';
  return static_cast<int32_t>(n);
}

void ExtendFileName_IOBase(StrRef name, StrVar fullName) { Put(fullName, Extend(name.view())); }

bool FullName_IOBase(StrRef name, std::string& full) {
  full.clear();
  // The length is tested both before and after extension, since the default folder can push a
  // short name past kNameLimit_IOBase. On either failure full stays empty, -37 is stored and FALSE
  // is returned.
  if (name.length() > kNameLimit_IOBase) return Keep(-37) == 0;
  std::string extended = Extend(name.view());
  if (static_cast<int32_t>(extended.size()) > kNameLimit_IOBase) return Keep(-37) == 0;
  full = std::move(extended);
  return true;
}

void ExtendToOS_FileName_IOBase(StrRef name, Str255& platformName) {
  const std::string full = Extend(name.view());
  const size_t n = std::min<size_t>(full.size(), 255);
  // A length-prefixed string: byte 0 holds the count, capped at 255, and no NUL follows the
  // characters.
  platformName[0] = static_cast<unsigned char>(n);
  std::copy_n(full.begin(), n, platformName + 1);
}

// The volume is the file system holding the folder; its name is the last
// part of its mount point ("/" for the root file system).
bool GetMacOS9DirectoryName_IOBase(StrRef directory, StrVar classicName) {
  Put(classicName, "");
  std::string path = Extend(directory.view());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st{};
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) {
    Keep(-43);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    Keep(-120);
    return false;
  }
  std::vector<std::string> folders;
  std::string current = path;
  dev_t device = st.st_dev;
  while (current != "/") {
    const size_t slash = current.rfind('/');
    std::string parent = slash == 0 ? std::string("/") : current.substr(0, slash);
    struct stat up{};
    if (::stat(parent.c_str(), &up) != 0) {
      Keep(-43);
      return false;
    }
    folders.push_back(current.substr(slash + 1));
    // A parent on another device means current is a mount point, so the walk stops with current's
    // name as the last one pushed.
    if (up.st_dev != device) break;
    device = up.st_dev;
    current = parent;
  }
  if (current == "/") folders.push_back("/");
  std::string result;
  // Names are joined from the volume down, each followed by ':'. With a file system mounted at
  // /mnt/d, /mnt/d/a/b gives "d:a:b:", and /home/x on the root file system gives "/:home:x:".
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) result += *it + ":";
  if (result.size() > 255) {
    Keep(-1);
    return false;
  }
  Put(classicName, result);
  Keep(0);
  return true;
}

FileResultCode SetDirectory_IOBase(StrRef directory) {
  // An empty directory resets the default to the application folder, and the default changes only
  // when that folder is found.
  if (directory.length() == 0) {
    std::string dir;
    const FileResultCode code = ApplicationDirectory(dir);
    if (code == 0) Put(DefaultDir_IOBase, dir);
    return Keep(code);
  }
  std::string path;
  if (!FullName_IOBase(directory, path)) return Result_IOBase;
  // A '/' is added so the stored default ends in one, as Extend and Up expect when they join names
  // to it and climb from it.
  if (path.back() != '/') path.push_back('/');
  // The default directory is never cut: a cut one would put later files
  // into another folder.
  if (static_cast<int32_t>(path.size()) > kNameLimit_IOBase) return Keep(-37);
  ItemKind_FileSys kind;
  int64_t length;
  FileResultCode code = Stat_FileSys(path, kind, length);
  if (code != 0) return Keep(code);
  if (kind != ItemKind_FileSys::folder) return Keep(-120);
  // The process's current folder is moved first, and the stored default follows only when that
  // succeeds, so a failure leaves both as they were.
  code = SetCurrentFolder_FileSys(path);
  if (code == 0) Put(DefaultDir_IOBase, path);
  return Keep(code);
}

void LineEndMode_To_LineEndChars_IOBase(StrVar chars, int32_t& count) {
  switch (LineEndMode_IOBase) {
    case 1: Put(chars, "\r\n"); break;
    case 2: Put(chars, "\n"); break;
    default: Put(chars, "\r"); break;
  }
  count = chars.length();
}

bool Lookup_IOBase(StrRef name, int64_t& length) {
  length = 0;
  std::string path;
  if (!FullName_IOBase(name, path)) return false;
  ItemKind_FileSys kind;
  int64_t bytes;
  FileResultCode code = Stat_FileSys(path, kind, bytes);
  // Only a file counts: a folder found under the name is reported as -43, and length stays 0.
  if (code == 0 && kind != ItemKind_FileSys::file) code = -43;
  Keep(code);
  if (code != 0) return false;
  length = bytes;
  return true;
}

bool DoDelete_IOBase(StrRef name) {
  std::string path;
  if (!FullName_IOBase(name, path)) return false;
  const FileResultCode code = IsFolder_FileSys(path) ? RemoveFolder_FileSys(path) : Remove_FileSys(path);
  return Keep(code) == 0;
}

bool DoRename_IOBase(StrRef oldName, StrRef newName) {
  std::string from;
  if (!FullName_IOBase(oldName, from)) return false;
  if (newName.length() > kNameLimit_IOBase) return Keep(-37) == 0;
  bool changed;
  const std::string converted = ConvertSeparators(newName.view(), changed);
  // Only the last part of the new name is used, placed in the old name's folder, so a rename never
  // moves an item. "x:new.txt" renames /a/b/old.txt to /a/b/new.txt.
  const std::string part = converted.substr(converted.rfind('/') + 1);
  if (part.empty()) return Keep(-37) == 0;
  const std::string to = from.substr(0, from.rfind('/') + 1) + part;
  if (static_cast<int32_t>(to.size()) > kNameLimit_IOBase) return Keep(-37) == 0;
  if (to == from) return Keep(Exists_FileSys(from) ? 0 : -43) == 0;
  // The classic rename refuses an existing name; POSIX would replace it.
  if (!Exists_FileSys(from)) return Keep(-43) == 0;
  if (Exists_FileSys(to)) return Keep(-48) == 0;
  return Keep(Rename_FileSys(from, to)) == 0;
}

void ForAllDo_IOBase(ForAllProc_IOBase proc) {
  std::vector<Entry_FileSys> entries;
  // Lists the process's current folder. A null proc still stores the listing's code before
  // returning.
  if (Keep(ListFolder_FileSys(".", entries)) != 0 || !proc) return;
  int32_t index = 0;
  for (const Entry_FileSys& entry : entries) {
    // Entries are counted before invisible ones are skipped, so at most 32767 entries are looked
    // at, whether shown or not.
    if (++index > 32767) break;
    if (entry.invisible) continue;
    char name[257];
    Put(name, entry.name);
    proc(StrRef(name), entry.isFolder);
  }
}
