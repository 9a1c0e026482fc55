// The notebook's capacitance tracking lines: the time since the Control
// window's timer started (hh:mm:ss.mmm), then C-slow in pF and the series
// conductance.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

struct CapTrackLine {
  double seconds = 0;  // since the timer's start
  double picofarads = 0;
};

inline std::vector<CapTrackLine> CapTrackLines(const std::string& notebook) {
  static const std::regex kLine(R"((\d\d):(\d\d):(\d\d\.\d\d\d) +(\d+\.\d\d\d)pF  +[0-9.]+[a-zA-Z]?S   )");
  std::vector<CapTrackLine> lines;
  std::istringstream in(notebook);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    lines.push_back({std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stod(m[3]), std::stod(m[4])});
  }
  return lines;
}
