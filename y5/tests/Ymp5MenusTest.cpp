// The amplifier's options menu: which entries exist for which amplifier and
// interface, their marks, and the limits of its dialogs.
#include "y5/tests/Y5Fixture.h"

#include "y5/Ymp5Menus.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "hardware/JvtEmu.h"
#include "hardware/Ymp5BoardEmu.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "tree/RunState.h"

#include "base/Strings.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"

#include <string>
#include <vector>

namespace {

using y5test::Y5Test;

class Ymp5MenusTest : public Y5Test {
 protected:
  // ModMenus is started before the amplifier's menus are installed into it, and Always answers any
  // dialog that has no queued answer.
  void SetUp() override {
    Y5Test::SetUp();
    InitModule_ModMenus();
    InitModule_Ymp5Menus();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
  }
  // The amplifier's menus are removed before the base fixture is torn down.
  void TearDown() override {
    Shutdown_Ymp5Menus();
    Y5Test::TearDown();
  }

  // Menu items are numbered from 1, so entry k of the returned list is item k + 1; separators come
  // back as "-".
  static std::vector<std::string> Entries(MenuHandle menu) {
    std::vector<std::string> texts;
    for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
      char text[256] = {};
      GetItemText_ModMenus(menu, i, text);
      texts.push_back(text);
    }
    return texts;
  }

  static std::string Shown(size_t question) {
    std::string all;
    for (const std::string& t : Asked_Responder().at(question).texts) all += t + "|";
    return all;
  }
};

// Installing with title YMP16 and board version 'S' gives 13 items, separators included, and the
// last one reads "YMP16-S".
TEST_F(Ymp5MenusTest, AYmp16OnAKyv44JoinsAndSplitsUnits) {
  Assign_Strings(Title_Y5Base, "YMP16");
  ADBoard_Y5Base = 3;
  BoardVersion_Y5Base = 'S';
  Install_Ymp5Menus("YMP16", 3, false, true, true, false, false, true, false);
  const std::vector<std::string> texts = Entries(Ymp5Menu_Ymp5Menus);
  const std::vector<std::string> expected = {"C-fast Mode", "Log Tracking", "Auto C-slow Settings",
                                             "Auto Rs-Comp Settings", "Timeout Settings", "Monitor Refresh Interval",
                                             "Search Mode Delay", "-", "Initialize YMP16", "Join two Units",
                                             "Split joined Units", "-", "YMP16-S"};
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(iCFastMode_Ymp5Menus, 1);
  // Item indices count from 1, and 0 means the entry is absent, as for the background entry here.
  EXPECT_EQ(iInitYmp5_Ymp5Menus, 9);
  EXPECT_EQ(iJoinKyvUnits_Ymp5Menus, 10);
  EXPECT_EQ(iSerialNo_Ymp5Menus, 13);
  EXPECT_EQ(iBackground_Ymp5Menus, 0);
  EXPECT_EQ(Entries(CFastModeMenu_Ymp5Menus), (std::vector<std::string>{"Use Lookup Table", "Computed"}));
}

// A start that found another amplifier renames the initialise and the Info
// entries.
TEST_F(Ymp5MenusTest, AStartThatFoundAnotherAmplifierRenamesItsEntries) {
  Assign_Strings(Title_Y5Base, "YMP16");
  ADBoard_Y5Base = 3;
  BoardVersion_Y5Base = 'S';
  Install_Ymp5Menus("YMP16", 3, false, true, true, false, false, true, false);
  Assign_Strings(Title_Y5Base, "YMP16_Plus");
  BoardVersion_Y5Base = 'Q';
  // Retitle renames the entries in place without a new install; the indices stay the same, so the
  // texts are read at index - 1.
  Retitle_Ymp5Menus();
  const std::vector<std::string> texts = Entries(Ymp5Menu_Ymp5Menus);
  EXPECT_EQ(texts.at(iInitYmp5_Ymp5Menus - 1), "Initialize YMP16_Plus");
  EXPECT_EQ(texts.at(iSerialNo_Ymp5Menus - 1), "YMP16_Plus-Q");
}

TEST_F(Ymp5MenusTest, AYmp4WithoutItsDriverHasOnlyTheAskedEntries) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23));
  ADBoard_Y5Base = 1;
  BoardVersion_Y5Base = 'B';
  Install_Ymp5Menus("YMP4", 1, true, false, true, false, true, true, false);
  char name[64] = {};
  // Without the amplifier's driver, the initialise entry names the interface instead of an
  // amplifier.
  ToInterfaceName_JVTBase(static_cast<int32_t>(InterfaceType::Jvt23), name);
  const std::vector<std::string> expected = {"Enable Background", "Search Mode Delay", "-",
                                             "Initialize " + std::string(name)};
  EXPECT_EQ(Entries(Ymp5Menu_Ymp5Menus), expected);
  // Zero indices and a zero submenu handle mean that no serial, calibration or C-fast mode entries
  // were made.
  EXPECT_EQ(iSerialNo_Ymp5Menus, 0);
  EXPECT_EQ(iCalibMenu_Ymp5Menus, 0);
  EXPECT_EQ(CFastModeMenu_Ymp5Menus, 0);
}

TEST_F(Ymp5MenusTest, TheExtendedCFastRangeFixesTheComputedMethod) {
  Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
  ComputedCFast_Y5Base = false;
  UpdateMenu_Ymp5Menus();
  // With ComputedCFast false, the lookup table item is checked.
  EXPECT_TRUE(GetItemChecked_ModMenus(CFastModeMenu_Ymp5Menus, 1));
  EXPECT_FALSE(GetItemChecked_ModMenus(CFastModeMenu_Ymp5Menus, 2));
  State_Y5Types.CFastHigh = true;
  UpdateMenu_Ymp5Menus();
  EXPECT_FALSE(GetItemEnabled_ModMenus(CFastModeMenu_Ymp5Menus, 1));
  // While the extended range is on, both items are disabled and Computed is checked, even though
  // ComputedCFast is still false.
  EXPECT_FALSE(GetItemEnabled_ModMenus(CFastModeMenu_Ymp5Menus, 2));
  EXPECT_TRUE(GetItemChecked_ModMenus(CFastModeMenu_Ymp5Menus, 2));
  State_Y5Types.CFastHigh = false;
  UpdateMenu_Ymp5Menus();
  // Choosing "Computed" in the submenu.
  ExecuteMenuProc_ModMenus(CFastModeMenu_Ymp5Menus, 2);
  EXPECT_TRUE(ComputedCFast_Y5Base);
  EXPECT_TRUE(GetItemChecked_ModMenus(CFastModeMenu_Ymp5Menus, 2));
}

// The extended C-fast range takes the amplifier out of the high gain range,
// one entry below it (the window's list when there is one), and says so.
int32_t appliedEntry_Ymp5MenusTest = -1;

// One case per starting gain range: with a window, the new gain goes through the window's list
// entry; without one, it goes into the state directly.
struct GainRangeCase {
  const char* what;
  bool window;
  uint8_t range;
  int32_t gain;
  int32_t expectedRange, expectedGain, expectedEntry;
  bool told;
};

TEST_F(Ymp5MenusTest, TheExtendedCFastRangeLeavesTheHighGainRange) {
  // High range 2 with gain 3 drops to range 1, gain 5 without a window; with a window, the state
  // stays at 2 and 3 and the hook applies list entry 12; the medium range is left alone and
  // nothing is told.
  const GainRangeCase cases[] = {
      {"high range, no window", false, 2, 3, 1, 5, -1, true},
      {"high range, window", true, 2, 3, 2, 3, 12, true},
      {"medium range", false, 1, 2, 1, 2, -1, false},
  };
  for (const GainRangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    Y5State& st = State_Y5Types;
    st.HasExtendedCFast = true;
    st.CFastHigh = false;
    st.GainRange = c.range;
    st.Gain = static_cast<uint8_t>(c.gain);
    appliedEntry_Ymp5MenusTest = -1;
    GainHooks_AmplGain hooks;
    // The hook lambda captures nothing, so it records the applied entry through a global; -1 means
    // it was never called.
    hooks.driverSetGain = [] { appliedEntry_Ymp5MenusTest = GainItem_AmplGain.entry; };
    InstallGainHooks_AmplGain(hooks);
    GainItem_AmplGain = AmplGainItem{};
    GainItem_AmplGain.built = c.window;
    // The notebook is emptied per case, so NotebookHas sees only this case's message.
    jvttest::Notebook().clear();
    Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
    ASSERT_GT(iCFastRange_Ymp5Menus, 0);
    ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iCFastRange_Ymp5Menus);
    EXPECT_TRUE(st.CFastHigh);
    EXPECT_EQ(st.GainRange, c.expectedRange);
    EXPECT_EQ(st.Gain, c.expectedGain);
    EXPECT_EQ(appliedEntry_Ymp5MenusTest, c.expectedEntry);
    EXPECT_EQ(jvttest::NotebookHas("No high gain range in extended C-fast mode!"), c.told);
    Shutdown_Ymp5Menus();
  }
  // The hooks and the gain item are reset so that later tests never reach this case's hook.
  InstallGainHooks_AmplGain({});
  GainItem_AmplGain = AmplGainItem{};
}

// "Extended Stimulus Range" on the emulated board: the stimulus and C-fast
// bits of the board's register 29 end together, an extended C-fast range
// already on keeps its compensation (switching it off on the way would cut
// it to the small range's 15.9 pF), and the holding goes out again.
struct StimRangeCase {
  // The first two cases start with the stimulus range off and end with both ranges on; the last
  // starts with both on and ends with both off.
  const char* what;
  bool vrefX2, cfastHigh;
  double cfast;  // F
  bool on;       // both ranges afterwards
  bool kept;     // the C-fast compensation unchanged, else within the small range
};

TEST_F(Ymp5MenusTest, TheExtendedStimulusRangeTakesTheCFastRangeAlong) {
  constexpr uint16_t kCFastBit = 1 << 2;
  constexpr uint16_t kVrefX2Bit = 1 << 3;
  const StimRangeCase cases[] = {
      {"switched on from small ranges", false, false, 10e-12, true, true},
      {"switched on with extended C-fast at 50 pF", false, true, 50e-12, true, true},
      {"switched off", true, true, 50e-12, false, false},
  };
  OpenPort();
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  // The DA range is saved here and restored after the loop, together with the amplifier run state.
  const double daRange = State_StimBase.daRange;
  State_StimBase.daRange = 10.0;
  Settings_Setup.VCStimScale = 0.1;
  IO_Digitizer.da[0].scale = 10.0;
  for (const StimRangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Y5State& st = State_Y5Types;
    st.HasExtendedCFast = true;
    st.HasExtStimRange = true;
    st.GainRange = 1;
    Ymp5BoardEmu rack;
    // Each case gets a fresh emulated rack, so one case's register 29 cannot leak into the next.
    Reset_Ymp5BoardEmu(rack, 1, true);
    SetY5BoardLatch_Y5Panel(0);
    SetCFastHigh_Y5Panel(c.cfastHigh);
    SetVrefX2_Y5Panel(c.vrefX2);
    SetCFastTot_Y5Panel(c.cfast);
    Flush_Y5Panel();
    Play(rack);
    const double before = st.CFastAmp1 + st.CFastAmp2;
    // The starting compensation must lie within 2% of the case's value before the menu is used.
    ASSERT_NEAR(before, c.cfast, 0.02 * c.cfast);
    // The holding, last put out as -60 mV, reaches the DA again.
    Settings_Setup.HoldOut = 0;
    State_Amplifier.clampActive = true;
    State_Amplifier.lastVHold = -0.06;
    // The DA is zeroed so that finding the -60 mV code on it later shows the menu action wrote the
    // holding again.
    SetDac_JVT(0, 0);
    Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
    ASSERT_GT(iVrefX2_Ymp5Menus, 0);
    ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iVrefX2_Ymp5Menus);
    FlushCache_VexaBoards();
    Play(rack);
    EXPECT_EQ(st.VrefX2, c.on);
    EXPECT_EQ(st.CFastHigh, c.on);
    EXPECT_EQ((rack.mirror[0][29] & kVrefX2Bit) != 0, c.on);
    EXPECT_EQ((rack.mirror[0][29] & kCFastBit) != 0, c.on);
    // Besides the two bits, the whole of register 29 must match the driver's shadow.
    EXPECT_EQ(rack.mirror[0][29], SwitchState_Y5Set[29]);
    const double after = st.CFastAmp1 + st.CFastAmp2;
    if (c.kept) {
      EXPECT_NEAR(after, before, 0.02 * before);
    } else {
      // 1.59e-11 F is the 15.9 pF top of the small range.
      EXPECT_LE(after, 1.59e-11);
    }
    EXPECT_EQ(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iVrefX2_Ymp5Menus), c.on);
    EXPECT_EQ(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iCFastRange_Ymp5Menus), c.on);
    double volts = -0.06;
    const int32_t expected = VoltToDacUnits_Amplifier(volts, 0);
    // A zero code would let the DA check pass on the zero written earlier, so it is refused here.
    ASSERT_NE(expected, 0);
    EXPECT_EQ(DacCode_JvtEmu(device_, 0), expected);
    Shutdown_Ymp5Menus();
  }
  State_Amplifier = AmplifierRun{};
  State_StimBase.daRange = daRange;
}

// The background entry shows the configuration's key and changes it, which is
// what the hardware-access check reads.
TEST_F(Ymp5MenusTest, EnableBackgroundShowsAndChangesTheConfiguration) {
  // Each menu call flips the setting, and the check mark follows it both ways.
  Settings_Setup.BackgroundEnabled = true;
  Install_Ymp5Menus("YMP4", 1, true, false, false, false, false, false, false);
  ASSERT_GT(iBackground_Ymp5Menus, 0);
  EXPECT_TRUE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBackground_Ymp5Menus));
  ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iBackground_Ymp5Menus);
  EXPECT_FALSE(Settings_Setup.BackgroundEnabled);
  EXPECT_FALSE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBackground_Ymp5Menus));
  ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iBackground_Ymp5Menus);
  EXPECT_TRUE(Settings_Setup.BackgroundEnabled);
  EXPECT_TRUE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBackground_Ymp5Menus));
}

TEST_F(Ymp5MenusTest, TheCSlowDialogRefusesWhatIsOutOfBounds) {
  Y5State& s = State_Y5Types;
  s.CSlowStimVolts = 0.005;
  s.CSlowCycles = 10;
  s.TimeoutCSlow = 8;
  // 25 mV is asked about; declined, the dialog comes back with 25 mV; then
  // cancelled: nothing changes.
  PushAnswer_Responder({1, {"25", "10", "8"}});
  PushAnswer_Responder({4, {}});  // "Decline"
  PushAnswer_Responder({2, {}});  // Cancel
  SetAutoCSlow_Ymp5Menus();
  // The three questions are the dialog, the warning about 25 mV, and the dialog again showing 25.
  ASSERT_EQ(Asked_Responder().size(), 3u);
  EXPECT_NE(Shown(1).find("is very large."), std::string::npos) << Shown(1);
  EXPECT_NE(Shown(2).find("25"), std::string::npos) << Shown(2);
  EXPECT_DOUBLE_EQ(s.CSlowStimVolts, 0.005);
  // 0.5 mV is refused, 40 cycles too, then good values are taken.
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Each refusal costs an acknowledgement or an answer, so five questions are asked: dialog, "must
  // be >= 1mV", dialog, "Too many" with Decline, and the accepted dialog.
  PushAnswer_Responder({1, {"0.5", "10", "0.2"}});
  PushAnswer_Responder({1, {}});
  PushAnswer_Responder({1, {"7", "40", "0.2"}});
  PushAnswer_Responder({4, {}});
  PushAnswer_Responder({1, {"7", "20", "0.2"}});
  SetAutoCSlow_Ymp5Menus();
  ASSERT_EQ(Asked_Responder().size(), 5u);
  EXPECT_NE(Shown(1).find("must be  >=  1mV."), std::string::npos) << Shown(1);
  EXPECT_NE(Shown(3).find("Too many C-slow Cycles: 40."), std::string::npos) << Shown(3);
  // The voltage is entered in mV, so "7" becomes 0.007 V; the 0.2 s timeout is raised to its 1 s
  // floor.
  EXPECT_DOUBLE_EQ(s.CSlowStimVolts, 0.007);
  EXPECT_EQ(s.CSlowCycles, 20);
  EXPECT_DOUBLE_EQ(s.TimeoutCSlow, 1.0);  // at least 1 s
}

TEST_F(Ymp5MenusTest, DelaysAndTimeOutsHaveTheirFloors) {
  struct Case {
    const char* answer;
    double delay;
  };
  // A search delay below the floor, "0.1", is raised to 0.3333, while "5" is kept.
  for (const Case c : {Case{"0.1", 0.3333}, Case{"5", 5.0}}) {
    PushAnswer_Responder({1, {c.answer}});
    SetSearchDelay_Ymp5Menus();
    EXPECT_DOUBLE_EQ(State_Y5Types.SearchDelay, c.delay) << c.answer;
  }
  // For the Rmemb delay, a negative entry becomes 0.3 but zero is kept as 0.
  for (const Case c : {Case{"-1", 0.3}, Case{"0", 0.0}, Case{"1.5", 1.5}}) {
    PushAnswer_Responder({1, {c.answer}});
    SetRmembDelay_Ymp5Menus();
    EXPECT_DOUBLE_EQ(RmembDelay_Ymp5Base, c.delay) << c.answer;
  }
  // Both C-fast and G-leak timeouts have a 1 s floor: 0.5 and 0 both become 1.0, while 3 is kept.
  PushAnswer_Responder({1, {"0.5", "3", "0"}});
  SetTimeouts_Ymp5Menus();
  EXPECT_DOUBLE_EQ(TimeoutCFast_Y5Base, 1.0);
  EXPECT_DOUBLE_EQ(TimeoutOffset_Y5Base, 3.0);
  EXPECT_DOUBLE_EQ(TimeoutGLeak_Y5Base, 1.0);
}

TEST_F(Ymp5MenusTest, TheVersionInfoNamesAmplifierBoardsAndSerial) {
  Assign_Strings(Title_Y5Base, "YMP16");
  Y5Boards_Y5Base = 2;
  BoardVersion_Y5Base = 'S';
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
  char text[128] = {};
  GetVersionInfo_Ymp5Menus(text);
  // The info text reads title "/" board count, then "Serial No", the serial and "-" the board
  // version.
  EXPECT_STREQ(text, "YMP16/2, Serial No X12Y34-S");
  char entry[128] = {};
  GetItemText_ModMenus(Ymp5Menu_Ymp5Menus, iSerialNo_Ymp5Menus, entry);
  EXPECT_STREQ(entry, text);
  // The Info alert: the title line with the version and the serial number.
  ShowHardwareOptions_Ymp5Menus();
  ASSERT_FALSE(Asked_Responder().empty());
  const std::string shown = Shown(Asked_Responder().size() - 1);
  EXPECT_NE(shown.find("YMP16, Version S, "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Serial Number: X12Y34"), std::string::npos) << shown;
}

}  // namespace

namespace {

// The Info alert's line of boards, probes and digital lines.
TEST_F(Ymp5MenusTest, TheInfoTellsProbesOrDigitalLines) {
  // Rack and selector count choose the line: probes are shown when there are selectors, otherwise
  // the digital outputs, where MaxDigBitOut 15 shows as 16 dig-out.
  struct Case {
    bool rack;
    int32_t selectors;
    char version;
    const char* line;
  };
  for (const Case c : {Case{true, 8, 'A', "YMP16/2, Probes: 8/A"}, Case{false, 4, 'B', "Probes: 4/B"},
                       Case{true, 0, 0, "YMP16/2"}, Case{false, 0, 0, ", 16 dig-out"}}) {
    Assign_Strings(Title_Y5Base, "YMP16");
    IsYmp5N_Y5Base = c.rack;
    Y5Boards_Y5Base = c.rack ? 2 : 1;
    BoardVersion_Y5Base = 'S';
    MaxSelectors_Y5Base = c.selectors;
    SelectorVersion_Y5Base = c.version;
    MaxDigBitOut_Y5Base = 15;
    Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    ShowHardwareOptions_Ymp5Menus();
    ASSERT_FALSE(Asked_Responder().empty());
    const std::string shown = Shown(Asked_Responder().size() - 1);
    EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
    // The Probes part and the dig-out part never both appear; which one is shown depends only on
    // whether there are selectors.
    EXPECT_EQ(shown.find("Probes") != std::string::npos, c.selectors > 0) << shown;
    EXPECT_EQ(shown.find("dig-out") != std::string::npos, c.selectors == 0) << shown;
  }
}

}  // namespace
