// The program's back end for the KYV44 acquisition interface: one device
// (one unit, or a joined master and slave) opened through the KYV44 driver's
// call interface (kyv44/Kyv44.h). The facade (interface/JVT.h) calls it
// whenever the active interface type is KYV44; the KYV44 tools
// (interface/Kyv44Tools.h) open, close and refresh the device through it and
// push calibration values into it.
//
// Management: opening the driver and one device session, choosing the device
// by its serial number, versions and the FPGA check, the unit description
// table with each unit's calibration, the status codes and their texts, the
// driver's transaction-log switch and the tone output of the control outputs.
// Acquisition: channels laid into the slots of a frame, dummy inputs that keep
// the master clock running, one-shot sweeps and continuous acquisition with
// its ring transfers, calibration scaling, the slave's sample delay and
// clipping.
//
// Statuses: 0 success, positive values are driver codes passed through, the
// module's own codes are negative (below). Main thread only: the driver's
// session polling thread is the driver's own.
#pragma once

#include "base/BaseTypes.h"
#include "kyv44/Kyv44.h"

#include <cstdint>

inline constexpr int32_t kNotSupported_Kyv44Interface = -5;
inline constexpr int32_t kNotOpened_Kyv44Interface = -6;
inline constexpr int32_t kNoDevice_Kyv44Interface = -7;
inline constexpr int32_t kNotAvailable_Kyv44Interface = -8;
inline constexpr int32_t kNotFound_Kyv44Interface = -9;
inline constexpr int32_t kTooOld_Kyv44Interface = -10;
inline constexpr int32_t kSlotError_Kyv44Interface = -11;
inline constexpr int32_t kFifoOverflow_Kyv44Interface = -12;
inline constexpr int32_t kAllocation_Kyv44Interface = -13;
inline constexpr int32_t kInternal_Kyv44Interface = -14;

// ---- Management -----------------------------------------------------------

// Start-up: closed, one unit, nominal calibration, and the switch files
// "Kyv44_Scale.Off", "Kyv44WriteFifoCounter.On", "Kyv44PulsedSlave.Off" and
// "Kyv44AdcDelaySlave.On" (each also spelt "KYV44…").
void InitModule_Kyv44Interface();
bool Active_Kyv44Interface();
bool DriverIsOpen_Kyv44Interface();
bool DeviceIsOpen_Kyv44Interface();
Kyv44DriverHandle Driver_Kyv44Interface();
Kyv44DeviceHandle Device_Kyv44Interface();
int32_t DeviceIndex_Kyv44Interface();

int32_t OpenDriver_Kyv44Interface();
// Match modes: 0 any device, 1 equal apart from the version and type digits
// and with a registered unit, 2 the exact serial number, 3 equal apart from
// the version and type digits.
int32_t Open_Kyv44Interface(int32_t startIndex, int32_t matchMode);
void SetDeviceSerialNumber_Kyv44Interface(StrRef serial);
void GetDeviceSerialNumber_Kyv44Interface(StrVar serial);
bool EqualDeviceNumbers_Kyv44Interface(StrRef a, StrRef b);
// Always leaves the module closed; on success the requested serial number is
// the device's full number.
int32_t CheckDeviceNumber_Kyv44Interface(StrVar serial, StrVar message);
int32_t DriverRefresh_Kyv44Interface();
int32_t ResetUSB_Kyv44Interface();
int32_t Stop_Kyv44Interface();
void Close_Kyv44Interface();
void Shutdown_Kyv44Interface();

int32_t GetInfo_Kyv44Interface(int32_t& fifoLength, int32_t& dacCount, int32_t& adcCount, int32_t& units);
int32_t SetFIFOLength_Kyv44Interface(int32_t length);
int32_t ActiveUnits_Kyv44Interface();
// 0 or 1: unit 0's serial number; 2: unit 1's when two units are active.
void GetUnitSerialNumber_Kyv44Interface(int32_t unit, StrVar text);
int32_t GetVersions_Kyv44Interface(int32_t unit, int32_t& driverVersion, int32_t& firmware, int32_t& logic);
bool ValidateFpgaVersion_Kyv44Interface(StrVar message);
void GetErrorText_Kyv44Interface(int32_t code, StrVar text);
bool IsErrorNoDevice_Kyv44Interface(int32_t code);
void MapMuxAdc_Kyv44Interface(int32_t rack1, int32_t rack2);

// Transaction log: 0 not activated, 1 activated and closed, 2 switched on
// while the driver was closed, 3 open, 4 open and disabled, 5 open and enabled.
uint8_t LoggingStatus_Kyv44Interface();
bool IsLogging_Kyv44Interface();
void ActivateLogging_Kyv44Interface();
bool SetLogging_Kyv44Interface(bool on);

// Tone through unit 0's control outputs: channel 0 the pitch, 1 the
// attenuation (0..5 V each).
int32_t SoundOn_Kyv44Interface(double frequency, double volume);
int32_t SoundOff_Kyv44Interface();
bool SoundIsOn_Kyv44Interface();

// ---- Acquisition ------------------------------------------------------------

// `oneShot` in: the caller accepts a sweep done inside the call; out: TRUE
// when the inputs are already in the caller's buffers (scaled).
int32_t StartStimAndSample_Kyv44Interface(int32_t dacCount, int32_t adcCount, int32_t outputSamples,
                                          int32_t inputSamples, const int16_t* dacList, const int16_t* adcList,
                                          double interval, const int16_t* const* outputBuffers,
                                          int16_t* const* inputBuffers, bool& oneShot, bool externalTrigger,
                                          bool outputOn);
int32_t GetReadAvailable_Kyv44Interface(int32_t& available, bool& overflow);
int32_t ReadFromFifo_Kyv44Interface(int32_t samples, int16_t* const* inputBuffers);
int32_t AppendToFifo_Kyv44Interface(int32_t samples, const int16_t* const* outputBuffers);
// Bits 0..3 unit 0's boards, 4..7 unit 1's.
int32_t ReadClippingAndClear_Kyv44Interface(uint16_t& mask);
// The slot (1..8) of each channel of the lists, 0 for none, and the slots of
// one frame.
bool GetSlots_Kyv44Interface(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                             int16_t* dacSlots, int16_t* adcSlots, int32_t& slotCount);
bool UnitHasActiveDac_Kyv44Interface(int32_t unit, int32_t dacCount, const int16_t* dacList);
// With internal scaling the module calibrates the samples itself; otherwise
// the tables receive each channel's calibrated units per volt.
void SetScaling_Kyv44Interface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt);
void GetDacScale_Kyv44Interface(int32_t unit, int32_t index, double& scale, double& offset);
void SetDacScale_Kyv44Interface(int32_t unit, int32_t index, double scale, double offset);
void GetAdcScale_Kyv44Interface(int32_t unit, int32_t index, double& scale, double& offset);
void SetAdcScale_Kyv44Interface(int32_t unit, int32_t index, double scale, double offset);
