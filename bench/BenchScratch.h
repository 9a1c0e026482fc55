#pragma once
// A benchmark's scratch folder: a new folder of its own under the system's
// temporary folder ($TMPDIR, else /tmp), removed with everything in it when
// the object goes, so that runs side by side never share or leave files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

class BenchScratch {
 public:
  explicit BenchScratch(const char* tag) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qb-bench-" + tag + "-XXXXXX";
    std::vector<char> chars(pattern.begin(), pattern.end());
    chars.push_back('\0');
    if (mkdtemp(chars.data()) != nullptr) folder_ = std::string(chars.data()) + "/";
  }
  ~BenchScratch() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  BenchScratch(const BenchScratch&) = delete;
  BenchScratch& operator=(const BenchScratch&) = delete;

  bool Made() const { return !folder_.empty(); }
  // The folder, ending in '/'; empty when it could not be made.
  const std::string& Folder() const { return folder_; }
  std::string File(const std::string& name) const { return folder_ + name; }

 private:
  std::string folder_;
};
