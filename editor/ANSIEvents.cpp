/*
 * Turns desktop events into the three-byte terminal events. NextEvent_ANSIEvents first replays a
 * held-back event if one is flagged. Otherwise it fetches with a one-tick wait, lets Classify
 * handle menu and system matters, then offers the event to UserEvent and, if refused, to
 * SystemEvent, and records what is delivered in the ANSIBase globals. Route passes window-state
 * codes to the terminal of the window concerned, running its update or resize procedure. When
 * nothing is delivered, a held button after a recorded mouse-down produces drag events, and
 * otherwise the cursor blinks. Menu and scroll-bar work goes through replaceable hooks that fall
 * back to the shell's own.
 */
#include "editor/ANSIEvents.h"

#include <cstdlib>
#include <vector>

#include "platform/Desktop.h"
#include "platform/KeyMap.h"
#include "platform/Menus.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"
#include "shell/ScrollBars.h"

// When set, the next NextEvent_ANSIEvents call returns these three values, routed to
// FoundWindow_ANSIEvents, without fetching; the flag clears on use.
bool Again_ANSIEvents = false;
EventCode AgainKey_ANSIEvents = kEvNone;
uint8_t AgainCharacter_ANSIEvents = 0;
ModifierSet AgainModifiers_ANSIEvents = 0;
// The window the last event concerned: 0 for keys, the menu bar and a replayed event with no
// window.
int32_t FoundWindow_ANSIEvents = 0;
// Set by a content mouse-down. Cleared by mouse-up, a refused click, any system event, or a poll
// that finds the button released.
bool Dragging_ANSIEvents = false;

namespace {

// Integer division: 1000 / 60 gives 16 ms.
constexpr int64_t kFetchWaitMillis = 1000 / 60;  // one tick
constexpr int32_t kMinGrowWidth = 84;
constexpr int32_t kMinGrowHeight = 32;

// The event of the current poll lives in theEvent_MacEnv.
Event& Current = theEvent_MacEnv;

void MenuCommand(int32_t result) { ProcessMenuCommand_ModMenus(result); }
bool TrackBars(TerminalHandle t) { return Track_ScrollBars(ScrollTerminalOf_ANSITerm(t)); }
void ShowBars(TerminalHandle t, bool show) { Show_ScrollBars(ScrollTerminalOf_ANSITerm(t), show); }
void ResizeBars(TerminalHandle t) { Resize_ScrollBars(ScrollTerminalOf_ANSITerm(t)); }

// Starts with the shell defaults; InstallShellHooks_ANSIEvents replaces members one by one.
ShellHooks_ANSIEvents Hooks{MenuCommand, TrackBars, ShowBars, ResizeBars};

// Truncates to 60 Hz ticks: 1000 ms gives 60, while 16 ms gives 0 (960 / 1000).
int64_t TicksOf(int64_t millis) { return millis * 60 / 1000; }

// Window 0 never counts as front, even when no window is in front.
bool IsFront(int32_t window) { return window != 0 && window == FrontWindow_Desktop(); }

bool HasVisiblePart(int32_t window) {
  std::vector<Rect> visible;
  return VisibleRegion_Desktop(window, visible) == kDesktopOk && !visible.empty();
}

// The platform's own treatment of an event while it is fetched, and whether
// it is an event the user made.
bool Classify(const Event& e) {
  switch (e.kind) {
    case EventKind::MouseDown: {
      int32_t window = 0;
      const WindowPart part = FindWindow_Desktop(e.where, window);
      // The menu command runs here, during classification. Returning true sends the click to
      // UserEvent, which refuses it, and SystemEvent then delivers kEvMenu.
      if (part == WindowPart::MenuBar) {
        Hooks.menuCommand(MenuSelect_Menus(e.where));
        return true;
      }
      // Only content clicks are user events; drag, grow, close and zoom parts go to SystemEvent.
      return part == WindowPart::Content;
    }
    case EventKind::KeyDown:
      // The key equivalent runs as a menu command here, and the key still goes on as a user event,
      // where translation gives kEvMenu or another Command code.
      if ((e.modifiers & kCommandKey) != 0 && e.character != 0) Hooks.menuCommand(MenuKey_Menus(e.character));
      return true;
    case EventKind::AutoKey:
      return true;
    case EventKind::Update: {
      std::vector<Rect> area;
      // The update is accepted whatever follows; the returned area is not used. An update of a
      // fully hidden window is not delivered.
      AcceptUpdate_Desktop(e.window, area);
      return HasVisiblePart(e.window);
    }
    case EventKind::Activate:
      return true;
    case EventKind::SuspendResume:
      // Read later by UserEvent and Route to hide the cursor and show or hide the scroll bars.
      gInBackground_MacEnv = !e.active;
      return true;
    case EventKind::QuitRequest:
      // The window system's request to end is no window's event: it goes
      // where the quit command goes, so every loop that polls sees it.
      if (QuitProc_MacEnv) QuitProc_MacEnv();
      return false;
    default:
      return false;
  }
}

// Converts a global point to a 1-based row and column of the terminal. Adding half a character
// rounds to the nearer cell boundary unless CursorShape_ANSITerm is 2. For example, with charWidth
// 6 and an offset of 9 px, the column is (9 + 3) / 6 + 1 = 3, but with shape 2 it is 9 / 6 + 1 =
// 2.
void Cell(TerminalHandle t, EventPoint global, int32_t& row, int32_t& column) {
  Rect content;
  ContentRect_Desktop(t->window, content);
  const int32_t x = global.h - content.left;
  const int32_t y = global.v - content.top;
  const int32_t h = CursorShape_ANSITerm == 2 ? 0 : t->charWidth / 2;
  row = (y - t->textTop) / t->lineHeight + 1;
  column = (x - t->textLeft + h) / t->charWidth + 1;
}

// Hands window events to the terminal of the window concerned.
EventCode Route(TerminalHandle t, int32_t window, EventCode code) {
  // Window 0 means the terminal given. A window without a terminal returns the code unchanged and
  // leaves LastKeyCode_ANSIBase alone.
  TerminalHandle target = window != 0 ? OfWindow_ANSITerm(window) : t;
  if (!target) return code;
  const EventCode original = code;
  switch (code) {
    case kEvDeactivate:
    case kEvActivate:
      Hooks.showScrollBars(target, code == kEvActivate);
      break;
    case kEvUpdate:
      // An update counts as consumed only when the terminal has an update procedure; otherwise
      // kEvUpdate reaches the caller.
      if (target->updateProcedure) {
        target->updateProcedure(target);
        code = kEvConsumed;
      }
      break;
    case kEvCollapsed:
    case kEvResized:
      Hooks.resizeScrollBars(target);
      if (target->resizeProcedure) {
        target->resizeProcedure(target);
        code = kEvConsumed;
      }
      break;
    case kEvSuspendResume:
      Hooks.showScrollBars(target, !gInBackground_MacEnv);
      break;
    default:
      break;
  }
  // Codes 52..58, close and suspend/resume mark the last event as consumed even when no procedure
  // ran. On the fetch path, Record then overwrites this with the returned code.
  if ((original >= kEvDeactivate && original <= kEvResized) || original == kEvClose ||
      original == kEvSuspendResume)
    LastKeyCode_ANSIBase = kEvConsumed;
  return code;
}

void Record(EventCode code, uint8_t character, ModifierSet modifiers) {
  LastKeyCode_ANSIBase = code;
  LastCharacter_ANSIBase = character;
  LastModifiers_ANSIBase = modifiers;
}

// Returns false to let SystemEvent try the same event; on true, code and character hold the
// delivered event.
bool UserEvent(TerminalHandle t, const Event& e, EventCode& code, uint8_t& character) {
  switch (e.kind) {
    case EventKind::MouseDown: {
      int32_t window = 0;
      const WindowPart part = FindWindow_Desktop(e.where, window);
      // A click outside the front window's content is refused, unless it is the click replayed
      // after a front click, which ProcessingKeyWindow_ANSITerm marks.
      if (!ProcessingKeyWindow_ANSITerm && (part != WindowPart::Content || !IsFront(window))) {
        Dragging_ANSIEvents = false;
        return false;
      }
      ProcessingKeyWindow_ANSITerm = false;
      FoundWindow_ANSIEvents = window;
      if (Hooks.trackScrollBars(t)) {
        code = kEvConsumed;
        break;
      }
      Rect content;
      ContentRect_Desktop(t->window, content);
      // A click right of the text region in a terminal with a vertical scroll bar is swallowed
      // rather than mapped to a cell.
      if (t->verticalScrollBar && e.where.h - content.left > t->regionRect.right) {
        code = kEvConsumed;
        break;
      }
      Cell(t, e.where, t->mouseRow, t->mouseColumn);
      code = kEvMouseDown;
      Dragging_ANSIEvents = true;
      break;
    }
    case EventKind::KeyDown:
    case EventKind::AutoKey:
      FoundWindow_ANSIEvents = 0;
      // The keypad acts in application mode only when the global switch and the terminal's own
      // flag are both on.
      TranslateCharacterCode_ANSIEvents(e, EnableApplicationMode_ANSITerm && t->keypadApplication, code, character);
      break;
    case EventKind::Update:
      FoundWindow_ANSIEvents = e.window;
      // Character 1 marks an update of this terminal's own window, 0 an update of another window.
      character = e.window == t->window ? 1 : 0;
      t->changed = true;
      code = Route(t, e.window, kEvUpdate);
      break;
    case EventKind::Activate:
      FoundWindow_ANSIEvents = e.window;
      if (e.active)
        CursorShow_ANSITerm(t);
      else
        CursorHide_ANSITerm(t);
      code = Route(t, e.window, e.active ? kEvActivate : kEvDeactivate);
      break;
    case EventKind::SuspendResume:
      if (gInBackground_MacEnv) {
        CursorHide_ANSITerm(t);
      } else {
        GetHiliteColor_Graphics();
        SetCursorShape_Mouse(GetCursorShape_Mouse());
      }
      code = Route(t, 0, kEvSuspendResume);
      break;
    default:
      return false;
  }
  if (code != kEvMenu) CursorHide_ANSITerm(t);
  if (code == kEvMouseDown) {
    const int32_t distance = std::abs(e.where.v - t->lastMouse.v) + std::abs(e.where.h - t->lastMouse.h);
    // A click counts as a repeat when it is in the front window, before the deadline (set at
    // mouse-up), and within kMultiClickSlop of the last position. The second click gives a double
    // and renews the deadline; the third gives a triple and zeroes it, so a fourth starts over as
    // a single mouse-down.
    if (IsFront(FoundWindow_ANSIEvents) && t->clickDeadline > TicksOf(e.when) && distance < kMultiClickSlop) {
      if (LastKeyCode_ANSIBase == kEvMouseDown) {
        code = kEvDoubleClick;
        t->clickDeadline = TicksOf(e.when) + DoubleClickTicks_Events();
      } else if (LastKeyCode_ANSIBase == kEvDoubleClick) {
        code = kEvTripleClick;
        t->clickDeadline = 0;
      }
    }
  }
  // Updated for every delivered user event, so a multi-click distance is measured from the last
  // one, even a key.
  t->lastMouse = e.where;
  return true;
}

bool CanZoom(int32_t window) {
  const WindowRecord_ModWindow* record = RecordOf_ModWindow(FromMacWindow_ModWindow(window));
  return record != nullptr && record->zoomable;
}

// Zooms towards the state opposite to the window's zoomed flag.
void Zoom(int32_t window) {
  GraphicsWindow root = FromMacWindow_ModWindow(window);
  WindowRecord_ModWindow* record = RecordOf_ModWindow(root);
  if (!record) return;
  Rect16 rect;
  DoZoom_ModWindow(root, rect, !record->zoomed, true);
}

bool SystemEvent(TerminalHandle t, const Event& e, EventCode& code) {
  // A mouse-up is never delivered; it only ends dragging and opens the multi-click window from its
  // own time.
  if (e.kind == EventKind::MouseUp) {
    Dragging_ANSIEvents = false;
    t->clickDeadline = TicksOf(e.when) + DoubleClickTicks_Events();
    return false;
  }
  if (e.kind != EventKind::MouseDown) return false;
  int32_t window = 0;
  const WindowPart part = FindWindow_Desktop(e.where, window);
  if (part == WindowPart::MenuBar) {
    FoundWindow_ANSIEvents = 0;
    code = kEvMenu;
  } else if (part == WindowPart::Desk || part == WindowPart::SysWindow || window == 0) {
    return false;
  } else if (!IsFront(window) && (e.modifiers & kCommandKey) == 0) {
    CursorHide_ANSITerm(t);
    FoundWindow_ANSIEvents = window;
    SelectWindow_Desktop(window);
    // If front clicks are reported, the next poll replays this same click through UserEvent as a
    // content click.
    ProcessingKeyWindow_ANSITerm = ReportFrontClick_ANSITerm;
    code = Route(t, window, kEvFrontClick);
  } else {
    CursorHide_ANSITerm(t);
    FoundWindow_ANSIEvents = window;
    bool changedWindow = false;
    switch (part) {
      case WindowPart::Drag:
        DragWindow_Desktop(window, e.where);
        code = kEvMoved;
        changedWindow = true;
        break;
      case WindowPart::Grow:
        // A cancelled grow delivers nothing. The size is bounded below by 84 x 32 and above by
        // 32767 in each direction.
        if (!GrowWindow_Desktop(window, e.where, kMinGrowWidth, kMinGrowHeight, 32767, 32767)) return false;
        code = kEvResized;
        changedWindow = true;
        break;
      case WindowPart::GoAway:
        if (!TrackBox_Desktop(window, e.where, part)) return false;
        code = kEvClose;
        break;
      case WindowPart::ZoomIn:
      case WindowPart::ZoomOut:
        // A non-zoomable window, or a release outside the box, delivers nothing.
        if (!CanZoom(window) || !TrackBox_Desktop(window, e.where, part)) return false;
        Zoom(window);
        code = kEvResized;
        changedWindow = true;
        break;
      default:
        return false;
    }
    // Moves and resizes mark the terminal changed. Only drags and grows are reported to the window
    // module, and a drag clears the zoomed state.
    if (changedWindow) {
      t->changed = true;
      if (part == WindowPart::Drag || part == WindowPart::Grow)
        SystemWindowChanged_ModWindow(window, part == WindowPart::Grow);
      WindowRecord_ModWindow* record = RecordOf_ModWindow(FromMacWindow_ModWindow(window));
      if (part == WindowPart::Drag && record) {
        record->zoomed = false;
        SetZoomedOut_Desktop(window, false);
      }
    }
    // Route may turn kEvResized into kEvConsumed when the terminal has a resize procedure.
    code = Route(t, window, code);
  }
  if (code != kEvMenu) CursorHide_ANSITerm(t);
  Dragging_ANSIEvents = false;
  return true;
}

// The desktop drops the echoes of its own tracking here: the poll already
// delivered the move, resize or close that caused them.
bool Fetch(Event& e, int64_t waitMillis) {
  // After one echo is dropped the wait becomes 0, so skipping echoes never adds a second wait. The
  // function returns false when no other event arrives in time.
  while (WaitEvent_Desktop(e, waitMillis)) {
    switch (e.kind) {
      case EventKind::KeyUp:
      case EventKind::WindowMoved:
      case EventKind::WindowResized:
      case EventKind::WindowClosed:
        waitMillis = 0;
        continue;
      default:
        return true;
    }
  }
  return false;
}

}  // namespace

// A null member keeps the shell default, so passing {} restores every default.
void InstallShellHooks_ANSIEvents(ShellHooks_ANSIEvents hooks) {
  Hooks.menuCommand = hooks.menuCommand ? hooks.menuCommand : MenuCommand;
  Hooks.trackScrollBars = hooks.trackScrollBars ? hooks.trackScrollBars : TrackBars;
  Hooks.showScrollBars = hooks.showScrollBars ? hooks.showScrollBars : ShowBars;
  Hooks.resizeScrollBars = hooks.resizeScrollBars ? hooks.resizeScrollBars : ResizeBars;
}

const ShellHooks_ANSIEvents& InstalledShellHooks_ANSIEvents() { return Hooks; }

void Reset_ANSIEvents() {
  Again_ANSIEvents = false;
  ProcessingKeyWindow_ANSITerm = false;
  ReportFrontClick_ANSITerm = true;
  Dragging_ANSIEvents = false;
  LastKeyCode_ANSIBase = kEvNone;
  LastCharacter_ANSIBase = 0;
  LastModifiers_ANSIBase = 0;
  FoundWindow_ANSIEvents = 0;
}


bool NextEvent_ANSIEvents(TerminalHandle t, EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  // A null terminal returns false and leaves the three outputs untouched.
  if (!t) return false;
  code = kEvNone;
  character = 0;
  modifiers = 0;
  // The replayed event is routed but not recorded, and a replayed kEvNone reports nothing.
  if (Again_ANSIEvents) {
    Again_ANSIEvents = false;
    code = Route(t, FoundWindow_ANSIEvents, AgainKey_ANSIEvents);
    character = AgainCharacter_ANSIEvents;
    modifiers = AgainModifiers_ANSIEvents;
    return code != kEvNone;
  }
  if (!IsOpen_Desktop()) return false;
  bool user = false;
  bool fetched = false;
  // Current still holds the click that brought the window forward; it is treated again as a user
  // event without fetching, and UserEvent clears the flag.
  if (ProcessingKeyWindow_ANSITerm) {
    user = fetched = true;
  } else if (Fetch(Current, kFetchWaitMillis)) {
    fetched = true;
    user = Classify(Current);
  } else {
    // With no event, Current is reset to the present pointer position and time, and only the drag
    // check below can still deliver.
    Current = Event{};
    Current.where = Pointer_Desktop();
    Current.when = Now_Desktop();
  }
  bool delivered = false;
  if (user) {
    delivered = UserEvent(t, Current, code, character);
    // Only user events carry modifiers; system events deliver 0.
    if (delivered) modifiers = ModifierSetOf_ANSIBase(Current.modifiers);
  }
  if (!delivered && fetched) {
    // UserEvent may have written a character before refusing the event, so it is cleared before
    // SystemEvent runs.
    character = 0;
    delivered = SystemEvent(t, Current, code);
  }
  if (delivered) {
    Record(code, character, modifiers);
    return true;
  }
  // Drag events are not recorded, so LastKeyCode_ANSIBase stays at kEvMouseDown and drags
  // continue. After a double or triple click, no drags follow.
  if (Dragging_ANSIEvents && LastKeyCode_ANSIBase == kEvMouseDown && IsFront(FoundWindow_ANSIEvents)) {
    if (!Button_Desktop()) {
      Dragging_ANSIEvents = false;
    } else {
      int32_t row = 0, column = 0;
      Cell(t, Pointer_Desktop(), row, column);
      const bool same = row == t->mouseRow && column == t->mouseColumn;
      // A drag is reported when the cell changes, and also on every poll while the pointer sits at
      // or above row 1 or at or below regionBottom.
      if (!same || row <= 1 || row >= t->regionBottom) {
        t->mouseRow = row;
        t->mouseColumn = column;
        code = kEvDrag;
        return true;
      }
    }
    return false;
  }
  // The cursor blinks only on polls that deliver nothing and are not in a drag.
  DoBlinkCursor_ANSITerm(t);
  return false;
}

// Peeks without taking the event for key, activate, suspend/resume, update and most clicks.
bool EventAvailable_ANSIEvents() {
  if (!IsOpen_Desktop()) return false;
  Event e;
  if (!PeekEvent_Desktop(e)) return false;
  switch (e.kind) {
    case EventKind::MouseDown: {
      int32_t window = 0;
      const WindowPart part = FindWindow_Desktop(e.where, window);
      if (part != WindowPart::Desk && part != WindowPart::SysWindow) return true;
      break;
    }
    case EventKind::KeyDown:
    case EventKind::AutoKey:
    case EventKind::SuspendResume:
    case EventKind::Activate:
      return true;
    case EventKind::Update:
      return HasVisiblePart(e.window);
    default:
      break;
  }
  // Any other event, including desk and system-window clicks, is taken into Current with no wait.
  // It counts only if Classify finds it a user event, and menu work may run here.
  if (!Fetch(Current, 0)) return false;
  return Classify(Current);
}

// The default result is kEvCharacter with character 0; every branch below either returns a code or
// sets the character.
void TranslateCharacterCode_ANSIEvents(const Event& event, bool applicationMode, EventCode& code,
                                       uint8_t& character) {
  const uint8_t k = event.keyCode;
  const uint8_t c = event.character;
  code = kEvCharacter;
  character = 0;
  auto arrowKey = [](uint8_t key) -> EventCode {
    switch (key) {
      case 0x7B: return kEvLeft;
      case 0x7C: return kEvRight;
      case 0x7D: return kEvDown;
      case 0x7E: return kEvUp;
      default: return kEvNone;
    }
  };
  auto arrowCharacter = [](uint8_t ch) -> EventCode {
    switch (ch) {
      case 28: return kEvLeft;
      case 29: return kEvRight;
      case 30: return kEvUp;
      case 31: return kEvDown;
      default: return kEvNone;
    }
  };
  // With Command, the key always gives a code and never a character; anything not listed becomes
  // kEvMenu.
  if ((event.modifiers & kCommandKey) != 0) {
    if (k == kVkDelete) code = kEvForwardDelete;
    else if (EventCode a = arrowKey(k)) code = a;
    else if (EventCode a2 = arrowCharacter(c)) code = a2;
    else if (c == '/' || c == '?') code = kEvHelp;
    else code = kEvMenu;
    return;
  }
  // Control with a digit gives a function key: digits 1..9 give F1..F9, and 0 gives 34 (F10). For
  // example, Control+3 gives 25 + 2 = 27. When the character is not a digit, the digit is found by
  // matching the key code through the key map.
  if ((event.modifiers & kControlKey) != 0) {
    // The character of Control+digit depends on the keyboard; the key does not.
    uint8_t digit = c >= '0' && c <= '9' ? c : 0;
    for (uint8_t d = '0'; digit == 0 && d <= '9'; ++d)
      if (KeyCodeOfCharacter_KeyMap(d) == k && k != kVkUnknown) digit = d;
    if (digit != 0) {
      code = digit == '0' ? EventCode(34) : EventCode(kEvF1 + (digit - '1'));
      return;
    }
  }
  // Outside application mode, the keypad types plain characters: the point key gives '.', keypad
  // enter gives 13, and the listed keys give their own character.
  if (!applicationMode) {
    if (k == 0x41) {
      character = '.';
      return;
    }
    if (k == kVkKeypadEnter) {
      character = 13;
      return;
    }
    switch (k) {
      case 0x43: case 0x45: case 0x47: case 0x4B: case 0x4E: case 0x51:
      case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57: case 0x58: case 0x59:
      case 0x5B: case 0x5C:
        character = c;
        return;
      default:
        break;
    }
  }
  // The key code at position i gives F(i+1), for example position 0 gives 25.
  static constexpr uint8_t kFunctionKeys[15] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64,
                                                0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B, 0x71};
  for (int i = 0; i < 15; ++i) {
    if (k == kFunctionKeys[i]) {
      code = EventCode(kEvF1 + i);
      return;
    }
  }
  // Key codes 0x52..0x59 give keypad codes 7..14. The two keypad keys outside that run, 0x5B and
  // 0x5C, map to 15 and 16 just below.
  if (k >= 0x52 && k <= 0x59) {
    code = EventCode(kEvKeypad0 + (k - 0x52));
    return;
  }
  switch (k) {
    case kVkDelete: code = kEvDelete; return;
    case kVkEnter: code = kEvEnter; return;
    // Escape stays a character (27) with code kEvCharacter.
    case kVkEscape: character = 27; return;
    case 0x41: code = kEvKeypadPoint; return;
    case 0x43: code = kEvKeypadMultiply; return;
    case 0x45: code = kEvKeypadPlus; return;
    case 0x47: code = kEvKeypadClear; return;
    case 0x4B: code = kEvKeypadDivide; return;
    case kVkKeypadEnter: code = kEvEnter; return;
    case 0x4E: code = kEvKeypadMinus; return;
    case 0x51: code = kEvKeypadEquals; return;
    case 0x5B: code = 15; return;
    case 0x5C: code = 16; return;
    case kVkHome: code = kEvHome; return;
    case kVkEnd: code = kEvEnd; return;
    case kVkPageUp: code = kEvPageUp; return;
    case kVkPageDown: code = kEvPageDown; return;
    case kVkHelp: code = kEvHelp; return;
    case kVkForwardDelete: code = kEvForwardDelete; return;
    default: break;
  }
  if (EventCode a = arrowKey(k)) {
    code = a;
    return;
  }
  if (EventCode a = arrowCharacter(c)) {
    code = a;
    return;
  }
  // Any other key passes through as its character.
  character = c;
}

// Reports the keyboard modifiers held now, or none when the desktop is closed.
ModifierSet KeyDown_ANSIEvents() {
  return IsOpen_Desktop() ? ModifierSetOf_ANSIBase(Modifiers_Desktop()) : ModifierSet(0);
}
