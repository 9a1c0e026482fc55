/*
 * Builds and drives the server side of a device's session. Open asks each unit for its FIFO
 * depths, has every unit session set its offsets within one buffer whose front holds one
 * descriptor block per unit in unit-index order, allocates that buffer, constructs the descriptors
 * in place and lets each unit session point into it. The continuous steps then run over the unit
 * sessions in a fixed order. The destructor drops the unit sessions, destroys the descriptors and
 * frees the buffer, and a test seam makes a set number of buffer allocations fail.
 */
#include "kyv44/Kyv44DeviceSession.h"

#include <atomic>
#include <new>

namespace {

// Count of coming allocations still to fail; each failed allocation takes one off.
std::atomic<int32_t> gFailAllocations{0};

uint8_t* AllocateBuffer(int32_t size) {
  if (gFailAllocations.load() > 0) {
    gFailAllocations.fetch_sub(1);
    return nullptr;
  }
  return new (std::nothrow) uint8_t[static_cast<size_t>(size)];
}

}  // namespace

void FailNextBufferAllocations_Kyv44DeviceSession(int32_t count) { gFailAllocations.store(count); }

Kyv44DeviceSession::~Kyv44DeviceSession() {
  // Unit sessions are dropped before the buffer they point into is freed.
  units_.reset();
  if (buffer_ != nullptr) {
    // The descriptors were made with placement new, so each needs an explicit destructor call;
    // unitCount_ is nonzero only once the buffer exists and they have all been constructed.
    for (int32_t i = 0; i < unitCount_; ++i) {
      reinterpret_cast<Kyv44UnitDescriptor*>(buffer_ + i * KYV44_DESCRIPTOR_SIZE)->~Kyv44UnitDescriptor();
    }
  }
  delete[] buffer_;
}

Kyv44StatusCode Kyv44DeviceSession::Open(int32_t buffer_samples) {
  KYV44_ASSERT(buffer_samples >= 0);
  const int32_t count = device_.GetUnitCount();
  KYV44_ASSERT(count > 0);
  KYV44_ASSERT(buffer_ == nullptr);
  units_.reset(new (std::nothrow) Kyv44UnitSession[static_cast<size_t>(count)]);
  if (units_ == nullptr) return Kyv44Code::BufferAllocation;
  // The descriptor blocks take the front of the buffer, e.g. with 2 units the first offset handed
  // to a unit session is 2 * KYV44_DESCRIPTOR_SIZE.
  int64_t running = static_cast<int64_t>(count) * KYV44_DESCRIPTOR_SIZE;
  for (int32_t i = 0; i < count; ++i) {
    Kyv44Unit* unit = device_.GetUnit(i);
    int32_t in = 0;
    int32_t out = 0;
    unit->GetFIFODepth(&in, &out);
    // The size check uses the largest of the requested sample count and the unit's input and
    // output FIFO depths, e.g. 1000 requested with depths 4096 and 2048 gives 4096.
    int64_t d = buffer_samples;
    if (in > d) d = in;
    if (out > d) d = out;
    // The layout's offsets are 32-bit: a buffer beyond them cannot be made.
    if (running + 4 * d + 8704 > INT32_MAX) return Kyv44Code::BufferAllocation;
    auto offset = static_cast<int32_t>(running);
    units_[i].SetupOffsets(unit, offset, i * KYV44_DESCRIPTOR_SIZE, buffer_samples);
    running = offset;
  }
  bufferSize_ = static_cast<int32_t>(running);
  buffer_ = AllocateBuffer(bufferSize_);
  // The size is reset so that GetBufferSize reports no buffer after a failed allocation.
  if (buffer_ == nullptr) {
    bufferSize_ = 0;
    return Kyv44Code::BufferAllocation;
  }
  // Set only after the allocation succeeded, so the destructor runs descriptor destructors only
  // when the descriptors exist.
  unitCount_ = count;
  for (int32_t i = 0; i < count; ++i) {
    new (buffer_ + i * KYV44_DESCRIPTOR_SIZE) Kyv44UnitDescriptor();
    units_[i].SetupPointers(buffer_);
  }
  return Kyv44Code::NoError;
}

Kyv44UnitSession* Kyv44DeviceSession::GetUnitSession(int32_t unit_index) const {
  if (units_ == nullptr || unit_index < 0 || unit_index >= unitCount_) return nullptr;
  return &units_[unit_index];
}

Kyv44StatusCode Kyv44DeviceSession::ContinuousArm() {
  for (int32_t i = 0; i < unitCount_; ++i) {
    const Kyv44StatusCode result = units_[i].ContinuousArm();
    if (result != 0) return result;
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44DeviceSession::ContinuousStart() {
  // Runs from the last index down, so unit 0, the master, starts last; on a failure the units
  // already started are stopped again, e.g. a failure at unit 1 of 3 stops unit 2 only.
  for (int32_t k = unitCount_ - 1; k >= 0; --k) {
    const Kyv44StatusCode result = units_[k].ContinuousStart();
    if (result != 0) {
      for (int32_t j = k + 1; j < unitCount_; ++j) units_[j].ContinuousStop();
      return result;
    }
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44DeviceSession::ContinuousStop() {
  Kyv44StatusCode first = Kyv44Code::NoError;
  // Every unit is stopped even after one fails; the first nonzero status is the one returned.
  for (int32_t i = 0; i < unitCount_; ++i) {
    const Kyv44StatusCode result = units_[i].ContinuousStop();
    if (first == 0) first = result;
  }
  return first;
}

Kyv44StatusCode Kyv44DeviceSession::ContinuousPoll() {
  Kyv44StatusCode first = Kyv44Code::NoError;
  // Polls every unit with a keep mask of -1 and no clipping output, returning the first nonzero
  // status.
  for (int32_t i = 0; i < unitCount_; ++i) {
    const Kyv44StatusCode result = units_[i].ContinuousPoll(-1, nullptr);
    if (first == 0) first = result;
  }
  return first;
}
