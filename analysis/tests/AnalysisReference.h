// Test helper: writes samples into the test's own temporary folder and runs
// the numpy reference script on them.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

class ReferenceFolder {
 public:
  ReferenceFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("qb-analysis-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::create_directories(dir_);
  }
  ~ReferenceFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ReferenceFolder(const ReferenceFolder&) = delete;
  ReferenceFolder& operator=(const ReferenceFolder&) = delete;

  // Runs "analysis_reference.py command <samples file> args".
  std::vector<double> Run(const std::string& command, const std::vector<float>& samples, const std::string& args = "") {
    const std::filesystem::path file = dir_ / "samples.f32";
    {
      std::ofstream o(file, std::ios::binary);
      o.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    }
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 " << QB_SOURCE_DIR << "/analysis/tests/analysis_reference.py " << command << " '"
        << file.string() << "' " << args;
    std::vector<double> out;
    FILE* pipe = popen(cmd.str().c_str(), "r");
    if (pipe == nullptr) return out;
    char line[128];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      double v = 0.0;
      const char* end = line + std::strlen(line);
      while (end > line && (end[-1] == '\n' || end[-1] == ' ')) --end;
      if (std::string_view(line, static_cast<size_t>(end - line)) == "nan") {
        v = std::numeric_limits<double>::quiet_NaN();
      } else if (std::string_view(line, static_cast<size_t>(end - line)) == "-inf") {
        v = -std::numeric_limits<double>::infinity();
      } else {
        std::from_chars(line, end, v);
      }
      out.push_back(v);
    }
    pclose(pipe);
    return out;
  }

 private:
  std::filesystem::path dir_;
};
