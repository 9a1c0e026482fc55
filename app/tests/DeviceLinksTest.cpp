// The device links as the program installs them: on a machine without HID
// devices the configuration's BRV25 sound finds none, says so and falls back
// to silence, and the program runs on; the serial name check alerts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/LowerHooks.h"
#include "app/tests/AppFixture.h"
#include "interface/Brv25Device.h"
#include "interface/HidRaw.h"
#include "interface/SIO.h"
#include "interface/SerialPort.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/ModSound.h"
#include "shell/SoundDevices.h"

namespace {

class DeviceLinks : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    empty = std::filesystem::temp_directory_path() / ("qb-nodevices-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    SetRoots_HidRaw(empty.string(), empty.string());
    SetRoots_SIO(empty.string(), empty.string());
    Install_LowerHooks();
    InitModule_SoundDevices();
  }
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
  OpenSound_SetupProcs();
  EXPECT_NE(Asked().find("BRV25 failed to initialize!"), std::string::npos) << Asked();
  EXPECT_EQ(Settings_Setup.SoundMode, 0);
  EXPECT_EQ(GetType_SoundDevices(), 0);
  EXPECT_TRUE(Start_ModSound(440.0, 0.5)) << "silent";
  EXPECT_FALSE(IsOpen_Brv25Device());
  PeriodicTask_SoundDevices();
  Shutdown_SoundDevices();
}

TEST_F(DeviceLinks, AnUnknownSerialPortNameIsReportedAndDisabled) {
  InitModule_SerialPort();
  EXPECT_EQ(GetPortCount_SerialPort(), 0);
  char name[64] = "ttyUSB0";
  int32_t n = -1;
  CheckDeviceName_SerialPort(name, n);
  EXPECT_EQ(n, 0);
  EXPECT_NE(Asked().find("Port \"ttyUSB0\" not found. Port selection disabled!"), std::string::npos) << Asked();
}

}  // namespace
