#include "base/UserQueue.h"

#include <array>

namespace {

constexpr int kSlots = 50;
std::array<AfterProc_UserQueue, kSlots> slots{};

}  // namespace

void InitModule_UserQueue() { slots.fill(nullptr); }

bool InstallAfterProc_UserQueue(AfterProc_UserQueue procedure) {
  if (!procedure) return false;
  for (AfterProc_UserQueue p : slots) {
    if (p == procedure) return true;
  }
  for (AfterProc_UserQueue& p : slots) {
    if (!p) {
      p = procedure;
      return true;
    }
  }
  return false;
}

bool RemoveAfterProc_UserQueue(AfterProc_UserQueue procedure) {
  bool held = false;
  for (AfterProc_UserQueue& p : slots) {
    if (procedure && p == procedure) {
      p = nullptr;
      held = true;
    }
  }
  return held;
}

void ExecuteAfterStack_UserQueue() {
  for (int i = kSlots - 1; i >= 0; --i) {
    if (AfterProc_UserQueue p = slots[i]) {
      // Emptied before the call: a procedure registered during the call may
      // land in this very slot and must not be wiped afterwards.
      slots[i] = nullptr;
      p();
    }
  }
}
