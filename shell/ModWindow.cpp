/*
 * Creates and manages program windows. Each is a WindowRecord_ModWindow placed in memory from the
 * graphics workspace buffer, linked into a list headed by firstRecord and tied to its desktop
 * window through the window id and the reference constant. Callers hold only the root
 * GraphicsWindow. RecordOf_ModWindow maps it back to its record by matching the area's host
 * pointer and checking the record tag, which Remove_ModWindow clears first. Every create,
 * parameter change, zoom or user resize ends in AdoptContentRect, which brings the port surface,
 * the global origin and the root area's bounds and scaling in line with the desktop's content
 * rectangle. Terminal hooks let the terminal layer redraw after a size change.
 */
#include "shell/ModWindow.h"

#include <algorithm>
#include <new>

#include "platform/Desktop.h"
#include "shell/GraphicsOutput.h"
#include "shell/Shell.h"

namespace {

// The window resources of the program: only the console's.
struct WindowResource {
  // Matched by FindResource against the resource argument of Create_ModWindow.
  int32_t number;
  // Left, top, right, bottom in global coordinates; the console entry is 700 wide and 498 high.
  Rect content;
  WindowFrame frame;
  // Combined with Create_ModWindow's own visible flag; both must be true for the window to appear.
  bool visible;
};
constexpr WindowResource kWindowResources[] = {
    {143, {20, 62, 720, 560}, WindowFrame::TitledGrowZoom, true},
};

// Defaults until InstallTerminalHooks_ModWindow: since NoTerminal always answers false, the resize
// hook is never reached.
bool NoTerminal(uintptr_t) { return false; }
void NoResize(uintptr_t, bool) {}
TerminalHooks_ModWindow terminalHooks{NoTerminal, NoResize};

// Newest first, because Register prepends; every lookup below walks from here.
WindowRecord_ModWindow* firstRecord = nullptr;

// A linear scan; nullptr for an unknown number makes Create_ModWindow fail.
const WindowResource* FindResource(int32_t number) {
  for (const WindowResource& r : kWindowResources) {
    if (r.number == number) return &r;
  }
  return nullptr;
}

// Definition procedures 1 to 3 give a plain frame and 4 a titled one; any other value, including 0
// and negatives, gives titled with grow and zoom.
WindowFrame FrameOf(int32_t defProc) {
  switch (defProc) {
    case 1:
    case 2:
    case 3:
      return WindowFrame::Plain;
    case 4:
      return WindowFrame::Titled;
    default:
      return WindowFrame::TitledGrowZoom;
  }
}

// Orders each coordinate pair, so swapped corners still give a proper rectangle: left 300 with
// right 100 becomes 100..300.
Rect Normalised(const WindowParameters& p) {
  return {std::min(p.left, p.right), std::min(p.top, p.bottom), std::max(p.left, p.right),
          std::max(p.top, p.bottom)};
}

// Rect16 stores top, left, bottom, right, unlike Rect's left, top, right, bottom; each value is
// cut to 16 bits.
Rect16 ToRect16(const Rect& r) { return {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)}; }

void Register(WindowRecord_ModWindow* rec) {
  rec->nextRecord = firstRecord;
  firstRecord = rec;
}

// Walking through the link pointers unlinks the head the same way as any later record; a record
// not in the list is left alone.
void Unregister(WindowRecord_ModWindow* rec) {
  for (WindowRecord_ModWindow** p = &firstRecord; *p; p = &(*p)->nextRecord) {
    if (*p == rec) {
      *p = rec->nextRecord;
      return;
    }
  }
}

// The heap handle is read before the destructor runs, since the record's members may not be
// touched afterwards.
void FreeRecord(WindowRecord_ModWindow* rec) {
  BufferHandle heap = rec->heap;
  rec->~WindowRecord_ModWindow();
  void* mem = rec;
  Deallocate_Buffer(heap, int32_t(sizeof(WindowRecord_ModWindow)), mem);
}

// The port and the root area follow the desktop window's content rectangle;
// the root keeps its real coordinates over the new size.
void AdoptContentRect(WindowRecord_ModWindow& rec) {
  Rect content;
  // If the desktop cannot report the rectangle, the port and root keep their old geometry.
  if (ContentRect_Desktop(rec.systemWindow, content) != kDesktopOk) return;
  rec.port.surface = ContentSurface_Desktop(rec.systemWindow);
  FitToSurface_Painter(rec.port);
  rec.port.globalH = content.left;
  rec.port.globalV = content.top;
  GraphicsWindow root = rec.root;
  if (!root) return;
  // The scalings are copied before the bounds change, so the same real and integer ranges are laid
  // over the new pixel size.
  const Scaling real = root->real;
  const Scaling integer = root->integer;
  root->left = 0;
  root->top = 0;
  root->right = content.right - content.left;
  root->bottom = content.bottom - content.top;
  SetScaling_Graphics(root, real.xMin, real.yMin, real.xMax, real.yMax);
  SetScalingInt_Graphics(root, integer.xMin, integer.yMin, integer.xMax, integer.yMax);
  // The clip is reset to the whole root, so nothing stays clipped to the old size.
  root->clipRegion = {root->left, root->top, root->right, root->bottom};
  root->hasClipRegion = true;
  rec.host.activeArea = nullptr;
}

// Step common to reading and applying parameters.
void StoreParameters(WindowRecord_ModWindow& rec, GraphicsWindow root, WindowParameters& p) {
  root->font = p.font;
  // A size below 1 keeps the area's present text size.
  if (p.size >= 1) root->textSize = p.size;
  AdoptContentRect(rec);
  Rect content;
  // The rectangle is read back after adopting it, so the caller gets where the desktop really put
  // the content, not what was asked.
  ContentRect_Desktop(rec.systemWindow, content);
  p.top = int16_t(content.top);
  p.left = int16_t(content.left);
  p.bottom = int16_t(content.bottom);
  p.right = int16_t(content.right);
  ActivateWindowParameters_Graphics(root);
}

void PlaceWindow(int32_t id, const Rect& r) {
  // Size first, then move; both take the content rectangle's measures.
  SizeWindow_Desktop(id, r.right - r.left, r.bottom - r.top);
  MoveWindow_Desktop(id, r.left, r.top);
}

// Clamps text size to 6..48 and keeps at least a 20 by 10 content area inside the screen, below
// the menu bar. Example: screen 0,0,640,480, menu bar 20, p left 700 top 5 right 900 bottom 600
// gives right 639, bottom 479, top 23 and left 619.
void ClipTo(WindowParameters& p, Rect s, int32_t menuBar) {
  p.size = int16_t(std::clamp<int32_t>(p.size, 6, 48));
  s.left += 1;
  s.right -= 1;
  s.bottom -= 1;
  int32_t left = std::max<int32_t>(p.left, s.left);
  int32_t right = std::min<int32_t>(p.right, s.right);
  int32_t top = p.top;
  int32_t bottom = std::min<int32_t>(p.bottom, s.bottom);
  // The top is pushed 3 pixels below the menu bar, not onto its edge.
  if (top < s.top + menuBar) top = s.top + menuBar + 3;
  if (left > s.right - 20) left = s.right - 20;
  if (right < left + 20) right = left + 20;
  if (top > s.bottom - 10) top = s.bottom - 10;
  if (bottom < top + 10) bottom = top + 10;
  p.left = int16_t(left);
  p.right = int16_t(right);
  p.top = int16_t(top);
  p.bottom = int16_t(bottom);
}

// A closed desktop has no screen, so a fixed 640 by 480 rectangle stands in.
Rect MainScreen() { return IsOpen_Desktop() ? ScreenRect_Desktop() : Rect{0, 0, 640, 480}; }

}  // namespace

void InstallTerminalHooks_ModWindow(TerminalHooks_ModWindow hooks) {
  // A null hook puts back the default, so the hooks are never null when called.
  terminalHooks.isTerminal = hooks.isTerminal ? hooks.isTerminal : NoTerminal;
  terminalHooks.resized = hooks.resized ? hooks.resized : NoResize;
}

WindowRecord_ModWindow* RecordOf_ModWindow(GraphicsWindow window) {
  if (!window || !window->window) return nullptr;
  for (WindowRecord_ModWindow* r = firstRecord; r; r = r->nextRecord) {
    // The first record whose host the area points to decides: once Remove_ModWindow has cleared
    // the tag, that area gives nullptr.
    if (&r->host == window->window) return r->tag[0] == 'W' ? r : nullptr;
  }
  return nullptr;
}

GraphicsWindow FromMacWindow_ModWindow(int32_t systemWindow) {
  for (WindowRecord_ModWindow* r = firstRecord; r; r = r->nextRecord) {
    // Id 0 never matches, so a window without an id maps to no area.
    if (r->systemWindow == systemWindow && systemWindow != 0) return r->root;
  }
  return nullptr;
}

// Allocates and builds the record, asks the desktop for the window, attaches the port and host,
// then creates the root area. Each failure undoes what was done and returns nullptr. The record is
// registered only at the end, so a failure never leaves it in the list.
GraphicsWindow Create_ModWindow(int32_t resource, WindowParameters& parameters, int32_t defProc, StrRef title,
                                bool inFront, bool closeBox, bool visible) {
  BufferHandle heap = WorkspaceHandle_GraphBase();
  void* mem = nullptr;
  // Without a workspace heap, or when the allocation fails, mem stays null and nothing is created.
  if (heap) Allocate_Buffer(heap, int32_t(sizeof(WindowRecord_ModWindow)), mem);
  if (!mem) return nullptr;
  auto* rec = new (mem) WindowRecord_ModWindow();
  rec->heap = heap;
  // An empty title is refused, after allocation, so the record is freed again.
  if (title.length() == 0) {
    FreeRecord(rec);
    return nullptr;
  }
  WindowRequest request;
  if (resource > 0) {
    const WindowResource* r = FindResource(resource);
    if (!r) {
      FreeRecord(rec);
      return nullptr;
    }
    request.content = r->content;
    request.frame = r->frame;
    // A resource window appears only when both the resource and the caller say visible.
    request.visible = r->visible && visible;
  } else {
    request.content = Normalised(parameters);
    request.frame = FrameOf(defProc);
    request.visible = visible;
  }
  request.title = title.view();
  request.inFront = inFront;
  request.closeBox = closeBox;
  const int32_t id = NewWindow_Desktop(request);
  if (id <= 0) {
    FreeRecord(rec);
    return nullptr;
  }
  rec->systemWindow = id;
  rec->defProc = defProc;
  Open_Painter(rec->port, ContentSurface_Desktop(id));
  rec->colorDepth = kScreenDepth;
  rec->host.port = &rec->port;
  rec->host.heap = heap;
  rec->host.bitsPerPixel = kScreenDepth;
  rec->host.scaleFactor = 1;
  rec->host.defaultFore = rec->port.fore;
  rec->host.defaultBack = rec->port.back;
  // The reference constant points at the record; a terminal or dialog may replace it later with
  // its own.
  SetRefCon_Desktop(id, reinterpret_cast<uintptr_t>(rec));
  // The actual content rectangle goes back into parameters before the root is created with their
  // font and size.
  AdoptContentRect(*rec);
  Rect content;
  ContentRect_Desktop(id, content);
  parameters.top = int16_t(content.top);
  parameters.left = int16_t(content.left);
  parameters.bottom = int16_t(content.bottom);
  parameters.right = int16_t(content.right);
  rec->root = CreateRoot_Graphics(rec->host, parameters.font, parameters.size);
  if (!rec->root) {
    // The desktop window already exists here, so it is disposed together with the record.
    DisposeWindow_Desktop(id);
    FreeRecord(rec);
    return nullptr;
  }
  Register(rec);
  return rec->root;
}

void Remove_ModWindow(GraphicsWindow& window) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  // Only the root area removes a window; a child area of the same record returns without effect.
  if (!rec || rec->root != window) return;
  HideWindow_Desktop(rec->systemWindow);
  // The reference constant and tag are cleared before disposal, so lookups made meanwhile find no
  // window.
  SetRefCon_Desktop(rec->systemWindow, 0);
  rec->tag[0] = '\0';
  DisposeRoot_Graphics(rec->host);
  DisposeWindow_Desktop(rec->systemWindow);
  Unregister(rec);
  FreeRecord(rec);
  window = nullptr;
}

// Only drops the list head; the records are not freed or destroyed here.
void ForgetAll_ModWindow() { firstRecord = nullptr; }

void GetWindowParameters_ModWindow(GraphicsWindow window, WindowParameters& parameters) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  // Child areas, those with a parent, are ignored: parameters belong to the root.
  if (!rec || window->parent) return;
  GraphicsPortState state;
  SetPort_Graphics(window, state);
  // Font and size are read from the area and written back unchanged by StoreParameters, which also
  // refreshes the rectangle.
  parameters.font = int16_t(window->font);
  parameters.size = int16_t(window->textSize);
  StoreParameters(*rec, window, parameters);
  EndPort_Graphics(window, state);
}

void SetWindowParameters_ModWindow(GraphicsWindow window, WindowParameters& parameters) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  if (!rec || window->parent) return;
  GraphicsPortState state;
  SetPort_Graphics(window, state);
  // Any explicit placement ends the zoomed state, both here and on the desktop.
  rec->zoomed = false;
  SetZoomedOut_Desktop(rec->systemWindow, false);
  const Rect wanted = Normalised(parameters);
  Rect present;
  ContentRect_Desktop(rec->systemWindow, present);
  // An empty or unchanged rectangle skips the move; font and size are still applied below.
  if (!EmptyRect(wanted) && !(wanted == present)) {
    const bool wasVisible = IsVisible_Desktop(rec->systemWindow);
    // Sizing and moving happen while hidden; the window is shown again only if it was visible
    // before.
    if (wasVisible) HideWindow_Desktop(rec->systemWindow);
    PlaceWindow(rec->systemWindow, wanted);
    AdoptContentRect(*rec);
    const uintptr_t refCon = GetRefCon_Desktop(rec->systemWindow);
    // A terminal is told of the new size without erasing (erase false), unlike a zoom.
    if (terminalHooks.isTerminal(refCon)) terminalHooks.resized(refCon, false);
    if (wasVisible) ShowWindow_Desktop(rec->systemWindow);
  }
  StoreParameters(*rec, window, parameters);
  EndPort_Graphics(window, state);
}

void ClipToMainScreen_ModWindow(WindowParameters& parameters) {
  ClipTo(parameters, MainScreen(), MenuBarHeight_ModWindow());
}

// One screen only: the active screen is the main screen.
void ClipToActiveScreen_ModWindow(WindowParameters& parameters) { ClipToMainScreen_ModWindow(parameters); }

void DoZoom_ModWindow(GraphicsWindow window, Rect16& rect, bool out, bool front) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  // Does nothing for a window that cannot zoom or is already in the asked state.
  if (!rec || !rec->zoomable || rec->zoomed == out) return;
  const int32_t id = rec->systemWindow;
  Rect content;
  ContentRect_Desktop(id, content);
  if (out) {
    // The present content is kept as the user rectangle, to be restored when zooming back in.
    rec->userRect = ToRect16(content);
    Rect target;
    if (rec->ownZoomRects) {
      target = {rec->zoomRect.left, rec->zoomRect.top, rec->zoomRect.right, rec->zoomRect.bottom};
    } else {
      const Rect area = WindowArea_Desktop();
      // Without its own zoom rectangle the window fills the desktop window area, inset by 4 pixels
      // and kept below a title bar's height.
      target = {area.left + 4, area.top + kTitleBarHeight + 4, area.right - 4, area.bottom - 4};
      if (front) SelectWindow_Desktop(id);
    }
    if (!EmptyRect(target)) PlaceWindow(id, target);
  } else {
    const Rect16& u = rec->userRect;
    const Rect target{u.left, u.top, u.right, u.bottom};
    // An empty user rectangle, such as the zeros of a record never zoomed out, leaves the window
    // where it is.
    if (!EmptyRect(target)) PlaceWindow(id, target);
  }
  AdoptContentRect(*rec);
  ContentRect_Desktop(id, content);
  // The caller gets the new local content size as 0, 0, height, width in Rect16 order, and the
  // whole content is invalidated for redrawing.
  rect = {0, 0, int16_t(content.bottom - content.top), int16_t(content.right - content.left)};
  InvalidateRect_Desktop(id, {0, 0, content.right - content.left, content.bottom - content.top});
  rec->zoomed = out;
  SetZoomedOut_Desktop(id, out);
}

namespace {

void Zoom(GraphicsWindow window, bool out) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  if (!rec) return;
  GraphicsPortState state;
  SetPort_Graphics(rec->root, state);
  Rect16 r;
  DoZoom_ModWindow(window, r, out, true);
  const uintptr_t refCon = GetRefCon_Desktop(rec->systemWindow);
  // A terminal redraws itself through its hook with erase true; any other window is simply
  // cleared.
  if (terminalHooks.isTerminal(refCon)) {
    terminalHooks.resized(refCon, true);
  } else {
    ClearWindow_Graphics(rec->root);
  }
  EndPort_Graphics(rec->root, state);
}

}  // namespace

void ZoomOut_ModWindow(GraphicsWindow window) { Zoom(window, true); }

void ZoomIn_ModWindow(GraphicsWindow window) { Zoom(window, false); }

void SetTitle_ModWindow(GraphicsWindow window, StrRef title) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  if (rec && title.length() > 0) SetTitle_Desktop(rec->systemWindow, title.view());
}

void BringToFront_ModWindow(GraphicsWindow window) {
  if (WindowRecord_ModWindow* rec = RecordOf_ModWindow(window)) SelectWindow_Desktop(rec->systemWindow);
}

void Show_ModWindow(GraphicsWindow window) {
  if (WindowRecord_ModWindow* rec = RecordOf_ModWindow(window)) ShowWindow_Desktop(rec->systemWindow);
}

void Hide_ModWindow(GraphicsWindow window) {
  if (WindowRecord_ModWindow* rec = RecordOf_ModWindow(window)) HideWindow_Desktop(rec->systemWindow);
}

bool IsInFront_ModWindow(GraphicsWindow window) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  // True only while the program is in the foreground and this window is the desktop's front
  // window.
  return rec && InForeground_Desktop() && FrontWindow_Desktop() == rec->systemWindow;
}

int32_t GetMacWindow_ModWindow(GraphicsWindow window) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  // 0 when the area belongs to no program window.
  return rec ? rec->systemWindow : 0;
}

void Clear_ModWindow(GraphicsWindow window) {
  if (RecordOf_ModWindow(window)) ClearWindow_Graphics(window);
}

void Validate_ModWindow(GraphicsWindow window) {
  if (WindowRecord_ModWindow* rec = RecordOf_ModWindow(window)) {
    // Marks the whole port rectangle as needing no update.
    ValidateRect_Desktop(rec->systemWindow, rec->port.portRect);
  }
}

int32_t GetColors_ModWindow(GraphicsWindow window) {
  WindowRecord_ModWindow* rec = RecordOf_ModWindow(window);
  // The depth set at creation; 0 for an area of no program window.
  return rec ? rec->colorDepth : 0;
}

int32_t MenuBarHeight_ModWindow() { return MenuBarHeight_Desktop(); }

// The desktop belongs to this program alone; it is always in front of itself.
void AllToFront_ModWindow() {}

GraphicsWindow MainRootWindow_ModWindow() { return RootWindow_Shell; }

// Kept for its callers; there is no frame window, so both frame rectangle calls leave the
// rectangle untouched.
void SetFrameWindowRect_ModWindow(Rect16&) {}

void GetFrameWindowRect_ModWindow(Rect16&) {}

// Only the first record with this desktop id is updated; an id of no program window is ignored.
void SystemWindowChanged_ModWindow(int32_t systemWindow, bool resized) {
  for (WindowRecord_ModWindow* r = firstRecord; r; r = r->nextRecord) {
    if (r->systemWindow != systemWindow) continue;
    AdoptContentRect(*r);
    if (resized) {
      r->zoomed = false;
      SetZoomedOut_Desktop(systemWindow, false);
    }
    return;
  }
}

void MarkAllDrawn_ModWindow() {
  for (WindowRecord_ModWindow* r = firstRecord; r; r = r->nextRecord) {
    // Hidden windows are skipped.
    if (IsVisible_Desktop(r->systemWindow)) ContentDrawn_Desktop(r->systemWindow, r->port.portRect);
  }
}
