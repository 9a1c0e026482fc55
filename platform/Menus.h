// Platform menus: the menu bar strip, pull-down menus, submenus and pop-up
// menus, drawn and tracked by us.
//
// Menus are known by id (1 to kMaxMenuId) and hold entries numbered from 1:
// text (Mac OS Roman), separator, check mark, enable flag, command key and
// an optional submenu. Tracking answers id * 65536 + entry, or 0 when nothing
// was chosen. A bad id or entry is refused with kBadMenu / kBadItem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Events.h"

constexpr int32_t kMaxMenuId = 255;
constexpr int32_t kMaxMenuItems = 255;
constexpr int32_t kMenuItemHeight = 16;
constexpr int32_t kMenuSeparatorHeight = 8;

constexpr int32_t MenuResult_Menus(int32_t id, int32_t item) noexcept { return id * 65536 + item; }

// ---- Building
int32_t NewMenu_Menus(int32_t id, std::string_view title);
// Puts the menu into the bar before `beforeId` (0: at the end).
int32_t InsertMenu_Menus(int32_t id, int32_t beforeId);
int32_t RemoveMenu_Menus(int32_t id);   // out of the bar; the menu stays
int32_t DisposeMenu_Menus(int32_t id);  // gone, also from the bar and as a submenu
void ClearAll_Menus();
// Appends an entry, shown literally; returns the new entry number or a code.
int32_t AppendItem_Menus(int32_t id, std::string_view text);
int32_t AppendSeparator_Menus(int32_t id);
int32_t DeleteItem_Menus(int32_t id, int32_t item);
int32_t SetTitle_Menus(int32_t id, std::string_view title);
int32_t SetItemText_Menus(int32_t id, int32_t item, std::string_view text);
// Entry 0 stands for the whole menu (its title is dimmed when disabled).
int32_t EnableItem_Menus(int32_t id, int32_t item, bool enabled);
int32_t CheckItem_Menus(int32_t id, int32_t item, bool checked);
// 0 removes the command key. Letters match either case.
int32_t SetItemCommand_Menus(int32_t id, int32_t item, uint8_t key);
// 0 removes the submenu; the submenu must exist and not be the menu itself.
int32_t SetItemSubmenu_Menus(int32_t id, int32_t item, int32_t submenuId);

// ---- Reading
bool Exists_Menus(int32_t id);
bool InBar_Menus(int32_t id);
int32_t CountItems_Menus(int32_t id);  // 0 for a menu that does not exist
int32_t GetItemText_Menus(int32_t id, int32_t item, std::string& text);
bool IsItemEnabled_Menus(int32_t id, int32_t item);  // entry and menu enabled, not a separator
bool IsItemChecked_Menus(int32_t id, int32_t item);
bool IsSeparator_Menus(int32_t id, int32_t item);
int32_t ItemSubmenu_Menus(int32_t id, int32_t item);
uint8_t ItemCommand_Menus(int32_t id, int32_t item);

// ---- Drawing
void DrawMenuBar_Menus();
// Shows one title of the bar inverted; 0 restores them all.
int32_t HiliteMenu_Menus(int32_t id);
int32_t HilitedMenu_Menus();
// The bar area of a menu's title, for tests and scripts (global coordinates).
int32_t TitleRect_Menus(int32_t id, int32_t& left, int32_t& right);
// Where an entry of an open or to-be-opened pull-down lies (global), for scripts.
int32_t ItemPoint_Menus(int32_t id, int32_t item, EventPoint& where);

// ---- Tracking (the button is down at `start`)
int32_t MenuSelect_Menus(EventPoint start);
// The enabled entry of the bar's menus (submenus included) with that command
// key; its menu title is left highlighted. 0 when none.
int32_t MenuKey_Menus(uint8_t key);
// A menu opened so that entry `currentItem` lies at (left, top); tracks until
// the button is released and answers the chosen entry.
int32_t PopUpMenuSelect_Menus(int32_t id, int32_t top, int32_t left, int32_t currentItem);

// Told whenever the entry under the pointer changes in one of the tracked
// menus (pull-down, submenu or pop-up): the menu id and the entry, 0 when the
// pointer left the menu's entries or the menu closed. Disabled entries and
// separators are reported too (they are never drawn highlighted), so a client
// can show what the pointer is on. A menu keeps the entry whose submenu the
// pointer went into. Called from inside the tracking loop once the menus on
// the screen are up to date; nullptr removes the procedure.
using HighlightNotify_Menus = void (*)(int32_t menu, int32_t entry);
void InstallHighlightProc_Menus(HighlightNotify_Menus proc);
HighlightNotify_Menus HighlightProc_Menus();  // the one installed, for saving and restoring

// Told when menu tracking shows its first menu (opening) and when its last
// menu has gone (closed), for every tracked menu alike: pull-downs of the bar
// and pop-ups. Moving to another title of the bar closes one pull-down and
// opens the next. Either procedure may be null.
struct OpenCloseNotify_Menus {
  void (*opening)() = nullptr;
  void (*closed)() = nullptr;
};
void InstallOpenCloseProcs_Menus(OpenCloseNotify_Menus procs);
OpenCloseNotify_Menus OpenCloseProcs_Menus();  // the ones installed, for saving and restoring
