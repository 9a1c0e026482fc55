// The automatic calibration: the automatic gain's bounded search, the
// head-stage check that asks until the user aborts, a failed step's text in
// the failure alert, and the compensation constants found on the emulated
// board against its hidden truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "amptest/TestIO.h"
#include "base/RealTime.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Ymp5ModelEmuCC.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5MakeAuto.h"
#include "y5test/tests/SectionFixture.h"
#include "y5test/tests/HeadlessDialogs.h"

namespace {

using y5test::Output;

// A path whose output amplitude for a square wave of amplitude A is
// gain(A) x A, measured through the installed measurement.
double (*pathGain)(double) = nullptr;
int32_t measurements = 0;
double Measure(double volts) {
  ++measurements;
  return pathGain(volts);
}

TEST(AutoCalGain, TheSearchEndsWithinItsTries) {
  struct Case {
    const char* what;
    double (*gain)(double);
    double start;
    bool found;
    double result;
    int32_t tries;
  };
  const Case cases[] = {
      {"a gain below 1 ends at 8 V", [](double) { return 0.5; }, 1.0, true, 0.5, 2},
      {"a gain of 2 ends at 2.5 V", [](double) { return 2.0; }, 1.0, true, 2.0, 2},
      {"a right start ends at once", [](double) { return 1.0; }, 1.0, true, 1.0, 1},
      // Small amplitudes see too little, larger ones too much: no amplitude
      // ever gives 3 to 7 V.
      {"a path that jumps past the band", [](double a) { return a < 1 ? 2.0 : 10.0; }, 10.0, false, 0, 8},
  };
  for (const Case& c : cases) {
    Scale_Y5Scale.MuxAmpGain = 1;
    Error_Y5AutoCal = false;
    std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
    pathGain = c.gain;
    measurements = 0;
    InstallGainMeasure_Y5AutoCal(Measure);
    double gain = 0;
    EXPECT_EQ(AutomaticGain_Y5AutoCal(c.start, StrRef("CFast2"), gain), c.found) << c.what;
    EXPECT_EQ(measurements, c.tries) << c.what;
    EXPECT_EQ(Error_Y5AutoCal, !c.found) << c.what;
    if (c.found) {
      EXPECT_DOUBLE_EQ(gain, c.result) << c.what;
    } else {
      EXPECT_STREQ(ErrorText_TestIO, "CFast2: no amplitude gives 3 to 7 V.") << c.what;
    }
  }
  InstallGainMeasure_Y5AutoCal(nullptr);
}

TEST(AutoCalGain, TheGainTrimIsDividedByTheFactorWhereTheDacTakesIt) {
  struct Case {
    uint16_t trim;
    double factor;
    uint16_t result;
  };
  const Case cases[] = {{4000, 0.97, 4000}, {3000, 1.2, 2500}, {1, 1.0, 1}, {2000, 0.5, 4000}, {3000, 0.7, 3000}};
  for (const Case& c : cases) {
    Scale_Y5Scale.Range[1].GainTrimDac = c.trim;
    Scale_Y5Scale.ExternalGainFactors[1] = c.factor;
    ApplyGainCorrections_Y5AutoCal();
    EXPECT_EQ(Scale_Y5Scale.Range[1].GainTrimDac, c.result) << c.trim << " / " << c.factor;
  }
}

TEST(AutoCalGain, FactorsOutsideTheirBandAreResetSilently) {
  struct Case {
    double f[3];
    bool ask;
    bool reset;
  };
  const Case cases[] = {
      {{1.0, 1.0, 1.0}, false, false}, {{1.0, 0.8, 1.2}, true, false}, {{1.0, 0.79, 1.0}, false, true}};
  for (const Case& c : cases) {
    std::memcpy(Scale_Y5Scale.ExternalGainFactors, c.f, sizeof c.f);
    EXPECT_EQ(FactorsNeedQuestion_Y5AutoCal(), c.ask) << c.f[1];
    EXPECT_EQ(Scale_Y5Scale.ExternalGainFactors[1], c.reset ? 1.0 : c.f[1]);
  }
}

TEST(AutoCalTag, NamesTheBoardPositionRangeAndSuffixInSixteenCharacters) {
  struct Case {
    const char* title;
    uint8_t board, position;
    bool ext;
    const char* suffix;
    const char* tag;
  };
  const Case cases[] = {
      {"YMP16", 2, 1, false, "", "YMP16/2/1"},
      {"YMP16", 0, 0, true, "", "YMP16/0/0/Ext"},
      {"YMP16", 0, 3, true, "a", "YMP16/0/3/Ext_a"},
      {"YMP16", 0, 3, true, "quick", "YMP16/0/3/Ext_qu"},
  };
  const bool forced = ForceVrefX2_Y5Base;
  for (const Case& c : cases) {
    std::strncpy(Title_Y5Base, c.title, sizeof Title_Y5Base - 1);
    State_Y5Types.ActiveBoard = c.board;
    State_Y5Types.SelectorPosition = c.position;
    State_Y5Types.VrefX2 = false;
    ForceVrefX2_Y5Base = c.ext;
    SetATag_Y5AutoCal(StrRef::FromC(c.suffix));
    EXPECT_EQ(std::string(Scale_Y5Scale.Tag, strnlen(Scale_Y5Scale.Tag, 16)), c.tag);
  }
  ForceVrefX2_Y5Base = forced;
}

TEST(AutoCalTag, ABoardWithoutTheExtendedRangeIsLeftAsItWas) {
  const uint16_t version = HardwareVersion_Y5Base;
  HardwareVersion_Y5Base &= static_cast<uint16_t>(~(1 << 14));
  std::strncpy(Scale_Y5Scale.Tag, "kept", sizeof Scale_Y5Scale.Tag);
  Scale_Y5Scale.VrefX2Calibrated = false;
  EXPECT_TRUE(Calib_VrefX2_Y5AutoCal());
  EXPECT_STREQ(Scale_Y5Scale.Tag, "kept");
  EXPECT_FALSE(Scale_Y5Scale.VrefX2Calibrated);
  HardwareVersion_Y5Base = version;
}

class AutoCal : public y5test::SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(y5test::OpenHeadlessDialogs());
    SectionTest::SetUp();
    ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
    InitModule_Y5AutoCal();
    SetMode_EmuClock(EmuClockMode::Stepped, 1000000);
  }
  void TearDown() override {
    InstallGainMeasure_Y5AutoCal(nullptr);
    SectionTest::TearDown();
    Close_Desktop();
    Reset_Responder();
  }
  Ymp5TruthEmu Truth() { return Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0); }
  // The questions asked so far, by message.
  std::vector<std::string> Asked() {
    std::vector<std::string> texts;
    for (const ModalQuestion& q : Asked_Responder()) {
      std::string text;
      for (const std::string& part : q.texts) text += part + "|";
      texts.push_back(text);
    }
    return texts;
  }
};

// The constants a calibration finds against the board's hidden truth,
// within 2 %.
void ExpectConstantsOf(const Ymp5TruthEmu& t, uint64_t seed) {
  const double rf = t.currents.feedback[1];
  struct Case {
    const char* what;
    double found, truth, tolerance;
  };
  const Case cases[] = {
      {"kGLeak", Scale_Y5Scale.kGLeak, 4095 / (t.currents.gLeak * rf), 0.02},
      {"GLeakLin.Factor[1]", Scale_Y5Scale.GLeakLin.Factor[1], t.currents.gLeakSwitch, 0.02},
      {"kCFastAmp", Scale_Y5Scale.kCFastAmp, 255 * t.currents.stimulusGain / t.cfast.amp1Dac, 0.02},
      {"CFast1Lin.Add[1]", Scale_Y5Scale.CFast1Lin.Add[1], 255 * t.cfast.amp1Switch[0] / t.cfast.amp1Dac, 0.02},
      {"CFast2Lin.Add[8]", Scale_Y5Scale.CFast2Lin.Add[8], 255 * t.cfast.amp2Switch[3] / t.cfast.amp2Dac, 0.02},
      {"kCSlow", Scale_Y5Scale.kCSlow, 4095 * t.cfast.cslowDac / t.currents.stimulusGain, 0.02},
      {"CSlowLin.Add[1]", Scale_Y5Scale.CSlowLin.Add[1], 4095 * t.cfast.cslowDac / t.cfast.cslowSwitch[0], 0.02},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.found, c.truth, c.tolerance * std::abs(c.truth)) << c.what << " seed " << seed;
  }
}

TEST_F(AutoCal, TheCompensationConstantsMeetTheBoard) {
  // A second board first, of another seed, with the true current clamp and
  // the V-monitor's x100 amplifier, its output cabled: the run reaches each
  // CC gain's offset DAC and the V-monitor's gain too.
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 11, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  ASSERT_TRUE(AttachYmp5Vmon_JvtEmu(device_, 0, FrameworkInput_JVT(State_Y5Types.VmonAdc), 0.0));
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  const uint16_t version = HardwareVersion_Y5Base;
  HardwareVersion_Y5Base |= 0x0100 | 0x0080 | 0x0030 | 1 << 9;
  const bool calibrated = CalibAll_NoVrefX2_Y5AutoCal();
  HardwareVersion_Y5Base = version;
  ASSERT_TRUE(calibrated) << ErrorText_TestIO << "\n" << Output();
  const Ymp5TruthEmu eleven = Truth();
  ExpectConstantsOf(eleven, 11);
  for (int32_t g = 0; g < 4; ++g) {
    EXPECT_NEAR(Scale_Y5Scale.CCOffsetDac[g], CCOffsetNull_Ymp5ModelEmu(eleven.cc, g), 24) << "CC gain " << g;
  }
  const double vmon = 0.1 / (eleven.vmon.gain * eleven.vmon.x100Gain);
  EXPECT_NEAR(Scale_Y5Scale.VmonGain, vmon, 0.005 * vmon);

  ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 5, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))));
  ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::On));
  ASSERT_TRUE(CalibAll_NoVrefX2_Y5AutoCal()) << ErrorText_TestIO << "\n" << Output();
  const Ymp5TruthEmu t = Truth();
  ExpectConstantsOf(t, 5);
  EXPECT_NE(std::string(Scale_Y5Scale.Tag).find("/0/"), std::string::npos) << Scale_Y5Scale.Tag;
  // Today's local date in its month-name form, without the time (the
  // program's clock once counted from another epoch and dated it 2112).
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[32] = {};
  std::strftime(today, sizeof today, "%d-%b-%Y", &local);
  EXPECT_STREQ(Scale_Y5Scale.CalibDate, today);

  // With the calibrated record, the C-fast table, and with it the driver's
  // automatic C-fast on the probe's stray capacitance: the capacitances
  // the board's registers then inject meet its parts.
  ASSERT_EQ(MakeCFastTable_Y5MakeAuto(false), 0);
  CFastFileLoaded_Y5Init = true;
  SetRange_Y5Panel(1);
  SetGain_Y5Panel(3);
  SetFilter1_Y5Panel(1);
  SetCFast1_Y5Panel(0.5e-12);
  SetCFast2_Y5Panel(0.5e-12);
  SetCFastTau_Y5Panel(2e-6);
  SetMode_EmuClock(EmuClockMode::Stepped, 20'000);
  EXPECT_TRUE(CFast_Y5Auto()) << static_cast<int>(Error_Y5Error);
  // The lookup's tolerance is the driver's: 0.1 pF on the sum. Its time
  // constant is the stray's or the next longer one, since the driver's
  // setter takes the first selectable value at or above what it is asked.
  const std::array<uint16_t, 48> m = Mirror();
  const double fast = CFastAmp1Farads_Ymp5ModelEmu(t.cfast, m), slow = CFastAmp2Farads_Ymp5ModelEmu(t.cfast, m);
  EXPECT_NEAR(fast + slow, t.currents.strayFast + t.currents.straySlow, 1e-13);
  EXPECT_NEAR(fast, t.currents.strayFast, 0.05 * t.currents.strayFast);
  EXPECT_NEAR(slow, t.currents.straySlow, 0.05 * t.currents.straySlow);
  const double tau = CFastTau_Ymp5ModelEmu(t.cfast, m), stray = t.cfast.tau + t.cfast.tau2Switch[2];
  EXPECT_TRUE(tau == stray || tau == stray + t.cfast.tau2Switch[0]) << tau << " against " << stray;
}

enum : int32_t { kAbortItem = 2, kRetryItem = 3 };  // the choice alert's items

int32_t Count(const std::vector<std::string>& texts, const std::string& part) {
  int32_t n = 0;
  for (const std::string& t : texts) n += t.find(part) != std::string::npos ? 1 : 0;
  return n;
}

TEST_F(AutoCal, SomethingOnTheProbeIsAskedAboutUntilAbort) {
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::SomethingConnected));
  TestErrors_Protocol = 3;
  for (int32_t i = 0; i < 3; ++i) PushAnswer_Responder(ModalAnswer{kRetryItem, {}});
  PushAnswer_Responder(ModalAnswer{kAbortItem, {}});
  EXPECT_FALSE(CalibAll_NoVrefX2_Y5AutoCal());
  EXPECT_EQ(Count(Asked(), "something connected to the head stage"), 4);
  EXPECT_EQ(PendingAnswers_Responder(), 0u);
  EXPECT_EQ(TestErrors_Protocol, 3);
  // Nobody to answer: the default Retry is not taken for ever.
  Reset_Responder();
  EXPECT_FALSE(CalibAll_NoVrefX2_Y5AutoCal());
  EXPECT_EQ(Count(Asked(), "something connected to the head stage"), 1);
}

// The new record names the board it calibrates: by the serial number and
// version letter the start read from the board, or, for each the board
// does not name, by the record it replaces. The run stops at its first
// step (something on the probe, nobody to answer), once the record is named.
TEST_F(AutoCal, TheNewRecordKeepsTheBoardsIdentity) {
  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::SomethingConnected));
  const struct {
    const char* serial;
    char letter;
    const char* kept;
    char keptLetter;
  } cases[] = {
      {"EMU002", 'S', "EMU002", 'S'},
      {"", 'S', "EMU001", 'S'},
      {"EMU002", 0, "EMU002", 'Q'},
      {"", 0, "EMU001", 'Q'},
  };
  const char letter = BoardVersion_Y5Base;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + "/" + std::to_string(c.letter));
    Reset_Responder();
    SetSerialNumber_Y5Scale(Scale_Y5Scale, "EMU001");
    Scale_Y5Scale.BoardVersion = 'Q';
    std::snprintf(SerialNumber_Y5Base, sizeof SerialNumber_Y5Base, "%s", c.serial);
    BoardVersion_Y5Base = c.letter;
    EXPECT_FALSE(CalibAll_NoVrefX2_Y5AutoCal());
    EXPECT_EQ(std::string(Scale_Y5Scale.SerialNumber, strnlen(Scale_Y5Scale.SerialNumber, 8)), c.kept);
    EXPECT_EQ(Scale_Y5Scale.BoardVersion, c.keptLetter);
  }
  SerialNumber_Y5Base[0] = 0;
  BoardVersion_Y5Base = letter;
}

TEST_F(AutoCal, AFailedStepIsShownWithItsText) {
  const uint16_t version = HardwareVersion_Y5Base;
  HardwareVersion_Y5Base |= 1 << 14;
  ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, Ymp5FaultEmu::MuxGain069));
  EXPECT_FALSE(Calib_VrefX2_Y5AutoCal());
  HardwareVersion_Y5Base = version;
  const std::string shown = "Calibration failed - Error in InitialSetup: StimDac to Mux gain is wrong";
  EXPECT_EQ(std::string(ErrorText_TestIO), shown);
  EXPECT_EQ(Count(Asked(), shown), 1);
  EXPECT_FALSE(ForceVrefX2_Y5Base);
}

double constantGain = 0;
double ConstantGain(double) { return constantGain; }

// Steps whose circuit answers too weakly fail with their own text and keep
// their tables: through a path of a fixed gain, or on the emulated board
// whose stimulus reaches the multiplexer only beyond 7 V (a fault that
// leaves no amplitude giving 3 to 7 V).
TEST_F(AutoCal, AStepWithTooLittleGainFailsWithItsText) {
  struct Case {
    const char* what;
    void (*step)();
    double gain;  // of the fixed path; NaN: the board with the dead band
    const char* text;
  };
  const double board = std::nan("");
  const Case cases[] = {
      {"C-slow at 0.05", CSlow_Y5AutoCal, -0.05, "CSlow gain is too low."},
      {"C-fast 2 at 0.04", CFast2_Y5AutoCal, 0.04, "CFast2 gain is too low."},
      {"G-leak at 0.7", GLeak_Y5AutoCal, -0.7, "kGLeak could not be assigned."},
      {"the stimulus DAC's gain", [] { InitialSetup_Y5AutoCal(); }, board,
       "Error in InitialSetup: StimDac to Vref gain is wrong"},
      {"C-fast 1", CFast1_Y5AutoCal, board, "CFast1 gain is too low."},
      {"C-slow", CSlow_Y5AutoCal, board, "CSlow gain is too low."},
      {"G-series", GSeries_Y5AutoCal, board, "Error measuring tau in LoadGSeriesLin."},
      {"G-leak", GLeak_Y5AutoCal, board, "GLeak: no amplitude gives 3 to 7 V."},
  };
  for (const Case& c : cases) {
    LoadDefaults_Y5Scale();
    Scale_Y5Scale.MuxAmpGain = 1;
    Scale_Y5Scale.StimDacGain = 0.1;
    const Y5Scale before = Scale_Y5Scale;
    Error_Y5AutoCal = false;
    std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
    constantGain = c.gain;
    InstallGainMeasure_Y5AutoCal(std::isnan(c.gain) ? nullptr : ConstantGain);
    ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(
        device_, std::isnan(c.gain) ? Ymp5FaultEmu::StimulusDeadBand : Ymp5FaultEmu::None));
    c.step();
    EXPECT_TRUE(Error_Y5AutoCal) << c.what;
    EXPECT_STREQ(ErrorText_TestIO, c.text) << c.what << "\n" << Output();
    EXPECT_EQ(Scale_Y5Scale.CSlowLin.Add[1], before.CSlowLin.Add[1]) << c.what;
    EXPECT_EQ(Scale_Y5Scale.CFast1Lin.Add[1], before.CFast1Lin.Add[1]) << c.what;
    EXPECT_EQ(Scale_Y5Scale.CFast2Lin.Add[1], before.CFast2Lin.Add[1]) << c.what;
    EXPECT_EQ(Scale_Y5Scale.kCFastAmp, before.kCFastAmp) << c.what;
    EXPECT_EQ(Scale_Y5Scale.kGLeak, before.kGLeak) << c.what;
    EXPECT_EQ(Scale_Y5Scale.GLeakLin.Factor[1], before.GLeakLin.Factor[1]) << c.what;
  }
  InstallGainMeasure_Y5AutoCal(ConstantGain);
  // The failed C-slow step leaves its constant at one over the stimulus-DAC
  // gain.
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.MuxAmpGain = 1;
  Scale_Y5Scale.StimDacGain = 0.1;
  constantGain = -0.05;
  CSlow_Y5AutoCal();
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.kCSlow, 10.0);
}

// A path whose first gain is found and whose later ones jump past the band
// (as in AutoCalGain.TheSearchEndsWithinItsTries), with the sign given.
double firstGainSign = 1;
double FirstThenJumping(double volts) {
  return firstGainSign * (++measurements == 1 ? 0.5 : volts < 1 ? 2.0 : 10.0);
}

bool SameAdds(const AddLinType& a, const AddLinType& b) {
  return std::equal(std::begin(a.Add), std::end(a.Add), std::begin(b.Add));
}

// A table whose later gains are not found keeps every value it had, and so
// does its constant: nothing half-filled reaches the record.
TEST_F(AutoCal, ATableWhoseGainsAreNotFoundKeepsWhatItHad) {
  struct Case {
    const char* what;
    void (*step)();
    double sign;
    const char* text;
  };
  const Case cases[] = {
      {"C-fast 1", CFast1_Y5AutoCal, 1, "CFast1: no amplitude gives 3 to 7 V."},
      {"C-fast 2", CFast2_Y5AutoCal, 1, "CFast2: no amplitude gives 3 to 7 V."},
      {"C-slow", CSlow_Y5AutoCal, -1, "CSlow: no amplitude gives 3 to 7 V."},
  };
  for (const Case& c : cases) {
    LoadDefaults_Y5Scale();
    Scale_Y5Scale.MuxAmpGain = 1;
    Scale_Y5Scale.StimDacGain = 0.1;
    const Y5Scale before = Scale_Y5Scale;
    Error_Y5AutoCal = false;
    std::memset(ErrorText_TestIO, 0, sizeof ErrorText_TestIO);
    measurements = 0;
    firstGainSign = c.sign;
    InstallGainMeasure_Y5AutoCal(FirstThenJumping);
    c.step();
    EXPECT_STREQ(ErrorText_TestIO, c.text) << c.what << "\n" << Output();
    EXPECT_TRUE(SameAdds(Scale_Y5Scale.CFast1Lin, before.CFast1Lin)) << c.what;
    EXPECT_TRUE(SameAdds(Scale_Y5Scale.CFast2Lin, before.CFast2Lin)) << c.what;
    EXPECT_TRUE(SameAdds(Scale_Y5Scale.CSlowLin, before.CSlowLin)) << c.what;
    EXPECT_EQ(Scale_Y5Scale.kCFastAmp, before.kCFastAmp) << c.what;
    EXPECT_EQ(Scale_Y5Scale.kCSlow, before.kCSlow) << c.what;
  }
}

// Thinning an additive table: ordered by what each setting adds, the
// smallest step removed while it is below half the maximum DAC value, the
// zero and the largest setting kept, the rest cleared.
TEST_F(AutoCal, EditAddLinRemovesSettingsTooCloseToANeighbour) {
  struct Case {
    const char* what;
    std::vector<double> add;
    std::vector<uint16_t> words;
    double max;
    std::vector<double> keptAdd;
    std::vector<uint16_t> keptWords;
    bool tooLarge;
  };
  const Case cases[] = {
      {"one pair too close", {0, 200, 210, 400, 900, 2000}, {0, 1, 2, 3, 4, 5}, 255, {0, 200, 400, 900, 2000},
       {0, 1, 3, 4, 5}, true},
      {"out of order", {0, 400, 200, 205}, {0, 1, 2, 3}, 255, {0, 200, 400}, {0, 2, 1}, false},
      {"the largest stays", {0, 300, 600, 610}, {0, 1, 2, 3}, 1000, {0, 610}, {0, 3}, false},
      {"nothing to remove", {0, 200, 400}, {0, 4, 8}, 255, {0, 200, 400}, {0, 4, 8}, false},
  };
  for (const Case& c : cases) {
    AddLinType table;
    std::fill(std::begin(table.Add), std::end(table.Add), 77.0);
    std::fill(std::begin(table.Switches), std::end(table.Switches), uint16_t{77});
    table.Last = static_cast<uint16_t>(c.add.size() - 1);
    table.Max = c.max;
    std::copy(c.add.begin(), c.add.end(), table.Add);
    std::copy(c.words.begin(), c.words.end(), table.Switches);
    Output().clear();
    EditAddLin_Y5AutoCal(table);
    EXPECT_EQ(table.Last, c.keptAdd.size() - 1) << c.what;
    EXPECT_EQ(std::vector<double>(table.Add, table.Add + c.keptAdd.size()), c.keptAdd) << c.what;
    EXPECT_EQ(std::vector<uint16_t>(table.Switches, table.Switches + c.keptWords.size()), c.keptWords) << c.what;
    EXPECT_TRUE(std::all_of(table.Add + c.keptAdd.size(), std::end(table.Add), [](double a) { return a == 0; }))
        << c.what;
    EXPECT_TRUE(std::all_of(table.Switches + c.keptWords.size(), std::end(table.Switches),
                            [](uint16_t w) { return w == 0; }))
        << c.what;
    EXPECT_EQ(Output().find("Step is too large: ") != std::string::npos, c.tooLarge) << c.what << Output();
  }
}

// The choice alert's items follow its message; the dialog's are its buttons.
enum : int32_t { kEditItem = 2, kYesItem = 3, kNoItem = 4, kDialogOk = 1, kDialogCancel = 2 };

// The factors that differ from 1 are offered again; "Edit" opens their
// dialog, which asks again until each lies in its band.
TEST_F(AutoCal, TheFactorQuestionKeepsResetsOrEditsTheFactors) {
  struct Case {
    const char* what;
    std::vector<ModalAnswer> answers;
    std::array<double, 3> after;
    int32_t asked;
  };
  const Case cases[] = {
      {"Yes", {{kYesItem, {}}}, {1.0, 0.9, 1.1}, 1},
      {"No", {{kNoItem, {}}}, {1, 1, 1}, 1},
      {"Edit, confirmed", {{kEditItem, {}}, {kDialogOk, {"1.05", "0.95", "1.0"}}}, {1.05, 0.95, 1.0}, 2},
      {"Edit, cancelled", {{kEditItem, {}}, {kDialogCancel, {}}}, {1, 1, 1}, 2},
      {"Edit, out of band, then corrected",
       {{kEditItem, {}}, {kDialogOk, {"1.3", "0.9", "1.1"}}, {1, {}}, {kDialogOk, {"1.15", "0.9", "1.1"}}},
       {1.15, 0.9, 1.1},
       4},
  };
  for (const Case& c : cases) {
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Never);
    for (const ModalAnswer& a : c.answers) PushAnswer_Responder(a);
    const double before[3] = {1.0, 0.9, 1.1};
    std::copy(std::begin(before), std::end(before), Scale_Y5Scale.ExternalGainFactors);
    FactorQuestion_Y5AutoCal();
    EXPECT_EQ(std::vector<double>(Scale_Y5Scale.ExternalGainFactors, Scale_Y5Scale.ExternalGainFactors + 3),
              std::vector<double>(c.after.begin(), c.after.end()))
        << c.what;
    const std::vector<std::string> asked = Asked();
    ASSERT_EQ(static_cast<int32_t>(asked.size()), c.asked) << c.what;
    EXPECT_NE(asked[0].find("Do you want to re-apply the previous\r\"External Gain Correction Factors\"\r"
                            "( 1.000, 0.900, 1.100) ?"),
              std::string::npos)
        << asked[0];
    if (c.asked > 1) {
      EXPECT_NE(asked[1].find("External Gain Correction Factors:"), std::string::npos) << asked[1];
      EXPECT_NE(asked[1].find("   Gain [50..2000mV/pA]"), std::string::npos) << asked[1];
    }
    if (c.asked == 4) {
      EXPECT_NE(asked[2].find("Correction Factors must be > 0.8 and < 1.2!"), std::string::npos) << asked[2];
    }
    EXPECT_EQ(PendingAnswers_Responder(), 0u) << c.what;
  }
  // Nobody there: the question's default resets the factors, and a dialog
  // left with a factor out of band is given up, not shown for ever.
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  std::fill(std::begin(Scale_Y5Scale.ExternalGainFactors), std::end(Scale_Y5Scale.ExternalGainFactors), 0.9);
  FactorQuestion_Y5AutoCal();
  EXPECT_EQ(Scale_Y5Scale.ExternalGainFactors[0], 1.0);
  double outside[3] = {1.3, 1.0, 1.0};
  EXPECT_FALSE(EditGainFactors_Y5AutoCal(outside));
  EXPECT_EQ(outside[0], 1.3);
}

// The interactive calibration starts from the record the user loads: its
// low range and the board's constants are found again, its medium and high
// ranges stay as loaded (no HF part runs here), and the result is offered
// for saving. A board with something on its probe ends the run with the
// remark and "Calibration failed!", without the offer.
TEST_F(AutoCal, TheInteractiveCalibrationKeepsTheLoadedUpperRanges) {
  enum : int32_t { kYes = 1, kNo = 2 };
  ScaleFromDisk_Y5Base = true;
  LoadDefaults_Y5Scale();
  for (Y5ScaleRange& r : Scale_Y5Scale.Range) {
    r.ProbeOffsetDac = 1234;
    r.HFCompDac = 777;
    r.GainTrimDac = 3000;
  }
  uint8_t file[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "qb_autocal_interactive";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "SCALE-LOADED.YMP").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), length);
  const Y5Scale stored = Scale_Y5Scale;
  LoadDefaults_Y5Scale();
  const double nominalLeak = Scale_Y5Scale.kGLeak;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{kYes, {}});  // load a record from disk
  PushAnswer_Responder(ModalAnswer{1, {path}});  // this one
  PushAnswer_Responder(ModalAnswer{kNo, {}});    // do not save the result
  const bool calibrated = CalibrateNoHF_Y5AutoCal();
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(calibrated) << ErrorText_TestIO << "\n" << Output();
  std::vector<std::string> asked = Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[0].find("Load the SCALE file from disk?"), std::string::npos) << asked[0];
  EXPECT_NE(asked[2].find("Save the modified SCALE file to disk?"), std::string::npos) << asked[2];
  for (int32_t r : {1, 2}) {
    const Y5ScaleRange& now = Scale_Y5Scale.Range[r];
    const Y5ScaleRange& loaded = stored.Range[r];
    const std::array<uint16_t, 10> words = {now.RangeSwitches, now.ProbeResistor, now.ProbeOffsetDac,
                                            now.TFastDac1,     now.TFastDac2,     now.TSlowDac1,
                                            now.TSlowDac2,     now.HFCompSwitches, now.HFCompDac,
                                            now.GainTrimDac};
    const std::array<uint16_t, 10> kept = {loaded.RangeSwitches, loaded.ProbeResistor, loaded.ProbeOffsetDac,
                                           loaded.TFastDac1,     loaded.TFastDac2,     loaded.TSlowDac1,
                                           loaded.TSlowDac2,     loaded.HFCompSwitches, loaded.HFCompDac,
                                           loaded.GainTrimDac};
    EXPECT_EQ(words, kept) << "range " << r;
    EXPECT_FLOAT_EQ(static_cast<float>(now.RangeGain), static_cast<float>(loaded.RangeGain)) << "range " << r;
  }
  EXPECT_NE(Scale_Y5Scale.Range[0].ProbeOffsetDac, 1234);
  EXPECT_NE(Scale_Y5Scale.kGLeak, nominalLeak);
  EXPECT_NEAR(Scale_Y5Scale.kGLeak, 4095 / (Truth().currents.gLeak * Truth().currents.feedback[1]),
              0.02 * Scale_Y5Scale.kGLeak);

  ASSERT_TRUE(SetYmp5ProbeCurrents_JvtEmu(device_, Ymp5ProbeCurrentsEmu::SomethingConnected));
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{kNo, {}});  // nothing loaded: the record in use
  PushAnswer_Responder(ModalAnswer{1, {}});
  PushAnswer_Responder(ModalAnswer{1, {}});
  EXPECT_FALSE(CalibrateNoHF_Y5AutoCal());
  asked = Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[1].find("something connected to the head stage"), std::string::npos) << asked[1];
  EXPECT_NE(asked[2].find("Calibration failed!"), std::string::npos) << asked[2];
  ScaleFromDisk_Y5Base = false;
}

// The quick calibration needs a record to work on: without one it ends at
// once; with one it fits the HF main component of the medium and the high
// range, measures the probe offsets and offers the record for saving.
TEST_F(AutoCal, TheQuickCalibrationWorksOnALoadedRecord) {
  enum : int32_t { kYes = 1, kNo = 2 };
  ScaleFromDisk_Y5Base = true;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{kNo, {}});
  EXPECT_FALSE(QuickCalibration_Y5AutoCal());
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Output().find("Medium range"), std::string::npos) << Output();

  LoadDefaults_Y5Scale();
  for (Y5ScaleRange& r : Scale_Y5Scale.Range) r.ProbeOffsetDac = 1234;
  uint8_t file[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "qb_autocal_quick";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "SCALE-QUICK.YMP").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), length);
  LoadDefaults_Y5Scale();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Never);
  PushAnswer_Responder(ModalAnswer{kYes, {}});
  PushAnswer_Responder(ModalAnswer{1, {path}});
  PushAnswer_Responder(ModalAnswer{kNo, {}});
  Output().clear();
  const bool ok = QuickCalibration_Y5AutoCal();
  std::filesystem::remove_all(folder);
  ScaleFromDisk_Y5Base = false;
  const std::string out = Output();
  EXPECT_TRUE(ok) << out;
  for (const char* range : {"Medium range", "High range"}) {
    EXPECT_NE(out.find(std::string(range) + " successful"), std::string::npos) << range << "\n" << out;
  }
  EXPECT_EQ(out.find("unsuccessful!"), std::string::npos) << out;
  const std::vector<std::string> asked = Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[2].find("Save the modified SCALE file to disk?"), std::string::npos) << asked[2];
  for (int32_t r = 0; r < 3; ++r) EXPECT_NE(Scale_Y5Scale.Range[r].ProbeOffsetDac, 1234) << "range " << r;
}

// The extended range's stimulus gives five times the command: the steps
// measure with a fifth of the amplitude and find the leak's constant as in
// the normal range.
TEST_F(AutoCal, TheExtendedRangeCalibratesItsOwnRecord) {
  const uint16_t version = HardwareVersion_Y5Base;
  HardwareVersion_Y5Base |= 1 << 14;
  const bool ok = Calib_VrefX2_Y5AutoCal();
  HardwareVersion_Y5Base = version;
  ASSERT_TRUE(ok) << ErrorText_TestIO << "\n" << Output();
  const Ymp5TruthEmu t = Truth();
  EXPECT_TRUE(Scale_Y5Scale.VrefX2Calibrated);
  EXPECT_FALSE(ForceVrefX2_Y5Base);
  const std::string tag(Scale_Y5Scale.Tag, strnlen(Scale_Y5Scale.Tag, sizeof Scale_Y5Scale.Tag));
  EXPECT_EQ(tag.substr(tag.rfind("/0/0/")), "/0/0/Ex");
  EXPECT_NEAR(Scale_Y5Scale.StimDacGain, 5 * t.currents.stimulusGain, 0.02 * 5 * t.currents.stimulusGain);
  EXPECT_NEAR(Scale_Y5Scale.kGLeak, 4095 / (t.currents.gLeak * t.currents.feedback[1]),
              0.02 * 4095 / (t.currents.gLeak * t.currents.feedback[1]));
}

}  // namespace
