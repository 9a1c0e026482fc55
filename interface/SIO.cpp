/*
 * Serial port layer for Linux that talks to ttys through termios2 ioctls. SIO_Init closes any open
 * ports, empties the port table and refills it from a replaceable lister, by default the sysfs
 * ttys that have a device, probing each for a chip and its current speeds. A handle is a 1-based
 * index into that table, valid until the next SIO_Init. Opening puts the line in raw mode with the
 * chosen speed, framing and flow control, keeping the old settings for close to restore; writes
 * wait a bounded time for room, busy reads take only what is already waiting, and lazy reads poll
 * until a tick deadline. Errors go to the port's own text, where the first one waits to be
 * fetched, or to a global text.
 */
#include "interface/SIO.h"

// The kernel's termios2 carries any baud rate (BOTHER); the C library's
// termios header would clash with it, so this file speaks to the line
// through ioctl only.
#include <asm/termbits.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/SysClock.h"

namespace {

// Size of a port's error text, terminator included.
constexpr int32_t kPortTextSize = 255;
// The handshake lines SIO_OpenPort sets through TIOCMSET.
constexpr int32_t kModemBits = TIOCM_DTR | TIOCM_RTS | TIOCM_SR | TIOCM_CTS;  // 54

// readFd and fd hold the same descriptor while the port is open and -1 otherwise. The speeds are
// those probed by DetectedPorts, lazyTimeout counts ticks, saved holds the settings found at open
// for close to restore, and working holds those open applied.
struct PortContext {
  std::string path;
  int32_t readFd = -1;
  int32_t fd = -1;
  int32_t inputSpeed = 0;
  int32_t outputSpeed = 0;
  int32_t lazyTimeout = 0;  // ticks
  termios2 saved{};
  termios2 working{};
  bool open = false;
  std::string name;
  char error[kPortTextSize] = "";
};

// Handle h is DeviceList[h - 1]; SIO_Init rebuilds the vector, so a pointer from PortOf must not
// be kept across it.
std::vector<PortContext> DeviceList;
// Global error text, used for bad handles and by DetectedPorts, and the buffer SystemError formats
// into.
char gErrorMessage[1024] = "";
// InstallLister_SIO and SetRoots_SIO replace these, so listing can run against another tree.
void (*lister)(std::vector<PortPath_SIO>&) = ListSystemPorts_SIO;
std::string sysfsRoot = "/sys";
std::string devRoot = "/dev";
// Total seconds one SIO_WriteBuffer call may wait for the line to take its bytes.
double writeTimeout = 2.0;

PortContext* PortOf(int32_t handle) {
  // Handles of 0, below 0 or past the end give nullptr.
  if (handle < 1 || handle > int32_t(DeviceList.size())) return nullptr;
  return &DeviceList[std::size_t(handle - 1)];
}

// The first error waits until it is fetched.
void SetError(int32_t handle, const char* text) {
  if (PortContext* p = PortOf(handle)) {
    if (p->error[0] == '\0') {
      // Copies at most 254 characters into the port's text, only while that text is empty.
      const std::size_t n = strnlen(text, sizeof p->error - 1);
      std::memcpy(p->error, text, n);
      p->error[n] = '\0';
    }
  } else if (gErrorMessage[0] == '\0') {
    std::snprintf(gErrorMessage, sizeof gErrorMessage, "%s", text);
  }
}

// A failed system call: its message replaces the library's text and is
// recorded against the port.
[[gnu::format(printf, 2, 3)]] void SystemError(int32_t handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The global text always gets the newest system error, even when the port still holds an older
  // one that has not been fetched.
  std::vsnprintf(gErrorMessage, sizeof gErrorMessage, format, args);
  va_end(args);
  SetError(handle, gErrorMessage);
}

PortContext* GetOpenPortFrom(int32_t handle) {
  PortContext* p = PortOf(handle);
  if (p == nullptr) {
    // A handle with no port records its error in the global text, since PortOf finds no port.
    SetError(handle, errIllegalPort);
    return nullptr;
  }
  if (!p->open) {
    SetError(handle, errNotOpen);
    return nullptr;
  }
  return p;
}

// The descriptor is non-blocking, so this returns at once: false when no byte is waiting or the
// read fails.
bool BusyRead(const PortContext& p, uint8_t& byte) { return read(p.readFd, &byte, 1) == 1; }

// 60 ticks to the second: 4 ticks are about 67 ms.
void WaitTics(int32_t ticks) { SleepSeconds(double(ticks) / 60.0); }

// The order of a tty name: its letters, then its number as a number.
bool TtyBefore(const PortPath_SIO& a, const PortPath_SIO& b) {
  // "ttyS10" splits to ("ttyS", 10), so ttyS2 sorts before ttyS10; a name with no trailing digits
  // gets -1, so "ttyS" sorts before "ttyS0".
  const auto split = [](const std::string& s) {
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    const long number = i < s.size() ? std::strtol(s.c_str() + i, nullptr, 10) : -1;
    return std::make_pair(s.substr(0, i), number);
  };
  return split(a.name) < split(b.name);
}

void DetectedPorts() {
  // Afterwards the global text holds only the last open or attribute failure of this scan.
  gErrorMessage[0] = '\0';
  std::vector<PortPath_SIO> found;
  lister(found);
  for (const PortPath_SIO& f : found) {
    PortContext p;
    p.name = f.name;
    p.path = f.path;
    // Opened read-only and non-blocking, and without becoming the controlling terminal, just to
    // probe it; a tty that cannot be opened is left out of the list.
    const int fd = open(f.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      std::snprintf(gErrorMessage, sizeof gErrorMessage, "Error opening serial port %s - %s(%d).\n", f.path.c_str(),
                    std::strerror(e), e);
      continue;
    }
    // A built-in UART slot without a chip behind it is no port.
    serial_struct info{};
    // A failing TIOCGSERIAL still counts as a port; only a reported PORT_UNKNOWN drops it.
    const bool noChip = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
    termios2 t{};
    if (noChip) {
      close(fd);
      continue;
    }
    // A port whose attributes cannot be read stays in the list with speeds of 0.
    if (ioctl(fd, TCGETS2, &t) != 0) {
      const int e = errno;
      std::snprintf(gErrorMessage, sizeof gErrorMessage, "Error getting tty attributes %s - %s(%d).\n",
                    f.path.c_str(), std::strerror(e), e);
    } else {
      p.inputSpeed = int32_t(t.c_ispeed);
      p.outputSpeed = int32_t(t.c_ospeed);
    }
    close(fd);
    DeviceList.push_back(std::move(p));
  }
}

// The line's speed: the standard code where one exists, so that every tool
// reads it back, else the exact rate (BOTHER).
void SetSpeed(termios2& t, int32_t baud) {
  static constexpr struct {
    int32_t baud;
    tcflag_t code;
  } kStandard[] = {{300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
                   {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
                   {38400, B38400}, {57600, B57600}, {115200, B115200}};
  tcflag_t code = BOTHER;
  for (const auto& s : kStandard) {
    if (s.baud == baud) code = s.code;
  }
  t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = t.c_ospeed = speed_t(baud);
}

// No input translation, no output processing, no echo, no canonical mode or signals, and 8 bits
// without parity; IXOFF is left for SIO_OpenPort to decide.
void MakeRaw(termios2& t) {
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
}

// Terminates the buffer at count and passes result through.
int32_t StoreCount(char* buffer, int32_t count, int32_t result) {
  buffer[count] = '\0';
  return result;
}

// Busy reads: a line read keeps only 32..127 and ends at a carriage return.
int32_t BusyReadInto(int32_t handle, char* buffer, int32_t& length, bool line) {
  // length comes in as the buffer's room, terminator included, and goes out as the number of bytes
  // stored; room below 2 gives an empty result.
  const int32_t capacity = length;
  length = 0;
  PortContext* p = GetOpenPortFrom(handle);
  if (p == nullptr || capacity < 2) {
    if (capacity > 0) buffer[0] = '\0';
    return 0;
  }
  // A string read takes at most as many bytes as the buffer has room for,
  // so the rest waits on the line as it would byte by byte; a line read
  // ends at a carriage return and must not take what follows it.
  uint8_t chunk[256];
  for (;;) {
    const int32_t room = capacity - 1 - length;
    const ssize_t got = read(p->readFd, chunk, line ? 1 : std::size_t(std::min<int32_t>(room, sizeof chunk)));
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const uint8_t byte = chunk[i];
      if (line && byte == 13) return StoreCount(buffer, length, 0);
      // A line read keeps 32..127; a string read keeps 1..127, dropping NUL and bytes above 127.
      const bool kept = line ? (byte >= 32 && byte <= 127) : (byte >= 1 && byte <= 127);
      if (!kept) continue;
      buffer[length++] = char(byte);
    }
    // A buffer filled before the line ends gives -2 with an overflow error, the bytes kept: with
    // room for 10, after 9 bytes. A string read that exactly fills the buffer ends this way as
    // well.
    if (length == capacity - 1) {
      SetError(handle, errOverflow);
      return StoreCount(buffer, length, -2);
    }
  }
  // Nothing more waiting: 0 with whatever was gathered; a line read that met no carriage return
  // also returns 0.
  return StoreCount(buffer, length, 0);
}

int32_t LazyReadInto(int32_t handle, char* buffer, int32_t& length, bool line) {
  PortContext* p = GetOpenPortFrom(handle);
  if (p == nullptr) return -1;
  const uint32_t deadline = Tick_Count() + uint32_t(std::max(p->lazyTimeout, 0));
  int32_t count = 0;
  // Never more bytes than the length: the buffer holds only one byte more,
  // for the terminator, so a length of 0 or below takes nothing.
  while (count < length) {
    uint8_t byte = 0;
    if (BusyRead(*p, byte)) {
      // A line ends at a carriage return, which is not stored; a string ends at a NUL byte, which
      // is stored and counted.
      if (line) {
        if (byte == 13) {
          buffer[count] = '\0';
          length = count;
          return 0;
        }
        if (byte >= 32 && byte <= 127) buffer[count++] = char(byte);
      } else {
        buffer[count++] = char(byte);
        if (byte == 0) {
          length = count;
          return 0;
        }
      }
    } else {
      // No byte waiting: sleep 4 ticks before trying again.
      WaitTics(4);
    }
    if (int32_t(Tick_Count() - deadline) > 0) break;
  }
  // Filling the buffer without an end byte ends the same way as a timeout: -1, length 0, and the
  // timeout error.
  SetError(handle, errTimeout);
  buffer[count] = '\0';
  length = 0;
  return -1;
}

}  // namespace

// Maps a speed code to its baud rate, with 9600 for any code out of range: code 8 is 9600, code 12
// is 115200.
int32_t MachSpeed_SIO(int32_t code) {
  static constexpr int32_t kBaud[] = {300,  600,   1200,  1800,  2400,   3600,   4800,  7200,
                                      9600, 19200, 38400, 57600, 115200, 128000, 256000};
  return code >= 0 && code < int32_t(std::size(kBaud)) ? kBaud[code] : 9600;
}

// dataBits 0, 1 and 2 give 5, 6 and 7 bits and anything else 8; parity 1 is even, 2 odd, anything
// else none.
uint32_t MachControls_SIO(const LineConfig_SIO& c) {
  uint32_t flags = 0;
  switch (c.dataBits) {
    case 0: flags |= CS5; break;
    case 1: flags |= CS6; break;
    case 2: flags |= CS7; break;
    default: flags |= CS8; break;
  }
  if (c.stopBits != 0) flags |= CSTOPB;
  if (c.parity == 1) flags |= PARENB;
  if (c.parity == 2) flags |= PARENB | PARODD;
  if (c.rtsCts != 0) flags |= CRTSCTS;
  return flags;
}

// The list is left empty when the sysfs tty folder cannot be opened; otherwise it is sorted with
// TtyBefore.
void ListSystemPorts_SIO(std::vector<PortPath_SIO>& ports) {
  ports.clear();
  const std::string classFolder = sysfsRoot + "/class/tty";
  DIR* dir = opendir(classFolder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    // Only ttys with a device behind them: not consoles, virtual terminals or ptys.
    if (access((classFolder + "/" + name + "/device").c_str(), F_OK) != 0) continue;
    ports.push_back({name, devRoot + "/" + name});
  }
  closedir(dir);
  std::sort(ports.begin(), ports.end(), TtyBefore);
}

// Takes effect at the next listing.
void SetRoots_SIO(std::string_view sysfs, std::string_view dev) {
  sysfsRoot = sysfs;
  devRoot = dev;
}

// Passing null brings back the default lister.
void InstallLister_SIO(void (*l)(std::vector<PortPath_SIO>&)) { lister = l != nullptr ? l : ListSystemPorts_SIO; }

void SetWriteTimeout_SIO(double seconds) { writeTimeout = seconds; }

// Every open port is closed first, so its saved settings are restored; all old handles become
// invalid.
void SIO_Init() {
  for (int32_t h = 1; h <= int32_t(DeviceList.size()); ++h) {
    if (DeviceList[std::size_t(h - 1)].open) SIO_ClosePort(h);
  }
  DeviceList.clear();
  DetectedPorts();
}

int32_t SIO_PortCount() { return int32_t(DeviceList.size()); }

void SIO_GetPortName(int32_t handle, char* destination, int32_t capacity) {
  capacity = std::min(capacity, 1024);
  if (capacity <= 0) return;
  destination[0] = '\0';
  const PortContext* p = PortOf(handle);
  if (p == nullptr) {
    SetError(handle, errIllegalPort);
    return;
  }
  std::snprintf(destination, std::size_t(capacity), "%s", p->name.c_str());
}

// An exact name match wins; otherwise the first port whose name starts with the given text, so
// "ttyUSB" finds ttyUSB0 when no port has that exact name. Returns 0 when none matches.
int32_t SIO_PortLookup(std::string_view name) {
  for (std::size_t i = 0; i < DeviceList.size(); ++i) {
    if (DeviceList[i].name == name) return int32_t(i + 1);
  }
  for (std::size_t i = 0; i < DeviceList.size(); ++i) {
    if (std::string_view(DeviceList[i].name).substr(0, name.size()) == name) return int32_t(i + 1);
  }
  return 0;
}

void SIO_GetDefaultConfig(LineConfig_SIO& config) { config = {8, 3, 0, 3, 0, 1}; }

// Returns the port's handle, or 0 on any failure with the reason in the error text.
int32_t SIO_OpenPort(std::string_view name, const LineConfig_SIO* config) {
  if (DeviceList.empty()) return 0;
  const int32_t handle = SIO_PortLookup(name);
  PortContext* p = PortOf(handle);
  if (p == nullptr) return 0;
  if (p->open) {
    // In the library's text too, so the caller's message names the reason.
    SystemError(handle, "%s", errPortBusy);
    return 0;
  }
  LineConfig_SIO c;
  SIO_GetDefaultConfig(c);
  if (config != nullptr) c = *config;
  const char* path = p->path.c_str();
  // O_NONBLOCK stays set, so reads and writes on this descriptor return at once whatever VMIN and
  // VTIME say.
  const int fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    SystemError(handle, "%s %s - %s(%d).\n", errCantOpen, path, std::strerror(e), e);
    return 0;
  }
  // Exclusive use: TIOCEXCL keeps out other opens (root excepted), the lock
  // keeps out programs that respect it, root's included.
  if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    SystemError(handle, "Error setting TIOCEXCL on %s - %s(%d).\n", path, std::strerror(e), e);
    close(fd);
    return 0;
  }
  if (ioctl(fd, TCGETS2, &p->saved) != 0) {
    const int e = errno;
    SystemError(handle, "Error getting tty attributes %s - %s(%d).\n", path, std::strerror(e), e);
    // Each later failure gives up exclusive use and closes; the close also releases the flock.
    ioctl(fd, TIOCNXCL);
    close(fd);
    return 0;
  }
  termios2 t = p->saved;
  MakeRaw(t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 10;
  SetSpeed(t, MachSpeed_SIO(c.speed));
  // Framing and hardware flow control are cleared before the chosen ones go in; CREAD turns the
  // receiver on.
  t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  t.c_cflag |= MachControls_SIO(c) | CREAD;
  // Software flow control as the user chose it.
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  if (c.xonXoff != 0) t.c_iflag |= IXON | IXOFF;
  p->working = t;
  if (ioctl(fd, TCSETS2, &p->working) != 0) {
    const int e = errno;
    SystemError(handle, "Error setting tty attributes %s - %s(%d).\n", path, std::strerror(e), e);
    ioctl(fd, TIOCNXCL);
    close(fd);
    return 0;
  }
  // A failure here or in the read-back only records an error; the port still opens.
  int bits = kModemBits;
  if (ioctl(fd, TIOCMSET, &bits) != 0) {
    const int e = errno;
    SystemError(handle, "Error setting handshake lines %s - %s(%d).\n", path, std::strerror(e), e);
  }
  if (ioctl(fd, TIOCMGET, &bits) != 0) {
    const int e = errno;
    SystemError(handle, "Error getting handshake lines %s - %s(%d).\n", path, std::strerror(e), e);
  }
  p->fd = fd;
  p->readFd = fd;
  p->open = true;
  return handle;
}

void SIO_ClosePort(int32_t handle) {
  PortContext* p = GetOpenPortFrom(handle);
  if (p == nullptr) return;
  // A failed restore is recorded, but the port is still closed.
  if (ioctl(p->fd, TCSETS2, &p->saved) != 0) {
    const int e = errno;
    SystemError(handle, "Error resetting tty attributes - %s(%d).\n", std::strerror(e), e);
  }
  ioctl(p->fd, TIOCNXCL);
  close(p->fd);
  p->fd = -1;
  p->readFd = -1;
  p->open = false;
}

void SIO_Flush(int32_t handle) {
  PortContext* p = GetOpenPortFrom(handle);
  if (p == nullptr) return;
  // Discards both unsent output and unread input.
  if (ioctl(p->fd, TCFLSH, TCIOFLUSH) != 0) {
    const int e = errno;
    SystemError(handle, "Error with TIOCFLUSH on %s - %s(%d).\n", p->path.c_str(), std::strerror(e), e);
  }
}

// Returns the bytes the line took, which is fewer than count after an error or a timeout. The
// deadline covers the whole call: with 2.0 s allowed and 1.5 s used, the next poll waits at most
// 501 ms.
int32_t SIO_WriteBuffer(int32_t handle, const void* data, int32_t count) {
  PortContext* p = GetOpenPortFrom(handle);
  if (p == nullptr || count <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t done = 0;
  const double deadline = ElapsedSeconds() + writeTimeout;
  while (done < count) {
    const ssize_t n = write(p->fd, bytes + done, std::size_t(count - done));
    if (n > 0) {
      done += int32_t(n);
      continue;
    }
    // A write that returns 0 is treated as EIO.
    const int e = n < 0 ? errno : EIO;
    if (e == EINTR) continue;
    if (e != EAGAIN) {
      SystemError(handle, "Error writing serial port %s - %s(%d).\n", p->path.c_str(), std::strerror(e), e);
      break;
    }
    // The line's output queue is full (flow control, a slow line): wait for
    // room, but not forever.
    const double left = deadline - ElapsedSeconds();
    pollfd room{p->fd, POLLOUT, 0};
    if (left <= 0 || poll(&room, 1, int(left * 1000.0) + 1) <= 0) {
      SystemError(handle, "Error writing serial port %s - %d of %d bytes not taken within %.1f s.\n",
                  p->path.c_str(), count - done, count, writeTimeout);
      break;
    }
  }
  return done;
}

int32_t SIO_WriteChar(int32_t handle, char character) { return SIO_WriteBuffer(handle, &character, 1); }

int32_t SIO_WriteString(int32_t handle, const char* text) {
  return SIO_WriteBuffer(handle, text, int32_t(std::strlen(text)));
}

// The count includes the carriage return.
int32_t SIO_WriteLine(int32_t handle, const char* text) {
  const int32_t n = SIO_WriteString(handle, text);
  return n + SIO_WriteChar(handle, '\r');
}

int32_t SIO_BusyReadChar(int32_t handle, char& character) {
  PortContext* p = GetOpenPortFrom(handle);
  uint8_t byte = 0;
  // No byte waiting and a failed read both give -1 and record errRead.
  if (p == nullptr || !BusyRead(*p, byte)) {
    SetError(handle, errRead);
    return -1;
  }
  character = char(byte);
  return 0;
}

int32_t SIO_BusyReadString(int32_t handle, char* buffer, int32_t& length) {
  return BusyReadInto(handle, buffer, length, false);
}

int32_t SIO_BusyReadLine(int32_t handle, char* buffer, int32_t& length) {
  return BusyReadInto(handle, buffer, length, true);
}

// In ticks, 60 to the second: 120 is about 2 seconds.
void SIO_SetLazyTimeout(int32_t handle, int32_t ticks) {
  if (PortContext* p = GetOpenPortFrom(handle)) p->lazyTimeout = ticks;
}

int32_t SIO_LazyReadString(int32_t handle, char* buffer, int32_t& length) {
  return LazyReadInto(handle, buffer, length, false);
}

int32_t SIO_LazyReadLine(int32_t handle, char* buffer, int32_t& length) {
  return LazyReadInto(handle, buffer, length, true);
}

int32_t SIO_CTS_High(int32_t handle) {
  PortContext* p = GetOpenPortFrom(handle);
  if (p == nullptr) return -1;
  int bits = 0;
  if (ioctl(p->fd, TIOCMGET, &bits) != 0) {
    const int e = errno;
    SystemError(handle, "Error getting attributes %s - %s(%d).\n", p->path.c_str(), std::strerror(e), e);
    return -1;
  }
  // 0 when CTS is asserted; -1 when it is not or the query fails.
  return (bits & TIOCM_CTS) != 0 ? 0 : -1;
}

void SIO_GetError(int32_t handle, char* destination, int32_t capacity) {
  capacity = std::min(capacity, 1024);
  PortContext* p = GetOpenPortFrom(handle);
  char* source = p != nullptr ? p->error : gErrorMessage;
  // Cut to the caller's room on purpose.
  if (capacity > 0) {
    const std::size_t n = std::min(std::strlen(source), std::size_t(capacity) - 1);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
  }
  // Fetching clears the text, so the next error can be recorded. A handle that is not open reads
  // and clears the global text; the not-open error this lookup recorded stays on the port.
  source[0] = '\0';
}
