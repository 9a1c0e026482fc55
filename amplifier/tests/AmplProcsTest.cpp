/*
 * Tests ProcessData_Ymp5n, which turns one acquired trace into amplifier readouts. It takes the
 * mean of the last sixteen samples, converts it to volts in AdcVolts_Amplifier and shows it in a
 * readout item. It also handles refresh requests timed by the readout delay, a board's own items,
 * a digital input word, and break levels that end the acquisition. The Readouts fixture records
 * the readout hooks into the global shown and drives the clock through the global now.
 */
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/tests/AmpFixture.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using amptest::AmpTest;

// Holds what the readout hooks last received. adcRedrawn and digital stay -1 until their hook is
// called.
struct Shown {
  int32_t item = 0;
  double value = 0.0;
  bool redraw = false;
  int32_t adcRedrawn = -1;
  int32_t digital = -1;
};
Shown shown;
double now = 0.0;

class Readouts : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    shown = Shown{};
    now = 100.0;
    ReadoutHooks_AmplProcs h;
    // setReadout keeps the adcRedrawn and digital values from earlier calls, so one Shown collects
    // all three hooks.
    h.setReadout = [](int32_t item, double value, bool redraw) { shown = Shown{item, value, redraw, shown.adcRedrawn, shown.digital}; };
    h.redrawAdc = [](int32_t adc) { shown.adcRedrawn = adc; };
    h.redrawDigital = [](int32_t value) { shown.digital = value; };
    InstallReadoutHooks_AmplProcs(h);
    DriverHooks_Amplifier d;
    d.now = [] { return now; };
    InstallDriverHooks_Amplifier(d);
    // Clears the time of the last refresh, so the delay checks start fresh in every test.
    ResetRefresh_AmplProcs();
    channel_ = StimChannelRecord{};
    channel_.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    channel_.adcChannel = 0;  // "CurrentIn" of the fixture
    trace_ = PulsedTrace{};
    trace_.amplIndex = 1;
    // With scale 2 and offset 0.5, volts = mean / 2 - 0.5.
    IO_Digitizer.ad[0].scale = 2.0;
    IO_Digitizer.ad[0].offset = 0.5;
  }
  void TearDown() override {
    InstallReadoutHooks_AmplProcs({});
    AmpTest::TearDown();
  }
  // request_ is in/out (a taken request is cleared) and done_ reports a refresh. The return value
  // says whether the acquisition goes on.
  bool Process(const std::vector<float>& samples, bool request = false, bool remember = true,
               bool continuous = false) {
    request_ = request;
    done_ = false;
    return ProcessData_Ymp5n(channel_, trace_, samples.data(), static_cast<int32_t>(samples.size()), remember,
                             continuous, request_, done_);
  }
  StimChannelRecord channel_{};
  PulsedTrace trace_{};
  bool request_ = false;
  bool done_ = false;
};

TEST_F(Readouts, TheLevelIsTheMeanOfTheLastSixteenSamples) {
  std::vector<float> samples(40, 100.0f);
  // The mean of samples 24..39 is (24 + 39) / 2 = 31.5, giving 31.5 / 2 - 0.5 = 15.25 V.
  for (int i = 24; i < 40; ++i) samples[i] = static_cast<float>(i);  // mean 31.5
  EXPECT_TRUE(Process(samples));
  EXPECT_DOUBLE_EQ(AdcVolts_Amplifier[0], 31.5 / 2.0 - 0.5);
  EXPECT_EQ(shown.item, kCurrentInItem_AmplProcs);
  EXPECT_DOUBLE_EQ(shown.value, 31.5);
  EXPECT_FALSE(shown.redraw) << "no refresh was asked for";
  EXPECT_TRUE(Process({1.0f, 3.0f}));
  EXPECT_DOUBLE_EQ(shown.value, 2.0) << "fewer samples than sixteen: all of them";
}

// No samples changes nothing. A channel with no ADC source keeps the request pending and does not
// stop on its break level.
TEST_F(Readouts, NothingHappensWithoutSamplesOrSource) {
  AdcVolts_Amplifier[0] = 7.0;
  EXPECT_TRUE(Process({}));
  channel_.adcInputKind = static_cast<uint8_t>(AdcInputKind::None);
  channel_.breakMode = 1;
  channel_.breakLevel = -1.0;
  EXPECT_TRUE(Process({5.0f}, true));
  EXPECT_TRUE(request_) << "the request waits for a trace with samples";
  EXPECT_FALSE(done_);
  EXPECT_DOUBLE_EQ(AdcVolts_Amplifier[0], 7.0);
  EXPECT_EQ(shown.item, 0);
}

TEST_F(Readouts, RefreshesWaitForTheReadoutDelay) {
  AmplSettings a = GetAmplSettings_AmplInit();
  // With a readout delay of 0.5 s, a refresh counts as done only when 0.5 s have passed since the
  // last remembered refresh.
  a.rmembDelay = 0.5;
  SetAmplSettings_AmplInit(a);
  EXPECT_TRUE(Process({1.0f}, true));
  EXPECT_TRUE(done_);
  EXPECT_TRUE(shown.redraw);
  EXPECT_EQ(shown.adcRedrawn, 0);
  EXPECT_FALSE(request_);
  now += 0.25;
  Process({1.0f}, true);
  EXPECT_FALSE(request_) << "a request is taken even when it is too early";
  EXPECT_FALSE(done_) << "a quarter second after the last refresh";
  now += 0.25;
  // remember=false does the refresh without storing its time, so the next call at the same moment
  // refreshes again.
  Process({1.0f}, true, false);
  EXPECT_TRUE(done_);
  Process({1.0f}, true);
  EXPECT_TRUE(done_) << "the refresh before did not remember its time";
}

TEST_F(Readouts, ABoardsTraceShowsInThatBoardsItems) {
  BoardHooks_Ymp5n boards;
  // Amplifier index 3 looks up board index 2. Its imon and vmon ADCs select that board's items,
  // offset by 3.
  boards.board = [](int32_t index, Y5BoardView& view) {
    if (index != 2) return false;
    view.imon = 4;
    view.vmon = 5;
    return true;
  };
  InstallBoardHooks_Ymp5n(boards);
  trace_.amplIndex = 3;
  channel_.adcChannel = 5;
  Process({2.0f});
  EXPECT_EQ(shown.item, kBoardVmonItem_AmplProcs + 3);
  channel_.adcChannel = 4;
  Process({2.0f});
  EXPECT_EQ(shown.item, kBoardImonItem_AmplProcs + 3);
  InstallBoardHooks_Ymp5n({});
}

// A digital word is shown only on a refresh request. The two-sample mean of 4.5 rounds to 5.
TEST_F(Readouts, ADigitalInputShowsItsNearestWholeValueOnARefresh) {
  channel_.adcInputKind = static_cast<uint8_t>(AdcInputKind::DigitalWord);
  channel_.adcChannel = 16;
  Process({4.0f, 5.0f}, false);
  EXPECT_EQ(shown.digital, -1);
  Process({4.0f, 5.0f}, true);
  EXPECT_EQ(shown.digital, 5) << "4.5 rounds away from zero";
}

struct BreakCase {
  uint8_t mode;
  double level;
  bool leak;
  double zero;
  bool continuous;
  bool goesOn;
};

class BreakOnData : public Readouts, public ::testing::WithParamInterface<BreakCase> {};

// Samples 0.1 .. 0.4, their last mean 0.25.
TEST_P(BreakOnData, TheBreakLevelStopsTheAcquisition) {
  const BreakCase& c = GetParam();
  channel_.breakMode = c.mode;
  channel_.breakLevel = c.level;
  channel_.leakOn = c.leak;
  // Leak subtraction needs both this setting and the channel's leakOn flag.
  Settings_Setup.SubtractLeak = true;
  trace_.zeroOffset = c.zero;
  EXPECT_EQ(Process({0.1f, 0.2f, 0.3f, 0.4f}, false, true, c.continuous), c.goesOn);
}

INSTANTIATE_TEST_SUITE_P(
    AmplProcs, BreakOnData,
    ::testing::Values(BreakCase{0, -5.0, false, 0.0, false, true},   // no break mode
                      BreakCase{4, -5.0, false, 0.0, false, true},   // unknown modes never break
                      BreakCase{1, 0.35, false, 0.0, false, false},  // above
                      BreakCase{1, 0.45, false, 0.0, false, true},
                      BreakCase{2, 0.15, false, 0.0, false, false},  // below
                      BreakCase{2, 0.05, false, 0.0, false, true},
                      BreakCase{3, 0.35, false, 0.0, false, false},  // beyond, either sign
                      BreakCase{3, 0.45, false, 0.0, false, true},
                      // With leak subtraction the level is the baseline: 0.4 - 0.25 stays below 0.2.
                      BreakCase{1, 0.2, true, 0.0, false, true},
                      // A stored baseline replaces the level, except while continuous.
                      BreakCase{1, 0.2, true, 0.3, false, true},
                      BreakCase{1, 0.12, true, 0.3, false, true},
                      BreakCase{1, 0.12, true, 0.3, true, false},
                      BreakCase{3, 0.15, true, 0.3, false, false}));

}  // namespace
