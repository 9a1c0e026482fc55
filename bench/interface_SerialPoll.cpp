// One periodic call of the serial terminal: 1023 characters waiting on the
// line (a pseudo-terminal plays a device at 115200 baud, about 11,500
// characters a second, so a call every 0.1 s finds about a thousand), taken
// by Read_SerialPort as the terminal does: in reads of up to 256 bytes, none
// larger than the room left in its buffer (byte by byte this took 1.7 ms,
// 425 times the plain read; now about 14 us, 3 times).
//
// Each call is timed alternately with a plain read() of the same bytes in one
// system call, and the benchmark prints x_plain, its time over the plain
// read's time.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "interface/SIO.h"
#include "interface/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kChars = 1023;

int master = -1;
std::string slave;

void ListPty(std::vector<PortPath_SIO>& ports) { ports = {{"bench", slave}}; }

// Writes the characters and waits until the line has passed them all on.
void Feed(int readable, const std::string& text) {
  if (write(master, text.data(), text.size()) != ssize_t(text.size())) std::abort();
  int waiting = 0;
  for (int i = 0; i < 1000 && waiting < int(text.size()); ++i) {
    pollfd p{readable, POLLIN, 0};
    poll(&p, 1, 1);
    // FIONREAD counts what the line discipline holds for the reader.
    if (ioctl(readable, FIONREAD, &waiting) != 0) std::abort();
  }
}

void BM_ReadPeriodic(benchmark::State& state) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
  slave = ptsname(master);
  InstallLister_SIO(ListPty);
  InitModule_SerialPort();
  LineSettings_SerialPort settings;
  GetDefaults_SerialPort(settings);
  settings.speed = 12;
  settings.xonXoff = 0;
  if (!Open_SerialPort(1, "bench", settings)) std::abort();
  // A second descriptor on the same line for the yardstick and for counting.
  const int plainFd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (plainFd < 0) std::abort();
  const std::string text(kChars, 'q');
  char buffer[kChars + 2];
  std::vector<char> plain(kChars);
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    Feed(plainFd, text);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    int32_t count = 0;
    Read_SerialPort(1, buffer, count);
    const auto t1 = Clock::now();
    if (count != kChars) state.SkipWithError("not every character arrived");
    state.PauseTiming();
    Feed(plainFd, text);
    const auto t2 = Clock::now();
    if (read(plainFd, plain.data(), plain.size()) != ssize_t(plain.size())) state.SkipWithError("plain read short");
    const auto t3 = Clock::now();
    state.ResumeTiming();
    mine += std::chrono::duration<double>(t1 - t0).count();
    yardstick += std::chrono::duration<double>(t3 - t2).count();
  }
  state.SetItemsProcessed(state.iterations() * kChars);
  state.counters["x_plain"] = yardstick > 0.0 ? mine / yardstick : 0.0;
  close(plainFd);
  CloseAllPorts_SerialPort();
  InstallLister_SIO(nullptr);
  close(master);
}
BENCHMARK(BM_ReadPeriodic)->Unit(benchmark::kMicrosecond);

}  // namespace
