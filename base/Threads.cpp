/*
 * Cooperative threads on std::thread: each started thread gets a heap record that Run publishes in
 * a thread-local pointer, so ThreadStopRequested and ThreadSleep reach it from inside the thread.
 * ThreadKill raises the record's flag under its lock, notifies, then joins and frees the record
 * through Join, as ThreadEnd does.
 */
#include "base/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct ThreadRecord {
  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<bool> stop{false};
};

struct MutexRecord {
  std::mutex mutex;
};

namespace {

// Set only inside threads begun by ThreadStart; nullptr on every other thread, where stop requests
// are never seen and ThreadSleep is a plain sleep.
thread_local ThreadRecord* current = nullptr;

void Run(ThreadRecord* record, void (*procedure)()) {
  current = record;
  procedure();
}

void Join(ThreadHandle& thread) {
  // A thread joining itself would make std::thread::join throw, so the call does nothing there and
  // the record stays.
  if (!thread || thread->thread.get_id() == std::this_thread::get_id()) return;
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
  thread = nullptr;
}

}  // namespace

ThreadHandle ThreadStart(void (*procedure)(), void*) {
  if (!procedure) return nullptr;
  auto* record = new (std::nothrow) ThreadRecord;
  if (!record) return nullptr;
  try {
    record->thread = std::thread(Run, record, procedure);
  } catch (const std::system_error&) {
    delete record;
    return nullptr;
  }
  return record;
}

void ThreadEnd(ThreadHandle& thread) { Join(thread); }

void ThreadKill(ThreadHandle& thread) {
  if (!thread) return;
  {
    // Setting the flag under the sleeper's lock means a sleeper that has just tested the flag is
    // already waiting when notify_all comes, so the wake is not lost.
    std::lock_guard<std::mutex> guard(thread->lock);
    thread->stop = true;
  }
  thread->wake.notify_all();
  Join(thread);
}

bool ThreadStopRequested() { return current && current->stop; }

bool ThreadSleep(double seconds) {
  if (seconds <= 0) return !ThreadStopRequested();
  const auto span = std::chrono::duration<double>(seconds);
  if (!current) {
    std::this_thread::sleep_for(span);
    return true;
  }
  std::unique_lock<std::mutex> guard(current->lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(span);
  // wait_until returns the predicate's last value, TRUE on a stop, so the result is FALSE when the
  // sleep is cut short.
  return !current->wake.wait_until(guard, deadline, [] { return current->stop.load(); });
}

MutexHandle Mutex_Create() { return new (std::nothrow) MutexRecord; }

void Mutex_Destroy(MutexHandle& mutex) {
  delete mutex;
  mutex = nullptr;
}

void Mutex_Lock(MutexHandle mutex) {
  if (mutex) mutex->mutex.lock();
}

void Mutex_Release(MutexHandle mutex) {
  if (mutex) mutex->mutex.unlock();
}
