// The KYV44 driver's call interface: the only part of the driver the rest of
// the program sees. Calls return a Kyv44StatusCode (0 success; the sentence
// of a code comes from Kyv44_GetStatusDescription). Invalid arguments (null
// pointers, negative indices, a unit index beyond the session, counts out of
// range) are programming errors and stop the process with the failed
// condition. While continuous acquisition is armed or running the set-up,
// arm, zuzev and unit calls of that device answer 4 (busy).
//
// Start-up and tests: the mount table and the volume prefixes of discovery
// are set in kyv44/Kyv44MountTable.h; the waits in kyv44/Kyv44Clock.h; the
// unit file transfers in kyv44/Kyv44File.h.
#pragma once

#include "kyv44/Kyv44Clock.h"
#include "kyv44/Kyv44Types.h"

#include <cstdint>

struct Kyv44Driver;
class Kyv44DeviceSessionClient;
using Kyv44DriverHandle = Kyv44Driver*;
using Kyv44DeviceHandle = Kyv44DeviceSessionClient*;

constexpr int32_t KYV44_DRIVER_VERSION = 7;

// Driver.
Kyv44StatusCode Kyv44_DriverOpen(Kyv44DriverHandle* driver, int32_t flag);
void Kyv44_DriverClose(Kyv44DriverHandle driver);
void Kyv44_DriverGetVersion(Kyv44DriverHandle driver, int32_t* driver_version, int32_t* service_version,
                            char* message, int32_t message_length);
// 0; 4 while a device of this process is open (a rescan would take its
// buffers away).
Kyv44StatusCode Kyv44_DriverRefreshConfiguration(Kyv44DriverHandle driver);
Kyv44StatusCode Kyv44_DriverGetDeviceCount(Kyv44DriverHandle driver, int32_t* count);
void Kyv44_GetStatusDescription(Kyv44StatusCode status, char* description, int32_t description_length);

// Devices.
Kyv44StatusCode Kyv44_DeviceGetConfiguration(Kyv44DriverHandle driver, int32_t device_index, int32_t* status,
                                             char* serial_number, int32_t serial_number_length);
Kyv44StatusCode Kyv44_DeviceOpen(Kyv44DriverHandle driver, int32_t device_index, int32_t buffer_samples,
                                 Kyv44DeviceHandle* device);
Kyv44StatusCode Kyv44_DeviceConnect(Kyv44DriverHandle driver, int32_t device_index, Kyv44DeviceHandle* device);
// Stops a running acquisition first, then closes the session.
void Kyv44_DeviceClose(Kyv44DeviceHandle device);
void Kyv44_DeviceGetUnitCount(Kyv44DeviceHandle device, int32_t* count);

// Units.
Kyv44StatusCode Kyv44_UnitGetConfiguration(Kyv44DeviceHandle device, int32_t unit_index, char* serial_number,
                                           int32_t serial_number_length, int32_t* pulsed_input_maximum_samples,
                                           int32_t* pulsed_output_maximum_samples);
Kyv44StatusCode Kyv44_UnitGetClipping(Kyv44DeviceHandle device, int32_t unit_index, int32_t* clipping);
Kyv44StatusCode Kyv44_UnitDelay(Kyv44DeviceHandle device, int32_t unit_index, double seconds);
Kyv44StatusCode Kyv44_ControlOutputWrite(Kyv44DeviceHandle device, int32_t unit_index, int32_t channel,
                                         double value);
Kyv44StatusCode Kyv44_UnitGetInputScaling(Kyv44DeviceHandle device, int32_t unit_index, int32_t input_channel,
                                          double* scale, double* offset);
Kyv44StatusCode Kyv44_UnitGetOutputScaling(Kyv44DeviceHandle device, int32_t unit_index, int32_t output_channel,
                                           double* scale, double* offset);

// Continuous acquisition. Sample data: one pointer per sample of the frame
// (null for an asynchronous slot); counts are frames.
Kyv44StatusCode Kyv44_ContinuousInitialize(Kyv44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                                           const int32_t* input_slot_1, const int32_t* input_slot_2,
                                           const int32_t* output_slot_1, const int32_t* output_slot_2,
                                           int32_t sampling_interval, int32_t trigger_mode, int32_t latency_frames);
Kyv44StatusCode Kyv44_ContinuousArm(Kyv44DeviceHandle device);
Kyv44StatusCode Kyv44_ContinuousStart(Kyv44DeviceHandle device);
Kyv44StatusCode Kyv44_ContinuousStop(Kyv44DeviceHandle device);
Kyv44StatusCode Kyv44_ContinuousGetUnitStatus(Kyv44DeviceHandle device, int32_t unit_index,
                                              int32_t clipping_keep_mask, int32_t* status, int32_t* clipping_mask,
                                              int32_t* input_available_samples, int32_t* output_available_samples);
// 0, or 45 when more frames are asked than are available (nothing is read).
Kyv44StatusCode Kyv44_ContinuousInputRead(Kyv44DeviceHandle device, int32_t unit_index, int32_t input_samples,
                                          int16_t* const* data);
// 0, or 50 when there is no room for that many frames (nothing is written).
Kyv44StatusCode Kyv44_ContinuousOutputWrite(Kyv44DeviceHandle device, int32_t unit_index, int32_t output_samples,
                                            int16_t* const* data);

// Asynchronous slots.
void Kyv44_AsynchronousInputSet(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot, int32_t flag);
Kyv44StatusCode Kyv44_AsynchronousInputGetAvailable(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                                    int32_t* frames);
Kyv44StatusCode Kyv44_AsynchronousInputRead(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                            int32_t frames, int16_t* data);
void Kyv44_AsynchronousOutputSet(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot, int32_t flag,
                                 int32_t value);
Kyv44StatusCode Kyv44_AsynchronousOutputGetAvailable(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                                     int32_t* frames);
Kyv44StatusCode Kyv44_AsynchronousOutputWrite(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                              int32_t frames, const int16_t* data);

// One short sweep of at most 8 slots on one unit, without the polling thread.
Kyv44StatusCode Kyv44_Zuzev(Kyv44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                            const int32_t* input_slot_1, const int32_t* input_slot_2, const int32_t* output_slot_1,
                            const int32_t* output_slot_2, int32_t interval, int32_t output_count,
                            int16_t* const* output_data, int32_t input_count, int16_t* const* input_data);

// Service calls (no session needed).
Kyv44StatusCode Kyv44_ServiceGetUnitCount(Kyv44DriverHandle driver, int32_t device_index, int32_t* count);
Kyv44StatusCode Kyv44_ServiceGetUnitStatus(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                           int32_t* status);
Kyv44StatusCode Kyv44_ServiceGetUnitHardware(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                             int32_t* firmware, int32_t* logic);
Kyv44StatusCode Kyv44_ServiceUnlock(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                    int32_t flag);
Kyv44StatusCode Kyv44_ServiceReadEEPROM(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                        int32_t address, int32_t size, uint8_t* data);
Kyv44StatusCode Kyv44_ServiceWriteEEPROM(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                         int32_t address, int32_t size, const uint8_t* data);
Kyv44StatusCode Kyv44_ServiceEnablePortE(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                         int32_t flag);
Kyv44StatusCode Kyv44_ServiceReadPortE(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                       int32_t size, uint8_t* data);
Kyv44StatusCode Kyv44_ServiceWritePortE(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                        int32_t size, const uint8_t* data);

// Transaction log.
Kyv44StatusCode Kyv44_ServiceLogOpen(Kyv44DriverHandle driver, const char* file_path);
Kyv44StatusCode Kyv44_ServiceLogClose(Kyv44DriverHandle driver);
Kyv44StatusCode Kyv44_ServiceLogEnable(Kyv44DriverHandle driver, int32_t flag);
Kyv44StatusCode Kyv44_ServiceLogDisable(Kyv44DriverHandle driver);

Kyv44StatusCode Kyv44_ERROR_ServiceNotConnected();
Kyv44StatusCode Kyv44_ERROR_DeviceNotAvailable();
Kyv44StatusCode Kyv44_ERROR_FifoOverflow();
Kyv44StatusCode Kyv44_ERROR_FileIO();
