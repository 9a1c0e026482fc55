/*
 * Implements equality of event records, posting to and taking from the bounded queue, and the kind
 * names used in traces. Post merges motion: a MouseMoved arriving behind another MouseMoved
 * overwrites it, so a burst of motion holds a single slot at the tail.
 */
#include "platform/Events.h"

bool operator==(const Event& a, const Event& b) noexcept {
  return a.kind == b.kind && a.keyCode == b.keyCode && a.character == b.character && a.active == b.active &&
         a.modifiers == b.modifiers && a.window == b.window && a.clickCount == b.clickCount && a.width == b.width &&
         a.height == b.height && a.where == b.where && a.when == b.when;
}

bool EventQueue::Post(const Event& e) {
  // This check comes before the capacity check, so merging succeeds even on a full queue. For
  // example, 1024 events ending in motion plus a new motion still gives 1024, and nothing is
  // counted as dropped.
  if (e.kind == EventKind::MouseMoved && !events_.empty() && events_.back().kind == EventKind::MouseMoved) {
    events_.back() = e;
    return true;
  }
  if (events_.size() >= kCapacity) {
    ++dropped_;
    return false;
  }
  events_.push_back(e);
  return true;
}

// Precondition: the queue is not empty. Calling front on an empty deque is undefined, so callers
// test Empty first.
Event EventQueue::Take() {
  Event e = events_.front();
  events_.pop_front();
  return e;
}

const char* KindName_Events(EventKind kind) noexcept {
  switch (kind) {
    case EventKind::Null: return "null";
    case EventKind::MouseDown: return "mouseDown";
    case EventKind::MouseUp: return "mouseUp";
    case EventKind::KeyDown: return "keyDown";
    case EventKind::KeyUp: return "keyUp";
    case EventKind::AutoKey: return "autoKey";
    case EventKind::Update: return "update";
    case EventKind::Activate: return "activate";
    case EventKind::SuspendResume: return "suspendResume";
    case EventKind::MouseMoved: return "mouseMoved";
    case EventKind::WindowMoved: return "windowMoved";
    case EventKind::WindowResized: return "windowResized";
    case EventKind::WindowClosed: return "windowClosed";
    case EventKind::ScreenResized: return "screenResized";
    case EventKind::QuitRequest: return "quitRequest";
  }
  return "?";
}
