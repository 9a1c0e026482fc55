/*
 * Wraps the KYV44 server interface in a C-style driver API. Kyv44_DriverOpen creates the service
 * and Kyv44_DriverClose destroys it. Kyv44_DeviceOpen ties a Kyv44DeviceSessionClient to a server
 * session and the buffer the server hands back, and Kyv44_DeviceClose undoes this. Many unit calls
 * check the unit index and return Busy while the client reports continuous acquisition as active.
 * The continuous calls go in the order initialize, arm, start, poll, read/write, stop. Sample and
 * slot data move through the per-unit buffer clients without a server call, and the Service calls
 * pass straight through to the server.
 */
#include "kyv44/Kyv44.h"

#include "kyv44/Kyv44DeviceSessionClient.h"
#include "kyv44/Kyv44ServerInterface.h"
#include "kyv44/Kyv44Service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The object behind a driver handle; it holds only the flag given to Kyv44_DriverOpen.
struct Kyv44Driver {
  int32_t flag = 0;
};

namespace {

// Seconds. A Kyv44_UnitDelay longer than this runs on the host through Kyv44_SystemDelay instead
// of going to the server.
constexpr double kDelayThreshold = 0.016;

// Maps a status code to its text by indexing a 51-entry table.
const char* Sentence(Kyv44StatusCode status) {
  static const char* const kSentences[51] = {
      "No error",
      "The device driver version is incompatible",
      "The channel sequence contains conflicting AD7 channels",
      "The device driver is missing. Please install the device driver",
      "The device is busy performing a different operation",
      "Unable to open the device. Make sure the device is on and plugged into the computer",
      "The requested device is in use by another session",
      "The device is not available or ready to be opened",
      "Unabled to access the requested unit",
      "The driver has not been initialized",
      "The driver is already in use",
      nullptr,
      "EEPROM offset must be a multiple of KYV44_SERVICE_EEPROM_BLOCK_SIZE",
      "EEPROM size must be a multiple of KYV44_SERVICE_EEPROM_BLOCK_SIZE",
      "Error allocating acquisition memory buffers",
      "The input FIFO has overflowed",
      "The output FIFO has underflowed",
      "The input FIFO has overflowed",
      "An error occured communicating with the device. Make sure the device is plugged into the computer and "
      "turned on",
      "Device error. Read not completed",
      "Device error. Write not completed",
      "The required allocation size is too large",
      "Invalid channel specified",
      "Unknown connection. The unit may have been unplugged",
      "Invalid schedule decimation",
      "Invalid device specified",
      "The device handle is invalid",
      "Invalid sequence interval",
      "Invalid unit acquisition sequence. All units must acquire on the same number of channels",
      "Unknown session. The unit may have been unplugged",
      "Invalid character string",
      "Invalid trigger mode",
      "Invalid device unit specified",
      nullptr,
      "Out of memory",
      "Error creating a MUTEX for internal use",
      "The continuous acquisition resources have not been allocated",
      "The device is not armed. It must be armed before starting acquisition and writing data",
      "The operation can be performed only by the master application",
      "The operation can be performed only by a slave application",
      "Input buffer must be supplied when an input channel is enabled",
      "Output data must be supplied when an output channel is enabled",
      "Unable to perform OpenProcess",
      "Invalid read count in zuzev mode. The hardware FIFO is not large enough to store the requested amount of "
      "data",
      "Invalid write count in zuzev mode. The hardware FIFO is not large enough to hold the supplied amount of "
      "data",
      "Invalid read count. The requested amount of data is not available",
      "The device is recording, parameters cannot be modified",
      "An error occured communicating to the service",
      "Error creating a thread",
      "The requested unit is missing",
      "Invalid write count. There is not space available to receive the amount of data supplied"};
  // Negative codes, codes above 50 and the two null slots (11 and 33) all give "Unknown status".
  // For example, code 51 falls past the table and code 11 hits a null entry.
  if (status < 0 || status > 50 || kSentences[status] == nullptr) return "Unknown status";
  return kSentences[status];
}

// Shared precondition of the unit calls: the device handle is non-null and 0 <= unit_index <
// GetUnitCount().
void CheckUnit(Kyv44DeviceHandle device, int32_t unit_index) {
  KYV44_ASSERT(device != nullptr);
  KYV44_ASSERT(unit_index >= 0);
  KYV44_ASSERT(unit_index < device->GetUnitCount());
}

using ScalingQuery = Kyv44StatusCode (*)(int32_t session_identifier, int32_t unit_index, int32_t channel,
                                         double* scale, double* offset);

// Input and output scaling differ only in the server question asked.
Kyv44StatusCode AskScaling(Kyv44DeviceHandle device, int32_t unit_index, int32_t channel, double* scale,
                           double* offset, ScalingQuery query) {
  // The channel must be positive here, whereas Kyv44_ControlOutputWrite accepts channel 0. While
  // acquisition is active the server is not asked and Busy is returned.
  CheckUnit(device, unit_index);
  KYV44_ASSERT(channel > 0);
  KYV44_ASSERT(scale != nullptr && offset != nullptr);
  if (device->IsActive()) return Kyv44Code::Busy;
  return query(device->GetSessionIdentifier(), unit_index, channel, scale, offset);
}

}  // namespace

// Reports the failed condition with its file and line on stderr and ends the process, so it never
// returns to the caller.
void AssertFailed_Kyv44(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "KYV44 driver: assertion failed: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

// *driver is cleared first, so a caller sees null on every failure path. If the service cannot be
// created, the handle just made is freed and OutOfMemory is reported.
Kyv44StatusCode Kyv44_DriverOpen(Kyv44DriverHandle* driver, int32_t flag) {
  KYV44_ASSERT(driver != nullptr);
  *driver = nullptr;
  auto* handle = new (std::nothrow) Kyv44Driver;
  if (handle == nullptr) return Kyv44Code::OutOfMemory;
  handle->flag = flag;
  if (Kyv44Service::CreateService() == nullptr) {
    delete handle;
    return Kyv44Code::OutOfMemory;
  }
  *driver = handle;
  return Kyv44Code::NoError;
}

// A null handle is ignored. Otherwise the handle is freed and the service created by
// Kyv44_DriverOpen is destroyed.
void Kyv44_DriverClose(Kyv44DriverHandle driver) {
  if (driver == nullptr) return;
  delete driver;
  Kyv44Service::DestroyService();
}

// driver_version is always the compiled-in constant. With a driver, the server fills
// service_version and message stays empty. Without one, service_version stays 0 and the message
// reads "Service not open".
void Kyv44_DriverGetVersion(Kyv44DriverHandle driver, int32_t* driver_version, int32_t* service_version,
                            char* message, int32_t message_length) {
  KYV44_ASSERT(driver_version != nullptr && service_version != nullptr);
  KYV44_ASSERT(message != nullptr);
  KYV44_ASSERT(message_length > 0);
  *driver_version = KYV44_DRIVER_VERSION;
  *service_version = 0;
  message[0] = '\0';
  if (driver != nullptr) {
    Kyv44ServerInterfaceGetVersion(service_version);
    return;
  }
  // Copies at most message_length-1 characters and terminates by hand, because strncpy adds no
  // terminator when it truncates. With message_length 5, for example, the message becomes "Serv".
  std::strncpy(message, "Service not open", static_cast<size_t>(message_length - 1));
  message[message_length - 1] = '\0';
}

Kyv44StatusCode Kyv44_DriverRefreshConfiguration(Kyv44DriverHandle driver) {
  KYV44_ASSERT(driver != nullptr);
  return Kyv44ServerInterfaceRefreshConfiguration();
}

// The server call's own result is not looked at, so this returns NoError whenever the asserts
// pass.
Kyv44StatusCode Kyv44_DriverGetDeviceCount(Kyv44DriverHandle driver, int32_t* count) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(count != nullptr);
  Kyv44ServerInterfaceDeviceGetCount(count);
  return Kyv44Code::NoError;
}

// Copies up to the full length and then forces the last byte to '\0'. A sentence longer than the
// buffer is cut to description_length-1 characters.
void Kyv44_GetStatusDescription(Kyv44StatusCode status, char* description, int32_t description_length) {
  KYV44_ASSERT(description != nullptr);
  KYV44_ASSERT(description_length > 0);
  std::strncpy(description, Sentence(status), static_cast<size_t>(description_length));
  description[description_length - 1] = '\0';
}

// Both server queries run even when the first fails, so both outputs may be written. The status
// query's error takes precedence over the serial-number query's.
Kyv44StatusCode Kyv44_DeviceGetConfiguration(Kyv44DriverHandle driver, int32_t device_index, int32_t* status,
                                             char* serial_number, int32_t serial_number_length) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0);
  KYV44_ASSERT(status != nullptr && serial_number != nullptr);
  KYV44_ASSERT(serial_number_length > 0);
  const Kyv44StatusCode first = Kyv44ServerInterfaceDeviceGetStatus(device_index, status);
  const Kyv44StatusCode second =
      Kyv44ServerInterfaceDeviceGetSerialNumber(device_index, serial_number_length, serial_number);
  return first != 0 ? first : second;
}

// Steps: allocate the client, open a server session, hand the session and unit count to the
// client, then map the server's buffer. *device is set only after all of these succeed, and on any
// failure the client is deleted.
Kyv44StatusCode Kyv44_DeviceOpen(Kyv44DriverHandle driver, int32_t device_index, int32_t buffer_samples,
                                 Kyv44DeviceHandle* device) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0);
  KYV44_ASSERT(buffer_samples >= 0);
  KYV44_ASSERT(device != nullptr);
  *device = nullptr;
  auto* client = new (std::nothrow) Kyv44DeviceSessionClient;
  if (client == nullptr) return Kyv44Code::OutOfMemory;
  int32_t session = 0;
  int32_t units = 0;
  int32_t size = 0;
  uint8_t* buffer = nullptr;
  Kyv44StatusCode result =
      Kyv44ServerInterfaceDeviceOpen(true, device_index, buffer_samples, &session, &units, &size, &buffer);
  if (result == 0) {
    client->Setup(true, device_index, session, units);
    result = client->Map(size, buffer);
    // A mapping failure happens after the server session is already open, so that session is
    // closed here before the client goes away.
    if (result != 0) Kyv44ServerInterfaceDeviceClose(session);
  }
  if (result != 0) {
    delete client;
    return result;
  }
  *device = client;
  return Kyv44Code::NoError;
}

// Connecting is opening with zero buffer samples.
Kyv44StatusCode Kyv44_DeviceConnect(Kyv44DriverHandle driver, int32_t device_index, Kyv44DeviceHandle* device) {
  return Kyv44_DeviceOpen(driver, device_index, 0, device);
}

void Kyv44_DeviceClose(Kyv44DeviceHandle device) {
  // A null handle is ignored.
  if (device == nullptr) return;
  // The polling thread must be gone before the session it polls.
  if (device->IsActive()) Kyv44_ContinuousStop(device);
  // The server session is closed only if the client still reports it open. The client object is
  // freed either way.
  if (device->IsOpen()) Kyv44ServerInterfaceDeviceClose(device->GetSessionIdentifier());
  delete device;
}

// Answered from the client's unit count, with no server round trip.
void Kyv44_DeviceGetUnitCount(Kyv44DeviceHandle device, int32_t* count) {
  KYV44_ASSERT(device != nullptr);
  KYV44_ASSERT(count != nullptr);
  *count = device->GetUnitCount();
}

Kyv44StatusCode Kyv44_UnitGetConfiguration(Kyv44DeviceHandle device, int32_t unit_index, char* serial_number,
                                           int32_t serial_number_length, int32_t* pulsed_input_maximum_samples,
                                           int32_t* pulsed_output_maximum_samples) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(serial_number != nullptr);
  KYV44_ASSERT(serial_number_length > 0);
  KYV44_ASSERT(pulsed_input_maximum_samples != nullptr && pulsed_output_maximum_samples != nullptr);
  // Unit configuration cannot be read while acquisition is active.
  if (device->IsActive()) return Kyv44Code::Busy;
  return Kyv44ServerInterfaceUnitGetConfiguration(device->GetSessionIdentifier(), unit_index, serial_number_length,
                                                  serial_number, pulsed_input_maximum_samples,
                                                  pulsed_output_maximum_samples);
}

Kyv44StatusCode Kyv44_UnitGetClipping(Kyv44DeviceHandle device, int32_t unit_index, int32_t* clipping) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(clipping != nullptr);
  if (device->IsActive()) return Kyv44Code::Busy;
  return Kyv44ServerInterfaceUnitGetClipping(device->GetSessionIdentifier(), unit_index, clipping);
}

// The Busy check applies to both paths. For example, 0.02 s sleeps on the host and returns
// NoError, while 0.01 s is sent to the server for that unit.
Kyv44StatusCode Kyv44_UnitDelay(Kyv44DeviceHandle device, int32_t unit_index, double seconds) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(seconds > 0.0);
  if (device->IsActive()) return Kyv44Code::Busy;
  if (seconds > kDelayThreshold) {
    Kyv44_SystemDelay(seconds);
    return Kyv44Code::NoError;
  }
  return Kyv44ServerInterfaceUnitDelay(device->GetSessionIdentifier(), unit_index, seconds);
}

Kyv44StatusCode Kyv44_ControlOutputWrite(Kyv44DeviceHandle device, int32_t unit_index, int32_t channel,
                                         double value) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(channel >= 0);
  // Control writes are refused during acquisition, like the other configuration calls.
  if (device->IsActive()) return Kyv44Code::Busy;
  return Kyv44ServerInterfaceControlWrite(device->GetSessionIdentifier(), unit_index, channel, value);
}

Kyv44StatusCode Kyv44_UnitGetInputScaling(Kyv44DeviceHandle device, int32_t unit_index, int32_t input_channel,
                                          double* scale, double* offset) {
  return AskScaling(device, unit_index, input_channel, scale, offset, Kyv44ServerInterfaceUnitGetInputScaling);
}

Kyv44StatusCode Kyv44_UnitGetOutputScaling(Kyv44DeviceHandle device, int32_t unit_index, int32_t output_channel,
                                           double* scale, double* offset) {
  return AskScaling(device, unit_index, output_channel, scale, offset, Kyv44ServerInterfaceUnitGetOutputScaling);
}

// Only sends the acquisition setup to the server; arming and starting are separate calls. It is
// refused while acquisition is active.
Kyv44StatusCode Kyv44_ContinuousInitialize(Kyv44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                                           const int32_t* input_slot_1, const int32_t* input_slot_2,
                                           const int32_t* output_slot_1, const int32_t* output_slot_2,
                                           int32_t sampling_interval, int32_t trigger_mode, int32_t latency_frames) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(sequence_count > 0);
  KYV44_ASSERT(sampling_interval > 0);
  KYV44_ASSERT(latency_frames >= 0);
  KYV44_ASSERT(input_slot_1 != nullptr && input_slot_2 != nullptr);
  KYV44_ASSERT(output_slot_1 != nullptr && output_slot_2 != nullptr);
  if (device->IsActive()) return Kyv44Code::Busy;
  return Kyv44ServerInterfaceAcquisitionSetup(device->GetSessionIdentifier(), unit_index, sequence_count,
                                              input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                              sampling_interval, trigger_mode);
}

// The server is armed first. The client's own arm runs, and its status is returned, only if the
// server succeeds.
Kyv44StatusCode Kyv44_ContinuousArm(Kyv44DeviceHandle device) {
  KYV44_ASSERT(device != nullptr);
  if (device->IsActive()) return Kyv44Code::Busy;
  const Kyv44StatusCode result = Kyv44ServerInterfaceContinuousArm(device->GetSessionIdentifier());
  if (result != 0) return result;
  return device->ContinuousArm();
}

// Unlike arm, there is no Busy check here. The client is marked started only when the server
// accepted the start.
Kyv44StatusCode Kyv44_ContinuousStart(Kyv44DeviceHandle device) {
  KYV44_ASSERT(device != nullptr);
  const Kyv44StatusCode result = Kyv44ServerInterfaceContinuousStart(device->GetSessionIdentifier());
  if (result == 0) device->ContinuousStart();
  return result;
}

// The client side stops first, matching the order Kyv44_DeviceClose relies on. The server's stop
// status is what is returned.
Kyv44StatusCode Kyv44_ContinuousStop(Kyv44DeviceHandle device) {
  KYV44_ASSERT(device != nullptr);
  device->ContinuousStop();
  return Kyv44ServerInterfaceContinuousStop(device->GetSessionIdentifier());
}

// The poll's status is returned, but the clipping mask and the buffer counts and status are
// written whatever that result was. clipping_keep_mask is passed to the client's poll unchanged.
Kyv44StatusCode Kyv44_ContinuousGetUnitStatus(Kyv44DeviceHandle device, int32_t unit_index,
                                              int32_t clipping_keep_mask, int32_t* status, int32_t* clipping_mask,
                                              int32_t* input_available_samples, int32_t* output_available_samples) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(status != nullptr && clipping_mask != nullptr);
  KYV44_ASSERT(input_available_samples != nullptr && output_available_samples != nullptr);
  int32_t clipping = 0;
  const Kyv44StatusCode result = device->ContinuousPollUnit(unit_index, clipping_keep_mask, &clipping);
  *clipping_mask = clipping;
  Kyv44UnitBufferClient* buffer = device->GetUnitBuffer(unit_index);
  *input_available_samples = buffer->DataInputGetReadAvailable();
  *output_available_samples = buffer->DataOutputGetWriteAvailable();
  *status = buffer->GetStatus();
  return result;
}

// Reads from the unit's buffer client only, with no Busy check and no server call.
Kyv44StatusCode Kyv44_ContinuousInputRead(Kyv44DeviceHandle device, int32_t unit_index, int32_t input_samples,
                                          int16_t* const* data) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(input_samples > 0);
  KYV44_ASSERT(data != nullptr);
  return device->GetUnitBuffer(unit_index)->DataInputRead(input_samples, data);
}

// Writes into the unit's buffer client, which the server side consumes. No server call is made
// here.
Kyv44StatusCode Kyv44_ContinuousOutputWrite(Kyv44DeviceHandle device, int32_t unit_index, int32_t output_samples,
                                            int16_t* const* data) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(output_samples > 0);
  KYV44_ASSERT(data != nullptr);
  return device->GetUnitBuffer(unit_index)->DataOutputWrite(output_samples, data);
}

// A nonzero flag becomes true.
void Kyv44_AsynchronousInputSet(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot, int32_t flag) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(slot >= 0);
  device->GetUnitBuffer(unit_index)->AsynchronousInputSet(slot, flag != 0);
}

Kyv44StatusCode Kyv44_AsynchronousInputGetAvailable(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                                    int32_t* frames) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(slot >= 0);
  KYV44_ASSERT(frames != nullptr);
  *frames = device->GetUnitBuffer(unit_index)->AsynchronousInputGetAvailable(slot);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44_AsynchronousInputRead(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                            int32_t frames, int16_t* data) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(slot >= 0);
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(data != nullptr);
  return device->GetUnitBuffer(unit_index)->AsynchronousInputRead(slot, frames, data);
}

// A nonzero flag becomes true, and value is handed to the unit buffer with it.
void Kyv44_AsynchronousOutputSet(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot, int32_t flag,
                                 int32_t value) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(slot >= 0);
  device->GetUnitBuffer(unit_index)->AsynchronousOutputSet(slot, flag != 0, value);
}

Kyv44StatusCode Kyv44_AsynchronousOutputGetAvailable(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                                     int32_t* frames) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(slot >= 0);
  KYV44_ASSERT(frames != nullptr);
  *frames = device->GetUnitBuffer(unit_index)->AsynchronousOutputGetAvailable(slot);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44_AsynchronousOutputWrite(Kyv44DeviceHandle device, int32_t unit_index, int32_t slot,
                                              int32_t frames, const int16_t* data) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(slot >= 0);
  KYV44_ASSERT(frames > 0);
  KYV44_ASSERT(data != nullptr);
  return device->GetUnitBuffer(unit_index)->AsynchronousOutputWrite(slot, frames, data);
}

// One-shot acquisition. The unit is set up with trigger mode 0, and the counts are checked against
// the buffer's frame capacity. Output frames are staged, the server runs the transfer, and input
// frames are then copied out. The setup is already applied when a count check fails.
Kyv44StatusCode Kyv44_Zuzev(Kyv44DeviceHandle device, int32_t unit_index, int32_t sequence_count,
                            const int32_t* input_slot_1, const int32_t* input_slot_2, const int32_t* output_slot_1,
                            const int32_t* output_slot_2, int32_t interval, int32_t output_count,
                            int16_t* const* output_data, int32_t input_count, int16_t* const* input_data) {
  CheckUnit(device, unit_index);
  KYV44_ASSERT(sequence_count >= 0);
  KYV44_ASSERT(sequence_count <= KYV44_MAXIMUM_SEQUENCE_COUNT);
  KYV44_ASSERT(interval > 0);
  KYV44_ASSERT(output_count >= 0);
  KYV44_ASSERT(input_count >= 0);
  KYV44_ASSERT(input_slot_1 != nullptr && input_slot_2 != nullptr);
  KYV44_ASSERT(output_slot_1 != nullptr && output_slot_2 != nullptr);
  KYV44_ASSERT(output_data != nullptr && input_data != nullptr);
  if (device->IsActive()) return Kyv44Code::Busy;
  const int32_t session = device->GetSessionIdentifier();
  Kyv44StatusCode result = Kyv44ServerInterfaceAcquisitionSetup(session, unit_index, sequence_count, input_slot_1,
                                                                input_slot_2, output_slot_1, output_slot_2, interval, 0);
  if (result != 0) return result;
  Kyv44UnitBufferClient* buffer = device->GetUnitBuffer(unit_index);
  // With input slots, a zero count gives InputMissing, and a count above the buffer's frames gives
  // ZuzevReadCount (150 against 100 frames, for example). Without input slots, the count is forced
  // to 0 whatever was passed.
  if (buffer->GetInputSlotCount() > 0) {
    if (input_count == 0) return Kyv44Code::InputMissing;
    if (buffer->GetInputBufferFrames() < input_count) return Kyv44Code::ZuzevReadCount;
  } else {
    input_count = 0;
  }
  if (buffer->GetOutputSlotCount() > 0) {
    if (output_count == 0) return Kyv44Code::OutputMissing;
    if (buffer->GetOutputBufferFrames() < output_count) return Kyv44Code::ZuzevWriteCount;
    // Output must be in the buffer before the server runs the transfer, so it is written here,
    // ahead of Kyv44ServerInterfaceZuzev.
    buffer->ZuzevOutputWrite(output_count, output_data);
  } else {
    output_count = 0;
  }
  result = Kyv44ServerInterfaceZuzev(session, unit_index, output_count, input_count);
  if (result != 0) return result;
  // Input is copied out only after the server reported success, and only when input slots exist.
  if (input_count > 0) buffer->ZuzevInputRead(input_count, input_data);
  return Kyv44Code::NoError;
}

// The Service calls from here on need only the driver handle and device index, not an open device,
// and return the server's status.
Kyv44StatusCode Kyv44_ServiceGetUnitCount(Kyv44DriverHandle driver, int32_t device_index, int32_t* count) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0);
  KYV44_ASSERT(count != nullptr);
  return Kyv44ServerInterfaceServiceGetUnitCount(device_index, count);
}

Kyv44StatusCode Kyv44_ServiceGetUnitStatus(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                           int32_t* status) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  KYV44_ASSERT(status != nullptr);
  return Kyv44ServerInterfaceServiceGetUnitStatus(device_index, unit_index, status);
}

Kyv44StatusCode Kyv44_ServiceGetUnitHardware(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                             int32_t* firmware, int32_t* logic) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  KYV44_ASSERT(firmware != nullptr && logic != nullptr);
  return Kyv44ServerInterfaceServiceGetUnitHardware(device_index, unit_index, firmware, logic);
}

// A nonzero flag becomes true.
Kyv44StatusCode Kyv44_ServiceUnlock(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                    int32_t flag) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  return Kyv44ServerInterfaceServiceUnlock(device_index, unit_index, flag != 0);
}

// Reads size bytes starting at address from the unit's EEPROM through the server.
Kyv44StatusCode Kyv44_ServiceReadEEPROM(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                        int32_t address, int32_t size, uint8_t* data) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  KYV44_ASSERT(address >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  return Kyv44ServerInterfaceServiceReadEEPROM(device_index, unit_index, address, size, data);
}

Kyv44StatusCode Kyv44_ServiceWriteEEPROM(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                         int32_t address, int32_t size, const uint8_t* data) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  KYV44_ASSERT(address >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  return Kyv44ServerInterfaceServiceWriteEEPROM(device_index, unit_index, address, size, data);
}

// A nonzero flag becomes true.
Kyv44StatusCode Kyv44_ServiceEnablePortE(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                         int32_t flag) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  return Kyv44ServerInterfaceServiceEnablePortE(device_index, unit_index, flag != 0);
}

Kyv44StatusCode Kyv44_ServiceReadPortE(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                       int32_t size, uint8_t* data) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  return Kyv44ServerInterfaceServiceReadPortE(device_index, unit_index, size, data);
}

Kyv44StatusCode Kyv44_ServiceWritePortE(Kyv44DriverHandle driver, int32_t device_index, int32_t unit_index,
                                        int32_t size, const uint8_t* data) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(device_index >= 0 && unit_index >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  return Kyv44ServerInterfaceServiceWritePortE(device_index, unit_index, size, data);
}

// The path must be non-empty. Its length is capped at 4096 before being sent, so a 5000-character
// path is passed with length 4096.
Kyv44StatusCode Kyv44_ServiceLogOpen(Kyv44DriverHandle driver, const char* file_path) {
  KYV44_ASSERT(driver != nullptr);
  KYV44_ASSERT(file_path != nullptr && file_path[0] != '\0');
  const size_t length = std::strlen(file_path);
  return Kyv44ServerInterfaceServiceLogOpen(length > 4096 ? 4096 : static_cast<int32_t>(length), file_path);
}

Kyv44StatusCode Kyv44_ServiceLogClose(Kyv44DriverHandle driver) {
  KYV44_ASSERT(driver != nullptr);
  // The server call's result is not looked at, so this returns NoError. The same holds for
  // enabling and disabling the log below.
  Kyv44ServerInterfaceServiceLogClose();
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44_ServiceLogEnable(Kyv44DriverHandle driver, int32_t flag) {
  KYV44_ASSERT(driver != nullptr);
  Kyv44ServerInterfaceServiceLogEnable(flag != 0);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44_ServiceLogDisable(Kyv44DriverHandle driver) {
  KYV44_ASSERT(driver != nullptr);
  Kyv44ServerInterfaceServiceLogDisable();
  return Kyv44Code::NoError;
}

// These four return fixed codes, for callers that cannot name the code constants.
Kyv44StatusCode Kyv44_ERROR_ServiceNotConnected() { return Kyv44Code::ServiceNotConnected; }
Kyv44StatusCode Kyv44_ERROR_DeviceNotAvailable() { return Kyv44Code::DeviceNotAvailable; }
Kyv44StatusCode Kyv44_ERROR_FifoOverflow() { return Kyv44Code::FifoOverflow; }
Kyv44StatusCode Kyv44_ERROR_FileIO() { return Kyv44Code::FileIO; }
