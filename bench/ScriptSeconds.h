// The seconds a yardstick script beside a benchmark prints, one line a round.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Runs `/usr/bin/python3 command` and sums the seconds it prints; 0 when it
// cannot run or prints other than `rounds` figures.
inline double ScriptSeconds_Bench(const std::string& command, int32_t rounds) {
  const std::string line = "/usr/bin/python3 " + command;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  double total = 0.0, seconds = 0.0;
  int32_t read = 0;
  while (pipe && std::fscanf(pipe.get(), "%lf", &seconds) == 1) {
    total += seconds;
    ++read;
  }
  return read == rounds ? total : 0.0;
}
