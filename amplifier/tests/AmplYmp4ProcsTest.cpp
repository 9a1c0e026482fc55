// The amplifier window's YMP4 procedures against the emulated YMP4 on a
// JVT21's digital lines: the gain limits of a recording-mode change to
// current clamp, the gain steps, the current filter and its current-clamp
// limit, the search and fast current-clamp switches.
#include "amplifier/tests/Ymp4Fixture.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Ymp4Ampl.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Codes the emulated YMP4 reports in `modeCode`: search, voltage clamp, and the two current-clamp
// settings, where `kCCFast` is expected once `FastCCMode_Ymp4Ampl` is set.
constexpr uint8_t kSearch = 1, kVC = 2, kCCComm = 4, kCCFast = 5;

class AmplYmp4Procs : public ymp4test::Ymp4Test {
 protected:
  // The gain source is set before `StartDriver`. The window and gain items are reset and marked
  // built last, because the procedures act only on built items.
  void SetUp() override {
    Ymp4Test::SetUp();
    ASSERT_NO_FATAL_FAILURE(ymp4test::OpenDesktop());
    ASSERT_NO_FATAL_FAILURE(ConfigureRemote());
    Settings_Setup.IGain.source = 16;
    StartDriver();
    InstallWindowHooks_AmplProcs({});
    Window_AmplProcs = AmplWindow_AmplProcs{};
    Window_AmplProcs.built = true;
    GainItem_AmplGain = AmplGainItem{};
    GainItem_AmplGain.built = true;
    jvttest::Notebook().clear();
  }
  // The driver is shut down and its module re-initialised before the drivers, responder and
  // desktop go. That way the next test attaches a fresh emulator.
  void TearDown() override {
    Shutdown_Ymp4Ampl();
    InitModule_Ymp4Ampl();
    Window_AmplProcs = AmplWindow_AmplProcs{};
    GainItem_AmplGain = AmplGainItem{};
    InstallDrivers_Ymp4({}, {});
    Reset_Responder();
    Close_Desktop();
    Ymp4Test::TearDown();
  }
  // The configured version must match the emulated one; initialisation must succeed and leave the
  // driver active. Then the responder is reset for the test's own steps.
  void StartRemote(char version) {
    ASSERT_TRUE(AttachYmp4_JvtEmu(device_, 16, version));
    Settings_Setup.AmplVersion = version;
    ASSERT_TRUE(Initialize_Ymp4(true, StrRef("Exit")));
    ASSERT_TRUE(IsActive_Ymp4Ampl());
    Reset_Responder();
  }
  Ymp4LineEmu Amp() const { return Ymp4_JvtEmu(device_); }
  // The user chooses gain list entry `entry` in voltage clamp.
  void ChooseGain(int32_t entry) {
    GainItem_AmplGain.entry = entry;
    ApplyListGain_AmplProcs();
  }
  // Setting the mode alone sends nothing to the amplifier; `ActivateYmp4Mode_AmplProcs` carries
  // the change to it.
  static void ToMode(RecordingMode mode) {
    SetMode_Amplifier(mode);
    ActivateYmp4Mode_AmplProcs();
  }
};

// Each row is a version, the gain entry chosen in voltage clamp, the entry left after switching to
// current clamp, and the emulator's range and step. For example, version B moves 15 or 18 down to
// 12, while version A moves 2 up to 7.
TEST_F(AmplYmp4Procs, CurrentClampKeepsTheGainOutOfTheRangesItCannotUse) {
  const struct {
    char version;
    int32_t before, after;
    Ymp4EmuRange range;
    uint8_t step;
  } rows[] = {
      {'B', 15, 12, Ymp4EmuRange::Medium, 5}, {'B', 18, 12, Ymp4EmuRange::Medium, 5},
      {'B', 9, 9, Ymp4EmuRange::Medium, 2},   {'B', 2, 2, Ymp4EmuRange::Low, 2},
      {'A', 2, 7, Ymp4EmuRange::Medium, 0},   {'A', 12, 12, Ymp4EmuRange::Medium, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(1, r.version) + " entry " + std::to_string(r.before));
    ASSERT_NO_FATAL_FAILURE(StartRemote(r.version));
    ToMode(RecordingMode::WholeCell);
    ChooseGain(r.before);
    ToMode(RecordingMode::CClamp);
    EXPECT_EQ(GainItem_AmplGain.entry, r.after);
    const Ymp4LineEmu amp = Amp();
    EXPECT_EQ(amp.range, r.range);
    EXPECT_EQ(amp.step, r.step);
    EXPECT_EQ(amp.modeCode, kCCComm) << "the mode is sent";
    // Each row restarts the driver so the next `StartRemote` attaches an emulator of the row's
    // version.
    Shutdown_Ymp4Ampl();
    InitModule_Ymp4Ampl();
  }
}

// In voltage clamp, filter index 8 sends filter code 9 and stores 10 kHz with no warning. In
// current clamp, index 10 is pulled back to 6, which sends code 7 and stores 5 kHz with a notebook
// warning.
TEST_F(AmplYmp4Procs, TheFilterIsSentAndHeldAtFiveKilohertzInCurrentClamp) {
  ASSERT_NO_FATAL_FAILURE(StartRemote('B'));
  Window_AmplProcs.filter2Index = 8;
  SetYmp4Filter_AmplProcs();
  EXPECT_EQ(Amp().filterCode, 9);
  EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, 10000.0);
  EXPECT_FALSE(jvttest::NotebookHas("5kHz"));

  ChooseGain(9);
  Window_AmplProcs.filter2Index = 10;
  ToMode(RecordingMode::CClamp);
  EXPECT_EQ(Window_AmplProcs.filter2Index, 6);
  EXPECT_EQ(Lists_Ymp4Ampl.filterIndex, 6);
  EXPECT_EQ(Amp().filterCode, 7);
  EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, 5000.0);
  EXPECT_TRUE(jvttest::NotebookHas("The YMP4 current bandwidth must be 5kHz or lower in CC-mode!"));

  // A local amplifier's front panel sets the filter: the list goes back.
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  // The command count proves a local amplifier is sent nothing while the list returns to index 6.
  const int32_t commands = Amp().commands;
  Window_AmplProcs.filter2Index = 2;
  SetYmp4Filter_AmplProcs();
  EXPECT_EQ(Window_AmplProcs.filter2Index, 6);
  EXPECT_EQ(Amp().commands, commands);
}

TEST_F(AmplYmp4Procs, SearchModeIsOnlyForVoltageClamp) {
  ASSERT_NO_FATAL_FAILURE(StartRemote('B'));
  SearchMode_Ymp4Ampl = true;
  SetSearchMode_AmplProcs();
  EXPECT_EQ(Amp().modeCode, kSearch);
  SearchMode_Ymp4Ampl = false;
  SetSearchMode_AmplProcs();
  EXPECT_EQ(Amp().modeCode, kVC);

  // Entry 9 is one that version B keeps in current clamp, so the mode change leaves the gain
  // alone.
  ChooseGain(9);
  ToMode(RecordingMode::CClamp);
  // In current clamp, a search request is cleared and logged, and no command is sent.
  const int32_t commands = Amp().commands;
  SearchMode_Ymp4Ampl = true;
  SetSearchMode_AmplProcs();
  EXPECT_FALSE(SearchMode_Ymp4Ampl);
  EXPECT_EQ(Amp().commands, commands);
  EXPECT_EQ(Amp().modeCode, kCCComm);
  EXPECT_TRUE(jvttest::NotebookHas("  ## Search mode only for voltage-clamp modes ## "));
}

TEST_F(AmplYmp4Procs, FastCurrentClampIsSentInCurrentClamp) {
  ASSERT_NO_FATAL_FAILURE(StartRemote('B'));
  // In voltage clamp the fast flag sends nothing. Entering current clamp then sends the fast code,
  // and clearing the flag sends `kCCComm`.
  const int32_t commands = Amp().commands;
  FastCCMode_Ymp4Ampl = true;
  SetCCSpeed_AmplProcs();
  EXPECT_EQ(Amp().commands, commands) << "nothing to send in voltage clamp";
  EXPECT_EQ(Amp().modeCode, kVC);
  ChooseGain(9);
  ToMode(RecordingMode::CClamp);
  EXPECT_EQ(Amp().modeCode, kCCFast);
  FastCCMode_Ymp4Ampl = false;
  SetCCSpeed_AmplProcs();
  EXPECT_EQ(Amp().modeCode, kCCComm);
}

// Stepping up from entry 5 lands on 7 (Medium range, step 0), and stepping back down gives Low
// range, step 5. For a local amplifier, the command count shows nothing is sent.
TEST_F(AmplYmp4Procs, GainStepsReachTheAmplifier) {
  ASSERT_NO_FATAL_FAILURE(StartRemote('B'));
  ChooseGain(5);
  StepGain_AmplProcs(true);
  EXPECT_EQ(GainItem_AmplGain.entry, 7) << "the separator is skipped";
  EXPECT_EQ(Amp().range, Ymp4EmuRange::Medium);
  EXPECT_EQ(Amp().step, 0);
  StepGain_AmplProcs(false);
  EXPECT_EQ(Amp().range, Ymp4EmuRange::Low);
  EXPECT_EQ(Amp().step, 5);
  // A local amplifier's gain is its front panel's.
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  const int32_t commands = Amp().commands;
  StepGain_AmplProcs(true);
  EXPECT_EQ(Amp().commands, commands);
}

}  // namespace
