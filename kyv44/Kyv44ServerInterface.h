// The request layer between the call interface and the devices: each request
// checks its device index, session identifier and unit index, then does its
// work under the service lock. A session identifier is the index of a device
// that has an open session.
#pragma once

#include "kyv44/Kyv44Types.h"

#include <cstdint>

// Interface version of this request layer, for comparison with the version a caller gives to
// Connect.
constexpr int32_t KYV44_API_VERSION = 8;

Kyv44StatusCode Kyv44ServerInterfaceConnect(int32_t api_version);
void Kyv44ServerInterfaceGetVersion(int32_t* api_version);
// 0, or 4 while a device session is open: a rescan would take its buffers
// away from the caller still holding them.
Kyv44StatusCode Kyv44ServerInterfaceRefreshConfiguration();
void Kyv44ServerInterfaceDeviceGetCount(int32_t* count);
Kyv44StatusCode Kyv44ServerInterfaceDeviceGetSerialNumber(int32_t device_index, int32_t size, char* target);
Kyv44StatusCode Kyv44ServerInterfaceDeviceGetStatus(int32_t device_index, int32_t* status);
// The session identifier written back is the device index. The buffer and buffer_size describe
// memory the driver keeps, which the caller uses until DeviceClose; RefreshConfiguration refuses
// to run while it is held.
Kyv44StatusCode Kyv44ServerInterfaceDeviceOpen(bool open_flag, int32_t device_index, int32_t buffer_samples,
                                               int32_t* session_identifier, int32_t* unit_count,
                                               int32_t* buffer_size, uint8_t** buffer);
Kyv44StatusCode Kyv44ServerInterfaceDeviceClose(int32_t session_identifier);
Kyv44StatusCode Kyv44ServerInterfaceDeviceContinuousPoll(int32_t session_identifier);
Kyv44StatusCode Kyv44ServerInterfaceUnitGetCount(int32_t session_identifier, int32_t* count);
Kyv44StatusCode Kyv44ServerInterfaceUnitGetConfiguration(int32_t session_identifier, int32_t unit_index,
                                                         int32_t size, char* target, int32_t* input_samples,
                                                         int32_t* output_samples);
// Forwarded to the unit, which takes input channels 1 to 9 and returns InvalidChannel outside
// them; channel 1 reads the first scaling entry.
Kyv44StatusCode Kyv44ServerInterfaceUnitGetInputScaling(int32_t session_identifier, int32_t unit_index,
                                                        int32_t channel, double* scale, double* offset);
// Output channels run 1 to 5 at the unit; a negative channel stops the process through
// KYV44_ASSERT instead of returning a code.
Kyv44StatusCode Kyv44ServerInterfaceUnitGetOutputScaling(int32_t session_identifier, int32_t unit_index,
                                                         int32_t channel, double* scale, double* offset);
// The unit accepts channels 0 and 1 only; volts are clamped to 0 to 5 and turned into a 12-bit
// code, so 2.5 V becomes 2048.
Kyv44StatusCode Kyv44ServerInterfaceControlWrite(int32_t session_identifier, int32_t unit_index, int32_t channel,
                                                 double volts);
Kyv44StatusCode Kyv44ServerInterfaceAcquisitionSetup(int32_t session_identifier, int32_t unit_index,
                                                     int32_t sequence_count, const int32_t* input_slot_1,
                                                     const int32_t* input_slot_2, const int32_t* output_slot_1,
                                                     const int32_t* output_slot_2, int32_t sampling_interval,
                                                     int32_t trigger_mode);
Kyv44StatusCode Kyv44ServerInterfaceContinuousPoll(int32_t session_identifier, int32_t unit_index,
                                                   int32_t keep_mask, int32_t* clipping);
Kyv44StatusCode Kyv44ServerInterfaceContinuousArm(int32_t session_identifier);
Kyv44StatusCode Kyv44ServerInterfaceContinuousStart(int32_t session_identifier);
Kyv44StatusCode Kyv44ServerInterfaceContinuousStop(int32_t session_identifier);
Kyv44StatusCode Kyv44ServerInterfaceZuzev(int32_t session_identifier, int32_t unit_index, int32_t write_frames,
                                          int32_t read_frames);
// A delay the unit's counter can count (under 255 timer units) is sent to the unit; a longer one
// is waited on the host outside the service lock, so other requests can run meanwhile.
Kyv44StatusCode Kyv44ServerInterfaceUnitDelay(int32_t session_identifier, int32_t unit_index, double seconds);
// The clipping mask is written only when the status read succeeds.
Kyv44StatusCode Kyv44ServerInterfaceUnitGetClipping(int32_t session_identifier, int32_t unit_index,
                                                    int32_t* clipping);
// Service requests take a device index, not a session identifier.
Kyv44StatusCode Kyv44ServerInterfaceServiceGetUnitCount(int32_t device_index, int32_t* count);
Kyv44StatusCode Kyv44ServerInterfaceServiceGetUnitStatus(int32_t device_index, int32_t unit_index, int32_t* status);
Kyv44StatusCode Kyv44ServerInterfaceServiceGetUnitHardware(int32_t device_index, int32_t unit_index,
                                                           int32_t* firmware, int32_t* logic);
// Only sets the unlock flag in the unit's status record; no transfer is made.
Kyv44StatusCode Kyv44ServerInterfaceServiceUnlock(int32_t device_index, int32_t unit_index, bool flag);
// offset and size must be multiples of KYV44_SERVICE_EEPROM_BLOCK_SIZE (64): offset 128 with size
// 64 is read, while offset 100 returns EepromOffset (12) before any transfer.
Kyv44StatusCode Kyv44ServerInterfaceServiceReadEEPROM(int32_t device_index, int32_t unit_index, int32_t offset,
                                                      int32_t size, uint8_t* data);
Kyv44StatusCode Kyv44ServerInterfaceServiceWriteEEPROM(int32_t device_index, int32_t unit_index, int32_t offset,
                                                       int32_t size, const uint8_t* data);
// Stores the flag in the unit's status record, then writes the unit's transfer size with that
// record.
Kyv44StatusCode Kyv44ServerInterfaceServiceEnablePortE(int32_t device_index, int32_t unit_index, bool flag);
// size must be above zero and data non-null; both are asserted in every build.
Kyv44StatusCode Kyv44ServerInterfaceServiceReadPortE(int32_t device_index, int32_t unit_index, int32_t size,
                                                     uint8_t* data);
Kyv44StatusCode Kyv44ServerInterfaceServiceWritePortE(int32_t device_index, int32_t unit_index, int32_t size,
                                                      const uint8_t* data);
Kyv44StatusCode Kyv44ServerInterfaceServiceLogOpen(int32_t path_length, const char* path);
void Kyv44ServerInterfaceServiceLogClose();
void Kyv44ServerInterfaceServiceLogEnable(bool with_data);
void Kyv44ServerInterfaceServiceLogDisable();
