// The stimulus pool of the main-road runs, written by the stimulus modules
// into a ".pgf" file that the program's configuration then names: after the
// default sequence "Test", the sequence "Road" (ten sweeps in the main-road
// runs) that steps from 0 V to n x 10 mV in sweep n and back, in three
// segments; on request with a second, computed channel whose build
// instruction is given, stored or not, or with a second channel that records
// one bit of the digital input.
#pragma once

#include "app/tests/ConfiguredStart.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline constexpr int32_t Sweeps_RoadPool = 10;
inline constexpr double Step_RoadPool = 0.01;      // volts added by each sweep
inline constexpr double Interval_RoadPool = 5e-5;  // sample interval

// A macro that records one series of the pool's sequence "Road" into a new
// file and lists that series' parameters table into a text file.
inline constexpr const char* ListParameters_RoadPool =
    "MACRO-FILE 900\n"
    "  @  File  \"New...\"\n"
    "  N  PG2  TRUE\n"
    "  Replay  ScrollLeft\n"
    "  @  Windows  \"Parameters\"\n"
    "  Parameters  TargetToFile\n"
    "  @  File  \"Quit\"\n";

// Stores the pool made in memory as `file` and ends the pool module; FALSE
// when it could not be stored.
inline bool Save_RoadPool(const std::filesystem::path& file) {
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", file.c_str());
  const bool saved = Save_PgfPool();
  Shutdown_PgfPool();
  return saved;
}

// Names the pool file `file` in the configuration of `dir`.
inline bool Name_RoadPool(const std::filesystem::path& dir, const std::filesystem::path& file) {
  return SetKey_ConfiguredStart(dir, "PgfFile", "PgfFile \"" + file.string() + "\"");
}

// A channel that plays nothing still takes segments: constant ones as long
// as the first channel's, since the stimulus checks refuse a channel
// without segments and a series never starts from a sequence they refuse.
inline void Segments_RoadPool(TreeNode seq, TreeNode channel) {
  TreeNode first = Child_Stim(seq, 1);
  for (int32_t k = 1; k <= Count_Stim(first); ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Create_Tree(PgfPoolTree_PgfBase, channel));
    FillDefaultStimSegment_PgfPool(AsStimulation_Stim(seq), &g);
    g.duration = AsSegment_Stim(Child_Stim(first, k))->duration;
    g.voltage = 0.0;
    g.segClass = static_cast<uint8_t>(SegmentClass::Constant);
  }
}

// The sequence "Road" of `sweeps` sweeps played on `dac` and recorded on
// `adc`, `segmentPoints` samples a segment; FALSE when the pool could not be
// made or stored.
inline bool Write_RoadPool(const std::filesystem::path& file, int16_t dac, int16_t adc, int32_t sweeps,
                           int32_t segmentPoints, double sweepInterval, const char* computed = nullptr,
                           bool computedStored = true, int16_t digitalBit = -1) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Road");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = sweeps;
  s.numberLeaks = 0;
  s.sampleInterval = Interval_RoadPool;
  s.sweepInterval = sweepInterval;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = dac;
  c.adcChannel = adc;
  c.leakOn = false;
  c.storeTrace = true;
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = segmentPoints * Interval_RoadPool;
    g.voltage = k == 2 ? Step_RoadPool : 0.0;
    g.voltageIncMode = static_cast<uint8_t>(IncrementMode::Increase);
    g.voltageIncrement = k == 2 ? Step_RoadPool : 0.0;
    g.durationIncrement = 0.0;
  }
  if (computed != nullptr) {
    // Stored as reals: a formula's values need not be whole units.
    TreeNode node = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& m = *AsChannel_Stim(node);
    FillDefaultChannel_PgfPool(&m);
    m.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    m.adcInputKind = static_cast<uint8_t>(AdcInputKind::Computed);
    m.adcChannel = 0;
    m.linkedChannel = 1;
    m.leakOn = false;
    m.storeTrace = computedStored;
    m.compressionFlags |= Real4_CompressionFlags;
    std::snprintf(m.buildInstruction, sizeof m.buildInstruction, "%s", computed);
    Segments_RoadPool(seq, node);
  }
  if (digitalBit >= 0) {
    TreeNode node = Create_Tree(PgfPoolTree_PgfBase, seq);
    StimChannelRecord& b = *AsChannel_Stim(node);
    FillDefaultChannel_PgfPool(&b);
    b.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    b.adcInputKind = static_cast<uint8_t>(AdcInputKind::DigitalBit);
    b.adcChannel = digitalBit;
    b.linkedChannel = 1;
    b.leakOn = false;
    b.storeTrace = true;
    Segments_RoadPool(seq, node);
  }
  return Save_RoadPool(file);
}

// A number the configuration file `set` holds under `key`; -1 without one.
inline int32_t Key_RoadPool(const std::filesystem::path& set, const std::string& key) {
  std::ifstream in(set, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find("\n" + key + " ");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + key.size() + 2));
}

// The pool written beside the configuration of `dir` and named in it: the
// sequence on a plain DA output recorded on a plain AD input, 1 V per volt
// both (the amplifier's stimulus output and current monitor take the
// amplifier's scaling and limits).
inline bool Install_RoadPool(const std::filesystem::path& dir, int32_t segmentPoints, double sweepInterval,
                             const char* computed = nullptr, bool computedStored = true, int16_t digitalBit = -1) {
  const std::filesystem::path set = dir / "Quillbrooke.set";
  const int32_t holdOut = Key_RoadPool(set, "HoldOut");
  const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
  if (holdOut < 0 || currentIn < 0) return false;
  const std::filesystem::path pool = dir / "Road.pgf";
  return Write_RoadPool(pool, int16_t(holdOut == 0 ? 1 : 0), int16_t(currentIn == 0 ? 1 : 0), Sweeps_RoadPool,
                        segmentPoints, sweepInterval, computed, computedStored, digitalBit) &&
         Name_RoadPool(dir, pool);
}
