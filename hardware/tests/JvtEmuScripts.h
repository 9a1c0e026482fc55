// Test scripts over the emulated framework: open devices and play one
// output port against one input port, as a stimulate-and-sample would.
#pragma once

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace emu {

// Shorthand for the emulated framework's function table, used by every helper below.
inline const JvtFramework& F() {
  return Framework_JvtEmu();
}

// A JVT21 or JVT23 device record, opened and initialised.
struct JvtBoard {
  JvtEmuFamily family;
  // Zeroed and 8-byte aligned, this buffer serves as the device handle for every call on the
  // board.
  alignas(8) unsigned char record[256] = {};
  void* d() { return record; }

  // Uses EXPECT rather than ASSERT, so a failed open or initialise is reported and the test
  // carries on.
  explicit JvtBoard(JvtEmuFamily f, int32_t number = 0, int32_t mode = 0) : family(f) {
    if (family == JvtEmuFamily::Jvt21) {
      EXPECT_EQ(F().JVT21_Open(d(), number), kJvtOk);
      EXPECT_EQ(F().JVT21_Initialize(d()), kJvtOk);
    } else {
      EXPECT_EQ(F().JVT23_Open(d(), number), kJvtOk);
      EXPECT_EQ(F().JVT23_Initialize(d(), mode), kJvtOk);
    }
  }
  bool j21() const { return family == JvtEmuFamily::Jvt21; }
  int32_t InitAcq() { return j21() ? F().JVT21_InitializeAcquisition(d()) : F().JVT23_InitializeAcquisition(d()); }
  int32_t Sequence(const std::vector<uint16_t>& w) {
    return j21() ? F().JVT21_SetSequence(d(), static_cast<int32_t>(w.size()), w.data())
                 : F().JVT23_SetSequence(d(), static_cast<int32_t>(w.size()), w.data());
  }
  int32_t Interval(int32_t ticks) {
    // The JVT23 call takes a third argument, passed as 0 here.
    return j21() ? F().JVT21_SetSamplingInterval(d(), ticks) : F().JVT23_SetSamplingInterval(d(), ticks, 0);
  }
  int32_t Start(bool output, bool trigger = false) {
    return j21() ? F().JVT21_Start(d(), trigger, output, 1, 1) : F().JVT23_Start(d(), trigger, output, 1, 1);
  }
  int32_t Write(const std::vector<int16_t>& s) {
    return j21() ? F().JVT21_WriteFIFO(d(), static_cast<int32_t>(s.size()), s.data())
                 : F().JVT23_WriteFIFO(d(), static_cast<int32_t>(s.size()), s.data());
  }
  int32_t Read(std::vector<int16_t>& s, int32_t n) {
    // Sizes the buffer to n zeros before the call so the driver has room for exactly n samples.
    s.assign(static_cast<size_t>(n), 0);
    return j21() ? F().JVT21_ReadFIFO(d(), n, s.data()) : F().JVT23_ReadFIFO(d(), n, s.data());
  }
  int32_t Available() {
    // Starts at -1, so a failed query shows up as -1 rather than as an empty FIFO.
    int32_t n = -1;
    EXPECT_EQ(j21() ? F().JVT21_GetFIFOReadAvailable(d(), &n) : F().JVT23_GetFIFOReadAvailable(d(), &n), kJvtOk);
    return n;
  }
  int32_t Overflow() {
    int32_t f = -1;
    EXPECT_EQ(j21() ? F().JVT21_GetFIFOOverflow(d(), &f) : F().JVT23_GetFIFOOverflow(d(), &f), kJvtOk);
    return f;
  }
  int32_t Clipping() {
    int32_t f = -1;
    EXPECT_EQ(j21() ? F().JVT21_IsClipping(d(), &f) : F().JVT23_IsClipping(d(), &f), kJvtOk);
    return f;
  }
  int32_t Stop() { return j21() ? F().JVT21_Stop(d()) : F().JVT23_Stop(d()); }
  // Nanoseconds per sampling-interval tick: 1000 on the JVT21 and 1250 on the JVT23.
  int64_t TickNs() const { return j21() ? 1000 : 1250; }
  // Stale samples at the head of each run: always 5 on the JVT21, 2n + 3 on the JVT23 for n
  // entries (1 entry gives 5, 3 entries give 9).
  int32_t Pipeline(size_t entries) const { return j21() ? 5 : 2 * static_cast<int32_t>(entries) + 3; }

  // Plays `out` through a one-entry sequence word and returns one input
  // sample per output word, the stale pipeline samples dropped.
  std::vector<int16_t> Play(uint16_t word, const std::vector<int16_t>& out, int32_t ticks) {
    EXPECT_EQ(InitAcq(), kJvtOk);
    EXPECT_EQ(Sequence({word}), kJvtOk);
    EXPECT_EQ(Interval(ticks), kJvtOk);
    EXPECT_EQ(Write(out), kJvtOk);
    EXPECT_EQ(Start(true), kJvtOk);
    const int32_t pipeline = Pipeline(1);
    // Runs the clock just long enough for every output word plus the pipeline: with 20 words, 5
    // ticks and a JVT21, that is (20 + 5) × 5 × 1000 = 125000 ns.
    AdvanceClock_EmuClock(static_cast<int64_t>(out.size() + pipeline) * ticks * TickNs());
    std::vector<int16_t> in;
    EXPECT_EQ(Read(in, static_cast<int32_t>(out.size()) + pipeline), kJvtOk);
    EXPECT_EQ(Stop(), kJvtOk);
    // Dropping the stale head leaves exactly out.size() samples, each lined up with the output
    // word played at the same position.
    in.erase(in.begin(), in.begin() + pipeline);
    return in;
  }
};

// JVT21 sequence word of an entry: output d (8 and above: the digital word),
// input a (16 and above: the digital word).
inline uint16_t Jvt21Word(int32_t d, int32_t a) {
  uint16_t w = 0;
  // Bits 0..2 hold (7 − a) mod 8, or bit 5 for the digital input; bits 3..4 hold (3 − d) mod 4, or
  // bit 6 for the digital output. For d = 1 and a = 1 this gives 6 | (2 << 3) = 0x16.
  w |= a < 16 ? static_cast<uint16_t>((7 - a) & 7) : 0x20;
  w |= d < 8 ? static_cast<uint16_t>(((3 - d) & 3) << 3) : 0x40;
  return w;
}

// JVT23 sequence word: d 0..3 analog, 9 amplifier port, 8 user port, -1 none;
// a 0..7 analog, 16 digital input.
inline uint16_t Jvt23Word(int32_t d, int32_t a, bool last = true, bool output = true) {
  // Bits 7..10 hold the input (8 for the digital one); bits 11..13 hold the output code: −1 → 7,
  // 0..3 unchanged, 9 → 4, any other value → 5. For d = 1 and a = 1 this gives 0x80 | 0x800 |
  // 0xC000 = 0xC880.
  uint16_t w = static_cast<uint16_t>((a < 16 ? a : 8) << 7);
  const int32_t code = d < 0 ? 7 : d < 4 ? d : d == 9 ? 4 : 5;
  w |= static_cast<uint16_t>(code << 11);
  if (last) w |= 0x4000;
  // Bit 15 is set only together with bit 14, the last-entry mark.
  if (last && output) w |= 0x8000;
  return w;
}

// An opened, initialised and unlocked KYV3200.
struct Rack {
  void* h = nullptr;
  explicit Rack(int32_t number = 0) {
    EXPECT_EQ(F().JVT_OpenDevice(2, number, 1, &h), kJvtOk);
    JvtInitRecord init{};
    init.constant = kJvtInitConstant;
    EXPECT_EQ(F().JVT_InitDevice(h, &init), kJvtOk);
    // Without the soft key, Start answers kJvtLocked.
    EXPECT_EQ(F().JVT_SetSoftKey(h, kJvtSoftKey), kJvtOk);
  }
  int32_t Set(int32_t channel, int32_t value) {
    JvtChannelData r{};
    // Direction 1 writes `value` to the channel; Get leaves direction at 0, so the same call reads
    // back into `value`.
    r.direction = 1;
    r.channel = static_cast<int16_t>(channel);
    r.value = value;
    return F().JVT_AsyncIO(h, 1, &r);
  }
  int32_t Get(int32_t channel) {
    JvtChannelData r{};
    r.channel = static_cast<int16_t>(channel);
    EXPECT_EQ(F().JVT_AsyncIO(h, 1, &r), kJvtOk);
    return r.value;
  }
  static JvtChannelInfo Info(bool output, int32_t channel, double interval, int32_t ticks, int32_t slot = 1) {
    JvtChannelInfo i{};
    i.direction = output ? 1 : 0;
    i.channel = channel;
    i.kind = output ? 2 : 1;
    i.mode = 0x21;
    i.interval = interval;
    // Each slot after the first adds 5 µs: slot 2 gives 5e-6.
    i.delay = slot > 1 ? (slot - 1) * 5e-6 : 0.0;
    i.ticks = ticks;
    return i;
  }
  // Buffered acquisition of one output against one input: preload, start,
  // run, read one input sample per output word.
  std::vector<int16_t> Play(int32_t outChannel, int32_t inChannel, std::vector<int16_t> out, double interval,
                            int32_t ticks = 1) {
    EXPECT_EQ(F().JVT_ResetChannels(h), kJvtOk);
    JvtChannelInfo infos[2] = {Info(true, outChannel, interval, ticks), Info(false, inChannel, interval, ticks)};
    EXPECT_EQ(F().JVT_SetChannels(h, 2, infos), kJvtOk);
    EXPECT_EQ(F().JVT_UpdateChannels(h), kJvtOk);
    JvtChannelData pre{};
    pre.direction = 1;
    // Command 6 marks the preloaded block as a complete stimulus, so running dry at its end raises
    // no under-run flag.
    pre.command = 6;
    pre.channel = static_cast<int16_t>(outChannel);
    pre.value = static_cast<int32_t>(out.size());
    pre.buffer = out.data();
    EXPECT_EQ(F().JVT_ReadWriteFIFO(h, 1, &pre), kJvtOk);
    JvtStartInfo start{};
    start.preloaded = 1;
    start.options = 0x000A0002;
    EXPECT_EQ(F().JVT_Start(h, &start), kJvtOk);
    // interval / 5e-6 is the number of 5-µs ticks in one frame. For 100 words at 1e-5 with ticks
    // 1, this gives 100 × 2 × 1 × 5000 = 1,000,000 ns.
    AdvanceClock_EmuClock(static_cast<int64_t>(out.size()) * std::llround(interval / 5e-6) * ticks * 5000);
    std::vector<int16_t> in(out.size());
    JvtChannelData rd{};
    rd.channel = static_cast<int16_t>(inChannel);
    rd.value = static_cast<int32_t>(in.size());
    rd.buffer = in.data();
    // Reads exactly one sample per output word with nothing dropped, because the KYV3200 converts
    // within each sample's own frame.
    EXPECT_EQ(F().JVT_ReadWriteFIFO(h, 1, &rd), kJvtOk);
    EXPECT_EQ(F().JVT_Stop(h, 0), kJvtOk);
    return in;
  }
};

}  // namespace emu
