// A signal that numbers the frames of an acquisition, which the emulated
// interfaces put on their analog inputs when asked to: input k converted in
// frame n from the start reads (n + 7919 k) mod 30011 - 15000 units. A
// reader of a recording finds a lost, repeated or misplaced sample by
// checking that every sample follows the one before, and a mixed-up input by
// the frame its first sample names.
#pragma once

#include <cstdint>

inline int16_t Sample_NumberedInput(int32_t input, int64_t frame) {
  return static_cast<int16_t>((frame + int64_t{7919} * input) % 30011 - 15000);
}

// The frame, modulo the signal's period, in which `input` read `sample`.
inline int64_t Frame_NumberedInput(int32_t input, int16_t sample) {
  return ((sample + 15000 - int64_t{7919} * input) % 30011 + 30011) % 30011;
}

// The sample that follows `sample` on the same input.
inline int16_t Next_NumberedInput(int16_t sample) { return static_cast<int16_t>((sample + 15001) % 30011 - 15000); }
