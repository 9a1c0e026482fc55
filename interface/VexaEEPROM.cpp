// Serial EEPROM transactions built in memory and played as one
// stimulate-and-sample: SPI page reads, writes with verification and chip
// erase; 93C46 byte writes, text reads and the self-test, over a sampled
// input or, on the JVT21, bit by bit through the clipping flag.
#include "interface/VexaEEPROM.h"

#include "interface/ADMeasure.h"

#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Holds the first failure code of the current operation. Fail never overwrites a code already set,
// and each public operation resets it to kNoError_VexaEEPROM before it starts.
uint8_t Error_VexaEEPROM = 0;

namespace {

// Bit 10 is the small EEPROMs' chip-select line. It is set in the line states of every
// small-EEPROM instruction, and dropping it ends an instruction.
constexpr uint16_t kSmallChipSelect = 0x0400;
// Seconds WaitUntilReady keeps polling the data-out line before it fails with
// kNotReady_VexaEEPROM.
constexpr double kReadyTimeout = 0.1;
// Longest text read from or written to a small EEPROM. Text buffers of kMaxText + 1 bytes leave
// room for a terminating zero.
constexpr int32_t kMaxText = 127;

// Page EEPROM instructions and their trigger markers in test mode.
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kChipErase = 0xC7;

// The one transaction all operations build and play: output words, the input words sampled during
// the play, and the line layout SetupTransaction_VexaEEPROM chose. Every line state takes two
// words, so `count` is always even.
struct Transaction {
  int16_t out[kTransactionWords_VexaEEPROM] = {};
  int16_t in[kTransactionWords_VexaEEPROM] = {};
  int32_t count = 0;
  // Starts as true and becomes true again after each play, so AddLineState refuses words until
  // ResetTransaction_VexaEEPROM opens a new transaction.
  bool sent = true;
  int32_t writeChannel = 0;
  int32_t readChannel = 0;
  // Seconds per output word. One line state lasts two intervals.
  double interval = 10e-6;
  // Extra words skipped before the first read bit is decoded: 2 on the JVT23 and 1 on other
  // interfaces for page EEPROMs, 0 for small EEPROMs.
  int32_t readOffset = 0;
  // Bit of each sampled input word that carries the EEPROM's data-out line.
  int32_t dataOutBit = 0;
  uint16_t clock = 0x0200;
  uint16_t dataIn = 0x0100;
  // Bits ORed into every output word: 0xC000 on the JVT21, 0x4000 elsewhere.
  uint16_t always = 0x4000;
  // False only for small EEPROMs on the JVT21, whose data-out is read through the clipping flag
  // instead of a sampled input.
  bool sampleInput = false;
  bool jvt21 = false;
  bool selectPerByte = true;
};

Transaction t;

bool Failed() {
  return Error_VexaEEPROM != kNoError_VexaEEPROM;
}

// Keeps the first failure, so the reported code names the step that broke and not a later
// consequence.
void Fail(uint8_t code) {
  if (!Failed()) Error_VexaEEPROM = code;
}

uint8_t TestLevel() {
  return TestWriteMode_ADMeasure;
}

// The 1 ms wait follows every switch, even when no select procedure is given, so the timing does
// not depend on the caller.
void Select(SelectProc_VexaEEPROM select, bool on) {
  if (select != nullptr) select(on);
  Wait_VexaBoards(0.001);
}

void State(uint16_t lines) {
  AddLineState_VexaEEPROM(lines);
}

// Line mode 3 (probe selector) always uses bit 14, whatever the interface. Otherwise the bit
// depends on the interface type, and any type not listed, the JVT21 included, uses bit 0.
int32_t DataOutBit(InterfaceType type, int32_t lineMode) {
  if (lineMode == 3) return 14;
  switch (type) {
    case InterfaceType::Jvt23: return 15;
    case InterfaceType::Kyv3200: return 1;
    case InterfaceType::Kyv44: return 12;
    default: return 0;
  }
}

// An index outside the played words reads as 0. A decode that runs past the end yields zero bits
// instead of reading outside the samples.
bool SampleBit(int32_t index) {
  if (index < 0 || index >= t.count) return false;
  return ((static_cast<uint16_t>(t.in[index]) >> t.dataOutBit) & 1) != 0;
}

// Decodes most significant bit first. Each bit is one line state with the clock low and one with
// it high, four words in all. Bits therefore sit 4 words apart and a byte spans 32: bit 0 at
// `index`, bit 7 at `index` + 28.
uint8_t DecodeByte(int32_t index) {
  uint32_t byte = 0;
  for (int32_t bit = 0; bit < 8; ++bit, index += 4) byte = (byte << 1) | (SampleBit(index) ? 1u : 0u);
  return static_cast<uint8_t>(byte);
}

// Byte k is taken at dataStart + readOffset + 32k. With readOffset 2, byte 1 of a read starting at
// word 130 begins at word 164.
void Decode(int32_t dataStart, uint8_t* bytes, int32_t count) {
  for (int32_t k = 0; k < count; ++k) bytes[k] = DecodeByte(dataStart + t.readOffset + 32 * k);
}

// to_chars may use at most 15 characters, which leaves the last byte for the terminator. Any int32
// fits in 11.
void AppendNumber(StrVar text, int32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = '\0';
  Concat_Strings(text, StrRef::FromC(digits));
}

// Builds prefix plus the current error number, for example "...error: 4" after a failed play.
void FailureMessage(StrVar message, const char* prefix) {
  Assign_Strings(message, StrRef::FromC(prefix));
  AppendNumber(message, Error_VexaEEPROM);
}

// ---- Page EEPROMs -------------------------------------------------------------

void SpiByte(uint8_t byte) {
  // Sends the most significant bit first. Each bit is data with the clock low, then the same data
  // with the clock high, so a byte is 32 words and matches the spacing DecodeByte expects.
  for (int32_t bit = 7; bit >= 0; --bit) {
    const uint16_t d = ((byte >> bit) & 1) != 0 ? t.dataIn : 0;
    State(d);
    State(d | t.clock);
  }
}

// In test mode a distinct bit per instruction marks the transaction's first word, so the trigger
// shows which instruction is playing. Unknown instructions get no marker.
uint16_t Marker(uint8_t instruction) {
  switch (instruction) {
    case kWriteEnable: return 1u << 2;
    case kWrite: return 1u << 4;
    case kWriteDisable: return 1u << 3;
    case kRead: return 1u << 5;
    case kChipErase: return 1u << 6;
    default: return 0;
  }
}

// One selected transaction; `dataStart` receives where read clocks begin.
bool PageTransaction(uint8_t instruction, bool withAddress, uint32_t address, const uint8_t* data, int32_t dataCount,
                     int32_t readCount, SelectProc_VexaEEPROM select, int32_t& dataStart) {
  // After an earlier failure every later transaction does nothing, so a multi-step write stops at
  // the broken step.
  if (Failed()) return false;
  Select(select, true);
  ResetTransaction_VexaEEPROM();
  State(0);
  // Only the first word of the leading pair is marked, so the marker lasts one sample interval.
  if (TestLevel() > 2) t.out[0] = static_cast<int16_t>(static_cast<uint16_t>(t.out[0]) | Marker(instruction));
  SpiByte(instruction);
  if (withAddress) {
    SpiByte(static_cast<uint8_t>(address >> 16));
    SpiByte(static_cast<uint8_t>(address >> 8));
    SpiByte(static_cast<uint8_t>(address));
  }
  // Capacity check: a full 256-byte page is 2 + 4 × 32 + 256 × 32 + 2 = 8324 words, inside
  // kTransactionWords_VexaEEPROM (8352).
  for (int32_t i = 0; i < dataCount; ++i) SpiByte(data[i]);
  // Word index where the read clocks start. After the leading state (2 words), the instruction and
  // a 3-byte address (128 words), a read's dataStart is 130.
  dataStart = t.count;
  // Read clocks keep data-in low: eight clock pulses per byte, shaped like SpiByte so DecodeByte
  // finds the bits at the same spacing.
  for (int32_t i = 0; i < readCount * 8; ++i) {
    State(0);
    State(t.clock);
  }
  State(0);
  PlayTransaction_VexaEEPROM();
  // The select is released even when the play failed. The result comes from the error state.
  Select(select, false);
  return !Failed();
}

// The first failing check sets the code. A count of 0 with null data is accepted.
bool CheckPage(uint32_t address, int32_t count, const void* data) {
  if (address % kPageSize_VexaEEPROM != 0) {
    Fail(kNotPageAligned_VexaEEPROM);
  } else if (count < 0 || count > kPageSize_VexaEEPROM) {
    Fail(kPageTooLong_VexaEEPROM);
  } else if (count > 0 && data == nullptr) {
    Fail(kMisuse_VexaEEPROM);
  }
  return !Failed();
}

// Three transactions in order: write enable, then the write with address and data, then write
// disable. The pauses are 1 ms, 6 ms and 1 ms. Without the enable first, the write instruction
// would not be accepted by the EEPROM's command set.
bool WritePage(uint32_t address, const uint8_t* data, int32_t count, SelectProc_VexaEEPROM select) {
  if (!CheckPage(address, count, data)) return false;
  int32_t start = 0;
  if (!PageTransaction(kWriteEnable, false, 0, nullptr, 0, 0, select, start)) return false;
  Wait_VexaBoards(0.001);
  if (!PageTransaction(kWrite, true, address, data, count, 0, select, start)) return false;
  Wait_VexaBoards(0.006);
  if (!PageTransaction(kWriteDisable, false, 0, nullptr, 0, 0, select, start)) return false;
  Wait_VexaBoards(0.001);
  return true;
}

// Decode reads t.in from this read's play, so it must run before any other transaction is played.
bool ReadPage(uint32_t address, uint8_t* data, int32_t count, SelectProc_VexaEEPROM select, int32_t& dataStart) {
  if (!CheckPage(address, count, data)) return false;
  if (!PageTransaction(kRead, true, address, nullptr, 0, count, select, dataStart)) return false;
  Wait_VexaBoards(0.001);
  Decode(dataStart, data, count);
  return true;
}

// Test mode: the first byte as decoded around the read offset, to tune it.
void WriteOffsetProbe(int32_t dataStart) {
  WriteString_TermIO("EEPROM page:");
  for (int32_t k = -4; k <= 4; ++k) {
    WriteInt_TermIO(k, 5);
    Write_TermIO(':');
    WriteInt_TermIO(DecodeByte(dataStart + t.readOffset + k), 4);
  }
  WriteLn_TermIO();
}

// Compares the caller's bytes of one page; lists differences in test mode.
bool ComparePage(const uint8_t* written, const uint8_t* read, int32_t count, int32_t firstIndex, uint32_t address) {
  // At test level 2 or lower it stops at the first difference. Above that it lists up to 10
  // differences, each by position in the caller's data and by EEPROM address, then prints "and
  // more".
  int32_t listed = 0;
  bool equal = true;
  for (int32_t k = 0; k < count; ++k) {
    if (written[k] == read[k]) continue;
    equal = false;
    if (TestLevel() <= 2) break;
    if (listed == 10) {
      WriteString_TermIO("          and more... ");
      WriteLn_TermIO();
      break;
    }
    ++listed;
    WriteString_TermIO("compare error: ");
    WriteInt_TermIO(firstIndex + k, 4);
    WriteString_TermIO(" -> ");
    WriteInt_TermIO(static_cast<int32_t>(address) + k, 6);
    WriteString_TermIO(" - ");
    WriteInt_TermIO(written[k], 4);
    WriteString_TermIO(" / ");
    WriteInt_TermIO(read[k], 4);
    WriteLn_TermIO();
  }
  return equal;
}

// ---- Small EEPROMs ------------------------------------------------------------

// A bit over a sampled input: (C+D), (C+D+K) or (C), (C+K).
void SampledBits(uint32_t value, int32_t bits) {
  // Sends the low `bits` of `value`, most significant first, with chip select held high in every
  // state: 4 words per bit, as DecodeByte expects.
  for (int32_t i = bits - 1; i >= 0; --i) {
    const uint16_t d = kSmallChipSelect | (((value >> i) & 1) != 0 ? t.dataIn : 0);
    State(d);
    State(d | t.clock);
  }
}

// A bit through the clipping flag: (C), (C+D), (C+D+K), (C+K), (C) or
// (C), (C+K), (C).
void ClipBits(uint32_t value, int32_t bits) {
  // A 1 bit takes five line states (10 words) and a 0 bit three (6 words). Data-in is raised only
  // around the clock pulse of a 1, and each bit ends with the clock low.
  for (int32_t i = bits - 1; i >= 0; --i) {
    State(kSmallChipSelect);
    if (((value >> i) & 1) != 0) {
      State(kSmallChipSelect | t.dataIn);
      State(kSmallChipSelect | t.dataIn | t.clock);
    }
    State(kSmallChipSelect | t.clock);
    State(kSmallChipSelect);
  }
}

// A 93C46 instruction of 10 bits: the start bit 1, a 2-bit opcode and a 7-bit address. Opcode 0
// with address 0x60 (top bits 11) enables writing, opcode 0 with address 0 disables it, 1 writes
// and 2 reads.
void Instruction(void (*bits)(uint32_t, int32_t), uint32_t opcode, uint32_t address) {
  bits(1, 1);
  bits(opcode, 2);
  bits(address, 7);
}

// Every reading first waits 10 ms. Off the JVT21 it reads the digital input word of readChannel
// directly.
bool ReadDataLine() {
  Wait_VexaBoards(0.01);
  if (!t.jvt21) return ((ReadDigital_JVT(t.readChannel) >> t.dataOutBit) & 1) != 0;
  // Single clipping readings can be stale: the line counts as 1 only when
  // two readings 10 ms apart agree.
  if ((ReadClippingAndClear_JVT() & 1) == 0) return false;
  Wait_VexaBoards(0.01);
  return (ReadClippingAndClear_JVT() & 1) != 0;
}

// Uses GetTime_VexaBoards, so an installed test clock governs the timeout. Each poll takes at
// least 10 ms, so the 0.1 s allow about ten polls, or about five when the JVT21 needs two
// readings.
bool WaitUntilReady() {
  const double start = GetTime_VexaBoards();
  while (!ReadDataLine()) {
    if (GetTime_VexaBoards() - start > kReadyTimeout) {
      Fail(kNotReady_VexaEEPROM);
      return false;
    }
  }
  return true;
}

bool Play() {
  return PlayTransaction_VexaEEPROM();
}

// Three selected transactions: write enable, the write of address and data ending with chip select
// low, then, once the data line reports ready, write disable. The select stays on while waiting
// for ready.
void WriteByteSampled(uint8_t address, uint8_t data, SelectProc_VexaEEPROM select) {
  Select(select, true);
  ResetTransaction_VexaEEPROM();
  // The chip-select-only states before and after frame each instruction.
  State(kSmallChipSelect);
  Instruction(SampledBits, 0, 0x60);
  State(kSmallChipSelect);
  Play();
  Select(select, false);
  if (Failed()) return;
  Select(select, true);
  ResetTransaction_VexaEEPROM();
  State(kSmallChipSelect);
  Instruction(SampledBits, 1, address);
  SampledBits(data, 8);
  State(kSmallChipSelect);
  State(0);  // the chip select falls: the write cycle begins
  Play();
  Select(select, false);
  if (Failed()) return;
  Select(select, true);
  if (WaitUntilReady()) {
    ResetTransaction_VexaEEPROM();
    State(kSmallChipSelect);
    Instruction(SampledBits, 0, 0);
    State(kSmallChipSelect);
    Play();
  }
  Select(select, false);
}

// Reads `count` bytes from address 0 in one transaction.
void ReadBytesSampled(uint8_t* bytes, int32_t count) {
  // Sequential read from address 0. After the instruction, one clock skips the leading dummy bit
  // the 93C46 sends, then 8 clocks per byte follow as the EEPROM advances its address. For 127
  // bytes this is (11 + 1016) × 4 + 6 = 4114 words.
  ResetTransaction_VexaEEPROM();
  Instruction(SampledBits, 2, 0);
  SampledBits(0, 1);
  const int32_t dataStart = t.count;
  for (int32_t i = 0; i < count; ++i) SampledBits(0, 8);
  State(0);
  State(t.clock);
  State(0);
  // Bytes are decoded only when the play succeeded, and t.readOffset is 0 for small EEPROMs.
  if (Play()) Decode(dataStart, bytes, count);
}

void WriteByteClip(uint8_t address, uint8_t data, SelectProc_VexaEEPROM select) {
  // With selectPerByte, enable and write are separate selected transactions. Without it, they go
  // into one play: separated by a low state, followed by a low state and a chip-select state, with
  // the caller keeping the EEPROM selected.
  const bool perByte = t.selectPerByte;
  if (perByte) Select(select, true);
  ResetTransaction_VexaEEPROM();
  State(0);
  Instruction(ClipBits, 0, 0x60);
  State(0);
  if (perByte) {
    Play();
    Select(select, false);
    Select(select, true);
    ResetTransaction_VexaEEPROM();
  }
  Instruction(ClipBits, 1, address);
  ClipBits(data, 8);
  if (!perByte) {
    State(0);
    State(kSmallChipSelect);
    Play();
  } else {
    Play();
    Select(select, false);
    Select(select, true);
  }
  // Write disable is sent only when the write played and the EEPROM reported ready in time.
  if (!Failed() && WaitUntilReady()) {
    ResetTransaction_VexaEEPROM();
    State(0);
    Instruction(ClipBits, 0, 0);
    State(0);
    Play();
  }
  if (perByte) Select(select, false);
}

// The READ instruction is one play. Then each bit takes two more plays, clock up and clock down,
// with the clipping flag read in between. A byte needs 17 plays and at least 80 ms of reading
// waits.
uint8_t ReadByteClip(uint8_t address, SelectProc_VexaEEPROM select) {
  const bool perByte = t.selectPerByte;
  if (perByte) Select(select, true);
  ResetTransaction_VexaEEPROM();
  State(0);
  Instruction(ClipBits, 2, address);
  Play();
  uint32_t byte = 0;
  for (int32_t bit = 0; bit < 8 && !Failed(); ++bit) {
    ResetTransaction_VexaEEPROM();
    State(kSmallChipSelect);
    State(kSmallChipSelect | t.clock);
    if (!Play()) break;
    byte = (byte << 1) | (ReadDataLine() ? 1u : 0u);
    ResetTransaction_VexaEEPROM();
    State(kSmallChipSelect | t.clock);
    State(kSmallChipSelect);
    Play();
  }
  // Without per-byte select, a final low state drops chip select to end the read.
  if (perByte) {
    Select(select, false);
  } else if (!Failed()) {
    ResetTransaction_VexaEEPROM();
    State(0);
    Play();
  }
  return static_cast<uint8_t>(byte);
}

void WriteByte(uint8_t address, uint8_t data, SelectProc_VexaEEPROM select) {
  if (Failed()) return;
  if (t.jvt21) {
    WriteByteClip(address, data, select);
  } else {
    WriteByteSampled(address, data, select);
  }
}

// On a sampled input the bytes from address 0 through `address` are read in one pass and the last
// one is returned. Addresses up to 127 fit the 128-byte buffer.
uint8_t ReadByteAt(uint8_t address, SelectProc_VexaEEPROM select) {
  if (Failed()) return 0;
  if (t.jvt21) return ReadByteClip(address, select);
  uint8_t bytes[128] = {};
  Select(select, true);
  ReadBytesSampled(bytes, address + 1);
  Select(select, false);
  return bytes[address];
}

// Reads a text of at most `limit` characters into `text`.
void ReadText(StrVar text, SelectProc_VexaEEPROM select, bool singleZero, int32_t limit) {
  Clear_Strings(text);
  // The smallest of the buffer's capacity, 127 and the caller's limit. For example, capacity 255
  // with limit 9 reads at most 9 bytes.
  const int32_t maximum = std::min({text.capacity(), kMaxText, limit});
  if (maximum <= 0) return;
  int32_t length = 0;
  if (!t.jvt21) {
    uint8_t bytes[kMaxText] = {};
    Select(select, true);
    ReadBytesSampled(bytes, maximum);
    Select(select, false);
    if (Failed()) return;
    // The sampled path copies all `maximum` bytes as read and does not search for the zero that
    // ends the text.
    std::memcpy(text.chars, bytes, static_cast<size_t>(maximum));
    length = maximum;
  } else {
    uint8_t previous = 1;
    for (int32_t i = 0; i < maximum; ++i) {
      const uint8_t byte = ReadByteClip(static_cast<uint8_t>(i), select);
      if (Failed()) break;
      if (byte == 0 && (singleZero || i == 0)) break;
      // Two zeros in a row: the first of them ends the text.
      if (byte == 0 && previous == 0) {
        // Example without singleZero: bytes 'A', 0, 0. The first zero is stored with length 2; the
        // second makes the length 1, so the text is "A".
        length = i - 1;
        break;
      }
      text.chars[i] = static_cast<char>(byte);
      length = i + 1;
      previous = byte;
      // Refreshes the wait cursor after every byte, since each byte read through the clipping flag
      // takes tens of milliseconds.
      SetWaitOrWatchCursor_Mouse();
    }
    if (!t.selectPerByte && !Failed()) {
      ResetTransaction_VexaEEPROM();
      State(0);
      Play();
    }
  }
  // The terminator is written only when it fits. A text that fills the whole buffer has none.
  if (length < text.capacity()) text.chars[length] = '\0';
}

bool ReadTextWithCursor(StrVar text, SelectProc_VexaEEPROM select, bool singleZero, int32_t limit) {
  const CursorShape shape = GetCursorShape_Mouse();
  SetWaitOrWatchCursor_Mouse();
  ReadText(text, select, singleZero, limit);
  // Restores the cursor the caller had, whether the read failed or not.
  SetCursorShape_Mouse(shape);
  return !Failed();
}

// The string operations make each byte its own selected transaction.
void SetupSmall(int32_t lineMode, int32_t readChannel, int32_t writeChannel, bool selectPerByte) {
  SetupTransaction_VexaEEPROM(false, lineMode, readChannel, writeChannel);
  t.selectPerByte = selectPerByte;
}

}  // namespace

// Leaves the line masks, read offset, interface flag and per-byte select as they were.
// SetupTransaction_VexaEEPROM sets all of those except the per-byte select, which SetupSmall sets.
void InitModule_VexaEEPROM() {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  t.interval = 10e-6;
  t.sent = true;
  t.count = 0;
  t.dataOutBit = 0;
  t.readChannel = 0;
  t.writeChannel = 0;
  t.sampleInput = false;
}

// Example for a JVT23 page EEPROM in line mode 0: clock 0x0200, data-in 0x0100, data-out bit 15,
// read offset 2, the interface's shortest sample interval, with input sampled. A JVT21 small
// EEPROM instead uses 10-microsecond words, always-bits 0xC000 and no sampled input.
void SetupTransaction_VexaEEPROM(bool page, int32_t lineMode, int32_t readChannel, int32_t writeChannel) {
  const InterfaceType type = GetBoardType_JVT();
  t.jvt21 = type == InterfaceType::Jvt21;
  t.clock = lineMode == 2 ? 0x0002 : 0x0200;
  t.dataIn = lineMode == 2 ? 0x0001 : 0x0100;
  t.always = t.jvt21 ? 0xC000 : 0x4000;
  t.dataOutBit = DataOutBit(type, lineMode);
  t.interval = t.jvt21 ? 10e-6 : MinSamplingTime_JVTBase;
  t.readOffset = page ? (type == InterfaceType::Jvt23 ? 2 : 1) : 0;
  t.sampleInput = page || !t.jvt21;
  t.readChannel = readChannel;
  t.writeChannel = writeChannel;
}

// Opens a new transaction. t.in keeps the previous play's samples until the next play.
void ResetTransaction_VexaEEPROM() {
  t.count = 0;
  t.sent = false;
}

void AddLineState_VexaEEPROM(uint16_t lines) {
  // Refuses after a play, before a reset, or when two more words would pass 8352 words. The
  // failure then makes the next play refuse too.
  if (t.sent || t.count + 2 > kTransactionWords_VexaEEPROM) {
    Fail(kMisuse_VexaEEPROM);
    return;
  }
  const int16_t word = static_cast<int16_t>(static_cast<uint16_t>(lines | t.always));
  t.out[t.count++] = word;
  t.out[t.count++] = word;
}

// Marks the transaction sent before checking the interface. A closed interface or a failed play
// still needs ResetTransaction_VexaEEPROM before the words can be played again.
bool PlayTransaction_VexaEEPROM() {
  if (Failed()) return false;
  if (t.sent || t.count == 0 || t.count > kTransactionWords_VexaEEPROM) {
    Fail(kMisuse_VexaEEPROM);
    return false;
  }
  t.sent = true;
  if (Status_JVT() == InterfaceState::Closed) {
    Fail(kClosed_VexaEEPROM);
    return false;
  }
  const int16_t dac = static_cast<int16_t>(t.writeChannel);
  const int16_t adc = static_cast<int16_t>(t.readChannel);
  const int16_t* outArrays[1] = {t.out};
  int16_t* inArrays[1] = {t.in};
  // With no sampled input, zero input words are requested and t.in is left untouched.
  const int32_t inputs = t.sampleInput ? 1 : 0;
  double interval = t.interval;
  if (!PolyStimAndSample_JVT(1, inputs, t.count, inputs * t.count, kDacOutput_JVT, &dac, &adc, interval, outArrays,
                             inArrays)) {
    Fail(kPlayFailed_VexaEEPROM);
    return false;
  }
  return true;
}

int32_t TransactionCount_VexaEEPROM() {
  return t.count;
}

bool WritePageToEEPROM_VexaEEPROM(uint32_t address, const uint8_t* data, int32_t count, SelectProc_VexaEEPROM select,
                                  int32_t lineMode, int32_t readChannel, int32_t writeChannel) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupTransaction_VexaEEPROM(true, lineMode, readChannel, writeChannel);
  return WritePage(address, data, count, select);
}

bool ReadPageFromEEPROM_VexaEEPROM(uint32_t address, uint8_t* data, int32_t count, SelectProc_VexaEEPROM select,
                                   int32_t lineMode, int32_t readChannel, int32_t writeChannel) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupTransaction_VexaEEPROM(true, lineMode, readChannel, writeChannel);
  int32_t start = 0;
  return ReadPage(address, data, count, select, start);
}

bool WritePagesToEEPROM_VexaEEPROM(uint32_t firstPage, const uint8_t* data, int32_t length,
                                   SelectProc_VexaEEPROM select, int32_t lineMode, int32_t readChannel,
                                   int32_t writeChannel, StrVar message) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  Clear_Strings(message);
  SetupTransaction_VexaEEPROM(true, lineMode, readChannel, writeChannel);
  if (length < 0 || (length > 0 && data == nullptr)) {
    Fail(kMisuse_VexaEEPROM);
    FailureMessage(message, "Writing to EEPROM.failed, error: ");
    return false;
  }
  // Page count rounded up: 300 bytes make 2 pages, the second holding 44 caller bytes.
  const int32_t pages = (length + kPageSize_VexaEEPROM - 1) / kPageSize_VexaEEPROM;
  // Only the caller's bytes are written: a last page shorter than 256 bytes
  // leaves the rest of that page as it was.
  for (int32_t p = 0; p < pages; ++p) {
    const int32_t n = std::min(kPageSize_VexaEEPROM, length - p * kPageSize_VexaEEPROM);
    // Byte address of the page. With firstPage 3, p = 1 writes at 1024.
    const uint32_t address = (firstPage + static_cast<uint32_t>(p)) * kPageSize_VexaEEPROM;
    if (!WritePage(address, data + p * kPageSize_VexaEEPROM, n, select)) {
      FailureMessage(message, "Writing to EEPROM.failed, error: ");
      return false;
    }
  }
  uint8_t page[kPageSize_VexaEEPROM];
  int32_t start = 0;
  if (length <= kPageSize_VexaEEPROM) {
    // For writes of one page or less, another page is read first: byte address 256, or 0 when the
    // write began at page 0. That read is not compared.
    const uint32_t other = firstPage == 0 ? kPageSize_VexaEEPROM : 0;
    if (!ReadPage(other, page, kPageSize_VexaEEPROM, select, start)) {
      FailureMessage(message, "Reading from EEPROM.failed, error: ");
      return false;
    }
  }
  for (int32_t p = 0; p < pages; ++p) {
    const int32_t n = std::min(kPageSize_VexaEEPROM, length - p * kPageSize_VexaEEPROM);
    const uint32_t address = (firstPage + static_cast<uint32_t>(p)) * kPageSize_VexaEEPROM;
    if (!ReadPage(address, page, kPageSize_VexaEEPROM, select, start)) {
      FailureMessage(message, "Reading from EEPROM.failed, error: ");
      return false;
    }
    // Only the caller's n bytes of each page are compared. Position p × 256 + k in the data is
    // reported against the EEPROM address.
    if (!ComparePage(data + p * kPageSize_VexaEEPROM, page, n, p * kPageSize_VexaEEPROM, address)) {
      Fail(kDataDiffer_VexaEEPROM);
      Assign_Strings(message, "Content read back is NOT equal to the written one.");
      return false;
    }
  }
  return true;
}

bool ReadPagesFromEEPROM_VexaEEPROM(uint32_t firstPage, uint8_t* data, int32_t length, SelectProc_VexaEEPROM select,
                                    int32_t lineMode, int32_t readChannel, int32_t writeChannel, StrVar message) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  Clear_Strings(message);
  SetupTransaction_VexaEEPROM(true, lineMode, readChannel, writeChannel);
  if (length < 0 || (length > 0 && data == nullptr)) {
    Fail(kMisuse_VexaEEPROM);
    FailureMessage(message, "Reading from EEPROM failed, error: ");
    return false;
  }
  if (length > 0) std::memset(data, 0, static_cast<size_t>(length));
  // Limits the page number to 24 bits before it is turned into a byte address.
  const uint32_t first = firstPage % (1u << 24);
  const int32_t pages = (length + kPageSize_VexaEEPROM - 1) / kPageSize_VexaEEPROM;
  uint8_t page[kPageSize_VexaEEPROM];
  for (int32_t p = 0; p < pages; ++p) {
    // Whole pages are read; only the caller's bytes are kept, so a length
    // that is not a whole number of pages never writes past the array.
    int32_t start = 0;
    const uint32_t address = (first + static_cast<uint32_t>(p)) * kPageSize_VexaEEPROM;
    if (!ReadPage(address, page, kPageSize_VexaEEPROM, select, start)) {
      FailureMessage(message, "Reading from EEPROM failed, error: ");
      return false;
    }
    const int32_t n = std::min(kPageSize_VexaEEPROM, length - p * kPageSize_VexaEEPROM);
    std::memcpy(data + p * kPageSize_VexaEEPROM, page, static_cast<size_t>(n));
    // In test mode, prints the offset probe for each page read.
    if (TestLevel() > 2) WriteOffsetProbe(start);
  }
  return true;
}

// Write enable, then chip erase, then 10 ms before returning. Both transactions go through the
// same failure stop as page writes.
bool ChipErase_VexaEEPROM(SelectProc_VexaEEPROM select, int32_t lineMode, int32_t readChannel, int32_t writeChannel) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupTransaction_VexaEEPROM(true, lineMode, readChannel, writeChannel);
  int32_t start = 0;
  if (!PageTransaction(kWriteEnable, false, 0, nullptr, 0, 0, select, start)) return false;
  Wait_VexaBoards(0.001);
  if (!PageTransaction(kChipErase, false, 0, nullptr, 0, 0, select, start)) return false;
  Wait_VexaBoards(0.010);
  return true;
}

bool ReadStringFromEEPROM_VexaEEPROM(StrVar text, SelectProc_VexaEEPROM select, bool singleZero, int32_t lineMode,
                                     int32_t readChannel, int32_t writeChannel) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupSmall(lineMode, readChannel, writeChannel, true);
  return ReadTextWithCursor(text, select, singleZero, kMaxText);
}

bool ReadVersionString_VexaEEPROM(StrVar text, SelectProc_VexaEEPROM select, bool, int32_t lineMode,
                                  int32_t readChannel, int32_t writeChannel) {
  // The third argument is ignored: versions always end at the first zero byte.
  constexpr int32_t kVersionLength = 9;
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupSmall(lineMode, readChannel, writeChannel, true);
  if (!t.jvt21) return ReadTextWithCursor(text, select, true, kVersionLength);
  // Single bits can be misread through the clipping flag: two reads in a row
  // must agree.
  for (int32_t pair = 0; pair < 5; ++pair) {
    char first[kVersionLength + 1] = {};
    char second[kVersionLength + 1] = {};
    // Each pair starts without an error, so a failed read in one pair still lets the next pair
    // try. After five pairs that failed or disagreed, the text is cleared and FALSE returned.
    Error_VexaEEPROM = kNoError_VexaEEPROM;
    if (!ReadTextWithCursor(first, select, true, kVersionLength)) continue;
    if (!ReadTextWithCursor(second, select, true, kVersionLength)) continue;
    // Both buffers start zeroed, so comparing them whole also compares what follows the
    // terminator.
    if (std::memcmp(first, second, sizeof first) == 0) {
      Assign_Strings(text, first);
      return true;
    }
  }
  Clear_Strings(text);
  return false;
}

bool WriteStringToEEPROM_VexaEEPROM(StrRef text, SelectProc_VexaEEPROM select, bool singleZero, int32_t lineMode,
                                    int32_t readChannel, int32_t writeChannel) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupSmall(lineMode, readChannel, writeChannel, true);
  // The text runs to its terminating zero, at most 127 characters; the bytes
  // up to and including that zero are written.
  uint8_t bytes[kMaxText + 1] = {};
  int32_t n = 0;
  uint8_t previous = 1;
  while (n < kMaxText) {
    const uint8_t c = n < text.capacity() ? static_cast<uint8_t>(text.chars[n]) : 0;
    // Example "AB" without singleZero: 'A', 'B' and the first zero are collected (n = 3). The loop
    // below writes addresses 0 to 3, adding a second zero. With singleZero, n = 2 and the bytes
    // 'A', 'B', 0 are written.
    if (c == 0 && (singleZero || n == 0 || previous == 0)) break;
    bytes[n] = c;
    previous = c;
    ++n;
  }
  // Also writes bytes[n], the zero after the collected bytes, so the stored text always ends with
  // its terminator.
  for (int32_t a = 0; a <= n && !Failed(); ++a) WriteByte(static_cast<uint8_t>(a), bytes[a], select);
  if (Failed()) return false;
  char back[kMaxText + 1] = {};
  // Reads back at most n characters (the buffer's capacity caps it) and compares the first n bytes
  // with what was written.
  ReadText(StrVar(back, std::min(n, kMaxText)), select, singleZero, n + 1);
  if (Failed()) return false;
  if (std::memcmp(back, bytes, static_cast<size_t>(n)) != 0) Fail(kTextDiffer_VexaEEPROM);
  return !Failed();
}

bool TestEEPROM_VexaEEPROM(SelectProc_VexaEEPROM select, bool selectPerByte, int32_t lineMode, int32_t readChannel,
                           int32_t writeChannel) {
  Error_VexaEEPROM = kNoError_VexaEEPROM;
  SetupSmall(lineMode, readChannel, writeChannel, selectPerByte);
  for (int32_t pass = 0; pass < 2 && !Failed(); ++pass) {
    for (int32_t a = 0; a < 128; ++a) {
      // Pass 0 writes 127 − a and pass 1 writes a. Since 127 is odd, these differ at every
      // address, so each cell is shown to hold two values. Each byte is read back right after its
      // write, and the first mismatch ends the test.
      const uint8_t value = static_cast<uint8_t>(pass == 0 ? 127 - a : a);
      WriteByte(static_cast<uint8_t>(a), value, select);
      const uint8_t back = ReadByteAt(static_cast<uint8_t>(a), select);
      if (Failed()) break;
      if (back != value) {
        Fail(kDataDiffer_VexaEEPROM);
        break;
      }
    }
  }
  return !Failed();
}

