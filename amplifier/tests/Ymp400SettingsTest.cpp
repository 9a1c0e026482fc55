// The YMP400's settings and window mirror against the emulated unit, on the
// virtual clock: each window value leaves as its command line and reaches
// the unit; what the unit reports comes back into the window's values, the
// item under the user's mouse excepted.
#include "amplifier/tests/Ymp400Fixture.h"

#include "amplifier/AmplGain.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"

#include <cmath>
#include <functional>
#include <set>

namespace ymp400settingstest {
namespace {

using namespace ymp400test;

// Window items passed to the redraw hook, so a test can check which items a report redrew.
std::set<int32_t> redrawn;
int32_t activeItem = 0;
// Set to 1 or 0 by the enableCSlowRange1000 hook.
int32_t cSlow1000 = -1;  // -1 never told
// Recording modes the window hook was asked to take, in order.
std::vector<RecordingMode> modesTaken;

class Ymp400Settings : public Ymp400AmplTest {
 protected:
  // The hooks are captureless lambdas, so everything they record lives in the file-level globals
  // reset here.
  void SetUp() override {
    Ymp400AmplTest::SetUp();
    redrawn.clear();
    activeItem = 0;
    cSlow1000 = -1;
    modesTaken.clear();
    Window_Ymp400Ampl = Ymp400Items{};
    GainItem_AmplGain = AmplGainItem{};
    WindowHooks_Ymp400Ampl h;
    h.exists = [] { return true; };
    h.activeItem = [] { return activeItem; };
    h.redraw = [](int32_t item) { redrawn.insert(item); };
    h.enableCSlowRange1000 = [](bool on) { cSlow1000 = on ? 1 : 0; };
    h.takeMode = [](RecordingMode m) { modesTaken.push_back(m); };
    InstallWindowHooks_Ymp400Ampl(h);
  }
  void TearDown() override {
    // The selection mode is a global that TheItemUnderTheMouseKeepsTheUsersValue changes, so it is
    // cleared for the next test.
    ActiveSelectionMode_ModDialogTools = 0;
    InstallWindowHooks_Ymp400Ampl({});
    Window_Ymp400Ampl = Ymp400Items{};
    GainItem_AmplGain = AmplGainItem{};
    Ymp400AmplTest::TearDown();
  }
  // The start sequence ends with "set_vp 0.0"; waiting for it and then clearing the record keeps
  // start-up lines out of each test's checks.
  void StartAndSettle() {
    ASSERT_TRUE(StartRemote());
    ASSERT_TRUE(Steps([] { return Received().back() == "set_vp 0.0"; }));
    ClearReceived();
  }
  // Takes a snapshot inside the emulator's edit callback, so callers compare against a copy.
  static Ymp400Emu Unit() {
    Ymp400Emu copy;
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { copy = unit; });
    return copy;
  }
  // Relative tolerance 1e-6 of b; with b zero the 1e-300 term demands a practically exact zero.
  static bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::fabs(b) + 1e-300; }
};

TEST_F(Ymp400Settings, EachSetterSendsItsItemToTheUnit) {
  StartAndSettle();
  Ymp400Items& w = Window_Ymp400Ampl;
  // Index items map to unit values: gain entry 12 gives 20.0, C-slow range 2 gives 100e-12, Rs
  // range 3 gives 2e-6, ext stim 1 gives "2e-6", mode 3 gives lfvc30, and a filter of 2999.6 Hz
  // arrives as 3000.
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool(const Ymp400Emu&)> taken;
  } cases[] = {
      {"gain 12", [] { GainItem_AmplGain.entry = 12; SetGain_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.gain == 20.0; }},
      {"C-fast", [&] { w.cFast = 3.3e-12; SetCFast_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.cFast, 3.3e-12); }},
      {"C-fast tau", [&] { w.cFastTau = 2.5e-6; SetCFastTau_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.tFast, 2.5e-6); }},
      {"C-slow", [&] { w.cSlow = 18e-12; SetCSlow_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.cSlow, 18e-12); }},
      {"R-series", [&] { w.rSeries = 7.5e6; SetRSeries_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.rSeries, 7.5e6); }},
      {"C-slow range", [&] { w.cSlowRange = 2; SetCSlowRange_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.cSlowRange == 100e-12; }},
      {"Rs range", [&] { w.rsRange = 3; SetRsMode_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.rsRange == 2e-6; }},
      // A fraction in the window, percent on the wire.
      {"Rs comp", [&] { w.rsComp = 0.8; SetRsValue_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.rsComp, 80.0); }},
      {"ext stim", [&] { w.extStim = 1; SetStimFilter_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.extStim == "2e-6"; }},
      {"LFVC hold", [&] { w.lfvcHold = -0.07; SetLFVCHold_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.lfvc, -0.07); }},
      {"V-hold", [&] { w.vHold = -0.06; SetVHold_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.vHold, -0.06); }},
      // nA in the window, amperes on the wire.
      {"I-hold", [&] { w.iHold = 0.5; SetIHold_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.iHold, 5e-10); }},
      {"V-zero", [&] { w.vZero = 0.004; SetVzero_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return Near(u.vp, 0.004); }},
      {"mode list", [&] { w.mode = 3; SetAmplMode_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.mode == "lfvc30"; }},
      {"filter", [] { Settings_Setup.Bandwidth.value = 2999.6; SetFilter_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.filter == 3000.0; }},
      {"auto C-fast", [] { AutoCFast_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.cFast == u.cellCFast; }},
      {"auto offset", [] { AutoOffset_Ymp400Ampl(); }, [](const Ymp400Emu& u) { return u.vp == u.cellOffset; }},
  };
  // Cases share one running unit, and each waits until the unit has taken its value before the
  // next is set.
  for (const Case& c : cases) {
    c.set();
    EXPECT_TRUE(Steps([&] { return c.taken(Unit()); })) << c.name << ": " << Received().back();
  }
  // The commands whose text is fixed by the cases are checked in the order the cases ran.
  EXPECT_TRUE(InOrder(Received(), {"set_gain 20.0", "set_cslowrange 100e-12", "set_rsrange 2e-6", "set_extstim 2e-6",
                                   "set_mode lfvc30", "set_filter 3000", "auto_cfast on", "auto_offset on"}));
}

TEST_F(Ymp400Settings, GainPositionsChooseTheLineAndTheLargestCSlowRange) {
  StartAndSettle();
  struct Case {
    int32_t entry;
    const char* line;  // empty: none
    int32_t cSlow1000;
  } cases[] = {{12, "set_gain 20.0", 1}, {14, "set_gain 50.0", 0}, {13, "", 1}, {0, "set_gain 0.005", 1}};
  for (const Case& c : cases) {
    ClearReceived();
    cSlow1000 = -1;
    GainItem_AmplGain.entry = c.entry;
    SetGain_Ymp400Ampl();
    // A fixed five steps instead of a condition, since some cases must send nothing.
    Steps([] { return false; }, 5);
    const Lines lines = Received();
    const bool sent = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                        return l.rfind("set_gain", 0) == 0;
                      }) != lines.end();
    // An empty expected line means no set_gain may appear.
    EXPECT_EQ(sent, c.line[0] != '\0') << c.entry;
    if (sent) {
      EXPECT_TRUE(InOrder(lines, {c.line})) << c.entry;
    }
    EXPECT_EQ(cSlow1000, c.cSlow1000) << c.entry;
  }
}

// In whole cell SetLFVCMode sends nothing; in current clamp lfvcMode 0 gives cc and 4 gives
// lfvc10, and on-cell gives vc; "set_mode cc" must appear exactly once.
TEST_F(Ymp400Settings, ModesFollowTheRecordingMode) {
  StartAndSettle();
  SetMode_Amplifier(RecordingMode::WholeCell);
  SetLFVCMode_Ymp400Ampl();  // not in current clamp: nothing
  Window_Ymp400Ampl.lfvcMode = 0;
  SetMode_Amplifier(RecordingMode::CClamp);
  SetLFVCMode_Ymp400Ampl();
  ASSERT_TRUE(Steps([] { return Unit().mode == "cc"; }));
  Window_Ymp400Ampl.lfvcMode = 4;
  SetMode_Ymp400Ampl();
  ASSERT_TRUE(Steps([] { return Unit().mode == "lfvc10"; }));
  SetMode_Amplifier(RecordingMode::OnCell);
  SetMode_Ymp400Ampl();
  ASSERT_TRUE(Steps([] { return Unit().mode == "vc"; }));
  const Lines lines = Received();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_mode cc"), 1);
  EXPECT_TRUE(InOrder(lines, {"set_mode cc", "set_mode lfvc10", "set_mode vc"}));
}

TEST_F(Ymp400Settings, NothingIsSentWithoutTheWindowOrUnderLocalControl) {
  StartAndSettle();
  // With the window hooks removed, the first setter has no window; then the driver is reset and
  // switched to local control with a window present.
  InstallWindowHooks_Ymp400Ampl({});
  Window_Ymp400Ampl.cFast = 5e-12;
  SetCFast_Ymp400Ampl();
  Reset_Ymp400Ampl();
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  WindowHooks_Ymp400Ampl h;
  h.exists = [] { return true; };
  InstallWindowHooks_Ymp400Ampl(h);
  SetCFast_Ymp400Ampl();
  SetFilter_Ymp400Ampl();
  Steps([] { return false; }, 10);
  // Every line received over the ten steps must be a get_ query, so none of the setter calls sent
  // a command.
  for (const std::string& line : Received()) EXPECT_EQ(line.rfind("get_", 0), 0u) << line;
}

TEST_F(Ymp400Settings, TheMirrorShowsWhatTheUnitReports) {
  StartAndSettle();
  // The unit finds the cell's compensation itself; the window shows it.
  AutoCSlow_Ymp400Ampl();
  // After auto C-slow the emulator reports the cell's own compensation; the panel changes add
  // range, gain, monitor and mode reports, which may take up to 2000 steps to arrive.
  Edit_Ymp400Emulator([](Ymp400Emu& unit) {
    Panel_Ymp400Emu(unit, "rsrange", "1e-5");
    Panel_Ymp400Emu(unit, "gain", "0.2");
    Panel_Ymp400Emu(unit, "vmon", "-0.055");
    Panel_Ymp400Emu(unit, "mode", "lfvc3");
  });
  const Ymp400Items& w = Window_Ymp400Ampl;
  ASSERT_TRUE(Steps([&] {
    // The reported Rs range 1e-5 shows as index 2 and mode lfvc3 as index 5.
    return w.cSlow == 22e-12 && w.rSeries == 8e6 && w.rsRange == 2 && w.vMonitor == -0.055 && w.mode == 5;
  }, 2000));
  EXPECT_EQ(w.cSlowRange, 1);  // 30 pF
  EXPECT_EQ(w.filter, 5);      // 3000 Hz
  EXPECT_EQ(w.extStim, 2);     // 20e-6, no interface
  for (int32_t item : {181, 179, 124, 37, 144}) EXPECT_TRUE(redrawn.count(item)) << item;
  // The gain reading: 0.2 mV/pA is the low range.
  EXPECT_EQ(GainItem_AmplGain.entry, 5);
  // 0.2 mV/pA is 2e8 V/A, and 1/2e8 is 5e-9.
  EXPECT_NEAR(Settings_Setup.IGain.value, 5e-9, 1e-15);
  EXPECT_EQ(Settings_Setup.CCStimScale, 1e-8);
  // An unchanged report draws nothing.
  redrawn.clear();
  // Sixty more steps with an unchanged unit must redraw no item.
  Steps([] { return false; }, 60);
  EXPECT_TRUE(redrawn.empty());
}

TEST_F(Ymp400Settings, TheItemUnderTheMouseKeepsTheUsersValue) {
  StartAndSettle();
  Window_Ymp400Ampl.cFast = 7e-12;
  // While the user is choosing in the C-fast item, reports must not overwrite it; the V-monitor
  // change proves reports are still processed, and once choosing ends C-fast takes the unit's 0.
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  activeItem = ymp400item::kCFast;
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, "vmon", "0.03"); });
  ASSERT_TRUE(Steps([] { return Window_Ymp400Ampl.vMonitor == 0.03; }));
  EXPECT_EQ(Window_Ymp400Ampl.cFast, 7e-12);
  ActiveSelectionMode_ModDialogTools = 0;
  ASSERT_TRUE(Steps([] { return Window_Ymp400Ampl.cFast == 0.0; }));
}

TEST_F(Ymp400Settings, ResetOfAnInactiveDriverWithoutAnInterfaceOnlyTouchesTheWindow) {
  // No start here, so the driver is inactive: reset restores the defaults in both state and window
  // (C-fast 0, gain 1, R-series 5e6) and sends nothing.
  ActiveState_Ymp400.cFast = 3e-12;
  ActiveState_Ymp400.gain = 5.0;
  Window_Ymp400Ampl.cFast = 3e-12;
  Reset_Ymp400Ampl();
  EXPECT_EQ(ActiveState_Ymp400.cFast, 0.0);
  EXPECT_EQ(ActiveState_Ymp400.gain, 1.0);
  EXPECT_EQ(Window_Ymp400Ampl.cFast, 0.0);
  EXPECT_EQ(Window_Ymp400Ampl.rSeries, 5e6);
  EXPECT_TRUE(Received().empty());
}

TEST_F(Ymp400Settings, ASoftResetTakesTheWindowToVoltageClamp) {
  StartAndSettle();
  modesTaken.clear();
  // Resetting a running driver sends soft_reset, and the window is then told to take whole cell.
  Reset_Ymp400Ampl();
  ASSERT_TRUE(Steps([] { return !modesTaken.empty(); })) << IsActive_Ymp400Ampl() << " " << int(ActiveState_Ymp400.mode) << " " << int(State_Amplifier.recordingMode);
  EXPECT_EQ(modesTaken.front(), RecordingMode::WholeCell);
  EXPECT_TRUE(InOrder(Received(), {"soft_reset"}));
}

// With an interface the unit's clamp mode is supervised: a mode taken from
// the unit goes through the window, whose low-frequency clamp list shows the
// unit's.
TEST_F(Ymp400Settings, TheUnitsModeIsTakenThroughTheWindow) {
  Start(InterfaceType::Jvt21);
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
  State_StimBase.noInterface = false;
  SetMode_Amplifier(RecordingMode::WholeCell);
  WindowHooks_Ymp400Ampl h;
  h.exists = [] { return true; };
  // This takeMode also applies the mode, so the program follows the unit as a real window would;
  // alerts are off so the start does not ask.
  h.takeMode = [](RecordingMode m) {
    modesTaken.push_back(m);
    SetMode_Amplifier(m);
  };
  InstallWindowHooks_Ymp400Ampl(h);
  ShowAlerts_Ymp400Ampl = false;
  ASSERT_TRUE(StartRemote());
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, "mode", "lfvc10"); });
  // lfvc10 from the panel shows as list index 4, and vc clears it back to 0.
  ASSERT_TRUE(Steps([] { return Window_Ymp400Ampl.lfvcMode == 4; }));
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, "mode", "vc"); });
  ASSERT_TRUE(Steps([] { return Window_Ymp400Ampl.lfvcMode == 0; }));
  // Five extra steps give a stray extra take the chance to show up.
  Steps([] { return false; }, 5);
  // The start's reset first, then the unit's two switches.
  EXPECT_EQ(modesTaken, (std::vector<RecordingMode>{RecordingMode::WholeCell, RecordingMode::CClamp,
                                                    RecordingMode::WholeCell}));
}

}  // namespace
}  // namespace ymp400settingstest
