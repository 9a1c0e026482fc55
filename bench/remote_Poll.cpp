// The batch link as a controlling program meets it. BM_QueryRoundTrip: a
// client in this process writes command blocks holding "Query" the way
// tools/batch_client.py does and times each until the reply block of the
// same number is complete, while a thread runs the receiver's main loop
// (a poll, then sleep until the next poll is due). The first exchange sets
// the poll period with "SetSleep "; the benchmark prints the median and the
// 95th percentile in milliseconds and x_period, the 95th percentile in poll
// periods (wanted: at most 2). BM_IdlePoll: batches of 1000 polls that find
// no new block are timed alternately with batches of 1000 reads of 64 bytes
// of the same command file; it prints x_pread, their ratio (wanted: at most 2).
// BM_SeqBlockBatch: one block of 100 "SetSeqBlock " lines, each carrying a
// channel record of the pool as 800 binhex characters, timed like the
// "Query" round trip at the poll period given; x_period as above (wanted: at
// most 2).
#include "BenchScratch.h"
#include "base/RealTime.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommProcs.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kBatch = 1000;

// The client's side: plain file calls on the two files.
void WriteBlock(const std::string& file, int32_t number, const std::string& lines) {
  char sig[16];
  std::snprintf(sig, sizeof sig, "-%08d\n", number);
  const std::string block = sig + lines;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) return;
  (void)!::pwrite(fd, block.data(), block.size(), 0);
  (void)!::ftruncate(fd, static_cast<off_t>(block.size()));
  (void)!::pwrite(fd, "+", 1, 0);
  ::close(fd);
}

bool ReplyDone(const std::string& file, int32_t number) {
  char sig[16];
  std::snprintf(sig, sizeof sig, "+%08d\n", number);
  char head[10] = {};
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return got == 10 && std::string(head, 10) == sig;
}

// The receiving side of the link in `folder`, on the real clock.
bool StartLink(const BenchScratch& folder) {
  InitModules_QBComm();
  Hooks_BatchComm hooks{};
  hooks.now = GetTime_RealTime;
  InstallHooks_BatchComm(hooks);
  SetPath_BatchComm(folder.Folder());
  WriteToTermIO_BatchComm = false;
  WriteBlock(folder.File("Y5Batch.In"), 0, "Started\n");
  return Startup_BatchComm(false, true, 1, 0);
}

// The receiving program: the link in a scratch folder, its main loop (a
// poll, then sleep until the next one is due) on a thread of its own.
class Receiver {
 public:
  Receiver() {
    started_ = StartLink(folder_);
    if (!started_) return;
    loop_ = std::thread([this] {
      while (!stop_.load()) {
        Process_BatchComm(Process_QBCommands, nullptr, nullptr);
        const double due = NextReadTime_BatchComm() - GetTime_RealTime();
        std::this_thread::sleep_for(std::chrono::duration<double>(std::clamp(due, 0.0005, 0.5)));
      }
    });
  }
  ~Receiver() {
    stop_ = true;
    if (loop_.joinable()) loop_.join();
    if (started_) Shutdown_BatchComm();
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  bool Started() const { return started_; }
  std::string In() const { return folder_.File("Y5Batch.In"); }
  std::string Out() const { return folder_.File("Y5Batch.Out"); }
  // Sends `lines` as the next command block; answers the seconds until its
  // reply block was complete.
  double Exchange(const std::string& lines) {
    number_ += 2;
    const auto t0 = Clock::now();
    WriteBlock(In(), number_, lines);
    while (!ReplyDone(Out(), number_) && Clock::now() - t0 < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

 private:
  const BenchScratch folder_{"remote"};
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::thread loop_;
  int32_t number_ = 0;
};

// Times `lines` as a command block at the poll period of state.range(0)
// milliseconds; prints the median and the 95th percentile in milliseconds and
// x_period, the 95th percentile in poll periods.
void TimeRoundTrips(benchmark::State& state, Receiver& receiver, const std::string& lines) {
  const double period = static_cast<double>(state.range(0)) / 1000.0;
  char sleep[64];
  std::snprintf(sleep, sizeof sleep, "SetSleep %g\n", period);
  receiver.Exchange(sleep);
  std::vector<double> trips;
  for (auto _ : state) {
    const double trip = receiver.Exchange(lines);
    trips.push_back(trip);
    state.SetIterationTime(trip);
  }
  std::sort(trips.begin(), trips.end());
  const double p95 = trips[std::min(trips.size() - 1, static_cast<size_t>(0.95 * static_cast<double>(trips.size())))];
  state.counters["p50_ms"] = trips[trips.size() / 2] * 1000.0;
  state.counters["p95_ms"] = p95 * 1000.0;
  state.counters["x_period"] = p95 / period;
}

void BM_QueryRoundTrip(benchmark::State& state) {
  Receiver receiver;
  if (!receiver.Started()) {
    state.SkipWithError("the link did not start");
    return;
  }
  TimeRoundTrips(state, receiver, "Query\nHeartbeat\n");
}
BENCHMARK(BM_QueryRoundTrip)->Arg(100)->Arg(10)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SeqBlockBatch(benchmark::State& state) {
  InitModule_Stim();
  if (!GenDefPool_PgfPool()) {
    state.SkipWithError("no pool");
    return;
  }
  // The channel record as the program itself sends it.
  StartLine_BatchComm("GetSeqBlock 1,1,1,2");
  GetSeqBlock_QBCommProcs();
  const std::string head = "GetSeqBlock   ";
  const size_t at = OutputString_BatchComm.find(head);
  if (at == std::string::npos || Error_BatchComm != kNoError_BatchComm) {
    state.SkipWithError("no channel block");
    return;
  }
  const std::string line = "SetSeqBlock 1,1,1,2 " + OutputString_BatchComm.substr(at + head.size()) + "\n";
  std::string lines;
  for (int32_t i = 0; i < 100; ++i) lines += line;
  lines += "Heartbeat\n";
  std::string reply;
  {
    Receiver receiver;
    if (!receiver.Started()) {
      state.SkipWithError("the link did not start");
      return;
    }
    TimeRoundTrips(state, receiver, lines);
    // The last reply block answers every line.
    if (std::FILE* f = std::fopen(receiver.Out().c_str(), "rb")) {
      char chunk[4096];
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) reply.append(chunk, n);
      std::fclose(f);
    }
  }
  size_t done = 0;
  for (size_t p = reply.find("SetSeqBlock  2, Done"); p != std::string::npos; p = reply.find("SetSeqBlock  2, Done", p + 1))
    ++done;
  if (done != 100) state.SkipWithError("not every record was taken");
}
BENCHMARK(BM_SeqBlockBatch)->Arg(100)->Arg(10)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

double fakeNow = 0.0;

void BM_IdlePoll(benchmark::State& state) {
  const BenchScratch folder("remote");
  if (!StartLink(folder)) {
    state.SkipWithError("the link did not start");
    return;
  }
  // Every poll is due: the clock moves a second per reading.
  Hooks_BatchComm hooks{};
  hooks.now = [] { return fakeNow += 1.0; };
  InstallHooks_BatchComm(hooks);
  const int fd = ::open((folder.Folder() + "Y5Batch.In").c_str(), O_RDONLY);
  char bytes[64];
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int32_t i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(Process_BatchComm(Process_QBCommands, nullptr, nullptr));
    mine += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    for (int32_t i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(::pread(fd, bytes, sizeof bytes, 0));
    yardstick += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  ::close(fd);
  Shutdown_BatchComm();
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["x_pread"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_IdlePoll);

}  // namespace
