// Test helper: runs the numpy reference script and returns its numbers.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Runs the script with the command and the values as arguments, and parses one double from each
// output line. If the process cannot be started, it returns an empty vector.
inline std::vector<double> RunReference(const std::string& command, const std::vector<double>& values) {
  std::ostringstream cmd;
  // Seventeen significant digits let every double go through text and back unchanged.
  cmd.precision(17);
  cmd << "/usr/bin/python3 " << QB_SOURCE_DIR << "/numerics/tests/numeric_reference.py " << command;
  for (double v : values) cmd << ' ' << v;
  std::vector<double> out;
  FILE* pipe = popen(cmd.str().c_str(), "r");
  if (pipe == nullptr) return out;
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    double v = 0.0;
    // A line that does not parse leaves v at 0.0 and is still appended.
    std::from_chars(line, line + std::strlen(line), v);
    out.push_back(v);
  }
  pclose(pipe);
  return out;
}
