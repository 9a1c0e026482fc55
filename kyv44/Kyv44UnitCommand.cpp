/*
 * Builds and parses the blocks exchanged with a unit through Kyv44File, one method per block
 * address. Most commands fill a zeroed block of KYV44_TRANSFER_SIZE bytes, move it in one
 * transfer, and then, while the context is logging, pass the result and the block to the data
 * logger whether or not the transfer failed. Sample data is little-endian on the unit.
 * ProcessSampleArray_Kyv44 swaps it in place on big-endian hosts before a write and after a
 * successful read. EEPROM access goes one step at a time, each step first setting the address
 * through SetDataTransferSize. SignatureRead relies on the unit status, location and length that
 * CommandSignatureRead's decode leaves in the status.
 */
#include "kyv44/Kyv44UnitCommand.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

using Block = std::array<uint8_t, KYV44_TRANSFER_SIZE>;

}  // namespace

void ProcessSampleArray_Kyv44(void* data, int32_t bytes) {
  // Resolved at compile time: on a little-endian host the function does nothing. With an odd byte
  // count, the last byte is left untouched.
  if constexpr (std::endian::native == std::endian::big) {
    auto* p = static_cast<uint8_t*>(data);
    for (int32_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
  } else {
    (void)data;
    (void)bytes;
  }
}

Kyv44StatusCode Kyv44UnitCommand::Open(const char* name) {
  // The file's own code is kept for LastOpenStatus, and any nonzero code maps to
  // UnitNotAccessible.
  lastOpen_ = file_.Open(name);
  return lastOpen_ == 0 ? Kyv44Code::NoError : Kyv44Code::UnitNotAccessible;
}

Kyv44StatusCode Kyv44UnitCommand::Delay(int32_t count) {
  KYV44_ASSERT(count >= 0);
  Block block{};
  PutU32_Kyv44(block.data(), static_cast<uint32_t>(count));
  return file_.Write(kKyv44AddressDelay, KYV44_TRANSFER_SIZE, block.data());
}

Kyv44StatusCode Kyv44UnitCommand::ControlWrite(Kyv44UnitStatus* status, int32_t channel, int32_t value) {
  KYV44_ASSERT(status != nullptr);
  if (channel != 0 && channel != 1) return Kyv44Code::InvalidChannel;
  // The low 16 bits of value, with 0x1000 ORed in for channel 1. Example: channel 1 and value
  // 0x0234 give 0x1234.
  const uint32_t word = (static_cast<uint32_t>(value) & 0xFFFF) | (channel == 1 ? 0x1000u : 0u);
  Block block{};
  // High byte first, the reverse of the sample data's byte order: 0x1234 goes out as 0x12, 0x34.
  block[0] = static_cast<uint8_t>(word >> 8);
  block[1] = static_cast<uint8_t>(word);
  const Kyv44StatusCode result = file_.Write(kKyv44AddressControlOutput, KYV44_TRANSFER_SIZE, block.data());
  if (Kyv44DataLogger* log = Logger()) log->ControlWrite(result, *status, block.data());
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::ContinuousStatus(Kyv44UnitStatus* status, uint64_t* sequence_count,
                                                   int32_t* status_bits, int32_t* clipping) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(sequence_count != nullptr && status_bits != nullptr && clipping != nullptr);
  Block block{};
  // The outputs below are decoded whatever result is, so callers must check the returned code
  // before trusting them.
  const Kyv44StatusCode result = file_.Read(kKyv44AddressControl, KYV44_TRANSFER_SIZE, block.data());
  uint64_t count = 0;
  // Bytes 0 to 7 form a little-endian count: byte b is shifted left by 8*b.
  for (int b = 0; b < 8; ++b) count |= static_cast<uint64_t>(block[b]) << (8 * b);
  *sequence_count = count;
  *status_bits = static_cast<int8_t>(block[8]);
  *clipping = static_cast<int8_t>(block[9]);
  if (Kyv44DataLogger* log = Logger()) log->RecordingStatus(result, *status, block.data());
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::RecordingControl(Kyv44UnitStatus* status, int32_t operation, int32_t control) {
  KYV44_ASSERT(status != nullptr);
  Block block{};
  // The callers below use operation 1 to start, 2 to stop and 3 to reset.
  block[0] = static_cast<uint8_t>(operation);
  block[1] = static_cast<uint8_t>(control);
  const Kyv44StatusCode result = file_.Write(kKyv44AddressControl, KYV44_TRANSFER_SIZE, block.data());
  if (Kyv44DataLogger* log = Logger()) log->RecordingControl(result, *status, block.data());
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::ContinuousStart(Kyv44UnitStatus* status) {
  KYV44_ASSERT(status != nullptr);
  return RecordingControl(status, 1, status->controlRegister);
}

Kyv44StatusCode Kyv44UnitCommand::ContinuousStop(Kyv44UnitStatus* status) {
  KYV44_ASSERT(status != nullptr);
  return RecordingControl(status, 2, status->controlRegister);
}

// There is no null assert here, but RecordingControl asserts status itself.
Kyv44StatusCode Kyv44UnitCommand::AcquisitionReset(Kyv44UnitStatus* status) {
  return RecordingControl(status, 3, 0);
}

Kyv44StatusCode Kyv44UnitCommand::ContinuousInitialize(Kyv44UnitStatus* status) {
  KYV44_ASSERT(status != nullptr);
  Block block{};
  // Settings are built with zero write and read frame counts, unlike Zided.
  status->AcquisitionSettings(block.data(), 0, 0);
  const Kyv44StatusCode result = file_.Write(kKyv44AddressSettings, KYV44_TRANSFER_SIZE, block.data());
  if (Kyv44DataLogger* log = Logger()) log->RecordingSettings(result, *status, block.data());
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::Zided(Kyv44UnitStatus* status, int32_t write_frames, uint8_t* data,
                                        int32_t read_frames, uint8_t* input) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(data != nullptr);
  // The header is zeroed first so any byte AcquisitionSettings leaves unset goes out as zero.
  std::memset(data, 0, KYV44_ZUZEV_HEADER_SIZE);
  status->AcquisitionSettings(data, write_frames, read_frames);
  int32_t outputBytes = 0;
  int32_t writeSize = KYV44_ZUZEV_HEADER_SIZE;
  if (write_frames >= 1) {
    // Example: 100 frames of 4 samples give 800 bytes. The write size is header plus 800, rounded
    // by RoundToTransfer_Kyv44.
    outputBytes = write_frames * status->outputFrameSamples * 2;
    // Swaps in the caller's buffer, so on a big-endian host the caller's samples stay swapped
    // after the call.
    ProcessSampleArray_Kyv44(data + KYV44_ZUZEV_HEADER_SIZE, outputBytes);
    writeSize = RoundToTransfer_Kyv44(KYV44_ZUZEV_HEADER_SIZE + outputBytes);
  }
  // With no output frames, only the header is written.
  Kyv44StatusCode result = file_.Write(kKyv44AddressZuzev, writeSize, data);
  if (Kyv44DataLogger* log = Logger()) {
    log->RecordingSettings(result, *status, data);
    if (outputBytes > 0) log->DataOutput(result, *status, outputBytes, writeSize - KYV44_ZUZEV_HEADER_SIZE);
  }
  // Input is read only after a successful write, and only when frames were asked for.
  if (result != 0 || read_frames <= 0) return result;
  KYV44_ASSERT(input != nullptr);
  const int32_t inputBytes = read_frames * status->inputFrameSamples * 2;
  // input must hold the rounded readSize, but only the first inputBytes are swapped and logged as
  // data.
  const int32_t readSize = RoundToTransfer_Kyv44(inputBytes);
  result = file_.Read(kKyv44AddressFifo, readSize, input);
  if (Kyv44DataLogger* log = Logger()) log->DataInput(result, *status, inputBytes, readSize);
  if (result != 0) return result;
  ProcessSampleArray_Kyv44(input, inputBytes);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitCommand::SetDataTransferSize(Kyv44UnitStatus* status, int32_t data_size,
                                                      int32_t eeprom_address) {
  KYV44_ASSERT(status != nullptr);
  Block block{};
  PutU32_Kyv44(block.data(), static_cast<uint32_t>(data_size));
  // The EEPROM address goes at byte 4, the unlock flag at byte 6 and the port E flag at byte 7.
  PutU16_Kyv44(block.data() + 4, static_cast<uint32_t>(eeprom_address));
  block[6] = status->unlock ? 1 : 0;
  block[7] = status->portEEnable ? 1 : 0;
  const Kyv44StatusCode result = file_.Write(kKyv44AddressTransferSize, KYV44_TRANSFER_SIZE, block.data());
  if (Kyv44DataLogger* log = Logger()) log->DataTransferSize(result, *status, block.data());
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::EEPROMRead(Kyv44UnitStatus* status, int32_t offset, int32_t size, uint8_t* data) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  Block block{};
  // Each step sets the EEPROM address, then reads a whole transfer. Only n bytes are copied, so a
  // final partial step (size minus k, less than one step) fills data exactly to size.
  for (int32_t k = 0; k < size; k += KYV44_SERVICE_EEPROM_BLOCK_SIZE) {
    Kyv44StatusCode result = SetDataTransferSize(status, 0, offset + k);
    if (result != 0) return result;
    result = file_.Read(kKyv44AddressEeprom, KYV44_TRANSFER_SIZE, block.data());
    if (Kyv44DataLogger* log = Logger()) log->EEPROMRead(result, *status, block.data());
    if (result != 0) return result;
    const int32_t n = size - k < KYV44_SERVICE_EEPROM_BLOCK_SIZE ? size - k : KYV44_SERVICE_EEPROM_BLOCK_SIZE;
    std::memcpy(data + k, block.data(), static_cast<size_t>(n));
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitCommand::EEPROMWrite(Kyv44UnitStatus* status, int32_t offset, int32_t size,
                                              const uint8_t* data) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  for (int32_t k = 0; k < size; k += KYV44_SERVICE_EEPROM_BLOCK_SIZE) {
    Kyv44StatusCode result = SetDataTransferSize(status, 0, offset + k);
    if (result != 0) return result;
    // The block is re-zeroed each step, so the final partial step is padded with zeros when the
    // whole transfer is written.
    Block block{};
    const int32_t n = size - k < KYV44_SERVICE_EEPROM_BLOCK_SIZE ? size - k : KYV44_SERVICE_EEPROM_BLOCK_SIZE;
    std::memcpy(block.data(), data + k, static_cast<size_t>(n));
    result = file_.Write(kKyv44AddressEeprom, KYV44_TRANSFER_SIZE, block.data());
    if (Kyv44DataLogger* log = Logger()) log->EEPROMWrite(result, *status, block.data());
    if (result != 0) return result;
  }
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitCommand::PortEWrite(Kyv44UnitStatus* status, int32_t size, const uint8_t* data) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  // The caller's size is passed through as is, with no rounding to the transfer size.
  const Kyv44StatusCode result = file_.Write(kKyv44AddressPortE, size, data);
  if (Kyv44DataLogger* log = Logger()) log->PortEWrite(result, *status, size, data);
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::PortERead(Kyv44UnitStatus* status, int32_t size, uint8_t* data) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(size > 0);
  KYV44_ASSERT(data != nullptr);
  const Kyv44StatusCode result = file_.Read(kKyv44AddressPortE, size, data);
  if (Kyv44DataLogger* log = Logger()) log->PortERead(result, *status, size, data);
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::FIFORead(Kyv44UnitStatus* status, int32_t data_size, int32_t transfer_size,
                                           void* data) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(data_size > 0);
  KYV44_ASSERT(data_size <= transfer_size);
  // Only data_size bytes are swapped. The padding up to transfer_size is read but left as it
  // arrived.
  KYV44_ASSERT((transfer_size % KYV44_TRANSFER_SIZE) == 0);
  KYV44_ASSERT(data != nullptr);
  const Kyv44StatusCode result = file_.Read(kKyv44AddressFifo, transfer_size, data);
  if (Kyv44DataLogger* log = Logger()) log->DataInput(result, *status, data_size, transfer_size);
  if (result != 0) return result;
  ProcessSampleArray_Kyv44(data, data_size);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitCommand::FIFOWrite(Kyv44UnitStatus* status, int32_t data_size, int32_t transfer_size,
                                            void* data) {
  KYV44_ASSERT(status != nullptr);
  KYV44_ASSERT(data_size > 0);
  KYV44_ASSERT(data_size <= transfer_size);
  KYV44_ASSERT((transfer_size % KYV44_TRANSFER_SIZE) == 0);
  KYV44_ASSERT(data != nullptr);
  // Swaps the caller's buffer in place before sending, so on a big-endian host the buffer is left
  // swapped.
  ProcessSampleArray_Kyv44(data, data_size);
  const Kyv44StatusCode result = file_.Write(kKyv44AddressFifo, transfer_size, data);
  if (Kyv44DataLogger* log = Logger()) log->DataOutput(result, *status, data_size, transfer_size);
  return result;
}

Kyv44StatusCode Kyv44UnitCommand::CommandSignatureRead(Kyv44UnitStatus* status) {
  KYV44_ASSERT(status != nullptr);
  Block block{};
  const Kyv44StatusCode result = file_.Read(kKyv44AddressSignature, KYV44_TRANSFER_SIZE, block.data());
  if (Kyv44DataLogger* log = Logger()) log->CommandSignatureRead(result, *status, block.data());
  // A failed read marks the unit SignatureReadFailed and leaves decoding undone.
  if (result != 0) {
    status->unitStatus = Kyv44UnitCode::SignatureReadFailed;
    return result;
  }
  status->unitStatus = status->SignatureReadDecode(block.data(), KYV44_TRANSFER_SIZE);
  return Kyv44Code::NoError;
}

Kyv44StatusCode Kyv44UnitCommand::SignatureRead(Kyv44UnitStatus* status) {
  KYV44_ASSERT(status != nullptr);
  // Without the magic the signature left the location and length unset:
  // nothing is read with them, and the unit keeps its "no magic" status.
  if (status->unitStatus == Kyv44UnitCode::NoMagic) return Kyv44Code::NoError;
  // Location and length are masked with the EEPROM step size minus one, so a length shorter than
  // one step becomes zero.
  const int32_t offset = status->deviceInformationLocation & ~(KYV44_SERVICE_EEPROM_BLOCK_SIZE - 1);
  int32_t size = status->deviceInformationLength & ~(KYV44_SERVICE_EEPROM_BLOCK_SIZE - 1);
  // The cap keeps the read within the fixed block below.
  if (size > KYV44_DEVICE_INFORMATION_SIZE) size = KYV44_DEVICE_INFORMATION_SIZE;
  if (size <= 0) {
    // A signature that names no whole EEPROM step has no device information.
    status->unitStatus = Kyv44UnitCode::DeviceInformationReadFailed;
    return Kyv44Code::NoError;
  }
  // Zero-filled, so bytes past size reach the decoder as zeros, since it always gets the full
  // KYV44_DEVICE_INFORMATION_SIZE.
  std::array<uint8_t, KYV44_DEVICE_INFORMATION_SIZE> block{};
  const Kyv44StatusCode result = EEPROMRead(status, offset, size, block.data());
  if (result != 0) {
    status->unitStatus = Kyv44UnitCode::DeviceInformationReadFailed;
    return result;
  }
  status->unitStatus = status->EEPROMDecode(block.data(), KYV44_DEVICE_INFORMATION_SIZE);
  // Logged only after a successful read and decode. The failure paths above return without a log
  // record.
  if (Kyv44DataLogger* log = Logger()) log->SignatureRead(result, *status);
  return Kyv44Code::NoError;
}
