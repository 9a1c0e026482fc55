/*
 * Tests for the tone switch and the sound-device selector. The fixture installs a fake USB device
 * and a fake interface into SoundDevices; each fake counts the calls made on it. The tests pick
 * devices by code and check starts, stops, the alerts asked and the kind reported. Answers for
 * modal questions are queued in the responder before the call that asks, and the responder's log
 * of questions is what the alert checks read.
 */
#include "shell/ModSound.h"

#include <string>

#include "ShellFixture.h"
#include "base/Strings.h"
#include "shell/SoundDevices.h"

namespace {

// A fake tone device that counts what the switch asks of it.
struct Fake {
  // Counters and switches of one fake: opens decides whether its open succeeds, and available is
  // what its availability query answers.
  int starts = 0;
  int stops = 0;
  bool on = false;
  bool opens = true;
  bool open = false;
  int openTries = 0;
  int periodic = 0;
  int closes = 0;
  bool available = true;
};
// Globals, so that plain function pointers can reach them; SetUp resets both.
Fake usb;
Fake kyv;

bool UsbStart(double, double) {
  ++usb.starts;
  usb.on = true;
  return true;
}
void UsbStop() {
  ++usb.stops;
  usb.on = false;
}
bool UsbIsOn() { return usb.on; }
bool UsbOpen(StrVar error) {
  ++usb.openTries;
  // On refusal, writes the message that the install alert must show.
  if (!usb.opens) Assign_Strings(error, "BRV25 not found");
  return usb.opens;
}
bool UsbAvailable() { return true; }
void UsbPeriodic() { ++usb.periodic; }
bool KyvAvailable() { return kyv.available; }
void KyvClose() {
  ++kyv.closes;
  kyv.open = false;
}
bool KyvStart(double, double) {
  ++kyv.starts;
  return true;
}
void KyvStop() { ++kyv.stops; }
bool KyvIsOn() { return false; }
bool KyvIsOpen() { return kyv.open; }
bool KyvOpen(StrVar error) {
  ++kyv.openTries;
  // Only a successful open marks the interface as open, and a later install checks that mark
  // before opening again.
  if (kyv.opens) kyv.open = true;
  else Assign_Strings(error, "no unit");
  return kyv.opens;
}

class ModSound : public ShellDesktop {
 protected:
  void SetUp() override {
    ShellDesktop::SetUp();
    usb = Fake{};
    kyv = Fake{};
    InitModule_ModSound();
    InitModule_SoundDevices();
    // The slots are positional, and nullptr leaves a slot empty: the USB device has no is-open or
    // close call, and the interface has no periodic call.
    InstallDevices_SoundDevices({nullptr, UsbOpen, UsbStart, UsbStop, UsbIsOn, UsbAvailable, UsbPeriodic, nullptr},
                                {KyvIsOpen, KyvOpen, KyvStart, KyvStop, KyvIsOn, KyvAvailable, nullptr, KyvClose});
  }
  void TearDown() override {
    // Installing empty sets and re-initialising keeps one test's devices out of the next.
    InstallDevices_SoundDevices({}, {});
    InitModule_ModSound();
    ShellDesktop::TearDown();
  }
};

// With nothing redirected, frequencies at or below 0 report success, a real frequency reports
// failure, and the tone is never on.
TEST_F(ModSound, BuiltInProceduresAreSilent) {
  EXPECT_TRUE(Start_ModSound(0.0, 1.0)) << "frequency 0 needs no device";
  EXPECT_TRUE(Start_ModSound(-5.0, 1.0));
  EXPECT_FALSE(Start_ModSound(1000.0, 1.0));
  EXPECT_FALSE(IsOn_ModSound());
}

TEST_F(ModSound, RedirectedDeviceAndReset) {
  // A redirect replaces the built-in procedures, but frequency 0 still never reaches the device.
  // Reset sends one stop to the redirected device and brings back the built-in procedures, so a
  // real tone fails again.
  Redirect_ModSound(UsbStart, UsbStop, UsbIsOn);
  EXPECT_TRUE(Start_ModSound(0.0, 1.0));
  EXPECT_EQ(usb.starts, 0);
  EXPECT_TRUE(Start_ModSound(440.0, 0.5));
  EXPECT_EQ(usb.starts, 1);
  EXPECT_TRUE(IsOn_ModSound());
  Reset_ModSound();
  EXPECT_EQ(usb.stops, 1) << "one stop to the device being replaced";
  EXPECT_FALSE(IsOn_ModSound());
  EXPECT_FALSE(Start_ModSound(440.0, 0.5));
  EXPECT_EQ(usb.starts, 1);
}

TEST_F(ModSound, DeviceCodes) {
  // Code 0 installs the silent device, which claims the tone runs, and code 2 installs the USB
  // device. Reinstalling stops a running tone first, and none of this asks a question.
  EXPECT_TRUE(Install_SoundDevices(0));
  EXPECT_TRUE(Start_ModSound(440.0, 1.0)) << "the silent device says the tone runs";
  EXPECT_TRUE(Install_SoundDevices(2));
  EXPECT_TRUE(Start_ModSound(440.0, 1.0));
  EXPECT_EQ(usb.starts, 1);
  EXPECT_TRUE(Install_SoundDevices(0));
  EXPECT_EQ(usb.stops, 1) << "installing stops the tone first";
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(ModSound, RefusedCodesAlertAndStaySilent) {
  struct Case {
    int32_t code;
    const char* message;
  };
  // With the USB open refused, each refused code shows exactly one alert with its own message.
  // Afterwards, starting a tone goes to silent procedures that report success.
  usb.opens = false;
  const Case cases[] = {{1, "No system sound for CARBON !"},
                        {4, "Unknown Sound Device specified!"},
                        {2, "BRV25 not found"}};
  for (const Case& c : cases) {
    Reset_Responder();
    EXPECT_FALSE(Install_SoundDevices(c.code)) << c.code;
    EXPECT_EQ(Asked_Responder().size(), 1u) << c.code;
    EXPECT_TRUE(Asked(131, c.message)) << c.code;
    EXPECT_TRUE(Start_ModSound(440.0, 1.0)) << "silent procedures";
  }
}

// A failed interface open asks Retry or Abort, with Retry as the default. The two queued answers
// give two open tries. With nothing queued the default is taken, and the install tries
// kMaxInterfaceRetries_SoundDevices times in all before giving up. Once the interface is open, a
// repeat install does not open it again, so the total stays at 3 plus the maximum.
TEST_F(ModSound, InterfaceToneRetriesUntilOpenOrAbort) {
  kyv.opens = false;
  PushAnswer_Responder({3, {}});  // Retry
  PushAnswer_Responder({2, {}});  // Abort
  Redirect_ModSound(UsbStart, UsbStop, UsbIsOn);
  EXPECT_FALSE(Install_SoundDevices(3));
  EXPECT_EQ(kyv.openTries, 2);
  ASSERT_EQ(Asked_Responder().size(), 2u);
  EXPECT_TRUE(Asked(137, "Initializing Sound - KYV 4+4 error: no unit"));
  EXPECT_TRUE(Asked(137, "Retry"));
  EXPECT_EQ(Asked_Responder()[0].defaultItem, 3) << "Retry (item 3) is the default";
  EXPECT_FALSE(Start_ModSound(440.0, 1.0)) << "Abort leaves the built-in procedures";

  Reset_Responder();
  EXPECT_FALSE(Install_SoundDevices(3));
  EXPECT_EQ(kyv.openTries, 2 + kMaxInterfaceRetries_SoundDevices) << "unattended Retry gives up";

  kyv.opens = true;
  EXPECT_TRUE(Install_SoundDevices(3));
  EXPECT_TRUE(Start_ModSound(440.0, 1.0));
  EXPECT_EQ(kyv.starts, 1);
  EXPECT_TRUE(Install_SoundDevices(3));
  EXPECT_EQ(kyv.openTries, 3 + kMaxInterfaceRetries_SoundDevices) << "an open interface is not opened again";
}

// The kind is 0 after a refused or unknown code, 1 after Abort on the interface, and the installed
// code on success. InitModule returns it to 0.
TEST_F(ModSound, KindFollowsWhatWasInstalled) {
  EXPECT_EQ(GetType_SoundDevices(), 0);
  EXPECT_TRUE(Install_SoundDevices(2));
  EXPECT_EQ(GetType_SoundDevices(), 2);
  EXPECT_FALSE(Install_SoundDevices(1));
  EXPECT_EQ(GetType_SoundDevices(), 0) << "a refused code leaves the silent kind";
  kyv.opens = false;
  PushAnswer_Responder({2, {}});  // Abort
  EXPECT_FALSE(Install_SoundDevices(3));
  EXPECT_EQ(GetType_SoundDevices(), 1) << "Abort leaves the system sound";
  kyv.opens = true;
  EXPECT_TRUE(Install_SoundDevices(3));
  EXPECT_EQ(GetType_SoundDevices(), 3);
  EXPECT_FALSE(Install_SoundDevices(7));
  EXPECT_EQ(GetType_SoundDevices(), 0);
  InitModule_SoundDevices();
  EXPECT_EQ(GetType_SoundDevices(), 0);
}

// Codes 0, 2 and 3 are available, and code 3 also follows the interface's own answer. The periodic
// task reaches the USB device whatever kind is installed. Shutdown closes the interface only if it
// is open, and stops it.
TEST_F(ModSound, AvailabilityPeriodicWorkAndShutdown) {
  struct Case {
    int32_t code;
    bool available;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, false}, {-1, false}};
  for (const Case& c : cases) EXPECT_EQ(Available_SoundDevices(c.code), c.available) << c.code;
  kyv.available = false;
  EXPECT_FALSE(Available_SoundDevices(3));

  PeriodicTask_SoundDevices();
  PeriodicTask_SoundDevices();
  EXPECT_EQ(usb.periodic, 2) << "whatever the kind";

  Shutdown_SoundDevices();
  EXPECT_EQ(kyv.closes, 0) << "a closed interface is not closed";
  EXPECT_TRUE(Install_SoundDevices(3));
  Shutdown_SoundDevices();
  EXPECT_EQ(kyv.closes, 1);
  EXPECT_GE(kyv.stops, 1);
}

// With no devices installed only code 0 is available, and the periodic task and shutdown must
// still run over the empty slots.
TEST(SoundDevicesDefaults, NothingInstalledMeansOnlySilence) {
  InstallDevices_SoundDevices({}, {});
  EXPECT_TRUE(Available_SoundDevices(0));
  EXPECT_FALSE(Available_SoundDevices(2));
  EXPECT_FALSE(Available_SoundDevices(3));
  PeriodicTask_SoundDevices();
  Shutdown_SoundDevices();
}

}  // namespace
