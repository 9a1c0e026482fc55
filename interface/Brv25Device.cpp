/*
 * Drives the BRV25 tone device through the UnivUSB layer from one global state: the open handle,
 * the values last asked for and the commands still waiting to go out. SetTone_Brv25Device turns a
 * request into pending volume and frequency values, and PeriodicTask_Brv25Device sends at most one
 * of them per call, paced by the installed clock. Reset and Flush_Brv25Device make the next
 * request send both values again. The device callbacks copy each reply into lastReply and, on
 * unplugging, call the stored detach procedure before closing.
 */
#include "interface/Brv25Device.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/UnivUSB.h"

namespace {

struct Brv25State {
  Handle_UnivUSB handle = 0;
  char command[kReportSize_UnivUSB] = {};
  char lastReply[kReportSize_UnivUSB] = {};
  DetachProc_Brv25Device detach = nullptr;
  double sendDelay = 0.01;
  double nextSendTime = 0.0;
  // In each of these four fields -1 means none: nothing waiting to be sent, or no value asked for
  // since the last reset.
  int32_t pendingVolume = -1;
  int32_t pendingFrequency = -1;
  int32_t currentVolume = -1;
  int32_t currentFrequency = -1;
};

Brv25State brv;
double (*now)() = GetTime_RealTime;

void Reset() {
  brv.nextSendTime = 0.0;
  brv.pendingVolume = -1;
  brv.pendingFrequency = -1;
  brv.currentVolume = -1;
  brv.currentFrequency = -1;
}

// Nearest integer, halves away from zero, within lo..hi.
int32_t Limited(double x, int32_t lo, int32_t hi) {
  // clamp passes a NaN through and lround cannot round it, so NaN is mapped to lo first; e.g.
  // Limited(100.0 * 0.5, 0, 100) gives 50 and Limited(5000, 100, 4000) gives 4000.
  if (std::isnan(x)) return lo;
  return int32_t(std::lround(std::clamp(x, double(lo), double(hi))));
}

void Detached(void*) {
  // The stored procedure runs while the handle is still open; only then is the device closed, so
  // IsOpen_Brv25Device turns FALSE.
  if (brv.detach != nullptr) brv.detach();
  Shutdown_Brv25Device();
}

void Replied(const char* reply, void*) {
  std::memset(brv.lastReply, 0, sizeof brv.lastReply);
  // The buffer is zeroed and at most kReportSize_UnivUSB - 1 bytes are copied, so lastReply always
  // ends in a zero byte.
  std::memcpy(brv.lastReply, reply, strnlen(reply, kReportSize_UnivUSB - 1));
}

void MakeCommand(const char* word, int32_t value) {
  std::memset(brv.command, 0, sizeof brv.command);
  const std::size_t n = std::strlen(word);
  std::memcpy(brv.command, word, n);
  // to_chars stops one byte short of the end, so the zeroed last byte ends the text; e.g.
  // ("SetToneVolume ", 50) gives "SetToneVolume 50".
  std::to_chars(brv.command + n, brv.command + sizeof brv.command - 1, value);
}

}  // namespace

bool Active_Brv25Device() { return true; }

bool Initialize_Brv25Device(DetachProc_Brv25Device detach, StrVar message) {
  brv.detach = detach;
  brv.sendDelay = 0.01;
  Reset();
  // Reset has already run, so an open device is kept but receives both values again with the next
  // tone.
  if (IsOpen_Brv25Device()) return true;
  brv.handle = UnivUSB_Initialize(kMakerVendor_UnivUSB, kProductBrv25_UnivUSB, 1);
  if (brv.handle == 0) {
    Assign_Strings(message, "BRV25 failed to initialize!");
    return false;
  }
  char test[kReportSize_UnivUSB] = "SetToneVolume 0";
  // A nonzero result means the test command got no usable answer; the handle is closed again
  // before the message is set.
  if (UnivUSB_TestPort(brv.handle, test, 5.0) != 0) {
    Shutdown_Brv25Device();
    Assign_Strings(message, "BRV25: USB port does not respond.");
    return false;
  }
  UnivUSB_RegisterDetachNotification(brv.handle, Detached, &brv);
  UnivUSB_RegisterReplyCallback(brv.handle, Replied, &brv);
  return true;
}

void Shutdown_Brv25Device() {
  UnivUSB_Shutdown(brv.handle);
  brv.handle = 0;
  // Pending values stay; nothing is sent while closed, and the next Initialize_Brv25Device clears
  // them.
  brv.currentVolume = -1;
  brv.currentFrequency = -1;
}

bool IsOpen_Brv25Device() { return brv.handle != 0; }

// -1 means unset; every frequency Limited produces is at least 100.
bool IsOn_Brv25Device() { return IsOpen_Brv25Device() && brv.currentVolume >= 0 && brv.currentFrequency >= 100; }

bool SetTone_Brv25Device(double frequency, double volume, StrVar message) {
  if (!IsOpen_Brv25Device()) {
    Assign_Strings(message, "BRV25 sound: channel not open");
    return false;
  }
  const int32_t v = Limited(100.0 * volume, 0, 100);
  // Only a change becomes pending, so repeating the same tone costs no USB traffic.
  if (v != brv.currentVolume) {
    brv.currentVolume = v;
    brv.pendingVolume = v;
  }
  const int32_t f = Limited(frequency, 100, 4000);
  if (f != brv.currentFrequency) {
    brv.currentFrequency = f;
    brv.pendingFrequency = f;
  }
  PeriodicTask_Brv25Device();
  // FALSE when the device is no longer open after the pass.
  if (IsOpen_Brv25Device()) return true;
  Assign_Strings(message, "BRV25 sound: ");
  return false;
}

void PeriodicTask_Brv25Device() {
  if (!IsOpen_Brv25Device()) return;
  const double t = now();
  // With both values changed at t = 1.000, volume goes out now and nextSendTime becomes 1.010;
  // frequency waits for a pass at or after 1.010.
  if (t < brv.nextSendTime) return;
  if (brv.pendingVolume >= 0) {
    MakeCommand("SetToneVolume ", brv.pendingVolume);
    brv.pendingVolume = -1;
  } else if (brv.pendingFrequency >= 0) {
    MakeCommand("SetToneFrequency ", brv.pendingFrequency);
    brv.pendingFrequency = -1;
  } else {
    return;
  }
  UnivUSB_Command(brv.handle, brv.command);
  brv.nextSendTime = t + brv.sendDelay;
}

void GetReply_Brv25Device(StrVar text) { Assign_Strings(text, brv.lastReply); }

int32_t GetVersion_Brv25Device() {
  int32_t version = 0;
  UnivUSB_GetVersion(brv.handle, version);
  return version;
}

void Flush_Brv25Device() {
  // Pending values are dropped too, so the next SetTone_Brv25Device sends both values again.
  Reset();
  UnivUSB_Flush(brv.handle);
}

bool SoundStart_Brv25Device(double frequency, double volume, StrVar message) {
  // A device plugged in again is taken up by the next tone.
  if (!IsOpen_Brv25Device() && !Initialize_Brv25Device(Removed_Brv25Device, message)) return false;
  return SetTone_Brv25Device(frequency, volume, message);
}

void SoundStop_Brv25Device() {
  char message[64];
  if (IsOpen_Brv25Device()) SetTone_Brv25Device(0.0, 0.0, message);
}

void Removed_Brv25Device() { WriteAlertLine_TermIO("BRV 25 was removed from USB !"); }

void InstallClock_Brv25Device(double (*clock)()) { now = clock != nullptr ? clock : GetTime_RealTime; }
