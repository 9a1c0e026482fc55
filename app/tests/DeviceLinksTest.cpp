// The device links as the program installs them: on a machine without HID
// devices the configuration's BRV25 sound finds none, says so and falls back
// to silence, and the program runs on; the KYV44's tone plays on the emulated
// units and, without units, gives up after the user's (here the default's)
// retries; the serial name check alerts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/LowerHooks.h"
#include "app/tests/AppFixture.h"
#include "interface/Brv25Device.h"
#include "interface/HidRaw.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"
#include "interface/SIO.h"
#include "interface/SerialPort.h"
#include "settings/Setup.h"
#include "kyv44/Kyv44MountTable.h"
#include "settings/SetupProcs.h"
#include "shell/ModSound.h"
#include "shell/SoundDevices.h"

namespace {

// Points the HID and serial device lookups at an empty temporary folder for each test, so no
// device is found on any machine, and puts the real /sys and /dev roots back afterwards.
class DeviceLinks : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing or deleting each other's folder.
    empty = std::filesystem::temp_directory_path() / ("qb-nodevices-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    SetRoots_HidRaw(empty.string(), empty.string());
    SetRoots_SIO(empty.string(), empty.string());
    Install_LowerHooks();
    InitModule_SoundDevices();
  }
  // The sound devices are cleared and the sound and serial modules reinitialised before the roots
  // are restored and the folder is removed; the base fixture's teardown runs last.
  void TearDown() override {
    InstallDevices_SoundDevices({}, {});
    InitModule_ModSound();
    SetRoots_HidRaw("/sys", "/dev");
    SetRoots_SIO("/sys", "/dev");
    InitModule_SerialPort();
    std::filesystem::remove_all(empty);
    AppFixture::TearDown();
  }
  std::filesystem::path empty;
};

TEST_F(DeviceLinks, WithoutAToneDeviceTheBrv25SoundFallsBackToSilence) {
  EXPECT_TRUE(ShowSound_SetupProcs()) << "the BRV25 code is present, so the sound choice is offered";
  Settings_Setup.SoundMode = 1;  // the BRV25
  // With no BRV25 present, opening must post the alert, reset SoundMode to 0 and leave device type
  // 0 installed.
  OpenSound_SetupProcs();
  EXPECT_NE(Asked().find("BRV25 failed to initialize!"), std::string::npos) << Asked();
  EXPECT_EQ(Settings_Setup.SoundMode, 0);
  EXPECT_EQ(GetType_SoundDevices(), 0);
  // Starting a tone still returns true with type 0, and the periodic task and the shutdown below
  // are called with nothing open.
  EXPECT_TRUE(Start_ModSound(440.0, 0.5)) << "silent";
  EXPECT_FALSE(IsOpen_Brv25Device());
  PeriodicTask_SoundDevices();
  Shutdown_SoundDevices();
}

TEST_F(DeviceLinks, TheKyv44ToneSoundsOnTheEmulatedUnitsAndIsClosedAtTheEnd) {
  // The emulator is selected before type 3 is checked and installed;
  // SetFramework_JvtBinding(nullptr) at the end clears the framework binding.
  ASSERT_TRUE(SelectEmulator_JVT(true));
  ASSERT_TRUE(Available_SoundDevices(3));
  ASSERT_TRUE(Install_SoundDevices(3)) << Asked();
  EXPECT_EQ(GetType_SoundDevices(), 3);
  EXPECT_TRUE(Start_ModSound(1000.0, 0.5));
  EXPECT_TRUE(SoundIsOn_Kyv44Interface());
  EXPECT_TRUE(IsOn_ModSound());
  Off_ModSound();
  EXPECT_FALSE(SoundIsOn_Kyv44Interface());
  EXPECT_FALSE(IsOn_ModSound());
  Shutdown_SoundDevices();
  EXPECT_FALSE(DeviceIsOpen_Kyv44Interface());
  SetFramework_JvtBinding(nullptr);
}

TEST_F(DeviceLinks, WithoutKyv44UnitsTheToneGivesUpAfterItsRetries) {
  { std::ofstream(empty / "mounts") << "/dev/root / ext4 rw 0 0\n"; }
  // The mount table lists only the root filesystem, so no units are found and installing type 3
  // fails, which leaves type 1 rather than 0.
  SetMountTablePath_Kyv44((empty / "mounts").string());
  EXPECT_FALSE(Install_SoundDevices(3));
  EXPECT_EQ(GetType_SoundDevices(), 1);
  EXPECT_NE(Asked().find("Initializing Sound - KYV 4+4 error: "), std::string::npos) << Asked();
  EXPECT_FALSE(DeviceIsOpen_Kyv44Interface());
}

TEST_F(DeviceLinks, AnUnknownSerialPortNameIsReportedAndDisabled) {
  InitModule_SerialPort();
  EXPECT_EQ(GetPortCount_SerialPort(), 0);
  // n starts at -1 so the expected 0 shows it was written; no port named ttyUSB0 exists under the
  // empty roots.
  char name[64] = "ttyUSB0";
  int32_t n = -1;
  CheckDeviceName_SerialPort(name, n);
  EXPECT_EQ(n, 0);
  EXPECT_NE(Asked().find("Port \"ttyUSB0\" not found. Port selection disabled!"), std::string::npos) << Asked();
}

}  // namespace
