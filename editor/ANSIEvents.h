// The event layer: turns the desktop's events into the three-byte events of
// the program, one poll at a time for a given terminal. The poll also does the
// window manager's own work (dragging, growing, zooming and closing windows,
// menu choices, multiple clicks) and routes redraw and resize requests to the
// terminal attached to the window concerned.
#pragma once

#include <cstdint>

#include "editor/ANSIBase.h"
#include "editor/ANSITerm.h"
#include "platform/Events.h"

// An event to be delivered once more by the next poll.
extern bool Again_ANSIEvents;
extern EventCode AgainKey_ANSIEvents;
extern uint8_t AgainCharacter_ANSIEvents;
extern ModifierSet AgainModifiers_ANSIEvents;
// Desktop window of the last mouse-down or window event; 0 for keys and menus.
extern int32_t FoundWindow_ANSIEvents;
extern bool Dragging_ANSIEvents;

// The shell services the poll calls: menu choices, and the scroll bars of a
// terminal. A null field stands for the shell's own module (ModMenus,
// ScrollBars); a test or a special window may put its own procedure in.
struct ShellHooks_ANSIEvents {
  void (*menuCommand)(int32_t menuResult);  // carries out a menu choice or shortcut
  bool (*trackScrollBars)(TerminalHandle t);  // true when a scroll bar took the click
  void (*showScrollBars)(TerminalHandle t, bool show);
  void (*resizeScrollBars)(TerminalHandle t);
};
void InstallShellHooks_ANSIEvents(ShellHooks_ANSIEvents hooks);
// The procedures in use (never null).
const ShellHooks_ANSIEvents& InstalledShellHooks_ANSIEvents();

// Resets the event state (no repetition, no front click pending, reporting of
// front clicks on, no drag, last code 0, no found window).
void Reset_ANSIEvents();

bool NextEvent_ANSIEvents(TerminalHandle t, EventCode& code, uint8_t& character, ModifierSet& modifiers);
bool EventAvailable_ANSIEvents();
void TranslateCharacterCode_ANSIEvents(const Event& event, bool applicationMode, EventCode& code,
                                       uint8_t& character);
ModifierSet KeyDown_ANSIEvents();
