// Device descriptors watched by the event loop: their procedures run on the
// main thread while the program waits for events, on both backends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/Desktop.h"
#include "platform/FdWatch.h"
#include "platform/HeadlessBackend.h"
#include "platform/tests/XvfbServer.h"

namespace {

// A nonblocking pipe: tests watch its read end and write bytes into the other end. CloseWriter
// sets the write end to -1, so the destructor does not close it a second time.
struct Pipe {
  int fds[2] = {-1, -1};
  // O_NONBLOCK lets Reader's single read return at once when no byte is waiting, instead of
  // stalling the main thread that dispatches it.
  Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    CloseWriter();
    if (fds[0] >= 0) close(fds[0]);
  }
  void CloseWriter() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  void Send(char c) { ASSERT_EQ(write(fds[1], &c, 1), 1); }
};

// What a watch procedure saw, filled in by Reader through its datum pointer; watch keeps the id
// from Watch_FdWatch so that Reader and TearDown can forget it.
struct Seen {
  int calls = 0;
  std::string bytes;
  bool hungUp = false;
  std::thread::id thread;
  int32_t watch = 0;
};

// The watch procedure: each call does one read of at most 64 bytes and records the calling thread,
// so any further waiting bytes are left for a later call.
void Reader(int32_t fd, int16_t revents, void* datum) {
  auto& seen = *static_cast<Seen*>(datum);
  ++seen.calls;
  seen.thread = std::this_thread::get_id();
  char buffer[64];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) seen.bytes.append(buffer, std::size_t(n));
  // A device gone: the owner forgets its descriptor, as the USB layer does.
  if (n == 0 || (revents & (POLLHUP | POLLERR))) {
    seen.hungUp = true;
    Unwatch_FdWatch(seen.watch);
  }
}

class FdWatchHeadless : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.virtualClock = GetParam();
    ASSERT_EQ(Open_Desktop(options), kDesktopOk);
  }
  void TearDown() override {
    Unwatch_FdWatch(seen.watch);
    Close_Desktop();
  }
  Seen seen;
};

TEST_P(FdWatchHeadless, InputRunsTheProcedureOnTheMainThreadDuringAWait) {
  Pipe p;
  seen.watch = Watch_FdWatch(p.fds[0], Reader, &seen);
  ASSERT_GT(seen.watch, 0);
  Event e;
  // With nothing written, a 20 ms wait reports no event and must not run the procedure.
  EXPECT_FALSE(WaitEvent_Desktop(e, 20));
  EXPECT_EQ(seen.calls, 0) << "nothing ready, nothing called";

  // Written from another thread, as a device would, while the loop waits.
  std::thread writer([&p] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p.Send('R');
  });
  const int64_t start = Now_Desktop();
  // On the virtual clock a wait takes no real time; the writer's does.
  for (int i = 0; i < 500 && seen.calls == 0; ++i) {
    // Up to 500 turns. On the virtual clock, the extra 5 ms real sleep per turn lets the writer's
    // 30 ms pass in about six turns; on the real clock each wait may block for up to 50 ms.
    WaitEvent_Desktop(e, 50);
    if (GetParam()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  writer.join();
  EXPECT_EQ(seen.bytes, "R");
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  if (!GetParam()) {
    EXPECT_LT(Now_Desktop() - start, 5000);
  }
}

TEST_P(FdWatchHeadless, AHangUpIsSeenOnceWhenTheOwnerForgetsTheDescriptor) {
  Pipe p;
  seen.watch = Watch_FdWatch(p.fds[0], Reader, &seen);
  p.Send('a');
  // Closing the write end after one byte makes the reader see end of file or a hang-up, on which
  // Reader forgets its own watch.
  p.CloseWriter();
  Event e;
  for (int i = 0; i < 10; ++i) WaitForInput_Desktop(10);
  EXPECT_EQ(seen.bytes, "a");
  EXPECT_TRUE(seen.hungUp);
  EXPECT_EQ(Count_FdWatch(), 0);
  const int calls = seen.calls;
  for (int i = 0; i < 5; ++i) WaitEvent_Desktop(e, 10);
  EXPECT_EQ(seen.calls, calls);
}

TEST_P(FdWatchHeadless, ARunningProcedureEndsTheWaitEarlyWithoutAnEvent) {
  // Only the real clock is checked: the 3000 ms wait must end before 1000 ms because the ready
  // pipe's procedure ran, and it still reports no event.
  if (GetParam()) GTEST_SKIP() << "the virtual clock never waits";
  Pipe p;
  seen.watch = Watch_FdWatch(p.fds[0], Reader, &seen);
  p.Send('x');
  Event e;
  const int64_t start = Now_Desktop();
  EXPECT_FALSE(WaitEvent_Desktop(e, 3000));
  EXPECT_EQ(seen.bytes, "x");
  EXPECT_LT(Now_Desktop() - start, 1000);
}

INSTANTIATE_TEST_SUITE_P(Clock, FdWatchHeadless, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Virtual" : "Real"; });

// Runs without a desktop and calls Dispatch_FdWatch directly; a negative descriptor or a null
// procedure is refused with id 0.
TEST(FdWatch, RefusesBadWatchesAndCopesWithChangesFromProcedures) {
  EXPECT_EQ(Watch_FdWatch(-1, Reader, nullptr), 0);
  EXPECT_EQ(Watch_FdWatch(0, nullptr, nullptr), 0);
  Pipe a, b;
  Seen first, second;
  // The first procedure forgets the second watch before it runs.
  Seen* pair[2] = {&first, &second};
  // Drains pipe a byte by byte, so its one byte gives first.calls of 1, then forgets the second
  // watch through the pair passed as datum.
  first.watch = Watch_FdWatch(a.fds[0], [](int32_t fd, int16_t, void* d) {
    auto* both = static_cast<Seen**>(d);
    char c;
    while (read(fd, &c, 1) == 1) ++both[0]->calls;
    Unwatch_FdWatch(both[1]->watch);
  }, pair);
  second.watch = Watch_FdWatch(b.fds[0], Reader, &second);
  a.Send('1');
  b.Send('2');
  // Both pipes are ready, yet the test expects the second procedure never to run: the first runs
  // before it, and its unwatch takes effect within the same dispatch.
  EXPECT_EQ(Dispatch_FdWatch(100, -1) & kRan_FdWatch, kRan_FdWatch);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(Count_FdWatch(), 1);
  Unwatch_FdWatch(first.watch);
  EXPECT_EQ(Count_FdWatch(), 0);
}

TEST(FdWatchX11, InputRunsTheProcedureWhileTheX11LoopWaits) {
  XvfbServer xvfb;
  if (!xvfb.Started()) GTEST_SKIP() << "Xvfb could not be started";
  xvfb.UseAsDisplay();
  DesktopOptions options;
  options.backend = "x11";
  options.width = 320;
  options.height = 240;
  ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
  Pipe p;
  Seen seen;
  seen.watch = Watch_FdWatch(p.fds[0], Reader, &seen);
  std::thread writer([&p] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.Send('X');
  });
  Event e;
  const int64_t start = Now_Desktop();
  while (seen.calls == 0 && Now_Desktop() - start < 5000) WaitEvent_Desktop(e, 1000);
  writer.join();
  EXPECT_EQ(seen.bytes, "X");
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  Unwatch_FdWatch(seen.watch);
  Close_Desktop();
}

}  // namespace
