// The call interface: status sentences, versions, the service's life, the
// request layer's checks, and the codes every injected unit fault gives.
#include "kyv44/Kyv44ServerInterface.h"
#include "kyv44/Kyv44Service.h"
#include "kyv44/tests/Kyv44TestSupport.h"

#include <cstring>

using kyv44test::Kyv44Fixture;
using kyv44test::UnitSetup;

namespace {

constexpr char kDevice[] = "123456010203041";

// The buffer is pre-filled with 'x' so a missing terminator would show; the text is read back up
// to the first terminator.
std::string Describe(Kyv44StatusCode status, int32_t length = 256) {
  std::vector<char> text(static_cast<size_t>(length), 'x');
  Kyv44_GetStatusDescription(status, text.data(), length);
  return text.data();
}

TEST(Kyv44Status, Sentences) {
  EXPECT_EQ(Describe(0), "No error");
  EXPECT_EQ(Describe(4), "The device is busy performing a different operation");
  EXPECT_EQ(Describe(18),
            "An error occured communicating with the device. Make sure the device is plugged into the computer and "
            "turned on");
  EXPECT_EQ(Describe(50), "Invalid write count. There is not space available to receive the amount of data supplied");
  EXPECT_EQ(Describe(15), Describe(17));
  // Codes without a sentence, negative ones included, share one text.
  for (Kyv44StatusCode unknown : {11, 33, 51, -1}) EXPECT_EQ(Describe(unknown), "Unknown status") << unknown;
  // A 5-byte buffer holds four characters and the terminator.
  EXPECT_EQ(Describe(0, 5), "No e");
  EXPECT_EQ(Kyv44_ERROR_ServiceNotConnected(), 3);
  EXPECT_EQ(Kyv44_ERROR_DeviceNotAvailable(), 7);
  EXPECT_EQ(Kyv44_ERROR_FifoOverflow(), 15);
  EXPECT_EQ(Kyv44_ERROR_FileIO(), 18);
}

TEST(Kyv44Versions, WithAndWithoutADriver) {
  int32_t driverVersion = 0, serviceVersion = -1;
  char message[64];
  // With no driver the service version is 0 and the message says the service is not open; 8 bytes
  // cut it to seven characters.
  Kyv44_DriverGetVersion(nullptr, &driverVersion, &serviceVersion, message, sizeof message);
  EXPECT_EQ(driverVersion, 7);
  EXPECT_EQ(serviceVersion, 0);
  EXPECT_STREQ(message, "Service not open");
  Kyv44_DriverGetVersion(nullptr, &driverVersion, &serviceVersion, message, 8);
  EXPECT_STREQ(message, "Service");
  Kyv44DriverHandle driver = nullptr;
  ASSERT_EQ(Kyv44_DriverOpen(&driver, 0), 0);
  Kyv44_DriverGetVersion(driver, &driverVersion, &serviceVersion, message, sizeof message);
  EXPECT_EQ(serviceVersion, 8);
  EXPECT_STREQ(message, "");
  Kyv44_DriverClose(driver);
  // Only the matching service version 8 connects; the versions on either side are refused with 1.
  EXPECT_EQ(Kyv44ServerInterfaceConnect(8), 0);
  EXPECT_EQ(Kyv44ServerInterfaceConnect(7), 1);
  EXPECT_EQ(Kyv44ServerInterfaceConnect(9), 1);
}

class Kyv44Calls : public Kyv44Fixture {};

TEST_F(Kyv44Calls, RequestChecksBeforeAndAfterAScan) {
  ASSERT_EQ(Kyv44_DriverOpen(&driver_, 0), 0);
  int32_t count = -1, status = 0;
  ASSERT_EQ(Kyv44_DriverGetDeviceCount(driver_, &count), 0);
  EXPECT_EQ(count, 0);
  char serial[32];
  // With no unit added the device list is empty: device index 0 gives 25, and asking for the units
  // of an unopened device gives 29.
  EXPECT_EQ(Kyv44_DeviceGetConfiguration(driver_, 0, &status, serial, sizeof serial), 25);
  EXPECT_EQ(Kyv44ServerInterfaceUnitGetCount(0, &count), 29);
  AddUnit("", UnitSetup(kDevice, 1, 0));
  ASSERT_EQ(Kyv44_DriverRefreshConfiguration(driver_), 0);
  int32_t firmware = 0, logic = 0;
  // Unit index -1 or 1 on a one-unit device gives 32, and device index 1 gives 25.
  EXPECT_EQ(Kyv44ServerInterfaceServiceGetUnitHardware(0, -1, &firmware, &logic), 32);
  EXPECT_EQ(Kyv44ServerInterfaceServiceGetUnitHardware(0, 1, &firmware, &logic), 32);
  EXPECT_EQ(Kyv44ServerInterfaceServiceGetUnitHardware(1, 0, &firmware, &logic), 25);
  // Control writes need an open device: 29 before DeviceOpen, and 32 for a bad unit index after
  // it.
  EXPECT_EQ(Kyv44ServerInterfaceControlWrite(0, 0, 0, 1.0), 29);
  Kyv44DeviceHandle device = nullptr;
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 0);
  EXPECT_EQ(Kyv44ServerInterfaceControlWrite(0, 1, 0, 1.0), 32);
  EXPECT_EQ(Kyv44ServerInterfaceControlWrite(0, -1, 0, 1.0), 32);
  int32_t units = 0;
  Kyv44_DeviceGetUnitCount(device, &units);
  EXPECT_EQ(units, 1);
  Kyv44_DeviceClose(device);
  // A null driver is ignored, and the reference held by driver_ remains.
  Kyv44_DriverClose(nullptr);  // nothing
  EXPECT_EQ(Kyv44Service::ReferenceCount(), 1);
}

// Two users of the driver in one program: the first close must not take the
// devices away from the second.
TEST_F(Kyv44Calls, ServiceLivesUntilTheLastDriverClose) {
  AddUnit("", UnitSetup(kDevice, 1, 0));
  OpenDriver();
  Kyv44DriverHandle tool = nullptr;
  ASSERT_EQ(Kyv44_DriverOpen(&tool, 0), 0);
  // Closing the second handle drops only its own reference; driver_ still sees the device.
  Kyv44_DriverClose(tool);
  int32_t count = 0;
  ASSERT_EQ(Kyv44_DriverGetDeviceCount(driver_, &count), 0);
  EXPECT_EQ(count, 1);
  int32_t firmware = 0, logic = 0;
  EXPECT_EQ(Kyv44_ServiceGetUnitHardware(driver_, 0, 0, &firmware, &logic), 0);
  Kyv44_DriverClose(driver_);
  driver_ = nullptr;
  EXPECT_EQ(Kyv44Service::ReferenceCount(), 0);
  // Once the count reaches 0, a reopen builds a new service that has not scanned yet, so it lists
  // no devices although the emulated unit remains.
  ASSERT_EQ(Kyv44_DriverOpen(&driver_, 0), 0);
  ASSERT_EQ(Kyv44_DriverGetDeviceCount(driver_, &count), 0);
  EXPECT_EQ(count, 0);  // a new service starts without devices
}

TEST_F(Kyv44Calls, LogPathLimitsAndSwitch) {
  OpenDriver();
  const std::string folder = root_ + "/";
  // A path of exactly 255 characters is accepted; one more, or 45 more, is refused with 30.
  const std::string fits = folder + std::string(255 - folder.size(), 'l');
  EXPECT_EQ(Kyv44_ServiceLogOpen(driver_, fits.c_str()), 0);
  EXPECT_EQ(Kyv44_ServiceLogOpen(driver_, (fits + "m").c_str()), 30);
  EXPECT_EQ(Kyv44_ServiceLogOpen(driver_, (fits + std::string(45, 'n')).c_str()), 30);
  // A folder that does not exist gives 33.
  EXPECT_EQ(Kyv44_ServiceLogOpen(driver_, (root_ + "/missing/log.html").c_str()), 33);
  auto& context = Kyv44Service::GetService()->GetDeviceManager().GetGlobalContext();
  // Enabling with no log open does not start logging, and opening a log later does not either:
  // enable has to follow open.
  EXPECT_EQ(Kyv44_ServiceLogEnable(driver_, 12345), 0);
  EXPECT_FALSE(context.IsLogging());  // no log open
  ASSERT_EQ(Kyv44_ServiceLogOpen(driver_, fits.c_str()), 0);
  EXPECT_FALSE(context.IsLogging());
  EXPECT_EQ(Kyv44_ServiceLogEnable(driver_, 0), 0);
  EXPECT_TRUE(context.IsLogging());
  // Disable stops logging, and closing after a fresh enable stops it too.
  EXPECT_EQ(Kyv44_ServiceLogDisable(driver_), 0);
  EXPECT_FALSE(context.IsLogging());
  EXPECT_EQ(Kyv44_ServiceLogEnable(driver_, 0), 0);
  EXPECT_EQ(Kyv44_ServiceLogClose(driver_), 0);
  EXPECT_FALSE(context.IsLogging());
}

// Every fault the emulator can inject, seen through the call interface.
struct CallFaultCase {
  const char* name;
  // Emulator faults, set only after the device is open.
  Kyv44UnitEmuFaults faults;
  Kyv44StatusCode control;   // control output write
  Kyv44StatusCode clipping;  // clipping query (a status block read)
  Kyv44StatusCode eeprom;    // EEPROM read
};

Kyv44UnitEmuFaults With(int64_t io, int64_t shortRead, int64_t shortWrite, bool sync) {
  Kyv44UnitEmuFaults f;
  f.ioErrorAddress = io;
  f.shortReadAddress = shortRead;
  f.shortWriteAddress = shortWrite;
  f.syncError = sync;
  return f;
}

class Kyv44CallFaults : public Kyv44Fixture, public ::testing::WithParamInterface<CallFaultCase> {};

TEST_P(Kyv44CallFaults, CodesOfTheFault) {
  const int32_t id = AddUnit("", UnitSetup(kDevice, 1, 0));
  OpenDriver();
  Kyv44DeviceHandle device = nullptr;
  ASSERT_EQ(Kyv44_DeviceOpen(driver_, 0, 0, &device), 0);
  // The faults go in after DeviceOpen, so opening succeeds and only the three calls below meet
  // them.
  SetFaults_Kyv44UnitEmu(id, GetParam().faults);
  int32_t clipping = 0;
  uint8_t data[64];
  EXPECT_EQ(Kyv44_ControlOutputWrite(device, 0, 0, 1.0), GetParam().control);
  EXPECT_EQ(Kyv44_UnitGetClipping(device, 0, &clipping), GetParam().clipping);
  EXPECT_EQ(Kyv44_ServiceReadEEPROM(driver_, 0, 0, 0, 64, data), GetParam().eeprom);
  Kyv44_DeviceClose(device);
}

// Each case is named after its fault. An I/O error gives 18, a short read 19 and a short write 20,
// in whichever call the fault reaches; a failed sync gives 18 on the control write and the EEPROM
// read, but not on the clipping query.
INSTANTIATE_TEST_SUITE_P(
    Kyv44Faults, Kyv44CallFaults,
    ::testing::Values(CallFaultCase{"IoErrorEverywhere", With(-1, 0, 0, false), 18, 18, 18},
                      CallFaultCase{"IoErrorAtTheEepromWindow", With(0x600000, 0, 0, false), 0, 0, 18},
                      CallFaultCase{"ShortReadOfTheStatus", With(0, 0xA00000, 0, false), 0, 19, 0},
                      CallFaultCase{"ShortReadOfTheEeprom", With(0, 0x600000, 0, false), 0, 0, 19},
                      CallFaultCase{"ShortWriteOfTheControlOutput", With(0, 0, 0xE00000, false), 20, 0, 0},
                      CallFaultCase{"ShortWriteOfTheTransferSize", With(0, 0, 0x1200000, false), 0, 0, 20},
                      CallFaultCase{"SyncFails", With(0, 0, 0, true), 18, 0, 18}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults met while the units are opened: the unit is not opened (a failed
// transfer), or opened and marked (no magic, a bad EEPROM field).
TEST_F(Kyv44Calls, FaultsAtOpenMarkOrDropTheUnit) {
  // Unit " 1" fails a transfer while opening and is dropped; units " 2" and " 3" share a serial as
  // units 0 and 1 of one two-unit device.
  const int32_t lost = AddUnit(" 1", UnitSetup("111111010203041", 1, 0));
  const int32_t marked = AddUnit(" 2", UnitSetup("222222010203041", 2, 0));
  AddUnit(" 3", UnitSetup("222222010203041", 2, 1));
  Kyv44UnitEmuFaults io;
  io.ioErrorAddress = 0x800000;
  SetFaults_Kyv44UnitEmu(lost, io);
  const uint8_t badDelay[4] = {101, 0, 0, 0};
  // 101 in the delay field at offset 116 of the device information fails the check for delays
  // above 100.
  PokeEeprom_Kyv44UnitEmu(marked, 0x3E00 + 116, badDelay, 4);
  OpenDriver();
  int32_t count = 0;
  ASSERT_EQ(Kyv44_DriverGetDeviceCount(driver_, &count), 0);
  // Only the device with the marked unit is listed; it reports device status 3, and unit 0 keeps
  // unit status 18.
  ASSERT_EQ(count, 1);
  int32_t status = 0;
  char serial[32];
  ASSERT_EQ(Kyv44_DeviceGetConfiguration(driver_, 0, &status, serial, sizeof serial), 0);
  EXPECT_STREQ(serial, "222222010203041");
  EXPECT_EQ(status, 3);
  int32_t unitStatus = 0;
  ASSERT_EQ(Kyv44_ServiceGetUnitStatus(driver_, 0, 0, &unitStatus), 0);
  EXPECT_EQ(unitStatus, 18);
}

}  // namespace
