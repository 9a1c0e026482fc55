/*
 * Adds six Igor export entries to a menu and keeps their checks in step with the settings. Each
 * entry's action changes Settings_Setup and then refreshes the menus, which in turn call
 * UpdateEntries_IgorLinks with the first entry's number.
 */
#include "app/IgorLinks.h"

#include "app/MainMenus.h"
#include "settings/Setup.h"

namespace {

void AppendIgor(MenuHandle menu, const char* text, MenuProc_ModMenus proc) {
  AppendItem_ModMenus(menu, StrRef::FromC(text));
  // The entry just appended is the last one, so its number equals the item count.
  SetItemProc_ModMenus(menu, CountItems_ModMenus(menu), proc);
}

void SetMode(int8_t mode) {
  Settings_Setup.IgorMode = mode;
  Update_MainMenus();
}

}  // namespace

int32_t AppendEntries_IgorLinks(MenuHandle menu) {
  // Entry numbers start at 1: a menu already holding 4 items gets the Igor entries as items 5 to
  // 10.
  const int32_t first = CountItems_ModMenus(menu) + 1;
  // The three modes share one setting, so exactly one of them is checked.
  AppendIgor(menu, "Igor - Allow Raw Data Access", [] { SetMode(0); });
  AppendIgor(menu, "Igor - Create Binary Wave", [] { SetMode(1); });
  AppendIgor(menu, "Igor - Create Text Wave", [] { SetMode(2); });
  // Layouts are made of graphs: the two switches keep each other consistent.
  AppendIgor(menu, "Igor - Make Graphs", [] {
    SettingsRecord& s = Settings_Setup;
    s.IgorGraph = !s.IgorGraph;
    if (!s.IgorGraph) s.IgorLayout = false;
    Update_MainMenus();
  });
  AppendIgor(menu, "Igor - Make Layouts", [] {
    SettingsRecord& s = Settings_Setup;
    s.IgorLayout = !s.IgorLayout;
    if (s.IgorLayout) s.IgorGraph = true;
    Update_MainMenus();
  });
  AppendIgor(menu, "Igor - One Graph per Full Sweep", [] {
    Settings_Setup.IgorOneGraph = !Settings_Setup.IgorOneGraph;
    Update_MainMenus();
  });
  return first;
}

void UpdateEntries_IgorLinks(MenuHandle menu, int32_t first, bool enabled) {
  // A null menu or a zero first number means the entries were never appended.
  if (menu == 0 || first == 0) return;
  const SettingsRecord& s = Settings_Setup;
  // The order must match the append order: checks[k] belongs to item first + k.
  const bool checks[6] = {s.IgorMode == 0, s.IgorMode == 1, s.IgorMode == 2, s.IgorGraph, s.IgorLayout, s.IgorOneGraph};
  for (int32_t k = 0; k < 6; ++k) {
    CheckItem_ModMenus(menu, first + k, checks[k]);
    EnableItem_ModMenus(menu, first + k, enabled);
  }
}
