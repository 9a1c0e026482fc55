/*
 * Moves samples between the interface FIFOs and two rings on a background polling thread: an input
 * ring this module owns and the facade's output cache. Start_ADTimerTask sizes the rings and
 * starts PollingLoop, which wakes every Period_ADTimerTask seconds and runs TransferStep under
 * stepLock; GetAvailableData_ADTimerTask runs the same step on the calling thread. TransferStep
 * reads whole frames from the ADC FIFO into the input ring and writes up to as many samples from
 * the output cache to the DAC FIFO. ReadData de-interleaves frames out of the input ring, and
 * AppendData adds frames to the cache in continuous mode. Positions are 64-bit running totals
 * taken modulo the ring length; Start and Shutdown stop the thread before touching the rings.
 */
#include "interface/ADTimerTask.h"

#include "interface/JVTDebug.h"
#include "interface/JVTState.h"

#include "base/RealTime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Only Running lets a step run; Overflow halts further steps until the next Start, yet
// IsRunning_ADTimerTask still reports it as running.
enum class TaskState : uint8_t { Idle = 0, Starting = 1, StopRequested = 2, Running = 3, Overflow = 4 };

// The smallest input allocation in samples (1,048,576), whatever cache size the caller asks for.
constexpr int32_t kMinInputRing = 0x100000;

struct Task {
  std::atomic<TaskState> state{TaskState::Idle};
  std::atomic<bool> stop{false};
  std::atomic<bool> debug{false};
  std::thread thread;
  std::mutex stepLock;                 // one transfer step at a time
  std::mutex wakeLock;                 // only for the sleep
  std::condition_variable wake;
  double period = 0.05;

  // Every count read from or written to the FIFOs is a multiple of this, so channels keep their
  // place in the interleaved stream.
  int32_t frame = 1;                   // F: samples per frame
  bool continuous = false;

  // Reallocated only when a Start needs more than inputCapacity; only the first inputLength
  // samples are used as the ring.
  std::unique_ptr<int16_t[]> input;    // the input ring's memory
  int32_t inputCapacity = 0;
  int32_t inputLength = 0;
  // Samples to acquire in all when not continuous; TransferStep reads no more than this.
  int64_t inputTotal = 0;
  // Running totals that only grow; a ring position is the total modulo inputLength, and written
  // minus read is the unread fill.
  std::atomic<int64_t> inputWritten{0};  // samples taken from the interface
  std::atomic<int64_t> inputRead{0};     // samples handed to the facade

  // Not owned: Shutdown only forgets the pointer. outputTotal 0 means no output is sent.
  int16_t* output = nullptr;           // the facade's cache
  int32_t outputLength = 0;
  int64_t outputTotal = 0;
  std::atomic<int64_t> outputQueued{0};  // samples placed in the ring
  std::atomic<int64_t> outputSent{0};    // samples written to the interface

  std::atomic<int32_t> overflows{0};
};

Task task;
// Per thread, so only the thread that is running a step sees true through
// InTransferStep_ADTimerTask.
thread_local bool inStep = false;

// Marks the calling thread as inside a step while it holds the lock.
struct StepMark {
  StepMark() { inStep = true; }
  ~StepMark() { inStep = false; }
};

bool FacadeFailed() {
  return facade_JVT.state == InterfaceState::Error;
}

// Each procedure left null falls back to the facade's own, so a caller may replace any subset.
FifoProcs_ADTimerTask WithDefaults(FifoProcs_ADTimerTask procs) {
  if (procs.readAvailable == nullptr) procs.readAvailable = GetReadAvailable_JVT;
  if (procs.read == nullptr) procs.read = ReadFromAdcFIFO_JVT;
  if (procs.write == nullptr) procs.write = WriteToDacFIFO_JVT;
  if (procs.failed == nullptr) procs.failed = FacadeFailed;
  return procs;
}

FifoProcs_ADTimerTask fifo = WithDefaults({});

// The title and time come first; the fields are cut off at the 256-character line.
void LogLine(const char* title, const char* fields) {
  char line[256];
  DebugTitleAndTime_JVTDebug(StrRef::FromC(title), line);
  const size_t used = std::char_traits<char>::length(line);
  std::snprintf(line + used, sizeof line - used, "%s", fields);
  DebugWrite_JVTDebug(line);
}

// One transfer step; the caller holds stepLock. Writes the step's trace line
// into `trace` (empty when not tracing), for the caller to log after it has
// released the lock.
void TransferStep(char* trace, size_t traceSize) {
  const StepMark mark;
  trace[0] = '\0';
  const int32_t F = task.frame;
  int32_t n = fifo.readAvailable();
  // Whole frames only: with F = 2 and 7 samples waiting, 6 are read and 1 stays in the FIFO.
  n = n > 0 ? n / F * F : 0;
  if (fifo.failed()) {
    // The interface said the data are gone or a call failed: nothing more
    // to trust in its FIFO.
    task.state = TaskState::Overflow;
    n = 0;
  }
  const int64_t written = task.inputWritten.load(std::memory_order_relaxed);
  const int64_t available = written - task.inputRead.load(std::memory_order_acquire);
  int64_t w = 0;
  bool last = false;
  if (n > 0) {
    // Room is capacity minus the unread fill; reading more would overwrite samples ReadData has
    // not taken yet.
    if (!task.continuous) n = static_cast<int32_t>(std::min<int64_t>(n, task.inputTotal - written));
    const int64_t room = task.inputLength - available;
    if (n > room) {
      n = static_cast<int32_t>(room);
      // Marking Overflow here ends all later steps, because both callers run a step only while
      // Running.
      task.state = TaskState::Overflow;
      task.overflows.fetch_add(1);
    }
    if (task.outputTotal > 0 && n > 0) {
      const int64_t sent = task.outputSent.load(std::memory_order_relaxed);
      const int64_t stillToSend = task.outputQueued.load(std::memory_order_acquire) - sent;
      // Output is paced by input: as many samples go to the DAC as came from the ADC, so nothing
      // is written in a step that reads nothing.
      w = n;
      if (!task.continuous) w = std::min<int64_t>(w, task.outputTotal - sent);
      // Reaching the end of what is queued marks this write as the last, which is passed to the
      // final write call.
      if (w >= stillToSend) {
        w = stillToSend;
        last = true;
      }
    }
  }
  const int32_t read = n;
  if (n > 0) {
    // Example: inputLength 1000, written 2995, n 8 gives position 995 and tail 5, so 5 samples go
    // to 995 and 3 to 0.
    int32_t position = static_cast<int32_t>(written % task.inputLength);
    const int32_t tail = task.inputLength - position;
    int64_t done = 0;
    if (n >= tail) {
      fifo.read(task.input.get() + position, tail);
      done += tail;
      n -= tail;
      position = 0;
    }
    if (n > 0) {
      fifo.read(task.input.get() + position, n);
      done += n;
    }
    // Release after the reads so that ReadData, loading with acquire, sees the samples before the
    // new total.
    task.inputWritten.store(written + done, std::memory_order_release);
  }
  const int64_t wrote = w;
  if (w > 0) {
    int64_t sent = task.outputSent.load(std::memory_order_relaxed);
    const int32_t position = static_cast<int32_t>(sent % task.outputLength);
    const int32_t tail = task.outputLength - position;
    // Only a strictly longer write is split; w equal to tail fits in one call from the same
    // position.
    if (w > tail) {
      fifo.write(task.output + position, tail, false, false);
      sent += tail;
      w -= tail;
      // Stored between the two writes so the second position is computed from the updated total.
      task.outputSent.store(sent, std::memory_order_release);
    }
    const int32_t from = static_cast<int32_t>(sent % task.outputLength);
    fifo.write(task.output + from, static_cast<int32_t>(w), false, last);
    task.outputSent.store(sent + w, std::memory_order_release);
  }
  if (task.debug && DebugStatus_JVTDebug() == DebugStatus::Writing) {
    const int64_t sentNow = task.outputSent.load(std::memory_order_relaxed);
    std::snprintf(trace, traceSize, "%7d - %7lld - %7lld, %7lld - %7lld - %7lld%s%s", read,
                  static_cast<long long>(task.inputWritten.load() - task.inputRead.load()),
                  static_cast<long long>(task.inputWritten.load()), static_cast<long long>(wrote),
                  static_cast<long long>(task.outputQueued.load() - sentNow), static_cast<long long>(sentNow),
                  last && wrote > 0 ? " => end" : "", task.state == TaskState::Overflow ? " => overflow" : "");
  }
}

void PollingLoop() {
  char trace[160];
  // The wait uses a predicate on stop, so a Stop between two checks still ends the sleep early.
  while (!task.stop.load(std::memory_order_acquire)) {
    {
      std::unique_lock<std::mutex> sleep(task.wakeLock);
      task.wake.wait_for(sleep, std::chrono::duration<double>(task.period),
                         [] { return task.stop.load(std::memory_order_acquire); });
    }
    if (task.stop.load(std::memory_order_acquire)) break;
    trace[0] = '\0';
    {
      const std::lock_guard<std::mutex> guard(task.stepLock);
      if (task.state == TaskState::Running) TransferStep(trace, sizeof trace);
    }
    // Logged and flushed after stepLock is released, so the file output never delays a
    // GetAvailableData step.
    if (trace[0] != '\0') LogLine("ReadWrite TASK   ", trace);
    Flush_JVTDebug();
  }
}

// `from` is a sample index in the ring, `frames` a frame count and `offset` a frame index into
// each buffer.
void CopyChunk(int64_t from, int32_t frames, int32_t offset, int32_t compression, int32_t average,
               int32_t inputChannels, int32_t channelsToRead, int16_t* const* buffers) {
  const int32_t F = task.frame;
  const int16_t* chunk = task.input.get() + from;
  // With one sample per frame the ring holds a single channel, copied straight into buffers[0].
  if (F == 1) {
    std::copy(chunk, chunk + frames, buffers[0] + offset);
    return;
  }
  for (int32_t c = 0; c < channelsToRead; ++c) {
    int16_t* dst = buffers[c] + offset;
    if (compression > 1 && average > 1) {
      CompressData_JVT(chunk + c, dst, frames, compression, average, inputChannels);
    } else {
      const int16_t* src = chunk + c;
      // De-interleaves: with F = 3 and ring a0 b0 c0 a1 b1 c1, channel 0 gets a0 a1.
      for (int32_t k = 0; k < frames; ++k) dst[k] = src[static_cast<int64_t>(k) * F];
    }
  }
}

}  // namespace

void InstallFifoProcs_ADTimerTask(FifoProcs_ADTimerTask procs) {
  fifo = WithDefaults(procs);
}

void InitModule_ADTimerTask() {
  Stop_ADTimerTask();
  fifo = WithDefaults({});
  task.debug = false;
  task.overflows = 0;
}

// Wakes about eight times per FIFO fill, capped at 50 ms; a 4095-sample FIFO at 10 us gives 4096 x
// 1e-5 / 8 = 5.12 ms.
double Period_ADTimerTask(int32_t fifoLength, double sampleTime) {
  return std::min((fifoLength + 1.0) * sampleTime / 8.0, 0.05);
}

// Returns 0 on success, -3 for bad arguments or a failed allocation, -2 when the thread cannot be
// created; the unnamed argument is ignored.
int32_t Start_ADTimerTask(int16_t* outputData, int32_t inputTotal, int32_t outputTotal, int32_t outputPreloaded,
                          int32_t cacheSamples, int32_t frameSize, double sampleTime, int32_t, bool continuous) {
  Stop_ADTimerTask();
  if (task.debug && DebugStatus_JVTDebug() == DebugStatus::Paused) SetStatus_JVTDebug(DebugStatus::Writing);
  if (outputData == nullptr || frameSize < 1 || cacheSamples < frameSize) return -3;
  const int32_t wanted = std::max(cacheSamples, kMinInputRing);
  if (task.inputCapacity < wanted) {
    // Rounds the byte size up to whole KiB: 1,100,000 samples become 2,200,576 bytes, that is
    // 1,100,288 samples.
    const int32_t samples = (wanted * 2 + 1023) / 1024 * 1024 / 2;
    task.input.reset(new (std::nothrow) int16_t[static_cast<size_t>(samples)]);
    task.inputCapacity = task.input ? samples : 0;
    if (!task.input) return -3;
  }
  task.continuous = continuous;
  task.frame = frameSize;
  task.output = outputData;
  // Both rings use the cache length rounded down to whole frames, so a frame is never split at the
  // wrap.
  task.outputLength = cacheSamples / frameSize * frameSize;
  task.inputLength = task.outputLength;
  task.outputTotal = outputTotal;
  // The whole output counts as queued from the start; outputSent skips the samples the caller
  // preloaded into the FIFO.
  task.outputQueued = outputTotal;
  task.outputSent = outputPreloaded;
  task.inputTotal = inputTotal;
  task.inputWritten = 0;
  task.inputRead = 0;
  task.overflows = 0;
  task.period = Period_ADTimerTask(FIFOLength_JVTBase, sampleTime);
  if (task.debug) {
    char fields[64];
    std::snprintf(fields, sizeof fields, "%gs", task.period);
    LogLine("Start            ", fields);
  }
  task.stop = false;
  // Running before the thread exists, so its first wake-up already works.
  task.state = TaskState::Running;
  try {
    task.thread = std::thread(PollingLoop);
  } catch (const std::system_error&) {
    task.state = TaskState::Idle;
    return -2;
  }
  return 0;
}

void Stop_ADTimerTask() {
  if (task.thread.joinable()) {
    task.state = TaskState::StopRequested;
    if (task.debug) LogLine("Stop             ", "");
    {
      // Set under wakeLock so the sleeping thread cannot check the predicate between this store
      // and the notify and then miss it.
      const std::lock_guard<std::mutex> guard(task.wakeLock);
      task.stop = true;
    }
    task.wake.notify_all();
    task.thread.join();
    if (task.debug) SetStatus_JVTDebug(DebugStatus::Paused);
  }
  // Reached also when no thread was started, so Stop leaves Idle in every case.
  task.state = TaskState::Idle;
  Flush_JVTDebug();
}

bool IsRunning_ADTimerTask() {
  const TaskState s = task.state;
  return s == TaskState::Running || s == TaskState::Overflow;
}

bool InTransferStep_ADTimerTask() {
  return inStep;
}

int32_t Overflows_ADTimerTask() {
  return task.overflows;
}

// Runs a step itself so the count is current between polling wake-ups; the result counts samples,
// not frames, and overflow stays set until the next Start.
int32_t GetAvailableData_ADTimerTask(bool& overflow, int32_t& overflows) {
  char trace[160] = "";
  {
    const std::lock_guard<std::mutex> guard(task.stepLock);
    if (task.state == TaskState::Running) TransferStep(trace, sizeof trace);
  }
  if (trace[0] != '\0') LogLine("ReadWrite        ", trace);
  overflow = task.state == TaskState::Overflow;
  overflows = task.overflows;
  return static_cast<int32_t>(task.inputWritten.load(std::memory_order_acquire) -
                              task.inputRead.load(std::memory_order_relaxed));
}

// count is in frames and comes back lowered to the whole frames available; a negative count
// becomes 0.
void ReadData_ADTimerTask(int32_t& count, int32_t compression, int32_t average, int32_t inputChannels,
                          int32_t channelsToRead, int16_t* const* buffers) {
  const int32_t F = task.frame;
  const int64_t read = task.inputRead.load(std::memory_order_relaxed);
  const int64_t available = task.inputWritten.load(std::memory_order_acquire) - read;
  if (count < 0) count = 0;
  if (static_cast<int64_t>(count) * F > available) count = static_cast<int32_t>(available / F);
  if (count == 0 || task.inputLength == 0) return;
  const int32_t start = static_cast<int32_t>(read % task.inputLength);
  // Frames left before the ring end; the rest is copied from sample 0 into the buffers from frame
  // `first` on.
  const int32_t beforeWrap = (task.inputLength - start) / F;
  const int32_t first = std::min(beforeWrap, count);
  CopyChunk(start, first, 0, compression, average, inputChannels, channelsToRead, buffers);
  if (count > first) CopyChunk(0, count - first, first, compression, average, inputChannels, channelsToRead, buffers);
  // Release publishes the freed space to the producer's room check in TransferStep.
  task.inputRead.store(read + static_cast<int64_t>(count) * F, std::memory_order_release);
  if (task.debug) {
    char fields[64];
    std::snprintf(fields, sizeof fields, "%lld - %d", static_cast<long long>(count) * F, start);
    LogLine("ReadData         ", fields);
    Flush_JVTDebug();
  }
}

// Refuses, returning false, outside continuous output or when the new frames would overwrite
// samples not yet sent.
bool AppendData_ADTimerTask(int32_t frames, int32_t compression, int32_t channels, const int16_t* const* buffers) {
  if (!task.continuous || task.outputTotal <= 0 || task.outputLength == 0 || frames < 0) return false;
  const int32_t F = task.frame;
  const int64_t queued = task.outputQueued.load(std::memory_order_relaxed);
  const int64_t unsent = queued - task.outputSent.load(std::memory_order_acquire);
  if (unsent + static_cast<int64_t>(frames) * F > task.outputLength) return false;
  const int32_t pos = static_cast<int32_t>(queued % task.outputLength);
  // Example: length 1000, F = 2, queued 1990 gives pos 990 and toEnd 5, so 5 frames go there and
  // the rest to the start.
  const int32_t toEnd = (task.outputLength - pos) / F;
  const int32_t first = std::min(frames, toEnd);
  FillDacCache_JVT(channels, first, compression, buffers, 0, task.output + pos);
  if (frames > first) FillDacCache_JVT(channels, frames - first, compression, buffers, first, task.output);
  // Release after filling, so TransferStep's acquire load of outputQueued sees the new cache
  // contents.
  task.outputQueued.store(queued + static_cast<int64_t>(frames) * F, std::memory_order_release);
  if (task.debug) {
    char fields[64];
    std::snprintf(fields, sizeof fields, "%d - %d", frames, pos);
    LogLine("AppendData       ", fields);
    Flush_JVTDebug();
  }
  return true;
}

void SetDebug_ADTimerTask(bool on) {
  task.debug = on;
}

// Stops the thread first, then frees the input ring and forgets the cache, so the next Start
// allocates again.
void Shutdown_ADTimerTask() {
  Stop_ADTimerTask();
  task.input.reset();
  task.inputCapacity = 0;
  task.inputLength = 0;
  task.output = nullptr;
  task.outputLength = 0;
}
