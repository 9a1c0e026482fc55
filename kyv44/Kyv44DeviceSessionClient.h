// The caller's half of a device session: the mapped session buffer, one ring
// client per unit, and the polling thread that asks the server half to poll
// the device every 80 ms from start to stop. The thread is stopped
// cooperatively: a stop request wakes it from its wait and the stop joins
// it; it is never cancelled, so it can never die holding the polling mutex.
#pragma once

#include "kyv44/Kyv44Types.h"
#include "kyv44/Kyv44UnitBufferClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Kyv44PollingState {
constexpr int32_t Idle = 0;
constexpr int32_t Armed = 1;
constexpr int32_t Started = 2;
constexpr int32_t StopRequested = 3;
}  // namespace Kyv44PollingState

class Kyv44DeviceSessionClient {
 public:
  Kyv44DeviceSessionClient() = default;
  ~Kyv44DeviceSessionClient();
  Kyv44DeviceSessionClient(const Kyv44DeviceSessionClient&) = delete;
  Kyv44DeviceSessionClient& operator=(const Kyv44DeviceSessionClient&) = delete;

  void Setup(bool open, int32_t device_index, int32_t session_identifier, int32_t unit_count);
  // 0, or 14 when the unit ring clients cannot be made.
  Kyv44StatusCode Map(int32_t buffer_size, uint8_t* buffer);

  Kyv44StatusCode ContinuousArm();
  void ContinuousStart();
  void ContinuousStop();
  Kyv44StatusCode ContinuousPoll();
  Kyv44StatusCode ContinuousPollUnit(int32_t unit_index, int32_t keep_mask, int32_t* clipping);

  bool IsOpen() const { return open_; }
  int32_t GetSessionIdentifier() const { return sessionIdentifier_; }
  int32_t GetUnitCount() const { return unitCount_; }
  bool IsActive() const { return state_.load() != Kyv44PollingState::Idle; }
  Kyv44UnitBufferClient* GetUnitBuffer(int32_t unit_index) const;
  // The status of the polling thread's last device poll.
  Kyv44StatusCode LastPollStatus() const { return lastPoll_.load(); }

 private:
  void PollingWorker();
  void Delay();

  bool open_ = false;
  int32_t sessionIdentifier_ = 0;
  int32_t deviceIndex_ = 0;
  int32_t unitCount_ = 0;
  uint8_t* buffer_ = nullptr;
  std::unique_ptr<Kyv44UnitBufferClient[]> units_;
  std::thread thread_;
  std::mutex pollingMutex_;
  std::mutex waitMutex_;
  std::condition_variable wake_;
  std::atomic<int32_t> state_{Kyv44PollingState::Idle};
  std::atomic<Kyv44StatusCode> lastPoll_{0};
};

// Test seam: the next `count` polling-thread starts fail.
void FailNextThreadStarts_Kyv44DeviceSessionClient(int32_t count);
// Test seam: the next `count` maps of a session buffer fail for want of memory.
void FailNextMaps_Kyv44DeviceSessionClient(int32_t count);
