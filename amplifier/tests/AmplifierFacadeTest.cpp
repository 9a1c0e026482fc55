// The facade's own answers for every amplifier kind: which AD channels carry
// an amplifier's monitors, the current-clamp stimulus scaler, the
// third-electrode mode, the interface the YMP5/16 driver is told, the holding
// redrawn after it is put out, the batch-control mark and the settings
// exchange with the driver.
#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/tests/AmpFixture.h"
#include "dialog/DialogTypes.h"
#include "dialog/ModDialogTools.h"
#include "interface/Y5AD.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace facadetest {

using amptest::AmpTest;

// Board 0 records its current on AD 0, its voltage on AD 1 and the
// multiplexer on AD 4; board 1 on AD 2, 3 and 5. The single amplifier is
// board 0.
Y5BoardView boards[2];
bool rack = false;

void InstallBoards(bool isRack) {
  rack = isRack;
  boards[0] = Y5BoardView{};
  boards[0].imon = 0;
  boards[0].vmon = 1;
  boards[0].imon2 = 4;
  boards[1] = Y5BoardView{};
  boards[1].imon = 2;
  boards[1].vmon = 3;
  boards[1].imon2 = 5;
  BoardHooks_Ymp5n h;
  h.boards = [] { return rack ? 2 : 1; };
  h.activeBoard = [] { return 0; };
  h.board = [](int32_t i, Y5BoardView& v) {
    if (i < 0 || i > (rack ? 1 : 0)) return false;
    v = boards[i];
    return true;
  };
  h.isYmp5N = [] { return rack; };
  InstallBoardHooks_Ymp5n(h);
}

bool KeloInputs(int32_t& imon, int32_t& vmon, int32_t& icomp, int32_t& vcel) {
  imon = 8;
  vmon = 9;
  icomp = 10;
  vcel = 11;
  return true;
}

class AmplifierFacade : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    savedProgramKind_ = ProgramKind_StimBase;
    savedAdBoard_ = Board_Y5AD.adBoard;
    savedSelection_ = ActiveSelectionMode_ModDialogTools;
    ProgramKind_StimBase = 0;
  }
  void TearDown() override {
    ProgramKind_StimBase = savedProgramKind_;
    Board_Y5AD.adBoard = savedAdBoard_;
    ActiveSelectionMode_ModDialogTools = savedSelection_;
    InstallBoardHooks_Ymp5n({});
    InstallStartHooks_AmplInit({});
    AmpTest::TearDown();
  }
  static void Kind(AmplifierKind kind) { State_StimBase.amplifierKind = static_cast<uint8_t>(kind); }

  uint8_t savedProgramKind_ = 0;
  uint8_t savedAdBoard_ = 0;
  uint8_t savedSelection_ = 0;
};

TEST_F(AmplifierFacade, AmplifierChannelsAreTheMonitorsBesideTheCurrentInput) {
  struct Row {
    AmplifierKind kind;
    bool rack;
    bool kelo;
    int32_t adc;
    bool expected;
  };
  const Row rows[] = {
      // A single YMP5/16: its voltage monitor and multiplexer input, not its current input.
      {AmplifierKind::Ymp5n, false, false, 1, true},
      {AmplifierKind::Ymp5n, false, false, 4, true},
      {AmplifierKind::Ymp5n, false, false, 0, false},
      {AmplifierKind::Ymp5n, false, false, 3, false},
      {AmplifierKind::Ymp5n, false, false, -1, false},
      // A rack: every board's monitors.
      {AmplifierKind::Ymp5n, true, false, 3, true},
      {AmplifierKind::Ymp5n, true, false, 5, true},
      {AmplifierKind::Ymp5n, true, false, 2, false},
      // The Kelo40's four monitors, none without its driver.
      {AmplifierKind::Kelo40, false, true, 8, true},
      {AmplifierKind::Kelo40, false, true, 11, true},
      {AmplifierKind::Kelo40, false, true, 1, false},
      {AmplifierKind::Kelo40, false, false, 8, false},
      // The telegraphing amplifiers have no channel of their own.
      {AmplifierKind::Ymp4, false, false, 1, false},
      {AmplifierKind::Ymp400, false, false, 1, false},
      {AmplifierKind::Other, false, false, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.kind)) + " adc " + std::to_string(r.adc));
    Kind(r.kind);
    InstallBoards(r.rack);
    DriverHooks_Amplifier h;
    if (r.kelo) h.keloInputs = KeloInputs;
    InstallDriverHooks_Amplifier(h);
    EXPECT_EQ(IsAmplifierChannel_Amplifier(r.adc), r.expected);
  }
}

TEST_F(AmplifierFacade, OnlyAYmp5nScalesTheCurrentClampStimulus) {
  struct Row {
    AmplifierKind kind;
    double factor;
    uint8_t ccGainCode;  // range multiplier 1, 0.1, 0.01, 0.001
    double expected;
  };
  const Row rows[] = {
      {AmplifierKind::Ymp5n, 10.0, 0, 0.1},
      {AmplifierKind::Ymp5n, 10.0, 2, 10.0},
      {AmplifierKind::Ymp5n, 2.0, 1, 5.0},
      // No calibrated scale: the stimulus stays as it is.
      {AmplifierKind::Ymp5n, 0.0, 1, 1.0},
      {AmplifierKind::Ymp4, 10.0, 2, 1.0},
      {AmplifierKind::Ymp400, 10.0, 2, 1.0},
      {AmplifierKind::Kelo40, 10.0, 2, 1.0},
      {AmplifierKind::Other, 10.0, 2, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.kind)) + " factor " + std::to_string(r.factor));
    Kind(r.kind);
    InstallBoards(false);
    boards[0].ccGainFactor = r.factor;
    boards[0].ccGainCode = r.ccGainCode;
    EXPECT_NEAR(CCStimScaler_Amplifier(), r.expected, 1e-12);
  }
}

TEST_F(AmplifierFacade, TheThirdElectrodeNeedsABathSenseInputOrTheKelo40) {
  struct Row {
    uint8_t programKind;
    AmplifierKind kind;
    bool bathSense;
    bool result;
    bool modeAfter;  // "Elec3Mode" was on before
  };
  const Row rows[] = {
      {0, AmplifierKind::Ymp5n, true, true, true},
      {0, AmplifierKind::Ymp5n, false, false, false},
      {0, AmplifierKind::Kelo40, false, true, true},
      {0, AmplifierKind::Ymp4, true, false, false},
      {0, AmplifierKind::Ymp400, true, false, false},
      {0, AmplifierKind::Other, true, false, false},
      // The electrochemistry and chart runs keep their own electrode setting.
      {2, AmplifierKind::Ymp5n, false, false, true},
      {3, AmplifierKind::Other, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.programKind) + " kind " + std::to_string(static_cast<int>(r.kind)));
    ProgramKind_StimBase = r.programKind;
    Kind(r.kind);
    InstallBoards(false);
    boards[0].bathSense = r.bathSense;
    Settings_Setup.Elec3Mode = true;
    EXPECT_EQ(SetElect3_Amplifier(), r.result);
    EXPECT_EQ(Settings_Setup.Elec3Mode, r.modeAfter);
  }
  // Without a YMP5/16 state nothing says the option is there.
  Kind(AmplifierKind::Ymp5n);
  InstallBoardHooks_Ymp5n({});
  ProgramKind_StimBase = 0;
  Settings_Setup.Elec3Mode = true;
  EXPECT_FALSE(SetElect3_Amplifier());
  EXPECT_FALSE(Settings_Setup.Elec3Mode);
}

// A configuration without an interface must not come to name the JVT21,
// which the driver's code 0 stands for.
TEST_F(AmplifierFacade, TheDriverIsToldTheConfiguredInterface) {
  struct Row {
    uint8_t configured;
    uint8_t driver;
    uint8_t configurationAfter;
  };
  const Row rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 0, 4}, {5, 0, 0}, {200, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.configured));
    Settings_Setup.ADBoard = r.configured;
    Board_Y5AD.adBoard = 7;
    SetInterface_Amplifier();
    EXPECT_EQ(Board_Y5AD.adBoard, r.driver);
    EXPECT_EQ(Settings_Setup.ADBoard, r.configurationAfter);
  }
}

int holdingDraws = 0;
bool inFront = false;

TEST_F(AmplifierFacade, PuttingOutTheHoldingRedrawsItUnlessTheUserDragsIt) {
  DriverHooks_Amplifier h;
  h.drawHolding = [] { ++holdingDraws; };
  h.windowInFront = [] { return inFront; };
  InstallDriverHooks_Amplifier(h);
  struct Row {
    AmplifierKind kind;
    uint8_t selection;
    bool front;
    int draws;
  };
  const Row rows[] = {
      {AmplifierKind::Other, kSelectionNone, true, 1},
      {AmplifierKind::Kelo40, kSelectionNone, false, 1},
      {AmplifierKind::Ymp5n, kSelectionFinal, true, 1},
      {AmplifierKind::Ymp5n, kSelectionChoosing, false, 1},
      // The window in front is being dragged: its item shows the value itself.
      {AmplifierKind::Ymp5n, kSelectionChoosing, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.kind)) + " selection " + std::to_string(r.selection));
    Kind(r.kind);
    ActiveSelectionMode_ModDialogTools = r.selection;
    inFront = r.front;
    holdingDraws = 0;
    State_Amplifier.lastVHold = 0.02;
    SetVHold_Amplifier();
    EXPECT_EQ(holdingDraws, r.draws);
  }
}

std::vector<bool> batchMarks;

TEST_F(AmplifierFacade, TheBatchControlMarkFollowsTheConfiguredKind) {
  DriverHooks_Amplifier h;
  h.showBatchControl = [](bool on) { batchMarks.push_back(on); };
  InstallDriverHooks_Amplifier(h);
  batchMarks.clear();
  for (uint8_t kind : {0, 1, 2, 0}) {
    Settings_Setup.BatchCommKind = kind;
    UpdateBatchComm_Amplifier();
  }
  EXPECT_EQ(batchMarks, (std::vector<bool>{false, true, true, false}));
}

int settingsIn = 0;
int settingsOut = 0;

TEST_F(AmplifierFacade, ARecordNeverStoredGivesTheDriverNothing) {
  StartHooks_AmplInit start;
  start.setSettings = [] { ++settingsIn; };
  start.getSettings = [] { ++settingsOut; };
  InstallStartHooks_AmplInit(start);
  settingsIn = settingsOut = 0;
  Settings_Setup.NeverStored = true;
  SetSettings_Amplifier();
  GetSettings_Amplifier();
  EXPECT_EQ(settingsIn, 0);
  EXPECT_EQ(settingsOut, 1);
  Settings_Setup.NeverStored = false;
  SetSettings_Amplifier();
  EXPECT_EQ(settingsIn, 1);
}

TEST_F(AmplifierFacade, DecreasingTheGainStepsToTheNextHigherGain) {
  GainItem_AmplGain = AmplGainItem{};
  GainItem_AmplGain.built = true;
  Window_AmplProcs = AmplWindow_AmplProcs{};
  Window_AmplProcs.built = true;
  InstallGainHooks_AmplGain({});
  InstallWindowHooks_AmplProcs({});
  Settings_Setup.IGain.source = 16;
  GainItem_AmplGain.entry = 5;
  EXPECT_TRUE(DecreaseGain_Amplifier());
  EXPECT_EQ(GainItem_AmplGain.entry, 7);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, EnumToGain_AmplGain(7));
  EXPECT_LT(EnumToGain_AmplGain(7), EnumToGain_AmplGain(5));
  GainItem_AmplGain = AmplGainItem{};
  Window_AmplProcs = AmplWindow_AmplProcs{};
}

// The potentiostat hooks answer alike for every amplifier kind: nothing to
// range or switch, and what a caller hands over comes back untouched.
TEST_F(AmplifierFacade, ThePotentiostatHooksOfferNoRangesAndChangeNothing) {
  const AmplifierRun before = State_Amplifier;
  for (AmplifierKind kind : {AmplifierKind::Ymp5n, AmplifierKind::Ymp4, AmplifierKind::Kelo40, AmplifierKind::Other}) {
    Kind(kind);
    SCOPED_TRACE(static_cast<int>(kind));
    struct Row {
      const char* name;
      double answer;
      double expected;
    };
    const Row rows[] = {
        {"UseStateTree", UseStateTree_Amplifier() ? 1.0 : 0.0, 1.0},
        {"ModelCellResistance", ModelCellResistance_Amplifier(), 1.0},
        {"EIS_GetCurrentRanges", static_cast<double>(EIS_GetCurrentRanges_Amplifier()), 0.0},
        {"EIS_SetCurrentRange 0", EIS_SetCurrentRange_Amplifier(0) ? 1.0 : 0.0, 0.0},
        {"EIS_SetCurrentRange 3", EIS_SetCurrentRange_Amplifier(3) ? 1.0 : 0.0, 0.0},
        {"SetAutoRanging on", SetAutoRanging_Amplifier(true) ? 1.0 : 0.0, 0.0},
        {"SetStimRanging on", SetStimRanging_Amplifier(true) ? 1.0 : 0.0, 0.0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.answer, r.expected) << r.name;

    SetVoltageRange_Amplifier(2);
    UpdateElectrodeArea_Amplifier();
    int32_t slot = 7;
    AddPotWindows_Amplifier(slot);
    EXPECT_EQ(slot, 7);
    char title[32] = "data.dat / Series";
    AddToOsciTitle_Amplifier(StrVar(title));
    EXPECT_STREQ(title, "data.dat / Series");
    int marker = 0;
    EXPECT_EQ(StimRanging_Amplifier(&marker), &marker);
    EXPECT_EQ(StimRanging_Amplifier(nullptr), nullptr);
  }
  EXPECT_EQ(State_Amplifier.lastVHold, before.lastVHold);
  EXPECT_EQ(State_Amplifier.lastVHoldOutput, before.lastVHoldOutput);
  EXPECT_EQ(State_Amplifier.recordingMode, before.recordingMode);
}

// The stimulus DA carries the holding as last set, not the value corrected
// for the cell potential in the on-cell mode.
TEST_F(AmplifierFacade, TheStimulusHoldingIsTheHoldingLastSet) {
  const struct {
    double set, output;
  } cases[] = {{0.0, 0.0}, {-0.07, -0.07}, {0.04, 0.015}, {-0.1, 0.2}};
  for (const auto& c : cases) {
    State_Amplifier.lastVHold = c.set;
    State_Amplifier.lastVHoldOutput = c.output;
    EXPECT_DOUBLE_EQ(GetStimDacHolding_Amplifier(), c.set);
  }
  State_Amplifier.lastVHold = State_Amplifier.lastVHoldOutput = 0.0;
}

// A stored state of the fake driver starts with 'Y' and carries its serial
// number from byte 1; the connected amplifier's serial number is `liveSerial`.
const char* liveSerial = "";

bool FakeNameAndSerial(const AmplifierStateBlock* state, StrVar name, StrVar serial) {
  if (state == nullptr) {
    Assign_Strings(serial, StrRef::FromC(liveSerial));
    return true;
  }
  if (state->bytes[0] != 'Y') return false;
  Assign_Strings(name, "YMP5");
  Assign_Strings(serial, StrRef::FromC(reinterpret_cast<const char*>(state->bytes + 1)));
  return true;
}

class AmplifierNames : public AmplifierFacade {
 protected:
  void SetUp() override {
    AmplifierFacade::SetUp();
    InitModule_AmplTree();
    ASSERT_TRUE(DefineTree_AmplTree(State_StimBase.handle.amplTree));
    State_StimBase.handle.amplRoot = Create_Tree(State_StimBase.handle.amplTree, nullptr);
    Settings_Setup.AmplBoards = 1;
    Assign_Strings(State_StimBase.amplifierName, "YMP16");
    DriverHooks_Amplifier h;
    h.nameAndSerial = FakeNameAndSerial;
    InstallDriverHooks_Amplifier(h);
  }
  void TearDown() override {
    Shutdown_Tree(State_StimBase.handle.amplTree);
    State_StimBase.handle.amplRoot = nullptr;
    AmplifierFacade::TearDown();
  }
  // A series whose first stored state holds `bytes`.
  static int32_t StoredSeries(const char* bytes) {
    const int32_t number = AddAmplSeries_Ymp5n(false, true);
    auto* entry = static_cast<AmplTreeState*>(GetState_AmplTree(number, 1));
    if (entry == nullptr) return 0;
    std::memset(entry->state.bytes, 0, sizeof entry->state.bytes);
    std::memcpy(entry->state.bytes, bytes, std::strlen(bytes));
    return number;
  }
};

TEST_F(AmplifierNames, TheNameAndSerialNumberComeFromTheSeriesStateOrTheConnectedAmplifier) {
  struct Row {
    const char* stored;  // nullptr: the connected amplifier; "": a series without a state
    const char* live;
    const char* expected;
  };
  const Row rows[] = {
      {nullptr, "1234567890ABCDEFGH", "YMP16_1234567890ABCDEF"},
      {nullptr, "", "YMP16_000000"},
      {"YABCDEFGHIJ", "", "YMP5_ABCDEFGH"},
      {"Y", "", "YMP5_000000"},
      {"", "", "NoName - 000000"},
      // A block the driver does not know as its state names nothing.
      {"Q123", "", "NoName - 000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.stored == nullptr ? "live" : r.stored) + " / " + r.live);
    liveSerial = r.live;
    PulsedSeries series{};
    if (r.stored != nullptr) series.amplStateRef = r.stored[0] == '\0' ? 999 : StoredSeries(r.stored);
    char text[64] = "stale";
    NameAndSerialNumber_Amplifier(r.stored == nullptr ? nullptr : &series, StrVar(text));
    EXPECT_STREQ(text, r.expected);
  }
}

}  // namespace facadetest
