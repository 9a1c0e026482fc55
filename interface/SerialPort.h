// Serial ports as the serial terminal sees them: numbers 1 to 8 (0: no
// port), each opened on a port of the serial library by its name with six
// line-setting bytes, and one English message for every failure. Main
// thread only; nothing waits for data.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

inline constexpr int32_t kMaxPorts_SerialPort = 8;

// Positions in the serial terminal's lists: speed code 0..14 (300 ...
// 256000 baud), stop bits 0 one / 1 one and a half (sent as two) / 2 two,
// parity 0 none / 1 even / 2 odd, data bits 0..3 = 5..8, XON/XOFF 0 off /
// 1 on, RTS/CTS 0 off / otherwise on.
struct LineSettings_SerialPort {
  uint8_t speed;
  uint8_t stopBits;
  uint8_t parity;
  uint8_t dataBits;
  uint8_t xonXoff;
  uint8_t rtsCts;
};

void InitModule_SerialPort();
// The ports found (once per run), at most 8.
int32_t GetPortCount_SerialPort();
void GetPortName_SerialPort(int32_t n, StrVar name);
// The number of the port with this name; an unknown name is reported (a
// notebook alert line and the installed alert) and emptied, with n 0.
void CheckDeviceName_SerialPort(StrVar name, int32_t& n);
bool Open_SerialPort(int32_t n, StrRef name, const LineSettings_SerialPort& settings);
void Close_SerialPort(int32_t n);
void CloseAllPorts_SerialPort();
bool IsOpen_SerialPort(int32_t n);
// FALSE with the message when the port is not open or the bytes could not
// all be written.
bool Send_SerialPort(int32_t n, const void* data, int32_t length);
// Takes what has arrived (bytes 1..127), at most the buffer's bound - 1
// characters; count is how many.
bool Read_SerialPort(int32_t n, StrVar buffer, int32_t& count);
bool Flush_SerialPort(int32_t n);
void GetDefaults_SerialPort(LineSettings_SerialPort& settings);
void GetErrorMessage_SerialPort(StrVar text);

// The modal alert of the name check; the default shows nothing beyond the
// notebook line.
void InstallAlert_SerialPort(void (*alert)(StrRef text));
