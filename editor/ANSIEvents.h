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

// The services of the window and menu layers the poll calls. Every field may
// be null; then the poll does the plain thing the desktop offers by itself
// (menu tracking through platform menus, no scroll bars, zoom between the
// window's size and the screen).
struct ShellHooks_ANSIEvents {
  void (*menuCommand)(int32_t menuResult);   // a menu choice to carry out
  bool (*trackScrollBars)(TerminalHandle t, EventPoint global);  // true when a scroll bar took the click
  void (*showScrollBars)(TerminalHandle t, bool show);
  void (*resizeScrollBars)(TerminalHandle t);
  void (*zoom)(TerminalHandle t, int32_t window, bool zoomOut);  // zooms the window
  bool (*canZoom)(int32_t window);
  void (*windowChanged)(int32_t window);  // the window was moved, resized or zoomed
  void (*resumed)();                      // back in front: highlight colour and cursor again
};
void InstallShellHooks_ANSIEvents(ShellHooks_ANSIEvents hooks);

// Resets the event state (no repetition, no front click pending, reporting of
// front clicks on, no drag, last code 0, no found window).
void Reset_ANSIEvents();

bool NextEvent_ANSIEvents(TerminalHandle t, EventCode& code, uint8_t& character, ModifierSet& modifiers);
bool EventAvailable_ANSIEvents();
void TranslateCharacterCode_ANSIEvents(const Event& event, bool applicationMode, EventCode& code,
                                       uint8_t& character);
ModifierSet KeyDown_ANSIEvents();

// The desktop event of the current poll (kind, time, global position, word).
const Event& CurrentEvent_ANSIEvents();
// The program is in the background (between suspend and resume).
extern bool InBackground_ANSIEvents;
