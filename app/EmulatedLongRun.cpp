#include "app/EmulatedLongRun.h"

#include "base/RealTime.h"
#include "base/SysClock.h"
#include "hardware/EmuClock.h"
#include "interface/Kyv44Tools.h"
#include "interface/VexaBoards.h"
#include "kyv44/Kyv44Clock.h"
#include "platform/Backend.h"
#include "platform/Desktop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

// Each call to an emulated device takes this long while the span lasts: about
// what a register access through the interface costs, so that a driver
// polling for data sees it arrive.
constexpr int64_t kCallNs = 20'000;

int32_t depth = 0;
// The thread that runs the span. Other threads that wait meanwhile, such as
// a unit's polling thread, sleep on the host's clock: were their waits to
// move the emulated clock too, they would spin and drive it on as fast as the
// host lets them, and the run's readings would depend on the host's load.
std::atomic<std::thread::id> runner{};

void EmulatedWait(double seconds) {
  if (std::this_thread::get_id() != runner.load()) {
    SleepSeconds(seconds);
    return;
  }
  if (seconds > 0) AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

// The links' clock moves with the emulated one while a timed span lasts,
// from the host's time at its start; other threads keep the host's.
double spanStart = 0;
int64_t spanStartNs = 0;

double EmulatedNow() {
  if (std::this_thread::get_id() != runner.load()) return GetTime_RealTime();
  return spanStart + static_cast<double>(Now_EmuClock() - spanStartNs) * 1e-9;
}

// The unit driver's polling delays move the clock by 10 ms at most each, so
// that an acquisition runs at most that far past its end.
void EmulatedPoll(double seconds) { EmulatedWait(std::min(seconds, 1e-2)); }

bool VirtualClock() {
  const Backend* backend = IsOpen_Desktop() ? Backend_Desktop() : nullptr;
  return backend != nullptr && (backend->capabilities() & kCapVirtualClock) != 0;
}

}  // namespace

void Begins_EmulatedLongRun() {
  if (depth > 0) {
    ++depth;
    return;
  }
  // Only the emulator's start puts its clock on the host's.
  if (Mode_EmuClock() != EmuClockMode::Real || !VirtualClock()) return;
  depth = 1;
  runner.store(std::this_thread::get_id());
  SetMode_EmuClock(EmuClockMode::Stepped, kCallNs);
  InstallClock_VexaBoards({EmulatedWait, nullptr});
  InstallSystemDelay_Kyv44(EmulatedPoll);
  InstallSettleWait_Kyv44Tools(EmulatedWait);
}

void BeginsTimed_EmulatedLongRun() {
  Begins_EmulatedLongRun();
  if (depth != 1 || std::this_thread::get_id() != runner.load()) return;
  spanStart = GetTime_RealTime();
  spanStartNs = Now_EmuClock();
  InstallClock_VexaBoards({EmulatedWait, EmulatedNow});
}

void Ends_EmulatedLongRun() {
  if (depth == 0 || --depth > 0) return;
  // Back on the host's clock from where the run left the devices, and the
  // links sleep through their waits again, as the emulator's start set them.
  SetMode_EmuClock(EmuClockMode::Real);
  InstallClock_VexaBoards({SleepSeconds, nullptr});
  InstallSystemDelay_Kyv44(nullptr);
  InstallSettleWait_Kyv44Tools(nullptr);
}
