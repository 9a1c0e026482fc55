// The option handlers with a rule on change: the test filter factor
// rounded, protocol buttons that rebuild their windows once the user is
// done, memory limits and window scaling that wait for a restart, the AD
// values shown all or none, and the analysis memory kept consistent.
#include "setupwin/SetupOptions.h"

#include "anedit/OnlineLayout.h"
#include "setupwin/tests/SetupWinFixture.h"

#include <cmath>
#include <string>

namespace setupwintest {
namespace {

// Play sends one macro line to the open window and fails, naming the line, when it is not taken. A
// failed ASSERT here ends only the helper; the test goes on.
class SetupOptionsTest : public SetupWinTest {
 protected:
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
};

// Values below one are rounded to off or one: 0.5 and 0.7 store 1, 0.3 stores 0, and 1 and 2.5 are
// kept. Since 0.49 gives 0, the split lies between 0.49 and 0.5.
TEST_F(SetupOptionsTest, TheTestFilterFactorBelowOneIsOffOrOne) {
  const struct {
    const char* typed;
    double stored;
  } cases[] = {{"0.7", 1}, {"0.3", 0}, {"2.5", 2.5}, {"0.5", 1}, {"1", 1}};
  ASSERT_NO_FATAL_FAILURE(Open());
  // The pane holding the field is selected before its field's lines are played, as in each test
  // here.
  Play("S PaneMisc");
  for (const auto& c : cases) {
    Play(std::string("S TestFilt ") + c.typed);
    EXPECT_DOUBLE_EQ(Settings_Setup.TestFilterFactor, c.stored) << c.typed;
  }
  EXPECT_EQ(FilterFactor_SetupOptions(0.49), 0);
}

// Choices 0, 1 and 2 store -1, 7 and 15 buttons. Choosing 1 while 7 is already stored leaves
// recreateCtrlDialog unset, and amplifier choice 2 stores 8.
TEST_F(SetupOptionsTest, ProtocolButtonsRebuildTheirWindowsOnlyWhenChanged) {
  Settings_Setup.FixedProtocols = 7;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneDisplay");
  Play("S FixedProtocols 1");
  EXPECT_FALSE(Pending_SetupDialog.recreateCtrlDialog) << "the same number of buttons";
  Play("S FixedProtocols 2");
  EXPECT_EQ(Settings_Setup.FixedProtocols, 15);
  EXPECT_TRUE(Pending_SetupDialog.recreateCtrlDialog);
  Play("S FixedProtocols 0");
  EXPECT_EQ(Settings_Setup.FixedProtocols, -1) << "no fixed buttons";
  Play("S AmplProtocols 2");
  EXPECT_EQ(Settings_Setup.AmplProtocols, 8);
  EXPECT_TRUE(Pending_SetupDialog.recreateAmplDial);
  // The pending rebuild happens only on leaving the window, so the changes above cause one
  // rebuild, not one per change.
  ASSERT_TRUE(ExitDialog_SetupDialog());
  EXPECT_EQ(calls.recreateControl, 1) << "rebuilt once when the window is done";
}

// The sweep count must stay at or above the redrawn maximum. A refused value keeps the setting,
// and the field is reset to the kept count.
TEST_F(SetupOptionsTest, AnalysisSweepsBelowTheRedrawnSweepsAreRefused) {
  Settings_Setup.OnlineMaxSwp = 500;
  Settings_Setup.OnlineSweeps = 1024;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneMisc");
  Play("S AnalysisSwps 256");
  EXPECT_TRUE(AskedAbout("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\""));
  EXPECT_EQ(Settings_Setup.OnlineSweeps, 1024);
  EXPECT_EQ(*static_cast<int32_t*>(W().Items[384]->ValueRef), 1024) << "the field shows the kept count";
  // The rule is checked from both sides: 2000 exceeds the 1024 sweeps and is refused, 600 fits,
  // and then 2048 sweeps pass above it.
  Play("S AnalysisMaxSwp 2000");
  EXPECT_TRUE(AskedAbout("\"Max. Sweep Redrawn\" must be =< \"Analysis Sweeps\""));
  EXPECT_EQ(Settings_Setup.OnlineMaxSwp, 500);
  Play("S AnalysisMaxSwp 600");
  EXPECT_EQ(Settings_Setup.OnlineMaxSwp, 600);
  Play("S AnalysisSwps 2048");
  EXPECT_EQ(Settings_Setup.OnlineSweeps, 2048);
}

// The analysis window's operand fields reach up to the results the matrix
// was re-allocated for, and stay where they were when it was refused.
TEST_F(SetupOptionsTest, TheAnalysisOperandsFollowTheReallocatedResults) {
  // Builds an analysis window whose items are indexed from 1, leaving index 0 null. Only the two
  // operand items are drag items; the rest are default items, and the handler writes the result
  // count into the operands' Max.
  DialogItem left, right;
  left.Kind = right.Kind = ItemKind::Drag;
  std::vector<DialogItemPtr> items(kItems_OnlineLayout + 1, nullptr);
  std::vector<DialogItem> unknown(kItems_OnlineLayout + 1);
  for (int32_t item = 1; item <= kItems_OnlineLayout; ++item) items[item] = &unknown[item];
  items[kLeftOp] = &left;
  items[kRightOp] = &right;
  DialogRecord analysis;
  analysis.ItemCount = kItems_OnlineLayout;
  analysis.Items = items.data();
  // The window is registered for the handler and unregistered at the end, so later tests see none.
  SetDialog_OnlineLayout(&analysis);
  // With OnlineMaxSwp 10, 64 results are accepted and become both operands' Max. Raising
  // OnlineMaxSwp to 100000 makes 32 results refused, which leaves both the count and the operands
  // at 64.
  Settings_Setup.OnlineMaxSwp = 10;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneMisc");
  Play("S AnalysisResults 64");
  EXPECT_EQ(Settings_Setup.OnlineResults, 64);
  EXPECT_EQ(left.Max, 64);
  EXPECT_EQ(right.Max, 64);
  Settings_Setup.OnlineMaxSwp = 100000;
  Play("S AnalysisResults 32");
  EXPECT_EQ(Settings_Setup.OnlineResults, 64) << "refused: fewer sweeps than redrawn";
  EXPECT_EQ(left.Max, 64);
  SetDialog_OnlineLayout(nullptr);
}

// The limits in use are set equal to the stored next-start values, so playing the same value is
// not a change and asks for no restart.
TEST_F(SetupOptionsTest, LimitsAndScalingOfTheNextStartAskForARestart) {
  State_StimBase.maxSamplePoints = Settings_Setup.NextMaxSamplePoints;
  State_StimBase.maxStimPoints = Settings_Setup.NextMaxStimPoints;
  State_StimBase.maxStimTraces = Settings_Setup.MaxStimTraces;
  Put("AllowWindowScaling.On", "");
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneGeneral");
  Play("S MaxTraces " + std::to_string(Settings_Setup.MaxStimTraces));
  EXPECT_FALSE(Pending_SetupDialog.restartMessage) << "the limit in use";
  Play("S MaxPoints 20000000");
  EXPECT_EQ(Settings_Setup.NextMaxSamplePoints, 20000000);
  EXPECT_TRUE(Pending_SetupDialog.restartMessage);
  // The flag is cleared by hand, so the scaling lines that follow are judged on their own.
  Pending_SetupDialog.restartMessage = false;
  Play("S WindowScale " + std::to_string(Settings_Setup.WindowScaling));
  EXPECT_FALSE(Pending_SetupDialog.restartMessage);
  Play("S WindowScale 1.5");
  EXPECT_EQ(Settings_Setup.WindowScaling, 1.5);
  EXPECT_TRUE(Pending_SetupDialog.restartMessage);
}

// The factor the field took is proposed in the window scaling's own
// dialog, which names the platform's default; only a confirmed factor in
// the field's range is stored, and only a changed one asks for a restart.
TEST_F(SetupOptionsTest, TheWindowScalingFactorIsConfirmedInItsOwnDialog) {
  // Answer item 1 confirms the dialog, with an optional typed text replacing the proposal, and
  // item 2 cancels it. A cancel, a refused value or a factor equal to the one in use leaves the
  // stored 0.5 and asks for no restart. Since 10 is not refused and -1 is stored, the range
  // includes both ends, and NaN is refused.
  constexpr int32_t kConfirm = 1, kCancel = 2;
  constexpr const char* kRefusal = "The Window Scaling Factor must be from -1 to 10!";
  const struct {
    const char* typed;
    ModalAnswer answer;
    double stored;
    bool restart;
    bool refused;
  } cases[] = {
      {"1.5", {kConfirm, {}}, 1.5, true, false},     {"1.5", {kConfirm, {"2.25"}}, 2.25, true, false},
      {"1.5", {kCancel, {}}, 0.5, false, false},     {"0.5", {kConfirm, {}}, 0.5, false, false},
      {"1.5", {kConfirm, {"0"}}, 0, true, false},    {"1.5", {kConfirm, {"-1"}}, -1, true, false},
      {"1.5", {kConfirm, {"10.5"}}, 0.5, false, true}, {"1.5", {kConfirm, {"-1.5"}}, 0.5, false, true},
  };
  Put("AllowWindowScaling.On", "");
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneGeneral");
  // The reference reads the field's value live, so each case checks what the field shows after its
  // line.
  const double& shown = *static_cast<const double*>(W().Items[5]->ValueRef);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + std::string(" answered ") + std::to_string(c.answer.item));
    Settings_Setup.WindowScaling = 0.5;
    // Each case starts from factor 0.5 with the field mirroring it and no restart pending.
    UpdateMirrors_SetupOptions();
    Pending_SetupDialog.restartMessage = false;
    // Clearing the responder drops queued answers and recorded questions, so AskedAbout sees only
    // this case.
    Reset_Responder();
    PushAnswer_Responder(c.answer);
    Play(std::string("S WindowScale ") + c.typed);
    EXPECT_EQ(Settings_Setup.WindowScaling, c.stored);
    EXPECT_EQ(shown, c.stored) << "the field shows the factor in use";
    EXPECT_EQ(Pending_SetupDialog.restartMessage, c.restart);
    EXPECT_TRUE(AskedAbout("Window Scaling Factor (default= 1.000):"));
    EXPECT_TRUE(AskedAbout("Scale Factor (0=inactive)"));
    EXPECT_EQ(AskedAbout(kRefusal), c.refused);
  }
  EXPECT_EQ(WindowScaleRefused_SetupOptions(std::nan("")), std::string(kRefusal));
  EXPECT_EQ(WindowScaleRefused_SetupOptions(10), nullptr);
}

// A ShowAdcs value with some bits set shows the checkbox checked. Unchecking stores 0, and
// checking stores 0xFFFF, all sixteen bits.
TEST_F(SetupOptionsTest, TheShowAdCheckboxShowsAllOrNoAdValues) {
  Settings_Setup.ShowAdcs = 0x0005;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneIO");
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[249]->ValueRef), 1);
  Play("S ShowAD FALSE");
  EXPECT_EQ(Settings_Setup.ShowAdcs, 0);
  Play("S ShowAD TRUE");
  EXPECT_EQ(Settings_Setup.ShowAdcs, 0xFFFF);
  // Setting the AD channel count to 0 unchecks the box and marks the I/O window for rebuilding.
  Play("S ADChans 0");
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[249]->ValueRef), 0) << "no channel left: the checkbox follows";
  EXPECT_TRUE(Pending_SetupDialog.recreateIODialog);
}

}  // namespace
}  // namespace setupwintest
