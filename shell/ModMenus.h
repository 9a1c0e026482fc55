// The program's menus: a table of numbered menus (1 the application menu, 2 to
// 40 the program's own) whose entries carry internal names derived from their
// texts and parameterless procedures. Macros and key assignments address
// entries by those names; the enable state switches all menus off around long
// work while Quit stays usable.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

using MenuHandle = int32_t;
using MenuProc_ModMenus = void (*)();
using BeforeProc_ModMenus_t = bool (*)(MenuHandle menu, int32_t entry);

inline constexpr int32_t kMaxMenus_ModMenus = 40;
inline constexpr int32_t kMaxEntries_ModMenus = 31;

extern MenuHandle FileMenu_ModMenus;
extern MenuHandle EditMenu_ModMenus;
extern MenuHandle HelpMenu_ModMenus;
extern MenuHandle SelectedMenu_ModMenus;
extern int32_t SelectedItem_ModMenus;
// Asked before every entry's procedure runs; FALSE cancels the choice.
extern BeforeProc_ModMenus_t BeforeProc_ModMenus;
bool DefBeforeProc_ModMenus(MenuHandle menu, int32_t entry);

// --- building ---
void CreateMenu_ModMenus(MenuHandle& menu, StrRef title);
void CreateNamedMenu_ModMenus(MenuHandle& menu, StrRef name, StrRef title);
MenuHandle CreateHelpMenu_ModMenus();
void AppendMenu_ModMenus(MenuHandle menu);
void AttachMenu_ModMenus(MenuHandle submenu, MenuHandle menu, int32_t entry);
void AppendItem_ModMenus(MenuHandle menu, StrRef text);
void SetItemProc_ModMenus(MenuHandle menu, int32_t entry, MenuProc_ModMenus procedure);
void SetItemText_ModMenus(MenuHandle menu, int32_t entry, StrRef text);
void SetCommandKey_ModMenus(MenuHandle menu, int32_t entry, char key);
void EnableItem_ModMenus(MenuHandle menu, int32_t entry, bool enabled);
void EnableMenu_ModMenus(MenuHandle menu, bool enabled);
void CheckItem_ModMenus(MenuHandle menu, int32_t entry, bool checked);
void DeleteItem_ModMenus(MenuHandle menu, int32_t entry);
void DeleteMenu_ModMenus(MenuHandle& menu);
void AppendAbout_ModMenus(MenuHandle menu, StrRef programName);
MenuHandle CreateHelpMenuWithAboutAsOnlyItem_ModMenus();
void ClearMenuProcs_ModMenus();

// --- reading ---
int32_t CountItems_ModMenus(MenuHandle menu);
void GetMenuName_ModMenus(MenuHandle menu, StrVar name);
void GetMenuText_ModMenus(MenuHandle menu, StrVar text);
void GetItemName_ModMenus(MenuHandle menu, int32_t entry, StrVar name);
void GetItemText_ModMenus(MenuHandle menu, int32_t entry, StrVar text);
void GetCommandKey_ModMenus(MenuHandle menu, int32_t entry, char& key);
bool GetItemChecked_ModMenus(MenuHandle menu, int32_t entry);
bool IsHiarchical_ModMenus(MenuHandle menu, int32_t entry);
bool GetItemEnabled_ModMenus(MenuHandle menu, int32_t entry);
bool IsQuitMenu_ModMenus(MenuHandle menu, int32_t entry);
bool ExecutingMenuProc_ModMenus();

// --- executing and adjusting ---
void ProcessMenuCommand_ModMenus(int32_t result);
void ProcessMenuKey_ModMenus(char key);
void ExecuteMenuProc_ModMenus(MenuHandle menu, int32_t entry);
void AdjustMenus_ModMenus(bool redraw);
void DisableAll_ModMenus(int32_t& oldState, bool keepHelpAndQuit, bool redraw);
void ReEnableAll_ModMenus(int32_t savedState, bool redraw);
void AddQuitMenu_ModMenus(MenuProc_ModMenus quitProc, MenuProc_ModMenus quitEventProc);
void EnableQuitMenu_ModMenus(bool enabled);
void InitModule_ModMenus();

// The internal name rule, plain or combined (menuName is the menu's own
// internal name; empty for a menu).
void MakeMenuName_ModMenus(StrRef text, StrRef menuName, bool combined, StrVar name);
