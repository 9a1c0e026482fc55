// One poll of the serial terminal with 1023 characters waiting on the line:
// it takes what one poll may (511 bytes), turns them into the escaped
// last-input line and leaves the rest for the next poll. Each poll is timed
// alternately with Read_SerialPort of the same number of bytes on a line
// holding the same text, and the benchmark prints x_read, its time over the
// plain read's.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "interface/SIO.h"
#include "interface/SerialPort.h"
#include "settings/Setup.h"
#include "solutions/SerialDialog.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kChars = 1023;
constexpr int32_t kPoll = 511;

int master = -1;
std::string slave;

void ListPty(std::vector<PortPath_SIO>& ports) { ports = {{"bench", slave}}; }

// Empties the line, then writes the characters and waits until the line has
// passed them all on.
void Feed(int readable, const std::string& text) {
  tcflush(readable, TCIFLUSH);
  if (write(master, text.data(), text.size()) != ssize_t(text.size())) std::abort();
  int waiting = 0;
  for (int i = 0; i < 1000 && waiting < int(text.size()); ++i) {
    pollfd p{readable, POLLIN, 0};
    poll(&p, 1, 1);
    if (ioctl(readable, FIONREAD, &waiting) != 0) std::abort();
  }
}

void BM_TerminalPoll(benchmark::State& state) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
  slave = ptsname(master);
  InstallLister_SIO(ListPty);
  InitModule_SerialPort();
  InitModule_SerialDialog();
  DefaultState_SerialDialog();
  SerialParams_SerialDialog.lineSettings[0] = 12;
  SerialParams_SerialDialog.lineSettings[4] = 0;
  Settings_Setup.SerialOn = 1;
  Settings_Setup.SerialWrite = false;
  if (!SwitchPort_SerialDialog() || !OpenPort_SerialDialog()) std::abort();
  const int other = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other < 0) std::abort();
  const std::string text(kChars, 'q');
  char buffer[kPoll + 2];
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    Feed(other, text);
    LastInput_SerialDialog[0] = '\0';
    state.ResumeTiming();
    const auto t0 = Clock::now();
    PeriodicTask_SerialDialog();
    const auto t1 = Clock::now();
    state.PauseTiming();
    const int32_t taken = StrRef::FromC(LastInput_SerialDialog).length();
    if (taken != kPoll) {
      std::fprintf(stderr, "the poll took %d characters\n", taken);
      std::abort();
    }
    Feed(other, text);
    const auto t2 = Clock::now();
    int32_t count = 0;
    Read_SerialPort(1, StrVar(buffer), count);
    const auto t3 = Clock::now();
    if (count != kPoll) {
      std::fprintf(stderr, "the read took %d characters\n", count);
      std::abort();
    }
    state.ResumeTiming();
    mine += std::chrono::duration<double>(t1 - t0).count();
    yardstick += std::chrono::duration<double>(t3 - t2).count();
  }
  state.SetItemsProcessed(state.iterations() * kPoll);
  state.counters["x_read"] = yardstick > 0.0 ? mine / yardstick : 0.0;
  close(other);
  Shutdown_SerialDialog();
  InstallLister_SIO(nullptr);
  close(master);
}
BENCHMARK(BM_TerminalPoll)->Unit(benchmark::kMicrosecond);

}  // namespace
