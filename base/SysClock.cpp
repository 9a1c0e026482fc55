#include "base/SysClock.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

constexpr double kTicksPerSecond = 60.1667;
constexpr double kPollingPart = 0.02;

timespec Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

}  // namespace

bool IsLittleEndian() { return std::endian::native == std::endian::little; }

double ElapsedSeconds() {
  const timespec ts = Now();
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

uint32_t TicksOfSeconds_SysClock(double seconds) {
  if (!(seconds > 0.0)) return 0;
  const double ticks = std::trunc(seconds * kTicksPerSecond);
  return static_cast<uint32_t>(std::fmod(ticks, 4294967296.0));
}

uint32_t Tick_Count() { return TicksOfSeconds_SysClock(ElapsedSeconds()); }

void Mach_Sleep(double seconds) {
  if (!(seconds > 0.0)) return;
  timespec deadline = Now();
  const double whole = std::floor(seconds);
  // Sleeps of more than a few decades are not meant; keep time_t from overflowing.
  deadline.tv_sec += static_cast<time_t>(std::fmin(whole, 1e9));
  deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  // An absolute deadline, so a signal that interrupts the sleep does not make
  // it longer when it is resumed.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void SleepSeconds(double seconds) { Mach_Sleep(seconds); }

double SleepPartOfWait_SysClock(double seconds) {
  return seconds > kPollingPart ? seconds - kPollingPart : 0.0;
}

void WaitSeconds(double seconds) {
  if (!(seconds > 0.0)) return;
  const double deadline = ElapsedSeconds() + seconds;
  const double sleepPart = SleepPartOfWait_SysClock(seconds);
  if (sleepPart > 0.0) SleepSeconds(sleepPart);
  while (ElapsedSeconds() < deadline) {
  }
}
