// The device-information block of a KYV44 unit: serial number rules, EEPROM
// transfers with verification, checks, the calibration text file, notebook
// listings and the calibration measurements.
#include "interface/Kyv44Tools.h"

#include "interface/JVT.h"
#include "interface/Kyv44Firmware.h"
#include "interface/Kyv44Interface.h"

#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/TellTaleFile.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Keeps one device-information block in memory and moves it between a KYV44 unit's EEPROM, a
// calibration text file, the notebook and the interface's scaling tables. Reads from EEPROM go
// through decoding and validation before they replace the block, and writes stamp the version, the
// write date and a byte-sum CRC before encoding. The text file format uses one field list for both
// writing and parsing. Calibration steps drive DAC channels and sample ADC channels through JVT,
// then fold the measured factor and offset into the block's scales and push them to the unit.
// ErrorMessage_Kyv44Tools carries the reason for every reported failure.
Kyv44DeviceInformation DeviceInformation_Kyv44Tools;
char ErrorMessage_Kyv44Tools[128];
double DacValues_Kyv44Tools[5];

namespace {

// Short alias: every helper below reads and changes this one shared block.
Kyv44DeviceInformation& D = DeviceInformation_Kyv44Tools;

// EEPROM transfers go in pieces of this many bytes; a 512-byte block takes eight reads or writes.
constexpr int32_t kPiece = 64;
constexpr int32_t kAttempts = 6;
// A local status for a failed read-back comparison, kept apart from interface codes so
// SetErrorText_Kyv44Tools can name the failing field from compareError.
constexpr int32_t kCompareFailed = -8;
constexpr double kNominal = 3.125e-4;
constexpr int32_t kCalibSamples = 10000;

// Name of the field or step whose comparison failed last; SetErrorText_Kyv44Tools turns it into
// the message.
char compareError[80];
bool debugWrite = false;
int32_t debugIndex = 0;
int16_t calibArray[kCalibSamples];
// Optional replacement for the real-time wait, set by InstallSettleWait_Kyv44Tools.
void (*settleWait)(double) = nullptr;

bool DriverReady() {
  if (DriverIsOpen_Kyv44Interface()) return true;
  SetErrorText_Kyv44Tools(kNotOpened_Kyv44Interface);
  return false;
}

// Reads a USB-style string descriptor (length byte, type byte, then 16-bit characters) and keeps
// only each character's low byte, at most 15. A length byte of 2 or less yields an empty text; a
// length byte of 32 gives (32-2)/2 = 15 characters.
void UnicodeToAscii(const uint8_t* descriptor, StrVar text) {
  Clear_Strings(text);
  if (descriptor[0] <= 2) return;
  const int32_t n = std::min((descriptor[0] - 2) / 2, 15);
  char chars[16] = {};
  for (int32_t i = 0; i < n; ++i) chars[i] = static_cast<char>(descriptor[2 + 2 * i]);
  Assign_Strings(text, chars);
}

// Builds the 32-byte descriptor form: length 2+2n, type 3, one low byte per character and zero
// high bytes, so 15 characters give length 32. Text past 15 characters is dropped.
void AsciiToUnicode(StrRef text, uint8_t* descriptor) {
  std::memset(descriptor, 0, 32);
  const int32_t n = std::min(text.length(), 15);
  descriptor[0] = static_cast<uint8_t>(2 + 2 * n);
  descriptor[1] = 3;
  for (int32_t i = 0; i < n; ++i) descriptor[2 + 2 * i] = static_cast<uint8_t>(text.chars[i]);
}

// Character p of the serial number becomes decimal digit k of the value.
void SetDigitInSerialNumber(int32_t value, int32_t k, int32_t p) {
  char serial[16];
  UnicodeToAscii(D.unitSerial, serial);
  // Adding 100000000 keeps leading zeros in the string, so digit k counts from the right: value 7
  // gives "100000007", so k=0 yields '7' and k=1 yields '0'.
  const std::string digits = std::to_string(static_cast<int64_t>(value) + 100000000);
  // A position past the serial's end, or a digit past the string, leaves the serial unchanged.
  if (p >= Length_Strings(serial) || k >= static_cast<int32_t>(digits.size())) return;
  serial[p] = digits[digits.size() - 1 - static_cast<size_t>(k)];
  AsciiToUnicode(serial, D.unitSerial);
}

void UpdateDeviceSerialNumbers() {
  // Only the unit with index 0 copies its unit serial into the device serial.
  if (D.unitIndex != 0) return;
  char serial[16];
  UnicodeToAscii(D.unitSerial, serial);
  std::memset(D.deviceSerial, 0, sizeof D.deviceSerial);
  Assign_Strings(D.deviceSerial, serial);
}

void InitCalibInformation() {
  // Nominal scale 3.125e-4 equals 1/3200, the same value as kNominalScale_Kyv44Interface; offsets
  // start at zero.
  std::fill(std::begin(D.inputScale), std::end(D.inputScale), kNominal);
  std::fill(std::begin(D.outputScale), std::end(D.outputScale), kNominal);
  std::fill(std::begin(D.inputOffset), std::end(D.inputOffset), 0.0);
  std::fill(std::begin(D.outputOffset), std::end(D.outputOffset), 0.0);
}

// Pushes the block's five output and nine input scale/offset pairs to the given unit, so the
// interface works with what the block holds.
void SyncScaling(int32_t unit) {
  for (int32_t i = 0; i < 5; ++i) SetDacScale_Kyv44Interface(unit, i, D.outputScale[i], D.outputOffset[i]);
  for (int32_t i = 0; i < 9; ++i) SetAdcScale_Kyv44Interface(unit, i, D.inputScale[i], D.inputOffset[i]);
}

bool AllDigits(const char* text, int32_t capacity) {
  int32_t n = 0;
  while (n < capacity && text[n] != '\0') {
    if (text[n] < '0' || text[n] > '9') return false;
    ++n;
  }
  // True only for exactly 15 decimal digits before the first NUL or the capacity.
  return n == 15;
}

void CompareMessage(StrRef field) {
  Assign_Strings(compareError, field);
  Assign_Strings(ErrorMessage_Kyv44Tools, "Compare failed (");
  Concat_Strings(ErrorMessage_Kyv44Tools, field);
  Concat_Strings(ErrorMessage_Kyv44Tools, ").");
}

int32_t ReadFromEEPROM(int32_t unit, int32_t address, uint8_t* data, int32_t count) {
  std::memset(data, 0, static_cast<size_t>(count));
  // The buffer is zeroed first, so bytes after a failed piece stay zero; the first nonzero status
  // stops the loop and is returned.
  for (int32_t done = 0; done < count; done += kPiece) {
    const int32_t status = Kyv44_ServiceReadEEPROM(Driver_Kyv44Interface(), DeviceIndex_Kyv44Interface(), unit,
                                                   address + done, std::min(kPiece, count - done), data + done);
    if (status != 0) return status;
  }
  return 0;
}

// One attempt: unlock, write the pieces, read them back, lock again. The
// last piece is padded with zeros from a piece of its own, so the caller's
// data need only be `count` bytes long.
int32_t DoWriteToEEPROM(int32_t unit, int32_t address, const uint8_t* data, int32_t count, bool& written) {
  written = false;
  Kyv44DriverHandle driver = Driver_Kyv44Interface();
  const int32_t device = DeviceIndex_Kyv44Interface();
  // Unlocking is the first step; if it fails, nothing is written and written stays false, which
  // stops the retries in WriteToEEPROM_Kyv44Tools.
  int32_t status = Kyv44_ServiceUnlock(driver, device, unit, 1);
  if (status != 0) return status;
  const auto piece = [&](int32_t done, uint8_t* out) {
    std::memset(out, 0, kPiece);
    std::memcpy(out, data + done, static_cast<size_t>(std::min(kPiece, count - done)));
  };
  uint8_t buffer[kPiece];
  // Every piece is written as a full 64 bytes; written becomes true as soon as any piece succeeds.
  for (int32_t done = 0; done < count && status == 0; done += kPiece) {
    piece(done, buffer);
    status = Kyv44_ServiceWriteEEPROM(driver, device, unit, address + done, kPiece, buffer);
    if (status == 0) written = true;
  }
  for (int32_t done = 0; done < count && status == 0; done += kPiece) {
    uint8_t back[kPiece];
    status = Kyv44_ServiceReadEEPROM(driver, device, unit, address + done, kPiece, back);
    // The expected piece is rebuilt with the same zero padding, so the comparison covers the
    // padded tail of the last piece too.
    piece(done, buffer);
    if (status == 0 && std::memcmp(back, buffer, kPiece) != 0) {
      Assign_Strings(compareError, "EEPROM_compare");
      status = kCompareFailed;
    }
  }
  // The lock is requested again whatever the write and verify steps returned, once unlocking has
  // succeeded.
  Kyv44_ServiceUnlock(driver, device, unit, 0);
  return status;
}

// A text field of the block as the text file reads it: its last byte stays
// the terminating NUL, whatever a file holds.
template <size_t N>
StrVar Text(char (&field)[N]) {
  return StrVar(field, static_cast<int32_t>(N) - 2);
}

void AppendTextFileError() {
  Concat_Strings(ErrorMessage_Kyv44Tools, ErrorDescr_TextFile);
}

// Shared field list for the calibration text: with writing set, the TextFile calls emit the
// fields, otherwise they parse them into the block. Identity fields are handled only when identity
// is set; the scale and offset pairs are always handled.
void ProcessDeviceInfo(bool identity, bool writing, bool writeDate) {
  if (identity) {
    char serial[16];
    UnicodeToAscii(D.unitSerial, serial);
    ProcessString_TextFile("unit_serial_number", serial);
    // A parsed serial goes through SetUnitSerialNumber_Kyv44Tools, which pads a short one with '0'
    // to 15 characters.
    if (!writing) SetUnitSerialNumber_Kyv44Tools(serial);
    ProcessString_TextFile("device_serial_number", Text(D.deviceSerial));
    ProcessString_TextFile("description", Text(D.description));
    ProcessInt_TextFile("model", D.model);
    ProcessInt_TextFile("unit_count", D.unitCount);
    ProcessInt_TextFile("unit_index", D.unitIndex);
    ProcessInt_TextFile("input_fifo_size", D.inputFifoSize);
    ProcessInt_TextFile("output_fifo_size", D.outputFifoSize);
    ProcessInt_TextFile("sequence_counter_delay", D.sequenceCounterDelay);
    ProcessInt_TextFile("pipeline_length", D.pipelineLength);
    ProcessInt_TextFile("revision", D.revision);
    ProcessInt_TextFile("firmware", D.firmware);
    ProcessInt_TextFile("production", D.production);
    ProcessString_TextFile("EEPROM_version", Text(D.eepromVersion));
    // The write date is only ever written, and only on request; parsing never reads it back.
    if (writing && writeDate) ProcessString_TextFile("write_date", Text(D.writeDate));
  }
  for (int32_t i = 0; i < 9; ++i) {
    ProcessIndexedLongReal_TextFile("input_calibration_scale", D.inputScale[i], i);
    ProcessIndexedLongReal_TextFile("input_calibration_offset", D.inputOffset[i], i);
  }
  for (int32_t i = 0; i < 5; ++i) {
    ProcessIndexedLongReal_TextFile("output_calibration_scale", D.outputScale[i], i);
    ProcessIndexedLongReal_TextFile("output_calibration_offset", D.outputOffset[i], i);
  }
}

// Create and truncate replace any old content. The close is attempted even after a failed write,
// and the result is true only if both succeed.
bool WriteWholeFile(StrRef path, const std::string& bytes) {
  ByteFile file;
  if (!Open_IOBytes(path, nullptr, kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode |
                                       kTruncate_FileOpenMode, file)) {
    return false;
  }
  const bool written = Write_IOBytes(file, static_cast<int32_t>(bytes.size()), bytes.data());
  const bool closed = Close_IOBytes(file);
  return written && closed;
}

void FileErrorMessage() {
  Message_IOFiles(GetError_IOFiles(), ErrorMessage_Kyv44Tools);
}

// Does nothing unless the tell-tale file enabled debugging. CalibText_Kyv44Tools formats D, so D
// is swapped with the given block for the call and restored afterwards.
void WriteDebugDeviceInformation(StrRef operation, const Kyv44DeviceInformation& block, StrRef extra) {
  if (!debugWrite) return;
  const Kyv44DeviceInformation saved = D;
  D = block;
  char serial[16];
  UnicodeToAscii(D.unitSerial, serial);
  char name[64] = "KYV44Calib_";
  // The file name uses only the first six serial characters, e.g. KYV44Calib_123456_007.txt.
  serial[6] = '\0';
  Concat_Strings(name, serial);
  char number[8];
  std::snprintf(number, sizeof number, "_%03d", debugIndex);
  Concat_Strings(name, number);
  Concat_Strings(name, ".txt");
  std::string text = CalibText_Kyv44Tools(true);
  D = saved;
  std::string function = "Function \"" + std::string(operation.chars, static_cast<size_t>(operation.length()));
  if (extra.length() > 0) function += ": " + std::string(extra.chars, static_cast<size_t>(extra.length()));
  function += "\"\n";
  WriteWholeFile(name, text + function);
  // The index wraps after 999, so at most 1000 debug files are written before names repeat.
  debugIndex = (debugIndex + 1) % 1000;
}

// One calibration measurement: the mean of 9996 of 10000 samples, in volts.
bool Measure(int32_t unit, int32_t ad, double& volts) {
  // Half a second of settling after the previous output change comes before sampling.
  Wait_Kyv44Tools(0.5);
  // ADC 18 maps to channel 18 on unit 0 and 21 on unit 1; any other ADC maps to ad + 8*unit, e.g.
  // unit 1, ADC 3 is channel 11.
  const int32_t channel = ad == 18 ? (unit == 0 ? 18 : 21) : ad + 8 * unit;
  double interval = 1e-4;
  std::fill(std::begin(calibArray), std::end(calibArray), int16_t{0});
  Sample_JVT(channel, interval, calibArray, kCalibSamples);
  // A measurement that did not complete must not be taken for one.
  if (Status_JVT() == InterfaceState::Closed || GetLastError_JVT() != 0) {
    Assign_Strings(ErrorMessage_Kyv44Tools, "Calibration measurement failed.");
    return false;
  }
  double sum = 0.0;
  // The first two and last two samples are left out, so the mean is taken over 9996 samples
  // spanning about one second at 1e-4 s.
  for (int32_t i = 2; i < kCalibSamples - 2; ++i) sum += calibArray[i];
  volts = AdcRealUnitsToVolts_JVT(channel, sum / (kCalibSamples - 4));
  return true;
}

// Replaces a scale above twice the nominal with the nominal and an offset beyond ±0.1 with zero
// before a new calibration builds on them.
void CheckScaling(double& scale, double& offset) {
  if (scale > 2.0 * kNominal) scale = kNominal;
  if (std::fabs(offset) > 0.1) offset = 0.0;
}

void CheckDacScaling(int32_t unit, int32_t index) {
  CheckScaling(D.outputScale[index], D.outputOffset[index]);
  SyncScaling(unit);
}

void CheckAdcScaling(int32_t unit, int32_t index) {
  CheckScaling(D.inputScale[index], D.inputOffset[index]);
  SyncScaling(unit);
}

void CorrectDacScaling(int32_t unit, int32_t index, double factor, double addend) {
  D.outputScale[index] *= factor;
  D.outputOffset[index] += addend;
  SyncScaling(unit);
}

void CorrectAdcScaling(int32_t unit, int32_t index, double factor, double addend) {
  D.inputScale[index] *= factor;
  D.inputOffset[index] += addend;
  SyncScaling(unit);
}

// DAC 10 uses table index 4 and ADC 18 uses index 8; other numbers are clamped to the table range.
int32_t DacIndex(int32_t da) { return da == 10 ? 4 : std::clamp(da, 0, 4); }
int32_t AdcIndex(int32_t ad) { return ad == 18 ? 8 : std::clamp(ad, 0, 8); }

bool DoCalibDA(int32_t unit, int32_t da, int32_t ad, double& factor, double& offset) {
  const int32_t index = DacIndex(da);
  CheckDacScaling(unit, index);
  SetDac_Kyv44Tools(unit, da, 0.0);
  if (!Measure(unit, ad, offset)) return false;
  // With 0 V measured as the offset, 6.852 V is set next; e.g. readings 0.01 and 6.862 give factor
  // 6.852/6.852 = 1.0.
  SetDac_Kyv44Tools(unit, da, 6.852);
  double high = 0.0;
  if (!Measure(unit, ad, high)) return false;
  if (high - offset == 0.0) {
    Assign_Strings(ErrorMessage_Kyv44Tools, "Calibration measurement failed.");
    return false;
  }
  factor = 6.852 / (high - offset);
  // The factor multiplies the stored output scale and the measured zero reading is added to the
  // stored offset, and the result is pushed to the unit.
  CorrectDacScaling(unit, index, factor, offset);
  return true;
}

}  // namespace

// ---- module -------------------------------------------------------------------

void InitModule_Kyv44Tools() {
  // Resets messages, aborts any FPGA upload, reads the debug flag from the tell-tale file and sets
  // the block to single-unit defaults with an all-zero serial before the firmware module starts.
  ErrorMessage_Kyv44Tools[0] = '\0';
  compareError[0] = '\0';
  FPGA_Upload_Abort_Kyv44Tools();
  debugWrite = Exists_TellTaleFile("KYV44EEPROMDebug.On");
  debugIndex = 0;
  InitDeviceInformation_Kyv44Tools(0, 1, "");
  std::fill(std::begin(DacValues_Kyv44Tools), std::end(DacValues_Kyv44Tools), 0.0);
  InitModule_Kyv44Firmware();
}

// Passing nullptr restores the real-time wait.
void InstallSettleWait_Kyv44Tools(void (*wait)(double seconds)) {
  settleWait = wait;
}

void Wait_Kyv44Tools(double seconds) {
  if (settleWait != nullptr) {
    settleWait(seconds);
  } else {
    Wait_RealTime(seconds);
  }
}

void SetErrorText_Kyv44Tools(int32_t status) {
  // A compare failure names the field held in compareError; every other status takes the
  // interface's error text.
  if (status == kCompareFailed) {
    CompareMessage(compareError);
    return;
  }
  GetErrorText_Kyv44Interface(status, ErrorMessage_Kyv44Tools);
}

// ---- serial numbers ------------------------------------------------------------

void GetUnitSerialNumber_Kyv44Tools(StrVar text) {
  UnicodeToAscii(D.unitSerial, text);
}

void SetUnitSerialNumber_Kyv44Tools(StrRef text) {
  // Starts as fifteen '0' characters, so a short text is padded on the right and a long one cut to
  // 15: "12" becomes "120000000000000".
  char serial[16] = "000000000000000";
  std::memcpy(serial, text.chars, static_cast<size_t>(std::min(text.length(), 15)));
  AsciiToUnicode(serial, D.unitSerial);
}

void UpdateDeviceType_Kyv44Tools() {
  char serial[16];
  UnicodeToAscii(D.unitSerial, serial);
  if (Length_Strings(serial) < 15) return;
  // Character 14 encodes the unit type: '0' for a single unit, '1' for unit index 0 of several,
  // '2' for any other index. Serials shorter than 15 are left alone.
  serial[14] = D.unitCount <= 1 ? '0' : D.unitIndex == 0 ? '1' : '2';
  AsciiToUnicode(serial, D.unitSerial);
}

void UpdateVexaFields_Kyv44Tools() {
  // Writes revision into characters 6–7 and firmware into 8–9, tens then units; the production
  // loop puts its thousands digit at 10 down to units at 13, matching the "nnnnnnrrffddddt" header
  // in the listing.
  SetDigitInSerialNumber(D.revision, 1, 6);
  SetDigitInSerialNumber(D.revision, 0, 7);
  SetDigitInSerialNumber(D.firmware, 1, 8);
  SetDigitInSerialNumber(D.firmware, 0, 9);
  for (int32_t k = 3; k >= 0; --k) SetDigitInSerialNumber(D.production, k, 13 - k);
  D.pipelineLength = 0;
}

void InitDeviceInformation_Kyv44Tools(int32_t unitIndex, int32_t unitCount, StrRef serial) {
  InitDeviceAndVexaInformation_Kyv44Tools(unitIndex, unitCount, 0, 0, 0, serial);
}

// Order matters: the block is cleared, the serial padded, type and VEXA digits written over it,
// then the device serial copied from it (unit index 0 only), and the nominal scaling pushed to
// both units. FIFO sizes default to 0x3FFF8, i.e. 262136.
void InitDeviceAndVexaInformation_Kyv44Tools(int32_t unitIndex, int32_t unitCount, int32_t revision,
                                             int32_t firmware, int32_t production, StrRef serial) {
  std::memset(&D, 0, sizeof D);
  Assign_Strings(StrVar(D.description, sizeof D.description - 1), "VEXA KYV44");
  D.model = 1;
  D.unitIndex = unitIndex;
  D.unitCount = unitCount;
  D.inputFifoSize = D.outputFifoSize = 0x3FFF8;
  D.sequenceCounterDelay = 2;
  std::memcpy(D.eepromVersion, "v03", 4);
  D.revision = revision;
  D.firmware = firmware;
  D.production = production;
  InitCalibInformation();
  SetUnitSerialNumber_Kyv44Tools(serial);
  UpdateDeviceType_Kyv44Tools();
  UpdateVexaFields_Kyv44Tools();
  UpdateDeviceSerialNumbers();
  SyncScaling(0);
  SyncScaling(1);
}

// ---- block codec and checks ---------------------------------------------------------

void EncodeDeviceInformation_Kyv44Tools(const Kyv44DeviceInformation& block, uint8_t* bytes) {
  std::memcpy(bytes, &block, sizeof block);
  // The EEPROM image is little-endian; on a big-endian host the eight 4-byte words at 96, the 28
  // doubles at 128–351 (9+9+5+5 pairs) and the four 4-byte fields at 384, 388, 392 and 400 are
  // byte-reversed.
  if constexpr (std::endian::native == std::endian::big) {
    const auto reverse = [&](int32_t at, int32_t width) { std::reverse(bytes + at, bytes + at + width); };
    for (int32_t at = 96; at < 128; at += 4) reverse(at, 4);
    for (int32_t at = 128; at < 352; at += 8) reverse(at, 8);
    for (int32_t at : {384, 388, 392, 400}) reverse(at, 4);
  }
}

void DecodeDeviceInformation_Kyv44Tools(const uint8_t* bytes, Kyv44DeviceInformation& block) {
  uint8_t copy[sizeof block];
  std::memcpy(copy, bytes, sizeof copy);
  Kyv44DeviceInformation raw;
  std::memcpy(&raw, copy, sizeof raw);
  // The same reversal serves both directions.
  EncodeDeviceInformation_Kyv44Tools(raw, copy);
  std::memcpy(&block, copy, sizeof block);
}

uint32_t ByteSum_Kyv44Tools(const Kyv44DeviceInformation& block) {
  uint8_t bytes[sizeof block];
  std::memcpy(bytes, &block, sizeof bytes);
  // The CRC field is zeroed before summing, so a stored CRC never affects its own value.
  std::memset(bytes + offsetof(Kyv44DeviceInformation, crc), 0, 4);
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}

// Checks in order and names the first failing field. The serial must survive a round trip
// unchanged, so header bytes, high bytes and padding must match the canonical form. Then both
// serials need 15 digits, the description must match, and the version must be v01, v02 or v03.
// Blocks of v01 or v02 get their CRC filled in here, which changes the block; a v03 CRC of 0 is
// accepted.
bool ValidateDeviceInformation_Kyv44Tools(Kyv44DeviceInformation& block, StrVar field) {
  Clear_Strings(field);
  char serial[16];
  UnicodeToAscii(block.unitSerial, serial);
  uint8_t again[32];
  AsciiToUnicode(serial, again);
  if (std::memcmp(again, block.unitSerial, 32) != 0) {
    Assign_Strings(field, "unit_serial_number_1");
  } else if (!AllDigits(serial, sizeof serial)) {
    Assign_Strings(field, "unit_serial_number_2");
  } else if (!AllDigits(block.deviceSerial, sizeof block.deviceSerial)) {
    Assign_Strings(field, "device_serial_number");
  } else if (std::strncmp(block.description, "VEXA KYV44", sizeof block.description) != 0) {
    Assign_Strings(field, "description");
  } else if (std::memcmp(block.eepromVersion, "v03", 4) != 0 && std::memcmp(block.eepromVersion, "v02", 4) != 0 &&
             std::memcmp(block.eepromVersion, "v01", 4) != 0) {
    Assign_Strings(field, "EEPROM_version");
  } else {
    const uint32_t sum = ByteSum_Kyv44Tools(block);
    if (std::memcmp(block.eepromVersion, "v03", 4) != 0) {
      block.crc = sum;
    } else if (block.crc != 0 && block.crc != sum) {
      Assign_Strings(field, "EEPROM_CRC");
    }
  }
  return Length_Strings(field) == 0;
}

// ---- EEPROM --------------------------------------------------------------------------

int32_t WriteToEEPROM_Kyv44Tools(int32_t unit, int32_t address, const uint8_t* data, int32_t count,
                                 bool& written) {
  int32_t status = 0;
  for (int32_t attempt = 0; attempt < kAttempts; ++attempt) {
    status = DoWriteToEEPROM(unit, address, data, count, written);
    // Retries up to six attempts, but only while some piece was written and the status is still
    // nonzero; a failure before any write returns at once.
    if (status == 0 || !written) break;
  }
  return status;
}

bool DoReadDeviceInformation_Kyv44Tools(StrRef operation, int32_t unit) {
  if (!DriverReady()) return false;
  uint8_t bytes[512];
  const int32_t status = ReadFromEEPROM(unit, kDeviceInformationAddress_Kyv44Tools, bytes, sizeof bytes);
  if (status != 0) {
    SetErrorText_Kyv44Tools(status);
    return false;
  }
  Kyv44DeviceInformation block;
  DecodeDeviceInformation_Kyv44Tools(bytes, block);
  char field[80];
  // A block that fails validation is written to the debug file together with the error text, and D
  // is left untouched.
  if (!ValidateDeviceInformation_Kyv44Tools(block, field)) {
    CompareMessage(field);
    WriteDebugDeviceInformation(operation, block, ErrorMessage_Kyv44Tools);
    return false;
  }
  WriteDebugDeviceInformation(operation, block, "");
  // Only a valid block replaces D, and its scaling goes to the unit it was read from.
  D = block;
  SyncScaling(unit);
  return true;
}

bool DoWriteDeviceInformation_Kyv44Tools(StrRef operation, int32_t unit) {
  if (!DriverReady()) return false;
  // Writing always stamps version v03, so a read-back is held to the CRC check.
  std::memcpy(D.eepromVersion, "v03", 4);
  UpdateDeviceSerialNumbers();
  std::memset(D.writeDate, 0, sizeof D.writeDate);
  ToAltDate_RealTime(GetTime_RealTime(), StrVar(D.writeDate, sizeof D.writeDate - 1), true, false);
  D.crc = 0;
  // The CRC is computed last, after every other field has its final value.
  D.crc = ByteSum_Kyv44Tools(D);
  WriteDebugDeviceInformation(operation, D, "");
  uint8_t bytes[512];
  EncodeDeviceInformation_Kyv44Tools(D, bytes);
  bool written = false;
  const int32_t status =
      WriteToEEPROM_Kyv44Tools(unit, kDeviceInformationAddress_Kyv44Tools, bytes, sizeof bytes, written);
  if (status != 0) {
    SetErrorText_Kyv44Tools(status);
    return false;
  }
  return true;
}

bool ReadDeviceInformation_Kyv44Tools(int32_t unit) {
  return DoReadDeviceInformation_Kyv44Tools("ReadDeviceInformation", unit);
}

bool WriteDeviceInformation_Kyv44Tools(int32_t unit) {
  return DoWriteDeviceInformation_Kyv44Tools("WriteDeviceInformation", unit);
}

// ---- text file ------------------------------------------------------------------------

std::string CalibText_Kyv44Tools(bool writeDate) {
  TextImage_TextFile image;
  // Writing mode: the field list emits into the in-memory image, followed by the CRC entry.
  InitVariables_TextFile(image, true);
  ProcessDeviceInfo(true, true, writeDate);
  int32_t stored = 0;
  uint32_t computed = 0;
  ProcessCRC_TextFile(stored, computed);
  // The TextFile handle pointer is cleared so no later call uses this local image.
  FileHandlePtr_TextFile = nullptr;
  return image.bytes;
}

bool ParseCalibText_Kyv44Tools(const std::string& text, bool identity, int32_t& missing) {
  missing = 0;
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  ProcessDeviceInfo(identity, false, false);
  // Counts fields the parse did not find; the result is true only when all were present.
  missing = ID_NotFound_TextFile;
  int32_t stored = 0;
  uint32_t computed = 0;
  const bool found = ProcessCRC_TextFile(stored, computed);
  FileHandlePtr_TextFile = nullptr;
  if (ErrorNumber_TextFile != 0) {
    AppendTextFileError();
    return false;
  }
  if (!found) {
    Concat_Strings(ErrorMessage_Kyv44Tools, "\"CRC\" not found.");
    return false;
  }
  // A stored CRC of 0 is accepted without comparison.
  if (stored != 0 && static_cast<uint32_t>(stored) != computed) {
    Concat_Strings(ErrorMessage_Kyv44Tools, "CRC error.");
    return false;
  }
  return missing == 0;
}

bool SaveCalibInfoAsASCII_Kyv44Tools(StrRef path, bool overwrite) {
  ErrorMessage_Kyv44Tools[0] = '\0';
  char folder[256] = "";
  char name[256] = "";
  ExtractPathAndName_IOBase(path, folder, name);
  char target[512] = "";
  // A path without a file name is taken as a folder, and the name is built from the first six
  // characters of unit 1's serial, e.g. folder/KYV44Calib_123456.txt.
  if (Length_Strings(name) > 0) {
    Assign_Strings(target, path);
  } else {
    char serial[81];
    GetUnitSerialNumber_Kyv44Interface(1, serial);
    Assign_Strings(target, folder);
    const int32_t length = Length_Strings(target);
    if (length > 0 && target[length - 1] != '/') Concat_Strings(target, "/");
    Concat_Strings(target, "KYV44Calib_");
    serial[6] = '\0';
    Concat_Strings(target, serial);
    Concat_Strings(target, ".txt");
  }
  int64_t length = 0;
  // An existing file without overwrite counts as success and is left unchanged.
  if (!overwrite && Lookup_IOFiles(target, length)) return true;
  if (!WriteWholeFile(target, CalibText_Kyv44Tools(true))) {
    FileErrorMessage();
    return false;
  }
  return true;
}

bool LoadCalibInfoAsASCII_Kyv44Tools(StrRef path, bool identity, int32_t& missing) {
  ErrorMessage_Kyv44Tools[0] = '\0';
  missing = 0;
  int32_t length = 0;
  if (!LookupLoadable_IOFiles(path, length) || length < 0) {
    FileErrorMessage();
    return false;
  }
  std::string text(static_cast<size_t>(length), '\0');
  ByteFile file;
  if (!Open_IOBytes(path, nullptr, kRead_FileOpenMode, file)) {
    FileErrorMessage();
    return false;
  }
  int32_t count = length;
  // An empty file skips the read; any short read counts as a file error.
  const bool read = length == 0 || Read_IOBytes(file, count, text.data());
  Close_IOBytes(file);
  if (!read || count != length) {
    FileErrorMessage();
    return false;
  }
  // Parsing writes straight into D, so a later failure leaves D holding the parsed values.
  if (!ParseCalibText_Kyv44Tools(text, identity, missing)) return false;
  char field[80];
  // An EEPROM CRC mismatch is ignored here, since the text file's own CRC was checked during
  // parsing.
  if (!ValidateDeviceInformation_Kyv44Tools(D, field) && std::strcmp(field, "EEPROM_CRC") != 0) {
    CompareMessage(field);
    return false;
  }
  return true;
}

// ---- listings ---------------------------------------------------------------------------

void SerialNumbersToNotebook_Kyv44Tools() {
  WriteLn_TermIO();
  // Column letters aligned above the unit serial mark which characters hold which field.
  WriteLine_TermIO("                      nnnnnnrrffddddt");
  char serial[16];
  UnicodeToAscii(D.unitSerial, serial);
  char line[128] = "unit serial number:   ";
  Concat_Strings(line, serial);
  WriteLine_TermIO(line);
  Assign_Strings(line, "device serial number: ");
  Concat_Strings(line, Text(D.deviceSerial));
  WriteLine_TermIO(line);
}

void DeviceInformationToNotebook_Kyv44Tools() {
  SerialNumbersToNotebook_Kyv44Tools();
  char line[256];
  std::snprintf(line, sizeof line, "index: %d, count: %d, model: %d, counter_delay: %d, pipeline_length: %d",
                D.unitIndex, D.unitCount, D.model, D.sequenceCounterDelay, D.pipelineLength);
  WriteLine_TermIO(line);
  // The write date may fill its field without a NUL, so its length is bounded; an empty date shows
  // as "n.a.".
  const std::string date(D.writeDate, strnlen(D.writeDate, sizeof D.writeDate));
  Assign_Strings(line, "write_date: ");
  Concat_Strings(line, date.empty() ? StrRef("n.a.") : StrRef(date.c_str()));
  WriteLine_TermIO(line);
  std::snprintf(line, sizeof line, "input_fifo_size:  %d", D.inputFifoSize);
  WriteLine_TermIO(line);
  std::snprintf(line, sizeof line, "output_fifo_size: %d", D.outputFifoSize);
  WriteLine_TermIO(line);
  std::snprintf(line, sizeof line, "EEPROM_version: \"%.3s\", revision: %d, firmware: %d, production: %d",
                D.eepromVersion, D.revision, D.firmware, D.production);
  WriteLine_TermIO(line);
  const StrVar text(line);
  // Prints three scale/offset pairs per line, indenting continuation lines: nine input pairs take
  // three lines and five output pairs take two.
  const auto pairs = [&](const char* title, const double* scales, const double* offsets, int32_t n) {
    Assign_Strings(text, StrRef::FromC(title));
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0 && i % 3 == 0) {
        WriteLine_TermIO(text);
        Assign_Strings(text, "               ");
      }
      char scale[32] = "";
      char offset[32] = "";
      Engineering_Decode(scales[i], scale, 9);
      Engineering_Decode(offsets[i], offset, 8);
      Concat_Strings(text, " ");
      Concat_Strings(text, scale);
      Concat_Strings(text, " ");
      Concat_Strings(text, offset);
    }
    WriteLine_TermIO(text);
  };
  pairs("input scaling: ", D.inputScale, D.inputOffset, 9);
  pairs("output scaling:", D.outputScale, D.outputOffset, 5);
}

// ---- calibration -------------------------------------------------------------------------

void SetDac_Kyv44Tools(int32_t unit, int32_t da, double volts) {
  // DAC 10 maps to channel 10 on unit 0 and 13 on unit 1; any other DAC maps to da + 4*unit. Only
  // DACs 0–4 are remembered, and for both units they share the same five entries.
  const int32_t channel = da == 10 ? (unit == 0 ? 10 : 13) : da + 4 * unit;
  SetDacReal_JVT(channel, volts);
  if (da >= 0 && da <= 4) DacValues_Kyv44Tools[da] = volts;
}

bool ReadADLow_Kyv44Tools(int32_t unit, int32_t ad, double& volts) {
  return Measure(unit, ad, volts);
}

bool ReadADHigh_Kyv44Tools(int32_t unit, int32_t ad, double lowReference, double highReference, double lowReading,
                           double& highReading, double& factor, double& offset) {
  const int32_t index = AdcIndex(ad);
  // The low reading comes from ReadADLow_Kyv44Tools, which does not check the scaling, so both
  // readings should be taken with the same input scaling.
  CheckAdcScaling(unit, index);
  if (!Measure(unit, ad, highReading)) return false;
  if (highReading == lowReading) {
    Assign_Strings(ErrorMessage_Kyv44Tools, "Calibration measurement failed.");
    return false;
  }
  // Two-point fit: references 0 and 5 V read as 0.02 and 5.02 give factor 5/5 = 1 and offset 0*1 -
  // 0.02 = -0.02.
  factor = (highReference - lowReference) / (highReading - lowReading);
  offset = lowReference * factor - lowReading;
  CorrectAdcScaling(unit, index, factor, offset);
  return true;
}

bool CalibDA_Kyv44Tools(int32_t unit, int32_t da, int32_t ad, double& factor, double& offset) {
  double f1 = 1.0;
  double o1 = 0.0;
  double f2 = 1.0;
  double o2 = 0.0;
  // Two passes: the second measures what remains after the first correction, so factors multiply
  // and offsets add.
  if (!DoCalibDA(unit, da, ad, f1, o1) || !DoCalibDA(unit, da, ad, f2, o2)) return false;
  factor = f1 * f2;
  offset = o1 + o2;
  return true;
}

bool CalibAD_Kyv44Tools(int32_t unit, int32_t da, int32_t ad, double& factor, double& offset) {
  const int32_t index = AdcIndex(ad);
  CheckAdcScaling(unit, index);
  double x0 = 0.0;
  double x1 = 0.0;
  SetDac_Kyv44Tools(unit, da, 0.0);
  if (!Measure(unit, ad, x0)) return false;
  SetDac_Kyv44Tools(unit, da, 6.852);
  if (!Measure(unit, ad, x1)) return false;
  if (x1 == 0.0) {
    Assign_Strings(ErrorMessage_Kyv44Tools, "Calibration measurement failed.");
    return false;
  }
  // With x0 = 0.01 and x1 = 6.852, the factor is 1 and the offset -0.01.
  factor = 6.852 / x1;
  offset = -x0;
  CorrectAdcScaling(unit, index, factor, offset);
  return true;
}

// Always fails with a message; the arguments are ignored.
bool InitializeEEPROM_Kyv44Tools(int32_t, int32_t, int32_t, int32_t) {
  Assign_Strings(ErrorMessage_Kyv44Tools, "Function requires \"Windows\".");
  return false;
}
