// Discovery from the mount table, grouping of units into devices, and the
// unit operations reached through the call interface.
#include "kyv44/Kyv44DeviceSessionClient.h"
#include "kyv44/Kyv44Service.h"
#include "kyv44/tests/Kyv44TestSupport.h"

#include <cstring>
#include <mutex>
#include <thread>

using kyv44test::Kyv44Fixture;
using kyv44test::UnitSetup;

namespace {

// Device serial given to the units in these tests; units that carry it are grouped under one
// device.
constexpr char kDevice[] = "123456010203041";

// A mount point matches when it starts with the prefix, so a numbered second volume such as "VEXA
// KYV44 1" also matches while a shorter name does not; a "*" in the prefix stands for exactly one
// non-empty path component, so an empty component fails and so do two components.
TEST(Kyv44MountTable, PrefixMatching) {
  const std::string prefix = "/Volumes/VEXA KYV44";
  EXPECT_TRUE(MatchesVolumePrefix_Kyv44("/Volumes/VEXA KYV44", prefix));
  EXPECT_TRUE(MatchesVolumePrefix_Kyv44("/Volumes/VEXA KYV44 1", prefix));
  EXPECT_FALSE(MatchesVolumePrefix_Kyv44("/Volumes/VEXA KYV4", prefix));
  EXPECT_FALSE(MatchesVolumePrefix_Kyv44("/Volumes/OTHER", prefix));
  EXPECT_TRUE(MatchesVolumePrefix_Kyv44("/media/anna/VEXA KYV44", "/media/*/VEXA KYV44"));
  EXPECT_FALSE(MatchesVolumePrefix_Kyv44("/media//VEXA KYV44", "/media/*/VEXA KYV44"));
  EXPECT_FALSE(MatchesVolumePrefix_Kyv44("/media/a/b/VEXA KYV44", "/media/*/VEXA KYV44"));
}

// Lines split on spaces or tabs, the second field is the mount point, and the octal escapes \040
// and \134 become a space and a backslash; a comment line, a blank line and a line with a single
// field yield nothing, leaving 3 paths from 6 lines.
TEST(Kyv44MountTable, ParsesMountPointsWithEscapes) {
  const auto paths = ParseMountTable_Kyv44(
      "rootfs / rootfs rw 0 0\n"
      "# comment\n"
      "\n"
      "/dev/sdb1 /media/anna/VEXA\\040KYV44 vfat rw,nosuid 0 0\n"
      "/dev/sdc1\t/mnt/a\\134b ext4 rw 0 0\n"
      "broken\n");
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/");
  EXPECT_EQ(paths[1], "/media/anna/VEXA KYV44");
  EXPECT_EQ(paths[2], "/mnt/a\\b");
}

class Kyv44Devices : public Kyv44Fixture {
 protected:
  // Reads the device status through the configuration call, which must return 0; the -1 start
  // value stays if the call writes nothing.
  int32_t DeviceStatus(int32_t index) {
    int32_t status = -1;
    char serial[32];
    EXPECT_EQ(Kyv44_DeviceGetConfiguration(driver_, index, &status, serial, sizeof serial), 0);
    return status;
  }
  // Returns -1 when the count call leaves its output unset; the call's own status is not checked.
  int32_t DeviceCount() {
    int32_t count = -1;
    Kyv44_DriverGetDeviceCount(driver_, &count);
    return count;
  }
};

TEST_F(Kyv44Devices, NoMatchingVolumeGivesNoDevice) {
  // The volume name ends in "KYV4", one character short of the prefix, so discovery finds no unit.
  mounts_.push_back("/dev/sdb1 " + root_ + "/Volumes/VEXA\\040KYV4 vfat rw 0 0");
  WriteMounts();
  OpenDriver();
  EXPECT_EQ(DeviceCount(), 0);
}

TEST_F(Kyv44Devices, MasterAndSlaveMakeOneCompleteDevice) {
  AddUnit(" 2", UnitSetup(kDevice, 2, 1));  // listed first, met last on the backward walk
  AddUnit(" 1", UnitSetup(kDevice, 2, 0));
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  // Status 0 for a two-unit device with both units present and not open; it reads 1 while open and
  // goes back to 0 after the close.
  EXPECT_EQ(DeviceStatus(0), 0);
  char serial[32];
  int32_t status = 0;
  // A 6-byte buffer holds five characters and the terminator, so the 15-character device serial
  // comes back cut to "12345".
  ASSERT_EQ(Kyv44_DeviceGetConfiguration(driver_, 0, &status, serial, 6), 0);
  EXPECT_STREQ(serial, "12345");
  Kyv44DeviceHandle device = nullptr;
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 0);
  char unitSerial[16];
  int32_t in = 0, out = 0;
  // Unit 0 of the open device is the master, found even though its mount line comes after the
  // slave's.
  ASSERT_EQ(Kyv44_UnitGetConfiguration(device, 0, unitSerial, sizeof unitSerial, &in, &out), 0);
  EXPECT_STREQ(unitSerial, "123456010203000");  // the master at entry 0
  // 0x3FFF8 is 262136, the FIFO size the protocol tests set by hand.
  EXPECT_EQ(in, 0x3FFF8);
  EXPECT_EQ(DeviceStatus(0), 1);
  Kyv44_DeviceClose(device);
  EXPECT_EQ(DeviceStatus(0), 0);
}

TEST_F(Kyv44Devices, FirstMountEntryIsNeverExamined) {
  const int32_t id = Create_Kyv44UnitEmu(root_ + "/Volumes/VEXA KYV44", UnitSetup(kDevice, 1, 0));
  ASSERT_GE(id, 0);
  // Assigning replaces the fixture's mount list, so the unit's volume is the first and only entry;
  // the unit file exists, yet no device is found.
  mounts_ = {"/dev/sdb1 " + root_ + "/Volumes/VEXA\\040KYV44 vfat rw 0 0"};
  WriteMounts();
  OpenDriver();
  EXPECT_EQ(DeviceCount(), 0);
}

TEST_F(Kyv44Devices, OnlyTheSlaveIsIncompleteAndCannotBeOpened) {
  AddUnit(" 2", UnitSetup(kDevice, 2, 1));
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  // With only unit 1 of a two-unit device found, the device status is 4, and the open fails with 7
  // without setting the handle.
  EXPECT_EQ(DeviceStatus(0), 4);
  Kyv44DeviceHandle device = nullptr;
  EXPECT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 7);
  EXPECT_EQ(device, nullptr);
  int32_t unitStatus = -1;
  // Service calls still address unit 0 of that device: the status query succeeds and gives unit
  // status 19, while an EEPROM read of it fails with 49.
  EXPECT_EQ(Kyv44_ServiceGetUnitStatus(driver_, 0, 0, &unitStatus), 0);
  EXPECT_EQ(unitStatus, 19);
  uint8_t data[64];
  EXPECT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 0, 64, data), 49);
}

TEST_F(Kyv44Devices, SameIndexTwiceIsADuplicate) {
  AddUnit(" 1", UnitSetup(kDevice, 2, 0));
  auto second = UnitSetup(kDevice, 2, 0);
  second.unitSerial = "123456010203099";
  // Both units claim index 0 of a two-unit device; the second has its own unit serial, and the
  // device is counted once with status 5.
  AddUnit(" 2", second);
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  EXPECT_EQ(DeviceStatus(0), 5);
}

TEST_F(Kyv44Devices, UnitWithoutMagicMarksItsDevice) {
  AddUnit(" 1", UnitSetup(kDevice, 1, 0));
  // The faulted unit carries a different device serial, so a count above 1 would mean it had
  // formed a device of its own.
  const int32_t bad = AddUnit(" 2", UnitSetup("999999010203041", 1, 0));
  Kyv44UnitEmuFaults faults;
  faults.noMagic = true;
  SetFaults_Kyv44UnitEmu(bad, faults);
  OpenDriver();
  // The unit without magic has no device information: no device to join.
  EXPECT_EQ(DeviceCount(), 1);
  EXPECT_EQ(DeviceStatus(0), 0);
}

TEST_F(Kyv44Devices, UnitWithBadEepromFieldMarksItsDeviceAsUnitError) {
  AddUnit(" 1", UnitSetup(kDevice, 2, 0));
  const int32_t slave = AddUnit(" 2", UnitSetup(kDevice, 2, 1));
  const uint8_t noFifo[4] = {0, 0, 0, 0};
  // Offset 108 of the device information at 0x3E00 is the input FIFO size; four zero bytes there
  // make the slave decode to 15, the InputFifoZero code of the protocol decode table.
  PokeEeprom_Kyv44UnitEmu(slave, 0x3E00 + 108, noFifo, 4);
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  // One bad unit gives the whole device status 3, and the service reports the slave's own unit
  // status through unit index 1.
  EXPECT_EQ(DeviceStatus(0), 3);
  int32_t unitStatus = -1;
  EXPECT_EQ(Kyv44_ServiceGetUnitStatus(driver_, 0, 1, &unitStatus), 0);
  EXPECT_EQ(unitStatus, 15);
}

// A unit whose index does not fit the device it names has no entry there.
TEST_F(Kyv44Devices, UnitIndexBeyondTheDeviceIsRejected) {
  // Count 3 and index 2 agree with each other, but the device was made by a one-unit master, so
  // the stray has no entry in it and the device gets status 3.
  auto stray = UnitSetup(kDevice, 3, 2);
  stray.unitSerial = "123456010203077";
  AddUnit(" 0", stray);  // met after the single unit that made the device
  AddUnit(" 1", UnitSetup(kDevice, 1, 0));
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  EXPECT_EQ(DeviceStatus(0), 3);
}

// The same unit count, but an index the device has no entry for.
TEST_F(Kyv44Devices, UnitIndexEqualToTheCountIsRejected) {
  AddUnit(" 1", UnitSetup(kDevice, 2, 0));
  // Index 2 of a two-unit device: only indexes 0 and 1 have entries.
  auto stray = UnitSetup(kDevice, 2, 2);
  stray.unitSerial = "123456010203077";
  AddUnit(" 2", stray);
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  EXPECT_EQ(DeviceStatus(0), 3);
}

TEST_F(Kyv44Devices, UndecodableUnitIsSetAside) {
  const int32_t id = AddUnit(" 1", UnitSetup(kDevice, 1, 0));
  const uint8_t length = 40;
  // Writes 40 into the length byte at the start of the device information; the unit no longer
  // decodes and forms no device.
  PokeEeprom_Kyv44UnitEmu(id, 0x3E00, &length, 1);
  OpenDriver();
  EXPECT_EQ(DeviceCount(), 0);
}

TEST_F(Kyv44Devices, LockedUnitIsNoPartOfAnyDevice) {
  const int32_t id = AddUnit(" 1", UnitSetup(kDevice, 1, 0));
  // While Kyv44UnitEmu holds the unit file's lock, the open of that file is refused (codes 6 and 8
  // in the protocol lock test), so the unit joins no device.
  ASSERT_TRUE(HoldLock_Kyv44UnitEmu(id, true));
  OpenDriver();
  EXPECT_EQ(DeviceCount(), 0);
}

TEST_F(Kyv44Devices, LongMountPathsAreSkipped) {
  // 241 characters are scanned (a 256-character unit file path), 242 are not.
  const std::string base = root_ + "/Volumes/VEXA KYV44";
  // Pads the volume name out to 241 characters and the skipped one to 242; 241 plus the
  // 15-character "/DAQM/VEXA/DATA" suffix is the 256 above.
  const std::string fits = base + std::string(241 - base.size(), 'x');
  const std::string skipped = base + std::string(242 - base.size(), 'y');
  ASSERT_EQ(fits.size(), 241u);
  Create_Kyv44UnitEmu(fits, UnitSetup(kDevice, 1, 0));
  // The skipped volume has a different device serial, so kDevice as the only device shows which of
  // the two was scanned.
  Create_Kyv44UnitEmu(skipped, UnitSetup("999999010203041", 1, 0));
  // Writes the first space as \040, as the mount table stores it; the padding adds no other
  // spaces.
  auto escaped = [](std::string path) { return path.replace(path.find(' '), 1, "\\040"); };
  mounts_.push_back("/dev/sdb1 " + escaped(fits) + " vfat rw 0 0");
  mounts_.push_back("/dev/sdc1 " + escaped(skipped) + " vfat rw 0 0");
  WriteMounts();
  OpenDriver();
  ASSERT_EQ(DeviceCount(), 1);
  char serial[32];
  int32_t status = 0;
  Kyv44_DeviceGetConfiguration(driver_, 0, &status, serial, sizeof serial);
  EXPECT_STREQ(serial, kDevice);
}

// SetUp adds one single-unit device, scans and opens it; TearDown closes whatever device_ holds,
// so tests that close it themselves set it to nullptr or to a new handle.
class Kyv44Unit1 : public Kyv44Devices {
 protected:
  void SetUp() override {
    Kyv44Devices::SetUp();
    id_ = AddUnit("", UnitSetup(kDevice, 1, 0));
    OpenDriver();
    ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device_), 0);
  }
  void TearDown() override {
    Kyv44_DeviceClose(device_);
    Kyv44Devices::TearDown();
  }
  int32_t id_ = -1;
  Kyv44DeviceHandle device_ = nullptr;
};

struct ControlCase {
  int32_t channel;
  double volts;
  int32_t code;
};

TEST_F(Kyv44Unit1, ControlOutputClampsAndScales) {
  // Codes span 0 to 4095 over 0 to 5 V, 819 per volt: 2.5 V gives 2047.5, rounded to 2048, and 1.0
  // V gives 819; 7.3 V clamps to 4095 and -1.0 V clamps to 0.
  const ControlCase cases[] = {{0, 2.5, 2048}, {1, 5.0, 4095}, {1, 7.3, 4095}, {0, -1.0, 0}, {1, 1.0, 819}};
  for (const ControlCase& c : cases) {
    ASSERT_EQ(Kyv44_ControlOutputWrite(device_, 0, c.channel, c.volts), 0);
    EXPECT_EQ(State_Kyv44UnitEmu(id_).controlOutput[c.channel], c.code) << c.volts;
  }
  const int32_t before = TransferCount_Kyv44UnitEmu(id_, 0xE00000);
  // Channel 2 is out of range: status 22, and the transfer count at the control address 0xE00000
  // does not change.
  EXPECT_EQ(Kyv44_ControlOutputWrite(device_, 0, 2, 1.0), 22);
  EXPECT_EQ(TransferCount_Kyv44UnitEmu(id_, 0xE00000), before);
}

TEST_F(Kyv44Unit1, ShortDelaysAreCountedByTheUnit) {
  // 0.001025 s at 10 µs per tick is 102.5 ticks, counted by the unit as 103.
  ASSERT_EQ(Kyv44_UnitDelay(device_, 0, 0.001025), 0);
  EXPECT_EQ(State_Kyv44UnitEmu(id_).delayCount, 103);
  // Static so the capture-free lambda can reach it; reset because its value outlives one run of
  // the test.
  static double waited = 0;
  waited = 0;
  InstallSystemDelay_Kyv44([](double s) { waited += s; });
  ASSERT_EQ(Kyv44_UnitDelay(device_, 0, 0.003), 0);  // 300 ticks: beyond the unit's 255
  EXPECT_DOUBLE_EQ(waited, 0.003);
  ASSERT_EQ(Kyv44_UnitDelay(device_, 0, 0.02), 0);  // above the threshold: host only
  EXPECT_DOUBLE_EQ(waited, 0.023);
  // Neither the 300-tick delay nor the 20 ms one reached the unit: its count is still the 103 from
  // the first call.
  EXPECT_EQ(State_Kyv44UnitEmu(id_).delayCount, 103);
}

// A delay waited on the host leaves the service free: a request from another
// thread (another device's polling thread) is not held up by it.
TEST_F(Kyv44Unit1, HostDelayHoldsNoServiceLock) {
  static bool serviceFree = false;
  serviceFree = false;
  InstallSystemDelay_Kyv44([](double) {
    // The lock is probed from another thread because try_lock on a std::mutex that the calling
    // thread already owns is undefined; from another thread it fails exactly when the delaying
    // thread holds the service lock.
    std::thread other([] {
      std::unique_lock<std::mutex> lock(Kyv44Service::Lock(), std::try_to_lock);
      serviceFree = lock.owns_lock();
    });
    other.join();
  });
  ASSERT_EQ(Kyv44_UnitDelay(device_, 0, 0.003), 0);
  EXPECT_TRUE(serviceFree);
}

TEST_F(Kyv44Unit1, EepromChecksOffsetFirst) {
  uint8_t data[128] = {};
  // Offset 32 is refused with 12, and offset 64 passes the offset check only to fail on length 100
  // with 13; offset 65 with the same bad length gives 12, so the offset is checked before the
  // length.
  EXPECT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 32, 64, data), 12);
  EXPECT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 64, 100, data), 13);
  EXPECT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 65, 100, data), 12);
  // At 0x3E00 the first two bytes are the length 32 and type 3 that the good block of the decode
  // table uses.
  ASSERT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 0x3E00, 64, data), 0);
  EXPECT_EQ(data[0], 32);
  EXPECT_EQ(data[1], 3);
}

TEST_F(Kyv44Unit1, EepromWritesReachTheUnitOnlyWhenUnlocked) {
  uint8_t data[64];
  std::memset(data, 0x5A, sizeof data);
  // Before the unlock the write returns 0, but the unit refuses it, counts one refusal and keeps
  // its old bytes.
  ASSERT_EQ(Kyv44_ServiceWriteEEPROM(driver_, 0, 0, 0x100, 64, data), 0);
  uint8_t back[64] = {};
  PeekEeprom_Kyv44UnitEmu(id_, 0x100, back, 64);
  EXPECT_NE(back[0], 0x5A);
  EXPECT_EQ(State_Kyv44UnitEmu(id_).eepromWritesRefused, 1);
  // After the unlock the same write lands, and a read through the service returns the written
  // bytes.
  ASSERT_EQ(Kyv44_ServiceUnlock(driver_, 0, 0, 1), 0);
  ASSERT_EQ(Kyv44_ServiceWriteEEPROM(driver_, 0, 0, 0x100, 64, data), 0);
  ASSERT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 0x100, 64, back), 0);
  EXPECT_EQ(std::memcmp(back, data, 64), 0);
}

TEST_F(Kyv44Unit1, ScalingChannels) {
  double scale = 0, offset = 0;
  // Input channels up to 9 are accepted and 10 gives 22; output channels up to 5, with 6 giving
  // 22; channel 9's input scale is 1/3200.
  ASSERT_EQ(Kyv44_UnitGetInputScaling(device_, 0, 9, &scale, &offset), 0);
  EXPECT_DOUBLE_EQ(scale, 1.0 / 3200.0);
  EXPECT_EQ(Kyv44_UnitGetInputScaling(device_, 0, 10, &scale, &offset), 22);
  EXPECT_EQ(Kyv44_UnitGetOutputScaling(device_, 0, 5, &scale, &offset), 0);
  EXPECT_EQ(Kyv44_UnitGetOutputScaling(device_, 0, 6, &scale, &offset), 22);
}

TEST_F(Kyv44Unit1, HardwareAndPortE) {
  int32_t firmware = 0, logic = 0;
  ASSERT_EQ(Kyv44_ServiceGetUnitHardware(driver_, 0, 0, &firmware, &logic), 0);
  EXPECT_EQ(firmware, 7);
  EXPECT_EQ(logic, 3);
  ASSERT_EQ(Kyv44_ServiceEnablePortE(driver_, 0, 0, 1), 0);
  EXPECT_TRUE(State_Kyv44UnitEmu(id_).portEEnable);
  const uint8_t out[5] = {1, 2, 3, 4, 5};
  // With port E enabled, the five bytes written come back unchanged on the read.
  ASSERT_EQ(Kyv44_ServiceWritePortE(driver_, 0, 0, 5, out), 0);
  uint8_t in[5] = {};
  ASSERT_EQ(Kyv44_ServiceReadPortE(driver_, 0, 0, 5, in), 0);
  EXPECT_EQ(std::memcmp(in, out, 5), 0);
}

// A failing port E switch reaches the caller.
TEST_F(Kyv44Unit1, PortEnableReportsTheTransferStatus) {
  Kyv44UnitEmuFaults faults;
  // An I/O error at 0x1200000 hits the transfer the enable makes, and the enable returns 18.
  faults.ioErrorAddress = 0x1200000;
  SetFaults_Kyv44UnitEmu(id_, faults);
  EXPECT_EQ(Kyv44_ServiceEnablePortE(driver_, 0, 0, 1), 18);
}

// A clipping query whose status read fails reports the failure, not a mask.
TEST_F(Kyv44Unit1, ClippingReadFailureIsReported) {
  int32_t clipping = -7;
  // The first query succeeds with no clipping; -7 is a marker that shows whether the output gets
  // written.
  ASSERT_EQ(Kyv44_UnitGetClipping(device_, 0, &clipping), 0);
  EXPECT_EQ(clipping, 0);
  Kyv44UnitEmuFaults faults;
  faults.shortReadAddress = 0xA00000;
  SetFaults_Kyv44UnitEmu(id_, faults);
  clipping = -7;
  // A short read at 0xA00000 makes the query return 19 and leave the marker in place.
  EXPECT_EQ(Kyv44_UnitGetClipping(device_, 0, &clipping), 19);
  EXPECT_EQ(clipping, -7);
}

// A rescan would free the buffers this open device still uses: refused.
TEST_F(Kyv44Unit1, RescanWhileADeviceIsOpenIsRefused) {
  // Status 4 while device_ is open; the device keeps working, and after the close the rescan
  // returns 0.
  EXPECT_EQ(Kyv44_DriverRefreshConfiguration(driver_), 4);
  EXPECT_EQ(Kyv44_ControlOutputWrite(device_, 0, 0, 1.0), 0);
  Kyv44_DeviceClose(device_);
  device_ = nullptr;
  EXPECT_EQ(Kyv44_DriverRefreshConfiguration(driver_), 0);
}

TEST_F(Kyv44Unit1, SecondOpenIsInUseUntilClosed) {
  Kyv44DeviceHandle second = nullptr;
  // A second open of the same device gives 6 and leaves the handle null; after the close the
  // device opens again, and device_ takes the new handle for TearDown.
  EXPECT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &second), 6);
  EXPECT_EQ(second, nullptr);
  Kyv44_DeviceClose(device_);
  device_ = nullptr;
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &second), 0);
  device_ = second;
}

}  // namespace
