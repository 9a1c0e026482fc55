/*
 * Keeps one context per opened HID device in a list, found by a handle number that is also the
 * datum of the device's descriptor watch. The event loop calls DeviceReady when the descriptor is
 * readable or fails. DeviceReady drains up to 64 reports into the context's last reply and the
 * owner's reply procedure; on a hang-up it calls the detach procedure and then UnivUSB_Shutdown.
 * Writes go straight through the installed backend and leave their first failure in the context's
 * status until UnivUSB_Flush. The descriptor lives in a shared Link, so that UnivUSB_TestPort's
 * sending thread can keep it open after the device is shut down.
 */
#include "interface/UnivUSB.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <string_view>
#include <memory>
#include <system_error>
#include <thread>

#include "base/Strings.h"
#include "base/SysClock.h"
#include "platform/FdWatch.h"

namespace {

constexpr int32_t kStatusSize = 255;
// Reports taken per wake-up, so a device that floods the link cannot hold
// the main thread; the rest comes on the next turn of the loop.
constexpr int32_t kReportsPerWake = 64;

const Backend_UnivUSB kHidraw = {Enumerate_HidRaw, Open_HidRaw, Write_HidRaw, Read_HidRaw, Close_HidRaw};
// These are the defaults; InstallBackend_UnivUSB and InstallClock_UnivUSB replace them field by
// field.
Backend_UnivUSB backend = kHidraw;
Clock_UnivUSB timer = {ElapsedSeconds, WaitSeconds};

// An open descriptor, shared by the device and a port test that may outlive
// it: the descriptor is closed when the last of them lets go, so its number
// cannot be given to another device while an abandoned send still uses it.
struct Link {
  int32_t fd = -1;
  void (*close)(int32_t fd) = nullptr;
  Link(int32_t f, void (*c)(int32_t)) : fd(f), close(c) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  // Runs the close procedure captured at opening, so a later InstallBackend_UnivUSB does not
  // change how this descriptor is closed.
  ~Link() { close(fd); }
};

struct DeviceContext {
  std::shared_ptr<Link> link;
  int32_t watch = 0;
  Handle_UnivUSB handle = 0;
  int32_t vendor = 0;
  int32_t product = 0;
  int32_t version = 0;
  int32_t index = 0;
  DetachProc_UnivUSB detach = SimpleDetachNotification;
  void* detachDatum = nullptr;
  ReplyProc_UnivUSB replyProc = nullptr;
  void* replyDatum = nullptr;
  // Holds "OK" until the first error, which then stays until UnivUSB_Flush.
  char status[kStatusSize + 1] = "OK";
  // The last report, followed by a terminating zero at index 64.
  char reply[kReportSize_UnivUSB + 1] = {};
  bool replied = false;
  uint8_t report[kReportSize_UnivUSB + 1] = {};
};

// A list, so a context's address stays valid while others are added or erased; only erasing the
// context itself invalidates pointers to it.
std::list<DeviceContext> DeviceList;
Handle_UnivUSB lastHandle = 0;
// The library-wide text of the last failed UnivUSB_Initialize; a success does not clear it.
char Err[1024] = "";

// A port test's send. Phase: 0 not started, 1 sending, 2 done, 3 given up.
struct SendJob {
  std::shared_ptr<Link> link;
  int32_t (*write)(int32_t fd, const uint8_t* report);
  double (*elapsed)();
  uint8_t command[kReportSize_UnivUSB] = {};
  std::atomic<double> start{0.0};
  std::atomic<int32_t> phase{0};
  // Written by the sending thread before it moves phase to 2, and read only after join.
  int32_t result = 0;
};
// Counts port tests started and not yet seen to end. A test that is given up leaves its count for
// its thread to remove.
std::atomic<int32_t> abandoned{0};

DeviceContext* GetDevice(Handle_UnivUSB handle) {
  if (handle == 0) return nullptr;
  for (DeviceContext& c : DeviceList) {
    if (c.handle == handle) return &c;
  }
  return nullptr;
}

void SetStatus(DeviceContext& c, const char* text) {
  // Any text longer than "OK" is an error already kept, so the first error wins. For example,
  // after "Command failed", a later missing reply leaves the status unchanged.
  if (std::strlen(c.status) > 2) return;
  std::strncpy(c.status, text, kStatusSize);
  c.status[kStatusSize] = '\0';
}

void StatusOfWrite(DeviceContext& c, int32_t result) {
  if (result == 0) return;
  // These codes mean the device or its descriptor is gone; any other nonzero result is a failed
  // command.
  const bool gone = result == ENODEV || result == ENXIO || result == ESHUTDOWN || result == EBADF;
  SetStatus(c, gone ? Status_Disconnected : Status_CmdFail);
}

void AsyncReadCallbackFunction(DeviceContext& c, const uint8_t* report, int32_t length) {
  std::memset(c.report, 0, sizeof c.report);
  // A short report is padded with zeros. A 10-byte read leaves bytes 10 to 63 at 0, and reply[64]
  // stays 0 as the terminator.
  std::memcpy(c.report, report, std::size_t(std::min(length, kReportSize_UnivUSB)));
  std::memset(c.reply, 0, sizeof c.reply);
  std::memcpy(c.reply, c.report, kReportSize_UnivUSB);
  std::memset(c.report, 0, sizeof c.report);
  c.replied = true;
  if (c.replyProc != nullptr) c.replyProc(c.reply, c.replyDatum);
}

void DeviceNotification(Handle_UnivUSB handle) {
  DeviceContext* c = GetDevice(handle);
  if (c == nullptr) return;
  if (c->detach != nullptr) c->detach(c->detachDatum);
  // The detach procedure may have closed the device already.
  UnivUSB_Shutdown(handle);
}

void DeviceReady(int32_t, int16_t revents, void* datum) {
  // The watch carries the handle, not the context's address, so a wake-up for a device already
  // shut down finds nothing and returns.
  const auto handle = Handle_UnivUSB(reinterpret_cast<intptr_t>(datum));
  DeviceContext* c = GetDevice(handle);
  if (c == nullptr) return;
  bool gone = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (revents & POLLIN) {
    for (int32_t i = 0; i < kReportsPerWake; ++i) {
      uint8_t report[kReportSize_UnivUSB] = {};
      const int32_t n = backend.read(c->link->fd, report);
      // 0 means no report is waiting; a negative result is treated like a hang-up.
      if (n == 0) break;
      if (n < 0) {
        gone = true;
        break;
      }
      AsyncReadCallbackFunction(*c, report, n);
      c = GetDevice(handle);  // the reply procedure may have closed it
      if (c == nullptr) return;
    }
  }
  if (gone) DeviceNotification(handle);
}

// A send the caller gave up on counts as ended only once it has let go of
// its descriptor: whoever waits for the count may then close everything.
void EndAbandoned(SendJob& job) {
  job.link.reset();
  abandoned.fetch_sub(1);
}

void TestSendCommand(const std::shared_ptr<SendJob>& job) {
  // Stored before the phase moves to 1. The waiting side reads start once it sees phase 1, so it
  // times the send from here.
  job->start.store(job->elapsed());
  int32_t expected = 0;
  // Phase is already 3 when the caller gave up before the thread began; then nothing is written.
  if (!job->phase.compare_exchange_strong(expected, 1)) {
    EndAbandoned(*job);
    return;
  }
  job->result = job->write(job->link->fd, job->command);
  expected = 1;
  // This fails only when the caller set phase 3 during the write; the thread then releases the
  // descriptor itself.
  if (!job->phase.compare_exchange_strong(expected, 2)) EndAbandoned(*job);
}

}  // namespace

Handle_UnivUSB UnivUSB_Initialize(int32_t vendor, int32_t product, int32_t n) {
  std::vector<HidDevice_HidRaw> devices;
  if (!backend.enumerate(devices)) {
    Assign_Strings(Err, "InitNthDevice: could not read the list of HID devices.");
    return 0;
  }
  int32_t count = 0;
  for (const HidDevice_HidRaw& d : devices) {
    // count advances only for matching ids, so n counts from 1 among devices with these ids. An n
    // of 0 or less never matches and returns 0 with Err untouched.
    if (d.vendor != vendor || d.product != product || ++count != n) continue;
    const int32_t fd = backend.open(d.path.c_str());
    if (fd < 0) {
      char words[200];
      Assign_Strings(words, StrRef::FromC(std::strerror(errno)));
      Assign_Strings(Err, "InitNthDevice: cannot open ");
      Concat_Strings(Err, StrRef(d.path));
      Concat_Strings(Err, " - ");
      Concat_Strings(Err, words);
      return 0;
    }
    DeviceContext& c = DeviceList.emplace_back();
    c.link = std::make_shared<Link>(fd, backend.close);
    // Wraps back to 1 after INT32_MAX, so 0 is never given out.
    c.handle = lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
    c.vendor = vendor;
    c.product = product;
    c.version = d.version;
    c.index = n;
    c.watch = Watch_FdWatch(fd, DeviceReady, reinterpret_cast<void*>(intptr_t(c.handle)));
    if (c.watch == 0) {
      Assign_Strings(Err, "InitNthDevice: too many devices watched.");
      // Destroys the context, whose Link closes the descriptor just opened.
      DeviceList.pop_back();
      return 0;
    }
    return c.handle;
  }
  return 0;
}

void UnivUSB_Command(Handle_UnivUSB handle, const char* text) {
  DeviceContext* c = GetDevice(handle);
  if (c == nullptr) return;
  StatusOfWrite(*c, backend.write(c->link->fd, reinterpret_cast<const uint8_t*>(text)));
}

void UnivUSB_Reply(Handle_UnivUSB handle, char* reply) {
  DeviceContext* c = GetDevice(handle);
  if (c == nullptr) return;
  std::memset(reply, 0, kReportSize_UnivUSB);
  if (!c->replied) {
    SetStatus(*c, Status_NoReply);
    return;
  }
  // The reply is kept, so repeated calls return the same last report until another arrives.
  std::memcpy(reply, c->reply, kReportSize_UnivUSB);
}

void UnivUSB_RegisterDetachNotification(Handle_UnivUSB handle, DetachProc_UnivUSB proc, void* datum) {
  if (DeviceContext* c = GetDevice(handle)) {
    c->detach = proc;
    c->detachDatum = datum;
  }
}

void UnivUSB_RegisterReplyCallback(Handle_UnivUSB handle, ReplyProc_UnivUSB proc, void* datum) {
  if (DeviceContext* c = GetDevice(handle)) {
    c->replyProc = proc;
    c->replyDatum = datum;
  }
}

void UnivUSB_GetVersion(Handle_UnivUSB handle, int32_t& version) {
  if (const DeviceContext* c = GetDevice(handle)) version = c->version;
}

void UnivUSB_Flush(Handle_UnivUSB handle) {
  if (DeviceContext* c = GetDevice(handle)) Assign_Strings(c->status, Status_OK);
}

int32_t UnivUSB_GetStatus(Handle_UnivUSB handle, char* text, int32_t length) {
  const DeviceContext* c = GetDevice(handle);
  const std::string_view status = c != nullptr ? c->status : Status_InvalidHndl;
  // `length` counts the terminator: a buffer of `length` characters.
  if (text != nullptr && length > 0) {
    const std::size_t n = std::min(status.size(), std::size_t(length - 1));
    std::memcpy(text, status.data(), n);
    text[n] = '\0';
  }
  // Only "OK" has two characters, so any other text gives 1, including "Invalid Device Handle" for
  // an unknown handle. A length of 10 copies at most 9 characters plus the terminator.
  return status.size() > 2 ? 1 : 0;
}

const char* UnivUSB_GetError() { return Err; }

void UnivUSB_Shutdown(Handle_UnivUSB handle) {
  for (auto it = DeviceList.begin(); it != DeviceList.end(); ++it) {
    if (it->handle != handle) continue;
    Unwatch_FdWatch(it->watch);
    // Dropping the context releases its Link; the descriptor closes now unless a port test still
    // holds it.
    DeviceList.erase(it);
    return;
  }
}

int32_t UnivUSB_TestPort(Handle_UnivUSB handle, const char* command, double timeout) {
  DeviceContext* c = GetDevice(handle);
  if (c == nullptr) return 0;
  auto job = std::make_shared<SendJob>();
  job->link = c->link;
  job->write = backend.write;
  job->elapsed = timer.elapsed;
  std::memcpy(job->command, command, strnlen(command, kReportSize_UnivUSB));
  abandoned.fetch_add(1);  // until the send is seen to end
  std::thread sender;
  try {
    sender = std::thread(TestSendCommand, job);
  } catch (const std::system_error&) {
    abandoned.fetch_sub(1);
    // A thread that cannot start counts as a send that did not come back.
    return 1;
  }
  const double launched = timer.elapsed();
  for (;;) {
    timer.wait(0.01);
    const int32_t phase = job->phase.load();
    if (phase == 2) break;
    // Once the thread is sending, the time-out runs from its own start; before it has begun, it
    // runs from the launch.
    const double since = phase == 1 ? job->start.load() : launched;
    if (timer.elapsed() - since <= timeout) continue;
    int32_t expected = phase;
    // Succeeds only if the phase is still the one just read. On failure, expected holds the new
    // phase: 2 ends the wait, while 1 means the send has just begun and the loop now times it from
    // its start.
    if (job->phase.compare_exchange_strong(expected, 3)) {
      // The send is left to end by itself; it holds its own descriptor.
      sender.detach();
      return 1;
    }
    if (expected == 2) break;
  }
  sender.join();
  abandoned.fetch_sub(1);
  // Looked up again rather than using c, so the result only lands on a device that is still open.
  if (DeviceContext* again = GetDevice(handle)) StatusOfWrite(*again, job->result);
  return 0;
}

Handle_UnivUSB MatchedDevice(int32_t vendor, int32_t product, int32_t n) {
  for (const DeviceContext& c : DeviceList) {
    if (c.vendor == vendor && c.product == product && c.index == n) return c.handle;
  }
  return 0;
}

void SimpleDetachNotification(void*) {}

int32_t OpenDevices_UnivUSB() { return int32_t(DeviceList.size()); }

int32_t AbandonedSends_UnivUSB() { return abandoned.load(); }

void InstallBackend_UnivUSB(const Backend_UnivUSB& b) {
  backend.enumerate = b.enumerate ? b.enumerate : kHidraw.enumerate;
  backend.open = b.open ? b.open : kHidraw.open;
  backend.write = b.write ? b.write : kHidraw.write;
  backend.read = b.read ? b.read : kHidraw.read;
  backend.close = b.close ? b.close : kHidraw.close;
}

void InstallClock_UnivUSB(const Clock_UnivUSB& c) {
  timer.elapsed = c.elapsed ? c.elapsed : ElapsedSeconds;
  timer.wait = c.wait ? c.wait : WaitSeconds;
}

void InitModule_UnivUSB() {
  while (!DeviceList.empty()) UnivUSB_Shutdown(DeviceList.front().handle);
  Err[0] = '\0';
}
