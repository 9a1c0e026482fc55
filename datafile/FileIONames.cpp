/*
 * Builds data-file names from a name descriptor and checks names and folders. GetAutoName_FileIO
 * walks the descriptor one character at a time: plain characters are copied, and terms in brackets
 * expand to a date, a time, the open file's name, the user name or a zero-padded counter offset by
 * count. MakeAutoName_FileIO calls it with count 0, 1, 2 and so on until the resulting path does
 * not exist. It gives up at once when the descriptor has no counter. The file also checks file
 * names, tests for hidden folders and renames an empty last group after the next experiment
 * number.
 */
#include "datafile/FileIONames.h"

#include "base/IOBase.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/Pulsed.h"

#include <cstdio>
#include <string>

namespace {

// Longest allowed name in characters; both the built name and the length check of CheckFilename_48
// use it.
constexpr int32_t kMaxName = 127;
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads with zeros to width but never truncates: Digits(7, 2) gives "07", Digits(123, 2) gives
// "123".
std::string Digits(int32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// Expands a DATE= format. YYYY gives four year digits and YY two; MMM gives the month's
// three-letter name and MM two digits; DD gives two day digits. Any other character is copied as
// it stands. A run is consumed only by the length it matched, so YYYYY leaves a single Y, which
// fails like any lone Y, M or D.
bool DateFormat(std::string_view format, const DateTime_FileIO& now, std::string& value) {
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < format.size() && format[i + n] == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char c = format[i];
    const std::size_t n = run(c);
    if (c == 'Y') {
      if (n >= 4) {
        value += Digits(now.year, 4);
        i += 4;
      } else if (n == 2) {
        value += Digits(now.year % 100, 2);
        i += 2;
      } else {
        return false;
      }
    } else if (c == 'M') {
      if (n >= 3) {
        // The month 1..12 maps to index 0..11; the modulo keeps a month of 13 inside the table.
        value += kMonths[(now.month - 1) % 12];
        i += 3;
      } else if (n == 2) {
        value += Digits(now.month, 2);
        i += 2;
      } else {
        return false;
      }
    } else if (c == 'D') {
      if (n >= 2) {
        value += Digits(now.day, 2);
        i += 2;
      } else {
        return false;
      }
    } else {
      value += c;
      ++i;
    }
  }
  return true;
}

// The message names the closing bracket that matches the opening one of the unfinished term.
std::string ClosingMissing(char opening) {
  return opening == '<' ? "Closing \">\" is missing in Name Descriptor."
                        : "Closing \"]\" is missing in Name Descriptor.";
}

}  // namespace

bool GetAutoName_FileIO(StrVar name, StrRef userName, StrRef descriptor, int32_t count, bool allowName,
                        bool& counterUsed, bool& tooLong) {
  // On failure name receives the error message instead of a name, which MakeAutoName_FileIO shows
  // to the user.
  counterUsed = false;
  tooLong = false;
  std::string result, term;
  bool termOpen = false, digitsOnly = true;
  char opening = '[';
  auto fail = [&](const std::string& message) {
    Put_FilePaths(name, message);
    return false;
  };
  const DateTime_FileIO now = Neighbours_FileIO().now();
  for (int32_t pos = 0;; ++pos) {
    // Checked at the top of each pass, so a term that pushes the result past the limit is caught
    // on the next character.
    if (static_cast<int32_t>(result.size()) > kMaxName) {
      tooLong = true;
      return fail("Filename is too long (max=" + std::to_string(kMaxName) + ").");
    }
    // A descriptor that fills its whole buffer without a terminating zero ends here.
    if (pos > descriptor.high) {
      tooLong = true;
      return fail("Name descriptor is too long (max=" + std::to_string(descriptor.high) + ").");
    }
    const char c = descriptor[pos];
    if (c == '[' || c == '<') {
      if (termOpen) return fail("Nesting of \"[\" or \"<\" not allowed in Name Descriptor.");
      termOpen = true;
      opening = c;
      term.clear();
      digitsOnly = true;
    } else if (c == ']' || c == '>') {
      if (!termOpen) {
        return fail(result + (c == ']' ? "\"]\" without preceding \"[\" in Name Descriptor."
                                       : "\">\" without preceding \"<\" in Name Descriptor."));
      }
      std::string value;
      // Terms are tried in this order, so DATE= must come before the fixed DATE names.
      if (term.rfind("DATE=", 0) == 0) {
        if (!DateFormat(std::string_view(term).substr(5), now, value)) {
          return fail("Error of DATE string in Name Descriptor.");
        }
      } else if (term == "DATE" || term == "DATE1") {
        value = Digits(now.day, 2) + "-" + kMonths[(now.month - 1) % 12] + "-" + Digits(now.year, 4);
      } else if (term == "DATE2") {
        value = Digits(now.year, 4) + "-" + Digits(now.month, 2) + "-" + Digits(now.day, 2);
      } else if (term == "DATE3") {
        value = Digits(now.year, 4) + Digits(now.month, 2) + Digits(now.day, 2);
      } else if (term == "DATE4") {
        value = Digits(now.year % 100, 2) + Digits(now.month, 2) + Digits(now.day, 2);
      } else if (term == "NAME" && allowName) {
        value = NamePart_FilePaths(State_StimBase.handle.dataFileName);
      } else if (term == "TIME" || term == "TIME1") {
        value = Digits(now.hour, 2) + "-" + Digits(now.minute, 2) + "-" + Digits(now.second, 2);
      } else if (term == "TIME2") {
        value = Digits(now.hour, 2) + Digits(now.minute, 2) + Digits(now.second, 2);
      } else if (term.rfind("USER", 0) == 0) {
        // A suffix of 1 to 3 digits caps the length: USER8 with user name "abcdefghij" gives
        // "abcdefgh". Any other suffix keeps the whole name up to kMaxName, and an empty user name
        // becomes "Username".
        int32_t n = kMaxName;
        const std::string rest = term.substr(4);
        if (!rest.empty() && rest.size() <= 3 && rest.find_first_not_of("0123456789") == std::string::npos) {
          n = std::stoi(rest);
          if (n > kMaxName) n = kMaxName;
        }
        value = Text_FilePaths(userName);
        if (value.empty()) value = "Username";
        if (static_cast<int32_t>(value.size()) > n) value.resize(n);
      } else if (digitsOnly && !term.empty()) {
        // A second counter, or one too long to be a number, is refused like a
        // term that never closes: the descriptor cannot name one file.
        if (counterUsed || term.size() > 9) return fail(ClosingMissing(opening));
        counterUsed = true;
        // The digit count fixes the width and the overflow limit: "[001]" with count 4 gives
        // "005", and "[99]" with count 1 gives 100, which reaches the limit 100 and fails.
        const int width = static_cast<int>(term.size());
        int64_t limit = 1;
        for (int k = 0; k < width; ++k) limit *= 10;
        const int64_t number = std::stoll(term) + count;
        if (number >= limit) return fail("index overflow.");
        value = Digits(static_cast<int32_t>(number), width);
      } else {
        return fail("unknown \"[" + term + "]\" in Name Descriptor.");
      }
      // Colons and slashes inside an expanded value become dashes, since they cannot appear in a
      // file name.
      for (char& v : value) {
        if (v == ':' || v == '/') v = '-';
      }
      result += value;
      termOpen = false;
    } else if (c == '\0') {
      if (termOpen) return fail(ClosingMissing(opening));
      if (result.empty()) return fail("Name is empty.");
      Put_FilePaths(name, result);
      return true;
    } else if (termOpen) {
      term += c;
      if (c < '0' || c > '9') digitsOnly = false;
    } else {
      // Outside terms, path separators are refused rather than replaced.
      if (c == '/' || c == ':' || c == '\\') return fail("Illegal character in Name Descriptor: '/', '\\', ':'");
      result += c;
    }
  }
}

bool MakeAutoName_FileIO(StrVar fullName, StrRef folder, StrRef extension, StrRef descriptor, bool noCheck,
                         bool allowName) {
  char user[80] = {};
  Neighbours_FileIO().getUsername(StrVar(user));
  for (int32_t count = 0;; ++count) {
    char name[256] = {};
    bool counterUsed = false, tooLong = false;
    if (!GetAutoName_FileIO(name, user, descriptor, count, allowName, counterUsed, tooLong)) {
      // After a failure, name holds the message written by GetAutoName_FileIO.
      const std::string message = std::string("Auto-naming failed: \r\r") + name;
      AlertOK_FileIO(StrRef(message), true);
      return false;
    }
    const std::string path = Text_FilePaths(folder) + name + Text_FilePaths(extension);
    Put_FilePaths(fullName, path);
    // With noCheck the first name, count 0, is returned without testing the disk.
    if (noCheck || !Exists_FilePaths(path)) return true;
    // Without a counter every count builds the same name, so further tries cannot help.
    if (!counterUsed) {
      AlertOK_FileIO("Auto-naming failed: file already exists.", true);
      return false;
    }
  }
}

// Only the name part is checked: first its length, then the name rules of CheckName_IOBase, whose
// reason is shown. A name that is too long is shown with its cut form of kMaxName characters.
bool CheckFilename_48(StrRef path) {
  const std::string n = NamePart_FilePaths(path.view());
  if (static_cast<int32_t>(n.size()) <= kMaxName) {
    char name[256] = {}, reason[256] = {};
    Put_FilePaths(name, n);
    if (CheckName_IOBase(name, reason)) return true;
    AlertOK_FileIO(reason, true);
    return false;
  }
  const std::string text = "Filename too long (max. " + std::to_string(kMaxName) + " characters):\r   \"" + n +
                           "\"\r-> \"" + n.substr(0, kMaxName) + "\"";
  AlertOK_FileIO(StrRef(text), true);
  return false;
}

bool IsHidden_FileIO(StrRef path, bool honourRights) {
  // With honourRights, administrators see every folder as visible.
  if (honourRights && Neighbours_FileIO().isAdmin()) return false;
  std::string folder = FolderPart_FilePaths(path.view());
  // A path is hidden when any folder on it ends with '$'. For "/data/lab$/x.dat" the folder
  // "/data/lab$/" loses its separator, and "/data/lab$" ends in '$', so the result is true.
  while (!folder.empty()) {
    folder.pop_back();  // the separator
    if (folder.empty()) return false;
    if (folder.back() == '$') return true;
    folder = FolderPart_FilePaths(folder);
  }
  return false;
}

void SetNewExpNumber_FileIO() {
  TreeHandle& h = State_StimBase.handle;
  if (!h.dataFile.open || !h.writable) return;
  DoUpdate_FileIO();
  const int32_t groups = Entries_Tree(h.pulsedRoot);
  TreeNode group = groups > 0 ? Get_Tree(h.pulsedRoot, groups) : nullptr;
  // Only an existing last group that has no entries is renamed, so groups that already hold
  // recorded series keep their number.
  if (group == nullptr || Entries_Tree(group) > 0) return;
  auto& g = *static_cast<PulsedGroup*>(group);
  g.experimentNumber = Settings_Setup.NextExpNumber;
  // With NextExpNumber 12 the group is labelled "E-12".
  Put_FilePaths(g.label, "E-" + std::to_string(Settings_Setup.NextExpNumber));
  Neighbours_FileIO().notify(FileEvent_FileIO::WindowsReset, false, true);
}
