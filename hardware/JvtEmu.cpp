// The emulated framework's entry points and the emulator's controls, all
// under one lock.
#include "hardware/JvtEmu.h"

#include "hardware/EmuClock.h"
#include "hardware/JvtEmuDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The size GetStructureSize reports and the bytes OpenJvt clears in a caller's JVT21/JVT23 record,
// so the record must hold at least this many.
constexpr int32_t kRecordSize = 64;
// Upper bound on the sequence length SetSequence accepts.
constexpr int32_t kMaxSequence = 256;
// Upper bound on the record count of the KYV3200 channel calls (AsyncIO, SetChannels,
// ReadWriteFIFO, SingleScan, GetDataAvailable).
constexpr int32_t kMaxChannels = 47;

// One non-recursive lock for every device and the globals below. Each entry point or control takes
// it once, and helpers called under it must not take it again. The clock's own lock is taken
// inside it, never the other way round.
std::mutex emuLock;
// The index is the id AddDevice_JvtEmu returns; devices are removed only by Reset_JvtEmu.
// unique_ptr keeps each device's address fixed as the vector grows, which matters because a rack's
// handle is the address of its `handle` field.
std::vector<std::unique_ptr<JvtEmuDevice>> devices;  // guarded by emuLock
int32_t driverMajor = 20;                            // guarded by emuLock
int32_t driverMinor = 3;                             // guarded by emuLock
// Rack FIFO length in samples from JVT_GlobalConfig (a quarter of the configured bytes). It is
// applied when a rack is opened.
int32_t globalFifo = 0;                              // guarded by emuLock: samples, 0 none
// Cap on `globalFifo`, applied when JVT_GlobalConfig next runs.
int32_t hostFifoLimit = 0;                           // guarded by emuLock: samples, 0 none

using Guard = std::lock_guard<std::mutex>;

JvtEmuDevice* ById(int32_t id) {
  // Negative ids and ids past the end give null, so controls on an unknown id do nothing.
  if (id < 0 || id >= static_cast<int32_t>(devices.size())) {
    return nullptr;
  }
  return devices[id].get();
}

// The open device of that family whose record this is. Records are known by
// their address, never read: a stray pointer is refused, not followed.
JvtEmuDevice* FromRecord(void* record, JvtEmuFamily family) {
  if (record == nullptr) {
    return nullptr;
  }
  for (const auto& device : devices) {
    // Only an open device of the asked family matches, so a closed record or one of the other
    // family is refused as an invalid handle.
    if (device->family == family && device->open && device->record == record) {
      return device.get();
    }
  }
  return nullptr;
}

JvtEmuDevice* FromHandle(void* handle) {
  for (const auto& device : devices) {
    // The handle given out by JVT_OpenDevice is the address of the device's `handle` field;
    // matching is by that address, and only for open racks.
    if (device->family == JvtEmuFamily::Kyv3200 && device->open && handle == &device->handle) {
      return device.get();
    }
  }
  return nullptr;
}

// Common entry of every call on an open JVT21/JVT23 device: resolves the
// record, moves the clock, runs the sample clock and answers the faults.
int32_t EnterJvt(void* record, JvtEmuFamily family, JvtEmuDevice*& device, int64_t& now) {
  // The clock ticks before any check, so in Stepped mode even a refused call moves time on.
  now = Tick_EmuClock();
  device = FromRecord(record, family);
  if (device == nullptr) {
    return kJvtInvalidHandle;
  }
  // The no-answer fault takes precedence over link loss. A refused device is not caught up, so its
  // sampling does not advance during the fault.
  if (device->faultNoAnswer) {
    return kJvtTimeout;
  }
  if (device->faultLinkLost) {
    return kJvtNoConnection;
  }
  // Catching up runs the sample clock to `now` before the call acts, so every call sees FIFOs and
  // inputs as of its own time.
  CatchUp_JvtEmuDevice(*device, now);
  return kJvtOk;
}

int32_t EnterInitialized(void* record, JvtEmuFamily family, JvtEmuDevice*& device, int64_t& now) {
  const int32_t status = EnterJvt(record, family, device, now);
  if (status == kJvtOk && !device->initialized) {
    return kJvtNotInitialized;
  }
  return status;
}

// Common entry of every rack call of the KYV3200.
int32_t EnterRack(void* handle, JvtEmuDevice*& device, int64_t& now) {
  now = Tick_EmuClock();
  device = FromHandle(handle);
  if (device == nullptr) {
    return kJvtInvalidHandle;
  }
  if (device->faultNoAnswer) {
    return kJvtTimeout;
  }
  if (device->faultLinkLost) {
    return kJvtOpticalLinkDown;
  }
  // After the other faults pass, each of the next `linkDownCalls` rack calls is refused once and
  // uses up one count. The rack is not caught up on those calls.
  if (device->linkDownCalls > 0) {
    --device->linkDownCalls;
    return kJvtOpticalLinkDown;
  }
  CatchUp_JvtEmuDevice(*device, now);
  return kJvtOk;
}

int32_t EnterReadyRack(void* handle, JvtEmuDevice*& device, int64_t& now) {
  const int32_t status = EnterRack(handle, device, now);
  if (status == kJvtOk && !device->initialized) {
    return kJvtNotInitialized;
  }
  return status;
}

// Every device call holds the emulator lock and runs only once its entry
// step lets it in; a refusal is answered with the entry's status.
template <typename Call>
int32_t Entered(int32_t (*enter)(void*, JvtEmuFamily, JvtEmuDevice*&, int64_t&), void* record, JvtEmuFamily family,
                Call call) {
  const Guard guard(emuLock);
  JvtEmuDevice* device = nullptr;
  int64_t now = 0;
  // On refusal `device` may be null, so `call` runs only on kJvtOk; the lock is held through both.
  const int32_t status = enter(record, family, device, now);
  if (status != kJvtOk) return status;
  return call(device, now);
}

// Rack form: the handle alone finds the device, so no family is passed.
template <typename Call>
int32_t Entered(int32_t (*enter)(void*, JvtEmuDevice*&, int64_t&), void* handle, Call call) {
  const Guard guard(emuLock);
  JvtEmuDevice* device = nullptr;
  int64_t now = 0;
  const int32_t status = enter(handle, device, now);
  if (status != kJvtOk) return status;
  return call(device, now);
}

// Any code not listed, including a future one, maps to the generic text.
const char* StatusWords(int32_t status) {
  switch (status) {
    case kJvtOk: return "No error.";
    case kJvtNoConnection: return "The interface does not answer.";
    case kJvtOpticalLinkDown: return "The optical link to the rack is not up.";
    case kJvtInvalidHandle: return "Invalid device handle.";
    case kJvtInvalidArgument: return "Invalid argument.";
    case kJvtNoDevice: return "No such device.";
    case kJvtDeviceInUse: return "The device is already open.";
    case kJvtNotInitialized: return "The device is not initialized.";
    case kJvtWrongState: return "Not possible while acquiring.";
    case kJvtTimeout: return "The device did not answer in time.";
    case kJvtFifoFull: return "The output FIFO is full.";
    case kJvtNotEnoughData: return "Fewer samples in the FIFO than asked for.";
    case kJvtLocked: return "The device is locked (soft key).";
    case kJvtWrongMode: return "Not available in this board mode.";
    default: return "Unknown status.";
  }
}

// `high` is the highest index the caller's buffer allows, so snprintf gets high + 1 bytes and
// truncates with a terminator. High 0 gives an empty string; a negative high is refused.
int32_t StatusText(int32_t status, char* text, int32_t high) {
  if (text == nullptr || high < 0) {
    return kJvtInvalidArgument;
  }
  std::snprintf(text, static_cast<size_t>(high) + 1, "%s", StatusWords(status));
  return kJvtOk;
}

// ---- JVT21 and JVT23 ----

int32_t GetStructureSize() {
  return kRecordSize;
}

// The device is found by family and number. The record is zeroed to kRecordSize, a copy of the
// device's handle is put at its start, and the record's address is kept for matching later calls.
// Opening clears `initialized`, so Initialize must follow. A device under either fault refuses, an
// open one is in use, and no match gives kJvtNoDevice.
int32_t OpenJvt(void* record, int32_t deviceNumber, JvtEmuFamily family) {
  const Guard guard(emuLock);
  Tick_EmuClock();
  if (record == nullptr) {
    return kJvtInvalidArgument;
  }
  for (const auto& device : devices) {
    if (device->family != family || device->deviceNumber != deviceNumber) {
      continue;
    }
    if (device->faultNoAnswer) return kJvtTimeout;
    if (device->faultLinkLost) return kJvtNoConnection;
    if (device->open) return kJvtDeviceInUse;
    std::memset(record, 0, kRecordSize);
    std::memcpy(record, &device->handle, sizeof device->handle);
    device->record = record;
    device->open = true;
    device->initialized = false;
    return kJvtOk;
  }
  return kJvtNoDevice;
}

int32_t InitializeJvt(void* record, JvtEmuFamily family, int32_t boardMode) {
  // Enters without the initialized check, since this call is what sets it.
  return Entered(EnterJvt, record, family, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    // Board modes 0..2; the JVT21 wrapper always passes 0.
    if (boardMode < 0 || boardMode > 2) return kJvtInvalidArgument;
    Stop_JvtEmuDevice(*device, now);
    device->boardMode = boardMode;
    // Re-initializing restores the default FIFO length, whatever it was before.
    device->fifoLength = device->defaultFifo;
    device->initialized = true;
    return kJvtOk;
  });
}

int32_t InitializeAcquisition(void* record, JvtEmuFamily family) {
  // Any running acquisition is stopped before both FIFOs and the overflow flag are cleared, so no
  // sample from the old run reaches the new one.
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    Stop_JvtEmuDevice(*device, now);
    device->inFifo.clear();
    device->outFifo.clear();
    device->fifoError = 0;
    return kJvtOk;
  });
}

int32_t SetSequence(void* record, JvtEmuFamily family, int32_t length, const uint16_t* words) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (device->running) return kJvtWrongState;
    // The device layer may still reject the words themselves, which also gives
    // kJvtInvalidArgument.
    if (length < 1 || length > kMaxSequence || words == nullptr) return kJvtInvalidArgument;
    return SetSequence_JvtEmuDevice(*device, length, words) ? kJvtOk : kJvtInvalidArgument;
  });
}

int32_t SetSamplingInterval(void* record, JvtEmuFamily family, int32_t ticks) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (device->running) return kJvtWrongState;
    if (ticks < 1) return kJvtInvalidArgument;
    device->ticks = ticks;
    return kJvtOk;
  });
}

int32_t StartJvt(void* record, JvtEmuFamily family, int32_t trigger, int32_t outputOn) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    if (device->running) return kJvtWrongState;
    // Starting needs both a sequence and an interval. A nonzero trigger makes the sequencer wait
    // for Trigger_JvtEmu before sampling.
    if (device->sequence.empty() || device->ticks < 1) return kJvtNotInitialized;
    StartSequencer_JvtEmuDevice(*device, outputOn != 0, trigger != 0, now);
    return kJvtOk;
  });
}

int32_t WriteFifo(void* record, JvtEmuFamily family, int32_t count, const int16_t* samples) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (count < 0 || (count > 0 && samples == nullptr)) return kJvtInvalidArgument;
    // Under the underrun fault the samples are dropped, yet the call reports success.
    if (device->faultUnderrun) return kJvtOk;  // lost on the way
    // The output FIFO holds one sample more than `fifoLength`. For example, with length 4 and 3
    // queued, a write of 5 finds room 2, appends 2 and returns kJvtFifoFull.
    const int32_t room = device->fifoLength + 1 - static_cast<int32_t>(device->outFifo.size());
    const int32_t n = count < room ? count : room;
    if (n > 0) device->outFifo.Append(samples, static_cast<size_t>(n));
    return n == count ? kJvtOk : kJvtFifoFull;
  });
}

int32_t ReadFifo(void* record, JvtEmuFamily family, int32_t count, int16_t* samples) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (count < 0 || (count > 0 && samples == nullptr)) return kJvtInvalidArgument;
    // All or nothing: asking for more than is queued moves no sample.
    if (count > static_cast<int32_t>(device->inFifo.size())) return kJvtNotEnoughData;
    device->inFifo.TakeFront(static_cast<size_t>(count), samples);
    return kJvtOk;
  });
}

int32_t ReadAvailable(void* record, JvtEmuFamily family, int32_t* count) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (count == nullptr) return kJvtInvalidArgument;
    *count = static_cast<int32_t>(device->inFifo.size()) + (device->running && !device->waitingTrigger ? 1 : 0);
    return kJvtOk;
  });
}

int32_t Overflow(void* record, JvtEmuFamily family, int32_t* flag) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (flag == nullptr) return kJvtInvalidArgument;
    *flag = device->fifoError;
    return kJvtOk;
  });
}

int32_t IsClipping(void* record, JvtEmuFamily family, int32_t* flag) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    if (flag == nullptr) return kJvtInvalidArgument;
    // Board clipping is gathered into `clipping` first, then read together with the latch.
    BoardClipping_JvtEmuDevice(*device);
    const bool jvt21 = device->family == JvtEmuFamily::Jvt21 && !device->faultEepromDataLow;
    // On the JVT21 the clipping flag also carries the DO line of a selected small EEPROM, or of
    // the selector box's EEPROM when its line is on. The EepromDataLow fault forces that part to
    // 0.
    const bool lineHigh =
        jvt21 && ((device->hasSmall && device->smallSelected && DataOut_Eeprom93C46Emu(device->small, now)) ||
                  (device->hasSelectorBox && device->box.eepromLevel && DataOut_Eeprom93C46Emu(device->box.eeprom, now)));
    *flag = (device->clipping != 0 || device->clipLatch || lineHigh) ? 1 : 0;
    // Clipping and the latch clear on reading. The EEPROM line does not, so a second read shows
    // the same DO level.
    device->clipping = 0;
    device->clipLatch = false;
    return kJvtOk;
  });
}

int32_t StopJvt(void* record, JvtEmuFamily family) {
  return Entered(EnterInitialized, record, family, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    Stop_JvtEmuDevice(*device, now);
    return kJvtOk;
  });
}

int32_t CloseJvt(void* record, JvtEmuFamily family) {
  const Guard guard(emuLock);
  const int64_t now = Tick_EmuClock();
  // Looks the record up directly rather than through EnterJvt, so closing works under the
  // no-answer and link-lost faults.
  JvtEmuDevice* device = FromRecord(record, family);
  if (device == nullptr) return kJvtInvalidHandle;
  Stop_JvtEmuDevice(*device, now);
  device->open = false;
  device->initialized = false;
  device->record = nullptr;
  return kJvtOk;
}

int32_t JvtStatusText(void*, int32_t status, char* text, int32_t high) {
  const Guard guard(emuLock);
  // The record is not looked at, so status texts are available without an open device.
  return StatusText(status, text, high);
}

int32_t JVT21_Open(void* d, int32_t n) { return OpenJvt(d, n, JvtEmuFamily::Jvt21); }
// The JVT21 has only board mode 0.
int32_t JVT21_Initialize(void* d) { return InitializeJvt(d, JvtEmuFamily::Jvt21, 0); }
int32_t JVT21_InitializeAcquisition(void* d) { return InitializeAcquisition(d, JvtEmuFamily::Jvt21); }
int32_t JVT21_SetSequence(void* d, int32_t n, const uint16_t* w) { return SetSequence(d, JvtEmuFamily::Jvt21, n, w); }
int32_t JVT21_SetSamplingInterval(void* d, int32_t t) { return SetSamplingInterval(d, JvtEmuFamily::Jvt21, t); }
// The two trailing Start arguments are not used.
int32_t JVT21_Start(void* d, int32_t trigger, int32_t out, int32_t, int32_t) {
  return StartJvt(d, JvtEmuFamily::Jvt21, trigger, out);
}
int32_t JVT21_WriteFIFO(void* d, int32_t n, const int16_t* s) { return WriteFifo(d, JvtEmuFamily::Jvt21, n, s); }
int32_t JVT21_ReadFIFO(void* d, int32_t n, int16_t* s) { return ReadFifo(d, JvtEmuFamily::Jvt21, n, s); }
int32_t JVT21_GetFIFOReadAvailable(void* d, int32_t* c) { return ReadAvailable(d, JvtEmuFamily::Jvt21, c); }
int32_t JVT21_GetFIFOOverflow(void* d, int32_t* f) { return Overflow(d, JvtEmuFamily::Jvt21, f); }
int32_t JVT21_IsClipping(void* d, int32_t* f) { return IsClipping(d, JvtEmuFamily::Jvt21, f); }
int32_t JVT21_Stop(void* d) { return StopJvt(d, JvtEmuFamily::Jvt21); }
int32_t JVT21_Close(void* d) { return CloseJvt(d, JvtEmuFamily::Jvt21); }

int32_t JVT23_Open(void* d, int32_t n) { return OpenJvt(d, n, JvtEmuFamily::Jvt23); }
int32_t JVT23_Initialize(void* d, int32_t mode) { return InitializeJvt(d, JvtEmuFamily::Jvt23, mode); }
int32_t JVT23_InitializeAcquisition(void* d) { return InitializeAcquisition(d, JvtEmuFamily::Jvt23); }
int32_t JVT23_SetSequence(void* d, int32_t n, const uint16_t* w) { return SetSequence(d, JvtEmuFamily::Jvt23, n, w); }
// The second interval argument is not used.
int32_t JVT23_SetSamplingInterval(void* d, int32_t t, int32_t) { return SetSamplingInterval(d, JvtEmuFamily::Jvt23, t); }
int32_t JVT23_Start(void* d, int32_t trigger, int32_t out, int32_t, int32_t) {
  return StartJvt(d, JvtEmuFamily::Jvt23, trigger, out);
}
int32_t JVT23_WriteFIFO(void* d, int32_t n, const int16_t* s) { return WriteFifo(d, JvtEmuFamily::Jvt23, n, s); }
int32_t JVT23_ReadFIFO(void* d, int32_t n, int16_t* s) { return ReadFifo(d, JvtEmuFamily::Jvt23, n, s); }
int32_t JVT23_GetFIFOReadAvailable(void* d, int32_t* c) { return ReadAvailable(d, JvtEmuFamily::Jvt23, c); }
int32_t JVT23_GetFIFOOverflow(void* d, int32_t* f) { return Overflow(d, JvtEmuFamily::Jvt23, f); }
int32_t JVT23_IsClipping(void* d, int32_t* f) { return IsClipping(d, JvtEmuFamily::Jvt23, f); }
int32_t JVT23_Stop(void* d) { return StopJvt(d, JvtEmuFamily::Jvt23); }
int32_t JVT23_Close(void* d) { return CloseJvt(d, JvtEmuFamily::Jvt23); }

// The board's FIFO length in samples; 0 when it cannot be asked.
int32_t JVT23_GetFIFOSize(void* d) {
  const Guard guard(emuLock);
  JvtEmuDevice* device = nullptr;
  int64_t now = 0;
  // Enters directly rather than through Entered because the result is a length, not a status; any
  // refusal reads as 0.
  return EnterInitialized(d, JvtEmuFamily::Jvt23, device, now) == kJvtOk ? device->fifoLength : 0;
}

int32_t JVT23_SetExternalTriggerMode(void* d, int32_t a, int32_t b) {
  return Entered(EnterInitialized, d, JvtEmuFamily::Jvt23, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    // The trigger modes are only stored; they are not range-checked here.
    device->triggerMode[0] = a;
    device->triggerMode[1] = b;
    return kJvtOk;
  });
}

int32_t JVT23_SetRange(void* d, const int32_t* ranges) {
  // Range codes 0..3 map to gains 1, 2, 5 and 10.
  static const int32_t kGain[4] = {1, 2, 5, 10};
  return Entered(EnterInitialized, d, JvtEmuFamily::Jvt23, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (ranges == nullptr) return kJvtInvalidArgument;
    // All eight codes are checked before any is applied, so one bad code leaves every gain
    // unchanged. `ranges` must hold eight entries.
    for (int32_t i = 0; i < 8; ++i) {
      if (ranges[i] < 0 || ranges[i] > 3) return kJvtInvalidArgument;
    }
    for (int32_t i = 0; i < 8; ++i) {
      device->gain[i] = kGain[ranges[i]];
    }
    return kJvtOk;
  });
}

int32_t JVT23_SetDACShift(void* d, void* shift) {
  return Entered(EnterInitialized, d, JvtEmuFamily::Jvt23, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    // Only board mode 2 accepts a shift. The shift data is not read; the call is only counted, as
    // seen in Status_JvtEmu.
    if (device->boardMode != 2) return kJvtWrongMode;
    if (shift == nullptr) return kJvtInvalidArgument;
    ++device->dacShiftCalls;
    return kJvtOk;
  });
}

// ---- Generic calls: KYV3200 racks ----

int32_t JVT_GlobalConfig(const JvtGlobalConfig* config) {
  const Guard guard(emuLock);
  Tick_EmuClock();
  // The FIFO size must be a positive multiple of 4096 bytes. At four bytes per sample, 65536 bytes
  // gives 16384 samples, then capped by the host limit when one is set. Only racks opened
  // afterwards take it.
  if (config == nullptr || config->fifoBytes <= 0 || config->fifoBytes % 4096 != 0) {
    return kJvtInvalidArgument;
  }
  globalFifo = config->fifoBytes / 4;
  if (hostFifoLimit > 0) globalFifo = std::min(globalFifo, hostFifoLimit);
  return kJvtOk;
}

int32_t JVT_OpenDevice(int32_t bus, int32_t deviceNumber, int32_t mode, void** handle) {
  const Guard guard(emuLock);
  Tick_EmuClock();
  // Only bus 2 and mode 1 are accepted.
  if (handle == nullptr || bus != 2 || mode != 1) {
    return kJvtInvalidArgument;
  }
  for (const auto& device : devices) {
    if (device->family != JvtEmuFamily::Kyv3200 || device->deviceNumber != deviceNumber) {
      continue;
    }
    // Only the no-answer fault refuses opening; a lost link shows on the rack calls that follow.
    if (device->faultNoAnswer) return kJvtTimeout;
    if (device->open) return kJvtDeviceInUse;
    device->open = true;
    device->initialized = false;
    // Every open starts locked and uninitialized, so the soft key and InitDevice must follow
    // before Start or SingleScan.
    device->unlocked = false;
    device->fifoLength = globalFifo > 0 ? globalFifo : device->defaultFifo;
    *handle = &device->handle;
    return kJvtOk;
  }
  return kJvtNoDevice;
}

int32_t JVT_InitDevice(void* handle, const JvtInitRecord* record) {
  return Entered(EnterRack, handle, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    // The init record must carry kJvtInitConstant and a sync mode of 0..2. This uses the plain
    // rack entry, since it is what sets `initialized`.
    if (record == nullptr || record->constant != kJvtInitConstant || record->syncMode < 0 || record->syncMode > 2) {
      return kJvtInvalidArgument;
    }
    Stop_JvtEmuDevice(*device, now);
    device->syncMode = record->syncMode;
    device->initialized = true;
    return kJvtOk;
  });
}

int32_t JVT_SetSoftKey(void* handle, uint32_t key) {
  return Entered(EnterRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    // A wrong key also locks a rack that was unlocked.
    device->unlocked = key == kJvtSoftKey;
    return device->unlocked ? kJvtOk : kJvtLocked;
  });
}

int32_t JVT_GetSerialNumbers(void* handle, int32_t, uint32_t* first, uint32_t* second) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (first == nullptr || second == nullptr) return kJvtInvalidArgument;
    *first = device->serial[0];
    *second = device->serial[1];
    return kJvtOk;
  });
}

int32_t JVT_GetDeviceInfo(void* handle, JvtDeviceInfo* info) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (info == nullptr) return kJvtInvalidArgument;
    // Reported as twice the FIFO length in samples; each rack adds 4 outputs and 8 inputs, so two
    // racks give 8 and 16.
    info->fifoSize = device->fifoLength * 2;
    info->outputs = 4 * device->racks;
    info->inputs = 8 * device->racks;
    return kJvtOk;
  });
}

int32_t JVT_GetVersions(void* handle, JvtVersionInfo* versions, int32_t, int32_t) {
  const Guard guard(emuLock);
  Tick_EmuClock();
  // Accepts a rack handle or an open JVT21/JVT23 record, so one call serves all families. Faults
  // are not checked and the device is not caught up.
  JvtEmuDevice* device = FromHandle(handle);
  if (device == nullptr) {
    device = FromRecord(handle, JvtEmuFamily::Jvt21);
  }
  if (device == nullptr) {
    device = FromRecord(handle, JvtEmuFamily::Jvt23);
  }
  if (device == nullptr) return kJvtInvalidHandle;
  if (versions == nullptr) return kJvtInvalidArgument;
  versions->major = driverMajor;
  versions->minor = driverMinor;
  return kJvtOk;
}

int32_t JVT_AsyncIO(void* handle, int32_t count, JvtChannelData* records) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    if (count < 1 || count > kMaxChannels || records == nullptr) return kJvtInvalidArgument;
    // Every record is checked before any runs, so one bad record leaves all ports untouched.
    // Direction 1 is an output, 0 an input, and any other value is refused.
    for (int32_t i = 0; i < count; ++i) {
      const JvtChannelData& r = records[i];
      const bool valid = r.direction == 1 ? ValidOutput_JvtEmuDevice(*device, r.channel)
                                          : r.direction == 0 && ValidInput_JvtEmuDevice(*device, r.channel);
      if (!valid) return kJvtInvalidArgument;
    }
    for (int32_t i = 0; i < count; ++i) {
      JvtChannelData& r = records[i];
      if (r.direction == 1) {
        WritePort_JvtEmuDevice(*device, r.channel, r.value, now);
      } else {
        const int32_t value = ReadSingle_JvtEmuDevice(*device, r.channel, now);
        // All records act at the same `now`, in record order. Values from ports 16 and up, the
        // digital words, are masked to 16 bits.
        r.value = r.channel < 16 ? value : (value & 0xFFFF);
      }
    }
    return kJvtOk;
  });
}

int32_t JVT_ResetChannels(void* handle) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (device->running) return kJvtWrongState;
    // Clears the pending list, the active channels and their events, so JVT_Start then reports
    // kJvtNotInitialized.
    device->channelInfo.clear();
    device->channels.clear();
    device->events.clear();
    return kJvtOk;
  });
}

int32_t JVT_SetChannels(void* handle, int32_t count, const JvtChannelInfo* channels) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (device->running) return kJvtWrongState;
    if (count < 1 || count > kMaxChannels || channels == nullptr) return kJvtInvalidArgument;
    // Kept as a copy; it takes effect only at JVT_UpdateChannels.
    device->channelInfo.assign(channels, channels + count);
    return kJvtOk;
  });
}

int32_t JVT_UpdateChannels(void* handle) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (device->running) return kJvtWrongState;
    if (device->channelInfo.empty()) return kJvtNotInitialized;
    // The device layer may reject the list as built, which gives kJvtInvalidArgument.
    return UpdateChannels_JvtEmuDevice(*device) ? kJvtOk : kJvtInvalidArgument;
  });
}

JvtEmuChannel* FindChannel(JvtEmuDevice& device, const JvtChannelData& record) {
  for (JvtEmuChannel& channel : device.channels) {
    // Matches on direction and port among the active channels; the first match wins.
    if (channel.output == (record.direction == 1) && channel.port == record.channel) {
      return &channel;
    }
  }
  return nullptr;
}

int32_t JVT_ReadWriteFIFO(void* handle, int32_t count, JvtChannelData* records) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (count < 0 || count > kMaxChannels || (count > 0 && records == nullptr)) return kJvtInvalidArgument;
    int32_t toWrite = 0;
    // First pass: every record must name an active channel with a non-negative count and, when
    // nonzero, a buffer. Inputs must have that many samples queued. The output counts are summed,
    // and any refusal moves nothing.
    for (int32_t i = 0; i < count; ++i) {
      const JvtChannelData& r = records[i];
      const JvtEmuChannel* channel = FindChannel(*device, r);
      if (channel == nullptr || r.value < 0 || (r.value > 0 && r.buffer == nullptr)) return kJvtInvalidArgument;
      if (!channel->output && r.value > static_cast<int32_t>(channel->fifo.size())) return kJvtNotEnoughData;
      if (channel->output) toWrite += r.value;
    }
    // The limit is checked over all channels' queued output plus this call's, so a refusal writes
    // to none of them. The underrun fault skips the check.
    if (!device->faultUnderrun && QueuedOutput_JvtEmuDevice(*device) + toWrite > device->fifoLength) {
      return kJvtFifoFull;
    }
    for (int32_t i = 0; i < count; ++i) {
      JvtChannelData& r = records[i];
      // Every record was matched in the first pass, so this lookup finds the same channel.
      JvtEmuChannel& channel = *FindChannel(*device, r);
      if (channel.output) {
        if (!device->faultUnderrun) {
          channel.fifo.Append(r.buffer, static_cast<size_t>(r.value));
        }
        // Bit 4 of `command` marks the output ended; it is taken even under the underrun fault,
        // which drops the samples.
        channel.ended = (r.command & 4) != 0;
      } else {
        channel.fifo.TakeFront(static_cast<size_t>(r.value), r.buffer);
      }
    }
    return kJvtOk;
  });
}

int32_t JVT_Start(void* handle, const JvtStartInfo* start) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    if (start == nullptr) return kJvtInvalidArgument;
    // The checks run in this order: null argument, soft key, running, channel list.
    if (!device->unlocked) return kJvtLocked;
    if (device->running) return kJvtWrongState;
    if (device->channels.empty()) return kJvtNotInitialized;
    StartChannels_JvtEmuDevice(*device, start->trigger != 0, now);
    return kJvtOk;
  });
}

int32_t JVT_SingleScan(void* handle, int32_t count, JvtScanChannel* channels) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    if (count < 1 || count > kMaxChannels || channels == nullptr) return kJvtInvalidArgument;
    if (!device->unlocked) return kJvtLocked;
    if (device->running) return kJvtWrongState;
    struct ScanEvent {
      int64_t t;
      bool input;
      int32_t channel;
      int32_t index;
    };
    std::vector<ScanEvent> events;
    int64_t end = 0;
    for (int32_t c = 0; c < count; ++c) {
      const JvtScanChannel& s = channels[c];
      const bool output = s.direction == 1;
      const bool valid = output ? ValidOutput_JvtEmuDevice(*device, s.channel)
                                : s.direction == 0 && ValidInput_JvtEmuDevice(*device, s.channel);
      if (!valid || s.samples < 0 || s.ticks < 1 || (s.samples > 0 && s.buffer == nullptr)) {
        return kJvtInvalidArgument;
      }
      // Each tick is 5000 ns, so a channel's k-th sample falls at now + k·ticks·5000. For example,
      // ticks 2 and 3 samples give now, +10000 and +20000.
      const int64_t period = static_cast<int64_t>(s.ticks) * 5000;
      for (int32_t k = 0; k < s.samples; ++k) {
        events.push_back(ScanEvent{now + k * period, !output, c, k});
      }
      // The scan's length is the longest channel's span; in that example 3 × 10000 = 30000 ns.
      if (static_cast<int64_t>(s.samples) * period > end) {
        end = static_cast<int64_t>(s.samples) * period;
      }
    }
    // Stable sort by time, with inputs before outputs at the same time, so an input reads the
    // ports before that instant's writes; otherwise the channels keep their given order.
    std::stable_sort(events.begin(), events.end(), [](const ScanEvent& a, const ScanEvent& b) {
      if (a.t != b.t) return a.t < b.t;
      return a.input && !b.input;
    });
    for (const ScanEvent& e : events) {
      JvtScanChannel& s = channels[e.channel];
      if (e.input) {
        // The input's value is cut to int16 to fit the caller's buffer.
        s.buffer[e.index] = static_cast<int16_t>(ReadPort_JvtEmuDevice(*device, s.channel, e.t));
      } else {
        WritePort_JvtEmuDevice(*device, s.channel, s.buffer[e.index], e.t);
      }
    }
    // Every port was driven at its own event time; the clock is then moved past the whole scan,
    // under the clock's own lock.
    AdvanceClock_EmuClock(end);
    return kJvtOk;
  });
}

// Only the entry step runs: it ticks the clock, catches the rack up and returns the entry's
// status.
int32_t JVT_UpdateNow(void* handle, int32_t) {
  const Guard guard(emuLock);
  JvtEmuDevice* device = nullptr;
  int64_t now = 0;
  return EnterReadyRack(handle, device, now);
}

int32_t JVT_GetState(void* handle, JvtStateQuery* query) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (query == nullptr) return kJvtInvalidArgument;
    // `what` 16 reads the overflow flag and 32 the clipping count, which clears on reading; other
    // values are refused.
    if (query->what == 16) {
      query->overflow = device->fifoError;
    } else if (query->what == 32) {
      BoardClipping_JvtEmuDevice(*device);
      query->clipping = device->clipping;
      device->clipping = 0;
    } else {
      return kJvtInvalidArgument;
    }
    return kJvtOk;
  });
}

int32_t JVT_GetDataAvailable(void* handle, int32_t count, JvtChannelData* records) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t) -> int32_t {
    if (count < 1 || count > kMaxChannels || records == nullptr) return kJvtInvalidArgument;
    for (int32_t i = 0; i < count; ++i) {
      const JvtEmuChannel* channel = FindChannel(*device, records[i]);
      if (channel == nullptr) return kJvtInvalidArgument;
      // Each record's `value` becomes the channel's queued count: samples waiting for input
      // channels, samples not yet played for output channels.
      records[i].value = static_cast<int32_t>(channel->fifo.size());
    }
    return kJvtOk;
  });
}

int32_t JVT_Stop(void* handle, int32_t) {
  return Entered(EnterReadyRack, handle, [&](JvtEmuDevice* device, int64_t now) -> int32_t {
    Stop_JvtEmuDevice(*device, now);
    return kJvtOk;
  });
}

int32_t JVT_CloseDevice(void* handle) {
  const Guard guard(emuLock);
  const int64_t now = Tick_EmuClock();
  // Looks the handle up directly, so closing works under any fault; closing also locks the rack
  // again.
  JvtEmuDevice* device = FromHandle(handle);
  if (device == nullptr) return kJvtInvalidHandle;
  Stop_JvtEmuDevice(*device, now);
  device->open = false;
  device->initialized = false;
  device->unlocked = false;
  return kJvtOk;
}

// Positional, so the order must follow JvtFramework's members. GetStructureSize heads both board
// groups, and JvtStatusText ends each of the three groups.
const JvtFramework kFramework = {
    GetStructureSize, JVT21_Open, JVT21_Initialize, JVT21_InitializeAcquisition, JVT21_SetSequence,
    JVT21_SetSamplingInterval, JVT21_Start, JVT21_WriteFIFO, JVT21_ReadFIFO, JVT21_GetFIFOReadAvailable,
    JVT21_GetFIFOOverflow, JVT21_IsClipping, JVT21_Stop, JVT21_Close, JvtStatusText,
    GetStructureSize, JVT23_Open, JVT23_Initialize, JVT23_GetFIFOSize, JVT23_SetExternalTriggerMode,
    JVT23_SetRange, JVT23_SetDACShift, JVT23_InitializeAcquisition, JVT23_SetSequence,
    JVT23_SetSamplingInterval, JVT23_Start, JVT23_WriteFIFO, JVT23_ReadFIFO, JVT23_GetFIFOReadAvailable,
    JVT23_GetFIFOOverflow, JVT23_IsClipping, JVT23_Stop, JVT23_Close, JvtStatusText,
    JVT_GlobalConfig, JVT_OpenDevice, JVT_InitDevice, JVT_SetSoftKey, JVT_GetSerialNumbers,
    JVT_GetDeviceInfo, JVT_GetVersions, JVT_AsyncIO, JVT_ResetChannels, JVT_SetChannels, JVT_UpdateChannels,
    JVT_ReadWriteFIFO, JVT_Start, JVT_SingleScan, JVT_UpdateNow, JVT_GetState, JVT_GetDataAvailable,
    JVT_Stop, JVT_CloseDevice, JvtStatusText,
};

// Peripherals sit on digital ports only: their port numbers index the
// device's digital words.
bool DigitalOutput(const JvtEmuDevice& device, int32_t port) {
  // Ports from kJvtFirstDigitalOutput up are digital; peripherals are refused on analog outputs.
  return port >= kJvtFirstDigitalOutput && ValidOutput_JvtEmuDevice(device, port);
}

bool DigitalInput(const JvtEmuDevice& device, int32_t port) {
  // Inputs from 16 up are digital words.
  return port >= 16 && ValidInput_JvtEmuDevice(device, port);
}

// Runs a control procedure on a device brought up to now; nothing when the
// id is unknown.
template <typename F>
void WithDevice(int32_t id, F&& f) {
  const Guard guard(emuLock);
  JvtEmuDevice* device = ById(id);
  if (device != nullptr) {
    // Uses Now rather than Tick, so control calls never move Stepped time. Under the no-answer
    // fault the device is not caught up, but `f` still runs.
    const int64_t now = Now_EmuClock();
    if (!device->faultNoAnswer) {
      CatchUp_JvtEmuDevice(*device, now);
    }
    f(*device, now);
  }
}

}  // namespace

const JvtFramework& Framework_JvtEmu() {
  return kFramework;
}

void Reset_JvtEmu() {
  const Guard guard(emuLock);
  // Ids, records and rack handles of earlier devices are all gone after this; the clock goes back
  // to Virtual at 0 as well.
  devices.clear();
  driverMajor = 20;
  driverMinor = 3;
  globalFifo = 0;
  hostFifoLimit = 0;
  Reset_EmuClock();
}

int32_t AddDevice_JvtEmu(JvtEmuFamily family, int32_t deviceNumber, int32_t racks) {
  const Guard guard(emuLock);
  // One or two racks only.
  if (racks < 1 || racks > 2) {
    return -1;
  }
  for (const auto& device : devices) {
    // Family and number together must be unique, since OpenJvt and JVT_OpenDevice find the device
    // by them.
    if (device->family == family && device->deviceNumber == deviceNumber) {
      return -1;
    }
  }
  auto device = std::make_unique<JvtEmuDevice>();
  const int32_t id = static_cast<int32_t>(devices.size());
  Init_JvtEmuDevice(*device, family, id, deviceNumber, racks);
  const int64_t now = Now_EmuClock();
  // The model cells start at the current time, so their first update does not span time from zero.
  for (ModelCellState& cell : device->cells) {
    cell.timeNs = now;
  }
  devices.push_back(std::move(device));
  return id;
}

void SetDriverVersion_JvtEmu(int32_t major, int32_t minor) {
  const Guard guard(emuLock);
  driverMajor = major;
  driverMinor = minor;
}

void SetHostFifoLimit_JvtEmu(int32_t samples) {
  const Guard guard(emuLock);
  // Takes effect at the next JVT_GlobalConfig, not on racks already configured.
  hostFifoLimit = samples;
}

void SetFifoLength_JvtEmu(int32_t id, int32_t samples) {
  WithDevice(id, [samples](JvtEmuDevice& d, int64_t) {
    // A non-positive length is ignored. Otherwise both the current length and the default that
    // re-initialization restores are set.
    if (samples > 0) {
      d.defaultFifo = samples;
      d.fifoLength = samples;
    }
  });
}

void SetSerialNumbers_JvtEmu(int32_t id, uint32_t first, uint32_t second) {
  WithDevice(id, [first, second](JvtEmuDevice& d, int64_t) {
    d.serial[0] = first;
    d.serial[1] = second;
  });
}

void SetCell_JvtEmu(int32_t id, int32_t adcChannel, const ModelCellParams& params) {
  WithDevice(id, [adcChannel, &params](JvtEmuDevice& d, int64_t now) {
    // Channels 0..15 only. The cell is rebuilt with the new parameters but keeps the held command.
    if (adcChannel >= 0 && adcChannel < 16) {
      const double command = d.cells[adcChannel].command;
      Init_ModelCell(d.cells[adcChannel], params, now);
      SetCommand_ModelCell(d.cells[adcChannel], command, now);
      // A cell with capacitance starts from 0 V and charges; one without starts at the command.
      d.cells[adcChannel].vm = params.C > 0.0 ? 0.0 : command;
    }
  });
}

bool SetEchemCell_JvtEmu(int32_t id, int32_t dac, int32_t currentInput, int32_t potentialInput,
                         const EchemCellParams& params) {
  bool done = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t now) {
    // Needs a DAC 0..7 and two distinct valid inputs below 16; a refused or unknown id leaves
    // `done` false.
    if (dac < 0 || dac >= 8 || currentInput >= 16 || potentialInput >= 16 || !ValidInput_JvtEmuDevice(d, currentInput) ||
        !ValidInput_JvtEmuDevice(d, potentialInput) || currentInput == potentialInput) {
      return;
    }
    d.hasEchemCell = true;
    d.echemDac = dac;
    d.echemCurrentInput = currentInput;
    d.echemPotentialInput = potentialInput;
    Init_EchemCell(d.echemCell, params, now);
    done = true;
  });
  return done;
}

void SetEchemCellOpen_JvtEmu(int32_t id, bool open) {
  WithDevice(id, [open](JvtEmuDevice& d, int64_t now) {
    // Ignored when no electrochemical cell is set.
    if (d.hasEchemCell) SetOpen_EchemCell(d.echemCell, open, now);
  });
}

void SetFault_JvtEmu(int32_t id, JvtEmuFault fault, bool on) {
  WithDevice(id, [fault, on](JvtEmuDevice& d, int64_t now) {
    switch (fault) {
      case JvtEmuFault::Overflow: d.faultOverflow = on; break;
      case JvtEmuFault::Underrun: d.faultUnderrun = on; break;
      case JvtEmuFault::LinkLost: d.faultLinkLost = on; break;
      case JvtEmuFault::EepromDataLow: d.faultEepromDataLow = on; break;
      case JvtEmuFault::InputStops: d.faultInputStops = on; break;
      case JvtEmuFault::NoAnswer:
        // Turning on no-answer also stops any acquisition, which then stays stopped when the fault
        // is turned off.
        if (on) Stop_JvtEmuDevice(d, now);
        d.faultNoAnswer = on;
        break;
    }
  });
}

void SetLinkDownCalls_JvtEmu(int32_t id, int32_t calls) {
  // Negative counts become 0.
  WithDevice(id, [calls](JvtEmuDevice& d, int64_t) { d.linkDownCalls = calls > 0 ? calls : 0; });
}

void Trigger_JvtEmu(int32_t id) {
  WithDevice(id, [](JvtEmuDevice& d, int64_t now) {
    // Only a running sequencer that is waiting starts; sampling then counts from this moment.
    if (d.running && d.waitingTrigger) {
      d.waitingTrigger = false;
      d.startNs = now;
    }
  });
}

bool AttachCommandPort_JvtEmu(int32_t id, int32_t outPort) {
  bool attached = false;
  WithDevice(id, [outPort, &attached](JvtEmuDevice& d, int64_t) {
    // Needs a digital output port. Attaching again resets the port's strobe state and empties its
    // log.
    if (!DigitalOutput(d, outPort)) return;
    d.hasCommandPort = true;
    d.commandOutPort = outPort;
    Reset_CommandPortEmu(d.commandPort);
    attached = true;
  });
  return attached;
}

bool AttachYmp5Rack_JvtEmu(int32_t id, int32_t boards, bool chipSelect, int32_t muxInput, const int32_t* stimDacs) {
  bool attached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // Needs the command port and a mux input 0..15. Every one of the kMaxBoards stimulus DACs must
    // be 0..7, including those of boards beyond `boards`.
    if (!d.hasCommandPort || muxInput < 0 || muxInput >= 16 || stimDacs == nullptr) return;
    for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) {
      if (stimDacs[b] < 0 || stimDacs[b] >= 8) return;
    }
    d.hasYmp5Rack = true;
    Reset_Ymp5BoardEmu(d.ymp5, boards, chipSelect);
    d.ymp5MuxInput = muxInput;
    for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) d.ymp5StimDac[b] = stimDacs[b];
    // A YMP5/N rack shares the JVT21's one word with the user's lines 0..7
    // and holds them while its own words pass with bit 15 set.
    if (d.family == JvtEmuFamily::Jvt21 && d.ymp5.boards >= 2) {
      d.latchMask = 0x00FF;
      d.latchOut = kJvtFirstDigitalOutput;
    }
    attached = true;
  });
  return attached;
}

bool AttachYmp5Model_JvtEmu(int32_t id, uint64_t seed, int32_t testDac) {
  bool attached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // Needs the rack and a test DAC 0..7. All live model paths are cleared, and no board has a
    // circuit current input until one is plugged.
    if (!d.hasYmp5Rack || testDac < 0 || testDac >= 8) return;
    Seed_Ymp5ModelEmu(d.ymp5Model, seed);
    d.ymp5TestDac = testDac;
    d.ymp5MuxLive = {};
    d.ymp5Imon1Live = {};
    for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) {
      d.ymp5CircuitImonInput[b] = -1;
      d.ymp5CircuitImonLive[b] = {};
      d.ymp5VmonLive[b] = {};
    }
    d.ymp5Modelled = true;
    attached = true;
  });
  return attached;
}

bool SetYmp5ModelFault_JvtEmu(int32_t id, Ymp5FaultEmu fault) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled) return;
    // Clears the faults under one lock and adds the new one under a second; a call between the two
    // sees no fault.
    d.ymp5Model.faults = 0;
    set = true;
  });
  return set && AddYmp5ModelFault_JvtEmu(id, fault);
}

bool AddYmp5ModelFault_JvtEmu(int32_t id, Ymp5FaultEmu fault) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled) return;
    // Faults accumulate; only SetYmp5ModelFault_JvtEmu clears them.
    d.ymp5Model.faults |= FaultBit_Ymp5ModelEmu(fault);
    set = true;
  });
  return set;
}

bool SetYmp5CalTruth_JvtEmu(int32_t id, int32_t board, const Ymp5CalTruthEmu& truth) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled || board < 0 || board >= kMaxBoards_Ymp5BoardEmu) return;
    d.ymp5Model.truth[static_cast<size_t>(board)].cal = truth;
    // Paths built from the old constants are stale now.
    ++d.ymp5Model.seeds;
    set = true;
  });
  return set;
}

bool SetYmp5Truth_JvtEmu(int32_t id, int32_t board, const Ymp5TruthEmu& truth) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled || board < 0 || board >= kMaxBoards_Ymp5BoardEmu) return;
    d.ymp5Model.truth[static_cast<size_t>(board)] = truth;
    ++d.ymp5Model.seeds;
    set = true;
  });
  return set;
}

bool SetYmp5ProbeCurrents_JvtEmu(int32_t id, Ymp5ProbeCurrentsEmu currents) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled) return;
    d.ymp5Model.probeCurrents = currents;
    // Live probe state is cleared so the new currents take effect at once.
    d.ymp5Model.probeLive = {};
    set = true;
  });
  return set;
}

bool PlugYmp5ModelCircuit_JvtEmu(int32_t id, int32_t board, ModelCircuitEmu position, int32_t imonInput) {
  bool plugged = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // The board must be one of the configured boards, not just below kMaxBoards, and the current
    // input 0..15. One circuit is plugged at a time: a new plug moves it.
    if (!d.ymp5Modelled || board < 0 || board >= d.ymp5.boards || imonInput < 0 || imonInput >= 16) return;
    d.ymp5Model.cabled = true;
    d.ymp5Model.circuit = position;
    d.ymp5Model.circuitBoard = board;
    d.ymp5CircuitImonInput[board] = imonInput;
    plugged = true;
  });
  return plugged;
}

bool UnplugYmp5ModelCircuit_JvtEmu(int32_t id) {
  bool unplugged = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled) return;
    // Only the cabled flag drops; position and board stay for the next plug.
    d.ymp5Model.cabled = false;
    unplugged = true;
  });
  return unplugged;
}

bool SetDigitalWiring_JvtEmu(int32_t id, const JvtEmuDigitalWiring& wiring) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    d.digitalWiring = wiring;
    set = true;
  });
  return set;
}

bool AttachYmp5ModelImon_JvtEmu(int32_t id, int32_t imonInput) {
  bool attached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.ymp5Modelled || imonInput < 0 || imonInput >= 16) return;
    d.ymp5ModelImonInput = imonInput;
    d.ymp5ImonLive = {};
    attached = true;
  });
  return attached;
}

Ymp5ModelEmu Ymp5Model_JvtEmu(int32_t id) {
  Ymp5ModelEmu model;
  // A copy; an unknown id returns a default-constructed model.
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) { model = d.ymp5Model; });
  return model;
}

bool AttachYmp5Cell_JvtEmu(int32_t id, int32_t board, const Ymp5CellParams& params, int32_t imonInput,
                           Ymp5AnalogSource source) {
  bool attached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t now) {
    // Only the upper bound of the current input is checked, so a negative input is accepted.
    if (!d.hasYmp5Rack || board < 0 || board >= d.ymp5.boards || imonInput >= 16) return;
    d.ymp5HasCell[board] = true;
    d.ymp5ImonInput[board] = imonInput;
    // The analog source is one per device: attaching any board replaces it for all.
    d.ymp5Analog = source;
    Ymp5CellState& cell = d.ymp5Cell[board];
    if (source != nullptr) cell.analog = source(board, d.ymp5.mirror[board]);
    Init_Ymp5CellEmu(cell, params, now);
    // The cell starts from the stimulus DAC's present code divided by 3200; for example, code 1600
    // gives 0.5.
    SetStimulus_Ymp5CellEmu(cell, d.dac[d.ymp5StimDac[board] & 7] / 3200.0, now);
    d.ymp5CellPath[board] = {};
    attached = true;
  });
  return attached;
}

bool DetachYmp5Cell_JvtEmu(int32_t id, int32_t board) {
  bool detached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    if (!d.hasYmp5Rack || board < 0 || board >= d.ymp5.boards) return;
    // Only the flag is cleared; the cell's state stays readable through Ymp5Cell_JvtEmu.
    d.ymp5HasCell[board] = false;
    detached = true;
  });
  return detached;
}

bool AttachYmp5Vmon_JvtEmu(int32_t id, int32_t board, int32_t vmonInput, double offsetVolts) {
  bool attached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // Input −1 is accepted along with 0..15.
    if (!d.hasYmp5Rack || board < 0 || board >= d.ymp5.boards || vmonInput < -1 || vmonInput >= 16) return;
    d.ymp5VmonInput[board] = vmonInput;
    d.ymp5VmonOffset[board] = offsetVolts;
    attached = true;
  });
  return attached;
}

bool ChangeYmp5Cell_JvtEmu(int32_t id, int32_t board, const Ymp5CellParams& params, int64_t atNs) {
  bool changed = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // Checks kMaxBoards rather than the configured board count, and needs a cell on that board;
    // the change takes effect at `atNs`.
    if (board < 0 || board >= kMaxBoards_Ymp5BoardEmu || !d.ymp5HasCell[board]) return;
    ScheduleChange_Ymp5CellEmu(d.ymp5Cell[board], params, atNs);
    changed = true;
  });
  return changed;
}

Ymp5CellState Ymp5Cell_JvtEmu(int32_t id, int32_t board) {
  Ymp5CellState cell;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // A copy; a board out of range gives a default cell.
    if (board >= 0 && board < kMaxBoards_Ymp5BoardEmu) cell = d.ymp5Cell[board];
  });
  return cell;
}

bool AttachYmp5Eeprom_JvtEmu(int32_t id, Ymp5EepromEmu kind, const JvtEmuLines& lines, uint32_t bytes) {
  bool rack = false;
  WithDevice(id, [&rack, kind](JvtEmuDevice& d, int64_t) {
    // Needs a rack with chip select and a real EEPROM kind. The check, the attach and the kind are
    // set under three separate locks.
    rack = d.hasYmp5Rack && d.ymp5.chipSelect && kind != Ymp5EepromEmu::None;
  });
  if (!rack) return false;
  // Large maps to the SPI page chip; any other kind maps to the 93C46.
  const JvtEmuEeprom chip = kind == Ymp5EepromEmu::Large ? JvtEmuEeprom::SpiPage : JvtEmuEeprom::Small93C46;
  if (!AttachEeprom_JvtEmu(id, chip, lines, bytes)) return false;
  WithDevice(id, [kind](JvtEmuDevice& d, int64_t) { d.ymp5.eeprom = kind; });
  return true;
}

bool SetYmp5OldBoards_JvtEmu(int32_t id, char version, int32_t testDac) {
  bool set = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // Only racks without chip select take an old version, with a test DAC 0..7.
    if (!d.hasYmp5Rack || d.ymp5.chipSelect || testDac < 0 || testDac >= 8) return;
    d.ymp5.oldVersion = version;
    d.ymp5TestDac = testDac;
    set = true;
  });
  return set;
}

bool AttachYmp5ExtEeprom_JvtEmu(int32_t id, const JvtEmuLines& lines) {
  bool rack = false;
  // A rack whose own EEPROM is the small kind already uses the device's one 93C46, so an external
  // one is refused there.
  WithDevice(id, [&rack](JvtEmuDevice& d, int64_t) { rack = d.hasYmp5Rack && d.ymp5.eeprom != Ymp5EepromEmu::Small; });
  if (!rack || !AttachEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, lines)) return false;
  WithDevice(id, [](JvtEmuDevice& d, int64_t) { d.ymp5.extEeprom = true; });
  return true;
}

int32_t Ymp5RackDevice_JvtEmu() {
  const Guard guard(emuLock);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // The lowest id with a rack, or −1 when none has one.
    if (devices[i]->hasYmp5Rack) return static_cast<int32_t>(i);
  }
  return -1;
}

std::vector<int32_t> Ymp5RackDevices_JvtEmu() {
  const Guard guard(emuLock);
  std::vector<int32_t> ids;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i]->hasYmp5Rack) ids.push_back(static_cast<int32_t>(i));
  }
  return ids;
}

JvtEmuFamily Family_JvtEmu(int32_t id) {
  // An unknown id reads as a JVT21.
  JvtEmuFamily family = JvtEmuFamily::Jvt21;
  WithDevice(id, [&family](JvtEmuDevice& d, int64_t) { family = d.family; });
  return family;
}

Ymp5BoardEmu Ymp5Rack_JvtEmu(int32_t id) {
  Ymp5BoardEmu rack;
  WithDevice(id, [&rack](JvtEmuDevice& d, int64_t) { rack = d.ymp5; });
  return rack;
}

std::vector<CommandPortEntry> CommandLog_JvtEmu(int32_t id) {
  std::vector<CommandPortEntry> log;
  // A copy taken under the lock, so it stays consistent while the device runs on.
  WithDevice(id, [&log](JvtEmuDevice& d, int64_t) { log = d.commandPort.log; });
  return log;
}

void ClearCommandLog_JvtEmu(int32_t id) {
  WithDevice(id, [](JvtEmuDevice& d, int64_t) { d.commandPort.log.clear(); });
}

bool AttachYmp4_JvtEmu(int32_t id, int32_t inPort, char version, int32_t stimDac, int32_t vmonInput) {
  bool attached = false;
  WithDevice(id, [&](JvtEmuDevice& d, int64_t) {
    // Needs the command port and a digital input. A negative stimulus DAC means none, and the Vmon
    // input is then forced to −1.
    if (!d.hasCommandPort || !DigitalInput(d, inPort) || stimDac >= 8 || vmonInput >= 8) return;
    d.hasYmp4 = true;
    d.ymp4In = inPort;
    d.ymp4StimDac = stimDac;
    d.ymp4VmonInput = stimDac >= 0 ? vmonInput : -1;
    d.ymp4.version = version;
    Reset_Ymp4LineEmu(d.ymp4);
    attached = true;
  });
  return attached;
}

Ymp4LineEmu Ymp4_JvtEmu(int32_t id) {
  Ymp4LineEmu amp;
  WithDevice(id, [&amp](JvtEmuDevice& d, int64_t) { amp = d.ymp4; });
  return amp;
}

void SetYmp4_JvtEmu(int32_t id, const Ymp4LineEmu& amp) {
  WithDevice(id, [&amp](JvtEmuDevice& d, int64_t) { d.ymp4 = amp; });
}

bool AttachTlk19_JvtEmu(int32_t id, int32_t outPort, int32_t inPort) {
  bool attached = false;
  WithDevice(id, [outPort, inPort, &attached](JvtEmuDevice& d, int64_t) {
    if (!DigitalOutput(d, outPort) || !DigitalInput(d, inPort)) return;
    d.hasTlk19 = true;
    d.tlkOut = outPort;
    d.tlkIn = inPort;
    d.latchMask = 0x3FFF;
    d.latchOut = outPort;
    attached = true;
  });
  return attached;
}

bool AttachBit15Latch_JvtEmu(int32_t id, int32_t outPort, uint16_t lines) {
  bool attached = false;
  WithDevice(id, [outPort, lines, &attached](JvtEmuDevice& d, int64_t) {
    // Bit 15 may not be latched.
    if (!DigitalOutput(d, outPort) || (lines & 0x8000) != 0) return;
    d.latchMask = lines;
    d.latchOut = outPort;
    attached = true;
  });
  return attached;
}

bool PlugYmp5Cables_JvtEmu(int32_t id, const JvtEmuYmp5Cables& cables) {
  bool plugged = false;
  WithDevice(id, [&cables, &plugged](JvtEmuDevice& d, int64_t now) {
    if (!d.ymp5Modelled || cables.board < 0 || cables.board >= d.ymp5.boards) return;
    const auto output = [&d](int32_t port) {
      // A DAC is −1 or a valid output 0..7; an input is −1 or any valid input.
      return port == -1 || (port >= 0 && port < 8 && ValidOutput_JvtEmuDevice(d, port));
    };
    const auto input = [&d](int32_t port) { return port == -1 || ValidInput_JvtEmuDevice(d, port); };
    if (!output(cables.testInputDac) || !output(cables.stimInputDac) || !input(cables.vmonInput) ||
        !input(cables.imon1Input) || !input(cables.imon2Input))
      return;
    JvtEmuYmp5Cables c = cables;
    // The cable marked missing is plugged as −1 whatever the caller passed.
    switch (d.missingCable) {
      case JvtEmuCable::TestInput: c.testInputDac = -1; break;
      case JvtEmuCable::StimInput: c.stimInputDac = -1; break;
      case JvtEmuCable::Vmon: c.vmonInput = -1; break;
      case JvtEmuCable::Imon1: c.imon1Input = -1; break;
      case JvtEmuCable::Imon2: c.imon2Input = -1; break;
      case JvtEmuCable::None: break;
    }
    PlugCables_JvtEmuDevice(d, c, now);
    plugged = true;
  });
  return plugged;
}

bool UnplugYmp5Cables_JvtEmu(int32_t id) {
  bool known = false;
  WithDevice(id, [&known](JvtEmuDevice& d, int64_t now) {
    PlugCables_JvtEmuDevice(d, JvtEmuYmp5Cables{-1}, now);
    // Unplugging also removes the sample-and-hold input; it returns true for any known id.
    d.sampleHoldInput = -1;
    known = true;
  });
  return known;
}

bool PlugYmp5SampleAndHold_JvtEmu(int32_t id, int32_t input) {
  bool plugged = false;
  WithDevice(id, [input, &plugged](JvtEmuDevice& d, int64_t) {
    // A negative input is accepted without a check.
    if (!d.hasYmp5Rack || (input >= 0 && !ValidInput_JvtEmuDevice(d, input))) return;
    d.sampleHoldInput = input;
    plugged = true;
  });
  return plugged;
}

bool SetMissingCable_JvtEmu(int32_t id, JvtEmuCable cable) {
  bool known = false;
  WithDevice(id, [cable, &known](JvtEmuDevice& d, int64_t) {
    d.missingCable = cable;
    known = true;
  });
  return known;
}

JvtEmuYmp5Cables Ymp5Cables_JvtEmu(int32_t id) {
  JvtEmuYmp5Cables cables{-1};
  WithDevice(id, [&cables](JvtEmuDevice& d, int64_t) { cables = d.cables; });
  return cables;
}

bool PlugDigitalReadBack_JvtEmu(int32_t id, int32_t input, double v0) {
  bool plugged = false;
  WithDevice(id, [input, v0, &plugged](JvtEmuDevice& d, int64_t) {
    // A negative input is accepted without a check; `v0` is stored with it.
    if (input >= 0 && !ValidInput_JvtEmuDevice(d, input)) return;
    d.readBackInput = input;
    d.readBackV0 = v0;
    plugged = true;
  });
  return plugged;
}

bool AttachSelectorBox_JvtEmu(int32_t id, int32_t outPort, int32_t inPort, const std::string& text) {
  bool attached = false;
  WithDevice(id, [outPort, inPort, &text, &attached](JvtEmuDevice& d, int64_t) {
    // Needs a digital output and input. Attaching resets the box's strobe state, its log and its
    // state, then sets its text.
    if (!DigitalOutput(d, outPort) || !DigitalInput(d, inPort)) return;
    d.hasSelectorBox = true;
    d.boxOutPort = outPort;
    d.boxInPort = inPort;
    Reset_CommandPortEmu(d.boxPort);
    Reset_SelectorBoxEmu(d.box);
    SetText_SelectorBoxEmu(d.box, text);
    attached = true;
  });
  return attached;
}

SelectorBoxEmu SelectorBox_JvtEmu(int32_t id) {
  SelectorBoxEmu box;
  WithDevice(id, [&box](JvtEmuDevice& d, int64_t) { box = d.box; });
  return box;
}

bool AttachEeprom_JvtEmu(int32_t id, JvtEmuEeprom kind, const JvtEmuLines& lines, uint32_t bytes) {
  bool attached = false;
  WithDevice(id, [kind, &lines, bytes, &attached](JvtEmuDevice& d, int64_t) {
    // The chip is attached only on a digital output and input. It starts from init: the 93C46
    // erased and deselected, the SPI chip at `bytes`.
    if (!DigitalOutput(d, lines.outPort) || !DigitalInput(d, lines.inPort)) return;
    attached = true;
    if (kind == JvtEmuEeprom::Small93C46) {
      d.hasSmall = true;
      d.smallLines = lines;
      d.smallSelected = false;
      Init_Eeprom93C46Emu(d.small);
    } else {
      d.hasSpi = true;
      d.spiLines = lines;
      Init_SpiEepromEmu(d.spi, bytes);
    }
  });
  return attached;
}

void SelectEeprom_JvtEmu(int32_t id, JvtEmuEeprom kind, bool on) {
  WithDevice(id, [kind, on](JvtEmuDevice& d, int64_t now) {
    if (kind == JvtEmuEeprom::SpiPage) {
      // The SPI chip's select is direct. The 93C46's CS is the select flag and bit 10 of its
      // output word, with SK unchanged and DI low.
      Select_SpiEepromEmu(d.spi, on, now);
      return;
    }
    d.smallSelected = on;
    // On a JVT21, port 9 maps to digital word 8.
    const uint16_t word = d.digitalOut[d.family == JvtEmuFamily::Jvt21 && d.smallLines.outPort == 9
                                           ? 8
                                           : d.smallLines.outPort];
    Lines_Eeprom93C46Emu(d.small, on && (word & 0x0400) != 0, d.small.sk, false, now);
  });
}

std::vector<uint8_t> EepromMemory_JvtEmu(int32_t id, JvtEmuEeprom kind) {
  std::vector<uint8_t> bytes;
  WithDevice(id, [kind, &bytes](JvtEmuDevice& d, int64_t) {
    if (kind == JvtEmuEeprom::Small93C46) {
      // A copy of the chip's memory; the SPI chip's size is what Init_SpiEepromEmu gave it.
      bytes.assign(d.small.memory, d.small.memory + sizeof d.small.memory);
    } else {
      bytes = d.spi.memory;
    }
  });
  return bytes;
}

void SetEepromMemory_JvtEmu(int32_t id, JvtEmuEeprom kind, const std::vector<uint8_t>& bytes) {
  WithDevice(id, [kind, &bytes](JvtEmuDevice& d, int64_t) {
    if (kind == JvtEmuEeprom::Small93C46) {
      // Copies up to the chip's size; extra bytes are ignored and a shorter vector leaves the rest
      // unchanged.
      for (size_t i = 0; i < bytes.size() && i < sizeof d.small.memory; ++i) d.small.memory[i] = bytes[i];
    } else {
      for (size_t i = 0; i < bytes.size() && i < d.spi.memory.size(); ++i) d.spi.memory[i] = bytes[i];
    }
  });
}

JvtEmuStatus Status_JvtEmu(int32_t id) {
  JvtEmuStatus status;
  // A snapshot taken after catching the device up, so the queued counts are as of now.
  WithDevice(id, [&status](JvtEmuDevice& d, int64_t) {
    status.open = d.open;
    status.initialized = d.initialized;
    status.running = d.running;
    status.waitingForTrigger = d.waitingTrigger;
    status.inputQueued = QueuedInput_JvtEmuDevice(d);
    status.outputQueued = QueuedOutput_JvtEmuDevice(d);
    status.fifoError = d.fifoError;
    status.underruns = d.underruns;
    status.fifoLength = d.fifoLength;
    status.boardMode = d.boardMode;
    status.dacShiftCalls = d.dacShiftCalls;
  });
  return status;
}

int16_t DacCode_JvtEmu(int32_t id, int32_t channel) {
  int16_t code = 0;
  WithDevice(id, [channel, &code](JvtEmuDevice& d, int64_t) {
    // DACs 0..7; any other channel or id reads 0.
    if (channel >= 0 && channel < 8) code = d.dac[channel];
  });
  return code;
}

void SetNumberedInputs_JvtEmu(int32_t id, bool on) {
  WithDevice(id, [on](JvtEmuDevice& d, int64_t) { d.numberedInputs = on; });
}

void RecordOutput_JvtEmu(int32_t id, bool on) {
  WithDevice(id, [on](JvtEmuDevice& d, int64_t) {
    d.recordOutput = on;
    // Turning recording off also drops everything recorded.
    if (!on) d.played.clear();
  });
}

std::vector<int16_t> PlayedOutput_JvtEmu(int32_t id, int32_t port) {
  std::vector<int16_t> samples;
  WithDevice(id, [port, &samples](JvtEmuDevice& d, int64_t) {
    const auto found = d.played.find(port);
    // A port never recorded gives an empty vector.
    if (found != d.played.end()) samples = found->second;
  });
  return samples;
}

uint16_t DigitalOut_JvtEmu(int32_t id, int32_t port) {
  uint16_t word = 0;
  WithDevice(id, [port, &word](JvtEmuDevice& d, int64_t) {
    // On a JVT21, port 9 is word 8; only words 8..13 exist, and any other port reads 0.
    const int32_t index = d.family == JvtEmuFamily::Jvt21 && port == 9 ? 8 : port;
    if (index >= 8 && index < 14) word = d.digitalOut[index];
  });
  return word;
}
