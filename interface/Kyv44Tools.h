// KYV44 unit tools: the 512-byte device-information block every unit keeps
// at the end of its EEPROM (serial numbers, its place in a one- or two-unit
// device, FIFO sizes, the calibration of its inputs and outputs, revision,
// firmware and production), read and written with verification through the
// driver's service calls; its calibration text file; notebook listings; the
// calibration of a unit's outputs and inputs against each other; joining two
// units into one device and splitting them again; the firmware check, the
// automatic update and the upload of a firmware file.
//
// Every operation that fails returns FALSE and leaves its reason in
// ErrorMessage_Kyv44Tools. Units are named by their index in the device of
// the KYV44 interface (interface/Kyv44Interface.h). Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// In host byte order; stored little-endian at EEPROM 0x3E00..0x3FFF.
struct Kyv44DeviceInformation {
  uint8_t unitSerial[32];    // string descriptor: length, 3, UTF-16LE characters
  char deviceSerial[32];
  char description[32];     // "VEXA KYV44"
  int32_t model;
  int32_t unitCount;
  int32_t unitIndex;
  int32_t inputFifoSize;
  int32_t outputFifoSize;
  int32_t sequenceCounterDelay;
  int32_t pipelineLength;
  int32_t reserved1;
  double inputScale[9];
  double inputOffset[9];     // V
  double outputScale[5];
  double outputOffset[5];    // V
  uint8_t reserved2[32];
  int32_t revision;
  int32_t firmware;
  int32_t production;
  char eepromVersion[4];     // "v01", "v02" or "v03"
  uint32_t crc;              // byte sum of the 512 bytes, this field as zero
  char writeDate[32];        // "DD-Mon-YYYY hh:mm:ss"
  uint8_t reserved3[76];
};
static_assert(sizeof(Kyv44DeviceInformation) == 512);
static_assert(offsetof(Kyv44DeviceInformation, inputScale) == 128);
static_assert(offsetof(Kyv44DeviceInformation, revision) == 384);
static_assert(offsetof(Kyv44DeviceInformation, crc) == 400);
static_assert(offsetof(Kyv44DeviceInformation, writeDate) == 404);

inline constexpr int32_t kDeviceInformationAddress_Kyv44Tools = 0x3E00;

extern Kyv44DeviceInformation DeviceInformation_Kyv44Tools;
extern char ErrorMessage_Kyv44Tools[128];
extern double DacValues_Kyv44Tools[5];

void InitModule_Kyv44Tools();

// ---- the block ---------------------------------------------------------------

// Reads, checks and adopts a unit's block; its calibration goes to the interface.
bool ReadDeviceInformation_Kyv44Tools(int32_t unit);
bool WriteDeviceInformation_Kyv44Tools(int32_t unit);
void InitDeviceInformation_Kyv44Tools(int32_t unitIndex, int32_t unitCount, StrRef serial);
void InitDeviceAndVexaInformation_Kyv44Tools(int32_t unitIndex, int32_t unitCount, int32_t revision,
                                             int32_t firmware, int32_t production, StrRef serial);
void GetUnitSerialNumber_Kyv44Tools(StrVar text);
// Cut or padded with "0" to 15 characters.
void SetUnitSerialNumber_Kyv44Tools(StrRef text);
// The block's byte image and back (little-endian, whatever the host).
void EncodeDeviceInformation_Kyv44Tools(const Kyv44DeviceInformation& block, uint8_t* bytes);
void DecodeDeviceInformation_Kyv44Tools(const uint8_t* bytes, Kyv44DeviceInformation& block);
uint32_t ByteSum_Kyv44Tools(const Kyv44DeviceInformation& block);
// The first failing check's field name, or empty; a v01/v02 block gets its CRC.
bool ValidateDeviceInformation_Kyv44Tools(Kyv44DeviceInformation& block, StrVar field);

// ---- calibration text file ----------------------------------------------------

// Without a file name in `path` the file is "KYV44Calib_" + six serial digits
// + ".txt" in that folder; without `overwrite` an existing file stays.
bool SaveCalibInfoAsASCII_Kyv44Tools(StrRef path, bool overwrite);
bool LoadCalibInfoAsASCII_Kyv44Tools(StrRef path, bool identity, int32_t& missing);
// The text of the block in memory, and reading such a text into it.
std::string CalibText_Kyv44Tools(bool writeDate);
bool ParseCalibText_Kyv44Tools(const std::string& text, bool identity, int32_t& missing);

void SerialNumbersToNotebook_Kyv44Tools();
void DeviceInformationToNotebook_Kyv44Tools();

// ---- calibration measurements ---------------------------------------------------

void SetDac_Kyv44Tools(int32_t unit, int32_t da, double volts);
bool ReadADLow_Kyv44Tools(int32_t unit, int32_t ad, double& volts);
bool ReadADHigh_Kyv44Tools(int32_t unit, int32_t ad, double lowReference, double highReference, double lowReading,
                           double& highReading, double& factor, double& offset);
bool CalibDA_Kyv44Tools(int32_t unit, int32_t da, int32_t ad, double& factor, double& offset);
bool CalibAD_Kyv44Tools(int32_t unit, int32_t da, int32_t ad, double& factor, double& offset);
bool InitializeEEPROM_Kyv44Tools(int32_t a, int32_t b, int32_t c, int32_t d);
// The waits of the tools (before each measurement, between the join's polls):
// the real time unless another wait is installed (tests move an emulated clock).
void InstallSettleWait_Kyv44Tools(void (*wait)(double seconds));
void Wait_Kyv44Tools(double seconds);

// ---- units and firmware -----------------------------------------------------------

bool DoJoinUnits_Kyv44Tools(bool& aborted, bool silent);
bool DoSplitUnits_Kyv44Tools(bool silent);
bool UnitConnected_Kyv44Tools(int32_t unit);
bool GetDeviceCount_Kyv44Tools(int32_t& count);
int32_t GetUnitCount_Kyv44Tools();
bool OpenIfNotOpen_Kyv44Tools();
bool DriverRefresh_Kyv44Tools();
// unit -1: every unit of the device.
bool WriteFirmware_Kyv44Tools(StrRef path, int32_t unit);
bool FirmwareNeedsUpdating_Kyv44Tools();
// TRUE when nothing was due; otherwise the interface is shut down and
// `message` says what happened.
bool UpdateFirmware_Kyv44Tools(StrVar message, bool& eepromWritten);

void FPGA_Upload_Start_Kyv44Tools();
bool FPGA_Upload_Prepare_Kyv44Tools(StrRef path);
bool FPGA_Upload_Running_Kyv44Tools();
bool FPGA_Upload_Done_Kyv44Tools();
bool FPGA_Upload_Shutdown_Kyv44Tools();
void FPGA_Upload_Abort_Kyv44Tools();

// Shared by the tools' sources.
int32_t WriteToEEPROM_Kyv44Tools(int32_t unit, int32_t address, const uint8_t* data, int32_t count,
                                 bool& written);
bool DoReadDeviceInformation_Kyv44Tools(StrRef operation, int32_t unit);
bool DoWriteDeviceInformation_Kyv44Tools(StrRef operation, int32_t unit);
void SetErrorText_Kyv44Tools(int32_t status);
void UpdateDeviceType_Kyv44Tools();
void UpdateVexaFields_Kyv44Tools();
