// Emulated time: one atomic counter for the virtual modes, an origin for Real.
#include "hardware/EmuClock.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex clockLock;
EmuClockMode mode = EmuClockMode::Virtual;  // guarded by clockLock
int64_t virtualNs = 0;                       // guarded by clockLock
int64_t stepNs = 1000;                       // guarded by clockLock
int64_t realOriginNs = 0;                    // guarded by clockLock: host time of emulated 0

int64_t HostNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Must be called with clockLock held. In Real mode the time is host time minus the origin, so
// moving the origin back moves time on.
int64_t NowLocked() {
  if (mode == EmuClockMode::Real) {
    return HostNs() - realOriginNs;
  }
  return virtualNs;
}

}  // namespace

// `realOriginNs` is left as it is; in Virtual mode it is never read, and SetMode_EmuClock
// recomputes it on entering Real.
void Reset_EmuClock() {
  std::lock_guard<std::mutex> guard(clockLock);
  mode = EmuClockMode::Virtual;
  virtualNs = 0;
  stepNs = 1000;
}

void SetMode_EmuClock(EmuClockMode newMode, int64_t step) {
  std::lock_guard<std::mutex> guard(clockLock);
  // The time under the old mode is carried over. For example, at virtual 5000 ns, switching to
  // Real sets the origin to host now minus 5000, so Now_EmuClock reads 5000 at once.
  const int64_t now = NowLocked();
  if (newMode == EmuClockMode::Real) {
    realOriginNs = HostNs() - now;
  } else {
    virtualNs = now;
  }
  mode = newMode;
  stepNs = step < 1 ? 1 : step;
}

EmuClockMode Mode_EmuClock() {
  std::lock_guard<std::mutex> guard(clockLock);
  return mode;
}

void AdvanceClock_EmuClock(int64_t ns) {
  std::lock_guard<std::mutex> guard(clockLock);
  // Zero counts as a negative step: nothing moves.
  if (ns <= 0) return;
  if (mode == EmuClockMode::Real) {
    realOriginNs -= ns;
  } else {
    virtualNs += ns;
  }
}

void AdvanceTo_EmuClock(int64_t ns) {
  std::lock_guard<std::mutex> guard(clockLock);
  // Only the shortfall is added, so time already run by the host in Real mode is not counted
  // again.
  const int64_t behind = ns - NowLocked();
  if (behind <= 0) return;
  if (mode == EmuClockMode::Real) {
    realOriginNs -= behind;
  } else {
    virtualNs += behind;
  }
}

int64_t Now_EmuClock() {
  std::lock_guard<std::mutex> guard(clockLock);
  return NowLocked();
}

int64_t Tick_EmuClock() {
  std::lock_guard<std::mutex> guard(clockLock);
  // Virtual mode returns an unchanged time, and Real mode the host-driven time; only Stepped moves
  // time here.
  if (mode == EmuClockMode::Stepped) {
    virtualNs += stepNs;
  }
  return NowLocked();
}
