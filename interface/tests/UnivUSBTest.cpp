// The USB HID layer on the fake backend: which device the n-th match opens,
// the first error kept until a flush, reports and the unplug notice through
// the event loop, stale handles, and a port test whose send never returns.
#include "interface/UnivUSB.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/SysClock.h"
#include "interface/tests/HidFixture.h"

namespace {

using hidtest::HidFixture;

constexpr int32_t V = kMakerVendor_UnivUSB;

// Reads the status text into a 256-byte buffer and returns it as a string. When `result` is given,
// it also stores the numeric value that UnivUSB_GetStatus returned.
std::string Status(Handle_UnivUSB h, int32_t* result = nullptr) {
  char text[256];
  const int32_t r = UnivUSB_GetStatus(h, text, sizeof text);
  if (result) *result = r;
  return text;
}

// The report starts zero-filled and at most 63 characters are copied, so byte 63 stays zero and
// the report is always terminated; longer texts are cut off.
void Send(Handle_UnivUSB h, const char* text) {
  char report[64] = {};
  std::strncpy(report, text, 63);
  UnivUSB_Command(h, report);
}

class UnivUSB : public HidFixture {};

// One open attempt. A version of 0 means the open must fail with handle 0.
struct OpenCase {
  const char* what;
  int32_t vendor, product, n;
  int32_t version;  // of the device opened; 0 for none
};

// The fourth fake comes from another vendor and sits between the two 4098 devices of V. The n-th
// match counts only devices with both the vendor and the product asked for, in the order they were
// added. So "second tone device" opens the fourth added device, version 0x102, and n = 0 opens
// nothing.
TEST_F(UnivUSB, TheNthMatchingDeviceInListOrderOpens) {
  Add_FakeHid(V, 4098, 0x101);
  Add_FakeHid(V, 4099, 0x200);
  Add_FakeHid(0x0001, 4098, 0x999);
  Add_FakeHid(V, 4098, 0x102);
  const OpenCase cases[] = {
      {"first tone device", V, 4098, 1, 0x101},  {"second tone device", V, 4098, 2, 0x102},
      {"no third", V, 4098, 3, 0},               {"amplifier", V, 4099, 1, 0x200},
      {"n = 2 of one device", V, 4099, 2, 0},    {"other vendor", 0x0002, 4098, 1, 0},
      {"n = 0", V, 4098, 0, 0},
  };
  for (const OpenCase& c : cases) {
    const Handle_UnivUSB h = UnivUSB_Initialize(c.vendor, c.product, c.n);
    if (c.version == 0) {
      // `continue` skips the shutdown, because a failed open yields no handle to close.
      EXPECT_EQ(h, 0) << c.what;
      continue;
    }
    // ASSERT ends the test here, since every call below needs a valid handle.
    ASSERT_NE(h, 0) << c.what;
    // The -1 start value shows whether UnivUSB_GetVersion wrote anything.
    int32_t version = -1;
    UnivUSB_GetVersion(h, version);
    EXPECT_EQ(version, c.version) << c.what;
    int32_t result = -1;
    EXPECT_EQ(Status(h, &result), "OK") << c.what;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MatchedDevice(c.vendor, c.product, c.n), h);
    // Each opened device is closed before the next case, so the counts checked after the loop must
    // be zero.
    UnivUSB_Shutdown(h);
  }
  EXPECT_EQ(OpenDevices_UnivUSB(), 0);
  EXPECT_EQ(OpenLinks_FakeHid(), 0);
}

// Trace: the first send succeeds and the status stays "OK". The next send fails with EIO, making
// the status Status_CmdFail with result 1. A later ENODEV failure does not replace that first
// error. UnivUSB_Flush clears it to "OK" and 0. The fake keeps failing with ENODEV, so the send
// after the flush reports Status_Disconnected.
TEST_F(UnivUSB, TheFirstSendErrorStaysUntilAFlush) {
  const int32_t d = Add_FakeHid(V, 4099, 1);
  const Handle_UnivUSB h = UnivUSB_Initialize(V, 4099, 1);
  ASSERT_NE(h, 0);
  Send(h, "get_gain");
  EXPECT_EQ(Status(h), "OK");
  SetFailure_FakeHid(d, EIO);
  Send(h, "get_gain");
  SetFailure_FakeHid(d, ENODEV);
  Send(h, "get_gain");
  int32_t result = 0;
  EXPECT_EQ(Status(h, &result), Status_CmdFail);
  EXPECT_EQ(result, 1);
  UnivUSB_Flush(h);
  EXPECT_EQ(Status(h, &result), "OK");
  EXPECT_EQ(result, 0);
  Send(h, "get_gain");
  EXPECT_EQ(Status(h), Status_Disconnected);
  // A 6-byte buffer gets only the first five characters plus the terminator, so the status text is
  // cut to fit rather than overrunning.
  char shortText[6];
  UnivUSB_GetStatus(h, shortText, sizeof shortText);
  EXPECT_STREQ(shortText, "No Co");
}

// Collects what the callbacks deliver. A non-zero `closeOnDetach` makes OnDetach shut that handle
// down from inside the detach callback.
struct Replies {
  std::vector<std::string> texts;
  int detaches = 0;
  Handle_UnivUSB closeOnDetach = 0;
};

// Both callbacks cast the datum registered with them back to the Replies it points at.
void OnReply(const char* reply, void* datum) { static_cast<Replies*>(datum)->texts.emplace_back(reply); }
void OnDetach(void* datum) {
  auto* r = static_cast<Replies*>(datum);
  ++r->detaches;
  if (r->closeOnDetach != 0) UnivUSB_Shutdown(r->closeOnDetach);
}

// Two reports are queued: a short text and a full 64 bytes of 'z' with no terminator. Neither
// reaches OnReply before Pump. The full one still arrives as exactly 64 characters.
// UnivUSB_Reply's copy is compared over 64 bytes only, since `last` has no room for a terminator.
TEST_F(UnivUSB, ReportsReachTheReplyProcedureThroughTheEventLoop) {
  const int32_t d = Add_FakeHid(V, 4099, 1);
  const Handle_UnivUSB h = UnivUSB_Initialize(V, 4099, 1);
  ASSERT_NE(h, 0);
  Replies r;
  UnivUSB_RegisterReplyCallback(h, OnReply, &r);
  Report_FakeHid(d, "revision 2.1");
  uint8_t full[64];
  std::memset(full, 'z', sizeof full);
  ReportBytes_FakeHid(d, full);
  EXPECT_TRUE(r.texts.empty()) << "only the event loop delivers";
  Pump();
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[0], "revision 2.1");
  EXPECT_EQ(r.texts[1], std::string(64, 'z'));
  char last[64];
  UnivUSB_Reply(h, last);
  EXPECT_EQ(std::string(last, 64), std::string(64, 'z'));
}

TEST_F(UnivUSB, UnplugCallsTheDetachProcedureOnceAndTheHandleGoesStale) {
  // Runs twice: once without closing in the callback, and once calling UnivUSB_Shutdown on the
  // handle from inside OnDetach.
  for (const bool closeInDetach : {false, true}) {
    // Clears the fake devices added by the previous round, so device 1 of 4098 is the new one.
    Reset_FakeHid();
    const int32_t d = Add_FakeHid(V, 4098, 1);
    const Handle_UnivUSB h = UnivUSB_Initialize(V, 4098, 1);
    ASSERT_NE(h, 0);
    Replies r;
    r.closeOnDetach = closeInDetach ? h : 0;
    UnivUSB_RegisterDetachNotification(h, OnDetach, &r);
    Unplug_FakeHid(d);
    // A second Pump checks that the unplug notice is not delivered again.
    Pump();
    Pump();
    EXPECT_EQ(r.detaches, 1) << closeInDetach;
    EXPECT_EQ(OpenDevices_UnivUSB(), 0);
    EXPECT_EQ(OpenLinks_FakeHid(), 0);
    int32_t result = 0;
    // After the unplug the handle is stale. Status gives Status_InvalidHndl with result 1, a send
    // reaches no device, and GetVersion leaves 77 unchanged. The final Shutdown is also called on
    // this stale handle, a second time in the round that already closed it.
    EXPECT_EQ(Status(h, &result), Status_InvalidHndl);
    EXPECT_EQ(result, 1);
    Send(h, "SetToneVolume 1");
    EXPECT_TRUE(Sent_FakeHid(d).empty());
    int32_t version = 77;
    UnivUSB_GetVersion(h, version);
    EXPECT_EQ(version, 77);
    UnivUSB_Shutdown(h);
  }
}

// Closes the second-opened handle in one round and the first-opened in the other. The remaining
// handle must still send to its own device and receive its reports.
TEST_F(UnivUSB, ClosingOneOfTwoDevicesLeavesTheOtherUsable) {
  for (const bool closeLast : {true, false}) {
    Reset_FakeHid();
    const int32_t d1 = Add_FakeHid(V, 4098, 1);
    const int32_t d2 = Add_FakeHid(V, 4098, 2);
    const Handle_UnivUSB h1 = UnivUSB_Initialize(V, 4098, 1);
    const Handle_UnivUSB h2 = UnivUSB_Initialize(V, 4098, 2);
    ASSERT_NE(h1, h2);
    UnivUSB_Shutdown(closeLast ? h2 : h1);
    const Handle_UnivUSB kept = closeLast ? h1 : h2;
    const int32_t keptDevice = closeLast ? d1 : d2;
    Send(kept, "SetToneVolume 5");
    EXPECT_EQ(Sent_FakeHid(keptDevice), std::vector<std::string>{"SetToneVolume 5"});
    Replies r;
    UnivUSB_RegisterReplyCallback(kept, OnReply, &r);
    Report_FakeHid(keptDevice, "ok");
    Pump();
    EXPECT_EQ(r.texts, std::vector<std::string>{"ok"});
    UnivUSB_Shutdown(kept);
  }
}

// UnivUSB_TestPort answers 0 whenever the send comes back within the time-out, even if it failed.
// The EPIPE failure shows only in the status, as Status_CmdFail.
TEST_F(UnivUSB, APortTestThatComesBackAnswersZero) {
  const int32_t d = Add_FakeHid(V, 4098, 1);
  const Handle_UnivUSB h = UnivUSB_Initialize(V, 4098, 1);
  EXPECT_EQ(UnivUSB_TestPort(h, "SetToneVolume 0", 5.0), 0);
  EXPECT_EQ(Sent_FakeHid(d), std::vector<std::string>{"SetToneVolume 0"});
  SetFailure_FakeHid(d, EPIPE);
  EXPECT_EQ(UnivUSB_TestPort(h, "SetToneVolume 0", 5.0), 0) << "came back, though failed";
  EXPECT_EQ(Status(h), Status_CmdFail);
}

// The hanging send never returns. With the virtual clock installed, the 5 s time-out passes in 10
// ms steps, and TestPort answers 1 when it expires.
TEST_F(UnivUSB, ASendThatNeverReturnsEndsWithinTheTimeOutAndDisturbsNothingLater) {
  const int32_t d = Add_FakeHid(V, 4098, 1);
  const Handle_UnivUSB h = UnivUSB_Initialize(V, 4098, 1);
  SetHang_FakeHid(d, true);
  SetClock_FakeHid(hidtest::VirtualSeconds);
  EXPECT_EQ(UnivUSB_TestPort(h, "SetToneVolume 0", 5.0), 1);
  // From the moment the send began; the clock moves in 10 ms steps.
  const double took = hidtest::VirtualSeconds() - HangBegan_FakeHid();
  // Puts the real clock back so the rest of the test does not run on virtual time.
  SetClock_FakeHid(nullptr);
  // The window is 5 s minus 11 ms to 5 s plus one 10 ms step and 1 ms of slack.
  EXPECT_GT(took, 5.0 - 0.011);
  EXPECT_LE(took, 5.0 + 0.01 + 0.001) << "the time-out plus one 10 ms step";
  EXPECT_EQ(Hanging_FakeHid(), 1) << "the send is still blocked, its thread not cancelled";
  UnivUSB_Shutdown(h);
  // Shutdown does not wait for the blocked send, so its link in the fake stays open.
  EXPECT_EQ(OpenLinks_FakeHid(), 1) << "the abandoned send keeps its descriptor";

  // A later open and close work while the abandoned send still hangs.
  const int32_t d2 = Add_FakeHid(V, 4099, 1);
  const Handle_UnivUSB h2 = UnivUSB_Initialize(V, 4099, 1);
  ASSERT_NE(h2, 0);
  EXPECT_EQ(UnivUSB_TestPort(h2, "get_revision", 5.0), 0);
  EXPECT_EQ(Sent_FakeHid(d2), std::vector<std::string>{"get_revision"});
  UnivUSB_Shutdown(h2);

  // Whoever waits for the abandoned sends to end (shutdown, the next test)
  // must find their descriptors closed too, however long a close takes.
  SetSlowClose_FakeHid(true);
  ReleaseHangs_FakeHid();
  for (int i = 0; i < 2000 && AbandonedSends_UnivUSB() > 0; ++i) usleep(1000);
  EXPECT_EQ(AbandonedSends_UnivUSB(), 0);
  EXPECT_EQ(OpenLinks_FakeHid(), 0) << "its descriptor closes before the send counts as ended";
}

TEST_F(UnivUSB, OnTheRealClockAHangingSendGivesUpAfterItsTimeOut) {
  // Installs an empty clock, so the layer times the send on the real clock.
  InstallClock_UnivUSB({});
  const int32_t d = Add_FakeHid(V, 4098, 1);
  const Handle_UnivUSB h = UnivUSB_Initialize(V, 4098, 1);
  SetHang_FakeHid(d, true);
  const double start = ElapsedSeconds();
  EXPECT_EQ(UnivUSB_TestPort(h, "SetToneVolume 0", 0.2), 1);
  const double took = ElapsedSeconds() - start;
  EXPECT_GE(took, 0.2);
  // The 3 s upper bound is loose, leaving room for a slow machine.
  EXPECT_LT(took, 3.0);
  UnivUSB_Shutdown(h);
}

// ---- the hidraw backend on a sysfs tree of the test's own

class HidRawTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process id, so concurrent runs do not share a tree. It is
    // removed first in case an earlier run left it behind.
    root = std::filesystem::temp_directory_path() / ("qb-hidraw-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sys");
    // The device root points at a path that does not exist, so nodes can be listed but never
    // opened.
    SetRoots_HidRaw((root / "sys").string(), "/nonexistent-dev");
  }
  void TearDown() override {
    // Restores the system roots and the default backend for later tests.
    SetRoots_HidRaw("/sys", "/dev");
    InstallBackend_UnivUSB({});
    std::filesystem::remove_all(root);
  }
  // A hidraw node below a USB device with the given release number.
  void AddNode(const std::string& name, const std::string& hidId, const std::string& bcd) {
    // Builds sys/devices/usb1/1-<name>/1-1:1.0/0003:<name> with a uevent holding HID_ID. Then
    // class/hidraw/<name>/device is linked to that HID directory, and the USB directory two levels
    // up holds bcdDevice.
    const auto usb = root / "sys/devices/usb1" / ("1-" + name);
    const auto hid = usb / "1-1:1.0" / ("0003:" + name);
    std::filesystem::create_directories(hid);
    std::ofstream(hid / "uevent") << "DRIVER=hid-generic\nHID_ID=" << hidId << "\nHID_NAME=x\n";
    // An empty `bcd` writes no bcdDevice file, and such a node is listed with version 0.
    if (!bcd.empty()) std::ofstream(usb / "bcdDevice") << bcd << "\n";
    const auto node = root / "sys/class/hidraw" / name;
    std::filesystem::create_directories(node);
    std::filesystem::create_directory_symlink(hid, node / "device");
  }
  std::filesystem::path root;
};

TEST_F(HidRawTree, AMachineWithoutHidDevicesListsNothingAndOpensNothing) {
  // The list starts with one entry, to show that Enumerate_HidRaw clears it. It succeeds with an
  // empty list whether class/hidraw is missing or present but empty.
  std::vector<HidDevice_HidRaw> devices{{"x", 1, 2, 3}};
  EXPECT_TRUE(Enumerate_HidRaw(devices));
  EXPECT_TRUE(devices.empty());
  std::filesystem::create_directories(root / "sys/class/hidraw");
  EXPECT_TRUE(Enumerate_HidRaw(devices));
  EXPECT_TRUE(devices.empty());
  InitModule_UnivUSB();
  EXPECT_EQ(UnivUSB_Initialize(kMakerVendor_UnivUSB, kProductBrv25_UnivUSB, 1), 0);
  EXPECT_STREQ(UnivUSB_GetError(), "");
}

// hidraw10 comes last, so nodes are ordered by number and not by text. hidraw4's unreadable HID_ID
// drops it, leaving 3. The release text "0105" is read as hex 0x105, and bus 0005 is listed too.
TEST_F(HidRawTree, NodesAreListedInNumberOrderWithIdsAndRelease) {
  AddNode("hidraw10", "0003:00007142:00001003", "0210");
  AddNode("hidraw2", "0003:00007142:00001002", "0105");
  AddNode("hidraw3", "0005:0000046D:0000B01A", "");
  AddNode("hidraw4", "garbage", "0001");
  std::vector<HidDevice_HidRaw> devices;
  ASSERT_TRUE(Enumerate_HidRaw(devices));
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].path, "/nonexistent-dev/hidraw2");
  EXPECT_EQ(devices[0].vendor, 0x7142);
  EXPECT_EQ(devices[0].product, 4098);
  EXPECT_EQ(devices[0].version, 0x105);
  EXPECT_EQ(devices[1].path, "/nonexistent-dev/hidraw3");
  EXPECT_EQ(devices[1].version, 0);
  EXPECT_EQ(devices[2].product, 4099);
  EXPECT_EQ(devices[2].version, 0x210);
  // Found but not to be opened: no device, and the reason kept.
  InitModule_UnivUSB();
  // The open fails because the device root does not exist, and the error text names the node path
  // it tried.
  EXPECT_EQ(UnivUSB_Initialize(0x7142, 4099, 1), 0);
  EXPECT_NE(std::string(UnivUSB_GetError()).find("/nonexistent-dev/hidraw10"), std::string::npos);
}

TEST(HidRawParse, HidIdAndReleaseTexts) {
  struct Case {
    const char* text;
    bool ok;
    int32_t bus, vendor, product;
  } cases[] = {
      {"HID_ID=0003:00007142:00001002\n", true, 3, 0x7142, 4098},
      {"DRIVER=x\nHID_ID=0005:0000046D:0000B01A", true, 5, 0x46D, 0xB01A},
      {"HID_ID=0003:00017142:00001002\n", false, 0, 0, 0},
      {"HID_ID=0003:7142\n", false, 0, 0, 0},
      {"HID_ID=0003::1002\n", false, 0, 0, 0},
      {"HID_NAME=HID_ID=0003:1:2\n", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  // The cases show the ID fields are hex and that HID_ID may follow other lines without a final
  // newline. A vendor field wider than 16 bits, a missing or empty field, or HID_ID inside another
  // line's value is refused.
  for (const Case& c : cases) {
    int32_t bus = 0, vendor = 0, product = 0;
    EXPECT_EQ(ParseHidId_HidRaw(c.text, bus, vendor, product), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(bus, c.bus);
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(product, c.product);
  }
  int32_t release = 0;
  // A release is read as hex with its trailing newline allowed. Five digits, empty text, and
  // non-hex text are refused.
  EXPECT_TRUE(ParseRelease_HidRaw("0123\n", release));
  EXPECT_EQ(release, 0x123);
  EXPECT_FALSE(ParseRelease_HidRaw("12345", release));
  EXPECT_FALSE(ParseRelease_HidRaw("", release));
  EXPECT_FALSE(ParseRelease_HidRaw("xy", release));
}

}  // namespace
