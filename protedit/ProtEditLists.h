// The Protocol Editor's pop-up lists: the two event-kind menus with the
// kind each entry inserts, and the lists of the event panes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The menu's entries after its title, in order: the text and the event
// kind it inserts (50 for a group header); entries the run kind does not
// offer are left out.
struct MenuEntry_ProtFill {
  const char* text;
  uint8_t kind;
};
std::vector<MenuEntry_ProtFill> InsertMenu_ProtFill();
// The kind that the menu value (entry position minus one) inserts; 50 for
// the title, a header or a value outside the menu.
uint8_t SelectionToEvent_ProtFill(uint8_t value);
// The lists of the window, made once with the window.
void CreateMenuLists_ProtFill();
// Enables the menu entries of the extensions configured now.
void UpdateEventLists_ProtFill();
// The Set Value target list's ten user-parameter names from the
// configuration, after the Configuration window changed them.
void UpdateValueList_ProtFill();
// The 32 sequence slots of the Series list from the stimulus pool.
void UpdatePgfList_ProtFill();
// The 32 protocol slots of the Chain list from the protocol pool.
void UpdateProtocolList_ProtFill();
