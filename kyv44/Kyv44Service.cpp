/*
 * Keeps one process-wide service with a reference count, guarded by a function-local static mutex.
 * The last DestroyService discards the devices under the lock and deletes the service after
 * releasing it.
 */
#include "kyv44/Kyv44Service.h"

#include <new>

namespace {

Kyv44Service* gService = nullptr;
int32_t gReferences = 0;

}  // namespace

std::mutex& Kyv44Service::Lock() {
  static std::mutex mutex;
  return mutex;
}

Kyv44Service* Kyv44Service::CreateService() {
  std::lock_guard<std::mutex> lock(Lock());
  if (gService == nullptr) gService = new (std::nothrow) Kyv44Service();
  if (gService != nullptr) ++gReferences;
  return gService;
}

void Kyv44Service::DestroyService() {
  Kyv44Service* dying = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (gService == nullptr) return;
    if (--gReferences > 0) return;
    gService->manager_.Discard();
    dying = gService;
    gService = nullptr;
  }
  // Deleted outside the lock, where any caller that takes the lock already finds nullptr.
  delete dying;
}

Kyv44Service* Kyv44Service::GetService() { return gService; }

int32_t Kyv44Service::ReferenceCount() {
  std::lock_guard<std::mutex> lock(Lock());
  return gReferences;
}
