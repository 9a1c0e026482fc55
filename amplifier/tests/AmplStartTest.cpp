/*
 * Tests the hardware start: initialising, re-initialising and changing the amplifier, the GUI
 * synchronisation, the question asked before a start, and the program end, all against emulated
 * JVT interfaces and a scripted responder. StartTest installs start, driver and Ymp4 hooks that
 * count their calls in counts, and TearDown installs empty ones. Configure sets the active and old
 * model, the version and the interface, adds an emulated device for interface types up to Kyv3200,
 * and steps the emulated clock. Answers queued with Answer choose the buttons of the questions
 * that follow.
 */
#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/tests/AmpFixture.h"
#include "hardware/JvtEmu.h"
#include "interface/Y5AD.h"
#include "platform/Responder.h"
#include "settings/SetupContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

// Buttons of a three-button choice are items 2, 3 and 4; Yes/No alerts
// answer Yes with item 1 and No with item 2.
constexpr int32_t kContinue = 2;
// The third button, which ends the start in the tests below.
constexpr int32_t kThird = 4;
constexpr int32_t kNo = 2;

// Queues a button choice with no typed texts.
void Answer(int32_t item) { PushAnswer_Responder(ModalAnswer{item, {}}); }

// Joins the question's texts, each followed by "|", so a test can match a whole line between bars.
// An index not asked gives "".
std::string Asked(size_t index) {
  const std::vector<ModalQuestion>& asked = Asked_Responder();
  if (index >= asked.size()) return "";
  std::string all;
  for (const std::string& t : asked[index].texts) all += t + "|";
  return all;
}

// Written by the installed hooks. probeSelectorBuilt and serial are inputs, and the rest count
// calls.
struct Counts {
  int resync = 0;
  int32_t resyncGainEntry = -1;
  int stopProtocol = 0;
  int stopTestZuzev = 0;
  int terminate = 0;
  bool probeSelectorBuilt = true;
  bool audit = false;
  bool readOnly = false;
  const char* serial = "";
};
Counts counts;

class StartTest : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    counts = Counts{};
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    Settings_Setup.MaxStimTraces = 2;
    State_StimBase.maxStimPoints = 2000;
    State_StimBase.startWithoutHardware = false;
    Settings_Setup.NeverStored = false;
    StartHooks_AmplInit h;
    h.stopProtocol = [] { ++counts.stopProtocol; };
    h.stopTestZuzev = [] { ++counts.stopTestZuzev; };
    h.initializeProbeSelector = [] { return counts.probeSelectorBuilt; };
    h.terminate = [] { ++counts.terminate; };
    InstallStartHooks_AmplInit(h);
    DriverHooks_Amplifier d;
    d.auditMode = [] { return counts.audit; };
    d.readOnlyUser = [] { return counts.readOnly; };
    // Only the first serial number is filled, from counts.serial.
    d.serialNumbers = [](StrVar first, StrVar) { Assign_Strings(first, StrRef::FromC(counts.serial)); };
    InstallDriverHooks_Amplifier(d);
    Ymp4Driver ymp4;
    ymp4.resync = [] {
      ++counts.resync;
      // Records the gain item's entry at the moment of the resynchronisation, to tell which gain
      // was sent.
      counts.resyncGainEntry = GainItem_AmplGain.entry;
    };
    InstallDrivers_Ymp4(ymp4, ymp4);
  }
  void TearDown() override {
    InstallStartHooks_AmplInit({});
    InstallDrivers_Ymp4({}, {});
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::ByBackend);
    State_StimBase.startWithoutHardware = false;
    AmpTest::TearDown();
  }
  void Configure(uint8_t model, char version, InterfaceType type) {
    Settings_Setup.ActiveAmpl = model;
    Settings_Setup.OldAmpl = model;
    Settings_Setup.AmplVersion = version;
    Settings_Setup.ADBoard = static_cast<uint8_t>(type);
    // Only interface types up to Kyv3200 get an emulated device. None has none.
    if (type <= InterfaceType::Kyv3200) device_ = AddDevice_JvtEmu(static_cast<JvtEmuFamily>(type), 0);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  }
};

// Model 7 with no version: the interface opens, the board type stays, and no question is asked.
TEST_F(StartTest, AStartWithQuestionsOpensTheInterfaceOfAnAmplifierWithoutDriver) {
  Configure(7, 0, InterfaceType::Jvt23);
  EXPECT_TRUE(InitializeHardware_Amplifier(true, false));
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
  EXPECT_EQ(Settings_Setup.ADBoard, static_cast<uint8_t>(InterfaceType::Jvt23));
  EXPECT_TRUE(Asked_Responder().empty());
}

// Without hardware the interface stays closed, yet the stimulus scales are still set: 0.1 for
// voltage clamp and 1e-10 for current clamp.
TEST_F(StartTest, AStartWithoutHardwareLeavesTheInterfaceClosed) {
  Configure(5, 'B', InterfaceType::Jvt21);
  State_StimBase.startWithoutHardware = true;
  EXPECT_TRUE(InitializeHardware_Amplifier(true, false));
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
  EXPECT_DOUBLE_EQ(Settings_Setup.VCStimScale, 0.1);
  EXPECT_DOUBLE_EQ(Settings_Setup.CCStimScale, 1e-10);
  EXPECT_TRUE(State_StimBase.startWithoutHardware);
}

// Board type 5 is not known: the start fails, writes a notebook line, and neither the board type
// nor the trace count (though boards is 4) changes.
TEST_F(StartTest, AnUnknownInterfaceFailsAndChangesNothing) {
  Configure(7, 0, InterfaceType::None);
  Settings_Setup.ADBoard = 5;
  Settings_Setup.MaxStimTraces = 1;
  Settings_Setup.AmplBoards = 4;
  EXPECT_FALSE(InitializeHardware_AmplInit(true, true));
  EXPECT_TRUE(jvttest::NotebookHas("unknown AD-board."));
  EXPECT_EQ(Settings_Setup.ADBoard, 5);
  EXPECT_EQ(Settings_Setup.MaxStimTraces, 1);
}

TEST_F(StartTest, AKyv3200FifoShortageOffersContinueWithoutHardwareOrExit) {
  Configure(7, 0, InterfaceType::Kyv3200);
  // The request is 8 traces * 200000 points = 1600 kSamples, more than the 1000 kSamples the host
  // allows, so the start asks.
  Settings_Setup.MaxStimTraces = 8;
  State_StimBase.maxStimPoints = 200000;
  SetHostFifoLimit_JvtEmu(1000000);
  // Continue carries on without hardware: the start returns true, and the interface stays closed.
  Answer(kContinue);
  EXPECT_TRUE(InitializeHardware_AmplInit(true, true));
  ASSERT_EQ(Asked_Responder().size(), 1u);
  const std::string text = Asked(0);
  EXPECT_NE(text.find("Error allocating FIFO of KYV3200:\n\nThe allocated FIFO size is smaller than the requested FIFO:\n"
                      "   allocated:  1000 kSamples\n   requesting:  8 * 200 = 1600 kSamples\n"
                      "      i.e.:  Max. Stim. Traces * Max. Stim. Points"),
            std::string::npos)
      << text;
  EXPECT_TRUE(State_StimBase.startWithoutHardware);
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);

  State_StimBase.startWithoutHardware = false;
  // The third button makes the start fail.
  Answer(kThird);
  EXPECT_FALSE(InitializeHardware_AmplInit(true, true));
}

TEST_F(StartTest, TheFifoOfTheLongestStimulusOfEveryTraceIsNoShortage) {
  Configure(7, 0, InterfaceType::Kyv3200);
  // The fixture's 2 traces * 2000 points fit, so there is no question.
  EXPECT_TRUE(InitializeHardware_AmplInit(true, true));
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(Status_JVT(), InterfaceState::Open);
}

TEST_F(StartTest, AStartRaisesTheTemplateCountToTheBoards) {
  Configure(7, 0, InterfaceType::None);
  // A start raises MaxStimTraces from 1 to the number of boards, 3.
  Settings_Setup.MaxStimTraces = 1;
  Settings_Setup.AmplBoards = 3;
  InitializeHardware_AmplInit(false, true);
  EXPECT_EQ(Settings_Setup.MaxStimTraces, 3);
  EXPECT_GE(State_StimBase.maxStimTraces, 3);
}

struct DigitalCase {
  uint8_t model;
  char version;
  bool tlk19;
  int32_t inBits;
  int32_t outBits;
};

class DigitalBits : public StartTest, public ::testing::WithParamInterface<DigitalCase> {};

TEST_P(DigitalBits, TheSynchronisationSetsTheDigitalLinesByKind) {
  const DigitalCase& c = GetParam();
  Configure(c.model, c.version, InterfaceType::None);
  ActiveAmplToAmplKind_Amplifier();
  Board_Y5AD.maxDigBitIn = 12;
  Board_Y5AD.maxDigBitOut = 15;
  Board_Y5AD.tlk19Active = c.tlk19;
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(State_StimBase.maxDigInBit, c.inBits);
  EXPECT_EQ(State_StimBase.maxDigOutBit, c.outBits);
  EXPECT_EQ(State_StimBase.triggerInterface, c.tlk19);
}

// The adapter's digital limits apply unless a TLK19 takes out-bits 14 and 15. The YMP4/OVZ4 has
// its own 14 and 4. The trigger interface follows the TLK19 flag.
INSTANTIATE_TEST_SUITE_P(AmplStart, DigitalBits,
                         ::testing::Values(DigitalCase{7, 0, false, 12, 15},  // the adapter's limits
                                           DigitalCase{7, 0, true, 12, 13},   // a TLK19 takes 14 and 15
                                           DigitalCase{6, 'B', false, 14, 4},  // YMP4/OVZ4
                                           DigitalCase{5, 'C', false, 12, 15}));  // YMP400: USB, not the lines

TEST_F(StartTest, TheSynchronisationRemembersTheBoardsAndTheInterface) {
  Configure(7, 0, InterfaceType::None);
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.AmplBoard2 = 1;
  Settings_Setup.VCAmplitude = 0.005;
  // The synchronisation copies the board counts into their Old fields and VCAmplitude into
  // TestAmplitude, and sets the interface type from the open board. After that the amplifier no
  // longer counts as different.
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(Settings_Setup.OldBoards, Settings_Setup.AmplBoards);
  EXPECT_EQ(Settings_Setup.OldBoards2, 1);
  EXPECT_DOUBLE_EQ(Settings_Setup.TestAmplitude, 0.005);
  EXPECT_EQ(Settings_Setup.ADBoard, static_cast<uint8_t>(GetBoardType_JVT()));
  EXPECT_FALSE(DifferentAmplifier_AmplInit());
}

TEST_F(StartTest, OnlyTheRemoteYmp4IsResynchronised) {
  // Model 5 version 'B' is resynchronised. Model 6 with the same version is not, so the count
  // stays at 1.
  Configure(5, 'B', InterfaceType::None);
  ActiveAmplToAmplKind_Amplifier();
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(counts.resync, 1);
  Configure(6, 'B', InterfaceType::None);
  ActiveAmplToAmplKind_Amplifier();
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(counts.resync, 1);
}

// Before any window has bound the gain item the resynchronisation sends the
// remote unit the configured gain, not the item's first entry.
TEST_F(StartTest, TheRemoteYmp4IsResynchronisedWithTheConfiguredGain) {
  for (const int32_t entry : {8, 15, 0}) {
    Configure(5, 'C', InterfaceType::None);
    ActiveAmplToAmplKind_Amplifier();
    GainItem_AmplGain = AmplGainItem{};
    // The gain item is set to an entry other than the configured one, so a match can come only
    // from the configured default gain.
    GainItem_AmplGain.entry = entry == 0 ? 3 : 0;
    Settings_Setup.IGain.defaultValue = EnumToGain_AmplGain(entry);
    Sync_GUI_ToAmplifier_AmplInit();
    EXPECT_EQ(counts.resyncGainEntry, entry) << "configured entry " << entry;
  }
}

TEST_F(StartTest, AProbeSelectorWindowThatCannotBeBuiltOffersExit) {
  Configure(7, 0, InterfaceType::None);
  // The probe selector fails to build: Continue lets the start succeed, and the third button fails
  // it.
  counts.probeSelectorBuilt = false;
  Answer(kContinue);
  EXPECT_TRUE(InitializeHardware_AmplInit(true, true));
  EXPECT_NE(Asked(0).find("Probe Selector Dialog not initialized"), std::string::npos);
  Answer(kThird);
  EXPECT_FALSE(InitializeHardware_AmplInit(true, true));
  // The synchronisation alone ends the program only in audit mode.
  Answer(kThird);
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(counts.terminate, 0);
  counts.audit = true;
  Answer(kThird);
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(counts.terminate, 1);
}

TEST_F(StartTest, InitializeAsksBeforeSwitchingAnInterface) {
  Configure(7, 0, InterfaceType::Jvt23);
  ASSERT_TRUE(InitializeHardware_AmplInit(true, true));
  EXPECT_TRUE(ReInitializeHardware_AmplInit());
  EXPECT_NE(Asked(0).find("Are you sure you want to reset the JVT-23 ?"), std::string::npos) << Asked(0);

  // The configuration names another interface than the one that is open.
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
  Answer(kNo);
  ReInitializeHardware_AmplInit();
  EXPECT_NE(Asked(1).find("Are you sure you want to switch to the JVT-21 ?"), std::string::npos) << Asked(1);
  EXPECT_EQ(GetBoardType_JVT(), InterfaceType::Jvt23);
}

struct AskCase {
  bool acquiring;
  bool protocol;
  int32_t answer;  // 0: no question
  bool result;
  const char* text;
};

class AskBefore : public StartTest, public ::testing::WithParamInterface<AskCase> {};

// A true result also clears startWithoutHardware. The protocol is stopped only on Continue, and
// the test-pulse stop runs whenever the result is true.
TEST_P(AskBefore, AskBeforeDoingOffersToStopWhatRuns) {
  const AskCase& c = GetParam();
  State_StimBase.acquiring = c.acquiring;
  State_StimBase.protocolRunning = c.protocol;
  State_StimBase.startWithoutHardware = true;
  if (c.answer != 0) Answer(c.answer);
  EXPECT_EQ(AskBeforeDoing_AmplInit(StrRef("Initialize")), c.result);
  if (c.answer == 0) {
    EXPECT_TRUE(Asked_Responder().empty());
  } else {
    EXPECT_NE(Asked(0).find(c.text), std::string::npos) << Asked(0);
  }
  EXPECT_EQ(counts.stopProtocol, c.answer == kContinue ? 1 : 0);
  EXPECT_EQ(counts.stopTestZuzev, c.result ? 1 : 0);
  EXPECT_EQ(State_StimBase.startWithoutHardware, !c.result);
  State_StimBase.acquiring = false;
  State_StimBase.protocolRunning = false;
}

// With nothing running no question is asked. The question names what runs, and its text begins
// with the caller's action.
INSTANTIATE_TEST_SUITE_P(
    AmplStart, AskBefore,
    ::testing::Values(AskCase{false, false, 0, true, ""},
                      AskCase{true, false, kContinue, true, "Initialize - A Series is acquiring:"},
                      AskCase{true, true, kThird, false, "Initialize - A protocol is executing and a series is acquiring:"},
                      AskCase{false, true, kThird, false, "Initialize - A protocol is executing:"}));

TEST_F(StartTest, AskBeforeDoingRefusesWhenOnlyAnalysing) {
  // An analysis-only run refuses without asking.
  State_StimBase.analysisOnly = true;
  EXPECT_FALSE(AskBeforeDoing_AmplInit(StrRef("Initialize")));
  State_StimBase.analysisOnly = false;
}

TEST_F(StartTest, AQuestionLongerThanEightyCharactersIsCut) {
  State_StimBase.acquiring = true;
  Answer(kThird);
  // The 62-character action plus " - A Series is acq" makes exactly 80 characters, where the line
  // is cut.
  AskBeforeDoing_AmplInit(StrRef("Switch to the amplifier with the longest name anyone has given"));
  const std::string text = Asked(0);
  EXPECT_NE(text.find("|Switch to the amplifier with the longest name anyone has given - A Series is acq|"),
            std::string::npos)
      << text;
  State_StimBase.acquiring = false;
}

struct SerialCase {
  bool audit;
  bool readOnly;
  const char* serial;
  int32_t answer;  // 0: no question
  bool result;
};

class SerialCheck : public StartTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialCheck, AnotherAmplifierInAuditModeMayCancelTheStart) {
  const SerialCase& c = GetParam();
  Configure(7, 0, InterfaceType::Jvt23);
  AmplSettings a = GetAmplSettings_AmplInit();
  // The configuration's first serial number. It differs from "840-999".
  Assign_Strings(a.serialNumber1, StrRef("840-100"));
  SetAmplSettings_AmplInit(a);
  counts.audit = c.audit;
  counts.readOnly = c.readOnly;
  counts.serial = c.serial;
  if (c.answer != 0) Answer(c.answer);
  EXPECT_EQ(InitializeHardware_Amplifier(true, false), c.result);
  if (c.answer == 0) {
    EXPECT_TRUE(Asked_Responder().empty());
    return;
  }
  ASSERT_EQ(Asked_Responder().size(), 1u);
  EXPECT_NE(Asked(0).find("The serial number of the amplifier does not match this Configuration!"), std::string::npos);
  EXPECT_EQ(Asked(0).find("Continue") != std::string::npos, !c.readOnly);
}

// A differing serial number is questioned only in audit mode. An empty or equal one is not
// questioned. A read-only user's question offers no Continue, and the third button cancels the
// start.
INSTANTIATE_TEST_SUITE_P(AmplStart, SerialCheck,
                         ::testing::Values(SerialCase{false, false, "840-999", 0, true},
                                           SerialCase{true, false, "840-100", 0, true},
                                           SerialCase{true, false, "", 0, true},
                                           SerialCase{true, false, "840-999", kContinue, true},
                                           SerialCase{true, false, "840-999", kThird, false},
                                           SerialCase{true, true, "840-999", kThird, false}));

struct ChannelCase {
  uint8_t oldModel;
  uint8_t model;
  int16_t voltageIn, currentIn, holdOut;
  uint8_t voltageSource, currentSource, bandwidthSource;
  double bandwidthScale;
};

class ChannelDescriptions : public StartTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelDescriptions, ANewModelDescribesItsChannels) {
  const ChannelCase& c = GetParam();
  Configure(c.model, c.model == 5 || c.model == 6 ? 'B' : 0, InterfaceType::None);
  Settings_Setup.OldAmpl = c.oldModel;
  Settings_Setup.VoltageIn = 1;
  Settings_Setup.CurrentIn = 2;
  Settings_Setup.HoldOut = 1;
  Settings_Setup.VCStimScale = 0.1;
  Settings_Setup.VmonInScale = 0.1;
  ActiveAmplToAmplKind_Amplifier();
  Sync_GUI_ToAmplifier_AmplInit();
  const SettingsRecord& s = Settings_Setup;
  EXPECT_EQ(s.VoltageIn, c.voltageIn);
  EXPECT_EQ(s.CurrentIn, c.currentIn);
  EXPECT_EQ(s.HoldOut, c.holdOut);
  EXPECT_STREQ(s.DacTheo[s.HoldOut].name, "Stim-out");
  EXPECT_DOUBLE_EQ(s.DacTheo[s.HoldOut].scale, 10.0);
  EXPECT_STREQ(s.AdcTheo[s.VoltageIn].name, "VoltageIn");
  EXPECT_STREQ(s.AdcTheo[s.VoltageIn].unit, "V");
  EXPECT_DOUBLE_EQ(s.AdcTheo[s.VoltageIn].factor, 0.1);
  EXPECT_EQ(s.AdcTheo[s.VoltageIn].source, c.voltageSource);
  EXPECT_STREQ(s.AdcTheo[s.CurrentIn].name, "CurrentIn");
  EXPECT_DOUBLE_EQ(s.AdcTheo[s.CurrentIn].factor, 1e-9);
  EXPECT_EQ(s.AdcTheo[s.CurrentIn].source, c.currentSource);
  EXPECT_EQ(s.Bandwidth.source, c.bandwidthSource);
  EXPECT_DOUBLE_EQ(s.Bandwidth.factor, c.bandwidthScale);
  EXPECT_EQ(s.CSlow.source, 16);
}

// Staying in the same family (5 to 6) keeps the channel numbers 1, 2 and 1. Changing family sets
// 5, 6 and 3. The last three fields are the sources and the bandwidth factor each model gets.
INSTANTIATE_TEST_SUITE_P(AmplStart, ChannelDescriptions,
                         ::testing::Values(ChannelCase{5, 6, 1, 2, 1, 17, 17, 17, 10000.0},  // family kept
                                           ChannelCase{7, 5, 5, 6, 3, 17, 17, 17, 10000.0},
                                           ChannelCase{5, 7, 5, 6, 3, 16, 16, 16, 10000.0},
                                           ChannelCase{5, 8, 5, 6, 3, 16, 3, 4, 1000.0}));

TEST_F(StartTest, AnOldGainTableSourceBecomesAnEnteredValue) {
  Configure(5, 'B', InterfaceType::None);
  Settings_Setup.OldAmpl = 7;
  // Source 18 is turned into source 16, and the factor is reset to 1.0.
  Settings_Setup.AdcTheo[9].source = 18;
  Settings_Setup.AdcTheo[9].factor = 3.0;
  ActiveAmplToAmplKind_Amplifier();
  Sync_GUI_ToAmplifier_AmplInit();
  EXPECT_EQ(Settings_Setup.AdcTheo[9].source, 16);
  EXPECT_DOUBLE_EQ(Settings_Setup.AdcTheo[9].factor, 1.0);
}

// Every hardware start names the amplifier again in the window and the
// menu, once its synchronisation is done (a later start, from the menu, a
// second time); an amplifier without a third electrode leaves the
// third-electrode mode. The analysis-only run has neither window nor menu.
std::vector<std::string> titles;

TEST_F(StartTest, EveryHardwareStartNamesTheAmplifierAgain) {
  DriverHooks_Amplifier d = DriverHooks_AmplifierGet();
  d.showTitle = [](StrRef title) { titles.emplace_back(title.view()); };
  InstallDriverHooks_Amplifier(d);
  Configure(5, 'C', InterfaceType::None);
  ActiveAmplToAmplKind_Amplifier();
  struct Case {
    bool later;
    size_t shown;
  } cases[] = {{false, 1}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later);
    titles.clear();
    Settings_Setup.Elec3Mode = true;
    // A later start, from the menu, shows the title twice. The third-electrode mode is switched
    // off each time.
    EXPECT_TRUE(InitializeHardware_Amplifier(false, c.later));
    EXPECT_EQ(titles, std::vector<std::string>(c.shown, "YMP400 Remote"));
    EXPECT_STREQ(State_StimBase.amplifierName, "YMP400");
    EXPECT_FALSE(Settings_Setup.Elec3Mode);
  }
  titles.clear();
  // Analysis-only: the amplifier name is still set from the model, but no title is shown.
  State_StimBase.analysisOnly = true;
  Settings_Setup.ActiveAmpl = 8;
  SetTestZuzevTitle_Amplifier();
  EXPECT_TRUE(titles.empty());
  EXPECT_STREQ(State_StimBase.amplifierName, "Axon200B");
  State_StimBase.analysisOnly = false;
}

TEST_F(StartTest, AModelChangeRunsTheStartAndRemembersTheModel) {
  Configure(5, 'B', InterfaceType::None);
  Settings_Setup.OldAmpl = 5;
  // The change returns the new model and records it as the old one. Model 7 is of kind Other, and
  // the interface type becomes None.
  EXPECT_EQ(ChangeAmplifier_AmplInit(7), 7);
  EXPECT_EQ(Settings_Setup.OldAmpl, 7);
  EXPECT_EQ(Kind_Amplifier(), AmplifierKind::Other);
  EXPECT_FALSE(DifferentAmplifier_AmplInit());
  EXPECT_EQ(Settings_Setup.ADBoard, static_cast<uint8_t>(InterfaceType::None));
}

// Every hardware start, at start-up, from the menu and by a change of
// model, runs its driver inside the start's span, where an emulated run
// passes the drivers' settling waits on the emulated clock; a start that
// fails ends its span too.
struct Span {
  int begun = 0;
  int depth = 0;
  std::vector<int> depthAtResync;
};
Span span;

TEST_F(StartTest, EveryStartRunsItsDriverInsideTheStartsSpan) {
  span = Span{};
  StartHooks_AmplInit h = StartHooksGet_AmplInit();
  // Each start's begin and end hooks raise and lower depth, so a resynchronisation seen at depth 1
  // ran inside a span.
  h.startBegins = [] {
    ++span.begun;
    ++span.depth;
  };
  h.startEnds = [] { --span.depth; };
  InstallStartHooks_AmplInit(h);
  Ymp4Driver ymp4;
  ymp4.resync = [] { span.depthAtResync.push_back(span.depth); };
  InstallDrivers_Ymp4(ymp4, ymp4);
  Configure(5, 'B', InterfaceType::None);
  ActiveAmplToAmplKind_Amplifier();
  EXPECT_TRUE(InitializeHardware_Amplifier(false, false));
  EXPECT_TRUE(ReInitializeHardware_AmplInit());
  Configure(7, 0, InterfaceType::None);
  EXPECT_EQ(ChangeAmplifier_AmplInit(5), 5);
  // Three starts: initialise, re-initialise and a model change. The failed fourth still closes its
  // span.
  EXPECT_EQ(span.begun, 3);
  EXPECT_EQ(span.depthAtResync, std::vector<int>(3, 1));
  EXPECT_EQ(span.depth, 0);
  Settings_Setup.ADBoard = 5;
  EXPECT_FALSE(InitializeHardware_AmplInit(true, true)) << "an unknown interface";
  EXPECT_EQ(span.begun, 4);
  EXPECT_EQ(span.depth, 0);
}

}  // namespace

namespace {

// Counts, in order: the Ymp4 shutdown, the Ymp4 hardware shutdown, the driver hooks' hardware
// shutdown and the window close.
int ended[4];

TEST_F(AmpTest, ProgramEndStopsTheDriversTheirHardwareAndTheWindow) {
  for (int& e : ended) e = 0;
  Ymp4Driver ymp4;
  ymp4.shutdown = [] { ++ended[0]; };
  ymp4.shutdownHardware = [] { ++ended[1]; };
  InstallDrivers_Ymp4(ymp4, Ymp4Driver{});
  DriverHooks_Amplifier driver;
  driver.shutdownHardware = [] { ++ended[2]; };
  InstallDriverHooks_Amplifier(driver);
  StartHooks_AmplInit start;
  start.closeWindow = [] { ++ended[3]; };
  InstallStartHooks_AmplInit(start);
  Shutdown_Amplifier();
  EXPECT_EQ(ended[0], 1);
  EXPECT_EQ(ended[1], 2) << "with the family's end, and again with every driver's hardware";
  EXPECT_EQ(ended[2], 1);
  EXPECT_EQ(ended[3], 1);
  InstallStartHooks_AmplInit({});
  InstallDrivers_Ymp4({}, {});
}

}  // namespace
