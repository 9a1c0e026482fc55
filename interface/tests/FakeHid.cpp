/*
 * Runs a fake HID backend from one process-wide state under a single mutex: a list of devices,
 * each with an attach flag, a send failure code, a hang flag, the output reports it received and
 * the device ends of its open links. Open makes a non-blocking datagram socket pair per link and
 * maps the program's end to the device index. Write records the report text or fails or blocks,
 * and Read takes input reports straight from the socket. The test helpers push input through the
 * device ends. Reset_FakeHid must run first, since it installs these callbacks into UnivUSB.
 */
#include "interface/tests/FakeHid.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// An unplugged device stays in the vector with attached false, so indices returned by Add_FakeHid
// stay valid while Enumerate and Open skip it.
struct Device {
  HidDevice_HidRaw info;
  bool attached = true;
  // An errno value that Write returns instead of recording the report; 0 lets writes succeed.
  int32_t failure = 0;
  bool hang = false;
  std::vector<std::string> sent;
  std::vector<int> deviceEnds;  // the device's ends of its open links
};

struct Fake {
  std::mutex lock;  // writes come from the port test's thread too
  std::condition_variable released;
  // A generation counter that each ReleaseHangs_FakeHid call raises; a hung Write waits until it
  // differs from the value it saw, so spurious wakeups keep it waiting.
  uint64_t releases = 0;
  int32_t hanging = 0;
  double (*now)() = nullptr;
  double hangBegan = 0.0;
  bool slowClose = false;
  std::vector<Device> devices;
  // Holds an index rather than a reference because push_back in Add_FakeHid may move the devices.
  std::map<int32_t, int32_t> linkDevice;  // program's descriptor -> device
};

Fake& F() {
  static Fake fake;
  return fake;
}

bool Enumerate(std::vector<HidDevice_HidRaw>& list) {
  std::lock_guard<std::mutex> hold(F().lock);
  list.clear();
  for (const Device& d : F().devices) {
    if (d.attached) list.push_back(d.info);
  }
  return true;
}

// Serves the first attached device whose path matches. The non-blocking flag lets Read report "no
// data" as 0 instead of blocking; if socketpair fails, -1 is returned with its errno.
int32_t Open(const char* path) {
  std::lock_guard<std::mutex> hold(F().lock);
  for (std::size_t i = 0; i < F().devices.size(); ++i) {
    Device& d = F().devices[i];
    if (!d.attached || d.info.path != path) continue;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    d.deviceEnds.push_back(ends[1]);
    F().linkDevice[ends[0]] = int32_t(i);
    return ends[0];
  }
  errno = ENOENT;
  return -1;
}

// Returns an errno value rather than -1: EBADF for a descriptor Open never gave out, otherwise 0
// on success.
int32_t Write(int32_t fd, const uint8_t* report) {
  std::unique_lock<std::mutex> hold(F().lock);
  const auto it = F().linkDevice.find(fd);
  if (it == F().linkDevice.end()) return EBADF;
  const int32_t index = it->second;
  if (F().devices[std::size_t(index)].hang) {
    ++F().hanging;
    if (F().now != nullptr) F().hangBegan = F().now();
    const uint64_t release = F().releases;
    // The wait drops the lock, so ReleaseHangs_FakeHid, Unplug_FakeHid and Reset_FakeHid can run
    // while this send is blocked.
    F().released.wait(hold, [release] { return F().releases != release; });
    --F().hanging;
    // Reset_FakeHid may have emptied the list during the wait, so the index is checked before use;
    // an unplug during the wait yields ENODEV below.
    if (std::size_t(index) >= F().devices.size()) return ENODEV;
  }
  Device& d = F().devices[std::size_t(index)];
  if (!d.attached) return ENODEV;
  if (d.failure != 0) return d.failure;
  // Records text up to the first NUL, at most 64 bytes; a report with no NUL is kept whole.
  d.sent.emplace_back(reinterpret_cast<const char*>(report), strnlen(reinterpret_cast<const char*>(report), 64));
  return 0;
}

// Needs no lock because it touches only the socket. On no data it returns 0 (EAGAIN), and on end
// of stream it returns -1, as after Unplug_FakeHid closes the device ends.
int32_t Read(int32_t fd, uint8_t* report) {
  const ssize_t n = recv(fd, report, 64, 0);
  if (n > 0) return int32_t(n);
  if (n < 0 && errno == EAGAIN) return 0;
  return -1;
}

void Close(int32_t fd) {
  bool slow = false;
  {
    std::lock_guard<std::mutex> hold(F().lock);
    slow = F().slowClose;
  }
  // Sleeps without the lock so other calls keep running while this close is in progress.
  if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> hold(F().lock);
  F().linkDevice.erase(fd);
  close(fd);
}

void CloseDeviceEnds(Device& d) {
  for (const int end : d.deviceEnds) close(end);
  d.deviceEnds.clear();
}

}  // namespace

// Releases hangs before taking the lock, because ReleaseHangs_FakeHid locks itself and a woken
// Write must reacquire the lock.
void Reset_FakeHid() {
  ReleaseHangs_FakeHid();
  std::lock_guard<std::mutex> hold(F().lock);
  for (Device& d : F().devices) CloseDeviceEnds(d);
  F().devices.clear();
  F().slowClose = false;
  InstallBackend_UnivUSB({Enumerate, Open, Write, Read, Close});
}

int32_t Add_FakeHid(int32_t vendor, int32_t product, int32_t version) {
  std::lock_guard<std::mutex> hold(F().lock);
  Device d;
  d.info.vendor = vendor;
  d.info.product = product;
  d.info.version = version;
  // The path is the index as text: the third device added gets "fake-hid-2" and returns 2.
  d.info.path = "fake-hid-" + std::to_string(F().devices.size());
  F().devices.push_back(d);
  return int32_t(F().devices.size() - 1);
}

void Unplug_FakeHid(int32_t device) {
  std::lock_guard<std::mutex> hold(F().lock);
  Device& d = F().devices.at(std::size_t(device));
  d.attached = false;
  CloseDeviceEnds(d);
}

void ReportBytes_FakeHid(int32_t device, const uint8_t* report) {
  std::lock_guard<std::mutex> hold(F().lock);
  // Always sends 64 bytes. MSG_NOSIGNAL keeps a link the program already closed from raising
  // SIGPIPE, and send results are ignored.
  for (const int end : F().devices.at(std::size_t(device)).deviceEnds) send(end, report, 64, MSG_NOSIGNAL);
}

void Report_FakeHid(int32_t device, const std::string& text) {
  uint8_t report[64] = {};
  std::memcpy(report, text.data(), std::min<std::size_t>(text.size(), 64));
  ReportBytes_FakeHid(device, report);
}

std::vector<std::string> Sent_FakeHid(int32_t device) {
  std::lock_guard<std::mutex> hold(F().lock);
  return F().devices.at(std::size_t(device)).sent;
}

void ClearSent_FakeHid(int32_t device) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().devices.at(std::size_t(device)).sent.clear();
}

void SetFailure_FakeHid(int32_t device, int32_t error) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().devices.at(std::size_t(device)).failure = error;
}

void SetHang_FakeHid(int32_t device, bool hang) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().devices.at(std::size_t(device)).hang = hang;
}

void ReleaseHangs_FakeHid() {
  std::lock_guard<std::mutex> hold(F().lock);
  // Clears every hang flag so writes issued after the release go through instead of hanging again.
  for (Device& d : F().devices) d.hang = false;
  ++F().releases;
  F().released.notify_all();
}

int32_t Hanging_FakeHid() {
  std::lock_guard<std::mutex> hold(F().lock);
  return F().hanging;
}

int32_t OpenLinks_FakeHid() {
  std::lock_guard<std::mutex> hold(F().lock);
  return int32_t(F().linkDevice.size());
}

void SetSlowClose_FakeHid(bool slow) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().slowClose = slow;
}

void SetClock_FakeHid(double (*now)()) {
  std::lock_guard<std::mutex> hold(F().lock);
  F().now = now;
}

double HangBegan_FakeHid() {
  std::lock_guard<std::mutex> hold(F().lock);
  return F().hangBegan;
}
