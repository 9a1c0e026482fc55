// Any bytes arriving on a serial line (a pseudo-terminal plays the device):
// the busy reads of the serial terminal and the line reads of the library
// must keep their texts terminated within the buffer and take only the bytes
// they promise.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interface/SIO.h"
#include "interface/SerialPort.h"

namespace {

int master = -1;
std::string slave;

void ListPty(std::vector<PortPath_SIO>& ports) { ports = {{"fuzz", slave}}; }

bool Ready() {
  static const bool ready = [] {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = ptsname(master);
    InstallLister_SIO(ListPty);
    InitModule_SerialPort();
    LineSettings_SerialPort settings;
    GetDefaults_SerialPort(settings);
    settings.xonXoff = 0;  // every byte value is data here
    return Open_SerialPort(1, "fuzz", settings);
  }();
  return ready;
}

void Check(const char* buffer, int32_t capacity, int32_t length, bool printable) {
  if (length < 0 || length >= capacity || buffer[length] != '\0') __builtin_trap();
  for (int32_t i = 0; i < length; ++i) {
    const auto c = uint8_t(buffer[i]);
    if (c == 0 || c > 127 || (printable && c < 32)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Ready()) __builtin_trap();
  if (size > 2048) size = 2048;  // within the terminal's input queue
  if (size > 0 && write(master, data, size) != ssize_t(size)) return 0;
  usleep(2000);  // the line discipline passes the bytes on by itself
  const int32_t h = SIO_PortLookup("fuzz");
  for (int round = 0; round < 4; ++round) {
    char small[7];
    int32_t count = 0;
    if (!Read_SerialPort(1, small, count)) __builtin_trap();
    Check(small, 6, count, false);
    char line[33];
    int32_t length = sizeof line;
    SIO_BusyReadLine(h, line, length);
    Check(line, sizeof line, length, true);
  }
  Flush_SerialPort(1);
  char text[256];
  SIO_GetError(h, text, sizeof text);
  return 0;
}
