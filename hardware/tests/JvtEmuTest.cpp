#include "hardware/JvtEmu.h"

#include "hardware/EmuClock.h"
#include "hardware/NumberedInput.h"
#include "hardware/tests/JvtEmuScripts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using emu::F;
using emu::Jvt21Word;
using emu::Jvt23Word;
using emu::JvtBoard;
using emu::Rack;

namespace {

class JvtEmu : public ::testing::Test {
 protected:
  void SetUp() override { Reset_JvtEmu(); }
  void TearDown() override { Reset_JvtEmu(); }
};

std::vector<int16_t> Ramp(int n, int16_t step) {
  std::vector<int16_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(i * step));
  return v;
}

std::string Text(int32_t status) {
  char text[256];
  EXPECT_EQ(F().JVT_GetStatusText(nullptr, status, text, 255), kJvtOk);
  return text;
}

}  // namespace

// ---- Opening, initialising, versions, status texts ----

TEST_F(JvtEmu, Jvt21OpensOnlyBoardsThatExistAndOnlyOnce) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0x10001);
  alignas(8) unsigned char a[64], b[64];
  EXPECT_EQ(F().JVT21_GetStructureSize(), 64);
  EXPECT_EQ(F().JVT21_Open(a, 0), kJvtNoDevice);
  EXPECT_EQ(F().JVT23_Open(a, 0x10001), kJvtNoDevice);
  ASSERT_EQ(F().JVT21_Open(a, 0x10001), kJvtOk);
  EXPECT_EQ(F().JVT21_Open(b, 0x10001), kJvtDeviceInUse);
  int32_t n = 0;
  EXPECT_EQ(F().JVT21_GetFIFOReadAvailable(a, &n), kJvtNotInitialized);
  EXPECT_EQ(F().JVT21_Initialize(a), kJvtOk);
  EXPECT_EQ(F().JVT21_GetFIFOReadAvailable(b, &n), kJvtInvalidHandle);
  EXPECT_EQ(F().JVT21_Close(a), kJvtOk);
  EXPECT_EQ(F().JVT21_Initialize(a), kJvtInvalidHandle);
  EXPECT_EQ(F().JVT21_Open(b, 0x10001), kJvtOk);
}

TEST_F(JvtEmu, DriverVersionsForEveryKindOfHandle) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 1);
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  SetDriverVersion_JvtEmu(18, 9);
  JvtBoard board(JvtEmuFamily::Jvt23, 1);
  Rack rack;
  JvtVersionInfo v{};
  ASSERT_EQ(F().JVT_GetVersions(board.d(), &v, 0, 0), kJvtOk);
  EXPECT_EQ(v.major, 18);
  EXPECT_EQ(v.minor, 9);
  v = {};
  ASSERT_EQ(F().JVT_GetVersions(rack.h, &v, 0, 0), kJvtOk);
  EXPECT_EQ(v.major, 18);
  int dummy = 0;
  EXPECT_EQ(F().JVT_GetVersions(&dummy, &v, 0, 0), kJvtInvalidHandle);
}

TEST_F(JvtEmu, StatusTextsAreBoundedAndZeroTerminated) {
  EXPECT_EQ(Text(kJvtOpticalLinkDown), "The optical link to the rack is not up.");
  EXPECT_EQ(Text(kJvtNoConnection), "The interface does not answer.");
  EXPECT_EQ(Text(12345), "Unknown status.");
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(F().JVT21_GetStatusText(nullptr, kJvtOk, small, 4), kJvtOk);
  EXPECT_STREQ(small, "No e");
  EXPECT_EQ(small[5], 'x');
}

TEST_F(JvtEmu, Jvt23BoardModeFifoSizeAndDacShift) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  alignas(8) unsigned char rec[64];
  ASSERT_EQ(F().JVT23_Open(rec, 0), kJvtOk);
  EXPECT_EQ(F().JVT23_Initialize(rec, 3), kJvtInvalidArgument);
  ASSERT_EQ(F().JVT23_Initialize(rec, 0), kJvtOk);
  EXPECT_EQ(F().JVT23_GetFIFOSize(rec), 262144);
  int shift = 0;
  EXPECT_EQ(F().JVT23_SetDACShift(rec, &shift), kJvtWrongMode);
  ASSERT_EQ(F().JVT23_Initialize(rec, 2), kJvtOk);
  EXPECT_EQ(F().JVT23_SetDACShift(rec, &shift), kJvtOk);
  EXPECT_EQ(Status_JvtEmu(id).dacShiftCalls, 1);
  EXPECT_EQ(F().JVT23_SetExternalTriggerMode(rec, 1, 1), kJvtOk);

  SetFifoLength_JvtEmu(id, 0x80000);
  EXPECT_EQ(F().JVT23_GetFIFOSize(rec), 0x80000);
}

// ---- Sequence words and the loop-back ----

TEST_F(JvtEmu, Jvt21SequenceWordsSelectOutputAndInput) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  // bits 0..2 (7 - input) mod 8, bits 3..4 (3 - output) mod 4.
  struct Case {
    int32_t dac, adc;
    uint16_t word;
  };
  const Case cases[] = {{0, 0, 0x1F}, {1, 1, 0x16}, {2, 2, 0x0D}, {3, 3, 0x04}};
  for (const Case& c : cases) {
    ASSERT_EQ(Jvt21Word(c.dac, c.adc), c.word);
    const int16_t level = static_cast<int16_t>(1000 * (c.dac + 1));
    const auto in = board.Play(c.word, std::vector<int16_t>(20, level), 5);
    EXPECT_EQ(DacCode_JvtEmu(id, c.dac), level) << c.dac;
    EXPECT_EQ(in.back(), level) << c.adc;
  }
  // An input without an output in front of it reads 0.
  EXPECT_EQ(board.Play(Jvt21Word(0, 5), std::vector<int16_t>(8, 777), 5).back(), 0);
  // Bit 6: the digital output word; bit 5: the digital input word echoes it.
  const auto in = board.Play(0x60, std::vector<int16_t>(8, 0x1234), 5);
  EXPECT_EQ(DigitalOut_JvtEmu(id, 8), 0x1234);
  EXPECT_EQ(in.back(), 0x1234);
}

TEST_F(JvtEmu, Jvt23SequenceWordsSelectOutputAndInput) {
  // Bits 7..10 the input (8: the digital input word), bits 11..13 the output
  // (0..3 analog, 4 the amplifier port, 5 the user port, 7 none), bit 14 the
  // last entry, bit 15 the last entry with the output on.
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  struct Case {
    uint16_t word;
    int32_t outPort;  // -1: none
    int32_t input;    // 16: the digital input word
  };
  const Case cases[] = {{0xC000, 0, 0},  {0xC880, 1, 1},  {0xD100, 2, 2},  {0xD980, 3, 3},
                        {0xE400, 9, 16}, {0xEC00, 8, 16}, {0x7800, -1, 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int16_t level = static_cast<int16_t>(1000 * (i + 1));
    const auto in = board.Play(c.word, std::vector<int16_t>(8, level), 4);
    if (c.outPort < 0) {
      EXPECT_EQ(DacCode_JvtEmu(id, 0), 1000);  // nothing played: the first case's level holds
      EXPECT_EQ(in.back(), 1000);
    } else if (c.outPort < 4) {
      EXPECT_EQ(DacCode_JvtEmu(id, c.outPort), level) << std::hex << c.word;
      EXPECT_EQ(in.back(), level) << std::hex << c.word;
    } else {
      EXPECT_EQ(DigitalOut_JvtEmu(id, c.outPort), static_cast<uint16_t>(level)) << std::hex << c.word;
      // The digital input word echoes the user port only.
      EXPECT_EQ(in.back(), c.outPort == 8 ? level : 0) << std::hex << c.word;
    }
  }
}

TEST_F(JvtEmu, RackAnswersCarryTheValuesTheBindingTests) {
  // The binding knows a rack whose optical link is down by status 8A513000
  // hex and reads overflow and under-run from FIFO state bits 10000 and
  // 100000 hex.
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  Rack rack;
  SetLinkDownCalls_JvtEmu(id, 1);
  JvtDeviceInfo info{};
  EXPECT_EQ(F().JVT_GetDeviceInfo(rack.h, &info), static_cast<int32_t>(0x8A513000u));
  EXPECT_EQ(F().JVT_GetDeviceInfo(rack.h, &info), 0);
  struct Case {
    JvtEmuFault fault;
    int32_t bits;
  };
  const Case cases[] = {{JvtEmuFault::Overflow, 0x10000}, {JvtEmuFault::Underrun, 0x100000}};
  for (const Case& c : cases) {
    SetFault_JvtEmu(id, c.fault, true);
    ASSERT_EQ(F().JVT_ResetChannels(rack.h), 0);
    const JvtChannelInfo infos[2] = {Rack::Info(true, 0, 1e-5, 1), Rack::Info(false, 0, 1e-5, 1)};
    ASSERT_EQ(F().JVT_SetChannels(rack.h, 2, infos), 0);
    ASSERT_EQ(F().JVT_UpdateChannels(rack.h), 0);
    std::vector<int16_t> out = Ramp(10, 1);
    JvtChannelData pre{};
    pre.direction = 1;
    pre.command = 6;
    pre.value = 10;
    pre.buffer = out.data();
    ASSERT_EQ(F().JVT_ReadWriteFIFO(rack.h, 1, &pre), 0);
    JvtStartInfo start{};
    start.preloaded = 1;
    ASSERT_EQ(F().JVT_Start(rack.h, &start), 0);
    AdvanceClock_EmuClock(10'000 * 5);
    JvtStateQuery q{};
    q.what = 16;
    ASSERT_EQ(F().JVT_GetState(rack.h, &q), 0);
    EXPECT_EQ(q.overflow, c.bits);
    ASSERT_EQ(F().JVT_Stop(rack.h, 0), 0);
    SetFault_JvtEmu(id, c.fault, false);
  }
}

TEST_F(JvtEmu, Jvt21InputSeesTheOutputOfTheEntryBefore) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  const auto out = Ramp(50, 100);
  const auto in = board.Play(Jvt21Word(0, 0), out, 5);
  ASSERT_EQ(in.size(), out.size());
  EXPECT_EQ(in[0], 0);
  for (size_t k = 1; k < in.size(); ++k) EXPECT_EQ(in[k], out[k - 1]) << k;
}

TEST_F(JvtEmu, Jvt23DoubleBufferedOutputAndPipeline) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  const auto out = Ramp(40, 50);
  const auto in = board.Play(Jvt23Word(0, 0), out, 4);
  ASSERT_EQ(in.size(), out.size());
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(in[1], 0);
  for (size_t k = 2; k < in.size(); ++k) EXPECT_EQ(in[k], out[k - 2]) << k;
}

TEST_F(JvtEmu, PipelineSamplesComeFirstAndTheCountIncludesTheConverter) {
  // After InitializeAcquisition the first 5 (JVT21) or 2n + 3 (JVT23, n
  // entries) samples are stale; while running the count is one above what can
  // be read. A run at level 1000 is followed by a run at 2000: the new run
  // delivers the stale pipeline, then the entries that still saw the old
  // output (1 on the JVT21, 2 on the JVT23), then 2000.
  struct Case {
    JvtEmuFamily family;
    std::vector<uint16_t> words;
    int32_t pipeline;
    int32_t lag;
  };
  const Case cases[] = {
      {JvtEmuFamily::Jvt21, {Jvt21Word(0, 0)}, 5, 1},
      {JvtEmuFamily::Jvt21, {Jvt21Word(0, 0), Jvt21Word(0, 0), Jvt21Word(0, 0)}, 5, 1},
      {JvtEmuFamily::Jvt23, {Jvt23Word(0, 0)}, 5, 2},
      {JvtEmuFamily::Jvt23, {Jvt23Word(0, 0, false), Jvt23Word(0, 0, false), Jvt23Word(0, 0)}, 9, 2},
  };
  for (const Case& c : cases) {
    Reset_JvtEmu();
    AddDevice_JvtEmu(c.family, 0);
    JvtBoard board(c.family);
    const int64_t entry = 8 * board.TickNs();
    std::vector<int16_t> in;
    for (int16_t level : {int16_t{1000}, int16_t{2000}}) {
      ASSERT_EQ(board.InitAcq(), kJvtOk);
      ASSERT_EQ(board.Sequence(c.words), kJvtOk);
      ASSERT_EQ(board.Interval(8), kJvtOk);
      ASSERT_EQ(board.Write(std::vector<int16_t>(200, level)), kJvtOk);
      EXPECT_EQ(board.Available(), 0);
      ASSERT_EQ(board.Start(true), kJvtOk);
      AdvanceClock_EmuClock(entry * 99);  // entries 0..99
      EXPECT_EQ(board.Available(), 101);
      EXPECT_EQ(board.Read(in, 101), kJvtNotEnoughData);
      ASSERT_EQ(board.Read(in, 100), kJvtOk);
      ASSERT_EQ(board.Stop(), kJvtOk);
      EXPECT_EQ(board.Available(), 0);  // stopped: no sample in the converter
    }
    int32_t old = 0;
    while (old < 100 && in[old] == 1000) ++old;
    EXPECT_EQ(old, c.pipeline + c.lag) << c.words.size();
    EXPECT_EQ(in[99], 2000);
  }
}

// Numbered, the inputs of a JVT23 read their frame's number in place of the
// loop-back: past the stale pipeline every sample is its input's sample of
// its frame, on every start from frame 0 again; switched off, the inputs
// read their outputs again.
TEST_F(JvtEmu, NumberedInputsReadTheirFramesNumber) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  const std::vector<uint16_t> words = {Jvt23Word(0, 3, false), Jvt23Word(0, 0, false), Jvt23Word(0, 6)};
  const int32_t pipeline = board.Pipeline(words.size());
  constexpr int32_t kFrames = 40;
  for (const bool numbered : {true, true, false}) {
    SetNumberedInputs_JvtEmu(id, numbered);
    ASSERT_EQ(board.InitAcq(), kJvtOk);
    ASSERT_EQ(board.Sequence(words), kJvtOk);
    ASSERT_EQ(board.Interval(4), kJvtOk);
    ASSERT_EQ(board.Write(std::vector<int16_t>(3 * kFrames + pipeline, 1600)), kJvtOk);
    ASSERT_EQ(board.Start(true), kJvtOk);
    AdvanceClock_EmuClock(int64_t{3 * kFrames + pipeline} * 4 * board.TickNs());
    std::vector<int16_t> in;
    ASSERT_EQ(board.Read(in, 3 * kFrames + pipeline), kJvtOk);
    ASSERT_EQ(board.Stop(), kJvtOk);
    for (int32_t m = 0; m < 3 * kFrames; ++m) {
      const int32_t input = m % 3 == 0 ? 3 : m % 3 == 1 ? 0 : 6;
      const int16_t want = numbered ? Sample_NumberedInput(input, m / 3) : input == 0 ? 1600 : 0;
      ASSERT_EQ(in[static_cast<size_t>(pipeline + m)], want) << "sample " << m << (numbered ? " numbered" : "");
    }
  }
}

TEST_F(JvtEmu, Jvt23SequenceEndsAtTheMarkedEntry) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  EXPECT_EQ(board.Sequence({Jvt23Word(0, 0, false)}), kJvtInvalidArgument);
  EXPECT_EQ(board.Sequence({Jvt23Word(0, 9)}), kJvtInvalidArgument);
  EXPECT_EQ(board.Sequence({static_cast<uint16_t>(Jvt23Word(0, 0) | (6 << 11))}), kJvtInvalidArgument);
  // Words after the marked one are not part of the sequence: two entries, so
  // each input is sampled every second entry.
  ASSERT_EQ(board.InitAcq(), kJvtOk);
  ASSERT_EQ(board.Sequence({Jvt23Word(0, 0, false), Jvt23Word(1, 1), Jvt23Word(2, 2)}), kJvtOk);
  ASSERT_EQ(board.Interval(4), kJvtOk);
  ASSERT_EQ(board.Start(false), kJvtOk);
  AdvanceClock_EmuClock(4 * 1250 * 9);  // entries 0..9
  EXPECT_EQ(board.Available(), 11);
}

TEST_F(JvtEmu, Jvt23InputRangesScaleAndClip) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  ModelCellParams wire;
  wire.gain = 0.5;  // the input sees half the output
  SetCell_JvtEmu(id, 0, wire);
  const int32_t ranges[8] = {3, 0, 0, 0, 0, 0, 0, 0};  // gain 10 on input 0
  ASSERT_EQ(F().JVT23_SetRange(board.d(), ranges), kJvtOk);
  const int32_t bad[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(F().JVT23_SetRange(board.d(), bad), kJvtInvalidArgument);

  EXPECT_EQ(board.Clipping(), 0);
  auto in = board.Play(Jvt23Word(0, 0), std::vector<int16_t>(10, 1280), 4);  // 0.4 V out, 0.2 V in
  EXPECT_EQ(in.back(), 6400);
  EXPECT_EQ(board.Clipping(), 0);
  in = board.Play(Jvt23Word(0, 0), std::vector<int16_t>(10, 9600), 4);  // 3 V out, 1.5 V in
  EXPECT_EQ(in.back(), 32767);
  EXPECT_EQ(board.Clipping(), 1);
  EXPECT_EQ(board.Clipping(), 0);  // cleared by the query
}

// ---- FIFOs: capacity, overflow, running dry ----

TEST_F(JvtEmu, Jvt21FifosHoldTheirLengthPlusOne) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  ASSERT_EQ(board.InitAcq(), kJvtOk);
  EXPECT_EQ(board.Write(std::vector<int16_t>(0x3FFF + 1, 1)), kJvtOk);
  EXPECT_EQ(board.Write({1}), kJvtFifoFull);

  ASSERT_EQ(board.InitAcq(), kJvtOk);
  ASSERT_EQ(board.Sequence({Jvt21Word(0, 0)}), kJvtOk);
  ASSERT_EQ(board.Interval(5), kJvtOk);
  ASSERT_EQ(board.Start(false), kJvtOk);
  AdvanceClock_EmuClock(5000LL * 0x3FFF);  // 16384 samples: full, not over
  EXPECT_EQ(board.Overflow(), 0);
  AdvanceClock_EmuClock(5000);
  EXPECT_NE(board.Overflow(), 0);
  EXPECT_EQ(board.Available(), 0x4000 + 1);
}

TEST_F(JvtEmu, OutputRunningDryHoldsTheLastValueQuietly) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  const auto in = board.Play(Jvt21Word(0, 0), {100, 200, 300}, 5);
  EXPECT_EQ(DacCode_JvtEmu(id, 0), 300);
  EXPECT_EQ(Status_JvtEmu(id).underruns, 5 + 1);
  EXPECT_EQ(board.Overflow(), 0);
  EXPECT_EQ(in, (std::vector<int16_t>{0, 100, 200}));
}

TEST_F(JvtEmu, FaultSwitches) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
  JvtBoard board(JvtEmuFamily::Jvt23);
  auto run = [&board] {
    EXPECT_EQ(board.InitAcq(), kJvtOk);
    EXPECT_EQ(board.Sequence({Jvt23Word(0, 0)}), kJvtOk);
    EXPECT_EQ(board.Interval(4), kJvtOk);
    EXPECT_EQ(board.Write(std::vector<int16_t>(100, 5)), kJvtOk);
    EXPECT_EQ(board.Start(true), kJvtOk);
    AdvanceClock_EmuClock(4 * 1250 * 10);
  };
  // Overflow: input lost and flagged.
  SetFault_JvtEmu(id, JvtEmuFault::Overflow, true);
  run();
  EXPECT_EQ(board.Overflow(), kJvtInputOverflow);
  EXPECT_EQ(board.Available(), 1);
  SetFault_JvtEmu(id, JvtEmuFault::Overflow, false);
  // Under-run: written output is lost and the dry output is flagged.
  SetFault_JvtEmu(id, JvtEmuFault::Underrun, true);
  run();
  EXPECT_EQ(Status_JvtEmu(id).outputQueued, 0);
  EXPECT_EQ(board.Overflow(), kJvtOutputUnderrun);
  SetFault_JvtEmu(id, JvtEmuFault::Underrun, false);
  // Input stops: the device runs and answers, but no sample arrives and
  // nothing is flagged; switched off, the input flows again.
  SetFault_JvtEmu(id, JvtEmuFault::InputStops, true);
  run();
  const int32_t stopped = board.Available();
  AdvanceClock_EmuClock(4 * 1250 * 10);
  EXPECT_TRUE(Status_JvtEmu(id).running);
  EXPECT_EQ(board.Available(), stopped);
  EXPECT_EQ(board.Overflow(), 0);
  SetFault_JvtEmu(id, JvtEmuFault::InputStops, false);
  AdvanceClock_EmuClock(4 * 1250 * 10);
  EXPECT_GE(board.Available(), stopped + 10);
  // Lost link: every call answers "no connection".
  SetFault_JvtEmu(id, JvtEmuFault::LinkLost, true);
  int32_t n = 0;
  EXPECT_EQ(F().JVT23_GetFIFOReadAvailable(board.d(), &n), kJvtNoConnection);
  SetFault_JvtEmu(id, JvtEmuFault::LinkLost, false);
  // A device that never answers: the acquisition is gone, calls time out.
  run();
  SetFault_JvtEmu(id, JvtEmuFault::NoAnswer, true);
  EXPECT_FALSE(Status_JvtEmu(id).running);
  EXPECT_EQ(F().JVT23_GetFIFOReadAvailable(board.d(), &n), kJvtTimeout);
  EXPECT_EQ(F().JVT23_Stop(board.d()), kJvtTimeout);
  SetFault_JvtEmu(id, JvtEmuFault::NoAnswer, false);
  EXPECT_EQ(F().JVT23_Stop(board.d()), kJvtOk);
}

TEST_F(JvtEmu, ExternalTriggerHoldsTheStart) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  ASSERT_EQ(board.InitAcq(), kJvtOk);
  ASSERT_EQ(board.Sequence({Jvt21Word(0, 0)}), kJvtOk);
  ASSERT_EQ(board.Interval(10), kJvtOk);
  ASSERT_EQ(board.Start(false, true), kJvtOk);
  AdvanceClock_EmuClock(1'000'000);
  EXPECT_EQ(board.Available(), 0);
  EXPECT_TRUE(Status_JvtEmu(id).waitingForTrigger);
  Trigger_JvtEmu(id);
  AdvanceClock_EmuClock(10'000 * 9);
  EXPECT_EQ(board.Available(), 11);
}

// ---- KYV3200 ----

TEST_F(JvtEmu, Kyv3200GlobalFifoConfigurationInWholeBlocks) {
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  struct Case {
    int32_t bytes;
    int32_t status;
    int32_t fifoSize;  // reported bytes of one direction
  };
  const Case cases[] = {{4096, kJvtOk, 2048}, {8192, kJvtOk, 4096}, {1000, kJvtInvalidArgument, 2 * 0x100000},
                        {0, kJvtInvalidArgument, 2 * 0x100000}};
  for (const Case& c : cases) {
    Reset_JvtEmu();
    AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
    JvtGlobalConfig config{};
    config.fifoBytes = c.bytes;
    EXPECT_EQ(F().JVT_GlobalConfig(&config), c.status);
    Rack rack;
    JvtDeviceInfo info{};
    ASSERT_EQ(F().JVT_GetDeviceInfo(rack.h, &info), kJvtOk);
    EXPECT_EQ(info.fifoSize, c.fifoSize) << c.bytes;
    EXPECT_EQ(F().JVT_CloseDevice(rack.h), kJvtOk);
  }
}

TEST_F(JvtEmu, Kyv3200OpenInitialiseSerialsAndInfo) {
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 3, 2);
  void* h = nullptr;
  EXPECT_EQ(F().JVT_OpenDevice(2, 0, 1, &h), kJvtNoDevice);
  EXPECT_EQ(F().JVT_OpenDevice(1, 3, 1, &h), kJvtInvalidArgument);
  ASSERT_EQ(F().JVT_OpenDevice(2, 3, 1, &h), kJvtOk);
  void* again = nullptr;
  EXPECT_EQ(F().JVT_OpenDevice(2, 3, 1, &again), kJvtDeviceInUse);
  JvtDeviceInfo info{};
  EXPECT_EQ(F().JVT_GetDeviceInfo(h, &info), kJvtNotInitialized);
  JvtInitRecord init{};
  init.syncMode = 2;
  init.constant = 0x1234;
  EXPECT_EQ(F().JVT_InitDevice(h, &init), kJvtInvalidArgument);
  init.constant = kJvtInitConstant;
  ASSERT_EQ(F().JVT_InitDevice(h, &init), kJvtOk);
  uint32_t first = 0, second = 0;
  ASSERT_EQ(F().JVT_GetSerialNumbers(h, 0, &first, &second), kJvtOk);
  EXPECT_EQ(first >> 16, 840u);
  EXPECT_EQ(second >> 16, 840u);
  ASSERT_EQ(F().JVT_GetDeviceInfo(h, &info), kJvtOk);
  EXPECT_EQ(info.fifoSize / 2, 0x100000);
  EXPECT_EQ(info.outputs, 8);
  EXPECT_EQ(info.inputs, 16);
  // Without the soft key the rack does not acquire.
  JvtStartInfo start{};
  JvtChannelInfo ch = Rack::Info(false, 0, 1e-5, 1);
  ASSERT_EQ(F().JVT_SetChannels(h, 1, &ch), kJvtOk);
  ASSERT_EQ(F().JVT_UpdateChannels(h), kJvtOk);
  EXPECT_EQ(F().JVT_SetSoftKey(h, 1), kJvtLocked);
  EXPECT_EQ(F().JVT_Start(h, &start), kJvtLocked);
  EXPECT_EQ(F().JVT_SetSoftKey(h, kJvtSoftKey), kJvtOk);
  EXPECT_EQ(F().JVT_Start(h, &start), kJvtOk);
  EXPECT_EQ(F().JVT_CloseDevice(h), kJvtOk);
  EXPECT_EQ(F().JVT_GetDeviceInfo(h, &info), kJvtInvalidHandle);
}

TEST_F(JvtEmu, Kyv3200OpticalLinkDownOnDemand) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  void* h = nullptr;
  ASSERT_EQ(F().JVT_OpenDevice(2, 0, 1, &h), kJvtOk);
  SetLinkDownCalls_JvtEmu(id, 10);
  JvtInitRecord init{};
  init.constant = kJvtInitConstant;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(F().JVT_InitDevice(h, &init), kJvtOpticalLinkDown) << i;
  EXPECT_EQ(F().JVT_InitDevice(h, &init), kJvtOk);
  SetFault_JvtEmu(id, JvtEmuFault::LinkLost, true);
  JvtDeviceInfo info{};
  EXPECT_EQ(F().JVT_GetDeviceInfo(h, &info), kJvtOpticalLinkDown);
  JvtVersionInfo v{};
  EXPECT_EQ(F().JVT_GetVersions(h, &v, 0, 0), kJvtOk);  // the host driver still answers
}

TEST_F(JvtEmu, Kyv3200ImmediateLoopBackAndDigitalEcho) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 2);
  Rack rack;
  EXPECT_EQ(rack.Set(0, 3200), kJvtOk);
  EXPECT_EQ(rack.Set(5, -6400), kJvtOk);
  EXPECT_EQ(rack.Get(0), 3200);
  EXPECT_EQ(rack.Get(9), -6400);  // rack 2: output 4 + 1 drives input 8 + 1
  EXPECT_EQ(rack.Get(4), 0);      // inputs 4..7 of a rack see no output
  EXPECT_EQ(rack.Set(99, 0), kJvtInvalidArgument);
  // Digital outputs 8 fast, 9 amplifier, 10 user echo on inputs 26, 28, 27.
  struct Case {
    int32_t out, in;
  };
  const Case cases[] = {{8, 26}, {9, 28}, {10, 27}, {11, 29}, {12, 31}, {13, 30}};
  for (const Case& c : cases) {
    ASSERT_EQ(rack.Set(c.out, 0x8000 | c.out), kJvtOk);
    EXPECT_EQ(rack.Get(c.in), 0x8000 | c.out) << c.out;
    EXPECT_EQ(DigitalOut_JvtEmu(id, c.out), 0x8000 | c.out);
  }
}

TEST_F(JvtEmu, TheElectrochemicalCellAnswersOnItsTwoInputs) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  Rack rack;
  EchemCellParams cell;
  cell.restPotential = 0.1;
  EXPECT_FALSE(SetEchemCell_JvtEmu(id, 8, 2, 3, cell));
  EXPECT_FALSE(SetEchemCell_JvtEmu(id, 0, 2, 2, cell));
  ASSERT_TRUE(SetEchemCell_JvtEmu(id, 0, 2, 3, cell));
  EXPECT_EQ(rack.Get(3), 320);  // the rest potential
  ASSERT_EQ(rack.Set(0, 1920), kJvtOk);  // 0.6 V: the couple oxidises
  AdvanceClock_EmuClock(10'000'000);
  EXPECT_GT(rack.Get(2), 100);
  EXPECT_EQ(rack.Get(3), 1920);
  SetEchemCellOpen_JvtEmu(id, true);
  AdvanceClock_EmuClock(1'000'000);
  EXPECT_EQ(rack.Get(2), 0);
  EXPECT_GT(rack.Get(3), 640);  // the oxidised surface, above E0'
}

TEST_F(JvtEmu, Kyv3200ClippingWordPerRack) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 2);
  Rack rack;
  ModelCellParams loud;
  loud.gain = 4.0;
  SetCell_JvtEmu(id, 1, loud);
  SetCell_JvtEmu(id, 9, loud);
  SetCell_JvtEmu(id, 8, loud);
  ASSERT_EQ(rack.Set(1, 10000), kJvtOk);
  ASSERT_EQ(rack.Set(5, 10000), kJvtOk);
  ASSERT_EQ(rack.Set(4, 10000), kJvtOk);
  EXPECT_EQ(rack.Get(1), 32767);
  EXPECT_EQ(rack.Get(9), 32767);
  EXPECT_EQ(rack.Get(8), 32767);
  JvtStateQuery q{};
  q.what = 32;
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.clipping, (1 << 1) | (1 << 16) | (1 << 17));
  q.clipping = -1;
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.clipping, 0);
}

// A rack board whose current monitor saturates clips on its own line of the
// clipping word, whichever input carries the monitor; an input that carries
// no board's monitor clips on its own bit.
TEST_F(JvtEmu, Kyv3200RackBoardsClipOnTheirOwnLines) {
  struct Case {
    int32_t board, monitorInput, clippingWord;
  };
  const Ymp5AnalogSource loudMonitor = [](int32_t, const std::array<uint16_t, 48>&) {
    Ymp5Analog a;
    a.currentGain = 1e9;
    return a;
  };
  Ymp5CellParams leaky;
  leaky.Gseal = 1e-6;
  leaky.offset = 0.5;
  for (const Case& c : {Case{0, 2, 1 << 0}, Case{1, 3, 1 << 2}, Case{2, 0, 1 << 3}, Case{3, 1, 1 << 1}}) {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 1);
    Rack rack;
    const int32_t dacs[4] = {3, 2, 1, 0};
    ASSERT_TRUE(AttachCommandPort_JvtEmu(id, 9));
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(id, 4, true, 7, dacs));
    ASSERT_TRUE(AttachYmp5Cell_JvtEmu(id, c.board, leaky, c.monitorInput, loudMonitor));
    AdvanceClock_EmuClock(1'000'000);
    const int32_t sample = rack.Get(c.monitorInput);
    EXPECT_TRUE(sample == 32767 || sample == -32768) << "board " << c.board << ": " << sample;
    JvtStateQuery q{};
    q.what = 32;
    ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
    EXPECT_EQ(q.clipping, c.clippingWord) << "board " << c.board << " on input " << c.monitorInput;
  }
}

// A modelled rack board whose pipette comes off reads its own I-monitor
// output on the input the cell's monitor was cabled to: nothing on the
// probe carries the stimulus there, as the self-test's check for an empty
// probe expects, while the interface's bare input would echo its output.
// What stays is the output's offset, the same for every stimulus.
TEST_F(JvtEmu, Kyv3200FreedProbeReadsItsBoardsMonitor) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 1);
  Rack rack;
  const int32_t dacs[4] = {3, 2, 1, 0};
  ASSERT_TRUE(AttachCommandPort_JvtEmu(id, 9));
  ASSERT_TRUE(AttachYmp5Rack_JvtEmu(id, 2, true, 7, dacs));
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(id, 2, 0));
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(id, Ymp5ProbeCurrentsEmu::On));
  Ymp5CellParams leaky;
  leaky.Gseal = 1e-8;
  const Ymp5AnalogSource monitor = [](int32_t, const std::array<uint16_t, 48>&) {
    Ymp5Analog a;
    a.currentGain = 1e8;
    return a;
  };
  ASSERT_TRUE(AttachYmp5Cell_JvtEmu(id, 0, leaky, 3, monitor));
  ASSERT_EQ(rack.Set(3, 3200), kJvtOk);
  AdvanceClock_EmuClock(50'000'000);
  EXPECT_GT(std::abs(rack.Get(3)), 1000) << "the cell's seal current";
  ASSERT_TRUE(DetachYmp5Cell_JvtEmu(id, 0));
  ASSERT_EQ(rack.Set(3, 0), kJvtOk);
  AdvanceClock_EmuClock(50'000'000);
  const int32_t rest = rack.Get(3);
  for (const int32_t stimulus : {3200, -3200}) {
    SCOPED_TRACE(stimulus);
    ASSERT_EQ(rack.Set(3, stimulus), kJvtOk);
    AdvanceClock_EmuClock(50'000'000);
    EXPECT_LT(std::abs(rack.Get(3) - rest), 100);
  }
}

TEST_F(JvtEmu, Kyv3200BufferedAcquisitionPerChannelFifos) {
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  Rack rack;
  const auto out = Ramp(100, 10);
  // A frame's conversion comes 3.2 us after its outputs: each sample reads
  // the output of its own frame.
  const auto in = rack.Play(0, 0, out, 1e-5);
  for (size_t k = 0; k < in.size(); ++k) EXPECT_EQ(in[k], out[k]) << k;

  // Input 0 in slot 1 converts after the outputs of the same slot, input 1
  // in slot 2 5 microseconds later: both read their own frame's outputs.
  ASSERT_EQ(F().JVT_ResetChannels(rack.h), kJvtOk);
  const JvtChannelInfo infos[4] = {Rack::Info(true, 0, 1e-5, 1), Rack::Info(true, 1, 1e-5, 1),
                                   Rack::Info(false, 0, 1e-5, 1), Rack::Info(false, 1, 1e-5, 1, 2)};
  ASSERT_EQ(F().JVT_SetChannels(rack.h, 4, infos), kJvtOk);
  ASSERT_EQ(F().JVT_UpdateChannels(rack.h), kJvtOk);
  std::vector<int16_t> a = Ramp(10, 7), b = Ramp(10, -9);
  JvtChannelData pre[2] = {};
  for (int i = 0; i < 2; ++i) {
    pre[i].direction = 1;
    pre[i].command = 6;
    pre[i].channel = static_cast<int16_t>(i);
    pre[i].value = 10;
    pre[i].buffer = i == 0 ? a.data() : b.data();
  }
  ASSERT_EQ(F().JVT_ReadWriteFIFO(rack.h, 2, pre), kJvtOk);
  JvtStartInfo start{};
  start.preloaded = 1;
  ASSERT_EQ(F().JVT_Start(rack.h, &start), kJvtOk);
  AdvanceClock_EmuClock(10'000 * 9);
  JvtChannelData avail[2] = {};
  avail[0].channel = 0;
  avail[1].channel = 1;
  ASSERT_EQ(F().JVT_GetDataAvailable(rack.h, 2, avail), kJvtOk);
  EXPECT_EQ(avail[0].value, 10);  // slot 1 at 0, 10, ..., 90 microseconds
  EXPECT_EQ(avail[1].value, 9);   // slot 2 at 5, 15, ..., 85 microseconds
  std::vector<int16_t> in0(9), in1(9);
  JvtChannelData rd[2] = {};
  rd[0].channel = 0;
  rd[0].value = 9;
  rd[0].buffer = in0.data();
  rd[1].channel = 1;
  rd[1].value = 9;
  rd[1].buffer = in1.data();
  ASSERT_EQ(F().JVT_ReadWriteFIFO(rack.h, 2, rd), kJvtOk);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(in0[k], a[k]) << k;
  for (int k = 0; k < 9; ++k) EXPECT_EQ(in1[k], b[k]) << k;
  rd[0].value = 2;
  EXPECT_EQ(F().JVT_ReadWriteFIFO(rack.h, 1, rd), kJvtNotEnoughData);
}

TEST_F(JvtEmu, Kyv3200ChannelRecordsMustMakeOneClock) {
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  Rack rack;
  struct Case {
    JvtChannelInfo a, b;
    int32_t status;
  };
  JvtChannelInfo late = Rack::Info(false, 1, 1e-5, 1);
  late.delay = 1e-5;  // not inside the 10-microsecond frame
  const Case cases[] = {
      {Rack::Info(true, 0, 1e-5, 1), Rack::Info(false, 1, 1e-5, 1, 2), kJvtOk},
      {Rack::Info(true, 0, 1e-5, 1), Rack::Info(false, 1, 2e-5, 1), kJvtInvalidArgument},
      {Rack::Info(true, 0, 1e-5, 2), Rack::Info(false, 1, 2e-5, 1), kJvtOk},
      {Rack::Info(true, 0, 1e-5, 1), late, kJvtInvalidArgument},
      {Rack::Info(true, 4, 1e-5, 1), Rack::Info(false, 1, 1e-5, 1), kJvtInvalidArgument},  // one rack only
      {Rack::Info(true, 0, 1e-5, 1), Rack::Info(false, 27, 1e-5, 1), kJvtOk},
  };
  for (const Case& c : cases) {
    const JvtChannelInfo infos[2] = {c.a, c.b};
    ASSERT_EQ(F().JVT_SetChannels(rack.h, 2, infos), kJvtOk);
    EXPECT_EQ(F().JVT_UpdateChannels(rack.h), c.status) << c.a.channel << " " << c.b.channel;
  }
}

TEST_F(JvtEmu, Kyv3200OutputEndAndUnderrunAndOverflow) {
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  JvtGlobalConfig config{};
  config.fifoBytes = 4096;  // 1024 samples each way
  ASSERT_EQ(F().JVT_GlobalConfig(&config), kJvtOk);
  Rack rack;
  // A complete stimulus (command 6) may run dry; an open one (2) may not.
  rack.Play(0, 0, Ramp(10, 1), 1e-5);
  JvtStateQuery q{};
  q.what = 16;
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.overflow, 0);

  ASSERT_EQ(F().JVT_ResetChannels(rack.h), kJvtOk);
  const JvtChannelInfo infos[2] = {Rack::Info(true, 0, 1e-5, 1), Rack::Info(false, 0, 1e-5, 1)};
  ASSERT_EQ(F().JVT_SetChannels(rack.h, 2, infos), kJvtOk);
  ASSERT_EQ(F().JVT_UpdateChannels(rack.h), kJvtOk);
  std::vector<int16_t> out(10, 1);
  JvtChannelData pre{};
  pre.direction = 1;
  pre.command = 2;
  pre.value = 10;
  pre.buffer = out.data();
  ASSERT_EQ(F().JVT_ReadWriteFIFO(rack.h, 1, &pre), kJvtOk);
  JvtStartInfo start{};
  start.preloaded = 1;
  ASSERT_EQ(F().JVT_Start(rack.h, &start), kJvtOk);
  AdvanceClock_EmuClock(10'000 * 9);
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.overflow, 0);
  // An appended block marked as the last one ends the stimulus in order.
  pre.command = 4;
  ASSERT_EQ(F().JVT_ReadWriteFIFO(rack.h, 1, &pre), kJvtOk);
  AdvanceClock_EmuClock(10'000 * 20);
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.overflow, 0);
  // Unread input: the 1024-sample FIFO overflows.
  AdvanceClock_EmuClock(10'000 * 1024);
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.overflow, kJvtInputOverflow);
  EXPECT_EQ(Status_JvtEmu(id).inputQueued, 1024);
  // Output beyond the FIFO is refused whole.
  std::vector<int16_t> big(1025, 0);
  pre.value = 1025;
  pre.buffer = big.data();
  EXPECT_EQ(F().JVT_ReadWriteFIFO(rack.h, 1, &pre), kJvtFifoFull);
  ASSERT_EQ(F().JVT_Stop(rack.h, 0), kJvtOk);

  // Started open-ended and left without data: under-run.
  ASSERT_EQ(F().JVT_UpdateChannels(rack.h), kJvtOk);
  pre.command = 2;
  pre.value = 10;
  pre.buffer = out.data();
  ASSERT_EQ(F().JVT_ReadWriteFIFO(rack.h, 1, &pre), kJvtOk);
  ASSERT_EQ(F().JVT_Start(rack.h, &start), kJvtOk);
  AdvanceClock_EmuClock(10'000 * 10);
  ASSERT_EQ(F().JVT_GetState(rack.h, &q), kJvtOk);
  EXPECT_EQ(q.overflow, kJvtOutputUnderrun);
}

TEST_F(JvtEmu, Kyv3200SingleScanRunsInsideTheCall) {
  AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0);
  Rack rack;
  std::vector<int16_t> out = Ramp(8, 100), in(8, -1), digital(8, -1);
  JvtScanChannel scan[3] = {};
  scan[0].direction = 1;
  scan[0].channel = 0;
  scan[0].samples = 8;
  scan[0].ticks = 2;  // 10 microseconds
  scan[0].buffer = out.data();
  scan[1].channel = 0;
  scan[1].samples = 8;
  scan[1].ticks = 2;
  scan[1].buffer = in.data();
  scan[2].channel = 26;
  scan[2].samples = 8;
  scan[2].ticks = 2;
  scan[2].buffer = digital.data();
  const int64_t before = Now_EmuClock();
  ASSERT_EQ(F().JVT_SingleScan(rack.h, 3, scan), kJvtOk);
  EXPECT_EQ(Now_EmuClock() - before, 80'000);
  EXPECT_EQ(in[0], 0);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(in[k], out[k - 1]);
  EXPECT_EQ(digital[0], 0);
}

// ---- The model cell on the loop-back path ----

namespace {

// Fits tau to a step response: least squares of ln(final - y) over the samples
// between 0.1 and 3 time constants after the step.
double FitTau(const std::vector<int16_t>& y, size_t stepIndex, double dt, double tauGuess) {
  const double final = y.back();
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (size_t k = stepIndex; k < y.size(); ++k) {
    const double t = (k - stepIndex) * dt;
    if (t < 0.1 * tauGuess || t > 3 * tauGuess) continue;
    const double v = std::log(final - y[k]);
    sx += t;
    sy += v;
    sxx += t * t;
    sxy += t * v;
    ++n;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return -1.0 / slope;
}

ModelCellParams Membrane() {
  ModelCellParams p;
  p.R = 100e6;
  p.C = 100e-12;  // tau = R C = 10 ms
  return p;
}

}  // namespace

TEST_F(JvtEmu, StepOnDa0ComesBackOnAd0WithTauRC) {
  const double tau = 100e6 * 100e-12;
  for (JvtEmuFamily family : {JvtEmuFamily::Jvt21, JvtEmuFamily::Jvt23, JvtEmuFamily::Kyv3200}) {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(family, 0);
    SetCell_JvtEmu(id, 0, Membrane());
    std::vector<int16_t> out(15000, 0);
    for (size_t k = 100; k < out.size(); ++k) out[k] = 16000;  // 5 V step at sample 100
    std::vector<int16_t> in;
    double dt = 0;
    size_t step = 0;
    if (family == JvtEmuFamily::Kyv3200) {
      Rack rack;
      in = rack.Play(0, 0, out, 1e-5);
      dt = 1e-5;
      step = 101;  // at the step's own moment the membrane has not moved yet
    } else {
      JvtBoard board(family);
      const bool j21 = family == JvtEmuFamily::Jvt21;
      in = board.Play(j21 ? Jvt21Word(0, 0) : Jvt23Word(0, 0), out, j21 ? 10 : 8);
      dt = 1e-5;
      step = j21 ? 101 : 102;
    }
    EXPECT_EQ(in[step - 1], 0);
    EXPECT_GT(in[step], 0);
    EXPECT_NEAR(in.back(), 16000, 1);
    const double fitted = FitTau(in, step, dt, tau);
    EXPECT_NEAR(fitted, tau, 0.01 * tau) << static_cast<int>(family);
  }
}

TEST_F(JvtEmu, StepThroughSeriesResistanceKeepsTauRC) {
  // The electrode's series resistance shows as an instant jump of Vc Rs / R on
  // top of the membrane's charging; the time constant stays R C. The JVTs'
  // first input sample after the step has seen one frame (10 microseconds)
  // of it; the KYV3200 converts in the step's own frame, at once.
  ModelCellParams cell = Membrane();
  cell.Rs = 10e6;
  cell.gain = 1.5;
  cell.offset = 0.1;
  const double tau = cell.R * cell.C;
  const double dt = 1e-5;
  const double vc = 5.0;
  auto units = [](double volts) { return volts * 3200.0; };
  struct Case {
    JvtEmuFamily family;
    size_t step;  // first input sample after the output step
    int32_t seen;  // frames of the step that sample has seen
  };
  const Case cases[] = {
      {JvtEmuFamily::Jvt21, 101, 1}, {JvtEmuFamily::Jvt23, 102, 1}, {JvtEmuFamily::Kyv3200, 100, 0}};
  for (const Case& c : cases) {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(c.family, 0);
    SetCell_JvtEmu(id, 0, cell);
    std::vector<int16_t> out(15000, 0);
    for (size_t k = 100; k < out.size(); ++k) out[k] = 16000;
    std::vector<int16_t> in;
    if (c.family == JvtEmuFamily::Kyv3200) {
      Rack rack;
      in = rack.Play(0, 0, out, dt);
    } else {
      JvtBoard board(c.family);
      const bool j21 = c.family == JvtEmuFamily::Jvt21;
      in = board.Play(j21 ? Jvt21Word(0, 0) : Jvt23Word(0, 0), out, j21 ? 10 : 8);
    }
    const int family = static_cast<int>(c.family);
    EXPECT_NEAR(in[c.step - 1], units(cell.offset), 1) << family;
    const double jump = vc * cell.Rs / cell.R + vc * (1.0 - std::exp(-c.seen * dt / tau));
    EXPECT_NEAR(in[c.step], units(cell.gain * jump + cell.offset), 1) << family;
    EXPECT_NEAR(in.back(), units(cell.gain * vc * (1.0 + cell.Rs / cell.R) + cell.offset), 1) << family;
    EXPECT_NEAR(FitTau(in, c.step, dt, tau), tau, 0.01 * tau) << family;
  }
}

TEST_F(JvtEmu, SameScriptGivesTheSameSamples) {
  auto script = [] {
    Reset_JvtEmu();
    const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0);
    ModelCellParams cell = TypicalCell_ModelCell();
    cell.noise = 5e-3;
    cell.seed = 7;
    SetCell_JvtEmu(id, 0, cell);
    JvtBoard board(JvtEmuFamily::Jvt23);
    std::vector<int16_t> out(3000, 0);
    for (size_t k = 500; k < out.size(); ++k) out[k] = -3200;
    return board.Play(Jvt23Word(0, 0), out, 16);
  };
  const auto a = script();
  const auto b = script();
  EXPECT_EQ(a, b);
  // A fixed fingerprint of the samples: any machine must give these.
  uint64_t hash = 1469598103934665603ull;
  for (int16_t v : a) {
    hash = (hash ^ static_cast<uint16_t>(v)) * 1099511628211ull;
  }
  EXPECT_EQ(hash, 14681494357261078854ull) << std::hex << hash;
}

TEST_F(JvtEmu, SteppedClockLetsAPollingLoopSeeData) {
  AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  ASSERT_EQ(board.InitAcq(), kJvtOk);
  ASSERT_EQ(board.Sequence({Jvt21Word(0, 0)}), kJvtOk);
  ASSERT_EQ(board.Interval(10), kJvtOk);
  ASSERT_EQ(board.Start(false), kJvtOk);
  SetMode_EmuClock(EmuClockMode::Stepped, 100'000);
  int polls = 0;
  while (board.Available() < 101 && polls < 1000) ++polls;
  // Each call moves time by 10 samples: the 10th poll finds 101.
  EXPECT_EQ(polls, 9);
  SetMode_EmuClock(EmuClockMode::Virtual);
}

TEST_F(JvtEmu, ALongUnreadRunSkipsToNowWithItsFlags) {
  // An hour of a full input FIFO at 200 kHz answers the next call at once,
  // with the same flags and counts a sample-by-sample run would give.
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  JvtBoard board(JvtEmuFamily::Jvt21);
  ASSERT_EQ(board.InitAcq(), kJvtOk);
  ASSERT_EQ(board.Sequence({Jvt21Word(0, 0)}), kJvtOk);
  ASSERT_EQ(board.Interval(5), kJvtOk);
  ASSERT_EQ(board.Write({1, 2, 3}), kJvtOk);
  ASSERT_EQ(board.Start(true), kJvtOk);
  AdvanceClock_EmuClock(3600LL * 1'000'000'000);
  EXPECT_EQ(board.Available(), 0x4000 + 1);
  EXPECT_NE(board.Overflow(), 0);
  const JvtEmuStatus status = Status_JvtEmu(id);
  EXPECT_EQ(status.underruns, 3600LL * 200000 + 1 - 3);
  EXPECT_EQ(DacCode_JvtEmu(id, 0), 3);
  // Reading makes room: sampling goes on from now.
  std::vector<int16_t> in;
  ASSERT_EQ(board.Read(in, 100), kJvtOk);
  AdvanceClock_EmuClock(5000 * 10);
  EXPECT_EQ(board.Available(), 0x4000 - 100 + 10 + 1);
}
