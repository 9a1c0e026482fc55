// Any bytes as the reports of a YMP400 and a BRV25 (64 bytes each, the last
// one short), delivered through the USB layer's event-loop path, and as
// commands queued on the YMP400 link: every reply handed out must be a
// terminated text of at most 63 characters, and the queues must stay within
// their 50 entries.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "interface/Brv25Device.h"
#include "interface/UnivUSB.h"
#include "interface/Ymp400_USB.h"
#include "platform/FdWatch.h"

namespace {

// One YMP400 and one BRV25, each opened as a socket pair; the other ends
// play the devices.
int deviceEnd[2] = {-1, -1};
double fakeNow = 0.0;

bool Enumerate(std::vector<HidDevice_HidRaw>& list) {
  list = {{"ymp400", kMakerVendor_UnivUSB, kProductYmp400_UnivUSB, 1},
          {"brv25", kMakerVendor_UnivUSB, kProductBrv25_UnivUSB, 1}};
  return true;
}
int32_t Open(const char* path) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  deviceEnd[std::strcmp(path, "brv25") == 0 ? 1 : 0] = ends[1];
  return ends[0];
}
int32_t Write(int32_t, const uint8_t*) { return 0; }
int32_t Read(int32_t fd, uint8_t* report) {
  const ssize_t n = recv(fd, report, 64, 0);
  return n > 0 ? int32_t(n) : 0;
}
void Close(int32_t fd) { close(fd); }
double Now() { return fakeNow; }

bool Ready() {
  static const bool ready = [] {
    InstallBackend_UnivUSB({Enumerate, Open, Write, Read, Close});
    InstallClock_Ymp400_USB(Now);
    InstallClock_Brv25Device(Now);
    char message[64];
    return Initialize_Ymp400_USB(0.05, 0, false) && Initialize_Brv25Device(nullptr, message);
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Ready()) __builtin_trap();
  Flush_Ymp400_USB();
  for (size_t at = 0; at < size; at += 64) {
    const size_t n = size - at < 64 ? size - at : 64;
    send(deviceEnd[(at / 64) % 2], data + at, n, MSG_NOSIGNAL);
    std::string command(reinterpret_cast<const char*>(data + at), n);
    command.resize(strnlen(command.c_str(), 63));
    AppendToOutputFifo_Ymp400_USB(StrRef(std::string_view(command)));
    PrependToOutputFifo_Ymp400_USB(StrRef(std::string_view(command)));
    while (Dispatch_FdWatch(0, -1) != 0) {
    }
    for (int step = 0; step < 3; ++step) {
      bool detached = false, overflow = false, accepted = false;
      char reply[kTextSize_Ymp400_USB];
      std::memset(reply, 'x', sizeof reply);
      PeriodicTask_Ymp400_USB(detached, overflow, StrRef(std::string_view(command)), accepted, reply);
      if (strnlen(reply, sizeof reply) >= sizeof reply) __builtin_trap();
      fakeNow += 0.05;
    }
  }
  char reply[80];
  GetReply_Brv25Device(reply);
  if (std::strlen(reply) > 63) __builtin_trap();
  return 0;
}
