// The server half of a device's session: one session buffer holding every
// unit's descriptor and rings, and the device-level steps of continuous
// acquisition (the master is started last).
#pragma once

#include "kyv44/Kyv44Device.h"
#include "kyv44/Kyv44UnitSession.h"

#include <cstdint>
#include <memory>

class Kyv44DeviceSession {
 public:
  explicit Kyv44DeviceSession(Kyv44Device& device) : device_(device) {}
  ~Kyv44DeviceSession();
  Kyv44DeviceSession(const Kyv44DeviceSession&) = delete;
  Kyv44DeviceSession& operator=(const Kyv44DeviceSession&) = delete;

  Kyv44StatusCode Open(int32_t buffer_samples);
  Kyv44StatusCode ContinuousArm();
  Kyv44StatusCode ContinuousStart();
  Kyv44StatusCode ContinuousStop();
  Kyv44StatusCode ContinuousPoll();

  int32_t GetBufferSize() const { return bufferSize_; }
  uint8_t* GetBuffer() const { return buffer_; }
  Kyv44Device& GetDevice() const { return device_; }
  Kyv44UnitSession* GetUnitSession(int32_t unit_index) const;

 private:
  Kyv44Device& device_;
  std::unique_ptr<Kyv44UnitSession[]> units_;
  int32_t unitCount_ = 0;
  uint8_t* buffer_ = nullptr;
  int32_t bufferSize_ = 0;
};

// Test seam: the next `count` session-buffer allocations fail.
void FailNextBufferAllocations_Kyv44DeviceSession(int32_t count);
