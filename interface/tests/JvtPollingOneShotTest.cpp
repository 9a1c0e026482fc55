// Acquisitions longer than the FIFO of the JVT21 and JVT23, whose transfers
// run in the polling thread: a stimulus with no input, and a read of more
// than the thread has taken in.
#include "JvtFixture.h"

#include <string>

namespace jvttest {
namespace {

int16_t Wave(int32_t j, int32_t channel) {
  return static_cast<int16_t>((j * 7 + channel * 1000) % 30000 - 15000);
}

class PollingOneShotThreadTest : public JvtTest, public ::testing::WithParamInterface<InterfaceType> {
 protected:
  // The JVT23 is given a FIFO as small as the JVT21's, so that a stimulus
  // several FIFOs long stays a short run.
  void InitSmallFifo() {
    const InterfaceType type = GetParam();
    device_ = AddDevice_JvtEmu(static_cast<JvtEmuFamily>(static_cast<int32_t>(type)), 0);
    if (type == InterfaceType::Jvt23) SetFifoLength_JvtEmu(device_, 0x4000);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(type))) << ErrorText();
    ASSERT_LE(FIFOLength_JVTBase, 0x4000);
  }
};

// A stimulus-only one-shot three FIFOs long, on one and on two outputs: the
// thread keeps the output FIFO filled although no input is asked for, the
// one-shot completes, and every stimulus sample reaches its output in order.
TEST_P(PollingOneShotThreadTest, StimulusOnlyLongerThanTheFifoIsPlayedWhole) {
  for (const int32_t outputs : {1, 2}) {
    SCOPED_TRACE(std::to_string(outputs) + " outputs");
    Shutdown_JVT();
    Reset_JvtEmu();
    InitSmallFifo();
    const int32_t n = 3 * FIFOLength_JVTBase;
    std::vector<int16_t> stimulus[2];
    const int16_t* dac[2] = {};
    for (int32_t c = 0; c < outputs; ++c) {
      stimulus[c].resize(static_cast<size_t>(n));
      for (int32_t j = 0; j < n; ++j) stimulus[c][static_cast<size_t>(j)] = Wave(j, c);
      dac[c] = stimulus[c].data();
    }
    const int16_t dacList[2] = {0, 1};
    const int16_t adcList[1] = {0};
    RecordOutput_JvtEmu(device_, true);
    double interval = 1e-5;
    ASSERT_TRUE(PolyStimAndSample_JVT(outputs, 0, n, 0, kDacOutput_JVT, dacList, adcList, interval, dac, nullptr))
        << ErrorText();
    EXPECT_EQ(ErrorText(), "");
    EXPECT_EQ(Status_JVT(), InterfaceState::Open);
    EXPECT_FALSE(IsRunning_ADTimerTask());
    for (int32_t c = 0; c < outputs; ++c) {
      SCOPED_TRACE("output " + std::to_string(c));
      const std::vector<int16_t> played = PlayedOutput_JvtEmu(device_, c);
      ASSERT_GE(played.size(), stimulus[c].size());
      const auto differ = std::mismatch(stimulus[c].begin(), stimulus[c].end(), played.begin());
      EXPECT_EQ(differ.first, stimulus[c].end()) << "first wrong sample " << (differ.first - stimulus[c].begin());
    }
    RecordOutput_JvtEmu(device_, false);
  }
}

// A read of more frames than the thread's ring holds, halting or not, is
// refused and reported: the arrays' rest would be old samples.
TEST_P(PollingOneShotThreadTest, ReadBeyondWhatTheThreadTookIsRefused) {
  InitSmallFifo();
  SetMode_EmuClock(EmuClockMode::Virtual);
  const int32_t n = 3 * FIFOLength_JVTBase;
  std::vector<int16_t> out(static_cast<size_t>(n), 1600);
  std::vector<int16_t> in(static_cast<size_t>(n));
  const int16_t list[1] = {0};
  const int16_t* dac[1] = {out.data()};
  int16_t* adc[1] = {in.data()};
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt ? "halt" : "no halt");
    std::fill(in.begin(), in.end(), int16_t{-7});
    StimAndSampleRequest r = SampleRequest(1, 1, list, list, dac, adc, n);
    double interval = 1e-5;
    bool immediate = false;
    ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate)) << ErrorText();
    ASSERT_TRUE(IsRunning_ADTimerTask());
    AdvanceClock_EmuClock(10'000'000);  // 1000 samples
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    ASSERT_TRUE(AvailableStimAndSample_JVT(available, running, timeout)) << ErrorText();
    ASSERT_GT(available, 0);
    ASSERT_LT(available, n);
    ErrorText_JVTBase[0] = '\0';
    EXPECT_FALSE(ReadStimAndSample_JVT(1, n, halt, adc));
    EXPECT_EQ(GetLastError_JVT(), -1);
    EXPECT_NE(ErrorText().find("ReadStimAndSample: fewer samples than asked."), std::string::npos) << ErrorText();
    ForceHalt_JVT();
  }
}

INSTANTIATE_TEST_SUITE_P(Families, PollingOneShotThreadTest,
                         ::testing::Values(InterfaceType::Jvt21, InterfaceType::Jvt23),
                         [](const ::testing::TestParamInfo<InterfaceType>& info) {
                           return std::string(info.param == InterfaceType::Jvt21 ? "Jvt21" : "Jvt23");
                         });

}  // namespace
}  // namespace jvttest
