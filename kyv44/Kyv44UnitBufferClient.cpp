/*
 * Moves 16-bit samples between a caller's per-slot arrays and one unit's interleaved rings in
 * shared memory, where frame f of slot s sits at index f*slots+s. Setup must run first: it takes
 * the descriptor and finds both data regions from the offsets stored in it. Each ring keeps one
 * frame empty, so equal read and write positions mean the ring is empty, and the writer always
 * stops one frame short of the reader. Samples are copied before the new position is published
 * with a release store, and the other side's position is read with acquire, so every frame counted
 * as available is already in memory. Asynchronous slots are skipped by the block copies and track
 * their own positions.
 */
#include "kyv44/Kyv44UnitBufferClient.h"

#include "kyv44/Kyv44Utility.h"

namespace {

// A transfer that runs past the end of the ring is done as two blocks, so each block stays contiguous:
// block(count, offset into the caller's data, ring position).
template <typename Block>
void SplitAtRingEnd(int32_t frames, int32_t capacity, int32_t position, Block block) {
  // Example: capacity 1024, position 1000, frames 50 gives tail 24, so block(24, 0, 1000) runs
  // first, then block(26, 24, 0). When frames equals tail, a single block ends exactly at the
  // ring's end.
  const int32_t tail = capacity - position;
  if (tail < frames) {
    block(tail, 0, position);
    block(frames - tail, tail, 0);
  } else {
    block(frames, 0, position);
  }
}

}  // namespace

void Kyv44UnitBufferClient::Setup(Kyv44UnitDescriptor* descriptor, uint8_t* buffer) {
  KYV44_ASSERT(descriptor != nullptr);
  KYV44_ASSERT(buffer != nullptr);
  descriptor_ = descriptor;
  outputData_ = reinterpret_cast<int16_t*>(buffer + descriptor->output_buffer_data_offset.load(kRelaxed));
  inputData_ = reinterpret_cast<int16_t*>(buffer + descriptor->input_buffer_data_offset.load(kRelaxed));
}

int32_t Kyv44UnitBufferClient::DataOutputGetWriteAvailable() const {
  const int32_t frames = descriptor_->outputFrames.load(kRelaxed);
  // With a zero-capacity ring the formula below would give -1 and the wrap would add 0, so a
  // negative room would be returned. The early return avoids that.
  if (frames == 0) return 0;
  // Example: capacity 8, read at 2, write at 5 gives 2-5-1 = -4, which wraps to 4. Frames 5, 6, 7
  // and 0 can be written, leaving the writer at 1, one frame behind the reader.
  int32_t room = descriptor_->outputReadPosition.load(kAcquire) - descriptor_->outputWritePosition.load(kRelaxed) - 1;
  if (room < 0) room += frames;
  return room;
}

Kyv44StatusCode Kyv44UnitBufferClient::DataOutputWrite(int32_t frames, int16_t* const* data) {
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(data != nullptr);
  // An oversized request is refused whole, so nothing is copied and the write position does not
  // move.
  if (frames > DataOutputGetWriteAvailable()) return Kyv44Code::WriteCount;
  SplitAtRingEnd(frames, descriptor_->outputFrames.load(kRelaxed), descriptor_->outputWritePosition.load(kRelaxed),
                 [&](int32_t count, int32_t offset, int32_t position) {
                   DataOutputWriteBlock(count, data, offset, position);
                 });
  return Kyv44Code::NoError;
}

void Kyv44UnitBufferClient::DataOutputWriteBlock(int32_t frames, int16_t* const* data, int32_t offset,
                                                 int32_t position) {
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(offset >= 0);
  const int32_t slots = GetOutputSlotCount();
  for (int32_t s = 0; s < slots; ++s) {
    // Asynchronous slots are filled through AsynchronousOutputWrite instead, and the caller passes
    // null for them here.
    if (descriptor_->outputSlots[s].asynchronous.load(kRelaxed) != 0) {
      KYV44_ASSERT(data[s] == nullptr);
      continue;
    }
    KYV44_ASSERT(data[s] != nullptr);
    // The product is widened to 64 bits so that position*slots cannot overflow int32 on large
    // rings.
    Kyv44Utility_InterleavedWrite(frames, data[s] + offset, outputData_ + static_cast<int64_t>(position) * slots + s,
                                  slots);
  }
  int32_t next = position + frames;
  // SplitAtRingEnd keeps each block within the ring, so next reaches the capacity only when a
  // block ends exactly at the ring's end, and then it wraps to 0. The release store comes after
  // every slot has been copied.
  if (next >= descriptor_->outputFrames.load(kRelaxed)) next = 0;
  descriptor_->outputWritePosition.store(next, kRelease);
}

int32_t Kyv44UnitBufferClient::DataInputGetReadAvailable() const {
  // Example: capacity 8, write at 1, read at 6 gives -5, which wraps to 3 (frames 6, 7 and 0).
  int32_t frames = descriptor_->inputWritePosition.load(kAcquire) - descriptor_->inputReadPosition.load(kRelaxed);
  if (frames < 0) frames += descriptor_->inputFrames.load(kRelaxed);
  return frames;
}

Kyv44StatusCode Kyv44UnitBufferClient::DataInputRead(int32_t frames, int16_t* const* data) {
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(data != nullptr);
  // Refused whole when too large: nothing is read and the read position stays put.
  if (frames > DataInputGetReadAvailable()) return Kyv44Code::ReadCount;
  SplitAtRingEnd(frames, descriptor_->inputFrames.load(kRelaxed), descriptor_->inputReadPosition.load(kRelaxed),
                 [&](int32_t count, int32_t offset, int32_t position) {
                   DataInputReadBlock(count, data, offset, position);
                 });
  return Kyv44Code::NoError;
}

void Kyv44UnitBufferClient::DataInputReadBlock(int32_t frames, int16_t* const* data, int32_t offset,
                                               int32_t position) {
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(offset >= 0);
  const int32_t slots = GetInputSlotCount();
  for (int32_t s = 0; s < slots; ++s) {
    if (descriptor_->inputSlots[s].asynchronous.load(kRelaxed) != 0) {
      KYV44_ASSERT(data[s] == nullptr);
      continue;
    }
    KYV44_ASSERT(data[s] != nullptr);
    Kyv44Utility_InterleavedRead(frames, inputData_ + static_cast<int64_t>(position) * slots + s, data[s] + offset,
                                 slots);
  }
  int32_t next = position + frames;
  if (next >= descriptor_->inputFrames.load(kRelaxed)) next = 0;
  // The release store tells the server these frames are consumed and may be overwritten.
  descriptor_->inputReadPosition.store(next, kRelease);
}

// Always writes from frame 0 and moves neither ring position. Every slot needs data here,
// asynchronous ones included, since none is skipped.
void Kyv44UnitBufferClient::ZuzevOutputWrite(int32_t frames, int16_t* const* data) {
  KYV44_ASSERT(frames > 0 && frames <= GetOutputBufferFrames());
  const int32_t slots = GetOutputSlotCount();
  for (int32_t s = 0; s < slots; ++s) {
    KYV44_ASSERT(data[s] != nullptr);
    Kyv44Utility_InterleavedWrite(frames, data[s], outputData_ + s, slots);
  }
}

// Reads the first frames from frame 0, whatever the ring positions are. No position moves and no
// slot is skipped.
void Kyv44UnitBufferClient::ZuzevInputRead(int32_t frames, int16_t* const* data) {
  KYV44_ASSERT(frames > 0 && frames <= GetInputBufferFrames());
  const int32_t slots = GetInputSlotCount();
  for (int32_t s = 0; s < slots; ++s) {
    KYV44_ASSERT(data[s] != nullptr);
    Kyv44Utility_InterleavedRead(frames, inputData_ + s, data[s], slots);
  }
}

void Kyv44UnitBufferClient::AsynchronousOutputSet(int32_t slot, bool asynchronous, int32_t value) {
  KYV44_ASSERT(slot >= 0 && slot < GetOutputSlotCount());
  // The value is stored before the flag, and the flag's release store makes it visible to any
  // reader that sees the flag by acquire. The value is cut to 16 bits.
  descriptor_->outputSlots[slot].value.store(static_cast<int16_t>(value), kRelaxed);
  descriptor_->outputSlots[slot].asynchronous.store(asynchronous ? 1 : 0, kRelease);
}

int32_t Kyv44UnitBufferClient::AsynchronousOutputGetAvailable(int32_t slot) const {
  KYV44_ASSERT(slot >= 0 && slot < GetOutputSlotCount());
  KYV44_ASSERT(descriptor_->outputSlots[slot].asynchronous.load(kRelaxed) != 0);
  // Uses the same one-frame-empty rule as the whole ring, but measured from this slot's own write
  // position to the shared read position.
  int32_t frames =
      descriptor_->outputReadPosition.load(kAcquire) - descriptor_->outputSlots[slot].position.load(kRelaxed) - 1;
  if (frames < 0) frames += descriptor_->outputFrames.load(kRelaxed);
  return frames;
}

Kyv44StatusCode Kyv44UnitBufferClient::AsynchronousOutputWrite(int32_t slot, int32_t frames, const int16_t* data) {
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(data != nullptr);
  if (frames > AsynchronousOutputGetAvailable(slot)) return Kyv44Code::WriteCount;
  const int32_t capacity = GetOutputBufferFrames();
  const int32_t slots = GetOutputSlotCount();
  int32_t position = descriptor_->outputSlots[slot].position.load(kRelaxed);
  const int32_t tail = capacity - position;
  // Example: capacity 8, position 6, frames 4 gives first = 2. Two frames go at 6 and 7, two more
  // at the ring's start, and the position becomes 10-8 = 2.
  const int32_t first = frames < tail ? frames : tail;
  Kyv44Utility_InterleavedWrite(first, data, outputData_ + static_cast<int64_t>(position) * slots + slot, slots);
  // The caller's data for one slot is contiguous, so the second part starts `first` samples into
  // it.
  if (frames > first) Kyv44Utility_InterleavedWrite(frames - first, data + first, outputData_ + slot, slots);
  position += frames;
  if (position >= capacity) position -= capacity;
  descriptor_->outputSlots[slot].position.store(position, kRelease);
  return Kyv44Code::NoError;
}

void Kyv44UnitBufferClient::AsynchronousInputSet(int32_t slot, bool asynchronous) {
  KYV44_ASSERT(slot >= 0 && slot < GetInputSlotCount());
  // A release store with no value, unlike the output side.
  descriptor_->inputSlots[slot].asynchronous.store(asynchronous ? 1 : 0, kRelease);
}

int32_t Kyv44UnitBufferClient::AsynchronousInputGetAvailable(int32_t slot) const {
  KYV44_ASSERT(slot >= 0 && slot < GetInputSlotCount());
  KYV44_ASSERT(descriptor_->inputSlots[slot].asynchronous.load(kRelaxed) != 0);
  // This slot's own read position is measured against the shared write position, wrapped as in
  // DataInputGetReadAvailable.
  int32_t frames = descriptor_->inputWritePosition.load(kAcquire) - descriptor_->inputSlots[slot].position.load(kRelaxed);
  if (frames < 0) frames += descriptor_->inputFrames.load(kRelaxed);
  return frames;
}

Kyv44StatusCode Kyv44UnitBufferClient::AsynchronousInputRead(int32_t slot, int32_t frames, int16_t* data) {
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(data != nullptr);
  if (frames > AsynchronousInputGetAvailable(slot)) return Kyv44Code::ReadCount;
  const int32_t capacity = GetInputBufferFrames();
  const int32_t slots = GetInputSlotCount();
  int32_t position = descriptor_->inputSlots[slot].position.load(kRelaxed);
  // Same split at the ring's end as in AsynchronousOutputWrite: at most capacity-position frames
  // go first, and the rest come from the ring's start.
  const int32_t first = frames < capacity - position ? frames : capacity - position;
  Kyv44Utility_InterleavedRead(first, inputData_ + static_cast<int64_t>(position) * slots + slot, data, slots);
  if (frames > first) Kyv44Utility_InterleavedRead(frames - first, inputData_ + slot, data + first, slots);
  position += frames;
  if (position >= capacity) position -= capacity;
  descriptor_->inputSlots[slot].position.store(position, kRelease);
  return Kyv44Code::NoError;
}
