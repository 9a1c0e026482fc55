#include "JvtFixture.h"

#include "hardware/ModelCell.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

namespace jvttest {
namespace {

using AcquireTest = JvtTest;

std::vector<int16_t> Staircase(int32_t n) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>((i / 10) * 100 - 2000);
  return v;
}

// A sweep of one output looped back to its input returns the stimulus, on
// every interface type, once the interface's own delay is allowed for.
TEST_F(AcquireTest, LoopBackSweepReturnsStimulusOnEveryType) {
  for (InterfaceType type : {InterfaceType::Jvt21, InterfaceType::Jvt23, InterfaceType::Kyv3200}) {
    SCOPED_TRACE(static_cast<int>(type));
    Shutdown_JVT();
    Reset_JvtEmu();
    ASSERT_TRUE(Init(type)) << ErrorText();
    const std::vector<int16_t> out = Staircase(400);
    std::vector<int16_t> in(out.size(), -1);
    double interval = 1e-4;
    ASSERT_TRUE(StimAndSample_JVT(1, 1, interval, out.data(), in.data(), 400)) << ErrorText();
    EXPECT_DOUBLE_EQ(interval, 1e-4);
    EXPECT_EQ(Status_JVT(), InterfaceState::Open);
    // The input sees the output of up to two conversions before.
    int32_t lag = -1;
    for (int32_t d = 0; d <= 2 && lag < 0; ++d) {
      bool same = true;
      for (size_t i = 20; i < out.size(); ++i) same = same && in[i] == out[i - d];
      if (same) lag = d;
    }
    EXPECT_GE(lag, 0);
  }
}

// With a membrane on the loop-back path a voltage step comes back as the
// cell's charging curve: an instant jump of Vc Rs/R, then tau = R C.
TEST_F(AcquireTest, LoopBackSweepReturnsModelCellResponse) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  ModelCellParams cell = TypicalCell_ModelCell();
  cell.noise = 0.0;
  SetCell_JvtEmu(device_, 0, cell);
  const int32_t n = 1000;  // 100 ms at 100 us: ten time constants
  std::vector<int16_t> out(n, 3200);  // 1 V
  out[0] = 0;
  std::vector<int16_t> in(n, 0);
  double interval = 1e-4;
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, out.data(), in.data(), n)) << ErrorText();
  const double tau = cell.R * cell.C;
  const double jump = cell.Rs / cell.R;
  // Find the step in the response, then compare with the model's curve.
  int32_t start = 0;
  while (start < n && in[start] < 20) ++start;
  ASSERT_LT(start, 10);
  double worst = 0.0;
  for (int32_t k = 0; k < n - start - 1; ++k) {
    const double t = k * interval;
    const double expected = (1.0 - std::exp(-t / tau)) + jump;
    const double got = AdcUnitsToVolts_JVT(0, in[start + k]);
    worst = std::max(worst, std::fabs(got - expected));
  }
  // Within the time of one sample on the steepest part of the curve.
  EXPECT_LT(worst, 1e-4 / tau + 2e-3);
  EXPECT_NEAR(AdcUnitsToVolts_JVT(0, in[n - 1]), 1.0 + jump, 2e-3);
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using AcquireFaultTest = JvtTest;

TEST_F(AcquireFaultTest, Jvt21FillsTheSequenceWithTheFirstChannels) {
  ASSERT_TRUE(Init(InterfaceType::Jvt21)) << ErrorText();
  const int16_t dacList[1] = {2};
  const int16_t adcList[3] = {2, 0, 1};
  std::vector<int16_t> out(50, 1600);
  std::vector<int16_t> in[3];
  int16_t* adc[3];
  for (int i = 0; i < 3; ++i) {
    in[i].assign(50, -7);
    adc[i] = in[i].data();
  }
  const int16_t* dac[1] = {out.data()};
  double interval = 1e-4;
  ASSERT_TRUE(PolyStimAndSample_JVT(1, 3, 50, 50, kDacOutput_JVT, dacList, adcList, interval, dac, adc)) << ErrorText();
  EXPECT_EQ(facade_JVT.sequenceLength, 4);
  const int16_t seqDac[4] = {2, 2, 2, 2};
  const int16_t seqAdc[4] = {2, 0, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(facade_JVT.sequenceDac[i], seqDac[i]);
    EXPECT_EQ(facade_JVT.sequenceAdc[i], seqAdc[i]);
  }
  EXPECT_EQ(in[0][49], 1600);  // the looped-back output
  EXPECT_EQ(in[1][49], 0);
  EXPECT_EQ(in[2][49], 0);
}

TEST_F(AcquireFaultTest, CompressionKeepsTheFirstOrTheMeanOfTheFirstRaw) {
  const int16_t raw[] = {1, 2, 4, 100, -1, -2, -4, 100};
  int16_t out[2] = {};
  CompressData_JVT(raw, out, 2, 4, 1, 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  CompressData_JVT(raw, out, 2, 4, 3, 1);
  EXPECT_EQ(out[0], 2);   // 7 / 3
  EXPECT_EQ(out[1], -2);  // -7 / 3, toward zero
  const int16_t interleaved[] = {1, 50, 2, 50, 4, 50, 9, 50};
  CompressData_JVT(interleaved, out, 1, 4, 9, 2);
  EXPECT_EQ(out[0], 4);   // 16 / 4: the average is limited to the compression
}

TEST_F(AcquireFaultTest, LongIntervalsAreCompressed) {
  ASSERT_TRUE(Init(InterfaceType::Jvt21)) << ErrorText();
  SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
  std::vector<int16_t> out = {100, 200, 300};
  std::vector<int16_t> in(3, -7);
  double interval = 0.2;
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, out.data(), in.data(), 3)) << ErrorText();
  EXPECT_DOUBLE_EQ(interval, 0.2);
  EXPECT_EQ(facade_JVT.compression, 4);
  // Each sample is the first raw sample of its group, which still sees the
  // output of the group before.
  EXPECT_EQ(in[1], 100);
  EXPECT_EQ(in[2], 200);
}

TEST_F(AcquireFaultTest, ConflictingChannelCountsAreRefused) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const int16_t list[3] = {0, 1, 2};
  std::vector<int16_t> a(100), b(100), c(100);
  int16_t* adc[3] = {a.data(), b.data(), c.data()};
  const int16_t* dac[3] = {a.data(), b.data(), c.data()};
  StimAndSampleRequest r = SampleRequest(3, 3, list, list, dac, adc, 100);
  double interval = 1e-4;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate));
  EXPECT_FALSE(ReadStimAndSample_JVT(2, 10, false, adc));
  EXPECT_EQ(ErrorText(), "JVT-23[PCI-0] error: ReadStimAndSample: conflicting numbers of ADC.");
  EXPECT_FALSE(AppendToFIFO_JVT(2, 10, false, dac));
  EXPECT_EQ(ErrorText(), "JVT-23[PCI-0] error: AppendToFIFO: conflicting numbers of DAC.");
  EXPECT_EQ(GetLastError_JVT(), -1);
}

JvtFramework spy;
std::vector<int32_t> writeCounts;
int32_t SpyWrite23(void* d, int32_t n, const int16_t* s) {
  writeCounts.push_back(n);
  return Framework_JvtEmu().JVT23_WriteFIFO(d, n, s);
}

TEST_F(AcquireFaultTest, Jvt23OneSampleStimulusIsWrittenThreeTimes) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  spy = Framework_JvtEmu();
  spy.JVT23_WriteFIFO = SpyWrite23;
  SetFramework_JvtBinding(&spy);
  writeCounts.clear();
  SetDac_JVT(1, 4321);
  ASSERT_EQ(writeCounts.size(), 1u);
  EXPECT_EQ(writeCounts[0], 3);
  EXPECT_EQ(DacCode_JvtEmu(device_, 1), 4321);
  SetFramework_JvtBinding(&Framework_JvtEmu());
}

// The JVT21 plays a last block only with one more sample behind it; that
// sample repeats the frame before instead of whatever an earlier, longer
// stimulus left in the cache.
TEST_F(AcquireFaultTest, Jvt21LastBlockEndsOnItsOwnLastValue) {
  ASSERT_TRUE(Init(InterfaceType::Jvt21)) << ErrorText();
  std::vector<int16_t> first(100, 5000);
  double interval = 1e-4;
  Stim_JVT(0, interval, first.data(), 100);
  EXPECT_EQ(DacCode_JvtEmu(device_, 0), 5000);
  std::vector<int16_t> second(10, 1000);
  Stim_JVT(0, interval, second.data(), 10);
  EXPECT_EQ(DacCode_JvtEmu(device_, 0), 1000);
}

// Trailing ADC entries naming the first channel again run as one channel;
// their arrays get that channel's samples.
TEST_F(AcquireFaultTest, Kyv3200DroppedInputsReadAsTheFirst) {
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  const int16_t dacList[1] = {3};
  const int16_t adcList[3] = {3, 3, 3};
  std::vector<int16_t> out(20);
  for (int i = 0; i < 20; ++i) out[i] = static_cast<int16_t>(i * 50);
  std::vector<int16_t> in[3];
  int16_t* adc[3];
  for (int i = 0; i < 3; ++i) {
    in[i].assign(20, -7);
    adc[i] = in[i].data();
  }
  const int16_t* dac[1] = {out.data()};
  double interval = 1e-4;
  ASSERT_TRUE(PolyStimAndSample_JVT(1, 3, 20, 20, kDacOutput_JVT, dacList, adcList, interval, dac, adc)) << ErrorText();
  EXPECT_EQ(facade_JVT.activeAdc, 1);
  EXPECT_EQ(in[0][19], 900);  // inputs convert before the outputs change
  EXPECT_EQ(in[1], in[0]);
  EXPECT_EQ(in[2], in[0]);
}

// Without the polling thread, a continuous acquisition whose caller reads
// too late loses input: the first overflow report already stops it and is
// counted, before the caller takes the data after the gap as continuous.
TEST_F(AcquireFaultTest, FirstOverflowReportStopsTheAcquisition) {
  Switch("JVTAllowTimerTask.Off");
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetMode_EmuClock(EmuClockMode::Virtual);
  const int32_t n = 400000;
  std::vector<int16_t> out(n, 0);
  std::vector<int16_t> in(n, 0);
  const int16_t list[1] = {0};
  const int16_t* dac[1] = {out.data()};
  int16_t* adc[1] = {in.data()};
  StimAndSampleRequest r = SampleRequest(1, 1, list, list, dac, adc, n);
  r.continuous = true;
  double interval = 1e-5;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate));
  EXPECT_FALSE(IsRunning_ADTimerTask());
  AdvanceClock_EmuClock(3'000'000'000);  // 300000 samples: beyond the FIFO
  int32_t available = 0;
  bool running = true;
  bool timeout = false;
  AvailableStimAndSample_JVT(available, running, timeout);
  EXPECT_FALSE(running);
  EXPECT_EQ(Status_JVT(), InterfaceState::Error);
  EXPECT_EQ(Overflows_JVT(), 1);
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using AcquireGuardTest = JvtTest;

// A one-shot done inside the start writes straight into the caller's
// arrays: never more samples than the caller asked for, even when the
// stimulus is longer than the response.
TEST_F(AcquireGuardTest, Kyv3200ShortResponseArrayIsNotOverrun) {
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  std::vector<int16_t> out(20, 640);
  std::vector<int16_t> in(6, -7);
  const int16_t list[1] = {0};
  const int16_t* dac[1] = {out.data()};
  int16_t* adc[1] = {in.data()};
  double interval = 1e-4;
  ASSERT_TRUE(PolyStimAndSample_JVT(1, 1, 20, 5, kDacOutput_JVT, list, list, interval, dac, adc)) << ErrorText();
  EXPECT_EQ(in[4], 640);
  EXPECT_EQ(in[5], -7);
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using AcquireTimeoutTest = JvtTest;

// Nothing arriving for more than 5 s is a time-out, except while the start
// waits for its external trigger.
TEST_F(AcquireTimeoutTest, TimeoutOnlyWhenNotWaitingForTheTrigger) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetMode_EmuClock(EmuClockMode::Virtual);
  for (const bool trigger : {true, false}) {
    SCOPED_TRACE(trigger);
    std::vector<int16_t> data(1000, 0);
    const int16_t list[1] = {0};
    const int16_t* dac[1] = {data.data()};
    int16_t* adc[1] = {data.data()};
    StimAndSampleRequest r = SampleRequest(1, 1, list, list, dac, adc, 1000);
    r.flags = static_cast<uint16_t>(kDacOutput_JVT | (trigger ? kTrigger_JVT : 0));
    double interval = 1e-4;
    bool immediate = false;
    ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate));
    int32_t available = 0;
    bool running = false;
    bool timeout = true;
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout));
    EXPECT_FALSE(timeout);
    facade_JVT.lastAvailableTime -= 6.0;  // as if 6 s had passed without data
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout));
    EXPECT_TRUE(running);
    EXPECT_LE(available, 0);
    EXPECT_EQ(timeout, !trigger);
    ForceHalt_JVT();
  }
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using Kyv3200StreamTest = JvtTest;

int16_t Wave(int64_t j, int32_t c) {
  return static_cast<int16_t>((j * 3 + c * 5000) % 20000 - 10000);
}

// The racks move the data themselves: the facade reads per-channel records
// and appends stimulus while 30 emulated seconds go by; every sample comes
// back in order with the interface's fixed delay.
TEST_F(Kyv3200StreamTest, ContinuousLoopBackKeepsEverySample) {
  ASSERT_TRUE(Init(InterfaceType::Kyv3200)) << ErrorText();
  SetMode_EmuClock(EmuClockMode::Virtual);
  constexpr int32_t kBlock = 20000;
  std::vector<int16_t> out[2], in[2];
  const int16_t* outPtr[2];
  int16_t* inPtr[2];
  for (int c = 0; c < 2; ++c) {
    out[c].resize(kBlock);
    for (int32_t j = 0; j < kBlock; ++j) out[c][j] = Wave(j, c);
    in[c].resize(kBlock);
    outPtr[c] = out[c].data();
    inPtr[c] = in[c].data();
  }
  const int16_t list[2] = {0, 1};
  StimAndSampleRequest r = SampleRequest(2, 2, list, list, outPtr, inPtr, kBlock);
  r.stimulusComplete = false;
  r.continuous = true;
  double interval = 1e-4;
  bool immediate = true;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate)) << ErrorText();
  EXPECT_FALSE(immediate);
  int64_t read = 0;
  int64_t appended = kBlock;
  int32_t lag[2] = {-1, -1};
  int64_t mismatches = 0;
  for (int step = 0; step < 300; ++step) {
    AdvanceClock_EmuClock(100'000'000);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout)) << ErrorText();
    ASSERT_TRUE(running) << "step " << step << ": " << ErrorText();
    ASSERT_GT(available, 0);
    ASSERT_TRUE(ReadStimAndSample_JVT(2, available, false, inPtr)) << ErrorText();
    for (int c = 0; c < 2; ++c) {
      if (lag[c] < 0) lag[c] = in[c][10] == Wave(10, c) ? 0 : 1;
      for (int32_t k = 0; k < available; ++k) {
        const int64_t j = read + k;
        if (j >= 2 && in[c][k] != Wave(j - lag[c], c)) ++mismatches;
      }
    }
    read += available;
    for (int c = 0; c < 2; ++c) {
      for (int32_t k = 0; k < available; ++k) out[c][k] = Wave(appended + k, c);
    }
    ASSERT_TRUE(AppendToFIFO_JVT(2, available, false, outPtr)) << ErrorText();
    appended += available;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(Overflows_JVT(), 0);
  EXPECT_GE(read, 300000 - 2);
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using AcquireStallThreadTest = JvtTest;

// A device that stops delivering in the middle of a sweep, while it still
// answers every call: the one-shot gives up after the time-out instead of
// holding the main thread for ever. A watchdog breaks the wait should it
// not, so a failure here is a failed test rather than a hung run.
TEST_F(AcquireStallThreadTest, OneShotThatStopsDeliveringTimesOut) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetMode_EmuClock(EmuClockMode::Virtual);
  std::vector<int16_t> out(1000, 100), in(1000, 0);
  std::atomic<bool> done{false};
  const int32_t device = device_;
  std::thread clock([&done, device] {
    // Let the sweep start, then move time through a fifth of it only.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    AdvanceClock_EmuClock(20'000'000);
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) SetFault_JvtEmu(device, JvtEmuFault::NoAnswer, true);
  });
  const auto start = std::chrono::steady_clock::now();
  double interval = 1e-4;
  const bool ok = StimAndSample_JVT(0, 0, interval, out.data(), in.data(), 1000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  clock.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(ErrorText(), "JVT-23[PCI-0] error: Acquisition Timeout.");
  EXPECT_LT(seconds, 10.0);
  EXPECT_NE(Status_JVT(), InterfaceState::Acquiring);
}

// A device that never answers, or whose link is lost, ends every waiting
// call of the facade with an error instead of a wait without end.
TEST_F(AcquireStallThreadTest, DeadDeviceEndsEveryWait) {
  struct Case {
    JvtEmuFault fault;
    InterfaceType type;
  };
  const Case cases[] = {{JvtEmuFault::NoAnswer, InterfaceType::Jvt23},
                        {JvtEmuFault::LinkLost, InterfaceType::Jvt23},
                        {JvtEmuFault::NoAnswer, InterfaceType::Jvt21},
                        {JvtEmuFault::LinkLost, InterfaceType::Jvt21},
                        {JvtEmuFault::NoAnswer, InterfaceType::Kyv3200},
                        {JvtEmuFault::LinkLost, InterfaceType::Kyv3200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.fault)) + " on type " + std::to_string(static_cast<int>(c.type)));
    Shutdown_JVT();
    Reset_JvtEmu();
    ASSERT_TRUE(Init(c.type)) << ErrorText();
    SetFault_JvtEmu(device_, c.fault, true);
    const auto start = std::chrono::steady_clock::now();
    constexpr int32_t kLong = 300000;  // beyond every FIFO
    std::vector<int16_t> out(kLong, 100), in(kLong, 0);
    double interval = 1e-4;
    ErrorText_JVTBase[0] = '\0';
    EXPECT_FALSE(StimAndSample_JVT(0, 0, interval, out.data(), in.data(), 20000));
    EXPECT_NE(ErrorText(), "");
    ReadAdc_JVT(0);
    // A long continuous acquisition goes through the polling thread on the
    // JVT21 and JVT23.
    const int16_t list[1] = {0};
    const int16_t* dac[1] = {out.data()};
    int16_t* adc[1] = {in.data()};
    StimAndSampleRequest r = SampleRequest(1, 1, list, list, dac, adc, kLong);
    r.continuous = true;
    r.stimulusComplete = false;
    bool immediate = false;
    if (StartStimAndSample_JVT(r, interval, immediate)) {
      int32_t available = 0;
      bool running = true;
      bool timeout = false;
      for (int i = 0; i < 100 && running; ++i) {
        AvailableStimAndSample_JVT(available, running, timeout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_FALSE(running);
    }
    ForceHalt_JVT();
    EXPECT_FALSE(IsRunning_ADTimerTask());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
  }
}

}  // namespace
}  // namespace jvttest
