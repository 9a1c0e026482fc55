// The seam between the desktop model and a window system.
//
// A backend is one small table of functions. The desktop keeps the screen
// surface, the windows and the menus itself and asks its backend only to show
// changed rectangles, to deliver input, to tell the time, and for the few
// services that belong to the window system (bell, cursor, clipboard).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Events.h"
#include "platform/Surface.h"

enum : uint32_t {
  kCapDisplay = 1u << 0,       // shows the screen to a person
  kCapVirtualClock = 1u << 1,  // time advances only by waiting, never by itself
  kCapScripted = 1u << 2,      // all input comes from code or a script; none arrives while nothing is pending
  kCapClipboardShared = 1u << 3,  // the clipboard is shared with other programs
};

// Answers of readClipboardText.
enum : int32_t {
  kClipboardOwnedHere = 1,  // nobody else holds the clipboard: use our own copy
  kClipboardText = 0,       // text read from another program
  kClipboardNoText = -102,  // the clipboard holds no text (not a failure)
  kClipboardFailed = -108,  // the other program did not answer
};

struct Backend {
  const char* name;
  bool (*open)(int32_t width, int32_t height, std::string& error);
  void (*close)();
  // Waits at most timeoutMillis (0: does not wait) for input, posts what came
  // to the queue and returns the number of events posted. Must sleep, never spin.
  int32_t (*pollEvents)(EventQueue& queue, int64_t timeoutMillis);
  // Shows the given rectangles of the screen surface.
  void (*present)(const Surface& screen, const Rect* rects, int32_t count);
  // The screen surface changed size (asked by the program or the window system).
  bool (*resize)(int32_t width, int32_t height);
  // Milliseconds of a monotonic clock.
  int64_t (*now)();
  uint32_t (*capabilities)();
  void (*beep)();
  void (*setCursor)(int32_t cursorId, bool visible);
  // We took the clipboard (emptied or filled it); others may ask us for it.
  void (*claimClipboard)();
  // Reads another program's clipboard text as Mac OS Roman; see the answers above.
  int32_t (*readClipboardText)(std::string& macRoman);
  // Moves the window system's pointer to a point of the screen surface. Null
  // where no pointer but the desktop's own exists (headless).
  void (*warpPointer)(int32_t h, int32_t v);
};

// The two backends. X11 can fail to open (no $DISPLAY); headless cannot.
const Backend& HeadlessBackend();
const Backend& X11Backend();

// "headless", "x11", or "auto" / empty: X11 when $DISPLAY is set and
// $QB_HEADLESS is not, else headless. Null for an unknown name.
const Backend* ChooseBackend(const char* name);
