/*
 * Converts the calibration record KeScale and the amplifier description KeAmplDescr to and from
 * fixed-size byte images, and moves those images between EEPROM pages and one shared work buffer.
 * One field-list function per record drives a KeFieldCodec, so encoding and decoding use the same
 * offsets. Encoding zeroes the image, stamps the host's byte order, fills in the fields, then
 * computes a byte sum over everything except the four checksum bytes and writes it in. Decoding
 * rejects an image whose order byte holds the empty flag, chooses byte swapping from the stored
 * order, and checks the sum before filling a temporary record. A scale record must also carry the
 * marker and, when GLP is enforced, must not have expired; only a record accepted in full replaces
 * the destination.
 */
#include "kelo/KeEEPROM.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "interface/VexaEEPROM.h"
#include "kelo/KeBytes.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"
#include "settings/GLP.h"

#include <cstring>

namespace {

// The order byte of the scale image follows directly after its four checksum bytes; the
// description keeps its order byte further on.
constexpr int32_t kScaleChecksumAt = 32;
constexpr int32_t kScaleOrderAt = 36;
constexpr int32_t kDescrChecksumAt = 36;
constexpr int32_t kDescrOrderAt = 48;
// The EEPROM lines of the Kelo40 (not those of the boards or selectors).
constexpr int32_t kLineMode = 2;

// Every page read and write goes through this one buffer, so its contents are only valid until the
// next EEPROM call.
uint8_t WorkBuffer[kScaleImage_KeEEPROM];

// Element i lands at `at + sizeof(T) * i`: with 8-byte elements from 184, that is 184, 192, 200
// and so on.
template <typename T, int32_t N>
void Reals(KeFieldCodec& c, int32_t at, T (&values)[N]) {
  for (int32_t i = 0; i < N; ++i) c.Number(at + static_cast<int32_t>(sizeof(T)) * i, values[i]);
}

// These offsets are the layout of images already stored in EEPROM. Several are not multiples of
// the field size (287, 1094), so changing any offset makes existing images decode wrongly.
void ProcessScale(KeFieldCodec& c, KeScale& s) {
  c.Text(0, s.Marker, 8, sizeof s.Marker);
  c.Text(8, s.CalibrationDate, 16, sizeof s.CalibrationDate);
  c.Text(24, s.SerialNumber, 8, sizeof s.SerialNumber);
  c.Number(kScaleChecksumAt, s.Checksum);
  c.Bool(kScaleOrderAt, s.ByteOrder);
  c.Number(37, s.InterfaceKind);
  c.Number(38, s.CompControllerPresent);
  c.Number(40, s.VcelOffsetDacGain);
  c.Number(48, s.VcelOffsetDacOffset);
  c.Number(56, s.VpelOffsetDacGain);
  c.Number(64, s.VpelOffsetDacOffset);
  c.Number(72, s.IcelOffsetDacGain);
  c.Number(80, s.IcelOffsetDacOffset);
  c.Number(88, s.VcompOffsetDacGain);
  c.Number(96, s.VcompOffsetDacOffset);
  c.Number(104, s.IcompOffsetDacGain);
  c.Number(112, s.IcompOffsetDacOffset);
  c.Number(120, s.SpareGain);
  c.Number(128, s.SpareOffset);
  c.Number(136, s.IcelHeadstageGain);
  c.Number(144, s.CurrentCommandResistance);
  c.Number(152, s.ClampCtrlGainConstant);
  c.Number(160, s.ClampCtrlGainOffset);
  c.Number(168, s.MuxGain);
  c.Number(176, s.MuxOffset);
  Reals(c, 184, s.IcelGains);
  Reals(c, 264, s.IcelGainUnits);
  c.Number(287, s.IcelFilterSplit);
  c.Number(288, s.IcelFilterSlope[0]);
  c.Number(296, s.IcelFilterIntercept[0]);
  c.Number(304, s.IcelFilterSlope[1]);
  c.Number(312, s.IcelFilterIntercept[1]);
  Reals(c, 320, s.IcelFilterUnits[0]);
  Reals(c, 364, s.IcelFilterUnits[1]);
  Reals(c, 408, s.IcelFilterOffset);
  Reals(c, 584, s.IcelFilterGain);
  c.Number(760, s.VpelFilterGain);
  c.Number(768, s.VpelFilterOffset);
  c.Number(776, s.IcelZeroCorrection);
  c.Number(784, s.PClampCtrlZeroCorrection);
  c.Number(792, s.ClampErrorAmpGain);
  c.Number(800, s.ClampErrorAmpOffset);
  Reals(c, 808, s.StimFilterGain);
  Reals(c, 896, s.StimFilterOffset);
  Reals(c, 984, s.StimFilterTau);
  Reals(c, 1072, s.StimFilterTauUnits);
  c.Number(1094, s.VpelZeroCorrection);
  c.Number(1102, s.VcelZeroCorrection);
  c.Number(1110, s.Spare2Gain);
  c.Number(1118, s.Spare2Offset);
  c.Number(1126, s.CompCtrlGainConstant);
  c.Number(1134, s.CompCtrlGainOffset);
  c.Number(1142, s.VcompZeroCorrection);
  c.Number(1150, s.IcompZeroCorrection);
  c.Number(1158, s.PCompCtrlZeroCorrection);
  Reals(c, 1166, s.IcelGainAmpOffset);
  c.Number(1246, s.TestDacGain);
  c.Number(1254, s.TestDacOffset);
  c.Number(1262, s.ClampCtrlTauSlope);
  c.Number(1270, s.ClampCtrlTauIntercept);
  c.Number(1278, s.CompCtrlTauSlope);
  c.Number(1286, s.CompCtrlTauIntercept);
}

void ProcessDescr(KeFieldCodec& c, KeAmplDescr& d) {
  c.Text(0, d.Marker, 16, sizeof d.Marker);
  c.Text(16, d.SerialNumber, 16, sizeof d.SerialNumber);
  c.Number(32, d.Version);
  c.Number(kDescrChecksumAt, d.Checksum);
  c.Number(40, d.Reserved1);
  c.Number(44, d.Reserved2);
  c.Bool(kDescrOrderAt, d.ByteOrder);
  c.Char(49, d.VersionLetter);
  c.Number(50, d.StimDac);
  c.Number(52, d.VcelAdc);
  c.Number(54, d.VpelAdc);
  c.Number(56, d.IcelAdc);
  c.Number(58, d.LeakDac);
  c.Number(60, d.CelShuntResistor);
  c.Number(68, d.IcelInputResistance);
  c.Number(76, d.ClampCtrlMinGain);
  c.Number(84, d.CompCtrlMinGain);
  c.Number(92, d.CompShuntResistor);
  c.Number(100, d.InputResCompFactor);
}

// The byte sum of the image with its four checksum bytes counted as zero.
uint32_t ByteSum(const uint8_t* image, int32_t size, int32_t checksumAt) {
  // Example: for an image of 40 bytes with the checksum at 32, bytes 32 to 35 are left out and the
  // other 36 are added up.
  uint32_t sum = 0;
  for (int32_t i = 0; i < size; ++i) {
    if (i < checksumAt || i >= checksumAt + 4) sum += image[i];
  }
  return sum;
}

template <typename Record, void (*Process)(KeFieldCodec&, Record&)>
void Encode(Record& record, uint8_t* image, int32_t size, int32_t checksumAt) {
  // Zeroing first leaves every byte that no field covers at 0, so the sum depends only on the
  // fields.
  std::memset(image, 0, static_cast<size_t>(size));
  record.ByteOrder = HostIsLittleEndian_KeBytes();
  record.Checksum = 0;
  KeFieldCodec c{image, size, false, false};
  Process(c, record);
  // The sum is taken after all fields are written and is kept in the record as well, so the caller
  // sees the value that was stored.
  record.Checksum = ByteSum(image, size, checksumAt);
  c.Number(checksumAt, record.Checksum);
}

// Steps shared by both records: the empty flag, the byte order, the sum.
template <typename Record, void (*Process)(KeFieldCodec&, Record&)>
bool Decode(const uint8_t* image, int32_t size, int32_t checksumAt, int32_t orderAt, const char* name,
            Record& record, StrVar message) {
  // The order byte is checked before anything else, so an empty image is reported as empty rather
  // than as a sum error.
  const uint8_t flag = image[orderAt];
  if (flag == kEmptyFlag_KeEEPROM) {
    Assign_Strings(message, StrRef::FromC("Reading "));
    Concat_Strings(message, StrRef::FromC(name));
    Concat_Strings(message, StrRef::FromC(" from EEPROM failed: is empty"));
    return false;
  }
  // Encode stores 1 for a little-endian host. Example: an image written with flag 1 and read on a
  // big-endian host gives true != false, so the fields are swapped.
  const bool swapped = (flag != 0) != HostIsLittleEndian_KeBytes();
  KeFieldCodec c{const_cast<uint8_t*>(image), size, swapped, true};
  uint32_t stored = 0;
  c.Number(checksumAt, stored);
  // The sum runs over the raw bytes and does not depend on byte order; only the stored checksum
  // value is read with swapping.
  if (stored != ByteSum(image, size, checksumAt)) {
    Assign_Strings(message, StrRef::FromC("Reading "));
    Concat_Strings(message, StrRef::FromC(name));
    Concat_Strings(message, StrRef::FromC(" from EEPROM failed: CRC error"));
    return false;
  }
  Process(c, record);
  return true;
}

// The prefix goes in at position 0, in front of the EEPROM layer's message.
void PrefixMessage(StrVar message, const char* prefix) { Insert_Strings(message, StrRef::FromC(prefix), 0); }

int16_t ReadChannel() { return State_KeTypes.StatusPort; }
int16_t WriteChannel() { return State_KeTypes.CommandPort; }

bool ReadPages(int32_t page, int32_t length, const char* prefix, StrVar message) {
  if (ReadPagesFromEEPROM_VexaEEPROM(static_cast<uint32_t>(page), WorkBuffer, length, EEPROMSelect_KeSet, kLineMode,
                                     ReadChannel(), WriteChannel(), message)) {
    return true;
  }
  PrefixMessage(message, prefix);
  return false;
}

bool WritePages(int32_t page, int32_t length, const char* prefix, StrVar message) {
  if (WritePagesToEEPROM_VexaEEPROM(static_cast<uint32_t>(page), WorkBuffer, length, EEPROMSelect_KeSet, kLineMode,
                                    ReadChannel(), WriteChannel(), message)) {
    return true;
  }
  PrefixMessage(message, prefix);
  return false;
}

}  // namespace

void ScaleToImage_KeEEPROM(KeScale& record, uint8_t* image) {
  Encode<KeScale, ProcessScale>(record, image, kScaleImage_KeEEPROM, kScaleChecksumAt);
}

void AmplDescrToImage_KeEEPROM(KeAmplDescr& descr, uint8_t* image) {
  Encode<KeAmplDescr, ProcessDescr>(descr, image, kDescrImage_KeEEPROM, kDescrChecksumAt);
}

bool ImageToScale_KeEEPROM(const uint8_t* image, KeScale& destination, StrVar message) {
  // Decoding goes into a local record, so `destination` stays untouched on every failure.
  KeScale record;
  if (!Decode<KeScale, ProcessScale>(image, kScaleImage_KeEEPROM, kScaleChecksumAt, kScaleOrderAt, "Scale", record,
                                     message)) {
    return false;
  }
  // The marker must equal kMarker_KeTypes exactly, or the image is refused even with a correct
  // sum.
  if (std::strcmp(record.Marker, kMarker_KeTypes) != 0) {
    Assign_Strings(message, StrRef::FromC("Reading Scale from EEPROM failed: not a scale record."));
    return false;
  }
  if (Enforce_GLP) {
    double age = 0;
    char date[sizeof record.CalibrationDate];
    std::memcpy(date, record.CalibrationDate, sizeof date);
    if (!CheckExpiration_GLP(date, age)) {
      Assign_Strings(message, StrRef::FromC("Calibration expired"));
      return false;
    }
  }
  destination = record;
  return true;
}

bool ImageToAmplDescr_KeEEPROM(const uint8_t* image, KeAmplDescr& destination, StrVar message) {
  KeAmplDescr record;
  if (!Decode<KeAmplDescr, ProcessDescr>(image, kDescrImage_KeEEPROM, kDescrChecksumAt, kDescrOrderAt, "AmplDescr",
                                         record, message)) {
    return false;
  }
  // A stored letter of 0 is read as 'A'.
  if (record.VersionLetter == 0) record.VersionLetter = 'A';
  destination = record;
  return true;
}

bool ReadScale_KeEEPROM(KeScale& destination, StrVar message) {
  if (!ReadPages(kScalePage_KeEEPROM, kScaleImage_KeEEPROM, "Scale: ", message)) return false;
  return ImageToScale_KeEEPROM(WorkBuffer, destination, message);
}

bool WriteScale_KeEEPROM(KeScale& record, StrVar message) {
  ScaleToImage_KeEEPROM(record, WorkBuffer);
  return WritePages(kScalePage_KeEEPROM, kScaleImage_KeEEPROM, "Scale: ", message);
}

bool ReadAmplDescr_KeEEPROM(KeAmplDescr& destination, StrVar message) {
  if (!ReadPages(kDescrPage_KeEEPROM, kDescrImage_KeEEPROM, "AmplDescr: ", message)) return false;
  return ImageToAmplDescr_KeEEPROM(WorkBuffer, destination, message);
}

bool WriteAmplDescr_KeEEPROM(KeAmplDescr& descr, StrVar message) {
  // The marker is cleared before the copy, so the bytes after the text are 0. Marker and Version
  // are overwritten in the caller's record.
  std::memset(descr.Marker, 0, sizeof descr.Marker);
  std::strcpy(descr.Marker, "EEPROM_Kelo");
  descr.Version = 1;
  AmplDescrToImage_KeEEPROM(descr, WorkBuffer);
  return WritePages(kDescrPage_KeEEPROM, kDescrImage_KeEEPROM, "AmplDescr: ", message);
}

// The raw image is saved without decoding, so an image with an empty flag or a wrong sum is
// written to the file as it was read.
bool DumpScale_KeEEPROM(StrRef name, StrVar message) {
  if (!ReadPages(kScalePage_KeEEPROM, kScaleImage_KeEEPROM, "Scale: ", message)) return false;
  if (SaveFile_IOBytes(name, nullptr, kScaleImage_KeEEPROM, WorkBuffer)) return true;
  // On a file error, the message comes from the IO layer's last result and gets the same prefix as
  // a page error.
  Message_IOFiles(Result_IOBase, message);
  PrefixMessage(message, "Scale: ");
  return false;
}
