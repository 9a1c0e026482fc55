#pragma once
// The emulated amplifier EEPROM as the blocks' script reads it: that script
// knows the stored blocks from their byte layouts alone.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/tests/RunCommand.h"

namespace eepromblocks {

// The lines "name<TAB>value" y5/tests/y5_blocks.py prints for the image.
inline std::map<std::string, std::string> EepromBlocks(const std::filesystem::path& image) {
  std::map<std::string, std::string> fields;
  const std::string script = std::string(QB_SOURCE_DIR) + "/y5/tests/y5_blocks.py";
  std::istringstream in(RunCommand("/usr/bin/python3 " + script + " eeprom '" + image.string() + "'"));
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) fields[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return fields;
}

}  // namespace eepromblocks
