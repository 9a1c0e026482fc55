// What a start with the emulated KYV3200's probe selector box finds in its
// folder: a configuration edited by hand to a number of probes, and the
// calibration files of each of the box's eight positions.
#pragma once

#include "base/Strings.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace y5probefiles {

// The configuration in `dir` given `probes` probes; its checksum is the one
// of a file edited by hand.
inline void SetProbes(const std::filesystem::path& dir, int32_t probes) {
  std::stringstream in;
  in << std::ifstream(dir / "Quillbrooke.set", std::ios::binary).rdbuf();
  std::string settings = in.str();
  ASSERT_NE(settings.find("\nProbes 0\n"), std::string::npos);
  settings.replace(settings.find("\nProbes 0\n"), 10, "\nProbes " + std::to_string(probes) + "\n");
  settings = std::regex_replace(settings, std::regex("\nCRC [0-9]+\n"), "\nCRC 0\n");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
}

// A calibration file for each position of the emulated board.
inline void WriteCalibrations(const std::filesystem::path& dir) {
  Assign_Strings(SerialNumber_Y5Base, "EMU001");
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.BoardVersion = 'S';
  uint8_t scale[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, scale, length);
  std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
  int32_t cfastLength = 0;
  Y5CFastTable table = {};
  CFastToFile_Y5ScaleFiles(table, cfast.data(), cfastLength);
  for (int32_t p = 1; p <= 8; ++p) {
    const std::string ext = p == 1 ? ".YMP" : ".YMP_" + std::to_string(p);
    std::ofstream(dir / ("SCALE-EMU001" + ext), std::ios::binary).write(reinterpret_cast<const char*>(scale), length);
    std::ofstream(dir / ("CFAST-EMU001" + ext), std::ios::binary)
        .write(reinterpret_cast<const char*>(cfast.data()), cfastLength);
  }
  SerialNumber_Y5Base[0] = 0;
}

}  // namespace y5probefiles
