// Joining and splitting emulated KYV44 units, firmware files, the firmware
// check and the automatic update.
#include "interface/tests/Kyv44Fixture.h"

#include "interface/Kyv44Firmware.h"
#include "settings/SingleBlockFile.h"

#include <cstring>

namespace jvttest {
namespace {

// Decodes the unit serial from its length byte: (b.unitSerial[0] - 2) / 2 characters at the even
// offsets from 2. For example, 32 gives 15 characters at offsets 2, 4, …, 30.
std::string UnitSerial(const Kyv44DeviceInformation& b) {
  std::string text;
  for (int32_t i = 0; i < (b.unitSerial[0] - 2) / 2; ++i) text += static_cast<char>(b.unitSerial[2 + 2 * i]);
  return text;
}

class Kyv44Units : public Kyv44Test {
 protected:
  // The slave: a unit whose volume is not mounted until it is powered on.
  void PrepareSlave(const std::string& serial) {
    // The volume name contains a space, so the mount line must escape it.
    slaveVolume_ = (folder_ / "VEXA KYV44 2").string();
    ids_[1] = Create_Kyv44UnitEmu(slaveVolume_, UnitSetup(serial, 1, 0));
    std::string escaped;
    // The mount table writes a space as the octal escape \040.
    for (char c : slaveVolume_) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    slaveLine_ = "/dev/sdz " + escaped + " vfat rw 0 0";
    // The settle-wait hook is a lambda without captures, so it reaches the fixture through this
    // static pointer.
    current = this;
    InstallSettleWait_Kyv44Tools([](double seconds) {
      // powerOnAt_ counts settle waits, and -1 disables it. Armed with 2, the third wait adds the
      // mount line (2→1, 1→0, 0→-1); armed with 1, the second wait adds it.
      if (current->powerOnAt_ >= 0 && --current->powerOnAt_ < 0) {
        current->mounts_.push_back(current->slaveLine_);
        current->WriteMounts();
        // Writes to the master are made to fail only once the slave has appeared, after the slave
        // has been rewritten.
        if (current->failMasterAtPowerOn_) {
          Kyv44UnitEmuFaults faults;
          faults.shortWriteAddress = 0x600000;  // the master's EEPROM window refuses writes
          SetFaults_Kyv44UnitEmu(current->ids_[0], faults);
        }
      }
      // Each settle wait advances the emulated clock instead of sleeping.
      EmulatedWait(seconds);
    });
  }

  // Both blocks name the device, the master's serial equals it, and the slave's type digit is '2'
  // (count 2, index 1). Counts, indices and sums must agree.
  void ExpectConsistentPair(const std::string& device) {
    const Kyv44DeviceInformation master = Block(ids_[0]);
    const Kyv44DeviceInformation slave = Block(ids_[1]);
    EXPECT_EQ(std::string(master.deviceSerial), device);
    EXPECT_EQ(std::string(slave.deviceSerial), device);
    EXPECT_EQ(UnitSerial(master), device);
    EXPECT_EQ(UnitSerial(slave).back(), '2');
    EXPECT_EQ(master.unitCount, 2);
    EXPECT_EQ(slave.unitCount, 2);
    EXPECT_EQ(master.unitIndex, 0);
    EXPECT_EQ(slave.unitIndex, 1);
    EXPECT_EQ(master.crc, ByteSum_Kyv44Tools(master));
    EXPECT_EQ(slave.crc, ByteSum_Kyv44Tools(slave));
  }

  static inline Kyv44Units* current = nullptr;
  std::string slaveVolume_;
  std::string slaveLine_;
  int32_t powerOnAt_ = -1;
  bool failMasterAtPowerOn_ = false;
};

TEST_F(Kyv44Units, JoinLeavesBothEepromsOneDevice) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  PrepareSlave("777777000000000");
  powerOnAt_ = 2;  // on during the second poll
  PushAnswer_Responder({kThirdItem, {}});  // OK: the master is on
  PushAnswer_Responder({kThirdItem, {}});  // Continue: the slave is being powered on
  JoinUnits_JVT();
  EXPECT_TRUE(Asked("Now, power both units off, then both on again."));
  // The master's type digit becomes '1' (count 2, index 0), which gives the device serial.
  ExpectConsistentPair("654321000000001");
  // The join leaves the driver closed.
  EXPECT_FALSE(DriverIsOpen_Kyv44Interface());
  // After powering both again the driver finds one device of two units.
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  // After re-initialising, the two units count as one device of two.
  EXPECT_EQ(GetActiveUnits_JVT(), 2);
}

// The master's block cannot be written once the slave was rewritten: the
// user is told that the slave must be split before it is used alone.
TEST_F(Kyv44Units, JoinFailingAfterTheSlaveSaysSo) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  PrepareSlave("777777000000000");
  powerOnAt_ = 1;
  failMasterAtPowerOn_ = true;
  PushAnswer_Responder({kThirdItem, {}});  // Continue
  bool aborted = false;
  // The join fails without being aborted, since the user answered Continue.
  EXPECT_FALSE(DoJoinUnits_Kyv44Tools(aborted, true));
  EXPECT_FALSE(aborted);
  EXPECT_NE(std::string(ErrorMessage_Kyv44Tools).find("The slave unit was already rewritten: split it before using "
                                                      "it alone."),
            std::string::npos)
      << ErrorMessage_Kyv44Tools;
  // The slave already carries index 1 while the master still says one unit, so the pair is
  // inconsistent.
  EXPECT_EQ(Block(ids_[1]).unitIndex, 1);
  EXPECT_EQ(Block(ids_[0]).unitCount, 1);
  // Only the one question was asked before the failure.
  EXPECT_EQ(Asked_Responder().size(), 1u);
}

TEST_F(Kyv44Units, SplitMakesTwoSingleUnits) {
  ids_[0] = AddUnit(" 1", UnitSetup(kMaster, 2, 0));
  ids_[1] = AddUnit(" 2", UnitSetup(kMaster, 2, 1));
  PushAnswer_Responder({kThirdItem, {}});
  SplitUnits_JVT();
  EXPECT_TRUE(Asked("Now, power all units off."));
  // Each former half now has count 1, index 0, type digit '0', and a device serial equal to its
  // own serial, with a valid sum.
  for (const int32_t id : ids_) {
    const Kyv44DeviceInformation b = Block(id);
    EXPECT_EQ(b.unitCount, 1);
    EXPECT_EQ(b.unitIndex, 0);
    EXPECT_EQ(UnitSerial(b).back(), '0');
    EXPECT_EQ(std::string(b.deviceSerial), UnitSerial(b));
    EXPECT_EQ(b.crc, ByteSum_Kyv44Tools(b));
  }
  Close_Kyv44Interface();
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  // Opening again finds a single device of one unit.
  EXPECT_EQ(GetActiveUnits_JVT(), 1);
}

TEST_F(Kyv44Units, JoinNeedsExactlyOneSingleDevice) {
  bool aborted = false;
  EXPECT_FALSE(DoJoinUnits_Kyv44Tools(aborted, true));
  EXPECT_STREQ(ErrorMessage_Kyv44Tools, "No Device. Please, check power and connections.");
  // Closed so the next attempt sees the two newly added units.
  Close_Kyv44Interface();
  AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  AddUnit(" 2", UnitSetup("777777000000000", 1, 0));
  EXPECT_FALSE(DoJoinUnits_Kyv44Tools(aborted, true));
  EXPECT_STREQ(ErrorMessage_Kyv44Tools, "Error: Remove all devices but the Master device!");
}

// Cancelling at "Continue" joins nothing: it must not be reported as a join.
TEST_F(Kyv44Units, CancelledJoinIsNotAJoin) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  const Kyv44DeviceInformation before = Block(ids_[0]);
  PushAnswer_Responder({kAbortItem, {}});  // Cancel
  bool aborted = false;
  EXPECT_FALSE(DoJoinUnits_Kyv44Tools(aborted, true));
  EXPECT_TRUE(aborted);
  const Kyv44DeviceInformation after = Block(ids_[0]);
  EXPECT_EQ(after.unitCount, 1);
  // An unchanged CRC shows that the block was not rewritten.
  EXPECT_EQ(after.crc, before.crc);
}

// A slave that is never powered on: after five polls the question comes again.
TEST_F(Kyv44Units, MissingSlaveAsksAgain) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  PushAnswer_Responder({kThirdItem, {}});  // Continue
  PushAnswer_Responder({kAbortItem, {}});  // Cancel the second time
  bool aborted = false;
  EXPECT_FALSE(DoJoinUnits_Kyv44Tools(aborted, true));
  EXPECT_TRUE(aborted);
  // One question before the polls and one after them.
  EXPECT_EQ(Asked_Responder().size(), 2u);
}

// Nobody to power the slave on and every question answered "Continue": the
// join gives up instead of asking for ever.
TEST_F(Kyv44Units, JoinGivesUpWhenTheSlaveNeverComes) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  bool aborted = false;
  EXPECT_FALSE(DoJoinUnits_Kyv44Tools(aborted, true));
  EXPECT_FALSE(aborted);
  EXPECT_STREQ(ErrorMessage_Kyv44Tools, "Error: slave device not found!");
  // With no answers queued, the questions keep coming until 20 have been asked and the join stops.
  EXPECT_EQ(Asked_Responder().size(), 20u);
  // The master's block is unchanged.
  EXPECT_EQ(Block(ids_[0]).unitCount, 1);
}

// ---- firmware files ---------------------------------------------------------

std::vector<uint8_t> FirmwareFile(const std::vector<uint8_t>& image, uint16_t version, const char* name = "KYV44-Firmware") {
  // The header comes first; MakeHeader fills it from the name, the image size, the file size and
  // the version.
  std::vector<uint8_t> file(kHeaderSize_SingleBlockFile + image.size());
  std::copy(image.begin(), image.end(), file.begin() + kHeaderSize_SingleBlockFile);
  MakeHeader_SingleBlockFile(StrRef::FromC(name), file.data(), static_cast<uint32_t>(image.size()),
                             static_cast<int32_t>(file.size()), version);
  return file;
}

std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size);
  // Bytes follow i * 7 + 3 (mod 256), so a dropped or shifted byte changes the content.
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

TEST_F(Kyv44Units, FirmwareFileIsUploadedAndRecorded) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  const std::vector<uint8_t> image = Image(1000);
  const std::string path = (folder_ / "fw.bin").string();
  const std::vector<uint8_t> file = FirmwareFile(image, 9);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  ASSERT_TRUE(WriteFirmware_Kyv44Tools(StrRef(path), -1)) << ErrorMessage_Kyv44Tools;
  std::vector<uint8_t> stored(1024);
  // 1000 bytes take 16 pieces of 64 (1024 bytes), so the last 24 must be padding zeros.
  PeekEeprom_Kyv44UnitEmu(ids_[0], 0, stored.data(), 1024);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
  EXPECT_TRUE(std::all_of(stored.begin() + 1000, stored.end(), [](uint8_t b) { return b == 0; }));
  const Kyv44DeviceInformation b = Block(ids_[0]);
  EXPECT_EQ(b.firmware, 9);
  // The firmware version shows as two digits at serial positions 8 and 9: 9 gives "09".
  EXPECT_EQ(UnitSerial(b).substr(8, 2), "09");
  EXPECT_EQ(b.crc, ByteSum_Kyv44Tools(b));
}

struct FileCase {
  const char* what;
  std::vector<uint8_t> (*make)();
  const char* message;  // nullptr: accepted
};

TEST_F(Kyv44Units, DamagedOrOversizedFirmwareFilesAreRefused) {
  ASSERT_TRUE(InitSingle()) << ErrorText();
  const FileCase cases[] = {
      {"oversized", [] { return FirmwareFile(Image(51201 - 282), 9); }, "Temp. Buffer too small."},
      {"reaching the device information",
       [] { return FirmwareFile(Image(kDeviceInformationAddress_Kyv44Tools + 1), 9); }, "Firmware image too large."},
      {"largest", [] { return FirmwareFile(Image(kDeviceInformationAddress_Kyv44Tools), 9); }, nullptr},
      {"other name", [] { return FirmwareFile(Image(500), 9, "YMP5-Scale"); }, "Not a firmware file."},
      {"changed byte",
       [] {
         std::vector<uint8_t> f = FirmwareFile(Image(500), 9);
         f[300] ^= 1;
         return f;
       },
       "CRC error in firmware header."},
      {"version 202 unchecked",
       [] {
         std::vector<uint8_t> f = FirmwareFile(Image(500), 9);
         // Writing 202 into the two-byte field at offset 18 lets a changed image byte pass.
         f[18] = 202;
         f[300] ^= 1;
         return f;
       },
       nullptr},
      {"other byte order",
       [] {
         std::vector<uint8_t> f = FirmwareFile(Image(500), 9);
         // Swapping the byte order of the header's fields at offsets 18, 20, 22, 26 and 276 still
         // gives an accepted file.
         for (const auto& [at, width] : {std::pair{18, 2}, {20, 2}, {22, 4}, {26, 4}, {276, 4}}) {
           std::reverse(f.begin() + at, f.begin() + at + width);
         }
         return f;
       },
       nullptr},
      {"header longer than the file",
       [] {
         std::vector<uint8_t> f = FirmwareFile(Image(500), 9);
         // Cutting the file to 600 bytes leaves the header's sizes pointing past its end.
         f.resize(600);
         return f;
       },
       "Error in firmware header."},
  };
  for (const FileCase& c : cases) {
    const std::string path = (folder_ / "fw.bin").string();
    const std::vector<uint8_t> file = c.make();
    // trunc keeps a longer file from the previous case from leaving trailing bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const bool ok = WriteFirmware_Kyv44Tools(StrRef(path), 0);
    EXPECT_EQ(ok, c.message == nullptr) << c.what << ": " << ErrorMessage_Kyv44Tools;
    if (c.message != nullptr) {
      EXPECT_STREQ(ErrorMessage_Kyv44Tools, c.message) << c.what;
    }
  }
}

TEST_F(Kyv44Units, FirmwareCheckOnlyOnAnOpenKyv44) {
  // The emulated block says firmware 0: an update would be due.
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  // No check is made while the interface is closed.
  EXPECT_FALSE(FirmwareNeedsUpdating_Kyv44Tools());  // closed
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  EXPECT_TRUE(FirmwareNeedsUpdating_Kyv44Tools());
  // The switch file turns the check off, and removing it turns the check on again.
  Switch("KYV44AutoFirmware.Off");
  EXPECT_FALSE(FirmwareNeedsUpdating_Kyv44Tools());
  std::filesystem::remove(folder_ / "KYV44AutoFirmware.Off");
  Shutdown_JVT();
  SetBoardType_JVT(1);
  // With board type 1 selected, the check is not made.
  EXPECT_FALSE(FirmwareNeedsUpdating_Kyv44Tools());
}

TEST_F(Kyv44Units, OldEepromVersionGetsTheFifoFixOnly) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  Kyv44DeviceInformation b = Block(ids_[0]);
  b.firmware = 7;
  std::memcpy(b.eepromVersion, "v01", 4);
  // 0x1000 is 4096, and the update raises it to 262136.
  b.inputFifoSize = b.outputFifoSize = 0x1000;
  PutBlock(ids_[0], b);
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  char message[128];
  bool written = false;
  // The update returns false even though it wrote, with the message saying what changed.
  EXPECT_FALSE(UpdateFirmware_Kyv44Tools(message, written));
  EXPECT_TRUE(written);
  EXPECT_STREQ(message, "KYV4+4 EEPROM has been updated.");
  const Kyv44DeviceInformation after = Block(ids_[0]);
  EXPECT_EQ(std::string(after.eepromVersion), "v03");
  EXPECT_EQ(after.inputFifoSize, 262136);
  EXPECT_EQ(after.outputFifoSize, 262136);
  EXPECT_EQ(after.firmware, 7);
  EXPECT_EQ(Status_JVT(), InterfaceState::Closed);
  uint8_t start[64];
  PeekEeprom_Kyv44UnitEmu(ids_[0], 0, start, sizeof start);
  // Byte 0 is still 0xFF, so only the block was rewritten and the firmware was left in place.
  EXPECT_EQ(start[0], 0xFF);  // no image was written
}

TEST_F(Kyv44Units, OlderFirmwareGetsTheBuiltInImage) {
  ids_[0] = AddUnit(" 1", UnitSetup(kSingle, 1, 0));
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  char message[128];
  bool written = false;
  EXPECT_FALSE(UpdateFirmware_Kyv44Tools(message, written));
  EXPECT_STREQ(message, "KYV4+4 Firmware has been updated.");
  EXPECT_TRUE(written);
  const uint8_t* image = nullptr;
  int32_t size = 0;
  uint32_t sum = 0;
  int32_t version = 0;
  Get_Kyv44Firmware(image, size, sum, version);
  EXPECT_EQ(size, 6494);
  EXPECT_EQ(version, 7);
  uint32_t actual = 0;
  for (int32_t i = 0; i < size; ++i) actual += image[i];
  // The byte sum of the built-in image must equal 653233.
  EXPECT_EQ(actual, 653233u);
  // 102 pieces of 64 bytes: the last 34 bytes of the last one are zero.
  std::vector<uint8_t> stored(102 * 64);
  PeekEeprom_Kyv44UnitEmu(ids_[0], 0, stored.data(), static_cast<int32_t>(stored.size()));
  EXPECT_TRUE(std::equal(image, image + size, stored.begin()));
  EXPECT_TRUE(std::all_of(stored.begin() + size, stored.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Block(ids_[0]).firmware, 7);
}

// Updating a joined pair changes the master's serial number (its firmware
// digits): the slave must name the new number, or the pair falls apart.
TEST_F(Kyv44Units, UpdatedPairStaysOneDevice) {
  ASSERT_TRUE(InitPair()) << ErrorText();
  char message[128];
  bool written = false;
  EXPECT_FALSE(UpdateFirmware_Kyv44Tools(message, written));
  EXPECT_STREQ(message, "KYV4+4 Firmware has been updated.");
  const Kyv44DeviceInformation master = Block(ids_[0]);
  const Kyv44DeviceInformation slave = Block(ids_[1]);
  EXPECT_EQ(master.firmware, 7);
  EXPECT_EQ(slave.firmware, 7);
  // The master's serial changed with its firmware digits, and the slave names the new number.
  EXPECT_EQ(std::string(slave.deviceSerial), std::string(master.deviceSerial));
  EXPECT_EQ(std::string(master.deviceSerial), UnitSerial(master));
  ASSERT_TRUE(InitInterface_JVT(3)) << ErrorText();
  // The pair is still found as one device of two units.
  EXPECT_EQ(GetActiveUnits_JVT(), 2);
}

TEST(Kyv44Fpga, UploadIsRefusedOnThisSystem) {
  // Each upload step fails on this system; Prepare leaves the same message as InitializeEEPROM.
  FPGA_Upload_Start_Kyv44Tools();
  EXPECT_FALSE(FPGA_Upload_Prepare_Kyv44Tools("fpga.bin"));
  EXPECT_STREQ(ErrorMessage_Kyv44Tools, "Function requires \"Windows\".");
  EXPECT_FALSE(FPGA_Upload_Running_Kyv44Tools());
  EXPECT_FALSE(FPGA_Upload_Done_Kyv44Tools());
  EXPECT_FALSE(FPGA_Upload_Shutdown_Kyv44Tools());
}

}  // namespace
}  // namespace jvttest
