/*
 * Decodes the unit's signature and device-information blocks into Kyv44UnitStatus, and turns an
 * acquisition set-up into sequence entries, a control register, frame sizes and the settings bytes
 * the commands send. Block fields are little-endian at fixed byte offsets, and decoding returns
 * the code of the first check that fails. SetupAcquisition validates everything into a local table
 * before touching the struct, so AcquisitionSettings encodes the last accepted set-up.
 */
#include "kyv44/Kyv44UnitStatus.h"

#include <cstring>

namespace {

int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32_Kyv44(p)); }

// Each double is eight little-endian bytes reassembled into 64 bits and bit-copied, so the block's
// byte order does not depend on the host's.
void GetDoubles(const uint8_t* p, double* target, int count) {
  for (int i = 0; i < count; ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(p[8 * i + b]) << (8 * b);
    std::memcpy(&target[i], &bits, sizeof bits);
  }
}

// Copies 31 bytes and terminates, so the 32-byte field is a C string even when the block's text
// fills it.
void CopyText(const uint8_t* p, char (&target)[32]) {
  std::memcpy(target, p, 31);
  target[31] = '\0';
}

// Bits of an input code in the sequence entry, or -1 for a code outside the table.
int32_t InputSlot1Bits(int32_t code) {
  switch (code) {
    case 0: return 0;
    case 1: return 0x04;
    case 3: return 0x05;
    case 5: return 0x06;
    case 7: return 0x07;
    case 10: return 0x40;
    case 11: return 0x80;
    default: return -1;
  }
}

// Second-slot table; codes 10 and 11 give the same bits as in slot 1, and codes 8 and 9 share one
// value.
int32_t InputSlot2Bits(int32_t code) {
  switch (code) {
    case 0: return 0;
    case 2: return 0x20;
    case 4: return 0x28;
    case 6: return 0x30;
    case 8:
    case 9: return 0x38;
    case 10: return 0x40;
    case 11: return 0x80;
    default: return -1;
  }
}

// Output selection 0..7 of a slot code, or -1.
int32_t OutputSelection(int32_t code) {
  // Code 0 selects 7, and codes 1..7 select 0..6, e.g. code 3 gives 2.
  if (code == 0) return 7;
  if (code >= 1 && code <= 7) return code - 1;
  return -1;
}

}  // namespace

void Kyv44UnitStatus::Reset() {
  // Clears the status and identity text only; FIFO sizes, calibration and the acquisition set-up
  // keep their values.
  unitStatus = Kyv44UnitCode::Ready;
  unlock = false;
  portEEnable = false;
  unitSerialNumber[0] = '\0';
  deviceSerialNumber[0] = '\0';
  description[0] = '\0';
  unitIndex = 0;
}

void Kyv44UnitStatus::EEPROMSetDefaultState() {
  // Fixed values used when no EEPROM is decoded: one unit, FIFO sizes of 0x40000, a delay of 1,
  // and the same scale and offset on every channel.
  std::strcpy(unitSerialNumber, "0123456789ABCDE");
  std::strcpy(deviceSerialNumber, "0123456789ABCDE");
  std::strcpy(description, "VEXA KYV44 (default)");
  model = 1;
  unitCount = 1;
  unitIndex = 0;
  inputFifoSize = 0x40000;
  outputFifoSize = 0x40000;
  sequenceCounterDelay = 1;
  for (int i = 0; i < 9; ++i) {
    inputScale[i] = 0.000625;
    inputOffset[i] = -10.24;
  }
  for (int i = 0; i < 5; ++i) {
    outputScale[i] = 0.000625;
    outputOffset[i] = -10.24;
  }
}

int32_t Kyv44UnitStatus::SignatureReadDecode(const uint8_t* block, int32_t size) {
  KYV44_ASSERT(block != nullptr);
  KYV44_ASSERT(size >= 12);
  // Only the four magic bytes are checked; on a mismatch nothing is stored.
  if (std::memcmp(block, "VEXA", 4) != 0) return Kyv44UnitCode::NoMagic;
  deviceInformationLocation = GetU16_Kyv44(block + 4);
  deviceInformationLength = GetU16_Kyv44(block + 6);
  timerUnit = GetU16_Kyv44(block + 8);
  firmwareVersion = block[10];
  logicVersion = block[11];
  return Kyv44UnitCode::Ready;
}

int32_t Kyv44UnitStatus::EEPROMDecode(const uint8_t* block, int32_t size) {
  KYV44_ASSERT(block != nullptr);
  KYV44_ASSERT(size >= KYV44_DEVICE_INFORMATION_SIZE);
  // The length byte is read as signed, so values above 127 fail the lower bound as negatives.
  const int32_t length = static_cast<int8_t>(block[0]);
  if (length < 26) return 4;
  if (length > 32) return 5;
  if (length % 2 != 0) return 6;
  if (block[1] != 3) return 8;
  // The serial is length/2 - 1 UTF-16 characters, 12 to 15 for even lengths 26 to 32; e.g. 32
  // gives 15, leaving the last byte of serial[16] as terminator.
  const int32_t characters = length / 2 - 1;
  char serial[16] = {};
  for (int32_t i = 0; i < characters; ++i) {
    const uint16_t c = GetU16_Kyv44(block + 2 + 2 * i);
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'Z';
    // Only digits and capital letters pass; if any character fails, the stored serial is left
    // untouched.
    if (!digit && !letter) return 9;
    serial[i] = static_cast<char>(c);
  }
  std::memcpy(unitSerialNumber, serial, sizeof serial);
  CopyText(block + 32, deviceSerialNumber);
  CopyText(block + 64, description);
  // Each numeric field is stored before it is checked, so a failure leaves it and every earlier
  // field updated; codes 10 to 18 follow the order of the checks.
  model = GetI32(block + 96);
  if (model < 0) return 10;
  if (model > 1) return 11;
  unitCount = GetI32(block + 100);
  if (unitCount <= 0) return 12;
  unitIndex = GetI32(block + 104);
  if (unitIndex < 0) return 13;
  if (unitIndex >= unitCount) return 14;
  inputFifoSize = GetI32(block + 108);
  if (inputFifoSize <= 0) return 15;
  outputFifoSize = GetI32(block + 112);
  if (outputFifoSize <= 0) return 16;
  sequenceCounterDelay = GetI32(block + 116);
  if (sequenceCounterDelay < 0) return 17;
  // e.g. a delay of 101 fails here with 18.
  if (sequenceCounterDelay > 100) return 18;
  // Calibration tables lie back to back: 9 doubles at 128, 9 at 200, 5 at 272 and 5 at 312.
  GetDoubles(block + 128, inputScale, 9);
  GetDoubles(block + 200, inputOffset, 9);
  GetDoubles(block + 272, outputScale, 5);
  GetDoubles(block + 312, outputOffset, 5);
  return Kyv44UnitCode::Ready;
}

Kyv44StatusCode Kyv44UnitStatus::SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                                                  const int32_t* input_slot_2,
                                                  const int32_t* output_slot_1,
                                                  const int32_t* output_slot_2,
                                                  int32_t sampling_interval, int32_t trigger_mode) {
  // Count and interval are checked before any slot, and the interval must be at least the count.
  if (sequence_count < 1 || sequence_count > KYV44_MAXIMUM_SEQUENCE_COUNT) return Kyv44Code::InvalidSequence;
  if (sampling_interval < sequence_count) return Kyv44Code::InvalidInterval;
  KYV44_ASSERT(input_slot_1 != nullptr && input_slot_2 != nullptr);
  KYV44_ASSERT(output_slot_1 != nullptr && output_slot_2 != nullptr);
  int32_t entries[KYV44_MAXIMUM_SEQUENCE_COUNT];
  int32_t inputs = 0;
  int32_t outputs = 0;
  bool multiplexer = false;
  bool seen8 = false;
  bool seen9 = false;
  for (int32_t i = 0; i < sequence_count; ++i) {
    const int32_t in1 = InputSlot1Bits(input_slot_1[i]);
    const int32_t in2 = InputSlot2Bits(input_slot_2[i]);
    const int32_t out1 = OutputSelection(output_slot_1[i]);
    const int32_t out2 = OutputSelection(output_slot_2[i]);
    // Any code outside its table refuses the whole sequence.
    if (in1 < 0 || in2 < 0 || out1 < 0 || out2 < 0) return Kyv44Code::InvalidSequence;
    // Codes 8 and 9 cannot both occur in the second input slot of one sequence; code 8 also turns
    // on the multiplexer bit 0x20 of the control register.
    if (input_slot_2[i] == 8) {
      if (seen9) return Kyv44Code::Ad7Conflict;
      seen8 = true;
      multiplexer = true;
    } else if (input_slot_2[i] == 9) {
      if (seen8) return Kyv44Code::Ad7Conflict;
      seen9 = true;
    }
    // Each nonzero code adds one sample to that direction's frame.
    inputs += (input_slot_1[i] != 0) + (input_slot_2[i] != 0);
    outputs += (output_slot_1[i] != 0) + (output_slot_2[i] != 0);
    // e.g. input codes 1 and 2 with output codes 0 and 2 give 0x04 | 0x20 | 7 << 8 | 1 << 12 =
    // 0x1724.
    entries[i] = in1 | in2 | (out1 << 8) | (out2 << 12);
  }
  int32_t control = multiplexer ? 0x20 : 0;
  // Trigger mode 0 sets bit 0x02, mode 1 sets bit 0x04, and any other mode is refused before the
  // struct changes.
  if (trigger_mode == 0) {
    control |= 0x02;
  } else if (trigger_mode == 1) {
    control |= 0x04;
  } else {
    return Kyv44Code::InvalidTrigger;
  }
  int32_t interval = 0;
  // An interval longer than the sequence sets bit 0x10 and stores the difference plus one, e.g. 10
  // for a sequence of 4 stores 7; equal values leave both clear.
  if (sampling_interval > sequence_count) {
    control |= 0x10;
    interval = sampling_interval - sequence_count + 1;
  }
  // The struct changes only from here on, after every check has passed; unused entries are 0xFFFF.
  for (int32_t i = 0; i < KYV44_MAXIMUM_SEQUENCE_COUNT; ++i) {
    sequenceEntries[i] = i < sequence_count ? entries[i] : 0xFFFF;
  }
  inputFrameSamples = inputs;
  outputFrameSamples = outputs;
  // FIFO capacity in frames, e.g. 0x40000 samples over 3 per frame gives 87381; 0 when the
  // direction has no slots.
  inputFifoFrames = inputs > 0 ? inputFifoSize / inputs : 0;
  outputFifoFrames = outputs > 0 ? outputFifoSize / outputs : 0;
  controlRegister = control;
  frameInterval = interval;
  return Kyv44Code::NoError;
}

void Kyv44UnitStatus::AcquisitionSettings(uint8_t* out, int32_t write_frames, int32_t read_frames) const {
  KYV44_ASSERT(out != nullptr);
  // Bytes 0..7 carry the read and write byte counts at 2 bytes per sample, and bytes 8..9 carry
  // frameInterval.
  PutU32_Kyv44(out + 0, static_cast<uint32_t>(read_frames * inputFrameSamples * 2));
  PutU32_Kyv44(out + 4, static_cast<uint32_t>(write_frames * outputFrameSamples * 2));
  PutU16_Kyv44(out + 8, static_cast<uint32_t>(frameInterval));
  for (int32_t i = 0; i < KYV44_MAXIMUM_SEQUENCE_COUNT; ++i) {
    // Entries are stored backwards: entry 0 at bytes 24..25, and each later one two bytes lower.
    PutU16_Kyv44(out + 24 - 2 * i, static_cast<uint32_t>(sequenceEntries[i]));
  }
  // Bytes 26..29 hold the larger frame count, 30..33 are zero, and byte 34 is the control
  // register.
  PutU32_Kyv44(out + 26, static_cast<uint32_t>(read_frames > write_frames ? read_frames : write_frames));
  PutU32_Kyv44(out + 30, 0);
  out[34] = static_cast<uint8_t>(controlRegister);
}
