// The KYV44 through the facade: slots, dummy inputs, one-shot and continuous
// sweeps on emulated units, scaling and the slave's sample delay.
#include "interface/tests/Kyv44Fixture.h"

#include <numeric>

namespace jvttest {
namespace {

Kyv44InterfaceState& K = kyv44_Kyv44Interface;

struct SlotCase {
  std::vector<int16_t> dacs;
  std::vector<int16_t> adcs;
  std::vector<int16_t> dacSlots;
  std::vector<int16_t> adcSlots;
  int32_t slotCount;  // 0: the layout fails
};

TEST(Kyv44Slots, ChannelsTakeTheSlotsOfTheirOutputsAndChips) {
  InitModule_Kyv44Interface();
  const std::vector<SlotCase> cases = {
      {{0, 1, 2}, {}, {1, 1, 2}, {}, 2},
      {{}, {0, 2}, {}, {1, 2}, 2},
      {{}, {0, 1}, {}, {1, 1}, 1},
      {{}, {0, 17}, {}, {1, 1}, 1},
      {{}, {8, 20}, {}, {1, 2}, 2},
      {{4, 5, 6}, {8}, {1, 1, 2}, {1}, 2},
      {{}, {0, 2, 4, 6, 0, 2, 4, 6, 0}, {}, {}, 0},
  };
  for (const SlotCase& c : cases) {
    int16_t dacSlots[18] = {};
    int16_t adcSlots[18] = {};
    int32_t count = 0;
    const bool ok = GetSlots_Kyv44Interface(static_cast<int32_t>(c.dacs.size()), static_cast<int32_t>(c.adcs.size()),
                                            c.dacs.data(), c.adcs.data(), dacSlots, adcSlots, count);
    EXPECT_EQ(ok, c.slotCount > 0) << c.adcs.size();
    if (!ok) continue;
    EXPECT_EQ(count, c.slotCount);
    for (size_t i = 0; i < c.dacs.size(); ++i) EXPECT_EQ(dacSlots[i], c.dacSlots[i]) << "DAC " << c.dacs[i];
    for (size_t i = 0; i < c.adcs.size(); ++i) EXPECT_EQ(adcSlots[i], c.adcSlots[i]) << "ADC " << c.adcs[i];
  }
}

TEST_F(Kyv44Test, OpensASingleUnitWithItsChannels) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  EXPECT_EQ(NumberDacChannels_JVTBase, 4);
  EXPECT_EQ(NumberAdcChannels_JVTBase, 8);
  EXPECT_EQ(GetActiveUnits_JVT(), 1);
  EXPECT_EQ(FIFOLength_JVTBase, 65536);
}

TEST_F(Kyv44Test, ContinuousSweepReturnsTheLoopBackWithinOneUnit) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  EXPECT_EQ(GetActiveUnits_JVT(), 2);
  constexpr int32_t n = 20000;  // 2 s at 100 microseconds: continuous
  std::vector<int16_t> stim0(n), stim1(n), in0(n, -1), in1(n, -1), in2(n, -1);
  for (int32_t k = 0; k < n; ++k) {
    stim0[static_cast<size_t>(k)] = static_cast<int16_t>((k * 3) % 30000 - 15000);
    stim1[static_cast<size_t>(k)] = static_cast<int16_t>(8000 - (k % 16000));
  }
  const int16_t dacs[] = {0, 5};
  const int16_t adcs[] = {0, 9, 1};
  const int16_t* dacData[] = {stim0.data(), stim1.data()};
  int16_t* adcData[] = {in0.data(), in1.data(), in2.data()};
  StimAndSampleRequest r = SampleRequest(2, 3, dacs, adcs, dacData, adcData, n);
  double interval = 1e-4;
  bool immediate = true;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate)) << ErrorText();
  EXPECT_FALSE(immediate);
  EXPECT_DOUBLE_EQ(interval, 1e-4);
  int32_t available = 0;
  bool running = true;
  bool timeout = false;
  for (int32_t i = 0; i < 10000 && available < n; ++i) {
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout)) << ErrorText();
    ASSERT_TRUE(running) << ErrorText();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_GE(available, n);
  ASSERT_TRUE(ReadStimAndSample_JVT(3, n, true, adcData));
  EXPECT_EQ(GetLastError_JVT(), 0) << ErrorText();
  int32_t worst = 0;
  for (int32_t k = 0; k < n; ++k) {
    worst = std::max(worst, std::abs(in0[static_cast<size_t>(k)] - stim0[static_cast<size_t>(k)]));
    worst = std::max(worst, std::abs(in1[static_cast<size_t>(k)] - stim1[static_cast<size_t>(k)]));
  }
  EXPECT_LE(worst, 1);
  // ADC 1 reads DAC 1, which stayed at zero.
  EXPECT_EQ(*std::max_element(in2.begin(), in2.end()), 0);
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
}

TEST_F(Kyv44Test, ShortSweepIsDoneInsideTheCall) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  constexpr int32_t n = 1000;  // 0.1 s
  std::vector<int16_t> stim(n), in(n, -1);
  std::iota(stim.begin(), stim.end(), int16_t{-500});
  double interval = 1e-4;
  EXPECT_TRUE(StimAndSample_JVT(2, 2, interval, stim.data(), in.data(), n)) << ErrorText();
  for (int32_t k = 0; k < n; ++k) ASSERT_NEAR(in[static_cast<size_t>(k)], stim[static_cast<size_t>(k)], 1) << k;
}

TEST_F(Kyv44Test, OneShotOnlyWithinTwoHundredMilliseconds) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  struct Case {
    int32_t samples;
    bool external;
    bool oneShot;
  };
  // 100 microseconds per sample: 2000 samples are 0.2 s.
  for (const Case c : {Case{2000, false, true}, Case{2001, false, false}, Case{100, true, false}}) {
    std::vector<int16_t> stim(static_cast<size_t>(c.samples), 100), in(static_cast<size_t>(c.samples), 0);
    const int16_t dac[] = {0};
    const int16_t adc[] = {0};
    const int16_t* out[] = {stim.data()};
    int16_t* ins[] = {in.data()};
    bool oneShot = true;
    EXPECT_EQ(StartStimAndSample_Kyv44Interface(1, 1, c.samples, c.samples, dac, adc, 1e-4, out, ins, oneShot,
                                                c.external, true),
              0);
    EXPECT_EQ(oneShot, c.oneShot) << c.samples;
    if (c.oneShot) {
      EXPECT_EQ(in.back(), 100);
    }
    EXPECT_EQ(K.acquisition, c.oneShot ? 0 : 1);
    Stop_Kyv44Interface();
  }
}

TEST_F(Kyv44Test, OutputsAloneReadADummyInputOfTheMasterClock) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  std::vector<int16_t> stim(5000, 10);
  const int16_t dac[] = {4};  // the slave's DAC0 only
  const int16_t* out[] = {stim.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(1, 0, 5000, 0, dac, nullptr, 1e-4, out, nullptr, oneShot, false, true),
            0);
  // The slave reads its ADC0, the master its ADC0: both are dummies.
  ASSERT_EQ(K.adcCount, 2);
  EXPECT_EQ(K.adcList[0], 8);
  EXPECT_EQ(K.adcList[1], 0);
  EXPECT_EQ(K.adcBuffer[0], -1);
  EXPECT_EQ(K.adcBuffer[1], -1);
  EXPECT_TRUE(K.plan.units[0].read);
  EXPECT_TRUE(K.plan.units[1].read);
  Stop_Kyv44Interface();
}

// The slave's converters run `delay` frames behind the master's: a one-shot
// reads that many more and drops the slave's first samples (with scaling
// switched off as well), and the caller's arrays need no room for them.
class Kyv44SlaveDelay : public Kyv44Test, public ::testing::WithParamInterface<bool> {};

TEST_P(Kyv44SlaveDelay, ShiftsTheSlaveInputsOfAOneShot) {
  if (GetParam()) Switch("Kyv44_Scale.Off");
  Switch("Kyv44AdcDelaySlave.On", "2");
  InitModule_JVT();
  ASSERT_TRUE(InitPair()) << ErrorText();
  constexpr int32_t n = 50;
  std::vector<int16_t> stim0(n), stim1(n);
  for (int32_t k = 0; k < n; ++k) {
    stim0[static_cast<size_t>(k)] = static_cast<int16_t>(100 * k);
    stim1[static_cast<size_t>(k)] = static_cast<int16_t>(-100 * k);
  }
  // Each array holds exactly n samples and two guards behind them.
  std::vector<int16_t> in0(n + 2, 7777), in1(n + 2, 7777);
  const int16_t dacs[] = {0, 4};
  const int16_t adcs[] = {0, 8};
  const int16_t* out[] = {stim0.data(), stim1.data()};
  int16_t* ins[] = {in0.data(), in1.data()};
  bool oneShot = true;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(2, 2, n, n, dacs, adcs, 1e-4, out, ins, oneShot, false, true), 0);
  ASSERT_TRUE(oneShot);
  for (int32_t k = 0; k < n; ++k) EXPECT_EQ(in0[static_cast<size_t>(k)], stim0[static_cast<size_t>(k)]) << k;
  // The slave's samples begin with its third one.
  for (int32_t k = 0; k + 2 < n; ++k) {
    EXPECT_EQ(in1[static_cast<size_t>(k)], stim1[static_cast<size_t>(k + 2)]) << k;
  }
  EXPECT_EQ(in0[n], 7777);
  EXPECT_EQ(in0[n + 1], 7777);
  EXPECT_EQ(in1[n], 7777);
  EXPECT_EQ(in1[n + 1], 7777);
}

INSTANTIATE_TEST_SUITE_P(ScaledOrNot, Kyv44SlaveDelay, ::testing::Bool());

TEST_F(Kyv44Test, ScaleOffReportsInternalScalingAndPassesSamples) {
  Switch("Kyv44_Scale.Off");
  InitModule_JVT();
  ASSERT_TRUE(InitSingle()) << ErrorText();
  SetDacScale_Kyv44Interface(0, 0, 2.0 / 3200.0, 0.5);
  bool internal = false;
  double dac[14];
  double adc[22];
  SetScaling_Kyv44Interface(internal, dac, adc);
  EXPECT_TRUE(internal);
  std::vector<int16_t> stim(100, 1000), in(100, 0);
  double interval = 1e-4;
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, stim.data(), in.data(), 100));
  EXPECT_EQ(in[50], 1000);
}

TEST_F(Kyv44Test, CalibrationScalesOutputsAndInputs) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  // The output doubles and shifts by 0.1 V; the input reads half of that.
  SetDacScale_Kyv44Interface(0, 0, 2.0 / 3200.0, 0.1);
  SetAdcScale_Kyv44Interface(0, 0, 0.5 / 3200.0, -0.05);
  std::vector<int16_t> stim(100, 1000), in(100, 0);
  double interval = 1e-4;
  // Scaled inside: 1000 -> 2000 - 320 = 1680 at the DAC; 1680 x 0.5 - 160 = 680.
  EnableScaling_JVT(true);
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, stim.data(), in.data(), 100));
  EXPECT_EQ(in[50], 680);
  // Scaled by the facade's factors: only the offsets are removed here.
  EnableScaling_JVT(false);
  EXPECT_DOUBLE_EQ(DacUnitsPerVolt_JVTBase[0], 6400.0);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_JVTBase[0], 6400.0);
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, stim.data(), in.data(), 100));
  EXPECT_EQ(in[50], 1000 - 320 - 320);
}

// A ring write that finds no room loses stimulus: it is reported, not passed
// over in silence.
// What a start must hold at once is checked against the FIFO length asked
// for (65536 here): a one-shot sweep passes through whole, a streaming start
// holds only its first output block while the inputs are read as they come.
TEST_F(Kyv44Test, TheFifoLimitsWhatTheStartHoldsAtOnce) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  int32_t fifo = 0, dacs = 0, adcs = 0, units = 0;
  ASSERT_EQ(GetInfo_Kyv44Interface(fifo, dacs, adcs, units), 0);
  ASSERT_EQ(fifo, 65536);
  struct Case {
    const char* what;
    int32_t outputSamples;  // 0: output off
    int32_t inputSamples;
    double interval;
    int32_t oneShotLimit;  // 0: the unit's own
    int32_t status;
  };
  const Case cases[] = {
      {"inputs beyond the FIFO, streamed", 0, 200000, 1e-4, 0, 0},
      {"stimulus within the FIFO, inputs beyond", 1000, 200000, 1e-4, 0, 0},
      {"stimulus beyond the FIFO", 70000, 70000, 1e-4, 0, kFifoOverflow_Kyv44Interface},
      // Units whose FIFOs take a one-shot this long: 0.14 s at 2 µs.
      {"one-shot beyond the FIFO", 0, 70000, 2e-6, 1 << 20, kFifoOverflow_Kyv44Interface},
  };
  std::vector<int16_t> stim(200000, 7), in(200000, 0);
  const int16_t dac[] = {0};
  const int16_t adc[] = {0};
  const int16_t* out[] = {stim.data()};
  int16_t* ins[] = {in.data()};
  for (const Case& c : cases) {
    const int32_t limitOut = K.oneShotOutputLimit;
    const int32_t limitIn = K.oneShotInputLimit;
    if (c.oneShotLimit > 0) K.oneShotOutputLimit = K.oneShotInputLimit = c.oneShotLimit;
    const bool output = c.outputSamples > 0;
    bool oneShot = true;
    EXPECT_EQ(StartStimAndSample_Kyv44Interface(output ? 1 : 0, 1, c.outputSamples, c.inputSamples, dac, adc,
                                                c.interval, out, ins, oneShot, false, output),
              c.status)
        << c.what;
    if (c.status == 0) {
      EXPECT_FALSE(oneShot) << c.what;
      EXPECT_EQ(K.acquisition, 1) << c.what;
      // The cache is sized by the stimulus block, not by the sweep.
      EXPECT_LT(K.cache.size(), static_cast<size_t>(c.inputSamples)) << c.what;
    }
    Stop_Kyv44Interface();
    K.oneShotOutputLimit = limitOut;
    K.oneShotInputLimit = limitIn;
  }
}

TEST_F(Kyv44Test, AppendBeyondTheRingIsReported) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  std::vector<int16_t> stim(60000, 5), in(60000, 0);
  const int16_t dac[] = {0};
  const int16_t adc[] = {0};
  const int16_t* out[] = {stim.data()};
  int16_t* ins[] = {in.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(1, 1, 60000, 60000, dac, adc, 1e-4, out, ins, oneShot, false, true), 0);
  int32_t status = 0;
  for (int32_t i = 0; i < 40 && status == 0; ++i) status = AppendToFifo_Kyv44Interface(60000, out);
  EXPECT_EQ(status, 50);
  Stop_Kyv44Interface();
}

// An append may carry more samples than the start did: the scaled copies
// still fit (the cache grows).
TEST_F(Kyv44Test, AppendLongerThanTheStartKeepsItsSamples) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  std::vector<int16_t> first(100, 1), second(40000, 2), third(40000, 3), in(100, 0);
  const int16_t dacs[] = {0, 1};
  const int16_t adc[] = {0};
  const int16_t* out[] = {first.data(), first.data()};
  int16_t* ins[] = {in.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(2, 1, 100, 100, dacs, adc, 1e-4, out, ins, oneShot, false, true), 0);
  const int16_t* more[] = {second.data(), third.data()};
  EXPECT_EQ(AppendToFifo_Kyv44Interface(40000, more), 0);
  EXPECT_GE(K.cache.size(), 80000u);
  Stop_Kyv44Interface();
}

// The slave delay's first read drops its samples into the module's own
// space, whatever the caller reads at a time.
TEST_F(Kyv44Test, SlaveDelayReadNeedsNoRoomInTheCallersArrays) {
  Switch("Kyv44AdcDelaySlave.On", "4");
  InitModule_JVT();
  ASSERT_TRUE(InitPair()) << ErrorText();
  std::vector<int16_t> stim(5000, 3);
  const int16_t dac[] = {4};
  const int16_t adc[] = {8};
  const int16_t* out[] = {stim.data()};
  int16_t one[3] = {0, 7777, 7777};
  int16_t* ins[] = {one};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(1, 1, 5000, 5000, dac, adc, 1e-4, out, ins, oneShot, false, true), 0);
  int32_t available = 0;
  bool overflow = false;
  for (int32_t i = 0; i < 2000 && available < 1; ++i) {
    ASSERT_EQ(GetReadAvailable_Kyv44Interface(available, overflow), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_GE(available, 1);
  EXPECT_EQ(ReadFromFifo_Kyv44Interface(1, ins), 0);
  EXPECT_EQ(one[1], 7777);
  EXPECT_EQ(one[2], 7777);
  Stop_Kyv44Interface();
}

// Intervals above 0.05 s are sampled faster and compressed: the raw samples
// are more than the caller's arrays hold, so such a sweep is never done
// straight into them.
TEST_F(Kyv44Test, CompressedSweepKeepsToTheCallersArrays) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  int16_t stim[2] = {1234, 1234};
  int16_t in[3] = {0, 7777, 7777};
  double interval = 0.1;
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, stim, in, 2)) << ErrorText();
  EXPECT_DOUBLE_EQ(interval, 0.1);
  EXPECT_EQ(in[1], 1234);
  EXPECT_EQ(in[2], 7777);
}

TEST_F(Kyv44Test, TraceNamesTheChannelsOfAContinuousStart) {
  Switch("Kyv44WriteFifoCounter.On");
  InitModule_JVT();
  ASSERT_TRUE(InitPair()) << ErrorText();
  Notebook().clear();
  std::vector<int16_t> stim(5000, 1), in(5000, 0);
  const int16_t dacs[] = {10, 5};
  const int16_t adcs[] = {18, 9};
  MapMuxAdc_Kyv44Interface(-1, -1);
  const int16_t* out[] = {stim.data(), stim.data()};
  int16_t* ins[] = {in.data(), in.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(2, 2, 5000, 5000, dacs, adcs, 1e-4, out, ins, oneShot, false, true), 0);
  EXPECT_TRUE(NotebookHas("DA: mT s1")) << Notebook().size();
  EXPECT_TRUE(NotebookHas("AD: mM s1"));
  EXPECT_TRUE(NotebookHas("FIFO:  read                read"));
  int32_t available = 0;
  bool overflow = false;
  ASSERT_EQ(GetReadAvailable_Kyv44Interface(available, overflow), 0);
  EXPECT_TRUE(NotebookHas("     1        DA_AD:"));
  Stop_Kyv44Interface();
}

// With an external trigger the slave's converters start one frame late: its
// first sample is dropped even without a configured delay.
TEST_F(Kyv44Test, ExternalTriggerDelaysTheSlaveByOneSample) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  std::vector<int16_t> in0(100, 0), in1(100, 0);
  const int16_t adcs[] = {0, 8};
  int16_t* ins[] = {in0.data(), in1.data()};
  bool oneShot = true;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(0, 2, 0, 100, nullptr, adcs, 1e-4, nullptr, ins, oneShot, true, false),
            0);
  EXPECT_FALSE(oneShot);
  EXPECT_EQ(K.delay, 1);
  EXPECT_EQ(K.delayMode, 2);
  // The master starts on the external trigger (control bit 2), the slave on
  // the internal one (bit 1).
  EXPECT_EQ(State_Kyv44UnitEmu(ids_[0]).controlRegister & 0x06, 0x04);
  EXPECT_EQ(State_Kyv44UnitEmu(ids_[1]).controlRegister & 0x06, 0x02);
  Stop_Kyv44Interface();
}

TEST_F(Kyv44Test, PollAfterAOneShotFindsNothing) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  std::vector<int16_t> in(100, 0);
  const int16_t adc[] = {0};
  int16_t* ins[] = {in.data()};
  bool oneShot = true;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(0, 1, 0, 100, nullptr, adc, 1e-4, nullptr, ins, oneShot, false, false),
            0);
  ASSERT_TRUE(oneShot);
  int32_t available = -1;
  bool overflow = true;
  EXPECT_EQ(GetReadAvailable_Kyv44Interface(available, overflow), 0);
  EXPECT_EQ(available, 0);
  EXPECT_FALSE(overflow);
}

// A stimulus without inputs samples the first input of the outputting unit,
// and reading with no ADC succeeds.
TEST_F(Kyv44Test, StimulusAloneSamplesItsUnitsFirstInput) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  std::vector<int16_t> stim(3000, 7);
  const int16_t dac[] = {5};
  const int16_t* out[] = {stim.data()};
  StimAndSampleRequest r = SampleRequest(1, 0, dac, nullptr, out, nullptr, 3000);
  double interval = 1e-4;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate)) << ErrorText();
  EXPECT_EQ(K.adcList[0], 8);
  int32_t available = 0;
  bool running = true;
  bool timeout = false;
  for (int32_t i = 0; i < 5000 && available < 10; ++i) {
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout)) << ErrorText();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_GE(available, 10);
  EXPECT_TRUE(ReadStimAndSample_JVT(0, 10, true, nullptr));
  EXPECT_EQ(GetLastError_JVT(), 0) << ErrorText();
}

// A read of more samples than the rings hold is refused by the driver; the
// caller hears of it instead of taking stale samples for new ones.
TEST_F(Kyv44Test, ReadBeyondTheAvailableSamplesIsReported) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  constexpr int32_t beyond = 70000;  // more than the ring of 65,544 frames
  std::vector<int16_t> in(beyond, 0);
  const int16_t adc[] = {0};
  int16_t* ins[] = {in.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(0, 1, 0, 5000, nullptr, adc, 1e-4, nullptr, ins, oneShot, false, false),
            0);
  EXPECT_EQ(ReadFromFifo_Kyv44Interface(beyond, ins), 45);
  Stop_Kyv44Interface();
}

// A reader that falls behind: the unit's FIFO overflows. The poll itself
// succeeds; the overflow is flagged for each unit and reported to the caller
// because the units are read.
TEST_F(Kyv44Test, OverflowIsFlaggedByThePollNotFailed) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  std::vector<int16_t> in(60000, 0);
  const int16_t adc[] = {8};  // the slave only: the master runs a dummy input
  int16_t* ins[] = {in.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(0, 1, 0, 60000, nullptr, adc, 1e-4, nullptr, ins, oneShot, false, false),
            0);
  ASSERT_TRUE(K.plan.units[0].read);
  ASSERT_TRUE(K.plan.units[1].read);
  int32_t available = 0;
  bool overflow = true;
  ASSERT_EQ(GetReadAvailable_Kyv44Interface(available, overflow), 0);
  EXPECT_FALSE(overflow);
  AdvanceClock_EmuClock(40'000'000'000);  // 400,000 frames: beyond ring and FIFO
  ASSERT_EQ(GetReadAvailable_Kyv44Interface(available, overflow), 0);
  EXPECT_TRUE(overflow);
  EXPECT_TRUE(K.units[0].overflowSeen);
  EXPECT_TRUE(K.units[1].overflowSeen);
  EXPECT_EQ(available, std::min(K.units[0].inputAvailable, K.units[1].inputAvailable));
  Stop_Kyv44Interface();
}

// A reading beyond the 16-bit range sets the clipping bit of the unit's
// first board: bits 0..3 for the master, 4..7 for the slave; reading the
// mask clears it.
TEST_F(Kyv44Test, ClippingMaskNamesTheUnit) {
  ModelCellParams cell;
  cell.gain = 1.5;
  ASSERT_TRUE(InitPair(cell)) << ErrorText();
  struct Case {
    int16_t dac;
    int16_t adc;
    uint32_t mask;
  };
  for (const Case c : {Case{0, 0, 0x01u}, Case{4, 8, 0x10u}}) {
    std::vector<int16_t> stim(200, 30000), in(200, 0);
    const int16_t dacs[] = {c.dac};
    const int16_t adcs[] = {c.adc};
    const int16_t* out[] = {stim.data()};
    int16_t* ins[] = {in.data()};
    bool oneShot = true;
    ASSERT_EQ(StartStimAndSample_Kyv44Interface(1, 1, 200, 200, dacs, adcs, 1e-4, out, ins, oneShot, false, true),
              0);
    ASSERT_TRUE(oneShot);
    EXPECT_EQ(in[100], 32767);
    EXPECT_EQ(ReadClippingAndClear_JVT(), c.mask) << c.adc;
    EXPECT_EQ(ReadClippingAndClear_JVT(), 0u) << c.adc;
  }
}

// A file error reported by a poll makes the next start open driver and
// device again before it lays out its sweep.
TEST_F(Kyv44Test, StartAfterAFileErrorReopensTheDevice) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  std::vector<int16_t> in(5000, 0);
  const int16_t adc[] = {0};
  int16_t* ins[] = {in.data()};
  bool oneShot = false;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(0, 1, 0, 5000, nullptr, adc, 1e-4, nullptr, ins, oneShot, false, false),
            0);
  Kyv44UnitEmuFaults faults;
  faults.ioErrorAddress = 0xA00000;  // control and status
  SetFaults_Kyv44UnitEmu(ids_[0], faults);
  int32_t available = 0;
  bool overflow = false;
  EXPECT_EQ(GetReadAvailable_Kyv44Interface(available, overflow), 18);
  SetFaults_Kyv44UnitEmu(ids_[0], Kyv44UnitEmuFaults{});
  Stop_Kyv44Interface();
  const int32_t signatureReads = TransferCount_Kyv44UnitEmu(ids_[0], 0x800000);
  oneShot = true;
  ASSERT_EQ(StartStimAndSample_Kyv44Interface(0, 1, 0, 100, nullptr, adc, 1e-4, nullptr, ins, oneShot, false, false),
            0);
  EXPECT_TRUE(oneShot);
  EXPECT_GT(TransferCount_Kyv44UnitEmu(ids_[0], 0x800000), signatureReads);
  EXPECT_FALSE(K.fileError);
}

TEST_F(Kyv44Test, ChannelsBeyondTheListsAreRefused) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  int16_t adcs[17] = {};
  bool oneShot = true;
  EXPECT_EQ(StartStimAndSample_Kyv44Interface(0, 17, 0, 10, nullptr, adcs, 1e-4, nullptr, nullptr, oneShot, false,
                                              false),
            kSlotError_Kyv44Interface);
}

// Inputs that do not fit the slave's frame are refused before the master
// clock's dummy is added: eighteen on the slave alone would need a dummy on
// the master beyond the lists; nothing is laid out.
TEST_F(Kyv44Test, InputsBeyondSixteenAreRefusedBeforeTheDummies) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  const int16_t slaveOnly[] = {8, 9, 10, 11, 12, 13, 14, 15, 19, 20, 8, 9, 10, 11, 12, 13, 14, 15};
  for (const int32_t count : {17, 18}) {
    const int32_t listed = K.adcCount;
    bool oneShot = false;
    EXPECT_EQ(StartStimAndSample_Kyv44Interface(0, count, 0, 5000, nullptr, slaveOnly, 1e-4, nullptr, nullptr, oneShot,
                                                false, false),
              kSlotError_Kyv44Interface)
        << count;
    EXPECT_EQ(K.adcCount, listed) << count;
    EXPECT_EQ(K.acquisition, 0) << count;
  }
}

struct FullListCase {
  std::vector<int16_t> dacs;
  std::vector<int16_t> adcs;
  int32_t inputSamples;
  bool oneShot;  // asked for and kept
  int32_t slotCount;
};

// A pair's lists are full without dummies: every unit with a channel has an
// input of its own, so seventeen or eighteen inputs that fit the frame run.
TEST_F(Kyv44Test, InputsOfBothUnitsFillTheListsWithoutDummies) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  std::vector<int16_t> everyInput(16);
  std::iota(everyInput.begin(), everyInput.end(), int16_t{0});
  std::vector<int16_t> withDigital = everyInput;
  withDigital.insert(withDigital.end(), {16, 17});
  std::vector<int16_t> withUserWord = everyInput;
  withUserWord.push_back(16);
  const std::vector<FullListCase> cases = {
      {{}, withDigital, 17, true, 5},
      {{}, withDigital, 5000, false, 5},
      {{4}, withUserWord, 5000, false, 5},
  };
  for (const FullListCase& c : cases) {
    const auto adcCount = static_cast<int32_t>(c.adcs.size());
    std::vector<std::vector<int16_t>> rows(c.adcs.size(), std::vector<int16_t>(c.inputSamples, 0));
    std::vector<int16_t*> ins;
    for (std::vector<int16_t>& r : rows) ins.push_back(r.data());
    std::vector<int16_t> stim(c.inputSamples, 0);
    const int16_t* out[] = {stim.data()};
    bool oneShot = true;
    ASSERT_EQ(StartStimAndSample_Kyv44Interface(static_cast<int32_t>(c.dacs.size()), adcCount, c.inputSamples,
                                                c.inputSamples, c.dacs.data(), c.adcs.data(), 1e-4, out, ins.data(),
                                                oneShot, false, !c.dacs.empty()),
              0)
        << adcCount << " inputs, " << c.inputSamples << " samples";
    EXPECT_EQ(oneShot, c.oneShot) << adcCount;
    EXPECT_EQ(K.adcCount, adcCount) << adcCount;
    EXPECT_EQ(K.plan.slotCount, c.slotCount) << adcCount;
    Stop_Kyv44Interface();
  }
}

// The monitor's pass over every input of a pair: both units' analog inputs
// and both digital words in one one-shot.
TEST_F(Kyv44Test, ReadAllOnAPairReadsBothUnitsAndBothDigitalWords) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  SetDacReal_JVT(3, 1.5);
  SetDacReal_JVT(5, -2.0);  // the slave's DAC1, read back on its ADC1
  SetDigital_JVT(8, 0x0123);
  double volts[16] = {};
  uint16_t digital[2] = {};
  ASSERT_TRUE(ReadAll_JVT(volts, 15, digital, 1e-5)) << ErrorText();
  EXPECT_NEAR(volts[3], 1.5, 1.0 / 3200);
  EXPECT_NEAR(volts[9], -2.0, 1.0 / 3200);
  EXPECT_NEAR(volts[0], 0.0, 1.0 / 3200);
  EXPECT_NEAR(volts[8], 0.0, 1.0 / 3200);
  EXPECT_EQ(digital[0], 0x0123);
  EXPECT_EQ(K.adcCount, 18);
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
}

TEST_F(Kyv44Test, ReadAllReadsEveryInputAndBothDigitalWords) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  SetDacReal_JVT(3, 1.5);
  SetDigital_JVT(8, 0x0123);
  double volts[8] = {};
  uint16_t digital[2] = {};
  ASSERT_TRUE(ReadAll_JVT(volts, 7, digital, 1e-4)) << ErrorText();
  EXPECT_NEAR(volts[3], 1.5, 1.0 / 3200);
  EXPECT_NEAR(volts[0], 0.0, 1.0 / 3200);
  EXPECT_EQ(digital[0], 0x0123);
  EXPECT_NEAR(ReadAdcReal_JVT(3), 1.5, 1.0 / 3200);
}

}  // namespace
}  // namespace jvttest
