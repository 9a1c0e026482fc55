// The management half of the KYV44 interface: driver and device session,
// device search by serial number, versions, the unit description table,
// error texts, the transaction-log switch and the tone output.
#include "interface/Kyv44InterfaceState.h"
#include "interface/JVTDebug.h"
#include "interface/Kyv44Tools.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Module state shared with the acquisition half, which reaches it through its own alias S; every
// function here reads and writes it directly, so calls must stay on one thread.
Kyv44InterfaceState kyv44_Kyv44Interface;

namespace {

Kyv44InterfaceState& S = kyv44_Kyv44Interface;

// Floor and start value for the requested FIFO length: SetFIFOLength raises any smaller request to
// it.
constexpr int32_t kMinFifo = 65536;
constexpr int32_t kDeviceNotAvailable = 7;
constexpr int32_t kFileIO = 18;

// Drives the pitch output to 0 V and the attenuation output to 5 V, the value SoundOn uses for
// volume 0. Only the attenuation write decides the result: toneOn is cleared only when that write
// succeeds, and the pitch write's status is not checked.
int32_t DeactivateSound() {
  Kyv44_ControlOutputWrite(S.device, 0, 0, 0.0);
  const int32_t status = Kyv44_ControlOutputWrite(S.device, 0, 1, 5.0);
  if (!CallFailed_Kyv44Interface(status)) S.toneOn = false;
  return status;
}

// The tone is switched off while the handle is still valid, before the close. Clearing fileError
// here means a later reopen does not trigger another forced reopen in StartStimAndSample.
void CloseDevice() {
  if (S.device == nullptr) return;
  SoundOff_Kyv44Interface();
  Kyv44_DeviceClose(S.device);
  S.device = nullptr;
  S.toneOn = false;
  S.fileError = false;
}

// Moves the transaction-log state (0..5 as in the header) and reports the first failing driver
// call as an alert line. Enabling from 1 with a driver goes 1 → 3 (log opened) → 5 (enabled).
// Without a driver it stops at 2, and OpenDriver finishes the step once a driver exists. Disabling
// from 5 goes to 4, then closes the log to 1. State 0 ignores every request.
void SetLoggingMode(bool enable, bool disable) {
  if (S.logging == 0) return;
  int32_t result = 0;
  if (enable) {
    if (S.logging == 1 || S.logging == 2) {
      if (S.driver != nullptr) {
        S.logging = 3;
        // Without a prepared name there is no log to open.
        if (DebugFile_JVTDebug[0] != '\0') result = Kyv44_ServiceLogOpen(S.driver, DebugFile_JVTDebug);
      } else {
        S.logging = 2;
      }
    }
    // Also reached from 4, so a disabled but still open log is enabled again without being
    // reopened.
    if (S.logging < 5 && S.logging != 2 && S.driver != nullptr) {
      const int32_t enabled = Kyv44_ServiceLogEnable(S.driver, -1);
      // An error from opening the log is kept in preference to the enable's error.
      if (result == 0) result = enabled;
      S.logging = 5;
    }
  } else if (disable) {
    if (S.logging == 5) {
      if (S.driver != nullptr) result = Kyv44_ServiceLogDisable(S.driver);
      S.logging = 4;
    }
    // Only a log that was opened is closed, and only then is the debug log shut.
    if (S.logging >= 3) {
      if (S.driver != nullptr) {
        const int32_t closed = Kyv44_ServiceLogClose(S.driver);
        if (result == 0) result = closed;
      }
      S.logging = 1;
      Shutdown_JVTDebug();
    } else if (S.logging == 2) {
      // Switched off again before a driver came: nothing was opened.
      S.logging = 1;
    }
  }
  if (result != 0) {
    char text[128];
    GetErrorText_Kyv44Interface(result, text);
    WriteAlertLine_TermIO(text);
  }
}

int32_t RefreshConfiguration() {
  return Kyv44_DriverRefreshConfiguration(S.driver);
}

// Looks for a device from `start` on whose serial number matches by `mode`;
// the caller's serial number becomes the found device's full number.
int32_t FindDevice(StrVar serial, int32_t start, int32_t mode) {
  // An empty serial number matches any device, whatever mode was asked for.
  if (Length_Strings(serial) == 0) mode = 0;
  // The index is left on the matching device so that OpenDevice opens that one. When nothing
  // matches it ends at the device count.
  S.deviceIndex = start;
  int32_t count = 0;
  int32_t status = Kyv44_DriverGetDeviceCount(S.driver, &count);
  if (status != 0) return status;
  while (S.deviceIndex < count) {
    int32_t deviceStatus = 0;
    status = Kyv44_DeviceGetConfiguration(S.driver, S.deviceIndex, &deviceStatus, S.lastFoundSerial,
                                          sizeof S.lastFoundSerial);
    if (status != 0) return status;
    bool match = false;
    switch (mode) {
      case 0: match = true; break;
      case 2: match = Equal_Strings(S.lastFoundSerial, serial); break;
      default: match = EqualDeviceNumbers_Kyv44Interface(S.lastFoundSerial, serial); break;
    }
    if (match) {
      // A match whose device status is 2 is not taken. Mode 1 keeps looking past it; the other
      // modes stop with kNotAvailable.
      if (deviceStatus != 2) {
        Assign_Strings(serial, S.lastFoundSerial);
        return 0;
      }
      if (mode != 1) return kNotAvailable_Kyv44Interface;
    }
    ++S.deviceIndex;
  }
  // Zero devices gives kNoDevice; devices present without a usable match give kNotFound.
  return count <= 0 ? kNoDevice_Kyv44Interface : kNotFound_Kyv44Interface;
}

// Opens the device at S.deviceIndex. It then fills the unit table: serial numbers, one-shot limits
// and each unit's calibration. It ends by silencing the tone, and that result is the open's
// status. The one-shot limits are reset first, so a failed open leaves no sweep short enough to
// run one-shot.
int32_t OpenDevice() {
  S.oneShotOutputLimit = 0;
  S.oneShotInputLimit = 0;
  int32_t status = Kyv44_DeviceOpen(S.driver, S.deviceIndex, S.requestedFifoLength + 8, &S.device);
  if (status != 0) {
    S.device = nullptr;
    // Records which unit is missing so that GetErrorText can name the master or the slave instead
    // of giving the driver's text.
    if (status == kDeviceNotAvailable) {
      S.masterMissing = !UnitConnected_Kyv44Tools(0);
      S.slaveMissing = !UnitConnected_Kyv44Tools(1);
    }
    return status;
  }
  int32_t count = 0;
  Kyv44_DeviceGetUnitCount(S.device, &count);
  // The unit count is clamped to 1..2. A count left at 0 gives one unit; a count of 3 gives two.
  S.activeUnits = std::clamp(count, 1, 2);
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    UnitDescr_Kyv44Interface& d = S.units[u];
    int32_t inputDepth = 0;
    int32_t outputDepth = 0;
    status = Kyv44_UnitGetConfiguration(S.device, u, d.serial, sizeof d.serial, &inputDepth, &outputDepth);
    if (status != 0) return status;
    // Each limit is the largest unit depth divided by the slots of a frame. OneShotPossible
    // compares sample counts against these limits.
    S.oneShotOutputLimit = std::max(S.oneShotOutputLimit, outputDepth / kSlots_Kyv44Interface);
    S.oneShotInputLimit = std::max(S.oneShotInputLimit, inputDepth / kSlots_Kyv44Interface);
    // Output codes 1..5 and input codes 1..9, as DacProperties and AdcProperties give them, are
    // stored at index code − 1.
    for (int32_t c = 0; c < 5; ++c) {
      status = Kyv44_UnitGetOutputScaling(S.device, u, c + 1, &d.outputScale[c], &d.outputOffset[c]);
      if (status != 0) return status;
    }
    for (int32_t c = 0; c < 9; ++c) {
      status = Kyv44_UnitGetInputScaling(S.device, u, c + 1, &d.inputScale[c], &d.inputOffset[c]);
      if (status != 0) return status;
    }
  }
  return DeactivateSound();
}

// These switch files are documented as "Kyv44…" and as "KYV44…"; on a
// case-sensitive file system either spelling counts. The name found, or none.
const char* FindSwitch(const char* name, const char* upperCase) {
  if (Exists_TellTaleFile(StrRef::FromC(name))) return name;
  if (Exists_TellTaleFile(StrRef::FromC(upperCase))) return upperCase;
  return nullptr;
}

void AppendNumber(StrVar text, int32_t value) {
  Integer_Decode(value, text, 0);
}

}  // namespace

// ---- state ------------------------------------------------------------------

void InitUnitRecords_Kyv44Interface(bool clearSerials) {
  // Close passes false, so the last unit serial numbers stay readable after the session ends. The
  // slot plan is emptied in every case.
  for (UnitDescr_Kyv44Interface& d : S.units) {
    if (clearSerials) d.serial[0] = '\0';
    std::fill(std::begin(d.outputScale), std::end(d.outputScale), kNominalScale_Kyv44Interface);
    std::fill(std::begin(d.inputScale), std::end(d.inputScale), kNominalScale_Kyv44Interface);
    std::fill(std::begin(d.outputOffset), std::end(d.outputOffset), 0.0);
    std::fill(std::begin(d.inputOffset), std::end(d.inputOffset), 0.0);
    d.inputAvailable = d.outputWritable = d.unitStatus = 0;
    d.clipping = 0;
    d.overflowSeen = false;
  }
  S.plan = SlotPlan_Kyv44Interface{};
}

// Besides telling failure from success, it remembers a file I/O status. The next
// StartStimAndSample then reopens the whole session before it starts.
bool CallFailed_Kyv44Interface(int32_t code) {
  if (code == kFileIO) S.fileError = true;
  return code != 0;
}

void InitModule_Kyv44Interface() {
  S.driver = nullptr;
  S.device = nullptr;
  S.deviceIndex = 0;
  S.requestedSerial[0] = S.lastFoundSerial[0] = '\0';
  S.driverVersion = S.serviceVersion = 0;
  S.openFailed = S.fileError = S.masterMissing = S.slaveMissing = false;
  S.oneShotOutputLimit = S.oneShotInputLimit = 0;
  S.requestedFifoLength = kMinFifo;
  S.activeUnits = 1;
  S.toneOn = false;
  S.muxAdc[0] = S.muxAdc[1] = -1;
  S.logging = 0;
  InitAcquisition_Kyv44Interface();
  InitUnitRecords_Kyv44Interface(true);
  // One switch file turns off both output and input scaling. With it absent, both are on.
  S.scaleDac = S.scaleAdc = FindSwitch("Kyv44_Scale.Off", "KYV44_Scale.Off") == nullptr;
  S.writeTrace = FindSwitch("Kyv44WriteFifoCounter.On", "KYV44WriteFifoCounter.On") != nullptr;
  // The slave is taken as pulsed unless the Off file exists. That lets slave channels run one-shot
  // and keeps the slave read while streaming.
  S.pulsedSlave = FindSwitch("Kyv44PulsedSlave.Off", "KYV44PulsedSlave.Off") == nullptr;
  S.configuredDelay = 0;
  if (const char* name = FindSwitch("Kyv44AdcDelaySlave.On", "KYV44AdcDelaySlave.On")) {
    // The number is rounded, then capped. For example, 2.6 gives 3, 5000 gives 1000, and −1 gives
    // 0.
    const double delay = std::round(Number_TellTaleFile(StrRef::FromC(name)));
    // A file that holds no usable number leaves the delay off; a delay beyond
    // a thousand samples is no unit pair's.
    S.configuredDelay = delay >= 0.0 ? static_cast<int32_t>(std::min(delay, 1000.0)) : 0;
  }
}

bool Active_Kyv44Interface() { return true; }
bool DriverIsOpen_Kyv44Interface() { return S.driver != nullptr; }
bool DeviceIsOpen_Kyv44Interface() { return S.device != nullptr; }
Kyv44DriverHandle Driver_Kyv44Interface() { return S.driver; }
Kyv44DeviceHandle Device_Kyv44Interface() { return S.device; }
int32_t DeviceIndex_Kyv44Interface() { return S.deviceIndex; }
int32_t ActiveUnits_Kyv44Interface() { return S.activeUnits; }

// ---- opening and closing ------------------------------------------------------

int32_t OpenDriver_Kyv44Interface() {
  // Always starts from a closed module. A debug session lifts the log state from 0 to 1, so the
  // log switch can work with this driver.
  Close_Kyv44Interface();
  InitUnitRecords_Kyv44Interface(true);
  if (DebugOn_JVTDebug && S.logging == 0) S.logging = 1;
  S.driverVersion = S.serviceVersion = 0;
  S.openFailed = S.fileError = S.masterMissing = S.slaveMissing = false;
  const int32_t status = Kyv44_DriverOpen(&S.driver, 1);
  if (status != 0) S.driver = nullptr;
  // A log switched on while no driver was open (state 2) is opened and enabled now.
  if (S.logging == 2) SetLoggingMode(true, false);
  char message[81] = "";
  // The versions are read even after a failed open. While openFailed is set, GetErrorText appends
  // them to every error text.
  Kyv44_DriverGetVersion(S.driver, &S.driverVersion, &S.serviceVersion, message, sizeof message);
  if (status != 0) {
    S.openFailed = true;
    return status;
  }
  // A driver below 7 or a service below 8 is refused, matching the "at least v7/8" text of
  // kTooOld.
  if (S.driverVersion < 7 || S.serviceVersion < 8) return kTooOld_Kyv44Interface;
  int32_t result = RefreshConfiguration();
  if (result != 0) return result;
  int32_t count = 0;
  result = Kyv44_DriverGetDeviceCount(S.driver, &count);
  if (result != 0) return result;
  return count <= 0 ? kNoDevice_Kyv44Interface : 0;
}

// Driver, device search and device open, in that order. Any failure closes everything, so no
// half-open session remains.
int32_t Open_Kyv44Interface(int32_t startIndex, int32_t matchMode) {
  int32_t status = OpenDriver_Kyv44Interface();
  // On success FindDevice writes the found device's full serial number back into the requested
  // one.
  if (status == 0) status = FindDevice(S.requestedSerial, startIndex, matchMode);
  if (status == 0) status = OpenDevice();
  if (status != 0) Close_Kyv44Interface();
  return status;
}

void SetDeviceSerialNumber_Kyv44Interface(StrRef serial) {
  Assign_Strings(S.requestedSerial, serial);
}

void GetDeviceSerialNumber_Kyv44Interface(StrVar serial) {
  Assign_Strings(serial, S.requestedSerial);
}

// Characters 8, 9 and 14 of both copies are set to '0' before the compare, where the strings reach
// them. For example, "11111111AB1111C" and "11111111XY1111Z" both become "111111110011110" and
// compare equal. Copies are limited to 80 characters.
bool EqualDeviceNumbers_Kyv44Interface(StrRef a, StrRef b) {
  char x[80];
  char y[80];
  Assign_Strings(x, a);
  Assign_Strings(y, b);
  const auto neutral = [](char(&t)[80]) {
    const int32_t length = Length_Strings(t);
    for (int32_t p : {8, 9, 14}) {
      if (p < length) t[p] = '0';
    }
  };
  neutral(x);
  neutral(y);
  return Equal_Strings(x, y);
}

// With a serial number, it looks once from index 0 in mode 3. Without one, it scans all devices,
// and a second device found makes it ask the user.
int32_t CheckDeviceNumber_Kyv44Interface(StrVar serial, StrVar message) {
  Clear_Strings(message);
  int32_t status = OpenDriver_Kyv44Interface();
  if (status != 0) {
    GetErrorText_Kyv44Interface(status, message);
    Close_Kyv44Interface();
    return status;
  }
  if (Length_Strings(serial) > 0) {
    char wanted[81];
    Assign_Strings(wanted, serial);
    status = FindDevice(serial, 0, 3);
    if (status == kNotFound_Kyv44Interface) {
      Assign_Strings(message, "Device \"");
      Concat_Strings(message, wanted);
      Concat_Strings(message, "\" not found, last was \"");
      Concat_Strings(message, S.lastFoundSerial);
      Concat_Strings(message, "\".");
    } else if (status != 0) {
      GetErrorText_Kyv44Interface(status, message);
    }
    Close_Kyv44Interface();
    if (status == 0) SetDeviceSerialNumber_Kyv44Interface(serial);
    return status;
  }
  // The scan remembers the first device found and then looks for another from the next index.
  bool first = true;
  int32_t index = 0;
  char found[81] = "";
  for (;;) {
    char local[81] = "";
    status = FindDevice(local, index, 0);
    if (status == 0 && first) {
      Assign_Strings(found, local);
      first = false;
      index = S.deviceIndex + 1;
      continue;
    }
    if (status == 0) {
      char text[400] = "Multiple KYV 4+4 Devices found.";
      Concat_Strings(text, LF_Alert);
      Concat_Strings(text, LF_Alert);
      Concat_Strings(text, "To identify the correct KYV 4+4 device, ");
      Concat_Strings(text, "power off or disconnect all other KYV 4+4 devices.");
      // Only the third button ("Repeat") goes on; any other answer ends with kNotSupported.
      if (Choice_Alert(text, "Abort", "", "Repeat", 3) != 3) {
        Assign_Strings(message, "Multiple Devices found.");
        Close_Kyv44Interface();
        return kNotSupported_Kyv44Interface;
      }
      index = 0;
      first = true;
      S.deviceIndex = 0;
      Wait_Kyv44Tools(1.0);
      // The refresh also reopens a device at index 0; the scan restarts from there, and the final
      // Close releases it.
      status = DriverRefresh_Kyv44Interface();
      if (status != 0) {
        GetErrorText_Kyv44Interface(status, message);
        Close_Kyv44Interface();
        return status;
      }
      continue;
    }
    // The search after the first find failed, so exactly one device is present and its number is
    // taken.
    if (!first) {
      Assign_Strings(serial, found);
      Close_Kyv44Interface();
      SetDeviceSerialNumber_Kyv44Interface(found);
      return 0;
    }
    // Not even one device was found.
    GetErrorText_Kyv44Interface(status, message);
    Close_Kyv44Interface();
    return status;
  }
}

// The device is closed first in every case, even when no driver is open and kNotOpened is
// returned.
int32_t DriverRefresh_Kyv44Interface() {
  CloseDevice();
  if (S.driver == nullptr) return kNotOpened_Kyv44Interface;
  const int32_t status = RefreshConfiguration();
  if (status != 0) return status;
  return OpenDevice();
}

int32_t ResetUSB_Kyv44Interface() {
  if (S.driver == nullptr || S.device == nullptr) return 0;
  // A full Open from index 0 in mode 3. It closes the driver and device first and reopens by the
  // requested serial number.
  return Open_Kyv44Interface(0, 3);
}

int32_t Stop_Kyv44Interface() {
  if (S.device == nullptr) return 0;
  const int32_t status = Kyv44_ContinuousStop(S.device);
  // State 3 marks a stopped acquisition. With no acquisition started the state stays 0.
  if (S.acquisition != 0) S.acquisition = 3;
  return status;
}

void Close_Kyv44Interface() {
  CloseDevice();
  if (S.driver != nullptr) {
    // The log is closed while the driver still exists, because closing it needs the driver handle.
    SetLoggingMode(false, true);
    Kyv44_DriverClose(S.driver);
    S.driver = nullptr;
  }
  S.deviceIndex = 0;
  InitUnitRecords_Kyv44Interface(false);
}

void Shutdown_Kyv44Interface() {
  Close_Kyv44Interface();
  DeleteCache_Kyv44Interface();
}

// ---- information --------------------------------------------------------------

int32_t GetInfo_Kyv44Interface(int32_t& fifoLength, int32_t& dacCount, int32_t& adcCount, int32_t& units) {
  // Four outputs and eight inputs per active unit. For example, two units report 8 and 16.
  fifoLength = S.requestedFifoLength;
  dacCount = 4 * S.activeUnits;
  adcCount = 8 * S.activeUnits;
  units = S.activeUnits;
  return 0;
}

int32_t SetFIFOLength_Kyv44Interface(int32_t length) {
  // For example, 1000 becomes 65536, and 100000 is kept.
  S.requestedFifoLength = length <= kMinFifo ? kMinFifo : length;
  return S.requestedFifoLength;
}

void GetUnitSerialNumber_Kyv44Interface(int32_t unit, StrVar text) {
  Clear_Strings(text);
  // Unit numbers 0 and 1 both mean the first unit. A second unit's number is given only while two
  // are active.
  if (unit == 0 || unit == 1) {
    Assign_Strings(text, S.units[0].serial);
  } else if (unit == 2 && S.activeUnits > 1) {
    Assign_Strings(text, S.units[1].serial);
  }
}

int32_t GetVersions_Kyv44Interface(int32_t unit, int32_t& driverVersion, int32_t& firmware, int32_t& logic) {
  driverVersion = S.driverVersion;
  firmware = 0;
  logic = 0;
  if (S.device == nullptr) return 0;
  const int32_t status = Kyv44_ServiceGetUnitHardware(S.driver, S.deviceIndex, unit, &firmware, &logic);
  // A logic value of 255 is reported as 0, which ValidateFpgaVersion accepts.
  if (logic == 255) logic = 0;
  return status;
}

bool ValidateFpgaVersion_Kyv44Interface(StrVar message) {
  Clear_Strings(message);
  int32_t driverVersion = 0;
  int32_t firmware = 0;
  int32_t logic = 0;
  const int32_t status = GetVersions_Kyv44Interface(0, driverVersion, firmware, logic);
  if (status != 0) {
    GetErrorText_Kyv44Interface(status, message);
    return false;
  }
  // Logic 0 passes, and logic 16 passes with firmware 8 or later. Every other logic value is
  // refused.
  if (logic == 0) return true;
  if (logic == 16) {
    if (firmware >= 8) return true;
    Assign_Strings(message, "Firmware (");
    AppendNumber(message, firmware);
    Concat_Strings(message, ") incompatible with FPGA");
    AppendNumber(message, logic);
    Concat_Strings(message, ")");
    return false;
  }
  Assign_Strings(message, "KYV4+4: incorrect FPGA version (");
  AppendNumber(message, logic);
  Concat_Strings(message, ")");
  return false;
}

bool IsErrorNoDevice_Kyv44Interface(int32_t code) {
  return code == kNotAvailable_Kyv44Interface || code == kNoDevice_Kyv44Interface;
}

// The module's codes −1..−14 have fixed texts, and other negative codes give an empty text.
// Non-negative codes take the driver's description, except the unit-missing cases of the
// not-available status. Driver versions are appended while openFailed is set. A hint about power
// and cables is appended for the no-device codes.
void GetErrorText_Kyv44Interface(int32_t code, StrVar text) {
  static const char kDriver[] = "Kyv44Driver.dll";
  Clear_Strings(text);
  switch (code) {
    case -1: Assign_Strings(text, kDriver); Concat_Strings(text, " not found."); break;
    case -2:
      Assign_Strings(text, "Function not found in ");
      Concat_Strings(text, kDriver);
      Concat_Strings(text, ".");
      break;
    case -3: Assign_Strings(text, kDriver); Concat_Strings(text, " not loaded."); break;
    case -4: Assign_Strings(text, kDriver); Concat_Strings(text, " too old."); break;
    case -5: Assign_Strings(text, "Function not supported."); break;
    case -6: Assign_Strings(text, "Driver not opened."); break;
    case -7: Assign_Strings(text, "No Device."); break;
    case -8: Assign_Strings(text, "Device is not available."); break;
    case -9: Assign_Strings(text, "Device not found."); break;
    case -10:
      Assign_Strings(text, "KYV4+4 driver (v");
      AppendNumber(text, S.driverVersion);
      Concat_Strings(text, "/");
      AppendNumber(text, S.serviceVersion);
      Concat_Strings(text, ") must be at least v7/8.");
      break;
    case -11: Assign_Strings(text, "Slot configuration error."); break;
    case -12: Assign_Strings(text, "FIFO overflow."); break;
    case -13: Assign_Strings(text, "Allocation error."); break;
    case -14: Assign_Strings(text, "Internal error."); break;
    default:
      if (code == kDeviceNotAvailable && S.masterMissing) {
        Assign_Strings(text, "Slave unit found, Master unit not available");
      } else if (code == kDeviceNotAvailable && S.slaveMissing) {
        Assign_Strings(text, "Master unit found, Slave unit not available");
      } else if (code >= 0) {
        Kyv44_GetStatusDescription(code, text.chars, text.capacity());
        // Terminates the text in case the description fills the whole buffer.
        text.chars[text.capacity() - 1] = '\0';
      }
      break;
  }
  if (S.openFailed) {
    Concat_Strings(text, " (v");
    AppendNumber(text, S.driverVersion);
    Concat_Strings(text, "/");
    AppendNumber(text, S.serviceVersion);
    Concat_Strings(text, ")");
  }
  if (IsErrorNoDevice_Kyv44Interface(code)) Concat_Strings(text, " Please, check power and connections.");
}

// Inputs equal to either channel are given code 9 by AdcProperties. The start value −1 matches no
// channel.
void MapMuxAdc_Kyv44Interface(int32_t rack1, int32_t rack2) {
  S.muxAdc[0] = rack1;
  S.muxAdc[1] = rack2;
}

// ---- transaction log -------------------------------------------------------------

uint8_t LoggingStatus_Kyv44Interface() { return S.logging; }

bool IsLogging_Kyv44Interface() {
  // State 4 (open but disabled) and state 1 (closed) do not count as logging.
  return S.logging == 2 || S.logging == 3 || S.logging == 5;
}

// Only lifts state 0. Without this, SetLogging has no effect.
void ActivateLogging_Kyv44Interface() {
  if (S.logging == 0) S.logging = 1;
}

bool SetLogging_Kyv44Interface(bool on) {
  SetLoggingMode(on, !on);
  return IsLogging_Kyv44Interface();
}

// ---- tone -------------------------------------------------------------------------

int32_t SoundOn_Kyv44Interface(double frequency, double volume) {
  // Pitch maps 200..4000 Hz onto 0..5 V. For example, 2100 Hz gives 1900 / 3800 × 5 = 2.5 V, and
  // anything beyond the range is clamped. Attenuation is 5 − 5 × volume, so volume 1 gives 0 V and
  // volume 0.5 gives 2.5 V.
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  const double pitch = std::clamp((frequency - 200.0) / 3800.0 * 5.0, 0.0, 5.0);
  const double attenuation = std::clamp(5.0 - 5.0 * volume, 0.0, 5.0);
  int32_t status = Kyv44_ControlOutputWrite(S.device, 0, 0, pitch);
  // A failed pitch write returns before the attenuation is touched, and the tone state is left
  // unchanged.
  if (CallFailed_Kyv44Interface(status)) return status;
  status = Kyv44_ControlOutputWrite(S.device, 0, 1, attenuation);
  if (!CallFailed_Kyv44Interface(status)) S.toneOn = true;
  return status;
}

int32_t SoundOff_Kyv44Interface() {
  if (!S.toneOn || S.device == nullptr) return 0;
  return DeactivateSound();
}

bool SoundIsOn_Kyv44Interface() {
  return S.device != nullptr && S.toneOn;
}
