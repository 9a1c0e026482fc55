// The polling thread's rings and steps against a scripted FIFO.
#include "JvtFixture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace jvttest {
namespace {

// Guards all of the fake FIFO state below, because the polling thread started by Start_ADTimerTask
// calls the fake procs while the test body refills them and reads them back.
std::mutex fakeLock;
int32_t fakeAvailable = 0;
// Each sample read is the next integer, so FIFO sample i always holds value i; with 4 channels
// this makes frame k of channel c equal 4k + c, which is what ReadFrames checks.
int32_t nextValue = 0;
std::vector<int32_t> readCalls;
std::vector<int16_t> written;
std::vector<std::pair<int32_t, bool>> writeCalls;
// Atomic because the test thread sets it while the polling thread reads it outside fakeLock.
std::atomic<int32_t> readDelayMs{0};

int32_t FakeAvailable() {
  const std::lock_guard<std::mutex> guard(fakeLock);
  return fakeAvailable;
}

void FakeRead(int16_t* buffer, int32_t count) {
  // The delay comes before taking the lock, so a slow read does not block FakeAvailable or Reads
  // on the test thread.
  if (readDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs));
  const std::lock_guard<std::mutex> guard(fakeLock);
  for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<int16_t>(nextValue++);
  fakeAvailable -= count;
  readCalls.push_back(count);
}

void FakeWrite(const int16_t* buffer, int32_t count, bool, bool last) {
  const std::lock_guard<std::mutex> guard(fakeLock);
  written.insert(written.end(), buffer, buffer + count);
  writeCalls.emplace_back(count, last);
}

bool FakeFailed() {
  return false;
}

void Provide(int32_t samples) {
  const std::lock_guard<std::mutex> guard(fakeLock);
  fakeAvailable += samples;
}

class TimerTaskThreadTest : public JvtTest {
 protected:
  void SetUp() override {
    JvtTest::SetUp();
    // The fakes are globals that keep their values from one test to the next, so each test starts
    // them at zero.
    fakeAvailable = 0;
    nextValue = 0;
    readCalls.clear();
    written.clear();
    writeCalls.clear();
    readDelayMs = 0;
    InstallFifoProcs_ADTimerTask({FakeAvailable, FakeRead, FakeWrite, FakeFailed});
    // Every ring slot starts at a value that no ReadFrames check in these tests expects, so a slot
    // the thread never wrote fails the comparison.
    for (int32_t i = 0; i < 400; ++i) ring_[i] = static_cast<int16_t>(1000 + i);
  }
  void TearDown() override {
    Stop_ADTimerTask();
    JvtTest::TearDown();
  }

  // Runs one transfer step on the test thread and returns the number of samples waiting unread in
  // the ring, not just the ones moved by this step; the lost count is dropped.
  int32_t Step(bool* overflow = nullptr) {
    bool o = false;
    int32_t lost = 0;
    const int32_t n = GetAvailableData_ADTimerTask(o, lost);
    if (overflow != nullptr) *overflow = o;
    return n;
  }

  int32_t Reads() {
    const std::lock_guard<std::mutex> guard(fakeLock);
    int32_t n = 0;
    for (int32_t r : readCalls) n += r;
    return n;
  }

  // 4 channels, compression 1: frame k of channel c holds sample 4k + c.
  void ReadFrames(int32_t frames, int32_t firstFrame) {
    // Each channel buffer is preset to -1, so a frame that is not delivered fails the check.
    std::vector<int16_t> ch[4];
    int16_t* buffers[4];
    for (int c = 0; c < 4; ++c) {
      ch[c].assign(static_cast<size_t>(frames), -1);
      buffers[c] = ch[c].data();
    }
    int32_t count = frames;
    ReadData_ADTimerTask(count, 1, 1, 4, 4, buffers);
    ASSERT_EQ(count, frames);
    for (int32_t k = 0; k < frames; ++k) {
      for (int c = 0; c < 4; ++c) ASSERT_EQ(ch[c][k], (firstFrame + k) * 4 + c) << k << " " << c;
    }
  }

  // Every Start call in this fixture passes 400 as the ring size; the array is 40 samples longer
  // than that.
  int16_t ring_[400 + 40] = {};
};

TEST_F(TimerTaskThreadTest, PeriodIsAnEighthOfAFifoFillAtMostFiftyMs) {
  // 0x3FFF + 1 = 16384 samples × 10 µs = 0.16384 s, and an eighth of that is 0.02048 s; at 100 µs
  // an eighth would be 0.2048 s, so the 0.05 s cap applies.
  EXPECT_NEAR(Period_ADTimerTask(0x3FFF, 10e-6), 0.02048, 1e-12);
  EXPECT_DOUBLE_EQ(Period_ADTimerTask(0x3FFF, 100e-6), 0.05);
}

TEST_F(TimerTaskThreadTest, StepMovesWholeFramesOnly) {
  // With 10 samples available and 4 channels, only 2 whole frames (8 samples) are taken, and 2
  // samples stay in the FIFO.
  ASSERT_EQ(Start_ADTimerTask(ring_, 1000, 0, 0, 400, 4, 1e-3, 4, false), 0);
  Provide(10);
  EXPECT_EQ(Step(), 8);
  EXPECT_EQ(Reads(), 8);
  EXPECT_EQ(FakeAvailable(), 2);
}

TEST_F(TimerTaskThreadTest, ReadsAcrossTheEndOfTheRing) {
  // The 400-sample ring holds 100 frames, and the first 70 frames fill slots 0 to 279.
  ASSERT_EQ(Start_ADTimerTask(ring_, 100000, 0, 0, 400, 4, 1e-3, 4, true), 0);
  Provide(70 * 4);
  EXPECT_EQ(Step(), 280);
  ReadFrames(70, 0);
  Provide(100 * 4);  // 30 frames to the end of the ring, 70 from its start
  EXPECT_EQ(Step(), 400);
  // The next 50 frames are frames 90 to 99 from ring slots 360 to 399, then frames 100 to 139 from
  // slot 0.
  ReadFrames(20, 70);  // all from the older part
  ReadFrames(50, 90);  // 10 from the end, 40 from the start
  ReadFrames(30, 140);
  EXPECT_EQ(Step(), 0);
}

TEST_F(TimerTaskThreadTest, ReadOfFiftyFramesSplitsThirtyAndTwenty) {
  ASSERT_EQ(Start_ADTimerTask(ring_, 100000, 0, 0, 400, 4, 1e-3, 4, true), 0);
  Provide(70 * 4);
  Step();
  ReadFrames(70, 0);
  Provide(100 * 4);
  Step();
  ReadFrames(50, 70);
}

TEST_F(TimerTaskThreadTest, AppendSplitsAtTheEndOfTheOutputRing) {
  // 50 frames of stimulus, all preloaded into the interface.
  ASSERT_EQ(Start_ADTimerTask(ring_, 0, 200, 200, 400, 4, 1e-3, 4, true), 0);
  std::vector<int16_t> ch[4];
  const int16_t* buffers[4];
  auto fill = [&](int32_t frames, int32_t first) {
    for (int c = 0; c < 4; ++c) {
      ch[c].resize(static_cast<size_t>(frames));
      for (int32_t k = 0; k < frames; ++k) ch[c][k] = static_cast<int16_t>((first + k) * 4 + c);
      buffers[c] = ch[c].data();
    }
  };
  fill(40, 0);
  // 50 preloaded + 40 appended = 90 frames, which leaves 10 frames before the end of the output
  // ring.
  ASSERT_TRUE(AppendData_ADTimerTask(40, 1, 4, buffers));  // fits before the end
  Provide(90 * 4);
  Step();
  ReadFrames(90, 0);
  fill(30, 40);
  ASSERT_TRUE(AppendData_ADTimerTask(30, 1, 4, buffers));  // 10 frames, then 20 at the start
  Provide(30 * 4);
  Step();
  // The polling thread may still be running, so the recorded writes are read under the lock.
  const std::lock_guard<std::mutex> guard(fakeLock);
  ASSERT_EQ(written.size(), 280u);
  for (int32_t i = 0; i < 280; ++i) ASSERT_EQ(written[i], i) << i;
  ASSERT_EQ(writeCalls.size(), 3u);
  // The first 160-sample write carries all 40 appended frames; in the second step the run is split
  // at the ring end into 40 and 80 samples, and only the final write of that step has last set.
  EXPECT_EQ(writeCalls[0], std::make_pair(160, true));
  EXPECT_EQ(writeCalls[1], std::make_pair(40, false));
  EXPECT_EQ(writeCalls[2], std::make_pair(80, true));
}

TEST_F(TimerTaskThreadTest, AppendIsRefusedWhenItCannotBeHeld) {
  ASSERT_EQ(Start_ADTimerTask(ring_, 0, 200, 0, 400, 4, 1e-3, 4, true), 0);
  // 60 zeros per channel cover the 51-frame request at compression 1.
  const int16_t zeros[60] = {};
  const int16_t* buffers[4] = {zeros, zeros, zeros, zeros};
  EXPECT_FALSE(AppendData_ADTimerTask(51, 1, 4, buffers));  // 50 frames free
  EXPECT_TRUE(AppendData_ADTimerTask(50, 1, 4, buffers));
  ASSERT_EQ(Start_ADTimerTask(ring_, 0, 200, 0, 400, 4, 1e-3, 4, false), 0);
  EXPECT_FALSE(AppendData_ADTimerTask(1, 1, 4, buffers));  // not continuous
}

TEST_F(TimerTaskThreadTest, FixedLengthStopsAtItsTotals) {
  // A total of 40 input samples and 20 output samples: of the 100 provided, the step reads only
  // 40, and all 20 output samples go out in one write marked last.
  ASSERT_EQ(Start_ADTimerTask(ring_, 40, 20, 0, 400, 4, 1e-3, 4, false), 0);
  Provide(100);
  EXPECT_EQ(Step(), 40);
  EXPECT_EQ(Reads(), 40);
  const std::lock_guard<std::mutex> guard(fakeLock);
  ASSERT_EQ(writeCalls.size(), 1u);
  EXPECT_EQ(writeCalls[0], std::make_pair(20, true));
}

TEST_F(TimerTaskThreadTest, FullRingTakesWhatFitsAndReportsOverflow) {
  ASSERT_EQ(Start_ADTimerTask(ring_, 100000, 0, 0, 400, 4, 1e-3, 4, true), 0);
  // 90 frames are unread, so only 10 of the next 20 fit; their 40 samples stay in the FIFO.
  Provide(90 * 4);
  Step();
  Provide(20 * 4);
  bool overflow = false;
  EXPECT_EQ(Step(&overflow), 400);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(Overflows_ADTimerTask(), 1);
  EXPECT_TRUE(IsRunning_ADTimerTask());
  EXPECT_EQ(FakeAvailable(), 40);
  ReadFrames(100, 0);
}

TEST_F(TimerTaskThreadTest, StopWhileIdleDoesNothing) {
  Stop_ADTimerTask();
  EXPECT_FALSE(IsRunning_ADTimerTask());
  // A null ring makes Start return -3 and leaves no thread running.
  EXPECT_EQ(Start_ADTimerTask(nullptr, 1, 1, 0, 400, 4, 1e-3, 4, false), -3);
  EXPECT_FALSE(IsRunning_ADTimerTask());
}

// A stop waits for the step under way to finish and ends the thread
// without cancelling it: every sample read from the FIFO is in the ring and
// the lock is free afterwards.
TEST_F(TimerTaskThreadTest, StopLetsTheStepFinishAndFreesTheLock) {
  ASSERT_EQ(Start_ADTimerTask(ring_, 100000, 0, 0, 400, 4, 1e-3, 4, true), 0);
  // Each read now takes 30 ms, which keeps the thread inside a step for longer.
  readDelayMs = 30;
  Provide(40);
  // Polls for up to about 1 s (200 × 5 ms) until the thread has recorded a read.
  for (int i = 0; i < 200 && Reads() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Stop_ADTimerTask();
  EXPECT_FALSE(IsRunning_ADTimerTask());
  // All 40 samples read from the FIFO were kept.
  EXPECT_EQ(Reads(), 40);
  readDelayMs = 0;
  bool overflow = true;
  int32_t lost = -1;
  // This call can only return if the lock was released; it reports the 40 samples (10 frames) the
  // thread put in the ring.
  EXPECT_EQ(GetAvailableData_ADTimerTask(overflow, lost), 40);
  ReadFrames(10, 0);
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

// Reports an error from inside the step and says the FIFO is empty.
int32_t FailingAvailable() {
  ReportErrorString_JVT("inside the step");
  return 0;
}

using TimerTaskLockThreadTest = JvtTest;

// An error met inside a transfer step, even on the main thread, reaches
// the notebook only after the step has let go of the polling lock.
TEST_F(TimerTaskLockThreadTest, ErrorsInsideAStepWaitUntilTheLockIsFree) {
  SetBoardType_JVT(1);
  InstallFifoProcs_ADTimerTask({FailingAvailable, FakeRead, FakeWrite, FakeFailed});
  int16_t ring[64] = {};
  ASSERT_EQ(Start_ADTimerTask(ring, 100, 0, 0, 64, 4, 1e-3, 4, true), 0);
  bool overflow = false;
  int32_t lost = 0;
  GetAvailableData_ADTimerTask(overflow, lost);
  // After the step returns, the message is still held back; it reaches the notebook only when
  // PeriodicTask_JVT runs after Stop.
  EXPECT_FALSE(NotebookHas("inside the step"));
  Stop_ADTimerTask();
  PeriodicTask_JVT();
  EXPECT_TRUE(NotebookHas("JVT-23[PCI-0] error: inside the step"));
  EXPECT_FALSE(InTransferStep_ADTimerTask());
}

}  // namespace
}  // namespace jvttest
