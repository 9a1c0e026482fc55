/*
 * Checks the amplifier module's plain functions. These are the table from model code and version
 * letter to amplifier kind, name and selection-list index and back again, the conversion of volts
 * into DA units with its clipping, and the holding output for each recording mode together with
 * what reaches the driver's state. The tests also cover the Ymp4's digital output on a JVT21, the
 * interface check, the hardware start, the correction of the test trigger settings, and the
 * periodic task. Most tests run on the `AmpTest` fixture. Hooks are given captureless lambdas, so
 * the values the tests inspect pass through file-scope variables.
 */
#include "amplifier/tests/AmpFixture.h"

#include "base/Strings.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "amplifier/Ymp4.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using amptest::AmpTest;

// Converts into a 32-character buffer and returns its text, so a name can be compared as a
// `std::string`.
std::string Name(uint8_t model, char version, bool suffix) {
  char text[32];
  ToAmplifierName_Amplifier(model, version, suffix, text);
  return std::string(StrRef(text).view());
}

struct KindCase {
  uint8_t model;
  char version;
  AmplifierKind kind;
  const char* name;
  int32_t listIndex;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, ModelAndVersionGiveKindNameAndListEntry) {
  const KindCase& c = GetParam();
  // Starting from kind `Other` shows that `ActiveAmplToAmplKind_Amplifier` itself writes the kind
  // into `State_StimBase`.
  amptest::ResetAmplifierWorld(AmplifierKind::Other);
  Settings_Setup.ActiveAmpl = c.model;
  Settings_Setup.AmplVersion = c.version;
  EXPECT_EQ(ActiveAmplToAmplKind_Amplifier(), c.kind);
  EXPECT_EQ(State_StimBase.amplifierKind, static_cast<uint8_t>(c.kind));
  EXPECT_EQ(Name(c.model, c.version, false), c.name);
  EXPECT_EQ(AmplifierToChar_Amplifier(c.model, c.version), c.listIndex);
}

// Models 5 and 6 are told apart by the version letter: 'C' gives YMP400, 'D' gives OVZ4, and 'A'
// or 'B' gives YMP4. List indices do not follow model order (model 1 → 2, model 2 → 1), and
// unknown models such as 10 or 200 fall back to index 3.
INSTANTIATE_TEST_SUITE_P(Amplifier, KindTable,
                         ::testing::Values(KindCase{0, 0, AmplifierKind::Kelo40, "Kelo40", 0},
                                           KindCase{1, 0, AmplifierKind::Ymp5n, "YMP16_USB", 2},
                                           KindCase{2, 0, AmplifierKind::Ymp5n, "YMP16_Plus", 1},
                                           KindCase{3, 0, AmplifierKind::Ymp5n, "YMP16", 3},
                                           KindCase{4, 0, AmplifierKind::Ymp5n, "YMP5", 4},
                                           KindCase{5, 'C', AmplifierKind::Ymp400, "YMP400", 5},
                                           KindCase{6, 'C', AmplifierKind::Ymp400, "YMP400", 6},
                                           KindCase{5, 'D', AmplifierKind::Ymp4, "OVZ4", 9},
                                           KindCase{6, 'D', AmplifierKind::Ymp4, "OVZ4", 10},
                                           KindCase{5, 'A', AmplifierKind::Ymp4, "YMP4", 7},
                                           KindCase{6, 'B', AmplifierKind::Ymp4, "YMP4", 8},
                                           KindCase{7, 0, AmplifierKind::Other, "YMP3", 11},
                                           KindCase{8, 0, AmplifierKind::Other, "Axon200B", 12},
                                           KindCase{9, 0, AmplifierKind::Other, "Amplifier", 13},
                                           KindCase{10, 0, AmplifierKind::Other, "Undefined", 3},
                                           KindCase{200, 0, AmplifierKind::Other, "Undefined", 3}));

// With `suffix` set, model 5 gets "_Remote" and model 6 gets "_Local".
TEST(Amplifier, Ymp4FamilyNamesCarryTheirSuffix) {
  EXPECT_EQ(Name(5, 'C', true), "YMP400_Remote");
  EXPECT_EQ(Name(6, 'D', true), "OVZ4_Local");
}

struct ListCase {
  int32_t index;
  char versionBefore;
  uint8_t model;
  char version;
};

class ListTable : public ::testing::TestWithParam<ListCase> {};

// `model` starts at 99 so that the call is seen to write it. `versionBefore` shows when the
// version is kept: index 7 turns 'D' into 'B' but leaves 'A' as 'A', while index 40 gives model 3.
TEST_P(ListTable, ListEntryGivesModelAndVersion) {
  const ListCase& c = GetParam();
  uint8_t model = 99;
  char version = c.versionBefore;
  CharToAmplifier_Amplifier(c.index, model, version);
  EXPECT_EQ(model, c.model);
  EXPECT_EQ(version, c.version);
}

INSTANTIATE_TEST_SUITE_P(Amplifier, ListTable,
                         ::testing::Values(ListCase{0, 'A', 0, 'A'}, ListCase{1, 'A', 2, 'A'}, ListCase{2, 'A', 1, 'A'},
                                           ListCase{3, 'A', 3, 'A'}, ListCase{4, 'A', 4, 'A'}, ListCase{5, 'A', 5, 'C'},
                                           ListCase{6, 'B', 6, 'C'}, ListCase{7, 'D', 5, 'B'}, ListCase{7, 'A', 5, 'A'},
                                           ListCase{8, 'C', 6, 'B'}, ListCase{9, 'A', 5, 'D'}, ListCase{10, 'A', 6, 'D'},
                                           ListCase{11, 'A', 7, 'A'}, ListCase{12, 'A', 8, 'A'}, ListCase{13, 'A', 9, 'A'},
                                           ListCase{40, 'A', 3, 'A'}));

// At a DA range of 20, 0.5 V gives 1600 units, that is 3200 units per volt. 15 V would be 48000
// units, so it clips to 32767, and `volts` is rewritten to the 32767/3200 V actually put out.
TEST_F(AmpTest, VoltagesBeyondTheDaRangeClipToPlusMinus32767) {
  State_StimBase.daRange = 20.0;  // the channel's amplitude limit lets the DA range decide
  double volts = 15.0;
  EXPECT_EQ(VoltToDacUnits_Amplifier(volts, 0), 32767);
  EXPECT_DOUBLE_EQ(volts, 32767.0 / 3200.0);
  volts = -15.0;
  EXPECT_EQ(VoltToDacUnits_Amplifier(volts, 0), -32767);
  EXPECT_DOUBLE_EQ(volts, -32767.0 / 3200.0);
  volts = 0.5;
  EXPECT_EQ(VoltToDacUnits_Amplifier(volts, 0), 1600);
  EXPECT_DOUBLE_EQ(volts, 0.5);
}

// DA 1 is the `HoldOut`, so the scale 0.1 caps it at 1 V: −3 V becomes −1 V. The expected units
// are −1 V × 3200 × channel scale 2 = −6400, plus the channel offset 10.
TEST_F(AmpTest, AmplitudeLimitOfTheChannelComesFirstAndScaleAndOffsetApply) {
  Settings_Setup.HoldOut = 1;
  Settings_Setup.VCStimScale = 0.1;
  State_StimBase.daRange = 10.0;  // the stimulus output may reach 1 V
  IO_Digitizer.da[1].scale = 2.0;
  IO_Digitizer.da[1].offset = 10.0;
  double volts = -3.0;
  EXPECT_EQ(VoltToDacUnits_Amplifier(volts, 1), -6400 + 10);
  EXPECT_DOUBLE_EQ(volts, -1.0);
}

// On-Cell puts out shown minus cell potential: 0 − 0.010 = −0.010 V. In the second call, −12.010 V
// clips to −32767/3200, and `shown` is rewritten to that output plus the 0.010 cell potential.
TEST_F(AmpTest, OnCellHoldingSubtractsTheCellPotentialAndFollowsTheClip) {
  double shown = 0.0;
  double output = 0.0;
  double vc = 0.0;
  double cc = 0.0;
  DoSetVHold_Amplifier(0, RecordingMode::OnCell, shown, 0.010, output, vc, cc);
  EXPECT_DOUBLE_EQ(output, -0.010);
  EXPECT_DOUBLE_EQ(shown, 0.0);
  EXPECT_DOUBLE_EQ(vc, 0.010);  // On-Cell inverts the current
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].present, -0.010);

  State_StimBase.daRange = 20.0;
  shown = -12.0;
  DoSetVHold_Amplifier(0, RecordingMode::OnCell, shown, 0.010, output, vc, cc);
  EXPECT_DOUBLE_EQ(output, -32767.0 / 3200.0);
  EXPECT_DOUBLE_EQ(shown, output + 0.010);
  EXPECT_EQ(IO_Digitizer.da[0].mode, static_cast<uint8_t>(RecordingMode::OnCell));
}

// In current clamp, 0.5 shown becomes 0.5e-9 in `cc`, and `vc` keeps its earlier 7.0.
TEST_F(AmpTest, CurrentClampHoldingIsInNanoamperes) {
  double shown = 0.5;
  double output = 0.0;
  double vc = 7.0;
  double cc = 0.0;
  DoSetVHold_Amplifier(0, RecordingMode::CClamp, shown, 0.0, output, vc, cc);
  EXPECT_DOUBLE_EQ(cc, 0.5e-9);
  EXPECT_DOUBLE_EQ(vc, 7.0);
}

TEST_F(AmpTest, HoldingReachesTheInterface) {
  Start(InterfaceType::Jvt21);
  State_Amplifier.lastVHold = 0.25;
  SetVHold_Amplifier();
  // The 0.25 V holding at 3200 units per volt is the 800 read back on AD 0.
  EXPECT_EQ(ReadAdc_JVT(0), 800);
}

// The series' stored amplifier state must carry the holding the user set:
// the driver's state takes what was put out; the Kelo40's own state takes
// the value of its clamp mode.
struct StateHolding {
  // Records the last arguments the driver's state hook received and how many times it was called.
  bool currentClamp = false;
  double value = 0.0, shown = 0.0;
  int calls = 0;
};
StateHolding stateHolding;
// Records the Kelo40 hook's two holding values and its call count.
struct KeloHolding {
  double voltageClamp = 0.0, currentClamp = 0.0;
  int calls = 0;
};
KeloHolding keloHolding;

TEST_F(AmpTest, TheAmplifierStateKeepsTheHoldingPutOut) {
  DriverHooks_Amplifier h;
  h.stateHolding = [](bool currentClamp, double value, double shown) {
    // The aggregate assignment replaces the three arguments and keeps the call count running.
    stateHolding = {currentClamp, value, shown, stateHolding.calls + 1};
  };
  InstallDriverHooks_Amplifier(h);
  stateHolding = {};
  Settings_Setup.CellPotential.value = 0.010;
  struct Case {
    AmplifierKind kind;
    RecordingMode mode;
    double shown;
    bool currentClamp;
    double value;
  };
  // In On-Cell the state stores +0.010 for a shown 0, because the output of −10 mV is stored with
  // its sign inverted. In InOut the shown 0.03 is stored as −0.03. In current clamp the value is
  // stored in amperes.
  const Case cases[] = {
      {AmplifierKind::Ymp5n, RecordingMode::WholeCell, -0.07, false, -0.07},
      {AmplifierKind::Ymp5n, RecordingMode::OnCell, 0.0, false, 0.010},  // put out -10 mV, current inverted
      {AmplifierKind::Ymp4, RecordingMode::CClamp, 0.2, true, 0.2e-9},
      {AmplifierKind::Other, RecordingMode::InOut, 0.03, false, -0.03},
  };
  for (const Case& c : cases) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    SetMode_Amplifier(c.mode);
    State_Amplifier.lastVHold = c.shown;
    const int calls = stateHolding.calls;
    SetVHold_Amplifier();
    EXPECT_EQ(stateHolding.calls, calls + 1) << int(c.mode);
    EXPECT_EQ(stateHolding.currentClamp, c.currentClamp) << int(c.mode);
    EXPECT_DOUBLE_EQ(stateHolding.value, c.value) << int(c.mode);
    EXPECT_DOUBLE_EQ(stateHolding.shown, c.shown) << int(c.mode);
  }
  // `h` still carries the `stateHolding` hook, so the unchanged count checked at the end shows
  // that the Kelo40 path skips that hook.
  h.keloHolding = [](double vc, double cc) { keloHolding = {vc, cc, keloHolding.calls + 1}; };
  InstallDriverHooks_Amplifier(h);
  keloHolding = {};
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
  const int calls = stateHolding.calls;
  SetMode_Amplifier(RecordingMode::WholeCell);
  State_Amplifier.lastVHold = -0.05;
  SetVHold_Amplifier();
  EXPECT_EQ(keloHolding.calls, 1);
  EXPECT_DOUBLE_EQ(keloHolding.voltageClamp, -0.05);
  SetMode_Amplifier(RecordingMode::CClamp);
  State_Amplifier.lastVHold = 0.3;
  SetVHold_Amplifier();
  EXPECT_EQ(keloHolding.calls, 2);
  EXPECT_DOUBLE_EQ(keloHolding.currentClamp, 0.3e-9);
  EXPECT_EQ(stateHolding.calls, calls) << "the Kelo40 keeps its own state";
}

// For a Ymp4 on a JVT21, bit 15 is cleared and bit 14 is forced on: 0x8001 becomes 0x4001, and 0
// becomes 0x4000. Any other kind writes the word unchanged.
TEST_F(AmpTest, Ymp4OnJvt21KeepsTheStrobeIdle) {
  Start(InterfaceType::Jvt21);
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  OutputDigital_Amplifier(0x8001);
  EXPECT_EQ(DigitalOutState_JVTBase, 0x4001);
  OutputDigital_Amplifier(0x0000);
  EXPECT_EQ(DigitalOutState_JVTBase, 0x4000);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  OutputDigital_Amplifier(0x8001);
  EXPECT_EQ(DigitalOutState_JVTBase, 0x8001);
}

// `None` is accepted without a notebook entry; board code 5 is refused and logs "unknown
// AD-board.".
TEST_F(AmpTest, NoInterfaceIsAKnownBoardAndFiveIsRefused) {
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::None);
  EXPECT_TRUE(CheckADBoard_Amplifier());
  EXPECT_FALSE(jvttest::NotebookHas("unknown AD-board."));
  Settings_Setup.ADBoard = 5;
  EXPECT_FALSE(CheckADBoard_Amplifier());
  EXPECT_TRUE(jvttest::NotebookHas("unknown AD-board."));
}

// An emulated JVT21 with a stepped clock; model 5 with version 'C' must come out of the start as a
// YMP400.
TEST_F(AmpTest, HardwareStartOpensTheConfiguredInterfaceAndDerivesTheKind) {
  device_ = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
  Settings_Setup.ActiveAmpl = 5;
  Settings_Setup.AmplVersion = 'C';
  EXPECT_TRUE(InitializeHardware_Amplifier(true, false));
  EXPECT_NE(Status_JVT(), InterfaceState::Closed);
  EXPECT_EQ(Kind_Amplifier(), AmplifierKind::Ymp400);
}

struct TrigCase {
  uint8_t model;
  char version;
  int8_t mode;
  int16_t channel;
  int16_t bit;
  bool ok;
  int8_t modeAfter;
  int16_t channelAfter;
  int16_t bitAfter;
};

class TestTrigTable : public ::testing::TestWithParam<TrigCase> {};

TEST_P(TestTrigTable, TestTriggerConfigurationIsCorrected) {
  const TrigCase& c = GetParam();
  amptest::ResetAmplifierWorld(AmplifierKind::Other);
  Settings_Setup.ActiveAmpl = c.model;
  Settings_Setup.AmplVersion = c.version;
  Settings_Setup.HoldOut = 2;
  Settings_Setup.TestTrigMode = c.mode;
  Settings_Setup.TestTrigChannel = c.channel;
  Settings_Setup.TestTrigBit = c.bit;
  // The return value tells whether the settings were acceptable. A refused mode is set to 0. The
  // table shows that models 3 and 4 move channel 2 back to 0, that model 4 also clears the bit to
  // 0, and that model 3 keeps the bit at 4.
  EXPECT_EQ(CheckTestTrigMode_Amplifier(), c.ok);
  EXPECT_EQ(Settings_Setup.TestTrigMode, c.modeAfter);
  EXPECT_EQ(Settings_Setup.TestTrigChannel, c.channelAfter);
  EXPECT_EQ(Settings_Setup.TestTrigBit, c.bitAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Amplifier, TestTrigTable,
    ::testing::Values(TrigCase{5, 'B', 3, 1, 4, false, 0, 1, 0}, TrigCase{5, 'C', 3, 1, 4, true, 3, 1, 4},
                      TrigCase{6, 'B', 1, 1, 4, true, 1, 1, 4}, TrigCase{4, 0, 3, 1, 4, false, 0, 1, 0},
                      TrigCase{4, 0, 1, 2, 4, false, 0, 0, 0}, TrigCase{4, 0, 1, 1, 4, true, 1, 1, 0},
                      TrigCase{3, 0, 1, 2, 4, false, 0, 0, 4}, TrigCase{3, 0, 1, 1, 4, true, 1, 1, 4},
                      TrigCase{2, 0, 2, 2, 4, true, 2, 2, 4}, TrigCase{7, 0, 3, 2, 4, true, 3, 2, 4}));

// Among Ymp4-kind amplifiers, version 'D' (OVZ4) refuses current clamp, while 'B' allows it.
TEST_F(AmpTest, OnlyAnOvz4RefusesCurrentClamp) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  Settings_Setup.AmplVersion = 'D';
  EXPECT_FALSE(AllowCCMode_Amplifier());
  Settings_Setup.AmplVersion = 'B';
  EXPECT_TRUE(AllowCCMode_Amplifier());
}

// With the kind the fixture leaves, the request is dropped; once the kind is Ymp4, it is kept.
TEST_F(AmpTest, AutoFilterStaysOffWithoutADriver) {
  SetAutoFilter_Amplifier(true);
  EXPECT_FALSE(Settings_Setup.AutoFilter);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  SetAutoFilter_Amplifier(true);
  EXPECT_TRUE(Settings_Setup.AutoFilter);
}

// Counts of the periodic task's steps.
int ymp4Polls = 0, searches = 0, stops = 0, monitors = 0;

// Zeroes the counters, installs a Ymp4 driver whose periodic task counts polls, sets the kind to
// Ymp4, and returns hooks whose steps count themselves. Because the search delay is 2 and the
// clock reads 100, the next search is due at 102.
DriverHooks_Amplifier CountingHooks() {
  ymp4Polls = searches = stops = monitors = 0;
  DriverHooks_Amplifier h;
  Ymp4Driver polled;
  polled.periodicTask = [] { ++ymp4Polls; };
  InstallDrivers_Ymp4(polled, {});
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  h.windowReady = [] { return true; };
  h.searchAutoZero = [] { ++searches; };
  h.searchDelay = [] { return 2.0; };
  h.stopTestZuzev = [] { ++stops; };
  h.monitorAll = [] { ++monitors; };
  h.now = [] { return 100.0; };
  return h;
}

// While acquiring, only the Ymp4 is polled. Once acquisition stops, the task searches and monitors
// and sets the next search to 100 + 2. The third call, still at time 100, is before 102, so it
// does not search.
TEST_F(AmpTest, PeriodicTaskOnlyPollsTheYmp4WhileAcquiring) {
  InstallDriverHooks_Amplifier(CountingHooks());
  State_Amplifier.autoSearchOn = true;
  State_StimBase.acquiring = true;
  PeriodicTask_Amplifier();
  EXPECT_EQ(ymp4Polls, 1);
  EXPECT_EQ(searches + monitors, 0);
  State_StimBase.acquiring = false;
  PeriodicTask_Amplifier();
  EXPECT_EQ(ymp4Polls, 2);
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(monitors, 1);
  EXPECT_DOUBLE_EQ(State_Amplifier.nextSearchTime, 102.0);
  PeriodicTask_Amplifier();
  EXPECT_EQ(searches, 1);  // not due yet
}

// When hardware access is forbidden, the test zuzev is stopped and nothing is monitored.
TEST_F(AmpTest, PeriodicTaskStopsTheTestZuzevWhenRemoteControlForbidsHardware) {
  DriverHooks_Amplifier h = CountingHooks();
  h.allowHardwareAccess = [] { return false; };
  InstallDriverHooks_Amplifier(h);
  PeriodicTask_Amplifier();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(monitors, 0);
}

// In the analysis-only run, the flag is cleared and the Ymp4 is not polled.
TEST_F(AmpTest, PeriodicTaskInAnalysisOnlyTurnsTheTestZuzevOff) {
  InstallDriverHooks_Amplifier(CountingHooks());
  State_StimBase.analysisOnly = true;
  State_Amplifier.testZuzevOn = true;
  PeriodicTask_Amplifier();
  EXPECT_FALSE(State_Amplifier.testZuzevOn);
  EXPECT_EQ(ymp4Polls, 0);
}

}  // namespace
