/*
 * Runs one unit's acquisition from the server side. SetupOffsets comes first, since it stores the
 * unit. SetupAcquisition turns slot tables into frame sizes and resets the frame counters, and
 * Zided does one bounded write and read. Continuous mode runs ContinuousArm, ContinuousStart,
 * repeated ContinuousPoll, then ContinuousStop. Each poll reads the unit's sequence count to work
 * out FIFO room and waiting input, then moves whole frames between the rings in buffer_ and the
 * unit's FIFOs, in blocks of at most 16384 bytes. The 64-bit sent and received totals, set against
 * that count, keep both directions in step.
 */
#include "kyv44/Kyv44UnitSession.h"

namespace {

// Byte cap on one FIFO transfer; each direction trims it down to a multiple of four frames.
constexpr int32_t kLargestTransfer = 16384;

}  // namespace

void Kyv44UnitSession::SetupOffsets(Kyv44Unit* unit, int32_t& running_offset, int32_t descriptor_offset,
                                    int32_t buffer_samples) {
  KYV44_ASSERT(unit != nullptr);
  KYV44_ASSERT(running_offset >= 0 && descriptor_offset >= 0 && buffer_samples >= 0);
  unit_ = unit;
  int32_t inputFifo = 0;
  int32_t outputFifo = 0;
  unit->GetFIFODepth(&inputFifo, &outputFifo);
  // The ring depth d is the largest of the requested samples and both FIFO depths, e.g. 1000
  // requested with FIFO depths 4000 and 2000 gives d = 4000, and both rings get that depth.
  int32_t d = buffer_samples;
  if (inputFifo > d) d = inputFifo;
  if (outputFifo > d) d = outputFifo;
  // The output command follows the input ring of 2*d bytes and a gap of KYV44_TRANSFER_SIZE bytes;
  // the output ring starts right after the command's KYV44_OUTPUT_COMMAND_SIZE bytes.
  const int32_t command = running_offset + 2 * d + KYV44_TRANSFER_SIZE;
  buffer_.SetupOffsets(descriptor_offset, running_offset, d, KYV44_INPUT_PADDING_SAMPLES, command,
                       KYV44_OUTPUT_COMMAND_SIZE, command + KYV44_OUTPUT_COMMAND_SIZE, d);
  // running_offset is passed by reference and moved past this session, 4*d bytes for the two rings
  // plus a fixed 8704, e.g. d = 4000 moves it by 24704, so a further session is laid out behind
  // this one.
  running_offset += 4 * d + 8704;
}

Kyv44StatusCode Kyv44UnitSession::SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                                                   const int32_t* input_slot_2, const int32_t* output_slot_1,
                                                   const int32_t* output_slot_2, int32_t sampling_interval,
                                                   int32_t trigger_mode) {
  Kyv44UnitStatus& status = unit_->GetUnitStatus();
  const Kyv44StatusCode result = status.SetupAcquisition(sequence_count, input_slot_1, input_slot_2, output_slot_1,
                                                         output_slot_2, sampling_interval, trigger_mode);
  if (result != 0) return result;
  // The status set-up has already succeeded and keeps its new values; a sequence with no slot in
  // either direction is still refused here, as there would be nothing to move.
  if (status.inputFrameSamples == 0 && status.outputFrameSamples == 0) return Kyv44Code::InvalidSequence;
  buffer_.SetupAcquisition(status.inputFrameSamples, status.outputFrameSamples);
  // Counters restart at zero; outputFramesWritable_ stays 0 until ContinuousArm sets it from the
  // FIFO size.
  sequenceCount_ = 0;
  outputFramesSent_ = 0;
  inputFramesReceived_ = 0;
  outputFramesWritable_ = 0;
  inputFramesReadable_ = 0;
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitSession::Zided(int32_t write_frames, int32_t read_frames) {
  KYV44_ASSERT(write_frames <= buffer_.DataOutputGetFramesCapacity());
  KYV44_ASSERT(read_frames <= buffer_.DataInputGetFramesCapacity());
  Kyv44UnitStatus& status = unit_->GetUnitStatus();
  if (read_frames > 0) {
    // The read is lengthened by sequenceCounterDelay frames, e.g. 99 requested with a delay of 1
    // reads 100, and that longer count is the one checked, sent and advanced.
    read_frames += status.sequenceCounterDelay;
    // The read moves whole blocks: it must end inside the input region and
    // its padding, never in the output command or the output ring behind it.
    const int32_t bytes = RoundToTransfer_Kyv44(read_frames * status.inputFrameSamples * 2);
    if (bytes > buffer_.InputRegionBytes()) return Kyv44Code::ZuzevReadCount;
  }
  // The read lands at the start of the input ring, not at its write position.
  const Kyv44StatusCode result =
      unit_->GetUnitCommand().Zided(&status, write_frames, buffer_.GetOutputCommand(), read_frames,
                                    reinterpret_cast<uint8_t*>(buffer_.DataInputGetBuffer()));
  if (result != 0) return result;
  if (read_frames > 0) {
    const int32_t capacity = buffer_.DataInputGetFramesCapacity();
    // The write position moves by the frame count modulo the ring capacity, e.g. 300 frames in a
    // 1000-frame ring move it by 300; a capacity of 0 leaves it alone.
    const int32_t advance = capacity > 0 ? read_frames % capacity : 0;
    if (advance > 0) buffer_.DataInputWrite(advance);
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitSession::ContinuousArm() {
  Kyv44UnitStatus& status = unit_->GetUnitStatus();
  sequenceCount_ = 0;
  outputFramesSent_ = 0;
  inputFramesReceived_ = 0;
  // One frame less than the FIFO holds is offered before the first status read, so ContinuousStart
  // can fill the output FIFO before the unit is started.
  outputFramesWritable_ = status.outputFifoFrames - 1;
  inputFramesReadable_ = 0;
  // Clipping bits from an earlier run do not carry into this one.
  clipping_ = 0;
  return unit_->GetUnitCommand().ContinuousInitialize(&status);
}

Kyv44StatusCode Kyv44UnitSession::ContinuousStart() {
  // Output is queued before the start command goes out; if queuing fails, the unit is not started.
  const Kyv44StatusCode result = ContinuousOutput();
  if (result != 0) return result;
  return unit_->GetUnitCommand().ContinuousStart(&unit_->GetUnitStatus());
}

Kyv44StatusCode Kyv44UnitSession::ContinuousStop() {
  return unit_->GetUnitCommand().ContinuousStop(&unit_->GetUnitStatus());
}

Kyv44StatusCode Kyv44UnitSession::ContinuousPoll(int32_t keep_mask, int32_t* clipping) {
  // Status must run first: it sets outputFramesWritable_ and inputFramesReadable_, which bound the
  // two transfers that follow, and a failing step skips the rest.
  Kyv44StatusCode result = ContinuousStatus(keep_mask, clipping);
  if (result == 0) result = ContinuousOutput();
  if (result == 0) result = ContinuousInput();
  if (result != 0) buffer_.SetStatus(result);
  return result;
}

Kyv44StatusCode Kyv44UnitSession::ContinuousStatus(int32_t keep_mask, int32_t* clipping) {
  Kyv44UnitStatus& status = unit_->GetUnitStatus();
  uint64_t count = 0;
  int32_t bits = 0;
  int32_t mask = 0;
  const Kyv44StatusCode result = unit_->GetUnitCommand().ContinuousStatus(&status, &count, &bits, &mask);
  if (result != 0) return result;
  // count is set against the frame totals below, so it counts frames.
  sequenceCount_ = count;
  // Clipping bits accumulate between polls and the caller sees all of them; only bits in keep_mask
  // survive, e.g. held 0b01 plus new 0b10 reports 0b11, and keep_mask 0b01 leaves 0b01.
  clipping_ |= mask;
  if (clipping != nullptr) *clipping = clipping_;
  clipping_ &= keep_mask;
  // Bit 0x02 of the unit's status bits flags input overflow and sets the FifoOverflow status; bit
  // 0x01 only flags output underflow.
  if (bits & 0x02) {
    buffer_.SetInputOverflowDetected();
    buffer_.SetStatus(Kyv44Code::FifoOverflow);
  }
  if (bits & 0x01) buffer_.SetOutputUnderflowDetected();
  // A direction without slots has no FIFO to overflow or run empty.
  if (status.inputFrameSamples > 0 && !buffer_.IsInputOverflowDetected()) {
    // Frames waiting in the input FIFO are the sequence count minus frames already fetched, taken
    // in 32 bits so the difference stays right when the low halves wrap; e.g. count 1050 with 1000
    // received gives 50.
    auto waiting = static_cast<int32_t>(static_cast<uint32_t>(count) - static_cast<uint32_t>(inputFramesReceived_));
    // Waiting frames that reach the FIFO's frame capacity are treated as an overflow, and the
    // count is capped there.
    if (waiting >= status.inputFifoFrames) {
      buffer_.SetInputOverflowDetected();
      buffer_.SetStatus(Kyv44Code::FifoOverflow);
      waiting = status.inputFifoFrames;
    }
    // The newest sequenceCounterDelay frames are held back, e.g. 50 waiting with a delay of 1
    // leaves 49 readable; once overflow is flagged this count is no longer updated.
    inputFramesReadable_ = waiting - status.sequenceCounterDelay;
    if (inputFramesReadable_ < 0) inputFramesReadable_ = 0;
  }
  if (status.outputFrameSamples > 0) {
    if (!buffer_.IsOutputUnderflowDetected()) {
      // Frames sent but not yet covered by the sequence count; e.g. 1200 sent at count 1000 are
      // 200 ahead, leaving 800 writable in a 1000-frame FIFO.
      const auto ahead =
          static_cast<int32_t>(static_cast<uint32_t>(outputFramesSent_) - static_cast<uint32_t>(count));
      outputFramesWritable_ = status.outputFifoFrames - ahead;
      // Nothing ahead means the unit has caught up with everything sent, which counts as
      // underflow; while that flag stays set no more output is offered.
      if (ahead <= 0) {
        buffer_.SetOutputUnderflowDetected();
        outputFramesWritable_ = 0;
      }
    } else {
      outputFramesWritable_ = 0;
    }
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitSession::ContinuousOutput() {
  // No output slots means nothing to send.
  if (unit_->GetUnitStatus().outputFrameSamples == 0) return Kyv44Code::NoError;
  while (true) {
    int16_t* start = nullptr;
    bool wrap = false;
    // frames is the contiguous run at start; wrap means the ring holds more past its end, which a
    // second pass picks up.
    int32_t frames = buffer_.DataOutputGetFramesAvailable(&start, &wrap);
    // Output still due after the unit ran dry is a gap in the stimulus:
    // reported, although no room is left to send it.
    if (frames > 0 && buffer_.IsOutputUnderflowDetected()) return Kyv44Code::FifoUnderflow;
    if (frames > outputFramesWritable_) frames = outputFramesWritable_;
    // Round down to a multiple of four frames, e.g. 103 becomes 100; a remainder under four waits
    // for a later poll.
    frames &= ~3;
    if (frames <= 0) return Kyv44Code::NoError;
    const Kyv44StatusCode result = ContinuousOutputWrite(frames, start);
    if (result != 0) return result;
    // Counters move only after a successful write: the sent total feeds the next ahead
    // calculation, and the ring frees the frames for the caller.
    outputFramesSent_ += static_cast<uint64_t>(frames);
    buffer_.DataOutputRead(frames);
    outputFramesWritable_ -= frames;
    // The second pass covers the part past the ring's end, and runs only while FIFO room remains.
    if (!wrap || outputFramesWritable_ <= 0) return Kyv44Code::NoError;
  }
}

Kyv44StatusCode Kyv44UnitSession::ContinuousInput() {
  if (unit_->GetUnitStatus().inputFrameSamples == 0) return Kyv44Code::NoError;
  while (true) {
    int32_t frames = 0;
    bool wrap = false;
    // Asks the ring for room for up to inputFramesReadable_ frames; frames is what fits
    // contiguously, and wrap marks more room at the ring's start.
    int16_t* start = buffer_.DataInputGetAvailable(inputFramesReadable_, &frames, &wrap);
    // Unlike output, input is not rounded to four frames.
    if (frames <= 0) return Kyv44Code::NoError;
    const Kyv44StatusCode result = ContinuousInputRead(frames, start);
    if (result != 0) return result;
    // Totals and the ring move only after the read succeeds.
    inputFramesReceived_ += static_cast<uint64_t>(frames);
    buffer_.DataInputWrite(frames);
    inputFramesReadable_ -= frames;
    if (!wrap || inputFramesReadable_ <= 0) return Kyv44Code::NoError;
  }
}

Kyv44StatusCode Kyv44UnitSession::ContinuousInputRead(int32_t frames, int16_t* data) {
  const int32_t frameBytes = 2 * unit_->GetUnitStatus().inputFrameSamples;
  KYV44_ASSERT(frameBytes > 0);
  int32_t bytes = frames * frameBytes;
  // The largest block is 16384 trimmed to a multiple of four frames, so it holds whole frames;
  // e.g. 3 samples per frame (6 bytes) gives 16384 - 16384 % 24 = 16368.
  const int32_t largest = kLargestTransfer - kLargestTransfer % (4 * frameBytes);
  auto* p = reinterpret_cast<uint8_t*>(data);
  while (bytes >= largest) {
    const Kyv44StatusCode result = ContinuousInputReadBlock(largest, p);
    if (result != 0) return result;
    p += largest;
    bytes -= largest;
  }
  // The remainder, still whole frames, goes as one shorter block.
  return bytes > 0 ? ContinuousInputReadBlock(bytes, p) : Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitSession::ContinuousInputReadBlock(int32_t size, uint8_t* data) {
  Kyv44UnitStatus& status = unit_->GetUnitStatus();
  KYV44_ASSERT(size % (2 * status.inputFrameSamples) == 0);
  // The transfer size is set before each FIFO read, which gets both the exact size and
  // RoundToTransfer_Kyv44 of it.
  const Kyv44StatusCode result = unit_->GetUnitCommand().SetDataTransferSize(&status, size, 0);
  if (result != 0) return result;
  return unit_->GetUnitCommand().FIFORead(&status, size, RoundToTransfer_Kyv44(size), data);
}

Kyv44StatusCode Kyv44UnitSession::ContinuousOutputWrite(int32_t frames, int16_t* data) {
  const int32_t frameBytes = 2 * unit_->GetUnitStatus().outputFrameSamples;
  KYV44_ASSERT(frameBytes > 0);
  int32_t bytes = frames * frameBytes;
  // Same block split as the input side, from the output frame size.
  const int32_t largest = kLargestTransfer - kLargestTransfer % (4 * frameBytes);
  auto* p = reinterpret_cast<uint8_t*>(data);
  while (bytes >= largest) {
    const Kyv44StatusCode result = ContinuousOutputWriteBlock(largest, p);
    if (result != 0) return result;
    p += largest;
    bytes -= largest;
  }
  return bytes > 0 ? ContinuousOutputWriteBlock(bytes, p) : Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitSession::ContinuousOutputWriteBlock(int32_t size, uint8_t* data) {
  Kyv44UnitStatus& status = unit_->GetUnitStatus();
  KYV44_ASSERT(size % (2 * status.outputFrameSamples) == 0);
  const Kyv44StatusCode result = unit_->GetUnitCommand().SetDataTransferSize(&status, size, 0);
  if (result != 0) return result;
  return unit_->GetUnitCommand().FIFOWrite(&status, size, RoundToTransfer_Kyv44(size), data);
}
