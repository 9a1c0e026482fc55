// The desktop: one screen surface with the menu bar strip at the top and a
// z-ordered list of program windows, each with its own content surface. Frames,
// title bars and close, zoom and grow boxes are ours; the screen is composed
// back to front and handed to the backend in changed rectangles. Windows are
// small positive ids; an id that names no window is refused with kBadWindow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/Events.h"
#include "platform/Surface.h"

constexpr int32_t kMenuBarHeight = 20;
constexpr int32_t kTitleBarHeight = 19;
constexpr int32_t kGrowBoxSize = 15;
constexpr int32_t kDefaultScreenWidth = 1280;
constexpr int32_t kDefaultScreenHeight = 1024;
constexpr int32_t kMaxWindows = 256;
constexpr int32_t kScreenDepth = 32;  // bits per pixel of every window

// Result codes: 0 success, negative refusals. Words in Error_Desktop.
enum : int32_t {
  kDesktopOk = 0,
  kDesktopNotOpen = -1,
  kBadWindow = -2,
  kBadArgument = -3,
  kTooManyWindows = -4,
  kBackendFailed = -5,
  kBadMenu = -6,
  kBadItem = -7,
};

extern std::string Error_Desktop;

// The frame kinds the program creates.
enum class WindowFrame : int32_t {
  Plain = 1,           // plain box, no title bar
  Titled = 4,          // title bar, no grow box
  TitledGrowZoom = 8,  // title bar, grow and zoom boxes
};

// Where a point lies, numbered as the classic find-window call answered.
enum class WindowPart : int16_t {
  Desk = 0,
  MenuBar = 1,
  SysWindow = 2,
  Content = 3,
  Drag = 4,   // title bar
  Grow = 5,
  GoAway = 6,  // close box
  ZoomIn = 7,
  ZoomOut = 8,
};

struct DesktopOptions {
  const char* backend = "headless";  // "headless", "x11" or "auto"
  int32_t width = kDefaultScreenWidth;
  int32_t height = kDefaultScreenHeight;
  bool virtualClock = true;  // headless only: time moves only by waiting
};

struct WindowRequest {
  Rect content;  // global coordinates; swapped sides are normalised
  WindowFrame frame = WindowFrame::Titled;
  std::string_view title;  // Mac OS Roman
  bool inFront = true;
  bool closeBox = true;
  bool visible = true;
};

// ---- Life cycle
int32_t Open_Desktop(const DesktopOptions& options);
void Close_Desktop();
bool IsOpen_Desktop();
const Backend* Backend_Desktop();
// Changes the screen size (the X backend calls it when its window was resized).
int32_t ResizeScreen_Desktop(int32_t width, int32_t height);

// ---- Screen
// The screen as of the last flush. A backend that shows nothing to a person
// (headless) has it composed at the flushes only from its first read here on.
Surface& Screen_Desktop();
Rect ScreenRect_Desktop();
// The screen below the menu bar, where windows belong.
Rect WindowArea_Desktop();
constexpr int32_t MenuBarHeight_Desktop() noexcept { return kMenuBarHeight; }
// Hands every changed part of the screen to the backend, composed for one that
// shows it.
void Flush_Desktop();
// Writes the composed screen as a PNG file; 0 or the PNG writer's code.
int32_t SaveScreenshot_Desktop(const char* path);

// The menu bar strip and the overlays above all windows (open menus) belong
// to the menu module; the desktop only composes them.
Surface& MenuBarSurface_Desktop();
void MenuBarChanged_Desktop();
// Shows `surface` with its top-left corner at (left, top) above everything;
// null removes the overlay. The surface must live until it is removed.
int32_t SetOverlay_Desktop(int32_t slot, const Surface* surface, int32_t left, int32_t top);
constexpr int32_t kMaxOverlays = 8;

// ---- Windows
int32_t NewWindow_Desktop(const WindowRequest& request);  // id > 0, or a code
int32_t DisposeWindow_Desktop(int32_t window);
bool Exists_Desktop(int32_t window);
// Content top-left corner to (left, top), global; does not activate.
int32_t MoveWindow_Desktop(int32_t window, int32_t left, int32_t top);
// New content size; keeps the content pixels that still fit and marks the whole content for update.
int32_t SizeWindow_Desktop(int32_t window, int32_t width, int32_t height);
int32_t ShowWindow_Desktop(int32_t window);
int32_t HideWindow_Desktop(int32_t window);
// Shows the window, brings it in front of all others and activates it.
int32_t SelectWindow_Desktop(int32_t window);
// Puts the window behind all others.
int32_t SendBehind_Desktop(int32_t window);
int32_t FrontWindow_Desktop();  // the front visible window, 0 for none
// The window behind `window` in z-order (hidden ones included); 0 starts at the front, 0 ends.
int32_t NextWindow_Desktop(int32_t window);
bool IsVisible_Desktop(int32_t window);
int32_t SetTitle_Desktop(int32_t window, std::string_view title);
int32_t GetTitle_Desktop(int32_t window, std::string& title);
int32_t ContentRect_Desktop(int32_t window, Rect& global);
int32_t StructureRect_Desktop(int32_t window, Rect& global);
int32_t GetFrame_Desktop(int32_t window, WindowFrame& frame);
Surface* ContentSurface_Desktop(int32_t window);
// Tells the desktop that pixels of the content (local coordinates) were drawn.
int32_t ContentDrawn_Desktop(int32_t window, const Rect& local);
// The parts of the content not covered by windows in front or by the screen
// edges, in local coordinates, as disjoint rectangles.
int32_t VisibleRegion_Desktop(int32_t window, std::vector<Rect>& local);
// Update area (local coordinates): invalidating adds, validating removes;
// AcceptUpdate takes the whole area (the begin-update of the classic calls).
int32_t InvalidateRect_Desktop(int32_t window, const Rect& local);
int32_t ValidateRect_Desktop(int32_t window, const Rect& local);
int32_t UpdateRegion_Desktop(int32_t window, std::vector<Rect>& local);
int32_t AcceptUpdate_Desktop(int32_t window, std::vector<Rect>& local);
int32_t SetRefCon_Desktop(int32_t window, uintptr_t refCon);
uintptr_t GetRefCon_Desktop(int32_t window);
// Whether the zoom box shows the window zoomed out (decides ZoomIn/ZoomOut hits).
int32_t SetZoomedOut_Desktop(int32_t window, bool zoomedOut);
// The program is the front application (false between suspend and resume).
bool InForeground_Desktop();

// ---- Hit testing
WindowPart FindWindow_Desktop(EventPoint where, int32_t& window);

// ---- Events
// The next event, waiting at most timeoutMillis (sleeping). Updates come when
// no input is pending, front window first, until the update area is accepted.
bool WaitEvent_Desktop(Event& e, int64_t timeoutMillis);
// The next event without removing it and without waiting.
bool PeekEvent_Desktop(Event& e);
// Sleeps at most timeoutMillis until an event is pending and leaves it where
// it is; true when one is (a window waiting for its update counts). The
// screen is flushed before the sleep. Pointer motion alone does not end it.
bool WaitForInput_Desktop(int64_t timeoutMillis);
// Sleeps at most timeoutMillis whatever waits in the queue already: a loop
// that leaves queued events to a later poll sleeps here instead of spinning.
// A newly arrived event or a watched descriptor's procedure ends it early.
void Sleep_Desktop(int64_t timeoutMillis);
// Injects an event as if the window system had sent it; window ids are checked.
int32_t PostEvent_Desktop(const Event& e);
void FlushEvents_Desktop();
uint16_t Modifiers_Desktop();  // modifier keys held now (classic word)
bool Button_Desktop();         // the mouse button is down now
EventPoint Pointer_Desktop();  // global position of the pointer
// Moves the pointer to a global position (kept on the screen), as value
// dragging needs to go on past a screen edge. Pointer_Desktop is there at
// once; a window system may still report the move as motion.
int32_t WarpPointer_Desktop(EventPoint where);
int64_t Now_Desktop();         // milliseconds on the backend clock
int64_t Ticks_Desktop();       // the same in ticks (1/60 s)

// ---- Tracking (run while the button is down; each returns when it is released)
// Drags the window by its title bar inside the window area; true when it moved.
// Posts a WindowMoved event on success.
bool DragWindow_Desktop(int32_t window, EventPoint start);
// Resizes with the grow box; the content size is kept within the limits. True
// (and a WindowResized event) when the size changed.
bool GrowWindow_Desktop(int32_t window, EventPoint start, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                        int32_t maxHeight);
// Tracks a click in the close or zoom box; true when released inside. A close
// box released inside also posts WindowClosed.
bool TrackBox_Desktop(int32_t window, EventPoint start, WindowPart part);
// Waits for the next pointer change while tracking; false once the button is up.
bool StillDown_Desktop(EventPoint& where);
// The same, but also returns (true, `where` unchanged) once timeoutMillis have
// passed without a pointer change, so that a loop with work of its own goes
// on while the mouse is held still.
bool StillDownWithin_Desktop(EventPoint& where, int64_t timeoutMillis);
// Called each time a tracking loop has drawn and is about to wait, so periodic
// work (and tests that look at an open menu) can run meanwhile. Null: none.
void InstallTrackingIdle_Desktop(void (*idle)());
// The procedure installed now, so that a nested tracking loop can put it back.
using IdleProc_Desktop = void (*)();
IdleProc_Desktop TrackingIdle_Desktop();

// ---- Bell
void Beep_Desktop();
int64_t BeepCount_Desktop();

// ---- Text for our own frames and menus (Mac OS Roman), in the system font.
int32_t DrawLabel_Desktop(Surface& s, const Rect& clip, int32_t x, int32_t baseline, std::string_view text, Pixel color);
int32_t LabelWidth_Desktop(std::string_view text);
constexpr int32_t kLabelAscent = 12;
