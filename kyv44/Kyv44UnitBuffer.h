// The server side of one unit's rings in the session buffer: the polls fill
// the input ring (they alone move the input write position) and empty the
// output ring (they alone move the output read position).
#pragma once

#include "kyv44/Kyv44UnitDescriptor.h"

#include <cstdint>

// Inline accessors dereference descriptor_ without checking it, so it must be set before any of
// them is called. The slot counts returned here are also the stride the client uses to interleave
// samples.
class Kyv44UnitBuffer {
 public:
  void SetupOffsets(int32_t unit_descriptor_offset, int32_t input_buffer_data_offset,
                    int32_t input_buffer_data_samples, int32_t input_buffer_padding_samples,
                    int32_t output_buffer_command_offset, int32_t output_buffer_command_size,
                    int32_t output_buffer_data_offset, int32_t output_buffer_data_samples);
  void SetupPointers(uint8_t* buffer);
  void SetupAcquisition(int32_t input_slots, int32_t output_slots);

  int32_t DataOutputGetFramesAvailable(int16_t** start, bool* wrap) const;
  void DataOutputRead(int32_t frames);
  // Read live from the shared descriptor on each call, so it always matches what the client sees
  // through GetOutputBufferFrames.
  int32_t DataOutputGetFramesCapacity() const { return descriptor_->outputFrames.load(kRelaxed); }
  uint8_t* GetOutputCommand() const { return outputCommand_; }
  void AsynchronousOutputFill(int32_t maximum);
  void AsynchronousOutputFillSlot(int32_t slot, int32_t fill_frames);

  int16_t* DataInputGetAvailable(int32_t maximum, int32_t* frames, bool* wrap) const;
  void DataInputWrite(int32_t frames);
  int32_t DataInputGetFramesCapacity() const { return descriptor_->inputFrames.load(kRelaxed); }
  int16_t* DataInputGetBuffer() const { return inputData_; }
  // Bytes from the input data region's start to the end of its padding.
  int32_t InputRegionBytes() const { return 2 * (inputDataSamples_ + inputPaddingSamples_); }

  // This release store pairs with the acquire load in the client's GetStatus, so shared writes
  // made before the status change are visible to a client that reads the new status.
  void SetStatus(int32_t status) { descriptor_->status.store(status, kRelease); }
  // Both detection flags are only ever set to 1 here. Nothing in this class clears them.
  void SetInputOverflowDetected() { descriptor_->inputOverflowDetected.store(1, kRelease); }
  void SetOutputUnderflowDetected() { descriptor_->outputUnderflowDetected.store(1, kRelease); }
  // Any nonzero value counts as detected, not only the 1 stored by the setters.
  bool IsInputOverflowDetected() const { return descriptor_->inputOverflowDetected.load(kAcquire) != 0; }
  bool IsOutputUnderflowDetected() const { return descriptor_->outputUnderflowDetected.load(kAcquire) != 0; }

  int32_t InputSlots() const { return descriptor_->input_active_slot_count.load(kRelaxed); }
  int32_t OutputSlots() const { return descriptor_->output_active_slot_count.load(kRelaxed); }
  Kyv44UnitDescriptor* Descriptor() const { return descriptor_; }

 private:
  int32_t descriptorOffset_ = 0;
  int32_t inputDataOffset_ = 0;
  // Sample counts of 16-bit values, not bytes. InputRegionBytes doubles their sum to get bytes.
  int32_t inputDataSamples_ = 0;
  int32_t inputPaddingSamples_ = 0;
  int32_t outputCommandOffset_ = 0;
  int32_t outputCommandSize_ = 0;
  int32_t outputDataOffset_ = 0;
  int32_t outputDataSamples_ = 0;
  // These start null, and the accessors above dereference descriptor_ and hand out the data
  // pointers as they stand.
  Kyv44UnitDescriptor* descriptor_ = nullptr;
  int16_t* inputData_ = nullptr;
  int16_t* outputData_ = nullptr;
  uint8_t* outputCommand_ = nullptr;
};
