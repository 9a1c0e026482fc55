// The caller's side of one unit's rings: it alone moves the output write and
// the input read positions. Reads and writes are checked against what is
// available, so a caller's miscount is refused (45, 50) instead of
// overwriting samples not yet sent or reading samples not yet stored.
#pragma once

#include "kyv44/Kyv44Types.h"
#include "kyv44/Kyv44UnitDescriptor.h"

#include <cstdint>

class Kyv44UnitBufferClient {
 public:
  void Setup(Kyv44UnitDescriptor* descriptor, uint8_t* buffer);

  int32_t DataOutputGetWriteAvailable() const;
  Kyv44StatusCode DataOutputWrite(int32_t frames, int16_t* const* data);
  int32_t DataInputGetReadAvailable() const;
  Kyv44StatusCode DataInputRead(int32_t frames, int16_t* const* data);
  // One-shot: the first frames of the output ring, and of the input ring.
  void ZuzevOutputWrite(int32_t frames, int16_t* const* data);
  void ZuzevInputRead(int32_t frames, int16_t* const* data);

  void AsynchronousOutputSet(int32_t slot, bool asynchronous, int32_t value);
  int32_t AsynchronousOutputGetAvailable(int32_t slot) const;
  Kyv44StatusCode AsynchronousOutputWrite(int32_t slot, int32_t frames, const int16_t* data);
  void AsynchronousInputSet(int32_t slot, bool asynchronous);
  int32_t AsynchronousInputGetAvailable(int32_t slot) const;
  Kyv44StatusCode AsynchronousInputRead(int32_t slot, int32_t frames, int16_t* data);

  int32_t GetStatus() const { return descriptor_->status.load(kAcquire); }
  int32_t GetInputSlotCount() const { return descriptor_->input_active_slot_count.load(kRelaxed); }
  int32_t GetInputBufferFrames() const { return descriptor_->inputFrames.load(kRelaxed); }
  int32_t GetOutputSlotCount() const { return descriptor_->output_active_slot_count.load(kRelaxed); }
  int32_t GetOutputBufferFrames() const { return descriptor_->outputFrames.load(kRelaxed); }

 private:
  void DataOutputWriteBlock(int32_t frames, int16_t* const* data, int32_t offset, int32_t position);
  void DataInputReadBlock(int32_t frames, int16_t* const* data, int32_t offset, int32_t position);

  Kyv44UnitDescriptor* descriptor_ = nullptr;
  int16_t* outputData_ = nullptr;
  int16_t* inputData_ = nullptr;
};
