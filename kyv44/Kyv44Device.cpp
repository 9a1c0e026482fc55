/*
 * Collects the units found for one device into a vector indexed by unit index, sized from the unit
 * count given at construction. AddUnit either takes ownership of a unit or discards it, and
 * updates the device status as it goes. Clear closes and drops every unit, and resets the status
 * to empty.
 */
#include "kyv44/Kyv44Device.h"

#include <cstring>

Kyv44Device::Kyv44Device(const char* serial_number, int32_t unit_count) : unitCount_(unit_count) {
  KYV44_ASSERT(serial_number != nullptr && serial_number[0] != '\0');
  KYV44_ASSERT(unit_count > 0);
  units_.resize(static_cast<size_t>(unit_count));
  std::strncpy(serialNumber_, serial_number, sizeof serialNumber_ - 1);
}

// Returns false only when the unit belongs to another device, in which case the caller keeps it.
// Otherwise the unit is consumed, either stored or reset, and true is returned.
bool Kyv44Device::AddUnit(std::unique_ptr<Kyv44Unit>& unit) {
  KYV44_ASSERT(unit != nullptr);
  if (!unit->IsDeviceSerialNumber(serialNumber_)) return false;
  const int32_t index = unit->GetUnitIndex();
  if (index < 0 || index >= unitCount_ || unit->GetUnitCount() != unitCount_) {
    // Its device information places it outside this device: it has no entry.
    unit.reset();
    status_ = Kyv44DeviceStatus::UnitError;
    return true;
  }
  auto& entry = units_[static_cast<size_t>(index)];
  if (entry != nullptr) {
    unit.reset();
    status_ = Kyv44DeviceStatus::DuplicateUnit;
  } else {
    if (unit->GetStatus() != 0) status_ = Kyv44DeviceStatus::UnitError;
    entry = std::move(unit);
  }
  // A UnitError or DuplicateUnit status is kept from then on, because completeness is recomputed
  // only while the status is Empty or Incomplete. For example, on a 2-unit device, adding index 0
  // gives Incomplete and then adding index 1 gives Complete.
  if (status_ == Kyv44DeviceStatus::Empty || status_ == Kyv44DeviceStatus::Incomplete) {
    bool all = true;
    for (const auto& u : units_) all = all && u != nullptr;
    status_ = all ? Kyv44DeviceStatus::Complete : Kyv44DeviceStatus::Incomplete;
  }
  return true;
}

void Kyv44Device::Clear() {
  for (auto& u : units_) {
    if (u != nullptr) u->Close();
    u.reset();
  }
  status_ = Kyv44DeviceStatus::Empty;
}

void Kyv44Device::GetSerialNumber(char* target, int32_t size) const {
  KYV44_ASSERT(target != nullptr);
  KYV44_ASSERT(size >= 1);
  // At most size - 1 characters are copied before the terminator is written, so a size of 1 yields
  // an empty string.
  std::strncpy(target, serialNumber_, static_cast<size_t>(size - 1));
  target[size - 1] = '\0';
}

// Returns null for an index out of range and also for a slot that has no unit yet.
Kyv44Unit* Kyv44Device::GetUnit(int32_t index) const {
  if (index < 0 || index >= unitCount_) return nullptr;
  return units_[static_cast<size_t>(index)].get();
}
