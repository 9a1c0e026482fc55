// Batch communication from the General pane: modes change only through
// off, the options and connections only while it is off, the lists of
// connections and target follow "Polling", logging follows its checkbox;
// and the partner switches that cannot bring their part up leave it off,
// while each turned on and off again leaves nothing behind.
#include "setupwin/SetupBatch.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "echem/SECMGlobal.h"
#include "platform/Desktop.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "setupwin/SetupDialog.h"
#include "solutions/SerialWindow.h"

#include <utility>
#include <vector>

namespace setupwintest {
namespace {

class SetupBatchTest : public SetupWinTest {
 protected:
  void SetUp() override {
    SetupWinTest::SetUp();
    const std::string folder = InFolder("batch") + "/";
    std::filesystem::create_directories(folder);
    Assign_Strings(Settings_Setup.BatchCommPath, StrRef(std::string_view(folder)));
    Settings_Setup.BatchCommKind = 0;
    Settings_Setup.BatchCommSync = Settings_Setup.BatchCommPolling = false;
    Settings_Setup.BatchCommAddresses = Settings_Setup.BatchCommTarget = 0;
  }
  void TearDown() override {
    Close_QBComm();
    Settings_Setup.BatchCommKind = 0;
    InstallHooks_SetupPartners(Hooks_SetupPartners{});
    SetupWinTest::TearDown();
  }
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
};

TEST_F(SetupBatchTest, TheReceiverMustBeTurnedOffBeforeItBecomesASender) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneGeneral");
  Play("S BatchComm 1 (0)");
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
  ASSERT_TRUE(BatchActive_QBComm) << "the receiver runs";
  Play("S BatchComm 2 (0)");
  EXPECT_TRUE(AskedAbout("Batch Communication must be turned off before switching mode!"));
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
  EXPECT_TRUE(BatchActive_QBComm) << "and keeps running";
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[18]->ValueRef), 1) << "the list shows the receiver again";
  Play("S BatchComm 1 (0)");
  EXPECT_TRUE(BatchActive_QBComm) << "choosing the receiver again keeps it running";
  Play("S BatchComm 0 (0)");
  EXPECT_EQ(Settings_Setup.BatchCommKind, 0);
  EXPECT_FALSE(BatchActive_QBComm);
  Play("S BatchComm 2 (0)");
  EXPECT_EQ(Settings_Setup.BatchCommKind, 2) << "through off the sender is allowed";
}

TEST_F(SetupBatchTest, OptionsAndConnectionsChangeOnlyWhileOff) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneGeneral");
  EXPECT_FALSE(Shown(20));
  Play("S BatchComm 0 (2)");
  EXPECT_TRUE(Settings_Setup.BatchCommPolling);
  EXPECT_FALSE(Settings_Setup.BatchCommSync);
  EXPECT_TRUE(Shown(20)) << "polling shows the connections";
  EXPECT_FALSE(Shown(21)) << "one connection has no target to choose";
  Play("S BatchAddresses 1");
  EXPECT_EQ(Settings_Setup.BatchCommAddresses, 1);
  EXPECT_TRUE(Shown(21));
  Play("S BatchComm 1 (2)");
  ASSERT_EQ(Settings_Setup.BatchCommKind, 1);
  Play("S BatchComm 1 (3)");
  EXPECT_TRUE(AskedAbout("Batch Communication must be turned off before changing properties!"));
  EXPECT_FALSE(Settings_Setup.BatchCommSync);
  EXPECT_EQ(*static_cast<uint16_t*>(W().Items[18]->AuxRef), 2) << "the check marks stay as they were";
  Reset_Responder();
  Play("S BatchAddresses 3");
  EXPECT_TRUE(AskedAbout("Batch Communication must be turned off before changing properties!"));
  EXPECT_EQ(Settings_Setup.BatchCommAddresses, 1);
}

TEST_F(SetupBatchTest, AnImagingPartnerLocksTheList) {
  Settings_Setup.ImagingKind = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneGeneral");
  Play("S BatchComm 1 (0)");
  Settings_Setup.ImagingKind = 0;
  EXPECT_TRUE(AskedAbout("Imaging must be turned off before changing Batch Communication!"));
  EXPECT_EQ(Settings_Setup.BatchCommKind, 0);
  EXPECT_FALSE(BatchActive_QBComm);
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[18]->ValueRef), 0);
}

TEST_F(SetupBatchTest, UntickedLoggingStopsTheNotebookLines) {
  Settings_Setup.BatchCommNoWrite = false;
  WriteToTermIO_BatchComm = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneGeneral");
  Play("S BatchLogging FALSE");
  EXPECT_TRUE(Settings_Setup.BatchCommNoWrite);
  EXPECT_FALSE(WriteToTermIO_BatchComm);
}

TEST(SetupBatchTarget, TheTargetIsAlwaysOneOfTheConnections) {
  const struct {
    uint8_t addresses, target, addressesAfter, targetAfter;
  } cases[] = {{0, 0, 0, 0}, {1, 2, 1, 2}, {1, 3, 2, 3}, {0, 4, 3, 4}, {3, 9, 3, 4}, {7, 1, 3, 1}};
  for (const auto& c : cases) {
    uint8_t addresses = c.addresses, target = c.target;
    CorrectTarget_SetupBatch(addresses, target);
    EXPECT_EQ(addresses, c.addressesAfter) << int(c.addresses) << "/" << int(c.target);
    EXPECT_EQ(target, c.targetAfter) << int(c.addresses) << "/" << int(c.target);
    EXPECT_LE(target, addresses + 1);
  }
}

TEST_F(SetupBatchTest, APartThatCannotAllocateStaysOff) {
  static int32_t lockInCalls = 0, spectroscopyOn = 0;
  lockInCalls = spectroscopyOn = 0;
  Hooks_SetupPartners hooks;
  hooks.lockIn = [](bool on) { ++lockInCalls; return !on; };
  hooks.spectroscopy = [](bool on) { spectroscopyOn += on ? 1 : -1; return true; };
  InstallHooks_SetupPartners(hooks);
  Settings_Setup.LockInOn = Settings_Setup.SpectroscopyOn = false;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneHardware");
  Play("S LockIn 1");
  EXPECT_TRUE(AskedAbout("LockIn could not be activated: allocation error!"));
  EXPECT_FALSE(Settings_Setup.LockInOn);
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[43]->ValueRef), 0) << "the list shows off";
  EXPECT_EQ(lockInCalls, 2) << "tried, then taken down again";
  Play("S Chirp 1");
  EXPECT_TRUE(Settings_Setup.SpectroscopyOn);
  Play("S Chirp 0");
  EXPECT_FALSE(Settings_Setup.SpectroscopyOn);
  EXPECT_EQ(spectroscopyOn, 0) << "brought up once and down once";
}

// The windows there are (hidden ones too) with whether each is shown, and
// the number of this process's open files.
std::vector<std::pair<int32_t, bool>> Windows() {
  std::vector<std::pair<int32_t, bool>> windows;
  for (int32_t w = NextWindow_Desktop(0); w != 0; w = NextWindow_Desktop(w)) windows.emplace_back(w, IsVisible_Desktop(w));
  return windows;
}
int32_t OpenFiles() {
  int32_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
  return n;
}

// Each partner switch turned on and then off again: the part comes up, its
// own procedure is last called to go down, the switch reads off, and no
// window and no open file is left over (the sanitizers see the rest).
TEST_F(SetupBatchTest, EachPartnerSwitchedOnAndOffLeavesNothingBehind) {
  static int32_t last = 0;
  Hooks_SetupPartners hooks;
  hooks.lockIn = hooks.spectroscopy = [](bool on) {
    last = on ? 1 : -1;
    return true;
  };
  hooks.photometryOff = [] { last = -1; };
  InstallHooks_SetupPartners(hooks);
  Settings_Setup.LockInOn = Settings_Setup.SpectroscopyOn = Settings_Setup.SECM = false;
  Settings_Setup.PhotoKind = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneHardware");
  const struct {
    const char* on;
    const char* off;
    bool hooked;  // the part comes up and goes down through a procedure
    bool (*isOn)();
  } cases[] = {
      {"S LockIn 1", "S LockIn 0", true, [] { return Settings_Setup.LockInOn; }},
      {"S Chirp 1", "S Chirp 0", true, [] { return Settings_Setup.SpectroscopyOn; }},
      {"S Photo 2", "S Photo 0", true, [] { return Settings_Setup.PhotoKind != 0; }},
      {"S Murovelde 1", "S Murovelde 0", false, [] { return Settings_Setup.SECM || MurovIsActive_SECMGlobal; }},
  };
  for (const auto& c : cases) {
    const auto windows = Windows();
    const int32_t files = OpenFiles();
    last = 0;
    Play(c.on);
    RunLoop();
    EXPECT_TRUE(c.isOn()) << c.on;
    Play(c.off);
    RunLoop();
    EXPECT_FALSE(c.isOn()) << c.on;
    if (c.hooked) {
      EXPECT_EQ(last, -1) << c.on;
    }
    EXPECT_EQ(Windows(), windows) << c.on;
    EXPECT_EQ(OpenFiles(), files) << c.on;
    EXPECT_TRUE(W().Visible) << c.on;
  }
}

// The serial port switched off closes the "Serial Port Configuration"
// window its switching on opened: no window is left for a port that is off.
TEST_F(SetupBatchTest, TheSerialPortSwitchedOffClosesItsWindow) {
  Settings_Setup.SerialOn = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  Configure_SerialWindow();
  ASSERT_TRUE(Dialog_SerialWindow.Visible);
  Open_SetupDialog();
  RunLoop();
  Play("S PaneHardware");
  Play("S SerialIO 0");
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
  EXPECT_FALSE(Dialog_SerialWindow.Visible);
  EXPECT_TRUE(W().Visible) << "nothing to configure: the window stays";
  Shutdown_SerialWindow();
}

// A light source chosen opens its window once the Configuration window is done.
TEST_F(SetupBatchTest, AChosenLightSourceOpensThePhotometryWindowAfterDone) {
  static int32_t opened = 0;
  opened = 0;
  Hooks_SetupPartners hooks;
  hooks.configurePhotometry = [] { ++opened; };
  InstallHooks_SetupPartners(hooks);
  Settings_Setup.PhotoKind = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneHardware");
  Play("S Photo 2");
  EXPECT_EQ(Settings_Setup.PhotoKind, 2);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(W().Visible) << "the Configuration window is done";
}

}  // namespace
}  // namespace setupwintest
