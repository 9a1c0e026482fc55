/*
 * Checks arguments for one unit, keeps the record the unit filled in when it was opened, and
 * passes block transfers to its command object together with that record. Values the record
 * already holds (serial numbers, FIFO depths, hardware versions, scaling) are answered from it
 * without a transfer.
 */
#include "kyv44/Kyv44Unit.h"

#include "kyv44/Kyv44Clock.h"

#include <cmath>
#include <cstring>

namespace {

// strncpy copies at most size - 1 characters and leaves no NUL when the source is longer, so the
// last byte is set here: size 8 and source ABCDEFGHIJ give ABCDEFG, and size 1 gives an empty
// string.
void CopyCut(const char* source, char* target, int32_t size) {
  KYV44_ASSERT(target != nullptr);
  KYV44_ASSERT(size >= 1);
  std::strncpy(target, source, static_cast<size_t>(size - 1));
  target[size - 1] = '\0';
}

}  // namespace

Kyv44Unit::Kyv44Unit(Kyv44GlobalContext& context) : command_(context) { status_.Reset(); }

Kyv44StatusCode Kyv44Unit::Open(const char* path) {
  KYV44_ASSERT(path != nullptr && path[0] != '\0');
  // Each step runs only if the one before succeeded; any failure after the file opened closes it
  // again, so a failed Open leaves no file open.
  const Kyv44StatusCode opened = command_.Open(path);
  if (opened != 0) return opened;
  // Cleared before the reads so nothing from an earlier unit survives in the record.
  status_.Reset();
  Kyv44StatusCode result = command_.CommandSignatureRead(&status_);
  if (result == 0) result = command_.SignatureRead(&status_);
  if (result == 0) result = command_.AcquisitionReset(&status_);
  if (result != 0) command_.Close();
  return result;
}

void Kyv44Unit::GetUnitSerialNumber(char* target, int32_t size) const {
  CopyCut(status_.unitSerialNumber, target, size);
}

void Kyv44Unit::GetDeviceSerialNumber(char* target, int32_t size) const {
  CopyCut(status_.deviceSerialNumber, target, size);
}

bool Kyv44Unit::IsDeviceSerialNumber(const char* text) const {
  KYV44_ASSERT(text != nullptr);
  return std::strcmp(text, status_.deviceSerialNumber) == 0;
}

void Kyv44Unit::GetFIFODepth(int32_t* input_samples, int32_t* output_samples) const {
  KYV44_ASSERT(input_samples != nullptr && output_samples != nullptr);
  *input_samples = status_.inputFifoSize;
  *output_samples = status_.outputFifoSize;
}

Kyv44StatusCode Kyv44Unit::ControlWrite(int32_t channel, double volts) {
  KYV44_ASSERT(channel >= 0);
  if (channel > 1) return Kyv44Code::InvalidChannel;
  // Written as not-greater-than so a NaN also becomes 0.
  if (!(volts > 0.0)) volts = 0.0;
  if (volts >= 5.0) volts = 5.0;
  // 819.2 is 4096 / 5: 2.5 V gives 2048, and 5 V would give 4096, which is capped to the top
  // 12-bit code 4095.
  auto code = static_cast<int32_t>(volts * 819.2);
  if (code >= 4096) code = 4095;
  return command_.ControlWrite(&status_, channel, code);
}

void Kyv44Unit::ServiceGetHardware(int32_t* firmware, int32_t* logic) const {
  KYV44_ASSERT(firmware != nullptr && logic != nullptr);
  *firmware = status_.firmwareVersion;
  *logic = status_.logicVersion;
}

Kyv44StatusCode Kyv44Unit::ServicePortEEnable(bool flag) {
  // The flag goes into the record before the transfer-size write, which is handed that record.
  status_.portEEnable = flag;
  return command_.SetDataTransferSize(&status_, 0, 0);
}

Kyv44StatusCode Kyv44Unit::ServicePortERead(int32_t size, uint8_t* data) {
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  return command_.PortERead(&status_, size, data);
}

Kyv44StatusCode Kyv44Unit::ServicePortEWrite(int32_t size, const uint8_t* data) {
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  return command_.PortEWrite(&status_, size, data);
}

Kyv44StatusCode Kyv44Unit::ServiceEEPROMRead(int32_t offset, int32_t size, uint8_t* data) {
  KYV44_ASSERT(offset >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  // Checked before any transfer: offset 128 passes, offset 100 returns EepromOffset.
  if (offset % KYV44_SERVICE_EEPROM_BLOCK_SIZE != 0) return Kyv44Code::EepromOffset;
  if (size % KYV44_SERVICE_EEPROM_BLOCK_SIZE != 0) return Kyv44Code::EepromSize;
  return command_.EEPROMRead(&status_, offset, size, data);
}

Kyv44StatusCode Kyv44Unit::ServiceEEPROMWrite(int32_t offset, int32_t size, const uint8_t* data) {
  KYV44_ASSERT(offset >= 0);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  if (offset % KYV44_SERVICE_EEPROM_BLOCK_SIZE != 0) return Kyv44Code::EepromOffset;
  if (size % KYV44_SERVICE_EEPROM_BLOCK_SIZE != 0) return Kyv44Code::EepromSize;
  return command_.EEPROMWrite(&status_, offset, size, data);
}

Kyv44StatusCode Kyv44Unit::GetInputScaling(int32_t channel, double* scale, double* offset) const {
  KYV44_ASSERT(channel >= 0);
  KYV44_ASSERT(scale != nullptr && offset != nullptr);
  // Channels are counted from 1, so channel 1 reads entry 0.
  if (channel < 1 || channel > 9) return Kyv44Code::InvalidChannel;
  *scale = status_.inputScale[channel - 1];
  *offset = status_.inputOffset[channel - 1];
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44Unit::GetOutputScaling(int32_t channel, double* scale, double* offset) const {
  KYV44_ASSERT(channel >= 0);
  KYV44_ASSERT(scale != nullptr && offset != nullptr);
  if (channel < 1 || channel > 5) return Kyv44Code::InvalidChannel;
  *scale = status_.outputScale[channel - 1];
  *offset = status_.outputOffset[channel - 1];
  return Kyv44Code::NoError;
}

bool Kyv44Unit::CountsDelay(double seconds) const {
  // timerUnit is in microseconds: with 100 the limit is 255 * 100e-6 = 0.0255 s. A timerUnit of 0
  // counts nothing, so every delay goes to the host.
  return status_.timerUnit > 0 && seconds < 255.0 * status_.timerUnit * 1e-6;
}

Kyv44StatusCode Kyv44Unit::Delay(double seconds) {
  KYV44_ASSERT(CountsDelay(seconds));
  // Rounded up so the unit never waits less than asked: 0.00101 s at 100 µs is 10.1 units, sent as
  // 11.
  return command_.Delay(static_cast<int32_t>(std::ceil(seconds / (status_.timerUnit * 1e-6))));
}

Kyv44StatusCode Kyv44Unit::GetClipping(int32_t* clipping) {
  KYV44_ASSERT(clipping != nullptr);
  uint64_t count = 0;
  int32_t bits = 0;
  int32_t mask = 0;
  // Only the mask is used; the count and bits are read and dropped.
  const Kyv44StatusCode result = command_.ContinuousStatus(&status_, &count, &bits, &mask);
  if (result == 0) *clipping = mask;
  return result;
}
