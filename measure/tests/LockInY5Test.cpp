// The calculated calibration made from a YMP5/16 state stored with a series:
// what it reads of the state and the channels, the calibration in force with
// the settings it belongs to, its notebook lines, and its refusals.
#include "base/TermIO.h"
#include "measure/LockInFilters.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/AmplTree.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Named: its file-local names meet the other lock-in tests' in one unity batch.
namespace lockiny5test {

std::vector<std::string> calibrationAlerts;
void RecordY5CalibrationAlert(StrRef text) { calibrationAlerts.emplace_back(text.view()); }
std::string* calibrationNotebook = nullptr;
void Y5CalibrationNoteText(StrRef text) { *calibrationNotebook += std::string(text.view()); }
void Y5CalibrationNoteLine() { *calibrationNotebook += '\n'; }

constexpr double kInterval = 1e-5, kCycle = 1e-3;
constexpr int16_t kImon1 = 0, kImon2 = 1;

class LockInY5Test : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironment_LockInCalc({0, 10, 0, true});
    InitModule_LockInCalc();
    InstallAlerts_LockInWave({RecordY5CalibrationAlert, nullptr, nullptr});
    calibrationAlerts.clear();
    calibrationNotebook = &lines;
    InstallNotebookHooks_TermIO({Y5CalibrationNoteLine, Y5CalibrationNoteText, nullptr, nullptr, nullptr});
    pool.AddSequence("Lock", kInterval);
    sequence = pool.Sequence(1);
    StimChannelRecord& c = pool.AddChannel(sequence);
    c.stimOutputKind = 1;
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    c.adcChannel = kImon1;
    c.linkedChannel = 1;
    c.stimFlags |= LockIn_StimFlags;
    c.sineMode = 2;
    c.sineLockIn = true;
    c.sineCycle = kCycle;
    c.sineAmplitude = 0.01;
    c.dacDelay = 2e-6;
    c.adcDelay = 1e-6;
    pool.AddSegment(pool.Channel(1, 1), -0.04, 40 * kCycle, SegmentClass::Sine);
    channel = pool.Channel(1, 1);

    // A YMP16 board of the current generation, the second of its rack.
    std::strcpy(ymp.StateVersion, "YMP_v9");
    ymp.AmplKind = 3;
    ymp.BoardVersionClass = 3;
    ymp.BoardInterface = 2;
    ymp.Mode = 1;
    ymp.ActiveBoard = 1;
    ymp.ImonAdc = kImon1;
    ymp.MuxAdc = kImon2;
    ymp.Mux = 5;
    ymp.Filter1 = 2;
    ymp.GainRange = 1;
    ymp.StimFilter = true;
    ymp.F2Response = 1;
    ymp.F2Frequency = 3000;
    ymp.F2CalibKind = 2;
    ymp.ImonBandwidth = 2900;
  }
  void TearDown() override {
    InstallAlerts_LockInWave({});
    InstallNotebookHooks_TermIO({});
    calibrationNotebook = nullptr;
  }

  AmplTreeState Stored() const {
    AmplTreeState state{};
    StateToFile_Y5StateFile(ymp, state.state.bytes);
    return state;
  }
  // What the state and the channel give the filter models, written out.
  CalculatedCalibrationInput Expected(bool imon2) const {
    CalculatedCalibrationInput in{};
    in.cycle = kCycle;
    in.sampleInterval = kInterval;
    in.inputIsImon2 = imon2;
    in.filter1 = 2;
    in.filter2Response = 1;
    in.filter2Frequency = 3000;
    in.filter2Version = 2;
    in.stimFilter20us = true;
    in.gainRange = 1;
    in.filterClass = 3;
    in.amplifierKind = 3;
    in.interfaceType = 2;
    in.adDelay = 1e-6;
    in.daDelay = 2e-6;
    in.daChannels = 1;
    in.adChannels = 1;
    return in;
  }
  StimChannelRecord& Channel() { return *AsChannel_Stim(channel); }

  TestPool_Stim pool;
  TreeNode sequence = nullptr, channel = nullptr;
  Y5State ymp;
  std::string lines;
};

// The calibration in force is the filter models' answer for the channel the
// input was read on (filter 2 only on Imon2), with the settings it belongs
// to; the notebook gets its lines only with the report on.
TEST_F(LockInY5Test, TheCalibrationInForceBelongsToTheStatesSettings) {
  const struct {
    const char* name;
    int16_t input;
    bool report;
  } kCases[] = {{"Imon1, report off", kImon1, false}, {"Imon2, report on", kImon2, true}};
  double phases[2] = {};
  for (size_t n = 0; n < 2; ++n) {
    const auto& k = kCases[n];
    SCOPED_TRACE(k.name);
    lines.clear();
    Critical_LockInCalc = CriticalParams_LockInCalc{};
    Settings_LockInCalc.writeFlag = k.report;
    Channel().adcChannel = k.input;
    ASSERT_TRUE(CalculatedCalibration_LockInY5(Stored(), sequence, channel, channel));
    double phase = 0, attenuation = 0;
    ASSERT_TRUE(CalculatedCalibration_LockInCalc(Expected(k.input == kImon2), phase, attenuation));
    const CriticalParams_LockInCalc& c = Critical_LockInCalc;
    EXPECT_DOUBLE_EQ(c.phase, phase);
    EXPECT_DOUBLE_EQ(c.attenuation, attenuation);
    EXPECT_TRUE(c.calculatedValid);
    EXPECT_DOUBLE_EQ(c.cycle, kCycle);
    EXPECT_DOUBLE_EQ(c.interval, kInterval);
    EXPECT_EQ(c.readChannel, k.input);
    EXPECT_EQ(c.snapshot.amplifier, 1);
    EXPECT_EQ(c.snapshot.mux, 5);
    EXPECT_EQ(c.snapshot.filter1, 2);
    EXPECT_EQ(c.snapshot.gainRange, 1);
    EXPECT_TRUE(c.snapshot.stimFilter);
    EXPECT_EQ(c.snapshot.filter2Response, 1);
    EXPECT_DOUBLE_EQ(c.snapshot.filter2Frequency, 3000);
    EXPECT_DOUBLE_EQ(c.snapshot.imonBandwidth, 2900);
    EXPECT_TRUE(calibrationAlerts.empty());
    phases[n] = c.phase;
    if (!k.report) {
      EXPECT_EQ(lines, "");
      continue;
    }
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "\n         Calculated LockIn Calibration:\n  Est. Int. Phase:%6.1f\xA1   Est. Att.:%6.3f", phase,
                  attenuation);
    EXPECT_EQ(lines.substr(lines.find_first_not_of('\n') - 1), expected) << "on lines of their own";
  }
  // Filter 2's Butterworth at 3 kHz lags a 1 kHz sine by tens of degrees.
  EXPECT_GT(phases[0] - phases[1], 20.0);
}

// A refusal says why, and leaves the calibration in force as it was; a
// state of another amplifier also turns the calibration mode to "Measured".
// A state converted from the older format whose series counts no AD channel
// has no points per cycle: the notebook says so.
TEST_F(LockInY5Test, RefusalsLeaveTheCalibrationInForce) {
  using Change = void (*)(Y5State&, StimulationRecord&, StimChannelRecord&);
  const struct {
    const char* name;
    Change change;
    const char* alert;  // nullptr: none
    LockInCalibrationMode mode;
    const char* notebook;
  } kCases[] = {
      {"another amplifier's converted state", [](Y5State& s, StimulationRecord&, StimChannelRecord&) { s.Mode = 3; },
       "You can use the Internal Calibration only with the YMP5/YMP16 amplifiers", LockInCalibrationMode::Measured,
       ""},
      {"a computed input trace",
       [](Y5State&, StimulationRecord&, StimChannelRecord& c) {
         c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
       },
       "You must use a trace with an analog ADC as input trace", LockInCalibrationMode::Calculated, ""},
      {"an older state without AD channels",
       [](Y5State& s, StimulationRecord& q, StimChannelRecord&) {
         std::strcpy(s.StateVersion, "YMP_v8");
         q.actualAdcChannels = 0;
       },
       nullptr, LockInCalibrationMode::Calculated, "\nLockIn: no calculated calibration for this amplifier state."},
  };
  const Y5State healthy = ymp;
  const StimChannelRecord analog = Channel();
  AsStimulation_Stim(sequence)->actualAdcChannels = 1;
  AsStimulation_Stim(sequence)->actualDacChannels = 1;
  const StimulationRecord counted = *AsStimulation_Stim(sequence);
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    ymp = healthy;
    Channel() = analog;
    *AsStimulation_Stim(sequence) = counted;
    lines.clear();
    calibrationAlerts.clear();
    Settings_LockInCalc.calibration = static_cast<uint8_t>(LockInCalibrationMode::Calculated);
    Settings_LockInCalc.writeFlag = true;
    Critical_LockInCalc = CriticalParams_LockInCalc{};
    Critical_LockInCalc.phase = 7.0;
    Critical_LockInCalc.attenuation = 0.5;
    k.change(ymp, *AsStimulation_Stim(sequence), Channel());
    EXPECT_FALSE(CalculatedCalibration_LockInY5(Stored(), sequence, channel, channel));
    EXPECT_EQ(calibrationAlerts, k.alert ? std::vector<std::string>{k.alert} : std::vector<std::string>{});
    EXPECT_EQ(Settings_LockInCalc.calibration, static_cast<uint8_t>(k.mode));
    EXPECT_EQ(Critical_LockInCalc.phase, 7.0);
    EXPECT_EQ(Critical_LockInCalc.attenuation, 0.5);
    EXPECT_FALSE(Critical_LockInCalc.calculatedValid);
    EXPECT_EQ(lines, k.notebook) << "nor the calibration's report";
  }
  // The older state is refused for its missing count alone.
  ymp = healthy;
  std::strcpy(ymp.StateVersion, "YMP_v8");
  Channel() = analog;
  *AsStimulation_Stim(sequence) = counted;
  EXPECT_TRUE(CalculatedCalibration_LockInY5(Stored(), sequence, channel, channel));
  EXPECT_TRUE(Critical_LockInCalc.calculatedValid);
}

}  // namespace lockiny5test
