/*
 * Tests the thread and mutex wrappers. It checks that a mutex keeps the increments of eight
 * threads, that ThreadKill wakes a sleeping thread and ends a polling one, that ThreadEnd waits
 * for the procedure, and that null handles are accepted. The atomics are shared by the thread
 * procedures and the tests and are reset before each use. ThreadEnd, ThreadKill and Mutex_Destroy
 * are expected to set the handle to nullptr.
 */
#include "base/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

MutexHandle lock = nullptr;
// Every access goes through Mutex_Lock/Mutex_Release in Increment, so 8 threads must end at 8 ×
// 200000 = 1,600,000.
int64_t counter = 0;  // guarded by lock
constexpr int kIncrements = 200000;

void Increment() {
  for (int i = 0; i < kIncrements; ++i) {
    Mutex_Lock(lock);
    ++counter;
    Mutex_Release(lock);
  }
}

TEST(Threads, LockedIncrementsAreNotLost) {
  lock = Mutex_Create();
  ASSERT_NE(lock, nullptr);
  counter = 0;
  ThreadHandle threads[8];
  for (ThreadHandle& t : threads) {
    t = ThreadStart(Increment);
    ASSERT_NE(t, nullptr);
  }
  for (ThreadHandle& t : threads) {
    ThreadEnd(t);
    EXPECT_EQ(t, nullptr);
  }
  EXPECT_EQ(counter, 8 * kIncrements);
  Mutex_Destroy(lock);
  EXPECT_EQ(lock, nullptr);
}

std::atomic<bool> sawStop{false};
std::atomic<bool> started{false};

void SleepsLong() {
  started = true;
  // ThreadSleep answers false when a stop cut the sleep short, so sawStop is set only by a kill.
  sawStop = !ThreadSleep(60.0);
}

void Polls() {
  started = true;
  while (!ThreadStopRequested()) {
  }
  sawStop = true;
}

// A kill wakes a sleeping thread and stops a polling one; neither is left to
// run out its time.
TEST(Threads, KillStopsSleepingAndPollingThreads) {
  for (void (*procedure)() : {SleepsLong, Polls}) {
    sawStop = false;
    started = false;
    ThreadHandle t = ThreadStart(procedure);
    ASSERT_NE(t, nullptr);
    // Waits until the procedure runs, so the kill meets a thread already sleeping or polling.
    while (!started) {
    }
    const auto begin = std::chrono::steady_clock::now();
    ThreadKill(t);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(sawStop);
    // Well under the 60 s sleep, so the kill must have woken the thread rather than waited it out.
    EXPECT_LT(seconds, 5.0);
  }
}

// Once the stop is seen, a sleep started after it must return false at once instead of running its
// full 60 s.
TEST(Threads, KillBeforeTheThreadSleepsStillEndsIt) {
  sawStop = false;
  ThreadHandle t = ThreadStart([] {
    while (!ThreadStopRequested()) {
    }
    sawStop = !ThreadSleep(60.0);
  });
  ThreadKill(t);
  EXPECT_TRUE(sawStop);
}

std::atomic<bool> finished{false};

TEST(Threads, EndWaitsForTheProcedure) {
  finished = false;
  ThreadHandle t = ThreadStart([] {
    // A sleep nobody stops answers true.
    EXPECT_TRUE(ThreadSleep(0.05));
    finished = true;
  });
  ThreadEnd(t);
  EXPECT_TRUE(finished);
}

TEST(Threads, NilIsAccepted) {
  ThreadHandle none = nullptr;
  ThreadEnd(none);
  ThreadKill(none);
  EXPECT_EQ(ThreadStart(nullptr), nullptr);
  MutexHandle noLock = nullptr;
  Mutex_Lock(noLock);
  Mutex_Release(noLock);
  Mutex_Destroy(noLock);
  EXPECT_FALSE(ThreadStopRequested());
  EXPECT_TRUE(ThreadSleep(0.001));
}

}  // namespace
