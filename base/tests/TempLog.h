// The diagnostic log opened in a temporary folder of the test's own, the
// default directory while it lives; the folder and the directory before it
// come back at its end.
#pragma once

#include "base/IOBase.h"
#include "base/LogUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempLog {
 public:
  TempLog()
      : home_(DefaultDir_IOBase[0] != 0 ? std::string(DefaultDir_IOBase) : std::filesystem::current_path().string()),
        dir_(std::filesystem::path(testing::TempDir()) / ("qb_templog_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    SetDirectory_IOBase(StrRef(std::string_view(dir_.string())));
    InitModule_LogUtil();
    OpenLog_LogUtil();
  }
  ~TempLog() {
    CloseLog_LogUtil();
    SetDirectory_IOBase(StrRef(std::string_view(home_)));
    std::filesystem::remove_all(dir_);
  }
  TempLog(const TempLog&) = delete;
  TempLog& operator=(const TempLog&) = delete;

  // The log so far; it is closed first.
  std::string Text() const {
    CloseLog_LogUtil();
    std::ifstream in(dir_ / "QB_Log.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string home_;
  std::filesystem::path dir_;
};
