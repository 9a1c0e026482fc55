// Joining two KYV44 units into one device and splitting them again, by
// rewriting their device-information blocks while the user powers them as
// told; the firmware check, the automatic update and firmware file uploads.
#include "interface/Kyv44Tools.h"

#include "interface/JVT.h"
#include "interface/Kyv44Firmware.h"
#include "interface/Kyv44Interface.h"

#include "base/Decode.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/GLP.h"
#include "settings/SingleBlockFile.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every helper here works through this one shared device-information record: a read fills it with
// one unit's block, fields are changed in it, and a write stores it back, so a second read in
// between replaces what the first brought in.
Kyv44DeviceInformation& D = DeviceInformation_Kyv44Tools;

// Largest buffer in bytes that a firmware file or the built-in image may be copied into.
constexpr int32_t kWorkSpace = 51200;
// Join timing: JoinUnits waits kPollSeconds between device counts, counts kPolls times per
// question and asks at most kRounds times, so a slave that never appears is given up after about
// 20 × 5 × 1 = 100 seconds of waiting, plus the time taken to answer.
constexpr int32_t kPollSeconds = 1;
constexpr int32_t kPolls = 5;
constexpr int32_t kRounds = 20;

// The FPGA upload queries compare against this: 2 or more counts as running, above 2 as done.
int32_t fpgaState = 0;
// Shared by the firmware file upload and the automatic update; GetWorkSpace resizes and zeroes it
// before each use, so no pointer into it outlives the call that filled it.
std::vector<uint8_t> workSpace;

// Stores the text as the tool's error message, for the caller to show.
void Fail(StrRef message) {
  Assign_Strings(ErrorMessage_Kyv44Tools, message);
}

bool Failed(int32_t status) {
  if (status == 0) return false;
  SetErrorText_Kyv44Tools(status);
  return true;
}

// A driver that is already open is not opened again; otherwise the open status goes through
// Failed, so a failure leaves its text.
bool OpenDriverIfNotOpen() {
  return DriverIsOpen_Kyv44Interface() || !Failed(OpenDriver_Kyv44Interface());
}

// Builds a message in the caller's fixed buffer from the parts, in order; capacity - 1 keeps room
// for the terminator.
void Message(char* text, int32_t capacity, std::initializer_list<const char*> parts) {
  StrVar out(text, capacity - 1);
  Clear_Strings(out);
  for (const char* p : parts) Concat_Strings(out, StrRef::FromC(p));
}

// The whole-64-byte work space, cleared; false with the message when too small.
bool GetWorkSpace(int32_t count) {
  // Rounds up to a whole multiple of 64: 100 becomes 128 and 128 stays 128, so counts up to 51200
  // are accepted.
  if (count % 64 != 0) count += 64 - count % 64;
  if (count > kWorkSpace || count < 0) {
    Fail("Temp. Buffer too small.");
    return false;
  }
  // assign fills with zeros, so any padding past the data reads as zero.
  workSpace.assign(static_cast<size_t>(count), 0);
  return true;
}

// Turns a "v01" block in the record into "v03" and sets both FIFO sizes. The 4-byte compare
// includes the terminator, so only exactly "v01" matches. Only the record changes; the return
// tells the caller whether there is anything to write.
bool FixOldFifoSize() {
  if (std::memcmp(D.eepromVersion, "v01", 4) != 0) return false;
  std::memcpy(D.eepromVersion, "v03", 4);
  D.inputFifoSize = D.outputFifoSize = 0x3FFF8;
  return true;
}

bool DoUploadFirmware(const uint8_t* image, int32_t size, int32_t version, int32_t unit) {
  // The image region ends where the device-information block begins: a
  // longer image would overwrite the unit's serial numbers and calibration.
  if (size > kDeviceInformationAddress_Kyv44Tools) {
    Fail("Firmware image too large.");
    return false;
  }
  if (!OpenDriverIfNotOpen()) return false;
  // A slave names its master's serial number as its device's; the master's
  // number follows its firmware digits, so the slave takes the master's
  // number as it is now, or the driver would see two broken devices.
  char master[32] = "";
  if (unit != 0) {
    if (!ReadDeviceInformation_Kyv44Tools(0)) return false;
    // The copy is capped at the field's size less one; master has room for 32 characters.
    Assign_Strings(master, StrVar(D.deviceSerial, sizeof D.deviceSerial - 1));
  }
  if (!ReadDeviceInformation_Kyv44Tools(unit)) return false;
  bool written = false;
  // written tells whether any bytes reached the EEPROM, so a failure before the first byte leaves
  // the old firmware as it was.
  const int32_t status = WriteToEEPROM_Kyv44Tools(unit, 0, image, size, written);
  if (status != 0) {
    if (written) {
      // A half-written image must not look like firmware to the unit.
      const uint8_t zeros[64] = {};
      bool again = false;
      // The error reported afterwards is the one from the image write, not from this clearing
      // write.
      WriteToEEPROM_Kyv44Tools(unit, 0, zeros, 64, again);
    }
    SetErrorText_Kyv44Tools(status);
    return false;
  }
  // The new version goes into the block, and the fields derived from it are brought up to date,
  // before the block is written back.
  D.firmware = version;
  UpdateVexaFields_Kyv44Tools();
  // A v01 block is upgraded on this same write; the return value is not needed here.
  FixOldFifoSize();
  // Only a block that says it is a slave of a joined pair takes the master's number; master stays
  // empty when unit 0 is the one being written.
  if (D.unitIndex != 0 && D.unitCount >= 2 && master[0] != '\0') {
    std::memset(D.deviceSerial, 0, sizeof D.deviceSerial);
    Assign_Strings(StrVar(D.deviceSerial, sizeof D.deviceSerial - 1), master);
  }
  return DoWriteDeviceInformation_Kyv44Tools("UploadFirmware", unit);
}

// A negative unit means every unit: unit 0 first, then unit 1 only if the block read during unit
// 0's upload names two or more units.
bool UploadFirmware(const uint8_t* image, int32_t size, int32_t version, int32_t unit) {
  if (unit >= 0) return DoUploadFirmware(image, size, version, unit);
  if (!DoUploadFirmware(image, size, version, 0)) return false;
  if (D.unitCount >= 2) return DoUploadFirmware(image, size, version, 1);
  return true;
}

// The outcome of CheckFirmware: update when a unit's firmware is older than the built-in image,
// fifoFix when a unit still has a v01 block, and lowest the smallest firmware version seen, 0 when
// no unit was read.
struct FirmwareCheck {
  bool update = false;
  bool fifoFix = false;
  int32_t lowest = 0;
};

bool CheckFirmware(StrVar message, FirmwareCheck& check) {
  Clear_Strings(message);
  check = FirmwareCheck{};
  // Nothing to check, and success, when the board is not a KYV44, the interface is closed, or the
  // tell-tale file that turns the automatic check off exists.
  if (GetBoardType_JVT() != InterfaceType::Kyv44 || Status_JVT() == InterfaceState::Closed ||
      Exists_TellTaleFile("KYV44AutoFirmware.Off")) {
    return true;
  }
  const uint8_t* image = nullptr;
  int32_t size = 0;
  uint32_t sum = 0;
  int32_t version = 0;
  // Only the built-in image's version is used here.
  Get_Kyv44Firmware(image, size, sum, version);
  // Unit 0 is read before the unit count is known; after each read, D.unitCount comes from that
  // block. With a count of 2, units 0 and 1 are read; with 0 or 1, only unit 0.
  for (int32_t i = 0; i == 0 || i < D.unitCount; ++i) {
    if (!ReadDeviceInformation_Kyv44Tools(i)) {
      Assign_Strings(message, ErrorMessage_Kyv44Tools);
      return false;
    }
    // lowest of 0 marks that no version has been seen yet.
    if (check.lowest == 0 || D.firmware < check.lowest) check.lowest = D.firmware;
    if (D.firmware < version) check.update = true;
    if (std::memcmp(D.eepromVersion, "v01", 4) == 0) check.fifoFix = true;
  }
  return true;
}

// Choice_Alert returns 3 for the third button, "Continue"; Cancel or anything else gives false.
bool AskContinue() {
  char text[300];
  Message(text, sizeof text, {"Master unit identified and on-line."});
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "Now, power ON the slave unit");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "and leave the master unit powered on:");
  return Choice_Alert(text, "Cancel", "", "Continue", 3) == 3;
}

// The join proper; FALSE with the message in ErrorMessage_Kyv44Tools.
bool JoinUnits(bool& aborted) {
  aborted = false;
  // Opens the driver and device 0 if they are not yet open.
  if (!OpenIfNotOpen_Kyv44Tools()) return false;
  int32_t devices = 0;
  if (!GetDeviceCount_Kyv44Tools(devices)) return false;
  if (devices <= 0) {
    Fail("Error: no devices to join!");
    return false;
  }
  // Exactly one device must be present now: the slave has to be still powered off.
  if (devices >= 2) {
    Fail("Error: Remove all devices but the Master device!");
    return false;
  }
  const int32_t units = GetUnitCount_Kyv44Tools();
  if (units <= 0) {
    Fail("Error: no unit found in this device!");
    return false;
  }
  if (units >= 2) {
    Fail("Error: this device has more than one unit. Split it first!");
    return false;
  }
  // Device 0 here is the master, the only device present.
  if (!DoReadDeviceInformation_Kyv44Tools("JoinUnits-Read-1", 0)) return false;
  char master[81];
  // The master's own serial number, kept to tell the slave apart once a second device appears.
  GetUnitSerialNumber_Kyv44Interface(0, master);
  D.unitIndex = 0;
  D.unitCount = 2;
  UpdateDeviceType_Kyv44Tools();
  char joined[16];
  GetUnitSerialNumber_Kyv44Tools(joined);
  if (!DoReadDeviceInformation_Kyv44Tools("JoinUnits-Read-2", 0)) return false;
  // The question comes again while the slave stays away; a caller that
  // always continues (no user to see it) does not keep it coming for ever.
  for (int32_t round = 0;; ++round) {
    if (round == kRounds) {
      Fail("Error: slave device not found!");
      return false;
    }
    if (!AskContinue()) {
      aborted = true;
      // Nothing was written yet: the units are as they were.
      Fail("Units not joined: cancelled.");
      return false;
    }
    // Up to 5 counts, one second apart, stopping as soon as a second device appears; devices
    // carries over between rounds and starts at 1.
    for (int32_t poll = 0; poll < kPolls && devices < 2; ++poll) {
      Wait_Kyv44Tools(kPollSeconds);
      // The driver rescans first, so a newly powered slave can be counted.
      if (!DriverRefresh_Kyv44Tools() || !GetDeviceCount_Kyv44Tools(devices)) return false;
      if (devices <= 0) {
        Fail("Error: no devices to join!");
        return false;
      }
      if (devices > 2) {
        Fail("Error: More than 2 devices found!");
        return false;
      }
    }
    // Still fewer than two devices after every poll: the question is asked again.
    if (devices == 2) break;
  }
  int32_t index = 0;
  // Opens devices from index 0 upward and passes over each whose serial matches the master; the
  // first one that differs is taken as the slave. If none differ, the loop ends only when an open
  // fails.
  for (;;) {
    const int32_t status = Open_Kyv44Interface(index, 0);
    if (Failed(status)) return false;
    char found[81];
    GetDeviceSerialNumber_Kyv44Interface(found);
    if (!EqualDeviceNumbers_Kyv44Interface(found, master)) break;
    // The next open starts just past the device that was checked.
    index = DeviceIndex_Kyv44Interface() + 1;
  }
  const int32_t slaveUnits = GetUnitCount_Kyv44Tools();
  if (slaveUnits <= 0) {
    Fail("Error: no unit found in the slave device!");
    return false;
  }
  if (slaveUnits >= 2) {
    Fail("Error: slave device has more than one unit. Split it first!");
    return false;
  }
  // The slave's block is read from its unit 0, since it has only one unit.
  if (!DoReadDeviceInformation_Kyv44Tools("JoinUnits-Read-3", 0)) return false;
  // The slave becomes unit 1 of 2 and takes the joined serial number as its device number; the
  // memset clears the bytes past the shorter new string.
  D.unitIndex = 1;
  D.unitCount = 2;
  UpdateDeviceType_Kyv44Tools();
  std::memset(D.deviceSerial, 0, sizeof D.deviceSerial);
  Assign_Strings(StrVar(D.deviceSerial, sizeof D.deviceSerial - 1), joined);
  // The slave is written first, and the master after it.
  if (!DoWriteDeviceInformation_Kyv44Tools("JoinUnits-Write-1", 0)) return false;
  // From here on a failure leaves the slave joined and the master single.
  const auto slaveWritten = [] {
    Concat_Strings(ErrorMessage_Kyv44Tools, " The slave unit was already rewritten: split it before using it alone.");
    return false;
  };
  // The master is then opened again, found by the serial number set here.
  SetDeviceSerialNumber_Kyv44Interface(master);
  if (Failed(Open_Kyv44Interface(0, 2))) return slaveWritten();
  if (!DoReadDeviceInformation_Kyv44Tools("JoinUnits-Read-4", 0)) return slaveWritten();
  // The master becomes unit 0 of 2 in its own block.
  D.unitIndex = 0;
  D.unitCount = 2;
  UpdateDeviceType_Kyv44Tools();
  if (!DoWriteDeviceInformation_Kyv44Tools("JoinUnits-Write-2", 0)) return slaveWritten();
  // The device is closed on success; DoJoinUnits then tells the user to power both units off and
  // on again.
  Close_Kyv44Interface();
  return true;
}

}  // namespace

// ---- devices and units ----------------------------------------------------------------

bool UnitConnected_Kyv44Tools(int32_t unit) {
  // Shows whether one unit of the open device is ready. On failure the message reads "Unit status
  // error N on unit U" or "Unit U is not ready.", with U counted from 1.
  Kyv44DriverHandle driver = Driver_Kyv44Interface();
  if (driver == nullptr) {
    SetErrorText_Kyv44Tools(kNotOpened_Kyv44Interface);
    return false;
  }
  int32_t count = 0;
  if (Failed(Kyv44_ServiceGetUnitCount(driver, DeviceIndex_Kyv44Interface(), &count))) return false;
  // A unit at or past the count is not queried and keeps 19, which is reported as "Unit U is not
  // ready.", the same as when the driver returns 19.
  int32_t status = 19;
  if (unit < count && Failed(Kyv44_ServiceGetUnitStatus(driver, DeviceIndex_Kyv44Interface(), unit, &status))) {
    return false;
  }
  if (status == 0) return true;
  char text[128];
  char number[16];
  if (status != 19) {
    Assign_Strings(text, "Unit status error ");
    Clear_Strings(number);
    Integer_Decode(status, number, 0);
    Concat_Strings(text, number);
    Concat_Strings(text, " on unit ");
  } else {
    Assign_Strings(text, "Unit ");
  }
  Clear_Strings(number);
  // Unit numbers are shown counting from 1: unit 1 gives "Unit 2 is not ready."
  Integer_Decode(unit + 1, number, 0);
  Concat_Strings(text, number);
  if (status == 19) Concat_Strings(text, " is not ready.");
  Fail(text);
  return false;
}

bool GetDeviceCount_Kyv44Tools(int32_t& count) {
  // Reset first, so any failure reports zero devices.
  count = 0;
  // No driver: the "not opened" text is set and false is returned.
  if (Driver_Kyv44Interface() == nullptr) return !Failed(kNotOpened_Kyv44Interface);
  return !Failed(Kyv44_DriverGetDeviceCount(Driver_Kyv44Interface(), &count));
}

int32_t GetUnitCount_Kyv44Tools() {
  int32_t count = 0;
  // The count stays 0 when no device is open or the query fails, since the status is not checked.
  if (Device_Kyv44Interface() != nullptr) Kyv44_DeviceGetUnitCount(Device_Kyv44Interface(), &count);
  return count;
}

bool OpenIfNotOpen_Kyv44Tools() {
  if (!OpenDriverIfNotOpen()) return false;
  return DeviceIsOpen_Kyv44Interface() || !Failed(Open_Kyv44Interface(0, 0));
}

bool DriverRefresh_Kyv44Tools() {
  return !Failed(DriverRefresh_Kyv44Interface());
}

// With silent set, no dialog is shown and JoinUnits' result comes back as it is. aborted is set
// when the user leaves the first dialog or cancels the slave question. Otherwise an error is shown
// in an alert, or else the power-cycle and sync-cable instructions.
bool DoJoinUnits_Kyv44Tools(bool& aborted, bool silent) {
  aborted = false;
  if (!silent) {
    char text[300];
    Message(text, sizeof text, {"Connect both units to the USB input of the computer."});
    Concat_Strings(text, LF_Alert);
    Concat_Strings(text, "Power ON the unit which will be the master unit.");
    Concat_Strings(text, LF_Alert);
    Concat_Strings(text, "Power OFF the unit which will be the slave unit.");
    if (Choice_Alert(text, "Abort", "", "OK", 3) != 3) {
      aborted = true;
      return false;
    }
  }
  const bool joined = JoinUnits(aborted);
  if (silent || aborted) return joined;
  if (!joined) {
    OK_Alert(ErrorMessage_Kyv44Tools);
    return false;
  }
  char text[300];
  Message(text, sizeof text, {"Now, power both units off, then both on again."});
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "Make sure the \"Master Sync\" of the master unit is connected to the \"Slave Sync\" of the "
                       "slave unit with an Ethernet cable.");
  OK_Alert(text);
  return true;
}

// Every unit of the open device, 0 and 1, that reports ready is rewritten as "unit 0 of 1". A unit
// not ready is skipped without counting as a failure; a failed read or write is written to the
// terminal and the loop goes on with the next unit.
bool DoSplitUnits_Kyv44Tools(bool silent) {
  if (!silent) {
    char text[300];
    Message(text, sizeof text, {"Connect any unit to be split to the USB input of ", "the computer, and power all ON."});
    Concat_Strings(text, LF_Alert);
    if (Choice_Alert(text, "Abort", "", "OK", 3) != 3) return false;
  }
  bool ok = OpenDriverIfNotOpen();
  if (ok) {
    for (int32_t unit = 0; unit < 2; ++unit) {
      if (!UnitConnected_Kyv44Tools(unit)) continue;
      if (DoReadDeviceInformation_Kyv44Tools("SplitUnits-Read", unit)) {
        D.unitIndex = 0;
        D.unitCount = 1;
        UpdateDeviceType_Kyv44Tools();
        if (DoWriteDeviceInformation_Kyv44Tools("SplitUnits-Write", unit)) continue;
      }
      WriteAlertLine_TermIO(ErrorMessage_Kyv44Tools);
      ok = false;
    }
    // Keeps the first failure's text across the rescan, which can replace it; when every write
    // went well, a rescan error is the one reported.
    char kept[128];
    Assign_Strings(kept, ErrorMessage_Kyv44Tools);
    const bool rescanned = DriverRefresh_Kyv44Tools();
    if (!ok) Assign_Strings(ErrorMessage_Kyv44Tools, kept);
    ok = ok && rescanned;
  }
  if (silent) return ok;
  if (!ok) {
    OK_Alert(ErrorMessage_Kyv44Tools);
    return false;
  }
  char text[300];
  Message(text, sizeof text, {"Now, power all units off."});
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "Make sure that any cable in the \"Master Sync\" as well as the \"Slave Sync\" connectors are "
                       "removed.");
  OK_Alert(text);
  return true;
}

// ---- firmware ----------------------------------------------------------------------------

bool WriteFirmware_Kyv44Tools(StrRef path, int32_t unit) {
  // Cleared first, so a failure that sets no text leaves an empty message.
  ErrorMessage_Kyv44Tools[0] = '\0';
  int32_t length = 0;
  // Gives the file's length, used to size the buffer before the file is opened.
  if (!LookupLoadable_IOFiles(path, length)) {
    Message_IOFiles(GetError_IOFiles(), ErrorMessage_Kyv44Tools);
    return false;
  }
  if (!GetWorkSpace(length)) return false;
  ByteFile file;
  if (!Open_IOBytes(path, nullptr, kRead_FileOpenMode, file)) {
    Message_IOFiles(GetError_IOFiles(), ErrorMessage_Kyv44Tools);
    return false;
  }
  int32_t fileLength = 0;
  if (!GetLength_IOBytes(file, fileLength)) {
    Close_IOBytes(file);
    Fail("Error getting file length.");
    return false;
  }
  // The open file must be as long as the looked-up length, which the buffer was sized for.
  if (fileLength != length) {
    Close_IOBytes(file);
    Fail("Error: BytesToRead <> FileSize.");
    return false;
  }
  int32_t count = length;
  const bool read = Read_IOBytes(file, count, workSpace.data());
  Close_IOBytes(file);
  // A failed read that still brought some bytes falls through to the count check below and is
  // reported as a short read.
  if (!read && count == 0) {
    Fail("Error reading file.");
    return false;
  }
  if (count < length) {
    Fail("Error reading all bytes.");
    return false;
  }
  // The GLP flags are set to check without enforcing for this header check only, and restored
  // straight after, whatever the result.
  const bool check = Check_GLP;
  const bool enforce = Enforce_GLP;
  Check_GLP = true;
  Enforce_GLP = false;
  char date[32] = "";
  int32_t headerSize = 0;
  int32_t imageSize = 0;
  uint16_t version = 0;
  bool swapped = false;
  const int32_t result = CheckHeader_SingleBlockFile(workSpace.data(), length, "KYV44-Firmware", date, headerSize,
                                                     imageSize, version, swapped);
  Check_GLP = check;
  Enforce_GLP = enforce;
  // Result 3 means not a firmware file and 4 a header CRC error; any other non-zero result, or an
  // empty image, is a general header error.
  if (result == 3) {
    Fail("Not a firmware file.");
    return false;
  }
  if (result == 4) {
    Fail("CRC error in firmware header.");
    return false;
  }
  if (result != 0 || imageSize <= 0) {
    Fail("Error in firmware header.");
    return false;
  }
  // The image starts after the header; the 16-bit version is widened for the upload.
  return UploadFirmware(workSpace.data() + headerSize, imageSize, version, unit);
}

bool FirmwareNeedsUpdating_Kyv44Tools() {
  char message[128];
  FirmwareCheck check;
  // The return value is not used: after a failed read, check holds what was found in the units
  // read before it.
  CheckFirmware(message, check);
  return check.update || check.fifoFix;
}

// Returns true only when nothing needs doing. Otherwise it shuts down and closes the interface and
// returns false, with message telling what happened; eepromWritten is set once a write has been
// tried.
bool UpdateFirmware_Kyv44Tools(StrVar message, bool& eepromWritten) {
  Clear_Strings(message);
  eepromWritten = false;
  FirmwareCheck check;
  CheckFirmware(message, check);
  if (!check.update && !check.fifoFix) return true;
  bool updated = false;
  if (check.update) {
    const uint8_t* image = nullptr;
    int32_t size = 0;
    uint32_t sum = 0;
    int32_t version = 0;
    Get_Kyv44Firmware(image, size, sum, version);
    if (!GetWorkSpace(size)) {
      Assign_Strings(message, "KYV4+4 update: allocation error.");
    } else {
      std::memcpy(workSpace.data(), image, static_cast<size_t>(size));
      uint32_t actual = 0;
      // A wrapping 32-bit sum of the image bytes, compared with the stored sum before anything is
      // written.
      for (int32_t i = 0; i < size; ++i) actual += workSpace[static_cast<size_t>(i)];
      if (actual != sum) {
        // The message names the lowest installed version and the built-in version.
        char text[160] = "KYV4+4 firmware version v";
        Integer_Decode(check.lowest, text, 0);
        Concat_Strings(text, " < current version v");
        Integer_Decode(version, text, 0);
        Concat_Strings(text, ": CRC of stored firmware incorrect!");
        Assign_Strings(message, text);
      } else {
        // Set before the loop, so the caller learns the EEPROM may have changed even when the
        // first upload fails.
        eepromWritten = true;
        bool failed = false;
        // Each unit is read again; one that cannot be read, or already has this version or a newer
        // one, is skipped. The first failure's text is kept, and later successes do not replace
        // it.
        for (int32_t i = 0; i == 0 || i < D.unitCount; ++i) {
          if (!ReadDeviceInformation_Kyv44Tools(i) || D.firmware >= version) continue;
          if (UploadFirmware(workSpace.data(), size, version, i)) {
            if (!failed) Assign_Strings(message, "KYV4+4 Firmware has been updated.");
          } else if (!failed) {
            failed = true;
            Assign_Strings(message, ErrorMessage_Kyv44Tools);
          }
        }
        // When every upload went well, the FIFO fix below is skipped: each upload applied
        // FixOldFifoSize to the unit it wrote.
        updated = !failed;
      }
    }
  }
  // Runs when only the FIFO fix is needed or an upload failed; a unit whose block is not v01 is
  // skipped without a write.
  if (check.fifoFix && !updated) {
    bool failed = false;
    for (int32_t i = 0; i == 0 || i < D.unitCount; ++i) {
      if (!ReadDeviceInformation_Kyv44Tools(i) || !FixOldFifoSize()) continue;
      eepromWritten = true;
      if (DoWriteDeviceInformation_Kyv44Tools("UpdateFifoSize", i)) {
        if (!failed) Assign_Strings(message, "KYV4+4 EEPROM has been updated.");
      } else if (!failed) {
        failed = true;
        Assign_Strings(message, ErrorMessage_Kyv44Tools);
      }
    }
  }
  // The interface is shut down and closed whether the writes went well or not.
  Shutdown_JVT();
  Close_Kyv44Interface();
  return false;
}

void FPGA_Upload_Start_Kyv44Tools() {}

// Always fails with a message that the function requires Windows.
bool FPGA_Upload_Prepare_Kyv44Tools(StrRef) {
  Fail("Function requires \"Windows\".");
  return false;
}

bool FPGA_Upload_Running_Kyv44Tools() { return fpgaState >= 2; }
bool FPGA_Upload_Done_Kyv44Tools() { return fpgaState > 2; }

// A positive state is reset to 0; the result is always false.
bool FPGA_Upload_Shutdown_Kyv44Tools() {
  if (fpgaState > 0) fpgaState = 0;
  return false;
}

void FPGA_Upload_Abort_Kyv44Tools() { fpgaState = 0; }
