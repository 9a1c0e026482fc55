// One operation per block address of a unit: the exact bytes written and
// read, and (while logging is on) one transaction-log record per block right
// after its transfer. Holds no lock: callers serialise the commands of a unit.
#pragma once

#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44GlobalContext.h"
#include "kyv44/Kyv44UnitStatus.h"

#include <cstdint>

class Kyv44UnitCommand {
 public:
  explicit Kyv44UnitCommand(Kyv44GlobalContext& context) : context_(context) {}

  // 0, or 8 for any failure to open (the file's own reason is kept).
  Kyv44StatusCode Open(const char* name);
  Kyv44StatusCode LastOpenStatus() const { return lastOpen_; }
  void Close() { file_.Close(); }
  bool IsUnitPath(const char* path) const { return file_.IsFileName(path); }

  Kyv44StatusCode Delay(int32_t count);
  Kyv44StatusCode ControlWrite(Kyv44UnitStatus* status, int32_t channel, int32_t value);
  Kyv44StatusCode ContinuousStatus(Kyv44UnitStatus* status, uint64_t* sequence_count, int32_t* status_bits,
                                   int32_t* clipping);
  Kyv44StatusCode ContinuousStart(Kyv44UnitStatus* status);
  Kyv44StatusCode ContinuousStop(Kyv44UnitStatus* status);
  Kyv44StatusCode AcquisitionReset(Kyv44UnitStatus* status);
  Kyv44StatusCode ContinuousInitialize(Kyv44UnitStatus* status);
  // `data` holds the 512-byte header followed by the output samples and room
  // up to the rounded write size; `input` room for the rounded read size.
  Kyv44StatusCode Zided(Kyv44UnitStatus* status, int32_t write_frames, uint8_t* data, int32_t read_frames,
                        uint8_t* input);
  Kyv44StatusCode SetDataTransferSize(Kyv44UnitStatus* status, int32_t data_size, int32_t eeprom_address);
  Kyv44StatusCode EEPROMRead(Kyv44UnitStatus* status, int32_t offset, int32_t size, uint8_t* data);
  Kyv44StatusCode EEPROMWrite(Kyv44UnitStatus* status, int32_t offset, int32_t size, const uint8_t* data);
  Kyv44StatusCode PortEWrite(Kyv44UnitStatus* status, int32_t size, const uint8_t* data);
  Kyv44StatusCode PortERead(Kyv44UnitStatus* status, int32_t size, uint8_t* data);
  Kyv44StatusCode FIFORead(Kyv44UnitStatus* status, int32_t data_size, int32_t transfer_size, void* data);
  Kyv44StatusCode FIFOWrite(Kyv44UnitStatus* status, int32_t data_size, int32_t transfer_size, void* data);
  Kyv44StatusCode CommandSignatureRead(Kyv44UnitStatus* status);
  Kyv44StatusCode SignatureRead(Kyv44UnitStatus* status);

 private:
  Kyv44StatusCode RecordingControl(Kyv44UnitStatus* status, int32_t operation, int32_t control);
  Kyv44DataLogger* Logger() { return context_.IsLogging() ? &context_.GetDataLogger() : nullptr; }

  Kyv44File file_;
  Kyv44GlobalContext& context_;
  Kyv44StatusCode lastOpen_ = 0;
};

// Samples are little-endian on the unit: swaps in place on a big-endian host.
void ProcessSampleArray_Kyv44(void* data, int32_t bytes);
