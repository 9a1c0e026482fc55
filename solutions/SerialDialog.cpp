/*
 * Holds the serial terminal's settings, reservations and received line in module globals, and
 * moves text between the notebook and the port driver. A text to send is decoded by
 * RemoveEscapedChars_SerialDialog, sent, and can be echoed after re-escaping.
 * PeriodicTask_SerialDialog polls the driver and adds what arrives, escaped, to
 * LastInput_SerialDialog. After ProcessSettings_SerialDialog loads the configuration,
 * CheckDeviceName_SerialDialog must turn the stored name into a port number, which
 * OpenPort_SerialDialog and SwitchPort_SerialDialog then use.
 */
#include "solutions/SerialDialog.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/SerialPort.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"

#include <cstring>
#include <string>

SerialSettings_SerialDialog SerialParams_SerialDialog = {};
// 1025 bytes, the same as kScratch, so an escaped line of up to 1024 characters fits with its NUL.
char LastInput_SerialDialog[1025] = {};

namespace {

// A loaded version that differs from this makes CheckDeviceName_SerialDialog replace every setting
// with defaults.
constexpr char kVersion[] = "2.12";
constexpr int32_t kScratch = 1025;
constexpr int32_t kReadRoom = 511;  // bytes one poll takes
constexpr size_t kReadPrefix = 13;  // the width of "Serial-Read: "
// Indexed by port number 1..kMaxPorts_SerialPort, and slot 0 is unused. A reserved port cannot be
// opened here, and SwitchPort_SerialDialog never closes it.
bool reserved[kMaxPorts_SerialPort + 1] = {};

// When the responder answered by default and no person chose, this returns `unattended` instead of
// the alert's button.
int32_t AskSerial(StrRef text, StrRef t1, StrRef t2, StrRef t3, int32_t def, int32_t unattended) {
  const int32_t answer = Choice_Alert(text, t1, t2, t3, def);
  return AnsweredByDefault_Responder() ? unattended : answer;
}

Hooks_SerialDialog serialHooks{AskSerial};

SerialSettings_SerialDialog& S() { return SerialParams_SerialDialog; }

// The byte order is the one DefaultState_SerialDialog writes: speed, stop bits, parity, data bits,
// XOn/XOff, RTS/CTS.
LineSettings_SerialPort Line() {
  const uint8_t* b = S().lineSettings;
  return LineSettings_SerialPort{b[0], b[1], b[2], b[3], b[4], b[5]};
}

void AlertDriverError() {
  char text[256] = {};
  GetErrorMessage_SerialPort(text);
  WriteAlertLine_TermIO(StrRef::FromC(text));
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The first line end at or after `from`: a "\r", else a "\l".
size_t LineEnd(const std::string& s, size_t from) {
  // A "\r" anywhere later wins over an earlier "\l": in `a\lb\r` the end found is the "\r".
  const size_t r = s.find("\\r", from);
  return r != std::string::npos ? r : s.find("\\l", from);
}

// Each segment is printed with its two-character marker. Segments after the first are indented by
// kReadPrefix blanks so they line up under the first one.
void EchoReceived() {
  const std::string line(LastInput_SerialDialog);
  WriteString_TermIO("Serial-Read: ");
  size_t end = LineEnd(line, 0);
  if (end == std::string::npos) {
    WriteLine_TermIO(StrRef("\"" + line + "\""));
    return;
  }
  size_t start = 0;
  for (bool first = true; end != std::string::npos; first = false) {
    if (!first) WriteString_TermIO(StrRef(std::string(kReadPrefix, ' ')));
    // end + 2 keeps the marker. For `ab\rcd\r`, start 0 and end 2 give `ab\r`, then start becomes
    // 4.
    WriteLine_TermIO(StrRef("\"" + line.substr(start, end + 2 - start) + "\""));
    start = end + 2;
    end = LineEnd(line, start);
  }
}

}  // namespace

void InstallHooks_SerialDialog(const Hooks_SerialDialog& hooks) {
  serialHooks.choice = hooks.choice != nullptr ? hooks.choice : AskSerial;
}

int32_t AskChoice_SerialDialog(StrRef text, StrRef t1, StrRef t2, StrRef t3, int32_t def, int32_t unattended) {
  return serialHooks.choice(text, t1, t2, t3, def, unattended);
}

// The version becomes empty, so a later CheckDeviceName_SerialDialog resets to defaults unless the
// configuration supplies one.
void InitModule_SerialDialog() {
  LastInput_SerialDialog[0] = '\0';
  for (bool& r : reserved) r = false;
  S() = SerialSettings_SerialDialog{};
}

void DefaultState_SerialDialog() {
  S() = SerialSettings_SerialDialog{};
  // sizeof kVersion copies the NUL too, and it fits within the eight-byte field.
  std::memcpy(S().version, kVersion, sizeof kVersion);
  LineSettings_SerialPort d{};
  GetDefaults_SerialPort(d);
  const uint8_t bytes[6] = {d.speed, d.stopBits, d.parity, d.dataBits, d.xonXoff, d.rtsCts};
  std::memcpy(S().lineSettings, bytes, sizeof bytes);
}

// The direction argument is not looked at here, and the result is always true.
bool ProcessSettings_SerialDialog(bool) {
  ProcessString_TextFile("SerialVersion", StrVar(S().version));
  ProcessString_TextFile("SerialPortName", StrVar(S().portName));
  ProcessString_TextFile("SerialStartupString", StrVar(S().startupString));
  ProcessByteArray_TextFile("SerialPortSettings", S().lineSettings, 6);
  return true;
}

void CheckDeviceName_SerialDialog() {
  // Any version other than kVersion, including a missing one, resets all settings. The notebook
  // line appears only when the terminal is switched on.
  if (std::strncmp(S().version, kVersion, sizeof S().version) != 0) {
    DefaultState_SerialDialog();
    if (Settings_Setup.SerialOn != 0)
      WriteAlertLine_TermIO("old configuretion file: Serial parameters re-initialized.");
  }
  // n stays 0 without a name, so the port becomes 0 (none).
  int32_t n = 0;
  if (S().portName[0] != '\0') CheckDeviceName_SerialPort(StrVar(S().portName), n);
  S().port = static_cast<uint8_t>(n);
}

int32_t GetPortCount_SerialDialog() { return std::min(GetPortCount_SerialPort(), kMaxPorts_SerialPort); }

void GetPortName_SerialDialog(int32_t port, StrVar name) { GetPortName_SerialPort(port, name); }

bool PortReserved_SerialDialog(int32_t port) { return port >= 1 && port <= kMaxPorts_SerialPort && reserved[port]; }

void ReservePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= kMaxPorts_SerialPort) reserved[port] = true;
}

void ReleasePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= kMaxPorts_SerialPort) reserved[port] = false;
}

// Entry 0 is always "Off" and port p is entry p, so a list index equals the port number.
void PortEntries_SerialDialog(std::vector<std::string>& entries, std::vector<bool>& enabled) {
  entries.assign(1, "Off");
  enabled.assign(1, true);
  const int32_t count = GetPortCount_SerialDialog();
  if (count < 1) {
    entries.emplace_back("no device available");
    enabled.push_back(false);
    return;
  }
  for (int32_t port = 1; port <= count; ++port) {
    char name[64] = {};
    GetPortName_SerialDialog(port, name);
    entries.emplace_back(name[0] != '\0' ? name : "n.a.");
    enabled.push_back(!PortReserved_SerialDialog(port));
  }
}

bool PortIsOpen_SerialDialog() { return S().port != 0 && IsOpen_SerialPort(S().port); }

// On a successful open the start-up string goes out at once. The result is the driver's open
// state, not the open call's own result.
bool OpenPort_SerialDialog() {
  if (S().portName[0] == '\0') return false;
  if (PortReserved_SerialDialog(S().port)) {
    WriteAlertLine_TermIO("This Serial Port is already reserved!");
    return false;
  }
  if (Open_SerialPort(S().port, StrRef(S().portName), Line())) {
    if (S().startupString[0] != '\0') SendString_SerialDialog(StrRef(S().startupString));
  } else {
    AlertDriverError();
  }
  return PortIsOpen_SerialDialog();
}

void SendString_SerialDialog(StrRef text) {
  // Clearing the line first makes the next poll start a fresh line for the reply, even when the
  // send is refused.
  LastInput_SerialDialog[0] = '\0';
  if (!PortIsOpen_SerialDialog()) {
    WriteAlertLine_TermIO("Serial Port not open.");
    return;
  }
  char bytes[kScratch] = {};
  const int32_t count = RemoveEscapedChars_SerialDialog(text, bytes, kScratch - 1);
  if (Settings_Setup.SerialWrite) {
    char shown[kScratch] = {};
    // The echo re-escapes the bytes actually sent, so `\R` is shown as `\r`.
    MakeEscapedString_SerialDialog(std::string_view(bytes, static_cast<size_t>(count)), shown, kScratch);
    WriteLine_TermIO(StrRef("Serial-Send: \"" + std::string(shown) + "\""));
  }
  // An empty text, or one whose first byte is NUL (for example `\000`), is not sent.
  if (count > 0 && bytes[0] != '\0' && !Send_SerialPort(S().port, bytes, count)) AlertDriverError();
}

void PeriodicTask_SerialDialog() {
  if (!PortIsOpen_SerialDialog()) return;
  char buffer[kReadRoom + 2] = {};  // the driver leaves two places free
  int32_t count = 0;
  if (!Read_SerialPort(S().port, StrVar(buffer), count)) {
    // Even after a read error the marker text is still echoed below when SerialWrite is on.
    Assign_Strings(StrVar(LastInput_SerialDialog), "--error--");
    AlertDriverError();
  } else {
    if (count <= 0) return;
    // A line still open is extended; after a line end a new one begins.
    const bool open = std::strstr(LastInput_SerialDialog, "\\r") == nullptr &&
                      std::strstr(LastInput_SerialDialog, "\\l") == nullptr;
    // With `ok` stored, new text is added after it. With `ok\r` stored, it overwrites from
    // position 0. The room passed shrinks by what is kept.
    const size_t kept = open ? std::strlen(LastInput_SerialDialog) : 0;
    MakeEscapedString_SerialDialog(std::string_view(buffer, static_cast<size_t>(count)), LastInput_SerialDialog + kept,
                                   static_cast<int32_t>(sizeof LastInput_SerialDialog - kept));
  }
  if (Settings_Setup.SerialWrite) EchoReceived();
}

bool SwitchPort_SerialDialog() {
  uint8_t& on = Settings_Setup.SerialOn;
  if (PortReserved_SerialDialog(on)) {
    WriteAlertLine_TermIO("This Serial Port is already reserved!");
    on = 0;
    return false;
  }
  if (on != 0 && on == S().port) return true;
  bool anyOpen = false;
  for (int32_t port = 1; port <= kMaxPorts_SerialPort; ++port)
    anyOpen = anyOpen || (!reserved[port] && IsOpen_SerialPort(port));
  // Button 3 is both the default and the unattended answer, so ports are closed only when someone
  // picks "Close All".
  if (anyOpen && serialHooks.choice(StrRef("A serial port is open:"), StrRef("Close All"), StrRef(""), StrRef("Cancel"),
                                    3, 3) == 1) {
    for (int32_t port = 1; port <= kMaxPorts_SerialPort; ++port) {
      if (!reserved[port]) Close_SerialPort(port);
    }
  }
  char name[32] = {};
  if (on != 0) GetPortName_SerialDialog(on, name);
  Assign_Strings(StrVar(S().portName), StrRef::FromC(name));
  if (name[0] != '\0') {
    S().port = on;
    return true;
  }
  // A number with no driver name, including 0, leaves both the port and SerialOn at 0.
  S().port = 0;
  on = 0;
  return false;
}

void Shutdown_SerialDialog() { CloseAllPorts_SerialPort(); }

// At most capacity - 1 bytes are written, plus a NUL that the count excludes. A backslash before
// any other character, or at the end, stays a plain backslash.
int32_t RemoveEscapedChars_SerialDialog(StrRef text, char* bytes, int32_t capacity) {
  const std::string_view t = text.view();
  int32_t n = 0;
  size_t i = 0;
  auto put = [&](char c) {
    if (n < capacity - 1) bytes[n++] = c;
  };
  while (i < t.size() && t[i] != '\0' && n < capacity - 1) {
    const char c = t[i];
    const char next = i + 1 < t.size() ? t[i + 1] : '\0';
    if (c != '\\' || next == '\0') {
      put(c);
      ++i;
    } else if (next == 'r' || next == 'R') {
      put('\r');
      i += 2;
    } else if (next == 'l' || next == 'L') {
      put('\n');
      i += 2;
    } else if (next == '\\') {
      put('\\');
      i += 2;
    } else if (next >= '0' && next <= '9') {
      // Up to three digits are read as octal, so `\101` gives 1*64 + 0*8 + 1 = 65. An 8 or 9 turns
      // the escape into `?`, and `\777` keeps 511 & 0xFF = 255.
      int32_t value = 0;
      bool octal = true;
      size_t k = 1;
      for (; k <= 3 && i + k < t.size() && t[i + k] != '\0'; ++k) {
        octal = octal && IsOctal(t[i + k]);
        value = value * 8 + (t[i + k] - '0');
      }
      put(octal ? static_cast<char>(value & 0xFF) : '?');
      if (k <= 3) break;  // the text ended within the three characters
      i += 4;
    } else {
      put('\\');
      ++i;
    }
  }
  bytes[n] = '\0';
  return n;
}

// Only bytes 1..31 other than CR and LF become octal. Byte 9 gives `\011` from 9>>6 = 0, (9>>3)&7
// = 1 and 9&7 = 1. Byte 0 and bytes from 32 up are copied unchanged.
int32_t MakeEscapedString_SerialDialog(std::string_view bytes, char* text, int32_t capacity) {
  int32_t n = 0;
  // The text is cut where the destination ends, within an escape too.
  auto put = [&](const char* chars, int32_t count) {
    const int32_t room = std::max(capacity - 1 - n, 0);
    const int32_t taken = std::min(count, room);
    std::memcpy(text + n, chars, static_cast<size_t>(taken));
    n += taken;
    return taken == count;
  };
  const size_t count = std::min<size_t>(bytes.size(), 1023);
  for (size_t i = 0; i < count; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    bool fits = true;
    if (b == '\r') {
      fits = put("\\r", 2);
    } else if (b == '\n') {
      fits = put("\\l", 2);
    } else if (b == '\\') {
      fits = put("\\\\", 2);
    } else if (b >= 1 && b <= 31) {
      const char digits[4] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
      fits = put(digits, 4);
    } else {
      const char c = static_cast<char>(b);
      fits = put(&c, 1);
    }
    if (!fits) break;
  }
  if (capacity > 0) text[n] = '\0';
  return n;
}

// Gives one spelling per text: `\R` becomes `\r`, and `\q` becomes two backslashes then q.
void CheckEscapedChars_SerialDialog(StrVar text) {
  char bytes[kScratch] = {};
  const int32_t count = RemoveEscapedChars_SerialDialog(text, bytes, kScratch - 1);
  char escaped[kScratch] = {};
  MakeEscapedString_SerialDialog(std::string_view(bytes, static_cast<size_t>(count)), escaped, kScratch);
  Assign_Strings(text, StrRef::FromC(escaped));
}
