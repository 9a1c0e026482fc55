/*
 * Keeps one process-wide wait function in an atomic pointer. Kyv44_SystemDelay calls that function
 * when one is installed, and otherwise sleeps until an absolute deadline on CLOCK_MONOTONIC.
 */
#include "kyv44/Kyv44Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

std::atomic<void (*)(double)> gWait{nullptr};

}  // namespace

void InstallSystemDelay_Kyv44(void (*wait)(double seconds)) { gWait.store(wait); }

bool HasInstalledDelay_Kyv44() { return gWait.load() != nullptr; }

void Kyv44_SystemDelay(double seconds) {
  if (seconds < 0.001) seconds = 0.001;
  if (void (*wait)(double) = gWait.load()) {
    wait(seconds);
    return;
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto whole = static_cast<time_t>(seconds);
  deadline.tv_sec += whole;
  deadline.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // Because the deadline is absolute, a sleep cut short by a signal can simply be restarted
  // without lengthening the total wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}
