// The emulated interface's multiplexer input answering from the board model:
// what a driver reads there is set by the board's registers and hidden
// constants, sample by sample on the device's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "hardware/JvtEmuDevice.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuHeld.h"
#include "hardware/tests/Ymp5ModelProbe.h"

namespace {

constexpr int64_t kModelStepNs = 10'000;

class Ymp5ModelDevice : public testing::Test {
 protected:
  void SetUp() override {
    Init_JvtEmuDevice(device_, JvtEmuFamily::Jvt23, 0, 0, 1);
    device_.hasYmp5Rack = true;
    device_.ymp5Modelled = true;
    Reset_Ymp5BoardEmu(device_.ymp5, 1, true);
    Seed_Ymp5ModelEmu(device_.ymp5Model, 11);
    Set(46, 1);  // board 0
    Set(45, 1);  // test DAC on the test input, quick mux
  }
  void Set(int32_t reg, uint16_t value) { SetRegister_Ymp5ModelProbe(device_.ymp5, 0, reg, value); }
  void TestDac(double volts) {
    WritePort_JvtEmuDevice(device_, device_.ymp5TestDac, static_cast<int32_t>(std::lround(volts * 3200)), now_);
  }
  // The mean mux reading in volts over `count` samples, one every 10 us.
  double Mean(int32_t count) {
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) {
      now_ += kModelStepNs;
      sum += ReadPort_JvtEmuDevice(device_, device_.ymp5MuxInput, now_) / 3200.0;
    }
    return sum / count;
  }
  double Read() {
    now_ += kModelStepNs;
    return ReadPort_JvtEmuDevice(device_, device_.ymp5MuxInput, now_) / 3200.0;
  }

  JvtEmuDevice device_;
  int64_t now_ = 0;
};

TEST_F(Ymp5ModelDevice, MuxGainIsTheBoardsTruthWithAndWithoutTheFault) {
  Set(41, 13);
  for (const Ymp5FaultEmu fault : {Ymp5FaultEmu::None, Ymp5FaultEmu::MuxGain069}) {
    device_.ymp5Model.faults = FaultBit_Ymp5ModelEmu(fault);
    TestDac(0);
    const double zero = Mean(200);
    TestDac(5);
    const double gain = (Mean(200) - zero) / 5;
    EXPECT_NEAR(gain, MuxGain_Ymp5ModelEmu(device_.ymp5Model, 0, 13), 2e-3);
  }
  EXPECT_LT(MuxGain_Ymp5ModelEmu(device_.ymp5Model, 0, 13), 0.7);
}

TEST_F(Ymp5ModelDevice, Filter1SettlesAtItsCornerThroughTheCurrentMonitor) {
  const Ymp5TruthEmu& truth = Truth_Ymp5ModelEmu(device_.ymp5Model, 0);
  Set(41, 14);
  Set(28, 4);  // filter 1 setting 2, the slowest
  TestDac(0);
  const double zero = Mean(100);
  TestDac(1);
  // A step through the 10 kHz Bessel section: far from its end after one
  // 10 us sample, there after a few milliseconds.
  const double expected = truth.imonGain * truth.testDacGain[1] * MuxGain_Ymp5ModelEmu(device_.ymp5Model, 0, 14);
  EXPECT_LT(Read() - zero, 0.5 * expected);
  Mean(500);
  EXPECT_NEAR(Mean(200) - zero, expected, 3e-3);
}

// The board's I-monitor input (a freed probe's, or the model circuit's)
// carries its output behind filter 2, offset DAC and all; the FILTER-1
// cable carries the current monitor ahead of filter 2. A step of the test
// DAC shows it: through filter 2 near 500 Hz it has hardly begun after
// 20 us, through filter 1 alone it is nearly there.
TEST_F(Ymp5ModelDevice, TheIMonitorInputCarriesFilter2AndTheFilter1CableTheMonitorAheadOfIt) {
  Set(31, 4);  // filter 2's source: the current monitor
  std::array<uint16_t, 48>& m = device_.ymp5.mirror[0];
  m[10] = m[12] = 5;
  m[6] = 128 + 40;  // the offset DAC 40 units up
  device_.ymp5ImonInput[0] = 3;
  device_.ymp5CircuitImonInput[0] = 4;
  device_.cables.board = 0;
  device_.cables.imon1Input = 5;
  Ymp5ModelEmu& model = device_.ymp5Model;
  const Ymp5PathEmu monitor = BoardImonPath_Ymp5ModelEmu(model, device_.ymp5, 0, Ymp5SourceEmu::TestDac);
  const Ymp5PathEmu filter2 = BoardFilter2Path_Ymp5ModelEmu(model, device_.ymp5, 0, Ymp5SourceEmu::TestDac);
  ASSERT_GT(std::abs(monitor.gain), 0.5);
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, 0);
  EXPECT_NEAR(filter2.offset - t.filter2.gain * monitor.offset, 40 * t.filter2.offsetPerUnit, 1e-9);
  struct Case {
    int32_t port;
    bool behindFilter2;
  };
  for (const Case c : {Case{3, true}, Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.port);
    const Ymp5PathEmu& path = c.behindFilter2 ? filter2 : monitor;
    const auto read = [&] {
      now_ += kModelStepNs;
      return ReadPort_JvtEmuDevice(device_, c.port, now_) / 3200.0;
    };
    TestDac(0);
    for (int32_t i = 0; i < 2000; ++i) read();
    const double zero = read();
    EXPECT_NEAR(zero, path.offset, 2e-3);
    TestDac(1);
    read();
    const double early = read() - zero;
    for (int32_t i = 0; i < 2000; ++i) read();
    EXPECT_NEAR(read() - zero, path.gain, 3e-3);
    if (c.behindFilter2) {
      EXPECT_LT(std::abs(early), 0.1 * std::abs(path.gain));
    } else {
      EXPECT_GT(std::abs(early), 0.5 * std::abs(path.gain));
    }
  }
}

// The board's V-monitor output read on its own input, set by its registers
// alone: its gain per stimulus volt is the board's hidden one, times the
// extended range's and the x100 amplifier's own factors, and the x100
// amplifier's slower section narrows its band.
TEST_F(Ymp5ModelDevice, VmonFollowsItsSwitchesToTheBoardsTruth) {
  constexpr int32_t kVmonInput = 3;
  device_.ymp5VmonInput[0] = kVmonInput;
  device_.ymp5HasCell[0] = false;  // a cell on the probe would set the monitor
  const Ymp5VmonTruthEmu& truth = Truth_Ymp5ModelEmu(device_.ymp5Model, 0).vmon;
  const auto stimulus = [this](double volts) {
    WritePort_JvtEmuDevice(device_, device_.ymp5StimDac[0], static_cast<int32_t>(std::lround(volts * 3200)), now_);
  };
  const auto vmon = [this](int32_t count) {
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) {
      now_ += kModelStepNs;
      sum += ReadPort_JvtEmuDevice(device_, kVmonInput, now_) / 3200.0;
    }
    return sum / count;
  };
  struct Case {
    uint16_t reg29, reg33;
    double step;  // stimulus volts
    double gain;
  };
  const Case cases[] = {{0, 0, 5.0, truth.gain},
                        {8, 0, 1.0, truth.gain * truth.extRangeGain},
                        {0, 1, 0.05, truth.gain * truth.x100Gain},
                        {8, 1, 0.01, truth.gain * truth.extRangeGain * truth.x100Gain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "registers 29: " << c.reg29 << ", 33: " << c.reg33);
    Set(29, c.reg29);
    Set(33, c.reg33);
    stimulus(0);
    vmon(1000);  // the stimulus output's own filter settles
    const double zero = vmon(200);
    EXPECT_NEAR(zero, truth.offset, 1e-3);
    stimulus(c.step);
    vmon(1000);
    const double gain = (vmon(200) - zero) / c.step;
    EXPECT_NEAR(gain / c.gain, 1, 3e-3);
  }
  // The x100 amplifier's own section narrows the monitor's band.
  const double wide = Minus3dB_Ymp5ModelProbe(
      device_.ymp5Model, BoardVmonPath_Ymp5ModelEmu(device_.ymp5Model, device_.ymp5, 0, Ymp5SourceEmu::Stimulus),
      1e3, 400e3);
  Set(33, 0);
  const double full = Minus3dB_Ymp5ModelProbe(
      device_.ymp5Model, BoardVmonPath_Ymp5ModelEmu(device_.ymp5Model, device_.ymp5, 0, Ymp5SourceEmu::Stimulus),
      1e3, 400e3);
  EXPECT_NEAR(wide / truth.x100Corner, 1, 0.1);
  EXPECT_NEAR(full / truth.corner, 1, 0.1);
  // The test DAC does not reach the V-monitor.
  Set(29, 0);
  Set(33, 0);
  stimulus(0);
  vmon(1000);
  const double zero = vmon(200);
  TestDac(5);
  vmon(1000);
  EXPECT_NEAR(vmon(200), zero, 1e-3);
}

// The driver's mux-gain check at start-up: the stimulus stepped by 1 V and
// read back through channel 10 with single readings, the emulated calls only
// a fraction of the board's delay apart, on the quick path and through the
// slow output section. Each reading finds the DAC the call before set, as a
// real interface's round trip lets it; the voltage monitor there inverts.
TEST_F(Ymp5ModelDevice, SingleReadingsFindTheDacTheCallBeforeSet) {
  Set(41, 10);
  const auto stimulus = [this](double volts) {
    WritePort_JvtEmuDevice(device_, device_.ymp5StimDac[0], static_cast<int32_t>(std::lround(volts * 3200)), now_);
  };
  const double truth = MuxGain_Ymp5ModelEmu(device_.ymp5Model, 0, 10);
  for (const uint16_t quick : {1, 5}) {
    Set(45, quick);
    for (const int64_t gapNs : {0, 300, 1'000, 5'000}) {
      const auto single = [&] {
        now_ += gapNs;
        return ReadSingle_JvtEmuDevice(device_, device_.ymp5MuxInput, now_) / 3200.0;
      };
      stimulus(0);
      const double zero = single();
      stimulus(1);
      const double one = single();
      EXPECT_NEAR(one - zero, -truth, 2e-3) << "register 45: " << quick << ", " << gapNs << " ns";
    }
  }
}

TEST_F(Ymp5ModelDevice, IdentificationChannelsAndAnUnmodelledRackAnswerAsBefore) {
  Set(41, 1);
  device_.ymp5.chipSelect = true;
  EXPECT_NEAR(Read(), 5.0, 1e-3);
  device_.ymp5.chipSelect = false;
  device_.ymp5Modelled = false;
  Set(41, 13);
  TestDac(2);
  EXPECT_NEAR(Read(), 2.0, 1e-3);
}

// A KYV3200 device with a modelled rack of `boards`, its channel set playing
// the test DAC and sampling `input` `inputOffsetNs` into each 5 us frame.
void ChannelSetDevice(JvtEmuDevice& device, int32_t boards, int32_t input, int64_t inputOffsetNs) {
  Init_JvtEmuDevice(device, JvtEmuFamily::Kyv3200, 0, 0, 1);
  device.hasYmp5Rack = true;
  device.ymp5Modelled = true;
  Reset_Ymp5BoardEmu(device.ymp5, boards, true);
  device.ymp5Model.cabled = true;
  device.ymp5Model.circuit = ModelCircuitEmu::R10M;
  JvtChannelInfo out{}, in{};
  out.direction = 1;
  out.channel = device.ymp5TestDac;
  out.interval = 5e-6;
  out.ticks = 1;
  in.direction = 0;
  in.channel = static_cast<int16_t>(input);
  in.interval = 5e-6;
  in.delay = inputOffsetNs * 1e-9;
  in.ticks = 1;
  device.channelInfo = {out, in};
}

// A KYV3200 channel set playing a sweep on the test DAC and sampling the model
// circuit's input, the board's I-monitor output behind filter 2: the frames
// the device runs as blocks give the very codes of reading the board once a
// frame, across catch-ups that end mid-frame and a register write between
// two of them. Each reading is the board's answer to the outputs held up to
// its frame: its own frame's output has only just changed.
TEST(Ymp5ModelDeviceBlocks, ChannelSetReadsTheCodesOfOneReadingAFrame) {
  constexpr int32_t kFrames = 3000;
  constexpr int32_t kImonInput = 3;
  constexpr int64_t kPeriodNs = 5000;
  constexpr int64_t kInputOffsetNs = 2000;
  constexpr int32_t kSwitchFrame = 1700;
  JvtEmuDevice device;
  ChannelSetDevice(device, 1, kImonInput, kInputOffsetNs);
  Seed_Ymp5ModelEmu(device.ymp5Model, 3);
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 46, 1);
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 45, 1);
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 28, 4);
  // Filter 2 on the current monitor, both sections near 10 kHz.
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 31, 4);
  device.ymp5.mirror[0][10] = device.ymp5.mirror[0][12] = 100;
  device.ymp5CircuitImonInput[0] = kImonInput;
  ASSERT_TRUE(UpdateChannels_JvtEmuDevice(device));
  std::vector<int16_t> sweep;
  for (int32_t f = 0; f < kFrames; ++f) {
    const double t = f * 5e-6;
    sweep.push_back(static_cast<int16_t>(std::lround(30000 * std::sin(2 * std::numbers::pi * (100 + 4e5 * t) * t))));
  }
  device.channels[0].fifo.assign(sweep.begin(), sweep.end());
  JvtEmuDevice reference = device;
  StartChannels_JvtEmuDevice(device, false, 0);
  for (const int64_t nowNs : {int64_t{7'300}, int64_t{2'601'000}, kSwitchFrame * kPeriodNs - 1}) {
    CatchUp_JvtEmuDevice(device, nowNs);
  }
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 28, 1);
  CatchUp_JvtEmuDevice(device, kFrames * kPeriodNs - 1);

  std::vector<int16_t> expected;
  for (int32_t f = 0; f < kFrames; ++f) {
    if (f == kSwitchFrame) SetRegister_Ymp5ModelProbe(reference.ymp5, 0, 28, 1);
    const double volts = BoardFilter2Volts_Ymp5ModelEmu(
        reference.ymp5Model, reference.ymp5, 0, 0.0, f == 0 ? 0.0 : sweep[static_cast<size_t>(f - 1)] / 3200.0, 0.0,
        f * kPeriodNs + kInputOffsetNs, Ymp5ReadingEmu::Framed, reference.ymp5CircuitImonLive[0]);
    expected.push_back(static_cast<int16_t>(std::clamp(std::nearbyint(volts * 3200.0), -32768.0, 32767.0)));
  }
  const SampleFifo& read = device.channels[1].fifo;
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(read[i], expected[i]) << "frame " << i;
  EXPECT_EQ(device.ymp5Model.noiseState, reference.ymp5Model.noiseState);
  EXPECT_TRUE(device.channels[0].fifo.empty());
  EXPECT_EQ(device.underruns, 0);
}

// A sine on the test DAC read through a board's filter 1 by a KYV3200 frame,
// against what the staircase and the sample's place in the step give: the
// board's section and delay behind the DA output held over each frame, as
// the converter sees it 3.2 us after the frame's output, through the
// interface's output and input filters (their lag as a delay: within 0.02
// degrees of theirs at these frequencies), with the images the staircase
// folds back (SampledPathResponse_Ymp5ModelEmu). At 10 kHz setting 2's
// section is slow beside the 5 us step; the 100 kHz setting's is faster
// than half the sampling rate, and near it the images read nearly as much
// as the sine itself. A reading that took the board's answer at the frame's
// moment would lag by 1.65 us, a degree at 2 kHz; one that let the fast
// section follow its input would miss the images' share.
TEST(Ymp5ModelDeviceBlocks, AFramesConversionReadsTheBoardAsTheInterfaceSeesIt) {
  constexpr int32_t kFrames = 2000, kSettled = 1000;
  constexpr int32_t kImonInput = 3;
  constexpr double kPeriod = 5e-6;
  struct Case {
    uint16_t filter1;  // register 28: one bit a setting
    double hz;         // whole periods in the settled frames
  };
  const Case cases[] = {{4, 2000}, {4, 6000}, {1, 20000}, {1, 60000}, {1, 90000}};
  double scale = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter1 << " " << c.hz);
    JvtEmuDevice device;
    ChannelSetDevice(device, 1, kImonInput, 0);
    Seed_Ymp5ModelEmu(device.ymp5Model, 3);
    SetRegister_Ymp5ModelProbe(device.ymp5, 0, 46, 1);
    SetRegister_Ymp5ModelProbe(device.ymp5, 0, 45, 1);
    SetRegister_Ymp5ModelProbe(device.ymp5, 0, 28, c.filter1);
    // The current monitor through filter 1 alone, on the FILTER-1 cable.
    device.cables.board = 0;
    device.cables.imon1Input = kImonInput;
    ASSERT_TRUE(UpdateChannels_JvtEmuDevice(device));
    const Ymp5PathEmu board = BoardImonPath_Ymp5ModelEmu(device.ymp5Model, device.ymp5, 0, Ymp5SourceEmu::TestDac);
    ASSERT_EQ(board.sections.size(), 1U);
    const double w = 2 * std::numbers::pi * c.hz;
    std::vector<int16_t> sweep;
    for (int32_t f = 0; f < kFrames; ++f) {
      sweep.push_back(static_cast<int16_t>(std::lround(9600 * std::sin(w * f * kPeriod))));
    }
    device.channels[0].fifo.assign(sweep.begin(), sweep.end());
    StartChannels_JvtEmuDevice(device, false, 0);
    CatchUp_JvtEmuDevice(device, kFrames * 5000 - 1);
    const SampleFifo& read = device.channels[1].fifo;
    ASSERT_EQ(read.size(), size_t{kFrames});
    // Reading f against the codes the DA output played in frame f.
    std::complex<double> in = 0, out = 0;
    for (int32_t f = kSettled; f < kFrames; ++f) {
      const std::complex<double> turn = std::exp(std::complex<double>(0, -w * f * kPeriod));
      in += static_cast<double>(sweep[static_cast<size_t>(f)]) * turn;
      out += static_cast<double>(read[static_cast<size_t>(f)]) * turn;
    }
    const std::complex<double> measured = out / in;

    // The held step's own spectrum: half a step of lag, and its sinc; the
    // test DAC's own gain into the path.
    const double lead = ReadingLead_Ymp5ModelEmu(Ymp5ReadingEmu::Framed);
    const double half = w * kPeriod / 2;
    const std::complex<double> expected = SampledPathResponse_Ymp5ModelEmu(board, c.hz, kPeriod, lead) *
                                          std::exp(std::complex<double>(0, w * lead)) * (std::sin(half) / half) *
                                          std::exp(std::complex<double>(0, -half));
    // The gain against the slowest case's: the converters' scales and the
    // test DAC's own gain are the same in every case.
    const double gain = std::abs(measured) / std::abs(expected);
    if (scale == 0) scale = gain;
    EXPECT_NEAR(gain / scale, 1.0, 0.01);
    EXPECT_NEAR(std::remainder(std::arg(measured / expected), 2 * std::numbers::pi) * 180 / std::numbers::pi, 0.0,
                c.filter1 == 1 ? 0.5 : 0.1);
  }
}

// A freed probe's input that is also another board's model-circuit input
// answers with the freed board, as a single reading does, in a channel set
// too: the frames are not run as the other board's block.
TEST(Ymp5ModelDeviceBlocks, AFreedProbesInputReadsItsOwnBoard) {
  constexpr int32_t kFrames = 400;
  constexpr int32_t kInput = 3;
  constexpr int64_t kPeriodNs = 5000;
  JvtEmuDevice device;
  ChannelSetDevice(device, 2, kInput, 0);
  Seed_Ymp5ModelEmu(device.ymp5Model, 5);
  for (int32_t b = 0; b < 2; ++b) {
    SetRegister_Ymp5ModelProbe(device.ymp5, b, 28, b == 0 ? 1 : 4);
    // Filter 2 on each board's current monitor, the boards' corners apart.
    SetRegister_Ymp5ModelProbe(device.ymp5, b, 31, 4);
    device.ymp5.mirror[static_cast<size_t>(b)][10] = device.ymp5.mirror[static_cast<size_t>(b)][12] = b == 0 ? 100 : 20;
  }
  device.ymp5ImonInput[0] = kInput;
  device.ymp5HasCell[0] = false;
  device.ymp5CircuitImonInput[1] = kInput;
  ASSERT_TRUE(UpdateChannels_JvtEmuDevice(device));
  std::vector<int16_t> sweep;
  for (int32_t f = 0; f < kFrames; ++f) sweep.push_back(static_cast<int16_t>(f % 100 < 50 ? 16000 : -16000));
  device.channels[0].fifo.assign(sweep.begin(), sweep.end());
  JvtEmuDevice reference = device;
  StartChannels_JvtEmuDevice(device, false, 0);
  CatchUp_JvtEmuDevice(device, kFrames * kPeriodNs - 1);
  const SampleFifo& read = device.channels[1].fifo;
  ASSERT_EQ(read.size(), static_cast<size_t>(kFrames));
  for (int32_t f = 0; f < kFrames; ++f) {
    const double volts = BoardFilter2Volts_Ymp5ModelEmu(reference.ymp5Model, reference.ymp5, 0, 0.0,
                                                        sweep[static_cast<size_t>(f)] / 3200.0, 0.0, f * kPeriodNs,
                                                        Ymp5ReadingEmu::Sampled, reference.ymp5CircuitImonLive[0]);
    ASSERT_EQ(read[static_cast<size_t>(f)], static_cast<int16_t>(std::clamp(std::nearbyint(volts * 3200.0), -32768.0, 32767.0)))
        << "frame " << f;
  }
}

}  // namespace

// A KYV3200 frame converts 3.2 us after its own outputs: a bare loop-back
// input reads the step of its own frame, while a board's circuit behind the
// multiplexer has not begun to answer it then and shows it a frame later,
// as the driver's sample correction for the interface expects.
TEST(Ymp5ModelDeviceBlocks, ABoardsCircuitAnswersTheStepOfAFrameInTheNext) {
  constexpr int32_t kMuxInput = 7, kLoopInput = 2, kStepFrame = 10, kFrames = 20;
  constexpr int64_t kPeriodNs = 10'000;
  JvtEmuDevice device;
  ChannelSetDevice(device, 1, kMuxInput, 0);
  Seed_Ymp5ModelEmu(device.ymp5Model, 11);
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 46, 1);
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 45, 1);
  SetRegister_Ymp5ModelProbe(device.ymp5, 0, 41, 13);
  JvtChannelInfo loop = device.channelInfo[1];
  loop.channel = kLoopInput;
  device.channelInfo.push_back(loop);
  for (JvtChannelInfo& info : device.channelInfo) info.interval = kPeriodNs * 1e-9;
  ASSERT_TRUE(UpdateChannels_JvtEmuDevice(device));
  const int16_t kStep = 9600;  // 3 V
  std::vector<int16_t> sweep(kFrames, 0);
  std::fill(sweep.begin() + kStepFrame, sweep.end(), kStep);
  device.channels[0].fifo.assign(sweep.begin(), sweep.end());
  StartChannels_JvtEmuDevice(device, false, 0);
  CatchUp_JvtEmuDevice(device, kFrames * kPeriodNs - 1);

  const SampleFifo& mux = device.channels[1].fifo;
  const SampleFifo& wire = device.channels[2].fifo;
  ASSERT_EQ(mux.size(), size_t{kFrames});
  ASSERT_EQ(wire.size(), size_t{kFrames});
  for (int32_t f = 0; f < kFrames; ++f) EXPECT_EQ(wire[f], sweep[static_cast<size_t>(f)]) << "frame " << f;
  // The multiplexer's gain near 1 and its few microseconds of delay and
  // sections: at rest through the step's frame, nearly there one frame on.
  for (int32_t f = 0; f <= kStepFrame; ++f) EXPECT_NEAR(mux[f], mux[0], 16) << "frame " << f;
  EXPECT_GT(mux[kStepFrame + 1] - mux[0], kStep / 2);
  EXPECT_NEAR(mux[kFrames - 1] - mux[0], kStep, kStep * 0.02);
}

namespace {

// The state a sequencer's run leaves: what its frames read, played and
// counted, and where its cells stand.
void ExpectSameRun(const JvtEmuDevice& a, const JvtEmuDevice& b) {
  ASSERT_EQ(a.inFifo.size(), b.inFifo.size());
  for (size_t i = 0; i < a.inFifo.size(); ++i) ASSERT_EQ(a.inFifo[i], b.inFifo[i]) << "sample " << i;
  ASSERT_EQ(a.pipeline.size(), b.pipeline.size());
  for (size_t i = 0; i < a.pipeline.size(); ++i) EXPECT_EQ(a.pipeline[i], b.pipeline[i]);
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_EQ(a.nextEvent, b.nextEvent);
  EXPECT_EQ(a.underruns, b.underruns);
  EXPECT_EQ(a.fifoError, b.fifoError);
  EXPECT_EQ(a.outFifo.size(), b.outFifo.size());
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(a.dac[p], b.dac[p]);
  for (int32_t p = 0; p < 16; ++p) {
    EXPECT_EQ(a.cells[p].random, b.cells[p].random) << "cell " << p;
    EXPECT_EQ(a.cells[p].vm, b.cells[p].vm) << "cell " << p;
  }
  EXPECT_EQ(a.ymp5Model.noiseState, b.ymp5Model.noiseState);
}

// A JVT21's or JVT23's sequencer left running after a few output words or
// none, as a command word played on the digital port leaves it, on random
// states:
// sequences of two to six entries reading random inputs (of noisy cells
// with and without a membrane, or the modelled rack's multiplexer and a
// board's current-monitor input), outputs on or off, the underrun fault.
// Caught up in a few long calls,
// which run its idle frames as blocks, it reads, plays and counts exactly
// what it does caught up one entry at a time, frame by frame.
TEST(Ymp5ModelDeviceBlocks, IdleSequencerFramesRunAsBlocksGiveTheFrameByFrameRun) {
  uint64_t random = 2024;
  const auto next = [&random](uint32_t n) {
    random = random * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int32_t>((random >> 33) % n);
  };
  for (int32_t c = 0; c < 24; ++c) {
    SCOPED_TRACE(c);
    const bool jvt21 = c % 2 == 0;
    JvtEmuDevice slow;
    Init_JvtEmuDevice(slow, jvt21 ? JvtEmuFamily::Jvt21 : JvtEmuFamily::Jvt23, 0, 0, 1);
    if (c % 3 == 0) {
      // The rack's multiplexer on input 7 and board 4's unset monitor input
      // on 0: reading either, a frame asks the board.
      slow.hasYmp5Rack = true;
      slow.ymp5Modelled = true;
      Reset_Ymp5BoardEmu(slow.ymp5, 1, true);
      Seed_Ymp5ModelEmu(slow.ymp5Model, 5 + static_cast<uint64_t>(c));
      SetRegister_Ymp5ModelProbe(slow.ymp5, 0, 46, 1);
    }
    for (int32_t p = 0; p < 16; ++p) {
      ModelCellParams params;
      params.noise = 1e-3 * next(5);
      params.C = next(2) == 0 ? 0.0 : 100e-12;
      params.seed = 1 + static_cast<uint64_t>(p + 16 * c);
      Init_ModelCell(slow.cells[p], params, 0);
    }
    const int32_t length = 2 + next(5);
    std::vector<uint16_t> words;
    for (int32_t i = 0; i < length; ++i) {
      const auto input = static_cast<uint16_t>(next(8));
      const auto output = static_cast<uint16_t>(next(4));
      words.push_back(jvt21 ? static_cast<uint16_t>(input | output << 3)
                            : static_cast<uint16_t>(input << 7 | output << 11 | (i == length - 1 ? 0x4000 : 0)));
    }
    ASSERT_TRUE(SetSequence_JvtEmuDevice(slow, length, words.data()));
    slow.ticks = 4 + next(4);
    slow.faultUnderrun = next(2) == 0;
    // Room for every sample: a full FIFO skips idle frames by the clock,
    // by how far each call catches up.
    slow.fifoLength = 0x3FFF;
    StartSequencer_JvtEmuDevice(slow, next(4) != 0, false, 1000);
    const int32_t played = next(3) == 0 ? 0 : 3 * length;
    for (int32_t w = 0; w < played; ++w) slow.outFifo.push_back(static_cast<int16_t>(100 * w));
    JvtEmuDevice fast = slow;
    const int64_t endNs = 1000 + (500 + next(2000)) * slow.periodNs + next(static_cast<uint32_t>(slow.periodNs));
    const int64_t entryNs = slow.periodNs / length;
    for (int64_t t = 1000; t < endNs; t += entryNs) CatchUp_JvtEmuDevice(slow, t);
    CatchUp_JvtEmuDevice(slow, endNs);
    for (const int64_t t : {1000 + 2 * slow.periodNs + entryNs / 2, (1000 + endNs) / 2, endNs}) {
      CatchUp_JvtEmuDevice(fast, t);
    }
    ExpectSameRun(fast, slow);
  }
}

}  // namespace
