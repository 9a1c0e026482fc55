/*
 * Wraps the hidraw backend of the USB layer and adds one emulated device while attached. Opening
 * that device's path creates a nonblocking SEQPACKET socket pair: the program gets one end, and
 * the other end is kept in links as the unit's end. A Write on the program's end runs the report
 * text through Command_Ymp400Emu and sends each reply back as a 64-byte packet, which the
 * program's Read then receives. Descriptors that are not in links fall through to the hidraw
 * functions. All state sits behind one mutex; HangUpLinks closes the unit ends, which ends every
 * open link.
 */
#include "interface/Ymp400Emulator.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "interface/HidRaw.h"
#include "interface/UnivUSB.h"

namespace {

// Open compares against this name to pick the emulated unit instead of a hidraw path.
constexpr char kPath[] = "emulated-ymp400";
constexpr int32_t kRelease = 0x0100;

struct Emulated {
  std::mutex lock;
  Ymp400Emu unit;
  bool attached = false;
  // The program's end of each open link and the unit's (-1 once hung up).
  std::vector<std::pair<int32_t, int>> links;
};

Emulated& E() {
  static Emulated emulated;
  return emulated;
}

// The link of the program's descriptor; null for a hidraw device.
std::pair<int32_t, int>* Link(int32_t fd) {
  for (auto& link : E().links) {
    if (link.first == fd) return &link;
  }
  return nullptr;
}

// The machine's devices come first and the emulated one is appended after them; the hidraw result
// is returned unchanged either way.
bool Enumerate(std::vector<HidDevice_HidRaw>& list) {
  const bool ok = Enumerate_HidRaw(list);
  std::lock_guard<std::mutex> hold(E().lock);
  if (E().attached) {
    HidDevice_HidRaw d;
    d.path = kPath;
    d.vendor = kMakerVendor_UnivUSB;
    d.product = kProductYmp400_UnivUSB;
    d.version = kRelease;
    list.push_back(d);
  }
  return ok;
}

int32_t Open(const char* path) {
  if (std::strcmp(path, kPath) != 0) return Open_HidRaw(path);
  std::lock_guard<std::mutex> hold(E().lock);
  if (!E().attached) {
    errno = ENOENT;
    return -1;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  E().links.emplace_back(ends[0], ends[1]);
  return ends[0];
}

// After a hang-up this returns ENODEV without sending. The command is the report up to its first
// NUL, at most 64 bytes; each reply is cut to 63 bytes so that its last byte stays NUL.
int32_t Write(int32_t fd, const uint8_t* report) {
  std::lock_guard<std::mutex> hold(E().lock);
  const auto* link = Link(fd);
  if (link == nullptr) return Write_HidRaw(fd, report);
  const int device = link->second;
  if (device < 0) return ENODEV;
  const std::string line(reinterpret_cast<const char*>(report), strnlen(reinterpret_cast<const char*>(report), 64));
  for (const std::string& reply : Command_Ymp400Emu(E().unit, line)) {
    uint8_t answer[64] = {};
    std::memcpy(answer, reply.data(), std::min<std::size_t>(reply.size(), 63));
    // A full socket drops the reply, as a unit's reports are lost when the
    // host does not read them.
    send(device, answer, sizeof answer, MSG_NOSIGNAL);
  }
  return 0;
}

// The lock covers only the lookup, because recv on a nonblocking socket never waits. EAGAIN means
// no reply is waiting and gives 0; a closed unit end (recv returning 0) or any other error gives
// -1.
int32_t Read(int32_t fd, uint8_t* report) {
  {
    std::lock_guard<std::mutex> hold(E().lock);
    if (Link(fd) == nullptr) return Read_HidRaw(fd, report);
  }
  const ssize_t n = recv(fd, report, 64, 0);
  if (n > 0) return int32_t(n);
  if (n < 0 && errno == EAGAIN) return 0;
  return -1;
}

void Close(int32_t fd) {
  std::lock_guard<std::mutex> hold(E().lock);
  for (auto it = E().links.begin(); it != E().links.end(); ++it) {
    if (it->first != fd) continue;
    if (it->second >= 0) close(it->second);
    E().links.erase(it);
    close(fd);
    return;
  }
  Close_HidRaw(fd);
}

// The caller holds the lock. Entries stay in the list after a hang-up, so Write keeps answering
// ENODEV until Close removes them.
void HangUpLinks() {
  for (auto& link : E().links) {
    if (link.second >= 0) close(link.second);
    link.second = -1;
  }
}

}  // namespace

// The unit is reset under the lock, but the backend is installed outside it.
void Attach_Ymp400Emulator() {
  {
    std::lock_guard<std::mutex> hold(E().lock);
    HangUpLinks();
    E().unit = Ymp400Emu{};
    E().attached = true;
  }
  InstallBackend_UnivUSB({Enumerate, Open, Write, Read, Close});
}

void Unplug_Ymp400Emulator() {
  std::lock_guard<std::mutex> hold(E().lock);
  E().attached = false;
  HangUpLinks();
}

void Detach_Ymp400Emulator() {
  Unplug_Ymp400Emulator();
  InstallBackend_UnivUSB({});
}

void Edit_Ymp400Emulator(const std::function<void(Ymp400Emu&)>& edit) {
  std::lock_guard<std::mutex> hold(E().lock);
  edit(E().unit);
}
