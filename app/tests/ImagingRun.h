// What the program runs of photometry and imaging share: a configuration
// with its "Photo_" and imaging keys, a pool whose first sequence drives the
// camera trigger, no partner for the program to launch, and the notebook's
// lines read back.
#pragma once

#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace imagingrun {

using KeyLines = std::vector<std::pair<const char*, const char*>>;

inline ::testing::AssertionResult Configure(const std::filesystem::path& run, const KeyLines& keys) {
  if (!CopyConfiguration_ConfiguredStart(run)) return ::testing::AssertionFailure() << "no configuration";
  for (const auto& [key, value] : keys)
    if (!SetKey_ConfiguredStart(run, key, std::string(key) + " " + value))
      return ::testing::AssertionFailure() << key;
  return ::testing::AssertionSuccess();
}

// The number after `key` on its line of the configuration, NaN without it.
inline double KeyValue(const std::string& set, const std::string& key) {
  const size_t at = set.find("\n" + key + " ");
  if (at == std::string::npos) return std::nan("");
  std::istringstream in(set.substr(at + key.size() + 2, 40));
  double value = std::nan("");
  in >> value;
  return value;
}

// The default pool's first sequence, one sweep sampled every 100 µs, its
// first channel the camera trigger; nullptr when the pool cannot be made.
inline TreeNode CameraSequence() {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return nullptr;
  TreeNode seq = Child_Stim(PgfPoolRoot_PgfBase, 1);
  if (seq == nullptr) return nullptr;
  AsStimulation_Stim(seq)->numberSweeps = 1;
  AsStimulation_Stim(seq)->sampleInterval = 1e-4;
  AsChannel_Stim(Child_Stim(seq, 1))->stimFlags |= CameraTrigger_StimFlags;
  return seq;
}

// The pool of that sequence.
inline bool WriteCameraPool(const std::filesystem::path& file) {
  return CameraSequence() != nullptr && Save_RoadPool(file);
}

// The pool's first sequence "Test" with an imaging cycle as the imaging
// window primes it for the configuration of the program runs (dead time
// 2 ms, trigger on the first digital bit): frames of 5 ms at 340 and 380 nm with a 10 ms
// readout, `cycles` cycles, `rois` ROIs, expanded with its ROI channels (W1,
// W2 and their ratio for each). The test's own photometry settings are put
// back.
inline bool WriteImagingPool(const std::filesystem::path& file, int32_t rois, std::string& message,
                             int32_t cycles = 3) {
  TreeNode seq = CameraSequence();
  if (seq == nullptr) return false;
  const SettingsRecord settings = Settings_Setup;
  const PhotometryParams params = Params_Photometry;
  Settings_Setup.ImagingKind = 1;
  InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
  Params_Photometry.DeadTime = 0.002;
  Params_Photometry.CameraTrigger = 11;
  Params_Photometry.CreateRatio = true;
  ImagingParams_PhotometryPgf p;
  p.wavelength[0] = 340.0;
  p.wavelength[1] = 380.0;
  p.exposure[0] = p.exposure[1] = 0.005;
  p.readout = 0.010;
  p.cycles = cycles;
  p.roiCount = rois;
  const bool made = SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, p, true, message) &&
                    ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, true, message);
  Settings_Setup = settings;
  Params_Photometry = params;
  return made && Save_RoadPool(file);
}

// An empty "ImagingName.On": the imaging partner is started by hand, so
// the start launches none (and asks nobody why it failed).
inline void NoPartnerToLaunch(const std::filesystem::path& run) {
  std::ofstream(run / "ImagingName.On", std::ios::binary) << "\n";
}

// The notebook's lines that start with `start`.
inline size_t LinesStarting(const std::string& notebook, const std::string& start) {
  size_t count = 0;
  std::istringstream in(notebook);
  for (std::string line; std::getline(in, line);) count += line.rfind(start, 0) == 0;
  return count;
}

}  // namespace imagingrun
