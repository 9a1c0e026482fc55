// Continuous stimulate-and-sample through the polling thread against the
// emulated JVT23 with every channel on, on the virtual clock: the test moves
// emulated time, the polling thread and the caller both move samples.
#include "JvtFixture.h"

#include <chrono>
#include <thread>

namespace jvttest {
namespace {

constexpr int32_t kDacs = 4;
constexpr int32_t kAdcs = 8;
constexpr int32_t kBlock = 65536;  // frames handed over at the start
constexpr int64_t kStepNs = 10'000'000;

int16_t Ramp(int64_t frame, int32_t channel) {
  return static_cast<int16_t>((frame * 4 + channel * 1000) % 32000 - 16000);
}

class StreamThreadTest : public JvtTest {
 protected:
  void SetUp() override {
    JvtTest::SetUp();
    ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
    SetMode_EmuClock(EmuClockMode::Virtual);
    for (int32_t c = 0; c < kDacs; ++c) {
      out_[c].resize(kBlock);
      for (int32_t j = 0; j < kBlock; ++j) out_[c][j] = Ramp(j, c);
      outPtr_[c] = out_[c].data();
    }
    for (int32_t c = 0; c < kAdcs; ++c) {
      in_[c].resize(kBlock);
      inPtr_[c] = in_[c].data();
    }
  }

  void Start() {
    const int16_t dacList[kDacs] = {0, 1, 2, 3};
    const int16_t adcList[kAdcs] = {0, 1, 2, 3, 4, 5, 6, 7};
    StimAndSampleRequest r = SampleRequest(kDacs, kAdcs, dacList, adcList, outPtr_, inPtr_, kBlock);
    r.stimulusComplete = false;
    r.continuous = true;
    double interval = 40e-6;  // 5 us per entry: the fastest the JVT23 runs
    bool immediate = false;
    ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate)) << ErrorText();
    ASSERT_DOUBLE_EQ(interval, 40e-6);
    ASSERT_TRUE(IsRunning_ADTimerTask());
    appended_ = kBlock;
  }

  // Reads what is there, checks it against the stimulus one frame earlier,
  // and appends as much stimulus as was read.
  int32_t Drain() {
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    EXPECT_TRUE(AvailableStimAndSample_JVT(available, running, timeout)) << ErrorText();
    running_ = running;
    int32_t total = 0;
    while (available > 0) {
      const int32_t n = std::min(available, kBlock);
      EXPECT_TRUE(ReadStimAndSample_JVT(kAdcs, n, false, inPtr_));
      for (int32_t k = 0; k < n; ++k) {
        const int64_t frame = read_ + k;
        if (frame < 2) continue;
        for (int32_t c = 0; c < kDacs; ++c) {
          if (in_[c][k] != Ramp(frame - 1, c)) {
            ++mismatches_;
            if (mismatches_ < 5) ADD_FAILURE() << "frame " << frame << " channel " << c;
          }
        }
        for (int32_t c = kDacs; c < kAdcs; ++c) mismatches_ += in_[c][k] != 0;
      }
      read_ += n;
      total += n;
      available -= n;
      for (int32_t c = 0; c < kDacs; ++c) {
        for (int32_t k = 0; k < n; ++k) out_[c][k] = Ramp(appended_ + k, c);
      }
      EXPECT_TRUE(AppendToFIFO_JVT(kDacs, n, false, outPtr_)) << ErrorText();
      appended_ += n;
    }
    return total;
  }

  std::vector<int16_t> out_[kDacs];
  std::vector<int16_t> in_[kAdcs];
  const int16_t* outPtr_[kDacs] = {};
  int16_t* inPtr_[kAdcs] = {};
  int64_t read_ = 0;
  int64_t appended_ = 0;
  int64_t mismatches_ = 0;
  bool running_ = false;
};

// 60 emulated seconds at 200 kS/s on the JVT23 with all 4 outputs and 8
// inputs (25 kS/s per channel: 5 us per sequence entry is the interface's
// limit): every frame arrives, in order, and nothing overflows.
TEST_F(StreamThreadTest, SixtySecondsAllChannelsLoseNoSample) {
  Start();
  const int64_t steps = 60'000'000'000 / kStepNs;
  for (int64_t s = 0; s < steps; ++s) {
    AdvanceClock_EmuClock(kStepNs);
    Drain();
    ASSERT_TRUE(running_) << "stopped at step " << s << ": " << ErrorText();
    // Now and then let the polling thread do the moving alone.
    if (s % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  Drain();
  EXPECT_EQ(mismatches_, 0);
  EXPECT_EQ(Overflows_JVT(), 0);
  EXPECT_EQ(Status_JVT(), InterfaceState::Acquiring);
  // 60 s of 40-us frames, less the stale pipeline and the sample in the
  // converter.
  EXPECT_GE(read_, 1'500'000 - 4);
  EXPECT_LE(read_, 1'500'000);
  ForceHalt_JVT();
  EXPECT_FALSE(IsRunning_ADTimerTask());
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
}

// The polling thread empties the interface FIFO while the caller looks
// away.
TEST_F(StreamThreadTest, PollingThreadMovesSamplesWithoutTheCaller) {
  Start();
  AdvanceClock_EmuClock(500'000'000);  // 12500 frames, 100000 samples
  const int32_t queued = Status_JvtEmu(device_).inputQueued;
  ASSERT_GT(queued, 90000);
  for (int i = 0; i < 100 && Status_JvtEmu(device_).inputQueued > 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(Status_JvtEmu(device_).inputQueued, 100);
  EXPECT_EQ(Drain(), 12500 - 3);
  EXPECT_EQ(mismatches_, 0);
}

// Input the interface lost is reported at the first overflow: the
// acquisition stops counting as running and the loss is counted.
TEST_F(StreamThreadTest, ForcedInterfaceOverflowIsReportedAndCounted) {
  Start();
  for (int s = 0; s < 100; ++s) {
    AdvanceClock_EmuClock(kStepNs);
    Drain();
  }
  ASSERT_TRUE(running_);
  SetFault_JvtEmu(device_, JvtEmuFault::Overflow, true);
  AdvanceClock_EmuClock(kStepNs);
  Drain();
  EXPECT_FALSE(running_);
  EXPECT_EQ(Status_JVT(), InterfaceState::Error);
  EXPECT_GE(Overflows_JVT(), 1);
  EXPECT_EQ(mismatches_, 0);
}

// A caller that stops reading fills the input ring: the thread takes only
// what fits, reports the overflow, and what the ring holds stays intact.
TEST_F(StreamThreadTest, FullInputRingIsReportedAndKeepsItsData) {
  Start();
  for (int s = 0; s < 300; ++s) {  // 3 s: more than the ring's 2.6 s
    AdvanceClock_EmuClock(kStepNs);
    bool overflow = false;
    int32_t lost = 0;
    GetAvailableData_ADTimerTask(overflow, lost);
  }
  EXPECT_GE(Overflows_JVT(), 1);
  int32_t available = 0;
  bool running = true;
  bool timeout = false;
  AvailableStimAndSample_JVT(available, running, timeout);
  EXPECT_FALSE(running);
  EXPECT_EQ(available, kBlock);
  EXPECT_TRUE(ReadStimAndSample_JVT(kAdcs, kBlock, true, inPtr_));
  for (int32_t k = 2; k < kBlock; ++k) ASSERT_EQ(in_[1][k], Ramp(k - 1, 1)) << k;
}

}  // namespace
}  // namespace jvttest

namespace jvttest {
namespace {

using SingleChannelStreamThreadTest = JvtTest;

// One output and one input at 200 kS/s each (5 us per sample) for 60
// emulated seconds: every sample back in order, no overflow.
TEST_F(SingleChannelStreamThreadTest, SixtySecondsAt200kHzLoseNoSample) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetMode_EmuClock(EmuClockMode::Virtual);
  constexpr int32_t kSamples = 400000;
  std::vector<int16_t> out(kSamples), in(kSamples);
  for (int32_t j = 0; j < kSamples; ++j) out[j] = Ramp(j, 0);
  const int16_t* outPtr[1] = {out.data()};
  int16_t* inPtr[1] = {in.data()};
  const int16_t list[1] = {0};
  StimAndSampleRequest r = SampleRequest(1, 1, list, list, outPtr, inPtr, kSamples);
  r.stimulusComplete = false;
  r.continuous = true;
  double interval = 5e-6;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate)) << ErrorText();
  ASSERT_DOUBLE_EQ(interval, 5e-6);
  ASSERT_TRUE(IsRunning_ADTimerTask());
  int64_t read = 0;
  int64_t appended = kSamples;
  int64_t mismatches = 0;
  int32_t lag = -1;
  for (int64_t s = 0; s < 6000; ++s) {
    AdvanceClock_EmuClock(10'000'000);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout)) << ErrorText();
    ASSERT_TRUE(running) << "step " << s;
    ASSERT_TRUE(ReadStimAndSample_JVT(1, available, false, inPtr));
    if (lag < 0) {
      for (int32_t d = 0; d <= 3 && lag < 0; ++d) {
        if (in[100] == Ramp(100 - d, 0) && in[101] == Ramp(101 - d, 0)) lag = d;
      }
      ASSERT_GE(lag, 0);
    }
    for (int32_t k = 0; k < available; ++k) {
      if (read + k >= 4 && in[k] != Ramp(read + k - lag, 0)) ++mismatches;
    }
    read += available;
    for (int32_t k = 0; k < available; ++k) out[k] = Ramp(appended + k, 0);
    ASSERT_TRUE(AppendToFIFO_JVT(1, available, false, outPtr)) << ErrorText();
    appended += available;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(Overflows_JVT(), 0);
  EXPECT_GE(read, 12'000'000 - 8);
}

}  // namespace
}  // namespace jvttest
