/*
 * Caller's side of a device session: Setup records the session identity and unit count, Map lays
 * one ring client over each unit's descriptor in the shared buffer, and ContinuousArm, Start and
 * Stop move a state atomic that the polling thread reads. The thread waits about 80 ms each round,
 * polls the device through the server interface only while Started, and leaves its loop once Stop
 * sets StopRequested. While the state is not Idle, polls from the caller and from the thread are
 * serialised by the polling mutex. Test seams make thread starts or maps fail.
 */
#include "kyv44/Kyv44DeviceSessionClient.h"

#include "kyv44/Kyv44Clock.h"
#include "kyv44/Kyv44ServerInterface.h"

#include <chrono>
#include <new>
#include <system_error>

namespace {

std::atomic<int32_t> gFailThreads{0};
std::atomic<int32_t> gFailMaps{0};

}  // namespace

void FailNextThreadStarts_Kyv44DeviceSessionClient(int32_t count) { gFailThreads.store(count); }

void FailNextMaps_Kyv44DeviceSessionClient(int32_t count) { gFailMaps.store(count); }

Kyv44DeviceSessionClient::~Kyv44DeviceSessionClient() { ContinuousStop(); }

void Kyv44DeviceSessionClient::Setup(bool open, int32_t device_index, int32_t session_identifier,
                                     int32_t unit_count) {
  KYV44_ASSERT(device_index >= 0);
  KYV44_ASSERT(session_identifier >= 0);
  KYV44_ASSERT(unit_count > 0);
  open_ = open;
  deviceIndex_ = device_index;
  sessionIdentifier_ = session_identifier;
  unitCount_ = unit_count;
  // A fresh setup always leaves polling Idle.
  state_ = Kyv44PollingState::Idle;
}

Kyv44StatusCode Kyv44DeviceSessionClient::Map(int32_t buffer_size, uint8_t* buffer) {
  KYV44_ASSERT(buffer_size > 0);
  KYV44_ASSERT(buffer != nullptr);
  // The buffer is kept even when the map then fails.
  buffer_ = buffer;
  if (gFailMaps.load() > 0) {
    gFailMaps.fetch_sub(1);
    return Kyv44Code::BufferAllocation;
  }
  units_.reset(new (std::nothrow) Kyv44UnitBufferClient[static_cast<size_t>(unitCount_)]);
  if (units_ == nullptr) return Kyv44Code::BufferAllocation;
  for (int32_t i = 0; i < unitCount_; ++i) {
    // Descriptor i lies at i * KYV44_DESCRIPTOR_SIZE in the buffer, the same layout the server
    // session builds.
    units_[i].Setup(reinterpret_cast<Kyv44UnitDescriptor*>(buffer + i * KYV44_DESCRIPTOR_SIZE), buffer);
  }
  return Kyv44Code::NoError;
}

Kyv44UnitBufferClient* Kyv44DeviceSessionClient::GetUnitBuffer(int32_t unit_index) const {
  KYV44_ASSERT(units_ != nullptr);
  KYV44_ASSERT(unit_index >= 0 && unit_index < unitCount_);
  return &units_[unit_index];
}

Kyv44StatusCode Kyv44DeviceSessionClient::ContinuousArm() {
  // Armed is set before the thread exists, so the worker's first rounds only wait; lastPoll_ is
  // reset so a status from an earlier run is not reported.
  state_ = Kyv44PollingState::Armed;
  lastPoll_ = 0;
  bool started = false;
  if (gFailThreads.load() > 0) {
    gFailThreads.fetch_sub(1);
  } else {
    // std::thread throws std::system_error when the thread cannot be started; that becomes
    // ThreadCreation with the state back at Idle.
    try {
      thread_ = std::thread([this] { PollingWorker(); });
      started = true;
    } catch (const std::system_error&) {
      started = false;
    }
  }
  if (!started) {
    state_ = Kyv44PollingState::Idle;
    return Kyv44Code::ThreadCreation;
  }
  return Kyv44Code::NoError;
}

void Kyv44DeviceSessionClient::ContinuousStart() {
  int32_t armed = Kyv44PollingState::Armed;
  // Only an Armed session moves to Started; from any other state the call has no effect.
  state_.compare_exchange_strong(armed, Kyv44PollingState::Started);
}

void Kyv44DeviceSessionClient::ContinuousStop() {
  // Without a running thread there is nothing to wake or join.
  if (!thread_.joinable()) {
    state_ = Kyv44PollingState::Idle;
    return;
  }
  {
    // The state changes under the wait mutex, so the worker cannot test its wait predicate between
    // the change and the notify and then sleep the full 80 ms.
    std::lock_guard<std::mutex> lock(waitMutex_);
    state_ = Kyv44PollingState::StopRequested;
  }
  wake_.notify_all();
  thread_.join();
  state_ = Kyv44PollingState::Idle;
}

void Kyv44DeviceSessionClient::Delay() {
  // The installed delay sleeps the whole 80 ms and is not woken by a stop request, so a stop may
  // wait for it to end.
  if (HasInstalledDelay_Kyv44()) {
    Kyv44_SystemDelay(0.080);
    return;
  }
  // Returns early when a stop is requested, so ContinuousStop's join does not wait out the rest of
  // the interval.
  std::unique_lock<std::mutex> lock(waitMutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(80),
                 [this] { return state_.load() == Kyv44PollingState::StopRequested; });
}

void Kyv44DeviceSessionClient::PollingWorker() {
  while (state_.load() != Kyv44PollingState::StopRequested) {
    Delay();
    // The poll comes after the wait, so the first one runs about 80 ms after the start at the
    // earliest.
    if (state_.load() == Kyv44PollingState::Started) lastPoll_ = ContinuousPoll();
  }
}

Kyv44StatusCode Kyv44DeviceSessionClient::ContinuousPoll() {
  // While Idle there is no polling thread to race with, so the mutex is skipped.
  if (state_.load() == Kyv44PollingState::Idle) return Kyv44ServerInterfaceDeviceContinuousPoll(sessionIdentifier_);
  std::lock_guard<std::mutex> lock(pollingMutex_);
  return Kyv44ServerInterfaceDeviceContinuousPoll(sessionIdentifier_);
}

Kyv44StatusCode Kyv44DeviceSessionClient::ContinuousPollUnit(int32_t unit_index, int32_t keep_mask,
                                                             int32_t* clipping) {
  if (state_.load() == Kyv44PollingState::Idle) {
    return Kyv44ServerInterfaceContinuousPoll(sessionIdentifier_, unit_index, keep_mask, clipping);
  }
  // Serialised against the polling thread's device poll while the session is active.
  std::lock_guard<std::mutex> lock(pollingMutex_);
  return Kyv44ServerInterfaceContinuousPoll(sessionIdentifier_, unit_index, keep_mask, clipping);
}
