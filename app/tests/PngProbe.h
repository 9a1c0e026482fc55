// A screenshot read by the platform tests' PNG reader (png_probe.py): its
// words, the picture's size first, then one per place asked for in
// `places` ("x,y" a colour, "left,top,right,bottom" the ink and checksum).
#pragma once

#include "platform/tests/RunCommand.h"

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> PngProbe(const std::string& shot, const std::string& places) {
  std::istringstream out(RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " +
                                    shot + " " + places));
  std::vector<std::string> words;
  for (std::string word; out >> word;) words.push_back(word);
  return words;
}
