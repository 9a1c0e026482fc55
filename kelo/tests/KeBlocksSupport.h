// A temporary folder of the test's own, and the independent script that
// reads and writes the stored blocks from their byte layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ketest {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kelo_test_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Script() { return "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/kelo/tests/ke_blocks.py "; }

// The script's "name<TAB>value" lines for `kind` read from `path`; a state
// block is read in the byte `order` given ("little" or "big").
inline std::map<std::string, std::string> ScriptRead(const char* kind, const std::string& path,
                                                     const char* order = "little") {
  std::map<std::string, std::string> fields;
  FILE* pipe = ::popen((Script() + kind + " '" + path + "' " + order).c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const size_t tab = s.find('\t');
    if (tab != std::string::npos) fields[s.substr(0, tab)] = s.substr(tab + 1);
  }
  ::pclose(pipe);
  return fields;
}

// A big-endian sample block written by the script.
inline std::vector<uint8_t> ScriptBig(const char* kind, const std::string& path) {
  EXPECT_EQ(std::system((Script() + kind + " '" + path + "'").c_str()), 0);
  return ReadBytes(path);
}

// Every field the script lists, as read from `path`, equals the one in
// `expected`, except those named in `skip`.
inline void ExpectSameFields(const std::map<std::string, std::string>& expected,
                             const std::map<std::string, std::string>& actual, std::initializer_list<const char*> skip) {
  for (const auto& [name, value] : expected) {
    bool skipped = false;
    for (const char* s : skip) skipped = skipped || name == s;
    if (skipped) continue;
    const auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

// Python's repr of a double, for comparing the script's numbers.
inline double Num(const std::map<std::string, std::string>& f, const char* name) {
  const auto it = f.find(name);
  return it == f.end() ? -999.0 : std::strtod(it->second.c_str(), nullptr);
}

}  // namespace ketest
