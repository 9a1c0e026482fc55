/*
 * Keeps the whole desktop in one global state: a screen surface, a menu-bar surface, a front-first
 * list of windows that each own a content surface and an update region, and overlay slots. Changes
 * only mark dirty screen rectangles, which Flush_Desktop composes (desk, windows back to front,
 * menu bar, overlays) and hands to the backend's present. Backend input is queued and passes
 * through Track, which keeps pointer, button, modifiers and click count. Update events are made
 * from non-empty update regions once the queue is empty. Tracking loops read the mouse through
 * WaitPointer and set other events aside in held.
 */
#include "platform/Desktop.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/FdWatch.h"
#include "platform/Font.h"
#include "platform/HeadlessBackend.h"
#include "platform/Png.h"

// The words of the last failure, set by Fail here and by the clipboard and cursor code; a success
// leaves it as it was.
std::string Error_Desktop;

namespace {

constexpr Pixel kDeskPixel = MakePixel(0x5A, 0x6E, 0x8C);
constexpr Pixel kStripePixel = MakePixel(0x99, 0x99, 0x99);
constexpr Pixel kPressedPixel = MakePixel(0x44, 0x44, 0x44);
constexpr int32_t kBoxSize = 11;
constexpr int32_t kBoxInset = 8;
// Past this many dirty rectangles, AddRect merges them all into their bounding box.
constexpr std::size_t kMaxDirty = 32;
// Tracking loops wake this often while nothing happens, fine enough that the
// timers their idle procedures keep (an open menu's 50 ms) hold their rate.
constexpr int64_t kTrackPollMillis = 10;
constexpr std::size_t kMaxRegionRects = 64;

// A set of pixels kept as disjoint rectangles; enough for update areas and
// visible parts of a few hundred windows.
class Region {
 public:
  // Subtracting first keeps the rectangles disjoint: adding {5,0,15,10} to {0,0,10,10} leaves
  // {0,0,5,10} and {5,0,15,10}.
  void Add(const Rect& r) {
    if (EmptyRect(r)) return;
    Subtract(r);
    rects_.push_back(r);
    // Many small invalidations would fragment the set without end; past a
    // limit it becomes their bounding box, which only asks for more drawing.
    if (rects_.size() > kMaxRegionRects) {
      Rect all = rects_.front();
      for (const Rect& x : rects_) {
        all = {std::min(all.left, x.left), std::min(all.top, x.top), std::max(all.right, x.right),
               std::max(all.bottom, x.bottom)};
      }
      rects_.assign(1, all);
    }
  }
  // Each overlapping rectangle splits into at most four pieces: full-width bands above and below
  // the cut, and side pieces only across the cut's rows, so the pieces never overlap.
  void Subtract(const Rect& cut) {
    if (EmptyRect(cut)) return;
    std::vector<Rect> out;
    out.reserve(rects_.size() + 4);
    for (const Rect& r : rects_) {
      const Rect i = IntersectRect(r, cut);
      if (EmptyRect(i)) {
        out.push_back(r);
        continue;
      }
      if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
      if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
      if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
      if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
    }
    rects_.swap(out);
  }
  void Clip(const Rect& bounds) {
    std::vector<Rect> out;
    for (const Rect& r : rects_) {
      const Rect i = IntersectRect(r, bounds);
      if (!EmptyRect(i)) out.push_back(i);
    }
    rects_.swap(out);
  }
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  const std::vector<Rect>& Rects() const { return rects_; }

 private:
  std::vector<Rect> rects_;
};

// The content rectangle is in screen coordinates and keeps the size of the surface; the frame and
// title bar are drawn around it, outside the content.
struct Window {
  int32_t id = 0;
  WindowFrame frame = WindowFrame::Titled;
  std::string title;
  bool closeBox = true;
  bool visible = false;
  // Only chooses between ZoomIn and ZoomOut when the zoom box is hit; nothing here changes the
  // size.
  bool zoomedOut = false;
  WindowPart pressed = WindowPart::Desk;  // a box drawn pressed while it is tracked
  Rect content;
  Surface surface;
  Region update;  // local coordinates
  uintptr_t refCon = 0;
};

// Draws a surface that it does not own over everything else at left/top; a null surface marks the
// slot unused.
struct Overlay {
  const Surface* surface = nullptr;
  int32_t left = 0;
  int32_t top = 0;
};

struct DesktopState {
  bool open = false;
  const Backend* backend = nullptr;
  Surface screen;
  Surface menuBar;
  std::vector<std::unique_ptr<Window>> windows;  // front first
  int32_t nextId = 1;
  // Compared against the front visible window to decide which activate events to post; zero while
  // no window is active.
  int32_t activeWindow = 0;  // the window last told it is active
  bool foreground = true;
  Overlay overlays[kMaxOverlays];
  // Screen rectangles awaiting the next flush, clipped to the screen and never more than
  // kMaxDirty.
  std::vector<Rect> dirty;
  // Flushed but not yet composed: a backend that shows nobody the screen has it
  // composed from the first time it is read (a picture or a look at its
  // pixels) on, which spares a headless run the screen's memory and the
  // composing until then.
  std::vector<Rect> uncomposed;
  // Once set, each flush composes at once, because someone may look at the pixels again.
  bool screenRead = false;
  EventQueue queue;
  std::deque<Event> held;  // events set aside while a tracking loop reads the mouse
  uint16_t modifiers = 0;
  bool button = false;
  EventPoint pointer;
  // Far in the past, so the first click never counts as a repeat.
  int64_t lastUpWhen = -1000000;
  EventPoint lastDownWhere;
  int32_t clickCount = 0;
  int64_t beeps = 0;
};

// Open_Desktop and Close_Desktop replace it with a default value, which drops every window, queued
// event and overlay at once.
DesktopState g;
// Kept outside g, so an installed idle procedure survives closing and reopening the desktop.
void (*trackingIdle)() = nullptr;

int32_t Fail(int32_t code, const char* words) {
  Error_Desktop = words;
  return code;
}

// Ids start at 1, so zero and negative ids find nothing without a search.
Window* Find(int32_t id) {
  if (id <= 0) return nullptr;
  for (auto& w : g.windows) {
    if (w->id == id) return w.get();
  }
  return nullptr;
}

// Answers the list's size when the id is absent; callers compare against it.
std::size_t IndexOf(int32_t id) {
  for (std::size_t i = 0; i < g.windows.size(); ++i) {
    if (g.windows[i]->id == id) return i;
  }
  return g.windows.size();
}

bool Titled(const Window& w) { return w.frame != WindowFrame::Plain; }

Rect Structure(const Window& w) {
  const Rect& c = w.content;
  // A one-pixel frame around the content, with kTitleBarHeight more rows above it for titled
  // frames; a Plain window gets only the frame.
  return {c.left - 1, c.top - (Titled(w) ? kTitleBarHeight : 0) - 1, c.right + 1, c.bottom + 1};
}

Rect TitleBar(const Window& w) {
  const Rect s = Structure(w);
  return {s.left, s.top, s.right, w.content.top};
}

Rect CloseBox(const Window& w) {
  const Rect s = Structure(w);
  // Centred vertically in the title bar, kBoxInset pixels in from the left frame; ZoomBox mirrors
  // it from the right.
  const int32_t top = s.top + (kTitleBarHeight + 1 - kBoxSize) / 2 + 1;
  return {s.left + kBoxInset, top, s.left + kBoxInset + kBoxSize, top + kBoxSize};
}

Rect ZoomBox(const Window& w) {
  const Rect s = Structure(w);
  const int32_t top = s.top + (kTitleBarHeight + 1 - kBoxSize) / 2 + 1;
  return {s.right - kBoxInset - kBoxSize, top, s.right - kBoxInset, top + kBoxSize};
}

Rect GrowBox(const Window& w) {
  // Lies inside the content's bottom-right corner and is drawn over those content pixels.
  const Rect& c = w.content;
  return {c.right - kGrowBoxSize, c.bottom - kGrowBoxSize, c.right, c.bottom};
}

bool HasCloseBox(const Window& w) { return Titled(w) && w.closeBox; }
bool HasZoomAndGrow(const Window& w) { return w.frame == WindowFrame::TitledGrowZoom; }

Rect Normalised(const Rect& r) {
  // Swaps reversed edges, so {10,10,0,0} becomes {0,0,10,10}.
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

Rect UnionRect(const Rect& a, const Rect& b) {
  // An empty side is skipped, so it cannot stretch the result toward its own corner.
  if (EmptyRect(a)) return b;
  if (EmptyRect(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void AddRect(std::vector<Rect>& rects, const Rect& r) {
  for (Rect& d : rects) {
    // A rectangle that lies wholly inside one already listed is dropped, since its pixels are
    // composed anyway.
    if (IntersectRect(d, r) == r) return;
  }
  // At the limit, the list becomes one rectangle covering everything: more composing, but a
  // bounded list.
  if (rects.size() >= kMaxDirty) {
    Rect all = r;
    for (const Rect& d : rects) all = UnionRect(all, d);
    rects.assign(1, all);
    return;
  }
  rects.push_back(r);
}

void Dirty(const Rect& r) {
  // Clipped to the screen, so composing never reaches past it; a wholly off-screen change marks
  // nothing.
  const Rect clipped = IntersectRect(r, g.screen.Bounds());
  if (!EmptyRect(clipped)) AddRect(g.dirty, clipped);
}

int32_t FrontVisible() {
  // Hidden windows are skipped, so the front window is the first visible one; zero when none is
  // visible.
  for (auto& w : g.windows) {
    if (w->visible) return w->id;
  }
  return 0;
}

bool IsActive(const Window& w) { return g.foreground && w.id == FrontVisible(); }

void PostActivate(int32_t id, bool active) {
  Event e;
  e.kind = EventKind::Activate;
  e.window = id;
  e.active = active;
  // Carries kActiveFlag for an activation and kButtonUpFlag while the button is up.
  e.modifiers = uint16_t(g.modifiers | (active ? kActiveFlag : 0) | (g.button ? 0 : kButtonUpFlag));
  e.where = g.pointer;
  e.when = g.backend->now();
  g.queue.Post(e);
}

// Tells windows that lost or gained the front place, as the classic window
// manager did after every change of order or visibility.
void RefreshActivation() {
  // In the background no window counts as front, so suspending deactivates the active window and
  // resuming reactivates it.
  const int32_t front = g.foreground ? FrontVisible() : 0;
  if (front == g.activeWindow) return;
  if (Window* old = Find(g.activeWindow)) {
    PostActivate(old->id, false);
    // Both frames are redrawn because the stripes, the boxes and the title colour depend on being
    // active.
    Dirty(Structure(*old));
  }
  if (Window* now = Find(front)) {
    PostActivate(now->id, true);
    Dirty(Structure(*now));
  }
  g.activeWindow = front;
}

// Every drawing step is limited to the area being composed, so one composition never touches
// pixels outside its rectangle.
void Fill(Surface& s, const Rect& r, const Rect& clip, Pixel p) { FillRect_Surface(s, IntersectRect(r, clip), p); }

void FrameBox(Surface& s, const Rect& r, const Rect& clip, Pixel p) {
  Fill(s, {r.left, r.top, r.right, r.top + 1}, clip, p);
  Fill(s, {r.left, r.bottom - 1, r.right, r.bottom}, clip, p);
  Fill(s, {r.left, r.top, r.left + 1, r.bottom}, clip, p);
  Fill(s, {r.right - 1, r.top, r.right, r.bottom}, clip, p);
}

void DrawTitleBar(const Window& w, const Rect& clip) {
  const Rect bar = TitleBar(w);
  Surface& s = g.screen;
  Fill(s, {bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1}, clip, kWhitePixel);
  const bool active = IsActive(w);
  const int32_t textWidth = LabelWidth_Desktop(w.title);
  const int32_t centre = (bar.left + bar.right) / 2;
  // The title's width, centred, with 6 pixels on either side; the +1 rounds odd widths up on the
  // right. A width of 41 centred at 200 spans 174 to 227.
  Rect textArea = {centre - textWidth / 2 - 6, bar.top + 1, centre + (textWidth + 1) / 2 + 6, bar.bottom - 1};
  if (active) {
    // Stripes run on every other row and are broken where the title sits.
    for (int32_t y = bar.top + 4; y < bar.bottom - 3; y += 2) {
      const Rect line = {bar.left + 3, y, bar.right - 3, y + 1};
      Fill(s, {line.left, y, std::min(line.right, textArea.left), y + 1}, clip, kStripePixel);
      Fill(s, {std::max(line.left, textArea.right), y, line.right, y + 1}, clip, kStripePixel);
    }
    if (HasCloseBox(w)) {
      const Rect box = CloseBox(w);
      Fill(s, {box.left - 2, box.top - 1, box.right + 2, box.bottom + 1}, clip, kWhitePixel);
      FrameBox(s, box, clip, kBlackPixel);
      if (w.pressed == WindowPart::GoAway) Fill(s, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, clip, kPressedPixel);
    }
    if (HasZoomAndGrow(w)) {
      const Rect box = ZoomBox(w);
      Fill(s, {box.left - 2, box.top - 1, box.right + 2, box.bottom + 1}, clip, kWhitePixel);
      FrameBox(s, box, clip, kBlackPixel);
      FrameBox(s, {box.left, box.top, box.left + 7, box.top + 7}, clip, kBlackPixel);
      if (w.pressed == WindowPart::ZoomIn || w.pressed == WindowPart::ZoomOut) {
        Fill(s, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, clip, kPressedPixel);
      }
    }
  }
  const Rect textClip = IntersectRect(clip, {textArea.left, bar.top + 1, textArea.right, bar.bottom - 1});
  DrawLabel_Desktop(s, textClip, centre - textWidth / 2, bar.top + 14, w.title, active ? kBlackPixel : kStripePixel);
}

void DrawGrowBox(const Window& w, const Rect& clip) {
  const Rect box = GrowBox(w);
  Surface& s = g.screen;
  // A white square with black lines just outside its top and left edges; the two overlapping
  // squares inside appear only in the active window.
  Fill(s, box, clip, kWhitePixel);
  Fill(s, {box.left - 1, box.top - 1, box.right, box.top}, clip, kBlackPixel);
  Fill(s, {box.left - 1, box.top - 1, box.left, box.bottom}, clip, kBlackPixel);
  if (!IsActive(w)) return;
  FrameBox(s, {box.left + 4, box.top + 4, box.left + 13, box.top + 13}, clip, kBlackPixel);
  Fill(s, {box.left + 5, box.top + 5, box.left + 12, box.top + 12}, clip, kWhitePixel);
  FrameBox(s, {box.left + 3, box.top + 3, box.left + 9, box.top + 9}, clip, kBlackPixel);
}

void ComposeWindow(const Window& w, const Rect& clip) {
  const Rect structure = Structure(w);
  // Skips windows whose frame lies wholly outside the area being composed.
  if (EmptyRect(IntersectRect(structure, clip))) return;
  Surface& s = g.screen;
  FrameBox(s, structure, clip, kBlackPixel);
  if (Titled(w)) {
    Fill(s, {structure.left, w.content.top - 1, structure.right, w.content.top}, clip, kBlackPixel);
    DrawTitleBar(w, clip);
  }
  const Rect visible = IntersectRect(w.content, clip);
  if (!EmptyRect(visible)) {
    // Copies the matching part of the content surface, shifted from screen coordinates to
    // window-local ones.
    CopyBits_Surface(w.surface, OffsetRect(visible, -w.content.left, -w.content.top), s, visible.left, visible.top);
  }
  if (HasZoomAndGrow(w)) DrawGrowBox(w, clip);
}

void Compose(const Rect& clip) {
  // Paints the desk colour, then the windows from the back of the list forward so that front
  // windows cover those behind, then the menu bar and the overlays above every window.
  FillRect_Surface(g.screen, clip, kDeskPixel);
  for (auto it = g.windows.rbegin(); it != g.windows.rend(); ++it) {
    if ((*it)->visible) ComposeWindow(**it, clip);
  }
  const Rect bar = IntersectRect(clip, g.menuBar.Bounds());
  if (!EmptyRect(bar)) CopyBits_Surface(g.menuBar, bar, g.screen, bar.left, bar.top);
  for (const Overlay& o : g.overlays) {
    if (o.surface == nullptr) continue;
    const Rect area = IntersectRect(clip, OffsetRect(o.surface->Bounds(), o.left, o.top));
    if (!EmptyRect(area)) CopyBits_Surface(*o.surface, OffsetRect(area, -o.left, -o.top), g.screen, area.left, area.top);
  }
}

void DirtyAll() {
  // Replaces the list with the whole screen, which would contain any other rectangle.
  g.dirty.clear();
  g.dirty.push_back(g.screen.Bounds());
}

void DrawEmptyMenuBar() {
  FillRect_Surface(g.menuBar, g.menuBar.Bounds(), kWhitePixel);
  FillRect_Surface(g.menuBar, {0, kMenuBarHeight - 1, g.menuBar.width, kMenuBarHeight}, kBlackPixel);
}

// Answers 0 when open, so callers written as 'if (const int32_t rc = CheckOpen()) return rc;' go
// on only then.
int32_t CheckOpen() { return g.open ? kDesktopOk : Fail(kDesktopNotOpen, "the desktop is not open"); }

// Keeps pointer, button and modifier state and the multiple-click count in
// step with the events as they are taken.
void Track(Event& e) {
  switch (e.kind) {
    case EventKind::MouseDown: {
      // Taxicab distance from the previous press: from (100,100) to (102,101) it is 3.
      const int32_t distance = std::abs(e.where.h - g.lastDownWhere.h) + std::abs(e.where.v - g.lastDownWhere.v);
      // The interval runs from the release of the previous click, as it always did.
      const bool again = e.when - g.lastUpWhen <= kDoubleClickMillis && distance < kMultiClickSlop;
      // Each quick, nearby press extends the run (a double click gives 2, a triple 3); anything
      // else starts again at 1.
      g.clickCount = again ? g.clickCount + 1 : 1;
      g.lastDownWhere = e.where;
      e.clickCount = g.clickCount;
      g.button = true;
      g.pointer = e.where;
      g.modifiers = e.modifiers & kModifierKeys;
      break;
    }
    case EventKind::MouseUp:
      g.lastUpWhen = e.when;
      g.button = false;
      g.pointer = e.where;
      g.modifiers = e.modifiers & kModifierKeys;
      break;
    case EventKind::MouseMoved:
      g.pointer = e.where;
      g.modifiers = e.modifiers & kModifierKeys;
      break;
    case EventKind::KeyDown:
    case EventKind::KeyUp:
    case EventKind::AutoKey:
      g.modifiers = e.modifiers & kModifierKeys;
      break;
    case EventKind::ScreenResized:
      // A screen resize from the window system takes effect when its event is taken, not when it
      // arrives.
      ResizeScreen_Desktop(e.width, e.height);
      break;
    case EventKind::SuspendResume:
      g.foreground = e.active;
      RefreshActivation();
      break;
    default:
      break;
  }
  if (e.kind != EventKind::Activate) {
    // Every event except an activation reports the button state as it is after this event; an
    // activation keeps the flag it was posted with.
    e.modifiers = uint16_t((e.modifiers & ~kButtonUpFlag) | (g.button ? 0 : kButtonUpFlag));
  }
}

// Takes the next queued event other than pointer motion, updating the state.
bool TakeQueued(Event& e) {
  // Events set aside by a tracking loop are older than those in the queue, so they go first.
  while (!g.held.empty() || !g.queue.Empty()) {
    if (!g.held.empty()) {
      e = g.held.front();
      g.held.pop_front();
    } else {
      e = g.queue.Take();
    }
    Track(e);
    // Motion has only moved the pointer and is never handed out.
    if (e.kind == EventKind::MouseMoved) continue;
    // Update and activate events for a window disposed since they were posted are dropped.
    if ((e.kind == EventKind::Update || e.kind == EventKind::Activate) && Find(e.window) == nullptr) continue;
    return true;
  }
  return false;
}

bool PendingUpdate(Event& e) {
  for (auto& w : g.windows) {
    // The frontmost visible window with a non-empty update region yields the event. The region is
    // not emptied, so the same event returns until AcceptUpdate_Desktop or ValidateRect_Desktop
    // empties it.
    if (w->visible && !w->update.Empty()) {
      e = Event{};
      e.kind = EventKind::Update;
      e.window = w->id;
      e.where = g.pointer;
      e.modifiers = uint16_t(g.modifiers | (g.button ? 0 : kButtonUpFlag));
      e.when = g.backend->now();
      return true;
    }
  }
  return false;
}

Rect BoxOf(const Window& w, WindowPart part) {
  // Any part but GoAway means the zoom box; TrackBox_Desktop refuses other parts before calling
  // this.
  if (part == WindowPart::GoAway) return CloseBox(w);
  return ZoomBox(w);
}

void PostNotice(EventKind kind, const Window& w) {
  Event e;
  e.kind = kind;
  e.window = w.id;
  e.where = {w.content.left, w.content.top};
  e.width = w.content.right - w.content.left;
  e.height = w.content.bottom - w.content.top;
  e.when = g.backend->now();
  g.queue.Post(e);
}

bool WriteShot(const char* path, std::string& error) {
  // Lets the headless backend save a screenshot, passing the words of a failure back through
  // error.
  if (SaveScreenshot_Desktop(path) == kDesktopOk) return true;
  error = Error_Desktop;
  return false;
}

}  // namespace

// ---- Life cycle

int32_t Open_Desktop(const DesktopOptions& options) {
  // Opening again first closes the running desktop.
  if (g.open) Close_Desktop();
  const Backend* backend = ChooseBackend(options.backend);
  if (backend == nullptr) return Fail(kBadArgument, "unknown backend");
  if (options.width < 64 || options.height < 64 || options.width > kMaxSurfaceSide || options.height > kMaxSurfaceSide) {
    return Fail(kBadArgument, "screen size out of range");
  }
  if (backend == &HeadlessBackend()) {
    SetVirtualClock_Headless(options.virtualClock);
    SetShotWriter_Headless(WriteShot);
  }
  std::string error;
  if (!backend->open(options.width, options.height, error)) return Fail(kBackendFailed, error.c_str());
  // The state starts fresh only after the backend has opened.
  g = DesktopState{};
  g.backend = backend;
  if (!Create_Surface(g.screen, options.width, options.height) ||
      !Create_Surface(g.menuBar, options.width, kMenuBarHeight)) {
    // On failure the opened backend is closed again and the state reset, which leaves the desktop
    // closed.
    backend->close();
    g = DesktopState{};
    return Fail(kBackendFailed, "no memory for the screen");
  }
  DrawEmptyMenuBar();
  // Set before the flush because Flush_Desktop does nothing while closed; this first flush
  // presents the whole screen.
  g.open = true;
  DirtyAll();
  Flush_Desktop();
  return kDesktopOk;
}

void Close_Desktop() {
  if (!g.open) return;
  g.backend->close();
  // Resetting g drops all windows and events; the tracking idle procedure and Error_Desktop live
  // outside it and remain.
  g = DesktopState{};
}

bool IsOpen_Desktop() { return g.open; }

// Null while closed, so clipboard and cursor calls then change only their own state.
const Backend* Backend_Desktop() { return g.open ? g.backend : nullptr; }

int32_t ResizeScreen_Desktop(int32_t width, int32_t height) {
  if (const int32_t rc = CheckOpen()) return rc;
  if (width < 64 || height < 64 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return Fail(kBadArgument, "screen size out of range");
  }
  // Same size: nothing is redrawn and the backend is not told.
  if (width == g.screen.width && height == g.screen.height) return kDesktopOk;
  if (!Resize_Surface(g.screen, width, height) || !Resize_Surface(g.menuBar, width, kMenuBarHeight)) {
    return Fail(kBackendFailed, "no memory for the screen");
  }
  // The menu bar comes back blank, white with a black bottom row, as at opening.
  FillRect_Surface(g.menuBar, g.menuBar.Bounds(), kWhitePixel);
  FillRect_Surface(g.menuBar, {0, kMenuBarHeight - 1, width, kMenuBarHeight}, kBlackPixel);
  g.backend->resize(width, height);
  DirtyAll();
  return kDesktopOk;
}

// ---- Screen

Surface& Screen_Desktop() {
  // Marks the screen as read, then composes what earlier flushes only recorded, so the pixels
  // returned are current as of the last flush.
  g.screenRead = true;
  std::vector<Rect> rects;
  rects.swap(g.uncomposed);
  for (const Rect& r : rects) Compose(r);
  return g.screen;
}

Rect ScreenRect_Desktop() { return g.screen.Bounds(); }

Rect WindowArea_Desktop() { return {0, kMenuBarHeight, g.screen.width, g.screen.height}; }

void Flush_Desktop() {
  if (!g.open || g.dirty.empty()) return;
  std::vector<Rect> rects;
  rects.swap(g.dirty);
  // Changes are composed now when the backend shows a display or the screen has been read;
  // otherwise they are only remembered in uncomposed. The backend gets the rectangles either way.
  if (g.screenRead || (g.backend->capabilities() & kCapDisplay) != 0) {
    for (const Rect& r : rects) Compose(r);
  } else {
    for (const Rect& r : rects) AddRect(g.uncomposed, r);
  }
  g.backend->present(g.screen, rects.data(), int32_t(rects.size()));
}

int32_t SaveScreenshot_Desktop(const char* path) {
  if (const int32_t rc = CheckOpen()) return rc;
  // Flushes first, so pending dirty rectangles reach the composed screen before it is written.
  Flush_Desktop();
  const int32_t rc = WritePng_Surface(Screen_Desktop(), path);
  if (rc != 0) Error_Desktop = Error_Png;
  return rc;
}

Surface& MenuBarSurface_Desktop() { return g.menuBar; }

void MenuBarChanged_Desktop() {
  // Callers draw into MenuBarSurface_Desktop, then call this to have the whole bar recomposed.
  if (g.open) Dirty(g.menuBar.Bounds());
}

int32_t SetOverlay_Desktop(int32_t slot, const Surface* surface, int32_t left, int32_t top) {
  if (const int32_t rc = CheckOpen()) return rc;
  if (slot < 0 || slot >= kMaxOverlays) return Fail(kBadArgument, "overlay slot out of range");
  Overlay& o = g.overlays[slot];
  // Both the old place and the new are marked dirty, so what the overlay uncovered and what it now
  // covers are both recomposed.
  if (o.surface != nullptr) Dirty(OffsetRect(o.surface->Bounds(), o.left, o.top));
  // Only the pointer is kept, so the surface must stay alive while it sits in the slot; null
  // empties the slot.
  o = {surface, left, top};
  if (surface != nullptr) Dirty(OffsetRect(surface->Bounds(), left, top));
  return kDesktopOk;
}

// ---- Windows

int32_t NewWindow_Desktop(const WindowRequest& request) {
  if (const int32_t rc = CheckOpen()) return rc;
  if (request.frame != WindowFrame::Plain && request.frame != WindowFrame::Titled && request.frame != WindowFrame::TitledGrowZoom) {
    return Fail(kBadArgument, "unknown window frame");
  }
  // Reversed corners are accepted and normalised; a zero width or height is refused.
  const Rect content = Normalised(request.content);
  const int32_t width = content.right - content.left;
  const int32_t height = content.bottom - content.top;
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return Fail(kBadArgument, "window size out of range");
  }
  if (g.windows.size() >= std::size_t(kMaxWindows)) return Fail(kTooManyWindows, "too many windows");
  auto w = std::make_unique<Window>();
  if (!Create_Surface(w->surface, width, height)) return Fail(kBadArgument, "no memory for the window");
  // Until it first comes into view, when its owner is asked to draw all of it,
  // nobody sees what is drawn into a window: most windows of a start are never
  // opened, and drawing them would only take memory.
  w->surface.discardWrites = true;
  // Ids count up from 1 and are not reused while the desktop stays open; one is taken only after
  // every check has passed.
  w->id = g.nextId++;
  w->frame = request.frame;
  w->title.assign(request.title);
  w->closeBox = request.closeBox;
  w->content = content;
  const int32_t id = w->id;
  if (request.inFront) {
    g.windows.insert(g.windows.begin(), std::move(w));
  } else {
    g.windows.push_back(std::move(w));
  }
  // Showing adds the whole content to the update region, so the owner gets an update event.
  if (request.visible) ShowWindow_Desktop(id);
  return id;
}

int32_t DisposeWindow_Desktop(int32_t id) {
  if (const int32_t rc = CheckOpen()) return rc;
  const std::size_t i = IndexOf(id);
  if (i == g.windows.size()) return Fail(kBadWindow, "no such window");
  // A visible window's frame is dirtied before removal, so what lay beneath is recomposed.
  if (g.windows[i]->visible) Dirty(Structure(*g.windows[i]));
  // Erasing frees the window and its surface, so a pointer from ContentSurface_Desktop must not be
  // used afterwards.
  g.windows.erase(g.windows.begin() + std::ptrdiff_t(i));
  // Cleared first, so no deactivate event is posted for a window that no longer exists.
  if (g.activeWindow == id) g.activeWindow = 0;
  RefreshActivation();
  return kDesktopOk;
}

bool Exists_Desktop(int32_t id) { return Find(id) != nullptr; }

int32_t MoveWindow_Desktop(int32_t id, int32_t left, int32_t top) {
  if (const int32_t rc = CheckOpen()) return rc;
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  if (w->visible) Dirty(Structure(*w));
  // left and top become the content's new global top-left; the size stays. Both the old frame and
  // the new one are dirtied.
  w->content = OffsetRect(w->content, left - w->content.left, top - w->content.top);
  if (w->visible) Dirty(Structure(*w));
  return kDesktopOk;
}

int32_t SizeWindow_Desktop(int32_t id, int32_t width, int32_t height) {
  if (const int32_t rc = CheckOpen()) return rc;
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return Fail(kBadArgument, "window size out of range");
  }
  if (w->visible) Dirty(Structure(*w));
  if (!Resize_Surface(w->surface, width, height)) return Fail(kBadArgument, "no memory for the window");
  // The content keeps its top-left corner and grows or shrinks at the right and bottom.
  w->content.right = w->content.left + width;
  w->content.bottom = w->content.top + height;
  // The update region is trimmed to the new size, then the whole content is invalidated so the
  // owner redraws all of it.
  w->update.Clip({0, 0, width, height});
  w->update.Add({0, 0, width, height});
  if (w->visible) Dirty(Structure(*w));
  return kDesktopOk;
}

int32_t ShowWindow_Desktop(int32_t id) {
  if (const int32_t rc = CheckOpen()) return rc;
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  if (w->visible) return kDesktopOk;
  w->visible = true;
  w->surface.discardWrites = false;
  // A window that comes into view asks its owner to draw it.
  w->update.Add(w->surface.Bounds());
  Dirty(Structure(*w));
  RefreshActivation();
  return kDesktopOk;
}

int32_t HideWindow_Desktop(int32_t id) {
  if (const int32_t rc = CheckOpen()) return rc;
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  if (!w->visible) return kDesktopOk;
  w->visible = false;
  // Only the frame is dirtied; recomposing it reveals what lay beneath.
  Dirty(Structure(*w));
  RefreshActivation();
  return kDesktopOk;
}

int32_t SelectWindow_Desktop(int32_t id) {
  if (const int32_t rc = CheckOpen()) return rc;
  const std::size_t i = IndexOf(id);
  if (i == g.windows.size()) return Fail(kBadWindow, "no such window");
  if (i != 0) {
    // Moves window i to the front and keeps the others in order: selecting C in [A,B,C] gives
    // [C,A,B]. Only the raised window is dirtied, since it now covers the others.
    std::rotate(g.windows.begin(), g.windows.begin() + std::ptrdiff_t(i), g.windows.begin() + std::ptrdiff_t(i) + 1);
    if (g.windows[0]->visible) Dirty(Structure(*g.windows[0]));
  }
  // A hidden window is also shown, and showing refreshes the activation itself.
  if (!g.windows[0]->visible) return ShowWindow_Desktop(id);
  RefreshActivation();
  return kDesktopOk;
}

int32_t SendBehind_Desktop(int32_t id) {
  if (const int32_t rc = CheckOpen()) return rc;
  const std::size_t i = IndexOf(id);
  if (i == g.windows.size()) return Fail(kBadWindow, "no such window");
  // Moves it to the back: sending A in [A,B,C] gives [B,C,A]. Recomposing its frame area uncovers
  // what it had hidden.
  std::rotate(g.windows.begin() + std::ptrdiff_t(i), g.windows.begin() + std::ptrdiff_t(i) + 1, g.windows.end());
  if (g.windows.back()->visible) Dirty(Structure(*g.windows.back()));
  RefreshActivation();
  return kDesktopOk;
}

int32_t FrontWindow_Desktop() { return g.open ? FrontVisible() : 0; }

int32_t NextWindow_Desktop(int32_t id) {
  if (!g.open || g.windows.empty()) return 0;
  // Walks the list front to back, hidden windows included: 0 starts the walk, and the last window
  // or an unknown id gives 0.
  if (id == 0) return g.windows.front()->id;
  const std::size_t i = IndexOf(id);
  return i + 1 < g.windows.size() ? g.windows[i + 1]->id : 0;
}

bool IsVisible_Desktop(int32_t id) {
  const Window* w = Find(id);
  return w != nullptr && w->visible;
}

int32_t SetTitle_Desktop(int32_t id, std::string_view title) {
  if (const int32_t rc = CheckOpen()) return rc;
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  w->title.assign(title);
  // Only the title bar is redrawn, and only for a visible, titled window.
  if (w->visible && Titled(*w)) Dirty(TitleBar(*w));
  return kDesktopOk;
}

int32_t GetTitle_Desktop(int32_t id, std::string& title) {
  const Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  title = w->title;
  return kDesktopOk;
}

int32_t ContentRect_Desktop(int32_t id, Rect& global) {
  const Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  global = w->content;
  return kDesktopOk;
}

int32_t StructureRect_Desktop(int32_t id, Rect& global) {
  const Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  global = Structure(*w);
  return kDesktopOk;
}

int32_t GetFrame_Desktop(int32_t id, WindowFrame& frame) {
  const Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  frame = w->frame;
  return kDesktopOk;
}

Surface* ContentSurface_Desktop(int32_t id) {
  Window* w = Find(id);
  // Stays valid until the window is disposed or the desktop closes.
  return w != nullptr ? &w->surface : nullptr;
}

int32_t ContentDrawn_Desktop(int32_t id, const Rect& local) {
  const Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  // Moved to screen coordinates and clipped to the content, so drawing never marks the frame; a
  // hidden window marks nothing.
  if (w->visible) Dirty(IntersectRect(OffsetRect(local, w->content.left, w->content.top), w->content));
  return kDesktopOk;
}

int32_t VisibleRegion_Desktop(int32_t id, std::vector<Rect>& local) {
  local.clear();
  const std::size_t i = IndexOf(id);
  if (i == g.windows.size()) return Fail(kBadWindow, "no such window");
  const Window& w = *g.windows[i];
  // A hidden window answers success with an empty list.
  if (!w.visible) return kDesktopOk;
  Region region;
  // Starts from the content below the menu bar and subtracts the frame of every visible window in
  // front; overlays are not subtracted. The answer is local to the content.
  region.Add(IntersectRect(w.content, WindowArea_Desktop()));
  for (std::size_t k = 0; k < i; ++k) {
    if (g.windows[k]->visible) region.Subtract(Structure(*g.windows[k]));
  }
  for (const Rect& r : region.Rects()) local.push_back(OffsetRect(r, -w.content.left, -w.content.top));
  return kDesktopOk;
}

int32_t InvalidateRect_Desktop(int32_t id, const Rect& local) {
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  // An update event comes from this region only while the window is visible.
  w->update.Add(IntersectRect(Normalised(local), w->surface.Bounds()));
  return kDesktopOk;
}

int32_t ValidateRect_Desktop(int32_t id, const Rect& local) {
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  // Not clipped, because subtracting outside the region changes nothing.
  w->update.Subtract(Normalised(local));
  return kDesktopOk;
}

int32_t UpdateRegion_Desktop(int32_t id, std::vector<Rect>& local) {
  const Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  local = w->update.Rects();
  return kDesktopOk;
}

int32_t AcceptUpdate_Desktop(int32_t id, std::vector<Rect>& local) {
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  // Hands over the update region and empties it, which ends the repeated update events; the owner
  // draws these rectangles.
  local = w->update.Rects();
  w->update.Clear();
  return kDesktopOk;
}

int32_t SetRefCon_Desktop(int32_t id, uintptr_t refCon) {
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  w->refCon = refCon;
  return kDesktopOk;
}

uintptr_t GetRefCon_Desktop(int32_t id) {
  const Window* w = Find(id);
  return w != nullptr ? w->refCon : 0;
}

int32_t SetZoomedOut_Desktop(int32_t id, bool zoomedOut) {
  Window* w = Find(id);
  if (w == nullptr) return Fail(kBadWindow, "no such window");
  w->zoomedOut = zoomedOut;
  return kDesktopOk;
}

bool InForeground_Desktop() { return g.foreground; }

// ---- Hit testing

WindowPart FindWindow_Desktop(EventPoint where, int32_t& window) {
  window = 0;
  // Tests the menu bar first, then the visible windows front to back, and the first window whose
  // frame holds the point wins; window stays 0 for the desk and the menu bar.
  if (!g.open) return WindowPart::Desk;
  if (PointInRect(where.h, where.v, g.menuBar.Bounds())) return WindowPart::MenuBar;
  for (auto& w : g.windows) {
    if (!w->visible || !PointInRect(where.h, where.v, Structure(*w))) continue;
    window = w->id;
    // The boxes exist only where they are drawn: in the active window.
    const bool active = IsActive(*w);
    if (active && HasCloseBox(*w) && PointInRect(where.h, where.v, CloseBox(*w))) return WindowPart::GoAway;
    if (active && HasZoomAndGrow(*w)) {
      if (PointInRect(where.h, where.v, ZoomBox(*w))) return w->zoomedOut ? WindowPart::ZoomIn : WindowPart::ZoomOut;
      if (PointInRect(where.h, where.v, GrowBox(*w))) return WindowPart::Grow;
    }
    if (PointInRect(where.h, where.v, w->content)) return WindowPart::Content;
    // The frame and title bar of a titled window drag it; the one-pixel frame of a plain window
    // counts as content.
    return Titled(*w) ? WindowPart::Drag : WindowPart::Content;
  }
  return WindowPart::Desk;
}

// ---- Events

bool WaitEvent_Desktop(Event& e, int64_t timeoutMillis) {
  if (!g.open) return false;
  // A timeout of zero or less makes one pass without sleeping.
  const int64_t deadline = g.backend->now() + std::max<int64_t>(timeoutMillis, 0);
  // Device input served during the wait ends it like a null event, so the
  // caller's periodic work sees what the device sent without delay.
  const uint64_t runs = Runs_FdWatch();
  for (;;) {
    // Each pass takes queued input, flushes so the screen is current before any wait, polls
    // without waiting, and only then makes an update event, so input goes before updates.
    if (TakeQueued(e)) return true;
    Flush_Desktop();
    g.backend->pollEvents(g.queue, 0);
    if (TakeQueued(e)) return true;
    if (PendingUpdate(e)) return true;
    const int64_t left = deadline - g.backend->now();
    // Returns false, a null event, at the deadline or once device input was served.
    if (left <= 0 || Runs_FdWatch() != runs) return false;
    g.backend->pollEvents(g.queue, left);
    // An empty queue with time left and no device input means an early wake, so the loop tries
    // again.
    if (g.queue.Empty() && (g.backend->now() >= deadline || Runs_FdWatch() != runs)) return false;
  }
}

bool PeekEvent_Desktop(Event& e) {
  if (!g.open) return false;
  // Polls only when nothing is queued or held, and removes nothing that it returns.
  if (g.held.empty() && g.queue.Empty()) g.backend->pollEvents(g.queue, 0);
  // Motion only moves the pointer; drop it here so that peeking sees real events.
  while (g.held.empty() && !g.queue.Empty() && g.queue.Front().kind == EventKind::MouseMoved) {
    Event moved = g.queue.Take();
    Track(moved);
  }
  if (!g.held.empty()) {
    e = g.held.front();
    return true;
  }
  if (!g.queue.Empty()) {
    e = g.queue.Front();
    return true;
  }
  return PendingUpdate(e);
}

bool WaitForInput_Desktop(int64_t timeoutMillis) {
  if (!g.open) return false;
  // Like WaitEvent_Desktop, but leaves the event in place and answers only whether one is there.
  const int64_t deadline = g.backend->now() + std::max<int64_t>(timeoutMillis, 0);
  const uint64_t runs = Runs_FdWatch();
  Event e;
  for (;;) {
    if (PeekEvent_Desktop(e)) return true;
    Flush_Desktop();
    const int64_t left = deadline - g.backend->now();
    if (left <= 0 || Runs_FdWatch() != runs) return false;
    // A backend that can deliver nothing more has slept its time already.
    if (g.backend->pollEvents(g.queue, left) < 0 && g.queue.Empty()) return PeekEvent_Desktop(e);
  }
}

void Sleep_Desktop(int64_t timeoutMillis) {
  if (!g.open) return;
  const int64_t deadline = g.backend->now() + std::max<int64_t>(timeoutMillis, 0);
  const uint64_t runs = Runs_FdWatch();
  // Flushes once, then sleeps until the deadline, device input or any event; events that arrive
  // stay queued.
  Flush_Desktop();
  for (;;) {
    const int64_t left = deadline - g.backend->now();
    if (left <= 0 || Runs_FdWatch() != runs) return;
    // Events delivered, or a backend that can deliver nothing more and has
    // slept its time already.
    if (g.backend->pollEvents(g.queue, left) != 0) return;
  }
}

int32_t PostEvent_Desktop(const Event& e) {
  if (const int32_t rc = CheckOpen()) return rc;
  // Kinds tied to a window need one that exists; other kinds may name window 0 or an existing
  // window.
  switch (e.kind) {
    case EventKind::Null:
      return Fail(kBadArgument, "no event kind");
    case EventKind::Update:
    case EventKind::Activate:
    case EventKind::WindowMoved:
    case EventKind::WindowResized:
    case EventKind::WindowClosed:
      if (Find(e.window) == nullptr) return Fail(kBadWindow, "no such window");
      break;
    default:
      if (e.window != 0 && Find(e.window) == nullptr) return Fail(kBadWindow, "no such window");
      break;
  }
  if (uint8_t(e.kind) > uint8_t(EventKind::QuitRequest)) return Fail(kBadArgument, "unknown event kind");
  // Posted events reach Track only when taken, so pointer and click state follow them only then.
  if (!g.queue.Post(e)) return Fail(kBadArgument, "event queue full");
  return kDesktopOk;
}

void FlushEvents_Desktop() {
  if (!g.open) return;
  g.backend->pollEvents(g.queue, 0);
  Event e;
  // Every discarded event still passes through Track, so pointer, button, modifiers, foreground
  // and screen size end as if the events had been read; update regions are untouched.
  while (!g.held.empty() || !g.queue.Empty()) {
    if (!g.held.empty()) {
      e = g.held.front();
      g.held.pop_front();
    } else {
      e = g.queue.Take();
    }
    Track(e);
  }
}

uint16_t Modifiers_Desktop() { return g.modifiers; }

bool Button_Desktop() { return g.button; }

EventPoint Pointer_Desktop() { return g.pointer; }

int32_t WarpPointer_Desktop(EventPoint where) {
  if (const int32_t rc = CheckOpen()) return rc;
  // Clamped onto the screen: on a 640 by 480 screen, (700,-5) becomes (639,0). The backend moves
  // its own pointer only if it offers warpPointer.
  const Rect screen = g.screen.Bounds();
  where.h = std::clamp(where.h, screen.left, screen.right - 1);
  where.v = std::clamp(where.v, screen.top, screen.bottom - 1);
  g.pointer = where;
  if (g.backend->warpPointer != nullptr) g.backend->warpPointer(where.h, where.v);
  return kDesktopOk;
}

int64_t Now_Desktop() { return g.open ? g.backend->now() : 0; }

// Sixtieths of a second: 1000 ms is 60 ticks, and 1010 ms is still 60 because the division
// truncates.
int64_t Ticks_Desktop() { return Now_Desktop() * 60 / 1000; }

// ---- Tracking

namespace {

// Waits for the next pointer change while the button is down, or until the
// deadline (backend clock; negative for none) has passed.
bool WaitPointer(EventPoint& where, int64_t deadline) {
  where = g.pointer;
  // Answers false at once when the button is already up; otherwise true on motion, false on
  // release, and true with the pointer unchanged once the deadline passes.
  if (!g.open || !g.button) return false;
  for (;;) {
    while (!g.queue.Empty()) {
      Event e = g.queue.Take();
      if (e.kind == EventKind::MouseMoved || e.kind == EventKind::MouseUp) {
        Track(e);
        where = g.pointer;
        return e.kind == EventKind::MouseMoved;
      }
      // Other events are set aside in order, for TakeQueued to serve later.
      g.held.push_back(e);
    }
    Flush_Desktop();
    // Each pass flushes and runs the idle procedure, so feedback drawn during tracking shows.
    if (trackingIdle != nullptr) trackingIdle();
    int64_t wait = kTrackPollMillis;
    if (deadline >= 0) {
      const int64_t left = deadline - g.backend->now();
      if (left <= 0) return true;
      wait = std::min(wait, left);
    }
    if (g.backend->pollEvents(g.queue, wait) < 0 && g.queue.Empty()) {
      // A script that has run out cannot release the button; do it for it.
      g.button = false;
      return false;
    }
  }
}

}  // namespace

bool StillDown_Desktop(EventPoint& where) { return WaitPointer(where, -1); }

bool StillDownWithin_Desktop(EventPoint& where, int64_t timeoutMillis) {
  // On a closed desktop WaitPointer answers false before the deadline matters.
  return WaitPointer(where, g.open ? g.backend->now() + std::max<int64_t>(timeoutMillis, 0) : 0);
}

void InstallTrackingIdle_Desktop(void (*idle)()) { trackingIdle = idle; }

IdleProc_Desktop TrackingIdle_Desktop() { return trackingIdle; }

bool DragWindow_Desktop(int32_t id, EventPoint start) {
  Window* w = Find(id);
  if (w == nullptr) return false;
  // The content moves by the pointer's offset from start, with the pointer held 4 pixels inside
  // the window area. With content left 40, start.h 50 and the pointer at 700 on a 640-wide screen,
  // h is 636 and left becomes 626.
  const Rect original = w->content;
  const Rect area = WindowArea_Desktop();
  EventPoint p;
  for (;;) {
    const bool down = StillDown_Desktop(p);
    const int32_t h = std::clamp(p.h, area.left + 4, area.right - 4);
    const int32_t v = std::clamp(p.v, area.top + 4, area.bottom - 4);
    // A window disposed during the wait ends the drag with false.
    if (Find(id) == nullptr) return false;
    MoveWindow_Desktop(id, original.left + h - start.h, original.top + v - start.v);
    if (!down) break;
  }
  w = Find(id);
  // WindowMoved is posted, and true answered, only when the window ended somewhere else.
  if (w == nullptr || w->content == original) return false;
  PostNotice(EventKind::WindowMoved, *w);
  return true;
}

bool GrowWindow_Desktop(int32_t id, EventPoint start, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                        int32_t maxHeight) {
  Window* w = Find(id);
  if (w == nullptr) return false;
  // Minimums are at least 1; maximums lie between the minimum and kMaxSurfaceSide.
  minWidth = std::max(minWidth, 1);
  minHeight = std::max(minHeight, 1);
  maxWidth = std::clamp(maxWidth, minWidth, kMaxSurfaceSide);
  maxHeight = std::clamp(maxHeight, minHeight, kMaxSurfaceSide);
  const int32_t width0 = w->content.right - w->content.left;
  const int32_t height0 = w->content.bottom - w->content.top;
  EventPoint p;
  for (;;) {
    const bool down = StillDown_Desktop(p);
    // The starting size plus the pointer's offset, clamped: a width of 200, start.h 300 and the
    // pointer at 250 give 150, raised to a minimum of 180.
    const int32_t width = std::clamp(width0 + p.h - start.h, minWidth, maxWidth);
    const int32_t height = std::clamp(height0 + p.v - start.v, minHeight, maxHeight);
    w = Find(id);
    if (w == nullptr) return false;
    // Resizes only on a real change, since each resize invalidates the whole content.
    if (width != w->content.right - w->content.left || height != w->content.bottom - w->content.top) {
      SizeWindow_Desktop(id, width, height);
    }
    if (!down) break;
  }
  if (w->content.right - w->content.left == width0 && w->content.bottom - w->content.top == height0) return false;
  PostNotice(EventKind::WindowResized, *w);
  return true;
}

bool TrackBox_Desktop(int32_t id, EventPoint start, WindowPart part) {
  Window* w = Find(id);
  if (w == nullptr) return false;
  if (part != WindowPart::GoAway && part != WindowPart::ZoomIn && part != WindowPart::ZoomOut) return false;
  // The box is fixed at the start and drawn pressed only while the pointer is inside it and the
  // button is down.
  const Rect box = BoxOf(*w, part);
  EventPoint p = start;
  bool inside = PointInRect(p.h, p.v, box);
  for (;;) {
    w->pressed = inside ? part : WindowPart::Desk;
    // Marked dirty on each pass; the flush in WaitPointer shows the change.
    Dirty(box);
    const bool down = StillDown_Desktop(p);
    w = Find(id);
    if (w == nullptr) return false;
    inside = PointInRect(p.h, p.v, box);
    if (!down) break;
  }
  w->pressed = WindowPart::Desk;
  Dirty(box);
  // Only the close box posts a notice; what a zoom does is left to the caller.
  if (inside && part == WindowPart::GoAway) PostNotice(EventKind::WindowClosed, *w);
  return inside;
}

// ---- Bell

void Beep_Desktop() {
  // Counted even while closed; the count resets whenever the state does.
  ++g.beeps;
  if (g.open) g.backend->beep();
}

int64_t BeepCount_Desktop() { return g.beeps; }

// ---- Text

int32_t DrawLabel_Desktop(Surface& s, const Rect& clip, int32_t x, int32_t baseline, std::string_view text, Pixel color) {
  TextDraw_Font how;
  how.surface = &s;
  how.clip = IntersectRect(clip, s.Bounds());
  how.x = x;
  how.y = baseline;
  how.font = kSystemFont_Font;
  how.size = 12;
  // System font at size 12; LabelWidth_Desktop measures with the same font and size, so widths
  // match what is drawn.
  how.transfer = TextTransfer::Or;
  how.fore = color;
  return DrawText_Font(how, text);
}

int32_t LabelWidth_Desktop(std::string_view text) { return TextWidth_Font(kSystemFont_Font, 12, 0, text); }
