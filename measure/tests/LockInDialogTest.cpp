#include "measure/LockInDialog.h"

#include "dialog/CopyToClipboard.h"
#include "dialog/ModDialog.h"
#include "dialog/tests/PictureCheck.h"
#include "measure/tests/LockInFrameTitle.h"
#include "measure/LockInCalibration.h"
#include "measure/LockInCalibrationStart.h"
#include "stimedit/PgfBase.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/tests/StimTestSupport.h"
#include "dialog/tests/WindowDesk.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "editor/EditMenus.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kSineDC = static_cast<uint8_t>(LockInMode::SineDC);
constexpr auto kSpectroscopy = static_cast<uint8_t>(LockInMode::BasicSpectroscopy);
constexpr auto kMeasured = static_cast<uint8_t>(LockInCalibrationMode::Measured);
constexpr auto kManual = static_cast<uint8_t>(LockInCalibrationMode::Manual);
constexpr int32_t kCM = static_cast<int32_t>(LockInTraceKind::CM);
constexpr int32_t kDC = static_cast<int32_t>(LockInTraceKind::DC);
constexpr int32_t kRealY = static_cast<int32_t>(LockInTraceKind::RealY);

std::vector<std::string> WindowAlerts;
void RecordWindowAlert(StrRef text) { WindowAlerts.emplace_back(text.view()); }
bool AnswerYes(StrRef, bool) { return true; }
std::vector<TreeNode> StartedSequences, SelectedSequences;
bool RecordStartedSequence(TreeNode sequence) {
  StartedSequences.push_back(sequence);
  return true;
}
void RecordSelectedSequence(TreeNode sequence) { SelectedSequences.push_back(sequence); }
int32_t IOControlRefreshes = 0;
void CountIOControlRefresh() { ++IOControlRefreshes; }
std::vector<std::string> ModalAlerts;
void RecordModalAlert(StrRef message, StrRef) { ModalAlerts.emplace_back(message.view()); }

// The window on a headless desk, items driven as macro lines drive them.
class LockInDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InstallAlerts_LockInWave({RecordWindowAlert, nullptr, nullptr});
    WindowAlerts.clear();
    Settings_Setup.LockInOn = true;
    Settings_Setup.LockInShow = false;
    Settings_Setup.LockInLeft = 20;
    Settings_Setup.LockInTop = 60;
    Settings_Setup.DialogFontSize = 12;
    State_StimBase.acquiring = State_StimBase.protocolRunning = false;
    shownTraces = Settings_Setup.ShownTraces;
    plPhase = Settings_Setup.LockInExtPhase;
    amplBoards = Settings_Setup.AmplBoards;
    Settings_Setup.AmplBoards = 1;
    InitModule_LockInDialog();
  }
  void TearDown() override {
    Shutdown_LockInDialog();
    InstallWindowHooks_LockInDialog({});
    InstallStart_LockInCalibrationStart(nullptr);
    ExecutionMode_LockInCalc = 0;
    CalibrationFlag_LockInCalc = false;
    PLPhaseComp_LockInCalc = 0;
    InstallAlerts_LockInWave({});
    Settings_Setup.ShownTraces = shownTraces;
    Settings_Setup.LockInExtPhase = plPhase;
    Settings_Setup.AmplBoards = amplBoards;
    SetEnvironment_LockInCalc({});
    ExtendedFields_LockInCalc = true;
    CloseDesk_DialogTest();
  }
  // The settings of a run kind, then the window brought to the front.
  void Open(uint8_t runKind, bool ymp5) {
    LockInEnvironment e;
    e.runKind = runKind;
    e.ymp5 = ymp5;
    SetEnvironment_LockInCalc(e);
    FullReset_LockInCalc();
    ExtendedFields_LockInCalc = runKind <= 1;
    Configure_LockInDialog();
    ASSERT_TRUE(Dialog_LockInDialog.Open);
    ASSERT_TRUE(Dialog_LockInDialog.Visible);
  }
  static bool Macro(const std::string& line) { return PlayLine_DialogTest("LockIn " + line); }
  static DialogItem& Item(int32_t item) { return *Dialog_LockInDialog.Items[item]; }
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }

  BufferHandle list = nullptr;
  int16_t shownTraces = 0;
  int16_t amplBoards = 0;
  ParamChannelRecord plPhase{};
};

TEST_F(LockInDialogTest, ModesSetTheCalibrationThePhaseRangeAndTheAmplitudeTraces) {
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = kSineDC;
  s.calibration = kMeasured;
  s.create[kCM] = s.create[kDC] = true;
  s.parentTrace = 3;
  Configure_LockInDialog();
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 3, 3), "Piecewise Linear");
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 8, 2), "Calculated");
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_LockInDialog, 8, 2)) << "the calculated calibration needs a YMP5/16";
  EXPECT_EQ(s.parentTrace, 0) << "a measured calibration takes the linked trace";
  // Without a YMP5/16 the piecewise-linear mode is refused and the list shows
  // the mode kept.
  ASSERT_TRUE(Macro("LockInMode 2"));
  EXPECT_EQ(s.mode, kSineDC);
  EXPECT_EQ(WindowAlerts.size(), 1u);
  EXPECT_EQ(*static_cast<uint8_t*>(Item(3).ValueRef), kSineDC);
  EXPECT_TRUE(Item(72).Enabled) << "CM with Sine + DC";
  EXPECT_FALSE(Item(5).Enabled) << "the phase range outside spectroscopy";
  ASSERT_TRUE(Macro("LockInMode 4"));
  EXPECT_EQ(s.mode, kSpectroscopy);
  EXPECT_EQ(s.calibration, kManual);
  EXPECT_FALSE(s.create[kCM]);
  EXPECT_FALSE(s.create[kDC]);
  EXPECT_FALSE(Item(72).Enabled);
  EXPECT_TRUE(Item(5).Enabled);
  ASSERT_TRUE(Macro("PhaseRange180 TRUE"));
  EXPECT_TRUE(s.phaseRange180);
  ASSERT_TRUE(Macro("LockInMode 1"));
  EXPECT_EQ(s.mode, kSineDC);
  EXPECT_FALSE(s.phaseRange180) << "leaving spectroscopy puts the range back to 0 .. 360";
  EXPECT_FALSE(s.create[kCM]) << "the cleared traces stay cleared";
}

// Escape undoes everything since the window came to the front, the flags
// the mode change cleared included.
TEST_F(LockInDialogTest, CancelPutsEverySettingBack) {
  ASSERT_NO_FATAL_FAILURE(Open(0, true));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = kSineDC;
  s.calibration = kMeasured;
  s.create[kCM] = true;
  s.pointsToAverage = 7;
  Configure_LockInDialog();
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_LockInDialog, 8, 2)) << "a YMP5/16 offers the calculated calibration";
  const LockInSettings before = s;
  ASSERT_TRUE(Macro("LockInMode 4"));
  ASSERT_TRUE(Macro("Average 12"));
  ASSERT_TRUE(Macro("CreateRealY TRUE"));
  ASSERT_NE(s.mode, before.mode);
  ASSERT_EQ(s.pointsToAverage, 12);
  Cancel_LockInDialog();
  EXPECT_FALSE(Dialog_LockInDialog.Visible);
  EXPECT_EQ(s.mode, before.mode);
  EXPECT_EQ(s.calibration, before.calibration);
  EXPECT_TRUE(s.create[kCM]);
  EXPECT_EQ(s.create[kRealY], before.create[kRealY]);
  EXPECT_EQ(s.pointsToAverage, 7);
}

TEST_F(LockInDialogTest, TheBasicLayoutOffersOffAndOnWithoutCalibration) {
  ASSERT_NO_FATAL_FAILURE(Open(2, false));
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 3, 2), "On");
  for (int32_t item : {8, 9, 72, 75, 77, 78, 39, 45, 46}) EXPECT_FALSE(Defined(item)) << item;
  for (int32_t item : {5, 6, 10, 12, 22, 49, 65, 71, 76, 32, 38, 47, 48, 64, 81}) EXPECT_TRUE(Defined(item)) << item;
  ASSERT_TRUE(Macro("LockInMode 1"));
  EXPECT_EQ(Settings_LockInCalc.mode, kSpectroscopy);
  EXPECT_EQ(Settings_LockInCalc.calibration, kManual);
  ASSERT_TRUE(Macro("LockInMode 0"));
  EXPECT_EQ(Settings_LockInCalc.mode, 0);
  Settings_LockInCalc.pointsToAverage = 0;
  Update_ModDialog(&Dialog_LockInDialog);
  std::string shown = Item(49).Text;
  shown.erase(0, shown.find_first_not_of(' '));
  EXPECT_EQ(shown, "Off") << "no points to average";
}

TEST_F(LockInDialogTest, TheWindowIsRefusedWhileTheOptionIsOffOrASeriesRuns) {
  Settings_Setup.LockInOn = false;
  State_StimBase.protocolRunning = true;
  Configure_LockInDialog();
  EXPECT_TRUE(
      NotebookHas_DialogTest(list, "The LockIn Option in the Configuration Window has not been activated yet!"));
  Settings_Setup.LockInOn = true;
  State_StimBase.acquiring = true;
  Configure_LockInDialog();
  EXPECT_TRUE(NotebookHas_DialogTest(list, "Cannot configure LockIn while acquiring!"));
  EXPECT_FALSE(Dialog_LockInDialog.Open);
}

// The parent trace list: "Linked Trace" and "-" both give 0, the entry of
// trace n gives n; only a manual calibration lets another trace be chosen.
TEST_F(LockInDialogTest, TheParentTraceIsChosenOnlyWithTheManualCalibration) {
  Settings_Setup.ShownTraces = 4;
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = kSineDC;
  s.calibration = kManual;
  Configure_LockInDialog();
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 14, 1), "Linked Trace");
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 14, 2), "-");
  EXPECT_NE(ListEntry_DialogTest(Dialog_LockInDialog, 14, 6), "") << "the fourth data trace";
  EXPECT_TRUE(Item(14).Enabled);
  const struct {
    int32_t entry;
    uint8_t parent;
  } entries[] = {{3, 2}, {1, 0}, {2, 1}, {0, 0}};
  for (const auto& e : entries) {
    ASSERT_TRUE(Macro("ParentTrace " + std::to_string(e.entry)));
    EXPECT_EQ(s.parentTrace, e.parent) << e.entry;
    EXPECT_EQ(*static_cast<int16_t*>(Item(14).ValueRef), e.parent == 0 ? 0 : e.parent + 1) << e.entry;
  }
  ASSERT_TRUE(Macro("ParentTrace 4"));
  ASSERT_EQ(s.parentTrace, 3);
  ASSERT_TRUE(Macro("LockInMCalib 0"));
  EXPECT_EQ(s.parentTrace, 0) << "a measured calibration belongs to the linked trace";
  EXPECT_FALSE(Item(14).Enabled);
  EXPECT_EQ(*static_cast<int16_t*>(Item(14).ValueRef), 0) << "the list shows it";
}

// What each mode and calibration offer: the PL phase in the piecewise-linear
// mode, the calibration sequence there or with a measured calibration, the
// measured calibration's button only with that calibration.
TEST_F(LockInDialogTest, ThePLPhaseAndTheCalibrationSequenceFollowModeAndCalibration) {
  ASSERT_NO_FATAL_FAILURE(Open(0, true));
  const struct {
    LockInMode mode;
    LockInCalibrationMode calibration;
    bool pl, sequence, calibrate;
  } cases[] = {
      {LockInMode::SineDC, LockInCalibrationMode::Measured, false, true, true},
      {LockInMode::SineDC, LockInCalibrationMode::Calculated, false, false, false},
      {LockInMode::PiecewiseLinear, LockInCalibrationMode::Manual, true, true, false},
      {LockInMode::PiecewiseLinear, LockInCalibrationMode::Measured, true, true, true},
      {LockInMode::OnCell, LockInCalibrationMode::Manual, false, false, false},
  };
  for (const auto& c : cases) {
    Settings_LockInCalc.mode = static_cast<uint8_t>(c.mode);
    Settings_LockInCalc.calibration = static_cast<uint8_t>(c.calibration);
    Configure_LockInDialog();
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.calibration));
    for (int32_t item : {16, 17, 18}) EXPECT_EQ(Item(item).Enabled, c.pl) << item;
    for (int32_t item : {19, 20}) EXPECT_EQ(Item(item).Enabled, c.sequence) << item;
    EXPECT_EQ(Item(21).Enabled, c.calibrate);
  }
}

// The buttons that start a measured calibration or a PL phase measurement
// take the sequence the window names from the stimulus pool; without one
// fit for a calibration nothing starts and the user is told why.
TEST_F(LockInDialogTest, TheCalibrationButtonsStartTheNamedPoolSequence) {
  TestPool_Stim pool;
  pool.AddSequence("Calib", 1e-5, 1).usesLockIn = true;
  StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
  c.stimFlags = LockIn_StimFlags;
  c.sineMode = 2;
  c.sineCycle = 1e-3;
  c.sineLockIn = true;
  c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  pool.AddSegment(pool.Channel(1, 1), -0.04, 0.2, SegmentClass::Sine).storeKind =
      static_cast<uint8_t>(SegmentStoreKind::Stored);
  pool.AddSequence("Plain", 1e-5, 1);
  pool.AddChannel(pool.Sequence(2));
  pool.AddSegment(pool.Channel(2, 1), -0.04, 0.2, SegmentClass::Constant);
  InstallAlerts_LockInWave({RecordWindowAlert, nullptr, AnswerYes});
  InstallStart_LockInCalibrationStart(RecordStartedSequence);
  InstallWindowHooks_LockInDialog({nullptr, nullptr, RecordSelectedSequence, nullptr});
  StartedSequences.clear();
  SelectedSequences.clear();
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = kSineDC;
  s.calibration = kMeasured;
  s.calibSequence[0] = '\0';
  ActiveSeqIndex_PgfBase = 1;
  SeqScrollOffset_PgfBase = 0;
  Configure_LockInDialog();
  EXPECT_STREQ(s.calibSequence, "Calib") << "an empty name takes the Zided Generator's sequence";

  const struct {
    const char* name;
    const char* alert;  // nullptr: it starts
  } cases[] = {
      {"", "You must select a valid calibration Series beforehand!"},
      {"Missing", "Calibration Series not found!"},
      {"Plain", "There has to be at least one stored Sine Segment in the 1. Channel for a calibration!"},
      {"Calib", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::snprintf(s.calibSequence, sizeof s.calibSequence, "%s", k.name);
    WindowAlerts.clear();
    StartedSequences.clear();
    ASSERT_TRUE(Macro("LockInCalib TRUE"));
    if (k.alert == nullptr) {
      EXPECT_EQ(StartedSequences, std::vector<TreeNode>{pool.Sequence(1)});
      EXPECT_EQ(ExecutionMode_LockInCalc, 1);
    } else {
      EXPECT_TRUE(StartedSequences.empty());
      ASSERT_FALSE(WindowAlerts.empty());
      EXPECT_EQ(WindowAlerts[0], k.alert);
    }
  }
  ExecutionMode_LockInCalc = 0;
  CalibrationFlag_LockInCalc = false;
  s.mode = static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  Configure_LockInDialog();
  StartedSequences.clear();
  ASSERT_TRUE(Macro("LockInComp TRUE"));
  EXPECT_EQ(StartedSequences, std::vector<TreeNode>{pool.Sequence(1)}) << "the PL phase measurement";
  EXPECT_EQ(ExecutionMode_LockInCalc, 2);

  // The sequence field: a name no calibration can use gets the previous
  // text back; an accepted one is selected in the Control window's pool.
  ASSERT_TRUE(Macro("LockInSeq 'Plain'"));
  EXPECT_STREQ(s.calibSequence, "Calib");
  EXPECT_TRUE(SelectedSequences.empty());
  ASSERT_TRUE(Macro("LockInSeq 'Calib'"));
  EXPECT_EQ(SelectedSequences, std::vector<TreeNode>{pool.Sequence(1)});
  ASSERT_TRUE(Macro("LockInSeq ''"));
  EXPECT_STREQ(s.calibSequence, "") << "an empty name is taken silently";
}

// The PL phase edits the fixed value of the configuration parameter
// "LockInExtPhase"; its current value follows at once and the I/O Control
// window is told.
TEST_F(LockInDialogTest, ThePLPhaseIsTheConfigurationParametersFixedValue) {
  InstallWindowHooks_LockInDialog({nullptr, nullptr, nullptr, CountIOControlRefresh});
  IOControlRefreshes = 0;
  ParamChannelRecord& pl = Settings_Setup.LockInExtPhase;
  pl.source = 16;
  pl.defaultValue = pl.value = 0;
  ASSERT_NO_FATAL_FAILURE(Open(0, true));
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  Configure_LockInDialog();
  ASSERT_TRUE(Macro("LockInPL 37.5"));
  EXPECT_EQ(pl.defaultValue, 37.5);
  EXPECT_EQ(pl.value, 37.5);
  EXPECT_EQ(IOControlRefreshes, 1);
}

// The recompute buttons refuse before they touch anything: lock-in off
// and a running series in the notebook, no data file as an alert. CV and GP
// are offered only in the on-cell mode.
TEST_F(LockInDialogTest, TheRecomputeButtonsRefuseWithoutLockInFileOrWhileAcquiring) {
  InstallAnsweredProc_Alert(RecordModalAlert);
  ModalAlerts.clear();
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = static_cast<uint8_t>(LockInMode::OnCell);
  Configure_LockInDialog();
  EXPECT_TRUE(Item(80).Enabled);
  EXPECT_EQ(std::string(Item(79).Text), "Compute LockIn of Marked Targets");
  ASSERT_TRUE(Macro("ComputeCV TRUE"));
  EXPECT_EQ(ModalAlerts, std::vector<std::string>{"No open data file!"});
  s.mode = kSineDC;
  Configure_LockInDialog();
  EXPECT_FALSE(Item(80).Enabled) << "CV and GP only on cell";
  State_StimBase.acquiring = true;
  ComputeMarked_LockInDialog(false);
  EXPECT_TRUE(NotebookHas_DialogTest(list, "Cannot compute while performing another task such as acquiring!"));
  State_StimBase.acquiring = false;
  s.mode = 0;
  ComputeMarked_LockInDialog(false);
  EXPECT_TRUE(NotebookHas_DialogTest(list, "LockIn mode is OFF."));
  EXPECT_EQ(ModalAlerts.size(), 1u);
  InstallAnsweredProc_Alert(nullptr);
}

// CV and GP are made from a sweep's real and imaginary traces together: a
// marked trace chosen as the target is refused before anything is walked.
TEST_F(LockInDialogTest, ComputingCVRefusesATraceAsTheTarget) {
  InstallAnsweredProc_Alert(RecordModalAlert);
  ModalAlerts.clear();
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::OnCell);
  Configure_LockInDialog();
  InitModule_Pulsed();
  Tree tree = Define_Tree("LockInMarked.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr,
                          nullptr);
  TreeNode sweep = Create_Tree(tree, Create_Tree(tree, Create_Tree(tree, Create_Tree(tree, nullptr))));
  TreeNode trace = Create_Tree(tree, sweep);
  SetMark_Tree(trace, true);
  TreeHandle& h = State_StimBase.handle;
  ASSERT_EQ(h.treeView, nullptr);
  ASSERT_FALSE(h.dataFile.open);
  h.selectedTarget = trace;
  h.dataFile.open = true;
  State_StimBase.markedOnly = false;
  ASSERT_TRUE(Macro("ComputeCV TRUE"));
  EXPECT_EQ(ModalAlerts, std::vector<std::string>{"Target in Tree cannot be a Trace."});
  EXPECT_FALSE(State_StimBase.markedOnly) << "no walk started";
  h.dataFile.open = false;
  h.selectedTarget = h.root = h.group = h.series = h.sweep = h.trace = h.stimulation = nullptr;
  h.targetLevel = 0;
  Shutdown_Tree(tree);
  InstallAnsweredProc_Alert(nullptr);
}

// Both layouts draw every item they define in its place, the full one with
// and without amplifiers to choose.
TEST_F(LockInDialogTest, EveryItemOfBothLayoutsIsDrawnInItsPlace) {
  const struct {
    uint8_t runKind;
    int16_t boards;
  } cases[] = {{0, 1}, {0, 8}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runKind * 10 + c.boards);
    Settings_Setup.AmplBoards = c.boards;
    ASSERT_NO_FATAL_FAILURE(Open(c.runKind, false));
    Update_ModDialog(&Dialog_LockInDialog);
    ExpectInkInItems_DialogTest(Dialog_LockInDialog);
    ExpectFrameTitlesAtTop_DialogTest(Dialog_LockInDialog, {81, 64});
    Shutdown_LockInDialog();
    InitModule_LockInDialog();
  }
}

// The amplifiers' checkboxes tick the bits of the amplifier set: each writes
// its own bit and leaves the others, and a bit cleared elsewhere clears its
// box at the next redraw. They stand below the traces to create and push
// the rest of the column and the window's bottom down by a row each.
TEST_F(LockInDialogTest, TheAmplifierCheckboxesShowAndSetTheirBitsOfTheSet) {
  Settings_Setup.AmplBoards = 3;
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  LockInSettings& s = Settings_LockInCalc;
  ASSERT_EQ(s.amplifierSet, 0xFFFF);
  for (int32_t n = 1; n <= 3; ++n) {
    const std::string name = std::to_string(n) + "_Amplifier";
    ASSERT_TRUE(Defined(22 + n)) << name;
    EXPECT_EQ(std::string(Item(22 + n).Name), name);
    EXPECT_EQ(std::string(Item(22 + n).Text), name);
    EXPECT_EQ(Item(22 + n).Rect.left, 369);
    EXPECT_EQ(Item(22 + n).Rect.bottom, 99 + 14 * (n - 1));
  }
  for (int32_t item = 26; item <= 30; ++item) EXPECT_FALSE(Defined(item)) << item;
  EXPECT_EQ(std::string(Item(31).Text), "Generate Traces for:");
  EXPECT_EQ(Item(79).Rect.bottom, 99 + 14 * 3 + 5) << "the recompute button below the amplifiers";
  EXPECT_EQ(Item(47).Rect.bottom, 269 + 14 * 3 + 5) << "the last row of the column";
  Rect content;
  ASSERT_EQ(ContentRect_Desktop(Dialog_LockInDialog.MacWindow, content), kDesktopOk);
  EXPECT_EQ(content.bottom - content.top, 280 + 14 * 3);

  const Surface* shown = ContentSurface_Desktop(Dialog_LockInDialog.MacWindow);
  ASSERT_NE(shown, nullptr);
  const auto ticked = [&](int32_t item) {
    const Rect box = ToRect_ModDialogTools(Item(item).BoxRect);
    return InkIn_DialogTest(*shown, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
                            MakePixel(255, 255, 255)) > 0;
  };
  const struct {
    const char* line;
    uint16_t set;
  } steps[] = {
      {"2_Amplifier FALSE", 0xFFFD},
      {"1_Amplifier FALSE", 0xFFFC},
      {"2_Amplifier TRUE", 0xFFFE},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(Macro(step.line));
    EXPECT_EQ(s.amplifierSet, step.set) << step.line;
    for (int32_t n = 0; n < 3; ++n) {
      const bool on = (step.set >> n & 1u) != 0;
      EXPECT_EQ(*static_cast<bool*>(Item(23 + n).ValueRef), on) << step.line << " " << n + 1;
      EXPECT_EQ(ticked(23 + n), on) << step.line << " " << n + 1;
    }
  }
  // Loading a configuration clears amplifier 3's bit behind the window.
  s.amplifierSet = 0x0002;
  Update_ModDialog(&Dialog_LockInDialog);
  EXPECT_FALSE(*static_cast<bool*>(Item(25).ValueRef));
  EXPECT_FALSE(ticked(25));
  EXPECT_TRUE(ticked(24));
  EXPECT_FALSE(ticked(23));
}

// With one amplifier there is nothing to choose: no checkboxes, no label,
// and the column keeps its places.
TEST_F(LockInDialogTest, OneAmplifierGetsNoCheckboxes) {
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  for (int32_t item = 23; item <= 31; ++item) EXPECT_FALSE(Defined(item)) << item;
  EXPECT_EQ(Item(79).Rect.bottom, 99);
  Rect content;
  ASSERT_EQ(ContentRect_Desktop(Dialog_LockInDialog.MacWindow, content), kDesktopOk);
  EXPECT_EQ(content.bottom - content.top, 275);
}

// A correction equal to the one in force draws nothing; a changed value
// redraws its item.
TEST_F(LockInDialogTest, AnUnchangedCorrectionRedrawsNothing) {
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  Settings_LockInCalc.manualPhaseShift = 5.0;
  Settings_LockInCalc.manualAttenuation = 0.5;
  Update_ModDialog(&Dialog_LockInDialog);
  Dialog_LockInDialog.Changed = false;
  UpdateManualCorrection_LockInDialog(5.0, 0.5);
  EXPECT_FALSE(Dialog_LockInDialog.Changed);
  UpdateManualCorrection_LockInDialog(5.0, 0.25);
  EXPECT_TRUE(Dialog_LockInDialog.Changed);
}

// The correction of an impedance calibration table replaces the manual one;
// a NaN on either side counts as a difference, so a cleared correction is
// always taken.
TEST(LockInDialogCorrection, TheManualCorrectionTakesEveryDifferingValue) {
  struct Case {
    double oldPhase, oldAttenuation, phase, attenuation;
  } cases[] = {
      {0.0, 1.0, 12.5, 0.8},
      {kNaN, kNaN, 0.0, 1.0},
      {3.0, 0.5, 3.0, 0.5},
  };
  InitModule_LockInDialog();
  for (const Case& c : cases) {
    Settings_LockInCalc.manualPhaseShift = c.oldPhase;
    Settings_LockInCalc.manualAttenuation = c.oldAttenuation;
    UpdateManualCorrection_LockInDialog(c.phase, c.attenuation);
    EXPECT_EQ(Settings_LockInCalc.manualPhaseShift, c.phase);
    EXPECT_EQ(Settings_LockInCalc.manualAttenuation, c.attenuation);
  }
}

// Brought to the front, the window lets the Edit menu copy it as a
// picture and paste nothing: the previous window's paste must not act on it.
TEST_F(LockInDialogTest, TheEditMenuOnlyCopiesTheWindow) {
  CreateAndAppend_EditMenus();
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  SetCopyPasteProcs_CopyToClipboard(true, nullptr, true, nullptr);
  ASSERT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 5));
  Dialog_LockInDialog.Handlers.ActivateProc();
  EXPECT_TRUE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 4)) << "Copy";
  EXPECT_FALSE(GetItemEnabled_ModMenus(EditMenu_ModMenus, 5)) << "Paste";
}

}  // namespace
