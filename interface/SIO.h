// The serial library: the RS-232-type ports the system lists (USB adapters,
// built-in and PCI ports), opened by name with exclusive use and raw line
// settings, non-blocking reads of what has arrived (busy) or until a time-out
// (lazy), writes, flushing and the line restored on close; error texts per
// port and for the library. A port's handle is its position in the list,
// from 1; 0 and handles beyond the list name no port. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Speed code, stop bits, parity, data bits, XON/XOFF, RTS/CTS (see
// MachSpeed_SIO and MachControls_SIO).
struct LineConfig_SIO {
  int32_t speed;
  int32_t stopBits;
  int32_t parity;
  int32_t dataBits;
  int32_t xonXoff;
  int32_t rtsCts;
};

inline constexpr char errIllegalPort[] = "Illegal serial port";
inline constexpr char errNotOpen[] = "Port not open";
inline constexpr char errPortBusy[] = "Port is busy/open";
inline constexpr char errCantOpen[] = "Error opening serial port";
inline constexpr char errRead[] = "Read error";
inline constexpr char errOverflow[] = "Read overflow";
inline constexpr char errTimeout[] = "Read timeout";

void SIO_Init();
int32_t SIO_PortCount();
void SIO_GetPortName(int32_t handle, char* destination, int32_t capacity);
// The port of exactly this name, else the first whose name begins with it; 0
// when none.
int32_t SIO_PortLookup(std::string_view name);
void SIO_GetDefaultConfig(LineConfig_SIO& config);
// The handle of the opened port, 0 on failure (the words in the library's
// text, or "Port is busy/open" in the port's own).
int32_t SIO_OpenPort(std::string_view name, const LineConfig_SIO* config);
void SIO_ClosePort(int32_t handle);
void SIO_Flush(int32_t handle);
// Writes all count bytes, waiting for room at most the write time-out: the
// number of bytes written; fewer on a failure, whose words are in the port's
// text.
int32_t SIO_WriteBuffer(int32_t handle, const void* data, int32_t count);
int32_t SIO_WriteChar(int32_t handle, char character);
int32_t SIO_WriteString(int32_t handle, const char* text);
int32_t SIO_WriteLine(int32_t handle, const char* text);
int32_t SIO_BusyReadChar(int32_t handle, char& character);
int32_t SIO_BusyReadString(int32_t handle, char* buffer, int32_t& length);
int32_t SIO_BusyReadLine(int32_t handle, char* buffer, int32_t& length);
void SIO_SetLazyTimeout(int32_t handle, int32_t ticks);
int32_t SIO_LazyReadString(int32_t handle, char* buffer, int32_t& length);
int32_t SIO_LazyReadLine(int32_t handle, char* buffer, int32_t& length);
int32_t SIO_CTS_High(int32_t handle);
// Fetches and empties the open port's text, or the library's for any other
// handle; at most min(capacity, 1024) characters with the terminator.
void SIO_GetError(int32_t handle, char* destination, int32_t capacity);

// The baud rate of a speed code (9600 for an unknown one), and the control
// flags of stop bits, parity, data bits and hardware flow control.
int32_t MachSpeed_SIO(int32_t code);
uint32_t MachControls_SIO(const LineConfig_SIO& config);

// How ports are found: a name and the device node to open, in the system's
// order. The default reads /sys/class/tty (below the sysfs root, settable
// for tests) and lists the ttys that belong to a device.
struct PortPath_SIO {
  std::string name;
  std::string path;
};
void InstallLister_SIO(void (*lister)(std::vector<PortPath_SIO>& ports));
void ListSystemPorts_SIO(std::vector<PortPath_SIO>& ports);
void SetRoots_SIO(std::string_view sysfs, std::string_view dev);
// How long a write waits for room in the line's output queue (seconds).
void SetWriteTimeout_SIO(double seconds);
