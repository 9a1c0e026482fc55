/*
 * Runs the program's own file chooser, a template dialog registered once and reused for opening,
 * saving or choosing a folder. Select_FileSelect splits the given file name into folder and name,
 * calls RunChooser, and writes folder plus name back only when something was chosen; then it sets
 * the default directory either to the chosen folder or back to the one it had. RunChooser keeps a
 * Chooser on its stack and passes it to the dialog through userData, so DrawList and ChooserFilter
 * can read it. It loops on ModalDialog until Cancel, an error or a confirmed answer. FillFolder
 * rebuilds the sorted, filtered entries whenever the folder or the show-all setting changes.
 */
#include "shell/FileSelect.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "platform/Desktop.h"
#include "platform/FileSys.h"
#include "platform/Painter.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/Logo.h"
#include "shell/TemplateDialog.h"

namespace {

// The numbers are 1-based positions in t.items, so the item order in EnsureTemplate must match
// them.
enum : int32_t {
  kConfirmItem = 1,
  kCancelItem = 2,
  kFolderItem = 3,
  kListItem = 4,
  kNameLabelItem = 5,
  kNameItem = 6,
  kMessageItem = 7,
  kFilterItem = 8,
  kUpItem = 9,
  kShowAllItem = 10,
};
// kRowHeight is the pixel height of one list row and kStripWidth the width of the paging strip. A
// chosen folder path of kMaxPath characters or more is refused.
constexpr int32_t kRowHeight = 16;
constexpr int32_t kStripWidth = 15;
constexpr int32_t kMaxPath = 255;

// Shared across calls: Select_FileSelect sets it from the filter, and the check box toggles it.
bool DisplayAllSearch = true;

// Carries the caller's folder and name in and the chosen ones out. A returned folder path ends
// with "/", and a non-zero error is reported only when nothing was chosen.
struct Request {
  std::string name;
  std::string path;
  std::string filter;
  std::string prompt;
  int16_t error = 0;
  bool chosen = false;
};

// selected is -1 when no row is selected; top is the index of the first row shown.
struct Chooser {
  uint16_t mode = 0;
  std::string folder;  // ends with "/"
  std::string filter;
  std::vector<Entry_FileSys> entries;
  int32_t selected = -1;
  int32_t top = 0;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool SameLetter(char a, char b) { return Lower(a) == Lower(b); }

// 4 pixels go to the frame: a box from 32 to 256 is 224 tall, giving (224 - 4) / 16 = 13 rows.
int32_t VisibleRows(const TemplateItem& list) { return (list.box.bottom - list.box.top - 4) / kRowHeight; }

void EnsureTemplate() {
  // The template is built only once. The DialogUtils pointers are initialised here when still
  // null, because the chooser uses them.
  if (FindTemplate_TemplateDialog(kChooserTemplate_FileSelect) != nullptr) return;
  if (FilterUPP_DialogUtils == nullptr) InitModule_DialogUtils();
  auto item = [](DialogItemKind kind, Rect box, const char* text) {
    TemplateItem it;
    it.kind = kind;
    it.box = box;
    it.text = text;
    return it;
  };
  DialogTemplate t;
  t.id = kChooserTemplate_FileSelect;
  t.width = 460;
  t.height = 376;
  t.title = "Select";
  t.items = {
      item(DialogItemKind::Button, {360, 342, 440, 362}, "Open"),
      item(DialogItemKind::Button, {265, 342, 345, 362}, "Cancel"),
      item(DialogItemKind::StaticText, {20, 10, 440, 26}, ""),
      item(DialogItemKind::UserItem, {20, 32, 440, 256}, ""),
      item(DialogItemKind::StaticText, {20, 266, 70, 282}, "Name:"),
      item(DialogItemKind::EditText, {78, 266, 437, 282}, ""),
      item(DialogItemKind::StaticText, {20, 290, 440, 306}, ""),
      item(DialogItemKind::StaticText, {20, 314, 250, 330}, ""),
      item(DialogItemKind::Button, {20, 342, 100, 362}, "Up"),
      item(DialogItemKind::CheckBox, {265, 314, 440, 330}, "Show all files"),
  };
  RegisterTemplate_TemplateDialog(t);
}

// Erases and frames the list, adds the paging strip only when there are more entries than rows,
// then draws the shown rows. Folder names end with "/" and the selected row is inverted.
void DrawList(TemplateDialogPtr d, int32_t n, Port& port) {
  const auto* c = static_cast<const Chooser*>(d->userData);
  const TemplateItem* list = Item_TemplateDialog(d, n);
  if (c == nullptr || list == nullptr) return;
  const Rect& r = list->box;
  EraseRect_Painter(port, r);
  FrameRect_Painter(port, r);
  const int32_t rows = VisibleRows(*list);
  const bool scrolls = int32_t(c->entries.size()) > rows;
  if (scrolls) {
    // The strip at the right pages up (upper half) and down (lower half).
    const Rect strip{r.right - kStripWidth, r.top, r.right, r.bottom};
    FrameRect_Painter(port, strip);
    const int32_t mid = (strip.top + strip.bottom) / 2;
    MoveTo_Painter(port, strip.left, mid);
    LineTo_Painter(port, strip.right - 1, mid);
    const int32_t cx = (strip.left + strip.right) / 2;
    for (int32_t k = 0; k < 5; ++k) {
      MoveTo_Painter(port, cx - k, strip.top + 6 + k);
      LineTo_Painter(port, cx + k, strip.top + 6 + k);
      MoveTo_Painter(port, cx - k, strip.bottom - 7 - k);
      LineTo_Painter(port, cx + k, strip.bottom - 7 - k);
    }
    // Where the shown rows lie in the whole list.
    const int32_t span = mid - strip.top - 16;
    const int32_t n = int32_t(c->entries.size());
    const int32_t y0 = strip.top + 14 + span * c->top / n;
    PaintRect_Painter(port, {strip.left + 3, y0, strip.right - 3, y0 + std::max(2, span * rows / n)});
  }
  const int32_t textRight = scrolls ? r.right - kStripWidth : r.right;
  for (int32_t k = 0; k < rows && c->top + k < int32_t(c->entries.size()); ++k) {
    const Entry_FileSys& e = c->entries[std::size_t(c->top + k)];
    const int32_t y = r.top + 2 + k * kRowHeight;
    MoveTo_Painter(port, r.left + 6, y + 12);
    DrawText_Painter(port, e.isFolder ? e.name + "/" : e.name);
    if (c->top + k == c->selected) InvertRect_Painter(port, {r.left + 1, y, textRight - 1, y + kRowHeight});
  }
}

void FillFolder(TemplateDialogPtr d, Chooser& c) {
  c.entries.clear();
  std::vector<Entry_FileSys> all;
  ListFolder_FileSys(c.folder, all);
  const bool showAll = DisplayAllSearch;
  // Hidden entries are skipped and folders are always kept. A file is kept when all files are
  // shown, when the mode is not open, or when its name matches the filter.
  for (Entry_FileSys& e : all) {
    if (e.invisible) continue;
    if (e.isFolder || showAll || (c.mode & (kOpen_FileSelect)) == 0 ||
        FindMatch_FileSelect(StrRef(std::string_view(e.name)), StrRef(std::string_view(c.filter))))
      c.entries.push_back(std::move(e));
  }
  // Letter case is ignored, except to order names that differ only in it.
  std::sort(c.entries.begin(), c.entries.end(), [](const Entry_FileSys& a, const Entry_FileSys& b) {
    const auto lowerLess = [](char x, char y) { return Lower(x) < Lower(y); };
    // "apple", "Apple" and "banana" sort as "Apple", "apple", "banana", because the final
    // byte-order tie-break puts 'A' before 'a'.
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), lowerLess))
      return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), lowerLess))
      return false;
    return a.name < b.name;
  });
  // A refill resets the selection and scrolling, and the list item's text becomes the names joined
  // by CR.
  c.selected = -1;
  c.top = 0;
  std::string listing;
  for (const Entry_FileSys& e : c.entries) {
    if (!listing.empty()) listing += '\r';
    listing += e.isFolder ? e.name + "/" : e.name;
  }
  Item_TemplateDialog(d, kListItem)->text = listing;
  Item_TemplateDialog(d, kFolderItem)->text = c.folder;
  // In save and folder modes the message item shows free space, or stays empty when
  // FreeSpace_IOFiles fails.
  if ((c.mode & kOpen_FileSelect) == 0) {
    double bytes = 0;
    char text[40] = {};
    if (FreeSpace_IOFiles(bytes, StrRef(std::string_view(c.folder)))) FreeSpaceText_FileSelect(bytes, text);
    Item_TemplateDialog(d, kMessageItem)->text = text;
  }
  Redraw_TemplateDialog(d);
}

std::string Parent(const std::string& folder) {
  // "/a/b/" gives "/a/", because the search starts before the final slash. "/" and a path without
  // an earlier slash come back unchanged.
  if (folder.size() <= 1) return folder;
  const std::size_t slash = folder.rfind('/', folder.size() - 2);
  return slash == std::string::npos ? folder : folder.substr(0, slash + 1);
}

std::string WithSlash(std::string path) {
  // An empty path becomes "/".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// A name typed into the field: absolute, or relative to the shown folder.
std::string Resolve(const Chooser& c, const std::string& typed) {
  // With folder "/x/" and "y.txt" typed, the result is "/x/y.txt".
  return !typed.empty() && typed[0] == '/' ? typed : c.folder + typed;
}

void SelectRow(TemplateDialogPtr d, Chooser& c, int32_t row) {
  // Out-of-range rows are ignored, so a click below the last entry changes nothing. A file row
  // copies its name into the field except in folder mode.
  if (row < 0 || row >= int32_t(c.entries.size())) return;
  c.selected = row;
  const Entry_FileSys& e = c.entries[std::size_t(row)];
  if (!e.isFolder && (c.mode & kFolder_FileSelect) == 0) {
    SetItemText_DialogUtils(d, kNameItem, StrRef(std::string_view(e.name)));
  } else if (e.isFolder && (c.mode & kOpen_FileSelect) != 0) {
    // Return then opens the folder rather than a file named before.
    SetItemText_DialogUtils(d, kNameItem, StrRef());
  }
  Redraw_TemplateDialog(d);
}

// The list follows the up and down arrows, keeping the selected row shown;
// every other key is the standard filter's.
bool ChooserFilter(TemplateDialogPtr d, const Event& e, int32_t& itemHit) {
  // Character 30 moves up and 31 moves down, clamped to the list: from no selection (-1), both
  // give row 0. Scrolling keeps the row shown: with top 0 and 13 rows, moving to row 13 makes top
  // 1.
  auto* c = static_cast<Chooser*>(d->userData);
  const bool arrow = e.character == 30 || e.character == 31;
  if (c == nullptr || !arrow || (e.modifiers & kCommandKey) != 0 || c->entries.empty())
    return FilterUPP_DialogUtils(d, e, itemHit);
  const int32_t last = int32_t(c->entries.size()) - 1;
  const int32_t row = std::clamp(c->selected + (e.character == 30 ? -1 : 1), 0, last);
  const int32_t rows = VisibleRows(*Item_TemplateDialog(d, kListItem));
  if (row < c->top) c->top = row;
  if (row >= c->top + rows) c->top = row - rows + 1;
  SelectRow(d, *c, row);
  itemHit = 0;
  return true;
}

void EnterFolder(TemplateDialogPtr d, Chooser& c, const std::string& folder) {
  c.folder = WithSlash(folder);
  FillFolder(d, c);
}

// The loop of the chooser; fills the request when something was chosen.
void RunChooser(Request& request, uint16_t mode, bool askReplace) {
  // A dialog that cannot be made returns with the request untouched, so nothing counts as chosen.
  EnsureTemplate();
  TemplateDialogPtr d = GetNewDialog_TemplateDialog(kChooserTemplate_FileSelect);
  if (d == nullptr) return;
  Chooser c;
  c.mode = mode;
  c.filter = request.filter;
  d->userData = &c;
  d->drawUser = DrawList;
  if (!request.prompt.empty()) SetTitle_Desktop(d->window, request.prompt);
  // Folder mode is neither open nor save. It hides the name field, and every mode but open hides
  // the filter and show-all items.
  const bool folderMode = (mode & (kOpen_FileSelect | kSave_FileSelect)) == 0;
  Item_TemplateDialog(d, kConfirmItem)->text =
      (mode & kOpen_FileSelect) ? "Open" : (mode & kSave_FileSelect) ? "Save" : "Choose";
  Item_TemplateDialog(d, kFilterItem)->text = "Files: " + c.filter;
  Item_TemplateDialog(d, kShowAllItem)->value = DisplayAllSearch ? 1 : 0;
  if (folderMode) {
    Item_TemplateDialog(d, kNameLabelItem)->visible = false;
    Item_TemplateDialog(d, kNameItem)->visible = false;
  }
  if ((mode & kOpen_FileSelect) == 0) {
    Item_TemplateDialog(d, kShowAllItem)->visible = false;
    Item_TemplateDialog(d, kFilterItem)->visible = false;
  }
  SetItemProc_DialogUtils(d, kConfirmItem, OutlineButtonUPP_DialogUtils);

  // Default location: the request's folder when it exists, else the default directory.
  std::string start = request.path;
  // The request's folder is made full first and falls back to DefaultDir_IOBase when it is empty
  // or not a folder.
  if (!start.empty()) {
    char full[256] = {};
    ExtendFileName_IOBase(StrRef(std::string_view(start)), full);
    start = StrRef(full).view();
  }
  if (start.empty() || !IsFolder_FileSys(start)) start = StrRef(DefaultDir_IOBase).view();
  ShowDialog_TemplateDialog(d);
  EnterFolder(d, c, start);
  if (!folderMode) {
    Item_TemplateDialog(d, kNameItem)->text = request.name;
    // The whole given name is selected, so typing replaces it.
    SelectText_TemplateDialog(d, kNameItem, 0, int32_t(request.name.size()));
  }

  for (;;) {
    const int32_t item = ModalDialog_TemplateDialog(d, ChooserFilter);
    if (item == kCancelItem) break;
    if (item == kUpItem) {
      EnterFolder(d, c, Parent(c.folder));
      continue;
    }
    if (item == kShowAllItem) {
      DisplayAllSearch = !DisplayAllSearch;
      Item_TemplateDialog(d, kShowAllItem)->value = DisplayAllSearch ? 1 : 0;
      FillFolder(d, c);
      continue;
    }
    if (item == kListItem) {
      const TemplateItem* list = Item_TemplateDialog(d, kListItem);
      const int32_t rows = VisibleRows(*list);
      // A click in the strip pages by rows - 1, keeping one row of overlap. With 40 entries and 13
      // rows, paging down from top 0 gives 12, and top never passes 27.
      if (int32_t(c.entries.size()) > rows && d->lastClick.h >= list->box.right - kStripWidth) {
        const bool up = d->lastClick.v < (list->box.top + list->box.bottom) / 2;
        const int32_t last = std::max(0, int32_t(c.entries.size()) - rows);
        c.top = std::clamp(c.top + (up ? -(rows - 1) : rows - 1), 0, last);
        Redraw_TemplateDialog(d);
        continue;
      }
      // A click 37 pixels below the list's top lands on row top + 2.
      const int32_t row = c.top + (d->lastClick.v - list->box.top - 2) / kRowHeight;
      SelectRow(d, c, row);
      // A single click only selects. A double click enters a folder, and on a file it confirms
      // only in open mode.
      if (d->lastClickCount < 2 || c.selected < 0) continue;
      const Entry_FileSys& e = c.entries[std::size_t(c.selected)];
      if (e.isFolder) {
        EnterFolder(d, c, c.folder + e.name);
        continue;
      }
      if ((mode & kOpen_FileSelect) == 0) continue;
    } else if (item != kConfirmItem) {
      continue;
    }

    // Confirmed: take the answer over.
    std::string typed = folderMode ? std::string() : Item_TemplateDialog(d, kNameItem)->text;
    if (typed.empty() && c.selected >= 0) {
      const Entry_FileSys& e = c.entries[std::size_t(c.selected)];
      if (e.isFolder && !folderMode) {
        EnterFolder(d, c, c.folder + e.name);
        continue;
      }
      typed = e.isFolder ? e.name + "/" : e.name;
    }
    const std::string target = Resolve(c, typed);
    // In folder mode, with nothing typed or selected, the target is the shown folder itself. A
    // target that is not a folder ends the loop with kNotFolder_FileSys and nothing chosen.
    if (folderMode) {
      if (!IsFolder_FileSys(target)) {
        request.error = kNotFolder_FileSys;
        break;
      }
      request.path = WithSlash(target);
      request.name.clear();
      request.chosen = true;
      break;
    }
    // An empty name beeps and keeps the dialog open, as does a missing file when opening.
    if (typed.empty()) {
      Beep_Desktop();
      continue;
    }
    // Typing a folder's name enters it instead of choosing it.
    if (IsFolder_FileSys(target)) {
      EnterFolder(d, c, target);
      Item_TemplateDialog(d, kNameItem)->text.clear();
      continue;
    }
    // The target always holds a slash, since the shown folder ends with one and an absolute name
    // starts with one: "/x/y.txt" splits into "/x/" and "y.txt".
    const std::size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    const std::string name = target.substr(slash + 1);
    if (!IsFolder_FileSys(folder)) {
      request.error = kNotFolder_FileSys;
      break;
    }
    if ((mode & kOpen_FileSelect) && !Exists_FileSys(target)) {
      Beep_Desktop();
      continue;
    }
    // Declining to replace keeps the dialog open for another name.
    if ((mode & kSave_FileSelect) && askReplace && Exists_FileSys(target) &&
        !ReplaceConfirmed_FileSelect(StrRef(target))) {
      continue;
    }
    request.name = name;
    request.path = folder;
    request.chosen = true;
    break;
  }
  DisposeDialog_TemplateDialog(d);
}

}  // namespace

// Saving over a file destroys it: only an explicit "Replace" does that.
bool ReplaceConfirmed_FileSelect(StrRef path) {
  const std::string text = "Replace existing \"" + std::string(path.view()) + "\" ?";
  // The second button is hidden and Cancel is the default. Only Replace (3) confirms, so 0, from a
  // dialog that could not be made, also counts as no.
  return Choice_Alert(StrRef(std::string_view(text)), "Cancel", "", "Replace", 1) == 3;
}

// Letter case is ignored, '?' takes one name character and '*' a run of them, with no
// backtracking. An empty name or pattern never matches. For "*.txt" and "a.TXT", the star skips
// "a", stops at '.', and the rest matches letter for letter up to both ends.
bool FindMatch_FileSelect(StrRef nameRef, StrRef patternRef) {
  const std::string_view name = nameRef.view();
  const std::string_view pattern = patternRef.view();
  const std::size_t n = name.size();
  const std::size_t m = pattern.size();
  if (n == 0 || m == 0) return false;
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    if (pattern[j] == '*') {
      if (j + 1 == m) return true;
      ++j;
      while (pattern[j] == '?') {
        ++i;
        ++j;
        if (j >= m) return i >= n;
        if (i >= n) return m - j == 1 && pattern[j] == '*';
      }
      while (i < n && !SameLetter(name[i], pattern[j]) && name[i] != '.') ++i;
      if (i >= n) return false;
    } else if (pattern[j] != '?' && !SameLetter(pattern[j], name[i])) {
      return false;
    }
    ++i;
    ++j;
    if (j >= m) return i >= n;
    if (i >= n) return pattern[j] == '*' || pattern[j] == '?';
  }
}

void FreeSpaceText_FileSelect(double bytes, StrVar text) {
  Clear_Strings(text);
  // Below 1000 bytes the whole number is written, so 512 gives "512 B free".
  if (bytes < 1000.0) {
    Integer_Decode(int32_t(bytes), text, 0);
    Concat_Strings(text, StrRef::FromC(" B free"));
    return;
  }
  char number[40] = {};
  Engineering_Decode(bytes, number, 6);
  std::string s(StrRef(number).view());
  if (!s.empty()) {
    // The last character moves one place right behind a blank: had Engineering_Decode given
    // "1.5k", the text becomes "1.5 kB free".
    const char letter = s.back();
    s.back() = ' ';
    s.push_back(letter);
  }
  s += "B free";
  Assign_Strings(text, StrRef(std::string_view(s)));
}

bool Select_FileSelect(StrVar fileName, StrRef filter, uint16_t mode, StrRef prompt) {
  const uint8_t shape = SaveCursorShowArrow_Alert();
  HideLogo_MacEnv();
  const std::string keptDirectory(StrRef(DefaultDir_IOBase).view());
  const std::string filterText(filter.view());
  // All files are shown from the start only when the filter is "*" or "*.*".
  DisplayAllSearch = filterText == "*" || filterText == "*.*";

  Request request;
  char path[256] = {};
  char name[256] = {};
  ExtractPathAndName_IOBase(fileName, path, name);
  request.path = StrRef(path).view();
  request.name = StrRef(name).view();
  request.filter = filterText;
  request.prompt = std::string(prompt.view());

  // One kind is passed on: open wins over save, and neither means folder. The replace question is
  // asked unless the caller asks it.
  const uint16_t kind = (mode & kOpen_FileSelect)   ? kOpen_FileSelect
                        : (mode & kSave_FileSelect) ? kSave_FileSelect
                                                    : kFolder_FileSelect;
  RunChooser(request, kind, (mode & kCallerAsks_FileSelect) == 0);
  // A chosen folder path of 255 characters or more counts as not chosen, and fileName is left as
  // it was.
  if (request.chosen && int32_t(request.path.size()) >= kMaxPath) request.chosen = false;
  if (request.chosen) Assign_Strings(fileName, StrRef(std::string_view(request.path + request.name)));

  // The chosen folder becomes the default directory only when asked to; otherwise the one kept on
  // entry is restored, and Result_IOBase reports that step either way.
  const std::string directory = request.chosen && (mode & kSetDirectory_FileSelect) ? request.path : keptDirectory;
  Result_IOBase = SetDirectory_IOBase(StrRef(std::string_view(directory)));

  if (!request.chosen && request.error != 0) {
    char message[64] = "FileSelector error: ";
    Integer_Decode(request.error, message, 0);
    OK_Alert(message);
  }
  RestoreCursor_Alert(shape);
  return request.chosen;
}

// Shows all files again until the next Select_FileSelect sets it from the filter.
void Initialize_FileSelect() { DisplayAllSearch = true; }

void Shutdown_FileSelect() {}
