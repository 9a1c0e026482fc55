// The per-unit descriptor at the start of a session buffer: the only state
// the server half (the polls) and the client half (the caller's reads and
// writes) share. Each 32-bit field is an atomic of the stored width, so the
// two threads never race on it: a side stores a ring position with release
// order after the samples it covers are in place, and the other side loads
// it with acquire order before touching those samples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct Kyv44OutputSlotEntry {
  std::atomic<int16_t> value;
  std::atomic<uint8_t> asynchronous;
  uint8_t reserved;
  std::atomic<int32_t> position;
};

struct Kyv44InputSlotEntry {
  std::atomic<uint8_t> asynchronous;
  uint8_t reserved[3];
  std::atomic<int32_t> position;
};

struct Kyv44UnitDescriptor {
  std::atomic<uint8_t> outputUnderflowDetected;
  std::atomic<uint8_t> inputOverflowDetected;
  uint8_t reserved[2];
  std::atomic<int32_t> status;
  std::atomic<int32_t> output_active_slot_count;
  std::atomic<int32_t> outputFrameBytes;
  std::atomic<int32_t> outputFrames;
  std::atomic<int32_t> outputReadPosition;
  std::atomic<int32_t> outputWritePosition;
  std::atomic<int32_t> input_active_slot_count;
  std::atomic<int32_t> inputFrameBytes;
  std::atomic<int32_t> inputFrames;
  std::atomic<int32_t> inputGuardFrames;
  std::atomic<int32_t> inputWritePosition;
  std::atomic<int32_t> inputReadPosition;
  std::atomic<int32_t> input_buffer_data_offset;
  std::atomic<int32_t> input_buffer_data_samples;
  std::atomic<int32_t> input_buffer_padding_samples;
  std::atomic<int32_t> output_buffer_command_offset;
  std::atomic<int32_t> output_buffer_command_size;
  std::atomic<int32_t> output_buffer_data_offset;
  std::atomic<int32_t> output_buffer_data_samples;
  Kyv44OutputSlotEntry outputSlots[16];
  Kyv44InputSlotEntry inputSlots[16];
};

static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<int32_t>) == 4 && sizeof(std::atomic<int16_t>) == 2);
static_assert(sizeof(Kyv44UnitDescriptor) == 336);

constexpr int32_t KYV44_DESCRIPTOR_SIZE = 336;
constexpr int32_t KYV44_INPUT_PADDING_SAMPLES = 2048;
constexpr int32_t KYV44_OUTPUT_COMMAND_SIZE = 512;

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
