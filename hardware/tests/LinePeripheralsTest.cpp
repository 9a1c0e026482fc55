// The digital-line peripherals reached through the emulated interfaces, with
// line words built from the transport's line table (clock, data-in, chip
// select, the always-set bits) and decoded at the read offsets the transport
// uses per interface.
#include "hardware/JvtEmu.h"

#include "hardware/EmuClock.h"
#include "hardware/tests/JvtEmuScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using emu::F;
using emu::Jvt21Word;
using emu::Jvt23Word;
using emu::JvtBoard;
using emu::Rack;

namespace {

class LinePeripherals : public ::testing::Test {
 protected:
  void SetUp() override { Reset_JvtEmu(); }
  void TearDown() override { Reset_JvtEmu(); }
};

constexpr uint16_t kChipSelect = 0x0400;

// A transaction: every line state is two equal words with the always-set bits.
struct Transaction {
  uint16_t clock = 0x0200;
  uint16_t dataIn = 0x0100;
  uint16_t always = 0x4000;
  std::vector<uint16_t> words;

  Transaction(int32_t lineMode, bool jvt21) {
    if (lineMode == 2) {
      clock = 0x0002;
      dataIn = 0x0001;
    }
    if (jvt21) always |= 0x8000;
  }
  void State(uint16_t v) {
    words.push_back(v | always);
    words.push_back(v | always);
  }
  // Page EEPROM bit: data, then data plus clock.
  void SpiByte(uint8_t b) {
    for (int i = 7; i >= 0; --i) {
      const uint16_t d = ((b >> i) & 1) ? dataIn : 0;
      State(d);
      State(d | clock);
    }
  }
  // Small EEPROM bit with a sampled input: (C+D), (C+D+K) or (C), (C+K).
  void SmallBit(bool one) {
    const uint16_t d = kChipSelect | (one ? dataIn : 0);
    State(d);
    State(d | clock);
  }
  void SmallBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) SmallBit(((value >> i) & 1) != 0);
  }
  std::vector<int16_t> Samples() const { return std::vector<int16_t>(words.begin(), words.end()); }
};

std::vector<uint8_t> Decode(const std::vector<int16_t>& in, size_t start, int32_t offset, int32_t bit, int n) {
  std::vector<uint8_t> bytes;
  size_t i = start + offset;
  for (int k = 0; k < n; ++k) {
    uint8_t b = 0;
    for (int j = 0; j < 8; ++j, i += 4) b = static_cast<uint8_t>((b << 1) | ((in[i] >> bit) & 1));
    bytes.push_back(b);
  }
  return bytes;
}

// A page read: state 0, 03, three address bytes, count x 8 clocks, state 0.
Transaction PageRead(uint32_t address, int count, int32_t lineMode, bool jvt21, size_t& dataStart) {
  Transaction t(lineMode, jvt21);
  t.State(0);
  t.SpiByte(0x03);
  t.SpiByte(static_cast<uint8_t>(address >> 16));
  t.SpiByte(static_cast<uint8_t>(address >> 8));
  t.SpiByte(static_cast<uint8_t>(address));
  dataStart = t.words.size();
  for (int i = 0; i < count; ++i) t.SpiByte(0);
  t.State(0);
  return t;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 3));
  return v;
}

}  // namespace

// ---- Amplifier command port ----

TEST_F(LinePeripherals, CachedCommandsOnTheJvt23AmplifierPort) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  AttachCommandPort_JvtEmu(id, 9);
  JvtBoard board(JvtEmuFamily::Jvt23);
  const uint16_t p = 0xC000 | 0x1234, q = 0xC000 | 0x2D10;
  board.Play(Jvt23Word(9, 16), {int16_t(p), int16_t(p & 0xBFFF), int16_t(p), int16_t(q), int16_t(q & 0xBFFF),
                                int16_t(q), 0x4000},
             4);
  const auto log = CommandLog_JvtEmu(id);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].command, 0x1234);
  EXPECT_EQ(log[1].command, 0x2D10);
  EXPECT_TRUE(log[1].ympPort);
  EXPECT_EQ(DigitalOut_JvtEmu(id, 9), 0x4000);
  EXPECT_EQ(DigitalOut_JvtEmu(id, 8), 0);  // the user port is another word
}

TEST_F(LinePeripherals, CommandsOnTheSharedJvt21Word) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  AttachCommandPort_JvtEmu(id, 9);
  JvtBoard board(JvtEmuFamily::Jvt21);
  const uint16_t d = 0x4000 | 0x0011, e = d | 0x8000;
  const uint16_t p = 0xC000 | 0x0101, q = 0xC000 | 0x0202;
  board.Play(0x60, {int16_t(e), int16_t(p), int16_t(p & 0xBFFF), int16_t(p), int16_t(q), int16_t(q & 0xBFFF),
                    int16_t(q), int16_t(e & 0xFBFF), int16_t(d)},
             10);
  const auto log = CommandLog_JvtEmu(id);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].command, 0x0101);
  EXPECT_EQ(log[1].command, 0x0202);
  EXPECT_EQ(DigitalOut_JvtEmu(id, 8), d);
}

TEST_F(LinePeripherals, Kyv3200ImmediateWordsReachTheCommandPort) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  AttachCommandPort_JvtEmu(id, 9);
  Rack rack;
  const uint16_t w = (0x0ABC & 0x7FFF) | 0x4000;  // YMP4 port word
  for (uint16_t v : {w, uint16_t(w & 0xBFFF), w, uint16_t(0x4000)}) ASSERT_EQ(rack.Set(9, v), kJvtOk);
  const auto log = CommandLog_JvtEmu(id);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].ympPort);
  EXPECT_EQ(log[0].command, 0x0ABC);
}

// ---- TLK19 ----

TEST_F(LinePeripherals, Tlk19AnswersOutputBit15OnInputBit14) {
  for (bool present : {false, true}) {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
    if (present) AttachTlk19_JvtEmu(id, 10, 27);
    Rack rack;
    const uint16_t d = 0x0123;
    ASSERT_EQ(rack.Set(10, d | 0x8000), kJvtOk);
    const bool first = (rack.Get(27) & 0x4000) != 0;
    ASSERT_EQ(rack.Set(10, d & 0x7FFF), kJvtOk);
    const bool second = (rack.Get(27) & 0x4000) != 0;
    EXPECT_EQ(first && !second, present);
  }
}

TEST_F(LinePeripherals, PeripheralsAttachOnlyToDigitalPorts) {
  // A peripheral's ports index the device's digital words: a port the device
  // does not have is refused, and the lines stay as they were.
  struct Case {
    JvtEmuFamily family;
    int32_t out, in;
    bool attached;
  };
  const Case cases[] = {
      {JvtEmuFamily::Jvt21, 8, 16, true},     {JvtEmuFamily::Jvt23, 9, 16, true},
      {JvtEmuFamily::Kyv3200, 10, 27, true},  {JvtEmuFamily::Kyv3200, 13, 27, false},  // one rack
      {JvtEmuFamily::Kyv3200, 10, 16, false}, {JvtEmuFamily::Jvt23, 0, 16, false},     // analog output
      {JvtEmuFamily::Jvt23, 8, 3, false},     {JvtEmuFamily::Jvt21, 99, 16, false},
      {JvtEmuFamily::Jvt21, -1, 16, false},   {JvtEmuFamily::Kyv3200, 8, 32, false},
  };
  for (const Case& c : cases) {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(c.family, 0);
    JvtEmuLines lines;
    lines.outPort = c.out;
    lines.inPort = c.in;
    const std::string what = std::to_string(static_cast<int>(c.family)) + " " + std::to_string(c.out) + " " +
                             std::to_string(c.in);
    EXPECT_EQ(AttachTlk19_JvtEmu(id, c.out, c.in), c.attached) << what;
    EXPECT_EQ(AttachEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, lines), c.attached) << what;
    EXPECT_EQ(AttachEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, lines), c.attached) << what;
    const bool out = c.out >= 8 && c.out < (c.family == JvtEmuFamily::Kyv3200 ? 11 : 10);
    EXPECT_FALSE(AttachYmp4_JvtEmu(id, c.in, 'B')) << "a YMP4 needs the command port first: " << what;
    EXPECT_EQ(AttachCommandPort_JvtEmu(id, c.out), out) << what;
    EXPECT_EQ(AttachYmp4_JvtEmu(id, c.in, 'B'), out && c.attached) << what;
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, true);
  }
  EXPECT_FALSE(AttachCommandPort_JvtEmu(7, 8));  // no such device
  // A refused TLK19 leaves the input a plain echo of its output port.
  Reset_JvtEmu();
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  ASSERT_FALSE(AttachTlk19_JvtEmu(id, 99, 27));
  Rack rack;
  ASSERT_EQ(rack.Set(10, 0x0123), kJvtOk);
  EXPECT_EQ(rack.Get(27), 0x0123);
}

// ---- SPI page EEPROM ----

TEST_F(LinePeripherals, PageEepromReadAtTheTransportsReadOffset) {
  // Read offset 1 after the data start on the KYV3200 (data-out bit 1) and the
  // JVT21 (bit 0), 2 on the JVT23 (bit 15); line mode 3 puts data-out on bit 14.
  struct Case {
    JvtEmuFamily family;
    int32_t lineMode;
    int32_t offset;
    int32_t bit;
  };
  const Case cases[] = {{JvtEmuFamily::Kyv3200, 0, 1, 1}, {JvtEmuFamily::Kyv3200, 2, 1, 1},
                        {JvtEmuFamily::Jvt23, 0, 2, 15},  {JvtEmuFamily::Jvt23, 3, 2, 14},
                        {JvtEmuFamily::Jvt21, 0, 1, 0}};
  for (const Case& c : cases) {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(c.family, 0);
    JvtEmuLines lines;
    lines.lineMode = c.lineMode;
    const bool rack = c.family == JvtEmuFamily::Kyv3200;
    lines.outPort = rack ? 10 : 8;
    lines.inPort = rack ? 27 : 16;
    AttachEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, lines);
    std::vector<uint8_t> memory(131072, 0xFF);
    const auto page = Pattern(256, 3);
    std::copy(page.begin(), page.end(), memory.begin() + 0x300);
    SetEepromMemory_JvtEmu(id, JvtEmuEeprom::SpiPage, memory);

    size_t start = 0;
    const Transaction t = PageRead(0x300, 256, c.lineMode, c.family == JvtEmuFamily::Jvt21, start);
    EXPECT_EQ(t.words.size(), 8324u);  // a page read with its instruction and address
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, true);
    std::vector<int16_t> in;
    if (rack) {
      Rack r;
      in = r.Play(10, 27, t.Samples(), 5e-6);
    } else {
      JvtBoard board(c.family);
      in = board.Play(c.family == JvtEmuFamily::Jvt21 ? Jvt21Word(8, 16) : Jvt23Word(8, 16), t.Samples(),
                      c.family == JvtEmuFamily::Jvt21 ? 10 : 4);
    }
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, false);
    EXPECT_EQ(Decode(in, start, c.offset, c.bit, 256), page) << static_cast<int>(c.family) << " " << c.lineMode;
  }
}

// A data-out line held low reads 0 wherever the chip would drive it.
TEST_F(LinePeripherals, DataLineHeldLowReadsZero) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  JvtEmuLines lines;
  lines.outPort = 10;
  lines.inPort = 27;
  AttachEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, lines);
  std::vector<uint8_t> memory(512, 0xFF);
  const auto page = Pattern(256, 5);
  std::copy(page.begin(), page.end(), memory.begin() + 0x100);
  SetEepromMemory_JvtEmu(id, JvtEmuEeprom::SpiPage, memory);
  Rack rack;
  auto read = [&] {
    size_t start = 0;
    const Transaction t = PageRead(0x100, 256, 0, false, start);
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, true);
    const auto in = rack.Play(10, 27, t.Samples(), 5e-6);
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, false);
    return Decode(in, start, 1, 1, 256);
  };
  SetFault_JvtEmu(id, JvtEmuFault::EepromDataLow, true);
  EXPECT_EQ(read(), std::vector<uint8_t>(256, 0));
  SetFault_JvtEmu(id, JvtEmuFault::EepromDataLow, false);
  EXPECT_EQ(read(), page);
}

TEST_F(LinePeripherals, PageEepromWriteEnableWriteDisableAndChipErase) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  JvtEmuLines lines;
  lines.outPort = 9;
  lines.inPort = 28;
  AttachEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, lines);
  Rack rack;
  auto play = [&](const Transaction& t) {
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, true);
    AdvanceClock_EmuClock(1'000'000);
    const auto in = rack.Play(9, 28, t.Samples(), 5e-6);
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::SpiPage, false);
    return in;
  };
  auto instruction = [](uint8_t code) {
    Transaction t(0, false);
    t.State(0);
    t.SpiByte(code);
    t.State(0);
    return t;
  };
  const auto data = Pattern(256, 11);
  play(instruction(0x06));
  AdvanceClock_EmuClock(1'000'000);
  Transaction write(0, false);
  write.State(0);
  for (uint8_t b : {0x02, 0x00, 0x02, 0x00}) write.SpiByte(b);
  for (uint8_t b : data) write.SpiByte(b);
  write.State(0);
  play(write);
  AdvanceClock_EmuClock(6'000'000);
  play(instruction(0x04));
  const auto memory = EepromMemory_JvtEmu(id, JvtEmuEeprom::SpiPage);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0x200, memory.begin() + 0x300), data);
  EXPECT_EQ(memory[0x1FF], 0xFF);

  size_t start = 0;
  const auto in = play(PageRead(0x200, 256, 0, false, start));
  EXPECT_EQ(Decode(in, start, 1, 1, 256), data);

  // Without write enable the chip erase does nothing; with it everything is FF.
  play(instruction(0xC7));
  EXPECT_EQ(EepromMemory_JvtEmu(id, JvtEmuEeprom::SpiPage)[0x200], data[0]);
  play(instruction(0x06));
  play(instruction(0xC7));
  AdvanceClock_EmuClock(10'000'000);
  EXPECT_EQ(EepromMemory_JvtEmu(id, JvtEmuEeprom::SpiPage)[0x200], 0xFF);
}

// ---- Small 93C46 EEPROM ----

TEST_F(LinePeripherals, SmallEepromTextThroughASampledInput) {
  // Write byte by byte (write enable, write with the closing all-zero state,
  // write disable), then read 8 bytes from address 0 in one transaction and
  // decode at read offset 0.
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtEmuLines lines;  // outPort 8, inPort 16, line mode 0: data-out bit 15
  AttachEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, lines);
  JvtBoard board(JvtEmuFamily::Jvt23);
  auto play = [&](const Transaction& t) {
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, true);
    AdvanceClock_EmuClock(1'000'000);
    const auto in = board.Play(Jvt23Word(8, 16), t.Samples(), 4);
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, false);
    AdvanceClock_EmuClock(1'000'000);
    return in;
  };
  const std::vector<uint8_t> text = {'Y', 'M', 'P', '5', '-', '7', 0, 0};
  for (uint8_t a = 0; a < text.size(); ++a) {
    Transaction enable(0, false);
    enable.State(kChipSelect);
    enable.SmallBit(true);
    enable.SmallBits(0, 2);
    enable.SmallBits(0x60, 7);
    enable.State(kChipSelect);
    play(enable);
    Transaction write(0, false);
    write.State(kChipSelect);
    write.SmallBit(true);
    write.SmallBits(1, 2);
    write.SmallBits(a, 7);
    write.SmallBits(text[a], 8);
    write.State(kChipSelect);
    write.State(0);  // chip select falls: the write cycle starts
    play(write);
    AdvanceClock_EmuClock(10'000'000);
    Transaction disable(0, false);
    disable.State(kChipSelect);
    disable.SmallBit(true);
    disable.SmallBits(0, 9);
    disable.State(kChipSelect);
    play(disable);
  }
  const auto memory = EepromMemory_JvtEmu(id, JvtEmuEeprom::Small93C46);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 8), text);

  Transaction read(0, false);
  read.SmallBit(true);
  read.SmallBits(2, 2);
  read.SmallBits(0, 7);
  read.SmallBit(false);  // one more 0 bit
  const size_t start = read.words.size();
  for (int i = 0; i < 8 * 8; ++i) read.SmallBit(false);
  read.State(0);
  read.State(read.clock);
  read.State(0);
  const auto in = play(read);
  EXPECT_EQ(Decode(in, start, 0, 15, 8), text);
}

TEST_F(LinePeripherals, SmallEepromThroughTheJvt21ClippingFlag) {
  // Each bit is its own group of states; the data line is read through the
  // clipping flag: read and clear, and only a flag set twice 10 ms apart is 1.
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtEmuLines lines;
  AttachEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, lines);
  std::vector<uint8_t> memory(128, 0xFF);
  memory[0] = 'A';
  memory[1] = 0;
  memory[2] = 'B';
  memory[3] = 0x5A;
  SetEepromMemory_JvtEmu(id, JvtEmuEeprom::Small93C46, memory);
  JvtBoard board(JvtEmuFamily::Jvt21);
  auto play = [&](const Transaction& t) { board.Play(0x60, t.Samples(), 10); };
  auto bit = [](Transaction& t, bool one) {
    t.State(kChipSelect);
    if (one) {
      t.State(kChipSelect | t.dataIn);
      t.State(kChipSelect | t.dataIn | t.clock);
    } else {
      t.State(kChipSelect | t.clock);
    }
    t.State(kChipSelect);
  };
  bool twice = true;
  auto readLine = [&] {
    AdvanceClock_EmuClock(10'000'000);
    if (board.Clipping() == 0) return false;
    if (!twice) return true;
    AdvanceClock_EmuClock(10'000'000);
    return board.Clipping() != 0;
  };
  auto readByte = [&](uint8_t address) {
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, true);
    Transaction t(0, true);
    t.State(0);
    bit(t, true);
    bit(t, true);
    bit(t, false);
    for (int i = 6; i >= 0; --i) bit(t, ((address >> i) & 1) != 0);
    play(t);
    uint8_t value = 0;
    for (int k = 0; k < 8; ++k) {
      Transaction rise(0, true);
      rise.State(kChipSelect);
      rise.State(kChipSelect | rise.clock);
      play(rise);
      value = static_cast<uint8_t>((value << 1) | (readLine() ? 1 : 0));
      Transaction fall(0, true);
      fall.State(kChipSelect | fall.clock);
      fall.State(kChipSelect);
      play(fall);
    }
    SelectEeprom_JvtEmu(id, JvtEmuEeprom::Small93C46, false);
    return value;
  };
  EXPECT_EQ(readByte(0), 'A');
  EXPECT_EQ(readByte(1), 0);
  EXPECT_EQ(readByte(2), 'B');
  EXPECT_EQ(readByte(3), 0x5A);
  // The flag latches: a single read still shows the 1 the line has left
  // (the idle line before the read instruction was decoded).
  twice = false;
  EXPECT_EQ(readByte(1), 0x80);
}
