// The driver-wide context every unit refers to: the transaction log and the
// switch that says whether unit commands record their blocks in it. The
// switch turns on only while the log file is open, and a log whose writing
// failed counts as switched off.
#pragma once

#include "kyv44/Kyv44DataLogger.h"

#include <atomic>

class Kyv44GlobalContext {
 public:
  void EnableLogging() {
    if (logger_.IsOpen()) logging_ = true;
  }
  void DisableLogging() { logging_ = false; }
  bool IsLogging() const { return logging_ && !logger_.HasWriteFailed(); }
  Kyv44DataLogger& GetDataLogger() { return logger_; }

 private:
  std::atomic<bool> logging_{false};
  Kyv44DataLogger logger_;
};
