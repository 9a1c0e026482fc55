/*
 * Checks the lock-in's YMP5/16 parameter checks and its verification before acquisition, using
 * tables of cases. The fixture puts the lock-in module's global settings and critical parameters
 * into a state with a valid measured calibration read on Imon2, and records alerts into a vector.
 * Each case calls SetUp again, changes a few fields of the amplifier state or the settings, runs
 * the check, and compares the result, the calibration validity, the calibration mode and the alert
 * texts. The module's state is global, so TearDown removes the alert hook and clears the
 * environment after each test.
 */
#include "measure/LockInCalibration.h"
#include "measure/LockInSettings.h"
#include "measure/LockInVerify.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5Check.h"
#include "stimulus/tests/StimTestSupport.h"
#include "y5/Y5Types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds every alert text given to the installed hook, in order. SetUp clears it, so each case
// compares only its own alerts.
std::vector<std::string> Y5Alerts;
void RecordY5Alert(StrRef text) { Y5Alerts.emplace_back(text.view()); }

// The calibration mode enumerators as the uint8_t stored in the settings' calibration field, so
// they compare directly with it.
constexpr auto kByMeasured = static_cast<uint8_t>(LockInCalibrationMode::Measured);
constexpr auto kByCalculated = static_cast<uint8_t>(LockInCalibrationMode::Calculated);
constexpr auto kByManual = static_cast<uint8_t>(LockInCalibrationMode::Manual);
// These are used both as the state's ADC assignments and as the settings' read channel.
constexpr int16_t kImon1 = 0, kImon2 = 1;

// Splits an alert at each carriage return. Starting with one empty line means text without '\r'
// gives one line, and a trailing '\r' gives an empty last line. For example "a\rb\r" gives {"a",
// "b", ""}, which is why the tables made before acquisition end in "".
std::vector<std::string> AlertLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// A YMP5/16 board read on Imon2 whose settings are those of the last
// measured calibration and of the calculated one in force.
class LockInY5CheckTest : public ::testing::Test {
 protected:
  // Each table case calls this again, so every case starts from the same module state, even if an
  // earlier case switched the mode off or changed the calibration.
  void SetUp() override {
    // Only the alert hook is installed; the other two hooks stay null.
    InstallAlerts_LockInWave({RecordY5Alert, nullptr, nullptr});
    Y5Alerts.clear();
    LockInEnvironment environment;
    environment.ymp5 = true;
    SetEnvironment_LockInCalc(environment);
    FullReset_LockInCalc();
    Initialize_LockInY5(false);
    PLPhaseComp_LockInCalc = 0;
    state = Y5State{};
    state.AmplKind = 2;
    state.ImonAdc = kImon1;
    state.MuxAdc = kImon2;
    state.Mux = 5;
    state.Filter1 = 1;
    state.F2Response = 0;
    state.ImonBandwidth = 2900.0;
    state.CSlowRange = 1;
    LockInSettings& s = Settings_LockInCalc;
    s.mode = static_cast<uint8_t>(LockInMode::SineDC);
    s.calibration = kByMeasured;
    s.readChannel = kImon2;
    // The settings the measured calibration was made with. The cases below compare the state
    // against this snapshot.
    s.ymp = LockInAmplSnapshot{2900.0, 3000.0, false, 0, 0, 1, 5, 0};
    // The critical parameters are cleared and then refilled from the settings. Both calibrations
    // are marked valid only after that, so each case starts with both in force.
    Critical_LockInCalc = CriticalParams_LockInCalc{};
    GetLockInParams_LockInCalc();
    Critical_LockInCalc.measuredValid = true;
    Critical_LockInCalc.calculatedValid = true;
  }
  void TearDown() override {
    InstallAlerts_LockInWave({});
    SetEnvironment_LockInCalc({});
  }

  // The amplifier state passed to the checks. It is a copy owned by the fixture, not
  // State_Y5Types, unless a test copies it there.
  Y5State state;
};

// The settings that forbid the lock-in refuse the series before acquisition
// and, while a sweep is computed, switch the lock-in off after the alert.
TEST_F(LockInY5CheckTest, SettingsThatForbidTheLockIn) {
  // before chooses between the check made before acquisition (last argument 0) and the one made
  // while a sweep is computed (last argument 1). switchedOff is whether the mode ends as Off.
  struct Case {
    const char* what;
    LockInMode mode;
    uint8_t cSlow;
    double gLeak;
    bool rsOn;
    bool before;
    bool accepted;
    const char* alert;
    bool switchedOff;
  } cases[] = {
      {"on cell with C-slow, before", LockInMode::OnCell, 1, 0, false, true, false,
       "CSlow must be off for LockIn-\"Oncell\" mode!", false},
      {"on cell with C-slow, computing", LockInMode::OnCell, 1, 0, false, false, false,
       "CSlow must be off for LockIn-\"Oncell\" mode!", true},
      {"on cell without C-slow", LockInMode::OnCell, 0, 0, false, true, true, nullptr, false},
      {"leak compensation, before", LockInMode::SineDC, 1, 1e-9, false, true, false,
       "YMP Leak compensation cannot be used with the LockIn!", false},
      {"leak compensation, computing", LockInMode::SineDC, 1, 1e-9, false, false, true,
       "YMP Leak compensation should not be used with the LockIn!", true},
      {"Rs compensation without C-slow, before", LockInMode::SineDC, 0, 0, true, true, true, nullptr, false},
      {"Rs compensation without C-slow, computing", LockInMode::SineDC, 0, 0, true, false, true,
       "YMP Rs-Comp should not be used with CSlow off!", true},
      {"piecewise linear without C-slow, before", LockInMode::PiecewiseLinear, 0, 0, false, true, false,
       "Please perform an AutoCSlow Calibration first!", false},
  };
  // The gtest fixture's SetUp runs once per TEST_F body. Calling it here restores the mode and the
  // calibration that the previous case may have changed.
  for (const Case& k : cases) {
    SetUp();
    SCOPED_TRACE(k.what);
    Settings_LockInCalc.mode = static_cast<uint8_t>(k.mode);
    PLPhaseComp_LockInCalc = 1;
    state.CSlowRange = k.cSlow;
    state.GLeak = k.gLeak;
    state.RsOn = k.rsOn;
    // On this path the same settings are refused before acquisition but accepted while computing,
    // as in the leak compensation pair.
    EXPECT_EQ(ValidY5Params_LockInY5(state, kImon2, k.before, k.before ? 0 : 1), k.accepted);
    EXPECT_EQ(Y5Alerts, k.alert ? std::vector<std::string>{k.alert} : std::vector<std::string>{});
    EXPECT_EQ(Settings_LockInCalc.mode == static_cast<uint8_t>(LockInMode::Off), k.switchedOff);
  }
}

// The measured calibration against the settings of the series: the first
// difference that counts for the input invalidates it; before acquisition
// the series is refused with the explanation, while computing the
// calculated calibration takes over.
TEST_F(LockInY5CheckTest, AMeasuredCalibrationMadeForOtherSettings) {
  // valid is the expected measuredValid afterwards; alert holds the lines of the single alert, and
  // is empty when there is none.
  struct Case {
    const char* what;
    int32_t readChannel;
    double bandwidth;
    uint8_t filter1;
    bool stimFilter;
    uint8_t mux;
    bool before;
    bool valid;
    std::vector<std::string> alert;
  } cases[] = {
      {"the same settings", kImon2, 2900.0, 1, false, 5, true, true, {}},
      {"2940 Hz is the same whole hundred", kImon2, 2940.0, 1, false, 5, true, true, {}},
      {"2960 Hz, before", kImon2, 2960.0, 1, false, 5, true, false,
       {"LockIn ERROR in Filter 2 Bandwidth. ", "Selected Bandwidth:      3.0 kHz", "Calibrated Bandwidth:   2.9 kHz",
        ""}},
      {"2960 Hz, computing", kImon2, 2960.0, 1, false, 5, false, false,
       {"LockIn ERROR in Filter 2 Bandwidth. ", "Selected Bandwidth:      3.0 kHz", "Calibrated Bandwidth:   2.9 kHz",
        "Calculated Calibration is used!"}},
      {"another read channel", kImon1, 2900.0, 1, false, 5, true, false,
       {"LockIn ERROR in Read Channel. ", "Selected Read Channel:    Imon1", "Calibrated Read Channel: Imon2", ""}},
      {"filter 1", kImon2, 2900.0, 2, false, 5, true, false,
       {"LockIn ERROR in Filter 1 Setting. ", "Selected Setting:    Bessel 10 kHz",
        "Calibrated Setting: Bessel 30 kHz", ""}},
      {"the stimulus filter", kImon2, 2900.0, 1, true, 5, true, false,
       {"LockIn ERROR in Stim Filter Time Constant. ", "Selected Time Constant:    20 \xB5s",
        "Calibrated Time Constant:  2 \xB5s", ""}},
      {"filter 1 on Imon2 direct", kImon2, 2900.0, 2, false, 11, true, true, {}},
      {"the stimulus filter on Imon2 direct", kImon2, 2900.0, 1, true, 11, true, true, {}},
  };
  for (const Case& k : cases) {
    SetUp();
    SCOPED_TRACE(k.what);
    state.ImonBandwidth = k.bandwidth;
    state.Filter1 = k.filter1;
    state.StimFilter = k.stimFilter;
    state.Mux = k.mux;
    const bool accepted = ValidY5Params_LockInY5(state, k.readChannel, k.before, k.before ? 0 : 1);
    EXPECT_EQ(Critical_LockInCalc.measuredValid, k.valid);
    // A changed setting refuses the series only before acquisition. In the 2960 Hz computing case,
    // valid is false and before is false, so the check still accepts.
    EXPECT_EQ(accepted, k.valid || !k.before);
    // The mode falls back to Calculated only when the measured calibration became invalid while
    // computing, as in that same 2960 Hz case.
    EXPECT_EQ(Settings_LockInCalc.calibration, k.valid || k.before ? kByMeasured : kByCalculated);
    if (k.alert.empty()) {
      // gtest evaluates the streamed message only on failure, which is exactly when the vector is
      // non-empty, so reading element 0 there is within range.
      EXPECT_TRUE(Y5Alerts.empty()) << Y5Alerts[0];
    } else {
      // A failure here ends the whole test, skipping any later cases, but it keeps Y5Alerts[0]
      // from being read on an empty vector.
      ASSERT_EQ(Y5Alerts.size(), 1u);
      EXPECT_EQ(AlertLines(Y5Alerts[0]), k.alert);
    }
  }
}

// A read there ignores filter 2: its changes never invalidate a calibration
// read on Imon1, while the calculated calibration follows the gain too.
TEST_F(LockInY5CheckTest, TheCalculatedCalibrationFollowsTheSettingsThatCountForItsInput) {
  struct Case {
    const char* what;
    int32_t channel;
    double bandwidth;
    uint8_t gain;
    bool calculatedValid;
  } cases[] = {
      {"Imon1, filter 2 changed", kImon1, 5000.0, 0, true},
      {"Imon2, filter 2 changed", kImon2, 5000.0, 0, false},
      {"Imon1, gain changed", kImon1, 2900.0, 2, false},
  };
  for (const Case& k : cases) {
    SetUp();
    SCOPED_TRACE(k.what);
    // Makes the calculated calibration the current one for the case's read channel. The mode and
    // channel are set, the critical parameters are refilled from them, and then calculatedValid is
    // set again.
    Settings_LockInCalc.calibration = kByCalculated;
    Settings_LockInCalc.readChannel = k.channel;
    GetLockInParams_LockInCalc();
    Critical_LockInCalc.calculatedValid = true;
    state.ImonBandwidth = k.bandwidth;
    state.GainRange = k.gain;
    // Every case is accepted with no alert; only calculatedValid differs. A 5000 Hz bandwidth
    // keeps it on Imon1 and clears it on Imon2, while gain range 2 clears it even on Imon1.
    EXPECT_TRUE(ValidY5Params_LockInY5(state, k.channel, true, 0));
    EXPECT_EQ(Critical_LockInCalc.calculatedValid, k.calculatedValid);
    EXPECT_TRUE(Y5Alerts.empty());
  }
}

// With SetUp's YMP5 environment the piecewise linear mode is kept. After the environment is
// cleared, the same request leaves OnCell in place and raises the one alert.
TEST_F(LockInY5CheckTest, PiecewiseLinearNeedsAYmp5Amplifier) {
  SetMode_LockInY5(static_cast<uint8_t>(LockInMode::PiecewiseLinear));
  EXPECT_EQ(Settings_LockInCalc.mode, static_cast<uint8_t>(LockInMode::PiecewiseLinear));
  SetEnvironment_LockInCalc({});
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::OnCell);
  SetMode_LockInY5(static_cast<uint8_t>(LockInMode::PiecewiseLinear));
  EXPECT_EQ(Settings_LockInCalc.mode, static_cast<uint8_t>(LockInMode::OnCell));
  EXPECT_EQ(Y5Alerts, std::vector<std::string>{"This mode can be used only with the YMP5/YMP16 amplifiers"});
}

// The check before acquisition of a lock-in series: the wave, the clamp
// mode, the amplifier's settings of the active board; the lock-in channel
// takes its compression, the stimulus the settings' V-reversal and skip.
TEST_F(LockInY5CheckTest, TheCheckBeforeAcquisition) {
  struct Case {
    const char* what;
    uint8_t calibration;
    uint8_t clampMode;
    double gLeak;
    bool verified;
    const char* alert;
  } cases[] = {
      {"measured, same settings", kByMeasured, 1, 0, true, nullptr},
      {"calculated in current clamp", kByCalculated, 2, 0, false,
       "LockIn: \"Calculated Calibration\" not allowed in current clamp mode."},
      {"manual in current clamp", kByManual, 2, 0, true, nullptr},
      {"leak compensation on the active board", kByCalculated, 1, 1e-9, false,
       "YMP Leak compensation cannot be used with the LockIn!"},
  };
  // The global amplifier state is saved here and restored after the loop, because every case
  // overwrites State_Y5Types for Verify_LockIn.
  const Y5State saved = State_Y5Types;
  for (const Case& k : cases) {
    SetUp();
    SCOPED_TRACE(k.what);
    // A fresh pool for each case. Sequence 1 gets the analog lock-in channel as channel 1 and a
    // computed CM trace as channel 2, linked to channel 1.
    TestPool_Stim pool;
    StimulationRecord& seq = pool.AddSequence("Lock", 1e-5, 1);
    StimChannelRecord& da = pool.AddChannel(pool.Sequence(1));
    da.stimFlags = LockIn_StimFlags;
    da.sineMode = 2;
    da.sineLockIn = true;
    da.sineCycle = 1e-3;
    // Cycles are grouped in twos, and this feeds the compression checked below.
    da.lockInCount2 = 2;
    da.amplMode = k.clampMode;
    da.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    da.adcChannel = kImon2;
    StimChannelRecord& cm = pool.AddChannel(pool.Sequence(1));
    cm.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    cm.adcChannel = static_cast<int16_t>(LockInTraceKind::CM);
    cm.linkedChannel = 1;
    cm.compression = 1;
    seq.usesLockIn = true;
    // Calculated mode combined with current clamp (clampMode 2) is the case the check refuses.
    // V-reversal and skip are enabled so that a verified series copies them into the stimulus.
    Settings_LockInCalc.calibration = k.calibration;
    Settings_LockInCalc.cycle = 1e-3;
    Settings_LockInCalc.interval = 1e-5;
    Settings_LockInCalc.setVrev = true;
    Settings_LockInCalc.vrev = -0.06;
    Settings_LockInCalc.setSkip = true;
    Settings_LockInCalc.skip = 3;
    State_Y5Types = state;
    State_Y5Types.GLeak = k.gLeak;
    // The lock-in channel is passed as both the stimulus channel and the trace.
    EXPECT_EQ(Verify_LockIn(pool.Sequence(1), pool.Channel(1, 1), pool.Channel(1, 1)), k.verified);
    EXPECT_EQ(Y5Alerts, k.alert ? std::vector<std::string>{k.alert} : std::vector<std::string>{});
    // A refused series has nothing copied into its channels.
    if (!k.verified) continue;
    // The settings' V-reversal of -0.06 ends up in chirpParam1, and the skip of 3 in lockInCount1.
    EXPECT_EQ(da.chirpParam1, -0.06);
    EXPECT_EQ(da.lockInCount1, 3);
    // Verifying again with the CM trace as the third argument sets that trace's compression.
    EXPECT_TRUE(Verify_LockIn(pool.Sequence(1), pool.Channel(1, 1), pool.Channel(1, 2)));
    // 1e-3 s cycle / 1e-5 s interval = 100 points per cycle, times the group of 2 from
    // lockInCount2, gives 200.
    EXPECT_EQ(cm.compression, 200) << "one value a group of two 100-point cycles";
  }
  State_Y5Types = saved;
}

}  // namespace
