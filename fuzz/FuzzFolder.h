// A fuzz target's scratch folder in the system's temporary folder: made on
// first use, removed with everything in it when the program ends, so that
// neither the smoke run nor the replay of kept inputs leaves files behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct FuzzFolder {
  explicit FuzzFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
  }
  ~FuzzFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  std::string path;  // ends in '/'; empty when no folder could be made
};
