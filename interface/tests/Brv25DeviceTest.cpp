// The BRV25 tone device on the fake HID backend and a virtual clock:
// rounding and limits, one command per pass at least 0.01 s apart, the stop
// tone, reopening, unplugging and a device that does not take the test.
#include "interface/Brv25Device.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "interface/tests/HidFixture.h"

namespace {

using hidtest::AdvanceVirtual;
using Sent = std::vector<std::string>;

// Each test starts with a BRV25 (version 0x0107) already open on the fake HID backend, with the
// port test's "SetToneVolume 0" checked and cleared, so a test sees only its own commands.
class Brv25Device : public hidtest::HidFixture {
 protected:
  void SetUp() override {
    HidFixture::SetUp();
    // On the virtual clock the 0.01 s spacing does not depend on real time; TearDown removes the
    // clock by installing nullptr.
    InstallClock_Brv25Device(hidtest::VirtualTime);
    device = Add_FakeHid(kMakerVendor_UnivUSB, kProductBrv25_UnivUSB, 0x0107);
    char message[64] = "";
    ASSERT_TRUE(Initialize_Brv25Device(Removed_Brv25Device, message)) << message;
    EXPECT_EQ(Sent_FakeHid(device), Sent{"SetToneVolume 0"}) << "the port test";
    ClearSent_FakeHid(device);
  }
  void TearDown() override {
    Shutdown_Brv25Device();
    InstallClock_Brv25Device(nullptr);
    HidFixture::TearDown();
  }
  // Runs the periodic task after each of the given pauses.
  Sent Passes(std::initializer_list<double> pauses) {
    for (const double p : pauses) {
      AdvanceVirtual(p);
      PeriodicTask_Brv25Device();
    }
    // Returns every command sent since the last clear, including any sent before the passes, and
    // then clears the list.
    Sent sent = Sent_FakeHid(device);
    ClearSent_FakeHid(device);
    return sent;
  }
  bool Tone(double frequency, double volume) {
    char message[64] = "";
    return SetTone_Brv25Device(frequency, volume, message);
  }
  int32_t device = -1;
};

TEST_F(Brv25Device, ValuesAreRoundedAndLimited) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Volume maps 0 to 1 onto 0 to 100 and is rounded to the nearest step: 0.125 → 12.5 → 13, 0.005
  // → 1, 0.004 → 0. Frequency is rounded (440.5 → 441) and clamped to 100 to 4000 Hz; NaN gives
  // the lowest values.
  struct Case {
    double frequency, volume;
    Sent sent;
  } cases[] = {
      {440.0, 0.004, {"SetToneVolume 0", "SetToneFrequency 440"}},
      {50.0, 1.5, {"SetToneVolume 100", "SetToneFrequency 100"}},
      {5000.0, 0.125, {"SetToneVolume 13", "SetToneFrequency 4000"}},
      {440.5, 0.005, {"SetToneVolume 1", "SetToneFrequency 441"}},
      {-3.0, -0.2, {"SetToneVolume 0", "SetToneFrequency 100"}},
      {nan, nan, {"SetToneVolume 0", "SetToneFrequency 100"}},
      {1e300, 1e300, {"SetToneVolume 100", "SetToneFrequency 4000"}},
  };
  for (const Case& c : cases) {
    // Flush runs before each case; the negative and NaN cases expect the same pair of commands,
    // and both pairs still go out.
    Flush_Brv25Device();
    EXPECT_TRUE(Tone(c.frequency, c.volume));
    EXPECT_EQ(Passes({0.01, 0.01}), c.sent) << c.frequency << " " << c.volume;
  }
}

TEST_F(Brv25Device, VolumeLeavesAtOnceAndFrequencyNotSoonerThan10msLater) {
  EXPECT_FALSE(IsOn_Brv25Device());
  EXPECT_TRUE(Tone(440.0, 0.5));
  EXPECT_EQ(Sent_FakeHid(device), Sent{"SetToneVolume 50"});
  ClearSent_FakeHid(device);
  EXPECT_TRUE(IsOn_Brv25Device());
  // 0.009 s after the volume went out is too soon for the frequency.
  EXPECT_EQ(Passes({0.0, 0.009}), Sent{}) << "too soon";
  // The frequency goes out once the total reaches 0.010 s, and the later passes send nothing more.
  EXPECT_EQ(Passes({0.001, 0.0, 0.5}), Sent{"SetToneFrequency 440"});
  EXPECT_TRUE(Tone(440.0, 0.5));
  EXPECT_EQ(Passes({0.5}), Sent{}) << "the same tone again sends nothing";
  // A value changed twice before it went out goes out in its newest form.
  EXPECT_TRUE(Tone(600.0, 0.5));
  EXPECT_TRUE(Tone(700.0, 0.5));
  EXPECT_TRUE(Tone(800.0, 0.5));
  // 600 goes out no later than the single pass; 700 never goes out, because it is replaced by 800
  // before its turn.
  EXPECT_EQ(Passes({0.01}), (Sent{"SetToneFrequency 600", "SetToneFrequency 800"}));
}

TEST_F(Brv25Device, StopAsksForVolume0AndFrequency100AndStaysOn) {
  Tone(440.0, 0.5);
  Passes({0.01});
  SoundStop_Brv25Device();
  // Three passes carry only two commands, and once both are sent nothing further goes out.
  EXPECT_EQ(Passes({0.01, 0.01, 0.01}), (Sent{"SetToneVolume 0", "SetToneFrequency 100"}));
  EXPECT_TRUE(IsOn_Brv25Device()) << "both values are known";
}

TEST_F(Brv25Device, OpeningAgainForgetsTheValuesSent) {
  Tone(440.0, 0.5);
  Passes({0.01});
  char message[64] = "";
  // Initializing an open device skips the port test and clears the values it knows were sent, so
  // the same tone is sent again.
  EXPECT_TRUE(Initialize_Brv25Device(Removed_Brv25Device, message));
  EXPECT_TRUE(Sent_FakeHid(device).empty()) << "an open device is not tested again";
  EXPECT_FALSE(IsOn_Brv25Device());
  Tone(440.0, 0.5);
  EXPECT_EQ(Passes({0.01}), (Sent{"SetToneVolume 50", "SetToneFrequency 440"}));
}

TEST_F(Brv25Device, RepliesAreKeptUpTo63Characters) {
  // A 64-character report keeps only its first 63 characters in the reply.
  Report_FakeHid(device, std::string(64, 'r'));
  Pump();
  char reply[80];
  GetReply_Brv25Device(reply);
  EXPECT_EQ(std::string(reply), std::string(63, 'r'));
  EXPECT_EQ(GetVersion_Brv25Device(), 0x0107);
}

TEST_F(Brv25Device, UnplugWritesTheAlertLineAndTheNextToneOpensItAgain) {
  Tone(440.0, 0.5);
  Unplug_FakeHid(device);
  Pump();
  // Pump delivers the removal, and the Removed_Brv25Device callback writes the alert line to the
  // notebook.
  EXPECT_FALSE(IsOpen_Brv25Device());
  ASSERT_FALSE(hidtest::Notebook().empty());
  EXPECT_EQ(hidtest::Notebook().back(), "BRV 25 was removed from USB !");
  char message[64] = "";
  EXPECT_FALSE(SetTone_Brv25Device(440.0, 0.5, message));
  EXPECT_STREQ(message, "BRV25 sound: channel not open");
  // SoundStart tries to open the device again, which fails while nothing is plugged in.
  EXPECT_FALSE(SoundStart_Brv25Device(440.0, 0.5, message));
  EXPECT_STREQ(message, "BRV25 failed to initialize!");

  device = Add_FakeHid(kMakerVendor_UnivUSB, kProductBrv25_UnivUSB, 0x0107);
  EXPECT_TRUE(SoundStart_Brv25Device(440.0, 0.5, message));
  // After the reopen, the port test's "SetToneVolume 0" comes before the tone's own volume and
  // frequency.
  EXPECT_EQ(Passes({0.01}), (Sent{"SetToneVolume 0", "SetToneVolume 50", "SetToneFrequency 440"}));
}

TEST_F(Brv25Device, ADeviceThatDoesNotTakeTheTestIsClosedAgain) {
  Shutdown_Brv25Device();
  // A device that hangs never answers the port test, so initialization fails and the device is
  // closed, leaving no open USB devices.
  SetHang_FakeHid(device, true);
  char message[64] = "";
  EXPECT_FALSE(Initialize_Brv25Device(Removed_Brv25Device, message));
  EXPECT_STREQ(message, "BRV25: USB port does not respond.");
  EXPECT_FALSE(IsOpen_Brv25Device());
  EXPECT_EQ(OpenDevices_UnivUSB(), 0);
}

}  // namespace
