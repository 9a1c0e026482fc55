// The stored blocks' fields as the independent script y5_blocks.py reads
// them from their byte layouts alone, by name.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace y5test {

// kind is "state", "scale" or "cfast"; an empty map when the script cannot
// be started.
inline std::map<std::string, std::string> BlocksFields(const std::string& kind, const std::string& path) {
  const std::string command =
      "python3 " + std::string(QB_SOURCE_DIR) + "/y5/tests/y5_blocks.py " + kind + " '" + path + "'";
  std::map<std::string, std::string> fields;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t tab = text.find('\t');
    if (tab != std::string::npos) fields[text.substr(0, tab)] = text.substr(tab + 1);
  }
  ::pclose(pipe);
  return fields;
}

}  // namespace y5test
