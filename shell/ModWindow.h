// Program windows: a desktop window, its window record and the root drawing
// area over its content. Callers hold the root area; everything else is
// reached through it. Windows are created, moved, sized, zoomed, shown and
// hidden here; parameters are the content rectangle in global coordinates with
// font and size, clipped to the screen so a window can always be reached.
#pragma once

#include <cstdint>

#include "base/Buffer.h"
#include "shell/Graphics.h"

// top, left, bottom, right (content, global), font number, text size.
struct WindowParameters {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  int16_t font = 0;
  int16_t size = 12;
};

struct Rect16 {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// The record behind every program window, from the graphics work heap. The
// desktop window's reference constant points at it until a terminal or a
// dialog replaces it by its own record.
struct WindowRecord_ModWindow {
  char tag[4] = {'W', 'I', 'N', 'D'};
  uint32_t reserved = 0;
  int32_t systemWindow = 0;
  BufferHandle heap = nullptr;
  GraphicsWindow root = nullptr;
  int32_t defProc = 0;
  int32_t colorDepth = 32;
  GraphicsHost host;
  Port port;
  Rect16 userRect;
  Rect16 zoomRect;
  bool ownZoomRects = false;
  bool zoomable = true;
  bool zoomed = false;
  WindowRecord_ModWindow* nextRecord = nullptr;
};

// The terminal layer's part in moving and zooming its windows. isTerminal
// looks at a reference constant; resized lets the terminal recompute its
// size, move its scroll bars and call its resize procedure (erase: also clear
// its display first, as a zoom does). Defaults: no window is a terminal.
struct TerminalHooks_ModWindow {
  bool (*isTerminal)(uintptr_t refCon);
  void (*resized)(uintptr_t refCon, bool erase);
};
void InstallTerminalHooks_ModWindow(TerminalHooks_ModWindow hooks);

// A window resource (resource > 0) gives the frame and rectangle; it comes
// into view only when both the resource and `visible` say so.
GraphicsWindow Create_ModWindow(int32_t resource, WindowParameters& parameters, int32_t defProc, StrRef title,
                                bool inFront, bool closeBox, bool visible);
void Remove_ModWindow(GraphicsWindow& window);
void GetWindowParameters_ModWindow(GraphicsWindow window, WindowParameters& parameters);
void SetWindowParameters_ModWindow(GraphicsWindow window, WindowParameters& parameters);
void ClipToMainScreen_ModWindow(WindowParameters& parameters);
void ClipToActiveScreen_ModWindow(WindowParameters& parameters);
void DoZoom_ModWindow(GraphicsWindow window, Rect16& rect, bool out, bool front);
void ZoomOut_ModWindow(GraphicsWindow window);
void ZoomIn_ModWindow(GraphicsWindow window);
void SetTitle_ModWindow(GraphicsWindow window, StrRef title);
void BringToFront_ModWindow(GraphicsWindow window);
void Show_ModWindow(GraphicsWindow window);
void Hide_ModWindow(GraphicsWindow window);
bool IsInFront_ModWindow(GraphicsWindow window);
int32_t GetMacWindow_ModWindow(GraphicsWindow window);
void Clear_ModWindow(GraphicsWindow window);
void Validate_ModWindow(GraphicsWindow window);
int32_t GetColors_ModWindow(GraphicsWindow window);
int32_t MenuBarHeight_ModWindow();
void AllToFront_ModWindow();
GraphicsWindow MainRootWindow_ModWindow();
void SetFrameWindowRect_ModWindow(Rect16& rect);
void GetFrameWindowRect_ModWindow(Rect16& rect);

// The record of a root or child area; nullptr for an area of no program window.
WindowRecord_ModWindow* RecordOf_ModWindow(GraphicsWindow window);
// The root area of a desktop window; nullptr when it is no program window.
GraphicsWindow FromMacWindow_ModWindow(int32_t systemWindow);
// Follows a move or resize that the user made with the mouse: the port, the
// root area and its scaling take the new content rectangle; a resize clears
// the zoomed flag.
void SystemWindowChanged_ModWindow(int32_t systemWindow, bool resized);
// Tells the desktop that every visible program window may have new pixels;
// the next flush composes them.
void MarkAllDrawn_ModWindow();
// After the buffer heap was returned: the records are gone, forget them
// (their desktop windows stay until the desktop closes).
void ForgetAll_ModWindow();
