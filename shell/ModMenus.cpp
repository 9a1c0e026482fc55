/*
 * Keeps a table of menus 2 to 40 alongside the platform menus. Each record keeps the menu's own
 * internal name, title and switch in slot 0 and up to 31 entries in slots 1 and up, and every
 * change goes both to the record and to the platform. The platform shows an entry as usable only
 * when it is enabled, selectable and has a procedure, and AdjustMenus_ModMenus lays the global
 * enable state over that (0 normal, 1 all off but Help and Quit, 2 everything off). Choices arrive
 * as one packed number: menu 1 opens the About box, and any other menu goes through
 * ExecuteMenuProc_ModMenus. The Quit entry is tracked by its index and moves with deletions.
 */
#include "shell/ModMenus.h"

#include <array>
#include <cstring>

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "platform/Menus.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

MenuHandle FileMenu_ModMenus = 0;
MenuHandle EditMenu_ModMenus = 0;
MenuHandle HelpMenu_ModMenus = 0;
MenuHandle SelectedMenu_ModMenus = 0;
int32_t SelectedItem_ModMenus = 0;
BeforeProc_ModMenus_t BeforeProc_ModMenus = DefBeforeProc_ModMenus;

namespace {

// Slot 0 stands for the menu itself, so entries are numbered from 1 to kMaxEntries_ModMenus.
constexpr int32_t kSlots = kMaxEntries_ModMenus + 1;

// A record's count is the number of entries appended; slots above it may still hold names set in
// advance.
struct MenuRecord {
  bool exists = false;
  int32_t count = 0;
  char names[kSlots][80] = {};
  char texts[kSlots][80] = {};
  MenuProc_ModMenus procs[kSlots] = {};
  bool enabled[kSlots] = {};
  MenuHandle submenus[kSlots] = {};
  char keys[kSlots] = {};
  bool checks[kSlots] = {};
  bool selectable[kSlots] = {};
};

// Only indexes 2 to 40 are ever given out by CreateNamedMenu_ModMenus. Indexes 0 and 1 never exist
// here, and ProcessMenuCommand_ModMenus handles menu 1 by itself.
std::array<MenuRecord, kMaxMenus_ModMenus + 1> menus;
// 0, 1 or 2, as set by DisableAll_ModMenus and ReEnableAll_ModMenus.
int32_t enableState = 0;
// The entry of the File menu bound to Quit; 0 while there is none. The
// platform's application menu never holds Quit here, so it is always ours.
int32_t quitEntry = 0;
// Remembered apart from the entry so that AddQuitMenu_ModMenus and AdjustMenus_ModMenus can
// reapply it later.
bool quitEnabled = true;
// True only while ExecuteMenuProc_ModMenus is inside an entry's procedure.
bool running = false;

// Gives an entry that holds a submenu a non-null procedure, so Usable shows it enabled; choosing
// it runs nothing.
void EmptyProc() {}

// A menu's record is cleared when it is made and when it is deleted, so only
// the records of menus that exist hold anything: the others, never touched,
// take no memory.
void ClearRecords() {
  for (MenuRecord& r : menus) {
    if (r.exists) r = MenuRecord{};
  }
}

bool ValidMenu(MenuHandle m) { return m >= 1 && m <= kMaxMenus_ModMenus && menus[std::size_t(m)].exists; }

// Checks only the 1..31 bound and not the count, so setters also reach entries not yet appended.
bool ValidEntry(MenuHandle m, int32_t e) { return ValidMenu(m) && e >= 1 && e <= kMaxEntries_ModMenus; }

MenuRecord& Rec(MenuHandle m) { return menus[std::size_t(m)]; }

void ClearEntry(MenuRecord& r, int32_t e) {
  r.procs[e] = nullptr;
  r.submenus[e] = 0;
  r.names[e][0] = '\0';
  r.enabled[e] = false;
  r.checks[e] = false;
  r.selectable[e] = false;
  r.keys[e] = '\0';
}

bool Usable(const MenuRecord& r, int32_t e) { return r.enabled[e] && r.selectable[e] && r.procs[e] != nullptr; }

// What the platform shows for an entry.
void ShowEntry(MenuHandle m, int32_t e) { EnableItem_Menus(m, e, Usable(Rec(m), e)); }

// Compares the first four characters without regard to case. Example: "Quit now" matches, and "Qu"
// does not.
bool StartsWithQuit(StrRef name) {
  char four[5] = {};
  for (int32_t i = 0; i < 4 && i < name.length(); ++i) four[i] = name[i];
  return EqualCap_Strings(four, "QUIT");
}

// Own part of an entry's internal name: in combined mode behind "menu_".
StrRef OwnPart(MenuHandle m, int32_t e) {
  const MenuRecord& r = Rec(m);
  const int32_t prefix = Length_Strings(r.names[0]);
  if (CombinedNames_MacEnv && prefix > 0 && std::strncmp(r.names[e], r.names[0], std::size_t(prefix)) == 0 &&
      r.names[e][prefix] == '_') {
    return StrRef(r.names[e] + prefix + 1, 79 - prefix - 1);
  }
  return StrRef(r.names[e]);
}

}  // namespace

bool DefBeforeProc_ModMenus(MenuHandle, int32_t) { return true; }

// Leading blanks are skipped, and the name stops at a tab, '(' or ':' or at 79 characters.
// Combined mode puts "<menuName>_" in front and drops blanks, quotes and the characters +.=[]_.
// Plain mode trims trailing blanks. Example: "  Save As...\tS" in menu "File" gives "File_SaveAs"
// combined and "Save As..." plain.
void MakeMenuName_ModMenus(StrRef text, StrRef menuName, bool combined, StrVar name) {
  char out[80] = {};
  int32_t n = 0;
  int32_t i = 0;
  const int32_t len = text.length();
  while (i < len && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (combined && menuName.length() > 0) {
    for (int32_t k = 0; k < menuName.length() && n < 79; ++k) out[n++] = menuName[k];
    if (n < 79) out[n++] = '_';
  }
  for (; i < len && n < 79; ++i) {
    const char c = text[i];
    if (c == '\t' || c == '(' || c == ':') break;
    if (combined && std::strchr(" \"'+.=[]_", c) != nullptr) continue;
    out[n++] = c;
  }
  if (!combined) {
    while (n > 0 && out[n - 1] == ' ') --n;
  }
  out[n] = '\0';
  Assign_Strings(name, out);
}

void InitModule_ModMenus() {
  BeforeProc_ModMenus = DefBeforeProc_ModMenus;
  FileMenu_ModMenus = EditMenu_ModMenus = HelpMenu_ModMenus = 0;
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 0;
  quitEntry = 0;
  enableState = 0;
  quitEnabled = true;
  running = false;
  ClearRecords();
}

void CreateMenu_ModMenus(MenuHandle& menu, StrRef title) { CreateNamedMenu_ModMenus(menu, title, title); }

void CreateNamedMenu_ModMenus(MenuHandle& menu, StrRef name, StrRef title) {
  // Takes the lowest free number from 2 up, or leaves 0 when all are taken.
  menu = 0;
  for (MenuHandle m = 2; m <= kMaxMenus_ModMenus; ++m) {
    if (!menus[std::size_t(m)].exists) {
      menu = m;
      break;
    }
  }
  if (menu == 0) return;
  // A title equal to an existing menu's internal name is only reported on the terminal; the menu
  // is still created.
  for (MenuHandle m = 1; m <= kMaxMenus_ModMenus; ++m) {
    if (menus[std::size_t(m)].exists && EqualCap_Strings(title, menus[std::size_t(m)].names[0])) {
      char line[160];
      Assign_Strings(line, title);
      Concat_Strings(line, " is already used as menu[");
      Integer_Decode(m, line, 0);
      Concat_Strings(line, "].");
      WriteLine_TermIO(line);
      break;
    }
  }
  // On a platform failure the handle goes back to 0 and the slot stays free.
  if (NewMenu_Menus(menu, title.view()) != 0) {
    menu = 0;
    return;
  }
  MenuRecord& r = Rec(menu);
  r = MenuRecord{};
  r.exists = true;
  MakeMenuName_ModMenus(name, "", CombinedNames_MacEnv, r.names[0]);
  Assign_Strings(r.texts[0], title);
  r.selectable[0] = true;
  r.enabled[0] = true;
}

MenuHandle CreateHelpMenu_ModMenus() {
  MenuHandle m = 0;
  CreateMenu_ModMenus(m, "Help");
  HelpMenu_ModMenus = m;
  return m;
}

// The Help menu stays the bar's last, also for a menu put up after it (an
// amplifier chosen or a partner switched on in the running program).
void AppendMenu_ModMenus(MenuHandle menu) {
  // The Help menu itself goes in with 0; any other menu goes in before Help, or with 0 while there
  // is no Help menu.
  if (ValidMenu(menu) && menu != 1) InsertMenu_Menus(menu, menu == HelpMenu_ModMenus ? 0 : HelpMenu_ModMenus);
}

void AttachMenu_ModMenus(MenuHandle submenu, MenuHandle menu, int32_t entry) {
  // A menu cannot hold itself. When the platform fails, the record is left unchanged.
  if (!ValidEntry(menu, entry) || !ValidMenu(submenu) || submenu == menu) return;
  if (SetItemSubmenu_Menus(menu, entry, submenu) != 0) return;
  MenuRecord& r = Rec(menu);
  r.submenus[entry] = submenu;
  // An entry that holds a submenu has no command key; SetCommandKey_ModMenus refuses such entries
  // too.
  r.keys[entry] = '\0';
  r.procs[entry] = EmptyProc;
  r.enabled[entry] = true;
  ShowEntry(menu, entry);
}

void AppendItem_ModMenus(MenuHandle menu, StrRef text) {
  if (!ValidMenu(menu)) return;
  MenuRecord& r = Rec(menu);
  const int32_t e = r.count + 1;
  if (e > kMaxEntries_ModMenus) return;
  // A separator is cleared, so it is never selectable or usable and keeps no preset name. A text
  // entry keeps a name set before it was appended.
  if (text.length() > 0 && text[0] == '-') {
    ClearEntry(r, e);
    Assign_Strings(r.texts[e], "-");
    AppendSeparator_Menus(menu);
  } else {
    if (r.names[e][0] == '\0') MakeMenuName_ModMenus(text, r.names[0], CombinedNames_MacEnv, r.names[e]);
    Assign_Strings(r.texts[e], text);
    r.selectable[e] = true;
    // A new text entry stays shown disabled until SetItemProc_ModMenus gives it a procedure.
    r.enabled[e] = true;
    AppendItem_Menus(menu, text.view());
  }
  r.count = e;
  ShowEntry(menu, e);
}

void SetItemProc_ModMenus(MenuHandle menu, int32_t entry, MenuProc_ModMenus procedure) {
  if (!ValidEntry(menu, entry)) return;
  MenuRecord& r = Rec(menu);
  r.procs[entry] = procedure;
  // A null procedure also disables the entry.
  r.enabled[entry] = procedure != nullptr;
  ShowEntry(menu, entry);
}

void SetItemText_ModMenus(MenuHandle menu, int32_t entry, StrRef text) {
  if (!ValidEntry(menu, entry)) return;
  Assign_Strings(Rec(menu).texts[entry], text);
  SetItemText_Menus(menu, entry, text.view());
}

void SetCommandKey_ModMenus(MenuHandle menu, int32_t entry, char key) {
  if (!ValidEntry(menu, entry) || Rec(menu).submenus[entry] != 0) return;
  Rec(menu).keys[entry] = key;
  SetItemCommand_Menus(menu, entry, uint8_t(key));
}

void EnableItem_ModMenus(MenuHandle menu, int32_t entry, bool enabled) {
  if (!ValidEntry(menu, entry)) return;
  Rec(menu).enabled[entry] = enabled;
  ShowEntry(menu, entry);
}

void EnableMenu_ModMenus(MenuHandle menu, bool enabled) {
  // Only records the switch; the platform follows at the next AdjustMenus_ModMenus.
  if (ValidMenu(menu)) Rec(menu).selectable[0] = enabled;
}

void CheckItem_ModMenus(MenuHandle menu, int32_t entry, bool checked) {
  if (!ValidEntry(menu, entry)) return;
  Rec(menu).checks[entry] = checked;
  CheckItem_Menus(menu, entry, checked);
}

void DeleteItem_ModMenus(MenuHandle menu, int32_t entry) {
  if (!ValidEntry(menu, entry)) return;
  MenuRecord& r = Rec(menu);
  // An entry above the count is ignored.
  if (entry > r.count) return;
  // Names move with their entries: a name left behind would give the next
  // entry the deleted one's macro name.
  for (int32_t e = entry; e < r.count; ++e) {
    std::memcpy(r.names[e], r.names[e + 1], sizeof r.names[e]);
    std::memcpy(r.texts[e], r.texts[e + 1], sizeof r.texts[e]);
    r.procs[e] = r.procs[e + 1];
    r.enabled[e] = r.enabled[e + 1];
    r.submenus[e] = r.submenus[e + 1];
    r.keys[e] = r.keys[e + 1];
    r.checks[e] = r.checks[e + 1];
    r.selectable[e] = r.selectable[e + 1];
  }
  ClearEntry(r, r.count);
  // ClearEntry leaves the text alone, so the freed last slot's text is cleared here.
  r.texts[r.count][0] = '\0';
  --r.count;
  DeleteItem_Menus(menu, entry);
  // Quit stays tied to the same entry. Example: Quit at 5 and entry 2 deleted gives 4, while
  // deleting Quit itself forgets it.
  if (menu == FileMenu_ModMenus && quitEntry > 0) {
    if (quitEntry == entry) {
      quitEntry = 0;
    } else if (quitEntry > entry) {
      --quitEntry;
    }
  }
}

void DeleteMenu_ModMenus(MenuHandle& menu) {
  // Menu 1 is never deleted here. Submenus are deleted first, from the last entry down, and the
  // caller's handle ends as 0.
  if (!ValidMenu(menu) || menu == 1) return;
  MenuRecord& r = Rec(menu);
  for (int32_t e = r.count; e >= 1; --e) {
    if (r.submenus[e] != 0) {
      MenuHandle sub = r.submenus[e];
      r.submenus[e] = 0;
      DeleteMenu_ModMenus(sub);
    }
  }
  if (menu == HelpMenu_ModMenus) HelpMenu_ModMenus = 0;
  if (menu == FileMenu_ModMenus) quitEntry = 0;
  DisposeMenu_Menus(menu);
  r = MenuRecord{};
  menu = 0;
}

void AppendAbout_ModMenus(MenuHandle menu, StrRef programName) {
  if (!ValidMenu(menu)) return;
  MenuRecord& r = Rec(menu);
  const int32_t e = r.count + 1;
  if (e > kMaxEntries_ModMenus) return;
  // The name is set before AppendItem_ModMenus, which keeps a preset name. So the entry is named
  // "About" (or "<menu>_About") whatever the program name is.
  MakeMenuName_ModMenus("About", r.names[0], CombinedNames_MacEnv, r.names[e]);
  char text[80] = "About ";
  Concat_Strings(text, programName);
  AppendItem_ModMenus(menu, text);
  SetItemProc_ModMenus(menu, e, AboutLogo_MacEnv);
}

// Creates nothing and returns 0.
MenuHandle CreateHelpMenuWithAboutAsOnlyItem_ModMenus() { return 0; }

void ClearMenuProcs_ModMenus() {
  // Empties every existing record, names and texts included, and forgets Quit; the platform menus
  // are not touched.
  ClearRecords();
  quitEntry = 0;
}

int32_t CountItems_ModMenus(MenuHandle menu) { return ValidMenu(menu) ? Rec(menu).count : 0; }

void GetMenuName_ModMenus(MenuHandle menu, StrVar name) {
  Assign_Strings(name, ValidMenu(menu) ? StrRef(Rec(menu).names[0]) : StrRef(""));
}

void GetMenuText_ModMenus(MenuHandle menu, StrVar text) {
  Assign_Strings(text, ValidMenu(menu) ? StrRef(Rec(menu).texts[0]) : StrRef(""));
}

void GetItemName_ModMenus(MenuHandle menu, int32_t entry, StrVar name) {
  Assign_Strings(name, ValidEntry(menu, entry) ? StrRef(Rec(menu).names[entry]) : StrRef(""));
}

void GetItemText_ModMenus(MenuHandle menu, int32_t entry, StrVar text) {
  Assign_Strings(text, ValidEntry(menu, entry) ? StrRef(Rec(menu).texts[entry]) : StrRef(""));
}

void GetCommandKey_ModMenus(MenuHandle menu, int32_t entry, char& key) {
  key = ValidEntry(menu, entry) ? Rec(menu).keys[entry] : '\0';
}

bool GetItemChecked_ModMenus(MenuHandle menu, int32_t entry) {
  return ValidEntry(menu, entry) && Rec(menu).checks[entry];
}

bool IsHiarchical_ModMenus(MenuHandle menu, int32_t entry) {
  return ValidEntry(menu, entry) && Rec(menu).submenus[entry] != 0;
}

bool GetItemEnabled_ModMenus(MenuHandle menu, int32_t entry) {
  if (!ValidEntry(menu, entry)) return false;
  const MenuRecord& r = Rec(menu);
  // The menu's switch is required, except for the File menu's last entry, where
  // AddQuitMenu_ModMenus puts Quit, so Quit stays usable with the File menu switched off.
  const bool menuOn = r.selectable[0] || (menu == FileMenu_ModMenus && entry == r.count);
  return menuOn && Usable(r, entry);
}

bool IsQuitMenu_ModMenus(MenuHandle menu, int32_t entry) {
  return quitEntry > 0 && menu == FileMenu_ModMenus && entry == quitEntry && ValidMenu(menu);
}

bool ExecutingMenuProc_ModMenus() { return running; }

void AdjustMenus_ModMenus(bool redraw) {
  // State 0 shows each entry of a switched-on menu as Usable gives it. Any other state closes the
  // menus' titles, except the File menu's title while Quit is kept.
  for (MenuHandle m = 2; m <= kMaxMenus_ModMenus; ++m) {
    MenuRecord& r = menus[std::size_t(m)];
    if (!r.exists) continue;
    const bool on = enableState == 0 && r.selectable[0];
    if (m == HelpMenu_ModMenus) {
      EnableItem_Menus(m, 0, true);
      for (int32_t e = 1; e <= r.count; ++e) {
        // The Help title stays open. In state 2, or when Help is switched off, its entries go off;
        // in state 1 they are left as the platform last had them.
        if (enableState == 2 || !r.selectable[0]) {
          EnableItem_Menus(m, e, false);
        } else if (on) {
          ShowEntry(m, e);
        }
      }
      continue;
    }
    if (on) {
      for (int32_t e = 1; e <= r.count; ++e) ShowEntry(m, e);
      EnableItem_Menus(m, 0, true);
      continue;
    }
    // Without a platform Quit the File menu's title must stay open for it.
    const bool keepQuit = m == FileMenu_ModMenus && quitEntry > 0 && enableState != 2 && quitEnabled;
    EnableItem_Menus(m, 0, keepQuit);
    if (keepQuit) {
      for (int32_t e = 1; e <= r.count; ++e) EnableItem_Menus(m, e, e == quitEntry && Usable(r, e));
    }
  }
  if (redraw) DrawMenuBar_Menus();
}

void DisableAll_ModMenus(int32_t& oldState, bool keepHelpAndQuit, bool redraw) {
  // The old state is handed back so that nested disabling can be undone with ReEnableAll_ModMenus.
  oldState = enableState;
  enableState = keepHelpAndQuit ? 1 : 2;
  AdjustMenus_ModMenus(redraw);
}

void ReEnableAll_ModMenus(int32_t savedState, bool redraw) {
  // Any value other than 1 or 2 restores the normal state 0.
  enableState = (savedState == 1 || savedState == 2) ? savedState : 0;
  AdjustMenus_ModMenus(redraw);
}

void ExecuteMenuProc_ModMenus(MenuHandle menu, int32_t entry) {
  AdjustMenus_ModMenus(false);
  // The check repeats here because a command key can name an entry that is off.
  if (!GetItemEnabled_ModMenus(menu, entry)) return;
  if (BeforeProc_ModMenus && !BeforeProc_ModMenus(menu, entry)) return;
  // The selection is set before the procedure runs so the procedure can read it. The cursor is
  // restored after the procedure returns.
  SelectedMenu_ModMenus = menu;
  SelectedItem_ModMenus = entry;
  const CursorShape saved = GetCursorShape_Mouse();
  running = true;
  SetArrowCursor_Mouse();
  Rec(menu).procs[entry]();
  SetCursorShape_Mouse(saved);
  running = false;
}

void ProcessMenuCommand_ModMenus(int32_t result) {
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 0;
  // The menu number is in the high 16 bits and the entry in the low ones. Example: 196610 gives
  // menu 3, entry 2. A menu number of 0 means nothing was chosen.
  const int32_t id = result / 65536;
  const int32_t entry = result % 65536;
  if (id == 1) {
    AdjustMenus_ModMenus(false);
    HiliteMenu_Menus(0);
    // Every entry of menu 1 opens the About box.
    AboutLogo_MacEnv();
  } else if (id != 0) {
    ExecuteMenuProc_ModMenus(id, entry);
  }
  HiliteMenu_Menus(0);
}

void ProcessMenuKey_ModMenus(char key) {
  if (key != '\0') ProcessMenuCommand_ModMenus(MenuKey_Menus(uint8_t(key)));
}

void AddQuitMenu_ModMenus(MenuProc_ModMenus quitProc, MenuProc_ModMenus quitEventProc) {
  if (ValidMenu(FileMenu_ModMenus)) {
    MenuRecord& r = Rec(FileMenu_ModMenus);
    // An existing last entry whose own name starts with Quit is reused. Otherwise a separator
    // (when the menu is not empty) and a Quit entry are appended.
    if (r.count == 0 || !StartsWithQuit(OwnPart(FileMenu_ModMenus, r.count))) {
      if (r.count > 0) AppendItem_ModMenus(FileMenu_ModMenus, "-");
      AppendItem_ModMenus(FileMenu_ModMenus, "Quit");
    }
    quitEntry = r.count;
    SetItemProc_ModMenus(FileMenu_ModMenus, quitEntry, quitProc);
    SetCommandKey_ModMenus(FileMenu_ModMenus, quitEntry, 'Q');
    EnableItem_ModMenus(FileMenu_ModMenus, quitEntry, quitEnabled);
  }
  // Set even when there is no File menu, so signals still reach the given procedure.
  QuitProc_MacEnv = quitEventProc;
}

void EnableQuitMenu_ModMenus(bool enabled) {
  // Remembered for a Quit entry made later, and applied now when one exists.
  quitEnabled = enabled;
  if (quitEntry > 0 && ValidMenu(FileMenu_ModMenus)) EnableItem_ModMenus(FileMenu_ModMenus, quitEntry, enabled);
}
