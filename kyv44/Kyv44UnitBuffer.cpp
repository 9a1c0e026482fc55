/*
 * Lays a buffer out as a shared descriptor and input and output rings of interleaved 16-bit
 * samples, one column per active slot. SetupOffsets records the offsets, SetupPointers binds them
 * to a buffer and copies them into the descriptor, and SetupAcquisition sizes the rings for the
 * slot counts and zeroes every position. Afterwards output frames are consumed and input frames
 * produced, each position stored with release and the opposite one loaded with acquire.
 * Asynchronous output slots are refilled with their held value ahead of the read position.
 */
#include "kyv44/Kyv44UnitBuffer.h"

#include "kyv44/Kyv44Types.h"
#include "kyv44/Kyv44Utility.h"

void Kyv44UnitBuffer::SetupOffsets(int32_t unit_descriptor_offset, int32_t input_buffer_data_offset,
                                   int32_t input_buffer_data_samples, int32_t input_buffer_padding_samples,
                                   int32_t output_buffer_command_offset, int32_t output_buffer_command_size,
                                   int32_t output_buffer_data_offset, int32_t output_buffer_data_samples) {
  KYV44_ASSERT(unit_descriptor_offset >= 0 && input_buffer_data_offset >= 0);
  KYV44_ASSERT(input_buffer_data_samples > 0 && input_buffer_padding_samples >= 0);
  KYV44_ASSERT(output_buffer_command_offset >= 0 && output_buffer_command_size > 0);
  KYV44_ASSERT(output_buffer_data_offset > 0 && output_buffer_data_samples > 0);
  descriptorOffset_ = unit_descriptor_offset;
  inputDataOffset_ = input_buffer_data_offset;
  inputDataSamples_ = input_buffer_data_samples;
  inputPaddingSamples_ = input_buffer_padding_samples;
  outputCommandOffset_ = output_buffer_command_offset;
  outputCommandSize_ = output_buffer_command_size;
  outputDataOffset_ = output_buffer_data_offset;
  outputDataSamples_ = output_buffer_data_samples;
}

void Kyv44UnitBuffer::SetupPointers(uint8_t* buffer) {
  KYV44_ASSERT(buffer != nullptr);
  descriptor_ = reinterpret_cast<Kyv44UnitDescriptor*>(buffer + descriptorOffset_);
  inputData_ = reinterpret_cast<int16_t*>(buffer + inputDataOffset_);
  outputData_ = reinterpret_cast<int16_t*>(buffer + outputDataOffset_);
  outputCommand_ = buffer + outputCommandOffset_;
  // The layout is also written into the descriptor, so whoever holds the buffer can find the rings
  // from the buffer alone.
  descriptor_->input_buffer_data_offset.store(inputDataOffset_, kRelaxed);
  descriptor_->input_buffer_data_samples.store(inputDataSamples_, kRelaxed);
  descriptor_->input_buffer_padding_samples.store(inputPaddingSamples_, kRelaxed);
  descriptor_->output_buffer_command_offset.store(outputCommandOffset_, kRelaxed);
  descriptor_->output_buffer_command_size.store(outputCommandSize_, kRelaxed);
  descriptor_->output_buffer_data_offset.store(outputDataOffset_, kRelaxed);
  descriptor_->output_buffer_data_samples.store(outputDataSamples_, kRelaxed);
}

void Kyv44UnitBuffer::SetupAcquisition(int32_t input_slots, int32_t output_slots) {
  KYV44_ASSERT(input_slots >= 0 && input_slots <= KYV44_MAXIMUM_FRAME_SAMPLES);
  KYV44_ASSERT(output_slots >= 0 && output_slots <= KYV44_MAXIMUM_FRAME_SAMPLES);
  KYV44_ASSERT(input_slots > 0 || output_slots > 0);
  Kyv44UnitDescriptor& d = *descriptor_;
  d.inputOverflowDetected.store(0, kRelaxed);
  d.outputUnderflowDetected.store(0, kRelaxed);
  d.status.store(0, kRelaxed);
  d.input_active_slot_count.store(input_slots, kRelaxed);
  d.output_active_slot_count.store(output_slots, kRelaxed);
  if (output_slots > 0) {
    // Frames per ring are rounded down to a multiple of 4: 1000 samples over 3 slots give 333,
    // stored as 332.
    d.outputFrames.store((outputDataSamples_ / output_slots) & ~3, kRelaxed);
    d.outputFrameBytes.store(2 * output_slots, kRelaxed);
  } else {
    d.outputFrames.store(0, kRelaxed);
  }
  if (input_slots > 0) {
    d.inputFrames.store((inputDataSamples_ / input_slots) & ~3, kRelaxed);
    d.inputFrameBytes.store(2 * input_slots, kRelaxed);
    // Guard frames cover the padding plus one: 64 padding samples over 3 slots give 21 + 1 = 22.
    d.inputGuardFrames.store(inputPaddingSamples_ / input_slots + 1, kRelaxed);
  } else {
    d.inputFrames.store(0, kRelaxed);
    d.inputGuardFrames.store(0, kRelaxed);
  }
  for (int32_t s = 0; s < input_slots; ++s) {
    d.inputSlots[s].asynchronous.store(0, kRelaxed);
    d.inputSlots[s].position.store(0, kRelaxed);
  }
  for (int32_t s = 0; s < output_slots; ++s) {
    d.outputSlots[s].asynchronous.store(0, kRelaxed);
    d.outputSlots[s].position.store(0, kRelaxed);
    d.outputSlots[s].value.store(0, kRelaxed);
  }
  // Positions are zeroed last, with release, so a reader that loads them with acquire also sees
  // the sizes and slots set above.
  d.inputReadPosition.store(0, kRelease);
  d.inputWritePosition.store(0, kRelease);
  d.outputReadPosition.store(0, kRelease);
  d.outputWritePosition.store(0, kRelease);
}

// Returns the frames from read up to write; when write is behind read it stops at the ring end and
// sets wrap. With 400 frames, read 380 and write 20, it returns 20 with wrap set; the count is
// rounded down to a multiple of 4.
int32_t Kyv44UnitBuffer::DataOutputGetFramesAvailable(int16_t** start, bool* wrap) const {
  const Kyv44UnitDescriptor& d = *descriptor_;
  const int32_t read = d.outputReadPosition.load(kRelaxed);
  const int32_t write = d.outputWritePosition.load(kAcquire);
  *start = outputData_ + static_cast<int64_t>(read) * OutputSlots();
  int32_t frames = write - read;
  *wrap = false;
  if (frames < 0) {
    frames = d.outputFrames.load(kRelaxed) - read;
    *wrap = true;
  }
  return frames & ~3;
}

void Kyv44UnitBuffer::DataOutputRead(int32_t frames) {
  KYV44_ASSERT(frames > 0);
  Kyv44UnitDescriptor& d = *descriptor_;
  int32_t read = d.outputReadPosition.load(kRelaxed) + frames;
  // Reaching the ring end restarts at 0; a count past the end is not carried over, which matches
  // the available count stopping there.
  if (read >= d.outputFrames.load(kRelaxed)) read = 0;
  d.outputReadPosition.store(read, kRelease);
}

void Kyv44UnitBuffer::AsynchronousOutputFill(int32_t maximum) {
  KYV44_ASSERT(maximum > 0);
  const Kyv44UnitDescriptor& d = *descriptor_;
  const int32_t frames = d.outputFrames.load(kRelaxed);
  const int32_t read = d.outputReadPosition.load(kRelaxed);
  for (int32_t s = 0; s < OutputSlots(); ++s) {
    if (d.outputSlots[s].asynchronous.load(kAcquire) == 0) continue;
    // lead is how far the slot's fill position runs ahead of read, wrapped into the ring: 400
    // frames, read 390 and position 10 give lead 20, so maximum 64 fills 44 more frames.
    int32_t lead = d.outputSlots[s].position.load(kAcquire) - read;
    if (lead < 0) lead += frames;
    if (maximum - lead > 0) AsynchronousOutputFillSlot(s, maximum - lead);
  }
}

void Kyv44UnitBuffer::AsynchronousOutputFillSlot(int32_t slot, int32_t fill_frames) {
  KYV44_ASSERT(slot >= 0 && slot < OutputSlots());
  KYV44_ASSERT(descriptor_->outputSlots[slot].asynchronous.load(kAcquire) != 0);
  KYV44_ASSERT(fill_frames > 0);
  Kyv44OutputSlotEntry& entry = descriptor_->outputSlots[slot];
  const int32_t frames = descriptor_->outputFrames.load(kRelaxed);
  const int32_t slots = OutputSlots();
  int32_t position = entry.position.load(kRelaxed);
  int32_t left = fill_frames;
  while (left > 0) {
    // Each run stops at the ring end; it writes every slots-th sample, starting at the slot's own
    // column, with the slot's held value.
    const int32_t run = left < frames - position ? left : frames - position;
    Kyv44Utility_InterleavedFill(run, entry.value.load(kRelaxed),
                                 outputData_ + static_cast<int64_t>(position) * slots + slot, slots);
    position += run;
    if (position >= frames) position -= frames;
    left -= run;
  }
  entry.position.store(position, kRelease);
}

int16_t* Kyv44UnitBuffer::DataInputGetAvailable(int32_t maximum, int32_t* frames, bool* wrap) const {
  const Kyv44UnitDescriptor& d = *descriptor_;
  const int32_t read = d.inputReadPosition.load(kAcquire);
  const int32_t write = d.inputWritePosition.load(kRelaxed);
  *wrap = false;
  int32_t room = 0;
  const int32_t gap = read - write;
  if (gap > 0) {
    // When read is ahead of write, the guard frames and one more stay free; otherwise room runs to
    // the ring end, minus one frame when read is 0 so write never lands on read.
    room = gap - d.inputGuardFrames.load(kRelaxed) - 1;
    if (room < 0) room = 0;
  } else {
    room = d.inputFrames.load(kRelaxed) - write;
    if (read == 0) {
      room -= 1;
    } else {
      *wrap = true;
    }
  }
  room &= ~3;
  maximum = maximum < 0 ? 0 : maximum & ~3;
  // When the whole maximum fits, the caller does not reach the ring end, so wrap is cleared: ring
  // 400, read 100, write 300 give room 100, and maximum 64 returns 64 frames without wrap.
  if (room < maximum) {
    *frames = room;
  } else {
    *frames = maximum;
    *wrap = false;
  }
  return inputData_ + static_cast<int64_t>(write) * InputSlots();
}

void Kyv44UnitBuffer::DataInputWrite(int32_t frames) {
  KYV44_ASSERT(frames > 0);
  Kyv44UnitDescriptor& d = *descriptor_;
  int32_t write = d.inputWritePosition.load(kRelaxed) + frames;
  const int32_t capacity = d.inputFrames.load(kRelaxed);
  // Wraps by subtracting the capacity, so a count running past the end continues from the start.
  if (write >= capacity) write -= capacity;
  d.inputWritePosition.store(write, kRelease);
}
