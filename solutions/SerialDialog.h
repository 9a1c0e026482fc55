// The serial terminal: one configured port with its six line settings and a
// start-up string, texts sent in a small escape notation ("\r", "\l", two
// backslashes, a backslash and three octal digits), and the main loop's
// poll that collects what arrives into the last-input line protocols test
// and, with "SerialWrite", echoes it to the notebook. Main thread only; the
// driver never waits for data.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct SerialSettings_SerialDialog {
  char version[8];
  char portName[32];         // the driver's device name; empty: no port
  char startupString[1025];  // escaped; sent after each successful open
  uint8_t lineSettings[6];   // speed, stop bits, parity, data bits, XOn/XOff, RTS/CTS
  uint8_t port;              // 1..8, 0 none; from portName after loading
};
extern SerialSettings_SerialDialog SerialParams_SerialDialog;
// The last-input line in escaped form; cleared by every send.
extern char LastInput_SerialDialog[1025];

// What the terminal asks of the user; the default shows the program's
// choice alert, and a question nobody answers takes `unattended`.
struct Hooks_SerialDialog {
  int32_t (*choice)(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton,
                    int32_t unattended);
};
void InstallHooks_SerialDialog(const Hooks_SerialDialog& hooks);
// The terminal's question through the installed choice.
int32_t AskChoice_SerialDialog(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton,
                               int32_t unattended);

void InitModule_SerialDialog();
void DefaultState_SerialDialog();
// Reads (FALSE) or writes (TRUE) the four keys in the configuration pass.
bool ProcessSettings_SerialDialog(bool toDisk);
// After the configuration was loaded: old settings replaced, the port found.
void CheckDeviceName_SerialDialog();

// The driver's ports, for the lists of the configuration windows.
int32_t GetPortCount_SerialDialog();
void GetPortName_SerialDialog(int32_t port, StrVar name);
bool PortReserved_SerialDialog(int32_t port);
void ReservePort_SerialDialog(int32_t port);
void ReleasePort_SerialDialog(int32_t port);
// The entries of a port list: "Off", then one per port with its device name
// ("n.a." without one), or "no device available" when there is no port;
// `enabled` tells which entries may be chosen.
void PortEntries_SerialDialog(std::vector<std::string>& entries, std::vector<bool>& enabled);

bool PortIsOpen_SerialDialog();
bool OpenPort_SerialDialog();
void SendString_SerialDialog(StrRef text);
// The main loop's poll.
void PeriodicTask_SerialDialog();
// After "SerialOn" was changed in the configuration window.
bool SwitchPort_SerialDialog();
void Shutdown_SerialDialog();

// Escaped text to bytes (NUL-terminated within `capacity`); the byte count.
int32_t RemoveEscapedChars_SerialDialog(StrRef text, char* bytes, int32_t capacity);
// Bytes (at most 1023) to escaped text cut at `capacity` - 1; its length.
int32_t MakeEscapedString_SerialDialog(std::string_view bytes, char* text, int32_t capacity);
// Normalises an escaped text: to bytes and back.
void CheckEscapedChars_SerialDialog(StrVar text);
