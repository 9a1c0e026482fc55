// The USB HID access layer of the device links (the BRV25 tone device, the
// YMP400 amplifier): finds the n-th attached device with a vendor and product
// id, opens it without taking it from other programs, sends 64-byte output
// reports of ASCII text and hands incoming reports and the unplug notice to
// its owner on the main thread, through the event loop's descriptor watch.
//
// Main thread only, except that UnivUSB_TestPort sends on a thread of its
// own. A handle is a number never given twice, so a stale one names no device
// and every operation does nothing with it (or reports "Invalid Device
// Handle").
#pragma once

#include <cstdint>
#include <vector>

#include "base/BaseTypes.h"
#include "interface/HidRaw.h"

using Handle_UnivUSB = int32_t;  // 0: none
using DetachProc_UnivUSB = void (*)(void* datum);
// The reply is NUL-terminated (at most 64 characters) and valid during the call.
using ReplyProc_UnivUSB = void (*)(const char* reply, void* datum);

inline constexpr int32_t kReportSize_UnivUSB = 64;
// The maker's vendor id, shared by its USB devices, and their product ids.
inline constexpr int32_t kMakerVendor_UnivUSB = 0x7142;
inline constexpr int32_t kProductBrv25_UnivUSB = 4098;
inline constexpr int32_t kProductYmp400_UnivUSB = 4099;

inline constexpr char Status_OK[] = "OK";
inline constexpr char UnivUSB_ReplyOkay[] = "OK";
inline constexpr char Status_InvalidHndl[] = "Invalid Device Handle";
inline constexpr char Status_Disconnected[] = "No Connection to Device";
inline constexpr char Status_CmdFail[] = "Command failed";
inline constexpr char Status_NoReply[] = "No Reply from Device";

// Opens the n-th (from 1) attached device with these ids, status "OK"; 0 when
// fewer than n are attached or the open fails.
Handle_UnivUSB UnivUSB_Initialize(int32_t vendor, int32_t product, int32_t n);
// Sends the 64 bytes of `text` as one output report and waits until the
// device took it; a failure is kept in the status.
void UnivUSB_Command(Handle_UnivUSB handle, const char* text);
// The last input report (64 bytes, zeroed first); "No Reply from Device" in
// the status when none has come.
void UnivUSB_Reply(Handle_UnivUSB handle, char* reply);
void UnivUSB_RegisterDetachNotification(Handle_UnivUSB handle, DetachProc_UnivUSB proc, void* datum);
void UnivUSB_RegisterReplyCallback(Handle_UnivUSB handle, ReplyProc_UnivUSB proc, void* datum);
void UnivUSB_GetVersion(Handle_UnivUSB handle, int32_t& version);
// The status back to "OK".
void UnivUSB_Flush(Handle_UnivUSB handle);
// Copies the status into text (a buffer of `length` characters, terminator
// included) when text is given; 1 when it holds an error, 0 for "OK".
int32_t UnivUSB_GetStatus(Handle_UnivUSB handle, char* text, int32_t length);
const char* UnivUSB_GetError();
void UnivUSB_Shutdown(Handle_UnivUSB handle);
// Sends `command` (up to 64 bytes) on a thread of its own and waits for it at
// most `timeout` seconds: 0 when the send came back, 1 when it did not. A send
// that hangs is left to end by itself; it holds its own reference to the
// device, so later opens and closes are not disturbed by it.
int32_t UnivUSB_TestPort(Handle_UnivUSB handle, const char* command, double timeout);
Handle_UnivUSB MatchedDevice(int32_t vendor, int32_t product, int32_t n);
void SimpleDetachNotification(void* datum);
// Open devices; port tests given up that have not ended yet.
int32_t OpenDevices_UnivUSB();
int32_t AbandonedSends_UnivUSB();

// How the layer reaches the devices: the hidraw nodes of the system, or a fake
// one in tests. `write` may be called on the port test's thread.
struct Backend_UnivUSB {
  bool (*enumerate)(std::vector<HidDevice_HidRaw>& devices);
  int32_t (*open)(const char* path);
  int32_t (*write)(int32_t fd, const uint8_t* report);
  int32_t (*read)(int32_t fd, uint8_t* report);
  void (*close)(int32_t fd);
};
// Null fields take the hidraw procedures.
void InstallBackend_UnivUSB(const Backend_UnivUSB& backend);

// The port test's clock: seconds of a monotonic clock and a wait; the
// defaults are the system's (ElapsedSeconds, WaitSeconds). `elapsed` is read
// on the test's thread too.
struct Clock_UnivUSB {
  double (*elapsed)();
  void (*wait)(double seconds);
};
void InstallClock_UnivUSB(const Clock_UnivUSB& clock);

// The state of a fresh program: no device open, no error.
void InitModule_UnivUSB();
