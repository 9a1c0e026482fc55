// Desktop events as plain structs, and the queue the backends fill.
//
// A backend turns whatever its window system delivers (X events, lines of an
// event script, calls from a test) into these records; the desktop classifies
// and hands them to the event layer above. Keys carry a Mac-style virtual key
// code, a Mac OS Roman character and the classic modifier word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// The numbering follows the classic event kinds so that traces read familiar.
enum class EventKind : uint8_t {
  Null = 0,  // no event (not "None": X11 headers define that name)
  MouseDown = 1,
  MouseUp = 2,
  KeyDown = 3,
  KeyUp = 4,
  AutoKey = 5,
  Update = 6,
  Activate = 8,         // `active` tells activate from deactivate
  SuspendResume = 15,   // `active` true: resumed, false: suspended
  MouseMoved = 20,      // consumed by tracking loops; never handed to callers of WaitEvent
  WindowMoved = 21,     // the window was dragged by its title bar
  WindowResized = 22,   // grown or zoomed
  WindowClosed = 23,    // close box clicked and released inside
  ScreenResized = 24,   // the screen itself changed size (the X window was resized)
  QuitRequest = 25,     // the window system asked the program to end
};

// The classic modifier word. Bit 0 on an activate event marks activation; the
// button bit is set while the button is UP, as the old event records had it.
enum : uint16_t {
  kActiveFlag = 0x0001,
  kButtonUpFlag = 0x0080,
  kCommandKey = 0x0100,
  kShiftKey = 0x0200,
  kCapsLockKey = 0x0400,
  kOptionKey = 0x0800,
  kControlKey = 0x1000,
  kModifierKeys = kCommandKey | kShiftKey | kCapsLockKey | kOptionKey | kControlKey,
};

struct EventPoint {
  int32_t h = 0;
  int32_t v = 0;
};

constexpr bool operator==(const EventPoint& a, const EventPoint& b) noexcept { return a.h == b.h && a.v == b.v; }

struct Event {
  EventKind kind = EventKind::Null;
  uint8_t keyCode = 0;     // virtual key code for key events
  uint8_t character = 0;   // Mac OS Roman character for key events
  bool active = false;     // activate / resume
  uint16_t modifiers = 0;  // classic modifier word at the time of the event
  int32_t window = 0;      // desktop window id for window events, 0 otherwise
  int32_t clickCount = 0;  // mouse down: 1 single, 2 double, 3 triple ...
  int32_t width = 0;       // ScreenResized / WindowResized: the new size
  int32_t height = 0;
  EventPoint where;        // global position of the pointer
  int64_t when = 0;        // milliseconds on the backend's clock
};

bool operator==(const Event& a, const Event& b) noexcept;

// Intervals the event layer needs, in milliseconds and in ticks (1/60 s).
constexpr int32_t kDoubleClickMillis = 500;
constexpr int32_t kCaretBlinkMillis = 533;
constexpr int32_t DoubleClickTicks_Events() noexcept { return kDoubleClickMillis * 60 / 1000; }
constexpr int32_t CaretBlinkTicks_Events() noexcept { return kCaretBlinkMillis * 60 / 1000; }

// Clicks closer than this (sum of horizontal and vertical distance) and within
// the double-click interval count as one multiple click.
constexpr int32_t kMultiClickSlop = 6;

// A first-in first-out queue with a fixed capacity, so a flood of motion from
// the window system cannot grow memory without bound. Motion events replace a
// motion event at the tail instead of queueing behind it.
class EventQueue {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // False when the queue is full; the event is then dropped and counted.
  bool Post(const Event& e);
  bool Empty() const noexcept { return events_.empty(); }
  bool Full() const noexcept { return events_.size() >= kCapacity; }
  std::size_t Size() const noexcept { return events_.size(); }
  const Event& Front() const { return events_.front(); }
  Event Take();
  void Clear() noexcept { events_.clear(); }
  uint64_t Dropped() const noexcept { return dropped_; }

 private:
  std::deque<Event> events_;
  uint64_t dropped_ = 0;
};

// Short name of a kind for traces and test messages.
const char* KindName_Events(EventKind kind) noexcept;
