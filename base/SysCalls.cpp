#include "base/SysCalls.h"

#include "platform/FileSys.h"
#include "platform/MacRoman.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

void CountOnly(int16_t) {}

std::atomic<int32_t> beeps{0};
std::atomic<void (*)(int16_t)> beepProc{CountOnly};

constexpr std::size_t kLongestPath = 1024;

}  // namespace

void Sys_Beep(int16_t duration) {
  ++beeps;
  beepProc.load()(duration);
}

int32_t BeepCount_SysCalls() { return beeps; }

void InstallBeepProc_SysCalls(void (*beep)(int16_t duration)) { beepProc = beep ? beep : CountOnly; }

double FreeDiskBytes(const char* path) {
  if (!path || std::strlen(path) > kLongestPath) return 0.0;
  double bytes = 0.0;
  return FreeBytes_FileSys(path, bytes) == kNoError_FileSys ? bytes : 0.0;
}

bool ApplicationStart(const char* path, const char*, bool) {
  if (!path || *path == '\0') return false;
  std::string native = MacRomanToUtf8(path);
  char* argv[] = {native.data(), nullptr};
  // Its own session, so that the launched program outlives a terminal hang-up
  // of ours and does not get our keyboard signals.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int failed = posix_spawn(&child, native.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  // Nobody waits for the launched program; reap it so it leaves no zombie.
  try {
    std::thread([child] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return true;
}
