/*
 * Maps the serial terminal's port numbers 1 to 8 onto handles of the serial library, each held in
 * a table entry with an open flag. Every failure becomes one English message, which
 * GetErrorMessage_SerialPort copies out without clearing. The library is initialised by the first
 * call that needs it, and again after InitModule_SerialPort. Open_SerialPort first closes whatever
 * the number held, so one number never keeps two library handles. Sends and reads check through
 * NotOpen, which fills the message when the number holds no open port.
 */
#include "interface/SerialPort.h"

#include <algorithm>
#include <cstring>

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/SIO.h"

namespace {

struct Entry {
  int32_t handle = 0;
  bool open = false;
};

// Indexed by port number. Entry 0 exists so that closing accepts 0, but Open_SerialPort never
// fills it.
Entry ports[kMaxPorts_SerialPort + 1];
// Holds the last failure's words. Each failure overwrites it, and Open_SerialPort empties it
// before trying.
char message[128] = "";
bool initialised = false;
void (*alertProc)(StrRef text) = nullptr;

void EnsureLibrary() {
  if (initialised) return;
  SIO_Init();
  initialised = true;
}

LineConfig_SIO ConfigOf(const LineSettings_SerialPort& s) {
  return {s.speed, s.stopBits, s.parity, s.dataBits, s.xonXoff, s.rtsCts};
}

bool NotOpen(int32_t n) {
  if (n >= 0 && n <= kMaxPorts_SerialPort && ports[n].open) return false;
  Assign_Strings(message, "-1: serial port not open.");
  return true;
}

// "<what> "name": <the library's words>", cut to the message's size.
void LibraryMessage(const char* what, StrRef name) {
  char text[128];
  // Handle 0 names no port, so this fetches and empties the library's own text, where a failed
  // open leaves its words.
  SIO_GetError(0, text, sizeof text);
  Assign_Strings(message, StrRef::FromC(what));
  Concat_Strings(message, "\"");
  Concat_Strings(message, name);
  Concat_Strings(message, "\": ");
  Concat_Strings(message, text);
}

}  // namespace

void InitModule_SerialPort() {
  initialised = false;
  message[0] = '\0';
  for (Entry& e : ports) e = Entry{};
}

int32_t GetPortCount_SerialPort() {
  EnsureLibrary();
  // Ports beyond the eighth stay unreachable, because their numbers could not index the table.
  return std::min(SIO_PortCount(), kMaxPorts_SerialPort);
}

void GetPortName_SerialPort(int32_t n, StrVar name) {
  Clear_Strings(name);
  if (n < 1 || n > GetPortCount_SerialPort()) return;
  // A number within the count is also a position in the library's list, so it serves directly as
  // the library handle.
  SIO_GetPortName(n, name.chars, name.high + 1);
}

void CheckDeviceName_SerialPort(StrVar name, int32_t& n) {
  n = 0;
  if (Length_Strings(name) == 0) return;
  const int32_t count = GetPortCount_SerialPort();
  for (int32_t i = 1; i <= count; ++i) {
    char portName[128];
    GetPortName_SerialPort(i, portName);
    // Only an exact name matches, never a prefix.
    if (portName[0] != '\0' && Equal_Strings(portName, name)) {
      n = i;
      return;
    }
  }
  char text[300] = "Port \"";
  Concat_Strings(text, name);
  Concat_Strings(text, "\" not found. Port selection disabled!");
  WriteAlertLine_TermIO(text);
  if (alertProc != nullptr) alertProc(StrRef(text));
  Clear_Strings(name);
}

bool Open_SerialPort(int32_t n, StrRef name, const LineSettings_SerialPort& settings) {
  if (n > kMaxPorts_SerialPort) {
    Assign_Strings(message, "Error opening serial port: illegal port specified.");
    return false;
  }
  if (n <= 0) {
    Assign_Strings(message, "Error opening serial port: \"\" cannot be opened.");
    return false;
  }
  EnsureLibrary();
  Close_SerialPort(n);
  message[0] = '\0';
  const LineConfig_SIO config = ConfigOf(settings);
  ports[n].handle = SIO_OpenPort(name.view(), &config);
  if (ports[n].handle != 0) {
    ports[n].open = true;
    // Discards whatever was queued on the line before this open.
    SIO_Flush(ports[n].handle);
    return true;
  }
  LibraryMessage("Error while opening port ", name);
  return false;
}

void Close_SerialPort(int32_t n) {
  if (n < 0 || n > kMaxPorts_SerialPort) return;
  if (ports[n].open) SIO_ClosePort(ports[n].handle);
  ports[n] = Entry{};
}

void CloseAllPorts_SerialPort() {
  for (int32_t n = 0; n <= kMaxPorts_SerialPort; ++n) Close_SerialPort(n);
}

bool IsOpen_SerialPort(int32_t n) { return n >= 0 && n <= kMaxPorts_SerialPort && ports[n].open; }

bool Send_SerialPort(int32_t n, const void* data, int32_t length) {
  if (NotOpen(n)) return false;
  // Nothing to write counts as success, without calling the library.
  if (length <= 0) return true;
  if (SIO_WriteBuffer(ports[n].handle, data, length) == length) return true;
  char name[128];
  SIO_GetPortName(ports[n].handle, name, sizeof name);
  // A failed write puts its words in the library's text (the port's own
  // may still hold an older error).
  char words[128];
  SIO_GetError(0, words, sizeof words);
  Assign_Strings(message, "Error while writing port \"");
  Concat_Strings(message, name);
  Concat_Strings(message, "\": ");
  Concat_Strings(message, words);
  return false;
}

bool Read_SerialPort(int32_t n, StrVar buffer, int32_t& count) {
  if (NotOpen(n)) return false;
  int32_t length = buffer.high;  // the bound: at most bound - 1 characters and a NUL
  // A busy read returns at once with what has arrived. Its result is ignored, so an open port
  // always yields TRUE, and count may be 0.
  SIO_BusyReadString(ports[n].handle, buffer.chars, length);
  count = length;
  return true;
}

bool Flush_SerialPort(int32_t n) {
  // Returns TRUE even for a port that is not open.
  if (IsOpen_SerialPort(n)) SIO_Flush(ports[n].handle);
  return true;
}

// Speed code 8, one stop bit, no parity, data-bit position 3 (eight bits), XON/XOFF on, RTS/CTS
// off.
void GetDefaults_SerialPort(LineSettings_SerialPort& settings) { settings = {8, 0, 0, 3, 1, 0}; }

void GetErrorMessage_SerialPort(StrVar text) { Assign_Strings(text, message); }

void InstallAlert_SerialPort(void (*alert)(StrRef text)) { alertProc = alert; }
