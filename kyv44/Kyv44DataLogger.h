// The transaction log: one HTML file in which every block the driver moves to
// or from a unit is recorded right after the transfer, decoded into readable
// form. Records may come from the caller's thread and from a session's
// polling thread; each record is written whole under the logger's lock and
// flushed. A write that fails is reported once (on the standard error) and
// the logger then counts as failed, which switches logging off.
#pragma once

#include "kyv44/Kyv44Types.h"
#include "kyv44/Kyv44UnitStatus.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class Kyv44DataLogger {
 public:
  Kyv44DataLogger() = default;
  ~Kyv44DataLogger();
  Kyv44DataLogger(const Kyv44DataLogger&) = delete;
  Kyv44DataLogger& operator=(const Kyv44DataLogger&) = delete;

  // 0, or 33 when the file cannot be created.
  Kyv44StatusCode Open(const char* path);
  void Close();
  bool IsOpen() const;
  bool HasWriteFailed() const;

  void ControlWrite(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block);
  void RecordingControl(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block);
  void RecordingSettings(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block);
  void RecordingStatus(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block);
  void DataTransferSize(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block);
  void DataOutput(int32_t status, const Kyv44UnitStatus& unit, int32_t bytes, int32_t transfer_size);
  void DataInput(int32_t status, const Kyv44UnitStatus& unit, int32_t bytes, int32_t transfer_size);
  void EEPROMRead(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* bytes64);
  void EEPROMWrite(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* bytes64);
  void PortEWrite(int32_t status, const Kyv44UnitStatus& unit, int32_t size, const uint8_t* data);
  void PortERead(int32_t status, const Kyv44UnitStatus& unit, int32_t size, const uint8_t* data);
  void CommandSignatureRead(int32_t status, const Kyv44UnitStatus& unit, const uint8_t* block);
  void SignatureRead(int32_t status, const Kyv44UnitStatus& unit);

 private:
  void Emit(int32_t status, const Kyv44UnitStatus& unit, const std::string& text);
  // Under mutex_: logging stops, and the first failure of a file is reported.
  void NoteWriteFailure();

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The record texts, without the common beginning (for the logger and tests).
std::string SettingsText_Kyv44DataLogger(const Kyv44UnitStatus& unit, const uint8_t* block);
std::string StatusText_Kyv44DataLogger(const uint8_t* block);
std::string TransferSizeText_Kyv44DataLogger(const Kyv44UnitStatus& unit, const uint8_t* block);
std::string ByteTable_Kyv44DataLogger(const uint8_t* data, int32_t size, int32_t columns);
std::string SequenceEntryText_Kyv44DataLogger(int32_t index, uint32_t value);
