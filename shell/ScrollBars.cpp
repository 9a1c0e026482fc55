/*
 * Draws and operates the two scroll bars of an editor window as plain rectangles in the window's
 * port, and maps between a bar's value range and its pixel track. Update_ScrollBars reads the
 * editor's position through the installed hooks into each bar's value and maximum.
 * Track_ScrollBars turns a mouse-down into one of two things. It can be arrow or page steps,
 * repeated by a desktop idle procedure while the button stays down. Or it can be a thumb drag that
 * moves the editor once the button is released. The hook table, the tracking flag and the held
 * part are module state shared by every terminal; while tracking is set, Update changes values but
 * leaves maximum and activity alone.
 */
#include "shell/ScrollBars.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Desktop.h"
#include "shell/MacEnv.h"

// Thickness of a bar, and also the length of each arrow box and of the thumb; every geometry
// function reads it at call time, so changing it moves all of them together.
int32_t ScrollBarWidth_ScrollBars = 16;

namespace {

// Delay before the first repeat of a held arrow or page part, in the desktop's milliseconds; later
// repeats follow at kRepeatMillis.
constexpr int64_t kFirstRepeatMillis = 300;
constexpr int64_t kRepeatMillis = 50;

// Default hooks stand for an editor with no text that ignores every request: the default position
// has zero lines and zero height, so Update sees no range and leaves the bars inactive.
void NoPosition(ScrollTerminal, EditorPosition_ScrollBars& p) { p = EditorPosition_ScrollBars{}; }
void NoLine(ScrollTerminal, int32_t) {}
void NoScrolled(ScrollTerminal) {}

EditorHooks_ScrollBars editor{NoPosition, NoLine, NoLine, NoLine, NoScrolled};

// Set for the whole of Track_ScrollBars, so the Update calls made while a part is held or dragged
// change only values and do not reset maximum or reactivate a bar under the pointer.
bool tracking = false;

// The arrow or page part being held, for the repeat that runs while the
// desktop waits for the pointer.
struct Held {
  ScrollTerminal terminal = nullptr;
  ScrollBarControl* bar = nullptr;
  ScrollPart part = ScrollPart::None;
  int64_t nextRepeat = 0;
};
// Holds a bar only while Track_ScrollBars waits for the button's release; at other times
// RepeatWhileHeld finds a null bar and does nothing.
Held held;

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double x) { return int32_t(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

// Track of a bar between its arrows, along its length.
void TrackSpan(const ScrollBarControl& bar, int32_t& start, int32_t& length) {
  // Example: a vertical bar from top 0 to bottom 200 with width 16 has a track starting at 16 and
  // 168 pixels long.
  const int32_t w = ScrollBarWidth_ScrollBars;
  if (bar.horizontal) {
    start = bar.rect.left + w;
    length = bar.rect.right - bar.rect.left - 2 * w;
  } else {
    start = bar.rect.top + w;
    length = bar.rect.bottom - bar.rect.top - 2 * w;
  }
}

// A thumb needs an active bar with a non-empty range and a track longer than the thumb; otherwise
// only the frame and arrows are drawn, and clicks between the arrows hit nothing.
bool HasThumb(const ScrollBarControl& bar) {
  int32_t start, length;
  TrackSpan(bar, start, length);
  return bar.active && bar.maximum > bar.minimum && length > ScrollBarWidth_ScrollBars;
}

int32_t ThumbStart(const ScrollBarControl& bar) {
  int32_t start, length;
  TrackSpan(bar, start, length);
  // The thumb moves linearly over the track minus its own length. Example: track start 16 and
  // length 168 give span 152; with range 0..100 and value 50 the thumb starts at 16 + 50*152/100 =
  // 92. Callers check HasThumb first, which keeps maximum above minimum for the division, and the
  // 64-bit product keeps value times span from overflowing.
  const int32_t span = length - ScrollBarWidth_ScrollBars;
  const int32_t value = std::clamp(bar.value, bar.minimum, bar.maximum);
  return start + int32_t(int64_t(value - bar.minimum) * span / (bar.maximum - bar.minimum));
}

Rect ThumbRect(const ScrollBarControl& bar) {
  const int32_t t = ThumbStart(bar);
  const int32_t w = ScrollBarWidth_ScrollBars;
  if (bar.horizontal) return {t, bar.rect.top, t + w, bar.rect.bottom};
  return {bar.rect.left, t, bar.rect.right, t + w};
}

void Paint(Port& port, const Rect& r, Pixel p) {
  RGBForeColor_Painter(port, ToRGB(p));
  PaintRect_Painter(port, r);
}

void DrawArrow(Port& port, const Rect& box, int dir) {
  // dir 0 up, 1 down, 2 left, 3 right: a small filled triangle in the box.
  const int32_t cx = (box.left + box.right) / 2;
  const int32_t cy = (box.top + box.bottom) / 2;
  Point pts[3];
  switch (dir) {
    case 0:
      pts[0] = {cx, cy - 3}, pts[1] = {cx - 4, cy + 2}, pts[2] = {cx + 4, cy + 2};
      break;
    case 1:
      pts[0] = {cx, cy + 3}, pts[1] = {cx - 4, cy - 2}, pts[2] = {cx + 4, cy - 2};
      break;
    case 2:
      pts[0] = {cx - 3, cy}, pts[1] = {cx + 2, cy - 4}, pts[2] = {cx + 2, cy + 4};
      break;
    default:
      pts[0] = {cx + 3, cy}, pts[1] = {cx - 2, cy - 4}, pts[2] = {cx - 2, cy + 4};
      break;
  }
  RGBForeColor_Painter(port, ToRGB(kBlackPixel));
  PaintPoly_Painter(port, pts, 3);
}

// A missing bar, such as an absent horizontal one, or a terminal without a port is skipped; the
// desktop is told of the changed rectangle only for a real window id.
void Redraw(ScrollTerminal t, ScrollBarControl* bar) {
  if (!bar || !t->port) return;
  Draw_ScrollBars(*t->port, *bar);
  if (t->window > 0) ContentDrawn_Desktop(t->window, bar->rect);
}

// Both rectangles come from the port's current size, so this runs after every resize and before
// the bars are drawn.
void Place(ScrollTerminal t) {
  Rect v, h;
  Geometry_ScrollBars(t->port->portRect, v, h);
  if (t->verticalScrollBar) t->verticalScrollBar->rect = v;
  if (t->horizontalScrollBar) t->horizontalScrollBar->rect = h;
}

// A terminal counts as having bars when its vertical bar exists; the horizontal bar may be missing
// if its allocation failed, so every use of it checks for null.
bool Usable(ScrollTerminal t) { return t && t->verticalScrollBar && t->port; }

// Vertical steps go to the editor as scroll event codes, so the editor decides how far a line or a
// page moves. The horizontal bar moves the first column itself, by 1 or by half the window's
// columns (at least 1), and never below 0. Example: with 80 columns and first column 10, PageUp
// gives 10 - 40 = -30, clamped to 0.
void Act(ScrollTerminal t, ScrollBarControl& bar, ScrollPart part) {
  if (!bar.horizontal) {
    switch (part) {
      case ScrollPart::UpArrow:
        editor.scroll(t, 3);
        break;
      case ScrollPart::DownArrow:
        editor.scroll(t, 4);
        break;
      case ScrollPart::PageUp:
        editor.scroll(t, 42);
        break;
      case ScrollPart::PageDown:
        editor.scroll(t, 43);
        break;
      default:
        break;
    }
    return;
  }
  EditorPosition_ScrollBars pos;
  editor.position(t, pos);
  int32_t column = pos.firstColumn;
  const int32_t half = std::max(1, t->columns / 2);
  switch (part) {
    case ScrollPart::UpArrow:
      --column;
      break;
    case ScrollPart::DownArrow:
      ++column;
      break;
    case ScrollPart::PageUp:
      column -= half;
      break;
    case ScrollPart::PageDown:
      column += half;
      break;
    default:
      break;
  }
  column = std::max(0, column);
  if (column != pos.firstColumn) editor.setFirstColumn(t, column);
}

// Runs as the desktop's tracking idle procedure. It steps again only while the pointer is still
// over the part first pressed, so sliding off an arrow pauses the repeat without ending the track.
// Update after each step moves the thumb to match.
void RepeatWhileHeld() {
  if (!held.bar || Now_Desktop() < held.nextRepeat) return;
  held.nextRepeat = Now_Desktop() + kRepeatMillis;
  // The pointer arrives in global coordinates and the bar rectangles are local to the port, so it
  // is converted before the hit test.
  Point p{Pointer_Desktop().h, Pointer_Desktop().v};
  GlobalToLocal_Painter(*held.terminal->port, p);
  if (FindPart_ScrollBars(*held.bar, p.h, p.v) == held.part) {
    Act(held.terminal, *held.bar, held.part);
    Update_ScrollBars(held.terminal);
  }
}

// The value follows the pointer's offset along the bar from the mouse-down point, scaled by range
// over span and starting from the value at mouse-down. Example: span 152, range 100 and a 38-pixel
// drag give +25. More than 24 pixels outside the bar the thumb snaps back to its starting value.
// The loop draws once more after the release, so the final value is shown.
void TrackThumb(ScrollTerminal t, ScrollBarControl& bar, Point start) {
  const int32_t startValue = std::clamp(bar.value, bar.minimum, bar.maximum);
  int32_t trackStart, length;
  TrackSpan(bar, trackStart, length);
  // The floor of 1 keeps the division defined when the track is no longer than the thumb.
  const int32_t span = std::max(1, length - ScrollBarWidth_ScrollBars);
  EventPoint where;
  bool inside = true;
  for (;;) {
    const bool down = StillDown_Desktop(where);
    Point p{where.h, where.v};
    GlobalToLocal_Painter(*t->port, p);
    const int32_t delta = bar.horizontal ? p.h - start.h : p.v - start.v;
    const Rect slop{bar.rect.left - 24, bar.rect.top - 24, bar.rect.right + 24, bar.rect.bottom + 24};
    inside = PointInRect(p.h, p.v, slop);
    const int32_t value = inside ? startValue + int32_t(int64_t(delta) * (bar.maximum - bar.minimum) / span)
                                 : startValue;
    bar.value = std::clamp(value, bar.minimum, bar.maximum);
    Redraw(t, &bar);
    if (!down) break;
  }
  // Released outside the slop area: the bar already shows its starting value again, and the editor
  // is not told anything.
  if (!inside) return;
  if (bar.horizontal) {
    editor.setFirstColumn(t, bar.value);
  } else {
    editor.setPosition(t, int32_t((bar.value + 1) / t->scrollScale));
  }
}

}  // namespace

// Each missing hook is replaced on its own, so every call site can use the table without a null
// check.
void InstallEditorHooks_ScrollBars(EditorHooks_ScrollBars hooks) {
  editor.position = hooks.position ? hooks.position : NoPosition;
  editor.setPosition = hooks.setPosition ? hooks.setPosition : NoLine;
  editor.setFirstColumn = hooks.setFirstColumn ? hooks.setFirstColumn : NoLine;
  editor.scroll = hooks.scroll ? hooks.scroll : NoLine;
  editor.setScrolled = hooks.setScrolled ? hooks.setScrolled : NoScrolled;
}

// The horizontal bar takes a quarter of the width left of the grow box (a = width - w + 2), but at
// least (w-1)*4 pixels, or all of a when a is smaller. Example with w 16: rect 0..400 gives a 386
// and l 96, so the left edge is 290; rect 0..100 gives a 86, l raised to 60, left 26.
int32_t LeftPosition_ScrollBars(const Rect& rect) {
  const int32_t w = ScrollBarWidth_ScrollBars;
  const int32_t a = rect.right - rect.left - w + 2;
  int32_t l = a / 4;
  if (l < (w - 1) * 4) l = std::min((w - 1) * 4, a);
  return rect.left + a - l;
}

// Both bars reach one pixel past the port's edge so their frames fall on the window border, and
// both stop short of the corner grow box. Example: port 0,0,400,300 with w 16 gives vertical
// {385,-1,401,286} and horizontal {290,285,386,301}.
void Geometry_ScrollBars(const Rect& r, Rect& vertical, Rect& horizontal) {
  const int32_t w = ScrollBarWidth_ScrollBars;
  vertical = {r.right - w + 1, r.top - 1, r.right + 1, r.bottom - w + 2};
  horizontal = {LeftPosition_ScrollBars(r), r.bottom - w + 1, r.right - w + 2, r.bottom + 1};
}

// Hidden, inactive and empty bars, and points outside the bar, answer None. Inside, the first and
// last w pixels are the arrows; UpArrow and DownArrow also stand for left and right on a
// horizontal bar. Between the arrows the thumb splits the track into PageUp before it and PageDown
// after it.
ScrollPart FindPart_ScrollBars(const ScrollBarControl& bar, int32_t h, int32_t v) {
  if (!bar.visible || !bar.active || bar.maximum <= bar.minimum || !PointInRect(h, v, bar.rect)) {
    return ScrollPart::None;
  }
  const int32_t w = ScrollBarWidth_ScrollBars;
  const int32_t along = bar.horizontal ? h : v;
  const int32_t first = bar.horizontal ? bar.rect.left : bar.rect.top;
  const int32_t last = bar.horizontal ? bar.rect.right : bar.rect.bottom;
  if (along < first + w) return ScrollPart::UpArrow;
  if (along >= last - w) return ScrollPart::DownArrow;
  if (!HasThumb(bar)) return ScrollPart::None;
  const int32_t thumb = ThumbStart(bar);
  if (along < thumb) return ScrollPart::PageUp;
  if (along >= thumb + w) return ScrollPart::PageDown;
  return ScrollPart::Thumb;
}

// The caller's clip, colour, pattern and mode are saved and restored, so drawing a bar leaves the
// port's state as it found it. Widening the clip to the whole port draws the bar even when the
// caller had clipped elsewhere. An inactive or empty bar shows as a framed white rectangle with no
// arrows.
void Draw_ScrollBars(Port& port, const ScrollBarControl& bar) {
  if (!bar.visible) return;
  const Rect savedClip = port.clipRect;
  const RGBColor savedFore = port.fore;
  const Pattern savedPattern = port.penPattern;
  const Transfer savedMode = port.penMode;
  SetClip_Painter(port, port.portRect);
  PenMode_Painter(port, Transfer::Copy);
  PenPat_Painter(port, kBlackPattern);
  const Rect& r = bar.rect;
  Paint(port, r, kWhitePixel);
  RGBForeColor_Painter(port, ToRGB(kBlackPixel));
  FrameRect_Painter(port, r);
  if (bar.active && bar.maximum > bar.minimum) {
    const int32_t w = ScrollBarWidth_ScrollBars;
    Rect a, b;
    if (bar.horizontal) {
      a = {r.left, r.top, r.left + w, r.bottom};
      b = {r.right - w, r.top, r.right, r.bottom};
    } else {
      a = {r.left, r.top, r.right, r.top + w};
      b = {r.left, r.bottom - w, r.right, r.bottom};
    }
    FrameRect_Painter(port, a);
    FrameRect_Painter(port, b);
    DrawArrow(port, a, bar.horizontal ? 2 : 0);
    DrawArrow(port, b, bar.horizontal ? 3 : 1);
    if (HasThumb(bar)) {
      // The gray track is inset one pixel across the bar, so it does not paint over the frame's
      // sides.
      Rect track = bar.horizontal ? Rect{a.right, r.top + 1, b.left, r.bottom - 1}
                                  : Rect{r.left + 1, a.bottom, r.right - 1, b.top};
      PenPat_Painter(port, kGrayPattern);
      RGBForeColor_Painter(port, ToRGB(kBlackPixel));
      PaintRect_Painter(port, track);
      PenPat_Painter(port, kBlackPattern);
      const Rect thumb = ThumbRect(bar);
      Paint(port, thumb, kWhitePixel);
      RGBForeColor_Painter(port, ToRGB(kBlackPixel));
      FrameRect_Painter(port, thumb);
    }
  }
  port.penPattern = savedPattern;
  port.penMode = savedMode;
  RGBForeColor_Painter(port, savedFore);
  SetClip_Painter(port, savedClip);
}

// Only the tracking state is reset; installed editor hooks stay as they are.
void InitModule_ScrollBars() {
  tracking = false;
  held = Held{};
}

// Does nothing when the bars already exist. If the vertical allocation fails nothing is made; if
// only the horizontal one fails, the terminal keeps a vertical bar alone.
void Create_ScrollBars(ScrollTerminal t) {
  if (!t || !t->port || t->verticalScrollBar) return;
  t->verticalScrollBar = new (std::nothrow) ScrollBarControl();
  if (!t->verticalScrollBar) return;
  t->horizontalScrollBar = new (std::nothrow) ScrollBarControl();
  if (t->horizontalScrollBar) t->horizontalScrollBar->horizontal = true;
  Place(t);
  Redraw(t, t->verticalScrollBar);
  Redraw(t, t->horizontalScrollBar);
}

// The pointers are cleared, so a second call deletes nothing and Usable then reports that no bars
// exist.
void Dispose_ScrollBars(ScrollTerminal t) {
  if (!t) return;
  delete t->verticalScrollBar;
  delete t->horizontalScrollBar;
  t->verticalScrollBar = nullptr;
  t->horizontalScrollBar = nullptr;
}

void Resize_ScrollBars(ScrollTerminal t) {
  if (!Usable(t)) return;
  Place(t);
  Redraw(t, t->verticalScrollBar);
  Redraw(t, t->horizontalScrollBar);
}

// Bars become visible only while the desktop reports the program in the foreground. Hiding a bar
// erases its rectangle and reports that area as drawn.
void Show_ScrollBars(ScrollTerminal t, bool show) {
  if (!Usable(t)) return;
  const bool visible = show && InForeground_Desktop();
  for (ScrollBarControl* bar : {t->verticalScrollBar, t->horizontalScrollBar}) {
    if (!bar) continue;
    bar->visible = visible;
    if (visible) {
      Redraw(t, bar);
    } else {
      EraseRect_Painter(*t->port, bar->rect);
      if (t->window > 0) ContentDrawn_Desktop(t->window, bar->rect);
    }
  }
}

void Update_ScrollBars(ScrollTerminal t) {
  if (!Usable(t) || !InForeground_Desktop()) return;
  EditorPosition_ScrollBars pos;
  editor.position(t, pos);
  ScrollBarControl& v = *t->verticalScrollBar;
  int32_t n = pos.lines - pos.height;
  if (n <= 0) {
    v.active = false;
  } else {
    int32_t value = pos.firstLine;
    if (n > 255) {
      t->scrollScale = 256.0 / n;
      value = RoundHalfAway(t->scrollScale * value);
      n = 255;
    } else {
      t->scrollScale = 1.0;
    }
    v.value = value - 1;
    if (!tracking) {
      v.maximum = n;
      v.active = true;
    }
  }
  if (ScrollBarControl* h = t->horizontalScrollBar) {
    // 254 or more columns disables the horizontal bar; otherwise its range is 0 up to the column
    // count and its value is the first column shown.
    if (t->columns >= 254) {
      h->active = false;
    } else {
      h->value = pos.firstColumn;
      if (!tracking) {
        h->maximum = t->columns;
        h->active = true;
      }
    }
  }
  // A window behind others takes its values without drawing.
  if (FrontWindow_Desktop() == t->window) {
    Redraw(t, t->verticalScrollBar);
    Redraw(t, t->horizontalScrollBar);
  }
}

// Answers false when the click hits no active part of either bar, leaving the event to the caller;
// the vertical bar is tested first. The click position comes from the current event in
// theEvent_MacEnv. After a thumb drag or a hold, Update resynchronizes the bars and setScrolled is
// called.
bool Track_ScrollBars(ScrollTerminal t) {
  if (!Usable(t)) return false;
  Point p{theEvent_MacEnv.where.h, theEvent_MacEnv.where.v};
  GlobalToLocal_Painter(*t->port, p);
  ScrollBarControl* bar = nullptr;
  ScrollPart part = ScrollPart::None;
  for (ScrollBarControl* b : {t->verticalScrollBar, t->horizontalScrollBar}) {
    if (!b) continue;
    part = FindPart_ScrollBars(*b, p.h, p.v);
    if (part != ScrollPart::None) {
      bar = b;
      break;
    }
  }
  if (!bar) return false;
  tracking = true;
  if (part == ScrollPart::Thumb) {
    TrackThumb(t, *bar, p);
  } else {
    Act(t, *bar, part);
    // The first repeat comes 300 ms after the initial step. The empty loop only polls the button
    // while the desktop runs RepeatWhileHeld as its idle procedure. Removing the idle procedure
    // and clearing held afterwards stops stale repeats from firing.
    held = Held{t, bar, part, Now_Desktop() + kFirstRepeatMillis};
    InstallTrackingIdle_Desktop(RepeatWhileHeld);
    EventPoint where;
    while (StillDown_Desktop(where)) {
    }
    InstallTrackingIdle_Desktop(nullptr);
    held = Held{};
  }
  tracking = false;
  Update_ScrollBars(t);
  editor.setScrolled(t);
  return true;
}
