// The YMP4/OVZ4 driver against the emulated amplifier on a JVT21's digital
// lines, every wait on the emulated clock: the telegraph tables, the start
// with its link check, the board versions, the setters in remote and local
// operation, the OVZ4's refusal of current clamp, the supervision of remote
// and clamp mode, and the log file's checksum line read by an independent
// script.
#include "amplifier/tests/Ymp4Fixture.h"

#include "amplifier/AmplProcs.h"
#include "amplifier/Monitor.h"
#include "amplifier/Ymp4Ampl.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace ymp4ampltest {
namespace {

using ymp4test::Asked;
using ymp4test::Press;
// A person presses button 1 or 2 of the mode window (its items 6 and 7).
void PressInModeWindow(int32_t button) { PushAnswer_Responder({button + 5, {}}); }

// Every test starts from the same state: the headless desktop is open, the JVT21 is configured for
// a YMP4 in remote mode with board version 'B', and the driver is installed in whole-cell mode. No
// emulated amplifier answers until the test calls Attach.
class Ymp4AmplTest : public ymp4test::Ymp4Test {
 protected:
  // ASSERT_NO_FATAL_FAILURE returns from SetUp as soon as a helper's assertion fails, so the
  // driver is never started on a half-configured interface.
  void SetUp() override {
    Ymp4Test::SetUp();
    ASSERT_NO_FATAL_FAILURE(ymp4test::OpenDesktop());
    ASSERT_NO_FATAL_FAILURE(ConfigureRemote());
    StartDriver();
  }
  // Each step resets state that tests share. The driver is shut down and its module
  // re-initialised, the amplifier window record is cleared, the drivers are uninstalled, queued
  // answers are dropped, and then the desktop is closed.
  void TearDown() override {
    Shutdown_Ymp4Ampl();
    InitModule_Ymp4Ampl();
    Window_AmplProcs = AmplWindow_AmplProcs{};
    InstallDrivers_Ymp4({}, {});
    Reset_Responder();
    Close_Desktop();
    Ymp4Test::TearDown();
  }
  void Attach(char version) { ASSERT_TRUE(AttachYmp4_JvtEmu(device_, 16, version)); }
  // Amp returns a snapshot of the emulated amplifier. Editing it changes nothing until
  // SetYmp4_JvtEmu writes it back.
  Ymp4LineEmu Amp() const { return Ymp4_JvtEmu(device_); }
  // Panel acts like a person at the front panel: it reads the amplifier's state, applies `change`
  // and writes the result back in one step.
  void Panel(void (*change)(Ymp4LineEmu&)) {
    Ymp4LineEmu amp = Amp();
    change(amp);
    SetYmp4_JvtEmu(device_, amp);
  }
  // The responder is reset after a successful remote start, so later Asked counts see only the
  // test's own questions and not the start's link check.
  void StartRemote() {
    ASSERT_TRUE(Initialize_Ymp4(true, StrRef("Exit")));
    ASSERT_TRUE(IsActive_Ymp4Ampl());
    Reset_Responder();
  }
  // Supervise runs one poll. AllAdc_Monitor reads the inputs first, and the driver's periodic task
  // then works on that reading.
  static void Supervise() {
    AllAdc_Monitor();
    PeriodicTask_Ymp4();
  }
};

// Each row is one telegraphed setting (range, step) with its gain in V/A and its current-clamp
// stimulus scale. IGain is expected to be the reciprocal of the gain; for example, 2e9 V/A gives
// 5e-10.
struct GainRow {
  Ymp4EmuRange range;
  uint8_t step;
  double voltsPerAmp;
  double ccStimScale;
};

TEST_F(Ymp4AmplTest, TelegraphedGainAndFilterBecomeTheProgramsValues) {
  Attach('B');
  // The low range's six steps scale current clamp by 1e-8, and the medium and high ranges scale it
  // by 1e-10. The high range stops at step 4, which is 1e12 V/A.
  const GainRow gains[] = {
      {Ymp4EmuRange::Low, 0, 5e6, 1e-8},      {Ymp4EmuRange::Low, 1, 1e7, 1e-8},
      {Ymp4EmuRange::Low, 2, 2e7, 1e-8},      {Ymp4EmuRange::Low, 3, 5e7, 1e-8},
      {Ymp4EmuRange::Low, 4, 1e8, 1e-8},      {Ymp4EmuRange::Low, 5, 2e8, 1e-8},
      {Ymp4EmuRange::Medium, 0, 5e8, 1e-10},  {Ymp4EmuRange::Medium, 1, 1e9, 1e-10},
      {Ymp4EmuRange::Medium, 2, 2e9, 1e-10},  {Ymp4EmuRange::Medium, 3, 5e9, 1e-10},
      {Ymp4EmuRange::Medium, 4, 1e10, 1e-10}, {Ymp4EmuRange::Medium, 5, 2e10, 1e-10},
      {Ymp4EmuRange::High, 0, 5e10, 1e-10},   {Ymp4EmuRange::High, 1, 1e11, 1e-10},
      {Ymp4EmuRange::High, 2, 2e11, 1e-10},   {Ymp4EmuRange::High, 3, 5e11, 1e-10},
      {Ymp4EmuRange::High, 4, 1e12, 1e-10},
  };
  for (const GainRow& row : gains) {
    Ymp4LineEmu amp = Amp();
    amp.range = row.range;
    amp.step = row.step;
    SetYmp4_JvtEmu(device_, amp);
    AllAdc_Monitor();
    GetGain_Ymp4();
    EXPECT_DOUBLE_EQ(Settings_Setup.IGain.value, 1.0 / row.voltsPerAmp) << row.voltsPerAmp;
    EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1.0 / row.voltsPerAmp);
    EXPECT_DOUBLE_EQ(Settings_Setup.CCStimScale, row.ccStimScale) << row.voltsPerAmp;
  }
  // Filter codes 1 to 12 select the bandwidths in order, and codes 0 and 13 to 15 fall back to 100
  // kHz. For example, code 6 expects bandwidths[5], which is 3000 Hz.
  const double bandwidths[12] = {100, 300, 500, 700, 1000, 3000, 5000, 7000, 10000, 20000, 30000, 100000};
  for (uint8_t code = 0; code < 16; ++code) {
    Ymp4LineEmu amp = Amp();
    amp.filterCode = code;
    SetYmp4_JvtEmu(device_, amp);
    AllAdc_Monitor();
    GetFilter_Ymp4();
    const double expected = code >= 1 && code <= 12 ? bandwidths[code - 1] : 100000.0;
    EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, expected) << int(code);
  }
}

// Each index covers bandwidths from its threshold up to just below the next one. For example, 1999
// Hz gives index 4 and 2000 Hz gives index 5. Everything below 200 Hz gives 0, and everything from
// 50000 Hz up gives 11.
TEST(Ymp4Ampl, BandwidthToFilterEdges) {
  const struct {
    double hz;
    uint8_t index;
  } rows[] = {{199.9, 0}, {200, 1}, {599, 2}, {799.9, 3}, {800, 4},   {1999, 4},  {2000, 5},
              {7999, 7},  {8000, 8}, {14999, 8}, {15000, 9}, {49999, 10}, {50000, 11}, {1e6, 11}};
  for (const auto& r : rows) EXPECT_EQ(BandwidthToFilter_Ymp4Ampl(r.hz), r.index) << r.hz;
}

// The panel starts at mode code 1, so the test can see the remote start switch it to code 2. A
// working link is started without any question.
TEST_F(Ymp4AmplTest, RemoteStartChecksTheLinkAndSetsVoltageClamp) {
  Attach('B');
  Panel([](Ymp4LineEmu& a) { a.modeCode = 1; });
  StartRemote();
  const Ymp4LineEmu amp = Amp();
  EXPECT_TRUE(amp.remote);
  EXPECT_EQ(amp.modeCode, 2) << "voltage clamp after the link check";
  EXPECT_EQ(amp.ignored, 0);
  EXPECT_EQ(Settings_Setup.AmplVersion, 'B');
  EXPECT_TRUE(Asked_Responder().empty());
  // Shutting the hardware down clears the remote flag, which hands the amplifier back to its front
  // panel.
  ShutdownHardware_Ymp4();
  EXPECT_FALSE(Amp().remote) << "handed back to local operation";
}

struct VersionRow {
  char emulated;
  char found;
};

// AmplVersion is preset to 'B' for every row, so 'A' and 'D' must come from the amplifier itself.
// The panel is moved to High range, step 2 after the start, and detection must leave range, step,
// mode and remote as it found them.
TEST_F(Ymp4AmplTest, BoardVersionByEchoOrGainProbeAndSettingsPutBack) {
  for (const VersionRow row : {VersionRow{'A', 'A'}, VersionRow{'B', 'B'}, VersionRow{'D', 'D'}}) {
    Attach(row.emulated);
    Settings_Setup.AmplVersion = 'B';
    StartRemote();
    Panel([](Ymp4LineEmu& a) {
      a.range = Ymp4EmuRange::High;
      a.step = 2;
    });
    EXPECT_EQ(GetBoardVersion_Ymp4Ampl(), row.found) << row.emulated;
    const Ymp4LineEmu amp = Amp();
    EXPECT_EQ(amp.range, Ymp4EmuRange::High) << row.emulated;
    EXPECT_EQ(amp.step, 2);
    EXPECT_EQ(amp.modeCode, 2);
    EXPECT_TRUE(amp.remote);
  }
}

// A "Y4Board.On" switch file holding "A" decides the version. The unchanged command count shows
// that nothing went down the lines.
TEST_F(Ymp4AmplTest, BoardVersionFromTheSwitchFileSendsNothing) {
  Attach('B');
  StartRemote();
  Switch("Y4Board.On", "A");
  const int32_t before = Amp().commands;
  EXPECT_EQ(GetBoardVersion_Ymp4Ampl(), 'A');
  EXPECT_EQ(Amp().commands, before);
}

// No amplifier is attached here. After three failed questions the default answer lets the start
// succeed with the driver inactive. Each later start takes one queued press: button 1 is Exit and
// button 2 is Demo.
TEST_F(Ymp4AmplTest, SilentAmplifierIsAskedThriceThenTheProgramGoesOn) {
  // Without an amplifier the input only echoes the outputs: remote is never
  // confirmed.
  EXPECT_TRUE(Initialize_Ymp4(true, StrRef("Exit")));
  EXPECT_FALSE(IsActive_Ymp4Ampl());
  EXPECT_EQ(Asked("YMP4 communication failed!"), 3);
  EXPECT_TRUE(jvttest::NotebookHas("running without amplifier control"));

  Reset_Responder();
  Press(1);
  EXPECT_FALSE(Initialize_Ymp4(true, StrRef("Exit"))) << "Exit ends the start";
  Press(2);
  EXPECT_TRUE(Initialize_Ymp4(true, StrRef("Exit"))) << "Demo goes on";
  EXPECT_FALSE(IsActive_Ymp4Ampl());
}

// 2500 Hz falls between the 2000 Hz and 8000 Hz thresholds, so it takes index 5. The filter code
// sent is index + 1, which is 6, and the setting is rewritten to the 3 kHz actually set. Gain
// index 16 is high range, step 2, which is 2e11 V/A.
TEST_F(Ymp4AmplTest, SettersSendWhatTheProgramAsks) {
  Attach('B');
  StartRemote();
  Settings_Setup.Bandwidth.value = 2500.0;
  SetFilter_Ymp4();
  EXPECT_EQ(Amp().filterCode, 6) << "3 kHz, index 5";
  EXPECT_DOUBLE_EQ(Settings_Setup.Bandwidth.value, 3000.0);
  Window_AmplProcs.built = true;
  Lists_Ymp4Ampl.gainIndex = 16;
  SetGain_Ymp4();
  EXPECT_EQ(Amp().range, Ymp4EmuRange::High);
  EXPECT_EQ(Amp().step, 2);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.defaultValue, 1.0 / 2e11);
  SetMode_Amplifier(RecordingMode::CClamp);
  SetMode_Ymp4();
  EXPECT_EQ(Amp().modeCode, 4) << "CC+Comm";
  EXPECT_FALSE(jvttest::NotebookHas("Mode could not be set"));
}

// With board version 'D' the driver refuses current clamp before sending anything. The command
// count and mode code stay as the start left them, and only the notebook records the refusal.
TEST_F(Ymp4AmplTest, Ovz4RefusesCurrentClamp) {
  Attach('D');
  Settings_Setup.AmplVersion = 'D';
  StartRemote();
  const int32_t before = Amp().commands;
  SetMode_Amplifier(RecordingMode::CClamp);
  SetMode_Ymp4();
  EXPECT_EQ(Amp().commands, before) << "nothing sent";
  EXPECT_EQ(Amp().modeCode, 2);
  EXPECT_TRUE(jvttest::NotebookHas("Error: OVZ4 cannot be set to CC-mode."));
}

// In local operation (Initialize_Ymp4 with false) the setters send nothing. The supervision still
// compares modes: panel code 2 agrees with whole cell, so nothing is asked. Code 4 brings up the
// mode window, and with no answer queued its default makes the program follow the amplifier.
TEST_F(Ymp4AmplTest, LocalModelSendsNothingButStillWatchesTheMode) {
  Attach('B');
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Local);
  ASSERT_TRUE(Initialize_Ymp4(false, StrRef("Exit")));
  ASSERT_TRUE(IsActive_Ymp4Ampl());
  Reset_Responder();
  const int32_t before = Amp().commands;
  Settings_Setup.Bandwidth.value = 300.0;
  SetFilter_Ymp4();
  SetMode_Amplifier(RecordingMode::CClamp);
  SetMode_Ymp4();
  EXPECT_EQ(Amp().commands, before);
  SetMode_Amplifier(RecordingMode::WholeCell);
  Supervise();
  EXPECT_TRUE(Asked_Responder().empty()) << "no remote check, the modes agree";
  Panel([](Ymp4LineEmu& a) { a.modeCode = 4; });
  Supervise();
  EXPECT_EQ(Asked("\"CC+Comm\""), 1) << "the mode window asks";
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp) << "the default takes the amplifier's mode";
}

// The monitor reads code 6 and the panel is back at 2 before the periodic task runs. A reading
// that is unknown once raises no question and leaves the driver active.
TEST_F(Ymp4AmplTest, ModeReadingUnknownForAMomentRaisesNoAlert) {
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 6; });
  AllAdc_Monitor();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 2; });
  PeriodicTask_Ymp4();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_TRUE(IsActive_Ymp4Ampl());
}

// Code 0 cannot be followed, so the question has no default. Left unanswered three times, it
// deactivates the driver and leaves the program's mode unchanged.
TEST_F(Ymp4AmplTest, IllegalModeAsksWithoutDefaultAndEndsUnanswered) {
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 0; });
  Supervise();
  EXPECT_EQ(Asked("You must set the YMP4 to \"VC\" or \"CC_Comm\""), 3);
  EXPECT_FALSE(IsActive_Ymp4Ampl());
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
}

// Break in the mode window leads to a second alert, the one holding "Always syncronize", where
// button 1 is Ignore. After Ignore, later polls neither ask nor follow code 5.
TEST_F(Ymp4AmplTest, IgnoreStopsTheSupervisionUntilTheNextLinkCheck) {
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 5; });
  PressInModeWindow(1);  // Break
  Press(1);              // Ignore
  Supervise();
  EXPECT_TRUE(IgnoresMode_Ymp4Ampl());
  EXPECT_EQ(Asked("Always syncronize"), 1);
  Reset_Responder();
  Supervise();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
}

// After Always Sync the program follows every change without asking. Code 5 gives current clamp
// with FastCCMode set, and code 1 gives whole cell with SearchMode set.
TEST_F(Ymp4AmplTest, AlwaysSyncFollowsTheAmplifierInSilence) {
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 5; });
  PressInModeWindow(1);  // Break
  Press(2);              // Always Sync
  Supervise();
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  EXPECT_TRUE(FastCCMode_Ymp4Ampl);
  Reset_Responder();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 1; });
  Supervise();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  EXPECT_TRUE(SearchMode_Ymp4Ampl);
}

// A protocol's command text may switch the amplifier and the program one
// after the other: meanwhile the supervision neither asks nor follows.
TEST_F(Ymp4AmplTest, TheModeIsLeftAloneWhileAProtocolsCommandTextPlays) {
  // The hook must be a lambda without captures, so its state lives in a static. That static is set
  // back to true on every run. While the hook reports true, code 5 is neither asked about nor
  // followed. The hooks are removed at the end so later tests poll normally.
  static bool playing = true;
  playing = true;
  Hooks_Ymp4Ampl hooks;
  hooks.executingMacroText = [] { return playing; };
  InstallHooks_Ymp4Ampl(hooks);
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.modeCode = 5; });
  Supervise();
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  playing = false;
  PressInModeWindow(1);  // Break
  Press(2);              // Always Sync
  Supervise();
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  InstallHooks_Ymp4Ampl({});
}

// Unanswered, the remote question takes its default and sets remote again. In the second round
// button 1, Deactivate, stops the driver and leaves the amplifier local.
TEST_F(Ymp4AmplTest, LostRemoteIsAskedAndSetAgain) {
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.remote = false; });
  Supervise();
  EXPECT_EQ(Asked("The YMP4 is not in REMOTE mode anymore!"), 1);
  EXPECT_TRUE(Amp().remote) << "the default sets remote again";
  EXPECT_TRUE(IsActive_Ymp4Ampl());

  Reset_Responder();
  Panel([](Ymp4LineEmu& a) { a.remote = false; });
  Press(1);  // Deactivate
  Supervise();
  EXPECT_FALSE(IsActive_Ymp4Ampl());
  EXPECT_FALSE(Amp().remote);
}

// Set Local is accepted once. The three further polls do not ask again, yet a mode change is still
// followed.
TEST_F(Ymp4AmplTest, SetLocalIsNotAskedAgainAtEveryPoll) {
  Attach('B');
  StartRemote();
  Panel([](Ymp4LineEmu& a) { a.remote = false; });
  Press(2);  // Set Local
  Supervise();
  EXPECT_FALSE(Amp().remote);
  EXPECT_TRUE(IsActive_Ymp4Ampl());
  for (int i = 0; i < 3; ++i) Supervise();
  EXPECT_EQ(Asked("The YMP4 is not in REMOTE mode anymore!"), 1);
  Panel([](Ymp4LineEmu& a) { a.modeCode = 4; });
  Supervise();
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp) << "the mode is still watched";
}

// With no AD board configured, the start fails before any command is sent and names the board as
// unknown.
TEST_F(Ymp4AmplTest, NoInterfaceConfiguredRefusesTheStart) {
  Attach('B');
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::None);
  EXPECT_FALSE(Initialize_Ymp4(true, StrRef("Exit")));
  EXPECT_TRUE(jvttest::NotebookHas("unknown AD-board."));
  EXPECT_EQ(Amp().commands, 0);
}

// Once the interface is closed, the next periodic task deactivates the driver. After that, the
// setters send nothing.
TEST_F(Ymp4AmplTest, ClosedInterfaceDeactivatesTheDriver) {
  Attach('B');
  StartRemote();
  Shutdown_JVT();
  PeriodicTask_Ymp4();
  EXPECT_FALSE(IsActive_Ymp4Ampl());
  const int32_t before = Amp().commands;
  Settings_Setup.Bandwidth.value = 300.0;
  SetFilter_Ymp4();
  EXPECT_EQ(Amp().commands, before);
}

// The emulation wires DA 0 only to AD 0, so AD 1 measures no stimulus. The measured V-monitor gain
// goes to the notebook and the question is asked three times, yet the start still succeeds.
TEST_F(Ymp4AmplTest, WrongStimulusPathIsToldAndTheStartGoesOn) {
  Attach('B');
  Settings_Setup.VoltageIn = 1;  // AD 1 hears nothing of DA 0
  ASSERT_TRUE(Initialize_Ymp4(true, StrRef("Exit")));
  EXPECT_TRUE(jvttest::NotebookHas("gain [V-monitor] = "));
  EXPECT_EQ(Asked("ADC[1] is not connected to \"Vcomm MONITOR\"."), 3);
  EXPECT_TRUE(IsActive_Ymp4Ampl());
}

// With "Y4Debug.On" every word sent and decoded is written to the notebook
// as 16 binary digits after its step's label.
TEST_F(Ymp4AmplTest, DebugTraceShowsEachWordInBinary) {
  // The switch file exists before the start, so the trace covers the start's own words as well.
  std::ofstream(folder_ / "Y4Debug.On") << "\n";
  Attach('B');
  StartRemote();
  AllAdc_Monitor();
  GetGain_Ymp4();
  // The size check keeps substr inside the line. A label passes only if exactly 16 characters
  // after it are all 0 or 1.
  const auto binaryAfter = [](const std::string& label) {
    for (const std::string& line : jvttest::Notebook()) {
      const size_t at = line.find(label);
      if (at == std::string::npos || line.size() < at + label.size() + 16) continue;
      const std::string word = line.substr(at + label.size(), 16);
      if (word.find_first_not_of("01") == std::string::npos) return true;
    }
    return false;
  };
  for (const char* label : {"YMP4 - In status: ", "YMP4 - SetRemote: ", "YMP4 - GetRemote: ", "YMP4 - SetMode  : ",
                            "YMP4 - GetGain  : "}) {
    EXPECT_TRUE(binaryAfter(label)) << label;
  }
  EXPECT_TRUE(jvttest::NotebookHas(" -> ")) << "a decoded word shows its field";
}

TEST_F(Ymp4AmplTest, LogCarriesAChecksumAnIndependentReaderAccepts) {
  Attach('D');
  Settings_Setup.AmplVersion = 'D';
  // The "Y4Protocol.On" switch makes the driver write Y4Protocol.txt in folder_. The file is read
  // only after Shutdown_Ymp4 has ended the driver.
  Switch("Y4Protocol.On");
  StartRemote();
  SetMode_Amplifier(RecordingMode::CClamp);
  SetMode_Ymp4();
  Shutdown_Ymp4();
  const std::string path = (folder_ / "Y4Protocol.txt").string();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("   YMP4 initialization..."), std::string::npos) << "the OVZ4's name is fixed in messages only";
  EXPECT_NE(text.str().find("   Error: OVZ4 cannot be set to CC-mode."), std::string::npos);
  // The log path is wrapped in single quotes for the shell. Only the script's first line, up to 63
  // characters, is compared.
  const std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/amplifier/tests/y4_log_crc.py '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char answer[64] = {};
  const bool read = std::fgets(answer, sizeof answer, pipe) != nullptr;
  ::pclose(pipe);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(answer), "ok\n");
}

}  // namespace
}  // namespace ymp4ampltest
