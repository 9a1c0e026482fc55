/*
 * Keeps the current cursor shape and the number last shown, animates the wait and watch cursors
 * through numbered cursor frames, and turns pointer positions into real coordinates of a drawing
 * area. Each setter records its shape; Show records a number only when the cursor layer accepts
 * it. The wait and watch setters share one frame deadline, so switching between them within a
 * second does not advance a frame. Read_Mouse samples the live pointer and buttons;
 * ReadEvent_Mouse uses the current event and reports only mouse-down events.
 */
#include "shell/Mouse.h"

#include "base/RealTime.h"
#include "platform/Cursors.h"
#include "platform/Desktop.h"
#include "shell/MacEnv.h"

namespace {

// First cursor numbers of the wait and watch animations; each runs through eight frames, first to
// first plus 7.
constexpr int32_t kFirstWait = 3000;
constexpr int32_t kFirstWatch = 4000;
constexpr int32_t kEditCursor = 5002;

CursorShape shape = CursorShape::Arrow;
int32_t waitFrame = kFirstWait;
int32_t watchFrame = kFirstWatch;
int32_t crossNumber = kFirstCrossHairCursor;
// Seconds on Now's clock before which the wait or watch cursor may not advance.
double frameTime = 0.0;
double crossTime = 0.0;
bool helpMode = false;
int32_t shown = kArrowCursor;

// The desktop's clock, so that a headless desktop animates on virtual time.
double Now() { return IsOpen_Desktop() ? double(Now_Desktop()) / 1000.0 : GetTime_RealTime(); }

void Show(int32_t number) {
  // A cursor the layer rejects leaves the recorded number unchanged.
  if (SetCursor_Cursors(number) == 0) shown = number;
}

// Only the no-modifier case sets bit 1: shift with command gives 34, not 35.
MouseButtons ButtonsOf(uint16_t modifiers) {
  MouseButtons b = 0;
  if (modifiers & kCommandKey) b |= 32;
  if (modifiers & kShiftKey) b |= 2;
  if (modifiers & kCapsLockKey) b |= 4;
  if (modifiers & kOptionKey) b |= 8;
  if (modifiers & kControlKey) b |= 16;
  return b == 0 ? MouseButtons(1) : b;
}

Port* ReadingPort(GraphicsWindow w) {
  // An offscreen child area is read through its parent's port.
  if (w->offscreen && w->parent) w = w->parent;
  return w->port;
}

// Inverts the real scaling, x = h / xFactor - xOffset: with factor 2 and offset 10, h 100 gives
// 40. x and y are set even when the point lies outside; the result tells whether it lies strictly
// inside the area's bounds.
bool ToScaling(GraphicsWindow scaling, int32_t h, int32_t v, double& x, double& y) {
  x = h / scaling->real.xFactor - scaling->real.xOffset;
  y = v / scaling->real.yFactor - scaling->real.yOffset;
  return scaling->left < h && h < scaling->right && scaling->top < v && v < scaling->bottom;
}

}  // namespace

CursorShape GetCursorShape_Mouse() { return shape; }

int32_t CursorNumber_Mouse() { return shown; }

void SetCursorShape_Mouse(CursorShape s) {
  // Asking for the present shape does nothing, so repeating Wait here does not animate; call
  // SetWaitCursor_Mouse for that.
  if (s == shape) return;
  switch (s) {
    case CursorShape::Wait:
      SetWaitCursor_Mouse();
      break;
    case CursorShape::Watch:
      SetWatchCursor_Mouse();
      break;
    case CursorShape::Edit:
      SetEditCursor_Mouse();
      break;
    case CursorShape::CrossHair:
      SetCrossCursor_Mouse();
      break;
    default:
      SetArrowCursor_Mouse();
      break;
  }
}

void SetArrowCursor_Mouse() {
  // The help arrow is used only while help mode is on and that cursor exists.
  Show(helpMode && CursorExists_Cursors(kHelpArrowCursor) ? kHelpArrowCursor : kArrowCursor);
  shape = CursorShape::Arrow;
}

void SetWaitCursor_Mouse() {
  const double now = Now();
  // Coming from another shape restarts at the first frame; within the shape a frame advances once
  // the deadline has passed, and otherwise the call returns untouched.
  if (shape != CursorShape::Wait) {
    waitFrame = kFirstWait;
  } else if (now >= frameTime) {
    ++waitFrame;
  } else {
    return;
  }
  if (waitFrame >= kFirstWait + 8) waitFrame = kFirstWait;
  // A missing frame leaves the cursor as it was, but the shape and deadline still change.
  if (CursorExists_Cursors(waitFrame)) Show(waitFrame);
  shape = CursorShape::Wait;
  frameTime = now + 1.0;
}

void SetWatchCursor_Mouse() {
  const double now = Now();
  // Unlike the wait cursor, the watch advances whenever the deadline has passed, even when coming
  // from another shape, and it never restarts at the first frame.
  if (now >= frameTime) {
    ++watchFrame;
  } else if (shape == CursorShape::Watch) {
    return;
  }
  if (watchFrame > kFirstWatch + 7) watchFrame = kFirstWatch;
  if (CursorExists_Cursors(watchFrame)) Show(watchFrame);
  shape = CursorShape::Watch;
  frameTime = now + 1.0;
}

void SetWaitOrWatchCursor_Mouse() {
  if (shape == CursorShape::Watch) {
    SetWatchCursor_Mouse();
  } else {
    SetWaitCursor_Mouse();
  }
}

void SetEditCursor_Mouse() {
  // Falls back to the I-beam; if neither cursor exists, shape and cursor stay as they were.
  if (CursorExists_Cursors(kEditCursor)) {
    Show(kEditCursor);
  } else if (CursorExists_Cursors(kIBeamCursor)) {
    Show(kIBeamCursor);
  } else {
    return;
  }
  shape = CursorShape::Edit;
}

void SetCrossCursor_Mouse() {
  Show(CursorExists_Cursors(crossNumber) ? crossNumber : kCrossCursor);
  shape = CursorShape::CrossHair;
}

void SelectCrossCursor_Mouse(int32_t n, bool animate) {
  if (animate) {
    const double now = Now();
    // Animation moves to the next cross-hair at most every half second; otherwise n picks the
    // frame counted from the first.
    if (crossTime < now) {
      crossTime = now + 0.5;
      ++crossNumber;
    }
  } else {
    crossNumber = kFirstCrossHairCursor + n;
  }
  // Running past the last existing cross-hair wraps to the first.
  if (!CursorExists_Cursors(crossNumber)) crossNumber = kFirstCrossHairCursor;
  SetCrossCursor_Mouse();
}

void SetHelpCursor_Mouse(bool on) {
  helpMode = on;
  // Only a visible arrow is redrawn; any other shape takes the help setting at its next arrow.
  if (shape == CursorShape::Arrow) SetArrowCursor_Mouse();
}

void Show_Mouse() { ShowCursor_Cursors(); }

void Hide_Mouse() { HideCursor_Cursors(); }

bool ButtonDown_Mouse() { return Button_Desktop(); }

bool WaitButtonUp_Mouse() {
  EventPoint p;
  // Polls until the button is released or the desktop reports it no longer down; the result is
  // false in every case.
  while (Button_Desktop() && StillDown_Desktop(p)) {
  }
  return false;
}

bool Read_Mouse(GraphicsWindow window, GraphicsWindow scaling, double& x, double& y, MouseButtons& buttons) {
  if (!window || !scaling) return false;
  Port* port = ReadingPort(window);
  const EventPoint global = Pointer_Desktop();
  Point p{global.h, global.v};
  if (port) GlobalToLocal_Painter(*port, p);
  // Modifiers are reported only while the button is down; a released button gives 0.
  buttons = Button_Desktop() ? ButtonsOf(Modifiers_Desktop()) : 0;
  return ToScaling(scaling, p.h, p.v, x, y);
}

bool ReadEvent_Mouse(GraphicsWindow window, GraphicsWindow scaling, double& x, double& y, MouseButtons& buttons) {
  if (!window || !scaling) return false;
  if (window->offscreen && window->parent) window = window->parent;
  if (scaling->offscreen && scaling->parent) scaling = scaling->parent;
  // Any event other than mouse-down gives no position and buttons 0.
  if (theEvent_MacEnv.kind != EventKind::MouseDown) {
    buttons = 0;
    return false;
  }
  Point p{theEvent_MacEnv.where.h, theEvent_MacEnv.where.v};
  if (window->port) GlobalToLocal_Painter(*window->port, p);
  buttons = ButtonsOf(theEvent_MacEnv.modifiers);
  return ToScaling(scaling, p.h, p.v, x, y);
}

void Initialize_Mouse() {
  InitCursor_Cursors();
  waitFrame = kFirstWait;
  watchFrame = kFirstWatch;
  crossNumber = kFirstCrossHairCursor;
  frameTime = 0.0;
  crossTime = 0.0;
  shape = CursorShape::Arrow;
  // The arrow number is recorded before it is set, so it stays recorded even if the cursor layer
  // refuses it.
  shown = kArrowCursor;
  SetArrowCursor_Mouse();
}
