// One KYV44 device: the units that share a device serial number, indexed by
// their unit index (0 the master), and a status that says whether they are
// all there and sound.
#pragma once

#include "kyv44/Kyv44GlobalContext.h"
#include "kyv44/Kyv44Unit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kyv44DeviceStatus {
constexpr int32_t Complete = 0;
constexpr int32_t Open = 1;  // only in the request layer's answer
constexpr int32_t Empty = 2;
constexpr int32_t UnitError = 3;
constexpr int32_t Incomplete = 4;
constexpr int32_t DuplicateUnit = 5;
}  // namespace Kyv44DeviceStatus

class Kyv44Device {
 public:
  Kyv44Device(const char* serial_number, int32_t unit_count);
  ~Kyv44Device() { Clear(); }

  // True when the unit belongs to this device; it is then owned by the device
  // (or destroyed, as a duplicate or a unit that has no place in it).
  bool AddUnit(std::unique_ptr<Kyv44Unit>& unit);
  // A unit of this device that cannot take its place: marks the device.
  void MarkUnitError() { status_ = Kyv44DeviceStatus::UnitError; }
  void Clear();
  void GetSerialNumber(char* target, int32_t size) const;
  const char* SerialNumber() const { return serialNumber_; }
  int32_t GetStatus() const { return status_; }
  int32_t GetUnitCount() const { return unitCount_; }
  Kyv44Unit* GetUnit(int32_t index) const;

 private:
  int32_t unitCount_;
  std::vector<std::unique_ptr<Kyv44Unit>> units_;
  int32_t status_ = Kyv44DeviceStatus::Empty;
  char serialNumber_[32] = {};
};
