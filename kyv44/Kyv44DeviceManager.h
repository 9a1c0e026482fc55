// Finds the KYV44 units among the mounted volumes, groups them into devices
// by device serial number, and keeps the table of devices and of their open
// sessions. Has no lock of its own: the request layer serialises it.
#pragma once

#include "kyv44/Kyv44Device.h"
#include "kyv44/Kyv44GlobalContext.h"

#include <cstdint>
#include <memory>
#include <vector>

class Kyv44DeviceSession;

class Kyv44DeviceManager {
 public:
  Kyv44DeviceManager();
  ~Kyv44DeviceManager();

  void ScanForDevices();
  Kyv44StatusCode ScanDriver(const char* mount_path);
  void AssociateUnit(std::unique_ptr<Kyv44Unit> unit);
  void Build();
  void Discard();
  Kyv44StatusCode SessionOpen(int32_t device_index);
  void SessionClose(int32_t device_index);
  bool HasOpenSession() const;

  int32_t GetDeviceCount() const { return static_cast<int32_t>(devices_.size()); }
  Kyv44Device* GetDevice(int32_t index) const;
  Kyv44DeviceSession* GetSession(int32_t index) const;
  Kyv44GlobalContext& GetGlobalContext() { return context_; }

 private:
  // First: devices and units refer to it until they are gone.
  Kyv44GlobalContext context_;
  std::vector<std::unique_ptr<Kyv44Device>> devices_;
  std::vector<std::unique_ptr<Kyv44DeviceSession>> sessions_;
  std::vector<std::unique_ptr<Kyv44Device>> pending_;
};
