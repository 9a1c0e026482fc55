/*
 * Finds unit volumes in the mount table, opens the unit file on each one and sorts the opened
 * units into devices in a pending list, which Build then publishes as the device table. Sessions
 * sit in a vector parallel to the devices, so a device's index is also its session slot. A rescan
 * first discards every session and device, so indices from an earlier scan lose their meaning.
 */
#include "kyv44/Kyv44DeviceManager.h"

#include "kyv44/Kyv44DeviceSession.h"
#include "kyv44/Kyv44MountTable.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr char kUnitFileSuffix[] = "/DAQM/VEXA/DATA";

}  // namespace

Kyv44DeviceManager::Kyv44DeviceManager() = default;

Kyv44DeviceManager::~Kyv44DeviceManager() { Discard(); }

void Kyv44DeviceManager::ScanForDevices() {
  // Old sessions and devices go first, so each scan builds its table from nothing.
  Discard();
  const std::vector<std::string> mounts = ReadMountPoints_Kyv44();
  // The walk runs backwards and never looks at the first entry (the root).
  for (size_t i = mounts.size(); i-- > 1;) {
    if (IsUnitVolume_Kyv44(mounts[i])) ScanDriver(mounts[i].c_str());
  }
  // Build publishes the grouped devices only after every volume has been tried.
  Build();
}

Kyv44StatusCode Kyv44DeviceManager::ScanDriver(const char* mount_path) {
  KYV44_ASSERT(mount_path != nullptr && mount_path[0] != '\0');
  const size_t length = std::strlen(mount_path);
  // A path that would not fit is passed over as "no unit here", not reported as an error.
  if (length + std::strlen(kUnitFileSuffix) >= KYV44_PATH_SIZE) return Kyv44Code::NoError;
  const std::string path = std::string(mount_path) + kUnitFileSuffix;
  std::unique_ptr<Kyv44Unit> unit(new (std::nothrow) Kyv44Unit(context_));
  if (unit == nullptr) return Kyv44Code::OutOfMemory;
  const Kyv44StatusCode result = unit->Open(path.c_str());
  // A unit that fails to open is destroyed with its pointer here and joins no device.
  if (result != 0) return result;
  AssociateUnit(std::move(unit));
  return Kyv44Code::NoError;
}

void Kyv44DeviceManager::AssociateUnit(std::unique_ptr<Kyv44Unit> unit) {
  KYV44_ASSERT(unit != nullptr);
  // Each pending device is asked first; an AddUnit that returns true has taken the unit over,
  // otherwise the unit is still held here.
  for (auto& device : pending_) {
    if (device->AddUnit(unit)) return;
  }
  char serial[32];
  unit->GetDeviceSerialNumber(serial, sizeof serial);
  if (serial[0] == '\0') {
    // Its device information did not decode far enough to say where it
    // belongs: the unit is no part of any device.
    unit->Close();
    return;
  }
  if (unit->GetUnitCount() <= 0) {
    // It names its device but not the device's size: the device is marked.
    auto device = std::make_unique<Kyv44Device>(serial, 1);
    device->MarkUnitError();
    unit->Close();
    pending_.push_back(std::move(device));
    return;
  }
  // The first unit seen with a serial number sets the device's size from its own unit count, e.g.
  // a unit reporting 3 makes a device of unit count 3 that later units with that serial can join.
  auto device = std::make_unique<Kyv44Device>(serial, unit->GetUnitCount());
  device->AddUnit(unit);
  pending_.push_back(std::move(device));
}

void Kyv44DeviceManager::Build() {
  devices_ = std::move(pending_);
  // A moved-from vector is only valid, not known to be empty; clearing it makes the next scan
  // start with no pending devices.
  pending_.clear();
  sessions_.clear();
  // Every device starts with an empty session slot at its own index.
  sessions_.resize(devices_.size());
}

void Kyv44DeviceManager::Discard() {
  // A session holds a reference to its device, so sessions are destroyed before the devices they
  // refer to.
  for (auto& session : sessions_) session.reset();
  sessions_.clear();
  devices_.clear();
  pending_.clear();
}

Kyv44StatusCode Kyv44DeviceManager::SessionOpen(int32_t device_index) {
  KYV44_ASSERT(device_index >= 0 && device_index < GetDeviceCount());
  KYV44_ASSERT(devices_[static_cast<size_t>(device_index)] != nullptr);
  auto& entry = sessions_[static_cast<size_t>(device_index)];
  // One session per device: a second open is refused rather than replacing the first.
  if (entry != nullptr) return Kyv44Code::InUse;
  entry.reset(new (std::nothrow) Kyv44DeviceSession(*devices_[static_cast<size_t>(device_index)]));
  return entry != nullptr ? Kyv44Code::NoError : Kyv44Code::OutOfMemory;
}

void Kyv44DeviceManager::SessionClose(int32_t device_index) {
  KYV44_ASSERT(device_index >= 0 && device_index < GetDeviceCount());
  sessions_[static_cast<size_t>(device_index)].reset();
}

bool Kyv44DeviceManager::HasOpenSession() const {
  for (const auto& session : sessions_) {
    if (session != nullptr) return true;
  }
  return false;
}

Kyv44Device* Kyv44DeviceManager::GetDevice(int32_t index) const {
  if (index < 0 || index >= GetDeviceCount()) return nullptr;
  return devices_[static_cast<size_t>(index)].get();
}

Kyv44DeviceSession* Kyv44DeviceManager::GetSession(int32_t index) const {
  if (index < 0 || index >= GetDeviceCount()) return nullptr;
  return sessions_[static_cast<size_t>(index)].get();
}
