// A temporary folder that serves as the default directory of one test; the
// file layer's globals and the process's current folder are put back after.
#pragma once

#include "base/IOBase.h"
#include "base/Strings.h"
#include "platform/FileSys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Each test gets a fresh temporary folder as its default directory. The file layer's globals, the
// current folder and any fault plan are put back afterwards.
class IOTestDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb_io_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The folder name ends in '/' so that Path can simply append names; with this pattern dir_ is
    // 18 characters long.
    dir_ = std::string(pattern) + "/";
    // The copy size comes from savedDefault_, so DefaultDir_IOBase must hold at least 256 bytes.
    std::memcpy(savedDefault_, DefaultDir_IOBase, sizeof savedDefault_);
    savedLineEnd_ = LineEndMode_IOBase;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    Assign_Strings(DefaultDir_IOBase, StrRef(dir_));
    LineEndMode_IOBase = 2;
  }
  void TearDown() override {
    ClearFaultPlan_FileSys();
    std::memcpy(DefaultDir_IOBase, savedDefault_, sizeof savedDefault_);
    LineEndMode_IOBase = savedLineEnd_;
    // The current folder is restored because calls under test, such as SetDirectory_IOFiles, can
    // change it.
    ASSERT_EQ(chdir(savedCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + name; }
  // A missing file reads back as an empty string.
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  std::string dir_;

 private:
  char savedDefault_[256];
  LineEndMode savedLineEnd_ = 2;
  std::string savedCwd_;
};
