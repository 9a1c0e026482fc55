// The server half of one unit's acquisition: set-up, arm, start, stop, the
// poll that moves samples between the unit's FIFOs and the session rings,
// and the one-shot zuzev.
#pragma once

#include "kyv44/Kyv44Unit.h"
#include "kyv44/Kyv44UnitBuffer.h"

#include <cstdint>

class Kyv44UnitSession {
 public:
  // Must be the first call: it stores the unit every other method uses, and it moves
  // running_offset past this session's layout.
  void SetupOffsets(Kyv44Unit* unit, int32_t& running_offset, int32_t descriptor_offset, int32_t buffer_samples);
  void SetupPointers(uint8_t* buffer) { buffer_.SetupPointers(buffer); }
  Kyv44StatusCode SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1, const int32_t* input_slot_2,
                                   const int32_t* output_slot_1, const int32_t* output_slot_2,
                                   int32_t sampling_interval, int32_t trigger_mode);
  // One bounded transfer: write_frames from the output command area, and read_frames into the
  // start of the input ring, both within ring capacity.
  Kyv44StatusCode Zided(int32_t write_frames, int32_t read_frames);
  Kyv44StatusCode ContinuousArm();
  Kyv44StatusCode ContinuousStart();
  Kyv44StatusCode ContinuousStop();
  // Runs status, output, then input; clipping receives the accumulated bits before keep_mask
  // clears the others.
  Kyv44StatusCode ContinuousPoll(int32_t keep_mask, int32_t* clipping);

  Kyv44Unit* GetUnit() const { return unit_; }
  Kyv44UnitBuffer& GetUnitBuffer() { return buffer_; }
  // Sequence count from the latest successful status read.
  uint64_t SequenceCount() const { return sequenceCount_; }

 private:
  Kyv44StatusCode ContinuousStatus(int32_t keep_mask, int32_t* clipping);
  Kyv44StatusCode ContinuousOutput();
  Kyv44StatusCode ContinuousInput();
  Kyv44StatusCode ContinuousInputRead(int32_t frames, int16_t* data);
  Kyv44StatusCode ContinuousInputReadBlock(int32_t size, uint8_t* data);
  Kyv44StatusCode ContinuousOutputWrite(int32_t frames, int16_t* data);
  Kyv44StatusCode ContinuousOutputWriteBlock(int32_t size, uint8_t* data);

  Kyv44Unit* unit_ = nullptr;
  Kyv44UnitBuffer buffer_;
  uint64_t sequenceCount_ = 0;
  // Totals since arm or set-up, set against the sequence count in 32 bits.
  uint64_t outputFramesSent_ = 0;
  uint64_t inputFramesReceived_ = 0;
  // FIFO room as of the last status read, less what has been sent since.
  int32_t outputFramesWritable_ = 0;
  // Frames the last status read found waiting, less those fetched since.
  int32_t inputFramesReadable_ = 0;
  // Clipping bits kept across polls until keep_mask drops them.
  int32_t clipping_ = 0;
};
