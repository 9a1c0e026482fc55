// The one driver service of the process: it owns the device manager (and
// through it the global context with the transaction log). Every driver open
// counts a reference and every driver close drops one: the service lives
// until the last user closes it. The service lock is one mutex that outlives
// the service, so a request that arrives while the service is being
// destroyed (a polling thread's poll) finds no service instead of a dying one.
#pragma once

#include "kyv44/Kyv44DeviceManager.h"

#include <mutex>

class Kyv44Service {
 public:
  // The service, made on first use; nullptr when it cannot be made.
  static Kyv44Service* CreateService();
  static void DestroyService();
  // Only under Lock(): the service or nullptr.
  static Kyv44Service* GetService();
  static std::mutex& Lock();
  static int32_t ReferenceCount();

  Kyv44DeviceManager& GetDeviceManager() { return manager_; }

 private:
  Kyv44DeviceManager manager_;
};
