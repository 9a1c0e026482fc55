// One KYV44 unit: its data file, what it said about itself when opened, and
// the operations the request layer forwards to it.
#pragma once

#include "kyv44/Kyv44GlobalContext.h"
#include "kyv44/Kyv44UnitCommand.h"
#include "kyv44/Kyv44UnitStatus.h"

#include <cstdint>

class Kyv44Unit {
 public:
  explicit Kyv44Unit(Kyv44GlobalContext& context);

  Kyv44StatusCode Open(const char* path);
  void Close() { command_.Close(); }
  bool IsUnitPath(const char* path) const { return command_.IsUnitPath(path); }

  void GetUnitSerialNumber(char* target, int32_t size) const;
  void GetDeviceSerialNumber(char* target, int32_t size) const;
  bool IsDeviceSerialNumber(const char* text) const;
  void GetFIFODepth(int32_t* input_samples, int32_t* output_samples) const;
  int32_t GetUnitIndex() const { return status_.unitIndex; }
  int32_t GetUnitCount() const { return status_.unitCount; }
  int32_t GetStatus() const { return status_.unitStatus; }
  Kyv44UnitStatus& GetUnitStatus() { return status_; }
  Kyv44UnitCommand& GetUnitCommand() { return command_; }

  Kyv44StatusCode ControlWrite(int32_t channel, double volts);
  void ServiceGetHardware(int32_t* firmware, int32_t* logic) const;
  void ServiceUnlock(bool flag) { status_.unlock = flag; }
  Kyv44StatusCode ServicePortEEnable(bool flag);
  Kyv44StatusCode ServicePortERead(int32_t size, uint8_t* data);
  Kyv44StatusCode ServicePortEWrite(int32_t size, const uint8_t* data);
  Kyv44StatusCode ServiceEEPROMRead(int32_t offset, int32_t size, uint8_t* data);
  Kyv44StatusCode ServiceEEPROMWrite(int32_t offset, int32_t size, const uint8_t* data);
  Kyv44StatusCode GetInputScaling(int32_t channel, double* scale, double* offset) const;
  Kyv44StatusCode GetOutputScaling(int32_t channel, double* scale, double* offset) const;
  // Whether the unit's delay counter can count the delay; a longer one is
  // waited on the host by the caller, outside the service lock.
  bool CountsDelay(double seconds) const;
  Kyv44StatusCode Delay(double seconds);
  // The status of the read; the clipping mask only when it succeeded.
  Kyv44StatusCode GetClipping(int32_t* clipping);

 private:
  Kyv44UnitStatus status_;
  Kyv44UnitCommand command_;
};
