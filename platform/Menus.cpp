/*
 * Keeps every menu in a map keyed by id, plus a vector giving the order of titles in the menu bar
 * and the id of the highlighted title. Building and query functions validate ids and 1-based entry
 * numbers through CheckItem, reporting failures through Error_Desktop. The bar is repainted onto
 * the desktop's menu bar surface whenever its titles change. While the mouse button is held,
 * MenuSelect_Menus and PopUpMenuSelect_Menus drive a Tracker, whose stack of open menus each draw
 * into their own surface shown as a desktop overlay. Optional listeners are told when the pointed
 * entry changes and when tracking opens its first menu or closes its last.
 */
#include "platform/Menus.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "platform/Desktop.h"

namespace {

constexpr int32_t kBarStart = 10;
constexpr int32_t kTitlePad = 9;
constexpr int32_t kCheckColumn = 16;
constexpr int32_t kItemRightPad = 12;
constexpr int32_t kCommandGap = 18;
constexpr int32_t kArrowColumn = 14;
// Open menu level n is shown as overlay n, so no more menus may be open at once than there are
// overlays.
constexpr int32_t kMaxOpen = kMaxOverlays;
constexpr Pixel kDimPixel = MakePixel(0x99, 0x99, 0x99);

// A command of 0 and a submenu of 0 both mean none; separators carry the text "-" and stay
// disabled.
struct Item {
  std::string text;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  uint8_t command = 0;
  int32_t submenu = 0;
};

// When enabled is false, the title is drawn dim and every entry counts as unusable.
struct Menu {
  std::string title;
  bool enabled = true;
  std::vector<Item> items;
};

std::map<int32_t, Menu> menus;
// Every id here must have an entry in menus: TitleSpan, TitleAt and DrawBar dereference Find
// without checking.
std::vector<int32_t> bar;  // ids in bar order
// Zero means no title is highlighted.
int32_t hilited = 0;
HighlightNotify_Menus highlightProc = nullptr;

// An entry of 0 tells the listener that nothing in that menu is pointed at.
void NotifyHighlight(int32_t id, int32_t entry) {
  if (highlightProc != nullptr) highlightProc(id, entry);
}

// opening runs when the first menu of a tracking session opens, closed when the last one closes.
OpenCloseNotify_Menus openCloseProcs;

// One pull-down, submenu or pop-up on the screen while tracking.
struct OpenMenu {
  int32_t id = 0;
  Rect frame;  // global
  // hot only ever holds a usable entry; pointed may be a separator or a disabled entry.
  int32_t hot = 0;      // the highlighted entry
  int32_t pointed = 0;  // the entry under the pointer, usable or not, as reported
  Surface surface;
};

// Returns the code so callers can write return Fail(...) in one step.
int32_t Fail(int32_t code, const char* words) {
  Error_Desktop = words;
  return code;
}

Menu* Find(int32_t id) {
  auto it = menus.find(id);
  return it == menus.end() ? nullptr : &it->second;
}

// Sets menu as a side effect for the caller. With allowZero, item 0 stands for the menu as a
// whole. Callers treat any nonzero result as an error and return it.
int32_t CheckItem(int32_t id, int32_t item, Menu*& menu, bool allowZero = false) {
  if (id < 1 || id > kMaxMenuId) return Fail(kBadMenu, "menu id out of range");
  menu = Find(id);
  if (menu == nullptr) return Fail(kBadMenu, "no such menu");
  if (item == 0 && allowZero) return kDesktopOk;
  if (item < 1 || item > int32_t(menu->items.size())) return Fail(kBadItem, "no such menu entry");
  return kDesktopOk;
}

std::string CommandLabel(uint8_t key) {
  std::string label = "Alt+";
  // For example, key 'q' gives "Alt+Q".
  label.push_back(char(std::toupper(key)));
  return label;
}

int32_t ItemHeight(const Item& item) { return item.separator ? kMenuSeparatorHeight : kMenuItemHeight; }

int32_t MenuHeight(const Menu& m) {
  // Two pixels for the top and bottom border lines. For example, three entries and one separator
  // give 2 + 3 * kMenuItemHeight + kMenuSeparatorHeight.
  int32_t h = 2;
  for (const Item& item : m.items) h += ItemHeight(item);
  return h;
}

int32_t MenuWidth(const Menu& m) {
  int32_t text = 0;
  int32_t command = 0;
  bool arrow = false;
  for (const Item& item : m.items) {
    if (item.separator) continue;
    text = std::max(text, LabelWidth_Desktop(item.text));
    if (item.command != 0) command = std::max(command, LabelWidth_Desktop(CommandLabel(item.command)));
    if (item.submenu != 0) arrow = true;
  }
  // The layout from left to right is the border, check column, widest text, gap and widest command
  // label (only if any entry has one), arrow column (only if any entry has a submenu), and right
  // padding. Separators add no width.
  return 2 + kCheckColumn + text + (command > 0 ? kCommandGap + command : 0) + (arrow ? kArrowColumn : 0) + kItemRightPad;
}

int32_t ItemTop(const Menu& m, int32_t item) {
  // Offsets are relative to the frame's top, starting below the one-pixel border. Entry 1 starts
  // at 1, and entry n after the heights of entries 1..n-1.
  int32_t y = 1;
  for (int32_t i = 1; i < item; ++i) y += ItemHeight(m.items[std::size_t(i - 1)]);
  return y;
}

// Title positions in the bar, left and right edges.
bool TitleSpan(int32_t id, int32_t& left, int32_t& right) {
  // Each title is its label width plus padding on both sides, laid end to end from kBarStart; left
  // and right are left unchanged when id is not in the bar.
  int32_t x = kBarStart;
  for (const int32_t b : bar) {
    const Menu* m = Find(b);
    const int32_t w = LabelWidth_Desktop(m->title) + 2 * kTitlePad;
    if (b == id) {
      left = x;
      right = x + w;
      return true;
    }
    x += w;
  }
  return false;
}

int32_t TitleAt(int32_t h) {
  int32_t x = kBarStart;
  for (const int32_t b : bar) {
    const int32_t w = LabelWidth_Desktop(Find(b)->title) + 2 * kTitlePad;
    // Spans are half-open, so a pixel on a boundary belongs to the next title; 0 before the first
    // or past the last.
    if (h >= x && h < x + w) return b;
    x += w;
  }
  return 0;
}

// Keeps a menu of the given size on the screen, below the menu bar.
Rect PlaceFrame(int32_t left, int32_t top, int32_t width, int32_t height) {
  const Rect screen = ScreenRect_Desktop();
  // The right edge is clamped to the screen first, then left is clamped to at least 0. For
  // example, on a 640-wide screen a 200-wide menu asked at 500 moves to 440.
  left = std::max(0, std::min(left, screen.right - width));
  // The menu never covers the bar and moves up when it would run off the bottom.
  top = std::max(kMenuBarHeight, std::min(top, screen.bottom - height));
  return {left, top, left + width, top + height};
}

Rect PullDownFrame(int32_t id) {
  int32_t left = 0;
  int32_t right = 0;
  TitleSpan(id, left, right);
  const Menu& m = *Find(id);
  // Lines the menu up under its title in the bar.
  return PlaceFrame(left, kMenuBarHeight - 1, MenuWidth(m), MenuHeight(m));
}

Rect SubmenuFrame(const Rect& parent, int32_t parentTopOfItem, const Menu& sub) {
  const int32_t width = MenuWidth(sub);
  const Rect screen = ScreenRect_Desktop();
  // Opens to the right, overlapping the parent's border by two pixels; if it would pass the
  // screen's right edge, it flips to the parent's left side.
  int32_t left = parent.right - 2;
  if (left + width > screen.right) left = parent.left - width + 2;
  // The one-pixel lift puts the submenu's first entry level with the parent entry, since entries
  // start below the border.
  return PlaceFrame(left, parentTopOfItem - 1, width, MenuHeight(sub));
}

void DrawArrow(Surface& s, int32_t right, int32_t middle, Pixel p) {
  for (int32_t i = 0; i < 5; ++i) {
    // Five one-pixel columns, each two pixels shorter than the last (9, 7, 5, 3, 1 pixels tall),
    // centred on middle, form a triangle.
    FillRect_Surface(s, {right - 10 + i, middle - 4 + i, right - 9 + i, middle + 5 - i}, p);
  }
}

void DrawOpenMenu(OpenMenu& open) {
  const Menu& m = *Find(open.id);
  Surface& s = open.surface;
  const int32_t width = open.frame.right - open.frame.left;
  const int32_t height = open.frame.bottom - open.frame.top;
  // The surface is reused across redraws and recreated only when the frame size changes.
  if (s.width != width || s.height != height) Create_Surface(s, width, height);
  FillRect_Surface(s, s.Bounds(), kWhitePixel);
  FillRect_Surface(s, {0, 0, width, 1}, kBlackPixel);
  FillRect_Surface(s, {0, height - 1, width, height}, kBlackPixel);
  FillRect_Surface(s, {0, 0, 1, height}, kBlackPixel);
  FillRect_Surface(s, {width - 1, 0, width, height}, kBlackPixel);
  const Rect inner = {1, 1, width - 1, height - 1};
  for (int32_t i = 1; i <= int32_t(m.items.size()); ++i) {
    const Item& item = m.items[std::size_t(i - 1)];
    const int32_t top = ItemTop(m, i);
    if (item.separator) {
      FillRect_Surface(s, {1, top + kMenuSeparatorHeight / 2, width - 1, top + kMenuSeparatorHeight / 2 + 1}, kDimPixel);
      continue;
    }
    const bool usable = item.enabled && m.enabled;
    // Hot entries are filled black and written in white; unusable ones use the dim ink.
    const bool hot = i == open.hot && usable;
    const Rect row = {1, top, width - 1, top + kMenuItemHeight};
    if (hot) FillRect_Surface(s, row, kBlackPixel);
    const Pixel ink = hot ? kWhitePixel : (usable ? kBlackPixel : kDimPixel);
    // Text sits four pixels above the bottom of its row.
    const int32_t baseline = top + kMenuItemHeight - 4;
    if (item.checked) DrawLabel_Desktop(s, inner, 4, baseline, "\xC3", ink);
    DrawLabel_Desktop(s, inner, 1 + kCheckColumn, baseline, item.text, ink);
    if (item.command != 0) {
      const std::string label = CommandLabel(item.command);
      // Command labels are right-aligned against the right padding.
      DrawLabel_Desktop(s, inner, width - 1 - kItemRightPad - LabelWidth_Desktop(label), baseline, label, ink);
    }
    if (item.submenu != 0) DrawArrow(s, width - 2, top + kMenuItemHeight / 2, ink);
  }
}

void DrawBar() {
  Surface& s = MenuBarSurface_Desktop();
  FillRect_Surface(s, s.Bounds(), kWhitePixel);
  // The bottom row of the bar is a black rule; titles are clipped above it so a highlighted title
  // never paints over it.
  FillRect_Surface(s, {0, kMenuBarHeight - 1, s.width, kMenuBarHeight}, kBlackPixel);
  const Rect clip = {0, 0, s.width, kMenuBarHeight - 1};
  int32_t x = kBarStart;
  for (const int32_t b : bar) {
    const Menu& m = *Find(b);
    const int32_t w = LabelWidth_Desktop(m.title) + 2 * kTitlePad;
    Pixel ink = m.enabled ? kBlackPixel : kDimPixel;
    if (b == hilited) {
      FillRect_Surface(s, IntersectRect({x, 0, x + w, kMenuBarHeight - 1}, clip), kBlackPixel);
      ink = kWhitePixel;
    }
    DrawLabel_Desktop(s, clip, x + kTitlePad, 14, m.title, ink);
    x += w;
  }
  // Tells the desktop the bar's surface has new pixels.
  MenuBarChanged_Desktop();
}

bool Usable(const Menu& m, int32_t item) {
  // Out-of-range numbers, separators, disabled entries and entries of a disabled menu are all
  // unusable.
  if (item < 1 || item > int32_t(m.items.size())) return false;
  const Item& it = m.items[std::size_t(item - 1)];
  return m.enabled && it.enabled && !it.separator;
}

int32_t ItemAt(const Menu& m, const Rect& frame, EventPoint p) {
  // The border ring belongs to no entry and gives 0. A separator's number can be returned, so
  // callers check Usable.
  if (!PointInRect(p.h, p.v, {frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1})) return 0;
  const int32_t y = p.v - frame.top;
  for (int32_t i = 1; i <= int32_t(m.items.size()); ++i) {
    const int32_t top = ItemTop(m, i);
    if (y >= top && y < top + ItemHeight(m.items[std::size_t(i - 1)])) return i;
  }
  return 0;
}

// The stack of open menus while tracking: [0] the pull-down or pop-up, then
// submenus. Each is shown as one desktop overlay.
class Tracker {
 public:
  // Closes every open menu, so overlays and listeners are reset however the tracking loop ends.
  ~Tracker() { CloseFrom(0); }

  void Open(int32_t id, const Rect& frame) {
    // Beyond the overlay count, further menus are silently not opened.
    if (int32_t(stack_.size()) >= kMaxOpen) return;
    stack_.push_back(std::make_unique<OpenMenu>());
    OpenMenu& o = *stack_.back();
    o.id = id;
    o.frame = frame;
    Redraw(int32_t(stack_.size()) - 1);
    // Only the first menu of the stack fires opening.
    if (stack_.size() == 1 && openCloseProcs.opening != nullptr) openCloseProcs.opening();
  }

  void CloseFrom(int32_t level) {
    while (int32_t(stack_.size()) > level) {
      // Each level's overlay is cleared before that level is dropped.
      SetOverlay_Desktop(int32_t(stack_.size()) - 1, nullptr, 0, 0);
      const int32_t id = stack_.back()->id;
      const bool reported = stack_.back()->pointed != 0;
      stack_.pop_back();
      // A closed menu points at nothing any more; said after it is gone.
      if (reported) NotifyHighlight(id, 0);
      // closed fires once, when the last menu goes.
      if (stack_.empty() && openCloseProcs.closed != nullptr) openCloseProcs.closed();
    }
  }

  void Redraw(int32_t level) {
    OpenMenu& o = *stack_[std::size_t(level)];
    DrawOpenMenu(o);
    SetOverlay_Desktop(level, &o.surface, o.frame.left, o.frame.top);
  }

  // Follows the pointer; returns the chosen result if the button went up here.
  void Follow(EventPoint p) {
    // Searched from the deepest menu outward, so a submenu overlapping its parent takes the
    // pointer.
    for (int32_t level = int32_t(stack_.size()) - 1; level >= 0; --level) {
      OpenMenu& o = *stack_[std::size_t(level)];
      const Menu& m = *Find(o.id);
      const int32_t item = ItemAt(m, o.frame, p);
      // The pointer on a menu's border still counts as that menu, which keeps the menus below it
      // from reacting.
      if (item == 0 && !PointInRect(p.h, p.v, o.frame)) continue;
      // Any submenus deeper than the menu under the pointer close.
      CloseFrom(level + 1);
      const int32_t hot = Usable(m, item) ? item : 0;
      if (hot != o.hot) {
        o.hot = hot;
        Redraw(level);
      }
      if (hot != 0) {
        const int32_t sub = m.items[std::size_t(hot - 1)].submenu;
        if (const Menu* sm = Find(sub)) {
          // A submenu of the hot entry opens with its top entry level with that entry.
          Open(sub, SubmenuFrame(o.frame, o.frame.top + ItemTop(m, hot), *sm));
        }
      }
      // Last, so that the listener sees the menus as they now are on the screen.
      Point(o, item);
      return;
    }
    // Outside every open menu: the deepest one loses its highlight, submenus stay.
    OpenMenu& last = *stack_.back();
    // With only one menu open the highlight clears; with submenus open the path to them stays
    // highlighted.
    if (stack_.size() == 1 && last.hot != 0) {
      last.hot = 0;
      Redraw(0);
    }
    Point(last, 0);
  }

  // Asks the deepest menu with an entry under the point. Unlike Follow, a point on a border falls
  // through to the menus below. An unusable entry or one that holds a submenu gives 0.
  int32_t Choice(EventPoint p) const {
    for (int32_t level = int32_t(stack_.size()) - 1; level >= 0; --level) {
      const OpenMenu& o = *stack_[std::size_t(level)];
      const Menu& m = *Find(o.id);
      const int32_t item = ItemAt(m, o.frame, p);
      if (item != 0) {
        if (!Usable(m, item) || m.items[std::size_t(item - 1)].submenu != 0) return 0;
        return MenuResult_Menus(o.id, item);
      }
    }
    return 0;
  }

  bool Empty() const { return stack_.empty(); }
  int32_t RootId() const { return stack_.empty() ? 0 : stack_.front()->id; }

 private:
  // Reports only changes, so the listener hears each new entry once.
  static void Point(OpenMenu& o, int32_t entry) {
    if (entry == o.pointed) return;
    o.pointed = entry;
    NotifyHighlight(o.id, entry);
  }

  // Held through unique_ptr so each OpenMenu, whose surface the desktop overlay refers to, keeps
  // its address while the vector grows.
  std::vector<std::unique_ptr<OpenMenu>> stack_;
};

}  // namespace

// ---- Building

int32_t NewMenu_Menus(int32_t id, std::string_view title) {
  if (id < 1 || id > kMaxMenuId) return Fail(kBadMenu, "menu id out of range");
  // A new menu starts enabled, empty and outside the bar.
  if (Find(id) != nullptr) return Fail(kBadMenu, "menu id already used");
  Menu m;
  m.title.assign(title);
  menus.emplace(id, std::move(m));
  return kDesktopOk;
}

int32_t InsertMenu_Menus(int32_t id, int32_t beforeId) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, 0, m, true)) return rc;
  // Inserting a menu already in the bar succeeds without moving it.
  if (std::find(bar.begin(), bar.end(), id) != bar.end()) return kDesktopOk;
  auto at = std::find(bar.begin(), bar.end(), beforeId);
  // When beforeId is not in the bar, for example 0, the menu goes at the end.
  bar.insert(at, id);
  DrawBar();
  return kDesktopOk;
}

int32_t RemoveMenu_Menus(int32_t id) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, 0, m, true)) return rc;
  bar.erase(std::remove(bar.begin(), bar.end(), id), bar.end());
  // The menu itself is kept and can be inserted again.
  if (hilited == id) hilited = 0;
  DrawBar();
  return kDesktopOk;
}

int32_t DisposeMenu_Menus(int32_t id) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, 0, m, true)) return rc;
  // Removing from the bar before erasing keeps every bar id backed by a menu.
  RemoveMenu_Menus(id);
  menus.erase(id);
  for (auto& [other, menu] : menus) {
    for (Item& item : menu.items) {
      // No entry is left linked to the erased id.
      if (item.submenu == id) item.submenu = 0;
    }
  }
  return kDesktopOk;
}

void ClearAll_Menus() {
  menus.clear();
  bar.clear();
  hilited = 0;
  // Only draws when the desktop is open, so this may run before or after it.
  if (IsOpen_Desktop()) DrawBar();
}

int32_t AppendItem_Menus(int32_t id, std::string_view text) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, 0, m, true)) return rc;
  if (int32_t(m->items.size()) >= kMaxMenuItems) return Fail(kBadItem, "menu is full");
  Item item;
  item.text.assign(text);
  m->items.push_back(item);
  // The new entry's 1-based number, which equals the new count.
  return int32_t(m->items.size());
}

int32_t AppendSeparator_Menus(int32_t id) {
  const int32_t item = AppendItem_Menus(id, "-");
  if (item > 0) {
    Item& it = Find(id)->items.back();
    it.separator = true;
    // Disabling it here, together with the check in EnableItem_Menus, keeps separators unusable.
    it.enabled = false;
  }
  return item;
}

int32_t DeleteItem_Menus(int32_t id, int32_t item) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  // Later entries move up by one number.
  m->items.erase(m->items.begin() + (item - 1));
  return kDesktopOk;
}

int32_t SetTitle_Menus(int32_t id, std::string_view title) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, 0, m, true)) return rc;
  m->title.assign(title);
  // A title's width moves every title after it, so the bar is redrawn.
  if (InBar_Menus(id)) DrawBar();
  return kDesktopOk;
}

int32_t SetItemText_Menus(int32_t id, int32_t item, std::string_view text) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  m->items[std::size_t(item - 1)].text.assign(text);
  return kDesktopOk;
}

int32_t EnableItem_Menus(int32_t id, int32_t item, bool enabled) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m, true)) return rc;
  // Item 0 switches the whole menu; the bar is redrawn because the title dims.
  if (item == 0) {
    m->enabled = enabled;
    if (InBar_Menus(id)) DrawBar();
    return kDesktopOk;
  }
  Item& it = m->items[std::size_t(item - 1)];
  it.enabled = enabled && !it.separator;
  return kDesktopOk;
}

int32_t CheckItem_Menus(int32_t id, int32_t item, bool checked) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  m->items[std::size_t(item - 1)].checked = checked;
  return kDesktopOk;
}

int32_t SetItemCommand_Menus(int32_t id, int32_t item, uint8_t key) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  // 0 clears the command; control characters are refused. MenuKey_Menus matches
  // case-insensitively.
  if (key != 0 && key < 0x20) return Fail(kBadArgument, "a command key must be a printable character");
  m->items[std::size_t(item - 1)].command = key;
  return kDesktopOk;
}

int32_t SetItemSubmenu_Menus(int32_t id, int32_t item, int32_t submenuId) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  // 0 clears the link; otherwise the target must exist and differ from the menu itself.
  if (submenuId != 0 && (submenuId == id || Find(submenuId) == nullptr)) return Fail(kBadMenu, "no such submenu");
  m->items[std::size_t(item - 1)].submenu = submenuId;
  return kDesktopOk;
}

// ---- Reading

bool Exists_Menus(int32_t id) { return Find(id) != nullptr; }

bool InBar_Menus(int32_t id) { return std::find(bar.begin(), bar.end(), id) != bar.end(); }

int32_t CountItems_Menus(int32_t id) {
  const Menu* m = Find(id);
  return m == nullptr ? 0 : int32_t(m->items.size());
}

int32_t GetItemText_Menus(int32_t id, int32_t item, std::string& text) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  text = m->items[std::size_t(item - 1)].text;
  return kDesktopOk;
}

bool IsItemEnabled_Menus(int32_t id, int32_t item) {
  const Menu* m = Find(id);
  return m != nullptr && Usable(*m, item);
}

bool IsItemChecked_Menus(int32_t id, int32_t item) {
  const Menu* m = Find(id);
  return m != nullptr && item >= 1 && item <= int32_t(m->items.size()) && m->items[std::size_t(item - 1)].checked;
}

bool IsSeparator_Menus(int32_t id, int32_t item) {
  const Menu* m = Find(id);
  return m != nullptr && item >= 1 && item <= int32_t(m->items.size()) && m->items[std::size_t(item - 1)].separator;
}

int32_t ItemSubmenu_Menus(int32_t id, int32_t item) {
  const Menu* m = Find(id);
  if (m == nullptr || item < 1 || item > int32_t(m->items.size())) return 0;
  return m->items[std::size_t(item - 1)].submenu;
}

uint8_t ItemCommand_Menus(int32_t id, int32_t item) {
  const Menu* m = Find(id);
  if (m == nullptr || item < 1 || item > int32_t(m->items.size())) return 0;
  return m->items[std::size_t(item - 1)].command;
}

// ---- Drawing

void DrawMenuBar_Menus() {
  if (IsOpen_Desktop()) DrawBar();
}

int32_t HiliteMenu_Menus(int32_t id) {
  // 0 clears the highlight; asking for the current title does nothing and skips the redraw.
  if (id != 0 && !InBar_Menus(id)) return Fail(kBadMenu, "menu is not in the bar");
  if (id == hilited) return kDesktopOk;
  hilited = id;
  DrawBar();
  return kDesktopOk;
}

int32_t HilitedMenu_Menus() { return hilited; }

int32_t TitleRect_Menus(int32_t id, int32_t& left, int32_t& right) {
  if (!TitleSpan(id, left, right)) return Fail(kBadMenu, "menu is not in the bar");
  return kDesktopOk;
}

int32_t ItemPoint_Menus(int32_t id, int32_t item, EventPoint& where) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, item, m)) return rc;
  // A submenu opens beside the entry of the bar menu that holds it.
  Rect frame;
  if (InBar_Menus(id)) {
    frame = PullDownFrame(id);
  } else {
    bool found = false;
    for (const int32_t b : bar) {
      const Menu& parent = *Find(b);
      for (int32_t i = 1; i <= int32_t(parent.items.size()) && !found; ++i) {
        if (parent.items[std::size_t(i - 1)].submenu != id) continue;
        const Rect pf = PullDownFrame(b);
        frame = SubmenuFrame(pf, pf.top + ItemTop(parent, i), *m);
        found = true;
      }
      if (found) break;
    }
    if (!found) return Fail(kBadMenu, "menu is neither in the bar nor a submenu of it");
  }
  where = {frame.left + 20, frame.top + ItemTop(*m, item) + ItemHeight(m->items[std::size_t(item - 1)]) / 2};
  return kDesktopOk;
}

// ---- Tracking

int32_t MenuSelect_Menus(EventPoint start) {
  if (!IsOpen_Desktop()) return 0;
  Tracker tracker;
  EventPoint p = start;
  int32_t title = 0;
  for (;;) {
    // Only points within the bar's rows pick a title; leaving the bar keeps the current one open.
    const int32_t under = p.v >= 0 && p.v < kMenuBarHeight ? TitleAt(p.h) : 0;
    if (under != 0 && under != title) {
      tracker.CloseFrom(0);
      title = under;
      HiliteMenu_Menus(title);
      // A disabled menu's title is highlighted, but its menu does not open.
      if (Find(title)->enabled) tracker.Open(title, PullDownFrame(title));
    }
    if (!tracker.Empty()) tracker.Follow(p);
    // StillDown_Desktop updates p with each new pointer position until the button goes up.
    if (!StillDown_Desktop(p)) break;
  }
  const int32_t result = tracker.Empty() ? 0 : tracker.Choice(p);
  tracker.CloseFrom(0);
  // After a choice the title stays highlighted, so the caller clears it.
  if (result == 0) HiliteMenu_Menus(0);
  Flush_Desktop();
  return result;
}

int32_t MenuKey_Menus(uint8_t key) {
  if (key == 0) return 0;
  const int folded = std::tolower(key);
  // Depth-first through the bar's menus and their submenus, bar order first.
  std::vector<std::pair<int32_t, int32_t>> todo;  // menu, owning bar title
  // Each pair carries the bar title owning the menu, so a match in a submenu highlights that
  // title.
  for (const int32_t b : bar) todo.emplace_back(b, b);
  // The list works as a queue: all bar menus are searched before any submenu, and submenus in the
  // order found. The 1024 cap bounds the walk if submenu links loop.
  for (std::size_t k = 0; k < todo.size() && k < 1024; ++k) {
    const auto [id, owner] = todo[k];
    const Menu* m = Find(id);
    // A disabled menu is skipped along with every submenu reached only through it.
    if (m == nullptr || !m->enabled) continue;
    for (int32_t i = 1; i <= int32_t(m->items.size()); ++i) {
      const Item& item = m->items[std::size_t(i - 1)];
      if (item.command != 0 && std::tolower(item.command) == folded && Usable(*m, i)) {
        HiliteMenu_Menus(owner);
        return MenuResult_Menus(id, i);
      }
      if (item.submenu != 0) todo.emplace_back(item.submenu, owner);
    }
  }
  return 0;
}

// Passing nullptr removes the listener.
void InstallHighlightProc_Menus(HighlightNotify_Menus proc) { highlightProc = proc; }

HighlightNotify_Menus HighlightProc_Menus() { return highlightProc; }

void InstallOpenCloseProcs_Menus(OpenCloseNotify_Menus procs) { openCloseProcs = procs; }

OpenCloseNotify_Menus OpenCloseProcs_Menus() { return openCloseProcs; }

int32_t PopUpMenuSelect_Menus(int32_t id, int32_t top, int32_t left, int32_t currentItem) {
  Menu* m = nullptr;
  if (const int32_t rc = CheckItem(id, 0, m, true)) return rc;
  if (!IsOpen_Desktop() || m->items.empty()) return 0;
  // currentItem is clamped to 1..count, for example 0 becomes 1.
  const int32_t item = std::clamp(currentItem, 1, int32_t(m->items.size()));
  Tracker tracker;
  // The frame is lifted by the entry's offset so the current entry's top lands at top. For
  // example, for entry 1 the frame starts at top - 1. PlaceFrame may still shift it to stay on
  // screen.
  tracker.Open(id, PlaceFrame(left, top - ItemTop(*m, item), MenuWidth(*m), MenuHeight(*m)));
  // Tracking starts from where the pointer is now, and no bar title is highlighted.
  EventPoint p = Pointer_Desktop();
  for (;;) {
    tracker.Follow(p);
    if (!StillDown_Desktop(p)) break;
  }
  const int32_t result = tracker.Choice(p);
  tracker.CloseFrom(0);
  Flush_Desktop();
  return result;
}
