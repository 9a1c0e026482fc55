/*
 * Request-layer entry points: each call that touches the driver holds the service's lock for its
 * whole run, finds the device manager through the service, resolves its indices with the Find
 * helpers and hands the work to a device, unit, device session or unit session. A session
 * identifier is the index of the device it was opened on, so the manager's session table is
 * indexed by either. Device and Service calls take a device index and work with or without a
 * session; unit and acquisition calls take a session identifier and need an open session. Refusals
 * come back as status codes, ServiceNotConnected when there is no service.
 */
#include "kyv44/Kyv44ServerInterface.h"

#include "kyv44/Kyv44Clock.h"
#include "kyv44/Kyv44DeviceSession.h"
#include "kyv44/Kyv44Service.h"

#include <cstring>
#include <mutex>

namespace {

using Guard = std::lock_guard<std::mutex>;

// A null result here is what the callers turn into ServiceNotConnected.
Kyv44DeviceManager* Manager() {
  Kyv44Service* service = Kyv44Service::GetService();
  return service != nullptr ? &service->GetDeviceManager() : nullptr;
}

// Hands out what a lookup found; nothing found is answered with the status that names what is missing.
template <typename T>
Kyv44StatusCode Found(T* found, T** out, Kyv44StatusCode missing) {
  *out = found;
  // The out pointer is written in both cases, null when nothing was found.
  return found != nullptr ? Kyv44Code::NoError : missing;
}

// The device of a device index, or the status that refuses it.
Kyv44StatusCode FindDevice(int32_t device_index, Kyv44Device** device) {
  Kyv44DeviceManager* manager = Manager();
  if (manager == nullptr) return Kyv44Code::ServiceNotConnected;
  return Found(manager->GetDevice(device_index), device, Kyv44Code::InvalidDevice);
}

Kyv44StatusCode FindUnit(int32_t device_index, int32_t unit_index, Kyv44Unit** unit) {
  Kyv44Device* device = nullptr;
  // A device-lookup refusal is passed on unchanged; an index outside the unit count is
  // InvalidUnit, while an index inside it whose slot holds no unit is UnitMissing, e.g. unit 2 of
  // a 3-unit device whose third unit never appeared.
  const Kyv44StatusCode result = FindDevice(device_index, &device);
  if (result != 0) return result;
  if (unit_index < 0 || unit_index >= device->GetUnitCount()) return Kyv44Code::InvalidUnit;
  return Found(device->GetUnit(unit_index), unit, Kyv44Code::UnitMissing);
}

Kyv44StatusCode FindSession(int32_t session_identifier, Kyv44DeviceSession** session) {
  Kyv44DeviceManager* manager = Manager();
  if (manager == nullptr) return Kyv44Code::ServiceNotConnected;
  // The identifier is used as a device index: one out of range and one naming a device with no
  // open session both give UnknownSession.
  return Found(manager->GetSession(session_identifier), session, Kyv44Code::UnknownSession);
}

Kyv44StatusCode FindUnitSession(int32_t session_identifier, int32_t unit_index, Kyv44UnitSession** unit) {
  Kyv44DeviceSession* session = nullptr;
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  if (result != 0) return result;
  // GetUnitSession answers null for an index outside the session's units, which becomes
  // InvalidUnit.
  return Found(session->GetUnitSession(unit_index), unit, Kyv44Code::InvalidUnit);
}

Kyv44StatusCode FindSessionUnit(int32_t session_identifier, int32_t unit_index, Kyv44Unit** unit) {
  Kyv44UnitSession* us = nullptr;
  const Kyv44StatusCode result = FindUnitSession(session_identifier, unit_index, &us);
  if (result != 0) return result;
  // A unit session with no unit gives UnitMissing, the same status FindUnit uses.
  return Found(us->GetUnit(), unit, Kyv44Code::UnitMissing);
}

}  // namespace

Kyv44StatusCode Kyv44ServerInterfaceConnect(int32_t api_version) {
  // Only an exact match of the API version is accepted; any older or newer version is refused.
  return api_version == KYV44_API_VERSION ? Kyv44Code::NoError : Kyv44Code::VersionIncompatible;
}

void Kyv44ServerInterfaceGetVersion(int32_t* api_version) {
  KYV44_ASSERT(api_version != nullptr);
  *api_version = KYV44_API_VERSION;
}

Kyv44StatusCode Kyv44ServerInterfaceRefreshConfiguration() {
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceManager* manager = Manager();
  if (manager == nullptr) return Kyv44Code::ServiceNotConnected;
  // A rescan destroys every device and session, so it is refused with Busy while any session is
  // open.
  if (manager->HasOpenSession()) return Kyv44Code::Busy;
  manager->ScanForDevices();
  return Kyv44Code::NoError;
}

void Kyv44ServerInterfaceDeviceGetCount(int32_t* count) {
  KYV44_ASSERT(count != nullptr);
  Guard lock(Kyv44Service::Lock());
  // With no service the count reads 0 rather than failing.
  Kyv44DeviceManager* manager = Manager();
  *count = manager != nullptr ? manager->GetDeviceCount() : 0;
}

Kyv44StatusCode Kyv44ServerInterfaceDeviceGetSerialNumber(int32_t device_index, int32_t size, char* target) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Device* device = nullptr;
  const Kyv44StatusCode result = FindDevice(device_index, &device);
  if (result != 0) return result;
  device->GetSerialNumber(target, size);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceDeviceGetStatus(int32_t device_index, int32_t* status) {
  KYV44_ASSERT(status != nullptr);
  Guard lock(Kyv44Service::Lock());
  Kyv44Device* device = nullptr;
  const Kyv44StatusCode result = FindDevice(device_index, &device);
  if (result != 0) return result;
  *status = device->GetStatus();
  // Open is derived here from a Complete device with a session in the same slot of the session
  // table.
  if (*status == Kyv44DeviceStatus::Complete && Manager()->GetSession(device_index) != nullptr) {
    *status = Kyv44DeviceStatus::Open;
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceDeviceOpen(bool, int32_t device_index, int32_t buffer_samples,
                                               int32_t* session_identifier, int32_t* unit_count,
                                               int32_t* buffer_size, uint8_t** buffer) {
  KYV44_ASSERT(session_identifier != nullptr && unit_count != nullptr);
  KYV44_ASSERT(buffer_size != nullptr && buffer != nullptr);
  Guard lock(Kyv44Service::Lock());
  Kyv44Device* device = nullptr;
  Kyv44StatusCode result = FindDevice(device_index, &device);
  if (result != 0) return result;
  // Only a Complete device can be opened; an empty, incomplete, duplicate-unit or unit-error
  // device gives DeviceNotAvailable.
  if (device->GetStatus() != Kyv44DeviceStatus::Complete) return Kyv44Code::DeviceNotAvailable;
  Kyv44DeviceManager* manager = Manager();
  result = manager->SessionOpen(device_index);
  // A second open of the same device gets InUse from the manager.
  if (result != 0) return result;
  // From here the session exists; the outputs are written only once its buffer is made, and the
  // identifier handed back is the device index.
  Kyv44DeviceSession* session = manager->GetSession(device_index);
  result = session->Open(buffer_samples);
  if (result != 0) {
    // A session whose buffer could not be made is removed again, so the device can be opened on a
    // later try.
    manager->SessionClose(device_index);
    return result;
  }
  *session_identifier = device_index;
  *unit_count = device->GetUnitCount();
  *buffer_size = session->GetBufferSize();
  *buffer = session->GetBuffer();
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceDeviceClose(int32_t session_identifier) {
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceSession* session = nullptr;
  // An unknown identifier is refused before the close, which destroys the session and its buffer.
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  if (result != 0) return result;
  Manager()->SessionClose(session_identifier);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceDeviceContinuousPoll(int32_t session_identifier) {
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceSession* session = nullptr;
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  if (result != 0) return result;
  // Polls every unit of the session in unit order under the service lock, which the caller's
  // polling thread also takes through this call.
  return session->ContinuousPoll();
}

Kyv44StatusCode Kyv44ServerInterfaceUnitGetCount(int32_t session_identifier, int32_t* count) {
  KYV44_ASSERT(count != nullptr);
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceSession* session = nullptr;
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  // The count comes from the session's device.
  if (result != 0) return result;
  *count = session->GetDevice().GetUnitCount();
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceUnitGetConfiguration(int32_t session_identifier, int32_t unit_index,
                                                         int32_t size, char* target, int32_t* input_samples,
                                                         int32_t* output_samples) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  // The unit is reached through the session, so this needs an open session on the device.
  const Kyv44StatusCode result = FindSessionUnit(session_identifier, unit_index, &unit);
  if (result != 0) return result;
  unit->GetUnitSerialNumber(target, size);
  unit->GetFIFODepth(input_samples, output_samples);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceUnitGetInputScaling(int32_t session_identifier, int32_t unit_index,
                                                        int32_t channel, double* scale, double* offset) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindSessionUnit(session_identifier, unit_index, &unit);
  // Lookup refusals come first; otherwise the unit's own status is returned.
  return result != 0 ? result : unit->GetInputScaling(channel, scale, offset);
}

Kyv44StatusCode Kyv44ServerInterfaceUnitGetOutputScaling(int32_t session_identifier, int32_t unit_index,
                                                         int32_t channel, double* scale, double* offset) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindSessionUnit(session_identifier, unit_index, &unit);
  return result != 0 ? result : unit->GetOutputScaling(channel, scale, offset);
}

Kyv44StatusCode Kyv44ServerInterfaceControlWrite(int32_t session_identifier, int32_t unit_index, int32_t channel,
                                                 double volts) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindSessionUnit(session_identifier, unit_index, &unit);
  // Like the other unit calls, a control write needs an open session on the device.
  return result != 0 ? result : unit->ControlWrite(channel, volts);
}

Kyv44StatusCode Kyv44ServerInterfaceAcquisitionSetup(int32_t session_identifier, int32_t unit_index,
                                                     int32_t sequence_count, const int32_t* input_slot_1,
                                                     const int32_t* input_slot_2, const int32_t* output_slot_1,
                                                     const int32_t* output_slot_2, int32_t sampling_interval,
                                                     int32_t trigger_mode) {
  Guard lock(Kyv44Service::Lock());
  Kyv44UnitSession* unit = nullptr;
  const Kyv44StatusCode result = FindUnitSession(session_identifier, unit_index, &unit);
  if (result != 0) return result;
  // The acquisition setup belongs to the unit session, not to the unit.
  return unit->SetupAcquisition(sequence_count, input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                sampling_interval, trigger_mode);
}

Kyv44StatusCode Kyv44ServerInterfaceContinuousPoll(int32_t session_identifier, int32_t unit_index,
                                                   int32_t keep_mask, int32_t* clipping) {
  Guard lock(Kyv44Service::Lock());
  Kyv44UnitSession* unit = nullptr;
  const Kyv44StatusCode result = FindUnitSession(session_identifier, unit_index, &unit);
  // A single-unit poll under the service lock, so it cannot interleave with a device poll from the
  // polling thread.
  return result != 0 ? result : unit->ContinuousPoll(keep_mask, clipping);
}

Kyv44StatusCode Kyv44ServerInterfaceContinuousArm(int32_t session_identifier) {
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceSession* session = nullptr;
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  // Arms every unit of the session, stopping at the first failure.
  return result != 0 ? result : session->ContinuousArm();
}

Kyv44StatusCode Kyv44ServerInterfaceContinuousStart(int32_t session_identifier) {
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceSession* session = nullptr;
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  // Starts the units from the last index down, so the master starts last.
  return result != 0 ? result : session->ContinuousStart();
}

Kyv44StatusCode Kyv44ServerInterfaceContinuousStop(int32_t session_identifier) {
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceSession* session = nullptr;
  const Kyv44StatusCode result = FindSession(session_identifier, &session);
  // Stops every unit even after a failure and returns the first failure.
  return result != 0 ? result : session->ContinuousStop();
}

Kyv44StatusCode Kyv44ServerInterfaceZuzev(int32_t session_identifier, int32_t unit_index, int32_t write_frames,
                                          int32_t read_frames) {
  Guard lock(Kyv44Service::Lock());
  Kyv44UnitSession* unit = nullptr;
  const Kyv44StatusCode result = FindUnitSession(session_identifier, unit_index, &unit);
  return result != 0 ? result : unit->Zided(write_frames, read_frames);
}

Kyv44StatusCode Kyv44ServerInterfaceUnitDelay(int32_t session_identifier, int32_t unit_index, double seconds) {
  {
    Guard lock(Kyv44Service::Lock());
    Kyv44Unit* unit = nullptr;
    const Kyv44StatusCode result = FindSessionUnit(session_identifier, unit_index, &unit);
    if (result != 0) return result;
    // A delay the unit counts itself runs under the lock, and its status is returned; otherwise
    // the lock is released at the end of this block, before the host wait.
    if (unit->CountsDelay(seconds)) return unit->Delay(seconds);
  }
  // A wait on the host holds no lock: another device's polling thread and the
  // other requests go on meanwhile.
  Kyv44_SystemDelay(seconds);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceUnitGetClipping(int32_t session_identifier, int32_t unit_index,
                                                    int32_t* clipping) {
  KYV44_ASSERT(clipping != nullptr);
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindSessionUnit(session_identifier, unit_index, &unit);
  // Clipping is read from the unit, so it needs an open session like the other unit calls.
  return result != 0 ? result : unit->GetClipping(clipping);
}

Kyv44StatusCode Kyv44ServerInterfaceServiceGetUnitCount(int32_t device_index, int32_t* count) {
  KYV44_ASSERT(count != nullptr);
  Guard lock(Kyv44Service::Lock());
  Kyv44Device* device = nullptr;
  const Kyv44StatusCode result = FindDevice(device_index, &device);
  // Needs no session: the count comes from the device itself.
  if (result != 0) return result;
  *count = device->GetUnitCount();
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceServiceGetUnitStatus(int32_t device_index, int32_t unit_index, int32_t* status) {
  KYV44_ASSERT(status != nullptr);
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  // A slot with no unit is answered as a unit status of ReadShort while the call itself succeeds;
  // other lookup refusals still fail the call.
  if (result == Kyv44Code::UnitMissing) {
    *status = Kyv44Code::ReadShort;
    return Kyv44Code::NoError;
  }
  if (result != 0) return result;
  *status = unit->GetStatus();
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceServiceGetUnitHardware(int32_t device_index, int32_t unit_index,
                                                           int32_t* firmware, int32_t* logic) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  if (result != 0) return result;
  // Service calls find units by device index and need no open session.
  unit->ServiceGetHardware(firmware, logic);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceServiceUnlock(int32_t device_index, int32_t unit_index, bool flag) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  if (result != 0) return result;
  unit->ServiceUnlock(flag);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44ServerInterfaceServiceReadEEPROM(int32_t device_index, int32_t unit_index, int32_t offset,
                                                      int32_t size, uint8_t* data) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  return result != 0 ? result : unit->ServiceEEPROMRead(offset, size, data);
}

Kyv44StatusCode Kyv44ServerInterfaceServiceWriteEEPROM(int32_t device_index, int32_t unit_index, int32_t offset,
                                                       int32_t size, const uint8_t* data) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  return result != 0 ? result : unit->ServiceEEPROMWrite(offset, size, data);
}

Kyv44StatusCode Kyv44ServerInterfaceServiceEnablePortE(int32_t device_index, int32_t unit_index, bool flag) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  return result != 0 ? result : unit->ServicePortEEnable(flag);
}

Kyv44StatusCode Kyv44ServerInterfaceServiceReadPortE(int32_t device_index, int32_t unit_index, int32_t size,
                                                     uint8_t* data) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  return result != 0 ? result : unit->ServicePortERead(size, data);
}

Kyv44StatusCode Kyv44ServerInterfaceServiceWritePortE(int32_t device_index, int32_t unit_index, int32_t size,
                                                      const uint8_t* data) {
  Guard lock(Kyv44Service::Lock());
  Kyv44Unit* unit = nullptr;
  const Kyv44StatusCode result = FindUnit(device_index, unit_index, &unit);
  return result != 0 ? result : unit->ServicePortEWrite(size, data);
}

Kyv44StatusCode Kyv44ServerInterfaceServiceLogOpen(int32_t path_length, const char* path) {
  // The length is checked before the copy: at most 255 bytes, which leaves room for the terminator
  // in the 256-byte buffer.
  if (path_length >= 256) return Kyv44Code::InvalidString;
  KYV44_ASSERT(path != nullptr && path_length > 0);
  char name[256];
  // The copy is made before the lock is taken.
  std::memcpy(name, path, static_cast<size_t>(path_length));
  name[path_length] = '\0';
  Guard lock(Kyv44Service::Lock());
  Kyv44DeviceManager* manager = Manager();
  if (manager == nullptr) return Kyv44Code::ServiceNotConnected;
  // Logging is switched off before the new file opens, so nothing is recorded until logging is
  // enabled again.
  manager->GetGlobalContext().DisableLogging();
  return manager->GetGlobalContext().GetDataLogger().Open(name);
}

void Kyv44ServerInterfaceServiceLogClose() {
  Guard lock(Kyv44Service::Lock());
  if (Kyv44DeviceManager* manager = Manager()) {
    manager->GetGlobalContext().DisableLogging();
    // Switched off before the close, so unit commands stop recording before the file goes.
    manager->GetGlobalContext().GetDataLogger().Close();
  }
}

void Kyv44ServerInterfaceServiceLogEnable(bool) {
  Guard lock(Kyv44Service::Lock());
  // An enable with no log file open leaves logging off.
  if (Kyv44DeviceManager* manager = Manager()) manager->GetGlobalContext().EnableLogging();
}

void Kyv44ServerInterfaceServiceLogDisable() {
  Guard lock(Kyv44Service::Lock());
  if (Kyv44DeviceManager* manager = Manager()) manager->GetGlobalContext().DisableLogging();
}
